// Test support: temporary folders.  Every temporary file and folder of a run
// of the test program lies in one run folder, made under gtest's TempDir()
// ($TEST_TMPDIR, else $TMPDIR, else /tmp) when the program starts and removed
// with all it holds when the program ends, so that nothing is left behind on
// any path: a death-test child that starts the program afresh ends without
// its tear-down, but it makes its folders in its parent's run folder (named
// in the environment), which the parent removes.  A fixture gets a fresh
// folder per test (TempFolderTest), removed afterwards, with a helper that
// writes a file into it; empty lines of input files are not passed over (the
// program's default).  Beside them, the helpers of the tests that look at
// the files a run leaves: a file's bytes, the names in a folder, and a limit
// on the size of the files the process writes.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "test_layer_settings.h"

class cTestRunFolder {
public:
	// The run folder; empty when it could not be made.
	static const std::string& path() {
		static cTestRunFolder X;
		return X.S_path;
	}

private:
	// "<parent pid>:<run folder>": a child started by the run adopts it.
	static constexpr const char* S_ENV = "TESSIR_TEST_RUN_FOLDER";

	cTestRunFolder() {
		const char* S_env = getenv(S_ENV);
		std::string S_parent = S_env ? S_env : "";
		size_t      N_colon  = S_parent.find(':');
		if (N_colon != std::string::npos && S_parent.substr(0, N_colon) == std::to_string(getppid()) &&
		    std::filesystem::is_directory(S_parent.substr(N_colon + 1))) {
			S_path = S_parent.substr(N_colon + 1);
			return;
		}
		std::string       S_tmpl = ::testing::TempDir() + "tessir_tests_XXXXXX";
		std::vector<char> Sa_tmpl(S_tmpl.begin(), S_tmpl.end());
		Sa_tmpl.push_back('\0');
		if (!mkdtemp(Sa_tmpl.data())) return;
		S_path  = Sa_tmpl.data();
		N_owner = getpid();
		setenv(S_ENV, (std::to_string(N_owner) + ":" + S_path).c_str(), 1);
	}
	// Only the process that made the folder removes it: a forked death-test
	// child that exits normally leaves it to its parent.
	~cTestRunFolder() {
		if (N_owner != getpid()) return;
		std::error_code X_err;
		std::filesystem::remove_all(S_path, X_err);
	}

	std::string S_path;
	pid_t       N_owner = 0;
};

// The run folder (see above); "" when it could not be made.
inline const std::string& testRunFolder() { return cTestRunFolder::path(); }

// A new empty folder in the run folder, its name S_stem and six random
// characters; "" when it cannot be made.
inline std::string makeTestFolder(const char* S_stem) {
	if (testRunFolder().empty()) return "";
	std::string       S_tmpl = testRunFolder() + "/" + S_stem + "_XXXXXX";
	std::vector<char> Sa_tmpl(S_tmpl.begin(), S_tmpl.end());
	Sa_tmpl.push_back('\0');
	return mkdtemp(Sa_tmpl.data()) ? Sa_tmpl.data() : "";
}

// The bytes of a file; "" when it cannot be read.
inline std::string readFile(const std::string& S_path) {
	std::ifstream      X_in(S_path, std::ios::binary);
	std::ostringstream X_buf;
	X_buf << X_in.rdbuf();
	return X_buf.str();
}

// The names in a folder that begin with S_prefix, sorted: the order of a
// folder's listing is the file system's.
inline std::vector<std::string> folderEntries(const std::string& S_dir, const std::string& S_prefix = "") {
	std::vector<std::string> Sa_name;
	for (const auto& X_entry : std::filesystem::directory_iterator(S_dir)) {
		std::string S_name = X_entry.path().filename().string();
		if (S_name.compare(0, S_prefix.size(), S_prefix) == 0) Sa_name.push_back(S_name);
	}
	std::sort(Sa_name.begin(), Sa_name.end());
	return Sa_name;
}

// Limits the size of every file this process writes, a stand-in for a full
// disk: with SIGXFSZ ignored (as the program ignores it) a write beyond the
// limit fails instead of ending the process.
inline void limitFileSize(rlim_t N_bytes) {
	rlimit X_limit;
	X_limit.rlim_cur = X_limit.rlim_max = N_bytes;
	setrlimit(RLIMIT_FSIZE, &X_limit);
}

class TempFolderTest : public ::testing::Test {
protected:
	void SetUp() override {
		dir = makeTestFolder("torveltest");
		ASSERT_FALSE(dir.empty());
		X_settings.passEmptyLine(false);
	}
	void TearDown() override {
		std::error_code X_err;
		std::filesystem::remove_all(dir, X_err);
	}
	// Writes content to the file name of the folder and returns its path.
	std::string write(const std::string& name, const std::string& content) {
		std::string path = dir + "/" + name;
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}
	std::string         dir;
	cLayerSettingsScope X_settings;
};
