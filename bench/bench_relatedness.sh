#!/bin/sh
# Times the empirical relatedness matrix of torvel against plink 1.9's
# relationship matrix and gemma's centred relatedness matrix, side by side on
# the same dataset and thread count:
#   torvel   torvel --bed d --makecor --thread T          (whole run: load, PPP,
#            standardisation, product, pair counts, diagonal, "empi.cor")
#   plink    plink1.9 --bfile d --make-rel square --threads T
#   gemma    gemma -bfile d -gk 1   (OPENBLAS_NUM_THREADS=T, OMP_NUM_THREADS=T)
#
#   bench/bench_relatedness.sh [torvel binary]
#
# Environment: N_SAMPLE (5000), N_VARIANT (50000), THREADS ("8"), REPEAT (1),
# WORK (a scratch folder; a temporary one is made and removed by default).
# Prints one line per run: command, threads, wall seconds, CPU seconds, peak
# resident MiB and the one-minute load average after the run.
set -eu
TORVEL=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
N_SAMPLE=${N_SAMPLE:-5000}
N_VARIANT=${N_VARIANT:-50000}
THREADS=${THREADS:-8}
REPEAT=${REPEAT:-1}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi
cd "$WORK"
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# dataset: plink1.9 --dummy $N_SAMPLE $N_VARIANT 0.01 --seed 1"
echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -f d.bed ] || plink1.9 --dummy "$N_SAMPLE" "$N_VARIANT" 0.01 --seed 1 --make-bed --out d >/dev/null

run() { # label threads command...
	L=$1; T=$2; shift 2
	/usr/bin/time -f "%e %U %S %M" -o time.txt "$@" >/dev/null 2>&1 || {
		echo "$L failed: $*" >&2
		return 1
	}
	read -r E U S K <time.txt
	printf "%-7s threads %-3s %8.2f s wall %8.2f s cpu %8.0f MiB  (load average %s)\n" "$L" "$T" "$E" \
		"$(echo "$U + $S" | bc -l)" "$(echo "$K / 1024" | bc -l)" "$(cut -d' ' -f1 /proc/loadavg)"
}

for T in $THREADS; do
	i=0
	while [ "$i" -lt "$REPEAT" ]; do
		run torvel "$T" "$TORVEL" --bed d --makecor --thread "$T" --out t
		run plink "$T" plink1.9 --bfile d --make-rel square --threads "$T" --out p
		if command -v gemma >/dev/null; then
			OPENBLAS_NUM_THREADS=$T OMP_NUM_THREADS=$T run gemma "$T" gemma -bfile d -gk 1 -o g
		fi
		i=$((i + 1))
	done
done
