# Data of the gene-level test benchmark (bench/bench_gene_test.sh), written
# into the current folder:
#   g.bed/g.bim/g.fam  N_FAM nuclear families of four (two founders, two
#                      children), N_GENE genes of 5 rare variants each
#                      (founder frequencies 0.005 to 0.05) dropped down the
#                      families (K per gene when given), 1% of the calls missing;
#   g.pheno            Q (quantitative) and B (binary, 30% cases);
#   genes.txt          the genes (list form); one.txt the first gene alone;
#   ped.grm.id/.bin    the pedigree relatedness as a GRM (binary lower triangle);
#   dense.grm.id/.bin  a relatedness with every cell non-zero (0.05 off the
#                      diagonal), so that the set-up inverts one dense matrix.
# Rscript make_gene_test_data.R N_FAM N_GENE [K]
args <- as.integer(commandArgs(trailingOnly = TRUE))
n_fam <- args[1]; n_gene <- args[2]
set.seed(1)
n <- 4 * n_fam
k <- if (length(args) > 2) args[3] else 5
n_var <- n_gene * k
fid <- rep(sprintf("F%05d", seq_len(n_fam)), each = 4)
iid <- paste0(fid, "_", rep(c("P", "M", "C1", "C2"), n_fam))
pat <- ifelse(rep(1:4, n_fam) > 2, paste0(fid, "_P"), "0")
mat <- ifelse(rep(1:4, n_fam) > 2, paste0(fid, "_M"), "0")
sex <- rep(c(1, 2, 1, 2), n_fam)
fam <- data.frame(fid, iid, pat, mat, sex, -9)
write.table(fam, "g.fam", quote = FALSE, row.names = FALSE, col.names = FALSE)
write.table(data.frame(1 + (seq_len(n_var) - 1) %/% (n_var / 2 + 1), sprintf("v%06d", seq_len(n_var)), 0,
                       sprintf("%d", 100 * seq_len(n_var)), "C", "A"),
            "g.bim", quote = FALSE, row.names = FALSE, col.names = FALSE)
# BED, variant-major: per sample 2 bits, 00 hom A1, 10 het, 11 hom A2, 01 missing.
con <- file("g.bed", "wb")
writeBin(as.raw(c(0x6c, 0x1b, 0x01)), con)
code_bits <- c(0L, 2L, 3L) # 0, 1, 2 copies of A2 ("A", the minor allele)
n_byte <- ceiling(n / 4)
for (v in seq_len(n_var)) {
  q <- runif(1, 0.005, 0.05)
  pa <- matrix(rbinom(4 * n_fam, 1, q), n_fam) # father's two, mother's two alleles
  kid <- function() pa[cbind(seq_len(n_fam), sample(1:2, n_fam, TRUE))] + pa[cbind(seq_len(n_fam), sample(3:4, n_fam, TRUE))]
  g <- as.vector(rbind(pa[, 1] + pa[, 2], pa[, 3] + pa[, 4], kid(), kid()))
  bits <- code_bits[g + 1]
  bits[runif(n) < 0.01] <- 1L
  bits <- c(bits, rep(0L, 4 * n_byte - n))
  m <- matrix(bits, 4)
  writeBin(as.raw(m[1, ] + 4L * m[2, ] + 16L * m[3, ] + 64L * m[4, ]), con)
}
close(con)
y <- rep(rnorm(n_fam), each = 4) + rnorm(n)
write.table(data.frame(FID = fid, IID = iid, Q = round(y, 4), B = ifelse(y > quantile(y, 0.7), 2, 1)), "g.pheno",
            quote = FALSE, row.names = FALSE)
writeLines(sapply(seq_len(n_gene), function(j) paste(c(sprintf("G%05d", j), sprintf("v%06d", (j - 1) * k + 1:k)),
                                                    collapse = " ")), "genes.txt")
writeLines(paste(c("G00001", sprintf("v%06d", 1:k)), collapse = " "), "one.txt")
# GRM binary lower triangles, row by row.
write_grm <- function(prefix, cell) {
  write.table(data.frame(fid, iid), paste0(prefix, ".grm.id"), quote = FALSE, row.names = FALSE, col.names = FALSE)
  con <- file(paste0(prefix, ".grm.bin"), "wb")
  for (i in seq_len(n)) writeBin(cell(i, seq_len(i)), con, size = 4)
  close(con)
}
role <- rep(1:4, n_fam)
write_grm("ped", function(i, j) {
  same <- (j - 1) %/% 4 == (i - 1) %/% 4
  r <- ifelse(same, 0.5, 0)
  r[same & role[j] <= 2 & role[i] <= 2 & j != i] <- 0 # spouses
  r[j == i] <- 1
  r
})
write_grm("dense", function(i, j) ifelse(j == i, 1, 0.05))
