// The relatedness product (symmetricProducts): n samples x K variants, each
// vector path on one thread, and the widest path on the pool.  Counters:
// G multiply-adds per second (n (n + 1) / 2 x K per product).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "analyses/relatedness/relatedness_kernels.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace {

// Rp and Rpo point into the buffers of Ra and Ro, so those vectors must keep their size, and a
// copy of the struct would still point at the original's rows.
struct cRows {
	std::vector<std::vector<float>> Ra;
	std::vector<const float*>       Rp;
	std::vector<std::vector<double>> Ro;
	std::vector<double*>            Rpo;
	cRows(uint32_t n, uint32_t K) : Ra(n, std::vector<float>(K)), Rp(n), Ro(n, std::vector<double>(n)), Rpo(n) {
		// The fixed seed gives the same input for the same n and K, so paths run at equal sizes
		// are timed on equal data.
		std::mt19937                          X_rng(1);
		std::uniform_real_distribution<float> X_u(-1.5f, 1.5f);
		for (uint32_t i = 0; i < n; i++) {
			for (float& x : Ra[i]) x = X_u(X_rng);
			Rp[i]  = Ra[i].data();
			Rpo[i] = Ro[i].data();
		}
	}
};

void _run(benchmark::State& X_state, eProductPath X_path, int N_thread) {
	// SkipWithError does not leave the function, hence the return, before rows are allocated or a
	// pool starts.
	if (!productPathAvailable(X_path)) {
		X_state.SkipWithError("path not supported by this processor");
		return;
	}
	uint32_t n = (uint32_t)X_state.range(0), K = (uint32_t)X_state.range(1);
	cRows    X(n, K);
	if (N_thread > 1) {
		clearReport(); // the run report takes one pool start per entry
		cWorker::init(N_thread);
	}
	for (auto _ : X_state) {
		for (auto& Ro : X.Ro) std::fill(Ro.begin(), Ro.end(), 0.0);
		symmetricProducts(X.Rp.data(), n, K, X.Rpo.data(), X_path);
		benchmark::DoNotOptimize(X.Ro[n - 1][0]);
	}
	if (N_thread > 1) cWorker::terminate();
	// Starting from the double 0.5 keeps the product out of 32-bit arithmetic. For n = 1000 and K
	// = 8192 it gives 500,500 pairs x 8192, about 4.1 G multiply-adds per iteration.
	X_state.counters["Gmadd/s"] =
	    benchmark::Counter(0.5 * n * (n + 1.0) * K * X_state.iterations() * 1e-9, benchmark::Counter::kIsRate);
}

void BM_productScalar(benchmark::State& s) { _run(s, PRODUCT_SCALAR, 1); }
void BM_productSse(benchmark::State& s) { _run(s, PRODUCT_SSE, 1); }
void BM_productAvx2(benchmark::State& s) { _run(s, PRODUCT_AVX2, 1); }
void BM_productAvx512(benchmark::State& s) { _run(s, PRODUCT_AVX512, 1); }
void BM_productPool8(benchmark::State& s) { _run(s, bestProductPath(), 8); }

BENCHMARK(BM_productScalar)->Args({256, 4096})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_productSse)->Args({1000, 8192})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_productAvx2)->Args({1000, 8192})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_productAvx512)->Args({1000, 8192})->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is needed here: the main thread's CPU time would leave out the work of the pool
// threads.
BENCHMARK(BM_productPool8)->Args({2000, 16384})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
