#include "frame/process.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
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

struct StopSignal {
	int         N_sig;
	const char* S_notice; // whole lines, written as they are
};

#define TS_STOP_NOTICE(name)                                                                          \
	"-------------------------------------------------------------------------------\n"               \
	" *** STOPPED by signal [" name "]: the run did not complete, and the files it had not finished " \
	"were removed\n"                                                                                  \
	"-------------------------------------------------------------------------------\n"

const StopSignal Xa_STOP[] = {
	{SIGINT, TS_STOP_NOTICE("SIGINT")},
	{SIGTERM, TS_STOP_NOTICE("SIGTERM")},
	{SIGHUP, TS_STOP_NOTICE("SIGHUP")},
	{SIGXCPU, TS_STOP_NOTICE("SIGXCPU")},
};

// Async-signal-safe throughout: unlink, write, sigaction and raise.
void _onStop(int N_sig) {
	int N_errno = errno;
	removeUnfinishedFiles();
	for (const StopSignal& X : Xa_STOP)
		if (X.N_sig == N_sig) logFromSignal(X.S_notice);
	// The signal is blocked in its own handler: raised again under its default
	// action, it ends the process once the handler returns, and the parent sees
	// the signal.
	struct sigaction X_default;
	memset(&X_default, 0, sizeof(X_default));
	X_default.sa_handler = SIG_DFL;
	sigemptyset(&X_default.sa_mask);
	sigaction(N_sig, &X_default, nullptr);
	raise(N_sig);
	errno = N_errno;
}

void _removeAtExit() { removeUnfinishedFiles(); }

} // namespace

void installStopHandlers() {
	struct sigaction X_act;
	memset(&X_act, 0, sizeof(X_act));
	X_act.sa_handler = _onStop;
	// A second stop signal waits until the first one has ended the process.
	sigemptyset(&X_act.sa_mask);
	for (const StopSignal& X : Xa_STOP) sigaddset(&X_act.sa_mask, X.N_sig);
	for (const StopSignal& X : Xa_STOP) {
		struct sigaction X_old;
		if (sigaction(X.N_sig, nullptr, &X_old) != 0) halt("installStopHandlers", SYST_FAIL_ACTV_SIGHDLR);
		if (X_old.sa_handler == SIG_IGN) continue;
		if (sigaction(X.N_sig, &X_act, nullptr) != 0) halt("installStopHandlers", SYST_FAIL_ACTV_SIGHDLR);
	}
	signal(SIGXFSZ, SIG_IGN);
	if (atexit(_removeAtExit) != 0) halt("installStopHandlers", SYST_FAIL_ACTV_SIGHDLR);
}
