// Running R scripts: a path with a blank and a ';' reaches R as one argument,
// the configured R folder is joined with '/', an exit status ends the run
// with that status, and an interpreter that cannot start is reported.
// Skipped where Rscript is not installed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "test_temp_folder.h"
#include "utils/launch_r.h"

namespace TESSIR_TEST_FILE {

namespace {

// The folder of the first Rscript on PATH, or "" when there is none.
std::string rscriptFolder() {
	const char* S_path = getenv("PATH");
	std::stringstream H_path(S_path ? S_path : "");
	std::string       S_dir;
	while (std::getline(H_path, S_dir, ':'))
		if (!S_dir.empty() && access((S_dir + "/Rscript").c_str(), X_OK) == 0) return S_dir;
	return "";
}

class LaunchR : public TempFolderTest {
protected:
	void SetUp() override {
		TempFolderTest::SetUp();
		S_rFolder = rscriptFolder();
		if (S_rFolder.empty()) GTEST_SKIP() << "Rscript is not installed";
		// A folder name the shell would split at the blank and end at the ';'.
		S_scriptDir = dir + "/a b;c";
		ASSERT_EQ(mkdir(S_scriptDir.c_str(), 0700), 0);
	}
	std::string script(const std::string& S_body) {
		std::string S_path = S_scriptDir + "/s.R";
		std::ofstream(S_path) << S_body;
		return S_path;
	}
	std::string S_rFolder, S_scriptDir;
};

} // namespace

TEST_F(LaunchR, RunsExactlyTheGivenScript) {
	std::string S_marker = dir + "/marker.txt";
	// The script records the file R was given (Rscript passes blanks as
	// "~+~") and prints more than a pipe holds.
	std::string S_path = script("args <- commandArgs(trailingOnly = FALSE)\n"
	                            "f <- sub('^--file=', '', args[grep('^--file=', args)])\n"
	                            "writeLines(gsub('~+~', ' ', f, fixed = TRUE), '" +
	                            S_marker + "')\ncat(rep('x', 100000))\n");
	std::string S_slash = S_rFolder + "/";
	for (const char* S_rDir : {"", S_rFolder.c_str(), S_slash.c_str()}) {
		unlink(S_marker.c_str());
		EXPECT_EQ(launchR(S_path.c_str(), S_rDir), 0) << "R folder [" << S_rDir << "]";
		std::ifstream H_in(S_marker);
		std::string   S_got;
		std::getline(H_in, S_got);
		EXPECT_EQ(S_got, S_path) << "R folder [" << S_rDir << "]";
	}
}

TEST_F(LaunchR, ExitStatusHalts) {
	std::string S_path = script("quit(status = 3)\n");
	EXPECT_EXIT(launchR(S_path.c_str()), ::testing::ExitedWithCode(1), "An error from R \\[Return code : 3\\]");
}

TEST_F(LaunchR, InterpreterNotFoundHalts) {
	std::string S_path = script("quit(status = 0)\n");
	EXPECT_EXIT(
		{
			setenv("PATH", "", 1);
			launchR(S_path.c_str());
		},
		::testing::ExitedWithCode(1), "Failed to launch");
	std::string S_noR = dir + "/noR";
	EXPECT_EXIT(
		{
			launchR(S_path.c_str(), S_noR.c_str());
		},
		::testing::ExitedWithCode(1), "Failed to launch");
}

}  // namespace TESSIR_TEST_FILE
