// Symmetric eigendecomposition with eigenvectors at the orders of a
// whole-sample relatedness matrix (2000 to 5000), on one pool thread and on
// eight.  One iteration each: filter with --benchmark_filter=BM_EIGEN_large.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "dev/memmgr.h"
#include "option.h"
#include "utils/decomp.h"
#include "utils/log.h"
#include "worker.h"

namespace {

// A relatedness-like positive definite triangle: Z Z' / m + I / 2 with
// m = n / 2 uniform columns, built row block by row block.
double** relatednessLarge(uint32_t n, uint64_t N_seed) {
	std::mt19937_64                        X_rng(N_seed);
	std::uniform_real_distribution<double> X_u(-1.0, 1.0);
	uint32_t                               m = n / 2;
	double**                               Z = _sseMatrix(n, m);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t k = 0; k < m; k++) Z[i][k] = X_u(X_rng);
	double** S = _sseSymMat(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			double s = 0;
			for (uint32_t k = 0; k < m; k++) s += Z[i][k] * Z[j][k];
			S[i][j] = s / m + (i == j ? 0.5 : 0.0);
		}
	deallocMatrix(Z, n, true);
	return S;
}

void BM_EIGEN_large(benchmark::State& X_state) {
	uint32_t n = (uint32_t)X_state.range(0);
	int      T = (int)X_state.range(1);
	double** S = relatednessLarge(n, 7);
	clearReport(); // the run report takes one pool start per entry
	OPT.N_thread = cWorker::init(T);
	for (auto _ : X_state) {
		double** V = nullptr;
		double*  d = EIGENDECOMPOSITION(S, n, &V, false, false);
		benchmark::DoNotOptimize(d[0]);
		free(d);
		deallocMatrix(V, n, true);
	}
	cWorker::terminate();
	deallocMatrix(S, n, true);
}

} // namespace

BENCHMARK(BM_EIGEN_large)
    ->ArgNames({"n", "threads"})
    ->Args({2000, 1})
    ->Args({2000, 8})
    ->Args({4000, 1})
    ->Args({4000, 8})
    ->Args({5000, 1})
    ->Args({5000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
