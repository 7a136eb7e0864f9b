/*
 * Checks where reference files are stored and how they are obtained: from the local storage folder
 * when present, otherwise by FTP download. Each fixture test works in a fresh temporary directory
 * and gives the shared storage object its root with init() before fetching. The fetch tests also
 * set the shared FTP settings through a scope object, which restores the earlier ones at the end
 * of the test. A fetch is judged by failed() on the returned file, which the test deletes, and by
 * what is left on the disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <filesystem>
#include <sstream>

#include "frame/datastorage.h"
#include "frame/ftp.h"
#include "frame/stream.h"
#include "frame/ftp_test_server.h"
#include "test_console.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

// False for a missing path as well as for a plain file, since a failed stat() ends the test. A
// link to a directory counts as a directory because stat() follows links.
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
		S_dir = makeTestFolder("tessir_storage");
		ASSERT_FALSE(S_dir.empty());
		// The old directory must be saved before the chdir, as TearDown has no other way back to
		// it.
		ASSERT_NE(getcwd(Sa_cwd, sizeof(Sa_cwd)), nullptr);
		ASSERT_EQ(chdir(S_dir.c_str()), 0);
	}
	void TearDown() override {
		// Leaves the temporary folder before deleting it, so that the process does not stay in a
		// removed directory and later relative paths still resolve.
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
	// Changing the caller's string after init() would show through getPath() if only the pointer
	// had been kept.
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
	// The last part of a path is taken as the file name and must not be made as a directory.
	EXPECT_FALSE(isDir("x/y"));
	EXPECT_FALSE(isDir("file.txt"));
	// An existing directory is no error.
	EXPECT_EQ(makeStorageDirs("a/b/d.txt"), "a/b");
}

// The FTP settings of a test, put back when it ends.
class cFtpSettingsScope {
public:
	explicit cFtpSettingsScope(const FtpSettings& X_set) { setFtpSettings(X_set); }
	~cFtpSettingsScope() { setFtpSettings(X_kept); }

private:
	// Holds the settings from before the test. The initializer runs before the constructor's body,
	// so it reads them before setFtpSettings() replaces them.
	FtpSettings X_kept = ftpSettings();
};

// Settings for a server on this machine, given as "address:port". The timeouts of 1.5 seconds keep
// a test short when nothing answers.
FtpSettings loopbackSettings(const std::string& S_server) {
	FtpSettings X_set;
	X_set.S_server           = S_server;
	X_set.S_anonPassword     = "torvel@localhost";
	X_set.N_connectTimeoutMs = 1500;
	X_set.N_readTimeoutMs    = 1500;
	return X_set;
}

std::string workingDir() {
	char Sa_cwd[4096];
	return getcwd(Sa_cwd, sizeof(Sa_cwd)) ? Sa_cwd : "";
}

TEST_F(DataStorageTest, RelativePathsOnly) {
	// Only a whole part equal to ".." is refused. Names that merely contain the dots, such as
	// "..b" or "b..", pass.
	for (const char* S : {"a.tbl", "chr/1.tbl", "a/..b/c", "..a", "a/b../c"}) EXPECT_TRUE(isStorageRelativePath(S)) << S;
	for (const char* S : {"", "/etc/passwd", "..", "../a", "a/../b", "a/..", "a//../b"})
		EXPECT_FALSE(isStorageRelativePath(S)) << S;
}

// A present file opens without any connection: a listener configured as the
// server sees no caller.
TEST_F(DataStorageTest, PresentFileOpensWithoutConnection) {
	// The port stays 0 in the zeroed address, so the system picks a free one at bind().
	// getsockname() then reads it back for the settings.
	int         H_listen = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in X_addr{};
	X_addr.sin_family      = AF_INET;
	X_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t N_len        = sizeof(X_addr);
	ASSERT_EQ(bind(H_listen, (sockaddr*)&X_addr, sizeof(X_addr)), 0);
	ASSERT_EQ(listen(H_listen, 1), 0);
	ASSERT_EQ(getsockname(H_listen, (sockaddr*)&X_addr, &N_len), 0);
	cFtpSettingsScope X_scope(loopbackSettings("127.0.0.1:" + std::to_string(ntohs(X_addr.sin_port))));

	getDataStorage().init((S_dir + "/store").c_str());
	makeStorageDirs("store/chr/1.tbl");
	std::ofstream("store/chr/1.tbl") << "1\t100\n";
	cStrFile* X_file = fetchStorageFile(getDataStorage(), "chr/1.tbl");
	ASSERT_NE(X_file, nullptr);
	EXPECT_FALSE(X_file->failed());
	delete X_file;
	pollfd X_fd{H_listen, POLLIN, 0};
	// A caller would wait in the listen queue and make the socket readable even without accept(),
	// so a result of 0 means that nobody connected.
	EXPECT_EQ(poll(&X_fd, 1, 0), 0);
	close(H_listen);
}

// With default settings the fetch still returns an object, marked as failed, not null. The folder
// for the file is made, but no empty or partial file may stay in it.
TEST_F(DataStorageTest, MissingFileWithoutServerFailsAndLeavesNoFile) {
	cFtpSettingsScope X_scope(FtpSettings{});
	getDataStorage().init((S_dir + "/store").c_str());
	cStrFile* X_file = fetchStorageFile(getDataStorage(), "chr2/2.tbl");
	ASSERT_NE(X_file, nullptr);
	EXPECT_TRUE(X_file->failed());
	delete X_file;
	EXPECT_TRUE(isDir("store/chr2"));
	EXPECT_TRUE(std::filesystem::is_empty("store/chr2"));
}

TEST_F(DataStorageTest, RefusedPathsFailWithoutFiles) {
	// A server is configured here, so the refusal does not come from a lack of one. Not even the
	// storage folder may be made for such a path.
	cFtpSettingsScope X_scope(loopbackSettings("127.0.0.1:1"));
	getDataStorage().init((S_dir + "/store").c_str());
	for (const char* S : {"/tmp/x.tbl", "../outside/x.tbl", "a/../../x.tbl"}) {
		cStrFile* X_file = fetchStorageFile(getDataStorage(), S);
		ASSERT_NE(X_file, nullptr);
		EXPECT_TRUE(X_file->failed()) << S;
		delete X_file;
	}
	EXPECT_FALSE(std::filesystem::exists("outside"));
	EXPECT_FALSE(std::filesystem::exists("store"));
}

TEST_F(DataStorageTest, MissingFileIsDownloadedUnderTheStorage) {
	if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
	std::string S_payload = "chr\tpos\n1\t100\n1\t200\n";
	std::ofstream(S_dir + "/payload.src") << S_payload;
	cFtpTestServer X_server("ftp_script_server.py", {"happy", S_dir + "/payload.src"});
	ASSERT_NE(X_server.port(), 0);
	cFtpSettingsScope X_scope(loopbackSettings(X_server.address()));
	getDataStorage().init((S_dir + "/store").c_str());
	std::string S_cwd = workingDir();
	cStrFile*   X_file = nullptr;
	std::string S_out;
	// The client's bookkeeping goes to the log only: nothing on standard output.
	std::string S_console = consoleText(false, [&] {
		// Standard output is captured inside the console capture, so the two texts can be checked
		// separately.
		testing::internal::CaptureStdout();
		runWithinLimit([&] { X_file = fetchStorageFile(getDataStorage(), "ref/chr1/data.bin"); });
		S_out = testing::internal::GetCapturedStdout();
	});
	EXPECT_EQ(S_out, "");
	for (const char* S : {"Connecting to 127.0.0.1:", "Current directory is: ", "File transfer modes set to binary."})
		EXPECT_NE(S_console.find(S), std::string::npos) << S << "\n" << S_console;
	ASSERT_NE(X_file, nullptr);
	EXPECT_FALSE(X_file->failed());
	std::string S_line;
	ASSERT_TRUE(X_file->nextLine(S_line));
	EXPECT_EQ(S_line, "chr\tpos");
	delete X_file;
	// The fetch must leave the process in the directory it started from, or later relative paths
	// would point elsewhere.
	EXPECT_EQ(workingDir(), S_cwd);
	std::ifstream     X_in(S_dir + "/store/ref/chr1/data.bin");
	std::stringstream X_got;
	X_got << X_in.rdbuf();
	EXPECT_EQ(X_got.str(), S_payload);
	// Exactly one entry means that no temporary file is left beside the download.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(S_dir + "/store/ref/chr1"),
	                        std::filesystem::directory_iterator()),
	          1);
	std::string S_log = X_server.finish();
	// The storage path is split for the server: "ref/chr1/data.bin" becomes a change to "ref/chr1"
	// and a request for "data.bin".
	EXPECT_NE(S_log.find("cmd CWD ref/chr1"), std::string::npos) << S_log;
	EXPECT_NE(S_log.find("cmd RETR data.bin"), std::string::npos) << S_log;
	EXPECT_NE(S_log.find("cmd QUIT"), std::string::npos) << S_log;
}

// A relative storage and a path without any "/": the file of that folder.
TEST_F(DataStorageTest, RelativeStorageAndPathWithoutFolder) {
	// No server is set, so the file can only come from the local folder.
	cFtpSettingsScope X_scope(FtpSettings{});
	std::ofstream("top.tbl") << "1\t100\n";
	getDataStorage().init(".");
	cStrFile* X_file = fetchStorageFile(getDataStorage(), "top.tbl");
	EXPECT_FALSE(X_file->failed());
	delete X_file;
}

}  // namespace TESSIR_TEST_FILE
