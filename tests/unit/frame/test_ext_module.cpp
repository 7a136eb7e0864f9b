// The external-module loader: a module is loaded and released, a missing one
// halts, and a bare name is a file of the working directory.
#include "test_pool.h"
#include "test_paths.h"
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "frame/ext_module.h"

namespace TESSIR_TEST_FILE {

namespace {

using ::testing::ExitedWithCode;

class ExtModuleTest : public ::testing::Test {
protected:
	void SetUp() override { chooseDeathTestStyle(); }
};

TEST_F(ExtModuleTest, ModuleIsLoadedAndReleased) {
	unsetenv("TESSIR_TEST_MODULE");
	doTESSIRext(testModulePath());
	const char* S_mark = getenv("TESSIR_TEST_MODULE");
	ASSERT_NE(S_mark, nullptr) << "the module was never loaded";
	EXPECT_STREQ(S_mark, "released");
	EXPECT_EQ(dlopen(testModulePath(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(ExtModuleTest, ModuleThatCannotBeLoadedHalts) {
	EXPECT_EXIT(doTESSIRext("/nonexistent/module.so"), ExitedWithCode(1),
	            "External load failed \\[/nonexistent/module.so\\]");
	EXPECT_EXIT(doTESSIRext(""), ExitedWithCode(1), "External load failed \\[\\]");
	// Not a shared object.
	EXPECT_EXIT(doTESSIRext("/proc/self/status"), ExitedWithCode(1), "External load failed");
}

// A bare name is the file of that name in the working directory, never a
// library found on the system's search path.
TEST_F(ExtModuleTest, BareNameIsAFileOfTheWorkingDirectory) {
	EXPECT_EQ(externalModulePath("mod.so"), "./mod.so");
	EXPECT_EQ(externalModulePath("sub/mod.so"), "sub/mod.so");
	EXPECT_EQ(externalModulePath("/abs/mod.so"), "/abs/mod.so");
	EXPECT_EQ(externalModulePath(""), "");
	EXPECT_EXIT(doTESSIRext("libz.so.1"), ExitedWithCode(1), "External load failed \\[libz.so.1\\]");
	std::string S_module = testModulePath();
	size_t      N_slash  = S_module.rfind('/');
	std::string S_folder = S_module.substr(0, N_slash), S_name = S_module.substr(N_slash + 1);
	EXPECT_EXIT(
	    {
		    if (chdir(S_folder.c_str()) != 0) exit(2);
		    doTESSIRext(S_name.c_str());
		    exit(0);
	    },
	    ExitedWithCode(0), "");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
