# Whole expected tables of the kernel-test cases on the shared dataset
# "famgenes" (SKAT, SKAT-O and the program's own family test with its
# multi-phenotype forms), computed from the definitions with base R only:
# SKAT with Imhof's inversion, SKAT-O's per-rho Liu matches and its
# optimal-rho integral written out with full matrices and integrated piece
# by piece to 1e-7 (tests/data/skat/kernel_reference.R), the polygenic null model fitted here by
# REML on the eigendecomposition of the relatedness.
# Run from this folder:  Rscript make_kernel_cases.R   (needs plink1.9)
#
#   cases/skat_indep_continuous   Q1 as independent samples, intercept only:
#                                 SKAT as published (Wu et al. 2011) and the
#                                 continuous SKAT-O
#   cases/skat_indep_rho_list     the same SKAT-O at rho 0.09 and 0.5 only
#   cases/torvel_fixed_cor_est    own test and SKAT of Q1 (covariate Q2) with
#                                 the pedigree relatedness and fixed estimates
#   cases/torvel_default_path     the same for Q3 with the null model fitted
#                                 by the program (here by R's REML)
#   cases/torvel_kinship_prevalence  B coded by --prevalence 0.3, pedigree kinship
#   cases/skat_ndiv2              own test of Q4 as it is, grid {0, 1}
#   cases/torvel_mthom, torvel_mthet  Q1 and Q2 as they are, own test forms
#   cases/skat_mthet_continuous   Q1 and Q2 (covariate Q3), residuals of
#                                 their REML null models
here <- getwd()
source("../../data/skat/kernel_reference.R")
source("../../data/genetests/common.R") # its imhof() is the more robust one
cases <- file.path(dirname(here), "cases")
out6 <- function(x) ifelse(is.na(x) | is.nan(x), "NA", sprintf("%.6g", x))
rhos <- c(0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1)

## ---- the dataset ------------------------------------------------------------------------
d <- file.path(here, "famgenes")
fam <- read.table(file.path(d, "f.fam"), colClasses = "character")
bim <- read.table(file.path(d, "f.bim"), colClasses = "character")
tmp <- tempfile()
writeLines(paste(bim$V2, "C"), paste0(tmp, ".allele"))
stopifnot(system(paste("plink1.9 --bfile", file.path(d, "f"), "--recode A --recode-allele", paste0(tmp, ".allele"),
                       "--out", tmp, "> /dev/null")) == 0)
raw <- read.table(paste0(tmp, ".raw"), header = TRUE, check.names = FALSE)
codes <- t(as.matrix(raw[, -(1:6)])); codes[is.na(codes)] <- -9
n <- ncol(codes)
founder <- fam$V3 == "0" & fam$V4 == "0"
maf <- founder_maf(codes, founder)
stopifnot(all(maf < 0.5))
weight <- dbeta(maf, 1, 25)
genes <- strsplit(readLines(file.path(d, "genes.txt")), "[ \t]+")
gname <- sapply(genes, `[`, 1)
gvar <- lapply(genes, function(g) match(g[-1], bim$V2))
pheno <- read.table(file.path(d, "f.pheno"), header = TRUE)
stopifnot(all(pheno$IID == fam$V2))
cor_lines <- readLines(file.path(d, "f.cor"))
phi <- as.matrix(read.table(text = cor_lines[-1]))
dimnames(phi) <- NULL

## ---- the polygenic null model (REML) ------------------------------------------------------
# V = s ((1 - h) I + h Phi); for each h the REML profile over s; h on [0, 1].
reml <- function(y, X, ph) {
  e <- eigen(ph, symmetric = TRUE); U <- e$vectors; dv <- e$values
  Uy <- drop(t(U) %*% y); UX <- t(U) %*% X
  nr <- length(y) - ncol(X)
  prof <- function(h) {
    hv <- (1 - h) + h * dv
    A <- t(UX / hv) %*% UX
    b <- solve(A, t(UX / hv) %*% Uy)
    r <- Uy - UX %*% b
    s <- sum(r^2 / hv) / nr
    list(ll = -0.5 * (nr * log(s) + sum(log(hv)) + determinant(A)$modulus + nr), s = s)
  }
  h <- optimize(function(h) -prof(h)$ll, c(0, 1), tol = 1e-12)$minimum
  s <- prof(h)$s
  c(sig2 = s * (1 - h), sig2g = s * h)
}
# y - X beta - BLUP = sig2 P y.
residual <- function(y, X, ph, sig2, sig2g) {
  Vi <- solve(sig2g * ph + sig2 * diag(length(y)))
  P <- Vi - Vi %*% X %*% solve(t(X) %*% Vi %*% X, t(X) %*% Vi)
  drop(sig2 * P %*% y)
}

## ---- one gene's tests ------------------------------------------------------------------------
# The continuous branch: X the weighted genotypes (samples x variants), b = P y.
cont_skato <- function(X, b, Pm, rho) {
  u <- drop(t(X) %*% b); QS <- sum(u^2); QB <- sum(u)^2
  s <- rowSums(X); B <- s %*% t(s) %*% Pm; C <- X %*% t(X) %*% Pm
  B2 <- drop(t(s) %*% Pm %*% s) * B; BC <- B %*% C + C %*% B; C2 <- C %*% C
  P_rho <- list(); st <- c(); pv <- c()
  for (k in seq_along(rho)) {
    r <- rho[k]; M1 <- r * B + (1 - r) * C; M2 <- r^2 * B2 + r * (1 - r) * BC + (1 - r)^2 * C2
    P_rho[[k]] <- liu_match(tr(M1), tr(M2), tr(M2 %*% M1), tr(M2 %*% M2))
    st[k] <- (1 - r) * QS + r * QB; pv[k] <- liu_upper(P_rho[[k]], st[k])
  }
  best <- which.min(pv)
  list(stat = st, p = pv, l = sapply(P_rho, function(P) P$l), rho = rho[best],
       P = optimal_p(sym_sqrt(Pm) %*% X, rho, P_rho, pv[best]))
}
skato_cols <- function(so) {
  k <- length(so$p)
  data.frame(P_CALPHA = out6(so$p[1]), STAT_CALPHA = out6(so$stat[1]), cAlphaDf = out6(so$l[1]),
             P_BURDEN = out6(so$p[k]), STAT_BURDEN = out6(so$stat[k]), Burden_df = out6(so$l[k]),
             RHO_SKATO = out6(so$rho), P_SKATO = out6(so$P), stringsAsFactors = FALSE)
}
na_skato <- function() {
  x <- skato_cols(list(p = NA, stat = NA, l = NA, rho = NA, P = NA))
  x[1, ] <- "NA"
  x
}

# One row per gene over the kept samples.  y: the test phenotype (kept
# samples); form: "own", "cont" (with Pm and y_raw), "mthom"/"mthet" (with R,
# the phenotypes' residuals, phenotypes x kept samples).
gene_table <- function(kept, y, ph, form = "own", skat = TRUE, skato = TRUE, rho = rhos, Pm = NULL, R = NULL) {
  pk <- ph[kept, kept]; nk <- sum(kept)
  pinv1 <- solve(pk, rep(1, nk)); cc <- 1 / sum(pinv1); mw <- cc * pinv1
  scale <- drop(t(y) %*% pk %*% y) - cc * sum(y)^2
  r <- y - mw * sum(y)
  if (!is.null(R)) {
    Rc <- R - (R %*% rep(1, nk)) %*% t(mw)
    Sigma <- Rc %*% pk %*% t(Rc)
  }
  rows <- lapply(seq_along(gname), function(j) {
    vs <- gvar[[j]]
    cd <- codes[vs, kept, drop = FALSE]; mf <- maf[vs]; w <- weight[vs]
    G <- impute(cd, mf)
    mac <- apply(cd, 1, function(g) sum(g[g != -9]))
    carrier <- as.numeric(colSums(cd > 0) > 0)
    a <- sum(mw * carrier)
    cmc <- if (a > 0 && a < 1 && sd(carrier) > 0) sum(r * carrier / sqrt(a * (1 - a)))^2 / scale else NA
    bur <- colSums(G * w)
    score <- if (sd(bur) > 0) sum(r * bur / sd(bur)) else NA
    clp <- score^2 / scale
    row <- data.frame(CHR = bim$V1[vs[1]], GENE = gname[j], NSAMP = nk, SZSET = length(vs), NVARIANT = length(vs),
                      NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = sum(cd == -9),
                      START = bim$V4[min(vs)], END = bim$V4[max(vs)],
                      STAT_CMC = out6(cmc), P_CMC = out6(pchisq(cmc, 1, lower.tail = FALSE)),
                      STAT_CLP = out6(clp), P_CLP = out6(pchisq(clp, 1, lower.tail = FALSE)), ClpAVY = out6(score),
                      stringsAsFactors = FALSE)
    S <- drop(G %*% r)
    H <- if (length(vs) > 1) cov(t(G)) else matrix(var(G[1, ]), 1)
    if (skat) {
      Q <- sum((w * S)^2)
      lam <- eigen(diag(w, length(w)) %*% H %*% diag(w, length(w)), symmetric = TRUE)$values
      row <- cbind(row, data.frame(STAT_SKAT = out6(Q), P_SKAT = out6(imhof(Q / scale, lam)), SKATliu = 0))
    }
    if (skato) {
      if (length(vs) < 2) so <- NULL
      else if (form == "own") so <- skato_own_ref(S, H, w, scale, rho)
      else if (form == "cont") so <- cont_skato(t(G) * rep(w, each = nk), drop(Pm %*% y), Pm, rho)
      else if (form == "mthom") so <- skato_own_ref(drop(G %*% colSums(Rc)), H, w, sum(Sigma), rho)
      else {
        sv <- as.vector(Rc %*% t(G))                 # phenotype fastest
        so <- skato_own_ref(sv, kronecker(H, Sigma), rep(w, each = nrow(R)), 1, rho)
      }
      row <- cbind(row, if (is.null(so)) na_skato() else skato_cols(so))
    }
    row
  })
  do.call(rbind, rows)
}
write_case <- function(case, tab) {
  dir.create(file.path(cases, case), showWarnings = FALSE)
  write.table(tab, file.path(cases, case, "table.r.gene.res"), sep = "\t", quote = FALSE, row.names = FALSE)
}
ones <- function(k) matrix(1, k, 1)

## ---- independent samples, continuous trait ------------------------------------------------
q1 <- pheno$Q1; kept <- q1 != -9; nk <- sum(kept)
y <- q1[kept]
sig2 <- sum((y - mean(y))^2) / (nk - 1)   # REML with an intercept only
Pm <- (diag(nk) - matrix(1 / nk, nk, nk)) / sig2
ident <- diag(n)
t1 <- gene_table(kept, y - mean(y), ident, "cont", Pm = Pm)
# SKAT as published: Q = res' G W W G' res against the eigenvalues of
# W G'P0 G W / s2, s2 the residual variance; the same numbers as above.
for (j in seq_along(gname)) {
  vs <- gvar[[j]]; G <- impute(codes[vs, kept, drop = FALSE], maf[vs]); Z <- t(G) %*% diag(weight[vs], length(vs))
  res <- y - mean(y); s2 <- sum(res^2) / (nk - 1)
  P0 <- diag(nk) - matrix(1 / nk, nk, nk)
  Q <- sum((t(Z) %*% res)^2)
  t1$STAT_SKAT[j] <- out6(Q)
  t1$P_SKAT[j] <- out6(imhof(Q / s2, eigen(t(Z) %*% P0 %*% Z, symmetric = TRUE)$values))
}
write_case("skat_indep_continuous", t1)
write_case("skat_indep_rho_list", gene_table(kept, y - mean(y), ident, "cont", skat = FALSE, rho = c(0.09, 0.5), Pm = Pm))

## ---- own test with the pedigree relatedness and fixed estimates ------------------------------
q2 <- pheno$Q2
kept <- q1 != -9 & q2 != -9
X <- cbind(1, q2[kept])
est <- c(sig2 = 0.55, sig2g = 0.45)
Vi <- solve(est[2] * phi[kept, kept] + est[1] * diag(sum(kept)))
beta <- solve(t(X) %*% Vi %*% X, t(X) %*% Vi %*% q1[kept])
e <- c(est[1], est[2], 0, 0, 0, est[2] / sum(est), 0, 0, beta[1], 0, beta[2], 0)
names(e) <- c("sig2", "sig2g", "logL", "Var(sig2)", "Var(sig2g)", "h^2", "Var(h^2)", "Var(sig2+sig2g)",
              "beta_0", "Var(beta_0)", "beta_1", "Var(beta_1)")
dir.create(file.path(cases, "torvel_fixed_cor_est", "files"), recursive = TRUE, showWarnings = FALSE)
writeLines(c("ESTNAME\tQ1", "ESTMETHOD\tREML", paste0(names(e), "\t", sprintf("%.17g", e))),
           file.path(cases, "torvel_fixed_cor_est", "files", "e.est"))
write_case("torvel_fixed_cor_est", gene_table(kept, residual(q1[kept], X, phi[kept, kept], est[1], est[2]), phi))

## ---- the default path: the null model fitted ---------------------------------------------------
q3 <- pheno$Q3
kept <- q3 != -9 & q2 != -9
X <- cbind(1, q2[kept])
fit <- reml(q3[kept], X, phi[kept, kept])
cat("REML of Q3 on Q2:", sprintf("%.10g", fit), "\n")
write_case("torvel_default_path", gene_table(kept, residual(q3[kept], X, phi[kept, kept], fit[1], fit[2]), phi))

## ---- a binary trait coded by its prevalence, pedigree kinship ----------------------------------
status <- ifelse(pheno$B == 2, 1, ifelse(pheno$B == 1, 0, -9))
yb <- ifelse(status == 1, 0.7, ifelse(status == 0, -0.3, 0))
write_case("torvel_kinship_prevalence", gene_table(rep(TRUE, n), yb, phi))

## ---- the grid {0, 1} -----------------------------------------------------------------------------
q4 <- pheno$Q4; kept <- q4 != -9
write_case("skat_ndiv2", gene_table(kept, q4[kept], phi, skat = FALSE, rho = c(0, 1)))

## ---- several phenotypes ----------------------------------------------------------------------------
kept <- q1 != -9 & q2 != -9
R <- rbind(q1[kept] - mean(q1[kept]), q2[kept] - mean(q2[kept]))
write_case("torvel_mthom", gene_table(kept, q1[kept], phi, "mthom", skat = FALSE, R = R))
write_case("torvel_mthet", gene_table(kept, q1[kept], phi, "mthet", skat = FALSE, R = R))

kept <- q1 != -9 & q2 != -9 & q3 != -9
X <- cbind(1, q3[kept])
f1 <- reml(q1[kept], X, phi[kept, kept]); f2 <- reml(q2[kept], X, phi[kept, kept])
cat("REML of Q1, Q2 on Q3:", sprintf("%.10g", c(f1, f2)), "\n")
R <- rbind(residual(q1[kept], X, phi[kept, kept], f1[1], f1[2]), residual(q2[kept], X, phi[kept, kept], f2[1], f2[2]))
write_case("skat_mthet_continuous", gene_table(kept, R[1, ], phi, "mthet", R = R))
