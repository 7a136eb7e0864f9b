// Symmetric eigendecomposition with eigenvectors at the orders of a
// whole-sample relatedness matrix (2000 to 5000), on one pool thread and on
// eight (BM_EIGEN_large); the time of each stage of the large-order path
// (BM_EIGEN_stages); and the residual and orthonormality of both paths
// (BM_EIGEN_accuracy, as counters).  One iteration each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>

#include "dev/memmgr.h"
#include "frame/option.h"
#include "dev/buffers.h"
#include "linalg/decomp.h"
#include "linalg/eigen_large.h"
#include "linalg/matrix_kernels.h"
#include "frame/log.h"
#include "frame/worker.h"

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

double _seconds() {
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The three stages one after the other, each timed on its own.
void BM_EIGEN_stages(benchmark::State& X_state) {
	uint32_t n = (uint32_t)X_state.range(0);
	double** S = relatednessLarge(n, 7);
	clearReport();
	OPT.N_thread = cWorker::init((int)X_state.range(1));
	const EigenLargeSettings& X_set = eigenLargeSettings();
	EigenKernels              X     = eigenKernels(X_set.X_kernel);
	for (auto _ : X_state) {
		double                t0 = _seconds();
		double**              A  = sym2full(S, n);
		cAlignedArray<double> d(n), e(n), Ra_tau(n);
		tridiagonaliseBlocked(X, A, n, d.data(), e.data(), Ra_tau.data(), X_set.N_panel, true);
		double   t1 = _seconds();
		double** Z  = _sseEmptyMatrix(n, n);
		bool     B_ok = tridiagonalDC(X, d.data(), e.data(), n, Z, X_set.N_leaf, true);
		double   t2 = _seconds();
		backTransformBlocked(X, A, Ra_tau.data(), n, Z, X_set.N_wy, true);
		double t3 = _seconds();
		benchmark::DoNotOptimize(Z[0][0]);
		X_state.counters["reduce_s"] = t1 - t0;
		X_state.counters["dc_s"]     = t2 - t1;
		X_state.counters["back_s"]   = t3 - t2;
		X_state.counters["ok"]       = B_ok;
		deallocMatrix(Z, n, true);
		deallocMatrix(A, n, true);
	}
	cWorker::terminate();
	deallocMatrix(S, n, true);
}

// Largest |A v - lambda v| / max|A| and |V V' - I| (long double sums) of the
// row-by-row path (second argument 0) or the large-order one (1).
void BM_EIGEN_accuracy(benchmark::State& X_state) {
	uint32_t           n      = (uint32_t)X_state.range(0);
	double**           S      = relatednessLarge(n, 7);
	EigenLargeSettings X_keep = eigenLargeSettings(), X_set = X_keep;
	X_set.N_from              = X_state.range(1) ? 1 : UINT32_MAX;
	setEigenLargeSettings(X_set);
	for (auto _ : X_state) {
		double** V = nullptr;
		double*  d = EIGENDECOMPOSITION(S, n, &V, false, false);
		double   R_a = 0, R_res = 0, R_orth = 0;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) R_a = std::max(R_a, std::fabs(S[i][j]));
		for (uint32_t k = 0; k < n; k++)
			for (uint32_t i = 0; i < n; i++) {
				long double s = 0;
				for (uint32_t j = 0; j < n; j++) s += (long double)(i >= j ? S[i][j] : S[j][i]) * V[k][j];
				R_res = std::max(R_res, (double)std::fabs(s - (long double)d[k] * V[k][i]));
			}
		for (uint32_t k = 0; k < n; k++)
			for (uint32_t l = 0; l <= k; l++) {
				long double s = 0;
				for (uint32_t i = 0; i < n; i++) s += (long double)V[k][i] * V[l][i];
				R_orth = std::max(R_orth, (double)std::fabs(s - (k == l ? 1.0L : 0.0L)));
			}
		X_state.counters["residual"] = R_res / R_a;
		X_state.counters["orthonorm"] = R_orth;
		free(d);
		deallocMatrix(V, n, true);
	}
	setEigenLargeSettings(X_keep);
	deallocMatrix(S, n, true);
}

} // namespace

BENCHMARK(BM_EIGEN_stages)->ArgNames({"n", "threads"})->Args({4000, 8})->Args({5000, 8})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EIGEN_accuracy)->ArgNames({"n", "large"})->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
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
