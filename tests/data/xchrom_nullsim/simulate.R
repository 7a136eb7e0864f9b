# A null family study with X-chromosome genes, for checking that the gene
# tests are calibrated on X:
#   Rscript simulate.R <seed> <output folder>
# Base R only.  Writes into the output folder:
#   sim.ped, sim.map   PLINK text files (males written homozygous on X, as
#                      PLINK codes them; missing calls "0 0")
#   sim.pheno          FID IID Q1..Q6 (quantitative) B1..B6 (binary, 2 case,
#                      1 control)
#   genes.txt          one gene a line: its name and its variants
#   founders.txt       FID IID of the founders (a --selsamp list)
#
# Samples: 60 nuclear families (two founders, 2 or 3 children), 30
# three-generation families (grandparents, two children, one of them with a
# spouse and two grandchildren), 30 half-sibling families (a parent with two
# partners, two children with each; half of them share the father, half the
# mother) and 160 unrelated samples; children of random sex.
#
# Genes: 100 X-chromosome genes of 2 to 40 rare variants (founder frequency
# 0.002 to 0.05) passed down by X-linked inheritance (a son takes one of his
# mother's alleles, a daughter her father's allele and one of her mother's)
# and 40 autosomal genes passed down by Mendel's rules; 0.5% of calls
# missing.
#
# Traits: no gene has an effect.  Each quantitative trait is a sex effect
# plus a polygenic part of heritability 0.4 with the covariance of twice the
# pedigree kinship, plus noise; each binary trait thresholds such a liability
# at its 70% quantile (30% cases).

args <- commandArgs(trailingOnly = TRUE)
seed <- if (length(args) >= 1) as.integer(args[1]) else 1L
out <- if (length(args) >= 2) args[2] else "."
dir.create(out, showWarnings = FALSE, recursive = TRUE)
set.seed(seed)

## ---- pedigree ---------------------------------------------------------------------------
ped <- data.frame(fid = character(), iid = character(), father = character(), mother = character(),
                  sex = integer(), stringsAsFactors = FALSE)
add <- function(fid, iid, father, mother, sex) {
  ped[nrow(ped) + 1, ] <<- list(fid, iid, father, mother, sex)
  iid
}
kid_sex <- function() sample(1:2, 1)

for (f in 1:60) {
  fid <- sprintf("N%02d", f)
  pa <- add(fid, paste0(fid, "_F"), "0", "0", 1L)
  ma <- add(fid, paste0(fid, "_M"), "0", "0", 2L)
  for (k in seq_len(sample(2:3, 1))) add(fid, paste0(fid, "_C", k), pa, ma, kid_sex())
}
for (f in 1:30) {
  fid <- sprintf("G%02d", f)
  gp <- add(fid, paste0(fid, "_GF"), "0", "0", 1L)
  gm <- add(fid, paste0(fid, "_GM"), "0", "0", 2L)
  k1s <- kid_sex()
  k1 <- add(fid, paste0(fid, "_K1"), gp, gm, k1s)
  add(fid, paste0(fid, "_K2"), gp, gm, kid_sex())
  sp <- add(fid, paste0(fid, "_SP"), "0", "0", 3L - k1s)
  fa <- if (k1s == 1) k1 else sp
  mo <- if (k1s == 1) sp else k1
  for (k in 1:2) add(fid, paste0(fid, "_GC", k), fa, mo, kid_sex())
}
for (f in 1:30) {
  fid <- sprintf("H%02d", f)
  shared_father <- f %% 2 == 1
  s <- add(fid, paste0(fid, "_S"), "0", "0", if (shared_father) 1L else 2L)
  for (p in 1:2) {
    q <- add(fid, paste0(fid, "_P", p), "0", "0", if (shared_father) 2L else 1L)
    fa <- if (shared_father) s else q
    mo <- if (shared_father) q else s
    for (k in 1:2) add(fid, paste0(fid, "_P", p, "C", k), fa, mo, kid_sex())
  }
}
for (u in 1:160) add(sprintf("U%03d", u), sprintf("U%03d", u), "0", "0", 1L + (u %% 2))
n <- nrow(ped)
fa_idx <- match(ped$father, ped$iid)
mo_idx <- match(ped$mother, ped$iid)
male <- ped$sex == 1
founder <- is.na(fa_idx)

## ---- twice the autosomal kinship (families are listed parents first) -------------------
phi <- matrix(0, n, n)
for (fid in unique(ped$fid)) {
  idx <- which(ped$fid == fid)
  k <- matrix(0, length(idx), length(idx))
  for (a in seq_along(idx)) {
    i <- idx[a]
    fa <- match(fa_idx[i], idx); mo <- match(mo_idx[i], idx)
    for (b in seq_len(a - 1)) k[a, b] <- k[b, a] <- if (is.na(fa)) 0 else (k[fa, b] + k[mo, b]) / 2
    k[a, a] <- if (is.na(fa)) 0.5 else 0.5 * (1 + k[fa, mo])
  }
  phi[idx, idx] <- 2 * k
}

## ---- genotypes --------------------------------------------------------------------------
# One variant's X alleles: a list of two allele vectors (the second unused
# for males); returns the codes (males 0/2).
drop_x <- function(q) {
  a1 <- integer(n); a2 <- integer(n)
  for (i in 1:n) {
    if (founder[i]) {
      a1[i] <- rbinom(1, 1, q); a2[i] <- if (male[i]) 0L else rbinom(1, 1, q)
    } else {
      m <- mo_idx[i]; fa <- fa_idx[i]
      from_mother <- if (runif(1) < 0.5) a1[m] else a2[m]
      if (male[i]) { a1[i] <- from_mother; a2[i] <- 0L }
      else { a1[i] <- a1[fa]; a2[i] <- from_mother }
    }
  }
  ifelse(male, 2L * a1, a1 + a2)
}
drop_auto <- function(q) {
  a1 <- integer(n); a2 <- integer(n)
  for (i in 1:n) {
    if (founder[i]) { a1[i] <- rbinom(1, 1, q); a2[i] <- rbinom(1, 1, q) }
    else {
      fa <- fa_idx[i]; m <- mo_idx[i]
      a1[i] <- if (runif(1) < 0.5) a1[fa] else a2[fa]
      a2[i] <- if (runif(1) < 0.5) a1[m] else a2[m]
    }
  }
  a1 + a2
}
n_x <- 100; n_auto <- 40
sizes <- c(sample(2:40, n_x, TRUE), sample(2:40, n_auto, TRUE))
chr <- rep(c(23L, 1L), c(sum(sizes[1:n_x]), sum(sizes[-(1:n_x)])))
gene_of <- rep(seq_along(sizes), sizes)
codes <- matrix(0L, length(chr), n)
for (v in seq_along(chr)) {
  q <- runif(1, 0.002, 0.05)
  codes[v, ] <- if (chr[v] == 23L) drop_x(q) else drop_auto(q)
}
codes[matrix(runif(length(codes)) < 0.005, nrow(codes))] <- -9L
vname <- sprintf("v%05d", seq_along(chr))
gname <- ifelse(seq_along(sizes) <= n_x, sprintf("XG%03d", seq_along(sizes)), sprintf("AG%03d", seq_along(sizes) - n_x))

## ---- traits -----------------------------------------------------------------------------
polygenic <- function() {
  g <- numeric(n)
  for (fid in unique(ped$fid)) {
    idx <- which(ped$fid == fid)
    L <- t(chol(phi[idx, idx, drop = FALSE]))
    g[idx] <- drop(L %*% rnorm(length(idx)))
  }
  g
}
liability <- function() 0.3 * male + sqrt(0.4) * polygenic() + sqrt(0.6) * rnorm(n)
Q <- sapply(1:6, function(k) 10 + liability())
B <- sapply(1:6, function(k) { l <- liability(); ifelse(l > quantile(l, 0.7), 2L, 1L) })

## ---- files --------------------------------------------------------------------------------
allele <- function(g) ifelse(g == -9L, "0 0", ifelse(g == 0L, "A A", ifelse(g == 1L, "A G", "G G")))
geno <- apply(codes, 2, function(g) paste(allele(g), collapse = " "))
writeLines(paste(ped$fid, ped$iid, ped$father, ped$mother, ped$sex, -9, geno), file.path(out, "sim.ped"))
writeLines(paste(chr, vname, 0, sprintf("%d", seq_along(chr) * 100L)), file.path(out, "sim.map"))
ph <- data.frame(FID = ped$fid, IID = ped$iid, Q, B)
colnames(ph) <- c("FID", "IID", paste0("Q", 1:6), paste0("B", 1:6))
ph[, 3:8] <- round(ph[, 3:8], 6)
write.table(ph, file.path(out, "sim.pheno"), quote = FALSE, row.names = FALSE, sep = " ")
writeLines(sapply(seq_along(sizes), function(j) paste(gname[j], paste(vname[gene_of == j], collapse = " "))),
           file.path(out, "genes.txt"))
writeLines(paste(ped$fid, ped$iid)[founder], file.path(out, "founders.txt"))
cat(sprintf("%d samples (%d founders, %d males), %d variants in %d genes (%d on X)\n", n, sum(founder), sum(male),
            length(chr), length(sizes), n_x))
