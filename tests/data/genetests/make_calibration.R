# Null data for the calibration of the burden and pedgene tests in families:
# 40 nuclear families of two parents and three children, 150 genes of rare
# variants dropped down the pedigrees, and 20 heritable phenotypes that no
# variant affects (10 continuous with mean 1.5; 10 binary, coded status -
# prevalence as a prevalence-coded test phenotype would be).
# Run from this folder:  Rscript make_calibration.R
# Writes:
#  calib.geno.tsv     one row per variant: gene, maf (founders), weight
#                     (Beta(1, 25) density at maf), and the samples whose code
#                     is not 0 as "index:code" (0-based, -9 missing), comma-separated;
#  calib.samples.tsv  one row per sample: w = c Phi^-1 1, y1..y20, status1..status20
#                     (status -9 for the continuous phenotypes);
#  calib.phi.tsv      the non-zero cells i <= j of Phi;
#  calib.meta.tsv     c = 1 / (1' Phi^-1 1).
source("common.R")
set.seed(20240611)

n_fam <- 40; n_kids <- 3; size <- 2 + n_kids; n <- n_fam * size
founder <- sort(c(seq(1, n, size), seq(2, n, size)))
phi <- nuclear_phi(n_fam, n_kids)

# Genes of 1 to 8 variants; a variant that no founder carries is drawn again.
n_gene <- 150
rows <- character(0)
for (g in seq_len(n_gene)) {
  k <- sample(c(1, 2, 3, 4, 5, 6, 8), 1)
  for (j in seq_len(k)) {
    repeat {
      codes <- gene_drop(n_fam, n_kids, runif(1, 0.005, 0.05))
      codes[1, runif(n) < 0.01] <- -9L
      maf <- founder_maf(codes, founder)
      if (maf > 0) break
    }
    nz <- which(codes[1, ] != 0)
    rows <- c(rows, paste(g - 1, fmt(maf), fmt(dbeta(maf, 1, 25)),
                          paste(nz - 1, codes[1, nz], sep = ":", collapse = ","), sep = "\t"))
  }
}
writeLines(c("gene\tmaf\tweight\tcodes", rows), "calib.geno.tsv")

# Phenotypes: polygenic part with covariance 0.6 Phi plus noise of variance 0.4.
L <- t(chol(phi))
n_rep <- 10
y <- matrix(0, n, 2 * n_rep); st <- matrix(-9, n, 2 * n_rep)
for (r in seq_len(n_rep)) {
  y[, r] <- 1.5 + sqrt(0.6) * drop(L %*% rnorm(n)) + rnorm(n, sd = sqrt(0.4))
  liab <- sqrt(0.6) * drop(L %*% rnorm(n)) + rnorm(n, sd = sqrt(0.4))
  st[, n_rep + r] <- as.numeric(liab > quantile(liab, 0.7))
  y[, n_rep + r] <- st[, n_rep + r] - 0.3
}
pinv1 <- solve(phi, rep(1, n)); cc <- 1 / sum(pinv1)
s <- cbind(fmt(cc * pinv1), matrix(sprintf("%.7g", y), n), matrix(sprintf("%g", st), n))
colnames(s) <- c("w", paste0("y", 1:(2 * n_rep)), paste0("status", 1:(2 * n_rep)))
write.table(s, "calib.samples.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
write_phi("calib.phi.tsv", phi)
writeLines(c("key\tvalue", paste0("c\t", fmt(cc))), "calib.meta.tsv")
