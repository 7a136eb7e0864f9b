# Reference values for the beta quantile over shapes from 1e-4 to 1e6 and
# tail probabilities from 1e-300 to 1 - 1e-15, asked for on either tail.
# Run from this folder:  Rscript qbeta_grid_reference.R
# Writes qbeta_grid.tsv: a, b, p, lower, q (R's qbeta) and roundtrip: 1 when
# R's own pbeta at q gives back p to 1e-9 relative on the tail asked for, with
# q at least the smallest normal double and below 1 (elsewhere R's quantile
# is not checked against, only the library's own round trip).
source("common.R")
shapes <- c(1e-4, 1e-2, 0.3, 1, 2, 10, 100, 1e3, 1e4, 1e6)
probs <- c(1e-300, 1e-200, 1e-100, 1e-75, 1e-40, 1e-15, 1e-6, 0.01, 0.2, 0.5, 0.8, 0.95, 1 - 1e-6, 1 - 1e-15)
g <- expand.grid(p = probs, a = shapes, b = shapes, lower = c(TRUE, FALSE))
# (R warns of its own inaccuracy at the extreme shapes: those rows fail the
# round trip.)
suppressWarnings({
  g$q <- mapply(function(p, a, b, l) qbeta(p, a, b, lower.tail = l), g$p, g$a, g$b, g$lower)
  back <- mapply(function(q, a, b, l) pbeta(q, a, b, lower.tail = l), g$q, g$a, g$b, g$lower)
})
g$roundtrip <- as.integer(abs(back / g$p - 1) <= 1e-9 & g$q >= .Machine$double.xmin & g$q < 1)
g$lower <- as.integer(g$lower)
write_tab(g[, c("a", "b", "p", "lower", "q", "roundtrip")], "qbeta_grid.tsv")
