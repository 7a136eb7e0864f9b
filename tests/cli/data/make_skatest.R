# Builds "skatest" of check_skat_estimate.sh: SKAT of the example study's
# noise trait N9 under the relatedness the program estimates by default (163
# common variants for 520 samples: 173 negative eigenvalues), computed here
# from the genotypes, the estimate and the fitted null model, by Imhof's
# inversion of the characteristic function (not Davies' method).  Run from
# this folder, after
#   torvel --bed ../../../example/study --sampvar nullcal/ex.pheno --pname N9
#     --set ../../../example/genes.txt --genetest --torvel --skat --makecor
#     --out skatest/run
# has written skatest/run.empi.cor and skatest/run.poly.est.res:
#   Rscript make_skatest.R      (then remove skatest/run.*)
#
# The family test conditions on the trait and takes the genotypes as random,
# covarying among samples as the relatedness Phi says: with Y the null
# model's residual (y - fitted - BLUP, V = sig2 I + sig2g Phi+ with Phi+ the
# positive semi-definite part of Phi that the model fits), r = Y - m 1'Y
# (m = Phi^-1 1 / 1'Phi^-1 1; Y sums to 0, so r = Y), and w the Beta(1, 25)
# densities at the founders' minor-allele frequencies:
#   Q = sum_v (w_v g_v'r)^2,  Q / (r'Phi r) ~ sum_j lambda_j chi2_1,
# lambda the eigenvalues of W H W, H the sample covariance (divisor n - 1) of
# the gene's genotypes, a missing call taken as twice the founders'
# frequency.  Phi is the estimate as it is (the matrix --makecor writes).
#
# skatest/n9.txt: GENE, STAT_SKAT (Q), P_SKAT, SCALE (r'Phi r), and
# P_PEDIGREE_SCALE, the same Q referred to r'Phi_ped r, the scale that the
# genotypes' own covariance (the pedigree's relatedness) gives: what the
# estimate's sampling noise moves (the manual's figures).
setwd("skatest")
ex <- "../../../../example/study"
fam <- read.table(paste0(ex, ".fam"), stringsAsFactors = FALSE)
bim <- read.table(paste0(ex, ".bim"), stringsAsFactors = FALSE)
n <- nrow(fam); M <- nrow(bim); ids <- fam$V2
# PLINK 1 BED, variant-major: the count of the first allele of the BIM line
con <- file(paste0(ex, ".bed"), "rb"); raw <- readBin(con, "raw", 3 + M * ceiling(n / 4)); close(con)
stopifnot(as.integer(raw[1:3]) == c(0x6c, 0x1b, 0x01))
bytes <- matrix(as.integer(raw[-(1:3)]), ceiling(n / 4), M)
codes <- sapply(0:3, function(k) bitwAnd(bitwShiftR(bytes, 2 * k), 3L))   # (bytes * M) x 4
codes <- array(codes, c(ceiling(n / 4), M, 4))
G <- matrix(NA_real_, n, M)
for (i in seq_len(n)) G[i, ] <- c(2, NA, 1, 0)[codes[(i - 1) %/% 4 + 1, , (i - 1) %% 4 + 1] + 1]
colnames(G) <- bim$V2
founder <- fam$V3 == "0" & fam$V4 == "0"
# the pedigree's relatedness, twice the kinship (parents precede children)
kin <- matrix(0, n, n); at <- setNames(seq_len(n), ids)
for (i in seq_len(n)) {
	if (fam$V3[i] == "0") { kin[i, i] <- 0.5; next }
	a <- at[fam$V3[i]]; b <- at[fam$V4[i]]
	for (j in seq_len(i - 1)) kin[i, j] <- kin[j, i] <- 0.5 * (kin[j, a] + kin[j, b])
	kin[i, i] <- 0.5 * (1 + kin[a, b])
}
phiPed <- 2 * kin
Phi <- as.matrix(read.table("run.empi.cor", header = TRUE, check.names = FALSE))
stopifnot(identical(colnames(Phi), ids))
e <- eigen(Phi, symmetric = TRUE)
phiPlus <- e$vectors %*% (pmax(e$values, 0) * t(e$vectors))
est <- read.table("run.poly.est.res", row.names = 1, stringsAsFactors = FALSE)
sig2 <- as.numeric(est["sig2", 1]); sig2g <- as.numeric(est["sig2g", 1])
ph <- read.table("../nullcal/ex.pheno", header = TRUE)
y <- ph$N9[match(ids, ph$IID)]
Vi <- solve(sig2 * diag(n) + sig2g * phiPlus)
X <- matrix(1, n, 1)
P <- Vi - Vi %*% X %*% solve(t(X) %*% Vi %*% X, t(X) %*% Vi)
Y <- sig2 * as.vector(P %*% y)                   # y - fitted - BLUP
stopifnot(abs(sum(Y)) < 1e-9)
scale <- sum(Y * (Phi %*% Y)); scalePed <- sum(Y * (phiPed %*% Y))
imhof <- function(q, lam) {
	lam <- lam[lam > 1e-12 * max(lam)]; s <- sum(lam); lam <- lam / s; q <- q / s
	f <- function(u) {
		th <- 0.5 * colSums(atan(outer(lam, u))) - q * u / 2
		sin(th) / (u * exp(0.25 * colSums(log1p(outer(lam^2, u^2)))))
	}
	# a roundoff report at these tolerances leaves the value good to about 1e-7
	v <- integrate(f, 0, Inf, subdivisions = 20000, rel.tol = 1e-9, abs.tol = 1e-11, stop.on.error = FALSE)
	stopifnot(v$message %in% c("OK", "roundoff error was detected"))
	0.5 + v$value / pi
}
genes <- strsplit(readLines("../../../../example/genes.txt"), "[ \t]+")
out <- NULL
for (g in genes[1:40]) {
	Gg <- G[, g[-1], drop = FALSE]
	q <- colMeans(Gg[founder, , drop = FALSE], na.rm = TRUE) / 2
	for (v in seq_len(ncol(Gg))) Gg[is.na(Gg[, v]), v] <- 2 * q[v]
	w <- dbeta(pmin(q, 1 - q), 1, 25)
	Q <- sum((as.vector(crossprod(Gg, Y)) * w)^2)
	lam <- eigen(cov(Gg) * outer(w, w), symmetric = TRUE, only.values = TRUE)$values
	out <- rbind(out, data.frame(GENE = g[1], STAT_SKAT = signif(Q, 10), P_SKAT = signif(imhof(Q / scale, lam), 8),
	                             SCALE = signif(scale, 10), P_PEDIGREE_SCALE = signif(imhof(Q / scalePed, lam), 8)))
}
write.table(out, "n9.txt", sep = "\t", quote = FALSE, row.names = FALSE)
