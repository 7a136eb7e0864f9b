#!/bin/sh
# Builds the expected lists of the shared dataset "pedigree" (d.fam, d.bim)
# from its FAM and BIM files: the samples and variants in file order,
# phenotypes 2/1 recoded to 1/0, founders being the samples without parents.
# Writes the whole tables of this case and, since --gz changes only the
# container, of export_gz.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=$HERE/../../data/pedigree
FAM="$DATA/d.fam"
BIM="$DATA/d.bim"
pheno='function ph(x) { return x == 2 ? 1 : x == 1 ? 0 : -9 }'
for C in "$HERE" "$HERE/../export_gz"; do
	{
		printf 'NAME\tMAJOR\tMINOR\n'
		awk '{ printf "%s\t%s\t%s\n", $2, $6, $5 == "0" ? "<NA>" : $5 }' "$BIM"
	} > "$C/table.r.variant.lst"
	{
		printf 'FID\tIID\tPAT\tMAT\tSEX\tPHENOTYPE\n'
		awk "$pheno"'{ printf "%s %s %s %s %s %s\n", $1, $2, $3, $4, $5 == 0 ? -9 : $5, ph($6) }' "$FAM"
	} > "$C/table.r.sample.lst"
	{
		printf 'FID\tIID\tSEX\tPHENOTYPE\n'
		awk "$pheno"'$3 == "0" && $4 == "0" { printf "%s %s %s %s\n", $1, $2, $5 == 0 ? -9 : $5, ph($6) }' "$FAM"
	} > "$C/table.r.founder.lst"
	{
		printf 'FID\tIID\tPHENOTYPE\n'
		awk "$pheno"'{ printf "%s\t%s\t%s\n", $1, $2, ph($6) }' "$FAM"
	} > "$C/table.r.pheno.mat"
done
