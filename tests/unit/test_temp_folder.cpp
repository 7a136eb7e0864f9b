// The run folder of the test program is made before any test runs, so that a
// death-test child started afresh always finds it in the environment, even
// when the test made no folder before its death statement.
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

const std::string& S_runFolder = testRunFolder();

}  // namespace TESSIR_TEST_FILE
