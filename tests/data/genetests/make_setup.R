# Fixtures of the gene-level test set-up, computed here from their
# definitions with base R.
# Run from this folder:  Rscript make_setup.R
#
# setup.samples.tsv  16 samples (three nuclear families of four, four
#                    singletons): FID IID father mother sex, the phenotype y
#                    (-9 missing), one covariate (-9 missing), whether the
#                    polygenic null model holds the sample, and for those the
#                    model's fitted fixed part, BLUP and residual
#                    y - fixed - BLUP (NA elsewhere).
# setup.geno.tsv     one row per variant: name, then the codes of the 16
#                    samples (-9 missing).
# setup.phi.tsv      the pedigree relatedness (twice the kinship) of the 16
#                    samples, non-zero cells i <= j, 0-based.
# setup.expected.tsv key/value: the model's estimates, the terms of the
#                    kept samples (c, the phenotype scale), the founder
#                    frequencies and weights, and CMC, collapsing and pedgene
#                    of the gene of all four variants on the kept samples.
# logistic.tsv       y, two covariates and R's glm fitted probabilities.
# logistic.expected.tsv  the coefficients of that fit.
source("common.R")

## ---- null model over the samples with phenotype and covariate -------------------------
set.seed(7)
n_fam <- 3; n_kids <- 2
fam <- data.frame(
  fid = c(rep(paste0("F", 1:3), each = 4), paste0("U", 1:4)),
  iid = c(sapply(1:3, function(f) paste0(c("P", "M", "C", "D"), f)), paste0("U", 1:4)),
  stringsAsFactors = FALSE)
fam$father <- c(sapply(1:3, function(f) c("0", "0", paste0("P", f), paste0("P", f))), rep("0", 4))
fam$mother <- c(sapply(1:3, function(f) c("0", "0", paste0("M", f), paste0("M", f))), rep("0", 4))
fam$sex <- c(rep(c(1, 2, 1, 2), 3), 1, 2, 1, 2)
n <- nrow(fam)
phi <- matrix(0, n, n)
phi[1:12, 1:12] <- nuclear_phi(n_fam, n_kids)
phi[13:16, 13:16] <- diag(4)
founder <- fam$father == "0"

cov <- round(rnorm(n), 3)
y <- round(1 + 0.5 * cov + rep(rnorm(n_fam, sd = 0.8), each = 4)[c(1:12, 1:4)] * c(rep(1, 12), rep(0, 4)) +
           rnorm(n, sd = 0.9), 3)
cov[7] <- -9   # C2: a phenotyped sample without its covariate
y[14] <- -9    # U2: no phenotype
model <- y != -9 & cov != -9
sig2 <- 0.8; sig2g <- 0.6
X <- cbind(1, cov[model])
K <- phi[model, model]
V <- sig2g * K + sig2 * diag(sum(model))
Vi <- solve(V)
beta <- solve(t(X) %*% Vi %*% X, t(X) %*% Vi %*% y[model])
fixed <- drop(X %*% beta)
blup <- drop(sig2g * K %*% Vi %*% (y[model] - fixed))
resid <- y[model] - fixed - blup

s <- data.frame(fid = fam$fid, iid = fam$iid, father = fam$father, mother = fam$mother, sex = fam$sex,
                y = fmt(y), cov = fmt(cov), model = as.integer(model), fixed = "NA", blup = "NA", resid = "NA",
                stringsAsFactors = FALSE)
s$fixed[model] <- fmt(fixed); s$blup[model] <- fmt(blup); s$resid[model] <- fmt(resid)
write.table(s, "setup.samples.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
write_phi("setup.phi.tsv", phi)

# A gene of four variants; founder frequencies over every founder of the
# dataset, whatever its phenotype.  Variant v3 has a missing genotype.
codes <- rbind(
  v1 = c(1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0),
  v2 = c(0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0),
  v3 = c(0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -9, 0, 1),
  v4 = c(0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 1, 0, 0, 0, 0))
g <- data.frame(name = rownames(codes), codes)
write.table(g, "setup.geno.tsv", sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE)

keep <- model
expected <- data.frame(key = character(), value = character(), stringsAsFactors = FALSE)
put <- function(k, v) expected[nrow(expected) + 1, ] <<- c(k, fmt(v))
put("kept", sum(keep))
put("beta0", beta[1]); put("beta1", beta[2])
pk <- phi[keep, keep]
pinv1 <- solve(pk, rep(1, sum(keep)))
cc <- 1 / sum(pinv1)
w <- cc * pinv1
put("c", cc)
put("scale", drop(t(resid) %*% pk %*% resid) - cc * sum(resid)^2)
maf <- founder_maf(codes, founder)
weight <- dbeta(maf, 1, 25)
for (j in 1:4) { put(paste0("maf", j), maf[j]); put(paste0("weight", j), weight[j]) }
ck <- codes[, keep, drop = FALSE]
vals <- impute(ck, maf)
cmc <- cmc_ref(as.numeric(colSums(ck > 0) > 0), resid, pk, w, cc)
put("cmc_stat", cmc["stat"]); put("cmc_p", cmc["p"])
clp <- clp_ref(colSums(vals * weight), resid, pk, w, cc)
put("clp_stat", clp["stat"]); put("clp_p", clp["p"]); put("clp_score", clp["score"])
tt <- pedgene_t(resid, w)
pg <- pedgene_ref(ck, maf, weight, tt, pedgene_scale(pk, tt))
for (k in names(pg)) put(paste0("pedgene_", k), pg[k])
write.table(expected, "setup.expected.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

## ---- logistic fit ------------------------------------------------------------------------
set.seed(13)
n <- 60
x1 <- round(rnorm(n), 3); x2 <- round(runif(n), 3)
yb <- rbinom(n, 1, plogis(-0.3 + 0.8 * x1 - 1.2 * x2))
fit <- glm(yb ~ x1 + x2, family = binomial)
write.table(data.frame(y = yb, x1 = fmt(x1), x2 = fmt(x2), fitted = fmt(fitted(fit))), "logistic.tsv",
            sep = "\t", quote = FALSE, row.names = FALSE)
write.table(data.frame(key = c("beta0", "beta1", "beta2", "iter"), value = fmt(c(coef(fit), fit$iter))),
            "logistic.expected.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
