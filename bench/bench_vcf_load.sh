#!/bin/sh
# Times loading a bgzipped VCF: torvel's VCF reader (bench_vcf_load.cpp, both
# passes over the file) against plink2 --vcf X --make-bed --threads 1 on the
# same file, with zcat and bcftools view -Ou as the cost of merely reading it.
#
#   bench/bench_vcf_load.sh [torvel_bench binary]
#
# Environment: N_SAMPLE (2000), N_VARIANT (20000), REPEAT (3; runs of each
# tool command), WORK (a scratch folder; a temporary one is made and removed
# by default).
set -eu
BENCH=${1:-build/torvel_bench}
N_SAMPLE=${N_SAMPLE:-2000}
N_VARIANT=${N_VARIANT:-20000}
REPEAT=${REPEAT:-3}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi

echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# dataset: $N_SAMPLE samples x $N_VARIANT variants, plink2 --dummy ... 0.02 acgt --export vcf bgz"
if [ ! -f "$WORK/big.vcf.gz" ]; then
	plink2 --dummy "$N_SAMPLE" "$N_VARIANT" 0.02 acgt --seed 1 --export vcf bgz --out "$WORK/big" >/dev/null
fi
ls -l "$WORK/big.vcf.gz" | awk '{ printf "# compressed size: %.1f MiB\n", $5 / 1048576 }'
zcat "$WORK/big.vcf.gz" | wc -c | awk '{ printf "# text size: %.1f MiB\n", $1 / 1048576 }'

timed() { # label command...
	L=$1; shift
	/usr/bin/time -f "%e %U %S" -o "$WORK/time.txt" sh -c "$*" >/dev/null 2>&1
	read -r E U S < "$WORK/time.txt"
	printf "%-26s %6.2f s wall %6.2f s CPU  (load average %s)\n" "$L" "$E" "$(echo "$U + $S" | bc -l)" \
		"$(cut -d' ' -f1 /proc/loadavg)"
}

for R in $(seq "$REPEAT"); do
	timed "plink2 --vcf --make-bed" plink2 --vcf "$WORK/big.vcf.gz" --make-bed --threads 1 --out "$WORK/p"
	timed "zcat" "zcat '$WORK/big.vcf.gz' >/dev/null"
	command -v bcftools >/dev/null && timed "bcftools view -Ou" "bcftools view -Ou '$WORK/big.vcf.gz' >/dev/null"
done
echo "# torvel VCF load (mean of 3 loads), load average $(cut -d' ' -f1 /proc/loadavg)"
TORVEL_BENCH_VCF="$WORK/big.vcf.gz" "$BENCH" --benchmark_filter=BM_vcfLoad
