#!/usr/bin/env bash
# Every calibration table of the manual is the output of its script:
#   check_calibration_tables.sh <source folder>
#
# The scripts (scripts/*_calibration.sh) take minutes, too long for the test
# command, so each one's output is kept in docs/calibration/<script>.txt as
# it printed it, and each table of the manual is formed here from that file
# and compared with the manual's, cell by cell.  A share of the output is
# rounded once, half up, to the digits of the table (a percentage to one
# decimal, a share to three, a ratio to the expected count to one); a range
# gives the lowest and the highest of the columns the table groups.  The row
# labels are the manual's; the data cells must be the output's.  So must the
# figures of the sentences that quote these outputs beside the tables (P_PEDCMC
# by its design columns, the larger study of few cases, the rule that chooses
# a cohort's relatedness in the README and the manual).  The X genes'
# figures of few cases, which the script prints in seconds, are checked
# against a run of it by cli.few_cases.
SRC=$(cd "$1" && pwd)
OUT=$SRC/docs/calibration
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# doc_rows <doc> <header>: the rows of the table under the header line (its
# first cells; the table may be indented, as in a list), one a line, the
# cells trimmed and separated by tabs.
doc_rows() {
	awk -v head="$2" '{ sub(/^ +/, "") } index($0, head) == 1 { on = 1; next } on && !/^\|/ { exit }
		on && !/^\| *-/ { n = split($0, c, "|"); line = ""
			for (i = 2; i < n; i++) { gsub(/^ +| +$/, "", c[i]); line = line (i > 2 ? "\t" : "") c[i] }
			print line }' "$1"
}

# compare <name> <doc> <header> <label cells> <expected rows file>: the data
# cells of each row of the manual's table (after its label cells) against
# the rows formed from the output.
compare() {
	local name=$1 doc=$2 header=$3 labels=$4 want=$5
	doc_rows "$SRC/docs/$doc" "$header" | cut -f$((labels + 1))- >"$WORK/$name.doc"
	if [ ! -s "$WORK/$name.doc" ]; then
		fail "$name: the table [$header] of docs/$doc is not found"
	elif [ ! -s "$want" ]; then
		fail "$name: no row is formed from its output"
	elif cmp -s "$WORK/$name.doc" "$want"; then
		echo "ok: $name: the $(wc -l <"$want") rows of docs/$doc are the output's"
	else
		fail "$name: docs/$doc differs from the output (the manual's cells, then the output's):"
		paste -d'\n' "$WORK/$name.doc" "$want" | awk 'NR % 2 { d = $0; next } d != $0 { print "  row " NR / 2 ": " d; print "  out   : " $0 }'
	fi
}

# The rounding of every table: r(v, d) rounds v half up to d decimals; pct
# gives a share as a percentage of one decimal; rng a range over values.
ROUND='
function r(v, d,   f) { f = 10 ^ d; return sprintf("%." d "f", int(v * f + 0.5 + 1e-9) / f) }
function pct(v) { return r(100 * v, 1) "%" }
function rng(lo, hi) { return lo == hi ? lo : lo "-" hi }
function lowest(a, b) { return a == "" || b + 0 < a + 0 ? b : a }
function highest(a, b) { return a == "" || b + 0 > a + 0 ? b : a }
'

# --- CMC's carriers by the gap (docs/gene-tests.md) ----------------------------------------
# Output rows: study, relatedness, |z| bin, genes, p-values, NA for the gap,
# NA, below 0.05 ("-" without a p-value), predicted below 0.05.
awk -F'\t' "$ROUND"'
	NF == 9 && $3 != "|z|" { k = $1 "|" $2 "|" $3; genes[k] = $4; below[k] = $8; pred[k] = $9 }
	END {
		nb = split("below 2|2 to 4|4 to 6|6 to 10|10 to 30|30 and above", B, "|")
		nr = split("twins|kinship twins|hybrid twins|estimated nuclear|kinship nuclear|hybrid nuclear|estimated", R, " ")
		for (i = 1; i <= nr; i++) {
			line = ""
			for (j = 1; j <= nb; j++) {
				k = R[i] "|" B[j]
				line = line (j > 1 ? "\t" : "") genes[k] ": " (below[k] == "-" ? "NA" : pct(below[k])) " (" pct(pred[k]) ")"
			}
			print line
		}
	}' "$OUT/carrier_gap_calibration.txt" >"$WORK/gap.want"
compare carrier_gap gene-tests.md "| study, relatedness |" 1 "$WORK/gap.want"

# --- CMC against collapsing (docs/gene-tests.md) ---------------------------------------------
# Output rows: study, column, genes x traits, p-values, below 0.05, 0.01,
# 0.001; then the share below 0.05 that the genotypes predict.
awk -F'\t' "$ROUND"'
	/^study\tbelow 0.05 as the genotypes predict/ { predicted = 1; next }
	predicted && NF == 3 { pred[$1] = pct($2); next }
	NF == 7 && $2 ~ /^P_/ { k = $1 "|" $2; n[k] = $4; a[k] = $5; b[k] = $6 }
	function cell(k) { return n[k] ? pct(a[k]) " / " pct(b[k]) : "NA (every gene, one WARNING)" }
	END {
		nr = split("twins families heritable unrelated structured.estimated structured.referencegrm structured.centredgrm", S, " ")
		for (i = 1; i <= nr; i++)
			print cell(S[i] "|P_CMC") "\t" cell(S[i] "|P_CLP") "\t" cell(S[i] "|P_SKATO") "\t" pred[S[i]]
	}' "$OUT/cmc_calibration.txt" >"$WORK/cmc.want"
compare cmc gene-tests.md "| study | relatedness | P_CMC |" 2 "$WORK/cmc.want"

# --- Every column under every relatedness, from the test command (docs/gene-tests.md) ----------
# Output (tests/cli/check_null_calibration.sh, docs/calibration/null_calibration.txt):
# the relatednesses with their WARNING of sampling noise; per relatedness
# and column the p-values, shares below 0.05 and 0.01, the smallest and the
# band ("P_CLP <share>" for P_CMC under a relatedness with that WARNING);
# per relatedness the genes, those with P_CMC and those without it by reason.
awk -F'\t' "$ROUND"'
	NF == 4 && $4 ~ /^(yes|no)$/ { warn[$1] = $4; next }
	NF == 9 && $2 ~ /^P_/ {
		v = pct($4); k = $1 "|" $2; share[k] = v
		if ($7 ~ /^P_CLP /) { split($7, c, " "); same[$1] = pct(c[2]) }
		g = $2 == "P_CLP" || $2 == "P_BURDEN" ? "burden" : $2 ~ /^P_(SKAT|SKATO|CALPHA)$/ ? "kernel" : $2 ~ /^P_(BDPG|KNPG)$/ ? "pedgene" : ""
		if (g != "") { lo[$1, g] = lowest(lo[$1, g], v); hi[$1, g] = highest(hi[$1, g], v) }
		next
	}
	NF == 9 && $2 ~ /^[0-9]+$/ {
		split("for the constant vector|for every founder or none|for a outside 0 to 1|for the gap|for a (1 - a) beyond 1.1 of the pedigree\x27s|other", R, "|")
		cell = ($2 - $3) " of " $2; sep = ": "
		for (i = 4; i <= 9; i++) if ($i > 0) { cell = cell sep $i " " R[i - 3]; sep = ", " }
		without[$1] = cell
	}
	function range(f, g) { return (f, g) in lo ? rng(lo[f, g], hi[f, g]) : "not run" }
	END {
		n = split("kinship estimate hybrid grm twins twins_grm", F, " ")
		for (i = 1; i <= n; i++) {
			f = F[i]; cmc = share[f "|P_CMC"] (f in same ? " (P_CLP " same[f] " on those genes)" : "")
			print warn[f] "\t" without[f] "\t" cmc "\t" range(f, "burden") "\t" range(f, "kernel") "\t" range(f, "pedgene")
		}
	}' "$OUT/null_calibration.txt" >"$WORK/null.want"
compare null_calibration gene-tests.md "| relatedness | sampling noise WARNING |" 1 "$WORK/null.want"

# --- The relatedness of family studies, and the cohort (docs/relatedness.md) -------------------
# Output rows: study, relatedness, column, p-values, below 0.05, below 0.01.
share_pair() { # <output> <rows> <relatednesses> <columns> (lists separated by ";"): per row
	# "below 0.05 / below 0.01" of each relatedness and column
	awk -F'\t' -v rows="$2" -v rels="$3" -v cols="$4" "$ROUND"'
		NF == 6 && $3 ~ /^P_/ { v[$1 "|" $2 "|" $3] = pct($5) " / " pct($6) }
		END {
			nr = split(rows, R, ";"); nl = split(rels, L, ";"); nc = split(cols, C, ";")
			for (i = 1; i <= nr; i++) {
				line = ""
				for (j = 1; j <= nl; j++) for (k = 1; k <= nc; k++) {
					s = R[i] "|" L[j] "|" C[k]
					line = line (line == "" ? "" : "\t") (s in v ? v[s] : "no output")
				}
				print line
			}
		}' "$1"
}
share_pair "$OUT/relatedness_calibration.txt" "nuclear;threegen;twins;unrelated" \
	"empirical2000;empirical10000;empirical40000;hybrid2000;hybrid10000;hybrid40000;kinship" P_SKAT >"$WORK/related.want"
compare relatedness relatedness.md "| study | samples | empirical, 2,000 markers |" 2 "$WORK/related.want"
for R in kinship empirical2000 empirical10000 empirical40000 "kinship, the pairs declared"; do
	share_pair "$OUT/relatedness_calibration.txt" cryptic "$R" "P_SKAT;P_SKATO;P_BURDEN"
done >"$WORK/cohort.want"
compare cohort relatedness.md "| relatedness | P_SKAT | P_SKATO | P_BURDEN |" 1 "$WORK/cohort.want"

# --- Kernel, burden, CMC and PEDCMC columns by the share of cases -----------------------------
# groups <output> <label field count> <rows> <share decimals of the output>:
# per row (the output's labels joined by "|", rows separated by ";") the
# range of the kernel columns (P_SKAT, P_CALPHA, P_SKATO, P_KNPG), the burden
# columns (P_CLP, P_BURDEN, P_BDPG), P_CMC and P_PEDCMC: the share below 0.05,
# and the times the expected count below 0.01 and 0.001 ("times" written in
# the first row).  Output rows: the labels, column, p-values, below 0.05,
# 0.01, 0.001.
groups() {
	awk -F'\t' -v labels="$2" -v rows="$3" "$ROUND"'
		function add(g, x, y, z) {
			lo[g, 1] = lowest(lo[g, 1], r(x, 3)); hi[g, 1] = highest(hi[g, 1], r(x, 3))
			lo[g, 2] = lowest(lo[g, 2], r(y / 0.01, 1)); hi[g, 2] = highest(hi[g, 2], r(y / 0.01, 1))
			lo[g, 3] = lowest(lo[g, 3], r(z / 0.001, 1)); hi[g, 3] = highest(hi[g, 3], r(z / 0.001, 1))
		}
		NF == labels + 5 && $(labels + 1) ~ /^P_[A-Z]+$/ {
			k = $1; for (i = 2; i <= labels; i++) k = k "|" $i
			c = $(labels + 1); x = $(labels + 3); y = $(labels + 4); z = $(labels + 5)
			if (c == "P_SKAT" || c == "P_CALPHA" || c == "P_SKATO" || c == "P_KNPG") add(k "|kernel", x, y, z)
			else if (c == "P_CLP" || c == "P_BURDEN" || c == "P_BDPG") add(k "|burden", x, y, z)
			else if (c == "P_CMC" || c == "P_PEDCMC") add(k "|" c, x, y, z)
		}
		END {
			nr = split(rows, R, ";"); split("kernel burden P_CMC P_PEDCMC", G, " ")
			for (i = 1; i <= nr; i++) {
				line = ""
				for (j = 1; j <= 4; j++) for (m = 1; m <= 3; m++) {
					g = R[i] "|" G[j]
					cell = (g, m) in lo ? rng(lo[g, m], hi[g, m]) (m > 1 && i == 1 ? " times" : "") : "no output"
					line = line (line == "" ? "" : "\t") cell
				}
				print line
			}
		}' "$1"
}
groups "$OUT/case_fraction_calibration.txt" 1 \
	"famgenes 0.05;famgenes 0.075;famgenes 0.1;famgenes 0.15;famgenes 0.2;famgenes 0.25;famgenes 0.3" >"$WORK/few.want"
compare few_cases few-cases.md "| cases | kernel below 0.05 |" 1 "$WORK/few.want"
# The ascertainment script prints its labels "design model" in one field.
sed 's/^\([a-z]*\) \(mixed\|prevalence\)\t/\1\t\2\t/' "$OUT/ascertainment_calibration.txt" >"$WORK/ascertainment.txt"
groups "$WORK/ascertainment.txt" 2 \
	"one|mixed;one|prevalence;two|mixed;two|prevalence;random|mixed;random|prevalence" >"$WORK/ascertained.want"
compare ascertained ascertained-studies.md "| design | null model | kernel below 0.05 |" 2 "$WORK/ascertained.want"

# The sentences that give the script's other figures: P_PEDCMC by its design
# columns (PEDdf), and the study of families as they come and of unrelated
# samples in docs/few-cases.md, whose burden columns are P_CMC's beside the
# table's.  Each figure rounded as the tables'.
triple() { # <label> <groups (";")>: per group "share, times and times"
	awk -F'\t' -v label="$1" -v groups="$2" "$ROUND"'
		function add(g, x, y, z) {
			lo[g, 1] = lowest(lo[g, 1], r(x, 3)); hi[g, 1] = highest(hi[g, 1], r(x, 3))
			lo[g, 2] = lowest(lo[g, 2], r(y / 0.01, 1)); hi[g, 2] = highest(hi[g, 2], r(y / 0.01, 1))
			lo[g, 3] = lowest(lo[g, 3], r(z / 0.001, 1)); hi[g, 3] = highest(hi[g, 3], r(z / 0.001, 1))
		}
		$1 == label && NF == 6 {
			c = $2; x = $4; y = $5; z = $6
			if (c == "P_SKAT" || c == "P_CALPHA" || c == "P_SKATO" || c == "P_KNPG") add("kernel", x, y, z)
			else if (c == "P_CLP" || c == "P_BURDEN" || c == "P_BDPG" || c == "P_CMC") add("burden", x, y, z)
			else add(c, x, y, z)
		}
		END { n = split(groups, G, ";"); for (i = 1; i <= n; i++) print rng(lo[G[i], 1], hi[G[i], 1]) "|" rng(lo[G[i], 2], hi[G[i], 2]) "|" rng(lo[G[i], 3], hi[G[i], 3]) }' \
		"$OUT/ascertainment_calibration.txt"
}
flat() { tr '\n' ' ' <"$SRC/docs/$1" | sed 's/  */ /g'; }
{ read -r A; read -r B; read -r C; } < <(triple "one mixed" "P_PEDCMC[PEDdf 1-5];P_PEDCMC[PEDdf 6-10];P_PEDCMC[PEDdf 11-15]")
IFS='|' read -r a1 a2 a3 <<<"$A"; IFS='|' read -r b1 b2 b3 <<<"$B"; IFS='|' read -r c1 c2 c3 <<<"$C"
WANT="genes of 1 to 5 columns give $a1 below 0.05, $a2 times the expected count below 0.01 and $a3 times below 0.001, those of 6 to 10 columns $b1, $b2 and $b3 times, those of 11 to 15 columns $c1, $c2 and $c3 times"
flat ascertained-studies.md | grep -qF -- "$WANT" && echo "ok: ascertained: P_PEDCMC by its design columns is the output's" ||
	fail "ascertained: docs/ascertained-studies.md does not say, as the output gives: $WANT"
{ read -r P; read -r K; read -r U; } < <(triple "random mixed" "P_PEDCMC;kernel;burden")
{ read -r Q; read -r L; read -r V; } < <(triple "unrelated mixed" "P_PEDCMC;kernel;burden")
IFS='|' read -r p1 p2 p3 <<<"$P"; IFS='|' read -r k1 k2 k3 <<<"$K"; IFS='|' read -r u1 u2 u3 <<<"$U"
IFS='|' read -r q1 q2 q3 <<<"$Q"; IFS='|' read -r l1 l2 l3 <<<"$L"; IFS='|' read -r v1 v2 v3 <<<"$V"
WANT="P_PEDCMC gives $p1 below 0.05, $p2 times the expected count below 0.01 and $p3 times below 0.001, the kernel columns $k1, $k2 and $k3 times, the burden columns $u1, $u2 and $u3 times; on 1,100 unrelated samples P_PEDCMC gives $q1, $q2 and $q3 times, the kernel columns $l1, $l2 and $l3 times, the burden columns $v1, $v2 and $v3 times"
flat few-cases.md | grep -qF -- "$WANT" && echo "ok: few_cases: the larger study's figures are the output's" ||
	fail "few_cases: docs/few-cases.md does not say, as the output gives: $WANT"

# --- Wrong and missing calls, autosomal and X genes (docs/choosing-the-test.md) ---------------
# Output rows: study, band, calling, run, column, p-values, below 0.05, the
# times below 0.01 and 0.001.  A cell: the range of the runs' columns that it
# names ("run:column"), "/" between the cells of one table cell; an X gene's
# own test must give --skato's range.
# A name ending in "*" takes every column of that stem (a grid's P_TORVELXB_d).
calls() { # <band> <callings> <cells: ";" between table cells, "/" within, "," between the columns of a range>
	awk -F'\t' -v band="$1" -v callings="$2" -v cells="$3" "$ROUND"'
		NF == 9 && $2 == band { col = $5; k = $1 "|" $3 "|" $4 ":" col; v[k] = r($7, 3)
			sub(/_[0-9.]+$/, "", col); sub(/_R[12]$/, "_R", col); g = $1 "|" $3 "|" $4 ":" col "*"
			lo[g] = lowest(lo[g], r($7, 3)); hi[g] = highest(hi[g], r($7, 3)) }
		function range(k, list,   n, L, i, a, b, x) {
			n = split(list, L, ","); a = b = ""
			for (i = 1; i <= n; i++) {
				x = k "|" L[i]
				if (L[i] ~ /\*$/) { if (!(x in lo)) return "no output"; a = lowest(a, lo[x]); b = highest(b, hi[x]) }
				else { if (!(x in v)) return "no output"; a = lowest(a, v[x]); b = highest(b, v[x]) }
			}
			return rng(a, b)
		}
		END {
			ns = split("twins nuclear threegen", S, " "); nc = split(callings, C, " "); nt = split(cells, T, ";")
			for (s = 1; s <= ns; s++) for (c = 1; c <= nc; c++) {
				k = S[s] "|" C[c]; if (!((k "|own:P_SKAT") in v)) continue
				line = ""
				for (i = 1; i <= nt; i++) {
					np = split(T[i], P, "/"); cell = ""
					for (j = 1; j <= np; j++) cell = cell (j > 1 ? " / " : "") range(k, P[j])
					line = line (i > 1 ? "\t" : "") cell
				}
				print line
			}
		}' "$OUT/genotype_error_calibration.txt"
}
calls rare "none wrong0.01% wrong0.1% missing1% both step0.01% step0.1%" \
	"own:P_CALPHA,own:P_BURDEN,own:P_SKATO;own:P_SKAT;own:P_CLP/own:P_CMC;own:P_BDPG/own:P_KNPG;skato:P_CALPHA,skato:P_BURDEN,skato:P_SKATO" \
	>"$WORK/calls.want"
compare wrong_calls choosing-the-test.md "| study | calls | own test (P_CALPHA, P_BURDEN, P_SKATO) | P_SKAT |" 2 "$WORK/calls.want"
calls xrare "none wrong0.01% wrong0.1% step0.1%" \
	"own:P_CALPHA,own:P_BURDEN,own:P_SKATO;own:P_SKAT;own:P_CLP/own:P_CMC;own:P_BDPG/own:P_KNPG;torvelx:P_TORVELXB*,torvelx:P_TORVELXC*,torvelx:P_TORVELXO*,torvelx:P_TORVEL_R*" \
	>"$WORK/xcalls.want"
compare wrong_calls_x choosing-the-test.md "| study | calls | own test (P_CALPHA, P_BURDEN, P_SKATO) = \`--skato\` |" 2 "$WORK/xcalls.want"
# On X genes --skato alone gives the own test's columns: their ranges agree.
calls xrare "none wrong0.01% wrong0.1% step0.1%" "skato:P_CALPHA,skato:P_BURDEN,skato:P_SKATO" >"$WORK/xskato.txt"
cut -f1 "$WORK/xcalls.want" | cmp -s - "$WORK/xskato.txt" ||
	fail "wrong_calls_x: on X genes --skato's columns do not give the own test's range"

# --- GRMs of few markers (docs/choosing-the-test.md) -----------------------------------------
# Output rows: GRM markers, traits' GRM, run, column, p-values, below 0.05,
# times below 0.01 and 0.001; the manual's rows in the script's order of cells.
awk -F'\t' "$ROUND"'
	NF == 8 && $1 ~ /^[0-9]+$/ { v[$1 "|" $2 "|" $3 "|" $4] = r($6, 3) }
	function range(k, list,   n, L, i, a, b) {
		n = split(list, L, " "); a = b = ""
		for (i = 1; i <= n; i++) { if (!((k "|" L[i]) in v)) return "no output"; a = lowest(a, v[k "|" L[i]]); b = highest(b, v[k "|" L[i]]) }
		return rng(a, b)
	}
	END {
		n = split("30000|30000 10000|10000 10000|30000 3000|3000 3000|30000 1000|1000 1000|30000", G, " ")
		for (i = 1; i <= n; i++)
			print range(G[i] "|own", "P_CALPHA P_BURDEN P_SKATO") "\t" range(G[i] "|own", "P_SKAT") "\t" range(G[i] "|own", "P_CLP") "\t" \
				range(G[i] "|own", "P_BDPG") " / " range(G[i] "|own", "P_KNPG") "\t" range(G[i] "|skato", "P_CALPHA P_BURDEN P_SKATO")
	}' "$OUT/grm_calibration.txt" >"$WORK/grm.want"
compare grm choosing-the-test.md "| GRM from | markers per sample | traits drawn from |" 3 "$WORK/grm.want"

# --- The rule that chooses a cohort's relatedness (README.md, docs/relatedness.md) -----------
# Its figures are P_SKAT's shares below 0.05 of the relatedness study, and
# the GRM table's ranges at 10 markers per sample.
skat() { # <studies (";")> <relatedness>: the share, or the range "A% to B%" over the studies
	awk -F'\t' -v studies="$1" -v rel="$2" "$ROUND"'
		BEGIN { n = split(studies, S, ";"); for (i = 1; i <= n; i++) want[S[i]] = 1 }
		NF == 6 && ($1 in want) && $2 == rel && $3 == "P_SKAT" { v = pct($5); a = lowest(a, v); b = highest(b, v) }
		END { print a == b ? a : a " to " b }' "$OUT/relatedness_calibration.txt"
}
grm10() { # <run> <columns>: the range over both rows of the 10,000-marker GRM
	awk -F'\t' -v run="$1" -v cols="$2" "$ROUND"'
		BEGIN { n = split(cols, C, " "); for (i = 1; i <= n; i++) want[C[i]] = 1 }
		NF == 8 && $1 == 10000 && $3 == run && ($4 in want) { v = r($6, 3); a = lowest(a, v); b = highest(b, v) }
		END { print rng(a, b) }' "$OUT/grm_calibration.txt"
}
FAMILIES="nuclear;threegen;twins"
OWN10=$(grm10 own "P_CALPHA P_BURDEN P_SKATO")
SKATO10=$(grm10 skato "P_CALPHA P_BURDEN P_SKATO")
while IFS='|' read -r DOC WANT; do
	WANT=$(eval "echo \"$WANT\"")
	flat "$DOC" | grep -qF -- "$WANT" && echo "ok: $DOC: $WANT" || fail "$DOC does not say, as the outputs give: $WANT"
done <<-'FIGURES'
	../README.md|$(skat unrelated kinship) under the identity; the estimate from 3.3 markers per sample $(skat unrelated empirical2000), from 17 per sample $(skat unrelated empirical10000)
	../README.md|$(skat cryptic empirical40000) from 50 markers per sample, where the identity gives $(skat cryptic kinship)
	../README.md|$(skat cryptic empirical10000) from 12.5 per sample; in a GRM of 10 markers per sample the own test's columns give $OWN10 below 0.05 and \`--skato\`'s $SKATO10
	../README.md|$(skat cryptic empirical2000) from 2.5 markers per sample, $(skat cryptic kinship) under the identity
	relatedness.md|identity gives $(skat unrelated kinship), the estimate $(skat unrelated empirical2000) from 3.3 markers per sample, $(skat unrelated empirical10000) from 17 and $(skat unrelated empirical40000) from 67
	relatedness.md|gives $(skat cryptic empirical40000) from 50 markers per sample, where the identity gives $(skat cryptic kinship); in the family studies of the table above $(skat $FAMILIES empirical40000) from 44 to 71
	relatedness.md|($(skat cryptic empirical10000) from 12.5 markers per sample in the cohort; $(skat $FAMILIES empirical10000) from 11 to 18 per sample
	relatedness.md|they gave $SKATO10 below 0.05 where the own test's columns gave $OWN10
	relatedness.md|($(skat cryptic empirical2000) from 2.5 markers per sample in the cohort, where the identity gives $(skat cryptic kinship); $(skat $FAMILIES empirical2000) from 2.2 to 3.6
FIGURES

exit $FAIL
