# Reference values of the variable-threshold test on small genes, written to
# vt_cases.tsv (run: Rscript make_vt.R).
#
# Per case: the genotype codes (k variants by n samples, -9 missing), the
# founder MAFs, one covariate, the phenotype (-9 missing) and two fixed
# reorderings of the residuals.  Computed here from the definitions:
#   residuals r: lm(y ~ covariate) over the samples with a phenotype, 0 for
#                the others; rbar their mean over all n samples;
#   value g:     the code, 2 * MAF where it is missing;
#   column b:    r itself (b = 0) or r[perm_b];
#   S_vb = sum_i (r_b[i] - rbar) g_vi,  Q_v = sum_i g_vi^2;
#   thresholds:  the distinct MAFs from the largest down, the variants with
#                MAF >= t entering; z_b(t) = sum S_vb / sqrt(sum Q_v), a
#                threshold with sum Q_v = 0 left out;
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
# The most frequent variant carried by no sample: its threshold has no
# variance and is left out; a sample without a phenotype.
y_miss <- y
y_miss[4] <- -9
add("silent_top", matrix(c(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0,
                           0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0,
                           1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0), nrow = 4, byrow = TRUE),
    c(0.3, 0.08, 0.04, 0.02), cov, y_miss, list(p1, p2))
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
  thr <- sort(unique(maf), decreasing = TRUE)
  zs <- NULL; used <- NULL
  for (t in thr) {
    inside <- maf >= t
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
