#!/bin/sh
# Builds the exact Hardy-Weinberg test's references for tied tables: tables
# in which another heterozygote count is exactly as likely as the observed
# one, so that both count in the p-value.  Run from anywhere; needs python3
# and plink1.9 on the PATH.
#
# Writes
#   tests/data/hwe/ties.tsv   every tied table of 2 to 259 genotypes
#                             (HET HOM1 HOM2, HOM1 >= HOM2), with plink1.9
#                             --hardy's p-value (P_PLINK, the four digits it
#                             prints) and the exact one (P_EXACT) from the
#                             probabilities as whole numbers: the weight of h
#                             heterozygotes among n genotypes with r copies of
#                             the rare allele is 2^h n! / (h! ((r-h)/2)!
#                             (n-h-(r-h)/2)!), so a tie is an equality of
#                             integers, with no rounding;
#   hwetie/t.bed, .bim, .fam  188 founders, four variants: t1 3/30/155 (30
#                             heterozygotes exactly as likely as 36), t2 its
#                             tied partner 0/36/152, and two untied tables,
#                             u1 (p below 0.3) and u2 (p above);
#   cases/hwetie_founders     the --hwe founder report of hwetie, P_EXACTHWE
#                             from the exact p-values and plink1.9's four
#                             digits checked against them;
#   cases/hwetie_filhwe       --filhwe '<0.3' keeps t1, t2 and u2, as
#                             plink1.9 --hwe 0.3 does.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/case_lib.sh"
UNIT=$(cd "$HERE/../../data" && pwd)/hwe
mkdir -p "$UNIT" "$HERE/hwetie"

# tables.py <max genotypes>: the tied tables "HET HOM1 HOM2 P_EXACT" (near
# ties found in log space, kept only when the integers are equal); with
# arguments after it, the exact p-value of each table "HET/HOM1/HOM2" given.
cat > "$T/tables.py" <<'PY'
import math, sys
from fractions import Fraction

def weights(n, r):
    w = {}
    for h in range(r % 2, r + 1, 2):
        a = (r - h) // 2
        c = n - h - a
        if c >= 0:
            w[h] = (1 << h) * math.factorial(n) // (math.factorial(h) * math.factorial(a) * math.factorial(c))
    return w

def exact(het, hom1, hom2):
    n, r = het + hom1 + hom2, het + 2 * min(hom1, hom2)
    w = weights(n, r)
    return Fraction(sum(v for v in w.values() if v <= w[het]), sum(w.values()))

def table(het, n, r):
    a = (r - het) // 2
    return het, n - het - a, a

if len(sys.argv) > 2:
    for t in sys.argv[2:]:
        het, hom1, hom2 = map(int, t.split("/"))
        print("%s\t%.12g" % (t, float(exact(het, hom1, hom2))))
    sys.exit(0)
for n in range(2, int(sys.argv[1]) + 1):
    for r in range(1, n + 1):
        lw = []
        for h in range(r % 2, r + 1, 2):
            a = (r - h) // 2
            c = n - h - a
            if c >= 0:
                lw.append((h * math.log(2) - math.lgamma(h + 1) - math.lgamma(a + 1) - math.lgamma(c + 1), h))
        lw.sort()
        tied = set()
        for (x, h1), (y, h2) in zip(lw, lw[1:]):
            if y - x < 1e-9:
                w = weights(n, r)
                if w[h1] == w[h2]:
                    tied.update((h1, h2))
        for h in sorted(tied):
            het, hom1, hom2 = table(h, n, r)
            print("%d\t%d\t%d\t%.12g" % (het, hom1, hom2, float(exact(het, hom1, hom2))))
PY
python3 "$T/tables.py" 259 > "$T/ties.txt"

# One PED variant per table: HOM1 samples A A, HET A G, HOM2 G G, the rest
# missing; every sample a founder.
awk -v out="$T/ties" '
{ het[NR] = $1; h1[NR] = $2; h2[NR] = $3 }
END {
	n = 259
	for (s = 1; s <= n; s++) {
		line = "F" s " S" s " 0 0 1 -9"
		for (v = 1; v <= NR; v++) {
			g = s <= h1[v] ? "A A" : s <= h1[v] + het[v] ? "A G" : s <= h1[v] + het[v] + h2[v] ? "G G" : "0 0"
			line = line " " g
		}
		print line > (out ".ped")
	}
	for (v = 1; v <= NR; v++) print "1 v" v " 0 " v > (out ".map")
}' "$T/ties.txt"
$P --file "$T/ties" --allow-no-sex --hardy --out "$T/ties" >/dev/null 2>&1
{
	printf 'HET\tHOM1\tHOM2\tP_PLINK\tP_EXACT\n'
	# plink names the variants v1, v2, ... in the order of the tables.
	awk 'NR == FNR { if (FNR > 1) p[substr($2, 2)] = $9; next }
	     { printf "%s\t%s\t%s\t%s\t%s\n", $1, $2, $3, p[FNR], $4 }' "$T/ties.hwe" "$T/ties.txt"
} > "$UNIT/ties.tsv"

# The dataset of the cases: 188 founders.
awk -v out="$T/t" 'BEGIN {
	split("t1 t2 u1 u2", name, " ")
	# HOM1 HET HOM2 of each variant
	split("155 30 3|152 36 0|150 30 8|130 52 6", tab, "|")
	for (s = 1; s <= 188; s++) {
		line = "F" s " S" s " 0 0 " (s % 2 ? 1 : 2) " -9"
		for (v = 1; v <= 4; v++) {
			split(tab[v], c, " ")
			g = s <= c[1] ? "A A" : s <= c[1] + c[2] ? "A G" : "G G"
			line = line " " g
		}
		print line > (out ".ped")
	}
	for (v = 1; v <= 4; v++) print "1 " name[v] " 0 " 1000 * v > (out ".map")
}'
$P --file "$T/t" --make-bed --out "$T/t" >/dev/null 2>&1
cp "$T/t.bed" "$T/t.bim" "$T/t.fam" "$HERE/hwetie/"
$P --bfile "$T/t" --keep-allele-order --hardy --out "$T/h" >/dev/null 2>&1
$P --bfile "$T/t" --keep-allele-order --hwe 0.3 --write-snplist --out "$T/w" >/dev/null 2>&1

newcase hwetie_founders hwetie "--bed t --hwe founder --out r"
newcase hwetie_filhwe hwetie "--bed t --filhwe '<0.3' --listvariant --out r"
printf 'Post-filtering step complete, data have %d variants and 188 samples\n' "$(wc -l < "$T/w.snplist")" \
	> "$CASES/hwetie_filhwe/stderr"

# The report: GENO is plink's A1A1/A1A2/A2A2 with the BIM's first allele as
# allele 2 (A1 is the minor allele G); O(HET), E(HET), STAT_HWE and
# P_ASYMHWE follow from the counts; P_EXACTHWE is the exact p-value, which
# plink's four digits must round to.
awk 'FNR > 1 && $3 ~ /^ALL/ { print $2, $6, $9 }' "$T/h.hwe" > "$T/plink.txt"
python3 "$T/tables.py" 0 $(awk '{ split($2, c, "/"); printf "%s/%s/%s ", c[2], c[3], c[1] }' "$T/plink.txt") \
	> "$T/exact.txt"
Rscript - "$T" "$CASES" <<'R'
a <- commandArgs(TRUE)
g <- function(x) sprintf("%g", x)
bim <- read.table(file.path(a[1], "t.bim"), colClasses = "character")
pl <- read.table(file.path(a[1], "plink.txt"), colClasses = "character")
ex <- read.table(file.path(a[1], "exact.txt"), colClasses = c("character", "numeric"))
stopifnot(all(pl$V1 == bim$V2))
rows <- sapply(seq_len(nrow(bim)), function(v) {
  cnt <- as.numeric(strsplit(pl$V2[v], "/")[[1]])   # A1A1/A1A2/A2A2
  n <- sum(cnt); p <- (2 * cnt[1] + cnt[2]) / (2 * n)
  e <- c(n * p^2, 2 * n * p * (1 - p), n * (1 - p)^2)
  stat <- sum((cnt - e)^2 / e)
  asym <- pchisq(stat, 1, lower.tail = FALSE)
  exact <- ex$V2[v]
  stopifnot(signif(exact, 4) == as.numeric(pl$V3[v]))
  paste(pl$V2[v], g(cnt[2] / n), g(2 * p * (1 - p)), g(stat), g(exact), g(asym), n, sep = "\t")
})
writeLines(c("CHR\tVARIANT\tPOS\tALT\tGENO\tO(HET)\tE(HET)\tSTAT_HWE\tP_EXACTHWE\tP_ASYMHWE\tNIND",
             paste(bim$V1, bim$V2, bim$V4, bim$V5, rows, sep = "\t")),
           file.path(a[2], "hwetie_founders", "table.r.founders.hwe"))
keep <- readLines(file.path(a[1], "w.snplist"))
stopifnot(c("t1", "t2") %in% keep)
# Allele 2 (G) is the minor allele of every variant.
lst <- bim[bim$V2 %in% keep, ]
writeLines(c("NAME\tMAJOR\tMINOR", paste(lst$V2, lst$V6, lst$V5, sep = "\t")),
           file.path(a[2], "hwetie_filhwe", "table.r.variant.lst"))
R
