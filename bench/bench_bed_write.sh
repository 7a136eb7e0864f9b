#!/bin/sh
# Times writing a whole dataset as a variant-major BED set: torvel's writer
# from memory (bench_bed_write.cpp, the load left out) against
# plink1.9 --bfile X --make-bed --threads 1 on the same files.
#
#   bench/bench_bed_write.sh [torvel_bench binary]
#
# Environment: N_SAMPLE (5000), N_VARIANT (100000), REPEAT (3; runs of the
# plink command), WORK (a scratch folder; a temporary one is made and
# removed by default).
set -eu
BENCH=${1:-build/torvel_bench}
N_SAMPLE=${N_SAMPLE:-5000}
N_VARIANT=${N_VARIANT:-100000}
REPEAT=${REPEAT:-3}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi

echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# dataset: $N_SAMPLE samples x $N_VARIANT variants, variant-major BED"
if [ ! -f "$WORK/big.bed" ]; then
	plink1.9 --dummy "$N_SAMPLE" "$N_VARIANT" 0.01 --seed 1 --make-bed --out "$WORK/big" >/dev/null
fi
ls -l "$WORK/big.bed" | awk '{ printf "# BED size: %.1f MiB\n", $5 / 1048576 }'

for R in $(seq "$REPEAT"); do
	/usr/bin/time -f "%e" -o "$WORK/time.txt" plink1.9 --bfile "$WORK/big" --make-bed --threads 1 \
		--out "$WORK/plink_copy" >/dev/null 2>&1
	printf "plink1.9 --make-bed   %8.2f s  (load average %s)\n" "$(cat "$WORK/time.txt")" \
		"$(cut -d' ' -f1 /proc/loadavg)"
done
echo "# torvel exportBED (from memory, mean of 3 writes), load average $(cut -d' ' -f1 /proc/loadavg)"
TORVEL_BENCH_BED="$WORK/big.bed" "$BENCH" --benchmark_filter=BM_bedWrite
