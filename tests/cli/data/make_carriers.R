# Builds the shared dataset "carriers" of check_carrier_frequency.sh: CMC's
# carrier frequency weighted by the relatedness, where rounding alone would
# make it 1 or 0, and a relatedness that gives the constant vector no weight.
# Run from this folder:  Rscript make_carriers.R   (needs plink1.9 and plink2)
#
# fam.bed/bim/fam: 40 nuclear families (father, mother, two children) and a
# founder S01 without a phenotype; a trait of pure noise (4 decimals) in the
# FAM file.  Children get one allele of each parent by Mendel's rules.
#   EVERYFOUNDER  80 variants: founder k carries variant k, once; every
#                 founder carries one, and each child the variants the draws
#                 pass on.
#   DENOVO        one variant carried by S01 (so that its founder frequency
#                 is above 0) and, de novo, by F05_C1 alone of the kept samples.
#   SOME          10 variants of founder frequency about 0.02, passed on.
# fam.cmc.tsv: CMC of SOME and of EVERYFOUNDER under --indep, from the
# definitions: the trait as it is (--nolmm), the pedigree relatedness Phi
# (--kinship) or the identity (--indep); w = Phi^-1 1 / 1'Phi^-1 1 over the
# kept samples, a = w'c, t = y - w (1'y), statistic (t'c)^2 / (a (1 - a)
# (y'Phi y - (1'y)^2 / 1'Phi^-1 1)).  Under the pedigree w is 1/80 on each
# founder and exactly 0 on each child, so a of EVERYFOUNDER is exactly 1 and
# a of DENOVO exactly 0: CMC has no statistic there.
#
# grm.bed/bim/fam, grm.pheno, grm.genes.txt: 120 unrelated samples, 400
# common markers (frequencies 0.1 to 0.5) and 12 genes of 8 rare variants
# (0.005 to 0.03), no call missing; Q a trait of mean 5, QC a centred one
# (values in adjacent pairs v, -v, so that it sums to exactly 0).
# grm.rel.gz and grm.rel.id: plink2 --make-rel square of the common markers
# of exactly these samples, centred on their allele frequencies (the
# constant vector lies in its null space), gzip-compressed.
set.seed(4041)
here <- getwd()
out <- file.path(here, "carriers")
dir.create(out, showWarnings = FALSE)
call <- function(g) ifelse(g == 0, "A A", ifelse(g == 1, "A G", "G G"))
run <- function(...) stopifnot(system(paste(...), ignore.stdout = TRUE) == 0)

# --- the families --------------------------------------------------------------------------
nf <- 40; nsome <- 10
fid <- c(rep(sprintf("F%02d", 1:nf), each = 4), "S01")
role <- c(rep(c("P", "M", "C1", "C2"), nf), "S")
iid <- c(paste0(rep(sprintf("F%02d", 1:nf), each = 4), "_", role[1:(4 * nf)]), "S01")
kid <- role %in% c("C1", "C2")
father <- ifelse(kid, paste0(fid, "_P"), "0"); mother <- ifelse(kid, paste0(fid, "_M"), "0")
n <- length(iid)
M <- 2 * nf + 1 + nsome
hap <- array(0L, c(n, 2, M))
for (f in 1:nf) {
	p <- 4 * (f - 1) + 1; m <- p + 1
	hap[p, 1, 2 * f - 1] <- 1L; hap[m, 1, 2 * f] <- 1L
	q <- 0.02
	hap[c(p, m), , 2 * nf + 1 + 1:nsome] <- rbinom(2 * 2 * nsome, 1, q)
	for (k in 2:3) for (v in 1:M) {
		hap[p + k, 1, v] <- hap[p, sample(2, 1), v]
		hap[p + k, 2, v] <- hap[m, sample(2, 1), v]
	}
}
dn <- 2 * nf + 1
hap[n, 1, dn] <- 1L
c1 <- which(iid == "F05_C1"); hap[c1, 1, dn] <- 1L
G <- hap[, 1, ] + hap[, 2, ]
y <- round(rnorm(n), 4); y[n] <- -9
write.table(cbind(fid, iid, father, mother, ifelse(role %in% c("P", "C1"), 1, 2), y, matrix(call(G), n)),
            file.path(out, "fam.ped"), quote = FALSE, row.names = FALSE, col.names = FALSE)
vname <- c(sprintf("f%02d", 1:(2 * nf)), "d1", sprintf("s%02d", 1:nsome))
write.table(data.frame(1, vname, 0, 1000 * (1:M)), file.path(out, "fam.map"), quote = FALSE, row.names = FALSE,
            col.names = FALSE)
writeLines(c(paste(c("EVERYFOUNDER", vname[1:(2 * nf)]), collapse = " "), "DENOVO d1",
             paste(c("SOME", vname[dn + 1:nsome]), collapse = " ")), file.path(out, "fam.genes.txt"))
setwd(out)
run("plink1.9 --file fam --make-bed --out fam")
invisible(file.remove(c("fam.ped", "fam.map", "fam.log")))
invisible(file.remove(list.files(pattern = "^fam\\.(nosex|hh)$")))

# CMC of the definitions over the kept samples (S01 has no phenotype).
keep <- 1:(n - 1)
cmc <- function(carrier, Phi, yk) {
	one <- rep(1, length(yk)); x <- solve(Phi, one); tot <- sum(x); w <- x / tot
	a <- sum(w * carrier); t <- yk - w * sum(yk)
	s2 <- sum(yk * (Phi %*% yk)) - sum(yk)^2 / tot
	stat <- sum(t * carrier)^2 / (a * (1 - a) * s2)
	c(a = a, stat = stat, p = pchisq(stat, 1, lower.tail = FALSE))
}
Phi <- kronecker(diag(nf), matrix(c(1, 0, .5, .5, 0, 1, .5, .5, .5, .5, 1, .5, .5, .5, .5, 1), 4))
carrier <- function(v) as.numeric(rowSums(G[keep, v, drop = FALSE]) > 0)
rows <- rbind(c("SOME", "kinship", cmc(carrier(dn + 1:nsome), Phi, y[keep])),
              c("SOME", "indep", cmc(carrier(dn + 1:nsome), diag(length(keep)), y[keep])),
              c("EVERYFOUNDER", "kinship", cmc(carrier(1:(2 * nf)), Phi, y[keep])),
              c("EVERYFOUNDER", "indep", cmc(carrier(1:(2 * nf)), diag(length(keep)), y[keep])))
write.table(data.frame(GENE = rows[, 1], RELATEDNESS = rows[, 2], A = sprintf("%.17g", as.numeric(rows[, 3])),
                       STAT_CMC = sprintf("%.17g", as.numeric(rows[, 4])), P_CMC = sprintf("%.17g", as.numeric(rows[, 5]))),
            "fam.cmc.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

# --- unrelated samples and a GRM centred on them --------------------------------------------
nu <- 120; Mc <- 400; ng <- 12; Mr <- 8 * ng
p <- c(runif(Mc, 0.1, 0.5), runif(Mr, 0.005, 0.03))
Gu <- matrix(rbinom(nu * (Mc + Mr), 2, rep(p, each = nu)), nu)
uid <- sprintf("U%03d", 1:nu)
write.table(cbind(uid, uid, 0, 0, sample(1:2, nu, TRUE), -9, matrix(call(Gu), nu)), "grm.ped", quote = FALSE,
            row.names = FALSE, col.names = FALSE)
uname <- c(sprintf("c%03d", 1:Mc), sprintf("r%02d", 1:Mr))
write.table(data.frame(1, uname, 0, 1000 * seq_along(uname)), "grm.map", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
writeLines(sapply(1:ng, function(k) paste(c(sprintf("G%02d", k), uname[Mc + 8 * (k - 1) + 1:8]), collapse = " ")),
           "grm.genes.txt")
v <- round(abs(rnorm(nu / 2)), 4)
qc <- as.vector(rbind(v, -v))
write.table(data.frame(FID = uid, IID = uid, Q = round(5 + rnorm(nu), 4), QC = sprintf("%.4f", qc)), "grm.pheno",
            quote = FALSE, row.names = FALSE)
writeLines(uname[1:Mc], "common.txt")
run("plink1.9 --file grm --make-bed --out grm")
run("plink2 --bfile grm --extract common.txt --make-rel square --out grm")
run("gzip -nf grm.rel")
invisible(file.remove(c("grm.ped", "grm.map", "common.txt", "grm.log")))
invisible(file.remove(list.files(pattern = "^grm\\.(nosex|hh)$")))
setwd(here)
