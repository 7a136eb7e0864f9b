#!/usr/bin/env bash
# Identities of the own family test's columns on every shared gene dataset:
# check_kernel_identities.sh <torvel binary>
#
# The SKAT-O group of the own test (--torvel) holds the kernel test at its
# first rho and the burden test at its last, so on every gene with a P_SKATO:
#   - P_BURDEN equals P_CLP (the collapsing test of the same weighted burden),
#   - STAT_SKAT / qlsUinv (the phenotype scale of the log; on a gene of
#     X-chromosome variants that of the X-chromosome model, which the log
#     gives too) equals STAT_CALPHA,
#   - RHO_SKATO is a value of the grid (the default one, or {0, 1} under
#     --skatondiv 2),
# within the six digits the table prints; and every gene whose P_CALPHA is
# exactly 1 (the floor of Liu's approximation) has a P_SKAT in the manual's
# range for such genes.  Datasets: famgenes (a
# quantitative trait with the null model fitted, and the binary trait by its
# prevalence), polyfam (600 samples in families, genes of eight consecutive
# variants), famx (its X-chromosome genes in the X-chromosome model),
# genesmall (unrelated samples) and the
# example study.
set -u
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
for d in famgenes polyfam famx genesmall; do cp "$HERE"/data/$d/* .; done
cp "$ROOT"/example/study.* "$ROOT"/example/genes.txt . 2>/dev/null; mv genes.txt study.genes
cp "$HERE"/data/famgenes/genes.txt f.genes
cp "$HERE"/data/genesmall/genes.txt s.genes
cp "$HERE"/data/famx/genes.txt x.genes
awk '{ g = int((NR - 1) / 8); line[g] = line[g] " " $2 } END { for (i = 0; i in line; i++) print "PG" i line[i] }' f.map >p.genes
FAIL=0

check() { # label grid options...
	local label=$1 grid=$2
	shift 2
	"$BIN" "$@" --genetest --torvel --skat --out "$label" >/dev/null 2>&1 ||
		{ echo "FAIL: $label did not run"; tail -5 "$label.log"; FAIL=1; return; }
	local qls qlsx
	qls=$(sed -n 's/.*qlsUinv vars = \([^ ]*\).*/\1/p' "$label.log")
	qlsx=$(sed -n 's/.*qlsUinv vars of X-chromosome genes = \([^ ]*\).*/\1/p' "$label.log")
	awk -F'\t' -v q="$qls" -v qx="$qlsx" -v grid="$grid" -v label="$label" '
		function near(a, b) { return (a - b) ^ 2 <= (1e-5 * b) ^ 2 + 1e-30 }
		BEGIN { n = split(grid, g, ",") }
		NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
		$c["P_SKATO"] != "NA" {
			rows++
			x += $1 == "X"
			s = $1 == "X" ? qx : q
			if (!near($c["P_BURDEN"], $c["P_CLP"])) { bad++; print "  " label " " $2 ": P_BURDEN " $c["P_BURDEN"] " P_CLP " $c["P_CLP"] }
			if (!near($c["STAT_SKAT"] / s, $c["STAT_CALPHA"]))
				{ bad++; print "  " label " " $2 ": STAT_SKAT/qlsUinv " $c["STAT_SKAT"] / s " STAT_CALPHA " $c["STAT_CALPHA"] }
			on = 0; for (i = 1; i <= n; i++) if ($c["RHO_SKATO"] + 0 == g[i] + 0) on = 1
			if (!on) { bad++; print "  " label " " $2 ": RHO_SKATO " $c["RHO_SKATO"] " is not on the grid" }
		}
		END { printf "%s: %d genes checked (%d on X)\n", label, rows, x; exit bad > 0 || rows == 0 }' "$label.gene.res" ||
		{ echo "FAIL: $label"; FAIL=1; }
}

DEFAULT=0,0.01,0.04,0.09,0.16,0.25,0.5,1
check famgenes_q "$DEFAULT" --bed f --sampvar f.pheno --pname Q5 --cname Q6 --kinship --set f.genes
check famgenes_b "$DEFAULT" --bed f --sampvar f.pheno --pname B --prevalence 0.3 --cor f.cor --set f.genes
check famgenes_ndiv2 0,1 --bed f --sampvar f.pheno --pname Q7 --kinship --set f.genes --skatondiv 2
check polyfam "$DEFAULT" --ped f.ped --map f.map --sampvar fv.txt --pname Y --cname C1 --cor Kped.cor.gz --set p.genes
check famx "$DEFAULT" --bed x --sampvar x.pheno --pname Q --nolmm --cor x.cor --set x.genes
check genesmall "$DEFAULT" --ped s.ped --map s.map --nolmm --indep --set s.genes
check study 0,1 --bed study --sampvar study.pheno --pname TRAIT --cname AGE --kinship --set study.genes --skatondiv 2

# P_CALPHA takes the tail of Liu's approximation, which starts above 0: the
# README gives the range of P_SKAT (the exact tail of the same statistic) on
# the genes whose P_CALPHA is exactly 1, and every such gene of these runs
# lies in it.
LOW=$(tr '\n' ' ' <"$ROOT/docs/output-tables.md" | grep -o 'P_CALPHA of exactly 1, [^|]*P_SKAT of the same gene lies between [0-9.]* and 1' |
	sed 's/.*lies between \([0-9.]*\) and 1/\1/')
if [ -z "$LOW" ]; then
	echo "FAIL: the manual does not say where P_CALPHA is exactly 1"
	FAIL=1
else
	awk -F'\t' -v low="$LOW" 'FNR == 1 { delete c; for (i = 1; i <= NF; i++) c[$i] = i; next }
		$c["P_CALPHA"] == 1 { k++; if ($c["P_SKAT"] + 0 < low + 0) { bad++; print "  " FILENAME " " $2 ": P_CALPHA 1, P_SKAT " $c["P_SKAT"] } }
		END { printf "%d genes with P_CALPHA exactly 1, P_SKAT at least %s\n", k, low; exit bad > 0 || k == 0 }' *.gene.res ||
		{ echo "FAIL: a gene has P_CALPHA 1 with P_SKAT below the manual's $LOW, or no gene has P_CALPHA 1"; FAIL=1; }
fi
exit $FAIL
