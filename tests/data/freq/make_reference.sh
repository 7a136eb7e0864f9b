#!/bin/sh
# Records what plink1.9 and plink2 report about the BED fixtures of
# tests/data/bed, for the allele-frequency and Hardy-Weinberg tests.  Run
# from this folder; needs plink1.9 and plink2 on the PATH.
#
#   *.frq          plink1.9 --freq counts (founders only)
#   *.all.frq      plink1.9 --freq counts --nonfounders
#   *.hardy        plink2 --hardy on autosomes (founders only, no midp):
#                  CHROM ID HOM_A1_CT HET_A1_CT TWO_AX_CT P (A1 = BIM column 6)
#   *.keep.*       plink1.9 / plink2 --write-snplist after one filter
set -eu
cd "$(dirname "$0")"
B=../bed
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
for D in dummy fam; do
	plink1.9 --bfile $B/$D --allow-no-sex --freq counts --out $T/f >/dev/null
	awk '{print $1, $2, $3, $4, $5, $6}' $T/f.frq.counts >$D.frq
	plink1.9 --bfile $B/$D --allow-no-sex --freq counts --nonfounders --out $T/a >/dev/null
	awk '{print $1, $2, $3, $4, $5, $6}' $T/a.frq.counts >$D.all.frq
	plink2 --bfile $B/$D --chr 1-22 --hardy --out $T/h >/dev/null
	awk '{print $1, $2, $5, $6, $7, $10}' $T/h.hardy >$D.hardy
done
# Filters on the 40 unrelated samples, autosomes only.
F="plink1.9 --bfile $B/dummy --allow-no-sex --chr 1-22 --write-snplist"
$F --maf 0.42 --out $T/k >/dev/null; cp $T/k.snplist dummy.keep.maf
$F --max-maf 0.42 --out $T/k >/dev/null; cp $T/k.snplist dummy.keep.maxmaf
$F --mac 33 --out $T/k >/dev/null; cp $T/k.snplist dummy.keep.mac
$F --geno 0.05 --out $T/k >/dev/null; cp $T/k.snplist dummy.keep.geno
plink2 --bfile $B/dummy --chr 1-22 --hwe 0.05 --write-snplist --out $T/k >/dev/null
cp $T/k.snplist dummy.keep.hwe
