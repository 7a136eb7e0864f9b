# Reference values for the minimiser, random variate and k-means tests.
# Run from this folder:  Rscript make_variate_fixtures.R
# Base R only.  Writes brent_min.tsv, variates_beta.tsv, variates_binomial.tsv,
# variates_binomial_large.tsv and kmeans_lloyd.tsv (tab-separated, one header
# line, 17 significant digits).
source("common.R")
ltxt <- function(v) paste(sprintf("%.17g", v), collapse = ",")

## ---- Brent's minimiser: R's optimize on the functions the test defines ----
## (the fn column is the function number the test passes as info word; the
## arithmetic is written out so both sides evaluate the same expressions).
fns <- list(
  function(x) (x - 1) * (x - 1),
  function(x) sin(x),
  function(x) x * x * x * x - 3 * x,
  function(x) exp(x) - 2 * x,
  function(x) abs(x - 0.3),
  function(x) cos(x) + 0.1 * x,
  function(x) x * log(x),
  function(x) -exp(-(x - 2) * (x - 2)),
  function(x) 1,
  function(x) x)
ranges <- list(c(0, 3), c(2, 6), c(-2, 2), c(0, 2), c(0, 1), c(0, 10), c(0.01, 1), c(-5, 5), c(0, 1), c(-1, 1))
tols <- c(1e-10, 1e-5, .Machine$double.eps^0.25, 1e-3)
bm <- do.call(rbind, lapply(seq_along(fns), function(i) do.call(rbind, lapply(tols, function(tol)
  data.frame(fn = i - 1, lower = ranges[[i]][1], upper = ranges[[i]][2], tol = tol,
             minimum = optimize(fns[[i]], ranges[[i]], tol = tol)$minimum)))))
write_tab(bm, "brent_min.tsv")

## ---- Bins for the goodness-of-fit tests of the variates ----
## Each row is one bin [lo, hi] with its probability; crit is R's
## qchisq(0.999, bins - 1); mean, var and mu4 (fourth central moment) are
## exact, for the standard errors of the sample mean and variance.
draws <- 200000
crit <- function(k) qchisq(0.999, k - 1)

beta_sets <- list(c(0.5, 0.5), c(0.3, 2), c(2, 0.3), c(1, 1), c(1, 3), c(0.8, 5),
                  c(2, 3), c(5, 1.5), c(10, 10), c(1.5, 50))
beta_rows <- do.call(rbind, lapply(seq_along(beta_sets), function(s) {
  a <- beta_sets[[s]][1]; b <- beta_sets[[s]][2]
  raw <- sapply(1:4, function(k) prod((a + 0:(k - 1)) / (a + b + 0:(k - 1))))
  m <- raw[1]
  v <- raw[2] - m^2
  mu4 <- raw[4] - 4 * m * raw[3] + 6 * m^2 * raw[2] - 3 * m^4
  edges <- unique(c(0, signif(qbeta(seq(0.05, 0.95, by = 0.05), a, b), 3), 1))
  data.frame(set = s, a = a, b = b, draws = draws, mean = m, var = v, mu4 = mu4,
             lo = head(edges, -1), hi = tail(edges, -1), prob = diff(pbeta(edges, a, b)),
             crit = crit(length(edges) - 1))
}))
write_tab(beta_rows, "variates_beta.tsv")

## Binomial bins: whole numbers lo..hi, merged from the left until each holds
## at least max(1/40, 50/draws) of the probability (the last joins the one
## before when short).
binom_sets <- list(c(20, 0.3), c(100, 0.25), c(59, 0.5), c(30, 0.9), c(60, 0.5), c(200, 0.4),
                   c(1000, 0.3), c(1000, 0.7), c(5000, 0.02), c(1e6, 0.5))
binom_rows <- do.call(rbind, lapply(seq_along(binom_sets), function(s) {
  n <- binom_sets[[s]][1]; p <- binom_sets[[s]][2]
  d <- dbinom(0:n, n, p)
  target <- max(1 / 40, 50 / draws)
  lo <- c(); hi <- c(); pr <- c(); start <- 0; acc <- 0
  for (x in 0:n) {
    acc <- acc + d[x + 1]
    if (acc >= target) { lo <- c(lo, start); hi <- c(hi, x); pr <- c(pr, acc); start <- x + 1; acc <- 0 }
  }
  if (start <= n) { k <- length(hi); hi[k] <- n; pr[k] <- pr[k] + acc }
  q <- 1 - p
  data.frame(set = s, n = n, p = p, draws = draws, mean = n * p, var = n * p * q,
             mu4 = n * p * q * (1 + 3 * (n - 2) * p * q),
             lo = lo, hi = hi, prob = pr, crit = crit(length(pr)))
}))
write_tab(binom_rows, "variates_binomial.tsv")

## ---- k-means: R's Lloyd iteration from the centroids of the i mod K partition ----
## cluster holds R's 0-based clusters, or NA where R refused or warned about
## an emptied cluster.
set.seed(20240611)
km <- do.call(rbind, lapply(1:120, function(case) {
  dims <- sample(1:3, 1); k <- sample(2:5, 1); n <- sample((2 * k):40, 1)
  centres <- matrix(rnorm(k * dims, sd = 3), k, dims)
  x <- centres[sample(k, n, replace = TRUE), , drop = FALSE] + matrix(rnorm(n * dims), n, dims)
  start <- (seq_len(n) - 1) %% k + 1
  init <- t(sapply(1:k, function(j) colMeans(x[start == j, , drop = FALSE])))
  if (dims == 1) init <- matrix(init, k, 1)
  fit <- tryCatch(kmeans(x, centers = init, algorithm = "Lloyd", iter.max = 1000),
                  warning = function(w) NULL, error = function(e) NULL)
  data.frame(case = case, n = n, dims = dims, k = k, data = ltxt(t(x)),
             cluster = if (is.null(fit)) "NA" else paste(fit$cluster - 1, collapse = ","),
             stringsAsFactors = FALSE)
}))
write_tab(km, "kmeans_lloyd.tsv")

## ---- Binomial draws at large n: moments and the tails beyond 4 SD ----
## lo and hi are the whole numbers just inside np -+ 4 sd: a draw x counts
## as a tail draw when x < lo or x > hi; tail is that probability.
big_sets <- list(c(1e6, 0.5), c(1e6, 0.01), c(5e8, 0.5), c(5e8, 0.01), c(2e9, 0.5), c(2e9, 0.01))
big_rows <- do.call(rbind, lapply(big_sets, function(s) {
  n <- s[1]; p <- s[2]; q <- 1 - p
  m <- n * p; sd <- sqrt(n * p * q)
  lo <- ceiling(m - 4 * sd); hi <- floor(m + 4 * sd)
  data.frame(n = n, p = p, draws = 1e6, mean = m, var = n * p * q,
             mu4 = n * p * q * (1 + 3 * (n - 2) * p * q), lo = lo, hi = hi,
             tail = pbinom(lo - 1, n, p) + pbinom(hi, n, p, lower.tail = FALSE))
}))
write_tab(big_rows, "variates_binomial_large.tsv")
