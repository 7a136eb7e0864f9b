#!/usr/bin/env bash
# A run that cannot have the memory it asks for halts with a memory error:
# check_memory_limit.sh <torvel binary>
#
# The gene test on 1600 samples (the relatedness, its eigendecomposition and
# the dense sample-by-sample matrices of the kernel tests) and a PED dataset
# of the same samples run under a ladder of address-space limits (ulimit -v),
# from too little for the genotype and sample blocks to enough for the whole
# job.  Every run must end with status 0 or with status 1 and the error
# FAIL_MEMALLOC or FAIL_MEMALLOC_W_SYSMSG naming the byte count; an abort (an
# exception nobody caught, a null used unchecked) fails.  Some run of each
# ladder must halt for memory and the run without a limit must succeed.
# A sanitizer build reserves far more address space than any limit here
# allows, so it skips (status 77).
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if grep -qa "__asan_init" "$BIN"; then
	echo "SKIP: sanitizer build"
	exit 77
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
FAIL=0
N=1600

# Four-member families: two founders and their two children.
awk -v n=$N 'BEGIN { for (i = 0; i < n; i++) {
	f = i - i % 4; p = i % 4 < 2 ? "0 0" : "I" f " I" f + 1
	printf "F%d I%d %s %d %.3f\n", int(i / 4), i, p, 1 + i % 2, ((i * 7919) % 1000) / 250.0 }
}' >m.fam
awk 'BEGIN { for (j = 0; j < 10; j++) printf "1\tv%d\t0\t%d\tA\tG\n", j, 1000 * (j + 1) }' >m.bim
# SNP-major BED: the magic bytes, then 400 bytes per variant (4 samples a byte).
{
	printf '\x6c\x1b\x01'
	LC_ALL=C awk -v n=$N 'BEGIN { for (j = 0; j < 10; j++) for (b = 0; b < n / 4; b++) printf "%c", 1 + (b * 31 + j * 17) % 254 }' |
		LC_ALL=C tr '\001-\376' '\000-\375'
} >m.bed
printf 'G1 v0 v1 v2 v3\nG2 v4 v5 v6 v7 v8 v9\n' >g.txt
# The same samples as PED/MAP, alleles A and G.
awk '{ printf "1 v%d 0 %d\n", NR - 1, 1000 * NR }' m.bim | head -10 >p.map
awk '{ s = $1 " " $2 " " $3 " " $4 " " $5 " " $6; for (j = 0; j < 10; j++) s = s " " ((NR + j) % 3 ? "A G" : "G G"); print s }' \
	m.fam >p.ped

# ladder <label> <limits in KiB...> -- <arguments>
ladder() {
	local label=$1 limit rc halts=0
	shift
	local -a limits=()
	while [ "$1" != "--" ]; do
		limits+=("$1")
		shift
	done
	shift
	if ! "$BIN" "$@" --thread 1 --out "$label" >/dev/null 2>"$label.err"; then
		echo "FAIL: $label: the run without a limit failed"
		tail -5 "$label.err"
		FAIL=1
	fi
	for limit in "${limits[@]}"; do
		{ (ulimit -v "$limit" && exec "$BIN" "$@" --thread 1 --out "$label") >/dev/null 2>"$label.err"; } 2>/dev/null
		rc=$?
		if [ $rc -eq 1 ] && grep -qE "ERROR CODE : FAIL_MEMALLOC(_W_SYSMSG)?$" "$label.err"; then
			if ! grep -qE "^Failed to allocate \[[0-9]+\] bytes from \[[^]]+\] at \[[0-9]+\] line" "$label.err"; then
				echo "FAIL: $label under $limit KiB: the memory error names no byte count"
				FAIL=1
			fi
			halts=$((halts + 1))
		elif [ $rc -ne 0 ] && [ $rc -ne 1 ]; then
			echo "FAIL: $label under $limit KiB: status $rc"
			tail -3 "$label.err"
			FAIL=1
		fi
	done
	if [ $halts -eq 0 ]; then
		echo "FAIL: $label: no limit of the ladder ended in a memory error"
		FAIL=1
	fi
}

# The limits start from the least address space in which loading the dataset
# ends well here, so that the ladders do not depend on the libraries and the
# loader of the machine.  Below it the small blocks of the start-up fail
# wherever they happen to, so that search only looks for a clean end.
BASE=0
for limit in $(seq 16000 4000 120000); do
	if { (ulimit -v "$limit" && exec "$BIN" --bed m --thread 1 --out base) >/dev/null 2>&1; } 2>/dev/null; then
		BASE=$limit
		break
	fi
done
if [ $BASE -eq 0 ]; then
	echo "FAIL: loading the dataset needs more than 120000 KiB of address space"
	exit 1
fi
# A margin of 4000 KiB over the base leaves the small blocks room, so that
# the limit falls on the large ones.
steps() { local k; for k in "$@"; do echo $((BASE + 4000 + k)); done; }

ladder genetest $(steps 0 10000 20000 30000 40000 60000 80000 100000 120000) -- \
	--bed m --set g.txt --genetest --skato
# The relatedness in finer steps at the top: a halt for want of memory once
# the relatedness is estimated must still end with its message, the record
# of the run's files (whose text may find no memory either) left out.
ladder relatedness $(steps 0 5000 10000 15000 20000 25000 30000 32000 34000 36000 38000 40000) -- --bed m --makecor
ladder ped $(steps 0 2000 4000 8000 12000 16000 20000) -- --ped p --makecor
# Every 350 KiB from the base up: the limit falls on the small blocks of
# the run's every step in turn, the halt's own among them, which the memory
# held for the halt from start-up lets say what was refused.
ladder fine $(steps $(seq -4000 350 8000)) -- --bed m --makecor
exit $FAIL
