#!/usr/bin/env bash
# The empirical relatedness step at biobank size, side by side with
# `plink2 --make-rel` on the same BED files and thread count:
#   torvel  torvel --bed d --makecor --corgrm --thread T
#           (the step: from "Calculating correlation" to the diagonal's line
#           "Adjustment taken": standardisation, products, pair counts,
#           division, diagonal; then the GRM trio, timed apart)
#   plink2  plink2 --bfile d --maf MAF --make-rel bin4 triangle --threads T
#           (about the same variants, selected by their frequency over all
#           samples rather than the family-based one; the lower triangle as
#           floats)
#
#   bench/bench_relatedness_scale.sh [torvel binary]
#
# Environment: DATA (a BED prefix; by default N_FAM nuclear families of four
# and N_VAR variants are made with bench/tools/make_family_study.cpp in
# WORK), N_FAM (2500), N_VAR (100000), THREADS ("8"), MAF (0.05, the lower
# end of --cormaf), VLIMIT (an address-space limit in KiB for both runs,
# `ulimit -v`), WORK (scratch folder, default bench/work-scale), PLINK2 (1 to
# run plink2, 0 to skip it), PLINK2_MEMORY (plink2's --memory in MiB).
# Per run: wall time, CPU time over wall time and the peak resident size
# (sampled from /proc every 0.2 s, and the kernel's own peak), with nproc and
# the one-minute load average before and after.
set -euo pipefail
TORVEL=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
HERE=$(cd "$(dirname "$0")" && pwd)
N_FAM=${N_FAM:-2500}
N_VAR=${N_VAR:-100000}
THREADS=${THREADS:-8}
MAF=${MAF:-0.05}
VLIMIT=${VLIMIT:-unlimited}
WORK=${WORK:-$HERE/work-scale}
PLINK2=${PLINK2:-1}
TICK=$(getconf CLK_TCK)
PAGE=$(getconf PAGESIZE)
mkdir -p "$WORK"
if [ -z "${DATA:-}" ]; then
	MAKER=$WORK/make_family_study
	[ -x "$MAKER" ] || g++ -O2 -o "$MAKER" "$HERE/tools/make_family_study.cpp"
	DIR=$WORK/fam$N_FAM.var$N_VAR
	mkdir -p "$DIR"
	(cd "$DIR" && { [ -f g.bed ] || "$MAKER" "$N_FAM" "$N_VAR" 0.3 25 >/dev/null; })
	DATA=$DIR/g
fi
DATA=$(cd "$(dirname "$DATA")" && pwd)/$(basename "$DATA")
OUTDIR=$(mktemp -d "$WORK/relscale.XXXXXX")
trap 'rm -rf "$OUTDIR"' EXIT
cd "$OUTDIR"
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# data: $DATA ($(wc -l <"$DATA.fam") samples, $(wc -l <"$DATA.bim") variants)"

# Runs a command with its output stamped line by line and the CPU time and
# resident size of the process whose command line matches PATTERN (the
# program itself, not a wrapper script) sampled beside it: LABEL.stamped,
# LABEL.cpu, LABEL.time.
sampled() { # label pattern command...
	L=$1
	P=$2
	shift 2
	(ulimit -v "$VLIMIT"; /usr/bin/time -f "%e %U %S %M" -o "$L.time" "$@" 2>&1 |
		while IFS= read -r S_line; do printf '%s\t%s\n' "$EPOCHREALTIME" "$S_line"; done >"$L.stamped") &
	JOB=$!
	: >"$L.cpu"
	while kill -0 "$JOB" 2>/dev/null; do
		# The newest match: a wrapper script's program once it runs.
		PID=$(pgrep -n -f "$P" || true)
		if [ -n "$PID" ] && [ -r "/proc/$PID/stat" ]; then
			read -r -a F <"/proc/$PID/stat" 2>/dev/null || true
			read -r -a G <"/proc/$PID/task/$PID/stat" 2>/dev/null || G=()
			[ ${#F[@]} -gt 23 ] && [ ${#G[@]} -gt 14 ] &&
				printf '%s\t%s\t%s\t%s\n' "$EPOCHREALTIME" "$((F[13] + F[14]))" "$((F[23] * PAGE / 1048576))" \
					"$((G[13] + G[14]))" >>"$L.cpu"
		fi
		sleep 0.2
	done
	wait "$JOB" || true
}

whole() { # label
	read -r E U S K <"$1.time"
	printf '  %-8s whole run %8.1f s wall  CPU/wall %4.1f  peak %6.0f MiB\n' "$1" "$E" "$(echo "($U + $S) / $E" | bc -l)" \
		"$(echo "$K / 1024" | bc -l)"
}

# Wall time, CPU/wall and the largest sampled resident size between the first
# stamped line matching FROM and the first later one matching TO; and the CPU
# time of the calling thread in that span against that of the whole process.
# The pool's jobs never run on the calling thread, so its share is the work
# done one thread at a time: the span's CPU/wall on an otherwise idle machine
# with T threads is at most (S + P) / (S + P / T), S and P the calling thread's
# and the pool's CPU time, whatever the load during the measurement.
between() { # label name from to
	awk -F'\t' -v tick="$TICK" -v name="$2" -v from="$3" -v to="$4" -v T="$T" '
		FILENAME == ARGV[1] { n++; Ta[n] = $1; Ca[n] = $2; Ma[n] = $3; Sa[n] = $4; next }
		function cpuAt(t,   i) { for (i = n; i >= 1; i--) if (Ta[i] <= t) return Ca[i] / tick; return 0 }
		function mainAt(t,   i) { for (i = n; i >= 1; i--) if (Ta[i] <= t) return Sa[i] / tick; return 0 }
		function peakIn(t0, t1,   i, m) { m = 0; for (i = 1; i <= n; i++) if (Ta[i] >= t0 && Ta[i] <= t1 && Ma[i] > m) m = Ma[i]; return m }
		!t0 && $2 ~ from { t0 = $1; next }
		t0 && !t1 && $2 ~ to { t1 = $1 }
		END {
			if (!t1) { printf "  %-40s not found\n", name; exit }
			w = t1 - t0; c = cpuAt(t1) - cpuAt(t0); s = mainAt(t1) - mainAt(t0); p = c - s
			printf "  %-40s %8.1f s wall  CPU/wall %4.1f  resident up to %6d MiB\n", name, w, (w > 0.5 ? c / w : 0), peakIn(t0, t1)
			if (c > 0.5)
				printf "  %-40s %8.1f s CPU, %.1f s of it on the calling thread: at most %.1f CPU/wall on %d idle cores\n", "", c, s, c / (s + p / T), T
		}' "$1.cpu" "$1.stamped"
}

for T in $THREADS; do
	echo "## $T threads, load average before $(cut -d' ' -f1-3 /proc/loadavg)"
	sampled torvel "^$TORVEL " "$TORVEL" --bed "$DATA" --makecor --corgrm --thread "$T" --out t
	grep -q "successfully complete" t.log || { echo "torvel failed" >&2; tail -20 t.log >&2; exit 1; }
	whole torvel
	between torvel "relatedness step (no file)" "Calculating correlation of" "Adjustment taken"
	between torvel "writing the GRM trio" "Adjustment taken" "Correlation calculated"
	if [ "$PLINK2" = 1 ]; then
		# plink2 reserves half of the machine's memory for its workspace unless
		# PLINK2_MEMORY (MiB) says otherwise; a limit below that needs it.
		MEM=()
		[ -z "${PLINK2_MEMORY:-}" ] || MEM=(--memory "$PLINK2_MEMORY")
		sampled plink2 "plink2[^ ]* --bfile" plink2 --bfile "$DATA" --maf "$MAF" --make-rel bin4 triangle --threads "$T" "${MEM[@]}" --out p
		grep -q "written to" p.log || { echo "plink2 failed" >&2; tail -20 p.log >&2; exit 1; }
		whole plink2
		between plink2 "plink2 after the variant list (GRM, file)" "variants loaded from" "End time"
		echo "  variants: torvel $(grep -o 'computation with \[[0-9]*\]' t.log | tr -dc 0-9)," \
			"plink2 $(grep -o '[0-9]* variants remaining after main filters' p.log | cut -d' ' -f1)"
	fi
	echo "  load average after $(cut -d' ' -f1-3 /proc/loadavg)"
	rm -f t.grm.* p.rel.*
done
