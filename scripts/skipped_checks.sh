#!/usr/bin/env bash
# Lists the checks that ctest skipped in each given build folder, with the
# reason each printed: the "SKIP: ..." line of a script, or the message of a
# skipped GoogleTest case (listed inside its suite's output).  Reads the ctest summary saved as ctest.out and
# the run's LastTest.log.
set -uo pipefail
echo "== skipped checks"
N_SKIPPED=0
for dir in "$@"; do
	[ -f "$dir/ctest.out" ] || continue
	log=$dir/Testing/Temporary/LastTest.log
	while read -r name; do
		why=$(awk -v name="$name" '
			$0 ~ "^[0-9]+/[0-9]+ Testing: " { inside = ($3 == name); next }
			!inside { next }
			/^SKIP: / { print substr($0, 7); exit }
			/: Skipped$/ { getline; print; exit }
		' "$log" 2>/dev/null)
		printf '%s: %s: %s\n' "$dir" "$name" "${why:-no reason printed}"
		N_SKIPPED=$((N_SKIPPED + 1))
	done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$dir/ctest.out")
	# A unit-test suite runs as one check: its skipped cases are listed by
	# the test framework inside the suite's output.
	while IFS= read -r line; do
		printf '%s: %s\n' "$dir" "$line"
		N_SKIPPED=$((N_SKIPPED + 1))
	done < <(awk '
		/: Skipped$/ { getline; why = $0; next }
		/^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { name = $4; print name ": " (why == "" ? "no reason printed" : why); why = "" }
	' "$log" 2>/dev/null)
done
[ "$N_SKIPPED" -eq 0 ] && echo "none"
exit 0
