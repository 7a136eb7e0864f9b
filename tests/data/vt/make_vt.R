# Reference values of the variable-threshold test, written to vt_cases.tsv
# (small genes with two fixed reorderings of the residuals) and to
# vt_genes.tsv with vt_genes_pheno.tsv (a table of genes over one phenotype,
# the p-value from 20000 permutations of R's own) (run: Rscript make_vt.R).
#
# Per case: the genotype codes (k variants by n samples, -9 missing), the
# founder MAFs, one covariate, the phenotype (-9 missing) and two fixed
# reorderings of the residuals.  Computed here from the definitions:
#   residuals r: lm(y ~ covariate) over the samples with a phenotype, 0 for
#                the others; rbar their mean over all n samples;
#   value g:     the code, 2 * MAF where it is missing;
#   column b:    r itself (b = 0) or r[perm_b];
#   S_vb = sum_i (r_b[i] - rbar) g_vi,  Q_v = sum_i g_vi^2;
#   thresholds:  the distinct MAFs from the smallest up, the variants with
#                MAF <= t entering (the rarest first); z_b(t) = sum S_vb /
#                sqrt(sum Q_v), a threshold with sum Q_v = 0 left out;
#   statistic:   max over t of z_0(t), its first threshold, and
#                p = (1 + #{b >= 1: max_b > max_0}) / (1 + permutations).
set.seed(20261215)
cases <- list()
add <- function(name, geno, maf, cov, y, perms) {
  cases[[length(cases) + 1]] <<- list(name = name, geno = geno, maf = maf, cov = cov, y = y, perms = perms)
}
n <- 12
cov <- round(rnorm(n), 3)
y <- round(0.5 * cov + rnorm(n), 3)
p1 <- sample(n) - 1
p2 <- sample(n) - 1
# One variant.
add("one", matrix(c(0, 1, 0, 0, 2, 0, 1, 0, 0, 0, 1, 0), nrow = 1, byrow = TRUE), 0.1, cov, y, list(p1, p2))
# Three variants, two of them tied in MAF, a missing call.
add("ties", matrix(c(0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                     0, 0, 1, 0, -9, 0, 0, 0, 0, 1, 0, 0,
                     1, 0, 0, 1, 0, 1, 0, 0, 2, 0, 0, 1), nrow = 3, byrow = TRUE),
    c(0.05, 0.05, 0.2), cov, y, list(p1, p2))
# The rarest variant carried by no sample: its threshold has no variance and
# is left out; a sample without a phenotype.
y_miss <- y
y_miss[4] <- -9
add("silent_rarest", matrix(c(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0,
                              0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0,
                              1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0), nrow = 4, byrow = TRUE),
    c(0.01, 0.08, 0.04, 0.3), cov, y_miss, list(p1, p2))
# Four variants of distinct MAF in an order other than the gene's.
add("order", matrix(c(0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1,
                      1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                      0, 1, 0, 2, 0, 0, 1, 0, 0, 1, 0, 0), nrow = 4, byrow = TRUE),
    c(0.07, 0.12, 0.01, 0.15), cov, y, list(p1, p2))

vt <- function(geno, maf, r, perms) {
  rbar <- mean(r)
  g <- geno
  for (v in seq_len(nrow(g))) g[v, g[v, ] == -9] <- 2 * maf[v]
  cols <- cbind(r, sapply(perms, function(p) r[p + 1]))
  S <- g %*% (cols - rbar)
  Q <- rowSums(g^2)
  thr <- sort(unique(maf))
  zs <- NULL; used <- NULL
  for (t in thr) {
    inside <- maf <= t
    q <- sum(Q[inside])
    if (q <= 0) next
    zs <- rbind(zs, colSums(S[inside, , drop = FALSE]) / sqrt(q))
    used <- c(used, t)
  }
  mx <- apply(zs, 2, max)
  list(stat = mx[1], thr = used[which.max(zs[, 1])], maxima = mx,
       p = (1 + sum(mx[-1] > mx[1])) / length(mx))
}
fmt <- function(x) paste(sprintf("%.17g", x), collapse = ",")
out <- file("vt_cases.tsv", "w")
writeLines(paste("name", "k", "n", "geno", "maf", "cov", "y", "perm1", "perm2", "resid", "maxima", "stat",
                 "threshold", "p", sep = "\t"), out)
for (cs in cases) {
  with_y <- cs$y != -9
  fit <- lm(cs$y[with_y] ~ cs$cov[with_y])
  r <- rep(0, length(cs$y))
  r[with_y] <- residuals(fit)
  res <- vt(cs$geno, cs$maf, r, cs$perms)
  writeLines(paste(cs$name, nrow(cs$geno), ncol(cs$geno), fmt(t(cs$geno)), fmt(cs$maf), fmt(cs$cov), fmt(cs$y),
                   fmt(cs$perms[[1]]), fmt(cs$perms[[2]]), fmt(r), fmt(res$maxima), fmt(res$stat),
                   fmt(res$thr), fmt(res$p), sep = "\t"), out)
}
close(out)

# A table of genes over one phenotype of n = 200 samples: 1 to 12 variants,
# rare (MAF 0.002 to 0.03) and common (0.1 to 0.45) ones mixed, 1% of the
# calls missing; the phenotype carries the signal of the rare variants of
# some genes, of the common ones of others, and none of the rest.  The
# p-value is estimated from B = 20000 permutations of the residuals drawn
# here, so it agrees with the program's within Monte Carlo error.
set.seed(20261216)
n <- 200
B <- 20000
cov <- round(rnorm(n), 3)
genes <- list()
effect <- rep(0, n)
for (gi in 1:24) {
  k <- sample(1:12, 1)
  maf <- ifelse(runif(k) < 0.6, runif(k, 0.002, 0.03), runif(k, 0.1, 0.45))
  maf <- round(maf, 4)
  geno <- t(sapply(maf, function(q) rbinom(n, 2, q)))
  if (k == 1) geno <- matrix(geno, nrow = 1)
  kind <- c("null", "rare", "common")[gi %% 3 + 1]
  if (kind == "rare") effect <- effect + 1.5 * colSums(geno[maf < 0.05, , drop = FALSE])
  if (kind == "common") effect <- effect + 0.25 * colSums(geno[maf >= 0.05, , drop = FALSE])
  geno[runif(length(geno)) < 0.01] <- -9
  genes[[gi]] <- list(name = sprintf("G%02d_%s", gi, kind), geno = geno, maf = maf)
}
# One rare variant with the whole signal beside ten common variants.
maf <- c(0.2, 0.25, 0.3, 0.35, 0.4, 0.22, 0.27, 0.33, 0.38, 0.45, 0.005)
geno <- t(sapply(maf, function(q) rbinom(n, 2, q)))
geno[11, ] <- 0
geno[11, c(3, 50, 120)] <- 1
effect <- effect + 3 * geno[11, ]
genes[[25]] <- list(name = "G25_lonely_rare", geno = geno, maf = maf)
y <- round(0.4 * cov + effect + rnorm(n), 3)
y[c(7, 99)] <- -9
with_y <- y != -9
r <- rep(0, n)
r[with_y] <- residuals(lm(y[with_y] ~ cov[with_y]))
perms <- lapply(1:B, function(b) sample(n) - 1)
out <- file("vt_genes_pheno.tsv", "w")
writeLines(paste("cov", "y", sep = "\t"), out)
writeLines(paste(sprintf("%.17g", cov), sprintf("%.17g", y), sep = "\t"), out)
close(out)
out <- file("vt_genes.tsv", "w")
writeLines(paste("name", "k", "geno", "maf", "stat", "threshold", "p", sep = "\t"), out)
for (g in genes) {
  res <- vt(g$geno, g$maf, r, perms)
  writeLines(paste(g$name, nrow(g$geno), paste(t(g$geno), collapse = ","), fmt(g$maf), fmt(res$stat),
                   fmt(res$thr), fmt(res$p), sep = "\t"), out)
}
close(out)
