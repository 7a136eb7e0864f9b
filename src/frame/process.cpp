#include "frame/process.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "frame/stop.h"
#include "frame/unfinished.h"

void openClosedStandardStreams() {
	for (int N_fd = STDIN_FILENO; N_fd <= STDERR_FILENO; N_fd++) {
		if (fcntl(N_fd, F_GETFD) != -1 || errno != EBADF) continue;
		int N_null = open("/dev/null", N_fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
		// The lower descriptors are open already, so /dev/null takes this one.
		if (N_null == N_fd) continue;
		if (N_null >= 0 && dup2(N_null, N_fd) == N_fd) {
			close(N_null);
			continue;
		}
		// Without it the console would be written into a result file: better not to run.
		const char S_msg[] = "TORVEL: a standard stream is closed and /dev/null cannot be opened in its place\n";
		if (fcntl(STDERR_FILENO, F_GETFD) != -1) (void)!write(STDERR_FILENO, S_msg, sizeof(S_msg) - 1);
		_exit(1);
	}
}

namespace {

// The notices are whole lines written as they are: a signal handler formats nothing.
#define TS_DASH79 "-------------------------------------------------------------------------------\n"
#define TS_STOP_NOTICE(name)                                                                           \
	TS_DASH79 " *** STOPPED by signal [" name "]: the run did not complete, and the files it had not " \
	          "finished were removed\n" TS_DASH79
#define TS_CRASH_NOTICE(name)                                                                          \
	TS_DASH79 " *** CRASHED by signal [" name "]: the run did not complete, and the files it had not " \
	          "finished were removed\n" TS_DASH79

struct SignalNotice {
	int         N_sig;
	const char* S_stop;  // the run stopped from outside
	const char* S_crash; // a fault of the process itself
};

#define TS_NOTICES(sig) {sig, TS_STOP_NOTICE(#sig), TS_CRASH_NOTICE(#sig)}
const SignalNotice Xa_NOTICE[] = {
	TS_NOTICES(SIGINT),  TS_NOTICES(SIGTERM), TS_NOTICES(SIGHUP), TS_NOTICES(SIGXCPU), TS_NOTICES(SIGPIPE),
	TS_NOTICES(SIGSEGV), TS_NOTICES(SIGBUS),  TS_NOTICES(SIGILL), TS_NOTICES(SIGFPE),  TS_NOTICES(SIGABRT),
};
#undef TS_NOTICES

const int Na_STOP[]  = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};
const int Na_FATAL[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const SignalNotice* _notice(int N_sig) {
	for (const SignalNotice& X : Xa_NOTICE)
		if (X.N_sig == N_sig) return &X;
	return nullptr;
}

// A signal that another process sent (kill, a scheduler); the kernel sends a
// fault's signal with a code above 0, and raise, abort and the SIGPIPE of a
// write name this process as the sender.
bool _sentByAnother(const siginfo_t* X_info) { return X_info && X_info->si_code <= 0 && X_info->si_pid != getpid(); }

// Ends the process by N_sig, as if it were not handled: the signal is blocked
// in its own handler, so raised again under its default action it ends the
// process once unblocked.
[[noreturn]] TS_SIGNAL_PATH void _endBy(int N_sig) {
	struct sigaction X_default;
	memset(&X_default, 0, sizeof(X_default));
	X_default.sa_handler = SIG_DFL;
	sigemptyset(&X_default.sa_mask);
	sigaction(N_sig, &X_default, nullptr);
	raise(N_sig);
	sigset_t X_set;
	sigemptyset(&X_set);
	sigaddset(&X_set, N_sig);
	sigprocmask(SIG_UNBLOCK, &X_set, nullptr);
	// A fault's signal that the process blocks comes back as the default
	// action once the faulting instruction runs again; should nothing end
	// the process, it ends here with the status of a failure.
	_exit(128 + N_sig);
}

// A signal taken on one thread while another thread's handler already ends
// the process (two stop signals at once, a fault during a stop): this one
// waits, so that one notice is written and one signal ends the process.
void _declareOrWait() {
	if (declareStop()) return;
	for (;;) pause();
}

// Async-signal-safe throughout: unlink, write, nanosleep, sigaction and raise.  The stop
// is declared before anything else, so that no other thread's message
// follows the notice and no halt (of a writer whose file the handler
// removes) ends the process with its own status.
TS_SIGNAL_PATH void _onStop(int N_sig) {
	_declareOrWait();
	removeUnfinishedFiles();
	if (const SignalNotice* X = _notice(N_sig)) logFromSignal(X->S_stop);
	_endBy(N_sig);
}

// The SIGPIPE of a write of this process to a pipe without reader only makes
// that write fail (EPIPE), which its writer handles; kill -PIPE stops the run.
void _onPipe(int N_sig, siginfo_t* X_info, void*) {
	if (_sentByAnother(X_info)) _onStop(N_sig);
}

// An exit while a stop's handler runs on another thread waits for it: the
// process ends by the signal, not with the status of the exit.
void _removeAtExit() {
	awaitDeclaredStop();
	removeUnfinishedFiles();
}

// Installs the action for N_sig unless the program started with it ignored.
void _installUnlessIgnored(int N_sig, const struct sigaction& X_act) {
	struct sigaction X_old;
	if (sigaction(N_sig, nullptr, &X_old) != 0) halt("installStopHandlers", SYST_FAIL_ACTV_SIGHDLR);
	if (X_old.sa_handler == SIG_IGN) return;
	if (sigaction(N_sig, &X_act, nullptr) != 0) halt("installStopHandlers", SYST_FAIL_ACTV_SIGHDLR);
}

} // namespace

void installStopHandlers() {
	// The notices are written to the console without waiting for room in it.
	prepareConsoleForSignals();
	struct sigaction X_act;
	memset(&X_act, 0, sizeof(X_act));
	X_act.sa_handler = _onStop;
	// A second stop signal waits until the first one has ended the process.
	sigemptyset(&X_act.sa_mask);
	for (int N_sig : Na_STOP) sigaddset(&X_act.sa_mask, N_sig);
	sigaddset(&X_act.sa_mask, SIGPIPE);
	for (int N_sig : Na_STOP) _installUnlessIgnored(N_sig, X_act);
	struct sigaction X_pipe = X_act;
	X_pipe.sa_handler       = nullptr;
	X_pipe.sa_sigaction     = _onPipe;
	X_pipe.sa_flags         = SA_SIGINFO | SA_RESTART;
	_installUnlessIgnored(SIGPIPE, X_pipe);
	signal(SIGXFSZ, SIG_IGN);
	if (atexit(_removeAtExit) != 0) halt("installStopHandlers", SYST_FAIL_ACTV_SIGHDLR);
}

void installFatalSignalHandler(void (*H_func)(int, siginfo_t*, void*)) {
	// A stack of its own, allocated once: a fault of stack overflow leaves no
	// room on the thread's stack for the handler.
	static char* S_altStack = nullptr;
	if (!S_altStack) {
		const size_t N_size = 65536;
		S_altStack          = (char*)malloc(N_size);
		stack_t X_stack;
		memset(&X_stack, 0, sizeof(X_stack));
		X_stack.ss_sp   = S_altStack;
		X_stack.ss_size = N_size;
		if (!S_altStack || sigaltstack(&X_stack, nullptr) != 0) halt("main", SYST_FAIL_ACTV_SIGHDLR);
	}
	struct sigaction X_act;
	memset(&X_act, 0, sizeof(X_act));
	X_act.sa_sigaction = H_func;
	X_act.sa_flags     = SA_SIGINFO | SA_ONSTACK;
	// Neither a stop nor a second fault interrupts the handler half-way.
	sigemptyset(&X_act.sa_mask);
	for (int N_sig : Na_STOP) sigaddset(&X_act.sa_mask, N_sig);
	for (int N_sig : Na_FATAL) sigaddset(&X_act.sa_mask, N_sig);
	for (int N_sig : Na_FATAL)
		if (sigaction(N_sig, &X_act, nullptr) != 0) halt("main", SYST_FAIL_ACTV_SIGHDLR);
}

TS_SIGNAL_PATH void endByFatalSignal(int N_sig, const siginfo_t* X_info, const char* S_banner, bool B_say) {
	int N_errno = errno;
	_declareOrWait();
	removeUnfinishedFiles();
	const SignalNotice* X = _notice(N_sig);
	if (B_say && X && _sentByAnother(X_info))
		logFromSignal(X->S_stop);
	else if (B_say) {
		if (S_banner) logFromSignal(S_banner);
		if (X) logFromSignal(X->S_crash);
	}
	errno = N_errno;
	_endBy(N_sig);
}
