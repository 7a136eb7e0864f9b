# Reference values of the gene-level kernel tests (SKAT, SKAT-O, the
# program's own family test, its multi-phenotype and X-chromosome forms),
# computed independently of the C++ code: SKAT as published (Wu et al. 2011)
# with the tail probability by Imhof's inversion; SKAT-O and the own test by
# the optimal-rho formulas written out with full n x n / Z1 matrices.
# Run from this folder:  Rscript make_fixtures.R
# Writes: *.mat (whitespace-separated matrices, one row per line),
# expected.tsv (case, quantity, value) and the calibration inputs.
set.seed(20240611)
options(digits = 17)

wmat <- function(M, name) write.table(M, name, row.names = FALSE, col.names = FALSE, sep = " ")
expected <- data.frame(case = character(), quantity = character(), value = character(), stringsAsFactors = FALSE)
put <- function(case, quantity, value) {
  for (i in seq_along(value))
    expected[nrow(expected) + 1, ] <<- list(case, if (length(value) > 1) paste0(quantity, i - 1) else quantity,
                                             trimws(formatC(value[i], digits = 17, format = "g")))
}
source("kernel_reference.R")

rhos <- c(0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1)
sim_geno <- function(n, maf, miss = 0) {
  G <- t(sapply(maf, function(q) rbinom(n, 2, q)))
  if (miss > 0) { M <- matrix(runif(length(G)) < miss, nrow(G)); G[M] <- NA }
  G
}
impute <- function(G, maf) { for (v in 1:nrow(G)) G[v, is.na(G[v, ])] <- 2 * maf[v]; G }

# ==== 1. Independent samples, continuous trait ============================================
n <- 150; k <- 6
maf <- c(0.02, 0.05, 0.01, 0.08, 0.03, 0.15)
G <- impute(sim_geno(n, maf, 0.02), maf)
w <- dbeta(maf, 1, 25)
y <- rnorm(n) + 0.4 * (G[2, ] > 0)
Y <- y - mean(y)               # the null model with an intercept only
wmat(G, "indep_G.mat"); wmat(matrix(Y, 1), "indep_Y.mat"); wmat(matrix(w, 1), "indep_w.mat")
# SKAT as published: Q = res' G W W G' res, s2 = RSS / (n - 1), weights of
# the null distribution the eigenvalues of W G' P0 G W, P0 = I - 11'/n.
Z <- t(G) %*% diag(w)
Qp <- sum((t(Z) %*% Y)^2)
s2 <- sum(Y^2) / (n - 1)
P0 <- diag(n) - matrix(1 / n, n, n)
lam <- eigen(t(Z) %*% P0 %*% Z, symmetric = TRUE)$values
put("indep", "skat_Q", Qp)
put("indep", "skat_p", imhof(Qp / s2, lam))
# SKAT-O, own-test (dichotomous) branch under independence: H = cov(G).
r <- Y - mean(Y)
so <- skato_ref(as.vector(G %*% r), cov(t(G)), w, sum(Y^2) - sum(Y)^2 / n, rhos)
put("indep", "own_stat", so$stat); put("indep", "own_p", so$p); put("indep", "own_l", so$l)
put("indep", "own_rho", so$rho); put("indep", "own_P", so$P)
# Continuous branch under independence: V = sig2 I, P = (I - 11'/n) / sig2,
# b = P y, X = G' W (samples x variants): B = s s' P, C = X X' P.
sig2 <- sum(Y^2) / (n - 1)
Pm <- P0 / sig2; b <- Pm %*% y; X <- t(G) %*% diag(w)
u <- as.vector(t(X) %*% b); QS <- sum(u^2); QB <- sum(u)^2
s <- rowSums(X); B <- s %*% t(s) %*% Pm; C <- X %*% t(X) %*% Pm
B2 <- as.numeric(t(s) %*% Pm %*% s) * B; BC <- B %*% C + C %*% B; C2 <- C %*% C
P_rho <- list(); cst <- c(); cp <- c()
for (kk in seq_along(rhos)) {
  rr <- rhos[kk]; M1 <- rr * B + (1 - rr) * C; M2 <- rr^2 * B2 + rr * (1 - rr) * BC + (1 - rr)^2 * C2
  P <- liu_match(tr(M1), tr(M2), tr(M2 %*% M1), tr(M2 %*% M2))
  P_rho[[kk]] <- P; cst[kk] <- (1 - rr) * QS + rr * QB; cp[kk] <- liu_upper(P, cst[kk])
}
best <- which.min(cp)
Z1 <- sym_sqrt(Pm) %*% X
put("indep", "cont_stat", cst); put("indep", "cont_p", cp); put("indep", "cont_rho", rhos[best])
put("indep", "cont_P", optimal_p(Z1, rhos, P_rho, cp[best]))
wmat(matrix(y, 1), "indep_y.mat"); put("indep", "cont_sig2", sig2)

# ==== 2. Fixed relatedness: the own test and its multi-phenotype forms =====================
# 30 nuclear families (two parents, three children): Phi = 2 x kinship.
nf <- 30; fs <- 5; n2 <- nf * fs
Phi <- matrix(0, n2, n2)
blk <- diag(fs); blk[3:5, 1:2] <- 0.5; blk[1:2, 3:5] <- 0.5; blk[3:5, 3:5] <- 0.5; diag(blk) <- 1
for (f in 1:nf) { ix <- (f - 1) * fs + 1:fs; Phi[ix, ix] <- blk }
drop_fam <- function(maf) {   # gene dropping down each family
  g <- matrix(0, length(maf), n2)
  for (f in 1:nf) {
    ix <- (f - 1) * fs
    h <- lapply(1:2, function(p) cbind(rbinom(length(maf), 1, maf), rbinom(length(maf), 1, maf)))
    g[, ix + 1] <- rowSums(h[[1]]); g[, ix + 2] <- rowSums(h[[2]])
    for (cc in 3:5) {
      a1 <- h[[1]][cbind(1:length(maf), sample(1:2, length(maf), TRUE))]
      a2 <- h[[2]][cbind(1:length(maf), sample(1:2, length(maf), TRUE))]
      g[, ix + cc] <- a1 + a2
    }
  }
  g
}
maf2 <- c(0.05, 0.1, 0.03, 0.2, 0.08)
G2 <- drop_fam(maf2)
w2 <- dbeta(maf2, 1, 25)
L <- chol(0.5 * Phi + 0.5 * diag(n2))
Y2 <- as.vector(t(L) %*% rnorm(n2)) + 0.3 * G2[1, ]
Yb <- cbind(Y2, as.vector(t(L) %*% rnorm(n2)))
Phiinv <- solve(Phi); one <- rep(1, n2)
cc <- 1 / as.numeric(t(one) %*% Phiinv %*% one)
mw <- cc * as.vector(Phiinv %*% one)
wmat(G2, "fam_G.mat"); wmat(Phi, "fam_phi.mat"); wmat(matrix(Y2, 1), "fam_Y.mat"); wmat(matrix(w2, 1), "fam_w.mat")
rr2 <- Y2 - mw * sum(Y2)
scale2 <- as.numeric(t(Y2) %*% Phi %*% Y2 - cc * sum(Y2)^2)
so2 <- skato_ref(as.vector(G2 %*% rr2), cov(t(G2)), w2, scale2, rhos)
put("fam", "own_stat", so2$stat); put("fam", "own_p", so2$p); put("fam", "own_rho", so2$rho); put("fam", "own_P", so2$P)
put("fam", "scale", scale2)
# SKAT on the same data (Q with the imputation-consistent centring mean).
muv <- as.vector(G2 %*% mw)
Qf <- sum((w2 * (as.vector(G2 %*% Y2) - muv * sum(Y2)))^2)
put("fam", "skat_Q", Qf)
put("fam", "skat_p", imhof(Qf / scale2, eigen(diag(w2) %*% cov(t(G2)) %*% diag(w2), symmetric = TRUE)$values))

# Two phenotypes: R (2 x n) residuals, Rc = R - (R 1)(Phi^-1 1)' c, Sigma = R (Phi - cJ) R'.
R <- t(Yb)
Rc <- R - (R %*% one) %*% t(mw)
Sigma <- R %*% (Phi - cc * matrix(1, n2, n2)) %*% t(R)
wmat(R, "fam_R.mat")
H <- cov(t(G2))
# --mthom: v = G (column sums of Rc); statistic v'R(rho)v / sum(Sigma).
v <- as.vector(G2 %*% colSums(Rc))
mh <- skato_ref(v, H, w2, sum(Sigma), rhos)
put("fam", "mthom_stat", mh$stat); put("fam", "mthom_p", mh$p); put("fam", "mthom_P", mh$P)
# --mthet: scores vec(Rc G') (phenotype fastest), each with its own variant's
# weight; kernel H kron Sigma in the same order.
Xr <- Rc %*% t(G2)                     # 2 x k
sv <- as.vector(Xr)                    # column-major: phenotype fastest
wt <- rep(w2, each = nrow(R))          # each variant's weight once per phenotype
Kh <- kronecker(H, Sigma)
mt <- skato_ref(sv, Kh, wt, 1, rhos)
put("fam", "mthet_stat", mt$stat); put("fam", "mthet_p", mt$p); put("fam", "mthet_P", mt$P)

# ==== 3. X-chromosome form ===================================================================
# The same families; sample sexes: fathers male, mothers female, children alternating.
sex <- rep(c(1, 2, 1, 2, 2), nf); female <- sex == 2; founder <- rep(c(TRUE, TRUE, FALSE, FALSE, FALSE), nf)
vv <- ifelse(female, 2, 1)
xs <- 1 / as.numeric(t(vv) %*% Phiinv %*% vv)
A <- Phi - vv %*% t(vv) * xs
M <- diag(n2) - (vv * xs) %*% t(Phiinv %*% vv)
dgrid <- (0:4) / 4
a <- ifelse(female, 2 * 0.5, 1)
fw <- ifelse(founder, a / diag(Phi), 0); fscale <- 1 / sum((a^2 / diag(Phi))[founder])
Gx <- G2[1:4, ]
f <- as.vector(Gx %*% fw) * fscale
wx <- dbeta(f, 1, 25)
Sx <- (Gx %*% Phiinv %*% t(Gx) - (Gx %*% Phiinv %*% vv) %*% t(Gx %*% Phiinv %*% vv) * xs) / (n2 - 1)
Kx <- diag(wx) %*% Sx %*% diag(wx)
lx <- eigen(Kx, symmetric = TRUE)$values
s1 <- sum(Kx); t2 <- tr(Kx %*% Kx); s2x <- sum(Kx %*% Kx)
ys <- lapply(dgrid, function(d) { yy <- Y2; yy[female] <- yy[female] * d; yy })
pB <- c(); pC <- c(); pO <- c(); sdv <- c()
for (j in seq_along(dgrid)) {
  yj <- ys[[j]]; q <- as.numeric(t(yj) %*% A %*% yj); sdv[j] <- sqrt(1 / q)
  rj <- as.vector(t(yj) %*% M)
  U <- sdv[j] * as.vector(diag(wx) %*% Gx %*% rj); U0 <- as.vector(Gx %*% rj)
  Qc <- sum(U^2); Qb <- sum(U)^2
  pB[j] <- pchisq(Qb / s1, 1, lower.tail = FALSE); pC[j] <- imhof(Qc, lx)
  pO[j] <- skato_ref(U0, Sx, wx, q, rhos)$P
}
N2 <- 2 * length(dgrid); Cm <- matrix(0, N2, N2)
for (aa in 1:N2) for (bb in 1:N2) {
  ja <- (aa - 1) %/% 2 + 1; jb <- (bb - 1) %/% 2 + 1
  ea <- (aa - 1) %% 2 == 0; eb <- (bb - 1) %% 2 == 0
  rho <- if (aa == bb) 1 else sdv[ja] * sdv[jb] * as.numeric(t(ys[[ja]]) %*% A %*% ys[[jb]])
  cst <- if (ea && eb) t2 else if (!ea && !eb) s1^2 else s2x
  Cm[aa, bb] <- cst * rho
}
Rx <- Cm / sqrt(diag(Cm) %o% diag(Cm))
pa <- as.vector(rbind(pC, pB))
brown <- function(p, R, g) {
  Tt <- -2 * sum(log(p)); N <- length(p) / 2
  V <- 8 * N + sum(g(R[row(R) != col(R)])); E <- 4 * N
  pchisq(Tt * 2 * E / V, 2 * E^2 / V, lower.tail = FALSE)
}
put("xform", "weight", wx); put("xform", "pB", pB); put("xform", "pC", pC); put("xform", "pO", pO)
put("xform", "R1", brown(pa, Rx, function(r) 3.279 * r + 0.711 * r^2))
put("xform", "R2", brown(pa, Rx, function(r) 3.263 * r + 0.71 * r^2 + 0.027 * r^3))
wmat(matrix(as.integer(female), 1), "fam_female.mat"); wmat(matrix(as.integer(founder), 1), "fam_founder.mat")

write.table(expected, "expected.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

# ==== 4. Non-central chi-square tails and upper quantiles ========================================
# R's own non-central tails lose relative accuracy far out (1e-4 at 1e-28),
# so the references sum the Poisson mixture of central tails directly.
mix <- function(x, df, ncp, lower) {
  if (ncp == 0) return(pchisq(x, df, lower.tail = lower))
  j <- 0:2000
  sum(dpois(j, ncp / 2) * pchisq(x, df + 2 * j, lower.tail = lower))
}
cases <- expand.grid(x = c(0.5, 3, 10, 40, 80, 150), df = c(0.7, 1, 3.5, 12), ncp = c(0, 0.3, 2, 9.5, 40))
up <- mapply(function(x, df, ncp) mix(x, df, ncp, FALSE), cases$x, cases$df, cases$ncp)
lo <- mapply(function(x, df, ncp) mix(x, df, ncp, TRUE), cases$x, cases$df, cases$ncp)
qc <- expand.grid(p = c(0.9, 0.3, 1e-3, 1e-8, 1e-14), df = c(0.7, 1, 3.5, 12), ncp = c(0, 0.3, 2, 9.5, 40))
qq <- mapply(function(p, df, ncp) {
  g <- function(x) log(mix(x, df, ncp, FALSE)) - log(p)
  uniroot(g, c(1e-12, 1000), tol = 1e-14)$root
}, qc$p, qc$df, qc$ncp)
tails <- data.frame(x = cases$x, df = cases$df, ncp = cases$ncp, lower = lo, upper = up)
write.table(format(tails, digits = 17), "nc_chisq_tails.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
quant <- data.frame(p = qc$p, df = qc$df, ncp = qc$ncp, x = qq)
write.table(format(quant, digits = 17), "nc_chisq_quantiles.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
