#!/bin/sh
# Builds the whole expected lists of this case from its FAM file, which has
# no phenotype column (--nopheno): the samples in file order, the founders
# being the samples without parents, and a phenotype matrix of the sample
# names only.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
FAM="$HERE/files/d.fam"
{
	printf 'FID\tIID\tPAT\tMAT\tSEX\n'
	awk '{ printf "%s %s %s %s %s\n", $1, $2, $3, $4, $5 == 0 ? -9 : $5 }' "$FAM"
} > "$HERE/table.r.sample.lst"
{
	printf 'FID\tIID\tSEX\n'
	awk '$3 == "0" && $4 == "0" { printf "%s %s %s\n", $1, $2, $5 == 0 ? -9 : $5 }' "$FAM"
} > "$HERE/table.r.founder.lst"
{
	printf 'FID\tIID\n'
	awk '{ printf "%s\t%s\n", $1, $2 }' "$FAM"
} > "$HERE/table.r.pheno.mat"
