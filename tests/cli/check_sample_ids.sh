#!/usr/bin/env bash
# Who a sample is, in every file that names samples: each reader against each
# way a file may write the samples' IDs, on the example study and on the same
# study with IIDs numbered within families (1, 2, 3 in every family, which
# the README's recipe prefixed with the family ID: FAM001_1):
# check_sample_ids.sh <torvel binary> <source folder>
#
# The ways of writing (columns of the table):
#   exact     the dataset's FID and IID
#   rownames  every FID its IID, as a table of R's row names or plink
#             --double-id writes them
#   rquote    texts quoted, as R's write.table writes them by default
#   rrows     both: R's row names as FIDs, quoted (a sample list written
#             from R by a first-day user)
#   pandas    every field quoted, numbers too, as pandas' to_csv writes with
#             quoting=csv.QUOTE_ALL
#   bom       a UTF-8 byte-order mark first, as Excel saves a text file
#   crlf      CR-LF line ends
#   emptyline an empty line first, one after the first line and two at the
#             end, read under --passemptyline (which passes them over)
#   blanked   the IDs quoted with a blank inside the quotes, as R writes a
#             column padded by format()
#   nul       a NUL byte inside the ID of the last line
#   reprows   R's row names with the first line given again at the end
#   idheader  a header line "#FID IID" first, as plink2 writes its ID files
#   extra     one more sample, which the dataset lacks
#   prefixed  the IIDs prefixed with the FID (FID_IID) where the dataset's
#             are not (the example)
#   numbered  the IIDs numbered within families where the dataset's carry
#             the family ID (the numbered study)
#   numrows   both: those numbers as FIDs and IIDs, as R's row names or plink
#             --double-id would write them (the numbered study), which repeat
#             across families and so cannot name its samples
# A cell expects the run to make of the file what it makes of the exact one
# (the kept samples, the phenotype matrix, the missing calls, the
# relatedness as read), or to stop naming the cause.  The runs only load the
# data (and read the relatedness where that is the reader), so each is cheap.
SRC=$(cd "$2" && pwd)
source "$(dirname "$0")/script_preamble.sh" "$1"
cd "$WORK" || exit 1
cp "$SRC"/example/study.bed "$SRC"/example/study.bim "$SRC"/example/study.fam "$SRC"/example/study.pheno .
cp "$DATA"/forms/b.* "$DATA"/forms/p.* "$DATA"/forms/t.* "$DATA"/forms/l.* .

# --- The two studies ----------------------------------------------------------------------
# num.*: the example's genotypes; its FAM file numbers the members of each
# family from 1 (a sample alone is 1 too) and prefixes the family ID, as the
# README's recipe writes it.  ids.map: FID, the example's IID, the number.
awk '{ n[$1]++; print $1, $2, n[$1] }' study.fam >ids.map
awk 'NR == FNR { num[$2] = $1 "_" $3; next }
	{ $2 = num[$2]; if ($3 != "0") $3 = num[$3]; if ($4 != "0") $4 = num[$4]; print }' ids.map study.fam >num.fam
ln -s study.bed num.bed
ln -s study.bim num.bim
# linkage.fam: the numbered study before the recipe (IIDs 1, 2, 3).
awk 'NR == FNR { n[$2] = $3; next } { $2 = n[$2]; if ($3 != "0") $3 = n[$3]; if ($4 != "0") $4 = n[$4]; print }' ids.map study.fam >linkage.fam

# A file of the example's IIDs as the numbered study's (the recipe's FID_n):
# to_num <file> <first data line> <columns that hold IIDs, comma-separated>.
to_num() {
	awk -v from="$2" -v cols="$3" 'NR == FNR { num[$2] = $1 "_" $3; next }
		{ split(cols, c, ","); if (FNR >= from) for (k in c) if ($c[k] in num) $c[k] = num[$c[k]]; print }' ids.map "$1"
}

# --- The files of each reader, exact, for the example ---------------------------------------
# sampvar: the example's phenotypes; blup: BLUPs of TRAIT for every sample;
# lists: every third sample (the missing-genotype list every twentieth);
# families: the first member of every other family; the relatedness of the
# pedigree as a matrix with a header of IIDs, as a pair list, a GRM trio and
# a plink2 square matrix with its ID file; a BEAGLE dosage file of three
# markers.
cp study.pheno sampvar.e
awk 'BEGIN { print "FID IID BLUP_TRAIT PRED_TRAIT" } { print $1, $2, NR / 1000, 0.25 }' study.fam >blup.e
awk 'NR % 3 == 0 { print $1, $2 }' study.fam >selsamp.e
cp selsamp.e remsamp.e
awk 'NR % 20 == 0 { print $1, $2 }' study.fam >nasamp.e
awk '!($1 in seen) { seen[$1] = 1; if (n++ % 2 == 0) print $1, $2 }' study.fam >selfam.e
cp selfam.e remfam.e
"$BIN" --bed study --kinship --makecor --out kin >/dev/null 2>kin.err || fail "the pedigree relatedness cannot be written"
cp kin.theo.cor matrix.e
awk 'NR == 1 { for (j = 1; j <= NF; j++) id[j] = $j; print "SAMP1 SAMP2 KINSHIP2"; next }
	{ for (j = 1; j <= NR - 1; j++) print id[NR - 1], id[j], $j }' matrix.e >pairs.e
"$BIN" --bed study --makecor --corgrm --out g >/dev/null 2>g.err || fail "the GRM cannot be written"
sed 1d matrix.e >rel.e
{ printf '#FID\tIID\n'; awk '{ print $1 "\t" $2 }' study.fam; } >rel.e.id
awk 'BEGIN { srand(7) } NR == FNR { id[NR] = $2; n = NR; next }
	END { printf "marker alleleA alleleB"; for (i = 1; i <= n; i++) printf " %s", id[i]; print ""
	      for (v = 1; v <= 3; v++) { printf "rs%d A C", v; for (i = 1; i <= n; i++) printf " %d", (i + v) % 3; print "" } }' \
	study.fam /dev/null >dosage.e

# The same files of the numbered study: its IIDs, and the ways of writing
# of that study (numbered: the IIDs without the family ID).
to_num sampvar.e 2 2 >sampvar.n
to_num blup.e 2 2 >blup.n
for L in selsamp remsamp nasamp selfam remfam; do to_num $L.e 1 2 >$L.n; done
awk 'NR == FNR { num[$2] = $1 "_" $3; next } FNR == 1 { for (j = 1; j <= NF; j++) $j = num[$j] } 1' ids.map matrix.e >matrix.n
to_num pairs.e 2 1,2 >pairs.n
cp rel.e rel.n
to_num rel.e.id 2 2 >rel.n.id
awk 'NR == FNR { num[$2] = $1 "_" $3; next } FNR == 1 { for (j = 4; j <= NF; j++) $j = num[$j] } 1' ids.map dosage.e >dosage.n

# --- Ways of writing -------------------------------------------------------------------------
# write_as <way> <in> <out> <first data line> <columns of the FID and IID
# ("1,2"; "0,2" for a file that names samples by IID alone in column 2;
# "0,h" for a header of IIDs, "0,p" for the IIDs of a pair list, "0,d" for a
# dosage header)>.
write_as() {
	local way=$1 in=$2 out=$3 from=$4 cols=$5
	case $way in
	exact) cp "$in" "$out" ;;
	rownames) awk -v from="$from" 'FNR >= from { $1 = $2 } 1' "$in" >"$out" ;;
	numrows) write_as numbered "$in" "$out.num" "$from" "$cols" && write_as rownames "$out.num" "$out" "$from" "$cols" ;;
	rrows) write_as rownames "$in" "$out.rows" "$from" "$cols" && write_as rquote "$out.rows" "$out" "$from" "$cols" ;;
	rquote)
		# Texts quoted: header names and ID fields; numbers as they are.
		awk -v from="$from" -v cols="$cols" '
			function q(s) { return "\"" s "\"" }
			{ if (FNR < from || cols == "0,h" && FNR == 1 || cols == "0,d") { for (i = 1; i <= NF; i++) if ($i !~ /^-?[0-9.]+$/ || FNR == 1) $i = q($i) }
			  else if (cols == "0,p") { $1 = q($1); $2 = q($2) }
			  else if (cols != "0,h") { split(cols, c, ","); for (k in c) if (c[k] > 0) $c[k] = q($c[k]) }
			  print }' "$in" >"$out" ;;
	pandas) awk '{ for (i = 1; i <= NF; i++) $i = "\"" $i "\""; print }' "$in" >"$out" ;;
	bom) { printf '\357\273\277'; cat "$in"; } >"$out" ;;
	crlf) sed 's/$/\r/' "$in" >"$out" ;;
	emptyline) awk 'NR == 1 { print "" } { print } NR == 1 { print "" } END { print ""; print "" }' "$in" >"$out" ;;
	blanked)
		awk -v from="$from" -v cols="$cols" '
			function q(s) { return "\"" s " \"" }
			{ if (cols == "0,h" && FNR == 1) for (i = 1; i <= NF; i++) $i = q($i)
			  else if (cols == "0,p" && FNR >= from) { $1 = q($1); $2 = q($2) }
			  else if (cols == "0,d" && FNR == 1) for (i = 4; i <= NF; i++) $i = q($i)
			  else if (cols ~ /^1,/ && FNR >= from) $2 = q($2)
			  print }' "$in" >"$out" ;;
	nul)
		# After the second character of the IID of the last line (of the first ID of a header).
		awk -v cols="$cols" 'function cut(s) { return substr(s, 1, 2) sprintf("%c", 0) substr(s, 3) }
			{ l[NR] = $0 } END { for (i = 1; i <= NR; i++) { $0 = l[i]
				if (i == 1 && cols ~ /^0,[hd]/) $NF = cut($NF)
				else if (i == NR && cols !~ /^0,[hd]/) $2 = cut($2)
				print } }' "$in" >"$out" ;;
	idheader) { printf '#FID\tIID\n'; cat "$in"; } >"$out" ;;
	reprows) write_as rownames "$in" "$out.rows" "$from" "$cols" && { cat "$out.rows"; awk -v from="$from" 'FNR == from' "$out.rows"; } >"$out" ;;
	extra)
		case $cols in
		0,h) awk 'NR == 1 { print $0, "XTRA9"; next } { print $0, 0 } END { for (j = 1; j < NR; j++) printf "0 "; print 1 }' "$in" >"$out" ;;
		0,p) { cat "$in"; echo "XTRA9 XTRA9 1"; } >"$out" ;;
		0,d) awk 'NR == 1 { print $0, "XTRA9"; next } { print $0, 1 }' "$in" >"$out" ;;
		*) { cat "$in"; awk 'END { $1 = "XTRA9"; $2 = "XTRA9_1"; print }' "$in"; } >"$out" ;;
		esac ;;
	prefixed)
		awk -v from="$from" -v cols="$cols" 'FILENAME ~ /^(study|num)\.fam$/ { fid[$2] = $1; next }
			function p(s) { return (s in fid) ? fid[s] "_" s : s }
			{ if (cols == "0,h" && FNR == 1) for (i = 1; i <= NF; i++) $i = p($i)
			  else if (cols == "0,d" && FNR == 1) for (i = 4; i <= NF; i++) $i = p($i)
			  else if (cols == "0,p" && FNR >= from) { $1 = p($1); $2 = p($2) }
			  else if (FNR >= from && cols ~ /^1,/) $2 = $1 "_" $2
			  print }' study.fam num.fam "$in" >"$out" ;;
	numbered)
		awk -v from="$from" -v cols="$cols" '
			function n(s) { sub(/^.*_/, "", s); return s }
			{ if (cols == "0,h" && FNR == 1) for (i = 1; i <= NF; i++) $i = n($i)
			  else if (cols == "0,d" && FNR == 1) for (i = 4; i <= NF; i++) $i = n($i)
			  else if (cols == "0,p" && FNR >= from) { $1 = n($1); $2 = n($2) }
			  else if (FNR >= from) $2 = n($2)
			  print }' "$in" >"$out" ;;
	esac
}

# --- Readers ------------------------------------------------------------------------------------
# Per reader: its file's first data line and ID columns, the options that
# read a file F of study S (study, or num), and the output that shows what
# the run made of it.
reader_layout() {
	case $1 in
	sampvar | blup) echo "2 1,2" ;;
	selsamp | remsamp | nasamp | selfam | remfam) echo "1 1,2" ;;
	matrix) echo "2 0,h" ;;
	pairs) echo "2 0,p" ;;
	grm | rel) echo "1 1,2" ;;
	dosage) echo "2 0,d" ;;
	esac
}
reader_args() { # reader file study e|n
	case $1 in
	sampvar) echo "--bed $3 --sampvar $2 --pname TRAIT --cname AGE --makepheno --makecov" ;;
	blup) echo "--bed $3 --sampvar sampvar.$4 --pname TRAIT --blup $2 --makepheno" ;;
	selsamp | remsamp | selfam | remfam) echo "--bed $3 --$1 $2 --listsample" ;;
	nasamp) echo "--bed $3 --nasamp $2 --miss" ;;
	matrix | pairs) echo "--bed $3 --cor $2 --makecor" ;;
	grm) echo "--bed $3 --cor $2 --makecor" ;;
	rel) echo "--bed $3 --cor $2 --makecor" ;;
	dosage) echo "--dosage $2 --fam $3.fam --listsample" ;;
	esac
}
reader_output() {
	case $1 in
	sampvar) echo "pheno.mat covar.mat" ;;
	blup) echo pheno.mat ;;
	selsamp | remsamp | selfam | remfam | dosage) echo sample.lst ;;
	nasamp) echo sample.miss.lst ;;
	matrix | pairs | grm | rel) echo alt.cor ;;
	esac
}

# The file of a reader written one way, for study s (e or n): its path.
make_file() { # reader way s
	local r=$1 way=$2 s=$3 layout
	layout=$(reader_layout "$r")
	case $r in
	grm)
		# The GRM trio of the program's own estimate, its ID file written the given way.
		local base=grm.$s.$way n
		ln -sf g.grm.bin "$base.grm.bin"
		if [ "$way" = extra ]; then
			# The sample more is the last row of the lower triangle: 0 to
			# every sample, 1 on its diagonal (float32, little-endian).
			n=$(wc -l <g.grm.id)
			rm "$base.grm.bin"
			{ cat g.grm.bin; head -c $((4 * n)) /dev/zero; printf '\0\0\200\77'; } >"$base.grm.bin"
		fi
		if [ "$s" = n ]; then to_num g.grm.id 1 2 >"$base.id0"; else cp g.grm.id "$base.id0"; fi
		write_as "$way" "$base.id0" "$base.grm.id" 1 1,2
		echo "$base.grm" ;;
	rel)
		local base=rel.$s.$way
		cp rel.$s "$base.rel"
		[ "$way" = emptyline ] && write_as emptyline rel.$s "$base.rel" 1 -
		write_as "$way" rel.$s.id "$base.rel.id" 2 1,2
		[ "$way" = extra ] && awk '{ print $0, 0 } END { for (j = 0; j < NR; j++) printf "0 "; print 1 }' rel.$s >"$base.rel"
		echo "$base.rel" ;;
	*)
		# shellcheck disable=SC2086
		write_as "$way" "$r.$s" "$r.$s.$way" $layout
		echo "$r.$s.$way" ;;
	esac
}

# One cell: cell <reader> <way> <study e|n> same|<regex of the halt>.
cell() {
	local r=$1 way=$2 s=$3 want=$4 study=study f label out
	[ "$s" = n ] && study=num
	f=$(make_file "$r" "$way" "$s")
	label=$r.$s.$way
	local pass=()
	[ "$way" = emptyline ] && pass=(--passemptyline)
	# shellcheck disable=SC2046
	"$BIN" $(reader_args "$r" "$f" "$study" "$s") "${pass[@]}" --out "$label" >/dev/null 2>"$label.err"
	local rc=$?
	if [ "$want" = same ]; then
		[ $rc = 0 ] || { fail "$label: the run failed: $(grep -v '^---' "$label.err" | tail -1)"; return; }
		for out in $(reader_output "$r"); do
			cmp -s "$label.$out" "$r.$s.exact.$out" || { fail "$label: $out differs from the exact file's"; return; }
		done
		echo "ok: $label"
	else
		[ $rc = 1 ] || { fail "$label: exit $rc where the run should stop"; return; }
		grep -Eq -- "$want" "$label.err" || { fail "$label lacks /$want/: $(grep -v '^---' "$label.err" | tail -1)"; return; }
		echo "ok: $label (stops)"
	fi
}

# The example's output as the numbered study's: every IID of the example
# that a field holds, numbered (the first field is an FID but in a header of
# IIDs).
as_numbered() { awk 'BEGIN { FS = OFS = "\t" } NR == FNR { split($0, f, " "); num[f[2]] = f[1] "_" f[3]; next }
	{ for (i = FNR == 1 && $1 != "FID" ? 1 : 2; i <= NF; i++) if ($i in num) $i = num[$i]; print }' ids.map "$1"; }

# The exact file of each reader first: the reference of its cells.  The
# numbered study's is the example's, its IIDs numbered: the same samples.
exact() { # reader study
	local r=$1 s=$2 study=study f out
	[ "$s" = n ] && study=num
	f=$(make_file "$r" exact "$s")
	# shellcheck disable=SC2046
	"$BIN" $(reader_args "$r" "$f" "$study" "$s") --out "$r.$s.exact" >/dev/null 2>"$r.$s.exact.err" ||
		{ fail "$r.$s.exact: the run failed: $(grep -v '^---' "$r.$s.exact.err" | tail -1)"; return; }
	[ "$s" = n ] || return
	for out in $(reader_output "$r"); do
		as_numbered "$r.e.exact.$out" | cmp -s - "$r.n.exact.$out" ||
			fail "$r.n.exact: $out is not the example's with its IIDs numbered"
	done
}

PREFIXED='name samples by the IID with the family ID prefixed \(FID_IID.*which the dataset.s IIDs do not carry'
NUMBERED_PAIRS='name samples by the IID without the family ID that the dataset.s IIDs carry'
NUMBERED_IDS='names samples by IIDs numbered within their families, without the family ID that the dataset.s IIDs carry'
NUMBERED_FAMILY='names the family \[[^]]*\], which the dataset does not have, and the IID \[[^]]*\], which stands for \[[0-9]+\] samples of the dataset once their family ID is taken off, as IIDs numbered within families are.*every FID of the file is its IID'
ROWFAMILY='names the family \[[^]]*\], which the dataset does not have, and its sample .*every FID of the file is its IID'
QUOTED_DOSAGE='its fields are quoted, as R.s write.table writes texts by default'
BLANKED_DOSAGE='holds a sample name in quotes with a blank inside, \["[^]]* "\]: the fields of a dosage file are separated by blanks'
BLANKED='gives IDs with blanks inside their quotes: .*, which names no sample of the dataset, where .* would name its sample'
NUL='holds a NUL byte at its character [0-9]+'
REPEATED='gives no family .* IIDs are on more than one line \(\[[^]]*\] at lines \[[12]\] and \[[0-9]+\]\)'
REPEATED_ROW='is duplicated!'

# The table: reader | ways that give the same samples | ways that stop, each
# way=regex.  (Empty lines, blanks, NUL bytes and repeated lines are not
# ways of numbering IDs: those ways run on the example alone; blanks and
# repeated lines, judged by the one rule, on a reader of each kind.)  (An ID file of the relatedness holds two IDs a line and no
# number: pandas' quotes write it byte for byte as R's, so its rquote cell
# is its pandas cell too.)  Every cell runs on both studies but numbered
# and numrows, which only the numbered study has.
while IFS='|' read -r R SAME STOPS; do
	for S in e n; do
		exact "$R" $S
		for W in $SAME; do
			[ "$W" = numbered ] && [ $S = e ] && continue
			case $S:$W in n:emptyline | n:blanked | n:idheader) continue ;; esac
			cell "$R" "$W" $S same
		done
		for X in $STOPS; do
			W=${X%%=*} V=${X#*=}
			case $S:$W in e:numbered | e:numrows | n:blanked | n:nul | n:reprows) continue ;; esac
			cell "$R" "$W" $S "${!V}"
		done
	done
done <<'TABLE'
sampvar|rownames rquote pandas bom crlf extra emptyline|prefixed=PREFIXED numbered=NUMBERED_PAIRS numrows=NUMBERED_IDS blanked=BLANKED nul=NUL reprows=REPEATED_ROW
blup|rownames rquote pandas bom crlf extra emptyline|prefixed=PREFIXED numbered=NUMBERED_PAIRS numrows=NUMBERED_IDS nul=NUL
selsamp|rownames rquote rrows pandas bom crlf extra emptyline|prefixed=PREFIXED numbered=NUMBERED_PAIRS numrows=NUMBERED_IDS blanked=BLANKED nul=NUL reprows=REPEATED
remsamp|rownames rquote pandas bom crlf extra emptyline|prefixed=PREFIXED numbered=NUMBERED_PAIRS numrows=NUMBERED_IDS blanked=BLANKED nul=NUL reprows=REPEATED
nasamp|rownames rquote pandas bom crlf extra emptyline|prefixed=PREFIXED numbered=NUMBERED_PAIRS numrows=NUMBERED_IDS blanked=BLANKED nul=NUL reprows=REPEATED
selfam|rquote pandas bom crlf extra prefixed numbered emptyline blanked|rownames=ROWFAMILY numrows=NUMBERED_FAMILY nul=NUL
remfam|rquote pandas bom crlf extra prefixed numbered emptyline blanked|rownames=ROWFAMILY numrows=NUMBERED_FAMILY nul=NUL
matrix|rquote pandas bom crlf extra emptyline|prefixed=PREFIXED numbered=NUMBERED_IDS nul=NUL
pairs|rquote pandas bom crlf extra emptyline|prefixed=PREFIXED numbered=NUMBERED_IDS blanked=BLANKED nul=NUL
grm|rownames rquote bom crlf extra emptyline idheader|prefixed=PREFIXED numbered=NUMBERED_PAIRS numrows=NUMBERED_IDS blanked=BLANKED nul=NUL reprows=REPEATED
rel|rownames rquote bom crlf extra emptyline|prefixed=PREFIXED numbered=NUMBERED_PAIRS numrows=NUMBERED_IDS nul=NUL
dosage|bom crlf extra emptyline|rquote=QUOTED_DOSAGE pandas=QUOTED_DOSAGE prefixed=PREFIXED numbered=NUMBERED_IDS blanked=BLANKED_DOSAGE nul=NUL
TABLE
# A missing-genotype list's names that match no sample are counted in a
# WARNING, as a selection list's are (the run of its cell "extra").
N_NASAMP=$(($(wc -l <nasamp.e) + 1))
grep -Eq "WARNING.*\[1\] of the \[$N_NASAMP\] samples of --nasamp \[nasamp.e.extra\] match no sample of the dataset, \[$((N_NASAMP - 1))\] match one" nasamp.e.extra.err &&
	echo "ok: nasamp.e.extra warns" || fail "nasamp.e.extra: no WARNING counts the name that matches no sample"

# --- The dataset's own sample files -----------------------------------------------------------
# The FAM file of the example (and the same beside its BED file as --fam),
# and the TFAM, LGEN's FAM and PED files of "forms", each written the ways
# that a sample file may be: its samples as the exact file's.  A PED file
# written by R quotes its alleles too: refused, saying so; --fam beside --ped
# is refused; the numbered study's FAM file before the recipe (IIDs 1, 2, 3
# in every family) stops with the recipe.  The FAM, TFAM, LGEN and PED
# files of the numbered study (the example's, and "forms" with its IIDs
# numbered within families, prefixed as the recipe writes them) are read the
# same ways; before the recipe each stops with it.
# dataset_cell <label> <way> <file to write> <written as> <regex of a stop, or -> <arguments...>
dataset_cell() {
	local label=$1 way=$2 in=$3 as=$4 want=$5
	shift 5
	[ "$way" = emptyline ] && set -- "$@" --passemptyline
	case $way in
	rquote) awk '{ for (i = 1; i <= NF; i++) if (i <= 4 || $i !~ /^-?[0-9.]+$/) $i = "\"" $i "\""; print }' "$in" >"$as" ;;
	*) write_as "$way" "$in" "$as" 1 1,2 ;;
	esac
	if [ "$want" = - ]; then
		"$BIN" "$@" --listsample --out "$label" >/dev/null 2>"$label.err" ||
			{ fail "$label: the run failed: $(grep -v '^---' "$label.err" | tail -1)"; return; }
		cmp -s "$label.sample.lst" "${label%%.*}.exact.sample.lst" && echo "ok: $label" ||
			fail "$label: the samples differ from the exact file's"
	else
		check "$label" 1 "$want" - "$@"
	fi
}
mkdir -p q
ln -s ../study.bed q/study.bed && ln -s ../study.bim q/study.bim
ln -s ../b.bed q/b.bed && ln -s ../b.bim q/b.bim && ln -s ../p.map q/p.map && ln -s ../t.tped q/t.tped
ln -s ../l.lgen q/l.lgen && ln -s ../l.map q/l.map
"$BIN" --bed study --listsample --out fam.exact >/dev/null 2>&1
"$BIN" --bed study --fam study.fam --listsample --out famalt.exact >/dev/null 2>&1
"$BIN" --ped p --listsample --out ped.exact >/dev/null 2>&1
"$BIN" --tped t.tped --listsample --out tfam.exact >/dev/null 2>&1
"$BIN" --lgen l.lgen --listsample --out lgen.exact >/dev/null 2>&1
# The numbered "forms": n/ holds them with IIDs FID_n, l/ with IIDs n.
mkdir -p n l
awk '{ k[$1]++; print $2, $1 "_" k[$1], k[$1] }' t.tfam >forms.map
for F in t.tfam l.fam p.ped l.lgen; do
	for D in n l; do
		awk -v c=$([ $D = n ] && echo 2 || echo 3) 'NR == FNR { id[$1] = $c; next }
			{ if ($2 in id) $2 = id[$2]; if (FILENAME !~ /lgen$/) { if ($3 in id) $3 = id[$3]; if ($4 in id) $4 = id[$4] } print }' \
			forms.map "$F" >$D/"$F"
	done
done
for D in n l; do
	ln -s ../t.tped $D/t.tped && ln -s ../p.map $D/p.map && ln -s ../l.map $D/l.map
	mkdir -p $D/q && ln -s ../../t.tped $D/q/t.tped && ln -s ../../p.map $D/q/p.map && ln -s ../../l.map $D/q/l.map
done
cp n/l.lgen n/q/l.lgen
ln -s ../study.bed n/num.bed && ln -s ../study.bim n/num.bim && cp num.fam n/num.fam
ln -s ../../study.bed n/q/num.bed && ln -s ../../study.bim n/q/num.bim
ln -s ../study.bed l/num.bed && ln -s ../study.bim l/num.bim && cp linkage.fam l/num.fam
"$BIN" --bed n/num --listsample --out famn.exact >/dev/null 2>&1
"$BIN" --bed num --fam n/num.fam --listsample --out famaltn.exact >/dev/null 2>&1
"$BIN" --ped n/p --listsample --out pedn.exact >/dev/null 2>&1
"$BIN" --tped n/t.tped --listsample --out tfamn.exact >/dev/null 2>&1
"$BIN" --lgen n/l.lgen --listsample --out lgenn.exact >/dev/null 2>&1
# Their samples are the example's and forms', numbered.
for F in famn famaltn; do
	as_numbered "${F%n}.exact.sample.lst" | cmp -s - $F.exact.sample.lst && echo "ok: $F.exact" ||
		fail "$F.exact: the samples are not the example's with their IIDs numbered"
done
for F in pedn tfamn lgenn; do
	awk 'BEGIN { FS = OFS = "\t" } NR == FNR { split($0, f, " "); num[f[1]] = f[2]; next }
		{ for (i = 2; i <= 4; i++) if ($i in num) $i = num[$i]; print }' forms.map "${F%n}.exact.sample.lst" |
		cmp -s - $F.exact.sample.lst && echo "ok: $F.exact" || fail "$F.exact: the samples are not forms' with their IIDs numbered"
done
for W in rquote pandas bom crlf emptyline; do
	dataset_cell fam.$W $W study.fam q/study.fam - --bed q/study
	dataset_cell famalt.$W $W study.fam alt.$W.fam - --bed study --fam alt.$W.fam
	dataset_cell tfam.$W $W t.tfam q/t.tfam - --tped q/t.tped
	dataset_cell lgen.$W $W l.fam q/l.fam - --lgen q/l.lgen
	dataset_cell famn.$W $W num.fam n/q/num.fam - --bed n/q/num
	dataset_cell famaltn.$W $W num.fam altn.$W.fam - --bed num --fam altn.$W.fam
	dataset_cell tfamn.$W $W n/t.tfam n/q/t.tfam - --tped n/q/t.tped
	dataset_cell lgenn.$W $W n/l.fam n/q/l.fam - --lgen n/q/l.lgen
done
for W in bom crlf emptyline; do
	dataset_cell ped.$W $W p.ped q/p.ped - --ped q/p
	dataset_cell pedn.$W $W n/p.ped n/q/p.ped - --ped n/q/p
done
dataset_cell ped.rquote rquote p.ped q/p.ped 'incorrect allele \["A"\] in PED file \[q/p.ped\] at line \[1\]: the alleles are quoted, as R.s write.table writes texts' --ped q/p
dataset_cell pedn.rquote rquote n/p.ped n/q/p.ped 'incorrect allele \["A"\] in PED file \[n/q/p.ped\] at line \[1\]: the alleles are quoted, as R.s write.table writes texts' --ped n/q/p
# A pair list without its header line would be read as a matrix whose header
# is its first pair.
sed 1d pairs.e >pairs.noheader
check pairs_headerless 1 'begins with \[FAM001_F FAM001_F 1\], two sample IDs and a value, as a line of a pair list does, but a pair list begins with its header line' - --bed study --cor pairs.noheader --makecor
check ped_fam 1 '--fam \[b.fam\] is given with --ped \[p\], but a PED file holds the pedigree of its samples in its own first columns' - --ped p --fam b.fam
check fam_numbered 1 'Sample \[FAM002:1\] have duplicated record in line \[5\]: IID \[1\] is already sample \[FAM001:1\] of line \[1\].*prefix the family ID to every IID and parent ID' - --bed num --fam linkage.fam
RECIPE='have duplicated record in line \[[0-9]+\]: IID \[1\] is already sample \[[^]]*:1\] of line \[1\].*prefix the family ID to every IID and parent ID'
# The options that the stop gives read its prefixed copy: the numbered study.
# numbered_cell <label> <exact of the numbered study> <arguments...>
numbered_cell() {
	local label=$1 ref=$2 give
	shift 2
	check "$label" 1 "$RECIPE" - "$@" --listsample
	grep -Eq -- "$RECIPE" "$label.err" || return
	give=$(grep -o 'give --[a-z]* [^ ]*\( --map [^ ]*\)\?\( --fam [^ ]*\)\?' "$label.err" | head -1)
	[ -n "$give" ] || { fail "$label: no options to give"; return; }
	# shellcheck disable=SC2086
	case $give in "give --ped"* | "give --lgen"*) set -- ${give#give } ;; *) set -- "$@" ${give#give } ;; esac
	"$BIN" "$@" --listsample --out "$label.given" >/dev/null 2>"$label.given.err" &&
		cmp -s "$label.given.sample.lst" "$ref.exact.sample.lst" && echo "ok: $label.given" ||
		fail "$label.given: [$give] does not read the numbered study: $(grep -v '^---' "$label.given.err" | tail -1)"
}
numbered_cell famn_numbered famn --bed l/num
numbered_cell tfamn_numbered tfamn --tped l/t.tped
numbered_cell pedn_numbered pedn --ped l/p
# An LGEN file names its samples too: the stop writes its copy beside the FAM file's.
numbered_cell lgenn_numbered lgenn --lgen l/l.lgen

# --- Lines that cannot tell which sample they name -----------------------------------------------
# A colony: the example with four imported mice numbered 007, 7, 1 and 2
# (families IMP01 to IMP04) in place of its last four samples.
awk 'BEGIN { split("IMP01 007 IMP02 7 IMP03 1 IMP04 2", m, " ") }
	$1 ~ /^IND(37|38|39|40)$/ { k = 2 * (substr($1, 4) - 37) + 1; $1 = m[k]; $2 = m[k + 1] } 1' study.fam >colony.fam
ln -s study.bed colony.bed && ln -s study.bim colony.bim
# Breeding numbers of litters written as R's row names, among the colony's
# own IDs: 1 and 7 on two lines each could be the imported mice or any litter's.
printf 'FAM001_F FAM001_F\n1 1\n2 2\n7 7\n1 1\n7 7\n' >litters.lst
check litters_by_iid 1 'gives no family .* \[2\] IIDs are on more than one line \(\[1\] at lines \[2\] and \[5\]; \[7\] at lines \[4\] and \[6\]\)' - \
	--bed colony --remsamp litters.lst --listsample
# A spreadsheet dropped the zeros of 007: IMP01 7 may be IMP01's 007 or
# IMP02's 7; no copy is written, for a list nor for a sample-variable file.
printf 'IMP01 7\nFAM002 FAM002_F\n' >zeros.lst
awk 'NR == 1 { print; next } $2 == "IND37" { $1 = "IMP01"; $2 = "7" } 1' study.pheno >zeros.pheno
LACKS='gives \[IMP01::7\], but the family \[IMP01\] of the dataset.s sample file \[colony.fam\] has no sample \[7\]: the line may name the dataset.s sample \[IMP02::7\] of another family, its FID written otherwise, or its sample \[IMP01::007\], its IID written otherwise'
check zeros_selsamp 1 "$LACKS" 'give --selsamp' --bed colony --selsamp zeros.lst --listsample
check zeros_sampvar 1 "$LACKS" 'give --sampvar' --bed colony --sampvar zeros.pheno --pname TRAIT --makepheno
for F in zeros_selsamp.selsamp.lst zeros_sampvar.sampvar.mended.txt; do
	[ -e "$F" ] && fail "$F: a copy is written from a line that may name two samples" || echo "ok: no $F"
done
# The same mice named right, by FID and IID or as R's row names, select them.
printf 'IMP01 007\nIMP02 7\n' >mice.lst
printf '"007" "007"\n"7" "7"\n' >mice.rows.lst
for L in mice mice.rows; do
	"$BIN" --bed colony --selsamp $L.lst --listsample --out $L >/dev/null 2>$L.err &&
		[ "$(cut -f1,2 $L.sample.lst | tail -n +2 | tr '\t' ' ' | sort | tr '\n' ,)" = "IMP01 007,IMP02 7," ] &&
		echo "ok: $L" || fail "$L: the list does not select the mice 007 and 7"
done
# A PED file's first line with a quoted ID padded by a blank.
awk 'NR == 1 { $2 = "\"" $2 " \"" } 1' p.ped >q/pblank.ped
cp p.map q/pblank.map
check ped_quoted_blank 1 'Line \[1\] of PED file \[q/pblank.ped\] holds a field in quotes with a blank inside, \["[^"]* "\]' - --ped q/pblank
# A GRM's ID file with plink2's header line inside it (two ID files joined):
# the line names no sample, and is refused as a header, not blamed on the
# binary file's size.
ln -s g.grm.bin joined.grm.bin
{ head -n 260 g.grm.id; printf '#FID\tIID\n'; tail -n +261 g.grm.id; } >joined.grm.id
check grm_inner_header 1 'Line \[261\] of ID file \[joined.grm.id\] is a header line \(\[#FID \.\.\.\], as plink2 writes one at the top of its ID files\)' 'GRM file \[' \
	--bed study --cor joined.grm --makecor

exit $FAIL
