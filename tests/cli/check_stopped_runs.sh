#!/usr/bin/env bash
# A run stopped while it writes leaves no file under a final name that is not
# whole, and its log says what stopped it: check_stopped_runs.sh <torvel binary>
#
# On famgenes, one run writes many kinds of file: the frequency and
# Hardy-Weinberg reports, lists, the phenotype and covariate matrices, the
# relatedness, the eigen cache, the BLUPs and estimates, gene.res and the
# weights.  The same run is stopped while it writes gene.res:
#   - by SIGTERM, by SIGINT under --gz (gzip-compressed files), by SIGHUP,
#     and by SIGPIPE, SIGABRT (under --gz) and SIGBUS sent with kill:
#     the run is frozen (SIGSTOP) once gene.res is being written, and stopped
#     only when it is seen frozen in the middle of it (else it runs again),
#     so that no timing decides the outcome;
#   - by SIGTERM while standard error is a pipe that nobody reads, full:
#     the notice does not wait for room on the console;
#   - by a halt: the write that meets a file-size limit fails (the limit
#     stands in for a full disk).
# Each must end the process by its signal (or with status 1), leave every
# file under a final name equal to the one a complete run writes (the files
# written before the stop), leave no gene.res and no temporary file, and say
# in the log, on a line of its own, and on the console what stopped it (the
# line that the manual quotes).
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$DATA"/famgenes/* "$WORK/"
cd "$WORK" || exit 1
ARGS=(--bed f --sampvar f.pheno --pname Q1 --cname Q2 --set genes.txt --kinship --genetest --torvel --skat --pedgene
	--makeweight --makeblup --makecor --makeev --freq --hwe --makepheno --makecov --thread 1)

"$BIN" "${ARGS[@]}" --out ref >/dev/null 2>ref.err || fail "the complete run failed: $(tail -2 ref.err)"
"$BIN" "${ARGS[@]}" --gz --out refgz >/dev/null 2>refgz.err || fail "the complete --gz run failed: $(tail -2 refgz.err)"
[ -s ref.gene.res ] && [ -s refgz.gene.res ] || { fail "the complete runs wrote no gene.res"; exit 1; }

# whole_files <label> <reference label>: every file of the run but its log
# and its record is the reference run's file of that name, whole; no
# temporary file is left.  The record of a halted run lists the files it
# wrote as they are.
whole_files() {
	local label=$1 ref=$2 f digest
	for f in "$label".*; do
		case $f in
		"$label.log" | "$label.err") continue ;;
		*.part.*) fail "$label left the temporary file $f" ;;
		"$label.files.lst")
			while IFS=$'\t' read -r _ digest _ f; do
				[ "$(sha256sum <"$f" | cut -d' ' -f1)" = "$digest" ] || fail "$label: its record lists $f, which it did not leave as written"
			done < <(awk -F'\t' '$1 == "wrote"' "$f")
			;;
		*) cmp -s "$f" "$ref${f#"$label"}" || fail "$label left $f, which is not the whole file of a complete run" ;;
		esac
	done
}

# stopped_says <label> <what>: the log's last lines and the console say what stopped the run.
stopped_says() {
	grep -qF -- "$2" "$1.err" || fail "$1: the console does not say \"$2\""
	tail -2 "$1.log" | grep -qF -- "$2" || fail "$1: the log does not end saying \"$2\": $(tail -2 "$1.log")"
}

# stop_while_writing <label> <signal> <reference label> <more arguments...>
stop_while_writing() {
	local label=$1 sig=$2 ref=$3 attempt pid rc caught=0 failed=$FAIL
	FAIL=0
	shift 3
	for attempt in $(seq 1 30); do
		rm -f "$label".*
		# A shell without job control starts a background run with SIGINT ignored.
		env --default-signal=INT "$BIN" "${ARGS[@]}" "$@" --out "$label" >/dev/null 2>"$label.err" &
		pid=$!
		while kill -0 "$pid" 2>/dev/null; do
			compgen -G "$label.gene.res*" >/dev/null || continue
			kill -STOP "$pid"
			# kill returns before the process has stopped: wait until it has
			# (or has ended).
			while :; do
				case $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) in R | S | D) ;; *) break ;; esac
			done
			# Frozen with gene.res under its temporary name, or (as a run that
			# writes straight to the final name) with a gene.res not yet whole.
			if compgen -G "$label.gene.res.part.*" >/dev/null ||
				{ [ -e "$label.gene.res" ] && ! cmp -s "$label.gene.res" "$ref.gene.res"; }; then
				caught=1
				kill -"$sig" "$pid"
			fi
			kill -CONT "$pid"
			break
		done
		# (The shell's own line on a run ended by SIGHUP is not wanted.)
		{ wait "$pid"; } 2>/dev/null
		rc=$?
		[ $caught = 1 ] && break
	done
	if [ $caught = 0 ]; then
		fail "$label: no run of 30 was seen writing gene.res"
		return
	fi
	[ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "$label: exit status $rc, not that of SIG$sig"
	[ -e "$label.gene.res" ] && fail "$label: a gene.res stopped half-way is left under its final name"
	whole_files "$label" "$ref"
	stopped_says "$label" "STOPPED by signal [SIG$sig]: the run did not complete, and the files it had not finished were removed"
	[ $FAIL = 0 ] && echo "ok: $label (stopped at attempt $attempt)"
	[ $failed = 0 ] || FAIL=1
}

stop_while_writing term TERM ref
stop_while_writing int INT refgz --gz
stop_while_writing hup HUP ref
# Sent by another process, SIGPIPE and the signals of a fault stop the run
# as SIGTERM does.  (No core file: the fault signals end the process by
# their default action.)
ulimit -c 0
stop_while_writing pipe PIPE ref
stop_while_writing abrt ABRT refgz --gz
stop_while_writing bus BUS ref

# A stop whose console takes nothing more: standard error is a FIFO that
# this script holds open for reading (fd 3) and, once the run is frozen
# writing gene.res, stops reading and fills.  The handler's notice must not
# wait for room on the console: the process ends by SIGTERM at once (within
# 10 s, or it is taken for blocked and killed), cleans up as any stopped run,
# and its log says what stopped it; the console, full, gets nothing.
stop_with_full_console() {
	local label=fullconsole attempt pid reader rc caught=0 failed=$FAIL i
	FAIL=0
	rm -f console.fifo
	mkfifo console.fifo
	exec 3<>console.fifo
	for attempt in $(seq 1 30); do
		rm -f "$label".*
		cat <&3 >"$label.err" &
		reader=$!
		"$BIN" "${ARGS[@]}" --out "$label" >/dev/null 2>console.fifo &
		pid=$!
		while kill -0 "$pid" 2>/dev/null; do
			compgen -G "$label.gene.res*" >/dev/null || continue
			kill -STOP "$pid"
			while :; do
				case $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) in R | S | D) ;; *) break ;; esac
			done
			if compgen -G "$label.gene.res.part.*" >/dev/null; then
				caught=1
				kill "$reader"
				wait "$reader" 2>/dev/null
				# Whole pages first, then single bytes into the last one: not
				# one byte of room is left.
				dd if=/dev/zero of=console.fifo bs=4096 count=64 oflag=nonblock 2>/dev/null
				dd if=/dev/zero of=console.fifo bs=1 count=70000 oflag=nonblock 2>/dev/null
				kill -TERM "$pid"
			fi
			kill -CONT "$pid"
			break
		done
		for i in $(seq 1 100); do
			kill -0 "$pid" 2>/dev/null || break
			sleep 0.1
		done
		if kill -0 "$pid" 2>/dev/null; then
			fail "$label: the run still runs 10 s after SIGTERM with its console full"
			kill -KILL "$pid"
		fi
		{ wait "$pid"; } 2>/dev/null
		rc=$?
		kill "$reader" 2>/dev/null
		wait "$reader" 2>/dev/null
		[ $caught = 1 ] && break
	done
	exec 3<&-
	if [ $caught = 0 ]; then
		fail "$label: no run of 30 was seen writing gene.res"
		return
	fi
	[ "$rc" = 143 ] || fail "$label: exit status $rc, not that of SIGTERM"
	[ -e "$label.gene.res" ] && fail "$label: a gene.res stopped half-way is left under its final name"
	whole_files "$label" ref
	tail -2 "$label.log" | grep -qF -- "STOPPED by signal [SIGTERM]: the run did not complete" ||
		fail "$label: the log does not end saying what stopped the run: $(tail -2 "$label.log")"
	[ $FAIL = 0 ] && echo "ok: $label (stopped at attempt $attempt)"
	[ $failed = 0 ] || FAIL=1
}
stop_with_full_console

# A halt half-way: the files over 100 KB (the relatedness, the eigen cache)
# cannot be written whole under the file-size limit.
{
	(
		ulimit -f 100
		exec "$BIN" "${ARGS[@]}" --out halt >/dev/null 2>halt.err
	)
} 2>/dev/null
rc=$?
[ $rc = 1 ] || fail "halt: exit status $rc, not 1"
grep -Eq 'Failed to write export file \[halt\.[a-z.]+\] : File too large' halt.err ||
	fail "halt: no message naming the file that could not be written: $(tail -3 halt.err)"
whole_files halt ref
grep -q 'File too large' halt.log || fail "halt: the log does not hold the halt"
[ -e halt.gene.res ] && fail "halt: gene.res is left, though the run halted before it"

# The manual quotes the line as the program writes it.
NOTICE=$(grep -F 'STOPPED by signal' term.log | sed 's/^ *//')
grep -qF -- "$NOTICE" "$HERE/../../docs/files-and-stopped-runs.md" || fail "the manual does not quote the line of a stopped run: $NOTICE"

[ $FAIL -eq 0 ] && echo "PASS: stopped runs leave whole files only, and say what stopped them"
exit $FAIL
