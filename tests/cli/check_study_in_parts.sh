#!/usr/bin/env bash
# One study as many jobs: a fitting run, jobs that test parts of the gene
# list (or of the chromosomes) on its files, and their tables joined give,
# byte for byte, the tables of a single run over all genes.
#   check_study_in_parts.sh <torvel binary> <source folder> recipe|workflow
#
# recipe    - The README's recipe ("A study larger than one machine"), as
#             written, on the example study: its first command block, then
#             its second (the single run and the comparison) must pass.
#           - The recipe on every gene test the README lists, one row of
#             CASES each: the fit of the row's relatedness, the parts, the
#             join, against the single run without any file of the fit (one
#             thread; the jobs at two or three).  The example study gives
#             the own test, SKAT, SKAT-O, CMC, collapsing, pedgene, PEDCMC,
#             KBAC and the weighted sum (its binary trait STATUS, --seed 5);
#             famx the X-chromosome form and the tests of several
#             phenotypes, which the example has not; famgenes a --cor file
#             of the pedigree's relatedness.  The parts are cut from the
#             gene list, by chromosome (--chr), or are genes tested alone
#             (a top gene followed up), whose rows must be the single run's.
#             The gene.fail.lst files join to the single run's too.
# workflow  - workflow/Snakefile with workflow/config.yaml (the example
#             study, its program replaced by the binary), and with a config
#             of the binary trait, KBAC, the weighted sum and an estimated
#             relatedness in three parts: the joined tables against the
#             single run's.  Exits 77 (skipped under ctest) where snakemake
#             is not installed.
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
MODE=$3
TAB=$(printf '\t')

# The rows of part tables under one header, in the byte order of the genes'
# names (a single run's order); column 2 holds the name in gene.res, column 1
# in gene.fail.lst.
join_tables() { # <name column> <tables...>
	local col=$1
	shift
	head -1 "$1"
	tail -q -n +2 "$@" | LC_ALL=C sort -t "$TAB" -k"$col,$col"
}

# The single run's rows (gene.res, or its failures in gene.fail.lst) of the
# genes of a gene list, under their header (all of them when the list is the
# whole one).
rows_of() { # <name column> <table> <genes>
	head -1 "$2"
	awk -v col="$1" 'NR == FNR { want[$1]; next } FNR > 1 && $col in want' "$3" FS='\t' "$2"
}

if [ "$MODE" = workflow ]; then
	if ! command -v snakemake >/dev/null; then
		echo "SKIP: snakemake is not installed"
		exit 77
	fi
	cd "$WORK" || exit 1
	mkdir -p tmp cache
	export TMPDIR=$WORK/tmp XDG_CACHE_HOME=$WORK/cache
	# The shipped config, as it is but for the program.
	cp -r "$SRC/example" .
	CONF=$SRC/workflow/config.yaml
	value() { python3 -c 'import sys, yaml; v = yaml.safe_load(open(sys.argv[1]))[sys.argv[2]]; print("" if v is None else v)' "$CONF" "$1"; }
	snakemake -s "$SRC/workflow/Snakefile" --configfile "$CONF" --config torvel="$BIN" -j 4 >shipped.out 2>&1 ||
		{ fail "the workflow with workflow/config.yaml did not run"; tail -20 shipped.out; }
	OUT=$(value out)
	CNAME=$(value cname)
	"$BIN" --bed "$(value bed)" --sampvar "$(value sampvar)" --pname "$(value pname)" ${CNAME:+--cname "$CNAME"} \
		$(value relatedness) $(value options) --set "$(value genes)" --genetest $(value tests) --out single \
		>single.err 2>&1 || fail "the single run of workflow/config.yaml did not run: $(tail -2 single.err)"
	cmp -s "$OUT.gene.res" single.gene.res || fail "the workflow's table [$OUT.gene.res] differs from the single run's"
	[ "$(wc -l <single.gene.res)" -gt 100 ] || fail "the single run of workflow/config.yaml wrote no table"
	# The binary trait with the permutation tests, an estimated relatedness
	# (the fit writes it and its eigendecomposition), three parts.
	cp example/study.* example/genes.txt .
	cat >binary.yaml <<-EOF
		torvel: $BIN
		bed: study
		sampvar: study.pheno
		pname: STATUS
		cname: AGE
		relatedness: ""
		genes: genes.txt
		gene_column: 1
		parts: 3
		tests: --kbac --wsum --pedcmc --skat --torvel
		options: --seed 5 --cormaf [0,1]
		threads: 2
		fit_mem_mb: 500
		job_mem_mb: 500
		out: binary/study
	EOF
	snakemake -s "$SRC/workflow/Snakefile" --configfile binary.yaml -j 4 >binary.out 2>&1 ||
		{ fail "the workflow of the binary trait did not run"; tail -20 binary.out; }
	GENE="--bed study --sampvar study.pheno --pname STATUS --cname AGE --cormaf [0,1] --seed 5 --set genes.txt --genetest"
	"$BIN" $GENE --kbac --wsum --pedcmc --skat --torvel --out bsingle >bsingle.err 2>&1 ||
		fail "the single run of the binary trait did not run: $(tail -2 bsingle.err)"
	cmp -s binary/study.gene.res bsingle.gene.res || fail "the workflow's table of the binary trait differs from the single run's"
	if [ -f bsingle.gene.fail.lst ]; then
		cmp -s binary/study.gene.fail.lst bsingle.gene.fail.lst ||
			fail "the workflow's gene.fail.lst of the binary trait differs from the single run's"
	fi
	ls binary/study.fit.empi.cor binary/study.fit.eigen.vect >/dev/null 2>&1 ||
		fail "the fit of an estimated relatedness wrote no relatedness or eigendecomposition"
	[ $FAIL -eq 0 ] && echo "ok: the workflow's joined tables are the single runs'"
	exit $FAIL
fi

[ "$MODE" = recipe ] || { echo "usage: $0 <torvel binary> <source folder> recipe|workflow"; exit 2; }

# --- The README's recipe, as written ----------------------------------------------------
mkdir "$WORK/readme"
cd "$WORK/readme" || exit 1
cp "$SRC"/example/study.* "$SRC"/example/genes.txt .
# The section's indented command blocks, "#--" after each: the first is the
# recipe, the second its comparison with a single run; "torvel" is the binary.
awk '/^## / { inside = ($0 ~ /^## A study larger than one machine/) } inside' "$SRC/README.md" |
	awk '/^    / { print substr($0, 5); more = 1; next } more && !/^$/ { more = 0; n++; print "#--" } more && /^$/ { print }
		END { if (more) print "#--" }' >blocks.txt
awk -v RS='#--\n' -v n=1 'NR == n' blocks.txt >recipe.sh
awk -v RS='#--\n' -v n=2 'NR == n' blocks.txt >single.sh
if ! grep -q '^torvel .*--makeblup' recipe.sh || ! grep -q 'joined.gene.res' recipe.sh || ! grep -q '^cmp ' single.sh; then
	fail "the README's recipe (a fit, the parts, the join) and its comparison with a single run are not found"
	cat blocks.txt
else
	for block in recipe single; do
		printf 'torvel() { "%s" "$@" >/dev/null 2>&1; }\nset -e\n' "$BIN" | cat - $block.sh >run_$block.sh
	done
	if bash run_recipe.sh && bash run_single.sh; then
		echo "ok: the README's recipe joins the single run's table"
	else
		fail "the README's recipe did not give the single run's table"
	fi
fi

# --- The recipe on every gene test --------------------------------------------------------
# name | data | study options | relatedness | tests | cut | job threads
#   data         example, or a shared dataset of tests/cli/data
#   relatedness  kinship (the fit --makeblup, the jobs --est), estimated
#                (the fit also --makecor --makeev, the jobs --cor --ev),
#                cor:FILE (the jobs --est and the file) or corev:FILE (the
#                fit also --makeev, the jobs --ev too); ../genomic.cor is
#                the example's relatedness estimated from its genotypes
#   cut          genes:N (N parts of the gene list), chr (one job per
#                chromosome, each with the whole list), alone:G1,G2 (each
#                gene alone)
CASES=(
	"own_skat_pedgene|example|--bed study --sampvar study.pheno --pname TRAIT --cname AGE|kinship|--torvel --skat --pedgene|genes:3|2"
	"skato_continuous|example|--bed study --sampvar study.pheno --pname TRAIT --cname AGE|kinship|--skato --maketorvel|genes:2|2"
	"binary_permutation|example|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5|kinship|--kbac --wsum --pedcmc --pedgene --skat --torvel|genes:2|3"
	"binary_top_genes|example|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5|kinship|--kbac --wsum --pedcmc --pedgene --skat --torvel|alone:GENE007,GENE150,GENE299|1"
	"binary_chromosomes|example|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5|kinship|--kbac --wsum --pedcmc --pedgene --skat --torvel|chr|2"
	"binary_estimated|example|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5 --cormaf [0,1]|estimated|--kbac --wsum --skat --torvel|genes:2|2"
	"binary_estimated_chr|example|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5 --cormaf [0,1]|estimated|--kbac --wsum --skat --torvel|chr|2"
	"genomic_cor_file|example|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5|corev:../genomic.cor|--kbac --wsum --pedgene --skat --torvel|genes:2|2"
	"pedigree_cor_file|famgenes|--bed f --sampvar f.pheno --pname B --seed 3|cor:f.cor|--kbac --wsum --pedcmc --pedgene --torvel|genes:2|2"
	"x_form|famx|--bed x --sampvar x.pheno --pname Q --x2|kinship|--torvelx|genes:2|2"
	"x_genes_binary|famx|--bed x --sampvar x.pheno --pname B --seed 3|kinship|--kbac --wsum --pedgene --skat --torvel|genes:3|2"
	"mthom|famx|--bed x --sampvar x.pheno --pname Q,Q2|kinship|--mthom|genes:2|2"
	"mthet|famx|--bed x --sampvar x.pheno --pname Q,Q2|kinship|--mthet|genes:2|2"
)

# Runs the program; a failure is told with its last lines.
run() { # <label> <options...>
	local label=$1
	shift
	"$BIN" "$@" >"$label.err" 2>&1 || { fail "$NAME: $label did not run: $(tail -3 "$label.err" | tr '\n' ' ')"; return 1; }
}

cd "$WORK" || exit 1
cp "$SRC"/example/study.bed "$SRC"/example/study.bim "$SRC"/example/study.fam .
"$BIN" --bed study --cormaf "[0,1]" --makecor --out genomic >genomic.err 2>&1 && mv genomic.empi.cor genomic.cor ||
	fail "the example's relatedness from its genotypes is not written: $(tail -2 genomic.err)"
declare -A RUN_OF # the folder of each study's single run and fit, which rows of one study share
for row in "${CASES[@]}"; do
	IFS='|' read -r NAME DATA STUDY REL TESTS CUT THREADS <<<"$row"
	case $REL in
	kinship) FIT="--kinship --makeblup" JOB="--kinship --est fit.poly.est.res" SINGLE=--kinship ;;
	estimated) FIT="--makeblup --makecor --makeev" JOB="--cor fit.empi.cor --ev fit --est fit.poly.est.res" SINGLE= ;;
	cor:*) FIT="--cor ${REL#cor:} --makeblup" JOB="--cor ${REL#cor:} --est fit.poly.est.res" SINGLE="--cor ${REL#cor:}" ;;
	corev:*)
		FIT="--cor ${REL#corev:} --makeblup --makeev" JOB="--cor ${REL#corev:} --ev fit --est fit.poly.est.res"
		SINGLE="--cor ${REL#corev:}"
		;;
	esac
	KEY="$DATA|$STUDY|$REL|$TESTS"
	if [ -n "${RUN_OF[$KEY]:-}" ]; then
		cp -r "${RUN_OF[$KEY]}" "$WORK/$NAME"
		cd "$WORK/$NAME" || exit 1
		rm -f part* chr* GENE*
	else
		mkdir "$WORK/$NAME"
		cd "$WORK/$NAME" || exit 1
		if [ "$DATA" = example ]; then cp "$SRC"/example/study.* "$SRC"/example/genes.txt .; else cp "$HERE/data/$DATA"/* .; fi
		run single $STUDY $SINGLE --set genes.txt --genetest $TESTS --thread 1 --out single || continue
		run fit $STUDY $FIT --out fit || continue
		RUN_OF[$KEY]=$WORK/$NAME
	fi
	# The parts: each a gene list and further options.
	PARTS=()
	case $CUT in
	genes:*)
		n=${CUT#genes:}
		for ((i = 0; i < n; i++)); do
			awk -v i=$i -v n="$n" '!($1 in part) { part[$1] = k++ % n } part[$1] == i' genes.txt >part$i.genes
			PARTS+=("part$i|--set part$i.genes")
		done
		cp genes.txt want.genes
		;;
	chr)
		for c in $(cut -f1 ./*.bim | sort -u); do PARTS+=("chr$c|--set genes.txt --chr $c"); done
		cp genes.txt want.genes
		;;
	alone:*)
		IFS=, read -r -a GENES <<<"${CUT#alone:}"
		: >want.genes
		for g in "${GENES[@]}"; do
			grep "^$g[[:space:]]" genes.txt >"$g.genes"
			cat "$g.genes" >>want.genes
			PARTS+=("$g|--set $g.genes")
		done
		;;
	esac
	ok=1
	for part in "${PARTS[@]}"; do
		run "${part%%|*}" $STUDY $JOB ${part#*|} --genetest $TESTS --thread "$THREADS" --out "${part%%|*}" || ok=0
	done
	[ $ok = 1 ] || continue
	tables=()
	for part in "${PARTS[@]}"; do tables+=("${part%%|*}.gene.res"); done
	join_tables 2 "${tables[@]}" >joined.gene.res
	rows_of 2 single.gene.res want.genes >want.gene.res
	[ "$(wc -l <want.gene.res)" -gt 1 ] || fail "$NAME: the single run has no row of the genes"
	if ! cmp -s joined.gene.res want.gene.res; then
		fail "$NAME: the joined table differs from the single run's rows"
		diff want.gene.res joined.gene.res | head -6
		continue
	fi
	# The failure lists (only the gene-list parts: under --chr each job also
	# lists the other chromosomes' genes).
	if [ "${CUT%%:*}" != chr ]; then
		fails=()
		for part in "${PARTS[@]}"; do [ -f "${part%%|*}.gene.fail.lst" ] && fails+=("${part%%|*}.gene.fail.lst"); done
		want_fails=0
		[ -f single.gene.fail.lst ] && want_fails=$(($(rows_of 1 single.gene.fail.lst want.genes | wc -l) - 1))
		if [ "$want_fails" -eq 0 ] && [ ${#fails[@]} -eq 0 ]; then
			:
		elif [ "$want_fails" -eq 0 ] || [ ${#fails[@]} -eq 0 ] ||
			! cmp -s <(join_tables 1 "${fails[@]}") <(rows_of 1 single.gene.fail.lst want.genes); then
			fail "$NAME: the joined gene.fail.lst differs from the single run's"
			continue
		fi
	fi
	echo "ok: $NAME: $((${#PARTS[@]})) parts ($CUT) join the single run's $(($(wc -l <want.gene.res) - 1)) rows"
done
exit $FAIL
