#!/usr/bin/env bash
# Lists the checks that ctest skipped in each given build folder, with the
# reason each printed: the "SKIP: ..." line of a script, or the message of a
# skipped GoogleTest case (listed inside its suite's output).  Reads the ctest summary saved as ctest.out and
# the run's LastTest.log.
#
# Exits 1 when a check was skipped because a reference tool that
# scripts/deps.sh installs is missing (its reason says "<tool> is not
# installed", the tool one of those that deps.sh --tools lists), naming the
# tool, or when a check was skipped without a reason: a check may be skipped
# for another reason only when it says which.
set -uo pipefail
TOOLS=$(bash "$(dirname "$0")/deps.sh" --tools)
echo "== skipped checks"
N_SKIPPED=0
FAILED=0
# The verdict on one skip: its reason must be given, and must not be a
# missing tool that the test command installs.
judge() { # <build folder> <check> <reason>
	local tool
	if [ "$3" = "no reason printed" ]; then
		echo "FAIL: $1: $2 was skipped without saying why"
		FAILED=1
		return
	fi
	for tool in $TOOLS; do
		# The name whole: "gemma is not installed" is no part of "gemma-doc ...".
		case " $3" in
		*[!A-Za-z0-9._-]"$tool is not installed"*)
			echo "FAIL: $1: $2 was skipped because $tool is missing; scripts/deps.sh installs it: run bash scripts/deps.sh"
			FAILED=1
			;;
		esac
	done
}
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
		judge "$dir" "$name" "${why:-no reason printed}"
		N_SKIPPED=$((N_SKIPPED + 1))
	done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$dir/ctest.out")
	# A unit-test suite runs as one check: its skipped cases are listed by
	# the test framework inside the suite's output.
	while IFS=$'\t' read -r name why; do
		printf '%s: %s: %s\n' "$dir" "$name" "$why"
		judge "$dir" "$name" "$why"
		N_SKIPPED=$((N_SKIPPED + 1))
	done < <(awk '
		/: Skipped$/ { getline; why = $0; next }
		/^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { name = $4; print name "\t" (why == "" ? "no reason printed" : why); why = "" }
	' "$log" 2>/dev/null)
done
[ "$N_SKIPPED" -eq 0 ] && echo "none"
exit $FAILED
