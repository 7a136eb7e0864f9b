# Small hand-made gene datasets and the reference results of the burden,
# PEDCMC, KBAC, weighted-sum and pedgene tests on them, computed here from
# their definitions (closed forms where they exist, R's own chisq.test,
# fisher.test, cor and eigen, and Imhof's inversion for the kernel tails).
# Run from this folder:  Rscript make_fixtures.R
# Writes <dataset>.geno.tsv, <dataset>.samples.tsv, perm.sets.tsv and
# expected.tsv (see common.R for the layouts).
source("common.R")

## ---- indep: unrelated samples, continuous trait --------------------------------------
set.seed(11)
n <- 30
maf <- c(0.05, 0.10, 0.15, 0.03)
codes <- matrix(rbinom(4 * n, 2, maf), 4)
codes[4, ] <- 0L; codes[4, 9] <- 1L        # a singleton
codes[2, 5] <- -9L; codes[1, 17] <- -9L    # two missing genotypes
weight <- dbeta(maf, 1, 25)
y <- rnorm(n)
status <- rep(0, n)
phi <- diag(n)
cc <- write_dataset("indep", codes, maf, weight, y, status, phi)
w <- cc * solve(phi, rep(1, n))
vals <- impute(codes, maf)
carrier <- as.numeric(colSums(codes > 0) > 0)
mac <- apply(codes, 1, function(g) sum(g[g != -9]))
expect("indep", "c", cc)
for (j in 1:4) expect("indep", paste0("mac", j), mac[j])
expect("indep", "mac", sum(mac))
expect("indep", "singletons", sum(mac == 1))
expect("indep", "imputed", sum(codes == -9))
# Closed forms under independence: n r^2 and (n - 1) r^2.
expect("indep", "cmc_stat", n * cor(carrier, y)^2)
expect("indep", "clp_stat_unit", (n - 1) * cor(colSums(vals), y)^2)
bw <- colSums(vals * weight)
expect("indep", "clp_stat", (n - 1) * cor(bw, y)^2)
stopifnot(all.equal(unname(cmc_ref(carrier, y, phi, w, cc)["stat"]), n * cor(carrier, y)^2))
clp <- clp_ref(bw, y, phi, w, cc)
expect("indep", "clp_p", clp["p"])
expect("indep", "clp_score", clp["score"])
expect("indep", "cmc_p", pchisq(n * cor(carrier, y)^2, 1, lower.tail = FALSE))
tt <- pedgene_t(y, w)
s <- pedgene_scale(phi, tt)
expect("indep", "pedgene_scale", s)
pg <- pedgene_ref(codes, maf, weight, tt, s)
for (k in names(pg)) expect("indep", paste0("pedgene_", k), pg[k])

## ---- family: nuclear families, continuous and binary traits ----------------------------
n_fam <- 6; n_kids <- 2; n <- n_fam * (2 + n_kids)
founder <- sort(c(seq(1, n, 4), seq(2, n, 4)))
# The first seed from 23 on whose founders leave two common variants
# (MAF >= 0.1) and three rare ones that some founder carries.
for (seed in 23:1000) {
  set.seed(seed)
  codes <- gene_drop(n_fam, n_kids, c(0.25, 0.2, 0.06, 0.05, 0.04))
  noncarrier <- which(colSums(codes > 0) == 0)
  codes[1, noncarrier[1]] <- -9L            # missing at a common variant: a PEDCMC carrier
  codes[3, noncarrier[2]] <- -9L            # missing at a rare variant: not one
  maf <- founder_maf(codes, founder)
  if (all(maf[1:2] >= 0.1) && all(maf[3:5] < 0.1) && all(maf > 0)) break
}
weight <- dbeta(maf, 1, 25)
y <- 2 + rep(rnorm(n_fam), each = 4) + rnorm(n)
status <- sample(c(rep(1, 12), rep(0, 11), -9))
phi <- nuclear_phi(n_fam, n_kids)
cc <- write_dataset("family", codes, maf, weight, y, status, phi)
w <- cc * solve(phi, rep(1, n))
vals <- impute(codes, maf)
expect("family", "c", cc)
cmc <- cmc_ref(as.numeric(colSums(codes > 0) > 0), y, phi, w, cc)
expect("family", "cmc_stat", cmc["stat"]); expect("family", "cmc_p", cmc["p"])
clp <- clp_ref(colSums(vals * weight), y, phi, w, cc)
expect("family", "clp_stat", clp["stat"]); expect("family", "clp_p", clp["p"])
expect("family", "clp_score", clp["score"])
for (rm in c(0.1, 0.5, 0)) {
  r <- pedcmc_ref(codes, maf, status, phi, rm)
  for (k in names(r)) expect("family", sprintf("pedcmc%g_%s", rm, k), r[k])
}
tt <- pedgene_t(y, w)
s <- pedgene_scale(phi, tt)
expect("family", "pedgene_scale", s)
pg <- pedgene_ref(codes, maf, weight, tt, s)
for (k in names(pg)) expect("family", paste0("pedgene_", k), pg[k])
pg1 <- pedgene_ref(codes[1, , drop = FALSE], maf[1], weight[1], tt, s)
for (k in names(pg1)) expect("family", paste0("pedgene1_", k), pg1[k])

## ---- pedcmc2x2: unrelated cases and controls, one rare column -------------------------
set.seed(31)
n <- 100
codes <- matrix(rbinom(3 * n, 2, c(0.05, 0.04, 0.03)), 3)
maf <- c(0.05, 0.04, 0.03)
status <- sample(rep(c(1, 0), each = 50))
phi <- diag(n)
cc <- write_dataset("pedcmc2x2", codes, maf, rep(1, 3), rnorm(n), status, phi)
r <- pedcmc_ref(codes, maf, status, phi, 0.1)
stopifnot(r["kind"] == 0)
for (k in names(r)) expect("pedcmc2x2", paste0("pedcmc_", k), r[k])

## ---- perm: cases and controls for KBAC and the weighted sum ---------------------------
set.seed(5)
n <- 42
maf <- c(0.02, 0.04, 0.05, 0.08, 0.1, 0.15)
status <- c(rep(1, 20), rep(0, 20), -9, -9)[sample(n)]
# Cases carry the first three variants more often.
codes <- matrix(0L, 6, n)
for (j in 1:6) {
  p <- ifelse(status == 1 & j <= 3, 2.5 * maf[j], maf[j])
  codes[j, ] <- rbinom(n, 2, p)
}
codes[2, 7] <- -9L; codes[5, 12] <- -9L; codes[6, 30] <- -9L
write_dataset("perm", codes, maf, rep(1, 6), rep(0, n), status, diag(n))
sets <- t(replicate(200, sort(sample(40, 20)) - 1))
write.table(sets, "perm.sets.tsv", sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE)
k1 <- kbac_ref(codes, status, sets, FALSE)
k2 <- kbac_ref(codes, status, sets, TRUE)
ws <- wsum_ref(codes, status, sets)
expect("perm", "kbac1_stat", k1["stat"]); expect("perm", "kbac1_p", k1["p"])
expect("perm", "kbac2_stat", k2["stat"]); expect("perm", "kbac2_p", k2["p"])
expect("perm", "wsum_stat", ws["stat"]); expect("perm", "wsum_p", ws["p"])

write_expected("expected.tsv")
