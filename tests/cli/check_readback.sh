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
# famx, and the X form (--torvelx).  A saved fit records its fixed effects,
# and a run of other covariates refuses it.  Under --nolmm a run's own
# estimates read back to its table, and a BLUP file is refused with the
# reason.  A BLUP file records the relatedness of its fit, and a run on
# another relatedness (a --cor file of another fit, the pedigree's for a fit
# on the estimated one) refuses it.  A BLUP file that lacks samples of the dataset leaves them out with
# a WARNING that counts them, and a BLUP, estimate or weight file cut short
# inside its last line is refused, as are the relatedness files in every
# form; an eigen cache so cut is not used.  Runs that read with --cor the relatedness that
# --makecor wrote (the pedigree's, the hybrid, the empirical one, under
# --cordiag1, the identity of --indep; as a matrix, pairs, EMMA_KIN and GRM,
# and a loaded one as "alt.cor") write the same gene.res too (the GRM to
# single precision), and so do the X-chromosome genes of famx and "related"
# under --x2 with the X form (--torvelx), for every relatedness file written
# there: the relatedness of the run as read or formed, which --x2 leaves the
# autosomes', so that --cor of it with the same options forms the same
# X-chromosome relatedness (the GRM holds single-precision floats: its
# gene.res agrees to 1e-5 of each p-value).  The hybrid relatedness reads
# back byte for byte also where it has an eigenvalue under the rounding
# that six-digit cells would carry, under the null model and --nolmm.  A dataset with two variants of
# one name writes a weight table that --weight reads back to the same
# weights.  The options that write these files change no result (on xindef
# too, whose indefinite relatedness gives some X kernels a negative burden
# variance).
#
#   check_readback.sh <torvel binary>
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$DATA"/famgenes/* "$WORK/"
mkdir "$WORK/x" && cp "$DATA"/famx/* "$WORK/x/"
mkdir "$WORK/r" && cp "$DATA"/related/r.* "$WORK/r/"
cd "$WORK" || exit 1
# The base arguments of run() (the preamble's).
COMMON="--bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --torvel --skat"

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

# Estimates rewritten at six significant digits, as a "%g" writer or a
# spreadsheet keeps them, with the record of the fit's fixed effects and
# without it (a file of an earlier version): the fixed effects agree with
# the run's at the digits the file prints, so the file is read without a
# WARNING (and not refused), and the table agrees with the run's own to the
# rounding; beta_1 three units of its last digit off is still told (with
# the record) and refused (without).  Both were once told or refused,
# though every printed digit agreed.  The covariate C, made from Q1, has a
# beta_1 of 1.0000043 (printed "1", within 5e-6 of it) and a small standard
# error.
awk 'NR == 1 { print $0, "C"; next } { printf "%s %.6f\n", $0, ($3 == -9 || $4 == -9) ? -9 : ($3 + 0.1 * ($4 - 5)) / 1.0144193 }' \
	f.pheno >fc.pheno
SIX="--bed f --sampvar fc.pheno --pname Q1 --cname C --set genes.txt --genetest --torvel"
# shellcheck disable=SC2086
"$BIN" $SIX --out six >/dev/null 2>six.err || fail "the run with a covariate failed"
awk -F'\t' -v OFS='\t' '$1 !~ /^(ESTNAME|ESTMETHOD|FIXED_EFFECTS)$/ { for (i = 2; i <= NF; i++) if ($i != "NA") $i = sprintf("%.6g", $i) } 1' \
	six.poly.est.res >six.est
grep -v '^FIXED_EFFECTS' six.est >six.norecord.est
awk -F'\t' -v OFS='\t' '$1 == "beta_1" { $2 = sprintf("%.6g", $2 + 3 * 10 ^ (int(log($2 < 0 ? -$2 : $2) / log(10) + 100) - 100 - 5)) } 1' \
	six.est >six.off.est
grep -v '^FIXED_EFFECTS' six.off.est >six.off.norecord.est
[ "$(awk '$1 == "beta_1" { print $2 }' six.est)" != "$(awk '$1 == "beta_1" { print $2 }' six.off.est)" ] ||
	fail "beta_1 of the six-digit file was not moved"
OTHER='fitted on other samples, phenotype values or relatedness'
for F in six six.norecord; do
	# shellcheck disable=SC2086
	"$BIN" $SIX --est "$F.est" --out "$F.read" >/dev/null 2>"$F.read.err" || { fail "--est $F.est: refused: $(grep -v '^---' "$F.read.err" | tail -1)"; continue; }
	! grep -q "$OTHER" "$F.read.err" || fail "--est $F.est: told that it was fitted otherwise"
	paste six.gene.res "$F.read.gene.res" | awk -F'\t' '
		function num(x) { return x ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
		{ h = NF / 2; for (i = 1; i <= h; i++) { a = $i; b = $(i + h)
			if (num(a) && num(b)) { d = a - b; if (d < 0) d = -d; m = a < 0 ? -a : a; if (d > 1e-3 * m && d > 1e-5) bad = 1 }
			else if (a != b) bad = 1 } }
		END { exit bad }' || fail "--est $F.est: the table is not the run's own to the estimates' six digits"
done
# shellcheck disable=SC2086
"$BIN" $SIX --est six.off.est --out six.off >/dev/null 2>six.off.err && grep -q "WARNING.*beta_1.*$OTHER" six.off.err ||
	fail "--est six.off.est: beta_1 off by three units of its last digit is not told"
# shellcheck disable=SC2086
! "$BIN" $SIX --est six.off.norecord.est --out six.off.norecord >/dev/null 2>six.off.norecord.err &&
	grep -q "does not record the fixed effects of its fit.*its beta_1 of phenotype \[Q1\]" six.off.norecord.err ||
	fail "--est six.off.norecord.est: beta_1 off by three units of its last digit is not refused"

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

# Under --nolmm the gene tests read no null model.  A run that writes its
# estimates and BLUPs (--makeblup fits the model for the files) and a run
# that reads the estimates back write the same table: the estimates change
# nothing, with a WARNING that says so, but for SKAT-O of one quantitative
# trait, which takes the model's variances from them.  A BLUP file would
# change the phenotype that --nolmm tests as it is: it is refused, with why.
# <name>|<dataset and phenotypes>|<tests>|<whether --est changes nothing>
while IFS='|' read -r NAME DATASET TESTS IDLE; do
	# shellcheck disable=SC2086
	if ! "$BIN" $DATASET --genetest --nolmm $TESTS --makeblup --out "$NAME.nolmm" >/dev/null 2>"$NAME.nolmm.err"; then
		fail "$NAME --nolmm ($TESTS): the run writing the fit failed: $(grep -v '^---' "$NAME.nolmm.err" | tail -1)"
		continue
	fi
	# shellcheck disable=SC2086
	if "$BIN" $DATASET --genetest --nolmm $TESTS --est "$NAME.nolmm.poly.est.res" --out "$NAME.nolmm.est" >/dev/null \
		2>"$NAME.nolmm.est.err"; then
		cmp -s "$NAME.nolmm.gene.res" "$NAME.nolmm.est.gene.res" ||
			fail "$NAME --nolmm ($TESTS --est): gene.res differs in $(diff "$NAME.nolmm.gene.res" "$NAME.nolmm.est.gene.res" |
				grep -c '^<') rows, e.g. $(diff "$NAME.nolmm.gene.res" "$NAME.nolmm.est.gene.res" | sed -n 2p)"
		WARNED=no
		grep -q 'WARNING.*Option \[--est\] changes nothing in this run: under --nolmm the gene-level tests take the phenotype as it is' \
			"$NAME.nolmm.est.err" && WARNED=yes
		[ "$WARNED" = "$IDLE" ] || fail "$NAME --nolmm ($TESTS --est): WARNING that --est changes nothing: $WARNED, expected $IDLE"
	else
		fail "$NAME --nolmm ($TESTS --est): the run reading the estimates failed: $(grep -v '^---' "$NAME.nolmm.est.err" | tail -1)"
	fi
	# shellcheck disable=SC2086
	"$BIN" $DATASET --genetest --nolmm $TESTS --est "$NAME.nolmm.poly.est.res" --blup "$NAME.nolmm.AI.blup" \
		--out "$NAME.nolmm.blup" >/dev/null 2>"$NAME.nolmm.blup.err" &&
		fail "$NAME --nolmm ($TESTS --est --blup): a BLUP file under --nolmm was taken"
	grep -q -- '--blup subtracts a saved fit (its fixed part and BLUP) from the phenotypes, but under --nolmm the gene-level tests take the phenotype as it is' \
		"$NAME.nolmm.blup.err" || fail "$NAME --nolmm ($TESTS --est --blup): the refusal does not say why"
	[ -e "$NAME.nolmm.blup.gene.res" ] && fail "$NAME --nolmm ($TESTS --est --blup): a gene table was written"
done <<'SETS'
own|--bed f --sampvar f.pheno --set genes.txt --pname Q1 --cname Q2 --kinship|--torvel --skat --pedgene|yes
binary|--bed f --sampvar f.pheno --set genes.txt --pname B --cname Q2 --kinship|--torvel --skat --pedgene|yes
skato|--bed f --sampvar f.pheno --set genes.txt --pname Q1 --kinship|--skato --skat|no
mthom|--bed f --sampvar f.pheno --set genes.txt --pname Q1,Q2 --cname Q3 --kinship|--mthom --skat|yes
mthet|--bed f --sampvar f.pheno --set genes.txt --pname Q1,Q2,Q3 --kinship|--mthet|yes
x-own|--bed x/x --sampvar x/x.pheno --set x/genes.txt --kinship --pname Q|--torvel --skat|yes
SETS

# A BLUP file of other samples: the three samples it lacks lose their
# phenotypes, with a WARNING that counts them, and every gene's NSAMP falls by 3.
# (After its first two lines, the fixed effects of the fit and the header.)
awk '/^#/ { print; next } { n++ } n == 1 || n > 4' first.AI.blup >fewer.blup
if run fewer --est first.poly.est.res --blup fewer.blup; then
	grep -q "WARNING.*\[3\] samples with a phenotype and every covariate have no line in BLUP file \[fewer.blup\]" fewer.log ||
		fail "a BLUP file that lacks three samples gives no WARNING counting them"
	paste first.gene.res fewer.gene.res | awk -F'\t' -v h="$(head -1 first.gene.res | awk -F'\t' '{ print NF }')" '
		NR > 1 && $3 != $(h + 3) + 3 { bad = 1 } END { exit bad }' ||
		fail "the samples the BLUP file lacks are not the three that NSAMP loses"
fi

# A saved fit records its fixed effects (FIXED_EFFECTS in the estimates,
# "#FIXED_EFFECTS" first in the BLUP file), and a run of other covariates
# refuses it, naming both sets; the run of the same covariates reads it back
# to its own table.  A file without the record (of an earlier version) is
# read: the estimates when their fixed effects are those that their
# variances give on the run's data (else refused), the BLUPs with a WARNING
# that they cannot be checked.  Estimates whose fixed effects were changed
# (beta_1 set to 123) get a WARNING, and the run takes its own.
# <name>|<covariates of the fit>|<arguments of the run reading it>|<exit>|<message, - none>
COV="--bed f --sampvar f.pheno --pname Q1 --kinship --set genes.txt --genetest --torvel --skat"
# shellcheck disable=SC2086
"$BIN" $COV --cname Q2 --makeblup --out fitq2 >/dev/null 2>fitq2.err &&
	"$BIN" $COV --makeblup --out fit0 >/dev/null 2>fit0.err || fail "the fits with and without covariates cannot be made"
grep -q $'^FIXED_EFFECTS\tintercept,Q2$' fitq2.poly.est.res || fail "the estimates do not record the fit's fixed effects"
[ "$(head -1 fitq2.AI.blup)" = $'#FIXED_EFFECTS\tintercept,Q2' ] || fail "the BLUP file does not record the fit's fixed effects"
grep -v '^FIXED_EFFECTS' fitq2.poly.est.res >old.est
grep -v '^#' fitq2.AI.blup >old.blup
grep -v '^#RELATEDNESS' fitq2.AI.blup >norelated.blup
# A fit on the relatedness estimated from the genotypes, which it writes:
# its BLUPs go with that relatedness only, the pedigree's fit with the
# pedigree's (these runs take --kinship).
"$BIN" --bed f --sampvar f.pheno --pname Q1 --cname Q2 --makeblup --makecor --out fitemp >/dev/null 2>fitemp.err ||
	fail "the fit on the estimated relatedness cannot be made: $(tail -1 fitemp.err)"
grep -Eq $'^#RELATEDNESS\tsamples=[0-9]+;trace=[^;]+;probe_by_iid=[^,]+,[^,]+,[^,]+,[^,]+$' fitemp.AI.blup ||
	fail "the BLUP file does not record the relatedness of its fit: $(sed -n 2p fitemp.AI.blup)"
"$BIN" $COV --cname Q2 --cor fitemp.empi.cor --blup fitemp.AI.blup --out empboth >/dev/null 2>empboth.err ||
	fail "the BLUPs of the fit on the estimated relatedness with that relatedness are refused: $(grep -v '^---' empboth.err | tail -1)"
# The lines of a BLUP file are found by IID, in any order: the record of the
# fit's relatedness is the same whatever the order of its lines, so the
# file with its sample lines reversed or sorted by IID is the same fit (the
# same table), and is still refused with another relatedness.
reorder() { # <file> <command that orders the sample lines>
	grep '^#' "$1"
	grep -v '^#' "$1" | head -1
	grep -v '^#' "$1" | tail -n +2 | $2
}
reorder fitemp.AI.blup tac >emprev.blup
"$BIN" $COV --cname Q2 --cor fitemp.empi.cor --blup emprev.blup --out emprev >/dev/null 2>emprev.err ||
	fail "the BLUPs of the fit on the estimated relatedness, lines reversed, are refused: $(grep -v '^---' emprev.err | tail -1)"
cmp -s empboth.gene.res emprev.gene.res || fail "the BLUP file with its lines reversed gives another gene.res"
reorder fitq2.AI.blup tac >fitq2rev.blup
reorder fitq2.AI.blup "sort -k2,2r" >fitq2sorted.blup
# The record that the version before wrote for fitq2's fit holds a probe by
# line: read in the file's order, and in the run's sample order (the fit's)
# when the lines were reordered since.
awk 'NR == 2 { print "#RELATEDNESS\tsamples=225;trace=225;probe=72.769004243139236"; next } 1' fitq2.AI.blup >oldrecord.blup
reorder oldrecord.blup tac >oldrecordrev.blup
# A record line given twice, before the fixed effects, or with a sample
# count beyond 32 bits (once read as 0) is refused naming its line.
awk 'NR == 3 { print "#RELATEDNESS\tsamples=1;trace=1;probe_by_iid=1,1,1,1" } 1' fitq2.AI.blup >reltwice.blup
awk 'NR == 1 { first = $0; next } NR == 2 { print; print first; next } 1' fitq2.AI.blup >relfirst.blup
sed '2s/samples=[0-9]*/samples=4294967296/' fitq2.AI.blup >relcount.blup
# A part of a fit is refused as its whole file is: the other fit's file
# without one sample line, and the run's own fit whose sample count was
# edited.  (The run's own fit without some lines is read: see fewer.blup.)
awk '/^#/ { print; next } { n++ } n != 5' fitemp.AI.blup >emppart.blup
sed '2s/samples=[0-9]*/samples=226/' fitq2.AI.blup >relcount226.blup
awk 'BEGIN { OFS = "\t" } $1 == "beta_1" { $2 = 123 } 1' fitq2.poly.est.res >beta.est
awk 'BEGIN { OFS = "\t" } $1 == "beta_1" { $2 = 123 } 1' old.est >oldbeta.est
while IFS='|' read -r NAME ARGS RC MESSAGE; do
	# shellcheck disable=SC2086
	"$BIN" $COV $ARGS --out "$NAME" >/dev/null 2>"$NAME.err.raw"
	GOT=$?
	sed 's/\x1b\[[0-9;]*m//g' "$NAME.err.raw" >"$NAME.err"
	[ "$GOT" = "$RC" ] || { fail "$NAME ($ARGS): exit $GOT, expected $RC: $(grep -v '^---' "$NAME.err" | tail -1)"; continue; }
	[ "$MESSAGE" = - ] || grep -qF -- "$MESSAGE" "$NAME.err" || fail "$NAME ($ARGS): no message \"$MESSAGE\""
	[ "$RC" = 0 ] || continue
	[ "$MESSAGE" != - ] || ! grep -q WARNING "$NAME.err" || fail "$NAME ($ARGS): $(grep WARNING "$NAME.err" | head -1)"
	cmp -s fitq2.gene.res "$NAME.gene.res" || fail "$NAME ($ARGS): gene.res differs from that of the run that wrote the fit"
done <<'RUNS'
ownest|--cname Q2 --est fitq2.poly.est.res|0|-
ownblup|--cname Q2 --est fitq2.poly.est.res --blup fitq2.AI.blup|0|Option [--est] changes nothing in this run
ownbluponly|--cname Q2 --blup fitq2.AI.blup|0|-
blupnocov|--cname Q2 --est fitq2.poly.est.res --blup fit0.AI.blup|1|BLUP file [fit0.AI.blup] holds a fit of the fixed effects [intercept], but the null model of this run has [intercept,Q2]
blupother|--cname Q3 --blup fitq2.AI.blup|1|BLUP file [fitq2.AI.blup] holds a fit of the fixed effects [intercept,Q2], but the null model of this run has [intercept,Q3]
blupmore|--blup fitq2.AI.blup|1|BLUP file [fitq2.AI.blup] holds a fit of the fixed effects [intercept,Q2], but the null model of this run has [intercept]
estother|--cname Q3 --est fitq2.poly.est.res|1|Estimate file [fitq2.poly.est.res] holds at line 3 a fit of the fixed effects [intercept,Q2], but the null model of this run has [intercept,Q3]
estnocov|--cname Q2 --est fit0.poly.est.res|1|Estimate file [fit0.poly.est.res] holds at line 3 a fit of the fixed effects [intercept], but the null model of this run has [intercept,Q2]
estbeta|--cname Q2 --est beta.est|0|are not those that its sig2 and sig2g give on this run's samples (beta_1 [123], here [
oldest|--cname Q2 --est old.est|0|-
oldestother|--cname Q3 --est old.est|1|does not record the fixed effects of its fit (a file of an earlier version), and its beta_1 of phenotype [Q1]
oldestbeta|--cname Q2 --est oldbeta.est|1|does not record the fixed effects of its fit (a file of an earlier version), and its beta_1 of phenotype [Q1], [123]
oldblup|--cname Q2 --blup old.blup|0|BLUP file [old.blup] does not record the fixed effects of its fit (a file of an earlier version): the run cannot check that it was fitted with this run's [intercept,Q2]
norelated|--cname Q2 --blup norelated.blup|0|BLUP file [norelated.blup] does not record the relatedness of its fit (a file of an earlier version)
blupcor|--cname Q2 --cor fitemp.empi.cor --blup fitq2.AI.blup|1|BLUP file [fitq2.AI.blup] was fitted on another sample relatedness than this run's (Sample relatedness matrix file [fitemp.empi.cor])
blupkinship|--cname Q2 --blup fitemp.AI.blup|1|BLUP file [fitemp.AI.blup] was fitted on another sample relatedness than this run's (Pedigree kinship matrix (--kinship))
ownreversed|--cname Q2 --blup fitq2rev.blup|0|-
ownsorted|--cname Q2 --blup fitq2sorted.blup|0|-
reversedcor|--cname Q2 --cor fitemp.empi.cor --blup fitq2rev.blup|1|BLUP file [fitq2rev.blup] was fitted on another sample relatedness than this run's (Sample relatedness matrix file [fitemp.empi.cor])
reversedkinship|--cname Q2 --blup emprev.blup|1|BLUP file [emprev.blup] was fitted on another sample relatedness than this run's (Pedigree kinship matrix (--kinship))
oldrecord|--cname Q2 --blup oldrecord.blup|0|-
oldrecordrev|--cname Q2 --blup oldrecordrev.blup|0|-
oldrecordcor|--cname Q2 --cor fitemp.empi.cor --blup oldrecordrev.blup|1|BLUP file [oldrecordrev.blup] was fitted on another sample relatedness than this run's (Sample relatedness matrix file [fitemp.empi.cor])
emppart|--cname Q2 --blup emppart.blup|1|BLUP file [emppart.blup] holds [224] sample lines but line 2 records a fit of [225] samples, and over its samples and the [1] samples of this run with a phenotype that it has no line for, the relatedness of its fit is not this run's (Pedigree kinship matrix (--kinship)): it is a part of the BLUPs of another fit
relcount226|--cname Q2 --blup relcount226.blup|1|BLUP file [relcount226.blup] holds [225] sample lines but line 2 records a fit of [226] samples, and the [0] samples of this run with a phenotype that it has no line for do not make up that count
reltwice|--cname Q2 --blup reltwice.blup|1|Line 3 of BLUP file [reltwice.blup] repeats the record #RELATEDNESS of line 2: a fit is recorded once
relfirst|--cname Q2 --blup relfirst.blup|1|Line 1 of BLUP file [relfirst.blup] holds the record #RELATEDNESS before the record #FIXED_EFFECTS of line 2
relcount|--cname Q2 --blup relcount.blup|1|Line 2 of BLUP file [relcount.blup] holds [#RELATEDNESS samples=4294967296;trace=225;probe_by_iid=
RUNS
grep -q "its sample count \[4294967296\] is beyond the largest that a run can have \[4294967295\]" relcount.err ||
	fail "the refusal of a sample count beyond 32 bits does not say so: $(grep -v '^---' relcount.err | tail -1)"

# The fit with Q2 left out the samples without it, which have no line in its
# BLUP file and which every run with Q2 leaves out: the WARNING counts only
# the three samples with Q2 whose lines are dropped.
awk '/^#/ { print; next } { n++ } n == 1 || n > 4' fitq2.AI.blup >fewerq2.blup
# shellcheck disable=SC2086
if "$BIN" $COV --cname Q2 --blup fewerq2.blup --out fewerq2 >/dev/null 2>fewerq2.err; then
	grep -q "WARNING.*\[3\] samples with a phenotype and every covariate have no line in BLUP file \[fewerq2.blup\]" fewerq2.log ||
		fail "a BLUP file of a fit with a covariate that lacks three samples gives no WARNING counting those three: $(grep 'no line in BLUP' fewerq2.log)"
else
	fail "the run reading a BLUP file without three samples failed: $(grep -v '^---' fewerq2.err | tail -1)"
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

# Every relatedness that --makecor writes reads back with --cor, in every
# form (the matrix, --corpair, --corepacts, --corgrm), to the gene table of
# the run that wrote it, under the options that wrote it: byte for byte from
# the text forms, which hold every digit, and from the EMMA_KIN form, which
# holds doubles.  The first ten families of famgenes joined over generations
# (brother-sister matings, and a mother from two generations up) give
# pedigree values that need more than six digits (0.03515625); the empirical
# relatedness of famgenes, more than eleven.  The identity of --indep reads
# back where the pedigree has no parents (elsewhere --cor refuses a matrix
# that takes parents and children for unrelated samples, and names --indep).
awk '{ f = substr($1, 2) + 0
	if ($1 ~ /^F/ && f >= 2 && f <= 10) {
		if ($2 ~ /_P$/) { $3 = sprintf("F%02d_C1", f - 1); $4 = sprintf("F%02d_C2", f - 1) }
		if ($2 ~ /_M$/ && f % 3 == 0) { $3 = sprintf("F%02d_C1", f - 2); $4 = sprintf("F%02d_C2", f - 2) }
		$1 = "F01"
	}
	print }' f.fam >deep.fam
awk 'NR > 1 && $1 ~ /^F/ && substr($1, 2) + 0 >= 2 && substr($1, 2) + 0 <= 10 { $1 = "F01" } { print }' f.pheno >deep.pheno
cp f.bed deep.bed && cp f.bim deep.bim
awk '{ $3 = 0; $4 = 0 } 1' f.fam >unrelated.fam
# The runs name their dataset: run() takes these gene tests in place of COMMON.
RELATED="--pname Q1 --set genes.txt --genetest --torvel --skat --skato"
DEEP="--bed deep --sampvar deep.pheno"
F="--bed f --sampvar f.pheno"
U="--bed f --fam unrelated.fam --sampvar f.pheno"
# <writer>|<its arguments>
while IFS='|' read -r NAME ARGS; do
	# shellcheck disable=SC2086
	COMMON=$RELATED run "$NAME" $ARGS || exit 1
done <<RUNS
kin|$DEEP --kinship --makecor
kinpair|$DEEP --kinship --makecor --corpair
hyb|$F --hybrid --makecor
hybpair|$F --hybrid --makecor --corpair
emp|$F --makecor
emppair|$F --makecor --corpair
empkin|$F --makecor --corepacts
empgrm|$F --makecor --corgrm
diag|$F --cordiag1 --makecor
diagkin|$F --cordiag1 --makecor --corepacts
indep|$U --indep --makecor
indeppair|$U --indep --makecor --corpair
indepkin|$U --indep --makecor --corepacts
indepgrm|$U --indep --makecor --corgrm
RUNS
grep -q '0\.03515625' kin.theo.cor || fail "the deep pedigree has no value beyond six digits, so the check cannot tell"
# <reader>|<writer whose table it gives>|<its arguments>
while IFS='|' read -r NAME FIRST ARGS; do
	# shellcheck disable=SC2086
	COMMON=$RELATED run "$NAME" $ARGS || continue
	cmp -s "$FIRST.gene.res" "$NAME.gene.res" ||
		fail "$NAME ($ARGS): gene.res differs from $FIRST's: $(diff "$FIRST.gene.res" "$NAME.gene.res" | sed -n 2p)"
done <<RUNS
theo|kin|$DEEP --cor kin.theo.cor --kinship --makecor
theopair|kin|$DEEP --cor kinpair.theo.cor --kinship
alt|kin|$DEEP --cor theo.alt.cor --kinship
hybrid|hyb|$F --cor hyb.hybrid.cor
hybridpair|hyb|$F --cor hybpair.hybrid.cor
empi|emp|$F --cor emp.empi.cor
empipair|emp|$F --cor emppair.empi.cor
empikin|emp|$F --cor empkin.kin
diagone|diag|$F --cor diag.empi.cor --cordiag1
diagonekin|diag|$F --cor diagkin.kin --cordiag1
identity|indep|$U --cor indep.empi.cor
identitypair|indep|$U --cor indeppair.empi.cor
identitykin|indep|$U --cor indepkin.kin
identitygrm|indep|$U --cor indepgrm.grm
RUNS
grep -q "AltCor format : String header, paired format" empipair.log ||
	fail "the empirical pairs were not read as a pair list"

# Relatedness files and the eigen cache cut short inside their last line,
# as a run stopped while writing them left them: refused, naming the file
# and its last line, in every text form (the matrix, gzip-compressed too,
# the pairs, the ID file of a GRM, that of a matrix without header as plink
# --make-rel writes it) and both files of the eigen cache; the binary forms
# (EMMA_KIN, the GRM's values) refuse a cut by their sizes.  A matrix cut
# inside its last value was once read, its last cell the cut digits.
sed 1d emp.empi.cor >rel.rel
awk '{ print $1 "\t" $2 }' f.fam >rel.rel.id
# <label>|<file written>|<bytes cut>|<its name when cut, @ the label>|<arguments>|<message>
while IFS='|' read -r NAME FILE CUT AS ARGS MESSAGE; do
	AS=${AS//@/$NAME}
	ARGS=${ARGS//@/$NAME}
	for f in $FILE; do cp "$f" "$NAME.${f#*.}"; done
	head -c -"$CUT" "${FILE%% *}" >"$AS"
	case $AS in *.gz) mv "$AS" "${AS%.gz}" && gzip -f "${AS%.gz}" ;; esac
	[ "$MESSAGE" = - ] && MESSAGE="file \[$AS\] error : its last line, line $(zcat -f "${FILE%% *}" | wc -l), has no line end"
	# shellcheck disable=SC2086
	"$BIN" --bed f $ARGS --out "$NAME" >/dev/null 2>"$NAME.err"
	RC=$?
	[ $RC = 1 ] || fail "$NAME: a file cut inside its last line was read (exit status $RC)"
	grep -Eq -- "$MESSAGE" "$NAME.err" || fail "$NAME: the refusal does not name the file as cut: $(grep -v '^---' "$NAME.err" | tail -1)"
done <<'CUTS'
cor_digits|emp.empi.cor|5|@.cor|--cor @.cor --makecor|-
cor_line_end|emp.empi.cor|1|@.cor|--cor @.cor --makecor|-
cor_gzip|emp.empi.cor|5|@.cor.gz|--cor @.cor.gz --makecor|-
pairs_digits|emppair.empi.cor|3|@.cor|--cor @.cor --makecor|-
grm_id|empgrm.grm.id empgrm.grm.bin|2|@.grm.id|--cor @.grm --makecor|-
rel_id|rel.rel.id rel.rel|2|@.rel.id|--cor @.rel --makecor|-
emma|empkin.kin|3|@.kin|--cor @.kin --makecor|EMMA_KIN file \[emma.kin\] is invalid
grm_values|empgrm.grm.bin empgrm.grm.id|2|@.grm.bin|--cor @.grm --makecor|GRM file \[grm_values.grm.bin\] ends in its row
CUTS

# An eigen cache cut short inside its last line is not used: a WARNING names
# the file and its last line, and the run decomposes anew, to the table of
# the run that wrote the cache.
for f in vect val; do
	cp first.eigen.vect "cut$f.eigen.vect" && cp first.eigen.val "cut$f.eigen.val"
	head -c -1 "first.eigen.$f" >"cut$f.eigen.$f"
	run "cut$f" --ev "cut$f" || continue
	grep -q "WARNING.*cannot be read: line $(wc -l <"first.eigen.$f") of \[cut$f.eigen.$f\] has no line end: the file was cut short" "cut$f.err" ||
		fail "the eigen cache cut in its $f file is not told so: $(grep 'Cached' "cut$f.err")"
	cmp -s first.gene.res "cut$f.gene.res" || fail "the run beside an eigen cache cut in its $f file gives another gene.res"
done

# The hybrid relatedness read back where it has a genuine small eigenvalue:
# with F39_P's Q1 left out, the hybrid relatedness of the 226 samples kept
# has an eigenvalue of 1.9e-5 (R checks it below), under the bound of the
# rounding that cells of six digits would carry (7.7e-5 here) and far above
# a double's.  The file of --makecor carries every digit: no value of fewer
# than 10 digits but those that a double holds, so its short cells ("1",
# "0.5") are exact: the run reading it equals the run writing it byte
# for byte, under the null model and under --nolmm (short cells once read
# as six-digit roundings dropped that eigenvalue: P_CMC moved in most genes,
# and under --nolmm every column).
awk 'NR > 1 && $2 == "F39_P" { $3 = -9 } 1' f.pheno >near.pheno
for M in "" --nolmm; do
	# shellcheck disable=SC2086
	COMMON=$RELATED run "hybnear$M" --bed f --sampvar near.pheno --hybrid --makecor $M || continue
	# shellcheck disable=SC2086
	COMMON=$RELATED run "hybnear.read$M" --bed f --sampvar near.pheno --cor "hybnear$M.hybrid.cor" $M || continue
	cmp -s "hybnear$M.gene.res" "hybnear.read$M.gene.res" ||
		fail "the hybrid read back ($M) differs in $(diff "hybnear$M.gene.res" "hybnear.read$M.gene.res" | grep -c '^<') genes"
	grep -q "significant digits, and none of fewer than 10 but values that a double holds exactly (\"1\", \"0.5\"), as a writer of every digit writes them: its cells are taken as exact" \
		"hybnear.read$M.err" || fail "the hybrid read back ($M) is not taken as exact"
done
Rscript - <<'RCODE' || fail "the kept hybrid relatedness has no eigenvalue under six digits' rounding: the check cannot tell"
m <- as.matrix(read.table("hybnear.hybrid.cor", header = TRUE, check.names = FALSE))
p <- read.table("near.pheno", header = TRUE)
k <- p$Q1[match(colnames(m), p$IID)] != -9
e <- min(abs(eigen(m[k, k], symmetric = TRUE, only.values = TRUE)$values))
stopifnot(sum(k) == 226, e > 1e-9, e < 5e-5)
RCODE

# The GRM holds single-precision values: what can be compared is compared.
# Its cells are the written matrix's rounded to single precision (read by R,
# not by the reader under test); --cor of it gives the matrix of those values
# (its alt.cor), and the gene table of a text matrix of the same values byte
# for byte; against the writing run, every number agrees to 1e-4 of itself.
COMMON=$RELATED run grm $F --cor empgrm.grm --makecor &&
	Rscript - <<'RCODE' || fail "the GRM is not the written matrix in single precision, or --cor did not read it so"
single <- function(x) {
	y <- readBin(writeBin(as.vector(x), raw(), size = 4), "double", size = 4, n = length(x))
	dim(y) <- dim(x)
	y
}
m <- as.matrix(read.table("emp.empi.cor", header = TRUE, check.names = FALSE))
ids <- read.table("empgrm.grm.id", colClasses = "character")[, 2]
stopifnot(identical(ids, colnames(m)))
n <- nrow(m)
v <- readBin("empgrm.grm.bin", "double", size = 4, n = n * (n + 1) / 2 + 1)
stopifnot(length(v) == n * (n + 1) / 2)
g <- matrix(0, n, n); g[upper.tri(g, diag = TRUE)] <- v; g <- g + t(g) - diag(diag(g))
stopifnot(all(g == single(m)))
a <- as.matrix(read.table("grm.alt.cor", header = TRUE, check.names = FALSE))
stopifnot(all(a == g))
write.table(format(g, digits = 17), "single.cor", quote = FALSE, sep = "\t", row.names = FALSE, col.names = ids)
RCODE
if COMMON=$RELATED run single $F --cor single.cor; then
	cmp -s grm.gene.res single.gene.res || fail "the GRM and the text matrix of its values give other gene tables"
fi
paste emp.gene.res grm.gene.res | awk -F'\t' '
	function num(x) { return x ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
	NR == 1 { h = NF / 2; next }
	{ for (i = 1; i <= h; i++) { a = $i; b = $(i + h)
		if (num(a) && num(b)) { d = a - b; if (d < 0) d = -d; t = a < 0 ? -a : a
			if (d > 1e-4 * t + 1e-12) { printf "%s cell %d: %s, single precision %s\n", $2, i, a, b; bad = 1 } }
		else if (a != b) { printf "%s cell %d: %s, single precision %s\n", $2, i, a, b; bad = 1 } } }
	END { exit bad }' || fail "the GRM's gene table is not the writing run's to 1e-4"

# Under --x2, on X-chromosome genes with the X form: every relatedness file
# that --makecor writes, read back with --cor and the same options (less
# those of the writing: --makecor, its forms, and --hybrid and the methods
# of the empirical relatedness, which --cor refuses, or the --cor of the
# file it read), gives the run's gene.res.  The
# pedigree's forms and a loaded file on famx; the empirical ones on
# "related", whose 557 autosomal variants estimate a relatedness (famx's
# 10 give a matrix so far from definite that the GRM's float rounding moves
# its p-values), its 40 X variants in genes of five and its FAM phenotype.
# famx's hybrid is read back too: between its families the estimate of so
# few variants holds pairs beyond twice the geometric mean of their
# diagonals, which a pedigree never gives but sampling noise does; the file
# gets a WARNING and gives the run that wrote it.
awk '$1 == 23 { g = int(n / 5); n++; line[g] = line[g] " " $2 } END { for (i = 0; i < 8; i++) print "RG" i line[i] }' \
	r/r.bim >r/genes.txt
FAMX="--bed x/x --sampvar x/x.pheno --set x/genes.txt --pname Q"
RELDATA="--bed r/r --set r/genes.txt"
# The other methods of the empirical relatedness (IBS, Pearson, median,
# Kendall's tau) are not on the scale of twice the kinship coefficient, which
# --cor checks against the parents of a FAM file: their files are read back
# with the same samples taken as founders.
awk '{ $3 = 0; $4 = 0; print }' r/r.fam >r/founders.fam
RELFOUNDERS="--bed r/r --fam r/founders.fam --set r/genes.txt"
# <name>|<dataset>|<options of the writing run>|<of the reading run, @ the file written>|<tolerance>
while IFS='|' read -r NAME DATASET WRITE READ TOL; do
	eval "DATASET=\$$DATASET"
	FILE=${READ#*@}
	FILE=${FILE%% *}
	READ=${READ/@/$NAME.write}
	# shellcheck disable=SC2086
	COMMON="$DATASET --genetest --torvelx --x2" run "$NAME.write" $WRITE || continue
	[ -e "$NAME.write$FILE" ] || [ -e "$NAME.write$FILE.bin" ] || { fail "$NAME: the run wrote no $FILE"; continue; }
	# shellcheck disable=SC2086
	COMMON="$DATASET --genetest --torvelx --x2" run "$NAME.read" $READ || continue
	if [ "$TOL" = exact ]; then
		cmp -s "$NAME.write.gene.res" "$NAME.read.gene.res" ||
			fail "$NAME ($WRITE): gene.res read back differs: $(diff "$NAME.write.gene.res" "$NAME.read.gene.res" | sed -n 2p)"
	else
		paste "$NAME.write.gene.res" "$NAME.read.gene.res" | awk -F'\t' -v tol="$TOL" '
			NR == 1 { h = NF / 2; for (i = 1; i <= h; i++) p[i] = $i ~ /^P_/; next }
			{ for (i = 1; i <= h; i++) if (p[i]) { d = $i - $(i + h); d = d < 0 ? -d : d
				if (d > tol * ($i < 0 ? -$i : $i)) { print $2, i, $i, $(i + h); exit 1 } } }' ||
			fail "$NAME ($WRITE): gene.res read back differs beyond $TOL of a p-value"
	fi
done <<'RUNS'
kinx|FAMX|--kinship --makecor|--kinship --cor @.theo.cor|exact
kinxpair|FAMX|--kinship --makecor --corpair|--kinship --cor @.theo.cor|exact
altx|FAMX|--cor x/x.cor --makecor|--cor @.alt.cor|exact
hybx|RELDATA|--hybrid --makecor|--cor @.hybrid.cor|exact
hybfamx|FAMX|--hybrid --makecor|--cor @.hybrid.cor|exact
empx|RELDATA|--makecor|--cor @.empi.cor|exact
ibsx|RELFOUNDERS|--ibs --makecor|--cor @.ibs.cor|exact
pearsonx|RELFOUNDERS|--corpearson --makecor|--cor @.pearson.cor|exact
medx|RELFOUNDERS|--medcor --makecor|--cor @.empi.med.cor|exact
ktaux|RELFOUNDERS|--ktau --makecor|--cor @.ktau.cor|exact
empktaux|RELFOUNDERS|--empktau --makecor|--cor @.empi.ktau.cor|exact
emmax|RELDATA|--makecor --corepacts|--cor @.kin|exact
grmx|RELDATA|--makecor --corgrm|--cor @.grm|1e-5
RUNS

# Options that write a file change nothing else: the first run's table is
# that of the same run without --makeblup, --makeweight and --makeev.  So
# too under --torvelx --x2 on xindef, whose empirical relatedness of 40
# variants is far from positive definite (its inverse comes from an
# eigendecomposition in both runs, by other routes): a gene's X kernel has
# a negative burden variance 1'K1, which leaves it no burden, optimal or
# combined p-value (NA, with the reason in gene.fail.lst) instead of
# numbers made of the inverse's rounding.  (Three genes had one while the
# pairs that the X form takes as MZ twins, 40 here, kept their contrasts'
# eigenvalues below 0.)
run plain || exit 1
cmp -s first.gene.res plain.gene.res ||
	fail "--makeblup --makeweight --makeev change gene.res: $(diff first.gene.res plain.gene.res | sed -n 2p)"
mkdir xi && cp "$DATA"/xindef/* "$DATA"/xnull/n.pheno xi/
XFORM="--bed xi/i --sampvar xi/n.pheno --pname Q1 --x2 --set xi/genes.txt --genetest --torvelx"
COMMON=$XFORM run xform
COMMON=$XFORM run xform.ev --makeev
grep -q "is not positive semi-definite: 167 negative eigenvalues" xform.err ||
	fail "the relatedness of xindef is not the indefinite one the check needs"
cmp -s xform.gene.res xform.ev.gene.res ||
	fail "--makeev changes the --torvelx table: $(diff xform.gene.res xform.ev.gene.res | sed -n 2p)"
NEGATIVE=$(cat xform.gene.fail.lst 2>/dev/null | grep -c "TORVELX: the burden variance 1'K1 of the X kernel is negative")
[ "$NEGATIVE" -eq 1 ] || fail "[$NEGATIVE] genes of xindef have a negative burden variance in gene.fail.lst, not 1"
awk -F'\t' 'NR == FNR { if (FNR > 1 && $2 ~ /burden variance/) neg[$1] = 1; next }
	FNR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /^P_TORVELX[BO]_|^P_TORVEL_R/) col[i] = 1; next }
	$2 in neg { for (i in col) if ($i != "NA") bad = 1 }
	!($2 in neg) { for (i in col) if ($i == "NA") bad = 1 }
	END { exit bad }' xform.gene.fail.lst xform.gene.res 2>/dev/null ||
	fail "the genes of a negative burden variance, and only they, should have NA burden, optimal and combined p-values"

[ $FAIL -eq 0 ] && echo "PASS: estimates, BLUPs (every gene test), weights, the eigen cache and the written relatedness read back to the same results; an option that writes a file changes no result"
exit $FAIL
