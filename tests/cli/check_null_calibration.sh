#!/usr/bin/env bash
# Every p-value column of the gene-level tests on traits of pure noise, under
# every relatedness the README offers:
#   check_null_calibration.sh <torvel binary>         check
#   check_null_calibration.sh <torvel binary> table   print the table, which
#       docs/calibration/null_calibration.txt keeps (the manual's figures)
#
# --genetest --torvel --skat (and --pedgene where the relatedness is the
# pedigree's) of every gene, one run per trait (data/nullcal, make_nullcal.R):
#   kinship    the example study (520 samples in nuclear families and
#              unrelated, 300 genes), the pedigree's relatedness
#   estimate   the same, the relatedness the program estimates (the
#              default; 163 common variants for 520 samples)
#   hybrid     the same, --hybrid
#   grm        120 unrelated samples with 2% of their calls missing, 200
#              genes, plink2's GRM of 2,000 common markers (--cor), centred
#              on these samples
#   twins      a twin study (245 samples: 50 families with an MZ or a DZ
#              pair, 40 unrelated; 250 genes), the pedigree's relatedness
#              with the MZ pairs declared
#   twins_grm  the same, plink2's GRM of its 1,000 common markers (--cor),
#              the MZ pairs declared
# with enough traits that every column has the p-values to tell a share of
# 7% below 0.05 from 5%: its band's half-width below 0.02.  Per relatedness
# and column: the p-values, their shares below 0.05 and 0.01, the smallest,
# and the band the share below 0.05 must lie in:
#   5%      0.05 +/- 3.29 sqrt(0.05 x 0.95 / count), two-sided 0.001 (too
#           many small p-values and too few are both faults);
#   warned  where every run WARNs that the relatedness carries sampling
#           noise that makes the family tests anti-conservative: the lower
#           edge of 5%, and at most 0.10, twice the nominal share;
#   P_CLP   P_CMC under such a relatedness: within 3.29 sqrt(p (1 - p) /
#           count) of p, the share of P_CLP below 0.05 on the same genes and
#           traits.  CMC divides by a (1 - a), a the carriers' frequency
#           weighted by the relatedness' inverse, which that noise moves; a
#           P_CMC that is given adds no excess of its own to that of
#           collapsing, the burden of the same variants.
# and no p-value of any column lies below 1e-6.  Last, per relatedness, the
# genes without P_CMC by their reason (the same genes for every trait).
# The check fails on a column outside its band, a p-value below 1e-6, too
# few p-values, a gene whose P_CMC is NA for some traits only, or a table
# other than the one docs/calibration/null_calibration.txt keeps (whose
# figures the manual quotes: docs.calibration_tables compares them).
. "$(dirname "$0")/script_preamble.sh" "$1"
MODE=${2:-check}
ROOT=$(cd "$HERE/../.." && pwd)
KEPT=$ROOT/docs/calibration/null_calibration.txt
cp "$ROOT"/example/study.* "$ROOT"/example/genes.txt "$DATA"/nullcal/* "$WORK/"
cd "$WORK" || exit 1
export LC_ALL=C

# form | data (ex, u, t) | traits | options
FORMS='kinship|ex|7|--kinship --pedgene
estimate|ex|25|
hybrid|ex|24|--hybrid
grm|u|12|--cor u.rel.gz
twins|t|8|--kinship --twincol TWIN --pedgene
twins_grm|t|12|--cor t.rel.gz --twincol TWIN'
NOISE='carries much sampling noise.*makes the family tests anti-conservative'

warned=""
while IFS='|' read -r form data traits options; do
	case $data in
	ex) base="--bed study --sampvar ex.pheno --set genes.txt" ;;
	*) base="--bed $data --sampvar $data.pheno --set $data.genes.txt" ;;
	esac
	n_warned=0
	for k in $(seq 1 "$traits"); do
		# shellcheck disable=SC2086
		"$BIN" $base --pname N$k --genetest --torvel --skat --thread 1 $options --out $form.$k >/dev/null 2>$form.$k.err ||
			{ fail "$form, N$k: exit status: $(grep -v '^---' $form.$k.err | tail -1)"; continue; }
		grep -Eq "WARNING.*$NOISE" $form.$k.log && n_warned=$((n_warned + 1))
	done
	case $n_warned in
	0) ;;
	"$traits") warned="$warned $form" ;;
	*) fail "$form: $n_warned of $traits runs WARN of the relatedness' sampling noise" ;;
	esac
done <<<"$FORMS"

# The table.
{
	printf 'relatedness\toptions\ttraits\tsampling noise WARNING\n'
	while IFS='|' read -r form data traits options; do
		w=no
		case " $warned " in *" $form "*) w=yes ;; esac
		printf '%s\t%s\t%s\t%s\n' "$form" "${options:-(the default)}" "$traits" "$w"
	done <<<"$FORMS"
	echo
	printf 'relatedness\tcolumn\tp-values\tbelow 0.05\tbelow 0.01\tsmallest\tband\tlow\thigh\n'
	while IFS='|' read -r form data traits options; do
		w=0
		case " $warned " in *" $form "*) w=1 ;; esac
		# shellcheck disable=SC2046
		awk -F'\t' -v form="$form" -v warned=$w '
			FNR == 1 { for (i = 1; i <= NF; i++) { name[i] = $i; if ($i == "P_CLP") clp = i; if ($i == "P_CMC") cmc = i } nf = NF; next }
			{
				for (i = 1; i <= nf; i++) {
					if (name[i] !~ /^P_/ || $i == "NA") continue
					c = name[i]; n[c]++; if ($i + 0 < 0.05) a[c]++; if ($i + 0 < 0.01) b[c]++
					if (!(c in low) || $i + 0 < low[c]) low[c] = $i + 0
				}
				if ($cmc != "NA") { same++; if ($clp + 0 < 0.05) sameBelow++ }
			}
			END {
				for (c in n) {
					p = a[c] / n[c]; h = 3.29 * sqrt(0.05 * 0.95 / n[c]); kind = "5%"; lo = 0.05 - h; hi = 0.05 + h
					if (warned && c == "P_CMC") {
						q = sameBelow / same; h = 3.29 * sqrt(q * (1 - q) / same)
						kind = sprintf("P_CLP %.4f", q); lo = q - h; hi = q + h
					} else if (warned) { kind = "warned"; hi = 0.10 }
					printf "%s\t%s\t%d\t%.4f\t%.4f\t%.2g\t%s\t%.4f\t%.4f\n", form, c, n[c], p, b[c] / n[c], low[c], kind, lo, hi
				}
			}' $(for k in $(seq 1 "$traits"); do echo "$form.$k.gene.res"; done) | sort
	done <<<"$FORMS"
	echo
	printf 'relatedness\tgenes\twith P_CMC\tNA: the constant vector\tevery founder or none\ta outside 0 to 1\tthe carriers'"'"' gap\ta (1 - a) against the pedigree'"'"'s\tother\n'
	while IFS='|' read -r form data traits options; do
		awk -F'\t' -v form="$form" -v fails="$form.1.gene.fail.lst" '
			BEGIN { while ((getline l < fails) > 0) { split(l, f, "\t"); if (match(f[2], /CMC: [^;]*/)) why[f[1]] = substr(f[2], RSTART, RLENGTH) } }
			FNR == 1 { for (i = 1; i <= NF; i++) if ($i == "P_CMC") cmc = i; next }
			{
				genes++
				if ($cmc != "NA") { kept++; next }
				r = why[$2]
				k = r ~ /constant vector no weight/ ? 1 : r ~ /founder carries/ ? 2 : r ~ /outside 0 to 1/ ? 3 \
					: r ~ /standard deviations apart/ ? 4 : r ~ /null variance a \(1 - a\) is \[/ ? 5 : 6
				na[k]++
			}
			END { printf "%s\t%d\t%d", form, genes, kept; for (k = 1; k <= 6; k++) printf "\t%d", na[k]; printf "\n" }' \
			$form.1.gene.res
	done <<<"$FORMS"
} >table.txt

if [ "$MODE" = table ]; then
	cat table.txt
	exit $FAIL
fi
cat table.txt

# The bands, the smallest p-values and the counts.
awk -F'\t' '
	NF == 9 && $2 ~ /^P_/ {
		if ($4 < $8 || $4 > $9) { printf "FAIL: %s: %s has %.4f below 0.05, outside its band (%s) %.4f to %.4f\n", $1, $2, $4, $7, $8, $9; bad = 1 }
		if ($6 + 0 < 1e-6) { printf "FAIL: %s: %s gives %s on a trait of pure noise\n", $1, $2, $6; bad = 1 }
		if (3.29 * sqrt(0.05 * 0.95 / $3) >= 0.02) { printf "FAIL: %s: %s has %d p-values, too few to tell 7%% from 5%%\n", $1, $2, $3; bad = 1 }
	}
	END { exit bad }' table.txt || FAIL=1
# A gene's P_CMC rests on the relatedness and the kept samples, not on the trait.
while IFS='|' read -r form data traits options; do
	for k in $(seq 2 "$traits"); do
		cmp -s <(cut -f2,12 $form.1.gene.res | awk -F'\t' '{ print $1, $2 == "NA" }') \
			<(cut -f2,12 $form.$k.gene.res | awk -F'\t' '{ print $1, $2 == "NA" }') ||
			fail "$form: the genes without P_CMC differ between N1 and N$k"
	done
done <<<"$FORMS"
head -1 kinship.1.gene.res | cut -f12 | grep -qx P_CMC || fail "P_CMC is not the 12th column of gene.res"
# The table the manual quotes.
if [ ! -f "$KEPT" ]; then
	fail "no table kept in $KEPT"
elif ! cmp -s table.txt "$KEPT"; then
	fail "the table differs from docs/calibration/null_calibration.txt (kept, then this run's); after a change that moves it, keep this run's: bash tests/cli/check_null_calibration.sh build/torvel table > docs/calibration/null_calibration.txt, and mend the manual's figures"
	diff "$KEPT" table.txt | head -20
fi
[ $FAIL -eq 0 ] && echo "PASS: every p-value column within its band under every relatedness, none below 1e-6"
exit $FAIL
