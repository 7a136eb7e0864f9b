// The whole-dataset writers as the dataset build calls them: each under its
// request switch, in order, and the refusal of the two split forms at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_pool.h"
#include "dispatch.h"
#include "io/dataset_writer.h"
#include "io/test_plink_fixture.h"
#include "test_layer_settings.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;

namespace {

class DispatchWriterTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("res").c_str());
		X_settings.outputPrefix(X_dir.path("res"));
		X_saved = datasetWriterSettings();
		std::string S_base = X_dir.path("in");
		std::ofstream(S_base + ".fam") << "F1 A 0 0 1 2\nF2 B 0 0 2 1\n";
		std::ofstream(S_base + ".bim") << "1\trs1\t0\t100\tA\tG\n2\trs2\t0\t200\tA\tG\n";
		const char Ca_bed[] = {0x6C, 0x1B, 0x01, 0x0B, 0x0E};
		std::ofstream(S_base + ".bed", std::ios::binary).write(Ca_bed, sizeof(Ca_bed));
		setStr("bed", OPT.S_bed, S_base.c_str());
	}
	void TearDown() override {
		setDatasetWriterSettings(X_saved);
		OPT.resetForTesting();
	}
	bool exists(const std::string& S_ext) const { return std::filesystem::exists(X_dir.path("res." + S_ext)); }
	cTempDir              X_dir;
	cLayerSettingsScope   X_settings;
	DatasetWriterSettings X_saved;
};

TEST_F(DispatchWriterTest, RequestedWritersRunInOrder) {
	DatasetWriterSettings X;
	X.B_bed = X.B_tped = X.B_gen = X.B_merlin = true;
	X.Ba_raw[1] = true;
	setDatasetWriterSettings(X);
	testing::internal::CaptureStderr();
	cIO*        X_io  = tsInitData();
	std::string S_log = testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io, nullptr);
	for (const char* S_ext : {"bed", "bim", "fam", "raw", "tped", "tfam", "gen", "sample", "ped", "map", "dat"})
		EXPECT_TRUE(exists(S_ext)) << S_ext;
	EXPECT_FALSE(exists("lgen"));
	EXPECT_FALSE(exists("bgen"));
	EXPECT_FALSE(exists("bgl"));
	// BED, RAW, TPED; then GEN and Merlin after the lists.
	size_t N_bed = S_log.find("[exportBED]"), N_raw = S_log.find("[exportRAW]"), N_tped = S_log.find("[exportTPED]");
	size_t N_gen = S_log.find("[exportGEN]"), N_merlin = S_log.find("[exportMerlin]");
	ASSERT_NE(N_merlin, std::string::npos) << S_log;
	EXPECT_LT(N_bed, N_raw);
	EXPECT_LT(N_raw, N_tped);
	EXPECT_LT(N_tped, N_gen);
	EXPECT_LT(N_gen, N_merlin);
	releaseCache(X_io);
}

TEST_F(DispatchWriterTest, VcfAndBcfSwitchesWriteAfterLgen) {
	DatasetWriterSettings X;
	X.B_lgen = X.B_vcf = X.B_bcf = X.B_gen = true;
	setDatasetWriterSettings(X);
	testing::internal::CaptureStderr();
	cIO*        X_io  = tsInitData();
	std::string S_log = testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io, nullptr);
	EXPECT_TRUE(exists("vcf"));
	EXPECT_FALSE(exists("bcf"));
	size_t N_lgen = S_log.find("[exportLGEN]"), N_vcf = S_log.find("[exportVCF]");
	size_t N_note = S_log.find("BCF output is written as VCF text"), N_gen = S_log.find("[exportGEN]");
	ASSERT_NE(N_note, std::string::npos) << S_log;
	EXPECT_LT(N_lgen, N_vcf);
	EXPECT_LT(N_vcf, N_note);
	EXPECT_LT(N_note, N_gen);
	releaseCache(X_io);
}

TEST_F(DispatchWriterTest, NoRequestWritesNothing) {
	setDatasetWriterSettings(DatasetWriterSettings());
	testing::internal::CaptureStderr();
	cIO* X_io = tsInitData();
	testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io, nullptr);
	for (const char* S_ext : {"bed", "ped", "tped", "lgen", "raw", "gen", "bgen", "bgl", "dat"})
		EXPECT_FALSE(exists(S_ext)) << S_ext;
	releaseCache(X_io);
}

TEST_F(DispatchWriterTest, SplitAndGeneSplitExcludeEachOther) {
	DatasetWriterSettings X;
	X.B_split = X.B_geneSplit = true;
	setDatasetWriterSettings(X);
	EXPECT_EXIT(tsInitData(), ::testing::ExitedWithCode(1),
	            "\\[--split\\] option and \\[--genesplit\\] option are mutually exclusive!");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
