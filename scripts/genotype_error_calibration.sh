#!/usr/bin/env bash
# The gene-level tests on null traits of family studies whose calls carry
# genotyping errors and missing calls, as the manual's "Choosing the test"
# quotes them:  scripts/genotype_error_calibration.sh <torvel binary> [parallel runs]
# (needs R; about 20 minutes with 2 parallel runs).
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
# and two ways more (R, seed 82), whose wrong calls move one step, as
# callers' errors mostly do: a homozygote called a heterozygote, a
# heterozygote either homozygote:
#   step0.01%   0.01% of the calls one step wrong
#   step0.1%    0.1% of them
# 20 quantitative null traits of heritability 0.5 (MZ twins share their
# polygenic part, no gene has an effect) are tested under --kinship (the
# twin column declared) with --torvel --skat --pedgene ("own": the own test
# and every column whose model takes the genotypes as varying with the
# relatedness) and with --skato alone ("skato": its SKAT-O columns take the
# trait's covariance from the relatedness).  In the twin study of the rare
# band each trait is also cut at 30% cases: coded 1/2 under --torvel --skat
# --pedgene --pedcmc ("own, binary"), and coded 0/1, read as quantitative,
# under --skato ("skato, 0/1").
# X-chromosome genes (R, seed 83): in the twin and the nuclear-family study,
# 2,000 genes of X variants of the rare band dropped down the pedigree (a
# father's X to his daughters only; a male's one copy written 0 or 2),
# called none, wrong0.01%, wrong0.1% and step0.1% (a male's wrong call is
# his other copy, 0 for 2 and 2 for 0, in both models), tested on the same
# traits with --torvel --skat --pedgene ("own"), --skato alone ("skato"),
# --torvelx --x2 ("torvelx") and, for the twins' 30% cases coded 1/2,
# --torvel --skat --pedgene --pedcmc ("own, binary").
#
# Printed per study, band, calling, run and column: the number of p-values,
# the share below 0.05 and the times the expected count below 0.01 and
# 0.001 (40,000 p-values a line; a share of 5% has a standard error of about
# 0.1%, a little more since the traits of a gene share its calls); then the
# discordant MZ calls that the twin study's runs report.
# The output the manual quotes is kept in docs/calibration/genotype_error_calibration.txt, where
# docs.calibration_tables forms the manual's tables from it.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
JOBS=${2:-2}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
HELPERS=$(cd "$(dirname "$0")" && pwd)/simulation_helpers.R
cd "$WORK"

HELPERS=$HELPERS Rscript - <<'REOF'
set.seed(81)
source(Sys.getenv("HELPERS"))
n_trait <- 20; n_gene <- 2000; h2 <- 0.5
study <- list()
study$twins <- add_unrelated(twin_families(200, 150, function(f) f %% 2 == 1), 200, "TU%03d")
study$nuclear <- nuclear_families(150)
study$threegen <- three_generation_pedigrees(40)

gene_size <- sample(5:15, n_gene, TRUE)
m <- sum(gene_size)
names_v <- sprintf("v%05d", seq_len(m))
start <- cumsum(c(0, gene_size))
writeLines(sapply(seq_len(n_gene), function(k) paste(c(sprintf("GENE%04d", k), names_v[start[k] + seq_len(gene_size[k])]),
                                                      collapse = " ")), "genes.txt")
bands <- list(rare = c(0.001, 0.01), lowfreq = c(0.01, 0.05))
calling <- list(none = c(0, 0), "wrong0.01%" = c(1e-4, 0), "wrong0.1%" = c(1e-3, 0), "missing1%" = c(0, 1e-2),
                both = c(5e-4, 2e-3))

for (nm in names(study)) {
  s <- study[[nm]]
  keep <- s$typed
  fam <- s[keep, ]
  for (b in names(bands)) {
    d <- drop_alleles(s, runif(m, bands[[b]][1], bands[[b]][2]), n_trait, h2)
    G0 <- d$G[keep, , drop = FALSE]
    saveRDS(G0, sprintf("%s.%s.truth.rds", nm, b))
    for (cl in names(calling)) {
      G <- G0
      wrong <- matrix(runif(length(G)) < calling[[cl]][1], nrow(G))
      G[wrong] <- (G[wrong] + sample(1:2, sum(wrong), TRUE)) %% 3
      G[matrix(runif(length(G)) < calling[[cl]][2], nrow(G))] <- -9L
      pre <- sprintf("%s.%s.%s", nm, b, cl)
      write_plink(pre, G, names_v, fam)
    }
    y <- d$g[keep, ] + matrix(rnorm(sum(keep) * n_trait, 0, sqrt(1 - h2)), sum(keep))
    ph <- data.frame(FID = fam$fid, IID = fam$iid, TWIN = twin_column(fam), round(y, 4))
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
saveRDS(list(study = study, names_v = names_v), "design.rds")
REOF

# Wrong calls of one step, drawn on the true genotypes of each study and band.
HELPERS=$HELPERS Rscript - <<'REOF'
set.seed(82)
source(Sys.getenv("HELPERS"))
design <- readRDS("design.rds")
one_step <- function(g) ifelse(g == 1L, sample(c(0L, 2L), length(g), TRUE), 1L)
step_rate <- c("step0.01%" = 1e-4, "step0.1%" = 1e-3)
for (nm in names(design$study)) {
  fam <- design$study[[nm]][design$study[[nm]]$typed, ]
  for (b in c("rare", "lowfreq")) {
    G0 <- readRDS(sprintf("%s.%s.truth.rds", nm, b))
    for (cl in names(step_rate)) {
      G <- G0
      wrong <- matrix(runif(length(G)) < step_rate[[cl]], nrow(G))
      G[wrong] <- one_step(G[wrong])
      write_plink(sprintf("%s.%s.%s", nm, b, cl), G, design$names_v, fam)
    }
  }
}

# Genes of X-chromosome variants (the rare band, "xrare") in the twin and
# the nuclear-family study.
set.seed(83)
m <- length(design$names_v)
x_calling <- list(none = c(0, 0), "wrong0.01%" = c(1e-4, 0), "wrong0.1%" = c(1e-3, 0), "step0.1%" = c(1e-3, 1))
for (nm in c("twins", "nuclear")) {
  s <- design$study[[nm]]
  fam <- s[s$typed, ]
  G0 <- drop_x_alleles(s, runif(m, 0.001, 0.01))[s$typed, , drop = FALSE]
  male <- matrix(fam$sex == 1, nrow(G0), ncol(G0))
  for (cl in names(x_calling)) {
    G <- G0
    wrong <- matrix(runif(length(G)) < x_calling[[cl]][1], nrow(G))
    G[wrong & male] <- 2L - G[wrong & male]
    fw <- wrong & !male
    G[fw] <- if (x_calling[[cl]][2] == 1) one_step(G[fw]) else (G[fw] + sample(1:2, sum(fw), TRUE)) %% 3
    pre <- sprintf("%s.xrare.%s", nm, cl)
    write_bed(pre, G)
    write_bim(pre, design$names_v, chr = 23)
    write_fam(pre, fam)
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
CALLINGS="none wrong0.01% wrong0.1% missing1% both step0.01% step0.1%"
XCALLINGS="none wrong0.01% wrong0.1% step0.1%"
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
	for s in twins nuclear; do
		for cl in $XCALLINGS; do
			for k in $(seq 1 20); do
				echo "$s xrare $cl $k own $s.rare.pheno --torvel --skat --pedgene"
				echo "$s xrare $cl $k skato $s.rare.pheno --skato"
				echo "$s xrare $cl $k torvelx $s.rare.pheno --torvelx --x2"
			done
		done
	done
	for cl in none wrong0.1% step0.1%; do
		for k in $(seq 1 20); do
			echo "twins xrare $cl $k ownbin twins.rare.cases12.pheno --torvel --skat --pedgene --pedcmc"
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
	for s in twins nuclear; do
		for cl in $XCALLINGS; do
			for r in own skato torvelx; do summarise "$s" xrare "$cl" "$r" "$r.$s.xrare.$cl".*.gene.res; done
		done
	done
	for cl in none wrong0.1% step0.1%; do
		summarise twins xrare "$cl" "own, binary" ownbin.twins.xrare."$cl".*.gene.res
	done
} | tee shares.tsv
echo
echo "The share below 0.05, per study, band and calling (own: the columns of --torvel --skat --pedgene; skato: --skato alone):"
awk -F'\t' '
	BEGIN { split("own:P_SKAT own:P_CALPHA own:P_BURDEN own:P_SKATO own:P_CLP own:P_CMC own:P_KNPG own:P_BDPG skato:P_CALPHA skato:P_BURDEN skato:P_SKATO", C, " ") }
	NR == 1 || $2 == "xrare" || ($4 != "own" && $4 != "skato") { next }
	{ k = $1 "\t" $2 "\t" $3; if (!(k in seen)) { seen[k] = 1; order[++n] = k }; v[k, $4 ":" $5] = $7 }
	END {
		printf "study\tband\tcalling"; for (c = 1; c <= 11; c++) printf "\t%s", C[c]; printf "\n"
		for (i = 1; i <= n; i++) { printf "%s", order[i]; for (c = 1; c <= 11; c++) printf "\t%s", v[order[i], C[c]]; printf "\n" }
	}' shares.tsv
echo
echo "X-chromosome genes, the share below 0.05 (torvelx: the range over the grid of d; own, binary: P_PEDCMC):"
awk -F'\t' '
	BEGIN { split("own:P_SKAT own:P_CALPHA own:P_BURDEN own:P_SKATO own:P_CLP own:P_CMC own:P_KNPG own:P_BDPG skato:P_CALPHA skato:P_BURDEN skato:P_SKATO torvelx:P_TORVELXB torvelx:P_TORVELXC torvelx:P_TORVELXO torvelx:P_TORVEL_R own,_binary:P_PEDCMC", C, " ") }
	NR == 1 || $2 != "xrare" { next }
	{
		k = $1 "\t" $3; if (!(k in seen)) { seen[k] = 1; order[++n] = k }
		col = $5; sub(/_[0-9.]+$/, "", col); sub(/_R[12]$/, "_R", col); run = $4; gsub(/ /, "_", run)
		c = run ":" col; x = $7 + 0
		if (!((k, c) in lo) || x < lo[k, c]) lo[k, c] = x
		if (!((k, c) in hi) || x > hi[k, c]) hi[k, c] = x
	}
	END {
		printf "study\tcalling"; for (c = 1; c <= 16; c++) printf "\t%s", C[c]; printf "\n"
		for (i = 1; i <= n; i++) {
			printf "%s", order[i]
			for (c = 1; c <= 16; c++) {
				if (!((order[i], C[c]) in lo)) printf "\t"
				else if (lo[order[i], C[c]] == hi[order[i], C[c]]) printf "\t%.3f", lo[order[i], C[c]]
				else printf "\t%.3f-%.3f", lo[order[i], C[c]], hi[order[i], C[c]]
			}
			printf "\n"
		}
	}' shares.tsv
echo
echo "The twin study's WARNING on discordant MZ calls (trait 1; own: --torvel --skat --pedgene, skato: --skato alone):"
warned() { # <run> <band> <calling>
	local w
	w=$(sed 's/\x1b\[[0-9;]*m//g' "$1.twins.$2.$3.1.err" | grep -o '\[[0-9]*\] calls of the tested variants differ between declared MZ co-twins ([^)]*)' || true)
	printf "%s\t%s\t%s\t%s\n" "$1" "$2" "$3" "${w:-no WARNING}"
}
for b in rare lowfreq; do
	for cl in $CALLINGS; do warned own "$b" "$cl"; done
done
for cl in $XCALLINGS; do
	warned own xrare "$cl"
	warned skato xrare "$cl"
done
