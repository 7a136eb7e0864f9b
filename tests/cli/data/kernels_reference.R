# References of the relatedness kernels, independent of the program, from a
# PLINK text dataset (PED/MAP) and its BIM:
#   Rscript kernels_reference.R <prefix> <bim> <method> <out>
# over the autosomal variants.  A sample's code at a variant is its count of
# the allele the program counts: the BIM's fifth-column allele, or the other
# one when the founders carry it more than half the time.  p = (founder count
# + 0.5) / (2 founders observed + 1) and z = (code - 2 p) / sqrt(2 p (1 - p)),
# 0 where the call is missing.
#   pearson  cor(x, y, use = "pairwise.complete.obs") of the codes
#   ktau     the same with method = "kendall" (tau-b)
#   empktau  Kendall's tau-b of z (complete data)
#   medcor   the lower median of z_a z_b; on the diagonal 1 + the lower
#            median of the sample's terms p/(1-p) (code 0) or
#            (g^2 - (1+2p) g + 2p^2) / (2p(1-p))
# Written as the program's matrix text: IIDs then "%.10e" cells, each
# followed by a tab.
args <- commandArgs(TRUE)
ped <- read.table(paste0(args[1], ".ped"), colClasses = "character")
map <- read.table(paste0(args[1], ".map"))
bim <- read.table(args[2], colClasses = "character")
method <- args[3]
n <- nrow(ped)
founder <- ped$V3 == "0" & ped$V4 == "0"
auto <- which(map$V1 >= 1 & map$V1 <= 22)
G <- matrix(NA_real_, n, length(auto))
P <- numeric(length(auto))
for (k in seq_along(auto)) {
	v <- auto[k]
	a <- ped[[5 + 2 * v]]; b <- ped[[6 + 2 * v]]
	obs <- a != "0" & b != "0"
	al <- bim$V5[v]
	cnt <- (a == al) + (b == al)
	nf <- sum(founder & obs)
	s <- sum(cnt[founder & obs])
	if (s > nf) { cnt <- 2 - cnt; s <- 2 * nf - s }
	G[, k] <- ifelse(obs, cnt, NA)
	P[k] <- (s + 0.5) / (2 * nf + 1)
}
Z <- sweep(sweep(G, 2, 2 * P), 2, sqrt(2 * P * (1 - P)), "/")
Z[is.na(Z)] <- 0
lowmed <- function(x) sort(x)[floor((length(x) - 1) / 2) + 1]
M <- matrix(0, n, n)
for (i in seq_len(n)) for (j in seq_len(i)) {
	x <- G[i, ]; y <- G[j, ]
	r <- switch(method,
		pearson = cor(x, y, use = "pairwise.complete.obs"),
		ktau = cor(x, y, method = "kendall", use = "pairwise.complete.obs"),
		empktau = cor(Z[i, ], Z[j, ], method = "kendall"),
		medcor = lowmed(Z[i, ] * Z[j, ]))
	M[i, j] <- M[j, i] <- r
}
if (method == "medcor") for (i in seq_len(n)) {
	g <- G[i, ]; o <- !is.na(g)
	t <- ifelse(g[o] == 0, P[o] / (1 - P[o]), (g[o]^2 - (1 + 2 * P[o]) * g[o] + 2 * P[o]^2) / (2 * P[o] * (1 - P[o])))
	M[i, i] <- 1 + lowmed(t)
}
out <- file(args[4], "w")
cat(paste0(ped$V2, "\t", collapse = ""), "\n", file = out, sep = "")
for (i in seq_len(n)) cat(paste0(sprintf("%.10e", M[i, ]), "\t", collapse = ""), "\n", file = out, sep = "")
close(out)
