#!/usr/bin/env Rscript
# Regenerates the likelihood-ratio fixtures of this folder.  The unit tests
# only read the files written here.
#
#   Rscript make_reference.R        (run inside tests/data/scorelrt)
#
# A small family dataset: 20 nuclear families of four (two unrelated parents
# and two children, in that order), relatedness K = 2 x kinship (1 on the
# diagonal, 0.5 between a parent and a child and between the children).
#
# Files written:
#   data.tsv       one line per sample: y, c1, then the genotype codes of
#                  the four variants (the last one the sum of c1's sign and
#                  a constant: not collinear, but strongly associated).
#   reference.tsv  key <tab> value: the maximum-likelihood log-likelihood of
#                  y ~ 1 + c1 (logL0) and of y ~ 1 + c1 + g_k (logL1.k), each
#                  maximised directly in sample space over delta = sig2/sig2g
#                  with beta and sig2g profiled out; the statistic
#                  2 (logL1 - logL0) and its chi-square(1) p-value.  The
#                  same without relatedness (lm): lm.logL0, lm.logL1.k,
#                  lm.stat.k.
set.seed(20241215)
nf <- 20; n <- 4 * nf
K <- diag(n)
for (f in 0:(nf - 1)) {
	b <- 4 * f
	for (i in 1:2) for (j in 3:4) K[b + i, b + j] <- K[b + j, b + i] <- 0.5
	K[b + 3, b + 4] <- K[b + 4, b + 3] <- 0.5
}
c1 <- rnorm(n)
L <- t(chol(K))
G <- sapply(c(0.3, 0.2, 0.4), function(p) rbinom(n, 2, p))
y <- 1 + 0.5 * c1 + 0.4 * G[, 1] + as.vector(L %*% rnorm(n, 0, sqrt(0.6))) + rnorm(n, 0, sqrt(0.4))
G <- cbind(G, as.integer(y > median(y)) + 1L)

profileML <- function(logd, yy, XX) {
	y <- yy; X <- XX
	d <- exp(logd); C <- chol(K + d * diag(n))
	Xt <- backsolve(C, X, transpose = TRUE); yt <- backsolve(C, y, transpose = TRUE)
	b <- solve(crossprod(Xt), crossprod(Xt, yt)); Q <- sum((yt - Xt %*% b)^2)
	-0.5 * (n * (log(2 * pi * Q / n) + 1) + 2 * sum(log(diag(C))))
}
maxML <- function(X) {
	grid <- seq(log(1e-3), log(1e3), length.out = 301)
	ll <- sapply(grid, profileML, yy = y, XX = X)
	k <- which.max(ll)
	optimize(profileML, c(grid[max(k - 1, 1)], grid[min(k + 1, 301)]), yy = y, XX = X, maximum = TRUE, tol = 1e-12)$objective
}
X0 <- cbind(1, c1)
out <- character()
put <- function(key, val) out <<- c(out, sprintf("%s\t%.17g", key, val))
l0 <- maxML(X0)
put("logL0", l0)
for (k in seq_len(ncol(G))) {
	l1 <- maxML(cbind(X0, G[, k]))
	put(sprintf("logL1.%d", k - 1), l1)
	put(sprintf("stat.%d", k - 1), 2 * (l1 - l0))
	put(sprintf("p.%d", k - 1), pchisq(2 * (l1 - l0), 1, lower.tail = FALSE))
}
m0 <- lm(y ~ c1)
put("lm.logL0", as.numeric(logLik(m0)))
for (k in seq_len(ncol(G))) {
	m1 <- lm(y ~ c1 + G[, k])
	put(sprintf("lm.logL1.%d", k - 1), as.numeric(logLik(m1)))
	put(sprintf("lm.stat.%d", k - 1), 2 * as.numeric(logLik(m1) - logLik(m0)))
}
write.table(data.frame(sprintf("%.17g", y), sprintf("%.17g", c1), G), "data.tsv", row.names = FALSE,
            col.names = FALSE, quote = FALSE, sep = "\t")
writeLines(out, "reference.tsv")
