#!/usr/bin/env bash
# SKAT under the relatedness the program estimates by default, against R:
# check_skat_estimate.sh <torvel binary>
#
# The example study's noise trait N9, --genetest --torvel --skat with the
# estimate of 163 common variants (173 negative eigenvalues): on the first
# 40 genes STAT_SKAT and P_SKAT must be those that data/make_skatest.R
# computes from the genotypes, the estimate and the fitted null model by
# Imhof's method (data/skatest/n9.txt), and the phenotype scale of the log
# (qlsUinv) its r'Phi r with Phi the estimate as it is.  The family test
# takes the genotypes to covary as the relatedness says and the trait as
# given, so the estimate's sampling noise enters the scale of every gene of
# a trait alike (P_PEDIGREE_SCALE there: the same statistic against the
# pedigree's scale, about twice N9's P_SKAT); this check holds the program
# to that test as it is defined.
. "$(dirname "$0")/script_preamble.sh" "$1"
ROOT=$(cd "$HERE/../.." && pwd)
cd "$WORK" || exit 1
"$BIN" --bed "$ROOT/example/study" --sampvar "$DATA/nullcal/ex.pheno" --pname N9 --set "$ROOT/example/genes.txt" \
	--genetest --torvel --skat --out est >/dev/null 2>&1 || { fail "the run did not complete"; tail -3 est.log; exit 1; }
grep -q 'is not positive semi-definite: 173 negative eigenvalues' est.log ||
	fail "the estimate is not the indefinite one of 173 negative eigenvalues that the R table was made from"
awk -F'\t' -v log_scale="$(sed -n 's/.*qlsUinv vars = //p' est.log)" '
	function abs(x) { return x < 0 ? -x : x }
	FNR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
	FILENAME == ARGV[1] { want_q[$col["GENE"]] = $col["STAT_SKAT"]; want_p[$col["GENE"]] = $col["P_SKAT"]
		scale = $col["SCALE"]; next }
	($col["GENE"] in want_p) {
		g = $col["GENE"]; q = $col["STAT_SKAT"]; p = $col["P_SKAT"]; n++
		# six printed digits; Davies held to 1e-4 of its answer below 0.1
		if (abs(q - want_q[g]) > 1e-5 * want_q[g]) { printf "FAIL: %s STAT_SKAT %s, R %s\n", g, q, want_q[g]; bad = 1 }
		if (abs(p - want_p[g]) > (want_p[g] < 0.1 ? 1e-3 * want_p[g] : 1e-4) + 5e-7) {
			printf "FAIL: %s P_SKAT %s, R %s\n", g, p, want_p[g]; bad = 1 }
	}
	END {
		if (n != 40) { printf "FAIL: %d of the 40 genes of the R table in gene.res\n", n; bad = 1 }
		if (abs(log_scale - scale) > 1e-5 * scale) { printf "FAIL: qlsUinv %s, R r'\''Phi r %s\n", log_scale, scale; bad = 1 }
		if (!bad) printf "ok: STAT_SKAT, P_SKAT and the scale of %d genes as R computes them\n", n
		exit bad
	}' "$DATA/skatest/n9.txt" est.gene.res || FAIL=1
exit $FAIL
