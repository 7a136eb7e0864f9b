// The record of the files a run read and wrote.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "frame/run_record.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/sha256.h"

const char* const S_RUN_RECORD_NAME = "files.lst";

namespace {

// One opening of an input file.  The digest follows the reads from the
// start of the file while they go on from where the hashed bytes end
// (X_hash.bytes()); the rest is read at the end through N_fd, a descriptor of the
// file as it was opened.
struct InputEntry {
	std::string S_path;
	bool        B_regular = false;
	int         N_fd      = -1;
	dev_t       N_dev     = 0;
	ino_t       N_ino     = 0;
	off_t       N_size    = 0; // at the opening
	timespec    X_mtime   = {0, 0};
	cSha256     X_hash;
	bool        B_atEnd   = false; // a read found the end right after the hashed bytes
	bool        B_ended   = false; // endRecordedInput was called
	bool        B_done    = false; // S_digest and N_bytes are final
	std::string S_digest;          // "NA" when there is none
	uint64_t    N_bytes   = 0;
};

struct WrittenEntry {
	std::string S_path, S_digest;
	uint64_t    N_bytes = 0;
	bool        B_known = false;
};

struct RecordState {
	std::recursive_timed_mutex                     X_lock;
	std::vector<std::unique_ptr<InputEntry>> Xa_inputs;
	std::vector<WrittenEntry>                Xa_written;
	bool                                     B_armed   = false;
	bool                                     B_writing = false;
};

RecordState& _state() {
	// Never destroyed: a halt in another thread may write the record while
	// static objects are being torn down.
	static RecordState* X = new RecordState;
	return *X;
}

bool _sameFile(const struct stat& X_st, const InputEntry& X) {
	return X_st.st_dev == X.N_dev && X_st.st_ino == X.N_ino && X_st.st_size == X.N_size &&
	       X_st.st_mtim.tv_sec == X.X_mtime.tv_sec && X_st.st_mtim.tv_nsec == X.X_mtime.tv_nsec;
}

bool _unchanged(const InputEntry& X) {
	struct stat X_st;
	return fstat(X.N_fd, &X_st) == 0 && _sameFile(X_st, X);
}

void _closeFd(InputEntry& X) {
	if (X.N_fd >= 0) close(X.N_fd);
	X.N_fd = -1;
}

void _settle(InputEntry& X, const std::string& S_digest, uint64_t N_bytes) {
	X.S_digest = S_digest;
	X.N_bytes  = N_bytes;
	X.B_done   = true;
	X.X_hash.reset();
	_closeFd(X);
}

// The reads came to the end of the file: the digest is the file's.
bool _settleWhenRead(InputEntry& X) {
	if (X.B_done) return true;
	if (!X.B_regular) {
		_settle(X, "NA", 0);
		return true;
	}
	if (!X.B_atEnd) return false;
	uint64_t N_bytes = X.X_hash.bytes(); // before hexDigest resets it
	_settle(X, X.X_hash.hexDigest(), N_bytes);
	return true;
}

// Reads what the run's reads did not hash, from the hashed bytes on.
void _complete(InputEntry& X) {
	if (_settleWhenRead(X)) return;
	if (X.N_fd < 0 || !_unchanged(X)) {
		_settle(X, "NA", 0);
		return;
	}
	std::vector<char> Sa_buf((size_t)1 << 20);
	uint64_t          N_at = X.X_hash.bytes();
	for (;;) {
		ssize_t N_got = pread(X.N_fd, Sa_buf.data(), Sa_buf.size(), (off_t)N_at);
		if (N_got < 0 && errno == EINTR) continue;
		if (N_got < 0) {
			_settle(X, "NA", 0);
			return;
		}
		if (N_got == 0) break;
		X.X_hash.update(Sa_buf.data(), (size_t)N_got);
		N_at += (uint64_t)N_got;
	}
	X.B_atEnd = true;
	if (!_unchanged(X)) {
		_settle(X, "NA", 0);
		return;
	}
	_settleWhenRead(X);
}

// Another opening of the very same file (device, inode, size and time),
// settled already or still held open: its digest serves this one.
InputEntry* _twin(RecordState& X_st, const InputEntry& X) {
	for (auto& P : X_st.Xa_inputs) {
		InputEntry& Y = *P;
		if (&Y == &X || !Y.B_regular || Y.N_dev != X.N_dev || Y.N_ino != X.N_ino || Y.N_size != X.N_size ||
		    Y.X_mtime.tv_sec != X.X_mtime.tv_sec || Y.X_mtime.tv_nsec != X.X_mtime.tv_nsec)
			continue;
		if ((Y.B_done && Y.S_digest != "NA") || Y.N_fd >= 0) return &Y;
	}
	return nullptr;
}

InputEntry* _entry(int N_entry) {
	RecordState& X = _state();
	if (N_entry < 0 || (size_t)N_entry >= X.Xa_inputs.size()) return nullptr;
	return X.Xa_inputs[(size_t)N_entry].get();
}

// The bytes of a plain stream's read: hashed where they continue the hashed ones.
void _noteRead(int N_entry, uint64_t N_at, const char* S_data, size_t N_len) {
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	InputEntry*                           X = _entry(N_entry);
	if (!X || X->B_done || !X->B_regular) return;
	if (N_len == 0) {
		if (N_at == X->X_hash.bytes()) X->B_atEnd = true;
		return;
	}
	const uint64_t N_hashed = X->X_hash.bytes();
	if (N_at > N_hashed || N_at + N_len <= N_hashed) return;
	size_t N_skip = (size_t)(N_hashed - N_at);
	X->X_hash.update(S_data + N_skip, N_len - N_skip);
}

// The plain stream of followedStream: reads and seeks of the descriptor,
// the reads shown to the record.
struct FollowedFile {
	int      N_fd;
	int      N_entry;
	uint64_t N_at;
};

ssize_t _followRead(void* P_cookie, char* S_buf, size_t N_size) {
	FollowedFile* X = (FollowedFile*)P_cookie;
	ssize_t       N_got;
	do N_got = read(X->N_fd, S_buf, N_size);
	while (N_got < 0 && errno == EINTR);
	if (N_got < 0) return -1;
	_noteRead(X->N_entry, X->N_at, S_buf, (size_t)N_got);
	X->N_at += (uint64_t)N_got;
	return N_got;
}

int _followSeek(void* P_cookie, off64_t* Np_offset, int N_whence) {
	FollowedFile* X     = (FollowedFile*)P_cookie;
	off_t         N_pos = lseek(X->N_fd, (off_t)*Np_offset, N_whence);
	if (N_pos < 0) return -1;
	X->N_at    = (uint64_t)N_pos;
	*Np_offset = (off64_t)N_pos;
	return 0;
}

int _followClose(void* P_cookie) {
	FollowedFile* X     = (FollowedFile*)P_cookie;
	int           N_ret = close(X->N_fd);
	endRecordedInput(X->N_entry);
	delete X;
	return N_ret;
}

// A path in the record's last column: a tab, a line end or a backslash of
// a name goes as an escape, so that each row stays one line of four fields.
std::string _escaped(const std::string& S_path) {
	std::string S_out;
	for (char C : S_path) {
		switch (C) {
		case '\\': S_out += "\\\\"; break;
		case '\t': S_out += "\\t"; break;
		case '\n': S_out += "\\n"; break;
		case '\r': S_out += "\\r"; break;
		default: S_out += C;
		}
	}
	return S_out;
}

std::string _bytesText(const std::string& S_digest, uint64_t N_bytes) {
	return S_digest == "NA" ? std::string("NA") : std::to_string((unsigned long long)N_bytes);
}

// The program itself, entered by recordProgram and hashed by a thread of
// its own: the record waits for it only when it is written.  The hash is
// claimed by whoever comes first, the thread or the record: a thread that
// a busy machine has not yet run is not waited for.
struct ProgramEntry {
	std::mutex              X_lock;
	std::condition_variable X_hashed;
	bool                    B_entered = false;
	bool                    B_claimed = false;
	bool                    B_done    = false;
	std::string             S_executable, S_version, S_path, S_digest = "NA";
	uint64_t                N_bytes = 0;
};

ProgramEntry& _program() {
	// Never destroyed: the thread may still hash while the process ends.
	static ProgramEntry* X = new ProgramEntry;
	return *X;
}

// The path the program was started from, by the link S_executable.  The
// link of a file that has since been replaced under its name reads "<path>
// (deleted)": the record names the path.  A file that is no link is named
// as it is.
std::string _programPath(const std::string& S_executable) {
	const std::string S_GONE = " (deleted)";
	for (size_t N_size = 4096;; N_size *= 2) {
		std::string S_path(N_size, '\0');
		ssize_t     N_got = readlink(S_executable.c_str(), &S_path[0], N_size);
		if (N_got < 0) return S_executable;
		if ((size_t)N_got == N_size) continue;
		S_path.resize((size_t)N_got);
		if (S_path.size() > S_GONE.size() && S_path.compare(S_path.size() - S_GONE.size(), S_GONE.size(), S_GONE) == 0 &&
		    access(S_path.c_str(), F_OK) != 0)
			S_path.resize(S_path.size() - S_GONE.size());
		return S_path;
	}
}

// The executable as it runs: /proc/self/exe opens the very file started,
// which no one can write while it runs (ETXTBSY).  Whatever fails leaves
// the digest NA, never the run halted: the buffer is on the stack, and
// nothing escapes the thread.
void _hashProgram() {
	ProgramEntry& X = _program();
	{
		std::lock_guard<std::mutex> X_guard(X.X_lock);
		if (X.B_claimed) return;
		X.B_claimed = true;
	}
	std::string S_digest = "NA", S_path;
	uint64_t    N_bytes  = 0;
	try {
		S_path   = _programPath(X.S_executable);
		int N_fd = open(X.S_executable.c_str(), O_RDONLY | O_CLOEXEC);
		if (N_fd >= 0) {
			cSha256 X_hash;
			char    Sa_buf[1 << 16];
			bool    B_read = true;
			for (;;) {
				ssize_t N_got = read(N_fd, Sa_buf, sizeof Sa_buf);
				if (N_got < 0 && errno == EINTR) continue;
				if (N_got < 0) B_read = false;
				if (N_got <= 0) break;
				X_hash.update(Sa_buf, (size_t)N_got);
			}
			close(N_fd);
			N_bytes              = X_hash.bytes(); // before hexDigest resets it
			std::string S_hashed = X_hash.hexDigest();
			if (B_read && !S_hashed.empty()) S_digest = S_hashed;
		}
	} catch (...) {
		S_digest = "NA";
	}
	std::lock_guard<std::mutex> X_guard(X.X_lock);
	X.S_path   = S_path.empty() ? "<<PROGRAM>>" : S_path;
	X.S_digest = S_digest;
	X.N_bytes  = N_bytes;
	X.B_done   = true;
	X.X_hashed.notify_all();
}

// The program's row, once it is hashed (here, when its thread has not begun);
// none before recordProgram.
std::string _programRow() {
	ProgramEntry&                X = _program();
	std::unique_lock<std::mutex> X_guard(X.X_lock);
	if (!X.B_entered) return "";
	if (!X.B_claimed) {
		X_guard.unlock();
		_hashProgram();
		X_guard.lock();
	}
	X.X_hashed.wait(X_guard, [&X] { return X.B_done; });
	return "program " + X.S_version + "\t" + X.S_digest + "\t" + _bytesText(X.S_digest, X.N_bytes) + "\t" +
	       _escaped(X.S_path) + "\n";
}

} // namespace

int openRecordedInput(const char* S_path, int& N_entry, int N_flags) {
	N_entry  = -1;
	int N_fd = open(S_path, O_RDONLY | O_CLOEXEC | N_flags);
	if (N_fd < 0) return -1;
	struct stat X_st;
	bool        B_stat = fstat(N_fd, &X_st) == 0;
	if (!B_stat || S_ISDIR(X_st.st_mode)) {
		int N_errno = B_stat ? EISDIR : errno;
		close(N_fd);
		errno = N_errno;
		return -1;
	}
	auto X         = std::make_unique<InputEntry>();
	X->S_path      = S_path;
	X->B_regular   = S_ISREG(X_st.st_mode);
	X->N_dev       = X_st.st_dev;
	X->N_ino       = X_st.st_ino;
	X->N_size      = X_st.st_size;
	X->X_mtime     = X_st.st_mtim;
	if (X->B_regular) X->N_fd = fcntl(N_fd, F_DUPFD_CLOEXEC, 0);
	// Without a descriptor of its own the file can still be followed, but
	// not read again: a digest that the reads leave open is none.
	if (X->B_regular && X->N_fd < 0) X->B_regular = false;
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	N_entry = (int)_state().Xa_inputs.size();
	_state().Xa_inputs.push_back(std::move(X));
	return N_fd;
}

int recordStandardInput() {
	auto X       = std::make_unique<InputEntry>();
	X->S_path    = "<<STANDARD INPUT>>";
	X->B_regular = false;
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	_state().Xa_inputs.push_back(std::move(X));
	return (int)_state().Xa_inputs.size() - 1;
}

void recordProgram(const char* S_version, const char* S_executable) {
	ProgramEntry& X = _program();
	{
		std::lock_guard<std::mutex> X_guard(X.X_lock);
		if (X.B_entered) return;
		X.B_entered    = true;
		X.B_claimed    = false;
		X.B_done       = false;
		X.S_version    = S_version;
		X.S_executable = S_executable;
	}
	try {
		std::thread([] {
			// The run's signals go to its other threads, whose handlers expect them.
			sigset_t X_all;
			sigfillset(&X_all);
			pthread_sigmask(SIG_BLOCK, &X_all, nullptr);
			_hashProgram();
		}).detach();
	} catch (...) {
		_hashProgram(); // no thread to be had: hashed here
	}
}

FILE* followedStream(int N_fd, int N_entry, const char* S_mode) {
	FollowedFile* X = new FollowedFile{N_fd, N_entry, 0};
	off_t N_pos     = lseek(N_fd, 0, SEEK_CUR);
	if (N_pos > 0) X->N_at = (uint64_t)N_pos;
	cookie_io_functions_t X_io = {_followRead, nullptr, _followSeek, _followClose};
	FILE*                 H    = fopencookie(X, S_mode, X_io);
	if (!H) {
		int N_errno = errno;
		close(N_fd);
		endRecordedInput(N_entry);
		delete X;
		errno = N_errno;
		return nullptr;
	}
	// Blocks of 64 KiB: fewer reads of the descriptor than the default.
	setvbuf(H, nullptr, _IOFBF, (size_t)1 << 16);
	return H;
}

FILE* openRecordedFile(const char* S_path, const char* S_mode) {
	int N_entry = -1;
	int N_fd    = openRecordedInput(S_path, N_entry);
	return N_fd < 0 ? nullptr : followedStream(N_fd, N_entry, S_mode);
}

// A file whose reads reached its end is settled at once; another is held
// (with its descriptor) until the record is written, unless another opening
// of the same file serves it: each file is read again at most once.
void endRecordedInput(int N_entry) {
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	InputEntry*                           X = _entry(N_entry);
	if (!X || X->B_ended) return;
	X->B_ended = true;
	if (_settleWhenRead(*X)) return;
	if (_twin(_state(), *X)) _closeFd(*X);
}

void recordWrittenFile(const std::string& S_path, int N_fd) {
	WrittenEntry X;
	X.S_path = S_path;
	cSha256           X_hash;
	std::vector<char> Sa_buf((size_t)1 << 20);
	uint64_t          N_at = 0;
	X.B_known              = true;
	for (;;) {
		ssize_t N_got = pread(N_fd, Sa_buf.data(), Sa_buf.size(), (off_t)N_at);
		if (N_got < 0 && errno == EINTR) continue;
		if (N_got < 0) X.B_known = false;
		if (N_got <= 0) break;
		X_hash.update(Sa_buf.data(), (size_t)N_got);
		N_at += (uint64_t)N_got;
	}
	X.S_digest = X.B_known ? X_hash.hexDigest() : "NA";
	X.N_bytes  = N_at;
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	// A name written twice holds the last file.
	for (WrittenEntry& Y : _state().Xa_written)
		if (Y.S_path == S_path) {
			Y = X;
			return;
		}
	_state().Xa_written.push_back(X);
}

std::string runRecordText() {
	RecordState&                          X_st = _state();
	std::lock_guard<std::recursive_timed_mutex> X_guard(X_st.X_lock);
	std::string                           S_text = "ROLE\tSHA256\tBYTES\tFILE\n" + _programRow();
	std::vector<std::string>              Sa_rows;
	for (auto& P : X_st.Xa_inputs) {
		InputEntry& X = *P;
		if (!X.B_done) {
			InputEntry* Y = _twin(X_st, X);
			if (Y && Y != &X && !Y->B_done) _complete(*Y);
			if (Y && Y->B_done && Y->S_digest != "NA") {
				_closeFd(X);
				X.S_digest = Y->S_digest;
				X.N_bytes  = Y->N_bytes;
				X.B_done   = true;
			} else
				_complete(X);
		}
		// An input opened again with the same content is listed once.
		std::string S_row = "read\t" + X.S_digest + "\t" + _bytesText(X.S_digest, X.N_bytes) + "\t" +
		                    _escaped(X.S_path) + "\n";
		bool B_seen = false;
		for (const std::string& S : Sa_rows) B_seen = B_seen || S == S_row;
		if (B_seen) continue;
		Sa_rows.push_back(S_row);
		S_text += S_row;
	}
	for (const WrittenEntry& X : X_st.Xa_written)
		S_text += "wrote\t" + X.S_digest + "\t" + _bytesText(X.S_digest, X.N_bytes) + "\t" + _escaped(X.S_path) + "\n";
	return S_text;
}

void clearRunRecord() {
	RecordState&                          X_st = _state();
	std::lock_guard<std::recursive_timed_mutex> X_guard(X_st.X_lock);
	for (auto& P : X_st.Xa_inputs) _closeFd(*P);
	X_st.Xa_inputs.clear();
	X_st.Xa_written.clear();
	X_st.B_armed = false;
	ProgramEntry&                X = _program();
	std::unique_lock<std::mutex> X_guard2(X.X_lock);
	X.X_hashed.wait(X_guard2, [&X] { return !X.B_entered || X.B_done; });
	X.B_entered = false;
}

void armRunRecord() {
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	_state().B_armed = true;
}

namespace {

// After a halt the writers take no new file (frame/unfinished.h): the record
// goes by the same steps on its own, a temporary name, a flush to the disk
// and the rename.  A failure leaves no file behind and is passed over.
void _writeAfterHalt(const std::string& S_path, const std::string& S_text) {
	std::string S_temp = S_path + strFormat(".part.%ld.halt", (long)getpid());
	int         N_fd   = open(S_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (N_fd < 0) return;
	bool B_ok = writeAllToDescriptor(N_fd, S_text.data(), S_text.size()) == 0 && fsync(N_fd) == 0;
	B_ok      = close(N_fd) == 0 && B_ok;
	if (!B_ok || rename(S_temp.c_str(), S_path.c_str()) != 0) unlink(S_temp.c_str());
}

// The record's text, once: a halt while it is written writes none.
bool _takeRecord(std::string& S_text) {
	RecordState&                                X_st = _state();
	std::lock_guard<std::recursive_timed_mutex> X_guard(X_st.X_lock);
	if (!X_st.B_armed || X_st.B_writing) return false;
	X_st.B_writing = true;
	S_text         = runRecordText();
	return true;
}

} // namespace

void writeRunRecord() {
	std::string S_text;
	if (!_takeRecord(S_text)) return;
	// Plain text whatever --gz says, as the log: a record is read by scripts.
	std::unique_ptr<cExporter> X_out(createExporter(S_RUN_RECORD_NAME, false, false, 0));
	X_out->put(S_text.c_str());
	X_out.reset();
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	_state().B_writing = false;
}

void writeRunRecordAfterHalt() {
	// Another thread that keeps the entries for longer than a moment (a halt
	// of its own) leaves the record unwritten.
	std::unique_lock<std::recursive_timed_mutex> X_guard(_state().X_lock, std::chrono::seconds(2));
	std::string                                  S_text;
	if (!X_guard.owns_lock() || !_takeRecord(S_text)) return;
	X_guard.unlock();
	_writeAfterHalt(exportPath(S_RUN_RECORD_NAME), S_text);
}
