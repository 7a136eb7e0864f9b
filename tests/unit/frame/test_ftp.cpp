/*
 * Checks the FTP client at three levels: the text helpers on their own, a client with no server to
 * talk to, and sessions with a server process on the loopback address. In a scripted session the
 * fixture's start launches the script and logs in, the test runs its commands, and finish drops
 * the client and returns what the script printed, so the server's view of the traffic is compared
 * with the client's return values, last error and local folder. Standard output and the log are
 * captured apart, and as standard output takes one capture at a time, start and clientOutput must
 * follow each other, never nest. Sessions are skipped where the interpreter or the server is not
 * there.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frame/ftp.h"
#include "frame/ftp_test_server.h"
#include "test_console.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

// Binary mode keeps line ends and NULs as they are. A file that cannot be opened gives an empty
// string, not an error, so a missing download shows up as a mismatch with the expected contents.
std::string readAll(const std::string& S_path) {
	std::ifstream     X_in(S_path, std::ios::binary);
	std::stringstream X_buf;
	X_buf << X_in.rdbuf();
	return X_buf.str();
}

// Bytes of every value, line ends and NULs among them.
std::string randomPayload(size_t N_size, unsigned N_seed) {
	// The generator's sequence is fixed by the C++ standard, so the same size and seed give the
	// same bytes on every run and a failure can be repeated.
	std::mt19937 X_gen(N_seed);
	std::string  S(N_size, '\0');
	for (auto& C : S) C = (char)(X_gen() & 255);
	return S;
}

std::string workingDir() {
	// When the path does not fit in the buffer, getcwd returns null and the result is an empty
	// string.
	char Sa_cwd[4096];
	return getcwd(Sa_cwd, sizeof(Sa_cwd)) ? Sa_cwd : "";
}

// What F wrote to standard output and to the log's console: the client's
// failures go to the log, only results to standard output.
struct ClientOutput {
	std::string S_out, S_log;
};
// The capture of standard output sits inside that of the log, and both are closed before the texts
// are returned. GoogleTest allows one capture of standard output at a time, so F must not start
// its own, and this must not be called while a capture is open.
ClientOutput clientOutput(const std::function<void()>& F) {
	ClientOutput X;
	X.S_log = consoleText(false, [&] {
		testing::internal::CaptureStdout();
		F();
		X.S_out = testing::internal::GetCapturedStdout();
	});
	return X;
}

// Short limits: a failing server ends a command within a second.
FtpSettings testSettings() {
	FtpSettings X_set;
	X_set.S_anonPassword     = "torvel@localhost";
	// RepliesWithoutEndAreBounded repeats this limit, as "1500 ms" in the expected messages and as
	// 1.5 s in its time check, so a change here has to be made there too.
	X_set.N_connectTimeoutMs = 1500;
	X_set.N_readTimeoutMs    = 1500;
	return X_set;
}

} // namespace

TEST(FtpText, ServerSetting) {
	struct Case {
		const char* S_text;
		bool        B_ok;
		const char* S_host;
		uint16_t    N_port;
	};
	// Without a port the result is 21, and leading blanks are dropped. A port must be a whole
	// number from 1 to 65535: 0, 65536, an empty one after the colon and "21x" are all refused, as
	// are an empty host and a blank inside the name.
	const Case Xa_case[] = {
	    {"ftp.example.org", true, "ftp.example.org", 21}, {"  127.0.0.1:2121", true, "127.0.0.1", 2121},
	    {"host:65535", true, "host", 65535},             {"host:0", false, "", 0},
	    {"host:65536", false, "", 0},                    {"host:", false, "", 0},
	    {"host:21x", false, "", 0},                      {":21", false, "", 0},
	    {"", false, "", 0},                              {"two words", false, "", 0},
	};
	for (const auto& X_case : Xa_case) {
		std::string S_host;
		uint16_t    N_port = 0;
		EXPECT_EQ(splitFtpServer(X_case.S_text, S_host, N_port), X_case.B_ok) << X_case.S_text;
		// For a refused text only the return value counts; what the call leaves in the host and
		// port is not part of the check.
		if (!X_case.B_ok) continue;
		EXPECT_EQ(S_host, X_case.S_host);
		EXPECT_EQ(N_port, X_case.N_port);
	}
}

TEST(FtpText, PassiveReplyNumbersWhereverTheyStand) {
	struct Case {
		const char* S_reply;
		bool        B_ok;
		int         Na_num[6];
	};
	// The six numbers need no brackets, and a lone number before them is passed over: in "Mode 5
	// then 1,2,3,4,5,6" the 5 is not the first of the six. Refused are a value above 255, fewer
	// than six numbers, a number padded to five digits even though "00001" is only 1, and a reply
	// whose code is not 227.
	const Case Xa_case[] = {
	    {"227 Entering Passive Mode (192,0,2,1,4,1)", true, {192, 0, 2, 1, 4, 1}},
	    {"227 Entering passive mode (127,0,0,1,200,17).", true, {127, 0, 0, 1, 200, 17}},
	    {"227 =10,1,2,3,0,21", true, {10, 1, 2, 3, 0, 21}},
	    {"227 Mode 5 then 1,2,3,4,5,6", true, {1, 2, 3, 4, 5, 6}},
	    {"227 (1,2,3,4,5,256)", false, {}},
	    {"227 (1,2,3,4,5)", false, {}},
	    {"227 (1,2,3,4,5,00001)", false, {}},
	    {"227 no numbers", false, {}},
	    {"200 (1,2,3,4,5,6)", false, {}},
	    {"", false, {}},
	};
	for (const auto& X_case : Xa_case) {
		// No valid reply holds -1, so a number that the parser reports as found but never stores
		// fails the comparison below.
		int Na_num[6] = {-1, -1, -1, -1, -1, -1};
		ASSERT_EQ(parsePassiveReply(X_case.S_reply, Na_num), X_case.B_ok) << X_case.S_reply;
		if (!X_case.B_ok) continue;
		for (int i = 0; i < 6; i++) EXPECT_EQ(Na_num[i], X_case.Na_num[i]) << X_case.S_reply;
	}
	int Na_num[6];
	ASSERT_TRUE(parsePassiveReply("227 Entering Passive Mode (192,0,2,1,4,1)", Na_num));
	// The last two numbers are the high and low byte of the data port: 4 * 256 + 1 = 1025.
	EXPECT_EQ(Na_num[4] * 256 + Na_num[5], 1025);
}

TEST(FtpText, CommandFormattingIsBoundedAndRefusesLineBreaks) {
	char Sa_buf[cFtpClient::FTP_BUFFER_SIZE];
	ASSERT_TRUE(formatFtpCommand(Sa_buf, sizeof(Sa_buf), "CWD", "pub/data"));
	EXPECT_STREQ(Sa_buf, "CWD pub/data\r\n");
	ASSERT_TRUE(formatFtpCommand(Sa_buf, sizeof(Sa_buf), "PASV", ""));
	EXPECT_STREQ(Sa_buf, "PASV\r\n");
	// CR, LF and NUL are each refused alone, since a line end inside an argument would start a
	// second command on the control connection. The length 3 is needed for the last string:
	// without it the constructor would stop at the NUL and give a plain "a".
	for (const std::string& S_arg : {std::string("a\r\nDELE x"), std::string("a\nb"), std::string("a\rb"),
	                                 std::string("a\0b", 3)})
		EXPECT_FALSE(formatFtpCommand(Sa_buf, sizeof(Sa_buf), "RETR", S_arg));
	// The longest argument that fits: "RETR " + arg + CR LF + NUL in the buffer.
	std::string S_fits(sizeof(Sa_buf) - 8, 'a');
	// The argument is the buffer size less 8: 5 bytes for "RETR " and 3 for CR, LF and NUL fill
	// the buffer exactly. One more "a" must make the call fail, not cut the command short.
	EXPECT_TRUE(formatFtpCommand(Sa_buf, sizeof(Sa_buf), "RETR", S_fits));
	EXPECT_FALSE(formatFtpCommand(Sa_buf, sizeof(Sa_buf), "RETR", S_fits + "a"));
	EXPECT_FALSE(formatFtpCommand(Sa_buf, sizeof(Sa_buf), "RETR", std::string(2000, 'x')));
}

TEST(FtpText, PlainRemoteNames) {
	// Dots are refused only when they are the whole name, "." or "..", so "..a" and ".hidden"
	// pass. A slash is refused wherever it stands, even at the end, which keeps a remote name from
	// choosing the local folder.
	for (const char* S : {"data.bin", "..a", "a..", ".hidden"}) EXPECT_TRUE(isPlainRemoteName(S)) << S;
	for (const char* S : {"", ".", "..", "a/b", "/etc/passwd", "../x", "dir/"}) EXPECT_FALSE(isPlainRemoteName(S)) << S;
}

TEST(FtpClient, CommandsNeedAConnection) {
	cFtpClient   X_client(testSettings());
	ClientOutput X = clientOutput([&] {
		EXPECT_FALSE(X_client.DoCD("cd pub"));
		EXPECT_FALSE(X_client.DoBinary());
		EXPECT_FALSE(X_client.DoGet("a"));
		EXPECT_FALSE(X_client.DoList("ls"));
		EXPECT_FALSE(X_client.DoPWD());
		EXPECT_FALSE(X_client.DoQuit());
	});
	EXPECT_EQ(X.S_out, "");
	size_t N_found = 0;
	// The step of one past each match is what ends the loop; without it find would return the same
	// position for ever. Six warnings are expected, one for each command above, so a command that
	// failed silently would be noticed.
	for (size_t N_at = 0; (N_at = X.S_log.find("[WARNING] Not Connected.\n", N_at)) != std::string::npos; N_at++)
		N_found++;
	EXPECT_EQ(N_found, 6u) << X.S_log;
	EXPECT_EQ(X_client.lastError(), "Not Connected.");
	// The refused DoBinary must leave the type at 2. HappyPath sees 1 after one that succeeds.
	EXPECT_EQ(X_client.transferType(), 2);
}

// Under --quiet a failing command leaves nothing on either stream: the
// halting child sends its standard output to standard error, which must stay
// empty.
TEST(FtpClient, QuietRunShowsNoFailure) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	// The changes to the descriptors and the log mode happen in the child and end with it. The
	// flush before _exit matters: _exit does not write out stdio buffers, so text left there would
	// never reach the pattern "^$". Exit code 2 tells that a command succeeded or left no error
	// text.
	EXPECT_EXIT(
	    {
		    dup2(STDERR_FILENO, STDOUT_FILENO);
		    logSet(LOG_MODE_QUIET, nullptr);
		    cFtpClient X_client(testSettings());
		    bool       B_failed = !X_client.DoCD("cd pub") && !X_client.DoLCD("lcd /no/such/folder/here") &&
		                    !X_client.DoOpen("open 127.0.0.1:0");
		    fflush(stdout);
		    _exit(B_failed && !X_client.lastError().empty() ? 0 : 2);
	    },
	    ::testing::ExitedWithCode(0), "^$");
}

TEST(FtpClient, AnonymousOpenNeedsAServerAndAPassword) {
	// testSettings names no server, so the first client has to fail on that before a password
	// matters. The second client below gets a server but an empty password.
	FtpSettings  X_set = testSettings();
	cFtpClient   X_none(X_set);
	ClientOutput X = clientOutput([&] { EXPECT_FALSE(X_none.DoAnonymousOpen(nullptr, "pub")); });
	EXPECT_NE(X_none.lastError().find("No FTP server"), std::string::npos);
	EXPECT_EQ(X.S_out, "");
	EXPECT_NE(X.S_log.find("No FTP server"), std::string::npos) << X.S_log;
	X_set.S_server       = "127.0.0.1:1";
	X_set.S_anonPassword = "";
	cFtpClient X_noPass(X_set);
	X = clientOutput([&] { EXPECT_FALSE(X_noPass.DoAnonymousOpen(nullptr, "pub")); });
	EXPECT_FALSE(X_noPass.isConnected());
	EXPECT_EQ(X.S_out, "");
}

TEST(FtpClient, LocalDirectoryWithoutChangingTheWorkingDirectory) {
	std::string  S_cwd = workingDir();
	cFtpClient   X_client(testSettings());
	ClientOutput X = clientOutput([&] {
		EXPECT_TRUE(X_client.DoLCD("lcd /tmp"));
		EXPECT_FALSE(X_client.DoLCD("lcd /no/such/folder/here"));
		EXPECT_FALSE(X_client.DoLCD("lcd /dev/null"));
	});
	// The two failures have different causes: the first path does not exist, while /dev/null
	// exists but is no folder.
	EXPECT_NE(X.S_log.find("Current directory is: /tmp\n"), std::string::npos) << X.S_log;
	EXPECT_NE(X.S_log.find("chdir: No such file or directory\n"), std::string::npos) << X.S_log;
	EXPECT_NE(X.S_log.find("chdir: Not a directory\n"), std::string::npos) << X.S_log;
	EXPECT_EQ(X.S_out, "");
	// The two failed changes keep the last good folder. The client holds this folder as its own
	// state, so the process's working directory must be the same before and after.
	EXPECT_EQ(X_client.localDir(), "/tmp");
	EXPECT_EQ(workingDir(), S_cwd);
}

TEST(FtpClient, LocalCommandsReportTheirStatus) {
	cFtpClient   X_client(testSettings());
	ClientOutput X_fail = clientOutput([&] {
		EXPECT_TRUE(X_client.DoShellCommand("!true"));
		// The text after "!" goes to a shell, and its exit status decides the result: 3 gives
		// false and a log line naming the command.
		EXPECT_FALSE(X_client.DoShellCommand("!exit 3"));
	});
	EXPECT_EQ(X_fail.S_out, "");
	EXPECT_NE(X_fail.S_log.find("SYSERR: Shell command [exit 3] have non-zero exit code"), std::string::npos)
	    << X_fail.S_log;
	ClientOutput X_list = clientOutput([&] {
		EXPECT_TRUE(X_client.DoLCD("lcd /"));
		EXPECT_TRUE(X_client.DoLLS());
	});
	EXPECT_NE(X_list.S_out.find("tmp"), std::string::npos); // the listing of "/", a result
}

// The run's notes and the socket-layer routines contact nothing and print
// nothing, even with a server configured and the notes switched on.
TEST(FtpHooks, NotesAndSocketLayerContactNothing) {
	cLoopbackListener X_listener;
	ASSERT_GT(X_listener.port(), 0);
	{
		// The listener is seen when something does connect.
		cLoopbackListener X_probe;
		FtpSettings       X_quick = testSettings();
		X_quick.N_readTimeoutMs   = 50; // no greeting comes
		cFtpClient X_client(X_quick);
		testing::internal::CaptureStdout();
		// The result is ignored because the open is bound to fail: the listener sends no greeting
		// within 50 ms. Only the connection itself matters, as it proves that contacted() can turn
		// true and that the false expected at the end means something.
		X_client.DoOpen(("open " + X_probe.address()).c_str());
		testing::internal::GetCapturedStdout();
		EXPECT_TRUE(X_probe.contacted());
	}
	// The settings are shared by the whole process, so they are saved here and put back before the
	// checks; otherwise later tests would run with notes switched on and the address of a listener
	// that is gone.
	const FtpSettings X_saved = ftpSettings();
	FtpSettings       X_set   = testSettings();
	X_set.S_server            = X_listener.address();
	X_set.B_runNotes          = true;
	setFtpSettings(X_set);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	EXPECT_EQ(ftpSocketsStartup(), 1);
	ftpNoteDatasetBuild();
	ftpNoteAnalysis("TDT analysis");
	// A null name must be accepted as quietly as a real one.
	ftpNoteAnalysis(nullptr);
	ftpNoteDatasetRelease();
	ftpNoteRunEnd();
	EXPECT_EQ(ftpConsoleRunning(), 0);
	ftpSocketsCleanup();
	std::string S_out = testing::internal::GetCapturedStdout();
	std::string S_err = testing::internal::GetCapturedStderr();
	setFtpSettings(X_saved);
	EXPECT_EQ(S_out, "");
	EXPECT_EQ(S_err, "");
	EXPECT_FALSE(X_listener.contacted());
}

// --- Against the scripted loopback server ------------------------------------------

class FtpScriptTest : public TempFolderTest {
protected:
	// The base's SetUp comes first because write and dir, used right after it, are inherited from
	// it. The payload is stored beside the local folder, not in it, so a listing of S_local shows
	// only what the client or the test put there.
	void SetUp() override {
		TempFolderTest::SetUp();
		S_payload = randomPayload(200000, 7);
		S_payloadPath = write("payload.src", S_payload);
		S_local = dir + "/local";
		std::filesystem::create_directory(S_local);
	}
	// Starts the script and logs the client in; false (test skipped) where
	// the system interpreter or the second loopback address is missing.
	bool start(const char* S_scenario) {
		if (access("/usr/bin/python3", X_OK) != 0) return false;
		X_server = std::make_unique<cFtpTestServer>("ftp_script_server.py",
		                                            std::vector<std::string>{S_scenario, S_payloadPath});
		// A port of 0 means the script did not come up. Tests look at the port again after their
		// run to tell this case, which is a skip, from a failed login, which is a failure recorded
		// below.
		if (!X_server->port()) return false;
		X_client = std::make_unique<cFtpClient>(testSettings());
		bool B_ok = false;
		S_opened  = consoleText(false, [&] {
			testing::internal::CaptureStdout();
			// The chain stops at the first command that fails, and the two captured texts in the
			// message then show how far it got. A test that starts successfully is thus logged in,
			// in pub/data, in binary mode and with S_local as its local folder.
			B_ok = X_client->DoOpen(("open " + X_server->address()).c_str()) &&
			       X_client->DoLogin("user anonymous:torvel@localhost") && X_client->DoCD("cd pub/data") &&
			       X_client->DoBinary() && X_client->DoLCD(("lcd " + S_local).c_str());
			S_openedOut = testing::internal::GetCapturedStdout();
		});
		EXPECT_TRUE(B_ok) << S_opened << S_openedOut;
		return B_ok;
	}
	// Ends the client and returns everything the script printed.
	std::string finish() {
		// X_client is null from here on, so a test must read lastError() and the like before it
		// calls this.
		X_client.reset();
		return X_server->finish();
	}
	// Why the scripted server is not there: a missing interpreter is a tool
	// that the test command installs; anything else as the server told it.
	std::string serverMissing() const {
		if (access("/usr/bin/python3", X_OK) != 0) return "python3 is not installed";
		return "the scripted FTP server did not start (" + (X_server ? X_server->firstLine() : std::string()) + ")";
	}
	// What opening wrote to the log's console and to standard output.
	std::string                     S_payload, S_payloadPath, S_local, S_opened, S_openedOut;
	// Members are destroyed in reverse order, so declaring the server first lets the client go
	// before it, also when a test ends early.
	std::unique_ptr<cFtpTestServer> X_server;
	std::unique_ptr<cFtpClient>     X_client;
};

TEST_F(FtpScriptTest, HappyPath) {
	std::string S_cwd = workingDir();
	runWithinLimit([&] {
		if (!start("happy")) return;
		EXPECT_NE(S_opened.find("Connecting to 127.0.0.1:"), std::string::npos) << S_opened;
		EXPECT_NE(S_opened.find("Connected to 127.0.0.1:"), std::string::npos) << S_opened;
		EXPECT_NE(S_opened.find("password given"), std::string::npos) << S_opened;
		EXPECT_NE(S_opened.find("File transfer modes set to binary."), std::string::npos) << S_opened;
		EXPECT_NE(S_opened.find("Current directory is: " + S_local), std::string::npos) << S_opened;
		EXPECT_EQ(S_openedOut, "");
		EXPECT_EQ(X_client->transferType(), 1);
		EXPECT_TRUE(X_client->DoGet("data.bin")) << X_client->lastError();
		testing::internal::CaptureStdout();
		EXPECT_TRUE(X_client->DoList("ls")) << X_client->lastError();
		EXPECT_TRUE(X_client->DoList("dir")) << X_client->lastError();
		EXPECT_TRUE(X_client->DoPWD()) << X_client->lastError();
		std::string S_list = testing::internal::GetCapturedStdout();
		EXPECT_NE(S_list.find("data.bin\r\nnotes.txt\r\n"), std::string::npos);
		EXPECT_NE(S_list.find("-rw-r--r-- 1 ftp ftp 6 Jan 01 00:00 data.bin"), std::string::npos);
		EXPECT_NE(S_list.find("257 \"/pub/data\" is the current directory\n"), std::string::npos) << S_list;
		EXPECT_TRUE(X_client->DoQuit());
		EXPECT_FALSE(X_client->isConnected());
	});
	// The skip stands outside the lambda because GTEST_SKIP returns only from the function it is
	// written in; inside, the test would carry on with its checks.
	if (!X_server || !X_server->port()) GTEST_SKIP() << serverMissing();
	EXPECT_EQ(readAll(S_local + "/data.bin"), S_payload);
	// The exact list also proves that no partial or temporary file is left beside the download.
	EXPECT_EQ(folderEntries(S_local), std::vector<std::string>{"data.bin"});
	std::string S_log = finish();
	// The PORT entry stops after the address because the two port numbers differ from run to run.
	// NLST comes from "ls" and LIST from "dir".
	for (const char* S : {"cmd USER anonymous", "cmd PASS torvel@localhost", "cmd CWD pub/data", "cmd TYPE I",
	                      "cmd PASV", "cmd RETR data.bin", "cmd PORT 127,0,0,1,", "cmd NLST", "cmd LIST", "cmd QUIT"})
		EXPECT_NE(S_log.find(S), std::string::npos) << S << "\n" << S_log;
	EXPECT_EQ(workingDir(), S_cwd);
}

TEST_F(FtpScriptTest, UploadInActiveMode) {
	write("local/up.bin", S_payload);
	runWithinLimit([&] {
		if (!start("happy")) return;
		EXPECT_TRUE(X_client->DoPut("up.bin")) << X_client->lastError();
		// A local file that does not exist must fail before anything is sent: the name may not
		// appear in the script's output, checked at the end.
		EXPECT_FALSE(X_client->DoPut("absent.bin"));
		EXPECT_TRUE(X_client->DoQuit());
	});
	if (!X_server || !X_server->port()) GTEST_SKIP() << serverMissing();
	std::string S_log = finish();
	EXPECT_NE(S_log.find("cmd STOR up.bin"), std::string::npos) << S_log;
	EXPECT_NE(S_log.find("stored up.bin " + std::to_string(S_payload.size()) + " same"), std::string::npos) << S_log;
	EXPECT_EQ(S_log.find("absent.bin"), std::string::npos);
}

// The reply names 127.0.0.2, where a second listener waits; the client goes
// to the control connection's peer instead.
TEST_F(FtpScriptTest, PassiveReplyCannotSendTheClientElsewhere) {
	runWithinLimit([&] {
		if (!start("pasv_elsewhere")) return;
		EXPECT_TRUE(X_client->DoGet("data.bin")) << X_client->lastError();
	});
	if (!X_server || !X_server->port()) GTEST_SKIP() << serverMissing() << ", or no address 127.0.0.2";
	EXPECT_EQ(readAll(S_local + "/data.bin"), S_payload);
	std::string S_log = finish();
	EXPECT_NE(S_log.find("decoy 0"), std::string::npos) << S_log;
}

// Every failed download leaves the earlier file of that name as it was and
// no file of its own.
TEST_F(FtpScriptTest, FailedDownloadsLeaveNoFile) {
	struct Case {
		const char* S_scenario;
		const char* S_error;
	};
	const Case Xa_case[] = {
	    {"retr550", "550"},                         // refused
	    {"abort426", "426"},                        // cut after half the data
	    {"cutreply", "in the middle of a reply"},   // reply cut, then the end of the connection
	    {"silent", "No reply from the FTP server"}, // no answer at all
	};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_scenario);
		// Written anew for each scenario, so every failed download has an earlier file it could
		// damage.
		write("local/data.bin", "EARLIER FILE");
		ClientOutput X;
		runWithinLimit([&] {
			if (!start(X_case.S_scenario)) return;
			X = clientOutput([&] { EXPECT_FALSE(X_client->DoGet("data.bin")); });
			EXPECT_NE(X_client->lastError().find(X_case.S_error), std::string::npos) << X_client->lastError();
		});
		if (!X_server || !X_server->port()) GTEST_SKIP() << serverMissing();
		EXPECT_EQ(X.S_out, "");
		// The log must carry the same text that lastError() gives. This has to be read before
		// finish(), which destroys the client.
		EXPECT_NE(X.S_log.find(X_client->lastError()), std::string::npos) << X.S_log;
		EXPECT_EQ(readAll(S_local + "/data.bin"), "EARLIER FILE");
		EXPECT_EQ(folderEntries(S_local), std::vector<std::string>{"data.bin"});
		// Without this the next start() would replace the server while the client of the previous
		// scenario still existed.
		finish();
	}
}

TEST_F(FtpScriptTest, ActiveModeRefusesAStranger) {
	ClientOutput X;
	runWithinLimit([&] {
		if (!start("port_stranger")) return;
		// For a listing the client waits for the server to connect to it. A connection from an
		// address other than the control connection's peer is turned away, and when no proper one
		// follows the command fails, so two messages are logged.
		X = clientOutput([&] { EXPECT_FALSE(X_client->DoList("ls")); });
		EXPECT_NE(X_client->lastError().find("No data connection"), std::string::npos) << X_client->lastError();
	});
	if (!X_server || !X_server->port()) GTEST_SKIP() << serverMissing();
	EXPECT_NE(X.S_log.find("Refused a data connection from 127.0.0.2."), std::string::npos) << X.S_log;
	EXPECT_NE(X.S_log.find("No data connection"), std::string::npos) << X.S_log;
	EXPECT_EQ(X.S_out, "");
	finish();
}

// A PWD or QUIT that the server refuses says why.
TEST_F(FtpScriptTest, RefusedPwdAndQuitGiveTheirReason) {
	ClientOutput X;
	runWithinLimit([&] {
		if (!start("refuse_pwd_quit")) return;
		X = clientOutput([&] {
			EXPECT_FALSE(X_client->DoPWD());
			EXPECT_EQ(X_client->lastError(), "PWD failed: 550 Permission denied.");
			EXPECT_FALSE(X_client->DoQuit());
			EXPECT_EQ(X_client->lastError(), "QUIT failed: 500 Not now.");
		});
		// The connection is closed even though the server refused the QUIT and DoQuit returned
		// false.
		EXPECT_FALSE(X_client->isConnected());
	});
	if (!X_server || !X_server->port()) GTEST_SKIP() << serverMissing();
	EXPECT_EQ(X.S_out, "");
	EXPECT_NE(X.S_log.find("PWD failed: 550 Permission denied.\n"), std::string::npos) << X.S_log;
	EXPECT_NE(X.S_log.find("QUIT failed: 500 Not now.\n"), std::string::npos) << X.S_log;
	std::string S_log = finish();
	EXPECT_NE(S_log.find("cmd PWD"), std::string::npos) << S_log;
}

TEST_F(FtpScriptTest, RefusedNamesAndArgumentsSendNothing) {
	std::string S_long(2000, 'x');
	ClientOutput X;
	runWithinLimit([&] {
		if (!start("happy")) return;
		X = clientOutput([&] {
			for (const char* S_name : {"../secret", "sub/data.bin", ".", "..", "a\r\nDELE data.bin", ""})
				EXPECT_FALSE(X_client->DoGet(S_name)) << S_name;
			EXPECT_FALSE(X_client->DoCD("cd pub\r\nDELE data.bin"));
			EXPECT_FALSE(X_client->DoCD("cd pub\nDELE data.bin"));
			EXPECT_FALSE(X_client->DoList("ls a\rDELE data.bin"));
			EXPECT_FALSE(X_client->DoCD(("cd " + S_long).c_str()));
			EXPECT_FALSE(X_client->DoGet(S_long.c_str()));
		});
		// Still in step with the server afterwards.
		EXPECT_TRUE(X_client->DoQuit());
	});
	if (!X_server || !X_server->port()) GTEST_SKIP() << serverMissing();
	EXPECT_EQ(X.S_out, "");
	EXPECT_NE(X.S_log.find("Refused remote file name [../secret]"), std::string::npos) << X.S_log;
	EXPECT_NE(X.S_log.find("No file specified."), std::string::npos) << X.S_log;
	EXPECT_EQ(folderEntries(S_local), std::vector<std::string>{});
	std::string S_log = finish();
	EXPECT_EQ(S_log.find("DELE"), std::string::npos) << S_log;
	EXPECT_EQ(S_log.find("RETR"), std::string::npos) << S_log;
	// Eight letters are enough to catch the long name in any form, also if a command had been cut
	// to the buffer's size and sent.
	EXPECT_EQ(S_log.find("xxxxxxxx"), std::string::npos);
	EXPECT_NE(S_log.find("cmd QUIT"), std::string::npos);
}

TEST_F(FtpScriptTest, LoginWithoutPasswordHalts) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
	// start() is not used here because it logs in with a password, so the server and client are
	// set up by hand and only opened.
	X_server = std::make_unique<cFtpTestServer>("ftp_script_server.py",
	                                            std::vector<std::string>{"happy", S_payloadPath});
	ASSERT_NE(X_server->port(), 0);
	X_client = std::make_unique<cFtpClient>(testSettings());
	ClientOutput X = clientOutput([&] { ASSERT_TRUE(X_client->DoOpen(X_server->address().c_str())); });
	EXPECT_EQ(X.S_out, "");
	// The halt's message is the last thing the child writes; nothing goes to
	// its standard output, sent to standard error here.
	EXPECT_EXIT(
	    {
		    dup2(STDERR_FILENO, STDOUT_FILENO);
		    X_client->DoLogin("user anonymous");
	    },
	    ::testing::ExitedWithCode(1), "Password was not provided!");
	// The forked child inherits the open connection and sends USER on it, so the command shows up
	// at the parent's server. PASS must be absent, as the halt comes before it.
	std::string S_log = finish();
	EXPECT_NE(S_log.find("cmd USER anonymous"), std::string::npos);
	EXPECT_EQ(S_log.find("cmd PASS"), std::string::npos);
}

// The greeting never ends: one line without a line end, continuation lines
// as fast as the client reads, or one every 0.1 s; or it never comes, the
// server answering "120 ready in n minutes" as fast as the client reads or
// once a second.  Each ends in the client's error within the read limit and
// a second, the connection closed.
TEST_F(FtpScriptTest, RepliesWithoutEndAreBounded) {
	struct Case {
		const char* S_scenario;
		const char* S_error;
	};
	// The slow cases show that the limit covers the whole wait and does not start again with each
	// line. At one line every 0.1 s about 15 lines arrive in 1500 ms, far below 500, and at one
	// "120" a second fewer than 5 arrive, so only the time limit can end them.
	const Case Xa_case[] = {
	    {"endless_line", "Reply line from the FTP server longer than 4096 bytes."},
	    {"endless_lines", "Reply from the FTP server longer than 500 lines."},
	    {"slow_lines", "Reply from the FTP server not ended within 1500 ms."},
	    {"endless_120", "The FTP server sent 5 replies [120 Service ready in 1 minutes.] without its greeting."},
	    {"slow_120", "No reply from the FTP server within 1500 ms."},
	};
	if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_scenario);
		X_server = std::make_unique<cFtpTestServer>("ftp_script_server.py",
		                                            std::vector<std::string>{X_case.S_scenario, S_payloadPath});
		ASSERT_NE(X_server->port(), 0) << X_server->firstLine();
		X_client = std::make_unique<cFtpClient>(testSettings());
		ClientOutput X;
		double       R_sec = 0;
		runWithinLimit([&] {
			X = clientOutput([&] {
				auto X_start = std::chrono::steady_clock::now();
				EXPECT_FALSE(X_client->DoOpen(("open " + X_server->address()).c_str()));
				R_sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - X_start).count();
			});
		});
		EXPECT_EQ(X_client->lastError(), X_case.S_error);
		EXPECT_NE(X.S_log.find(X_case.S_error), std::string::npos) << X.S_log;
		EXPECT_EQ(X.S_out, "");
		// This is the read limit of 1.5 s plus one second of slack for a busy machine.
		EXPECT_LT(R_sec, 1.5 + 1.0);
		EXPECT_FALSE(X_client->isConnected());
		X_client.reset();
		X_server.reset();
	}
}

TEST_F(FtpScriptTest, LastErrorIsEmptyAfterASuccess) {
	runWithinLimit([&] {
		if (!start("happy")) return;
		ClientOutput X = clientOutput([&] {
			// Failures and successes take turns, so each success has an error text to clear. Local
			// commands such as DoLCD take part as well as those sent to the server.
			EXPECT_FALSE(X_client->DoGet("../secret"));
			EXPECT_NE(X_client->lastError(), "");
			EXPECT_TRUE(X_client->DoBinary());
			EXPECT_EQ(X_client->lastError(), "");
			EXPECT_FALSE(X_client->DoLCD("lcd /no/such/folder/here"));
			EXPECT_NE(X_client->lastError(), "");
			EXPECT_TRUE(X_client->DoGet("data.bin"));
			EXPECT_EQ(X_client->lastError(), "");
			EXPECT_FALSE(X_client->DoList("ls a\rb"));
			EXPECT_TRUE(X_client->DoLCD(("lcd " + S_local).c_str()));
			EXPECT_EQ(X_client->lastError(), "");
			EXPECT_FALSE(X_client->DoPut("absent.bin"));
			EXPECT_TRUE(X_client->DoQuit());
			EXPECT_EQ(X_client->lastError(), "");
		});
		EXPECT_EQ(X.S_out, "");
	});
	if (!X_server || !X_server->port()) GTEST_SKIP() << serverMissing();
	finish();
}

// --- Against the Debian FTP server library -----------------------------------------

TEST_F(FtpScriptTest, HappyPathAgainstTheServerLibrary) {
	std::string S_root = dir + "/root";
	std::filesystem::create_directories(S_root + "/pub/data");
	std::string S_big = randomPayload(1 << 20, 11);
	// The stream is a temporary, destroyed at the end of this statement, so the file is complete
	// and closed before the server starts.
	std::ofstream(S_root + "/pub/data/big.bin", std::ios::binary) << S_big;
	if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
	X_server = std::make_unique<cFtpTestServer>("ftp_pyftpdlib_server.py", std::vector<std::string>{S_root});
	if (!X_server->port()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
	std::string  S_list;
	ClientOutput X_missing;
	runWithinLimit([&] {
		X_client = std::make_unique<cFtpClient>(testSettings());
		testing::internal::CaptureStdout();
		EXPECT_TRUE(X_client->DoAnonymousOpen(X_server->address().c_str(), "pub/data")) << X_client->lastError();
		EXPECT_TRUE(X_client->DoLCD(("lcd " + S_local).c_str()));
		EXPECT_TRUE(X_client->DoBinary()) << X_client->lastError();
		EXPECT_TRUE(X_client->DoGet("big.bin")) << X_client->lastError();
		EXPECT_TRUE(X_client->DoList("ls")) << X_client->lastError();
		EXPECT_TRUE(X_client->DoList("dir")) << X_client->lastError();
		// The capture has to end here, because clientOutput on the next line opens its own.
		S_list = testing::internal::GetCapturedStdout();
		X_missing = clientOutput([&] { EXPECT_FALSE(X_client->DoGet("missing.bin")); });
		EXPECT_TRUE(X_client->DoQuit());
	});
	EXPECT_EQ(X_missing.S_out, "");
	EXPECT_NE(X_missing.S_log.find("RETR failed: 550"), std::string::npos) << X_missing.S_log;
	EXPECT_EQ(readAll(S_local + "/big.bin"), S_big);
	EXPECT_EQ(folderEntries(S_local), std::vector<std::string>{"big.bin"});
	EXPECT_NE(S_list.find("big.bin\r\n"), std::string::npos) << S_list;
	// The payload is 1 << 20 = 1048576 bytes, so the long listing must show that number.
	EXPECT_NE(S_list.find("1048576"), std::string::npos) << S_list; // the LIST line's size
}

}  // namespace TESSIR_TEST_FILE
