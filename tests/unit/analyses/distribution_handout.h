// Test support: drives an index distribution as the worker pool does and
// keeps what it handed out, batch by batch, with the console lines it wrote.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/worker.h"
#include "test_console.h"

struct Handed {
	std::vector<int>     Na_batch;  // the size of every batch, in order
	std::vector<int32_t> Na_index;  // every index handed out, in order
	std::string          S_console; // the console, a terminal, from the reset to the finish
	int                  N_finish = 0; // what the finish returned
};

// Fills until the distribution gives 0, as cWorker::run does.
inline Handed handOut(distFunc X_dist, int N_T, void* Vp_shared) {
	Handed  X;
	int32_t Na_item[8];
	EXPECT_EQ(X_dist(DIST_RESET, N_T, nullptr, 0, Vp_shared, nullptr), 0);
	cConsoleScope X_console(stderr, true);
	testing::internal::CaptureStderr();
	for (int N; (N = X_dist(DIST_FILL, N_T, Na_item, sizeof(int32_t), Vp_shared, nullptr)) > 0;) {
		X.Na_batch.push_back(N);
		X.Na_index.insert(X.Na_index.end(), Na_item, Na_item + N);
		EXPECT_EQ(X_dist(DIST_BATCHDONE, N, Na_item, sizeof(int32_t), Vp_shared, nullptr), 0);
	}
	X.N_finish  = X_dist(DIST_FINISH, N_T, nullptr, 0, Vp_shared, nullptr);
	X.S_console = testing::internal::GetCapturedStderr();
	return X;
}

// 0, 1, ..., N - 1.
inline std::vector<int32_t> upTo(int32_t N) {
	std::vector<int32_t> Na(N);
	for (int32_t i = 0; i < N; i++) Na[i] = i;
	return Na;
}
