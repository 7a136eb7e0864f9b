#!/usr/bin/env bash
# The commands of the README's usage guide run as written on the example
# study: check_readme_commands.sh <torvel binary> <source folder>
#
# Every indented line of the section "Usage guide" that starts with "torvel"
# (joined with its "\" continuation lines) is one command; they run in order
# in a folder holding example/, "torvel" standing for the binary.  Each must
# end with status 0 and, as a gene-level run, write "<out>.gene.res" with a
# row for every gene of example/genes.txt.
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
SRC=$(cd "$2" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$SRC"/example/study.* "$SRC"/example/genes.txt "$WORK/"
cd "$WORK" || exit 1
FAIL=0

awk '/^## / { inside = ($0 ~ /^## Usage guide/) } inside' "$SRC/README.md" |
	awk '/^    torvel / || more { line = line (more ? " " : "") $0; more = sub(/\\$/, "", line);
		if (!more) { print line; line = "" } }' | sed 's/^ *//; s/  */ /g' >commands.txt
N=$(wc -l <commands.txt)
[ "$N" -ge 1 ] || { echo "FAIL: no command found in the usage guide of README.md"; exit 1; }
GENES=$(wc -l <genes.txt)
k=0
while read -r first args; do
	k=$((k + 1))
	[ "$first" = torvel ] || { echo "FAIL: command $k does not start with torvel"; FAIL=1; continue; }
	eval "set -- $args"
	"$BIN" "$@" >"run$k.out" 2>"run$k.err"
	rc=$?
	[ $rc -eq 0 ] || { echo "FAIL: exit $rc: torvel $args"; tail -4 "run$k.err"; FAIL=1; continue; }
	out=res
	while [ $# -gt 0 ]; do [ "$1" = --out ] && out=$2; shift; done
	rows=$(($(wc -l <"$out.gene.res" 2>/dev/null || echo 1) - 1))
	[ "$rows" -eq "$GENES" ] || { echo "FAIL: $out.gene.res has $rows rows, expected $GENES: torvel $args"; FAIL=1; continue; }
	echo "ok: torvel $args"
done <commands.txt
exit $FAIL
