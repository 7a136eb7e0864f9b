// The cost of one kernel p-value: Davies' method at the gene tests' long-
// standing absolute accuracy of 1e-4 against the tail as the gene tests now
// take it (re-asked at 1e-4 of itself below 0.1, the saddlepoint method
// where Davies' method cannot deliver), for a gene of 20 variants at tails
// from 0.4 down to 1e-30.  Set against the gene loop's cost per gene, this
// says what the tighter small p-values add to a run.
#include <benchmark/benchmark.h>

#include <vector>

#include "stat/qf.h"

namespace {

const std::vector<double> Ra_GENE20 = {11.2, 10.6, 10.1, 9.8, 9.4, 9.3, 9.2, 8.8, 8.4, 7.9,
                                       7.5,  7.0,  6.5,  6.1, 5.2, 4.8, 3.9, 3.1, 2.2, 1.0};
// Statistics whose tails are about 0.39, 0.068, 5e-3, 1.1e-4, 8e-7, 3e-10, 1e-30.
const double Ra_STAT[] = {150, 220, 300, 400, 520, 700, 1500};

void BM_DaviesFixedAccuracy(benchmark::State& X_state) {
	double x = Ra_STAT[X_state.range(0)];
	for (auto _ : X_state) benchmark::DoNotOptimize(davies(x, Ra_GENE20.data(), (uint32_t)Ra_GENE20.size()));
	X_state.counters["p"] = davies(x, Ra_GENE20.data(), (uint32_t)Ra_GENE20.size());
}
BENCHMARK(BM_DaviesFixedAccuracy)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

void BM_KernelTail(benchmark::State& X_state) {
	double  x        = Ra_STAT[X_state.range(0)];
	uint8_t N_method = 0;
	for (auto _ : X_state)
		benchmark::DoNotOptimize(weightedChisqTail(x, Ra_GENE20.data(), (uint32_t)Ra_GENE20.size(), &N_method));
	X_state.counters["p"]      = weightedChisqTail(x, Ra_GENE20.data(), (uint32_t)Ra_GENE20.size(), &N_method);
	X_state.counters["method"] = N_method;
}
BENCHMARK(BM_KernelTail)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

} // namespace
