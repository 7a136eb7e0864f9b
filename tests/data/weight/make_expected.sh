#!/bin/sh
# Expected Beta-density variant weights of the CLI case weight_beta_export:
# founder minor-allele frequencies from plink1.9 --freq counts (founders only
# by default) on the case's dataset, then dbeta(maf, a, b) in R, printed with
# %g as the program prints them; and the --mafweight weights 1/sd with
# sd = sqrt(2 p (1 - p)), p = (founder allele count + 0.5) / (founder alleles + 1)
# (the same for either allele).  Needs plink1.9 and Rscript.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=$HERE/../../cli/cases/aux_weight_loaded/files
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
# plink refuses the split chromosomes of the fixture until it is re-sorted.
plink1.9 --bfile "$DATA/d" --make-bed --out "$T/s" >/dev/null
plink1.9 --bfile "$T/s" --freq counts --out "$T/p" >/dev/null
Rscript - "$T/p.frq.counts" "$HERE/beta_weights.tsv" <<'R'
a <- commandArgs(TRUE)
f <- read.table(a[1], header = TRUE)
maf <- pmin(f$C1, f$C2) / (f$C1 + f$C2)
p <- (f$C1 + 0.5) / (f$C1 + f$C2 + 1)
out <- data.frame(VARIANT = f$SNP, MAF = maf,
                  W_1_25 = sprintf("%g", dbeta(maf, 1, 25)),
                  W_2_3 = sprintf("%g", dbeta(maf, 2, 3)),
                  W_MAF = sprintf("%g", 1 / sqrt(2 * p * (1 - p))))
write.table(out, a[2], sep = "\t", quote = FALSE, row.names = FALSE)
R
