#!/usr/bin/env bash
# A constant added to a covariate changes no result but the intercept:
# check_covariate_offset.sh <torvel binary>
#
# On the shared dataset famgenes (230 samples, its pedigree relatedness
# f.cor), a covariate of an age's spread (AGE = 40 + 10 Q2) as it is, plus
# 2e7 (as large as a date written 20190315) and plus 1e6, over the samples
# with every value:
#   - the gene tables of the default polygenic model (own test, SKAT,
#     pedgene), of SKAT-O of the quantitative trait, of --mthom under --nolmm
#     (least-squares residuals) and of --logistic agree with those of AGE;
#   - the estimates (poly.est.res) of the model and of --indep agree but for
#     the intercept beta_0 and its variance, which are those of the shifted
#     covariate on its own scale: R computes them by generalised least
#     squares at the run's sig2 and sig2g (QR of the whitened design), and
#     with lm() for --indep;
#   - the phenotype and covariate matrices of AGED plus 2e7 (--makepheno,
#     --makecov) read back as the sample-variable files to its estimates and
#     gene table, byte for byte.
# Skipped (77) where Rscript is not installed.
. "$(dirname "$0")/script_preamble.sh" "$1"
command -v Rscript >/dev/null || { echo "SKIP: Rscript is not installed"; exit 77; }
cp "$DATA"/famgenes/* "$WORK/"
cd "$WORK" || exit 1

# Q1, Q3 and B of the samples that have them and Q2 (the others without
# any), and a covariate of the spread of an age, AGE = 40 + 10 Q2, as it is
# and shifted, written with every digit of its three decimals.
awk 'NR == 1 { print "FID IID Q1 Q3 B AGE AGED AGEM"; next }
	{ if ($3 == -9 || $4 == -9 || $5 == -9 || $23 == -9) { print $1, $2, -9, -9, -9, -9, -9, -9; next }
	  a = 40 + 10 * $4
	  printf "%s %s %s %s %s %.3f %.3f %.3f\n", $1, $2, $3, $5, $23, a, a + 2e7, a + 1e6 }' f.pheno >o.pheno

BASE="--bed f --sampvar o.pheno --cor f.cor --set genes.txt --genetest"
# <name>|<arguments without the covariate>
RUNS="model|$BASE --pname Q1 --torvel --skat --pedgene
skato|$BASE --pname Q1 --skato --skat
nolmm|$BASE --pname Q1,Q3 --nolmm --mthom --skat
logistic|$BASE --pname B --logistic --skat
indep|--bed f --sampvar o.pheno --pname Q1 --indep --heritability"

# same <a> <b>: the same rows and cells, numbers within 1e-6 relative (1e-12
# absolute), other cells equal as text; rows whose first cell is in SKIP are
# left out.
same() {
	awk -F'\t' -v ref="$1" -v skip="${SKIP:-}" '
		function num(x) { return x ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
		BEGIN { n = split(skip, s, " "); for (i = 1; i <= n; i++) skipped[s[i]] = 1 }
		{
			if ((getline e < ref) <= 0) { print "more rows than " ref; bad = 1; exit }
			m = split(e, E, "\t")
			if (E[1] in skipped) next
			if (m != NF) { printf "row %d: %d cells, expected %d\n", NR, NF, m; bad = 1; exit }
			for (i = 1; i <= NF; i++) {
				if (num($i) && num(E[i])) {
					d = $i - E[i]; if (d < 0) d = -d
					t = E[i] < 0 ? -E[i] : E[i]
					if (d > 1e-6 * t && d > 1e-12) { printf "row %d cell %d: %s, expected %s\n", NR, i, $i, E[i]; bad = 1 }
				} else if ($i != E[i]) { printf "row %d cell %d: %s, expected %s\n", NR, i, $i, E[i]; bad = 1 }
			}
		}
		END { if ((getline e < ref) > 0) { print "fewer rows than " ref; bad = 1 }; exit bad }' "$2"
}

while IFS='|' read -r NAME ARGS; do
	for COV in AGE AGED AGEM; do
		# shellcheck disable=SC2086
		"$BIN" $ARGS --cname $COV --out "$NAME.$COV" >/dev/null 2>"$NAME.$COV.err" ||
			fail "$NAME with $COV: exit status $?: $(grep -v '^---' "$NAME.$COV.err" | tail -1)"
	done
	for COV in AGED AGEM; do
		if [ -f "$NAME.AGE.gene.res" ] && [ -f "$NAME.$COV.gene.res" ]; then
			OUT=$(same "$NAME.AGE.gene.res" "$NAME.$COV.gene.res") || fail "$NAME: gene.res with $COV differs from AGE's: $OUT"
		fi
		if [ -f "$NAME.AGE.poly.est.res" ] && [ -f "$NAME.$COV.poly.est.res" ]; then
			OUT=$(SKIP="FIXED_EFFECTS beta_0 Var(beta_0)" same "$NAME.AGE.poly.est.res" "$NAME.$COV.poly.est.res") ||
				fail "$NAME: poly.est.res with $COV differs from AGE's beyond the intercept: $OUT"
		fi
	done
done <<<"$RUNS"
[ -f model.AGE.gene.res ] && [ -f model.AGE.poly.est.res ] && [ -f indep.AGE.poly.est.res ] ||
	fail "the runs wrote no gene table or estimates to compare"

# The phenotype and covariate matrices read back: those of AGED (--makepheno,
# --makecov), given back as the sample-variable files, give the estimates and
# the gene table of AGED itself, byte for byte (every digit of 20000045.123
# is written, not six).
"$BIN" --bed f --sampvar o.pheno --pname Q1 --cname AGED --makepheno --makecov --out mats >/dev/null 2>mats.err ||
	fail "the matrices of AGED cannot be written: $(grep -v '^---' mats.err | tail -1)"
"$BIN" --bed f --sampvar mats.pheno.mat,mats.covar.mat --pname Q1 --cname AGED --cor f.cor --set genes.txt --genetest \
	--torvel --skat --pedgene --out readback >/dev/null 2>readback.err ||
	fail "the matrices of AGED do not read back: $(grep -v '^---' readback.err | tail -1)"
for F in poly.est.res gene.res; do
	cmp -s "model.AGED.$F" "readback.$F" ||
		fail "the matrices of AGED read back to another $F: $(diff "model.AGED.$F" "readback.$F" | sed -n 2p)"
done

# The fixed effects of the shifted covariates on their own scale, against R.
Rscript - <<'RCODE' || FAIL=1
bad <- FALSE
fail <- function(...) { cat("FAIL:", ..., "\n"); bad <<- TRUE }
ph <- read.table("o.pheno", header = TRUE, stringsAsFactors = FALSE)
ph <- ph[ph$Q1 != -9, ]
lines <- readLines("f.cor")
ids <- strsplit(lines[1], " ")[[1]]
K <- as.matrix(read.table(text = lines[-1]))
K <- K[match(ph$IID, ids), match(ph$IID, ids)]
est <- function(file) {
  if (!file.exists(file)) { fail(file, "was not written"); return(c()) }
  t <- read.table(file, header = TRUE, sep = "\t", row.names = 1, stringsAsFactors = FALSE)
  setNames(as.numeric(t[-(1:2), 1]), rownames(t)[-(1:2)])
}
near <- function(what, got, want) {
  if (!length(got)) return()
  if (!(abs(got - want) <= 1e-6 * abs(want))) fail(what, ":", format(got, digits = 17), "expected", format(want, digits = 17))
}
for (cov in c("AGED", "AGEM")) {
  X <- cbind(1, ph[[cov]]); y <- ph$Q1
  # The model: generalised least squares at the run's variances, by the QR
  # decomposition of the design whitened by V = sig2g K + sig2 I.
  e <- est(paste0("model.", cov, ".poly.est.res"))
  if (!length(e)) next
  L <- t(chol(e["sig2g"] * K + e["sig2"] * diag(nrow(K))))
  q <- qr(forwardsolve(L, X), tol = 1e-10)
  if (q$rank < 2) fail(cov, ": R's QR finds the design singular")
  b <- qr.coef(q, forwardsolve(L, y)); V <- chol2inv(qr.R(q))
  for (k in 0:1) {
    near(paste(cov, "model beta", k), e[sprintf("beta_%d", k)], b[k + 1])
    near(paste(cov, "model Var(beta)", k), e[sprintf("Var(beta_%d)", k)], V[k + 1, k + 1])
  }
  # --indep: lm(), its variances sig2 (X'X)^-1 at sig2 = RSS / (n - p).
  e <- est(paste0("indep.", cov, ".poly.est.res"))
  if (!length(e)) next
  m <- lm(y ~ ph[[cov]])
  if (any(is.na(coef(m)))) fail(cov, ": lm() finds the design singular")
  f <- summary(m)
  for (k in 0:1) {
    near(paste(cov, "indep beta", k), e[sprintf("beta_%d", k)], coef(f)[k + 1, 1])
    near(paste(cov, "indep Var(beta)", k), e[sprintf("Var(beta_%d)", k)], coef(f)[k + 1, 2]^2)
  }
}
if (bad) quit(status = 1)
RCODE

[ $FAIL -eq 0 ] && echo "PASS: a constant added to a covariate changes no gene table and no estimate but the intercept, which is R's"
exit $FAIL
