# Reference values of the symmetric inversion, pseudo-inverse and least-squares
# tests (tests/unit/linalg/test_dense_matrix_ops.cpp and
# test_symmetric_inverse.cpp).  Base R only.
#   Rscript make_fixtures.R   (run in this directory)
# Output: "<key> <values...>" lines; matrices as packed lower triangles
# (row 0 first) or row-major full matrices, as named by the key.
options(digits = 17)
fmt <- function(x) formatC(x, digits = 17, format = "g")
put <- function(con, key, x) writeLines(paste(c(key, fmt(as.vector(x))), collapse = " "), con)
packLower <- function(S) unlist(lapply(seq_len(nrow(S)), function(i) S[i, 1:i]))

# SPD test matrix of order n, 0-based i and j:
#   0.5^|i-j| + [i = j] (1 + (i mod 7) / 10) + 0.3 sin(i + j + 1) cos(i j) / n
spd <- function(n) {
  i <- matrix(0:(n - 1), n, n); j <- t(i)
  0.5^abs(i - j) + diag(1 + ((0:(n - 1)) %% 7) / 10, n) + 0.3 * sin(i + j + 1) * cos(i * j) / n
}

con <- file("spd_ref.txt", "w")
for (n in c(1, 2, 3, 10, 101, 1000)) {
  S <- spd(n)
  Si <- chol2inv(chol(S))
  ld <- determinant(S, logarithm = TRUE)$modulus
  # logdet, sum of S^-1, trace of S^-1, S^-1[n-1, 0], S^-1[n/2, n/2]
  put(con, paste0("sum", n), c(ld, sum(Si), sum(diag(Si)), Si[n, 1], Si[n %/% 2 + 1, n %/% 2 + 1]))
  if (n <= 10) put(con, paste0("inv", n), packLower(Si))
}
close(con)

# Moore-Penrose inverse by the SVD, singular values below max * 2^-52 dropped.
pinv <- function(A) {
  s <- svd(A); keep <- s$d >= max(s$d) * 2^-52 & s$d > 0
  list(P = s$v[, keep, drop = FALSE] %*% diag(1 / s$d[keep], sum(keep)) %*% t(s$u[, keep, drop = FALSE]),
       logdet = sum(log(s$d[keep])), rank = sum(keep))
}
cases <- list(
  singular3   = matrix(c(1, 1, 1, 1, 1, 1, 1, 1, 2), 3),
  indefinite3 = matrix(c(1, 2, 0, 2, 1, 0, 0, 0, 3), 3),
  singular2   = matrix(c(1, 2, 2, 4), 2),
  rank1of4    = outer(c(1, -2, 3, 0.5), c(1, -2, 3, 0.5)))
con <- file("pinv_ref.txt", "w")
for (nm in names(cases)) {
  A <- cases[[nm]]; r <- pinv(A)
  put(con, paste0(nm, ".mat"), packLower(A))
  put(con, paste0(nm, ".pinv"), packLower(r$P))
  put(con, paste0(nm, ".info"), c(r$logdet, r$rank))
}
close(con)

# Singular matrices whose factorisation leaves pivots of rounding size (a
# few 2^-52 of their cells, of either sign), and regular ones of a small
# but real least eigenvalue.  The generalized inverse drops, as the program
# does, the singular values below n * 2^-52 of the largest; the regular ones
# keep their inverse.  The X-chromosome relatedness of a sibship of female
# MZ twins (2 on the diagonal and between the twins) and a sister (1.5) or
# a brother (0.5, his diagonal 1), the sibling first or last; u u' of
# u = (1, sqrt 3) as doubles; B B' of a 6 x 4 B; a twin block scaled by
# 1e-6 (the rule is relative).
pinvRank <- function(A) {
  s <- svd(A); keep <- s$d >= max(s$d) * nrow(A) * 2^-52 & s$d > 0
  s$v[, keep, drop = FALSE] %*% diag(1 / s$d[keep], sum(keep)) %*% t(s$u[, keep, drop = FALSE])
}
sib <- function(d, x) matrix(c(d, x, x, x, 2, 2, x, 2, 2), 3)
last <- function(A) A[c(2, 3, 1), c(2, 3, 1)]
B <- outer(1:6, 1:4, function(i, j) sin(i * j + 0.5))
near <- list(
  mzSisterFirst  = sib(2, 1.5), mzSisterLast = last(sib(2, 1.5)),
  mzBrotherFirst = sib(1, 0.5), mzBrotherLast = last(sib(1, 0.5)),
  uuSqrt3        = outer(c(1, sqrt(3)), c(1, sqrt(3))),
  lowRank6       = B %*% t(B),
  mzScaled       = 1e-6 * last(sib(2, 1.5)))
regular <- list(
  closeTwins2 = matrix(c(1, 1, 1, 1 + 1e-9), 2),
  closeTwins3 = matrix(c(2, 1.5, 1.5, 1.5, 2, 2 - 1e-10, 1.5, 2 - 1e-10, 2), 3))
con <- file("near_singular_ref.txt", "w")
for (nm in names(near)) {
  put(con, paste0(nm, ".mat"), packLower(near[[nm]]))
  put(con, paste0(nm, ".pinv"), packLower(pinvRank(near[[nm]])))
}
for (nm in names(regular)) {
  put(con, paste0(nm, ".mat"), packLower(regular[[nm]]))
  put(con, paste0(nm, ".inv"), packLower(solve(regular[[nm]])))
}
close(con)

# Least squares: observations in rows of X (intercept and two covariates),
# two responses in Y; lm coefficients and the residual projector.
k <- 0:9
X <- cbind(1, sin(k + 1), (k %% 4) - 1.5)
Y <- cbind(2 + 0.5 * X[, 2] - X[, 3] + cos(3 * k) / 4, -1 + X[, 2] + sin(2 * k) / 3)
fit <- lm(Y ~ X - 1)
P <- diag(nrow(X)) - X %*% solve(crossprod(X)) %*% t(X)
con <- file("lm_ref.txt", "w")
put(con, "X", t(X))        # row-major
put(con, "Y", t(Y))
put(con, "coef", t(coef(fit)))
put(con, "proj", packLower(P))
close(con)
