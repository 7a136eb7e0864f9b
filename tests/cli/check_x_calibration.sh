#!/usr/bin/env bash
# Calibration of the gene tests on X-chromosome genes in families:
# check_x_calibration.sh <torvel binary>
#
# On the shared dataset "xnull" (374 samples in nuclear, three-generation
# and half-sib families and 60 unrelated samples, 100 genes of rare
# X-chromosome variants passed on with X-linked inheritance, null traits
# with a polygenic part from the pedigree, many of them more variable in one
# sex; see data/make_xnull.R), every row of the table below runs the program
# once per trait (or set of traits) it lists, and every p-value column it
# names must have, over all genes and traits, at least 300 p-values and a
# share below 0.05 on the row's side of 0.05:
#   two    inside the binomial band 0.05 +/- 3.29 sqrt(0.05 x 0.95 / count)
#          (two-sided 0.001 per column): too many small p-values and too
#          few are both faults of a null variance;
#   upper  at most 0.05 + 3.09 sqrt(0.05 x 0.95 / count) (one-sided 0.001):
#          for the permutation tests, whose p-values are conservative by
#          construction: KBAC's Monte Carlo p-value (1 + count) / 1001 is
#          never below 1/1001 and, over the few carriers of a rare gene, the
#          permuted statistics take few values, so that the share below 0.05
#          falls short of 0.05 (0.02 over KBAC's 600 here); an excess of
#          small p-values is what the check must catch.
# A test whose null variance does not hold for X genotypes (males' one X, a
# father's X passed to his daughters only) misses its band by far: the own
# test, SKAT and collapsing on the autosomes' model give about 0.16 where
# the males vary more and 0.01 to 0.03 where the females do, the X form with
# a male's call counted twice about 0.1 at d = 0, and the multi-phenotype
# tests on the autosomes' model about 0.08 and 0.02.
#
# Samples of unknown sex: in u.fam the 91 daughters who have no child of
# their own have sex 0, and the traits D1..D12 are Q1..Q12 with 2 added in
# males (a mean that differs between the sexes, and no SEX covariate, which
# such samples could not have).  The tests that count a male's X call as one
# copy leave those samples out; taken for males (their two X counted as one,
# their heterozygous calls missing, no X shared with their fathers) they put
# CMC at 0.81, the burden tests at 0.36, SKAT at 0.1 and the X form's
# optimal test at 0.18 to 0.66.
# Leaving them out is also checked exactly: with the trait as it is
# (--nolmm), the X genes' table of a run on u.fam equals that of the run
# that removes those samples (--remsamp), NSAMP and every count included.
#
# MZ twins: on the shared dataset "xtwins" (in tw/: 70 nuclear families
# with a pair of MZ twins of one sex, 30 unrelated samples, 60 genes of rare
# X-chromosome variants, traits Q1..Q12 with polygenic parts in which the
# twins share everything; see data/make_xtwins.R) the own test, SKAT, CMC
# and collapsing, and the X form, through the pedigree kinship (--kinship)
# and through a file of the pedigree's relatedness with 1 between the twins
# (--cor tw/t.cor.gz), with the twins declared in the twin column and, for
# the file, undeclared (tw/tu.pheno names the column PAIR).  The twins'
# X-chromosome relatedness is singular: the least-squares variance of the
# copies divided by the number of samples less one rather than its rank less
# one put P_SKAT at 0.11 in both routes, and the file's undeclared sisters
# taken at the pedigree coefficient of full sisters (3 between them over X
# diagonals of 2) at 0.18.
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$HERE"/data/xnull/* "$WORK/"
mkdir "$WORK/tw" && cp "$HERE"/data/xtwins/* "$WORK/tw/"
cd "$WORK" || exit 1
sed '1s/ TWIN / PAIR /' tw/t.pheno >tw/tu.pheno
grep -q ' PAIR ' tw/tu.pheno || { echo "FAIL: the twin column of tw/t.pheno was not renamed"; exit 1; }

# Trait lists: the single traits, and the sets of three of the
# multi-phenotype tests.
traits() { local p=$1 i; for i in $(seq "$2" "$3"); do printf '%s%d ' "$p" "$i"; done; }
sets() { local i; for i in $(seq "$1" "$2"); do printf 'M%da,M%db,M%dc ' "$i" "$i" "$i"; done; }
# The pedigree relatedness as a file, and the founders (and unrelated samples).
"$BIN" --bed n --kinship --makecor --out k >/dev/null 2>&1 || { echo "FAIL: the relatedness file was not written"; exit 1; }
awk '$3 == "0" && $4 == "0" { print $1, $2 }' n.fam >founders.txt
# u: the daughters without children of unknown sex; D1..D12 beside the traits.
cp n.bed u.bed && cp n.bim u.bim
awk 'NR == FNR { parent[$3] = parent[$4] = 1; next } $3 != "0" && $5 == 2 && !($2 in parent) { $5 = 0 } { print }' \
	n.fam n.fam >u.fam
awk '$5 == 0 { print $1, $2 }' u.fam >nosex.txt
awk 'NR == FNR { male[$2] = $5 == 1; next }
	FNR == 1 { printf "%s", $0; for (i = 1; i <= 12; i++) printf " D%d", i; print ""; next }
	{ printf "%s", $0; for (i = 1; i <= 12; i++) printf " %s", $(2 + i) == -9 ? -9 : $(2 + i) + 2 * male[$2]; print "" }' \
	n.fam n.pheno >np.pheno && mv np.pheno n.pheno

# The twin study, with and without its twin column.
TWINS='--bed tw/t --sampvar tw/t.pheno --set tw/genes.txt --cname SEX'
UNDECLARED='--bed tw/t --sampvar tw/tu.pheno --set tw/genes.txt --cname SEX'
# The own test, SKAT, CMC and collapsing (one run), and the continuous SKAT-O.
OWN='^P_(CALPHA|BURDEN|SKATO|SKAT|CLP|CMC)$'
SKATO='^P_(CALPHA|BURDEN|SKATO)$'
# name | side | traits | options | p-value columns (an extended regular expression)
TABLE='
own_sexes_alike          | two   | $(traits Q 1 4)  | --cname SEX --kinship --torvel --skat         | $OWN
own_males_vary_more      | two   | $(traits Q 5 8)  | --cname SEX --kinship --torvel --skat         | $OWN
own_females_vary_more    | two   | $(traits Q 9 12) | --cname SEX --kinship --torvel --skat         | $OWN
own_binary               | two   | $(traits B 1 6)  | --cname SEX --kinship --torvel --skat         | $OWN
own_relatedness_file     | two   | $(traits Q 1 12) | --cname SEX --cor k.theo.cor --torvel --skat  | $OWN
skato_sexes_alike        | two   | $(traits Q 1 4)  | --cname SEX --kinship --skato                 | $SKATO
skato_males_vary_more    | two   | $(traits Q 5 8)  | --cname SEX --kinship --skato                 | $SKATO
skato_females_vary_more  | two   | $(traits Q 9 12) | --cname SEX --kinship --skato                 | $SKATO
torvelx_quantitative     | two   | $(traits Q 1 12) | --cname SEX --kinship --x2 --torvelx          | ^P_TORVEL
torvelx_binary           | two   | $(traits B 1 6)  | --cname SEX --kinship --x2 --torvelx          | ^P_TORVEL
torvelx_relatedness_file | two   | $(traits Q 1 12) | --cname SEX --cor k.theo.cor --x2 --torvelx   | ^P_TORVEL
mthom_males_vary_more    | two   | $(sets 1 10)     | --cname SEX --kinship --torvel --mthom        | $SKATO
mthom_females_vary_more  | two   | $(sets 11 20)    | --cname SEX --kinship --torvel --mthom        | $SKATO
mthom_sexes_alike        | two   | $(sets 21 24)    | --cname SEX --kinship --torvel --mthom        | $SKATO
mthet_males_vary_more    | two   | $(sets 1 10)     | --cname SEX --kinship --torvel --mthet        | $SKATO
mthet_females_vary_more  | two   | $(sets 11 20)    | --cname SEX --kinship --torvel --mthet        | $SKATO
mthet_sexes_alike        | two   | $(sets 21 24)    | --cname SEX --kinship --torvel --mthet        | $SKATO
pedgene_quantitative     | two   | $(traits Q 1 12) | --cname SEX --kinship --pedgene               | ^P_(BDPG|KNPG)$
pedgene_binary           | two   | $(traits B 1 6)  | --cname SEX --kinship --pedgene               | ^P_(BDPG|KNPG)$
pedgene_founders         | two   | $(traits Q 1 12) | --cname SEX --selsamp founders.txt --kinship --pedgene | ^P_(BDPG|KNPG)$
kbac_wsum_founders       | upper | $(traits B 1 6)  | --selsamp founders.txt --kinship --kbac --wsum | ^P_(KBAC|WSUM)$
unknown_sex_own          | two   | $(traits D 1 12) | --bed u --kinship --torvel --skat             | $OWN
unknown_sex_torvelx      | two   | $(traits D 1 12) | --bed u --kinship --x2 --torvelx              | ^P_TORVEL
twins_kinship            | two   | $(traits Q 1 12) | $TWINS --kinship --torvel --skat              | $OWN
twins_file               | two   | $(traits Q 1 12) | $TWINS --cor tw/t.cor.gz --torvel --skat      | $OWN
twins_file_undeclared    | two   | $(traits Q 1 12) | $UNDECLARED --cor tw/t.cor.gz --torvel --skat | $OWN
twins_torvelx_kinship    | two   | $(traits Q 1 12) | $TWINS --kinship --x2 --torvelx               | ^P_TORVEL
twins_torvelx_file       | two   | $(traits Q 1 12) | $UNDECLARED --cor tw/t.cor.gz --x2 --torvelx  | ^P_TORVEL
'

# Count and share below 0.05 of every column matching $1 over the X genes
# of the tables that follow.
shares() {
	awk -F'\t' -v re="$1" 'FNR == 1 { for (i = 1; i <= NF; i++) name[i] = $i; nf = NF; next }
		$1 == "X" { for (i = 1; i <= nf; i++) if (name[i] ~ re && $i != "NA") { n[name[i]]++; if ($i + 0 < 0.05) b[name[i]]++ } }
		END { for (c in n) printf "%s %d %.4f\n", c, n[c], b[c] / n[c] }' "${@:2}" | sort
}

FAIL=0
# Samples of unknown sex left out exactly: the same X-gene table as without them.
for options in "--torvel --skat" "--skato" "--x2 --torvelx"; do
	# shellcheck disable=SC2086
	"$BIN" --bed u --sampvar n.pheno --pname D1 --set genes.txt --genetest --kinship --nolmm $options --out su \
		>/dev/null 2>&1 &&
		"$BIN" --bed n --remsamp nosex.txt --sampvar n.pheno --pname D1 --set genes.txt --genetest --kinship --nolmm \
			$options --out sr >/dev/null 2>&1 || { echo "FAIL: unknown sex, $options: a run failed"; FAIL=1; continue; }
	if ! cmp -s su.gene.res sr.gene.res; then
		echo "FAIL: unknown sex, $options: the table differs from that of the run without those samples"
		diff su.gene.res sr.gene.res | head -4
		FAIL=1
	fi
	grep -Eq "\[[0-9]+\] kept samples have no recorded sex: they are left out" su.log ||
		{ echo "FAIL: unknown sex, $options: no NOTE counts the samples left out"; FAIL=1; }
done

printf '%-26s %-18s %6s %7s  %s\n' row column count share bound
while IFS='|' read -r name side list options columns; do
	name=$(echo $name)
	[ -z "$name" ] && continue
	side=$(echo $side)
	eval "list=\"$list\""
	eval "columns=\"$columns\""
	eval "options=\"$options\""
	k=0
	# xnull's files unless the row names others.
	inputs="--bed n --sampvar n.pheno --set genes.txt"
	case "$options" in *--sampvar*) inputs= ;; *--bed*) inputs="--sampvar n.pheno --set genes.txt" ;; esac
	for phen in $list; do
		k=$((k + 1))
		# shellcheck disable=SC2086
		"$BIN" $inputs --pname "$phen" --genetest $options --out "$name.$k" \
			>/dev/null 2>&1 || { echo "FAIL: $name: run of $phen failed"; tail -5 "$name.$k.log"; FAIL=1; continue 2; }
	done
	columns=$(echo $columns)
	out=$(shares "$columns" "$name".*.gene.res)
	[ -z "$out" ] && { echo "FAIL: $name: no column matches $columns"; FAIL=1; continue; }
	while read -r col m share; do
		read -r lo hi <<<"$(awk -v m="$m" -v side="$side" 'BEGIN { s = sqrt(0.05 * 0.95 / m)
			if (side == "upper") printf "0 %.4f", 0.05 + 3.09 * s; else printf "%.4f %.4f", 0.05 - 3.29 * s, 0.05 + 3.29 * s }')"
		verdict=ok
		awk -v s="$share" -v lo="$lo" -v hi="$hi" -v m="$m" 'BEGIN { exit !(m >= 300 && s >= lo && s <= hi) }' ||
			{ verdict=FAIL; FAIL=1; }
		printf '%-26s %-18s %6d %7.4f  [%s, %s] %s\n' "$name" "$col" "$m" "$share" "$lo" "$hi" "$verdict"
	done <<<"$out"
done <<<"$TABLE"
exit $FAIL
