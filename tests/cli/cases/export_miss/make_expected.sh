#!/bin/sh
# Builds the expected --miss lists of the shared dataset "pedigree" from
# PLINK 1.9's --missing counts, and keeps plink's tables in plink_missing.txt.
# Writes the whole tables of this case and, since --gz changes only the
# container, of export_gz.  Run from anywhere; needs plink1.9 on the PATH.
#
# plink refuses the split chromosomes of d.bim, so it counts a copy whose
# variants all sit on chromosome 1: the counts do not depend on the layout.
# The CHR column of variant.miss.lst shows this program's names of the BIM
# codes (0 is unplaced, "Un").
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=$HERE/../../data/pedigree
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cp "$DATA/d.bed" "$DATA/d.fam" "$T/"
awk 'BEGIN { OFS = "\t" } { $1 = 1; $4 = NR; print }' "$DATA/d.bim" > "$T/d.bim"
plink1.9 --bfile "$T/d" --missing --out "$T/d" >/dev/null
{
	cat "$T/d.imiss"
	cat "$T/d.lmiss"
} > "$HERE/plink_missing.txt"

N_VAR=$(wc -l < "$DATA/d.bim")
N_SAMP=$(wc -l < "$DATA/d.fam")
for C in "$HERE" "$HERE/../export_gz"; do
	awk -v n="$N_VAR" 'NR == 1 { print "FID\tIID\tNMISS\tPROP" } NR > 1 { printf "%s\t%s\t%d\t%g\n", $1, $2, $4, $4 / n }' \
		"$T/d.imiss" > "$C/table.r.sample.miss.lst"
	awk -v n="$N_SAMP" 'NR == FNR { chr[FNR] = $1 == "0" ? "Un" : $1; pos[FNR] = $4; alt[FNR] = $5; next }
		FNR == 1 { print "CHR\tVARIANT\tPOS\tALT\tNMISS\tPROP" }
		FNR > 1 { printf "%s\t%s\t%s\t%s\t%d\t%g\n", chr[FNR - 1], $2, pos[FNR - 1], alt[FNR - 1], $3, $3 / n }' \
		"$DATA/d.bim" "$T/d.lmiss" > "$C/table.r.variant.miss.lst"
	awk -v n="$N_VAR" 'NR > 1 { if (!($1 in m)) { order[++k] = $1 }; m[$1] += $4; c[$1]++ }
		END { for (i = 1; i <= k; i++) printf "%s\t%d\t%g\n", order[i], m[order[i]], m[order[i]] / (c[order[i]] * n) }' \
		"$T/d.imiss" | LC_ALL=C sort > "$T/fam"
	{ printf 'FID\tNMISS\tPROP\n'; cat "$T/fam"; } > "$C/table.r.family.miss.lst"
done
