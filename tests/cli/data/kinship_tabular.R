# Twice the kinship coefficient by the tabular method, independent of the
# program: individuals in an order where parents come first, the table
# filled row by row with
#   phi(i, i) = (1 + phi(father, mother)) / 2,
#   phi(i, j) = (phi(father, j) + phi(mother, j)) / 2   for j before i,
# founders' parents counting 0.  An MZ twin listed after its co-twin copies
# the co-twin's row (phi(t2, j) = phi(t1, j), phi(t2, t1) = phi(t1, t1)).
# The X-linked table replaces the rule for a male by his mother's row
# (phi_X(i, j) = phi_X(mother, j), phi_X(i, i) = 1) and gives 0 to a sample
# of unknown sex.
#
# Rscript kinship_tabular.R <fam> <twin file or -> <mode> <out>
#   mode auto   the matrix 2 phi, diagonal 2 phi(i, i) = 1 + F  ("theo.cor" of --kinship)
#        pair   the same as SAMP1 SAMP2 KINSHIP2 lines (--kinship --corpair)
#        x      c_i c_j phi_X (c = 1 male, 2 female, 0 unknown), diagonal 1,
#               1 + F_X for a female (--x)
#        x2     the same with 2 (1 + F_X) on a female's diagonal: the
#               X-chromosome relatedness that --x2 gives the X form of the
#               own test
# Matrices have the IIDs as header, every cell "%.17g" (every digit, as the
# program writes them) and a tab.
args <- commandArgs(TRUE)
fam <- read.table(args[1], colClasses = "character")[, 1:5]
names(fam) <- c("fid", "iid", "pat", "mat", "sex")
n <- nrow(fam)
twin <- rep(NA_character_, n)
if (args[2] != "-") {
	tw <- read.table(args[2], header = TRUE, colClasses = "character")
	for (g in setdiff(unique(tw$TWIN), "0")) {
		ids <- tw$IID[tw$TWIN == g]
		twin[match(ids[-1], fam$iid)] <- ids[1]
	}
}
# Parents before children; a twin after the co-twin it copies.
placed <- character(0)
while (length(placed) < n) {
	for (i in seq_len(n)) {
		if (fam$iid[i] %in% placed) next
		ready <- (fam$pat[i] == "0" || all(c(fam$pat[i], fam$mat[i]) %in% placed)) &&
			(is.na(twin[i]) || twin[i] %in% placed)
		if (ready) placed <- c(placed, fam$iid[i])
	}
}
table_of <- function(xlinked) {
	phi <- matrix(0, n, n, dimnames = list(placed, placed))
	for (a in seq_along(placed)) {
		id <- placed[a]; i <- match(id, fam$iid)
		before <- placed[seq_len(a - 1)]
		if (!is.na(twin[i])) {
			t <- twin[i]
			phi[id, before] <- phi[t, before]; phi[before, id] <- phi[before, t]
			phi[id, id] <- phi[t, t]; phi[id, t] <- phi[t, id] <- phi[t, t]
			next
		}
		f <- fam$pat[i]; m <- fam$mat[i]; sx <- fam$sex[i]
		get <- function(p, j) if (p == "0") 0 else phi[p, j]
		if (xlinked && sx != "2") {
			for (j in before) phi[id, j] <- phi[j, id] <- if (sx == "1") get(m, j) else 0
			phi[id, id] <- if (sx == "1") 1 else 0
		} else {
			for (j in before) phi[id, j] <- phi[j, id] <- (get(f, j) + get(m, j)) / 2
			phi[id, id] <- (1 + if (f == "0") 0 else phi[f, m]) / 2
		}
	}
	phi[fam$iid, fam$iid]
}
mode <- args[3]
copies <- ifelse(fam$sex == "1", 1, ifelse(fam$sex == "2", 2, 0))
same <- outer(fam$fid, fam$fid, "==")
if (mode %in% c("auto", "pair")) {
	K <- 2 * table_of(FALSE)
} else if (mode %in% c("x", "x2")) {
	X <- table_of(TRUE)
	K <- outer(copies, copies) * X
	# A female's diagonal is scaled by 1 + F_X = 2 phi_X(i, i); a male's stays.
	female <- fam$sex == "2"
	diag(K) <- ifelse(female, (if (mode == "x2") 2 else 1) * 2 * diag(X), 1)
} else {
	stop("unknown mode ", mode)
}
K[!same] <- 0
out <- file(args[4], "w")
if (mode == "pair") {
	cat("SAMP1\tSAMP2\tKINSHIP2\n", file = out)
	for (i in seq_len(n)) for (j in seq_len(i))
		cat(sprintf("%s\t%s\t%.17g\n", fam$iid[i], fam$iid[j], K[i, j]), file = out, sep = "")
} else {
	cat(paste0(fam$iid, "\t", collapse = ""), "\n", file = out, sep = "")
	for (i in seq_len(n)) cat(paste0(sprintf("%.17g", K[i, ]), "\t", collapse = ""), "\n", file = out, sep = "")
}
close(out)
