#!/usr/bin/env bash
# An option whose effect depends on other options or on the data, given where
# it has none, changes nothing and says so in one WARNING:
# check_dependent_options.sh <torvel binary>
#
# Each row of IDLE runs the program with the option, against a run without
# it (one for the rows that share the other arguments): every output file
# but the log must be the same byte for byte (so the option truly changed
# nothing; its record of the files it read may name a file that the option
# names), and the run with it must have exactly one WARNING naming it,
# with the reason, and no other WARNING than the run without it.  Each row
# of MEANINGFUL gives options where they act: no such WARNING.  The inputs are the shared datasets
# "famgenes" (genes and phenotypes), "kinship" (a pedigree) and "pedigree"
# (a FAM phenotype coded 2/1), a quantitative phenotype made of the last, and
# "famx" (X-chromosome genes, its gene list as xgenes.txt), on which the X
# form of the own test (--torvelx) drops the other tests' columns and
# weights.
. "$(dirname "$0")/script_preamble.sh" "$1"
cd "$WORK" || exit 1
cp "$HERE"/data/famgenes/* "$HERE"/data/kinship/* "$HERE"/data/pedigree/* .
cp "$HERE"/data/famx/x.* . && cp "$HERE"/data/famx/genes.txt xgenes.txt

# The pedigree's phenotype with a 0 in the first line: read as quantitative,
# from the FAM file (q) and from a sample-variable file (q.txt).
cp d.bed q.bed
cp d.bim q.bim
awk 'NR == 1 { $6 = 0 } { print }' d.fam >q.fam
awk '{ print $1, $2, $3, $4, $5 }' d.fam >n.fam
{
	echo "FID IID T"
	awk '{ print $1, $2, $6 }' q.fam
} >q.txt
# A relatedness file of the pedigree's samples for --cor: the pedigree's own
# (the genotypes of "kinship" are random, so their empirical relatedness
# does not follow the pedigree, and --cor refuses such a file).
"$BIN" --bed k --kinship --makecor --out k >/dev/null 2>&1 || fail "the relatedness file cannot be made"

GENES="--bed f --sampvar f.pheno --pname Q1 --set genes.txt"
# Saved fits of the binary phenotype B and of Q1 for --est and --blup.
"$BIN" --bed f --sampvar f.pheno --pname B --kinship --makeblup --out eb >/dev/null 2>&1 || fail "the fit of B cannot be made"
"$BIN" $GENES --heritability --out eq >/dev/null 2>&1 || fail "the fit of Q1 cannot be made"
LOOP="$GENES --genetest --skato"
# The gene loop on the binary phenotype B (2/1, -9 missing).
BINLOOP="--bed f --sampvar f.pheno --pname B --set genes.txt --kinship --genetest --torvel --skat"
# The X form of the own test on X-chromosome genes, with the X-chromosome
# form of the relatedness.
XLOOP="--bed x --sampvar x.pheno --pname Q --set xgenes.txt --genetest --torvelx --x2"
# The same on the binary phenotype B, and the weights of famx as a file.
XBINLOOP="--bed x --sampvar x.pheno --pname B --set xgenes.txt --genetest --torvelx --x2"
"$BIN" --bed x --makeweight --out xw >/dev/null 2>&1 || fail "the weight file of famx cannot be made"
# A weight file of the X-chromosome variants alone, which would leave the
# autosomal ones without a weight: the X form reads no weight file.
awk '$1 == 23 { print $2, 1 }' x.bim >xonly.weight
XDROPS="--torvelx writes the X-chromosome test's columns alone, and no"
XWEIGHS="--torvelx weighs the variants by Beta(1, 25) densities at its own frequencies"

# <option and its value>|<the other arguments>|<the reason the WARNING gives>
IDLE=(
	"--torvel|$GENES|no gene-level test runs without --genetest"
	"--skat|$GENES|no gene-level test runs without --genetest"
	"--pedgene|$GENES|no gene-level test runs without --genetest"
	"--pedcmc|$GENES|no gene-level test runs without --genetest"
	"--kbac|$GENES|no gene-level test runs without --genetest"
	"--wsum|$GENES|no gene-level test runs without --genetest"
	"--asum|$GENES|no gene-level test runs without --genetest"
	"--mthom|$GENES|no gene-level test runs without --genetest"
	"--mthet|$GENES|no gene-level test runs without --genetest"
	"--torvelx|$GENES|no gene-level test runs without --genetest"
	"--maketorvel|$GENES|no gene-level test runs without --genetest"
	"--makegeno|$GENES|no gene-level test runs without --genetest"
	"--adjf1|$GENES|no gene-level test runs without --genetest"
	"--adjf2|$GENES|no gene-level test runs without --genetest"
	"--logistic|$GENES|no gene-level test runs without --genetest"
	"--imputepheno|$GENES|no gene-level test runs without --genetest"
	"--nolmm|$GENES|no gene-level test runs without --genetest"
	"--prevalence 0.1|$GENES|no gene-level test runs without --genetest"
	"--raremaf 0.05|$GENES|no gene-level test runs without --genetest"
	"--genemiss 0.1|$GENES|no gene-level test runs without --genetest"
	"--gsmacthr 3|$GENES|no gene-level test runs without --genetest"
	"--skatondiv 4|$GENES|no gene-level test runs without --genetest"
	"--skatodivs 0,0.5,1|$GENES|no gene-level test runs without --genetest"
	"--time|$GENES|no gene-level test runs without --genetest"
	"--kbac2side|$GENES|no gene-level test runs without --genetest"
	"--kbacalpha 0.1|$GENES|no gene-level test runs without --genetest"
	"--kbackernel hypergeometric|$GENES|no gene-level test runs without --genetest"
	"--torvelxndiv 3|$GENES|no gene-level test runs without --genetest"
	"--torvelxd 0.3|$GENES|no gene-level test runs without --genetest"
	"--kbacalpha 0.1|$LOOP|it sets the KBAC test, which runs only under --kbac"
	"--kbac2side|$LOOP|it sets the KBAC test, which runs only under --kbac"
	"--kbackernel hypergeometric|$LOOP|it sets the KBAC test, which runs only under --kbac"
	"--torvelxndiv 3|$LOOP|it sets the X-chromosome test, which runs only under --torvelx"
	"--torvelxd 0.3|$LOOP|it sets the X-chromosome test, which runs only under --torvelx"
	"--corpair|--bed k|it sets the form of the relatedness file that --makecor writes, and --makecor is not given"
	"--corgrm|--bed k --kinship|it sets the form of the relatedness file that --makecor writes, and --makecor is not given"
	"--corepacts|--bed k|it sets the form of the relatedness file that --makecor writes, and --makecor is not given"
	"--corpair|--bed k --cor k.theo.cor --makecor|a relatedness read with --cor is written (--makecor) as the text matrix alt.cor only"
	"--corgrm|--bed k --cor k.theo.cor --makecor|a relatedness read with --cor is written (--makecor) as the text matrix alt.cor only"
	"--corepacts|--bed k --cor k.theo.cor --kinship --makecor|a relatedness read with --cor is written (--makecor) as the text matrix alt.cor only"
	"--corgrm|--bed k --kinship --makecor|the pedigree kinship is written (--makecor) as a text matrix, or as pairs under --corpair, never in this form"
	"--corepacts|--bed k --hybrid --makecor --corpair|the pedigree kinship is written (--makecor) as a text matrix, or as pairs under --corpair, never in this form"
	"--x|--bed k --makecor|only the pedigree kinship (--kinship or --hybrid, without --cor) has the X-chromosome form of --x"
	"--x|--bed k --cor k.theo.cor --kinship --makecor|only the pedigree kinship (--kinship or --hybrid, without --cor) has the X-chromosome form of --x"
	"--x|--bed k --indep --makecor|only the pedigree kinship (--kinship or --hybrid, without --cor) has the X-chromosome form of --x"
	"--x|$XLOOP --cormaf '[0,1]'|the relatedness of this run takes the X-chromosome form of --x2 alone"
	"--x|$XLOOP --cor x.cor|the relatedness of this run takes the X-chromosome form of --x2 alone"
	"--x2|--bed k --kinship --sampvar k.twin --makecor|the X-chromosome form of the relatedness is read by the X-chromosome gene test (--torvelx) alone"
	"--x2|--bed k --makecor|the X-chromosome form of the relatedness is read by the X-chromosome gene test (--torvelx) alone"
	"--x2|--bed k --cor k.theo.cor --makecor|the X-chromosome form of the relatedness is read by the X-chromosome gene test (--torvelx) alone"
	"--x2|--bed k --hybrid --makecor --corpair|the X-chromosome form of the relatedness is read by the X-chromosome gene test (--torvelx) alone"
	"--x2|--bed x --sampvar x.pheno --pname Q --kinship --heritability --makeblup|the X-chromosome form of the relatedness is read by the X-chromosome gene test (--torvelx) alone"
	"--x2|--bed x --sampvar x.pheno --pname Q --cor x.cor --scoretest --cormaf '[0,1]'|the X-chromosome form of the relatedness is read by the X-chromosome gene test (--torvelx) alone"
	"--x2|--bed x --kinship --freq blue|the X-chromosome form of the relatedness is read by the X-chromosome gene test (--torvelx) alone"
	"--x2|$LOOP --kinship --skat|the X-chromosome form of the relatedness is read by the X-chromosome gene test (--torvelx) alone"
	"--founderonly|--bed k --kinship --makecor|the pedigree kinship is computed and written over every sample"
	"--founderonly|--bed k --hybrid --makecor --corpair|the pedigree kinship is computed and written over every sample"
	"--cordiag1|$XLOOP --kinship|the diagonal of the pedigree kinship is never below 1"
	"--corpearson|--bed k --hybrid --makecor|the pedigree kinship (--kinship, --hybrid) is not estimated from the genotypes"
	"--empktau|--bed k --kinship --makecor|the pedigree kinship (--kinship, --hybrid) is not estimated from the genotypes"
	"--medcor|--bed k --kinship --makecor|only --hybrid estimates the pairs of different families"
	"--ktau|--bed k --kinship --makecor|only --hybrid estimates the pairs of different families"
	"--cordiag1|--bed k --indep --makecor --corpair|the samples are taken as independent (--indep, or dosage input): the relatedness is the identity"
	"--filcase|--bed q --listsample|the phenotype is quantitative"
	"--filcontrol|--bed q --listsample|the phenotype is quantitative"
	"--filcase|--bed q --sampvar q.txt --pname T --listsample|the phenotype is quantitative"
	"--filcontrol|--bed q --sampvar q.txt --pname T --1case --listsample|the phenotype is quantitative"
	"--filcase|--bed d --fam n.fam --nopheno --listsample|the dataset has no phenotype"
	# Options that change nothing in a gene-level run too, or beside others.
	"--genemiss 0.1|$LOOP|no gene-level test filters the samples by their genotyping rate over a gene's variants"
	"--cname Q2,Q3|$BINLOOP --prevalence 0.2|under --prevalence the gene-level tests take the case/control statuses minus the prevalence and read no covariate"
	"--cname SEX|$BINLOOP --prevalence 0.2 --pedgene|under --prevalence the gene-level tests take the case/control statuses minus the prevalence and read no covariate"
	"--incfreq '>0.05'|--bed f --kinship --freq blue|the allele-frequency filters (--filfreq, --incfreq) do not apply under --freq blue"
	"--filfreq '<0.05'|--bed f --kinship --freq blue|the allele-frequency filters (--filfreq, --incfreq) do not apply under --freq blue"
	# What the X form of the own test leaves out: the other tests' columns,
	# on a quantitative and a binary trait, and the other tests' weights.
	"--pedcmc|$XBINLOOP|$XDROPS PEDCMC column"
	"--pedcmc|$XLOOP|$XDROPS PEDCMC column"
	"--raremaf 0.05|$XBINLOOP|it sets the rare variants of PEDCMC, which --torvelx leaves out"
	"--wsum|$XBINLOOP|$XDROPS STAT_WSUM or P_WSUM"
	"--wsum|$XLOOP|$XDROPS STAT_WSUM or P_WSUM"
	"--asum|$XBINLOOP|$XDROPS P_ASUM"
	"--skato|$XLOOP|$XDROPS SKAT-O column"
	"--maketorvel|$XLOOP|$XDROPS TV_ column"
	"--noweight|$XLOOP|$XWEIGHS"
	"--mafweight|$XLOOP|$XWEIGHS"
	"--betaweight 1,1|$XLOOP|$XWEIGHS"
	"--weight xw.weight.lst|$XLOOP|$XWEIGHS"
	"--weight xonly.weight|$XLOOP|$XWEIGHS"
	# The p-value range, which filters the score test's table alone.
	"--pvalrange '(0,0.05]'|$LOOP --torvel --kinship|it keeps the rows of the score test's table (scoretest.res) whose p-value lies in its range, and --scoretest is not given"
	# Estimates that no analysis reads.
	"--est eq.poly.est.res|$GENES --freq|no analysis of this run fits or reads a null model"
	"--est eb.poly.est.res|$BINLOOP --nolmm|under --nolmm the gene-level tests take the phenotype as it is and read no null model"
	"--est eb.poly.est.res|$BINLOOP --blup eb.AI.blup|the gene-level tests take the phenotypes as the --blup file adjusted them and read no null model"
	"--est eb.poly.est.res|$BINLOOP --prevalence 0.2|the gene-level tests of this run (--prevalence or --logistic) read no null model"
)

# Options where they act.
MEANINGFUL=(
	"$LOOP --skat --torvel --raremaf 0.05"
	"$BINLOOP --cname Q2,Q3"
	"$BINLOOP --prevalence 0.2 --cname Q2 --heritability"
	"--bed f --kinship --freq founder --incfreq '>0.05'"
	"--bed f --incfreq '>0.05'"
	"$GENES --skato --skat"
	"--bed f --sampvar f.pheno --pname B --set genes.txt --genetest --kbac --kbacalpha 0.1 --kbac2side"
	"--bed k --kinship --x --makecor --corpair"
	"--bed k --hybrid --x --medcor --makecor"
	"$XLOOP --kinship"
	"--bed x --sampvar x.pheno --pname Q --set xgenes.txt --skato --torvelx --x2"
	"$XLOOP --betaweight 1,1 --makeweight"
	"--bed k --makecor --corgrm"
	"--bed k --makecor --corepacts"
	"--bed k --makecor --cordiag1 --ktau"
	"$XLOOP --cor x.cor --cordiag1"
	"$XLOOP --hybrid --cormaf '[0,1]'"
	"--bed d --filcase --listsample"
	"--bed q --sampvar q.txt --pname T --filcontrol --mispheno 0 --listsample"
	"--bed d --sampvar q.txt --pname T --filmispheno --listsample"
	"$BINLOOP --est eb.poly.est.res"
	"$LOOP --nolmm --est eq.poly.est.res"
	"$GENES --est eq.poly.est.res --heritability"
	"$GENES --kinship --scoretest --pvalrange '(0,0.05]'"
)

# run <folder> <arguments...>: the run in a folder of its own, over links to
# the inputs (made in one call); standard error in <folder>/err.
INPUTS=()
for f in *.*; do [ -f "$f" ] && INPUTS+=("../$f"); done
run() {
	local dir=$1
	shift
	mkdir "$dir"
	(cd "$dir" && ln -s "${INPUTS[@]}" . && "$BIN" "$@" --seed 1 --out w >/dev/null 2>err.raw)
	sed 's/\x1b\[[0-9;]*m//g' "$dir/err.raw" >"$dir/err"
}

N=0
# The run without the option, once for each set of other arguments that
# rows share (the folder a<N> of the first such row).
declare -A WITHOUT
for row in "${IDLE[@]}"; do
	IFS='|' read -r opt base why <<<"$row"
	N=$((N + 1))
	if [ -z "${WITHOUT[$base]:-}" ]; then
		eval "set -- $base"
		run "a$N" "$@"
		WITHOUT[$base]=a$N
	fi
	A=${WITHOUT[$base]}
	eval "set -- $base $opt"
	run "b$N" "$@"
	name=${opt%% *}
	label="$opt with [$base]"
	n=$(grep -c "\[WARNING\] Option \[$name\] changes nothing in this run: " "b$N/err")
	[ "$n" = 1 ] || fail "$label: $n WARNINGs naming $name, not one"
	[ "$n" = 0 ] || grep -F "Option [$name] changes nothing in this run: " "b$N/err" | grep -qF -- "$why" ||
		fail "$label: the WARNING does not say \"$why\": $(grep -F "Option [$name]" "b$N/err")"
	grep -q "changes nothing" "$A/err" && fail "$label: the run without it warns: $(grep "changes nothing" "$A/err")"
	# Nor does it bring another WARNING (of output the run does not write).
	diff <(grep -F '[WARNING]' "$A/err") <(grep -F '[WARNING]' "b$N/err" | grep -vF "Option [$name] changes nothing") >/dev/null ||
		fail "$label: other WARNINGs: $(diff <(grep -F '[WARNING]' "$A/err") <(grep -F '[WARNING]' "b$N/err") | grep '^>' | grep -vF "Option [$name]")"
	[ "$(grep -c "successfully complete" "$A/err")" = "$(grep -c "successfully complete" "b$N/err")" ] ||
		fail "$label: one run completes and the other does not: $(tail -n 3 "b$N/err")"
	files_a=$(cd "$A" && ls w.* 2>/dev/null | grep -v '\.log$')
	files_b=$(cd "b$N" && ls w.* 2>/dev/null | grep -v '\.log$')
	[ "$files_a" = "$files_b" ] || fail "$label: other files written: [$files_a] against [$files_b]"
	for f in $files_a; do
		# The record lists every file read, also one the option named and
		# the run then left aside: what it wrote must be the same.
		if [ "$f" = w.files.lst ]; then
			cmp -s <(grep '^wrote' "$A/$f") <(grep '^wrote' "b$N/$f") || fail "$label: the files of its record differ"
		else
			cmp -s "$A/$f" "b$N/$f" || fail "$label: $f differs"
		fi
	done
done
for args in "${MEANINGFUL[@]}"; do
	N=$((N + 1))
	eval "set -- $args"
	run "m$N" "$@"
	grep -q "changes nothing" "m$N/err" && fail "[$args] warns: $(grep "changes nothing" "m$N/err")"
	grep -q "successfully complete" "m$N/err" || fail "[$args] does not complete: $(tail -n 3 "m$N/err")"
done
# The rows above must have run something: each writes at least its log.
[ -f "b1/w.log" ] || fail "no run wrote its log"
exit $FAIL
