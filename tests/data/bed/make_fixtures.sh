#!/bin/sh
# Builds the BED fixtures of the PLINK reader tests and records what PLINK 1.9
# reports about them.  Run from this folder; needs plink1.9 on the PATH.
#
#   dummy.*   40 unrelated samples x 200 variants from plink's --dummy.
#   fam.*     13 samples in three families plus two singletons, 36 variants
#             over chromosomes 0, 1, 2, 22, X, Y, XY and MT, made from the
#             hand-written fam.ped / fam.map.
#
# Outputs kept beside the datasets:
#   *.raw.gz        plink --recode A (counts of the BIM column-5 allele, A1)
#   *.lmiss.gz      plink --missing per-variant counts
#   *.imiss.gz      plink --missing per-sample counts
#   expected.txt    totals and the variant counts of chromosome selections
set -eu
cd "$(dirname "$0")"
P=plink1.9
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

$P --dummy 40 200 0.05 --seed 7 --make-bed --out dummy >/dev/null

# The family PED: genotypes drawn by awk with a fixed seed, about 8% missing.
CHRS="0 1 1 1 1 1 1 2 2 2 2 2 22 22 22 22 X X X X X X Y Y Y Y XY XY XY MT MT 1 2 22 X 0"
awk -v CHRS="$CHRS" 'BEGIN {
	srand(11)
	split("F1 F1 F1 F1 F2 F2 F2 F3 F3 F3 F3 U1 U2", fid, " ")
	split("F1_P F1_M F1_C1 F1_C2 F2_P F2_M F2_C1 F3_P F3_M F3_C1 F3_C2 U1 U2", iid, " ")
	split("0 0 F1_P F1_P 0 0 F2_P 0 0 F3_P F3_P 0 0", pat, " ")
	split("0 0 F1_M F1_M 0 0 F2_M 0 0 F3_M F3_M 0 0", mat, " ")
	split("1 2 1 2 1 2 2 1 2 1 0 1 2", sex, " ")
	split("1 1 2 1 1 2 2 -9 1 2 2 1 2", phe, " ")
	split("A C G T", base, " ")
	split(CHRS, chr, " ")
	for (i = 1; i <= 13; i++) {
		printf "%s %s %s %s %s %s", fid[i], iid[i], pat[i], mat[i], sex[i], phe[i]
		for (v = 1; v <= 36; v++) {
			a = base[(v % 4) + 1]; b = base[((v + 1) % 4) + 1]
			if (v == 5) { printf " %s %s", a, a; continue }        # monomorphic
			if (rand() < 0.08) { printf " 0 0"; continue }
			# Haploid calls stay homozygous and Y is missing outside males,
			# so that plink counts as missing exactly what the BED holds.
			if (chr[v] == "Y" && sex[i] != 1) { printf " 0 0"; continue }
			g1 = rand() < 0.35 ? b : a; g2 = rand() < 0.35 ? b : a
			if (chr[v] == "MT" || (sex[i] != 2 && (chr[v] == "X" || chr[v] == "Y"))) g2 = g1
			printf " %s %s", g1, g2
		}
		printf "\n"
	}
}' > "$T/fam.ped"
awk -v CHRS="$CHRS" 'BEGIN {
	split(CHRS, chr, " ")
	for (v = 1; v <= 36; v++) printf "%s\trs%d\t0.%d\t%d\n", chr[v], 1000 + v, v, 10000 + 37 * v
}' > "$T/fam.map"
cp "$T/fam.ped" fam.ped
cp "$T/fam.map" fam.map
$P --file fam --make-bed --out fam >/dev/null

for D in dummy fam; do
	$P --bfile $D --recode A --out "$T/$D" >/dev/null
	gzip -9 -n -c "$T/$D.raw" > $D.raw.gz
	$P --bfile $D --missing --out "$T/$D" >/dev/null
	gzip -9 -n -c "$T/$D.lmiss" > $D.lmiss.gz
	gzip -9 -n -c "$T/$D.imiss" > $D.imiss.gz
done

count_vars() { # dataset, plink selection options...
	D=$1; shift
	$P --bfile $D "$@" --make-just-bim --out "$T/sel" >/dev/null 2>&1 && wc -l < "$T/sel.bim" || echo 0
}
{
	for D in dummy fam; do
		echo "$D samples $(wc -l < $D.fam)"
		echo "$D variants $(wc -l < $D.bim)"
		echo "$D missing_lmiss $(awk 'NR > 1 { s += $3 } END { print s }' "$T/$D.lmiss")"
		echo "$D missing_imiss $(awk 'NR > 1 { s += $4 } END { print s }' "$T/$D.imiss")"
	done
	echo "fam chr_1-2 $(count_vars fam --chr 1-2)"
	echo "fam chr_22 $(count_vars fam --chr 22)"
	echo "fam chr_X $(count_vars fam --chr X)"
	echo "fam autosome $(count_vars fam --autosome)"
	echo "fam nonauto $(count_vars fam --chr X,Y,XY,MT)"
} > expected.txt
rm -f dummy.log fam.log dummy.nosex fam.nosex dummy.hh fam.hh
