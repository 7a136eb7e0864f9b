# Reference covariances between the rows of matrices with -9 cells, each
# pair of rows over the columns where neither holds -9 (pairwise complete).
# Run: Rscript mcov_pairwise.R > mcov_pairwise.tsv
set.seed(20261214)
fmt <- function(x) sprintf("%.17g", x)
make <- function(r, c, nmiss, scale) {
  M <- matrix(round(rnorm(r * c, sd = scale), 3), r, c)
  M[sample(r * c, nmiss)] <- -9
  M
}
emit <- function(name, M) {
  cat(sprintf("case\t%s\t%d\t%d\n", name, nrow(M), ncol(M)))
  X <- M
  X[X == -9] <- NA
  C <- cov(t(X), use = "pairwise.complete.obs")
  for (i in seq_len(nrow(M))) cat(c("M", fmt(M[i, ])), sep = "\t", "\n")
  for (i in seq_len(nrow(C))) cat(c("C", fmt(C[i, ])), sep = "\t", "\n")
}
emit("odd5x9", make(5, 9, 7, 2))
emit("even4x12", make(4, 12, 9, 10))
emit("odd7x15", make(7, 15, 18, 1))
# Genotype-like codes: 0, 1, 2 and -9.
G <- matrix(sample(0:2, 6 * 11, replace = TRUE), 6, 11)
G[sample(66, 10)] <- -9
emit("geno6x11", G)
