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
#
# The join writes nothing under its names unless every check passes (and
# first removes the tables of an earlier join), and exits 1 naming what is
# wrong:
# - each part has its gene.res, or is a part left without any gene: its run
#   stopped with NULL_GENEDEF, as its log says, after listing its genes and
#   why in its gene.fail.lst (none when --genesize left them out), which
#   joins while the part adds no row;
# - no table is gzip-compressed (--gz), and the tables share one header;
# - no gene has two rows or two failures (a part joined twice, parts of two
#   cuts, a gene with variants on two chromosomes), and every gene in them
#   is a gene of the list;
# - every gene of the list has a row or a failure, unless -p: --genesize and
#   --gsmacthr leave genes out of both tables.
# When no part has a row, no gene of the list is left in the dataset: the
# joined failures are written, and the join stops with the single run's
# message.
#
#   join_parts.sh [-c] [-p] <gene list> <out> <part>...
set -eu
me=join_parts.sh
usage() { echo "usage: $me [-c] [-p] <gene list> <out> <part>..." >&2; exit 2; }
refuse() { echo "$me: $*" >&2; exit 1; }
by=genes partial=0
while getopts cp opt; do
	case $opt in
	c) by=chr ;;
	p) partial=1 ;;
	*) usage ;;
	esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || usage
list=$1 out=$2
shift 2
if [ ! -f "$list" ] || [ ! -r "$list" ]; then refuse "cannot read the gene list [$list]"; fi
gzipped() { [ "$(od -An -tx1 -N2 "$1" | tr -d ' \n')" = 1f8b ]; }
as_text() {
	! gzipped "$1" ||
		refuse "[$1] is gzip-compressed (--gz): the parts' tables are joined as text, so run the jobs without --gz"
}
named=
for p in "$@"; do
	case $p in *[[:space:]]*) refuse "the part [$p]: name the parts without blanks" ;; esac
	case " $named " in *" $p "*) refuse "the part [$p] is named twice" ;; esac
	[ "$p" != "$out" ] || refuse "the joined tables [$out] would replace the part [$p]: give them another name"
	named="$named $p"
done
rm -f "$out.gene.res" "$out.gene.fail.lst"

tables="" fails=""
for p in "$@"; do
	if [ -f "$p.gene.res" ]; then
		as_text "$p.gene.res"
		tables="$tables $p.gene.res"
	elif grep -q '^ ERROR CODE : NULL_GENEDEF$' "$p.log" 2>/dev/null; then
		: # a part left without any gene: its failures, no rows
	else
		refuse "the part [$p] has no table [$p.gene.res]: its run did not end, or has not run"
	fi
	if [ -f "$p.gene.fail.lst" ]; then
		as_text "$p.gene.fail.lst"
		fails="$fails $p.gene.fail.lst"
	fi
done

tmp=$out.join.$$
trap 'rm -f "$tmp".rows "$tmp".head "$tmp".fails "$tmp".res "$tmp".lst' EXIT
# The names of the list's genes, as the program reads the list: by its first
# line's form (see cut_gene_list.sh); sets and ranges that the program skips
# (the set "intergenic", a set without variants, a range on a chromosome it
# does not know) name no gene.
# shellcheck disable=SC2086
awk -v by="$by" -v partial="$partial" -v list="$list" -v rows="$tmp.rows" -v head="$tmp.head" -v fails="$tmp.fails" '
function position(s) { return s ~ /^[+-]?[0-9]+$/ }
function chromosome(s) {
	sub(/^(chr|CHR|Chr)/, "", s)
	return s ~ /^[0-9]+$/ && s + 0 >= 1 && s + 0 <= 42 || s ~ /^(X|Y|XY|M|MT|C|CH)$/
}
function stop(text) { print "join_parts.sh: " text > "/dev/stderr"; bad = 1; exit 1 }
function part(file) { sub(/\.gene\.(res|fail\.lst)$/, "", file); return file }
function absent(why) {
	return why ~ /^none of its \[[0-9]+\] listed variants is in the dataset$/ ||
		why == "no variant of the dataset with a founder allele frequency above 0 lies in its ranges"
}
role == "list" {
	if (FNR == 1) sub(/^\357\273\277/, "")
	gsub(/\r/, " ")
	if (FNR == 1) {
		if (!NF) stop("the first line of the gene list [" list "] is blank, and the program reads no form from it")
		form = NF == 1 ? "set" : NF == 4 && position($2) && position($3) ? "ranges" : "list"
	}
	if (form == "set") {
		if (!NF) next
		if (!inset) { inset = 1; set = $1; next }
		if ($1 == "END") { inset = 0; next }
		gene = set # a set is a gene from its first variant on
	} else if (form == "ranges") {
		if (NF < 4 || !chromosome($1)) next
		gene = $4
	} else
		gene = NF ? $1 : ""
	if (gene != "intergenic") want[gene]
	next
}
role == "res" && FNR == 1 {
	if (header == "") { header = $0; print > head }
	else if ($0 != header) stop("[" FILENAME "] has another header than [" first "]: the parts ran other tests")
	if (first == "") first = FILENAME
	next
}
role == "res" {
	if (!($2 in want)) stop("[" FILENAME "] holds the gene [" $2 "], which is not in the gene list [" list "]")
	if ($2 in rowOf) stop("the gene [" $2 "] has a row in [" rowOf[$2] "] and in [" FILENAME "]")
	rowOf[$2] = FILENAME
	print > rows
	next
}
role == "fail" && FNR == 1 {
	if ($0 != "GENE\tREASON") stop("[" FILENAME "] is no list of failed genes: its header is not GENE, REASON")
	next
}
role == "fail" {
	if (!($1 in want)) stop("[" FILENAME "] holds the gene [" $1 "], which is not in the gene list [" list "]")
	if (by == "genes" && ($1 in nFail))
		stop("the gene [" $1 "] failed in [" failIn[$1, 1] "] and in [" FILENAME "]")
	k = ++nFail[$1]
	failIn[$1, k] = FILENAME
	why[$1, k] = $2
	next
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
		if (chosen == "" && !(g in rowOf)) chosen = spare
		if (chosen != "") print g "\t" chosen > fails
	}
	if (!partial) {
		missing = 0
		for (g in want) if (!(g in rowOf) && !(g in nFail)) names = names (missing++ < 5 ? " [" g "]" : "")
		if (missing)
			stop(missing " genes of the gene list [" list "] have no row and no failure in the parts:" names \
				(missing > 5 ? " ..." : "") ": is a part missing, or was it cut from another list?")
	}
}' role=list FS=' ' "$list" role=res FS='\t' $tables role=fail $fails

tab=$(printf '\t')
if [ -s "$tmp.fails" ]; then
	{ printf 'GENE\tREASON\n'; LC_ALL=C sort -t "$tab" -k1,1 "$tmp.fails"; } >"$tmp.lst"
fi
if [ ! -s "$tmp.head" ]; then
	# No part has a table: every part was left without genes, as the single run would be.
	[ -f "$tmp.lst" ] && mv "$tmp.lst" "$out.gene.fail.lst"
	refuse "No gene definition left after matching with dataset: no gene of the list [$list] is left in the dataset (see [$out.gene.fail.lst])"
fi
{ cat "$tmp.head"; [ ! -f "$tmp.rows" ] || LC_ALL=C sort -t "$tab" -k2,2 "$tmp.rows"; } >"$tmp.res"
[ ! -f "$tmp.lst" ] || mv "$tmp.lst" "$out.gene.fail.lst"
mv "$tmp.res" "$out.gene.res"
