// Variant-major BED chunks of thousands of variants: the decoder's sixteen-
// block steps, their per-row missing counters (flushed before they could
// overflow) and the rows left over after the groups of four samples, checked
// against a plain decoding of the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_plink_fixture.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;

namespace {

// 9 samples (two groups of four and one more) x 5000 variants; sample 0 is
// missing throughout, the others at random, the last variants of a chunk too.
GenoTable wideTable() {
	std::mt19937 X_rng(23);
	GenoTable    Xa_g(5000, std::vector<int>(9));
	for (auto& Na_v : Xa_g)
		for (size_t s = 0; s < Na_v.size(); s++) {
			unsigned N_r = X_rng() % 10;
			Na_v[s]      = s == 0 || N_r < 4 ? -9 : (int)(N_r % 3);
		}
	return Xa_g;
}

std::string bimText(size_t N_var) {
	std::string S;
	for (size_t v = 0; v < N_var; v++) S += "1 v" + std::to_string(v) + " 0 " + std::to_string(100 + v) + " A C\n";
	return S;
}

std::string famText(size_t N_sample) {
	std::string S;
	for (size_t s = 0; s < N_sample; s++) S += "F" + std::to_string(s) + " S" + std::to_string(s) + " 0 0 1 -9\n";
	return S;
}

class PlinkBedWide : public ::testing::TestWithParam<int> {
protected:
	void SetUp() override { resetOptions(); }
	void TearDown() override { resetOptions(); }
};

} // namespace

TEST_P(PlinkBedWide, MatchesPlainDecoding) {
	const GenoTable Xa_g = wideTable();
	const size_t    N_sample = 9, N_var = Xa_g.size();
	cTempDir        X_dir;
	std::string     S_path = writeDataset(X_dir, "w", makeBed(Xa_g, N_sample, true), bimText(N_var), famText(N_sample));
	int             N_thread = GetParam();
	if (N_thread > 1) {
		clearReport(); // the pool records its core count in the run report
		ASSERT_GE(cWorker::init(N_thread), 1);
	}
	std::unique_ptr<cPlinkIO> X_io = loadBed(S_path);
	if (N_thread > 1) cWorker::terminate();
	ASSERT_EQ(X_io->N_sample, N_sample);
	ASSERT_EQ(X_io->N_variant, N_var);
	std::vector<uint32_t> Na_sampMiss(N_sample, 0), Na_vrtMiss(N_var, 0);
	uint32_t              N_total = 0;
	for (size_t v = 0; v < N_var; v++)
		for (size_t s = 0; s < N_sample; s++) {
			ASSERT_EQ(X_io->Na_data[s][v], Xa_g[v][s]) << "sample " << s << " variant " << v;
			bool B_miss = Xa_g[v][s] == -9;
			Na_sampMiss[s] += B_miss, Na_vrtMiss[v] += B_miss, N_total += B_miss;
		}
	for (size_t s = 0; s < N_sample; s++) EXPECT_EQ(X_io->Xa_sample[s]->N_missGeno, Na_sampMiss[s]) << "sample " << s;
	for (size_t v = 0; v < N_var; v++) ASSERT_EQ(X_io->Xa_vrt[v].N_missGeno, Na_vrtMiss[v]) << "variant " << v;
	EXPECT_EQ(X_io->N_missGeno, N_total);
}

INSTANTIATE_TEST_SUITE_P(Threads, PlinkBedWide, ::testing::Values(1, 3));

}  // namespace TESSIR_TEST_FILE
