# Null phenotypes in simulated families for the calibration of the own test
# and SKAT-O: 100 nuclear families (two parents, three children; relatedness
# 1 on the diagonal, 0.5 between parent and child and between siblings), one
# covariate, and for each replicate a quantitative trait with heritability
# 0.5 and a binary trait (liability threshold, prevalence 0.2).  Each trait
# gets a polygenic null model fitted by maximum likelihood; the files hold the
# raw trait, the fitted variances and the test phenotype y - X beta - BLUP.
# Genotypes are dropped through the same families by the unit test itself.
# Run from this folder:  Rscript make_calibration.R
set.seed(777)
nf <- 100; fs <- 5; n <- nf * fs; reps <- 6
blk <- diag(fs); blk[3:5, 1:2] <- 0.5; blk[1:2, 3:5] <- 0.5; blk[3:5, 3:5] <- 0.5; diag(blk) <- 1
Phi <- kronecker(diag(nf), blk)
e <- eigen(Phi, symmetric = TRUE); U <- e$vectors; d <- e$values
L <- t(chol(Phi))
x <- round(rnorm(n, 40, 10), 1)
X <- cbind(1, x)
fit <- function(y) {
  Uy <- t(U) %*% y; UX <- t(U) %*% X
  nll <- function(h) {
    dv <- h * d + (1 - h); Wt <- 1 / dv
    beta <- solve(t(UX) %*% (UX * Wt), t(UX) %*% (Uy * Wt))
    r <- Uy - UX %*% beta; s2 <- sum(r^2 * Wt) / n
    0.5 * (n * log(s2) + sum(log(dv)))
  }
  h <- optimize(nll, c(0, 0.99))$minimum
  dv <- h * d + (1 - h); Wt <- 1 / dv
  beta <- solve(t(UX) %*% (UX * Wt), t(UX) %*% (Uy * Wt))
  r <- Uy - UX %*% beta; s2 <- sum(r^2 * Wt) / n
  sig2g <- s2 * h; sig2 <- s2 * (1 - h)
  Vinv <- U %*% (t(U) / (dv * s2))
  res <- y - X %*% beta
  blup <- sig2g * Phi %*% (Vinv %*% res)
  list(Y = as.vector(res - blup), sig2 = sig2, sig2g = sig2g)
}
out <- list()
for (r in 1:reps) {
  g <- as.vector(L %*% rnorm(n)); eps <- rnorm(n)
  yq <- 10 + 0.05 * x + sqrt(0.5) * g + sqrt(0.5) * eps
  liab <- 0.02 * x + sqrt(0.5) * as.vector(L %*% rnorm(n)) + sqrt(0.5) * rnorm(n)
  yb <- as.numeric(liab > quantile(liab, 0.8))
  for (tr in list(list("q", yq), list("b", yb))) {
    f <- fit(tr[[2]])
    out[[length(out) + 1]] <- c(tr[[2]], f$Y, f$sig2, f$sig2g)
    names(out)[length(out)] <- paste0(tr[[1]], r)
  }
}
# One line per trait and replicate: its kind and number, then n raw values,
# n test-phenotype values, sig2 and sig2g.
con <- file("calibration_traits.txt", "w")
writeLines(paste(x, collapse = " "), con)
for (nm in names(out)) writeLines(paste(c(nm, formatC(out[[nm]], digits = 10, format = "g")), collapse = " "), con)
close(con)
