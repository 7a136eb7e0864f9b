# Reference values for the gamma distribution function and quantile, the
# series they share, and the continued-fraction incomplete beta.
# Run from this folder:  Rscript gamma_beta_reference.R
source("common.R")

## Which step of the incomplete-gamma algorithm serves (x, shape): a label
## that lets the tests check that every step is reached.
gamma_step <- function(x, a) {
  if (x <= 0 || is.infinite(x)) return("edge")
  if (x < 1) return("small_x")
  if (x <= a - 1 && x < 0.8 * (a + 50)) return("upper_series")
  if (a - 1 < x && a < 0.8 * (x + 50)) return(if (a < 1) "lower_cf_shape_below_1" else "lower_series")
  s <- abs(x - (a - 1)) / sqrt(a - 1)
  if (s > 10) "asymptotic_far" else "asymptotic"
}

## pgamma, both tails, plain and log scale.
pts <- rbind(
  expand.grid(x = c(1e-300, 1e-20, 1e-5, 0.3, 0.99), shape = c(1e-3, 0.5, 1, 2.5, 30)),
  expand.grid(x = c(1, 3, 8.5), shape = c(10, 37.5)),               # x <= shape - 1, x < 0.8 (shape + 50)
  data.frame(x = c(50, 500, 700), shape = c(100, 1000, 1000)),
  expand.grid(x = c(1.5, 5, 50, 700, 1e17), shape = c(1e-3, 0.5, 0.999)),  # shape < 1, x above shape - 1
  expand.grid(x = c(2, 10, 60, 750), shape = c(1, 2.5, 3, 20)),
  data.frame(x = c(900, 970, 999, 1000.5, 1030, 1100, 8900, 11200),      # near the shape: asymptotic
             shape = c(1000, 1000, 1000, 1000, 1000, 1000, 1e4, 1e4)),
  # Over 40 standard deviations out the normal density underflows: the
  # log-scale tail needs the series of Mills' ratio.
  data.frame(x = c(0.955e6, 1.045e6), shape = 1e6),
  data.frame(x = c(0, -1, Inf), shape = c(2, 2, 2)))
pg <- do.call(rbind, lapply(seq_len(nrow(pts)), function(k) {
  x <- pts$x[k]; a <- pts$shape[k]
  g <- expand.grid(lower = c(1, 0), log = c(0, 1))
  data.frame(x = x, shape = a, scale = 1, lower = g$lower, log = g$log, step = gamma_step(x, a),
             value = mapply(function(l, lg) pgamma(x, a, lower.tail = l == 1, log.p = lg == 1), g$lower, g$log))
}))
# Scale and the shape-0 limit.
pg <- rbind(pg, data.frame(x = c(3, 3, 0, 2), shape = c(2.5, 2.5, 0, 0), scale = c(0.5, 4, 1, 1),
                           lower = c(1, 0, 1, 1), log = 0, step = "scale",
                           value = c(pgamma(3, 2.5, scale = 0.5), pgamma(3, 2.5, scale = 4, lower.tail = FALSE),
                                     pgamma(0, 0), pgamma(2, 0))))
write_tab(pg, "gamma_cdf.tsv")

## qgamma over p from 1e-300 to 1 - 1e-15, both tails, plain and log scale.
qg <- expand.grid(p = c(1e-300, 1e-100, 1e-50, 1e-10, 1e-3, 0.1, 0.5, 0.9, 0.999, 1 - 1e-10, 1 - 1e-15),
                  shape = c(1e-11, 1e-3, 0.1, 0.5, 1, 2.5, 10, 100, 1000), lower = c(1, 0), log = c(0, 1))
qg$scale <- ifelse(qg$shape == 2.5, 3, 1)
qg$arg <- ifelse(qg$log == 1, log(qg$p), qg$p)
qg$value <- mapply(function(arg, a, s, l, lg) qgamma(arg, a, scale = s, lower.tail = l == 1, log.p = lg == 1),
                   qg$arg, qg$shape, qg$scale, qg$lower, qg$log)
write_tab(qg[, c("arg", "shape", "scale", "lower", "log", "value")], "gamma_quantile.tsv")

## log(1 + x) - x, log Gamma(1 + a) and log-space sums.  Near 0 the direct
## formulas cancel, so there the values come from their power series.
zeta_m1 <- function(s, N = 4000) {   # zeta(s) - 1 by Euler-Maclaurin
  tail <- N^(1 - s) / (s - 1) + N^(-s) / 2 + s * N^(-s - 1) / 12 - s * (s + 1) * (s + 2) * N^(-s - 3) / 720 +
          s * (s + 1) * (s + 2) * (s + 3) * (s + 4) * N^(-s - 5) / 30240
  tail + sum(rev(((N - 1):2)^(-s)))
}
log1pmx_ref <- function(x) if (abs(x) < 0.05) sum((-1)^(1 + (2:30)) * x^(2:30) / (2:30)) else log1p(x) - x
lgamma1p_ref <- function(a) {
  if (abs(a) >= 2^-6) return(lgamma(1 + a))   # 1 + a is exact for the a below
  k <- 2:14
  -0.57721566490153286 * a + sum((-1)^k * (1 + sapply(k, zeta_m1)) * a^k / k)
}
sp <- rbind(
  data.frame(fn = "log1pmx", a1 = c(-0.9, -0.79149065, -0.79149063, -0.5, -0.05, -0.0100001, -0.0099999, -1e-5,
                                    1e-10, 1e-3, 0.01, 0.3, 1, 1.0000001, 5, 1e10), a2 = NA),
  data.frame(fn = "lgamma1p", a1 = c(-0.75, -0.5, -0.4375, -0.25, -2^-6, -1e-3, -1e-8, 1e-12, 1e-5, 2^-7 + 2^-9,
                                     2^-6, 0.125, 0.3125, 0.4990234375, 0.5, 3), a2 = NA),
  data.frame(fn = "logspace_add", a1 = c(0, 5, -300, 700, -700, -708, 2, 30), a2 = c(-1, 3, -301, 699, -690, -706, 2, -10)),
  data.frame(fn = "logspace_sub", a1 = c(1, 3, -50, 700, 0, -700, 40), a2 = c(0, -2, -50.5, 2, -1e-3, -720, 39.9)))
sp$value <- mapply(function(fn, a1, a2) switch(fn,
  log1pmx = log1pmx_ref(a1), lgamma1p = lgamma1p_ref(a1),
  logspace_add = log(exp(a1) + exp(a2)), logspace_sub = log(exp(a1) - exp(a2))), sp$fn, sp$a1, sp$a2)
write_tab(sp, "gamma_series.tsv")

## I_x(a, b) and the two-sided t p-value.
bi <- expand.grid(x = c(0, 1e-4, 0.1, 0.3, 0.5, 0.7, 0.99, 1), a = c(0.5, 1, 2.5, 10, 100, 1000),
                  b = c(0.5, 3, 40, 1000))
bi <- rbind(bi, data.frame(x = c(0.5, 0.45, 0.5), a = c(1e4, 1e4, 1.35e4), b = c(1e4, 1e4, 1.35e4)))
bi$value <- pbeta(bi$x, bi$a, bi$b)
tt <- expand.grid(t = c(-1000, -2.5, 0.001, 0.7, 1.96, 5, 30, 1000), df = c(1, 2, 7.5, 30, 1000, 1e5, 1e8))
tt$value <- 2 * pt(-abs(tt$t), tt$df)
write_tab(rbind(data.frame(fn = "betai", a1 = bi$a, a2 = bi$b, a3 = bi$x, value = bi$value),
                data.frame(fn = "t_two_sided", a1 = tt$t, a2 = tt$df, a3 = NA, value = tt$value)),
          "beta_cf.tsv")
