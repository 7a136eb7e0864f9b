#!/bin/sh
# Times the polygenic null model and the variant-level score test of torvel
# beside gemma's null fit on the same relatedness, in one run:
#   relatedness  torvel --bed d --makecor --thread T    (K for both programs)
#   null fit     torvel --bed d --cor K --heritability --thread T
#                (whole run: load, reading K, eigendecomposition, fit,
#                "poly.est.res")
#   gemma        gemma -bfile d -k K -lmm 4 -snps <one variant>
#                (OPENBLAS_NUM_THREADS=T: reading K, eigendecomposition,
#                null fit; one variant tested)
#   score test   torvel --bed d --cor K --scoretest --cormaf [0,1] --thread T
#                (whole run; the line "[V] varinats tested, [time] taken"
#                gives the variant loop alone)
#
#   bench/bench_nullmodel.sh [torvel binary]
#
# Environment: N_SAMPLE (5000), N_VARIANT (100000), THREADS (8), WORK (a
# scratch folder; a temporary one is made and removed by default).  Needs
# plink1.9 (the dataset, --dummy) and gemma.
set -eu
TORVEL=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
N_SAMPLE=${N_SAMPLE:-5000}
N_VARIANT=${N_VARIANT:-100000}
THREADS=${THREADS:-8}
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi
cd "$WORK"
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# dataset: plink1.9 --dummy $N_SAMPLE $N_VARIANT 0.01 scalar-pheno --seed 1"
[ -f d.bed ] || plink1.9 --dummy "$N_SAMPLE" "$N_VARIANT" 0.01 scalar-pheno --seed 1 --make-bed --out d >/dev/null

# timed <label> <command...>: wall and CPU seconds, peak MiB, load after.
timed() {
	label=$1
	shift
	/usr/bin/time -f "%e %U %S %M" -o time.txt "$@" >"$label.out" 2>&1 || { echo "$label failed"; tail -5 "$label.out"; exit 1; }
	awk -v l="$label" -v load="$(cut -d' ' -f1 /proc/loadavg)" '{ printf "%-12s wall %7.1f s  cpu %7.1f s  peak %6d MiB  load %s\n", l, $1, $2 + $3, $4 / 1024, load }' time.txt
}
timed relatedness "$TORVEL" --bed d --makecor --thread "$THREADS" --out k
tail -n +2 k.empi.cor >K.txt
head -1 d.bim | cut -f2 >one.snp
timed nullfit "$TORVEL" --bed d --cor k.empi.cor --heritability --thread "$THREADS" --out n
grep -F "Eigendecomposition [" n.out | sed 's/\x1b\[[0-9;]*m//g; s/^/  torvel /'
OPENBLAS_NUM_THREADS=$THREADS OMP_NUM_THREADS=$THREADS timed gemma gemma -bfile d -k K.txt -lmm 4 -snps one.snp -o g
grep -F "time on eigen-decomposition" output/g.log.txt | sed 's/^/  gemma /'
printf "  torvel sig2 %s sig2g %s; gemma ve %s vg %s\n" "$(awk '$1 == "sig2" { print $2 }' n.poly.est.res)" \
	"$(awk '$1 == "sig2g" { print $2 }' n.poly.est.res)" "$(grep -F '## ve estimate' output/g.log.txt | sed 's/.*= //')" \
	"$(grep -F '## vg estimate' output/g.log.txt | sed 's/.*= //')"
timed scoretest "$TORVEL" --bed d --cor k.empi.cor --scoretest --cormaf "[0,1]" --thread "$THREADS" --out s
grep -F "varinats tested" s.out | sed 's/\x1b\[[0-9;]*m//g; s/^/  torvel /'
