#!/bin/sh
# Builds the shared BED dataset "hwesex" (hwesex/s.bed, .bim, .fam) and the
# hwesex_* command-line cases with their whole expected tables: the
# Hardy-Weinberg test on the sex chromosomes.  Run from anywhere; needs
# plink1.9 and Rscript on the PATH.
#
# 40 founders (M01-M20 male, F01-F20 female; every sex known) and 10
# children of the first ten couples, 12 variants: two on chromosome 1, six on
# X, one on XY, two on Y and one on MT.  Males' X and Y calls are written as
# homozygotes, as PLINK writes them, apart from one heterozygous X call of
# M03; females' Y calls are missing, MT calls are homozygous.  On X:
#   x1  males half one allele, half the other: as diploid calls a large
#       heterozygote deficit, while the females are in equilibrium;
#   x3  females without heterozygotes: out of equilibrium whoever is counted.
#
# The references are plink1.9 --filter-founders --hardy (its ALL row: on X
# the female founders only, Y and MT not tested), its p-values to the four
# digits it prints and to full precision from R's own exact test on its
# counts, and --hwe 0.05 for the variants that --filhwe '<0.05' keeps.  Without --freq allele 2 is the BIM's
# first allele (plink's A1), so GENO is plink's A1A1/A1A2/A2A2 in that order;
# O(HET), E(HET), STAT_HWE and P_ASYMHWE (1 when no A1 homozygote is
# expected) follow from the counts.  Y and MT rows count the founders' codes
# as written and give no statistic.  The variant list names MAJOR and MINOR
# by the founders' frequencies with every call counted as two copies, as the
# program's frequencies count them.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/case_lib.sh"

Rscript - "$T" <<'R'
set.seed(7)
out <- commandArgs(TRUE)[1]
chr <- c("1", "1", "X", "X", "X", "X", "X", "X", "XY", "Y", "Y", "MT")
name <- c("a1", "a2", "x1", "x2", "x3", "x4", "x5", "x6", "p1", "y1", "y2", "m1")
freq <- c(0.3, 0.45, 0.5, 0.3, 0.5, 0.15, 0.35, 0.4, 0.4, 0.3, 0.2, 0.25)
al1 <- c("A", "C", "G", "T", "A", "C", "G", "T", "A", "C", "G", "T")
al2 <- c("G", "T", "A", "C", "C", "A", "T", "G", "T", "G", "C", "A")
m <- sprintf("M%02d", 1:20); f <- sprintf("F%02d", 1:20); k <- sprintf("K%02d", 1:10)
iid <- c(m, f, k)
fid <- c(ifelse(1:20 <= 10, sprintf("T%02d", 1:20), m), ifelse(1:20 <= 10, sprintf("T%02d", 1:20), f),
         sprintf("T%02d", 1:10))
pat <- c(rep("0", 40), m[1:10]); mat <- c(rep("0", 40), f[1:10])
sex <- c(rep(1, 20), rep(2, 20), rep(1:2, 5))
n <- length(iid)
ped <- matrix("", n, 2 * length(chr))
for (v in seq_along(chr)) {
  a <- matrix(ifelse(runif(2 * n) < freq[v], al2[v], al1[v]), n, 2)
  male <- sex == 1
  if (chr[v] %in% c("X", "Y")) a[male, 2] <- a[male, 1]
  if (chr[v] == "MT") a[, 2] <- a[, 1]
  if (chr[v] == "Y") a[!male, ] <- "0"
  if (name[v] == "x1") a[1:20, ] <- rep(rep(c(al1[v], al2[v]), each = 10), 2)
  if (name[v] == "x3") a[21:40, ] <- rep(rep(c(al1[v], al2[v]), each = 10), 2)
  if (name[v] == "x2") a[3, ] <- c(al1[v], al2[v])
  if (name[v] %in% c("x6", "a2")) a[c(5, 25, 44), ] <- "0"
  ped[, 2 * v - 1] <- a[, 1]; ped[, 2 * v] <- a[, 2]
}
write.table(cbind(fid, iid, pat, mat, sex, 1, ped), file.path(out, "s.ped"), quote = FALSE,
            row.names = FALSE, col.names = FALSE)
write.table(data.frame(chr, name, 0, 1000 * seq_along(chr)), file.path(out, "s.map"), quote = FALSE,
            row.names = FALSE, col.names = FALSE)
R
$P --file "$T/s" --make-bed --out "$T/s" >/dev/null 2>&1
mkdir -p "$HERE/hwesex"
cp "$T/s.bed" "$T/s.bim" "$T/s.fam" "$HERE/hwesex/"
K="$P --bfile $T/s --keep-allele-order --filter-founders"
$K --hardy --out "$T/h" >/dev/null 2>&1
$K --hwe 0.05 --write-snplist --out "$T/w" >/dev/null 2>&1

newcase hwesex_founders hwesex "--bed s --hwe founder --out r"
newcase hwesex_filhwe hwesex "--bed s --filhwe '<0.05' --listvariant --out r"
printf 'Post-filtering step complete, data have %d variants and 50 samples\n' "$(wc -l < "$T/w.snplist")" > "$D/stderr"

Rscript - "$T" "$CASES" <<'R'
a <- commandArgs(TRUE)
g <- function(x) sprintf("%g", x)
case <- function(name, file) file.path(a[2], name, paste0("table.", file))
bim <- read.table(file.path(a[1], "s.bim"), colClasses = "character")
chr <- c("23" = "X", "24" = "Y", "25" = "XY", "26" = "MT")
cname <- ifelse(bim$V1 %in% names(chr), chr[bim$V1], bim$V1)
hw <- read.table(file.path(a[1], "h.hwe"), header = TRUE, check.names = FALSE, colClasses = "character")
hw <- hw[hw$TEST == "ALL", ]
stopifnot(all(hw$SNP == bim$V2), all(hw$A1 == bim$V5))
# The founders' copies of the BIM's first allele in every call as written
# (a male's X call, heterozygous or not, counts two alleles), NA missing.
# The BIM lists the variants by chromosome code, the PED in the MAP's order.
ped <- read.table(file.path(a[1], "s.ped"), colClasses = "character")
ped <- ped[ped$V3 == "0", ]
col <- match(bim$V2, read.table(file.path(a[1], "s.map"), colClasses = "character")$V2)
geno <- sapply(seq_len(nrow(bim)), function(v) {
  x <- ped[, 5 + 2 * col[v]]; y <- ped[, 6 + 2 * col[v]]
  ifelse(x == "0", NA, (x == bim$V5[v]) + (y == bim$V5[v]))
})
# The exact test from the heterozygote distribution in log space (ties with
# the observed count included); plink prints its p-value to four digits.
hwexact <- function(het, hom1, hom2) {
  n <- het + hom1 + hom2; r <- 2 * min(hom1, hom2) + het
  h <- seq(r %% 2, r, 2)
  lp <- h * log(2) - lfactorial(h) - lfactorial((r - h) / 2) - lfactorial(n - h - (r - h) / 2)
  min(1, sum(exp(lp[lp <= lp[h == het] + 1e-12]) ) / sum(exp(lp)))
}
untested <- cname %in% c("Y", "MT")
rows <- sapply(seq_len(nrow(bim)), function(v) {
  if (untested[v]) {
    x <- geno[, v]
    c2 <- sum(x == 2, na.rm = TRUE); c1 <- sum(x == 1, na.rm = TRUE); c0 <- sum(x == 0, na.rm = TRUE)
    return(paste(paste(c2, c1, c0, sep = "/"), "NA", "NA", "NA", "NA", "NA", c2 + c1 + c0, sep = "\t"))
  }
  cnt <- as.numeric(strsplit(hw$GENO[v], "/")[[1]])   # A1A1/A1A2/A2A2
  n <- sum(cnt); p <- (2 * cnt[1] + cnt[2]) / (2 * n)
  e <- c(n * p^2, 2 * n * p * (1 - p), n * (1 - p)^2)
  stat <- sum((cnt - e)^2 / e)
  asym <- if (e[1] == 0) 1 else pchisq(stat, 1, lower.tail = FALSE)
  exact <- hwexact(cnt[2], cnt[1], cnt[3])
  stopifnot(signif(exact, 4) == as.numeric(hw$P[v]))
  paste(hw$GENO[v], g(cnt[2] / n), g(2 * p * (1 - p)), g(stat), g(exact), g(asym), n, sep = "\t")
})
writeLines(c("CHR\tVARIANT\tPOS\tALT\tGENO\tO(HET)\tE(HET)\tSTAT_HWE\tP_EXACTHWE\tP_ASYMHWE\tNIND",
             paste(cname, bim$V2, bim$V4, bim$V5, rows, sep = "\t")),
           case("hwesex_founders", "r.founders.hwe"))

keep <- readLines(file.path(a[1], "w.snplist"))
stopifnot(all(keep %in% bim$V2), all(bim$V2[untested] %in% keep))
# Founders' copies of the BIM's first allele over twice their calls.
p <- colSums(geno, na.rm = TRUE) / (2 * colSums(!is.na(geno)))
stopifnot(all(p != 0.5))
flip <- p > 0.5
lst <- data.frame(bim$V2, ifelse(flip, bim$V5, bim$V6), ifelse(flip, bim$V6, bim$V5))[bim$V2 %in% keep, ]
writeLines(c("NAME\tMAJOR\tMINOR", do.call(paste, c(lst, sep = "\t"))), case("hwesex_filhwe", "r.variant.lst"))
R
