#!/bin/sh
# Times the loading of a large PLINK binary dataset by torvel against plink 1.9
# reading the same files (--freq --hardy, the cheapest full pass of plink), and
# torvel's founder frequencies and HWE tests (--freq founder --hwe founder)
# beside the same plink run.
#
#   bench/bench_bed_load.sh [torvel binary]
#
# Environment: N_SAMPLE (10000), N_VARIANT (100000), THREADS ("1 4 8"),
# REPEAT (1; runs of each command per thread count), WORK (a scratch folder;
# a temporary one is made and removed by default).
# Prints one line per run: command, threads, wall seconds, peak resident MiB.
set -eu
TORVEL=${1:-build/torvel}
N_SAMPLE=${N_SAMPLE:-10000}
N_VARIANT=${N_VARIANT:-100000}
THREADS=${THREADS:-"1 4 8"}
REPEAT=${REPEAT:-1}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi

echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# transparent huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)"
echo "# dataset: $N_SAMPLE samples x $N_VARIANT variants, variant-major BED"
if [ ! -f "$WORK/big.bed" ]; then
	plink1.9 --dummy "$N_SAMPLE" "$N_VARIANT" 0.01 --seed 1 --make-bed --out "$WORK/big" >/dev/null
fi
ls -l "$WORK/big.bed" | awk '{ printf "# BED size: %.1f MiB\n", $5 / 1048576 }'

run() { # label threads command...
	L=$1; T=$2; shift 2
	/usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>&1 || {
		echo "$L failed: $*" >&2
		return 1
	}
	read -r S K < "$WORK/time.txt"
	printf "%-14s threads %-3s %8.2f s %8.0f MiB  (load average %s)\n" "$L" "$T" "$S" "$(echo "$K / 1024" | bc -l)" \
		"$(cut -d' ' -f1 /proc/loadavg)"
}

for T in $THREADS; do
	for R in $(seq "$REPEAT"); do
		run torvel-load "$T" "$TORVEL" --bed "$WORK/big.bed" --thread "$T" --out "$WORK/t$T"
		run torvel-freqhwe "$T" "$TORVEL" --bed "$WORK/big.bed" --thread "$T" --freq founder --hwe founder \
			--out "$WORK/f$T"
		run plink "$T" plink1.9 --bfile "$WORK/big" --freq --hardy --threads "$T" --out "$WORK/p$T"
	done
done
