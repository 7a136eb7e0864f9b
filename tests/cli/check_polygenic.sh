#!/usr/bin/env bash
# Checks of the polygenic null model and the score test that compare runs
# with each other or look at a whole result column, on the shared datasets
# "poly" and "polyfam" (tests/cli/data/make_polygenic.R):
#
#   check_polygenic.sh <torvel binary> threads      --thread 1 and 4 write the same bytes
#   check_polygenic.sh <torvel binary> eigencache   --makeev then --ev gives the same estimates;
#                                                   a cache of another relatedness is not used
#   check_polygenic.sh <torvel binary> calibration  P_RAO (and P_GEN) uniform under the null
#   check_polygenic.sh <torvel binary> mouse        the mouse HS example of gemma-doc: the null
#                                                   model on the program's own relatedness equals
#                                                   gemma -lmm 4 on that matrix (exits 77, skipped,
#                                                   when the example or gemma is absent)
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
MODE=$2
DATA=$(cd "$(dirname "$0")" && pwd)/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }
cp "$DATA"/poly/* "$DATA"/polyfam/* "$WORK/"
cd "$WORK" || exit 1
POLY="--ped p.ped --sampvar pv.txt --pname H5,H2 --cname C1,C2"
FAM="--ped f.ped --sampvar fv.txt --pname Y --cname C1 --kinship --cor Kped.cor.gz"

# run <out prefix> <args...>: runs the program, keeps standard error in <out>.err.
run() {
	local out=$1
	shift
	"$BIN" "$@" --out "$out" >/dev/null 2>"$out.err.raw"
	local rc=$?
	sed 's/\x1b\[[0-9;]*m//g' "$out.err.raw" >"$out.err"
	[ $rc -eq 0 ] || { fail "exit status $rc: $*"; tail -5 "$out.err"; }
}
same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }
has() { grep -qF -- "$2" "$1.err" || fail "$1: expected \"$2\""; }

case $MODE in
threads)
	# The rare variants are rotated sparsely under --cormaf [0,1]; the
	# family statistic reads the family grouping.
	run t1 $POLY --cor K.cor.gz --heritability --makeblup --scoretest --cormaf "[0,1]" --thread 1
	run t4 $POLY --cor K.cor.gz --heritability --makeblup --scoretest --cormaf "[0,1]" --thread 4
	for f in poly.est.res scoretest.res AI.blup; do same t1.$f t4.$f; done
	run f1 $FAM --scoretest --thread 1
	run f4 $FAM --scoretest --thread 4
	for f in poly.est.res scoretest.res; do same f1.$f f4.$f; done
	;;
eigencache)
	run a $POLY --cor K.cor.gz --heritability --makeev
	[ -f a.eigen.vect ] && [ -f a.eigen.val ] || fail "--makeev wrote no cache"
	run b $POLY --cor K.cor.gz --heritability --ev a
	has b "Cached eigendecomposition [a.eigen.vect] and [a.eigen.val] loaded"
	same a.poly.est.res b.poly.est.res
	# The cache of K offered for the centred matrix (same size): recomputed.
	run c $POLY --cor Kc.cor.gz --heritability
	run d $POLY --cor Kc.cor.gz --heritability --ev a
	has d "Cached eigendecomposition [a.eigen.vect] and [a.eigen.val] does not reproduce the relatedness of the [300] samples: it is stale and not used"
	same c.poly.est.res d.poly.est.res
	# Under --makeev the stale cache of the output prefix is replaced.
	cp a.eigen.vect e.eigen.vect
	cp a.eigen.val e.eigen.val
	run e $POLY --cor Kc.cor.gz --heritability --makeev
	has e "does not reproduce the relatedness of the [300] samples"
	same c.poly.est.res e.poly.est.res
	run f $POLY --cor Kc.cor.gz --heritability --ev e
	has f "Cached eigendecomposition [e.eigen.vect] and [e.eigen.val] loaded"
	same c.poly.est.res f.poly.est.res
	;;
calibration)
	# Y has no genetic effect (h2 0.5 under the pedigree relatedness).
	run k $FAM --scoretest
	for col in P_RAO P_GEN; do
		awk -F'\t' -v col=$col 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == col) c = i; next }
			$c != "NA" { print $c }' k.scoretest.res | sort -g | awk -v col=$col '{ p[++n] = $1; if ($1 < 0.05) low++ }
			END {
				med = n % 2 ? p[(n + 1) / 2] : (p[n / 2] + p[n / 2 + 1]) / 2
				printf "%s: %d p-values, median %.3f, %.3f below 0.05\n", col, n, med, low / n
				exit !(n >= 900 && med >= 0.45 && med <= 0.55 && low / n >= 0.03 && low / n <= 0.07)
			}' || fail "$col is not uniform"
	done
	;;
mouse)
	SRC=""
	for D in /usr/share/doc/gemma/example /usr/share/doc/gemma-doc/example /usr/share/doc/gemma-doc/examples; do
		[ -f "$D/mouse_hs1940.bed.gz" ] && SRC=$D && break
	done
	if [ -z "$SRC" ]; then
		echo "SKIP: the mouse_hs1940 example of gemma-doc is not installed"
		exit 77
	fi
	if ! command -v gemma >/dev/null; then
		echo "SKIP: gemma is not installed"
		exit 77
	fi
	for EXT in bed bim fam; do gzip -dc "$SRC/mouse_hs1940.$EXT.gz" >m.$EXT; done
	# The relatedness the program builds (written with --makecor), then the
	# null model of the FAM phenotype (missing as NA) on it.
	run r --bed m.bed --mispheno NA --heritability --makecor
	[ "$(wc -l <r.empi.cor)" -eq $(($(wc -l <m.fam) + 1)) ] || fail "the relatedness does not cover the FAM samples"
	tail -n +2 r.empi.cor | tr -s '\t' ' ' >K.txt
	head -1 m.bim | cut -f2 >one.snp
	gemma -bfile m -k K.txt -lmm 4 -snps one.snp -o g >gemma.out 2>&1 || fail "gemma failed: $(tail -3 gemma.out)"
	val() { grep -F "## $1" output/g.log.txt | sed 's/.*= *//'; }
	est() { awk -F'\t' -v k=$1 '$1 == k { print $2 }' r.poly.est.res; }
	awk -v a="$(est sig2)" -v b="$(val 've estimate in the null model')" -v c="$(est sig2g)" -v d="$(val 'vg estimate in the null model')" 'BEGIN {
		printf "sig2 %s (gemma %s), sig2g %s (gemma %s)\n", a, b, c, d
		r1 = (a - b) / b; r2 = (c - d) / d
		exit !(b > 0 && d > 0 && r1 < 1e-3 && r1 > -1e-3 && r2 < 1e-3 && r2 > -1e-3)
	}' || fail "the estimates differ from GEMMA's"
	;;
*)
	echo "unknown mode $MODE"
	exit 2
	;;
esac
[ $FAIL -eq 0 ] && echo "PASS: $MODE"
exit $FAIL
