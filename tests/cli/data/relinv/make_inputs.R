# The relatedness files of check_relatedness_inverse.sh, made from the
# pedigree relatedness of famgenes (run from this folder: Rscript make_inputs.R):
#   dense.cor  every cell non-zero: the pedigree relatedness with 0.05 added
#              to every cell off the diagonal (positive definite; the
#              set-up inverts one matrix of order n; a parent and a child
#              have 0.55, within the pedigree's scale);
#   twins.cor  famgenes/f.cor with two unrelated samples, U01 and U02, made
#              identical twins (relatedness 1), and the parents of F01 made
#              the same person's two records (relatedness 1): the rows of
#              each pair are equal, so their blocks, and the matrix, are
#              singular without being indefinite.  The first pivot of each
#              block's Cholesky factor that meets the equal row is exactly 0.
# e.est is the estimate file of cases/torvel_fixed_cor_est (sig2 0.55,
# sig2g 0.45, the intercept and the slope of Q2, which its row FIXED_EFFECTS
# records).
lines <- readLines("../famgenes/f.cor")
ids <- strsplit(lines[1], " ")[[1]]
n <- length(ids)
K <- as.matrix(read.table(text = lines[-1]))
stopifnot(nrow(K) == n, ncol(K) == n)
write_cor <- function(M, file) {
  writeLines(c(paste(ids, collapse = " "), apply(M, 1, function(r) paste(as.character(r), collapse = " "))), file)
}
D <- K + 0.05
diag(D) <- diag(K)
stopifnot(min(eigen(D, symmetric = TRUE, only.values = TRUE)$values) > 0)
write_cor(D, "dense.cor")
T <- K
for (pair in list(c("U01", "U02"), c("F01_P", "F01_M"))) {
  a <- match(pair[1], ids); b <- match(pair[2], ids)
  T[a, b] <- T[b, a] <- 1
  stopifnot(all(T[a, ] == T[b, ]))
}
e <- eigen(T, symmetric = TRUE)$values
stopifnot(min(e) > -1e-12, sum(abs(e) < 1e-12) == 2)
write_cor(T, "twins.cor")
