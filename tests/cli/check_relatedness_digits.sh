#!/usr/bin/env bash
# One relatedness gives one gene table however its values are written.  On
# the shared dataset twingrm (families with MZ twins, 12 pairs declared in
# the twin column and 12 not, whose missing marker calls differ, so that an
# estimated relatedness gives each pair rows a little apart; genes on the
# autosomes and on the X chromosome), with the binary trait B:
# - the program's own estimate, as the run that estimates it uses it, and
#   as --makecor writes it (every digit) rewritten at 6 to 17 significant
#   digits: each table agrees with the run's own to the rounding of its
#   cells (1e-4 of every number, or 1e-6 of a statistic near 0);
# - plink2's relatedness of the markers as plink2 writes it (six digits),
#   the very same doubles in 17 digits, and with three trailing zeros:
#   one table (to 1e-6 of every number, the table's own digits).
# Both under the own test with SKAT (CMC, collapsing and SKAT-O of every
# gene, X genes in the X-chromosome model) and under the X form (--torvelx
# --x2).  The X-chromosome relatedness of a pair of MZ twins is singular:
# its other cells keep the estimate's noise, which left an eigenvalue of
# 1e-5 to 1e-3 below 0 that the X tests divided by where the digits called
# the cells exact, and took as 0 where they did not.
#   check_relatedness_digits.sh <torvel binary>
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$DATA"/twingrm/* "$WORK/"
cd "$WORK" || exit 1
export LC_ALL=C

# same <relative> <absolute> <table> <table>: the same rows and cells,
# numbers within the relative or the absolute tolerance of each other, every
# other cell equal as text.
same() {
	paste "$3" "$4" | awk -F'\t' -v tol="$1" -v abs="$2" '
		function num(x) { return x ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
		{ h = NF / 2; if (NF % 2) { print "rows differ at line " NR; bad = 1; exit }
		  for (i = 1; i <= h; i++) { a = $i; b = $(i + h)
			if (NR == 1) { H[i] = a; if (a != b) { print "header " a " " b; bad = 1 } continue }
			if (num(a) && num(b)) { d = a - b; if (d < 0) d = -d; s = a < 0 ? -a : a
				if (d > tol * s && d > abs) { print $2 " " H[i] " " a " " b; bad = 1 } }
			else if (a != b) { print $2 " " H[i] " " a " " b; bad = 1 } } }
		END { exit bad }'
}
# digits <n> <matrix in>: every cell of the matrix with a header line at n
# significant digits.
digits() { awk -v d="$1" 'NR == 1 { print; next } { for (i = 1; i <= NF; i++) $i = sprintf("%." d "g", $i); print }' OFS='\t' "$2"; }

zcat p.rel.gz >p6.rel && cp p.rel.id p6.rel.id && cp p.rel.id p17.rel.id && cp p.rel.id pz.rel.id
awk '{ for (i = 1; i <= NF; i++) $i = sprintf("%.17g", $i); print }' OFS='\t' p6.rel >p17.rel
awk '{ for (i = 1; i <= NF; i++) if ($i ~ /\./ && $i !~ /e/) $i = $i "000"; print }' OFS='\t' p6.rel >pz.rel
grep -q '0\.0[0-9]*000	' pz.rel && ! cmp -s p6.rel p17.rel || fail "the plink2 relatedness was not rewritten"

COMMON="--bed t --sampvar t.pheno --pname B --set genes.txt --genetest"
while IFS='|' read -r NAME TESTS; do
	# shellcheck disable=SC2086
	run "$NAME.own" $TESTS --makecor || continue
	for D in 6 7 8 9 10 11 12 13 14 15 16 17; do
		digits "$D" "$NAME.own.empi.cor" >"$NAME.own$D.cor"
		# shellcheck disable=SC2086
		run "$NAME.own$D" $TESTS --cor "$NAME.own$D.cor" || continue
		same 1e-4 1e-6 "$NAME.own.gene.res" "$NAME.own$D.gene.res" >"$NAME.own$D.diff" ||
			{ fail "$NAME: the own estimate at $D digits gives another table"; head -3 "$NAME.own$D.diff"; }
	done
	for F in p6 p17 pz; do
		# shellcheck disable=SC2086
		run "$NAME.$F" $TESTS --cor "$F.rel"
	done
	for F in p17 pz; do
		same 1e-6 0 "$NAME.p6.gene.res" "$NAME.$F.gene.res" >"$NAME.$F.diff" ||
			{ fail "$NAME: plink2's relatedness as $F gives another table than as plink2 writes it"; head -3 "$NAME.$F.diff"; }
	done
	[ "$(awk -F'\t' '$1 == "X" && $2 ~ /^XG/' "$NAME.p6.gene.res" | wc -l)" = 12 ] || fail "$NAME: the 12 X-chromosome genes were not tested"
	[ $FAIL -eq 0 ] && echo "ok: $NAME: one table from the own estimate at every digit count, one from plink2's in every form"
done <<'RUNS'
kernels|--torvel --skat
xform|--torvelx --x2
RUNS
exit $FAIL
