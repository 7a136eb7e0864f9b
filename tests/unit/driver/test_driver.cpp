// Start-up pieces that the command-line cases cannot reach.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/log.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "frame/process.h"
#include "torvel.h"
#include "linalg/decomp.h"
#include "frame/timer.h"
#include "frame/worker.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

// A fault of the test's child leaves no core file behind.
void noCoreFile() {
	struct rlimit X_none = {0, 0};
	setrlimit(RLIMIT_CORE, &X_none);
}

const char* const S_BANNER = "\\[handler\\] Fatal ###ERROR### occurred!!!!\n\n### FATAL ERROR \n TORVEL encountered error, "
                             "please report this to [^\n]+\n ### FATAL ERROR\n";

} // namespace

// The handler of a fault during the run writes the fatal-error text and the
// signal, then ends the process by that signal; after a complete run it
// writes nothing.
TEST(Driver, FatalHandlerPrintsTheBannerAndEndsByTheSignal) {
	EXPECT_EXIT(
		{
			noCoreFile();
			handler(SIGSEGV, nullptr, nullptr);
		},
		::testing::KilledBySignal(SIGSEGV),
		std::string(S_BANNER) + "\n-{79}\n \\*\\*\\* CRASHED by signal \\[SIGSEGV\\]: the run did not complete, and "
		                        "the files it had not finished were removed\n-{79}\n$");
	EXPECT_EXIT(
		{
			noCoreFile();
			exitHandler(SIGSEGV, nullptr, nullptr);
		},
		::testing::KilledBySignal(SIGSEGV), "^$");
}

// Every fault signal reaches the handler.
TEST(Driver, InstalledHandlerCatchesEveryFaultSignal) {
	for (int N_sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
		SCOPED_TRACE(N_sig);
		EXPECT_EXIT(
			{
				noCoreFile();
				installFatalSignalHandler(handler);
				raise(N_sig);
			},
			::testing::KilledBySignal(N_sig), "FATAL ERROR(.|\n)*CRASHED by signal");
	}
	EXPECT_EXIT(
		{
			noCoreFile();
			installFatalSignalHandler(handler);
			abort();
		},
		::testing::KilledBySignal(SIGABRT), "FATAL ERROR(.|\n)*CRASHED by signal \\[SIGABRT\\]");
}

// A fault while another thread holds the console's lock (inside the logger,
// as a fault inside the allocator holds the allocator's): the handler takes
// no lock, so it ends the process instead of waiting for ever (the alarm
// would end a handler that waits).
TEST(Driver, FatalHandlerTakesNoLock) {
	EXPECT_EXIT(
		{
			noCoreFile();
			alarm(20);
			std::atomic<bool> B_held{false};
			std::thread       X_holder([&B_held] {
                flockfile(logConsole());
                B_held = true;
                for (;;) pause();
            });
			while (!B_held) {
			}
			installFatalSignalHandler(handler);
			raise(SIGSEGV);
		},
		::testing::KilledBySignal(SIGSEGV), "CRASHED by signal \\[SIGSEGV\\]");
}

TEST(Driver, SSSE3ProbeAgreesWithTheCompilerBuiltin) {
	__builtin_cpu_init();
	EXPECT_EQ(probeSSSE3(), __builtin_cpu_supports("ssse3") != 0);
	EXPECT_EQ(B_ssse3, probeSSSE3());
}

TEST(Driver, NoInputMeansNoDataset) { EXPECT_EQ(tsInitData(), nullptr); }

namespace {

// S_text as a regular expression that matches it literally.
std::string literal(const std::string& S_text) {
	std::string S_ret;
	for (char C : S_text) {
		if (strchr(".[](){}*+?^$|\\", C)) S_ret += '\\';
		S_ret += C;
	}
	return S_ret;
}

// The child of a start-up test starts as a new process of the program does:
// no option given and an empty run report.  Earlier tests of this process
// leave entries in the report (a worker pool records its core counts when it
// starts and keeps them when it ends), which start-up may not overwrite.
void startAfresh(const std::string& S_dir) {
	OPT.resetForTesting();
	OPT.setConfDirForTesting((S_dir + "/").c_str());
	clearReport();
}

std::string readBytes(const std::string& S_path) {
	std::ifstream      X_in(S_path, std::ios::binary);
	std::ostringstream X_all;
	X_all << X_in.rdbuf();
	return X_all.str();
}

// Runs start-up on the options, then tells on one line what the frame layers
// were handed and what they do with it: a written file and a line read past
// an empty first line.
[[noreturn]] void startAndTell(const std::string& S_dir, const std::vector<std::string>& Sa_args) {
	startAfresh(S_dir);
	std::vector<std::string> Sa_store = {"torvel"};
	Sa_store.insert(Sa_store.end(), Sa_args.begin(), Sa_args.end());
	std::vector<char*> Sa_argv;
	for (std::string& S : Sa_store) Sa_argv.push_back(&S[0]);
	Sa_argv.push_back(nullptr);
	tsInit((int)Sa_store.size(), Sa_argv.data());

	cExporter* X_w = createExporter("handed.txt");
	X_w->put("handed\n");
	delete X_w;
	cStrFile X_in((S_dir + "/lines.txt").c_str());
	char     S_buf[64];
	char*    S_line = X_in.getLine(S_buf, sizeof(S_buf));
	const EigenCacheSettings& X_ev = eigenCacheSettings();
	fprintf(stderr, "HANDED out=%s gz=%d verbose=%d ev=%d:%s makeev=%d line=%s", outputSettings().S_prefix.c_str(),
	        (int)outputSettings().B_gzip, (int)logSettings().B_verbose, (int)X_ev.B_read, X_ev.S_readPrefix.c_str(),
	        (int)X_ev.B_make, S_line ? S_line : "none\n");
	logClose();
	_exit(0);
}

} // namespace

// Start-up hands the options to the log, the writers, the input streams and
// the eigen cache, switched on as well as off.
TEST(Driver, StartUpHandsTheOptionsToTheLayers) {
	::testing::FLAGS_gtest_death_test_style = "fast"; // the child keeps this test's folder
	const std::string S_dir = makeTestFolder("torvel_driver"), S_prefix = S_dir + "/run";
	ASSERT_FALSE(S_dir.empty());
	std::ofstream(S_dir + "/lines.txt") << "\nfirst\n";
	struct Case {
		std::vector<std::string> Sa_args;
		std::string              S_told;
		bool                     B_gzip;
	} Xa_case[] = {
		{{"--out", S_prefix, "--seed", "1"}, "out=" + S_prefix + " gz=0 verbose=0 ev=0: makeev=0 line=none\n", false},
		{{"--out", S_prefix, "--seed", "1", "--gz", "--passemptyline", "--verbose", "--ev", S_dir + "/cache",
		  "--makeev"},
		 "out=" + S_prefix + " gz=1 verbose=1 ev=1:" + S_dir + "/cache makeev=1 line=first\n",
		 true},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_told);
		EXPECT_EXIT(startAndTell(S_dir, X.Sa_args), ::testing::ExitedWithCode(0), literal("HANDED " + X.S_told));
		std::string S_raw = readBytes(S_prefix + ".handed.txt");
		ASSERT_GE(S_raw.size(), 2u);
		EXPECT_EQ((unsigned char)S_raw[0] == 0x1f && (unsigned char)S_raw[1] == 0x8b, X.B_gzip);
		EXPECT_NE(readBytes(S_prefix + ".log").find("Execution log is exported to [" + S_prefix + ".log]"),
		          std::string::npos);
	}
	(void)!system(("rm -rf '" + S_dir + "'").c_str());
}

namespace {

// Runs start-up on the options and tells what it settled for the whole run.
[[noreturn]] void startAndTellDecisions(const std::string& S_dir, const std::vector<std::string>& Sa_args) {
	startAfresh(S_dir);
	std::vector<std::string> Sa_store = {"torvel", "--out", S_dir + "/run", "--seed", "1"};
	Sa_store.insert(Sa_store.end(), Sa_args.begin(), Sa_args.end());
	std::vector<char*> Sa_argv;
	for (std::string& S : Sa_store) Sa_argv.push_back(&S[0]);
	Sa_argv.push_back(nullptr);
	tsInit((int)Sa_store.size(), Sa_argv.data());
	const RangeValue& X_maf = OPT.X_cormaf;
	fprintf(stderr, "SETTLED indep=%d:%d cormaf=%d:%g,%g maxchr=%d\n", (int)OPT.isAssigned("indep"), OPT.B_indep,
	        (int)OPT.isAssigned("cormaf"), isInRange(X_maf, 0.05) ? 1.0 : 0.0, isInRange(X_maf, 0.3) ? 1.0 : 0.0,
	        OPT.N_maxChr);
	logClose();
	_exit(0);
}

} // namespace

// Start-up settles what holds for the whole run, so that no later step
// changes the options: dosage input takes the samples as independent, the
// relatedness variants' frequency range takes its default (0.05, 1], and the
// species' chromosome codes are in place.
TEST(Driver, StartUpSettlesTheRunWideDecisions) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	const std::string S_dir = makeTestFolder("torvel_driver");
	ASSERT_FALSE(S_dir.empty());
	const struct {
		std::vector<std::string> Sa_args;
		const char*              S_told;
	} Xa_case[] = {
	    {{}, "indep=0:0 cormaf=1:0,1 maxchr=26"},
	    {{"--dosage", "x.dose"}, "indep=1:1 cormaf=1:0,1 maxchr=26"},
	    {{"--cormaf", "[0.01,0.1]", "--species", "dog"}, "indep=0:0 cormaf=1:1,0 maxchr=41"},
	};
	for (const auto& X : Xa_case)
		EXPECT_EXIT(startAndTellDecisions(S_dir, X.Sa_args), ::testing::ExitedWithCode(0),
		            literal(std::string("SETTLED ") + X.S_told));
	(void)!system(("rm -rf '" + S_dir + "'").c_str());
}


namespace {

// Start-up, then the closing sequence, in one child: tells where start-up
// found the program and what the closing sequence left behind.
[[noreturn]] void startAndClose(const std::string& S_dir) {
	startAfresh(S_dir);
	std::vector<std::string> Sa_store = {"torvel", "--out", S_dir + "/run", "--seed", "1", "--thread", "2"};
	std::vector<char*>       Sa_argv;
	for (std::string& S : Sa_store) Sa_argv.push_back(&S[0]);
	Sa_argv.push_back(nullptr);
	cTimer X_timer;
	tsInit((int)Sa_store.size(), Sa_argv.data());
	std::string S_dirAfterStart = programDir();
	int         N_poolBefore    = cWorker::getThreadCount();
	tsClose(X_timer);
	// The report was cleared by the log's close, so the entries take new values.
	report(REP_EXECRES, "again");
	fprintf(stderr, "CLOSED dir=%s pool=%s:%d out=%s\n", S_dirAfterStart.c_str(), N_poolBefore > 0 ? "up" : "none",
	        cWorker::getThreadCount(), OPT.S_out ? "kept" : "released");
	_exit(0);
}

std::string ownFolder() {
	char S_exe[4096];
	ssize_t N = readlink("/proc/self/exe", S_exe, sizeof(S_exe) - 1);
	if (N <= 0) return "";
	std::string S(S_exe, (size_t)N);
	return S.substr(0, S.rfind('/') + 1);
}

} // namespace

// Start-up keeps the program's folder; the closing sequence writes the
// completion line into the log and ends the pool and the option values.
TEST(Driver, StartUpFindsTheProgramFolderAndTheCloseEndsTheRun) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	const std::string S_dir = makeTestFolder("torvel_driver");
	ASSERT_FALSE(S_dir.empty());
	const std::string S_own = ownFolder();
	ASSERT_FALSE(S_own.empty());
	EXPECT_EXIT(startAndClose(S_dir), ::testing::ExitedWithCode(0),
	            literal("CLOSED dir=" + S_own + " pool=up:0 out=released"));
	std::string S_log = readBytes(S_dir + "/run.log");
	EXPECT_NE(S_log.find("] TORVEL successfully complete at ["), std::string::npos) << S_log;
	(void)!system(("rm -rf '" + S_dir + "'").c_str());
}

}  // namespace TESSIR_TEST_FILE
