#!/usr/bin/env bash
# Runs every benchmark: the linear-algebra kernels (Google Benchmark) and, when
# plink1.9 is installed, the BED loading comparison.  Record the figures with
# the machine's core count (nproc) in bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target torvel torvel_bench
echo "cores: $(nproc)"
./build/torvel_bench
# Context for the eigendecomposition figures (skips itself without gemma).
bash bench/bench_eigen_gemma.sh
if command -v plink1.9 >/dev/null; then
	sh bench/bench_bed_load.sh ./build/torvel
	# The --fam check at 200,000 samples beside the load without it.
	sh bench/bench_fam_correspondence.sh ./build/torvel ./build/torvel_bench
	sh bench/bench_relatedness.sh ./build/torvel
	sh bench/bench_kernels.sh ./build/torvel
	command -v gemma >/dev/null && sh bench/bench_nullmodel.sh ./build/torvel
else
	echo "plink1.9 not installed: BED loading and relatedness comparisons skipped"
fi
# An X-chromosome gene against its autosomal twin, and a study of one FID
# against the same study with an FID per family (their data are made with R).
command -v Rscript >/dev/null && sh bench/bench_x_gene_one_fid.sh ./build/torvel
# What the record of the files a run read and wrote costs: the BED load
# (beside plink1.9), the main job at 5,000 samples, --makecor at 3,000 and a
# trivial run, each against the same job without the record's digests.
bash bench/bench_run_record.sh build
# The main job whole (its data are made with R).
command -v Rscript >/dev/null && THREADS="1 8" RELATEDNESS="kinship dense empirical" sh bench/bench_main_job.sh ./build/torvel
# The main job at biobank shape on its default path: 2,000, 5,000 and 10,000
# samples, then --kinship at 20,000 (the data, about 2 GB, are made once in
# bench/work-scale).
SIZES="500 1250 2500" bash bench/bench_main_job_scale.sh ./build/torvel
SIZES=5000 N_VAR=50000 EXTRA=--kinship bash bench/bench_main_job_scale.sh ./build/torvel
# One study as many jobs: the fit alone, one job of 1,000 genes on its files
# and the single run, at 10,000 and 20,000 samples, --thread 2, on an
# estimated relatedness and on --kinship (the 20,000-sample runs on the
# estimated relatedness need about 12 GB and 20 GB of disk; the data are made
# once in bench/work-split).
bash bench/bench_split_study.sh ./build/torvel
# The relatedness step alone at 10,000 samples beside plink2 --make-rel (needs
# about 3.5 GB; the data are made once in bench/work-scale).
if command -v plink2 >/dev/null; then N_FAM=2500 bash bench/bench_relatedness_scale.sh ./build/torvel; fi
# The null fit's peak memory beside R's eigen on the same 10,000 x 10,000
# relatedness (its data, about 3 GB, are made once in bench/work-eigen-memory).
if command -v Rscript >/dev/null; then bash bench/bench_eigen_memory.sh ./build/torvel; fi
