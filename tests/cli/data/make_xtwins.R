# Builds the shared dataset "xtwins" of the twin rows of the X-chromosome
# calibration check (check_x_calibration.sh): a small study of families with
# monozygotic twins whose traits no gene affects.
# Run from this folder:  Rscript make_xtwins.R   (needs plink1.9 on the PATH)
#
# 70 nuclear families of two founders, a pair of MZ twins of one sex (boys or
# girls at random) and one or two more children of random sex, and 30
# unrelated samples.  The twins carry the same genotypes, and the twin
# column TWIN of xtwins/t.pheno declares each pair (1 to 70; 0 for the
# others).  60 genes of 2 to 20 rare X-chromosome variants (founder
# frequencies 0.01 to 0.08) passed down with X-linked inheritance: a father
# gives his one X to his daughters and none to his sons, a mother one of her
# two to every child; PLINK writes a male's X call as a homozygote (0 or 2).
#
# xtwins/t.cor.gz is twice the kinship coefficient of the pedigree with the
# twins as one individual (1 between the twins), as a matrix with a header of
# IIDs: the relatedness that a study gives with --cor.  The same pedigree
# without the twins declared takes the twins for full siblings, whose X
# relatedness is 1.5 times their autosomal one for two sisters: 1.5 over a
# diagonal of 1 on the scale of two copies for every sample.
#
# Null traits Q1..Q12 in t.pheno: a polygenic part from the autosomal
# kinship (variance 0.4) and one from the X-linked kinship (variance 0.1,
# on the one-copy scale of males), a mean difference between the sexes and
# noise; the twins share both polygenic parts whole.
here <- getwd()

set.seed(7302)
ped <- data.frame(fid = character(), iid = character(), father = character(), mother = character(), sex = integer(),
                  twin = integer(), stringsAsFactors = FALSE)
add <- function(fid, iid, father = "0", mother = "0", sex = sample(1:2, 1), twin = 0L) {
  ped[nrow(ped) + 1, ] <<- list(fid, iid, father, mother, sex, twin)
  iid
}
for (f in 1:70) {
  id <- sprintf("W%02d", f)
  pa <- add(id, paste0(id, "_F"), sex = 1); ma <- add(id, paste0(id, "_M"), sex = 2)
  s <- sample(1:2, 1)
  add(id, paste0(id, "_T1"), pa, ma, s, f); add(id, paste0(id, "_T2"), pa, ma, s, f)
  for (c in seq_len(sample(1:2, 1))) add(id, sprintf("%s_C%d", id, c), pa, ma)
}
for (u in 1:30) add(sprintf("U%02d", u), sprintf("U%02d", u))
n <- nrow(ped)
fa <- match(ped$father, ped$iid); mo <- match(ped$mother, ped$iid)
male <- ped$sex == 1; founder <- is.na(fa)
# The first twin of each pair, for its co-twin (NA for the others).
first_twin <- ifelse(ped$twin > 0, match(ped$twin, ped$twin), NA)
first_twin[!is.na(first_twin) & first_twin == seq_len(n)] <- NA
stopifnot(all(is.na(fa) | fa < seq_len(n)), all(is.na(mo) | mo < seq_len(n)))

## ---- kinship: autosomal (twice the kinship) and X-linked (one copy for males) ---------------
# The recursion over the samples in order; a second twin is its co-twin.
phi <- matrix(0, n, n); phix <- matrix(0, n, n)
for (i in seq_len(n)) {
  t <- first_twin[i]
  for (j in seq_len(i - 1)) {
    if (!is.na(t)) {
      phi[i, j] <- phi[t, j]; phix[i, j] <- phix[t, j]
    } else if (!is.na(fa[i])) {
      phi[i, j] <- (phi[fa[i], j] + phi[mo[i], j]) / 2
      phix[i, j] <- if (male[i]) phix[mo[i], j] else (phix[fa[i], j] + phix[mo[i], j]) / 2
    }
    phi[j, i] <- phi[i, j]; phix[j, i] <- phix[i, j]
  }
  phi[i, i] <- if (is.na(fa[i])) 0.5 else (1 + phi[fa[i], mo[i]]) / 2
  phix[i, i] <- if (male[i]) 1 else if (is.na(fa[i])) 0.5 else (1 + phix[fa[i], mo[i]]) / 2
  if (!is.na(t)) { phi[i, t] <- phi[t, i] <- phi[i, i]; phix[i, t] <- phix[t, i] <- phix[i, i] }
}
K <- 2 * phi
copies <- ifelse(male, 1, 2)
KX <- outer(copies, copies) * phix # covariance of X allele counts over q(1 - q)

## ---- X-chromosome genotypes --------------------------------------------------------------------
# One variant: the alleles of every sample (two columns; a male's second is NA).
x_alleles <- function(q) {
  a <- matrix(NA_integer_, n, 2)
  for (i in seq_len(n)) {
    if (!is.na(first_twin[i])) {
      a[i, ] <- a[first_twin[i], ]
    } else if (founder[i]) {
      a[i, 1] <- rbinom(1, 1, q)
      if (!male[i]) a[i, 2] <- rbinom(1, 1, q)
    } else {
      from_mother <- a[mo[i], sample(2, 1)]
      if (male[i]) a[i, 1] <- from_mother else a[i, ] <- c(a[fa[i], 1], from_mother)
    }
  }
  a
}
n_gene <- 60
sizes <- sample(2:20, n_gene, replace = TRUE)
codes <- NULL; gene_of <- integer(0)
for (j in seq_len(n_gene)) {
  for (v in seq_len(sizes[j])) {
    repeat {
      a <- x_alleles(runif(1, 0.01, 0.08))
      g <- ifelse(male, 2L * a[, 1], a[, 1] + a[, 2])
      if (sum(g[founder]) > 0 && sum(g) > 1) break # a founder carrier, and no singleton
    }
    codes <- rbind(codes, g); gene_of <- c(gene_of, j)
  }
}
n_var <- nrow(codes)

## ---- traits --------------------------------------------------------------------------------------
# The twins' rows of K and KX are equal: the factors of the other samples
# with a tiny ridge.
LA <- t(chol(K + diag(1e-9, n))); LX <- t(chol(KX + diag(1e-9, n)))
polygenic <- function() sqrt(0.4) * drop(LA %*% rnorm(n)) + sqrt(0.1 / 1.5) * drop(LX %*% rnorm(n))
Q <- sapply(1:12, function(t) round(5 + 0.4 * male + polygenic() + sqrt(0.5) * rnorm(n), 4))
colnames(Q) <- sprintf("Q%d", 1:12)

## ---- files ---------------------------------------------------------------------------------------
dir.create(file.path(here, "xtwins"), showWarnings = FALSE)
tmp <- tempfile()
vname <- sprintf("x%04d", seq_len(n_var)); pos <- 10000L + 100L * seq_len(n_var)
alleles <- function(x) ifelse(x == 0, "A A", ifelse(x == 1, "A C", "C C"))
writeLines(sapply(seq_len(n), function(i)
  paste(ped$fid[i], ped$iid[i], ped$father[i], ped$mother[i], ped$sex[i], -9,
        paste(alleles(codes[, i]), collapse = " "))), paste0(tmp, ".ped"))
write.table(data.frame(23, vname, 0, pos), paste0(tmp, ".map"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
# --keep-allele-order: C, the rare allele, stays allele 1 as written; the
# program finds the minor allele by itself.
stopifnot(system(paste("plink1.9 --file", tmp, "--keep-allele-order --make-bed --out",
                       file.path(here, "xtwins", "t"), "> /dev/null")) == 0)
unlink(file.path(here, "xtwins", c("t.log", "t.nosex", "t.hh")))
write.table(data.frame(FID = ped$fid, IID = ped$iid, TWIN = ped$twin, Q), file.path(here, "xtwins", "t.pheno"),
            sep = " ", quote = FALSE, row.names = FALSE)
cor_lines <- c(paste(ped$iid, collapse = "\t"), apply(K, 1, function(r) paste(sprintf("%.17g", r), collapse = "\t")))
gz <- gzfile(file.path(here, "xtwins", "t.cor.gz"), "w"); writeLines(cor_lines, gz); close(gz)
writeLines(sapply(seq_len(n_gene), function(j) paste(c(sprintf("XG%03d", j), vname[gene_of == j]), collapse = " ")),
           file.path(here, "xtwins", "genes.txt"))
cat(n, "samples,", sum(founder), "founders,", sum(male), "males,", sum(ped$twin > 0) / 2, "twin pairs,", n_var,
    "variants\n")
