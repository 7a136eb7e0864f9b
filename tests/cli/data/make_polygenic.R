#!/usr/bin/env Rscript
# Builds the shared datasets "poly" and "polyfam" and the independent
# references of the nullmodel_* and scoretest_* cases.  Needs R and the
# Debian package `gemma` on the PATH; the tests only read what is written here.
#
#   Rscript tests/cli/data/make_polygenic.R      (from the repository root)
#
# poly: 300 unrelated samples, 440 variants (PED/MAP; 400 with founder
#   frequencies in [0.1, 0.5], 40 rare ones at 0.002 to 0.02; missing calls in
#   the first 10 and the last 40); sample variables H5 and H2 (phenotypes with h2 0.5 and 0.2
#   under K), H0 and H9 (h2 0.02 and 0.9), C1 (normal) and C2 (0/1), and C3 = 2 C2 (a collinear covariate);
#   K.cor.gz = Z Z' / m from the genotypes of a separate 1000-variant panel (full
#   rank), with an IID header; Kc.cor.gz = J K J (J = I - 11'/n), the
#   matrix GEMMA fits after centring (rank n - 1).
# polyfam: 150 nuclear families (two founders, two children: 600 samples),
#   1000 variants transmitted by Mendel's rules; Kped.cor, twice the kinship
#   coefficients of the pedigree (1 on the diagonal, 0.5 for parent and child
#   and for siblings); phenotype Y drawn from N(0, 0.5 Kped + 0.5 I) with no
#   genetic effect, covariate C1; one sample's Y missing.  Kped.cor.gz
#
# References (whole expected tables; which source gives which cell):
#   REML and --specdcmp (poly.est.res): sig2, sig2g and the covariate betas
#     from gemma -lmm 4 on K (GEMMA centres K: the restricted likelihood, so
#     its variance components and covariate effects, are unchanged, its
#     intercept is not); logL, beta_0 and every variance from a dense
#     sample-space REML in R (profile over log delta, then the inverse of the
#     expected information of (sig2, gamma = sig2g/sig2) carried by the delta
#     method, Var(beta) = sig2 diag((X H^-1 X')^-1), H = gamma K + I).
#   --ml: the dense profile-ML optimum in R, variances as above.
#   --indep: lm(); its information of (sig2, gamma) is singular and is
#     pseudo-inverted.
#   --makeblup: BLUP = K H^-1 (y - X b) and PRED = X b at R's REML optimum.
#   --scoretest --ml on Kc: GEMMA's score F statistic (R's Rao for the
#     variants with missing calls) (gemma -lmm 3, recovered
#     from its p-value as qf(p, 1, n - p - 1)) is n (x'Py)^2 / (y'Py x'Px) at the
#     ML null, which is the Rao statistic U^2 / I; P_RAO = pchisq(F, 1).
#   --est (sig2g = 0) and --est/--blup: Rao statistics in R at the given
#     variances.
#   --kinship (polyfam): Rao and the family statistic in sample space in R.
suppressWarnings(RNGversion("4.0.0"))
set.seed(20251214)
root <- getwd()
dataDir <- file.path(root, "tests/cli/data")
caseDir <- file.path(root, "tests/cli/cases")
stopifnot(dir.exists(dataDir), dir.exists(caseDir))

fmt <- function(x) ifelse(is.na(x), "NA", trimws(formatC(x, digits = 10, format = "g")))
wr <- function(lines, path) { dir.create(dirname(path), showWarnings = FALSE, recursive = TRUE); writeLines(lines, path) }
alle <- c("A", "C", "G", "T")

# --- poly ----------------------------------------------------------------------
n <- 300; mk <- 1000; mv <- 400
fk <- runif(mk, 0.1, 0.5)
Gk <- sapply(fk, function(p) rbinom(n, 2, p))
Zk <- sweep(Gk, 2, 2 * fk) %*% diag(1 / sqrt(2 * fk * (1 - fk)))
K <- Zk %*% t(Zk) / mk
fv <- runif(mv, 0.1, 0.5)
G <- sapply(fv, function(p) rbinom(n, 2, p))
# 40 rare variants at the end (some without any carrier), and missing calls in
# the first 10 and the last 40 variants.
fr <- rep(c(0.002, 0.005, 0.01, 0.02), each = 10)
G <- cbind(G, sapply(fr, function(p) rbinom(n, 2, p)))
mv <- mv + length(fr)
Miss <- matrix(FALSE, n, mv)
Miss[, 1:10] <- runif(n * 10) < 0.02
Miss[, (mv - length(fr) + 1):mv] <- runif(n * length(fr)) < 0.03
iid <- sprintf("S%03d", seq_len(n))
c1 <- round(rnorm(n), 4); c2 <- rbinom(n, 1, 0.5)
X <- cbind(1, c1, c2)
L <- t(chol(K))
mkPheno <- function(h2) round(as.vector(X %*% c(1.5, 0.3, -0.4) + sqrt(h2) * L %*% rnorm(n) + rnorm(n, 0, sqrt(1 - h2))), 6)
Y <- cbind(H5 = mkPheno(0.5), H2 = mkPheno(0.2))
# Near the ends of the heritability range, for the spectral search.
Yx <- cbind(H0 = mkPheno(0.02), H9 = mkPheno(0.9))

pedLines <- function(fid, iid, pat, mat, sex, pheno, G, a1, a2, Miss = NULL) {
	geno <- sapply(seq_len(ncol(G)), function(j) {
		g <- G[, j]
		x <- ifelse(g == 0, paste(a1[j], a1[j]), ifelse(g == 1, paste(a1[j], a2[j]), paste(a2[j], a2[j])))
		if (!is.null(Miss)) x[Miss[, j]] <- "0 0"
		x
	})
	paste(fid, iid, pat, mat, sex, pheno, apply(geno, 1, paste, collapse = " "))
}
a1 <- alle[(seq_len(mv) %% 4) + 1]; a2 <- alle[((seq_len(mv) + 1) %% 4) + 1]
dir.create(file.path(dataDir, "poly"), showWarnings = FALSE)
wr(pedLines(iid, iid, 0, 0, 1 + (seq_len(n) %% 2), -9, G, a1, a2, Miss), file.path(dataDir, "poly/p.ped"))
wr(sprintf("%d\tv%03d\t0\t%d", 1 + (seq_len(mv) - 1) %/% 200, seq_len(mv), 1000 * seq_len(mv)), file.path(dataDir, "poly/p.map"))
wr(c("FID IID H5 H2 H0 H9 C1 C2 C3", sprintf("%s %s %s %s %s %s %s %d %d", iid, iid, format(Y[, 1], digits = 10), format(Y[, 2], digits = 10),
                                          format(Yx[, 1], digits = 10), format(Yx[, 2], digits = 10), format(c1), c2, 2 * c2)),
   file.path(dataDir, "poly/pv.txt"))
# Relatedness files are gzip-compressed (the program reads them through its stream).
wrGz <- function(lines, path) { con <- gzfile(path, "w"); writeLines(lines, con); close(con) }
writeK <- function(K, path) wrGz(c(paste(iid, collapse = "\t"), apply(K, 1, function(r) paste(sprintf("%.17g", r), collapse = "\t"))), path)
J <- diag(n) - matrix(1 / n, n, n)
Kc <- J %*% K %*% J
writeK(K, file.path(dataDir, "poly/K.cor.gz"))
writeK(Kc, file.path(dataDir, "poly/Kc.cor.gz"))

# --- dense sample-space references --------------------------------------------
profile <- function(logd, y, K, X, reml) {
	n <- length(y); p <- ncol(X); d <- exp(logd)
	Lh <- chol(K + d * diag(n))
	Xt <- backsolve(Lh, X, transpose = TRUE); yt <- backsolve(Lh, y, transpose = TRUE)
	C <- crossprod(Xt); b <- solve(C, crossprod(Xt, yt)); Q <- sum((yt - Xt %*% b)^2)
	ldH <- 2 * sum(log(diag(Lh)))
	ll <- if (reml) -0.5 * ((n - p) * (log(2 * pi * Q / (n - p)) + 1) + ldH + as.numeric(determinant(C)$modulus) -
	                    as.numeric(determinant(crossprod(X))$modulus))
	      else -0.5 * (n * (log(2 * pi * Q / n) + 1) + ldH)
	list(ll = ll, b = as.vector(b), Q = Q, d = d)
}
optimum <- function(y, K, X, reml) {
	grid <- seq(log(0.01), log(100), length.out = 201)
	ll <- sapply(grid, function(t) profile(t, y, K, X, reml)$ll)
	k <- which.max(ll)
	o <- optimize(function(t) profile(t, y, K, X, reml)$ll, c(grid[max(k - 1, 1)], grid[min(k + 1, 201)]),
	              maximum = TRUE, tol = 1e-12)
	r <- profile(o$maximum, y, K, X, reml)
	s2g <- r$Q / (if (reml) length(y) - ncol(X) else length(y))
	list(sig2 = r$d * s2g, sig2g = s2g, logL = r$ll, beta = r$b, delta = r$d)
}
pinv <- function(A) { e <- eigen(A, symmetric = TRUE); k <- e$values > max(e$values) * 2^-52; e$vectors[, k, drop = FALSE] %*% diag(1 / e$values[k], sum(k)) %*% t(e$vectors[, k, drop = FALSE]) }
# The estimate record at (sig2, sig2g): information of (sig2, gamma) with n - p.
record <- function(sig2, sig2g, logL, beta, K, X) {
	n <- nrow(X); p <- ncol(X); gam <- sig2g / sig2
	Hi <- solve(gam * K + diag(n))
	XHX <- solve(t(X) %*% Hi %*% X)
	P <- Hi - Hi %*% X %*% XHX %*% t(X) %*% Hi
	PK <- P %*% K
	i11 <- (n - p) / (2 * sig2^2); i12 <- sum(diag(PK)) / (2 * sig2); i22 <- sum(PK * t(PK)) / 2
	I <- matrix(c(i11, i12, i12, i22), 2)
	V <- if (i11 * i22 - i12^2 > 1e-12 * i11 * i22) solve(I) else pinv(I)
	vs <- V[1, 1]; vg <- V[2, 2]; cc <- V[2, 1]
	rec <- c(sig2, sig2g, logL, vs, vs * gam^2 + 2 * sig2g * cc + sig2^2 * vg, sig2g / (sig2 + sig2g),
	         (sig2 / (sig2 + sig2g))^4 * vg, 0)
	rec[8] <- rec[4] + rec[5] + 2 * (vs * gam + sig2 * cc)
	for (k in seq_len(p)) rec <- c(rec, beta[k], sig2 * XHX[k, k])
	rec
}
# The fixed effects of every fit of the cases (--cname C1,C2), as the
# estimate and BLUP files record them.
fixedEffects <- "intercept,C1,C2"
estTable <- function(recs, names, method) {
	p <- (length(recs[[1]]) - 8) / 2
	rows <- c("sig2", "sig2g", "logL", "Var(sig2)", "Var(sig2g)", "h^2", "Var(h^2)", "Var(sig2+sig2g)",
	          as.vector(rbind(sprintf("beta_%d", 0:(p - 1)), sprintf("Var(beta_%d)", 0:(p - 1)))))
	c(paste(c("ESTNAME", names), collapse = "\t"), paste(c("ESTMETHOD", rep(method, length(names))), collapse = "\t"),
	  paste(c("FIXED_EFFECTS", rep(fixedEffects, length(names))), collapse = "\t"),
	  sapply(seq_along(rows), function(r) paste(c(rows[r], sapply(recs, function(x) fmt(x[r]))), collapse = "\t")))
}
# Rao statistics at (sig2, sig2g) for the variants' values Xv (n x V).
rao <- function(y, X, K, sig2, sig2g, Xv) {
	Vi <- solve(sig2g * K + sig2 * diag(nrow(X)))
	b <- solve(t(X) %*% Vi %*% X, t(X) %*% Vi %*% y)
	P <- Vi - Vi %*% X %*% solve(t(X) %*% Vi %*% X, t(X) %*% Vi)
	u <- as.vector(t(Xv) %*% Vi %*% (y - X %*% b)); I <- colSums(Xv * (P %*% Xv))
	u^2 / I
}
scoreTable <- function(stat, fam = NULL, nmiss = rep(0, length(stat)), chr, name, pos, alt) {
	head <- if (is.null(fam)) "CHR\tVARIANT\tPOS\tALT\tNMISS\tSTAT_RAO\tP_RAO" else "CHR\tVARIANT\tPOS\tALT\tNMISS\tSTAT_GEN\tP_GEN\tSTAT_RAO\tP_RAO"
	body <- sprintf("%d\t%s\t%d\t%s\t%d", chr, name, pos, alt, nmiss)
	if (!is.null(fam)) body <- paste(body, fmt(fam), fmt(pchisq(fam, 1, lower.tail = FALSE)), sep = "\t")
	c(head, paste(body, fmt(stat), fmt(pchisq(stat, 1, lower.tail = FALSE)), sep = "\t"))
}
# ALT is allele 2: at load the less frequent allele over all samples (on a
# tie the one the PED file shows first), switched to the other allele when its
# frequency among the founders is above 0.5.
minorOf <- function(G, a1, a2, founders = seq_len(nrow(G)), Miss = matrix(FALSE, nrow(G), ncol(G))) {
	G[Miss] <- NA
	first <- apply(G, 2, function(g) g[!is.na(g)][1])
	tot2 <- colSums(G, na.rm = TRUE); N <- 2 * colSums(!Miss); firstSeen <- ifelse(first == 2, a2, a1)
	l2 <- ifelse(tot2 < N - tot2, a2, ifelse(tot2 > N - tot2, a1, firstSeen))
	l1 <- ifelse(l2 == a2, a1, a2)
	nf <- colSums(!Miss[founders, , drop = FALSE])
	f2 <- colSums(G[founders, , drop = FALSE], na.rm = TRUE); f2 <- ifelse(l2 == a2, f2, 2 * nf - f2)
	ifelse(f2 > nf, l1, l2)
}
# The program's values: a missing call enters at 2p, p = (s + 0.5) / (a + 1)
# the smoothed founder frequency (symmetric in the two alleles, so the coding
# does not matter; the statistics do not change under g -> a g + b).  A
# variant without a minor allele is not tested; one whose smoothed minor
# frequency is not above 0.05 lies outside the default --cormaf.
sOf <- colSums(G * !Miss); aOf <- 2 * colSums(!Miss); pOf <- (sOf + 0.5) / (aOf + 1)
Gi <- G; for (j in seq_len(mv)) Gi[Miss[, j], j] <- 2 * pOf[j]
tested <- pmin(sOf, aOf - sOf) > 0
inCormaf <- (pmin(sOf, aOf - sOf) + 0.5) / (aOf + 1) > 0.05
nmissV <- ifelse(tested, colSums(Miss), 0)
altV <- ifelse(tested, minorOf(G, a1, a2, Miss = Miss), "<NA>") # no second allele seen
chrV <- 1 + (seq_len(mv) - 1) %/% 200; nameV <- sprintf("v%03d", seq_len(mv)); posV <- 1000 * seq_len(mv)

# --- GEMMA -----------------------------------------------------------------------
tmp <- tempfile("gemma"); dir.create(tmp)
write.table(format(K, digits = 17), file.path(tmp, "K.txt"), row.names = FALSE, col.names = FALSE, quote = FALSE)
write.table(format(Kc, digits = 17), file.path(tmp, "Kc.txt"), row.names = FALSE, col.names = FALSE, quote = FALSE)
write.table(X, file.path(tmp, "X.txt"), row.names = FALSE, col.names = FALSE)
write.table(data.frame(nameV, a2, a1, t(Gi)), file.path(tmp, "g.txt"), row.names = FALSE, col.names = FALSE, quote = FALSE, sep = ",")
gemma <- function(y, kfile, lmm, tag) {
	write.table(format(y, digits = 17), file.path(tmp, "y.txt"), row.names = FALSE, col.names = FALSE, quote = FALSE)
	cmd <- sprintf("cd %s && gemma -g g.txt -p y.txt -c X.txt -k %s -lmm %d -o %s -outdir out > gemma.out 2>&1", tmp, kfile, lmm, tag)
	stopifnot(system(cmd) == 0)
	log <- readLines(file.path(tmp, "out", paste0(tag, ".log.txt")))
	val <- function(key) as.numeric(strsplit(trimws(sub(".*= ", "", grep(paste0("## ", key), log, fixed = TRUE, value = TRUE))), " +")[[1]])
	list(vg = val("vg estimate in the null model"), mleLogL = val("MLE log-likelihood in the null model"), ve = val("ve estimate in the null model"),
	     beta = val("beta estimate in the null model"),
	     assoc = read.table(file.path(tmp, "out", paste0(tag, ".assoc.txt")), header = TRUE))
}

# REML on K: GEMMA's variances and covariate effects, R for the rest.
remlRecs <- lapply(colnames(Y), function(cn) {
	o <- optimum(Y[, cn], K, X, TRUE); g <- gemma(Y[, cn], "K.txt", 4, cn)
	rec <- record(o$sig2, o$sig2g, o$logL, o$beta, K, X)
	rec[1] <- g$ve; rec[2] <- g$vg; rec[9 + 2 * (1:2)] <- g$beta[2:3]
	rec
})
remlTable <- estTable(remlRecs, colnames(Y), "REML")
for (cs in c("nullmodel_gemma_reml", "nullmodel_gemma_specdcmp")) wr(remlTable, file.path(caseDir, cs, "table.o.poly.est.res"))

# The spectral search near h2 = 0 and h2 = 0.9: R's REML optimum.
extRecs <- lapply(colnames(Yx), function(cn) { o <- optimum(Yx[, cn], K, X, TRUE); record(o$sig2, o$sig2g, o$logL, o$beta, K, X) })
wr(estTable(extRecs, colnames(Yx), "REML"), file.path(caseDir, "nullmodel_specdcmp_extremes", "table.o.poly.est.res"))

# The spectral search near h2 = 0 and h2 = 0.9: R's REML optimum.
extRecs <- lapply(colnames(Yx), function(cn) { o <- optimum(Yx[, cn], K, X, TRUE); record(o$sig2, o$sig2g, o$logL, o$beta, K, X) })
wr(estTable(extRecs, colnames(Yx), "REML"), file.path(caseDir, "nullmodel_specdcmp_extremes", "table.o.poly.est.res"))

mlRecs <- lapply(colnames(Y), function(cn) { o <- optimum(Y[, cn], K, X, FALSE); record(o$sig2, o$sig2g, o$logL, o$beta, K, X) })
for (cs in c("nullmodel_ml", "nullmodel_ml_specdcmp")) wr(estTable(mlRecs, colnames(Y), "ML"), file.path(caseDir, cs, "table.o.poly.est.res"))

lmRecs <- lapply(colnames(Y), function(cn) {
	fit <- lm(Y[, cn] ~ c1 + c2); s2 <- summary(fit)$sigma^2
	record(s2, 0, 0, coef(fit), diag(n), X)
})
wr(estTable(lmRecs, colnames(Y), "REML"), file.path(caseDir, "nullmodel_indep", "table.o.poly.est.res"))

# BLUP and fixed fit at R's REML optimum.
blupCols <- do.call(cbind, lapply(colnames(Y), function(cn) {
	o <- optimum(Y[, cn], K, X, TRUE); f <- X %*% o$beta
	cbind(K %*% solve(K + o$delta * diag(n), Y[, cn] - f), f)
}))
blupTable <- c(paste0("#FIXED_EFFECTS\t", fixedEffects),
               paste(c("FID", "IID", as.vector(rbind(paste0("BLUP_", colnames(Y)), paste0("PRED_", colnames(Y))))), collapse = "\t"),
               paste(iid, iid, apply(blupCols, 1, function(r) paste(fmt(r), collapse = "\t")), sep = "\t"))
wr(blupTable, file.path(caseDir, "nullmodel_makeblup", "table.o.AI.blup"))

# Fed back: the REML estimates and the BLUP file; the score test then runs on
# y - BLUP - PRED at the loaded variances.
wr(remlTable, file.path(caseDir, "nullmodel_est_blup_feedback", "files", "e.est"))
wr(blupTable, file.path(caseDir, "nullmodel_est_blup_feedback", "files", "b.blup"))
yAdj <- Y[, "H5"] - blupCols[, 1] - blupCols[, 2]
defaultCormaf <- function(stat) ifelse(tested & inCormaf, stat, NA)
wr(scoreTable(defaultCormaf(rao(yAdj, X, K, remlRecs[[1]][1], remlRecs[[1]][2], Gi)), nmiss = nmissV, chr = chrV, name = nameV, pos = posV, alt = altV),
   file.path(caseDir, "nullmodel_est_blup_feedback", "table.o.scoretest.res"))
# An independent fit's record (sig2g = 0) fed back: least squares.
wr(estTable(lmRecs, colnames(Y), "REML"), file.path(caseDir, "nullmodel_est_indep", "files", "e0.est"))
wr(scoreTable(defaultCormaf(rao(Y[, "H5"], X, K, lmRecs[[1]][1], 0, Gi)), nmiss = nmissV, chr = chrV, name = nameV, pos = posV, alt = altV),
   file.path(caseDir, "nullmodel_est_indep", "table.o.scoretest.res"))

# Score test against GEMMA on the centred K under ML.  Kc has a zero
# eigenvalue along the intercept, so the ML likelihood also rises without
# bound as delta -> 0 (sig2g/sig2 -> infinity); GEMMA searches up to
# sig2g/sig2 = 1e5 and the program over delta in [0.01, 100].  H2 (low
# heritability) has an interior optimum that beats GEMMA's bound: checked.
gs <- gemma(Y[, "H2"], "Kc.txt", 3, "score")
oc <- optimum(Y[, "H2"], Kc, X, FALSE)
stopifnot(abs(gs$mleLogL - oc$logL) < 1e-3)
Fs <- qf(gs$assoc$p_score, 1, n - ncol(X) - 1, lower.tail = FALSE)[match(nameV, gs$assoc$rs)]
stopifnot(!any(is.na(Fs[tested & inCormaf])))
# GEMMA reads the imputed values of the variants with missing calls in its
# own way: those few take R's Rao at the ML optimum on Kc instead.
withMiss <- colSums(Miss) > 0
Fs[withMiss] <- rao(Y[, "H2"], X, Kc, oc$sig2, oc$sig2g, Gi[, withMiss, drop = FALSE])
wr(scoreTable(defaultCormaf(Fs), nmiss = nmissV, chr = chrV, name = nameV, pos = posV, alt = altV), file.path(caseDir, "scoretest_gemma", "table.o.scoretest.res"))
# --cormaf [0,1]: every variant with a minor allele, the rare ones rotated
# sparsely by the program; Rao at R's REML optimum.
o5 <- optimum(Y[, "H5"], K, X, TRUE)
wr(scoreTable(ifelse(tested, rao(Y[, "H5"], X, K, o5$sig2, o5$sig2g, Gi), NA), nmiss = nmissV, chr = chrV, name = nameV, pos = posV, alt = altV),
   file.path(caseDir, "scoretest_rare_cormaf", "table.o.scoretest.res"))
unlink(tmp, recursive = TRUE)

# --- polyfam -----------------------------------------------------------------------
nf <- 150; mf <- 1000; nfs <- 4 * nf
ff <- runif(mf, 0.1, 0.5)
Gf <- matrix(0L, nfs, mf); fidF <- character(nfs); iidF <- character(nfs); patF <- character(nfs); matF <- character(nfs); sexF <- integer(nfs)
Kp <- matrix(0, nfs, nfs)
for (f in seq_len(nf)) {
	r <- 4 * (f - 1) + 1:4
	hp <- matrix(rbinom(2 * mf, 1, rep(ff, each = 2)), 2); hm <- matrix(rbinom(2 * mf, 1, rep(ff, each = 2)), 2)
	kid <- function() {
		tp <- hp[cbind(1 + rbinom(mf, 1, 0.5), seq_len(mf))]; tm <- hm[cbind(1 + rbinom(mf, 1, 0.5), seq_len(mf))]
		tp + tm
	}
	Gf[r, ] <- rbind(colSums(hp), colSums(hm), kid(), kid())
	fidF[r] <- sprintf("F%03d", f); iidF[r] <- sprintf("F%03d_%d", f, 1:4)
	patF[r] <- c("0", "0", iidF[r[1]], iidF[r[1]]); matF[r] <- c("0", "0", iidF[r[2]], iidF[r[2]]); sexF[r] <- c(1, 2, 1, 2)
	Kp[r, r] <- matrix(c(1, 0, .5, .5, 0, 1, .5, .5, .5, .5, 1, .5, .5, .5, .5, 1), 4)
}
Lp <- t(chol(Kp))
c1f <- round(rnorm(nfs), 4)
yf <- round(as.vector(1 + 0.2 * c1f + sqrt(0.5) * Lp %*% rnorm(nfs) + rnorm(nfs, 0, sqrt(0.5))), 6)
miss <- 7
a1f <- alle[(seq_len(mf) %% 4) + 1]; a2f <- alle[((seq_len(mf) + 2) %% 4) + 1]
dir.create(file.path(dataDir, "polyfam"), showWarnings = FALSE)
wr(pedLines(fidF, iidF, patF, matF, sexF, -9, Gf, a1f, a2f), file.path(dataDir, "polyfam/f.ped"))
wr(sprintf("%d\tw%04d\t0\t%d", 1 + (seq_len(mf) - 1) %/% 500, seq_len(mf), 100 * seq_len(mf)), file.path(dataDir, "polyfam/f.map"))
yOut <- format(yf, digits = 10); yOut[miss] <- "-9"
wr(c("FID IID Y C1", sprintf("%s %s %s %s", fidF, iidF, yOut, format(c1f))), file.path(dataDir, "polyfam/fv.txt"))
wrGz(c(paste(iidF, collapse = "\t"), apply(Kp, 1, function(r) paste(sprintf("%g", r), collapse = "\t"))), file.path(dataDir, "polyfam/Kped.cor.gz"))

# Rao and family statistics on the kept samples at R's REML optimum.
keep <- setdiff(seq_len(nfs), miss)
Xf <- cbind(1, c1f[keep]); Kk <- Kp[keep, keep]; yk <- yf[keep]; Gk <- Gf[keep, ]
of <- optimum(yk, Kk, Xf, TRUE)
Vi <- solve(of$sig2g * Kk + of$sig2 * diag(length(keep)))
M <- t(Xf) %*% Vi %*% Xf; b <- solve(M, t(Xf) %*% Vi %*% yk); py <- as.vector(Vi %*% (yk - Xf %*% b))
famOf <- fidF[keep]
gF <- rowsum(Xf * py, famOf); Sm <- crossprod(gF)
famStat <- apply(Gk, 2, function(x) {
	s <- as.vector(rowsum(x * py, famOf)); q <- t(Xf) %*% Vi %*% x; Mi <- solve(M)
	a <- Mi %*% q
	sum(s)^2 / (sum(s^2) - 2 * sum(a * colSums(s * gF)) + as.numeric(t(a) %*% Sm %*% a))
})
raoF <- rao(yk, Xf, Kk, of$sig2, of$sig2g, Gk)
wr(scoreTable(raoF, fam = famStat, chr = 1 + (seq_len(mf) - 1) %/% 500, name = sprintf("w%04d", seq_len(mf)), pos = 100 * seq_len(mf), alt = minorOf(Gf, a1f, a2f, which(patF == "0"))),
   file.path(caseDir, "scoretest_kinship", "table.o.scoretest.res"))
# --pvalrange [0,0.05] (and --gz): only the rows whose Rao p-value lies in the
# range, the others counted in a NOTE.
rao5 <- defaultCormaf(rao(Y[, "H5"], X, K, o5$sig2, o5$sig2g, Gi)); p5 <- pchisq(rao5, 1, lower.tail = FALSE)
stopifnot(all(is.na(p5) | abs(p5 - 0.05) > 1e-4))
keep5 <- !is.na(p5) & p5 <= 0.05
tab5 <- scoreTable(rao5, nmiss = nmissV, chr = chrV, name = nameV, pos = posV, alt = altV)
wr(tab5[c(TRUE, keep5)], file.path(caseDir, "scoretest_pvalrange", "table.o.scoretest.res"))
wr(c(sprintf("[%d] results were omitted by p-value filtering", sum(!keep5)), "[440] variants tested"),
   file.path(caseDir, "scoretest_pvalrange", "stderr"))

# --- a dosage dataset (the relatedness is the identity) ---------------------------------
# 60 samples, 8 dosages (one a rare variant, one all zero), about 5% NA; a
# missing dosage enters the test as 0 and counts in NMISS.  Least squares:
# U = x'(y - Xb) / sig2, I = x'(I - H) x / sig2 with sig2 = RSS / (n - p).
nd <- 60; vd <- 8
D <- matrix(round(runif(nd * vd, 0, 2), 3), nd)
D[, 4] <- ifelse(runif(nd) < 0.9, 0, round(runif(nd, 0.5, 1.5), 3)); D[, 8] <- 0
DM <- matrix(runif(nd * vd) < 0.05, nd); DM[, 8] <- FALSE
yd <- round(rnorm(nd), 4); cd <- round(rnorm(nd), 3); Xd <- cbind(1, cd)
dcase <- file.path(caseDir, "scoretest_dosage")
Dtxt <- matrix(sprintf("%.3f", D), nd); Dtxt[DM] <- "NA"
wr(c(paste(c("marker", "alleleA", "alleleB", sprintf("d%02d", seq_len(nd))), collapse = " "),
     sprintf("rs%d A G %s", seq_len(vd), apply(t(Dtxt), 1, paste, collapse = " "))), file.path(dcase, "files", "d.dose"))
wr(c("FID IID Y C", sprintf("d%02d d%02d %s %s", seq_len(nd), seq_len(nd), format(yd), format(cd))), file.path(dcase, "files", "dv.txt"))
D0 <- D; D0[DM] <- 0
fitd <- lm(yd ~ cd); s2d <- sum(resid(fitd)^2) / (nd - 2)
Hd <- Xd %*% solve(crossprod(Xd), t(Xd))
statD <- sapply(seq_len(vd), function(j) { x <- D0[, j]; if (all(x == 0)) return(NA)
	(sum(x * resid(fitd)) / s2d)^2 / (sum(x * ((diag(nd) - Hd) %*% x)) / s2d) })
wr(c("CHR\tVARIANT\tPOS\tALT\tNMISS\tSTAT_RAO\tP_RAO",
     sprintf("Un\trs%d\t0\tG\t%d\t%s\t%s", seq_len(vd), colSums(DM), fmt(statD), fmt(pchisq(statD, 1, lower.tail = FALSE)))),
   file.path(dcase, "table.o.scoretest.res"))
cat("done\n")
