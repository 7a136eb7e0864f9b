# R's side of the sweep fixture (run by make_dcdf_sweep.py, not by hand).
#   Rscript dcdf_sweep_R.R points OUT   the sweep's base points
#   Rscript dcdf_sweep_R.R refs IN OUT  R's value for each row it can answer
#
# Base points: for every routine, parameters log-uniform over wide ranges
# (shapes and degrees of freedom 1e-3 to 1e6, non-centralities 1e-3 to 1e5),
# and the variable (X, F, T, S's probability, ...) put at a tail drawn
# log-uniform between 1e-300 and 1/2 on either side by R's quantile function;
# a quarter of the points take the variable log-uniform instead, down to the
# smallest doubles, for the corners a quantile never reaches.  The exact tails
# at these points are computed afterwards in 60 digits.
source("common.R")
args <- commandArgs(trailingOnly = TRUE)
suppressWarnings(RNGversion("4.0.0"))
set.seed(20261216)

lu <- function(lo, hi) 10^runif(1, log10(lo), log10(hi))
tailv <- function() 10^runif(1, -300, log10(0.5))
ok <- function(v) is.finite(v)

points <- function() {
  rows <- list()
  add <- function(fn, a1, a2, a3 = NA, a4 = NA)
    rows[[length(rows) + 1]] <<- data.frame(fn = fn, a1 = a1, a2 = a2, a3 = a3, a4 = a4)
  direct <- function() runif(1) < 0.25
  for (k in 1:150) {  # central chi-square: X, DF
    df <- lu(1e-3, 1e6); lw <- runif(1) < 0.5
    x <- if (direct()) lu(1e-308, 1e8) else qchisq(tailv(), df, lower.tail = lw)
    if (ok(x) && x > 0) add("cdfchi", x, df)
  }
  for (k in 1:150) {  # non-central chi-square: X, DF, PNONC
    df <- lu(1e-3, 1e6); nc <- lu(1e-3, 1e5); lw <- runif(1) < 0.5
    x <- if (direct()) lu(1e-308, 1e8) else suppressWarnings(qchisq(tailv(), df, nc, lower.tail = lw))
    if (ok(x) && x > 0) add("cdfchn", x, df, nc)
  }
  for (k in 1:150) {  # beta: X, Y, A, B; the smaller of X and Y is exact
    a <- lu(1e-3, 1e6); b <- lu(1e-3, 1e6); t <- tailv(); lw <- runif(1) < 0.5
    x <- qbeta(t, a, b, lower.tail = lw); y <- qbeta(t, b, a, lower.tail = !lw)
    if (!ok(x) || !ok(y) || x <= 0 || y <= 0) next
    if (x <= y) add("cdfbet", x, 1 - x, a, b) else add("cdfbet", 1 - y, y, a, b)
  }
  pair <- function(fn, s, xn, sa, sb, t, lw) {
    # PR from I_PR(sa, sb) = t (lower or upper), the smaller of PR and OMPR exact.
    pr <- qbeta(t, sa, sb, lower.tail = lw); ompr <- qbeta(t, sb, sa, lower.tail = !lw)
    if (!ok(pr) || !ok(ompr) || pr <= 0 || ompr <= 0) return()
    if (pr <= ompr) add(fn, s, xn, pr, 1 - pr) else add(fn, s, xn, 1 - ompr, ompr)
  }
  for (k in 1:130) {  # binomial: S, XN, PR, OMPR (S continuous); Q = I_PR(S + 1, XN - S)
    xn <- lu(1e-3, 1e6); s <- if (runif(1) < 0.5) xn * runif(1) else xn * lu(1e-6, 1)
    if (runif(1) < 0.2) s <- floor(s)
    if (s >= xn) next
    pair("cdfbin", s, xn, s + 1, xn - s, tailv(), runif(1) < 0.5)
  }
  for (k in 1:130) {  # negative binomial: S, XN, PR, OMPR; P = I_PR(XN, S + 1)
    xn <- lu(1e-3, 1e6); s <- if (runif(1) < 0.2) floor(lu(1, 1e6)) else lu(1e-3, 1e6)
    pair("cdfnbn", s, xn, xn, s + 1, tailv(), runif(1) < 0.5)
  }
  for (k in 1:130) {  # F: F, DFN, DFD
    d1 <- lu(1e-3, 1e6); d2 <- lu(1e-3, 1e6); lw <- runif(1) < 0.5
    f <- if (direct()) lu(1e-308, 1e300) else qf(tailv(), d1, d2, lower.tail = lw)
    if (ok(f) && f > 0) add("cdff", f, d1, d2)
  }
  for (k in 1:110) {  # non-central F: F, DFN, DFD, PNONC
    d1 <- lu(1e-3, 1e6); d2 <- lu(1e-3, 1e6); nc <- lu(1e-3, 1e4); lw <- runif(1) < 0.5
    f <- if (direct()) lu(1e-308, 1e300) else suppressWarnings(qf(tailv(), d1, d2, nc, lower.tail = lw))
    if (ok(f) && f > 0) add("cdffnc", f, d1, d2, nc)
  }
  for (k in 1:120) {  # gamma: X, SHAPE, SCALE (a rate: the variable is X * SCALE)
    sh <- lu(1e-3, 1e6); sc <- lu(1e-5, 1e5); lw <- runif(1) < 0.5
    x <- if (direct()) lu(1e-308, 1e8) / sc else qgamma(tailv(), sh, lower.tail = lw) / sc
    if (ok(x) && x > 0) add("cdfgam", x, sh, sc)
  }
  for (k in 1:80) {  # normal: X, MEAN, SD
    m <- sample(c(-1, 1), 1) * lu(1e-3, 1e3); sd <- lu(1e-3, 1e3)
    x <- qnorm(tailv(), m, sd, lower.tail = runif(1) < 0.5)
    if (ok(x)) add("cdfnor", x, m, sd)
  }
  for (k in 1:110) {  # Poisson: S, XLAM; P = Q_gamma(XLAM; S + 1)
    s <- lu(1e-3, 1e6); if (runif(1) < 0.3) s <- floor(s)
    xl <- qgamma(tailv(), s + 1, lower.tail = runif(1) < 0.5)
    if (ok(xl) && xl > 0) add("cdfpoi", s, xl)
  }
  for (k in 1:130) {  # t: T, DF
    df <- lu(1e-3, 1e6)
    t <- if (direct()) sample(c(-1, 1), 1) * lu(1e-300, 1e300) else qt(tailv(), df, lower.tail = runif(1) < 0.5)
    if (ok(t) && t != 0) add("cdft", t, df)
  }
  for (k in 1:120) {  # two-sided t p-value: T, DF
    df <- lu(1e-3, 1e6)
    t <- if (direct()) lu(1e-300, 1e300) else qt(tailv() / 2, df, lower.tail = FALSE)
    if (ok(t)) add("ttwo", sample(c(-1, 1), 1) * t, df)
  }
  do.call(rbind, rows)
}

# R's answer to a row: mode 1 the two tails, mode 2 (and the Poisson's
# XLAM) the quantile on the smaller tail; NA where R has no routine.
refs <- function(d) {
  r1 <- r2 <- rep(NA_real_, nrow(d))
  for (i in seq_len(nrow(d))) {
    fn <- d$fn[i]; w <- d$which[i]; p <- d$p[i]; q <- d$q[i]
    a1 <- d$a1[i]; a2 <- d$a2[i]; a3 <- d$a3[i]; a4 <- d$a4[i]
    lw <- isTRUE(p <= q); t <- if (lw) p else q
    v <- suppressWarnings(tryCatch(switch(fn,
      cdfchi = if (w == 1) c(pchisq(a1, a2), pchisq(a1, a2, lower.tail = FALSE))
               else if (w == 2) qchisq(t, a2, lower.tail = lw),
      cdfchn = if (w == 1) c(pchisq(a1, a2, a3), pchisq(a1, a2, a3, lower.tail = FALSE))
               else if (w == 2) qchisq(t, a2, a3, lower.tail = lw),
      cdfbet = if (w == 1) c(pbeta(a1, a3, a4), pbeta(a1, a3, a4, lower.tail = FALSE))
               else if (w == 2) { x <- qbeta(t, a3, a4, lower.tail = lw); c(x, 1 - x) },
      cdfbin = if (w == 1) c(pbeta(a3, a1 + 1, a2 - a1, lower.tail = FALSE), pbeta(a3, a1 + 1, a2 - a1)),
      cdfnbn = if (w == 1) c(pbeta(a3, a2, a1 + 1), pbeta(a3, a2, a1 + 1, lower.tail = FALSE)),
      cdff = if (w == 1) c(pf(a1, a2, a3), pf(a1, a2, a3, lower.tail = FALSE))
             else if (w == 2) qf(t, a2, a3, lower.tail = lw),
      cdffnc = if (w == 1) c(pf(a1, a2, a3, a4), pf(a1, a2, a3, a4, lower.tail = FALSE))
               else if (w == 2) qf(t, a2, a3, a4, lower.tail = lw),
      cdfgam = if (w == 1) c(pgamma(a1 * a3, a2), pgamma(a1 * a3, a2, lower.tail = FALSE))
               else if (w == 2) qgamma(t, a2, lower.tail = lw) / a3
               else if (w == 4) qgamma(t, a2, lower.tail = lw) / a1,
      cdfnor = if (w == 1) c(pnorm(a1, a2, a3), pnorm(a1, a2, a3, lower.tail = FALSE))
               else if (w == 2) qnorm(t, a2, a3, lower.tail = lw)
               else if (w == 3) a1 - a3 * qnorm(t, lower.tail = lw)
               else if (w == 4) (a1 - a2) / qnorm(t, lower.tail = lw),
      cdfpoi = if (w == 1) c(pgamma(a2, a1 + 1, lower.tail = FALSE), pgamma(a2, a1 + 1))
               else if (w == 3) qgamma(t, a1 + 1, lower.tail = !lw),
      cdft = if (w == 1) c(pt(a1, a2), pt(a1, a2, lower.tail = FALSE))
             else if (w == 2) qt(t, a2, lower.tail = lw),
      ttwo = 2 * pt(-abs(a1), a2),
      NULL), error = function(e) NULL))
    if (length(v) >= 1) r1[i] <- v[1]
    if (length(v) >= 2) r2[i] <- v[2]
  }
  data.frame(r1 = r1, r2 = r2)
}

# Is the searched tail monotone in one df over its search range?  (The F
# and t are not in general; their df searches assume it.)  The smaller tail
# on the log scale, as the search sees it.
monotone <- function(d) {
  grid <- c(1e-300, 10^seq(-5, 12, by = 0.05), 1e300)
  mono <- function(g) {
    g <- g[is.finite(g)]; dd <- diff(g); slack <- 1e-13 * pmax(abs(g[-1]), 1e-300)
    all(dd >= -slack) || all(dd <= slack)
  }
  out <- logical(nrow(d))
  for (i in seq_len(nrow(d))) {
    a1 <- d$a1[i]; a2 <- d$a2[i]; a3 <- d$a3[i]; a4 <- d$a4[i]; w <- d$which[i]
    lw <- isTRUE(d$p[i] <= d$q[i])
    out[i] <- suppressWarnings(switch(d$fn[i],
      cdff = mono(if (w == 3) pf(a1, grid, a3, lower.tail = lw, log.p = TRUE)
                  else pf(a1, a2, grid, lower.tail = lw, log.p = TRUE)),
      cdffnc = mono(if (w == 3) pf(a1, grid, a3, a4, lower.tail = lw, log.p = TRUE)
                    else pf(a1, a2, grid, a4, lower.tail = lw, log.p = TRUE)),
      cdft = mono(pt(a1, grid[grid <= 1e10], lower.tail = lw, log.p = TRUE)),
      TRUE))
  }
  data.frame(mono = as.integer(out))
}

if (args[1] == "points") {
  write_tab(points(), args[2])
} else if (args[1] == "refs") {
  d <- read.delim(args[2], stringsAsFactors = FALSE)
  write_tab(refs(d), args[3])
} else if (args[1] == "monotone") {
  d <- read.delim(args[2], stringsAsFactors = FALSE)
  write_tab(monotone(d), args[3])
}
