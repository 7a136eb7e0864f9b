#!/bin/sh
# Two costs against their twins:
#   bench/bench_x_gene_one_fid.sh [torvel binary ...]
#
# 1. An X-chromosome gene against its autosomal twin: one gene of K variants
#    on the X chromosome (tested in the X model: its copies, the X
#    relatedness of the pedigree and their least-squares covariance) and one
#    gene of the very same calls on chromosome 1, at 4 x N_FAM_X samples,
#    `--kinship --genetest --torvel --skat`, one gene per run.
# 2. A study that gives every sample one FID (its families joined by their
#    parents alone) against the same study with an FID per family, at
#    4 x N_FAM_FID samples, `--kinship --genetest --torvel --skat` on genes
#    of 20 variants on the X chromosome and chromosome 1: the pedigree
#    kinship, the null model's eigendecomposition and fit, the set-up of
#    the X genes.  Their gene.res and poly.est.res must be the same.
#
# Data (bench/make_x_gene_data.R, needs R): nuclear families of four
# (father, mother, son, daughter), X variants passed down as the X is,
# founder frequencies 0.005 to 0.05, 1% of the calls missing, a
# quantitative trait Q.  Per run: the whole wall time and peak resident
# size (/usr/bin/time), and the program's own timed steps.  Each binary
# given runs every configuration (say, before and after a change); their
# gene.res are compared byte for byte.
#
# Environment: N_FAM_X (2500: 10,000 samples), K (2000), N_FAM_FID (1250:
# 5,000 samples), THREADS (8), WORK (a scratch folder; a temporary one is
# made and removed by default).
set -eu
[ $# -gt 0 ] || set -- build/torvel
BINARIES=""
for B in "$@"; do BINARIES="$BINARIES $(cd "$(dirname "$B")" && pwd)/$(basename "$B")"; done
HERE=$(cd "$(dirname "$0")" && pwd)
N_FAM_X=${N_FAM_X:-2500}
K=${K:-2000}
N_FAM_FID=${N_FAM_FID:-1250}
THREADS=${THREADS:-8}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $THREADS threads"

# Seconds of the last timed bracket ("[1min.2.5sec.]", "[3.2sec.]",
# "[12.5msec.]") of the first log line matching $2 in log $1.
step() {
	grep -m1 -- "$2" "$1" | grep -o '\[[^]]*sec\.\]' | tail -1 | tr -d '[]' | awk '{
		t = $0; s = 0
		if (t ~ /min\./) { split(t, a, "min."); s = a[1] * 60; t = a[2] }
		if (t ~ /msec\./) { sub(/msec\./, "", t); s += t / 1000 } else { sub(/sec\./, "", t); s += t }
		printf "%.2f", s }'
}

# run <binary> <output prefix> <bed> <options...>: the run; its wall time
# in E, its peak size in MIB, the load before and after it in LOAD.
run() {
	RB=$1; RO=$2; RD=$3; shift 3
	L0=$(cut -d' ' -f1 /proc/loadavg)
	/usr/bin/time -f "%e %M" -o time.txt "$RB" --bed "$RD" --sampvar "$RD.pheno" --pname Q --kinship --genetest \
		--torvel --skat --thread "$THREADS" --out "$RO" "$@" >/dev/null 2>&1 ||
		{ echo "$RO failed" >&2; tail -5 "$RO.log" >&2; return 1; }
	read -r E KB <time.txt
	MIB=$(echo "$KB / 1024" | bc -l)
	LOAD="$L0 -> $(cut -d' ' -f1 /proc/loadavg)"
}

# data <families>: the data of that many families, made once in a folder
# of their own, which becomes the current one.
data() {
	mkdir -p "$WORK/fam$1.k$K"
	cd "$WORK/fam$1.k$K"
	[ -f g.bed ] || Rscript "$HERE/make_x_gene_data.R" "$1" "$K" >/dev/null
	ln -sf g.bed one.bed
	ln -sf g.bim one.bim
}

# --- 1. the X gene and its autosomal twin ---
data "$N_FAM_X"
echo "## X gene against its autosomal twin: $(wc -l <g.fam) samples, one gene of $K variants"
N_BIN=0
for B in $BINARIES; do
	N_BIN=$((N_BIN + 1))
	for G in gx ga; do
		run "$B" "$G.b$N_BIN" g --set "$G.txt"
		printf "%-14s binary %d  gene %7.2f s  whole run %7.2f s  peak %6.0f MiB  (load %s)\n" \
			"$([ $G = gx ] && echo "X gene" || echo "autosomal twin")" "$N_BIN" "$(step "$G.b$N_BIN.log" "Gene-sets tested")" \
			"$E" "$MIB" "$LOAD"
		cmp -s "$G.b1.gene.res" "$G.b$N_BIN.gene.res" || echo "$G: results of binary $N_BIN differ from binary 1" >&2
	done
done

# --- 2. one FID against an FID per family ---
data "$N_FAM_FID"
echo "## one FID against an FID per family: $(wc -l <g.fam) samples, $(wc -l <genes.txt) genes of 20 variants (X and chromosome 1)"
N_BIN=0
for B in $BINARIES; do
	N_BIN=$((N_BIN + 1))
	for D in g one; do
		run "$B" "$D.b$N_BIN" "$D" --set genes.txt
		printf "%-14s binary %d  whole run %7.2f s  peak %6.0f MiB  kinship %6.2f s  eigendecomposition %7.2f s  null fit %5.2f s  X set-up %6.2f s  gene-test set-up %6.2f s  genes %5.2f s  (load %s)\n" \
			"$([ $D = g ] && echo "FID per family" || echo "one FID")" "$N_BIN" "$E" "$MIB" \
			"$(step "$D.b$N_BIN.log" "Kinship coefficient calculated")" "$(step "$D.b$N_BIN.log" "Eigendecomposition \[")" \
			"$(step "$D.b$N_BIN.log" "Null model fitted")" "$(step "$D.b$N_BIN.log" "X-chromosome relatedness of")" \
			"$(step "$D.b$N_BIN.log" "Gene-set test set up")" "$(step "$D.b$N_BIN.log" "Gene-sets tested")" "$LOAD"
	done
	for T in gene.res poly.est.res; do
		cmp -s "g.b$N_BIN.$T" "one.b$N_BIN.$T" || echo "binary $N_BIN: $T under one FID differs from an FID per family" >&2
	done
done
