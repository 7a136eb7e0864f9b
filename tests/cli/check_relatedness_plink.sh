#!/usr/bin/env bash
# The relatedness against plink1.9's: check_relatedness_plink.sh <torvel binary>
#
# - Inbred lines: plink1.9's GRM of fully homozygous founders (the calls of
#   "complete" made homozygous) has a mean diagonal of 2 up to its rounding,
#   just above 2 here, and of 2 give or take sampling noise with the
#   frequencies of half the samples: --cor reads both.
# - A GRM of a subset: nuclear families with common and rare variants
#   (simulated here by R, the seed fixed); plink1.9's GRM of three quarters
#   of them counts the variants monomorphic in those and shrinks every cell,
#   of half of them more so: --cor halts naming those variants, through the
#   pedigree's parent-offspring pairs (three quarters) or the mean diagonal
#   (half); the GRM of the variants polymorphic in the three quarters
#   (--mac 1) is read.  Half of the families on fewer rare variants, 12% off
#   the pedigree's scale, is read with a WARNING naming the subset's
#   monomorphic variants.
# - An identical twin: famgenes with F01_C2 given the calls of F01_C1.  The
#   empirical relatedness (the default --cormaf) equals plink1.9's --make-rel
#   ibc3 on the same variants (those of the --cormaf selection, --extract)
#   with the program's own frequencies (--read-freq), every cell within
#   1e-4, the diagonal of the twins too: it comes from the variants of its
#   cells (1.009 for F01_C1 when it came from every variant, 0.910 from those).
#
# - A GRM with missing calls: plink1.9's --make-grm-bin of the example study
#   (1% of its calls missing), each cell over the variants both samples
#   observe, is not positive semi-definite, its smallest eigenvalue (R's) on
#   an eigenvector half along the constant vector: the WARNING names the
#   missing calls and the commands that give a positive semi-definite GRM,
#   which are run here: plink2's --make-grm-bin meanimpute is read without
#   the WARNING, --geno 0 is positive semi-definite in R (on the example it
#   keeps 11 variants, too few to read).  CMC: plink without --nonfounders
#   takes the founders' allele frequencies, so a family study's GRM is not
#   centred on the analysed samples and P_CMC has its values, missing calls
#   or not; with --nonfounders and meanimpute it is, and CMC has none; with
#   --nonfounders and the missing calls its negative eigenvalue lies along
#   the constant vector, and P_CMC has its values again.  Each GRM carries
#   sampling noise about the pedigree (1,834 rare variants), so a gene keeps
#   P_CMC where its a (1 - a) lies within 1.1 of the pedigree's weights', as
#   R finds it: every gene on plink1.9's GRM, all but 35 of 300 on plink2's
#   meanimpute GRM (the founders in its null space but for a float's
#   rounding, so that its weights are not theirs), all but 17 with
#   --nonfounders.  The program's own
#   estimate of a cohort of unrelated samples with missing calls is so too:
#   its WARNING names the missing calls and plink2's meanimpute GRM, not
#   more variants, and that GRM given with --cor gets none.
# - --hybrid that is not positive semi-definite: on the example study its
#   values between families rest on 163 variants for 520 samples, and its
#   many negative eigenvalues are their noise; in data/hybridfam (4,000
#   common markers) it is positive semi-definite, but a sample given to
#   another family (F01_C1's calls as a third child of F02) makes it
#   indefinite on that sample, its twin in F01 and F02's members, which the
#   WARNING names with the FAM file to mend.
#
# Skipped (77) where plink1.9, plink2 or Rscript is not installed.
. "$(dirname "$0")/script_preamble.sh" "$1"
for tool in plink1.9 plink2 Rscript; do
	command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
cd "$WORK" || exit 1
cp "$DATA"/complete/c.* "$DATA"/famgenes/* .
# R's linear algebra on one core, as the test command's budget counts it.
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1

# mean_diagonal <GRM prefix>: the mean of its diagonal, read by R.
mean_diagonal() {
	Rscript -e 'p <- commandArgs(TRUE)[1]; n <- nrow(read.table(paste0(p, ".grm.id"))); v <- readBin(paste0(p, ".grm.bin"), "double", size = 4, n = n * (n + 1) / 2); cat(sprintf("%.10f\n", mean(v[cumsum(seq_len(n))])))' "$1"
}

# --- Inbred lines ---------------------------------------------------------------------
plink1.9 --bfile c --recode --out cped >/dev/null
awk '{ $3 = 0; $4 = 0; for (i = 7; i <= NF; i += 2) $(i + 1) = $i } 1' cped.ped >lines.ped
cp cped.map lines.map
plink1.9 --file lines --make-bed --out lines >/dev/null
plink1.9 --bfile lines --make-grm-bin --out lines >/dev/null
head -24 lines.fam | cut -d' ' -f1,2 >first.txt
plink1.9 --bfile lines --keep first.txt --freq --out first >/dev/null
plink1.9 --bfile lines --read-freq first.frq --make-grm-bin --out linesref >/dev/null
D=$(mean_diagonal lines)
awk -v d="$D" 'BEGIN { exit !(d > 2 && d < 2 + 1e-6) }' ||
	fail "the GRM of inbred lines has a mean diagonal of $D, not just above 2: the check cannot tell"
D=$(mean_diagonal linesref)
awk -v d="$D" 'BEGIN { exit !(d > 2.001 && d < 2.3) }' ||
	fail "the GRM of inbred lines with other frequencies has a mean diagonal of $D: the check cannot tell"
check inbred_lines 0 'Pre-calculated correlation loaded' 'mean diagonal' --bed lines --cor lines --makecor
check inbred_lines_other_frequencies 0 'Pre-calculated correlation loaded' 'mean diagonal' --bed lines --cor linesref --makecor

# --- A GRM of a subset ---------------------------------------------------------------------
Rscript - <<'RCODE' || { echo "FAIL: the families cannot be made"; exit 1; }
set.seed(11)
nf <- 150; n <- 4 * nf
M <- 5000; p <- c(runif(3000, 0.1, 0.5), runif(2000, 0.0005, 0.002))
G <- matrix(0L, n, M)
for (f in seq_len(nf)) {
	b <- 4 * (f - 1)
	pa <- matrix(rbinom(2 * M, 1, p), 2, byrow = TRUE); ma <- matrix(rbinom(2 * M, 1, p), 2, byrow = TRUE)
	G[b + 1, ] <- colSums(pa); G[b + 2, ] <- colSums(ma)
	for (k in 1:2) G[b + 2 + k, ] <- pa[cbind(sample(2, M, TRUE), 1:M)] + ma[cbind(sample(2, M, TRUE), 1:M)]
}
fid <- rep(sprintf("F%03d", 1:nf), each = 4); role <- rep(c("P", "M", "C1", "C2"), nf)
iid <- paste0(fid, "_", role)
pat <- ifelse(role %in% c("C1", "C2"), paste0(fid, "_P"), "0"); mat <- ifelse(role %in% c("C1", "C2"), paste0(fid, "_M"), "0")
call <- function(g) c("A A", "A G", "G G")[g + 1] # g is 0, 1 or 2
write.table(cbind(fid, iid, pat, mat, ifelse(role %in% c("P", "C1"), 1, 2), -9, matrix(call(G), n)), "fam.ped",
            quote = FALSE, row.names = FALSE, col.names = FALSE)
write.table(data.frame(1, sprintf("v%04d", 1:M), 0, 1000 * (1:M)), "fam.map", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
write.table(data.frame(fid, iid)[1:(3 * n / 4), ], "most.txt", quote = FALSE, row.names = FALSE, col.names = FALSE)
write.table(data.frame(fid, iid)[1:(n / 2), ], "half.txt", quote = FALSE, row.names = FALSE, col.names = FALSE)
RCODE
plink1.9 --file fam --make-bed --out fam >/dev/null
plink1.9 --bfile fam --keep most.txt --make-grm-bin --out most >/dev/null
plink1.9 --bfile fam --keep half.txt --make-grm-bin --out half >/dev/null
plink1.9 --bfile fam --keep most.txt --mac 1 --make-grm-bin --out mostpoly >/dev/null
MONO='monomorphic in the subset.*plink1.9 --keep FILE --mac 1 --make-grm-bin'
check subset_most 1 "\[most.grm.bin\] is not on the scale of the pedigree: on the \[[0-9]+\] parent-offspring pairs of the FAM file its cells are \[0\.[78][0-9]*\] times .*every cell, its diagonal too, is about .*$MONO" \
	'kinship coefficients are half' --bed fam --selsamp most.txt --cor most --makecor
check subset_half 1 "\[half.grm.bin\] has a mean diagonal of \[0\.[0-7][0-9]*\], far from 1: .*$MONO" - \
	--bed fam --selsamp half.txt --cor half --makecor
# Half of the families on 3000 common and 500 rare variants: the GRM's cells
# sit at about 0.88 of the pedigree's, and spread (a few thousand variants):
# read, with a WARNING that gives the scale and names the variants
# monomorphic in the subset, not sampling noise (it once got the NOTE of a
# relatedness on the scale and a WARNING that blamed sampling noise and
# asked for more variants).
awk 'NR <= 3500 { print $2 }' fam.bim >some.txt
plink1.9 --bfile fam --keep half.txt --extract some.txt --make-grm-bin --out halfsome >/dev/null
check subset_a_little 0 "WARNING.*\[halfsome.grm.bin\] is off the scale of the pedigree: its cells are \[0\.8[5-9][0-9]*\] times .*more than 5% off; every cell, its diagonal too, is about .*$MONO" \
	'sampling noise|NOTE.*against the pedigree' --bed fam --selsamp half.txt --cor halfsome --makecor
check subset_polymorphic 0 'NOTE.*\[mostpoly.grm.bin\] against the pedigree: on the \[[0-9]+\] parent-offspring pairs of the FAM file its cells are \[(0\.9|1\.0)' \
	'not on the scale' --bed fam --selsamp most.txt --cor mostpoly --makecor

# --- An identical twin ----------------------------------------------------------------
plink1.9 --bfile f --recode --out fped >/dev/null
awk 'NR == FNR { if ($2 == "F01_C1") for (i = 7; i <= NF; i++) g[i] = $i; next }
	$2 == "F01_C2" { for (i = 7; i <= NF; i++) $i = g[i] } 1' fped.ped fped.ped >twin.ped
cp fped.map twin.map
plink1.9 --file twin --make-bed --out twin >/dev/null
"$BIN" --bed twin --makecor --verbose --out twin >/dev/null 2>&1 || fail "the empirical relatedness of the twins failed"
# The program's frequencies as a plink1.9 frequency file (A1 = allele 2), and its selection.
awk 'NR == FNR { a1[$2] = $5; a2[$2] = $6; next }
	FNR == 1 { print "CHR SNP A1 A2 MAF NCHROBS"; next }
	{ other = a1[$2] == $4 ? a2[$2] : a1[$2]; printf "%s %s %s %s %.17g 460\n", $1, $2, $4, other, $5 }' twin.bim twin.ppp >twin.frq
awk '$4 == 1 { print $1 }' twin.cor.inclusion.variant >twin.selected
[ "$(wc -l <twin.selected)" -lt "$(wc -l <twin.bim)" ] || fail "every variant is selected: the check cannot tell"
plink1.9 --bfile twin --read-freq twin.frq --extract twin.selected --make-rel square ibc3 --out plinktwin >/dev/null
awk -F'\t' 'NR == FNR { for (j = 1; j <= NF; j++) if ($j != "") p[FNR, j] = $j; n = FNR; next }
	FNR == 1 { next }
	{ i = FNR - 1; for (j = 1; j <= n; j++) { d = $j - p[i, j]; if (d < 0) d = -d
		if (d > 1e-4) { printf "cell %d,%d: %s, plink1.9 %s\n", i, j, $j, p[i, j]; bad++ } } }
	END { exit bad > 0 }' plinktwin.rel twin.empi.cor >twin.diff || { fail "the empirical relatedness is not plink1.9's"; head -5 twin.diff; }
awk -F'\t' 'NR == 4 { printf "F01_C1: diagonal %.6f, with F01_C2 %.6f\n", $3, $4 }' twin.empi.cor

# --- A GRM with missing calls ---------------------------------------------------------------
ROOT=$(cd "$HERE/../.." && pwd)
cp "$ROOT"/example/study.* "$ROOT"/example/genes.txt .
plink1.9 --bfile study --make-grm-bin --out ex19 >/dev/null
plink1.9 --bfile study --geno 0 --make-grm-bin --out ex19complete >/dev/null
plink2 --bfile study --make-grm-bin meanimpute --out ex2filled >/dev/null
plink2 --bfile study --nonfounders --make-grm-bin meanimpute --out ex2centred >/dev/null
plink2 --bfile study --nonfounders --make-grm-bin --out ex2centredmissing >/dev/null
# eigen <GRM prefixes...>: per GRM its smallest eigenvalue and its eigenvector's share along the constant vector.
eigen() {
	Rscript - "$@" <<'RCODE'
for (p in commandArgs(TRUE)) {
	n <- nrow(read.table(paste0(p, ".grm.id")))
	v <- readBin(paste0(p, ".grm.bin"), "double", size = 4, n = n * (n + 1) / 2)
	M <- matrix(0, n, n); M[upper.tri(M, diag = TRUE)] <- v; M <- M + t(M) - diag(diag(M))
	e <- eigen(M, symmetric = TRUE); u <- e$vectors[, n]; cat(sprintf("%s %.6g %.3g\n", p, e$values[n], sum(u)^2 / n))
}
RCODE
}
eigen ex19 ex19complete ex2filled >eigen.txt
read -r _ LOW SHARE <<<"$(grep '^ex19 ' eigen.txt)"
awk -v l="$LOW" 'BEGIN { exit !(l < -1e-3) }' || fail "plink1.9's GRM of the example is not indefinite ($LOW): the check cannot tell"
awk '$1 != "ex19" && $2 < -1e-6 { print "FAIL: " $1 ": the remedy the WARNING names gives a smallest eigenvalue of " $2; bad = 1 }
	END { exit bad }' eigen.txt || FAIL=1
EX="--bed study --sampvar study.pheno --pname TRAIT --set genes.txt --genetest"
pcmc_na() { awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "P_CMC") k = i; next } $k == "NA" { n++ } END { print n + 0 }' "$1"; }
check grm_missing_calls 0 "WARNING.*\[ex19.grm.bin\] is not positive semi-definite: 1 negative eigenvalues, the smallest [-0-9.e]+.*Its negative eigenvalue lies along the constant vector \(\[[0-9.]+\] of its eigenvector\).*missing calls.*plink2 --make-grm-bin meanimpute.*--geno 0" \
	'semi-definite.*estimated from more variants|CMC.*NA' $EX --cor ex19
sed -n 's/.*the smallest \([-0-9.e]*\)\..*along the constant vector (\[\([0-9.]*\)\] of its eigenvector).*/\1 \2/p' grm_missing_calls.err |
	awk -v l="$LOW" -v s="$SHARE" '{ exit !(($1 - l) ^ 2 < (1e-4 * l) ^ 2 && ($2 - s) ^ 2 < 1e-4) }' ||
	fail "grm_missing_calls: the smallest eigenvalue and its share along the constant are not R's ($LOW, $SHARE)"
check grm_missing_calls_filled 0 'successfully complete' 'not positive semi-definite|constant vector no weight' $EX --cor ex2filled
check grm_centred_filled 0 'WARNING.*\[ex2centred.grm.bin\] gives the constant vector no weight beyond rounding.*--nonfounders' \
	'not positive semi-definite' $EX --cor ex2centred
check grm_centred_missing_calls 0 'WARNING.*\[ex2centredmissing.grm.bin\] is not positive semi-definite: .*along the constant vector \(\[1\] of its eigenvector\)' \
	'constant vector no weight' $EX --cor ex2centredmissing
# These GRMs carry sampling noise about the pedigree: a gene keeps P_CMC
# where its a (1 - a) lies within 1.1 of that of the pedigree's weights, as
# R finds it (carrier_weights.R), and the others give that factor.
Rscript "$HERE/carrier_weights.R" study genes.txt ex19.grm.bin ex2filled.grm.bin ex2centredmissing.grm.bin >grms.R.txt ||
	fail "R could not judge the GRMs"
for rg in grm_missing_calls:ex19 grm_missing_calls_filled:ex2filled grm_centred_missing_calls:ex2centredmissing; do
	run=${rg%%:*}
	awk -v f="${rg#*:}.grm.bin" '$1 == f' grms.R.txt >$run.R.txt
	want=$(awk '$6 == "NA" { print $2 }' $run.R.txt | sort)
	got=$(awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "P_CMC") k = i; next } $k == "NA" { print $2 }' $run.gene.res | sort)
	[ "$(wc -l <$run.R.txt)" = 300 ] || fail "$run: R judged $(wc -l <$run.R.txt) of the 300 genes"
	[ "$got" = "$want" ] || fail "$run: the genes that lack P_CMC are not R's: [$(echo $got)], R [$(echo $want)]"
	n=$(cat $run.gene.fail.lst 2>/dev/null | awk -F'\t' 'index($2, "CMC\x27s null variance a (1 - a) is [") { n++ } END { print n + 0 }')
	[ "$n" = "$(echo "$want" | grep -c .)" ] || fail "$run: $n genes give the factor of a (1 - a) as their reason"
done
echo "ok: P_CMC on the GRMs with missing calls where R keeps it: NA on $(cat grm_missing_calls.R.txt grm_missing_calls_filled.R.txt grm_centred_missing_calls.R.txt | grep -c ' NA $') genes of the three"
[ "$(pcmc_na grm_centred_filled.gene.res)" = 300 ] || fail "grm_centred_filled: $(pcmc_na grm_centred_filled.gene.res) of 300 genes lack P_CMC"
# The program's own estimate rests its cells on the variants both samples
# observe, as plink's GRM does: in a cohort of 200 unrelated samples (4,000
# common variants, 1% of the calls missing; a fixed generator) it is
# indefinite along the constant vector, which no number of variants mends.
# The WARNING names the missing calls and the GRM that is positive
# semi-definite, and that GRM, given with --cor, gets none.
awk 'BEGIN { x = 7; n = 200; m = 4000
	for (v = 1; v <= m; v++) p[v] = 0.1 + 0.4 * u()
	for (i = 1; i <= n; i++) {
		printf "U%d U%d 0 0 %d -9", i, i, 1 + i % 2
		for (v = 1; v <= m; v++) printf u() < 0.01 ? " 0 0" : " %s %s", u() < p[v] ? "C" : "A", u() < p[v] ? "C" : "A"
		printf "\n"
	} }
	function u() { x = (x * 16807) % 2147483647; return x / 2147483647 }' >cohort.ped
awk 'BEGIN { for (v = 1; v <= 4000; v++) print 1, "c" v, 0, 1000 * v }' >cohort.map
awk 'BEGIN { print "FID IID Q" } { print $1, $2, (NR * 7919) % 1000 / 1000 }' cohort.ped >cohort.pheno
awk 'BEGIN { for (g = 0; g < 5; g++) { printf "CG%d", g; for (k = 1; k <= 8; k++) printf " c%d", 800 * g + k; printf "\n" } }' >cohort.genes
plink1.9 --file cohort --make-bed --out cohort >/dev/null
plink2 --bfile cohort --make-grm-bin meanimpute --out cohortfilled >/dev/null
COHORT="--bed cohort --sampvar cohort.pheno --pname Q --set cohort.genes --genetest"
# shellcheck disable=SC2086
check estimate_missing_calls 0 'WARNING.*Empirical sample relatedness matrix \[empi\.cor\] is not positive semi-definite: 1 negative eigenvalues.*along the constant vector.*missing calls.*more variants do not mend.*--cor a GRM of these samples made with each missing call taken as its variant.s mean \(plink2 --make-grm-bin meanimpute\)' \
	'wider --cormaf' $COHORT
# shellcheck disable=SC2086
check estimate_missing_calls_remedy 0 'successfully complete' 'not positive semi-definite' $COHORT --cor cohortfilled

# --- --hybrid that is not positive semi-definite ------------------------------------------------
check hybrid_few_variants 0 'WARNING.*Hybrid kinship matrix \(--hybrid\) is not positive semi-definite: [0-9]+ negative .*Its values between families rest on \[163\] variants for \[520\] samples.*--kinship.*--cormaf' \
	'rests on a few samples' $EX --hybrid
cp "$DATA"/hybridfam/* .
check hybrid_pedigree_fits 0 'successfully complete' 'not positive semi-definite' --bed h --sampvar h.pheno --pname Q --set genes.txt --genetest --hybrid
plink1.9 --bfile h --recode --out hped >/dev/null
awk '$2 == "F01_C1" { $1 = "F02"; $2 = "F02_C3"; $3 = "F02_P"; $4 = "F02_M"; print }' hped.ped >swapped.ped
cat hped.ped >>swapped.ped
cp hped.map swapped.map
plink1.9 --file swapped --make-bed --out swapped >/dev/null
awk '{ print } $2 == "F01_C1" { $1 = "F02"; $2 = "F02_C3"; print }' h.pheno >swapped.pheno
check hybrid_sample_in_another_family 0 'WARNING.*Hybrid kinship matrix \(--hybrid\) is not positive semi-definite: .*Its negative eigenvalue rests on a few samples \((\[F02::F02_C3\]|\[F01::F01_C1\]), (\[F02::F02_C3\]|\[F01::F01_C1\]) and \[F02::F02_[PMC][12]?\] hold .*mend the FAM file at those samples' \
	- --bed swapped --sampvar swapped.pheno --pname Q --set genes.txt --genetest --hybrid

[ $FAIL -eq 0 ] && echo "PASS: inbred lines' GRMs are read, a subset's GRM is refused naming its monomorphic variants, the empirical relatedness is plink1.9's on its variants, a GRM's missing calls are named with the commands that fill them, --hybrid's negative part with its cause"
exit $FAIL
