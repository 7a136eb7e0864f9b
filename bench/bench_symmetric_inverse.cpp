// Symmetric inversion: the Cholesky inverse of cSymMatrix (its passes on the
// worker pool from order 512), the LU inverse with its column solves on the
// pool, and the generalized inverse of an indefinite matrix by the singular
// value decomposition (serial) against the signed eigendecomposition and one
// product (both on the pool).
// Counters: GFLOP/s at n^3 flops per inversion (a nominal figure, for
// comparing sizes and thread counts).
#include <benchmark/benchmark.h>

#include <cmath>

#include "dev/memmgr.h"
#include "frame/log.h"
#include "linalg/decomp.h"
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

// The pool of the second argument's size (none for 1); its size as a counter.
void startPool(benchmark::State& X_state) {
	clearReport();
	X_state.counters["threads"] = X_state.range(1) > 1 ? cWorker::init((int)X_state.range(1)) : 1;
}

void BM_symInvCholesky(benchmark::State& X_state) {
	uint32_t   n = (uint32_t)X_state.range(0);
	startPool(X_state);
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
	cWorker::terminate();
}

// An indefinite symmetric matrix: the test matrix less 1.5 on the diagonal.
double** indefiniteFull(uint32_t n) {
	double** A = _sseMatrix(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) A[i][j] = spdCell(i < j ? j : i, i < j ? i : j, n) - (i == j ? 1.5 : 0.0);
	return A;
}

// The singular-value pseudo-inverse of an indefinite matrix: serial.
void BM_pinvSVD(benchmark::State& X_state) {
	uint32_t n = (uint32_t)X_state.range(0);
	double** A = indefiniteFull(n);
	for (auto _ : X_state) {
		double** Ra_out = nullptr;
		symSVDinverse(A, n, &Ra_out, (double*)nullptr);
		benchmark::DoNotOptimize(Ra_out[0][0]);
		deallocMatrix(Ra_out, n, true);
	}
	setFlops(X_state, n);
	deallocMatrix(A, n, true);
}

// The same inverse from the signed eigendecomposition and one product.
void BM_pinvEigen(benchmark::State& X_state) {
	uint32_t n = (uint32_t)X_state.range(0);
	startPool(X_state);
	double** A = indefiniteFull(n);
	double** R = _sseMatrix(n, n);
	for (auto _ : X_state) {
		double** V = nullptr;
		double*  d = signedEIGENDECOMPOSITION(A, n, &V, false);
		eigenpairsPseudoInverse(V, d, n, R);
		benchmark::DoNotOptimize(R[0][0]);
		deallocMatrix(V, n, true);
		free(d);
	}
	setFlops(X_state, n);
	deallocMatrix(R, n, true);
	deallocMatrix(A, n, true);
	cWorker::terminate();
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

BENCHMARK(BM_symInvCholesky)
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Args({2000, 8})
    ->Args({4000, 1})
    ->Args({4000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_pinvSVD)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_pinvEigen)
    ->Args({1000, 1})
    ->Args({1000, 8})
    ->Args({2000, 8})
    ->Args({5000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_invSymMatLU)->Args({1000, 1})->Args({1000, 4})->Args({2000, 1})->Args({2000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
