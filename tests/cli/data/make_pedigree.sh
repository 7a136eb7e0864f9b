#!/bin/sh
# Builds the shared BED dataset "pedigree" (pedigree/d.bed, d.bim, d.fam) of
# the command-line cases and records in cases/dataset_bed/plink_counts.txt what
# PLINK 1.9 counts in it.  Run from anywhere; needs plink1.9 on the PATH.
#
# 12 samples: families F1 (4), F2 (3), F3 (3) and singletons U1, U2, so 8
# founders.  14 variants on chromosomes 0, 1, 2 and 22, about 10% of the calls
# missing.  PLINK writes the variants sorted; the BIM is then rewritten (the
# BED is untouched, its columns follow the BIM lines) so that chromosomes are
# interleaved, positions are out of order within a chromosome and some
# positions repeat.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
CASES=$(dirname "$HERE")/cases
P=plink1.9
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

awk 'BEGIN {
	srand(23)
	split("F1 F1 F1 F1 F2 F2 F2 F3 F3 F3 U1 U2", fid, " ")
	split("F1_P F1_M F1_C1 F1_C2 F2_P F2_M F2_C1 F3_P F3_M F3_C1 U1 U2", iid, " ")
	split("0 0 F1_P F1_P 0 0 F2_P 0 0 F3_P 0 0", pat, " ")
	split("0 0 F1_M F1_M 0 0 F2_M 0 0 F3_M 0 0", mat, " ")
	split("1 2 1 2 1 2 2 1 2 1 1 2", sex, " ")
	split("1 1 2 1 1 2 2 1 1 2 2 1", phe, " ")
	split("A C G T", base, " ")
	for (i = 1; i <= 12; i++) {
		printf "%s %s %s %s %s %s", fid[i], iid[i], pat[i], mat[i], sex[i], phe[i]
		for (v = 1; v <= 14; v++) {
			a = base[(v % 4) + 1]; b = base[((v + 1) % 4) + 1]
			if (rand() < 0.10) { printf " 0 0"; continue }
			g1 = rand() < 0.4 ? b : a; g2 = rand() < 0.4 ? b : a
			printf " %s %s", g1, g2
		}
		printf "\n"
	}
}' > "$T/d.ped"
awk 'BEGIN { for (v = 1; v <= 14; v++) printf "1\tv%02d\t0\t%d\n", v, v * 10 }' > "$T/d.map"
$P --file "$T/d" --make-bed --out "$T/d" >/dev/null
# PLINK refuses split chromosomes, so it counts before the rewrite; the
# per-variant counts do not depend on the layout of autosomes.
$P --bfile "$T/d" --missing --out "$T/d" >/dev/null

# Final chromosome and position of each BIM line, in line order.
cat > "$T/layout" <<'LAYOUT'
1 5000
1 3000
2 7000
1 5000
0 100
1 1000
22 400
2 6000
1 9000
2 7000
1 5000
0 50
22 300
2 100
LAYOUT
awk 'NR == FNR { chr[FNR] = $1; pos[FNR] = $2; next }
	{ printf "%s\t%s\t%s\t%s\t%s\t%s\n", chr[FNR], $2, $3, pos[FNR], $5, $6 }' "$T/layout" "$T/d.bim" > "$T/d.bim.new"
mv "$T/d.bim.new" "$T/d.bim"

{
	echo "samples $(wc -l < "$T/d.fam")"
	echo "variants $(wc -l < "$T/d.bim")"
	echo "missing $(awk 'NR > 1 { s += $3 } END { print s }' "$T/d.lmiss")"
} > "$CASES/dataset_bed/plink_counts.txt"

mkdir -p "$HERE/pedigree"
cp "$T/d.bed" "$T/d.bim" "$T/d.fam" "$HERE/pedigree/"
