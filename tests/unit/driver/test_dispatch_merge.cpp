// The merge as the dataset build runs it: under its switch, between loading
// and the post-load pipeline, with the mode in the log; the merged dataset's
// family structure reaches the new samples.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "analyses/family/famstr.h"
#include "dataset/dataset.h"
#include "dataset/merge.h"
#include "dispatch.h"
#include "io/test_plink_fixture.h"
#include "test_layer_settings.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;

namespace {

// Runs the dataset build on the fixture a.bed with and without a merge list, and reads the outcome
// from the captured log and the returned dataset. The fixture sets the output prefix and input
// before each test and puts the saved merge settings back afterwards. A test that merges must set
// its list before calling build, and releases the dataset it gets back. The last test needs no
// dataset and checks only the companion file options.
std::string mergeFixture(const std::string& S_name) { return std::string(testDataDir()) + "/merge/" + S_name; }

class DispatchMergeTest : public ::testing::Test {
protected:
	void SetUp() override {
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("res").c_str());
		X_settings.outputPrefix(X_dir.path("res"));
		X_saved = mergeSettings();
		setStr("bed", OPT.S_bed, mergeFixture("a.bed").c_str());
	}
	void TearDown() override {
		setMergeSettings(X_saved);
		OPT.resetForTesting();
	}
	cIO* build(std::string& S_log) {
		testing::internal::CaptureStderr();
		cIO* X_io = tsInitData();
		S_log     = testing::internal::GetCapturedStderr();
		return X_io;
	}
	cTempDir            X_dir;
	cLayerSettingsScope X_settings;
	MergeSettings       X_saved;
};

TEST_F(DispatchMergeTest, MergeRunsBeforeThePipeline) {
	writeFile(X_dir.path("list.txt"), mergeFixture("b.bed") + "\n");
	// The mode keeps its default, which the log below must report as [1].
	MergeSettings X_set;
	X_set.S_list = X_dir.path("list.txt");
	setMergeSettings(X_set);
	std::string S_log;
	cIO*        X_io = build(S_log);
	ASSERT_NE(X_io, nullptr);
	size_t N_start = S_log.find("Merge start, mode is [1] (Consensus call)");
	size_t N_end   = S_log.find("Merge end, took [");
	size_t N_final = S_log.find("families read");
	ASSERT_NE(N_start, std::string::npos) << S_log;
	EXPECT_LT(N_start, N_end);
	EXPECT_LT(N_end, N_final);
	// The base fixture alone has 5 samples, as NoListNoMerge checks, so the merge adds 4 rows
	// here.
	EXPECT_NE(S_log.find("Data file loaded [9 sample(s)/9 variant(s)]"), std::string::npos) << S_log;

	// The family walks reach every sample row, the new ones included.
	cFamStrAnalysis X_fam(X_io);
	testing::internal::CaptureStderr();
	X_fam.run();
	testing::internal::GetCapturedStderr();
	for (uint32_t i = 0; i < X_io->N_sample; i++)
		EXPECT_GE(X_fam.getNuclearFamilies()[i], 0) << X_io->Xa_sample[i]->S_IID;
	const NuclearFamilyMap& Xm_nuclear = X_fam.getNuclearFamilyMap();
	ASSERT_EQ(Xm_nuclear.count("p1,p2"), 1u);
	ASSERT_EQ(Xm_nuclear.count("n1,n2"), 1u);
	// Collected as a set, so the order in which the children were linked does not matter.
	std::set<std::string> Ss_child;
	for (const SampleRecord* Xp : Xm_nuclear.at("p1,p2").Xa_child) Ss_child.insert(Xp->S_IID);
	EXPECT_EQ(Ss_child, (std::set<std::string>{"c1", "c2"}));
	const FamilyRecord& X_f4 = X_io->Xm_family.at("F4");
	EXPECT_EQ(X_f4.Na_memberIdx.size(), 3u);
	releaseCache(X_io);
}

// With no list set, the build must return a.bed as it stands, with its 5 samples.
TEST_F(DispatchMergeTest, NoListNoMerge) {
	std::string S_log;
	cIO*        X_io = build(S_log);
	ASSERT_NE(X_io, nullptr);
	EXPECT_EQ(S_log.find("Merge start"), std::string::npos);
	EXPECT_EQ(X_io->N_sample, 5u);
	releaseCache(X_io);
}

TEST_F(DispatchMergeTest, CompanionOptionsAssignedAndCleared) {
	assignCompanionFile("bim", "x.bim");
	EXPECT_TRUE(OPT.isAssigned("bim"));
	EXPECT_STREQ(OPT.S_bim, "x.bim");
	assignCompanionFile("map", "y.map");
	EXPECT_STREQ(OPT.S_map, "y.map");
	// A null name clears the option, so it no longer counts as assigned.
	assignCompanionFile("bim", nullptr);
	EXPECT_FALSE(OPT.isAssigned("bim"));
}

} // namespace

}  // namespace TESSIR_TEST_FILE
