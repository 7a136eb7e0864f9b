#!/usr/bin/env bash
# The main job at biobank shape on its default path: relatedness estimated
# from the genotypes, the REML null model fitted by the program, then
# `--genetest --torvel --skat`:
#   bench/bench_main_job_scale.sh [torvel binary]
#
# Data (bench/tools/make_family_study.cpp, compiled here): for each N_FAM in
# SIZES, N_FAM nuclear families of four, N_VAR variants (COMMON of them
# common), genes of K consecutive variants.  Per run: the whole wall time and
# peak memory, and for every step the program announces ("... ...") and times
# ("[time] ..."), its wall time, its CPU/wall ratio and the largest resident
# size seen during it, sampled from /proc/<pid>/stat every 0.2 s.  A ratio near 1 on a step of order n^3 means
# it ran serially.
#
# Environment: SIZES ("1250": 5,000 samples), N_VAR (400000), COMMON (0.3), K
# (25), THREADS (8), EXTRA (further options, e.g. "--kinship"), WORK (data
# folder, kept between runs; default bench/work-scale), SHAPE ("nuclear", or
# "threegen": families of ten over three generations, genes of 2 to K
# variants), N_UNREL (unrelated samples beside the families, default 0),
# VLIMIT (an address-space limit in KiB for the run, `ulimit -v`).
set -euo pipefail
TORVEL=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
HERE=$(cd "$(dirname "$0")" && pwd)
SIZES=${SIZES:-1250}
N_VAR=${N_VAR:-400000}
COMMON=${COMMON:-0.3}
K=${K:-25}
THREADS=${THREADS:-8}
EXTRA=${EXTRA:-}
SHAPE=${SHAPE:-nuclear}
N_UNREL=${N_UNREL:-0}
VLIMIT=${VLIMIT:-unlimited}
WORK=${WORK:-$HERE/work-scale}
mkdir -p "$WORK"
MAKER=$WORK/make_family_study
[ "$MAKER" -nt "$HERE/tools/make_family_study.cpp" ] || g++ -O2 -o "$MAKER" "$HERE/tools/make_family_study.cpp"
TICK=$(getconf CLK_TCK)
PAGE=$(getconf PAGESIZE)
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"

for N_FAM in $SIZES; do
	DIR=$WORK/fam$N_FAM.var$N_VAR
	[ "$SHAPE" = nuclear ] && [ "$N_UNREL" = 0 ] || DIR=$WORK/$SHAPE$N_FAM.unrel$N_UNREL.var$N_VAR.k$K
	mkdir -p "$DIR"
	cd "$DIR"
	[ -f g.bed ] || "$MAKER" "$N_FAM" "$N_VAR" "$COMMON" "$K" 1 "$SHAPE" "$N_UNREL" >/dev/null
	OUT=run.t$THREADS
	L0=$(cut -d' ' -f1 /proc/loadavg)
	# Standard error with the arrival time of each line; the CPU trace beside it.
	(ulimit -v "$VLIMIT"; /usr/bin/time -f "%e %M" -o time.txt "$TORVEL" --bed g --sampvar g.pheno --pname Q --set genes.txt \
		--genetest --torvel --skat --thread "$THREADS" $EXTRA --out "$OUT" 2>&1 >/dev/null |
		while IFS= read -r S_line; do printf '%s\t%s\n' "$EPOCHREALTIME" "$S_line"; done >"$OUT.stamped") &
	JOB=$!
	: >"$OUT.cpu"
	PID=""
	while kill -0 "$JOB" 2>/dev/null; do
		[ -n "$PID" ] || PID=$(pgrep -n -f "^$TORVEL " || true)
		if [ -n "$PID" ] && [ -r "/proc/$PID/stat" ]; then
			read -r -a F <"/proc/$PID/stat" 2>/dev/null || true
			[ ${#F[@]} -gt 15 ] && printf '%s\t%s\t%s\n' "$EPOCHREALTIME" "$((F[13] + F[14]))" "$((F[23] * PAGE / 1048576))" >>"$OUT.cpu"
		fi
		sleep 0.2
	done
	wait "$JOB"
	grep -q "successfully complete" "$OUT.log" || { echo "run failed" >&2; tail -20 "$OUT.log" >&2; exit 1; }
	read -r E KB <time.txt
	printf '\n## %d samples (%s, %d unrelated), %d variants (%s common), genes of %s%d, %d threads %s\n' "$(wc -l <g.fam)" \
		"$SHAPE" "$N_UNREL" "$N_VAR" "$COMMON" "$([ "$SHAPE" = threegen ] && echo "2 to ")" "$K" "$THREADS" "$EXTRA"
	printf 'whole run %.1f s, peak %.0f MiB, load %s -> %s\n' "$E" "$(echo "$KB / 1024" | bc -l)" "$L0" \
		"$(cut -d' ' -f1 /proc/loadavg)"
	# A step runs from its start line ("...") to the next timed line
	# ("[...sec.]") of the same function; steps nest (the set-up holds the
	# inverse) and are listed in the order they end.
	awk -F'\t' -v tick="$TICK" '
		FILENAME == ARGV[1] { n++; Ta[n] = $1; Ca[n] = $2; Ma[n] = $3; next }
		function cpuAt(t,   i) { for (i = n; i >= 1; i--) if (Ta[i] <= t) return Ca[i] / tick; return 0 }
		function peakIn(t0, t1,   i, m) { m = 0; for (i = 1; i <= n; i++) if (Ta[i] >= t0 && Ta[i] <= t1 && Ma[i] > m) m = Ma[i]; return m }
		{
			line = $2; gsub(/\033\[[0-9;]*m/, "", line)
			if (!match(line, /^\[[^]]*\] /)) next
			tag = substr(line, 1, RLENGTH); line = substr(line, RLENGTH + 1)
			if (line ~ /\.\.\.$/ && line !~ /processed|start\.\.\.$/) {
				top++; start[top] = $1; what[top] = line; who[top] = tag; open[top] = 1; next
			}
			if (line !~ /\[[0-9.]+(min\.)?[0-9.e+-]*m?sec\.\]/) next
			for (k = top; k >= 1; k--) if (open[k] && who[k] == tag) break
			if (k < 1) next
			open[k] = 0
			wall = $1 - start[k]; cpu = cpuAt($1) - cpuAt(start[k])
			printf "  %-58s %8.1f s wall  CPU/wall %4.1f  resident up to %6d MiB\n", what[k], wall, (wall > 0.5 ? cpu / wall : 0), peakIn(start[k], $1)
		}' "$OUT.cpu" "$OUT.stamped"
	cd - >/dev/null
done
