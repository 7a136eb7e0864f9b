# Makes the example data of scripts/example.sh: a family study small enough
# for a gene-level run of a few seconds.
# Run from this folder:  Rscript make_example.R   (needs plink1.9)
#
# study.bed/.bim/.fam  120 nuclear families (two founders, two children) and
#                      40 unrelated samples (520 samples); 300 genes of 2 to
#                      10 rare variants (founder frequencies 0.005 to 0.05)
#                      passed down the pedigrees, about 1% of the calls missing
# study.pheno          FID IID TRAIT AGE STATUS: a quantitative trait with
#                      heritability about 0.5 and an age effect; rare variants
#                      of GENE007 and GENE150 raise it; STATUS is the binary
#                      trait of TRAIT cut at its 70th percentile (2 case, 1
#                      control)
# genes.txt            the gene list, one gene a line: its name, then its variants
set.seed(11)
n_fam <- 120; n_single <- 40
fid <- c(rep(sprintf("FAM%03d", 1:n_fam), each = 4), sprintf("IND%02d", 1:n_single))
role <- c("F", "M", "C1", "C2")
iid <- c(paste0(rep(sprintf("FAM%03d", 1:n_fam), each = 4), "_", role), sprintf("IND%02d", 1:n_single))
n <- length(iid)
kid <- c(rep(role %in% c("C1", "C2"), n_fam), rep(FALSE, n_single))
father <- ifelse(kid, sub("_C[12]$", "_F", iid), "0"); mother <- ifelse(kid, sub("_C[12]$", "_M", iid), "0")
sex <- c(as.vector(sapply(1:n_fam, function(f) c(1, 2, sample(1:2, 2, TRUE)))), rep(1:2, n_single / 2))

# Gene dropping: founders under Hardy-Weinberg, children one allele of each parent.
drop_gene <- function(q) {
  g <- matrix(0L, length(q), n)
  for (f in 1:n_fam) {
    ix <- (f - 1) * 4
    pa <- cbind(rbinom(length(q), 1, q), rbinom(length(q), 1, q))
    ma <- cbind(rbinom(length(q), 1, q), rbinom(length(q), 1, q))
    g[, ix + 1] <- rowSums(pa); g[, ix + 2] <- rowSums(ma)
    for (c in 3:4) g[, ix + c] <- pa[cbind(seq_along(q), sample(2, length(q), TRUE))] +
                                ma[cbind(seq_along(q), sample(2, length(q), TRUE))]
  }
  g[, (4 * n_fam + 1):n] <- matrix(rbinom(length(q) * n_single, 2, q), length(q))
  g
}
n_gene <- 300
sizes <- sample(2:10, n_gene, TRUE)
codes <- NULL; gene_of <- integer(0)
for (j in 1:n_gene) {
  codes <- rbind(codes, drop_gene(runif(sizes[j], 0.005, 0.05)))
  gene_of <- c(gene_of, rep(j, sizes[j]))
}
founder <- father == "0"
for (v in seq_len(nrow(codes))) if (sum(codes[v, founder]) == 0) codes[v, sample(which(founder), 1)] <- 1L

# The trait: polygenic (shared within families) plus noise, an age effect
# and the effects of two genes' carriers.
fam_effect <- rep(rnorm(n_fam + n_single), c(rep(4, n_fam), rep(1, n_single)))
age <- round(runif(n, 20, 70))
carrier <- function(j) as.numeric(colSums(codes[gene_of == j, , drop = FALSE]) > 0)
trait <- round(10 + 0.03 * age + 0.7 * fam_effect + rnorm(n, sd = 0.7) + 1.0 * carrier(7) + 0.8 * carrier(150), 3)

miss <- matrix(runif(length(codes)) < 0.01, nrow(codes))
calls <- ifelse(miss, "0 0", ifelse(codes == 0, "A A", ifelse(codes == 1, "A G", "G G")))
tmp <- tempfile()
writeLines(sapply(1:n, function(i) paste(fid[i], iid[i], father[i], mother[i], sex[i], -9,
                                         paste(calls[, i], collapse = " "))), paste0(tmp, ".ped"))
vname <- sprintf("var%04d", seq_len(nrow(codes)))
chr <- ifelse(gene_of <= 150, 1, 2)
write.table(data.frame(chr, vname, 0, 1000 * seq_along(vname)), paste0(tmp, ".map"), quote = FALSE,
            row.names = FALSE, col.names = FALSE)
stopifnot(system(paste("plink1.9 --file", tmp, "--make-bed --out study > /dev/null")) == 0)
unlink(c("study.log", "study.nosex"))
# No draw after the genotypes and the trait: the binary trait is TRAIT's top 30%.
status <- ifelse(trait > quantile(trait, 0.7), 2, 1)
write.table(data.frame(FID = fid, IID = iid, TRAIT = trait, AGE = age, STATUS = status), "study.pheno", quote = FALSE,
            row.names = FALSE)
writeLines(sapply(1:n_gene, function(j) paste(c(sprintf("GENE%03d", j), vname[gene_of == j]), collapse = " ")),
           "genes.txt")
