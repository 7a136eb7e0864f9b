#!/usr/bin/env bash
# Self-test of the golden-case harness: harness_selftest.sh <torvel binary> <check>
#                                        harness_selftest.sh --list
# Runs the case freq_founders, whose r.founders.maf is a whole table (a header
# and 14 variants), on a copy of the case folder changed as <check> says, and
# asserts that run_case.sh fails and names the difference, or passes where the
# change is within the tolerance.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
BASE=$HERE/cases/freq_founders
TABLE=table.r.founders.maf

# check | edit of the expected table (awk program, "" for none) | the harness's
#   failure message, or "pass"
CHECKS=$(
	cat <<'EOF'
unchanged||pass
output_gains_a_row|NR < 15|has 15 rows, expected 14
output_gains_a_row_inside|NR != 8|row 8 column 2: "v07", expected "v08"
output_loses_a_row|{ print } NR == 15 { print }|missing row 16
rows_in_another_order|NR == 3 { keep = $0; next } { print } NR == 4 { print keep }|row 3 column 2: "v02", expected "v03"
number_beyond_tolerance|NR == 3 { sub(/0[.]416667/, "0.41667") } { print }|row 3 column 5: 0.416667, expected 0.41667
count_changed|NR == 3 { sub(/\t7\t/, "\t8\t") } { print }|row 3 column 6: 7, expected 8
number_within_tolerance|NR == 3 { sub(/0[.]416667/, "0.4166668") } { print }|pass
case_tolerance|NR == 3 { sub(/0[.]416667/, "0.41667") } { print }|pass
column_tolerance|NR == 3 { sub(/0[.]416667/, "0.41667") } { print }|pass
column_tolerance_other_column|NR == 3 { sub(/\t7\t5\t/, "\t7.00001\t5\t") } { print }|row 3 column 6: 7, expected 7.00001
output_gains_a_column|NR == 4 { sub(/\t[^\t]*$/, "") } { print }|row 4: 8 columns, expected 7
output_loses_a_column|NR == 4 { $0 = $0 "\t0" } { print }|row 4: 8 columns, expected 9
text_changed|NR == 2 { sub(/\tG\t/, "\tA\t") } { print }|row 2 column 4: "G", expected "A"
number_where_na_expected|NR == 2 { sub(/0[.]25/, "NA") } { print }|row 2 column 5: "0.25", expected "NA"
separator_changed|NR == 2 { sub(/\t/, " ") } { print }|row 2: separator after column 1 differs
last_newline_missing|{ printf "%s%s", (NR > 1 ? "\n" : ""), $0 }|the last line ends differently
output_not_compressed||output file r.founders.maf is not gzip-compressed
output_not_written||output file r.none.maf was not written
shared_data_missing||shared data nowhere does not exist
EOF
)

if [ "${1:-}" = --list ]; then
	printf '%s\n' "$CHECKS" | cut -d'|' -f1
	exit 0
fi
BIN=$1
CHECK=$2
ROW=$(printf '%s\n' "$CHECKS" | awk -F'|' -v c="$CHECK" '$1 == c')
[ -n "$ROW" ] || { echo "unknown check $CHECK"; exit 2; }
EDIT=$(printf '%s' "$ROW" | cut -d'|' -f2)
WANT=$(printf '%s' "$ROW" | cut -d'|' -f3)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
CASE=$WORK/$CHECK
cp -r "$BASE" "$CASE"
[ -n "$EDIT" ] && awk "$EDIT" "$BASE/$TABLE" >"$CASE/$TABLE"
case $CHECK in
case_tolerance) echo 1e-4 >"$CASE/tolerance" ;;
column_tolerance | column_tolerance_other_column) printf '1e-6\nMAF 1e-4\n' >"$CASE/tolerance" ;;
output_not_compressed) echo r.founders.maf >"$CASE/gzip" ;;
output_not_written) cp "$BASE/$TABLE" "$CASE/table.r.none.maf" ;;
shared_data_missing) echo nowhere >>"$CASE/data" ;;
esac
# The harness finds the shared data beside itself: run it from its own folder.
bash "$HERE/run_case.sh" "$BIN" "$CASE" >"$WORK/out" 2>&1
RC=$?
if [ "$WANT" = pass ]; then
	[ $RC = 0 ] && exit 0
	echo "the harness failed a case it should pass:"
	cat "$WORK/out"
	exit 1
fi
if [ $RC = 0 ]; then
	echo "the harness passed a case it should fail ($CHECK)"
	exit 1
fi
grep -qF -- "$WANT" "$WORK/out" && exit 0
echo "the harness failed without naming the difference \"$WANT\":"
cat "$WORK/out"
exit 1
