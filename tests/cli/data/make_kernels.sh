#!/bin/sh
# Builds the shared dataset "complete" (complete/c.bed, c.bim, c.fam: the
# autosomal variants of "related" without a missing call; c2.bed, c2.bim,
# c2.fam: the same with one variant of chromosome 23 that has missing calls)
# and the references of the kernel_* cases and of kinship_hybrid_plink:
#   kernel_ibs_plink         plink1.9 --distance square ibs flat-missing
#   kernel_pearson_r, kernel_ktau_r, kernel_medcor_r, kernel_ktau_complete_r,
#   kernel_ktau_missing_path_r, kernel_empktau_complete_r
#                            kernels_reference.R (R)
#   kernel_x2_empirical      the plink1.9 matrix of relatedness_matrix_plink:
#                            --x2 leaves the written relatedness as estimated
#   kernel_x2_read           the matrix read back with --cor, as read
#   kinship_hybrid_plink     that plink1.9 matrix between families, twice the
#                            kinship of kinship_tabular.R within them
#   kernel_threads_*         the program's own output at --thread 1, which the
#                            cases compare with --thread 4 exactly
# Needs plink1.9, R and a built torvel (path in $TORVEL, default build/torvel).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
CASES=$(dirname "$HERE")/cases
TORVEL=${TORVEL:-$ROOT/build/torvel}
P="plink1.9 --allow-no-sex"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cp "$HERE"/related/r.* "$T/"

$P --bfile "$T/r" --autosome --geno 0 --make-bed --out "$T/c" >/dev/null
awk '$1 == 23 { print $2; exit }' "$T/r.bim" >"$T/x.txt"
$P --bfile "$T/r" --extract "$T/x.txt" --make-bed --out "$T/x" >/dev/null
$P --bfile "$T/c" --bmerge "$T/x" --make-bed --out "$T/c2" >/dev/null
mkdir -p "$HERE/complete"
cp "$T"/c.bed "$T"/c.bim "$T"/c.fam "$T"/c2.bed "$T"/c2.bim "$T"/c2.fam "$HERE/complete/"
$P --bfile "$T/r" --recode --out "$T/rt" >/dev/null
$P --bfile "$T/c" --recode --out "$T/ct" >/dev/null

mk() { mkdir -p "$CASES/$1"; }
# IBS: plink's square matrix with the header of IIDs.
# Binary output (doubles), read with od, for all the digits.
$P --bfile "$T/r" --autosome --distance square ibs flat-missing bin --out "$T/p" >/dev/null
mk kernel_ibs_plink
N=$(wc -l <"$T/p.mibs.id")
{ cut -f2 "$T/p.mibs.id" | tr '\n' '\t'; echo; od -An -v -t f8 -w8 "$T/p.mibs.bin" |
	awk -v n="$N" '{ printf "%.10e\t", $1; if (NR % n == 0) printf "\n" }'; } >"$CASES/kernel_ibs_plink/table.r.ibs.cor"

R="Rscript $HERE/kernels_reference.R"
mk kernel_pearson_r; $R "$T/rt" "$T/r.bim" pearson "$CASES/kernel_pearson_r/table.r.pearson.cor"
mk kernel_ktau_r; $R "$T/rt" "$T/r.bim" ktau "$CASES/kernel_ktau_r/table.r.ktau.cor"
mk kernel_medcor_r; $R "$T/rt" "$T/r.bim" medcor "$CASES/kernel_medcor_r/table.r.empi.med.cor"
mk kernel_ktau_complete_r; $R "$T/ct" "$T/c.bim" ktau "$CASES/kernel_ktau_complete_r/table.c.ktau.cor"
mk kernel_ktau_missing_path_r; cp "$CASES/kernel_ktau_complete_r/table.c.ktau.cor" "$CASES/kernel_ktau_missing_path_r/table.c.ktau.cor"
mk kernel_empktau_complete_r; $R "$T/ct" "$T/c.bim" empktau "$CASES/kernel_empktau_complete_r/table.c.empi.ktau.cor"

# The hybrid on top of plink's matrix (relatedness_matrix_plink); under --x2
# the written matrices are plink's and the one read back, unchanged.
PLINK_MATRIX="$CASES/relatedness_matrix_plink/table.r.empi.cor"
Rscript "$HERE/kinship_tabular.R" "$T/r.fam" - auto "$T/kin"
mk kernel_x2_empirical; mk kinship_hybrid_plink; mk kernel_x2_read
cat >"$T/combine.R" <<'RCODE'
a <- commandArgs(TRUE)
ids <- scan(a[1], what = "", nlines = 1, quiet = TRUE)
E <- as.matrix(read.table(a[1], skip = 1)); K <- as.matrix(read.table(a[2], skip = 1))
fam <- read.table(a[3])$V1
wr <- function(M, fmt, path) {
	out <- file(path, "w"); cat(paste0(ids, "\t", collapse = ""), "\n", file = out, sep = "")
	for (i in seq_len(nrow(M))) cat(paste0(sprintf(fmt, M[i, ]), "\t", collapse = ""), "\n", file = out, sep = "")
	close(out)
}
H <- ifelse(outer(fam, fam, "=="), K, E); diag(H) <- 1
wr(H, "%g", a[4])
RCODE
Rscript "$T/combine.R" "$PLINK_MATRIX" "$T/kin" "$T/r.fam" "$CASES/kinship_hybrid_plink/table.r.hybrid.cor"
cp "$PLINK_MATRIX" "$CASES/kernel_x2_empirical/table.r.empi.cor"
# The file read back is the one of relatedness_read_header (the program's own matrix).
mkdir -p "$CASES/kernel_x2_read/files"
cp "$CASES/relatedness_read_header/files/own.cor" "$CASES/kernel_x2_read/files/"
cp "$CASES/relatedness_read_header/files/own.cor" "$CASES/kernel_x2_read/table.r.alt.cor"

# The program at --thread 1, for the --thread 4 cases.
thread1() { # case, dataset prefix, output name, options
	mk "kernel_threads_$1"
	(cd "$T" && "$TORVEL" --bed "$2" --makecor $4 --cormaf "[0,1]" --out "$2" >/dev/null 2>&1)
	cp "$T/$2.$3" "$CASES/kernel_threads_$1/table.$2.$3"
}
thread1 ibs r ibs.cor --ibs
thread1 pearson r pearson.cor --corpearson
thread1 ktau r ktau.cor --ktau
thread1 empktau c empi.ktau.cor --empktau
thread1 medcor r empi.med.cor --medcor
thread1 hybrid r hybrid.cor "--hybrid --corpair"
