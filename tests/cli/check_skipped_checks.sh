#!/usr/bin/env bash
# The list of skipped checks that ends the test command fails it when a
# check was skipped for want of a reference tool that scripts/deps.sh
# installs, naming the tool, or without a reason; a check skipped for another
# reason that it gives is listed and passes:
# check_skipped_checks.sh <source folder>
#
# Each row of CASES is a small ctest project run here (no compiler needed):
# its checks print what a script or a GoogleTest suite prints when it skips,
# and scripts/skipped_checks.sh reads the run as the test command does.
# Row: a label, the expected exit status, text the list must hold (or -),
# text it must not hold (or -), then the checks, each "<name>=<output>"
# with "\n" for a line end (exit status 77 when the output starts with SKIP:,
# else 0).
set -u
SRC=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }

GTEST_TOOL='[ RUN      ] S.T\nx.cpp:9: Skipped\nplink2 is not installed\n\n[  SKIPPED ] S.T (0 ms)\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] S.T'
GTEST_OTHER='[ RUN      ] S.U\nx.cpp:9: Skipped\nneeds four processors\n\n[  SKIPPED ] S.U (0 ms)'
GTEST_DATA='[ RUN      ] S.V\nx.cpp:9: Skipped\nthe mouse_hs1940 example of gemma-doc is not installed\n\n[  SKIPPED ] S.V (1 ms)'
GTEST_BARE='[ RUN      ] S.W\nx.cpp:9: Skipped\n\n[  SKIPPED ] S.W (0 ms)'
CASES=(
	"other reasons|0|sanitizer build|FAIL|a=SKIP: sanitizer build|b=$GTEST_OTHER|c=all fine"
	"none skipped|0|none|FAIL|c=all fine"
	"script without its tool|1|a was skipped because plink1.9 is missing; scripts/deps.sh installs it: run bash scripts/deps.sh|-|a=SKIP: plink1.9 is not installed|c=all fine"
	"suite without its tool|1|S.T was skipped because plink2 is missing; scripts/deps.sh installs it|plink1.9 is missing|b=$GTEST_TOOL"
	"data of a package|1|S.V was skipped because gemma-doc is missing|gemma is missing|b=$GTEST_DATA"
	"a tool the command does not install|0|python2 is not installed|FAIL|a=SKIP: python2 is not installed"
	"no reason|1|d was skipped without saying why|-|d=SKIP|c=all fine"
	"suite without a reason|1|S.W was skipped without saying why|-|b=$GTEST_BARE"
)

N=0
for row in "${CASES[@]}"; do
	N=$((N + 1))
	IFS='|' read -r -a part <<<"$row"
	label=${part[0]}
	dir=$WORK/p$N
	mkdir -p "$dir/build"
	{
		echo "cmake_minimum_required(VERSION 3.18)"
		echo "project(skips NONE)"
		echo "enable_testing()"
	} >"$dir/CMakeLists.txt"
	for check in "${part[@]:4}"; do
		name=${check%%=*}
		printf '%b\n' "${check#*=}" >"$dir/$name.out"
		code=0
		case ${check#*=} in SKIP*) code=77 ;; esac
		echo "add_test(NAME $name COMMAND sh -c \"cat '$dir/$name.out'; exit $code\")" >>"$dir/CMakeLists.txt"
		echo "set_tests_properties($name PROPERTIES SKIP_RETURN_CODE 77)" >>"$dir/CMakeLists.txt"
	done
	(cd "$dir/build" && cmake .. >/dev/null && ctest >ctest.out 2>&1)
	(cd "$WORK" && bash "$SRC/scripts/skipped_checks.sh" "$dir/build") >"$dir/list" 2>&1
	rc=$?
	[ "$rc" = "${part[1]}" ] || fail "$label: exit status $rc, not ${part[1]}: $(cat "$dir/list")"
	[ "${part[2]}" = - ] || grep -qF -- "${part[2]}" "$dir/list" || fail "$label: no \"${part[2]}\" in: $(cat "$dir/list")"
	[ "${part[3]}" = - ] || ! grep -qF -- "${part[3]}" "$dir/list" || fail "$label: \"${part[3]}\" in: $(cat "$dir/list")"
done
exit $FAIL
