#!/bin/sh
# Times the main job whole: a `--genetest --torvel --skat` run on related
# samples with the null model fitted by the program:
#   bench/bench_main_job.sh [torvel binary]
#
# Data (bench/make_gene_test_data.R, needs R): N_FAM nuclear families of four
# (1,250: 5,000 samples), N_GENE genes (20,000) of K rare variants (20), a
# quantitative phenotype Q.  The relatedness is the pedigree kinship of the
# FAM file (--kinship); with RELATEDNESS="kinship dense empirical" also a
# matrix with every cell non-zero (--cor dense.grm: 0.05 off the diagonal),
# whose null model and inverse are dense problems of order n, and the
# program's own estimate from the genotypes (neither --kinship nor --cor),
# whose replaced diagonal makes it indefinite.  The run includes everything
# one-off: loading, the relatedness, the REML null model (its
# eigendecomposition of order n), the gene-test set-up (the inverse of the
# kept relatedness), and then the gene loop over the pool.  Results of the
# thread counts in THREADS are compared byte for byte.
#
# Per run: wall clock, peak resident memory, CPU time over wall clock, the
# null model's fit, the gene-test step (set-up and gene loop) and, where the
# program logs it, the set-up alone.
#
# Environment: N_FAM, N_GENE, K, THREADS ("8"), RELATEDNESS ("kinship"), WORK
# (a scratch folder; a temporary one is made and removed by default), TAG (a
# name for the outputs, so that two binaries can run in one WORK).
set -eu
TORVEL=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
HERE=$(cd "$(dirname "$0")" && pwd)
N_FAM=${N_FAM:-1250}
N_GENE=${N_GENE:-20000}
K=${K:-20}
THREADS=${THREADS:-8}
RELATEDNESS=${RELATEDNESS:-kinship}
TAG=${TAG:-main}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi
cd "$WORK"
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# data: $((4 * N_FAM)) samples, $N_GENE genes of $K variants"
[ -f g.bed ] || Rscript "$HERE/make_gene_test_data.R" "$N_FAM" "$N_GENE" "$K" >/dev/null

# The readable time of the step logged with text $2 in the log of run $1.
step() { grep -m1 "$2" "$1.log" | sed 's/.*\] \[\([^]]*\)\] .*/\1/'; }

for R in $RELATEDNESS; do
	case $R in
	kinship) REL="--kinship" ;;
	dense) REL="--cor dense.grm" ;;
	empirical) REL="" ;;
	*) echo "unknown relatedness $R" >&2; exit 1 ;;
	esac
	for T in $THREADS; do
		OUT=$TAG.$R.$T
		L0=$(cut -d' ' -f1 /proc/loadavg)
		/usr/bin/time -f "%e %M %U %S" -o time.txt "$TORVEL" --bed g --sampvar g.pheno --pname Q $REL --set genes.txt \
			--genetest --torvel --skat --thread "$T" --out "$OUT" >/dev/null 2>&1 ||
			{ echo "run failed" >&2; tail -20 "$OUT.log" >&2; exit 1; }
		read -r E KB U S <time.txt
		SETUP=$(step "$OUT" 'Gene-set test set up')
		printf "%-9s threads %-2s whole run %7.1f s  peak %6.0f MiB  CPU/wall %4.1f  null model [%s]  gene test [%s]  set-up [%s]  (load %s -> %s)\n" \
			"$R" "$T" "$E" "$(echo "$KB / 1024" | bc -l)" "$(echo "($U + $S) / $E" | bc -l)" \
			"$(step "$OUT" 'Null model fitted')" "$(step "$OUT" 'Gene-set test performed')" "${SETUP:--}" \
			"$L0" "$(cut -d' ' -f1 /proc/loadavg)"
	done
	set -- $THREADS
	[ $# -lt 2 ] || cmp -s "$TAG.$R.$1.gene.res" "$TAG.$R.$2.gene.res" || echo "$R: results differ between $1 and $2 threads" >&2
done
