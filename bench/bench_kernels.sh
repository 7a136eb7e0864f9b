#!/bin/sh
# Times each relatedness method beside the default standardised product, and
# identity by state beside plink 1.9's, on the same dataset and thread count.
# Every torvel run is a whole run (load, PPP, standardisation, the method,
# the diagonal) that writes the matrix in binary (--corgrm: "grm.bin", "grm.N",
# "grm.id"); plink writes its IBS matrix in binary as well ("bin").
#   product  torvel --bed d --makecor --corgrm --cormaf "[0,1]" --thread T
#   ibs, pearson, ktau, medcor, hybrid, kinship
#            the same with --ibs, --corpearson, --ktau, --medcor, --hybrid
#            (--hybrid and --kinship write "hybrid.cor"/"theo.cor" as text)
#   empktau  the same with --empktau on a copy of the data without missing
#            calls (Kendall's tau on the standardised values)
#   plink    plink1.9 --bfile d --distance square ibs flat-missing bin --threads T
#
#   bench/bench_kernels.sh [torvel binary]
#
# Environment: N_SAMPLE (2000), N_VARIANT (10000), THREADS (8), REPEAT (1),
# WORK (scratch folder; a temporary one by default).  Prints one line per
# run: label, threads, wall and CPU seconds, peak resident MiB and the
# one-minute load average after the run.
set -eu
TORVEL=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
N_SAMPLE=${N_SAMPLE:-2000}
N_VARIANT=${N_VARIANT:-10000}
THREADS=${THREADS:-8}
REPEAT=${REPEAT:-1}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK"
cd "$WORK"
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# dataset: plink1.9 --dummy $N_SAMPLE $N_VARIANT 0.01 --seed 1 (complete copy: missing rate 0)"
echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -f d.bed ] || plink1.9 --dummy "$N_SAMPLE" "$N_VARIANT" 0.01 --seed 1 --make-bed --out d >/dev/null
[ -f c.bed ] || plink1.9 --dummy "$N_SAMPLE" "$N_VARIANT" 0 --seed 1 --make-bed --out c >/dev/null

run() { # label threads command...
	L=$1; T=$2; shift 2
	/usr/bin/time -f "%e %U %S %M" -o time.txt "$@" >/dev/null 2>&1 || {
		echo "$L failed: $*" >&2
		return 1
	}
	read -r E U S K <time.txt
	printf "%-8s threads %-3s %8.2f s wall %8.2f s cpu %8.0f MiB  (load average %s)\n" "$L" "$T" "$E" \
		"$(echo "$U + $S" | bc -l)" "$(echo "$K / 1024" | bc -l)" "$(cut -d' ' -f1 /proc/loadavg)"
}

for T in $THREADS; do
	i=0
	while [ "$i" -lt "$REPEAT" ]; do
		M="--makecor --corgrm --cormaf [0,1] --thread $T --out t"
		run product "$T" "$TORVEL" --bed d $M
		run ibs "$T" "$TORVEL" --bed d --ibs $M
		run plink "$T" plink1.9 --bfile d --distance square ibs flat-missing bin --threads "$T" --out p
		run pearson "$T" "$TORVEL" --bed d --corpearson $M
		run ktau "$T" "$TORVEL" --bed d --ktau $M
		run empktau "$T" "$TORVEL" --bed c --empktau $M
		run medcor "$T" "$TORVEL" --bed d --medcor $M
		run hybrid "$T" "$TORVEL" --bed d --hybrid --makecor --cormaf "[0,1]" --thread "$T" --out t
		run kinship "$T" "$TORVEL" --bed d --kinship --makecor --thread "$T" --out t
		i=$((i + 1))
	done
done
