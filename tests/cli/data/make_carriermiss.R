# Builds the shared dataset "carriermiss" of check_carrier_frequency.sh:
# unrelated samples with missing calls, whose GRM centred on their own allele
# frequencies gives CMC's weights w = Phi^-1 1 / 1'Phi^-1 1 along the
# directions where its sampling noise brought it near 0.
# Run from this folder:  Rscript make_carriermiss.R   (needs plink1.9 and plink2)
#
# u.bed/bim/fam: 120 unrelated samples, 160 common markers (frequencies 0.1
# to 0.5) and 20 genes G01-G20 of 3 to 8 rare variants (0.01 to 0.05); 2% of
# all calls missing.  u.pheno: Q, a trait of pure noise (4 decimals).
# u.rel.gz, u.rel.id: plink2 --make-rel square of the common markers as
# plink2 writes it (six digits; each pair over the markers both samples
# observe), gzip-compressed.
# u.cmc.tsv: per gene, from the definitions over the GRM Phi as read:
# a = w'c, the share of the samples that carry, the gap between them in
# standard deviations of CMC's null variance a (1 - a) u'Phi u (u = 1/n - w)
# and of a (1 - a) u'u (the identity, the relatedness of unrelated samples,
# under which the carriers of different samples are independent), and P_CMC
# of Q as it is (--nolmm): t = Q - w (1'Q), statistic (t'c)^2 / (a (1 - a)
# (Q'Phi Q - (1'Q)^2 / 1'Phi^-1 1)).
# check_carrier_frequency.sh writes the GRM at 4, 5 and 17 digits itself.
set.seed(8)
here <- getwd()
out <- file.path(here, "carriermiss")
dir.create(out, showWarnings = FALSE)
call <- function(g) ifelse(is.na(g), "0 0", ifelse(g == 0, "A A", ifelse(g == 1, "A G", "G G")))
n <- 120; Mc <- 160; ng <- 20
gs <- sample(3:8, ng, TRUE); Mr <- sum(gs)
p <- c(runif(Mc, 0.1, 0.5), runif(Mr, 0.01, 0.05))
G <- matrix(rbinom(n * (Mc + Mr), 2, rep(p, each = n)), n)
G[runif(length(G)) < 0.02] <- NA
uid <- sprintf("U%03d", 1:n)
setwd(out)
write.table(cbind(uid, uid, 0, 0, sample(1:2, n, TRUE), -9, matrix(call(G), n)), "u.ped", quote = FALSE,
            row.names = FALSE, col.names = FALSE)
nm <- c(sprintf("c%03d", 1:Mc), sprintf("r%03d", 1:Mr))
write.table(data.frame(1, nm, 0, 1000 * seq_along(nm)), "u.map", quote = FALSE, row.names = FALSE, col.names = FALSE)
st <- cumsum(c(0, gs))
genes <- lapply(1:ng, function(k) nm[Mc + st[k] + 1:gs[k]]); names(genes) <- sprintf("G%02d", 1:ng)
writeLines(sapply(names(genes), function(g) paste(c(g, genes[[g]]), collapse = " ")), "genes.txt")
q <- round(rnorm(n), 4)
write.table(data.frame(FID = uid, IID = uid, Q = sprintf("%.4f", q)), "u.pheno", quote = FALSE, row.names = FALSE)
writeLines(nm[1:Mc], "common.txt")
run <- function(...) stopifnot(system(paste(...), ignore.stdout = TRUE) == 0)
run("plink1.9 --file u --make-bed --out u")
run("plink2 --bfile u --extract common.txt --make-rel square --out u")

Phi <- unname(as.matrix(read.table("u.rel")))
x <- solve(Phi, rep(1, n)); tot <- sum(x); w <- x / tot; u <- 1 / n - w
carrier <- sapply(genes, function(g) as.numeric(rowSums(G[, match(g, nm), drop = FALSE] > 0, na.rm = TRUE) > 0))
a <- colSums(w * carrier); share <- colMeans(carrier)
tq <- q - w * sum(q); s2 <- sum(q * (Phi %*% q)) - sum(q)^2 / tot
stat <- colSums(tq * carrier)^2 / (a * (1 - a) * s2)
write.table(data.frame(GENE = names(genes), A = sprintf("%.6g", a), SHARE = sprintf("%.6g", share),
                       Z_GRM = sprintf("%.3g", (share - a) / sqrt(a * (1 - a) * sum(u * (Phi %*% u)))),
                       Z_IDENTITY = sprintf("%.3g", (share - a) / sqrt(a * (1 - a) * sum(u^2))),
                       P_CMC = sprintf("%.17g", pchisq(stat, 1, lower.tail = FALSE))),
            "u.cmc.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
# The gap u'c of carriers independent between the samples (the truth for
# unrelated samples), drawn 20,000 times at a = 0.3: its standard deviation
# is the identity's, not Phi's (printed; 0.0079, 0.0079 and 0.0010).
set.seed(1)
draws <- replicate(20000, sum(u * rbinom(n, 1, 0.3)))
cat(sprintf("the gap's SD over draws %.2g; by the identity %.2g; by Phi %.2g\n", sd(draws),
            sqrt(0.21 * sum(u^2)), sqrt(0.21 * sum(u * (Phi %*% u)))))
run("gzip -nf u.rel")
invisible(file.remove(c("u.ped", "u.map", "u.log", "common.txt")))
invisible(file.remove(list.files(pattern = "^u\\.(nosex|hh)$")))
setwd(here)
