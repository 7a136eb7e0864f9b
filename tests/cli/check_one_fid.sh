#!/usr/bin/env bash
# The FID column joins no one: the families are the pedigree's connected
# parts.  The same study given one FID for every sample (its families joined
# by their parents alone) writes the tables of the study with an FID per
# family, byte for byte: on the shared dataset famgenes (nuclear families and
# samples alone) the null model, the score test with its family statistic
# (STAT_GEN), the gene-level tests and the pedigree and hybrid relatedness
# written out, and the null model on that written relatedness under
# --kinship; on xnull (nuclear, three-generation and half-sib families) the
# tests of X-chromosome genes in the X model and the X form under --x2.
#
#   check_one_fid.sh <torvel binary>
. "$(dirname "$0")/script_preamble.sh" "$1"
cp "$DATA"/famgenes/* "$WORK/"
for F in "$DATA"/xnull/*; do cp "$F" "$WORK/x.$(basename "$F")"; done
cd "$WORK" || exit 1
for F in x.n.*; do mv "$F" "${F#x.}"; done

# The one-FID twin of a dataset: its FAM and sample-variable file with the
# FID "ALL" (the IIDs are unique across each file), the same genotypes.
for P in f n; do
	awk '{ $1 = "ALL"; print }' $P.fam >one$P.fam
	awk 'NR == 1 { print; next } { $1 = "ALL"; print }' $P.pheno >one$P.pheno
	ln -s $P.bed one$P.bed
	ln -s $P.bim one$P.bim
done

# same <label> <dataset> <tables> <args...>: runs the dataset and its
# one-FID twin; each named table must be written and be the same.
same() {
	local LABEL=$1 P=$2 TABLES=$3 T
	shift 3
	for T in "$P" "one$P"; do
		"$BIN" --bed "$T" --sampvar "$T.pheno" "$@" --out "$LABEL.$T" >/dev/null 2>"$LABEL.$T.err" ||
			fail "$LABEL ($T): exited non-zero: $(grep -v '^---' "$LABEL.$T.err" | tail -1)"
	done
	for T in $TABLES; do
		[ -s "$LABEL.$P.$T" ] || { fail "$LABEL: no $T written"; continue; }
		cmp -s "$LABEL.$P.$T" "$LABEL.one$P.$T" ||
			fail "$LABEL: $T differs under one FID: $(diff "$LABEL.$P.$T" "$LABEL.one$P.$T" | sed -n 2p | cut -c1-160)"
	done
}

same kinship f "gene.res poly.est.res scoretest.res theo.cor" --pname Q1 --kinship --scoretest --makecor \
	--set genes.txt --genetest --torvel --skat
same hybrid f "gene.res poly.est.res hybrid.cor" --pname Q1 --hybrid --makecor --set genes.txt --genetest --skat
# The pedigree relatedness read from a file (the IIDs identify its samples)
# under --kinship: decomposed by the pedigree's families.
same matrix f "gene.res poly.est.res scoretest.res" --pname Q1 --cor kinship.f.theo.cor --kinship --scoretest \
	--set genes.txt --genetest --skat
same xmodel n "gene.res poly.est.res" --pname Q1 --kinship --set x.genes.txt --genetest --torvel --skat
same xform n "gene.res" --pname B1 --prevalence 0.3 --kinship --x2 --set x.genes.txt --genetest --torvelx
exit $FAIL
