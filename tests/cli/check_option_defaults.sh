#!/usr/bin/env bash
# An option that the manual (docs/options.md) marks with * takes its default
# also when it is not given: check_option_defaults.sh <torvel binary> <source
# folder>
#
# The option table forces some of them (src/frame/option_table.h); each of
# the others is given at its default to a run that reads it, against the same
# run without it, and every output file but the log must be the same byte
# for byte.  Every option that the manual marks so and the table does not
# force must be in one of these runs:
#   genes   famgenes' binary trait: the null model fit (--emcount, --aithr),
#           the gene tests and their settings (--betaweight, --raremaf of
#           PEDCMC, --genemiss, --kbacalpha and --kbackernel of KBAC), and
#           the species (--species)
#   xgenes  famx's X genes under --torvelx (--torvelxndiv, --torvelxd)
#   related the relatedness estimated from the genotypes (--cormaf)
# On these data another value of each of them changes an output or stops the
# run (the EM steps and the threshold the fit's estimates, --kbackernel the
# run), but --kbacalpha, which stops the permutations early only after 5000,
# and --genemiss, which no gene test reads (a WARNING says so).
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
cp "$DATA"/famgenes/* "$WORK/"
mkdir "$WORK/x" && cp "$DATA"/famx/* "$WORK/x/"
cd "$WORK" || exit 1

# <label> | <the run> | <the options at their defaults>
RUNS=(
	"genes|--bed f --sampvar f.pheno --pname B --set genes.txt --kinship --genetest --pedcmc --kbac --skat --torvel --heritability|--emcount 5 --aithr 1e-8 --betaweight 1,25 --species human --raremaf 0.01 --genemiss 0.05 --kbacalpha 0.05 --kbackernel hypergeometric"
	"xgenes|--bed x/x --sampvar x/x.pheno --pname Q --set x/genes.txt --cor x/x.cor --x2 --genetest --torvelx|--torvelxndiv 5 --torvelxd 0.5"
	"related|--bed f --makecor --corpair|--cormaf (0.05,1]"
)

# The options the manual marks with * and the table does not force.
awk -F'|' '$6 ~ /\\\*/ { gsub(/[` ]/, "", $2); print $2 }' "$SRC/docs/options.md" | sort >starred.txt
awk -F, '/^TS_OPTION/ { gsub(/[ "]/, "", $3); gsub(/[ "]/, "", $4); if ($3 == 1) print $4 }' \
	"$SRC/src/frame/option_table.h" | sort >forced.txt
comm -23 starred.txt forced.txt >unforced.txt
[ -s unforced.txt ] || fail "the manual marks no option with * that the table does not force"
printf '%s\n' "${RUNS[@]}" | cut -d'|' -f3 | grep -o -- '--[a-z0-9]*' | sort >given.txt
comm -3 unforced.txt given.txt | grep -q . &&
	fail "the options the manual marks with * unforced [$(tr '\n' ' ' <unforced.txt)] are not those given here [$(tr '\n' ' ' <given.txt)]"

for ROW in "${RUNS[@]}"; do
	IFS='|' read -r LABEL ARGS DEFAULTS <<<"$ROW"
	mkdir "$LABEL.without" "$LABEL.with"
	# shellcheck disable=SC2086
	"$BIN" $ARGS --seed 1 --out "$LABEL.without/r" >/dev/null 2>"$LABEL.without.err" ||
		{ fail "$LABEL exited non-zero: $(grep -v '^---' "$LABEL.without.err" | tail -1)"; continue; }
	# shellcheck disable=SC2086
	"$BIN" $ARGS $DEFAULTS --seed 1 --out "$LABEL.with/r" >/dev/null 2>"$LABEL.with.err" ||
		{ fail "$LABEL with $DEFAULTS exited non-zero: $(grep -v '^---' "$LABEL.with.err" | tail -1)"; continue; }
	FILES=$(cd "$LABEL.without" && ls | grep -v -e '\.log$' -e '\.files\.lst$')
	[ "$FILES" = "$(cd "$LABEL.with" && ls | grep -v -e '\.log$' -e '\.files\.lst$')" ] ||
		fail "$LABEL: other files written with $DEFAULTS"
	SAME=1
	for F in $FILES; do cmp -s "$LABEL.without/$F" "$LABEL.with/$F" || { fail "$LABEL: $F differs with $DEFAULTS"; SAME=0; }; done
	[ "$SAME" = 1 ] && echo "ok: $LABEL writes [$(echo $FILES)] alike with $DEFAULTS"
done
exit $FAIL
