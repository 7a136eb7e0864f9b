#!/bin/sh
# Builds the shared dataset "forms": one small family dataset in every PLINK
# input form, as plink1.9 writes them from one PED (forms/b.bed .bim .fam,
# p.ped .map, t.tped .tfam, l.lgen .map .fam, r.raw), with the variant and
# sample lists plink1.9 keeps for the selections that check_input_forms.sh
# runs through every form.  Run from anywhere; needs plink1.9 on the PATH.
#
# Families F1 (parents and two children) and F2 (parents and a daughter) and
# the singletons U1 to U3, all of known sex; eight variants on chromosomes 0
# (u1), 1 (a1), 2 (a2), X (x1, x2), Y (y1), XY (xy1) and MT (m1).  Males are
# homozygous on X and Y, females missing on Y.  No variant's alleles tie,
# over all samples, over the founders, nor over either of them without F1's
# parents, so that every form orders each variant's alleles alike.
#   sexonly.lst    plink1.9 --chr X,Y,XY,MT
#   autoonly.lst   plink1.9 --autosome
#   all.lst        every variant
#   nof1parents.samples  plink1.9 --remove of F1_P and F1_M
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
P=plink1.9
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

cat > "$T/d.ped" <<'PED'
F1 F1_P 0 0 1 1 A A G G C T A A C C A A G G T T
F1 F1_M 0 0 2 2 A C G G C C A G C C 0 0 G C T T
F1 F1_C1 F1_P F1_M 1 2 A A G T C T G G C C A A G G T T
F1 F1_C2 F1_P F1_M 2 1 A C G G C C A A C G 0 0 G G T T
F2 F2_P 0 0 1 1 A A T T C C A A G G T T G G C C
F2 F2_M 0 0 2 2 A A G T C T A A C C 0 0 C C T T
F2 F2_C1 F2_P F2_M 2 2 A A G T T T A A C G 0 0 G C T T
U1 U1 0 0 1 1 C C G G C C G G C C A A G G T T
U2 U2 0 0 2 2 A A G G C C A A C C 0 0 G G T T
U3 U3 0 0 1 1 A A G G C T A A C C A A G G C C
PED
printf '0\tu1\t0\t100\n1\ta1\t0\t200\n2\ta2\t0\t300\nX\tx1\t0\t400\nX\tx2\t0\t500\nY\ty1\t0\t600\nXY\txy1\t0\t700\nMT\tm1\t0\t800\n' > "$T/d.map"

O="$HERE/forms"
mkdir -p "$O"
$P --file "$T/d" --make-bed --out "$O/b" >/dev/null
$P --bfile "$O/b" --recode --out "$O/p" >/dev/null
$P --bfile "$O/b" --recode transpose --out "$O/t" >/dev/null
$P --bfile "$O/b" --recode lgen --out "$O/l" >/dev/null
$P --bfile "$O/b" --recode A --out "$O/r" >/dev/null
rm -f "$O"/*.log "$O"/*.nosex "$O"/*.hh

$P --bfile "$O/b" --chr X,Y,XY,MT --write-snplist --out "$T/sex" >/dev/null
$P --bfile "$O/b" --autosome --write-snplist --out "$T/auto" >/dev/null
$P --bfile "$O/b" --write-snplist --out "$T/all" >/dev/null
cp "$T/sex.snplist" "$O/sexonly.lst"
cp "$T/auto.snplist" "$O/autoonly.lst"
cp "$T/all.snplist" "$O/all.lst"
printf 'F1 F1_P\nF1 F1_M\n' > "$T/parents.txt"
$P --bfile "$O/b" --remove "$T/parents.txt" --make-just-fam --out "$T/kept" >/dev/null
awk '{ print $2 }' "$T/kept.fam" > "$O/nof1parents.samples"
