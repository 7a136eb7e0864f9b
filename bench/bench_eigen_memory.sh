#!/usr/bin/env bash
# Peak memory of the null model's eigendecomposition beside R's
# eigen(K, symmetric = TRUE) on the same matrix, in one run:
#   relatedness  torvel --bed d --makecor --thread T      (K, as text)
#   R            K read from a binary copy of the same K (readBin, no
#                text parsing in the measured process), then
#                eigen(K, symmetric = TRUE) with its vectors
#                (OpenBLAS/LAPACK as R is built, OPENBLAS_NUM_THREADS=T)
#   torvel       torvel --bed s --cor K --heritability --thread T, on a
#                dataset of the same samples with few variants, so that its
#                genotypes take no memory worth counting: reading K,
#                the eigendecomposition, the REML fit, "poly.est.res"
# For each program: wall time, CPU time and peak resident size of the whole
# process (/usr/bin/time); for torvel also the largest resident size seen
# while it reads K and while it decomposes K (sampled from /proc every 0.1 s,
# between the start and end lines of each step), in MiB and in matrices of
# order n (8 n^2 bytes).
#
#   bench/bench_eigen_memory.sh [torvel binary]
#
# Environment: N_SAMPLE (10000), N_VARIANT (20000, for K), THREADS (8), WORK
# (data folder, kept between runs; default bench/work-eigen-memory), LOCK
# (the lock file that large runs take in turn; default bigmem.lock in WORK:
# runs that share a machine name one file).  Needs plink1.9 and Rscript.
# Every run holds the lock and an address-space limit of CAP_KB (12 GiB).
set -euo pipefail
TORVEL=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
HERE=$(cd "$(dirname "$0")" && pwd)
N_SAMPLE=${N_SAMPLE:-10000}
N_VARIANT=${N_VARIANT:-20000}
THREADS=${THREADS:-8}
WORK=${WORK:-$HERE/work-eigen-memory}
CAP_KB=${CAP_KB:-12582912}
mkdir -p "$WORK/n$N_SAMPLE"
LOCK=$(realpath -m "${LOCK:-$WORK/bigmem.lock}")
cd "$WORK/n$N_SAMPLE"
PAGE_KB=$(($(getconf PAGESIZE) / 1024))
MATRIX_MIB=$(echo "8 * $N_SAMPLE * $N_SAMPLE / 1048576" | bc -l)
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# n = $N_SAMPLE: a matrix of order n takes $(printf '%.0f' "$MATRIX_MIB") MiB"

# capped <command...>: under the shared lock and the address-space limit.
capped() { flock "$LOCK" bash -c 'ulimit -v '"$CAP_KB"'; exec "$@"' capped "$@"; }

if [ ! -f k.empi.cor ]; then
	plink1.9 --dummy "$N_SAMPLE" "$N_VARIANT" 0.01 --seed 1 --make-bed --out d >/dev/null
	awk 'BEGIN { srand(5); print "FID IID Y" }
		{ e = sqrt(-2 * log(1 - rand())) * cos(6.283185307 * rand()); printf "%s %s %.6f\n", $1, $2, e }' d.fam >y.txt
	capped "$TORVEL" --bed d --makecor --thread "$THREADS" --out k >makecor.out 2>&1
	# The same samples with 200 variants: the null fit reads only K and Y.
	plink1.9 --bfile d --thin-count 200 --seed 1 --make-bed --out s >/dev/null
fi
# K for R as binary doubles (the text parsed once, outside the measured run).
[ -f K.bin ] || capped Rscript -e 'writeBin(scan(pipe("tail -n +2 k.empi.cor"), what = double(), quiet = TRUE), "K.bin")'

# timed <label> <command...>: wall, CPU and peak of the whole process.
timed() {
	label=$1
	shift
	L0=$(cut -d' ' -f1 /proc/loadavg)
	capped /usr/bin/time -f "%e %U %S %M" -o "$label.time" "$@" >"$label.out" 2>&1 || {
		echo "$label failed"
		tail -5 "$label.out"
		exit 1
	}
	read -r E U S KB <"$label.time"
	printf '%-8s wall %7.1f s  cpu %7.1f s  peak %6.0f MiB = %4.2f matrices  load %s -> %s\n' "$label" "$E" \
		"$(echo "$U + $S" | bc -l)" "$(echo "$KB / 1024" | bc -l)" "$(echo "$KB / 1024 / $MATRIX_MIB" | bc -l)" \
		"$L0" "$(cut -d' ' -f1 /proc/loadavg)"
}

cat >eigen.R <<END_R
n <- $N_SAMPLE
K <- readBin("K.bin", "double", n * n)
dim(K) <- c(n, n)
t <- system.time(e <- eigen(K, symmetric = TRUE))[["elapsed"]]
cat(sprintf("eigen %.1f s, largest %.6f, smallest %.6f\\n", t, e\$values[1], e\$values[n]))
END_R
OPENBLAS_NUM_THREADS=$THREADS OMP_NUM_THREADS=$THREADS timed R Rscript eigen.R
sed 's/^/  R /' R.out

# torvel with its resident size sampled beside its stamped console lines.
L0=$(cut -d' ' -f1 /proc/loadavg)
(capped /usr/bin/time -f "%e %U %S %M" -o torvel.time "$TORVEL" --bed s --sampvar y.txt --pname Y --cor k.empi.cor \
	--heritability --thread "$THREADS" --out h 2>&1 >/dev/null | stdbuf -oL tr '\r' '\n' |
	while IFS= read -r S_line; do printf '%s\t%s\n' "$EPOCHREALTIME" "$S_line"; done >torvel.stamped) &
JOB=$!
: >torvel.rss
while kill -0 "$JOB" 2>/dev/null; do
	PID=$(pgrep -n -f "^$TORVEL --bed s " || true)
	[ -n "$PID" ] && [ -r "/proc/$PID/statm" ] && read -r _ RSS _ <"/proc/$PID/statm" 2>/dev/null &&
		printf '%s\t%s\n' "$EPOCHREALTIME" "$((RSS * PAGE_KB / 1024))" >>torvel.rss
	sleep 0.1
done
wait "$JOB"
grep -q "successfully complete" torvel.stamped || { echo "torvel failed" >&2; tail -5 torvel.stamped >&2; exit 1; }
read -r E U S KB <torvel.time
printf '%-8s wall %7.1f s  cpu %7.1f s  peak %6.0f MiB = %4.2f matrices  load %s -> %s\n' torvel "$E" \
	"$(echo "$U + $S" | bc -l)" "$(echo "$KB / 1024" | bc -l)" "$(echo "$KB / 1024 / $MATRIX_MIB" | bc -l)" "$L0" \
	"$(cut -d' ' -f1 /proc/loadavg)"
# The steps: from the line that opens one to the line that closes it.
awk -F'\t' -v m="$MATRIX_MIB" '
	FILENAME == ARGV[1] { n++; T[n] = $1; R[n] = $2; next }
	function peak(t0, t1,   i, p) { p = 0; for (i = 1; i <= n; i++) if (T[i] >= t0 && T[i] <= t1 && R[i] > p) p = R[i]; return p }
	function report(what, t0, t1) { printf "  torvel %-22s %6.1f s  resident up to %6d MiB = %4.2f matrices\n", what, t1 - t0, peak(t0, t1), peak(t0, t1) / m }
	{ gsub(/\033\[[0-9;]*m/, "", $2) }
	$2 ~ /Loading pre-calculated correlation/ { t_load = $1 }
	$2 ~ /Pre-calculated correlation loaded/ { report("reading K", t_load, $1) }
	$2 ~ /Eigendecomposition of \[/ { t_eig = $1 }
	$2 ~ /Eigendecomposition \[/ { report("eigendecomposition", t_eig, $1); print "  torvel " $2 }
	$2 ~ /Fitting null model/ { t_fit = $1 }
	$2 ~ /Null model fitted/ { report("null fit", t_fit, $1) }' torvel.rss torvel.stamped
awk '$1 == "sig2" || $1 == "sig2g" || $1 == "h^2" { printf "  torvel %s %s\n", $1, $2 }' h.poly.est.res
awk -v r="$(awk '{ print $4 }' R.time)" -v t="$KB" 'BEGIN { printf "peak torvel / peak R = %.2f\n", t / r }'
