#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/datastorage.h"
#include "frame/stream.h"

namespace {

bool isDir(const std::string& S_path) {
	struct stat X_st;
	return stat(S_path.c_str(), &X_st) == 0 && S_ISDIR(X_st.st_mode);
}

} // namespace

// Runs in its own temporary working directory, since the storage paths are relative.
class DataStorageTest : public ::testing::Test {
protected:
	void SetUp() override {
		::testing::FLAGS_gtest_death_test_style = "fast";
		char Sa_tmpl[] = "/tmp/tessir_storage_XXXXXX";
		ASSERT_NE(mkdtemp(Sa_tmpl), nullptr);
		S_dir = Sa_tmpl;
		ASSERT_NE(getcwd(Sa_cwd, sizeof(Sa_cwd)), nullptr);
		ASSERT_EQ(chdir(S_dir.c_str()), 0);
	}
	void TearDown() override {
		ASSERT_EQ(chdir(Sa_cwd), 0);
		std::string S_cmd = "rm -rf '" + S_dir + "'";
		(void)!system(S_cmd.c_str());
	}
	std::string S_dir;
	char        Sa_cwd[4096];
};

TEST_F(DataStorageTest, InitKeepsACopyOfThePath) {
	std::string S_given = "ref/data";
	getDataStorage().init(S_given.c_str());
	S_given[0] = 'X';
	// A relative directory is stored unchanged.
	EXPECT_STREQ(getDataStorage().getPath(), "ref/data");
	EXPECT_EQ(&getDataStorage(), &DataStorage::getInstance());
}

TEST_F(DataStorageTest, NullPathHalts) {
	EXPECT_EXIT(getDataStorage().init(nullptr), ::testing::ExitedWithCode(1), "SYSERR: Data storage path is NULL");
}

TEST_F(DataStorageTest, DirectoriesAlongThePath) {
	struct Case {
		const char* S_path;
		const char* S_dirPart;
		const char* S_made; // deepest directory created, or null
	};
	const Case Xa_case[] = {
	    {"file.txt", "", nullptr},
	    {"a/b/c.txt", "a/b", "a/b"},
	    {"x/y/", "x", "x"}, // one trailing "/" is dropped: y is the last part
	    {"p/q/r.gz", "p/q", "p/q"},
	};
	for (const auto& X_case : Xa_case) {
		EXPECT_EQ(makeStorageDirs(X_case.S_path), X_case.S_dirPart) << X_case.S_path;
		if (X_case.S_made) { EXPECT_TRUE(isDir(X_case.S_made)) << X_case.S_path; }
	}
	EXPECT_FALSE(isDir("x/y"));
	EXPECT_FALSE(isDir("file.txt"));
	// An existing directory is no error.
	EXPECT_EQ(makeStorageDirs("a/b/d.txt"), "a/b");
}

TEST_F(DataStorageTest, FetchOpensPresentFileAndReportsMissingOne) {
	makeStorageDirs("chr/1.tbl");
	std::ofstream("chr/1.tbl") << "1\t100\n";
	cStrFile* X_file = fetchStorageFile(getDataStorage(), "chr/1.tbl");
	ASSERT_NE(X_file, nullptr);
	EXPECT_FALSE(X_file->failed());
	delete X_file;
	// Without a downloader the missing file comes back as a failed stream; its folder is made.
	X_file = fetchStorageFile(getDataStorage(), "chr2/2.tbl");
	ASSERT_NE(X_file, nullptr);
	EXPECT_TRUE(X_file->failed());
	EXPECT_TRUE(isDir("chr2"));
	delete X_file;
}
