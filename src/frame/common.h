// Halting, logging and the error table: the only error path for user errors.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#define TS_PRINTF(fmtIdx, argIdx) __attribute__((format(printf, fmtIdx, argIdx)))

// Error codes, named as in the error table (error_table.h).
enum eErrorCode : int {
#define TS_ERROR(code, name, fmt) name = code,
#include "frame/error_table.h"
#undef TS_ERROR
};

struct ErrorEntry {
	int         N_code;
	const char* S_name;
	const char* S_format;
};
extern const ErrorEntry Xa_errorTable[];
extern const int        N_errorTable;
// First row with the code, or null when the table has none.
const ErrorEntry* findErrorEntry(int N_code);

// Log destinations of logSet/logSetStream.
enum { LOG_MODE_FILE = 2, LOG_MODE_QUIET = 4 };
// Streams of __log.
enum { LOG_STREAM_BOTH = 0, LOG_STREAM_CONSOLE = 1, LOG_STREAM_LOG = 2, LOG_STREAM_NOTSTDOUT = 3, LOG_STREAM_NONE = 4 };

// Size of the memory buffer that holds log text until the log file opens.
const size_t LOG_BUFFER_SIZE = 1048576;

// What the log takes from the options.  Start-up hands them in once, right
// after the options are read; until then no verbose line shows and every log
// file opens.
struct LogSettings {
	bool B_verbose = false; // --verbose: logVerbose lines are shown
	bool B_noFile  = false; // --version: the run leaves no log file behind
};
void               setLogSettings(const LogSettings& X_settings);
const LogSettings& logSettings();

// The console of the log is standard error; whether it is a terminal is
// decided once, when the log is first used.  Progress lines (text ending in a
// carriage return), colours and underlining reach the console only when it is
// a terminal; the log file gets what it is asked for either way.  Tests hand
// in another console: by its descriptor (isatty decides) or saying whether it
// counts as a terminal.
void  logSetConsole(FILE* H_console);
void  logSetConsole(FILE* H_console, bool B_terminal);
FILE* logConsole();
bool  logConsoleIsTerminal();

// LOG_MODE_FILE with an empty path keeps the text in memory until a later
// call names the file, which then receives it.  The log file is locked while
// it is open: a second process that names the same file halts (the log and
// the result files of the first stay as they are).  Every message is written
// to the file at once and checked: a log that cannot be written halts, and so
// does one that logClose cannot close.  A FIFO under the log's name is
// written while another process reads it; one that nobody opens for reading
// within a few seconds halts the run.  A console that cannot be written (its
// pipe closed) stops getting messages; the run goes on and the log says so.
bool logSet(int N_mode, const char* S_path);
bool logSetStream(int N_mode, FILE* H_stream);
void logClose();
bool isQuiet();
void logPrint(int B_toLog, const char* S_func, const char* S_fmt, ...) TS_PRINTF(3, 4);
void logTag(const char* S_tag, unsigned char N_colour, int B_toLog, const char* S_func, const char* S_fmt, ...)
	TS_PRINTF(5, 6);
void logVerbose(int B_toLog, const char* S_func, const char* S_fmt, ...) TS_PRINTF(3, 4);
// The label that logPrint puts before a message of S_func: its console form
// (underlined when the console is a terminal) or its log form.
std::string logLabel(const char* S_func, bool B_console);
// Text already formatted for each destination, written in one step: S_console
// to the console, S_log to the log when B_toLog.  Nothing in quiet mode.
void logText(int B_toLog, const std::string& S_console, const std::string& S_log);
// For a signal handler: S_text (whole lines) to the console and, when the log
// file is open, to the log, each time on a line of its own.  Async-signal-safe:
// nothing but write, send and poll on descriptors known before.  Neither
// write waits: a console that takes nothing more (a full pipe that nobody
// reads, a terminal held by XOFF) loses the text, and the process still ends.
void logFromSignal(const char* S_text);
// Prepares the console (standard error, or the one logSetConsole gave) for
// logFromSignal: a pipe or a terminal is opened once more, by an open file of
// its own whose writes do not wait, so that the console's open file, which
// other processes share, keeps its flags.  (A socket is written with send,
// which does not wait either.)  logSetConsole calls it; start-up calls it
// once for standard error (installStopHandlers).
void prepareConsoleForSignals();
// All N_size bytes of S_data to the descriptor N_fd, a write interrupted by a
// signal taken up again; the errno of a failure, or 0.  Async-signal-safe.
int writeAllToDescriptor(int N_fd, const char* S_data, size_t N_size);
void __log(int N_stream, const char* S_fmt, ...) TS_PRINTF(2, 3);

#define LOGNOTE(func, ...)   logTag("NOTE", 32, 1, func, __VA_ARGS__)
#define LOGWARN(func, ...)   logTag("WARNING", 31, 1, func, __VA_ARGS__)
#define LOGOUTPUT(func, ...) logTag("OUTPUT", 36, 1, func, __VA_ARGS__)

// A block held from start-up and given back when the run halts: a run that
// the system refuses memory needs some to say so (its message, the log, the
// record of its files).
void reserveHaltMemory();
void releaseHaltMemory();

[[noreturn]] void haltMsg(const char* S_func, const char* S_fmt, ...) TS_PRINTF(2, 3);

// One argument of halt(): the code's message format is only known at run time,
// so every argument carries its kind and is checked against its conversion.
struct cHaltArg {
	char        C_kind; // 'i' integer, 'u' unsigned, 'r' real, 's' text
	long long   N_val;
	double      R_val;
	const char* S_val;
	template <typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
	cHaltArg(T v)
		: C_kind(std::is_signed<T>::value ? 'i' : 'u'), N_val((long long)v), R_val(0), S_val(nullptr) {}
	template <typename T, typename std::enable_if<std::is_floating_point<T>::value, int>::type = 0>
	cHaltArg(T v) : C_kind('r'), N_val(0), R_val((double)v), S_val(nullptr) {}
	cHaltArg(const char* s) : C_kind('s'), N_val(0), R_val(0), S_val(s) {}
	cHaltArg(const std::string& s) : C_kind('s'), N_val(0), R_val(0), S_val(s.c_str()) {}
};

// Formats S_fmt with typed arguments; a conversion whose argument is missing or
// of the wrong kind prints "<?>" instead of reading garbage.  Returns false on
// such a mismatch.  Nothing is cut: a halt says its reason and its remedy
// after every name it quotes, however long.
bool formatHaltArgs(std::string& S_out, const char* S_fmt, const cHaltArg* Xa_args, size_t N_args);

[[noreturn]] void _haltCode(const char* S_func, int N_code, const cHaltArg* Xa_args, size_t N_args,
                           const char* S_more = nullptr);

template <typename... A>
[[noreturn]] inline void halt(const char* S_func, int N_code, const A&... args) {
	const cHaltArg Xa_args[sizeof...(A) + 1] = {cHaltArg(args)..., cHaltArg(0)};
	_haltCode(S_func, N_code, Xa_args, sizeof...(A));
}

// halt() with S_more (what went wrong and what to do) after the code's message,
// which stays the start of the text.
template <typename... A>
[[noreturn]] inline void haltExplained(const char* S_func, const std::string& S_more, int N_code, const A&... args) {
	const cHaltArg Xa_args[sizeof...(A) + 1] = {cHaltArg(args)..., cHaltArg(0)};
	_haltCode(S_func, N_code, Xa_args, sizeof...(A), S_more.c_str());
}

// Formats into a std::string without a fixed-size buffer.
std::string strFormat(const char* S_fmt, ...) TS_PRINTF(1, 2);
std::string strFormatV(const char* S_fmt, va_list X_args);
