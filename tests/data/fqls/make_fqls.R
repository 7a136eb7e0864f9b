# Fixtures of the FQLS adjustment, computed here from its formulas with base
# R, and the exact sib-pair probabilities with mvtnorm.
# Run from this folder:  Rscript make_fqls.R
#
# The liability of a sample is standard normal, of which h2 is genetic:
# Sigma = h2 R + (1 - h2) I over a family; affected when it exceeds
# t = qnorm(K, lower.tail = FALSE), K the first prevalence.
#
# fqls.cases.tsv   one family per row: case name, form (I or II), h2, the
#                  prevalences, then per member in walk order (comma lists)
#                  the status y (-9 missing), the sex, the proband flag, the
#                  relatedness R (n x n, row by row) and the expected value.
# fqls.sibpair.tsv h2, the sib's status, P(affected | sib's status) by the
#                  formulas and exactly (bivariate normal), K = 0.1.
# fqls.proband.tsv FQLS-II of the pedigree proband.ped with the proband
#                  column of proband.sampvar.txt (h2 0.6, K 0.15): per sample
#                  FID, IID and the adjusted value; fqls.proband.rel.tsv the
#                  relatedness used (twice the pedigree kinship, PED order).
suppressMessages(library(mvtnorm))

# Base values: 1 case, 0 control, the sample's prevalence when missing.
prev_of <- function(prev, sex) if (length(prev) == 1) prev[1] else prev[sex]
base_w <- function(y, sex, prev) sapply(seq_along(y), function(i)
  if (y[i] == 1) 1 else if (y[i] == 0) 0 else prev_of(prev, sex[i]))

# Mean and covariance of the truncated liabilities of the members idx.
proband_stat <- function(idx, y, h2, R, t) {
  m <- length(idx)
  if (m == 1) {
    mu <- if (y[idx] == 1) dnorm(t) / (1 - pnorm(t)) else -dnorm(t) / pnorm(t)
    return(list(mean = mu, cov = matrix(1 - mu^2 + t * mu, 1, 1)))
  }
  S <- h2 * R[idx, idx, drop = FALSE] + (1 - h2) * diag(m)
  L <- t(chol(S))
  A <- t * as.vector(solve(L) %*% rep(1, m))
  yy <- y[idx]
  mu <- ifelse(yy == 1, dnorm(A) / (1 - pnorm(A)), -dnorm(A) / pnorm(A))
  d <- 1 - mu^2 + mu * A
  list(mean = as.vector(L %*% mu), cov = L %*% diag(d, m) %*% t(L))
}

# Normal regression of the liabilities of rows a on the relatives o.
conditional <- function(a, o, y, h2, R, t) {
  Soo <- h2 * R[o, o, drop = FALSE] + (1 - h2) * diag(length(o))
  C <- h2 * R[a, o, drop = FALSE]
  Saa <- h2 * R[a, a, drop = FALSE] + (1 - h2) * diag(length(a))
  Si <- solve(Soo)
  st <- proband_stat(o, y, h2, R, t)
  Q <- Si - Si %*% st$cov %*% Si
  list(mean = as.vector(C %*% Si %*% st$mean), var = diag(Saa - C %*% Q %*% t(C)))
}

upper_p <- function(t, m, v) pnorm((t - m) / sqrt(v), lower.tail = FALSE)

fqls1 <- function(y, sex, R, h2, prev) {
  n <- length(y); t <- qnorm(prev[1], lower.tail = FALSE)
  w <- base_w(y, sex, prev); out <- numeric(n)
  plain <- w - sapply(sex, function(s) prev_of(prev, s))
  if (n == 1) return(plain)
  for (a in 1:n) {
    o <- setdiff(which(y != -9), a)
    if (length(o) == 0) return(plain)
    cd <- conditional(a, o, y, h2, R, t)
    out[a] <- w[a] - upper_p(t, cd$mean, cd$var)
  }
  out
}

fqls2 <- function(y, sex, pb, R, h2, prev) {
  n <- length(y); t <- qnorm(prev[1], lower.tail = FALSE)
  w <- base_w(y, sex, prev); out <- numeric(n)
  u <- which(pb == 0); p <- which(pb == 1 & y != -9)
  if (length(u)) {
    if (length(p)) cd <- conditional(u, p, y, h2, R, t)
    else cd <- list(mean = rep(0, length(u)), var = h2 * diag(R)[u] + 1 - h2)
    out[u] <- ifelse(y[u] == -9, 0, w[u] - upper_p(t, cd$mean, cd$var))
  }
  pp <- which(pb == 1)
  out[pp] <- ifelse(y[pp] == -9, 0, w[pp] - prev[1])
  out
}

## ---- pedigrees ------------------------------------------------------------------------
sib <- matrix(c(1, .5, .5, 1), 2)
trio <- matrix(c(1, 0, .5, 0, 1, .5, .5, .5, 1), 3)   # father, mother, child
# Three generations: grandfather, grandmother, their son and his wife, and
# the son's two children.
gen3 <- matrix(0, 6, 6); diag(gen3) <- 1
k <- function(i, j, v) { gen3[i, j] <<- v; gen3[j, i] <<- v }
k(1, 3, .5); k(2, 3, .5); k(3, 5, .5); k(3, 6, .5); k(4, 5, .5); k(4, 6, .5)
k(5, 6, .5); k(1, 5, .25); k(1, 6, .25); k(2, 5, .25); k(2, 6, .25)

cases <- list(
  list("sib_case_control", "I", 0.5, 0.1, c(1, 0), c(1, 2), c(0, 0), sib),
  list("sib_cases", "I", 0.8, 0.1, c(1, 1), c(1, 1), c(0, 0), sib),
  list("sib_controls", "I", 0.3, 0.05, c(0, 0), c(2, 2), c(0, 0), sib),
  list("trio", "I", 0.6, 0.1, c(0, 1, 1), c(1, 2, 1), c(0, 0, 0), trio),
  list("trio_child_missing", "I", 0.6, 0.1, c(0, 1, -9), c(1, 2, 1), c(0, 0, 0), trio),
  list("three_generations", "I", 0.7, 0.1, c(0, 1, 1, 0, -9, 1), c(1, 2, 1, 2, 1, 2), rep(0, 6), gen3),
  list("three_generations_two_prev", "I", 0.7, c(0.1, 0.05), c(0, 1, 1, 0, -9, 1), c(1, 2, 1, 2, 2, 1),
       rep(0, 6), gen3),
  list("three_generations_probands", "II", 0.7, c(0.1, 0.05), c(-9, 1, 1, 0, -9, 1), c(1, 2, 1, 2, 1, 2),
       c(1, 0, 0, 0, 0, 1), gen3),
  list("trio_proband", "II", 0.4, 0.2, c(0, 0, 1), c(1, 2, 2), c(0, 0, 1), trio),
  list("probands_without_phenotype", "II", 0.5, 0.1, c(1, 0, -9), c(1, 2, 1), c(1, 0, 1), trio),
  list("singleton_male", "I", 0.5, c(0.1, 0.05), 1, 1, 0, matrix(1)),
  list("singleton_female", "I", 0.5, c(0.1, 0.05), 0, 2, 0, matrix(1)),
  list("singleton_one_prev", "I", 0.5, 0.1, -9, 2, 0, matrix(1)),
  list("one_phenotyped", "I", 0.5, 0.1, c(-9, 1, -9), c(1, 2, 1), c(0, 0, 0), trio),
  list("no_heritability_I", "I", 0, 0.1, c(0, 1, 1, 0, -9, 1), c(1, 2, 1, 2, 1, 2), rep(0, 6), gen3),
  list("no_heritability_II", "II", 0, 0.1, c(0, 1, 1, 0, -9, 1), c(1, 2, 1, 2, 1, 2), c(0, 0, 0, 0, 0, 1), gen3)
)

fmt <- function(x) paste(sprintf("%.17g", x), collapse = ",")
rows <- sapply(cases, function(cs) {
  names(cs) <- c("name", "form", "h2", "prev", "y", "sex", "pb", "R")
  out <- if (cs$form == "I") fqls1(cs$y, cs$sex, cs$R, cs$h2, cs$prev)
         else fqls2(cs$y, cs$sex, cs$pb, cs$R, cs$h2, cs$prev)
  paste(cs$name, cs$form, fmt(cs$h2), fmt(cs$prev), fmt(cs$y), fmt(cs$sex), fmt(cs$pb), fmt(t(cs$R)), fmt(out),
        sep = "\t")
})
writeLines(c("case\tform\th2\tprevalence\ty\tsex\tproband\trel\texpected", rows), "fqls.cases.tsv")

## ---- sib pairs: the formulas and the exact bivariate normal ----------------------------
K <- 0.1; t <- qnorm(K, lower.tail = FALSE)
sp <- NULL
for (h2 in c(0.3, 0.5, 0.7, 0.9)) for (yb in 0:1) {
  cd <- conditional(1, 2, c(-9, yb), h2, sib, t)
  formula <- upper_p(t, cd$mean, cd$var)
  S <- h2 * sib + (1 - h2) * diag(2)
  exact <- if (yb == 1) pmvnorm(lower = c(t, t), upper = c(Inf, Inf), sigma = S) / K
           else pmvnorm(lower = c(t, -Inf), upper = c(Inf, t), sigma = S) / (1 - K)
  sp <- rbind(sp, data.frame(h2 = h2, sib = yb, formula = sprintf("%.17g", formula), exact = sprintf("%.17g", exact)))
}
write.table(sp, "fqls.sibpair.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

## ---- FQLS-II of a pedigree with a proband column --------------------------------------
ped <- read.table("proband.ped", colClasses = "character")[, 1:6]
names(ped) <- c("fid", "iid", "fa", "mo", "sex", "pheno")
sv <- read.table("proband.sampvar.txt", header = TRUE, colClasses = "character")
pb <- as.numeric(sv$PROBAND[match(paste(ped$fid, ped$iid), paste(sv$FID, sv$IID))])
y <- ifelse(ped$pheno == "2", 1, ifelse(ped$pheno == "1", 0, -9))
sex <- as.numeric(ped$sex)
n <- nrow(ped)
# Kinship by the recursion over a PED whose parents precede their children.
kin <- matrix(0, n, n)
for (i in 1:n) {
  f <- match(paste(ped$fid[i], ped$fa[i]), paste(ped$fid, ped$iid))
  m <- match(paste(ped$fid[i], ped$mo[i]), paste(ped$fid, ped$iid))
  for (j in seq_len(i - 1)) {
    kin[i, j] <- kin[j, i] <- 0.5 * ((if (is.na(f)) 0 else kin[f, j]) + (if (is.na(m)) 0 else kin[m, j]))
  }
  kin[i, i] <- 0.5 * (1 + (if (is.na(f) || is.na(m)) 0 else kin[f, m]))
}
rel <- 2 * kin
out <- numeric(n)
for (fam in unique(ped$fid)) {
  idx <- which(ped$fid == fam)
  out[idx] <- fqls2(y[idx], sex[idx], pb[idx], rel[idx, idx, drop = FALSE], 0.6, 0.15)
}
write.table(data.frame(FID = ped$fid, IID = ped$iid, expected = sprintf("%.17g", out)), "fqls.proband.tsv",
            sep = "\t", quote = FALSE, row.names = FALSE)
write.table(matrix(sprintf("%.17g", rel), n), "fqls.proband.rel.tsv", sep = "\t", quote = FALSE,
            row.names = FALSE, col.names = ped$iid)
