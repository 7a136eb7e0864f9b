# Builds the shared dataset "xnull" of the X-chromosome calibration check
# (check_x_calibration.sh): a small family study whose traits no gene affects.
# Run from this folder:  Rscript make_xnull.R   (needs plink1.9 on the PATH)
#
# Families of several shapes, children of random sex:
#   - 24 nuclear families: two founders and two or three children;
#   - 10 three-generation families: both pairs of grandparents, their son
#     and daughter (the father and mother of the third generation, who are
#     not related), his sister, and two or three grandchildren;
#   - 8 paternal half-sib families: a father with two founder wives and two
#     children by each (the half-sibs share his one X when both are girls);
#   - 8 maternal half-sib families: a mother with two founder husbands and
#     two children by each (half-sibs who can share one of her two X);
#   - 60 unrelated samples.
# 100 genes of 2 to 25 rare X-chromosome variants (founder frequencies 0.01
# to 0.08) passed down with X-linked inheritance: a father gives his one X to
# his daughters and none to his sons, a mother one of her two to every
# child.  PLINK writes a male's X call as a homozygote, so his allele count
# in the BED file is 0 or 2.  About 0.5% of the calls are missing and a few
# males carry a heterozygous X call (a genotyping error the tests must take
# as missing).
#
# Null traits in xnull/n.pheno (-9: missing): a polygenic part from the
# autosomal kinship (variance 0.4) and one from the X-linked kinship
# (variance 0.1, on the one-copy scale of males), a mean difference between
# the sexes, and noise; no gene has an effect.  Many traits vary more in one
# sex than in the other: a test whose null variance takes the X genotypes of
# males and females, and of relatives, for those of autosomes is then off,
# too liberal when the males vary more and too conservative when the
# females do.
#   Q1..Q12   quantitative, each alone (two values missing in each); the
#             noise of Q5..Q8 has three times the standard deviation in
#             males as in females, that of Q9..Q12 a third
#   B1..B6    binary (2 case, 1 control): the top 30% of such a liability
#   M1a..M24c 24 sets of three correlated quantitative traits (a shared
#             genetic and environmental part, correlation about 0.5); in
#             M1..M10 the males' noise has three times the females'
#             standard deviation, in M11..M20 a third, in M21..M24 the same
source("../../data/genetests/common.R")
here <- getwd()

set.seed(6301)
ped <- data.frame(fid = character(), iid = character(), father = character(), mother = character(), sex = integer(),
                  stringsAsFactors = FALSE)
add <- function(fid, iid, father = "0", mother = "0", sex = sample(1:2, 1)) {
  ped[nrow(ped) + 1, ] <<- list(fid, iid, father, mother, sex)
  iid
}
kids <- function(fid, pre, father, mother, k) for (c in seq_len(k)) add(fid, sprintf("%s%d", pre, c), father, mother)

for (f in 1:24) {
  id <- sprintf("N%02d", f)
  pa <- add(id, paste0(id, "_F"), sex = 1); ma <- add(id, paste0(id, "_M"), sex = 2)
  kids(id, paste0(id, "_C"), pa, ma, sample(2:3, 1))
}
for (f in 1:10) {
  id <- sprintf("T%02d", f)
  g1 <- add(id, paste0(id, "_GF1"), sex = 1); g2 <- add(id, paste0(id, "_GM1"), sex = 2)
  g3 <- add(id, paste0(id, "_GF2"), sex = 1); g4 <- add(id, paste0(id, "_GM2"), sex = 2)
  pa <- add(id, paste0(id, "_F"), g1, g2, 1); add(id, paste0(id, "_A"), g1, g2, 2)
  ma <- add(id, paste0(id, "_M"), g3, g4, 2)
  kids(id, paste0(id, "_C"), pa, ma, sample(2:3, 1))
}
for (f in 1:8) {
  id <- sprintf("H%02d", f)
  pa <- add(id, paste0(id, "_F"), sex = 1)
  m1 <- add(id, paste0(id, "_M1"), sex = 2); m2 <- add(id, paste0(id, "_M2"), sex = 2)
  kids(id, paste0(id, "_A"), pa, m1, 2); kids(id, paste0(id, "_B"), pa, m2, 2)
}
for (f in 1:8) {
  id <- sprintf("K%02d", f)
  ma <- add(id, paste0(id, "_M"), sex = 2)
  p1 <- add(id, paste0(id, "_F1"), sex = 1); p2 <- add(id, paste0(id, "_F2"), sex = 1)
  kids(id, paste0(id, "_A"), p1, ma, 2); kids(id, paste0(id, "_B"), p2, ma, 2)
}
for (u in 1:60) add(sprintf("U%02d", u), sprintf("U%02d", u))
n <- nrow(ped)
fa <- match(ped$father, ped$iid); mo <- match(ped$mother, ped$iid)
male <- ped$sex == 1; founder <- is.na(fa)
stopifnot(all(is.na(fa) | fa < seq_len(n)), all(is.na(mo) | mo < seq_len(n)))

## ---- kinship: autosomal (twice the kinship) and X-linked (one copy for males) ---------------
kt <- kinship_tables(fa, mo, male)
phi <- kt$auto; phix <- kt$x
K <- 2 * phi
copies <- ifelse(male, 1, 2)
KX <- outer(copies, copies) * phix # covariance of X allele counts over q(1 - q)

## ---- X-chromosome genotypes --------------------------------------------------------------------
n_gene <- 100
sizes <- sample(2:25, n_gene, replace = TRUE)
xg <- x_gene_codes(sizes, fa, mo, male)
codes <- xg$codes; gene_of <- xg$gene_of
n_var <- nrow(codes)
# Missing calls, and heterozygous calls of a few males (genotyping errors).
codes[matrix(runif(n_var * n) < 0.005, n_var)] <- -9L
het <- sample(which(male), 12)
codes[cbind(sample(n_var, 12), het)] <- 1L

## ---- traits --------------------------------------------------------------------------------------
LA <- t(chol(K)); LX <- t(chol(KX + diag(1e-9, n)))
polygenic <- function() sqrt(0.4) * drop(LA %*% rnorm(n)) + sqrt(0.1 / 1.5) * drop(LX %*% rnorm(n))
# Noise of standard deviation sd_male in males and sd_female in females.
noise <- function(sd_male, sd_female) ifelse(male, sd_male, sd_female) * rnorm(n)
trait <- function(sd_male = sqrt(0.5), sd_female = sqrt(0.5)) 0.4 * male + polygenic() + noise(sd_male, sd_female)
wide <- c(1.2, 0.4); narrow <- rev(wide) # noise sd of males and females
Q <- sapply(1:12, function(t) {
  s <- if (t %in% 5:8) wide else if (t %in% 9:12) narrow else rep(sqrt(0.5), 2)
  y <- round(5 + trait(s[1], s[2]), 4); y[sample(n, 2)] <- -9; y
})
B <- sapply(1:6, function(t) { l <- trait(); ifelse(l > quantile(l, 0.7), 2, 1) })
M <- do.call(cbind, lapply(1:24, function(s) {
  sd <- if (s <= 10) wide else if (s <= 20) narrow else rep(sqrt(0.5), 2)
  shared <- polygenic() + noise(sd[1], sd[2])
  sapply(1:3, function(t) round(5 + 0.4 * male + sqrt(0.5) * shared + sqrt(0.5) * trait(sd[1], sd[2]), 4))
}))
colnames(Q) <- sprintf("Q%d", 1:12); colnames(B) <- sprintf("B%d", 1:6)
colnames(M) <- sprintf("M%d%s", rep(1:24, each = 3), rep(c("a", "b", "c"), 24))

## ---- files ---------------------------------------------------------------------------------------
write_x_gene_dataset(file.path(here, "xnull"), "n", ped, codes, gene_of,
                     data.frame(FID = ped$fid, IID = ped$iid, Q, B, M))
cat(n, "samples,", sum(founder), "founders,", sum(male), "males,", n_var, "variants\n")
