// A worker pool for tests whose code runs jobs on it.  Suites that already
// started a pool keep theirs; a pool started here is ended here.
#pragma once
#include <gtest/gtest.h>

#include "frame/log.h"
#include "frame/worker.h"

class cTestPool {
public:
	void start(int N_thread = 2) {
		B_own = cWorker::getThreadCount() == 0;
		if (!B_own) return;
		clearReport(); // the pool records its core count in the run report
		ASSERT_GE(cWorker::init(N_thread), 1);
	}
	void stop() {
		if (B_own) cWorker::terminate();
		B_own = false;
	}

private:
	bool B_own = false;
};
