# Reference tables of the dataset's relatedness helpers, the inverse-normal
# transform and the missingness test.  Run from this folder: Rscript make_fixtures.R
options(digits = 17)
w <- function(x, file, ...) write.table(x, file, sep = "\t", quote = FALSE, row.names = FALSE, ...)
f17 <- function(x) sprintf("%.17g", x)

# --- Relatedness: 9 samples in data order, families interleaved -------------
set.seed(3)
fam <- c("F1", "F2", "F1", "F3", "F2", "F1", "F2", "F3", "F2")
n <- length(fam)
X <- matrix(rnorm(n * 12), n)
K <- round(tcrossprod(X) / 12 + diag(0.5, n), 6)
K <- (K + t(K)) / 2
w(matrix(f17(K), n), "rel.tsv", col.names = FALSE)

# Block-diagonal inverse over the kept samples at their compact indices.
faminv <- function(excluded) {
	kept <- setdiff(seq_len(n), excluded)
	out <- matrix(0, length(kept), length(kept))
	for (f in sort(unique(fam))) {
		m <- kept[fam[kept] == f]
		if (!length(m)) next
		pos <- match(m, kept)
		out[pos, pos] <- solve(K[m, m, drop = FALSE])
	}
	out
}
# Excluded samples are 1-based here; the tables name them 0-based.
w(matrix(f17(faminv(integer(0))), n), "faminv.none.tsv", col.names = FALSE)
w(matrix(f17(faminv(5)), n - 1), "faminv.without4.tsv", col.names = FALSE)
w(matrix(f17(faminv(c(4, 8))), n - 2), "faminv.withoutF3.tsv", col.names = FALSE)

# Conditional variances: R[a,a] - c' S^-1 c and c' S^-1 c.
cv <- t(sapply(seq_len(n), function(a) {
	q <- drop(t(K[a, -a]) %*% solve(K[-a, -a]) %*% K[a, -a])
	c(a - 1, K[a, a] - q, q)
}))
w(data.frame(idx = cv[, 1], condvar = f17(cv[, 2]), condvar2 = f17(cv[, 3])), "condvar.tsv")

# --- Inverse-normal transform: ties in input order, -9 left out -------------
x <- c(3.2, -9, 1.5, 3.2, 0.7, 2.2, -9, 1.5, 5, 3.2, -1, 0)
y <- x
keep <- x != -9
y[keep] <- qnorm((rank(x[keep], ties.method = "first") - 0.5) / sum(keep))
w(data.frame(x = f17(x), expected = f17(y)), "invnorm.tsv")

# --- Missingness test: 30 samples, 6 variants, two phenotypes ----------------
set.seed(5)
ns <- 30
rates <- c(0, 0.1, 0.3, 0.5, 0.2, 0.4)
geno <- sapply(rates, function(r) ifelse(runif(ns) < r, NA, sample(0:2, ns, TRUE)))
y1 <- sample(c(1, 2), ns, TRUE); y1[c(3, 11, 25)] <- -9
y2 <- sample(c(1, 2), ns, TRUE); y2[7] <- -9
gtext <- apply(geno, 1, function(g) paste(ifelse(is.na(g), ".", g), collapse = ""))
w(data.frame(iid = sprintf("S%02d", seq_len(ns)), pheno1 = y1, pheno2 = y2, geno = gtext), "mistest.samples.tsv")
rows <- NULL
for (v in seq_along(rates)) for (p in 1:2) {
	y <- if (p == 1) y1 else y2
	ok <- y != -9
	miss <- is.na(geno[ok, v]); case <- y[ok] == 2
	a <- sum(miss & case); b <- sum(miss & !case); cc <- sum(!miss & case); d <- sum(!miss & !case)
	pv <- fisher.test(matrix(c(a, b, cc, d), 2, byrow = TRUE))$p.value
	rows <- rbind(rows, data.frame(variant = v - 1, pheno = p, a = a, b = b, c = cc, d = d, p = f17(pv)))
}
w(rows, "mistest.expected.tsv")
