# Reference values for the beta distribution function and quantile, the F
# and Student t distribution functions and the normal lower tail.
# Run from this folder:  Rscript beta_t_reference.R
# Writes beta_t.tsv: fn, a1, a2, a3, lower, logp, value (R 4.2, base R).
# R's lower.tail and log.p take one value per call, hence the mapply.
source("common.R")
row <- function(fn, a1, a2, a3, lower, logp, value)
  data.frame(fn = fn, a1 = a1, a2 = a2, a3 = a3, lower = as.integer(lower), logp = as.integer(logp), value = value)

## pbeta over the ranges bratio chooses its methods by: tiny and huge shapes,
## shapes below and above 1, x on both sides of the mean, far tails.
pb <- expand.grid(x = c(1e-10, 0.01, 0.2, 0.5, 0.8, 0.999), a = c(1e-4, 0.5, 2, 30, 500),
                  b = c(0.3, 1, 7.5, 200), lower = c(TRUE, FALSE))
pb <- rbind(pb, data.frame(x = c(0.001, 0.999, 0.5, 0.45), a = c(50, 50, 1e4, 1e4), b = c(50, 50, 1e4, 1e4),
                           lower = c(TRUE, FALSE, TRUE, TRUE)))
out <- list(row("pbeta", pb$x, pb$a, pb$b, pb$lower, FALSE, mapply(function(x, a, b, l) pbeta(x, a, b, lower.tail = l), pb$x, pb$a, pb$b, pb$lower)))

## pf with finite and infinite degrees of freedom, both tails.
pfg <- expand.grid(x = c(0.01, 0.5, 1, 2.5, 40), df1 = c(1, 4.5, 30, Inf), df2 = c(2, 10, 300, Inf),
                   lower = c(TRUE, FALSE))
out[[2]] <- row("pf", pfg$x, pfg$df1, pfg$df2, pfg$lower, FALSE, mapply(function(x, d1, d2, l) pf(x, d1, d2, lower.tail = l), pfg$x, pfg$df1, pfg$df2, pfg$lower))

## pt, lower tail, df from 1 to 30 and beyond, far tails included.
ptg <- expand.grid(t = c(-300, -12, -2.5, -0.3, 0, 0.7, 1.96, 8, 1e4), df = c(1, 2, 3, 7.5, 30, 1e3))
out[[3]] <- row("pt", ptg$t, ptg$df, NA, TRUE, FALSE, pt(ptg$t, ptg$df))

## qbeta: symmetric and skewed shapes, p near 0 and 1, both tails, log scale.
qb <- expand.grid(p = c(1e-300, 1e-12, 1e-4, 0.025, 0.3, 0.5, 0.7, 0.975, 1 - 1e-10),
                  a = c(0.05, 0.5, 2, 2, 40), lower = c(TRUE, FALSE))
qb$b <- rep(c(0.05, 0.5, 2, 9, 3), each = 9)
out[[4]] <- row("qbeta", qb$p, qb$a, qb$b, qb$lower, FALSE, mapply(function(p, a, b, l) qbeta(p, a, b, lower.tail = l), qb$p, qb$a, qb$b, qb$lower))
ql <- data.frame(lp = c(-1e-8, -0.1, -2, -50, -700), a = c(2, 0.5, 3, 1.5, 30), b = c(2, 4, 0.7, 1.5, 30))
out[[5]] <- row("qbeta", ql$lp, ql$a, ql$b, TRUE, TRUE, qbeta(ql$lp, ql$a, ql$b, log.p = TRUE))
out[[6]] <- row("qbeta", ql$lp, ql$a, ql$b, FALSE, TRUE, qbeta(ql$lp, ql$a, ql$b, lower.tail = FALSE, log.p = TRUE))

## The normal lower tail.
nt <- data.frame(x = c(-30, -8, -1.5, 0, 0.3, 2, 7, 3), mean = c(0, 0, 0, 0, 1, -1, 0, 3), sd = c(1, 1, 1, 2, 0.5, 3, 1, 10))
out[[7]] <- row("pnorm", nt$x, nt$mean, nt$sd, TRUE, FALSE, pnorm(nt$x, nt$mean, nt$sd))
## Limits at infinity, the point masses of shapes 0 and infinity, and NaN
## arguments (written NA; NaN is wanted back).
out[[8]] <- row("pt", c(1, -2, Inf, -Inf, 1, NaN, 1), c(Inf, Inf, 3, 3, 3.5, 4, NaN), NA, TRUE, FALSE,
                pt(c(1, -2, Inf, -Inf, 1, NaN, 1), c(Inf, Inf, 3, 3, 3.5, 4, NaN)))
nl <- data.frame(x = c(Inf, -Inf, 1, 1, 1, NaN, 1, 1, Inf), mean = c(0, 0, Inf, -Inf, 0, 0, NaN, 0, Inf),
                 sd = c(1, 1, 1, 1, Inf, 1, 1, NaN, 1))
out[[9]] <- row("pnorm", nl$x, nl$mean, nl$sd, TRUE, FALSE, pnorm(nl$x, nl$mean, nl$sd))
pm <- expand.grid(x = c(0.3, 0.5, 0.7), a = c(0, 2, Inf), b = c(0, 3, Inf), lower = c(TRUE, FALSE))
pm <- pm[pm$a %in% c(0, Inf) | pm$b %in% c(0, Inf), ]
out[[10]] <- row("pbeta", pm$x, pm$a, pm$b, pm$lower, FALSE, mapply(function(x, a, b, l) pbeta(x, a, b, lower.tail = l), pm$x, pm$a, pm$b, pm$lower))
qm <- expand.grid(p = c(0.3, 0.5, 0.7), a = c(0, 2, Inf), b = c(0, 3, Inf))
qm <- qm[qm$a %in% c(0, Inf) | qm$b %in% c(0, Inf), ]
out[[11]] <- row("qbeta", qm$p, qm$a, qm$b, TRUE, FALSE, qbeta(qm$p, qm$a, qm$b))
nn <- data.frame(a1 = c(NaN, 0.3, 0.3), a2 = c(2, NaN, 2), a3 = c(3, 3, NaN))
out[[12]] <- row("pbeta", nn$a1, nn$a2, nn$a3, TRUE, FALSE, pbeta(nn$a1, nn$a2, nn$a3))
out[[13]] <- row("qbeta", nn$a1, nn$a2, nn$a3, TRUE, FALSE, qbeta(nn$a1, nn$a2, nn$a3))
out[[14]] <- row("pf", c(NaN, 2, 2), c(3, NaN, 3), c(4, 4, NaN), TRUE, FALSE, pf(c(NaN, 2, 2), c(3, NaN, 3), c(4, 4, NaN)))
write_tab(do.call(rbind, out), "beta_t.tsv")
