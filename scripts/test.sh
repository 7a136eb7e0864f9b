#!/usr/bin/env bash
# Builds from scratch and runs every test: a release build, then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer.  Ends with the
# checks that did not run, each with the reason it gave.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
JOBS=$(nproc)
for cfg in release asan; do
	dir=build-test-$cfg
	rm -rf "$dir"
	extra=()
	[ "$cfg" = asan ] && extra=(-DTORVEL_SANITIZE=ON)
	cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${extra[@]}"
	cmake --build "$dir" -j"$JOBS"
	echo "== $cfg tests"
	# The fuzzing of hostile input runs in the sanitizer build only, where it
	# also sees memory faults that the release build would pass over; the
	# null-calibration checks run in the release build only, where their
	# many runs of the same paths take a fifth of their time under the
	# sanitizers; so does the workflow's test, whose runs of the program are
	# those of the recipe's test (its own time is Snakemake's and the
	# scripts').
	skip=(-LE 'calibration|workflow')
	[ "$cfg" = release ] && skip=(-LE fuzz)
	(cd "$dir" && ctest -j"$JOBS" --output-on-failure --timeout 900 "${skip[@]}" | tee ctest.out)
done
bash scripts/skipped_checks.sh build-test-release build-test-asan
