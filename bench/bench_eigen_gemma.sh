#!/usr/bin/env bash
# Context for the eigendecomposition benchmark: the time of an external
# linear-mixed-model run (`gemma -lmm 4`) that decomposes a 5000 x 5000
# relatedness matrix and fits the null model, on a dummy PLINK dataset of
# 5000 samples and 2000 variants.  Needs gemma and plink1.9; skipped without
# them.  Usage: bench/bench_eigen_gemma.sh [work folder]
set -euo pipefail
if ! command -v gemma >/dev/null || ! command -v plink1.9 >/dev/null; then
	echo "gemma or plink1.9 not installed: the -lmm 4 context run is skipped"
	exit 0
fi
WORK=${1:-$(mktemp -d)}
mkdir -p "$WORK"
cd "$WORK"
if [ ! -f dummy.bed ]; then
	plink1.9 --dummy 5000 2000 0.05 --seed 3 --make-bed --out dummy >/dev/null
fi
if [ ! -f output/kin.cXX.txt ]; then
	gemma -bfile dummy -gk 1 -o kin >/dev/null
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s%N)
gemma -bfile dummy -k output/kin.cXX.txt -lmm 4 -o lmm >/dev/null
end=$(date +%s%N)
echo "gemma -lmm 4, n = 5000, 2000 variants: $(((end - start) / 1000000)) ms wall"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
