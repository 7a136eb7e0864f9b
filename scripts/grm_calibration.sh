#!/usr/bin/env bash
# The gene-level tests on null traits of a sample related through a
# genome-wide relatedness matrix (GRM) rather than a pedigree, as the
# manual's "Choosing the test" quotes them:
#   scripts/grm_calibration.sh <torvel binary> [parallel runs]
# (needs R and plink2; about 7 minutes with 2 parallel runs).
#
# The sample (R, seed 1940): four closed lines of 120 animals a generation
# (60 sires, 60 dams), founded from an ancestral population through
# Balding-Nichols drift (Fst 0.05) and bred for 10 generations by random
# mating within each line; the last two generations are the sample (960
# animals, many of them half-sibs, full sibs and cousins, no pedigree
# given).  30,000 common markers (ancestral frequencies 0.05 to 0.5) and
# 2,000 genes of 5 to 15 rare variants (0.002 to 0.02) pass down the same
# lines.  plink2 --make-rel square makes the GRM of the sample from all
# 30,000 markers and from random subsets of 10,000, 3,000 and 1,000 of
# them; 20 null quantitative traits of heritability 0.6 are drawn from each
# GRM (y = sqrt(h^2) K^(1/2) z + sqrt(1 - h^2) e), and 20 more from the
# 30,000-marker GRM are tested on the smaller ones (a trait that follows the
# sample's relatedness, read through a noisier matrix).  Each trait is run
# with --cor of its GRM and --torvel --skat --pedgene ("own") and with
# --skato alone ("skato").  Printed per GRM, trait and run: the number of
# p-values and the share below 0.05, and the times the expected count below
# 0.01 and 0.001, for every column.
# The output the manual quotes is kept in docs/calibration/grm_calibration.txt, where
# docs.calibration_tables forms the manual's tables from it.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
JOBS=${2:-2}
command -v plink2 >/dev/null || { echo "plink2 is needed" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
HELPERS=$(cd "$(dirname "$0")" && pwd)/simulation_helpers.R
cd "$WORK"

HELPERS=$HELPERS Rscript - <<'REOF'
set.seed(1940)
source(Sys.getenv("HELPERS"))
n_line <- 4; N <- 120; n_gen <- 10; Fst <- 0.05; n_common <- 30000; n_gene <- 2000
gene_size <- sample(5:15, n_gene, TRUE)
m <- sum(gene_size)
pc <- runif(n_common, 0.05, 0.5)
pr <- runif(m, 0.002, 0.02)
drift <- function(p) rbeta(length(p), p * (1 - Fst) / Fst, (1 - p) * (1 - Fst) / Fst)
hap <- function(f) matrix(rbinom(N * length(f), 1, rep(f, each = N)), N)
Gc <- NULL; Gr <- NULL
for (l in seq_len(n_line)) {
  fc <- drift(pc); fr <- drift(pr)
  H <- list(c = list(hap(fc), hap(fc)), r = list(hap(fr), hap(fr)))
  sex <- rep(1:2, length.out = N)
  for (g in seq_len(n_gen)) {
    sire <- sample(which(sex == 1), N, TRUE); dam <- sample(which(sex == 2), N, TRUE)
    pass <- function(h, par) ifelse(matrix(runif(N * ncol(h[[1]])) < 0.5, N), h[[1]][par, ], h[[2]][par, ])
    H <- lapply(H, function(h) list(pass(h, sire), pass(h, dam)))
    sex <- rep(1:2, length.out = N)
    if (g >= n_gen - 1) { Gc <- rbind(Gc, H$c[[1]] + H$c[[2]]); Gr <- rbind(Gr, H$r[[1]] + H$r[[2]]) }
  }
}
n <- nrow(Gc)
iid <- sprintf("A%04d", seq_len(n))
fam <- data.frame(iid, iid, 0, 0, rep(1:2, length.out = n), -9)
poly <- colSums(Gc) > 0 & colSums(Gc) < 2 * n
Gc <- Gc[, poly]
write_bed("common", Gc)
write_bim("common", sprintf("c%05d", seq_len(ncol(Gc))), chr = sort(rep(1:22, length.out = ncol(Gc))),
          pos = seq_len(ncol(Gc)) * 1000L)
write.table(fam, "common.fam", quote = FALSE, row.names = FALSE, col.names = FALSE)
write_bed("rare", Gr)
write_bim("rare", sprintf("r%05d", seq_len(m)))
write.table(fam, "rare.fam", quote = FALSE, row.names = FALSE, col.names = FALSE)
start <- cumsum(c(0, gene_size))
writeLines(sapply(seq_len(n_gene), function(k) paste(c(sprintf("GENE%04d", k), sprintf("r%05d", start[k] + seq_len(gene_size[k]))),
                                                      collapse = " ")), "genes.txt")
for (k in c(10000, 3000, 1000)) writeLines(sample(sprintf("c%05d", seq_len(ncol(Gc))), k), sprintf("m%d.txt", k))
REOF

plink2 --bfile common --make-rel square --threads "$JOBS" --out grm30000 >/dev/null
for k in 10000 3000 1000; do
	plink2 --bfile common --extract "m$k.txt" --make-rel square --threads "$JOBS" --out "grm$k" >/dev/null
done

Rscript - <<'REOF'
set.seed(1941)
n_trait <- 20; h2 <- 0.6
# The symmetric root V sqrt(D) V' of K, which no choice of the eigenvectors'
# signs changes: a root V sqrt(D) alone took them from the LAPACK at hand, and
# OpenBLAS and the reference LAPACK drew other traits from the same seed.
root <- function(k) {
  K <- as.matrix(read.table(sprintf("grm%d.rel", k)))
  e <- eigen(K, symmetric = TRUE)
  list(K = K, L = e$vectors %*% (sqrt(pmax(e$values, 0)) * t(e$vectors)))
}
id <- read.table("grm30000.rel.id", header = FALSE, comment.char = "#")
traits <- function(L) {
  n <- nrow(L)
  y <- sqrt(h2) * L %*% matrix(rnorm(n * n_trait), n) + sqrt(1 - h2) * matrix(rnorm(n * n_trait), n)
  ph <- data.frame(FID = id[, 1], IID = id[, 2], round(y, 4))
  names(ph)[-(1:2)] <- paste0("Q", seq_len(n_trait))
  ph
}
full <- root(30000)
write.table(traits(full$L), "from30000.pheno", quote = FALSE, row.names = FALSE)
cat("GRM\tmarkers per sample\tmean diagonal\tlargest pair\n")
for (k in c(30000, 10000, 3000, 1000)) {
  r <- if (k == 30000) full else root(k)
  if (k != 30000) write.table(traits(r$L), sprintf("from%d.pheno", k), quote = FALSE, row.names = FALSE)
  cat(sprintf("%d markers\t%.1f\t%.3f\t%.3f\n", k, k / nrow(r$K), mean(diag(r$K)), max(r$K[upper.tri(r$K)])))
}
REOF

run() { # <GRM markers> <traits drawn from the GRM of> <trait> <label> <options...>
	local g=$1 t=$2 k=$3 label=$4
	shift 4
	"$BIN" --bed rare --cor "grm$g.rel" --sampvar "from$t.pheno" --pname "Q$k" --set genes.txt --genetest --thread 1 \
		"$@" --out "$label.$g.$t.$k" >/dev/null 2>"$label.$g.$t.$k.err" ||
		{ echo "run $label $g $t $k failed:" >&2; tail -3 "$label.$g.$t.$k.err" >&2; }
}
export -f run
export BIN
# The GRM of each test and the GRM its traits were drawn from.
CELLS="30000:30000 10000:10000 10000:30000 3000:3000 3000:30000 1000:1000 1000:30000"
for c in $CELLS; do
	for k in $(seq 1 20); do
		echo "${c%:*} ${c#*:} $k own --torvel --skat --pedgene"
		echo "${c%:*} ${c#*:} $k skato --skato"
	done
done | xargs -P "$JOBS" -L 1 bash -c 'run "$@"' _

echo
printf "GRM of markers\ttraits from the GRM of\trun\tcolumn\tp-values\tbelow 0.05\ttimes below 0.01\ttimes below 0.001\n"
for c in $CELLS; do
	g=${c%:*} t=${c#*:}
	for label in own skato; do
		awk -F'\t' -v tag="$g	$t	$label" '
			FNR == 1 { delete c; for (i = 1; i <= NF; i++) if ($i ~ /^P_/) c[i] = $i; next }
			{ for (i in c) if ($i != "NA") { n[c[i]]++; if ($i < 0.05) a[c[i]]++; if ($i < 0.01) b[c[i]]++; if ($i < 0.001) z[c[i]]++ } }
			END { for (t in n) printf "%s\t%s\t%d\t%.3f\t%.1f\t%.1f\n", tag, t, n[t], a[t] / n[t], b[t] / n[t] / 0.01, z[t] / n[t] / 0.001 }' \
			"$label.$g.$t".*.gene.res | sort -t '	' -k4,4
	done
done
