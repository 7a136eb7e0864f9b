#!/usr/bin/env bash
# How a run ends, and what it leaves of an earlier run:
# check_run_outcomes.sh <torvel binary>
#
# On famgenes:
#   - options that leave no gene with a row (--gsmacthr above every gene's
#     MAC, --genesize outside every gene's size, --torvelx without an X
#     gene) end the run with status 1 naming the option, and no gene.res;
#     at levels that leave some genes, those have their rows; gene
#     definitions that leave no gene in the dataset end it naming why (their
#     variants are not in it, or no founder carries them);
#   - a requested analysis left without a sample (a BLUP file with its header
#     and no sample line makes every phenotype missing) ends with status 1 and
#     names the cause, for the gene test of one phenotype and of several
#     (--mthom), and for the null model (--heritability with --est); no
#     gene.res, and the log does not end "successfully complete"; so does a
#     run that asks for analyses without giving a dataset;
#   - a rerun with one --out that halts inside its fit (the file-size limit
#     meets its BLUP file) leaves the earlier run's estimates and BLUPs as
#     they were, whole, and no temporary file;
#   - an --out whose result names are longer than the file system takes is
#     refused before any work, naming the prefix, and leaves nothing but its
#     log; the bound is that of the longest name the manual lists (a gene's
#     name cut to 16 characters): a prefix one character shorter runs; a
#     path or a name the system refuses for the log itself is refused with
#     the whole path, the reason and the remedy, however long;
#   - a result name that is a symbolic link is replaced by the result, the
#     file it pointed to is not written, and the manual says so;
#   - --ev naming a cache of which a file is missing (one file, or a misspelt
#     prefix): a WARNING naming what is missing, and the table of a run
#     without --ev; with the null model and under --nolmm (where the gene
#     test reads the cache itself); a cache at named pipes, at links to
#     /dev/zero or of a line too long is not read, and --makeev writes its
#     cache over pipes at its names, without blocking.
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$DATA"/famgenes/* "$WORK/"
cd "$WORK" || exit 1
README=$HERE/../../docs/files-and-stopped-runs.md
BASE=(--bed f --sampvar f.pheno --kinship --thread 1)

# ended_by_halt <label> <message>: status 1, the message on the console and
# at the end of the log, which does not say the run completed.
ended_by_halt() {
	local label=$1 rc=$2 msg=$3
	[ "$rc" = 1 ] || { fail "$label: exit status $rc, not 1"; return; }
	grep -qF -- "$msg" "$label.err" || fail "$label: the console does not say \"$msg\": $(grep -v '^---' "$label.err" | tail -1)"
	tail -3 "$label.log" | grep -qF -- "$msg" || fail "$label: the log does not end with \"$msg\""
	grep -q "successfully complete" "$label.log" && fail "$label: the log says the run completed"
}

# --- No sample left -------------------------------------------------------------------
# The BLUP files of fits of one and of two traits, cut to their records and header.
for P in Q1 Q1,Q2; do
	"$BIN" "${BASE[@]}" --pname $P --makeblup --out "fit${P/,/}" >/dev/null 2>fit.err || fail "the fit of $P failed: $(tail -1 fit.err)"
	awk '/^#/ || /^FID/' "fit${P/,/}.AI.blup" >"empty${P/,/}.blup"
done
while IFS='|' read -r LABEL BLUP ARGS; do
	# shellcheck disable=SC2086
	"$BIN" "${BASE[@]}" $ARGS --blup "$BLUP" --out "$LABEL" >/dev/null 2>"$LABEL.err"
	ended_by_halt "$LABEL" $? "The BLUP file [$BLUP] holds [0] sample lines, and the ["
	grep -Eq "NULL_SAMPLE|FAIL_FIT_NULLMODEL" "$LABEL.err" || fail "$LABEL: no error code of a run without samples"
	[ -e "$LABEL.gene.res" ] && fail "$LABEL: a gene.res was written"
done <<'RUNS'
nosample|emptyQ1.blup|--pname Q1 --set genes.txt --genetest --skat
nosamplemulti|emptyQ1Q2.blup|--pname Q1,Q2 --set genes.txt --genetest --mthom
nosamplefit|emptyQ1Q2.blup|--pname Q1,Q2 --est fitQ1Q2.poly.est.res --heritability
RUNS

# Without a dataset at all, an analysis asked for cannot run either.
"$BIN" --sampvar f.pheno --pname Q1 --set genes.txt --genetest --skat --makecor --out nodata >/dev/null 2>nodata.err
ended_by_halt nodata $? "No dataset was given, so [--genetest, --makecor] cannot run: give the genotypes with --bed"

# --- No gene tested ------------------------------------------------------------------------
# Options that leave genes without a row: when they leave none, the run ends
# with status 1 naming the option and the count, writes no gene.res and keeps
# the failure list of genes without variants; when they leave some, those
# genes have their rows.  The unfiltered run gives each gene's MAC and size.
GT=(--pname Q1 --set genes.txt --genetest)
"$BIN" "${BASE[@]}" "${GT[@]}" --skat --out allgenes >/dev/null 2>allgenes.err || fail "the gene test of famgenes failed"
# label | options | exit | the console's message, or the genes kept (awk on MAC $7 and SZSET $4)
while IFS='|' read -r LABEL ARGS RC WANT; do
	read -r -a ARGS <<<"$ARGS"
	"$BIN" "${BASE[@]}" "${GT[@]}" "${ARGS[@]}" --out "$LABEL" >/dev/null 2>"$LABEL.err"
	GOT=$?
	if [ "$RC" = 1 ]; then
		ended_by_halt "$LABEL" $GOT "No gene definition left after matching with dataset: $WANT"
		[ -e "$LABEL.gene.res" ] && fail "$LABEL: a run that tested no gene wrote a gene.res"
	elif [ $GOT != 0 ]; then
		fail "$LABEL: the run failed: $(grep -v '^---' "$LABEL.err" | tail -1)"
	else
		KEPT=$(awk -F'\t' "NR > 1 && ($WANT) { print \$2 }" allgenes.gene.res)
		[ -n "$KEPT" ] && [ "$(cut -f2 "$LABEL.gene.res" | tail -n +2)" = "$KEPT" ] ||
			fail "$LABEL: the genes with a row are not those the option keeps"
	fi
done <<'RUNS'
belowmac|--skat --gsmacthr 1000|1|no gene was tested, of the [151] genes left after matching: [151] have a MAC below --gsmacthr [1000] (lower it, or leave it out)
outsidesize|--skat --genesize [50,100]|1|--genesize left out every one of the [151] genes that have variants in the dataset
notx|--torvelx|1|no gene was tested, of the [151] genes left after matching: [151] have no variant on the X chromosome
somemac|--skat --gsmacthr 70|0|$7 >= 70
somesize|--skat --genesize [5,100]|0|$4 >= 5
RUNS
[ -s notx.gene.fail.lst ] || fail "notx: the genes without variants are not listed in gene.fail.lst"
# Gene definitions that leave no gene in the dataset: one gene of variants
# it lacks, one of variants that only children carry ("genes": m1 and m2).
cp "$DATA"/genes/g.* .
printf 'ABSENT nosuch1 nosuch2\nNOFOUNDER m1 m2\n' >gone.txt
"$BIN" --bed g --set gone.txt --genetest --out gone >/dev/null 2>gone.err
ended_by_halt gone $? "No gene definition left after matching with dataset: none of the [2] genes of the gene definitions is left in the dataset: [1] list only variants that are not in the dataset (check that their names are the dataset's variant names, the BIM file's second column); [1] list only variants that no founder carries (a founder allele frequency of 0) (each gene is listed with its reason in [gone.gene.fail.lst])"

# --- An earlier fit kept until the new one replaces it ----------------------------------
# Twenty traits make a BLUP file beyond the limit; the log and the estimates stay below it.
PNAMES=$(seq -s, -f 'Q%g' 1 20)
"$BIN" "${BASE[@]}" --pname "$PNAMES" --makeblup --out refit >/dev/null 2>refit.err || fail "the first fit of twenty traits failed"
cp refit.poly.est.res refit.est.before && cp refit.AI.blup refit.blup.before
{ (
	ulimit -f 100
	exec "$BIN" "${BASE[@]}" --pname "$PNAMES" --makeblup --out refit >/dev/null 2>refit.err
); } 2>/dev/null
ended_by_halt refit $? "Failed to write export file [refit.AI.blup] : File too large"
cmp -s refit.est.before refit.poly.est.res || fail "the rerun halted in its fit removed or changed the earlier poly.est.res"
cmp -s refit.blup.before refit.AI.blup || fail "the rerun halted in its fit removed or changed the earlier AI.blup"
compgen -G "refit.*.part.*" >/dev/null && fail "the rerun left temporary files: $(ls refit.*.part.*)"

# --- Names that cannot be made ------------------------------------------------------------
NAME_MAX=$(getconf NAME_MAX .)
# The longest name after the prefix that the manual lists, a gene's name as 16 characters.
LONGEST=$(grep -o '`<out>\.[^`]*`' "$README" | sed 's/^`<out>\.//; s/`$//; s/<GENE>/GGGGGGGGGGGGGGGG/' |
	awk '{ print length }' | sort -n | tail -1)
[ "${LONGEST:-0}" -ge 20 ] || fail "the manual lists no result names"
long_prefix() { printf 'p%.0s' $(seq 1 "$1"); }
FITS=$(long_prefix $((NAME_MAX - 1 - LONGEST)))
"$BIN" --out "$FITS" >/dev/null 2>fits.err || fail "a prefix whose longest result name fits was refused: $(grep -v '^---' fits.err | tail -1)"
rm -f "$FITS".*
TOO_LONG=$(long_prefix $((NAME_MAX - LONGEST)))
"$BIN" --out "$TOO_LONG" >/dev/null 2>toolong.err
[ $? = 1 ] && grep -qF "Result files cannot be made under the output prefix [$TOO_LONG]" toolong.err ||
	fail "a prefix one character longer was not refused: $(grep -v '^---' toolong.err | tail -1)"
# A gene test under a prefix of 250 characters stops before the data are read.
P250=$(long_prefix 250)
"$BIN" "${BASE[@]}" --pname Q1 --set genes.txt --genetest --skat --out "$P250" >/dev/null 2>p250.err
RC=$?
[ $RC = 1 ] && grep -qF "give --out a prefix of at most [$((NAME_MAX - LONGEST - 1))] characters" p250.err ||
	fail "a prefix of 250 characters: exit $RC, $(grep -v '^---' p250.err | tail -1)"
grep -q "Data file loaded" p250.err && fail "a prefix of 250 characters was refused only after the data were read"
[ "$(ls "$P250".* | grep -cv '\.log$')" = 0 ] || fail "a prefix of 250 characters left files: $(ls "$P250".*)"
# Names the system refuses even for the log: a path of 4,228 characters, and
# a name of 300.  The halt quotes the whole path, then gives the reason and
# the remedy.
DEEP=$(for i in $(seq 1 21); do printf '%s/' "$(long_prefix 200)"; done)res
N300=$(long_prefix 300)
while IFS='|' read -r LABEL OUT WHY; do
	"$BIN" --out "$OUT" >/dev/null 2>"$LABEL.err"
	RC=$?
	[ $RC = 1 ] && grep -qF "Failed to open log file [$OUT.log]: $WHY (File name too long); give --out a" "$LABEL.err" ||
		fail "$LABEL: exit $RC, the halt does not end with its reason and remedy: $(grep -v '^---' "$LABEL.err" | tail -c 300)"
done <<-NAMES
	deep|$DEEP|the path has [$((${#DEEP} + 4))] characters, more than the [$(($(getconf PATH_MAX /) - 1))] a path may have
	name300|$N300|a name in the path has [304] characters, more than the file system takes
NAMES

# --- A result name that is a symbolic link ----------------------------------------------------
echo kept >elsewhere.txt
ln -s elsewhere.txt link.weight.lst
"$BIN" --bed f --makeweight --out link >/dev/null 2>link.err || fail "the run over a linked name failed"
[ -L link.weight.lst ] && fail "the result was written through the link"
[ "$(cat elsewhere.txt)" = kept ] || fail "the file the link pointed to was written"
grep -q '^CHR' link.weight.lst || fail "the result is not under its name"
tr '\n' ' ' <"$README" | sed 's/  */ /g' | grep -qF "is replaced by the new file, and the file it pointed to is not written" ||
	fail "the manual does not say what becomes of a result name that is a symbolic link"

# --- An eigen cache with a file missing --------------------------------------------------------
EV=(--bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --skat --thread 1)
for MODE in model nolmm; do
	MORE=()
	[ $MODE = nolmm ] && MORE=(--nolmm)
	"$BIN" "${EV[@]}" "${MORE[@]}" --makeev --out "cache$MODE" >/dev/null 2>"cache$MODE.err" || fail "$MODE: the cache run failed"
	cp "cache$MODE.eigen.vect" "half$MODE.eigen.vect"
	while IFS='|' read -r PREFIX MISSING; do
		"$BIN" "${EV[@]}" "${MORE[@]}" --ev "$PREFIX$MODE" --out "ev$PREFIX$MODE" >/dev/null 2>"ev$PREFIX$MODE.err" ||
			{ fail "$MODE --ev $PREFIX$MODE: the run failed: $(grep -v '^---' "ev$PREFIX$MODE.err" | tail -1)"; continue; }
		grep -q "WARNING.*cannot be used: \[${PREFIX}$MODE.eigen.${MISSING} not there" "ev$PREFIX$MODE.err" ||
			fail "$MODE --ev $PREFIX$MODE: no WARNING naming the missing file"
		cmp -s "cache$MODE.gene.res" "ev$PREFIX$MODE.gene.res" || fail "$MODE --ev $PREFIX$MODE: gene.res differs"
	done <<-'CACHES'
		half|val\] is
		misspelt|vect\] and \[misspelt.*\.eigen\.val\] are
	CACHES
done

# --- What sits at a cache's name --------------------------------------------------------------
# A cache is read from regular files alone, with lines of bounded length:
# named pipes (which would block the run until something wrote to them), a
# link to /dev/zero (one endless line) and a file of one line longer than
# the values of this run's samples take are not read.  Each gets the WARNING
# of a cache that cannot be read, and the table of a run without --ev;
# --makeev replaces pipes at its own names by the cache it writes.  A run
# that blocks is stopped by the timeout and fails.
mkfifo pipe.eigen.vect pipe.eigen.val made.eigen.vect made.eigen.val
ln -s /dev/zero zero.eigen.vect && ln -s /dev/zero zero.eigen.val
cp cachemodel.eigen.vect long.eigen.vect
head -c 200000 /dev/zero | tr '\0' '1' >long.eigen.val && echo >>long.eigen.val
while IFS='|' read -r PREFIX WHY; do
	timeout 120 "$BIN" "${EV[@]}" --ev "$PREFIX" --out "ev$PREFIX" >/dev/null 2>"ev$PREFIX.err"
	RC=$?
	[ $RC = 0 ] || { fail "--ev $PREFIX: exit $RC: $(grep -v '^---' "ev$PREFIX.err" | tail -1)"; continue; }
	grep -q "WARNING.*\[$PREFIX.eigen.vect\] and \[$PREFIX.eigen.val\] cannot be read: $WHY" "ev$PREFIX.err" ||
		fail "--ev $PREFIX: no WARNING that the cache cannot be read because $WHY"
	cmp -s cachemodel.gene.res "ev$PREFIX.gene.res" || fail "--ev $PREFIX: gene.res differs from a run without a cache"
done <<-'CACHES'
	pipe|\[pipe.eigen.val\] is a named pipe (FIFO), not a regular file
	zero|\[zero.eigen.val\] is a character device, not a regular file
	long|line 1 of \[long.eigen.val\] is longer than \[[0-9]*\] characters, more than \[227\] values take
CACHES
timeout 120 "$BIN" "${EV[@]}" --makeev --out made >/dev/null 2>made.err
RC=$?
[ $RC = 0 ] && [ -f made.eigen.vect ] && [ -f made.eigen.val ] && cmp -s cachemodel.eigen.val made.eigen.val ||
	fail "--makeev over named pipes at its names: exit $RC, no cache written in their place: $(grep -v '^---' made.err | tail -1)"

[ $FAIL -eq 0 ] && echo "PASS: runs without samples or tested genes fail, an earlier fit stays, names are checked first, links are replaced, a missing cache file is named, a cache is read from regular files alone"
exit $FAIL
