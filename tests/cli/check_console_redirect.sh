#!/usr/bin/env bash
# Standard error redirected to a file or a pipe holds whole plain lines only:
# check_console_redirect.sh <torvel binary>
#
# Progress updates end in a carriage return and are drawn over in place on a
# terminal; in a file they would pile onto one physical line.  Colours and
# underlining are escape sequences that only a terminal draws.  With standard
# error redirected, every run below must leave no carriage return and no
# escape sequence there, and still write each step's final line.  Runs:
#   - gene test on polyfam (600 samples in families, PED input, the pedigree
#     relatedness from a file, the null model, 500 genes of two variants);
#   - gene test on famgenes (BED input, the empirical relatedness and the
#     score test, 151 genes, two threads);
#   - a frequency pass on polyfam (allele frequencies and a frequency filter).
# Then the frequency pass with standard error into a pipe (plain lines), and
# on a terminal made by script(1) (underlined names, coloured tags); the log
# holds no escape sequence in any of them.
. "$(dirname "$0")/script_preamble.sh" "$1"
cd "$WORK" || exit 1
cp "$HERE"/data/polyfam/* "$HERE"/data/famgenes/* .
awk '{ g = int((NR - 1) / 2); line[g] = line[g] " " $2 } END { for (i = 0; i in line; i++) print "G" i line[i] }' \
	f.map >pairs.genes

# plain <label> <file>: the file holds no escape sequence.
plain() {
	if grep -q $'\033' "$2"; then
		echo "FAIL: $1: $2 holds $(grep -c $'\033' "$2") lines with escape sequences"
		FAIL=1
	fi
}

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
	plain "$label" "$label.err"
	for line in "${expect[@]}"; do
		grep -qF -- "$line" "$label.err" || { echo "FAIL: $label: no line \"$line\" on standard error"; FAIL=1; }
	done
}

run pedigree "variants processed" "500/500 geneset processed..." -- \
	--ped f.ped --map f.map --sampvar fv.txt --pname Y --cname C1 --cor Kped.cor.gz --set pairs.genes --genetest --skato
run empirical "676/676 variants processed" "151/151 geneset processed..." "variants tested" -- \
	--bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --skato --scoretest --thread 2
run frequency "1000/1000 variants processed" "samples retrieved" -- \
	--ped f.ped --map f.map --filfreq '<0.05'
for label in pedigree empirical frequency; do plain "$label" "$label.log"; done

FREQ=("$BIN" --ped f.ped --map f.map --filfreq '<0.05')
# Standard output to /dev/null, standard error into the pipe.
{ "${FREQ[@]}" --out pipe 2>&1 >/dev/null || echo "the run failed"; } | cat >pipe.err
grep -qF "1000/1000 variants processed" pipe.err || { echo "FAIL: pipe: no final line on standard error"; FAIL=1; }
grep -qF "the run failed" pipe.err && { echo "FAIL: pipe: the run failed"; FAIL=1; }
plain pipe pipe.err
plain pipe pipe.log

# script(1) gives the program a terminal as its standard output and error.
if command -v script >/dev/null; then
	printf -v CMD '%q ' "${FREQ[@]}" --out tty
	if ! script -qec "$CMD" /dev/null </dev/null >tty.out 2>&1; then
		echo "FAIL: terminal: the run failed"
		FAIL=1
	fi
	grep -qF $'\033[4m[forAllVariant_equal]\033[0m 1000/1000 variants processed' tty.out ||
		{ echo "FAIL: terminal: no underlined step line"; FAIL=1; }
	grep -qF $'\033[0;36m [OUTPUT]\033[0m Execution log is exported' tty.out ||
		{ echo "FAIL: terminal: no coloured OUTPUT tag"; FAIL=1; }
	plain terminal tty.log
else
	echo "NOTE: script(1) is not installed: the terminal run is skipped"
fi
exit $FAIL
