#!/usr/bin/env bash
# Calibration of the gene-level burden and pedgene tests in families:
# check_gene_calibration.sh <torvel binary>
#
# On the shared dataset "famgenes" (40 nuclear families and 20 unrelated
# samples, 151 genes, see data/make_famgenes.R), the 20 phenotypes Q1..Q20
# are heritable along the pedigree and affected by no variant.  With the
# pedigree relatedness given by --cor (f.cor) and each phenotype taken as it
# is (--nolmm: non-zero mean, no null model), the p-values of CMC,
# collapsing and the pedgene burden and kernel tests over all genes and
# phenotypes must be uniform: median 0.5 +/- 0.05 and 5% +/- 2% below 0.05.
# The same data analysed as independent samples (--indep) must fail that for
# some test, so the check can tell a test that ignores the families.
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$HERE"/data/famgenes/* "$WORK/"
cd "$WORK" || exit 1

# Median and fraction below 0.05 of each test's p-values over the runs of $1.
summarise() {
	awk -F'\t' 'FNR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
		{ for (t = 1; t <= 4; t++) { v = $col[T[t]]; if (v != "NA") p[t, ++n[t]] = v + 0 } }
		BEGIN { T[1] = "P_CMC"; T[2] = "P_CLP"; T[3] = "P_BDPG"; T[4] = "P_KNPG" }
		END {
			for (t = 1; t <= 4; t++) {
				m = n[t]; below = 0
				for (i = 1; i <= m; i++) { a[i] = p[t, i]; if (a[i] < 0.05) below++ }
				# insertion-free median: sort a copy
				asort_n(a, m)
				med = m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
				printf "%s %d %.4f %.4f\n", T[t], m, med, below / m
			}
		}
		function asort_n(x, k,   i, j, v) {
			for (i = 2; i <= k; i++) { v = x[i]; j = i - 1; while (j > 0 && x[j] > v) { x[j + 1] = x[j]; j-- } x[j + 1] = v }
		}' "$@"
}

runs() {
	local mode=$1 q
	for q in $(seq 1 20); do
		if [ "$mode" = families ]; then
			"$BIN" --bed f --sampvar f.pheno --pname Q$q --cor f.cor --set genes.txt --genetest --nolmm --pedgene \
				--out $mode.Q$q >/dev/null 2>&1 || { echo "FAIL: run of Q$q ($mode) failed"; cat $mode.Q$q.log; exit 1; }
		else
			"$BIN" --bed f --sampvar f.pheno --pname Q$q --indep --set genes.txt --genetest --nolmm --pedgene \
				--out $mode.Q$q >/dev/null 2>&1 || { echo "FAIL: run of Q$q ($mode) failed"; cat $mode.Q$q.log; exit 1; }
		fi
	done
}

runs families
runs independent
echo "test count median below-0.05 (with the pedigree relatedness)"
summarise families.Q*.gene.res >families.txt
cat families.txt
while read -r t m med below; do
	awk -v m="$med" -v b="$below" 'BEGIN { exit !(m >= 0.45 && m <= 0.55 && b >= 0.03 && b <= 0.07) }' ||
		{ echo "FAIL: $t is not uniform"; FAIL=1; }
done <families.txt
echo "test count median below-0.05 (the same data as independent samples)"
summarise independent.Q*.gene.res >independent.txt
cat independent.txt
awk '$4 > 0.07 || $3 < 0.45 { bad = 1 } END { exit !bad }' independent.txt ||
	{ echo "FAIL: ignoring the families looks uniform too: the data cannot tell"; FAIL=1; }
exit $FAIL
