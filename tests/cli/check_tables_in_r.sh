#!/usr/bin/env bash
# Every result table of gene-level test runs, read back by R as a user reads
# a tab-separated table: check_tables_in_r.sh <torvel binary>
#
# Each table is read with read.table(header = TRUE, sep = "\t") and must give
# its number of columns and one row per line after the header; no cell may be
# the text of a non-finite number ("nan", "-nan", "inf") where NA is meant;
# the columns of numbers must read as numbers (NA included).  Runs:
#   quant   famgenes, a quantitative trait with a covariate, the pedigree
#           relatedness, the family test, SKAT and pedgene, with every report
#           the run can add (frequencies, Hardy-Weinberg, missingness, the
#           score test, weights, BLUPs, gene summary, phenotype, covariate
#           and variant lists);
#   binary  famgenes, the binary trait: PEDCMC, KBAC and the weighted sum,
#           frequencies and Hardy-Weinberg over all samples;
#   xgenes  famx, the X-chromosome form of the family test;
#   gzip    quant's gene test under --gz (R reads the gzip data itself);
#   edges   bedalleles' s: monomorphic variants and variants without a call,
#           whose statistics are NA;
#   raw     a PLINK RAW file and a gene list of plain variant names: no gene
#           is left, the run stops, and gene.fail.lst names every gene;
#   lists   famgenes' sample and founder lists, and the list of the samples
#           of a --remsamp file that the dataset lacks.
# Skipped (77) where Rscript is not installed.
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
command -v Rscript >/dev/null || { echo "SKIP: Rscript is not installed"; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
mkdir x
cp "$HERE"/data/famgenes/* .
cp "$HERE"/data/famx/* x/
cp "$HERE"/data/bedalleles/s.* .
FAIL=0

# run <label> <expected exit status> <arguments>...
run() {
	local label=$1 status=$2 rc
	shift 2
	"$BIN" "$@" --out "$label" >/dev/null 2>"$label.err"
	rc=$?
	if [ $rc -ne "$status" ]; then
		echo "FAIL: $label: exit status $rc, expected $status"
		tail -5 "$label.err"
		FAIL=1
	fi
}

GENES=(--sampvar f.pheno --set genes.txt --kinship --genetest)
run quant 0 --bed f "${GENES[@]}" --pname Q1 --cname Q2 --torvel --skat --pedgene --freq --hwe founder --miss \
	--scoretest --makeweight --makeblup --genesummary --makepheno --makecov --listvariant
run binary 0 --bed f "${GENES[@]}" --pname B --pedcmc --kbac --wsum --freq all --hwe all --seed 7
run xgenes 0 --bed x/x --sampvar x/x.pheno --pname Q --set x/genes.txt --cor x/x.cor --x2 --genetest --torvelx \
	--torvelxndiv 3
run gzip 0 --bed f "${GENES[@]}" --pname Q1 --skato --gz
run edges 0 --bed s --freq all --hwe all
# Four samples of a RAW file, whose header names each variant "name_allele".
printf '%s\n' 'FID IID PAT MAT SEX PHENOTYPE v1_A v2_C v3_G' 'A A1 0 0 1 1.5 0 1 2' 'A A2 0 0 2 0.5 1 1 0' \
	'B B1 0 0 1 2.5 0 NA 1' 'B B2 0 0 2 -0.5 2 0 1' >r.raw
printf '%s\n' 'G1 v1 v2' 'G2 v3' >plain.genes
run raw 1 --ped r.raw --set plain.genes --genetest --skato --indep
printf 'FID IID\nF01 F01_P\nNOFAM NOONE\n' >remsamp.txt
run lists 0 --bed f --sampvar f.pheno --pname Q1 --remsamp remsamp.txt --listsample --listfounder

# Every text file the runs wrote keeps to one separator: no file holds both
# tab-separated lines and lines of fields separated by blanks alone.
for F in quant.* binary.* xgenes.* edges.* raw.* lists.*; do
	case $F in *.err | *.log) continue ;; esac
	grep -Iq . "$F" || continue # binary (the eigen cache) or empty
	awk '{ if (index($0, "\t")) t++; else if (NF > 1) b++ } END { exit !(t && b) }' "$F" &&
		{ echo "FAIL: $F holds tab-separated lines and blank-separated ones"; FAIL=1; }
done

# The tables: file, the name of the first column (a table without its header
# line would name it by its first row), columns, the columns that must read
# as numbers (an extended regular expression over the names; "-" none), and
# the column that must hold NA somewhere ("-" none).
cat >tables.txt <<'EOF'
file first ncol numeric has_na
quant.gene.res CHR 30 ^(NSAMP|SZSET|NVARIANT|NSINGLETON|MAC|NIMP|START|END|STAT_.*|P_.*|ClpAVY|SKATliu|cAlphaDf|Burden_df|RHO_SKATO)$ -
quant.gene.fail.lst GENE 2 - -
quant.poly.est.res ESTNAME 2 - -
quant.founders.maf CHR 8 ^(MAF|MAC|FMAC|NIND)$ -
quant.founders.hwe CHR 11 ^(POS|O\(HET\)|E\(HET\)|STAT_HWE|P_EXACTHWE|P_ASYMHWE|NIND)$ -
quant.sample.miss.lst FID 4 ^(NMISS|PROP)$ -
quant.variant.miss.lst CHR 6 ^(POS|NMISS|PROP)$ -
quant.family.miss.lst FID 3 ^(NMISS|PROP)$ -
quant.miss.pheno.lst FID 2 - -
quant.scoretest.res CHR 9 ^(POS|NMISS|STAT_.*|P_.*)$ STAT_RAO
quant.weight.lst CHR 5 ^(POS|WEIGHT)$ -
quant.AI.blup FID 4 ^(BLUP_Q1|PRED_Q1)$ -
quant.summary.gene.lst CHR 5 ^(COUNT|START|END)$ -
quant.pheno.mat FID 3 ^Q1$ -
quant.covar.mat FID 3 ^Q2$ -
quant.variant.lst NAME 3 - -
binary.gene.res CHR 28 ^(NSAMP|SZSET|NVARIANT|NSINGLETON|MAC|NIMP|START|END|STAT_.*|P_.*|ClpAVY|PEDca.*|PEDct.*|PEDdf|PEDcommon|PEDrare)$ P_WSUM
binary.gene.fail.lst GENE 2 - -
binary.poly.est.res ESTNAME 2 - -
binary.all.maf CHR 8 ^(MAF|MAC|FMAC|NIND)$ -
binary.sample.maf FID 6 ^N_ -
binary.all.hwe CHR 11 ^(POS|O\(HET\)|E\(HET\)|STAT_HWE|P_EXACTHWE|P_ASYMHWE|NIND)$ -
xgenes.gene.res CHR 21 ^(NSAMP|SZSET|NVARIANT|NSINGLETON|MAC|NIMP|START|END|P_.*)$ -
xgenes.gene.fail.lst GENE 2 - -
xgenes.poly.est.res ESTNAME 2 - -
gzip.gene.res CHR 23 ^(NSAMP|STAT_.*|P_.*|RHO_SKATO)$ -
gzip.gene.fail.lst GENE 2 - -
gzip.poly.est.res ESTNAME 2 - -
edges.all.maf CHR 8 ^(MAF|MAC|FMAC|NIND)$ MAF
edges.sample.maf FID 6 ^N_ -
edges.all.hwe CHR 11 ^(POS|O\(HET\)|E\(HET\)|STAT_HWE|P_EXACTHWE|P_ASYMHWE|NIND)$ STAT_HWE
raw.gene.fail.lst GENE 2 - -
lists.sample.lst FID 6 ^(SEX|PHENOTYPE)$ -
lists.founder.lst FID 4 ^(SEX|PHENOTYPE)$ -
lists.samplist.miss.lst FID 2 - -
EOF

Rscript - <<'RCODE' || FAIL=1
spec <- read.table("tables.txt", header = TRUE, stringsAsFactors = FALSE, comment.char = "")
bad <- FALSE
fail <- function(...) { cat("FAIL:", ..., "\n"); bad <<- TRUE }
for (i in seq_len(nrow(spec))) {
  f <- spec$file[i]
  if (!file.exists(f)) { fail(f, "was not written"); next }
  # gzip data is read decompressed; a first line "#..." (the BLUP file's
  # record of the fit) is a comment that read.table skips by default.
  lines <- readLines(f)
  lines <- lines[!startsWith(lines, "#")]
  t <- tryCatch(read.table(f, header = TRUE, sep = "\t", check.names = FALSE, stringsAsFactors = FALSE),
                error = function(e) { fail(f, "cannot be read:", conditionMessage(e)); NULL })
  if (is.null(t)) next
  if (names(t)[1] != spec$first[i]) fail(f, "names its first column", names(t)[1], "instead of", spec$first[i])
  if (ncol(t) != spec$ncol[i]) fail(f, "has", ncol(t), "columns, expected", spec$ncol[i])
  if (nrow(t) != length(lines) - 1) fail(f, "gives", nrow(t), "rows from", length(lines) - 1, "lines")
  text <- as.matrix(read.table(f, header = TRUE, sep = "\t", check.names = FALSE, colClasses = "character"))
  odd <- grepl("^[-+]?(nan|inf|infinity)$", text, ignore.case = TRUE)
  if (any(odd)) fail(f, "holds", sum(odd), "cells such as", text[odd][1], "in column", colnames(text)[col(text)[odd][1]])
  if (spec$numeric[i] != "-") {
    cols <- grep(spec$numeric[i], names(t), value = TRUE)
    if (!length(cols)) fail(f, "has no column matching", spec$numeric[i])
    for (c in cols) if (!is.numeric(t[[c]]) && !all(is.na(t[[c]]))) fail(f, "column", c, "does not read as numbers")
  }
  if (spec$has_na[i] != "-" && !any(is.na(t[[spec$has_na[i]]]))) fail(f, "column", spec$has_na[i], "holds no NA")
}
# The run without genes lists each gene of the list with its reason.
if (file.exists("raw.gene.fail.lst")) {
  raw <- read.table("raw.gene.fail.lst", header = TRUE, sep = "\t", stringsAsFactors = FALSE)
  if (!identical(raw$GENE, c("G1", "G2")) || !all(grepl("is in the dataset$", raw$REASON)))
    fail("raw.gene.fail.lst does not list G1 and G2 as genes without variants in the dataset")
}
# The lists name the samples as the dataset does: the founders among the
# samples, the unmatched line of the --remsamp file as its FID and IID.
tab <- function(f) tryCatch(read.table(f, header = TRUE, sep = "\t", stringsAsFactors = FALSE), error = function(e) NULL)
s <- tab("lists.sample.lst"); f <- tab("lists.founder.lst"); m <- tab("lists.samplist.miss.lst")
if (!is.null(s) && !is.null(f) && !is.null(m)) {
  if ("F01_P" %in% s$IID) fail("lists.sample.lst holds the removed sample F01_P")
  if (!identical(f$IID, s$IID[s$PAT == "0" & s$MAT == "0"])) fail("lists.founder.lst is not the samples without parents")
  if (!identical(c(m$FID, m$IID), c("NOFAM", "NOONE"))) fail("lists.samplist.miss.lst does not name NOFAM NOONE")
}
quit(status = bad)
RCODE
exit $FAIL
