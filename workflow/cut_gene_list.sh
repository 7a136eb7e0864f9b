#!/bin/sh
# Part <i> of <n> of a gene list (i from 0 to n - 1), on standard output:
# every n-th gene of the list in the list's order, with all its lines, so
# that each gene lies whole in exactly one part.
#
# The list's form is read from its first line, as the program reads it: a
# single name starts a PLINK set file (a set's name, its variants a line
# each, END), cut by set; four fields whose second and third are positions
# make ranges CHR START END NAME, cut by the name in field 4; any other first
# line starts a list of one gene a line or of gene-variant pairs, cut by the
# name in field 1.  A part holds its genes in the list's order, but a list's
# part that would begin with a gene without variants (a line of one name,
# which the program would take for a set file) begins with its first gene
# that has variants.  A part without a gene is refused.
#
#   cut_gene_list.sh <gene list> <i> <n>
set -eu
me=cut_gene_list.sh
[ $# -eq 3 ] || { echo "usage: $me <gene list> <i> <n>" >&2; exit 2; }
list=$1 i=$2 n=$3
case $n in '' | *[!0-9]* | 0) echo "$me: the number of parts [$n] is not a whole number above 0" >&2; exit 2 ;; esac
case $i in '' | *[!0-9]*) echo "$me: the part [$i] is not a whole number" >&2; exit 2 ;; esac
[ "$i" -lt "$n" ] || { echo "$me: part [$i] of [$n]: the parts are 0 to $((n - 1))" >&2; exit 2; }
if [ ! -f "$list" ] || [ ! -r "$list" ]; then echo "$me: cannot read the gene list [$list]" >&2; exit 1; fi

# The list reaches awk on its standard input, never as an operand (which awk
# would take for an assignment when it reads name=...), and its name for
# messages through the environment (where -v would read its backslashes).
LIST=$list awk -v i="$i" -v n="$n" -v me="$me" '
BEGIN { list = ENVIRON["LIST"] }
function position(s) { return s ~ /^[+-]?[0-9]+$/ }
# A line that starts a part of a list as the list starts: read as a list line.
function listLike() { return NF >= 2 && !(NF == 4 && position($2) && position($3)) }
{ line = $0 }
FNR == 1 {
	sub(/^\357\273\277/, "", line) # the byte-order mark the program skips
	$0 = line
}
# The program splits at carriage returns as at blanks.
{ gsub(/\r/, " ") }
FNR == 1 {
	if (!NF) {
		printf "%s: the first line of the gene list [%s] is blank, and the program reads no form from it\n", me, list > "/dev/stderr"
		failed = 1
		exit 1
	}
	form = NF == 1 ? "set" : NF == 4 && position($2) && position($3) ? "ranges" : "list"
}
form == "set" {
	if (!NF) next
	if (!inset) { inset = 1; gene = $1 } else if ($1 == "END") inset = 0
}
form == "ranges" { if (!NF) next; gene = $4 }
form == "list" { gene = NF ? $1 : "" } # a blank line is a gene without a name in a list
!(gene in part) { part[gene] = genes++ % n }
part[gene] != i { next }
{ held[++m] = line; if (!first && (form != "list" || listLike())) first = m }
END {
	if (failed) exit 1
	if (!m) {
		printf "%s: part [%d] of [%d] of the gene list [%s] holds no gene: the list holds %d; cut it into at most %d parts\n",
			me, i, n, list, genes, genes > "/dev/stderr"
		exit 1
	}
	if (!first) {
		printf "%s: part [%d] of [%d] of the gene list [%s] holds only genes without variants, which the program would not read as a list: cut it into fewer parts\n",
			me, i, n, list > "/dev/stderr"
		exit 1
	}
	print held[first]
	for (k = 1; k <= m; k++) if (k != first) print held[k]
}' <"$list"
