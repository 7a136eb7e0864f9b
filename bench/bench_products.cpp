// Dense and symmetric products: single-thread kernels and their pool forms.
// Counters: GFLOP/s (2 n^3 flops per n x n product).
#include <benchmark/benchmark.h>

#include <random>

#include "dev/memmgr.h"
#include "frame/option.h"
#include "linalg/threaded_products.h"
#include "frame/log.h"
#include "linalg/matrix_kernels.h"
#include "frame/worker.h"

namespace {

double** randomRows(uint32_t r, uint32_t c, uint64_t N_seed) {
	std::mt19937_64                        X_rng(N_seed);
	std::uniform_real_distribution<double> X_u(-1.0, 1.0);
	double**                               Ra = _sseMatrix(r, c);
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) Ra[i][j] = X_u(X_rng);
	return Ra;
}

double** randomTriangle(uint32_t n, uint64_t N_seed) {
	std::mt19937_64                        X_rng(N_seed);
	std::uniform_real_distribution<double> X_u(-1.0, 1.0);
	double**                               Ra = _sseSymMat(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) Ra[i][j] = X_u(X_rng);
	return Ra;
}

void setFlops(benchmark::State& X_state, double n) {
	X_state.counters["GFLOP/s"] =
	    benchmark::Counter(2.0 * n * n * n * X_state.iterations() * 1e-9, benchmark::Counter::kIsRate);
}

// Product of two n x n operands by kernel H.
template <class F>
void runSquare(benchmark::State& X_state, bool B_sym, F H) {
	uint32_t n = (uint32_t)X_state.range(0);
	double **A = B_sym ? randomTriangle(n, 1) : randomRows(n, n, 1), **B = B_sym ? randomTriangle(n, 2) : randomRows(n, n, 2);
	for (auto _ : X_state) {
		double** R = H(A, B, n);
		benchmark::DoNotOptimize(R[0][0]);
		deallocMatrix(R, n, true);
	}
	setFlops(X_state, n);
	deallocMatrix(A, n, true);
	deallocMatrix(B, n, true);
}

void BM_sseMpM(benchmark::State& X_state) {
	runSquare(X_state, false, [](double** A, double** B, uint32_t n) { return sseMpM(A, n, n, B, n, n); });
}
void BM_sseMpMt(benchmark::State& X_state) {
	runSquare(X_state, false, [](double** A, double** B, uint32_t n) { return sseMpMt(A, n, n, B, n, n); });
}
void BM_sseSpS(benchmark::State& X_state) {
	runSquare(X_state, true, [](double** A, double** B, uint32_t n) { return sseSpS(A, n, B, n); });
}

// Pool forms: the thread count is the second argument.
template <class F>
void runPool(benchmark::State& X_state, bool B_sym, F H) {
	int N_saved  = OPT.N_thread;
	clearReport(); // the run report takes one pool start per entry
	OPT.N_thread = cWorker::init((int)X_state.range(1));
	X_state.counters["threads"] = OPT.N_thread;
	runSquare(X_state, B_sym, H);
	cWorker::terminate();
	OPT.N_thread = N_saved;
}

void BM_sseThrRowMM(benchmark::State& X_state) {
	runPool(X_state, false, [](double** A, double** B, uint32_t n) { return sseThrRowMM(A, n, n, B, n, n); });
}
void BM_sseThrRowSS(benchmark::State& X_state) {
	runPool(X_state, true, [](double** A, double** B, uint32_t n) { return sseThrRowSS(A, n, B, n); });
}

} // namespace

BENCHMARK(BM_sseMpM)->Arg(256)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sseMpMt)->Arg(256)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sseSpS)->Arg(256)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sseThrRowMM)->Args({2000, 1})->Args({2000, 2})->Args({2000, 4})->Args({2000, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sseThrRowSS)->Args({1000, 1})->Args({1000, 4})->Args({1000, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
