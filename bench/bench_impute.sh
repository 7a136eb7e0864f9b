#!/bin/sh
# Times the relatedness-based imputation with the pedigree relatedness
# inverted family by family (--kinship) on 1, 2 and 8 threads
# (bench_impute.cpp: 2,000 samples in 400 nuclear families, 300 variants, 5%
# of the calls missing), REPEAT series.  Each line's label carries a hash of
# the imputed matrix's bytes: equal hashes mean byte-identical matrices.
#
#   bench/bench_impute.sh [torvel_bench binary]
set -eu
BENCH=${1:-build/torvel_bench}
REPEAT=${REPEAT:-3}
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
i=0
while [ "$i" -lt "$REPEAT" ]; do
	echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
	"$BENCH" --benchmark_filter=BM_imputeKinship 2>/dev/null | grep BM_imputeKinship
	i=$((i + 1))
done
echo "# load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
