# The whole expected table of this case: the own test, SKAT, CMC and
# collapsing of Q1 as it is (--nolmm) with the pedigree kinship, on X genes
# of the shared dataset "xnull" (three-generation and half-sib families
# beside nuclear ones, missing calls, heterozygous calls of males), in the
# X-chromosome model from its definitions (tests/data/genetests/common.R,
# tests/data/skat/kernel_reference.R): a male's call one copy, his
# heterozygous call and a missing call the expected count q v, the
# X-chromosome relatedness v_a v_b phi_X from the X-linked kinship
# recursion over the whole pedigree (two samples without Q1 are left out,
# their relatives stay related through them).  The genes: six that hold a
# male's heterozygous call among the kept samples and two that do not (the
# case's gene list, written here).
# Run from this folder:  Rscript make_expected.R
here <- getwd()
source(file.path(here, "../../../data/genetests/common.R"))
source(file.path(here, "../../../data/skat/kernel_reference.R"))
data <- file.path(here, "../../data/xnull")
out6 <- function(x) ifelse(is.na(x) | is.nan(x), "NA", sprintf("%.6g", x))
rhos <- c(0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1)

fam <- read.table(file.path(data, "n.fam"), stringsAsFactors = FALSE,
                  col.names = c("fid", "iid", "father", "mother", "sex", "pheno"))
bim <- read.table(file.path(data, "n.bim"), stringsAsFactors = FALSE,
                  col.names = c("chr", "name", "cm", "pos", "a1", "a2"))
ph <- read.table(file.path(data, "n.pheno"), header = TRUE, stringsAsFactors = FALSE)
stopifnot(all(ph$IID == fam$iid), all(bim$chr == 23))
n <- nrow(fam)
fa <- match(fam$father, fam$iid); mo <- match(fam$mother, fam$iid)
stopifnot(all(is.na(fa) | fa < seq_len(n)))
male <- fam$sex == 1; female <- fam$sex == 2
founder <- is.na(fa)

# Copies of allele 1 from the BED file: 00 both copies, 10 one, 11 none, 01 missing.
bed <- readBin(file.path(data, "n.bed"), "raw", file.info(file.path(data, "n.bed"))$size)
stopifnot(all(bed[1:3] == as.raw(c(0x6c, 0x1b, 0x01))))
per <- ceiling(n / 4)
codes <- t(sapply(seq_len(nrow(bim)), function(v) {
  bytes <- as.integer(bed[3 + (v - 1) * per + (seq_len(n) - 1) %/% 4 + 1])
  bits <- bitwAnd(bitwShiftR(bytes, 2 * ((seq_len(n) - 1) %% 4)), 3L)
  c(2L, -9L, 1L, 0L)[bits + 1]
}))
maf <- founder_maf(codes, founder)
stopifnot(all(maf > 0 & maf < 0.5))
weight <- dbeta(maf, 1, 25)

kt <- kinship_tables(fa, mo, male)
y <- ph$Q1
kept <- y != -9
v <- ifelse(female, 2, 1)
KX <- (outer(v, v) * kt$x)[kept, kept]
fk <- female[kept]; yk <- y[kept]; nk <- sum(kept)
genes <- strsplit(readLines(file.path(data, "genes.txt")), " ")
gname <- sapply(genes, `[`, 1)
gvar <- lapply(genes, function(g) match(g[-1], bim$name))
het <- sapply(gvar, function(vs) any(codes[vs, kept & male] == 1))
pick <- sort(c(which(het)[1:6], which(!het)[1:2]))
writeLines(sapply(genes[pick], paste, collapse = " "), file.path(here, "files", "genes.txt"))

ce <- x_centred(yk, KX, fk)
rows <- lapply(pick, function(j) {
  vs <- gvar[[j]]
  cd <- codes[vs, kept, drop = FALSE]
  # A male's heterozygous call counts as missing in MAC and NIMP and marks no
  # carrier; a variant without a kept carrier is not tested.
  mhet <- cd == 1 & rep(!fk, each = nrow(cd))
  obs <- cd > 0 & !mhet
  sel <- rowSums(obs) > 0
  vs <- vs[sel]; cd <- cd[sel, , drop = FALSE]; mhet <- mhet[sel, , drop = FALSE]
  mac <- rowSums(ifelse(cd > 0 & !mhet, cd, 0))
  w <- weight[vs]
  G <- x_copies(cd, maf[vs], fk)
  cm <- x_cmc_ref(x_carriers(cd, fk), yk, KX, fk)
  cl <- x_clp_ref(colSums(G * w), yk, KX, fk)
  S <- drop(G %*% ce$r)
  H <- x_cov(G, KX, fk)
  Q <- sum((w * S)^2)
  lam <- eigen(diag(w, length(w)) %*% H %*% diag(w, length(w)), symmetric = TRUE)$values
  so <- skato_own_ref(S, H, w, ce$scale, rhos)
  k <- length(so$p)
  data.frame(CHR = "X", GENE = gname[j], NSAMP = nk, SZSET = length(gvar[[j]]), NVARIANT = length(vs),
             NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = sum(cd == -9 | mhet),
             START = min(bim$pos[vs]), END = max(bim$pos[vs]), STAT_CMC = out6(cm["stat"]), P_CMC = out6(cm["p"]),
             STAT_CLP = out6(cl["stat"]), P_CLP = out6(cl["p"]), ClpAVY = out6(cl["score"]),
             STAT_SKAT = out6(Q), P_SKAT = out6(imhof(Q / ce$scale, lam)), SKATliu = 0,
             P_CALPHA = out6(so$p[1]), STAT_CALPHA = out6(so$stat[1]), cAlphaDf = out6(so$l[1]),
             P_BURDEN = out6(so$p[k]), STAT_BURDEN = out6(so$stat[k]), Burden_df = out6(so$l[k]),
             RHO_SKATO = out6(so$rho), P_SKATO = out6(so$P), stringsAsFactors = FALSE)
})
write.table(do.call(rbind, rows), file.path(here, "table.r.gene.res"), sep = "\t", quote = FALSE, row.names = FALSE)
