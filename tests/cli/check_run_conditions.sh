#!/usr/bin/env bash
# Runs under the conditions of a shared compute server:
# check_run_conditions.sh <torvel binary>
#
# On famgenes (a gene test that writes gene.res, its fail list, estimates and
# weights):
#   - two runs with one --out: the first holds its log locked; the second,
#     started while the first waits for its variant list (a FIFO, so that the
#     second starts at a known point of the first), halts naming the log and
#     writes nothing; the first then completes with the tables of a run alone;
#   - a run killed (SIGKILL) while it holds the lock does not block a later
#     run of the same --out;
#   - a run with standard input, output and error closed writes the tables of
#     a run with them open, and no console line into them;
#   - a run whose log cannot be written (/dev/full under the log's name, a
#     full disk) ends with status 1 and says so on standard error, and writes
#     no result file;
#   - a run whose standard output and error go into a pipe that nobody reads
#     any more (`2>&1 | head` once head has ended) completes with the tables
#     of a run alone, its log saying that the console went;
#   - a FIFO under the log's name: without a reader the run halts naming it
#     (it does not block for good); with one, the reader gets the log.
# The manual quotes the second run's message as the program writes it.
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$DATA"/famgenes/* "$WORK/"
cd "$WORK" || exit 1
cut -f2 f.bim >all.lst
ARGS=(--bed f --sampvar f.pheno --pname Q1 --set genes.txt --kinship --genetest --torvel --skat --makeweight)

"$BIN" "${ARGS[@]}" --selvariant all.lst --out ref >/dev/null 2>ref.err || fail "the run alone failed: $(tail -2 ref.err)"
[ -s ref.gene.res ] || { fail "the run alone wrote no gene.res"; exit 1; }

# same_tables <label>: the run's tables are those of the run alone.
same_tables() {
	local f
	for f in gene.res gene.fail.lst poly.est.res weight.lst; do
		cmp -s "ref.$f" "$1.$f" || fail "$1: $f is not the table of the run alone"
	done
}

# start_waiting <label>: starts a run that reads its variant list from the FIFO
# <label>.fifo, and returns (PID set) once it has opened its log and waits there.
start_waiting() {
	rm -f "$1.fifo" && mkfifo "$1.fifo"
	"$BIN" "${ARGS[@]}" --selvariant "$1.fifo" --out same >/dev/null 2>"$1.err" &
	PID=$!
	# The log holds the start line once the lock is taken; the run then
	# blocks in the FIFO until it is fed.  (The bound only keeps a run whose
	# log never shows the line from holding the check up for good.)
	local N_look
	for N_look in $(seq 1 6000); do
		grep -q "begins at" same.log 2>/dev/null && return
		kill -0 "$PID" 2>/dev/null || break
		sleep 0.01
	done
	fail "$1: the run shows no start line in its log before it reads its variant list: $(tail -2 "$1.err")"
}

# --- Two runs with one --out ------------------------------------------------------
start_waiting first
"$BIN" "${ARGS[@]}" --selvariant all.lst --out same >/dev/null 2>second.err
rc=$?
[ $rc = 1 ] || fail "second run with one --out: exit status $rc, not 1"
grep -q 'Failed to open log file \[same.log\]: another run with the same output prefix is writing it' second.err ||
	fail "second run with one --out: no message naming the first run's log: $(tail -3 second.err)"
# The manual quotes it as the program writes it (for the default prefix).
QUOTE=$(grep -o 'Failed to open log file \[same.log\]: another run with the same output prefix is writing it' second.err |
	sed 's/same.log/res.log/')
tr '\n' ' ' <"$HERE/../../docs/files-and-stopped-runs.md" | sed 's/  */ /g' | grep -qF -- "\"$QUOTE ...\"" ||
	fail "the manual does not quote the second run's message: $QUOTE"
ls same.* 2>/dev/null | grep -qv '^same.log$' && fail "second run with one --out wrote files: $(ls same.*)"
cat all.lst >first.fifo
wait "$PID" || fail "first run with one --out failed: $(tail -2 first.err)"
same_tables same
[ "$(grep -c 'begins at' same.log)" = 1 ] && grep -q 'successfully complete' same.log ||
	fail "first run with one --out: its log is not its own, whole"

# --- A killed run's lock ----------------------------------------------------------------
rm -f same.*
start_waiting killed
kill -KILL "$PID"
{ wait "$PID"; } 2>/dev/null
"$BIN" "${ARGS[@]}" --selvariant all.lst --out same >/dev/null 2>later.err ||
	fail "a run after a killed run of the same --out failed: $(tail -3 later.err)"
same_tables same

# --- Closed standard streams -----------------------------------------------------------
"$BIN" "${ARGS[@]}" --selvariant all.lst --out closed <&- >&- 2>&-
rc=$?
[ $rc = 0 ] || fail "the run with closed standard streams: exit status $rc"
same_tables closed

# --- A log that cannot be written --------------------------------------------------------
ln -s /dev/full full.log
"$BIN" "${ARGS[@]}" --selvariant all.lst --out full >/dev/null 2>full.err
rc=$?
[ $rc = 1 ] || fail "the run whose log cannot be written: exit status $rc, not 1"
grep -q 'Failed to write log file \[full.log\] : No space left on device' full.err ||
	fail "the run whose log cannot be written does not say so: $(tail -3 full.err)"
ls full.* | grep -Eqv '^full\.(log|err)$' && fail "the run whose log cannot be written wrote files: $(ls full.*)"

# --- A console whose pipe has closed ---------------------------------------------------------
# Standard output and error into a pipe that no process reads any more (as
# `2>&1 | head` leaves them once head has ended): the read end is closed
# before the run starts, so that every console write meets it.
mkfifo console.fifo
exec 3<>console.fifo 4>console.fifo
exec 3<&-
"$BIN" "${ARGS[@]}" --selvariant all.lst --out nocons >&4 2>&4
rc=$?
exec 4>&-
[ $rc = 0 ] || fail "the run whose console pipe closed: exit status $rc, not 0"
same_tables nocons
grep -q 'The console (standard error) cannot be written any more (Broken pipe)' nocons.log ||
	fail "the log of the run whose console pipe closed does not say so"
grep -q 'successfully complete' nocons.log || fail "the log of the run whose console pipe closed is not whole"
compgen -G "nocons.*.part.*" >/dev/null && fail "the run whose console pipe closed left temporary files"

# --- A FIFO as the log ---------------------------------------------------------------------------
# Without a reader the run cannot write its log: it halts at once (after
# waiting a moment for a reader) instead of blocking; the bound only ends a
# run that blocks.
mkfifo fifo.log
timeout 60 "$BIN" "${ARGS[@]}" --selvariant all.lst --out fifo >/dev/null 2>fifo.err
rc=$?
[ $rc = 1 ] || fail "the run whose log is a FIFO without reader: exit status $rc, not 1"
grep -q 'Failed to open log file \[fifo.log\]: it is a FIFO (named pipe) that no process reads' fifo.err ||
	fail "the run whose log is a FIFO without reader does not say so: $(tail -2 fifo.err)"
ls fifo.* | grep -Eqv '^fifo\.(log|err)$' && fail "the run whose log is a FIFO without reader wrote files: $(ls fifo.*)"
# With a reader, the log goes to it and the run completes.
cat fifo.log >fifo.read &
READER=$!
"$BIN" "${ARGS[@]}" --selvariant all.lst --out fifo >/dev/null 2>fifo.err || fail "the run whose log a reader reads failed"
wait "$READER"
same_tables fifo
grep -q 'successfully complete' fifo.read || fail "the reader of the FIFO log did not get the whole log"

[ $FAIL -eq 0 ] && echo "PASS: one --out for two runs, a killed run's lock, closed standard streams, an unwritable log, a closed console and a FIFO log"
exit $FAIL
