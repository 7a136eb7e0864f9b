#!/bin/sh
# Times the main job whole: a `--genetest --torvel --skat` run on related
# samples with the null model fitted by the program:
#   bench/bench_main_job.sh [torvel binary ...]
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
# kept relatedness), and then the gene loop over the pool.  The gene loop
# alone is the gene-test step of the run less that of the same run on the
# first gene only (the set-up and one gene).  Results of the thread counts in
# THREADS, and of every binary given, are compared byte for byte; with
# several binaries (say, before and after a change) each configuration runs
# them one after the other.
#
# Per run: wall clock, peak resident memory, CPU time over wall clock, the
# null model's fit, the gene-test step (set-up and gene loop), the set-up
# alone and the gene loop alone.
#
# Environment: N_FAM, N_GENE, K, THREADS ("8"), RELATEDNESS ("kinship"), WORK
# (a scratch folder; a temporary one is made and removed by default).
set -eu
[ $# -gt 0 ] || set -- build/torvel
BINARIES=""
for B in "$@"; do BINARIES="$BINARIES $(cd "$(dirname "$B")" && pwd)/$(basename "$B")"; done
HERE=$(cd "$(dirname "$0")" && pwd)
N_FAM=${N_FAM:-1250}
N_GENE=${N_GENE:-20000}
K=${K:-20}
THREADS=${THREADS:-8}
RELATEDNESS=${RELATEDNESS:-kinship}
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
# The same in seconds.
seconds() {
	awk -F'[][]' -v S="$2" '$0 ~ S {
		t = $4
		if (t ~ /min\./) { split(t, a, "min."); s = a[1] * 60 + a[2] } else if (t ~ /msec\./) s = t / 1000; else s = t + 0
		print s; exit }' "$1.log"
}

# run <binary> <output prefix> <genes file> <threads> <relatedness options>
run() {
	RB=$1; RO=$2; RG=$3; RT=$4; shift 4
	/usr/bin/time -f "%e %M %U %S" -o time.txt "$RB" --bed g --sampvar g.pheno --pname Q "$@" --set "$RG" \
		--genetest --torvel --skat --thread "$RT" --out "$RO" >/dev/null 2>&1 ||
		{ echo "run failed" >&2; tail -20 "$RO.log" >&2; exit 1; }
}

for R in $RELATEDNESS; do
	case $R in
	kinship) REL="--kinship" ;;
	dense) REL="--cor dense.grm" ;;
	empirical) REL="" ;;
	*) echo "unknown relatedness $R" >&2; exit 1 ;;
	esac
	for T in $THREADS; do
		N_BIN=0
		for B in $BINARIES; do
			N_BIN=$((N_BIN + 1))
			O=main.$R.$T.b$N_BIN
			L0=$(cut -d' ' -f1 /proc/loadavg)
			run "$B" "$O.one" one.txt "$T" $REL
			run "$B" "$O" genes.txt "$T" $REL
			read -r E KB U S <time.txt
			LOOP=$(echo "$(seconds "$O" 'Gene-set test performed') - $(seconds "$O.one" 'Gene-set test performed')" | bc -l)
			printf "%-9s threads %-2s binary %d  whole run %7.1f s  peak %6.0f MiB  CPU/wall %4.1f  null model [%s]  set-up [%s]  gene test [%s]  gene loop %7.2f s  (load %s -> %s)\n" \
				"$R" "$T" "$N_BIN" "$E" "$(echo "$KB / 1024" | bc -l)" "$(echo "($U + $S) / $E" | bc -l)" \
				"$(step "$O" 'Null model fitted')" "$(step "$O" 'Gene-set test set up')" \
				"$(step "$O" 'Gene-set test performed')" "$LOOP" "$L0" "$(cut -d' ' -f1 /proc/loadavg)"
			cmp -s "main.$R.$T.b1.gene.res" "$O.gene.res" || echo "$R: results of binary $N_BIN differ from binary 1" >&2
		done
	done
	set -- $THREADS
	[ $# -lt 2 ] || cmp -s "main.$R.$1.b1.gene.res" "main.$R.$2.b1.gene.res" ||
		echo "$R: results differ between $1 and $2 threads" >&2
done
