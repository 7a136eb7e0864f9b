# Reference values for the DCDFLIB distribution routines (beta, binomial, F,
# non-central F, gamma, negative binomial, normal, Poisson, t), the incomplete
# beta ratio and the inverse incomplete gamma ratio.
# Run from this folder:  Rscript dcdf_dist_reference.R
source("common.R")

## Distribution rows: the routine, P, Q and the routine's arguments after Q in
## its own order (a1..a4).  Each row is self-consistent: P and Q are R's lower
## and upper tails at the arguments, so any mode can be checked against the
## row.  `modes` lists the inversions to check on that row, far tails (down
## to 1e-300) included; a tail that underflows to 0 fixes no argument, and
## its rows check mode 1 only.
rows <- list()
add <- function(fn, p, q, a1, a2, a3 = NA, a4 = NA, modes) {
  if (min(p, q) == 0) modes <- "1"
  rows[[length(rows) + 1]] <<- data.frame(fn = fn, modes = modes, p = p, q = q,
                                          a1 = a1, a2 = a2, a3 = a3, a4 = a4)
}

# Beta: X, Y, A, B.  X from both far tails; y = 1 - x.
for (ab in list(c(0.5, 0.5), c(2, 3), c(0.05, 4), c(30, 70), c(150, 140), c(1.5, 25)))
  for (pp in c(1e-250, 1e-100, 1e-30, 1e-6, 0.2, 0.5, 0.8, 1 - 1e-6)) {
    a <- ab[1]; b <- ab[2]
    x <- if (pp < 0.5) qbeta(pp, a, b) else 1 - qbeta(1 - pp, b, a)
    if (x <= 0 || x >= 1) next
    p <- pbeta(x, a, b); q <- pbeta(x, a, b, lower.tail = FALSE)
    add("cdfbet", p, q, x, 1 - x, a, b, "1234")
  }
# The upper tail far out: Q below 1e-250.
add("cdfbet", pbeta(0.9, 3, 6000), pbeta(0.9, 3, 6000, lower.tail = FALSE), 0.9, 1 - 0.9, 3, 6000, "12")
add("cdfbet", pbeta(0.5, 3, 600), pbeta(0.5, 3, 600, lower.tail = FALSE), 0.5, 0.5, 3, 600, "1234")

# Binomial: S, XN, PR, OMPR.  Integer S against pbinom; non-integer S is the
# continuous S that the beta relation gives for a chosen P (uniroot).
for (s in list(c(0, 10, 0.3), c(3, 10, 0.3), c(9, 10, 0.3), c(40, 100, 0.37), c(2, 1000, 0.2),
               c(990, 1000, 0.6), c(900, 1000, 0.6), c(15, 20, 0.999), c(7, 50, 1e-4)))
  add("cdfbin", pbinom(s[1], s[2], s[3]), pbinom(s[1], s[2], s[3], lower.tail = FALSE),
      s[1], s[2], s[3], 1 - s[3], "1234")
binS <- function(p, xn, pr) uniroot(function(s) pbeta(pr, s + 1, xn - s, lower.tail = FALSE) - p,
                                    c(0, xn - 1e-9), tol = 1e-13)$root
for (s in list(c(0.3, 20, 0.4), c(0.9, 20, 0.4), c(1e-20, 200, 0.7), c(1 - 1e-12, 60, 0.2))) {
  S <- binS(s[1], s[2], s[3])
  add("cdfbin", pbeta(s[3], S + 1, s[2] - S, lower.tail = FALSE), pbeta(s[3], S + 1, s[2] - S),
      S, s[2], s[3], 1 - s[3], "12")
}

# F: F, DFN, DFD.  The F is not monotone in its degrees of freedom in
# general, and the DFN and DFD searches assume it is: they are checked only
# where P is monotone in that df over the search range.
monotone <- function(g) {
  d <- diff(g); slack <- 1e-13 * pmax(abs(g[-1]), 1e-300)
  all(d >= -slack) || all(d <= slack)
}
dfGrid <- c(1e-300, 10^seq(-5, 12, by = 0.05), 1e300)
for (d in list(c(1, 1), c(3, 10), c(10, 3), c(0.5, 40), c(200, 300)))
  for (pp in c(1e-250, 1e-100, 1e-40, 1e-5, 0.3, 0.5, 0.9, 1 - 1e-9)) {
    f <- qf(pp, d[1], d[2])
    modes <- paste0("12", if (monotone(pf(f, dfGrid, d[2]))) "3", if (monotone(pf(f, d[1], dfGrid))) "4")
    add("cdff", pf(f, d[1], d[2]), pf(f, d[1], d[2], lower.tail = FALSE), f, d[1], d[2], NA, modes)
  }
add("cdff", pf(1e5, 4, 30), pf(1e5, 4, 30, lower.tail = FALSE), 1e5, 4, 30, NA, "12")

# Gamma: X, SHAPE, SCALE, with SCALE a rate.
for (g in list(c(0.5, 1), c(1, 2), c(3.5, 0.25), c(40, 3), c(0.02, 1), c(900, 1.5)))
  for (pp in c(1e-200, 1e-120, 1e-8, 0.1, 0.5, 0.95, 1 - 1e-10)) {
    x <- qgamma(pp, g[1], rate = g[2])
    if (x <= 0) next
    add("cdfgam", pgamma(x, g[1], rate = g[2]), pgamma(x, g[1], rate = g[2], lower.tail = FALSE),
        x, g[1], g[2], NA, "1234")
  }
add("cdfgam", pgamma(300, 4, rate = 1), pgamma(300, 4, rate = 1, lower.tail = FALSE), 300, 4, 1, NA, "124")
add("cdfgam", pgamma(250, 4, rate = 1), pgamma(250, 4, rate = 1, lower.tail = FALSE), 250, 4, 1, NA, "1234")

# Negative binomial: S, XN, PR, OMPR (S failures before the XN-th success).
for (s in list(c(0, 3, 0.5), c(4, 3, 0.5), c(20, 2.5, 0.3), c(100, 10, 0.05), c(2, 50, 0.9),
               c(3, 1, 0.999), c(500, 5, 0.2), c(200, 5, 0.3)))
  add("cdfnbn", pnbinom(s[1], size = s[2], prob = s[3]),
      pnbinom(s[1], size = s[2], prob = s[3], lower.tail = FALSE), s[1], s[2], s[3], 1 - s[3], "1234")

# Normal: X, MEAN, SD.
for (m in list(c(0, 1), c(3, 2), c(-100, 0.01), c(1e4, 300)))
  for (z in c(-37, -20, -8, -1.3, 0.4, 2, 9, 20, 30)) {
    x <- m[1] + z * m[2]
    add("cdfnor", pnorm(x, m[1], m[2]), pnorm(x, m[1], m[2], lower.tail = FALSE), x, m[1], m[2], NA, "1234")
  }

# Poisson: S, XLAM.
# (S = 0 is the end of the S search's range: only XLAM is searched there.)
for (s in list(c(0, 0.5), c(3, 2.5), c(10, 30), c(60, 25), c(1000, 950), c(2, 1e-5), c(400, 100),
               c(5, 200), c(280, 100)))
  add("cdfpoi", ppois(s[1], s[2]), ppois(s[1], s[2], lower.tail = FALSE), s[1], s[2], NA, NA,
      if (s[1] == 0) "13" else "123")

# t: T, DF.
# (df 0.01 and 0.3 put |T| beyond 1e154, where T^2 overflows.)
for (df in c(0.01, 0.3, 0.7, 1, 3, 10, 45, 1e4))
  for (pp in c(1e-250, 1e-100, 1e-7, 0.001, 0.025, 0.3, 0.5, 0.8, 0.975, 1 - 1e-9)) {
    t <- qt(pp, df)
    if (!is.finite(t)) next
    # The median T = 0 is found only to about 1e-16 absolute, and DF only
    # where P moves with DF: T away from 0, and |T| below 1e10 (beyond it,
    # DF / (DF + T^2) underflows at the search's lower end, DF = 1e-300).
    modes <- if (pp == 0.5) "1" else if (df > 1000 || abs(t) > 1e10) "12" else "123"
    add("cdft", pt(t, df), pt(t, df, lower.tail = FALSE), t, df, NA, NA, modes)
  }
# DF of a chosen P at a given T: uniroot on pt.
for (s in list(c(0.99, 3.1), c(0.01, -2.5), c(1e-6, -12))) {
  df <- uniroot(function(d) pt(s[2], d) - s[1], c(0.05, 1e6), tol = 1e-13)$root
  add("cdft", pt(s[2], df), pt(s[2], df, lower.tail = FALSE), s[2], df, NA, NA, "123")
}
# Far tails met by the zero finder with function values near 1e-200 and
# 1e-300, whose products underflow.
t <- qt(1e-200, 100)
add("cdft", pt(t, 100), pt(t, 100, lower.tail = FALSE), t, 100, NA, NA, "12")
f <- qf(1e-300, 1.5, 1000, lower.tail = FALSE)
add("cdff", pf(f, 1.5, 1000), pf(f, 1.5, 1000, lower.tail = FALSE), f, 1.5, 1000, NA, "12")
# Binomial S for fewer than 5 trials (the search's usual start, 5, lies
# outside [0, XN]).
for (xn in 1:4) {
  S <- binS(0.5, xn, 0.9)
  add("cdfbin", pbeta(0.9, S + 1, xn - S, lower.tail = FALSE), pbeta(0.9, S + 1, xn - S), S, xn, 0.9, 0.1, "12")
}
write_tab(do.call(rbind, rows), "dcdf_dist.tsv")

## Limits at infinity.  Each row: the routine, its mode, P, Q and arguments
## a1..a4 as in dcdf_dist.tsv (the unknowns NA), and `want`, R's value of the
## first unknown (P in mode 1).  Where R refuses an infinite argument, R's
## value at 1e15 (or 1e300) stands for the limit.  A quantile that R puts at
## -Inf or +Inf is an inversion that ends below or above its range.  `tol`
## is the relative accuracy asked for (the non-central chi-square sum behind
## an infinite DFD of the non-central F stops at about 1e-5).
lim <- list()
addl <- function(fn, which, p, q, a1, a2, a3 = NA, a4 = NA, want, tol = 1e-8)
  lim[[length(lim) + 1]] <<- data.frame(fn = fn, which = which, p = p, q = q, a1 = a1, a2 = a2, a3 = a3,
                                        a4 = a4, want = want, tol = tol)
# Mode 1: a variable at +-infinity, an infinite df, shape, trial count or
# non-centrality.
addl("cdft", 1, NA, NA, Inf, 3, want = pt(Inf, 3))
addl("cdft", 1, NA, NA, -Inf, 3, want = pt(-Inf, 3))
addl("cdft", 1, NA, NA, 1, Inf, want = pt(1, Inf))
addl("cdft", 1, NA, NA, -2, Inf, want = pt(-2, Inf))
addl("cdft", 1, NA, NA, Inf, Inf, want = pt(Inf, Inf))
addl("cdfnor", 1, NA, NA, Inf, 3, 2, want = pnorm(Inf, 3, 2))
addl("cdfnor", 1, NA, NA, -Inf, 3, 2, want = pnorm(-Inf, 3, 2))
addl("cdfnor", 1, NA, NA, 2, Inf, 4, want = pnorm(2, Inf, 4))
addl("cdfnor", 1, NA, NA, 2, -Inf, 4, want = pnorm(2, -Inf, 4))
addl("cdfnor", 1, NA, NA, 2, 3, Inf, want = pnorm(2, 3, Inf))
addl("cdfgam", 1, NA, NA, Inf, 3, 1, want = pgamma(Inf, 3))
addl("cdfgam", 1, NA, NA, 2, Inf, 1, want = pgamma(2, Inf))
addl("cdfgam", 1, NA, NA, 2, 3, Inf, want = pgamma(2, 3, rate = 1e300))
addl("cdfchi", 1, NA, NA, Inf, 3, want = pchisq(Inf, 3))
addl("cdfchi", 1, NA, NA, 2, Inf, want = pchisq(2, Inf))
addl("cdfchn", 1, NA, NA, Inf, 3, 1, want = pchisq(Inf, 3, ncp = 1))
addl("cdfchn", 1, NA, NA, 2, Inf, 1, want = pchisq(2, 1e15, ncp = 1))
addl("cdfchn", 1, NA, NA, 2, 3, Inf, want = pchisq(2, 3, ncp = 1e15))
addl("cdff", 1, NA, NA, Inf, 3, 4, want = pf(Inf, 3, 4))
addl("cdff", 1, NA, NA, 2, Inf, 4, want = pf(2, Inf, 4))
addl("cdff", 1, NA, NA, 2, 3, Inf, want = pf(2, 3, Inf))
for (f in c(0.5, 1, 2)) addl("cdff", 1, NA, NA, f, Inf, Inf, want = pf(f, Inf, Inf))
addl("cdffnc", 1, NA, NA, Inf, 3, 4, 1, want = pf(Inf, 3, 4, ncp = 1))
addl("cdffnc", 1, NA, NA, 2, Inf, 4, 1, want = pf(2, 1e15, 4, ncp = 1))
addl("cdffnc", 1, NA, NA, 2, 3, Inf, 1, want = pf(2, 3, Inf, ncp = 1), tol = 1e-5)
addl("cdffnc", 1, NA, NA, 2, 3, 4, Inf, want = pf(2, 3, 4, ncp = 1e15))
addl("cdfbet", 1, NA, NA, 0.4, 0.6, Inf, 3, want = pbeta(0.4, Inf, 3))
addl("cdfbet", 1, NA, NA, 0.4, 0.6, 2, Inf, want = pbeta(0.4, 2, Inf))
addl("cdfbet", 1, NA, NA, 0.4, 0.6, Inf, Inf, want = pbeta(0.4, Inf, Inf))
addl("cdfbet", 1, NA, NA, 0.6, 0.4, Inf, Inf, want = pbeta(0.6, Inf, Inf))
addl("cdfbin", 1, NA, NA, 3, Inf, 0.4, 0.6, want = pbinom(3, 1e15, 0.4))
addl("cdfnbn", 1, NA, NA, Inf, 3, 0.4, 0.6, want = pnbinom(Inf, 3, 0.4))
addl("cdfnbn", 1, NA, NA, 3, Inf, 0.4, 0.6, want = pnbinom(3, 1e15, 0.4))
addl("cdfpoi", 1, NA, NA, Inf, 2, want = ppois(Inf, 2))
addl("cdfpoi", 1, NA, NA, 2, Inf, want = ppois(2, Inf))
# Inversions at infinite df, and the t quantile at df = 1e-100 and 0.01,
# which R puts at -Inf or +Inf (the median is 0 for every df).
addl("cdft", 2, 0.3, 0.7, NA, Inf, want = qt(0.3, Inf))
addl("cdff", 2, 0.3, 0.7, NA, Inf, 4, want = qf(0.3, Inf, 4))
addl("cdff", 2, 0.3, 0.7, NA, 3, Inf, want = qf(0.3, 3, Inf))
addl("cdft", 2, 0.3, 0.7, NA, 1e-100, want = qt(0.3, 1e-100))
addl("cdft", 2, 0.7, 0.3, NA, 1e-100, want = qt(0.7, 1e-100))
addl("cdft", 2, 0.5, 0.5, NA, 1e-100, want = 0)
addl("cdft", 2, 1e-5, 1 - 1e-5, NA, 0.01, want = qt(1e-5, 0.01))
write_tab(do.call(rbind, lim), "dcdf_limits.tsv")

## Non-central F: the Poisson mixture of beta ratios that defines it, summed
## with R's pbeta (each tail in its own right) far past the Poisson mass, and
## R's pf(ncp=) (whose own algorithm stops at about 1e-9 absolute).
pnf_mixture <- function(f, dfn, dfd, ncp, lower) {
  x <- dfn * f / (dfn * f + dfd)
  lam <- ncp / 2
  k <- 0:ceiling(lam + 40 * sqrt(lam) + 100)
  sum(dpois(k, lam) * pbeta(x, dfn / 2 + k, dfd / 2, lower.tail = lower))
}
fnc <- expand.grid(f = c(0.05, 0.7, 1.5, 3, 5, 12, 20, 100), dfn = c(1, 3, 4, 10), dfd = c(5, 10, 20, 60),
                   ncp = c(0.3, 2, 5, 10, 33, 50, 100, 200))
fnc$p_mixture <- mapply(pnf_mixture, fnc$f, fnc$dfn, fnc$dfd, fnc$ncp, TRUE)
fnc$q_mixture <- mapply(pnf_mixture, fnc$f, fnc$dfn, fnc$dfd, fnc$ncp, FALSE)
fnc$p_R <- pf(fnc$f, fnc$dfn, fnc$dfd, ncp = fnc$ncp)
write_tab(fnc, "dcdf_fnc.tsv")

## bratio: w = I_x(a, b) and w1 = 1 - I_x(a, b) from pbeta, over every branch
## of the method selection (the label names the branch the case is meant for).
br <- list()
addb <- function(branch, a, b, x)
  br[[length(br) + 1]] <<- data.frame(branch = branch, a = a, b = b, x = x, y = 1 - x,
                                      w = pbeta(x, a, b), w1 = pbeta(x, a, b, lower.tail = FALSE))
addb("both_tiny", 1e-20, 3e-20, 0.3)
addb("fpser", 2, 1e-17, 0.3)
addb("fpser_swapped", 1e-17, 2, 0.7)
addb("apser", 1e-17, 2, 0.3)
addb("apser_swapped", 2, 1e-17, 0.8)
addb("bpser_small", 0.5, 0.7, 0.3)
addb("bpser_small_swapped", 0.5, 0.7, 0.7)
addb("bpser_pow", 0.1, 0.5, 0.2)
addb("bpser_y_small", 0.05, 0.5, 0.4)
addb("bup_bgrat_small", 0.01, 0.5, 0.2)
addb("bup_bgrat_small_swapped", 0.5, 0.01, 0.8)
addb("bpser_b_le_1", 5, 0.5, 0.3)
addb("bpser_y_mixed", 0.5, 5, 0.4)
addb("bpser_low_x", 0.5, 5, 0.05)
addb("bgrat_b_gt_15", 0.5, 30, 0.2)
addb("bup_bgrat_mixed", 0.5, 5, 0.2)
addb("bup_bgrat_mixed_swapped", 5, 0.5, 0.8)
addb("bgrat_far", 500, 0.5, 0.999)
addb("bpser_large", 2, 3, 0.2)
addb("bup_bpser", 2, 10, 0.15)
addb("bup_bgrat_large", 30, 5, 0.8)
addb("bup_bup_bgrat", 12, 2, 0.8)
addb("bfrac", 50, 60, 0.4)
addb("bfrac_swapped", 60, 50, 0.7)
addb("bfrac_lambda", 200, 300, 0.3)
addb("basym", 200, 300, 0.4)
addb("basym_big", 1000, 1500, 0.401)
addb("basym_swapped", 1500, 1000, 0.599)
addb("tail_lower", 1.01, 2, 1e-300)
addb("tail_lower_large", 120, 60, 0.00118)
addb("tail_upper_large", 60, 120, 0.99882)
addb("tail_upper_small", 0.5, 1300, 0.42)
write_tab(do.call(rbind, br), "dcdf_bratio.tsv")

## gaminv: x with P(a, x) = p, from both tails (q given for the upper tail).
gi <- list()
for (a in c(0.01, 0.3, 0.5, 1, 1.7, 5, 40, 700))
  for (pp in c(1e-100, 1e-6, 0.05, 0.5, 0.9, 1 - 1e-12)) {
    x <- if (pp < 0.5) qgamma(pp, a) else qgamma(1 - pp, a, lower.tail = FALSE)
    if (x <= 0 || !is.finite(x)) next
    gi[[length(gi) + 1]] <- data.frame(a = a, p = pgamma(x, a), q = pgamma(x, a, lower.tail = FALSE), x = x)
  }
write_tab(do.call(rbind, gi), "dcdf_gaminv.tsv")
