#!/usr/bin/env bash
# What a new user's family data meets, as messages: check_messages.sh <torvel binary>
#
# The inputs are made here from the shared datasets "related" (48 samples in
# 12 nuclear families, PED and BED forms), "famgenes" (230 samples, genes,
# phenotypes) and "negpos" (a TPED/TFAM pair): sample IDs numbered within
# families, phenotypes of 0, sample-variable files with NA or without some
# samples, traits without values, an output folder that does not exist, LGEN
# files, the permutation tests' seed, selection lists that match nothing, and
# options whose messages say what the run does (--logistic in families, a
# gzip-compressed TPED file, the null model's step, the covariate columns,
# the relatedness files written, MZ twins that the twin column does not
# declare in "xtwins", and declared ones a little above their diagonals, MZ
# twins in an estimated relatedness, --kinship without parents).
# Each table row: a label, the exit
# status, an extended regular expression that standard error must match, one
# it must not match (or -), and the arguments (the run's --out is the label
# unless the arguments give one).  A new case is one more row.
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
README=$HERE/../../docs/input-files.md
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
cp "$HERE"/data/related/* "$HERE"/data/famgenes/* "$HERE"/data/negpos/neg.tped "$HERE"/data/negpos/neg.tfam .
FAIL=0

check() { # label exit expected-regex absent-regex args...
	local label=$1 rc_want=$2 want=$3 absent=$4
	shift 4
	local out=(--out "$label")
	case " $* " in *" --out "*) out=() ;; esac
	"$BIN" "$@" "${out[@]}" >/dev/null 2>"$label.err"
	local rc=$?
	sed -i 's/\x1b\[[0-9;]*m//g' "$label.err"
	[ "$rc" = "$rc_want" ] || { echo "FAIL: $label exit $rc, expected $rc_want"; tail -4 "$label.err"; FAIL=1; return; }
	grep -Eq -- "$want" "$label.err" || { echo "FAIL: $label lacks /$want/"; tail -4 "$label.err"; FAIL=1; return; }
	if [ "$absent" != - ] && grep -Eq -- "$absent" "$label.err"; then echo "FAIL: $label shows /$absent/"; FAIL=1; return; fi
	echo "ok: $label"
}
saw() { # label regex: a further line the run of <label> must have written
	if grep -Eq -- "$2" "$1.err"; then echo "ok: $1 /$2/"; else echo "FAIL: $1 lacks /$2/"; FAIL=1; fi
}
same() { # label file-a file-b
	if cmp -s "$2" "$3"; then echo "ok: $1"; else echo "FAIL: $1: $2 and $3 differ"; FAIL=1; fi
}

# --- Sample IDs numbered within families -----------------------------------------
# "related" as LINKAGE files number it: members 1 to 4 in every family.
sed -E 's/F[0-9]+_([0-9])/\1/g' r.fam >link.fam
sed -E 's/F[0-9]+_([0-9])/\1/g' r.ped >link.ped
# Families A and B of three, as the manual quotes them; a PED with a line twice.
printf 'A 1 0 0 1 1 A C\nA 2 0 0 2 2 A A\nA 3 1 2 1 2 C C\nB 1 0 0 1 1 A C\nB 2 0 0 2 1 A A\nB 3 1 2 2 2 C A\n' >ab.ped
printf '1 v1 0 100\n' >ab.map
awk 'NR == 2 { print } { print }' r.ped >twice.ped
NUMBERED='IID \[1\] is already sample \[F1:1\] of line \[1\]\. Samples are keyed by their IID, so an IID must be unique across the file, not only within its family: prefix the family ID to every IID and parent ID; '
# The file read is written so beside the output prefix, and the options
# that read it are named.
check fam_numbered_within_families 1 "Sample \[F2:1\] have duplicated record in line \[5\]: $NUMBERED\[fam_numbered_within_families\.unique\.fam\] holds \[link\.fam\] so, every other field as it is: give --fam fam_numbered_within_families\.unique\.fam \(and prefix the IIDs of sample-variable and list files the same way\)" - --bed r --fam link.fam --freq
check ped_numbered_within_families 1 "Sample \[F2:1\] have duplicated record in line \[5\]: $NUMBERED\[ped_numbered_within_families\.unique\.ped\] holds \[link\.ped\] so, every other field as it is: give --ped ped_numbered_within_families\.unique\.ped --map r\.map " - --ped link.ped --map r.map --freq
check readme_numbered_example 1 'Sample \[B:1\] have duplicated record in line \[4\]: IID \[1\] is already sample \[A:1\] of line \[1\]\.' - --ped ab.ped --freq
check dupnaming_parents_by_iid 1 'Sample \[F1:1 \(Male\)\] registered as the father of \[F2:3_1\] but have unmatched information: the father ID \[1\] names sample \[F1:1\] of another family, since samples are keyed by their IID.*parent IDs are still found by IID' - --bed r --fam link.fam --dupnaming --freq
check same_sample_twice 1 'Sample \[F1:F1_2\] have duplicated record in line \[3\]: line \[2\] gives the same family and IID.*--dupnaming' 'prefix the family ID' --ped twice.ped --map r.map --freq
check same_sample_twice_renamed 0 'successfully complete' - --ped twice.ped --map r.map --dupnaming --freq

# The manual's commands that prefix the family ID, as printed there, on a FAM
# file, a PED file and a sample-variable file: they give back "related"'s own
# IDs, and the pedigree relatedness of the original.
FAMCMD=$(sed -n "s/^ *awk '\(.*\)' study.fam > unique.fam$/\1/p" "$README")
VARCMD=$(grep -o "awk 'NR > 1 [^']*' study.pheno" "$README" | sed "s/^awk '//; s/' study.pheno$//")
if [ -z "$FAMCMD" ] || [ -z "$VARCMD" ]; then
	echo "FAIL: the manual's commands that prefix the family ID are not found"
	FAIL=1
else
	awk "$FAMCMD" link.fam >unique.fam
	awk "$FAMCMD" link.ped >unique.ped
	awk 'BEGIN { print "FID IID P" } { print $1, $2, $6 }' link.fam | awk "$VARCMD" >unique.pheno
	same readme_prefix_fam <(awk '{ $1 = $1 } 1' r.fam) unique.fam
	same readme_prefix_ped <(awk '{ $1 = $1 } 1' r.ped) unique.ped
	check prefixed_reference 0 'successfully complete' - --bed r --kinship --makecor
	check prefixed_fam 0 'successfully complete' - --bed r --fam unique.fam --sampvar unique.pheno --pname P --kinship --makecor
	check prefixed_ped 0 'successfully complete' - --ped unique.ped --map r.map --sampvar unique.pheno --pname P --kinship --makecor
	same prefixed_fam_relatedness prefixed_reference.theo.cor prefixed_fam.theo.cor
	same prefixed_ped_relatedness prefixed_reference.theo.cor prefixed_ped.theo.cor
fi

# --- A --fam file against the BED file's own FAM file ------------------------------
# The BED file's samples are told by their IDs: the same IIDs, or IIDs that
# carry the BED file's by one rule.  "link" is "related" whose FAM file
# numbers the members within families (as LINKAGE files do); the manual's
# recipe gives its samples unique IDs, in their order, which carry the
# family ID and the number.  IDs that share nothing with the BED file's
# leave the order to the file.
cp r.bed link.bed && cp r.bim link.bim
awk "$FAMCMD" link.fam >link.unique.fam
tac link.unique.fam >link.reversed.fam
awk 'NR <= 4 { f1[NR] = $0; next } NR <= 8 { print; next } NR == 9 { for (i = 1; i <= 4; i++) print f1[i] } 1' \
	link.unique.fam >link.swapped.fam
awk 'NR == 7 { $5 = 3 - $5 } 1' link.unique.fam >link.sex.fam
awk '{ print $1, $2, $5, $6 }' link.unique.fam >link.noparent.fam
tac r.fam >reversed.fam
head -n -1 r.fam >short.fam
{ echo "F99 F99_1 0 0 1 1"; cat r.fam; } >more.fam
# Another pedigree for the same IIDs: a child made a founder, children's
# sexes and every phenotype changed.
awk 'NR == 3 { $3 = 0; $4 = 0 } NR % 4 == 0 { $5 = 3 - $5 } { $6 = 3 - $6 } 1' r.fam >otherped.fam
FAMNOTE='\[NOTE\] FAM file \[link\.[a-z]+\.fam\] \(--fam\) names the BED file.s samples by other IIDs than its FAM file \[link.fam\] \(line \[1\]: \[F1_1\] for \[F1 1\]\), which carry them as \[<FID>_<IID>\]: by them every line holds the sample of its line there, the same samples in the same order'
check fam_renamed_in_order 0 "$FAMNOTE" 'WARNING' --bed link --fam link.unique.fam --kinship --makecor
same fam_renamed_keeps_the_pedigree prefixed_reference.theo.cor fam_renamed_in_order.theo.cor
check fam_renamed_without_parents 0 "$FAMNOTE" 'WARNING' --bed link --fam link.noparent.fam --noparent --freq
check fam_same_iids_other_pedigree 0 'successfully complete' 'by other IIDs|NOTE.*FAM file' --bed r --fam otherped.fam --freq
# The IDs tell the sample each line holds: a reorder, a swap of families of
# one shape and of two children of one sex alike halt.  A sex changed under
# the same IDs is the file's own pedigree, as with the same IIDs.
MOVED='does not list the BED file.s samples in its order: line \[%s\] holds sample \[%s\], which the BED file.s FAM file \[link.fam\] holds at line \[%s\] \(\[%s\], by its IID, as the file.s IIDs carry the BED file.s: \[<FID>_<IID>\]\)'
# shellcheck disable=SC2059
check fam_renamed_reversed 1 "$(printf "$MOVED" 1 'F12 F12_4' 48 'F12 4')" 'successfully' --bed link --fam link.reversed.fam --freq
# shellcheck disable=SC2059
check fam_renamed_families_swapped 1 "$(printf "$MOVED" 1 'F2 F2_1' 5 'F2 1')" 'successfully' --bed link --fam link.swapped.fam --freq
check fam_renamed_sex_changed 0 "$FAMNOTE" 'WARNING' --bed link --fam link.sex.fam --freq
check fam_reordered 1 'line \[1\] holds sample \[F12 F12_4\], which the BED file.s FAM file \[r.fam\] holds at line \[48\] \(\[F12 F12_4\], by the same IID\), where it holds \[F1 F1_1\]\. Read so, every genotype would go to another sample\. \[reversed.fam\] names every sample of \[r.fam\] by its IIDs: \[fam_reordered.ordered.fam\] holds its lines, each whole, in the order of \[r.fam\]: give --fam fam_reordered.ordered.fam$' \
	'successfully' --bed r --fam reversed.fam --freq
check fam_one_short 1 'holds \[47\] samples, but the BED file holds \[48\], those of its FAM file \[r.fam\]. \[1\] samples of \[r.fam\] have no line in \[short.fam\] that names them \(such as \[F12 F12_4\]\)' \
	'give --fam' --bed r --fam short.fam --freq
check fam_one_more 1 'holds \[49\] samples, but the BED file holds \[48\].*\[more.fam\] names every sample of \[r.fam\] by its IIDs: \[fam_one_more.ordered.fam\] holds its lines, each whole, in the order of \[r.fam\] \(\[1\] of its lines name no sample of the BED file and are left out, such as \[F99 F99_1\]\): give --fam fam_one_more.ordered.fam' \
	'successfully' --bed r --fam more.fam --freq
# The files written hold the FAM lines of the BED file's samples whole
# (parents, sexes, phenotypes), in its order; none is written where a
# sample lacks a line.
same fam_reordered_written <(tr '\t' ' ' <fam_reordered.ordered.fam) r.fam
same fam_one_more_written <(tr '\t' ' ' <fam_one_more.ordered.fam) r.fam
[ ! -e fam_one_short.ordered.fam ] || { echo "FAIL: a FAM file that lacks a sample is written in order"; FAIL=1; }
# IDs of a study for a BED file of a laboratory's IDs share nothing: the
# order rests on the file, which a WARNING says, never that it was checked;
# a line that contradicts what the BED file's FAM file says still halts.
awk '{ id[$2] = "S" NR } { l[NR] = $0 } END { for (i = 1; i <= NR; i++) { split(l[i], f, " ")
	print f[1], id[f[2]], f[3] == 0 ? 0 : id[f[3]], f[4] == 0 ? 0 : id[f[4]], f[5], f[6] } }' r.fam >study.fam
awk 'NR <= 4 { f[NR] = $0; next } NR <= 8 { print; next } NR == 9 { for (i = 1; i <= 4; i++) print f[i] } 1' study.fam >study.swapped.fam
awk '{ print "L" NR, "L" NR, 0, 0, 0, -9 }' r.fam >lab.fam
cp r.bed lab.bed && cp r.bim lab.bim
UNCHECKED='WARNING.*FAM file \[study.[a-z.]*fam\] \(--fam\) names its samples by IIDs that share nothing with those of the BED file.s FAM file \[(r|lab).fam\] \(line \[1\]: \[S[0-9]+\] for \[(F1 F1_1|L1 L1)\]\), so their order cannot be checked'
check fam_study_ids 0 "$UNCHECKED" 'same samples in the same order|NOTE.*--fam' --bed r --fam study.fam --freq
check fam_study_ids_lab_fam 0 "$UNCHECKED" 'same samples in the same order|NOTE.*--fam' --bed lab --fam study.swapped.fam --freq
check fam_study_ids_families_swapped 1 'line \[1\] holds \[F2 S5 0 0 male\], where \[r.fam\] holds \[F1 F1_1 0 0 male\], another family' \
	'successfully' --bed r --fam study.swapped.fam --freq
# Numbers that two files share prove no sample the same: a laboratory's FAM
# file that numbers its samples, FID and IID alike, beside a study's FAM file
# in the same order that numbers its own people 1 to 48 in other places.
# The IDs and the order give two readings: the run halts naming both and
# writes no copy.  A rule of every line in order (the suffix 1 of 1 -> 11),
# and one number shared by chance with another family, still run.
awk '{ print NR, NR, 0, 0, 0, -9 }' r.fam >num.fam
cp r.bed num.bed && cp r.bim num.bim
awk '{ print $1, NR * 17 % 48 + 1, 0, 0, $5, $6 }' r.fam >num.study.fam
check fam_numbers_two_readings 1 'FAM file \[num.study.fam\] \(--fam\) can be read two ways.*line \[1\] holds \[18 18\] of line \[18\] there \(by the same IID\), as every line names a sample there by numbers.*in its order, line \[1\] holds \[1 1\].*no file is written' \
	'give --fam|successfully' --bed num --fam num.study.fam --freq
[ ! -e fam_numbers_two_readings.ordered.fam ] || { echo "FAIL: a file of two readings is written in one of them"; FAIL=1; }
awk '{ print $1, $2 "1", 0, 0, 0, -9 }' num.fam >num.suffix.fam
check fam_numbers_suffixed 0 'NOTE.*FAM file \[num.suffix.fam\] \(--fam\) names the BED file.s samples by other IIDs .*\[11\] for \[1 1\]\), which carry them as \[<IID>1\]' \
	'WARNING.*--fam|HALTED' --bed num --fam num.suffix.fam --freq
awk '{ print "S" NR, NR == 5 ? 7 : NR + 100, 0, 0, 0, -9 }' num.fam >num.lab.fam
check fam_numbers_one_shared 0 'WARNING.*FAM file \[num.lab.fam\] \(--fam\) names its samples by IIDs that share nothing.*such as \[7\] at its line \[5\] \(there \[7 7\] of line \[7\]\), are those of other families there' \
	'HALTED' --bed num --fam num.lab.fam --freq
# A file one line short that names 2 of the 48 samples: 46 have no line.
awk 'NR == 3 || NR == 30 { print; next } { print "Q" NR, "q" NR, 0, 0, 0, -9 }' r.fam | head -n 47 >named2.fam
check fam_lacking_counted 1 'holds \[47\] samples, but the BED file holds \[48\].*\[46\] samples of \[r.fam\] have no line in \[named2.fam\] that names them \(such as \[F1 F1_1\]\)' \
	'give --fam' --bed r --fam named2.fam --freq
# An IID of a megabyte in a --fam file and in the ID file of a relatedness:
# the correspondence ends at once with its verdict.
head -c 1048576 /dev/zero | tr '\0' 7 >long.txt
awk 'NR == FNR { L = $0; next } FNR == 5 { print "F2", L, 0, 0, 1, 1; next } 1' long.txt r.fam >long.fam
check fam_megabyte_iid 1 'FAM file \[long.fam\] \(--fam\) names other samples than the BED file.s FAM file \[r.fam\]: line \[5\] holds sample \[F2 7+\], which \[r.fam\] does not hold' \
	'successfully' --bed r --fam long.fam --freq
"$BIN" --bed r --kinship --makecor --out kin >/dev/null 2>&1 || { echo "FAIL: the pedigree relatedness cannot be written"; FAIL=1; }
awk 'NR > 1' kin.theo.cor >long.rel
awk 'NR == FNR { L = $0; next } FNR == 5 { print "F2", L; next } { print $1, $2 }' long.txt r.fam >long.rel.id
check cor_megabyte_id 1 'Sample \[F2::F2_1\] not exists in the altcor file \(ID file \[long.rel.id\] does not name it\): sample relatedness matrix file \[long.rel\] lacks \[1\] of the dataset.s \[48\] samples' \
	'successfully' --bed r --cor long.rel --makecor
# Under --passemptyline an empty line of the --fam file is skipped by the
# check as by the reader: the file is the BED file's samples in its order,
# and a reversed one is written in that order without the empty line.
awk 'NR == 3 { print "" } 1' r.fam >empty.fam
tac r.fam | awk 'NR == 3 { print "" } 1' >empty.reversed.fam
check fam_empty_line_passed 0 'successfully complete' 'SYSERR|--fam\)' --bed r --fam empty.fam --passemptyline --freq
check fam_empty_line_reversed 1 'does not list the BED file.s samples in its order: line \[1\] holds sample \[F12 F12_4\].*give --fam fam_empty_line_reversed.ordered.fam$' \
	'SYSERR' --bed r --fam empty.reversed.fam --passemptyline --freq
same fam_empty_line_reversed_written <(tr '\t' ' ' <fam_empty_line_reversed.ordered.fam) r.fam
# Beside a TPED file the --fam file is checked against its TFAM file as
# beside a BED file: the same order runs, another halts and is written in
# the TPED file's order, IIDs that carry the TFAM file's go on with a NOTE.
cp neg.tfam neg.copy.fam
tac neg.tfam >neg.reversed.fam
awk '{ print $1, "LAB-" $2, $3, $4, $5, $6 }' neg.tfam >neg.lab.fam
check fam_tped_same 0 '\[neg.tfam\] beside the TPED file is read only to compare its samples and their order with those of the --fam file' \
	'WARNING.*--fam|NOTE.*--fam' --tped neg.tped --fam neg.copy.fam --freq
check fam_tped_reversed 1 'FAM file \[neg.reversed.fam\] \(--fam\) does not list the TPED file.s samples in its order: line \[1\] holds sample \[F6 S6\], which the TPED file.s TFAM file \[neg.tfam\] holds at line \[6\] \(\[F6 S6\], by the same IID\), where it holds \[F1 S1\]\. Read so, every genotype would go to another sample\. \[neg.reversed.fam\] names every sample of \[neg.tfam\] by its IIDs: \[fam_tped_reversed.ordered.fam\] holds its lines, each whole, in the order of \[neg.tfam\]: give --fam fam_tped_reversed.ordered.fam$' \
	'successfully' --tped neg.tped --fam neg.reversed.fam --freq
same fam_tped_reversed_written <(tr '\t' ' ' <fam_tped_reversed.ordered.fam) neg.tfam
check fam_tped_carried 0 'NOTE.*FAM file \[neg.lab.fam\] \(--fam\) names the TPED file.s samples by other IIDs than its TFAM file \[neg.tfam\] \(line \[1\]: \[LAB-S1\] for \[F1 S1\]\), which carry them as \[LAB-<IID>\]' \
	'WARNING.*--fam' --tped neg.tped --fam neg.lab.fam --freq

# --- Phenotypes of 0 ----------------------------------------------------------------
# famgenes' samples with phenotypes 2, 1, 0 in turn (0 as PLINK's missing), or
# a quantitative trait with two 0s; "related"'s PED and negpos' TFAM with 0s.
awk '{ $6 = NR % 3 == 0 ? 0 : NR % 3 == 1 ? 2 : 1 } 1' f.fam >z.fam
awk '{ $6 = NR <= 2 ? 0 : NR / 10 } 1' f.fam >zq.fam
awk 'NR % 4 == 0 { $6 = 0 } 1' r.ped >z.ped
cp neg.tped z.tped
awk '{ $6 = 0 } 1' "$HERE"/data/negpos/neg.tfam >z.tfam
ZERO='This file could be coded 0/1 but not assumed that\. Please check it! \[76\] phenotypes of FAM file \[z.fam\] are 0 and are read as the value 0 of a quantitative trait\. If 0 marks a missing phenotype, as in many PLINK files, give --mispheno 0 to read them as missing'
check fam_phenotype_zero 0 "WARNING.*$ZERO: the other phenotypes, all 2 or 1, then make a binary trait \(case 2, control 1\)" 'sample-variable' --bed f --fam z.fam --freq
check fam_phenotype_zero_quantitative 0 '\[2\] phenotypes of FAM file \[zq.fam\] are 0 .* to read them as missing$' 'binary trait' --bed f --fam zq.fam --freq
check fam_phenotype_zero_covariates 0 "$ZERO: .*; --mispheno 0 also makes every 0 of the sample-variable file missing, covariates included" - --bed f --fam z.fam --sampvar f.pheno --cname Q2 --freq
check fam_phenotype_zero_pname 0 'successfully complete' 'could be coded 0/1' --bed f --fam z.fam --sampvar f.pheno --pname Q1 --freq
check ped_phenotype_zero 0 '\[12\] phenotypes of PED file \[z.ped\] are 0 and are read as the value 0' - --ped z.ped --map r.map --freq
check tfam_phenotype_zero 0 '\[6\] phenotypes of TFAM file \[z.tfam\] are 0 and are read as the value 0' - --tped z.tped --freq
# Read as they are, the 0s make the trait quantitative, which KBAC refuses;
# --mispheno 0 gives the binary trait of the other samples.
GENE="--set genes.txt --kinship --genetest"
check fam_phenotype_zero_kbac 1 '\[--kbac\] option is not allowed when \[continuous phenotype' - --bed f --fam z.fam $GENE --kbac
check fam_phenotype_zero_missing 0 'Binary phenotype \[PHENOTYPE\] have \[77\] cases, \[77\] controls, and \[76\] missings' 'could be coded 0/1' --bed f --fam z.fam --mispheno 0 $GENE --kbac --seed 1
check ped_phenotype_zero_missing 0 'Binary phenotype \[PHENOTYPE\] have \[[0-9]+\] cases, \[[0-9]+\] controls, and \[12\] missings' 'could be coded 0/1' --ped z.ped --map r.map --mispheno 0 --freq
# A sample-variable file's NA is a value only under --mispheno NA.
awk 'NR == 3 { $3 = "NA" } 1' f.pheno >na.pheno
check sampvar_na 1 'Phenotype \[Q1\] have invalid value \[NA\] in \[na.pheno\] at line \[3\]; if NA marks a missing value, give --mispheno NA' - --bed f --sampvar na.pheno --pname Q1 --freq
check sampvar_na_missing 0 'successfully complete' - --bed f --sampvar na.pheno --pname Q1 --mispheno NA --freq
# PLINK's -9 stays a missing phenotype of the FAM file under every
# --mispheno, which adds its own code: the 1/2 trait with -9s stays binary
# under --mispheno NA (a covariate file of NAs), and --mispheno 0, as the
# WARNING on 0s advises, leaves both the 0s and the -9s missing.
awk 'NR % 5 == 0 { $6 = -9 } 1' z.fam >z9.fam
awk '$6 == 0 { $6 = NR % 2 + 1 } 1' z9.fam >b9.fam
MISS_Z9=$(awk '$6 == 0 || $6 == -9' z9.fam | wc -l)
MISS_B9=$(awk '$6 == -9' b9.fam | wc -l)
check fam_minus9_default 0 "Binary phenotype \[PHENOTYPE\] have \[[0-9]+\] cases, \[[0-9]+\] controls, and \[$MISS_B9\] missings" 'Continuous phenotype' --bed f --fam b9.fam --freq
check fam_minus9_mispheno_na 0 "Binary phenotype \[PHENOTYPE\] have \[[0-9]+\] cases, \[[0-9]+\] controls, and \[$MISS_B9\] missings" 'Continuous phenotype' --bed f --fam b9.fam --sampvar na.pheno --cname Q1 --mispheno NA --freq
check fam_minus9_mispheno_zero 0 "Binary phenotype \[PHENOTYPE\] have \[[0-9]+\] cases, \[[0-9]+\] controls, and \[$MISS_Z9\] missings" 'Continuous phenotype' --bed f --fam z9.fam --mispheno 0 --freq
# A trait of 0s and 1s (as R writes a binary one) is quantitative unless
# --1case reads it as case/control: a WARNING says so, from the
# sample-variable file and from the FAM file alike.
awk 'NR == 1 { print "FID IID B01"; next } { print $1, $2, $23 == 2 ? 1 : $23 == 1 ? 0 : $23 }' f.pheno >b01.pheno
awk 'NR == FNR { if (FNR > 1) v[$2] = $3; next } { $6 = v[$2] } 1' b01.pheno f.fam >b01.fam
ZEROONE='WARNING.*Phenotype \[B01\] holds only the values 0 and 1, as a binary trait coded 0/1, but it is taken as a quantitative trait: the case/control codes are \[2\] \(case\) and \[1\] \(control\)\.  Give --1case to read it as case/control'
check zero_one_trait 0 "$ZEROONE" - --bed f --sampvar b01.pheno --pname B01 --freq
check zero_one_trait_fam 0 'WARNING.*Phenotype \[PHENOTYPE\] holds only the values 0 and 1' - --bed f --fam b01.fam --freq
check zero_one_trait_1case 0 'Binary phenotype \[B01\] have \[[0-9]+\] cases, \[[0-9]+\] controls' 'holds only the values 0 and 1' --bed f --sampvar b01.pheno --pname B01 --1case --freq
check zero_one_quantitative 0 'successfully complete' 'holds only the values 0 and 1' --bed f --sampvar f.pheno --pname Q1 --freq

# A missing code that is also a case or control code is refused.
check mispheno_is_control 1 'Phenotype \[0\] is both a case/control code \(case \[1\], control \[0\]\) and a missing phenotype' - --bed f --fam z9.fam --1case --mispheno 0 --freq
check minus9_is_control 1 'Phenotype \[-9\] is both a case/control code \(case \[2\], control \[-9\]\) and a missing phenotype' - --bed f --cact 2,-9 --mispheno NA --freq

# --- Runs that stopped without saying why -----------------------------------------------
# Phenotypes without values (all missing, one value, a constant), and a
# covariate present only where the phenotype is missing.
awk 'NR == 1 { print $1, $2, "ALLMIS", "ONE", "CONST", "OTHERS", "Q1"; next }
	{ print $1, $2, -9, NR == 2 ? 1.5 : -9, 3, NR == 2 ? -9 : NR, $3 }' f.pheno >t.pheno
NOVALUE='Failed to fitting NULL model: none of the \[230\] samples has a value of every phenotype and covariate'
check no_pname 1 "$NOVALUE.*; phenotype \[PHENOTYPE\] has \[0\] values\. Without --pname the phenotype is the sixth column of the FAM" - --bed f $GENE --torvel
check phenotype_all_missing 1 "$NOVALUE.*; phenotype \[ALLMIS\] has \[0\] values\. Give --pname a column that holds the trait's values" - --bed f --sampvar t.pheno --pname ALLMIS $GENE --torvel
check heritability_all_missing 1 "$NOVALUE" 'successfully complete' --bed f --sampvar t.pheno --pname ALLMIS --kinship --heritability
check covariate_elsewhere 1 "$NOVALUE.*; phenotype \[ONE\] has \[1\] values\. Every sample lacks one of them" - --bed f --sampvar t.pheno --pname ONE --cname OTHERS --kinship --heritability
check phenotype_constant 1 'Failed to fitting NULL model: null model of phenotype \[CONST\] cannot be fitted: the phenotype has no variance, it is \[3\] for all \[230\] samples' - --bed f --sampvar t.pheno --pname CONST $GENE --torvel
# A sample-variable file without ten of the samples; --remsamp with their
# list goes on.
awk 'NR == 1 || NR > 11' f.pheno >lack.pheno
awk 'NR > 1 && NR <= 11 { print $1, $2 }' f.pheno >lacked.txt
check sampvar_lacks_samples 1 '\[10\] samples are lacked in sample variable file: \[F01::F01_P\], \[F01::F01_M\], \[F01::F01_C1\], \[F01::F01_C2\], \[F02::F02_P\], \.\.\. .*--remsamp and a file listing their FID and IID, or give them lines with the missing value \[-9\]' - --bed f --sampvar lack.pheno --pname Q1 --freq
check sampvar_lacks_removed 0 'successfully complete' - --bed f --sampvar lack.pheno --pname Q1 --remsamp lacked.txt --freq
# A sample-variable file of the IIDs numbered within families, for a FAM file
# whose IIDs carry the family ID ("related"'s F1_1): the message counts the
# lines that name samples so and names the copy it writes with those IIDs
# prefixed, which then reads every sample.
awk 'BEGIN { print "FID IID P" } { sub(/^[^_]*_/, "", $2); print $1, $2, $6 }' r.fam >plainiid.pheno
PLAINIID='\[48\] lines of the sample variable file \[plainiid.pheno\] name samples by the IID without the family ID that the dataset.s IIDs carry \(FID_IID.*line \[2\] gives \[F1::1\], the dataset.s sample \[F1::F1_1\]'
check sampvar_plain_iids 1 "$PLAINIID.*Prefix the file.s IIDs the same way: \[sampvar_plain_iids.sampvar.mended.txt\] holds the file with those IIDs so prefixed, every other line as it is \(give --sampvar sampvar_plain_iids.sampvar.mended.txt\)$" - --bed r --sampvar plainiid.pheno --pname P --freq
check sampvar_prefixed_iids 0 'successfully complete' 'lacked' --bed r --sampvar sampvar_plain_iids.sampvar.mended.txt --pname P --freq
# Family F1 in a file of its own and every sample unprefixed in another: the
# other file's copy is named, in its place in the --sampvar list.
awk 'BEGIN { print "FID IID Q" } $1 == "F1" { print $1, $2, NR }' r.fam >own.pheno
check sampvar_two_files_plain 1 '\[48\] lines of the sample variable file \[plainiid.pheno\] name samples by the IID .* \(give --sampvar own.pheno,sampvar_two_files_plain.sampvar2.mended.txt\)$' - --bed r --sampvar own.pheno,plainiid.pheno --pname P --freq
# The output prefix in a folder that does not exist, or in a file.
check out_folder_missing 1 'Failed to open log file \[nodir/x.log\]: the folder \[nodir\] does not exist' - --bed f --freq --out nodir/x
check out_folder_is_file 1 'Failed to open log file \[f.bed/x.log\]: \[f.bed\] is a file, not a folder' - --bed f --freq --out f.bed/x

# --- LGEN files -----------------------------------------------------------------------
# "related"'s first 20 variants as LGEN lines; one call written "-".
head -20 r.map >l.map
cp r.fam l.fam
awk 'NR == FNR { name[FNR] = $2; n = FNR; next } { for (v = 1; v <= n; v++) print $1, $2, name[v], $(5 + 2 * v), $(6 + 2 * v) }' l.map r.ped >l.lgen
awk 'NR == 5 { $4 = "-"; $5 = "-" } 1' l.lgen >m.lgen
cp l.map m.map
cp l.fam m.fam
check lgen_lines 0 '\[_loadLGEN\] 960 genotype lines read' 'samples retrieved' --lgen l.lgen --freq
check lgen_misgeno 1 'LGEN file \[m.lgen\] holds \[-\], the --misgeno text' 'PED file' --lgen m.lgen --misgeno - --freq

# --- The permutation tests' seed ---------------------------------------------------------
# One seed gives the same KBAC and weighted-sum p-values at one and three
# threads; another seed gives others.
PERM="--bed f --sampvar f.pheno --pname B --cor f.cor --set genes.txt --genetest --prevalence 0.2 --kbac --wsum"
check seed_one_thread 0 '\[NOTE\] Random seed set to 5' - $PERM --seed 5 --thread 1
check seed_three_threads 0 '\[NOTE\] Random seed set to 5' - $PERM --seed 5 --thread 3
check seed_other 0 '\[NOTE\] Random seed set to 6' - $PERM --seed 6 --thread 1
same seed_repeatable seed_one_thread.gene.res seed_three_threads.gene.res
if cmp -s seed_one_thread.gene.res seed_other.gene.res; then echo "FAIL: seeds 5 and 6 gave the same table"; FAIL=1; fi

# --- Selection lists that match nothing ------------------------------------------------
# "related"'s IIDs are the family ID prefixed to the member's number (F1_1):
# a list of the plain numbers names its samples otherwise.  The run stops,
# naming the cause and the copy of the list with those IIDs prefixed, which
# then matches them; the entry that names no sample at all gets the WARNING
# that counts the names matched and not.
printf 'FID IID\nF1 1\nF2 3\nF3 9\n' >plain.txt
check list_plain 1 '\[2\] lines of the sample removal list \(--remsamp\) \[plain.txt\] name samples by the IID without the family ID that the dataset.s IIDs carry .*line \[2\] gives \[F1::1\], the dataset.s sample \[F1::F1_1\]\.  Prefix the file.s IIDs the same way: \[list_plain.remsamp.lst\] holds the file with those IIDs so prefixed, every other line as it is \(give --remsamp list_plain.remsamp.lst\)$' - --bed r --remsamp plain.txt --freq
check list_prefixed 0 'WARNING.*\[1\] of the \[3\] samples of --remsamp \[list_plain.remsamp.lst\] match no sample of the dataset, \[2\] match one' 'family ID' --bed r --remsamp list_plain.remsamp.lst --freq
check list_inline_plain 1 'The sample selection list \(--selsamp\) \[1,2\] names samples by IIDs numbered within their families, without the family ID that the dataset.s IIDs carry: it gives \[1\], the IID of \[12\] samples of the dataset' - --bed r --selsamp 1,2 --freq
check list_all_matched 0 'successfully complete' 'match no' --bed r --selsamp F1_1,F2_2 --freq
check list_variants 0 'WARNING.*\[2\] of the \[3\] variants of --selvariant \[rs0001,nope1,nope2\] match no variant of the input, \[1\] match one$' - --bed f --selvariant rs0001,nope1,nope2 --freq
check list_variant_patterns 0 'WARNING.*\[1\] of the \[2\] patterns of --remvariant \[rs000\[1-3\],zz.\*\] match no variant of the input, \[1\] match one$' - --bed f --remvariant 'rs000[1-3],zz.*' --regex --freq
# A short pattern whose nested counted repetitions write out two million
# instructions is refused on the first name, within the steps that the
# written pattern and the name allow, rather than matched for minutes.
printf '%s\n' '(.{0,1000}){0,1000}' >runaway.txt
check regex_runaway 1 'Regular expression of --selvariant is refused on the name \[rs0001\]: matching a name may take \[5120\] steps per character of each, \[256\] for every character of the pattern, and this pattern takes more: .*\[2003003\] instructions.*: \[\(\.\{0,1000\}\)\{0,1000\}\]$' 'successfully' --bed f --selvariant runaway.txt --regex --freq
printf 'F01 x\nNOFAM y\n' >fams.txt
check list_families 0 'WARNING.*\[1\] of the \[2\] families of --remfam \[fams.txt\] match no family of the dataset, \[1\] match one$' - --bed f --remfam fams.txt --freq
# A family list of one FID a line: the halt says what a line holds and gives
# the command that makes the file one of two fields, which then reads.
printf 'F01\nNOFAM\n' >onefid.txt
check family_list_one_field 1 "Invalid format for sample list file \[onefid.txt\] at line \[1\]: the line holds \[1\] field, where a line of a family list holds two fields, the FID and an IID of the family, and removes the whole family whatever the IID. A file of one FID a line reads as \[family_list_one_field.remfam.lst\] holds it, each FID written twice \(written now: give --remfam family_list_one_field.remfam.lst\)" - --bed f --remfam onefid.txt --freq
check sample_list_one_field 1 'Invalid format for sample list file \[onefid.txt\] at line \[1\]: the line holds \[1\] field, where a line of a sample list holds the FID and the IID of a sample' - --bed f --selsamp onefid.txt --freq
check family_list_made_pairs 0 'WARNING.*\[1\] of the \[2\] families of --remfam \[family_list_one_field.remfam.lst\] match no family of the dataset, \[1\] match one$' - --bed f --remfam family_list_one_field.remfam.lst --freq
saw family_list_made_pairs 'Family \[F01\] member \[F01_P\] filtered'
# A selection list that matches no sample at all gets the WARNING that counts
# its names, and the run stops naming the list, before the covariate or the
# phenotype of no sample is blamed; so does a removal list of every sample.
printf 'X1 Y1\nX2 Y2\n' >nobody.txt
awk '{ print $1, $2 }' f.fam >everybody.txt
NOBODY='No sample left to analysis in dataset: the selection list --selsamp \[nobody.txt\] names none of the \[230\] samples of \[f.fam\] \(none of its \[2\] entries matches one, as the WARNING above counts\)'
check list_selects_nobody 1 "$NOBODY" 'Covariate \[|HALTED in \[_loadSampVar' --bed f --selsamp nobody.txt --sampvar f.pheno --pname Q1 --cname Q2 --freq
saw list_selects_nobody 'WARNING.*\[2\] of the \[2\] samples of --selsamp \[nobody.txt\] match no sample of the dataset, \[0\] match one'
check list_selects_nobody_plain 1 "$NOBODY" - --bed f --selsamp nobody.txt --freq
check list_removes_everybody 1 'No sample left to analysis in dataset: the removal list --remsamp \[everybody.txt\] names every one of the \[230\] samples of \[f.fam\]' 'Covariate \[|HALTED in \[_loadSampVar' --bed f --remsamp everybody.txt --sampvar f.pheno --pname Q1 --cname Q2 --freq

# --- --passemptyline in every reader ------------------------------------------------------
# A gene list of list form with empty lines, passed over under
# --passemptyline, gives the genes of the list without them (an empty line
# is a gene without name otherwise, and two of them a repeated gene).
awk 'NR == 2 { print "" } { print } END { print ""; print "" }' genes.txt >genes.empty.txt
check genes_listed 0 'successfully complete' - --bed f --set genes.txt --genesummary
check genes_empty_lines_passed 0 'successfully complete' - --bed f --set genes.empty.txt --genesummary --passemptyline
same genes_empty_lines_same genes_listed.summary.gene.lst genes_empty_lines_passed.summary.gene.lst

# --- Options and messages that say what the run does -------------------------------------
# --logistic takes the samples as independent: in families it says what that costs.
LOGISTIC="--bed f --sampvar f.pheno --pname B --set genes.txt --genetest --skat --logistic"
check logistic_in_families 0 'WARNING.*--logistic takes the \[[0-9]+\] kept samples as independent and does not use their relatedness, but \[[0-9]+\] of them are non-founders and their relatedness is not the identity: among related samples its p-values are anti-conservative' - $LOGISTIC --kinship
check logistic_relatedness_file 0 'WARNING.*--logistic takes the .* their relatedness is not the identity' - $LOGISTIC --cor f.cor
check logistic_indep 0 'successfully complete' 'logistic takes' $LOGISTIC --indep
same logistic_tables_alike logistic_in_families.gene.res logistic_indep.gene.res
check autoonly_sexonly 1 '\[--autoonly\] option and \[--sexonly\] option are mutually exclusive' 'No variant left' --bed r --autoonly --sexonly --freq
# A gzip-compressed TPED file finds its TFAM file as every companion is found.
gzip -c neg.tped >gz.tped.gz
cp neg.tfam gz.tfam
check tped_gzip 0 'Corresponding TFAM file \[gz.tfam\] found' - --tped gz.tped.gz --freq
# Its TFAM file compressed too: refused as such, given or found beside it,
# where its bytes were read as a line that ended before its IID; none
# beside it names the paths tried.
mkdir -p tgz tnone
gzip -c neg.tfam >tgz/gz.tfam.gz
cp gz.tped.gz tgz/ && cp gz.tped.gz tnone/
TFAM_GZ='is gzip-compressed, but a TFAM file is read as plain text \(a TPED file may be compressed, its TFAM file may not\): decompress it \(gunzip -k tgz/gz.tfam.gz\)'
check tfam_gzip_given 1 "TFAM file \[tgz/gz.tfam.gz\] $TFAM_GZ" 'ended before' --tped gz.tped.gz --fam tgz/gz.tfam.gz --freq
check tfam_gzip_beside 1 "Failed to open corresponding TFAM file of TPED \[tgz/gz.tped.gz\]: neither \[tgz/gz.tfam\] nor \[tgz/gz.fam\] opens, and \[tgz/gz.tfam.gz\] $TFAM_GZ" - --tped tgz/gz.tped.gz --freq
check tfam_none_beside 1 'Failed to open corresponding TFAM file of TPED \[tnone/gz.tped.gz\]: neither \[tnone/gz.tfam\] nor \[tnone/gz.fam\] opens \(give the TFAM file with --fam\)' - --tped tnone/gz.tped.gz --freq
cp r.fam alt.fam
check fam_named 0 'Use alternative FAM file \[alt.fam\]; \[r.fam\] beside the BED file is read only to compare its samples and their order with those of the --fam file' 'instead of expected' --bed r --fam alt.fam --freq
check filhwe_alone 0 'Hardy-Weinberg filter tests the founders' 'WARNING' --bed r --filhwe '<1e-8' --freq
check several_phenotypes 1 'Gene-set analysis of \[2\] phenotypes at once is done by --mthom \(one shared effect\) or --mthet' - --bed f --sampvar f.pheno --pname Q1,Q2 --set genes.txt --kinship --genetest --torvel
check quantitative_model 0 'null model will be evaluated in order to perform gene-set test for continuous trait' 'substitute prevalence' --bed f --sampvar f.pheno --pname Q1 --set genes.txt --kinship --genetest --torvel
check binary_model 0 '--prevalence is not given, BLUP will be calculated' - --bed f --sampvar f.pheno --pname B --set genes.txt --kinship --genetest --torvel
check heritability_alone 0 'Polygenic null model fitted' 'score test|Score test' --bed f --sampvar f.pheno --pname Q1 --kinship --heritability
# A fit that ends at a bound of the heritability says so in words, at either
# bound: HI takes one value per family (parents too, who share no genes), so
# the likelihood rises toward h^2 = 1; LO gives children the opposite sign
# of their parents, so it rises toward h^2 = 0.  A fit inside the bounds (Q1
# above) says nothing of a bound.
awk 'BEGIN { print "FID IID HI LO" } { if (!($1 in v)) v[$1] = 3 * sin(7.3 * length(v))
	print $1, $2, 5 + v[$1] + 0.01 * sin(12.9898 * NR), 5 + ($3 == "0" ? 1 : -1) * sin(3.7 * NR) }' f.fam >bound.pheno
BOUND='WARNING.*The heritability estimate of phenotype'
check heritability_upper_bound 0 "$BOUND \\[HI\\] is at the upper bound of the fit, h\\^2 \\[0\\.990099\\] \\(sig2/sig2g \\[0\\.01\\], the smallest ratio searched\\): the likelihood still rises beyond it, toward h\\^2 = 1\\. poly\\.est\\.res gives the bound's h\\^2, and the gene-level tests take the null model at the bound as it is$" - --bed f --sampvar bound.pheno --pname HI --kinship --heritability
check heritability_lower_bound 0 "$BOUND \\[LO\\] is at the lower bound of the fit, h\\^2 \\[0\\.00990099\\] \\(sig2/sig2g \\[100\\], the largest ratio searched\\): the likelihood still rises beyond it, toward h\\^2 = 0\\. .*the gene-level tests take the null model at the bound as it is \\(a sample collected through affected members gives this: see docs/ascertained-studies\\.md\\)$" - --bed f --sampvar bound.pheno --pname LO --set genes.txt --kinship --genetest --torvel
! grep -q "$BOUND" heritability_alone.err || { echo "FAIL: a fit inside the bounds speaks of a bound"; FAIL=1; }
check sex_covariate 0 'NOTE.*Covariate \[SEX\] is the dataset.s sex: 0 for a male, 1 for a female and missing for an unknown sex' 'internal value' --bed f --sampvar f.pheno --pname Q1 --cname Q2,SEX --kinship --heritability
saw sex_covariate 'Covariate \[SEX\] stored in \[2\]th column'
# The log numbers the covariates as the estimates do (beta_k), a factor one
# column per level but its baseline, with terms of --cname and factors in
# either order: each covariate gets the same estimate in both runs.
awk 'NR == 1 { print $0, "G"; next } { print $0, substr("abc", NR % 3 + 1, 1) }' f.pheno >g.pheno
check covariates_numbered 0 'Covariate \[G=c\] stored in \[4\]th column' - --bed f --sampvar g.pheno --pname Q1 --cname 'Q2^2,Q3' --fname G --kinship --heritability
check covariates_reordered 0 'Covariate \[G=c\] stored in \[4\]th column' - --bed f --sampvar g.pheno --pname Q1 --cname 'Q3,Q2^2' --fname G --kinship --heritability
named_betas() { # label: "covariate estimate" per line, by the log's numbers
	awk 'NR == FNR { if (match($0, /Covariate \[[^]]*\] stored in \[[0-9]+\]th column/)) {
			split(substr($0, RSTART, RLENGTH), p, /[][]/); name[p[4]] = p[2] } next }
		/^beta_[1-9]/ { k = substr($1, 6); printf "%s %.8g\n", name[k], $2 }' "$1.err" "$1.poly.est.res" | sort
}
same covariates_by_name <(named_betas covariates_numbered) <(named_betas covariates_reordered)
[ "$(named_betas covariates_numbered | wc -l)" = 4 ] || { echo "FAIL: covariates_numbered names [$(named_betas covariates_numbered | tr '\n' ' ')]"; FAIL=1; }
check counts_read 0 '\] 230 individuals read$' '\[\?\]|varaints|foumd' --bed f --remsamp lacked.txt --incfreq '>0.01'
# --incfreq keeps the variants whose frequency in the report of its --freq
# mode lies in the range: over all samples without --freq, over the founders
# under --freq founder (fewer variants of this family study).
kept_by_report() { # label report: "<variants kept> <report rows above 0.05>"
	echo "$(sed -n 's/.*Data file loaded \[[0-9]* sample(s)\/\([0-9]*\) variant(s)\].*/\1/p' "$1.err")" \
		"$(awk -F'\t' 'NR > 1 && $5 != "NA" && $5 > 0.05' "$2" | wc -l)"
}
check freq_filter_all 0 'successfully complete' - --bed f --incfreq '>0.05'
check freq_filter_founder 0 'successfully complete' - --bed f --freq founder --incfreq '>0.05'
for x in "freq_filter_all freq_filter_all.all.maf" "freq_filter_founder freq_filter_founder.founders.maf"; do
	set -- $(kept_by_report $x)
	if [ "$#" = 2 ] && [ "$1" = "$2" ]; then echo "ok: ${x%% *} keeps the [$1] variants of its report"; else
		echo "FAIL: ${x%% *} keeps [${1:-}] variants, its report has [${2:-}] in the range"; FAIL=1; fi
done
set -- $(kept_by_report freq_filter_all freq_filter_all.all.maf) $(kept_by_report freq_filter_founder freq_filter_founder.founders.maf)
[ "$1" != "$3" ] || { echo "FAIL: the two frequencies keep the same [$1] variants: the check shows nothing"; FAIL=1; }
# The relatedness files of every form are announced like other result files.
check grm_files 0 '\[OUTPUT\] Sample relatedness of the GRM is exported to \[grm_files.grm.bin\]' - --bed f --makecor --corgrm
saw grm_files '\[OUTPUT\] Pair count file of the GRM is exported to \[grm_files.grm.N\]'
saw grm_files '\[OUTPUT\] Sample ID file of the GRM is exported to \[grm_files.grm.id\]'
check pair_file 0 '\[OUTPUT\] Sample relatedness as pairs is exported to \[pair_file.empi.cor\]' - --bed f --makecor --corpair
check emma_file 0 '\[OUTPUT\] Sample relatedness in the EMMA kinship form is exported to \[emma_file.kin\]' - --bed f --makecor --corepacts
check kinship_pairs 0 '\[OUTPUT\] Pedigree kinship as pairs is exported to \[kinship_pairs.theo.cor\]' - --bed f --kinship --makecor --corpair
# --- Text that is not a number -----------------------------------------------------
# A number has digits in its significand and, after an exponent letter, in its
# exponent: "e5", ".e5", "1e", "1e+", "2E", "170e" and the hexadecimal
# "0x1p-1" are none, and every reader refuses them naming the file, the line
# and the column (once they read as 0, 1, 2 or 170, or were taken whole).
# Files that a run writes for the next one, each given one such text.
"$BIN" --bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --skat --makeblup --makeweight --makeev --out nn >/dev/null 2>&1 ||
	{ echo "FAIL: the run that writes the estimates, BLUPs, weights and eigen cache failed"; FAIL=1; }
awk 'NR == 3 { $6 = "e5" } 1' r.fam >e5.fam
awk 'NR == 3 { $6 = ".e5" } 1' r.ped >e5.ped
awk 'NR == 2 { $3 = "1e" } 1' r.map >e1.map
printf 'marker a b s1 s2\nrs1 A G 0.5 1\nrs2 A G 1 2e\n' >e.dose
awk 'NR == 4 { $3 = "1e+" } 1' f.pheno >ep.pheno
awk 'NR == 4 { $4 = "e5" } 1' f.pheno >ec.pheno
awk 'BEGIN { OFS = "\t" } NR == 3 { $5 = "1e" } 1' nn.weight.lst >e.weight.lst
awk 'BEGIN { OFS = "\t" } NR == 4 { $3 = "2E" } 1' nn.AI.blup >e.blup
awk 'BEGIN { OFS = "\t" } $1 == "sig2" { $2 = "8e-" } 1' nn.poly.est.res >e.est
cp nn.eigen.val ev.eigen.val
awk 'BEGIN { OFS = "\t" } NR == 2 { $3 = "e5" } 1' nn.eigen.vect >ev.eigen.vect
# The pair F01_P and F01_C1 of the relatedness written 0x1p-1 (0.5) on both sides.
awk 'NR == 2 { $3 = "0x1p-1" } NR == 4 { $1 = "0x1p-1" } 1' f.cor >hex.cor
awk '{ id[++n] = $2 } END { print "SAMP1\tSAMP2\tCORR"; for (i = 1; i <= n; i++) for (j = 1; j <= i; j++) printf "%s\t%s\t%s\n", id[i], id[j], i == j ? 1 : i - j == 1 && i == 2 ? "0x1p-1" : 0 }' r.fam >hex.pair
NOTNUM="--bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --skat"
check fam_phenotype_not_a_number 1 '\[FAM file\] file \[e5.fam\] have invalid phenotype \[e5\] in line \[3\]' 'successfully' --bed r --fam e5.fam --freq
check ped_phenotype_not_a_number 1 'Phenotype \[\.e5\] for sample \[F1\] looks invalid, in PED file \[e5.ped\] at line \[3\], column \[6\]' - --ped e5.ped --map r.map --freq
check map_distance_not_a_number 1 'Invalid genetic distance format \[1e\] in line \[2\] of MAP file \[e1.map\], column \[3\]' - --ped r.ped --map e1.map --freq
check dosage_not_a_number 1 'Non-numeric dosage \[2e\] found in variant \[rs2\] at line \[3\] of dosage file \[e.dose\], column \[5\]' - --dosage e.dose --listsample --seed 5
check filter_not_a_number 1 'Expression \[Q1 > 170e\] holds \[170e\] at column \[6\], which is not a number' 'successfully' --bed f --sampvar f.pheno --incsample 'Q1 > 170e' --freq
check sampvar_phenotype_not_a_number 1 'Phenotype \[Q1\] have invalid value \[1e\+\] in \[ep.pheno\] at line \[4\]' - --bed f --sampvar ep.pheno --pname Q1 --freq
check sampvar_covariate_not_a_number 1 'Covariate \[Q2\] recognized as real number, but factor-like \[e5\] found for sample \[F01::F01_C1\] in \[ec.pheno\] at line \[4\]' - --bed f --sampvar ec.pheno --pname Q1 --cname Q2 --freq
check weight_not_a_number 1 'Invalid number \[1e\] in line 3 of \[e.weight.lst\], column 5' - $NOTNUM --weight e.weight.lst
check blup_not_a_number 1 'Invalid number \[2E\] in line 4 of \[e.blup\], column 3' - $NOTNUM --est nn.poly.est.res --blup e.blup
check estimate_not_a_number 1 'Invalid number \[8e-\] in line 4 of \[e.est\], column 2' - $NOTNUM --est e.est
# (The eigen cache is not used then, and the run decomposes anew.)
check eigen_cache_not_a_number 0 'WARNING.*Cached eigendecomposition \[ev.eigen.vect\] and \[ev.eigen.val\] cannot be read: line 2 of \[ev.eigen.vect\] holds \[e5\] at column 3, which is not a number' '\[ev.eigen.val\] loaded' $NOTNUM --ev ev
check relatedness_hexadecimal 1 'Line \[2\] of sample relatedness matrix file \[hex.cor\] holds \[0x1p-1\] at column \[3\], which is not a number' 'successfully' --bed f --cor hex.cor --makecor
check relatedness_pair_hexadecimal 1 'Line \[3\] of sample relatedness matrix file \[hex.pair\] holds \[0x1p-1\] where a relatedness value is expected' 'successfully' --bed r --cor hex.pair --makecor
# Numbers in every written form stay numbers.
awk '{ if ($6 == 2) $6 = "2.0E0"; else if ($6 == 1) $6 = "1e0" } 1' r.fam >sci.fam
printf 'marker a b s1 s2\nrs1 A G 1. .5\nrs2 A G +1 -0\nrs3 A G 1e-1 2E0\n' >ok.dose
check fam_phenotype_written_forms 0 'Binary phenotype \[PHENOTYPE\] have \[23\] cases, \[25\] controls' - --bed r --fam sci.fam --freq
check dosage_written_forms 0 'successfully complete' - --dosage ok.dose --listsample --seed 5

# --- The score test beyond the autosomes --------------------------------------------------
# "related"'s 40 X-chromosome variants get NA under the widest --cormaf, and
# the NOTE counts the 39 that carry a minor allele (the others are not
# tested anyway) for the score test's own reason, not the range's; its
# autosomal variants get statistics.
SCORE='variants beyond the autosomes \(X, Y, XY, MT\) are not tested, whatever --cormaf: the score test counts every call as two copies'
check scoretest_x_variants 0 "\[39\] $SCORE" 'outside --cormaf' --bed r --kinship --scoretest --cormaf '[0,1]'
awk -F'\t' 'NR > 1 { x = $1 == "X"; t[x]++; na[x] += $(NF - 1) == "NA" }
	END { exit !(t[1] == 40 && na[1] == 40 && t[0] == 560 && na[0] < 560) }' scoretest_x_variants.scoretest.res ||
	{ echo "FAIL: scoretest_x_variants: the X variants' statistics are not all NA, or the autosomes' all are"; FAIL=1; }
check scoretest_rare_outside_cormaf 0 '\] variants lie outside --cormaf' "$SCORE" --bed r --kinship --scoretest --autoonly

# --- MZ twins that the twin column does not declare -----------------------------------------
# "xtwins" (in tw/) has 70 pairs of MZ twins, 35 of them sisters, and a file
# of the pedigree's relatedness with 1 between the twins.  Without the twin
# column (renamed PAIR) the pedigree's coefficient would give each pair of
# sisters 3 over X diagonals of 2: the WARNING counts the 35 and names the
# first five.  With the twin column, or through the pedigree kinship, no
# pair is beyond its diagonals.
mkdir tw && cp "$HERE"/data/xtwins/* tw/
sed '1s/ TWIN / PAIR /' tw/t.pheno >tw/tu.pheno
TWINRUN='--bed tw/t --pname Q1 --set tw/genes.txt --genetest'
BEYOND='pairs of samples are closer in the relatedness than their pedigree allows on the X chromosome'
check twins_undeclared 0 "\[35\] $BEYOND, as MZ twins that the twin column does not declare: .* taken at the geometric mean of those, the value of MZ twins: \[W0[0-9]::W0[0-9]_T2\] and \[W0[0-9]::W0[0-9]_T1\], (\[[^]]*\] and \[[^]]*\], ){3}\[[^]]*\] and \[[^]]*\] and \[30\] more\.  Declare MZ twins in the twin column \(--twincol\)" - \
	$TWINRUN --skat --sampvar tw/tu.pheno --cor tw/t.cor.gz
check twins_undeclared_xform 0 "\[35\] $BEYOND" - $TWINRUN --sampvar tw/tu.pheno --cor tw/t.cor.gz --x2 --torvelx
check twins_declared 0 'successfully complete' "$BEYOND" $TWINRUN --skat --sampvar tw/t.pheno --cor tw/t.cor.gz
check twins_kinship 0 'successfully complete' "$BEYOND" $TWINRUN --skat --sampvar tw/tu.pheno --kinship
# A relatedness that gives each pair 1.01, a little above their diagonals of
# 1, as an empirical one does (its diagonal is estimated otherwise than its
# other cells): declared, the pairs are no undeclared twins, and no pair is
# named; undeclared, all 70 are.
zcat tw/t.cor.gz | awk -F'\t' -v OFS='\t' 'NR == 1 { n = split($0, id, "\t"); print; next }
	{ i = NR - 1; if (id[i] ~ /_T[12]$/) for (j = 1; j <= n; j++)
		if (j != i && id[j] ~ /_T[12]$/ && substr(id[j], 1, 4) == substr(id[i], 1, 4)) $j = 1.01; print }' >tw/te.cor
check twins_declared_above_diagonals 0 'successfully complete' "$BEYOND" $TWINRUN --skat --sampvar tw/t.pheno --cor tw/te.cor
check twins_undeclared_above_diagonals 0 "\[70\] $BEYOND" - $TWINRUN --skat --sampvar tw/tu.pheno --cor tw/te.cor

# --- MZ twins in an estimated relatedness ------------------------------------------------------
# "related" with an MZ co-twin of every family's son (the same calls): the
# estimate gives some pairs a cell above their diagonals, which no number of
# variants mends, and its WARNING names that cause, not the noise of few
# variants.
awk '{ print } $2 ~ /_3$/ { $2 = $2 "T"; print }' r.ped >mz.ped && cp r.map mz.map
INDEFINITE='WARNING.*\[empi.cor\] is not positive semi-definite'
check mz_estimate_indefinite 0 "$INDEFINITE: .*Its negative eigenvalues lie on pairs of samples whose cell exceeds a diagonal of theirs \(\[[0-9]+\] such pairs hold .* \[F[0-9]+::F[0-9]+_3\] and \[F[0-9]+::F[0-9]+_3T\]: cell .*MZ twins, and a sample genotyped twice, carry the same genotypes.*use --kinship with the MZ twins declared in the twin column" \
	- --ped mz --heritability
grep "$INDEFINITE" mz_estimate_indefinite.err | grep -q 'tens of thousands\|more variants (a wider' &&
	{ echo "FAIL: mz_estimate_indefinite: the WARNING prescribes more variants"; FAIL=1; }

# --- --kinship on a FAM file without parents ---------------------------------------------------
# "related" as a cohort (each sample its own family, no parents): the
# pedigree kinship is the identity, which a NOTE says with what to give
# instead; the pedigree itself gets none.
awk '{ $1 = $2; $3 = 0; $4 = 0; print }' r.fam >cohort.fam
check kinship_no_parents 0 'NOTE.*--kinship takes the relatedness from the pedigree of the FAM file, and it relates no two of the \[48\] samples .*the relatedness is the identity, and every test takes the samples as unrelated, as --indep does.  If they are related, give their parents in the FAM file .* or leave out --kinship' \
	'WARNING' --bed r --fam cohort.fam --kinship --makecor
check kinship_parents 0 'successfully complete' 'relates no two' --bed r --kinship --makecor
exit $FAIL
