#!/usr/bin/env bash
# Why the family test's kernel columns give too many small p-values under the
# example's default relatedness estimate (163 common variants for 520
# samples), as the manual's "Choosing the relatedness" says:
#   scripts/skat_estimate_scale.sh <torvel binary>     (needs R; about 3 minutes)
#
# For the example's 25 traits of pure noise (tests/cli/data/nullcal/ex.pheno)
# it runs --genetest --torvel --skat under the estimate, and in R refers each
# gene's STAT_SKAT to the mixture of its genotype covariance's eigenvalues
# (400,000 draws a gene) under several phenotype scales:
#   program   the run's P_SKAT, and R's on the run's scale r'Phi r (Phi the
#             estimate as it is; r the null model's residual y - fitted -
#             BLUP, which sums to 0)
#   pedigree  r'Phi_ped r, the scale that the genotypes' own covariance, the
#             pedigree's relatedness, gives the same statistic
#   psd part  r'Phi+ r, Phi+ the estimate's positive semi-definite part,
#             which the null model fits
#   sig2g 0   the residual of a model without the polygenic part (y minus
#             its mean), its statistic on r'Phi r and on r'Phi_ped r
# and prints the share of P_SKAT below 0.05 and 0.01 of each, and the
# ratio r'Phi r / r'Phi_ped r per trait (its mean and spread).
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
cp "$ROOT"/example/study.* "$ROOT"/example/genes.txt "$ROOT"/tests/cli/data/nullcal/ex.pheno .
for t in $(seq 1 25); do
	"$BIN" --bed study --sampvar ex.pheno --pname N$t --set genes.txt --genetest --torvel --skat \
		$([ "$t" = 1 ] && echo --makecor) --out e$t >/dev/null 2>&1 || { echo "run N$t failed"; exit 1; }
done
Rscript - <<'REOF'
set.seed(1)
fam <- read.table("study.fam", stringsAsFactors = FALSE); bim <- read.table("study.bim", stringsAsFactors = FALSE)
n <- nrow(fam); M <- nrow(bim); ids <- fam$V2; nb <- ceiling(n / 4)
con <- file("study.bed", "rb"); raw <- readBin(con, "raw", 3 + M * nb); close(con)
bytes <- matrix(as.integer(raw[-(1:3)]), nb, M)
G <- matrix(NA_real_, n, M, dimnames = list(NULL, bim$V2))
for (i in seq_len(n)) G[i, ] <- c(2, NA, 1, 0)[bitwAnd(bitwShiftR(bytes[(i - 1) %/% 4 + 1, ], 2 * ((i - 1) %% 4)), 3L) + 1]
founder <- fam$V3 == "0" & fam$V4 == "0"
kin <- matrix(0, n, n); at <- setNames(seq_len(n), ids)
for (i in seq_len(n)) {
	if (fam$V3[i] == "0") { kin[i, i] <- 0.5; next }
	a <- at[fam$V3[i]]; b <- at[fam$V4[i]]
	for (j in seq_len(i - 1)) kin[i, j] <- kin[j, i] <- 0.5 * (kin[j, a] + kin[j, b])
	kin[i, i] <- 0.5 * (1 + kin[a, b])
}
phiPed <- 2 * kin
Phi <- as.matrix(read.table("e1.empi.cor", header = TRUE, check.names = FALSE))
e <- eigen(Phi, symmetric = TRUE); phiPlus <- e$vectors %*% (pmax(e$values, 0) * t(e$vectors))
genes <- strsplit(readLines("genes.txt"), "[ \t]+")
prep <- lapply(genes, function(g) {
	Gg <- G[, g[-1], drop = FALSE]; q <- colMeans(Gg[founder, , drop = FALSE], na.rm = TRUE) / 2
	for (v in seq_len(ncol(Gg))) Gg[is.na(Gg[, v]), v] <- 2 * q[v]
	w <- dbeta(pmin(q, 1 - q), 1, 25)
	lam <- eigen(cov(Gg) * outer(w, w), symmetric = TRUE, only.values = TRUE)$values
	lam <- lam[lam > 1e-12 * max(lam)]
	list(G = Gg, w = w, sim = sort(as.vector(crossprod(lam, matrix(rchisq(4e5 * length(lam), 1), length(lam)))))) })
tailp <- function(x, s) 1 - findInterval(x, s) / length(s)
ph <- read.table("ex.pheno", header = TRUE); X <- matrix(1, n, 1); out <- NULL
for (t in 1:25) {
	est <- read.table(sprintf("e%d.poly.est.res", t), row.names = 1, stringsAsFactors = FALSE)
	s2 <- as.numeric(est["sig2", 1]); s2g <- as.numeric(est["sig2g", 1])
	y <- ph[[paste0("N", t)]][match(ids, ph$IID)]
	Vi <- solve(s2 * diag(n) + s2g * phiPlus)
	P <- Vi - Vi %*% X %*% solve(t(X) %*% Vi %*% X, t(X) %*% Vi)
	Y <- s2 * as.vector(P %*% y); Y0 <- y - mean(y)
	quad <- function(A, v) sum(v * (A %*% v))
	res <- read.table(sprintf("e%d.gene.res", t), header = TRUE, sep = "\t")
	Q0 <- sapply(prep, function(x) sum((as.vector(crossprod(x$G, Y0)) * x$w)^2))
	ref <- function(Q, sc) mapply(function(q, x) tailp(q / sc, x$sim), Q, prep)
	out <- rbind(out, data.frame(trait = t, ratio = quad(Phi, Y) / quad(phiPed, Y), ratio0 = quad(Phi, Y0) / quad(phiPed, Y0),
		program = res$P_SKAT, R = ref(res$STAT_SKAT, quad(Phi, Y)), pedigree = ref(res$STAT_SKAT, quad(phiPed, Y)),
		psd = ref(res$STAT_SKAT, quad(phiPlus, Y)), sig2g0 = ref(Q0, quad(Phi, Y0)), sig2g0_pedigree = ref(Q0, quad(phiPed, Y0))))
}
cat("scale\tbelow 0.05\tbelow 0.01\n")
for (k in c("program", "R", "pedigree", "psd", "sig2g0", "sig2g0_pedigree"))
	cat(sprintf("%s\t%.4f\t%.4f\n", k, mean(out[[k]] < 0.05), mean(out[[k]] < 0.01)))
r <- tapply(out$ratio, out$trait, `[`, 1); r0 <- tapply(out$ratio0, out$trait, `[`, 1)
cat(sprintf("r'Phi r / r'Phi_ped r over the traits: mean %.3f, sd %.3f, from %.3f to %.3f; with sig2g 0: mean %.3f, sd %.3f\n",
	mean(r), sd(r), min(r), max(r), mean(r0), sd(r0)))
REOF
