#!/bin/sh
# Times the gene-level test per 1,000 genes at 5,000 samples:
#   bench/bench_gene_test.sh [torvel binary ...]
#
# Data (bench/make_gene_test_data.R, needs R): 1,250 nuclear families of four,
# 1,000 genes of K (five) rare variants, a quantitative and a binary phenotype,
# the pedigree relatedness as a GRM (block-diagonal: the set-up inverts it
# family by family) and a relatedness with every cell non-zero (one dense
# inverse of order 5,000 in the set-up).
#
# Each configuration runs on the 1,000 genes and on the first gene alone;
# the difference of the "Gene-set test performed" times is the gene loop's
# time for 999 genes, scaled to 1,000.  The time of the one-gene run is the
# set-up (kept samples, relatedness of the kept samples and its inverse,
# phenotype terms) plus one gene.  Results of 1 and 8 threads, and of every
# binary given (say, before and after a change; they run one after the
# other), are compared byte for byte.
#
# Configurations (CONFIGS, all by default): burden and burden_dense (CMC and
# collapsing), pedgene_pedcmc, kbac_wsum, and skato_cont_dense: SKAT-O of the
# quantitative phenotype with the polygenic null model fitted on the dense
# relatedness, whose inverse phenotype covariance every gene's kernel X'PX
# meets.
#
# Environment: N_FAM (1250), N_GENE (1000), K (5), THREADS ("1 8"), CONFIGS,
# WORK (a scratch folder; a temporary one is made and removed by default).
set -eu
[ $# -gt 0 ] || set -- build/torvel
BINARIES=""
for B in "$@"; do BINARIES="$BINARIES $(cd "$(dirname "$B")" && pwd)/$(basename "$B")"; done
HERE=$(cd "$(dirname "$0")" && pwd)
N_FAM=${N_FAM:-1250}
N_GENE=${N_GENE:-1000}
K=${K:-5}
THREADS=${THREADS:-1 8}
CONFIGS=${CONFIGS:-burden burden_dense pedgene_pedcmc kbac_wsum skato_cont_dense}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi
cd "$WORK"
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# data: $((4 * N_FAM)) samples, $N_GENE genes of $K variants; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -f g.bed ] || Rscript "$HERE/make_gene_test_data.R" "$N_FAM" "$N_GENE" "$K" >/dev/null

# Seconds of the gene-level test step in the log of run $1.
step() {
	awk -F'[][]' '/Gene-set test performed/ {
		t = $4
		if (t ~ /min\./) { split(t, a, "min."); s = a[1] * 60 + a[2] } else if (t ~ /msec\./) s = t / 1000; else s = t + 0
		print s }' "$1.log"
}

run() { # binary output-prefix genes-file threads options...
	RB=$1; RO=$2; RG=$3; RT=$4; shift 4
	/usr/bin/time -f "%e %M" -o time.txt "$RB" --bed g --set "$RG" --genetest --thread "$RT" --out "$RO.$RT" "$@" \
		>/dev/null 2>&1 || { echo "$RO failed" >&2; cat "$RO.$RT.log" >&2; return 1; }
}

bench() { # label options...
	L=$1; shift
	case " $CONFIGS " in *" $L "*) ;; *) return 0 ;; esac
	for T in $THREADS; do
		N_BIN=0
		for B in $BINARIES; do
			N_BIN=$((N_BIN + 1))
			run "$B" "$L.b$N_BIN.one" one.txt "$T" "$@"
			run "$B" "$L.b$N_BIN" genes.txt "$T" "$@"
			read -r E KB <time.txt
			S1=$(step "$L.b$N_BIN.one.$T"); SN=$(step "$L.b$N_BIN.$T")
			printf "%-16s threads %-2s binary %d  set-up+1 gene %7.2f s  per 1,000 genes %7.2f s  whole run %7.2f s %6.0f MiB  (load %s)\n" \
				"$L" "$T" "$N_BIN" "$S1" "$(echo "($SN - $S1) * 1000 / ($N_GENE - 1)" | bc -l)" "$E" \
				"$(echo "$KB / 1024" | bc -l)" "$(cut -d' ' -f1 /proc/loadavg)"
			cmp -s "$L.b1.$T.gene.res" "$L.b$N_BIN.$T.gene.res" || echo "$L: results of binary $N_BIN differ from binary 1" >&2
		done
	done
	set -- $THREADS
	[ $# -lt 2 ] || cmp -s "$L.b1.$1.gene.res" "$L.b1.$2.gene.res" || echo "$L: results differ between $1 and $2 threads" >&2
}

bench burden --sampvar g.pheno --pname Q --cor ped.grm --nolmm
bench burden_dense --sampvar g.pheno --pname Q --cor dense.grm --nolmm
bench pedgene_pedcmc --sampvar g.pheno --pname B --cor ped.grm --prevalence 0.3 --pedgene --pedcmc
bench kbac_wsum --sampvar g.pheno --pname B --cor ped.grm --prevalence 0.3 --kbac --wsum --seed 1
bench skato_cont_dense --sampvar g.pheno --pname Q --cor dense.grm --skato
