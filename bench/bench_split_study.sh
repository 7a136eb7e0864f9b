#!/usr/bin/env bash
# One study as many jobs (the manual, "A study larger than one machine"): what
# the fit alone and one job of 1,000 genes cost, in wall time and peak
# memory, and that the job's rows are those of the single run:
#   bench/bench_split_study.sh [torvel binary]
#
# Data (bench/tools/make_family_study.cpp, compiled here, as in
# bench_main_job_scale.sh): for each N_FAM in SIZES, N_FAM nuclear families
# of four, N_VAR variants (COMMON of them common), genes of K consecutive
# variants, the quantitative trait Q.  For each relatedness of RELATEDNESS:
#   estimated  the default path, the relatedness estimated from the
#              genotypes: the fit is --makeblup --makecor --makeev, the job
#              reads --cor <fit>.empi.cor --ev <fit> --est <fit>.poly.est.res
#   kinship    --kinship: the fit is --makeblup, the job reads --est
# The job tests the first 1,000 genes with --torvel --skat.  With SINGLE=1
# the single run over all genes (no fit's file) runs too, and the job's
# table must equal its rows of those genes byte for byte.
#
# Environment: SIZES ("2500 5000": 10,000 and 20,000 samples), N_VAR
# (100000), COMMON (0.3), K (25), THREADS (2, every run), RELATEDNESS
# ("estimated kinship"), SINGLE (1), WORK (data folder, kept between runs;
# default bench/work-split).  The 20,000-sample fit and single run on the
# estimated relatedness need about 12 GB: check `free -g` first and run
# nothing else beside them.
set -euo pipefail
TORVEL=$(cd "$(dirname "${1:-build/torvel}")" && pwd)/$(basename "${1:-build/torvel}")
HERE=$(cd "$(dirname "$0")" && pwd)
SIZES=${SIZES:-"2500 5000"}
N_VAR=${N_VAR:-100000}
COMMON=${COMMON:-0.3}
K=${K:-25}
THREADS=${THREADS:-2}
RELATEDNESS=${RELATEDNESS:-"estimated kinship"}
SINGLE=${SINGLE:-1}
WORK=${WORK:-$HERE/work-split}
mkdir -p "$WORK"
MAKER=$WORK/make_family_study
[ "$MAKER" -nt "$HERE/tools/make_family_study.cpp" ] || g++ -O2 -o "$MAKER" "$HERE/tools/make_family_study.cpp"
echo "# machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); --thread $THREADS"

# One run: its wall time, peak resident size and the load before and after.
measure() { # <label> <out> <options...>
	local label=$1 out=$2 l0 e kb
	shift 2
	l0=$(cut -d' ' -f1 /proc/loadavg)
	/usr/bin/time -f "%e %M" -o "$out.time" "$TORVEL" "$@" --thread "$THREADS" --out "$out" >/dev/null 2>"$out.err" ||
		{ echo "$label failed:" >&2; tail -5 "$out.err" >&2; exit 1; }
	read -r e kb <"$out.time"
	printf '  %-44s %8.1f s  peak %7.0f MiB  load %s -> %s\n' "$label" "$e" "$(echo "$kb / 1024" | bc -l)" "$l0" \
		"$(cut -d' ' -f1 /proc/loadavg)"
}

for N_FAM in $SIZES; do
	DIR=$WORK/fam$N_FAM.var$N_VAR.k$K
	mkdir -p "$DIR"
	cd "$DIR"
	[ -f g.bed ] || "$MAKER" "$N_FAM" "$N_VAR" "$COMMON" "$K" 1 >/dev/null
	head -1000 genes.txt >part.genes
	STUDY=(--bed g --sampvar g.pheno --pname Q)
	printf '\n## %d samples (nuclear families of four), %d variants (%s common), %d genes of %d\n' "$(wc -l <g.fam)" \
		"$N_VAR" "$COMMON" "$(wc -l <genes.txt)" "$K"
	for REL in $RELATEDNESS; do
		case $REL in
		estimated)
			FIT=(--makeblup --makecor --makeev)
			JOB=(--cor "$REL.fit.empi.cor" --ev "$REL.fit")
			SET=()
			;;
		kinship)
			FIT=(--kinship --makeblup)
			JOB=(--kinship)
			SET=(--kinship)
			;;
		*) echo "unknown relatedness [$REL]" >&2; exit 1 ;;
		esac
		echo "$REL:"
		# --makeev would reuse the eigendecomposition of an earlier run.
		rm -f "$REL".fit.* "$REL".job.* "$REL".single.*
		measure "the fit alone" "$REL.fit" "${STUDY[@]}" "${FIT[@]}"
		du -ch "$REL".fit.* | grep -v '\.\(err\|time\|log\)$' | sed 's/^/    /'
		measure "one job of 1,000 genes" "$REL.job" "${STUDY[@]}" "${JOB[@]}" --est "$REL.fit.poly.est.res" \
			--set part.genes --genetest --torvel --skat
		[ "$SINGLE" = 1 ] || continue
		measure "the single run over all $(wc -l <genes.txt) genes" "$REL.single" "${STUDY[@]}" "${SET[@]}" \
			--set genes.txt --genetest --torvel --skat
		{
			head -1 "$REL.single.gene.res"
			awk 'NR == FNR { want[$1]; next } FNR > 1 && $2 in want' part.genes "$REL.single.gene.res"
		} >single.part.gene.res
		if cmp -s single.part.gene.res "$REL.job.gene.res"; then
			echo "    the job's $(($(wc -l <"$REL.job.gene.res") - 1)) rows equal the single run's, byte for byte"
		else
			echo "the job's rows differ from the single run's" >&2
			exit 1
		fi
	done
	cd - >/dev/null
done
