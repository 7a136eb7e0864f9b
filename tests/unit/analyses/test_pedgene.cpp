// pedgene burden and kernel tests against tests/data/genetests/make_fixtures.R
// (autosomal) and make_xpedgene.R (X-chromosome variants, males coded 0/2,
// with the X-chromosome kinship): the centred scores and their covariance
// from the definitions in R, the kernel tail by Imhof's inversion.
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

template <typename EXPECTED>
void _expectReference(const PedgeneResult& X_res, EXPECTED e) {
	EXPECT_TRUE(near(X_res.R_burdenStat, e("bstat"), 1e-10)) << X_res.R_burdenStat << " vs " << e("bstat");
	EXPECT_TRUE(near(X_res.R_burdenPval, e("bp"), 1e-10)) << X_res.R_burdenPval << " vs " << e("bp");
	EXPECT_TRUE(near(X_res.R_kernelStat, e("kstat"), 1e-10)) << X_res.R_kernelStat << " vs " << e("kstat");
	EXPECT_NEAR(X_res.R_kernelPval, e("kp"), R_DAVIES_ABS);
}

void expectReference(const PedgeneResult& X_res, const std::string& S_dataset, const std::string& S_prefix) {
	auto e = [&](const char* S_key) { return expected(S_dataset, S_prefix + S_key); };
	_expectReference(X_res, e);
}

// The values "xped/<gene>_<key>" of xped.expected.tsv.
void expectXReference(const PedgeneResult& X_res, const std::string& S_gene) {
	auto e = [&](const char* S_key) { return expected("xped", S_gene + "_" + S_key, "xped.expected.tsv"); };
	_expectReference(X_res, e);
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

namespace {

// The X-chromosome dataset: its twice X kinship, sexes and X flags.
struct XDataset {
	Dataset                          X = loadDataset("xped");
	std::vector<std::vector<double>> Ra_phiX;
	std::vector<const double*>       Ra_phiXRows;
	std::vector<uint8_t>             Ba_male, Ba_x;
	XDataset() {
		readPhi("xped.phix.tsv", X.N_sample, Ra_phiX, Ra_phiXRows);
		for (const auto& r : readTable("xped.sex.tsv")) Ba_male.push_back(r[0] == "1");
		for (const auto& r : readTable("xped.chr.tsv")) Ba_x.push_back(r[0] == "1");
		EXPECT_EQ(Ba_male.size(), X.N_sample);
		EXPECT_EQ(Ba_x.size(), X.N_variant);
	}
	PedgeneSetup setup() const {
		PedgeneSetup X_s = setupOf(X);
		X_s.R_scaleX     = pedgeneXScale(symmetricFromRows(Ra_phiXRows.data(), X.N_sample), X_s.Ra_t, Ba_male);
		return X_s;
	}
	std::vector<double> weights(const std::vector<uint32_t>& Na_var) const {
		std::vector<double> Ra;
		for (uint32_t v : Na_var) Ra.push_back(X.Ra_weight[v]);
		return Ra;
	}
	std::vector<uint8_t> xFlags(const std::vector<uint32_t>& Na_var) const {
		std::vector<uint8_t> Ba;
		for (uint32_t v : Na_var) Ba.push_back(Ba_x[v]);
		return Ba;
	}
};

double xExpected(const std::string& S_key) { return expected("xped", S_key, "xped.expected.tsv"); }

} // namespace

// s_X: the X kinship scaled to the diagonal of a non-inbred sample (the
// pedigree holds an inbred female), and under independence 2 sum n_a t_a^2.
TEST(Pedgene, XChromosomeScaleFromTheXKinship) {
	XDataset     D;
	PedgeneSetup X_s = D.setup();
	EXPECT_TRUE(near(X_s.R_scale, xExpected("scale"), 1e-12));
	EXPECT_TRUE(near(X_s.R_scaleX, xExpected("xscale"), 1e-12)) << X_s.R_scaleX;
	std::vector<double> Ra_diag;
	for (uint8_t B : D.Ba_male) Ra_diag.push_back(B ? 2.0 : 1.0);
	EXPECT_TRUE(near(pedgeneXScale(symmetricDiagonal(Ra_diag), X_s.Ra_t, D.Ba_male), xExpected("xscale_indep"), 1e-12));
	// A sample of unknown sex (diagonal 0) leaves no scale.
	Ra_diag[3] = 0.0;
	EXPECT_TRUE(std::isnan(pedgeneXScale(symmetricDiagonal(Ra_diag), X_s.Ra_t, D.Ba_male)));
}

// X genes, a single X variant, a gene of X and autosomal variants (the pair
// scale sqrt(s s_X)) and an autosomal gene, whose numbers are the autosomal
// form's to the last bit.
TEST(Pedgene, XChromosomeGenesMatchTheReference) {
	XDataset     D;
	PedgeneSetup X_s = D.setup();
	const struct {
		const char*           S_gene;
		std::vector<uint32_t> Na_var;
	} Xa_gene[] = {{"x", {0, 1, 2, 3, 4}}, {"x1", {2}}, {"mixed", {1, 3, 5, 6}}, {"auto", {5, 6, 7}}};
	for (const auto& G : Xa_gene) {
		SCOPED_TRACE(G.S_gene);
		std::vector<double>  Ra_w = D.weights(G.Na_var);
		std::vector<uint8_t> Ba_x = D.xFlags(G.Na_var);
		PedgeneResult        X    = pedgeneTest(D.X.gene(G.Na_var), Ra_w.data(), X_s, Ba_x.data());
		expectXReference(X, G.S_gene);
	}
	std::vector<uint32_t> Na_auto = {5, 6, 7};
	std::vector<double>   Ra_w    = D.weights(Na_auto);
	std::vector<uint8_t>  Ba_none(3, 0);
	PedgeneResult X_a = pedgeneTest(D.X.gene(Na_auto), Ra_w.data(), X_s, Ba_none.data());
	PedgeneResult X_b = pedgeneTest(D.X.gene(Na_auto), Ra_w.data(), X_s);
	EXPECT_EQ(X_a.R_burdenStat, X_b.R_burdenStat);
	EXPECT_EQ(X_a.R_kernelStat, X_b.R_kernelStat);
	EXPECT_EQ(X_a.R_kernelPval, X_b.R_kernelPval);
	// The same X gene in the autosomal form: a different burden variance.
	std::vector<uint32_t> Na_x = {0, 1, 2, 3, 4};
	Ra_w                       = D.weights(Na_x);
	PedgeneScores X_auto       = pedgeneScores(D.X.gene(Na_x), Ra_w.data(), X_s);
	std::vector<uint8_t> Ba_x  = D.xFlags(Na_x);
	PedgeneScores X_x          = pedgeneScores(D.X.gene(Na_x), Ra_w.data(), X_s, Ba_x.data());
	EXPECT_NEAR(X_x.R_burdenVar / X_auto.R_burdenVar, X_s.R_scaleX / X_s.R_scale, 1e-12);
	EXPECT_EQ(X_x.R_burden, X_auto.R_burden);
}

TEST(Pedgene, AnXGeneWithoutTheXScaleHasNoResult) {
	XDataset     D;
	PedgeneSetup X_s = D.setup();
	X_s.R_scaleX     = std::numeric_limits<double>::quiet_NaN();
	std::vector<uint32_t> Na_var = {1, 3, 5};
	std::vector<double>   Ra_w   = D.weights(Na_var);
	std::vector<uint8_t>  Ba_x   = D.xFlags(Na_var);
	PedgeneResult         X      = pedgeneTest(D.X.gene(Na_var), Ra_w.data(), X_s, Ba_x.data());
	for (double R : {X.R_burdenStat, X.R_burdenPval, X.R_kernelStat, X.R_kernelPval}) EXPECT_TRUE(std::isnan(R));
	// Its autosomal variants alone are tested.
	std::vector<uint32_t> Na_auto = {5, 6};
	Ra_w                          = D.weights(Na_auto);
	std::vector<uint8_t> Ba_none(2, 0);
	EXPECT_FALSE(std::isnan(pedgeneTest(D.X.gene(Na_auto), Ra_w.data(), X_s, Ba_none.data()).R_kernelPval));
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
