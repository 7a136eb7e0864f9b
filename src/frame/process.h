// What a run asks of its process before it opens any file.
#pragma once
#include <csignal>

// A standard stream that was closed when the program started (started with
// "<&- >&- 2>&-", or by a daemon) is opened on /dev/null.  Otherwise the
// first files that the run opens would take its descriptors 0 to 2, and
// the console would write into them.
void openClosedStandardStreams();

// For the functions of a signal handler's path that call one that does not
// return: under the address sanitizer such a call first looks up the
// thread's stack, and on a handler's own stack (SA_ONSTACK) that look-up
// allocates, in a handler that may have interrupted the allocator itself
// (its lock held for good: the process hangs).  Their code is left
// uninstrumented.
#if defined(__SANITIZE_ADDRESS__)
#define TS_SIGNAL_PATH __attribute__((no_sanitize_address))
#else
#define TS_SIGNAL_PATH
#endif

// The signals that stop a run from outside: SIGINT (an interrupt from the
// terminal), SIGTERM (a scheduler or kill), SIGHUP (the terminal closed) and
// SIGXCPU (the CPU-time limit).  Each one not ignored when the program
// started (nohup ignores SIGHUP, a shell SIGINT of a background job) removes
// the files the run had not finished, says on the console and in the log
// that the run was stopped and by which signal, and then ends the process by
// that signal as if it were not handled; a console that takes nothing more
// (a full pipe nobody reads) loses the notice and does not keep the process
// from ending (prepareConsoleForSignals).  SIGPIPE sent by another process
// (kill -PIPE) stops the run the same way; the SIGPIPE of a write to a pipe
// that nobody reads any more (standard error into `| head` that has ended)
// does not: the write fails with EPIPE, the console falls silent and the run
// goes on, and a result file or a log that cannot be written halts naming
// it.  SIGXFSZ (a file-size limit) is ignored, so that the write that meets
// the limit fails and the writer halts naming its file.  An exit removes the
// unfinished files too.
void installStopHandlers();

// The signals of a fault of the process itself: SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT (abort: a failed assertion, a corrupted heap, an
// exception nobody caught).  Installs H_func for each of them, run on a
// stack of its own so that a stack overflow reaches it too; halts with
// SYST_FAIL_ACTV_SIGHDLR when the system refuses.
void installFatalSignalHandler(void (*H_func)(int, siginfo_t*, void*));

// The end of a fatal-signal handler, async-signal-safe throughout (write,
// unlink, sigaction, raise: no allocation and no lock, so a fault inside
// the allocator or the logger cannot make it wait for ever): removes the
// files the run had not finished and says so on the console and in the log,
// then ends the process by the signal, as if it were not handled, so that
// the shell or the scheduler sees the fault (and a core dump is taken where
// the system takes one).  A fault of the process is told by S_banner (text
// prepared before, written as it is; null for none) and a line naming the
// signal; the same signal sent by another process (kill -BUS) is told as a
// stop.  With B_say off nothing is written (after a complete run, whose log
// is closed).
[[noreturn]] TS_SIGNAL_PATH void endByFatalSignal(int N_sig, const siginfo_t* X_info, const char* S_banner, bool B_say);
