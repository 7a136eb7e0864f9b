# Reference values for the multivariate normal and t probabilities
# (tests/unit/stat/test_stat_mvn.cpp).  Base R and mvtnorm (Debian's
# r-cran-mvtnorm).  Run from this folder: Rscript mvn_reference.R
source("common.R")
suppressPackageStartupMessages(library(mvtnorm))

## Univariate functions: normal distribution function and quantile, Student t
## distribution function, chi quantile, inverse normal.
uni <- rbind(
  data.frame(fn = "pnorm", nu = 0, x = c(-37, -30, -20, -10, -5, -2.5, -1, -0.3, 0, 0.3, 1, 2.5, 5, 8),
             ref = NA),
  data.frame(fn = "qnorm", nu = 0, x = c(1e-300, 1e-100, 1e-20, 1e-8, 0.001, 0.02425, 0.07, 0.075, 0.3,
                                         0.5, 0.8, 0.925, 0.99, 1 - 1e-10), ref = NA),
  expand.grid(fn = "pt", nu = 1:30, x = c(-40, -3, -0.7, 0, 0.4, 2, 9), ref = NA, stringsAsFactors = FALSE),
  expand.grid(fn = "chiq", nu = c(1, 2, 3, 4, 5, 7, 10, 30, 99, 100, 101, 150, 400),
              x = c(0.001, 0.05, 0.5, 0.9, 0.999), ref = NA, stringsAsFactors = FALSE)
)
for (i in seq_len(nrow(uni))) {
  r <- uni[i, ]
  uni$ref[i] <- switch(r$fn,
    pnorm = pnorm(r$x),
    qnorm = qnorm(r$x),
    pt    = pt(r$x, r$nu),
    chiq  = sqrt(qchisq(1 - r$x, r$nu)))
}
write_tab(uni, "mvn_univariate.tsv")

## Bivariate t lower probabilities P(X < h, Y < k) by mvtnorm::pmvt.
bvt <- expand.grid(nu = 1:10, rho = c(-0.95, -0.5, 0, 0.3, 0.8, 0.99), h = c(-2, 0.5, 3), k = c(-1, 1.5))
bvt$ref <- mapply(function(nu, rho, h, k)
  pmvt(lower = c(-Inf, -Inf), upper = c(h, k), df = nu, corr = matrix(c(1, rho, rho, 1), 2))[1],
  bvt$nu, bvt$rho, bvt$h, bvt$k)
write_tab(bvt, "mvn_bvt.tsv")

## Box probabilities.  Each case: the limits (NA for an open end), the strict
## lower triangle of the correlation matrix row by row, the degrees of
## freedom (0 normal), the reference value and its absolute accuracy.
lowtri <- function(R) { v <- c(); for (i in 2:nrow(R)) v <- c(v, R[i, 1:(i - 1)]); paste(f17(v), collapse = ",") }
lst <- function(v) paste(ifelse(is.finite(v), f17(v), ifelse(v > 0, "Inf", "-Inf")), collapse = ",")
equi <- function(n, rho) { R <- matrix(rho, n, n); diag(R) <- 1; R }
# Equicorrelated rho >= 0 on [-x, x]^n: one-dimensional integral over the common factor.
equi_integral <- function(x, n, rho) {
  s <- sqrt(rho); t <- sqrt(1 - rho)
  integrate(function(z) dnorm(z) * (pnorm((x - s * z) / t) - pnorm((-x - s * z) / t))^n,
            -Inf, Inf, rel.tol = 1e-13, abs.tol = 0)$value
}
boxes <- list()
add <- function(name, lo, up, R, nu, ref, acc)
  boxes[[length(boxes) + 1]] <<- data.frame(name = name, n = nrow(R), nu = nu, lower = lst(lo), upper = lst(up),
                                            correl = lowtri(R), ref = ref, acc = acc, stringsAsFactors = FALSE)
for (cs in list(c(2.5, 3, 0.4), c(3, 10, 0.3), c(2, 4, 0.9), c(1.5, 5, 0.5), c(2.8, 12, 0.2), c(3.2, 20, 0.6),
                c(2, 6, 0))) {
  x <- cs[1]; n <- cs[2]; rho <- cs[3]
  add(sprintf("equi_n%d_rho%g", n, rho), rep(-x, n), rep(x, n), equi(n, rho), 0, equi_integral(x, n, rho), 1e-12)
}
miwa <- function(lo, up, R) pmvnorm(lower = lo, upper = up, corr = R, algorithm = Miwa(steps = 4096))[1]
Rg4 <- matrix(c(1, 0.5, 0.3, 0.1, 0.5, 1, 0.2, -0.4, 0.3, 0.2, 1, 0.25, 0.1, -0.4, 0.25, 1), 4)
Rg5 <- matrix(c(1, 0.6, -0.2, 0.3, 0.5, 0.6, 1, 0.1, 0.4, 0.2, -0.2, 0.1, 1, -0.3, 0.15,
                0.3, 0.4, -0.3, 1, 0.35, 0.5, 0.2, 0.15, 0.35, 1), 5)
for (cs in list(list("neg_n3", rep(-2, 3), rep(2, 3), equi(3, -0.4)),
                list("neg_n4", rep(-1.5, 4), rep(1.5, 4), equi(4, -0.3)),
                list("neg_n5", rep(-2.5, 5), rep(2.5, 5), equi(5, -0.2)),
                list("gen_n4", rep(-1.8, 4), rep(1.8, 4), Rg4),
                list("gen_n5", rep(-2.2, 5), rep(2.2, 5), Rg5),
                list("gen_n4_open", c(-Inf, -1, 0.2, -Inf), c(1, Inf, 2.5, 0.7), Rg4),
                list("gen_n5_open", c(-1, -Inf, -0.5, -2, -Inf), c(Inf, 0.8, 1.5, Inf, 1.2), Rg5))) {
  add(cs[[1]], cs[[2]], cs[[3]], cs[[4]], 0, miwa(cs[[2]], cs[[3]], cs[[4]]), 1e-8)
}
set.seed(20240611)
for (cs in list(list("t3_n3", 3, rep(-1.5, 3), rep(2, 3), equi(3, 0.5)),
                list("t1_n4", 1, c(-Inf, -1, 0.2, -Inf), c(1, Inf, 2.5, 0.7), Rg4),
                list("t10_n5", 10, rep(-2.2, 5), rep(2.2, 5), Rg5))) {
  p <- pmvt(lower = cs[[3]], upper = cs[[4]], df = cs[[2]], corr = cs[[5]],
            algorithm = GenzBretz(maxpts = 5e7, abseps = 1e-8, releps = 0))
  add(cs[[1]], cs[[3]], cs[[4]], cs[[5]], cs[[2]], p[1], max(attr(p, "error"), 1e-8))
}
write_tab(do.call(rbind, boxes), "mvn_boxes.tsv")
