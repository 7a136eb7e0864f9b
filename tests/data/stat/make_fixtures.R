# Reference values for the statistical-function unit tests.
# Run from this folder:  Rscript make_fixtures.R
# Every table is tab-separated with one header line; numbers are written with
# 17 significant digits so that doubles round-trip.
source("common.R")

## Central chi-square upper tails, from moderate x into the 1e-300 region.
central <- do.call(rbind, lapply(c(1, 2, 3, 4, 5, 7, 10, 15, 25, 31, 39, 40, 41, 60, 100, 250, 1000),
  function(df) {
    k <- c(0.05, 0.3, 1, 2, 3, 5, 8, 10, 15, 20, 30, 50, 75, 100, 150, 200, 250, 300)
    x <- c(df * c(0.001, 0.05, 0.3, 0.9, 0.9995, 0.99999, 1, 1.00002, 1.0007, 1.1), qchisq(10^-k, df, lower.tail = FALSE))
    data.frame(df = df, x = x, q = pchisq(x, df, lower.tail = FALSE),
               p = pchisq(x, df, lower.tail = TRUE))
  }))
write_tab(central, "chisq_central.tsv")

## Non-central chi-square: exact tails, and the truncated Poisson sum that the
## library uses (A&S 26.4.25 summed outward from the heaviest term, each
## direction stopping once a term is below 1e-5 of the sum), written here
## directly from that description with R's own central tails.

nc <- expand.grid(x = c(0.01, 0.5, 1, 2, 3.84, 5, 10, 20, 35, 60, 100, 200),
                  df = c(1, 2, 5, 10, 30), ncp = c(0.001, 0.5, 2, 7.3, 25, 100))
nc$q_exact <- pchisq(nc$x, nc$df, ncp = nc$ncp, lower.tail = FALSE)
nc$p_series <- mapply(cumchn_ref, nc$x, nc$df, nc$ncp)
write_tab(nc[, c("df", "ncp", "x", "q_exact", "p_series")], "chisq_noncentral.tsv")

## Quantiles (lower-tail probability p).
qc <- expand.grid(p = c(1e-10, 0.001, 0.05, 0.3, 0.5, 0.9, 0.95, 0.999, 1 - 1e-9),
                  df = c(0.5, 1, 2, 7, 30, 150))
qc$x <- qchisq(qc$p, qc$df)
write_tab(qc, "qchisq_central.tsv")
qn <- expand.grid(p = c(0.05, 0.5, 0.95, 0.999), df = c(1, 3, 10), ncp = c(0.5, 4, 20))
qn$x_exact <- qchisq(qn$p, qn$df, ncp = qn$ncp)
# The quantile of that truncated sum, found to full accuracy.
qn$x_series <- mapply(function(p, df, ncp)
  uniroot(function(x) cumchn_ref(x, df, ncp) - p, c(1e-8, 1e4), tol = 1e-14)$root,
  qn$p, qn$df, qn$ncp)
write_tab(qn, "qchisq_noncentral.tsv")

## Densities, distribution functions and special functions.
rows <- list()
add <- function(fn, a1, a2 = NA, a3 = NA, a4 = NA, value) {
  rows[[length(rows) + 1]] <<- data.frame(fn = fn, a1 = a1, a2 = a2, a3 = a3, a4 = a4, value = value)
}
for (x in c(0, 1e-300, 1e-10, 0.001, 0.01, 0.05, 0.2, 0.5, 0.9, 0.999, 1))
  add("dbeta", x, 1, 25, NA, dbeta(x, 1, 25))
for (ab in list(c(3, 4), c(0.5, 0.5), c(2.5, 1.5), c(30, 70), c(1, 1), c(1.5, 25), c(200, 3)))
  for (x in c(1e-8, 0.01, 0.3, 0.5, 0.77, 0.999999))
    add("dbeta", x, ab[1], ab[2], NA, dbeta(x, ab[1], ab[2]))
for (df in c(0.5, 1, 2, 3, 10, 100))
  for (x in c(1e-12, 1e-3, 0.5, 1, 4, 30, 250, 1500))
    add("dchisq", x, df, NA, NA, dchisq(x, df))
for (s in list(c(2, 5, 5, 4), c(1, 3, 7, 5), c(0, 10, 20, 6), c(5, 50, 60, 20), c(30, 500, 700, 100),
               c(3, 1000, 1e6, 200), c(10, 30, 30, 40), c(0, 1, 5, 3), c(12, 40, 60, 20)))
  add("phyper", s[1], s[2], s[3], s[4], phyper(s[1], s[2], s[3], s[4]))
for (ab in list(c(1, 25), c(1e-310, 2), c(0.3, 0.7), c(5, 5), c(3, 12), c(11, 40), c(1e-20, 1e5),
                c(50, 1e8), c(0.5, 9.5), c(2.5, 9.9)))
  add("lbeta", ab[1], ab[2], NA, NA, lbeta(ab[1], ab[2]))
for (p in c(1e-300, 1e-100, 1e-20, 1e-10, 0.001, 0.02425, 0.2, 0.5, 0.8, 0.975, 0.999999, 1 - 1e-15))
  add("qnorm", p, NA, NA, NA, qnorm(p))
for (lp in c(-1e5, -700, -50, -1e-5))
  add("qnorm_log", lp, NA, NA, NA, qnorm(lp, log.p = TRUE))
for (x in c(-40, -37, -10, -5, -1, -0.3, 0, 0.5, 2, 6, 8.2, 30))
  add("pnorm_upper", x, NA, NA, NA, pnorm(x, lower.tail = FALSE))
for (x in c(-170.5, -3.7, -0.5, 0.001, 0.5, 1.5, 3.3, 10, 10.5, 40, 171.5))
  add("gamma", x, NA, NA, NA, gamma(x))
for (x in c(-200.5, -12.3, -0.7, 1e-308, 0.2, 3, 9.9, 10.1, 150, 1e7, 1e300))
  add("lgamma", x, NA, NA, NA, lgamma(x))
for (x in c(-0.9, -0.3, -1e-9 / 2, 1e-9, 3e-8, 0.01, 0.2, 0.374, 0.5, 3))
  add("log1p", x, NA, NA, NA, log1p(x))
for (x in c(-2, -0.5, -1e-9, 1e-12, 2e-8, 0.01, 0.3, 0.69, 0.8, 5))
  add("expm1", x, NA, NA, NA, expm1(x))
for (s in list(c(3, 10, 0.3), c(0, 8, 0.01), c(8, 8, 0.99), c(40, 100, 0.37), c(2, 1e4, 0.5)))
  add("dbinom", s[1], s[2], s[3], NA, dbinom(s[1], s[2], s[3]))
for (s in list(c(2, 5, 5, 4), c(7, 20, 30, 15), c(0, 3, 4, 2)))
  add("dhyper", s[1], s[2], s[3], s[4], dhyper(s[1], s[2], s[3], s[4]))
for (s in list(c(0.5, 2, 3), c(7, 0.8, 2), c(1e-5, 0.3, 1), c(100, 60, 1.5)))
  add("dgamma", s[1], s[2], s[3], NA, dgamma(s[1], s[2], scale = s[3]))
for (x in c(-0.5, -2.7, 1e-4, 1, 2.5, 10, 1e5)) add("digamma", x, NA, NA, NA, digamma(x))
write_tab(do.call(rbind, rows), "densities.tsv")

## 2x2 tables: Fisher's exact test and the chi-square statistic with Yates'
## correction subtracted from every |O - E| (also below 0.5), used only when
## every expected count is at least 5.
tabs <- list(c(0, 0, 0, 1), c(3, 1, 1, 3), c(5, 0, 0, 5), c(1, 2, 3, 4), c(0, 10, 10, 0), c(0, 5, 7, 9),
             c(10, 10, 10, 10), c(1, 9, 9, 1), c(12, 5, 7, 30), c(50, 40, 30, 60), c(0, 20, 0, 30),
             c(20, 0, 30, 0), c(8, 2, 1, 5), c(100, 3, 90, 12), c(6, 7, 8, 9), c(25, 25, 24, 26),
             c(0, 100, 5, 200), c(40, 1, 60, 2), c(7, 12, 0, 19), c(300, 200, 250, 260))
tt <- do.call(rbind, lapply(tabs, function(v) {
  m <- matrix(v, 2, 2, byrow = TRUE)
  n <- sum(m); E <- outer(rowSums(m), colSums(m)) / n
  fp <- fisher.test(m)$p.value
  use_fisher <- any(E < 5)
  stat_y <- sum((abs(m - E) - 0.5)^2 / E); stat_n <- sum((m - E)^2 / E)
  if (!use_fisher) {
    # chisq.test() caps the correction at |O - E|; both agree when |O - E| >= 0.5.
    if (all(abs(m - E) >= 0.5))
      stopifnot(abs(unname(suppressWarnings(chisq.test(m, correct = TRUE))$statistic) - stat_y) <= 1e-12 * max(stat_y, 1))
    stopifnot(abs(unname(suppressWarnings(chisq.test(m, correct = FALSE))$statistic) - stat_n) <= 1e-12 * max(stat_n, 1))
  }
  data.frame(a = v[1], b = v[2], c = v[3], d = v[4], fisher = fp, use_fisher = as.integer(use_fisher),
             stat_yates = stat_y, stat_plain = stat_n,
             pval_yates = if (use_fisher) fp else pchisq(stat_y, 1, lower.tail = FALSE))
}))
write_tab(tt, "table2x2.tsv")

## Adaptive integration (R's integrate runs QAGS / QAGI).
ig <- list(
  list("square",      function(x) x * x,                           0,    1,    100L, 1e-8, 1e-8),
  list("expneg",      function(x) exp(-x),                         0,    Inf,  100L, 1e-10, 1e-10),
  list("normal",      function(x) 0.3989422804014327 * exp(-0.5 * x * x), -Inf, Inf, 100L, 1e-10, 1e-10),
  list("normal_left", function(x) 0.3989422804014327 * exp(-0.5 * x * x), -Inf, 1.5, 100L, 1e-10, 1e-10),
  list("invsqrt",     function(x) 1 / sqrt(x),                     0,    1,    100L, 1e-10, 1e-10),
  list("logx",        function(x) log(x),                          0,    1,    100L, 1e-10, 1e-10),
  list("pi_inf",      function(x) 1 / ((x + 1) * sqrt(x)),         0,    Inf,  100L, 1e-10, 1e-10),
  list("osc",         function(x) sin(50 * x),                     0,    10,   10L,  1e-10, 1e-10),
  list("onepoint",    function(x) sin(50 * x),                     0,    10,   1L,   1e-10, 1e-10),
  list("pow09",       function(x) x^-0.9,                          0,    1,    100L, 1e-10, 1e-10),
  list("peak",        function(x) 1 / ((x - 0.3)^2 + 1e-4),        0,    1,    100L, 1e-12, 1e-12),
  list("chisq1_40",   function(x) exp(-x / 2) / sqrt(2 * pi * x) * (1 - exp(-x / 3)), 0, 40, 2000L, 1e-25, 1e-6),
  list("lorentz",     function(x) 1 / (1 + x * x),                 -Inf, Inf,  100L, 1e-12, 1e-12),
  list("divergent",   function(x) 1 / x,                           0,    1,    100L, 1e-10, 1e-10),
  list("slowdecay",   function(x) 1 / (1 + x),                     0,    Inf,  100L, 1e-10, 1e-10),
  list("pow15",       function(x) x^-1.5,                          0,    1,    100L, 1e-10, 1e-10),
  list("sin_inv",     function(x) sin(1 / x),                      0,    1,    100L, 1e-10, 1e-10),
  list("sqrt_pole",   function(x) abs(x - 1/3)^-0.5,               0,    1,    100L, 1e-10, 1e-10),
  list("sin_inf",     function(x) sin(x),                          0,    Inf,  100L, 1e-10, 1e-10),
  list("exp_tight",   function(x) exp(x),                          0,    1,    100L, 1e-300, 1e-14),
  list("log2sqrt",    function(x) x^-0.5 * log(x)^2,               0,    1,    100L, 0,     1e-13)
)
msgs <- c("OK", "maximum number of subdivisions reached", "roundoff error was detected",
          "extremely bad integrand behavior", "roundoff error is detected in the extrapolation table",
          "the integral is probably divergent", "the input is invalid")
it <- do.call(rbind, lapply(ig, function(c) {
  r <- integrate(c[[2]], c[[3]], c[[4]], subdivisions = c[[5]], abs.tol = c[[6]], rel.tol = c[[7]],
                 stop.on.error = FALSE)
  data.frame(name = c[[1]], lower = c[[3]], upper = c[[4]], limit = c[[5]], epsabs = c[[6]],
             epsrel = c[[7]], value = r$value, abserr = r$abs.error, subdivisions = r$subdivisions,
             code = match(r$message, msgs) - 1L)
}))
write_tab(it, "integrate.tsv")

## Numerical core of the DCDFLIB port against R's independent routines.
core <- list()
addc <- function(fn, a1, a2 = NA, value) core[[length(core) + 1]] <<- data.frame(fn = fn, a1 = a1, a2 = a2, value = value)
for (x in c(1e-300, 1e-5, 0.3, 0.5, 1.7, 2.5, 3.2, 5.9, 6, 6.5, 11.9, 12.5, 40, 1e5, 1e200)) addc("alngam", x, NA, lgamma(x))
for (x in c(1e-8, 0.5, 0.81, 1.5, 2.3, 4.5, 9.99, 10, 33.3, 1e6)) addc("gamln", x, NA, lgamma(x))
for (x in c(-0.2, 0.1, 0.59, 0.61, 1.25)) addc("gamln1", x, NA, lgamma(1 + x))
for (x in c(-0.5, -0.2, 0, 0.3, 0.5, 0.9, 1.2, 1.5)) addc("gam1", x, NA, 1 / gamma(x + 1) - 1)
for (x in c(-0.5, 0.001, 0.7, 1, 1.5, 2.5, 7.3, 14.9, 15, 20.5, 100.2, 170.1, -15.5, -20.25, -100.7)) addc("Xgamm", x, NA, gamma(x))
for (ab in list(c(0.5, 0.7), c(0.3, 9), c(1.5, 1.8), c(1.5, 5), c(1.2, 30), c(3.5, 6), c(4.2, 20), c(6, 2000),
                c(9, 12), c(20, 1e4), c(1e-5, 1e-5))) addc("betaln", ab[1], ab[2], lbeta(ab[1], ab[2]))
for (ab in list(c(8, 9), c(10, 100), c(50, 8.5), c(1e3, 1e4))) addc("algdiv", ab[1], ab[2], lgamma(ab[2]) - lgamma(ab[1] + ab[2]))
for (x in c(-7.3, -2.5, -0.6, 1e-10, 0.2, 0.5, 1, 1.4616321449683623, 2.9, 3.1, 50, 1e8)) addc("psi", x, NA, digamma(x))
for (s in list(c(0.5, 0.3), c(3, 2.5), c(19.9, 25), c(20, 18), c(150, 170), c(0.01, 5))) addc("rcomp", s[1], s[2], exp(-s[2] + s[1] * log(s[2]) - lgamma(s[1])))
for (z in c(0.5, 3, 6, 6.5, 20, 45)) addc("dstrem", z, NA, lgamma(z) - (0.91893853320467274178 + (z - 0.5) * log(z) - z))
for (x in c(-6, -4.5, -1, -0.3, 0, 0.2, 0.5, 0.7, 2, 3.9, 4.1, 5, 5.7, 6)) addc("erf1", x, NA, 2 * pnorm(x * sqrt(2)) - 1)
for (x in c(-6, -5.5, -2, -0.4, 0.1, 0.5, 1, 3, 4.5, 10, 26.5)) addc("erfc1_0", x, NA, 2 * pnorm(-x * sqrt(2)))
for (x in c(-3, -1, 0.3, 2, 5, 10, 20)) addc("erfc1_1", x, NA, exp(x * x) * 2 * pnorm(-x * sqrt(2)))
for (x in c(-3, -0.15, -1e-3, 1e-12, 0.05, 0.15, 0.2, 3)) addc("rexp", x, NA, expm1(x))
for (x in c(0.05, 0.62, 0.75, 0.85, 1.2, 1.25, 1.5, 1.6, 3, 1e5)) addc("rlog", x, NA, (x - 1) - log1p(x - 1))
for (x in c(-0.38, -0.25, -0.18, 0.1, 0.2, 0.5, 0.6, 3)) addc("rlog1", x, NA, x - log1p(x))
for (x in c(-0.9, -0.375, -1e-6, 1e-12, 0.2, 0.375, 0.4, 100)) addc("alnrel", x, NA, log1p(x))
for (x in c(-40, -38, -20, -9, -5.6, -2, -0.6629, -1e-17, 0.3, 0.9, 3, 5.66, 7, 12, 37)) addc("cumnor", x, NA, pnorm(x))
for (p in c(1e-300, 1e-50, 1e-8, 0.02, 0.3, 0.5, 0.8, 0.975, 1 - 1e-10)) addc("dinvnr", p, NA, qnorm(p))
for (x in c(5, 7.5, -12, 30, 100)) addc("dlanor", x, NA, pnorm(abs(x), lower.tail = FALSE, log.p = TRUE))
write_tab(do.call(rbind, core), "dcdf_core.tsv")

## Rank-sum and Kolmogorov-Smirnov tests on deterministic samples with ties
## (the same formulas generate them in the unit test).
samp_x <- function(n) ((1:n) * 7) %% 13 + 0.25 * ((1:n) %% 3)
samp_y <- function(n) ((1:n) * 5) %% 11 + 0.5 * ((1:n) %% 2)
rk <- do.call(rbind, lapply(list(c(5, 7), c(12, 9), c(30, 41), c(100, 80)), function(s) {
  x <- samp_x(s[1]); y <- samp_y(s[2])
  w <- suppressWarnings(wilcox.test(x, y, exact = FALSE, correct = TRUE))
  k <- suppressWarnings(ks.test(x, y, exact = FALSE))
  data.frame(nx = s[1], ny = s[2], ranksum_p = w$p.value, ks_d = unname(k$statistic), ks_p = k$p.value)
}))
write_tab(rk, "ranktests.tsv")
# Kolmogorov distribution upper tail 2 sum (-1)^(j-1) exp(-2 j^2 z^2), many terms.
kz <- c(0.25, 0.4, 0.6, 0.75, 0.76, 0.9, 1.2, 1.8, 2.5, 4, 6.8)
kp <- sapply(kz, function(z) if (z < 0.3) 1 - sqrt(2 * pi) / z * sum(exp(-(2 * (1:50) - 1)^2 * pi^2 / (8 * z^2)))
                             else 2 * sum((-1)^(0:199) * exp(-2 * (1:200)^2 * z^2)))
write_tab(data.frame(z = kz, p = kp), "kolmogorov.tsv")
