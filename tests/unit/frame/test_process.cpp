// What a run asks of its process: closed standard streams opened on
// /dev/null, and stop signals that remove the files the run had not finished.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/process.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocation hooks (its header is not installed with the compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace TESSIR_TEST_FILE {

namespace {

class ProcessTest : public TempFolderTest {
protected:
	void SetUp() override {
		TempFolderTest::SetUp();
		X_settings.outputPrefix(dir + "/res");
		X_settings.gzip(false);
	}
	std::string path(const char* S_ext) const { return dir + "/res." + S_ext; }
};

// The state a stop finds a run in: the log going to S_log, one file
// complete (res.weight.lst) and one still being written (res.gene.res,
// left open on purpose: the stop is to remove it).
void logToAndLeaveOneFileUnfinished(const std::string& S_log) {
	logSet(LOG_MODE_FILE, "");
	logSet(LOG_MODE_FILE, S_log.c_str());
	cExporter* X_done = createExporter("weight.lst");
	X_done->put("VARIANT\tWEIGHT\n");
	delete X_done;
	cExporter* X_res = createExporter("gene.res");
	X_res->put("CHR\tGENE\n1\tA");
}

} // namespace

// A stop signal while a file is written: the file under its temporary name
// goes, the complete one stays, the console and the log say which signal
// stopped the run (the log on a line of its own), and the process ends by
// that signal.
TEST_F(ProcessTest, StopSignalRemovesTheUnfinishedFileAndSaysSo) {
	const int Na_sig[] = {SIGTERM, SIGINT, SIGHUP, SIGXCPU};
	const char* const Sa_name[] = {"SIGTERM", "SIGINT", "SIGHUP", "SIGXCPU"};
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(Sa_name[i]);
		std::string S_log = path("log");
		EXPECT_EXIT(
			{
				signal(Na_sig[i], SIG_DFL);
				installStopHandlers();
				logToAndLeaveOneFileUnfinished(S_log);
				logPrint(1, "geneLoop", "a line half-way");
				raise(Na_sig[i]);
				_exit(0);
			},
			::testing::KilledBySignal(Na_sig[i]),
			std::string("a line half-way\n-{79}\n \\*\\*\\* STOPPED by signal \\[") + Sa_name[i] +
				"\\]: the run did not complete, and the files it had not finished were removed\n-{79}\n$");
		EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"res.log", "res.weight.lst"}));
		std::string S_text = readFile(S_log);
		EXPECT_NE(S_text.find("[geneLoop] a line half-way\n----"), std::string::npos) << S_text;
		EXPECT_NE(S_text.find(std::string("STOPPED by signal [") + Sa_name[i] + "]"), std::string::npos) << S_text;
		for (const std::string& S_name : folderEntries(dir)) unlink((dir + "/" + S_name).c_str());
	}
}

namespace {

// A fault of the test's child leaves no core file behind.
void noCoreFile() {
	struct rlimit X_none = {0, 0};
	setrlimit(RLIMIT_CORE, &X_none);
}

// Sends N_sig to this process from another one, and waits for it.
[[noreturn]] void signalFromAnotherProcess(int N_sig) {
	pid_t N_self = getpid();
	if (fork() == 0) {
		kill(N_self, N_sig);
		_exit(0);
	}
	for (;;) pause();
}

// A fatal-signal handler as the program's: a fault of its own is told by a banner.
TS_SIGNAL_PATH void testFatalHandler(int N_sig, siginfo_t* X_info, void*) { endByFatalSignal(N_sig, X_info, "BANNER OF A FAULT\n", true); }

} // namespace

// kill -PIPE, and the fault signals sent by another process (kill -BUS,
// kill -ABRT), stop the run as SIGTERM does: the file not finished goes,
// the complete one stays, the console and the log say which signal stopped
// the run, and the process ends by it.  The same fault signal raised by the
// process itself is a fault: the banner and the signal are told, and the
// unfinished file goes too.
TEST_F(ProcessTest, SignalsOfAnotherProcessStopAndFaultsCrashCleanly) {
	struct Case {
		int         N_sig;
		const char* S_name;
		bool        B_fromAnother;
	};
	const Case Xa_case[] = {{SIGPIPE, "SIGPIPE", true}, {SIGBUS, "SIGBUS", true},   {SIGABRT, "SIGABRT", true},
	                        {SIGBUS, "SIGBUS", false},  {SIGABRT, "SIGABRT", false}, {SIGSEGV, "SIGSEGV", false}};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(std::string(X.S_name) + (X.B_fromAnother ? " from another process" : " of the process"));
		std::string S_log = path("log");
		std::string S_say = X.B_fromAnother ? std::string("STOPPED by signal \\[") + X.S_name + "\\]"
		                                    : std::string("BANNER OF A FAULT\n\n-{79}\n \\*\\*\\* CRASHED by signal \\[") +
		                                          X.S_name + "\\]";
		EXPECT_EXIT(
			{
				noCoreFile();
				signal(X.N_sig, SIG_DFL);
				installStopHandlers();
				installFatalSignalHandler(testFatalHandler);
				logToAndLeaveOneFileUnfinished(S_log);
				if (X.B_fromAnother) signalFromAnotherProcess(X.N_sig);
				raise(X.N_sig);
				_exit(0);
			},
			::testing::KilledBySignal(X.N_sig),
			S_say + ": the run did not complete, and the files it had not finished were removed\n-{79}\n$");
		EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"res.log", "res.weight.lst"}));
		EXPECT_NE(readFile(S_log).find(std::string(X.B_fromAnother ? "STOPPED" : "CRASHED") + " by signal [" + X.S_name +
		                               "]"),
		          std::string::npos)
			<< readFile(S_log);
		for (const std::string& S_name : folderEntries(dir)) unlink((dir + "/" + S_name).c_str());
	}
}

namespace {

// Threads that go on writing while a stop arrives: each logs line after line
// without pause, and one writes a result file again and again (a stop that
// removes its temporary file makes its rename fail, and a halt follow).
void startBusyThreads(int N_loggers) {
	static std::atomic<int> N_started{0};
	for (int k = 0; k < N_loggers; k++)
		std::thread([k] {
			N_started++;
			for (;;) logPrint(1, "geneLoop", "a line of thread %d\n", k);
		}).detach();
	std::thread([] {
		N_started++;
		for (;;) {
			cExporter* X_res = createExporter("gene.res");
			X_res->put("CHR\tGENE\n1\tA\n");
			delete X_res;
		}
	}).detach();
	while (N_started.load() < N_loggers + 1) {
	}
	usleep(2000);
}

// The stop's notice, at the very end of a text.
const char S_NOTICE_AT_END[] =
	"-{79}\n \\*\\*\\* STOPPED by signal \\[SIGTERM\\]: the run did not complete, and the files it had not finished "
	"were removed\n-{79}\n$";

} // namespace

// A stop ends the run for every thread at once: whatever the other threads
// write once it arrives reaches neither the console nor the log (the notice
// ends both), a thread whose file the stop removed under its feet does not
// end the process with a halt of its own, and no temporary file is left.
// Several rounds: the stop meets the threads at another point each time.
TEST_F(ProcessTest, NothingOfOtherThreadsFollowsTheStopNotice) {
	std::string S_log = path("log");
	for (int N_round = 0; N_round < 8; N_round++) {
		SCOPED_TRACE(N_round);
		EXPECT_EXIT(
			{
				signal(SIGTERM, SIG_DFL);
				installStopHandlers();
				logSet(LOG_MODE_FILE, "");
				logSet(LOG_MODE_FILE, S_log.c_str());
				startBusyThreads(4);
				kill(getpid(), SIGTERM);
				for (;;) pause();
			},
			::testing::KilledBySignal(SIGTERM), S_NOTICE_AT_END);
		std::string S_text = readFile(S_log);
		std::string S_tail = S_text.substr(S_text.size() > 400 ? S_text.size() - 400 : 0);
		EXPECT_TRUE(::testing::internal::RE::PartialMatch(S_tail, ::testing::internal::RE(S_NOTICE_AT_END))) << S_tail;
		EXPECT_EQ(S_text.find("HALTED"), std::string::npos) << S_tail;
		for (const std::string& S_name : folderEntries(dir)) {
			EXPECT_EQ(S_name.find(".part."), std::string::npos) << S_name;
			unlink((dir + "/" + S_name).c_str());
		}
	}
}

#if defined(__SANITIZE_ADDRESS__)
namespace {

std::atomic<bool> B_inHandler{false};

// Any allocation or release once the handler runs ends the child with status 7.
// Left uninstrumented as the handler's path is: its _exit would allocate.
__attribute__((no_sanitize_address)) void failInHandler() {
	if (!B_inHandler.load()) return;
	const char S_msg[] = "allocated in the signal handler\n";
	(void)!::write(STDERR_FILENO, S_msg, sizeof(S_msg) - 1);
	_exit(7);
}
void failOnAllocationInHandler(const volatile void*, size_t) { failInHandler(); }
void failOnReleaseInHandler(const volatile void*) { failInHandler(); }

TS_SIGNAL_PATH void allocationCheckingHandler(int N_sig, siginfo_t* X_info, void*) {
	B_inHandler.store(true);
	endByFatalSignal(N_sig, X_info, "BANNER OF A FAULT\n", true);
}

} // namespace

// The fatal-signal handler allocates nothing, also under the address
// sanitizer and on its own stack: a signal that interrupts the allocator
// holding its lock would otherwise hang the process.  Every allocation of
// the child is watched once the handler is entered.
TEST_F(ProcessTest, FatalSignalHandlerAllocatesNothing) {
	for (bool B_fromAnother : {true, false}) {
		SCOPED_TRACE(B_fromAnother);
		EXPECT_EXIT(
			{
				noCoreFile();
				signal(SIGBUS, SIG_DFL);
				installStopHandlers();
				installFatalSignalHandler(allocationCheckingHandler);
				logToAndLeaveOneFileUnfinished(path("log"));
				__sanitizer_install_malloc_and_free_hooks(failOnAllocationInHandler, failOnReleaseInHandler);
				if (B_fromAnother) signalFromAnotherProcess(SIGBUS);
				raise(SIGBUS);
				_exit(0);
			},
			::testing::KilledBySignal(SIGBUS), B_fromAnother ? "STOPPED by signal" : "CRASHED by signal");
		for (const std::string& S_name : folderEntries(dir)) unlink((dir + "/" + S_name).c_str());
	}
}
#endif

// Standard error into a pipe whose reader has ended (`2>&1 | head`): the
// run goes on and writes its files; the console gets nothing more, and the
// log says from where on it holds the messages alone.
TEST_F(ProcessTest, ConsoleWhosePipeClosedEndsNoRun) {
	std::string S_log = path("log");
	EXPECT_EXIT(
		{
			signal(SIGPIPE, SIG_DFL);
			installStopHandlers();
			int Na_pipe[2];
			if (pipe(Na_pipe) != 0) _exit(3);
			close(Na_pipe[0]);
			logSetConsole(fdopen(Na_pipe[1], "w"), false);
			logSet(LOG_MODE_FILE, "");
			logSet(LOG_MODE_FILE, S_log.c_str());
			logPrint(1, "geneLoop", "first gene\n");
			logPrint(1, "geneLoop", "second gene\n");
			cExporter* X_res = createExporter("gene.res");
			X_res->put("whole\n");
			delete X_res;
			logClose();
			_exit(0);
		},
		::testing::ExitedWithCode(0), "");
	EXPECT_EQ(readFile(path("gene.res")), "whole\n");
	std::string S_text = readFile(S_log);
	size_t      N_note = S_text.find("The console (standard error) cannot be written any more (Broken pipe)");
	EXPECT_NE(N_note, std::string::npos) << S_text;
	EXPECT_LT(S_text.find("[geneLoop] first gene\n"), S_text.find("[geneLoop] second gene\n")) << S_text;
	EXPECT_NE(S_text.find("[geneLoop] second gene\n"), std::string::npos) << S_text;
}

// A stop's notice goes to the console without waiting for room in it: into
// a pipe with room it arrives whole; into a full pipe that nobody reads (its
// descriptor blocking, as standard error is) it is lost, and the handler
// returns (an alarm ends a child whose handler waits).  The console's own
// open file keeps its flags.
TEST_F(ProcessTest, StopNoticeWaitsForNoRoomOnTheConsole) {
	for (bool B_full : {false, true}) {
		SCOPED_TRACE(B_full);
		EXPECT_EXIT(
			{
				alarm(5);
				int Na_pipe[2];
				if (pipe(Na_pipe) != 0) _exit(3);
				if (B_full) {
					fcntl(Na_pipe[1], F_SETFL, O_NONBLOCK);
					while (::write(Na_pipe[1], "x", 1) == 1) {
					}
					fcntl(Na_pipe[1], F_SETFL, 0);
				}
				logSetConsole(fdopen(Na_pipe[1], "w"), false);
				logFromSignal("stopped\n");
				if (fcntl(Na_pipe[1], F_GETFL) & O_NONBLOCK) _exit(4);
				if (B_full) _exit(0);
				char S_got[16] = "";
				ssize_t N_got = ::read(Na_pipe[0], S_got, sizeof(S_got) - 1);
				_exit(N_got == 9 && std::string(S_got, 9) == "\nstopped\n" ? 0 : 5);
			},
			::testing::ExitedWithCode(0), "");
	}
}

// A signal ignored when the program started (nohup ignores SIGHUP) stays
// ignored: the run goes on.
TEST_F(ProcessTest, SignalIgnoredAtStartStaysIgnored) {
	EXPECT_EXIT(
		{
			signal(SIGHUP, SIG_IGN);
			installStopHandlers();
			cExporter* X_res = createExporter("gene.res");
			raise(SIGHUP);
			X_res->put("whole\n");
			delete X_res;
			_exit(0);
		},
		::testing::ExitedWithCode(0), "");
	EXPECT_EQ(readFile(path("gene.res")), "whole\n");
}

// With its standard streams closed, a process gets /dev/null in their place:
// the files it opens then take other descriptors, so that no console line
// lands in them.
TEST_F(ProcessTest, ClosedStandardStreamsAreOpenedOnDevNull) {
	EXPECT_EXIT(
		{
			close(STDIN_FILENO);
			close(STDOUT_FILENO);
			openClosedStandardStreams();
			cExporter* X_res = createExporter("gene.res");
			X_res->put("table\n");
			if (::write(STDOUT_FILENO, "console\n", 8) != 8) _exit(3);
			delete X_res;
			_exit(fcntl(STDIN_FILENO, F_GETFD) == -1 ? 4 : 0);
		},
		::testing::ExitedWithCode(0), "");
	EXPECT_EQ(readFile(path("gene.res")), "table\n");
}

} // namespace TESSIR_TEST_FILE
