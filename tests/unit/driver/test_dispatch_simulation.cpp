// The simulated datasets as the dataset build makes them: each under its
// switch, with the option checks of the build and the pedigree relatedness of
// the significant variants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_pool.h"
#include "dispatch.h"
#include "frame/ftp.h"
#include "frame/ftp_test_server.h"
#include "io/sim.h"
#include "io/test_plink_fixture.h"
#include "test_layer_settings.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;
using ::testing::ExitedWithCode;

namespace {

// Builds simulated family and trio datasets through tsInitData and checks their size, type and
// log, as well as the messages with which bad settings halt the run. Settings go in through
// setSimulationSettings, either by way of build, which also captures the log, or directly before
// an exit check. The fixture saves the simulation settings before each test and restores them
// after it. Tests that receive a dataset release it themselves.
class DispatchSimulationTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		resetOptions();
		OPT.N_seed = 99;
		setStr("out", OPT.S_out, X_dir.path("res").c_str());
		X_settings.outputPrefix(X_dir.path("res"));
		X_saved = simulationSettings();
	}
	void TearDown() override {
		setSimulationSettings(X_saved);
		OPT.resetForTesting();
	}
	// Exit checks call tsInitData directly instead, because the redirection here would take the
	// stderr that their expected message is matched against. S_log holds the log of the latest
	// build only.
	cIO* build(const SimulationSettings& X) {
		setSimulationSettings(X);
		testing::internal::CaptureStderr();
		cIO* X_io = tsInitData();
		S_log     = testing::internal::GetCapturedStderr();
		return X_io;
	}
	cTempDir            X_dir;
	cLayerSettingsScope X_settings;
	SimulationSettings  X_saved;
	std::string         S_log;
};

TEST_F(DispatchSimulationTest, FamilySwitchBuildsTheSimulatedFamilies) {
	SimulationSettings X;
	X.B_family       = true;
	X.B_trioTemplate = true;
	X.N_copy         = 4;
	X.N_variant      = 40;
	cIO* X_io        = build(X);
	ASSERT_NE(X_io, nullptr);
	EXPECT_STREQ(X_io->getType(), "sim.fam");
	// Four copies of a template of three people give 4 * 3 = 12 samples.
	EXPECT_EQ(X_io->N_sample, 12u);
	EXPECT_EQ(X_io->N_variant, 40u);
	EXPECT_NE(S_log.find("Data file loaded [12 sample(s)/40 variant(s)]"), std::string::npos) << S_log;
	releaseCache(X_io);
}

// With the run's notes switched on and a server configured, the build
// contacts nothing and gives the same dataset.
TEST_F(DispatchSimulationTest, BuildWithRunNotesContactsNoServer) {
	SimulationSettings X;
	X.B_family       = true;
	X.B_trioTemplate = true;
	X.N_copy         = 3;
	X.N_variant      = 20;
	std::vector<std::vector<int8_t>> Xa_geno[2];
	cLoopbackListener X_listener;
	ASSERT_GT(X_listener.port(), 0);
	// This local hides the fixture's X_saved, which TearDown still uses to restore the simulation
	// settings.
	const FtpSettings X_saved = ftpSettings();
	for (int k = 0; k < 2; k++) {
		FtpSettings X_ftp = X_saved;
		// The server is the local listener, so a connection attempt during either build would show
		// in contacted().
		X_ftp.S_server    = X_listener.address();
		// The first pass runs with the notes off and the second with them on; nothing else
		// differs.
		X_ftp.B_runNotes  = k == 1;
		setFtpSettings(X_ftp);
		// Both passes start from the same rand() state; otherwise the genotypes could differ for
		// reasons unrelated to the notes.
		srand(5);
		cIO* X_io = build(X);
		// Restored before the assertion, since a failed ASSERT leaves the test at once and would
		// carry the server setting into later tests.
		setFtpSettings(X_saved);
		ASSERT_NE(X_io, nullptr);
		// The rows are copied out because the dataset is released before the two passes are
		// compared.
		for (uint32_t i = 0; i < X_io->N_sample; i++)
			Xa_geno[k].emplace_back(X_io->Na_data[i], X_io->Na_data[i] + X_io->N_variant);
		releaseCache(X_io);
	}
	EXPECT_FALSE(X_listener.contacted());
	EXPECT_EQ(Xa_geno[0], Xa_geno[1]);
	// Three trios make 9 rows, so the equality above cannot hold merely because both sides are
	// empty.
	EXPECT_EQ(Xa_geno[1].size(), 9u);
}

TEST_F(DispatchSimulationTest, TrioSwitchBuildsTheTrios) {
	SimulationSettings X;
	X.B_trio    = true;
	X.N_copy    = 5;
	X.N_variant = 30;
	cIO* X_io   = build(X);
	EXPECT_STREQ(X_io->getType(), "sim.trio");
	// Five trios give 5 * 3 = 15 samples, of which the two parents of each, 10 in all, are
	// founders.
	EXPECT_EQ(X_io->N_sample, 15u);
	EXPECT_EQ(X_io->N_founder, 10u);
	releaseCache(X_io);
	// A count of -1 is reported as an option not given, while 0 is reported as a given but invalid
	// value.
	X.N_copy = -1;
	setSimulationSettings(X);
	EXPECT_EXIT(tsInitData(), ExitedWithCode(1), "Option \\[--szfam\\] is essential");
	X.N_copy = 0;
	setSimulationSettings(X);
	EXPECT_EXIT(tsInitData(), ExitedWithCode(1),
	            "Invalid value of --szfam \\[0\\], the trio simulation needs at least one trio");
}

TEST_F(DispatchSimulationTest, FamilySwitchWithNoCopyOfTheTemplateHalts) {
	::testing::FLAGS_gtest_death_test_style = "fast"; // no pool thread runs
	SimulationSettings X;
	X.B_family          = true;
	X.B_extFamTemplate  = true;
	X.N_copy            = 0;
	X.N_variant         = 10;
	setSimulationSettings(X);
	EXPECT_EXIT(tsInitData(), ExitedWithCode(1), "Invalid value of --szfam \\[0\\]");
}

TEST_F(DispatchSimulationTest, TemplateChoiceIsChecked) {
	// One settings object is changed step by step: first no template, then two at once, then a
	// single template with the variant count missing. The last step has to drop the second
	// template, or the exclusion message would come first.
	SimulationSettings X;
	X.B_family  = true;
	X.N_variant = 10;
	setSimulationSettings(X);
	EXPECT_EXIT(tsInitData(), ExitedWithCode(1),
	            "Either of --fam, --indep, --trio or --extfam must be assigned for --simfam");
	X.B_trioTemplate = X.B_extFamTemplate = true;
	setSimulationSettings(X);
	EXPECT_EXIT(tsInitData(), ExitedWithCode(1), "--fam, --trio and --extfam are mutually exclusive!");
	X.B_extFamTemplate = false;
	X.N_variant        = -1;
	setSimulationSettings(X);
	EXPECT_EXIT(tsInitData(), ExitedWithCode(1), "Option \\[--szvar\\] is essential");
}

// The significant variants take the pedigree relatedness of the dataset.
TEST_F(DispatchSimulationTest, PedigreeRelatednessOfTheSimulatedFamilies) {
	SimulationSettings X;
	X.B_family       = true;
	X.B_trioTemplate = true;
	X.N_copy         = 3;
	X.N_variant      = 6;
	X.N_sig          = 2;
	X.B_maf          = true;
	X.R_maf          = 0.25;
	X.S_heri         = "0.3";
	X.B_randPheno    = true;
	cIO* X_io        = build(X);
	// This log line shows that the build handled the significant variants requested by N_sig.
	ASSERT_NE(S_log.find("Desired beta is ["), std::string::npos) << S_log;
	std::vector<double> Ra_kin;
	simulationKinship(X_io, Ra_kin);
	const uint32_t N = X_io->N_sample;
	for (uint32_t i = 0; i < N; i++)
		for (uint32_t j = 0; j < N; j++) {
			const SampleRecord* a = X_io->Xa_sample[i];
			const SampleRecord* b = X_io->Xa_sample[j];
			// Parent and child are tested in both directions because the matrix is symmetric. The
			// two parents of a trio are unrelated and expect 0, and no sibling case is needed
			// since each trio has one child.
			double R_expect = i == j ? 1.0
			                  : (a->Xp_father == b || a->Xp_mother == b || b->Xp_father == a || b->Xp_mother == a) ? 0.5
			                                                                                                       : 0.0;
			// The matrix is stored row by row: with N = 9, the pair i = 2, j = 1 is at 2 * 9 + 1 =
			// 19.
			EXPECT_DOUBLE_EQ(Ra_kin[(size_t)i * N + j], R_expect) << a->S_IID << " " << b->S_IID;
		}
	releaseCache(X_io);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
