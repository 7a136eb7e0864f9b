// The digest thread of the run's record.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "frame/record_digests.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#include "frame/common.h"
#include "frame/sha256.h"

// A digest: of a written file, fed by the blocks handed over; of a file
// read, by the thread's own reads of it (the fields after N_seq).  The
// thread allocates nothing: a run short of memory halts where it asks for
// it, never in the thread.
class cFileDigest {
public:
	cSha256  X_hash; // fed by the thread alone
	bool     B_settled = false;
	bool     B_broken  = false; // a written block could not be handed over
	char     S_hex[65] = "";    // empty: none
	uint64_t N_bytes   = 0;
	uint64_t N_seq     = 0; // when it was started, for waitForDigests

	int       N_fd = -1; // the thread's descriptor of the file read
	FileState X_open;
	uint64_t  N_at         = 0;    // the bytes hashed (the thread's alone)
	bool      B_readerHeld = true; // the opening that started it still reads
};

namespace {

const size_t   N_SLICE  = (size_t)1 << 20;  // one read of an input by the thread
const size_t   N_BLOCK  = (size_t)1 << 19;  // one block of a written file
const size_t   N_QUEUED = 16;               // written blocks waiting for the thread, at most
const size_t   N_SPARE  = 4;                // empty blocks kept for the next writer
const size_t   N_STACK  = (size_t)1 << 20;  // the thread's stack
const uint64_t N_AHEAD  = (uint64_t)16 << 20; // the thread's lead on the reads of a file the run holds
// How often a thread held back by the run's reads looks at them again.
const std::chrono::milliseconds X_POLL(2);

// A block of a written file; no data marks the file's end.
struct Block {
	std::shared_ptr<cFileDigest> X_digest;
	char*                        S_data;
	size_t                       N_used;
	uint64_t                     N_seq;
};

struct DigestThread {
	std::mutex                                M;
	std::condition_variable                   X_work;     // blocks or inputs for the thread, or a waiter
	std::condition_variable                   X_progress; // a block hashed, a digest settled
	std::deque<Block>                         Xa_blocks;
	std::vector<std::shared_ptr<cFileDigest>> Xa_inputs; // files read, not yet hashed to their end
	char*                                     Sa_spare[N_SPARE] = {};
	size_t                                    N_spare           = 0;
	// The thread's reads of the files read: held here rather than by the
	// thread, so that a child made by fork, which has no such thread, still
	// holds it.
	std::unique_ptr<char[]>                   S_slice;
	size_t                                    N_dataBlocks = 0; // blocks with data queued or in hand
	uint64_t                                  N_posted     = 0; // the last sequence number given
	uint64_t                                  N_inHand     = 0; // the block being hashed, or 0
	char*                                     S_inHand     = nullptr; // its bytes
	int                                       N_waiting    = 0; // callers of waitForDigests
	bool                                      B_started    = false;
	bool                                      B_failed     = false;
};

// Never destroyed: the thread may still run while the process ends.
DigestThread& _thread() {
	static DigestThread* X = new DigestThread;
	return *X;
}

// S_hex empty: no digest.
void _settle(cFileDigest& X, const char* S_hex, uint64_t N_bytes) {
	if (!X.B_broken) memcpy(X.S_hex, S_hex, sizeof(X.S_hex));
	X.N_bytes   = N_bytes;
	X.B_settled = true;
}

void _returnBlock(DigestThread& T, char* S_block) {
	if (T.N_spare < N_SPARE)
		T.Sa_spare[T.N_spare++] = S_block;
	else
		delete[] S_block;
}

// One block of a written file into its digest, outside the lock; after
// the last, the digest and the file's size.
void _hashBlock(Block& X, char* S_hex, uint64_t& N_bytes) {
	cSha256& X_hash = X.X_digest->X_hash;
	if (X.S_data) {
		X_hash.update(X.S_data, X.N_used);
		return;
	}
	N_bytes = X_hash.bytes();
	X_hash.hexDigest(S_hex);
}

enum class Slice { HeldBack, Read, End };

// One read of a followed file into its digest, outside the lock; at its end
// the digest is the file's when its state is the opening's.
Slice _hashSlice(cFileDigest& X, bool B_held, char* S_buf, char* S_hex) {
	if (B_held) {
		off_t N_pos = lseek(X.N_fd, 0, SEEK_CUR);
		if (N_pos >= 0 && X.N_at >= (uint64_t)N_pos + N_AHEAD) return Slice::HeldBack;
	}
	ssize_t N_got = pread(X.N_fd, S_buf, N_SLICE, (off_t)X.N_at);
	if (N_got < 0 && errno == EINTR) return Slice::Read;
	// A file grown past its size at the opening is not the file opened.
	if (N_got < 0 || X.N_at + (uint64_t)std::max<ssize_t>(N_got, 0) > (uint64_t)X.X_open.N_size) return Slice::End;
	if (N_got > 0) {
		X.X_hash.update(S_buf, (size_t)N_got);
		X.N_at += (uint64_t)N_got;
		return Slice::Read;
	}
	struct stat X_st;
	if (X.N_at == (uint64_t)X.X_open.N_size && fstat(X.N_fd, &X_st) == 0 && sameContent(X.X_open, fileStateOf(X_st)))
		X.X_hash.hexDigest(S_hex);
	return Slice::End;
}

uint64_t _oldestOutstanding(const DigestThread& T) {
	uint64_t N = UINT64_MAX;
	if (!T.Xa_blocks.empty()) N = T.Xa_blocks.front().N_seq;
	if (T.N_inHand) N = std::min(N, T.N_inHand);
	for (const auto& X : T.Xa_inputs) N = std::min(N, X->N_seq);
	return N;
}

// Written blocks first (their writers may wait for room), then a read of
// each followed file in turn; a file whose reads hold the thread back waits
// for them, unless someone waits for every digest.
void* _threadMain(void*) {
	DigestThread&                T = _thread();
	std::unique_lock<std::mutex> L(T.M);
	size_t                       N_turn = 0;
	for (;;) {
		if (!T.Xa_blocks.empty()) {
			Block X = T.Xa_blocks.front();
			T.Xa_blocks.pop_front();
			T.N_inHand = X.N_seq;
			T.S_inHand = X.S_data;
			L.unlock();
			char     S_hex[65] = "";
			uint64_t N_bytes   = 0;
			_hashBlock(X, S_hex, N_bytes);
			L.lock();
			if (X.S_data) {
				_returnBlock(T, X.S_data);
				T.N_dataBlocks--;
			} else
				_settle(*X.X_digest, S_hex, N_bytes);
			T.N_inHand = 0;
			T.S_inHand = nullptr;
			T.X_progress.notify_all();
			continue;
		}
		bool         B_read = false;
		const size_t N      = T.Xa_inputs.size();
		for (size_t k = 0; k < N && !B_read; k++) {
			std::shared_ptr<cFileDigest> X      = T.Xa_inputs[(N_turn + k) % N];
			bool                         B_held = X->B_readerHeld && T.N_waiting == 0;
			L.unlock();
			char  S_hex[65] = "";
			Slice X_step    = _hashSlice(*X, B_held, T.S_slice.get(), S_hex);
			L.lock();
			if (X_step == Slice::HeldBack) continue;
			B_read = true;
			N_turn = (N_turn + k + 1) % N;
			if (X_step == Slice::Read) continue;
			_settle(*X, S_hex, X->N_at);
			close(X->N_fd);
			X->N_fd = -1;
			T.Xa_inputs.erase(std::find(T.Xa_inputs.begin(), T.Xa_inputs.end(), X));
			T.X_progress.notify_all();
		}
		if (B_read) continue;
		if (T.Xa_inputs.empty())
			T.X_work.wait(L);
		else
			T.X_work.wait_for(L, X_POLL);
	}
}

// A child made by fork has no digest thread, and none of its work: it
// starts afresh (the lock is held across the fork, so that the child's is
// not left locked by a thread it lacks).  Its digests pending are NA.
void _beforeFork() { _thread().M.lock(); }
void _afterForkParent() { _thread().M.unlock(); }
void _afterForkChild() {
	DigestThread& T = _thread();
	for (Block& X : T.Xa_blocks)
		if (X.S_data) delete[] X.S_data;
	T.Xa_blocks.clear();
	delete[] T.S_inHand;
	T.S_inHand = nullptr;
	for (auto& X : T.Xa_inputs) close(X->N_fd);
	T.Xa_inputs.clear();
	T.N_dataBlocks = 0;
	T.N_inHand     = 0;
	T.N_waiting    = 0;
	T.B_started    = false;
	// The parent's thread may wait on them: the child's start without waiters.
	new (&T.X_work) std::condition_variable;
	new (&T.X_progress) std::condition_variable;
	T.M.unlock();
}

// The thread, started at the first digest with the stop signals blocked
// (they go to the run's own threads) and a small stack; false when it
// cannot be started (no memory for it: every digest is NA then).
bool _started(DigestThread& T) {
	if (T.B_started || T.B_failed) return T.B_started;
	static bool B_forkHandled = pthread_atfork(_beforeFork, _afterForkParent, _afterForkChild) == 0;
	if (!T.S_slice) T.S_slice.reset(new (std::nothrow) char[N_SLICE]);
	pthread_attr_t X_attr;
	if (!B_forkHandled || !T.S_slice || pthread_attr_init(&X_attr) != 0) {
		T.B_failed = true;
		return false;
	}
	pthread_attr_setdetachstate(&X_attr, PTHREAD_CREATE_DETACHED);
	pthread_attr_setstacksize(&X_attr, N_STACK);
	sigset_t X_block, X_old;
	sigfillset(&X_block);
	for (int N_sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigdelset(&X_block, N_sig);
	pthread_sigmask(SIG_BLOCK, &X_block, &X_old);
	pthread_t X_id;
	T.B_started = pthread_create(&X_id, &X_attr, _threadMain, nullptr) == 0;
	T.B_failed  = !T.B_started;
	pthread_sigmask(SIG_SETMASK, &X_old, nullptr);
	pthread_attr_destroy(&X_attr);
	return T.B_started;
}

} // namespace

FileState fileStateOf(const struct stat& X_st) {
	FileState X;
	X.N_dev   = X_st.st_dev;
	X.N_ino   = X_st.st_ino;
	X.N_size  = X_st.st_size;
	X.N_links = X_st.st_nlink;
	X.X_mtime = X_st.st_mtim;
	X.X_ctime = X_st.st_ctim;
	return X;
}

bool sameContent(const FileState& X_then, const FileState& X_now) {
	auto F_same = [](const timespec& X_a, const timespec& X_b) {
		return X_a.tv_sec == X_b.tv_sec && X_a.tv_nsec == X_b.tv_nsec;
	};
	return X_then.N_dev == X_now.N_dev && X_then.N_ino == X_now.N_ino && X_then.N_size == X_now.N_size &&
	       F_same(X_then.X_mtime, X_now.X_mtime) &&
	       (F_same(X_then.X_ctime, X_now.X_ctime) || X_then.N_links != X_now.N_links);
}

std::string digestText(const std::shared_ptr<cFileDigest>& X_digest, uint64_t& N_bytes) {
	N_bytes = 0;
	if (!X_digest) return "NA";
	std::lock_guard<std::mutex> L(_thread().M);
	if (!X_digest->B_settled || !X_digest->S_hex[0]) return "NA";
	N_bytes = X_digest->N_bytes;
	return X_digest->S_hex;
}

std::shared_ptr<cFileDigest> digestInput(int N_fd, const FileState& X_open) {
	if (!recordDigests()) return nullptr;
	DigestThread&                T = _thread();
	std::unique_lock<std::mutex> L(T.M);
	if (!_started(T)) return nullptr;
	L.unlock();
	int N_own = fcntl(N_fd, F_DUPFD_CLOEXEC, 0);
	if (N_own < 0) return nullptr;
	// Short of memory, the file has no digest; the run's own allocations halt.
	try {
		auto X    = std::make_shared<cFileDigest>();
		X->N_fd   = N_own;
		X->X_open = X_open;
		L.lock();
		T.Xa_inputs.push_back(X);
		X->N_seq = ++T.N_posted;
		T.X_work.notify_one();
		return X;
	} catch (const std::bad_alloc&) {
		close(N_own);
		return nullptr;
	}
}

bool shareInput(const std::shared_ptr<cFileDigest>& X_digest, const FileState& X_open) {
	if (!X_digest) return false;
	std::lock_guard<std::mutex> L(_thread().M);
	if (X_digest->B_settled && !X_digest->S_hex[0]) return false;
	return sameContent(X_digest->X_open, X_open) && sameContent(X_open, X_digest->X_open);
}

void releaseInput(const std::shared_ptr<cFileDigest>& X_digest) {
	if (!X_digest) return;
	DigestThread&               T = _thread();
	std::lock_guard<std::mutex> L(T.M);
	X_digest->B_readerHeld = false;
	T.X_work.notify_one();
}

void waitForDigests() {
	DigestThread&                T = _thread();
	std::unique_lock<std::mutex> L(T.M);
	if (!T.B_started) return;
	const uint64_t N_upTo = T.N_posted;
	T.N_waiting++;
	T.X_work.notify_one();
	T.X_progress.wait(L, [&] { return _oldestOutstanding(T) > N_upTo; });
	T.N_waiting--;
}

// --- Written files ---------------------------------------------------------------

namespace {

char* _takeBlock() {
	DigestThread& T = _thread();
	{
		std::lock_guard<std::mutex> L(T.M);
		if (T.N_spare) return T.Sa_spare[--T.N_spare];
	}
	char* S_block = new (std::nothrow) char[N_BLOCK];
	if (!S_block)
		halt("cDigestedOutput", FAIL_MEMALLOC_W_SYSMSG, (long long)N_BLOCK, __FILE__, __LINE__, strerror(ENOMEM));
	return S_block;
}

// A block (or the end, S_data null) to the thread; a writer far ahead of it
// waits for room.  False when there was no memory to queue it: the digest
// is none, and the block stays the writer's.
bool _post(const std::shared_ptr<cFileDigest>& X_digest, char* S_data, size_t N_used) {
	DigestThread&                T = _thread();
	std::unique_lock<std::mutex> L(T.M);
	if (S_data) T.X_progress.wait(L, [&] { return T.N_dataBlocks < N_QUEUED; });
	try {
		T.Xa_blocks.push_back(Block{X_digest, S_data, N_used, T.N_posted + 1});
	} catch (const std::bad_alloc&) {
		X_digest->B_broken = true;
		return false;
	}
	T.N_posted++;
	if (S_data) T.N_dataBlocks++;
	T.X_work.notify_one();
	return true;
}

} // namespace

cDigestedOutput::cDigestedOutput(int N_fd) : N_fd(N_fd) {
	if (!recordDigests()) return;
	DigestThread&               T = _thread();
	std::lock_guard<std::mutex> L(T.M);
	// Short of memory, the file has no digest; the run's own allocations halt.
	try {
		if (_started(T)) X_digest = std::make_shared<cFileDigest>();
	} catch (const std::bad_alloc&) {
	}
}

cDigestedOutput::~cDigestedOutput() {
	if (!S_block) return;
	std::lock_guard<std::mutex> L(_thread().M);
	_returnBlock(_thread(), S_block);
}

char* cDigestedOutput::room(size_t& N_room) {
	if (!S_block) S_block = _takeBlock();
	N_room = N_BLOCK - N_used;
	return S_block + N_used;
}

bool cDigestedOutput::commit(size_t N_size) {
	N_used += N_size;
	N_bytes += N_size;
	return N_used < N_BLOCK || _writeBlock();
}

bool cDigestedOutput::write(const void* P_data, size_t N_size) {
	const char* S_data = (const char*)P_data;
	while (N_size > 0) {
		size_t N_room = 0;
		char*  S_room = room(N_room);
		size_t N_part = std::min(N_room, N_size);
		memcpy(S_room, S_data, N_part);
		S_data += N_part;
		N_size -= N_part;
		if (!commit(N_part)) return false;
	}
	return true;
}

bool cDigestedOutput::flush() { return N_used == 0 || _writeBlock(); }

bool cDigestedOutput::_writeBlock() {
	if (int N_err = writeAllToDescriptor(N_fd, S_block, N_used)) {
		errno = N_err;
		return false;
	}
	if (X_digest && _post(X_digest, S_block, N_used)) S_block = nullptr;
	N_used = 0;
	return true;
}

std::shared_ptr<cFileDigest> cDigestedOutput::finish() {
	if (X_digest) _post(X_digest, nullptr, 0);
	return X_digest;
}
