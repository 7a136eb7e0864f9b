#!/usr/bin/env bash
# Runs one command-line golden case: run_case.sh <torvel binary> <case folder>
#
# A case folder holds:
#   args           the arguments, in shell-word syntax (quotes allowed)
#   exit           the expected exit status (default 0)
#   files/         copied into the fresh working folder before the run
#   cnf            copied beside the binary as TORVEL.cnf
#   stdin          fed to standard input (else /dev/null)
#   stderr         lines expected on standard error, in this order (colour codes removed)
#   stderr.absent  lines that must not appear on standard error
#   file.<name>    lines expected, in order, in the output file <name>
#   absent         names of files that must not exist after the run
# Expected lines are literal substrings of one output line; a line written
# "re:<regex>" is an extended regular expression instead.  Standard output
# must always stay empty: every console message goes to standard error.
set -u
BIN=$1
CASE=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin" "$WORK/run"
cp "$BIN" "$WORK/bin/torvel"
[ -f "$CASE/cnf" ] && cp "$CASE/cnf" "$WORK/bin/TORVEL.cnf"
[ -d "$CASE/files" ] && cp -r "$CASE/files/." "$WORK/run/"
ARGS=""
[ -f "$CASE/args" ] && ARGS=$(cat "$CASE/args")
eval "set -- $ARGS"
STDIN=/dev/null
[ -f "$CASE/stdin" ] && STDIN="$CASE/stdin"
(cd "$WORK/run" && "$WORK/bin/torvel" "$@" <"$STDIN" >"$WORK/stdout" 2>"$WORK/stderr.raw")
RC=$?
sed 's/\x1b\[[0-9;]*m//g' "$WORK/stderr.raw" >"$WORK/stderr"
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }

# Checks that the lines of $1 occur in file $2 in order.
match_in_order() {
	local expect=$1 actual=$2 line pos=0 n found
	while IFS= read -r line || [ -n "$line" ]; do
		[ -z "$line" ] && continue
		found=0
		n=0
		while IFS= read -r out || [ -n "$out" ]; do
			n=$((n + 1))
			[ $n -le $pos ] && continue
			if [[ $line == re:* ]]; then
				[[ $out =~ ${line#re:} ]] && found=1
			else
				[[ $out == *"$line"* ]] && found=1
			fi
			if [ $found = 1 ]; then pos=$n; break; fi
		done <"$actual"
		[ $found = 1 ] || fail "expected in $(basename "$actual") after line $pos: $line"
	done <"$expect"
}

EXPECT_RC=0
[ -f "$CASE/exit" ] && EXPECT_RC=$(tr -d '[:space:]' <"$CASE/exit")
[ "$RC" = "$EXPECT_RC" ] || fail "exit status $RC, expected $EXPECT_RC"
[ -s "$WORK/stdout" ] && fail "standard output is not empty"
[ -f "$CASE/stderr" ] && match_in_order "$CASE/stderr" "$WORK/stderr"
if [ -f "$CASE/stderr.absent" ]; then
	while IFS= read -r line || [ -n "$line" ]; do
		[ -z "$line" ] && continue
		grep -qF -- "$line" "$WORK/stderr" && fail "unexpected on standard error: $line"
	done <"$CASE/stderr.absent"
fi
for f in "$CASE"/file.*; do
	[ -e "$f" ] || continue
	name=${f##*/file.}
	if [ -f "$WORK/run/$name" ]; then
		match_in_order "$f" "$WORK/run/$name"
	else
		fail "output file $name was not written"
	fi
done
if [ -f "$CASE/absent" ]; then
	while IFS= read -r name || [ -n "$name" ]; do
		[ -z "$name" ] && continue
		[ -e "$WORK/run/$name" ] && fail "file $name should not exist"
	done <"$CASE/absent"
fi
if [ $FAIL = 1 ]; then
	echo "---- standard error ----"
	cat "$WORK/stderr"
	for f in "$WORK"/run/*.log; do [ -f "$f" ] && { echo "---- $(basename "$f") ----"; cat "$f"; }; done
	exit 1
fi
exit 0
