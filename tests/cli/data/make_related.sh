#!/bin/sh
# Builds the shared dataset "related" (related/r.bed, r.bim, r.fam, and the
# same data as related/r.ped, r.map) and the plink1.9 references of the
# relatedness cases:
#   cases/relatedness_matrix_plink/table.r.empi.cor
#       plink1.9 --make-rel square ibc3 on the autosomal variants, with the
#       program's own PPP frequencies given through --read-freq;
#   cases/relatedness_paired_plink/table.r.empi.cor
#       the same values in the paired form, N from plink1.9 --make-grm-gz;
#   cases/relatedness_grm_read/files/p.grm.{bin,N.bin,id}
#       plink1.9 --make-grm-bin (default frequencies), read back with --cor.
# Needs plink1.9 and a built torvel (path in $TORVEL, default build/torvel).
#
# 48 samples in 12 nuclear families (father, mother, a son, a daughter);
# children inherit one random allele of each parent.  560 variants on
# chromosomes 1 to 3 and 40 on chromosome 23; founder frequencies drawn in
# [0.1, 0.9]; about 3% of the calls missing.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
CASES=$(dirname "$HERE")/cases
TORVEL=${TORVEL:-$ROOT/build/torvel}
P=plink1.9
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

awk 'BEGIN {
	srand(41); V = 600
	for (v = 1; v <= V; v++) { f[v] = 0.1 + 0.8 * rand(); a[v] = substr("ACGT", v % 4 + 1, 1); b[v] = substr("ACGT", (v + 2) % 4 + 1, 1) }
	for (fam = 1; fam <= 12; fam++) {
		for (m = 1; m <= 4; m++) {
			id = "F" fam "_" m
			pat = m > 2 ? "F" fam "_1" : "0"; mat = m > 2 ? "F" fam "_2" : "0"
			sex = m % 2 ? 1 : 2
			printf "F%d %s %s %s %d %d", fam, id, pat, mat, sex, 1 + (rand() < 0.5)
			for (v = 1; v <= V; v++) {
				if (m <= 2) { x1 = rand() < f[v]; x2 = rand() < f[v] }
				else { x1 = rand() < 0.5 ? h[fam, 1, v, 1] : h[fam, 1, v, 2]; x2 = rand() < 0.5 ? h[fam, 2, v, 1] : h[fam, 2, v, 2] }
				if (v > 560 && sex == 1) x2 = x1 # a male carries one X, written as a homozygote
				h[fam, m, v, 1] = x1; h[fam, m, v, 2] = x2
				if (rand() < 0.03) { printf " 0 0"; continue }
				printf " %s %s", x1 ? b[v] : a[v], x2 ? b[v] : a[v]
			}
			printf "\n"
		}
	}
}' >"$T/r.ped"
awk 'BEGIN { for (v = 1; v <= 600; v++) printf "%d\tv%03d\t0\t%d\n", v <= 560 ? 1 + (v - 1) % 3 : 23, v, 1000 + v }' >"$T/r.map"
$P --file "$T/r" --make-bed --out "$T/r" >/dev/null
# The text copy is the binary one written back, so both hold the same calls.
$P --bfile "$T/r" --recode --out "$T/r" >/dev/null
cp "$T/r.bed" "$T/r.bim" "$T/r.fam" "$T/r.ped" "$T/r.map" "$HERE/related/"

# The program's PPP frequencies, as a PLINK frequency file (A1 = allele 2).
(cd "$T" && "$TORVEL" --bed r --verbose --makecor --cormaf "[0,1]" --out t >/dev/null 2>&1)
awk 'NR == FNR { a1[$2] = $5; a2[$2] = $6; next }
     FNR == 1 { print "CHR SNP A1 A2 MAF NCHROBS"; next }
     { other = a1[$2] == $4 ? a2[$2] : a1[$2]; printf "%s %s %s %s %.17g 96\n", $1, $2, $4, other, $5 }' \
	"$T/r.bim" "$T/t.ppp" >"$T/t.frq"
$P --bfile "$T/r" --read-freq "$T/t.frq" --autosome --make-rel square ibc3 --out "$T/p" >/dev/null
$P --bfile "$T/r" --read-freq "$T/t.frq" --autosome --make-grm-gz --out "$T/g" >/dev/null

cut -f2 "$T/p.rel.id" | tr '\n' '\t' >"$T/head"
mkdir -p "$CASES/relatedness_matrix_plink" "$CASES/relatedness_paired_plink"
{ cat "$T/head"; echo; awk '{ for (i = 1; i <= NF; i++) printf "%.10e\t", $i; printf "\n" }' "$T/p.rel"; } \
	>"$CASES/relatedness_matrix_plink/table.r.empi.cor"
gunzip -c "$T/g.grm.gz" | awk -v ids="$T/p.rel.id" -v rel="$T/p.rel" '
	BEGIN { while ((getline l < ids) > 0) { split(l, f, "\t"); n++; iid[n] = f[2] }
	        r = 0; while ((getline l < rel) > 0) { r++; m = split(l, f, "\t"); for (c = 1; c <= m; c++) v[r, c] = f[c] }
	        print "IID1\tIID2\tCORR\tN" }
	{ printf "%s\t%s\t%g\t%d\n", iid[$1], iid[$2], v[$1, $2], $3 }' >"$CASES/relatedness_paired_plink/table.r.empi.cor"

mkdir -p "$CASES/relatedness_grm_read/files"
$P --bfile "$T/r" --autosome --make-grm-bin --out "$T/p" >/dev/null
cp "$T/p.grm.bin" "$T/p.grm.N.bin" "$T/p.grm.id" "$CASES/relatedness_grm_read/files/"

# --- Files read back with --cor ---------------------------------------------------
# The expected "alt.cor" (written "%g") of every read-back case is plink's
# matrix above; the files read are the program's own outputs of that matrix.
MATRIX="$CASES/relatedness_matrix_plink/table.r.empi.cor"
ALT=$T/alt.expected
{ cat "$T/head"; echo; awk '{ for (i = 1; i <= NF; i++) printf "%g\t", $i; printf "\n" }' "$T/p.rel"; } >"$ALT"
(cd "$T" && "$TORVEL" --bed r --makecor --cormaf "[0,1]" --out own >/dev/null 2>&1 &&
	"$TORVEL" --bed r --makecor --corepacts --cormaf "[0,1]" --out own >/dev/null 2>&1 &&
	"$TORVEL" --bed r --makecor --corgrm --cormaf "[0,1]" --out own >/dev/null 2>&1)
for c in header noheader paired emma grm; do
	mkdir -p "$CASES/relatedness_read_$c/files"
	cp "$ALT" "$CASES/relatedness_read_$c/table.r.alt.cor"
done
cp "$T/own.empi.cor" "$CASES/relatedness_read_header/files/own.cor"
tail -n +2 "$T/own.empi.cor" >"$CASES/relatedness_read_noheader/files/own.cor"
# The paired form as the pedigree kinship writes it, both orders of some pairs.
awk 'NR == 1 { n = NF; for (i = 1; i <= n; i++) id[i] = $i; print "SAMP1\tSAMP2\tKINSHIP2"; next }
     { r = NR - 1; for (c = 1; c <= r; c++) printf "%s\t%s\t%s\n", (c % 2 ? id[r] : id[c]), (c % 2 ? id[c] : id[r]), $c }' \
	"$T/own.empi.cor" >"$CASES/relatedness_read_paired/files/own.pair"
cp "$T/own.kin" "$CASES/relatedness_read_emma/files/own.kin"
cp "$T/own.grm.bin" "$T/own.grm.id" "$CASES/relatedness_read_grm/files/"

# plink's own GRM trio: the expected "alt.cor" is its values, read here by
# od, the reader under test not involved.
od -An -v -f -w4 "$T/p.grm.bin" | awk -v ids="$T/p.grm.id" '
	BEGIN { while ((getline l < ids) > 0) { split(l, f, "\t"); n++; iid[n] = f[2] } }
	{ k++; val[k] = $1 }
	END { for (i = 1; i <= n; i++) printf "%s\t", iid[i]; printf "\n"
	      for (i = 1; i <= n; i++) { for (j = 1; j <= n; j++) { a = i > j ? i : j; b = i > j ? j : i
	          printf "%g\t", val[a * (a - 1) / 2 + b] } printf "\n" } }' \
	>"$CASES/relatedness_grm_read/table.r.alt.cor"

# --- --freq blue ---------------------------------------------------------------------
# Under --indep pHat is half the mean code of the allele the program writes
# as MINOR over the observed calls; pObs its founder frequency.  With a
# relatedness file, pHat is the estimator computed in R from that file.
(cd "$T" && "$TORVEL" --bed r --freq blue --indep --out fb >/dev/null 2>&1)
mkdir -p "$CASES/relatedness_freq_blue_indep" "$CASES/relatedness_freq_blue_cor/files"
awk 'FILENAME ~ /estimated/ { if (FNR > 1) { minor[FNR - 1] = $4; major[FNR - 1] = $3; chr[FNR - 1] = $1; snp[FNR - 1] = $2 }; next }
     FILENAME ~ /\.map$/ { nv++; next }
     { founder = $3 == "0" && $4 == "0"
       for (v = 1; v <= nv; v++) { x = $(5 + 2 * v); y = $(6 + 2 * v); if (x == "0") continue
         c = (x == minor[v]) + (y == minor[v]); s[v] += c; n[v]++; if (founder) { fs[v] += c; fn[v]++ } } }
     END { print "CHR\tSNP\tMAJOR\tMINOR\tpHat\tpObs"
           for (v = 1; v <= nv; v++) printf "%s\t%s\t%s\t%s\t%g\t%g\n", chr[v], snp[v], major[v], minor[v], s[v] / (2 * n[v]), fs[v] / (2 * fn[v]) }' \
	"$T/fb.estimated.maf" "$T/r.map" "$T/r.ped" >"$CASES/relatedness_freq_blue_indep/table.r.estimated.maf"
# The relatedness file is the program's empirical matrix of the dataset,
# whose inverse weights every sample (a pedigree kinship would weight the
# founders only).
cp "$T/own.empi.cor" "$CASES/relatedness_freq_blue_cor/files/kin.cor"
(cd "$T" && cp "$CASES/relatedness_freq_blue_cor/files/kin.cor" . && "$TORVEL" --bed r --freq blue --cor kin.cor --out fc >/dev/null 2>&1)
Rscript - "$T" "$CASES/relatedness_freq_blue_cor/table.r.estimated.maf" <<'RSCRIPT'
args <- commandArgs(TRUE); d <- args[1]
K <- as.matrix(read.table(file.path(d, "kin.cor"), header = TRUE, check.names = FALSE))
ped <- read.table(file.path(d, "r.ped"), colClasses = "character")
out <- read.table(file.path(d, "fc.estimated.maf"), header = TRUE, colClasses = "character")
w <- rowSums(solve(K))
founder <- ped[, 3] == "0" & ped[, 4] == "0"
ph <- po <- numeric(nrow(out))
for (v in seq_len(nrow(out))) {
	a <- ped[, 5 + 2 * v]; b <- ped[, 6 + 2 * v]; obs <- a != "0"
	x <- (a == out$MINOR[v]) + (b == out$MINOR[v])
	ph[v] <- 0.5 * sum(w[obs] * x[obs]) / sum(w[obs])
	po[v] <- sum(x[obs & founder]) / (2 * sum(obs & founder))
}
res <- data.frame(CHR = out$CHR, SNP = out$SNP, MAJOR = out$MAJOR, MINOR = out$MINOR,
                  pHat = sprintf("%.10g", ph), pObs = sprintf("%.10g", po))
write.table(res, args[2], sep = "\t", quote = FALSE, row.names = FALSE)
RSCRIPT

# --- Thread count ----------------------------------------------------------------------
# "empi.cor" of a --thread 4 run must equal, character for character, that of
# a --thread 1 run.
mkdir -p "$CASES/relatedness_threads_identical"
(cd "$T" && "$TORVEL" --bed r --makecor --thread 1 --out one >/dev/null 2>&1)
cp "$T/one.empi.cor" "$CASES/relatedness_threads_identical/table.r.empi.cor"

# --- Broken EMMA_KIN files -------------------------------------------------------------
# Cut short; a sample count far beyond the file; the last sample renamed.
for c in emma_short emma_count emma_absent; do mkdir -p "$CASES/relatedness_read_$c/files"; done
head -c 100 "$T/own.kin" >"$CASES/relatedness_read_emma_short/files/x.kin"
printf 'EMMA_KIN\377\377\377\177\0\0\0\0' >"$CASES/relatedness_read_emma_count/files/x.kin"
LC_ALL=C perl -0777 -pe 's/F12_4\z/Z12_4/' "$T/own.kin" >"$CASES/relatedness_read_emma_absent/files/x.kin"

# --- --cordiag1 ---------------------------------------------------------------------
# plink's matrix with every diagonal value below 1 raised to 1.
mkdir -p "$CASES/relatedness_cordiag1"
awk 'NR == 1 { print; next } { r = NR - 1; for (i = 1; i < NF || (i == NF && $i != ""); i++) { x = $i; if (i == r && x + 0 < 1) x = sprintf("%.10e", 1); printf "%s\t", x } printf "\n" }' \
	FS='\t' "$MATRIX" >"$CASES/relatedness_cordiag1/table.r.empi.cor"

# --- EMMA_KIN in another sample order ----------------------------------------------
# The program's "kin" rewritten with its samples in reverse order: placed by
# ID, it gives the same matrix.
mkdir -p "$CASES/relatedness_read_emma_order/files"
cp "$ALT" "$CASES/relatedness_read_emma_order/table.r.alt.cor"
python3 - "$T/own.kin" "$CASES/relatedness_read_emma_order/files/rev.kin" <<'PYTHON'
import struct, sys
b = open(sys.argv[1], 'rb').read()
n = struct.unpack_from('<i', b, 8)[0]
R = [[0.0] * n for _ in range(n)]
off = 16
for i in range(n):
	for k in range(i + 1):
		R[i][i - k] = R[i - k][i] = struct.unpack_from('<d', b, off)[0]
		off += 8
off += 8
ids = []
for i in range(n):
	l = struct.unpack_from('<i', b, off)[0]
	ids.append(b[off + 4:off + 4 + l])
	off += 4 + l
p = list(reversed(range(n)))
out = b'EMMA_KIN' + struct.pack('<ii', n, 0)
for i in range(n):
	for k in range(i + 1):
		out += struct.pack('<d', R[p[i]][p[i - k]])
out += struct.pack('<d', 1.0)
for i in range(n):
	out += struct.pack('<i', len(ids[p[i]])) + ids[p[i]]
open(sys.argv[2], 'wb').write(out)
PYTHON
