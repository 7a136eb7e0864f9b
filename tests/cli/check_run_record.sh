#!/usr/bin/env bash
# The record of a run's files (<out>.files.lst): every file the run read and
# every file it wrote, each with its SHA-256 digest and size, against
# sha256sum and stat of the files.  On the example study: a fit that reads
# a GRM by its prefix (the program finds g.grm.bin and g.grm.id beside it),
# a gzip-compressed sample-variable file (the digest of the file's own
# bytes) and writes its estimates, BLUPs and eigen cache (the GRM's matrix
# is read twice and listed once); a job that reads them back (--est, --ev by
# its prefix); a job whose genes are all absent from the dataset, which
# halts after its failure list and records that list; a run whose options
# are refused, which leaves no record; a study read through symbolic links
# (listed by the links' names, with their targets' digests) that writes
# gzip-compressed files under --gz (the digests of the compressed bytes);
# and a rerun under an earlier run's --out: the earlier record goes once
# the rerun starts, so that a rerun stopped by SIGTERM leaves no record of
# files it may have replaced, while one refused at its command line, which
# replaces nothing, leaves it.  The program itself comes first: the
# executable that ran, its digest, size, path and version, also when a
# rebuild replaced it under its name while it ran.
#
#   check_run_record.sh <torvel binary> <source folder>
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
cd "$WORK" || exit 1
cp "$SRC"/example/study.bed "$SRC"/example/study.bim "$SRC"/example/study.fam "$SRC"/example/genes.txt .
gzip -c "$SRC/example/study.pheno" >pheno.gz
mkdir grm
"$BIN" --bed study --cormaf "[0,1]" --makecor --corgrm --out grm/g >grm.err 2>&1 || fail "no GRM: $(tail -2 grm.err)"

# The record of a run against the files: <role> <file>... must be its rows of
# that role, in that order, each with the file's digest and size now.
expect_rows() { # <label> <record> <role> <files...>
	local label=$1 record=$2 role=$3
	shift 3
	local want="" f
	for f in "$@"; do want+="$role"$'\t'"$(sha256sum <"$f" | cut -d' ' -f1)"$'\t'"$(stat -L -c %s "$f")"$'\t'"$f"$'\n'; done
	local got
	got=$(awk -F'\t' -v role="$role" '$1 == role' "$record")$'\n'
	[ "$got" = "$want" ] || { fail "$label: the $role rows of [$record] are not those of the files"; diff <(printf '%s' "$want") <(printf '%s' "$got") | head -6; }
}
STUDY=(--bed study --sampvar pheno.gz --pname TRAIT --cname AGE --cor grm/g)
if "$BIN" "${STUDY[@]}" --makeblup --makeev --out fit >fit.err 2>&1; then
	[ "$(head -1 fit.files.lst)" = $'ROLE\tSHA256\tBYTES\tFILE' ] || fail "fit: the record's header is [$(head -1 fit.files.lst)]"
	expect_rows fit fit.files.lst read study.bed study.bim study.fam pheno.gz grm/g.grm.id grm/g.grm.bin
	expect_rows fit fit.files.lst wrote fit.eigen.vect fit.eigen.val fit.AI.blup fit.poly.est.res
	grep -q "OUTPUT.*with their SHA-256 digests, are listed in \[fit.files.lst\]" fit.err || fail "fit: the run does not name its record"
else
	fail "the fit did not run: $(tail -2 fit.err)"
fi
if "$BIN" "${STUDY[@]}" --est fit.poly.est.res --ev fit --set genes.txt --genetest --skat --out job >job.err 2>&1; then
	expect_rows job job.files.lst read study.bed study.bim study.fam pheno.gz genes.txt grm/g.grm.id grm/g.grm.bin \
		fit.eigen.val fit.eigen.vect fit.poly.est.res
	expect_rows job job.files.lst wrote job.gene.fail.lst job.gene.res
else
	fail "the job did not run: $(tail -2 job.err)"
fi
# A halt after the failure list: the record lists what the run read up to
# the halt (not yet the relatedness or the estimates) and that list.
printf 'NOPE1 nope1\nNOPE2 nope2 nope3\n' >absent.genes
"$BIN" "${STUDY[@]}" --est fit.poly.est.res --set absent.genes --genetest --skat --out halted >halted.err 2>&1
if [ $? != 1 ] || ! grep -q NULL_GENEDEF halted.err; then
	fail "a job on absent genes does not halt with NULL_GENEDEF: $(tail -2 halted.err)"
elif [ ! -f halted.files.lst ]; then
	fail "a halted run writes no record"
else
	expect_rows halted halted.files.lst read study.bed study.bim study.fam pheno.gz absent.genes
	expect_rows halted halted.files.lst wrote halted.gene.fail.lst
fi
# The program's row: the executable as it ran.  A copy is started, reading
# its BED file from a pipe, and replaced under its name (as a rebuild
# renames the linker's new file over it) before it reads the genotypes: the
# row is still the copy that ran, under the name it was started by.
VERSION=$("$BIN" --version 2>&1 >/dev/null | sed -n 's/^.*TORVEL version : //p' | head -1)
program_row() { # <executable>
	printf 'program %s\t%s\t%s\t%s' "$VERSION" "$(sha256sum <"$1" | cut -d' ' -f1)" "$(stat -c %s "$1")" "$(readlink -f "$1")"
}
[ "$(sed -n 2p fit.files.lst)" = "$(program_row "$BIN")" ] ||
	fail "fit: the record's first row is not the program [$(program_row "$BIN")]: [$(sed -n 2p fit.files.lst)]"
mkdir program && cp "$BIN" program/torvel && cp "$BIN" ran && mkfifo bed.fifo
STARTED=$(readlink -f program/torvel)
program/torvel --bed . --bim study.bim --fam study.fam --out replaced <bed.fifo >replaced.err 2>&1 &
RUN=$!
exec 3>bed.fifo
for ((k = 0; k < 100; k++)); do [ "$(readlink "/proc/$RUN/exe")" = "$STARTED" ] && break; sleep 0.05; done
{ cat "$BIN"; echo rebuilt; } >program/torvel.new && chmod +x program/torvel.new && mv program/torvel.new program/torvel
cat study.bed >&3
exec 3>&-
if ! wait "$RUN"; then
	fail "the run whose program was replaced did not run: $(tail -2 replaced.err)"
elif [ "$(sed -n 2p replaced.files.lst)" != "$(program_row ran | cut -f1-3)"$'\t'"$STARTED" ]; then
	fail "a program replaced while it ran: its row is not the program that ran [$(sed -n 2p replaced.files.lst)]"
fi
"$BIN" "${STUDY[@]}" --nosuchoption --out refused >refused.err 2>&1 && fail "an unknown option is not refused"
[ ! -e refused.files.lst ] || fail "a run refused at its command line writes a record"

for f in study.bed study.bim study.fam; do ln -s "$f" "link${f#study}"; done
ln -s pheno.gz link.pheno.gz
if "$BIN" --bed link --sampvar link.pheno.gz --pname TRAIT --freq --gz --out linked >linked.err 2>&1; then
	expect_rows linked linked.files.lst read link.bed link.bim link.fam link.pheno.gz
	expect_rows linked linked.files.lst wrote linked.founders.maf
	gzip -t linked.founders.maf 2>/dev/null || fail "linked: founders.maf is not gzip-compressed under --gz"
else
	fail "the run on links did not run: $(tail -2 linked.err)"
fi

"$BIN" --bed study --freq --out rerun >rerun.err 2>&1 || fail "the first run under rerun failed: $(tail -2 rerun.err)"
"$BIN" --bed study --freq --nosuchoption --out rerun >rerun.refused.err 2>&1 && fail "an unknown option is not refused"
sha256sum -c --quiet <(awk -F'\t' 'NR > 1 { print $2 "  " $4 }' rerun.files.lst) ||
	fail "a rerun refused at its command line changed the earlier run's record or files"
# The rerun waits at its sample-variable file, a FIFO, until it is stopped.
mkfifo rerun.fifo
"$BIN" --bed study --sampvar rerun.fifo --pname TRAIT --freq --out rerun >rerun.stopped.err 2>&1 &
pid=$!
timeout 60 bash -c 'exec 3>rerun.fifo; kill -TERM '"$pid"
wait "$pid"
rc=$?
[ $rc = 143 ] || fail "the rerun stopped by SIGTERM ended with $rc: $(tail -2 rerun.stopped.err)"
[ ! -e rerun.files.lst ] || fail "a rerun stopped by SIGTERM leaves the earlier run's record"
[ $FAIL = 0 ] && echo "ok: the records list the files read and written, with their digests"
exit $FAIL
