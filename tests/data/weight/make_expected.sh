#!/bin/sh
# Expected Beta-density variant weights of the shared dataset "pedigree" of
# the command-line cases: founder minor-allele frequencies from plink1.9
# --freq counts (founders only by default), then dbeta(maf, a, b) in R,
# printed with %.17g as the program prints them; and the --mafweight weights
# 1/sd with sd = sqrt(2 p (1 - p)), p = (founder allele count + 0.5) /
# (founder alleles + 1) (the same for either allele).  Writes
# beta_weights.tsv and the whole weight.lst tables of the weight_* cases:
# CHR (0 shown as "Un"), VARIANT, POS and ALT from the BIM file, ALT being
# the founders' minor allele (the BIM's first allele on a tie).
# Needs plink1.9 and Rscript.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=$HERE/../../cli/data/pedigree
CASES=$HERE/../../cli/cases
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
# plink refuses the split chromosomes of the fixture until it is re-sorted.
plink1.9 --bfile "$DATA/d" --keep-allele-order --make-bed --out "$T/s" >/dev/null
plink1.9 --bfile "$T/s" --keep-allele-order --freq counts --out "$T/p" >/dev/null
Rscript - "$T/p.frq.counts" "$HERE/beta_weights.tsv" "$DATA/d.bim" "$CASES" <<'R'
a <- commandArgs(TRUE)
f <- read.table(a[1], header = TRUE)
maf <- pmin(f$C1, f$C2) / (f$C1 + f$C2)
p <- (f$C1 + 0.5) / (f$C1 + f$C2 + 1)
out <- data.frame(VARIANT = f$SNP, MAF = maf,
                  W_1_25 = sprintf("%.17g", dbeta(maf, 1, 25)),
                  W_2_3 = sprintf("%.17g", dbeta(maf, 2, 3)),
                  W_MAF = sprintf("%.17g", 1 / sqrt(2 * p * (1 - p))))
write.table(out, a[2], sep = "\t", quote = FALSE, row.names = FALSE)

# With --keep-allele-order, A1 is the BIM's first allele and C1 its count.
bim <- read.table(a[3], colClasses = "character")
k <- match(bim$V2, f$SNP)
alt <- ifelse(f$C1[k] <= f$C2[k], bim$V5, bim$V6)
chr <- ifelse(bim$V1 == "0", "Un", bim$V1)
table <- function(case, w) {
  writeLines(c("CHR\tVARIANT\tPOS\tALT\tWEIGHT",
               paste(chr, bim$V2, bim$V4, alt, w, sep = "\t")),
             file.path(a[4], case, "table.r.weight.lst"))
}
table("weight_beta_export", out$W_1_25[k])
table("weight_beta_2_3", out$W_2_3[k])
table("weight_mafweight", out$W_MAF[k])
table("weight_noweight", rep("1.0", nrow(bim)))
R
