#!/bin/sh
# Builds the expected lists of the shared dataset "d" from its FAM and BIM
# files: the samples and variants in file order, phenotypes 2/1 recoded to
# 1/0, founders being the samples without parents.  Every expected line is an
# anchored regular expression.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
FAM="$HERE/files/d.fam"
BIM="$HERE/files/d.bim"
pheno='function ph(x) { return x == 2 ? 1 : x == 1 ? 0 : -9 }'
{
	printf 're:^NAME\tMAJOR\tMINOR$\n'
	awk '{ printf "re:^%s\t%s\t%s$\n", $2, $6, $5 == "0" ? "<NA>" : $5 }' "$BIM"
} > "$HERE/file.r.variant.lst"
{
	printf 're:^FID\tIID\tPAT\tMAT\tSEX\tPHENOTYPE$\n'
	awk "$pheno"'{ printf "re:^%s %s %s %s %s %s$\n", $1, $2, $3, $4, $5 == 0 ? -9 : $5, ph($6) }' "$FAM"
} > "$HERE/file.r.sample.lst"
{
	printf 're:^FID\tIID\tSEX\tPHENOTYPE$\n'
	awk "$pheno"'$3 == "0" && $4 == "0" { printf "re:^%s %s %s %s$\n", $1, $2, $5 == 0 ? -9 : $5, ph($6) }' "$FAM"
} > "$HERE/file.r.founder.lst"
{
	printf 're:^FID\tIID\tPHENOTYPE$\n'
	awk "$pheno"'{ printf "re:^%s\t%s\t%s$\n", $1, $2, ph($6) }' "$FAM"
} > "$HERE/file.r.pheno.mat"
