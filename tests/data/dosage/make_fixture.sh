#!/bin/sh
# Builds the BEAGLE dosage fixture "beagle.dose" (and its gzip copy) and
# records what PLINK 2 reads from it: per sample the number of missing
# dosages and the sum of the dosages present, per variant the number of
# missing dosages.  Run from anywhere; needs plink2 on the PATH.  The golden
# cases dosage_beagle_lists and dosage_beagle_gzip get the files and the
# expected lists made from the same counts.
#
# 40 samples S01..S40, 60 variants r01..r60 with first-allele dosages in
# [0, 2] written with four decimals, about 8% of them missing, spelled NA,
# na, Na or nA.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
CASES=$(cd "$HERE/../../cli/cases" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
NS=40
NV=60

awk -v ns=$NS -v nv=$NV 'BEGIN {
	srand(71)
	split("A C G T", base, " ")
	split("NA na Na nA", na, " ")
	printf "marker alleleA alleleB"
	for (s = 1; s <= ns; s++) printf " S%02d", s
	printf "\n"
	for (v = 1; v <= nv; v++) {
		printf "r%02d %s %s", v, base[(v % 4) + 1], base[((v + 1) % 4) + 1]
		for (s = 1; s <= ns; s++) {
			if (rand() < 0.08) printf " %s", na[int(rand() * 4) + 1]
			else printf " %.4f", rand() * 2
		}
		printf "\n"
	}
}' > "$HERE/beagle.dose"
gzip -9nc "$HERE/beagle.dose" > "$HERE/beagle.dose.gz"

# PLINK 2 wants FID_IID sample names and a FAM file; the dosage is of the
# first allele column, so a score of weight 1 on that allele sums the dosages.
awk 'NR == 1 { printf "SNP A1 A2"; for (i = 4; i <= NF; i++) printf " %s_%s", $i, $i; printf "\n"; next } { print }' \
	"$HERE/beagle.dose" > "$T/p.dose"
awk -v ns=$NS 'BEGIN { for (s = 1; s <= ns; s++) printf "S%02d S%02d 0 0 0 -9\n", s, s }' > "$T/p.fam"
awk 'NR > 1 { print $1, $2, 1 }' "$HERE/beagle.dose" > "$T/w.txt"
plink2 --import-dosage "$T/p.dose" format=1 id-delim=_ --fam "$T/p.fam" \
	--missing scols=fid,nmissdosage vcols=nmissdosage \
	--score "$T/w.txt" 1 2 3 no-mean-imputation cols=scoresums --out "$T/p" >/dev/null

# IID, missing dosages, dosage sum
{
	echo "IID MISSING SUM"
	awk 'NR == FNR { if (FNR > 1) miss[$2] = $3; next } FNR > 1 { print $1, miss[$1], $2 }' "$T/p.smiss" "$T/p.sscore"
} > "$HERE/plink2_samples.txt"
# variant, missing dosages
{
	echo "VARIANT MISSING"
	awk 'FNR > 1 { print $1, $2 }' "$T/p.vmiss"
} > "$HERE/plink2_variants.txt"

for C in dosage_beagle_lists dosage_beagle_gzip; do
	mkdir -p "$CASES/$C/files"
	rm -f "$CASES/$C/files/"*
	case $C in
	*gzip) cp "$HERE/beagle.dose.gz" "$CASES/$C/files/" ;;
	*) cp "$HERE/beagle.dose" "$CASES/$C/files/" ;;
	esac
	# Samples in header order, each its own family, unknown sex and phenotype.
	{
		printf 're:^FID\tIID\tPAT\tMAT\tSEX\tPHENOTYPE$\n'
		awk 'NR > 1 { printf "re:^%s\t%s\t0\t0\t-9\t-9$\n", $2, $2 }' "$T/p.smiss"
	} > "$CASES/$C/file.r.sample.lst"
	{
		printf 're:^NAME\tMAJOR\tMINOR$\n'
		awk 'NR > 1 { printf "re:^%s\t%s\t%s$\n", $1, $2, $3 }' "$HERE/beagle.dose"
	} > "$CASES/$C/file.r.variant.lst"
	{
		printf 're:^FID\tIID\tNMISS\tPROP$\n'
		awk -v nv=$NV 'NR > 1 { printf "re:^%s\t%s\t%d\t%s$\n", $2, $2, $3, $3 / nv == 0 ? 0 : sprintf("%g", $3 / nv) }' "$T/p.smiss"
	} > "$CASES/$C/file.r.sample.miss.lst"
	{
		printf 're:^CHR\tVARIANT\tPOS\tALT\tNMISS\tPROP$\n'
		awk -v ns=$NS 'NR == FNR { if (FNR > 1) alt[$1] = $3; next }
			FNR > 1 { printf "re:^Un\t%s\t0\t%s\t%d\t%s$\n", $1, alt[$1], $2, $2 / ns == 0 ? 0 : sprintf("%g", $2 / ns) }' \
			"$HERE/beagle.dose" "$T/p.vmiss"
	} > "$CASES/$C/file.r.variant.miss.lst"
	F=$(ls "$CASES/$C/files")
	echo "--dosage $F --out r --seed 5 --miss --listsample --listvariant" > "$CASES/$C/args"
	{
		echo "[_init] Dosage file [$F] seems BEAGLE dosage file"
		echo "[_init] [$NS] samples and [$NV] variants found in dosage data"
		awk 'NR > 1 { for (i = 4; i <= NF; i++) if ($i ~ /^[0-9.]+$/) {
				if (!n++ || $i + 0 < lo) lo = $i + 0
				if (n == 1 || $i + 0 > hi) hi = $i + 0 } }
			END { printf "[_init] Range of dosage value : %g ~ %g\n", lo, hi }' "$HERE/beagle.dose"
		printf 're:^\\[tsInitData\\] \\[[0-9.]+(msec|sec)\\.\\] Data file loaded \\[%d sample\\(s\\)/%d variant\\(s\\)\\]$\n' $NS $NV
		awk 'FNR > 1 { s += $2 } END { printf "[tsInitData] [NOTE] [%d] genotypes are missing\n", s }' "$T/p.vmiss"
		printf 're:^\\[[0-9.]+(msec|sec)\\.\\] TORVEL successfully complete at\n'
	} > "$CASES/$C/stderr"
done
