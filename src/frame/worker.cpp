/*
 * Keeps a fixed set of threads parked on semaphores and feeds them items that a distribution
 * callback writes into one shared buffer. A dispatcher fills a thread's slot, posts its start
 * semaphore and later takes its done semaphore; these posts and waits also order the access to the
 * plain slot fields. The batch run waits for the whole batch before it asks for more, while the
 * asynchronous run refills single threads, guided by free flags under a mutex. The range functions
 * and the stock distributions are built on this protocol. A pool has to be started before a run
 * and idle when it is ended.
 */
#include "frame/worker.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "frame/common.h"
#include "frame/stop.h"
#include "frame/timer.h"
#include "frame/unfinished.h"

namespace {

// dist_terminate hands out the exit job once per start of the process-wide pool.
bool B_exitHanded = false;

// The dataset's own counts, registered by the dataset unit; setDatasetCounters
// may replace them for a while.
datasetCountFunc X_defaultSampleCount  = nullptr;
datasetCountFunc X_defaultVariantCount = nullptr;
// These pointers are initialised with constants, so they are null before any dynamic initialiser
// runs, and a registration made during program load is not overwritten later.
datasetCountFunc X_sampleCount         = nullptr;
datasetCountFunc X_variantCount        = nullptr;

const char* S_NESTED_RUN = "SYSERR: Va_data should be NULL, maybe it called 'WITHIN' thread?";

// Its return value makes workerThread clear B_alive, post once more and return, which is what
// _endThreads waits for before it joins.
int exitJob(int, void*, void*, void*) { return WORKER_EXIT; }

// A failure seen on a pool thread: the dispatcher may be blocked, so the
// thread ends the process itself.
[[noreturn]] void _threadFailure(const char* S_msg) {
	awaitDeclaredStop();
	// _exit below runs neither atexit handlers nor destructors, so the files still held have to be
	// removed here.
	removeUnfinishedFiles();
	logPrint(1, "workerThread", "%s", S_msg);
	logClose();
	// _exit: several threads may fail at once, and exit() would run the static
	// destructors under the feet of the others.
	fflush(stderr);
	awaitDeclaredStop();
	_exit(1);
}

// Takes one post. A signal handler that interrupts sem_wait makes it fail with EINTR although
// nothing was posted, so the wait is repeated; any other error halts.
void _waitSem(sem_t* X_sem, const char* S_func) {
	while (sem_wait(X_sem) != 0) {
		if (errno != EINTR) haltMsg(S_func, "SYSERR: SEMWAIT failed [%d]", errno);
	}
}

} // namespace

// --- The pool ----------------------------------------------------------------

cWorker::cWorker() : B_processWide(true) {}

// N_grant sizes the arrays and is also the number of threads started; the arrays must exist first
// because workerThread takes the addresses of its semaphores from them.
cWorker::cWorker(int N_request) {
	int N_grant = _grant(N_request, getProcessorCount());
	_allocate(N_grant);
	_startThreads(N_grant);
}

// The process-wide pool leaves here at once, even with threads running: its destructor runs during
// static destruction. For another pool, destroying it under a run halts instead of freeing slots
// that jobs still use.
cWorker::~cWorker() {
	if (B_processWide || !N_thread) return;
	if (B_running.load()) haltMsg("run", "%s", S_NESTED_RUN);
	_endThreads(N_thread);
}

cWorker& cWorker::getInstance() {
	static cWorker X_pool;
	return X_pool;
}

int cWorker::getThreadCount() { return getInstance().N_thread; }

// sysconf gives -1 when it cannot tell, which becomes 1, so the cap in _grant never falls below
// one thread.
int cWorker::getProcessorCount() {
	long N_proc = sysconf(_SC_NPROCESSORS_ONLN);
	return N_proc < 1 ? 1 : (int)N_proc;
}

int cWorker::getThreadTid(int N_idx) { return getInstance().threadTid(N_idx); }

bool cWorker::onPoolThread() { return getInstance().onOwnThread(); }

int cWorker::threadTid(int N_idx) const {
	if (N_idx < 0 || N_idx >= N_thread) return 0;
	return Xa_slot[N_idx]->N_tid;
}

// Compares kernel thread ids. workerThread stores its id before it waits for its first job, so a
// call from inside a job finds its own slot.
bool cWorker::onOwnThread() const {
	if (!N_thread) return false;
	int N_self = (int)syscall(SYS_gettid);
	for (int i = 0; i < N_thread; i++)
		if (Xa_slot[i]->N_tid == N_self) return true;
	return false;
}

// Uses the nothrow form so that a failed allocation reaches halt with the size in bytes rather
// than throwing. Elements of plain types are left uninitialised: an entry must be written before
// it is read, and N_thread bounds the loops that read them.
template <typename T>
static T* _allocArray(int N_count) {
	T* Xa = new (std::nothrow) T[N_count];
	if (!Xa) halt("init", FAIL_MEMALLOC_W_SYSMSG, (long long)(sizeof(T) * N_count), __FILE__, __LINE__, strerror(errno));
	return Xa;
}

// The requested count, at least 1 (a pool without threads could run
// nothing) and at most the number of online processors.
int cWorker::_grant(int N_request, int N_proc) {
	// With 8 processors a request of 16 gives 8, a request of 0 or -3 gives 1, and 5 stays 5.
	int N_grant = N_request < 1 ? 1 : N_request;
	return N_grant > N_proc ? N_proc : N_grant;
}

void cWorker::_allocate(int N_grant) {
	Xa_thread   = _allocArray<pthread_t>(N_grant);
	Xa_slot     = _allocArray<WorkerSlot*>(N_grant);
	Xa_semStart = _allocArray<sem_t>(N_grant);
	Xa_semDone  = _allocArray<sem_t>(N_grant);
	int32_t* Na_flags = _allocArray<int32_t>(N_grant);
	// _markFree tests and writes Na_free under this mutex, so the array is published under it too.
	pthread_mutex_lock(&X_mutex);
	Na_free = Na_flags;
	for (int i = 0; i < N_grant; i++) Na_free[i] = 0;
	pthread_mutex_unlock(&X_mutex);
}

void cWorker::_startThreads(int N_grant) {
	for (int i = 0; i < N_grant; i++) {
		// The slot starts with no job, thread id 0 and B_alive 1. Work may be handed to the thread
		// before it has been scheduled for the first time, because the start semaphore keeps the
		// post.
		WorkerSlot* X_slot = new WorkerSlot{this, i, nullptr, nullptr, nullptr, nullptr, 0, 1};
		Xa_slot[i]         = X_slot;
		if (sem_init(&Xa_semStart[i], 0, 0) || sem_init(&Xa_semDone[i], 0, 0))
			haltMsg("init", "SYSERR: Failed to initialize semaphores of thread [%d] : %s", i, strerror(errno));
		int N_err = pthread_create(&Xa_thread[i], nullptr, workerThread, X_slot);
		if (N_err) haltMsg("init", "SYSERR: Failed to start thread [%d] : %s", i, strerror(N_err));
		// Raised one by one, so N_thread counts only threads that were really created.
		N_thread = i + 1;
	}
}

int cWorker::init(int N_request) {
	cWorker& X = getInstance();
	if (X.N_thread) haltMsg("init", "SYSERR: Worker pool is already running with [%d] threads", X.N_thread);
	int N_proc  = getProcessorCount();
	int N_grant = _grant(N_request, N_proc);
	if (N_request > N_proc)
		LOGNOTE("init", "Number of threads adjusted [%d] to [%d] for performance\n", N_request, N_proc);
	X._allocate(N_grant);
	logPrint(1, "init", "Initialized with [%d] out of maximum [%d] threads\n", N_grant, N_proc);
	report(REP_TOTNCORE, (uint32_t)N_proc);
	report(REP_USEDNCORE, (uint32_t)N_grant);

	// dist_terminate hands out the exit job only while this is false; clearing it here lets a pool
	// that is started again after terminate be ended again.
	B_exitHanded = false;
	X._startThreads(N_grant);
	return N_grant;
}

// Loops over wait, job and post until a job returns WORKER_EXIT. The dispatcher writes the slot
// before the start post and reads B_alive only after taking the done post, so the two sides never
// use the plain fields at the same time.
void* workerThread(void* Vp_slot) {
	WorkerSlot* X_slot = (WorkerSlot*)Vp_slot;
	cWorker*    X_pool = X_slot->X_pool;
	int         N_idx  = X_slot->N_idx;
	X_slot->N_tid      = (int32_t)syscall(SYS_gettid);
	sem_t* X_start     = &X_pool->Xa_semStart[N_idx];
	sem_t* X_done      = &X_pool->Xa_semDone[N_idx];
	for (;;) {
		_waitSem(X_start, "workerThread");
		if (!X_slot->X_job) _threadFailure("SYSERR: Tried to execute NULL function\n");
		int N_ret = X_slot->X_job(N_idx, X_slot->Vp_shared, X_slot->Vp_item, X_slot->Vp_user);
		if (N_ret != 0 && N_ret != WORKER_EXIT) _threadFailure("Invalid return value\n");
		// Cleared before the post, so the dispatcher never hands work to an ended thread.
		if (N_ret == WORKER_EXIT) X_slot->B_alive = 0;
		X_pool->_post(X_done, "workerThread");
		// After the post the slot may be freed: touch nothing of the pool.
		if (N_ret == WORKER_EXIT) return nullptr;
	}
}

void cWorker::_post(sem_t* X_sem, const char* S_func) {
	if (sem_post(X_sem)) haltMsg(S_func, "SYSERR: SEMPOST failed [%d]", errno);
}

void cWorker::_waitFor(int N_idx) { _waitSem(&Xa_semDone[N_idx], "run"); }

// Marks a run under way on this pool, or halts when one already is.
void cWorker::_claim(const char* S_func) {
	bool B_idle = false;
	// Test and set are one atomic step: of two callers racing for an idle pool, one gets it and
	// the other halts. The dispatchers clear the flag again once their last job has returned.
	if (!B_running.compare_exchange_strong(B_idle, true)) haltMsg(S_func, "%s", S_NESTED_RUN);
	if (N_thread < 1) haltMsg(S_func, "SYSERR: Worker pool is not running");
}

void cWorker::_handOut(threadFunc X_job, int N_count, char* Ca_buf, size_t N_szItem, void* Vp_shared,
                       void* Vp_user) {
	// Fills the slots in a first pass and posts in a second, so a thread that has already ended
	// halts the run before any job of this batch starts.
	for (int i = 0; i < N_count; i++) {
		WorkerSlot* X_slot = Xa_slot[i];
		if (!X_slot->B_alive) haltMsg("run", "SYSERR: Worker thread [%d] has already ended", i);
		X_slot->X_job     = X_job;
		X_slot->Vp_item   = Ca_buf + i * N_szItem;
		X_slot->Vp_shared = Vp_shared;
		X_slot->Vp_user   = Vp_user;
	}
	for (int i = 0; i < N_count; i++) _post(&Xa_semStart[i], "run");
	// Waiting in index order costs nothing, since the batch lasts as long as its slowest job. It
	// also takes one done post per start post, leaving the semaphores at zero for the next batch.
	for (int i = 0; i < N_count; i++) _waitFor(i);
}

int cWorker::run(threadFunc X_job, distFunc X_dist, void* Vp_shared, void* Vp_user, size_t N_szItem) {
	return getInstance().dispatch(X_job, X_dist, Vp_shared, Vp_user, N_szItem);
}

// Drives the callback through DIST_RESET, then DIST_FILL and DIST_BATCHDONE in turn until a fill
// returns 0, then DIST_FINISH. A negative count hands out nothing, but the loop goes on.
int cWorker::dispatch(threadFunc X_job, distFunc X_dist, void* Vp_shared, void* Vp_user, size_t N_szItem) {
	_claim("run");
	int N_T = N_thread;
	X_dist(DIST_RESET, N_T, nullptr, 0, Vp_shared, nullptr);

	size_t N_szBuf  = (size_t)N_T * N_szItem;
	// Zeroed once and reused for later batches, so an item keeps its old bytes where a fill does
	// not write them. With an item size of 0 one byte is still requested, as calloc may return
	// null for a size of zero.
	char*  Ca_items = (char*)calloc(N_szBuf ? N_szBuf : 1, 1);
	if (!Ca_items) halt("run", FAIL_MEMALLOC_W_SYSMSG, (long long)N_szBuf, __FILE__, __LINE__, strerror(errno));
	for (;;) {
		int N_count = X_dist(DIST_FILL, N_T, Ca_items, N_szItem, Vp_shared, nullptr);
		if (N_count == 0) break;
		if (N_count > N_T) haltMsg("run", "SYSERR: Distribution gave [%d] items for [%d] threads", N_count, N_T);
		if (N_count > 0) _handOut(X_job, N_count, Ca_items, N_szItem, Vp_shared, Vp_user);
		X_dist(DIST_BATCHDONE, N_count, Ca_items, N_szItem, Vp_shared, nullptr);
	}
	free(Ca_items);
	// Cleared before DIST_FINISH, so the pool no longer counts as busy while the callback computes
	// the result.
	B_running.store(false);
	return X_dist(DIST_FINISH, N_T, nullptr, 0, Vp_shared, nullptr);
}

void cWorker::terminate() {
	cWorker& X = getInstance();
	if (!X.N_thread) return;
	if (X.B_running.load()) haltMsg("run", "%s", S_NESTED_RUN);
	int  N_T = X.N_thread;
	char Ca_buf[4];
	dist_terminate(DIST_RESET, N_T, nullptr, 0, nullptr, nullptr);
	// dist_terminate writes no items, so the small buffer and an item size of 0 are enough. A
	// count of 0 means that the exit was handed out earlier; _endThreads then only joins threads
	// whose B_alive is already cleared.
	int N_count = dist_terminate(DIST_FILL, N_T, Ca_buf, 0, nullptr, nullptr);
	X._endThreads(N_count);
	dist_terminate(DIST_BATCHDONE, N_count, Ca_buf, 0, nullptr, nullptr);
	dist_terminate(DIST_FINISH, N_T, nullptr, 0, nullptr, nullptr);
}

// Hands the exit job to the live threads among the first N_count, waits for
// them, joins every ended thread and frees the pool.
void cWorker::_endThreads(int N_count) {
	int N_T = N_thread;
	// Every live thread takes the exit job; threads that a job already ended
	// are only joined.
	std::vector<char> Ba_joinable(N_T);
	// A thread that a job ended needs no further wait here: the run that ended it has already
	// taken its last done post.
	for (int i = 0; i < N_T; i++) Ba_joinable[i] = !Xa_slot[i]->B_alive;
	std::vector<char> Ba_exiting(N_T, 0);
	for (int i = 0; i < N_count && i < N_T; i++) {
		WorkerSlot* X_slot = Xa_slot[i];
		if (!X_slot->B_alive) continue;
		X_slot->X_job   = exitJob;
		X_slot->Vp_item = X_slot->Vp_shared = X_slot->Vp_user = nullptr;
		Ba_exiting[i]   = 1;
	}
	// The exiting threads are all posted before the first wait, so they wind down side by side.
	for (int i = 0; i < N_T; i++)
		if (Ba_exiting[i]) _post(&Xa_semStart[i], "run");
	for (int i = 0; i < N_T; i++) {
		if (!Ba_exiting[i]) continue;
		_waitFor(i);
		Ba_joinable[i] = 1;
	}
	for (int i = 0; i < N_T; i++) {
		if (!Ba_joinable[i]) continue;
		// The done post comes just before the thread returns. Only the join proves that it has
		// left sem_post and its slot, so the semaphores and the slot go after it.
		pthread_join(Xa_thread[i], nullptr);
		sem_destroy(&Xa_semStart[i]);
		sem_destroy(&Xa_semDone[i]);
		delete Xa_slot[i];
		Xa_slot[i] = nullptr;
	}
	_release();
}

void cWorker::_release() {
	// A thread that never took the exit job still uses its slot and
	// semaphores, so those are left in place rather than freed under it.
	bool B_leftOver = false;
	for (int i = 0; i < N_thread; i++) B_leftOver |= Xa_slot[i] != nullptr;
	if (!B_leftOver) {
		delete[] Xa_semStart;
		delete[] Xa_semDone;
	}
	delete[] Xa_thread;
	delete[] Xa_slot;
	// Nulled under the mutex, so that a later jobDone finds no array and skips its write.
	pthread_mutex_lock(&X_mutex);
	delete[] Na_free;
	Na_free = nullptr;
	pthread_mutex_unlock(&X_mutex);
	Xa_thread   = nullptr;
	Xa_slot     = nullptr;
	Xa_semStart = nullptr;
	Xa_semDone  = nullptr;
	// Zero marks the pool as stopped: terminate returns early, _claim halts, and init may start
	// threads again.
	N_thread    = 0;
}

// --- The asynchronous run -------------------------------------------------------------

namespace {

// The pool, job and user argument of one asynchronous run: its jobs run
// through cWorker::_asyncJob, which tells the pool when each has returned.
struct AsyncRun {
	cWorker*   X_pool;
	threadFunc X_job;
	void*      Vp_user;
};

} // namespace

// The flag goes up after the job returns but before workerThread posts the done semaphore. A
// raised flag therefore does not yet mean that the slot can be refilled; _waitForFree takes the
// post first.
int cWorker::_asyncJob(int N_idx, void* Vp_shared, void* Vp_item, void* Vp_run) {
	AsyncRun* X_run = (AsyncRun*)Vp_run;
	int       N_ret = X_run->X_job(N_idx, Vp_shared, Vp_item, X_run->Vp_user);
	X_run->X_pool->_markFree(N_idx);
	return N_ret;
}

void cWorker::jobDone(int N_idx) { getInstance()._markFree(N_idx); }

// An index out of range, or a pool without its arrays, changes no flag. The flag is set under the
// mutex that the dispatcher holds while it tests it, so the wake-up cannot fall between its test
// and its wait.
void cWorker::_markFree(int N_idx) {
	pthread_mutex_lock(&X_mutex);
	if (Na_free && N_idx >= 0 && N_idx < N_thread) Na_free[N_idx] = 1;
	pthread_cond_broadcast(&X_freed);
	pthread_mutex_unlock(&X_mutex);
}

// Waits until a thread is free: any thread, or with B_jobEnded one whose job
// has returned since it was handed an item.  Takes the done post of every
// thread whose job has returned, so that it can be handed an item again.
// The caller holds no lock.
void cWorker::_waitForFree(std::vector<char>& Ba_busy, bool B_jobEnded) {
	std::vector<int> Na_ended;
	pthread_mutex_lock(&X_mutex);
	for (;;) {
		bool B_ready = false;
		// With B_jobEnded an idle thread (flag 1, busy 0) does not count. The last fill handed it
		// nothing, so accepting it would make the dispatcher spin on the same refusal instead of
		// sleeping until a job returns.
		for (int i = 0; i < N_thread; i++) B_ready |= Na_free[i] && (Ba_busy[i] || !B_jobEnded);
		if (B_ready) break;
		pthread_cond_wait(&X_freed, &X_mutex);
	}
	for (int i = 0; i < N_thread; i++)
		if (Ba_busy[i] && Na_free[i]) Na_ended.push_back(i);
	// Released before the semaphore waits, so that other jobs can pass through _markFree
	// meanwhile. If a job called jobDone itself while still running, the wait below lasts until it
	// has really returned.
	pthread_mutex_unlock(&X_mutex);
	// The pool posts a thread's done semaphore right after the hook.
	for (int i : Na_ended) {
		_waitSem(&Xa_semDone[i], "runAsync");
		Ba_busy[i] = 0;
	}
}

// Hands the N_count items of a fill to the threads still flagged in
// Na_offer.  Called with the mutex held.
void cWorker::_handOutAsync(threadFunc X_job, char* Ca_buf, size_t N_szItem, void* Vp_shared, void* Vp_run,
                            int N_count, const int32_t* Na_offer, std::vector<char>& Ba_busy) {
	for (int i = 0; i < N_thread && N_count > 0; i++) {
		if (!Na_offer[i]) continue;
		WorkerSlot* X_slot = Xa_slot[i];
		if (!X_slot->B_alive) haltMsg("runAsync", "SYSERR: Worker thread [%d] has already ended", i);
		// Lowered before the start post and under the mutex, so the flag that a very short job
		// raises comes afterwards and is not lost.
		Na_free[i]        = 0;
		Ba_busy[i]        = 1;
		X_slot->X_job     = X_job;
		// Items lie at the thread's own position, not packed: free threads 1 and 3 read positions
		// 1 and 3. The positions between may belong to jobs still running.
		X_slot->Vp_item   = Ca_buf + i * N_szItem;
		X_slot->Vp_shared = Vp_shared;
		X_slot->Vp_user   = Vp_run;
		_post(&Xa_semStart[i], "runAsync");
		N_count--;
	}
}

int cWorker::runAsync(threadFunc X_job, distFunc X_dist, void* Vp_shared, void* Vp_user, size_t N_szItem) {
	return getInstance()._runAsync(X_job, X_dist, Vp_shared, Vp_user, N_szItem);
}

// Unlike dispatch it sends no DIST_RESET, so a distribution used here starts from whatever state
// it has.
int cWorker::_runAsync(threadFunc X_job, distFunc X_dist, void* Vp_shared, void* Vp_user, size_t N_szItem) {
	_claim("runAsync");
	int N_T = N_thread;

	size_t N_szBuf  = (size_t)N_T * N_szItem;
	char*  Ca_items = (char*)calloc(N_szBuf ? N_szBuf : 1, 1);
	if (!Ca_items) halt("runAsync", FAIL_MEMALLOC_W_SYSMSG, (long long)N_szBuf, __FILE__, __LINE__, strerror(errno));
	// Lives on this stack frame and is passed to the jobs by address, which holds because the loop
	// at the end waits for the jobs still busy.
	AsyncRun          X_run{this, X_job, Vp_user};
	std::vector<char> Ba_busy(N_T, 0);
	// Only threads whose last job has returned are offered to the distribution.
	std::vector<int32_t> Na_offer(N_T, 0);
	pthread_mutex_lock(&X_mutex);
	// _allocate sets the flags to 0 and dispatch never raises them, so they are set here;
	// otherwise the first _waitForFree would sleep with nobody to wake it.
	for (int i = 0; i < N_T; i++) Na_free[i] = 1;
	pthread_mutex_unlock(&X_mutex);

	bool B_handedNone = false;
	while (X_dist(DIST_ASYNC_MORE, N_T, nullptr, 0, nullptr, nullptr)) {
		_waitForFree(Ba_busy, B_handedNone);
		// Held from the snapshot of the flags until the items are handed out. The distribution is
		// called under it and must not call jobDone, which takes the same mutex.
		pthread_mutex_lock(&X_mutex);
		int N_busy = 0, N_offered = 0;
		for (int i = 0; i < N_T; i++) {
			// A job may return between _waitForFree and this lock. Its thread then has both flags
			// set and an untaken done post, so it is offered in a later round.
			Na_offer[i] = Na_free[i] && !Ba_busy[i];
			N_offered += Na_offer[i];
			N_busy += Ba_busy[i];
		}
		int N_count = X_dist(DIST_ASYNC_FILL, N_T, Ca_items, N_szItem, Vp_shared, Na_offer.data());
		// The threads that got an item are those still flagged.
		int N_flagged = 0;
		for (int i = 0; i < N_T; i++) {
			// Drops flags that the distribution raised for threads it was not offered. Example:
			// offered 1,0,1,1 with two items left, it returns 2 and leaves 1,0,1,0, so N_flagged
			// is 2 and matches; leaving three flags would halt.
			Na_offer[i] = Na_offer[i] && !Ba_busy[i] && Na_free[i];
			N_flagged += Na_offer[i] != 0;
		}
		// An empty fill hands nothing, whatever flags it left.
		if (N_count > N_offered || (N_count > 0 && N_count != N_flagged))
			haltMsg("runAsync", "SYSERR: Distribution gave [%d] items for [%d] free threads", N_count, N_flagged);
		if (N_count > 0)
			_handOutAsync(_asyncJob, Ca_items, N_szItem, Vp_shared, &X_run, N_count, Na_offer.data(), Ba_busy);
		pthread_mutex_unlock(&X_mutex);
		// Nothing handed and nothing running: nothing can change any more.
		if (N_count <= 0 && !N_busy) break;
		// Nothing handed while jobs run: ask again once one of them returned.
		B_handedNone = N_count <= 0;
	}
	// Every handed job returns before the items are freed.
	for (int i = 0; i < N_T; i++)
		if (Ba_busy[i]) _waitSem(&Xa_semDone[i], "runAsync");
	free(Ca_items);
	B_running.store(false);
	return X_dist(DIST_FINISH, N_T, nullptr, 0, Vp_shared, nullptr);
}

// --- Ranges on the pool ----------------------------------------------------------

namespace {

// One parallelRanges call: every pool thread it wakes takes chunk numbers
// from N_next until none is left.
struct RangeRun {
	const cRangeBody&     X_fn;
	uint32_t              N_count;
	uint32_t              N_grain;
	uint32_t              N_chunks;
	// Kept in the run's own record rather than in a function static, so it starts false with each
	// call.
	bool                  B_handed;
	std::atomic<uint32_t> N_next;
};

void _runChunk(const RangeRun& X_run, uint32_t N_chunk, int N_slot) {
	// Computed in 64 bits because the end can pass 32 bits: with N_count 4294967295 and a grain of
	// 2147483648, chunk 1 would end at 4294967296 and is cut to N_count.
	uint64_t N_begin = (uint64_t)N_chunk * X_run.N_grain;
	uint64_t N_end   = N_begin + X_run.N_grain;
	X_run.X_fn((uint32_t)N_begin, (uint32_t)(N_end < X_run.N_count ? N_end : X_run.N_count), N_slot);
}

int _rangeJob(int N_thread, void* Vp_shared, void*, void*) {
	RangeRun& X_run = *(RangeRun*)Vp_shared;
	for (;;) {
		// Relaxed order is enough to give each chunk number to one thread; what the chunks wrote
		// reaches the caller through the done semaphores.
		uint32_t N_chunk = X_run.N_next.fetch_add(1, std::memory_order_relaxed);
		if (N_chunk >= X_run.N_chunks) return 0;
		_runChunk(X_run, N_chunk, N_thread);
	}
}

// One item for each thread that has a chunk to take, in a single batch.
int _rangeDist(int N_cmd, int N_thread, void*, size_t, void* Vp_shared, int*) {
	RangeRun& X_run = *(RangeRun*)Vp_shared;
	if (!distFillOnce(N_cmd, X_run.B_handed, "parallelRanges")) return 0;
	// With 3 chunks and 8 threads only 3 threads are woken. The count goes with an item size of 0,
	// as the jobs read their chunk numbers from the shared record.
	return X_run.N_chunks < (uint32_t)N_thread ? (int)X_run.N_chunks : N_thread;
}

} // namespace

void parallelRanges(uint32_t N_count, uint32_t N_grain, const cRangeBody& X_fn) {
	if (N_count == 0) return;
	if (N_grain == 0) N_grain = 1;
	// Rounds up, so 10 indices with a grain of 4 give 3 chunks: 0 to 4, 4 to 8 and 8 to 10, ends
	// exclusive. The 64-bit sum cannot wrap for a large N_count.
	RangeRun X_run{X_fn, N_count, N_grain, (uint32_t)(((uint64_t)N_count + N_grain - 1) / N_grain), false, {0}};
	if (cWorker::getThreadCount() < 1) {
		for (uint32_t k = 0; k < X_run.N_chunks; k++) _runChunk(X_run, k, 0);
		return;
	}
	cWorker::run(_rangeJob, _rangeDist, &X_run, nullptr, 0);
}

int parallelSlots() {
	int N_T = cWorker::getThreadCount();
	return N_T > 1 ? N_T : 1;
}

// Example: 1000 indices on 4 threads with N_per 2 make 8 pieces of 125, and an N_unit of 64 raises
// the grain to 128. N_count 0 gives N_unit, and a result beyond 32 bits is cut to UINT32_MAX.
uint32_t poolGrain(uint32_t N_count, uint32_t N_unit, uint32_t N_per) {
	if (N_unit == 0) N_unit = 1;
	uint64_t N_pieces = (uint64_t)parallelSlots() * (N_per ? N_per : 1);
	uint64_t N_grain  = ((uint64_t)N_count + N_pieces - 1) / N_pieces;
	N_grain           = (N_grain + N_unit - 1) / N_unit * N_unit;
	if (N_grain > UINT32_MAX) return UINT32_MAX;
	return N_grain > N_unit ? (uint32_t)N_grain : N_unit;
}

// --- Dataset counts ------------------------------------------------------------

void setDatasetCounters(datasetCountFunc X_sample, datasetCountFunc X_variant) {
	X_sampleCount  = X_sample ? X_sample : X_defaultSampleCount;
	X_variantCount = X_variant ? X_variant : X_defaultVariantCount;
}

bool registerDatasetCounters(datasetCountFunc X_sample, datasetCountFunc X_variant) {
	// Sets the current readers as well as the defaults, so registering also ends a replacement
	// made by setDatasetCounters.
	X_defaultSampleCount = X_sampleCount = X_sample;
	X_defaultVariantCount = X_variantCount = X_variant;
	return true;
}

static int32_t _count(datasetCountFunc X_count, const void* Vp_dataset, const char* S_func) {
	if (!Vp_dataset || !X_count) halt(S_func, SYST_NULL_IO);
	return X_count(Vp_dataset);
}

static int32_t _variants(const void* Vp_dataset, const char* S_func) {
	return _count(X_variantCount, Vp_dataset, S_func);
}

static int32_t _samples(const void* Vp_dataset, const char* S_func) {
	return _count(X_sampleCount, Vp_dataset, S_func);
}

// The dataset held as first member of a record.
static const void* _firstMember(const void* Vp_record, const char* S_func) {
	if (!Vp_record) halt(S_func, SYST_NULL_IO);
	// Reads the start of the record as a pointer, so the dataset pointer must stay its first
	// member. A null pointer stored there is caught by _count.
	return *(const void* const*)Vp_record;
}

// --- Distribution functions ------------------------------------------------------

[[noreturn]] void distBadCommand(const char* S_func, int N_cmd) {
	haltMsg(S_func, "Unsupported distFunc command [%d]", N_cmd);
}

// The caller owns B_handed and must pass the same variable for the whole run. The second DIST_FILL
// gets false, the caller answers 0, and that ends the run.
bool distFillOnce(int N_cmd, bool& B_handed, const char* S_func) {
	switch (N_cmd) {
	case DIST_RESET: B_handed = false; return false;
	case DIST_BATCHDONE:
	case DIST_FINISH: return false;
	case DIST_FILL: break;
	default: distBadCommand(S_func, N_cmd);
	}
	if (B_handed) return false;
	B_handed = true;
	return true;
}

// Items are copied to multiples of N_szItem, so a smaller size would make neighbours overlap and
// the last one run past the buffer.
static void _checkItemSize(size_t N_szItem, size_t N_need, const char* S_func) {
	if (N_szItem < N_need)
		haltMsg(S_func, "SYSERR: Work item of [%d] bytes is smaller than the [%d] bytes it needs", (int)N_szItem,
		        (int)N_need);
}

// DIST_RESET deliberately leaves B_exitHanded alone; only init clears it.
int dist_terminate(int N_cmd, int N_T, void*, size_t, void*, int*) {
	switch (N_cmd) {
	case DIST_RESET:
	case DIST_FINISH:
	case DIST_BATCHDONE: return 0;
	case DIST_FILL:
		if (B_exitHanded) return 0;
		B_exitHanded = true;
		return N_T;
	}
	haltMsg("dist_terminate", "Unsupported distFunc command `%d`", N_cmd);
}

// Splits 0..N_count into N_T contiguous ranges, rounding the split points.
static void _fillEqualRanges(int N_T, char* Ca_buf, size_t N_szItem, int32_t N_count) {
	// Example: 10 variants on 4 threads give a step of 2.5 and the ranges 0-3, 3-5, 5-8 and 8-10,
	// ends exclusive. An end and the next start are rounded from the same sum, so no gap opens.
	// With 2 variants on 4 threads two ranges are empty, and jobs must accept that.
	long double R_step = (long double)N_count / N_T;
	long double R_sum  = 0;
	for (int i = 0; i < N_T; i++) {
		WorkRange X_range;
		X_range.N_start = (int32_t)floorl(R_sum + 0.5L);
		R_sum += R_step;
		int32_t N_end = (int32_t)floorl(R_sum + 0.5L);
		X_range.N_end = N_end < N_count ? N_end : N_count;
		X_range.N_aux = 0;
		memcpy(Ca_buf + i * N_szItem, &X_range, sizeof(X_range));
	}
}

// Common protocol of the equal-split functions: one batch of N_T ranges per run.
static int _distEqualSplit(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, const void* Vp_dataset,
                           bool& B_handed, const char* S_func) {
	switch (N_cmd) {
	case DIST_RESET: B_handed = false; return 0;
	case DIST_BATCHDONE: return 0;
	case DIST_FILL:
		if (B_handed) return 0;
		_checkItemSize(N_szItem, sizeof(WorkRange), S_func);
		_fillEqualRanges(N_T, (char*)Vp_items, N_szItem, _variants(Vp_dataset, S_func));
		B_handed = true;
		return N_T;
	case DIST_FINISH: {
		int32_t N_var = _variants(Vp_dataset, S_func);
		logPrint(1, S_func, "%d/%d variants processed\n", N_var, N_var);
		// This becomes the result of the run: 0 once the ranges were handed out, 1 if no fill took
		// place.
		return B_handed ? 0 : 1;
	}
	}
	distBadCommand(S_func, N_cmd);
}

int forAllVariant_equal(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static bool B_handed = false;
	return _distEqualSplit(N_cmd, N_T, Vp_items, N_szItem, Vp_shared, B_handed, "forAllVariant_equal");
}

int forVariant_equal(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static bool B_handed = false;
	// The record is read only for the two commands that need the variant count; the others pass
	// null, which _distEqualSplit does not look at.
	const void* Vp_dataset = N_cmd == DIST_FILL || N_cmd == DIST_FINISH ? _firstMember(Vp_shared, "forVariant_equal")
	                                                                     : nullptr;
	return _distEqualSplit(N_cmd, N_T, Vp_items, N_szItem, Vp_dataset, B_handed, "forVariant_equal");
}

int distFillIndices(int N_T, void* Vp_items, size_t N_szItem, int32_t N_count, int32_t& N_cursor, int32_t N_every,
                    const char* S_unit, const char* S_func) {
	_checkItemSize(N_szItem, sizeof(int32_t), S_func);
	char* Ca_buf = (char*)Vp_items;
	int   N_put  = 0;
	for (int32_t N_idx = N_cursor; N_put < N_T && N_idx < N_count; N_idx++, N_put++) {
		memcpy(Ca_buf + N_put * N_szItem, &N_idx, sizeof(N_idx));
		// N_every is used as a divisor only when S_unit is given, and must not be 0 then.
		if (S_unit && N_idx % N_every == 0) logPrint(0, S_func, "%d/%d %s processed\r", N_idx, N_count, S_unit);
	}
	// Advances by N_T even after a short fill. With 10 indices and 4 threads the fills return 4, 4
	// and 2; the cursor then stands at 12, and the next fill returns 0 and ends the run.
	N_cursor += N_T;
	return N_put;
}

int forAllSample_anaXthr(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static int32_t N_cursor = 0;
	const char*    S_func   = "forAllSample_anaXthr";
	switch (N_cmd) {
	case DIST_RESET: N_cursor = 0; return 0;
	case DIST_FINISH:
	case DIST_BATCHDONE: return 0;
	case DIST_FILL:
		return distFillIndices(N_T, Vp_items, N_szItem, _samples(_firstMember(Vp_shared, S_func), S_func), N_cursor,
		                    10, "samples", S_func);
	}
	distBadCommand(S_func, N_cmd);
}

int forAllVariant(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static int32_t N_cursor = 0;
	const char*    S_func   = "forAllVariant";
	switch (N_cmd) {
	case DIST_RESET: N_cursor = 0; return 0;
	case DIST_BATCHDONE: return 0;
	case DIST_FILL:
		return distFillIndices(N_T, Vp_items, N_szItem, _variants(Vp_shared, S_func), N_cursor, 1000, "variants",
		                    S_func);
	case DIST_FINISH: {
		int32_t N_var = _variants(Vp_shared, S_func);
		logPrint(1, S_func, "%d/%d variants processed\n", N_var, N_var);
		return 0;
	}
	}
	distBadCommand(S_func, N_cmd);
}

int forAllSample(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static int32_t N_cursor = 0;
	const char*    S_func   = "forAllSample";
	switch (N_cmd) {
	case DIST_RESET: N_cursor = 0; return 0;
	case DIST_FILL:
		return distFillIndices(N_T, Vp_items, N_szItem, _samples(Vp_shared, S_func), N_cursor, 10, "samples", S_func);
	case DIST_FINISH: {
		int32_t N_samp = _samples(Vp_shared, S_func);
		logPrint(1, S_func, "%d/%d samples processed\n", N_samp, N_samp);
		return 0;
	}
	}
	// DIST_BATCHDONE ends up here, and so does an unknown command, which gets 0 instead of a halt.
	return 0;
}

int forAllinput(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static int32_t N_cursor = 0;
	const char*    S_func   = "forAllinput";
	switch (N_cmd) {
	case DIST_RESET: N_cursor = 0; return 0;
	case DIST_FINISH:
	case DIST_BATCHDONE: return 0;
	case DIST_FILL: {
		if (!Vp_shared) halt(S_func, SYST_NULL_IO);
		size_t N_len = ((const std::vector<int32_t>*)Vp_shared)->size();
		// The cursor and the items are 32-bit signed, so a longer list could not be indexed.
		if (N_len > (size_t)INT32_MAX) haltMsg(S_func, "SYSERR: List of [%zu] values is too long", N_len);
		return distFillIndices(N_T, Vp_items, N_szItem, (int32_t)N_len, N_cursor, 1, nullptr, S_func);
	}
	}
	distBadCommand(S_func, N_cmd);
}

// Floor division, so that a thread beyond the last index gets an empty stride.
static int32_t _floorDiv(int32_t N_a, int32_t N_b) {
	// C++ division truncates towards zero: -1 / 4 is 0 with remainder -1, and the correction turns
	// it into -1.
	int32_t N_q = N_a / N_b;
	return (N_a % N_b != 0 && (N_a < 0) != (N_b < 0)) ? N_q - 1 : N_q;
}

int distEqual(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static bool B_handed = false;
	const char* S_func   = "distEqual";
	logVerbose(1, S_func, "mode [%d] thread [%d]\n", N_cmd, N_T);
	if (N_cmd != DIST_RESET && N_cmd != DIST_FILL && N_cmd != DIST_FINISH && N_cmd != DIST_BATCHDONE)
		halt(S_func, SYST_INVL_DISTFUNC_CMD, N_cmd);
	if (!Vp_shared) halt(S_func, SYST_NULL_IO);
	int32_t N_count = *(const int32_t*)Vp_shared;
	if (N_cmd == DIST_RESET) B_handed = false;
	if (N_cmd != DIST_FILL) {
		if (N_cmd == DIST_FINISH) logPrint(1, S_func, "%d/%d samples processed\n", N_count, N_count);
		// Right after DIST_RESET this is N_T, which dispatch ignores; at DIST_FINISH, once a fill
		// was made, it is 0 and becomes the result of the run.
		return B_handed ? 0 : N_T;
	}
	if (B_handed) return 0;
	_checkItemSize(N_szItem, 2 * sizeof(int32_t), S_func);
	char* Ca_buf = (char*)Vp_items;
	memset(Ca_buf, 0, (size_t)N_T * N_szItem);
	for (int32_t i = 0; i < N_T; i++) {
		// Example: a count of 10 on 4 threads gives the pairs 0-8, 1-9, 2-6 and 3-7, last index
		// included. With a count of 2, thread 2 gets 2 and -2: a last index below the first marks
		// an empty stride.
		int32_t Na_pair[2] = {i, i + N_T * _floorDiv(N_count - 1 - i, N_T)};
		memcpy(Ca_buf + i * N_szItem, Na_pair, sizeof(Na_pair));
	}
	B_handed = true;
	return N_T;
}

// As the first fill answers 0, a run with it starts no job and returns 0.
int distStub(int, int, void*, size_t, void*, int*) { return 0; }
