#!/usr/bin/env bash
# Shares of null p-values below 0.05 and 0.01 per test column, X-chromosome
# and autosomal genes apart, on a study that simulate.R wrote:
#   run_calibration.sh <torvel binary> <folder of simulate.R's files>
#
# Runs, with the pedigree kinship (--kinship) and the polygenic null model:
#   pedgene on Q1..Q6 and on B1..B6 (all samples);
#   KBAC and the weighted sum on B1..B6, once on all samples (related: the
#   run warns) and once on the founders alone (--selsamp founders.txt), where the unrelated
#   samples and the founders of the families are unrelated.
# Prints "test genes n share<0.05 share<0.01" per column; with 0.05 the
# binomial band of n p-values is about 0.05 +/- 2 sqrt(0.05 0.95 / n).
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
DIR=$(cd "$2" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

run() { # <out> <trait> <extra options...>
	local out=$1 trait=$2
	shift 2
	"$BIN" --ped "$DIR/sim" --sampvar "$DIR/sim.pheno" --pname "$trait" --kinship --set "$DIR/genes.txt" \
		--genetest --out "$out" --thread 4 "$@" >/dev/null 2>"$out.stderr" || {
		echo "run $out failed" >&2
		tail -5 "$out.log" >&2
		exit 1
	}
}

for k in 1 2 3 4 5 6; do
	run pq$k Q$k --pedgene
	run pb$k B$k --pedgene --kbac --wsum --seed $k
	run fb$k B$k --selsamp "$DIR/founders.txt" --pedgene --kbac --wsum --seed $k
done
grep -h WARNING pb1.stderr fb1.stderr | sed 's/\x1b\[[0-9;]*m//g; s/^/  all samples then founders: /'

# share <label> <column> <files...>
share() {
	local label=$1 col=$2
	shift 2
	awk -F'\t' -v col="$col" -v label="$label" '
		FNR == 1 { for (i = 1; i <= NF; i++) if ($i == col) c = i; next }
		{ kind = $2 ~ /^XG/ ? "X" : "auto"; v = $c; if (v == "NA") { na[kind]++; next }
		  n[kind]++; if (v + 0 < 0.05) b5[kind]++; if (v + 0 < 0.01) b1[kind]++ }
		END { for (k in n) printf "%-28s %-5s n=%4d  <0.05 %.3f  <0.01 %.3f  NA %d\n", label, k, n[k],
		        b5[k] / n[k], b1[k] / n[k], na[k] }' "$@" | sort
}
share "P_CMC quantitative" P_CMC pq*.gene.res
share "P_CLP quantitative" P_CLP pq*.gene.res
share "P_BDPG quantitative" P_BDPG pq*.gene.res
share "P_KNPG quantitative" P_KNPG pq*.gene.res
share "P_BDPG binary" P_BDPG pb*.gene.res
share "P_KNPG binary" P_KNPG pb*.gene.res
share "P_KBAC all samples" P_KBAC pb*.gene.res
share "P_WSUM all samples" P_WSUM pb*.gene.res
share "P_BDPG binary founders" P_BDPG fb*.gene.res
share "P_KNPG binary founders" P_KNPG fb*.gene.res
share "P_KBAC founders" P_KBAC fb*.gene.res
share "P_WSUM founders" P_WSUM fb*.gene.res
