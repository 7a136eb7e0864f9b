#!/usr/bin/env bash
# Binary traits with few cases: check_few_cases.sh <torvel binary> <source folder>
#
# On the shared dataset famgenes, the 20 null quantitative traits Q1..Q20
# (heritable along the pedigree, affected by no variant) each give a binary
# trait of 5% cases, their top 5%.  Under the default mixed model with
# --kinship --torvel --skat --pedgene, every run warns once that its trait
# has fewer than 25% cases (the fraction below which the manual's table
# measures an excess), naming the kernel columns P_SKAT, P_CALPHA, P_SKATO
# and P_KNPG and P_PEDCMC, and the burden columns (P_CMC, P_CLP, P_BURDEN,
# P_BDPG) as ones that may give too many p-values below 0.001; over all
# genes and traits the burden columns stay calibrated below 0.05: a share
# inside the binomial band 0.05 +/- 3.29 sqrt(0.05 x 0.95 / count); the
# kernel columns give at least twice the expected count below 0.01 (the
# excess the WARNING is about).  A trait of 20% cases warns too, one of 30%
# (B) does not, nor does a quantitative trait; a 5% trait without a kernel
# column (CMC and collapsing alone) is warned of its burden columns, and
# under --torvelx the X form's kernel columns are named.  Last, the
# manual's figures of X-chromosome genes at 5% cases are those that
# scripts/case_fraction_calibration.sh prints for them with this build (its
# X part, some seconds): each share below 0.05 rounded half up to three
# digits, a range over the columns the manual groups.
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
cp "$HERE"/data/famgenes/* "$WORK/"
mkdir "$WORK/x" && cp "$HERE"/data/famx/* "$WORK/x/"
cd "$WORK" || exit 1
WARNING="WARNING.*has \[[0-9.]*%\] cases among the kept samples .*with fewer than \[25%\] cases, or more than \[75%\], the kernel columns"
BURDEN_TAIL="may give too many below 0.001, the more so the rarer the cases (or the controls) and the smaller the study; see docs/few-cases.md"

# Binary traits: 2 for the top 5% of each Q among the samples that have it.
awk -v below=0.95 -f "$HERE/binary_top_part.awk" f.pheno >b.pheno

# run <out> <options...>: 0 when the run succeeded.
run() {
	local out=$1
	shift
	"$BIN" --bed f --kinship --set genes.txt --genetest "$@" --out "$out" >/dev/null 2>&1 && return 0
	fail "run $out failed: $(tail -2 "$out.log" 2>/dev/null)"
	return 1
}

for q in $(seq 1 20); do
	run few.B$q --sampvar b.pheno --pname B$q --torvel --skat --pedgene --pedcmc || continue
	[ "$(grep -c "$WARNING (P_SKAT, P_CALPHA, P_SKATO, P_KNPG) and P_PEDCMC give too many small p-values, and the burden columns (P_CMC, P_CLP, P_BURDEN, P_BDPG) $BURDEN_TAIL" few.B$q.log)" -eq 1 ] ||
		fail "the run of B$q (5% cases) does not warn once about its kernel columns and P_PEDCMC"
done

echo "column count below-0.05 below-0.01"
awk -F'\t' 'FNR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
	{ for (t = 1; t <= 9; t++) { v = $col[T[t]]; if (v != "NA") { n[t]++; a[t] += v + 0 < 0.05; b[t] += v + 0 < 0.01 } } }
	BEGIN { split("P_CMC P_CLP P_BURDEN P_BDPG P_SKAT P_CALPHA P_SKATO P_KNPG P_PEDCMC", T, " ") }
	END {
		for (t = 1; t <= 9; t++) {
			m = n[t]; pa = a[t] / m; pb = b[t] / m
			printf "%s %d %.4f %.4f\n", T[t], m, pa, pb
			if (m < 1000) { printf "FAIL: %s has only %d p-values\n", T[t], m; bad = 1 }
			band = 3.29 * sqrt(0.05 * 0.95 / m)
			if (t <= 4 && (pa < 0.05 - band || pa > 0.05 + band)) {
				printf "FAIL: burden column %s is not calibrated at 5%% cases\n", T[t]; bad = 1 }
			if (t > 4 && pb < 0.02) {
				printf "FAIL: column %s shows no excess below 0.01 at 5%% cases\n", T[t]; bad = 1 }
		}
		exit bad
	}' few.B*.gene.res || FAIL=1

# Where the WARNING does not apply.
run many --sampvar f.pheno --pname B --torvel --skat --pedgene &&
	{ ! grep -q "$WARNING" many.log || fail "a trait of 30% cases warns about few cases"; }
run quantitative --sampvar f.pheno --pname Q1 --torvel --skat --pedgene &&
	{ ! grep -q "$WARNING" quantitative.log || fail "a quantitative trait warns about few cases"; }
awk -v below=0.8 -f "$HERE/binary_top_part.awk" f.pheno >b20.pheno
run twenty --sampvar b20.pheno --pname B1 --torvel --skat --pedgene &&
	{ grep -q "$WARNING" twenty.log || fail "a trait of 20% cases does not warn about few cases"; }
run burden --sampvar b.pheno --pname B1 &&
	{ grep -q "WARNING.*has \[[0-9.]*%\] cases among the kept samples .*, the burden columns (P_CMC, P_CLP) may give too many p-values below 0.001, the more so" burden.log ||
		fail "a run without a kernel column or PEDCMC is not warned of its burden columns"; }
run pedcmc --sampvar b.pheno --pname B1 --pedcmc &&
	{ grep -q "WARNING.*has \[[0-9.]*%\] cases among the kept samples .*P_PEDCMC gives too many small p-values, and the burden columns (P_CMC, P_CLP) $BURDEN_TAIL" pedcmc.log ||
		fail "a trait of few cases under --pedcmc alone does not name P_PEDCMC"; }
# The X form: its kernel and optimal columns and their combinations.
awk 'NR == 1 { print "FID IID C"; next } { print $1, $2, $4 == -9 ? -9 : ($4 == 2 && ++k <= 12 ? 2 : 1) }' x/x.pheno >x/c.pheno
if "$BIN" --bed x/x --sampvar x/c.pheno --pname C --kinship --x2 --set x/genes.txt --genetest --torvelx --out xform \
	>/dev/null 2>&1; then
	grep -q "$WARNING (P_TORVELXC_<d>, P_TORVELXO_<d>, P_TORVEL_R1, P_TORVEL_R2)" xform.log ||
		fail "a trait of few cases under --torvelx does not name the X form's kernel columns"
else
	fail "the --torvelx run failed: $(tail -2 xform.log 2>/dev/null)"
fi

# The manual's sentence of X genes at 5% cases, with the script's figures.
if bash "$SRC/scripts/case_fraction_calibration.sh" "$BIN" 2 x >xshares.tsv 2>xshares.err; then
	EXPECTED=$(awk -F'\t' '
		function r(v) { return sprintf("%.3f", int(v * 1000 + 0.5 + 1e-9) / 1000) }
		function add(g, v) { if (!(g in lo) || v < lo[g]) lo[g] = v; if (!(g in hi) || v > hi[g]) hi[g] = v }
		function range(g) { return lo[g] == hi[g] ? r(lo[g]) : r(lo[g]) "-" r(hi[g]) }
		$1 ~ /^xnull/ {
			c = $2; v = $4
			if (c == "P_SKAT" || c == "P_CALPHA" || c == "P_SKATO") add("kernel", v)
			else if (c == "P_CMC" || c == "P_CLP" || c == "P_BDPG") add("burden", v)
			else if (c ~ /^P_TORVEL_R/) add("combined", v)
			else { sub(/_[0-9.]+$/, "", c); add(c, v) }
		}
		END {
			printf "P_SKAT, P_CALPHA and P_SKATO give %s below 0.05, P_KNPG %s, P_PEDCMC %s (it counts a male'"'"'s X call as two copies), ", range("kernel"), range("P_KNPG"), range("P_PEDCMC")
			printf "the X form'"'"'s P_TORVELXC_* %s, P_TORVELXO_* %s and its combinations %s, ", range("P_TORVELXC"), range("P_TORVELXO"), range("combined")
			printf "while its burden P_TORVELXB_* gives %s and CMC, collapsing and P_BDPG %s.", range("P_TORVELXB"), range("burden")
		}' xshares.tsv)
	awk '/^- Binary traits with few cases/ { inside = 1 } inside && /^- / && !/^- Binary traits with few cases/ { inside = 0 }
		inside' "$SRC/docs/few-cases.md" | tr '\n' ' ' | sed 's/  */ /g' >few.txt
	if grep -qF -- "$EXPECTED" few.txt; then
		echo "ok: the manual's figures of X genes at 5% cases are the script's"
	else
		fail "the manual's figures of X genes at 5% cases are not the script's; it prints: $EXPECTED"
	fi
else
	fail "scripts/case_fraction_calibration.sh (X part) failed: $(tail -2 xshares.err)"
fi

[ $FAIL -eq 0 ] && echo "PASS: a binary trait of few cases warns about its kernel columns and far tails of its burden columns"
exit $FAIL
