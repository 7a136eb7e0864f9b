#!/usr/bin/env bash
# Bad relatedness input must halt with a message naming the file and the
# place, or go on with a message that says what it does to the result:
# check_relatedness_input.sh <torvel binary>
#
# The inputs are made here from the "related" dataset (48 samples in nuclear
# families), "famgenes" (230 samples, genes and phenotypes) and "kinship"
# (a pedigree of random genotypes): matrix text, paired text, GRM trio and
# EMMA_KIN files with one fault each (a cell no relatedness holds among
# them), plink's matrices without header beside their ID files, files on
# another scale than twice the kinship by their diagonal or against the
# pedigree, a GRM named in every way, then option combinations and
# gene-level runs (a GRM of rank n - 1 in single precision and in six
# digits; a six-digit GRM within its rounding of singular, under --nolmm
# with and without --makeev), a relatedness a few per cent off the
# pedigree's scale, plink2's binary matrix, ID files of plink --double-id
# and files that lack samples.  Each table row: a label, the exit status,
# a regular expression that standard error must match, one it must not
# match (or -), and the arguments.
. "$(dirname "$0")/script_preamble.sh" "$1"
cd "$WORK" || exit 1
cp "$HERE"/data/related/* "$HERE"/data/famgenes/* "$HERE"/data/kinship/* .
cp "$HERE"/cases/relatedness_dosage_identity/files/ex.dose .

# The identity over the samples of a fam file as a matrix with a header of
# IIDs, then "row,column=value" edits (1-based); NOHEAD=1 drops the header,
# DROP=1 the last sample.
matrix() { # fam out edits...
	local fam=$1 out=$2
	shift 2
	awk -v edits="$*" -v nohead="${NOHEAD:-0}" -v drop="${DROP:-0}" '
		{ id[++n] = $2 }
		END {
			n -= drop
			k = split(edits, e, " ")
			for (q = 1; q <= k; q++) { split(e[q], a, "[,=]"); v[a[1], a[2]] = a[3] }
			if (!nohead) { for (i = 1; i <= n; i++) printf "%s%s", id[i], i < n ? "\t" : "\n" }
			for (i = 1; i <= n; i++) for (j = 1; j <= n; j++) {
				x = ((i, j) in v) ? v[i, j] : (i == j ? 1 : 0)
				printf "%s%s", x, j < n ? "\t" : "\n"
			}
		}' "$fam" >"$out"
}
# The lower triangle with the diagonal as IID pairs, then extra lines.
paired() { # fam out extra-lines
	awk '{ id[++n] = $2 } END { print "SAMP1\tSAMP2\tCORR"; for (i = 1; i <= n; i++) for (j = 1; j <= i; j++) printf "%s\t%s\t%s\n", id[i], id[j], i == j ? 1 : 0 }' "$1" >"$2"
	[ -n "${3:-}" ] && printf '%b' "$3" >>"$2"
	return 0
}
# A matrix with a header of IIDs, written without the header and with its
# rows and columns in reverse order (row k of n is its row n + 1 - k), space-separated.
reversed() { # in out
	awk 'NR > 1 { row[NR - 1] = $0; n = NR - 1 } END { for (i = n; i >= 1; i--) { split(row[i], c, " ")
		for (j = n; j >= 1; j--) printf "%s%s", c[j], (j > 1 ? " " : "\n") } }' "$1" >"$2"
}

# Text matrices.
matrix r.fam nan.cor "3,5=nan"
matrix r.fam inf.cor "7,7=inf"
matrix r.fam asym.cor "2,1=0.5" "1,2=0.25"
# The two sides of a pair may differ by one printed unit of the more precise
# side; a whole number other than 0 stands for six significant digits, as a
# "%g" writer prints 0.9999996 as "1", and "0" is exact (no rounding of 0.45).
matrix r.fam rounded.cor "2,1=0.1234567" "1,2=0.1234568"
matrix r.fam coarse.cor "2,1=0.5" "1,2=0.45"
matrix r.fam whole.cor "2,1=0" "1,2=0.45"
matrix r.fam sixdigits.cor "2,1=1" "1,2=0.9999996" "4,3=2e-05" "3,4=2.000004e-05"
matrix r.fam beyondsix.cor "2,1=1" "1,2=0.99998"
matrix r.fam hidden.cor "2,1=0.5000004" "1,2=0.4999996"
awk 'NR == 1 { print; next } { gsub(/[0-9]+/, "0"); print }' <(matrix r.fam /dev/stdout) >zero.cor
awk 'NR == 1 { print; next } { gsub(/1/, "-1"); print }' <(matrix r.fam /dev/stdout) >negi.cor
NOHEAD=1 DROP=1 matrix r.fam short.cor
printf '\033]0;title\007\033[2Jx\000\001\002' >binary.cor
# Paired text.
paired r.fam nan.pair "F1_1\tF1_2\tnan\n"
paired r.fam typo.pair "F1_1\tF1_2\t0.5abc\n"
paired r.fam again.pair "F1_2\tF1_1\t0.25\n"
paired r.fam same.pair "F1_2\tF1_1\t0\n"
paired r.fam near.pair "F1_2\tF1_1\t0.000001\n"
paired r.fam apart.pair "F1_2\tF1_1\t0.45\n"
# Pairs given twice and nowhere else (their lines of the identity left out).
paired r.fam base.pair
grep -Ev '^F1_[23]	F1_1	' base.pair >open.pair
{ cat open.pair; printf 'F1_2\tF1_1\t0.9999999\nF1_2\tF1_1\t1\nF1_3\tF1_1\t2.000001e-05\nF1_3\tF1_1\t2e-05\n'; } >gwrote.pair
{ cat open.pair; printf 'F1_2\tF1_1\t0.4999996\nF1_2\tF1_1\t0.5000004\nF1_3\tF1_1\t0\n'; } >hidden.pair
paired r.fam self.pair "F1_2\tF1_2\t0\n"
# GRM trio and EMMA_KIN, written by R: the identity with one fault.
Rscript - <<'RCODE' || { echo "FAIL: the binary inputs cannot be made"; exit 1; }
fam <- read.table("r.fam", colClasses = "character"); n <- nrow(fam)
grm <- function(prefix, ids, rows = nrow(ids), cell = NULL, diag = 1) {
	write.table(ids[, 1:2], paste0(prefix, ".grm.id"), quote = FALSE, sep = "\t", row.names = FALSE, col.names = FALSE)
	con <- file(paste0(prefix, ".grm.bin"), "wb")
	for (i in seq_len(rows)) { v <- diag * as.numeric(seq_len(i) == i); if (!is.null(cell) && cell[1] == i) v[cell[2]] <- cell[3]; writeBin(v, con, size = 4) }
	close(con)
}
grm("dup", fam[c(seq_len(n), 5), ])
grm("cut", fam, rows = n - 3)
grm("nan", fam, cell = c(9, 4, NaN))
grm("big", fam, cell = c(9, 4, 300))
grm("noisy", fam, cell = c(9, 4, 3))
grm("half", fam, diag = 0.5)
grm("long", fam)
con <- file("long.grm.bin", "ab"); writeBin(0, con, size = 4); close(con)
emma <- function(path, ids, diag = rep(1, length(ids))) {
	con <- file(path, "wb"); writeChar("EMMA_KIN", con, eos = NULL)
	writeBin(as.integer(c(length(ids), 0)), con, size = 4)
	for (i in seq_along(ids)) writeBin(c(diag[i], rep(0, i - 1)), con, size = 8)
	writeBin(1, con, size = 8)
	for (id in ids) { writeBin(nchar(id), con, size = 4); writeChar(id, con, eos = NULL) }
	close(con)
}
emma("dup.kin", c(fam$V2, fam$V2[3]))
emma("neg.kin", fam$V2, diag = c(rep(1, 10), -0.5, rep(1, n - 11)))
emma("half.kin", fam$V2, diag = rep(0.5, n))
RCODE
# famgenes' relatedness with cross-family entries but otherwise its own, and
# an indefinite one: three samples of one family whose cells fit no
# covariance (a father 0.9 to the mother and to a child, who are 0.1 to each
# other), and the same with -0.9 for the father and child, a sign that no
# relatedness of the file's kind, whose other cells are all 0 or more, has.
awk 'NR == 2 { $5 = 0.05 } NR == 6 { $1 = 0.05 } { printf "%s", $1; for (i = 2; i <= NF; i++) printf "\t%s", $i; printf "\n" }' f.cor >cross.cor
# Every family joined to every other by small entries.
awk 'NR > 1 { for (i = 1; i <= NF; i++) if ($i == 0) $i = 0.01 } { printf "%s", $1; for (i = 2; i <= NF; i++) printf "\t%s", $i; printf "\n" }' f.cor >joined.cor
awk 'NR == 2 { $2 = 0.9; $3 = 0.9 } NR == 3 { $1 = 0.9; $3 = 0.1 } NR == 4 { $1 = 0.9; $2 = 0.1 }
	{ printf "%s", $1; for (i = 2; i <= NF; i++) printf "\t%s", $i; printf "\n" }' f.cor >indef.cor
awk 'NR == 2 { $2 = 0.9; $3 = -0.9 } NR == 3 { $1 = 0.9; $3 = 0.9 } NR == 4 { $1 = -0.9; $2 = 0.9 }
	{ printf "%s", $1; for (i = 2; i <= NF; i++) printf "\t%s", $i; printf "\n" }' f.cor >negative.cor
# A sample heterozygous at every variant: its genotype codes are all 1.
awk 'NR == FNR { for (i = 7; i <= NF; i++) if (!(i in a)) a[i] = $i; else if ($i != a[i]) b[i] = $i; next }
	FNR == 3 { for (i = 7; i <= NF; i += 2) { $i = a[i]; $(i + 1) = b[i] } } { print }' r.ped r.ped >c.ped

# The identity-based files are the relatedness of unrelated samples: the
# samples of "related" without their parents (u.fam); the files of the
# pedigree's own relatedness go with the pedigree (LOADPED).
awk '{ $3 = 0; $4 = 0 } 1' r.fam >u.fam
LOAD="--bed r --fam u.fam --makecor"
LOADPED="--bed r --makecor"
# Matrix text.
check matrix_nan 1 'file \[nan.cor\] holds \[nan\] at column \[5\]' - $LOAD --cor nan.cor
check matrix_inf 1 'file \[inf.cor\] holds \[inf\] at column \[7\]' - $LOAD --cor inf.cor
check matrix_asymmetric 1 '\[asym.cor\] is not symmetric: \[0.5\] at line \[3\], column \[1\]' - $LOAD --cor asym.cor
check matrix_rounded 0 'Pre-calculated correlation loaded' 'not symmetric' $LOAD --cor rounded.cor
check matrix_coarse_side 1 '\[coarse.cor\] is not symmetric: \[0.5\] at line \[3\], column \[1\]' - $LOAD --cor coarse.cor
check matrix_whole_number 1 '\[whole.cor\] is not symmetric: \[0\] at line \[3\], column \[1\]' - $LOAD --cor whole.cor
check matrix_six_digits 0 'Pre-calculated correlation loaded' 'not symmetric' $LOAD --cor sixdigits.cor
check matrix_beyond_six_digits 1 '\[beyondsix.cor\] is not symmetric: \[1\] at line \[3\], column \[1\] .* but \[0.99998\]' - $LOAD --cor beyondsix.cor
check matrix_full_precision 1 'not symmetric: \[0.5000004\] at line \[3\], column \[1\] .* but \[0.4999996\]' - $LOAD --cor hidden.cor
# The program's own pedigree relatedness as written by --makecor, one cell of
# a pair changed from 0 to 0.45: every p-value of that family would move.
"$BIN" --bed r --kinship --makecor --out own >/dev/null 2>&1
awk 'NR == 6 { $2 = 0.45 } { printf "%s", $1; for (i = 2; i <= NF; i++) printf "\t%s", $i; printf "\n" }' own.theo.cor >own.cor
check matrix_own_changed 1 '\[own.cor\] is not symmetric: \[0.45\] at line \[6\], column \[2\]' - $LOADPED --cor own.cor
check matrix_own 0 'Pre-calculated correlation loaded' 'not symmetric' $LOADPED --cor own.theo.cor
check matrix_zero 1 '\[zero.cor\] holds \[0\] on its diagonal at line \[2\], column \[1\]' - $LOAD --cor zero.cor
check matrix_minus_identity 1 '\[negi.cor\] holds \[-1\] on its diagonal' - $LOAD --cor negi.cor
check matrix_one_short 1 '\[short.cor\] has \[47\] lines and no header.*\(\[48\]\)' 'Duplicated key' $LOAD --cor short.cor
check matrix_binary 1 '\[binary.cor\] is neither text nor an EMMA_KIN file: byte \[1\] is 0x1B' $'\033\\]0;' $LOAD --cor binary.cor
# Paired text.
check paired_nan 1 'Line \[[0-9]+\] of sample relatedness matrix file \[nan.pair\] holds \[nan\]' 'is lacked' $LOAD --cor nan.pair
check paired_typo 1 '\[typo.pair\] holds \[0.5abc\] where a relatedness value is expected' 'columns but expected' $LOAD --cor typo.pair
check paired_repeated 1 '\[again.pair\] gives the pair \[F1_2\] and \[F1_1\] again, with \[0.25\]' - $LOAD --cor again.pair
check paired_repeated_same 0 'Pre-calculated correlation loaded' - $LOAD --cor same.pair
check paired_repeated_whole 1 '\[near.pair\] gives the pair \[F1_2\] and \[F1_1\] again, with \[0.000001\]' - $LOAD --cor near.pair
check paired_repeated_zero 1 '\[apart.pair\] gives the pair \[F1_2\] and \[F1_1\] again, with \[0.45\] where an earlier line gave \[0\]' - $LOAD --cor apart.pair
check paired_repeated_six_digits 0 'Pre-calculated correlation loaded' 'again' $LOAD --cor gwrote.pair
check paired_full_precision 1 'again, with \[0.5000004\] where an earlier line gave \[0.4999996\]' - $LOAD --cor hidden.pair
check paired_self_zero 1 '\[self.pair\] gives \[0\] for sample \[F1_2\] with itself' - $LOAD --cor self.pair
# GRM trio and EMMA_KIN.
check grm_duplicate 1 'GRM id file \[dup.grm.id\] names sample \[F2::F2_1\] twice, at lines \[5\] and \[49\]' - $LOAD --cor dup.grm
check grm_truncated 1 'GRM file \[cut.grm.bin\] ends in its row \[46\]' 'Failed to read GRM' $LOAD --cor cut.grm
check grm_nan 1 '\[nan.grm.bin\] holds \[nan\] at row \[9\], column \[4\]' 'Eigendecomposition failed' $LOAD --cor nan.grm
check emma_duplicate 1 'EMMA_KIN file \[dup.kin\] names sample \[F1_3\] twice, as its samples \[3\] and \[49\]' - $LOAD --cor dup.kin
check emma_negative_diagonal 1 '\[neg.kin\] holds \[-0.5\] on its diagonal at row \[11\], column \[11\]' - $LOAD --cor neg.kin
check grm_trailing_bytes 1 'GRM file \[long.grm.bin\] holds 4708 bytes, but the \[48\] samples of \[long.grm.id\] need 4704' - $LOAD --cor long.grm

# A cell that no relatedness holds (beyond twice the geometric mean of its
# samples' diagonals, and beyond 4n, which no estimate from the genotypes of
# n samples reaches), in every form: refused naming the file and the cell.
# In a gene test, 1e300 between two samples of famgenes once halted blaming
# the covariates, or ran on with NA p-values.  Beyond twice the geometric
# mean but within 4n, a cell is judged against the sampling noise that the
# file's own cells show (the spread of its lowest cells, how far its other
# pairs go beyond their diagonals): where they show none (the identity
# here), it is refused naming the cell; where an estimate from few variants
# explains it (below), a WARNING counts such pairs, names the farthest, and
# the run goes on.
BEYOND='which no relatedness can hold: a pair.s relatedness lies within the geometric mean of the two samples. own'
NOISE='holds \[1\] pairs beyond twice the geometric mean of their two samples. own \(the farthest'
UNEXPLAINED='Nor is it the sampling noise of an estimate: '
NONE_BEYOND="${UNEXPLAINED}no other pair of the file lies beyond the geometric mean of its diagonals, and the spread of its lowest cells \\(the lowest [0-9.]+% of its \\[1128\\] pairs down to \\[0\\], their median \\[0\\]\\) shows a sampling noise of standard deviation \\[0\\]"
matrix r.fam huge.cor "6,3=1e300" "3,6=1e300"
{ cat open.pair; printf 'F1_2\tF1_1\t-500\nF1_3\tF1_1\t0\n'; } >huge.pair
{ cat open.pair; printf 'F1_2\tF1_1\t-5\nF1_3\tF1_1\t0\n'; } >noisy.pair
awk 'NR == 5 { $3 = "1e300" } NR == 4 { $4 = "1e300" } { printf "%s", $1; for (i = 2; i <= NF; i++) printf "\t%s", $i; printf "\n" }' f.cor >huge_f.cor
check cell_beyond_matrix 1 "\[huge.cor\] holds \[1e\+300\] at line \[7\], column \[3\] \(samples \[F2::F2_2\] and \[F1::F1_3\]\), $BEYOND.*from the genotypes of \[48\] samples hold it, whose cells stay below \[192\]" - $LOAD --cor huge.cor
check cell_beyond_pairs 1 "\[huge.pair\] holds \[-500\] at the line of samples \[F1::F1_2\] and \[F1::F1_1\], $BEYOND" - $LOAD --cor huge.pair
check cell_beyond_grm 1 "\[big.grm.bin\] holds \[300\] at row \[9\], column \[4\] .*$BEYOND" - $LOAD --cor big.grm
check cell_unexplained_pairs 1 "\[noisy.pair\] holds \[-5\] at the line of samples \[F1::F1_2\] and \[F1::F1_1\], $BEYOND.*$NONE_BEYOND, which takes a cell at most \[0\] beyond it .*this one lies \[4\] beyond" "$NOISE" $LOAD --cor noisy.pair
check cell_unexplained_grm 1 "\[noisy.grm.bin\] holds \[3\] at row \[9\], column \[4\] .*$BEYOND.*$NONE_BEYOND" "$NOISE" $LOAD --cor noisy.grm
check cell_beyond_gene_test 1 "\[huge_f.cor\] holds \[1e\+300\] at line \[5\], column \[3\] .*$BEYOND" 'singular|successfully' \
	--bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --torvel --skat --cor huge_f.cor
# The pedigree's own relatedness (own.theo.cor) with the 0.5 of a parent and child typed 5.0, 50 or 2000
# (within 4n = 192 or not), or -0.9: every other cell is the pedigree's, so
# no noise explains it, and the run halts naming it.  Such a cell once ran
# with a WARNING that blamed the noise of an estimate from few variants;
# -0.9, within the two samples' diagonals, ran without a word, though no
# other cell of the file lies below 0, as none of a pedigree's does.
for v in 5.0 50 2000 -0.9; do
	awk -v v=$v 'NR == 4 { $1 = v } NR == 2 { $3 = v } { printf "%s", $1; for (i = 2; i <= NF; i++) printf "\t%s", $i; printf "\n" }' \
		own.theo.cor >"typo$v.cor"
done
OWN_NONE="${UNEXPLAINED}no other pair of the file lies beyond the geometric mean of its diagonals, and the spread of its lowest cells .* shows a sampling noise of standard deviation \\[0\\]"
check matrix_own_typo 1 "\[typo5.0.cor\] holds \[5\] at line \[4\], column \[1\] \(samples \[F1::F1_3\] and \[F1::F1_1\]\), $BEYOND.*$OWN_NONE, which takes a cell at most \[0\] beyond it" "$NOISE" $LOADPED --cor typo5.0.cor
check matrix_own_typo50 1 "\[typo50.cor\] holds \[50\] at line \[4\], column \[1\] .*$OWN_NONE" "$NOISE" $LOADPED --cor typo50.cor
check matrix_own_typo2000 1 "\[typo2000.cor\] holds \[2000\] at line \[4\], column \[1\] .*$BEYOND" "$NOISE" $LOADPED --cor typo2000.cor
BELOW='below any relatedness of these two samples that its other cells admit'
UNCENTRED='no other cell of the file lies below 0 beyond its rounding, as in a relatedness that is not centred on its samples \(the pedigree.s twice kinship coefficient\), which holds no negative value'
check matrix_own_typo_negative 1 "\[typo-0.9.cor\] holds \[-0.9\] at line \[4\], column \[1\] \(samples \[F1::F1_3\] and \[F1::F1_1\]\), $BELOW: $UNCENTRED\.  A typing error" \
	'WARNING' $LOADPED --cor typo-0.9.cor

# A matrix without header in plink's --make-rel forms, with its ID file
# "<name>.id" (plink2's header "#FID IID"): the lower triangle, the square
# matrix (its rows in another order than the dataset's, placed by the IDs)
# and the square padded with zeros above the diagonal, each the pedigree's
# own relatedness (written as "alt.cor" as it was read).  A triangle without
# its ID file halts naming the form, not a count of values.
awk 'NR > 1 { for (j = 1; j < NR; j++) printf "%s%s", $j, j < NR - 1 ? "\t" : "\n" }' own.theo.cor >tri.rel
awk 'NR > 1 { for (j = 1; j <= NF; j++) printf "%s%s", j < NR ? $j : 0, j < NF ? "\t" : "\n" }' own.theo.cor >sq0.rel
{ printf '#FID\tIID\n'; awk '{ print $1 "\t" $2 }' r.fam; } | tee tri.rel.id >sq0.rel.id
# Reversed: row k of the file is the sample of line n + 1 - k of the FAM file.
reversed own.theo.cor rev.rel
awk '{ line[NR] = $1 " " $2 } END { for (i = NR; i >= 1; i--) print line[i] }' r.fam >rev.rel.id
cp tri.rel bare.rel
check rel_triangle 0 'AltCor format : No header, lower triangle, samples of \[tri.rel.id\]' 'more samples than expected' $LOADPED --cor tri.rel
check rel_square_reordered 0 'AltCor format : No header, matrix format, samples of \[rev.rel.id\]' 'not symmetric' $LOADPED --cor rev.rel
check rel_square_padded 0 'AltCor format : No header, lower triangle padded with zeros, samples of \[sq0.rel.id\]' 'not symmetric' $LOADPED --cor sq0.rel
for f in rel_triangle rel_square_reordered rel_square_padded; do
	cmp -s "$f.alt.cor" matrix_own.alt.cor || fail "$f read another matrix than own.theo.cor"
done
check rel_triangle_without_ids 1 '\[bare.rel\] is a lower triangle without sample IDs, as plink --make-rel triangle writes it, but its ID file \[bare.rel.id\] is not there' 'more samples than expected' $LOADPED --cor bare.rel

# The scale: a relatedness is twice the kinship coefficient, 1 + F on the
# diagonal.  The program's pedigree relatedness halved (kinship coefficients)
# in every form, multiplied by the number of variants (sums not divided by
# it) and by 0.01 halts naming the file and its mean diagonal, whatever
# --cordiag1 would do to it, under --x2 too; twice the identity (every sample
# fully inbred) is on the scale.
scaled() { # factor in out
	awk -v f="$1" 'NR == 1 { print; next } { printf "%.17g", $1 * f; for (i = 2; i <= NF; i++) printf "\t%.17g", $i * f; printf "\n" }' "$2" >"$3"
}
scaled 0.5 own.theo.cor kin.cor
scaled 560 own.theo.cor sums.cor
scaled 0.01 own.theo.cor tiny.cor
matrix r.fam twice.cor $(awk '{ printf "%d,%d=2 ", NR, NR }' r.fam)
awk 'BEGIN { OFS = "\t" } NR > 1 { $3 = $3 / 2 } { print }' base.pair >kin.pair
HALF='twice the kinship coefficient.*a matrix of kinship coefficients has 0.5 on its diagonal: give twice it'
check scale_kinship_matrix 1 "file \[kin.cor\] has a mean diagonal of \[0.5\], far from 1: a relatedness is taken as $HALF" - $LOADPED --cor kin.cor
check scale_kinship_cordiag1 1 "\[kin.cor\] has a mean diagonal of \[0.5\].*$HALF" - $LOADPED --cor kin.cor --cordiag1
check scale_kinship_x2 1 "\[kin.cor\] has a mean diagonal of \[0.5\].*$HALF" - $LOADPED --cor kin.cor --x2
check scale_kinship_pairs 1 "\[kin.pair\] has a mean diagonal of \[0.5\].*$HALF" - $LOAD --cor kin.pair
check scale_kinship_grm 1 "\[half.grm.bin\] has a mean diagonal of \[0.5\].*$HALF" - $LOAD --cor half.grm
check scale_kinship_emma 1 "\[half.kin\] has a mean diagonal of \[0.5\].*$HALF" - $LOAD --cor half.kin
check scale_sums 1 '\[sums.cor\] has a mean diagonal of \[560\].*sums over variants, not divided by their number' - $LOADPED --cor sums.cor
check scale_tiny 1 '\[tiny.cor\] has a mean diagonal of \[0.01\].*give it multiplied so that its diagonal is 1 \+ F' 'sums over' $LOADPED --cor tiny.cor
check scale_twice 0 'Pre-calculated correlation loaded' 'mean diagonal' $LOAD --cor twice.cor
check scale_own_x2 0 'Pre-calculated correlation loaded' 'mean diagonal' $LOADPED --cor own.theo.cor --x2
# Inbred lines have a mean diagonal of 2, and an estimate of it a little
# more (a GRM of fully homozygous samples: 2.0000000025, or 2.04 with the
# frequencies of other samples): up to 2.3 is read; beyond, the message
# names the larger scale, not sums over variants.
matrix r.fam inbred.cor $(awk '{ printf "%d,%d=2.1 ", NR, NR }' r.fam)
matrix r.fam over.cor $(awk '{ printf "%d,%d=2.5 ", NR, NR }' r.fam)
check scale_inbred_noise 0 'Pre-calculated correlation loaded' 'mean diagonal' $LOAD --cor inbred.cor
check scale_above_inbred 1 '\[over.cor\] has a mean diagonal of \[2.5\].*above 2.3 \(2 with room for sampling noise and rounding\); the matrix is on a larger scale' 'sums over' $LOAD --cor over.cor

# Against the pedigree: famgenes' own relatedness (f.cor, twice the kinship
# of its nuclear families) read whole, with the cells off the diagonal
# halved beside a diagonal of 1, scaled as a whole by 0.8 and 1.9 (a mean
# diagonal the check of the scale lets through), as the identity, and
# without header in the reverse sample order: each but the first halts
# naming the ratio it measured on the 200 parent-offspring pairs and the
# causes that give it.  The empirical relatedness of famgenes (its few
# common variants) and of "kinship" (random genotypes) are told in a
# WARNING: the first carries much noise, the second does not follow the
# pedigree.
famcor() { # <awk expression of the cell x at row r, column c> <out>
	awk "NR == 1 { print; next } { r = NR - 1; for (c = 1; c <= NF; c++) { x = \$c; printf \"%.17g%s\", $1, (c < NF ? \"\\t\" : \"\\n\") } }" f.cor >"$2"
}
famcor 'r == c ? x : x / 2' fmixed.cor
famcor 'x * 0.8' f08.cor
famcor 'x * 0.88' f088.cor
famcor 'x * 1.9' f19.cor
famcor 'r == c ? 1 : 0' fid.cor
reversed f.cor frev.cor
FPED="--bed f --sampvar f.pheno --pname Q1 --set genes.txt --genetest --torvel --skat"
FAR='is not on the scale of the pedigree: on the \[200\] parent-offspring pairs of the FAM file its cells are'
check pedigree_own 0 "NOTE.*\[f.cor\] against the pedigree: on the \[200\] parent-offspring pairs of the FAM file its cells are \[1\] times" 'WARNING.*pedigree' $FPED --cor f.cor
check pedigree_kinship_off_diagonal 1 "\[fmixed.cor\] $FAR \[0.5\] times .*its cells off the diagonal are kinship coefficients \(half of twice the kinship\) while its diagonal is 1 \+ F" 'monomorphic' $FPED --cor fmixed.cor
check pedigree_shrunk 1 "\[f08.cor\] $FAR \[0.8\] times .*every cell, its diagonal too, is about \[0.8\] times the pedigree.s: .*counts the variants monomorphic in the subset" 'kinship coefficients' $FPED --cor f08.cor
# 12% off (every cell at 0.88): read, with a WARNING that gives the scale and
# names the subset's GRM, not the NOTE of a relatedness on the scale (it
# moved a null study's genes below 0.05 in P_SKAT from 20 to 39 of 422).
check pedigree_shrunk_a_little 0 "WARNING.*\[f088.cor\] is off the scale of the pedigree: its cells are \[0.88\] times the pedigree.s .*more than 5% off; every cell, its diagonal too, is about \[0.88\] times the pedigree.s: .*counts the variants monomorphic in the subset" 'sampling noise|NOTE.*against the pedigree' $FPED --cor f088.cor
check pedigree_grown 1 "\[f19.cor\] $FAR \[1.9\] times .*on a larger scale; give it divided by \[1.9\]" 'monomorphic' $FPED --cor f19.cor
check pedigree_identity 1 "\[fid.cor\] $FAR \[0\] times .*takes parents and their children for unrelated samples.*--indep" - $FPED --cor fid.cor
check pedigree_reordered 1 "\[frev.cor\] $FAR .*rows in another order than the samples." - $FPED --cor frev.cor
check pedigree_empirical_noise 0 "WARNING.*Empirical sample relatedness matrix \[empi.cor\] carries much sampling noise: .*spread by .*use --kinship .*--cormaf" 'not on the scale' $FPED
check pedigree_kinship_no_check 0 'successfully complete' 'against the pedigree' $FPED --kinship
# --hybrid's values between families carry the sampling noise of their
# variants (data/hybridfam: 160 samples in families, 4,000 common markers,
# 400 of them in the --cormaf range below): its NOTE gives it, near 1 /
# sqrt(markers), and the WARNING comes where n s^2 passes 0.05 (400
# markers), not where it does not (4,000).
mkdir hf && cp "$HERE"/data/hybridfam/* hf/
HYB="--bed hf/h --sampvar hf/h.pheno --pname Q --set hf/genes.txt --genetest --hybrid"
check hybrid_markers 0 'NOTE.*Hybrid kinship matrix \(--hybrid\): its cells of pairs that the pedigree does not join, estimated from \[40[0-9][0-9]\] variants' \
	'much sampling noise' $HYB
check hybrid_few_markers 0 'WARNING.*Hybrid kinship matrix \(--hybrid\) carries much sampling noise: .*n s\^2 = \[[0-9.]+\], beyond 0.05.*use --kinship .*--cormaf' \
	- $HYB --cormaf '(0.05,0.25]'
for run in hybrid_markers hybrid_few_markers; do
	sed -n 's/.*estimated from \[\([0-9]*\)\] variants, carry a sampling noise of standard deviation \[\([^]]*\)\].*/\1 \2/p' $run.err |
		awk '{ s = 1 / sqrt($1); exit !($2 > 0.8 * s && $2 < 1.2 * s) }' || fail "$run: the noise is not near 1 / sqrt(markers)"
done
check pedigree_empirical_random 0 "WARNING.*\[empi.cor\] does not follow the pedigree: .*the pedigree is likely wrong" 'HALTED' --bed k --makecor
# The hybrid of famx, whose 10 autosomal variants put 61 pairs between its
# families beyond twice the geometric mean of their diagonals: read back,
# its other cells' noise explains them (the rare variants that two samples
# share take 829 pairs beyond their diagonals, up to 2.66 beyond, its lowest
# cells spread as a noise of 0.25), and the WARNING counts them and names
# the farthest.  The same file with one cell between families typed 500 or
# 50 is refused naming it: the spread of the cells about the pedigree (0.39,
# which the rare variant of two of 260 samples took to 158) once let 50
# pass.  Typed 5.0, within ten times the reach of the others, it is the
# farthest pair that the WARNING names (it once named the first in row
# order, another).
mkdir fx && cp "$HERE"/data/famx/x.* fx/
"$BIN" --bed fx/x --hybrid --makecor --out fxhyb >/dev/null 2>&1 || fail "famx's hybrid relatedness cannot be written"
for v in 500 50 5.0; do
	awk -v v=$v 'NR == 30 { $19 = v } NR == 20 { $29 = v } { printf "%s", $1; for (i = 2; i <= NF; i++) printf "\t%s", $i; printf "\n" }' \
		fxhyb.hybrid.cor >fxtypo$v.cor
done
FXREACH="${UNEXPLAINED}the file.s other pairs lie at most \\[2.66[0-9]*\\] beyond the geometric mean of their diagonals \\([0-9]+ of them beyond it\\), and the spread of its lowest cells .* shows a sampling noise of standard deviation \\[0.2[0-9]*\\], so that its noise takes a cell at most \\[2[0-9].[0-9]*\\] beyond it \\(10 times the farthest of those, and 8 standard deviations\\)"
check cell_explained_hybrid 0 "WARNING.*\[fxhyb.hybrid.cor\] holds \[61\] pairs beyond twice the geometric mean of their two samples. own \(the farthest \[3.66[0-9]*\]" "$BEYOND" \
	--bed fx/x --cor fxhyb.hybrid.cor --makecor
check cell_unexplained_hybrid 1 "\[fxtypo500.cor\] holds \[500\] at line \[30\], column \[19\] .*$FXREACH; this one lies \[499\] beyond" \
	"$NOISE" --bed fx/x --cor fxtypo500.cor --makecor
check cell_unexplained_hybrid50 1 "\[fxtypo50.cor\] holds \[50\] at line \[30\], column \[19\] .*$FXREACH; this one lies \[49\] beyond" \
	"$NOISE" --bed fx/x --cor fxtypo50.cor --makecor
check cell_named_hybrid 0 "WARNING.*\[fxtypo5.0.cor\] holds \[6[0-9]\] pairs beyond twice the geometric mean of their two samples. own \(the farthest \[5\] at line \[30\], column \[19\]" "$BEYOND" \
	--bed fx/x --cor fxtypo5.0.cor --makecor
# An estimate centred on the allele frequencies of few founders: "hybridfam"
# with the parents of families F04 to F40 left out, so that its frequencies
# come from 7 founders (three families' parents and S01).  Its cells of
# parents and children lie near 0.77 of the pedigree's, as the pedigree
# gives an estimate made so ((0.5 - 1/7) / (1 - 1/14)): the pedigree is
# right, and no WARNING says otherwise.
awk '$3 == "0" && $1 != "S01" && substr($1, 2) + 0 > 3 { print $1, $2 }' hf/h.fam >hf/late.txt
check pedigree_few_founders 0 "NOTE.*\[empi.cor\] against the pedigree: on the \[12\] parent-offspring pairs .*\[0\.7[5-9][0-9]*\] at the median.*\[0\.769[0-9]*\] expected of a relatedness made, as this one is, from the allele frequencies of its \[7\] founders alone" \
	'does not follow|likely wrong|WARNING.*pedigree' --bed hf/h --remsamp hf/late.txt --makecor

# A binary GRM by its prefix or by any of its files, as plink1.9
# --make-grm-bin writes them (plink2's are named and laid out alike), and
# ".grm.N" as --corgrm writes it: the same matrix each time.  A GRM in text form (one pair a line, as --make-grm-list
# and --make-grm-gz write it) halts naming the binary form.
cp "$HERE"/cases/relatedness_grm_read/files/p.grm.* .
"$BIN" --bed r --makecor --corgrm --out own >/dev/null 2>&1
for name in p.grm p p.grm.bin p.grm.id p.grm.N.bin own.grm.N; do
	label=grm_name_${name//./_}
	check "$label" 0 'Given sample relationship matrix is GRM format' 'Failed to open|not text|not a number' $LOAD --cor "$name"
	want=grm_name_p_grm.alt.cor
	[ "$name" = own.grm.N ] && { "$BIN" $LOAD --cor own.grm --out grm_own >/dev/null 2>&1; want=grm_own.alt.cor; }
	cmp -s "$label.alt.cor" "$want" || { echo "FAIL: $label read another matrix than $want"; FAIL=1; }
done
check grm_name_no_dataset 0 'Given sample relatedness matrix is GRM format' 'Failed to open' --cor p
awk '{ id[++n] = $0 } END { for (i = 1; i <= n; i++) for (j = 1; j <= i; j++) printf "%d\t%d\t560\t%s\n", i, j, i == j ? 1 : 0 }' \
	p.grm.id >tl.grm
cp p.grm.id tl.grm.id
cp tl.grm tg.grm && gzip -f tg.grm && cp p.grm.id tg.grm.id
TEXTGRM='is a GRM in text form \(one pair a line.*give the GRM in binary form .* by its prefix'
check grm_text 1 "\[tl.grm\] $TEXTGRM \[tl\] or by any of its files \[tl.grm.bin\], \[tl.grm.id\] and \[tl.grm.N.bin\]" - $LOAD --cor tl.grm
check grm_text_gz 1 "\[tg.grm.gz\] $TEXTGRM \[tg\]" 'not text|not a number' $LOAD --cor tg.grm.gz

# Options the relatedness cannot take.
GENE="--bed f --sampvar f.pheno --pname Q5 --set genes.txt --genetest --skato"
check x2_without_torvelx 0 'Option \[--x2\] changes nothing in this run: the X-chromosome form of the relatedness is read by the X-chromosome gene test \(--torvelx\) alone' - $GENE --cor f.cor --x2
check x_without_torvelx 1 '--x replaces the sample relatedness by its X-chromosome form' - $GENE --kinship --x
check dosage_kinship 1 '--kinship cannot be used with dosage input: dosage input is analysed without relatedness' \
	'--indep option' --dosage ex.dose --kinship --makecor
check dosage_cor 1 '--cor cannot be used with dosage input' '--indep' --dosage ex.dose --cor f.cor --makecor
check dosage_pearson 0 'no Pearson.s correlation is computed, the identity is used' 'computed using Pearson' \
	--dosage ex.dose --makecor --corpearson
for m in corpearson ktau empktau; do
	check constant_$m 1 "Sample \[F1::F1_3\] has the same genotype at every variant.*\(--$m\)" - --ped c.ped --map r.map --$m --makecor
done

# A GRM of rank n - 1 (centred on the samples' allele frequencies, as
# plink's are: here those of the 227 samples with a value of Q1, which the
# tests keep), of 1000 common variants dropped down famgenes' pedigree:
# stored in single precision (GRM trio) and printed to six digits (a square
# matrix with its ID file, as plink --make-rel square writes it), its
# smallest eigenvalue is no longer 0 but a rounding of the cells, negative
# beyond the rounding of a decomposition (R says by how much).  Judged
# against the precision of the cells, the relatedness is singular, not
# indefinite: no WARNING, the NOTE of the generalized inverse.
Rscript - <<'RCODE' || { echo "FAIL: the rank n - 1 relatedness cannot be made, or shows nothing"; FAIL=1; }
fam <- read.table("f.fam", colClasses = "character"); n <- nrow(fam)
row <- setNames(seq_len(n), fam$V2)
set.seed(1)
M <- 1000; p <- runif(M, 0.1, 0.5)
G <- matrix(0, n, M)
for (i in seq_len(n)) {
	if (fam$V3[i] == "0") { G[i, ] <- rbinom(M, 1, p) + rbinom(M, 1, p); next }
	from <- function(g) ifelse(g == 1, rbinom(M, 1, 0.5), g / 2)
	G[i, ] <- from(G[row[fam$V3[i]], ]) + from(G[row[fam$V4[i]], ])
}
kept <- read.table("f.pheno", header = TRUE)$Q1 != -9
q <- colMeans(G[kept, ]) / 2; keep <- q > 0 & q < 1
Z <- scale(G[, keep], center = 2 * q[keep], scale = sqrt(2 * q[keep] * (1 - q[keep])))
K <- tcrossprod(Z) / sum(keep)
single <- function(x) { y <- readBin(writeBin(as.vector(x), raw(), size = 4), "double", size = 4, n = length(x)); dim(y) <- dim(x); y }
printed <- function(x) { y <- as.numeric(sprintf("%g", x)); dim(y) <- dim(x); y }
smallest <- function(K) min(eigen(K, symmetric = TRUE, only.values = TRUE)$values)
# The rounding must give a negative eigenvalue that a double's rounding would not.
Kk <- K[kept, kept]
stopifnot(smallest(single(Kk)) < -1e-9 * max(diag(Kk)), smallest(printed(Kk)) < -1e-9 * max(diag(Kk)))
write.table(fam[, 1:2], "rank.grm.id", quote = FALSE, sep = "\t", row.names = FALSE, col.names = FALSE)
con <- file("rank.grm.bin", "wb")
for (i in seq_len(n)) writeBin(K[i, seq_len(i)], con, size = 4)
close(con)
writeLines(apply(K, 1, function(r) paste(sprintf("%g", r), collapse = "\t")), "rank.rel")
write.table(fam[, 1:2], "rank.rel.id", quote = FALSE, sep = "\t", row.names = FALSE, col.names = FALSE)
# The GRM of the same calls on the population's frequencies (positive
# definite), its least eigenvalue over the kept samples set to 1e-5, printed
# to six digits: under the bound of the rounding of its cells, far above a
# double's.
Zp <- scale(G, center = 2 * p, scale = sqrt(2 * p * (1 - p)))
Kp <- tcrossprod(Zp) / M
E <- eigen(Kp[kept, kept], symmetric = TRUE); w <- rep(0, n); w[kept] <- E$vectors[, sum(kept)]
P <- printed(Kp - (E$values[sum(kept)] - 1e-5) * tcrossprod(w))
e <- eigen(P[kept, kept], symmetric = TRUE, only.values = TRUE)$values
stopifnot(min(e) > 5e-6, min(e) < 2e-5, sort(e)[2] > 1e-3)
writeLines(apply(P, 1, function(r) paste(sprintf("%g", r), collapse = "\t")), "near.rel")
write.table(fam[, 1:2], "near.rel.id", quote = FALSE, sep = "\t", row.names = FALSE, col.names = FALSE)
RCODE
for f in rank.grm rank.rel; do
	check "rank_deficient_${f#rank.}" 0 'Sample relatedness matrix is singular, its generalized inverse is used' \
		'not positive semi-definite|not positive definite' $FPED --cor $f
done
# One rule of regularity in every route: the six-digit GRM whose least
# eigenvalue (1e-5) lies within the rounding of its cells is singular under
# --nolmm whether the Cholesky factor or the eigendecomposition of
# --makeev meets it first, and --makeev changes nothing (the Cholesky
# factor once kept that eigenvalue, which the eigen cache dropped: P_CMC and
# every kernel column moved in most genes).
for EV in "" --makeev; do
	check "near_singular_nolmm$EV" 0 'Sample relatedness matrix is singular, its generalized inverse is used' \
		'not positive semi-definite|not positive definite' $FPED --cor near.rel --nolmm $EV
done
cmp -s near_singular_nolmm.gene.res near_singular_nolmm--makeev.gene.res ||
	fail "--makeev changes the --nolmm table of a six-digit GRM in $(diff near_singular_nolmm.gene.res near_singular_nolmm--makeev.gene.res | grep -c '^<') genes"

# Gene-level runs: an indefinite relatedness goes on with one WARNING; under
# --kinship a relatedness with entries between two families decomposes them
# as one block (the other families apart), so its heritability is that of
# the same matrix without --kinship; one that joins every family is
# decomposed whole.
check indefinite 0 'WARNING.*\[indef.cor\] is not positive semi-definite: [0-9]+ negative eigenvalues, the smallest [-0-9.e]+\. The null model sets them to 0 \(it takes the positive semi-definite part of the matrix\); the gene-level tests and --freq blue take the matrix as it is, and its inverse divides by each negative eigenvalue as it is' 'used as it is' $GENE --cor indef.cor
# Its negative part rests on the three samples whose cells were edited: the
# WARNING names them and says to check their cells.
grep -Eq "Its negative eigenvalue rests on a few samples \(\[F01::F01_P\], \[F01::F01_(M|C1)\] and \[F01::F01_(C1|M)\] hold .*their cells fit no covariance.*To avoid it, check those samples' cells, or use --kinship" indefinite.err ||
	fail "the WARNING of an indefinite file does not name the samples of its negative part and what to do"
n=$(grep -c 'not positive semi-definite' indefinite.err)
[ "$n" = 1 ] || { echo "FAIL: indefinite warned $n times"; FAIL=1; }
check indefinite_negative 1 "\[negative.cor\] holds \[-0.9\] at line \[4\], column \[1\] \(samples \[F01::F01_C1\] and \[F01::F01_P\]\), $BELOW: $UNCENTRED" \
	'positive semi-definite' $GENE --cor negative.cor
check cross_family 0 'relates samples of different families: the families it joins are decomposed together' - $GENE --cor cross.cor --kinship
check cross_family_plain 0 'successfully complete' - $GENE --cor cross.cor
check joined_families 0 'relates samples of different families: it is decomposed whole, not family by family' - $GENE --cor joined.cor --kinship
h_kin=$(awk '$1 == "h^2" { print $2 }' cross_family.poly.est.res)
h_all=$(awk '$1 == "h^2" { print $2 }' cross_family_plain.poly.est.res)
awk -v a="$h_kin" -v b="$h_all" 'BEGIN { exit !(a != "" && (a - b) ^ 2 <= (1e-6 * b) ^ 2) }' ||
	{ echo "FAIL: h^2 under --kinship $h_kin, without $h_all"; FAIL=1; }
# A relatedness far from positive definite (xindef: the empirical one of 40
# variants, 167 negative eigenvalues) can give a gene's kernel a negative
# burden variance 1'K1: the own test of its X genes then has no burden or
# optimal p-value (NA, with the reason in gene.fail.lst), while its kernel
# p-value (rho = 0) stands, and collapsing none, for the same reason; the
# other genes keep every column.  One gene has it here (four did while the
# 40 pairs that the X form takes as MZ twins kept their contrasts'
# eigenvalues below 0).
mkdir xi && cp "$HERE"/data/xindef/* "$HERE"/data/xnull/n.pheno xi/
check negative_burden 0 'successfully complete' - --bed xi/i --sampvar xi/n.pheno --pname Q1 --set xi/genes.txt --genetest --torvel
# Its WARNING says what mends it (more variants) and that rare ones help
# least: rarer variants made this cohort's estimate more indefinite, not less.
grep -q "Empirical sample relatedness matrix \[empi.cor\] is not positive semi-definite: .*It rests on \[40\] variants for \[[0-9]*\] samples: each sample's own value (1 + F) is estimated apart from its products .*More variants make that noise smaller: a wider --cormaf range takes more of them .*may leave more negative eigenvalues, not fewer.*  To avoid it, give --cor a GRM of these samples made as a product of standardised genotypes" \
	negative_burden.err || fail "the WARNING of an indefinite empirical relatedness does not say what to do"
awk -F'\t' 'NR == FNR { if (FNR > 1 && $2 ~ /SKAT-O: the burden variance 1.K1 of the kernel is negative/) neg[$1] = 1; next }
	FNR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
	{ n++; void = $c["P_BURDEN"] == "NA" && $c["RHO_SKATO"] == "NA" && $c["P_SKATO"] == "NA"
	  whole = $c["P_BURDEN"] != "NA" && $c["P_SKATO"] != "NA"
	  if ($c["P_CALPHA"] == "NA" || (($2 in neg) ? !void : !whole)) bad = 1; k += ($2 in neg) }
	END { if (k != 1 || n != 10) bad = 1; exit bad }' negative_burden.gene.fail.lst negative_burden.gene.res ||
	{ echo "FAIL: the gene of a negative burden variance, and only it, should lose the burden and optimal p-values"; FAIL=1; }
[ "$(grep -c "collapsing: the burden's variance is negative" negative_burden.gene.fail.lst)" = 1 ] ||
	{ echo "FAIL: collapsing of the gene does not give the negative variance as its reason"; FAIL=1; }

# Relatedness files from elsewhere.  plink2 --make-rel bin writes a binary
# matrix beside its ID file, which --cor does not read: the refusal names
# the form and the plink2 commands that write one it reads (it once said
# the file was not text at its first line).
Rscript -e 'writeBin(as.vector(diag(48)), "p2.rel.bin", size = 8)' || fail "the binary matrix cannot be made"
{ printf '#FID\tIID\n'; awk '{ print $1 "\t" $2 }' r.fam; } >p2.rel.id
P2BIN='\[p2.rel.bin\] is a binary matrix beside its ID file \[p2.rel.id\], as plink2 --make-rel bin or bin4 writes it, which --cor does not read: .*plink2 --make-grm-bin.*plink2 --make-rel square'
check rel_binary 1 "$P2BIN" 'not text|neither text' $LOAD --cor p2.rel.bin
check rel_binary_prefix 1 "$P2BIN" 'Failed to open' $LOAD --cor p2.rel
# By the prefix given to plink2's --out, and by its ID file, as a GRM is
# found; a file of exactly the name given is that file.
check rel_binary_out_prefix 1 "$P2BIN" 'Failed to open' $LOAD --cor p2
check rel_binary_id_file 1 "$P2BIN" 'Failed to open|not text|neither text' $LOAD --cor p2.rel.id
check rel_binary_no_dataset 1 "$P2BIN" 'Failed to open' --cor p2
cp tri.rel p2 && cp tri.rel.id p2.id
check rel_binary_prefix_named 0 'successfully complete' 'binary matrix' $LOADPED --cor p2
# An ID file of FID = IID (plink --double-id) beside a FAM file of other
# FIDs: the samples are matched by their IID, as the dataset keys them, with
# a NOTE; the same matrix is read (once: "Sample [F1::F1_1] not exists").
cp own.grm.bin dbl.grm.bin
awk '{ print $2 "\t" $2 }' own.grm.id >dbl.grm.id
cp tri.rel dbl.rel
awk '{ print $2 "\t" $2 }' r.fam >dbl.rel.id
DOUBLE='NOTE.*\[48\] samples of the sample ID file \[dbl.%s.id\] are matched by their IID alone: every FID of that file is its IID'
check id_double_grm 0 "$(printf "$DOUBLE" grm)" 'not exists' $LOAD --cor dbl.grm
check id_double_rel 0 "$(printf "$DOUBLE" rel)" 'not named' $LOADPED --cor dbl.rel
cmp -s id_double_grm.alt.cor grm_own.alt.cor || fail "the GRM of --double-id IDs read another matrix"
cmp -s id_double_rel.alt.cor matrix_own.alt.cor || fail "the matrix of --double-id IDs read another matrix"
# A relatedness of some of the samples (the first 40 of 48: a GRM made for
# the phenotyped samples, say) in the forms that name their samples: the
# refusal counts the samples it lacks and lists them in altcor.lacked.lst,
# which --remsamp takes (it once named the first sample it lacked, alone).
head -c $((4 * 40 * 41 / 2)) own.grm.bin >part.grm.bin
head -40 own.grm.id >part.grm.id
DROP=8 matrix u.fam part.cor
LACKS="lacks \[8\] of the dataset.s \[48\] samples \(\[F11::F11_1\], \[F11::F11_2\], \[F11::F11_3\] and \[5\] more\), and a relatedness must cover every sample of the run. \[8\] are not in it at all; they are listed in \[%s.altcor.lacked.lst\]: give --remsamp %s.altcor.lacked.lst to leave them out"
check lacks_grm 1 "Sample \[F11::F11_1\] not exists in the altcor file .*$(printf "$LACKS" lacks_grm lacks_grm)" - $LOAD --cor part.grm
check lacks_matrix 1 "Insufficient number of samples found\[40\].*$(printf "$LACKS" lacks_matrix lacks_matrix)" - $LOAD --cor part.cor
for f in grm matrix; do
	[ "$(sed 1d lacks_$f.altcor.lacked.lst | wc -l)" = 8 ] && [ "$(head -1 lacks_$f.altcor.lacked.lst)" = "$(printf 'FID\tIID')" ] ||
		fail "lacks_$f: the list of the samples it lacks is not the 8 samples under FID and IID"
done
check lacks_grm_removed 0 'Pre-calculated correlation loaded' - $LOAD --cor part.grm --remsamp lacks_grm.altcor.lacked.lst
exit $FAIL
