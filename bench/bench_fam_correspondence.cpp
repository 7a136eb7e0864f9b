// Which line of a --fam file names which sample of the BED file's FAM file
// (matchFamSamples, correspondFamSamples) at biobank size: 200,000 samples
// by default (the argument), numbered by a laboratory (FID and IID alike),
// against a study's FAM file of other IDs in the same order (the WARNING
// path: no rule, the pedigree compared), the laboratory's IDs with a prefix
// (the NOTE path: a rule found and checked on every line) and, for IDs with
// letters, the same file reversed (a reorder proven, as for its ordered
// copy).  bench/bench_fam_correspondence.sh times the same files through
// the program beside its load without --fam.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "io/plink.h"

namespace {

std::vector<FamSample> _laboratory(size_t N, const char* S_letters) {
	std::vector<FamSample> Xa(N);
	for (size_t k = 0; k < N; k++) Xa[k].S_fid = Xa[k].S_iid = S_letters + std::to_string(k + 1);
	return Xa;
}

// A study's IDs: families of four, IIDs of seven digits that no rule makes of the laboratory's.
std::vector<FamSample> _study(size_t N) {
	std::vector<FamSample> Xa(N);
	for (size_t k = 0; k < N; k++) {
		Xa[k].S_fid = "S" + std::to_string(k / 4 + 1);
		Xa[k].S_iid = "ST" + std::to_string(1000000 + ((k + 1) * 7919 + 12345) % 8999999);
		Xa[k].N_sex = (int8_t)(k % 2 + 1);
	}
	return Xa;
}

std::vector<FamSample> _prefixed(std::vector<FamSample> Xa) {
	for (FamSample& X : Xa) X.S_iid = "LAB-" + X.S_iid;
	return Xa;
}

void BM_famStudyIds(benchmark::State& X_state) {
	const std::vector<FamSample> Xa_own = _laboratory((size_t)X_state.range(0), ""), Xa_given = _study(Xa_own.size());
	for (auto _ : X_state) benchmark::DoNotOptimize(matchFamSamples(Xa_own, Xa_given, FamColumns(), "0").N_kind);
}

void BM_famPrefixed(benchmark::State& X_state) {
	const std::vector<FamSample> Xa_own = _laboratory((size_t)X_state.range(0), ""), Xa_given = _prefixed(Xa_own);
	for (auto _ : X_state) benchmark::DoNotOptimize(matchFamSamples(Xa_own, Xa_given, FamColumns(), "0").N_kind);
}

void BM_famReversed(benchmark::State& X_state) {
	const std::vector<FamSample> Xa_own = _laboratory((size_t)X_state.range(0), "LB");
	const std::vector<FamSample> Xa_given(Xa_own.rbegin(), Xa_own.rend());
	for (auto _ : X_state) {
		benchmark::DoNotOptimize(matchFamSamples(Xa_own, Xa_given, FamColumns(), "0").N_kind);
		benchmark::DoNotOptimize(correspondFamSamples(Xa_own, Xa_given, true).B_found);
	}
}

BENCHMARK(BM_famStudyIds)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_famPrefixed)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_famReversed)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
