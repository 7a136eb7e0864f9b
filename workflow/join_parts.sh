#!/bin/sh
# Joins the tables of the parts of a study into those of one run over the
# whole gene list: <out>.gene.res, one header and the rows of every part in
# the byte order of the genes' names (the order of a single run), and, when
# a gene failed, <out>.gene.fail.lst the same way.  Each part is named by the
# output prefix of its run (--out).
#
# Parts of the gene list (cut_gene_list.sh) hold each gene in one part.
# Under -c the parts are chromosomes (--chr): every job took the whole list,
# and lists the genes of the other chromosomes as having no variant in the
# dataset; a gene's failure is then the one of the job that holds its
# variants, and a gene with a row in one job is no failure of the others.
# A gene is listed as having no variant in the dataset only when every job
# lists it so: a job that holds its variants but gave it no row and no
# failure left it out (--genesize, --gsmacthr), as the single run does.
#
# The join writes nothing under its names unless every check passes (and
# first removes the tables of an earlier join), and exits 1 naming what is
# wrong:
# - each part has its gene.res, or is a part that tested no gene: its run
#   stopped with NULL_GENEDEF, as its log says (none of its genes is left in
#   the dataset, --genesize or --gsmacthr left them all out, ...), after
#   listing the genes left without variants and why in its gene.fail.lst;
#   it adds those failures and no row, and the join says so;
# - no table is gzip-compressed (--gz), and the tables share one header;
# - no gene has two rows or two failures (a part joined twice, parts of two
#   cuts, a gene with variants on two chromosomes), and every gene in them
#   is a gene of the list;
# - every gene of the list has a row or a failure, or its part's log says
#   that --genesize left it out ("Gene set `NAME`(N SNPs) excluded"); unless
#   -p: --gsmacthr leaves genes out of both tables and the log without a
#   trace;
# - the records of the runs (run_record.py, with python3, or the Python that
#   $PYTHON names): each part's (<part>.files.lst) lists the tables joined
#   as its run wrote them; the parts read the fit's files as the record of
#   the fit whose estimates they read gives them (<fit>.files.lst beside
#   <fit>.poly.est.res); the parts and the fit ran one program and read one
#   version of each file, none from a pipe or changed while read, and those
#   are the program and the files now.  A record's relative paths are read
#   from the folder the join runs in: run it where the parts ran.  The join
#   cannot tell that the parts' lists are cuts of the list as it is now (a
#   gene's range narrowed, its name kept), nor what estimates without their
#   fit's record rest on: the workflow checks both.  -d names a cache of
#   digests (the workflow's <out>.digests), so that a file whose size, dates
#   and inode it knows is not read again.
# When no part has a row, no part tested a gene: the joined failures are
# written, and the join stops with the single run's message.
#
#   join_parts.sh [-c] [-p] [-d <digest cache>] <gene list> <out> <part>...
set -eu
me=join_parts.sh
here=$(dirname "$0")
usage() { echo "usage: $me [-c] [-p] [-d <digest cache>] <gene list> <out> <part>..." >&2; exit 2; }
refuse() { echo "$me: $*" >&2; exit 1; }
by=genes partial=0 cache=
while getopts cpd: opt; do
	case $opt in
	c) by=chr ;;
	p) partial=1 ;;
	d) cache=$OPTARG ;;
	*) usage ;;
	esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || usage
list=$1 out=$2
shift 2
# Every path reaches a tool as a file: a relative one goes as ./path, which
# no tool takes for an option (-x) and awk not for an assignment (name=...).
file() { case $1 in /*) printf '%s' "$1" ;; *) printf './%s' "$1" ;; esac; }
if [ ! -f "$list" ] || [ ! -r "$list" ]; then refuse "cannot read the gene list [$list]"; fi
gzipped() { [ "$(od -An -tx1 -N2 <"$1" | tr -d ' \n')" = 1f8b ]; }
as_text() {
	! gzipped "$1" ||
		refuse "[$1] is gzip-compressed (--gz): the parts' tables are joined as text, so run the jobs without --gz"
}
nl='
'
named=$nl
for p in "$@"; do
	case $p in *"$nl"*) refuse "the part [$p]: name the parts without line breaks" ;; esac
	case $named in *"$nl$p$nl"*) refuse "the part [$p] is named twice" ;; esac
	[ "$p" != "$out" ] || refuse "the joined tables [$out] would replace the part [$p]: give them another name"
	named=$named$p$nl
done
outf=$(file "$out")
rm -f "$outf.gene.res" "$outf.gene.fail.lst"

# The awk operands after the list's: for each part its table, its failures
# and its log, each after the assignment of its role.
parts=$#
for p in "$@"; do
	pf=$(file "$p")
	if [ -f "$pf.gene.res" ]; then
		as_text "$pf.gene.res"
		set -- "$@" role=res "$pf.gene.res"
	elif grep -q '^ ERROR CODE : NULL_GENEDEF$' "$pf.log" 2>/dev/null; then
		# A part that tested no gene: its failures, no rows, and the reason its run gave.
		why=$(awk 'seen && !/^---/ { print; exit } /^ ERROR CODE : NULL_GENEDEF$/ { seen = 1 }' <"$pf.log")
		echo "$me: the part [$p] tested no gene, and adds its failures and no row: $why" >&2
	else
		refuse "the part [$p] has no table [$p.gene.res]: its run did not end, or has not run"
	fi
	if [ -f "$pf.gene.fail.lst" ]; then
		as_text "$pf.gene.fail.lst"
		set -- "$@" role=fail "$pf.gene.fail.lst"
	fi
	[ ! -f "$pf.log" ] || set -- "$@" role=log "$pf.log"
done
shift "$parts"

tmp=$outf.join.$$
trap 'rm -f "$tmp".rows "$tmp".head "$tmp".fails "$tmp".res "$tmp".lst' EXIT
# The names of the list's genes, as the program reads the list: by its first
# line's form (see cut_gene_list.sh); sets and ranges that the program skips
# (the set "intergenic", a set without variants, a range on a chromosome it
# does not know) name no gene.  Names of files come through the environment,
# where awk reads no backslash as an escape.
LIST=$list ROWS=$tmp.rows HEAD=$tmp.head FAILS=$tmp.fails awk -v by="$by" -v partial="$partial" -v parts="$parts" '
BEGIN {
	list = ENVIRON["LIST"]; rows = ENVIRON["ROWS"]; head = ENVIRON["HEAD"]; fails = ENVIRON["FAILS"]
	FS = "\t"
}
function position(s) { return s ~ /^[+-]?[0-9]+$/ }
function chromosome(s) {
	sub(/^(chr|CHR|Chr)/, "", s)
	return s ~ /^[0-9]+$/ && s + 0 >= 1 && s + 0 <= 42 || s ~ /^(X|Y|XY|M|MT|C|CH)$/
}
function stop(text) { print "join_parts.sh: " text > "/dev/stderr"; bad = 1; exit 1 }
# A file as the user named its part (without the ./ that the operand got).
function shown(file) { return substr(file, 1, 2) == "./" ? substr(file, 3) : file }
function part(file) { sub(/\.(gene\.res|gene\.fail\.lst|log)$/, "", file); return file }
function absent(why) {
	return why ~ /^none of its \[[0-9]+\] listed variants is in the dataset$/ ||
		why == "no variant of the dataset with a founder allele frequency above 0 lies in its ranges"
}
role == "list" {
	line = $0
	if (FNR == 1) sub(/^\357\273\277/, "", line)
	gsub(/\r/, " ", line)
	n = split(line, field, " ")
	if (FNR == 1) {
		if (!n) stop("the first line of the gene list [" list "] is blank, and the program reads no form from it")
		form = n == 1 ? "set" : n == 4 && position(field[2]) && position(field[3]) ? "ranges" : "list"
	}
	if (form == "set") {
		if (!n) next
		if (!inset) { inset = 1; set = field[1]; next }
		if (field[1] == "END") { inset = 0; next }
		gene = set # a set is a gene from its first variant on
	} else if (form == "ranges") {
		if (n < 4 || !chromosome(field[1])) next
		gene = field[4]
	} else
		gene = n ? field[1] : ""
	if (gene != "intergenic") want[gene]
	next
}
role == "res" && FNR == 1 {
	if (header == "") { header = $0; print > head }
	else if ($0 != header) stop("[" shown(FILENAME) "] has another header than [" first "]: the parts ran other tests")
	if (first == "") first = shown(FILENAME)
	next
}
role == "res" {
	if (!($2 in want)) stop("[" shown(FILENAME) "] holds the gene [" $2 "], which is not in the gene list [" list "]")
	if ($2 in rowOf) stop("the gene [" $2 "] has a row in [" rowOf[$2] "] and in [" shown(FILENAME) "]")
	rowOf[$2] = shown(FILENAME)
	print > rows
	next
}
role == "fail" && FNR == 1 {
	if ($0 != "GENE\tREASON") stop("[" shown(FILENAME) "] is no list of failed genes: its header is not GENE, REASON")
	next
}
role == "fail" {
	if (!($1 in want)) stop("[" shown(FILENAME) "] holds the gene [" $1 "], which is not in the gene list [" list "]")
	if (by == "genes" && ($1 in nFail))
		stop("the gene [" $1 "] failed in [" failIn[$1, 1] "] and in [" shown(FILENAME) "]")
	k = ++nFail[$1]
	failIn[$1, k] = shown(FILENAME)
	why[$1, k] = $2
	nAbsent[$1] += absent($2)
	next
}
# The genes that --genesize left out of the part, as its log names them.
role == "log" && /^\[analysis\] Gene set `.*`\([0-9]+ SNPs\) excluded$/ {
	gene = $0
	sub(/^\[analysis\] Gene set `/, "", gene)
	sub(/`\([0-9]+ SNPs\) excluded$/, "", gene)
	excluded[gene]
}
END {
	if (bad) exit 1
	for (g in nFail) {
		# The failure a single run gives: that of the part holding the gene.
		chosen = spare = ""
		for (k = 1; k <= nFail[g]; k++) {
			if (g in rowOf) {
				if (part(failIn[g, k]) == part(rowOf[g])) chosen = why[g, k]
				else if (by == "genes" || !absent(why[g, k]))
					stop("the gene [" g "] has a row in [" rowOf[g] "] and fails in [" failIn[g, k] "]" \
						(by == "chr" ? ": are its variants on two chromosomes?" : ""))
				continue
			}
			if (absent(why[g, k])) { spare = why[g, k]; continue }
			if (chosen != "" && why[g, k] != chosen)
				stop("the gene [" g "] fails in [" chosenIn "] and in [" failIn[g, k] "] for other reasons: are its variants on two chromosomes?")
			chosen = why[g, k]
			chosenIn = failIn[g, k]
		}
		# Under -c a gene has no variant in the dataset when every job says so.
		if (chosen == "" && !(g in rowOf) && !(g in excluded) && (by == "genes" || nAbsent[g] == parts)) chosen = spare
		if (chosen != "") print g "\t" chosen > fails
	}
	if (!partial) {
		missing = 0
		for (g in want)
			if (!(g in rowOf) && !(g in nFail) && !(g in excluded)) names = names (missing++ < 5 ? " [" g "]" : "")
		if (missing)
			stop(missing " genes of the gene list [" list "] have no row and no failure in the parts:" names \
				(missing > 5 ? " ..." : "") ": is a part missing, or was it cut from another list?")
	}
}' role=list "$(file "$list")" "$@"

# The runs' records, the parts' names a line each (none holds a line break).
# The check takes the standard library alone (-S: no site packages to load).
python=${PYTHON:-python3}
command -v "$python" >/dev/null || refuse "python3 is needed to check the parts' records ($here/run_record.py)"
if [ -n "$cache" ]; then
	printf '%s' "$named" | "$python" -S "$here/run_record.py" parts -d "$cache"
else
	printf '%s' "$named" | "$python" -S "$here/run_record.py" parts
fi

tab=$(printf '\t')
if [ -s "$tmp.fails" ]; then
	{ printf 'GENE\tREASON\n'; LC_ALL=C sort -t "$tab" -k1,1 <"$tmp.fails"; } >"$tmp.lst"
fi
if [ ! -s "$tmp.head" ]; then
	# No part has a table: no part tested a gene, and neither would the single run.
	[ ! -f "$tmp.lst" ] || mv "$tmp.lst" "$outf.gene.fail.lst"
	refuse "No gene definition left after matching with dataset: no part tested a gene of the list [$list] (each part's reason above)$([ ! -f "$outf.gene.fail.lst" ] || printf ', the genes without variants in [%s]' "$out.gene.fail.lst")"
fi
{ cat "$tmp.head"; [ ! -f "$tmp.rows" ] || LC_ALL=C sort -t "$tab" -k2,2 <"$tmp.rows"; } >"$tmp.res"
[ ! -f "$tmp.lst" ] || mv "$tmp.lst" "$outf.gene.fail.lst"
mv "$tmp.res" "$outf.gene.res"
