#!/usr/bin/env bash
# Runs one command-line golden case: run_case.sh <torvel binary> <case folder>
#
# The program runs in a fresh working folder, with the binary copied into a
# folder of its own.  A case folder holds:
#   args           the arguments, in shell-word syntax (quotes allowed)
#   exit           the expected exit status (default 0)
#   data           shared input data of tests/cli/data, one entry a line:
#                    <dataset>              every file of tests/cli/data/<dataset>/
#                    <dataset>/<file>       that one file
#                    <dataset>/<file> <as>  that one file, named <as> in the run
#                  copied into the working folder before files/
#   files/         the case's own input files, copied into the working folder
#   cnf            copied beside the binary as TORVEL.cnf
#   stdin          fed to standard input (else /dev/null)
#   stderr         lines expected on standard error, in this order (colour codes removed)
#   stderr.absent  lines that must not appear on standard error
#   stderr.empty   (any content) standard error must be empty
#   file.<name>    lines expected, in order, in the output file <name>
#   table.<name>   the whole expected content of the output file <name>
#   tolerance      "<relative> [<absolute>]" for the numbers of every
#                  table.<name> (default 1e-6, absolute 1e-12); further lines
#                  "<column> <relative> [<absolute>]" set the tolerance of the
#                  column whose header cell (first row) is <column>
#   gzip           names of output files that must be gzip-compressed; their
#                  file.<name> and table.<name> checks see the decompressed text
#   absent         names of files that must not exist after the run
# Lines of file.<name> and stderr are literal substrings of one output line; a
# line written "re:<regex>" is an extended regular expression instead.
# A table.<name> passes only when the output has the same rows, each with the
# same cells and the same separators (runs of spaces and tabs) between them,
# and ends with a newline where the table does.  Cells that are both numbers
# are equal when |actual - expected| <= max(relative * |expected|, absolute);
# any other cell ("NA", "nan", names, codes) must be equal as text.
# Standard output must always stay empty: every console message goes to
# standard error.
set -u
BIN=$1
CASE=$2
DATA=$(cd "$(dirname "$0")" && pwd)/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin" "$WORK/run" "$WORK/plain"
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }

# Copies the shared data named in the case's "data" file into the run folder.
copy_data() {
	local entry as
	while read -r entry as || [ -n "$entry" ]; do
		[ -z "$entry" ] && continue
		if [ -d "$DATA/$entry" ]; then
			cp "$DATA/$entry"/* "$WORK/run/" || fail "shared data $entry cannot be copied"
		elif [ -f "$DATA/$entry" ]; then
			cp "$DATA/$entry" "$WORK/run/${as:-${entry##*/}}" || fail "shared data $entry cannot be copied"
		else
			fail "shared data $entry does not exist in $DATA"
		fi
	done <"$CASE/data"
}

# A hard link where the file system allows (the program finds TORVEL.cnf
# beside the path it was started by): copying the binary for every case
# costs more than many of the cases themselves.
ln "$BIN" "$WORK/bin/torvel" 2>/dev/null || cp "$BIN" "$WORK/bin/torvel"
[ -f "$CASE/cnf" ] && cp "$CASE/cnf" "$WORK/bin/TORVEL.cnf"
[ -f "$CASE/data" ] && copy_data
[ -d "$CASE/files" ] && cp -r "$CASE/files/." "$WORK/run/"
ARGS=""
[ -f "$CASE/args" ] && ARGS=$(cat "$CASE/args")
eval "set -- $ARGS"
STDIN=/dev/null
[ -f "$CASE/stdin" ] && STDIN="$CASE/stdin"
(cd "$WORK/run" && "$WORK/bin/torvel" "$@" <"$STDIN" >"$WORK/stdout" 2>"$WORK/stderr.raw")
RC=$?
sed 's/\x1b\[[0-9;]*m//g' "$WORK/stderr.raw" >"$WORK/stderr"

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

# Compares the whole table $2 (the output file $3) with the expected table $1;
# prints one FAIL line per difference (at most ten) and returns 1 on any.
compare_table() {
	local expect=$1 actual=$2 name=$3 rel=1e-6 abs= columns=
	if [ -f "$CASE/tolerance" ]; then
		read -r rel abs <"$CASE/tolerance"
		columns=$(tail -n +2 "$CASE/tolerance")
	fi
	abs=${abs:-1e-12}
	if [ -s "$expect" ] && [ -s "$actual" ] && [ "$(tail -c 1 "$expect" | od -An -c)" != "$(tail -c 1 "$actual" | od -An -c)" ]; then
		echo "FAIL: table $name: the last line ends differently (newline)"
		return 1
	fi
	awk -v EXPECT="$expect" -v name="$name" -v rel="$rel" -v abs="$abs" -v columns="$columns" '
	function cells(line, c, s,   n) {
		n = 0
		while (match(line, /[ \t]+/)) {
			c[++n] = substr(line, 1, RSTART - 1)
			s[n] = substr(line, RSTART, RLENGTH)
			line = substr(line, RSTART + RLENGTH)
		}
		c[++n] = line
		return n
	}
	function isnum(x) { return x ~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$/ }
	function report(msg) { if (++bad <= 10) print "FAIL: table " name " " msg }
	function absval(x) { return x < 0 ? -x : x }
	BEGIN {
		while ((getline line < EXPECT) > 0) want[++nw] = line
		# Per-column tolerances, by the header cell of the expected table.
		nc = split(columns, spec, "\n")
		for (j = 1; j <= nc; j++) {
			if (split(spec[j], f, /[ \t]+/) < 2) continue
			colrel[f[1]] = f[2]
			colabs[f[1]] = f[3] == "" ? 1e-12 : f[3]
		}
		k = cells(want[1], head, hs)
		for (i = 1; i <= k; i++) if (head[i] in colrel) { crel[i] = colrel[head[i]]; cabs[i] = colabs[head[i]] }
	}
	{ got[++ng] = $0 }
	END {
		if (ng != nw) report("has " ng " rows, expected " nw)
		n = ng < nw ? ng : nw
		for (r = 1; r <= n; r++) {
			k = cells(want[r], wc, ws)
			m = cells(got[r], gc, gs)
			if (m != k) { report("row " r ": " m " columns, expected " k ": " got[r]); continue }
			for (i = 1; i <= k; i++) {
				if (i < k && gs[i] != ws[i]) report("row " r ": separator after column " i " differs: " got[r])
				if (isnum(wc[i]) && isnum(gc[i])) {
					trel = (i in crel) ? crel[i] : rel
					tabs = (i in crel) ? cabs[i] : abs
					tol = trel * absval(wc[i] + 0)
					if (tol < tabs + 0) tol = tabs + 0
					if (absval(gc[i] - wc[i]) > tol) report("row " r " column " i ": " gc[i] ", expected " wc[i])
				} else if (gc[i] != wc[i]) report("row " r " column " i ": \"" gc[i] "\", expected \"" wc[i] "\"")
			}
		}
		for (r = n + 1; r <= ng; r++) report("extra row " r ": " got[r])
		for (r = n + 1; r <= nw; r++) report("missing row " r ": " want[r])
		if (bad > 10) print "FAIL: table " name ": " (bad - 10) " more differences"
		exit (bad > 0 ? 1 : 0)
	}' "$actual"
}

EXPECT_RC=0
[ -f "$CASE/exit" ] && EXPECT_RC=$(tr -d '[:space:]' <"$CASE/exit")
[ "$RC" = "$EXPECT_RC" ] || fail "exit status $RC, expected $EXPECT_RC"
[ -s "$WORK/stdout" ] && fail "standard output is not empty"
[ -f "$CASE/stderr" ] && match_in_order "$CASE/stderr" "$WORK/stderr"
[ -f "$CASE/stderr.empty" ] && [ -s "$WORK/stderr.raw" ] && fail "standard error is not empty"
if [ -f "$CASE/stderr.absent" ]; then
	while IFS= read -r line || [ -n "$line" ]; do
		[ -z "$line" ] && continue
		grep -qF -- "$line" "$WORK/stderr" && fail "unexpected on standard error: $line"
	done <"$CASE/stderr.absent"
fi
# Outputs listed in "gzip" must be gzip-compressed; the checks read them
# decompressed, from $WORK/plain.
if [ -f "$CASE/gzip" ]; then
	while IFS= read -r name || [ -n "$name" ]; do
		[ -z "$name" ] && continue
		if [ ! -f "$WORK/run/$name" ]; then
			fail "output file $name was not written"
		elif [ "$(head -c 2 "$WORK/run/$name" | od -An -tx1 | tr -d ' \n')" != 1f8b ]; then
			fail "output file $name is not gzip-compressed"
		elif ! gzip -dc <"$WORK/run/$name" >"$WORK/plain/$name"; then
			fail "output file $name does not decompress"
		fi
	done <"$CASE/gzip"
fi
for f in "$CASE"/file.* "$CASE"/table.*; do
	[ -e "$f" ] || continue
	kind=${f##*/}
	kind=${kind%%.*}
	name=${f##*/"$kind".}
	if [ -f "$WORK/plain/$name" ]; then
		text=$WORK/plain/$name
	elif [ -f "$CASE/gzip" ] && grep -qxF -- "$name" "$CASE/gzip"; then
		continue # already reported
	elif [ -f "$WORK/run/$name" ]; then
		text=$WORK/run/$name
	else
		fail "output file $name was not written"
		continue
	fi
	if [ "$kind" = file ]; then
		match_in_order "$f" "$text"
	else
		compare_table "$f" "$text" "$name" || FAIL=1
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
