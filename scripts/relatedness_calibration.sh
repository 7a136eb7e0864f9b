#!/usr/bin/env bash
# The gene-level tests on null traits of family studies under each way of
# giving the relatedness, as the README's "Choosing the relatedness" quotes
# them:  scripts/relatedness_calibration.sh <torvel binary> [parallel runs]
# (needs R; about 4 minutes with 2 parallel runs).
#
# Four studies are simulated (R, seed 2024), each with 100 genes of 5 to 15
# rare variants (frequencies 0.005 to 0.05) and 40,000 common autosomal
# markers (frequencies 0.05 to 0.5), dropped down the pedigrees, 0.2% of
# the calls missing and 0.05% of them wrong (a random other genotype):
#   nuclear    150 families of two parents and two children (600 samples)
#   threegen   40 three-generation pedigrees: a couple, their three children
#              with their founder spouses and two grandchildren by each
#              (560 samples)
#   twins      200 twin pairs, 100 MZ and 100 DZ; both parents genotyped in
#              150 families, named in the FAM file but not genotyped in 50;
#              200 unrelated samples (900 samples); the MZ pairs numbered in
#              the TWIN column
#   unrelated  600 founders
# and 20 null traits: a polygenic part of heritability 0.5 along the
# pedigree (MZ twins share theirs) and noise; no gene has an effect.
# Each trait is tested with --torvel --skat under the default empirical
# relatedness from the first 2,000, 10,000 and 40,000 markers, and under
# --kinship (the pedigree, MZ twins declared); the twin study also under
# --kinship without its twin column.  Printed per study, relatedness
# and column: the number of p-values and the shares below 0.05 and 0.01.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
JOBS=${2:-2}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

Rscript - <<'REOF'
set.seed(2024)
n_trait <- 20; n_gene <- 100; n_common <- 40000; h2 <- 0.5

# One study: its pedigree (fid, iid, father, mother, sex; parents before
# children; a parent not in the data is named with typed = FALSE) and the
# MZ co-twin each sample copies (NA for none).
study <- list()
add <- function(s, fid, iid, father = "0", mother = "0", sex = sample(1:2, 1), typed = TRUE, mz = NA) {
  s[nrow(s) + 1, ] <- list(fid, iid, father, mother, sex, typed, mz)
  s
}
empty <- function() data.frame(fid = character(), iid = character(), father = character(), mother = character(),
                               sex = integer(), typed = logical(), mz = character(), stringsAsFactors = FALSE)
s <- empty()
for (f in 1:150) {
  id <- sprintf("N%03d", f)
  s <- add(s, id, paste0(id, "F"), sex = 1); s <- add(s, id, paste0(id, "M"), sex = 2)
  for (k in 1:2) s <- add(s, id, paste0(id, "C", k), paste0(id, "F"), paste0(id, "M"))
}
study$nuclear <- s
s <- empty()
for (f in 1:40) {
  id <- sprintf("G%02d", f)
  s <- add(s, id, paste0(id, "GF"), sex = 1); s <- add(s, id, paste0(id, "GM"), sex = 2)
  for (k in 1:3) {
    ch <- paste0(id, "P", k); sp <- paste0(id, "S", k)
    s <- add(s, id, ch, paste0(id, "GF"), paste0(id, "GM"))
    s <- add(s, id, sp, sex = 3 - s$sex[nrow(s)])
    par <- if (s$sex[nrow(s) - 1] == 1) c(ch, sp) else c(sp, ch)
    for (g in 1:2) s <- add(s, id, paste0(id, "K", k, g), par[1], par[2])
  }
}
study$threegen <- s
s <- empty()
for (f in 1:200) {
  id <- sprintf("T%03d", f)
  typed <- f <= 150
  s <- add(s, id, paste0(id, "F"), sex = 1, typed = typed); s <- add(s, id, paste0(id, "M"), sex = 2, typed = typed)
  mz <- f %% 2 == 1
  sx <- sample(1:2, 1)
  s <- add(s, id, paste0(id, "A"), paste0(id, "F"), paste0(id, "M"), sex = sx)
  s <- add(s, id, paste0(id, "B"), paste0(id, "F"), paste0(id, "M"), sex = if (mz) sx else sample(1:2, 1),
           mz = if (mz) paste0(id, "A") else NA)
}
for (u in 1:200) s <- add(s, sprintf("TU%03d", u), sprintf("TU%03d", u))
study$twins <- s
s <- empty()
for (u in 1:600) s <- add(s, sprintf("U%03d", u), sprintf("U%03d", u))
study$unrelated <- s

rare_q <- runif(n_gene * 15, 0.005, 0.05)
gene_size <- sample(5:15, n_gene, TRUE)
common_q <- runif(n_common, 0.05, 0.5)
q <- c(rare_q[seq_len(sum(gene_size))], common_q)
m <- length(q); n_rare <- sum(gene_size)
names_v <- c(sprintf("r%04d", seq_len(n_rare)), sprintf("c%05d", seq_len(n_common)))

# Haplotypes dropped down the pedigree; an MZ twin copies his co-twin.
drop <- function(s) {
  n <- nrow(s); idx <- setNames(seq_len(n), s$iid)
  h1 <- matrix(0L, n, m); h2m <- matrix(0L, n, m)
  g <- matrix(0, n, n_trait)
  for (i in seq_len(n)) {
    if (!is.na(s$mz[i])) { j <- idx[s$mz[i]]; h1[i, ] <- h1[j, ]; h2m[i, ] <- h2m[j, ]; g[i, ] <- g[j, ]; next }
    if (s$father[i] == "0") {
      h1[i, ] <- rbinom(m, 1, q); h2m[i, ] <- rbinom(m, 1, q); g[i, ] <- rnorm(n_trait, 0, sqrt(h2)); next
    }
    fa <- idx[s$father[i]]; mo <- idx[s$mother[i]]
    pick <- runif(m) < 0.5
    h1[i, ] <- ifelse(pick, h1[fa, ], h2m[fa, ])
    pick <- runif(m) < 0.5
    h2m[i, ] <- ifelse(pick, h1[mo, ], h2m[mo, ])
    g[i, ] <- (g[fa, ] + g[mo, ]) / 2 + rnorm(n_trait, 0, sqrt(h2 / 2))
  }
  list(G = h1 + h2m, g = g)
}
# A PLINK BED file (variant-major) of the allele counts G (samples x variants, -9 missing).
write_bed <- function(file, G) {
  n <- nrow(G)
  code <- matrix(1L, n, ncol(G))
  ok <- G != -9
  code[ok] <- c(3L, 2L, 0L)[G[ok] + 1]
  pad <- (4 - n %% 4) %% 4
  if (pad) code <- rbind(code, matrix(0L, pad, ncol(code)))
  a <- array(code, c(4, nrow(code) / 4, ncol(code)))
  bytes <- a[1, , ] + 4L * a[2, , ] + 16L * a[3, , ] + 64L * a[4, , ]
  con <- file(file, "wb")
  writeBin(as.raw(c(0x6c, 0x1b, 0x01)), con)
  writeBin(as.raw(as.vector(bytes)), con)
  close(con)
}
for (nm in names(study)) {
  s <- study[[nm]]
  d <- drop(s)
  keep <- s$typed
  G <- d$G[keep, , drop = FALSE]
  err <- matrix(runif(length(G)) < 0.0005, nrow(G))
  G[err] <- (G[err] + sample(1:2, sum(err), TRUE)) %% 3
  G[matrix(runif(length(G)) < 0.002, nrow(G))] <- -9L
  fam <- s[keep, ]
  write.table(data.frame(fam$fid, fam$iid, fam$father, fam$mother, fam$sex, -9), paste0(nm, ".fam"), quote = FALSE,
              row.names = FALSE, col.names = FALSE)
  for (mk in c(2000, 10000, 40000)) {
    pre <- sprintf("%s.%d", nm, mk)
    use <- seq_len(n_rare + mk)
    write_bed(paste0(pre, ".bed"), G[, use])
    write.table(data.frame(c(rep(1, n_rare), rep(2:22, length.out = mk)), names_v[use], 0, sprintf("%d", seq_along(use) * 100L), "A", "C"),
                paste0(pre, ".bim"), quote = FALSE, row.names = FALSE, col.names = FALSE)
    file.copy(paste0(nm, ".fam"), paste0(pre, ".fam"))
  }
  y <- d$g[keep, ] + matrix(rnorm(sum(keep) * n_trait, 0, sqrt(1 - h2)), sum(keep))
  twin <- rep(0L, nrow(fam))
  mzb <- which(!is.na(fam$mz))
  twin[mzb] <- seq_along(mzb); twin[match(fam$mz[mzb], fam$iid)] <- seq_along(mzb)
  ph <- data.frame(FID = fam$fid, IID = fam$iid, TWIN = twin, round(y, 4))
  names(ph)[-(1:3)] <- paste0("Q", seq_len(n_trait))
  write.table(ph, paste0(nm, ".pheno"), quote = FALSE, row.names = FALSE)
  write.table(ph[, -3], paste0(nm, ".notwins.pheno"), quote = FALSE, row.names = FALSE)
}
start <- cumsum(c(0, gene_size))
writeLines(sapply(seq_len(n_gene), function(k) paste(c(sprintf("GENE%03d", k), names_v[start[k] + seq_len(gene_size[k])]),
                                                      collapse = " ")), "genes.txt")
REOF

run() { # <study> <markers> <trait> <label> <sample-variable file> <options...>
	local s=$1 mk=$2 k=$3 label=$4 sv=$5
	shift 5
	"$BIN" --bed "$s.$mk" --sampvar "$sv" --pname "Q$k" --set genes.txt --genetest --torvel --skat --thread 1 \
		"$@" --out "$label.$s.$k" >/dev/null 2>"$label.$s.$k.err" ||
		{ echo "run $label $s $k failed:" >&2; tail -3 "$label.$s.$k.err" >&2; }
}
export -f run
export BIN
{
	for s in nuclear threegen twins unrelated; do
		for k in $(seq 1 20); do
			for mk in 2000 10000 40000; do echo "$s $mk $k empirical$mk $s.pheno"; done
			echo "$s 2000 $k kinship $s.pheno --kinship"
		done
	done
	# The pedigree without the twin column: MZ twins taken for full siblings.
	for k in $(seq 1 20); do echo "twins 2000 $k kinship_notwins twins.notwins.pheno --kinship"; done
} | xargs -P "$JOBS" -L 1 bash -c 'run "$@"' _

# summarise <study> <relatedness> <tables...>: P_SKAT, P_SKATO and P_BURDEN.
summarise() {
	local study=$1 label=$2
	shift 2
	awk -F'\t' -v study="$study" -v label="$label" '
		FNR == 1 { delete c; for (i = 1; i <= NF; i++) if ($i == "P_SKAT" || $i == "P_SKATO" || $i == "P_BURDEN") c[i] = $i; next }
		{ for (i in c) if ($i != "NA") { n[c[i]]++; if ($i < 0.05) a[c[i]]++; if ($i < 0.01) b[c[i]]++ } }
		END { for (t in n) printf "%s\t%s\t%s\t%d\t%.3f\t%.3f\n", study, label, t, n[t], a[t] / n[t], b[t] / n[t] }' "$@" |
		sort -k3,3
}
printf "study\trelatedness\tcolumn\tp-values\tbelow 0.05\tbelow 0.01\n"
for s in nuclear threegen twins unrelated; do
	for label in empirical2000 empirical10000 empirical40000 kinship; do summarise "$s" "$label" "$label.$s".*.gene.res; done
done
summarise twins "kinship, MZ twins not declared" kinship_notwins.twins.*.gene.res
