# Reference values of the rank tests, from R (MASS::ginv).
# Run from this directory: Rscript make_lowrank.R
# A = X X' with X an n x r matrix of a Park-Miller stream (the formula that
# the C++ tests repeat, lowRank in tests/unit/linalg/test_rank.cpp): a
# symmetric matrix of rank r whose computed eigenvalues beyond the r-th are
# rounding.  Written: sum(A) and sum(A^2) (the C++ generator builds the same
# matrix), the rank, and the Moore-Penrose inverse A+ through its trace, its
# sum of squares and its product with the probe z_i = sin(i), i = 1..n.

pm_stream <- function(seed) {
  s <- seed
  function() { s <<- (16807 * s) %% 2147483647; s / 2147483647 }
}

low_rank <- function(n, r) {
  nx <- pm_stream(8000 + n)
  X <- matrix(0, n, r)
  for (i in 1:n) for (j in 1:r) X[i, j] <- 2 * nx() - 1
  X
}

fmt <- function(x) sprintf("%.17g", x)
out <- file("lowrank.tsv", "w")
for (shape in list(c(100, 25), c(300, 60))) {
  n <- shape[1]; r <- shape[2]
  X <- low_rank(n, r)
  A <- X %*% t(X)
  G <- MASS::ginv(A)
  # The closed form of the pseudo-inverse of X X' (X of full column rank).
  XtX <- crossprod(X)
  closed <- X %*% solve(XtX %*% XtX) %*% t(X)
  stopifnot(max(abs(G - closed)) < 1e-10 * max(abs(G)))
  z <- sin(1:n)
  writeLines(paste(c("lowrank", n, "chk", fmt(sum(A)), fmt(sum(A * A))), collapse = "\t"), out)
  writeLines(paste(c("lowrank", n, "rank", qr(A)$rank), collapse = "\t"), out)
  writeLines(paste(c("lowrank", n, "ginv", fmt(sum(diag(G))), fmt(sum(G * G))), collapse = "\t"), out)
  writeLines(paste(c("lowrank", n, "ginvz", fmt(G %*% z)), collapse = "\t"), out)
}
close(out)
