# A relatedness of low rank over the samples of a FAM file, printed twice:
#   Rscript make_lowrank_cor.R <fam> <rank> <out prefix>
# writes <prefix>.17.cor and <prefix>.15.cor, the matrix K = Z Z' / rank
# (Z standard normal, one row per sample; diagonal about 1, rank <rank>)
# with a header of IIDs, its cells to 17 and to 15 significant digits.  The
# two files hold the same matrix to within the 15th digit: a program that
# cuts its rank at the matrix's precision gives the same results from both.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 3) stop("usage: Rscript make_lowrank_cor.R <fam> <rank> <out prefix>")
fam  <- read.table(args[1], header = FALSE, colClasses = "character")
r    <- as.integer(args[2])
n    <- nrow(fam)
set.seed(20240)
Z <- matrix(rnorm(n * r), n, r)
K <- tcrossprod(Z) / r
for (digits in c(17, 15)) {
  con <- file(sprintf("%s.%d.cor", args[3], digits), "w")
  writeLines(paste(fam[, 2], collapse = " "), con)
  writeLines(apply(K, 1, function(x) paste(sprintf("%.*g", digits, x), collapse = " ")), con)
  close(con)
}
