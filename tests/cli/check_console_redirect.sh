#!/usr/bin/env bash
# Standard error redirected to a file holds whole lines only:
# check_console_redirect.sh <torvel binary>
#
# Progress updates end in a carriage return and are drawn over in place on a
# terminal; in a file they would pile onto one physical line.  With standard
# error redirected, every run below must leave no carriage return there, and
# still write each step's final line.  Runs:
#   - gene test on polyfam (600 samples in families, PED input, the pedigree
#     relatedness from a file, the null model, 500 genes of two variants);
#   - gene test on famgenes (BED input, the empirical relatedness and the
#     score test, 151 genes, two threads);
#   - a frequency pass on polyfam (allele frequencies and a frequency filter).
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
cp "$HERE"/data/polyfam/* "$HERE"/data/famgenes/* .
awk '{ g = int((NR - 1) / 2); line[g] = line[g] " " $2 } END { for (i = 0; i in line; i++) print "G" i line[i] }' \
	f.map >pairs.genes
FAIL=0

# run <label> <final line expected on standard error>... -- <arguments>
run() {
	local label=$1 line
	shift
	local -a expect=()
	while [ "$1" != "--" ]; do
		expect+=("$1")
		shift
	done
	shift
	if ! "$BIN" "$@" --out "$label" >/dev/null 2>"$label.err"; then
		echo "FAIL: $label: the run failed"
		tail -5 "$label.err"
		FAIL=1
		return
	fi
	if grep -q $'\r' "$label.err"; then
		echo "FAIL: $label: standard error holds $(tr -cd '\r' <"$label.err" | wc -c) carriage returns"
		FAIL=1
	fi
	for line in "${expect[@]}"; do
		grep -qF -- "$line" "$label.err" || { echo "FAIL: $label: no line \"$line\" on standard error"; FAIL=1; }
	done
}

run pedigree "variants processed" "500/500 geneset processed..." -- \
	--ped f.ped --map f.map --sampvar fv.txt --pname Y --cname C1 --cor Kped.cor.gz --set pairs.genes --genetest --skato
run empirical "676/676 variants processed" "151/151 geneset processed..." "varinats tested" -- \
	--bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --skato --scoretest --thread 2
run frequency "1000/1000 variants processed" "samples retrieved" -- \
	--ped f.ped --map f.map --filfreq '<0.05'
exit $FAIL
