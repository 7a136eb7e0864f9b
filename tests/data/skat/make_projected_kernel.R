# Reference values of the squared projected kernel of the continuous SKAT-O
# form, M1^2 with M1 = X'R(rho)X P, on a small gene: 3 variants over 7 samples
# (a nuclear family of four and three unrelated samples), V = sig2g Phi +
# sig2 I, an intercept and one covariate.  M1 is formed and squared directly
# (R's own products); the script also checks that the expansion
# rho^2 (s'Ps) B + rho (1 - rho)(BC + CB) + (1 - rho)^2 C^2 gives the same.
# Run from this folder:  Rscript make_projected_kernel.R
# Writes: pk_G.mat (genotypes, one variant per row), pk_w.mat (weights),
# pk_phi.mat (relatedness), pk_Z.mat (design rows), pk_sigma.mat (sig2,
# sig2g) and pk_expected.tsv (case "rho<value>", quantity "m2_<i>_<j>" with
# 0-based indices, or the traces "c1" .. "c4" of Liu's match).
options(digits = 17)
wmat <- function(M, name) write.table(M, name, row.names = FALSE, col.names = FALSE, sep = " ")

G <- rbind(c(0, 1, 1, 2, 0, 0, 1),
           c(1, 0, 0.25, 1, 0, 1, 0),      # one genotype imputed as 2 x MAF
           c(0, 0, 1, 0, 0, 0, 0))
w <- c(2.5, 0.75, 4)
Phi <- diag(7)
Phi[1:2, 3:4] <- 0.5; Phi[3:4, 1:2] <- 0.5; Phi[3, 4] <- Phi[4, 3] <- 0.5
Z <- rbind(rep(1, 7), c(0.5, -1, 2, 0, 1.5, -0.5, 1))
sig2 <- 0.6; sig2g <- 0.4

n <- ncol(G); k <- nrow(G)
Vi <- solve(sig2g * Phi + sig2 * diag(n))
P <- Vi - Vi %*% t(Z) %*% solve(Z %*% Vi %*% t(Z)) %*% Z %*% Vi
X <- diag(w) %*% G                      # k x n weighted rows
s <- colSums(X)                         # X'1
B <- s %*% t(s) %*% P
C <- t(X) %*% X %*% P

expected <- data.frame(case = character(), quantity = character(), value = character(), stringsAsFactors = FALSE)
put <- function(case, quantity, value)
  expected[nrow(expected) + 1, ] <<- list(case, quantity, trimws(formatC(value, digits = 17, format = "g")))
tr <- function(A) sum(diag(A))
for (rho in c(0, 0.09, 0.5, 1)) {
  R <- (1 - rho) * diag(k) + rho * matrix(1, k, k)
  M1 <- t(X) %*% R %*% X %*% P
  M2 <- M1 %*% M1
  expansion <- rho^2 * as.numeric(t(s) %*% P %*% s) * B + rho * (1 - rho) * (B %*% C + C %*% B) +
    (1 - rho)^2 * C %*% C
  stopifnot(isTRUE(all.equal(M2, expansion, tolerance = 1e-12)))
  case <- paste0("rho", rho)
  for (i in 1:n) for (j in 1:n) put(case, sprintf("m2_%d_%d", i - 1, j - 1), M2[i, j])
  put(case, "c1", tr(M1)); put(case, "c2", tr(M2)); put(case, "c3", tr(M2 %*% M1)); put(case, "c4", tr(M2 %*% M2))
}
wmat(G, "pk_G.mat"); wmat(matrix(w, 1), "pk_w.mat"); wmat(Phi, "pk_phi.mat"); wmat(Z, "pk_Z.mat")
wmat(matrix(c(sig2, sig2g), 1), "pk_sigma.mat")
write.table(expected, "pk_expected.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
