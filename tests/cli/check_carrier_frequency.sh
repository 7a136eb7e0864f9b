#!/usr/bin/env bash
# CMC divides by a (1 - a), a the carriers' frequency weighted by
# w = Phi^-1 1 / 1'Phi^-1 1, and the family centring of the other tests
# by 1'Phi^-1 1: neither may be a quantity that rounding alone makes.
#   check_carrier_frequency.sh <torvel binary>           check
#   check_carrier_frequency.sh <torvel binary> expected  write the tables of
#       that binary into data/carriers/expected (done once, with the build of
#       commit bc69881, before CMC judged its divisors against rounding)
# On data/carriers (make_carriers.R):
# - Families where every founder carries a variant of EVERYFOUNDER: under
#   the pedigree the children weigh 0 and a is 1 but for rounding; DENOVO is
#   carried by a child alone (a is 0 but for rounding).  Under --kinship, with
#   and without --makeev and --nolmm, and --cor of the pedigree's matrix, both
#   have no CMC result and their reasons; SOME has R's CMC (--nolmm), and under
#   --indep EVERYFOUNDER has R's CMC too.
# - Carriers that CMC's null variance a (1 - a) Phi does not describe
#   (data/hybridfam, make_hybridfam.R): SHIFTED, at which 78 of the 80
#   founders are heterozygous, lies 20 of the model's standard deviations
#   from the share of the samples that carry under the pedigree (R's a,
#   share and gap in h.gap.tsv); EVERYFOUNDER and DENOVO, whose weighted
#   frequency under --hybrid and the estimated relatedness is no rounding
#   of 1 or 0 but a few children's weights.  Under every relatedness
#   (--kinship, with --nolmm and --makeev, --cor of its file, --hybrid, the
#   estimate) they have no CMC result, with the gap or a outside 0 to 1 as
#   the reason, and the ordinary genes G01 to G10 keep theirs.  --hybrid and
#   the estimate carry sampling noise about the pedigree, and are judged by
#   the pedigree's weights: SHIFTED's reason gives R's a, share and gap of
#   the pedigree, EVERYFOUNDER's and DENOVO's that the pedigree weighs every
#   carrier or none.
# - Unrelated samples with missing calls (data/carriermiss,
#   make_carriermiss.R) and plink2's GRM of them, centred on their own
#   frequencies: the missing calls leave its constant direction a small
#   eigenvalue, along which w and u lie, and the model's variance of the gap
#   a (1 - a) u'Phi u is a fraction of what carriers independent between the
#   samples give it, a (1 - a) u'u.  The GRM carries sampling noise about
#   the identity, so a (1 - a) must lie within 1.1 of the share's
#   s (1 - s) (a_K of the identity): every gene keeps P_CMC (R's under the
#   GRM as written, its a (1 - a) within 0.97 to 1.04 of s (1 - s)), on the
#   GRM at 4, 5, 6 and 17 digits.  On the program's own estimate, in memory
#   and at 4 digits, the genes that keep it are those whose a from the
#   estimate as written lies within that factor in R (13 of 20), and the
#   others give the factor as their reason.
#
# Skipped (77) where Rscript is not installed.
. "$(dirname "$0")/script_preamble.sh" "$1"
command -v Rscript >/dev/null || { echo "SKIP: Rscript is not installed"; exit 77; }
# R's linear algebra on one core, as the test command's budget counts it.
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
MODE=${2:-check}
EXPECTED=$DATA/carriers/expected
cp "$DATA"/carriers/*.* "$WORK/"
cd "$WORK" || exit 1
export LC_ALL=C

# column <table> <name>: the values of the column, one per line after the header.
column() { awk -F'\t' -v c="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == c) k = i; next } { print $2 "\t" $k }' "$1"; }
# cell <table> <gene> <column>
cell() { column "$1" "$3" | awk -F'\t' -v g="$2" '$1 == g { print $2 }'; }
# reason <out> <gene>: the gene's line of <out>.gene.fail.lst.
reason() { awk -F'\t' -v g="$2" '$1 == g { print $2 }' "$1.gene.fail.lst" 2>/dev/null; }
# near <value> <expected>: within 1e-5 relative (the table's six digits).
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; exit !(a != "NA" && d <= 1e-5 * s) }'; }

GRM_RUNS="model|--pname Q
makeev|--pname Q --makeev
centred|--pname QC --nolmm"
GRM="--bed grm --sampvar grm.pheno --set grm.genes.txt --genetest --cor grm.rel.gz --torvel --skat --pedgene"

if [ "$MODE" = expected ]; then
	mkdir -p "$EXPECTED"
	while IFS='|' read -r name args; do
		# shellcheck disable=SC2086
		"$BIN" $GRM $args --out "$name" >/dev/null 2>&1 || { echo "FAIL: $name"; exit 1; }
		cp "$name.gene.res" "$EXPECTED/"
	done <<<"$GRM_RUNS"
	exit 0
fi

# --- every founder carries -------------------------------------------------------------------
FAM="--bed fam --set fam.genes.txt --genetest"
EVERY='CMC: every founder carries a minor allele .*weighted carrier frequency is 1 but for rounding'
NONE='CMC: no founder carries a minor allele .*weighted carrier frequency is 0 but for rounding'
# shellcheck disable=SC2086
"$BIN" $FAM --kinship --makecor --out theo >/dev/null 2>&1 || fail "the pedigree relatedness cannot be written"
for args in "--kinship" "--kinship --makeev" "--kinship --nolmm" "--cor theo.theo.cor --nolmm"; do
	out=fam$(echo "$args" | tr -d ' -.')
	# shellcheck disable=SC2086
	"$BIN" $FAM $args --out "$out" >/dev/null 2>"$out.err" || { fail "$args: exit status"; continue; }
	for gene in EVERYFOUNDER DENOVO; do
		[ "$(cell "$out.gene.res" $gene P_CMC)" = NA ] && [ "$(cell "$out.gene.res" $gene STAT_CMC)" = NA ] ||
			fail "$args: $gene has P_CMC $(cell "$out.gene.res" $gene P_CMC), STAT_CMC $(cell "$out.gene.res" $gene STAT_CMC)"
		[ "$(cell "$out.gene.res" $gene P_CLP)" != NA ] || fail "$args: $gene lost P_CLP"
	done
	reason "$out" EVERYFOUNDER | grep -Eq "$EVERY" || fail "$args: EVERYFOUNDER's reason: $(reason "$out" EVERYFOUNDER)"
	reason "$out" DENOVO | grep -Eq "$NONE" || fail "$args: DENOVO's reason: $(reason "$out" DENOVO)"
	[ -z "$(reason "$out" SOME)" ] || fail "$args: SOME has a reason: $(reason "$out" SOME)"
	case $args in
	*nolmm*)
		want=$(awk -F'\t' '$1 == "SOME" && $2 == "kinship" { print $5 }' fam.cmc.tsv)
		near "$(cell "$out.gene.res" SOME P_CMC)" "$want" || fail "$args: SOME's P_CMC $(cell "$out.gene.res" SOME P_CMC), R $want" ;;
	esac
done
cmp -s famkinship.gene.res famkinshipmakeev.gene.res || fail "--makeev changes the table of --kinship"
# shellcheck disable=SC2086
"$BIN" $FAM --indep --nolmm --out famindep >/dev/null 2>&1 || fail "--indep: exit status"
for gene in SOME EVERYFOUNDER; do
	want=$(awk -F'\t' -v g=$gene '$1 == g && $2 == "indep" { print $5 }' fam.cmc.tsv)
	near "$(cell famindep.gene.res $gene P_CMC)" "$want" || fail "--indep: $gene's P_CMC $(cell famindep.gene.res $gene P_CMC), R $want"
done
[ $FAIL -eq 0 ] && echo "ok: families where every founder carries, or no founder"

# --- carriers that CMC's null variance does not describe ---------------------------------------
mkdir hf && cp "$DATA"/hybridfam/* hf/
HF="--bed hf/h --sampvar hf/h.pheno --pname Q --set hf/genes.txt --genetest"
GAP='CMC: the carriers. frequency weighted by Phi\^-1 1 / 1.Phi\^-1 1 is \[[-0-9.e]+\]'
# R's a, share and gap of a gene under the pedigree, as the reasons print them.
ped() { awk -F'\t' -v g="$1" -v f="$2" '$1 == g { print (f == "z" ? substr($4, 2) : f == "a" ? $2 : $3) }' hf/h.gap.tsv; }
# shellcheck disable=SC2086
"$BIN" $HF --kinship --makecor --out hftheo >/dev/null 2>&1 || fail "the pedigree relatedness of hybridfam cannot be written"
while IFS='|' read -r name args; do
	# shellcheck disable=SC2086
	"$BIN" $HF $args --out "$name" >/dev/null 2>"$name.err" || { fail "$name: exit status"; continue; }
	genes=SHIFTED
	case $name in gap_hybrid | gap_estimated) genes="SHIFTED EVERYFOUNDER DENOVO" ;; esac
	for gene in $genes; do
		[ "$(cell "$name.gene.res" $gene P_CMC)" = NA ] || fail "$name: $gene has P_CMC $(cell "$name.gene.res" $gene P_CMC)"
		[ "$(cell "$name.gene.res" $gene P_CLP)" != NA ] || fail "$name: $gene lost P_CLP"
	done
	case $name in
	gap_hybrid | gap_estimated)
		# Judged by the pedigree's weights: R's figures of the pedigree.
		want="and [$(ped SHIFTED a)] weighted by the pedigree's relatedness K (the identity between unrelated samples)"
		want2="while [$(ped SHIFTED share)] of the samples carry a minor allele, [$(ped SHIFTED z)] standard deviations apart by a_K (1 - a_K) K (more than 6)"
		reason "$name" SHIFTED | grep -F "$want" | grep -qF "$want2" ||
			fail "$name: SHIFTED's reason is not R's gap of the pedigree ($want ... $want2): $(reason "$name" SHIFTED)"
		for gw in "EVERYFOUNDER|every one" "DENOVO|none"; do
			gene=${gw%%|*}
			want="and [$(ped $gene a)] weighted by the pedigree's relatedness K"
			want2=": ${gw#*|} of the samples that K^-1 1 weighs (in a pedigree the founders) carries a minor allele"
			reason "$name" $gene | grep -F "$want" | grep -qF "$want2" ||
				reason "$name" $gene | grep -Eq "$GAP, outside 0 to 1" ||
				fail "$name: $gene's reason: $(reason "$name" $gene)"
		done ;;
	*)
		reason "$name" SHIFTED | grep -Eq "$GAP while " || fail "$name: SHIFTED's reason: $(reason "$name" SHIFTED)"
		# The pedigree's weights: R's a, share and gap.
		want="is [$(ped SHIFTED a)] while [$(ped SHIFTED share)] of the samples carry a minor allele, [$(ped SHIFTED z)] standard deviations apart"
		reason "$name" SHIFTED | grep -qF "$want" || fail "$name: SHIFTED's reason is not R's ($want): $(reason "$name" SHIFTED)" ;;
	esac
	n=$(column "$name.gene.res" P_CMC | awk -F'\t' '$1 ~ /^G[0-9]+$/ && $2 != "NA"' | wc -l)
	[ "$n" = 10 ] || fail "$name: $n of the 10 ordinary genes keep their P_CMC"
done <<'RUNS'
gap_kinship|--kinship
gap_nolmm|--kinship --nolmm
gap_makeev|--kinship --makeev
gap_cor|--cor hftheo.theo.cor
gap_hybrid|--hybrid
gap_estimated|
RUNS
[ $FAIL -eq 0 ] && echo "ok: carriers that CMC's null variance does not describe have no CMC result, under every relatedness"

# --- a GRM centred on its own samples, with missing calls ------------------------------------
# Its constant direction keeps a small eigenvalue that the missing calls
# leave it, which takes w and u along it, where u'Phi u is far below the
# variance that carriers independent between unrelated samples give u'c,
# a (1 - a) u'u: the gaps of R's table lie 2 to 21 of the model's standard
# deviations apart and within 2.7 of the identity's.  Its a is the share's
# within 1.1 in a (1 - a) on every gene, so no gene loses P_CMC, on the GRM
# as plink2 wrote it, at 4, 5 and 17 digits; P_CMC is R's on the GRM as
# written.  The program's own estimate of the same 160 markers puts a
# further from the share: the genes that keep P_CMC are those whose
# a (1 - a) R finds within 1.1 of s (1 - s) on the estimate as --makecor
# writes it, in memory and at 4 digits alike.
mkdir cm && cp "$DATA"/carriermiss/* cm/
CM="--bed cm/u --sampvar cm/u.pheno --pname Q --set cm/genes.txt --genetest --nolmm"
awk -F'\t' 'NR > 1 && ($4 > 6 || $4 < -6) { n++ } NR > 1 && ($5 > 6 || $5 < -6) { m++ }
	NR > 1 { r = $3 * (1 - $3) / ($2 * (1 - $2)); if (r > 1.1 || r < 1 / 1.1) k++ }
	END { exit !(n > 0 && m == 0 && k == 0) }' cm/u.cmc.tsv ||
	fail "carriermiss: R's gaps are not beyond 6 by Phi and within 6 by the identity, with a (1 - a) within 1.1 of s (1 - s)"
for d in 4 5 17; do
	gzip -dc cm/u.rel.gz | awk -v f="%.${d}g" 'BEGIN { OFS = "\t" } { for (i = 1; i <= NF; i++) $i = sprintf(f, $i); print }' >cm/f$d.rel
	cp cm/u.rel.id cm/f$d.rel.id
done
# shellcheck disable=SC2086
"$BIN" $CM --makecor --out cmest >/dev/null 2>cmest.err || fail "cmest: exit status"
awk 'BEGIN { OFS = "\t" } NR > 1 { for (i = 1; i <= NF; i++) $i = sprintf("%.4g", $i) } { print }' cmest.empi.cor >cm/est4.cor
for form in cmgrm:cm/u.rel.gz cmf4:cm/f4.rel cmf5:cm/f5.rel cmf17:cm/f17.rel cmest4:cm/est4.cor cmest:; do
	name=${form%%:*} file=${form#*:}
	if [ -n "$file" ]; then
		# shellcheck disable=SC2086
		"$BIN" $CM --cor "$file" --out "$name" >/dev/null 2>"$name.err" || { fail "$name: exit status"; continue; }
	fi
	case $name in cmest*) continue ;; esac
	n=$(column "$name.gene.res" P_CMC | awk -F'\t' '$2 != "NA"' | wc -l)
	[ "$n" = 20 ] || fail "$name: $n of the 20 genes have P_CMC: $(grep -m1 'CMC:' "$name.gene.fail.lst" 2>/dev/null | cut -c1-300)"
done
while IFS=$'\t' read -r gene _ _ _ _ want; do
	near "$(cell cmgrm.gene.res "$gene" P_CMC)" "$want" || fail "cmgrm: $gene's P_CMC $(cell cmgrm.gene.res "$gene" P_CMC), R $want"
done < <(tail -n +2 cm/u.cmc.tsv)
[ "$(column cmf17.gene.res P_CMC)" = "$(column cmgrm.gene.res P_CMC)" ] || fail "cmf17: the GRM in 17 digits moves P_CMC"
# R on the estimate as written: per gene a, a_K (the share), the factor and "kept" or "NA".
Rscript "$HERE/carrier_weights.R" cm/u cm/genes.txt cmest.empi.cor >cmest.R.txt || fail "R could not judge the estimate"
for name in cmest cmest4; do
	while read -r _ gene _ _ factor verdict; do
		p=$(cell $name.gene.res "$gene" P_CMC)
		if [ "$verdict" = kept ]; then
			[ "$p" != NA ] || fail "$name: $gene has no P_CMC, where R keeps it: $(reason $name "$gene" | cut -c1-300)"
		else
			[ "$p" = NA ] || fail "$name: $gene has P_CMC $p, where R finds a (1 - a) $factor times s (1 - s)"
			# The factor of the reason, R's to its three digits (within 1% at the estimate's 4 digits).
			f=$(reason $name "$gene" | sed -n "s/.*CMC's null variance a (1 - a) is \[\([0-9.e+-]*\)\] times a_K (1 - a_K).*/\1/p")
			awk -v f="${f:-x}" -v r="$factor" -v t="$([ $name = cmest ] && echo 0 || echo 0.01)" \
				'BEGIN { exit !(f != "x" && (f == r || (f - r) ^ 2 <= (t * r) ^ 2)) }' ||
				fail "$name: $gene's reason does not give R's factor $factor: $(reason $name "$gene" | cut -c1-400)"
		fi
	done <cmest.R.txt
done
[ "$(grep -c kept cmest.R.txt)" -ge 10 ] && grep -q ' NA $' cmest.R.txt || fail "R keeps P_CMC on $(grep -c kept cmest.R.txt) of the estimate's 20 genes: the check cannot tell"
[ $FAIL -eq 0 ] && echo "ok: a GRM centred on its own samples with missing calls, in every form, keeps P_CMC; the own estimate where its a is the share's"

# --- a GRM centred on the analysed samples ---------------------------------------------------
WARN='WARNING.*gives the constant vector no weight beyond rounding.*CMC.*NA.*Read P_CLP.*--kinship.*--read-freq'
CONSTANT="CMC: the relatedness gives the constant vector no weight beyond rounding"
# same_but_cmc <expected> <table>: every cell but STAT_CMC and P_CMC the same
# (numbers to 1e-6 relative); STAT_CMC and P_CMC NA.
same_but_cmc() {
	awk -F'\t' -v ref="$1" '
		function num(x) { return x ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
		{
			if ((getline e < ref) <= 0) { print "more rows than expected"; bad = 1; exit }
			m = split(e, E, "\t")
			if (m != NF) { print "row " NR ": " NF " cells, expected " m; bad = 1; next }
			for (i = 1; i <= NF; i++) {
				if (NR == 1) { h[i] = $i; if ($i != E[i]) { print "header " $i " for " E[i]; bad = 1 } continue }
				if (h[i] == "STAT_CMC" || h[i] == "P_CMC") { if ($i != "NA") { print $2 " " h[i] " " $i; bad = 1 } continue }
				if ($i == E[i]) continue
				d = $i - E[i]; if (d < 0) d = -d; s = E[i] < 0 ? -E[i] : E[i]
				if (!(num($i) && num(E[i]) && d <= 1e-6 * s)) { print $2 " " h[i] " " $i ", before " E[i]; bad = 1 }
			}
		}
		END { if ((getline e < ref) > 0) { print "fewer rows than expected"; bad = 1 } exit bad }' "$2"
}
while IFS='|' read -r name args; do
	# shellcheck disable=SC2086
	"$BIN" $GRM $args --out "$name" >/dev/null 2>"$name.err" || { fail "$name: exit status"; continue; }
	[ "$(grep -c 'constant vector no weight' "$name.err")" = 1 ] || fail "$name: not one WARNING of the constant vector"
	grep -Eq "$WARN" "$name.err" || fail "$name: the WARNING does not name CMC and what to give"
	same_but_cmc "$EXPECTED/$name.gene.res" "$name.gene.res" >"$name.diff" || { fail "$name: other columns moved"; head -5 "$name.diff"; }
	n=$(awk -F'\t' -v s="$CONSTANT" 'index($2, s) == 1' "$name.gene.fail.lst" 2>/dev/null | wc -l)
	[ "$n" = 12 ] || fail "$name: $n of the 12 genes give the reason of the constant vector"
done <<<"$GRM_RUNS"
grep -q 'does not sum to 0' centred.err && fail "centred: the centred trait is said not to sum to 0"

# A trait that does not sum to 0: no centring either, and no test of any
# gene has a p-value, so the run stops naming the reason.
# shellcheck disable=SC2086
"$BIN" $GRM --pname Q --nolmm --out uncentred >/dev/null 2>uncentred.err
RC=$?
[ $RC = 1 ] || fail "uncentred: exit status $RC, not 1"
grep -Eq "$WARN.*does not sum to 0" uncentred.err || fail "uncentred: the WARNING does not say the trait does not sum to 0"
grep -q "No gene definition left after matching with dataset: no gene got a p-value, of the \[12\] genes left after matching: \[12\] were tested and every p-value of their rows is NA: .*the test phenotype does not sum to 0 and the relatedness gives the constant vector no weight beyond rounding, so its centring .* is undefined (SKAT, SKAT-O, collapsing, pedgene: \[12\] genes)" uncentred.err ||
	fail "uncentred: the halt does not name the cause: $(grep -v '^---' uncentred.err | tail -1)"
[ ! -e uncentred.gene.res ] || fail "uncentred: a gene.res without any p-value was left"
for t in collapsing pedgene SKAT SKAT-O; do
	n=$(grep -c "$t: the test phenotype does not sum to 0 and the relatedness gives the constant vector no weight" \
		uncentred.gene.fail.lst 2>/dev/null)
	[ "$n" = 12 ] || fail "uncentred: $n genes give $t's reason"
done

# The same samples unrelated: CMC has its values.
# shellcheck disable=SC2086
"$BIN" --bed grm --sampvar grm.pheno --pname Q --set grm.genes.txt --genetest --indep --out indep >/dev/null 2>indep.err ||
	fail "indep: exit status"
[ "$(column indep.gene.res P_CMC | cut -f2 | grep -vc NA)" = 12 ] || fail "indep: CMC lacks values"
grep -q 'constant vector' indep.err && fail "indep: the identity is said to give the constant vector no weight"

[ $FAIL -eq 0 ] && echo "PASS: CMC has no result where its weighted carrier frequency or 1'Phi^-1 1 is rounding, with its reason; the other columns stand"
exit $FAIL
