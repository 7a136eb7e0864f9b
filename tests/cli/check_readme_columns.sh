#!/usr/bin/env bash
# The columns of gene.res that the manual (docs/output-tables.md) names for each
# test option are the
# ones a run writes: check_readme_columns.sh <torvel binary> <source folder>
#
# The manual's table whose header is "| option | columns it adds to gene.res |"
# gives in its first row the columns of --genetest alone and in each other
# row the columns that its options add, after the first row's and in the
# order of the rows; an option in round brackets is given beside the row's
# own (the first one named there), and a row that says "in place of every
# column after END" replaces the columns after END, its names ending in "_d"
# repeated for each value of the grid that it names as the default.  Each option of each row runs alone with
# --genetest on famgenes (the binary trait for the tests that need one, two
# traits for the multi-phenotype ones, famx's X genes for --torvelx), and one
# run takes every option of the autosomal rows at once: each gene.res header
# must be the columns the table gives, in its order; --time, which the
# manual gives apart, puts TIME after END.
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
cp "$DATA"/famgenes/* "$WORK/"
mkdir "$WORK/x" && cp "$DATA"/famx/* "$WORK/x/"
cd "$WORK" || exit 1

# The table's rows as "options|beside|replace|columns|grid": the row's options
# and the one beside them separated by blanks, replace 1 or 0, the columns
# separated by blanks, and the default grid that a replacing row names.
awk '/^\| option \| columns it adds to gene.res \|$/ { on = 1; next } on && !/^\|/ { exit } on && !/^\| ---/' \
	"$SRC/docs/output-tables.md" | while IFS='|' read -r _ OPTS COLS _; do
	BESIDE=$(sed -n 's/.*(\(.*\)).*/\1/p' <<<"$OPTS" | grep -o -- '--[a-z0-9]*' | head -1)
	OWN=$(sed 's/(.*)//' <<<"$OPTS" | grep -o -- '--[a-z0-9]*' | tr '\n' ' ')
	REPLACE=0
	grep -q 'in place of every column after END' <<<"$COLS" && REPLACE=1
	NAMES=$(sed 's/([^)]*)//g; s/ for each value d of its grid//; s/then //g' <<<"$COLS" | tr ',' '\n' |
		sed 's/^ *//; s/ *$//' | grep -v '^$' | tr '\n' ' ')
	GRID=$(sed -n 's/.*the grid is \([^)]*\) by default.*/\1/p' <<<"$COLS" | tr -d ',')
	echo "$OWN|$BESIDE|$REPLACE|$NAMES|$GRID"
done >rows.txt
[ "$(wc -l <rows.txt)" -ge 8 ] || { fail "the manual's table of gene.res columns is not found (or has $(wc -l <rows.txt) rows)"; exit 1; }
IFS='|' read -r FIRST _ _ BASE <rows.txt
[ "${FIRST% }" = --genetest ] || fail "the first row of the manual's table is [$FIRST], not --genetest"

# The columns of a replacing row's names $1 over its grid $2: the names
# ending in "_d" for each value, then the others.
expand() {
	local name d out=""
	[ -n "$2" ] || fail "the manual's row that replaces the columns after END names no default grid"
	for d in $2; do
		for name in $1; do [ "${name%_d}" != "$name" ] && out="$out ${name%_d}_$d"; done
	done
	for name in $1; do [ "${name%_d}" = "$name" ] && out="$out $name"; done
	echo "$out"
}

# run <label> <expected columns> <option>...: one gene test, its header compared.
run() {
	local LABEL=$1 WANT=$2 DATASET
	shift 2
	case " $* " in
	*" --torvelx "*) DATASET=(--bed x/x --sampvar x/x.pheno --pname Q --set x/genes.txt --cor x/x.cor --x2) ;;
	*" --kbac "* | *" --wsum "* | *" --pedcmc "*) DATASET=(--bed f --sampvar f.pheno --pname B --set genes.txt --kinship) ;;
	*" --mthom "* | *" --mthet "*) DATASET=(--bed f --sampvar f.pheno --pname Q1,Q2 --set genes.txt --kinship) ;;
	*) DATASET=(--bed f --sampvar f.pheno --pname Q1 --set genes.txt --kinship) ;;
	esac
	"$BIN" "${DATASET[@]}" --genetest "$@" --seed 1 --out "$LABEL" >/dev/null 2>"$LABEL.err" ||
		{ fail "$LABEL ($*) exited non-zero: $(grep -v '^---' "$LABEL.err" | tail -1)"; return; }
	local GOT
	GOT=$(head -1 "$LABEL.gene.res" | tr '\t' ' ')
	if [ "$GOT" = "$(echo $WANT)" ]; then echo "ok: $LABEL ($*)"; else
		fail "$LABEL ($*) writes [$GOT], the manual gives [$(echo $WANT)]"; fi
}

# The columns the table gives to a run of the options $@: the first row's,
# then the columns of each row that names one of them, in the order of the
# rows; a replacing row keeps only the first row's columns up to END.
want() {
	local OWN BESIDE REPLACE NAMES GRID OPT OUT="$BASE"
	while IFS='|' read -r OWN BESIDE REPLACE NAMES GRID; do
		[ "${OWN% }" = --genetest ] && continue
		for OPT in $OWN; do
			case " $* " in *" $OPT "*) ;; *) continue ;; esac
			if [ "$REPLACE" = 1 ]; then
				OUT="$(echo $BASE | sed 's/ END .*/ END/') $(expand "$NAMES" "$GRID")"
			else
				OUT="$OUT $NAMES"
			fi
			break
		done
	done <rows.txt
	echo $OUT
}

run alone "$BASE"
EVERY=""
while IFS='|' read -r OWN BESIDE REPLACE NAMES _; do
	[ "${OWN% }" = --genetest ] && continue
	for OPT in $OWN; do run "row$OPT" "$(want $OPT $BESIDE)" $OPT $BESIDE; done
	[ "$REPLACE" = 1 ] || EVERY="$EVERY ${OWN%% *}"
done <rows.txt
# The first option of every row but the replacing one, at once (on the
# binary trait that --kbac needs): the groups in the order of the rows.
run every "$(want $EVERY)" $EVERY
# --time, which the manual gives apart: TIME after END, before the tests' columns.
grep -q '`--time` adds TIME after END, before the columns of' "$SRC/docs/output-tables.md" ||
	fail "the manual does not say where --time puts TIME"
run time "${BASE/ END / END TIME }" --time
exit $FAIL
