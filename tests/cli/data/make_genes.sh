#!/bin/sh
# Builds the shared BED dataset "genes" (genes/g.bed, g.bim, g.fam) of the
# gene-definition cases, and the whole expected summaries of the four
# geneset_form_* cases.  Run from anywhere; needs plink1.9 on the PATH.
#
# 10 samples: families F1 (4) and F2 (3), singletons U1 to U3, so 7 founders;
# U2's phenotype is missing.  12 variants on chromosomes 1 to 3, about 5% of
# the calls missing.  m1 and m2 are carried by children only, so their
# founder MAF is 0.  The seed is chosen so that no founder MAF is exactly 0.5
# (where the choice of the minor allele would be a tie).
#
# The expected gmap counts come from PLINK: the founders' minor allele
# (--filter-founders --freq) is made A1, and --model counts the A1A1, A1A2
# and A2A2 genotypes of cases and controls; the program counts minor alleles,
# so CASE2/CASE1/CASE0 are PLINK's three counts in that order.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
CASES=$(dirname "$HERE")/cases
P=plink1.9
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

awk 'BEGIN {
	srand(41)
	split("F1 F1 F1 F1 F2 F2 F2 U1 U2 U3", fid, " ")
	split("F1_P F1_M F1_C1 F1_C2 F2_P F2_M F2_C1 U1 U2 U3", iid, " ")
	split("0 0 F1_P F1_P 0 0 F2_P 0 0 0", pat, " ")
	split("0 0 F1_M F1_M 0 0 F2_M 0 0 0", mat, " ")
	split("1 2 1 2 1 2 1 1 2 1", sex, " ")
	split("2 1 2 1 1 1 2 2 -9 1", phe, " ")
	split("1 1 0 0 1 1 0 1 1 1", founder, " ")
	split("r1 r2 m1 r3 r4 r5 r6 m2 r7 r8 r9 r10", name, " ")
	split("A C G T", base, " ")
	for (i = 1; i <= 10; i++) {
		printf "%s %s %s %s %s %s", fid[i], iid[i], pat[i], mat[i], sex[i], phe[i]
		for (v = 1; v <= 12; v++) {
			a = base[(v % 4) + 1]; b = base[((v + 1) % 4) + 1]
			if (substr(name[v], 1, 1) == "m") {
				# Founders homozygous; children heterozygous.
				printf " %s %s", a, founder[i] ? a : b
				continue
			}
			if (rand() < 0.05) { printf " 0 0"; continue }
			g1 = rand() < 0.35 ? b : a; g2 = rand() < 0.35 ? b : a
			printf " %s %s", g1, g2
		}
		printf "\n"
	}
}' > "$T/g.ped"
cat > "$T/g.map" <<'MAP'
1	r1	0	1000
1	r2	0	2000
1	m1	0	3000
1	r3	0	4000
1	r4	0	5000
2	r5	0	1000
2	r6	0	2000
2	m2	0	3000
2	r7	0	4000
3	r8	0	1000
3	r9	0	2000
3	r10	0	3000
MAP
$P --file "$T/g" --make-bed --out "$T/g" >/dev/null
$P --bfile "$T/g" --filter-founders --freq --out "$T/f" >/dev/null
if awk 'NR > 1 && $5 == 0.5 { bad = 1 } END { exit !bad }' "$T/f.frq"; then
	echo "a founder MAF is 0.5: choose another seed" >&2
	exit 1
fi
$P --bfile "$T/g" --a1-allele "$T/f.frq" 3 2 --model --out "$T/m" >/dev/null
mkdir -p "$HERE/genes"
cp "$T/g.bed" "$T/g.bim" "$T/g.fam" "$HERE/genes/"

# Genes in name order with their variants in dataset order, as every form
# of genes/ defines them (m1 and m2 dropped, GM erased).
cat > "$T/genes" <<'GENES'
../GE r9 r10
GA r1 r2 r3
GB r3 r4
GC r5 r6 r7
GD r8 r9 r10
GENES
awk 'NR == FNR { chr[$2] = $1; pos[$2] = $4; next }
	BEGIN { print "CHR\tNAME\tCOUNT\tSTART\tEND" }
	{ printf "%s\t%s\t%d\t%s\t%s\n", chr[$2], $1, NF - 1, pos[$2], pos[$NF] }' "$HERE/genes/g.bim" "$T/genes" > "$T/gene.lst"
awk 'NR == FNR { chr[$2] = $1; next }
	FILENAME ~ /model$/ { if ($5 == "GENO") { a1[$2] = $3; split($6, aff, "/"); split($7, un, "/");
		cnt[$2] = aff[3] "\t" aff[2] "\t" aff[1] "\t" un[3] "\t" un[2] "\t" un[1] } next }
	BEGIN { print "CHR\tNAME\tVARIANT\tMINOR\tCASE0\tCASE1\tCASE2\tCTRL0\tCTRL1\tCTRL2" }
	{ for (k = 2; k <= NF; k++) printf "%s\t%s\t%s\t%s\t%s\n", chr[$2], $1, $k, a1[$k], cnt[$k] }' \
	"$HERE/genes/g.bim" "$T/m.model" "$T/genes" > "$T/gmap.lst"
for F in plink paired list ranged; do
	cp "$T/gene.lst" "$CASES/geneset_form_$F/table.r.summary.gene.lst"
	cp "$T/gmap.lst" "$CASES/geneset_form_$F/table.r.summary.gmap.lst"
done
