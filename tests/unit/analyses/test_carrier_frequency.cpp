// CMC's divisors against rounding: the relatedness' weight of the constant
// vector (1'Phi^-1 1 and the weights w = Phi^-1 1 / 1'Phi^-1 1, with how far
// rounding can move them) and the carriers' weighted frequency a, whose
// a (1 - a) CMC divides by.  Closed forms: under nuclear families Phi^-1 1 is
// 1 on each founder and 0 on each child; I - J/n (a relatedness centred on
// its samples) holds 1 in its null space; I - J/n + r I has 1'Phi^-1 1 = n / r.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analyses/genetest/burden_tests.h"
#include "analyses/genetest/gene_test_setup.h"

namespace TESSIR_TEST_FILE {

namespace {

// N_fam nuclear families (father, mother, two children), twice the kinship.
SymmetricOperator nuclearFamilies(uint32_t N_fam) {
	const uint32_t n = 4 * N_fam;
	RealMatrix     X(n, n, 0.0);
	for (uint32_t f = 0; f < N_fam; f++)
		for (uint32_t a = 0; a < 4; a++)
			for (uint32_t b = 0; b < 4; b++) {
				const uint32_t i = 4 * f + a, j = 4 * f + b;
				X.at(i, j) = a == b ? 1.0 : (a < 2 && b < 2) ? 0.0 : 0.5;
			}
	return symmetricFromDense(X);
}

// I - J/n, plus r on the diagonal; each cell then rounded to a multiple of R_unit when it is not 0.
SymmetricOperator centred(uint32_t n, double R_ridge, double R_unit = 0.0) {
	RealMatrix X(n, n, 0.0);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			double R = (i == j ? 1.0 + R_ridge : 0.0) - 1.0 / n;
			X.at(i, j) = R_unit > 0.0 ? std::round(R / R_unit) * R_unit : R;
		}
	return symmetricFromDense(X);
}

struct Weighted {
	SymmetricOperator   X_inv;
	ConstantWeight      X_weight;
	std::vector<double> Ra_w;
};

Weighted weighted(const SymmetricOperator& X_phi, double R_cellRounding = 0.0) {
	Weighted                  X;
	RelatednessInverseSummary X_summary;
	X.X_inv    = invertRelatedness(X_phi, &X_summary, R_cellRounding);
	X.X_weight = constantWeight(X_phi, X.X_inv, R_cellRounding, X_summary.N_zero > 0);
	X.Ra_w     = symRowSums(X.X_inv);
	for (double& R : X.Ra_w) R /= X.X_weight.R_total;
	return X;
}

// The burden tests' set-up of a weighted relatedness and a centred trait.
BurdenSetup burdenSetup(const Weighted& X, const std::vector<double>& Ra_centred) {
	BurdenSetup X_setup;
	X_setup.N_sample         = (uint32_t)Ra_centred.size();
	X_setup.Ra_w             = X.Ra_w.data();
	X_setup.Ra_yCentred      = Ra_centred.data();
	X_setup.R_scoreVar       = 10.0;
	X_setup.R_weightRounding = X.X_weight.R_weightRounding;
	return X_setup;
}

} // namespace

TEST(ConstantWeight, APedigreeWeighsTheFoundersAndRoundingMovesItByLittle) {
	Weighted X = weighted(nuclearFamilies(10));
	EXPECT_NEAR(X.X_weight.R_total, 20.0, 1e-12);
	EXPECT_TRUE(X.X_weight.weighted());
	EXPECT_LT(X.X_weight.R_rounding, 1e-9);
	EXPECT_GT(X.X_weight.R_weightRounding, 0.0);
	EXPECT_LT(X.X_weight.R_weightRounding, 1e-12);
	// Cells printed to six digits move the total by as much; the weights are
	// judged by the rounding of their computation.
	Weighted X_six = weighted(nuclearFamilies(10), 1e-5);
	EXPECT_TRUE(X_six.X_weight.weighted());
	EXPECT_GT(X_six.X_weight.R_rounding, 1e-5);
	EXPECT_LT(X_six.X_weight.R_rounding, 1e-2);
	EXPECT_EQ(X_six.X_weight.R_weightRounding, X.X_weight.R_weightRounding);
}

TEST(ConstantWeight, ARelatednessCentredOnItsSamplesGivesTheConstantNoWeight) {
	// Through its generalized inverse (rank n - 1), exactly and with its cells
	// rounded to six decimals (then inverted by whichever route regularity
	// allows: the floor of the cells' rounding, or none).
	const uint32_t n = 30;
	EXPECT_FALSE(weighted(centred(n, 0.0)).X_weight.weighted());
	const double R_cells = 0.5e-6 * n; // the Frobenius norm of n^2 roundings of at most 0.5e-6
	EXPECT_FALSE(weighted(centred(n, 0.0, 1e-6), R_cells).X_weight.weighted());
	SymmetricOperator   X_phi = centred(n, 0.0, 1e-6);
	RelatednessInverseSummary X_summary;
	SymmetricOperator   X_inv = invertRelatedness(X_phi, &X_summary, 0.0);
	EXPECT_FALSE(constantWeight(X_phi, X_inv, R_cells, X_summary.N_zero > 0).weighted());
	// A ridge beyond the rounding weighs it: 1'Phi^-1 1 = n / r.
	Weighted X_ridge = weighted(centred(n, 0.01, 1e-6), R_cells);
	EXPECT_TRUE(X_ridge.X_weight.weighted());
	EXPECT_NEAR(X_ridge.X_weight.R_total, n / 0.01, 1e-3 * n / 0.01);
}

TEST(ConstantWeight, TheIdentityWeighsEverySampleAlike) {
	ConstantWeight X = constantWeight(symmetricIdentity(8), symmetricIdentity(8), 0.0, false);
	EXPECT_EQ(X.R_total, 8.0);
	EXPECT_TRUE(X.weighted());
	EXPECT_LT(X.R_weightRounding, 1e-13);
}

TEST(ConstantWeight, APhenotypeSumsToZeroWithinTheRoundingOfItsSum) {
	EXPECT_TRUE(sumsToZero({0.1, 0.2, -0.3}));
	EXPECT_TRUE(sumsToZero({1.5, -1.5, 2.25, -2.25}));
	EXPECT_FALSE(sumsToZero({0.1, 0.2, -0.3, 1e-9}));
	EXPECT_FALSE(sumsToZero({5.0, 4.0}));
}

// ---- CMC's weighted carrier frequency ------------------------------------------------------

namespace {

struct CmcCase {
	const char* S_what;
	uint32_t    N_carrierChildren; // the first k children of the families carry
	bool        B_founders;        // every founder carries
	const char* S_why;             // the reason, or null for a statistic
};

} // namespace

TEST(CmcCarrierFrequency, RoundingAloneMakesNoFrequencyToDivideBy) {
	const uint32_t      N_fam = 10, n = 4 * N_fam;
	Weighted            X     = weighted(nuclearFamilies(N_fam));
	std::vector<double> Ra_y(n), Ra_centred(n);
	double              R_sum = 0.0;
	for (uint32_t i = 0; i < n; i++) R_sum += Ra_y[i] = std::sin(1.0 + i);
	for (uint32_t i = 0; i < n; i++) Ra_centred[i] = Ra_y[i] - X.Ra_w[i] * R_sum;
	BurdenSetup X_setup = burdenSetup(X, Ra_centred);
	const CmcCase Xa_case[] = {
		{"every founder, some children", 5, true, S_CMC_EVERY_WEIGHTED_CARRIES},
		{"every founder, no child", 0, true, S_CMC_EVERY_WEIGHTED_CARRIES},
		{"a child alone", 1, false, S_CMC_NO_WEIGHTED_CARRIES},
		{"children alone", 7, false, S_CMC_NO_WEIGHTED_CARRIES},
	};
	for (const CmcCase& X_c : Xa_case) {
		std::vector<double> Ra_carrier(n, 0.0);
		uint32_t            N_child = 0;
		for (uint32_t i = 0; i < n; i++) {
			const bool B_child = i % 4 >= 2;
			if (B_child ? N_child++ < X_c.N_carrierChildren : X_c.B_founders) Ra_carrier[i] = 1.0;
		}
		std::string  S_why;
		BurdenResult X_res = cmcTest(Ra_carrier.data(), X_setup, &S_why);
		EXPECT_TRUE(std::isnan(X_res.R_stat)) << X_c.S_what << ": " << X_res.R_stat;
		EXPECT_TRUE(std::isnan(X_res.R_pval)) << X_c.S_what;
		EXPECT_EQ(S_why, X_c.S_why) << X_c.S_what;
	}
	// Three founders and a child: a = 3/20 exactly, the statistic of the
	// definition.
	std::vector<double> Ra_carrier(n, 0.0);
	Ra_carrier[0] = Ra_carrier[4] = Ra_carrier[9] = Ra_carrier[2] = 1.0;
	std::string  S_why;
	BurdenResult X_res = cmcTest(Ra_carrier.data(), X_setup, &S_why);
	double       R_T   = 0.0;
	for (uint32_t i = 0; i < n; i++) R_T += Ra_centred[i] * Ra_carrier[i];
	const double R_a = 3.0 / 20.0;
	EXPECT_TRUE(S_why.empty()) << S_why;
	EXPECT_NEAR(X_res.R_stat, R_T * R_T / (R_a * (1.0 - R_a)) / 10.0, 1e-12 * X_res.R_stat);
	// Without the constant's weight nothing is formed.
	X_setup.B_constantWeighted = false;
	X_res                      = cmcTest(Ra_carrier.data(), X_setup, &S_why);
	EXPECT_TRUE(std::isnan(X_res.R_pval));
	EXPECT_EQ(S_why, S_CMC_NO_CONSTANT_WEIGHT);
}

// ---- the carriers against CMC's null variance ---------------------------------------------------

TEST(CmcCarrierFrequency, TheGapOfTheCarriersShareHasTheVarianceOfTheModel) {
	// u = 1/n - w: -1/40 on each founder and 1/40 on each child of 10 nuclear
	// families, u'Phi u = 10 (4 - 8 x 0.5 + 2 x 0.5) / 1600.
	Weighted X = weighted(nuclearFamilies(10));
	EXPECT_NEAR(carrierGapVariance(nuclearFamilies(10), X.Ra_w, X.X_weight.R_weightRounding), 1.0 / 160.0, 1e-15);
	// The identity weighs every sample as the share does: no gap to judge.
	std::vector<double> Ra_even(8, 1.0 / 8.0);
	EXPECT_EQ(carrierGapVariance(symmetricIdentity(8), Ra_even, 1e-16), 0.0);
}

namespace {

struct GapCase {
	const char*           S_what;
	std::vector<uint32_t> Na_carrier;  // samples that carry (founders 4f, 4f+1; children 4f+2, 4f+3)
	double                R_gapVariance;
	const char*           S_reason;    // a piece of the reason, or null for a statistic
};

// CMC on the carriers: a p-value and no reason when S_reason is null, else
// no p-value and a reason that holds S_reason.
void expectCmcVerdict(const std::vector<double>& Ra_carrier, const BurdenSetup& X_setup, const char* S_what,
                      const char* S_reason) {
	std::string  S_why;
	BurdenResult X_res = cmcTest(Ra_carrier.data(), X_setup, &S_why);
	if (!S_reason) {
		EXPECT_TRUE(S_why.empty()) << S_what << ": " << S_why;
		EXPECT_TRUE(X_res.R_pval >= 0.0 && X_res.R_pval <= 1.0) << S_what;
		return;
	}
	EXPECT_TRUE(std::isnan(X_res.R_pval)) << S_what;
	EXPECT_NE(S_why.find(S_reason), std::string::npos) << S_what << ": " << S_why;
}

} // namespace

TEST(CmcCarrierFrequency, CarriersThatTheNullVarianceDoesNotDescribeGiveNoStatistic) {
	const uint32_t      N_fam = 10, n = 4 * N_fam;
	Weighted            X     = weighted(nuclearFamilies(N_fam));
	std::vector<double> Ra_centred(n);
	for (uint32_t i = 0; i < n; i++) Ra_centred[i] = std::sin(1.0 + i);
	BurdenSetup X_setup = burdenSetup(X, Ra_centred);
	const double R_gap       = 1.0 / 160.0;
	std::vector<uint32_t> Na_allButOne, Na_oneAndChildren = {0};
	for (uint32_t i = 1; i < n; i++) (i % 4 < 2 ? Na_allButOne : Na_oneAndChildren).push_back(i);
	// Every founder but one carries and no child: a = 0.95 against a share of
	// 0.475, (0.475 / sqrt(0.95 x 0.05 g)) standard deviations apart.
	const double R_z2 = 0.475 * 0.475 / (0.95 * 0.05);
	const GapCase Xa_case[] = {
		{"three founders and a child (a 0.15, share 0.1)", {0, 4, 9, 2}, R_gap, nullptr},
		{"a founder and its two children (a 0.05, share 0.075)", {0, 2, 3}, R_gap, nullptr},
		{"every founder but one, no child", Na_allButOne, R_gap,
		 "is [0.95] while [0.475] of the samples carry a minor allele, [27.6] standard deviations apart"},
		{"one founder and every child", Na_oneAndChildren, R_gap, "is [0.05] while [0.525] of the samples carry"},
		{"the same gap within the bound", Na_allButOne, R_z2 / (0.99 * R_CMC_GAP_SD * 0.99 * R_CMC_GAP_SD), nullptr},
		{"the same gap just beyond it", Na_allButOne, R_z2 / (1.01 * R_CMC_GAP_SD * 1.01 * R_CMC_GAP_SD),
		 "standard deviations apart by CMC's null variance a (1 - a) Phi (more than 6)"},
		{"the weights of the identity", Na_allButOne, 0.0, nullptr},
	};
	for (const GapCase& X_c : Xa_case) {
		std::vector<double> Ra_carrier(n, 0.0);
		for (uint32_t i : X_c.Na_carrier) Ra_carrier[i] = 1.0;
		X_setup.R_gapVariance = X_c.R_gapVariance;
		expectCmcVerdict(Ra_carrier, X_setup, X_c.S_what, X_c.S_reason);
	}
}

// The pedigree's weights: in nuclear families 1 on each founder and 0 on
// each child, over the 2 f founders; the identity's 1/n, whose gap with the
// share has no variance; an MZ pair is one individual (K^+ of its block
// [1 1; 1 1] is the block / 4), each twin weighing half a sample.
TEST(CmcCarrierFrequency, ThePedigreesWeightsAreThoseOfItsFounders) {
	const PedigreeWeight X_nuclear = pedigreeWeight(nuclearFamilies(10));
	ASSERT_EQ(X_nuclear.Ra_w.size(), 40u);
	for (uint32_t i = 0; i < 40; i++) EXPECT_NEAR(X_nuclear.Ra_w[i], i % 4 < 2 ? 1.0 / 20.0 : 0.0, 1e-15) << i;
	EXPECT_NEAR(X_nuclear.R_gapVariance, 1.0 / 160.0, 1e-15); // as carrierGapVariance of the same weights
	EXPECT_LT(X_nuclear.R_weightRounding, 1e-12);
	const PedigreeWeight X_identity = pedigreeWeight(symmetricIdentity(8));
	for (double R : X_identity.Ra_w) EXPECT_DOUBLE_EQ(R, 1.0 / 8.0);
	EXPECT_EQ(X_identity.R_gapVariance, 0.0);
	RealMatrix X_twins(4, 4, 0.0);
	X_twins.at(0, 0) = X_twins.at(0, 1) = X_twins.at(1, 0) = X_twins.at(1, 1) = 1.0;
	X_twins.at(2, 2) = X_twins.at(3, 3) = 1.0;
	const PedigreeWeight X_mz = pedigreeWeight(symmetricFromDense(X_twins));
	ASSERT_EQ(X_mz.Ra_w.size(), 4u);
	const double Ra_want[] = {1.0 / 6.0, 1.0 / 6.0, 1.0 / 3.0, 1.0 / 3.0};
	for (uint32_t i = 0; i < 4; i++) EXPECT_NEAR(X_mz.Ra_w[i], Ra_want[i], 1e-14) << i;
}

namespace {

// Weights that sum to 1 and weigh founder 0 R_extra more than the
// pedigree's 1/20, and the other 19 founders alike less: a noisy
// relatedness' w about the pedigree's of 10 nuclear families.
std::vector<double> _noisyWeights(double R_extra) {
	std::vector<double> Ra_w(40, 0.0);
	for (uint32_t i = 0; i < 40; i++)
		if (i % 4 < 2) Ra_w[i] = 1.0 / 20.0 - R_extra / 19.0;
	Ra_w[0] = 1.0 / 20.0 + R_extra;
	return Ra_w;
}

} // namespace

// A relatedness with sampling noise about the pedigree: a = w'c moves with
// that noise, a (1 - a) and the statistic with it.  P_CMC is given where the
// pedigree would give it and a (1 - a) lies within 1.1 of a_K (1 - a_K), a_K
// the carriers' frequency by the pedigree's weights, wherever the rounding of
// w may put a.  Carriers: founders 0, 4 and 9 and the child 2, a_K = 3/20
// = 0.15; founder 0's extra weight e makes a = 0.15 + e (1 - 2/19).
TEST(CmcCarrierFrequency, ANoisyRelatednessGivesPCmcWhereThePedigreesWeightsWould) {
	const uint32_t       n = 40;
	const PedigreeWeight X_pedigree = pedigreeWeight(nuclearFamilies(10));
	std::vector<double>  Ra_centred(n);
	for (uint32_t i = 0; i < n; i++) Ra_centred[i] = std::sin(1.0 + i);
	const double R_fK = 0.15 * 0.85;
	// The extra weight that makes a (1 - a) = R_ratio a_K (1 - a_K), a below 1/2.
	auto X_extra = [&](double R_ratio) {
		const double R_a = 0.5 - std::sqrt(0.25 - R_ratio * R_fK);
		return (R_a - 0.15) / (1.0 - 2.0 / 19.0);
	};
	std::vector<double> Ra_some(n, 0.0), Ra_founders(n, 0.0), Ra_everyFounder(n, 0.0);
	for (uint32_t i : {0u, 4u, 9u, 2u}) Ra_some[i] = 1.0;
	for (uint32_t i = 1; i < n; i++) Ra_founders[i] = i % 4 < 2 ? 1.0 : 0.0; // every founder but one, no child
	for (uint32_t i = 0; i < n; i++) Ra_everyFounder[i] = i % 4 < 2 || i == 2 ? 1.0 : 0.0;
	// --hybrid's children weigh a little: 0.001 each, the founders 0.049.
	std::vector<double> Ra_hybrid(n);
	for (uint32_t i = 0; i < n; i++) Ra_hybrid[i] = i % 4 < 2 ? 0.049 : 0.001;
	const struct {
		const char*                S_what;
		const std::vector<double>& Ra_carrier;
		double                     R_extra, R_weightRounding;
		const char*                S_reason;
		const std::vector<double>* Ra_weights; // in place of the extra weight
	} Xa_case[] = {
	    {"the pedigree's weights", Ra_some, 0.0, 0.0, nullptr, nullptr},
	    {"a (1 - a) 1.05 times a_K (1 - a_K)", Ra_some, X_extra(1.05), 0.0, nullptr, nullptr},
	    {"0.96 times", Ra_some, X_extra(0.96), 0.0, nullptr, nullptr},
	    {"1.2 times", Ra_some, X_extra(1.2), 0.0,
	     "is [0.188552], and [0.15] weighted by the pedigree's relatedness K (the identity between unrelated samples), "
	     "K^-1 1 / 1'K^-1 1, about which the relatedness' cells scatter by [0.05]: CMC's null variance a (1 - a) is "
	     "[1.2] times a_K (1 - a_K), beyond a factor of 1.1 either way (0.909 to 1.1), and its statistic with it", nullptr},
	    {"0.8 times", Ra_some, X_extra(0.8), 0.0, "is [0.8] times a_K (1 - a_K), beyond", nullptr},
	    {"1.09 times, and a rounding of w that can take it beyond 1.1", Ra_some, X_extra(1.09), 1e-3,
	     "is [1.09] times a_K (1 - a_K), and the rounding of the relatedness, which moves a by [0.002], can take it "
	     "beyond a factor of 1.1 either way (0.909 to 1.1): its digits do not tell P_CMC", nullptr},
	    {"1.09 times, and a rounding of w within it", Ra_some, X_extra(1.09), 1e-6, nullptr, nullptr},
	    {"carriers that the pedigree's variance does not describe, a = a_K", Ra_founders, 0.0, 0.0,
	     "and [0.95] weighted by the pedigree's relatedness K (the identity between unrelated samples), K^-1 1 / "
	     "1'K^-1 1, about which the relatedness' cells scatter by [0.05], while [0.475] of the samples carry a minor "
	     "allele, [27.6] standard deviations apart by a_K (1 - a_K) K (more than 6)", nullptr},
	    {"every founder by the pedigree, a below 1", Ra_everyFounder, 0.0, 0.0,
	     "is [0.981], and [1] weighted by the pedigree's relatedness K (the identity between unrelated samples), "
	     "K^-1 1 / 1'K^-1 1, about which the relatedness' cells scatter by [0.05]: every one of the samples that "
	     "K^-1 1 weighs (in a pedigree the founders) carries a minor allele, so that a_K (1 - a_K) is 0",
	     &Ra_hybrid},
	};
	for (const auto& X_c : Xa_case) {
		const std::vector<double> Ra_w = X_c.Ra_weights       ? *X_c.Ra_weights
		                                 : X_c.R_extra == 0.0 ? X_pedigree.Ra_w
		                                                      : _noisyWeights(X_c.R_extra);
		BurdenSetup               X_setup;
		X_setup.N_sample                 = n;
		X_setup.Ra_w                     = Ra_w.data();
		X_setup.Ra_yCentred              = Ra_centred.data();
		X_setup.R_scoreVar               = 10.0;
		X_setup.R_weightRounding         = X_c.R_weightRounding;
		X_setup.R_gapVariance            = 1e-12; // the model's variance would call every gap here far
		X_setup.Ra_pedigreeW             = X_pedigree.Ra_w.data();
		X_setup.R_pedigreeWeightRounding = X_pedigree.R_weightRounding;
		X_setup.R_pedigreeGapVariance    = X_pedigree.R_gapVariance;
		X_setup.R_cellNoise              = 0.05;
		expectCmcVerdict(X_c.Ra_carrier, X_setup, X_c.S_what, X_c.S_reason);
	}
}

// Unrelated samples under a GRM: the pedigree's weights are the identity's,
// a_K is the share of the samples that carry, and the gap between them has
// no variance to judge.
TEST(CmcCarrierFrequency, UnrelatedSamplesHoldAToTheShareOfTheCarriers) {
	const uint32_t       n = 10;
	const PedigreeWeight X_pedigree = pedigreeWeight(symmetricIdentity(n));
	std::vector<double>  Ra_centred(n), Ra_carrier(n, 0.0);
	for (uint32_t i = 0; i < n; i++) Ra_centred[i] = std::sin(1.0 + i);
	Ra_carrier[0] = Ra_carrier[3] = Ra_carrier[7] = 1.0; // a share of 0.3: a_K (1 - a_K) = 0.21
	// The carriers weigh e more each and the others 3 e / 7 less: a = 0.3 + 3 e.
	auto X_weights = [&](double R_e) {
		std::vector<double> Ra_w(n, 0.1 - 3.0 * R_e / 7.0);
		for (uint32_t i : {0u, 3u, 7u}) Ra_w[i] = 0.1 + R_e;
		return Ra_w;
	};
	const struct {
		const char* S_what;
		double      R_e;
		const char* S_reason;
	} Xa_case[] = {
	    {"a = 0.315: 1.03 times", 0.005, nullptr},
	    {"a = 0.279: 0.958 times", -0.007, nullptr},
	    {"a = 0.39: 1.13 times", 0.03, "is [0.39], and [0.3] weighted by the pedigree's relatedness"},
	    {"a = 0.15: 0.607 times", -0.05, "is [0.607] times a_K (1 - a_K)"},
	};
	for (const auto& X_c : Xa_case) {
		const std::vector<double> Ra_w = X_weights(X_c.R_e);
		BurdenSetup               X_setup;
		X_setup.N_sample              = n;
		X_setup.Ra_w                  = Ra_w.data();
		X_setup.Ra_yCentred           = Ra_centred.data();
		X_setup.R_scoreVar            = 10.0;
		X_setup.Ra_pedigreeW          = X_pedigree.Ra_w.data();
		X_setup.R_pedigreeGapVariance = X_pedigree.R_gapVariance;
		expectCmcVerdict(Ra_carrier, X_setup, X_c.S_what, X_c.S_reason);
	}
}

TEST(CmcCarrierFrequency, AWeightedFrequencyOutsideZeroToOneIsNoFrequency) {
	// Weights that sum to 1 with two below 0, as the inverse of an estimated
	// relatedness can give.
	const std::vector<double> Ra_w = {0.6, 0.6, -0.1, -0.1, 0.0}, Ra_centred = {0.3, -0.1, 0.4, -0.2, -0.4};
	BurdenSetup               X_setup;
	X_setup.N_sample    = 5;
	X_setup.Ra_w        = Ra_w.data();
	X_setup.Ra_yCentred = Ra_centred.data();
	X_setup.R_scoreVar  = 1.0;
	const struct {
		std::vector<double> Ra_carrier;
		const char*         S_reason;
	} Xa_case[] = {
		{{1, 1, 0, 0, 0}, "is [1.2], outside 0 to 1: the relatedness weighs [2] samples below 0 (their weights sum to [-0.2])"},
		{{0, 0, 1, 1, 0}, "is [-0.2], outside 0 to 1"},
		{{1, 0, 1, 0, 0}, nullptr}, // a = 0.5
	};
	for (const auto& X_c : Xa_case) {
		std::string  S_why;
		BurdenResult X_res = cmcTest(X_c.Ra_carrier.data(), X_setup, &S_why);
		if (!X_c.S_reason) {
			EXPECT_TRUE(S_why.empty()) << S_why;
			EXPECT_FALSE(std::isnan(X_res.R_pval));
			continue;
		}
		EXPECT_TRUE(std::isnan(X_res.R_pval));
		EXPECT_NE(S_why.find(X_c.S_reason), std::string::npos) << S_why;
	}
}

}  // namespace TESSIR_TEST_FILE
