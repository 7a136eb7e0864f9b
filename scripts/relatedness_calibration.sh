#!/usr/bin/env bash
# The gene-level tests on null traits of family studies under each way of
# giving the relatedness, as the manual's "Choosing the relatedness" quotes
# them:  scripts/relatedness_calibration.sh <torvel binary> [parallel runs]
# (needs R; about 10 minutes with 2 parallel runs).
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
# relatedness from the first 2,000, 10,000 and 40,000 markers, under
# --hybrid with the same markers (the pedigree's values within families,
# the estimate's between them), and under --kinship (the pedigree, MZ twins
# declared); the twin study also under --kinship without its twin column.
# A fifth study (R, seed 2025) is a cohort whose FAM file gives no parents:
#   cryptic    800 samples: 400 unrelated, 100 pairs of full siblings (their
#              parents not in the data) and 100 pairs of a parent and a
#              child, which nobody declared: every sample a founder
# with 500 genes of its own (as above) and the same common markers, calls
# and traits; tested the same way (but for --hybrid, which is the estimate
# where the pedigree joins nobody), --kinship being the identity there, and
# also under --kinship of the true pedigree (--fam of the FAM file that
# declares the pairs), which a cohort does not have.  Printed per study,
# relatedness and column: the number of p-values and the shares below 0.05
# and 0.01; then, for --hybrid, the n s^2 of the sampling noise of its
# values between families (its NOTE) and the runs that got the WARNING of
# sampling noise.
# The output the manual quotes is kept in docs/calibration/relatedness_calibration.txt, where
# docs.calibration_tables forms the manual's tables from it.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
JOBS=${2:-2}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
HELPERS=$(cd "$(dirname "$0")" && pwd)/simulation_helpers.R
cd "$WORK"

HELPERS=$HELPERS Rscript - <<'REOF'
set.seed(2024)
source(Sys.getenv("HELPERS"))
n_trait <- 20; n_gene <- 100; n_common <- 40000; h2 <- 0.5

# The studies' pedigrees, parents before children; a parent not in the
# data is named with typed = FALSE.
study <- list()
study$nuclear <- nuclear_families(150)
study$threegen <- three_generation_pedigrees(40)
study$twins <- add_unrelated(twin_families(200, 150, function(f) f %% 2 == 1), 200, "TU%03d")
study$unrelated <- add_unrelated(pedigree(), 600, "U%03d")

rare_q <- runif(n_gene * 15, 0.005, 0.05)
gene_size <- sample(5:15, n_gene, TRUE)
common_q <- runif(n_common, 0.05, 0.5)
q <- c(rare_q[seq_len(sum(gene_size))], common_q)
m <- length(q); n_rare <- sum(gene_size)
names_v <- c(sprintf("r%04d", seq_len(n_rare)), sprintf("c%05d", seq_len(n_common)))

for (nm in names(study)) {
  s <- study[[nm]]
  d <- drop_alleles(s, q, n_trait, h2)
  keep <- s$typed
  G <- d$G[keep, , drop = FALSE]
  err <- matrix(runif(length(G)) < 0.0005, nrow(G))
  G[err] <- (G[err] + sample(1:2, sum(err), TRUE)) %% 3
  G[matrix(runif(length(G)) < 0.002, nrow(G))] <- -9L
  fam <- s[keep, ]
  write_fam(nm, fam)
  for (mk in c(2000, 10000, 40000)) {
    pre <- sprintf("%s.%d", nm, mk)
    use <- seq_len(n_rare + mk)
    write_bed(pre, G[, use])
    write_bim(pre, names_v[use], chr = c(rep(1, n_rare), rep(2:22, length.out = mk)))
    file.copy(paste0(nm, ".fam"), paste0(pre, ".fam"))
  }
  y <- d$g[keep, ] + matrix(rnorm(sum(keep) * n_trait, 0, sqrt(1 - h2)), sum(keep))
  ph <- data.frame(FID = fam$fid, IID = fam$iid, TWIN = twin_column(fam), round(y, 4))
  names(ph)[-(1:3)] <- paste0("Q", seq_len(n_trait))
  write.table(ph, paste0(nm, ".pheno"), quote = FALSE, row.names = FALSE)
  write.table(ph[, -3], paste0(nm, ".notwins.pheno"), quote = FALSE, row.names = FALSE)
}
start <- cumsum(c(0, gene_size))
writeLines(sapply(seq_len(n_gene), function(k) paste(c(sprintf("GENE%03d", k), names_v[start[k] + seq_len(gene_size[k])]),
                                                      collapse = " ")), "genes.txt")
saveRDS(common_q, "common_q.rds")
REOF

# The cohort with undeclared relatives.
HELPERS=$HELPERS Rscript - <<'REOF'
set.seed(2025)
source(Sys.getenv("HELPERS"))
n_trait <- 20; n_gene <- 500; h2 <- 0.5
common_q <- readRDS("common_q.rds")
gene_size <- sample(5:15, n_gene, TRUE)
n_rare <- sum(gene_size)
q <- c(runif(n_rare, 0.005, 0.05), common_q)
names_v <- c(sprintf("r%04d", seq_len(n_rare)), sprintf("c%05d", seq_along(common_q)))
s <- add_unrelated(pedigree(), 400, "U%03d")
for (f in 1:100) { # full siblings: their parents are not in the data
  id <- sprintf("S%03d", f)
  s <- add_member(s, id, paste0(id, "F"), sex = 1, typed = FALSE)
  s <- add_member(s, id, paste0(id, "M"), sex = 2, typed = FALSE)
  for (k in 1:2) s <- add_member(s, id, paste0(id, "C", k), paste0(id, "F"), paste0(id, "M"))
}
for (f in 1:100) { # a parent and a child: the father in odd families, else the mother
  id <- sprintf("P%03d", f)
  s <- add_member(s, id, paste0(id, "F"), sex = 1, typed = f %% 2 == 1)
  s <- add_member(s, id, paste0(id, "M"), sex = 2, typed = f %% 2 == 0)
  s <- add_member(s, id, paste0(id, "C"), paste0(id, "F"), paste0(id, "M"))
}
d <- drop_alleles(s, q, n_trait, h2)
keep <- s$typed
G <- d$G[keep, , drop = FALSE]
err <- matrix(runif(length(G)) < 0.0005, nrow(G))
G[err] <- (G[err] + sample(1:2, sum(err), TRUE)) %% 3
G[matrix(runif(length(G)) < 0.002, nrow(G))] <- -9L
fam <- s[keep, ]
write_fam("cryptic.declared", fam)
fam$father <- "0"; fam$mother <- "0" # the cohort's FAM file: nobody's parents
write_fam("cryptic", fam)
for (mk in c(2000, 10000, 40000)) {
  pre <- sprintf("cryptic.%d", mk)
  use <- seq_len(n_rare + mk)
  write_bed(pre, G[, use])
  write_bim(pre, names_v[use], chr = c(rep(1, n_rare), rep(2:22, length.out = mk)))
  file.copy("cryptic.fam", paste0(pre, ".fam"))
}
y <- d$g[keep, ] + matrix(rnorm(sum(keep) * n_trait, 0, sqrt(1 - h2)), sum(keep))
ph <- data.frame(FID = fam$fid, IID = fam$iid, round(y, 4))
names(ph)[-(1:2)] <- paste0("Q", seq_len(n_trait))
write.table(ph, "cryptic.pheno", quote = FALSE, row.names = FALSE)
start <- cumsum(c(0, gene_size))
writeLines(sapply(seq_len(n_gene), function(k) paste(c(sprintf("GENE%03d", k), names_v[start[k] + seq_len(gene_size[k])]),
                                                      collapse = " ")), "cryptic.genes.txt")
REOF

run() { # <study> <markers> <trait> <label> <sample-variable file> <options...>
	local s=$1 mk=$2 k=$3 label=$4 sv=$5 set=genes.txt
	shift 5
	[ "$s" = cryptic ] && set=cryptic.genes.txt
	"$BIN" --bed "$s.$mk" --sampvar "$sv" --pname "Q$k" --set "$set" --genetest --torvel --skat --thread 1 \
		"$@" --out "$label.$s.$k" >/dev/null 2>"$label.$s.$k.err" ||
		{ echo "run $label $s $k failed:" >&2; tail -3 "$label.$s.$k.err" >&2; }
}
export -f run
export BIN
{
	for s in nuclear threegen twins unrelated; do
		for k in $(seq 1 20); do
			for mk in 2000 10000 40000; do
				echo "$s $mk $k empirical$mk $s.pheno"
				echo "$s $mk $k hybrid$mk $s.pheno --hybrid"
			done
			echo "$s 2000 $k kinship $s.pheno --kinship"
		done
	done
	# The pedigree without the twin column: MZ twins taken for full siblings.
	for k in $(seq 1 20); do echo "twins 2000 $k kinship_notwins twins.notwins.pheno --kinship"; done
	for k in $(seq 1 20); do
		for mk in 2000 10000 40000; do echo "cryptic $mk $k empirical$mk cryptic.pheno"; done
		echo "cryptic 2000 $k kinship cryptic.pheno --kinship"
		echo "cryptic 2000 $k declared cryptic.pheno --kinship --fam cryptic.declared.fam"
	done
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
	for label in empirical2000 empirical10000 empirical40000 hybrid2000 hybrid10000 hybrid40000 kinship; do
		summarise "$s" "$label" "$label.$s".*.gene.res
	done
done
summarise twins "kinship, MZ twins not declared" kinship_notwins.twins.*.gene.res
for label in empirical2000 empirical10000 empirical40000 kinship; do summarise cryptic "$label" "$label.cryptic".*.gene.res; done
summarise cryptic "kinship, the pairs declared" declared.cryptic.*.gene.res
echo
# The sampling noise that --hybrid measures in its values between families,
# and the runs that got the WARNING of sampling noise.
printf "study\trelatedness\tn s^2\truns with the WARNING of sampling noise\n"
for s in nuclear threegen twins unrelated; do
	for label in hybrid2000 hybrid10000 hybrid40000; do
		ns2=$(sed -n 's/.*pedigree does not join, .* n s^2 = \[\([^]]*\)\].*/\1/p' "$label.$s.1.err" | head -1)
		printf "%s\t%s\t%s\t%d\n" "$s" "$label" "${ns2:--}" "$(grep -l 'carries much sampling noise' "$label.$s".*.err | wc -l)"
	done
done
