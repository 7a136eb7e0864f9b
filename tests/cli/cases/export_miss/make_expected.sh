#!/bin/sh
# Builds the expected --miss lists of the shared dataset "d" from PLINK 1.9's
# --missing counts, and keeps plink's tables in plink_missing.txt.  Run from
# anywhere; needs plink1.9 on the PATH.
#
# plink refuses the split chromosomes of d.bim, so it counts a copy whose
# variants all sit on chromosome 1: the counts do not depend on the layout.
# The CHR column of variant.miss.lst shows this program's names of the BIM
# codes (0 is unplaced, "Un").
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cp "$HERE/files/d.bed" "$HERE/files/d.fam" "$T/"
awk 'BEGIN { OFS = "\t" } { $1 = 1; $4 = NR; print }' "$HERE/files/d.bim" > "$T/d.bim"
plink1.9 --bfile "$T/d" --missing --out "$T/d" >/dev/null
{
	cat "$T/d.imiss"
	cat "$T/d.lmiss"
} > "$HERE/plink_missing.txt"

# One anchored regular expression per expected line; dots escaped.
esc() { sed 's/\./\\./g'; }
N_VAR=$(wc -l < "$HERE/files/d.bim")
N_SAMP=$(wc -l < "$HERE/files/d.fam")
awk -v n="$N_VAR" 'NR == 1 { print "re:^FID\tIID\tNMISS\tPROP$" } NR > 1 { printf "re:^%s\t%s\t%d\t%g$\n", $1, $2, $4, $4 / n }' "$T/d.imiss" | esc \
	> "$HERE/file.r.sample.miss.lst"
awk -v n="$N_SAMP" 'NR == FNR { chr[FNR] = $1 == "0" ? "Un" : $1; pos[FNR] = $4; alt[FNR] = $5; next }
	FNR == 1 { print "re:^CHR\tVARIANT\tPOS\tALT\tNMISS\tPROP$" }
	FNR > 1 { printf "re:^%s\t%s\t%s\t%s\t%d\t%g$\n", chr[FNR - 1], $2, pos[FNR - 1], alt[FNR - 1], $3, $3 / n }' \
	"$HERE/files/d.bim" "$T/d.lmiss" | esc > "$HERE/file.r.variant.miss.lst"
awk -v n="$N_VAR" 'NR > 1 { if (!($1 in m)) { order[++k] = $1 }; m[$1] += $4; c[$1]++ }
	END { for (i = 1; i <= k; i++) printf "re:^%s\t%d\t%g$\n", order[i], m[order[i]], m[order[i]] / (c[order[i]] * n) }' \
	"$T/d.imiss" | LC_ALL=C sort | esc > "$T/fam"
{ printf 're:^FID\tNMISS\tPROP$\n'; cat "$T/fam"; } > "$HERE/file.r.family.miss.lst"
