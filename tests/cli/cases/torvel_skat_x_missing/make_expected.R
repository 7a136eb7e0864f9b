# The whole expected tables of this case, of torvel_maketorvel_x and of
# genetest_pedgene_x_male_het, on the shared dataset "xnull" (three-generation
# and half-sib families beside nuclear ones, missing calls, heterozygous
# calls of males), its trait Q1 taken as it is (--nolmm), the pedigree
# kinship; every number from the definitions (tests/data/genetests/common.R,
# tests/data/skat/kernel_reference.R).  The X-chromosome model: a male's
# call one copy, his heterozygous call and a missing call the expected count
# q v, the X-chromosome relatedness v_a v_b phi_X from the X-linked kinship
# recursion over the whole pedigree (two samples without Q1 are left out,
# their relatives stay related through them).
#   torvel_skat_x_missing        the own test, SKAT, CMC and collapsing in
#                                the X-chromosome model, on six genes that
#                                hold a male's heterozygous call among the
#                                kept samples and two that do not (the
#                                case's gene list, written here)
#   torvel_maketorvel_x          the own test with --maketorvel on two X
#                                genes, and the meta columns of the
#                                X-chromosome model: TV_STATS the scores G r
#                                over the square root of the phenotype scale
#                                r'KX r, TV_COVAR the lower triangle of the
#                                least-squares covariance S of the copies
#                                (the own test's statistic is TV_STATS'W^2
#                                TV_STATS against the eigenvalues of W S W)
#   genetest_pedgene_x_male_het  pedgene on the genes of torvel_skat_x_missing:
#                                a male's call two copies (0 or 2), his
#                                heterozygous call missing (2 q, as every
#                                missing call), the X-chromosome variance
#                                and kinship; CMC and collapsing as above
# Run from this folder:  Rscript make_expected.R
here <- getwd()
source(file.path(here, "../../../data/genetests/common.R"))
source(file.path(here, "../../../data/skat/kernel_reference.R"))
data <- file.path(here, "../../data/xnull")
out6 <- function(x) ifelse(is.na(x) | is.nan(x), "NA", sprintf("%.6g", x))
rhos <- c(0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1)

plink <- read_plink(file.path(data, "n"))
fam <- plink$fam; bim <- plink$bim; codes <- plink$codes
ph <- read.table(file.path(data, "n.pheno"), header = TRUE, stringsAsFactors = FALSE)
stopifnot(all(ph$IID == fam$iid), all(bim$chr == 23))
n <- nrow(fam)
fa <- match(fam$father, fam$iid); mo <- match(fam$mother, fam$iid)
stopifnot(all(is.na(fa) | fa < seq_len(n)))
male <- fam$sex == 1; female <- fam$sex == 2
founder <- is.na(fa)

# Founder frequencies and allele counts count every call as it is coded.
maf <- founder_maf(codes, founder)
stopifnot(all(maf > 0 & maf < 0.5))
weight <- dbeta(maf, 1, 25)
founder_mac <- rowSums(ifelse(codes[, founder] == -9, 0, codes[, founder]))
n_alleles <- 2 * rowSums(codes != -9)

kt <- kinship_tables(fa, mo, male)
y <- ph$Q1
kept <- y != -9
v <- ifelse(female, 2, 1)
KX <- (outer(v, v) * kt$x)[kept, kept]
fk <- female[kept]; mk <- male[kept]; yk <- y[kept]; nk <- sum(kept)
genes <- strsplit(readLines(file.path(data, "genes.txt")), " ")
gname <- sapply(genes, `[`, 1)
gvar <- lapply(genes, function(g) match(g[-1], bim$name))
ce <- x_centred(yk, KX, fk)

# The columns up to ClpAVY of gene j, and what the tests read: the selected
# variants (a kept carrier; a male's heterozygous call counts as missing in
# MAC and NIMP and marks no carrier, his other calls as one copy in MAC), their codes with those calls missing,
# the one-copy counts G, the scores S = G r and their covariance H.
gene_start <- function(j) {
  vs <- gvar[[j]]
  cd <- codes[vs, kept, drop = FALSE]
  cd[cd == 1 & rep(mk, each = nrow(cd))] <- -9L
  sel <- rowSums(cd > 0) > 0
  vs <- vs[sel]; cd <- cd[sel, , drop = FALSE]
  mac <- x_minor_copies(cd, fk) # a male's call is one copy
  G <- x_copies(cd, maf[vs], fk)
  cm <- x_cmc_ref(x_carriers(cd, fk), yk, KX, fk)
  cl <- x_clp_ref(colSums(G * weight[vs]), yk, KX, fk)
  row <- data.frame(CHR = "X", GENE = gname[j], NSAMP = nk, SZSET = length(gvar[[j]]), NVARIANT = length(vs),
                    NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = sum(cd == -9),
                    START = min(bim$pos[vs]), END = max(bim$pos[vs]), STAT_CMC = out6(cm["stat"]),
                    P_CMC = out6(cm["p"]), STAT_CLP = out6(cl["stat"]), P_CLP = out6(cl["p"]),
                    ClpAVY = out6(cl["score"]), stringsAsFactors = FALSE)
  list(row = row, vs = vs, cd = cd, w = weight[vs], S = drop(G %*% ce$r), H = x_cov(G, KX, fk))
}
skato_columns <- function(g) {
  so <- skato_own_ref(g$S, g$H, g$w, ce$scale, rhos)
  k <- length(so$p)
  data.frame(P_CALPHA = out6(so$p[1]), STAT_CALPHA = out6(so$stat[1]), cAlphaDf = out6(so$l[1]),
             P_BURDEN = out6(so$p[k]), STAT_BURDEN = out6(so$stat[k]), Burden_df = out6(so$l[k]),
             RHO_SKATO = out6(so$rho), P_SKATO = out6(so$P), stringsAsFactors = FALSE)
}
write_case <- function(case, rows)
  write.table(do.call(rbind, rows), file.path(here, "..", case, "table.r.gene.res"), sep = "\t", quote = FALSE,
              row.names = FALSE)
write_genes <- function(case, js)
  writeLines(sapply(genes[js], paste, collapse = " "), file.path(here, "..", case, "files", "genes.txt"))
joined <- function(x) paste(x, collapse = ",")

## ---- torvel_skat_x_missing ------------------------------------------------------------------
het <- sapply(gvar, function(vs) any(codes[vs, kept & male] == 1))
pick <- sort(c(which(het)[1:6], which(!het)[1:2]))
write_genes("torvel_skat_x_missing", pick)
write_case("torvel_skat_x_missing", lapply(pick, function(j) {
  g <- gene_start(j)
  Q <- sum((g$w * g$S)^2)
  lam <- eigen(diag(g$w, length(g$w)) %*% g$H %*% diag(g$w, length(g$w)), symmetric = TRUE)$values
  cbind(g$row, data.frame(STAT_SKAT = out6(Q), P_SKAT = out6(imhof(Q / ce$scale, lam)), SKATliu = 0),
        skato_columns(g))
}))

## ---- torvel_maketorvel_x --------------------------------------------------------------------
meta_genes <- 1:2
write_genes("torvel_maketorvel_x", meta_genes)
write_case("torvel_maketorvel_x", lapply(meta_genes, function(j) {
  g <- gene_start(j)
  cbind(g$row, skato_columns(g),
        data.frame(TV_VARIANTS = joined(bim$name[g$vs]), TV_MACS = joined(founder_mac[g$vs]),
                   TV_NALLELES = joined(n_alleles[g$vs]), TV_STATS = joined(out6(g$S / sqrt(ce$scale))),
                   TV_COVAR = joined(out6(t(g$H)[upper.tri(g$H, diag = TRUE)])), stringsAsFactors = FALSE))
}))

## ---- genetest_pedgene_x_male_het -------------------------------------------------------------
# pedgene's terms: the autosomal relatedness, t centred at its least-squares
# mean, s and the X scale s_X from 2 phi_X.
phi <- (2 * kt$auto)[kept, kept]
pinv1 <- solve(phi, rep(1, nk))
tt <- pedgene_t(yk, pinv1 / sum(pinv1))
s_auto <- pedgene_scale(phi, tt)
s_x <- pedgene_xscale((2 * kt$x)[kept, kept], tt, mk)
# Imhof's inversion on the scale of the largest eigenvalue: the same tail,
# and an integral that settles where pedgene's kernel statistic runs to
# millions (on its own scale the integration gives up and returns 1/2).
imhof_unit <- imhof
imhof <- function(q, lambda) { m <- max(lambda); imhof_unit(q / m, lambda / m) }
write_genes("genetest_pedgene_x_male_het", pick)
write_case("genetest_pedgene_x_male_het", lapply(pick, function(j) {
  g <- gene_start(j)
  pg <- pedgene_x_ref(g$cd, maf[g$vs], g$w, tt, s_auto, s_x, rep(1, length(g$vs)))
  cbind(g$row, data.frame(STAT_BDPG = out6(pg["bstat"]), P_BDPG = out6(pg["bp"]), STAT_KNPG = out6(pg["kstat"]),
                          P_KNPG = out6(pg["kp"]), stringsAsFactors = FALSE))
}))
