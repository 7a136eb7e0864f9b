# Data of the X-gene and one-FID benchmark (bench/bench_x_gene_one_fid.sh),
# written into the current folder:
#   g.bed/g.bim/g.fam  N_FAM nuclear families of four (father, mother, son,
#                      daughter); K variants on the X chromosome (chromosome
#                      23, founder frequencies 0.005 to 0.05) passed down as
#                      the X is (a father's X to his daughter only, a
#                      mother's either X to each child; a male's call
#                      written as the homozygote PLINK writes), then K
#                      variants on chromosome 1 with the very same calls:
#                      each X variant's autosomal twin.  1% of the calls
#                      missing.
#   one.fam            the same samples with one FID for all ("ALL"): the
#                      families are joined by their parents alone;
#   g.pheno, one.pheno Q, a quantitative trait with a family effect, under
#                      either FID column;
#   gx.txt, ga.txt     one gene of the K X variants, one of their twins;
#   genes.txt          genes of 20 consecutive variants over both.
# Rscript make_x_gene_data.R N_FAM K
args <- as.integer(commandArgs(trailingOnly = TRUE))
n_fam <- args[1]; k <- args[2]
set.seed(1)
n <- 4 * n_fam
fid <- rep(sprintf("F%05d", seq_len(n_fam)), each = 4)
iid <- paste0(fid, "_", rep(c("P", "M", "S", "D"), n_fam))
role <- rep(1:4, n_fam)
pat <- ifelse(role > 2, paste0(fid, "_P"), "0")
mat <- ifelse(role > 2, paste0(fid, "_M"), "0")
sex <- rep(c(1, 2, 1, 2), n_fam)
write.table(data.frame(fid, iid, pat, mat, sex, -9), "g.fam", quote = FALSE, row.names = FALSE, col.names = FALSE)
write.table(data.frame("ALL", iid, pat, mat, sex, -9), "one.fam", quote = FALSE, row.names = FALSE, col.names = FALSE)
write.table(data.frame(c(rep(23, k), rep(1, k)), c(sprintf("x%05d", seq_len(k)), sprintf("a%05d", seq_len(k))), 0,
                       rep(sprintf("%d", 100L * seq_len(k)), 2), "C", "A"),
            "g.bim", quote = FALSE, row.names = FALSE, col.names = FALSE)
# BED, variant-major: per sample 2 bits, 00 hom A1, 10 het, 11 hom A2, 01 missing.
code_bits <- c(0L, 2L, 3L)
n_byte <- ceiling(n / 4)
rows <- vector("list", k)
for (v in seq_len(k)) {
  q <- runif(1, 0.005, 0.05)
  fx <- rbinom(n_fam, 1, q)                  # the father's X
  mx <- matrix(rbinom(2 * n_fam, 1, q), n_fam) # the mother's two
  pick <- function() mx[cbind(seq_len(n_fam), sample(1:2, n_fam, TRUE))]
  g <- as.vector(rbind(2 * fx, mx[, 1] + mx[, 2], 2 * pick(), fx + pick()))
  bits <- code_bits[g + 1]
  bits[runif(n) < 0.01] <- 1L
  bits <- c(bits, rep(0L, 4 * n_byte - n))
  m <- matrix(bits, 4)
  rows[[v]] <- as.raw(m[1, ] + 4L * m[2, ] + 16L * m[3, ] + 64L * m[4, ])
}
con <- file("g.bed", "wb")
writeBin(as.raw(c(0x6c, 0x1b, 0x01)), con)
for (twin in 1:2) for (v in seq_len(k)) writeBin(rows[[v]], con)
close(con)
y <- rep(rnorm(n_fam), each = 4) + rnorm(n)
write.table(data.frame(FID = fid, IID = iid, Q = round(y, 4)), "g.pheno", quote = FALSE, row.names = FALSE)
write.table(data.frame(FID = "ALL", IID = iid, Q = round(y, 4)), "one.pheno", quote = FALSE, row.names = FALSE)
writeLines(paste(c("GX", sprintf("x%05d", seq_len(k))), collapse = " "), "gx.txt")
writeLines(paste(c("GA", sprintf("a%05d", seq_len(k))), collapse = " "), "ga.txt")
chunks <- split(seq_len(k), (seq_len(k) - 1) %/% 20)
writeLines(c(sapply(seq_along(chunks), function(j) paste(c(sprintf("X%04d", j), sprintf("x%05d", chunks[[j]])), collapse = " ")),
             sapply(seq_along(chunks), function(j) paste(c(sprintf("A%04d", j), sprintf("a%05d", chunks[[j]])), collapse = " "))),
           "genes.txt")
