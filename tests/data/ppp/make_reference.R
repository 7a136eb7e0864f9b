# Reference PPP coefficients, standard deviations, relatedness selection and
# standardised genotypes for the dataset in pedigree.txt, computed directly
# from their definitions.  Run from this folder:
#   Rscript make_reference.R
# Writes pedigree.txt (the input), ppp_expected.txt, z_expected.txt and
# male_het_expected.txt (heterozygous male calls on X and Y in the dataset).
set.seed(20261214)

n_autosome <- 22
# Pedigree: six families of father, mother, son and daughter, then six
# unrelated founders (two males, two females, two of unknown sex).
ped <- data.frame(fid = character(), iid = character(), fa = character(), mo = character(),
                  sex = integer(), stringsAsFactors = FALSE)
for (f in 1:6) {
  fid <- sprintf("F%d", f)
  ped[nrow(ped) + 1, ] <- list(fid, paste0(fid, "_P"), "0", "0", 1L)
  ped[nrow(ped) + 1, ] <- list(fid, paste0(fid, "_M"), "0", "0", 2L)
  ped[nrow(ped) + 1, ] <- list(fid, paste0(fid, "_S"), paste0(fid, "_P"), paste0(fid, "_M"), 1L)
  ped[nrow(ped) + 1, ] <- list(fid, paste0(fid, "_D"), paste0(fid, "_P"), paste0(fid, "_M"), 2L)
}
for (u in 1:6) ped[nrow(ped) + 1, ] <- list(sprintf("U%d", u), sprintf("U%d", u), "0", "0", c(1L, 1L, 2L, 2L, 0L, 0L)[u])
n <- nrow(ped)
founder <- ped$fa == "0"
sexcode <- ifelse(ped$sex %in% c(1L, 2L), ped$sex, -9L)

# Variants in PLINK's numbering: autosomes 1-3, 23 (X), 24 (Y), 25 (the
# pseudo-autosomal XY, diploid in both sexes, counted as an autosome) and
# unplaced (-1).
chr <- c(rep(1L, 12), rep(2L, 10), rep(3L, 8), rep(25L, 3), rep(23L, 3), rep(24L, 2), rep(-1L, 2))
V <- length(chr)
kind <- ifelse(chr == 23L, "X", ifelse(chr == 24L, "Y", "A"))

# Frequencies spread over (0, 1), a few rare ones so that --cormaf excludes some.
q <- c(runif(V - 6, 0.02, 0.98), 0.01, 0.02, 0.03, 0.97, 0.99, 0.6)
g <- matrix(0L, n, V)
# A male's X and Y calls are written as PLINK writes them: homozygous, 0 or 2.
for (j in 1:V) {
  haploid <- kind[j] != "A" & sexcode == 1L
  g[, j] <- ifelse(haploid, 2L * rbinom(n, 1, q[j]), rbinom(n, 2, q[j]))
}
g[matrix(runif(n * V) < 0.06, n, V)] <- NA
# PLINK leaves a female's Y missing; a few heterozygous male X and Y calls
# (founders and others), which count as missing where males carry one copy.
g[sexcode == 2L, kind == "Y"] <- NA
xcol <- which(kind == "X"); ycol <- which(kind == "Y")
g[cbind(c(1L, 5L, 3L, 21L, 9L), c(xcol[1], xcol[1], xcol[2], xcol[3], ycol[1]))] <- 1L

writeLines(c(paste(c("CHR", chr), collapse = " "),
             sprintf("%s %s %s %s %d %s", ped$fid, ped$iid, ped$fa, ped$mo, ped$sex,
                     apply(g, 1, function(r) paste(ifelse(is.na(r), ".", r), collapse = "")))),
           "pedigree.txt")

# The dataset's frequency pass flips every variant whose founders carry
# allele 2 more often than not (codes counted as copies, sex ignored):
# allele 1 becomes allele 2 and the stored codes become 2 - g.
flipped <- logical(V)
for (j in 1:V) {
  x <- g[founder, j]
  x <- x[!is.na(x)]
  flipped[j] <- length(x) > 0 && sum(x) / (2 * length(x)) > 0.5
}

# Founder alleles of allele 2 as loaded (s) among the alleles observed (a):
# a male carries one X allele and a female two; only males count on Y.  A
# male's coded 2 is his one copy and his heterozygous call is missing.  For
# a flipped variant the new allele 2 is the other allele: a - s copies.
p <- sd <- numeric(V)
for (j in 1:V) {
  obs <- founder & !is.na(g[, j])
  male <- obs & sexcode == 1L & g[, j] != 1L
  female <- obs & sexcode == 2L
  if (kind[j] == "X") {
    s <- sum(g[male, j] / 2) + sum(g[female, j]); a <- sum(male) + 2 * sum(female); m <- 1
  } else if (kind[j] == "Y") {
    s <- sum(g[male, j] / 2); a <- sum(male); m <- 1
  } else {
    s <- sum(g[obs, j]); a <- 2 * sum(obs); m <- 2
  }
  if (flipped[j]) s <- a - s
  p[j] <- (s + 0.5) / (a + 1)
  sd[j] <- sqrt(m * p[j] * (1 - p[j]))
}
g[, flipped] <- 2L - g[, flipped]
selected <- p > 0.05 & p <= 1 & chr <= n_autosome
male_het <- sum(g[sexcode == 1L, kind != "A"] == 1L, na.rm = TRUE)

z <- matrix(0, n, V)
for (j in which(selected)) {
  zj <- (g[, j] - 2 * p[j]) / sd[j]
  zj[is.na(zj)] <- 0
  z[, j] <- zj
}

writeLines(sprintf("%d", male_het), "male_het_expected.txt")
write.table(data.frame(variant = 0:(V - 1), p = sprintf("%.17g", p), sd = sprintf("%.17g", sd),
                       selected = as.integer(selected), flipped = as.integer(flipped)),
            "ppp_expected.txt", sep = "\t", quote = FALSE, row.names = FALSE)
write.table(matrix(sprintf("%.17g", z), n, V), "z_expected.txt", sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
