#!/usr/bin/env bash
# --nolmm fits no null model, in any gene test of several phenotypes:
# check_nolmm.sh <torvel binary>
#
# On the shared dataset famgenes, --mthom and --mthet of the quantitative
# traits Q1 and Q2 under --nolmm:
#   - fit no polygenic model (no "Fitting null model" in the log, no
#     poly.est.res);
#   - without covariates, take each trait less its mean, as the program's own
#     test (--torvel) does: the two tables agree to the six digits printed;
#   - with the covariate Q3, take each trait's least-squares residual on it:
#     the SKAT-O columns equal those of a run on the traits residualised
#     beforehand (here, by a simple regression) without the covariate.
# SKAT-O of one quantitative trait under --nolmm needs the model's variances
# and says in a WARNING that it fits the model for its columns.
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$HERE"/data/famgenes/* "$WORK/"
cd "$WORK" || exit 1
# The base arguments of run() (the preamble's).
COMMON="--bed f --set genes.txt --genetest --nolmm"

# same <a> <b> <first column> <last column>: the columns of two tables agree
# to 1e-5 relative (the six digits printed), NA where the other has NA.
same() {
	paste "$1" "$2" | awk -F'\t' -v from="$3" -v to="$4" '
		NR == 1 { h = NF / 2; for (i = 1; i <= h; i++) { if ($i == from) a = i; if ($i == to) b = i }; next }
		{ for (i = a; i <= b; i++) {
			x = $i; y = $(i + h)
			if (x == "NA" || y == "NA") { if (x != y) bad++; continue }
			d = x - y; if (d < 0) d = -d; s = y < 0 ? -y : y
			if (d > 1e-5 * s && d > 1e-12) bad++ } }
		END { exit bad > 0 || !a || !b }'
}

# The traits Q1 and Q2 less their least-squares fit on Q3, over the samples
# that have all three (the others without a value).
awk 'NR == 1 { next } { n++; id[n] = $1 " " $2; ok[n] = $3 != -9 && $4 != -9 && $5 != -9 }
	ok[n] { m++; y1[n] = $3; y2[n] = $4; x[n] = $5; sx += $5; s1 += $3; s2 += $4 }
	END {
		mx = sx / m; m1 = s1 / m; m2 = s2 / m
		for (i = 1; i <= n; i++) if (ok[i]) {
			xx += (x[i] - mx) ^ 2; x1 += (x[i] - mx) * (y1[i] - m1); x2 += (x[i] - mx) * (y2[i] - m2) }
		print "FID IID R1 R2"
		for (i = 1; i <= n; i++)
			if (ok[i]) printf "%s %.17g %.17g\n", id[i], y1[i] - m1 - x1 / xx * (x[i] - mx), y2[i] - m2 - x2 / xx * (x[i] - mx)
			else print id[i], -9, -9
	}' f.pheno >r.pheno
# The same samples for the covariate run.
awk 'NR == 1 { print "FID IID Q1 Q2 Q3"; next }
	{ if ($3 != -9 && $4 != -9 && $5 != -9) print $1, $2, $3, $4, $5; else print $1, $2, -9, -9, -9 }' f.pheno >c.pheno

for TEST in mthom mthet; do
	run $TEST --sampvar f.pheno --pname Q1,Q2 --$TEST --skat || continue
	grep -q "Fitting null model" $TEST.log && fail "--$TEST --nolmm fits the null model"
	[ -e $TEST.poly.est.res ] && fail "--$TEST --nolmm writes the estimates of a null model"
	run $TEST.own --sampvar f.pheno --pname Q1,Q2 --$TEST --skat --torvel &&
		{ same $TEST.gene.res $TEST.own.gene.res STAT_CMC P_SKATO ||
			fail "--$TEST --nolmm does not take the traits less their means, as --torvel does"; }
	run $TEST.cov --sampvar c.pheno --pname Q1,Q2 --cname Q3 --$TEST || continue
	run $TEST.res --sampvar r.pheno --pname R1,R2 --$TEST || continue
	same $TEST.cov.gene.res $TEST.res.gene.res P_CALPHA P_SKATO ||
		fail "--$TEST --nolmm with a covariate does not take the least-squares residuals on it"
done

if run skato --sampvar f.pheno --pname Q1 --skato; then
	grep -q "WARNING.*--nolmm fits no null model for the other tests, but SKAT-O of a continuous phenotype" skato.log ||
		fail "SKAT-O of a quantitative trait under --nolmm fits the model without a WARNING"
fi

[ $FAIL -eq 0 ] && echo "PASS: --nolmm fits no null model for the multi-phenotype tests"
exit $FAIL
