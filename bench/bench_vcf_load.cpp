// Loading a VCF into the dataset (cVcfIO through cIO::summon), both passes
// over the file included.  The file is named by the environment variable
// TORVEL_BENCH_VCF (bench/bench_vcf_load.sh makes a bgzipped one of 2,000
// samples x 20,000 variants with plink2 --dummy and times plink2 --vcf on the
// same file); without it the benchmark skips.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "frame/log.h"
#include "frame/option.h"
#include "dataset/dataset.h"
#include "torvel.h"

namespace {

void BM_vcfLoad(benchmark::State& X_state) {
	const char* S_vcf = std::getenv("TORVEL_BENCH_VCF");
	if (!S_vcf || !*S_vcf) {
		X_state.SkipWithError("TORVEL_BENCH_VCF names no VCF file");
		return;
	}
	logSet(LOG_MODE_QUIET, nullptr);
	OPT.resetForTesting();
	applySpecies(nullptr);
	OPT.assign("thread", "1", true);
	OPT.N_thread = 1;
	uint64_t N_cells = 0;
	for (auto _ : X_state) {
		std::unique_ptr<cIO> X_io(cIO::summon(cIO::FMT_VCF, S_vcf));
		N_cells = (uint64_t)X_io->N_sample * X_io->N_variant;
	}
	X_state.counters["Mcalls/s"] =
	    benchmark::Counter((double)N_cells * X_state.iterations() * 1e-6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_vcfLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
