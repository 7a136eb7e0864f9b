#!/usr/bin/env bash
# The gene-level tests on null traits of family studies whose calls carry
# genotyping errors and missing calls, as the README's "Choosing the test"
# quotes them:  scripts/genotype_error_calibration.sh <torvel binary> [parallel runs]
# (needs R; about 10 minutes with 2 parallel runs).
#
# Three studies (R, seed 81), the pedigrees of scripts/relatedness_calibration.sh:
#   twins      200 twin pairs, 100 MZ and 100 DZ; both parents genotyped in
#              150 families, named in the FAM file but not genotyped in 50;
#              200 unrelated samples (900 samples); the MZ pairs numbered in
#              the TWIN column
#   nuclear    150 families of two parents and two children (600 samples)
#   threegen   40 three-generation pedigrees of 14 (560 samples)
# each with 2,000 genes of 5 to 15 variants dropped down the pedigree (an MZ
# twin copies his co-twin), in two frequency bands: rare (0.001 to 0.01) and
# low-frequency (0.01 to 0.05).  The true genotypes of each study and band
# are then called five ways, each call independently:
#   none        every call right
#   wrong0.01%  0.01% of the calls a random other genotype (an array)
#   wrong0.1%   0.1% of them (sequencing of rare variants)
#   missing1%   1% of the calls missing, none wrong
#   both        0.05% wrong and 0.2% missing
# 20 quantitative null traits of heritability 0.5 (MZ twins share their
# polygenic part, no gene has an effect) are tested under --kinship (the
# twin column declared) with --torvel --skat --pedgene ("own": the own test
# and every column whose model takes the genotypes as varying with the
# relatedness) and with --skato alone ("skato": its SKAT-O columns take the
# trait's covariance from the relatedness).  In the twin study of the rare
# band each trait is also cut at 30% cases: coded 1/2 under --torvel --skat
# --pedgene --pedcmc ("own, binary"), and coded 0/1, read as quantitative,
# under --skato ("skato, 0/1").
#
# Printed per study, band, calling, run and column: the number of p-values,
# the share below 0.05 and the times the expected count below 0.01 and
# 0.001 (40,000 p-values a line; a share of 5% has a standard error of about
# 0.1%, a little more since the traits of a gene share its calls); then the
# discordant MZ calls that the twin study's runs report.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
JOBS=${2:-2}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

Rscript - <<'REOF'
set.seed(81)
n_trait <- 20; n_gene <- 2000; h2 <- 0.5
add <- function(s, fid, iid, father = "0", mother = "0", sex = sample(1:2, 1), typed = TRUE, mz = NA) {
  s[nrow(s) + 1, ] <- list(fid, iid, father, mother, sex, typed, mz)
  s
}
empty <- function() data.frame(fid = character(), iid = character(), father = character(), mother = character(),
                               sex = integer(), typed = logical(), mz = character(), stringsAsFactors = FALSE)
study <- list()
s <- empty()
for (f in 1:200) {
  id <- sprintf("T%03d", f); typed <- f <= 150
  s <- add(s, id, paste0(id, "F"), sex = 1, typed = typed); s <- add(s, id, paste0(id, "M"), sex = 2, typed = typed)
  mz <- f %% 2 == 1; sx <- sample(1:2, 1)
  s <- add(s, id, paste0(id, "A"), paste0(id, "F"), paste0(id, "M"), sex = sx)
  s <- add(s, id, paste0(id, "B"), paste0(id, "F"), paste0(id, "M"), sex = if (mz) sx else sample(1:2, 1),
           mz = if (mz) paste0(id, "A") else NA)
}
for (u in 1:200) s <- add(s, sprintf("TU%03d", u), sprintf("TU%03d", u))
study$twins <- s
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

gene_size <- sample(5:15, n_gene, TRUE)
m <- sum(gene_size)
names_v <- sprintf("v%05d", seq_len(m))
start <- cumsum(c(0, gene_size))
writeLines(sapply(seq_len(n_gene), function(k) paste(c(sprintf("GENE%04d", k), names_v[start[k] + seq_len(gene_size[k])]),
                                                      collapse = " ")), "genes.txt")
bands <- list(rare = c(0.001, 0.01), lowfreq = c(0.01, 0.05))
calling <- list(none = c(0, 0), "wrong0.01%" = c(1e-4, 0), "wrong0.1%" = c(1e-3, 0), "missing1%" = c(0, 1e-2),
                both = c(5e-4, 2e-3))

# Haplotypes dropped down the pedigree (parents before children); an MZ
# twin copies his co-twin, genotypes and polygenic part.
drop <- function(s, q) {
  n <- nrow(s); idx <- setNames(seq_len(n), s$iid)
  h1 <- matrix(0L, n, m); h2m <- matrix(0L, n, m); g <- matrix(0, n, n_trait)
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
  keep <- s$typed
  fam <- s[keep, ]
  for (b in names(bands)) {
    d <- drop(s, runif(m, bands[[b]][1], bands[[b]][2]))
    G0 <- d$G[keep, , drop = FALSE]
    for (cl in names(calling)) {
      G <- G0
      wrong <- matrix(runif(length(G)) < calling[[cl]][1], nrow(G))
      G[wrong] <- (G[wrong] + sample(1:2, sum(wrong), TRUE)) %% 3
      G[matrix(runif(length(G)) < calling[[cl]][2], nrow(G))] <- -9L
      pre <- sprintf("%s.%s.%s", nm, b, cl)
      write_bed(paste0(pre, ".bed"), G)
      write.table(data.frame(1, names_v, 0, seq_len(m) * 100L, "A", "C"), paste0(pre, ".bim"), quote = FALSE,
                  row.names = FALSE, col.names = FALSE)
      write.table(data.frame(fam$fid, fam$iid, fam$father, fam$mother, fam$sex, -9), paste0(pre, ".fam"),
                  quote = FALSE, row.names = FALSE, col.names = FALSE)
    }
    y <- d$g[keep, ] + matrix(rnorm(sum(keep) * n_trait, 0, sqrt(1 - h2)), sum(keep))
    twin <- rep(0L, nrow(fam))
    mzb <- which(!is.na(fam$mz))
    twin[mzb] <- seq_along(mzb); twin[match(fam$mz[mzb], fam$iid)] <- seq_along(mzb)
    ph <- data.frame(FID = fam$fid, IID = fam$iid, TWIN = twin, round(y, 4))
    names(ph)[-(1:3)] <- paste0("Q", seq_len(n_trait))
    write.table(ph, sprintf("%s.%s.pheno", nm, b), quote = FALSE, row.names = FALSE)
    if (nm == "twins" && b == "rare") {
      cut <- apply(y, 2, function(v) as.integer(v >= quantile(v, 0.7)))
      ph[-(1:3)] <- cut + 1L
      write.table(ph, "twins.rare.cases12.pheno", quote = FALSE, row.names = FALSE)
      ph[-(1:3)] <- cut
      write.table(ph, "twins.rare.cases01.pheno", quote = FALSE, row.names = FALSE)
    }
  }
}
REOF

run() { # <study> <band> <calling> <trait> <label> <sample-variable file> <options...>
	local s=$1 b=$2 cl=$3 k=$4 label=$5 sv=$6
	shift 6
	"$BIN" --bed "$s.$b.$cl" --sampvar "$sv" --pname "Q$k" --set genes.txt --genetest --kinship --thread 1 \
		"$@" --out "$label.$s.$b.$cl.$k" >/dev/null 2>"$label.$s.$b.$cl.$k.err" ||
		{ echo "run $label $s $b $cl $k failed:" >&2; tail -3 "$label.$s.$b.$cl.$k.err" >&2; }
}
export -f run
export BIN
CALLINGS="none wrong0.01% wrong0.1% missing1% both"
{
	for s in twins nuclear threegen; do
		for b in rare lowfreq; do
			for cl in $CALLINGS; do
				for k in $(seq 1 20); do
					echo "$s $b $cl $k own $s.$b.pheno --torvel --skat --pedgene"
					echo "$s $b $cl $k skato $s.$b.pheno --skato"
				done
			done
		done
	done
	for cl in none wrong0.1% both; do
		for k in $(seq 1 20); do
			echo "twins rare $cl $k ownbin twins.rare.cases12.pheno --torvel --skat --pedgene --pedcmc"
			echo "twins rare $cl $k skato01 twins.rare.cases01.pheno --skato"
		done
	done
} | xargs -P "$JOBS" -L 1 bash -c 'run "$@"' _

# summarise <study> <band> <calling> <run> <tables...>: every p-value column.
summarise() {
	local tag="$1	$2	$3	$4"
	shift 4
	awk -F'\t' -v tag="$tag" '
		FNR == 1 { delete c; for (i = 1; i <= NF; i++) if ($i ~ /^P_/) c[i] = $i; next }
		{ for (i in c) if ($i != "NA") { n[c[i]]++; if ($i < 0.05) a[c[i]]++; if ($i < 0.01) b[c[i]]++; if ($i < 0.001) z[c[i]]++ } }
		END { for (t in n) printf "%s\t%s\t%d\t%.3f\t%.1f\t%.1f\n", tag, t, n[t], a[t] / n[t], b[t] / n[t] / 0.01, z[t] / n[t] / 0.001 }' "$@" |
		sort -t '	' -k5,5
}
{
	printf "study\tband\tcalling\trun\tcolumn\tp-values\tbelow 0.05\ttimes below 0.01\ttimes below 0.001\n"
	for s in twins nuclear threegen; do
		for b in rare lowfreq; do
			for cl in $CALLINGS; do
				summarise "$s" "$b" "$cl" own own."$s.$b.$cl".*.gene.res
				summarise "$s" "$b" "$cl" skato skato."$s.$b.$cl".*.gene.res
			done
		done
	done
	for cl in none wrong0.1% both; do
		summarise twins rare "$cl" "own, binary" ownbin.twins.rare."$cl".*.gene.res
		summarise twins rare "$cl" "skato, 0/1" skato01.twins.rare."$cl".*.gene.res
	done
} | tee shares.tsv
echo
echo "The share below 0.05, per study, band and calling (own: the columns of --torvel --skat --pedgene; skato: --skato alone):"
awk -F'\t' '
	BEGIN { split("own:P_SKAT own:P_CALPHA own:P_BURDEN own:P_SKATO own:P_CLP own:P_CMC own:P_KNPG own:P_BDPG skato:P_CALPHA skato:P_BURDEN skato:P_SKATO", C, " ") }
	NR == 1 || ($4 != "own" && $4 != "skato") { next }
	{ k = $1 "\t" $2 "\t" $3; if (!(k in seen)) { seen[k] = 1; order[++n] = k }; v[k, $4 ":" $5] = $7 }
	END {
		printf "study\tband\tcalling"; for (c = 1; c <= 11; c++) printf "\t%s", C[c]; printf "\n"
		for (i = 1; i <= n; i++) { printf "%s", order[i]; for (c = 1; c <= 11; c++) printf "\t%s", v[order[i], C[c]]; printf "\n" }
	}' shares.tsv
echo
echo "The twin study's WARNING on discordant MZ calls (trait 1, --torvel --skat --pedgene):"
for b in rare lowfreq; do
	for cl in $CALLINGS; do
		w=$(sed 's/\x1b\[[0-9;]*m//g' "own.twins.$b.$cl.1.err" | grep -o '\[[0-9]*\] calls of the tested variants differ between declared MZ co-twins ([^)]*)' || true)
		printf "%s\t%s\t%s\n" "$b" "$cl" "${w:-no WARNING}"
	done
done
