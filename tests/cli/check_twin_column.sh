#!/usr/bin/env bash
# The twin column of a sample-variable file as a user writes it:
# check_twin_column.sh <torvel binary>
#
# On the shared dataset "kinship" (MZ twins T1 and T2, brothers, in family A
# and FT1 and FT2, sisters and founders, in family B; k.twin numbers them 1
# and 2): the column taken by its name, group numbers of any size and with
# gaps, MZ triplets, a missing value, a selection that leaves a group one
# member or none, every way a co-twin leaves the run (one NOTE, one
# relatedness), a twin column in a second file (placed in that file in the
# log), and the columns that are no twin groups (an opposite-sex
# pair, zygosity codes, a group spread over families, a pair of different
# parents, a text, a --twincol that names no column or comes without
# --sampvar).  The pedigree relatedness (--kinship --makecor) shows
# which samples were taken as one individual: the same table whatever the
# groups' numbers.  A group of one that no selection made (declared alone,
# or its co-twin not in the dataset) says so.  Each row: a label, the exit status, an extended regular
# expression that standard error must match, one it must not match (or -),
# the twin file's numbers of T1, T2, N1, C1, C2, TC1, FT1, FT2 (every other
# sample 0) and further arguments.
source "$(dirname "$0")/script_preamble.sh"
cd "$WORK" || exit 1
cp "$DATA"/kinship/* .

# twin_file <name> <T1> <T2> <N1> <C1> <C2> <TC1> <FT1> <FT2> [column name]
twin_file() {
	local name=$1 col=${10:-TWIN}
	awk -v t1="$2" -v t2="$3" -v n1="$4" -v c1="$5" -v c2="$6" -v tc1="$7" -v ft1="$8" -v ft2="$9" -v col="$col" '
		BEGIN { v["T1"] = t1; v["T2"] = t2; v["N1"] = n1; v["C1"] = c1; v["C2"] = c2; v["TC1"] = tc1; v["FT1"] = ft1; v["FT2"] = ft2
		        print "FID IID " col }
		{ print $1, $2, ($2 in v) ? v[$2] : 0 }' k.fam >"$name"
}

check() { # label exit expected-regex absent-regex twin-numbers(8) args...
	local label=$1 rc_want=$2 want=$3 absent=$4
	shift 4
	twin_file "$label.twin" "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" "${COLUMN:-TWIN}"
	shift 8
	"$BIN" --bed k --kinship --makecor --sampvar "$label.twin" "$@" --out "$label" >/dev/null 2>"$label.err"
	local rc=$?
	sed -i 's/\x1b\[[0-9;]*m//g' "$label.err"
	[ "$rc" = "$rc_want" ] || { fail "$label exit $rc, expected $rc_want"; tail -4 "$label.err"; return; }
	grep -Eq -- "$want" "$label.err" || { fail "$label lacks /$want/"; tail -4 "$label.err"; return; }
	if [ "$absent" != - ] && grep -Eq -- "$absent" "$label.err"; then fail "$label shows /$absent/"; return; fi
	echo "ok: $label"
}
same() { # label file-a file-b
	if cmp -s "$2" "$3"; then echo "ok: $1"; else fail "$1: $2 and $3 differ"; fi
}
differ() { # label file-a file-b
	if cmp -s "$2" "$3"; then fail "$1: $2 and $3 are the same"; else echo "ok: $1"; fi
}

NAMED='\[NOTE\] Column \[TWIN\] is taken by its name as the twin column'
LONE='\[NOTE\] \[1\] MZ twin group\(s\) of the twin column \[TWIN\] have one sample in the dataset, and are no twin groups there \([^)]*\)'

# --- Columns that declare MZ groups ------------------------------------------------------
check numbered_one_two 0 "$NAMED" - 1 1 0 0 0 0 2 2
check numbered_large 0 "$NAMED" "$LONE" 1000 1000 0 0 0 0 128 128
same "group numbers of any size give the same relatedness" numbered_one_two.theo.cor numbered_large.theo.cor
check numbered_other_way 0 - - 2 2 0 0 0 0 1 1
same "the groups' order is no matter" numbered_one_two.theo.cor numbered_other_way.theo.cor
check no_twins 0 - - 0 0 0 0 0 0 0 0
differ "the declared twins change the relatedness" numbered_one_two.theo.cor no_twins.theo.cor
check missing_is_no_twin 0 - - 1 1 -9 0 0 0 2 2
same "a missing value is no twin" numbered_one_two.theo.cor missing_is_no_twin.theo.cor
check missing_code_na 0 - - 1 1 NA 0 0 0 2 2 --mispheno NA
same "a missing value under --mispheno NA is no twin" numbered_one_two.theo.cor missing_code_na.theo.cor
# N1, of unknown sex, with the brothers T1 and T2: MZ triplets.
check triplets 0 - - 1 1 1 0 0 0 2 2
differ "the third member of a group is one individual with the others" numbered_one_two.theo.cor triplets.theo.cor
COLUMN=ZYG check named_by_option 0 - "$NAMED" 1 1 0 0 0 0 2 2 --twincol ZYG
same "a column named by --twincol" numbered_one_two.theo.cor named_by_option.theo.cor

COLUMN=ZYG check option_names_no_column 1 '--twincol \[MZ\] names no column of the sample variable file\(s\) \[option_names_no_column.twin\]' - 1 1 0 0 0 0 2 2 --twincol MZ
if "$BIN" --bed k --kinship --twincol TWIN --out nosampvar >/dev/null 2>nosampvar.err; then
	fail "--twincol without --sampvar runs"
elif grep -q -- '--twincol' nosampvar.err && grep -q -- '--sampvar' nosampvar.err; then
	echo "ok: --twincol without --sampvar"
else
	fail "--twincol without --sampvar: $(tail -2 nosampvar.err)"
fi

# --- A selection that leaves a group one member or none -------------------------------------
printf 'A T1\n' >t1.lst
printf 'A T1\nA T2\n' >t12.lst
check remove_one_twin 0 "$LONE: 1 \(A::T2\)" - 1 1 0 0 0 0 2 2 --remsamp t1.lst
check remove_both_twins 0 - "$LONE" 1 1 0 0 0 0 2 2 --remsamp t12.lst
# A group of one that no selection made says what it is: a group declared
# with one member, or one whose other member the file names but the dataset
# does not hold (ZZ).  Neither blames a selection.
ALONE_WHY='each is declared with one member: the twin column gives its number to no other sample; a sample that is no MZ twin takes 0, and an MZ co-twin the number of its group'
check declared_alone 0 "${LONE%\\(*}\\($ALONE_WHY\\): 1 \\(A::T1\\)" 'left out of it' 1 0 0 0 0 0 2 2
twin_file absent.twin 1 0 0 0 0 0 2 2
echo 'A ZZ 1' >>absent.twin
"$BIN" --bed k --kinship --sampvar absent.twin --out absent >/dev/null 2>absent.err || fail "absent: exit status $?"
grep -q 'have one sample in the dataset, and are no twin groups there (their other members are named by the sample-variable file but are not in the dataset): 1 (A::T1)' absent.err &&
	! grep -Eq 'left out of it|declared with one member' absent.err && echo "ok: absent" ||
	fail "absent: the NOTE does not say that the co-twin is not in the dataset: $(grep 'twin group' absent.err)"

# --- Every way a co-twin leaves the run: one NOTE, one relatedness ---------------------------
# q.txt holds KEEP (0 for T1 alone) and Q (missing for T1); the twin column
# comes in a second sample-variable file, whose column the log places in that
# file.  T1 left out by a selection list, a filter expression either way or
# --sampresize (a seed that takes one twin of a pair), or left out of the null
# model or of the gene tests (--nolmm) for its missing Q: the same NOTE
# names group 1 and T2.  The pedigree keeps T1 as T2's MZ co-twin, so
# whichever way T1 left, T2 is the father of T1's son TC1 to it: the same
# relatedness.
awk 'BEGIN { print "FID IID KEEP Q" } { print $1, $2, $2 != "T1", $2 == "T1" ? -9 : NR }' k.fam >q.txt
twin_file pair.twin 1 1 0 0 0 0 2 2
awk '{ printf "%s%s", NR == 1 ? "G1" : " ", $2 } END { print "" }' k.bim >genes.txt
LEFT='\[NOTE\] \[1\] MZ twin group\(s\) of the twin column \[TWIN\] have one sample'
LEFT_DATASET="$LEFT in the dataset, and are no twin groups there \(their other members are left out of it by a selection list, a filter or --sampresize\): 1 \(A::T2\)"
LEFT_PHENO='and are no twin groups there \(their other members lack a phenotype or a covariate\): 1 \(A::T2\)'
leave() { # label expected-regex args...
	local label=$1 want=$2
	shift 2
	"$BIN" --bed k --kinship --makecor --sampvar q.txt,pair.twin "$@" --out "$label" >/dev/null 2>"$label.err"
	local rc=$?
	sed -i 's/\x1b\[[0-9;]*m//g' "$label.err"
	[ "$rc" = 0 ] || { fail "$label exit $rc"; tail -4 "$label.err"; return; }
	grep -Eq -- "$want" "$label.err" || { fail "$label lacks /$want/"; grep -i twin "$label.err"; return; }
	echo "ok: $label"
}
leave left_by_list "$LEFT_DATASET" --remsamp t1.lst
leave left_by_filsample "$LEFT_DATASET" --filsample 'KEEP==0'
leave left_by_incsample "$LEFT_DATASET" --incsample 'KEEP==1'
leave left_by_sampresize "${LEFT_DATASET%: 1*}: [12] \((A::T|B::FT)[12]\)" --sampresize 20 --seed 1
leave left_by_phenotype "$LEFT among the \[27\] samples of the null model, $LEFT_PHENO" --pname Q --heritability
leave left_by_phenotype_nolmm "$LEFT among the \[27\] samples of the gene-level tests, $LEFT_PHENO" \
	--pname Q --nolmm --set genes.txt --genetest --skat
same "a co-twin left by a filter keeps the relatedness of one left by a list" left_by_list.theo.cor left_by_filsample.theo.cor
same "a co-twin left by --incsample keeps the relatedness of one left by a list" left_by_list.theo.cor left_by_incsample.theo.cor
grep -q "Twin column 'TWIN' found in column \[3\] of the sample variable file \[pair.twin\]" left_by_list.err &&
	echo "ok: the twin column of a second file is placed in its file" ||
	fail "the twin column of a second file is not placed in its file: $(grep "Twin column" left_by_list.err)"

# --- Columns that are no MZ groups ------------------------------------------------------
check opposite_sex 1 'Twin group \[3\] of the twin column \[TWIN\]: \[A::C1\] is male and \[A::C2\] female, so they are no MZ twins' - 1 1 0 3 3 0 2 2
check zygosity_codes 1 'The twin column \[TWIN\] holds only 0, 1 and 2, and group \[1\] has \[4\] samples in \[2\] families: it looks like zygosity codes' - 1 1 0 2 2 0 1 1
check spread_over_families 1 'Twin group \[5\] of the twin column \[TWIN\] holds samples of \[2\] families \(\[B::FT1\] and \[A::T1\]\)' - 5 5 0 0 0 0 5 0
check different_parents 1 'Twin group \[4\] of the twin column \[TWIN\]: \[A::C1\] \(father \[P1\], mother \[S1\]\) and \[A::TC1\] \(father \[T1\], mother \[W1\]\) have different parents' - 0 0 0 4 0 4 0 0
check text_in_column 1 'Sample \[A::T1\] has \[x\] in the twin column \[TWIN\]: the column holds 0 \(or a missing value\) for a sample that is no MZ twin' - x 0 0 0 0 0 0 0
check number_too_large 1 'Sample \[A::T1\] has the twin group number \[1234567890\] in the twin column \[TWIN\]: at most 999999999' - 1234567890 1234567890 0 0 0 0 0 0

[ "$FAIL" = 0 ] && echo "all twin-column checks passed"
exit "$FAIL"
