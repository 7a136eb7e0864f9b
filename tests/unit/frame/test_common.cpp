// Halting, logging, the error table, the stopwatch and the run report.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include "frame/common.h"
#include "frame/log.h"
#include "frame/timer.h"
#include "test_console.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

std::string tempPath(const char* S_name) {
	return testRunFolder() + "/torvel_common_" + S_name;
}

// What the descriptor gives until S_end has come (or nothing more comes
// within five seconds, so that a missing line fails instead of hanging).
std::string readUntil(int N_fd, const std::string& S_end) {
	std::string S_got;
	char        Ca_buf[4096];
	while (S_got.size() < S_end.size() || S_got.compare(S_got.size() - S_end.size(), S_end.size(), S_end) != 0) {
		pollfd X_poll{N_fd, POLLIN, 0};
		if (poll(&X_poll, 1, 5000) <= 0) break;
		ssize_t N_read = read(N_fd, Ca_buf, sizeof(Ca_buf));
		if (N_read <= 0) break;
		S_got.append(Ca_buf, (size_t)N_read);
	}
	return S_got;
}

// Everything the descriptor gives until its writer closes it.
std::string readToEnd(int N_fd) {
	std::string S_got;
	char        Ca_buf[4096];
	for (ssize_t N_read; (N_read = read(N_fd, Ca_buf, sizeof(Ca_buf))) > 0;) S_got.append(Ca_buf, (size_t)N_read);
	return S_got;
}

// The lines of one step as the program writes them: two progress updates, a
// message that ends a line and then starts an update, and the final line.
void writeStep() {
	logPrint(0, "mafCalc", "1000/3000 variants processed...\r");
	logPrint(0, "mafCalc", "2000/3000 variants processed...\r");
	logText(1, "summary line\nhalf-drawn update\r", "summary line\nhalf-drawn update\r");
	logPrint(1, "mafCalc", "3000/3000 variants processed\n");
}

// The step's final line in a file or pipe, and on a terminal (underlined name).
const char* const S_STEP_FINAL       = "[mafCalc] 3000/3000 variants processed\n";
const char* const S_STEP_FINAL_SHOWN = "\033[4m[mafCalc]\033[0m 3000/3000 variants processed\n";

} // namespace

TEST(ErrorTable, HoldsEveryCodeOnceExceptTheTwoGaps) {
	EXPECT_EQ(N_errorTable, 144);
	std::set<int>         Xa_codes;
	std::set<std::string> Xa_names;
	for (int i = 0; i < N_errorTable; i++) {
		Xa_codes.insert(Xa_errorTable[i].N_code);
		Xa_names.insert(Xa_errorTable[i].S_name);
		EXPECT_NE(Xa_errorTable[i].S_format[0], '\0') << Xa_errorTable[i].S_name;
	}
	EXPECT_EQ(Xa_codes.size(), 144u);
	EXPECT_EQ(Xa_names.size(), 144u);
	for (int N_code = 1; N_code <= 146; N_code++)
		EXPECT_EQ(findErrorEntry(N_code) != nullptr, N_code != 21 && N_code != 57) << N_code;
	EXPECT_STREQ(findErrorEntry(CANT_EXCL_OPT)->S_name, "CANT_EXCL_OPT");
	EXPECT_EQ(CANT_EXCL_OPT, 20);
	EXPECT_EQ(SYST_CANT_REPREPLACE, 146);
}

// Every conversion of every message must be one that halt() can fill.
TEST(ErrorTable, FormatsUseOnlySupportedConversions) {
	for (int i = 0; i < N_errorTable; i++) {
		const char* p = Xa_errorTable[i].S_format;
		for (; *p; p++) {
			if (*p != '%') continue;
			p++;
			while (*p && strchr("-+ #0123456789.", *p)) p++;
			EXPECT_TRUE(*p && strchr("dicsgu%", *p)) << Xa_errorTable[i].S_name << " has %" << *p;
		}
	}
}

TEST(HaltFormat, FillsTypedArgumentsAndRefusesMismatches) {
	struct Case {
		const char*  S_fmt;
		std::string  S_expect;
		bool         B_ok;
	};
	const cHaltArg Xa_args[] = {cHaltArg(42), cHaltArg("abc"), cHaltArg(2.5)};
	const Case     Xa_cases[] = {
		{"[%d] [%s] [%g]", "[42] [abc] [2.5]", true},
		{"%5d|%-4s|%.3f", "   42|abc |2.500", true},
		{"100%% [%d]", "100% [42]", true},
		{"[%s]", "[<?>]", false},               // integer given for text
		{"[%d] [%s] [%g] [%d]", "[42] [abc] [2.5] [<?>]", false}, // missing argument
		{"[%c]", "[*]", true},
	};
	for (const Case& X : Xa_cases) {
		std::string S_out;
		cHaltArg    Xa_star[] = {cHaltArg('*')};
		bool        B_ok      = strcmp(X.S_fmt, "[%c]") == 0 ? formatHaltArgs(S_out, X.S_fmt, Xa_star, 1)
		                                                     : formatHaltArgs(S_out, X.S_fmt, Xa_args, 3);
		EXPECT_EQ(S_out, X.S_expect) << X.S_fmt;
		EXPECT_EQ(B_ok, X.B_ok) << X.S_fmt;
	}
}

// A halt quotes names of any length whole, and its reason and remedy after
// them: a path of 10000 characters, by the error table and by a message of
// its own, and after an explanation.
TEST(Halt, LongNamesKeepTheReasonAndRemedyAfterThem) {
	const std::string S_big(10000, 'x');
	const std::string S_tail = "x{10000}\\]: it is too long; give a shorter one\n-{79}\n$";
	EXPECT_EXIT(haltExplained("f", ": it is too long; give a shorter one", FAIL_INIT_LOG, S_big),
	            ::testing::ExitedWithCode(1), "Failed to open log file \\[" + S_tail);
	EXPECT_EXIT(haltMsg("f", "Name [%s]: it is too long; give a shorter one", S_big.c_str()), ::testing::ExitedWithCode(1),
	            "Name \\[" + S_tail);
}

TEST(Halt, PrintsBannerWithCodeNameAndExitsOne) {
	EXPECT_EXIT(halt("myFunc", CANT_EXCL_OPT, "--a", "--b"), ::testing::ExitedWithCode(1),
	            "-{79}\n \\*\\*\\* HALTED in \\[myFunc\\], after \\[.*\\] from start\n-{79}\n ERROR CODE : "
	            "CANT_EXCL_OPT\n-{79}\n\\[--a\\] option and \\[--b\\] option are mutually exclusive!\n-{79}\n");
}

TEST(Halt, CodeWithoutRowStillNamesTheNumber) {
	EXPECT_EXIT(halt("f", 57), ::testing::ExitedWithCode(1), " ERROR CODE : 57\n");
	EXPECT_EXIT(halt("f", 21, "x"), ::testing::ExitedWithCode(1), " ERROR CODE : 21\n");
}

TEST(Halt, ExplainedHaltKeepsTheCodeMessageFirst) {
	EXPECT_EXIT(haltExplained("f", ": why, and what to do", CANT_EXCL_OPT, "--a", "--b"), ::testing::ExitedWithCode(1),
	            " ERROR CODE : CANT_EXCL_OPT\n-{79}\n\\[--a\\] option and \\[--b\\] option are mutually exclusive!: why, "
	            "and what to do\n-{79}\n$");
}

TEST(Halt, HaltMsgHasNoCodeLine) {
	EXPECT_EXIT(haltMsg("g", "free text %d", 7), ::testing::ExitedWithCode(1),
	            "from start\n-{79}\nfree text 7\n-{79}\n$");
}

TEST(Halt, HaltInsideHaltPrintsOnce) {
	// A second store into the run report during a halt must not halt again.
	EXPECT_EXIT(
		{
			report(REP_EXECRES, "Success");
			haltMsg("outer", "first");
		},
		::testing::ExitedWithCode(1), "^-{79}\n \\*\\*\\* HALTED in \\[outer\\][^*]*first\n-{79}\n$");
}

TEST(Halt, TwoThreadsHaltingPrintOnce) {
	EXPECT_EXIT(
		{
			std::thread X_a([] { haltMsg("threadA", "from a"); });
			std::thread X_b([] { haltMsg("threadB", "from b"); });
			X_a.join();
			X_b.join();
		},
		::testing::ExitedWithCode(1), "^-{79}\n \\*\\*\\* HALTED in \\[thread[AB]\\][^*]*from [ab]\n-{79}\n$");
}

TEST(Halt, ReachesOpenLogFileAndClosesIt) {
	std::string S_path = tempPath("halt.log");
	EXPECT_EXIT(
		{
			logSet(LOG_MODE_FILE, "");
			logPrint(1, "early", "buffered line\n");
			logSet(LOG_MODE_FILE, S_path.c_str());
			halt("late", FAIL_OPEN_FILE, "nofile");
		},
		::testing::ExitedWithCode(1), "Failed to open file \\[nofile\\]");
	std::string S_log = readFile(S_path);
	EXPECT_NE(S_log.find("[early] buffered line\n"), std::string::npos);
	EXPECT_NE(S_log.find("[logSet] [OUTPUT] Execution log is exported to [" + S_path + "]\n"), std::string::npos);
	EXPECT_NE(S_log.find(" ERROR CODE : FAIL_OPEN_FILE\n"), std::string::npos);
	unlink(S_path.c_str());
}

// A terminal console gets the names underlined and the tags coloured; a
// file or a pipe gets the plain text of the log.
TEST(Logging, ConsoleAndLogLayout) {
	const char* const Sa_console[2] = {
		"^\\[logSet\\] \\[OUTPUT\\] Execution log is exported to \\[[^\n]*\\]\n"
		"\\[fn\\] with name\nno name\n\\[fn\\] console only\n\\[fn\\] \\[NOTE\\] tagged\ntag without name\n$",
		"^\033\\[4m\\[logSet\\]\033\\[0;36m \\[OUTPUT\\]\033\\[0m Execution log is exported to \\[[^\n]*\\]\n"
		"\033\\[4m\\[fn\\]\033\\[0m with name\nno name\n\033\\[4m\\[fn\\]\033\\[0m console only\n"
		"\033\\[4m\\[fn\\]\033\\[0;32m \\[NOTE\\]\033\\[0m tagged\ntag without name\n$"};
	for (int B_terminal = 0; B_terminal < 2; B_terminal++) {
		SCOPED_TRACE(B_terminal ? "terminal" : "file or pipe");
		std::string S_path = tempPath("layout.log");
		EXPECT_EXIT(
			{
				logSetConsole(stderr, B_terminal != 0);
				logSet(LOG_MODE_FILE, "");
				logSet(LOG_MODE_FILE, S_path.c_str());
				logPrint(1, "fn", "with name\n");
				logPrint(1, nullptr, "no name\n");
				logPrint(0, "fn", "console only\n");
				logTag("NOTE", 32, 1, "fn", "tagged\n");
				logTag("WARNING", 31, 1, nullptr, "tag without name\n");
				logVerbose(1, "fn", "never shown\n");
				logClose();
				_exit(0);
			},
			::testing::ExitedWithCode(0), Sa_console[B_terminal]);
		std::string S_log = readFile(S_path);
		EXPECT_NE(S_log.find("[fn] with name\nno name\n[fn] [NOTE] tagged\n[WARNING] tag without name\n"),
		          std::string::npos)
			<< S_log;
		EXPECT_EQ(S_log.find("\033"), std::string::npos) << S_log;
		EXPECT_EQ(S_log.find("console only"), std::string::npos);
		EXPECT_EQ(S_log.find("never shown"), std::string::npos);
		unlink(S_path.c_str());
	}
}

TEST(Logging, VerboseAndQuiet) {
	EXPECT_EXIT(
		{
			logVerbose(1, "vf", "not yet %d\n", 2);
			setLogSettings(LogSettings{true, false});
			logVerbose(1, "vf", "shown %d\n", 3);
			logSet(LOG_MODE_QUIET, nullptr);
			logPrint(1, "q", "hidden\n");
			logVerbose(1, "vf", "hidden too\n");
			_exit(0);
		},
		::testing::ExitedWithCode(0), "^LOG \\[vf\\] shown 3\n$");
	// Quiet mode does not silence a halt.
	EXPECT_EXIT(
		{
			logSet(LOG_MODE_QUIET, nullptr);
			haltMsg("qf", "still printed");
		},
		::testing::ExitedWithCode(1), "still printed");
}

// A --version run: the log file is named but never made, and the console still shows the text.
TEST(Logging, NoFileSettingLeavesNoLogFile) {
	std::string S_path = tempPath("nofile.log");
	unlink(S_path.c_str());
	EXPECT_EXIT(
		{
			logSet(LOG_MODE_FILE, "");
			logPrint(1, nullptr, "before\n");
			setLogSettings(LogSettings{false, true});
			logSet(LOG_MODE_FILE, S_path.c_str());
			logPrint(1, nullptr, "after\n");
			logClose();
			_exit(0);
		},
		::testing::ExitedWithCode(0), "^before\nafter\n$");
	EXPECT_NE(access(S_path.c_str(), F_OK), 0) << S_path;
}

TEST(Logging, BufferIsBoundedAndCutIsRecorded) {
	std::string S_path = tempPath("cut.log");
	EXPECT_EXIT(
		{
			logSet(LOG_MODE_FILE, "");
			std::string S_chunk(1000, 'a');
			S_chunk += '\n';
			freopen("/dev/null", "w", stderr);
			for (int i = 0; i < 2000; i++) logPrint(1, nullptr, "%s", S_chunk.c_str());
			logSet(LOG_MODE_FILE, S_path.c_str());
			logClose();
			_exit(0);
		},
		::testing::ExitedWithCode(0), "");
	std::string S_log = readFile(S_path);
	EXPECT_LT(S_log.size(), LOG_BUFFER_SIZE + 1000);
	EXPECT_GT(S_log.size(), LOG_BUFFER_SIZE - 2000);
	EXPECT_NE(S_log.find("[logSet] [WARNING] Log text written before the log file opened exceeded"),
	          std::string::npos);
	unlink(S_path.c_str());
}

// A redirected standard error gets each step's final line, no update and no
// escape sequence.
TEST(LoggingConsole, PipeGetsNoProgressLineButEveryFinalLine) {
	int Na_fd[2];
	ASSERT_EQ(pipe(Na_fd), 0);
	FILE* H_pipe = fdopen(Na_fd[1], "w");
	ASSERT_NE(H_pipe, nullptr);
	{
		cConsoleScope X_console(H_pipe);
		EXPECT_FALSE(logConsoleIsTerminal());
		writeStep();
	}
	fclose(H_pipe);
	std::string S_got = readToEnd(Na_fd[0]);
	close(Na_fd[0]);
	EXPECT_EQ(S_got, std::string("summary line\n") + S_STEP_FINAL);
}

// A terminal gets every update, each drawn over the one before.
TEST(LoggingConsole, TerminalGetsEveryProgressLine) {
	int N_master = posix_openpt(O_RDWR | O_NOCTTY);
	if (N_master < 0) GTEST_SKIP() << "no pseudo-terminal on this system";
	ASSERT_EQ(grantpt(N_master), 0);
	ASSERT_EQ(unlockpt(N_master), 0);
	int N_slave = open(ptsname(N_master), O_RDWR | O_NOCTTY);
	ASSERT_GE(N_slave, 0);
	// Raw mode: the terminal passes "\n" through instead of making it "\r\n".
	termios X_mode;
	ASSERT_EQ(tcgetattr(N_slave, &X_mode), 0);
	cfmakeraw(&X_mode);
	ASSERT_EQ(tcsetattr(N_slave, TCSANOW, &X_mode), 0);
	FILE* H_tty = fdopen(N_slave, "w");
	ASSERT_NE(H_tty, nullptr);
	{
		cConsoleScope X_console(H_tty);
		EXPECT_TRUE(logConsoleIsTerminal());
		writeStep();
	}
	std::string S_got = readUntil(N_master, S_STEP_FINAL_SHOWN);
	fclose(H_tty);
	close(N_master);
	EXPECT_EQ(S_got, std::string("\033[4m[mafCalc]\033[0m 1000/3000 variants processed...\r"
	                             "\033[4m[mafCalc]\033[0m 2000/3000 variants processed...\r"
	                             "summary line\nhalf-drawn update\r") +
	                     S_STEP_FINAL_SHOWN);
}

// The log file receives the same text whether the console is a terminal or not.
TEST(LoggingConsole, LogFileDoesNotDependOnTheConsole) {
	std::string Sa_log[2];
	for (int B_terminal = 0; B_terminal < 2; B_terminal++) {
		std::string S_path = tempPath("console.log");
		EXPECT_EXIT(
			{
				logSetConsole(stderr, B_terminal != 0);
				logSet(LOG_MODE_FILE, "");
				logSet(LOG_MODE_FILE, S_path.c_str());
				writeStep();
				logClose();
				_exit(0);
			},
			::testing::ExitedWithCode(0), B_terminal ? "1000/3000 variants processed" : "");
		Sa_log[B_terminal] = readFile(S_path);
		unlink(S_path.c_str());
	}
	EXPECT_EQ(Sa_log[0], Sa_log[1]);
	EXPECT_NE(Sa_log[0].find("summary line\nhalf-drawn update\r[mafCalc] 3000/3000 variants processed\n"),
	          std::string::npos)
		<< Sa_log[0];
	EXPECT_EQ(Sa_log[0].find("1000/3000"), std::string::npos);
}

TEST(Logging, UnopenableLogFileHalts) {
	// The message says what is wrong with the folder of the output prefix.
	EXPECT_EXIT(logSet(LOG_MODE_FILE, "/nonexistent-dir/x.log"), ::testing::ExitedWithCode(1),
	            "FAIL_INIT_LOG\n-+\nFailed to open log file \\[/nonexistent-dir/x.log\\]: the folder "
	            "\\[/nonexistent-dir\\] does not exist; create it first");
	EXPECT_EXIT(logSet(LOG_MODE_FILE, "/nonexistent-dir/sub/x.log"), ::testing::ExitedWithCode(1),
	            "the folder \\[/nonexistent-dir/sub\\] does not exist");
	EXPECT_EXIT(logSet(LOG_MODE_FILE, "/dev/null/x.log"), ::testing::ExitedWithCode(1),
	            "Failed to open log file \\[/dev/null/x.log\\]: \\[/dev/null\\] is a file, not a folder");
	EXPECT_EXIT(__log(7, "x"), ::testing::ExitedWithCode(1), "SYST_INVL_LOGSTREAM");
}

// The log is on the disk message by message: a run stopped at any moment
// leaves every line it logged.
TEST(Logging, EachMessageIsInTheFileAtOnce) {
	std::string S_path = tempPath("at_once.log");
	EXPECT_EXIT(
		{
			logSet(LOG_MODE_FILE, "");
			logPrint(1, "early", "buffered line\n");
			logSet(LOG_MODE_FILE, S_path.c_str());
			logPrint(1, "fn", "first step\n");
			logPrint(1, nullptr, "part of a line");
			std::string S_log = readFile(S_path);
			bool B_all = S_log.find("[early] buffered line\n") != std::string::npos &&
			             S_log.size() >= 14 && !S_log.compare(S_log.size() - 14, 14, "part of a line") &&
			             S_log.find("[fn] first step\n") != std::string::npos;
			_exit(B_all ? 0 : 3);
		},
		::testing::ExitedWithCode(0), "");
	unlink(S_path.c_str());
}

// A log that cannot be written ends the run with an error on the console:
// on a full disk (/dev/full under the log's name) when the log opens, and
// when the file-size limit of the process stops it half-way.
TEST(Logging, LogThatCannotBeWrittenHalts) {
	std::string S_path = tempPath("full.log");
	unlink(S_path.c_str());
	ASSERT_EQ(symlink("/dev/full", S_path.c_str()), 0);
	EXPECT_EXIT(
		{
			logSet(LOG_MODE_FILE, "");
			logPrint(1, nullptr, "banner\n");
			logSet(LOG_MODE_FILE, S_path.c_str());
			logPrint(1, nullptr, "never\n");
			logClose();
			_exit(0);
		},
		::testing::ExitedWithCode(1),
		"HALTED in \\[writeLog\\](.|\n)*Failed to write log file \\[" + S_path + "\\] : No space left on device");
	unlink(S_path.c_str());
	// The limit leaves room for the halt's message, which the death test reads from a file.
	EXPECT_EXIT(
		{
			logSet(LOG_MODE_FILE, "");
			logSet(LOG_MODE_FILE, S_path.c_str());
			signal(SIGXFSZ, SIG_IGN);
			limitFileSize(2048);
			// Into the log alone: the console is the death test's file too.
			for (int i = 0; i < 300; i++) __log(LOG_STREAM_LOG, "line %d of the run\n", i);
			logClose();
			_exit(0);
		},
		::testing::ExitedWithCode(1), "Failed to write log file \\[" + S_path + "\\] : File too large");
	unlink(S_path.c_str());
}

// A second run of one output prefix finds the log locked by the first and
// halts before it changes anything; the lock of a run that was killed is
// gone with it.
TEST(Logging, LogLockedByAnotherRunHalts) {
	std::string S_path = tempPath("locked.log");
	EXPECT_EXIT(
		{
			int N_first = open(S_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
			if (N_first < 0 || flock(N_first, LOCK_EX) != 0) _exit(3);
			if (write(N_first, "first run\n", 10) != 10) _exit(4);
			logSet(LOG_MODE_FILE, "");
			logSet(LOG_MODE_FILE, S_path.c_str());
			_exit(0);
		},
		::testing::ExitedWithCode(1),
		"FAIL_INIT_LOG\n-+\nFailed to open log file \\[" + S_path +
		    "\\]: another run with the same output prefix is writing it");
	EXPECT_EQ(readFile(S_path), "first run\n");
	EXPECT_EXIT(
		{
			logSet(LOG_MODE_FILE, "");
			logSet(LOG_MODE_FILE, S_path.c_str());
			raise(SIGKILL);
		},
		::testing::KilledBySignal(SIGKILL), "");
	EXPECT_EXIT(
		{
			logSet(LOG_MODE_FILE, "");
			logSet(LOG_MODE_FILE, S_path.c_str());
			logPrint(1, nullptr, "later run\n");
			logClose();
			_exit(0);
		},
		::testing::ExitedWithCode(0), "later run");
	EXPECT_EQ(readFile(S_path).find("first run"), std::string::npos);
	unlink(S_path.c_str());
}

TEST(Timer, ReadableFormsAtTheirBoundaries) {
	struct Case {
		double      R_msec;
		const char* S_expect;
	};
	const Case Xa_cases[] = {
		{0, "0msec."},       {999.5, "999.5msec."},   {1000, "1sec."},
		{59999, "59.999sec."}, {60000, "1min.0sec."}, {61500, "1min.1.5sec."},
		{3600000, "60min.0sec."},
	};
	for (const Case& X : Xa_cases) {
		char S_buf[256];
		cTimer::formatReadable(X.R_msec, S_buf, sizeof(S_buf));
		EXPECT_STREQ(S_buf, X.S_expect) << X.R_msec;
	}
	cTimer X_t;
	EXPECT_GE(X_t.get(), 0.0);
	EXPECT_NE(strstr(X_t.getReadable(), "msec."), nullptr);
}

TEST(Timer, SpacedFormsAtTheirBoundaries) {
	struct Case {
		double      R_msec;
		const char* S_expect;
	};
	const Case Xa_cases[] = {
		{0, "0 msec."},         {999.5, "999.5 msec."},     {1000, "1 sec."},
		{59999, "59.999 sec."}, {60000, "1 min. 0 sec."}, {61500, "1 min. 1.5 sec."},
		{3600000, "60 min. 0 sec."},
	};
	for (const Case& X : Xa_cases) {
		char S_buf[64];
		cTimer::formatReadableSpaced(X.R_msec, S_buf, sizeof(S_buf));
		EXPECT_STREQ(S_buf, X.S_expect) << X.R_msec;
	}
	// Each caller keeps its own text: a second call does not change the first.
	char S_a[32], S_b[32];
	cTimer::formatReadableSpaced(1500, S_a, sizeof(S_a));
	cTimer::formatReadableSpaced(250, S_b, sizeof(S_b));
	EXPECT_STREQ(S_a, "1.5 sec.");
	EXPECT_STREQ(S_b, "250 msec.");
	// A short buffer is cut and terminated, never overrun.
	char S_short[8] = "xxxxxxx";
	cTimer::formatReadableSpaced(61500, S_short, 6);
	EXPECT_STREQ(S_short, "1 min");
	EXPECT_EQ(S_short[6], 'x');
}

TEST(RunReport, StoresOnceUntilCleared) {
	clearReport();
	report(REP_RANDSEED, (uint32_t)7);
	EXPECT_STREQ(getReport(REP_RANDSEED), "7");
	EXPECT_EXIT(report(REP_RANDSEED, (uint32_t)8), ::testing::ExitedWithCode(1),
	            "SYST_CANT_REPREPLACE\n-+\nSYSERR : Report entry \\[REP_RANDSEED\\] does not allow replacement, a "
	            "value \\[7\\] was already assigned!");
	EXPECT_EXIT(report(REP_RANDSEED, "text"), ::testing::ExitedWithCode(1),
	            "Report entry \\[REP_RANDSEED\\] requires \\[string\\]");
	EXPECT_EXIT(report(REP_EXECRES), ::testing::ExitedWithCode(1), "requires \\[time\\]");
	clearReport();
	report(REP_RANDSEED, (uint32_t)8);
	EXPECT_STREQ(getReport(REP_RANDSEED), "8");
	report(REP_DATESTART);
	EXPECT_EQ(getReport(REP_DATESTART), nullptr);
	clearReport();
}

}  // namespace TESSIR_TEST_FILE
