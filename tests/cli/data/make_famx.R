# Builds the shared dataset "famx" of the X-chromosome cases and the whole
# expected tables of the cases whose numbers R can compute.
# Run from this folder:  Rscript make_famx.R   (needs plink1.9)
#
# 260 samples: 60 nuclear families (two founders, two children of random
# sex) and 20 unrelated samples; 25 genes of 1 to 6 rare variants on the X
# chromosome passed down by X-linked inheritance (a son takes one of his
# mother's alleles, a daughter her father's allele and one of her mother's;
# males are written homozygous, as PLINK codes them) and 4 genes of
# autosomal variants; no missing call.  famx/x.pheno holds a quantitative
# trait Q, a binary trait B (1 control, 2 case) and a second quantitative
# trait Q2; famx/x.cor is the pedigree relatedness (twice the kinship) as a
# matrix with a header of IIDs.
#
# Reference tables (tests/data/skat/kernel_reference.R, xform_ref: the X
# form from its definitions, Imhof's inversion for the kernel p-values,
# SKAT-O's integral piece by piece, Brown's combination with the variance of
# T over the full correlation matrix).  The X form counts a male's X allele
# once (G_one below: the BED's code 0 or 2 halved), and so does the
# X-chromosome relatedness KX of --x2: c_a c_b phi_X with c the copies of
# the X, from the X-linked kinship recursion written out here; so do MAC and
# NSINGLETON of a gene of X variants (x_minor_copies).
#   cases/torvelx_prevalence_ndiv5   B coded by --prevalence 0.25, d = 0, 0.25, 0.5, 0.75, 1
#   cases/torvelx_raw_ndiv1          Q as it is (--nolmm), d = 0 only
#   cases/torvelx_kinship_x2         Q as it is, the pedigree's X relatedness (--kinship --x2)
#   cases/torvelx_cor_x2             the same from x.cor under --x2, whose
#                                    adjustment counts a male's X twice: the
#                                    same table
#   cases/torvel_mthom_x             Q and Q2 as they are (--nolmm), --mthom
#                                    with the pedigree kinship: the X genes on
#                                    KX with the scores centred on v, the
#                                    autosomal genes as before; CMC and
#                                    collapsing of Q, on X in the X model
#   cases/torvel_mthet_x             the same under --mthet, from x.cor
#   cases/torvel_skat_x              the own test, SKAT, CMC and collapsing
#                                    of Q as it is, the pedigree kinship: X
#                                    genes in the X model, a gene of X and
#                                    autosomal variants without a result
#   cases/torvel_skat_x_prevalence   the same of B coded by --prevalence
#                                    0.25, unrelated samples (--indep)
#   cases/skato_x_continuous         the continuous SKAT-O of Q with fixed
#                                    estimates (--est) on the X genes: the
#                                    own test's form of y - X beta - BLUP
source("../../data/skat/kernel_reference.R")
source("../../data/genetests/common.R")
here <- getwd()
cases <- file.path(dirname(here), "cases")
out6 <- function(x) ifelse(is.na(x) | is.nan(x), "NA", sprintf("%.6g", x))
rhos <- c(0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1)

set.seed(4242)
n_fam <- 60; n_single <- 20
fid <- c(rep(sprintf("X%02d", 1:n_fam), each = 4), sprintf("S%02d", 1:n_single))
role <- c("P", "M", "C1", "C2")
iid <- c(paste0(rep(sprintf("X%02d", 1:n_fam), each = 4), "_", role), sprintf("S%02d", 1:n_single))
n <- length(iid)
is_kid <- c(rep(role %in% c("C1", "C2"), n_fam), rep(FALSE, n_single))
father <- ifelse(is_kid, paste0(fid, "_P"), "0"); mother <- ifelse(is_kid, paste0(fid, "_M"), "0")
sex <- c(as.vector(sapply(1:n_fam, function(f) c(1, 2, sample(1:2, 2, TRUE)))), rep(1:2, n_single / 2))
female <- sex == 2; founder <- !is_kid
phi <- diag(n); phi[1:(4 * n_fam), 1:(4 * n_fam)] <- nuclear_phi(n_fam, 2)

## ---- genotypes -------------------------------------------------------------------------------
# Allele counts of one X variant: a male carries one allele (coded 0 or 2).
x_drop <- function(q) {
  g <- numeric(n)
  for (f in 1:n_fam) {
    ix <- (f - 1) * 4
    pa <- rbinom(1, 1, q); ma <- rbinom(2, 1, q)
    g[ix + 1] <- 2 * pa; g[ix + 2] <- sum(ma)
    for (c in 3:4) {
      m1 <- ma[sample(2, 1)]
      g[ix + c] <- if (female[ix + c]) pa + m1 else 2 * m1
    }
  }
  for (i in (4 * n_fam + 1):n) g[i] <- if (female[i]) rbinom(1, 2, q) else 2 * rbinom(1, 1, q)
  g
}
sizes <- c(sample(1:6, 25, TRUE), 2, 3, 2, 3)
chr <- c(rep(23, sum(sizes[1:25])), rep(c(1, 2), c(5, 5)))
codes <- NULL; gene_of <- integer(0)
for (j in seq_along(sizes)) {
  q <- runif(sizes[j], 0.02, 0.15)
  g <- if (j <= 25) t(sapply(q, x_drop)) else cbind(gene_drop(n_fam, 2, q), matrix(rbinom(sizes[j] * n_single, 2, q), sizes[j]))
  if (sizes[j] == 1) g <- matrix(g, 1)
  codes <- rbind(codes, g); gene_of <- c(gene_of, rep(j, sizes[j]))
}
# Every variant needs a founder carrier.
ff <- which(founder & female)
for (v in seq_len(nrow(codes))) if (sum(codes[v, founder]) == 0) codes[v, ff[(v - 1) %% length(ff) + 1]] <- 1
n_var <- nrow(codes)
vname <- sprintf("x%03d", seq_len(n_var)); pos <- 1000 * seq_len(n_var)
gname <- c(sprintf("XG%02d", 1:25), sprintf("AG%d", 1:4))

## ---- phenotypes --------------------------------------------------------------------------------
L <- t(chol(phi))
Q <- round(3 + drop(L %*% rnorm(n)) * sqrt(0.5) + rnorm(n) * sqrt(0.5), 4)
liab <- drop(L %*% rnorm(n)) + 0.3 * female
B <- ifelse(liab > quantile(liab, 0.7), 2, 1)
# A second trait for the multi-phenotype cases, drawn after everything above;
# its noise is wider in males.
Q2 <- round(1 + 0.5 * Q + drop(L %*% rnorm(n)) * sqrt(0.3) + rnorm(n) * ifelse(female, 0.5, 1), 4)

## ---- files ---------------------------------------------------------------------------------------
dir.create(file.path(here, "famx"), showWarnings = FALSE)
tmp <- tempfile()
alleles <- function(x) ifelse(x == 0, "A A", ifelse(x == 1, "A C", "C C"))
writeLines(sapply(seq_len(n), function(i)
  paste(fid[i], iid[i], father[i], mother[i], sex[i], -9, paste(alleles(codes[, i]), collapse = " "))), paste0(tmp, ".ped"))
write.table(data.frame(chr, vname, 0, pos), paste0(tmp, ".map"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
stopifnot(system(paste("plink1.9 --file", tmp, "--make-bed --out", file.path(here, "famx", "x"), "> /dev/null")) == 0)
unlink(file.path(here, "famx", c("x.log", "x.nosex")))
write.table(data.frame(FID = fid, IID = iid, Q = Q, B = B, Q2 = Q2), file.path(here, "famx", "x.pheno"), sep = " ",
            quote = FALSE, row.names = FALSE)
writeLines(c(paste(iid, collapse = " "), apply(phi, 1, function(r) paste(r, collapse = " "))),
           file.path(here, "famx", "x.cor"))
writeLines(sapply(seq_along(sizes), function(j) paste(c(gname[j], vname[gene_of == j]), collapse = " ")),
           file.path(here, "famx", "genes.txt"))

## ---- reference tables ----------------------------------------------------------------------------
# The calls as the BED file holds them: PLINK's additive recoding of the BED
# file gives the codes written, a male's X call 0 or 2, and so does the
# program read them.
writeLines(paste(vname, "C"), paste0(tmp, ".allele"))
stopifnot(system(paste("plink1.9 --bfile", file.path(here, "famx", "x"), "--recode A --recode-allele",
                       paste0(tmp, ".allele"), "--out", tmp, "> /dev/null")) == 0)
raw <- read.table(paste0(tmp, ".raw"), header = TRUE, check.names = FALSE)
G_plink <- t(as.matrix(raw[, -(1:6)]))
stopifnot(!anyNA(G_plink), all(raw$IID == iid))
G_all <- codes
stopifnot(all(G_plink == G_all[match(sub("_C$", "", rownames(G_plink)), vname), ]))
# The counts of the X form and of the X model: a male's X allele once.
male_x <- outer(chr == 23, !female, "&")
stopifnot(any(G_all[male_x] == 2), all(G_all[male_x] %in% c(0, 2)))
G_one <- G_all
G_one[male_x] <- G_all[male_x] / 2

# The X-linked kinship by the recursion over the pedigree (parents before
# children): a male's X is his mother's, a female's one of each parent's.
fa <- match(father, iid); mo <- match(mother, iid)
phix <- matrix(0, n, n)
for (i in seq_len(n)) {
  for (j in seq_len(i - 1)) {
    if (!is.na(fa[i])) phix[i, j] <- if (!female[i]) phix[mo[i], j] else (phix[fa[i], j] + phix[mo[i], j]) / 2
    phix[j, i] <- phix[i, j]
  }
  phix[i, i] <- if (!female[i]) 1 else if (is.na(fa[i])) 0.5 else (1 + phix[fa[i], mo[i]]) / 2
}
cx <- ifelse(female, 2, 1)
KX <- outer(cx, cx) * phix
stopifnot(all(diag(KX) == cx), all(KX[phi == 0] == 0))

x_table <- function(y, dgrid, Phi = phi) {
  rows <- lapply(1:25, function(j) {
    vs <- which(gene_of == j)
    mac <- x_minor_copies(G_all[vs, , drop = FALSE], female)
    x <- xform_ref(G_one[vs, , drop = FALSE], y, Phi, female, founder, dgrid, rhos)
    vals <- as.vector(rbind(x$pB, x$pC, x$pO))
    r <- data.frame(CHR = "X", GENE = gname[j], NSAMP = n, SZSET = length(vs), NVARIANT = length(vs),
                    NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = 0, START = pos[min(vs)], END = pos[max(vs)],
                    stringsAsFactors = FALSE)
    cols <- as.vector(rbind(sprintf("P_TORVELXB_%g", dgrid), sprintf("P_TORVELXC_%g", dgrid), sprintf("P_TORVELXO_%g", dgrid)))
    r[cols] <- out6(vals)
    r$P_TORVEL_R1 <- out6(x$R1); r$P_TORVEL_R2 <- out6(x$R2)
    r
  })
  do.call(rbind, rows)
}
write_case <- function(case, tab) {
  dir.create(file.path(cases, case), showWarnings = FALSE)
  write.table(tab, file.path(cases, case, "table.r.gene.res"), sep = "\t", quote = FALSE, row.names = FALSE)
}
yb <- ifelse(B == 2, 0.75, -0.25)
write_case("torvelx_prevalence_ndiv5", x_table(yb, (0:4) / 4))
write_case("torvelx_raw_ndiv1", x_table(Q, 0))
tab_x2 <- x_table(Q, (0:4) / 4, KX)
write_case("torvelx_kinship_x2", tab_x2)
write_case("torvelx_cor_x2", tab_x2)

## ---- the own test, SKAT, CMC, collapsing and the multi-phenotype tests ------------------------
# An autosomal gene: scores of the BED codes against the test phenotype (or
# the residuals) centred on 1 by Phi, the kernel their sample covariance,
# CMC and collapsing in their general form.  A gene of X variants, in the
# X-chromosome model (tests/data/genetests/common.R): scores of the
# one-copy counts against the phenotype centred on v by KX, the kernel the
# least-squares covariance S of the counts; CMC of the carriers
# standardised within each sex and collapsing of the counts' burden.  A
# gene of X and autosomal variants: no result.
weight <- dbeta(founder_maf(codes, founder), 1, 25)
maf <- founder_maf(codes, founder)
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
centred <- function(R, Phi, u) {
  pu <- solve(Phi, u); m <- pu / sum(u * pu)
  Rc <- R - (R %*% u) %*% t(m)
  list(Rc = Rc, Sigma = Rc %*% Phi %*% t(Rc), m = m)
}
# y: the test phenotype of CMC, collapsing, SKAT and the own test; R: the
# residuals of the multi-phenotype forms (form "mthom" or "mthet"); Phi the
# relatedness, KX the X-chromosome relatedness; vlist: the genes (name and
# variant indices).
gene_table <- function(form, y, Phi, KX, vlist, R = NULL, skat = FALSE) {
  auto <- centred(matrix(y, 1), Phi, rep(1, n)); xy <- centred(matrix(y, 1), KX, cx)
  if (!is.null(R)) { autoR <- centred(R, Phi, rep(1, n)); xR <- centred(R, KX, cx) }
  mw <- auto$m
  scale <- drop(auto$Sigma); r <- drop(auto$Rc)
  rows <- lapply(seq_along(vlist), function(j) {
    vs <- vlist[[j]]; w <- weight[vs]
    cd <- G_all[vs, , drop = FALSE]
    on_x <- chr[vs] == 23
    # a gene of X variants alone is in the X-chromosome model: a male's call is one copy
    mac <- if (all(on_x)) x_minor_copies(cd, female) else rowSums(cd)
    if (all(on_x)) {
      cm <- x_cmc_ref(x_carriers(cd, female), y, KX, female)
      cl <- x_clp_ref(colSums(x_copies(cd, maf[vs], female) * w), y, KX, female)
      cmc <- cm["stat"]; clp <- cl["stat"]; score <- cl["score"]
    } else if (!any(on_x)) {
      carrier <- as.numeric(colSums(cd > 0) > 0)
      a <- sum(mw * carrier)
      cmc <- sum(r * carrier / sqrt(a * (1 - a)))^2 / scale
      bur <- colSums(cd * w)
      score <- sum(r * bur / sd(bur)); clp <- score^2 / scale
    } else cmc <- clp <- score <- NA
    row <- data.frame(CHR = if (on_x[1]) "X" else as.character(chr[vs[1]]), GENE = names(vlist)[j], NSAMP = n,
                      SZSET = length(vs), NVARIANT = length(vs), NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = 0,
                      START = pos[min(vs)], END = pos[max(vs)], STAT_CMC = out6(cmc),
                      P_CMC = out6(pchisq(cmc, 1, lower.tail = FALSE)), STAT_CLP = out6(clp),
                      P_CLP = out6(pchisq(clp, 1, lower.tail = FALSE)), ClpAVY = out6(score),
                      stringsAsFactors = FALSE)
    if (all(on_x)) {
      G <- x_copies(cd, maf[vs], female); ty <- xy; tR <- if (!is.null(R)) xR
      H <- x_cov(G, KX, female)
    } else {
      G <- cd; ty <- auto; tR <- if (!is.null(R)) autoR
      H <- if (length(vs) > 1) cov(t(G)) else matrix(var(G[1, ]), 1)
    }
    S <- drop(G %*% t(ty$Rc)); sc <- drop(ty$Sigma)
    if (skat) {
      Q <- sum((w * S)^2)
      lam <- eigen(diag(w, length(w)) %*% H %*% diag(w, length(w)), symmetric = TRUE)$values
      row <- cbind(row, if (any(on_x) && !all(on_x)) data.frame(STAT_SKAT = "NA", P_SKAT = "NA", SKATliu = 0)
                        else data.frame(STAT_SKAT = out6(Q), P_SKAT = out6(imhof(Q / sc, lam)), SKATliu = 0))
    }
    if (length(vs) < 2 || (any(on_x) && !all(on_x))) return(cbind(row, na_skato()))
    so <- if (form == "own") skato_own_ref(S, H, w, sc, rhos)
          else if (form == "mthom") skato_own_ref(drop(G %*% colSums(tR$Rc)), H, w, sum(tR$Sigma), rhos)
          else skato_own_ref(as.vector(tR$Rc %*% t(G)), kronecker(H, tR$Sigma), rep(w, each = nrow(R)), 1, rhos)
    cbind(row, skato_cols(so))
  })
  tab <- do.call(rbind, rows)
  tab[order(tab$GENE, method = "radix"), ] # the program's rows come in name order
}
genes_of <- function(js) setNames(lapply(js, function(j) which(gene_of == j)), gname[js])
all_genes <- genes_of(seq_along(sizes))

# --mthom and --mthet of Q and Q2 as they are (residuals centred at their
# means); CMC and collapsing test Q.
R <- rbind(Q - mean(Q), Q2 - mean(Q2))
write_case("torvel_mthom_x", gene_table("mthom", Q, phi, KX, all_genes, R))
write_case("torvel_mthet_x", gene_table("mthet", Q, phi, KX, all_genes, R))

# cases/torvel_skat_x: the own test and SKAT of Q as it is with the pedigree
# kinship, on the genes of famx and a gene of X and autosomal variants (its
# own gene list).
mixed <- c(which(gene_of == 2)[1:2], which(gene_of == 26)[1])
case_genes <- c(all_genes, list(MIXED = mixed))
dir.create(file.path(cases, "torvel_skat_x", "files"), recursive = TRUE, showWarnings = FALSE)
writeLines(sapply(names(case_genes), function(g) paste(c(g, vname[case_genes[[g]]]), collapse = " ")),
           file.path(cases, "torvel_skat_x", "files", "genes.txt"))
write_case("torvel_skat_x", gene_table("own", Q, phi, KX, case_genes, skat = TRUE))
# cases/torvel_skat_x_prevalence: B coded by --prevalence 0.25, unrelated
# samples (--indep): KX is diag(v).
write_case("torvel_skat_x_prevalence", gene_table("own", yb, diag(n), diag(cx), all_genes, skat = TRUE))
# cases/skato_x_continuous: the continuous SKAT-O of Q with the pedigree
# kinship and fixed estimates (--est): on X genes (the case's own list) it
# takes the own test's form, of the test phenotype y - X beta - BLUP =
# sig2 P y.
est <- c(sig2 = 0.6, sig2g = 0.4)
Vi <- solve(est[2] * phi + est[1] * diag(n))
X1 <- matrix(1, n, 1)
beta <- drop(solve(t(X1) %*% Vi %*% X1, t(X1) %*% Vi %*% Q))
P <- Vi - Vi %*% X1 %*% solve(t(X1) %*% Vi %*% X1, t(X1) %*% Vi)
e <- c(est[1], est[2], 0, 0, 0, est[2] / sum(est), 0, 0, beta, 0)
names(e) <- c("sig2", "sig2g", "logL", "Var(sig2)", "Var(sig2g)", "h^2", "Var(h^2)", "Var(sig2+sig2g)", "beta_0",
              "Var(beta_0)")
x_genes <- genes_of(1:25)
dir.create(file.path(cases, "skato_x_continuous", "files"), recursive = TRUE, showWarnings = FALSE)
writeLines(c("ESTNAME\tQ", "ESTMETHOD\tREML", paste0(names(e), "\t", sprintf("%.17g", e))),
           file.path(cases, "skato_x_continuous", "files", "e.est"))
writeLines(sapply(names(x_genes), function(g) paste(c(g, vname[x_genes[[g]]]), collapse = " ")),
           file.path(cases, "skato_x_continuous", "files", "xgenes.txt"))
write_case("skato_x_continuous", gene_table("own", drop(est[1] * P %*% Q), phi, KX, x_genes, skat = TRUE))
