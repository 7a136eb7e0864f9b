#!/usr/bin/env bash
# Every remedy a halt or a WARNING prints, taken as printed, on the forms of
# file the readers accept: check_printed_remedies.sh <torvel binary>
#
# The remedies write the repaired file themselves, from what the run read,
# and print the options that give it.  Each row of a table triggers one
# remedy on one form of input (plain, R's quoted fields, gzip, CRLF line
# ends, a header line, paths with blanks, the column options --nofid,
# --noparent --nopheno, --nosampvarhdr, IIDs numbered within families),
# runs again with the printed options in place of the ones they replace
# (shell words, as printed), and checks that the halt or WARNING is gone and
# that every sample, parent, sex and phenotype stands on its own line: the
# final dataset's sample list (--listsample) or phenotype matrix
# (--makepheno) against that of the same data given as the program wants
# it.  The runs only load the data ("related": 48 samples in 12 families of
# four, whose IIDs F1_1 ... the README's recipe gives LINKAGE files that
# number the members 1 to 4 in every family).
source "$(dirname "$0")/script_preamble.sh" "$1"
cd "$WORK" || exit 1
cp "$DATA"/related/* .

# check <label> <exit> <regex> <absent regex or -> <args...>: as the
# preamble's, with the arguments' own --out where they give one.
check() {
	local label=$1 rc_want=$2 want=$3 absent=$4
	shift 4
	local out=(--out "$label")
	case " $* " in *" --out "*) out=() ;; esac
	"$BIN" "$@" "${out[@]}" >/dev/null 2>"$label.err"
	local rc=$?
	[ "$rc" = "$rc_want" ] || { fail "$label exit $rc, expected $rc_want: $(grep -v '^---' "$label.err" | tail -1)"; return 1; }
	grep -Eq -- "$want" "$label.err" || { fail "$label lacks /$want/: $(grep -v '^---' "$label.err" | tail -1)"; return 1; }
	if [ "$absent" != - ] && grep -Eq -- "$absent" "$label.err"; then fail "$label shows /$absent/"; return 1; fi
	echo "ok: $label"
}
# same <label> <file-a> <file-b>
same() {
	if cmp -s "$2" "$3"; then echo "ok: $1"; else fail "$1: $2 and $3 differ: $(diff "$2" "$3" | head -4 | tr '\n' ' ')"; fi
}
# The options that the run of <label> printed after "give", as shell words.
printed() { # a copy's own "(give ...)" before any other advice of the message
	local words="--[a-z]+( ('[^']*'|[^- )'][^ )]*))?( --[a-z]+( ('[^']*'|[^- )'][^ )]*))?)*"
	{ grep -oE "\(give $words\)" "$1.err" | sed 's/^(//; s/)$//'; grep -oE "give $words" "$1.err" | tail -1; } |
		head -1 | sed 's/^give //'
}
# apply <printed options> <args...>: ARGS, the arguments with the printed
# options in the place of their own (an option's value goes with it), and
# without --out.
apply() {
	local opts=$1 a
	shift
	local -a P
	eval "P=($opts)"
	local names=" --out "
	for a in "${P[@]}"; do case $a in --*) names+="$a " ;; esac; done
	ARGS=()
	while [ $# -gt 0 ]; do
		a=$1
		shift
		if [[ $names == *" $a "* ]]; then
			[ "$a" = --nomap ] || shift
			continue
		fi
		ARGS+=("$a")
	done
	ARGS+=("${P[@]}")
}
# remedy <label> <exit> <regex of the halt or WARNING> <reference> <args...>:
# the run that prints the remedy, then the run of the printed options (its
# output prefix <label>.fixed), which must succeed without that message and
# give the reference's final sample list (or phenotype matrix, for a
# reference that ends in .pheno.mat).
remedy() {
	local label=$1 rc_want=$2 want=$3 ref=$4
	shift 4
	check "$label" "$rc_want" "$want" - "$@" || return
	local opts
	opts=$(printed "$label")
	[ -n "$opts" ] || { fail "$label prints no options to give"; return; }
	apply "$opts" "$@"
	local kind=--listsample out=sample.lst
	case $ref in *.pheno.mat) kind=--makepheno out=pheno.mat ;; esac
	"$BIN" "${ARGS[@]}" $kind --out "$label.fixed" >/dev/null 2>"$label.fixed.err" ||
		{ fail "$label: the run of [$opts] fails: $(grep -v '^---' "$label.fixed.err" | tail -1)"; return; }
	if grep -Eq -- "$want" "$label.fixed.err"; then fail "$label: the run of [$opts] prints it again"; return; fi
	same "$label: [$opts]" "$ref" "$label.fixed.$out"
}
# remedies <exit> <regex>: remedy for each line "label|reference|args" of
# standard input (the args as shell words).
remedies() {
	local rc_want=$1 want=$2 label ref args
	while IFS='|' read -r label ref args; do
		[ -n "$label" ] || continue
		eval "set -- $args"
		remedy "$label" "$rc_want" "$want" "$ref" "$@"
	done
}
reference() { # <name> <args...>: REF, the final sample list of the data as the program wants it
	local name=$1
	shift
	"$BIN" "$@" --listsample --out "ref.$name" >/dev/null 2>&1 || fail "the reference run $name fails"
	REF=ref.$name.sample.lst
}
crlf() { sed 's/$/\r/' "$1"; }
quoted() { awk '{ for (i = 1; i <= NF; i++) $i = "\"" $i "\"" } 1' "$1"; }

# --- IIDs numbered within families: the file read, with the family ID prefixed ----------------
sed -E 's/F[0-9]+_([0-9])/\1/g' r.fam >link.fam
sed -E 's/F[0-9]+_([0-9])/\1/g' r.ped >link.ped
cp r.bed link.bed && cp r.bim link.bim
gzip -c link.fam >link.fam.gz
crlf link.fam >crlf.fam
quoted link.fam >quoted.fam
awk '{ print $1, $2, $5 }' link.fam >link3.fam
awk '{ print $1, $2, $5, $6 }' link.fam >link4.fam
mkdir "my data" && cp link.fam "my data/link.fam"
reference full --bed r
FULL=$REF
awk '{ print $1, $2, $5 }' r.fam >r3.fam
awk '{ print $1, $2, $5, $6 }' r.fam >r4.fam
reference cols3 --bed r --fam r3.fam --noparent --nopheno
COLS3=$REF
reference cols4 --bed r --fam r4.fam --noparent
COLS4=$REF
NUMBERED='IID \[1\] is already sample \[F1:1\] of line \[1\]'
remedies 1 "$NUMBERED" <<EOF
prefix_fam|$FULL|--bed link
prefix_fam_given|$FULL|--bed link --fam link.fam
prefix_fam_gzip|$FULL|--bed link --fam link.fam.gz
prefix_fam_crlf|$FULL|--bed link --fam crlf.fam
prefix_fam_quoted|$FULL|--bed link --fam quoted.fam
prefix_noparent_nopheno|$COLS3|--bed link --fam link3.fam --noparent --nopheno
prefix_noparent|$COLS4|--bed link --fam link4.fam --noparent
prefix_ped|$FULL|--ped link.ped --map r.map
prefix_blanks|$FULL|--bed link --fam 'my data/link.fam' --out 'my data/res'
EOF
[ ! -e my ] || fail "a path with a blank made a file of its first word"
# Joined by "_", the IIDs of families "A_1" and "A" would collide ("A_1" with
# 1 and "A" with 1_1 both give A_1_1): the copy joins every family ID by "-"
# and says why; given as told, it is the file joined so by hand.
awk '$1 == "F1" { $1 = "A_1" } $1 == "F2" { $1 = "A"; for (k = 2; k <= 4; k++) if ($k != 0) $k = "1_" $k } 1' \
	link.fam >collide.fam
cp r.bed collide.bed && cp r.bim collide.bim
awk '{ for (k = 2; k <= 4; k++) if ($k != 0) $k = $1 "-" $k } 1' collide.fam >collide.hand.fam
reference collide --bed collide --fam collide.hand.fam
remedy prefix_join_collides 1 'have duplicated record.*joined to them by \[-\] \(by \[_\], \[A_1_1\] would name both \[A_1 1\] at line \[1\] and \[A 1_1\] at line \[5\]\)' \
	"$REF" --bed collide
# Where every join tried leaves two samples one name, no copy is written
# and the halt says why.
awk '{ f = int((NR - 1) / 4); split("_ - . __ -- _._", J, " "); j = J[int(f / 2) + 1]
	if (f % 2 == 0) $1 = "Q" j "1"; else { $1 = "Q"; for (k = 2; k <= 4; k++) if ($k != 0) $k = "1" j $k } } 1' \
	link.fam >allcollide.fam
cp r.bed allcollide.bed && cp r.bim allcollide.bim
check prefix_every_join_collides 1 'no copy of \[allcollide.fam\] is written: joined by \[_\], \[Q_1_1\] would name both \[Q_1 1\] at line \[1\] and \[Q 1_1\] at line \[5\], and every other join tried' \
	'give --fam' --bed allcollide

# --- A --fam file in another order than the BED file's samples -----------------------------
tac r.fam >reversed.fam
{ echo "F99 F99_1 0 0 1 1"; tac r.fam; } | sed 's/$/\r/' | gzip -c >more.fam.gz
awk '{ print $1 "_" $2, $3 == 0 ? 0 : $1 "_" $3, $4 == 0 ? 0 : $1 "_" $4, $5, $6 }' link.fam |
	awk 'NR <= 4 { f[NR] = $0; next } NR <= 8 { print; next } NR == 9 { for (i = 1; i <= 4; i++) print f[i] } 1' |
	awk '{ split($1, id, "_"); print id[1], $0 }' >swapped.fam
awk '{ print $2, $5, $6 }' r.fam >nofid.fam
reference nofid --bed r --fam nofid.fam --nofid --noparent
NOFID=$REF
tac nofid.fam >nofid.reversed.fam
# The TPED form of "related": each MAP line with the two alleles of every
# PED line, beside its TFAM file; its --fam is checked as beside the BED file.
awk 'NR == FNR { n++; for (i = 7; i <= NF; i++) g[n, i - 6] = $i; next }
	{ v++; printf "%s %s %s %s", $1, $2, $3, $4; for (s = 1; s <= n; s++) printf " %s %s", g[s, 2 * v - 1], g[s, 2 * v]; print "" }' \
	r.ped r.map >r.tped
cp r.fam r.tfam
ORDER='does not list the (BED|TPED) file.s samples in its order|holds \[49\] samples, but the BED file holds \[48\]'
remedies 1 "$ORDER" <<EOF
order_same_iids|$FULL|--bed r --fam reversed.fam
order_one_more_quoted_crlf_gzip|$FULL|--bed r --fam more.fam.gz
order_carried_ids|$FULL|--bed link --fam swapped.fam
order_nofid|$NOFID|--bed r --fam nofid.reversed.fam --nofid --noparent
order_tped|$FULL|--tped r.tped --fam reversed.fam
EOF
saw() { # label regex: a further line the run of <label> must have written
	if grep -Eq -- "$2" "$1.err"; then echo "ok: $1 /$2/"; else fail "$1 lacks /$2/"; fi
}
saw order_carried_ids 'line \[1\] holds sample \[F2 F2_1\], which the BED file.s FAM file \[link.fam\] holds at line \[5\] \(\[F2 1\], by its IID, as the file.s IIDs carry the BED file.s: \[<FID>_<IID>\]\)'
saw order_one_more_quoted_crlf_gzip '\[1\] of its lines name no sample of the BED file and are left out, such as \[F99 F99_1\]'

# --- A pedigree file given as the FAM file ----------------------------------------------------
{ echo "FID IID FATHER MOTHER SEX"; awk '{ print $1, $2, $3, $4, $5 }' r.fam | tac; } | quoted /dev/stdin |
	sed 's/$/\r/' >pedigree.txt
awk '{ print $1, $2, $3, $4, $5 }' link.fam | tac >link.pedigree.txt
awk '{ print $2, $5 }' r.fam | tac >nofid.pedigree.txt
# Sexes as letters or words (M and F, male and female) are the sexes they
# say, with or without a header: the copy carries the sex codes, and its
# first line is a sample, not a header, whatever its sex field.
awk '{ print $1, $2, $3, $4, $5 }' r.fam | tac >plain.pedigree.txt
awk '{ print $1, $2, $3, $4, $5 == 1 ? "M" : $5 == 2 ? "F" : $5 }' r.fam | tac >letters.pedigree.txt
{ echo "FID IID FATHER MOTHER SEX"; awk '{ print $1, $2, $3, $4, $5 == 1 ? "male" : $5 == 2 ? "female" : $5 }' r.fam; } |
	quoted /dev/stdin | sed 's/$/\r/' >words.pedigree.txt
PEDIGREE='holds \[[0-9]\] fields, where a FAM line holds \[[0-9]\].*gives the FAM file of the BED file.s samples'
remedies 1 "$PEDIGREE" <<EOF
pedigree_header_quoted_crlf|$FULL|--bed r --fam pedigree.txt
pedigree_nofid|$NOFID|--bed r --fam nofid.pedigree.txt --nofid --noparent
pedigree_plain|$FULL|--bed r --fam plain.pedigree.txt
pedigree_sex_letters|$FULL|--bed r --fam letters.pedigree.txt
pedigree_sex_words_header|$FULL|--bed r --fam words.pedigree.txt
EOF
saw pedigree_sex_letters 'its sexes written as letters or words are written as the sex codes \(\[F\] as \[2\], \[M\] as \[1\]; male \[1\], female \[2\]\)'
if grep -q 'this one looks like a header\|under a header line' pedigree_sex_letters.err; then
	fail "pedigree_sex_letters: its first line, a sample with sex M, is taken for a header"
else echo "ok: pedigree_sex_letters: no header"; fi
# A FAM file of six columns with sexes as letters: a parent's unknown sex
# names the codes that the sexes are read by.
awk '{ $5 = $5 == 1 ? "M" : $5 == 2 ? "F" : $5 } 1' r.fam >letters.fam
check fam_sex_letters 1 'registered as the father of .* its sex is unknown, as the sex field of its line is neither the male code \[1\] nor the female code \[2\] \(sexes written as letters are read with --mafe, such as --mafe M,F\)' - --bed r --fam letters.fam
# IIDs numbered within families: each line of the pedigree goes to the BED
# file's sample of its family, and the FAM file written is then prefixed.
check pedigree_numbered 1 "$PEDIGREE" - --bed link --fam link.pedigree.txt
apply "$(printed pedigree_numbered)" --bed link --fam link.pedigree.txt
same pedigree_numbered_lines <(tr '\t' ' ' <pedigree_numbered.pedigree.fam) link.fam
remedy pedigree_numbered_then_prefixed 1 "$NUMBERED" "$FULL" "${ARGS[@]}"
# A FAM file with one short line is no pedigree file: the halt names the line.
awk 'NR == 7 { NF = 5 } 1' r.fam >short.fam
check fam_short_line 1 'FAM file \[short.fam\] line \[7\] holds \[5\] fields, where a FAM line holds \[6\]' 'give --fam|awk|pedigree' \
	--bed r --fam short.fam
awk '{ id[$2] = "Q" NR; print "S" $1, id[$2], $3 == 0 ? 0 : id[$3], $4 == 0 ? 0 : id[$4], $5 }' r.fam >otherids.txt
check pedigree_other_ids 1 'names none of the samples of the BED file.s FAM file \[r.fam\] by their IDs \(its first line: \[SF1 Q1\]; there: \[F1 F1_1\]\)' \
	'give --fam' --bed r --fam otherids.txt

# --fam beside --ped: the path it names, as one shell word.
check ped_fam_blanks 1 "give --bed <prefix> --fam 'my data/link.fam'\$" - --ped r --map r.map --fam 'my data/link.fam'

# --- A family list of one FID a line --------------------------------------------------------
reference remfam --bed r --remfam F1,F3
printf 'F1\nF3\n' >fams.txt
quoted fams.txt | sed 's/$/\r/' >fams.quoted.txt
gzip -c fams.txt >fams.txt.gz
FAMLIST='a line of a family list holds two fields'
while IFS='|' read -r label args; do
	[ -n "$label" ] || continue
	eval "set -- $args"
	remedy "$label" 1 "$FAMLIST" "$REF" "$@"
done <<EOF
famlist_plain|--bed r --remfam fams.txt
famlist_quoted_crlf|--bed r --remfam fams.quoted.txt
famlist_gzip|--bed r --remfam fams.txt.gz
EOF
# A list from a pipe cannot be read again: no copy is named (an empty one
# would remove nobody).
check famlist_pipe 1 "$FAMLIST" 'give --remfam' --bed r --remfam <(cat fams.txt)

# --- -9 values under --mispheno NA --------------------------------------------------------
# P is read and holds -9 (every fifth sample) and NA; U is not read and
# holds -9 too, which must stay.
awk 'BEGIN { print "FID IID P U" } { print $1, $2, NR % 5 == 0 ? -9 : NR % 7 == 0 ? "NA" : NR / 10, NR % 3 == 0 ? -9 : NR }' r.fam >s.pheno
awk 'NR > 1' s.pheno >nohdr.pheno
quoted s.pheno >s.quoted.pheno
crlf s.pheno | gzip -c >s.pheno.gz
awk 'NR == 1 || $3 != -9 { print; next } { $3 = "NA"; print }' s.pheno >s.na.pheno
"$BIN" --bed r --sampvar s.na.pheno --pname P --mispheno NA --makepheno --out ref.recoded >/dev/null 2>&1
awk 'NR > 1' s.na.pheno >nohdr.na.pheno
"$BIN" --bed r --sampvar nohdr.na.pheno --nosampvarhdr --pname V1 --mispheno NA --makepheno --out ref.recoded_nohdr \
	>/dev/null 2>&1
awk '{ print $1, $2, NR == 1 ? "Q" : NR }' s.pheno >other.pheno
MINUS9='\[9\] values of phenotype \[(P|V1)\] in \[[^]]*\] are exactly -9'
remedies 0 "$MINUS9" <<EOF
minus9|ref.recoded.pheno.mat|--bed r --sampvar s.pheno --pname P --mispheno NA
minus9_nosampvarhdr|ref.recoded_nohdr.pheno.mat|--bed r --sampvar nohdr.pheno --nosampvarhdr --pname V1 --mispheno NA
minus9_quoted|ref.recoded.pheno.mat|--bed r --sampvar s.quoted.pheno --pname P --mispheno NA
minus9_gzip_crlf|ref.recoded.pheno.mat|--bed r --sampvar s.pheno.gz --pname P --mispheno NA
minus9_two_files|ref.recoded.pheno.mat|--bed r --sampvar other.pheno,s.pheno --pname P --mispheno NA
EOF
# The column that is not read keeps its -9s.
same minus9_unread_column <(awk '{ print $4 }' s.pheno) <(awk '{ print $4 }' minus9.sampvar.recoded.txt)

# --- A list or sample-variable file of another family's FIDs, or of IIDs numbered within families ---
# The copy written holds the dataset's FIDs, or its IIDs, on the lines that
# gave others, and every other line as it was.
awk 'NR % 3 == 0 { print $1, $2 }' r.fam >every3.lst
awk 'NR % 3 == 0 { print $1, $2 }' link.fam >numbered.lst
{ echo FID IID; cat numbered.lst; } | quoted /dev/stdin | sed 's/$/\r/' >numbered.quoted.lst
gzip -c numbered.lst >numbered.lst.gz
awk '{ print "X" $1, $2 }' every3.lst | quoted /dev/stdin >otherfid.quoted.lst
awk '{ print "X" $1, $2 }' every3.lst >"my data/otherfid.lst"
awk '{ print $1, $1 "_" $2 }' every3.lst | sed 's/$/\r/' | gzip -c >prefixed.lst.gz
reference remsamp --bed r --remsamp every3.lst
REMSAMP=$REF
reference selsamp --bed r --selsamp every3.lst
SELSAMP=$REF
awk 'BEGIN { print "FID IID P C" } { print $1, $2, NR / 10, NR % 4 }' r.fam >exact.pheno
awk 'BEGIN { print "FID IID P C" } { print $1, $2, NR / 10, NR % 4 }' link.fam >numbered.pheno
quoted numbered.pheno | sed 's/$/\r/' >numbered.quoted.pheno
awk 'NR > 1' numbered.pheno >numbered.nohdr.pheno
awk 'NR == 1 { print; next } { $1 = "X" $1 } 1' exact.pheno | gzip -c >otherfid.pheno.gz
awk '{ print $1, $2, $4 }' exact.pheno >cov.pheno
awk 'NR > 1 { $2 = $1 "_" $2 } 1' exact.pheno | quoted /dev/stdin >prefixed.quoted.pheno
awk 'NR == 1 { print $1, $2, $3; next } { print "X" $1, $2, $3 }' exact.pheno >otherfid.p.pheno
"$BIN" --bed r --sampvar exact.pheno --pname P --makepheno --out ref.sampvar >/dev/null 2>&1
awk 'NR > 1' exact.pheno >exact.nohdr.pheno
"$BIN" --bed r --sampvar exact.nohdr.pheno --nosampvarhdr --pname V1 --makepheno --out ref.sampvar_nohdr >/dev/null 2>&1
IDS='name samples by the IID (without|with) the family ID|registered \[F[0-9]+\] family in data'
remedies 1 "$IDS" <<EOF
list_numbered|$REMSAMP|--bed r --remsamp numbered.lst
list_numbered_quoted_crlf|$REMSAMP|--bed r --remsamp numbered.quoted.lst
list_numbered_gzip|$SELSAMP|--bed r --selsamp numbered.lst.gz
list_otherfid_quoted|$SELSAMP|--bed r --selsamp otherfid.quoted.lst
list_otherfid_blanks|$REMSAMP|--bed r --remsamp 'my data/otherfid.lst' --out 'my data/list'
list_prefixed_gzip_crlf|$REMSAMP|--bed r --remsamp prefixed.lst.gz
sampvar_prefixed_quoted|ref.sampvar.pheno.mat|--bed r --sampvar prefixed.quoted.pheno --pname P
sampvar_numbered|ref.sampvar.pheno.mat|--bed r --sampvar numbered.pheno --pname P
sampvar_numbered_quoted_crlf|ref.sampvar.pheno.mat|--bed r --sampvar numbered.quoted.pheno --pname P
sampvar_numbered_nosampvarhdr|ref.sampvar_nohdr.pheno.mat|--bed r --sampvar numbered.nohdr.pheno --nosampvarhdr --pname V1
sampvar_otherfid_gzip|ref.sampvar.pheno.mat|--bed r --sampvar otherfid.pheno.gz --pname P
sampvar_otherfid_two_files|ref.sampvar.pheno.mat|--bed r --sampvar cov.pheno,otherfid.p.pheno --pname P
EOF
# A file of other IDs altogether: leaving out every sample is no remedy.
awk 'NR == 1 { print $1, $2, $3; next } { print "S" $1, "Q" $2, $3 }' exact.pheno >otherids.pheno
check sampvar_other_ids 1 'name none of the dataset.s \[48\] samples by their IDs \(the first line gives \[SF1::QF1_1\]' \
	'remsamp' --bed r --sampvar otherids.pheno --pname P
check list_pipe 1 "$IDS" '\(give|awk' --bed r --remsamp <(cat numbered.lst)
# The fields after the IDs as they were written.
same sampvar_numbered_fields <(cut -d' ' -f3- numbered.pheno) <(awk '{ print $3, $4 }' sampvar_numbered.sampvar.mended.txt)
# An output prefix with a comma: --sampvar would read the copy's name as two
# files, so no copy is written or offered, and the run says why.
check sampvar_comma_prefix 1 'No copy of \[otherfid.pheno.gz\] with the dataset.s IDs is written: its name \[res,1.sampvar.mended.txt\] would hold the comma of the output prefix, and --sampvar reads a comma as the end of a file name' \
	'give --sampvar' --bed r --sampvar otherfid.pheno.gz --pname P --out res,1
check minus9_comma_prefix 0 'If -9 marks a missing value, write them as NA in the file; no copy is written so: its name \[res,2.sampvar.recoded.txt\] would hold the comma' \
	'give --sampvar' --bed r --sampvar s.pheno --pname P --mispheno NA --out res,2
for f in res,1.sampvar.mended.txt res,2.sampvar.recoded.txt; do [ ! -e "$f" ] || fail "$f is written, which --sampvar cannot take"; done

# --- A relatedness file that lacks samples, or names them by other IDs ------------------------
"$BIN" --bed r --kinship --makecor --out kin >/dev/null 2>&1 || fail "the pedigree relatedness cannot be written"
awk '{ NF = 44 } NR <= 45' kin.theo.cor >lacks4.cor
awk 'NR == 1 { for (i = 1; i <= NF; i++) $i = "S-" $i } 1' kin.theo.cor >renamed.cor
awk 'NR == 1 { for (i = 1; i <= NF; i++) $i = "S-" $i } { NF = 44 } NR <= 45' kin.theo.cor >renamed_lacks4.cor
reference remfam --bed r --remfam F12
remedy cor_lacks 1 'lacks \[4\] of the dataset.s \[48\] samples' "$REF" --bed r --cor lacks4.cor --makecor \
	--out 'my data/cor'
# Samples that the file names by other IDs are not offered for removal.
check cor_renamed 1 'lacks \[48\] of the dataset.s \[48\] samples.*\[48\] of them it names by other IDs, which carry their IIDs \(\[S-<IID>\], such as \[S-F1_1\] for \[F1::F1_1\]\)' \
	'remsamp|lacked.lst' --bed r --cor renamed.cor --makecor
check cor_renamed_lacks 1 '\[44\] of them it names by other IDs.*The other \[4\] are not in it at all' - \
	--bed r --cor renamed_lacks4.cor --makecor
same cor_renamed_lacks_list <(printf 'FID\tIID\n'; awk '$1 == "F12" { print $1 "\t" $2 }' r.fam) \
	cor_renamed_lacks.altcor.lacked.lst
# The list takes the place of the run's own: under --remsamp it holds the
# samples that list removes too, and under --selsamp the run's samples but
# those lacked, so that following it does not bring back a sample the user
# left out (for it to be lacked in turn, round after round).
awk '{ NF = 45 } NR <= 46' kin.theo.cor >lacks3.cor
printf 'F12 F12_2\n' >rm1.lst
awk '$2 != "F12_2" { print $1, $2 }' r.fam >sel47.lst
reference lacks3 --bed r --remsamp F12_2,F12_3,F12_4
remedies 1 'lacks \[2\] of the dataset.s \[47\] samples' <<EOF
cor_lacks_with_remsamp|$REF|--bed r --cor lacks3.cor --remsamp rm1.lst --makecor
cor_lacks_with_selsamp|$REF|--bed r --cor lacks3.cor --selsamp sel47.lst --makecor
EOF
saw cor_lacks_with_remsamp 'listed in \[cor_lacks_with_remsamp.altcor.lacked.lst\], with the \[1\] samples that --remsamp \[rm1.lst\] removes: give --remsamp cor_lacks_with_remsamp.altcor.lacked.lst in its place'
check cor_lacks_with_selfam 1 '--selfam selects whole families, which hold them' 'give --' --bed r --cor lacks3.cor --selfam F11,F12 --makecor

# --- The output folder that does not exist ----------------------------------------------------
check out_folder 1 "Failed to open log file \[new dir/sub/res.log\]: the folder \[new dir/sub\] does not exist; create it first \(mkdir -p 'new dir/sub'\)" \
	- --bed r --out 'new dir/sub/res'
CMD=$(grep -o "(mkdir -p [^)]*)" out_folder.err | sed 's/^(//; s/)$//')
if [ -n "$CMD" ] && eval "$CMD" && [ -d "new dir/sub" ] && [ ! -e new ] && "$BIN" --bed r --out 'new dir/sub/res' >/dev/null 2>&1; then
	echo "ok: out_folder: $CMD"
else
	fail "out_folder: [$CMD] makes no folder that the run takes"
fi
exit $FAIL
