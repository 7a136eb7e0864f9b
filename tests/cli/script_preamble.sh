# Sourced first by the check scripts, with the torvel binary as its argument:
# the binary as an absolute path (BIN), this folder (HERE) and its data
# (DATA), a work folder removed at exit (WORK), and the failure flag FAIL
# with fail(), which prints a failure and sets it; check() runs the binary
# and checks its exit status and standard error, run() runs it after the
# script's base arguments $COMMON (a script with other needs defines its own).
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DATA=$HERE/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }
# check <label> <exit> <regex standard error must match> <regex it must not
# match, or -> <arguments...>: one run with --out <label>, its standard error
# in <label>.err.
check() { # label exit expected-regex absent-regex args...
	local label=$1 rc_want=$2 want=$3 absent=$4
	shift 4
	"$BIN" "$@" --out "$label" >/dev/null 2>"$label.err"
	local rc=$?
	[ "$rc" = "$rc_want" ] || { echo "FAIL: $label exit $rc, expected $rc_want"; tail -4 "$label.err"; FAIL=1; return; }
	grep -Eq -- "$want" "$label.err" || { echo "FAIL: $label lacks /$want/"; tail -4 "$label.err"; FAIL=1; return; }
	if [ "$absent" != - ] && grep -Eq -- "$absent" "$label.err"; then echo "FAIL: $label shows /$absent/"; FAIL=1; return; fi
	echo "ok: $label"
}
# run <out prefix> <arguments...>: the binary with $COMMON and the arguments,
# its console text in <out prefix>.err; 0 when the run succeeded, else a
# failure with its last line.
run() {
	local OUT=$1
	shift
	# shellcheck disable=SC2086
	"$BIN" $COMMON "$@" --out "$OUT" >/dev/null 2>"$OUT.err" && return 0
	fail "$OUT exited non-zero: $(grep -v '^---' "$OUT.err" | tail -1)"
	return 1
}
