#!/usr/bin/env bash
# What the record of a run's files costs (<out>.files.lst: the SHA-256 digest
# of every file a run reads and writes, taken on a thread of its own): each
# job against the same job without the record's digests (torvel_nohash, the
# program linked with bench/tools/record_digests_off.cpp, whose record gives
# every file NA), the two alternated round by round (the order reversed
# every other round) so that both meet the same load on a shared machine:
#   load     a 10,000 x 100,000 BED (plink1.9 --dummy, 238 MiB) with founder
#            frequencies and HWE, `--freq founder --hwe founder --thread 4`,
#            and plink1.9 `--freq --hardy --threads 4` on the same files in
#            the same rounds;
#   main     the default main job on 5,000 samples x 400,000 variants (the
#            data of bench_main_job_scale.sh, 477 MiB of BED), `--genetest
#            --torvel --skat --thread 6`;
#   makecor  `--makecor --thread 4` on 3,000 samples x 20,000 variants (the
#            relatedness written as text, about 200 MB);
#   trivial  the example study loaded (`--bed example/study`), TRIVIAL runs of
#            each build a round.
#
#   bench/bench_run_record.sh [build folder]
#
# Builds torvel and torvel_nohash in the build folder (default build).
# Environment: ROUNDS (3), ROUNDS_MAIN (the main job's, ROUNDS), TRIVIAL (20), JOBS ("load main makecor trivial"),
# THREADS_MAIN (6), WORK (data, kept between runs; default bench/work-scale).
# Prints each run's wall time, its CPU time (user and system, all threads)
# and the one-minute load average at its start, then per job the medians of
# the two builds, their difference and ratio, the cores (nproc) and the range
# of the load average.  The CPU time shows what the digests cost where the
# wall time drowns in the load of a shared machine.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
ROUNDS=${ROUNDS:-3}
ROUNDS_MAIN=${ROUNDS_MAIN:-$ROUNDS}
TRIVIAL=${TRIVIAL:-20}
JOBS=${JOBS:-"load main makecor trivial"}
THREADS_MAIN=${THREADS_MAIN:-6}
WORK=${WORK:-$HERE/work-scale}
mkdir -p "$WORK"
cmake --build "$BUILD" --target torvel torvel_nohash >/dev/null
WITH=$BUILD/torvel
WITHOUT=$BUILD/torvel_nohash
MAKER=$WORK/make_family_study
[ "$MAKER" -nt "$HERE/tools/make_family_study.cpp" ] || g++ -O2 -o "$MAKER" "$HERE/tools/make_family_study.cpp"
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
TIMES=$WORK/run_record.times
: >"$TIMES"

# timed <job> <build label> <command...>: one run, its wall and CPU times and the load at its start.
timed() {
	local job=$1 build=$2 load t0 t1 user sys
	shift 2
	load=$(cut -d' ' -f1 /proc/loadavg)
	t0=$EPOCHREALTIME
	/usr/bin/time -f '%U %S' -o "$WORK/run_record.cpu" "$@" >/dev/null 2>&1 || {
		echo "$job ($build) failed: $*" >&2
		exit 1
	}
	t1=$EPOCHREALTIME
	read -r user sys <"$WORK/run_record.cpu"
	printf '%s\t%s\t%.4f\t%s\t%.2f\n' "$job" "$build" "$(echo "$t1 - $t0" | bc -l)" "$load" \
		"$(echo "$user + $sys" | bc -l)" | tee -a "$TIMES"
}

# both <job> <round> <arguments...>: the two builds, in an order that turns every round.
both() {
	local job=$1 round=$2
	shift 2
	if [ $((round % 2)) = 1 ]; then
		timed "$job" with "$WITH" "$@"
		timed "$job" without "$WITHOUT" "$@"
	else
		timed "$job" without "$WITHOUT" "$@"
		timed "$job" with "$WITH" "$@"
	fi
}

study() { # <folder> <families> <variants>: the scale study, made once
	mkdir -p "$1"
	(cd "$1" && { [ -f g.bed ] || "$MAKER" "$2" "$3" 0.3 25 1 nuclear 0 >/dev/null; })
	cat "$1"/g.* "$1"/genes.txt >/dev/null
}

for job in $JOBS; do
	case $job in
	load)
		command -v plink1.9 >/dev/null || { echo "plink1.9 not installed: the load is timed without its peer"; }
		D=$WORK/bedload
		mkdir -p "$D"
		[ -f "$D/big.bed" ] || plink1.9 --dummy 10000 100000 0.01 --seed 1 --make-bed --out "$D/big" >/dev/null
		cat "$D"/big.* >/dev/null
		for r in $(seq "$ROUNDS"); do
			both load "$r" --bed "$D/big.bed" --freq founder --hwe founder --thread 4 --out "$D/t"
			command -v plink1.9 >/dev/null &&
				timed load plink1.9 plink1.9 --bfile "$D/big" --freq --hardy --threads 4 --out "$D/p"
		done
		;;
	main)
		D=$WORK/fam1250.var400000
		study "$D" 1250 400000
		for r in $(seq "$ROUNDS_MAIN"); do
			both main "$r" --bed "$D/g" --sampvar "$D/g.pheno" --pname Q --set "$D/genes.txt" --genetest --torvel \
				--skat --thread "$THREADS_MAIN" --out "$D/rr"
		done
		;;
	makecor)
		D=$WORK/fam750.var20000
		study "$D" 750 20000
		for r in $(seq "$ROUNDS"); do
			both makecor "$r" --bed "$D/g" --makecor --thread 4 --out "$D/rr"
		done
		[ ! -f "$D/rr.empi.cor" ] || ls -l "$D/rr.empi.cor" | awk '{ printf "# makecor writes %.0f MB of relatedness\n", $5 / 1e6 }'
		;;
	trivial)
		D=$WORK/trivial
		mkdir -p "$D"
		for r in $(seq "$ROUNDS"); do
			for k in $(seq "$TRIVIAL"); do
				both trivial "$k" --bed "$HERE/../example/study" --out "$D/rr" >/dev/null
			done
		done
		;;
	*) echo "unknown job $job" >&2; exit 1 ;;
	esac
done

echo
echo "# medians (s) of the wall and the CPU times; difference and ratio of the build with the record's"
echo "# digests to the one without"
awk -F'\t' '
	{ k = $1 SUBSEP $2; n[k]++; v[k, n[k]] = $3; c[k, n[k]] = $5; jobs[$1] = 1
	  if (lo == "" || $4 < lo) lo = $4; if ($4 > hi) hi = $4 }
	function median(x, key,   m, i, j, t, a) {
		m = n[key]; for (i = 1; i <= m; i++) a[i] = x == "wall" ? v[key, i] : c[key, i]
		for (i = 2; i <= m; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
		return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
	}
	END {
		for (job in jobs) for (x = 1; x <= 2; x++) {
			what = x == 1 ? "wall" : "cpu"
			w = median(what, job SUBSEP "with"); o = median(what, job SUBSEP "without")
			line = sprintf("%-8s %-4s with %8.3f  without %8.3f  difference %+8.3f s  ratio %.4f  (%d runs each)", job, what, w, o, w - o, o > 0 ? w / o : 0, n[job SUBSEP "with"])
			if (n[job SUBSEP "plink1.9"]) line = line sprintf("  plink1.9 %.3f (torvel with the record %.2fx)", median(what, job SUBSEP "plink1.9"), w / median(what, job SUBSEP "plink1.9"))
			print line
		}
		printf "# load average (one minute) %s to %s\n", lo, hi
	}' "$TIMES"
echo "# cores: $(nproc)"
