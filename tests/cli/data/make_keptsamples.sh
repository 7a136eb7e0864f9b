#!/bin/sh
# Builds the shared BED dataset "keptsamples" (keptsamples/four.bed, .bim,
# .fam) and the keptsamples_* command-line cases with their whole expected
# tables: frequencies, Hardy-Weinberg tests and call rates over the samples a
# run keeps, with their calls as it leaves them.  Run from anywhere; needs
# plink1.9 and Rscript on the PATH.
#
# Four founders A to D and three variants; D has a call at v1 only (G G), so a
# missing rate of 2/3.  The references are plink1.9 runs that take the same
# samples out: --mind 0.5 for --filgind '>0.5', --remove for a sample filter
# of the sample-variable file, and for --nasamp a copy of the dataset whose
# nullified sample has every call missing.  plink1.9 applies --mind before
# --freq, --hardy and --geno, but --geno after --freq: the alleles of the
# variants that --geno keeps come from a second run on the dataset it
# leaves.  The program's MAF is the founders' minor allele
# frequency (the BIM's first allele on a tie), MAC and FMAC count it among all
# samples and founders, NIND the samples with a call.  GENO in founders.hwe
# is minor homozygotes/heterozygotes/major homozygotes, STAT_HWE the
# chi-square sum under the founders' frequency and P_ASYMHWE its tail (1 when
# no minor homozygote is expected).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/case_lib.sh"

cat > "$T/four.ped" <<'PED'
A A 0 0 1 1 A G C C G G
B B 0 0 2 1 A A C T G G
C C 0 0 1 2 A A C C T G
D D 0 0 2 2 G G 0 0 0 0
PED
printf '1\tv1\t0\t100\n1\tv2\t0\t200\n1\tv3\t0\t300\n' > "$T/four.map"
$P --file "$T/four" --make-bed --out "$T/four" >/dev/null
mkdir -p "$HERE/keptsamples"
cp "$T/four.bed" "$T/four.bim" "$T/four.fam" "$HERE/keptsamples/"
K="$P --bfile $T/four --keep-allele-order"

# --filgind '>0.5' as --mind 0.5, alone and with --geno 0.1 (--filgvar '<0.9').
$K --mind 0.5 --freq counts --out "$T/mind" >/dev/null
$K --mind 0.5 --hardy --out "$T/mind" >/dev/null
$K --mind 0.5 --geno 0.1 --make-bed --out "$T/geno" >/dev/null
$P --bfile "$T/geno" --freq --out "$T/geno" >/dev/null
# --nasamp A with --filgvar '<0.6': A's calls missing, then --geno 0.4.
awk '$2 == "A" { for (i = 7; i <= NF; i++) $i = 0 } { print }' "$T/four.ped" > "$T/nullA.ped"
cp "$T/four.map" "$T/nullA.map"
$P --file "$T/nullA" --make-bed --out "$T/nullA" >/dev/null
$P --bfile "$T/nullA" --keep-allele-order --freq counts --out "$T/nullA" >/dev/null
$P --bfile "$T/nullA" --keep-allele-order --geno 0.4 --make-bed --out "$T/nullgeno" >/dev/null
$P --bfile "$T/nullgeno" --freq --out "$T/nullgeno" >/dev/null

# --filsample 'AGE < 30' on "pedigree": plink1.9 --remove of the samples whose
# AGE is below 30 (every variant moved to chromosome 1, as plink refuses the
# split chromosomes of d.bim; the counts do not depend on the layout).
PEDI=$HERE/pedigree
cp "$PEDI/d.bed" "$PEDI/d.fam" "$T/"
awk 'BEGIN { OFS = "\t" } { $1 = 1; $4 = NR; print }' "$PEDI/d.bim" > "$T/d.bim"
awk 'NR > 1 && $5 < 30 { print $1, $2 }' "$HERE/sampvar/sv.txt" > "$T/young"
$P --bfile "$T/d" --keep-allele-order --remove "$T/young" --freq counts --out "$T/ped_f" >/dev/null
$P --bfile "$T/d" --keep-allele-order --remove "$T/young" --nonfounders --freq counts --out "$T/ped_a" >/dev/null

kept() { # variants, samples
	printf 'Post-filtering step complete, data have %d variants and %d samples\n' "$1" "$2"
}
newcase keptsamples_filgind_freq keptsamples "--bed four --filgind '>0.5' --freq --hwe founder --out r"
kept 3 3 > "$D/stderr"
newcase keptsamples_filgind_filgvar keptsamples "--bed four --filgind '>0.5' --filgvar '<0.9' --listvariant --out r"
kept 3 3 > "$D/stderr"
newcase keptsamples_nasamp keptsamples "--bed four --nasamp A --freq --filgvar '<0.6' --listvariant --out r"
kept 1 4 > "$D/stderr"
newcase keptsamples_filsample_freq "pedigree
sampvar" "--bed d --sampvar sv.txt --cname AGE --filsample 'AGE < 30' --freq --out r"
kept 14 7 > "$D/stderr"

Rscript - "$T" "$CASES" "$PEDI/d.bim" <<'R'
a <- commandArgs(TRUE)
g <- function(x) sprintf("%g", x)
rd <- function(f) read.table(file.path(a[1], f), header = TRUE, comment.char = "", check.names = FALSE,
                             colClasses = c(CHR = "character"))
case <- function(name, file) file.path(a[2], name, paste0("table.", file))
# plink's counts of the BIM's first allele (C1) and second (C2), founders
# (f) and all samples (al); the minor allele is the founders' rarer one.
maf <- function(f, al, bim, chr) {
  first <- f$C1 <= f$C2                         # a tie keeps the BIM's first allele as allele 2
  stopifnot(all(f$SNP == bim$V2), all(al$SNP == bim$V2))
  fmac <- ifelse(first, f$C1, f$C2)
  c("CHR\tVARIANT\tMAJOR\tMINOR\tMAF\tMAC\tFMAC\tNIND",
    paste(chr, bim$V2, ifelse(first, bim$V6, bim$V5), ifelse(first, bim$V5, bim$V6),
          g(fmac / (f$C1 + f$C2)), ifelse(first, al$C1, al$C2), fmac, (al$C1 + al$C2) / 2, sep = "\t"))
}
four <- read.table(file.path(a[1], "four.bim"), colClasses = "character")

mind <- rd("mind.frq.counts")
writeLines(maf(mind, mind, four, four$V1), case("keptsamples_filgind_freq", "r.founders.maf"))
hw <- rd("mind.hwe")
hw <- hw[hw$TEST == "ALL", ]
stopifnot(all(hw$SNP == four$V2))
stopifnot(all(mind$C1 != mind$C2))
first <- mind$C1 < mind$C2                      # plink's A1 is the BIM's first allele
geno <- do.call(rbind, lapply(strsplit(hw$GENO, "/"), as.numeric))
hom_min <- ifelse(first, geno[, 1], geno[, 3]); hom_maj <- ifelse(first, geno[, 3], geno[, 1])
het <- geno[, 2]
n <- hom_min + het + hom_maj
p <- (2 * hom_min + het) / (2 * n)
e <- cbind(n * p^2, 2 * n * p * (1 - p), n * (1 - p)^2)
stat <- rowSums((cbind(hom_min, het, hom_maj) - e)^2 / e)
asym <- ifelse(e[, 1] == 0, 1, pchisq(stat, 1, lower.tail = FALSE))
writeLines(c("CHR\tVARIANT\tPOS\tALT\tGENO\tO(HET)\tE(HET)\tSTAT_HWE\tP_EXACTHWE\tP_ASYMHWE\tNIND",
             paste(four$V1, four$V2, four$V4, ifelse(first, four$V5, four$V6),
                   paste(hom_min, het, hom_maj, sep = "/"), g(het / n), g(2 * p * (1 - p)), g(stat),
                   g(hw$P), g(asym), n, sep = "\t")),
           case("keptsamples_filgind_freq", "r.founders.hwe"))

# The variants kept, with plink's minor allele (A1 of --freq) as MINOR.
kept <- function(frq) c("NAME\tMAJOR\tMINOR", paste(frq$SNP, frq$A2, frq$A1, sep = "\t"))
writeLines(kept(rd("geno.frq")), case("keptsamples_filgind_filgvar", "r.variant.lst"))
writeLines(kept(rd("nullgeno.frq")), case("keptsamples_nasamp", "r.variant.lst"))
nul <- rd("nullA.frq.counts")
writeLines(maf(nul, nul, four, four$V1), case("keptsamples_nasamp", "r.founders.maf"))

bim <- read.table(a[3], colClasses = "character")
writeLines(maf(rd("ped_f.frq.counts"), rd("ped_a.frq.counts"), bim, ifelse(bim$V1 == "0", "Un", bim$V1)),
           case("keptsamples_filsample_freq", "r.founders.maf"))
R
