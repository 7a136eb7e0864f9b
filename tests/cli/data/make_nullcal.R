# Builds the shared dataset "nullcal" of check_null_calibration.sh: traits
# of pure noise for the example study, and two studies of their own, so that
# every p-value column is measured under every relatedness the README
# offers.  Run from this folder:  Rscript make_nullcal.R   (needs plink2)
#
# ex.pheno: N1 to N25, traits of pure noise (4 decimals) for the 520
#   samples of example/study.fam, in its order.
# u.bed/bim/fam, u.genes.txt, u.pheno: 120 unrelated samples, 2,000 common
#   markers (frequencies 0.1 to 0.5: 17 a sample, as the README's cohort
#   route asks of an estimate) and 200 genes G001 to G200 of 1 to 8 rare
#   variants (0.004 to 0.05), 2% of all calls missing; N1 to N12 of pure
#   noise.  u.rel.gz, u.rel.id: plink2 --make-rel square of the common
#   markers as plink2 writes it (centred on these samples' frequencies,
#   each pair over the markers both observe), gzip-compressed.
# t.bed/bim/fam, t.genes.txt, t.pheno: a twin study, 50 families of two
#   parents (genotyped in the first 40), a twin pair (MZ in the 25 odd
#   families, DZ in the others) and an older sibling in every other family,
#   and 40 unrelated samples (245 samples); 1,000 common markers
#   (frequencies 0.05 to 0.5) on chromosomes 2 to 22 and 250 genes T001 to
#   T250 of 2 to 10 rare variants (0.005 to 0.05) on chromosome 1, dropped
#   down the pedigrees (an MZ twin copies his co-twin); the twin column
#   TWIN declares every MZ pair, N1 to N12 are traits of pure noise.
#   t.rel.gz, t.rel.id: plink2 --make-rel square of the common markers (the
#   founders' frequencies, as plink2 takes them in a study of families).
source("../../../scripts/simulation_helpers.R")
set.seed(1102)
here <- getwd()
out <- file.path(here, "nullcal")
dir.create(out, showWarnings = FALSE)
noise <- function(fid, iid, k) {
  y <- data.frame(FID = fid, IID = iid, round(matrix(rnorm(length(iid) * k), length(iid)), 4))
  names(y)[-(1:2)] <- paste0("N", 1:k)
  y
}
run <- function(...) stopifnot(system(paste(...), ignore.stdout = TRUE) == 0)
setwd(out)

# --- the example's samples -----------------------------------------------------------------
ex <- read.table("../../../../example/study.fam", colClasses = "character")
write.table(noise(ex$V1, ex$V2, 25), "ex.pheno", quote = FALSE, row.names = FALSE)

# --- unrelated samples with missing calls ------------------------------------------------------
n <- 120; n_common <- 2000; n_gene <- 200
size <- sample(1:8, n_gene, TRUE)
q <- c(runif(n_common, 0.1, 0.5), runif(sum(size), 0.004, 0.05))
G <- matrix(rbinom(n * length(q), 2, rep(q, each = n)), n)
G[runif(length(G)) < 0.02] <- -9
s <- add_unrelated(pedigree(), n, "U%03d")
name <- c(sprintf("c%04d", 1:n_common), sprintf("r%04d", seq_len(sum(size))))
write_plink("u", G, name, s)
first <- n_common + cumsum(c(0, size))
writeLines(sapply(1:n_gene, function(k) paste(c(sprintf("G%03d", k), name[first[k] + seq_len(size[k])]), collapse = " ")),
           "u.genes.txt")
write.table(noise(s$fid, s$iid, 12), "u.pheno", quote = FALSE, row.names = FALSE)
writeLines(name[1:n_common], "common.txt")
run("plink2 --bfile u --extract common.txt --make-rel square --out u")

# --- a twin study ---------------------------------------------------------------------------
s <- add_unrelated(twin_families(50, 40, function(f) f %% 2 == 1, function(f) f %% 2 == 0), 40, "TU%03d")
n_gene <- 250; n_common <- 1000
size <- sample(2:10, n_gene, TRUE)
q <- c(runif(sum(size), 0.005, 0.05), runif(n_common, 0.05, 0.5))
G <- drop_alleles(s, q)$G[s$typed, ]
k <- s[s$typed, ]
name <- c(sprintf("r%04d", seq_len(sum(size))), sprintf("c%04d", 1:n_common))
write_bed("t", G)
write_bim("t", name, chr = c(rep(1, sum(size)), sort(rep(2:22, length.out = n_common))))
write_fam("t", k)
first <- cumsum(c(0, size))
writeLines(sapply(1:n_gene, function(g) paste(c(sprintf("T%03d", g), name[first[g] + seq_len(size[g])]), collapse = " ")),
           "t.genes.txt")
y <- noise(k$fid, k$iid, 12)
write.table(cbind(y[, 1:2], TWIN = twin_column(k), y[, -(1:2)]), "t.pheno", quote = FALSE, row.names = FALSE)
writeLines(name[sum(size) + 1:n_common], "common.txt")
run("plink2 --bfile t --extract common.txt --make-rel square --out t")

run("gzip -nf u.rel t.rel")
invisible(file.remove(c("common.txt", list.files(pattern = "\\.log$"))))
setwd(here)
