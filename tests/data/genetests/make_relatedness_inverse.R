# Reference inverses of the relatedness for the gene-level test set-up,
# computed with R's own solve() and MASS::ginv().
# Run from this folder:  Rscript make_relatedness_inverse.R
#
# relinv.indefinite.phi.tsv  an empirical relatedness of 40 samples from 30
#                            variants: off the diagonal the mean product of
#                            the standardised genotypes, on it 1 plus the mean
#                            of the diagonal terms over every variant (the
#                            program's replaced diagonal), so that it is
#                            indefinite;
# relinv.singular.phi.tsv    a pedigree relatedness of 12 samples whose
#                            parents of the first family are one person's
#                            two records and whose singletons U1 and U2 are
#                            identical twins: singular, not indefinite;
# relinv.<name>.inv.tsv      the inverse (solve) and the Moore-Penrose
#                            inverse (MASS::ginv), every cell i <= j;
# relinv.expected.tsv        per matrix the number of negative eigenvalues,
#                            the smallest one, the number of zero ones (at most
#                            1e-12 in size) and c = 1 / (1' Phi^+ 1).
source("common.R")
suppressMessages(library(MASS))

write_inverse <- function(name, phi, inv) {
  write_phi(paste0("relinv.", name, ".phi.tsv"), phi)
  n <- nrow(inv)
  ij <- which(upper.tri(inv, diag = TRUE), arr.ind = TRUE)
  ij <- ij[order(ij[, 1], ij[, 2]), , drop = FALSE]
  write.table(data.frame(i = ij[, 1] - 1, j = ij[, 2] - 1, inv = fmt(inv[ij])), paste0("relinv.", name, ".inv.tsv"),
              sep = "\t", quote = FALSE, row.names = FALSE)
  e <- eigen(phi, symmetric = TRUE, only.values = TRUE)$values
  data.frame(key = paste0(name, ".", c("negative", "smallest", "zero", "c")),
             value = fmt(c(sum(e < -1e-12), min(e), sum(abs(e) <= 1e-12), 1 / sum(inv))))
}

set.seed(11)
n <- 40; m <- 30
p0 <- runif(m, 0.05, 0.5)
g <- sapply(p0, function(q) rbinom(n, 2, q))
p <- colMeans(g) / 2
stopifnot(all(p > 0 & p < 1))
z <- sweep(sweep(g, 2, 2 * p), 2, sqrt(2 * p * (1 - p)), "/")
emp <- tcrossprod(z) / m
term <- sweep(g^2 - sweep(g, 2, 1 + 2 * p, "*"), 2, 2 * p^2, "+")
term <- sweep(term, 2, 2 * p * (1 - p), "/")
diag(emp) <- 1 + rowMeans(term)
e <- eigen(emp, symmetric = TRUE, only.values = TRUE)$values
stopifnot(min(e) < -0.1, min(abs(e)) > 1e-3)
out <- write_inverse("indefinite", emp, solve(emp))

ped <- matrix(0, 12, 12)
fam <- matrix(c(1, 0, .5, .5, 0, 1, .5, .5, .5, .5, 1, .5, .5, .5, .5, 1), 4)
ped[1:4, 1:4] <- fam
ped[5:8, 5:8] <- fam
diag(ped)[9:12] <- 1
ped[1, 2] <- ped[2, 1] <- 1   # F1's parents: one person
ped[9, 10] <- ped[10, 9] <- 1 # U1 and U2: identical twins
stopifnot(all(ped[1, ] == ped[2, ]), all(ped[9, ] == ped[10, ]))
out <- rbind(out, write_inverse("singular", ped, ginv(ped)))
write.table(out, "relinv.expected.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
