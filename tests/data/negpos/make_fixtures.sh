#!/bin/sh
# A small dataset whose variant files mark three of their eight variants to be
# left out with a negative position, as PLINK does, in every PLINK layout the
# program reads, and what PLINK 1.9 keeps of each.  Run from anywhere; needs
# plink1.9.  Also writes the chrx_negative_positions_* command-line cases.
#
#   neg.bed / .bim / .fam   the BED layout (positions -9, -1 and -120000)
#   neg.ped / .map          the same as PED text with its MAP
#   neg.tped / .tfam        the same as TPED
#   neg.lgen                the same as LGEN (with neg.map and neg.fam)
#   kept.txt                per layout, the variants plink1.9 keeps ("bed x01
#                           x03 ..."), all in file order.  plink1.9 ends with
#                           a segmentation fault on this LGEN, which shares
#                           the PED's MAP file: the LGEN is held to the PED's
#                           list.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
CASES=$HERE/../../cli/cases
cd "$HERE"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# Eight variants on 1, 2, X and MT.
awk 'BEGIN {
	srand(5)
	split("1 1 2 2 X X 1 MT", chr, " ")
	for (v = 1; v <= 8; v++) printf "%s\tx%02d\t0\t%d\n", chr[v], v, 1000 * v > "'"$T"'/pos.map"
	split("A C G T", base, " ")
	split("1 2 1 2 1 0", sex, " ")
	for (i = 1; i <= 6; i++) {
		printf "F%d S%d 0 0 %s %d", i, i, sex[i], 1 + i % 2
		for (v = 1; v <= 8; v++) {
			a = base[(v % 4) + 1]; b = base[((v + 1) % 4) + 1]
			if (rand() < 0.1) { printf " 0 0"; continue }
			g1 = rand() < 0.4 ? b : a; g2 = rand() < 0.4 ? b : a
			if (chr[v] == "MT" || (sex[i] == 1 && chr[v] == "X")) g2 = g1
			printf " %s %s", g1, g2
		}
		printf "\n"
	}
}' > "$T/pos.ped"
plink1.9 --file "$T/pos" --keep-allele-order --make-bed --out "$T/pos" >/dev/null 2>&1
plink1.9 --bfile "$T/pos" --keep-allele-order --recode transpose --out "$T/pos" >/dev/null 2>&1
plink1.9 --bfile "$T/pos" --keep-allele-order --recode lgen --out "$T/posl" >/dev/null 2>&1

# The positions of x02, x05 (on X) and x07 made negative; plink's outputs
# have sorted x07 up to the other variants of chromosome 1.
NEG='BEGIN { n["x02"] = "-9"; n["x05"] = "-1"; n["x07"] = "-120000" } $2 in n { $4 = n[$2] }'
negate() { # input, output
	awk "BEGIN { OFS = \"\t\" } $NEG { print }" "$1" > "$2"
}
cp "$T/pos.bed" neg.bed
cp "$T/pos.fam" neg.fam
cp "$T/pos.ped" neg.ped
cp "$T/pos.tfam" neg.tfam
cp "$T/posl.lgen" neg.lgen
negate "$T/pos.bim" neg.bim
negate "$T/pos.map" neg.map
# TPED lines keep their single-space separators.
awk "$NEG { print }" "$T/pos.tped" > neg.tped

kept() { # layout, plink input options
	L=$1
	shift
	plink1.9 "$@" --allow-no-sex --make-just-bim --out "$T/k_$L" >/dev/null 2>&1
	printf '%s %s\n' "$L" "$(awk '{ print $2 }' "$T/k_$L.bim" | tr '\n' ' ' | sed 's/ $//')"
}
{
	kept bed --bfile neg
	kept ped --file neg
	kept tped --tfile neg
} > kept.txt

# --- Command-line cases ----------------------------------------------------------
NKEPT=$(awk '$1 == "bed" { print NF - 1 }' kept.txt)
newcase() { # name, args, input files...
	D="$CASES/$1"
	rm -rf "$D"
	mkdir -p "$D"
	printf '%s\n' "$2" > "$D/args"
	shift 2
	for F in "$@"; do printf 'negpos/%s\n' "$F"; done > "$D/data"
}
note() { # function, file
	printf '[%s] [NOTE] [3] variants with a negative position in [%s] were left out\n' "$1" "$2"
}
loaded() { printf 'Data file loaded [6 sample(s)/%d variant(s)]\n' "$NKEPT"; }

newcase chrx_negative_positions_bed "--bed neg --out r" neg.bed neg.bim neg.fam
{ note _loadBED_BIM neg.bim; loaded; } > "$D/stderr"
newcase chrx_negative_positions_ped "--ped neg --out r" neg.ped neg.map
{ note _loadPED_countVariant neg.map; loaded; } > "$D/stderr"
newcase chrx_negative_positions_tped "--tped neg.tped --out r" neg.tped neg.tfam
{ note _loadTPED neg.tped; loaded; } > "$D/stderr"
