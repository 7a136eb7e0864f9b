# Builds the shared dataset "famgenes" of the gene-level test cases, the
# whole expected tables of the cases whose numbers R can compute, and the
# phenotypes of the calibration check.
# Run from this folder:  Rscript make_famgenes.R   (needs plink1.9 on the PATH)
#
# 230 samples: 50 nuclear families (two founders, two children) and 30
# unrelated samples; 150 genes of 1 to 8 variants (founder frequencies 0.01
# to 0.05, and a common one in every fifth gene) dropped down the families, about 1% of the calls
# missing, and GENE151, one variant carried only by a founder without a
# status.  famgenes/f.pheno holds 20 quantitative phenotypes Q1..Q20 that no
# variant affects (heritability 0.5 along the pedigree, mean 5, three samples
# missing in each) and a binary trait B (1 control, 2 case, -9 missing).
# famgenes/f.cor is the pedigree relatedness (twice the kinship) as a
# matrix with a header of IIDs; genes.txt lists the genes (list form).
#
# Reference tables (all numbers from the definitions, with R's own eigen,
# chisq.test-free 2 x 2 statistic with Yates' 0.5, fisher.test and Imhof's
# inversion for the kernel tails):
#   cases/genetest_pedgene_nolmm   Q1 as it is (--nolmm), CMC, collapsing, pedgene
#   cases/genetest_pedcmc_prevalence  B coded by --prevalence 0.2, CMC,
#                                  collapsing, pedgene and PEDCMC
#   cases/genetest_logistic        B minus its fitted probability from R's glm
#                                  on the covariate Q2, samples independent
#   cases/genetest_blup            Q1 minus the BLUP and fitted value of
#                                  famgenes/f.blup (samples it leaves out
#                                  lose their phenotype)
source("../../data/genetests/common.R")
here <- getwd()
cases <- file.path(dirname(here), "cases")
out6 <- function(x) ifelse(is.na(x) | is.nan(x), "NA", sprintf("%.6g", x))

set.seed(2027)
n_fam <- 50; n_kids <- 2; n_single <- 30
n_famsamp <- n_fam * (2 + n_kids)
n <- n_famsamp + n_single
fid <- c(rep(sprintf("F%02d", 1:n_fam), each = 4), sprintf("U%02d", 1:n_single))
role <- c("P", "M", "C1", "C2")
iid <- c(paste0(rep(sprintf("F%02d", 1:n_fam), each = 4), "_", role), sprintf("U%02d", 1:n_single))
father <- c(ifelse(rep(role, n_fam) %in% c("C1", "C2"), paste0(rep(sprintf("F%02d", 1:n_fam), each = 4), "_P"), "0"),
            rep("0", n_single))
mother <- c(ifelse(rep(role, n_fam) %in% c("C1", "C2"), paste0(rep(sprintf("F%02d", 1:n_fam), each = 4), "_M"), "0"),
            rep("0", n_single))
sex <- c(rep(c(1, 2, 1, 2), n_fam), rep(c(1, 2), n_single / 2))
founder <- father == "0"
phi <- matrix(0, n, n)
phi[1:n_famsamp, 1:n_famsamp] <- nuclear_phi(n_fam, n_kids)
phi[(n_famsamp + 1):n, (n_famsamp + 1):n] <- diag(n_single)

## ---- genes -----------------------------------------------------------------------------
n_gene <- 150
sizes <- sample(1:8, n_gene, replace = TRUE)
codes <- NULL; gene_of <- integer(0)
for (j in seq_len(n_gene)) {
  # Rarer variants leave so few carriers among 230 samples that the
  # one-df tests' p-values are visibly discrete (median about 0.42 at a
  # frequency of 0.005): the calibration check needs the asymptotic regime.
  maf <- runif(sizes[j], 0.01, 0.05)
  if (j %% 5 == 0) maf[1] <- runif(1, 0.1, 0.3)
  g <- cbind(gene_drop(n_fam, n_kids, maf), matrix(rbinom(length(maf) * n_single, 2, maf), length(maf)))
  codes <- rbind(codes, g)
  gene_of <- c(gene_of, rep(j, length(maf)))
}
miss <- matrix(runif(length(codes)) < 0.01, nrow(codes))
codes[miss] <- -9L
# Every variant needs a genotyped founder carrier and a founder frequency below 0.5.
for (v in seq_len(nrow(codes))) {
  typed <- which(founder & codes[v, ] != -9)
  if (sum(codes[v, typed]) == 0) codes[v, typed[sample(length(typed), 1)]] <- 1L
}
## ---- phenotypes -------------------------------------------------------------------------
L <- t(chol(phi))
pheno <- sapply(1:20, function(p) {
  y <- 5 + drop(L %*% rnorm(n)) * sqrt(0.5) + rnorm(n) * sqrt(0.5)
  y[sample(n, 3)] <- -9
  round(y, 4)
})
colnames(pheno) <- paste0("Q", 1:20)
liab <- drop(L %*% rnorm(n)) * sqrt(0.5) + rnorm(n) * sqrt(0.5)
B <- ifelse(liab > quantile(liab, 0.7), 2, 1)
B[sample(n, 5)] <- -9
# GENE151: one variant carried by a founder without a status alone, so
# that no case or control carries it.
nc <- which(founder)[1]
B[nc] <- -9
codes <- rbind(codes, as.integer(seq_len(n) == nc))
gene_of <- c(gene_of, n_gene + 1)
n_gene <- n_gene + 1

maf <- founder_maf(codes, founder)
stopifnot(all(maf > 0 & maf < 0.5))
n_var <- nrow(codes)
vname <- sprintf("rs%04d", seq_len(n_var))
chr <- ifelse(gene_of <= 75, 1, 2)
pos <- 1000 * seq_len(n_var)
gname <- sprintf("GENE%03d", seq_len(n_gene))
weight <- dbeta(maf, 1, 25)

## ---- files ------------------------------------------------------------------------------
dir.create(file.path(here, "famgenes"), showWarnings = FALSE)
tmp <- tempfile()
alleles <- function(x) ifelse(x == -9, "0 0", ifelse(x == 0, "A A", ifelse(x == 1, "A C", "C C")))
ped <- sapply(seq_len(n), function(i)
  paste(fid[i], iid[i], father[i], mother[i], sex[i], -9, paste(alleles(codes[, i]), collapse = " ")))
writeLines(ped, paste0(tmp, ".ped"))
write.table(data.frame(chr, vname, 0, sprintf("%d", as.integer(pos))), paste0(tmp, ".map"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
stopifnot(system(paste("plink1.9 --file", tmp, "--make-bed --out", file.path(here, "famgenes", "f"), "> /dev/null")) == 0)
unlink(file.path(here, "famgenes", c("f.log", "f.nosex")))
write.table(data.frame(FID = fid, IID = iid, pheno, B = B), file.path(here, "famgenes", "f.pheno"), sep = " ",
            quote = FALSE, row.names = FALSE)
cor_lines <- c(paste(iid, collapse = " "), apply(phi, 1, function(r) paste(r, collapse = " ")))
writeLines(cor_lines, file.path(here, "famgenes", "f.cor"))
writeLines(sapply(seq_len(n_gene), function(j) paste(c(gname[j], vname[gene_of == j]), collapse = " ")),
           file.path(here, "famgenes", "genes.txt"))

## ---- reference tables ---------------------------------------------------------------------
# PEDCMC with the 2 x 2 statistic as the program forms it: |O - E| - 1/2.
pedcmc_prog <- function(cd, mf, status, ph, rare_maf) {
  vals <- impute(cd, mf)
  use <- status %in% c(0, 1)
  rare <- mf < rare_maf
  x <- t(vals[!rare, , drop = FALSE])
  if (any(rare)) x <- cbind(x, as.numeric(colSums(cd[rare, , drop = FALSE] > 0) > 0))
  x <- x[use, , drop = FALSE]; st <- status[use]
  carrier <- rowSums(x > 0) > 0
  nA <- sum(st == 1); nU <- sum(st == 0)
  e <- st - nA / (nA + nU)
  h <- drop(t(e) %*% ph[use, use] %*% e)
  f <- nA * nU / (nA + nU)
  out <- list(caMa = sum(st == 1 & !carrier), ctMa = sum(st == 0 & !carrier), caMi = sum(st == 1 & carrier),
              ctMi = sum(st == 0 & carrier), common = sum(!rare), rare = sum(rare))
  if (ncol(x) > 1) {
    xa <- x[st == 1, , drop = FALSE]; xu <- x[st == 0, , drop = FALSE]
    d <- colMeans(xa) - colMeans(xu)
    S <- (crossprod(sweep(xa, 2, colMeans(xa))) + crossprod(sweep(xu, 2, colMeans(xu)))) / (nA + nU - 2)
    sv <- svd(S)
    keep <- sv$d >= max(sv$d) * 2^-52 & sv$d > 0
    Sp <- sv$v[, keep, drop = FALSE] %*% diag(1 / sv$d[keep], sum(keep)) %*% t(sv$u[, keep, drop = FALSE])
    stat <- drop(t(d) %*% Sp %*% d) * f^2 / h
    return(c(out, kind = "non2x2", df = sum(keep), stat = stat, p = pchisq(stat, sum(keep), lower.tail = FALSE)))
  }
  tab <- matrix(c(sum(st == 1 & carrier), sum(st == 0 & carrier), sum(st == 1 & !carrier), sum(st == 0 & !carrier)),
                2, byrow = TRUE)
  ex <- outer(rowSums(tab), colSums(tab)) / sum(tab)
  if (any(ex < 5)) {
    kind <- "2x2fisher"
    X <- qchisq(fisher.test(tab)$p.value, 1, lower.tail = FALSE)
  } else {
    kind <- "2x2chisq"
    X <- sum((abs(tab - ex) - 0.5)^2 / ex)
  }
  stat <- f * X / h
  c(out, kind = kind, df = 1, stat = stat, p = pchisq(stat, 1, lower.tail = FALSE))
}

# One row per gene over the kept samples, for the test phenotype y (kept
# samples only) and the statuses (for PEDCMC).
gene_table <- function(kept, y, status = NULL, pedcmc = FALSE, ph = phi) {
  pk <- ph[kept, kept]
  pinv1 <- solve(pk, rep(1, sum(kept)))
  cc <- 1 / sum(pinv1); w <- cc * pinv1
  tt <- pedgene_t(y, w); s <- pedgene_scale(pk, tt)
  sv <- drop(t(y) %*% pk %*% y) - cc * sum(y)^2
  yc <- y - w * sum(y)
  rows <- lapply(seq_len(n_gene), function(j) {
    vs <- which(gene_of == j)
    cd <- codes[vs, kept, drop = FALSE]
    mf <- maf[vs]; wt <- weight[vs]
    vals <- impute(cd, mf)
    mac <- apply(cd, 1, function(g) sum(g[g != -9]))
    carrier <- as.numeric(colSums(cd > 0) > 0)
    a <- sum(w * carrier)
    cmc <- if (a > 0 && a < 1 && sd(carrier) > 0) sum(yc * carrier / sqrt(a * (1 - a)))^2 / sv else NA
    bur <- colSums(vals * wt)
    score <- if (sd(bur) > 0) sum(yc * bur / sd(bur)) else NA
    clp <- score^2 / sv
    pg <- pedgene_ref(cd, mf, wt, tt, s)
    r <- data.frame(CHR = chr[vs[1]], GENE = gname[j], NSAMP = sum(kept), SZSET = length(vs), NVARIANT = length(vs),
                    NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = sum(cd == -9), START = sprintf("%d", as.integer(min(pos[vs]))),
                    END = sprintf("%d", as.integer(max(pos[vs]))), STAT_CMC = out6(cmc), P_CMC = out6(pchisq(cmc, 1, lower.tail = FALSE)),
                    STAT_CLP = out6(clp), P_CLP = out6(pchisq(clp, 1, lower.tail = FALSE)), ClpAVY = out6(score),
                    STAT_BDPG = out6(pg["bstat"]), P_BDPG = out6(pg["bp"]), STAT_KNPG = out6(pg["kstat"]),
                    P_KNPG = out6(pg["kp"]), stringsAsFactors = FALSE)
    if (pedcmc) {
      pc <- pedcmc_prog(cd, mf, status, pk, 0.01)
      r <- cbind(r, data.frame(PEDcaMa = pc$caMa, PEDctMa = pc$ctMa, PEDcaMi = pc$caMi, PEDctMi = pc$ctMi,
                               PEDtest = pc$kind, PEDdf = pc$df, PEDcommon = pc$common, PEDrare = pc$rare,
                               STAT_PEDCMC = out6(as.numeric(pc$stat)), P_PEDCMC = out6(as.numeric(pc$p)),
                               stringsAsFactors = FALSE))
    }
    r
  })
  do.call(rbind, rows)
}
write_case <- function(case, tab) {
  dir.create(file.path(cases, case), showWarnings = FALSE)
  write.table(tab, file.path(cases, case, "table.r.gene.res"), sep = "\t", quote = FALSE, row.names = FALSE)
}

q1 <- pheno[, "Q1"]
kept <- q1 != -9
write_case("genetest_pedgene_nolmm", gene_table(kept, q1[kept]))

status <- ifelse(B == 2, 1, ifelse(B == 1, 0, -9))
yb <- ifelse(status == 1, 0.8, ifelse(status == 0, -0.2, 0))
write_case("genetest_pedcmc_prevalence", gene_table(rep(TRUE, n), yb, status, pedcmc = TRUE))

# --logistic: glm of B on Q2 over the samples with both; independent samples.
cov <- pheno[, "Q2"]
kept <- status != -9 & cov != -9
fit <- glm(status[kept] ~ cov[kept], family = binomial)
write_case("genetest_logistic", gene_table(kept, status[kept] - fitted(fit), ph = diag(n)))

# --blup: made-up BLUPs and fitted values for every sample with Q1 but five.
has <- which(q1 != -9)
listed <- has[-(1:5)]
blup <- round(rnorm(length(listed), sd = 0.5), 4); pred <- round(rnorm(length(listed), 5, 0.2), 4)
write.table(data.frame(FID = fid[listed], IID = iid[listed], BLUP_Q1 = blup, PRED_Q1 = pred),
            file.path(here, "famgenes", "f.blup"), sep = " ", quote = FALSE, row.names = FALSE)
kept <- seq_len(n) %in% listed
yb <- q1; yb[listed] <- q1[listed] - blup - pred
write_case("genetest_blup", gene_table(kept, yb[kept]))
