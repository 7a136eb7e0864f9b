// The external-module step of the analysis dispatch: off unless its settings
// turn it on, then the entry count, the bracket check and each module's load.
#include "test_pool.h"
#include "test_paths.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dataset/dataset.h"
#include "dispatch.h"
#include "frame/ext_module.h"
#include "frame/option.h"
#include "torvel.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

using ::testing::ExitedWithCode;

// An input source that supplies nothing beyond its type name, so analysis() can be driven without
// reading a file.
class cEmptyIO : public cIO {
public:
	const char* getType() const override { return "io.test"; }
};

class ExtStepTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		OPT.resetForTesting();
		applySpecies(nullptr);
		S_dir = makeTestFolder("tessir_ext");
		ASSERT_FALSE(S_dir.empty());
		X_settings.outputPrefix(S_dir + "/res");
		OPT.assign("out", (S_dir + "/res").c_str(), true);
		// S_out is set by hand from the option record, because assign() is called here without the
		// start-up that would normally fill the option values.
		OPT.S_out = OPT.getRecord(OPT.findOption("out")).X_value.S_val;
	}
	void TearDown() override {
		// The module settings outlive the test object, so the defaults go back here; otherwise the
		// next test would run with this test's module list.
		setExternalModuleSettings(ExternalModuleSettings());
		OPT.resetForTesting();
		std::string S_cmd = "rm -rf '" + S_dir + "'";
		(void)!system(S_cmd.c_str());
	}
	void modules(const std::string& S_list) {
		ExternalModuleSettings X;
		X.B_ext = true;
		X.S_ext = S_list;
		setExternalModuleSettings(X);
	}
	// The log of the analyses of an empty dataset.
	std::string analyse() {
		testing::internal::CaptureStderr();
		analyseEmpty();
		return testing::internal::GetCapturedStderr();
	}
	// Kept apart from analyse() for the death tests: they match the child's stderr themselves, and
	// a capture around the call would take the message away from them.
	static void analyseEmpty() {
		cEmptyIO X_io;
		analysis(&X_io);
	}
	std::string         S_dir;
	cLayerSettingsScope X_settings;
};

TEST_F(ExtStepTest, StepIsOffUnlessItsSettingsTurnItOn) {
	std::string S_log = analyse();
	EXPECT_EQ(S_log.find("external scripts found"), std::string::npos) << S_log;
}

TEST_F(ExtStepTest, EveryEntryIsCountedAndLoaded) {
	const std::string S_module = testModulePath();
	modules(S_module + "," + S_module);
	// A mark left by an earlier load would satisfy the checks below, so it is cleared first.
	unsetenv("TESSIR_TEST_MODULE");
	std::string S_log = analyse();
	EXPECT_NE(S_log.find("[2] external scripts found, try to execute...\n"), std::string::npos) << S_log;
	ASSERT_NE(getenv("TESSIR_TEST_MODULE"), nullptr);
	// The module writes "loaded" when it enters the process and "released" when it leaves, so this
	// final value shows that both happened.
	EXPECT_STREQ(getenv("TESSIR_TEST_MODULE"), "released");
}

TEST_F(ExtStepTest, UnclosedBracketOrMissingModuleHalts) {
	const std::string S_module = testModulePath();
	// The bracket check comes before any module is loaded.
	modules("/nonexistent/none.so," + S_module + "[a=1");
	// The missing module stands first in the list, so loading entry by entry before the bracket
	// check would halt with the load message instead.
	EXPECT_EXIT(analyseEmpty(), ExitedWithCode(1), "Option delimiter '\\[' assigned, but not closed with '\\]'");
	// Here the first entry is loadable and the brackets are fine, so the halt has to come from the
	// second entry.
	modules(S_module + ",/nonexistent/none.so");
	EXPECT_EXIT(analyseEmpty(), ExitedWithCode(1), "External load failed \\[/nonexistent/none.so\\]");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
