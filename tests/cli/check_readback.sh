#!/usr/bin/env bash
# Files that one run writes for a later run read back to the same results:
# on the shared dataset famgenes, a gene-level run writes its estimates
# (poly.est.res), BLUPs (--makeblup), variant weights (--makeweight) and the
# eigendecomposition of the relatedness (--makeev); runs that read each of
# them back (--est, --est with --blup, --weight, --ev) write the same
# gene.res, byte for byte.  A dataset with two variants of one name writes
# a weight table that --weight reads back to the same weights.
#
#   check_readback.sh <torvel binary>
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
DATA=$(cd "$(dirname "$0")" && pwd)/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$DATA"/famgenes/* "$WORK/"
cd "$WORK" || exit 1
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }
COMMON="--bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --torvel --skat"

# run <out prefix> <args...>: 0 when the run succeeded (its console text in <out>.err).
run() {
	local OUT=$1
	shift
	# shellcheck disable=SC2086
	"$BIN" $COMMON "$@" --out "$OUT" >/dev/null 2>"$OUT.err" && return 0
	fail "$OUT exited non-zero: $(grep -v '^---' "$OUT.err" | tail -1)"
	return 1
}

run first --makeblup --makeweight --makeev || exit 1
for F in first.gene.res first.poly.est.res first.AI.blup first.weight.lst first.eigen.vect first.eigen.val; do
	[ -s "$F" ] || fail "the first run wrote no $F"
done
while IFS='|' read -r NAME ARGS; do
	# shellcheck disable=SC2086
	run "$NAME" $ARGS || continue
	cmp -s first.gene.res "$NAME.gene.res" ||
		fail "$NAME ($ARGS): gene.res differs from the first run's: $(diff first.gene.res "$NAME.gene.res" | sed -n 2p)"
done <<'RUNS'
est|--est first.poly.est.res
blup|--est first.poly.est.res --blup first.AI.blup
weight|--weight first.weight.lst
ev|--ev first
RUNS
grep -q "Cached eigendecomposition \[first.eigen.vect\] and \[first.eigen.val\] loaded" ev.err ||
	fail "the --ev run did not take the cache"

# Two variants named rs0001 (the second at 2000): the weight table tells them apart.
awk 'BEGIN { OFS = "\t" } $2 == "rs0002" { $2 = "rs0001" } { print }' f.bim >d.bim
cp f.bed d.bed && cp f.fam d.fam
"$BIN" --bed d --makeweight --out dupw >/dev/null 2>dupw.err || fail "--makeweight on the dataset with a shared name failed"
"$BIN" --bed d --weight dupw.weight.lst --makeweight --out dupr >/dev/null 2>dupr.err ||
	fail "--weight of a table with a shared name failed: $(grep -v '^---' dupr.err | tail -1)"
cmp -s dupw.weight.lst dupr.weight.lst || fail "the weights of a shared name do not read back"
[ "$(awk '$2 == "rs0001"' dupw.weight.lst | cut -f5 | sort -u | wc -l)" -eq 2 ] ||
	fail "the two variants of one name do not have weights of their own, so the check cannot tell them apart"

[ $FAIL -eq 0 ] && echo "PASS: estimates, BLUPs, weights and the eigen cache read back to the same results"
exit $FAIL
