#!/usr/bin/env bash
# CMC against collapsing and the own test's burden on null genes, as the
# manual's calibration of P_CMC gives it:
#   scripts/cmc_calibration.sh <torvel binary> [traits] [parallel runs]
# (needs R and plink2; the manual's 40 traits, the default, take about 8
# minutes with 2 parallel runs).
#
# Five studies are simulated (R, seed 2077), each with 200 null genes of 2
# to 25 rare variants (founder frequencies 0.002 to 0.04; a haplotype
# carries a minor allele of the gene with probability Q = 1 - prod(1 - q),
# 0.005 to 0.6), no call missing, and traits that no gene affects:
#   twins       200 families of two parents (genotyped in 160) and a twin
#               pair (MZ in 100, DZ in 100), an older sibling in half of
#               them, and 200 unrelated samples (1,020 samples); a
#               quantitative trait of heritability 0.5 (MZ twins share their
#               polygenic part), --kinship with the MZ pairs declared
#   families    250 nuclear families of two parents and two children (1,000
#               samples); a binary trait, affected above the 82.5% point of
#               a liability of heritability 0.5 (17.5% cases), --kinship
#   heritable   170 nuclear families of two parents and four children
#               (1,020 samples); a quantitative trait of heritability 0.8,
#               --kinship
#   unrelated   1,000 samples; a quantitative trait of pure noise, --kinship
#               (the identity)
#   structured  four populations drifted apart (Balding-Nichols, F_ST
#               0.05), in each 25 sires of 10 offspring by distinct dams that
#               are not genotyped (1,100 samples); 4,000 common markers, a
#               trait of heritability 0.6 from their effects; the relatedness
#               estimated by the program (the default), plink2's GRM of the
#               common markers with the allele frequencies of 400 other
#               samples of the same populations (--read-freq), and plink2's
#               GRM centred on exactly these samples (--make-rel), which gives
#               the constant vector no weight: CMC has no result there
# Each trait is run with --genetest --torvel.  Printed: per study,
# relatedness and column (P_CMC, P_CLP, P_BURDEN, P_SKATO) the number of
# p-values and their shares below 0.05, 0.01 and 0.001; P_CMC and P_CLP by
# the genes' Q; and, for the pedigree studies, the shares below 0.05 that
# the simulated genotypes predict for P_CMC and P_CLP from the variance of
# their scores given the genotypes (see predicted() below).
# The output the manual quotes is kept in docs/calibration/cmc_calibration.txt, where
# docs.calibration_tables forms the manual's tables from it.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
TRAITS=${2:-40}
JOBS=${3:-2}
command -v plink2 >/dev/null || { echo "plink2 is needed" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
HELPERS=$(cd "$(dirname "$0")" && pwd)/simulation_helpers.R
cd "$WORK"
START=$(date +%s)

HELPERS=$HELPERS TRAITS=$TRAITS Rscript - <<'REOF'
set.seed(2077)
source(Sys.getenv("HELPERS"))
n_trait <- as.integer(Sys.getenv("TRAITS")); n_gene <- 200
gene_size <- sample(2:25, n_gene, TRUE)
rare_q <- runif(sum(gene_size), 0.002, 0.04)
gene_of <- rep(seq_len(n_gene), gene_size)
Q <- 1 - tapply(1 - rare_q, gene_of, prod)
rare_names <- sprintf("r%05d", seq_along(rare_q))
writeLines(sapply(seq_len(n_gene), function(k) paste(c(sprintf("GENE%03d", k), rare_names[gene_of == k]), collapse = " ")),
           "genes.txt")
write.table(data.frame(GENE = sprintf("GENE%03d", seq_len(n_gene)), Q = Q), "genes.Q", quote = FALSE, row.names = FALSE)

# Twice the kinship of the pedigree.
relatedness <- function(s) {
  n <- nrow(s); idx <- setNames(seq_len(n), s$iid)
  Phi <- diag(n)
  for (i in seq_len(n)) {
    if (!is.na(s$mz[i])) {
      j <- idx[s$mz[i]]; Phi[i, ] <- Phi[j, ]; Phi[, i] <- Phi[, j]; Phi[i, i] <- 1; Phi[i, j] <- Phi[j, i] <- 1
      next
    }
    if (s$father[i] == "0") next
    fa <- idx[s$father[i]]; mo <- idx[s$mother[i]]
    for (j in seq_len(i - 1)) Phi[i, j] <- Phi[j, i] <- (Phi[fa, j] + Phi[mo, j]) / 2
  }
  Phi
}
# The shares of P_CMC and P_CLP below 0.05 that the genes' genotypes G
# predict under a mixed model of heritability h2 and relatedness Phi: given
# the genotypes, the score of CMC, t'c with t the residual (covariance
# proportional to P), has the variance c'Pc, while its formula takes
# a (1 - a) tr(Phi P) (a = w'c, w = Phi^+ 1 / 1'Phi^+ 1); collapsing's x'Px
# against var(x) tr(Phi P).  Each gene's statistic is then chi-square(1)
# times the ratio k of the two, and its share below 0.05 P(chi-square(1) >
# 3.84 / k); printed as the mean over genes.  (Averaged over Mendel's draws
# instead: the carrier indicators of two relatives correlate as Phi_ij -
# k1_ij Q / (2 (2 - Q)), k1 the probability that they share one allele
# identical by descent (1 for a parent and a child, 1/2 for full siblings, 0
# for MZ twins), where their allele counts correlate as Phi_ij; so
# k = 1 - Q / (2 (2 - Q)) tr(K1 P) / tr(Phi P) for CMC, above 1 since P is
# negative between relatives, and k = 1 for collapsing.)
predicted <- function(Phi, G, h2) {
  n <- nrow(Phi); V <- h2 * Phi + (1 - h2) * diag(n); Vi <- solve(V)
  one <- rep(1, n); Vi1 <- Vi %*% one; P <- Vi - Vi1 %*% t(Vi1) / sum(Vi1)
  e <- eigen(Phi, symmetric = TRUE); keep <- e$values > 1e-9 * max(e$values)
  x <- e$vectors[, keep] %*% (crossprod(e$vectors[, keep], one) / e$values[keep]); w <- as.vector(x / sum(x))
  tr <- sum(Phi * P); z <- qchisq(0.95, 1)
  share <- sapply(seq_len(n_gene), function(g) {
    cols <- which(gene_of == g); car <- as.numeric(rowSums(G[, cols, drop = FALSE]) > 0)
    bur <- rowSums(G[, cols, drop = FALSE]); a <- sum(w * car)
    if (!(a > 0 && a < 1) || var(bur) == 0) return(c(NA, NA))
    kc <- sum(car * (P %*% car)) / (a * (1 - a) * tr); kl <- sum(bur * (P %*% bur)) / (var(bur) * tr)
    pchisq(z / c(kc, kl), 1, lower.tail = FALSE)
  })
  rowMeans(share, na.rm = TRUE)
}
# A study of n_fam nuclear families <letter>001, ... of n_child children,
# written as "<name>.bed/.bim/.fam": its pedigree s, genotypes G,
# relatedness Phi and the n_trait values y of a trait of polygenic variance
# var_g and residual variance var_e (both given: 1 - 0.8 is not 0.2 in
# floating point).
nuclear_study <- function(name, letter, n_fam, n_child, var_g, var_e) {
  s <- nuclear_families(n_fam, n_child, letter)
  G <- drop_alleles(s, rare_q)$G; Phi <- relatedness(s)
  L <- t(chol(Phi))
  y <- sqrt(var_g) * L %*% matrix(rnorm(nrow(s) * n_trait), nrow(s)) + sqrt(var_e) * matrix(rnorm(nrow(s) * n_trait), nrow(s))
  write_plink(name, G, rare_names, s)
  list(s = s, G = G, Phi = Phi, y = y)
}
pred <- list()

# --- twins --------------------------------------------------------------------------------------
s <- add_unrelated(twin_families(200, 160, function(f) f <= 100, function(f) f %% 2 == 0), 200, "TU%03d")
G <- drop_alleles(s, rare_q)$G; Phi <- relatedness(s)
keep <- s$typed
h2 <- 0.5
L <- t(chol(Phi + 1e-9 * diag(nrow(s))))
y <- sqrt(h2) * L %*% matrix(rnorm(nrow(s) * n_trait), nrow(s)) + sqrt(1 - h2) * matrix(rnorm(nrow(s) * n_trait), nrow(s))
write_plink("twins", G[keep, ], rare_names, s[keep, ])
k <- s[keep, ]
ph <- data.frame(FID = k$fid, IID = k$iid, TWIN = twin_column(k), round(y[keep, ], 4)); names(ph)[-(1:3)] <- paste0("Y", 1:n_trait)
write.table(ph, "twins.pheno", quote = FALSE, row.names = FALSE)
pred$twins <- predicted(Phi[keep, keep], G[keep, ], h2)

# --- nuclear families, a binary trait of 17.5% cases ------------------------------------------------
st <- nuclear_study("families", "N", 250, 2, 0.5, 0.5)
# affected above the 82.5% point of the liability y
b <- apply(st$y, 2, function(v) ifelse(v > quantile(v, 0.825, type = 1), 2, 1))
ph <- data.frame(FID = st$s$fid, IID = st$s$iid, b); names(ph)[-(1:2)] <- paste0("Y", 1:n_trait)
write.table(ph, "families.pheno", quote = FALSE, row.names = FALSE)
# The liability's heritability on the scale of the statuses (Dempster and Lerner).
K <- 0.175; h2o <- 0.5 * dnorm(qnorm(1 - K))^2 / (K * (1 - K))
pred$families <- predicted(st$Phi, st$G, h2o)

# --- nuclear families of four children, a quantitative trait of heritability 0.8 -------------
st <- nuclear_study("heritable", "H", 170, 4, 0.8, 0.2)
ph <- data.frame(FID = st$s$fid, IID = st$s$iid, round(st$y, 4)); names(ph)[-(1:2)] <- paste0("Y", 1:n_trait)
write.table(ph, "heritable.pheno", quote = FALSE, row.names = FALSE)
pred$heritable <- predicted(st$Phi, st$G, 0.8)

# --- unrelated ------------------------------------------------------------------------------------
s <- add_unrelated(pedigree(), 1000, "U%04d")
G <- drop_alleles(s, rare_q)$G
write_plink("unrelated", G, rare_names, s)
ph <- data.frame(FID = s$fid, IID = s$iid, round(matrix(rnorm(nrow(s) * n_trait), nrow(s)), 4))
names(ph)[-(1:2)] <- paste0("Y", 1:n_trait)
write.table(ph, "unrelated.pheno", quote = FALSE, row.names = FALSE)

# --- a structured cohort: four drifted populations of paternal half-sib families -------------
n_common <- 4000; fst <- 0.05
base_c <- runif(n_common, 0.1, 0.5)
bn <- function(p) rbeta(length(p), p * (1 - fst) / fst, (1 - p) * (1 - fst) / fst)
pop_c <- sapply(1:4, function(k) bn(base_c)); pop_r <- sapply(1:4, function(k) bn(rare_q))
pop_c <- pmin(pmax(pop_c, 0.001), 0.999); pop_r <- pmin(pmax(pop_r, 1e-5), 0.999)
draw_h <- function(n, p) matrix(rbinom(n * length(p), 1, rep(p, each = n)), n)
Gc <- NULL; Gr <- NULL; sid <- NULL; fid <- NULL; father <- NULL
for (k in 1:4) for (sire in 1:25) {
  sn <- sprintf("P%dS%02d", k, sire)
  hs1c <- draw_h(1, pop_c[, k]); hs2c <- draw_h(1, pop_c[, k]); hs1r <- draw_h(1, pop_r[, k]); hs2r <- draw_h(1, pop_r[, k])
  Gc <- rbind(Gc, hs1c + hs2c); Gr <- rbind(Gr, hs1r + hs2r); sid <- c(sid, sn); fid <- c(fid, sn); father <- c(father, "0")
  for (o in 1:10) {
    pc <- ifelse(runif(n_common) < 0.5, hs1c, hs2c); pr <- ifelse(runif(length(rare_q)) < 0.5, hs1r, hs2r)
    Gc <- rbind(Gc, pc + draw_h(1, pop_c[, k])); Gr <- rbind(Gr, pr + draw_h(1, pop_r[, k]))
    sid <- c(sid, sprintf("%sO%02d", sn, o)); fid <- c(fid, sn); father <- c(father, sn)
  }
}
n <- nrow(Gc)
s <- data.frame(fid = fid, iid = sid, father = "0", mother = "0", sex = ifelse(father == "0", 1, sample(1:2, n, TRUE)))
common_names <- sprintf("c%05d", 1:n_common)
write_plink("structured", cbind(Gr, Gc), c(rare_names, common_names), s)
Z <- scale(Gc); Z[is.na(Z)] <- 0
g <- Z %*% matrix(rnorm(n_common * n_trait, 0, sqrt(0.6 / n_common)), n_common)
y <- g + matrix(rnorm(n * n_trait, 0, sqrt(0.4)), n)
ph <- data.frame(FID = s$fid, IID = s$iid, round(y, 4)); names(ph)[-(1:2)] <- paste0("Y", 1:n_trait)
write.table(ph, "structured.pheno", quote = FALSE, row.names = FALSE)
writeLines(common_names, "common.txt")
# 400 other samples of the same populations, for the allele frequencies of a GRM.
Gref <- do.call(rbind, lapply(1:4, function(k) draw_h(100, pop_c[, k]) + draw_h(100, pop_c[, k])))
write_plink("reference", Gref, common_names,
            data.frame(fid = sprintf("R%03d", 1:400), iid = sprintf("R%03d", 1:400), father = 0, mother = 0, sex = 1))
write.table(data.frame(study = names(pred), P_CMC = sapply(pred, `[`, 1), P_CLP = sapply(pred, `[`, 2)), "predicted.tsv",
            quote = FALSE, row.names = FALSE, sep = "\t")
REOF

plink2 --bfile reference --freq --out reference >/dev/null
plink2 --bfile structured --extract common.txt --read-freq reference.afreq --make-rel square --out refgrm >/dev/null
plink2 --bfile structured --extract common.txt --make-rel square --out centredgrm >/dev/null

run() { # <label> <study> <trait> <options...>
	local label=$1 s=$2 k=$3
	shift 3
	"$BIN" --bed "$s" --sampvar "$s.pheno" --pname "Y$k" --set genes.txt --genetest --torvel --thread 1 "$@" \
		--out "$label.$k" >/dev/null 2>"$label.$k.err" ||
		{ echo "run $label $k failed:" >&2; tail -3 "$label.$k.err" >&2; }
}
export -f run
export BIN
for k in $(seq 1 "$TRAITS"); do
	echo "twins twins $k --kinship --twincol TWIN"
	echo "families families $k --kinship"
	echo "heritable heritable $k --kinship"
	echo "unrelated unrelated $k --kinship"
	echo "structured.estimated structured $k"
	echo "structured.referencegrm structured $k --cor refgrm.rel"
	echo "structured.centredgrm structured $k --cor centredgrm.rel"
done | xargs -P "$JOBS" -L 1 bash -c 'run "$@"' _

# summarise <label>: per column, the count of p-values and their shares below 0.05, 0.01, 0.001.
summarise() {
	awk -F'\t' -v label="$1" '
		FNR == 1 { delete c; for (i = 1; i <= NF; i++) if ($i ~ /^P_(CMC|CLP|BURDEN|SKATO)$/) c[i] = $i; next }
		{ for (i in c) { t[c[i]]++; if ($i != "NA") { n[c[i]]++; if ($i < 0.05) a[c[i]]++; if ($i < 0.01) b[c[i]]++; if ($i < 0.001) d[c[i]]++ } } }
		END { for (x in t) printf "%s\t%s\t%d\t%d\t%.6f\t%.6f\t%.6f\n", label, x, t[x], n[x], a[x] / (n[x] ? n[x] : 1),
			b[x] / (n[x] ? n[x] : 1), d[x] / (n[x] ? n[x] : 1) }' "$1".*.gene.res | sort -k2,2
}
printf "study\tcolumn\tgenes x traits\tp-values\tbelow 0.05\tbelow 0.01\tbelow 0.001\n"
for label in twins families heritable unrelated structured.estimated structured.referencegrm structured.centredgrm; do
	summarise "$label"
done
echo
printf "study\tcolumn\tQ of the gene\tp-values\tbelow 0.05\n"
for label in twins families heritable unrelated structured.estimated; do
	awk -F'\t' -v label="$label" '
		FNR == NR { if (FNR > 1) { split($0, f, " "); q[f[1]] = f[2] } next }
		FNR == 1 { for (i = 1; i <= NF; i++) { if ($i == "P_CMC") cm = i; if ($i == "P_CLP") cl = i } next }
		{ g = q[$2] < 0.1 ? "below 0.1" : q[$2] < 0.25 ? "0.1 to 0.25" : "0.25 and above"
		  if ($cm != "NA") { n["P_CMC\t" g]++; if ($cm < 0.05) a["P_CMC\t" g]++ }
		  if ($cl != "NA") { n["P_CLP\t" g]++; if ($cl < 0.05) a["P_CLP\t" g]++ } }
		END { for (x in n) printf "%s\t%s\t%d\t%.6f\n", label, x, n[x], a[x] / n[x] }' genes.Q "$label".*.gene.res | sort -k2,3
done
echo
printf "study\tbelow 0.05 as the genotypes predict: P_CMC\tP_CLP\n"
tail -n +2 predicted.tsv
echo
grep -l "constant vector no weight" structured.centredgrm.*.err | wc -l | sed 's/^/runs of the centred GRM with the WARNING of the constant vector: /'
echo "run time: $(($(date +%s) - START)) seconds with $JOBS parallel runs"
