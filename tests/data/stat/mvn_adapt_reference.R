# Reference values for the adaptive multivariate normal and t probabilities
# and the univariate and bivariate functions beneath them.
# Run from this folder:  Rscript mvn_adapt_reference.R
# Base R plus mvtnorm (Debian's r-cran-mvtnorm).  Writes, tab-separated with
# one header line, numbers with 17 significant digits:
#   mvn_adapt_univariate.tsv  fn, nu, x, ref: pnorm(x), pt(x, nu), qt(x, nu), dt(x, nu)
#   mvn_adapt_legendre.tsv    points, i, x, w: the negative half of the
#                             Gauss-Legendre rules of 6, 12 and 20 points
#   mvn_adapt_bvn.tsv         h, k, rho, ref: P(X > h, Y > k)
#   mvn_adapt_boxes.tsv       case, n, lower, upper, infin, correl, ref
#   mvn_adapt_lower.tsv       case, n, u, mean, sigma, ref, referr: P(X <= u)
#   mvn_adapt_t.tsv           case, nu, n, lower, upper, infin, correl, ref, referr
# Lists are comma-separated; correl is the strictly lower triangle and sigma
# the lower triangle with the diagonal, row by row; an unused limit is 0.
source("common.R")
suppressPackageStartupMessages(library(mvtnorm))
set.seed(20240907)
lst <- function(v) paste(f17(v), collapse = ",")
lowtri <- function(S, diag = FALSE) unlist(lapply(seq_len(nrow(S)), function(i)
  S[i, seq_len(if (diag) i else i - 1)]))
# Limits with codes: 0 (-inf, u], 1 [l, inf), 2 [l, u], -1 the whole line.
lim <- function(l, u, code) list(
  lo = ifelse(code %in% c(1, 2), l, -Inf), up = ifelse(code %in% c(0, 2), u, Inf),
  l = ifelse(code %in% c(1, 2), l, 0), u = ifelse(code %in% c(0, 2), u, 0))

## Univariate functions.
z <- c(-37.5, -37, -30, -12, -7.5, -7.0710678, -5, -3, -1.96, -1, -0.3, 0, 0.3, 1, 2.5, 5, 7, 8.5)
uni <- data.frame(fn = "pnorm", nu = 0, x = z, ref = pnorm(z))
tx <- c(-40, -6, -2.5, -1, -0.1, 0, 0.4, 1.5, 3, 12)
for (nu in 1:30) uni <- rbind(uni, data.frame(fn = "pt", nu = nu, x = tx, ref = pt(tx, nu)))
pq <- c(1e-10, 1e-6, 1e-3, 0.01, 0.05, 0.2, 0.45, 0.5, 0.6, 0.9, 0.975, 0.999, 1 - 1e-7)
for (nu in 1:30) uni <- rbind(uni, data.frame(fn = "qt", nu = nu, x = pq, ref = qt(pq, nu)))
for (nu in c(1, 2, 3, 4, 9, 30)) uni <- rbind(uni, data.frame(fn = "dt", nu = nu, x = tx, ref = dt(tx, nu)))
write_tab(uni, "mvn_adapt_univariate.tsv")

## Gauss-Legendre nodes: Golub-Welsch, then Newton on P_n to full precision.
legendre <- function(n) {
  i <- seq_len(n - 1); b <- i / sqrt(4 * i^2 - 1)
  J <- matrix(0, n, n); J[cbind(i, i + 1)] <- b; J[cbind(i + 1, i)] <- b
  x <- sort(eigen(J, symmetric = TRUE, only.values = TRUE)$values)
  for (it in 1:5) {
    p0 <- 1; p1 <- x
    for (k in 2:n) { p2 <- ((2 * k - 1) * x * p1 - (k - 1) * p0) / k; p0 <- p1; p1 <- p2 }
    dp <- n * (x * p1 - p0) / (x^2 - 1)
    x <- x - p1 / dp
  }
  p0 <- 1; p1 <- x
  for (k in 2:n) { p2 <- ((2 * k - 1) * x * p1 - (k - 1) * p0) / k; p0 <- p1; p1 <- p2 }
  dp <- n * (x * p1 - p0) / (x^2 - 1)
  h <- seq_len(n / 2)
  data.frame(points = n, i = h, x = x[h], w = (2 / ((1 - x^2) * dp^2))[h])
}
write_tab(do.call(rbind, lapply(c(6, 12, 20), legendre)), "mvn_adapt_legendre.tsv")

## Bivariate upper probabilities by one-dimensional integration.
bvn_upper <- function(h, k, r) {
  s <- sqrt(1 - r^2)
  integrate(function(x) dnorm(x) * pnorm((r * x - k) / s), h, Inf,
            rel.tol = 1e-13, abs.tol = 0, subdivisions = 1000)$value
}
bv <- expand.grid(h = c(-2, -0.5, 0.3, 1.7), k = c(-1.2, 0, 0.8, 2.6),
                  rho = c(-0.99, -0.93, -0.8, -0.5, -0.1, 0.1, 0.29, 0.31, 0.6, 0.74, 0.76, 0.9, 0.924, 0.926, 0.999))
bv$ref <- mapply(bvn_upper, bv$h, bv$k, bv$rho)
write_tab(bv, "mvn_adapt_bvn.tsv")

## Boxes for the normal cubature.  Miwa's algorithm (deterministic) for
## n <= 5; the equicorrelated boxes [-x, x]^n by one-dimensional integration.
# Miwa's grid needs finite limits: +-12 stand for infinity (beyond them lies
# less than 1e-32 of probability).
miwa <- function(lo, up, R) pmvnorm(pmax(lo, -12), pmin(up, 12), corr = R, algorithm = Miwa(steps = 4096))[1]
equi <- function(x, n, r) integrate(function(z) dnorm(z) *
  (pnorm((x - sqrt(r) * z) / sqrt(1 - r)) - pnorm((-x - sqrt(r) * z) / sqrt(1 - r)))^n,
  -Inf, Inf, rel.tol = 1e-13, abs.tol = 0)$value
eqR <- function(n, r) { R <- matrix(r, n, n); diag(R) <- 1; R }
rcorr <- function(n) { A <- matrix(rnorm(n * n), n); S <- crossprod(A) + diag(n) * 0.5; cov2cor(S) }
boxes <- list()
addbox <- function(name, l, u, code, R, ref = NULL) {
  L <- lim(l, u, code)
  if (is.null(ref)) ref <- miwa(L$lo, L$up, R)
  boxes[[length(boxes) + 1]] <<- data.frame(case = name, n = length(code), lower = lst(L$l), upper = lst(L$u),
    infin = paste(code, collapse = ","), correl = lst(lowtri(R)), ref = ref)
}
addbox("equi_3_0.4", rep(-2.5, 3), rep(2.5, 3), rep(2, 3), eqR(3, 0.4), equi(2.5, 3, 0.4))
addbox("equi_6_0.5", rep(-2, 6), rep(2, 6), rep(2, 6), eqR(6, 0.5), equi(2, 6, 0.5))
addbox("equi_10_0.3", rep(-3, 10), rep(3, 10), rep(2, 10), eqR(10, 0.3), equi(3, 10, 0.3))
addbox("negequi_4", rep(-1.5, 4), rep(1.5, 4), rep(2, 4), eqR(4, -0.3))
addbox("mixed_codes_4", c(-1, 0.2, -0.5, 0), c(1.2, 0, 2, 0.7), c(2, 1, 2, 0), rcorr(4))
addbox("infinite_one_5", c(-1, 0, -0.3, 0, -2), c(0.5, 1, 0, 0, 1), c(2, 0, 1, -1, 2), rcorr(5))
addbox("lower_orthant_5", rep(0, 5), c(0.3, -0.2, 1, 0.5, 1.5), rep(0, 5), rcorr(5))
addbox("two_sided_3", c(-0.7, -1.1, 0.1), c(0.9, 0.4, 1.9), rep(2, 3), rcorr(3))
# Singular: X2 = X1; the box is then that of the pair (X1, X3).  One of the
# twins has the smallest probability and is factored first; the other keeps
# exactly no variance of its own, and its missing limit lies inside the range
# of the first.
sing <- function(name, r, l1, u1, c1, l2, u2, c2, u3) {
  R <- matrix(c(1, 1, r, 1, 1, r, r, r, 1), 3)
  L1 <- lim(l1, u1, c1); L2 <- lim(l2, u2, c2)
  lo <- max(L1$lo, L2$lo); up <- min(L1$up, L2$up)
  ref <- miwa(c(lo, -Inf), c(up, u3), matrix(c(1, r, r, 1), 2))
  addbox(name, c(l1, l2, 0), c(u1, u2, u3), c(c1, c2, 0), R, ref)
  # The same, the twin with no variance left taken after the third.
  P <- c(1, 3, 2)
  addbox(paste0(name, "_last"), c(l1, 0, l2), c(u1, u3, u2), c(c1, 0, c2), R[P, P], ref)
}
# Two variables (closed form) under every pair of codes, also as the two
# finite ones among three.
R2 <- matrix(c(1, -0.45, -0.45, 1), 2)
for (c1 in 0:2) for (c2 in 0:2)
  addbox(sprintf("pair_codes_%d%d", c1, c2), c(-0.8, 0.1), c(1.1, 1.6), c(c1, c2), R2)
addbox("pair_among_three", c(-0.8, 0, 0.1), c(1.1, 0, 1.6), c(2, -1, 1), rcorr(3))
sing("singular_lower_twin", 0.5, 0, 0.6, 0, -0.3, 0, 1, 1.0)
sing("singular_upper_twin", -0.4, -0.6, 0, 1, 0, 0.4, 0, 0.9)
write_tab(do.call(rbind, boxes), "mvn_adapt_boxes.tsv")

## Lower orthants of covariance matrices with a mean: pmvnorm at a tight
## relative request (its error estimate kept); a diagonal covariance by the
## product of pnorm, which pmvnorm must match.
lows <- list()
addlow <- function(name, u, mu, S) {
  p <- pmvnorm(upper = u, mean = mu, sigma = S,
               algorithm = GenzBretz(maxpts = 1e7, abseps = 1e-300, releps = 1e-7))
  ref <- p[1]; referr <- attr(p, "error")
  if (all(S[lower.tri(S)] == 0)) {
    ref <- prod(pnorm((u - mu) / sqrt(diag(S))))
    stopifnot(abs(p[1] - ref) <= 1e-6 * ref)
    referr <- 0
  }
  lows[[length(lows) + 1]] <<- data.frame(case = name, n = length(u), u = lst(u), mean = lst(mu),
    sigma = lst(lowtri(S, TRUE)), ref = ref, referr = referr)
}
addlow("diagonal_3", c(1, 0.5, 4), c(0.2, -0.3, 1), diag(c(2, 0.5, 9)))
addlow("diagonal_10sd_below", c(-10, 0, 0), c(0, 0, 0), diag(3))
addlow("diagonal_10sd_below_scaled", c(-19, 2, 1), c(1, 1, 0), diag(c(4, 1, 2.25)))
C4 <- rcorr(4) * tcrossprod(c(1, 2, 0.5, 1.5))
addlow("correlated_4", c(1, 2.5, 0.2, -0.5), c(0.5, 1, 0, 0.3), C4)
C5 <- rcorr(5) * tcrossprod(c(0.7, 1, 1.3, 2, 1))
addlow("correlated_5_10sd_below", c(0, 1, 1.5, -19.5, 2), c(0, 0, 0.5, 0.5, 0), C5)
C3 <- rcorr(3)
addlow("correlated_3", c(0.4, -0.2, 1.1), c(0, 0, 0), C3)
write_tab(do.call(rbind, lows), "mvn_adapt_lower.tsv")

## Student t boxes (randomised lattice rule at a tight request).
tb <- list()
addt <- function(name, nu, l, u, code, R) {
  L <- lim(l, u, code)
  p <- pmvt(L$lo, L$up, df = nu, corr = R, algorithm = GenzBretz(maxpts = 2e7, abseps = 1e-10, releps = 0))
  tb[[length(tb) + 1]] <<- data.frame(case = name, nu = nu, n = length(code), lower = lst(L$l), upper = lst(L$u),
    infin = paste(code, collapse = ","), correl = lst(lowtri(R)), ref = p[1], referr = attr(p, "error"))
}
Rt3 <- rcorr(3); Rt4 <- rcorr(4); Rt5 <- rcorr(5)
for (nu in c(1, 3, 10)) {
  addt(sprintf("t%d_box_3", nu), nu, c(-1, -2, -0.5), c(1.5, 0.5, 2), rep(2, 3), Rt3)
  addt(sprintf("t%d_codes_4", nu), nu, c(-1, 0.3, 0, -0.8), c(2, 0, 0.6, 1), c(2, 1, 0, 2), Rt4)
  addt(sprintf("t%d_orthant_5", nu), nu, rep(0, 5), c(1, 0.5, 2, 0, 1.2), rep(0, 5), Rt5)
  addt(sprintf("t%d_pair", nu), nu, c(-0.5, 0), c(1, 0.8), c(2, 0), matrix(c(1, 0.6, 0.6, 1), 2))
}
write_tab(do.call(rbind, tb), "mvn_adapt_t.tsv")
