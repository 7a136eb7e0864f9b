#!/bin/sh
# Times the --fam check at biobank size: a BED file of N_SAMPLE samples
# (plink1.9 --dummy, 100 variants) whose FAM file numbers them as a
# laboratory does (FID and IID alike), loaded with --fam files of the same
# samples in the same order (a study's IDs in families of four, which share
# nothing with the laboratory's: the WARNING path; the laboratory's IDs with
# a prefix: the NOTE path), each against the same load of a BED file whose
# own FAM file is that file (no check).  Then IIDs of a megabyte in a --fam
# file and in the ID file of a relatedness (48 samples), and the
# correspondence alone (bench_fam_correspondence.cpp) when the benchmark
# binary is given.
#
#   bench/bench_fam_correspondence.sh [torvel binary] [torvel_bench binary]
#
# Environment: N_SAMPLE (200000), REPEAT (3; runs of each command), WORK (a
# scratch folder; a temporary one is made and removed by default).
set -eu
BIN=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
BENCH=${2:-}
[ -z "$BENCH" ] || BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
N_SAMPLE=${N_SAMPLE:-200000}
REPEAT=${REPEAT:-3}
DATA=$(cd "$(dirname "$0")/../tests/cli/data/related" && pwd)
if [ -z "${WORK:-}" ]; then
	WORK=$(mktemp -d)
	trap 'rm -rf "$WORK"' EXIT
fi
cd "$WORK"

echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# dataset: $N_SAMPLE samples x 100 variants, plink1.9 --dummy"
if [ ! -f lab.bed ]; then
	plink1.9 --dummy "$N_SAMPLE" 100 --seed 1 --make-bed --out dummy >/dev/null
	awk '{ print NR, NR, 0, 0, 0, $6 }' dummy.fam >lab.fam
	awk '{ printf "S%d ST%07d 0 0 %d %s\n", int((NR - 1) / 4) + 1, 1000000 + (NR * 7919 + 12345) % 8999999, NR % 2 + 1, $6 }' \
		lab.fam >study.fam
	awk '{ print $1, "LAB-" $2, $3, $4, $5, $6 }' lab.fam >prefixed.fam
	for f in lab study prefixed; do cp dummy.bed "$f.bed" && cp dummy.bim "$f.bim"; done
fi

timed() { # label command...
	L=$1
	shift
	RC=0
	/usr/bin/time -f "%e %U %S" -o time.txt "$@" >/dev/null 2>&1 || RC=$?
	read -r E U S <<EOF
$(tail -n 1 time.txt)
EOF
	printf "%-34s %6.2f s wall %6.2f s CPU  exit %s  (load average %s)\n" "$L" "$E" "$(echo "$U + $S" | bc -l)" \
		"$RC" "$(cut -d' ' -f1 /proc/loadavg)"
}

for R in $(seq "$REPEAT"); do
	timed "study IDs as the BED's own" "$BIN" --bed study --out o
	timed "--fam study IDs (WARNING)" "$BIN" --bed lab --fam study.fam --out o
	timed "prefixed IDs as the BED's own" "$BIN" --bed prefixed --out o
	timed "--fam prefixed IDs (NOTE)" "$BIN" --bed lab --fam prefixed.fam --out o
done

# IIDs of a megabyte: the correspondence ends at once.
cp "$DATA"/r.* .
head -c 1048576 /dev/zero | tr '\0' 7 >long.txt
awk 'NR == FNR { L = $0; next } FNR == 5 { print "F2", L, 0, 0, 1, 1; next } 1' long.txt r.fam >long.fam
"$BIN" --bed r --kinship --makecor --out kin >/dev/null 2>&1
awk 'NR > 1' kin.theo.cor >long.rel
awk 'NR == FNR { L = $0; next } FNR == 5 { print "F2", L; next } { print $1, $2 }' long.txt r.fam >long.rel.id
timed "--fam with an IID of 1 MB" "$BIN" --bed r --fam long.fam --out o
timed "--cor whose .rel.id has 1 MB" "$BIN" --bed r --cor long.rel --makecor --out o

if [ -n "$BENCH" ]; then
	echo "# the correspondence alone, $N_SAMPLE samples (mean of 3)"
	"$BENCH" --benchmark_filter=BM_fam
fi
