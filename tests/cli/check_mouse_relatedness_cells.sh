#!/usr/bin/env bash
# A typed cell in the relatedness of a population with structure and no
# pedigree: the outbred mice of the gemma-doc package's example (every fifth
# of its 1,940, 388 mice of 10,300 markers, whose FAM file names parents that
# are not in it).  The relatedness that GEMMA (-gk 2, and -gk 1 multiplied
# to a diagonal about 1, as the program's message on its scale advises),
# plink1.9 (--make-rel, --make-grm-bin), plink2 (--make-rel) and the program
# itself (--makecor) make of them is read without a word on its cells; GEMMA's
# -gk 2 with one cell typed 50, 5.0 or -0.9, and plink1.9's with -0.9, are
# refused naming the file, the cell, its two samples and the value.  The
# cells' spread about the pedigree (0 between families) is the mice's
# relatedness here, not noise: it once let 5.0 pass with a WARNING that
# blamed the sampling noise of few variants, and -0.9 without a word.
#
#   check_mouse_relatedness_cells.sh <torvel binary>
#
# Exits 77 (skipped under ctest) when the example, plink1.9, plink2 or GEMMA
# is absent: none is needed to build or test the program.
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
SRC=""
for D in /usr/share/doc/gemma/example /usr/share/doc/gemma-doc/example /usr/share/doc/gemma-doc/examples; do
	if [ -f "$D/mouse_hs1940.bed.gz" ] || [ -f "$D/mouse_hs1940.bed" ]; then
		SRC=$D
		break
	fi
done
[ -n "$SRC" ] || { echo "SKIP: the mouse_hs1940 example of gemma-doc is not installed"; exit 77; }
for T in plink1.9 plink2 gemma; do
	command -v $T >/dev/null || { echo "SKIP: $T is not installed"; exit 77; }
done
# One core for the tools, as the test command's budget counts them.
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
for EXT in bed bim fam; do
	if [ -f "$SRC/mouse_hs1940.$EXT.gz" ]; then gzip -dc "$SRC/mouse_hs1940.$EXT.gz" >m.$EXT; else cp "$SRC/mouse_hs1940.$EXT" m.$EXT; fi
done
awk 'NR % 5 == 1 { print $1, $2 }' m.fam >keep.txt
plink1.9 --threads 1 --bfile m --keep keep.txt --make-bed --out s >/dev/null 2>&1 || { echo "FAIL: plink1.9 cannot read the example"; exit 1; }
# GEMMA writes into output/; plink2 computes no allele frequencies from a
# file without founders unless told (--bad-freqs).
gemma -bfile s -gk 2 -o s2 >/dev/null 2>&1 && gemma -bfile s -gk 1 -o s1 >/dev/null 2>&1 &&
	plink1.9 --threads 1 --bfile s --make-rel square --out p19 >/dev/null 2>&1 &&
	plink1.9 --threads 1 --bfile s --make-grm-bin --out p19g >/dev/null 2>&1 &&
	plink2 --threads 1 --bfile s --bad-freqs --make-rel square --out p2 >/dev/null 2>&1 ||
	{ echo "FAIL: GEMMA, plink1.9 or plink2 cannot make the relatedness"; exit 1; }
"$BIN" --bed s --mispheno NA --makecor --out own >/dev/null 2>&1 || { echo "FAIL: the program's own estimate cannot be written"; exit 1; }
awk '{ for (i = 1; i <= NF; i++) d += (i == NR) * $i } END { print d / NR }' output/s1.cXX.txt >scale.txt
awk -v d="$(cat scale.txt)" -v OFS='\t' '{ for (i = 1; i <= NF; i++) $i = $i / d; print }' output/s1.cXX.txt >s1.txt
# Cell (30, 19) and (19, 30) of a square matrix typed v.
typed() { # in out value
	awk -F'\t' -v OFS='\t' -v v="$3" 'NR == 30 { $19 = v } NR == 19 { $30 = v } { print }' "$1" >"$2"
}
for v in 50 5.0 -0.9; do typed output/s2.sXX.txt "gk2_$v.txt" $v; done
typed p19.rel p19_typo.rel -0.9 && cp p19.rel.id p19_typo.rel.id

FAIL=0
REFUSED='which no relatedness can hold|below any relatedness of these two samples'
check() { # label exit expected-regex absent-regex args...
	local label=$1 rc_want=$2 want=$3 absent=$4
	shift 4
	"$BIN" --bed s --mispheno NA --makecor "$@" --out "$label" >/dev/null 2>"$label.err"
	local rc=$?
	sed -i 's/\x1b\[[0-9;]*m//g' "$label.err"
	[ "$rc" = "$rc_want" ] || { echo "FAIL: $label exit $rc, expected $rc_want"; tail -4 "$label.err"; FAIL=1; return; }
	grep -Eq -- "$want" "$label.err" || { echo "FAIL: $label lacks /$want/"; tail -4 "$label.err"; FAIL=1; return; }
	if [ "$absent" != - ] && grep -Eq -- "$absent" "$label.err"; then echo "FAIL: $label shows /$absent/"; FAIL=1; return; fi
	echo "ok: $label"
}
LOADED='Pre-calculated correlation loaded'
check gemma_gk2 0 "$LOADED" "$REFUSED|beyond twice" --cor output/s2.sXX.txt
check gemma_gk1 0 "$LOADED" "$REFUSED|beyond twice" --cor s1.txt
check plink19_rel 0 "$LOADED" "$REFUSED|beyond twice" --cor p19.rel
check plink19_grm 0 "$LOADED" "$REFUSED|beyond twice" --cor p19g.grm
check plink2_rel 0 "$LOADED" "$REFUSED|beyond twice" --cor p2.rel
check own_estimate 0 "$LOADED" "$REFUSED|beyond twice" --cor own.empi.cor
CELL='at line \[30\], column \[19\] \(samples \[[^]]+::A048[0-9]+\] and \[[^]]+::A048[0-9]+\]\)'
for v in 50 5.0; do
	check "gemma_typo$v" 1 "\[gk2_$v.txt\] holds \[${v%.0}\] $CELL, which no relatedness can hold.*Nor is it the sampling noise of an estimate" \
		'WARNING' --cor "gk2_$v.txt"
done
check gemma_typo_negative 1 "\[gk2_-0.9.txt\] holds \[-0.9\] $CELL, below any relatedness of these two samples that its other cells admit" \
	'WARNING' --cor gk2_-0.9.txt
check plink19_typo_negative 1 "\[p19_typo.rel\] holds \[-0.9\] $CELL, below any relatedness of these two samples that its other cells admit" \
	'WARNING' --cor p19_typo.rel
exit $FAIL
