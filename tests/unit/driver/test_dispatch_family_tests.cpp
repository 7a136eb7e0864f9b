// The transmission and sibship disequilibrium tests as the dispatch runs
// them: each under its switch, the TDT first, with the dataset's family
// structure, nothing when both switches are off.
#include "test_pool.h"
#include "test_paths.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analyses/family/tdt.h"
#include "dispatch.h"
#include "io/test_plink_fixture.h"
#include "test_layer_settings.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;

namespace {

class DispatchFamilyTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("res").c_str());
		X_settings.outputPrefix(X_dir.path("res"));
		X_saved = familyTestSettings();
		setStr("ped", OPT.S_ped, (std::string(testDataDir()) + "/family/tdt.ped").c_str());
	}
	void TearDown() override {
		setFamilyTestSettings(X_saved);
		OPT.resetForTesting();
	}
	bool exists(const std::string& S_ext) const { return std::filesystem::exists(X_dir.path("res." + S_ext)); }
	// Builds and analyses the dataset; returns the log.
	std::string dispatch() {
		testing::internal::CaptureStderr();
		cIO* X_io = tsInitData();
		analysis(X_io);
		std::string S_log = testing::internal::GetCapturedStderr();
		releaseCache(X_io);
		return S_log;
	}
	cTempDir            X_dir;
	cLayerSettingsScope X_settings;
	FamilyTestSettings  X_saved;
};

TEST_F(DispatchFamilyTest, BothTestsRunInOrder) {
	FamilyTestSettings X = familyTestSettings();
	X.B_tdt = X.B_sdt = true;
	setFamilyTestSettings(X);
	std::string S_log = dispatch();
	EXPECT_TRUE(exists("tdt.res"));
	EXPECT_TRUE(exists("sdt.res"));
	size_t N_tdtOut = S_log.find("tdt.res]"), N_tdt = S_log.find("] TDT analysis performed\n");
	size_t N_sdtOut = S_log.find("sdt.res]"), N_sdt = S_log.find("] Sibship disequilibrium test performed\n");
	ASSERT_NE(N_sdt, std::string::npos) << S_log;
	EXPECT_LT(N_tdtOut, N_tdt);
	EXPECT_LT(N_tdt, N_sdtOut);
	EXPECT_LT(N_sdtOut, N_sdt);
	// The family structure is the dataset's: the fixture's inconsistent
	// children are found through it.
	EXPECT_NE(S_log.find("[8] genotypes put in doubt by Mendel errors count as missing in the TDT"), std::string::npos) << S_log;
}

TEST_F(DispatchFamilyTest, EachSwitchAlone) {
	FamilyTestSettings X = familyTestSettings();
	X.B_sdt              = true;
	setFamilyTestSettings(X);
	std::string S_log = dispatch();
	EXPECT_FALSE(exists("tdt.res"));
	EXPECT_TRUE(exists("sdt.res"));
	EXPECT_EQ(S_log.find("TDT analysis performed"), std::string::npos);

	setFamilyTestSettings(FamilyTestSettings());
	std::filesystem::remove(X_dir.path("res.sdt.res"));
	S_log = dispatch();
	EXPECT_FALSE(exists("tdt.res"));
	EXPECT_FALSE(exists("sdt.res"));
	EXPECT_EQ(S_log.find("Sibship disequilibrium test performed"), std::string::npos);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
