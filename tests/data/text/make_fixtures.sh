#!/bin/sh
# Builds the text-format fixtures of the PLINK reader tests from the BED
# fixtures of ../bed, with PLINK 1.9 as an independent converter.  Run from
# this folder; needs plink1.9 on the PATH.
#
#   fam.*     13 samples x 36 variants (families, chromosomes 0 1 2 22 X Y XY MT)
#             fam.ped/.map     --recode
#             fam.tped/.tfam   --recode transpose
#             fam.lgen (+ fam.map, fam.fam)  --recode lgen
#             fam.raw          --recode A (counts of the BIM column-5 allele)
#   dummy.*   40 samples x 200 variants of plink's --dummy, whose alleles are
#             A and B: dummy.ped.gz (gzip-compressed --recode) with dummy.map,
#             a PED whose letters fit no allele coding.
set -eu
cd "$(dirname "$0")"
P=plink1.9
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

B=../bed/fam
$P --bfile $B --recode --out "$T/fam" >/dev/null 2>&1
$P --bfile $B --recode transpose --out "$T/fam" >/dev/null 2>&1
$P --bfile $B --recode lgen --out "$T/fam_l" >/dev/null 2>&1
$P --bfile $B --recode A --out "$T/fam" >/dev/null 2>&1
$P --bfile ../bed/dummy --recode --out "$T/dummy" >/dev/null 2>&1

cp "$T/fam.ped" "$T/fam.map" "$T/fam.tped" "$T/fam.tfam" "$T/fam.raw" .
cp "$T/fam_l.lgen" fam.lgen
cp "$T/fam_l.fam" fam.fam
cmp -s "$T/fam_l.map" fam.map

cp "$T/dummy.map" .
gzip -9 -n -c "$T/dummy.ped" > dummy.ped.gz
