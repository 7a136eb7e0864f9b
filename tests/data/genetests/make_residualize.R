# Reference residuals of the gene-level set-up's regression: lm() of y on an
# intercept and covariates (R drops an aliased column; the projection, and so
# the residual, is the same as with the pseudo-inverse).
# Writes residualize.tsv: case, y, x1, x2, x3, resid (x3 = x1 + x2 in the
# collinear case, 0 elsewhere and left out of the fit).
set.seed(41)
n <- 12
rows <- list()
for (kase in c("full", "collinear", "intercept")) {
  y  <- round(rnorm(n, 1, 2), 3)
  x1 <- round(rnorm(n), 3)
  x2 <- round(runif(n, -1, 1), 3)
  x3 <- rep(0, n)
  if (kase == "full") fit <- lm(y ~ x1 + x2)
  if (kase == "collinear") { x3 <- x1 + x2; fit <- lm(y ~ x1 + x2 + x3) }
  if (kase == "intercept") fit <- lm(y ~ 1)
  rows[[kase]] <- data.frame(case = kase, y = y, x1 = x1, x2 = x2, x3 = x3,
                             resid = sprintf("%.17g", residuals(fit)))
}
write.table(do.call(rbind, rows), "residualize.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
