# Expected values of the relatedness-based genotype imputation on a small
# dataset of three families: for a variant, every missing sample a gets
#   e_a + C S^-1 (y - e_O)
# with y the observed values, S the relatedness among the observed samples,
# C the relatedness of a to each of them and e the expected values: 2p for
# every sample on autosomes and X, on Y 2p for a male and 0 for any other
# sample; p is the founders' frequency of allele 2 (codes counted as they are).
# Run: Rscript make_relatedness_impute.R  (writes relatedness.tsv and imputed.tsv)

samples <- c("f1", "m1", "k1", "k2", "f2", "m2", "k3", "k4", "u1")
sex     <- c(1, 2, 1, 2, 1, 2, -9, 2, 1)
founder <- c(TRUE, TRUE, FALSE, FALSE, TRUE, TRUE, FALSE, FALSE, TRUE)
# One string per variant, one character per sample ('.' missing).
geno <- c("10.101.10",   # chromosome 1
          ".11.000.1",   # chromosome 1, a founder missing
          "011000000",   # chromosome 1, nothing missing
          "21.100.0.",   # X (males coded 0 or 2)
          "2.0.0..00")   # Y
chr  <- c("1", "1", "1", "X", "Y")

# Twice the kinship within the families, small values between families 1 and
# 2, the last sample unrelated to everyone.
n <- length(samples)
R <- diag(n)
set <- function(a, b, v) { i <- match(a, samples); j <- match(b, samples); R[i, j] <<- v; R[j, i] <<- v }
for (k in c("k1", "k2")) { set("f1", k, 0.5); set("m1", k, 0.5) }
set("k1", "k2", 0.5)
for (k in c("k3", "k4")) { set("f2", k, 0.5); set("m2", k, 0.5) }
set("k3", "k4", 0.5)
set("f1", "f2", 0.04); set("k1", "k3", 0.03); set("k2", "k4", 0.02)
stopifnot(all(eigen(R, symmetric = TRUE, only.values = TRUE)$values > 0))

codes <- function(s) { x <- strsplit(s, "")[[1]]; x[x == "."] <- NA; as.numeric(x) }
rows <- list()
for (v in seq_along(geno)) {
  y <- codes(geno[v])
  f <- y[founder & !is.na(y)]
  p <- sum(f) / (2 * length(f))
  stopifnot(p <= 0.5)  # allele 2 stays the minor allele: no flip
  e <- rep(2 * p, n)
  if (chr[v] == "Y") e <- ifelse(sex == 1, 2 * p, 0)
  mis <- which(is.na(y)); obs <- which(!is.na(y))
  out <- y
  if (length(mis)) {
    S <- R[obs, obs, drop = FALSE]
    C <- R[mis, obs, drop = FALSE]
    r <- e[mis] + C %*% solve(S, y[obs] - e[obs])
    r[abs(r) < 1e-10] <- 0
    out[mis] <- r
  }
  rows[[v]] <- data.frame(variant = v - 1, sample = seq_len(n) - 1, value = sprintf("%.15g", out))
}
write.table(do.call(rbind, rows), "imputed.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
write.table(format(R, digits = 15), "relatedness.tsv", sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
