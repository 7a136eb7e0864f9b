# The whole expected table of this case: the X-chromosome genes of
# "twingrm" under plink2's relatedness of its markers as plink2 writes it.
# The X-chromosome relatedness is the autosomal cell times the pedigree's
# X-over-autosomal coefficient, the declared twins (TWIN 1 to 12) taken as
# one individual and the others as full siblings, each cell beyond the
# geometric mean of its two X diagonals taken at that mean.  Such a pair
# is MZ on the X chromosome and its 2 x 2 block singular, while the other
# cells of its rows keep the relatedness' noise (the twins' missing
# marker calls differ): the X relatedness then has, beside eigenvalues
# above 0.05, one of magnitude below 1e-4 for each pair at that mean, along
# the pair's contrast; those are 0 here, and every solve below is the
# pseudo-inverse without them.  The reference is the model of
# tests/data/genetests/common.R with that inverse.
# Run from this folder:  Rscript make_expected.R
here <- getwd()
source(file.path(here, "../../../data/genetests/common.R"))
source(file.path(here, "../../../data/skat/kernel_reference.R"))
out6 <- function(x) ifelse(is.na(x) | is.nan(x), "NA", sprintf("%.6g", x))
rhos <- c(0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1)
data <- file.path(here, "../../data/twingrm")

plink <- read_plink(file.path(data, "t"))
fam <- plink$fam; bim <- plink$bim; codes <- plink$codes
# read_plink counts allele 1 (C, the rare allele as written): the program's
# minor allele.
pheno <- read.table(file.path(data, "t.pheno"), header = TRUE, stringsAsFactors = FALSE)
stopifnot(all(pheno$IID == fam$iid))
n <- nrow(fam)
female <- fam$sex == 2; male <- fam$sex == 1
fa <- match(fam$father, fam$iid); mo <- match(fam$mother, fam$iid)
twin <- pheno$TWIN
first_twin <- ifelse(twin > 0, match(twin, twin), NA)
first_twin[!is.na(first_twin) & first_twin == seq_len(n)] <- NA
kt <- kinship_tables(fa, mo, male)
st <- ifelse(is.na(first_twin), seq_len(n), first_twin)
copies <- ifelse(male, 1, 2)
Kped <- 2 * kt$auto[st, st]; KXped <- outer(copies, copies) * kt$x[st, st]
coef <- ifelse(Kped > 0, KXped / Kped, 0)

ids <- read.table(file.path(data, "p.rel.id"), comment.char = "", header = TRUE, stringsAsFactors = FALSE)
stopifnot(all(ids[, 2] == fam$iid))
G <- as.matrix(read.table(gzfile(file.path(data, "p.rel.gz"))))
dimnames(G) <- NULL
KX <- G * coef
bound <- sqrt(outer(diag(KX), diag(KX)))
at_bound <- abs(KX) > bound & row(KX) != col(KX)
KX[at_bound] <- sign(KX[at_bound]) * bound[at_bound]
# Family by family (the X relatedness joins no two families), the
# eigenvalue of each pair at the bound is the one nearest 0 of its family's
# block, and its eigenvector lies on the pair.
pinv <- matrix(0, n, n); rank <- 0; dropped <- NULL
for (f in unique(fam$fid)) {
  at <- which(fam$fid == f)
  e <- eigen(KX[at, at, drop = FALSE], symmetric = TRUE)
  pairs <- which(at_bound[at, at, drop = FALSE] & upper.tri(diag(length(at))), arr.ind = TRUE)
  drop <- order(abs(e$values))[seq_len(nrow(pairs))]
  for (k in seq_len(nrow(pairs)))
    stopifnot(sum(e$vectors[pairs[k, ], drop[k]]^2) > 0.99, abs(e$values[drop[k]]) < 1e-3)
  keep <- setdiff(seq_along(e$values), drop)
  stopifnot(all(abs(e$values[keep]) > 1e-4))
  pinv[at, at] <- e$vectors[, keep, drop = FALSE] %*% (t(e$vectors[, keep, drop = FALSE]) / e$values[keep])
  rank <- rank + length(keep); dropped <- c(dropped, e$values[drop])
}
cat(sum(at_bound) / 2, "pairs at the bound, whose eigenvalues are dropped:", signif(sort(dropped), 3), "\n")
solve <- function(a, b) {
  if (!identical(a, KX)) return(if (missing(b)) base::solve(a) else base::solve(a, b))
  if (missing(b)) pinv else pinv %*% b
}
x_rank <- function(KX) rank

genes <- strsplit(readLines(file.path(here, "files", "xgenes.txt")), " ")
founder <- fam$father == "0"
maf <- founder_maf(codes, founder)
weight <- dbeta(maf, 1, 25)
y <- pheno$Q1
ce <- x_centred(y, KX, female)
rows <- lapply(genes, function(gene) {
  vs <- match(gene[-1], bim$name)
  cd <- codes[vs, , drop = FALSE]
  mac <- x_minor_copies(cd, female)
  X <- x_copies(cd, maf[vs], female)
  cm <- x_cmc_ref(x_carriers(cd, female), y, KX, female)
  cl <- x_clp_ref(colSums(X * weight[vs]), y, KX, female)
  S <- drop(X %*% ce$r); H <- x_cov(X, KX, female); w <- weight[vs]
  Q <- sum((w * S)^2)
  lam <- eigen(diag(w, length(w)) %*% H %*% diag(w, length(w)), symmetric = TRUE)$values
  so <- skato_own_ref(S, H, w, ce$scale, rhos)
  k <- length(so$p)
  data.frame(CHR = "X", GENE = gene[1], NSAMP = n, SZSET = length(vs), NVARIANT = length(vs),
             NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = 0, START = min(bim$pos[vs]), END = max(bim$pos[vs]),
             STAT_CMC = out6(cm["stat"]), P_CMC = out6(cm["p"]), STAT_CLP = out6(cl["stat"]), P_CLP = out6(cl["p"]),
             ClpAVY = out6(cl["score"]), STAT_SKAT = out6(Q), P_SKAT = out6(imhof(Q / ce$scale, lam)), SKATliu = 0,
             P_CALPHA = out6(so$p[1]), STAT_CALPHA = out6(so$stat[1]), cAlphaDf = out6(so$l[1]),
             P_BURDEN = out6(so$p[k]), STAT_BURDEN = out6(so$stat[k]), Burden_df = out6(so$l[k]),
             RHO_SKATO = out6(so$rho), P_SKATO = out6(so$P), stringsAsFactors = FALSE)
})
write.table(do.call(rbind, rows), file.path(here, "table.r.gene.res"), sep = "\t", quote = FALSE, row.names = FALSE)
