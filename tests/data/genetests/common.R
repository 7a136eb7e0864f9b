# Shared writers and reference computations of the gene-test fixtures.
# Base R only.  Numbers carry 17 significant digits so that doubles
# round-trip.

fmt <- function(x) ifelse(is.na(x), "NA", sprintf("%.17g", x))

# One dataset: "<name>.geno.tsv" (one row per variant: maf, weight, the
# sample codes with -9 for missing), "<name>.samples.tsv" (one row per
# sample: y, status, w = c Phi^-1 1) and "<name>.phi.tsv" (the non-zero cells
# i <= j of Phi, 0-based).  Returns c = 1 / (1' Phi^-1 1).
write_dataset <- function(name, codes, maf, weight, y, status, phi) {
  n <- ncol(codes)
  stopifnot(nrow(phi) == n, length(y) == n, length(status) == n)
  g <- cbind(fmt(maf), fmt(weight), matrix(as.character(codes), nrow(codes)))
  colnames(g) <- c("maf", "weight", paste0("s", seq_len(n)))
  write.table(g, paste0(name, ".geno.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
  pinv1 <- solve(phi, rep(1, n))
  cc <- 1 / sum(pinv1)
  s <- data.frame(y = fmt(y), status = fmt(status), w = fmt(cc * pinv1))
  write.table(s, paste0(name, ".samples.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
  write_phi(paste0(name, ".phi.tsv"), phi)
  invisible(cc)
}

write_phi <- function(file, phi) {
  ij <- which(phi != 0 & upper.tri(phi, diag = TRUE), arr.ind = TRUE)
  ij <- ij[order(ij[, 1], ij[, 2]), , drop = FALSE]
  p <- data.frame(i = ij[, 1] - 1, j = ij[, 2] - 1, phi = fmt(phi[ij]))
  write.table(p, file, sep = "\t", quote = FALSE, row.names = FALSE)
}

# Expected values, gathered as (dataset, key, value) rows.
expected <- data.frame(dataset = character(), key = character(), value = character())
expect <- function(dataset, key, value) {
  expected[nrow(expected) + 1, ] <<- c(dataset, key, fmt(value))
}
write_expected <- function(file) {
  write.table(expected, file, sep = "\t", quote = FALSE, row.names = FALSE)
}

# Codes with missing genotypes replaced by twice the frequency.
impute <- function(codes, maf) {
  v <- codes * 1.0
  for (j in seq_len(nrow(codes))) v[j, codes[j, ] == -9] <- 2 * maf[j]
  v
}

# Genotypes by gene dropping down nuclear families of two founders and
# n_kids children: founders drawn under Hardy-Weinberg, each child gets one
# random allele of each parent.  Returns codes (variants x samples).
gene_drop <- function(n_fam, n_kids, maf) {
  size <- 2 + n_kids
  codes <- matrix(0L, length(maf), n_fam * size)
  for (j in seq_along(maf)) {
    for (f in seq_len(n_fam)) {
      base <- (f - 1) * size
      pa <- rbinom(2, 1, maf[j]); ma <- rbinom(2, 1, maf[j])
      codes[j, base + 1] <- sum(pa); codes[j, base + 2] <- sum(ma)
      for (k in seq_len(n_kids))
        codes[j, base + 2 + k] <- pa[sample(2, 1)] + ma[sample(2, 1)]
    }
  }
  codes
}

# Relatedness (twice the kinship) of nuclear families: 1 on the diagonal,
# 0.5 between a parent and a child and between siblings, 0 between spouses.
nuclear_phi <- function(n_fam, n_kids) {
  size <- 2 + n_kids
  block <- matrix(0.5, size, size)
  block[1, 2] <- block[2, 1] <- 0
  diag(block) <- 1
  phi <- matrix(0, n_fam * size, n_fam * size)
  for (f in seq_len(n_fam)) {
    idx <- (f - 1) * size + seq_len(size)
    phi[idx, idx] <- block
  }
  phi
}

# A PLINK binary dataset "<prefix>.bed/.bim/.fam": the FAM and BIM tables and
# the codes (variants x samples) of the variant-major BED file, copies of
# allele 1 (the first allele of the BIM line) with -9 for a missing call:
# two bits per call, 00 both copies, 10 one, 11 none, 01 missing.
read_plink <- function(prefix) {
  fam <- read.table(paste0(prefix, ".fam"), stringsAsFactors = FALSE,
                    col.names = c("fid", "iid", "father", "mother", "sex", "pheno"))
  bim <- read.table(paste0(prefix, ".bim"), stringsAsFactors = FALSE,
                    col.names = c("chr", "name", "cm", "pos", "a1", "a2"))
  file <- paste0(prefix, ".bed")
  bed <- readBin(file, "raw", file.info(file)$size)
  stopifnot(all(bed[1:3] == as.raw(c(0x6c, 0x1b, 0x01))))
  n <- nrow(fam); per <- ceiling(n / 4)
  codes <- t(sapply(seq_len(nrow(bim)), function(v) {
    bytes <- as.integer(bed[3 + (v - 1) * per + (seq_len(n) - 1) %/% 4 + 1])
    bits <- bitwAnd(bitwShiftR(bytes, 2 * ((seq_len(n) - 1) %% 4)), 3L)
    c(2L, -9L, 1L, 0L)[bits + 1]
  }))
  list(fam = fam, bim = bim, codes = codes)
}

# Founder minor-allele frequency over the observed founder genotypes.
founder_maf <- function(codes, founder) {
  apply(codes[, founder, drop = FALSE], 1, function(g) { g <- g[g != -9]; sum(g) / (2 * length(g)) })
}

# ---- reference statistics -----------------------------------------------------------

# CMC and collapsing in their general form over every sample.
cmc_ref <- function(carrier, y, phi, w, cc) {
  yc <- y - w * sum(y)
  sv <- drop(t(y) %*% phi %*% y) - cc * sum(y)^2
  a <- sum(w * carrier)
  tt <- sum(yc * carrier / sqrt(a * (1 - a)))
  stat <- tt^2 / sv
  c(stat = stat, p = pchisq(stat, 1, lower.tail = FALSE))
}
clp_ref <- function(burden, y, phi, w, cc) {
  yc <- y - w * sum(y)
  sv <- drop(t(y) %*% phi %*% y) - cc * sum(y)^2
  tt <- sum(yc * burden / sd(burden))
  stat <- tt^2 / sv
  c(stat = stat, p = pchisq(stat, 1, lower.tail = FALSE), score = tt)
}

# PEDCMC: design of common columns (value) and one rare column (observed
# minor allele), Hotelling's statistic or the 2 x 2 test, scaled by
# f / (e' Phi e) over the usable samples.
pedcmc_ref <- function(codes, maf, status, phi, rare_maf) {
  vals <- impute(codes, maf)
  use <- status %in% c(0, 1)
  rare <- maf < rare_maf
  x <- t(vals[!rare, , drop = FALSE])
  if (any(rare)) x <- cbind(x, as.numeric(colSums(codes[rare, , drop = FALSE] > 0) > 0))
  x <- x[use, , drop = FALSE]; st <- status[use]
  carrier <- rowSums(x > 0) > 0
  nA <- sum(st == 1); nU <- sum(st == 0)
  e <- st - nA / (nA + nU)
  h <- drop(t(e) %*% phi[use, use] %*% e)
  f <- nA * nU / (nA + nU)
  out <- c(caMa = sum(st == 1 & !carrier), ctMa = sum(st == 0 & !carrier),
           caMi = sum(st == 1 & carrier), ctMi = sum(st == 0 & carrier),
           common = sum(!rare), rare = sum(rare), h = h)
  if (ncol(x) > 1) {
    xa <- x[st == 1, , drop = FALSE]; xu <- x[st == 0, , drop = FALSE]
    d <- colMeans(xa) - colMeans(xu)
    S <- (crossprod(sweep(xa, 2, colMeans(xa))) + crossprod(sweep(xu, 2, colMeans(xu)))) / (nA + nU - 2)
    sv <- svd(S)
    keep <- sv$d >= max(sv$d) * 2^-52 & sv$d > 0
    Sp <- sv$v[, keep, drop = FALSE] %*% diag(1 / sv$d[keep], sum(keep)) %*% t(sv$u[, keep, drop = FALSE])
    stat <- drop(t(d) %*% Sp %*% d) * f^2 / h
    return(c(out, kind = 2, df = sum(keep), stat = stat, p = pchisq(stat, sum(keep), lower.tail = FALSE)))
  }
  tab <- matrix(c(sum(st == 1 & carrier), sum(st == 0 & carrier), sum(st == 1 & !carrier), sum(st == 0 & !carrier)),
                2, byrow = TRUE)
  ex <- outer(rowSums(tab), colSums(tab)) / sum(tab)
  if (any(ex < 5)) {
    kind <- 1
    X <- qchisq(fisher.test(tab)$p.value, 1, lower.tail = FALSE)
  } else {
    stopifnot(all(abs(tab - ex) >= 0.5)) # Yates' correction is then the full 0.5
    kind <- 0
    X <- unname(suppressWarnings(chisq.test(tab, correct = TRUE))$statistic)
  }
  stat <- f * X / h
  c(out, kind = kind, df = 1, stat = stat, p = pchisq(stat, 1, lower.tail = FALSE))
}

# P(sum lambda_j chi2_1 > q) by Imhof's inversion of the characteristic
# function, lambda >= 0, q > 0: 1/2 + (1/pi) int_0^inf sin(theta(u)) / (u rho(u)) du.
# The head is integrated on geometric pieces; past it the integrand swings
# with half-period 2 pi / q, so the tail is summed by half-periods and the
# alternating partial sums are averaged repeatedly.
imhof <- function(q, lambda) {
  lambda <- lambda[lambda > 1e-14 * max(lambda)]
  f <- function(u) {
    th <- 0.5 * colSums(atan(outer(lambda, u))) - 0.5 * q * u
    rh <- exp(0.25 * colSums(log1p(outer(lambda, u)^2)))
    v <- sin(th) / (u * rh)
    v[u == 0] <- 0.5 * (sum(lambda) - q)
    v
  }
  seg <- function(a, b) integrate(f, a, b, subdivisions = 2000L, rel.tol = 1e-11, abs.tol = 1e-16, stop.on.error = FALSE)$value
  u0 <- max(50 / min(lambda), 40 * pi / q)
  br <- c(0, u0 * 2^(-30:0))
  head <- sum(mapply(seg, br[-length(br)], br[-1]))
  h <- 2 * pi / q
  terms <- numeric(0); a <- u0
  repeat {
    terms <- c(terms, seg(a, a + h)); a <- a + h
    if (length(terms) >= 400 || (length(terms) > 20 && 1 / (a * exp(0.25 * sum(log1p((lambda * a)^2)))) * h < 1e-17)) break
  }
  ps <- cumsum(terms)
  ps <- ps[(length(ps) - 19):length(ps)]
  while (length(ps) > 1) ps <- (ps[-1] + ps[-length(ps)]) / 2
  0.5 + (head + ps) / pi
}

# Kinship coefficients by the recursion over parents (fa, mo: indices of
# each sample's parents, NA for a founder; parents come before their
# children): autosomal, and X-linked (a male's X from his mother, phi_X of a
# male with himself 1).  Returns list(auto, x).
kinship_tables <- function(fa, mo, male) {
  n <- length(male)
  founder <- is.na(fa)
  kin <- matrix(0, n, n); kinx <- matrix(0, n, n)
  for (a in seq_len(n)) {
    for (b in seq_len(a - 1)) {
      kin[a, b] <- kin[b, a] <- if (founder[a]) 0 else (kin[fa[a], b] + kin[mo[a], b]) / 2
      kinx[a, b] <- kinx[b, a] <- if (founder[a]) 0 else if (male[a]) kinx[mo[a], b] else (kinx[fa[a], b] + kinx[mo[a], b]) / 2
    }
    kin[a, a] <- if (founder[a]) 0.5 else 0.5 * (1 + kin[fa[a], mo[a]])
    kinx[a, a] <- if (male[a]) 1 else if (founder[a]) 0.5 else 0.5 * (1 + kinx[fa[a], mo[a]])
  }
  list(auto = kin, x = kinx)
}

# pedgene: scores of genotypes centred at 2q on the phenotype centred at its
# generalized-least-squares mean (t = y - w sum(y)), burden u / sqrt(T),
# kernel sum (w U)^2 against the eigenvalues of the weighted covariance.
pedgene_t <- function(y, w) y - w * sum(y)
pedgene_scale <- function(phi, t) 2 * drop(t(t) %*% cov2cor(phi) %*% t)
pedgene_ref <- function(codes, maf, weight, t, s) {
  vals <- impute(codes, maf)
  k <- nrow(vals)
  R <- diag(k)
  for (j in seq_len(k)) for (l in seq_len(k))
    if (j != l && sd(vals[j, ]) > 0 && sd(vals[l, ]) > 0) R[j, l] <- cor(vals[j, ], vals[l, ])
  b <- weight * sqrt(maf * (1 - maf))
  Rt <- s * outer(b, b) * R
  U <- drop((vals - 2 * maf) %*% t)
  z <- sum(weight * U) / sqrt(sum(Rt))
  pB <- pchisq(z^2, 1, lower.tail = FALSE)
  if (k == 1) return(c(bstat = z, bp = pB, kstat = z^2, kp = pB))
  Q <- sum((weight * U)^2)
  lam <- eigen(Rt, symmetric = TRUE, only.values = TRUE)$values
  c(bstat = z, bp = pB, kstat = Q, kp = imhof(Q, lam))
}
# The X-chromosome form: males coded 0/2, Cov(g_a, g_b) = 2 q (1 - q) 2
# phi_X(a, b); s_X = 2 t'C_X t with C_X = 2 phi_X scaled to the diagonal of
# a non-inbred sample (2 for a male, 1 for a female).
pedgene_xscale <- function(phix, t, male) {
  nominal <- ifelse(male, 2, 1)
  2 * drop(t(t) %*% (diag(sqrt(nominal)) %*% cov2cor(phix) %*% diag(sqrt(nominal))) %*% t)
}
# pedgene_ref with a scale per variant: s_X for the variants on X (on_x 1),
# s for the others, sqrt(s s_X) between the two kinds.
pedgene_x_ref <- function(codes, maf, weight, t, s, sx, on_x) {
  vals <- impute(codes, maf)
  k <- nrow(vals)
  R <- diag(k)
  for (j in seq_len(k)) for (l in seq_len(k))
    if (j != l && sd(vals[j, ]) > 0 && sd(vals[l, ]) > 0) R[j, l] <- cor(vals[j, ], vals[l, ])
  b <- weight * sqrt(maf * (1 - maf))
  sc <- ifelse(on_x == 1, sx, s)
  Rt <- outer(b, b) * R * sqrt(outer(sc, sc))
  U <- drop((vals - 2 * maf) %*% t)
  z <- sum(weight * U) / sqrt(sum(Rt))
  pB <- pchisq(z^2, 1, lower.tail = FALSE)
  if (k == 1) return(c(bstat = z, bp = pB, kstat = z^2, kp = pB))
  Q <- sum((weight * U)^2)
  lam <- eigen(Rt, symmetric = TRUE, only.values = TRUE)$values
  c(bstat = z, bp = pB, kstat = Q, kp = imhof(Q, lam))
}

# ---- the X-chromosome model ------------------------------------------------------------
# A female's X call counts its copies (0, 1, 2), a male's (written 0 or 2)
# one copy or none, his heterozygous call is missing; a missing call is
# the expected count q v, v = 2 for a female and 1 for a male.  KX is the
# X-chromosome relatedness: v_a v_b phi_X(a, b).
x_copies <- function(codes, maf, female) {
  G <- codes
  for (j in seq_len(nrow(codes))) {
    g <- codes[j, ]
    G[j, ] <- ifelse(female, ifelse(g == -9, 2 * maf[j], g),
                     ifelse(g == 2, 1, ifelse(g == 0, 0, maf[j])))
  }
  G
}
# Minor-allele copies of each variant (row) as the X-chromosome model
# counts them (MAC of a gene of X variants): a female's call 1 or 2, a
# male's call 2 as his one copy; missing calls (-9) count none.
x_minor_copies <- function(codes, female) {
  rowSums(ifelse(codes == -9, 0, ifelse(rep(female, each = nrow(codes)), codes, codes == 2)))
}
# Carriers of a minor allele on their X: a female's call 1 or 2, a male's 2.
x_carriers <- function(codes, female) {
  as.numeric(colSums(codes == 2 | (codes == 1 & rep(female, each = nrow(codes)))) > 0)
}
# The test phenotype y centred on v by generalised least squares on KX:
# r = y - KX^-1 v (v'y) / (v'KX^-1 v); its scale r'KX r; the least-squares
# covariance S of the copies G (k x n) about their mean q v.
x_centred <- function(y, KX, female) {
  v <- ifelse(female, 2, 1)
  pv <- solve(KX, v); xs <- 1 / sum(v * pv)
  r <- y - pv * xs * sum(v * y)
  list(r = r, scale = drop(t(r) %*% KX %*% r))
}
x_cov <- function(G, KX, female) {
  v <- ifelse(female, 2, 1)
  Ki <- solve(KX); pv <- drop(Ki %*% v); xs <- 1 / sum(v * pv)
  gp <- G %*% pv
  (G %*% Ki %*% t(G) - xs * gp %*% t(gp)) / (x_rank(KX) - 1)
}
# The rank of the X-chromosome relatedness, its eigenvalues below n 2^-52 of
# the largest counted as 0: the degrees of freedom of the copies about their
# mean are the rank less one (an MZ co-twin adds none).
x_rank <- function(KX) {
  e <- eigen(KX, symmetric = TRUE, only.values = TRUE)$values
  sum(e > nrow(KX) * 2^-52 * max(abs(e)))
}
# Collapsing: the burden of the copies over its least-squares standard
# deviation, T = r'x / sd, statistic T^2 / r'KX r.
x_clp_ref <- function(burden, y, KX, female) {
  ce <- x_centred(y, KX, female)
  s <- drop(x_cov(matrix(burden, 1), KX, female))
  tt <- sum(ce$r * burden) / sqrt(s)
  stat <- tt^2 / ce$scale
  c(stat = stat, p = pchisq(stat, 1, lower.tail = FALSE), score = tt)
}
# CMC: the carrier indicator standardised within each sex, d = sqrt(v)
# (c - a_s) / sqrt(a_s (1 - a_s)) with a_s the proportion of carriers among
# the samples of that sex; the phenotype centred within each sex by least
# squares on KX,
# r~ = y - KX^-1 Z (Z'KX^-1 Z)^-1 Z'y (Z the indicators of the sexes); T =
# r~'d over the sexes whose carriers vary, statistic T^2 / r~'KX r~ over
# the same sexes.
x_cmc_ref <- function(carrier, y, KX, female) {
  sexes <- c(FALSE, TRUE)[c(any(!female), any(female))]
  Z <- sapply(sexes, function(f) as.numeric(female == f))
  B <- solve(KX, Z); A <- t(Z) %*% B
  rt <- drop(y - B %*% solve(A, t(Z) %*% y))
  d <- numeric(length(y)); use <- logical(length(y))
  for (s in seq_along(sexes)) {
    at <- female == sexes[s]
    if (length(unique(carrier[at])) < 2) next
    a <- mean(carrier[at])
    d[at] <- sqrt(ifelse(sexes[s], 2, 1)) * (carrier[at] - a) / sqrt(a * (1 - a))
    use[at] <- TRUE
  }
  if (!any(use)) return(c(stat = NA, p = NA))
  ru <- rt * use
  stat <- sum(rt * d)^2 / drop(t(ru) %*% KX %*% ru)
  c(stat = stat, p = pchisq(stat, 1, lower.tail = FALSE))
}

# ---- X-chromosome datasets ---------------------------------------------------------------
# A pedigree is given by fa, mo (each sample's parents' indices, NA for a
# founder; parents come before their children) and male; first_twin holds
# the index of a second MZ twin's co-twin (NA for every other sample).

# One X variant of founder frequency q dropped down the pedigree: the
# alleles of every sample in two columns (a male's second NA).  A founder's
# alleles are drawn, a father gives his one X to his daughters and none to
# his sons, a mother one of her two at random to every child, and a second
# twin carries his co-twin's alleles.
x_allele_drop <- function(q, fa, mo, male, first_twin = rep(NA, length(male))) {
  n <- length(male)
  a <- matrix(NA_integer_, n, 2)
  for (i in seq_len(n)) {
    if (!is.na(first_twin[i])) {
      a[i, ] <- a[first_twin[i], ]
    } else if (is.na(fa[i])) {
      a[i, 1] <- rbinom(1, 1, q)
      if (!male[i]) a[i, 2] <- rbinom(1, 1, q)
    } else {
      from_mother <- a[mo[i], sample(2, 1)]
      if (male[i]) a[i, 1] <- from_mother else a[i, ] <- c(a[fa[i], 1], from_mother)
    }
  }
  a
}
# Genes of rare X variants, sizes[j] variants in gene j: each of a founder
# frequency drawn from 0.01 to 0.08 and dropped down the pedigree again
# until a founder carries it and it is no singleton.  Returns list(codes:
# variants x samples as PLINK writes an X call, a female's copies 0 to 2
# and a male's one copy as 0 or 2; gene_of: the gene of each variant).
x_gene_codes <- function(sizes, fa, mo, male, first_twin = rep(NA, length(male))) {
  founder <- is.na(fa)
  codes <- NULL; gene_of <- integer(0)
  for (j in seq_along(sizes)) {
    for (v in seq_len(sizes[j])) {
      repeat {
        a <- x_allele_drop(runif(1, 0.01, 0.08), fa, mo, male, first_twin)
        g <- ifelse(male, 2L * a[, 1], a[, 1] + a[, 2])
        if (sum(g[founder]) > 0 && sum(g) > 1) break # a founder carrier, and no singleton
      }
      codes <- rbind(codes, g); gene_of <- c(gene_of, j)
    }
  }
  list(codes = codes, gene_of = gene_of)
}
# The files of such a dataset in folder dir (needs plink1.9 on the PATH):
# "<prefix>.bed/.bim/.fam" of the pedigree table ped (fid, iid, father,
# mother, sex) and the codes (variants x samples, copies of the rare allele
# C, -9 missing) of variants x0001, x0002, ... on chromosome 23 at 10000 +
# 100 v; "<prefix>.pheno" the table pheno; genes.txt the variants of gene
# XGnnn, those whose gene_of is nnn.
write_x_gene_dataset <- function(dir, prefix, ped, codes, gene_of, pheno) {
  dir.create(dir, showWarnings = FALSE)
  tmp <- tempfile()
  n <- ncol(codes); n_var <- nrow(codes)
  vname <- sprintf("x%04d", seq_len(n_var)); pos <- 10000L + 100L * seq_len(n_var)
  alleles <- function(x) ifelse(x == -9, "0 0", ifelse(x == 0, "A A", ifelse(x == 1, "A C", "C C")))
  writeLines(sapply(seq_len(n), function(i)
    paste(ped$fid[i], ped$iid[i], ped$father[i], ped$mother[i], ped$sex[i], -9,
          paste(alleles(codes[, i]), collapse = " "))), paste0(tmp, ".ped"))
  write.table(data.frame(23, vname, 0, pos), paste0(tmp, ".map"), sep = "\t", quote = FALSE, row.names = FALSE,
              col.names = FALSE)
  # --keep-allele-order: C, the rare allele, stays allele 1 as written; the
  # program finds the minor allele by itself.
  stopifnot(system(paste("plink1.9 --file", tmp, "--keep-allele-order --make-bed --out",
                         file.path(dir, prefix), "> /dev/null")) == 0)
  unlink(file.path(dir, paste0(prefix, c(".log", ".nosex", ".hh"))))
  write.table(pheno, file.path(dir, paste0(prefix, ".pheno")), sep = " ", quote = FALSE, row.names = FALSE)
  genes <- sapply(seq_len(max(gene_of)), function(j)
    paste(c(sprintf("XG%03d", j), vname[gene_of == j]), collapse = " "))
  writeLines(genes, file.path(dir, "genes.txt"))
}

# ---- permutation tests ------------------------------------------------------------------
# Both use the samples of status 0 or 1; 'sets' holds one permuted case set
# per row as 0-based positions among them.

kbac_stat <- function(key, case, two_sided) {
  carriers <- key != ""
  pat <- unique(key[carriers])
  N <- length(key); nA <- sum(case); nU <- N - nA
  k0 <- 0; k1 <- 0
  for (p in pat) {
    cnt <- sum(key == p); x <- sum(key == p & case)
    k0 <- k0 + (x / nA - (cnt - x) / nU) * phyper(x, cnt, N - cnt, nA)
    k1 <- k1 + ((cnt - x) / nU - x / nA) * phyper(cnt - x, cnt, N - cnt, nU)
  }
  if (two_sided) max(k0, k1) else k0
}

kbac_ref <- function(codes, status, sets, two_sided) {
  use <- status %in% c(0, 1)
  cd <- codes[, use, drop = FALSE]
  # A sample's pattern: its observed minor alleles as "variant:code" text.
  key <- apply(cd, 2, function(g) paste(which(g > 0), g[g > 0], sep = ":", collapse = ","))
  case <- status[use] == 1
  if (all(key == "")) return(c(stat = 0, p = 1))
  obs <- kbac_stat(key, case, two_sided)
  perm <- apply(sets, 1, function(s) { cs <- rep(FALSE, length(key)); cs[s + 1] <- TRUE; kbac_stat(key, cs, two_sided) })
  hits <- sum(perm >= obs - 1e-10 * max(1, abs(obs)))
  c(stat = obs, p = (hits + 1) / (nrow(sets) + 1))
}

wsum_ranksum <- function(cd, case) {
  s <- rep(0, ncol(cd))
  for (u in seq_len(nrow(cd))) {
    g <- cd[u, ]; obs <- g != -9
    if (!any(g[obs] > 0)) next
    ctrl <- obs & !case
    q <- (sum(g[ctrl]) + 1) / (2 * sum(ctrl) + 2)
    w <- sqrt(sum(obs) * q * (1 - q))
    g[!obs] <- 0
    s <- s + g / w
  }
  sum(rank(s, ties.method = "average")[case])
}

wsum_ref <- function(codes, status, sets) {
  use <- status %in% c(0, 1)
  cd <- codes[, use, drop = FALSE]
  t0 <- wsum_ranksum(cd, status[use] == 1)
  tp <- apply(sets, 1, function(s) { cs <- rep(FALSE, ncol(cd)); cs[s + 1] <- TRUE; wsum_ranksum(cd, cs) })
  z <- (t0 - mean(tp)) / sd(tp)
  c(stat = z, p = pchisq(z^2, 1, lower.tail = FALSE))
}
