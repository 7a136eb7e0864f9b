// The record of the files a run read and wrote.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "frame/run_record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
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
#include "frame/record_digests.h"
#include "frame/sha256.h"

const char* const S_RUN_RECORD_NAME = "files.lst";

namespace {

// One opening of an input file.  Its digest is taken by the digest thread
// (record_digests.h), shared by the openings of one file in one state; the
// opening holds a descriptor of its own to compare the file's state when
// the run is done with it with its state at the opening.
struct InputEntry {
	std::string                  S_path;
	int                          N_fd = -1;
	FileState                    X_open;
	std::shared_ptr<cFileDigest> X_digest;          // null: none (standard input, a pipe)
	bool                         B_started = false; // this opening started the digest
	bool                         B_ended   = false; // endRecordedInput was called
	bool                         B_changed = false; // the file's state moved while the run held it
};

struct WrittenEntry {
	std::string                  S_path;
	std::shared_ptr<cFileDigest> X_digest;
};

struct RecordState {
	std::recursive_timed_mutex               X_lock;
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

InputEntry* _entry(int N_entry) {
	RecordState& X = _state();
	if (N_entry < 0 || (size_t)N_entry >= X.Xa_inputs.size()) return nullptr;
	return X.Xa_inputs[(size_t)N_entry].get();
}

// Another opening whose digest serves the file in state X_open.
std::shared_ptr<cFileDigest> _sharedDigest(RecordState& X_st, const FileState& X_open) {
	for (auto& P : X_st.Xa_inputs)
		if (P->X_digest && shareInput(P->X_digest, X_open)) return P->X_digest;
	return nullptr;
}

// The file's state now against its state at the opening.
void _compareState(InputEntry& X) {
	if (X.N_fd < 0) return;
	struct stat X_st;
	if (fstat(X.N_fd, &X_st) != 0 || !sameContent(X.X_open, fileStateOf(X_st))) X.B_changed = true;
}

void _closeFd(InputEntry& X) {
	if (X.N_fd >= 0) close(X.N_fd);
	X.N_fd = -1;
}

// The plain stream of followedStream: reads and seeks of the descriptor;
// its close ends the record's entry.
struct FollowedFile {
	int N_fd;
	int N_entry;
};

ssize_t _followRead(void* P_cookie, char* S_buf, size_t N_size) {
	FollowedFile* X = (FollowedFile*)P_cookie;
	ssize_t       N_got;
	do N_got = read(X->N_fd, S_buf, N_size);
	while (N_got < 0 && errno == EINTR);
	return N_got < 0 ? -1 : N_got;
}

int _followSeek(void* P_cookie, off64_t* Np_offset, int N_whence) {
	FollowedFile* X     = (FollowedFile*)P_cookie;
	off_t         N_pos = lseek(X->N_fd, (off_t)*Np_offset, N_whence);
	if (N_pos < 0) return -1;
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

std::string _row(const char* S_role, const std::shared_ptr<cFileDigest>& X_digest, bool B_changed,
                 const std::string& S_path) {
	uint64_t    N_bytes  = 0;
	std::string S_digest = B_changed ? std::string("NA") : digestText(X_digest, N_bytes);
	std::string S_bytes  = S_digest == "NA" ? std::string("NA") : std::to_string((unsigned long long)N_bytes);
	return std::string(S_role) + "\t" + S_digest + "\t" + S_bytes + "\t" + _escaped(S_path) + "\n";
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
		int N_fd = recordDigests() ? open(X.S_executable.c_str(), O_RDONLY | O_CLOEXEC) : -1;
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
	std::string S_bytes = X.S_digest == "NA" ? std::string("NA") : std::to_string((unsigned long long)X.N_bytes);
	return "program " + X.S_version + "\t" + X.S_digest + "\t" + S_bytes + "\t" + _escaped(X.S_path) + "\n";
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
	auto X    = std::make_unique<InputEntry>();
	X->S_path = S_path;
	X->X_open = fileStateOf(X_st);
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	if (S_ISREG(X_st.st_mode)) {
		X->X_digest = _sharedDigest(_state(), X->X_open);
		if (!X->X_digest) {
			X->X_digest  = digestInput(N_fd, X->X_open);
			X->B_started = X->X_digest != nullptr;
		}
		// Without a descriptor of its own the opening cannot be checked at its end: no digest.
		if (X->X_digest) X->N_fd = fcntl(N_fd, F_DUPFD_CLOEXEC, 0);
		if (X->N_fd < 0) X->B_changed = true;
	}
	N_entry = (int)_state().Xa_inputs.size();
	_state().Xa_inputs.push_back(std::move(X));
	return N_fd;
}

int recordStandardInput() {
	auto X    = std::make_unique<InputEntry>();
	X->S_path = "<<STANDARD INPUT>>";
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
	// Without the digests the record names the program alone, when it is written.
	if (!recordDigests()) return;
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
	FollowedFile*         X    = new FollowedFile{N_fd, N_entry};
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

// The file's state is compared with its state at the opening once the run
// is done with it: what it read of a file changed meanwhile may be of no
// content the file ever had.
void endRecordedInput(int N_entry) {
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	InputEntry*                                 X = _entry(N_entry);
	if (!X || X->B_ended) return;
	X->B_ended = true;
	_compareState(*X);
	_closeFd(*X);
	if (X->B_started) releaseInput(X->X_digest);
}

void recordWrittenFile(const std::string& S_path, const std::shared_ptr<cFileDigest>& X_digest) {
	std::lock_guard<std::recursive_timed_mutex> X_guard(_state().X_lock);
	// A name written twice holds the last file.
	for (WrittenEntry& Y : _state().Xa_written)
		if (Y.S_path == S_path) {
			Y.X_digest = X_digest;
			return;
		}
	_state().Xa_written.push_back(WrittenEntry{S_path, X_digest});
}

std::string runRecordText() {
	// Outside the lock: a halt in another thread meanwhile may write the record.
	waitForDigests();
	RecordState&                                X_st = _state();
	std::lock_guard<std::recursive_timed_mutex> X_guard(X_st.X_lock);
	std::string                                 S_text = "ROLE\tSHA256\tBYTES\tFILE\n" + _programRow();
	std::vector<std::string>                    Sa_rows;
	for (auto& P : X_st.Xa_inputs) {
		// A file still held is taken as it is now.
		if (!P->B_ended) _compareState(*P);
		// An input opened again with the same content is listed once.
		std::string S_row = _row("read", P->X_digest, P->B_changed, P->S_path);
		if (std::find(Sa_rows.begin(), Sa_rows.end(), S_row) != Sa_rows.end()) continue;
		Sa_rows.push_back(S_row);
		S_text += S_row;
	}
	for (const WrittenEntry& X : X_st.Xa_written) S_text += _row("wrote", X.X_digest, false, X.S_path);
	return S_text;
}

void clearRunRecord() {
	waitForDigests();
	RecordState&                                X_st = _state();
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
	// Its digests are of files this run may replace; a stop by a signal
	// would leave it beside them.
	unlink(exportPath(S_RUN_RECORD_NAME).c_str());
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
	waitForDigests();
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
	waitForDigests();
	// Another thread that keeps the entries for longer than a moment (a halt
	// of its own) leaves the record unwritten; so does a halt for want of
	// memory, which the record's text may lack too (an exception here, in a
	// halt, would abort the process).
	try {
		std::unique_lock<std::recursive_timed_mutex> X_guard(_state().X_lock, std::chrono::seconds(2));
		std::string                                  S_text;
		if (!X_guard.owns_lock() || !_takeRecord(S_text)) return;
		X_guard.unlock();
		_writeAfterHalt(exportPath(S_RUN_RECORD_NAME), S_text);
	} catch (const std::exception&) {
	}
}
