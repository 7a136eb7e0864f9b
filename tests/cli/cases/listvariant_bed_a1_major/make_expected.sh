#!/bin/sh
# Builds the inputs of this case and of listvariant_ped_same_data from the
# shared dataset "genes": the same genotypes as a BED whose BIM column 5 holds
# the founders' major allele of some variants (PLINK's --keep-allele-order of
# the PED text), and as PED/MAP text.  The expected list of both is PLINK's
# founder-based minor allele (--freq), independent of this program.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
PED=$HERE/../listvariant_ped_same_data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
plink1.9 --bfile "$HERE/../../data/genes/g" --recode --out "$WORK/p" >/dev/null
plink1.9 --file "$WORK/p" --keep-allele-order --make-bed --out "$WORK/k" >/dev/null
plink1.9 --bfile "$WORK/k" --freq --out "$WORK/f" >/dev/null
cp "$WORK/k.bed" "$WORK/k.bim" "$WORK/k.fam" "$HERE/files/"
cp "$WORK/p.ped" "$WORK/p.map" "$PED/files/"
for C in "$HERE" "$PED"; do
	{
		printf 'NAME\tMAJOR\tMINOR\n'
		awk 'NR > 1 { printf "%s\t%s\t%s\n", $2, $4, $3 }' "$WORK/f.frq"
	} >"$C/table.r.variant.lst"
done
