// Symmetric inversion: the Cholesky inverse of cSymMatrix (single thread) and
// the LU inverse with its column solves on the worker pool.
// Counters: GFLOP/s at n^3 flops per inversion (a nominal figure, for
// comparing sizes and thread counts).
#include <benchmark/benchmark.h>

#include <cmath>

#include "dev/memmgr.h"
#include "frame/log.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrices/sym_inv.h"
#include "linalg/matrix_kernels.h"
#include "frame/worker.h"

namespace {

// Diagonally dominant positive definite test matrix.
double spdCell(uint32_t i, uint32_t j, uint32_t n) {
	double R = std::pow(0.5, std::fabs((double)i - (double)j)) + 0.3 * std::sin((double)(i + j + 1)) *
	                                                                  std::cos((double)i * (double)j) / n;
	return i == j ? R + 1.0 + (double)(i % 7) / 10.0 : R;
}

void setFlops(benchmark::State& X_state, double n) {
	X_state.counters["GFLOP/s"] = benchmark::Counter(n * n * n * X_state.iterations() * 1e-9, benchmark::Counter::kIsRate);
}

void BM_symInvCholesky(benchmark::State& X_state) {
	uint32_t   n = (uint32_t)X_state.range(0);
	cSymMatrix S(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) S.getRowArray()[i][j] = spdCell(i, j, n);
	for (auto _ : X_state) {
		double      R_ld = 0;
		cSymMatrix* Si   = S.inv(nullptr, &R_ld);
		benchmark::DoNotOptimize(Si->getRowArray()[0][0]);
		delete Si;
	}
	setFlops(X_state, n);
}

// The thread count is the second argument.
void BM_invSymMatLU(benchmark::State& X_state) {
	uint32_t n = (uint32_t)X_state.range(0);
	clearReport();
	// The column solves take the pool when it has more than one thread.
	X_state.counters["threads"] = X_state.range(1) > 1 ? cWorker::init((int)X_state.range(1)) : 1;
	double** A                  = _sseMatrix(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) A[i][j] = spdCell(i < j ? j : i, i < j ? i : j, n);
	for (auto _ : X_state) {
		SymInverse X = invSymMat(A, n, true);
		benchmark::DoNotOptimize(X.Ra_inv[0][0]);
		deallocMatrix(X.Ra_inv, n, true);
	}
	setFlops(X_state, n);
	deallocMatrix(A, n, true);
	cWorker::terminate();
}

} // namespace

BENCHMARK(BM_symInvCholesky)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_invSymMatLU)->Args({1000, 1})->Args({1000, 4})->Args({2000, 1})->Args({2000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
