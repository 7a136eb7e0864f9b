// Helpers of the gene-level test: the regression residual (against R's lm,
// tests/data/genetests/make_residualize.R), the genotyping-rate filter, the
// distribution functions over genes and kept samples, Liu's moment matching
// from explicit products and the one-df score test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "analyses/genetest/gene_distribution.h"
#include "analyses/genetest/genotyping_rate.h"
#include "analyses/genetest/regression_residual.h"
#include "analyses/genetest/setmgr.h"
#include "analyses/genetest/skat.h"
#include "distribution_handout.h"
#include "frame/common.h"
#include "frame/worker.h"
#include "genetest_fixture.h"
#include "test_console.h"
#include "test_layer_settings.h"

namespace TESSIR_TEST_FILE {

namespace {

const double R_NaN = std::numeric_limits<double>::quiet_NaN();

// --- residualize ------------------------------------------------------------------------

TEST(GeneTestResidualize, MatchesLmWithAndWithoutCollinearColumns) {
	std::map<std::string, std::vector<std::vector<double>>> Xm_case;
	for (const auto& r : genetest::readTable("residualize.tsv")) {
		std::vector<double> Ra;
		for (size_t c = 1; c < r.size(); c++) Ra.push_back(genetest::num(r[c]));
		Xm_case[r[0]].push_back(Ra);
	}
	ASSERT_EQ(Xm_case.size(), 3u);
	for (const auto& X_case : Xm_case) {
		const auto& Xa = X_case.second;
		uint32_t    n  = (uint32_t)Xa.size();
		// Columns: intercept, then x1, x2 (and x3 = x1 + x2 exactly in the
		// collinear case) as the case fitted them.
		uint32_t   k = X_case.first == "intercept" ? 1 : X_case.first == "full" ? 3 : 4;
		RealMatrix X(n, k, 1.0);
		std::vector<double> Ra_y(n);
		for (uint32_t i = 0; i < n; i++) {
			Ra_y[i] = Xa[i][0];
			if (k > 1) X.at(i, 1) = Xa[i][1], X.at(i, 2) = Xa[i][2];
			if (k > 3) X.at(i, 3) = Xa[i][1] + Xa[i][2];
		}
		std::vector<double> Ra_res = residualize(X, Ra_y);
		ASSERT_EQ(Ra_res.size(), n);
		for (uint32_t i = 0; i < n; i++) EXPECT_NEAR(Ra_res[i], Xa[i][4], 1e-9) << X_case.first << " row " << i;
	}
}

TEST(GeneTestResidualize, ADesignOfAnotherSizeHalts) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	RealMatrix X(3, 1, 1.0);
	EXPECT_EXIT(residualize(X, {1.0, 2.0}), ::testing::ExitedWithCode(1), "Design of \\[3\\] rows for \\[2\\] values");
}

// --- genotyping-rate filter ---------------------------------------------------------------

struct RateData {
	std::vector<std::vector<int8_t>> Na_rows;
	std::vector<const int8_t*>       Na_ptr;
	GenotypingRateInput              X;
	explicit RateData(std::vector<std::vector<int8_t>> Na) : Na_rows(std::move(Na)) {
		for (const auto& r : Na_rows) Na_ptr.push_back(r.data());
		X.Na_data    = Na_ptr.data();
		X.N_sample   = (uint32_t)Na_rows.size();
		X.N_variant  = (uint32_t)Na_rows[0].size();
		X.N_expected = X.N_sample;
	}
};

TEST(GeneTestGenotypingRate, FlagsTheSamplesBelowTheThreshold) {
	// Five samples at four variants; the gene takes variants 0, 2, 3.
	RateData D({{0, 1, 2, 0},       // 3/3 typed
	            {-9, 0, -9, 1},     // 1/3
	            {-9, 1, -9, -9},    // 0/3
	            {1, -9, -9, 0},     // 2/3
	            {-9, -9, 0, -9}});  // 1/3
	std::vector<uint32_t> Na_gene = {0, 2, 3};
	std::vector<uint8_t>  Ba;
	const struct {
		double               R_thr;
		std::vector<uint8_t> Ba_flag;
	} Xa[] = {
		{0.05, {0, 0, 1, 0, 0}},
		{0.5, {0, 1, 1, 0, 1}},
		{1.0 / 3.0 + 1e-12, {0, 1, 1, 0, 1}},
		{1.0 / 3.0, {0, 0, 1, 0, 0}}, // a rate equal to the threshold is kept
		{1.0, {0, 1, 1, 1, 1}},
		{0.0, {0, 0, 0, 0, 0}},
	};
	for (const auto& c : Xa) {
		D.X.R_threshold = c.R_thr;
		uint32_t N      = filterByGenotypingRate(D.X, Na_gene, "G", Ba);
		EXPECT_EQ(Ba, c.Ba_flag) << c.R_thr;
		uint32_t N_set = 0;
		for (uint8_t b : c.Ba_flag) N_set += b;
		EXPECT_EQ(N, N_set) << c.R_thr;
	}
	// Samples the analysis leaves out are not checked, unless every sample is.
	std::vector<uint8_t> Ba_out = {0, 1, 1, 0, 0};
	D.X.Ba_leftOut  = Ba_out.data();
	D.X.N_expected  = 3;
	D.X.R_threshold = 0.5;
	EXPECT_EQ(filterByGenotypingRate(D.X, Na_gene, "G", Ba), 1u);
	EXPECT_EQ(Ba, std::vector<uint8_t>({0, 0, 0, 0, 1}));
	D.X.B_allSamples = true;
	EXPECT_EQ(filterByGenotypingRate(D.X, Na_gene, "G", Ba), 3u);
	EXPECT_EQ(Ba, std::vector<uint8_t>({0, 1, 1, 0, 1}));
}

TEST(GeneTestGenotypingRate, BrokenInputsHalt) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	RateData             D({{0, 1}, {1, 0}, {2, 2}});
	std::vector<uint8_t> Ba;
	EXPECT_EXIT(filterByGenotypingRate(D.X, {0, 2}, "GENE1", Ba), ::testing::ExitedWithCode(1),
	            "Invalid gene set input 2 in GENE1");
	// More kept samples than the analysis counted.
	std::vector<uint8_t> Ba_out = {0, 0, 0};
	D.X.Ba_leftOut = Ba_out.data();
	D.X.N_expected = 2;
	EXPECT_EXIT(filterByGenotypingRate(D.X, {0, 1}, "G", Ba), ::testing::ExitedWithCode(1), "SYST_INVL_GS_SZSAMP");
	// Under --imputepheno every sample is checked, whatever the count.
	D.X.B_allSamples = true;
	EXPECT_EQ(filterByGenotypingRate(D.X, {0, 1}, "G", Ba), 0u);
}

// --- distribution functions ----------------------------------------------------------------

GeneDefMap genes(uint32_t N) {
	GeneDefMap Xm;
	for (uint32_t i = 0; i < N; i++) Xm["G" + std::to_string(1000 + i)] = {i};
	return Xm;
}

TEST(GeneTestDistribution, GenesOneByOneWithProgress) {
	GeneDefMap Xm = genes(23);
	Handed     X  = handOut(forAllGene, 4, &Xm);
	EXPECT_EQ(X.Na_index, upTo(23));
	EXPECT_EQ(X.N_finish, 0);
	for (const char* S : {"0/23 gene-sets processed\r", "10/23 gene-sets processed\r", "20/23 gene-sets processed\r"})
		EXPECT_NE(X.S_console.find(S), std::string::npos) << S;
	EXPECT_EQ(X.S_console.find("3/23 gene-sets"), std::string::npos);
	// A second run starts over.
	EXPECT_EQ(handOut(forAllGene, 3, &Xm).Na_index, upTo(23));
}

TEST(GeneTestDistribution, KeptSamplesOneByOneWithProgressAndAFinishLine) {
	uint32_t N = 12;
	Handed   X = handOut(forAllKeptSample, 5, &N);
	EXPECT_EQ(X.Na_index, upTo(12));
	EXPECT_EQ(X.N_finish, 0);
	for (const char* S : {"0/12 samples processed\r", "10/12 samples processed\r", "12/12 samples processed\n"})
		EXPECT_NE(X.S_console.find(S), std::string::npos) << S;
	EXPECT_EQ(X.S_console.find("5/12 samples"), std::string::npos);
}

TEST(GeneTestDistribution, GenesInEqualRoundedRanges) {
	const struct {
		uint32_t             N_gene;
		int                  N_T;
		std::vector<int32_t> Na_bound; // the N_T + 1 range bounds
	} Xa[] = {
		{10, 4, {0, 3, 5, 8, 10}}, // 2.5 per thread: 0, 2.5, 5, 7.5, 10 rounded half up
		{3, 4, {0, 1, 2, 2, 3}},   // 0.75: 0, .75, 1.5, 2.25, 3
		{0, 2, {0, 0, 0}},
		{7, 1, {0, 7}},
	};
	for (const auto& c : Xa) {
		GeneDefMap Xm = genes(c.N_gene);
		WorkRange  Xa_item[8];
		EXPECT_EQ(forAllGene_equal(DIST_RESET, c.N_T, nullptr, 0, &Xm, nullptr), 0);
		ASSERT_EQ(forAllGene_equal(DIST_FILL, c.N_T, Xa_item, sizeof(WorkRange), &Xm, nullptr), c.N_T);
		for (int i = 0; i < c.N_T; i++) {
			EXPECT_EQ(Xa_item[i].N_start, c.Na_bound[i]) << c.N_gene << "/" << c.N_T << " thread " << i;
			EXPECT_EQ(Xa_item[i].N_end, c.Na_bound[i + 1]) << c.N_gene << "/" << c.N_T << " thread " << i;
		}
		// One batch per run, then a finish line.
		EXPECT_EQ(forAllGene_equal(DIST_FILL, c.N_T, Xa_item, sizeof(WorkRange), &Xm, nullptr), 0);
		testing::internal::CaptureStderr();
		EXPECT_EQ(forAllGene_equal(DIST_FINISH, c.N_T, nullptr, 0, &Xm, nullptr), 0);
		std::string S_log = testing::internal::GetCapturedStderr();
		std::string S_want = std::to_string(c.N_gene) + "/" + std::to_string(c.N_gene) + " variants processed\n";
		EXPECT_NE(S_log.find(S_want), std::string::npos) << S_log;
	}
}

TEST(GeneTestDistribution, AnUnknownCommandHalts) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	GeneDefMap Xm = genes(2);
	EXPECT_EXIT(forAllGene(DIST_ASYNC_FILL, 2, nullptr, 0, &Xm, nullptr), ::testing::ExitedWithCode(1),
	            "SYST_INVL_DISTFUNC_CMD");
	uint32_t N = 2;
	EXPECT_EXIT(forAllKeptSample(77, 2, nullptr, 0, &N, nullptr), ::testing::ExitedWithCode(1), "77");
	EXPECT_EXIT(forAllGene_equal(77, 2, nullptr, 0, &Xm, nullptr), ::testing::ExitedWithCode(1), "77");
}

// --- Liu's moment matching from explicit products --------------------------------------------

RealMatrix matrixOf(const std::vector<std::vector<double>>& Ra) {
	RealMatrix X((uint32_t)Ra.size(), (uint32_t)Ra[0].size());
	for (uint32_t i = 0; i < X.N_row; i++)
		for (uint32_t j = 0; j < X.N_col; j++) X.at(i, j) = Ra[i][j];
	return X;
}

// A positive-definite kernel (a genotype covariance's shape).
RealMatrix kernel() {
	return matrixOf({{1.2, 0.3, -0.1, 0.05}, {0.3, 0.8, 0.2, 0.0}, {-0.1, 0.2, 0.5, 0.1}, {0.05, 0.0, 0.1, 0.3}});
}

void expectSameMatch(const LiuParams& A, const LiuParams& B, double R_tol, const std::string& S_what) {
	const double Ra_a[] = {A.R_muX, A.R_sigmaX, A.R_muQ, A.R_sigmaQ, A.R_l, A.R_delta, A.R_c2, A.R_c3, A.R_c4};
	const double Ra_b[] = {B.R_muX, B.R_sigmaX, B.R_muQ, B.R_sigmaQ, B.R_l, B.R_delta, B.R_c2, B.R_c3, B.R_c4};
	for (int i = 0; i < 9; i++) EXPECT_NEAR(Ra_a[i], Ra_b[i], R_tol * std::max(1.0, std::fabs(Ra_b[i]))) << S_what << " " << i;
}

TEST(GeneTestLiuMoments, TheProductFormAgreesWithTheTraceFormOfEveryRho) {
	// R(rho) = (1 - rho) I + rho 11': the product R K matched directly and
	// from K's traces and burden moments.
	RealMatrix       K = kernel();
	SkatoKernelTerms T = skatoKernelTerms(K);
	for (double rho : {0.0, 0.09, 0.5, 1.0}) {
		RealMatrix R(4, 4, rho);
		for (uint32_t i = 0; i < 4; i++) R.at(i, i) = 1.0;
		expectSameMatch(liuCov(K, R), skatoRhoMatch(T, rho), 1e-12, "rho " + std::to_string(rho));
	}
}

TEST(GeneTestLiuMoments, ClosedFormsOfADiagonalProduct) {
	// M = R A = diag(2, 1, 1): c1 = 4, c2 = 6, c3 = 10, c4 = 18; s1 = 10 / 6^1.5,
	// s2 = 0.5, s1^2 = 100/216 < s2: l = 1 / s2 = 2, delta = 0.
	RealMatrix A = matrixOf({{4, 0, 0}, {0, 1, 0}, {0, 0, 2}});
	RealMatrix R = matrixOf({{0.5, 0, 0}, {0, 1, 0}, {0, 0, 0.5}});
	LiuParams  X = liuCov(A, R);
	EXPECT_DOUBLE_EQ(X.R_muQ, 4.0);
	EXPECT_DOUBLE_EQ(X.R_sigmaQ, std::sqrt(12.0));
	EXPECT_DOUBLE_EQ(X.R_c3, 10.0);
	EXPECT_DOUBLE_EQ(X.R_c4, 18.0);
	EXPECT_DOUBLE_EQ(X.R_l, 2.0);
	EXPECT_DOUBLE_EQ(X.R_delta, 0.0);
	EXPECT_DOUBLE_EQ(X.R_muX, 2.0);
	EXPECT_DOUBLE_EQ(X.R_sigmaX, 2.0);
	// c1 given: it replaces tr(R A) unless it is not a number.
	LiuParams X_c1 = liuCov(A, R, 7.5);
	EXPECT_DOUBLE_EQ(X_c1.R_muQ, 7.5);
	EXPECT_DOUBLE_EQ(X_c1.R_l, 2.0);
	expectSameMatch(liuCov(A, R, R_NaN), X, 0.0, "c1 NaN");
	// The product and its square handed in are taken as they are.
	RealMatrix M = matrixOf({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), M2 = matrixOf({{4, 0, 0}, {0, 1, 0}, {0, 0, 1}});
	RealMatrix X_zero(3, 3);
	expectSameMatch(liuCov(X_zero, X_zero, &M, &M2), X, 0.0, "given products");
	// liuCovSS from M and its square.
	expectSameMatch(liuCovSS(M, M2), X, 0.0, "liuCovSS");
	// A zero product: c2 = 0 gives l = delta = 0.
	LiuParams X_0 = liuCov(X_zero, R);
	EXPECT_EQ(X_0.R_l, 0.0);
	EXPECT_EQ(X_0.R_delta, 0.0);
}

TEST(GeneTestLiuMoments, SquareFormEqualsTheProductFormOfAKernel) {
	// liuCovSS(M, M^2) for M = C(0.25) K is liuCov(K, C(0.25)).
	RealMatrix K = kernel();
	RealMatrix R(4, 4, 0.25);
	for (uint32_t i = 0; i < 4; i++) R.at(i, i) = 1.0;
	RealMatrix M = matMul(R, K);
	expectSameMatch(liuCovSS(M, matMul(M, M)), liuCov(K, R), 1e-14, "liuCovSS");
}

TEST(GeneTestLiuMoments, VerboseTimesOfTheSteps) {
	RealMatrix   K = kernel();
	VerboseTrace X_trace;
	liuCov(K, K, nullptr, nullptr, &X_trace);
	ASSERT_EQ(X_trace.size(), 3u);
	const char* Sa_step[] = {"ttt1 ", "ttt2 ", "rest "};
	for (int i = 0; i < 3; i++) {
		EXPECT_STREQ(X_trace[i].S_func, "liuCov");
		EXPECT_EQ(X_trace[i].S_text.rfind(Sa_step[i], 0), 0u) << X_trace[i].S_text;
		EXPECT_EQ(X_trace[i].S_text.back(), '\n');
	}
	// The lines reach the log under --verbose only.
	cLayerSettingsScope X_settings;
	for (bool B_verbose : {false, true}) {
		X_settings.verbose(B_verbose);
		testing::internal::CaptureStderr();
		logTrace(X_trace);
		std::string S_log = testing::internal::GetCapturedStderr();
		EXPECT_EQ(S_log.find("ttt1 ") != std::string::npos, B_verbose) << S_log;
		EXPECT_EQ(S_log.find("rest ") != std::string::npos, B_verbose) << S_log;
	}
}

// --- the one-df score test --------------------------------------------------------------------

TEST(GeneTestScoreTest, StatisticAndPvalue) {
	const struct {
		std::vector<double>  Ra_y, Ra_x;
		std::vector<uint8_t> Ba_mask;
		double               R_var, R_stat, R_pval; // pchisq(stat, 1, lower.tail = FALSE)
	} Xa[] = {
		{{1, 2, 3}, {1, 0, 1}, {1, 1, 0}, 2.0, 0.5, 0.47950012218695348},
		{{1, 2, 3}, {1, 0, 1}, {1, 1, 1}, 4.0, 4.0, 0.045500263896358473},
		{{-1, 0.5, 2}, {2, 2, 0}, {1, 1, 1}, 1.0, 1.0, 0.31731050786291415},
		{{1, 2}, {0, 0}, {1, 1}, 1.0, 0.0, 1.0},
	};
	for (const auto& c : Xa) {
		ScoreTestResult X = geneScoreTest(c.Ra_y.data(), c.Ra_x.data(), c.Ba_mask.data(), (uint32_t)c.Ra_y.size(), c.R_var);
		EXPECT_DOUBLE_EQ(X.R_stat, c.R_stat);
		EXPECT_NEAR(X.R_pval, c.R_pval, 1e-14);
	}
	// 0 / 0: no statistic, no p-value.
	std::vector<double>  Ra_y = {1, 2}, Ra_x = {0, 0};
	std::vector<uint8_t> Ba   = {1, 1};
	ScoreTestResult      X    = geneScoreTest(Ra_y.data(), Ra_x.data(), Ba.data(), 2, 0.0);
	EXPECT_TRUE(std::isnan(X.R_stat));
	EXPECT_TRUE(std::isnan(X.R_pval));
}

} // namespace

namespace {

TEST(GeneTestLiuMoments, QuantileInvertsTheUpperTail) {
	RealMatrix K = kernel();
	LiuParams  X = skatoRhoMatch(skatoKernelTerms(K), 0.25);
	for (double p : {0.5, 0.05, 1e-4}) EXPECT_NEAR(liuUpper(X, liuQuantile(X, p)), p, 1e-8 * p) << p;
	EXPECT_EQ(liuQuantile(X, 0.0), std::numeric_limits<double>::infinity());
}

TEST(GeneTestScaledQuadForm, ClosedForms) {
	// V = [[4, 2], [2, 9]]: D^-1/2 V D^-1/2 = [[1, 1/3], [1/3, 1]].
	RealMatrix V = matrixOf({{4, 2}, {2, 9}});
	const struct {
		std::vector<double> Ra_x;
		double              R_q; // 2 (x1^2 + x2^2 + 2/3 x1 x2)
	} Xa[] = {{{1, 0}, 2.0}, {{1, 1}, 2.0 * (2.0 + 2.0 / 3.0)}, {{3, -1.5}, 2.0 * (9.0 + 2.25 - 3.0)}, {{0, 0}, 0.0}};
	for (const auto& c : Xa) EXPECT_NEAR(scaledQuadForm(V, c.Ra_x), c.R_q, 1e-14) << c.Ra_x[0] << "," << c.Ra_x[1];
}

TEST(GeneTestAdaptivePermutation, StopsOnlyWhenTheTargetIsClearlyBelow) {
	const struct {
		uint32_t N_done, N_every, N_above, N_below;
		double   R_target;
		bool     B_two;
		double   R_want;
	} Xa[] = {
		// f = 51/101 = 0.50495; f - 6 se = 0.50495 - 6 * 0.04975 = 0.20645.
		{100, 10, 50, 50, 0.05, false, 51.0 / 101.0},
		{100, 10, 50, 50, 0.25, false, 9.0}, // not clear yet
		{99, 10, 50, 50, 0.05, false, 9.0},  // no check due
		{100, 5, 50, 50, 0.05, false, 9.0},  // checks come every 6 or more
		{0, 10, 0, 0, 0.05, false, 9.0},
		// Two-sided: (2 * 20 + 1) / 101 = 0.40594; minus 6 se (0.04886) = 0.11278.
		{100, 10, 80, 20, 0.05, true, 41.0 / 101.0},
		{100, 10, 80, 20, 0.2, true, 9.0},
		// One-sided on the same counts: 81 / 101.
		{100, 10, 80, 20, 0.2, false, 81.0 / 101.0},
		// A small estimate never stops a test at level 0.05.
		{1000, 100, 2, 998, 0.05, false, 9.0},
	};
	for (const auto& c : Xa)
		EXPECT_DOUBLE_EQ(adaptivePermutationStop(c.N_done, c.N_every, c.N_above, c.N_below, c.R_target, c.B_two), c.R_want)
			<< c.N_done << " " << c.N_every << " " << c.N_above << " " << c.R_target << " " << c.B_two;
}

} // namespace

}  // namespace TESSIR_TEST_FILE
