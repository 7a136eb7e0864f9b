#!/bin/sh
# Builds the shared dataset "kinship" (kinship/k.bed, k.bim, and k.fam and
# the twin file k.twin, kept in tests/data/kinship for the unit tests and
# linked here) and the expected tables of the pedigree-kinship cases,
# computed by the tabular method in kinship_tabular.R (R), with the
# X-chromosome relatedness of the pedigree that the unit tests compare the
# gene tests' X-chromosome relatedness with (tests/data/kinship/
# x_relatedness.cor).  Genotypes are random: the pedigree values do not
# read them.
#
# Family A, three generations with a loop and twins: grandparents GP x GM
# have P1 and P2, and GP x W the half-sibling H1; P1 x S1 have C1, C2, the MZ
# twins T1 and T2 and N1 of unknown sex; S2 x P2 have K1; the first cousins
# C1 and K1 have CC1 and CC2; the twins have TC1 (with W1) and TC2 (with W2).
# Family B, founder MZ twins whose children marry: FT1 x H2 have B1, FT2 x H3
# have B2, and B1 x B2 have B3.  U1 is alone.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
CASES=$(dirname "$HERE")/cases
UNIT=$(cd "$HERE/../../data" && pwd)/kinship
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

cat >"$T/k.fam" <<'FAM'
A GP 0 0 1 1
A GM 0 0 2 1
A W 0 0 2 1
A P1 GP GM 1 1
A P2 GP GM 2 2
A H1 GP W 1 1
A S1 0 0 2 1
A S2 0 0 1 2
A C1 P1 S1 1 1
A C2 P1 S1 2 2
A T1 P1 S1 1 1
A T2 P1 S1 1 2
A N1 P1 S1 0 1
A K1 S2 P2 2 1
A CC1 C1 K1 1 2
A CC2 C1 K1 2 1
A W1 0 0 2 1
A W2 0 0 2 2
A TC1 T1 W1 2 1
A TC2 T2 W2 1 2
B FT1 0 0 2 1
B FT2 0 0 2 2
B H2 0 0 1 1
B H3 0 0 1 2
B B1 H2 FT1 1 1
B B2 H3 FT2 2 2
B B3 B1 B2 2 1
U U1 0 0 1 2
FAM
awk 'BEGIN { print "FID IID TWIN" } { t = ($2 == "T1" || $2 == "T2") ? 1 : ($2 == "FT1" || $2 == "FT2") ? 2 : 0; print $1, $2, t }' \
	"$T/k.fam" >"$T/k.twin"
awk 'BEGIN { srand(17) } { printf "%s %s %s %s %s %s", $1, $2, $3, $4, $5, $6
	for (v = 1; v <= 40; v++) printf " %s %s", rand() < 0.3 ? "G" : "T", rand() < 0.3 ? "G" : "T"; printf "\n" }' \
	"$T/k.fam" >"$T/k.ped"
awk 'BEGIN { for (v = 1; v <= 40; v++) printf "%d\tk%02d\t0\t%d\n", 1 + (v - 1) % 2, v, 500 + v }' >"$T/k.map"
plink1.9 --file "$T/k" --allow-no-sex --make-bed --out "$T/k" >/dev/null 2>&1
mkdir -p "$HERE/kinship" "$UNIT"
cp "$T/k.bed" "$T/k.bim" "$HERE/kinship/"
cp "$T/k.fam" "$T/k.twin" "$UNIT/"
ln -sf ../../../data/kinship/k.fam "$HERE/kinship/k.fam"
ln -sf ../../../data/kinship/k.twin "$HERE/kinship/k.twin"

R="Rscript $HERE/kinship_tabular.R"
for c in kinship_table kinship_pair kinship_x kinship_x2; do mkdir -p "$CASES/$c"; done
$R "$HERE/kinship/k.fam" "$HERE/kinship/k.twin" auto "$CASES/kinship_table/table.k.theo.cor"
$R "$HERE/kinship/k.fam" "$HERE/kinship/k.twin" pair "$CASES/kinship_pair/table.k.theo.cor"
$R "$HERE/kinship/k.fam" "$HERE/kinship/k.twin" x "$CASES/kinship_x/table.k.theo.cor"
# --x2 leaves the written kinship the autosomes'.
$R "$HERE/kinship/k.fam" "$HERE/kinship/k.twin" auto "$CASES/kinship_x2/table.k.theo.cor"
$R "$HERE/kinship/k.fam" "$HERE/kinship/k.twin" x2 "$UNIT/x_relatedness.cor"
# Ten generations of sib-mating (kinship_sibmating's own pedigree): the
# diagonal 1 + F of inbred samples.
awk '{ print $1, $2, $3, $4, $5, $6 }' "$CASES/kinship_sibmating/files/s.ped" >"$T/s.fam"
$R "$T/s.fam" - auto "$CASES/kinship_sibmating/table.s.theo.cor"
# The X form on "related", whose chromosome 23 is PLINK's X: nuclear
# families of a father, a mother, a son and a daughter.
mkdir -p "$CASES/kinship_x_related"
$R "$HERE/related/r.fam" - x "$CASES/kinship_x_related/table.r.theo.cor"
