#!/usr/bin/env Rscript
# One Newton-Raphson step of the maximum-likelihood fit of the polygenic
# model on (sig2g, delta = sig2 / sig2g), computed densely in sample space
# from the fixtures of this folder.
#
#   Rscript make_newton_steps.R        (run inside tests/data/polygenic)
#
# With V = sig2g H, H = K + delta I and beta at its generalised least-squares
# value, the log-likelihood is
#     l = -1/2 [n log 2pi + n log sig2g + log|H| + a / sig2g],
# a = y'Py, P = H^-1 - H^-1 X (X'H^-1 X)^-1 X'H^-1.  Since dP/ddelta = -P P,
# with u = P y, b = u'u, c = u'P u, t1 = tr H^-1 and t2 = tr H^-2:
#     dl/dsig2g        = -n / (2 sig2g) + a / (2 sig2g^2)
#     dl/ddelta        =  b / (2 sig2g) - t1 / 2
#     d2l/dsig2g2      =  n / (2 sig2g^2) - a / sig2g^3
#     d2l/dsig2g ddelta = -b / (2 sig2g^2)
#     d2l/ddelta2      =  t2 / 2 - c / sig2g
# all checked here against central differences of l itself, computed from
# V = sig2g K + sig2 I by a Cholesky factor.  The step is theta - H^-1 g.
#
# newton_steps.tsv: case, kinship (grm or twins), sig2g, delta, then the
# stepped sig2g and delta.
geno <- readLines("geno_grm.txt")
f <- as.numeric(strsplit(geno[1], " ")[[1]])
G <- do.call(rbind, lapply(strsplit(geno[-1], ""), as.integer))
n <- nrow(G); m <- ncol(G)
twinRows <- function(G) { for (k in 0:4) G[2 * k + 2, ] <- G[2 * k + 1, ]; G }
grm <- function(G) { Z <- sweep(G, 2, 2 * f) %*% diag(1 / sqrt(2 * f * (1 - f))); Z %*% t(Z) / m }
X <- as.matrix(read.table("covar.txt"))
Y <- read.table("pheno.txt", header = TRUE)
K <- list(grm = grm(G), twins = grm(twinRows(G)))

# th = (sig2g, delta).
logL <- function(th, y, K) {
	V <- th[1] * K + th[1] * th[2] * diag(n); L <- chol(V)
	Xt <- backsolve(L, X, transpose = TRUE); yt <- backsolve(L, y, transpose = TRUE)
	b <- solve(crossprod(Xt), crossprod(Xt, yt))
	-0.5 * (n * log(2 * pi) + 2 * sum(log(diag(L))) + sum((yt - Xt %*% b)^2))
}
newton <- function(th, y, K) {
	s <- th[1]
	Hi <- solve(K + th[2] * diag(n))
	P <- Hi - Hi %*% X %*% solve(t(X) %*% Hi %*% X, t(X) %*% Hi)
	u <- P %*% y
	a <- sum(y * u); b <- sum(u * u); c <- sum(u * (P %*% u))
	t1 <- sum(diag(Hi)); t2 <- sum(Hi * Hi)
	g <- c(-n / (2 * s) + a / (2 * s^2), b / (2 * s) - t1 / 2)
	H <- matrix(c(n / (2 * s^2) - a / s^3, -b / (2 * s^2), -b / (2 * s^2), t2 / 2 - c / s), 2, 2)
	# Central differences of l: the analytic forms above are those of this l.
	h <- 1e-4 * th; e <- diag(h)
	gd <- sapply(1:2, function(k) (logL(th + e[k, ], y, K) - logL(th - e[k, ], y, K)) / (2 * h[k]))
	Hd <- matrix(0, 2, 2)
	for (k in 1:2) for (l in 1:2)
		Hd[k, l] <- (logL(th + e[k, ] + e[l, ], y, K) - logL(th + e[k, ] - e[l, ], y, K) -
		             logL(th - e[k, ] + e[l, ], y, K) + logL(th - e[k, ] - e[l, ], y, K)) / (4 * h[k] * h[l])
	stopifnot(max(abs(gd - g) / pmax(abs(g), 1)) < 1e-5, max(abs(Hd - H) / max(abs(H))) < 1e-4)
	as.vector(th - solve(H, g))
}

# The moment-like starts of the fits and some farther off; the last h08 start
# steps out of the parameter space.
cases <- list(list("h05", "grm", c(0.5, 1)), list("h05", "grm", c(0.9, 1 / 3)), list("h02", "grm", c(0.1, 8)),
              list("h08", "grm", c(0.6, 0.25)), list("h09", "grm", c(0.8, 0.2)),
              list("twins", "twins", c(0.5, 1)), list("h08", "grm", c(1.2, 1 / 3)))
out <- sapply(cases, function(cs) {
	s <- newton(cs[[3]], Y[[cs[[1]]]], K[[cs[[2]]]])
	sprintf("%s\t%s\t%.17g\t%.17g\t%.17g\t%.17g", cs[[1]], cs[[2]], cs[[3]][1], cs[[3]][2], s[1], s[2])
})
writeLines(out, "newton_steps.tsv")
