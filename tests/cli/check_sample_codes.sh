#!/usr/bin/env bash
# What the run says of values and pedigrees a user meant otherwise, on
# famgenes (50 nuclear families of four, 30 unrelated samples):
# check_sample_codes.sh <torvel binary> <source folder>
#
# - -9 under --mispheno NA is a value: each phenotype and covariate column
#   holding it gets a WARNING with its count; the file it names holds them
#   as NA, and the run of that file has them missing.
# - A status (--1case) whose other values make it quantitative gets a
#   WARNING naming those values and --mispheno, and the gene test's NOTE
#   calls it continuous; so does a status coded 1/2 given --1case (its
#   control code 0 never occurs), whether its 2s are fewer or more than its
#   1s; a quantitative trait gets neither.
# - --indep on samples whose pedigree links parents and children: a WARNING
#   counts the parent-offspring pairs and names --kinship.
# - A FAM file whose every sample names parents that are not in it (a
#   colony's export): the WARNING before the stop counts those parents and
#   names --freq all, --filmf and the command that sets them to 0, which
#   gives a FAM file that runs.
# - The manual's way to take the dataset's sex beside a SEX column of the
#   sample-variable file.
# - Tables as R and pandas write them: R's quoted texts (write.table's
#   default, a group's names with a blank) give the plain table's phenotype
#   and covariate matrices, and a quoted sample list removes its samples;
#   R's row names, pandas' empty field of a missing value and commas between
#   fields stop the run saying so and what to write, and what they say to
#   write runs.  (Skipped where Rscript or python3 is not installed.)
# - FIDs that differ from the dataset's: a dataset of a VCF file's samples
#   (FID = IID) and a file of families, a file whose FIDs are its IIDs (read
#   by IID, with a NOTE), and one FID written otherwise, whose command
#   writes the file that runs.
SRC=$(cd "$2" && pwd)
README=$SRC/docs/sample-variables.md
source "$(dirname "$0")/script_preamble.sh" "$1"
cd "$WORK" || exit 1
cp "$DATA"/famgenes/* .
saw() { # label regex: a further line the run of <label> must have written
	if grep -Eq -- "$2" "$1.err"; then echo "ok: $1 /$2/"; else echo "FAIL: $1 lacks /$2/"; FAIL=1; fi
}
same() { # label file-a file-b
	if cmp -s "$2" "$3"; then echo "ok: $1"; else echo "FAIL: $1: $2 and $3 differ"; FAIL=1; fi
}
GENE="--set genes.txt --kinship --genetest --torvel"

# --- -9 under --mispheno NA, and a status with other values ------------------------------
# STATUS 1 (every fourth sample) or 0, NA for every 17th and -9 for every 23rd
# line; AGE -9 for every 29th.
awk 'NR == 1 { print "FID IID STATUS AGE"; next }
	{ s = NR % 4 == 0 ? 1 : 0; if (NR % 17 == 0) s = "NA"; if (NR % 23 == 0) s = -9
	  a = 30 + NR % 40; if (NR % 29 == 0) a = -9; print $1, $2, s, a }' f.pheno >s.pheno
S9=$(awk 'NR > 1 && $3 == -9' s.pheno | wc -l)
A9=$(awk 'NR > 1 && $4 == -9' s.pheno | wc -l)
NA=$(awk 'NR > 1 && $3 == "NA"' s.pheno | wc -l)
check status_minus9 0 "WARNING.*\[$S9\] values of phenotype \[STATUS\] in \[s.pheno\] are exactly -9 and are taken as values: the missing code of the sample-variable file is \[NA\] \(--mispheno\)" \
	'dichotomous phenotype' --bed f --sampvar s.pheno --pname STATUS --cname AGE --1case --mispheno NA $GENE
saw status_minus9 "WARNING.*\[$A9\] values of covariate \[AGE\] in \[s.pheno\] are exactly -9"
saw status_minus9 "WARNING.*Phenotype \[STATUS\] holds the case and control codes \[1\] and \[0\] \(--1case\) and \[$S9\] values that are neither, \[-9\] \($S9 times\), so it is read as a quantitative trait.*--mispheno"
saw status_minus9 'NOTE.*Gene-level test with continuous phenotype will be performed: the program.s own test takes'
if grep -q 'status_minus9.sampvar.recoded.txt\] holds the file with the -9s of its phenotype and covariate columns that hold them written as NA, every other field as it is (give --sampvar status_minus9.sampvar.recoded.txt)' status_minus9.err; then
	check status_recoded 0 "Binary phenotype \[STATUS\] have \[[0-9]+\] cases, \[[0-9]+\] controls, and \[$((S9 + NA))\] missings" \
		'exactly -9|values that are neither' --bed f --sampvar status_minus9.sampvar.recoded.txt --pname STATUS --cname AGE --1case --mispheno NA $GENE
	saw status_recoded 'NOTE.*Gene-level test with dichotomous phenotype will be performed'
else
	fail "status_minus9 names no file with the -9s written as NA"
fi
# Under the default missing code -9 is missing: no word.  Other codings name
# their own codes; a quantitative trait holds many other values.
awk '{ gsub(/NA/, "-9") } 1' s.pheno >s9.pheno
check status_default_missing 0 "Binary phenotype \[STATUS\] have \[[0-9]+\] cases, \[[0-9]+\] controls, and \[$((S9 + NA))\] missings" \
	'exactly -9|values that are neither' --bed f --sampvar s9.pheno --pname STATUS --cname AGE --1case --freq
awk 'NR == 1 { print "FID IID B2"; next } { print $1, $2, NR % 19 == 0 ? 0 : NR % 3 == 0 ? 2 : 1 }' f.pheno >b.pheno
check status_default_coding 0 'Phenotype \[B2\] holds the case and control codes \[2\] and \[1\] \(the default coding\) and \[[0-9]+\] values that are neither, \[0\]' \
	- --bed f --sampvar b.pheno --pname B2 --freq
# A status coded 1 (control) and 2 (case) given --1case, whose control code
# 0 then never occurs, with fewer or more 2s than 1s: the WARNING names the
# 2s and says how to read it; the gene test's NOTE calls it continuous.
# Without --1case it is a case/control status, without a word.  The same
# trait with no 2 left is a status under --1case.
for SHARE in 3 2; do
	awk -v k=$SHARE 'NR == 1 { print "FID IID B12"; next } { print $1, $2, NR % k == 0 ? 1 : 2 }' f.pheno >b12.$SHARE.pheno
	N2=$(awk 'NR > 1 && $3 == 2' b12.$SHARE.pheno | wc -l)
	check status_12_1case_$SHARE 0 "WARNING.*Phenotype \[B12\] holds the case code \[1\] but not the control code \[0\] \(--1case\) and \[$N2\] values that are neither, \[2\] \($N2 times\), so it is read as a quantitative trait, not as a case/control status.*leave out --1case for 2 and 1" \
		'dichotomous phenotype' --bed f --sampvar b12.$SHARE.pheno --pname B12 --1case $GENE
	saw status_12_1case_$SHARE 'NOTE.*Gene-level test with continuous phenotype will be performed'
	check status_12_default_$SHARE 0 'NOTE.*Gene-level test with dichotomous phenotype will be performed' 'values that are neither' \
		--bed f --sampvar b12.$SHARE.pheno --pname B12 $GENE
done
check status_12_cact 0 'WARNING.*Phenotype \[B12\] holds neither the case code \[4\] nor the control code \[3\] \(--cact\) and \[[0-9]+\] values that are neither, \[1\] \([0-9]+ times\), \[2\] .*no coding option for 2 and 1' \
	'dichotomous phenotype' --bed f --sampvar b12.3.pheno --pname B12 --cact 4,3 --freq
awk '{ if (NR > 1 && $3 == 2) $3 = 0 } 1' b12.3.pheno >b10.pheno
check status_10_1case 0 'NOTE.*Gene-level test with dichotomous phenotype will be performed' 'values that are neither' \
	--bed f --sampvar b10.pheno --pname B12 --1case $GENE
Q9=$(awk 'NR > 1 && $3 == -9' f.pheno | wc -l)
# A trait of many values given a coding (--1case) is told that it is read as
# quantitative; under the default coding it is quantitative without a word.
check quantitative_under_1case 0 "WARNING.*\[$Q9\] values of phenotype \[Q1\] in \[f.pheno\] are exactly -9" - \
	--bed f --sampvar f.pheno --pname Q1 --1case --mispheno NA --freq
saw quantitative_under_1case 'WARNING.*Phenotype \[Q1\] holds neither the case code \[1\] nor the control code \[0\] \(--1case\) and \[[0-9]+\] values that are neither, \[[^]]*\] \([0-9]+ times\), .* and \[[0-9]+\] other values, so it is read as a quantitative trait'
check quantitative_default_coding 0 'Phenotype \[Q1\] have type' 'values that are neither' \
	--bed f --sampvar f.pheno --pname Q1 --mispheno NA --freq

# --- --indep on a pedigree of parents and children ------------------------------------------
PAIRS=$(awk 'NR == FNR { in_fam[$2] = 1; next } { n += ($3 in in_fam) + ($4 in in_fam) } END { print n }' f.fam f.fam)
check indep_related 0 "WARNING.*--indep takes the \[230\] samples as independent, but the dataset.s pedigree holds \[$PAIRS\] parent-offspring pairs among them.*Give --kinship" \
	- --bed f --sampvar f.pheno --pname Q1 --indep --set genes.txt --genetest --skat
awk '{ $3 = 0; $4 = 0 } 1' f.fam >founders.fam
check indep_unrelated 0 'successfully complete' 'parent-offspring pairs' \
	--bed f --fam founders.fam --sampvar f.pheno --pname Q1 --indep --set genes.txt --genetest --skat

# --- A colony's export: every sample names parents that are not in the file -----------------
awk '{ $3 = "SIRE_" $1; $4 = "DAM_" $1 } 1' f.fam >colony.fam
NPAR=$(awk '{ print $3; print $4 }' colony.fam | sort -u | wc -l)
# The WARNING offers what keeps the pedigree (--freq all) and says what
# --filmf drops; it prints no command that writes a file without parents.
check colony_parents 1 "WARNING.*No founder is left in the dataset: its \[230\] samples all name parents, and \[$NPAR\] of those parents \(DAM_F01, .*\) are not in the dataset .*Give --freq all.*the pedigree stays as it is.*--filmf.*those parents then leave the pedigree" \
	'successfully|awk' --bed f --fam colony.fam --sampvar f.pheno --pname Q1 $GENE
check colony_freq_all 0 'successfully complete' 'No founder' --bed f --fam colony.fam --freq all --sampvar f.pheno --pname Q1 $GENE
check colony_filmf 0 '230 founders found' 'No founder' --bed f --fam colony.fam --filmf --sampvar f.pheno --pname Q1 $GENE

# --- A SEX column beside the dataset's sex ----------------------------------------------------
# The column holds 1 for every sample, which no sex coding of the FAM gives all.
awk 'NR == 1 { print "FID IID Q1 SEX"; next } { print $1, $2, $3, 1 }' f.pheno >sx.pheno
FORM=$(tr '\n' ' ' <"$README" | grep -o "take the dataset.s sex beside such a column, [^.]*: \`--cname [A-Za-z]*\`" | grep -o '\-\-cname [A-Za-z]*')
if [ -z "$FORM" ]; then
	fail "the manual does not say how to take the dataset's sex beside a SEX column"
else
	check sex_column 0 'NOTE.*Covariate \[SEX\] is the column \[SEX\] of \[sx.pheno\], not the dataset.s sex' - \
		--bed f --sampvar sx.pheno --pname Q1 --cname SEX --makecov
	# shellcheck disable=SC2086
	check sex_dataset 0 "NOTE.*Covariate \[SEX\] is the dataset.s sex" 'is the column' \
		--bed f --sampvar sx.pheno --pname Q1 $FORM --makecov
	same sex_column_values <(awk 'NR > 1 { print $1, $2, 1 }' f.pheno) <(awk 'NR > 1 { print $1, $2, $3 }' sex_column.covar.mat)
	same sex_dataset_values <(awk '{ print $1, $2, $5 == 1 ? 0 : 1 }' f.fam) <(awk 'NR > 1 { print $1, $2, $3 }' sex_dataset.covar.mat)
fi

# --- Tables written by R and pandas -----------------------------------------------------------
# Q1 and a group whose names hold a blank in R's and pandas' tables; the
# plain table holds the same values.
awk 'NR == 1 { print "FID IID Q1 GRP"; next } { print $1, $2, $3, NR % 3 ? "groupA" : "groupB" }' f.pheno >plain.pheno
TABLES="--bed f --pname Q1 --cname GRP --makepheno --makecov"
check plain_table 0 'successfully complete' - $TABLES --sampvar plain.pheno
values() { awk 'NR > 1' "$1"; } # a matrix's lines without its header (the level names differ)
if command -v Rscript >/dev/null; then
	Rscript -e 'd <- read.table("plain.pheno", header = TRUE)' \
		-e 'd$GRP <- ifelse(d$GRP == "groupA", "group A", "group B")' \
		-e 'write.table(d, "r_default.pheno")' -e 'write.table(d, "r.pheno", row.names = FALSE)' \
		-e 'write.csv(d, "r.csv", row.names = FALSE)' \
		-e 'write.table(d[d$FID %in% c("F01", "U01"), c("FID", "IID")], "r_remove.txt", row.names = FALSE)' ||
		fail "R writes no tables"
	check r_quoted 0 'successfully complete' - $TABLES --sampvar r.pheno
	same r_quoted_phenotypes <(values plain_table.pheno.mat) <(values r_quoted.pheno.mat)
	same r_quoted_covariates <(values plain_table.covar.mat) <(values r_quoted.covar.mat)
	check r_row_names 1 'Sample variable file \[r_default.pheno\] line \[2\] holds \[5\] fields, one more than its header names \(FID, IID and \[2\] columns\), as when each line begins with a row name: R.s write.table writes row names unless row.names = FALSE' \
		'successfully' $TABLES --sampvar r_default.pheno
	check r_csv 1 'At least three columns are required at the first row: the first line holds commas, .*write.table\(\.\.\., sep = "\\t", row.names = FALSE\)' \
		'successfully' $TABLES --sampvar r.csv
	awk 'NR > 1 && ($1 == "F01" || $1 == "U01") { print $1, $2 }' plain.pheno >remove.txt
	check plain_list 0 'successfully complete' - $TABLES --sampvar plain.pheno --remsamp remove.txt
	check r_quoted_list 0 'successfully complete' 'match no|not in the dataset' $TABLES --sampvar plain.pheno --remsamp r_remove.txt
	same r_quoted_list_samples plain_list.pheno.mat r_quoted_list.pheno.mat
	[ "$(wc -l <r_quoted_list.pheno.mat)" = 226 ] || fail "the quoted list removes other than its 5 samples"
else
	echo "skip: Rscript is not installed"
fi
if command -v python3 >/dev/null; then
	# As pandas' to_csv(sep="\t") writes a missing value (nothing), or na_rep="NA".
	write_tsv() { # output file, text of a missing value
		python3 -c 'import csv, sys
rows = [line.split() for line in open("plain.pheno")]
rows[5][2] = None if sys.argv[2] == "" else sys.argv[2]
csv.writer(open(sys.argv[1], "w", newline=""), delimiter="\t", lineterminator="\n").writerows(rows)' "$1" "$2"
	}
	write_tsv pd.pheno "" && write_tsv pd_na.pheno NA
	check pandas_empty 1 '\[Sample variable file\] file \[pd.pheno\] have incomplete data in line \[6\]: the field of column \[Q1\] is empty .*as pandas. to_csv writes a missing value and a spreadsheet saves an empty cell: write every missing value as the missing code, as to_csv\(sep="\\t", na_rep="NA"\) does, and give --mispheno NA' \
		'successfully' $TABLES --sampvar pd.pheno
	check pandas_empty_code 1 'the field of column \[Q1\] is empty .*as to_csv\(sep="\\t", na_rep="NA"\) does \(--mispheno\)' \
		'successfully|give --mispheno' $TABLES --sampvar pd.pheno --mispheno NA
	check pandas_na 0 'successfully complete' - $TABLES --sampvar pd_na.pheno --mispheno NA
	same pandas_na_missing <(values plain_table.pheno.mat | awk 'NR == 5 { $3 = "NA" } 1' OFS='\t') <(values pandas_na.pheno.mat)
else
	echo "skip: python3 is not installed"
fi

# --- FIDs that differ from the dataset's -------------------------------------------------------
awk '{ $1 = $2; $3 = $4 = 0 } 1' f.fam >own.fam # plink1.9 --double-id of a VCF file's samples
check fid_dataset_without_families 1 'Sample \[F01::F01_P\] registered \[F01_P\] family in data: the FIDs differ, the sample variable file \[plain.pheno\] giving \[F01\] at line \[2\] and the dataset.s sample file \[own.fam\] giving \[F01_P\] \(\[200\] lines of the file differ so\)\. Every sample of the dataset is a family of its own \(FID = IID\).*give the pedigree as --fam' \
	'successfully' $TABLES --sampvar plain.pheno --fam own.fam
awk 'NR > 1 { $1 = $2 } 1' plain.pheno >rownames.pheno
check fid_file_of_iids 0 'NOTE.*\[200\] samples of the sample variable file \[rownames.pheno\] are matched by their IID alone: every FID of that file is its IID' \
	- $TABLES --sampvar rownames.pheno
same fid_file_of_iids_values plain_table.pheno.mat fid_file_of_iids.pheno.mat
awk 'NR == 9 { $1 = "F99" } 1' plain.pheno >onefid.pheno
check fid_one_other 1 'Sample \[F99::F02_C2\] registered \[F02\] family in data: the FIDs differ, the sample variable file \[onefid.pheno\] giving \[F99\] at line \[9\] and the dataset.s sample file \[f.fam\] giving \[F02\] \(\[1\] line of the file differs so\)\. A sample is found by its IID, and its FID in the file must be the dataset.s: write the dataset.s FIDs in the file: \[fid_one_other.sampvar.mended.txt\] holds the file with the dataset.s FIDs on the lines that give others, every other line as it is \(give --sampvar fid_one_other.sampvar.mended.txt\)' \
	'successfully' $TABLES --sampvar onefid.pheno
check fid_rewritten 0 'successfully complete' 'matched by their IID' $TABLES --sampvar fid_one_other.sampvar.mended.txt
same fid_rewritten_values plain_table.pheno.mat fid_rewritten.pheno.mat
exit $FAIL
