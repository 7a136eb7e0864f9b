#!/usr/bin/env Rscript
# Regenerates the family-model fixtures of this folder (likelihood-ratio
# tests and sample-weighted fits).  The unit tests
# only read the files written here.
#
#   Rscript make_reference.R        (run inside tests/data/familymodel)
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
#   weights.txt    "FID IID weight" per sample (FID f<k>, IID s<i>), and
#                  one line for a sample the dataset does not have.
#   reference.tsv  also the REML and ML fits of y ~ 1 + c1 with Var(y) =
#                  sig2g K + sig2 W (W the weights, direct in sample space):
#                  w.<reml|ml>.sig2, .sig2g, .logL (Harville's restricted
#                  likelihood with its -log|X'X| term, or the full one),
#                  .beta0, .beta1, .blup<i> and .fixed<i> for i = 0, 1, 2, 79.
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
w <- round(runif(n, 0.5, 2), 3)
W <- diag(w)
profileW <- function(logd, reml) {
	d <- exp(logd); C <- chol(K + d * W)
	Xt <- backsolve(C, X0, transpose = TRUE); yt <- backsolve(C, y, transpose = TRUE)
	A <- crossprod(Xt); b <- solve(A, crossprod(Xt, yt)); Q <- sum((yt - Xt %*% b)^2)
	ldH <- 2 * sum(log(diag(C))); p <- ncol(X0)
	if (reml) -0.5 * ((n - p) * (log(2 * pi * Q / (n - p)) + 1) + ldH + as.numeric(determinant(A)$modulus) -
	                  as.numeric(determinant(crossprod(X0))$modulus))
	else -0.5 * (n * (log(2 * pi * Q / n) + 1) + ldH)
}
for (reml in c(TRUE, FALSE)) {
	grid <- seq(log(1e-3), log(1e3), length.out = 301)
	ll <- sapply(grid, profileW, reml = reml)
	k <- which.max(ll)
	o <- optimize(profileW, c(grid[max(k - 1, 1)], grid[min(k + 1, 301)]), reml = reml, maximum = TRUE, tol = 1e-12)
	d <- exp(o$maximum); H <- K + d * W; Hi <- solve(H)
	b <- solve(t(X0) %*% Hi %*% X0, t(X0) %*% Hi %*% y); r <- y - X0 %*% b
	s2g <- as.numeric(t(r) %*% Hi %*% r) / (if (reml) n - 2 else n)
	tag <- if (reml) "w.reml." else "w.ml."
	put(paste0(tag, "sig2"), d * s2g); put(paste0(tag, "sig2g"), s2g); put(paste0(tag, "logL"), o$objective)
	put(paste0(tag, "beta0"), b[1]); put(paste0(tag, "beta1"), b[2])
	g <- K %*% Hi %*% r
	for (i in c(0, 1, 2, 79)) {
		put(sprintf("%sblup%d", tag, i), g[i + 1]); put(sprintf("%sfixed%d", tag, i), (X0 %*% b)[i + 1])
	}
}
writeLines(c(sprintf("f%d s%d %.3f", (seq_len(n) - 1) %/% 4, seq_len(n) - 1, w), "fx sx 1.5"), "weights.txt")
write.table(data.frame(sprintf("%.17g", y), sprintf("%.17g", c1), G), "data.tsv", row.names = FALSE,
            col.names = FALSE, quote = FALSE, sep = "\t")
writeLines(out, "reference.tsv")
