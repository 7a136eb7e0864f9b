# Sourced first by the check scripts, with the torvel binary as its argument:
# the binary as an absolute path (BIN), this folder (HERE) and its data
# (DATA), a work folder removed at exit (WORK), and the failure flag FAIL
# with fail(), which prints a failure and sets it.
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DATA=$HERE/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }
