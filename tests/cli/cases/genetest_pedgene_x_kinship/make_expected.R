# The whole expected tables of this case and of genetest_pedgene_x_indep
# and genetest_pedgene_x_cor: the shared dataset "famx" (nuclear families
# and unrelated samples, 25 X-chromosome genes and 4 autosomal ones), its
# trait Q taken as it is (--nolmm); CMC, collapsing and pedgene from their
# definitions (tests/data/genetests/common.R), pedgene's X genes in the
# X-chromosome form: males coded 0/2 and the X-chromosome kinship of the
# pedigree (--kinship), unrelated samples (--indep), or no result where the
# relatedness is read from a file (--cor).  CMC and collapsing of the X genes
# in the X-chromosome model: a male's call one copy, the X-chromosome
# relatedness KX = v_a v_b phi_X (the pedigree's, which the file's
# relatedness also gives: it holds the pedigree's values), diag(v) for
# unrelated samples.
# Run from this folder:  Rscript make_expected.R
here <- getwd()
source(file.path(here, "../../../data/genetests/common.R"))
data <- file.path(here, "../../data/famx")
out6 <- function(x) ifelse(is.na(x) | is.nan(x), "NA", sprintf("%.6g", x))

# Copies of allele 1 (the minor allele) from the BED file; a male's X call
# is written homozygous and so counts two copies (0 or 2), as the program
# counts it.
plink <- read_plink(file.path(data, "x"))
fam <- plink$fam; bim <- plink$bim; codes <- plink$codes
ph <- read.table(file.path(data, "x.pheno"), header = TRUE, stringsAsFactors = FALSE)
stopifnot(all(ph$IID == fam$iid))
n <- nrow(fam)
fa <- match(fam$father, fam$iid); mo <- match(fam$mother, fam$iid)
stopifnot(all(is.na(fa) | fa < seq_len(n)))
male <- fam$sex == 1
founder <- is.na(fa)

stopifnot(!any(codes == -9))
on_x <- as.integer(bim$chr == 23)
stopifnot(all(codes[on_x == 1, male] %in% c(0L, 2L)))
maf <- founder_maf(codes, founder)
stopifnot(all(maf > 0 & maf < 0.5))
weight <- dbeta(maf, 1, 25)

kt <- kinship_tables(fa, mo, male)
y <- ph$Q
genes <- strsplit(readLines(file.path(data, "genes.txt")), " ")
gname <- sapply(genes, `[`, 1)

female <- fam$sex == 2
v <- ifelse(female, 2, 1)
KX_ped <- outer(v, v) * kt$x

# The table for the relatedness phi, the X-chromosome relatedness phix of
# pedgene (NULL: X genes get no pedgene result) and KX of the X model.
gene_table <- function(phi, phix, KX) {
  pinv1 <- solve(phi, rep(1, n)); cc <- 1 / sum(pinv1); w <- cc * pinv1
  tt <- pedgene_t(y, w)
  s <- pedgene_scale(phi, tt)
  sx <- if (is.null(phix)) NA else pedgene_xscale(phix, tt, male)
  sv <- drop(t(y) %*% phi %*% y) - cc * sum(y)^2
  yc <- y - w * sum(y)
  rows <- lapply(order(gname), function(j) {
    vs <- match(genes[[j]][-1], bim$name)
    cd <- codes[vs, , drop = FALSE]; mf <- maf[vs]; wt <- weight[vs]
    vals <- impute(cd, mf)
    # a gene of X variants alone is in the X-chromosome model: a male's call is one copy
    mac <- if (all(on_x[vs] == 1)) x_minor_copies(cd, female) else rowSums(cd)
    if (all(on_x[vs] == 1)) {
      cm <- x_cmc_ref(x_carriers(cd, female), y, KX, female)
      cl <- x_clp_ref(colSums(x_copies(cd, mf, female) * wt), y, KX, female)
      cmc <- cm["stat"]; clp <- cl["stat"]; score <- cl["score"]
    } else {
      carrier <- as.numeric(colSums(cd > 0) > 0)
      a <- sum(w * carrier)
      cmc <- if (a > 0 && a < 1 && sd(carrier) > 0) sum(yc * carrier / sqrt(a * (1 - a)))^2 / sv else NA
      bur <- colSums(vals * wt)
      score <- if (sd(bur) > 0) sum(yc * bur / sd(bur)) else NA
      clp <- score^2 / sv
    }
    pg <- if (any(on_x[vs] == 1) && is.na(sx)) c(bstat = NA, bp = NA, kstat = NA, kp = NA)
          else pedgene_x_ref(cd, mf, wt, tt, s, sx, on_x[vs])
    data.frame(CHR = if (bim$chr[vs[1]] == 23) "X" else bim$chr[vs[1]], GENE = gname[j], NSAMP = n,
               SZSET = length(vs), NVARIANT = length(vs), NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = 0,
               START = min(bim$pos[vs]), END = max(bim$pos[vs]), STAT_CMC = out6(cmc),
               P_CMC = out6(pchisq(cmc, 1, lower.tail = FALSE)), STAT_CLP = out6(clp),
               P_CLP = out6(pchisq(clp, 1, lower.tail = FALSE)), ClpAVY = out6(score), STAT_BDPG = out6(pg["bstat"]),
               P_BDPG = out6(pg["bp"]), STAT_KNPG = out6(pg["kstat"]), P_KNPG = out6(pg["kp"]),
               stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}
write_case <- function(case, tab)
  write.table(tab, file.path(here, "..", case, "table.r.gene.res"), sep = "\t", quote = FALSE, row.names = FALSE)

# --kinship: the pedigree's kinship, and its X-chromosome kinship for X genes.
write_case("genetest_pedgene_x_kinship", gene_table(2 * kt$auto, 2 * kt$x, KX_ped))
# --indep: unrelated samples, a male's X variance twice a female's.
write_case("genetest_pedgene_x_indep", gene_table(diag(n), diag(ifelse(male, 2, 1)), diag(v)))
# --cor x.cor: the same autosomal matrix read from a file, which has no X form.
cor <- as.matrix(read.table(file.path(data, "x.cor"), header = TRUE, check.names = FALSE))
stopifnot(all(colnames(cor) == fam$iid))
write_case("genetest_pedgene_x_cor", gene_table(cor, NULL, KX_ped))
