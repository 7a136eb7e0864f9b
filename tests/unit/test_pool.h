// A worker pool for tests whose code runs jobs on it.  Suites that already
// started a pool keep theirs; a pool started here is ended here.
#pragma once
#include <gtest/gtest.h>

#include "frame/log.h"
#include "frame/worker.h"

// Death tests fork.  A forked child has none of the parent's pool threads,
// so a halting statement that hands a job to the pool, or the pool's shutdown
// at the child's exit, would wait for threads that are not there.  While pool
// threads are up the child therefore starts the test program afresh
// ("threadsafe", a whole start-up per death test, slow under the sanitizers);
// otherwise it is a plain fork of this process.
inline void chooseDeathTestStyle() {
	::testing::FLAGS_gtest_death_test_style = cWorker::getThreadCount() > 0 ? "threadsafe" : "fast";
}

class cTestPool {
public:
	void start(int N_thread = 2) {
		B_own = cWorker::getThreadCount() == 0;
		if (!B_own) return;
		clearReport(); // the pool records its core count in the run report
		ASSERT_GE(cWorker::init(N_thread), 1);
		chooseDeathTestStyle();
	}
	void stop() {
		if (B_own) cWorker::terminate();
		B_own = false;
		chooseDeathTestStyle();
	}

private:
	bool B_own = false;
};
