#!/usr/bin/env bash
# Declared MZ twins whose calls differ at tested variants:
# check_twin_discordance.sh <torvel binary> <source folder>
#
# A small study written here: 24 nuclear families of two parents and two
# children, the children of families 1 to 4 MZ twins (TWIN 1 to 4), and
# eight rare variants, v1..v8, dropped down the pedigree (the second twin
# copies the first).  Genes G1 = v1 v2 v3, G2 = v3 v4 (v3 in both),
# G3 = v5 v6; v7 and v8 are in no gene.  In "discordant" the second twin of
# family 1 is called a heterozygote at v3 where his co-twin is called
# homozygous, the second twin of family 2 is missing at v5 (no call, so no
# discordance) and the second twin of family 3 differs at v7 (no gene): one
# discordant call of the 23 co-twin calls compared at the tested variants,
# in one of the four MZ groups, in two genes.  "concordant" holds the same missing call and v7 difference but
# not the v3 one.  "xdiscordant" and "xconcordant" add four X-chromosome
# variants v9..v12 (the children are sons: a son's call is his mother's X,
# written as a homozygote) to "discordant" and "concordant"; gene GX =
# v9 v10 v11, and in "xdiscordant" the second twin of family 4 is called the
# other hemizygous genotype at v9: one discordant call of the 12 compared in
# GX.  On X every SKAT-O form takes the genotypes of relatives to vary as
# the relatedness says, --skato without --torvel too, so its advice is not
# that of the other genes.  Each row: a label, the dataset, the phenotype,
# "warn" or "none", for "warn" a regular expression the WARNING must match
# and one it must not ("-" for none), then the options; SET names the gene
# list (genes.txt).  Last, the manual's quote of the WARNING (its
# section "Choosing the test") against the WARNING of the same options.
source "$(dirname "$0")/script_preamble.sh"
README=$(cd "$2" && pwd)/docs/choosing-the-test.md
cd "$WORK" || exit 1

# The pedigree and the calls, from a fixed linear congruential stream.
awk 'BEGIN {
	s = 81
	for (f = 1; f <= 24; f++) {
		for (p = 1; p <= 2; p++)
			for (v = 1; v <= 8; v++) { # founder haplotypes, minor allele 2 at about 0.1
				s = (s * 69069 + 1) % 4294967296; h[f, p, v, 1] = (s / 4294967296 < 0.1) ? 2 : 1
				s = (s * 69069 + 1) % 4294967296; h[f, p, v, 2] = (s / 4294967296 < 0.1) ? 2 : 1
			}
		for (c = 1; c <= 2; c++)
			for (v = 1; v <= 8; v++) {
				s = (s * 69069 + 1) % 4294967296; a = int(s / 4294967296 * 2) + 1
				s = (s * 69069 + 1) % 4294967296; b = int(s / 4294967296 * 2) + 1
				# MZ twins (families 1 to 4): the second child copies the first.
				if (c == 2 && f <= 4) { kid[f, c, v, 1] = kid[f, 1, v, 1]; kid[f, c, v, 2] = kid[f, 1, v, 2] }
				else { kid[f, c, v, 1] = h[f, 1, v, a]; kid[f, c, v, 2] = h[f, 2, v, b] }
			}
	}
	for (f = 1; f <= 24; f++) {
		id = sprintf("F%02d", f)
		line(id, id "P1", "0", "0", 1, h, f, 1)
		line(id, id "P2", "0", "0", 2, h, f, 2)
		for (c = 1; c <= 2; c++) line(id, id "C" c, id "P1", id "P2", 1, kid, f, c)
	}
}
function line(fid, iid, fa, mo, sex, g, f, who,    v, out) {
	out = fid " " iid " " fa " " mo " " sex " -9"
	for (v = 1; v <= 8; v++) out = out " " g[f, who, v, 1] " " g[f, who, v, 2]
	print out
}' >base.ped
for v in 1 2 3 4 5 6 7 8; do echo "1 v$v 0 $((v * 100))"; done >base.map
# The calls of the second twin of families 1 (v3), 2 (v5) and 3 (v7): a
# genotype column pair of variant v is fields 7 + 2 (v - 1) and 8 + 2 (v - 1).
set_call() { # <file> <iid> <variant> <allele 1> <allele 2>
	awk -v iid="$2" -v v="$3" -v a="$4" -v b="$5" '$2 == iid { $(7 + 2 * (v - 1)) = a; $(8 + 2 * (v - 1)) = b } 1' "$1" >"$1.tmp" &&
		mv "$1.tmp" "$1"
}
other() { # the call of the first twin at a variant turned into another genotype
	awk -v iid="$1" -v v="$2" '$2 == iid { a = $(7 + 2 * (v - 1)); b = $(8 + 2 * (v - 1)); print (a == 1 && b == 1) ? "1 2" : "1 1" }' base.ped
}
cp base.ped concordant.ped
set_call concordant.ped F02C2 5 0 0
# shellcheck disable=SC2046
set_call concordant.ped F03C2 7 $(other F03C1 7)
cp concordant.ped discordant.ped
# shellcheck disable=SC2046
set_call discordant.ped F01C2 3 $(other F01C1 3)
cp base.map concordant.map
cp base.map discordant.map
printf 'G1 v1 v2 v3\nG2 v3 v4\nG3 v5 v6\n' >genes.txt
# X-chromosome calls from a stream of their own, in the order of the PED
# lines (father, mother, two sons a family): a father's one X and a son's
# (one of his mother's two, an MZ twin's his co-twin's) as homozygotes.
awk 'BEGIN {
	s = 4242
	for (f = 1; f <= 24; f++) {
		for (v = 1; v <= 4; v++) {
			s = (s * 69069 + 1) % 4294967296; fa[v] = (s / 4294967296 < 0.2) ? 2 : 1
			s = (s * 69069 + 1) % 4294967296; mo[v, 1] = (s / 4294967296 < 0.2) ? 2 : 1
			s = (s * 69069 + 1) % 4294967296; mo[v, 2] = (s / 4294967296 < 0.2) ? 2 : 1
			for (c = 1; c <= 2; c++) {
				s = (s * 69069 + 1) % 4294967296
				son[c, v] = (c == 2 && f <= 4) ? son[1, v] : mo[v, int(s / 4294967296 * 2) + 1]
			}
		}
		a = ""; b = ""; c1 = ""; c2 = ""
		for (v = 1; v <= 4; v++) {
			a = a " " fa[v] " " fa[v]; b = b " " mo[v, 1] " " mo[v, 2]
			c1 = c1 " " son[1, v] " " son[1, v]; c2 = c2 " " son[2, v] " " son[2, v]
		}
		print substr(a, 2); print substr(b, 2); print substr(c1, 2); print substr(c2, 2)
	}
}' >x.calls
for set in concordant discordant; do
	paste -d ' ' "$set.ped" x.calls >"x$set.ped"
	{ cat base.map; for v in 9 10 11 12; do echo "23 v$v 0 $((v * 100))"; done; } >"x$set.map"
done
# shellcheck disable=SC2046
set_call xdiscordant.ped F04C2 9 $(awk '$2 == "F04C1" { print $23 == 1 ? "2 2" : "1 1" }' xdiscordant.ped)
printf 'GX v9 v10 v11\n' >xgenes.txt
printf 'G1 v1 v2 v3\nGX v9 v10 v11\n' >mixedgenes.txt
# Phenotypes: a quantitative Q and a binary B (2 case, 1 control), and the twin column.
awk 'BEGIN { print "FID IID TWIN Q B"; s = 7 }
	{ s = (s * 69069 + 1) % 4294967296; q = s / 4294967296 - 0.5
	  twin = ($2 ~ /C[12]$/ && substr($1, 2) + 0 <= 4) ? substr($1, 2) + 0 : 0
	  printf "%s %s %d %.4f %d\n", $1, $2, twin, q, (q > 0.2 ? 2 : 1) }' base.ped >study.pheno

WARNING='\[WARNING\] \[[0-9]+\] calls of the tested variants differ between declared MZ co-twins'
case_row() { # label dataset phenotype warn|none regex absent-regex options...
	local label=$1 set=$2 pheno=$3 want=$4 regex=$5 absent=$6
	shift 6
	"$BIN" --ped "$set.ped" --sampvar study.pheno --pname "$pheno" --set "${SET:-genes.txt}" --genetest "$@" --out "$label" \
		>/dev/null 2>"$label.err" || { fail "$label exited non-zero: $(tail -2 "$label.err")"; return; }
	sed -i 's/\x1b\[[0-9;]*m//g' "$label.err"
	local n
	n=$(grep -Ec -- "$WARNING" "$label.err")
	if [ "$want" = none ]; then
		[ "$n" = 0 ] || { fail "$label warns about discordant MZ calls"; return; }
	else
		[ "$n" = 1 ] || { fail "$label gives [$n] WARNINGs on discordant MZ calls, expected one"; return; }
		grep -Eq -- "$regex" "$label.err" || { fail "$label: the WARNING lacks /$regex/"; grep -E -- "$WARNING" "$label.err"; return; }
		if [ "$absent" != - ] && grep -E -- "$WARNING" "$label.err" | grep -Eq -- "$absent"; then
			fail "$label: the WARNING says /$absent/"
			return
		fi
	fi
	echo "ok: $label"
}

# Four groups compared at the six variants of the genes, but for group 2 at v5
# (its second twin is missing there): one call in 23.
COUNTS='\[1\] calls of the tested variants differ between declared MZ co-twins \(\[4\.3%\] of the \[23\] co-twin calls compared; \[1\] of the \[4\] MZ twin groups, in \[2\] genes\)'
# The advice of genes outside X, and the words of genes on X.
TO_SKATO='Read the SKAT-O columns of a run with --skato without --torvel'
ON_X='On X-chromosome genes every SKAT-O form, --skato without --torvel too,'
# --- the runs whose kernel columns take the genotypes as varying with the relatedness ----------------
case_row own discordant Q warn "$COUNTS.*The columns P_CALPHA, P_BURDEN, P_SKATO, P_CMC, P_CLP take the genotypes of relatives.*$TO_SKATO, which" "X-chromosome" --kinship --torvel
case_row own_skat discordant Q warn "The columns P_SKAT, P_CALPHA, P_BURDEN, P_SKATO, P_CMC, P_CLP take" "X-chromosome" --kinship --torvel --skat
case_row skat_beside_skato discordant Q warn "The columns P_SKAT, P_CMC, P_CLP take.*This run's SKAT-O columns \(--skato without --torvel on a quantitative trait\).*read those \(see" "X-chromosome" --kinship --skato --skat
case_row pedgene discordant Q warn "The columns P_BDPG, P_KNPG, P_CMC, P_CLP take" "X-chromosome" --kinship --pedgene
# A binary trait: --skato runs the own test's form.
case_row binary_skato discordant B warn "The columns P_CALPHA, P_BURDEN, P_SKATO, P_CMC, P_CLP take.*For a binary trait --skato runs this model too; written 0/1 without --1case" "X-chromosome" --kinship --skato
# --- genes of the X-chromosome model: every SKAT-O form takes the genotypes' view ----------------
XCOUNTS='\[1\] calls of the tested variants differ between declared MZ co-twins \(\[8\.3%\] of the \[12\] co-twin calls compared; \[1\] of the \[4\] MZ twin groups, in \[1\] genes, \[1\] of them X-chromosome genes\)'
XFEW='with too few small p-values \(they cost power\), not too many'
SET=xgenes.txt case_row x_own xdiscordant Q warn "$XCOUNTS.*$ON_X.*leave P_CALPHA, P_BURDEN, P_SKATO, P_CLP $XFEW, while P_CMC gives too many: read the former there" "$TO_SKATO|This run's SKAT-O|The columns" --kinship --torvel
SET=xgenes.txt case_row x_skato_quantitative xdiscordant Q warn "$XCOUNTS.*$ON_X.*leave P_CALPHA, P_BURDEN, P_SKATO, P_CLP $XFEW, while P_CMC gives too many" "$TO_SKATO|This run's SKAT-O|The columns" --kinship --skato
SET=xgenes.txt case_row x_pedgene xdiscordant Q warn "$XCOUNTS.*$ON_X.*leave P_SKAT, P_CLP $XFEW, while P_CMC, P_BDPG, P_KNPG give too many" "$TO_SKATO|The columns" --kinship --skat --pedgene
SET=xgenes.txt case_row x_torvelx xdiscordant Q warn "$XCOUNTS.*$ON_X.*leave P_TORVELXB_<d>, P_TORVELXC_<d>, P_TORVELXO_<d>, P_TORVEL_R1, P_TORVEL_R2 $XFEW \(see" "$TO_SKATO|This run's SKAT-O|The columns|while P_" --kinship --x2 --torvelx
SET=xgenes.txt case_row x_binary_skato xdiscordant B warn "$XCOUNTS.*$ON_X" "For a binary trait --skato runs|The columns" --kinship --skato
# Genes on and off X: each kind its own advice.  --skato alone compares the X gene's calls only.
SET=mixedgenes.txt case_row mixed_own xdiscordant Q warn "\[2\] calls .*\(\[8\.3%\] of the \[24\] co-twin calls compared; \[2\] of the \[4\] MZ twin groups, in \[2\] genes, \[1\] of them X-chromosome genes\).*The columns P_CALPHA, P_BURDEN, P_SKATO, P_CMC, P_CLP of genes outside the X chromosome take.*$TO_SKATO outside the X chromosome, which.*$ON_X" - --kinship --torvel
SET=mixedgenes.txt case_row mixed_skato_quantitative xdiscordant Q warn "$XCOUNTS.*$ON_X" "$TO_SKATO|This run's SKAT-O|The columns" --kinship --skato
SET=mixedgenes.txt case_row mixed_skat_beside_skato xdiscordant Q warn "The columns P_SKAT, P_CMC, P_CLP of genes outside the X chromosome take.*read those outside the X chromosome\.  $ON_X.*leave P_SKAT, P_CALPHA, P_BURDEN, P_SKATO, P_CLP $XFEW" - --kinship --skato --skat
# --- no WARNING ----------------------------------------------------------------------------------
case_row concordant concordant Q none - - --kinship --torvel --skat --pedgene
case_row skato_quantitative discordant Q none - - --kinship --skato
case_row burden_only discordant Q none - - --kinship
case_row indep discordant Q none - - --indep --torvel --skat
printf 'F01 F01C2\n' >one_twin.lst
case_row co_twin_removed discordant Q none - - --kinship --torvel --remsamp one_twin.lst
SET=mixedgenes.txt case_row x_concordant xconcordant Q none - - --kinship --skato --torvel
SET=mixedgenes.txt case_row x_indep xdiscordant Q none - - --indep --skato
SET=xgenes.txt case_row x_burden_only xdiscordant Q none - - --kinship

# The manual's quote, cut at its "...", each piece with its numbers in
# brackets as [N], is in the WARNING of a run of the quote's options.
tr '\n' ' ' <"$README" | sed 's/  */ /g' >choosing.txt
QUOTE=$(grep -o '"\[[0-9]*\] calls of the tested variants differ between declared MZ co-twins[^"]*"' choosing.txt | sed 's/^"//; s/"$//')
if [ -z "$QUOTE" ]; then
	fail "the manual's section on choosing the test quotes no WARNING on discordant MZ calls"
else
	case_row readme_quote discordant Q warn "$WARNING" - --kinship --torvel --skat --pedgene
	numbers() { sed 's/\[[0-9.%]*\]/[N]/g'; }
	grep -E -- "$WARNING" readme_quote.err | numbers >quoted_run.txt
	printf '%s\n' "$QUOTE" | numbers | sed 's/ *\.\.\. */\n/g' | while IFS= read -r PIECE; do
		[ -z "$PIECE" ] && continue
		grep -qF -- "$PIECE" quoted_run.txt || echo "$PIECE"
	done >unquoted.txt
	[ -s unquoted.txt ] && fail "the manual's quote of the WARNING differs from the run's: $(head -1 unquoted.txt)"
	[ -s unquoted.txt ] || echo "ok: the manual quotes the WARNING as the run writes it"
fi
exit "$FAIL"
