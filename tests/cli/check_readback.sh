#!/usr/bin/env bash
# Files that one run writes for a later run read back to the same results:
# on the shared dataset famgenes, a gene-level run writes its estimates
# (poly.est.res), BLUPs (--makeblup), variant weights (--makeweight) and the
# eigendecomposition of the relatedness (--makeev); runs that read each of
# them back (--est, --est with --blup, --weight, --ev) write the same
# gene.res, byte for byte.  Every gene test does so under --est and under
# --est --blup: the own test, SKAT, SKAT-O of a quantitative trait, pedgene,
# CMC and collapsing on one trait, --mthom and --mthet on two and three
# traits, on the autosomal genes of famgenes and the X-chromosome genes of
# famx, and the X form (--torvelx).  A BLUP file that lacks samples of the
# dataset leaves them out with a WARNING that counts them, and a BLUP,
# estimate or weight file cut short inside its last line is refused.  Runs that read
# with --cor the relatedness that --makecor wrote (the pedigree's as a matrix
# and as pairs, a loaded one as "alt.cor", the empirical one) write the same
# gene.res too.  A dataset with two variants of one name writes
# a weight table that --weight reads back to the same weights.
#
#   check_readback.sh <torvel binary>
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$DATA"/famgenes/* "$WORK/"
mkdir "$WORK/x" && cp "$DATA"/famx/* "$WORK/x/"
cd "$WORK" || exit 1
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

# Each set of gene tests: a run that writes its estimates and BLUPs, and
# runs that read them back (--est, --est --blup) with the same table.
# <name>|<dataset and phenotypes>|<tests>
while IFS='|' read -r NAME DATASET TESTS; do
	# shellcheck disable=SC2086
	if ! "$BIN" $DATASET --genetest $TESTS --makeblup --out "$NAME.write" >/dev/null 2>"$NAME.write.err"; then
		fail "$NAME ($TESTS): the run writing the BLUPs failed: $(grep -v '^---' "$NAME.write.err" | tail -1)"
		continue
	fi
	for READ in "--est $NAME.write.poly.est.res" "--est $NAME.write.poly.est.res --blup $NAME.write.AI.blup"; do
		# shellcheck disable=SC2086
		if ! "$BIN" $DATASET --genetest $TESTS $READ --out "$NAME.read" >/dev/null 2>"$NAME.read.err"; then
			fail "$NAME ($TESTS $READ): the run reading the files failed: $(grep -v '^---' "$NAME.read.err" | tail -1)"
			continue
		fi
		cmp -s "$NAME.write.gene.res" "$NAME.read.gene.res" ||
			fail "$NAME ($TESTS $READ): gene.res differs in $(diff "$NAME.write.gene.res" "$NAME.read.gene.res" |
				grep -c '^<') rows, e.g. $(diff "$NAME.write.gene.res" "$NAME.read.gene.res" | sed -n 2p)"
	done
done <<'SETS'
own|--bed f --sampvar f.pheno --set genes.txt --pname Q1|--torvel --skat --pedgene --maketorvel
skato|--bed f --sampvar f.pheno --set genes.txt --pname Q1|--skato --skat --pedgene
binary|--bed f --sampvar f.pheno --set genes.txt --pname B|--torvel --skat --pedgene
mthom|--bed f --sampvar f.pheno --set genes.txt --pname Q1,Q2|--mthom --skat
mthet|--bed f --sampvar f.pheno --set genes.txt --pname Q1,Q2,Q3|--mthet
mthom-own|--bed f --sampvar f.pheno --set genes.txt --pname Q1,Q2,Q3|--mthom --torvel --pedgene
mthet-own|--bed f --sampvar f.pheno --set genes.txt --pname Q1,Q2|--mthet --torvel --skat
x-own|--bed x/x --sampvar x/x.pheno --set x/genes.txt --kinship --pname Q|--torvel --skat --pedgene
x-skato|--bed x/x --sampvar x/x.pheno --set x/genes.txt --kinship --pname Q|--skato --skat
x-mthom|--bed x/x --sampvar x/x.pheno --set x/genes.txt --kinship --pname Q,Q2|--mthom
x-mthet|--bed x/x --sampvar x/x.pheno --set x/genes.txt --kinship --pname Q,Q2|--mthet --skat
x-torvelx|--bed x/x --sampvar x/x.pheno --set x/genes.txt --kinship --x2 --pname Q|--torvelx
SETS

# A BLUP file of other samples: the three samples it lacks lose their
# phenotypes, with a WARNING that counts them, and every gene's NSAMP falls by 3.
awk 'NR <= 4 { next } { print }' first.AI.blup >short.blup
sed -n 1p first.AI.blup | cat - short.blup >fewer.blup
if run fewer --est first.poly.est.res --blup fewer.blup; then
	grep -q "WARNING.*\[3\] samples with a phenotype have no line in BLUP file \[fewer.blup\]" fewer.log ||
		fail "a BLUP file that lacks three samples gives no WARNING counting them"
	paste first.gene.res fewer.gene.res | awk -F'\t' -v h="$(head -1 first.gene.res | awk -F'\t' '{ print NF }')" '
		NR > 1 && $3 != $(h + 3) + 3 { bad = 1 } END { exit bad }' ||
		fail "the samples the BLUP file lacks are not the three that NSAMP loses"
fi

# A file cut short inside its last line (as a run stopped while writing it
# left it, before files were written under a temporary name) holds a cut
# value there, which reads as a number: the reading run refuses the file,
# naming it and its last line, whether the cut takes digits of the value or
# only the line end.  <label>|<file>|<bytes cut from its end>|<options that the cut file follows>
while IFS='|' read -r NAME FILE CUT OPTION; do
	head -c -"$CUT" "$FILE" >"$NAME.cut"
	# shellcheck disable=SC2086
	"$BIN" $COMMON $OPTION "$NAME.cut" --out "$NAME" >/dev/null 2>"$NAME.err"
	RC=$?
	[ $RC = 1 ] || fail "$NAME: a file cut inside its last line was read (exit status $RC)"
	grep -Eq "file \[$NAME.cut\] error : its last line, line $(wc -l <"$FILE"), has no line end" "$NAME.err" ||
		fail "$NAME: the refusal does not name the file and its last line: $(grep -v '^---' "$NAME.err" | tail -1)"
done <<'CUTS'
blup_digits|first.AI.blup|5|--est first.poly.est.res --blup
blup_line_end|first.AI.blup|1|--est first.poly.est.res --blup
estimate_digits|first.poly.est.res|4|--est
estimate_line_end|first.poly.est.res|1|--est
weight_digits|first.weight.lst|4|--weight
weight_line_end|first.weight.lst|1|--weight
CUTS

# Two variants named rs0001 (the second at 2000): the weight table tells them apart.
awk 'BEGIN { OFS = "\t" } $2 == "rs0002" { $2 = "rs0001" } { print }' f.bim >d.bim
cp f.bed d.bed && cp f.fam d.fam
"$BIN" --bed d --makeweight --out dupw >/dev/null 2>dupw.err || fail "--makeweight on the dataset with a shared name failed"
"$BIN" --bed d --weight dupw.weight.lst --makeweight --out dupr >/dev/null 2>dupr.err ||
	fail "--weight of a table with a shared name failed: $(grep -v '^---' dupr.err | tail -1)"
cmp -s dupw.weight.lst dupr.weight.lst || fail "the weights of a shared name do not read back"
[ "$(awk '$2 == "rs0001"' dupw.weight.lst | cut -f5 | sort -u | wc -l)" -eq 2 ] ||
	fail "the two variants of one name do not have weights of their own, so the check cannot tell them apart"

# The relatedness that --makecor writes reads back with --cor to the run's own
# gene table, byte for byte: its text forms hold every digit.  The first ten
# families of famgenes joined over generations (brother-sister matings, and a
# mother from two generations up) give values that need more than six digits
# (0.03515625); the empirical relatedness of famgenes, more than eleven.
awk '{ f = substr($1, 2) + 0
	if ($1 ~ /^F/ && f >= 2 && f <= 10) {
		if ($2 ~ /_P$/) { $3 = sprintf("F%02d_C1", f - 1); $4 = sprintf("F%02d_C2", f - 1) }
		if ($2 ~ /_M$/ && f % 3 == 0) { $3 = sprintf("F%02d_C1", f - 2); $4 = sprintf("F%02d_C2", f - 2) }
		$1 = "F01"
	}
	print }' f.fam >deep.fam
awk 'NR > 1 && $1 ~ /^F/ && substr($1, 2) + 0 >= 2 && substr($1, 2) + 0 <= 10 { $1 = "F01" } { print }' f.pheno >deep.pheno
cp f.bed deep.bed && cp f.bim deep.bim
# The runs name their dataset: run() takes these gene tests in place of COMMON.
RELATED="--pname Q1 --set genes.txt --genetest --torvel --skat --skato"
COMMON=$RELATED run kin --bed deep --sampvar deep.pheno --kinship --makecor &&
	COMMON=$RELATED run kinpair --bed deep --sampvar deep.pheno --kinship --makecor --corpair &&
	COMMON=$RELATED run emp --bed f --sampvar f.pheno --makecor || exit 1
grep -q '0\.03515625' kin.theo.cor || fail "the deep pedigree has no value beyond six digits, so the check cannot tell"
while IFS='|' read -r NAME FIRST ARGS; do
	# shellcheck disable=SC2086
	COMMON=$RELATED run "$NAME" $ARGS || continue
	cmp -s "$FIRST.gene.res" "$NAME.gene.res" ||
		fail "$NAME ($ARGS): gene.res differs from $FIRST's: $(diff "$FIRST.gene.res" "$NAME.gene.res" | sed -n 2p)"
done <<'RUNS'
theo|kin|--bed deep --sampvar deep.pheno --cor kin.theo.cor --kinship --makecor
theopair|kin|--bed deep --sampvar deep.pheno --cor kinpair.theo.cor --kinship
alt|kin|--bed deep --sampvar deep.pheno --cor theo.alt.cor --kinship
empi|emp|--bed f --sampvar f.pheno --cor emp.empi.cor
RUNS

[ $FAIL -eq 0 ] && echo "PASS: estimates, BLUPs (every gene test), weights, the eigen cache and the written relatedness read back to the same results"
exit $FAIL
