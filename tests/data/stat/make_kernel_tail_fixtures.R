# Reference upper tails P(Q > x) of Q = sum lambda_j X_j (X_j independent
# one-df chi-squares) for gene kernels, from their far tails to the middle.
# Run from this folder:  Rscript make_kernel_tail_fixtures.R
# Base R only.  Writes, tab-separated with one header line, numbers with 17
# significant digits:
#   kernel_tail_spectra.tsv  kernel, variants, eigenvalues (comma-separated)
#   kernel_tail_cases.tsv    kernel, x, p, reference
#   skat_tail_cases.tsv      gene, variants, stat, eigenvalues, p, reference
# The column "reference" says which method gave p:
#   imhof    Imhof's integral, for p >= 1e-6 (and every x below the mean);
#   contour  the inversion integral along the line through the saddlepoint,
#            for p < 1e-6, where Imhof's 1/2 + integral has lost its digits.
# Both are computed for every row with 1e-6 <= p <= 0.1 and x above the mean,
# and must agree there to 1e-7 relative, or the script stops.
source("tail_reference.R")
set.seed(20240611)
fmt <- function(v) sprintf("%.17g", v)
wtxt <- function(w) paste(fmt(w), collapse = ",")

## Kuonen's saddlepoint (first order): only to place the statistics near the
## target tails; the reference p of the placed x is what is recorded.
sp_log10 <- function(x, l) {
  z <- uniroot(function(z) sum(l / (1 - 2 * z * l)) - x,
               c(-length(l) / (2 * x) - 1, 0.5 / max(l) * (1 - 1e-14)), tol = 1e-300)$root
  K <- -0.5 * sum(log(1 - 2 * z * l)); K2 <- 2 * sum(l^2 / (1 - 2 * z * l)^2)
  w <- sign(z) * sqrt(2 * (z * x - K)); v <- z * sqrt(K2)
  pnorm(w + log(v / w) / w, lower.tail = FALSE, log.p = TRUE) / log(10)
}
place <- function(target, l) {
  range <- if (target >= 0.5) c(1e-6, 0.9999) * sum(l) else c(sum(l) * 1.0001, sum(l) + 3000 * max(l))
  uniroot(function(x) sp_log10(x, l) - log10(target), range, tol = 1e-12)$root
}
## The reference tail of one statistic, and the method that gave it.
reference <- function(x, l) {
  pi_ <- if (x > sum(l)) 10^contour_log10(x, l) else NA
  if (is.na(pi_) || pi_ >= 1e-6) {
    pm <- imhof(x, l)
    if (!is.na(pi_) && pi_ <= 0.1 && abs(pm / pi_ - 1) > 1e-7) stop("Imhof and contour disagree at x = ", x)
    return(list(p = pm, method = "imhof"))
  }
  list(p = pi_, method = "contour")
}

## Self-check against closed forms: chi-square(1), chi-square(4) and two
## equal weights (exp(-x/2)).
for (x in c(5, 30, 300)) {
  stopifnot(abs(10^contour_log10(x, 1) / pchisq(x, 1, lower.tail = FALSE) - 1) < 1e-9)
  stopifnot(abs(10^contour_log10(x, rep(1, 4)) / pchisq(x, 4, lower.tail = FALSE) - 1) < 1e-9)
  stopifnot(abs(10^contour_log10(x, c(1, 1)) / exp(-x / 2) - 1) < 1e-9)
}
stopifnot(abs(imhof(3, c(1, 1)) / exp(-1.5) - 1) < 1e-9)

## ---- Kernels of simulated genes ------------------------------------------------
## Genotypes of n samples, variant weights Beta(1, 25) at the sample MAF, the
## eigenvalues of the covariance of the weighted genotypes (W G' P0 G W / (n - 1)).
n <- 1000
carriers <- function(G) { for (j in seq_len(ncol(G))) if (sum(G[, j]) == 0) G[sample(nrow(G), 1), j] <- 1; G }
kernelOf <- function(G) {
  w <- dbeta(colMeans(G) / 2, 1, 25)
  ev <- eigen(cov(sweep(G, 2, w, "*")), symmetric = TRUE, only.values = TRUE)$values
  ev[ev > 1e-10 * ev[1]]
}
rareGene <- function(k) carriers(sapply(runif(k, 0.0005, 0.02), function(q) rbinom(n, 2, q)))
## One haplotype carries the minor alleles of every variant (strong LD), a
## few private variants beside it: one eigenvalue dominates.
ldGene <- function(k) {
  h <- rbinom(n, 2, 0.01)
  carriers(sapply(seq_len(k), function(j) pmin(2, h * rbinom(n, 1, 0.95) + rbinom(n, 1, 0.001))))
}
## Independent variants of one frequency: nearly equal eigenvalues.
flatGene <- function(k) carriers(sapply(rep(0.01, k), function(q) rbinom(n, 2, q)))
kernels <- list(gene2 = kernelOf(rareGene(2)), gene5 = kernelOf(rareGene(5)),
                gene20 = kernelOf(rareGene(20)), gene50 = kernelOf(rareGene(50)),
                gene200 = kernelOf(rareGene(200)), dominant = kernelOf(ldGene(10)),
                flat = kernelOf(flatGene(30)))
sp <- data.frame(kernel = names(kernels), variants = sapply(kernels, length),
                 eigenvalues = sapply(kernels, wtxt))
write.table(sp, "kernel_tail_spectra.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

targets <- c(0.5, 0.1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-8, 1e-10, 1e-12, 1e-15, 1e-20, 1e-30, 1e-50, 1e-100)
rows <- list()
for (k in names(kernels)) for (tg in targets) {
  l <- kernels[[k]]; x <- place(tg, l); r <- reference(x, l)
  rows[[length(rows) + 1]] <- data.frame(kernel = k, x = fmt(x), p = fmt(r$p), reference = r$method)
}
write.table(do.call(rbind, rows), "kernel_tail_cases.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

## ---- SKAT of unrelated samples -----------------------------------------------------
## A quantitative trait with the intercept alone; genes of 3 to 30 rare
## variants, some of which shift the trait.  Q = r' G W^2 G' r / s2 with
## r = y - mean(y), s2 = sum(r^2) / (n - 1); the eigenvalues are those of
## W G' P0 G W with P0 = I - 1 1' / n.
m <- 500
skatRows <- list()
effects <- c(0, 0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.2, 2.6)
for (g in seq_along(effects)) {
  k <- sample(3:30, 1)
  G <- carriers(sapply(runif(k, 0.002, 0.03), function(q) rbinom(m, 2, q)))
  w <- dbeta(colMeans(G) / 2, 1, 25)
  causal <- seq_len(k) <= ceiling(k / 2)
  y <- rnorm(m) + effects[g] * as.vector(G[, causal, drop = FALSE] %*% rep(1, sum(causal)))
  r <- y - mean(y); s2 <- sum(r^2) / (m - 1)
  S <- as.vector(crossprod(G, r)) * w
  Q <- sum(S^2) / s2
  Gc <- sweep(sweep(G, 2, colMeans(G)), 2, w, "*")
  ev <- eigen(crossprod(Gc), symmetric = TRUE, only.values = TRUE)$values
  ev <- ev[ev > 1e-10 * ev[1]]
  ref <- reference(Q, ev)
  skatRows[[g]] <- data.frame(gene = paste0("gene", g), variants = k, stat = fmt(Q), eigenvalues = wtxt(ev),
                              p = fmt(ref$p), reference = ref$method)
}
write.table(do.call(rbind, skatRows), "skat_tail_cases.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
