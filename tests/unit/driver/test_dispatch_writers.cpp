// The whole-dataset writers as the dataset build calls them: each under its
// request switch, in order; the refusal, before anything is written, of the
// two split forms at once, of writers that would overwrite each other's
// files, and of a dataset without samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
	std::string read(const std::string& S_ext) const {
		std::ifstream     X_in(X_dir.path("res." + S_ext));
		std::stringstream X_buf;
		X_buf << X_in.rdbuf();
		return X_buf.str();
	}
	// The files of the output prefix in the folder.
	std::vector<std::string> outputs() const { return folderEntries(X_dir.path(""), "res."); }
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

// Writers whose files share a name and differ in content: refused before
// the missingness lists or any file is written, naming both writers.
TEST_F(DispatchWriterTest, CollidingRequestsAreRefusedBeforeAnythingIsWritten) {
	struct Case {
		std::function<void(DatasetWriterSettings&)> F_request;
		const char*                                  S_first;
		const char*                                  S_second;
		const char*                                  S_file;
	};
	const Case Xa_case[] = {
	    {[](DatasetWriterSettings& X) { X.B_ped = X.B_merlin = true; }, "PED", "Merlin", "ped"},
	    {[](DatasetWriterSettings& X) { X.B_lgen = X.B_merlin = true; }, "LGEN", "Merlin", "map"},
	    {[](DatasetWriterSettings& X) { X.Ba_raw[0] = X.Ba_raw[3] = true; }, "RAW additive", "RAW MDR", "raw"},
	    {[](DatasetWriterSettings& X) { X.Ba_raw[1] = X.Ba_raw[2] = true; }, "RAW dominant", "RAW recessive", "raw"},
	    {[](DatasetWriterSettings& X) { X.B_gen = X.B_bgen = true; }, "GEN", "BGEN", "sample"},
	};
	resetOptions();
	setStr("bed", OPT.S_bed, X_dir.path("in").c_str());
	OPT.assign("miss", "1", true);
	OPT.B_miss = 1;
	for (bool B_split : {false, true}) {
		for (const Case& X_case : Xa_case) {
			DatasetWriterSettings X;
			X.B_split = B_split;
			// Writers that share files written alike run along.
			X.B_bed = X.B_lgen = X.B_vcf = true;
			X_case.F_request(X);
			setDatasetWriterSettings(X);
			std::string S_regex = std::string("The ") + X_case.S_first + " export and the " + X_case.S_second +
			                      " export would both write \\[.*/res\\." + (B_split ? "chr\\*\\*\\*\\." : "") +
			                      X_case.S_file + "\\]: request one of them per run";
			EXPECT_EXIT(tsInitData(), ::testing::ExitedWithCode(1), S_regex);
			EXPECT_EQ(outputs(), std::vector<std::string>{}) << X_case.S_first << " " << X_case.S_second;
		}
	}
}

// The FAM of the BED, LGEN and VCF writers and the MAP of the PED and LGEN
// writers hold the same lines, so those writers run together, and plink1.9
// reads each file set.
TEST_F(DispatchWriterTest, SharedFilesWrittenAlikeRunTogether) {
	DatasetWriterSettings X;
	X.B_ped = X.B_bed = X.B_lgen = X.B_vcf = X.B_bcf = true;
	setDatasetWriterSettings(X);
	testing::internal::CaptureStderr();
	cIO* X_io = tsInitData();
	testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io, nullptr);
	releaseCache(X_io);
	EXPECT_EQ(read("fam"), "F1 A 0 0 1 2\nF2 B 0 0 2 1\n");
	EXPECT_EQ(read("map"), "1 rs1 0 100\n2 rs2 0 200\n");
	if (std::system("command -v plink1.9 >/dev/null 2>&1") != 0) GTEST_SKIP() << "plink1.9 is not installed";
	std::string S_cd = "cd '" + X_dir.path("") + "' && plink1.9 --threads 1 --memory 640 --allow-no-sex ";
	for (const char* S_load : {"--bfile res", "--file res", "--lgen res.lgen --map res.map --fam res.fam"})
		EXPECT_EQ(std::system((S_cd + S_load + " --freq --out back >/dev/null 2>&1").c_str()), 0) << S_load;
}

// Every sample filtered out: the halt comes before any list or file.
TEST_F(DispatchWriterTest, NoSampleLeftHaltsBeforeAnyExport) {
	DatasetWriterSettings X;
	X.B_ped = X.B_bed = X.B_tped = X.B_lgen = X.B_vcf = X.B_beagle = true;
	X.Ba_raw[0] = X.B_gen = true;
	setDatasetWriterSettings(X);
	OPT.assign("miss", "1", true);
	OPT.B_miss = 1;
	OPT.assign("filmale", "1", true);
	OPT.B_filmale = 1;
	OPT.assign("filfemale", "1", true);
	OPT.B_filfemale = 1;
	EXPECT_EXIT(tsInitData(), ::testing::ExitedWithCode(1),
	            "Data file loaded \\[0 sample\\(s\\)/2 variant\\(s\\)\\].*No sample left to analysis in dataset");
	EXPECT_EQ(outputs(), std::vector<std::string>{});
}

} // namespace

}  // namespace TESSIR_TEST_FILE
