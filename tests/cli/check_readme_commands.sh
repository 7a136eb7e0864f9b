#!/usr/bin/env bash
# The command blocks of the README's usage guide run as written on the
# example study: check_readme_commands.sh <torvel binary> <source folder>
#
# A block is a run of lines indented by four spaces or more that follows an
# empty line, up to the next empty line, in the section "Usage guide" and
# its subsections; a block whose first line starts with "***" quotes a
# message of the program.  The blocks run in the README's order, each as a
# bash script that stops at its first failure, in a folder holding the
# example study, "torvel" standing for the binary.  Every torvel command of
# a gene-level test (--genetest) must write "<out>.gene.res" with a row for
# every gene of example/genes.txt.  The recipe that prefixes the family ID
# to every ID (--out unique) must give the table of the first command
# (--out result), which it runs on the same samples renamed.
# The block that converts the gene ranges of a BED file needs such a file:
# check_readme_conversions.sh runs it as written (cli.readme_conversions).
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
cp "$SRC"/example/study.* "$SRC"/example/genes.txt "$WORK/"
cd "$WORK" || exit 1

# The blocks, their indentation removed: blockN.txt for N = 1, 2, ...
awk '/^## / { inside = ($0 ~ /^## Usage guide/) } inside' "$SRC/README.md" |
	awk '/^ *$/ { if (block) close(file); block = 0; blank = 1; next }
		blank && /^    / { block = 1; file = "block" ++n ".txt"; match($0, /^ */); cut = RLENGTH }
		block { print substr($0, cut + 1) > file } { blank = 0 }'
GENES=$(wc -l <genes.txt)
RAN=0
for ((N = 1; ; N++)); do
	[ -f "block$N.txt" ] || break
	body=$(cat "block$N.txt")
	case $body in
	'***'*) continue ;;
	*genes.bed*) echo "ok: block $N is run by cli.readme_conversions: ${body:0:60}"; continue ;;
	esac
	printf 'torvel() { "%s" "$@"; }\nset -e\n' "$BIN" | cat - "block$N.txt" >"block$N.sh"
	if ! bash "block$N.sh" >"block$N.out" 2>&1; then
		fail "block $N of the usage guide fails: ${body:0:100}"
		grep -v '^---' "block$N.out" | tail -3
		continue
	fi
	RAN=$((RAN + 1))
	# Its gene-level runs: a row for every gene.
	while read -r cmd; do
		out=res
		eval "set -- $cmd"
		genetest=0
		while [ $# -gt 0 ]; do
			[ "$1" = --out ] && out=$2
			[ "$1" = --genetest ] && genetest=1
			shift
		done
		[ "$genetest" = 1 ] || continue
		rows=$(($(wc -l <"$out.gene.res" 2>/dev/null || echo 1) - 1))
		[ "$rows" -eq "$GENES" ] && echo "ok: $cmd" ||
			fail "$out.gene.res has $rows rows, expected $GENES: $cmd"
	done < <(awk '/^torvel / || more { line = line (more ? " " : "") $0; more = sub(/\\$/, "", line);
		if (!more) { print line; line = "" } }' "block$N.txt" | sed 's/  */ /g')
done
[ "$RAN" -ge 3 ] || fail "only $RAN command blocks of the usage guide ran"

# The recipe for IDs numbered within families: the example with every ID
# prefixed by its family's is the same study, and its table the same.
if [ ! -f unique.gene.res ]; then
	fail "the recipe that prefixes the family ID (--out unique) did not run"
elif cmp -s result.gene.res unique.gene.res; then
	echo "ok: the samples renamed by the recipe give the table of the example as it is"
else
	fail "the recipe's table differs from the example's: $(diff result.gene.res unique.gene.res | head -3 | tr '\n' ' ')"
fi
grep -q 'NOTE.*names \[520\] of its \[520\] samples by other IIDs' block*.out &&
	echo "ok: the recipe's run says what it checked of the renamed samples" ||
	fail "the recipe's run gives no NOTE of the samples it took as renamed"
exit $FAIL
