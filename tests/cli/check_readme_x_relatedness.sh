#!/usr/bin/env bash
# What the manual (docs/x-chromosome.md) says of --x2, checked on the shared dataset famx (X-chromosome
# genes in nuclear families, a quantitative trait Q and a binary trait B whose
# polygenic parts are autosomal): check_readme_x_relatedness.sh <torvel binary> <source folder>
#
# - "Under --x2 the polygenic model is the autosomes'": with the X form of the
#   own test (--torvelx), poly.est.res under --x2 is byte for byte that of
#   the same run without it, whatever gives the relatedness: the pedigree
#   (--kinship), a relatedness file (R's x.cor of the pedigree, and the
#   program's own theo.cor), --hybrid and the empirical relatedness.
# - "A file of the pedigree's relatedness gives the p-values of --kinship":
#   under --x2 the gene.res of --cor x.cor (twice the pedigree's kinship,
#   written by R) and of --cor with the program's theo.cor give the p-values
#   of --kinship, to 1e-6 of each.
. "$(dirname "$0")/script_preamble.sh" "$1"
README=$(cd "$2" && pwd)/docs/x-chromosome.md
cp "$DATA"/famx/* "$WORK/"
cd "$WORK" || exit 1

# The manual's sentences, its line breaks taken as spaces.
TEXT=$(tr '\n' ' ' <"$README" | tr -s ' ')
for SENTENCE in "Under \`--x2\` the polygenic model is the autosomes'" \
	"A file of the pedigree's relatedness gives the p-values of \`--kinship\`"; do
	grep -qF "$SENTENCE" <<<"$TEXT" || fail "the manual does not say: $SENTENCE"
done

"$BIN" --bed x --kinship --makecor --out own >/dev/null 2>&1 || fail "the pedigree's relatedness file was not written"
# The base arguments of run() (the preamble's).
COMMON="--bed x --sampvar x.pheno --set genes.txt --genetest --torvelx"

for TRAIT in Q B; do
	# <name>|<the relatedness>
	while IFS='|' read -r NAME REL; do
		# shellcheck disable=SC2086
		run "$NAME.$TRAIT.x2" --pname $TRAIT $REL --x2 && run "$NAME.$TRAIT" --pname $TRAIT $REL || continue
		cmp -s "$NAME.$TRAIT.x2.poly.est.res" "$NAME.$TRAIT.poly.est.res" ||
			fail "$TRAIT, $REL: poly.est.res under --x2 differs from the run without it: $(diff \
				"$NAME.$TRAIT.x2.poly.est.res" "$NAME.$TRAIT.poly.est.res" | grep -m1 'h^2')"
	done <<-'ROUTES'
	kin|--kinship
	file|--cor x.cor
	own|--cor own.theo.cor
	hybrid|--hybrid --cormaf [0,1]
	empirical|--cormaf [0,1]
	ROUTES
	for NAME in file own; do
		[ -s "$NAME.$TRAIT.x2.gene.res" ] && [ -s "kin.$TRAIT.x2.gene.res" ] || continue
		paste "kin.$TRAIT.x2.gene.res" "$NAME.$TRAIT.x2.gene.res" | awk -F'\t' '
			NR == 1 { h = NF / 2; for (i = 1; i <= h; i++) p[i] = $i ~ /^P_/; next }
			{ for (i = 1; i <= h; i++) if (p[i]) { d = $i - $(i + h); d = d < 0 ? -d : d
				if (d > 1e-6 * ($i < 0 ? -$i : $i)) { printf "%s column %d: %s against %s", $2, i, $i, $(i + h); exit 1 } } }' \
			>"$NAME.$TRAIT.diff" ||
			fail "$TRAIT: --cor of the pedigree's relatedness ($NAME) under --x2 does not give the p-values of --kinship: $(cat "$NAME.$TRAIT.diff")"
	done
done

[ $FAIL -eq 0 ] && echo "PASS: under --x2 the polygenic model is the autosomes', and a file of the pedigree's relatedness gives the p-values of --kinship"
exit $FAIL
