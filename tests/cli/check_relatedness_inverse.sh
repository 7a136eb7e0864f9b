#!/usr/bin/env bash
# The inverse of the relatedness in the gene-level test's set-up, through
# whole runs on famgenes: "gene.res" against the tables of the program as it
# was before it took the inverse of a matrix that is not positive definite
# from an eigendecomposition (it took a singular value decomposition then),
# and the log lines that tell which inverse was used and why.
#   check_relatedness_inverse.sh <torvel binary>           compare
#   check_relatedness_inverse.sh <torvel binary> expected  write the tables of
#       that binary into data/relinv/expected (done once, with the build of
#       commit b55ba8f)
# The relatedness is the program's estimate as it was made when those tables
# were written (indefinite: its cells over the variants of --cormaf, its
# diagonal over every autosomal variant; here the cells of a default run and
# the diagonal of a --cormaf "[0,1]" run, joined into one file), the pedigree
# (positive definite by family), a dense positive-definite matrix, or the
# pedigree with identical twins (singular, not indefinite); the test
# phenotype comes from the REML null model, --nolmm, --blup or --est.  Under --nolmm the estimate leaves the
# test phenotype no variance and no gene a p-value: that run stops after listing every gene of its table with
# the reasons, and the list takes the table's place in the comparisons.  Every number must match to 1e-8 relative, which the
# six digits of the table keep but for a rounding that falls the other way;
# only a kernel p-value (P_SKAT) below 0.1 may move by 1e-4, the accuracy at
# which the program of those tables computed it (it now holds such a value
# to 1e-4 of itself), and its flag SKATliu with it.  Last, MZ twins written
# 0.9999999 in a six-digit file are singular in every route, on the X
# chromosome as on the autosomes, and --freq blue of a block within its
# cells' rounding of singular weighs the samples as the singular block does;
# its frequencies lie in [0, 1].
set -u
[ $# -ge 1 ] && [ -x "$1" ] && [ -f "$1" ] || { echo "usage: $0 <torvel binary> [expected]" >&2; exit 2; }
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
MODE=${2:-compare}
DATA=$(cd "$(dirname "$0")" && pwd)/data
EXPECTED=$DATA/relinv/expected
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }
cp "$DATA"/famgenes/* "$DATA"/relinv/*.cor "$DATA"/relinv/e.est "$WORK/"
cd "$WORK" || exit 1
COMMON="--bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --torvel --skat"

# The estimate with the diagonal over every autosomal variant.
"$BIN" --bed f --makecor --out cells >/dev/null 2>&1 && "$BIN" --bed f --makecor --cormaf "[0,1]" --out diagonal >/dev/null 2>&1 ||
	{ echo "FAIL: the empirical relatedness cannot be made"; exit 1; }
awk 'NR == FNR { if (FNR > 1) d[FNR] = $(FNR - 1); next } FNR > 1 { $(FNR - 1) = d[FNR] } 1' OFS='\t' \
	diagonal.empi.cor cells.empi.cor >empirical.cor

# name | relatedness | test phenotype | how the set-up inverts | NOTE
RUNS="empirical.model|--cor empirical.cor|--thread 3|from the eigendecomposition of the null model|is not positive definite: 53 negative eigenvalues
empirical.nolmm|--cor empirical.cor|--nolmm|from its eigendecomposition|is not positive definite: 53 negative eigenvalues
empirical.blup|--cor empirical.cor|--blup f.blup|from its eigendecomposition|is not positive definite:
empirical.est|--cor empirical.cor|--cname Q2 --est e.est|from the eigendecomposition of the null model|is not positive definite:
pedigree.nolmm|--cor f.cor|--nolmm|by its Cholesky factor|
pedigree.blup|--cor f.cor|--blup f.blup|by its Cholesky factor|
pedigree.est|--cor f.cor|--cname Q2 --est e.est|by its Cholesky factor|
dense.model|--cor dense.cor||from the eigendecomposition of the null model|
dense.nolmm|--cor dense.cor|--nolmm|by its Cholesky factor|
dense.blup|--cor dense.cor|--blup f.blup|by its Cholesky factor|
dense.est|--cor dense.cor|--cname Q2 --est e.est|from the eigendecomposition of the null model|
twins.model|--cor twins.cor||by Cholesky factors, the blocks that are not positive definite from their eigendecomposition|is singular, its generalized inverse is used
twins.nolmm|--cor twins.cor|--nolmm|by Cholesky factors, the blocks that are not positive definite from their eigendecomposition|is singular, its generalized inverse is used"

# run <out prefix> <args...>: the program, its console text in <out>.err.
# A run in which no gene gets a p-value stops after its gene.fail.lst,
# without gene.res (the indefinite estimate under --nolmm leaves the test
# phenotype no variance): that is an outcome too, which result() and
# halted_like() compare.
NO_PVALUE='No gene definition left after matching with dataset: no gene got a p-value'
run() {
	local out=$1
	shift
	"$BIN" $COMMON "$@" --out "$out" >/dev/null 2>"$out.err.raw"
	local rc=$?
	sed 's/\x1b\[[0-9;]*m//g' "$out.err.raw" >"$out.err"
	[ $rc -eq 0 ] || { [ $rc -eq 1 ] && grep -qF "$NO_PVALUE" "$out.err"; } || { fail "exit status $rc: $*"; tail -5 "$out.err"; }
}
# result <out prefix>: the table of the run, or its list of failures when it
# stopped without a p-value.
result() { if [ -f "$1.gene.res" ]; then echo "$1.gene.res"; else echo "$1.gene.fail.lst"; fi; }
# no_pvalue <table>: true when no P_ column of the table holds a value.
no_pvalue() {
	awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) p[i] = $i ~ /^P_/; next }
		{ for (i = 1; i <= NF; i++) if (p[i] && $i != "NA") exit 1 }' "$1"
}
# halted_like <expected table> <out prefix>: the run stopped without a
# p-value, as the expected table has none, and lists each of its genes with
# the reasons in its gene.fail.lst.
halted_like() {
	[ ! -f "$2.gene.res" ] && grep -qF "$NO_PVALUE" "$2.err" || { fail "$2: the run did not stop without a p-value"; return; }
	[ "$(tail -n +2 "$1" | cut -f2)" = "$(tail -n +2 "$2.gene.fail.lst" | cut -f1)" ] ||
		fail "$2: gene.fail.lst does not list the genes of $(basename "$1")"
}
has() { grep -qF -- "$2" "$1.err" || fail "$1: expected \"$2\""; }
hasnot() { ! grep -qF -- "$2" "$1.err" || fail "$1: unexpected \"$2\""; }

# same <expected table> <table>: the same rows and cells; numbers within
# 1e-8 relative (a P_SKAT below 0.1 within 1e-4, its SKATliu free), any
# other cell equal as text.  STAT_CMC and P_CMC may be NA where the gene's
# carriers are ones CMC's null variance does not describe (the reason in
# gene.fail.lst): the estimate, far from positive semi-definite, weighs the
# carriers by Phi^-1 1 that divides by its negative eigenvalues, and the
# program of those tables gave such genes P_CMC down to 2e-8 on a null trait.
same() {
	[ -f "$1" ] || { fail "no table $1"; return; }
	local fails=${2%.gene.res}.gene.fail.lst
	[ -f "$fails" ] || fails=/dev/null
	awk -F'\t' -v ref="$1" -v fails="$fails" '
		function num(x) { return x ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
		BEGIN { while ((getline l < fails) > 0) { split(l, f, "\t"); if (f[2] ~ /CMC: the carriers. frequency weighted by/) gap[f[1]] = 1 } }
		{
			if ((getline e < ref) <= 0) { print "more rows than expected"; bad = 1; exit }
			m = split(e, E, "\t")
			if (NR == 1) for (i = 1; i <= m; i++) { kernel[i] = E[i] == "P_SKAT"; if (E[i] == "SKATliu") flag = i; cmc[i] = E[i] ~ /^(STAT|P)_CMC$/ }
			small = 0
			for (i = 1; i <= m; i++) if (kernel[i] && num(E[i]) && E[i] < 0.1) small = 1
			if (m != NF) { printf "row %d: %d cells, expected %d\n", NR, NF, m; bad = 1; exit }
			for (i = 1; i <= NF; i++) {
				if (i == flag && small) continue
				if (cmc[i] && $i == "NA" && ($2 in gap)) { gaps++; continue }
				if (num($i) && num(E[i])) {
					d = $i - E[i]; if (d < 0) d = -d
					t = E[i] < 0 ? -E[i] : E[i]
					if (d > (kernel[i] && t < 0.1 ? 1e-4 : 1e-8 * t)) { printf "row %d cell %d: %s, expected %s\n", NR, i, $i, E[i]; bad = 1 }
				} else if ($i != E[i]) { printf "row %d cell %d: %s, expected %s\n", NR, i, $i, E[i]; bad = 1 }
			}
		}
		END { if (!bad && (getline e < ref) > 0) { print "fewer rows than expected"; bad = 1 }; print gaps + 0 > "/dev/stderr"; exit bad }' "$2" >"$2.diff" 2>"$2.gaps" ||
		{ fail "$2 differs from $(basename "$1")"; head -5 "$2.diff"; }
}

if [ "$MODE" = expected ]; then
	mkdir -p "$EXPECTED"
	while IFS='|' read -r NAME REL PHENO HOW NOTE; do
		run "$NAME" $REL $PHENO
		cp "$NAME.gene.res" "$EXPECTED/$NAME.gene.res"
	done <<<"$RUNS"
	exit $FAIL
fi

while IFS='|' read -r NAME REL PHENO HOW NOTE; do
	run "$NAME" $REL $PHENO
	if no_pvalue "$EXPECTED/$NAME.gene.res"; then halted_like "$EXPECTED/$NAME.gene.res" "$NAME"; else same "$EXPECTED/$NAME.gene.res" "$NAME.gene.res"; fi
	case $NAME in
	empirical.*) ;;
	*) [ "$(cat "$NAME.gene.res.gaps")" = 0 ] || fail "$NAME: a positive semi-definite relatedness left genes without P_CMC" ;;
	esac
	has "$NAME" "samples inverted $HOW ["
	if [ -n "$NOTE" ]; then has "$NAME" "Sample relatedness matrix $NOTE"; else hasnot "$NAME" "[NOTE] Sample relatedness matrix is"; fi
done <<<"$RUNS"

# The eigen cache: --makeev writes it, --ev reads it back; the run gives the
# table of the direct run, the null model and the set-up taking the inverse
# from the cached pairs (the null model's, or, without a model, the file's).
run make --cor empirical.cor --makeev
[ -f make.eigen.vect ] && [ -f make.eigen.val ] || fail "--makeev wrote no cache"
cmp -s make.gene.res empirical.model.gene.res || fail "--makeev changed gene.res"
run read --cor empirical.cor --ev make
has read "Cached eigendecomposition [make.eigen.vect] and [make.eigen.val] loaded"
has read "inverted from the eigendecomposition of the null model"
hasnot read "does not reproduce"
cmp -s read.gene.res empirical.model.gene.res || fail "--ev gives another gene.res than the direct run"
run readnolmm --cor empirical.cor --nolmm --ev make
has readnolmm "inverted from the cached eigendecomposition"
hasnot readnolmm "stale"
halted_like "$EXPECTED/empirical.nolmm.gene.res" readnolmm
cmp -s readnolmm.gene.fail.lst empirical.nolmm.gene.fail.lst || fail "--ev gives other reasons than the direct run under --nolmm"
# A cache of another sample count (made before a sample was removed) is
# stale like one of the right size: a WARNING, and the run of the direct
# computation.  The null model decomposes anew; under --nolmm the set-up
# inverts the relatedness directly.
echo "F01 F01_P" >one.lst
for PHENO in "" --nolmm; do
	tag=fewer${PHENO#--}
	run "$tag" --cor empirical.cor --remsamp one.lst $PHENO
	run "$tag.ev" --cor empirical.cor --remsamp one.lst $PHENO --ev make
	cmp -s "$(result "$tag")" "$(result "$tag.ev")" || fail "--ev of another sample count changed gene.res ($PHENO)"
	hasnot "$tag.ev" "HALTED"
done
# The null model and the set-up say it in the same words, from the values'
# file, read first.
for tag in fewer.ev fewernolmm.ev; do
	has "$tag" "[WARNING] Cached eigendecomposition [make.eigen.vect] and [make.eigen.val] holds [1 x 227] values for [226] samples: it is stale and not used"
done
# The cache reads as two tables (R's read.table takes the record that ends
# each file for a comment): V' diag(d) V, V's rows the eigenvectors, gives
# back the relatedness of the samples with Q1.
Rscript - <<'RCODE' || fail "the cache does not read back in R to the relatedness it decomposes"
v <- as.matrix(read.table("make.eigen.vect"))
d <- unlist(read.table("make.eigen.val"))
k <- as.matrix(read.table("empirical.cor", header = TRUE, check.names = FALSE))
rownames(k) <- colnames(k)
p <- read.table("f.pheno", header = TRUE)
keep <- p$IID[p$Q1 != -9]
stopifnot(dim(v) == c(227, 227), length(d) == 227, length(keep) == 227)
stopifnot(max(abs(t(v) %*% diag(d) %*% v - k[keep, keep])) < 1e-12)
RCODE

# Under --makeev, what sits at the cache's names is taken only when it is
# the cache of this very relatedness: empty files, a text, symbolic links to
# a text, a cache of another size (of the 226 samples above), a cache
# without the record of its relatedness (of an earlier version), and the
# cache of the relatedness written to six digits, which agrees with this one
# to six digits, are not used.  A NOTE says why, the run is the direct run
# byte for byte, under the null model and under --nolmm (each decomposes
# the relatedness through its own step), and the run's own cache is written
# in their place (a link replaced, the text it points to left as it was).
awk 'NR == 1 { print; next } { for (i = 1; i <= NF; i++) $i = sprintf("%g", $i) } 1' OFS='\t' empirical.cor >six.cor
run sixmake --cor six.cor --nolmm --makeev
run fewmake --cor empirical.cor --remsamp one.lst --makeev
echo "hello world" >foreign.txt
# <name>|<null model, or --nolmm>|<the files placed at the cache's names>|<the NOTE's reason>
while IFS='|' read -r NAME MODE PLACE WHY; do
	rm -f "$NAME.eigen.vect" "$NAME.eigen.val"
	case $PLACE in
	empty) : >"$NAME.eigen.vect" && : >"$NAME.eigen.val" ;;
	text) echo "my text" >"$NAME.eigen.vect" && echo "my text" >"$NAME.eigen.val" ;;
	link) ln -s foreign.txt "$NAME.eigen.vect" && ln -s foreign.txt "$NAME.eigen.val" ;;
	norecord) for f in vect val; do sed '/^$/,$d' "make.eigen.$f" >"$NAME.eigen.$f"; done ;;
	*) for f in vect val; do cp "$PLACE.eigen.$f" "$NAME.eigen.$f"; done ;;
	esac
	# shellcheck disable=SC2086
	run "$NAME" --cor empirical.cor $MODE --makeev
	has "$NAME" "[NOTE] Cached eigendecomposition [$NAME.eigen.vect] and [$NAME.eigen.val] $WHY"
	hasnot "$NAME" "[$NAME.eigen.val] loaded"
	DIRECT=empirical.model
	[ -z "$MODE" ] || DIRECT=empirical.nolmm
	cmp -s "$(result "$NAME")" "$(result "$DIRECT")" ||
		fail "$NAME: gene.res differs from the direct run's in $(diff "$(result "$NAME")" "$(result "$DIRECT")" | grep -c '^<') lines"
	for f in vect val; do
		[ -f "$NAME.eigen.$f" ] && [ ! -L "$NAME.eigen.$f" ] && [ "$(tail -1 "$NAME.eigen.$f")" = "$(tail -1 make.eigen.$f)" ] ||
			fail "$NAME: the cache of this run is not written in place of $NAME.eigen.$f"
	done
done <<'PLACED'
empty||empty|cannot be read: [empty.eigen.val] holds no values (it is empty, or begins with a blank line).  It is not used; --makeev writes the cache of this run in its place
text||text|cannot be read: line 1 of [text.eigen.val] holds [my] at column 1, which is not a number.  It is not used
textnolmm|--nolmm|text|cannot be read: line 1 of [textnolmm.eigen.val] holds [my] at column 1, which is not a number.  It is not used
link||link|cannot be read: line 1 of [link.eigen.val] holds [hello] at column 1, which is not a number.  It is not used
size||fewmake|holds [1 x 226] values for [227] samples: it is stale and not used
norecord||norecord|holds no record of the relatedness it decomposes
six||sixmake|does not reproduce the relatedness of the [227] samples: it is stale and not used
sixnolmm|--nolmm|sixmake|does not reproduce the relatedness of the [227] samples: it is stale and not used
PLACED
[ "$(cat foreign.txt)" = "hello world" ] || fail "the text that the links pointed to was written through them"
# The cache written in place of the links is taken by the next run.
run link --cor empirical.cor --makeev
has link "Cached eigendecomposition [link.eigen.vect] and [link.eigen.val] loaded"
cmp -s link.gene.res empirical.model.gene.res || fail "the cache written in place of the links gives another gene.res"

# MZ twins written 0.9999999 in xtwins' pedigree relatedness, a file of six
# digits whose "1" on the diagonal stands for 1 +- 5e-6: the twins' blocks
# lie within the rounding of the cells of singular, on the autosomes and on
# the X chromosome alike, and are singular in every route (the Cholesky
# factor inverts them, but they are judged by their eigenvalues as the
# eigendecompositions judge them): the NOTE of each generalized inverse, and
# the gene table of the file with the twins written 1 to the cells'
# departure (1e-5 of a p-value).  The X-chromosome inverse once took no
# rounding of the cells, and X genes' P_SKAT moved by up to 0.2.
mkdir mz && cp "$DATA"/xtwins/* mz/ && gunzip -f mz/t.cor.gz
awk 'NR == 1 { print; next } { for (i = 1; i <= NF; i++) if ($i == 1 && i != NR - 1) $i = "0.9999999"; print }' OFS='\t' \
	mz/t.cor >mz/near.cor
[ "$(grep -o '0\.9999999' mz/near.cor | wc -l)" = 140 ] || fail "the 70 twin pairs of xtwins are not written 0.9999999"
MZ="--bed mz/t --sampvar mz/t.pheno --pname Q1 --set mz/genes.txt --genetest"
# <label>|<tests and options>
while IFS='|' read -r NAME ARGS; do
	for REL in t near; do
		# shellcheck disable=SC2086
		"$BIN" $MZ $ARGS --cor "mz/$REL.cor" --out "mz.$NAME.$REL" >/dev/null 2>"mz.$NAME.$REL.err.raw" ||
			fail "mz $NAME on $REL.cor: exit status $?"
		sed 's/\x1b\[[0-9;]*m//g' "mz.$NAME.$REL.err.raw" >"mz.$NAME.$REL.err"
	done
	has "mz.$NAME.near" "[NOTE] Sample relatedness matrix is singular, its generalized inverse is used"
	has "mz.$NAME.near" "[NOTE] The X-chromosome relatedness is singular: its generalized inverse is used"
	paste "mz.$NAME.t.gene.res" "mz.$NAME.near.gene.res" | awk -F'\t' '
		function num(x) { return x ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
		NR == 1 { h = NF / 2; for (i = 1; i <= h; i++) H[i] = $i; next }
		{ for (i = 1; i <= h; i++) { a = $i; b = $(i + h)
			if (num(a) && num(b)) { d = a - b; if (d < 0) d = -d; if (H[i] ~ /^P_/ && d > 1e-5) { print $2, H[i], a, b; bad = 1 } }
			else if (a != b) { print $2, H[i], a, b; bad = 1 } } }
		END { exit bad }' >"mz.$NAME.diff" || { fail "mz $NAME: the twins at 0.9999999 give another table"; head -3 "mz.$NAME.diff"; }
done <<'RUNS'
model|--torvel --skat
nolmm|--torvel --skat --nolmm
kinship|--torvel --skat --kinship
xform|--torvelx --x2
RUNS

# Each cell is as precise as its own digits, and each family is judged by
# the rounding of its own cells: the same values written with other digits
# give the same gene table, the same NOTE and the same weights of --freq
# blue, with the null model, under --nolmm with the eigen cache (--makeev:
# the eigenpairs of the whole matrix) and on the X chromosome.  Each file
# beside its sibling of other digits:
#   near   the twins at 0.9999999 (singular within their cells' rounding),
#          one parent's diagonal written 1.00000000000000: a value of 15
#          digits once made every cell of the file exact, and the twins
#          regular, their eigenvalue of 1e-7 inverted;
#   near6  the same with the twins at 0.999999;
#   lone   W01's twins at 0.9999 (an eigenvalue of 1e-4, their family's own
#          rounding 1.3e-5: regular), the other twins at 0.5, every other
#          family's diagonal written 1.0000000: the rounding over every
#          cell of the file (1e-4 with 415 diagonals of six digits) once
#          took W01's twins for singular in one file and not in the other;
#   indef  W01's twins at 1.00003 (an eigenvalue of -3e-5, negative beyond
#          their family's rounding), as lone.
# <file>|<NOTE expected, or - for none>
twins() { # <W01's twin cell> <the other twins' cell> <matrix in>
	awk -v w="$1" -v o="$2" 'NR == 1 { for (i = 1; i <= NF; i++) id[i] = $i; print; next }
		{ for (i = 1; i <= NF; i++) if ($i == 1 && i != NR - 1) $i = id[NR - 1] ~ /^W01_/ ? w : o; print }' OFS='\t' "$3"
}
otherDiagonals() { # <matrix in>: every diagonal outside W01 written 1.0000000
	awk 'NR == 1 { for (i = 1; i <= NF; i++) id[i] = $i; print; next } { if (id[NR - 1] !~ /^W01_/) $(NR - 1) = "1.0000000"; print }' OFS='\t' "$1"
}
cp mz/near.cor digits.near.cor
twins 0.999999 0.999999 mz/t.cor >digits.near6.cor
twins 0.9999 0.5 mz/t.cor >digits.lone.cor
twins 1.00003 0.5 mz/t.cor >digits.indef.cor
for F in near near6; do awk 'NR == 2 { $1 = "1.00000000000000" } 1' OFS='\t' "digits.$F.cor" >"digits.$F.other.cor"; done
for F in lone indef; do otherDiagonals "digits.$F.cor" >"digits.$F.other.cor"; done
[ "$(grep -c '1\.0000000\b' digits.lone.other.cor)" = 409 ] && [ "$(grep -c '0\.9999\b' digits.lone.cor)" = 2 ] ||
	fail "the digits of the lone twins' file are not as described"
while IFS='|' read -r MODE ARGS; do
	while IFS='|' read -r F NOTE; do
		for V in "" .other; do
			out=digits.$MODE.$F$V
			# shellcheck disable=SC2086
			"$BIN" $MZ $ARGS --cor "digits.$F$V.cor" --out "$out" >/dev/null 2>"$out.err.raw" ||
				fail "$out: exit status $?"
			sed 's/\x1b\[[0-9;]*m//g' "$out.err.raw" >"$out.err"
			if [ "$NOTE" = - ]; then hasnot "$out" "[NOTE] Sample relatedness matrix is"; else has "$out" "[NOTE] Sample relatedness matrix $NOTE"; fi
		done
		cmp -s "digits.$MODE.$F.gene.res" "digits.$MODE.$F.other.gene.res" ||
			fail "$MODE: $F.cor written with other digits gives another gene table"
		[ ! -f "digits.$MODE.$F.estimated.maf" ] || cmp -s "digits.$MODE.$F.estimated.maf" "digits.$MODE.$F.other.estimated.maf" ||
			fail "$MODE: $F.cor written with other digits gives other weights"
	done <<'FILES'
near|is singular, its generalized inverse is used
near6|is singular, its generalized inverse is used
lone|-
indef|is not positive definite: 1 negative eigenvalues
FILES
done <<'MODES'
model|--torvel --skat
ev|--torvel --skat --nolmm --makeev --freq blue
xform|--torvelx --x2
MODES
for V in "" .other; do
	has "digits.model.indef$V" "[WARNING] Sample relatedness matrix file [digits.indef$V.cor] is not positive semi-definite: 1 negative eigenvalues"
done

# --freq blue weighs each sample by its row sum of the inverse, 1' Phi^-1,
# which the MZ twins alone leave as it is (1 is orthogonal to their
# direction of eigenvalue 0).  So three of the unrelated samples, U01 to
# U03, are given a block that is singular with a null vector (1, 1, -3/2)
# that 1 meets: 0.125 between U01 and U02, 0.75 between each and U03,
# written 0.7499999 beside the twins' 0.9999999 (an eigenvalue of 1.4e-7,
# within the cells' rounding of 0).  The weights follow the rule of the
# gene tests' inverse: the same estimated.maf as the file of the twins
# written 1 and the block 0.75 (to the rounding of the cells), with the NOTE
# of the generalized inverse, written once in a run whose gene tests invert
# the same matrix.  The Cholesky inverse once divided by that eigenvalue,
# and pHat moved by up to 3.
block() { # <cell of U03> <matrix in> <matrix out>
	awk -v c="$1" 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; a = col["U01"]; b = col["U02"]; d = col["U03"]; print; next }
		{ r = NR - 1 } r == a { $b = 0.125; $d = c } r == b { $a = 0.125; $d = c } r == d { $a = c; $b = c } 1' OFS='\t' "$2" >"$3"
}
block 0.75 mz/t.cor mz/block.cor
block 0.7499999 mz/near.cor mz/nearblock.cor
[ "$(grep -c '0\.7499999' mz/nearblock.cor)" = 3 ] || fail "the block of U01 to U03 is not written 0.7499999"
for REL in block nearblock; do
	# shellcheck disable=SC2086
	"$BIN" $MZ --torvel --nolmm --freq blue --cor "mz/$REL.cor" --out "blue.$REL" >/dev/null 2>"blue.$REL.err.raw" ||
		fail "--freq blue on $REL.cor: exit status $?"
	sed 's/\x1b\[[0-9;]*m//g' "blue.$REL.err.raw" >"blue.$REL.err"
	has "blue.$REL" "[getFreqByCorr] [NOTE] Sample relatedness matrix is singular, its generalized inverse is used"
	[ "$(grep -c 'Sample relatedness matrix is singular' "blue.$REL.err")" = 1 ] ||
		fail "blue.$REL: the NOTE of the singular relatedness is not written once"
done
paste blue.block.estimated.maf blue.nearblock.estimated.maf | awk -F'\t' '
	function num(x) { return x ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
	{ h = NF / 2; for (i = 1; i <= h; i++) { a = $i; b = $(i + h)
		if (num(a) && num(b)) { d = a - b; if (d < 0) d = -d; t = a < 0 ? -a : a; if (d > 1e-6 * t + 1e-9) { print $2, i, a, b; bad = 1 } }
		else if (a != b) { print $2, i, a, b; bad = 1 } } }
	END { exit !(NR == 679 && !bad) }' >blue.diff ||
	{ fail "--freq blue on the block written 0.7499999 gives another estimated.maf"; head -3 blue.diff; }

# A frequency lies in [0, 1].  In 20 nuclear families of two parents and two
# sons (MZ twins in every second family) the pedigree's weights are 1 for a
# parent and 0 for a son, to the rounding of the twins' generalized inverse:
# pHat is the parents' frequency pObs, and an allele that only sons carry
# (variants 7, 14, ...) has pHat 0, not the rounding below it (-4.7e-17).
awk 'BEGIN { for (f = 1; f <= 20; f++) for (m = 1; m <= 4; m++) {
		printf "N%d N%d_%d %s %s %d -9", f, f, m, (m > 2 ? "N" f "_1" : 0), (m > 2 ? "N" f "_2" : 0), (m == 2 ? 2 : 1)
		for (v = 1; v <= 60; v++) printf " %s", ((m > 2 && (v + f + m) % 7 == 0) || (m <= 2 && v <= 10 && (v + f + m) % 5 == 0) ? "A C" : "A A")
		printf "\n" } }' >sons.ped
awk 'BEGIN { for (v = 1; v <= 60; v++) print 1, "v" v, 0, 100 * v }' >sons.map
awk 'BEGIN { print "FID IID TWIN" } { split($2, id, "_"); f = substr($1, 2); print $1, $2, (id[2] > 2 && f % 2 == 0 ? f / 2 : 0) }' \
	sons.ped >sons.twin
"$BIN" --ped sons --sampvar sons.twin --kinship --freq blue --out sons >/dev/null 2>sons.err || fail "--freq blue on sons.ped: exit status $?"
awk -F'\t' 'NR > 1 { n++; d = $5 - $6; if ($5 < 0 || $5 > 1 || d > 1e-12 || d < -1e-12) { print $2, $5, $6; bad = 1 } if ($6 == 0) zero++ }
	END { exit !(n == 60 && zero == 50 && !bad) }' sons.estimated.maf >sons.diff ||
	{ fail "--freq blue: a pHat outside [0, 1] or away from the parents' frequency"; head -3 sons.diff; }
exit $FAIL
