# Reference values of the pedgene tests on X-chromosome variants, computed
# here from the definitions: a male's X call counts as two copies (0 or 2),
# Cov(g_a, g_b) = 2 q (1 - q) 2 phi_X(a, b) with phi_X the X-chromosome
# kinship coefficient, so an X variant's scale is s_X = 2 t'C_X t with C_X =
# 2 phi_X scaled to the diagonal of a non-inbred sample (2 for a male, 1
# for a female); an autosomal variant keeps s = 2 t'C t, and a pair of an X
# and an autosomal variant takes sqrt(s s_X).
# Run from this folder:  Rscript make_xpedgene.R
# Writes xped.geno.tsv, xped.samples.tsv, xped.phi.tsv (twice the autosomal
# kinship; see common.R for the layouts), xped.phix.tsv (2 phi_X, the same
# layout), xped.sex.tsv (per sample: 1 male, 2 female), xped.chr.tsv (per
# variant: 1 on the X chromosome, 0 on an autosome) and xped.expected.tsv.
source("common.R")

## ---- pedigree: two nuclear families, three generations, half-siblings, unrelated ------------
# Parents come before their children.
ped <- read.table(text = "
N1F 0 0 1
N1M 0 0 2
N1S N1F N1M 1
N1D N1F N1M 2
N1E N1F N1M 2
N2F 0 0 1
N2M 0 0 2
N2S N2F N2M 1
N2T N2F N2M 1
GF 0 0 1
GM 0 0 2
K GF GM 2
K2 GF GM 1
SP 0 0 1
GS SP K 1
GD SP K 2
HS 0 0 1
W1 0 0 2
W2 0 0 2
HA HS W1 2
HB HS W2 2
HC HS W2 1
HD HS W1 1
HI HC HB 2
", col.names = c("iid", "father", "mother", "sex"), stringsAsFactors = FALSE)
n_unrel <- 16
ped <- rbind(ped, data.frame(iid = sprintf("U%02d", 1:n_unrel), father = "0", mother = "0",
                             sex = rep(1:2, n_unrel / 2)))
n <- nrow(ped)
fa <- match(ped$father, ped$iid); mo <- match(ped$mother, ped$iid)
male <- ped$sex == 1
founder <- is.na(fa)

kt <- kinship_tables(fa, mo, male)
kin <- kt$auto; kinx <- kt$x
id <- function(s) match(s, ped$iid)
# The closed forms of a few relationships (2 phi_X).
stopifnot(2 * kinx[id("N1F"), id("N1D")] == 1, 2 * kinx[id("N1F"), id("N1S")] == 0,
          2 * kinx[id("N1M"), id("N1S")] == 1, 2 * kinx[id("N1M"), id("N1D")] == 0.5,
          2 * kinx[id("N1D"), id("N1E")] == 0.75, 2 * kinx[id("N2S"), id("N2T")] == 1,
          2 * kinx[id("GF"), id("GS")] == 1, 2 * kinx[id("GM"), id("GD")] == 0.25,
          2 * kinx[id("HA"), id("HB")] == 0.5, 2 * kinx[id("HA"), id("HC")] == 0, 2 * kinx[id("HA"), id("HD")] == 0.5,
          2 * kinx[id("HI"), id("HI")] == 1.25, 2 * kinx[id("N1S"), id("N1S")] == 2)
phi <- 2 * kin
phix <- 2 * kinx

## ---- genotypes ------------------------------------------------------------------------------
# X variants passed down by X-linked inheritance (males written 0/2), then
# autosomal variants by Mendel's rules.
drop_x <- function(q) {
  a1 <- integer(n); a2 <- integer(n)
  for (i in 1:n) {
    if (founder[i]) { a1[i] <- rbinom(1, 1, q); a2[i] <- if (male[i]) 0L else rbinom(1, 1, q) }
    else {
      from_mother <- if (runif(1) < 0.5) a1[mo[i]] else a2[mo[i]]
      if (male[i]) { a1[i] <- from_mother; a2[i] <- 0L } else { a1[i] <- a1[fa[i]]; a2[i] <- from_mother }
    }
  }
  ifelse(male, 2L * a1, a1 + a2)
}
drop_auto <- function(q) {
  a1 <- integer(n); a2 <- integer(n)
  for (i in 1:n) {
    if (founder[i]) { a1[i] <- rbinom(1, 1, q); a2[i] <- rbinom(1, 1, q) }
    else {
      a1[i] <- if (runif(1) < 0.5) a1[fa[i]] else a2[fa[i]]
      a2[i] <- if (runif(1) < 0.5) a1[mo[i]] else a2[mo[i]]
    }
  }
  a1 + a2
}
on_x <- c(1, 1, 1, 1, 1, 0, 0, 0)
# The first seed from 1 on whose founders carry every variant.
for (seed in 1:1000) {
  set.seed(seed)
  q <- c(0.05, 0.1, 0.15, 0.08, 0.3, 0.1, 0.2, 0.06)
  codes <- t(sapply(seq_along(q), function(j) if (on_x[j]) drop_x(q[j]) else drop_auto(q[j])))
  codes[2, id("N2T")] <- -9L; codes[7, id("U03")] <- -9L   # missing calls, imputed as 2 q
  maf <- founder_maf(codes, founder)
  if (all(maf > 0) && all(maf < 0.5)) break
}
weight <- dbeta(maf, 1, 25)
# The carriers of the first X variant raise the trait: small p-values too.
y <- 1 + 0.5 * male + rnorm(n) + 1.5 * (codes[1, ] > 0)
status <- rep(0, n)
write_dataset("xped", codes, maf, weight, y, status, phi)
write_phi("xped.phix.tsv", phix)
write.table(data.frame(sex = ped$sex), "xped.sex.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
write.table(data.frame(x = on_x), "xped.chr.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

## ---- reference values -----------------------------------------------------------------------
w <- solve(phi, rep(1, n)); w <- w / sum(w)
tt <- pedgene_t(y, w)
s <- pedgene_scale(phi, tt)
sx <- pedgene_xscale(phix, tt, male)
# Under independence s_X is 2 sum n_a t_a^2, n_a = 2 for a male, 1 for a female.
sx_indep <- 2 * sum(ifelse(male, 2, 1) * tt^2)
pedgene_gene <- function(rows)
  pedgene_x_ref(codes[rows, , drop = FALSE], maf[rows], weight[rows], tt, s, sx, on_x[rows])
expect("xped", "scale", s)
expect("xped", "xscale", sx)
expect("xped", "xscale_indep", sx_indep)
genes <- list(x = 1:5, x1 = 3, mixed = c(2, 4, 6, 7), auto = 6:8)
for (g in names(genes)) {
  r <- pedgene_gene(genes[[g]])
  for (k in names(r)) expect("xped", paste0(g, "_", k), r[k])
}
# The autosomal gene by the autosomal reference itself.
stopifnot(isTRUE(all.equal(pedgene_gene(6:8), pedgene_ref(codes[6:8, ], maf[6:8], weight[6:8], tt, s),
                           tolerance = 1e-14)))
write_expected("xped.expected.tsv")
