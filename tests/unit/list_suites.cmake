# Writes one ctest entry per test suite of the unit-test program: a suite
# runs in one process (its death tests still fork), which spares the start-up
# of a process per test, costly under the sanitizers.
#   -D TEST_EXE=<program> -D OUT=<file to write> -D TIMEOUT=<seconds>
#   [-D TEST_TMPDIR=<folder>: the suites' TMPDIR, checked by the fixture test_tmpdir]
execute_process(COMMAND "${TEST_EXE}" --gtest_list_tests
                OUTPUT_VARIABLE S_list RESULT_VARIABLE N_status)
if(NOT N_status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed with status ${N_status}")
endif()
string(REPLACE "\n" ";" L_lines "${S_list}")
set(S_out "")
set(S_tmpdir "")
if(TEST_TMPDIR)
  set(S_tmpdir " ENVIRONMENT [=[TMPDIR=${TEST_TMPDIR}]=] FIXTURES_REQUIRED test_tmpdir")
endif()
foreach(S_line IN LISTS L_lines)
  # Suite lines start in the first column and end with a dot, perhaps
  # followed by a comment naming the type parameter.
  if(S_line MATCHES "^([^ #][^ ]*)\\.")
    set(S_suite "${CMAKE_MATCH_1}")
    string(APPEND S_out "add_test([=[${S_suite}]=] \"${TEST_EXE}\" [=[--gtest_filter=${S_suite}.*]=])\n"
                        "set_tests_properties([=[${S_suite}]=] PROPERTIES TIMEOUT ${TIMEOUT}${S_tmpdir})\n")
  endif()
endforeach()
file(WRITE "${OUT}.tmp" "${S_out}")
file(RENAME "${OUT}.tmp" "${OUT}")
