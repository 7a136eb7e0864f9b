# Builds the shared dataset "twingrm": families with MZ twins, common
# autosomal markers that estimate their relatedness, and genes of rare
# variants on the autosomes and on the X chromosome; beside it plink2's
# relatedness of the markers (--make-rel square) as plink2 writes it.
# Run from this folder:  Rscript make_twingrm.R   (needs plink1.9 and plink2)
#
# 24 nuclear families of two founders, a pair of MZ twins (two sisters in
# two families of three, else two brothers) and one or two more children of
# random sex, and 16 unrelated samples.  The twins carry the same
# genotypes, but 1% of every sample's marker calls are missing, so that the
# twins' rows of an estimated relatedness differ a little, as they do in a
# real study.  The twin column TWIN of twingrm/t.pheno declares the twins
# of the first 12 families (1 to 12; 0 for every other sample): the others
# are MZ twins that the pedigree takes for full siblings.
#
# 1,200 common markers (founder frequencies 0.1 to 0.5) on chromosomes 1
# and 2 dropped down the pedigrees; 8 genes of 3 to 8 rare autosomal
# variants (AG1 to AG8, chromosome 3) and 12 genes of 2 to 10 rare
# X-chromosome variants (XG001 to XG012) passed on by X-linked inheritance
# (a male's call written as a homozygote).  Traits: Q1 quantitative, with a
# polygenic part from the autosomal kinship, a difference between the sexes
# and noise; B the binary trait of Q1 above its 60th centile.
source("../../data/genetests/common.R")
here <- getwd()

set.seed(9631)
ped <- data.frame(fid = character(), iid = character(), father = character(), mother = character(), sex = integer(),
                  twin = integer(), stringsAsFactors = FALSE)
add <- function(fid, iid, father = "0", mother = "0", sex = sample(1:2, 1), twin = 0L) {
  ped[nrow(ped) + 1, ] <<- list(fid, iid, father, mother, sex, twin)
  iid
}
n_fam <- 24
for (f in seq_len(n_fam)) {
  id <- sprintf("M%02d", f)
  pa <- add(id, paste0(id, "_F"), sex = 1); ma <- add(id, paste0(id, "_M"), sex = 2)
  s <- if (f %% 3) 2L else 1L
  add(id, paste0(id, "_T1"), pa, ma, s, f); add(id, paste0(id, "_T2"), pa, ma, s, f)
  for (c in seq_len(sample(1:2, 1))) add(id, sprintf("%s_C%d", id, c), pa, ma)
}
for (u in 1:16) add(sprintf("U%02d", u), sprintf("U%02d", u))
n <- nrow(ped)
fa <- match(ped$father, ped$iid); mo <- match(ped$mother, ped$iid)
male <- ped$sex == 1; founder <- is.na(fa)
first_twin <- ifelse(ped$twin > 0, match(ped$twin, ped$twin), NA)
first_twin[!is.na(first_twin) & first_twin == seq_len(n)] <- NA
stopifnot(all(is.na(fa) | fa < seq_len(n)), all(is.na(mo) | mo < seq_len(n)))

## ---- autosomal calls: a variant of founder frequency q dropped down the pedigree ---------------
auto_drop <- function(q) {
  a <- matrix(0L, n, 2)
  for (i in seq_len(n)) {
    if (!is.na(first_twin[i])) a[i, ] <- a[first_twin[i], ]
    else if (is.na(fa[i])) a[i, ] <- rbinom(2, 1, q)
    else a[i, ] <- c(a[fa[i], sample(2, 1)], a[mo[i], sample(2, 1)])
  }
  rowSums(a)
}
n_marker <- 1200
markers <- t(sapply(runif(n_marker, 0.1, 0.5), auto_drop))
markers[matrix(runif(length(markers)) < 0.01, nrow(markers))] <- -9L
sizes_auto <- sample(3:8, 8, replace = TRUE)
rare <- NULL
for (j in seq_along(sizes_auto))
  for (v in seq_len(sizes_auto[j])) {
    repeat {
      g <- auto_drop(runif(1, 0.01, 0.06))
      if (sum(g[founder]) > 0 && sum(g) > 1) break
    }
    rare <- rbind(rare, g)
  }

## ---- X-chromosome calls ------------------------------------------------------------------------
sizes_x <- sample(2:10, 12, replace = TRUE)
xg <- x_gene_codes(sizes_x, fa, mo, male, first_twin)

## ---- trait -------------------------------------------------------------------------------------
kt <- kinship_tables(fa, mo, male)
st <- ifelse(is.na(first_twin), seq_len(n), first_twin)
K <- 2 * kt$auto[st, st]
L <- t(chol(K + diag(1e-9, n)))
q1 <- round(5 + 0.3 * male + sqrt(0.5) * drop(L %*% rnorm(n)) + sqrt(0.5) * rnorm(n), 4)
b <- as.integer(q1 > quantile(q1, 0.6))

## ---- files -------------------------------------------------------------------------------------
dir <- file.path(here, "twingrm")
dir.create(dir, showWarnings = FALSE)
codes <- rbind(markers, rare, xg$codes)
chr <- c(rep(1:2, each = n_marker / 2), rep(3L, nrow(rare)), rep(23L, nrow(xg$codes)))
vname <- c(sprintf("m%04d", seq_len(n_marker)), sprintf("a%03d", seq_len(nrow(rare))),
           sprintf("x%03d", seq_len(nrow(xg$codes))))
pos <- 10000L + 100L * seq_along(vname)
tmp <- tempfile()
alleles <- function(x) ifelse(x == -9, "0 0", ifelse(x == 0, "A A", ifelse(x == 1, "A C", "C C")))
writeLines(sapply(seq_len(n), function(i)
  paste(ped$fid[i], ped$iid[i], ped$father[i], ped$mother[i], ped$sex[i], -9,
        paste(alleles(codes[, i]), collapse = " "))), paste0(tmp, ".ped"))
write.table(data.frame(chr, vname, 0, pos), paste0(tmp, ".map"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
prefix <- file.path(dir, "t")
stopifnot(system(paste("plink1.9 --file", tmp, "--keep-allele-order --make-bed --out", prefix, "> /dev/null")) == 0)
unlink(paste0(prefix, c(".log", ".nosex", ".hh")))
write.table(data.frame(FID = ped$fid, IID = ped$iid, TWIN = ifelse(ped$twin <= 12, ped$twin, 0L), Q1 = q1, B = b),
            file.path(dir, "t.pheno"), sep = " ", quote = FALSE, row.names = FALSE)
gene_lines <- c(sapply(seq_along(sizes_auto), function(j)
                  paste(c(sprintf("AG%d", j), sprintf("a%03d", sum(sizes_auto[seq_len(j - 1)]) + seq_len(sizes_auto[j]))),
                        collapse = " ")),
                sapply(seq_along(sizes_x), function(j)
                  paste(c(sprintf("XG%03d", j), sprintf("x%03d", which(xg$gene_of == j))), collapse = " ")))
writeLines(gene_lines, file.path(dir, "genes.txt"))
# plink2's relatedness of the common markers, as plink2 writes it (six
# significant digits), beside the IDs of its rows.
stopifnot(system(paste("plink2 --bfile", prefix, "--chr 1-2 --make-rel square --out", file.path(dir, "p"),
                       "> /dev/null")) == 0)
stopifnot(system(paste("gzip -nf", file.path(dir, "p.rel"))) == 0)
unlink(file.path(dir, "p.log"))
cat(n, "samples,", sum(founder), "founders,", sum(ped$twin > 0) / 2, "twin pairs,", nrow(codes), "variants\n")
