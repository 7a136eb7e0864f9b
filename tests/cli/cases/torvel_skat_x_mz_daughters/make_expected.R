# The dataset and the whole expected table of this case: female MZ twins
# whose parents are named in the FAM file but not genotyped, with a sister
# or a brother, beside unrelated samples.  Identical twins are one
# individual of the pedigree, so the X-chromosome relatedness of each
# sibship is singular; a call on which one pair of twins differs (a
# genotyping error) puts that pair's difference into the gene's scores,
# where an inverse that takes the singular block for a regular one (cells
# of 1e15) would make everything of that gene meaningless.  The reference is
# the model of tests/data/genetests/common.R with the Moore-Penrose inverse
# of the singular relatedness in place of its inverse.
# Run from this folder:  Rscript make_expected.R   (needs plink1.9 and MASS)
here <- getwd()
source(file.path(here, "../../../data/genetests/common.R"))
source(file.path(here, "../../../data/skat/kernel_reference.R"))
out6 <- function(x) ifelse(is.na(x) | is.nan(x), "NA", sprintf("%.6g", x))
rhos <- c(0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1)

set.seed(4108)
n_fam <- 10; n_unrel <- 24
fam <- NULL; twin <- NULL
for (f in seq_len(n_fam)) {
  fid <- sprintf("F%02d", f)
  sib <- if (f %% 2) "A" else "S" # the sibling before or after the twins
  sib_sex <- if (f %% 3 == 0) 1 else 2
  fam <- rbind(fam, data.frame(fid = fid, iid = paste0(fid, c("_T1", "_T2", paste0("_", sib))),
                               father = paste0(fid, "_P"), mother = paste0(fid, "_M"), sex = c(2, 2, sib_sex)))
  twin <- c(twin, f, f, 0)
}
fam <- rbind(fam, data.frame(fid = sprintf("U%02d", seq_len(n_unrel)), iid = sprintf("U%02d", seq_len(n_unrel)),
                             father = "0", mother = "0", sex = sample(1:2, n_unrel, TRUE)))
twin <- c(twin, rep(0, n_unrel))
n <- nrow(fam)
n_gene <- 6; per_gene <- 6; nv <- n_gene * per_gene
q <- runif(nv, 0.05, 0.2)
codes <- matrix(0L, nv, n)
for (v in seq_len(nv)) {
  for (f in seq_len(n_fam)) {
    i <- 3 * (f - 1)
    dad <- rbinom(1, 1, q[v]); mom <- rbinom(2, 1, q[v])
    child <- function(sex) if (sex == 2) dad + mom[sample(2, 1)] else 2L * mom[sample(2, 1)]
    g <- child(2)
    codes[v, i + 1:2] <- g
    codes[v, i + 3] <- child(fam$sex[i + 3])
  }
  u <- 3 * n_fam + seq_len(n_unrel)
  codes[v, u] <- ifelse(fam$sex[u] == 1, 2L * rbinom(n_unrel, 1, q[v]), rbinom(n_unrel, 2, q[v]))
}
# The twins of F01 differ at one call of the first gene.
v1 <- which(codes[1:per_gene, 1] == 0)[1]
codes[v1, 1] <- 1L
y <- round(rnorm(n) + rep(c(rnorm(n_fam), rep(0, n_unrel / 3)), each = 3), 4)

dir.create(file.path(here, "files"), showWarnings = FALSE)
setwd(file.path(here, "files"))
name <- sprintf("x%02d", seq_len(nv))
allele <- function(g) ifelse(g == 0, "A A", ifelse(g == 1, "A C", "C C"))
write.table(cbind(fam, pheno = -9, t(apply(codes, 2, allele))), "mz.ped", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
write.table(data.frame(23, name, 0, 1000 * seq_len(nv)), "mz.map", quote = FALSE, row.names = FALSE, col.names = FALSE)
stopifnot(system("plink1.9 --file mz --make-bed --allow-no-sex --out mz > /dev/null") == 0)
unlink(c("mz.ped", "mz.map", "mz.log", "mz.nosex"))
write.table(data.frame(FID = fam$fid, IID = fam$iid, TWIN = twin, Q1 = y), "mz.pheno", quote = FALSE, row.names = FALSE)
genes <- lapply(seq_len(n_gene), function(g) c(sprintf("XG%d", g), name[(g - 1) * per_gene + seq_len(per_gene)]))
writeLines(sapply(genes, paste, collapse = " "), "genes.txt")
setwd(here)

# The reference reads the files back.
plink <- read_plink(file.path(here, "files", "mz"))
stopifnot(all(plink$codes == codes))
fam <- plink$fam; bim <- plink$bim
female <- fam$sex == 2; male <- fam$sex == 1
# The pedigree with its parents, the second twin of each pair the first.
ped_iid <- c(unique(c(fam$father, fam$mother)[c(fam$father, fam$mother) != "0"]), fam$iid)
ped_iid <- unique(ped_iid)
n_ped <- length(ped_iid)
idx <- match(fam$iid, ped_iid)
fa <- match(c(rep("0", n_ped - n), fam$father), ped_iid); mo <- match(c(rep("0", n_ped - n), fam$mother), ped_iid)
ped_male <- c(grepl("_P$", ped_iid[seq_len(n_ped - n)]), male)
kt <- kinship_tables(fa, mo, ped_male)
stand_in <- idx
for (t in unique(twin[twin > 0])) stand_in[twin == t] <- idx[which(twin == t)[1]]
v <- ifelse(female, 2, 1)
KX <- outer(v, v) * kt$x[stand_in, stand_in]
# The relatedness is singular: every solve below is its Moore-Penrose inverse.
stopifnot(min(eigen(KX, symmetric = TRUE, only.values = TRUE)$values) < 1e-12)
solve <- function(a, b) { g <- MASS::ginv(a); if (missing(b)) g else g %*% b }

founder <- fam$father == "0" # the samples whose parents are named are no founders
# Founders' frequencies: the twins' parents are placeholders without calls,
# so only the unrelated samples count.
maf <- founder_maf(codes, founder)
weight <- dbeta(maf, 1, 25)
ce <- x_centred(y, KX, female)
rows <- lapply(seq_along(genes), function(j) {
  vs <- match(genes[[j]][-1], bim$name)
  cd <- codes[vs, , drop = FALSE]
  sel <- rowSums(cd > 0) > 0 & maf[vs] > 0
  vs <- vs[sel]; cd <- cd[sel, , drop = FALSE]
  mac <- x_minor_copies(cd, female) # a male's call is one copy
  G <- x_copies(cd, maf[vs], female)
  cm <- x_cmc_ref(x_carriers(cd, female), y, KX, female)
  cl <- x_clp_ref(colSums(G * weight[vs]), y, KX, female)
  S <- drop(G %*% ce$r); H <- x_cov(G, KX, female); w <- weight[vs]
  Q <- sum((w * S)^2)
  lam <- eigen(diag(w, length(w)) %*% H %*% diag(w, length(w)), symmetric = TRUE)$values
  so <- skato_own_ref(S, H, w, ce$scale, rhos)
  k <- length(so$p)
  data.frame(CHR = "X", GENE = genes[[j]][1], NSAMP = n, SZSET = per_gene, NVARIANT = length(vs),
             NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = 0, START = min(bim$pos[vs]), END = max(bim$pos[vs]),
             STAT_CMC = out6(cm["stat"]), P_CMC = out6(cm["p"]), STAT_CLP = out6(cl["stat"]), P_CLP = out6(cl["p"]),
             ClpAVY = out6(cl["score"]), STAT_SKAT = out6(Q), P_SKAT = out6(imhof(Q / ce$scale, lam)), SKATliu = 0,
             P_CALPHA = out6(so$p[1]), STAT_CALPHA = out6(so$stat[1]), cAlphaDf = out6(so$l[1]),
             P_BURDEN = out6(so$p[k]), STAT_BURDEN = out6(so$stat[k]), Burden_df = out6(so$l[k]),
             RHO_SKATO = out6(so$rho), P_SKATO = out6(so$P), stringsAsFactors = FALSE)
})
write.table(do.call(rbind, rows), file.path(here, "table.r.gene.res"), sep = "\t", quote = FALSE, row.names = FALSE)
