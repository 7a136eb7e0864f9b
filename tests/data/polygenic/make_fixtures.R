#!/usr/bin/env Rscript
# Regenerates the polygenic-model fixtures of this folder and their reference
# values.  Needs R and the Debian package `gemma` on the PATH; the unit tests
# only read the files written here.
#
#   Rscript make_fixtures.R        (run inside tests/data/polygenic)
#
# Files written:
#   geno_grm.txt  line 1: the m allele frequencies that standardise the
#                 genotypes; then one line of m genotype digits per sample.
#                 K = Z Z' / m with Z = (g - 2f) / sqrt(2 f (1 - f)).
#                 The "twins" case copies genotype row 2k into row 2k+1
#                 (k < 5): five MZ pairs, so K has five zero eigenvalues.
#   covar.txt     design rows: 1, c1 (normal), c2 (0/1).
#   pheno.txt     one column per case (the case names in the first line).
#   variants.txt  score-test variants, one line of n genotype digits each.
#   reference.tsv key <tab> value: independent optima (sample-space REML and
#                 ML profile likelihoods maximised over log(delta) in
#                 [log 0.01, log 100]; the restricted one with the
#                 -log|X'X| term, as GEMMA writes it), lm() fits, GEMMA's null-model
#                 estimates and score p-values (and the F statistics they
#                 come from), Rao score statistics, and estimate records.
#                 GEMMA centres K (J K J, J = I - 11'/n) before its fit: its
#                 variance components equal those of K (the restricted
#                 likelihood ignores the intercept direction), its intercept
#                 is the one of the centred K.
#   blup_h05.txt  K H^-1 (y - X b) at the REML optimum of case h05.
set.seed(20240611)
n <- 400; m <- 600; nvar <- 60

f <- round(runif(m, 0.05, 0.5), 6)
G <- sapply(f, function(p) rbinom(n, 2, p))
twinRows <- function(G) { for (k in 0:4) G[2 * k + 2, ] <- G[2 * k + 1, ]; G }
grm <- function(G) { Z <- sweep(G, 2, 2 * f) %*% diag(1 / sqrt(2 * f * (1 - f))); Z %*% t(Z) / m }

c1 <- rnorm(n); c2 <- rbinom(n, 1, 0.5)
X <- cbind(1, c1, c2)
betaTrue <- c(1.5, 0.3, -0.4)

cases <- list(h02 = c(0.2, FALSE), h05 = c(0.5, FALSE), h08 = c(0.8, FALSE),
              h00 = c(0.01, FALSE), h09 = c(0.9, FALSE), twins = c(0.6, TRUE))
Y <- sapply(cases, function(cs) {
	Gc <- if (cs[2]) twinRows(G) else G
	Z <- sweep(Gc, 2, 2 * f) %*% diag(1 / sqrt(2 * f * (1 - f)))
	g <- Z %*% rnorm(m, 0, sqrt(cs[1] / m))
	as.vector(X %*% betaTrue + g + rnorm(n, 0, sqrt(1 - cs[1])))
})
V <- t(sapply(seq_len(nvar), function(j) rbinom(n, 2, c(runif(nvar - 5, 0.05, 0.5), 0.02, 0.01, 0.005, 0.3, 0.0)[j])))
V[nvar - 1, ] <- 1 # a constant variant: in the span of the intercept

writeLines(c(paste(sprintf("%.6f", f), collapse = " "), apply(G, 1, paste, collapse = "")), "geno_grm.txt")
write.table(X, "covar.txt", row.names = FALSE, col.names = FALSE)
write.table(format(Y, digits = 17), "pheno.txt", row.names = FALSE, col.names = names(cases), quote = FALSE)
writeLines(apply(V, 1, paste, collapse = ""), "variants.txt")

# --- independent references in sample space -----------------------------------
profile <- function(logd, y, K, reml) {
	d <- exp(logd); L <- chol(K + d * diag(n))
	Xt <- backsolve(L, X, transpose = TRUE); yt <- backsolve(L, y, transpose = TRUE)
	C <- crossprod(Xt); b <- solve(C, crossprod(Xt, yt)); Q <- sum((yt - Xt %*% b)^2)
	ldH <- 2 * sum(log(diag(L))); p <- ncol(X)
	ll <- if (reml) -0.5 * ((n - p) * (log(2 * pi * Q / (n - p)) + 1) + ldH + as.numeric(determinant(C)$modulus) -
	                    as.numeric(determinant(crossprod(X))$modulus))
	      else -0.5 * (n * (log(2 * pi * Q / n) + 1) + ldH)
	list(ll = ll, b = as.vector(b), Q = Q, d = d)
}
optimum <- function(y, K, reml) {
	grid <- seq(log(0.01), log(100), length.out = 201)
	ll <- sapply(grid, function(t) profile(t, y, K, reml)$ll)
	k <- which.max(ll)
	o <- optimize(function(t) profile(t, y, K, reml)$ll, c(grid[max(k - 1, 1)], grid[min(k + 1, 201)]),
	              maximum = TRUE, tol = 1e-12)
	r <- profile(o$maximum, y, K, reml)
	s2g <- r$Q / (if (reml) n - ncol(X) else n)
	list(sig2 = r$d * s2g, sig2g = s2g, logL = r$ll, beta = r$b, delta = r$d)
}

out <- character()
put <- function(key, val) out <<- c(out, sprintf("%s\t%.17g", key, val))
K0 <- grm(G); Ktw <- grm(twinRows(G))
for (cn in names(cases)) {
	K <- if (cases[[cn]][2]) Ktw else K0
	y <- Y[, cn]
	for (meth in c("reml", "ml")) {
		o <- optimum(y, K, meth == "reml")
		for (q in c("sig2", "sig2g", "logL", "delta")) put(sprintf("%s.%s.%s", meth, cn, q), o[[q]])
		for (k in 1:3) put(sprintf("%s.%s.beta%d", meth, cn, k - 1), o$beta[k])
		if (meth == "reml" && cn == "h05")
			writeLines(sprintf("%.17g", K %*% solve(K + o$delta * diag(n), y - X %*% o$beta)), "blup_h05.txt")
	}
	fit <- lm(y ~ c1 + c2)
	put(sprintf("ols.%s.sig2", cn), summary(fit)$sigma^2)
	put(sprintf("olsml.%s.sig2", cn), sum(resid(fit)^2) / n)
	for (k in 1:3) put(sprintf("ols.%s.beta%d", cn, k - 1), coef(fit)[k])
}

# Rao score statistics at the REML null of h05 and h08: U = x'V^-1 (y - Xb),
# I = x'Px with V = sig2g K + sig2 I.
for (cn in c("h05", "h08")) {
	o <- optimum(Y[, cn], K0, TRUE)
	Vi <- solve(o$sig2g * K0 + o$sig2 * diag(n))
	r <- Y[, cn] - X %*% o$beta
	P <- Vi - Vi %*% X %*% solve(t(X) %*% Vi %*% X, t(X) %*% Vi)
	for (j in seq_len(nvar)) {
		x <- V[j, ]
		I <- as.numeric(t(x) %*% P %*% x)
		if (var(x) == 0) next
		put(sprintf("rao.%s.stat%d", cn, j - 1), as.numeric(t(x) %*% Vi %*% r)^2 / I)
	}
}

# Estimate records at the REML optimum of h05 and twins: the inverse of the
# expected restricted information of (sig2, sig2g), I_kl = tr(P V_k P V_l)/2
# with V_e = I and V_g = K, carried to h2 and sig2 + sig2g by the delta
# method; Var(beta) = diag((X V^-1 X')^-1).
for (cn in c("h05", "twins")) {
	K <- if (cases[[cn]][2]) Ktw else K0
	o <- optimum(Y[, cn], K, TRUE)
	Vi <- solve(o$sig2g * K + o$sig2 * diag(n))
	XVX <- solve(t(X) %*% Vi %*% X)
	P <- Vi - Vi %*% X %*% XVX %*% t(X) %*% Vi
	PK <- P %*% K
	info <- 0.5 * matrix(c(sum(P * t(P)), sum(P * t(PK)), sum(P * t(PK)), sum(PK * t(PK))), 2)
	cv <- solve(info); e <- o$sig2; g <- o$sig2g
	jh <- c(-g, e) / (e + g)^2
	put(sprintf("est.%s.var_sig2", cn), cv[1, 1])
	put(sprintf("est.%s.var_sig2g", cn), cv[2, 2])
	put(sprintf("est.%s.h2", cn), g / (e + g))
	put(sprintf("est.%s.var_h2", cn), as.numeric(t(jh) %*% cv %*% jh))
	put(sprintf("est.%s.var_total", cn), sum(cv))
	for (k in 1:3) put(sprintf("est.%s.var_beta%d", cn, k - 1), XVX[k, k])
}

# --- GEMMA ---------------------------------------------------------------------
tmp <- tempfile("gemma"); dir.create(tmp)
for (cn in c("h02", "h05", "h08", "twins")) {
	K <- if (cases[[cn]][2]) Ktw else K0
	write.table(format(K, digits = 17), file.path(tmp, "K.txt"), row.names = FALSE, col.names = FALSE, quote = FALSE)
	write.table(format(Y[, cn], digits = 17), file.path(tmp, "y.txt"), row.names = FALSE, col.names = FALSE, quote = FALSE)
	write.table(X, file.path(tmp, "X.txt"), row.names = FALSE, col.names = FALSE)
	write.table(data.frame(paste0("v", seq_len(nvar) - 1), "A", "T", V), file.path(tmp, "g.txt"),
	            row.names = FALSE, col.names = FALSE, quote = FALSE, sep = ",")
	cmd <- sprintf("cd %s && gemma -g g.txt -p y.txt -c X.txt -k K.txt -lmm 4 -o r -outdir out > gemma.out 2>&1", tmp)
	stopifnot(system(cmd) == 0)
	log <- readLines(file.path(tmp, "out", "r.log.txt"))
	val <- function(tag) as.numeric(strsplit(trimws(sub(".*= ", "", grep(paste0("## ", tag), log, fixed = TRUE, value = TRUE))), " +")[[1]])
	put(sprintf("gemma.%s.sig2g", cn), val("vg estimate in the null model"))
	put(sprintf("gemma.%s.sig2", cn), val("ve estimate in the null model"))
	put(sprintf("gemma.%s.logL", cn), val("REMLE log-likelihood in the null model"))
	b <- val("beta estimate in the null model")
	se <- val("se(beta) =")
	for (k in 1:3) put(sprintf("gemma.%s.beta%d", cn, k - 1), b[k])
	for (k in 1:3) put(sprintf("gemma.%s.sebeta%d", cn, k - 1), se[k])
	# GEMMA's score statistic is F = n (x'Py)^2 / (y'Py x'Px) at the ML null
	# of its centred K, tested against F(1, n - p - 1): recovered here from
	# its p-value.
	a <- read.table(file.path(tmp, "out", "r.assoc.txt"), header = TRUE)
	for (i in seq_len(nrow(a))) {
		j <- as.integer(sub("v", "", a$rs[i]))
		put(sprintf("gemma.%s.pscore%d", cn, j), a$p_score[i])
		put(sprintf("gemma.%s.fscore%d", cn, j), qf(a$p_score[i], 1, n - ncol(X) - 1, lower.tail = FALSE))
	}
}
unlink(tmp, recursive = TRUE)
writeLines(out, "reference.tsv")
