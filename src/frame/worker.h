// The process-wide worker thread pool: its low-level run protocol and
// parallelRanges, the typed way to use it; and second pools of their own
// threads, which run the same protocol.
//
// cWorker::run hands the items that a distribution function fills to the pool
// threads, one item per thread and batch, and waits for each batch.  Jobs run
// only on pool threads; the calling thread just hands out work.  One run is
// under way on a pool at a time: a run started from inside one of its jobs, or
// from another thread while one is under way on it, halts.
//
// parallelRanges cuts an index range into chunks and runs a function on each
// over cWorker::run; code outside the pool uses it rather than writing jobs
// and distribution functions with void* arguments of its own.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <semaphore.h>
#include <type_traits>
#include <vector>

// A job: (thread index, shared argument, work item, user argument).
// Returns 0 to take the next item, -9 to end its thread; any other value ends
// the process with exit status 1.
typedef int (*threadFunc)(int N_thread, void* Vp_shared, void* Vp_item, void* Vp_user);

// A work-distribution function: (command, thread count, item buffer, item size
// in bytes, shared argument, free flags).  Commands: DIST_RESET, DIST_FILL
// (write at most one item per thread, return their number; 0 ends the run),
// DIST_BATCHDONE (after each batch, with the count of the fill), DIST_FINISH
// (its result is the result of cWorker::run).
typedef int (*distFunc)(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared,
                        int* Na_free);

enum eDistCommand : int {
	DIST_RESET     = 0,
	DIST_FILL      = 1,
	DIST_FINISH    = 2,
	DIST_BATCHDONE = 5,
	// cWorker::runAsync only: DIST_ASYNC_MORE (no buffer, no shared argument)
	// is non-zero while items remain; DIST_ASYNC_FILL is given the free flags
	// (Na_free[i] non-zero: thread i is free), writes one item at position i
	// of the buffer for each free thread i that gets one, clears the flag of
	// every free thread that gets none, and returns the number of items.
	DIST_ASYNC_MORE = 3,
	DIST_ASYNC_FILL = 4,
};

// The return value of a job that ends its thread.
const int WORKER_EXIT = -9;

// Item of the equal-split distributions: one contiguous index range.
struct WorkRange {
	int32_t N_start; // first index
	int32_t N_end;   // end index, exclusive
	int32_t N_aux;   // handed out as 0; the job may use it as its own counter
};

struct WorkerSlot;

class cWorker {
public:
	// The process-wide pool, empty until init.
	static cWorker& getInstance();

	// A second pool, independent of the process-wide one: it starts
	// N_request threads of its own, capped by the number of online processors
	// as init caps them (at least one), but prints nothing and leaves the run
	// report alone.  Its runs, thread count and threads are its own; the
	// destructor ends its threads and frees it, and halts as terminate does
	// when a run is under way on it.  A run on a pool from one of its own
	// jobs halts; a job of one pool may run the other.  The distribution
	// functions keep their cursors per process, so two pools running side by
	// side must not use the same one.
	explicit cWorker(int N_request);
	~cWorker();

	// Starts N_request threads, capped by the number of online processors;
	// returns the granted count.
	static int init(int N_request);
	// Runs the whole distribution; returns the distribution's answer to DIST_FINISH.
	static int run(threadFunc X_job, distFunc X_dist, void* Vp_shared, void* Vp_user, size_t N_szItem);
	// Ends every pool thread and frees the pool.
	static void terminate();
	// Hands each thread a new item as soon as its last job has returned,
	// while the distribution answers DIST_ASYNC_MORE with non-zero; returns
	// once every handed job has run, with the distribution's answer to
	// DIST_FINISH.  A fill that hands nothing while no job runs ends the run.
	// Exclusive with cWorker::run as that is with itself.
	static int runAsync(threadFunc X_job, distFunc X_dist, void* Vp_shared, void* Vp_user, size_t N_szItem);
	// Marks pool thread N_thread free for runAsync and wakes its dispatcher;
	// the pool calls it when a job of runAsync returns.
	static void jobDone(int N_thread);

	// Number of pool threads (0 before init and after terminate).
	static int getThreadCount();
	// Number of online processors.
	static int getProcessorCount();
	// Kernel thread id of pool thread N_thread (0 when it has not started yet).
	static int getThreadTid(int N_thread);
	// True when called on a pool thread, i.e. from inside a job.
	static bool onPoolThread();

	// The same for this pool: cWorker::run, getThreadCount, getThreadTid and
	// onPoolThread are these on the process-wide pool.
	int  dispatch(threadFunc X_job, distFunc X_dist, void* Vp_shared, void* Vp_user, size_t N_szItem);
	int  threadCount() const { return N_thread; }
	int  threadTid(int N_idx) const;
	bool onOwnThread() const;

private:
	cWorker();
	cWorker(const cWorker&)            = delete;
	cWorker& operator=(const cWorker&) = delete;
	friend void* workerThread(void* Vp_slot);
	static int _grant(int N_request, int N_proc);
	void _allocate(int N_grant);
	void _startThreads(int N_grant);
	void _claim(const char* S_func);
	void _handOut(threadFunc X_job, int N_count, char* Ca_items, size_t N_szItem, void* Vp_shared,
	              void* Vp_user);
	void _waitFor(int N_idx);
	void _post(sem_t* X_sem, const char* S_func);
	void _endThreads(int N_count);
	void _release();
	static int _asyncJob(int N_idx, void* Vp_shared, void* Vp_item, void* Vp_run);
	int  _runAsync(threadFunc X_job, distFunc X_dist, void* Vp_shared, void* Vp_user, size_t N_szItem);
	void _markFree(int N_idx);
	void _handOutAsync(threadFunc X_job, char* Ca_items, size_t N_szItem, void* Vp_shared, void* Vp_user,
	                   int N_count, const int32_t* Na_offer, std::vector<char>& Ba_busy);
	void _waitForFree(std::vector<char>& Ba_busy, bool B_jobEnded);

	// Set for the whole of a run on this pool; taken atomically, so that a
	// run started from one of its jobs or from a second thread halts instead
	// of joining the one under way.
	std::atomic<bool> B_running{false};
	// The process-wide pool lives until the process ends and keeps an empty
	// destructor: terminate ends its threads.
	bool            B_processWide = false;
	int32_t         N_thread   = 0;
	pthread_t*      Xa_thread  = nullptr;
	WorkerSlot**    Xa_slot    = nullptr;
	sem_t*          Xa_semStart = nullptr;
	sem_t*          Xa_semDone  = nullptr;
	// The asynchronous run: the free flags, set by jobDone under the mutex,
	// which signals X_freed.
	int32_t*        Na_free     = nullptr;
	pthread_mutex_t X_mutex     = PTHREAD_MUTEX_INITIALIZER;
	pthread_cond_t  X_freed     = PTHREAD_COND_INITIALIZER;
};

// One per pool thread.
struct WorkerSlot {
	cWorker*   X_pool;
	int32_t    N_idx;
	threadFunc X_job;
	void*      Vp_item;
	void*      Vp_shared;
	void*      Vp_user;
	std::atomic<int32_t> N_tid; // kernel thread id, set when the thread starts
	int32_t    B_alive; // cleared when the thread ends, before its last post
};

// Body of each pool thread.
void* workerThread(void* Vp_slot);

// --- Ranges on the pool -------------------------------------------------------

// A borrowed reference to a callable taking (first index, end index, thread
// slot); it must not outlive the callable.
class cRangeBody {
public:
	template <typename F, typename = std::enable_if_t<!std::is_same<std::decay_t<F>, cRangeBody>::value>>
	cRangeBody(F& X_fn)
	    : Vp_fn(const_cast<void*>(static_cast<const void*>(&X_fn))),
	      X_call([](void* Vp, uint32_t N_begin, uint32_t N_end, int N_slot) { (*static_cast<F*>(Vp))(N_begin, N_end, N_slot); }) {}
	void operator()(uint32_t N_begin, uint32_t N_end, int N_slot) const { X_call(Vp_fn, N_begin, N_end, N_slot); }

private:
	void* Vp_fn;
	void (*X_call)(void*, uint32_t, uint32_t, int);
};

// Runs X_fn(N_begin, N_end, N_slot) once for every chunk of [0, N_count):
// chunk k is [k * N_grain, min(N_count, (k + 1) * N_grain)), so the chunks
// depend on N_count and N_grain only (a grain of 0 counts as 1).  The pool
// threads take the chunks in ascending order, each the next one as soon as it
// is free; N_slot is the index of the thread that runs the chunk, below
// parallelSlots(), for per-thread scratch or partial sums.  Which thread runs
// which chunk is not fixed, so a chunk's result must not depend on N_slot.
// Returns once every chunk is done.  Without a pool the chunks run in order
// on the calling thread, slot 0.  Called from inside a job (or while another
// run is under way) it halts, as cWorker::run does.  N_count 0 does nothing.
void parallelRanges(uint32_t N_count, uint32_t N_grain, const cRangeBody& X_fn);
template <typename F, typename = std::enable_if_t<!std::is_same<std::decay_t<F>, cRangeBody>::value>>
void parallelRanges(uint32_t N_count, uint32_t N_grain, F&& X_fn) {
	parallelRanges(N_count, N_grain, cRangeBody(X_fn));
}

// Number of distinct slots parallelRanges hands out: the pool's thread count,
// at least 1.
int parallelSlots();

// A grain that cuts N_count into about N_per chunks for every pool thread,
// rounded up to a multiple of N_unit (and at least N_unit).  It depends on
// the thread count: use it only where the result does not depend on where
// the chunks begin.
uint32_t poolGrain(uint32_t N_count, uint32_t N_unit = 1, uint32_t N_per = 1);

// --- Dataset counts ---------------------------------------------------------
// The distribution functions over the dataset read its sample and variant
// counts through these two readers.  The dataset unit registers its own
// (N_sample and N_variant) once at program load; setDatasetCounters replaces
// them for a while and a null reader restores the registered one.  The
// argument is the dataset itself; the pool never sees its type.
typedef int32_t (*datasetCountFunc)(const void* Vp_dataset);
void setDatasetCounters(datasetCountFunc X_sample, datasetCountFunc X_variant);
bool registerDatasetCounters(datasetCountFunc X_sample, datasetCountFunc X_variant);

// --- Distribution functions -------------------------------------------------
// The protocol of a distribution function that fills one batch per run: true
// when this call (a DIST_FILL, the first since DIST_RESET) must fill it.  An
// unknown command halts naming S_func.
bool distFillOnce(int N_cmd, bool& B_handed, const char* S_func);
// The exit job for every thread on the first fill of the process, then nothing.
int dist_terminate(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// Shared argument: the dataset.  One WorkRange per thread over all variants.
int forAllVariant_equal(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// Shared argument: a record whose first member is a pointer to the dataset.  As forAllVariant_equal.
int forVariant_equal(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// Shared argument: a record whose first member is a pointer to the dataset.
// One 32-bit sample index per thread and batch.
int forAllSample_anaXthr(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared,
                         int* Na_free);
// Shared argument: the dataset.  One 32-bit variant index per thread and batch.
int forAllVariant(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// Shared argument: the dataset.  One 32-bit sample index per thread and batch.
int forAllSample(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// Shared argument: a list of 32-bit values (std::vector<int32_t>).  One
// 32-bit index into the list per thread and batch; no progress lines.
int forAllinput(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// The row-by-row hand-out of the index distributions: writes the indices
// N_cursor, N_cursor + 1, ... below N_count, at most N_T of them, as 32-bit
// items; advances the cursor by N_T; returns the number written.  When
// S_unit is given, a handed index divisible by N_every prints
// "<index>/<count> <S_unit> processed\r" on the console.
int distFillIndices(int N_T, void* Vp_items, size_t N_szItem, int32_t N_count, int32_t& N_cursor, int32_t N_every,
                    const char* S_unit, const char* S_func);
// Halts: the distribution S_func does not take command N_cmd.
[[noreturn]] void distBadCommand(const char* S_func, int N_cmd);
// Shared argument: a pointer to a 32-bit count N.  Item i holds the first and
// last index of the stride i, i+T, ... below N.
int distEqual(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// Hands out nothing.
int distStub(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
