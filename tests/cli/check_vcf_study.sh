#!/usr/bin/env bash
# A study delivered as a caller's VCF file, through the routes of the
# manual and of the README: check_vcf_study.sh <torvel binary> <source folder>
#
# - The commands of docs/vcf-study.md run as written (indented lines from
#   "bcftools", "plink1.9", "awk" or "torvel" on, "\" lines joined;
#   "torvel" the binary) on the study that data/make_callervcf.sh writes: a
#   bgzipped VCF file with indels, multi-allelic and LowQual sites, phased
#   calls, haploid calls of males on X and missing calls, a pedigree file
#   with a header and five columns, a phenotype file and a gene list.  The
#   gene run writes a row per gene.  The route's run that writes the FAM
#   file from the pedigree writes the pedigree's lines in study.fam's order,
#   from the pedigree file as it is, in R's quotes, with CR-LF line ends,
#   and as a spreadsheet's tab-delimited text (a byte-order mark, CR-LF).
# - The commands of the README's cohort from a VCF file run as written on
#   the same VCF file taken as a cohort (a sample table of FIDs, sexes, an
#   age and a trait; no pedigree): the gene run writes a row per gene, the
#   FAM file it writes gives the table's FIDs and sexes in study.fam's
#   order and the program reads those sexes, the count of markers is that
#   of the estimate, and the FAM line counts the samples a table lacks and
#   writes nothing from a table without SEX or of other IDs.
# - The cleaned VCF file holds a line per ALT allele of the PASS sites but
#   the spanning deletions (*), and the converted dataset a distinct ID per
#   variant.
# - The gene that holds a deletion and the bases it spans has the minor
#   allele count (MAC of gene.res) of the VCF file's calls, split, without
#   the lines of *, counted here over the variants that a founder carries;
#   the lines of * would count the deletion's carriers again.
# - The converted dataset against the cleaned VCF file as bcftools reads it:
#   its samples, its variants, its missing calls, and every variant's count
#   of ALT copies (a male's haploid X call counted twice, as PLINK files
#   write it as a homozygote).  Without the route's split of multi-allelic
#   sites, plink1.9 sets calls missing that the VCF file holds.
# - A --fam file that does not match the BED file: in the pedigree's order,
#   one sample short, the pedigree file itself (a header, five columns);
#   without the BED file's own FAM file, a count its size does not allow.
#   The files that the messages name hold the FAM file that runs; the
#   pedigree's counts the samples it lacks, and none is written from a
#   pedigree that names none of them.
#
# Exits 77 (skipped under ctest) when bcftools or plink1.9 is absent.
for tool in bcftools plink1.9; do
	command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
SRC=$(cd "$2" && pwd)
source "$(dirname "$0")/script_preamble.sh" "$1"
cd "$WORK" || exit 1
sh "$DATA/make_callervcf.sh" . || { echo "FAIL: make_callervcf.sh writes no study"; exit 1; }
torvel() { "$BIN" "$@"; }

# --- The manual's route, as written -------------------------------------------------
# route <file> <heading>: the file's commands under the heading (to the next
# heading of its level or above), "\" lines joined, into <file's tag>.txt.
route() {
	local level=${2%% *}
	awk -v head="$2" -v level="$level" '/^#/ { if (index($0, head) == 1) inside = 1; else if (inside && length($1) <= length(level)) inside = 0 } inside' "$1" |
		awk '/^    (bcftools|plink1\.9|awk|torvel) / || more { line = line (more ? " " : "") $0; more = sub(/\\$/, "", line);
			if (!more) { print line; line = "" } }' | sed 's/^ *//'
}
# run_route <commands> <label>: each command in the current folder, its output in <label><k>.out.
run_route() {
	local k=0 cmd
	while IFS= read -r cmd; do
		k=$((k + 1))
		eval "$cmd" >"$2$k.out" 2>&1 || { fail "$2: the command fails: $cmd: $(grep -v '^---' "$2$k.out" | tail -2)"; continue; }
		echo "ok: $2: ${cmd:0:70}"
	done <"$1"
}
route "$SRC/docs/vcf-study.md" "# A study from a VCF file" >route.txt
[ "$(wc -l <route.txt)" -ge 4 ] || { echo "FAIL: the manual's VCF route is not found"; exit 1; }
run_route route.txt route
[ "$FAIL" = 0 ] || exit 1
GENES=$(wc -l <genes.txt)
ROWS=$(($(wc -l <vcfstudy.gene.res) - 1))
[ "$ROWS" = "$GENES" ] && echo "ok: the route's gene run has a row per gene" ||
	fail "vcfstudy.gene.res has $ROWS rows for $GENES genes"
# pedigree.fam: the FAM file the route must write, made here from the
# pedigree: its line of each sample of study.fam, in that order, with the
# phenotype -9 of study.fam.
awk 'NR == FNR { if (FNR > 1) ped[$2] = $1 " " $2 " " $3 " " $4 " " $5; next } { print ped[$2], $6 }' \
	pedigree.txt study.fam >pedigree.fam
# The route's FAM command on the pedigree file as it is and as R, pandas and
# a spreadsheet save it: each stops (exit 1) naming the file it wrote, which
# is pedigree.fam.
FAMCMD=$(grep -- '--fam pedigree.txt' route.txt)
awk 'NR == 1 { for (i = 1; i <= NF; i++) $i = "\"" $i "\"" } NR > 1 { $1 = "\"" $1 "\""; $2 = "\"" $2 "\"";
	if ($3 != 0) $3 = "\"" $3 "\""; if ($4 != 0) $4 = "\"" $4 "\"" } 1' pedigree.txt >ped_rquote.txt
sed 's/$/\r/' pedigree.txt >ped_crlf.txt
{ printf '\357\273\277'; tr ' ' '\t' <pedigree.txt | sed 's/$/\r/'; } >ped_sheet.txt
for SHEET in pedigree.txt ped_rquote.txt ped_crlf.txt ped_sheet.txt; do
	OUT=${SHEET%.txt}_route
	CMD=${FAMCMD//pedigree.txt/$SHEET}
	CMD=${CMD//pedigree.pedigree.fam/$OUT.pedigree.fam}
	CMD=${CMD/--out pedigree/--out $OUT}
	( eval "${CMD%% ||*}" ) >"$OUT.err" 2>&1
	GOT=$?
	if [ "$GOT" = 1 ] && grep -q "give --fam $OUT.pedigree.fam" "$OUT.err" && eval "${CMD#*|| }" &&
		cmp -s <(tr '\t' ' ' <"$OUT.pedigree.fam") pedigree.fam; then
		echo "ok: the route's FAM command on $SHEET writes the FAM file of study.fam's samples"
	else
		fail "the route's FAM command on $SHEET: exit $GOT, $(grep -v '^---' "$OUT.err" | tail -1 | cut -c1-200)"
	fi
done

# --- The README's cohort from a VCF file, as written ---------------------------------------
# The same VCF file as a cohort: a sample table with the pedigree's sexes
# and FIDs, an age and a quantitative trait, and no pedigree.
mkdir cohort
awk 'NR == FNR { if (FNR > 1) sex[$2] = $5; next } FNR == 1 { print "FID IID SEX AGE TRAIT"; next }
	{ print $1, $2, sex[$2], 20 + (FNR * 7) % 45, $3 + 0.25 * ((FNR * 5) % 7) }' pedigree.txt study.pheno >cohort/cohort.pheno
cp study.vcf.gz genes.txt cohort/
route "$SRC/README.md" "### A cohort from a VCF file" >cohort/route.txt
cd cohort || exit 1
[ "$(wc -l <route.txt)" -ge 6 ] || { fail "the README's cohort route is not found"; cat route.txt; }
run_route route.txt cohort
ROWS=$(($(wc -l <cohort.gene.res 2>/dev/null || echo 1) - 1))
[ "$ROWS" = "$GENES" ] && echo "ok: the cohort's gene run has a row per gene" ||
	fail "cohort.gene.res has $ROWS rows for $GENES genes"
# cohort.fam: study.fam's samples in its order, the table's FIDs and sexes, no parents.
awk 'NR == FNR { if (FNR > 1) want[$2] = $1 " " $2 " 0 0 " $3 " -9"; next } { print want[$2] }' cohort.pheno study.fam >want.fam
cmp -s want.fam cohort.fam && echo "ok: cohort.fam gives each sample of study.fam, in its order, the table's FID and sex" ||
	fail "cohort.fam is not study.fam's samples with the table's FIDs and sexes: $(diff want.fam cohort.fam | head -3 | tr '\n' ' ')"
# The program takes those sexes: its list of the samples, against the table's.
"$BIN" --bed study --fam cohort.fam --indel --listsample --out sexes >/dev/null 2>&1
awk 'NR == FNR { if (FNR > 1) sex[$2] = $3; next } FNR > 1 && $5 != sex[$2] { bad++ } END { exit bad > 0 || FNR < 2 }' cohort.pheno sexes.sample.lst &&
	echo "ok: the run reads every sample's sex from cohort.fam" || fail "the run's sexes differ from the table's: $(head -3 sexes.sample.lst)"
# The count of markers and close pairs: the markers are those the estimate
# says it rests on.
COUNTS=$(grep -h ' samples, .* markers (.* per sample), .* pairs of 0.35 or more' cohort*.out)
USED=$(grep -o '(\([0-9]*\) variants included)' related.log | tr -dc 0-9)
[[ $COUNTS == "35 samples, $USED markers ("* ]] && echo "ok: the count line: $COUNTS" ||
	fail "the count line [$COUNTS] does not give the 35 samples and the estimate's $USED markers"
# The line that writes cohort.fam on tables it cannot use fully.
FAMCMD=$(grep '> cohort.fam$' route.txt)
grep -v '^F02 ' cohort.pheno >lacking.pheno
LACK=$(grep -c '^F02 ' cohort.pheno)
sed '1s/SEX/GENDER/' cohort.pheno >nosex.pheno
awk 'NR == 1 { print; next } { $2 = "x" $2; print }' cohort.pheno >otherids.pheno
# <table> | <exit> | <message on standard error> | <lines written>
while IFS='|' read -r TABLE CODE MESSAGE LINES; do
	eval "${FAMCMD//cohort.pheno/$TABLE}" 2>fam.err
	GOT=$?
	written=$(wc -l <cohort.fam)
	if [ "$GOT" = "$CODE" ] && grep -qF "$MESSAGE" fam.err && [ "$written" = "$LINES" ]; then
		echo "ok: the FAM line on $TABLE: $MESSAGE"
	else
		fail "the FAM line on $TABLE: exit $GOT, $written lines, [$(cat fam.err)]; expected exit $CODE, $LINES lines, [$MESSAGE]"
	fi
done <<-TABLES
	lacking.pheno|0|$LACK of 35 samples of study.fam are not in lacking.pheno: of unknown sex|35
	nosex.pheno|1|no column SEX in nosex.pheno|0
	otherids.pheno|1|no sample of study.fam is in otherids.pheno|0
TABLES
cd .. || exit 1

# --- The converted dataset against the VCF file -----------------------------------------
"$BIN" --bed study --fam pedigree.fam --indel --freq all --out counts >/dev/null 2>counts.err ||
	fail "the converted dataset does not load: $(tail -2 counts.err)"
NSAMP=$(bcftools query -l study.vcf.gz | wc -l)
NVAR=$(bcftools view -H study.clean.vcf.gz | wc -l)
DUP=$(cut -f2 study.bim | sort | uniq -d | wc -l)
[ "$DUP" = 0 ] && echo "ok: every variant of the converted dataset has its own ID" ||
	fail "$DUP variant IDs of study.bim are not unique"
# The cleaned file: one line per ALT allele but * of every PASS site of the
# VCF file, and no LowQual site.
PASSALT=$(bcftools query -i 'FILTER="PASS"' -f '%ALT\n' study.vcf.gz | awk -F, '{ for (i = 1; i <= NF; i++) n += $i != "*" } END { print n }')
LOWQUAL=$(bcftools query -i 'FILTER="LowQual"' -f '%POS\n' study.vcf.gz | wc -l)
[ "$NVAR" = "$PASSALT" ] && [ "$LOWQUAL" -gt 0 ] &&
	echo "ok: the cleaned file holds the $PASSALT ALT alleles of the PASS sites, not the $LOWQUAL LowQual sites" ||
	fail "the cleaned file holds $NVAR lines for the $PASSALT ALT alleles of the PASS sites ($LOWQUAL LowQual sites)"
grep -q "Data file loaded \[$NSAMP sample(s)/$NVAR variant(s)\]" counts.err &&
	echo "ok: $NSAMP samples and $NVAR variants, as bcftools counts the cleaned VCF file" ||
	fail "the dataset's counts differ from bcftools' $NSAMP samples and $NVAR variants: $(grep 'Data file loaded' counts.err)"
# Per variant its ID, its ALT allele and, over the samples' calls, the
# non-missing calls and the ALT copies (a haploid call twice).
bcftools query -f '%ID\t%ALT[\t%GT]\n' study.clean.vcf.gz | awk -F'\t' '{
	n = 0; alt = 0
	for (i = 3; i <= NF; i++) {
		g = $i; gsub(/\|/, "/", g)
		if (g ~ /\./) { miss++; continue }
		n++
		c = split(g, a, "/")
		for (j = 1; j <= c; j++) alt += (a[j] == "1") * (c == 1 ? 2 : 1)
	}
	print $1, $2, n, alt
} END { print miss > "vcf.missing" }' | sort >vcf.counts
grep -q "\[$(cat vcf.missing)\] genotypes are missing" counts.err &&
	echo "ok: $(cat vcf.missing) missing calls, as in the cleaned VCF file" ||
	fail "missing calls differ from the VCF file's $(cat vcf.missing): $(grep 'genotypes are missing' counts.err)"
# The ALT allele is the last field of the ID (CHROM:POS:REF:ALT).
awk 'NR > 1 { n = split($2, f, ":"); alt = f[n]; print $2, alt, $8, ($4 == alt ? $6 : 2 * $8 - $6) }' counts.all.maf |
	sort >torvel.counts
if cmp -s vcf.counts torvel.counts; then
	echo "ok: every variant's calls and ALT copies as in the VCF file (males' X calls twice)"
else
	fail "calls or ALT copies differ from the VCF file: $(diff vcf.counts torvel.counts | head -4 | tr '\n' ' ')"
fi
# Without the split, plink1.9 keeps one ALT allele of a multi-allelic site
# and sets the calls of the others missing (counted on chr1: on X plink1.9
# counts the calls of samples of unknown sex missing too).
bcftools view -f .,PASS -t chr1 study.vcf.gz -Oz -o unsplit.vcf.gz
plink1.9 --vcf unsplit.vcf.gz --double-id --make-bed --out unsplit >unsplit.out 2>&1
plink1.9 --bfile unsplit --missing --out unsplit >>unsplit.out 2>&1
LOST=$(awk 'NR > 1 { s += $3 } END { print s + 0 }' unsplit.lmiss)
HELD=$(bcftools query -f '[%GT\t]\n' unsplit.vcf.gz | tr '\t' '\n' | grep -c '\.')
[ "$LOST" -gt "$HELD" ] && echo "ok: without the split plink1.9 makes $LOST missing calls on chr1 of the VCF file's $HELD" ||
	fail "without the split plink1.9 loses no call ($LOST missing, $HELD in the VCF file): the check shows nothing"

# --- Spanning deletions -------------------------------------------------------------------
# gene_mac <VCF file> <start> <end> <1: count the lines of *>: the minor
# allele count of the chr1 lines from start to end that a founder of the
# pedigree carries, over the samples' calls (missing ones left out).
gene_mac() {
	bcftools query -f '%POS\t%ALT[\t%GT]\n' -t "chr1:$2-$3" "$1" |
		awk -v samples="$(bcftools query -l "$1" | paste -sd,)" -v stars="$4" '
		BEGIN { n = split(samples, s, ",") }
		NR == FNR { if (FNR > 1 && $3 == 0 && $4 == 0) founder[$2] = 1; next }
		$2 == "*" && !stars { next }
		{
			alt = called = fa = 0
			for (i = 3; i <= NF; i++) {
				g = $i; gsub(/\|/, "/", g)
				if (g ~ /\./) continue
				c = split(g, a, "/"); called += c
				for (j = 1; j <= c; j++) if (a[j] == "1") { alt++; fa += founder[s[i - 2]] }
			}
			if (fa) mac += alt < called - alt ? alt : called - alt
		}
		END { print mac + 0 }' pedigree.txt -
}
STARS=$(bcftools query -f '%ALT\n' study.vcf.gz | tr ',' '\n' | grep -c '^\*$')
BIMSTARS=$(awk '$5 == "*" || $6 == "*"' study.bim | wc -l)
[ "$STARS" -gt 0 ] && [ "$BIMSTARS" = 0 ] && echo "ok: the VCF file's $STARS spanning deletions (*) are no variants of the dataset" ||
	fail "the VCF file holds $STARS alleles *, the converted dataset $BIMSTARS variants of them"
read -r START END GENE < <(awk '$2 <= 10250 && 10250 <= $3 { print $2, $3, $4 }' genes.txt)
bcftools view -f .,PASS study.vcf.gz -Ou | bcftools norm -m -any -Oz -o split.vcf.gz 2>/dev/null
MAC=$(gene_mac split.vcf.gz "$START" "$END" 0)
MACSTAR=$(gene_mac split.vcf.gz "$START" "$END" 1)
GOT=$(awk -F'\t' -v gene="$GENE" 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next } $col["GENE"] == gene { print $col["MAC"] }' vcfstudy.gene.res)
[ "$GOT" = "$MAC" ] && [ "$MACSTAR" -gt "$MAC" ] &&
	echo "ok: $GENE, a deletion and the bases it spans, has the MAC $MAC of the calls ($MACSTAR with the * lines)" ||
	fail "$GENE has the MAC [$GOT] in vcfstudy.gene.res, where the calls give $MAC ($MACSTAR with the * lines)"

# --- A --fam file that does not match the BED file --------------------------------------
# The remedies write the FAM file of the BED file's samples in its order
# from what the run read, and name it.
tail -n +2 pedigree.txt | awk '{ print $0, -9 }' >pedorder.fam
check fam_pedigree_order 1 'FAM file \[pedorder.fam\] \(--fam\) does not list the BED file.s samples in its order: line \[1\] holds sample \[F01 F01_1\], which the BED file.s FAM file \[study.fam\] holds at line \[[0-9]+\] \(\[F01_1 F01_1\], by the same IID\), where it holds \[F01_3 F01_3\].*give --fam fam_pedigree_order.ordered.fam' \
	'successfully' --bed study --fam pedorder.fam --indel --freq all
if cmp -s <(tr '\t' ' ' <fam_pedigree_order.ordered.fam) pedigree.fam; then
	echo "ok: the FAM file written is the route's, in the BED file's order"
else
	fail "fam_pedigree_order writes no FAM file in the BED file's order"
fi
head -n -1 pedigree.fam >short.fam
check fam_one_short 1 'FAM file \[short.fam\] \(--fam\) holds \[34\] samples, but the BED file holds \[35\], those of its FAM file \[study.fam\]' \
	'successfully' --bed study --fam short.fam --indel --freq all
sed 's/^F03 F03_3 /F03 F03_9 /' pedigree.fam >renamed.fam
check fam_other_sample 1 'names other samples than the BED file.s FAM file \[study.fam\]: line \[[0-9]+\] holds sample \[F03 F03_9\], which \[study.fam\] does not hold \(it holds \[F03_3 F03_3\] there\).*move \[study.fam\] away' \
	'successfully' --bed study --fam renamed.fam --indel --freq all
check fam_matching 0 'Use alternative FAM file \[pedigree.fam\]; \[study.fam\] beside the BED file is read only to compare its samples' \
	'instead of expected' --bed study --fam pedigree.fam --indel --freq all
check fam_pedigree_file 1 'FAM file \[pedigree.txt\] line \[1\] holds \[5\] fields, where a FAM line holds \[6\]: FID IID father mother sex phenotype .* and a FAM file has no header line; this one looks like a header\. Read as a pedigree file of these columns but the phenotype under a header line, \[pedigree.txt\] gives the FAM file of the BED file.s samples: .*give --fam fam_pedigree_file.pedigree.fam$' \
	'successfully' --bed study --fam pedigree.txt --indel --freq all
if cmp -s <(tr '\t' ' ' <fam_pedigree_file.pedigree.fam) pedigree.fam; then
	echo "ok: the pedigree file is written as the route's FAM file"
else
	fail "fam_pedigree_file writes no FAM file that is the route's"
fi
# A pedigree that lacks some samples: they keep their lines of the BED
# file's FAM file, counted; one of other IDs gives no file.
grep -v '^F02 ' pedigree.txt >part.txt
LACK=$(grep -c '^F02 ' pedigree.txt)
check fam_pedigree_part 1 "\[$LACK\] samples that it lacks keep their lines of \[study.fam\]: give --fam fam_pedigree_part.pedigree.fam" \
	'successfully' --bed study --fam part.txt --indel --freq all
# The lines of the others are the pedigree's; those of F02 are study.fam's.
cmp -s <(awk '{ print $1, $2, $3, $4, $5, -9 }' part.txt | tail -n +2 | sort) \
	<(awk '$2 !~ /^F02_/ { $1 = $1; print }' fam_pedigree_part.pedigree.fam | sort) &&
	cmp -s <(grep '^F02_' study.fam | tr '\t' ' ' | sort) <(grep '^F02_' fam_pedigree_part.pedigree.fam | tr '\t' ' ' | sort) ||
	fail "fam_pedigree_part writes other lines than those of the pedigree and of the samples it lacks"
awk 'NR == 1 { print; next } { id[$2] = "S" NR } { l[NR] = $0 } END { for (i = 2; i <= NR; i++) { split(l[i], f, " ")
	print "P" f[1], id[f[2]], f[3] == 0 ? 0 : id[f[3]], f[4] == 0 ? 0 : id[f[4]], f[5] } }' pedigree.txt >otherids.txt
check fam_pedigree_of_other_ids 1 'names none of the samples of the BED file.s FAM file \[study.fam\] by their IDs' \
	'give --fam' --bed study --fam otherids.txt --indel --freq all
# Without the BED file's FAM file the BED file's size fixes the count to
# within four samples (variant-major): 31 is outside 33..36, 34 inside.
mkdir alone && cp study.bed study.bim alone/
head -n -4 pedigree.fam >alone/short4.fam
head -n -1 pedigree.fam >alone/short1.fam
cd alone || exit 1
check fam_count_by_size 1 'FAM file \[short4.fam\] \(--fam\) holds \[31\] samples, but the BED file \[study.bed\] holds \[33\] to \[36\]' \
	'successfully' --bed study --fam short4.fam --indel --freq all
check fam_count_within_four 0 'with no FAM file beside the BED file, only its number of samples is checked' - \
	--bed study --fam short1.fam --indel --freq all
exit $FAIL
