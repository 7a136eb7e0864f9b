// KBAC and the weighted-sum test against the R implementation of the same
// definitions in tests/data/genetests (common.R), which reads the same
// permuted case sets (perm.sets.tsv); and the case-set draws with the C
// library generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "analyses/genetest/permutation_tests.h"
#include "genetest_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace genetest;

namespace {

CaseSets setsFromFixture() {
	CaseSets X;
	X.N_usable = 40;
	for (const auto& r : readTable("perm.sets.tsv", false)) {
		X.N_case = (uint32_t)r.size();
		for (const std::string& S : r) X.Na_pos.push_back((uint32_t)std::stoul(S));
		X.N_perm++;
	}
	return X;
}

// A gene over n samples from one string of codes per variant ('m' = missing).
GeneGenotypes geneOf(const std::vector<std::string>& Sa_rows) {
	std::vector<int8_t> Na_code;
	for (const std::string& S : Sa_rows)
		for (char C : S) Na_code.push_back(C == 'm' ? N_GENO_MISSING : (int8_t)(C - '0'));
	std::vector<double> Ra_maf(Sa_rows.size(), 0.05);
	return makeGeneGenotypes(Na_code.data(), Ra_maf.data(), (uint32_t)Sa_rows.size(), (uint32_t)Sa_rows[0].size());
}

} // namespace

// ---- case sets ---------------------------------------------------------------------------

TEST(CaseSets, DrawDistinctUsablePositionsWithTheCLibraryGenerator) {
	std::vector<double> Ra_status = {1, 0, -9, 1, 0, 0, 1, -9, 0, 1};
	srand(4242);
	CaseSets X = drawCaseSets(Ra_status.data(), (uint32_t)Ra_status.size(), 50);
	EXPECT_EQ(X.N_usable, 8u);
	EXPECT_EQ(X.N_case, 4u);
	EXPECT_EQ(X.N_perm, 50u);
	ASSERT_EQ(X.Na_pos.size(), 200u);
	for (uint32_t b = 0; b < X.N_perm; b++) {
		std::set<uint32_t> Na_seen(X.set(b), X.set(b) + X.N_case);
		EXPECT_EQ(Na_seen.size(), 4u) << b;
		EXPECT_LT(*Na_seen.rbegin(), 8u) << b;
	}
	// Each position is rand() % 8, drawn again while already taken.
	srand(4242);
	std::vector<uint32_t> Na_expect;
	for (int b = 0; b < 50; b++) {
		std::set<uint32_t> Na_taken;
		while (Na_taken.size() < 4) {
			uint32_t N_pos = (uint32_t)rand() % 8;
			if (Na_taken.insert(N_pos).second) Na_expect.push_back(N_pos);
		}
	}
	EXPECT_EQ(X.Na_pos, Na_expect);
}

TEST(CaseSets, AGeneratorOfItsOwnDrawsTheSameWayAndOnlyFromItsState) {
	std::vector<double> Ra_status = {1, 0, -9, 1, 0, 0, 1, -9, 0, 1};
	std::mt19937        X_a(77), X_b(77), X_c(78), X_ref(77);
	srand(1);
	CaseSets X = drawCaseSets(Ra_status.data(), 10, 50, X_a);
	srand(2); // the C library generator plays no part
	EXPECT_EQ(drawCaseSets(Ra_status.data(), 10, 50, X_b).Na_pos, X.Na_pos);
	EXPECT_NE(drawCaseSets(Ra_status.data(), 10, 50, X_c).Na_pos, X.Na_pos);
	std::vector<uint32_t> Na_expect;
	for (int b = 0; b < 50; b++) {
		std::set<uint32_t> Na_taken;
		while (Na_taken.size() < 4) {
			uint32_t N_pos = (uint32_t)X_ref() % 8;
			if (Na_taken.insert(N_pos).second) Na_expect.push_back(N_pos);
		}
	}
	EXPECT_EQ(X.Na_pos, Na_expect);
}

TEST(CaseSets, WithoutCasesTheSetsAreEmpty) {
	std::vector<double> Ra_status = {0, 0, -9};
	CaseSets            X         = drawCaseSets(Ra_status.data(), 3, 10);
	EXPECT_EQ(X.N_case, 0u);
	EXPECT_EQ(X.N_perm, 10u);
	EXPECT_TRUE(X.Na_pos.empty());
}

// ---- against the R implementation ----------------------------------------------------------

TEST(Kbac, MatchesTheReferenceOneAndTwoSidedWithTheSameCaseSets) {
	Dataset  X      = loadDataset("perm");
	CaseSets X_sets = setsFromFixture();
	ASSERT_EQ(X_sets.N_perm, 200u);
	for (bool B_two : {false, true}) {
		KbacSettings X_set;
		X_set.B_twoSided        = B_two;
		PermutationResult X_res = kbacTest(X.gene(), X.Ra_status.data(), X_set, X_sets);
		std::string       S_key = B_two ? "kbac2_" : "kbac1_";
		EXPECT_TRUE(near(X_res.R_stat, expected("perm", S_key + "stat"), 1e-12)) << X_res.R_stat;
		EXPECT_DOUBLE_EQ(X_res.R_pval, expected("perm", S_key + "p")) << B_two;
	}
}

TEST(WeightedSum, MatchesTheReferenceWithTheSameCaseSets) {
	Dataset           X     = loadDataset("perm");
	PermutationResult X_res = weightedSumTest(X.gene(), X.Ra_status.data(), setsFromFixture());
	EXPECT_TRUE(near(X_res.R_stat, expected("perm", "wsum_stat"), 1e-10)) << X_res.R_stat;
	EXPECT_TRUE(near(X_res.R_pval, expected("perm", "wsum_p"), 1e-10)) << X_res.R_pval;
}

// ---- properties -------------------------------------------------------------------------

TEST(Kbac, PValueIsAMultipleOfOneOver1001AndReproducibleWithTheSeed) {
	Dataset       X      = loadDataset("perm");
	GeneGenotypes X_gene = X.gene();
	srand(99);
	CaseSets          X_a = drawCaseSets(X.Ra_status.data(), X.N_sample);
	PermutationResult X_1 = kbacTest(X_gene, X.Ra_status.data(), KbacSettings(), X_a);
	srand(99);
	CaseSets          X_b = drawCaseSets(X.Ra_status.data(), X.N_sample);
	PermutationResult X_2 = kbacTest(X_gene, X.Ra_status.data(), KbacSettings(), X_b);
	EXPECT_EQ(X_a.Na_pos, X_b.Na_pos);
	EXPECT_EQ(X_1.R_pval, X_2.R_pval);
	double R_hits = X_1.R_pval * 1001.0;
	EXPECT_NEAR(R_hits, std::round(R_hits), 1e-9);
	EXPECT_GE(X_1.R_pval, 1.0 / 1001.0);
	EXPECT_LE(X_1.R_pval, 1.0);
	EXPECT_EQ(weightedSumTest(X_gene, X.Ra_status.data(), X_a).R_stat,
	          weightedSumTest(X_gene, X.Ra_status.data(), X_b).R_stat);
}

TEST(Kbac, AGeneWithoutCarriersHasPValueOne) {
	std::vector<double> Ra_status = {1, 1, 0, 0, 1, 0};
	GeneGenotypes       X_gene    = geneOf({"000000", "0m0000"});
	srand(3);
	CaseSets          X_sets = drawCaseSets(Ra_status.data(), 6);
	PermutationResult X_res  = kbacTest(X_gene, Ra_status.data(), KbacSettings(), X_sets);
	EXPECT_EQ(X_res.R_pval, 1.0);
	EXPECT_EQ(X_res.R_stat, 0.0);
	// The weighted sum has nothing to rank.
	EXPECT_TRUE(std::isnan(weightedSumTest(X_gene, Ra_status.data(), X_sets).R_pval));
}

TEST(Kbac, WithoutCasesOrWithoutControlsTheStatisticCannotBeFormed) {
	GeneGenotypes X_gene = geneOf({"120010"});
	for (double R_s : {0.0, 1.0}) {
		std::vector<double> Ra_status(6, R_s);
		Ra_status[2]            = -9;
		CaseSets          X_set = drawCaseSets(Ra_status.data(), 6);
		PermutationResult X_k   = kbacTest(X_gene, Ra_status.data(), KbacSettings(), X_set);
		EXPECT_TRUE(std::isnan(X_k.R_pval)) << R_s;
		EXPECT_TRUE(std::isnan(X_k.R_stat)) << R_s;
		EXPECT_TRUE(std::isnan(weightedSumTest(X_gene, Ra_status.data(), X_set).R_pval)) << R_s;
	}
}

TEST(Kbac, PatternsAreTheExactGenotypeVectors) {
	// One case and one control carry different patterns, the others are
	// wild type: two patterns of one sample each give K = 1/2 - 1/2 * 1/2;
	// one merged pattern of two samples would give K = 0.
	std::vector<double> Ra_status = {1, 0, 1, 0};
	CaseSets            X_none;
	X_none.N_usable = 4;
	X_none.N_case   = 2;
	const std::vector<std::vector<std::string>> Xa_genes = {
		{"1200"},                                             // heterozygous against homozygous
		{std::string(4, '0'), "1100"},                        // same variant, same code: one pattern
	};
	EXPECT_DOUBLE_EQ(kbacTest(geneOf(Xa_genes[0]), Ra_status.data(), KbacSettings(), X_none).R_stat, 0.25);
	EXPECT_DOUBLE_EQ(kbacTest(geneOf(Xa_genes[1]), Ra_status.data(), KbacSettings(), X_none).R_stat, 0.0);
	// Patterns that differ only past the twentieth variant stay apart.
	std::vector<std::string> Sa_wide(30, "0000");
	Sa_wide[0]  = "1100";
	Sa_wide[24] = "1000";
	Sa_wide[27] = "0100";
	EXPECT_DOUBLE_EQ(kbacTest(geneOf(Sa_wide), Ra_status.data(), KbacSettings(), X_none).R_stat, 0.25);
}

TEST(Kbac, PermutedStatisticsEqualToTheObservedOneCount) {
	// Every permutation of a gene where all samples share one pattern gives
	// the observed statistic: the p-value is 1.
	std::vector<double> Ra_status = {1, 0, 1, 0, 1, 0};
	GeneGenotypes       X_gene    = geneOf({"111111"});
	srand(5);
	PermutationResult X_res = kbacTest(X_gene, Ra_status.data(), KbacSettings(), drawCaseSets(Ra_status.data(), 6));
	EXPECT_EQ(X_res.R_pval, 1.0);
}

TEST(Kbac, AdaptiveStopEndsANullGeneAfter5000PermutationsWhenAlphaIsBelowOne) {
	Dataset X = loadDataset("perm");
	srand(17);
	CaseSets     X_sets = drawCaseSets(X.Ra_status.data(), X.N_sample, 6000);
	KbacSettings X_adaptive, X_full;
	X_full.R_alpha = 1.0;
	// A gene without association: the variants not enriched in cases.
	GeneGenotypes     X_gene = X.gene({3, 4, 5});
	PermutationResult X_stop = kbacTest(X_gene, X.Ra_status.data(), X_adaptive, X_sets);
	PermutationResult X_all  = kbacTest(X_gene, X.Ra_status.data(), X_full, X_sets);
	ASSERT_GT(X_all.R_pval, 0.2);
	EXPECT_NEAR(X_stop.R_pval * 5001.0, std::round(X_stop.R_pval * 5001.0), 1e-8);
	EXPECT_NEAR(X_all.R_pval * 6001.0, std::round(X_all.R_pval * 6001.0), 1e-8);
}

TEST(WeightedSum, TiedScoresShareTheirMeanRank) {
	// Four cases and four controls; only sample 0 (a case) carries a
	// minor allele.  Every permutation puts the carrier among the cases or
	// not: the rank sums are two values, and the observed one is the larger.
	std::vector<double> Ra_status = {1, 1, 1, 1, 0, 0, 0, 0};
	GeneGenotypes       X_gene    = geneOf({"10000000"});
	srand(8);
	CaseSets          X_sets = drawCaseSets(Ra_status.data(), 8);
	PermutationResult X_res  = weightedSumTest(X_gene, Ra_status.data(), X_sets);
	// Non-carriers share rank 4; the carrier has rank 8.
	double R_with = 8 + 3 * 4.0, R_without = 4 * 4.0;
	double R_sum = 0.0, R_ss = 0.0;
	std::vector<double> Ra_t;
	for (uint32_t b = 0; b < X_sets.N_perm; b++) {
		bool B_in = false;
		for (uint32_t c = 0; c < 4; c++) B_in = B_in || X_sets.set(b)[c] == 0;
		Ra_t.push_back(B_in ? R_with : R_without);
		R_sum += Ra_t.back();
	}
	double R_mean = R_sum / Ra_t.size();
	for (double t : Ra_t) R_ss += (t - R_mean) * (t - R_mean);
	double R_z = (R_with - R_mean) / std::sqrt(R_ss / (Ra_t.size() - 1));
	EXPECT_NEAR(X_res.R_stat, R_z, 1e-12);
}

TEST(PermutationTests, CaseSetsOfOtherSamplesHalt) {
	Dataset  X      = loadDataset("perm");
	CaseSets X_sets = setsFromFixture();
	X_sets.N_usable = 41;
	EXPECT_EXIT(kbacTest(X.gene(), X.Ra_status.data(), KbacSettings(), X_sets), ::testing::ExitedWithCode(1),
	            "do not match");
}

TEST(Kbac, StatisticsEqualUpToTheSummationOrderCountAsTies) {
	// Twelve carriers, each with a pattern of its own: the statistic depends
	// only on how many carriers are cases, summed in pattern order.  A
	// permutation with as many carrier cases as observed ties with it, in
	// whatever order its terms were added.
	const uint32_t           N = 24;
	std::vector<std::string> Sa_rows(12, std::string(N, '0'));
	for (uint32_t v = 0; v < 12; v++) Sa_rows[v][2 * v] = '1';
	std::vector<double> Ra_status(N);
	for (uint32_t i = 0; i < N; i++) Ra_status[i] = (i % 4 == 0 || i % 4 == 1) ? 1.0 : 0.0;
	srand(2024);
	CaseSets X_sets = drawCaseSets(Ra_status.data(), N);
	// Carriers are the even samples; 6 of them are cases.
	uint32_t N_expect = 0;
	for (uint32_t b = 0; b < X_sets.N_perm; b++) {
		uint32_t N_carrierCases = 0;
		for (uint32_t c = 0; c < X_sets.N_case; c++) N_carrierCases += X_sets.set(b)[c] % 2 == 0;
		N_expect += N_carrierCases >= 6;
	}
	PermutationResult X_res = kbacTest(geneOf(Sa_rows), Ra_status.data(), KbacSettings(), X_sets);
	EXPECT_DOUBLE_EQ(X_res.R_pval, (N_expect + 1.0) / 1001.0);
}

}  // namespace TESSIR_TEST_FILE
