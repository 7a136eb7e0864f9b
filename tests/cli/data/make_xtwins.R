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
source("../../data/genetests/common.R")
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
# The tables of the pedigree with each second twin then taken for its
# co-twin, which is exact as no sample descends from a second twin.
stopifnot(!any(c(fa, mo) %in% which(!is.na(first_twin))))
kt <- kinship_tables(fa, mo, male)
st <- ifelse(is.na(first_twin), seq_len(n), first_twin)
phi <- kt$auto[st, st]; phix <- kt$x[st, st]
K <- 2 * phi
copies <- ifelse(male, 1, 2)
KX <- outer(copies, copies) * phix # covariance of X allele counts over q(1 - q)

## ---- X-chromosome genotypes --------------------------------------------------------------------
n_gene <- 60
sizes <- sample(2:20, n_gene, replace = TRUE)
xg <- x_gene_codes(sizes, fa, mo, male, first_twin)
codes <- xg$codes; gene_of <- xg$gene_of
n_var <- nrow(codes)

## ---- traits --------------------------------------------------------------------------------------
# The twins' rows of K and KX are equal: the factors of the other samples
# with a tiny ridge.
LA <- t(chol(K + diag(1e-9, n))); LX <- t(chol(KX + diag(1e-9, n)))
polygenic <- function() sqrt(0.4) * drop(LA %*% rnorm(n)) + sqrt(0.1 / 1.5) * drop(LX %*% rnorm(n))
Q <- sapply(1:12, function(t) round(5 + 0.4 * male + polygenic() + sqrt(0.5) * rnorm(n), 4))
colnames(Q) <- sprintf("Q%d", 1:12)

## ---- files ---------------------------------------------------------------------------------------
write_x_gene_dataset(file.path(here, "xtwins"), "t", ped, codes, gene_of,
                     data.frame(FID = ped$fid, IID = ped$iid, TWIN = ped$twin, Q))
cor_lines <- c(paste(ped$iid, collapse = "\t"), apply(K, 1, function(r) paste(sprintf("%.17g", r), collapse = "\t")))
gz <- gzfile(file.path(here, "xtwins", "t.cor.gz"), "w"); writeLines(cor_lines, gz); close(gz)
cat(n, "samples,", sum(founder), "founders,", sum(male), "males,", sum(ped$twin > 0) / 2, "twin pairs,", n_var,
    "variants\n")
