#!/bin/sh
# Times the program's own test (SKAT-O) against SKAT alone on large genes,
# and SKAT-O on a fine rho grid over many small genes:
#   bench/bench_skato.sh [torvel binary] [earlier torvel binary]
#
# Data (bench/make_gene_test_data.R, needs R): 300 samples in 75 nuclear
# families of four, the quantitative phenotype Q, the pedigree relatedness
# (--kinship); one gene of 1,000 and one of 2,000 listed variants (founder
# frequencies 0.005 to 0.05, so a few are monomorphic and left out), and 150
# genes of 8 variants.  Runs, one thread each:
#   skat      --skat                      on each large gene
#   torvel    --torvel --skat             on each large gene (SKAT-O and SKAT)
#   default   --torvel --skat             on the 150 small genes
#   div1000   --torvel --skatondiv 1000   on the 150 small genes
# The time is the "Gene-set test performed" step (set-up and gene loop).
# The SKAT columns of the skat and torvel runs are compared; with an earlier
# binary every run is repeated with it (cut off after TIMEOUT seconds) and
# the "gene.res" files compared byte for byte.
#
# Environment: TIMEOUT (600), WORK (a scratch folder; a temporary one is made
# and removed by default).
set -eu
TORVEL=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
BEFORE=""
[ $# -lt 2 ] || BEFORE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
TIMEOUT=${TIMEOUT:-600}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi
cd "$WORK"
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
for D in k1000:1:1000 k2000:1:2000 small:150:8; do
	F=${D%%:*}; R=${D#*:}
	mkdir -p "$F"
	[ -f "$F/g.bed" ] || (cd "$F" && Rscript "$HERE/make_gene_test_data.R" 75 "${R%%:*}" "${R#*:}" >/dev/null)
done

# Seconds of the gene-level test step in the log of run $1.
step() {
	awk -F'[][]' '/Gene-set test performed/ {
		t = $4
		if (t ~ /min\./) { split(t, a, "min."); s = a[1] * 60 + a[2] } else if (t ~ /msec\./) s = t / 1000; else s = t + 0
		print s }' "$1.log"
}

run() { # binary data-folder output-label options...
	RB=$1; RF=$2; RL=$3; shift 3
	RL0=$(cut -d' ' -f1 /proc/loadavg)
	if (cd "$RF" && timeout "$TIMEOUT" "$RB" --bed g --sampvar g.pheno --pname Q --kinship --set genes.txt --genetest \
		--thread 1 --out "$RL" "$@" >/dev/null 2>&1); then
		RV=$(awk -F'\t' 'NR == 2 { print $5 }' "$RF/$RL.gene.res")
		printf "%-8s %-20s variants %5s  gene test %8.2f s  (load %s -> %s)\n" "$RF" "$RL" "$RV" "$(step "$RF/$RL")" \
			"$RL0" "$(cut -d' ' -f1 /proc/loadavg)"
	else
		printf "%-8s %-20s not finished within %s s  (load %s -> %s)\n" "$RF" "$RL" "$TIMEOUT" "$RL0" \
			"$(cut -d' ' -f1 /proc/loadavg)"
		rm -f "$RF/$RL.gene.res"
	fi
}

# The columns STAT_SKAT, P_SKAT and SKATliu of a gene.res.
skatColumns() {
	awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "STAT_SKAT" || $i == "P_SKAT" || $i == "SKATliu") c[i] = 1 }
		{ s = ""; for (i = 1; i <= NF; i++) if (i in c) s = s " " $i; print s }' "$1"
}

for B in "$TORVEL" $BEFORE; do
	T=after; [ "$B" = "$TORVEL" ] || T=before
	for F in k1000 k2000; do
		run "$B" $F "$T.skat" --skat
		run "$B" $F "$T.torvel" --torvel --skat
		[ ! -f "$F/$T.torvel.gene.res" ] || [ "$(skatColumns $F/$T.skat.gene.res)" = "$(skatColumns $F/$T.torvel.gene.res)" ] ||
			echo "$F $T: the SKAT columns differ between --skat and --torvel --skat" >&2
	done
	run "$B" small "$T.default" --torvel --skat
	run "$B" small "$T.div1000" --torvel --skatondiv 1000
done
[ -n "$BEFORE" ] || exit 0
for R in k1000/skat k1000/torvel k2000/skat k2000/torvel small/default small/div1000; do
	F=${R%/*}; L=${R#*/}
	[ -f "$F/before.$L.gene.res" ] || continue
	if cmp -s "$F/before.$L.gene.res" "$F/after.$L.gene.res"; then echo "$R: gene.res identical"; else echo "$R: gene.res differs" >&2; fi
done
