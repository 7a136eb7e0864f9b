# Builds the shared dataset "hybridfam": a family study with common markers,
# for --hybrid's values between families and for CMC's carriers against its
# null variance.  Run from this folder:  Rscript make_hybridfam.R
# (needs plink1.9).
#
# h.bed/bim/fam: 40 nuclear families (father, mother, two children: 160
# samples) and a founder S01 without a phenotype; children get one allele of
# each parent by Mendel's rules.
#   c0001-c3600  common markers, founder frequencies 0.4 to 0.5
#   c3601-c4000  400 markers of founder frequencies 0.08 to 0.14: --cormaf
#                "(0.05,0.25]" takes them alone
#   SHIFTED      one variant at which 78 of the 80 founders are heterozygous
#                (a call that is wrong in nearly every founder): their
#                children carry it with probability 3/4 or 1/2
#   EVERYFOUNDER one variant at which every founder is heterozygous
#   DENOVO       one variant that child F07_C2 alone of the kept samples
#                carries, and S01 (so that its founder frequency is above 0)
#   G01-G10      8 rare variants each (founder frequencies 0.01 to 0.04)
# h.pheno: Q, a trait of pure noise (4 decimals), missing for S01.
# h.gap.tsv: under the pedigree's relatedness Phi (the kept samples), CMC's
# weighted carrier frequency a = w'c (w = Phi^-1 1 / 1'Phi^-1 1: 1/80 on
# each founder, 0 on each child), the share of the samples that carry and
# the gap between them in standard deviations of the model,
# (share - a) / sqrt(a (1 - a) u'Phi u) with u = 1/n - w, for every gene.
set.seed(8990)
out <- file.path(getwd(), "hybridfam")
dir.create(out, showWarnings = FALSE)
call <- function(g) ifelse(g == 0, "A A", ifelse(g == 1, "A G", "G G"))

nf <- 40; n <- 4 * nf + 1
fid <- c(rep(sprintf("F%02d", 1:nf), each = 4), "S01")
role <- c(rep(c("P", "M", "C1", "C2"), nf), "S")
iid <- c(paste0(fid[1:(4 * nf)], "_", role[1:(4 * nf)]), "S01")
kid <- role %in% c("C1", "C2")
father <- ifelse(kid, paste0(fid, "_P"), "0"); mother <- ifelse(kid, paste0(fid, "_M"), "0")
founder <- which(!kid)
q <- c(runif(3600, 0.4, 0.5), runif(400, 0.08, 0.14), 0, 0, 0, runif(80, 0.01, 0.04))
M <- length(q)
hap <- array(0L, c(n, 2, M))
for (i in founder) hap[i, , ] <- matrix(rbinom(2 * M, 1, rep(q, each = 2)), 2)
shifted <- 4001; every <- 4002; denovo <- 4003
hap[founder, 1, shifted] <- 1L; hap[founder[c(11, 50)], 1, shifted] <- 0L
hap[founder, 1, every] <- 1L
for (f in 1:nf) {
	p <- 4 * (f - 1) + 1; m <- p + 1
	for (k in 2:3) for (v in 1:M) {
		hap[p + k, 1, v] <- hap[p, sample(2, 1), v]
		hap[p + k, 2, v] <- hap[m, sample(2, 1), v]
	}
}
hap[which(iid == "F07_C2"), 1, denovo] <- 1L
hap[n, , denovo] <- c(1L, 0L)
G <- hap[, 1, ] + hap[, 2, ]
vname <- c(sprintf("c%04d", 1:4000), "s1", "e1", "d1", sprintf("r%02d", 1:80))
write.table(cbind(fid, iid, father, mother, ifelse(role %in% c("P", "C1"), 1, 2), -9, matrix(call(G), n)),
            file.path(out, "h.ped"), quote = FALSE, row.names = FALSE, col.names = FALSE)
write.table(data.frame(c(rep(2:22, length.out = 4000), rep(1, 83)), vname, 0, 1000 * (1:M)), file.path(out, "h.map"),
            quote = FALSE, row.names = FALSE, col.names = FALSE)
genes <- c(list(SHIFTED = "s1", EVERYFOUNDER = "e1", DENOVO = "d1"),
           setNames(lapply(1:10, function(k) vname[4003 + 8 * (k - 1) + 1:8]), sprintf("G%02d", 1:10)))
writeLines(sapply(names(genes), function(g) paste(c(g, genes[[g]]), collapse = " ")), file.path(out, "genes.txt"))
write.table(data.frame(FID = fid, IID = iid, Q = c(sprintf("%.4f", rnorm(n - 1)), "-9")), file.path(out, "h.pheno"),
            quote = FALSE, row.names = FALSE)

keep <- 1:(4 * nf); nk <- length(keep)
Phi <- kronecker(diag(nf), matrix(c(1, 0, .5, .5, 0, 1, .5, .5, .5, .5, 1, .5, .5, .5, .5, 1), 4))
x <- solve(Phi, rep(1, nk)); w <- x / sum(x); u <- 1 / nk - w
gap <- sum(u * (Phi %*% u))
gaps <- t(sapply(names(genes), function(g) {
	carrier <- as.numeric(rowSums(G[keep, match(genes[[g]], vname), drop = FALSE]) > 0)
	a <- sum(w * carrier); share <- mean(carrier)
	c(a = a, share = share, z = (share - a) / sqrt(a * (1 - a) * gap))
}))
write.table(data.frame(GENE = rownames(gaps), A = sprintf("%.6g", gaps[, 1]), SHARE = sprintf("%.6g", gaps[, 2]),
                       Z = sprintf("%.3g", gaps[, 3])),
            file.path(out, "h.gap.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)

setwd(out)
stopifnot(system("plink1.9 --file h --make-bed --out h", ignore.stdout = TRUE) == 0)
invisible(file.remove(c("h.ped", "h.map", "h.log")))
invisible(file.remove(list.files(pattern = "^h\\.(nosex|hh)$")))
