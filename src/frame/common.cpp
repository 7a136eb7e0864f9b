// Halting, logging and the error table.
#include "frame/common.h"
#include <pthread.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "frame/log.h"
#include "frame/stop.h"
#include "frame/run_record.h"
#include "frame/table_copy.h"
#include "frame/timer.h"
#include "frame/unfinished.h"

const ErrorEntry Xa_errorTable[] = {
#define TS_ERROR(code, name, fmt) {code, #name, fmt},
#include "frame/error_table.h"
#undef TS_ERROR
};
const int N_errorTable = (int)(sizeof(Xa_errorTable) / sizeof(Xa_errorTable[0]));

const ErrorEntry* findErrorEntry(int N_code) {
	for (int i = 0; i < N_errorTable; i++)
		if (Xa_errorTable[i].N_code == N_code) return &Xa_errorTable[i];
	return nullptr;
}

namespace {

// DEST_FAILED: the log file could not be written; the run is halting, and
// nothing more goes there.
enum eLogDest { DEST_NONE, DEST_BUFFER, DEST_FILE, DEST_FAILED };

struct LogState {
	eLogDest N_dest = DEST_NONE;
	// The log file is written through its descriptor, one message at a time,
	// so that what a stopped run logged is on the disk and every write is
	// checked.  H_stream is set only for a stream handed in by logSetStream.
	int         N_fd     = -1;
	FILE*       H_stream = nullptr;
	std::string S_path;
	std::string S_lockProblem; // why the log file could not be locked, until the log says so
	char*    S_buf  = nullptr;
	size_t   N_used = 0;
	bool     B_cut  = false; // text was dropped because the buffer was full
	bool     B_quiet = false;
	LogSettings X_settings;
	// The console, and whether it is a terminal: decided once, when the log is
	// first used, from standard error itself.
	FILE* H_console  = stderr;
	bool  B_terminal = isatty(fileno(stderr)) != 0;
	bool  B_consoleGone = false; // a write to the console failed: it gets nothing more
};

LogState& logState() {
	static LogState X_state;
	return X_state;
}

// What a signal handler may read: the descriptors of the log and the
// console, and whether the log ends with a whole line.  N_signalConsoleOwnFd
// is the console opened once more for the handler alone (-1 for none).
std::atomic<int>  N_signalLogFd{-1};
std::atomic<int>  N_signalConsoleFd{STDERR_FILENO};
std::atomic<int>  N_signalConsoleOwnFd{-1};
std::atomic<bool> B_logAtLineStart{true};

// A stop declared by a signal handler: from then on no message reaches the
// console or the log, so that the stop's notice is the last line of both.
// A message is written between _beginWrite and _endWrite, under the log
// mutex; N_writingTid names the thread writing one (0 for none).  The writer
// marks itself and then looks at the flag, the handler sets the flag and then
// looks at the mark (both sequentially consistent): either the writer sees
// the stop and writes nothing, or the handler sees the writer and lets its
// write end before the notice.  The handler takes no lock, so it cannot wait
// for a thread that it interrupted.
std::atomic<bool> B_stopDeclared{false};
std::atomic<int>  N_writingTid{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the writer's mark");

int _threadId() { return (int)syscall(SYS_gettid); }

bool _beginWrite() {
	N_writingTid.store(_threadId());
	if (!B_stopDeclared.load()) return true;
	N_writingTid.store(0);
	return false;
}

void _endWrite() { N_writingTid.store(0); }

// Console and log writes come from worker jobs too: keep each message whole.
std::recursive_mutex& logMutex() {
	static std::recursive_mutex X_mutex;
	return X_mutex;
}

const char* const S_DASH79 =
	"-------------------------------------------------------------------------------\n";

} // namespace

int writeAllToDescriptor(int N_fd, const char* S_data, size_t N_size) {
	while (N_size > 0) {
		ssize_t N_put = write(N_fd, S_data, N_size);
		if (N_put < 0 && errno == EINTR) continue;
		if (N_put < 0) return errno;
		if (N_put == 0) return EIO;
		S_data += N_put;
		N_size -= (size_t)N_put;
	}
	return 0;
}

namespace {

void _toBuffer(const std::string& S_text) {
	LogState& X = logState();
	// Keep the buffer one C string; what does not fit is dropped and noted.
	if (X.N_used + S_text.size() + 1 > LOG_BUFFER_SIZE) {
		X.B_cut = true;
		return;
	}
	memcpy(X.S_buf + X.N_used, S_text.data(), S_text.size());
	X.N_used += S_text.size();
	X.S_buf[X.N_used] = '\0';
}

// The text to the log destination; the errno of a failed write to the file, or 0.
int _toLogUnchecked(const std::string& S_text) {
	LogState& X = logState();
	if (X.N_dest == DEST_BUFFER && X.S_buf) _toBuffer(S_text);
	if (X.N_dest != DEST_FILE || X.N_fd < 0 || S_text.empty()) return 0;
	if (!_beginWrite()) return 0;
	// A stop that interrupts the write finds the line unfinished, and starts its notice on a line of its own.
	B_logAtLineStart.store(false);
	int N_err = writeAllToDescriptor(X.N_fd, S_text.data(), S_text.size());
	if (!N_err) B_logAtLineStart.store(S_text.back() == '\n');
	_endWrite();
	return N_err;
}

// A log that cannot be written ends the run: a run whose log is cut short
// would otherwise end "successfully complete" with no record of what it did.
[[noreturn]] void _logWriteFailed(int N_errno) {
	LogState& X = logState();
	X.N_dest    = DEST_FAILED;
	haltMsg("writeLog", "Failed to write log file [%s] : %s", X.S_path.c_str(), strerror(N_errno));
}

void _toLog(const std::string& S_text) {
	int N_err = _toLogUnchecked(S_text);
	if (N_err) _logWriteFailed(N_err);
}

// The part of S_text a console that is no terminal gets: a progress line
// (text ending in a carriage return) is drawn over in place on a terminal, but
// in a file or a pipe every update would pile onto one line, so there only the
// lines before it go, and the step's final line (ending in "\n") follows later.
size_t _withoutProgress(const std::string& S_text) {
	if (S_text.empty() || S_text.back() != '\r') return S_text.size();
	size_t N_newline = S_text.rfind('\n');
	return N_newline == std::string::npos ? 0 : N_newline + 1;
}

// A console that cannot be written any more (standard error into a pipe
// whose reader has ended, as `2>&1 | head` leaves it, or a full device)
// ends no run: the log holds every message, and it says from where on the
// console has none.  Nothing more is tried on it.
void _consoleGone(int N_errno) {
	LogState& X = logState();
	X.B_consoleGone = true;
	N_signalConsoleFd.store(-1);
	clearerr(X.H_console);
	_toLogUnchecked(strFormat("[logPrint] [NOTE] The console (standard error) cannot be written any more (%s): the "
	                          "run goes on, and its messages from here on are in this log only\n",
	                          strerror(N_errno)));
}

void _toConsole(const std::string& S_text) {
	LogState& X     = logState();
	size_t    N_len = X.B_terminal ? S_text.size() : _withoutProgress(S_text);
	if (!N_len || X.B_consoleGone) return;
	if (!_beginWrite()) return;
	errno = 0;
	bool B_ok = fwrite(S_text.data(), 1, N_len, X.H_console) == N_len;
	if (fflush(X.H_console) != 0) B_ok = false;
	int N_errno = errno;
	_endWrite();
	if (!B_ok) _consoleGone(N_errno ? N_errno : EIO);
}

bool _hasLog() {
	LogState& X = logState();
	return X.N_dest != DEST_NONE;
}

// Closes the log file, which releases its lock; the errno of a failed close, or 0.
int _closeFile() {
	LogState& X     = logState();
	int       N_err = 0;
	N_signalLogFd.store(-1);
	if (X.N_dest == DEST_FILE || X.N_dest == DEST_FAILED) {
		if (X.H_stream) {
			if (fclose(X.H_stream) != 0) N_err = errno;
		} else if (X.N_fd >= 0 && close(X.N_fd) != 0 && errno != EINTR) {
			N_err = errno;
		}
	}
	X.N_fd     = -1;
	X.H_stream = nullptr;
	// Once a file was opened the buffer is gone, so later text goes nowhere.
	X.N_dest = DEST_BUFFER;
	return N_err;
}

} // namespace

std::string strFormatV(const char* S_fmt, va_list X_args) {
	char    S_small[512];
	va_list X_copy;
	va_copy(X_copy, X_args);
	int N_len = vsnprintf(S_small, sizeof(S_small), S_fmt, X_copy);
	va_end(X_copy);
	if (N_len < 0) return std::string();
	if ((size_t)N_len < sizeof(S_small)) return std::string(S_small, (size_t)N_len);
	std::string S_ret((size_t)N_len + 1, '\0');
	vsnprintf(&S_ret[0], S_ret.size(), S_fmt, X_args);
	S_ret.resize((size_t)N_len);
	return S_ret;
}

std::string strFormat(const char* S_fmt, ...) {
	va_list X_args;
	va_start(X_args, S_fmt);
	std::string S_ret = strFormatV(S_fmt, X_args);
	va_end(X_args);
	return S_ret;
}

bool isQuiet() { return logState().B_quiet; }

void setLogSettings(const LogSettings& X_settings) {
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	logState().X_settings = X_settings;
}

const LogSettings& logSettings() { return logState().X_settings; }

void logSetConsole(FILE* H_console) { logSetConsole(H_console, isatty(fileno(H_console)) != 0); }

namespace {

// A pipe or a terminal as the console gets an open file of its own for
// logFromSignal, whose writes do not wait.  Setting O_NONBLOCK on the
// console's descriptor itself would change the open file that the shell or
// the other processes of a pipeline share with the run (a shell whose
// terminal reads stop waiting may end); /proc/self/fd/N opens the same pipe
// or terminal by a new open file instead.
void _prepareSignalConsole(int N_fd) {
	int N_own = -1;
	struct stat X_st;
	if (N_fd >= 0 && fstat(N_fd, &X_st) == 0 && (S_ISFIFO(X_st.st_mode) || S_ISCHR(X_st.st_mode)))
		N_own = open(strFormat("/proc/self/fd/%d", N_fd).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	N_signalConsoleFd.store(N_fd);
	int N_old = N_signalConsoleOwnFd.exchange(N_own);
	if (N_old >= 0) close(N_old);
}

bool _sameFile(const struct stat& X_a, const struct stat& X_b) {
	return X_a.st_dev == X_b.st_dev && X_a.st_ino == X_b.st_ino;
}

// S_data to the console N_fd from a signal handler, without waiting for room:
// a socket by send, a pipe or a terminal by the open file of its own (while
// N_fd still names the same one), else, or without /proc, only when poll
// finds room.  A regular file takes a write without waiting for a reader.
void _consoleFromSignal(int N_fd, const char* S_data, size_t N_size) {
	struct stat X_console, X_own;
	if (fstat(N_fd, &X_console) != 0) return;
	if (S_ISSOCK(X_console.st_mode)) {
		while (N_size > 0) {
			ssize_t N_put = send(N_fd, S_data, N_size, MSG_DONTWAIT | MSG_NOSIGNAL);
			if (N_put < 0 && errno == EINTR) continue;
			if (N_put <= 0) return;
			S_data += N_put;
			N_size -= (size_t)N_put;
		}
		return;
	}
	if (S_ISFIFO(X_console.st_mode) || S_ISCHR(X_console.st_mode)) {
		const int N_own = N_signalConsoleOwnFd.load();
		if (N_own >= 0 && fstat(N_own, &X_own) == 0 && _sameFile(X_own, X_console)) {
			(void)writeAllToDescriptor(N_own, S_data, N_size);
			return;
		}
		struct pollfd X_poll = {N_fd, POLLOUT, 0};
		if (poll(&X_poll, 1, 0) != 1 || !(X_poll.revents & POLLOUT)) return;
	}
	(void)writeAllToDescriptor(N_fd, S_data, N_size);
}

} // namespace

void prepareConsoleForSignals() {
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	if (!logState().B_consoleGone) _prepareSignalConsole(fileno(logState().H_console));
}

void logSetConsole(FILE* H_console, bool B_terminal) {
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	logState().H_console     = H_console;
	logState().B_terminal    = B_terminal;
	logState().B_consoleGone = false;
	_prepareSignalConsole(fileno(H_console));
}

void logFromSignal(const char* S_text) {
	size_t N_len = strlen(S_text);
	int    N_fd  = N_signalConsoleFd.load();
	// Whatever the console was writing is left as it is: the notice starts on a line of its own.
	if (N_fd >= 0) {
		_consoleFromSignal(N_fd, "\n", 1);
		_consoleFromSignal(N_fd, S_text, N_len);
	}
	N_fd = N_signalLogFd.load();
	if (N_fd < 0) return;
	// A log that takes nothing more (a FIFO whose reader has stopped reading)
	// must not keep the handler, and with it the process, from ending.  The
	// log's open file is this process's own, so its flags change nothing else.
	int N_flags = fcntl(N_fd, F_GETFL);
	if (N_flags != -1) fcntl(N_fd, F_SETFL, N_flags | O_NONBLOCK);
	if (!B_logAtLineStart.load()) (void)writeAllToDescriptor(N_fd, "\n", 1);
	(void)writeAllToDescriptor(N_fd, S_text, N_len);
}

bool declareStop() {
	if (B_stopDeclared.exchange(true)) return false;
	// A write that a reader holds up for good (a console pipe that nobody
	// reads) is waited for a second at most: the process must still end.
	const int N_self = _threadId();
	for (int i = 0; i < 1000; i++) {
		int N_writer = N_writingTid.load();
		if (N_writer == 0 || N_writer == N_self) break;
		struct timespec X_step = {0, 1000000};
		nanosleep(&X_step, nullptr);
	}
	return true;
}

bool stopDeclared() { return B_stopDeclared.load(); }

void awaitDeclaredStop() {
	if (!B_stopDeclared.load()) return;
	for (;;) pause();
}

FILE* logConsole() { return logState().H_console; }

bool logConsoleIsTerminal() { return logState().B_terminal; }

// A path that the system refuses for its length (ENAMETOOLONG): the whole
// path, or one name in it, is longer than the system takes.
static std::string _pathTooLong(const char* S_path) {
	const size_t N_len = strlen(S_path);
	size_t       N_longest = 0;
	for (const char *p = S_path, *q; *p; p = *q ? q + 1 : q) {
		q         = strchrnul(p, '/');
		N_longest = std::max(N_longest, (size_t)(q - p));
	}
	if (N_len >= PATH_MAX)
		return strFormat(": the path has [%zu] characters, more than the [%d] a path may have (%s); give --out a "
		                 "shorter prefix",
		                 N_len, PATH_MAX - 1, strerror(ENAMETOOLONG));
	return strFormat(": a name in the path has [%zu] characters, more than the file system takes (%s); give --out a "
	                 "prefix of shorter names",
	                 N_longest, strerror(ENAMETOOLONG));
}

// Why the log file S_path could not be opened (N_errno from fopen), said of
// its folder where that is the cause: the output prefix names a folder that
// does not exist, or a file where a folder should be.
static std::string _logOpenFailure(const char* S_path, int N_errno) {
	if (N_errno == ENAMETOOLONG) return _pathTooLong(S_path);
	std::string S_dir(S_path);
	size_t      N_slash = S_dir.rfind('/');
	S_dir               = N_slash == std::string::npos ? "." : N_slash == 0 ? "/" : S_dir.substr(0, N_slash);
	struct stat X_st;
	if (stat(S_dir.c_str(), &X_st) != 0) {
		int N_statErrno = errno;
		if (N_statErrno == ENAMETOOLONG) return _pathTooLong(S_path);
		if (N_statErrno != ENOENT)
			return strFormat(": the folder [%s] cannot be reached (%s)", S_dir.c_str(), strerror(N_statErrno));
		return strFormat(": the folder [%s] does not exist; create it first (mkdir -p %s%s) or give --out a prefix "
		                 "in an existing folder",
		                 S_dir.c_str(), S_dir[0] == '-' ? "-- " : "", shellWord(S_dir).c_str());
	}
	if (!S_ISDIR(X_st.st_mode))
		return strFormat(": [%s] is a file, not a folder; give --out a prefix in a folder", S_dir.c_str());
	if (N_errno == EACCES) return strFormat(": the folder [%s] cannot be written (permission denied)", S_dir.c_str());
	return strFormat(": %s", strerror(N_errno));
}

// The log is opened for writing only, and without waiting: a FIFO under its
// name is written only while another process reads it (opened for reading
// too, the run would be its own reader, and block for good once the FIFO
// is full).  A FIFO that no process has open for reading gets a short while
// for its reader to start (one started beside the run), then the run halts.
static int _openLogForWriting(const char* S_path) {
	const int N_WAIT_STEPS = 300; // of 10 ms: three seconds
	for (int N_step = 0;; N_step++) {
		int N_fd = open(S_path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
		if (N_fd >= 0) {
			// Writes wait for a reader that reads slowly, as on any pipe.
			int N_flags = fcntl(N_fd, F_GETFL);
			if (N_flags != -1) fcntl(N_fd, F_SETFL, N_flags & ~O_NONBLOCK);
			return N_fd;
		}
		if (errno == EINTR) continue;
		if (errno != ENXIO) haltExplained("logSet", _logOpenFailure(S_path, errno), FAIL_INIT_LOG, S_path);
		if (N_step == N_WAIT_STEPS)
			haltExplained("logSet",
			              ": it is a FIFO (named pipe) that no process reads, so the log could not be written; start "
			              "its reader first, or give --out a prefix whose log is a file",
			              FAIL_INIT_LOG, S_path);
		struct timespec X_pause = {0, 10000000};
		nanosleep(&X_pause, nullptr);
	}
}

// Opens the log file S_path and takes its lock, then empties it.  The lock
// (flock) belongs to the open file and the kernel drops it when the process
// ends however it ends, so a run that was killed never blocks a later one.
// A second run of the same output prefix finds it taken and halts before it
// changes anything: the first run's log stays whole, and its result files
// are not written over.
static int _openLockedLog(const char* S_path) {
	LogState& X    = logState();
	int       N_fd = _openLogForWriting(S_path);
	while (flock(N_fd, LOCK_EX | LOCK_NB) != 0) {
		if (errno == EINTR) continue;
		if (errno == EWOULDBLOCK) {
			close(N_fd);
			haltExplained("logSet",
			              ": another run with the same output prefix is writing it (the log is locked while a run "
			              "writes its files). Two runs with one --out would write over each other's files: give this run "
			              "another --out, or start it when that run has ended",
			              FAIL_INIT_LOG, S_path);
		}
		// A file system without locks: the run goes on, and says so once the log is open.
		X.S_lockProblem = strerror(errno);
		break;
	}
	// A log that is no regular file (a device, a pipe) is not emptied.
	struct stat X_st;
	if (fstat(N_fd, &X_st) == 0 && S_ISREG(X_st.st_mode) && ftruncate(N_fd, 0) != 0) {
		int N_errno = errno;
		close(N_fd);
		haltMsg("logSet", "Failed to write log file [%s] : %s", S_path, strerror(N_errno));
	}
	return N_fd;
}

bool logSet(int N_mode, const char* S_path) {
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	LogState& X = logState();
	if (N_mode == LOG_MODE_QUIET) {
		X.N_dest  = DEST_NONE;
		X.B_quiet = true;
		return true;
	}
	if (N_mode != LOG_MODE_FILE) {
		fprintf(stderr, "Invalid stream assigned by '%s'", S_path ? S_path : "");
		fflush(stderr);
		_exit(1);
	}
	if (!S_path || !S_path[0]) {
		X.S_buf = (char*)malloc(LOG_BUFFER_SIZE);
		if (!X.S_buf) halt("logSet", FAIL_MEMALLOC_W_SYSMSG, LOG_BUFFER_SIZE, "common", __LINE__, strerror(errno));
		X.S_buf[0] = '\0';
		X.N_used   = 0;
		X.N_dest   = DEST_BUFFER;
		return true;
	}
	// A --version run leaves no log file behind.
	if (X.X_settings.B_noFile) {
		free(X.S_buf);
		X.S_buf  = nullptr;
		X.N_dest = DEST_NONE;
		return true;
	}
	int N_fd = _openLockedLog(S_path);
	X.S_path = S_path;
	X.N_fd   = N_fd;
	X.N_dest = DEST_FILE;
	N_signalLogFd.store(N_fd);
	B_logAtLineStart.store(true);
	bool B_wasBuffer = X.S_buf != nullptr;
	if (B_wasBuffer) {
		std::string S_buffered(X.S_buf, X.N_used);
		free(X.S_buf);
		X.S_buf = nullptr;
		_toLog(S_buffered);
	}
	if (X.B_cut) {
		X.B_cut = false;
		logTag("WARNING", 31, 1, "logSet", "Log text written before the log file opened exceeded %zu bytes and was cut\n",
		       LOG_BUFFER_SIZE);
	}
	if (!X.S_lockProblem.empty()) {
		logTag("WARNING", 31, 1, "logSet",
		       "The log file [%s] cannot be locked (%s): a second run started with the same --out would not be "
		       "stopped, and the two would write over each other's files\n",
		       S_path, X.S_lockProblem.c_str());
		X.S_lockProblem.clear();
	}
	logTag("OUTPUT", 36, 1, "logSet", "Execution log is exported to [%s]\n", S_path);
	return true;
}

bool logSetStream(int N_mode, FILE* H_stream) {
	if (N_mode != LOG_MODE_FILE) {
		fprintf(stderr, "Invalid stream assigned!!");
		fflush(stderr);
		_exit(1);
	}
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	LogState& X = logState();
	// Its buffered text goes first; from here on the writes go to its descriptor.
	fflush(H_stream);
	X.H_stream = H_stream;
	X.N_fd     = fileno(H_stream);
	X.S_path   = strFormat("<descriptor %d>", X.N_fd);
	X.N_dest   = DEST_FILE;
	N_signalLogFd.store(X.N_fd);
	return true;
}

void logClose() {
	clearReport();
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	std::string S_path = logState().S_path;
	int         N_err  = _closeFile();
	// A close can be the first to report that the disk took less than was
	// written: the run then ends with status 1, whatever it said before.
	if (N_err) haltMsg("logClose", "Failed to write log file [%s] : %s", S_path.c_str(), strerror(N_err));
}

namespace {

// One message: the console form always, the log form when asked and a log exists.
void _emit(int B_toLog, const std::string& S_console, const std::string& S_log) {
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	_toConsole(S_console);
	if (B_toLog && _hasLog()) _toLog(S_log);
}

} // namespace

#define TS_FORMAT_ARGS(S_msg, S_fmt)         \
	va_list X_args;                          \
	va_start(X_args, S_fmt);                 \
	std::string S_msg = strFormatV(S_fmt, X_args); \
	va_end(X_args)

// Colours and underlining are terminal escape sequences: a file or a pipe
// would keep them as bytes, so only a terminal console gets them.
std::string logLabel(const char* S_func, bool B_console) {
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	return B_console && logState().B_terminal ? strFormat("\033[4m[%s]\033[0m ", S_func) : strFormat("[%s] ", S_func);
}

void logText(int B_toLog, const std::string& S_console, const std::string& S_log) {
	if (isQuiet()) return;
	_emit(B_toLog, S_console, S_log);
}

void logPrint(int B_toLog, const char* S_func, const char* S_fmt, ...) {
	if (isQuiet()) return;
	TS_FORMAT_ARGS(S_msg, S_fmt);
	if (!S_func) return _emit(B_toLog, S_msg, S_msg);
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	_emit(B_toLog, logLabel(S_func, true) + S_msg, logLabel(S_func, false) + S_msg);
}

void logTag(const char* S_tag, unsigned char N_colour, int B_toLog, const char* S_func, const char* S_fmt, ...) {
	if (isQuiet()) return;
	TS_FORMAT_ARGS(S_msg, S_fmt);
	// Without a function name the console shows neither name nor tag; the log keeps the tag.
	std::string S_log = strFormat("[%s] ", S_tag) + S_msg;
	if (!S_func) return _emit(B_toLog, S_msg, S_log);
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	std::string S_console = logState().B_terminal
	                            ? strFormat("\033[4m[%s]\033[0;%dm [%s]\033[0m ", S_func, (int)N_colour, S_tag)
	                            : strFormat("[%s] [%s] ", S_func, S_tag);
	_emit(B_toLog, S_console + S_msg, strFormat("[%s] ", S_func) + S_log);
}

void logVerbose(int B_toLog, const char* S_func, const char* S_fmt, ...) {
	if (!logSettings().B_verbose || isQuiet()) return;
	TS_FORMAT_ARGS(S_msg, S_fmt);
	std::string S_line = (S_func ? strFormat("LOG [%s] ", S_func) : std::string()) + S_msg;
	_emit(B_toLog, S_line, S_line);
}

void __log(int N_stream, const char* S_fmt, ...) {
	if (N_stream > LOG_STREAM_NONE || N_stream < 0) halt("__log", SYST_INVL_LOGSTREAM, N_stream, S_fmt);
	TS_FORMAT_ARGS(S_msg, S_fmt);
	std::lock_guard<std::recursive_mutex> X_lock(logMutex());
	LogState& X = logState();
	switch (N_stream) {
	case LOG_STREAM_BOTH: _toConsole(S_msg); _toLog(S_msg); break;
	case LOG_STREAM_CONSOLE: _toConsole(S_msg); break;
	case LOG_STREAM_LOG: _toLog(S_msg); break;
	case LOG_STREAM_NOTSTDOUT:
		if (!(X.N_dest == DEST_FILE && X.N_fd == STDOUT_FILENO)) _toLog(S_msg);
		break;
	default: break;
	}
}

// ---------------------------------------------------------------- halting

namespace {

// Reads one printf conversion at S_fmt (just past '%'); returns its length and
// its conversion letter.
size_t _scanConversion(const char* S_fmt, char& C_conv) {
	size_t i = 0;
	while (S_fmt[i] && strchr("-+ #0", S_fmt[i])) i++;
	while (S_fmt[i] && (isdigit((unsigned char)S_fmt[i]) || S_fmt[i] == '.')) i++;
	while (S_fmt[i] && strchr("hlLqjzt", S_fmt[i])) i++;
	C_conv = S_fmt[i];
	return S_fmt[i] ? i + 1 : i;
}

// The conversion spec without its length modifiers, so the typed value can be
// passed with a known C type.
std::string _bareSpec(const char* S_spec, size_t N_len, const char* S_mod) {
	std::string S_ret("%");
	for (size_t i = 0; i + 1 < N_len; i++)
		if (!strchr("hlLqjzt", S_spec[i])) S_ret += S_spec[i];
	S_ret += S_mod;
	S_ret += S_spec[N_len - 1];
	return S_ret;
}

bool _formatOne(std::string& S_out, const char* S_spec, size_t N_len, char C_conv, const cHaltArg& X_arg) {
	switch (C_conv) {
	case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
		if (X_arg.C_kind != 'i' && X_arg.C_kind != 'u') return false;
		S_out += strFormat(_bareSpec(S_spec, N_len, "ll").c_str(), X_arg.N_val);
		return true;
	case 'c':
		// "%llc" is no conversion of C: a character goes as an int.
		if (X_arg.C_kind != 'i' && X_arg.C_kind != 'u') return false;
		S_out += strFormat(_bareSpec(S_spec, N_len, "").c_str(), (int)X_arg.N_val);
		return true;
	case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
		if (X_arg.C_kind == 'r')
			S_out += strFormat(_bareSpec(S_spec, N_len, "").c_str(), X_arg.R_val);
		else if (X_arg.C_kind == 'i' || X_arg.C_kind == 'u')
			S_out += strFormat(_bareSpec(S_spec, N_len, "").c_str(), (double)X_arg.N_val);
		else
			return false;
		return true;
	case 's':
		if (X_arg.C_kind != 's') return false;
		S_out += strFormat(_bareSpec(S_spec, N_len, "").c_str(), X_arg.S_val ? X_arg.S_val : "(null)");
		return true;
	default: return false;
	}
}

} // namespace

bool formatHaltArgs(std::string& S_out, const char* S_fmt, const cHaltArg* Xa_args, size_t N_args) {
	bool   B_ok   = true;
	size_t N_next = 0;
	for (const char* p = S_fmt; *p; p++) {
		if (*p != '%') {
			S_out += *p;
			continue;
		}
		if (p[1] == '%') {
			S_out += '%';
			p++;
			continue;
		}
		char   C_conv = 0;
		size_t N_len  = _scanConversion(p + 1, C_conv);
		if (N_next >= N_args || !C_conv || !_formatOne(S_out, p + 1, N_len, C_conv, Xa_args[N_next])) {
			S_out += "<?>";
			B_ok = false;
		}
		N_next++;
		p += N_len;
	}
	return B_ok;
}

namespace {

// Address space, not resident memory: the block is never touched.
constexpr size_t   N_HALT_RESERVE = (size_t)2 << 20;
std::atomic<void*> P_haltReserve{nullptr};

} // namespace

void reserveHaltMemory() {
	void* P_old = P_haltReserve.exchange(std::malloc(N_HALT_RESERVE));
	std::free(P_old);
}

void releaseHaltMemory() { std::free(P_haltReserve.exchange(nullptr)); }

namespace {

std::atomic<int> N_halting{0};
pthread_t        X_haltThread;

[[noreturn]] void _halt(const char* S_func, const char* S_name, const std::string& S_msg) {
	releaseHaltMemory();
	// A run being stopped by a signal ends by that signal: a halt that the
	// stop brings about (its files removed under a writer's feet) says nothing
	// and leaves the end to the stop.
	awaitDeclaredStop();
	if (N_halting.exchange(1)) {
		// A halt inside a halt ends at once; a second thread waits for the first to exit.
		if (pthread_equal(pthread_self(), X_haltThread)) {
			removeUnfinishedFiles();
			fflush(stderr);
			awaitDeclaredStop();
			_exit(1);
		}
		for (;;) pause();
	}
	X_haltThread = pthread_self();
	// The files the run had not finished go first, before anything else can fail.
	removeUnfinishedFiles();

	std::string S_text = S_DASH79;
	S_text += strFormat(" *** HALTED in [%s], after [%s] from start\n", S_func ? S_func : "",
	                    programTimer().getReadable());
	S_text += S_DASH79;
	if (S_name) {
		S_text += strFormat(" ERROR CODE : %s\n", S_name);
		S_text += S_DASH79;
	}
	S_text += S_msg;
	S_text += "\n";
	S_text += S_DASH79;
	{
		std::lock_guard<std::recursive_mutex> X_lock(logMutex());
		_toConsole(S_text);
		// A log that cannot take the halt has nothing more to lose; the console has it.
		if (_toLogUnchecked(S_text)) logState().N_dest = DEST_FAILED;
	}
	reportQuiet(REP_TOTEXECTIME, programTimer().getReadable());
	reportQuiet(REP_EXECRES, "Failed");
	clearReport();
	// What the run read and wrote up to the halt; a failure to write it ends
	// the process at once, the halt's message given.
	writeRunRecordAfterHalt();
	{
		std::lock_guard<std::recursive_mutex> X_lock(logMutex());
		_closeFile();
	}
	fflush(stdout);
	// A stop that came during the halt has the last word, and its signal ends the process.
	awaitDeclaredStop();
	_exit(1);
}

} // namespace

void _haltCode(const char* S_func, int N_code, const cHaltArg* Xa_args, size_t N_args, const char* S_more) {
	const ErrorEntry* X_entry = findErrorEntry(N_code);
	std::string       S_msg;
	if (!X_entry) {
		S_msg = strFormat("Undefined error code [%d]", N_code);
		_halt(S_func, strFormat("%d", N_code).c_str(), S_msg);
	}
	if (!formatHaltArgs(S_msg, X_entry->S_format, Xa_args, N_args))
		S_msg += " (SYSERR : arguments do not match the message)";
	if (S_more) S_msg += S_more;
	_halt(S_func, X_entry->S_name, S_msg);
}

void haltMsg(const char* S_func, const char* S_fmt, ...) {
	TS_FORMAT_ARGS(S_msg, S_fmt);
	_halt(S_func, nullptr, S_msg);
}
