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
#                (whole run, the eigendecomposition included; the line "[V]
#                variants tested, [time] taken" gives the variant loop alone)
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
echo "# dataset: plink1.9 --dummy $N_SAMPLE $N_VARIANT 0.01 --seed 1; phenotype with h2 0.5 from 2000 variants"
[ -f d.bed ] || plink1.9 --dummy "$N_SAMPLE" "$N_VARIANT" 0.01 --seed 1 --make-bed --out d >/dev/null
# A heritable phenotype: a polygenic score of 2000 variants (plink1.9
# --score) scaled to variance 0.5, plus normal noise of variance 0.5; written
# as a sample-variable file for torvel and into the FAM for gemma.
if [ ! -f y.txt ]; then
	awk 'BEGIN { srand(7) } NR % 50 == 1 { print $2, $5, (rand() < 0.5 ? -1 : 1) * (0.5 + rand()) }' d.bim >eff.txt
	plink1.9 --bfile d --score eff.txt sum --out sc >/dev/null
	awk 'BEGIN { srand(11) } NR > 1 { id[NR] = $1 " " $2; s[NR] = $6; m += $6; q += $6 * $6; n++ }
		END { m /= n; sd = sqrt(q / n - m * m); print "FID IID Y"
			for (i = 2; i <= n + 1; i++) { e = sqrt(-2 * log(1 - rand())) * cos(6.283185307 * rand())
				printf "%s %.6f\n", id[i], sqrt(0.5) * (s[i] - m) / sd + sqrt(0.5) * e } }' sc.profile >y.txt
	awk 'NR == FNR { if (FNR > 1) y[$1 " " $2] = $3; next } { $6 = y[$1 " " $2]; print }' y.txt d.fam >d.fam.new
	mv d.fam.new d.fam
fi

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
timed nullfit "$TORVEL" --bed d --sampvar y.txt --pname Y --cor k.empi.cor --heritability --thread "$THREADS" --out n
grep -F "Eigendecomposition [" nullfit.out | sed 's/\x1b\[[0-9;]*m//g; s/^/  torvel /'
OPENBLAS_NUM_THREADS=$THREADS OMP_NUM_THREADS=$THREADS timed gemma gemma -bfile d -k K.txt -lmm 4 -snps one.snp -o g
grep -F "time on eigen-decomposition" output/g.log.txt | sed 's/^/  gemma /'
printf "  torvel sig2 %s sig2g %s; gemma ve %s vg %s\n" "$(awk '$1 == "sig2" { print $2 }' n.poly.est.res)" \
	"$(awk '$1 == "sig2g" { print $2 }' n.poly.est.res)" "$(grep -F '## ve estimate' output/g.log.txt | sed 's/.*= //')" \
	"$(grep -F '## vg estimate' output/g.log.txt | sed 's/.*= //')"
timed scoretest "$TORVEL" --bed d --sampvar y.txt --pname Y --cor k.empi.cor --scoretest --cormaf "[0,1]" --thread "$THREADS" --out s
sed 's/\x1b\[[0-9;]*m//g' scoretest.out | tr '\r' '\n' | grep -E "Eigendecomposition \[|variants tested" | sed 's/^/  torvel /'
