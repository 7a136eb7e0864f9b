# The expected TV_ columns of this case (file.z.gene.res): a three-generation
# family (grandparents T_GF1 and T_GM1 of T_C1 and T_C2 through their son
# T_F, and T_GF2 and T_GM2 through their daughter T_M, mate of T_F) and six
# unrelated samples; the binary trait taken as it is (--nolmm: 1 case, 0
# control), T_GF1 the family's only case.  The meta-analysis scores are
# G m, m = (Y - c A^-1 Y) / sqrt(Y'AY - c (1'Y)^2), c = 1 / 1'A^-1 1, with
# A twice the kinship of the pedigree.  A^-1 comes here from Henderson's
# rules, whose cells are sums of 2, -1 and 1/2 (no parent is inbred) and so
# exact: T_GF1's cell is 0 outside his mate and his children.  v1 is carried
# by T_GF2 and T_C1, v2 by T_GM2, T_M and T_C2, none of them a mate or a
# child of the case: their scores are exactly 0, and written as 0.
# Run from this folder:  Rscript make_expected.R
ped <- read.table("files/z.ped", stringsAsFactors = FALSE)
map <- read.table("files/z.map", stringsAsFactors = FALSE)
n <- nrow(ped)
fa <- match(ped$V3, ped$V2); mo <- match(ped$V4, ped$V2)
stopifnot(all(is.na(fa) | fa < seq_len(n)))
# Henderson: founders add 1 on their diagonal; a child of two known parents
# adds 2 on its own, -1 against each parent and 1/2 to each parent pair cell.
Ainv <- matrix(0, n, n)
for (i in seq_len(n)) {
  if (is.na(fa[i])) { Ainv[i, i] <- Ainv[i, i] + 1; next }
  p <- c(i, fa[i], mo[i]); k <- c(1, -0.5, -0.5)
  Ainv[p, p] <- Ainv[p, p] + 2 * outer(k, k)
}
# ... the inverse of twice the kinship by the recursion over the pedigree.
A <- matrix(0, n, n)
for (i in seq_len(n)) {
  for (j in seq_len(i - 1)) A[i, j] <- A[j, i] <- if (is.na(fa[i])) 0 else (A[fa[i], j] + A[mo[i], j]) / 2
  A[i, i] <- if (is.na(fa[i])) 1 else 1 + A[fa[i], mo[i]] / 2
}
stopifnot(max(abs(A %*% Ainv - diag(n))) < 1e-12)
y <- ped$V6 - 1
cc <- 1 / sum(Ainv)
m <- (y - cc * drop(Ainv %*% y)) / sqrt(drop(t(y) %*% A %*% y) - cc * sum(y)^2)
# Copies of the minor allele (C) from the allele columns.
geno <- sapply(seq_len(nrow(map)), function(v) (ped[[5 + 2 * v]] == "C") + (ped[[6 + 2 * v]] == "C"))
colnames(geno) <- map$V2
founder <- is.na(fa)
genes <- strsplit(readLines("files/genes.txt"), " ")
lines <- sapply(genes, function(g) {
  v <- g[-1]
  paste(paste(v, collapse = ","), paste(colSums(geno[founder, v]), collapse = ","),
        paste(rep(2 * n, length(v)), collapse = ","),
        paste(sprintf("%g", drop(t(geno[, v]) %*% m)), collapse = ","), sep = "\t")
})
# One line a gene: "re:" and the row's pattern, the gene and its TV_ columns
# up to TV_STATS (the numbers without regex characters but the point).
pattern <- paste0("^1\t", sapply(genes, `[`, 1), "\t.*\t", gsub(".", "[.]", lines, fixed = TRUE), "\t")
writeLines(paste0("re:", pattern), "file.z.gene.res")
