#!/bin/sh
# Builds the BED fixture of the VCF reader tests from the family fixture of
# the PLINK reader tests.  Run from this folder; needs plink1.9 on the PATH.
#
#   famvcf.*   13 samples in three families plus two singletons, 36 variants
#              over chromosomes 0, 1, 2, 22, X, Y, XY and MT, males on X,
#              missing calls and a case/control phenotype.  Heterozygous
#              haploid calls and females' Y calls are set missing, since a
#              VCF export cannot carry them.
#
# The tests export it themselves with plink2 --export vcf and plink1.9
# --recode vcf-iid, so that both tools' current output is what is read.
set -eu
cd "$(dirname "$0")"
plink1.9 --bfile ../bed/fam --set-hh-missing --make-bed --out famvcf >/dev/null
rm -f famvcf.log famvcf.nosex
