#!/usr/bin/env bash
# The manual's commands that make the program's input from other files, run
# as the manual prints them: check_readme_conversions.sh <torvel binary> <source folder>
#
# - The gene ranges of a BED file (0-based starts) made the closed, 1-based
#   ranges of a gene list: each gene's BED range starts at the position of
#   the variant before the gene's first one (its 0-based start), so a start
#   read as it is would take that variant in too.  The converted list gives
#   the gene.res of the list of the genes' variant names.
# (The route from a VCF file is checked by check_vcf_study.sh.)
#
# Exits 77 (skipped under ctest) when plink1.9 is absent.
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
SRC=$(cd "$2" && pwd)
README=$SRC/docs/gene-tests.md
DATA=$SRC/tests/cli/data
if ! command -v plink1.9 >/dev/null; then
	echo "SKIP: plink1.9 is not installed"
	exit 77
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
cp "$DATA"/famgenes/* .
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }

# --- Gene ranges of a BED file ---------------------------------------------------------
BEDCMD=$(sed -n "s/^ *awk '\(.*\)' genes.bed > genes.txt$/\1/p" "$README")
if [ -z "$BEDCMD" ]; then
	fail "the manual's command that makes a BED file's ranges 1-based is not found"
else
	# Per gene: its chromosome, the position of the variant before its first
	# one (the position before its first variant, for the first of a
	# chromosome) and its last position.
	awk 'NR == FNR { chr[$2] = $1; pos[$2] = $4; order[FNR] = $2; at[$2] = FNR; next }
		{ first = at[$2]; before = order[first - 1]
		  start = first > 1 && chr[before] == chr[$2] ? pos[before] : pos[$2] - 1
		  print chr[$2], start, pos[$NF], $1 }' f.bim genes.txt >genes.bed
	awk "$BEDCMD" genes.bed >ranges.txt
	GENE="--bed f --sampvar f.pheno --pname Q1 --kinship --genetest --torvel --skat --seed 1"
	"$BIN" $GENE --set genes.txt --out names >names.err 2>&1 || fail "the gene list of names does not run: $(tail -2 names.err)"
	"$BIN" $GENE --set ranges.txt --out ranges >ranges.err 2>&1 || fail "the converted ranges do not run: $(tail -2 ranges.err)"
	"$BIN" $GENE --set genes.bed --out raw >raw.err 2>&1 || fail "the BED file's ranges do not run: $(tail -2 raw.err)"
	if cmp -s names.gene.res ranges.gene.res; then
		echo "ok: the manual's BED conversion gives the genes of their variant names"
	else
		fail "the converted BED ranges give another gene.res than the variant names"
	fi
	# Read as it is, the 0-based start takes in the variant before each gene.
	cmp -s names.gene.res raw.gene.res && fail "the BED file's own starts give the same genes: the check shows nothing"
fi

exit $FAIL
