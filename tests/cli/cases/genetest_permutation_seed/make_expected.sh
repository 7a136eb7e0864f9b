#!/bin/sh
# Builds the expected "gene.res" of this case and of genetest_permutation_threads:
# the shared dataset "famgenes" with the binary trait B coded by --prevalence,
# every test of the gene loop, and the permutation tests' case sets drawn from
# --seed 11 (each gene's generator seeded from the seed and the gene's name), so
# no other program can give them; the table is the program's own output
# (torvel binary as the first argument), taken only when:
#   - every column the R reference of genetest_pedcmc_prevalence holds (the
#     counts, CMC, collapsing, pedgene, PEDCMC) agrees with it;
#   - every P_KBAC is a multiple of 1/1001, and GENE151, which no case or
#     control carries, has P_KBAC 1 and no weighted-sum statistic;
#   - runs with 1 and 4 threads, and a second run with the same seed, give the
#     same bytes, and another seed gives other permutation p-values.
set -eu
BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
REF=$HERE/../genetest_pedcmc_prevalence/table.r.gene.res
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cp "$HERE"/../../data/famgenes/* "$T/"
cd "$T"
ARGS="--bed f --sampvar f.pheno --pname B --cor f.cor --set genes.txt --genetest --prevalence 0.2 --kbac --wsum --pedgene --pedcmc --out r"
for run in a b; do "$BIN" $ARGS --seed 11 --thread 1 >/dev/null 2>&1; mv r.gene.res $run.res; done
"$BIN" $ARGS --seed 11 --thread 4 >/dev/null 2>&1; mv r.gene.res t4.res
"$BIN" $ARGS --seed 12 --thread 1 >/dev/null 2>&1; mv r.gene.res s12.res
cmp a.res b.res
cmp a.res t4.res
# The columns of the R reference, by name, within its tolerance (6 digits;
# P_KNPG within Davies' accuracy).
awk -F'\t' 'NR == FNR { if (FNR == 1) for (i = 1; i <= NF; i++) rc[$i] = i; else ref[FNR] = $0; next }
	FNR == 1 { for (i = 1; i <= NF; i++) name[i] = $i; next }
	{
		split(ref[FNR], r, "\t")
		for (i = 1; i <= NF; i++) {
			if (!(name[i] in rc)) continue
			e = r[rc[name[i]]]
			if ($i == e) continue
			d = $i - e; if (d < 0) d = -d
			tol = name[i] == "P_KNPG" ? 1e-4 : 1e-5 * (e < 0 ? -e : e)
			if (tol < 1e-12) tol = 1e-12
			if (e == "NA" || $i == "NA" || d > tol) { print "differs from R: " name[i] " row " FNR ": " $i " vs " e; bad = 1 }
		}
		for (i = 1; i <= NF; i++) if (name[i] == "P_KBAC") {
			k = $i * 1001; if (k - int(k + 0.5) > 1e-3 || int(k + 0.5) - k > 1e-3) { print "P_KBAC not a multiple of 1/1001: " $i; bad = 1 }
			if ($2 == "GENE151" && $i != 1) { print "GENE151 P_KBAC " $i; bad = 1 }
		}
		for (i = 1; i <= NF; i++) if (name[i] == "STAT_WSUM" && $2 == "GENE151" && $i != "NA") { print "GENE151 STAT_WSUM " $i; bad = 1 }
	}
	END { exit bad }' "$REF" a.res
# Another seed changes the permutation p-values and nothing else.
if cmp -s a.res s12.res; then echo "another seed gave the same table" >&2; exit 1; fi
cp a.res "$HERE/table.r.gene.res"
cp a.res "$HERE/../genetest_permutation_threads/table.r.gene.res"
