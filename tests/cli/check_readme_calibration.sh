#!/usr/bin/env bash
# The manual's passages on calibration name real things:
#   check_readme_calibration.sh <torvel binary> <source folder>
#
# The passages are docs/few-cases.md (binary traits with few cases),
# docs/choosing-the-test.md, docs/ascertained-studies.md (studies
# collected through affected members), and the sections of
# docs/relatedness.md from the cohort with relatives nobody declared on,
# with the README's route of a cohort from a VCF file.
# Every
# script they name (scripts/...) exists and is executable; every option
# they name is in docs/options.md; every p-value column they name (P_..., a
# grid column as P_TORVELXB_* or P_TORVELXB_d) is a column of the gene
# tables of runs on the shared datasets famgenes (--torvel --skat --pedgene
# --pedcmc on a binary trait of 5% cases) and famx (--torvelx --x2); and
# the WARNINGs they quote are those such runs write: the one of a trait
# with few cases (and the fractions of cases below and above which the
# passage says it comes are the WARNING's), and the one of a fit of the
# heritability at its lower bound (a trait whose children have the
# opposite sign of their parents).  The section's figures of P_PEDCMC by its
# design columns come from the script, which prints them by the column
# PEDdf of the gene tables.  The table of genotyping errors gives rows of
# both models of wrong calls that scripts/genotype_error_calibration.sh
# draws (a random other genotype, and one step), and names both.  The
# cohort's section gives the figures of the study that
# scripts/relatedness_calibration.sh simulates for it, and what it says of
# --kinship on a FAM file without parents holds: the gene tables of
# --indep, byte for byte.  The measured figures come from the scripts
# named and are not repeated here (they take minutes).
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
DOCS=$SRC/docs
cp "$DATA"/famgenes/* "$WORK/"
mkdir "$WORK/x" && cp "$DATA"/famx/* "$WORK/x/"
cd "$WORK" || exit 1

# The passages, each joined into one line of text (a quote may span lines).
cp "$DOCS/few-cases.md" few.txt
cp "$DOCS/ascertained-studies.md" ascertained.txt
cp "$DOCS/choosing-the-test.md" choosing.txt
{
	awk '/^## A cohort of unrelated people with relatives nobody declared/ { inside = 1 } inside' "$DOCS/relatedness.md"
	# (the commands of bcftools and plink1.9 name their own options)
	awk '/^#/ { inside = ($0 ~ /^### A cohort from a VCF file/) } inside' "$SRC/README.md" | grep -v '^    \(bcftools\|plink1\.9\) '
} >cohort.txt
for F in few.txt ascertained.txt choosing.txt cohort.txt; do
	[ "$(wc -l <$F)" -ge 10 ] || fail "the manual's passage of $F is not found"
done
cat few.txt ascertained.txt choosing.txt cohort.txt | tr '\n' ' ' | sed 's/  */ /g' >passages.txt

# Scripts.
for S in $(grep -o 'scripts/[A-Za-z0-9_.]*' passages.txt | sort -u); do
	[ -x "$SRC/$S" ] || fail "the manual names $S, which is not an executable file of the source tree"
done
grep -q 'scripts/ascertainment_calibration.sh' passages.txt || fail "the section on ascertained studies names no script"
for S in genotype_error_calibration grm_calibration; do
	grep -q "scripts/$S.sh" choosing.txt || fail "the section on choosing the test does not name scripts/$S.sh"
done

# Options.
for O in $(grep -o -- '--[a-z][a-z0-9]*' passages.txt | sort -u); do
	grep -q -- "| \`$O\` |" "$DOCS/options.md" || fail "the manual names the option $O, which docs/options.md lacks"
done

# Columns: those of the runs' gene tables.
awk -v below=0.95 -f "$HERE/binary_top_part.awk" f.pheno >b.pheno
"$BIN" --bed f --sampvar b.pheno --pname B1 --kinship --set genes.txt --genetest --torvel --skat --pedgene --pedcmc \
	--out few >/dev/null 2>few.err || fail "the run of few cases failed: $(tail -2 few.err)"
"$BIN" --bed x/x --sampvar x/x.pheno --pname Q --kinship --x2 --set x/genes.txt --genetest --torvelx --out xform \
	>/dev/null 2>xform.err || fail "the --torvelx run failed: $(tail -2 xform.err)"
head -qn 1 few.gene.res xform.gene.res 2>/dev/null | tr '\t' '\n' | sort -u >columns.txt
for C in $(grep -o 'P_[A-Z0-9_]*[*d]\?' passages.txt | sort -u); do
	case $C in
	*_\* | *_d) grep -q "^${C%?}[0-9.]*$" columns.txt ;;
	*) grep -qx "$C" columns.txt ;;
	esac || fail "the manual names the column $C, which no gene table of the runs has"
done

# P_PEDCMC by its design columns: the section gives it from the script,
# which prints it by the gene table's column PEDdf.
grep -q 'P_PEDCMC by PEDdf' ascertained.txt || fail "the section on ascertained studies gives no P_PEDCMC by its design columns"
grep -qx PEDdf columns.txt || fail "the gene table of --pedcmc has no column PEDdf"
grep -q 'P_PEDCMC\[PEDdf' "$SRC/scripts/ascertainment_calibration.sh" ||
	fail "scripts/ascertainment_calibration.sh does not print P_PEDCMC by PEDdf"

# The models of wrong calls: the script draws both, and the section's table
# has rows of each in every study.
grep -q 'step0.1%' "$SRC/scripts/genotype_error_calibration.sh" ||
	fail "scripts/genotype_error_calibration.sh draws no wrong calls of one step"
tr '\n' ' ' <choosing.txt | sed 's/  */ /g' | grep -q 'a random other genotype.*one step' ||
	fail "the section on choosing the test does not name both models of wrong calls"
for ROW in '0.1% wrong' '0.1% one step wrong'; do
	[ "$(grep -c "^| [^|]*| $ROW |" choosing.txt)" -ge 3 ] ||
		fail "the table of genotyping errors lacks the rows [$ROW] of its three studies"
done

# The cohort: the script's study, and --kinship of a FAM file without
# parents as --indep.
grep -q 'relatedness_calibration.sh' cohort.txt && grep -q 'study "cryptic"' cohort.txt ||
	fail "the section of a cohort does not name the study of scripts/relatedness_calibration.sh"
grep -q 'cryptic\.pheno' "$SRC/scripts/relatedness_calibration.sh" ||
	fail "scripts/relatedness_calibration.sh simulates no cohort \"cryptic\""
grep -q '`--kinship` is then the identity, as `--indep` is' cohort.txt ||
	fail "the section of a cohort does not say what --kinship is on its FAM file"
awk '{ $3 = 0; $4 = 0; print }' f.fam >nobody.fam
for R in kinship indep; do
	"$BIN" --bed f --fam nobody.fam --sampvar f.pheno --pname Q1 --set genes.txt --genetest --torvel --skat "--$R" \
		--out "cohort_$R" >/dev/null 2>"cohort_$R.err" || fail "the cohort's run under --$R failed: $(tail -2 "cohort_$R.err")"
done
cmp -s cohort_kinship.gene.res cohort_indep.gene.res ||
	fail "--kinship of a FAM file without parents does not write the gene table of --indep"

# The quoted WARNINGs, as the runs write them.
sed -i 's/\x1b\[[0-9;]*m//g' few.err
FEW=$(grep -o '"\.\.\. the kernel columns [^"]*below 0\.001"' passages.txt | sed 's/^"\.\.\. //; s/"$//')
[ -n "$FEW" ] || fail "the manual quotes no WARNING of few cases"
grep -qF -- "$FEW" few.err || fail "the run of few cases does not write the manual's quote: $FEW"
# The fractions below and above which the manual says the run warns are
# the WARNING's.
PART=$(grep -o 'binary trait has fewer than [0-9.]*% cases (or more than [0-9.]*%)' passages.txt |
	sed 's/.*fewer than \([0-9.]*\)% cases (or more than \([0-9.]*\)%)/\1 \2/')
[ -n "$PART" ] || fail "the manual gives no fraction of cases below which the run warns"
grep -qF -- "with fewer than [${PART% *}%] cases, or more than [${PART#* }%]" few.err ||
	fail "the manual's fractions of cases ($PART) are not those of the WARNING"
awk 'BEGIN { print "FID IID LO" } { print $1, $2, 5 + ($3 == "0" ? 1 : -1) * sin(3.7 * NR) }' f.fam >lo.pheno
"$BIN" --bed f --sampvar lo.pheno --pname LO --kinship --heritability --out bound >/dev/null 2>bound.err ||
	fail "the run at the bound failed: $(tail -2 bound.err)"
sed -i 's/\x1b\[[0-9;]*m//g' bound.err
BOUND=$(grep -o '"The heritability estimate of phenotype \[\.\.\.\] is at the lower bound of the fit"' passages.txt |
	sed 's/^"//; s/"$//; s/\[\.\.\.\]/[LO]/')
[ -n "$BOUND" ] || fail "the section on ascertained studies quotes no WARNING of the bound"
grep -qF -- "$BOUND" bound.err || fail "the run at the bound does not write the manual's quote: $BOUND"

[ $FAIL -eq 0 ] && echo "PASS: the manual's passages on calibration name real scripts, options and columns, and quote the runs' WARNINGs"
exit $FAIL
