// The developer self-tests of start-up, run offline and small.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_pool.h"
#include "frame/ftp.h"
#include "frame/option.h"
#include "io/tes.h"
#include "test.h"
#include "test_layer_settings.h"
#include "torvel.h"
#include "utils/lists.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

using ::testing::ExitedWithCode;

// Gives each test its own folder and output prefix, and puts the process-wide settings back
// afterwards. The prefix is held in three places that have to agree: the layer settings, the
// option record and OPT.S_out.
class SelfTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		OPT.resetForTesting();
		S_dir    = makeTestFolder("tessir_selftest");
		ASSERT_FALSE(S_dir.empty());
		S_prefix = S_dir + "/res";
		X_settings.outputPrefix(S_prefix);
		OPT.assign("out", S_prefix.c_str(), true);
		OPT.S_out = OPT.getRecord(OPT.findOption("out")).X_value.S_val;
		setFtpSettings(FtpSettings()); // offline: no server
	}
	void TearDown() override {
		// The switches and the server address are process-wide, so a test that sets them would
		// otherwise change what later tests run.
		setSelfTestSettings(SelfTestSettings());
		setFtpSettings(FtpSettings());
		OPT.resetForTesting();
		std::filesystem::remove_all(S_dir);
	}
	std::string         S_dir, S_prefix;
	cLayerSettingsScope X_settings;
};

// Every number logged on a line that holds S_key, after its last blank or '='.
std::vector<double> loggedValues(const std::string& S_log, const std::string& S_key) {
	std::vector<double> Ra;
	std::istringstream  X_in(S_log);
	std::string         S_line;
	while (std::getline(X_in, S_line)) {
		if (S_line.find(S_key) == std::string::npos) continue;
		// The number starts after the last separator, so "SSE diff = 1e-12" yields 1e-12. With no
		// separator N_at is npos, and N_at + 1 wraps to 0, which parses the line from its start.
		size_t N_at = S_line.find_last_of(" =:");
		Ra.push_back(strtod(S_line.c_str() + N_at + 1, nullptr));
	}
	return Ra;
}

// Reads four bytes in the host's byte order. memcpy allows an offset of any alignment; the caller
// makes sure that N_off + 4 stays within the string.
uint32_t wordAt(const std::string& S, size_t N_off) {
	uint32_t N;
	memcpy(&N, S.data() + N_off, 4);
	return N;
}

// Splitters that break the pieces: one drops the last, one merges two.
char** dropLast(const char* S_text, int& N_count) {
	char** Sa = loadStringValues(S_text, N_count);
	// Only the count shrinks; the array still holds the last piece, so the step has to notice the
	// wrong count.
	N_count--;
	return Sa;
}
// Ignores the text it is given and splits a fixed one whose first piece holds two letters.
char** mergeFirstTwo(const char*, int& N_count) { return loadStringValues("ab,c,d,e", N_count); }

} // namespace

TEST_F(SelfTest, NoSwitchNoTest) {
	testing::internal::CaptureStderr();
	// With the default settings no switch is on, and the return value 0 goes with a log that names
	// no test.
	EXPECT_EQ(runSelfTests(), 0);
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(S_log.find("test_"), std::string::npos) << S_log;
}

TEST_F(SelfTest, FunctionStepsOffline) {
	// Remembered so that the end of the test can tell whether the steps left the working directory
	// as it was.
	std::string S_cwd = std::filesystem::current_path();
	testing::internal::CaptureStderr();
	testing::internal::CaptureStdout();
	test_function();
	std::string S_out = testing::internal::GetCapturedStdout();
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("FTP download skipped: no FTP server is configured"), std::string::npos) << S_log;
	// The evaluator renders the false value of "3 != 3" on its own line.
	EXPECT_NE(S_log.find("false\n"), std::string::npos);
	// Both conversion steps went through every size of the table.
	for (size_t n : selfTestConversionSizes()) {
		std::string S_size = "Testing size [" + std::to_string(n) + "]...";
		size_t      N_at   = S_log.find(S_size);
		ASSERT_NE(N_at, std::string::npos) << S_size;
		// The search resumes one character past the first hit, so each size has to be announced
		// twice, once by each conversion step.
		EXPECT_NE(S_log.find(S_size, N_at + 1), std::string::npos) << S_size;
	}
	EXPECT_EQ(S_log.find("Validation failed"), std::string::npos);
	std::vector<double> Ra_sse = loggedValues(S_log, "SSE diff =");
	// The count is checked before the value: a step that logged nothing would leave the vector
	// empty, and Ra_sse[0] would be out of bounds.
	ASSERT_EQ(Ra_sse.size(), 1u);
	EXPECT_LT(Ra_sse[0], 1e-9);
	for (const char* S : {"Open [~/a] [", "Open [~bin/aa] [", "Open [~wkekf] ["})
		EXPECT_NE(S_out.find(S), std::string::npos) << S_out;
	EXPECT_EQ(std::filesystem::current_path(), S_cwd);

	// The container: root, ICOR with 0 100 100 0, MTRX of 100 x 100 floats.
	std::ifstream     X_in(S_prefix + ".hoho", std::ios::binary);
	std::stringstream X_buf;
	X_buf << X_in.rdbuf();
	std::string S_tes = X_buf.str();
	// A tag takes 4 bytes and each header word 4 more: the root has 4 + 4 * 4 = 20, ICOR 4 + 7 * 4
	// = 32 and MTRX 4 + 6 * 4 = 28. The matrix therefore starts at byte 80 and the file has 40080
	// bytes.
	ASSERT_EQ(S_tes.size(), 20u + 32u + 28u + 100u * 100u * 4u);
	EXPECT_EQ(S_tes.substr(0, 4), "TESD");
	EXPECT_EQ(wordAt(S_tes, 4), 1u);
	EXPECT_EQ(wordAt(S_tes, 8), 1u);
	EXPECT_EQ(wordAt(S_tes, 12), 0u);
	EXPECT_EQ(S_tes.substr(20, 4), "ICOR");
	const uint32_t Na_icor[7] = {1, 1, 0, 0, 100, 100, 0};
	// The seven words run from byte 24 to byte 51, right up to the MTRX tag at 52.
	for (int i = 0; i < 7; i++) EXPECT_EQ(wordAt(S_tes, 24 + 4 * i), Na_icor[i]) << i;
	EXPECT_EQ(S_tes.substr(52, 4), "MTRX");
	const uint32_t Na_mtrx[6] = {1, 0, 0, 100, 100, 4};
	for (int i = 0; i < 6; i++) EXPECT_EQ(wordAt(S_tes, 56 + 4 * i), Na_mtrx[i]) << i;
	// The same file is now read back through the reader, which must give the nesting root, ICOR,
	// MTRX with one child at each step.
	cTesReader      X_reader((S_prefix + ".hoho").c_str());
	const TesChunk* X_root = X_reader.getRoot();
	ASSERT_NE(X_root, nullptr);
	ASSERT_EQ(X_root->Xa_child.size(), 1u);
	const TesChunk& X_icor = *X_root->Xa_child[0];
	ASSERT_EQ(X_icor.Xa_child.size(), 1u);
	const TesChunk& X_mtrx = *X_icor.Xa_child[0];
	ASSERT_NE(X_mtrx.Ra_matrix, nullptr);
	float R_first;
	memcpy(&R_first, S_tes.data() + 80, 4);
	// The first matrix element lies right behind the headers at byte 80. The reader's value is
	// narrowed to float so that both sides are compared in the stored precision.
	EXPECT_EQ((float)X_mtrx.Ra_matrix[0][0], R_first);
}

TEST_F(SelfTest, SplitterStep) {
	// The correct splitter runs in the test process itself, so a halt here would end the whole
	// program; the broken ones run in a child.
	selfTestSplitter(loadStringValues);
	EXPECT_EXIT(selfTestSplitter(dropLast), ExitedWithCode(1), "loadStringValues\\(\\) failed");
	EXPECT_EXIT(selfTestSplitter(mergeFirstTwo), ExitedWithCode(1), "loadStringValues\\(\\) failed");
}

// Small sizes: every comparison agrees to rounding, the files of a size are
// named by it and the prefix is the run's own afterwards.
TEST_F(SelfTest, MatrixComparisonsAtSmallSizes) {
	OPT.B_verbose = 1;
	MatrixTestSizes X_sizes;
	X_sizes.N_sparse = 100;
	X_sizes.Na_size  = {100, 200};
	testing::internal::CaptureStderr();
	test_matrix(X_sizes);
	std::string S_log = testing::internal::GetCapturedStderr();
	OPT.B_verbose     = 0;
	EXPECT_NE(S_log.find("test_matrix() start"), std::string::npos);
	EXPECT_NE(S_log.find("test_matrix() end"), std::string::npos);
	EXPECT_NE(S_log.find(" --- SIZE 100 ---"), std::string::npos);
	EXPECT_NE(S_log.find(" --- SIZE 200 ---"), std::string::npos);
	// Comparing whole vectors checks the count as well: one such line for the single sparse size,
	// with a difference of exactly zero.
	EXPECT_EQ(loggedValues(S_log, " Diff full sparse :"), std::vector<double>{0.0});
	EXPECT_EQ(loggedValues(S_log, " Diff sparse :"), std::vector<double>{0.0});
	// Nine differences per size; their entries are near
	// 1e6, so rounding leaves far less than 1e-3.
	std::vector<double> Ra_diff = loggedValues(S_log, "diff");
	size_t              N_trace = 0;
	for (double R : Ra_diff) EXPECT_LT(std::fabs(R), 1e-3) << S_log;
	// Stepping one past each hit finds the next one; the loop ends at npos. One trace line per
	// size makes 2.
	for (size_t N_at = 0; (N_at = S_log.find("trMSMt(dir)", N_at)) != std::string::npos; N_at++) N_trace++;
	EXPECT_EQ(N_trace, 2u);
	EXPECT_EQ(Ra_diff.size(), 2u * 9u);
	// The run changes the prefix for each size, so both the option value and the writers' setting
	// must be back at the original.
	EXPECT_STREQ(OPT.S_out, S_prefix.c_str());
	EXPECT_EQ(outputSettings().S_prefix, S_prefix);
	for (const char* S : {"_100.MM", "_100.SS11", "_200.MMt", "_200.s2"})
		EXPECT_TRUE(std::filesystem::exists(S_prefix + S)) << S;
	// A file without a size in its name would mean that something was written under the unchanged
	// prefix.
	EXPECT_FALSE(std::filesystem::exists(S_prefix + ".MM"));
}

TEST_F(SelfTest, MatrixTimingRounds) {
	MatrixTestSizes X_sizes;
	X_sizes.N_sparse = 20;
	X_sizes.Na_size  = {30};
	testing::internal::CaptureStderr();
	// With a round count given, the log holds one tab-separated label per product kind and no
	// "diff(" entries.
	test_matrix(X_sizes, 2);
	std::string S_log = testing::internal::GetCapturedStderr();
	for (const char* S : {"\tMM\t", "\tMMt\t", "\tSM\t", "\tSMt\t", "\tMS\t", "\tSS\t"})
		EXPECT_NE(S_log.find(S), std::string::npos) << S;
	EXPECT_EQ(S_log.find("diff("), std::string::npos);
	EXPECT_STREQ(OPT.S_out, S_prefix.c_str());
}

TEST_F(SelfTest, RTestsHaltWithTheirMessages) {
	// The pattern also needs the t-distribution value before the halt message, so the part that
	// works without R must have run first.
	EXPECT_EXIT(test_matrix_function(), ExitedWithCode(1),
	            "t-distribution x 2 df 1 : 0\\.852416.*--testmatfunc cannot performed without R functionality");
	EXPECT_EXIT(test_matrix_class(), ExitedWithCode(1), "--testmatclass cannot performed without R functionality");
	// Each under its switch.
	SelfTestSettings X_set;
	// Only this switch is on, so the halt shows that runSelfTests() leads from the switch to the
	// right test.
	X_set.B_matrixClass = true;
	setSelfTestSettings(X_set);
	EXPECT_EXIT(runSelfTests(), ExitedWithCode(1), "--testmatclass cannot performed");
}

}  // namespace TESSIR_TEST_FILE
