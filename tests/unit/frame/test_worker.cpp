#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "frame/log.h"
#include "frame/worker.h"
#include "test_console.h"

namespace TESSIR_TEST_FILE {

namespace {

// A dataset as the distribution functions see it: its two counts.
struct FakeData {
	int32_t N_sample;
	int32_t N_variant;
};

int32_t fakeSamples(const void* Vp) { return ((const FakeData*)Vp)->N_sample; }
int32_t fakeVariants(const void* Vp) { return ((const FakeData*)Vp)->N_variant; }

// Shared argument of the sample jobs: the dataset first, as the distribution expects.
struct SampleArgs {
	FakeData*                      X_io;
	std::vector<std::atomic<int>>* Na_hit;
};

struct Hits {
	std::vector<std::atomic<int>> Na_hit;
	explicit Hits(int N) : Na_hit(N) {
		for (auto& X : Na_hit) X = 0;
	}
	// Indices hit other than exactly once.
	std::vector<int> wrong() const {
		std::vector<int> Na_bad;
		for (size_t i = 0; i < Na_hit.size(); i++)
			if (Na_hit[i].load() != 1) Na_bad.push_back((int)i);
		return Na_bad;
	}
};

std::vector<std::atomic<int>>* X_variantHits = nullptr;

int variantRangeJob(int N_thread, void* Vp_shared, void* Vp_item, void* Vp_user) {
	WorkRange* X_range = (WorkRange*)Vp_item;
	for (int32_t i = X_range->N_start; i < X_range->N_end; i++) (*X_variantHits)[i]++;
	return 0;
}

int sampleIndexJob(int N_thread, void* Vp_shared, void* Vp_item, void* Vp_user) {
	SampleArgs* X_args = (SampleArgs*)Vp_shared;
	(*X_args->Na_hit)[*(int32_t*)Vp_item]++;
	return 0;
}

// Starts a pool of N threads; the run report accepts one store per entry, so
// it is cleared first.
int startPool(int N) {
	clearReport();
	return cWorker::init(N);
}

long threadTicks(int N_tid) {
	std::ifstream X_in("/proc/self/task/" + std::to_string(N_tid) + "/stat");
	std::string   S_line;
	std::getline(X_in, S_line);
	// Fields after the command name, which is in parentheses: utime is the 14th
	// field of the line and stime the 15th.
	std::istringstream X_rest(S_line.substr(S_line.rfind(')') + 2));
	std::string        S_field;
	long               N_utime = 0, N_stime = 0;
	for (int N_field = 3; X_rest >> S_field; N_field++) {
		if (N_field == 14) N_utime = std::stol(S_field);
		if (N_field == 15) {
			N_stime = std::stol(S_field);
			break;
		}
	}
	return N_utime + N_stime;
}

bool taskExists(int N_tid) {
	struct stat X_st;
	return stat(("/proc/self/task/" + std::to_string(N_tid)).c_str(), &X_st) == 0;
}

} // namespace

// --- Distribution functions called directly ---------------------------------

struct EqualSplitCase {
	int32_t                               N_variant;
	int                                   N_thread;
	std::vector<std::pair<int32_t, int32_t>> Xa_range;
};

// Installs the fake dataset counts for one test and restores the real ones.
struct cFakeCounters {
	cFakeCounters() { setDatasetCounters(fakeSamples, fakeVariants); }
	~cFakeCounters() { setDatasetCounters(nullptr, nullptr); }
};

TEST(WorkerDist, EqualSplitRanges) {
	cFakeCounters X_counters;
	const EqualSplitCase Xa_case[] = {
	    {10, 4, {{0, 3}, {3, 5}, {5, 8}, {8, 10}}},
	    {2, 4, {{0, 1}, {1, 1}, {1, 2}, {2, 2}}},
	    {0, 3, {{0, 0}, {0, 0}, {0, 0}}},
	    {7, 1, {{0, 7}}},
	    {9, 3, {{0, 3}, {3, 6}, {6, 9}}},
	};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE("N=" + std::to_string(X_case.N_variant) + " T=" + std::to_string(X_case.N_thread));
		FakeData               X_io{0, X_case.N_variant};
		std::vector<WorkRange> Xa_item(X_case.N_thread, WorkRange{-1, -1, -1});
		forAllVariant_equal(DIST_RESET, X_case.N_thread, nullptr, 0, &X_io, nullptr);
		ASSERT_EQ(forAllVariant_equal(DIST_FILL, X_case.N_thread, Xa_item.data(), sizeof(WorkRange), &X_io, nullptr),
		          X_case.N_thread);
		for (int i = 0; i < X_case.N_thread; i++) {
			EXPECT_EQ(Xa_item[i].N_start, X_case.Xa_range[i].first) << "item " << i;
			EXPECT_EQ(Xa_item[i].N_end, X_case.Xa_range[i].second) << "item " << i;
			EXPECT_EQ(Xa_item[i].N_aux, 0);
		}
		// One batch per run: the next fill before a reset gives nothing.
		EXPECT_EQ(forAllVariant_equal(DIST_FILL, X_case.N_thread, Xa_item.data(), sizeof(WorkRange), &X_io, nullptr),
		          0);
		EXPECT_EQ(forAllVariant_equal(DIST_FINISH, X_case.N_thread, nullptr, 0, &X_io, nullptr), 0);
	}
}

TEST(WorkerDist, EqualSplitFinishWithoutFillAndProgressLine) {
	cFakeCounters X_counters;
	FakeData X_io{0, 12};
	forAllVariant_equal(DIST_RESET, 4, nullptr, 0, &X_io, nullptr);
	testing::internal::CaptureStderr();
	EXPECT_EQ(forAllVariant_equal(DIST_FINISH, 4, nullptr, 0, &X_io, nullptr), 1);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("12/12 variants processed\n"), std::string::npos);
}

TEST(WorkerDist, EqualSplitWithRecordArgument) {
	cFakeCounters X_counters;
	FakeData  X_io{0, 10};
	FakeData* X_record[2] = {&X_io, nullptr};
	WorkRange Xa_item[4];
	forVariant_equal(DIST_RESET, 4, nullptr, 0, X_record, nullptr);
	ASSERT_EQ(forVariant_equal(DIST_FILL, 4, Xa_item, sizeof(WorkRange), X_record, nullptr), 4);
	EXPECT_EQ(Xa_item[1].N_start, 3);
	EXPECT_EQ(Xa_item[3].N_end, 10);
}

TEST(WorkerDist, SampleRowsInBatchesWithProgress) {
	cFakeCounters X_counters;
	FakeData   X_io{25, 0};
	SampleArgs X_args{&X_io, nullptr};
	int32_t    Na_item[4];
	forAllSample_anaXthr(DIST_RESET, 4, nullptr, 0, &X_args, nullptr);
	// Progress lines reach a console only when it is a terminal.
	cConsoleScope X_console(stderr, true);
	testing::internal::CaptureStderr();
	std::vector<int> Na_batchSize;
	int32_t          N_expect = 0;
	for (int N_batch = 0; N_batch < 10; N_batch++) {
		int N_count = forAllSample_anaXthr(DIST_FILL, 4, Na_item, sizeof(int32_t), &X_args, nullptr);
		if (N_count == 0) break;
		Na_batchSize.push_back(N_count);
		for (int i = 0; i < N_count; i++) EXPECT_EQ(Na_item[i], N_expect++);
	}
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(Na_batchSize, std::vector<int>({4, 4, 4, 4, 4, 4, 1}));
	for (const char* S_line : {"0/25 samples processed\r", "10/25 samples processed\r", "20/25 samples processed\r"})
		EXPECT_NE(S_err.find(S_line), std::string::npos) << S_line;
	EXPECT_EQ(S_err.find("4/25 samples"), std::string::npos);
	EXPECT_EQ(forAllSample_anaXthr(DIST_FINISH, 4, nullptr, 0, &X_args, nullptr), 0);
}

TEST(WorkerDist, StridedPairs) {
	struct Case {
		int32_t                                N_count;
		int                                    N_thread;
		std::vector<std::pair<int32_t, int32_t>> Xa_pair;
	};
	// A thread beyond the last index gets a pair whose last lies before its first.
	const Case Xa_case[] = {
	    {10, 4, {{0, 8}, {1, 9}, {2, 6}, {3, 7}}},
	    {4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
	    {2, 4, {{0, 0}, {1, 1}, {2, -2}, {3, -1}}},
	};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.N_count);
		int32_t N_count = X_case.N_count;
		int32_t Na_item[8][2];
		EXPECT_EQ(distEqual(DIST_RESET, X_case.N_thread, nullptr, 0, &N_count, nullptr), X_case.N_thread);
		ASSERT_EQ(distEqual(DIST_FILL, X_case.N_thread, Na_item, sizeof(Na_item[0]), &N_count, nullptr),
		          X_case.N_thread);
		for (int i = 0; i < X_case.N_thread; i++) {
			EXPECT_EQ(Na_item[i][0], X_case.Xa_pair[i].first);
			EXPECT_EQ(Na_item[i][1], X_case.Xa_pair[i].second);
		}
		EXPECT_EQ(distEqual(DIST_FILL, X_case.N_thread, Na_item, sizeof(Na_item[0]), &N_count, nullptr), 0);
		EXPECT_EQ(distEqual(DIST_BATCHDONE, X_case.N_thread, nullptr, 0, &N_count, nullptr), 0);
	}
}

TEST(WorkerDist, IndexHandOutAndStub) {
	cFakeCounters X_counters;
	FakeData X_io{3, 5};
	int32_t  Na_item[2];
	forAllVariant(DIST_RESET, 2, nullptr, 0, &X_io, nullptr);
	std::vector<int32_t> Na_seen;
	for (int N; (N = forAllVariant(DIST_FILL, 2, Na_item, sizeof(int32_t), &X_io, nullptr)) > 0;)
		Na_seen.insert(Na_seen.end(), Na_item, Na_item + N);
	EXPECT_EQ(Na_seen, std::vector<int32_t>({0, 1, 2, 3, 4}));
	forAllSample(DIST_RESET, 2, nullptr, 0, &X_io, nullptr);
	Na_seen.clear();
	for (int N; (N = forAllSample(DIST_FILL, 2, Na_item, sizeof(int32_t), &X_io, nullptr)) > 0;)
		Na_seen.insert(Na_seen.end(), Na_item, Na_item + N);
	EXPECT_EQ(Na_seen, std::vector<int32_t>({0, 1, 2}));
	EXPECT_EQ(forAllSample(9, 2, nullptr, 0, &X_io, nullptr), 0);
	for (int N_cmd : {DIST_RESET, DIST_FILL, DIST_FINISH, DIST_BATCHDONE})
		EXPECT_EQ(distStub(N_cmd, 4, Na_item, 4, nullptr, nullptr), 0);
}

TEST(WorkerDist, ListIndicesWithoutProgress) {
	struct Case {
		size_t           N_len;
		int              N_thread;
		std::vector<int> Na_batch;
	} Xa_case[] = {
		{25, 4, {4, 4, 4, 4, 4, 4, 1}},
		{3, 4, {3}},
		{0, 2, {}},
		{6, 3, {3, 3}},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.N_len);
		std::vector<int32_t> Na_list(X.N_len, -5); // the values do not matter, only the length
		int32_t              Na_item[4];
		EXPECT_EQ(forAllinput(DIST_RESET, X.N_thread, nullptr, 0, &Na_list, nullptr), 0);
		cConsoleScope X_console(stderr, true);
		testing::internal::CaptureStderr();
		std::vector<int>     Na_batch;
		std::vector<int32_t> Na_seen;
		for (int N; (N = forAllinput(DIST_FILL, X.N_thread, Na_item, sizeof(int32_t), &Na_list, nullptr)) > 0;) {
			Na_batch.push_back(N);
			Na_seen.insert(Na_seen.end(), Na_item, Na_item + N);
			EXPECT_EQ(forAllinput(DIST_BATCHDONE, N, Na_item, sizeof(int32_t), &Na_list, nullptr), 0);
		}
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		EXPECT_EQ(Na_batch, X.Na_batch);
		std::vector<int32_t> Na_expect(X.N_len);
		for (size_t i = 0; i < X.N_len; i++) Na_expect[i] = (int32_t)i;
		EXPECT_EQ(Na_seen, Na_expect);
		EXPECT_EQ(forAllinput(DIST_FINISH, X.N_thread, nullptr, 0, &Na_list, nullptr), 0);
	}
}

TEST(WorkerDistDeathTest, BadCommandsAndItemSizes) {
	cFakeCounters X_counters;
	FakeData   X_io{4, 4};
	SampleArgs X_args{&X_io, nullptr};
	int32_t    N_count = 4;
	char       Ca_buf[64];
	EXPECT_EXIT(forAllVariant_equal(3, 2, Ca_buf, 12, &X_io, nullptr), ::testing::ExitedWithCode(1),
	            "Unsupported distFunc command \\[3\\]");
	EXPECT_EXIT(forAllSample_anaXthr(4, 2, Ca_buf, 4, &X_args, nullptr), ::testing::ExitedWithCode(1),
	            "Unsupported distFunc command \\[4\\]");
	EXPECT_EXIT(dist_terminate(7, 2, Ca_buf, 4, nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "Unsupported distFunc command `7`");
	EXPECT_EXIT(distEqual(3, 2, Ca_buf, 8, &N_count, nullptr), ::testing::ExitedWithCode(1),
	            "SYST_INVL_DISTFUNC_CMD");
	std::vector<int32_t> Na_list(3);
	EXPECT_EXIT(forAllinput(DIST_ASYNC_MORE, 2, nullptr, 0, &Na_list, nullptr), ::testing::ExitedWithCode(1),
	            "HALTED in \\[forAllinput\\].*Unsupported distFunc command \\[3\\]");
	// Ranges are 12 bytes: a run given smaller items would overrun its buffer.
	EXPECT_EXIT(
	    {
		    forAllVariant_equal(DIST_RESET, 2, nullptr, 0, &X_io, nullptr);
		    forAllVariant_equal(DIST_FILL, 2, Ca_buf, 4, &X_io, nullptr);
	    },
	    ::testing::ExitedWithCode(1), "smaller than");
}

TEST(WorkerDist, TerminateHandsOutOnce) {
	// No pool is running here, so taking the one-shot exit hand-out is harmless;
	// the next cWorker::init arms it again.
	char Ca_buf[16];
	dist_terminate(DIST_RESET, 3, nullptr, 0, nullptr, nullptr);
	int N_first = dist_terminate(DIST_FILL, 3, Ca_buf, 4, nullptr, nullptr);
	dist_terminate(DIST_RESET, 3, nullptr, 0, nullptr, nullptr);
	EXPECT_EQ(dist_terminate(DIST_FILL, 3, Ca_buf, 4, nullptr, nullptr), 0);
	EXPECT_TRUE(N_first == 3 || N_first == 0); // 0 when an earlier test already ended a pool
	EXPECT_EQ(dist_terminate(DIST_FINISH, 3, nullptr, 0, nullptr, nullptr), 0);
}

// --- The pool ------------------------------------------------------------------

TEST(WorkerPool, EveryIndexExactlyOnceForOneToEightThreads) {
	cFakeCounters X_counters;
	for (int N_req = 1; N_req <= 8; N_req++) {
		int N_thr = startPool(N_req);
		ASSERT_EQ(N_thr, std::min(N_req, cWorker::getProcessorCount()));
		ASSERT_EQ(cWorker::getThreadCount(), N_thr);
		// Fewer items than threads, as many, and many more.
		for (int32_t N_item : {0, 1, N_thr - 1, N_thr, 3 * N_thr + 1, 257}) {
			if (N_item < 0) continue;
			SCOPED_TRACE("threads " + std::to_string(N_thr) + " items " + std::to_string(N_item));
			FakeData X_io{N_item, N_item};
			Hits     X_variant(N_item), X_sample(N_item);
			X_variantHits = &X_variant.Na_hit;
			EXPECT_EQ(cWorker::run(variantRangeJob, forAllVariant_equal, &X_io, nullptr, sizeof(WorkRange)), 0);
			EXPECT_TRUE(X_variant.wrong().empty());
			SampleArgs X_args{&X_io, &X_sample.Na_hit};
			EXPECT_EQ(cWorker::run(sampleIndexJob, forAllSample_anaXthr, &X_args, nullptr, sizeof(int32_t)), 0);
			EXPECT_TRUE(X_sample.wrong().empty());
		}
		cWorker::terminate();
		EXPECT_EQ(cWorker::getThreadCount(), 0);
	}
}

namespace {
// Records which thread took which item, and the arguments it was given.
struct Trace {
	std::atomic<int> Na_thread[16];
	void*            Vp_user;
	std::atomic<int> N_badUser;
};
int traceJob(int N_thread, void* Vp_shared, void* Vp_item, void* Vp_user) {
	Trace* X_trace = (Trace*)Vp_shared;
	X_trace->Na_thread[*(int32_t*)Vp_item] = N_thread;
	if (Vp_user != X_trace->Vp_user) X_trace->N_badUser++;
	return 0;
}
// Hands out indices 0..N-1, item i of a batch to thread i; logs its commands.
std::vector<int> Na_command;
int32_t          N_traceNext = 0;
int traceDist(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free) {
	Na_command.push_back(N_cmd);
	if (N_cmd == DIST_RESET) N_traceNext = 0;
	if (N_cmd == DIST_FINISH) return 77;
	if (N_cmd != DIST_FILL) return 0;
	int N_put = 0;
	for (; N_put < N_thread && N_traceNext < 10; N_put++) {
		int32_t N_idx = N_traceNext++;
		memcpy((char*)Vp_items + N_put * N_szItem, &N_idx, sizeof(N_idx));
	}
	return N_put;
}
int emptyDist(int N_cmd, int, void*, size_t, void*, int*) {
	Na_command.push_back(N_cmd);
	return N_cmd == DIST_FINISH ? 5 : 0;
}
} // namespace

TEST(WorkerPool, ItemsGoToThreadsInOrderAndProtocol) {
	int N_thr = startPool(3);
	Trace X_trace;
	for (auto& N : X_trace.Na_thread) N = -1;
	X_trace.Vp_user   = (void*)0x1234;
	X_trace.N_badUser = 0;
	Na_command.clear();
	// Items of 16 bytes: item i of a batch sits i*16 bytes into the buffer.
	EXPECT_EQ(cWorker::run(traceJob, traceDist, &X_trace, X_trace.Vp_user, 16), 77);
	for (int i = 0; i < 10; i++) EXPECT_EQ(X_trace.Na_thread[i].load(), i % N_thr) << i;
	EXPECT_EQ(X_trace.N_badUser.load(), 0);
	int N_batch = (10 + N_thr - 1) / N_thr;
	std::vector<int> Na_expect = {DIST_RESET};
	for (int i = 0; i < N_batch; i++) Na_expect.insert(Na_expect.end(), {DIST_FILL, DIST_BATCHDONE});
	Na_expect.insert(Na_expect.end(), {DIST_FILL, DIST_FINISH});
	EXPECT_EQ(Na_command, Na_expect);

	// A distribution with nothing to hand out: no job, no batch-done, its finish answer.
	Na_command.clear();
	EXPECT_EQ(cWorker::run(traceJob, emptyDist, &X_trace, nullptr, 4), 5);
	EXPECT_EQ(Na_command, std::vector<int>({DIST_RESET, DIST_FILL, DIST_FINISH}));
	cWorker::terminate();
	// A second terminate has nothing left to end or free.
	cWorker::terminate();
	EXPECT_EQ(cWorker::getThreadCount(), 0);
}

TEST(WorkerPool, ThreadCountCappedByProcessors) {
	int N_proc = cWorker::getProcessorCount();
	testing::internal::CaptureStderr();
	int N_thr = startPool(N_proc + 3);
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(N_thr, N_proc);
	EXPECT_NE(S_err.find("Number of threads adjusted [" + std::to_string(N_proc + 3) + "] to [" +
	                     std::to_string(N_proc) + "] for performance"),
	          std::string::npos);
	EXPECT_NE(S_err.find("Initialized with [" + std::to_string(N_proc) + "] out of maximum ["), std::string::npos);
	EXPECT_STREQ(getReport(REP_TOTNCORE), std::to_string(N_proc).c_str());
	EXPECT_STREQ(getReport(REP_USEDNCORE), std::to_string(N_thr).c_str());
	cWorker::terminate();
}

namespace {
std::atomic<int> N_exitCalls(0);
int exitOnThreadZero(int N_thread, void*, void*, void*) {
	N_exitCalls++;
	return N_thread == 0 ? WORKER_EXIT : 0;
}
int sleepyJob(int N_thread, void*, void*, void*) {
	usleep(300000);
	return 0;
}
} // namespace

TEST(WorkerPool, JobReturningExitEndsItsThread) {
	int N_thr = startPool(2);
	if (N_thr < 2) GTEST_SKIP() << "needs two processors";
	FakeData X_io{0, 2};
	cFakeCounters X_counters;
	// Run once so every thread has reported its id.
	X_variantHits = nullptr;
	Hits X_hits(2);
	X_variantHits = &X_hits.Na_hit;
	cWorker::run(variantRangeJob, forAllVariant_equal, &X_io, nullptr, sizeof(WorkRange));
	int N_tid0 = cWorker::getThreadTid(0), N_tid1 = cWorker::getThreadTid(1);
	ASSERT_GT(N_tid0, 0);
	N_exitCalls = 0;
	cWorker::run(exitOnThreadZero, forAllVariant_equal, &X_io, nullptr, sizeof(WorkRange));
	EXPECT_EQ(N_exitCalls.load(), 2);
	// The kernel removes the ended thread's task shortly after it returns.
	for (int i = 0; i < 500 && taskExists(N_tid0); i++) usleep(10000);
	EXPECT_FALSE(taskExists(N_tid0));
	EXPECT_TRUE(taskExists(N_tid1));
	// The remaining thread still ends cleanly.
	cWorker::terminate();
	EXPECT_EQ(cWorker::getThreadCount(), 0);
}

TEST(WorkerPool, IdleThreadsAndWaitingDispatcherUseNoCpu) {
	int N_thr = startPool(std::min(4, cWorker::getProcessorCount()));
	FakeData X_io{0, N_thr};
	cFakeCounters X_counters;
	Hits X_hits(N_thr);
	X_variantHits = &X_hits.Na_hit;
	cWorker::run(variantRangeJob, forAllVariant_equal, &X_io, nullptr, sizeof(WorkRange));
	std::vector<long> Na_before;
	for (int i = 0; i < N_thr; i++) Na_before.push_back(threadTicks(cWorker::getThreadTid(i)));
	int  N_self     = (int)syscall(SYS_gettid);
	long N_selfWas  = threadTicks(N_self);
	// One job sleeps for a while: the other threads idle and the dispatcher waits.
	FakeData X_one{0, 1};
	cWorker::run(sleepyJob, forAllVariant_equal, &X_one, nullptr, sizeof(WorkRange));
	usleep(300000);
	// A spinning wait would burn about 60 clock ticks per thread here; allow scheduling noise.
	for (int i = 0; i < N_thr; i++) EXPECT_LE(threadTicks(cWorker::getThreadTid(i)) - Na_before[i], 3) << i;
	EXPECT_LE(threadTicks(N_self) - N_selfWas, 3);
	cWorker::terminate();
}

// --- Ranges on the pool ----------------------------------------------------------

namespace {
typedef std::vector<std::pair<uint32_t, uint32_t>> ChunkList;

// The chunks parallelRanges hands out for N_count and N_grain on the pool
// running now (or none), sorted; every index must be covered exactly once and
// no two chunks may run in the same slot at the same time.
ChunkList chunksOf(uint32_t N_count, uint32_t N_grain) {
	std::mutex                     X_lock;
	ChunkList                      Xa_chunk;
	Hits                           X_hits((int)N_count);
	std::vector<std::atomic<bool>> Ba_busy(parallelSlots());
	std::atomic<int>               N_badSlot(0);
	parallelRanges(N_count, N_grain, [&](uint32_t N_begin, uint32_t N_end, int N_slot) {
		if (N_slot < 0 || N_slot >= parallelSlots() || Ba_busy[N_slot].exchange(true)) {
			N_badSlot++;
			return;
		}
		for (uint32_t i = N_begin; i < N_end; i++) X_hits.Na_hit[i]++;
		{
			std::lock_guard<std::mutex> X_guard(X_lock);
			Xa_chunk.push_back({N_begin, N_end});
		}
		Ba_busy[N_slot] = false;
	});
	EXPECT_EQ(N_badSlot.load(), 0);
	EXPECT_TRUE(X_hits.wrong().empty());
	std::sort(Xa_chunk.begin(), Xa_chunk.end());
	return Xa_chunk;
}
} // namespace

TEST(PoolRanges, ChunksDependOnCountAndGrainOnly) {
	const struct {
		uint32_t  N_count, N_grain;
		ChunkList Xa_want;
	} Xa_case[] = {
	    {10, 3, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
	    {9, 3, {{0, 3}, {3, 6}, {6, 9}}},
	    {7, 7, {{0, 7}}},
	    {7, 100, {{0, 7}}},
	    {3, 0, {{0, 1}, {1, 2}, {2, 3}}}, // a grain of 0 counts as 1
	    {0, 4, {}},
	    {257, 16, {}}, // filled below: 16 whole chunks and a last one of 1
	};
	for (int N_pool : {0, 1, 2, 3, 4, 8}) {
		if (N_pool) startPool(N_pool);
		for (const auto& X : Xa_case) {
			SCOPED_TRACE("pool " + std::to_string(cWorker::getThreadCount()) + " N=" + std::to_string(X.N_count) +
			             " grain=" + std::to_string(X.N_grain));
			ChunkList Xa_want = X.Xa_want;
			if (X.N_count == 257)
				for (uint32_t k = 0; k <= 16; k++) Xa_want.push_back({16 * k, std::min(257u, 16 * k + 16)});
			EXPECT_EQ(chunksOf(X.N_count, X.N_grain), Xa_want);
		}
		if (N_pool) cWorker::terminate();
	}
}

TEST(PoolRanges, OneThreadTakesTheChunksInOrder) {
	// Without a pool: on the calling thread, slot 0; with one pool thread: on
	// that thread, slot 0.  Either way the chunks come in ascending order.
	for (int N_pool : {0, 1}) {
		if (N_pool) startPool(N_pool);
		std::vector<uint32_t> Na_begin;
		std::atomic<int>      N_wrongPlace(0);
		parallelRanges(20, 6, [&](uint32_t N_begin, uint32_t, int N_slot) {
			Na_begin.push_back(N_begin);
			if (N_slot != 0 || cWorker::onPoolThread() != (N_pool > 0)) N_wrongPlace++;
		});
		EXPECT_EQ(Na_begin, std::vector<uint32_t>({0, 6, 12, 18})) << "pool " << N_pool;
		EXPECT_EQ(N_wrongPlace.load(), 0) << "pool " << N_pool;
		EXPECT_FALSE(cWorker::onPoolThread());
		if (N_pool) cWorker::terminate();
	}
}

TEST(PoolRanges, JobsRunOnPoolThreadsAndSlotsFollowThePool) {
	EXPECT_EQ(parallelSlots(), 1);
	int N_thr = startPool(3);
	EXPECT_EQ(parallelSlots(), N_thr);
	std::atomic<int> N_offPool(0);
	parallelRanges(64, 1, [&](uint32_t, uint32_t, int) {
		if (!cWorker::onPoolThread()) N_offPool++;
	});
	EXPECT_EQ(N_offPool.load(), 0);
	cWorker::terminate();
	EXPECT_EQ(parallelSlots(), 1);
}

TEST(PoolRanges, GrainForPiecesPerThread) {
	// No pool: one piece for the calling thread.
	EXPECT_EQ(poolGrain(10), 10u);
	EXPECT_EQ(poolGrain(10, 8), 16u);
	EXPECT_EQ(poolGrain(0), 1u);
	int N_thr = startPool(4);
	if (N_thr == 4) {
		const struct {
			uint32_t N_count, N_unit, N_per, N_want;
		} Xa_case[] = {
		    {10, 1, 1, 3},    {3, 1, 1, 1},       {0, 1, 1, 1},     {10, 8, 1, 8},
		    {1000, 16, 4, 64}, {1000, 0, 1, 250}, {7, 1, 0, 2},     {0xFFFFFFFFu, 1, 1, 0x40000000u},
		};
		for (const auto& X : Xa_case)
			EXPECT_EQ(poolGrain(X.N_count, X.N_unit, X.N_per), X.N_want)
			    << X.N_count << " " << X.N_unit << " " << X.N_per;
	}
	cWorker::terminate();
	if (N_thr != 4) GTEST_SKIP() << "needs four processors";
}

// --- The asynchronous run ----------------------------------------------------------------

namespace {

// Items 0..N_count-1; answers both protocols, so the same items run through
// cWorker::run and cWorker::runAsync.  With B_skipThreadZero the
// asynchronous fill never gives thread 0 an item.
struct AsyncItems {
	int32_t          N_count = 0;
	int32_t          N_next  = 0;
	bool             B_skipThreadZero = false;
	std::vector<int> Na_cmd;
};
AsyncItems X_async;

int asyncItemsDist(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void*, int* Na_free) {
	X_async.Na_cmd.push_back(N_cmd);
	char* Ca = (char*)Vp_items;
	switch (N_cmd) {
	case DIST_RESET: X_async.N_next = 0; return 0;
	case DIST_FINISH: return 31;
	case DIST_BATCHDONE: return 0;
	case DIST_FILL: {
		int N_put = 0;
		for (; N_put < N_T && X_async.N_next < X_async.N_count; N_put++) {
			int32_t N_idx = X_async.N_next++;
			memcpy(Ca + N_put * N_szItem, &N_idx, sizeof(int32_t));
		}
		return N_put;
	}
	case DIST_ASYNC_MORE: return X_async.N_next < X_async.N_count;
	case DIST_ASYNC_FILL: {
		int N_put = 0;
		for (int i = 0; i < N_T; i++) {
			if (!Na_free[i]) continue;
			if ((X_async.B_skipThreadZero && i == 0) || X_async.N_next >= X_async.N_count) {
				Na_free[i] = 0; // no item for this thread
				continue;
			}
			int32_t N_idx = X_async.N_next++;
			memcpy(Ca + i * N_szItem, &N_idx, sizeof(int32_t));
			N_put++;
		}
		return N_put;
	}
	}
	return -1;
}

// Per item: how often it ran, the thread that ran it and a value computed from it.
struct AsyncResults {
	std::vector<std::atomic<int>> Na_hit;
	std::vector<std::atomic<int>> Na_thread;
	std::vector<double>           Ra_value;
	explicit AsyncResults(int N) : Na_hit(N), Na_thread(N), Ra_value(N, 0.0) {
		for (int i = 0; i < N; i++) Na_hit[i] = 0, Na_thread[i] = -1;
	}
};

int asyncValueJob(int N_thread, void* Vp_shared, void* Vp_item, void*) {
	AsyncResults& X = *(AsyncResults*)Vp_shared;
	int32_t       i = *(int32_t*)Vp_item;
	// Uneven work, so that threads free up in no fixed order.
	if (i % 5 == 0) usleep(300);
	X.Ra_value[i] = std::sqrt((double)i) * 3.0 + 1.0;
	X.Na_thread[i] = N_thread;
	X.Na_hit[i]++;
	return 0;
}

// Sleeps, then marks its item done: a dispatcher that counted a stale post as
// this job's end would return before the flag is set.
int sleepThenFlagJob(int, void* Vp_shared, void* Vp_item, void*) {
	usleep(20000);
	(*(std::vector<std::atomic<int>>*)Vp_shared)[*(int32_t*)Vp_item] = 1;
	return 0;
}

} // namespace

TEST(WorkerPool, AsynchronousRunMatchesTheRunAndLeavesThePoolClean) {
	for (int N_req : {1, 2, 4}) {
		int N_thr = startPool(N_req);
		for (bool B_skip : {false, true}) {
			if (B_skip && N_thr < 2) continue;
			SCOPED_TRACE("threads " + std::to_string(N_thr) + (B_skip ? " without thread 0" : ""));
			const int N_item = 57;
			X_async          = AsyncItems();
			X_async.N_count  = N_item;
			AsyncResults X_sync(N_item);
			EXPECT_EQ(cWorker::run(asyncValueJob, asyncItemsDist, &X_sync, nullptr, sizeof(int32_t)), 31);

			X_async                  = AsyncItems();
			X_async.N_count          = N_item;
			X_async.B_skipThreadZero = B_skip;
			AsyncResults X_res(N_item);
			EXPECT_EQ(cWorker::runAsync(asyncValueJob, asyncItemsDist, &X_res, nullptr, sizeof(int32_t)), 31);
			for (int i = 0; i < N_item; i++) {
				EXPECT_EQ(X_res.Na_hit[i].load(), 1) << i;
				EXPECT_EQ(X_res.Ra_value[i], X_sync.Ra_value[i]) << i;
				if (B_skip) {
					EXPECT_NE(X_res.Na_thread[i].load(), 0) << i;
				}
			}
			// The asynchronous commands only, then the finish.
			for (size_t k = 0; k + 1 < X_async.Na_cmd.size(); k++)
				EXPECT_TRUE(X_async.Na_cmd[k] == DIST_ASYNC_MORE || X_async.Na_cmd[k] == DIST_ASYNC_FILL) << k;
			EXPECT_EQ(X_async.Na_cmd.back(), DIST_FINISH);

			// The pool is as before: a run right after returns once its own jobs ran.
			std::vector<std::atomic<int>> Na_flag(3 * N_thr);
			for (auto& N : Na_flag) N = 0;
			X_async         = AsyncItems();
			X_async.N_count = (int32_t)Na_flag.size();
			EXPECT_EQ(cWorker::run(sleepThenFlagJob, asyncItemsDist, &Na_flag, nullptr, sizeof(int32_t)), 31);
			for (size_t i = 0; i < Na_flag.size(); i++) EXPECT_EQ(Na_flag[i].load(), 1) << i;
		}
		cWorker::terminate();
	}
}

namespace {
// Hands nothing, though it says items remain: the run must end, not wait.
int asyncNothingDist(int N_cmd, int, void*, size_t, void*, int*) {
	X_async.Na_cmd.push_back(N_cmd);
	if (N_cmd == DIST_ASYNC_MORE) return 1;
	return N_cmd == DIST_FINISH ? 9 : 0;
}
// Writes one item more than there are free threads.
int asyncTooManyDist(int N_cmd, int N_T, void*, size_t, void*, int*) {
	if (N_cmd == DIST_ASYNC_MORE) return 1;
	return N_cmd == DIST_ASYNC_FILL ? N_T + 1 : 0;
}
int asyncNestedJob(int, void* Vp_shared, void*, void*) {
	X_async         = AsyncItems();
	X_async.N_count = 1;
	cWorker::runAsync(asyncValueJob, asyncItemsDist, Vp_shared, nullptr, sizeof(int32_t));
	return 0;
}
} // namespace

TEST(WorkerPool, AsynchronousRunWithNothingToHandEnds) {
	startPool(2);
	X_async = AsyncItems();
	EXPECT_EQ(cWorker::runAsync(asyncValueJob, asyncNothingDist, nullptr, nullptr, sizeof(int32_t)), 9);
	EXPECT_EQ(X_async.Na_cmd, std::vector<int>({DIST_ASYNC_MORE, DIST_ASYNC_FILL, DIST_FINISH}));
	cWorker::terminate();
}

// --- Second pools ------------------------------------------------------------------------

namespace {

// Items 0..N_count-1 with the cursor in the shared argument, so that pools
// running side by side each have a distribution of their own.  Every job
// records its value, how often its item ran, and whether it ran on a thread
// of X_pool.
struct PoolWork {
	cWorker*                      X_pool;
	int32_t                       N_count;
	int32_t                       N_next = 0;
	std::vector<double>           Ra_value;
	std::vector<std::atomic<int>> Na_hit;
	std::atomic<int>              N_foreign{0};
	PoolWork(cWorker* X, int32_t N) : X_pool(X), N_count(N), Ra_value(N, 0.0), Na_hit(N) {
		for (auto& X_hit : Na_hit) X_hit = 0;
	}
};

int poolWorkDist(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	PoolWork& X = *(PoolWork*)Vp_shared;
	if (N_cmd == DIST_RESET) X.N_next = 0;
	if (N_cmd == DIST_FINISH) return X.N_count + 1000;
	if (N_cmd != DIST_FILL) return 0;
	int N_put = 0;
	for (; N_put < N_T && X.N_next < X.N_count; N_put++) {
		int32_t N_idx = X.N_next++;
		memcpy((char*)Vp_items + N_put * N_szItem, &N_idx, sizeof(N_idx));
	}
	return N_put;
}

int poolWorkJob(int, void* Vp_shared, void* Vp_item, void*) {
	PoolWork& X = *(PoolWork*)Vp_shared;
	int32_t   i = *(int32_t*)Vp_item;
	double    R = 0;
	for (int k = 1; k <= 200; k++) R += std::sin(i * 0.01 * k) / k;
	X.Ra_value[i] = R;
	X.Na_hit[i]++;
	if (!X.X_pool->onOwnThread()) X.N_foreign++;
	return 0;
}

// Runs the work on its pool N_rounds times, checking each round against the reference values.
void runRounds(cWorker* X_pool, const std::vector<double>& Ra_want, int N_rounds, std::atomic<int>* N_bad) {
	for (int r = 0; r < N_rounds; r++) {
		PoolWork X_work(X_pool, (int32_t)Ra_want.size());
		bool     B_ok = X_pool->dispatch(poolWorkJob, poolWorkDist, &X_work, nullptr, sizeof(int32_t)) ==
		            X_work.N_count + 1000;
		for (size_t i = 0; i < Ra_want.size(); i++)
			B_ok &= X_work.Na_hit[i].load() == 1 && X_work.Ra_value[i] == Ra_want[i];
		if (!B_ok || X_work.N_foreign.load()) (*N_bad)++;
	}
}

std::vector<int> tidsOf(const cWorker& X_pool) {
	std::vector<int> Na_tid;
	for (int i = 0; i < X_pool.threadCount(); i++) Na_tid.push_back(X_pool.threadTid(i));
	return Na_tid;
}

} // namespace

TEST(SecondPool, ThreadCountCappedWithoutTouchingTheProcessPool) {
	int N_proc = cWorker::getProcessorCount();
	int N_main = startPool(2);
	std::string S_before[2] = {getReport(REP_TOTNCORE), getReport(REP_USEDNCORE)};
	const struct {
		int N_request, N_want;
	} Xa_case[] = {{0, 1}, {-4, 1}, {1, 1}, {2, std::min(2, N_proc)}, {N_proc, N_proc}, {N_proc + 3, N_proc}};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE("request " + std::to_string(X_case.N_request));
		testing::internal::CaptureStderr();
		{
			cWorker X_pool(X_case.N_request);
			EXPECT_EQ(X_pool.threadCount(), X_case.N_want);
			// Its threads run its jobs: each item on thread i % count, as on the process pool.
			Trace X_trace;
			for (auto& N : X_trace.Na_thread) N = -1;
			X_trace.Vp_user   = nullptr;
			X_trace.N_badUser = 0;
			Na_command.clear();
			EXPECT_EQ(X_pool.dispatch(traceJob, traceDist, &X_trace, nullptr, 8), 77);
			for (int i = 0; i < 10; i++) EXPECT_EQ(X_trace.Na_thread[i].load(), i % X_case.N_want) << i;
			// The threads that took an item have started and report their ids.
			std::vector<int> Na_tid = tidsOf(X_pool);
			for (int i = 0; i < std::min(10, X_case.N_want); i++) EXPECT_GT(Na_tid[i], 0) << i;
			for (int i = 0; i < N_main; i++)
				EXPECT_EQ(std::count(Na_tid.begin(), Na_tid.end(), cWorker::getThreadTid(i)), 0);
		}
		// Nothing printed, and the process pool and the run report as they were.
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		EXPECT_EQ(cWorker::getThreadCount(), N_main);
		EXPECT_EQ(getReport(REP_TOTNCORE), S_before[0]);
		EXPECT_EQ(getReport(REP_USEDNCORE), S_before[1]);
	}
	cWorker::terminate();
	// Without a process pool a second pool runs all the same.
	cWorker X_alone(2);
	EXPECT_EQ(cWorker::getThreadCount(), 0);
	EXPECT_EQ(getReport(REP_USEDNCORE), S_before[1]);
	PoolWork X_work(&X_alone, 9);
	EXPECT_EQ(X_alone.dispatch(poolWorkJob, poolWorkDist, &X_work, nullptr, sizeof(int32_t)), 1009);
	EXPECT_EQ(X_work.N_foreign.load(), 0);
}

TEST(SecondPool, TakesTheDistributionFunctionsOfTheProcessPool) {
	cFakeCounters X_counters;
	for (int N_req : {1, 2, 3}) {
		cWorker X_pool(N_req);
		int     N_thr = X_pool.threadCount();
		for (int32_t N_item : {0, 1, N_thr, 3 * N_thr + 1, 257}) {
			SCOPED_TRACE("threads " + std::to_string(N_thr) + " items " + std::to_string(N_item));
			FakeData X_io{N_item, N_item};
			Hits     X_variant(N_item), X_sample(N_item);
			X_variantHits = &X_variant.Na_hit;
			EXPECT_EQ(X_pool.dispatch(variantRangeJob, forAllVariant_equal, &X_io, nullptr, sizeof(WorkRange)), 0);
			EXPECT_TRUE(X_variant.wrong().empty());
			SampleArgs X_args{&X_io, &X_sample.Na_hit};
			EXPECT_EQ(X_pool.dispatch(sampleIndexJob, forAllSample_anaXthr, &X_args, nullptr, sizeof(int32_t)), 0);
			EXPECT_TRUE(X_sample.wrong().empty());
		}
	}
}

TEST(SecondPool, PoolsSideBySideGiveTheResultsOfTheProcessPool) {
	const int32_t N_item = 301;
	startPool(3);
	PoolWork X_ref(&cWorker::getInstance(), N_item);
	ASSERT_EQ(cWorker::run(poolWorkJob, poolWorkDist, &X_ref, nullptr, sizeof(int32_t)), N_item + 1000);
	ASSERT_EQ(X_ref.N_foreign.load(), 0);
	for (int i = 0; i < N_item; i++) ASSERT_EQ(X_ref.Na_hit[i].load(), 1);

	// The process pool and two second pools, each run from a thread of its own at the same time.
	cWorker          X_second(2), X_third(4);
	std::atomic<int> Na_bad[3];
	for (auto& N : Na_bad) N = 0;
	std::thread X_a(runRounds, &cWorker::getInstance(), std::cref(X_ref.Ra_value), 15, &Na_bad[0]);
	std::thread X_b(runRounds, &X_second, std::cref(X_ref.Ra_value), 15, &Na_bad[1]);
	runRounds(&X_third, X_ref.Ra_value, 15, &Na_bad[2]);
	X_a.join();
	X_b.join();
	EXPECT_EQ(Na_bad[0].load(), 0) << "process pool";
	EXPECT_EQ(Na_bad[1].load(), 0) << "second pool";
	EXPECT_EQ(Na_bad[2].load(), 0) << "third pool";
	cWorker::terminate();
}

namespace {
// Shared argument of a job that runs the other pool: that pool and the work for it.
struct CrossRun {
	cWorker*         X_other;
	PoolWork*        X_work;
	std::atomic<int> N_result{0};
};
int runOtherPoolJob(int, void* Vp_shared, void*, void*) {
	CrossRun& X = *(CrossRun*)Vp_shared;
	X.N_result  = X.X_other->dispatch(poolWorkJob, poolWorkDist, X.X_work, nullptr, sizeof(int32_t));
	return 0;
}
// One item, to a single thread.
int oneItemDist(int N_cmd, int, void*, size_t, void* Vp_shared, int*) {
	static bool B_handed = false;
	return distFillOnce(N_cmd, B_handed, "oneItemDist") ? 1 : 0;
}
} // namespace

TEST(SecondPool, AJobOfOnePoolMayRunTheOther) {
	startPool(2);
	cWorker X_second(2);
	cWorker* Xa_pair[2][2] = {{&cWorker::getInstance(), &X_second}, {&X_second, &cWorker::getInstance()}};
	for (auto& Xa : Xa_pair) {
		PoolWork X_work(Xa[1], 20);
		CrossRun X_cross{Xa[1], &X_work};
		EXPECT_EQ(Xa[0]->dispatch(runOtherPoolJob, oneItemDist, &X_cross, nullptr, 4), 0);
		EXPECT_EQ(X_cross.N_result.load(), 1020);
		EXPECT_EQ(X_work.N_foreign.load(), 0);
		for (int i = 0; i < 20; i++) EXPECT_EQ(X_work.Na_hit[i].load(), 1) << i;
	}
	cWorker::terminate();
}

TEST(SecondPool, DestructorEndsItsThreads) {
	int      N_main = startPool(2);
	PoolWork X_first(&cWorker::getInstance(), 4);
	cWorker::run(poolWorkJob, poolWorkDist, &X_first, nullptr, sizeof(int32_t));
	std::vector<int> Na_main = tidsOf(cWorker::getInstance());
	ASSERT_EQ((int)Na_main.size(), N_main);
	for (int N_tid : Na_main) ASSERT_GT(N_tid, 0);
	// A pool whose threads are all alive, and one whose thread 0 a job ended.
	for (bool B_oneEnded : {false, true}) {
		SCOPED_TRACE(B_oneEnded ? "thread 0 ended by its job" : "all alive");
		cWorker* X_pool = new cWorker(3);
		if (B_oneEnded && X_pool->threadCount() < 2) {
			delete X_pool;
			continue;
		}
		PoolWork X_work(X_pool, 7);
		X_pool->dispatch(poolWorkJob, poolWorkDist, &X_work, nullptr, sizeof(int32_t));
		if (B_oneEnded) {
			cFakeCounters X_counters;
			FakeData      X_io{0, 2};
			N_exitCalls = 0;
			X_pool->dispatch(exitOnThreadZero, forAllVariant_equal, &X_io, nullptr, sizeof(WorkRange));
			EXPECT_EQ(N_exitCalls.load(), X_pool->threadCount());
		}
		std::vector<int> Na_tid = tidsOf(*X_pool);
		for (int N_tid : Na_tid) ASSERT_GT(N_tid, 0);
		delete X_pool;
		for (int N_tid : Na_tid) {
			for (int i = 0; i < 500 && taskExists(N_tid); i++) usleep(10000);
			EXPECT_FALSE(taskExists(N_tid)) << N_tid;
		}
		// The process pool keeps its threads and still runs.
		for (int N_tid : Na_main) EXPECT_TRUE(taskExists(N_tid)) << N_tid;
		PoolWork X_main(&cWorker::getInstance(), 5);
		EXPECT_EQ(cWorker::run(poolWorkJob, poolWorkDist, &X_main, nullptr, sizeof(int32_t)), 1005);
	}
	cWorker::terminate();
}

// --- Failures ------------------------------------------------------------------------

namespace {
int badReturnJob(int, void*, void*, void*) { return 3; }
int nestedRunJob(int, void* Vp_shared, void*, void*) {
	cWorker::run(variantRangeJob, forAllVariant_equal, Vp_shared, nullptr, sizeof(WorkRange));
	return 0;
}
// Starts a pool of N_pool threads (none for 0) and runs H_job over four variants, N_runs times.
void runOnPool(int N_pool, threadFunc H_job, int N_runs) {
	cFakeCounters X_counters;
	static FakeData X_io{0, 4};
	if (N_pool) startPool(N_pool);
	for (int i = 0; i < N_runs; i++) cWorker::run(H_job, forAllVariant_equal, &X_io, nullptr, sizeof(WorkRange));
}
} // namespace

class WorkerPoolDeathTest : public ::testing::Test {
protected:
	// Pool threads are alive in these death tests: the child runs the test anew.
	static void SetUpTestSuite() { ::testing::FLAGS_gtest_death_test_style = "threadsafe"; }
	static void TearDownTestSuite() { ::testing::FLAGS_gtest_death_test_style = "fast"; }
};

TEST_F(WorkerPoolDeathTest, InvalidJobResultEndsProcess) {
	EXPECT_EXIT(runOnPool(2, badReturnJob, 1), ::testing::ExitedWithCode(1), "Invalid return value");
}

TEST_F(WorkerPoolDeathTest, RunFromInsideJobHalts) {
	EXPECT_EXIT(runOnPool(2, nestedRunJob, 1), ::testing::ExitedWithCode(1),
	            "SYSERR: Va_data should be NULL, maybe it called 'WITHIN' thread\\?");
}

TEST_F(WorkerPoolDeathTest, RunWithoutPoolHalts) {
	EXPECT_EXIT(runOnPool(0, variantRangeJob, 1), ::testing::ExitedWithCode(1), "Worker pool is not running");
}

TEST_F(WorkerPoolDeathTest, RangesFromInsideAJobHalt) {
	auto X_nested = []() {
		startPool(2);
		parallelRanges(4, 1, [](uint32_t, uint32_t, int) { parallelRanges(2, 1, [](uint32_t, uint32_t, int) {}); });
	};
	EXPECT_EXIT(X_nested(), ::testing::ExitedWithCode(1),
	            "SYSERR: Va_data should be NULL, maybe it called 'WITHIN' thread\\?");
}

TEST_F(WorkerPoolDeathTest, AsynchronousRunRefusals) {
	auto X_nested = []() {
		startPool(2);
		AsyncResults X_res(4);
		X_async         = AsyncItems();
		X_async.N_count = 4;
		cWorker::run(asyncNestedJob, asyncItemsDist, &X_res, nullptr, sizeof(int32_t));
	};
	EXPECT_EXIT(X_nested(), ::testing::ExitedWithCode(1),
	            "HALTED in \\[runAsync\\].*SYSERR: Va_data should be NULL, maybe it called 'WITHIN' thread\\?");
	auto X_tooMany = []() {
		startPool(2);
		cWorker::runAsync(asyncValueJob, asyncTooManyDist, nullptr, nullptr, sizeof(int32_t));
	};
	EXPECT_EXIT(X_tooMany(), ::testing::ExitedWithCode(1), "items for \\[[0-9]+\\] free threads");
	EXPECT_EXIT(cWorker::runAsync(asyncValueJob, asyncNothingDist, nullptr, nullptr, 4), ::testing::ExitedWithCode(1),
	            "Worker pool is not running");
}

TEST_F(WorkerPoolDeathTest, WorkForEndedThreadHalts) {
	EXPECT_EXIT(runOnPool(1, exitOnThreadZero, 2), ::testing::ExitedWithCode(1),
	            "Worker thread \\[0\\] has already ended");
}

namespace {
// Runs its own pool from inside its job, or deletes it there.
int runOwnPoolJob(int, void* Vp_shared, void*, void*) {
	PoolWork& X = *(PoolWork*)Vp_shared;
	PoolWork  X_inner(X.X_pool, 2);
	X.X_pool->dispatch(poolWorkJob, poolWorkDist, &X_inner, nullptr, sizeof(int32_t));
	return 0;
}
int deleteOwnPoolJob(int, void* Vp_shared, void*, void*) {
	delete ((PoolWork*)Vp_shared)->X_pool;
	return 0;
}
void runOnSecondPool(threadFunc H_job) {
	cWorker* X_pool = new cWorker(2);
	PoolWork X_work(X_pool, 4);
	X_pool->dispatch(H_job, poolWorkDist, &X_work, nullptr, sizeof(int32_t));
}
} // namespace

TEST_F(WorkerPoolDeathTest, SecondPoolRunOrDeleteFromItsOwnJobHalts) {
	EXPECT_EXIT(runOnSecondPool(runOwnPoolJob), ::testing::ExitedWithCode(1),
	            "HALTED in \\[run\\].*SYSERR: Va_data should be NULL, maybe it called 'WITHIN' thread\\?");
	EXPECT_EXIT(runOnSecondPool(deleteOwnPoolJob), ::testing::ExitedWithCode(1),
	            "HALTED in \\[run\\].*SYSERR: Va_data should be NULL, maybe it called 'WITHIN' thread\\?");
}

}  // namespace TESSIR_TEST_FILE
