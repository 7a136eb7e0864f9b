# Reference values of the tests of the further eigen solvers, from base R and
# MASS.  Run from this directory: Rscript make_eigen_alt.R
# "spd" and "indef" are the matrices of make_fixtures.R (the same Park-Miller
# formulas, repeated by tests/unit/linalg/test_decomp_fixture.h); the other
# matrices are written out cell by cell.
library(MASS)

pm_stream <- function(seed) {
  s <- seed
  function() { s <<- (16807 * s) %% 2147483647; s / 2147483647 }
}
unif <- function(nx) function() 2 * nx() - 1

kinds <- c("spd", "grm", "kin", "idn", "zero", "dup", "indef")

make_matrix <- function(kind, n) {
  u <- unif(pm_stream(match(kind, kinds) * 1000 + n))
  if (kind == "spd") {
    B <- matrix(0, n, n); for (i in 1:n) for (j in 1:n) B[i, j] <- u()
    return(B %*% t(B) / n + 0.1 * diag(n))
  }
  if (kind == "indef") {
    A <- matrix(0, n, n)
    for (i in 1:n) for (j in 1:i) { A[i, j] <- u(); A[j, i] <- A[i, j] }
    return(A)
  }
}

# Q diag(lambda) Q' made exactly symmetric.
with_spectrum <- function(Q, lambda) {
  A <- Q %*% diag(lambda) %*% t(Q)
  (A + t(A)) / 2
}

fmt <- function(x) sprintf("%.17g", x)
out <- file("eigen_alt.tsv", "w")
line <- function(...) writeLines(paste(c(...), collapse = "\t"), out)
put_matrix <- function(kind, A, tag) for (i in 1:nrow(A)) line(kind, nrow(A), tag, i - 1, fmt(A[i, ]))
put_eigen <- function(kind, A) {
  e <- eigen(A, symmetric = TRUE)
  line(kind, nrow(A), "val", 0, fmt(e$values))
  for (k in 1:nrow(A)) line(kind, nrow(A), "vec", k - 1, fmt(e$vectors[, k]))
}

# Random positive definite and indefinite matrices of order 50 (and the
# indefinite one of order 8 for the Jacobi rotations).
for (kind in c("spd", "indef")) {
  A <- make_matrix(kind, 50)
  line(kind, 50, "chk", 0, fmt(sum(A)), fmt(sum(A * A)))
  put_eigen(kind, A)
}
A <- make_matrix("indef", 8)
line("indef", 8, "chk", 0, fmt(sum(A)), fmt(sum(A * A)))
line("indef", 8, "val", 0, fmt(eigen(A, symmetric = TRUE)$values))

# Repeated eigenvalues: H D H' with a Householder reflection H and D holding
# 4, 1.5 and -2 eight times each, 0 six times, 0.25 four times and 16 values
# drawn from (-3, 3).
nx <- pm_stream(77001); u <- unif(nx)
v <- sapply(1:50, function(i) u())
H <- diag(50) - 2 * v %*% t(v) / sum(v * v)
D <- c(rep(4, 8), rep(1.5, 8), rep(-2, 8), rep(0, 6), rep(0.25, 4), sapply(1:16, function(i) 3 * u()))
A <- with_spectrum(H, D)
put_matrix("rep", A, "mat")
put_eigen("rep", A)

# A singular positive semi-definite matrix: the positive definite matrix of
# order 40 followed by 10 zero rows and columns; its generalized inverse.
B <- make_matrix("spd", 40)
line("spd", 40, "chk", 0, fmt(sum(B)), fmt(sum(B * B)))
S <- matrix(0, 50, 50); S[1:40, 1:40] <- B
put_matrix("sing", ginv(S), "ginv")

# A separated spectrum, eigenvalues 100 * 2^-k, k = 0 .. 7.
nx <- pm_stream(77002); u <- unif(nx)
M <- matrix(0, 8, 8); for (i in 1:8) for (j in 1:8) M[i, j] <- u()
A <- with_spectrum(qr.Q(qr(M)), 100 * 2^-(0:7))
put_matrix("sep", A, "mat")
line("sep", 8, "val", 0, fmt(eigen(A, symmetric = TRUE)$values))
close(out)
