#!/usr/bin/env bash
# CMC's carriers against its null variance, as the manual's rule for P_CMC
# gives it:
#   scripts/carrier_gap_calibration.sh <torvel binary> [traits] [parallel runs]
# (needs R; the manual's 20 traits, the default, take about 4 minutes with 2
# parallel runs).
#
# CMC takes the carrier indicators c of a gene to have the mean a and the
# covariance a (1 - a) Phi, a = w'c the carriers' frequency weighted by
# w = Phi^-1 1 / 1'Phi^-1 1.  Under that model the share of the n samples
# that carry, c'1 / n, lies from a by u'c, u = 1/n - w, of variance
# a (1 - a) u'Phi u; z = (share - a) / sqrt(a (1 - a) u'Phi u) says how far.
# Two studies are simulated (R, seed 8989), each with 10,000 common markers
# (frequencies 0.05 to 0.5) and three kinds of gene, dropped down the
# pedigree:
#   ordinary   200 genes of 2 to 25 rare variants (founder frequencies 0.002
#              to 0.04)
#   founders   60 genes of one variant at which a share f of the founders is
#              heterozygous (the others draw it at 0.01), f from 0.05 to 1, 6
#              genes each: where f is high the founders carry more than their
#              children can (a child of two heterozygous parents carries with
#              probability 3/4), as a call that is wrong in every founder
#              (a paralogous site) or a founder-only batch makes it
# and traits of heritability 0.5 along the pedigree (MZ twins share theirs)
# that no gene affects:
#   twins      200 families of two parents (genotyped in 160), an older
#              sibling in half of them and a twin pair (MZ in 96, DZ in 104),
#              and 160 unrelated samples (980 samples)
#   nuclear    250 families of two parents and two children (1,000 samples)
# Each trait is run with --genetest --torvel under every relatedness: the
# pedigree's (--kinship, the MZ pairs declared), its file (--cor of what
# --makecor writes), --kinship --nolmm, --kinship --makeev, --hybrid, and
# the program's estimate.  z is computed in R from the relatedness each run
# takes (as --makecor writes it).  Printed, per study, relatedness and |z|:
# the genes, the gene-trait pairs whose P_CMC is NA with the reason of the
# carriers' gap and with any reason, the share of the others below 0.05, and
# the share below 0.05 that the genotypes predict for P_CMC under the mixed
# model (as scripts/cmc_calibration.sh predicts it: chi-square(1) times
# c'Pc / (a (1 - a) tr(Phi P)) given the genes' carriers, the trait's
# covariance V = h^2 Phi_pedigree + (1 - h^2) I and P = V^-1 - V^-1 1 1'V^-1
# / 1'V^-1 1).
# The output the manual quotes is kept in docs/calibration/carrier_gap_calibration.txt, where
# docs.calibration_tables forms the manual's tables from it.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
TRAITS=${2:-20}
JOBS=${3:-2}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
HELPERS=$(cd "$(dirname "$0")" && pwd)/simulation_helpers.R
cd "$WORK"
START=$(date +%s)

HELPERS=$HELPERS TRAITS=$TRAITS Rscript - <<'REOF'
set.seed(8989)
source(Sys.getenv("HELPERS"))
n_trait <- as.integer(Sys.getenv("TRAITS")); n_common <- 10000; h2 <- 0.5
n_gene <- 200
gene_size <- sample(2:25, n_gene, TRUE)
rare_q <- runif(sum(gene_size), 0.002, 0.04)
common_q <- runif(n_common, 0.05, 0.5)
shares <- rep(c(1, 0.98, 0.95, 0.9, 0.8, 0.6, 0.4, 0.2, 0.1, 0.05), each = 6)
# One variant at which a share f of the founders is heterozygous, dropped
# down pedigree s as drop_alleles drops alleles.
drop_shifted <- function(s, f) {
  idx <- setNames(seq_len(nrow(s)), s$iid); h1 <- integer(nrow(s)); h2 <- integer(nrow(s))
  for (i in seq_len(nrow(s))) {
    if (!is.na(s$mz[i])) { j <- idx[s$mz[i]]; h1[i] <- h1[j]; h2[i] <- h2[j]; next }
    if (s$father[i] == "0") {
      if (runif(1) < f) { h1[i] <- 1L; h2[i] <- 0L } else { h1[i] <- rbinom(1, 1, 0.01); h2[i] <- rbinom(1, 1, 0.01) }
      next
    }
    fa <- idx[s$father[i]]; mo <- idx[s$mother[i]]
    h1[i] <- if (runif(1) < 0.5) h1[fa] else h2[fa]; h2[i] <- if (runif(1) < 0.5) h1[mo] else h2[mo]
  }
  h1 + h2
}
names_r <- sprintf("r%05d", seq_along(rare_q)); names_f <- sprintf("f%03d", seq_along(shares))
names_c <- sprintf("c%05d", seq_len(n_common))
gene_of <- rep(seq_len(n_gene), gene_size)
genes <- c(lapply(seq_len(n_gene), function(k) c(sprintf("GENE%03d", k), names_r[gene_of == k])),
           lapply(seq_along(shares), function(k) c(sprintf("FOUNDERS%02d_%g", k, shares[k]), names_f[k])))
writeLines(sapply(genes, paste, collapse = " "), "genes.txt")
study <- list(twins = add_unrelated(twin_families(200, 160, function(f) f <= 96, function(f) f %% 2 == 0), 160, "TU%03d"),
              nuclear = nuclear_families(250))
carriers <- list()
for (nm in names(study)) {
  s <- study[[nm]]
  d <- drop_alleles(s, c(rare_q, common_q), n_trait, h2)
  Fv <- sapply(shares, function(f) drop_shifted(s, f))
  keep <- s$typed
  G <- cbind(d$G[, seq_along(rare_q)], Fv, d$G[, length(rare_q) + seq_len(n_common)])[keep, ]
  write_bed(nm, G)
  write_bim(nm, c(names_r, names_f, names_c), chr = c(rep(1, length(rare_q) + length(shares)),
                                                      rep(2:22, length.out = n_common)))
  write_fam(nm, s[keep, ])
  k <- s[keep, ]
  y <- d$g[keep, ] + matrix(rnorm(sum(keep) * n_trait, 0, sqrt(1 - h2)), sum(keep))
  ph <- data.frame(FID = k$fid, IID = k$iid, TWIN = twin_column(k), round(y, 4)); names(ph)[-(1:3)] <- paste0("Y", 1:n_trait)
  write.table(ph, paste0(nm, ".pheno"), quote = FALSE, row.names = FALSE)
  col <- setNames(seq_len(ncol(G)), c(names_r, names_f, names_c))
  carriers[[nm]] <- sapply(genes, function(g) as.numeric(rowSums(G[, col[g[-1]], drop = FALSE] > 0) > 0))
  colnames(carriers[[nm]]) <- sapply(genes, `[`, 1)
}
saveRDS(carriers, "carriers.rds")
REOF

# The relatedness of each route as the run takes it.
for s in twins nuclear; do
	"$BIN" --bed $s --sampvar $s.pheno --pname Y1 --twincol TWIN --kinship --makecor --out $s.pedigree >/dev/null 2>&1
	"$BIN" --bed $s --sampvar $s.pheno --pname Y1 --hybrid --makecor --out $s.hybrid >/dev/null 2>&1
	"$BIN" --bed $s --sampvar $s.pheno --pname Y1 --makecor --out $s.estimated >/dev/null 2>&1
done

# z of every gene under each relatedness, and the share of P_CMC below 0.05
# that the genotypes predict under the mixed model.
Rscript - <<'REOF'
carriers <- readRDS("carriers.rds"); h2 <- 0.5
out <- NULL
for (s in names(carriers)) {
  car <- carriers[[s]]; n <- nrow(car)
  rd <- function(f) unname(as.matrix(read.table(f, header = TRUE, check.names = FALSE)))
  ped <- rd(paste0(s, ".pedigree.theo.cor"))
  V <- h2 * ped + (1 - h2) * diag(n); Vi <- solve(V); Vi1 <- rowSums(Vi); P <- Vi - Vi1 %o% Vi1 / sum(Vi1)
  for (r in c("pedigree", "hybrid", "estimated")) {
    Phi <- if (r == "pedigree") ped else rd(sprintf("%s.%s.%s.cor", s, r, c(hybrid = "hybrid", estimated = "empi")[r]))
    e <- eigen(Phi, symmetric = TRUE); keep <- abs(e$values) > 1e-9 * max(abs(e$values))
    x <- e$vectors[, keep] %*% (crossprod(e$vectors[, keep], rep(1, n)) / e$values[keep]); w <- as.vector(x / sum(x))
    u <- 1 / n - w; gap <- sum(u * (Phi %*% u)); tr <- sum(Phi * P)
    a <- colSums(w * car); share <- colMeans(car)
    z <- (share - a) / sqrt(pmax(a * (1 - a), 0) * gap)
    k <- colSums(car * (P %*% car)) / (a * (1 - a) * tr)
    pred <- ifelse(a > 0 & a < 1, pchisq(qchisq(0.95, 1) / k, 1, lower.tail = FALSE), NA)
    out <- rbind(out, data.frame(study = s, matrix = r, gene = colnames(car), z = z, predicted = pred))
  }
}
write.table(out, "z.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
REOF

run() { # <label> <study> <trait> <options...>
	local label=$1 s=$2 k=$3
	shift 3
	"$BIN" --bed "$s" --sampvar "$s.pheno" --pname "Y$k" --set genes.txt --genetest --torvel --thread 1 "$@" \
		--out "$label.$s.$k" >/dev/null 2>"$label.$s.$k.err" ||
		{ echo "run $label $s $k failed:" >&2; tail -3 "$label.$s.$k.err" >&2; }
}
export -f run
export BIN
for s in twins nuclear; do
	for k in $(seq 1 "$TRAITS"); do
		echo "kinship $s $k --kinship --twincol TWIN"
		echo "cor $s $k --cor $s.pedigree.theo.cor --twincol TWIN"
		echo "nolmm $s $k --kinship --twincol TWIN --nolmm"
		echo "makeev $s $k --kinship --twincol TWIN --makeev"
		echo "hybrid $s $k --hybrid --twincol TWIN"
		echo "estimated $s $k --twincol TWIN"
	done
done | xargs -P "$JOBS" -L 1 bash -c 'run "$@"' _

# Per study, route and |z|: genes; gene-trait pairs; NA for the gap (or
# a outside 0 to 1); NA for any reason; share of the other P_CMC below 0.05;
# mean predicted share below 0.05.
printf "study\trelatedness\t|z|\tgenes\tp-values\tNA for the gap\tNA\tbelow 0.05\tpredicted below 0.05\n"
for s in twins nuclear; do
	for label in kinship cor nolmm makeev hybrid estimated; do
		case $label in hybrid) m=hybrid ;; estimated) m=estimated ;; *) m=pedigree ;; esac
		for k in $(seq 1 "$TRAITS"); do
			awk -F'\t' -v s=$s -v m=$m -v f="$label.$s.$k.gene.fail.lst" '
				FNR == NR { if ($1 == s && $2 == m) { z[$3] = $4; p[$3] = $5 } next }
				FNR == 1 { for (i = 1; i <= NF; i++) if ($i == "P_CMC") c = i
					while ((getline l < f) > 0) { split(l, x, "\t"); if (x[2] ~ /CMC: the carriers. frequency weighted/) gap[x[1]] = 1 }
					next }
				{ print $2 "\t" z[$2] "\t" p[$2] "\t" $c "\t" ($2 in gap) }' z.tsv "$label.$s.$k.gene.res"
		done | awk -F'\t' -v s=$s -v l=$label '
			{ a = $2 < 0 ? -$2 : $2; b = $2 == "NaN" || $2 == "NA" ? "a outside 0 to 1" : a < 2 ? "below 2" : a < 4 ? "2 to 4" : a < 6 ? "4 to 6" : a < 10 ? "6 to 10" : a < 30 ? "10 to 30" : "30 and above"
			  if (!((b, $1) in g)) { g[b, $1] = 1; genes[b]++ } n[b]++; if ($4 == "NA") na[b]++; if ($5) gap[b]++
			  if ($4 != "NA") { m[b]++; if ($4 < 0.05) lo[b]++ } if ($3 != "NA") { pn[b]++; ps[b] += $3 } }
			END { split("below 2|2 to 4|4 to 6|6 to 10|10 to 30|30 and above|a outside 0 to 1", o, "|")
				for (i = 1; i <= 7; i++) { b = o[i]; if (!n[b]) continue
					printf "%s\t%s\t%s\t%d\t%d\t%d\t%d\t%s\t%s\n", s, l, b, genes[b], n[b], gap[b], na[b],
						m[b] ? sprintf("%.3f", lo[b] / m[b]) : "-", pn[b] ? sprintf("%.3f", ps[b] / pn[b]) : "-" } }'
	done
done
echo
# The ordinary genes: the largest |z| under each relatedness, and their P_CMC NA for the gap.
printf "study\trelatedness\tordinary genes' largest |z|\n"
awk -F'\t' 'NR > 1 && $3 ~ /^GENE/ { a = $4 < 0 ? -$4 : $4; k = $1 "\t" $2; if (a > m[k]) m[k] = a } END { for (k in m) printf "%s\t%.2f\n", k, m[k] }' z.tsv | sort
n=$(cat ./*.gene.fail.lst 2>/dev/null | awk -F'\t' '$1 ~ /^GENE/ && $2 ~ /CMC: the carriers. frequency weighted/' | wc -l)
echo "ordinary genes whose P_CMC is NA for the carriers' gap, over every run: $n"
echo "run time: $(($(date +%s) - START)) seconds with $JOBS parallel runs"
