#!/usr/bin/env bash
# Calibration of the program's own family test and of SKAT-O in families:
# check_kernel_calibration.sh <torvel binary>
#
# On the shared dataset "famgenes" (50 nuclear families of four and 30
# unrelated samples, 151 genes of rare variants dropped down the pedigrees,
# see data/make_famgenes.R) the 20 quantitative phenotypes Q1..Q20 are
# heritable along the pedigree (h2 0.5) and affected by no variant; each
# also gives a binary trait, its top 30% (a liability threshold in the
# families).  With the pedigree relatedness of the FAM file (--kinship):
#   - the own test (--torvel) of the quantitative traits, null model fitted
#     by the program (the default path);
#   - SKAT-O of the quantitative traits (--skato, the continuous form);
#   - the own test of the binary traits coded by their prevalence;
# must each give uniform p-values over all genes and traits: median 0.5 +/-
# 0.05 and 5% +/- 2% below 0.05.  And multiplying a trait by 3 or by 1/3
# must leave every p-value of both tests unchanged (to 1e-6 relative).
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$HERE"/data/famgenes/* "$WORK/"
cd "$WORK" || exit 1

# Binary traits: 2 for the top 30% of each Q among the samples that have it.
awk -v below=0.7 -f "$HERE/binary_top_part.awk" f.pheno >b.pheno
# Q1 times 3 and times 1/3.
awk 'NR == 1 { print "FID IID Q1 Q1x3 Q1d3"; next }
	{ if ($3 == -9) print $1, $2, -9, -9, -9; else printf "%s %s %s %.10g %.10g\n", $1, $2, $3, 3 * $3, $3 / 3 }' f.pheno >s.pheno

run() { # out sampvar phenotype options...
	local out=$1 sv=$2 ph=$3
	shift 3
	"$BIN" --bed f --sampvar "$sv" --pname "$ph" --kinship --set genes.txt --genetest "$@" --out "$out" >/dev/null 2>&1 ||
		{ echo "FAIL: run $out failed"; tail -5 "$out.log"; exit 1; }
}
for q in $(seq 1 20); do
	run own.Q$q f.pheno Q$q --torvel
	run skato.Q$q f.pheno Q$q --skato
	run own.B$q b.pheno B$q --torvel --prevalence 0.3
done

# Median and fraction below 0.05 of P_SKATO over the tables given.
summarise() {
	awk -F'\t' 'FNR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
		$col["P_SKATO"] != "NA" { p[++n] = $col["P_SKATO"] + 0; if (p[n] < 0.05) below++ }
		END {
			for (i = 2; i <= n; i++) { x = p[i]; j = i - 1; while (j > 0 && p[j] > x) { p[j + 1] = p[j]; j-- } p[j + 1] = x }
			printf "%d %.4f %.4f\n", n, n % 2 ? p[(n + 1) / 2] : (p[n / 2] + p[n / 2 + 1]) / 2, below / n
		}' "$@"
}
echo "test count median below-0.05"
for t in own.Q skato.Q own.B; do
	read -r n med below < <(summarise $t*.gene.res)
	echo "$t $n $med $below"
	awk -v m="$med" -v b="$below" 'BEGIN { exit !(m >= 0.45 && m <= 0.55 && b >= 0.03 && b <= 0.07) }' ||
		{ echo "FAIL: $t is not uniform"; FAIL=1; }
done

# Every p-value column of the scaled traits equals that of Q1.
for t in "--torvel --skat" "--skato --skat"; do
	for p in Q1 Q1x3 Q1d3; do run scaled.$p s.pheno $p $t; done
	for p in Q1x3 Q1d3; do
		paste scaled.Q1.gene.res scaled.$p.gene.res | awk -F'\t' -v t="$t $p" '
			NR == 1 { h = NF / 2; for (i = 1; i <= h; i++) if ($i ~ /^P_/) pc[i] = 1; next }
			{ for (i in pc) { a = $i; b = $(i + h)
				if (a == "NA" || b == "NA") { if (a != b) bad++; continue }
				if ((a - b) ^ 2 > (1e-6 * a) ^ 2 + 1e-24) { bad++; if (bad < 4) print "  " t " " $2 " column " i ": " a " vs " b } } }
			END { exit bad > 0 }' || { echo "FAIL: $t: p-values of $p differ from those of Q1"; FAIL=1; }
	done
done
exit $FAIL
