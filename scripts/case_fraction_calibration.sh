#!/usr/bin/env bash
# The kernel and burden columns on binary null traits of few cases, as the
# manual's table of traits with few cases gives them:
#   scripts/case_fraction_calibration.sh <torvel binary> [parallel runs] [x]
# (needs R; a few minutes on four cores; with "x" the X-chromosome genes
# alone, some seconds).
#
# famgenes (227 samples with a pedigree, 151 genes of rare variants): 100
# null traits of heritability 0.5 along the pedigree (R, seed 31), each cut
# at 5%, 7.5%, 10%, 15%, 20%, 25% and 30% cases (its top part), run under the
# default mixed model with --kinship --torvel --skat --pedgene --pedcmc.
# xnull (374 samples, 100 X-chromosome genes): its 12 quantitative null
# traits cut at 5% cases, run the same way and under --torvelx --x2.  Printed per case
# fraction and column: the p-values and the shares below 0.05, 0.01, 0.001;
# then how many genes have P_CALPHA exactly 1, and their P_SKAT.
# The output the manual quotes is kept in docs/calibration/case_fraction_calibration.txt, where
# docs.calibration_tables forms the manual's tables from it.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
JOBS=${2:-4}
PART=${3:-all}
DATA=$(cd "$(dirname "$0")/../tests/cli/data" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
mkdir f x
cp "$DATA"/famgenes/* f/
cp "$DATA"/xnull/* x/

Rscript - <<'EOF'
set.seed(31)
fam <- read.table("f/f.fam", stringsAsFactors = FALSE)
n <- nrow(fam); K <- 100; h2 <- 0.5
g <- matrix(0, n, K)
idx <- setNames(seq_len(n), fam$V2)
for (i in seq_len(n)) # parents come before their children in the FAM file
  g[i, ] <- if (fam$V3[i] == "0") rnorm(K, 0, sqrt(h2)) else
    (g[idx[fam$V3[i]], ] + g[idx[fam$V4[i]], ]) / 2 + rnorm(K, 0, sqrt(h2 / 2))
y <- g + matrix(rnorm(n * K, 0, sqrt(1 - h2)), n, K)
top <- function(v, f) { ok <- v != -9; ifelse(!ok, -9, ifelse(v >= quantile(v[ok], 1 - f, type = 1), 2, 1)) }
for (f in c(0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3)) {
  b <- data.frame(FID = fam$V1, IID = fam$V2, sapply(1:K, function(k) top(y[, k], f)))
  names(b)[-(1:2)] <- paste0("B", 1:K)
  write.table(b, sprintf("f/b%g.pheno", f), quote = FALSE, row.names = FALSE)
}
q <- read.table("x/n.pheno", header = TRUE)
b <- q[, 1:2]
for (k in 1:12) b[[paste0("B", k)]] <- top(q[[paste0("Q", k)]], 0.05)
write.table(b, "x/b0.05.pheno", quote = FALSE, row.names = FALSE)
EOF

run() { # <folder> <dataset> <fraction> <trait> <out> <options...>
	local dir=$1 set=$2 f=$3 k=$4 out=$5
	shift 5
	(cd "$dir" && "$BIN" --bed "$set" --sampvar "b$f.pheno" --pname "B$k" --kinship --set genes.txt --genetest "$@" \
		--out "$out" >/dev/null 2>&1) || echo "run $dir $out failed" >&2
}
export -f run
export BIN
if [ "$PART" = all ]; then
	for f in 0.05 0.075 0.1 0.15 0.2 0.25 0.3; do
		for k in $(seq 1 100); do echo "f f $f $k k$f.$k --torvel --skat --pedgene --pedcmc"; done
	done | xargs -P "$JOBS" -L 1 bash -c 'run "$@"' _
fi
for k in $(seq 1 12); do
	echo "x n 0.05 $k k0.05.$k --torvel --skat --pedgene --pedcmc"
	echo "x n 0.05 $k t0.05.$k --torvelx --x2"
done | xargs -P "$JOBS" -L 1 bash -c 'run "$@"' _

# summarise <label> <tables...>: every P_ column.
summarise() {
	local label=$1
	shift
	awk -F'\t' -v label="$label" 'FNR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /^P_/) c[i] = $i; next }
		{ for (i in c) if ($i != "NA") { n[c[i]]++; if ($i < 0.05) a[c[i]]++; if ($i < 0.01) b[c[i]]++; if ($i < 0.001) d[c[i]]++ } }
		END { for (t in n) printf "%s\t%s\t%d\t%.6f\t%.6f\t%.6f\n", label, t, n[t], a[t] / n[t], b[t] / n[t], d[t] / n[t] }' "$@" |
		sort -k2,2
}
printf "study\tcolumn\tp-values\tbelow 0.05\tbelow 0.01\tbelow 0.001\n"
if [ "$PART" = all ]; then
	for f in 0.05 0.075 0.1 0.15 0.2 0.25 0.3; do summarise "famgenes $f" f/k$f.*.gene.res; done
fi
summarise "xnull 0.05" x/k0.05.*.gene.res
summarise "xnull 0.05 torvelx" x/t0.05.*.gene.res
[ "$PART" = all ] || exit 0

# P_CALPHA takes Liu's approximation of the tail of SKAT's statistic: below
# the approximating chi-square's lowest point it is exactly 1.  The genes
# where it is, and the range of P_SKAT (Davies' tail of the same statistic)
# over them.
printf "\nstudy\tgenes with P_CALPHA\tof them P_CALPHA exactly 1\tP_SKAT there, lowest\thighest\n"
awk -F'\t' 'FNR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
	$c["P_CALPHA"] != "NA" { n++; if ($c["P_CALPHA"] == 1) { k++; s = $c["P_SKAT"] + 0; if (k == 1 || s < lo) lo = s; if (k == 1 || s > hi) hi = s } }
	END { printf "famgenes, all fractions\t%d\t%d\t%g\t%g\n", n, k, lo, hi }' f/k*.gene.res
