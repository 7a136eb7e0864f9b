#!/usr/bin/env Rscript
# One Newton-Raphson step of the maximum-likelihood fit of the polygenic
# model, computed densely in sample space from the fixtures of this folder.
#
#   Rscript make_newton_steps.R        (run inside tests/data/polygenic)
#
# With theta = (sig2, sig2g), V = sig2 I + sig2g K and beta at its
# generalised least-squares value, the log-likelihood
#     l = -1/2 [n log 2pi + log|V| + (y - Xb)' V^-1 (y - Xb)]
# has the gradient and Hessian (P = V^-1 - V^-1 X (X'V^-1 X)^-1 X'V^-1,
# V_1 = I, V_2 = K)
#     g_k  = -1/2 tr(V^-1 V_k) + 1/2 y'P V_k P y
#     H_kl =  1/2 tr(V^-1 V_k V^-1 V_l) - y'P V_k P V_l P y,
# both checked here against central differences of l itself.  The step is
# theta - H^-1 g.
#
# newton_steps.tsv: case, kinship (grm or twins), sig2, sig2g, then the
# stepped sig2 and sig2g.
geno <- readLines("geno_grm.txt")
f <- as.numeric(strsplit(geno[1], " ")[[1]])
G <- do.call(rbind, lapply(strsplit(geno[-1], ""), as.integer))
n <- nrow(G); m <- ncol(G)
twinRows <- function(G) { for (k in 0:4) G[2 * k + 2, ] <- G[2 * k + 1, ]; G }
grm <- function(G) { Z <- sweep(G, 2, 2 * f) %*% diag(1 / sqrt(2 * f * (1 - f))); Z %*% t(Z) / m }
X <- as.matrix(read.table("covar.txt"))
Y <- read.table("pheno.txt", header = TRUE)
K <- list(grm = grm(G), twins = grm(twinRows(G)))

logL <- function(th, y, K) {
	V <- th[1] * diag(n) + th[2] * K; L <- chol(V)
	Xt <- backsolve(L, X, transpose = TRUE); yt <- backsolve(L, y, transpose = TRUE)
	b <- solve(crossprod(Xt), crossprod(Xt, yt))
	-0.5 * (n * log(2 * pi) + 2 * sum(log(diag(L))) + sum((yt - Xt %*% b)^2))
}
newton <- function(th, y, K) {
	Vi <- solve(th[1] * diag(n) + th[2] * K)
	P <- Vi - Vi %*% X %*% solve(t(X) %*% Vi %*% X, t(X) %*% Vi)
	Vk <- list(diag(n), K); Py <- P %*% y
	g <- sapply(1:2, function(k) -0.5 * sum(diag(Vi %*% Vk[[k]])) + 0.5 * sum(Py * (Vk[[k]] %*% Py)))
	H <- matrix(0, 2, 2)
	for (k in 1:2) for (l in 1:2)
		H[k, l] <- 0.5 * sum(diag(Vi %*% Vk[[k]] %*% Vi %*% Vk[[l]])) -
		           sum((Vk[[k]] %*% Py) * (P %*% (Vk[[l]] %*% Py)))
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

cases <- list(list("h05", "grm", c(0.5, 0.5)), list("h05", "grm", c(0.3, 0.9)), list("h02", "grm", c(0.8, 0.1)),
              list("h08", "grm", c(0.4, 1.2)), list("twins", "twins", c(0.5, 0.5)))
out <- sapply(cases, function(cs) {
	s <- newton(cs[[3]], Y[[cs[[1]]]], K[[cs[[2]]]])
	sprintf("%s\t%s\t%.17g\t%.17g\t%.17g\t%.17g", cs[[1]], cs[[2]], cs[[3]][1], cs[[3]][2], s[1], s[2])
})
writeLines(out, "newton_steps.tsv")
