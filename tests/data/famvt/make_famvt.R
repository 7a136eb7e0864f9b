# Fixtures of the family variable-threshold test, computed here from its
# definition with base R and mvtnorm.
# Run from this folder:  Rscript make_famvt.R
#
# A polygenic null model over 14 samples (four nuclear families of three and
# two singletons) with an intercept and one covariate, fixed variances: V =
# sig2g Phi + sig2 I, P = V^-1 - V^-1 Z'(Z V^-1 Z')^-1 Z V^-1, r = P y.
# For a gene of k variants (genotype rows g, weights w, founder MAFs), in
# the order of the MAFs (ties by place in the gene): Sigma_ab = w_a w_b
# g_a' P g_b, the cumulative V_ij = sum over a <= i, b <= j of Sigma_ab and
# T_i = sum over a <= i of w_a g_a' r; steps with V_ii = 0 are left out;
# Z_i = T_i / sqrt(V_ii), C_ij = V_ij / sqrt(V_ii V_jj), and
# p = 1 - pmvnorm(-Zmax, Zmax, corr = C) (passed as sigma, which
# is the correlation, so that one dimension works too).
#
# famvt.P.tsv      P, one row per line.
# famvt.r.tsv      r, one value per line.
# famvt.model.tsv  the covariate and y per sample; famvt.phi.tsv Phi
#                  (sig2g = 0.6, sig2 = 0.8).
# famvt.genes.tsv  gene, MAFs, weights, the genotype rows (k x n, row by
#                  row), the number of steps kept, Zmax, p and the error
#                  estimate of pmvnorm (NA when no step is left).
suppressMessages(library(mvtnorm))
set.seed(11)

n_fam <- 4
phi <- diag(14)
for (f in 0:(n_fam - 1)) {
  i <- 3 * f + 1:3          # father, mother, child
  phi[i[1], i[3]] <- phi[i[3], i[1]] <- 0.5
  phi[i[2], i[3]] <- phi[i[3], i[2]] <- 0.5
}
n <- nrow(phi)
Z <- cbind(1, round(rnorm(n), 2))

famvt <- function(g, w, maf) {
  o <- order(maf, seq_along(maf))
  g <- g[o, , drop = FALSE]; w <- w[o]
  X <- g * w
  S <- X %*% P %*% t(X)
  k <- nrow(g)
  L <- lower.tri(matrix(0, k, k), diag = TRUE) * 1   # cumulative sums
  Vc <- L %*% S %*% t(L)
  Tc <- as.vector(L %*% (X %*% r))
  keep <- which(diag(Vc) > 1e-10 * max(diag(Vc)))
  if (!length(keep) || max(diag(Vc)) <= 0) return(c(0, NA, NA, NA))
  Vk <- Vc[keep, keep, drop = FALSE]
  z <- Tc[keep] / sqrt(diag(Vk))
  zmax <- max(abs(z))
  C <- Vk / sqrt(diag(Vk) %o% diag(Vk))
  pr <- pmvnorm(lower = rep(-zmax, length(keep)), upper = rep(zmax, length(keep)), sigma = C,
                algorithm = GenzBretz(maxpts = 1e6, abseps = 1e-6))
  c(length(keep), zmax, 1 - pr, attr(pr, "error"))
}

geno <- function(maf) t(sapply(maf, function(q) rbinom(n, 2, q)))
genes <- list()
# One variant.
genes$one <- list(maf = 0.2, w = 1.5, g = matrix(c(0, 1, 1, 0, 2, 1, 0, 0, 1, 0, 0, 1, 0, 0), 1))
# Four variants, MAFs out of gene order.
m4 <- c(0.3, 0.05, 0.15, 0.1)
genes$four <- list(maf = m4, w = c(1, 2, 1.2, 0.7), g = geno(m4))
# Ties in MAF: the order within a tie is the order in the gene.
mt <- c(0.15, 0.2, 0.15, 0.1)
gt <- geno(mt)
genes$ties <- list(maf = mt, w = c(1, 1, 1, 1), g = gt)
genes$ties_swapped <- list(maf = mt[c(3, 2, 1, 4)], w = c(1, 1, 1, 1), g = gt[c(3, 2, 1, 4), ])
# A variant that no sample carries: the first step has no variance.
mz <- c(0, 0.1, 0.2)
gz <- rbind(rep(0, n), geno(mz[2:3]))
genes$zero_step <- list(maf = mz, w = c(1, 1, 1), g = gz)
# Nothing varies.
genes$none_left <- list(maf = c(0, 0), w = c(1, 1), g = matrix(0, 2, n))

# The phenotype carries the burden of the four-variant gene and of the ties.
y <- round(1 + 0.5 * Z[, 2] + 0.8 * colSums(genes$four$g) + 0.5 * colSums(gt) + rnorm(n), 2)
V <- 0.6 * phi + 0.8 * diag(n)
Vi <- solve(V)
P <- Vi - Vi %*% Z %*% solve(t(Z) %*% Vi %*% Z) %*% t(Z) %*% Vi
r <- as.vector(P %*% y)

fmt <- function(x) paste(sprintf("%.17g", x), collapse = ",")
rows <- sapply(names(genes), function(nm) {
  x <- genes[[nm]]
  res <- famvt(x$g, x$w, x$maf)
  paste(nm, fmt(x$maf), fmt(x$w), fmt(t(x$g)), res[1], fmt(res[2]), fmt(res[3]), fmt(res[4]), sep = "\t")
})
writeLines(c("gene\tmaf\tweight\tgeno\tnstep\tzmax\tp\terror", gsub("NA", "NA", rows)), "famvt.genes.tsv")
write.table(P, "famvt.P.tsv", sep = "\t", row.names = FALSE, col.names = FALSE)
writeLines(sprintf("%.17g", r), "famvt.r.tsv")
write.table(data.frame(cov = Z[, 2], y = y), "famvt.model.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
write.table(phi, "famvt.phi.tsv", sep = "\t", row.names = FALSE, col.names = FALSE)
