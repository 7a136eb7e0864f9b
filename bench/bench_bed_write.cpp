// Writing the whole final dataset as a variant-major BED set (exportBED) from
// memory.  The dataset is the BED named by the environment variable
// TORVEL_BENCH_BED (bench/bench_bed_write.sh makes one of 5,000 samples x
// 100,000 variants and times plink1.9 on the same files); without it the
// benchmark skips.  The files go to a scratch prefix beside that BED.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/log.h"
#include "frame/option.h"
#include "io/dataset_writer.h"
#include "io/plink.h"
#include "torvel.h"

namespace {

void BM_bedWrite(benchmark::State& X_state) {
	const char* S_bed = std::getenv("TORVEL_BENCH_BED");
	if (!S_bed || !*S_bed) {
		X_state.SkipWithError("TORVEL_BENCH_BED names no BED file");
		return;
	}
	logSet(LOG_MODE_QUIET, nullptr);
	OPT.resetForTesting();
	applySpecies(nullptr);
	OPT.assign("thread", "1", true);
	OPT.N_thread = 1;
	std::unique_ptr<cPlinkIO> X_io(new cPlinkIO(S_bed, cPlinkIO::PLINK_BED));
	X_io->_finalize();
	OutputSettings X_out;
	X_out.S_prefix = std::string(S_bed) + ".written";
	setOutputSettings(X_out);
	for (auto _ : X_state) exportBED(X_io.get(), true);
	X_state.counters["MB/s"] = benchmark::Counter(
	    (double)X_io->N_variant * ((X_io->N_sample + 3) / 4) * X_state.iterations() * 1e-6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_bedWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
