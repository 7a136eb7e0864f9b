#!/bin/sh
# Writes a small sequencing study as a variant caller and a study office
# deliver it, into the folder given (default: the current one):
#   study.vcf.gz  one bgzipped multi-sample VCF: 35 samples in the caller's
#                 order (children first, unrelated last), SNVs, deletions,
#                 insertions, multi-allelic sites (two SNV ALTs, an SNV and
#                 an insertion), a deletion whose spanned bases hold the
#                 spanning-deletion allele * (one beside an SNV, one
#                 alone), sites whose FILTER is LowQual, phased calls
#                 of the children (father's allele first), unphased calls of
#                 the founders, haploid calls of the males on chrX, about 3%
#                 missing calls (./. and, haploid, .), every ID "."
#   pedigree.txt  the pedigree with a header line and five columns (FID IID
#                 FATHER MOTHER SEX), family by family: seven families of
#                 three or four (a father, a mother, a son and, but in F07,
#                 a daughter) and eight unrelated samples
#   study.pheno   FID IID STATUS (2 case, 1 control; about a quarter cases)
#   genes.txt     four genes of chr1 as ranges (CHR START END NAME)
# The genotypes follow Mendel's rules (a father passes his X to his
# daughters only); numbers come from a fixed Park-Miller generator, so the
# files are the same on every machine.  Needs bcftools (it writes the
# bgzipped file).  Usage: make_callervcf.sh [folder]
set -eu
OUT=${1:-.}
mkdir -p "$OUT"
cd "$OUT"

awk -v ped=pedigree.txt -v pheno=study.pheno -v genes=genes.txt '
function rnd() { seed = (seed * 16807) % 2147483647; return seed / 2147483647 }
function addSample(fid, iid, fa, mo, sex) {
	n++; ID[n] = iid; FID[n] = fid; FA[n] = fa; MO[n] = mo; SEX[n] = sex; AT[iid] = n
}
# One haplotype allele: 0 or the index of an ALT, drawn from the ALT frequencies.
function drawAllele(nalt,   r, a) {
	r = rnd()
	for (a = 1; a <= nalt; a++) { r -= FREQ[a]; if (r < 0) return a }
	return 0
}
function call(a, b, phased) {
	if (b == "") return a
	if (phased) return a "|" b
	return a < b ? a "/" b : b "/" a
}
# Genotypes of every sample at one site (parents come before their children
# in the pedigree order); x is 1 on chrX, where males hold one allele.
function genotypes(nalt, x,   i, f, m, pa, ma) {
	for (i = 1; i <= n; i++) {
		f = AT[FA[i]]; m = AT[MO[i]]
		if (!f) {
			H1[i] = drawAllele(nalt)
			H2[i] = x && SEX[i] == 1 ? "" : drawAllele(nalt)
			continue
		}
		ma = rnd() < 0.5 ? H1[m] : H2[m]
		if (x && SEX[i] == 1) { H1[i] = ma; H2[i] = ""; continue }
		pa = x ? H1[f] : (rnd() < 0.5 ? H1[f] : H2[f])
		H1[i] = pa; H2[i] = ma
	}
}
# Frequencies of nalt ALT alleles, and the haplotypes of every sample.
function drawSite(nalt, x,   j) {
	for (j = 1; j <= nalt; j++) FREQ[j] = 0.03 + 0.12 * rnd()
	genotypes(nalt, x)
}
# One line of the drawn haplotypes: the allele a of a haplotype is written CODE[a].
function writeLine(chr, pos, ref, alt, filter,   i, j, gt, line) {
	line = chr "\t" pos "\t.\t" ref "\t" alt "\t" int(30 + 60 * rnd()) "\t" filter "\t.\tGT:DP"
	for (j = 1; j <= n; j++) {
		i = ORDER[j]
		if (rnd() < 0.03) gt = H2[i] == "" ? "." : (FA[i] != "0" ? ".|." : "./.")
		else gt = call(CODE[H1[i]], H2[i] == "" ? "" : CODE[H2[i]], FA[i] != "0")
		line = line "\t" gt ":" int(8 + 30 * rnd())
	}
	print line
}
function writeSite(chr, pos, ref, alt, filter, x,   nalt, j) {
	nalt = split(alt, ALTS, ",")
	drawSite(nalt, x)
	for (j = 0; j <= nalt; j++) CODE[j] = j
	writeLine(chr, pos, ref, alt, filter)
}
# A deletion of three bases and the two bases it spans, as a caller writes
# them: a haplotype holds the reference (0), an SNV of the first spanned
# base (1) or the deletion (2), which the spanned bases write as the allele
# * (a spanning deletion), beside the SNV on the first, alone on the second.
function writeSpanned(chr, pos) {
	drawSite(2, 0)
	CODE[0] = 0; CODE[1] = 0; CODE[2] = 1; writeLine(chr, pos, "GACT", "G", "PASS")
	CODE[0] = 0; CODE[1] = 1; CODE[2] = 2; writeLine(chr, pos + 1, "A", "T,*", "PASS")
	CODE[0] = 0; CODE[1] = 0; CODE[2] = 1; writeLine(chr, pos + 2, "C", "*", "PASS")
}
BEGIN {
	seed = 20240611
	for (f = 1; f <= 7; f++) {
		fid = sprintf("F%02d", f)
		addSample(fid, fid "_1", "0", "0", 1); addSample(fid, fid "_2", "0", "0", 2)
		addSample(fid, fid "_3", fid "_1", fid "_2", 1)
		if (f < 7) addSample(fid, fid "_4", fid "_1", fid "_2", 2)
	}
	for (u = 1; u <= 8; u++) addSample(sprintf("U_%02d", u), sprintf("U_%02d", u), "0", "0", u % 2 ? 1 : 2)
	# The caller orders its samples otherwise: children, then parents, then the unrelated.
	k = 0
	for (i = 1; i <= n; i++) if (FA[i] != "0") ORDER[++k] = i
	for (i = 1; i <= n; i++) if (FA[i] == "0" && ID[i] !~ /^U/) ORDER[++k] = i
	for (i = 1; i <= n; i++) if (ID[i] ~ /^U/) ORDER[++k] = i

	print "FID IID FATHER MOTHER SEX" > ped
	print "FID IID STATUS" > pheno
	for (i = 1; i <= n; i++) {
		print FID[i], ID[i], FA[i], MO[i], SEX[i] > ped
		print FID[i], ID[i], rnd() < 0.25 ? 2 : 1 > pheno
	}

	print "##fileformat=VCFv4.2"
	print "##FILTER=<ID=PASS,Description=\"All filters passed\">"
	print "##FILTER=<ID=LowQual,Description=\"Low quality\">"
	print "##contig=<ID=chr1,length=248956422>"
	print "##contig=<ID=chrX,length=156040895>"
	print "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">"
	print "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Read depth\">"
	head = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
	for (j = 1; j <= n; j++) head = head "\t" ID[ORDER[j]]
	print head

	# chr1: a site every 100 bases; the kind cycles through eight forms.
	split("A C G T", BASE, " ")
	for (s = 0; s < 40; s++) {
		pos = 10000 + 100 * s
		b = BASE[s % 4 + 1]; c = BASE[(s + 1) % 4 + 1]; d = BASE[(s + 2) % 4 + 1]
		kind = s % 8
		if (kind == 1) { ref = b c d; alt = b }
		else if (kind == 3) { ref = b; alt = b c c }
		else if (kind == 5) { ref = b; alt = c "," d }
		else if (kind == 6) { ref = b; alt = c "," b d }
		else { ref = b; alt = c }
		writeSite("chr1", pos, ref, alt, s % 7 == 4 ? "LowQual" : "PASS", 0)
		if (s == 2) writeSpanned("chr1", pos + 50)
	}
	for (g = 0; g < 4; g++) printf "1 %d %d GENE%d\n", 10000 + 1000 * g, 10000 + 1000 * g + 950, g + 1 > genes
	# chrX outside the pseudo-autosomal regions.
	for (s = 0; s < 10; s++) {
		b = BASE[s % 4 + 1]; c = BASE[(s + 3) % 4 + 1]
		if (s == 4) writeSite("chrX", 5000000 + 100 * s, b c, b, "PASS", 1)
		else if (s == 7) writeSite("chrX", 5000000 + 100 * s, b, c "," b b, "PASS", 1)
		else writeSite("chrX", 5000000 + 100 * s, b, c, s == 2 ? "LowQual" : "PASS", 1)
	}
}' | bcftools view -Oz -o study.vcf.gz -
