#!/usr/bin/env bash
# A variant weight that is not a finite number leaves its gene's weighted
# tests without a result, and the run goes on:
# check_nonfinite_weight.sh <torvel binary>
#
# A --weight file gives every variant the weight 1, but "inf" to one variant
# of a gene and "nan" to one of another (on the autosomal genes of famgenes
# and on an X-chromosome gene of famx); a number beyond the range of a
# double ("1e400", "-1e400") is taken as the infinity of its sign, as "inf"
# is.  For every set of tests below the run succeeds; the two genes have NA
# in every weighted column (collapsing, SKAT, SKAT-O, pedgene: every column
# after P_CMC but SKATliu) and the reason naming the variant in
# gene.fail.lst, for each of those tests; their CMC columns and every column of the other genes
# are those of the same run under --noweight (the weights of 1); one WARNING
# counts the genes.
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$DATA"/famgenes/* "$WORK/"
mkdir "$WORK/x" && cp "$DATA"/famx/* "$WORK/x/"
cd "$WORK" || exit 1

# weights <bim> <inf variant> <nan variant> [<text of inf> [<text of nan>]]
weights() { awk -v i="$2" -v n="$3" -v ti="${4:-inf}" -v tn="${5:-nan}" '{ print $2, $2 == i ? ti : $2 == n ? tn : 1 }' "$1"; }
weights f.bim rs0003 rs0020 >f.weight
weights f.bim rs0003 rs0020 1e400 >f.big.weight
weights f.bim rs0003 rs0020 -1e400 1e400 >f.bigneg.weight
# famx: the first variant of the first two X-chromosome genes.
read -r XINF XNAN XG1 XG2 < <(awk 'NR == FNR { chr[$2] = $1; next }
	chr[$2] == 23 && k < 2 { v[++k] = $2; g[k] = $1 } END { print v[1], v[2], g[1], g[2] }' x/x.bim x/genes.txt)
weights x/x.bim "$XINF" "$XNAN" >x.weight

# <name>|<dataset and phenotypes>|<weight file>|<the two genes>|<tests>
while IFS='|' read -r NAME DATASET WFILE GENES TESTS; do
	# shellcheck disable=SC2086
	if ! "$BIN" $DATASET --genetest $TESTS --weight "$WFILE" --out "$NAME" >/dev/null 2>"$NAME.err"; then
		fail "$NAME ($TESTS): the run with a weight that is not a finite number failed: $(grep -v '^---' "$NAME.err" | tail -1)"
		continue
	fi
	# shellcheck disable=SC2086
	"$BIN" $DATASET --genetest $TESTS --noweight --out "$NAME.unit" >/dev/null 2>&1 ||
		{ fail "$NAME ($TESTS): the run under --noweight failed"; continue; }
	[ "$(grep -c "WARNING.*\[2\] genes hold a variant whose weight is not a finite number" "$NAME.log")" -eq 1 ] ||
		fail "$NAME ($TESTS): no WARNING counts the two genes"
	read -r G1 G2 <<<"$GENES"
	paste "$NAME.gene.res" "$NAME.unit.gene.res" | awk -F'\t' -v g1="$G1" -v g2="$G2" -v name="$NAME" '
		NR == 1 { h = NF / 2; for (i = 1; i <= h; i++) { c[i] = $i; if ($i == "P_CMC") cmc = i }; next }
		{ for (i = 1; i <= h; i++) {
			a = $i; b = $(i + h)
			if (($2 != g1 && $2 != g2) || i <= cmc) {
				if (a != b) { printf "FAIL: %s: %s %s is %s, but %s under --noweight\n", name, $2, c[i], a, b; bad = 1 }
			} else if (c[i] != "SKATliu" && a != "NA") { printf "FAIL: %s: %s %s is %s, not NA\n", name, $2, c[i], a; bad = 1 }
		} }
		END { if (!cmc) { print "FAIL: " name ": no P_CMC column"; bad = 1 } }
		END { exit bad }' || FAIL=1
	for G in $G1 $G2; do
		REASON=$(awk -F'\t' -v g="$G" '$1 == g { print $2 }' "$NAME.gene.fail.lst")
		for T in $TESTS; do
			case $T in
			--skat) WANT="SKAT" ;;
			--skato | --torvel | --mthom | --mthet) WANT="SKAT-O" ;;
			--pedgene) WANT="pedgene" ;;
			*) continue ;;
			esac
			echo "$REASON" | grep -q "$WANT: the weight of variant \[[^]]*\] is \(-\?inf\|nan\), not a finite number" ||
				fail "$NAME: gene.fail.lst gives $G no reason for $WANT naming the weight: $REASON"
		done
		echo "$REASON" | grep -q "collapsing: the weight of variant" ||
			fail "$NAME: gene.fail.lst gives $G no reason for collapsing naming the weight: $REASON"
	done
done <<SETS
own|--bed f --sampvar f.pheno --set genes.txt --pname Q1|f.weight|GENE001 GENE003|--torvel --skat --pedgene
big|--bed f --sampvar f.pheno --set genes.txt --pname Q1|f.big.weight|GENE001 GENE003|--torvel --skat --pedgene
bigneg|--bed f --sampvar f.pheno --set genes.txt --pname Q1|f.bigneg.weight|GENE001 GENE003|--skato --skat
skato|--bed f --sampvar f.pheno --set genes.txt --pname Q1|f.weight|GENE001 GENE003|--skato --skat --pedgene
mthom|--bed f --sampvar f.pheno --set genes.txt --pname Q1,Q2|f.weight|GENE001 GENE003|--mthom --skat
mthet|--bed f --sampvar f.pheno --set genes.txt --pname Q1,Q2|f.weight|GENE001 GENE003|--mthet --pedgene
x-own|--bed x/x --sampvar x/x.pheno --set x/genes.txt --kinship --pname Q|x.weight|$XG1 $XG2|--torvel --skat --pedgene
x-skato|--bed x/x --sampvar x/x.pheno --set x/genes.txt --kinship --pname Q|x.weight|$XG1 $XG2|--skato
SETS

[ $FAIL -eq 0 ] && echo "PASS: a weight that is not a finite number leaves its gene's weighted tests NA, with the reason"
exit $FAIL
