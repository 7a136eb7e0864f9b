#!/usr/bin/env bash
# No expected result table holds a non-finite value:
# check_golden_finite.sh <tests/cli folder>
#
# Every expected gene.res, scoretest.res, poly.est.res, frequency (.maf) and
# Hardy-Weinberg (.hwe) table of the golden cases (table.<name> and
# file.<name> of a case folder) and of the shared data (data/*/expected)
# is read field by field (fields are separated by spaces and tabs; a "re:"
# prefix of a file.<name> line is dropped); a field "inf", "-inf", "nan" or
# "-nan" fails the check, named by file and line.  A statistic or p-value
# that is not finite is a fault of the program, not a result to keep.
set -u
CLI=$(cd "$1" && pwd)
FAIL=0
N_FILES=0
while IFS= read -r -d '' path; do
	N_FILES=$((N_FILES + 1))
	awk -v F="${path#"$CLI"/}" '
		{ line = $0; sub(/^re:/, "", line); n = split(line, cell, /[ \t]+/)
		  for (i = 1; i <= n; i++)
			if (cell[i] ~ /^-?(inf|nan)$/) { printf "FAIL: %s line %d field %d: %s\n", F, FNR, i, cell[i]; bad = 1 } }
		END { exit bad }' "$path" || FAIL=1
done < <(find "$CLI/cases" "$CLI"/data/*/expected -type f \
	\( -name '*gene.res' -o -name '*gene.res.gz' -o -name '*scoretest.res' -o -name '*scoretest.res.gz' \
	-o -name '*poly.est.res' -o -name '*.maf' -o -name '*.hwe' \) \
	\( -path '*/cases/*/table.*' -o -path '*/cases/*/file.*' -o -path '*/expected/*' \) -print0 2>/dev/null)
if [ $N_FILES -eq 0 ]; then
	echo "FAIL: no expected result table found under $CLI"
	exit 1
fi
echo "$N_FILES expected result files read"
exit $FAIL
