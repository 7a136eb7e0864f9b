# CMC's carriers under a relatedness and under the pedigree of the FAM file,
# computed apart from the program: for each gene the carriers' frequency
# weighted by w = Phi^-1 1 / 1'Phi^-1 1, a, by the pedigree's weights, a_K,
# and the factor a (1 - a) / (a_K (1 - a_K)), beside "kept" where it lies
# within 1.1 either way (where a P_CMC is given) and "NA" elsewhere.
#   Rscript carrier_weights.R <bed prefix> <genes> <relatedness>...
# prints per relatedness and gene a line: the relatedness file, the gene, a,
# a_K, the factor and the verdict.  The relatedness: a square text matrix with a header line (--makecor's
# .cor), without one (plink's .rel), or a GRM in binary (.grm.bin, its
# .grm.id beside it).  The pedigree's weights are 1 on each sample without
# parents in the FAM file and 0 on each child, over their count: those of
# twice the kinship in nuclear families whose parents are in the file, and
# of the identity for unrelated samples (the datasets of the checks).  A
# carrier has a copy of the BIM file's first allele (the minor one, as
# plink1.9 writes it), its call not missing.
args <- commandArgs(TRUE)
fam <- read.table(paste0(args[1], ".fam"), colClasses = "character"); n <- nrow(fam)
bim <- read.table(paste0(args[1], ".bim"), colClasses = "character")
nb <- ceiling(n / 4)
raw <- readBin(paste0(args[1], ".bed"), "raw", 3 + nb * nrow(bim))[-(1:3)]
b <- matrix(as.integer(raw), nb)
code <- apply(b, 2, function(x) as.vector(rbind(x %% 4, (x %/% 4) %% 4, (x %/% 16) %% 4, x %/% 64))[seq_len(n)])
carrier <- code == 0 | code == 2
colnames(carrier) <- bim$V2
wk <- as.numeric(fam$V3 == "0" & fam$V4 == "0"); wk <- wk / sum(wk)
genes <- strsplit(readLines(args[2]), "[ \t]+")
for (rel in args[-(1:2)]) {
  Phi <- if (grepl("\\.grm\\.bin$", rel)) {
    v <- readBin(rel, "double", size = 4, n = n * (n + 1) / 2)
    M <- matrix(0, n, n); M[upper.tri(M, diag = TRUE)] <- v; M + t(M) - diag(diag(M))
  } else {
    con <- if (grepl("\\.gz$", rel)) gzfile(rel) else rel
    first <- readLines(con, n = 1)
    header <- is.na(suppressWarnings(as.numeric(strsplit(trimws(first), "[ \t]+")[[1]][1])))
    unname(as.matrix(read.table(rel, header = header, check.names = FALSE, comment.char = "")))
  }
  # The generalized inverse where an eigenvalue lies within 1e-6 of the
  # largest: rounding, as the program takes it (a GRM centred on the
  # founders' frequencies with each missing call their mean holds the
  # founders in its null space but for a float's rounding).
  e <- eigen(Phi, symmetric = TRUE); keep <- abs(e$values) > 1e-6 * max(abs(e$values))
  x <- e$vectors[, keep] %*% (crossprod(e$vectors[, keep], rep(1, n)) / e$values[keep]); w <- as.vector(x / sum(x))
  for (g in genes) {
    c <- as.numeric(rowSums(carrier[, g[-1], drop = FALSE]) > 0)
    a <- sum(w * c); ak <- sum(wk * c); r <- a * (1 - a) / (ak * (1 - ak))
    cat(rel, g[1], sprintf("%.6g", a), sprintf("%.6g", ak), sprintf("%.3g", r), if (r >= 1 / 1.1 && r <= 1.1) "kept" else "NA", "\n")
  }
}
