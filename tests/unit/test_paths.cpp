/*
 * Both functions return paths that macros fix at compile time.
 */
#include "test_paths.h"

const char* testDataDir() { return TORVEL_TEST_DATA; }
const char* testModulePath() { return TORVEL_TEST_MODULE; }
