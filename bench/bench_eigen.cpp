// Symmetric eigendecomposition with eigenvectors: the serial path and the
// pool path (thread count in the second argument; 0 runs without a pool).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "dev/memmgr.h"
#include "frame/option.h"
#include "linalg/decomp.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace {

// A random positive semi-definite relatedness-like triangle: Z Z' / m.
double** relatedness(uint32_t n, uint64_t N_seed) {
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

void BM_EIGENDECOMPOSITION(benchmark::State& X_state) {
	uint32_t n = (uint32_t)X_state.range(0);
	int      T = (int)X_state.range(1);
	double** S = relatedness(n, 1);
	if (T > 0) {
		clearReport(); // the run report takes one pool start per entry
		OPT.N_thread = cWorker::init(T);
	}
	for (auto _ : X_state) {
		double** V = nullptr;
		double*  d = EIGENDECOMPOSITION(S, n, &V, false, false);
		benchmark::DoNotOptimize(d[0]);
		free(d);
		deallocMatrix(V, n, true);
	}
	if (T > 0) cWorker::terminate();
	deallocMatrix(S, n, true);
}

void BM_EIGENDECOMPOSITION_valuesOnly(benchmark::State& X_state) {
	uint32_t n = (uint32_t)X_state.range(0);
	double** S = relatedness(n, 2);
	for (auto _ : X_state) {
		double* d = EIGENDECOMPOSITION(S, n, nullptr, false, false);
		benchmark::DoNotOptimize(d[0]);
		free(d);
	}
	deallocMatrix(S, n, true);
}

} // namespace

BENCHMARK(BM_EIGENDECOMPOSITION)
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({1000, 8})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({2000, 2})
    ->Args({2000, 4})
    ->Args({2000, 8})
    ->Args({4000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_EIGENDECOMPOSITION_valuesOnly)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
