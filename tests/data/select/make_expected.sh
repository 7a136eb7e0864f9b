#!/bin/sh
# Writes the selection lists of the list tests and, for each, what PLINK 1.9
# keeps of the family fixture ../bed/fam with the equivalent PLINK filter.
# Run from anywhere; needs plink1.9 on the PATH.
#
#   lists/<name>          the list file given to the program
#   <case>.samples        FID and IID of every sample PLINK keeps, in file order
#   <case>.variants       name of every variant PLINK keeps, in file order
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
cd "$HERE"
P=plink1.9
IN=../bed/fam
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p lists

# The program's list files.
printf 'FID IID\nF1 F1_C1\nF2 F2_M\nF9 NOPE\n' > lists/remsamp.txt
printf 'F1 F1_P\nF3 F3_C2 extra column\nU1 U1\n' > lists/selsamp.txt
printf 'F2 F2_P\n' > lists/remfam.txt
printf 'F1 F1_C2\nU2 U2\n' > lists/selfam.txt
printf 'rs1002\nrs1013\nrs1030\nrs9999\n' > lists/remvariant.txt
printf 'CHR SNP\n1 rs1003\n2 rs1009\n26 rs1031\n' > lists/selvariant.txt
printf '2 10296 10370\n22 10500 10600\n' > lists/incrange.txt
# Under --regex: patterns of whole names (a sample line: FID and IID patterns).
printf 'FID IID\nF[12] .*_C[0-9]\nF9 NOPE.*\n' > lists/remsamp_regex.txt
printf 'rs10[01][0-9]\nrs103[0-3]\n' > lists/remvariant_regex.txt

# PLINK's equivalents: sample pairs, family IDs, names and ranges.
printf 'F1 F1_C1\nF2 F2_M\nF9 NOPE\n' > "$T/remsamp"
printf 'F1 F1_P\nF3 F3_C2\nU1 U1\n' > "$T/selsamp"
printf 'F1 F1_C1\nF2 F2_M\n' > "$T/remsamp_inline"
printf 'F1 F1_P\nU2 U2\n' > "$T/selsamp_inline"
printf 'F2\n' > "$T/remfam"
printf 'F1\nU2\n' > "$T/selfam"
printf 'F3\n' > "$T/selfam_inline"
printf 'rs1002\nrs1013\nrs1030\nrs9999\n' > "$T/remvariant"
printf 'rs1003\nrs1009\nrs1031\n' > "$T/selvariant"
printf 'rs1001\nrs1008\nrs1029\n' > "$T/selvariant_inline"
printf '2 10296 10370 r1\n22 10500 10600 r2\n' > "$T/incrange"
printf '2 10333 10444 r1\n' > "$T/filrange_inline"
# The names that the patterns match as a whole, by awk's POSIX extended
# regular expressions (an implementation of its own).
awk '$2 ~ /^(rs100[1-5]|rs102.*)$/ { print $2 }' "$IN.bim" > "$T/selvariant_regex_inline"
awk '$2 ~ /^(rs10[01][0-9])$/ || $2 ~ /^(rs103[0-3])$/ { print $2 }' "$IN.bim" > "$T/remvariant_regex_file"
awk '$2 ~ /^(F1_.*)$/ || $2 ~ /^(U[0-9])$/ { print $1, $2 }' "$IN.fam" > "$T/selsamp_regex_inline"
awk '($1 ~ /^(F[12])$/ && $2 ~ /^(.*_C[0-9])$/) || ($1 ~ /^(F9)$/ && $2 ~ /^(NOPE.*)$/) { print $1, $2 }' \
	"$IN.fam" > "$T/remsamp_regex_file"
awk '$1 ~ /^(F[13])$/ { print $1 }' "$IN.fam" | sort -u > "$T/selfam_regex_inline"

run() { # case, plink filter arguments...
	C=$1
	shift
	$P --bfile "$IN" --allow-no-sex "$@" --make-bed --out "$T/$C" >/dev/null
	awk '{ print $1, $2 }' "$T/$C.fam" > "$C.samples"
	awk '{ print $2 }' "$T/$C.bim" > "$C.variants"
}
run remsamp_file --remove "$T/remsamp"
run selsamp_file --keep "$T/selsamp"
run remsamp_inline --remove "$T/remsamp_inline"
run selsamp_inline --keep "$T/selsamp_inline"
run remfam_file --remove-fam "$T/remfam"
run selfam_file --keep-fam "$T/selfam"
run selfam_inline --keep-fam "$T/selfam_inline"
run remsamp_remfam --remove "$T/remsamp" --remove-fam "$T/remfam"
run remvariant_file --exclude "$T/remvariant"
run selvariant_file --extract "$T/selvariant"
run selvariant_inline --extract "$T/selvariant_inline"
run incrange_inline --chr 1 --from-bp 10100 --to-bp 10222
run incrange_file --extract range "$T/incrange"
run filrange_inline --exclude range "$T/filrange_inline"
run selvariant_regex_inline --extract "$T/selvariant_regex_inline"
run remvariant_regex_file --exclude "$T/remvariant_regex_file"
run selsamp_regex_inline --keep "$T/selsamp_regex_inline"
run remsamp_regex_file --remove "$T/remsamp_regex_file"
run selfam_regex_inline --keep-fam "$T/selfam_regex_inline"

# --- Command-line cases ------------------------------------------------------------
# Each case takes the fixture and the lists from the shared data of the cases
# (tests/cli/data/chromosomes and tests/cli/data/select); its expected counts
# come from the PLINK references above (and from ../bed/fam.imiss.gz for the
# missing counts).
CASES=$(cd ../../cli/cases && pwd)
newcase() { # name, args
	D="$CASES/$1"
	rm -rf "$D"
	mkdir -p "$D"
	printf 'chromosomes\nselect\n' > "$D/data"
	printf '%s\n' "$2" > "$D/args"
}
loaded() { # samples, variants
	printf 'Data file loaded [%d sample(s)/%d variant(s)]\n' "$1" "$2"
}
count() { wc -l < "$1" | tr -d ' '; }

newcase select_remsamp_file "--bed fam --remsamp remsamp.txt --out r"
{
	echo "3 removal of samples were found"
	echo "Sample [F1_C1] from family [F1] filtered"
	echo "Sample [F9,NOPE] listed in sample list, but not exists in dataset"
	loaded "$(count remsamp_file.samples)" "$(count remsamp_file.variants)"
} > "$D/stderr"
printf 'FID\tIID\nF9\tNOPE\n' > "$D/table.r.samplist.miss.lst"

newcase select_remsamp_inline_unknown "--bed fam --remsamp F1_C1,NOPE --out r"
echo 1 > "$D/exit"
echo "Sample filtering keyword [F1_C1,NOPE] looks invalid (stopped by [NOPE])" > "$D/stderr"
echo "r.samplist.miss.lst" > "$D/absent"

newcase select_selfam_inline "--bed fam --selfam F3 --out r"
{
	echo "1 families were indicated to select"
	loaded "$(count selfam_inline.samples)" "$(count selfam_inline.variants)"
} > "$D/stderr"
# Seven samples were left out before family F3 is met: the log has gone quiet.
echo "Family [F3] member [F3_P] selected" > "$D/stderr.absent"

newcase select_remsamp_remfam "--bed fam --remsamp remsamp.txt --remfam remfam.txt --out r"
loaded "$(count remsamp_remfam.samples)" "$(count remsamp_remfam.variants)" > "$D/stderr"

newcase select_regex_selvariant_inline "--bed fam --selvariant 'rs100[1-5]|rs102.*' --regex --out r"
loaded "$(count selvariant_regex_inline.samples)" "$(count selvariant_regex_inline.variants)" > "$D/stderr"

# A pattern that matches no sample is listed like a name that names none.
newcase select_regex_remsamp_file "--bed fam --remsamp remsamp_regex.txt --regex --out r"
{
	echo "2 removal of samples were found"
	echo "Sample [F1_C1] from family [F1] filtered"
	echo "Sample [F9,NOPE.*] listed in sample list, but not exists in dataset"
	loaded "$(count remsamp_regex_file.samples)" "$(count remsamp_regex_file.variants)"
} > "$D/stderr"
printf 'FID\tIID\nF9\tNOPE.*\n' > "$D/table.r.samplist.miss.lst"

newcase select_regex_bad_pattern "--bed fam --selvariant 'rs1,rs[0-9' --regex --out r"
echo 1 > "$D/exit"
echo "Regular expression of --selvariant cannot be used (letter expected): [rs[0-9]" > "$D/stderr"

newcase select_selvariant_file "--bed fam --selvariant selvariant.txt --out r"
loaded "$(count selvariant_file.samples)" "$(count selvariant_file.variants)" > "$D/stderr"

newcase select_remvariant_inline "--bed fam --remvariant rs1002,rs1013,rs1030 --out r"
loaded "$(count remvariant_file.samples)" "$(count remvariant_file.variants)" > "$D/stderr"

newcase select_incrange_inline "--bed fam --incrange '1[10100,10222]' --out r"
{
	echo "1 ranges retrieved to select"
	loaded "$(count incrange_inline.samples)" "$(count incrange_inline.variants)"
} > "$D/stderr"

newcase select_filrange_file "--bed fam --filrange incrange.txt --out r"
# incrange.txt as a removal list keeps what the selection drops.
loaded "$(count incrange_file.samples)" $(( $(wc -l < ../bed/fam.bim) - $(count incrange_file.variants) )) > "$D/stderr"

newcase select_bad_range "--bed fam --incrange '1[300,200]' --out r"
echo 1 > "$D/exit"
echo "Invalid value [1[300,200]] for --incrange" > "$D/stderr"

# The missing-genotype cases use the autosomes only: PLINK leaves the Y calls
# of females out of its per-sample counts, and the dataset counts them.
$P --bfile "$IN" --allow-no-sex --autosome --missing --out "$T/auto" >/dev/null
NAUTO=$(awk '$1 >= 1 && $1 <= 22' ../bed/fam.bim | wc -l | tr -d ' ')

# --nasamp: every genotype of F1_C1 becomes missing.
newcase select_nasamp "--bed fam --chr 1-22 --nasamp F1_C1 --out r"
awk -v n="$NAUTO" 'NR > 1 { s += $4 } $2 == "F1_C1" { own = $4 }
	END { printf "[%d] genotypes are missing\n", s + n - own }' "$T/auto.imiss" > "$D/stderr"

# Samples above 10% missing genotypes are flagged by the reader and listed FILTERED.
newcase select_filter_sample_lst "--bed fam --chr 1-22 --filgind '>0.1' --out r"
awk 'NR > 1 { printf "%s\t%s\t%s\n", $1, $2, ($6 > 0.1 ? "FILTERED" : "REMAINED") }' "$T/auto.imiss" \
	> "$D/table.r.filter.sample.lst"
awk -v n="$NAUTO" 'NR > 1 && $6 <= 0.1 { k++ } END { printf "Data file loaded [%d sample(s)/%d variant(s)]\n", k, n }' \
	"$T/auto.imiss" > "$D/stderr"

# Case/control coding of the FAM phenotype: 2/1 by default, 1/0 under --1case.
newcase select_case_control "--bed fam --out r"
awk '$6 == 2 { c++ } $6 == 1 { k++ } $6 == -9 { m++ }
	END { printf "Binary phenotype [PHENOTYPE] have [%d] cases, [%d] controls, and [%d] missings\n", c, k, m }' \
	../bed/fam.fam > "$D/stderr"
newcase select_case_control_1case "--bed fam --1case --out r"
awk '$6 == -9 { m++ } END { printf "Continuous phenotype [PHENOTYPE] have [%d] missings\n", m }' ../bed/fam.fam > "$D/stderr"
echo "Binary phenotype" > "$D/stderr.absent"

newcase select_sort_exclusive "--bed fam --sortpos asc --sortvariant asc --out r"
echo 1 > "$D/exit"
echo "CANT_EXCL_OPT" > "$D/stderr"
