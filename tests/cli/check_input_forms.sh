#!/usr/bin/env bash
# One dataset through every PLINK input form: the shared dataset "forms"
# (made by data/make_forms.sh with plink1.9) as BED, PED, TPED and LGEN
# gives the same reports for every selection: the variant and sample lists
# and the founders' frequencies (--freq) are those of the BED form, and the
# variants kept are those plink1.9 keeps for the same selection:
#   (none)                        every variant
#   --sexonly                     plink1.9 --chr X,Y,XY,MT (unplaced ones go)
#   --autoonly                    plink1.9 --autosome
#   --filmf --remsamp F1_P,F1_M   every variant; the samples of plink1.9
#                                 --remove of F1's parents, whose LGEN
#                                 genotype lines are skipped
# The RAW form names no chromosome: it keeps the BED form's samples, and
# --sexonly and --autoonly leave it no variant (a WARNING, then the halt).
#
#   check_input_forms.sh <torvel binary>
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
DATA=$(cd "$(dirname "$0")" && pwd)/data/forms
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
cp "$DATA"/* .
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }
words() { tr '\n' ' ' <"$1"; }

# run <prefix> <form and selection arguments...>: 0 when the run succeeded.
run() {
	local OUT=$1
	shift
	"$BIN" "$@" --freq --listvariant --listsample --out "$OUT" >"$OUT.stderr" 2>&1
}

SELECTIONS=("none:all.lst:" "--sexonly:sexonly.lst:" "--autoonly:autoonly.lst:"
	"--filmf --remsamp F1_P,F1_M:all.lst:nof1parents.samples")
FORMS=("bed:--bed b" "ped:--ped p.ped" "tped:--tped t.tped" "lgen:--lgen l.lgen")
for SEL in "${SELECTIONS[@]}"; do
	IFS=: read -r OPTION VARIANTS SAMPLES <<<"$SEL"
	[ "$OPTION" = none ] && OPTION=""
	for F in "${FORMS[@]}"; do
		IFS=: read -r NAME FORM <<<"$F"
		# shellcheck disable=SC2086
		if ! run "$NAME" $FORM $OPTION; then
			fail "$FORM $OPTION exited non-zero: $(grep -v "^---" "$NAME.stderr" | tail -1)"
			continue
		fi
		tail -n +2 "$NAME.variant.lst" | cut -f1 >kept.variants
		cmp -s kept.variants "$VARIANTS" ||
			fail "$FORM $OPTION keeps variants [$(words kept.variants)], expected [$(words "$VARIANTS")]"
		if [ -n "$SAMPLES" ]; then
			tail -n +2 "$NAME.sample.lst" | awk '{ print $2 }' >kept.samples
			cmp -s kept.samples "$SAMPLES" ||
				fail "$FORM $OPTION keeps samples [$(words kept.samples)], expected [$(words "$SAMPLES")]"
		fi
		[ "$NAME" = bed ] && continue
		for REPORT in variant.lst sample.lst founders.maf; do
			cmp -s "$NAME.$REPORT" "bed.$REPORT" || fail "$FORM $OPTION: $REPORT differs from the BED form's"
		done
	done
	# The RAW form: the samples of the BED form, or no variant for a chromosome selection.
	if [ "$OPTION" = --sexonly ] || [ "$OPTION" = --autoonly ]; then
		# shellcheck disable=SC2086
		if run raw --ped r.raw $OPTION; then
			fail "RAW $OPTION ran though a RAW file names no chromosome"
		else
			grep -q "RAW file \[r.raw\] names no chromosome: $OPTION leaves out every variant" raw.stderr ||
				fail "RAW $OPTION gives no WARNING that it leaves out every variant"
			grep -q "No variant left to analysis in dataset" raw.stderr || fail "RAW $OPTION halts otherwise"
		fi
	else
		# shellcheck disable=SC2086
		if ! run raw --ped r.raw $OPTION; then
			fail "RAW $OPTION exited non-zero: $(grep -v "^---" raw.stderr | tail -1)"
		else
			cmp -s raw.sample.lst bed.sample.lst || fail "RAW $OPTION: sample.lst differs from the BED form's"
			[ "$(tail -n +2 raw.variant.lst | wc -l)" -eq "$(wc -l <"$VARIANTS")" ] ||
				fail "RAW $OPTION keeps [$(tail -n +2 raw.variant.lst | wc -l)] variants, expected [$(wc -l <"$VARIANTS")]"
		fi
	fi
done
[ $FAIL -eq 0 ] && echo "PASS: every input form gives the BED form's reports for every selection"
exit $FAIL
