#!/usr/bin/env bash
# The gene tests on null genes of family studies collected through affected
# members, as the manual's table of ascertained studies gives them:
#   scripts/ascertainment_calibration.sh <torvel binary> [replicates] [parallel runs]
# (needs R; the manual's 100 replicates, the default, take about 15 minutes
# with 2 parallel runs).
#
# Each replicate (R, seed 2041 + replicate) draws nuclear families of 4 to
# 10 members (two founders and 2 to 8 children) whose binary trait follows a
# liability of heritability 0.5 along the pedigree, affected above the
# liability's 95% point (a prevalence of 5%), and keeps 150 of them by each
# design:
#   one        families with at least one affected member
#   two        families with at least two affected members
#   random     families as they come
#   unrelated  1,100 unrelated samples as they come
# Then 300 null genes (2 to 15 variants of founder frequency 0.002 to 0.03,
# dropped down the pedigree by Mendel's rules, independent of the trait) and
# two runs of every design: the default null model with --kinship, and
# --prevalence 0.05 with --kinship, both with --torvel --skat --pedgene
# --pedcmc.  Printed per design: the share of cases, the heritability that
# the null model fitted (the mean of poly.est.res' h^2, and how many fits
# ended at its lower bound, as the run's WARNING says), and per design,
# null model and p-value column the count of p-values and their shares
# below 0.05, 0.01 and 0.001 (P_PEDCMC also by its number of design
# columns, PEDdf).
# The output the manual quotes is kept in docs/calibration/ascertainment_calibration.txt, where
# docs.calibration_tables forms the manual's tables from it.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
REPS=${2:-100}
JOBS=${3:-2}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
HELPERS=$(cd "$(dirname "$0")" && pwd)/simulation_helpers.R
cd "$WORK"

HELPERS=$HELPERS REPS=$REPS Rscript - <<'EOF'
source(Sys.getenv("HELPERS"))
reps <- as.integer(Sys.getenv("REPS"))
h2 <- 0.5; K <- 0.05; n_fam <- 150; n_unrel <- 1100; n_gene <- 300
cut <- qnorm(1 - K)

# A family: two founders, then n_kid children; liability g + e.
draw_family <- function() {
  n_kid <- sample(2:8, 1)
  g <- c(rnorm(2, 0, sqrt(h2)), numeric(n_kid))
  g[-(1:2)] <- (g[1] + g[2]) / 2 + rnorm(n_kid, 0, sqrt(h2 / 2))
  liab <- g + rnorm(2 + n_kid, 0, sqrt(1 - h2))
  list(size = 2 + n_kid, affected = liab > cut)
}
families <- function(min_affected) {
  out <- list()
  while (length(out) < n_fam) {
    f <- draw_family()
    if (sum(f$affected) >= min_affected) out[[length(out) + 1]] <- f
  }
  out
}

# Genes dropped down the pedigree: founders' haplotypes by the frequency,
# each child one haplotype of each parent.
write_study <- function(prefix, fams, unrelated) {
  size <- sapply(fams, `[[`, "size")
  n <- sum(size)
  fid <- rep(sprintf("F%03d", seq_along(fams)), size)
  pos <- unlist(lapply(size, seq_len))
  iid <- paste0(fid, "_", pos)
  father <- ifelse(pos > 2, paste0(fid, "_1"), "0")
  mother <- ifelse(pos > 2, paste0(fid, "_2"), "0")
  if (unrelated) father[] <- mother[] <- "0"
  sex <- ifelse(pos == 1, 1, ifelse(pos == 2, 2, sample(1:2, n, replace = TRUE)))
  status <- ifelse(unlist(lapply(fams, `[[`, "affected")), 2, 1)
  write.table(data.frame(fid, iid, father, mother, sex, -9), paste0(prefix, ".fam"),
              quote = FALSE, row.names = FALSE, col.names = FALSE)
  write.table(data.frame(FID = fid, IID = iid, B = status), paste0(prefix, ".pheno"),
              quote = FALSE, row.names = FALSE)
  first <- which(pos == 1)
  kids <- which(pos > 2)
  par1 <- first[match(fid[kids], fid[first])]
  sizes <- sample(2:15, n_gene, replace = TRUE)
  nv <- sum(sizes)
  q <- runif(nv, 0.002, 0.03)
  drop_genes <- function(q) {
    m <- length(q)
    h1 <- matrix(rbinom(n * m, 1, rep(q, each = n)), n)
    h2_ <- matrix(rbinom(n * m, 1, rep(q, each = n)), n)
    if (!unrelated) {
      # each child: one of the father's two haplotypes and one of the mother's
      pick <- matrix(runif(length(kids) * m) < 0.5, length(kids))
      a <- ifelse(pick, h1[par1, , drop = FALSE], h2_[par1, , drop = FALSE])
      pick <- matrix(runif(length(kids) * m) < 0.5, length(kids))
      b <- ifelse(pick, h1[par1 + 1, , drop = FALSE], h2_[par1 + 1, , drop = FALSE])
      h1[kids, ] <- a; h2_[kids, ] <- b
    }
    h1 + h2_
  }
  gt <- drop_genes(q)
  # every variant carried by some founder: draw again the ones that are not
  repeat {
    none <- which(colSums(gt[father == "0", , drop = FALSE]) == 0)
    if (!length(none)) break
    gt[, none] <- drop_genes(q[none])
  }
  names <- sprintf("g%03d_%02d", rep(seq_len(n_gene), sizes), unlist(lapply(sizes, seq_len)))
  genes <- sapply(seq_len(n_gene), function(j)
    paste(sprintf("GENE%03d", j), paste(sprintf("g%03d_%02d", j, seq_len(sizes[j])), collapse = " ")))
  write.table(data.frame(1, names, 0, format(seq_along(names) * 100L, scientific = FALSE, trim = TRUE), "A", "C"), paste0(prefix, ".bim"),
              quote = FALSE, row.names = FALSE, col.names = FALSE, sep = "\t")
  writeLines(genes, paste0(prefix, ".genes"))
  write_bed(prefix, gt)
}

for (r in seq_len(reps)) {
  set.seed(2041 + r)
  write_study(sprintf("one.%d", r), families(1), FALSE)
  write_study(sprintf("two.%d", r), families(2), FALSE)
  write_study(sprintf("random.%d", r), families(0), FALSE)
  unrel <- lapply(seq_len(n_unrel), function(i) {
    liab <- rnorm(1)
    list(size = 1, affected = liab > cut)
  })
  write_study(sprintf("unrelated.%d", r), unrel, TRUE)
}
EOF

run() { # <design.replicate> <model>
	local set=$1 model=$2 extra=()
	[ "$model" = prevalence ] && extra=(--prevalence 0.05)
	"$BIN" --bed "$set" --sampvar "$set.pheno" --pname B --kinship --set "$set.genes" --genetest \
		--torvel --skat --pedgene --pedcmc "${extra[@]}" --out "$set.$model" >/dev/null 2>&1 ||
		echo "run $set $model failed: $(tail -2 "$set.$model.log")" >&2
}
export -f run
export BIN
for r in $(seq 1 "$REPS"); do
	for d in one two random unrelated; do
		echo "$d.$r mixed"
		echo "$d.$r prevalence"
	done
done | xargs -P "$JOBS" -L 1 bash -c 'run "$@"' _

# summarise <label> <tables...>: every P_ column, each share with six digits,
# which the manual's table rounds once.
summarise() {
	local label=$1
	shift
	awk -F'\t' -v label="$label" '
		function count(t, p) { n[t]++; if (p < 0.05) a[t]++; if (p < 0.01) b[t]++; if (p < 0.001) d[t]++ }
		FNR == 1 { delete c; df = 0; for (i = 1; i <= NF; i++) { if ($i ~ /^P_/) c[i] = $i; if ($i == "PEDdf") df = i }; next }
		{ for (i in c) if ($i != "NA") {
			count(c[i], $i)
			# P_PEDCMC also by its design columns (PEDdf), as their number grows.
			if (c[i] == "P_PEDCMC" && df) count(sprintf("P_PEDCMC[PEDdf %s]", $df <= 5 ? "1-5" : $df <= 10 ? "6-10" : $df <= 15 ? "11-15" : "16+"), $i)
		} }
		END { for (t in n) printf "%s\t%s\t%d\t%.6f\t%.6f\t%.6f\n", label, t, n[t], a[t] / n[t], b[t] / n[t], d[t] / n[t] }' "$@" |
		sort -k2,2
}
printf "design\tcases\th^2 mean\tfits at the lower bound of h^2\n"
for d in one two random unrelated; do
	cases=$(awk 'FNR > 1 { n++; c += $3 == 2 } END { printf "%.3f", c / n }' "$d".*.pheno)
	h2=$(grep -h "^h^2" "$d".*.mixed.poly.est.res | awk '{ s += $2; n++ } END { printf "%.4f", s / n }')
	bound=$(grep -l "is at the lower bound of the fit" "$d".*.mixed.log | wc -l)
	printf "%s\t%s\t%s\t%d of %d\n" "$d" "$cases" "$h2" "$bound" "$REPS"
done
printf "\nstudy\tcolumn\tp-values\tbelow 0.05\tbelow 0.01\tbelow 0.001\n"
for d in one two random unrelated; do
	for m in mixed prevalence; do summarise "$d $m" "$d".*."$m".gene.res; done
done
