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

// One death statement in a plain fork of this process, while the test runs a
// pool: the pool is ended in the parent for the fork, so the child is a fork
// of a process without threads; the child starts a pool of the same size
// before the statement, so the halting path runs on pool threads as it does
// in a run; the parent starts it again once the statement is judged, so the
// rest of the test sees the pool it had.  A pool start records the core
// counts in the run report, which a second start may not overwrite: the
// report is cleared before each start, and a report that holds more than
// those counts keeps the pool up and the program-restarting style.
class cForkedDeath {
public:
	cForkedDeath() : N_thread(_canPause() ? cWorker::getThreadCount() : 0) {
		if (N_thread) cWorker::terminate();
		chooseDeathTestStyle();
	}
	~cForkedDeath() {
		_start();
		chooseDeathTestStyle();
	}
	// In the child, before the statement.
	void child() const { _start(); }

private:
	static bool _canPause() {
		for (int N = REP_NONE + 1; N < REP_COUNT; N++)
			if (N != REP_TOTNCORE && N != REP_USEDNCORE && getReport((eReportEntry)N)) return false;
		return true;
	}
	void _start() const {
		if (!N_thread) return;
		clearReport();
		cWorker::init(N_thread);
	}
	const int N_thread;
};

// EXPECT_EXIT in a plain fork, with the pool of the test (see cForkedDeath).
#define EXPECT_EXIT_FORKED(statement, predicate, regex)                                                                \
	switch (cForkedDeath X_forkedDeath; 0)                                                                             \
	case 0:                                                                                                            \
	default:                                                                                                           \
		EXPECT_EXIT({ X_forkedDeath.child(); statement; }, predicate, regex)
