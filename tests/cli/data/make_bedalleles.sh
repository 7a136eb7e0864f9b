#!/bin/sh
# Builds the shared dataset "bedalleles" and the expected tables of the cases
# that read it (bed_indel_freq, bed_snv_freq, bed_snv_freq_indel):
#   bedalleles/i.vcf       10 variants of five samples: deletions, insertions,
#                          an MNP, SNVs, a monomorphic site, a site whose ALT
#                          is every call and one without ALT; missing calls;
#   bedalleles/i.bed/.bim/.fam  that VCF as plink1.9 --vcf --make-bed writes it
#                          (BIM column 5 the minor allele, "0" for no ALT);
#   bedalleles/s.bed/.bim/.fam  four samples and a BIM line for every row of
#                          the single-character allele table ("0 0", "0 G",
#                          "G 0", "G T") with the calls the row allows, all
#                          missing calls, and the calls a file may hold where a
#                          row names one allele only; the BED written byte by
#                          byte (plink writes no "G 0" line).
# The tables are plink1.9's --freq (MAF, A1 the minor and A2 the major
# allele, "0" written "<NA>") and --freq counts (MAC, and the genotyped
# samples NIND); every sample is a founder, so MAC equals FMAC.  A variant
# without any call has MAF "NA" (and MAC 0) in both.  The labels of s.bed are
# the same with and without --indel.
# Run from anywhere; needs plink1.9 on the PATH.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
CASES=$(dirname "$HERE")/cases
D=$HERE/bedalleles
P=plink1.9
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$D"

printf '%s\n' '##fileformat=VCFv4.2' '##contig=<ID=1>' '##contig=<ID=2>' \
	'##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">' >"$D/i.vcf"
awk 'BEGIN { OFS = "\t" } { $1 = $1; print }' >>"$D/i.vcf" <<'EOF'
#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT s1 s2 s3 s4 s5
1 100 del1 AT A . . . GT 0/0 0/1 1/1 0/0 0/1
1 200 ins1 C CGG . . . GT 0/1 0/0 0/0 1/1 ./.
1 300 snv1 G T . . . GT 0/1 1/1 0/0 0/1 1/1
1 400 snv2 A C . . . GT 0/0 0/0 0/0 0/0 0/1
1 500 mono1 G A . . . GT 0/0 0/0 0/0 0/0 0/0
1 600 del2 CTT C . . . GT 1/1 1/1 0/1 1/1 1/1
2 100 mnp1 AC GT . . . GT 0/1 0/1 ./. 1/1 0/0
2 200 ins2 T TAAAC . . . GT 1/1 1/1 1/1 1/1 1/1
2 300 noalt G . . . . GT 0/0 0/0 0/0 0/0 0/0
2 400 snv3 C A . . . GT 1/1 0/1 0/1 1/1 ./.
EOF
$P --vcf "$D/i.vcf" --make-bed --out "$T/i" >/dev/null
cp "$T/i.bed" "$T/i.bim" "$T/i.fam" "$D/"

# s.bed: name, column 5, column 6 and the two-bit codes of the four samples
# (0 two copies of column 5, 2 one, 3 none, 1 missing).
cat >"$T/rows" <<'EOF'
r00 0 0 3 3 3 3
r0g 0 G 3 3 3 3
rg0 G 0 0 0 0 0
rgt G T 0 2 3 3
rgt2 G T 0 0 0 2
rg0m G 0 1 1 1 1
r0gm 0 G 1 1 1 1
rg0h G 0 0 2 0 0
r0gh 0 G 3 2 3 3
EOF
awk '{ print 1, $1, 0, 100 * NR, $2, $3 }' "$T/rows" >"$D/s.bim"
printf 'f%d s%d 0 0 1 1\n' 0 0 1 1 2 2 3 3 >"$D/s.fam"
{
	printf '\154\033\001'
	awk '{ printf "%o\n", $4 + 4 * $5 + 16 * $6 + 64 * $7 }' "$T/rows" | while read -r B; do printf "\\$B"; done
} >"$D/s.bed"

# The expected founders.maf and variant.lst of a dataset from plink1.9.
expect() {
	$P --bfile "$1" --freq --out "$T/f" >/dev/null
	$P --bfile "$1" --freq counts --out "$T/c" >/dev/null
	for C in $2; do
		mkdir -p "$CASES/$C"
		awk 'function al(a) { return a == "0" ? "<NA>" : a }
		     NR == FNR { if (FNR > 1) { a1[$2] = $3; c1[$2] = $5; c2[$2] = $6 } next }
		     FNR == 1 { print "CHR\tVARIANT\tMAJOR\tMINOR\tMAF\tMAC\tFMAC\tNIND"; next }
		     { mac = a1[$2] == $3 ? c1[$2] : c2[$2]  # the count of --freq'"'"'s A1, the minor allele
		       printf "%s\t%s\t%s\t%s\t%s\t%d\t%d\t%d\n", $1, $2, al($4), al($3), $5,
		              mac, mac, (c1[$2] + c2[$2]) / 2 }' "$T/c.frq.counts" "$T/f.frq" >"$CASES/$C/table.r.founders.maf"
		awk 'function al(a) { return a == "0" ? "<NA>" : a }
		     NR == 1 { print "NAME\tMAJOR\tMINOR"; next } { printf "%s\t%s\t%s\n", $2, al($4), al($3) }' \
			"$T/f.frq" >"$CASES/$C/table.r.variant.lst"
	done
}
expect "$D/i" bed_indel_freq
expect "$D/s" "bed_snv_freq bed_snv_freq_indel"
