// The index distributions over the dataset of an analysis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/distribution.h"
#include "dataset/dataset.h"
#include "frame/log.h"
#include "frame/worker.h"
#include "distribution_handout.h"

namespace TESSIR_TEST_FILE {

namespace {

// Concrete analysis with an empty run(): the tests need it only to carry a cMetaIO, whose N_sample
// and N_variant set how many indices the distributions hand out.
class cCountedAnalysis : public cAnalysis {
public:
	explicit cCountedAnalysis(cIO* X_io) : cAnalysis(X_io) {}
	void run() override {}
};

} // namespace

TEST(AnalysisDistribution, SamplesInBatchesWithProgress) {
	cMetaIO X_io;
	X_io.N_sample  = 25;
	X_io.N_variant = 3;
	cCountedAnalysis X_ana(&X_io);
	Handed           X = handOut(forAllSample_ana, 4, &X_ana);
	// 25 samples at up to 4 a batch: six full batches and a last one with the single index 24.
	EXPECT_EQ(X.Na_batch, std::vector<int>({4, 4, 4, 4, 4, 4, 1}));
	EXPECT_EQ(X.N_finish, 0);
	EXPECT_EQ(X.Na_index, upTo(25));
	// Progress goes by the index, not by the batch: 10 lies inside the batch 8 to 11 and is still
	// reported.
	for (const char* S_line : {"0/25 samples processed\r", "10/25 samples processed\r", "20/25 samples processed\r"})
		EXPECT_NE(X.S_console.find(S_line), std::string::npos) << S_line;
	// As a substring this also rules out 14/25 and 24/25, so the last batch start gets no line of
	// its own.
	EXPECT_EQ(X.S_console.find("4/25 samples"), std::string::npos);
	EXPECT_EQ(X.S_console.find('\n'), std::string::npos); // no finish line
}

TEST(AnalysisDistribution, VariantsInBatchesWithProgressAndFinishResets) {
	cMetaIO X_io;
	X_io.N_sample  = 2;
	X_io.N_variant = 2001;
	cCountedAnalysis X_ana(&X_io);
	Handed           X = handOut(forAllSNP_ana, 4, &X_ana);
	// 2001 = 500 * 4 + 1, hence 501 batches with one index left for the last.
	EXPECT_EQ(X.Na_batch.size(), 501u);
	EXPECT_EQ(X.Na_batch.back(), 1);
	EXPECT_EQ(X.N_finish, 0);
	EXPECT_EQ(X.Na_index, upTo(2001));
	for (const char* S_line : {"0/2001 SNPs processed\r", "1000/2001 SNPs processed\r", "2000/2001 SNPs processed\r"})
		EXPECT_NE(X.S_console.find(S_line), std::string::npos) << S_line;
	EXPECT_EQ(X.S_console.find('\n'), std::string::npos);

	// The finish resets the cursor: a fill after it starts at 0 again.
	int32_t Na_item[4];
	// With 6 variants the first fill leaves the cursor at 4. Had the finish not reset it, the next
	// fill could give only the indices 4 and 5, so both the count of 4 and the first index 0 show
	// the reset.
	X_io.N_variant = 6;
	forAllSNP_ana(DIST_RESET, 4, nullptr, 0, &X_ana, nullptr);
	EXPECT_EQ(forAllSNP_ana(DIST_FILL, 4, Na_item, sizeof(int32_t), &X_ana, nullptr), 4);
	EXPECT_EQ(forAllSNP_ana(DIST_FINISH, 4, nullptr, 0, &X_ana, nullptr), 0);
	ASSERT_EQ(forAllSNP_ana(DIST_FILL, 4, Na_item, sizeof(int32_t), &X_ana, nullptr), 4);
	EXPECT_EQ(Na_item[0], 0);
}

TEST(AnalysisDistribution, DriveTheRunOverEveryIndexOnce) {
	cMetaIO X_io;
	X_io.N_sample  = 37;
	X_io.N_variant = 53;
	cCountedAnalysis X_ana(&X_io);
	clearReport();
	cWorker::init(3);
	// Static storage lets the job use the counters without a capture.
	static std::vector<int> Na_hit;
	auto X_job = [](int, void*, void* Vp_item, void*) {
		// Atomic, so that an index handed to two workers at once still counts as 2 instead of
		// losing an increment.
		__atomic_add_fetch(&Na_hit[*(int32_t*)Vp_item], 1, __ATOMIC_RELAXED);
		return 0;
	};
	for (distFunc X_dist : {forAllSample_ana, forAllSNP_ana}) {
		int N = X_dist == forAllSample_ana ? 37 : 53;
		Na_hit.assign(N, 0);
		EXPECT_EQ(cWorker::run(X_job, X_dist, &X_ana, nullptr, sizeof(int32_t)), 0);
		// A 0 here would be an index skipped, a 2 one handed out twice.
		EXPECT_EQ(Na_hit, std::vector<int>(N, 1));
	}
	cWorker::terminate();
	clearReport(); // the pool recorded its core counts
}

TEST(AnalysisDistributionDeathTest, OtherCommandsAndNoDatasetHalt) {
	cMetaIO          X_io;
	cCountedAnalysis X_ana(&X_io), X_none(nullptr);
	int32_t          Na_item[2];
	EXPECT_EXIT(forAllSNP_ana(DIST_ASYNC_MORE, 2, nullptr, 0, &X_ana, nullptr), ::testing::ExitedWithCode(1),
	            "HALTED in \\[forAllSNP_ana\\].*Unsupported distFunc command \\[3\\]");
	EXPECT_EXIT(forAllSample_ana(7, 2, nullptr, 0, &X_ana, nullptr), ::testing::ExitedWithCode(1),
	            "HALTED in \\[forAllSample_ana\\].*Unsupported distFunc command \\[7\\]");
	// DIST_FILL is a supported command, so this halt comes from the null dataset alone.
	EXPECT_EXIT(forAllSample_ana(DIST_FILL, 2, Na_item, 4, &X_none, nullptr), ::testing::ExitedWithCode(1),
	            "SYST_NULL_IO");
}

}  // namespace TESSIR_TEST_FILE
