#!/usr/bin/env bash
# A sample-variable sheet as a spreadsheet, R or pandas saves it is read as
# meant or refused naming its cause: check_spreadsheet_sheets.sh <torvel
# binary> <source folder>
#
# The example's phenotype table with a text column VISIT ("first", and on
# every seventh line "visit 2", with a blank) and the trait missing on those
# lines, saved as:
#   rtab       R's write.table(d, sep = "\t", row.names = FALSE): texts and
#              names quoted, NA for the missing trait
#   rtab_bom_crlf  the same with a byte-order mark and CR-LF line ends, as
#              an editor on Windows saves it
#   stray_tab  texts without blanks, a tab ending every line (a spreadsheet
#              with a stray column right of the table)
#   sheet      a spreadsheet's "Text (Tab delimited)": texts as they stand,
#              the missing trait an empty cell, so that the line of a missing
#              trait holds the count of fields of the header, by blanks and
#              tabs, with AGE and STATUS one column over
#   sheet_na   the same with NA typed in the empty cells
#   rcsv       R's write.csv; pandas' to_csv(index=False) (texts unquoted);
#   pdcsv      a spreadsheet's "CSV UTF-8" (byte-order mark, CR-LF)
#   xlcsv
#   csv2       a spreadsheet's CSV where a comma marks the decimals: fields
#              separated by semicolons, AGE with a decimal comma
#   utf16      a spreadsheet's "Unicode text": UTF-16 with its byte-order
#              mark, tab-delimited, CR-LF; utf16le the same without the mark
#   comma1     AGE's first value 42,5 (a decimal comma); comma5 its fifth
#   twin_na    a TWIN column of 0s with NA for some samples
# Those that read must give the phenotype and covariate matrices (--makepheno
# --makecov) of the reference: the same table separated by blanks, VISIT
# written without blanks.  A UTF-16 file is refused by every reader of text
# (lists, the FAM file, the gene list, the relatedness) naming the encoding,
# and a family list in UTF-16 is not written again as a remedy.  The runs
# only load the example, so each is cheap.
SRC=$(cd "$2" && pwd)
source "$(dirname "$0")/script_preamble.sh" "$1"
cd "$WORK" || exit 1
cp "$SRC"/example/study.bed "$SRC"/example/study.bim "$SRC"/example/study.fam "$SRC"/example/study.pheno "$SRC"/example/genes.txt .

# --- The sheets ---------------------------------------------------------------------------
# table.tsv: the values, tab-separated and unquoted, "" for the missing trait.
awk 'NR == 1 { print "FID\tIID\tVISIT\tTRAIT\tAGE\tSTATUS"; next }
	{ print $1 "\t" $2 "\t" (NR % 7 == 0 ? "visit 2" : "first") "\t" (NR % 7 == 0 ? "" : $3) "\t" $4 "\t" $5 }' study.pheno >table.tsv
# fill <text for the missing trait> <text of VISIT's blank>: the table with them.
fill() { awk -F'\t' -v OFS='\t' -v na="$1" -v sp="$2" 'NR > 1 { if ($4 == "") $4 = na; gsub(/ /, sp, $3) } 1' table.tsv; }
# quote <columns of text>: those fields and every name in double quotes, as R writes them.
quote() { awk -F'\t' -v OFS='\t' -v cols="$1" 'BEGIN { n = split(cols, c, ",") }
	{ if (NR == 1) { for (i = 1; i <= NF; i++) $i = "\"" $i "\"" } else for (k = 1; k <= n; k++) $c[k] = "\"" $c[k] "\"" } 1'; }
crlf() { sed 's/$/\r/'; }
bom() { printf '\357\273\277'; cat; }

fill NA _ | tr '\t' ' ' >ref.txt
fill NA ' ' | quote 1,2,3 >rtab.txt
fill NA ' ' | quote 1,2,3 | crlf | bom >rtab_bom_crlf.txt
fill NA _ | sed 's/$/\t/' >stray_tab.txt
fill '' ' ' >sheet.txt
fill NA ' ' >sheet_na.txt
fill NA ' ' | quote 1,2,3 | tr '\t' ',' >rcsv.txt
fill '' ' ' | tr '\t' ',' >pdcsv.txt
fill '' ' ' | tr '\t' ',' | crlf | bom >xlcsv.txt
fill '' ' ' | awk -F'\t' -v OFS=';' '{ $1 = $1 } NR > 1 { $5 = $5 ",5" } 1' >csv2.txt
fill NA ' ' | crlf | iconv -f UTF-8 -t UTF-16 >utf16.txt
fill NA ' ' | crlf | iconv -f UTF-8 -t UTF-16LE >utf16le.txt
fill NA _ | awk -F'\t' -v OFS='\t' 'NR == 2 { $5 = "42,5" } 1' >comma1.txt
fill NA _ | awk -F'\t' -v OFS='\t' 'NR == 6 { $5 = "42,5" } 1' >comma5.txt
fill -9 _ | awk -F'\t' -v OFS='\t' '{ $7 = NR == 1 ? "TWIN" : NR % 11 == 0 ? "NA" : 0 } 1' >twin_na.txt
# Where R is installed, rtab.txt and rcsv.txt are what it writes.
if command -v Rscript >/dev/null; then
	cat >write.R <<-'R'
		d <- read.table("ref.txt", header = TRUE, stringsAsFactors = FALSE)
		d$VISIT <- sub("_", " ", d$VISIT)
		write.table(d, "r_rtab.txt", sep = "\t", row.names = FALSE)
		write.csv(d, "r_rcsv.txt", row.names = FALSE)
	R
	Rscript write.R && cmp -s r_rtab.txt rtab.txt && cmp -s r_rcsv.txt rcsv.txt &&
		echo "ok: rtab.txt and rcsv.txt are what R's write.table and write.csv write" ||
		fail "rtab.txt or rcsv.txt differ from what R writes: $(diff r_rtab.txt rtab.txt | head -3 | tr '\n' ' ')"
fi

# --- Each sheet as --sampvar ----------------------------------------------------------------
# load <sheet> [<missing code>]: its run under --out <sheet's name>, the
# missing code NA unless another is given.
load() {
	"$BIN" --bed study --sampvar "$1" --mispheno "${2:-NA}" --pname TRAIT --cname AGE,VISIT --makepheno --makecov \
		--out "${1%.txt}" >/dev/null 2>"${1%.txt}.err"
}
load ref.txt || fail "the reference does not load: $(grep -v '^---' ref.err | tail -1)"
# <sheet> | <exit> | <message (regex) when it is refused> | <missing code>
while IFS='|' read -r SHEET CODE MESSAGE CODE_NA; do
	load "$SHEET" "$CODE_NA"
	GOT=$?
	OUT=${SHEET%.txt}
	if [ "$GOT" != "$CODE" ]; then
		fail "$SHEET: exit $GOT, expected $CODE: $(grep -v '^---' "$OUT.err" | tail -1)"
	elif [ "$CODE" = 0 ]; then
		for M in pheno.mat covar.mat; do
			cmp -s <(tail -n +2 ref.$M) <(tail -n +2 "$OUT.$M") || fail "$SHEET: its $M differs from the reference's"
		done
		echo "ok: $SHEET reads as the reference"
	elif grep -Eq -- "$MESSAGE" "$OUT.err"; then
		[ -e "$OUT.pheno.mat" ] && fail "$SHEET: refused, but its pheno.mat is written"
		echo "ok: $SHEET is refused: $(grep -Eo -- "$MESSAGE" "$OUT.err" | head -1 | cut -c1-90)"
	else
		fail "$SHEET: the message lacks /$MESSAGE/: $(grep -v '^---' "$OUT.err" | tail -1)"
	fi
done <<'SHEETS'
rtab.txt|0||
rtab_bom_crlf.txt|0||
stray_tab.txt|0||
sheet.txt|1|file \[sheet.txt\] have incomplete data in line \[7\]: the field of column \[TRAIT\] is empty .*; and the field \[visit 2\] of column \[VISIT\] holds a blank, which separates fields as a tab does|
sheet_na.txt|1|Sample variable file \[sheet_na.txt\] line \[7\] cannot be read field by field: its first line separates the fields by tabs, and the field \[visit 2\] of column \[VISIT\] holds a blank|
rcsv.txt|1|file \[rcsv.txt\] error : At least three columns are required at the first row: the first line holds commas|
pdcsv.txt|1|file \[pdcsv.txt\] error : At least three columns are required at the first row: the first line holds commas|
xlcsv.txt|1|file \[xlcsv.txt\] error : At least three columns are required at the first row: the first line holds commas|
csv2.txt|1|file \[csv2.txt\] error : At least three columns are required at the first row: the first line holds semicolons, as a spreadsheet saves a CSV file where a comma marks the decimals|
utf16.txt|1|file \[utf16.txt\] error : the file is text in UTF-16 \(little-endian, with a byte-order mark\).*iconv -f UTF-16 -t UTF-8|
utf16le.txt|1|file \[utf16le.txt\] error : the file is text in UTF-16 \(little-endian, without a byte-order mark\).*iconv -f UTF-16LE -t UTF-8|
comma1.txt|1|Covariate \[AGE\] has the value \[42,5\] for sample \[FAM001::FAM001_F\] in \[comma1.txt\] at line \[2\], a number written with a decimal comma|
comma5.txt|1|Covariate \[AGE\] recognized as real number, but factor-like \[42,5\] found for sample \[FAM002::FAM002_F\] in \[comma5.txt\] at line \[6\]; \[42,5\] is a number written with a decimal comma|
twin_na.txt|1|Sample \[.*\] has \[NA\] in the twin column \[TWIN\]: .*of its group; if NA marks a missing value, give --mispheno NA|-9
SHEETS

# --- UTF-16 in every reader of text ---------------------------------------------------------
# Files that the example reads as they are, saved as UTF-16: a sample list,
# a family list, the FAM file, the gene list and the pedigree's relatedness.
awk 'NR % 3 == 0 { print $1, $2 }' study.fam >samples.txt
awk '!($1 in seen) { seen[$1] = 1; if (n++ % 2 == 0) print $1, $2 }' study.fam >families.txt
"$BIN" --bed study --kinship --makecor --out kin >/dev/null 2>&1 || fail "the pedigree's relatedness is not written"
for F in samples.txt families.txt study.fam genes.txt kin.theo.cor; do iconv -f UTF-8 -t UTF-16 "$F" >"u16.$F"; done
# <label> | <file the message names> | <options>
while IFS='|' read -r LABEL FILE OPTIONS; do
	# shellcheck disable=SC2086
	"$BIN" --bed study $OPTIONS --out "$LABEL" >/dev/null 2>"$LABEL.err"
	GOT=$?
	if [ "$GOT" = 1 ] && grep -q "file \[$FILE\] error : the file is text in UTF-16 (little-endian, with a byte-order mark)" "$LABEL.err"; then
		echo "ok: $LABEL names the encoding of $FILE"
	else
		fail "$LABEL: exit $GOT, without the encoding of $FILE: $(grep -v '^---' "$LABEL.err" | tail -1)"
	fi
	# The run's own lists (of its files, of the samples without a phenotype) aside.
	WRITTEN=$(ls "$LABEL".* | grep -v -e '\.err$' -e '\.log$' -e '\.files\.lst$' -e '\.miss\.pheno\.lst$')
	[ -z "$WRITTEN" ] || fail "$LABEL writes [$WRITTEN], a copy of a file it cannot read"
done <<'READERS'
selsamp|u16.samples.txt|--selsamp u16.samples.txt
remsamp|u16.samples.txt|--remsamp u16.samples.txt
selfam|u16.families.txt|--selfam u16.families.txt
remfam|u16.families.txt|--remfam u16.families.txt
fam|u16.study.fam|--fam u16.study.fam
geneset|u16.genes.txt|--set u16.genes.txt --kinship --genetest --torvel
cor|u16.kin.theo.cor|--cor u16.kin.theo.cor --sampvar study.pheno --pname TRAIT --heritability
READERS
exit $FAIL
