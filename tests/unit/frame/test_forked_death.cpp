// The death-test helper of the pooled suites: the pool ended for the fork
// and started again on both sides, the plain-fork style while it is down,
// and the program-restarting style kept when the run report holds more than
// the pool's core counts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <unistd.h>
#include <vector>

#include "frame/common.h"
#include "frame/log.h"
#include "frame/worker.h"
#include "test_pool.h"

namespace TESSIR_TEST_FILE {

namespace {

std::string deathStyle() { return ::testing::FLAGS_gtest_death_test_style; }

class ForkedDeath : public ::testing::Test {
protected:
	void SetUp() override {
		X_pool.start(2);
		N_thread = cWorker::getThreadCount();
		S_cores  = {getReport(REP_TOTNCORE), getReport(REP_USEDNCORE)};
	}
	void TearDown() override {
		X_pool.stop();
		clearReport();
	}
	// The pool and the report as the test started them.
	void expectPoolAsStarted() {
		EXPECT_EQ(cWorker::getThreadCount(), N_thread);
		EXPECT_EQ(deathStyle(), "threadsafe");
		ASSERT_NE(getReport(REP_USEDNCORE), nullptr);
		EXPECT_EQ(getReport(REP_TOTNCORE), S_cores[0]);
		EXPECT_EQ(getReport(REP_USEDNCORE), S_cores[1]);
	}

	cTestPool                X_pool;
	int                      N_thread = 0;
	std::vector<std::string> S_cores;
};

// Halts with the pool's thread count, how many of N chunks ran on pool
// threads, and whether this process is a plain fork of N_parent.
[[noreturn]] void haltWithThePool(pid_t N_parent) {
	std::atomic<int> N_onPool{0};
	parallelRanges(8, 1, [&](uint32_t, uint32_t, int) { N_onPool += cWorker::onPoolThread(); });
	haltMsg("haltWithThePool", "pool [%d] chunks on it [%d] forked [%s]", cWorker::getThreadCount(), N_onPool.load(),
	        getppid() == N_parent ? "yes" : "no");
}

} // namespace

TEST_F(ForkedDeath, ThePoolIsDownForTheForkOnlyAndComesBackAsItWas) {
	ASSERT_GE(N_thread, 1);
	ASSERT_EQ(deathStyle(), "threadsafe");
	{
		cForkedDeath X_fork;
		EXPECT_EQ(cWorker::getThreadCount(), 0);
		EXPECT_EQ(deathStyle(), "fast");
	}
	expectPoolAsStarted();

	// A restarted test program sets its own pid here, so only a plain fork
	// sees its parent's.
	pid_t N_parent = getpid();
	EXPECT_EXIT_FORKED(haltWithThePool(N_parent), ::testing::ExitedWithCode(1),
	                   "pool \\[" + std::to_string(N_thread) + "\\] chunks on it \\[8\\] forked \\[yes\\]");
	expectPoolAsStarted();
	// Twice in one test, with a failure message streamed after it.
	EXPECT_EXIT_FORKED(haltWithThePool(N_parent), ::testing::ExitedWithCode(1), "forked \\[yes\\]") << "second";
	expectPoolAsStarted();
}

TEST_F(ForkedDeath, AReportHoldingMoreKeepsThePoolAndTheRestartingStyle) {
	report(REP_RANDSEED, (uint32_t)7);
	int N_tid = cWorker::getThreadTid(0);
	{
		cForkedDeath X_fork;
		X_fork.child();
		// Neither ended nor started again: the same thread, the same report.
		EXPECT_EQ(cWorker::getThreadTid(0), N_tid);
		EXPECT_EQ(deathStyle(), "threadsafe");
	}
	EXPECT_EQ(cWorker::getThreadTid(0), N_tid);
	EXPECT_STREQ(getReport(REP_RANDSEED), "7");
	expectPoolAsStarted();
}

}  // namespace TESSIR_TEST_FILE
