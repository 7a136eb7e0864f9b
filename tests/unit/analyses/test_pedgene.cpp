// pedgene burden and kernel tests against tests/data/genetests/make_fixtures.R:
// the centred scores and their covariance from the definitions in R, the
// kernel tail by Imhof's inversion.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/genetest/pedgene.h"
#include "genetest_fixture.h"
#include "../stat/kernel_tail_fixture.h"
#include "stat/hypothesis_tests.h"

namespace TESSIR_TEST_FILE {

using namespace genetest;

namespace {

// Davies' method is accurate to 1e-4 in absolute terms.
const double R_DAVIES_ABS = 1e-4;

void expectReference(const PedgeneResult& X_res, const std::string& S_dataset, const std::string& S_prefix) {
	auto e = [&](const char* S_key) { return expected(S_dataset, S_prefix + S_key); };
	EXPECT_TRUE(near(X_res.R_burdenStat, e("bstat"), 1e-10)) << X_res.R_burdenStat << " vs " << e("bstat");
	EXPECT_TRUE(near(X_res.R_burdenPval, e("bp"), 1e-10)) << X_res.R_burdenPval << " vs " << e("bp");
	EXPECT_TRUE(near(X_res.R_kernelStat, e("kstat"), 1e-10)) << X_res.R_kernelStat << " vs " << e("kstat");
	EXPECT_NEAR(X_res.R_kernelPval, e("kp"), R_DAVIES_ABS);
}

PedgeneSetup setupOf(const Dataset& X) { return pedgeneSetup(X.phi(), X.Ra_y.data(), X.Ra_w.data(), X.N_sample); }

} // namespace

TEST(Pedgene, TheSetUpCentresThePhenotypeAndScalesByTheUnitDiagonalRelatedness) {
	for (const char* S_name : {"indep", "family"}) {
		Dataset      X       = loadDataset(S_name);
		PedgeneSetup X_setup = pedgeneSetup(X.phi(), X.Ra_y.data(), X.Ra_w.data(), X.N_sample);
		EXPECT_TRUE(near(X_setup.R_scale, expected(S_name, "pedgene_scale"), 1e-12)) << S_name;
		double R_sum = 0.0;
		for (double t : X_setup.Ra_t) R_sum += t;
		EXPECT_NEAR(R_sum, 0.0, 1e-12) << S_name;
	}
	// The identity needs neither rows nor weights.
	Dataset      X = loadDataset("indep");
	PedgeneSetup X_id = pedgeneSetup(nullptr, X.Ra_y.data(), nullptr, X.N_sample);
	EXPECT_TRUE(near(X_id.R_scale, expected("indep", "pedgene_scale"), 1e-12));
	// A diagonal other than 1 is scaled away: C = [1 .5; .5 1], t = (-1, 1).
	std::vector<std::vector<double>> Ra_phi  = {{4.0, 1.0}, {1.0, 1.0}};
	std::vector<const double*>       Ra_rows = {Ra_phi[0].data(), Ra_phi[1].data()};
	double                           y[2] = {1.0, 3.0}, w[2] = {0.5, 0.5};
	EXPECT_DOUBLE_EQ(pedgeneSetup(Ra_rows.data(), y, w, 2).R_scale, 2.0 * (1.0 - 2.0 * 0.5 + 1.0));
}

TEST(Pedgene, BurdenAndKernelMatchTheReferenceForUnrelatedAndRelatedSamples) {
	for (const char* S_name : {"indep", "family"}) {
		SCOPED_TRACE(S_name);
		Dataset X = loadDataset(S_name);
		expectReference(pedgeneTest(X.gene(), X.Ra_weight.data(), setupOf(X)), S_name, "pedgene_");
	}
}

TEST(Pedgene, ASingleVariantGivesTheSquaredBurdenStatisticAndTheSamePValue) {
	Dataset       X     = loadDataset("family");
	PedgeneResult X_res = pedgeneTest(X.gene({0}), X.Ra_weight.data(), setupOf(X));
	EXPECT_DOUBLE_EQ(X_res.R_kernelStat, X_res.R_burdenStat * X_res.R_burdenStat);
	EXPECT_EQ(X_res.R_kernelPval, X_res.R_burdenPval);
	expectReference(X_res, "family", "pedgene1_");
}

TEST(Pedgene, ScoresAndResultSplitLikeTheWholeTest) {
	Dataset       X       = loadDataset("family");
	PedgeneSetup  X_setup = setupOf(X);
	double        R_scale = X_setup.R_scale;
	PedgeneScores X_sc    = pedgeneScores(X.gene(), X.Ra_weight.data(), X_setup);
	ASSERT_EQ(X_sc.Ra_lambda.size(), X.N_variant);
	double R_trace = 0.0;
	for (double l : X_sc.Ra_lambda) R_trace += l;
	// The trace of R~ is s sum_j w_j^2 q_j (1 - q_j).
	double R_diag = 0.0;
	for (uint32_t j = 0; j < X.N_variant; j++)
		R_diag += R_scale * X.Ra_weight[j] * X.Ra_weight[j] * X.Ra_maf[j] * (1 - X.Ra_maf[j]);
	EXPECT_NEAR(R_trace, R_diag, 1e-9 * R_diag);
	PedgeneResult X_a = pedgeneResult(X_sc);
	PedgeneResult X_b = pedgeneTest(X.gene(), X.Ra_weight.data(), X_setup);
	EXPECT_EQ(X_a.R_burdenStat, X_b.R_burdenStat);
	EXPECT_EQ(X_a.R_kernelPval, X_b.R_kernelPval);
}

// A common scale of the weights changes no p-value and not the burden's z;
// the kernel's statistic follows the square of the scale, and is NaN where
// that lies beyond the range of a number.  (At 1e160 the covariance once
// overflowed: the eigendecomposition halted and the burden gave P 1.)
TEST(Pedgene, PValuesDoNotDependOnTheScaleOfTheWeights) {
	Dataset       X       = loadDataset("family");
	PedgeneSetup  X_setup = setupOf(X);
	PedgeneResult X_unit  = pedgeneTest(X.gene(), X.Ra_weight.data(), X_setup);
	for (double R_c : {1e19, 1e100, 1e160, 1e300, 1e-19, 1e-100, 1e-160}) {
		SCOPED_TRACE(R_c);
		std::vector<double> Ra_w = X.Ra_weight;
		for (double& R_w : Ra_w) R_w *= R_c;
		PedgeneResult X_res = pedgeneTest(X.gene(), Ra_w.data(), X_setup);
		EXPECT_TRUE(near(X_res.R_burdenStat, X_unit.R_burdenStat, 1e-12)) << X_res.R_burdenStat;
		EXPECT_TRUE(near(X_res.R_burdenPval, X_unit.R_burdenPval, 1e-12)) << X_res.R_burdenPval;
		EXPECT_TRUE(near(X_res.R_kernelPval, X_unit.R_kernelPval, 1e-9)) << X_res.R_kernelPval;
		double R_q = X_unit.R_kernelStat * R_c * R_c;
		if (std::isinf(R_q)) {
			EXPECT_TRUE(std::isnan(X_res.R_kernelStat)) << X_res.R_kernelStat;
		} else {
			// Among the subnormals (at 1e-160) the value itself rounds coarsely.
			EXPECT_NEAR(X_res.R_kernelStat, R_q, (R_q < DBL_MIN ? 1e-3 : 1e-12) * R_q);
		}
	}
}

TEST(Pedgene, ScoresOfTheCentredPhenotypeDoNotDependOnTheFrequencyTheyAreCentredAt) {
	// t sums to 0 whatever the mean of Y, so sum (g - 2q) t = g't: a wrong
	// or estimated q can give the scores no null mean.
	std::vector<int8_t> Na_code = {1, 0, 0, 2, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0};
	std::vector<double> Ra_y = {3.0, 5.5, 4.0, 2.0, 7.0, 4.5, 3.5, 6.0}, Ra_w = {1.0, 2.0};
	std::vector<double> Ra_maf = {0.2, 0.15}, Ra_maf2 = {0.02, 0.4};
	PedgeneSetup        X_setup = pedgeneSetup(nullptr, Ra_y.data(), nullptr, 8);
	PedgeneScores       X_a = pedgeneScores(makeGeneGenotypes(Na_code.data(), Ra_maf.data(), 2, 8), Ra_w.data(), X_setup);
	PedgeneScores       X_b = pedgeneScores(makeGeneGenotypes(Na_code.data(), Ra_maf2.data(), 2, 8), Ra_w.data(), X_setup);
	// Mean of Y 4.4375: U_1 = t_0 + 2 t_3 + t_5 = -6.25, U_2 = t_0 + t_3 + t_4 = -1.3125.
	for (const PedgeneScores* Xp : {&X_a, &X_b}) {
		EXPECT_NEAR(Xp->R_burden, -6.25 + 2.0 * -1.3125, 1e-12);
		EXPECT_NEAR(Xp->R_kernelStat, 6.25 * 6.25 + 4.0 * 1.3125 * 1.3125, 1e-12);
	}
}

TEST(Pedgene, GenotypesAreCentredAtTwiceTheFrequency) {
	// With t = 1 for every sample (a setup given directly) a raw score would
	// be the variant's MAC; the centred score is MAC - 2 q n.
	std::vector<int8_t> Na_code = {1, 0, 0, 2, 0, 0, 0, 1, 0, 0};
	std::vector<double> Ra_maf  = {0.1, 0.05};
	GeneGenotypes       X_gene  = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), 2, 5);
	std::vector<double> Ra_w    = {1.0, 3.0};
	PedgeneSetup        X_setup;
	X_setup.Ra_t.assign(5, 1.0);
	X_setup.R_scale  = 10.0;
	PedgeneScores X  = pedgeneScores(X_gene, Ra_w.data(), X_setup);
	double        U1 = 3 - 2 * 0.1 * 5, U2 = 1 - 2 * 0.05 * 5;
	EXPECT_NEAR(X.R_burden, U1 + 3.0 * U2, 1e-12);
	EXPECT_NEAR(X.R_kernelStat, U1 * U1 + 9.0 * U2 * U2, 1e-12);
}

TEST(Pedgene, AConstantVariantIsUncorrelatedWithTheOthers) {
	// The second variant is 1 in every sample: its correlations are 0, so R~
	// is diagonal with s b_j^2.
	std::vector<int8_t> Na_code = {0, 1, 2, 0, 1, 1, 1, 1, 1, 1};
	std::vector<double> Ra_maf  = {0.3, 0.5};
	GeneGenotypes       X_gene  = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), 2, 5);
	std::vector<double> Ra_w = {2.0, 1.0};
	PedgeneSetup        X_setup;
	X_setup.Ra_t    = {0.5, -1.0, 2.0, 0.0, -0.5};
	X_setup.R_scale = 3.0;
	PedgeneScores X = pedgeneScores(X_gene, Ra_w.data(), X_setup);
	double              R_l1 = 3.0 * 4.0 * 0.21, R_l2 = 3.0 * 1.0 * 0.25;
	ASSERT_EQ(X.Ra_lambda.size(), 2u);
	EXPECT_NEAR(X.Ra_lambda[0], std::max(R_l1, R_l2), 1e-12);
	EXPECT_NEAR(X.Ra_lambda[1], std::min(R_l1, R_l2), 1e-12);
	EXPECT_NEAR(X.R_burdenVar, R_l1 + R_l2, 1e-12);
	PedgeneResult X_res = pedgeneResult(X);
	EXPECT_FALSE(std::isnan(X_res.R_kernelPval));
	EXPECT_FALSE(std::isnan(X_res.R_burdenPval));
}

TEST(Pedgene, WhatCannotBeFormedIsNaN) {
	// No variant; a variant of frequency 0 (no variance) alone.
	GeneGenotypes       X_none;
	X_none.N_sample     = 3;
	std::vector<double> Ra_y = {1.0, -1.0, 0.5};
	PedgeneSetup        X_setup = pedgeneSetup(nullptr, Ra_y.data(), nullptr, 3);
	PedgeneResult       X_a     = pedgeneTest(X_none, nullptr, X_setup);
	EXPECT_TRUE(std::isnan(X_a.R_burdenPval));
	EXPECT_TRUE(std::isnan(X_a.R_kernelPval));
	std::vector<int8_t> Na_code = {0, 0, 0};
	double              R_maf = 0.0, R_w = 1.0;
	PedgeneResult X_b = pedgeneTest(makeGeneGenotypes(Na_code.data(), &R_maf, 1, 3), &R_w, X_setup);
	EXPECT_TRUE(std::isnan(X_b.R_burdenStat));
	EXPECT_TRUE(std::isnan(X_b.R_kernelStat));
	EXPECT_TRUE(std::isnan(X_b.R_kernelPval));
}

TEST(Pedgene, APhenotypeOfOtherSamplesHalts) {
	Dataset      X       = loadDataset("indep");
	PedgeneSetup X_setup = pedgeneSetup(nullptr, X.Ra_y.data(), nullptr, X.N_sample - 1);
	EXPECT_EXIT(pedgeneScores(X.gene(), X.Ra_weight.data(), X_setup), ::testing::ExitedWithCode(1),
	            "Phenotype of 29 samples for a gene of 30 samples");
}

TEST(Pedgene, KernelPValueHoldsItsRelativeAccuracy) {
	for (const KernelTailCase& X : kernelTailCases()) {
		double p = pedgeneKernelPvalue(X.R_x, X.Ra_lambda);
		EXPECT_TRUE(p > 0.0 && p <= 1.0) << X.S_kernel << " x " << X.R_x;
		EXPECT_LE(std::fabs(p / X.R_p - 1.0), kernelTailTolerance(X.R_p)) << X.S_kernel << " p " << X.R_p;
	}
}

TEST(Pedgene, KernelPValueFollowsTheWeightedChiSquareTail) {
	// Two equal weights: Q / lambda is a two-df chi-square.
	std::vector<double> Ra_l = {2.0, 2.0};
	for (double R_q : {0.5, 4.0, 15.0})
		EXPECT_NEAR(pedgeneKernelPvalue(R_q, Ra_l), std::exp(-R_q / 4.0), R_DAVIES_ABS) << R_q;
	EXPECT_TRUE(std::isnan(pedgeneKernelPvalue(3.0, {0.0, 0.0})));
	EXPECT_TRUE(std::isnan(pedgeneKernelPvalue(std::nan(""), Ra_l)));
}

}  // namespace TESSIR_TEST_FILE
