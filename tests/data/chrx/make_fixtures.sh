#!/bin/sh
# The sex-chromosome fixture and the chrx_* command-line cases that read it
# (tests/cli/data/chrx links to it), with their expected tables.  Run from
# anywhere; needs plink1.9 and Rscript.
#
#   chrx.ped / chrx.map   16 samples (three families of father, mother, son and
#                         daughter; founders U1 male, U2 female, U3 male, U4 of
#                         unknown sex), 15 variants on chromosomes 0, 1, 22, X,
#                         Y, XY and MT, the chromosomes written as letters.
#                         Males' X and Y calls are homozygous as PLINK writes
#                         them, apart from four heterozygous ones (F1_P and U1
#                         on X, the son F2_S on X, U3 on Y); females' Y calls
#                         are missing.
#   chrx.bed / .bim / .fam  plink1.9 --make-bed of the PED: the BIM numbers X
#                         23, Y 24, XY 25, MT 26.
#   ppp_reference.tsv     per variant: plink's founder allele counts (males
#                         hemizygous on X and Y, heterozygous male calls
#                         missing) and the same counts computed here in R.
#
# PPP coefficients, in the order of the BIM: p = (c + 0.5) / (a + 1), with a
# the founder alleles observed (one per male on X and Y, females and
# unknown-sex founders two, unknown sex ignored on X, only males on Y) and c
# the copies of allele 2 among them.  Allele 2 is the BIM's first allele
# unless the founders, counting the codes as written, carry it more often
# than not (then the second).  plink counts a founder of unknown sex as
# diploid on X, where the program leaves it out: the X counts come from a
# plink run without U4.  The weights of --mafweight are 1 / sqrt(m p (1 - p)),
# m = 1 on X and Y, else 2.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
CASES=$HERE/../../cli/cases
cd "$HERE"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

CHRS="0 1 1 1 22 X X X X X Y Y XY XY MT"
awk -v CHRS="$CHRS" 'BEGIN {
	srand(23)
	split("F1 F1 F1 F1 F2 F2 F2 F2 F3 F3 F3 F3 U1 U2 U3 U4", fid, " ")
	split("F1_P F1_M F1_S F1_D F2_P F2_M F2_S F2_D F3_P F3_M F3_S F3_D U1 U2 U3 U4", iid, " ")
	split("0 0 F1_P F1_P 0 0 F2_P F2_P 0 0 F3_P F3_P 0 0 0 0", pat, " ")
	split("0 0 F1_M F1_M 0 0 F2_M F2_M 0 0 F3_M F3_M 0 0 0 0", mat, " ")
	split("1 2 1 2 1 2 1 2 1 2 1 2 1 2 1 0", sex, " ")
	split("A C G T", base, " ")
	n = split(CHRS, chr, " ")
	# Heterozygous male calls: sample:variant.
	het["1:6"] = 1; het["13:8"] = 1; het["7:7"] = 1; het["15:11"] = 1
	for (i = 1; i <= 16; i++) {
		printf "%s %s %s %s %s 1", fid[i], iid[i], pat[i], mat[i], sex[i]
		for (v = 1; v <= n; v++) {
			a = base[(v % 4) + 1]; b = base[((v + 1) % 4) + 1]
			if ((i ":" v) in het) { printf " %s %s", a, b; continue }
			if (chr[v] == "Y" && sex[i] != 1) { printf " 0 0"; continue }
			if (rand() < 0.06) { printf " 0 0"; continue }
			g1 = rand() < 0.4 ? b : a; g2 = rand() < 0.4 ? b : a
			if (chr[v] == "MT" || (sex[i] == 1 && (chr[v] == "X" || chr[v] == "Y"))) g2 = g1
			printf " %s %s", g1, g2
		}
		printf "\n"
	}
}' > chrx.ped
awk -v CHRS="$CHRS" 'BEGIN {
	n = split(CHRS, chr, " ")
	for (v = 1; v <= n; v++) printf "%s\tx%02d\t0\t%d\n", chr[v], v, 20000 + 101 * v
}' > chrx.map
plink1.9 --file chrx --make-bed --out "$T/chrx" >/dev/null 2>&1
cp "$T/chrx.bed" "$T/chrx.bim" "$T/chrx.fam" .

# plink's founder counts as the PPP coefficients count, and as written (every
# variant moved to chromosome 1) for the orientation of allele 2.
plink1.9 --bfile chrx --keep-allele-order --freq counts --out "$T/h" >/dev/null 2>&1
echo "U4 U4" > "$T/u4"
plink1.9 --bfile chrx --keep-allele-order --remove "$T/u4" --freq counts --out "$T/hx" >/dev/null 2>&1
cp chrx.bed chrx.fam "$T/"
awk 'BEGIN { OFS = "\t" } { $1 = 1; print }' chrx.bim > "$T/chrx.bim"
P_C="plink1.9 --bfile $T/chrx --keep-allele-order"
$P_C --freq counts --out "$T/c" >/dev/null 2>&1

$P_C --nonfounders --freq counts --out "$T/n" >/dev/null 2>&1
plink1.9 --bfile chrx --chr X --make-just-bim --out "$T/x" >/dev/null 2>&1
printf 'X 20700 20950 r1\nMT 21500 21600 r2\n' > "$T/range"
plink1.9 --bfile chrx --extract range "$T/range" --make-just-bim --out "$T/r" >/dev/null 2>&1

# --- Command-line cases ----------------------------------------------------------
newcase() { # name, data, args
	D="$CASES/$1"
	rm -rf "$D"
	mkdir -p "$D"
	printf '%s\n' "$2" > "$D/data"
	printf '%s\n' "$3" > "$D/args"
}
loaded() { # samples, variants
	printf 'Data file loaded [%d sample(s)/%d variant(s)]\n' "$1" "$2"
}
NOTE="[noteMaleHeterozygousCalls] [NOTE] [4] heterozygous genotypes of males on X or Y count as missing where males carry one copy"

newcase chrx_ppp chrx "--bed chrx --mafweight --makeweight --verbose --out r"
{ loaded 16 15; echo "$NOTE"; } > "$D/stderr"
newcase chrx_ppp_ped chrx "--ped chrx --mafweight --makeweight --verbose --out r"
{ echo "[_loadPED_countVariant] 15 variants detected after filtering"; loaded 16 15; echo "$NOTE"; } > "$D/stderr"
NX=$(wc -l < "$T/x.bim" | tr -d ' ')
newcase chrx_chr_bed chrx "--bed chrx --chr X --freq --verbose --out r"
{ echo "Following chromosomes will included : chrX"; loaded 16 "$NX"; } > "$D/stderr"
newcase chrx_chr_ped chrx "--ped chrx --chr X --freq --verbose --out r"
{ echo "Following chromosomes will included : chrX"; loaded 16 "$NX"; } > "$D/stderr"
newcase chrx_selvariant_readback chrx "--bed chrx --selvariant x.maf --verbose --out r"
mkdir -p "$D/files"
loaded 16 "$NX" > "$D/stderr"
newcase chrx_range chrx "--bed chrx --incrange x.txt --verbose --out r"
mkdir -p "$D/files"
printf 'X\t20700\t20950\nchrMT\t21500\t21600\n' > "$D/files/x.txt"
loaded 16 "$(wc -l < "$T/r.bim" | tr -d ' ')" > "$D/stderr"

Rscript - "$T" "$CASES" <<'R'
a <- commandArgs(TRUE)
g <- function(x) sprintf("%g", x)
bim <- read.table("chrx.bim", colClasses = "character")
ped <- read.table("chrx.ped", colClasses = "character")
hemi <- read.table(file.path(a[1], "h.frq.counts"), header = TRUE)
hemi_x <- read.table(file.path(a[1], "hx.frq.counts"), header = TRUE)
onx <- bim$V1 == "23"
hemi[onx, ] <- hemi_x[onx, ]
coded <- read.table(file.path(a[1], "c.frq.counts"), header = TRUE)
stopifnot(all(hemi$SNP == bim$V2), all(coded$SNP == bim$V2))

# The same counts from the PED text, by the definition.
sex <- as.integer(ped$V5)
founder <- ped$V3 == "0" & ped$V4 == "0"
chr <- bim$V1
own <- data.frame(c1 = integer(nrow(bim)), a = integer(nrow(bim)))
for (j in seq_len(nrow(bim))) {
  g1 <- ped[[5 + 2 * j]]; g2 <- ped[[6 + 2 * j]]
  called <- g1 != "0" & g2 != "0"
  copies <- (g1 == bim$V5[j]) + (g2 == bim$V5[j])   # copies of the BIM's first allele
  hemi_male <- chr[j] %in% c("23", "24") & sex == 1
  use <- founder & called
  if (chr[j] == "23") use <- use & sex %in% c(1, 2)
  if (chr[j] == "24") use <- use & sex == 1
  use <- use & !(hemi_male & g1 != g2)                # a heterozygous male call is missing
  ploidy <- ifelse(hemi_male, 1, 2)
  own$c1[j] <- sum(ifelse(hemi_male, copies / 2, copies)[use])
  own$a[j] <- sum(ploidy[use])
}
c1 <- hemi$C1
alleles <- hemi$C1 + hemi$C2
stopifnot(all(c1 == own$c1), all(alleles == own$a))
write.table(data.frame(VARIANT = bim$V2, PLINK_C1 = c1, PLINK_A = alleles, OWN_C1 = own$c1, OWN_A = own$a),
            "ppp_reference.tsv", sep = "\t", quote = FALSE, row.names = FALSE)

flipped <- coded$C1 > coded$C2
alt <- ifelse(flipped, bim$V6, bim$V5)
c2 <- ifelse(flipped, alleles - c1, c1)
p <- (c2 + 0.5) / (alleles + 1)
m <- ifelse(chr %in% c("23", "24"), 1, 2)
name <- c("0" = "Un", "23" = "X", "24" = "Y", "25" = "XY", "26" = "MT")
chrname <- ifelse(chr %in% names(name), name[chr], chr)
lead <- paste(chrname, bim$V2, bim$V4, alt, sep = "\t")
case <- function(name, file) file.path(a[2], name, paste0("table.", file))
# The BED and its letter-named PED give the same tables.
for (d in c("chrx_ppp", "chrx_ppp_ped")) {
  writeLines(c("CHR\tVARIANT\tPOS\tALT\tPPP", paste(lead, g(p), sep = "\t")), case(d, "r.ppp"))
  # The weight table keeps every digit of a double, as the program writes it.
  writeLines(c("CHR\tVARIANT\tPOS\tALT\tWEIGHT", paste(lead, sprintf("%.17g", 1 / sqrt(m * p * (1 - p))), sep = "\t")),
             case(d, "r.weight.lst"))
}

# --chr X: the founders' frequency report counts the codes as written.  The
# minor allele is the one rarer among the founders (the BIM's first on a
# tie); MAF is its founder frequency, MAC and FMAC count it among all
# samples and among founders, NIND counts the samples with a genotype.
all <- read.table(file.path(a[1], "n.frq.counts"), header = TRUE)
kept <- read.table(file.path(a[1], "x.bim"), colClasses = "character")$V2
x <- match(kept, bim$V2)
first <- coded$C1 <= coded$C2
maf <- paste(chrname, bim$V2, ifelse(first, bim$V6, bim$V5), ifelse(first, bim$V5, bim$V6),
             g(ifelse(first, coded$C1, coded$C2) / (coded$C1 + coded$C2)), ifelse(first, all$C1, all$C2),
             ifelse(first, coded$C1, coded$C2), (all$C1 + all$C2) / 2, sep = "\t")[x]
mapres <- function(rows) {
  groups <- split(rows, factor(bim$V1[rows], levels = unique(bim$V1[rows])))
  sapply(groups, function(r) paste(c(chrname[r[1]], sprintf("%s[%s]", bim$V2[r], bim$V4[r])), collapse = "\t"))
}
for (d in c("chrx_chr_bed", "chrx_chr_ped")) {
  writeLines(c("CHR\tVARIANT\tMAJOR\tMINOR\tMAF\tMAC\tFMAC\tNIND", maf), case(d, "r.founders.maf"))
  writeLines(mapres(x), case(d, "r.variant.map.res"))
}
# The program's own frequency report names X and reads back as a variant list.
writeLines(c("CHR\tVARIANT\tMAJOR\tMINOR\tMAF\tMAC\tFMAC\tNIND", maf),
           file.path(a[2], "chrx_selvariant_readback", "files", "x.maf"))
writeLines(mapres(x), case("chrx_selvariant_readback", "r.variant.map.res"))
# A range list naming X and chrMT, against plink's --extract range.
ranged <- match(read.table(file.path(a[1], "r.bim"), colClasses = "character")$V2, bim$V2)
writeLines(mapres(ranged), case("chrx_range", "r.variant.map.res"))
R
