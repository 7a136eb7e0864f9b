#!/bin/sh
# Whole expected frequency and Hardy-Weinberg tables of the command-line cases
# freq_founders, freq_hwe_filter and dataset_bed_gzip (the BED compressed by
# gzip, written here too), on the shared dataset "pedigree":
# allele counts from plink1.9 (--freq counts, founders only and with
# --nonfounders; --recode A for each sample's genotypes), genotype counts,
# heterozygosities and the exact test from plink2 --hardy (founders only, no
# mid-p), the chi-square statistic and its tail in R.  Numbers printed with
# %g as the program prints them.  Needs plink1.9, plink2 and Rscript.
#
# The minor allele is the one rarer among the founders, the BIM's first
# allele on a tie; MAF in founders.maf is its founder frequency, in all.maf
# its frequency among all samples; MAC, FMAC count it among all samples and
# among founders, NIND counts the samples with a genotype.  GENO in
# founders.hwe is minor homozygotes/heterozygotes/major homozygotes;
# STAT_HWE sums (observed - expected)^2 / expected over the three genotypes
# under the founders' allele frequency, P_ASYMHWE is its chi-square(1) tail.
# sample.maf counts, per sample, the major homozygous, heterozygous, minor
# homozygous and missing genotypes.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=$HERE/../../cli/data/pedigree
CASES=$HERE/../../cli/cases
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
# plink refuses the split chromosomes of d.bim, so it counts a copy whose
# variants all sit on chromosome 1: the counts do not depend on the layout.
cp "$DATA/d.bed" "$DATA/d.fam" "$T/"
awk 'BEGIN { OFS = "\t" } { $1 = 1; $4 = NR; print }' "$DATA/d.bim" > "$T/d.bim"
mkdir -p "$CASES/dataset_bed_gzip/files"
gzip -9nc "$DATA/d.bed" >"$CASES/dataset_bed_gzip/files/d.bed.gz"
P="plink1.9 --bfile $T/d --keep-allele-order"
$P --freq counts --out "$T/f" >/dev/null
$P --freq counts --nonfounders --out "$T/a" >/dev/null
$P --recode A --out "$T/g" >/dev/null
plink2 --bfile "$T/d" --hardy --out "$T/h" >/dev/null
Rscript - "$T" "$DATA/d.bim" "$CASES" <<'R'
a <- commandArgs(TRUE)
g <- function(x) sprintf("%g", x)
bim <- read.table(a[2], colClasses = "character")
fnd <- read.table(file.path(a[1], "f.frq.counts"), header = TRUE)  # C1: BIM's first allele
all <- read.table(file.path(a[1], "a.frq.counts"), header = TRUE)
hw <- read.table(file.path(a[1], "h.hardy"), header = TRUE, comment.char = "",
                 check.names = FALSE)
raw <- read.table(file.path(a[1], "g.raw"), header = TRUE, check.names = FALSE)
stopifnot(all(fnd$SNP == bim$V2), all(all$SNP == bim$V2), all(hw$ID == bim$V2))

first <- fnd$C1 <= fnd$C2                       # the BIM's first allele is minor
chr <- ifelse(bim$V1 == "0", "Un", bim$V1)
minor <- ifelse(first, bim$V5, bim$V6)
major <- ifelse(first, bim$V6, bim$V5)
fmac <- ifelse(first, fnd$C1, fnd$C2)
mac <- ifelse(first, all$C1, all$C2)
nind <- (all$C1 + all$C2) / 2
maf <- function(path, freq)
  writeLines(c("CHR\tVARIANT\tMAJOR\tMINOR\tMAF\tMAC\tFMAC\tNIND",
               paste(chr, bim$V2, major, minor, g(freq), mac, fmac, nind, sep = "\t")), path)

# plink2's A1 is either allele: count the minor homozygotes from its orientation.
hom_a1_minor <- hw$A1 == minor
hom_min <- ifelse(hom_a1_minor, hw$HOM_A1_CT, hw$TWO_AX_CT)
hom_maj <- ifelse(hom_a1_minor, hw$TWO_AX_CT, hw$HOM_A1_CT)
het <- hw$HET_A1_CT
n <- hom_min + het + hom_maj
p <- (2 * hom_min + het) / (2 * n)
e <- cbind(n * p^2, 2 * n * p * (1 - p), n * (1 - p)^2)
stat <- rowSums((cbind(hom_min, het, hom_maj) - e)^2 / e)
hwe <- c("CHR\tVARIANT\tPOS\tALT\tGENO\tO(HET)\tE(HET)\tSTAT_HWE\tP_EXACTHWE\tP_ASYMHWE\tNIND",
         paste(chr, bim$V2, bim$V4, minor, paste(hom_min, het, hom_maj, sep = "/"),
               g(het / n), g(2 * p * (1 - p)), g(stat), g(hw$P),
               g(pchisq(stat, 1, lower.tail = FALSE)), n, sep = "\t"))

# Genotypes per sample as counts of the BIM's first allele (NA missing).
geno <- as.matrix(raw[, 7:ncol(raw)])
minor_count <- sweep(geno, 2, ifelse(first, 0, 2), function(x, s) abs(s - x))
smaf <- c("FID\tIID\tN_AA\tN_Aa\tN_aa\tN_miss",
          paste(raw$FID, raw$IID, rowSums(minor_count == 0, na.rm = TRUE),
                rowSums(minor_count == 1, na.rm = TRUE), rowSums(minor_count == 2, na.rm = TRUE),
                rowSums(is.na(geno)), sep = "\t"))

case <- function(name, file) file.path(a[3], name, paste0("table.", file))
maf(case("freq_founders", "r.founders.maf"), fmac / (fnd$C1 + fnd$C2))
maf(case("dataset_bed_gzip", "r.founders.maf"), fmac / (fnd$C1 + fnd$C2))
writeLines(hwe, case("freq_founders", "r.founders.hwe"))
maf(case("freq_hwe_filter", "r.all.maf"), mac / (2 * nind))
writeLines(hwe, case("freq_hwe_filter", "r.founders.hwe"))
writeLines(smaf, case("freq_hwe_filter", "r.sample.maf"))
R
