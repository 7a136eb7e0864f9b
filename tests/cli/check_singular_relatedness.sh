#!/usr/bin/env bash
# A singular relatedness read from a file: the example study's 520 samples
# (without their parents, as the matrix is random) with a relatedness of
# rank 100 (data/lowrank/make_lowrank_cor.R), given
# with --cor once printed to 17 significant digits and once to 15.  The two
# files hold one matrix up to the 15th digit, and the program cuts the rank
# of a relatedness at the precision of the matrix, so both runs write the
# same gene table to six significant digits (the inverse of the rounding
# eigenvalues once moved STAT_CMC in most genes), and the NOTE calls the
# relatedness singular, not indefinite.
#   check_singular_relatedness.sh <torvel binary>
# Skipped (77) where Rscript is not installed.
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
command -v Rscript >/dev/null || { echo "SKIP: Rscript is not installed"; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }
cp "$ROOT"/example/study.bed "$ROOT"/example/study.bim "$ROOT"/example/study.fam "$ROOT"/example/study.pheno \
	"$ROOT"/example/genes.txt . || exit 1
Rscript "$HERE"/data/lowrank/make_lowrank_cor.R study.fam 100 k >/dev/null || { echo "FAIL: the relatedness"; exit 1; }
# The matrix is random: it relates no parent to a child as the pedigree
# does, so the samples are taken without their parents.
awk '{ $3 = 0; $4 = 0 } 1' study.fam >unrelated.fam

for D in 17 15; do
	"$BIN" --bed study --fam unrelated.fam --sampvar study.pheno --pname TRAIT --cname AGE --set genes.txt --cor "k.$D.cor" \
		--genetest --torvel --skat --out "r$D" >/dev/null 2>"r$D.err.raw" || fail "the run on k.$D.cor failed"
	sed 's/\x1b\[[0-9;]*m//g' "r$D.err.raw" >"r$D.err"
	grep -qF "Sample relatedness matrix is singular, its generalized inverse is used" "r$D.err" ||
		fail "k.$D.cor: no NOTE that the relatedness is singular"
	! grep -q "is not positive definite" "r$D.err" || fail "k.$D.cor: rounding taken for negative eigenvalues"
done
[ -s r17.gene.res ] && [ -s r15.gene.res ] || { echo "FAIL: no gene table"; exit 1; }

# Every cell of the two tables: numbers equal to six significant digits,
# any other cell equal as text.
awk -F'\t' '
	function num(x) { return x ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
	NR == FNR { for (i = 1; i <= NF; i++) A[FNR, i] = $i; N[FNR] = NF; rows = FNR; next }
	FNR == 1 { for (i = 1; i <= NF; i++) H[i] = $i }
	{
		if (NF != N[FNR]) { printf "row %d: %d cells against %d\n", FNR, NF, N[FNR]; bad++; next }
		for (i = 1; i <= NF; i++) {
			a = A[FNR, i]; b = $i
			if (a == b || (num(a) && num(b) && sprintf("%.6g", a) == sprintf("%.6g", b))) continue
			if (!(H[i] in D)) printf "%s of %s: %s (17 digits) against %s (15 digits)\n", H[i], $2, a, b
			D[H[i]]++; bad++
		}
	}
	END {
		if (FNR != rows) { printf "%d rows against %d\n", FNR, rows; bad++ }
		for (c in D) printf "%s differs in %d genes\n", c, D[c]
		exit bad > 0
	}' r17.gene.res r15.gene.res || fail "the two printings of the relatedness give other gene tables"

[ $FAIL -eq 0 ] && echo "PASS: a singular relatedness printed to 17 or to 15 digits gives one gene table"
exit $FAIL
