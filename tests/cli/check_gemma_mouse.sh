#!/usr/bin/env bash
# The mouse HS example that the Debian package gemma-doc ships
# (mouse_hs1940.bed/.bim/.fam, gzip-compressed) loads with the sample and
# variant counts of plink1.9: its BIM marks 1,926 variants to be left out
# with a negative position, and both programs leave them out.  The FAM
# writes missing phenotypes as NA.  The empirical relatedness of the loaded
# data is written (--makecor): a header of sample IDs and a square matrix.
#
#   check_gemma_mouse.sh <torvel binary>
#
# Exits 77 (skipped under ctest) when the example or plink1.9 is absent:
# neither is needed to build or test the program.
set -u
BIN=$1
SRC=""
for D in /usr/share/doc/gemma/example /usr/share/doc/gemma-doc/example /usr/share/doc/gemma-doc/examples; do
	if [ -f "$D/mouse_hs1940.bed.gz" ] || [ -f "$D/mouse_hs1940.bed" ]; then
		SRC=$D
		break
	fi
done
if [ -z "$SRC" ]; then
	echo "SKIP: the mouse_hs1940 example of gemma-doc is not installed"
	exit 77
fi
if ! command -v plink1.9 >/dev/null; then
	echo "SKIP: plink1.9 is not installed"
	exit 77
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for EXT in bed bim fam; do
	if [ -f "$SRC/mouse_hs1940.$EXT.gz" ]; then
		gzip -dc "$SRC/mouse_hs1940.$EXT.gz" >"$WORK/m.$EXT"
	else
		cp "$SRC/mouse_hs1940.$EXT" "$WORK/m.$EXT"
	fi
done

plink1.9 --bfile "$WORK/m" --allow-no-sex --make-bed --out "$WORK/p" >/dev/null 2>&1 || {
	echo "FAIL: plink1.9 cannot read the example"
	exit 1
}
LINES=$(wc -l <"$WORK/m.bim")
VARIANTS=$(wc -l <"$WORK/p.bim")
SAMPLES=$(wc -l <"$WORK/p.fam")

(cd "$WORK" && "$BIN" --bed m.bed --mispheno NA --makecor --out r >/dev/null 2>"$WORK/stderr")
RC=$?
sed -i 's/\x1b\[[0-9;]*m//g' "$WORK/stderr"
FAIL=0
[ "$RC" -eq 0 ] || { echo "FAIL: exit status $RC"; FAIL=1; }
LOADED="Data file loaded [$SAMPLES sample(s)/$VARIANTS variant(s)]"
grep -qF "$LOADED" "$WORK/stderr" || { echo "FAIL: expected \"$LOADED\" (plink1.9's counts)"; FAIL=1; }
NOTE="[$((LINES - VARIANTS))] variants with a negative position in [m.bim] were left out"
grep -qF "$NOTE" "$WORK/stderr" || { echo "FAIL: expected \"$NOTE\""; FAIL=1; }
if [ -f "$WORK/r.empi.cor" ]; then
	ROWS=$(wc -l <"$WORK/r.empi.cor")
	COLS=$(sed -n 2p "$WORK/r.empi.cor" | awk -F'\t' '{n = NF; if ($NF == "") n--; print n}')
	[ "$ROWS" -eq $((SAMPLES + 1)) ] && [ "$COLS" -eq "$SAMPLES" ] ||
		{ echo "FAIL: empi.cor has $ROWS lines of $COLS columns, expected a header and $SAMPLES rows of $SAMPLES"; FAIL=1; }
else
	echo "FAIL: r.empi.cor was not written"
	FAIL=1
fi
if [ "$FAIL" -ne 0 ]; then
	echo "---- standard error ----"
	tail -30 "$WORK/stderr"
	exit 1
fi
echo "PASS: $SAMPLES samples, $VARIANTS of $LINES variants, as plink1.9 loads them"
