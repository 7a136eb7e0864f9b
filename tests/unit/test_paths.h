// Where the tests find their fixtures.  The paths are compiled into one file
// only, so that the other test files do not depend on where the tree lies.
#pragma once

// The fixture folder, tests/data of the source tree.
const char* testDataDir();
// The shared object that the external-module tests load.
const char* testModulePath();
