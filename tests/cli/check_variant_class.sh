#!/usr/bin/env bash
# The variant kinds and the sample genotyping-rate rule in every PLINK input
# form: plink1.9 writes BED, PED, TPED and LGEN files from one VCF of three
# SNVs, four indels (A/ATT, CTG/C, G/GA, TA/T, as every VCF writes them) and
# an MNP (GT/AC), and the program reads each form with --indel:
# --snvonly keeps the SNVs plink1.9 --snps-only keeps, --indelonly the
# variants whose alleles differ in length, and neither keeps the MNP.  With
# --filgind ">0.5" each form keeps the samples that plink1.9 --mind 0.5 keeps
# over the same variants: the rate counts only the variants that stay.  The
# reports list the variants the run keeps: the frequency tables (--freq all,
# per variant and per sample) are the same in every form, and the PED and
# LGEN readers name the variants a kind leaves out in their exclusion lists.
#
#   check_variant_class.sh <torvel binary>
#
# Exits 77 (skipped under ctest) when plink1.9 is absent.
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if ! command -v plink1.9 >/dev/null; then
	echo "SKIP: plink1.9 is not installed"
	exit 77
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }

# S5 misses three of the four indels (3/8 over all, 3/4 over the indels);
# S6 misses every SNV and two indels (5/8, 3/3, 2/4).
cat >v.vcf <<'EOF'
##fileformat=VCFv4.2
##contig=<ID=1,length=1000000>
##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">
#CHROM	POS	ID	REF	ALT	QUAL	FILTER	INFO	FORMAT	S1	S2	S3	S4	S5	S6
1	100	snv1	A	G	.	PASS	.	GT	0/0	0/1	1/1	0/1	0/0	./.
1	200	ins1	A	ATT	.	PASS	.	GT	0/1	0/0	0/0	0/1	./.	./.
1	300	del1	CTG	C	.	PASS	.	GT	0/0	0/1	0/0	0/0	./.	./.
1	400	snv2	C	T	.	PASS	.	GT	0/1	0/1	0/0	0/0	0/0	./.
1	500	mnp1	GT	AC	.	PASS	.	GT	0/0	0/0	0/1	0/1	0/0	0/0
1	600	ins2	G	GA	.	PASS	.	GT	0/0	1/1	0/1	0/0	./.	0/1
1	700	del2	TA	T	.	PASS	.	GT	0/1	0/0	0/0	0/0	0/1	0/0
1	800	snv3	G	C	.	PASS	.	GT	0/0	0/0	0/1	1/1	0/1	./.
EOF
P="plink1.9 --vcf v.vcf --allow-no-sex --out"
{ $P b --make-bed && $P p --recode && $P t --recode transpose && $P l --recode lgen &&
	$P snv --snps-only --write-snplist; } >/dev/null 2>&1 || { echo "FAIL: plink1.9 could not convert the VCF"; exit 1; }
awk '!/^#/ { print $3 }' v.vcf >all.lst
awk '!/^#/ && length($4) != length($5) { print $3 }' v.vcf >indel.lst

# The samples plink1.9 keeps with --mind 0.5 over the variants of a list.
expected_samples() { # list out
	plink1.9 --bfile b --allow-no-sex --extract "$1" --mind 0.5 --make-just-fam --out "$2" >/dev/null 2>&1
	awk '{ print $2 }' "$2.fam"
}
expected_samples all.lst e_all >all.samples
expected_samples snv.snplist e_snv >snv.samples
expected_samples indel.lst e_indel >indel.samples
# The rate over the indels must differ from the rate over all variants
# here, or the check could not see a rate taken over dropped variants.
cmp -s all.samples indel.samples && fail "the fixture does not tell the rates over all variants and indels apart"

for FORM in "--bed b" "--ped p.ped" "--tped t.tped" "--lgen l.lgen"; do
	for CLASS in none:all.lst:all.samples --snvonly:snv.snplist:snv.samples --indelonly:indel.lst:indel.samples; do
		IFS=: read -r OPTION VARIANTS SAMPLES <<<"$CLASS"
		[ "$OPTION" = none ] && OPTION=""
		rm -f r.*
		# shellcheck disable=SC2086
		"$BIN" $FORM --indel $OPTION --filgind ">0.5" --listvariant --listsample --freq all --out r >stderr.txt 2>&1 || {
			fail "$FORM $OPTION exited non-zero: $(grep -A3 HALTED stderr.txt | tail -1)"
			continue
		}
		tail -n +2 r.variant.lst | cut -f1 >kept.variants
		tail -n +2 r.sample.lst | awk '{ print $2 }' >kept.samples
		cmp -s kept.variants "$VARIANTS" ||
			fail "$FORM $OPTION keeps variants [$(tr '\n' ' ' <kept.variants)], expected [$(tr '\n' ' ' <"$VARIANTS")]"
		cmp -s kept.samples "$SAMPLES" ||
			fail "$FORM $OPTION keeps samples [$(tr '\n' ' ' <kept.samples)], expected [$(tr '\n' ' ' <"$SAMPLES")]"
		tail -n +2 r.all.maf | cut -f2 >maf.variants
		cmp -s maf.variants "$VARIANTS" ||
			fail "$FORM $OPTION: all.maf lists [$(tr '\n' ' ' <maf.variants)], expected [$(tr '\n' ' ' <"$VARIANTS")]"
		# The BED form, which never loads a variant it leaves out, sets the tables.
		TAG=${OPTION:-none}
		if [ "$FORM" = "--bed b" ]; then
			cp r.all.maf "bed$TAG.all.maf" && cp r.sample.maf "bed$TAG.sample.maf"
		else
			cmp -s r.all.maf "bed$TAG.all.maf" || fail "$FORM $OPTION: all.maf differs from the BED form's"
			cmp -s r.sample.maf "bed$TAG.sample.maf" || fail "$FORM $OPTION: sample.maf differs from the BED form's"
		fi
		LIST=""
		[ "$FORM" = "--ped p.ped" ] && LIST=r.allelic.excl.lst
		[ "$FORM" = "--lgen l.lgen" ] && LIST=r.alleleic.excl
		if [ -n "$LIST" ]; then
			grep -vxF -f "$VARIANTS" all.lst >left.variants
			if [ -s left.variants ]; then
				cmp -s "$LIST" left.variants ||
					fail "$FORM $OPTION: $LIST is [$(tr '\n' ' ' <"$LIST" 2>/dev/null)], expected [$(tr '\n' ' ' <left.variants)]"
			elif [ -e "$LIST" ]; then
				fail "$FORM $OPTION writes $LIST though every variant stays"
			fi
		fi
	done
done
[ $FAIL -eq 0 ] && echo "PASS: every form keeps plink1.9's variants and samples for each kind, and reports them alike"
exit $FAIL
