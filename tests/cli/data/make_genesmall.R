# Builds the shared dataset "genesmall" of the gene-level test cases and the
# whole expected tables of the cases that read it.  Base R only.
# Run from this folder:  Rscript make_genesmall.R
#
# 12 unrelated samples (S12 without phenotype), a quantitative phenotype in
# the PED file, 9 variants: v1-v4 on chromosome 1, v5-v6 on 2, x1-x2 on X,
# v7 on 3.  x2 and v7 are carried by S12 alone; v4 is missing for S2 and S7.
# Genes (genes.txt, list form):
#   G1  v1 v2 v3   a singleton (v3)
#   G2  v4 v5      two imputed genotypes, two chromosomes (CHR is the first's)
#   G3  x2 v6 x1   x2 is on X and no kept sample carries it: not selected;
#                  v6 and x1 lie on chromosome 2 and X, which no one
#                  genotype model of CMC and collapsing takes: NA
#   G4  x2         no selected variant: no row, listed in gene.fail.lst
#   G5  v7         autosomal without a kept carrier: selected, no statistic
#   a/b v1 v5      a name that is no file name
#   a_b v2
# Under --indep, --nolmm and --noweight the statistics have closed forms:
# STAT_CMC = n r^2 (r the correlation of the carrier indicator with y) and
# STAT_CLP = (n - 1) r^2 (r that of the allele count); ClpAVY is the sum of
# (y - mean y) times the allele count over its standard deviation.
here <- getwd()
cases <- file.path(dirname(here), "cases")
fmt <- function(x) ifelse(is.na(x), "NA", sprintf("%.6g", x))

samples <- paste0("S", 1:12)
sex <- rep(c(1, 2), 6)
y <- c(1.21, -0.53, 0.37, 2.14, -1.08, 0.82, 1.55, -0.27, 0.64, -1.93, 0.45, -9)
vars <- data.frame(chr = c(1, 1, 1, 1, 2, 2, 23, 23, 3), name = c(paste0("v", 1:6), "x1", "x2", "v7"),
                   pos = c(100, 200, 300, 400, 150, 250, 500, 600, 100), stringsAsFactors = FALSE)
# Minor-allele counts, sample by variant (NA missing); males carry nothing on X.
g <- rbind(
  S1  = c(1, 0, 0, 0, 0, 1, 0, 0, 0),
  S2  = c(0, 1, 0, NA, 1, 0, 1, 0, 0),
  S3  = c(0, 0, 1, 0, 0, 0, 0, 0, 0),
  S4  = c(2, 0, 0, 1, 0, 0, 0, 0, 0),
  S5  = c(0, 1, 0, 0, 0, 1, 0, 0, 0),
  S6  = c(0, 0, 0, 0, 1, 0, 0, 0, 0),
  S7  = c(1, 0, 0, NA, 0, 0, 0, 0, 0),
  S8  = c(0, 0, 0, 0, 0, 0, 1, 0, 0),
  S9  = c(0, 1, 0, 1, 0, 0, 0, 0, 0),
  S10 = c(0, 0, 0, 0, 0, 0, 0, 0, 0),
  S11 = c(0, 0, 0, 0, 1, 0, 0, 0, 0),
  S12 = c(1, 0, 0, 0, 0, 0, 0, 2, 1))
colnames(g) <- vars$name

dir.create(file.path(here, "genesmall"), showWarnings = FALSE)
alleles <- function(x) ifelse(is.na(x), "0 0", ifelse(x == 0, "A A", ifelse(x == 1, "A C", "C C")))
ped <- sapply(seq_along(samples), function(i)
  paste(samples[i], samples[i], 0, 0, sex[i], y[i], paste(alleles(g[i, ]), collapse = " ")))
writeLines(ped, file.path(here, "genesmall", "s.ped"))
write.table(data.frame(vars$chr, vars$name, 0, vars$pos), file.path(here, "genesmall", "s.map"),
            sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE)
genes <- list(G1 = c("v1", "v2", "v3"), G2 = c("v4", "v5"), G3 = c("x2", "v6", "x1"), G4 = "x2", G5 = "v7",
              "a/b" = c("v1", "v5"), a_b = "v2")
writeLines(sapply(names(genes), function(n) paste(c(n, genes[[n]]), collapse = " ")),
           file.path(here, "genesmall", "genes.txt"))

# Founder frequencies (every sample is a founder): autosomes over two
# alleles per genotyped sample; only autosomal frequencies enter a value.
maf <- colSums(g, na.rm = TRUE) / (2 * colSums(!is.na(g)))
kept <- y != -9
n <- sum(k <- kept)
yk <- y[kept]

gene_row <- function(name) {
  listed <- genes[[name]]
  gk <- g[kept, listed, drop = FALSE]
  carried <- colSums(gk > 0, na.rm = TRUE) > 0
  auto <- vars$chr[match(listed, vars$name)] %in% 1:22
  sel <- listed[carried | auto]
  if (!length(sel)) return(NULL)
  gs <- gk[, sel, drop = FALSE]
  mac <- colSums(gs, na.rm = TRUE)
  pos <- vars$pos[match(sel, vars$name)]
  vals <- gs
  for (v in sel) vals[is.na(vals[, v]), v] <- 2 * maf[v]
  carrier <- as.numeric(rowSums(gs > 0, na.rm = TRUE) > 0)
  burden <- rowSums(vals)
  mixed <- length(unique(vars$chr[match(sel, vars$name)] == 23)) > 1
  cmc <- if (sd(carrier) > 0 && !mixed) n * cor(carrier, yk)^2 else NA
  clp <- if (sd(burden) > 0 && !mixed) (n - 1) * cor(burden, yk)^2 else NA
  score <- if (sd(burden) > 0 && !mixed) sum((yk - mean(yk)) * burden / sd(burden)) else NA
  chr1 <- vars$chr[match(listed[1], vars$name)]
  data.frame(CHR = ifelse(chr1 == 23, "X", chr1), GENE = name, NSAMP = n, SZSET = length(listed),
             NVARIANT = length(sel), NSINGLETON = sum(mac == 1), MAC = sum(mac), NIMP = sum(is.na(gs)),
             START = min(pos), END = max(pos), STAT_CMC = fmt(cmc),
             P_CMC = fmt(pchisq(cmc, 1, lower.tail = FALSE)), STAT_CLP = fmt(clp),
             P_CLP = fmt(pchisq(clp, 1, lower.tail = FALSE)), ClpAVY = fmt(score), stringsAsFactors = FALSE)
}
# Gene names in byte order.
order_c <- function(x) x[order(sapply(x, function(s) paste(sprintf("%03d", utf8ToInt(s)), collapse = "")))]
write_res <- function(case, names) {
  rows <- do.call(rbind, lapply(order_c(names), gene_row))
  dir.create(file.path(cases, case), showWarnings = FALSE)
  write.table(rows, file.path(cases, case, "table.r.gene.res"), sep = "\t", quote = FALSE, row.names = FALSE)
}
write_res("genetest_counts", names(genes))
# gene.fail.lst: a table of the gene and its reason, which holds spaces.
write_fail <- function(case, rows) {
  write.table(rows, file.path(cases, case, "table.r.gene.fail.lst"), sep = "\t", quote = FALSE, row.names = FALSE)
}
mixed <- "variants on the X chromosome and on others, which no one genotype model fits"
mixed_g3 <- data.frame(GENE = "G3", REASON = paste0("CMC: ", mixed, "; collapsing: ", mixed))
no_variant <- data.frame(GENE = "G4", REASON = "no variant on an autosome, and no kept sample carries a minor allele at the others")
write_fail("genetest_counts", rbind(mixed_g3, no_variant, data.frame(GENE = "G5",
           REASON = "CMC: no sample carries a minor allele; collapsing: the burden does not vary")))
# G5 falls below --gsmacthr, a choice of the run and no failure.
write_res("genetest_gsmacthr", setdiff(names(genes), "G5"))
write_fail("genetest_gsmacthr", rbind(mixed_g3, no_variant))

# --makegeno: the genotypes of the selected variants (a missing one as
# twice the frequency) under the kept samples' IIDs.
geno_file <- function(name, file) {
  listed <- genes[[name]]
  gk <- g[kept, listed, drop = FALSE]
  auto <- vars$chr[match(listed, vars$name)] %in% 1:22
  sel <- listed[colSums(gk > 0, na.rm = TRUE) > 0 | auto]
  lines <- paste0(paste(samples[kept], collapse = "\t"), "\t")
  for (v in sel) {
    x <- gk[, v]; x[is.na(x)] <- 2 * maf[v]
    lines <- c(lines, paste0(paste(fmt(x), collapse = "\t"), "\t"))
  }
  writeLines(lines, file.path(cases, "genetest_makegeno", file))
}
dir.create(file.path(cases, "genetest_makegeno"), showWarnings = FALSE)
geno_file("G2", "table.r.G2.geno")
geno_file("G3", "table.r.G3.geno")
geno_file("a/b", "table.r.a_b_2.geno")
geno_file("a_b", "table.r.a_b.geno")
