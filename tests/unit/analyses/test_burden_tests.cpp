// The per-gene genotype matrix and the burden tests (CMC, collapsing,
// PEDCMC) against tests/data/genetests/make_fixtures.R: closed forms under
// independence (n r^2, (n - 1) r^2), R's chisq.test, fisher.test and the
// pseudo-inverse Hotelling form in families.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analyses/genetest/burden_tests.h"
#include "analyses/genetest/gene_matrix.h"
#include "genetest_fixture.h"
#include "stat/hypothesis_tests.h"

namespace TESSIR_TEST_FILE {

using namespace genetest;

namespace {

const double R_TOL = 1e-11;

std::vector<double> carriersOf(const Dataset& X) { return carrierVector(X.gene()); }

BurdenTerms termsOf(const Dataset& X, const std::string& S_name) {
	return burdenTerms(X.Ra_phi, X.Ra_w, expected(S_name, "c"), X.Ra_y.data());
}

// A gene over n samples given as one string of codes per variant ('m' = missing).
GeneGenotypes geneOf(const std::vector<std::string>& Sa_rows, const std::vector<double>& Ra_maf) {
	std::vector<int8_t> Na_code;
	for (const std::string& S : Sa_rows)
		for (char C : S) Na_code.push_back(C == 'm' ? N_GENO_MISSING : (int8_t)(C - '0'));
	return makeGeneGenotypes(Na_code.data(), Ra_maf.data(), (uint32_t)Sa_rows.size(),
	                         (uint32_t)Sa_rows[0].size());
}

} // namespace

// ---- per-gene genotype matrix -------------------------------------------------------------

TEST(GeneMatrix, CountsMinorAllelesSingletonsAndImputedGenotypes) {
	Dataset       X      = loadDataset("indep");
	GeneGenotypes X_gene = X.gene();
	for (uint32_t v = 0; v < X.N_variant; v++)
		EXPECT_EQ(X_gene.Na_mac[v], expected("indep", "mac" + std::to_string(v + 1))) << v;
	// The totals over the variants, as gene.res reports them.
	uint32_t N_mac = 0, N_singleton = 0, N_imputed = 0;
	for (uint32_t v = 0; v < X.N_variant; v++) {
		N_mac += X_gene.Na_mac[v];
		N_singleton += X_gene.Na_mac[v] == 1;
		N_imputed += X_gene.Na_missing[v];
	}
	EXPECT_EQ(N_mac, expected("indep", "mac"));
	EXPECT_EQ(N_singleton, expected("indep", "singletons"));
	EXPECT_EQ(N_imputed, expected("indep", "imputed"));
}

TEST(GeneMatrix, MissingGenotypesTakeTwiceTheFrequencyInValuesAndBurdenButMakeNoCarrier) {
	GeneGenotypes X = geneOf({"0m12", "00m1"}, {0.1, 0.25});
	EXPECT_EQ(X.Na_missing, (std::vector<uint32_t>{1, 1}));
	EXPECT_EQ(X.Na_mac[0], 3u);
	EXPECT_EQ(X.Na_mac[1], 1u);
	EXPECT_DOUBLE_EQ(X.values(0)[1], 0.2);
	EXPECT_DOUBLE_EQ(X.values(1)[2], 0.5);
	EXPECT_EQ(carrierVector(X), (std::vector<double>{0, 0, 1, 1}));
	std::vector<double> Ra_w = {2.0, 10.0};
	std::vector<double> Ra_b = burdenVector(X, Ra_w.data());
	EXPECT_DOUBLE_EQ(Ra_b[0], 0.0);
	EXPECT_DOUBLE_EQ(Ra_b[1], 0.4);
	EXPECT_DOUBLE_EQ(Ra_b[2], 2.0 + 5.0);
	EXPECT_DOUBLE_EQ(Ra_b[3], 4.0 + 10.0);
}

TEST(GeneMatrix, ACodeOutsideTheGenotypeCodesHalts) {
	std::vector<int8_t> Na_code = {0, 1, 3};
	double              R_maf   = 0.1;
	EXPECT_EXIT(makeGeneGenotypes(Na_code.data(), &R_maf, 1, 3), ::testing::ExitedWithCode(1), "Invalid genotype code 3");
}

// ---- CMC and collapsing -------------------------------------------------------------------

TEST(BurdenTests, UnrelatedSamplesGiveTheClosedFormsOfCmcAndCollapsing) {
	Dataset             X       = loadDataset("indep");
	BurdenTerms         X_terms = termsOf(X, "indep");
	GeneGenotypes       X_gene  = X.gene();
	std::vector<double> Ra_one(X.N_variant, 1.0);

	BurdenResult X_cmc = cmcTest(carriersOf(X).data(), X_terms.setup());
	EXPECT_TRUE(near(X_cmc.R_stat, expected("indep", "cmc_stat"), R_TOL));
	EXPECT_TRUE(near(X_cmc.R_pval, expected("indep", "cmc_p"), R_TOL));
	EXPECT_TRUE(std::isnan(X_cmc.R_score));

	BurdenResult X_unit = collapsingTest(burdenVector(X_gene, Ra_one.data()).data(), X_terms.setup());
	EXPECT_TRUE(near(X_unit.R_stat, expected("indep", "clp_stat_unit"), R_TOL));

	BurdenResult X_clp = collapsingTest(burdenVector(X_gene, X.Ra_weight.data()).data(), X_terms.setup());
	EXPECT_TRUE(near(X_clp.R_stat, expected("indep", "clp_stat"), R_TOL));
	EXPECT_TRUE(near(X_clp.R_pval, expected("indep", "clp_p"), R_TOL));
	EXPECT_TRUE(near(X_clp.R_score, expected("indep", "clp_score"), R_TOL));
}

TEST(BurdenTests, FamiliesUseTheRelatednessThroughTheSetUpTerms) {
	Dataset     X       = loadDataset("family");
	BurdenTerms X_terms = termsOf(X, "family");
	BurdenResult X_cmc  = cmcTest(carriersOf(X).data(), X_terms.setup());
	EXPECT_TRUE(near(X_cmc.R_stat, expected("family", "cmc_stat"), 1e-9));
	EXPECT_TRUE(near(X_cmc.R_pval, expected("family", "cmc_p"), 1e-9));
	BurdenResult X_clp = collapsingTest(burdenVector(X.gene(), X.Ra_weight.data()).data(), X_terms.setup());
	EXPECT_TRUE(near(X_clp.R_stat, expected("family", "clp_stat"), 1e-9));
	EXPECT_TRUE(near(X_clp.R_pval, expected("family", "clp_p"), 1e-9));
	EXPECT_TRUE(near(X_clp.R_score, expected("family", "clp_score"), 1e-9));
}

TEST(BurdenTests, CmcCannotBeFormedWithoutCarriersOrWhenEverySampleCarries) {
	Dataset     X       = loadDataset("indep");
	BurdenTerms X_terms = termsOf(X, "indep");
	for (double R_c : {0.0, 1.0}) {
		std::vector<double> Ra_carrier(X.N_sample, R_c);
		BurdenResult        X_res = cmcTest(Ra_carrier.data(), X_terms.setup());
		EXPECT_TRUE(std::isnan(X_res.R_stat)) << R_c;
		EXPECT_TRUE(std::isnan(X_res.R_pval)) << R_c;
	}
}

TEST(BurdenTests, CollapsingCannotBeFormedForAConstantBurdenOrAConstantPhenotype) {
	Dataset             X       = loadDataset("indep");
	BurdenTerms         X_terms = termsOf(X, "indep");
	std::vector<double> Ra_flat(X.N_sample, 2.0);
	EXPECT_TRUE(std::isnan(collapsingTest(Ra_flat.data(), X_terms.setup()).R_pval));
	std::vector<double> Ra_yFlat(X.N_sample, 3.0);
	BurdenTerms         X_flat = burdenTerms(X.Ra_phi, X.Ra_w, expected("indep", "c"), Ra_yFlat.data());
	std::vector<double> Ra_b   = burdenVector(X.gene(), X.Ra_weight.data());
	EXPECT_TRUE(std::isnan(collapsingTest(Ra_b.data(), X_flat.setup()).R_pval));
	EXPECT_TRUE(std::isnan(cmcTest(carriersOf(X).data(), X_flat.setup()).R_pval));
}

// x / sd(x) does not depend on the scale of the burden: weights of huge or
// tiny size (times 1e160, a burden whose squares overflow to infinity, once
// gave STAT 0 and P 1) give the statistic of the weights rescaled to unit
// size; a power of two gives the same bits.
TEST(BurdenTests, CollapsingDoesNotDependOnTheScaleOfTheWeights) {
	for (const char* S_name : {"indep", "family"}) {
		Dataset             X       = loadDataset(S_name);
		BurdenTerms         X_terms = termsOf(X, S_name);
		std::vector<double> Ra_b    = burdenVector(X.gene(), X.Ra_weight.data());
		BurdenResult        X_unit  = collapsingTest(Ra_b.data(), X_terms.setup());
		ASSERT_FALSE(std::isnan(X_unit.R_pval)) << S_name;
		for (double R_c : {1e160, 1e300, 1e-160, 1e-300, 1e-315, std::ldexp(1.0, 900), std::ldexp(1.0, -1000)}) {
			SCOPED_TRACE(std::string(S_name) + " times " + std::to_string(R_c));
			std::vector<double> Ra_w = X.Ra_weight;
			for (double& R_w : Ra_w) R_w *= R_c;
			BurdenResult X_res = collapsingTest(burdenVector(X.gene(), Ra_w.data()).data(), X_terms.setup());
			bool         B_two = std::ldexp(1.0, std::ilogb(R_c)) == R_c && R_c > 1e-300;
			if (B_two) {
				EXPECT_EQ(X_res.R_stat, X_unit.R_stat);
				EXPECT_EQ(X_res.R_pval, X_unit.R_pval);
				EXPECT_EQ(X_res.R_score, X_unit.R_score);
			} else {
				// Only the rounding of each product w c (subnormal at 1e-315) differs.
				double R_tol = R_c < 1e-300 ? 1e-6 : 1e-12;
				EXPECT_TRUE(near(X_res.R_stat, X_unit.R_stat, R_tol)) << X_res.R_stat << " vs " << X_unit.R_stat;
				EXPECT_TRUE(near(X_res.R_pval, X_unit.R_pval, R_tol)) << X_res.R_pval << " vs " << X_unit.R_pval;
				EXPECT_TRUE(near(X_res.R_score, X_unit.R_score, R_tol)) << X_res.R_score << " vs " << X_unit.R_score;
			}
		}
		// A burden beyond the range of a number has no statistic, not P 1.
		std::vector<double> Ra_inf = Ra_b;
		Ra_inf[1]                  = HUGE_VAL;
		EXPECT_TRUE(std::isnan(collapsingTest(Ra_inf.data(), X_terms.setup()).R_pval)) << S_name;
	}
}

// A phenotype variance beyond the range of a number gives no statistic (it
// once let T^2 / infinity = 0 through, a confident P of 1).
TEST(BurdenTests, AnInfinitePhenotypeVarianceGivesNoStatistic) {
	Dataset             X       = loadDataset("indep");
	BurdenTerms         X_terms = termsOf(X, "indep");
	BurdenSetup         X_setup = X_terms.setup();
	X_setup.R_scoreVar          = HUGE_VAL;
	std::vector<double> Ra_b    = burdenVector(X.gene(), X.Ra_weight.data());
	EXPECT_TRUE(std::isnan(collapsingTest(Ra_b.data(), X_setup).R_pval));
	EXPECT_TRUE(std::isnan(cmcTest(carriersOf(X).data(), X_setup).R_pval));
}

TEST(BurdenTests, ASampleOutsideTheUsableMaskDoesNotEnter) {
	Dataset              X       = loadDataset("indep");
	BurdenTerms          X_terms = termsOf(X, "indep");
	std::vector<uint8_t> Ba_all(X.N_sample, 1), Ba_some(X.N_sample, 1);
	std::vector<double>  Ra_c = carriersOf(X), Ra_b = burdenVector(X.gene(), X.Ra_weight.data());
	EXPECT_EQ(cmcTest(Ra_c.data(), X_terms.setup(Ba_all.data())).R_stat, cmcTest(Ra_c.data(), X_terms.setup()).R_stat);
	EXPECT_EQ(collapsingTest(Ra_b.data(), X_terms.setup(Ba_all.data())).R_stat,
	          collapsingTest(Ra_b.data(), X_terms.setup()).R_stat);
	// With sample 3 left out, its values change nothing; with it in, they do.
	Ba_some[3]                    = 0;
	std::vector<double> Ra_c2     = Ra_c, Ra_b2 = Ra_b;
	Ra_c2[3]                      = 1.0 - Ra_c[3];
	Ra_b2[3]                      = 40.0;
	EXPECT_EQ(cmcTest(Ra_c.data(), X_terms.setup(Ba_some.data())).R_stat,
	          cmcTest(Ra_c2.data(), X_terms.setup(Ba_some.data())).R_stat);
	EXPECT_EQ(collapsingTest(Ra_b.data(), X_terms.setup(Ba_some.data())).R_stat,
	          collapsingTest(Ra_b2.data(), X_terms.setup(Ba_some.data())).R_stat);
	EXPECT_NE(cmcTest(Ra_c.data(), X_terms.setup()).R_stat, cmcTest(Ra_c2.data(), X_terms.setup()).R_stat);
	EXPECT_NE(collapsingTest(Ra_b.data(), X_terms.setup()).R_stat,
	          collapsingTest(Ra_b2.data(), X_terms.setup()).R_stat);
}

// ---- PEDCMC -------------------------------------------------------------------------------

namespace {

struct PedcmcCase {
	const char* S_dataset;
	const char* S_prefix; // key prefix in expected.tsv
	double      R_rareMaf;
	ePedcmcKind N_kind;
};

} // namespace

TEST(Pedcmc, MatchesTheReferenceForHotellingChiSquareAndFisherForms) {
	const PedcmcCase Xa_cases[] = {
		{"family", "pedcmc0.1_", 0.1, PEDCMC_NON2X2},       // two common columns and the rare one
		{"family", "pedcmc0_", 0.0, PEDCMC_NON2X2},         // five common columns
		{"family", "pedcmc0.5_", 0.5, PEDCMC_FISHER_2X2},   // every variant rare, small table
		{"pedcmc2x2", "pedcmc_", 0.1, PEDCMC_CHISQ_2X2},    // unrelated, expected counts of 5 and more
	};
	for (const PedcmcCase& c : Xa_cases) {
		SCOPED_TRACE(std::string(c.S_dataset) + " " + c.S_prefix);
		Dataset      X       = loadDataset(c.S_dataset);
		auto         e       = [&](const char* S_key) { return expected(c.S_dataset, std::string(c.S_prefix) + S_key); };
		double       R_scale = pedcmcScale(X.phi(), X.Ra_status.data(), X.N_sample);
		EXPECT_TRUE(near(R_scale, e("h"), 1e-12));
		PedcmcResult X_res = pedcmcTest(X.gene(), X.Ra_status.data(), c.R_rareMaf, R_scale);
		EXPECT_EQ(X_res.N_kind, c.N_kind);
		EXPECT_EQ(X_res.N_kind, (ePedcmcKind)e("kind"));
		EXPECT_EQ(X_res.N_df, e("df"));
		EXPECT_EQ(X_res.N_caseMajor, e("caMa"));
		EXPECT_EQ(X_res.N_ctrlMajor, e("ctMa"));
		EXPECT_EQ(X_res.N_caseMinor, e("caMi"));
		EXPECT_EQ(X_res.N_ctrlMinor, e("ctMi"));
		EXPECT_EQ(X_res.N_common, e("common"));
		EXPECT_EQ(X_res.N_rare, e("rare"));
		EXPECT_TRUE(near(X_res.R_stat, e("stat"), 1e-9)) << X_res.R_stat << " vs " << e("stat");
		EXPECT_TRUE(near(X_res.R_pval, e("p"), 1e-9)) << X_res.R_pval << " vs " << e("p");
	}
}

TEST(Pedcmc, UnrelatedSamplesGiveYatesChiSquareOnOneDegreeOfFreedom) {
	// Under independence e'Phi e equals f, so the statistic is the 2 x 2
	// chi-square itself and its p-value the one-df tail.
	Dataset      X       = loadDataset("pedcmc2x2");
	double       R_scale = pedcmcScale(nullptr, X.Ra_status.data(), X.N_sample);
	PedcmcResult X_res   = pedcmcTest(X.gene(), X.Ra_status.data(), 0.1, R_scale);
	int32_t      B_fisher;
	double       R_X = chisq2x2(X_res.N_caseMinor, X_res.N_ctrlMinor, X_res.N_caseMajor, X_res.N_ctrlMajor, true,
	                            &B_fisher);
	ASSERT_EQ(B_fisher, 0);
	EXPECT_NEAR(X_res.R_stat, R_X, 1e-12);
	EXPECT_NEAR(X_res.R_pval, chisqPval(R_X, 1.0), 1e-12);
	EXPECT_EQ(X_res.N_df, 1);
}

TEST(Pedcmc, FewerThanTwoCasesOrControlsIsNotFormed) {
	Dataset X = loadDataset("family");
	for (double R_keep : {1.0, 0.0}) {
		// Only one sample of status R_keep remains; the others of that status become missing.
		std::vector<double> Ra_status = X.Ra_status;
		bool                B_seen    = false;
		for (double& R_s : Ra_status)
			if (R_s == R_keep) {
				if (B_seen) R_s = -9.0;
				B_seen = true;
			}
		double       R_scale = pedcmcScale(X.phi(), Ra_status.data(), X.N_sample);
		PedcmcResult X_res   = pedcmcTest(X.gene(), Ra_status.data(), 0.1, R_scale);
		EXPECT_EQ(X_res.N_kind, PEDCMC_NOT_FORMED) << R_keep;
		EXPECT_STREQ(pedcmcKindName(X_res.N_kind), "NA");
		EXPECT_EQ(X_res.N_df, -1);
		EXPECT_TRUE(std::isnan(X_res.R_stat));
		EXPECT_TRUE(std::isnan(X_res.R_pval));
		EXPECT_EQ(X_res.N_caseMajor + X_res.N_caseMinor, R_keep == 1.0 ? 1u : 12u);
	}
}

TEST(Pedcmc, AMissingGenotypeMakesACarrierAtACommonVariantOnly) {
	// Sample 0 has only a missing common genotype, sample 1 only a missing
	// rare one; samples 2 and 3 carry nothing.
	GeneGenotypes       X_gene    = geneOf({"m000" "0100", "0m00" "1000"}, {0.2, 0.01});
	std::vector<double> Ra_status = {1, 1, 1, 0, 0, 0, 0, 1};
	PedcmcResult        X_res     = pedcmcTest(X_gene, Ra_status.data(), 0.05, 1.0);
	EXPECT_EQ(X_res.N_common, 1u);
	EXPECT_EQ(X_res.N_rare, 1u);
	// Carriers: sample 0 (missing common), 4 (rare observed), 5 (common observed).
	EXPECT_EQ(X_res.N_caseMinor, 1u);
	EXPECT_EQ(X_res.N_ctrlMinor, 2u);
	EXPECT_EQ(X_res.N_caseMajor, 3u);
	EXPECT_EQ(X_res.N_ctrlMajor, 2u);
}

TEST(Pedcmc, KindNames) {
	EXPECT_STREQ(pedcmcKindName(PEDCMC_CHISQ_2X2), "2x2chisq");
	EXPECT_STREQ(pedcmcKindName(PEDCMC_FISHER_2X2), "2x2fisher");
	EXPECT_STREQ(pedcmcKindName(PEDCMC_NON2X2), "non2x2");
	EXPECT_STREQ(pedcmcKindName(PEDCMC_NOT_FORMED), "NA");
}

TEST(Pedcmc, TheScaleIsTheQuadraticFormOverUsableSamplesOnly) {
	// e'Phi e with e = status - (cases / usable) on the usable samples and 0
	// elsewhere; the bilinear form e'Phi m with the usable mask m would be 0
	// for Phi = I, since e sums to 0.
	std::vector<double>              Ra_status = {1, 0, -9, 1};
	std::vector<std::vector<double>> Ra_phi(4, std::vector<double>(4, 0.25));
	for (int i = 0; i < 4; i++) Ra_phi[i][i] = 1.0;
	Ra_phi[0][3] = Ra_phi[3][0] = 0.5;
	std::vector<const double*> Ra_rows = {Ra_phi[0].data(), Ra_phi[1].data(), Ra_phi[2].data(), Ra_phi[3].data()};
	// p = 2/3: e = (1/3, -2/3, 0, 1/3).
	double e[4] = {1.0 / 3, -2.0 / 3, 0.0, 1.0 / 3}, R_h = 0.0;
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++) R_h += e[i] * Ra_phi[i][j] * e[j];
	EXPECT_NEAR(pedcmcScale(Ra_rows.data(), Ra_status.data(), 4), R_h, 1e-15);
	EXPECT_NEAR(pedcmcScale(nullptr, Ra_status.data(), 4), 1.0 / 9 + 4.0 / 9 + 1.0 / 9, 1e-15);
}

TEST(Pedcmc, DesignColumnsThatDoNotVaryLeaveNothingToTest) {
	// Two common variants, neither carried by a usable sample (the only
	// carrier's phenotype is missing): the pooled covariance has rank 0.
	GeneGenotypes       X_gene    = geneOf({"000001", "000001"}, {0.2, 0.3});
	std::vector<double> Ra_status = {1, 1, 0, 0, 1, -9};
	double              R_scale   = pedcmcScale(nullptr, Ra_status.data(), 6);
	PedcmcResult        X_res     = pedcmcTest(X_gene, Ra_status.data(), 0.01, R_scale);
	EXPECT_EQ(X_res.N_kind, PEDCMC_NON2X2);
	EXPECT_EQ(X_res.N_df, 0);
	EXPECT_TRUE(std::isnan(X_res.R_stat));
	EXPECT_TRUE(std::isnan(X_res.R_pval));
	EXPECT_EQ(X_res.N_caseMajor, 3u);
	EXPECT_EQ(X_res.N_ctrlMajor, 2u);
}

}  // namespace TESSIR_TEST_FILE
