// The gene's genotypes held by their non-zero cells: the read of the cells
// from sample rows, the selection of some of them, and the sums over them
// (scores, carrier and burden vectors, the covariance of the variant rows)
// against the plain formulas on the dense rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/genetest/gene_matrix.h"
#include "analyses/genetest/skato_forms.h"

namespace TESSIR_TEST_FILE {

namespace {

// A gene over n samples given as one string of codes per variant ('m' = missing).
GeneGenotypes geneOf(const std::vector<std::string>& Sa_rows, const std::vector<double>& Ra_maf) {
	std::vector<int8_t> Na_code;
	for (const std::string& S : Sa_rows)
		for (char C : S) Na_code.push_back(C == 'm' ? N_GENO_MISSING : (int8_t)(C - '0'));
	return makeGeneGenotypes(Na_code.data(), Ra_maf.data(), (uint32_t)Sa_rows.size(), (uint32_t)Sa_rows[0].size());
}

// Deterministic codes: 1 or 2 with probability about p each cell, 'm' with
// probability about pm.
std::string randomRow(uint32_t n, double p, double pm, uint32_t& N_state) {
	std::string S;
	for (uint32_t i = 0; i < n; i++) {
		N_state     = N_state * 1103515245u + 12345u;
		double R_u  = (N_state >> 8) / 16777216.0;
		S          += R_u < pm ? 'm' : R_u < pm + p * p ? '2' : R_u < pm + 2 * p ? '1' : '0';
	}
	return S;
}

struct CovarianceCase {
	const char*              S_name;
	std::vector<std::string> Sa_rows;
	std::vector<double>      Ra_maf;
};

std::vector<CovarianceCase> covarianceCases() {
	uint32_t                    N_state = 17;
	std::vector<CovarianceCase> Xa      = {
        {"all-zero rows", {"000000", "010010", "000000"}, {0.01, 0.1, 0.2}},
        {"a singleton", {"0001000000", "1100000000", "0001000001"}, {0.05, 0.1, 0.1}},
        {"missing genotypes", {"0m12m0", "00m1m0", "m00001"}, {0.037, 0.25, 0.1}},
        // 2 q equal to a code: rows of one value; 2 q not one of the codes.
        {"missing as a code", {"1m1m", "0m00", "mmmm", "1111", "0110"}, {0.5, 0.0, 0.3, 0.4, 0.2}},
        {"one sample", {"1", "m", "0"}, {0.1, 0.2, 0.3}},
    };
	CovarianceCase X_common{"common variants", {}, {}};
	for (int v = 0; v < 6; v++) {
		X_common.Sa_rows.push_back(randomRow(200, 0.3 + 0.02 * v, 0.02, N_state));
		X_common.Ra_maf.push_back(0.3 + 0.02 * v);
	}
	Xa.push_back(X_common);
	CovarianceCase X_rare{"rare variants", {}, {}};
	for (int v = 0; v < 30; v++) {
		X_rare.Sa_rows.push_back(randomRow(2000, 0.002 + 0.001 * v, 0.01, N_state));
		X_rare.Ra_maf.push_back(0.002 + 0.001 * v);
	}
	Xa.push_back(X_rare);
	return Xa;
}

// The plain formula, centred two-pass, in extended precision: the exact
// covariance to well below double rounding.
std::vector<long double> _extendedCovariance(const RealMatrix& G) {
	uint32_t                 k = G.N_row, n = G.N_col;
	std::vector<long double> Ra_mean(k, 0.0L), Ra_c((size_t)k * k, 0.0L);
	for (uint32_t u = 0; u < k; u++) {
		for (uint32_t i = 0; i < n; i++) Ra_mean[u] += G.at(u, i);
		Ra_mean[u] /= n;
	}
	for (uint32_t u = 0; u < k; u++)
		for (uint32_t v = 0; v < k; v++) {
			for (uint32_t i = 0; i < n; i++) Ra_c[u * k + v] += (G.at(u, i) - Ra_mean[u]) * (G.at(v, i) - Ra_mean[v]);
			Ra_c[u * k + v] /= (n - 1.0L);
		}
	return Ra_c;
}

bool _constant(const std::string& S, double R_impute) {
	auto value = [&](char C) { return C == 'm' ? R_impute : (double)(C - '0'); };
	for (char C : S)
		if (value(C) != value(S[0])) return false;
	return true;
}

} // namespace

// ---- the cells ----------------------------------------------------------------------------

TEST(GeneCells, ReadEveryNonZeroCodeOfTheColumnsInTheirOrder) {
	// 30 samples x 40 columns; the columns read: a run of 18 adjacent ones
	// (over two 8-byte words and a tail), single ones and a run of 2, not in
	// ascending order.
	const uint32_t           n = 30, N_col = 40;
	std::vector<int8_t>      Na_all(n * N_col, 0);
	std::vector<const int8_t*> Na_row(n);
	uint32_t                 N_state = 5;
	for (uint32_t i = 0; i < n; i++) {
		std::string S = randomRow(N_col, 0.15, 0.05, N_state);
		for (uint32_t j = 0; j < N_col; j++) Na_all[i * N_col + j] = S[j] == 'm' ? N_GENO_MISSING : (int8_t)(S[j] - '0');
		Na_row[i] = Na_all.data() + i * N_col;
	}
	std::vector<uint32_t> Na_column = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 1, 39, 30, 31};
	// Every other sample, in reverse: the rows of the kept samples.
	std::vector<uint32_t> Na_rowOf;
	for (uint32_t i = n; i-- > 0;)
		if (i % 2) Na_rowOf.push_back(i);
	GenotypeCells X;
	gatherGenotypeCells(X, Na_row.data(), Na_rowOf.data(), (uint32_t)Na_rowOf.size(), Na_column.data(),
	                    (uint32_t)Na_column.size());
	size_t c = 0;
	for (uint32_t i = 0; i < Na_rowOf.size(); i++)
		for (uint32_t j = 0; j < Na_column.size(); j++) {
			int8_t N_code = Na_row[Na_rowOf[i]][Na_column[j]];
			if (!N_code) continue;
			ASSERT_LT(c, X.Na_cellCode.size());
			EXPECT_EQ(X.Na_cellSample[c], i);
			EXPECT_EQ(X.Na_cellColumn[c], j);
			EXPECT_EQ(X.Na_cellCode[c], N_code);
			c++;
		}
	EXPECT_EQ(c, X.Na_cellCode.size());
	EXPECT_GT(c, 50u);

	// A subset of the columns makes the gene of those rows alone.
	std::vector<uint32_t> Na_keep = {0, 9, 17, 19, 22};
	std::vector<double>   Ra_maf  = {0.1, 0.2, 0.05, 0.3, 0.15};
	GeneGenotypes         X_sub;
	fillGeneGenotypes(X_sub, X, Na_keep.data(), Ra_maf.data(), 5, true);
	std::vector<int8_t> Na_code;
	for (uint32_t v : Na_keep)
		for (uint32_t i = 0; i < Na_rowOf.size(); i++) Na_code.push_back(Na_row[Na_rowOf[i]][Na_column[v]]);
	GeneGenotypes X_ref = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), 5, (uint32_t)Na_rowOf.size());
	EXPECT_EQ(X_sub.Na_start, X_ref.Na_start);
	EXPECT_EQ(X_sub.Na_cellVariant, X_ref.Na_cellVariant);
	EXPECT_EQ(X_sub.Na_cellCode, X_ref.Na_cellCode);
	EXPECT_EQ(X_sub.Na_mac, X_ref.Na_mac);
	EXPECT_EQ(X_sub.Na_missing, X_ref.Na_missing);
	EXPECT_EQ(X_sub.Na_code, X_ref.Na_code);
	EXPECT_EQ(X_sub.X_value.Ra_val, X_ref.X_value.Ra_val);
	for (uint32_t v = 0; v < 5; v++)
		for (uint32_t i = 0; i < Na_rowOf.size(); i++) {
			int8_t N_code = Na_code[v * Na_rowOf.size() + i];
			EXPECT_EQ(X_sub.values(v)[i], N_code == N_GENO_MISSING ? 2 * Ra_maf[v] : (double)N_code);
		}
}

TEST(GeneCells, DenseRowsAreReadOnlyWhenFilled) {
	GeneGenotypes X = geneOf({"0110", "1m00"}, {0.1, 0.2});
	GenotypeCells X_cells;
	std::vector<int8_t> Na_bySample = {0, 1, 1, N_GENO_MISSING, 1, 0, 0, 0};
	std::vector<const int8_t*> Na_row = {&Na_bySample[0], &Na_bySample[2], &Na_bySample[4], &Na_bySample[6]};
	std::vector<uint32_t>      Na_rowOf = {0, 1, 2, 3}, Na_column = {0, 1};
	gatherGenotypeCells(X_cells, Na_row.data(), Na_rowOf.data(), 4, Na_column.data(), 2);
	fillGeneGenotypes(X, X_cells, Na_column.data(), X.Ra_maf.data(), 2, false);
	EXPECT_EQ(X.Na_mac, (std::vector<uint32_t>{2, 1}));
	EXPECT_EXIT(X.codes(0), ::testing::ExitedWithCode(1), "dense genotype rows of the gene were read but not filled");
	EXPECT_EXIT(X.valueRows(), ::testing::ExitedWithCode(1), "dense genotype rows of the gene were read but not filled");
}

// ---- sums over the cells ----------------------------------------------------------------------

TEST(GeneCells, ScoresCarriersAndBurdenAreTheSumsOfTheDenseRows) {
	for (const CovarianceCase& X_c : covarianceCases()) {
		GeneGenotypes       X = geneOf(X_c.Sa_rows, X_c.Ra_maf);
		uint32_t            k = X.N_variant, n = X.N_sample;
		std::vector<double> Ra_r(n), Ra_w(k), Ra_S(k);
		for (uint32_t i = 0; i < n; i++) Ra_r[i] = std::sin(1.0 + 0.7 * i) - 0.1;
		for (uint32_t v = 0; v < k; v++) Ra_w[v] = 1.0 + 0.37 * v;
		variantScores(X, Ra_r.data(), Ra_S.data());
		// The same terms in the same order: the same bits.
		EXPECT_EQ(Ra_S, geneScores(X.valueRows(), Ra_r)) << X_c.S_name;
		std::vector<double> Ra_carrier(n, 0.0), Ra_burden(n, 0.0);
		for (uint32_t v = 0; v < k; v++)
			for (uint32_t i = 0; i < n; i++) {
				if (X.codes(v)[i] > 0) Ra_carrier[i] = 1.0;
				if (X.values(v)[i] != 0.0) Ra_burden[i] += X.values(v)[i] * Ra_w[v];
			}
		EXPECT_EQ(carrierVector(X), Ra_carrier) << X_c.S_name;
		EXPECT_EQ(burdenVector(X, Ra_w.data()), Ra_burden) << X_c.S_name;
	}
}

TEST(GeneCells, CovarianceEqualsThePlainFormula) {
	CovarianceScratch X_scratch; // one scratch for every case: reused from gene to gene
	RealMatrix        H;
	for (const CovarianceCase& X_c : covarianceCases()) {
		GeneGenotypes            X     = geneOf(X_c.Sa_rows, X_c.Ra_maf);
		RealMatrix               ref   = rowCovariance(X.valueRows());
		std::vector<long double> Ra_ex = _extendedCovariance(X.valueRows());
		genotypeCovariance(X, X_scratch, H);
		uint32_t k = X.N_variant;
		ASSERT_EQ(H.N_row, k);
		ASSERT_EQ(H.N_col, k);
		// Rounding is relative to the largest variance of the gene (a
		// constant row's plain covariances are that rounding, not 0).
		double R_scale = 0.0;
		for (uint32_t u = 0; u < k; u++) R_scale = std::fmax(R_scale, std::fabs(ref.at(u, u)));
		for (uint32_t u = 0; u < k; u++)
			for (uint32_t v = 0; v < k; v++) {
				double R_ref = ref.at(u, v), R_h = H.at(u, v);
				if (X.N_sample == 1) { // divisor n - 1 = 0
					EXPECT_TRUE(std::isnan(R_h) && std::isnan(R_ref)) << X_c.S_name;
					continue;
				}
				EXPECT_EQ(R_h, H.at(v, u));
				bool B_constant = _constant(X_c.Sa_rows[u], 2 * X_c.Ra_maf[u]) ||
				                  _constant(X_c.Sa_rows[v], 2 * X_c.Ra_maf[v]);
				if (B_constant) {
					EXPECT_EQ(R_h, 0.0) << X_c.S_name << " " << u << "," << v;
				}
				// Within a few roundings of the exact value; the double plain
				// formula sums n roundings.
				EXPECT_NEAR(R_h, (double)Ra_ex[u * k + v], 1e-15 * R_scale) << X_c.S_name << " " << u << "," << v;
				EXPECT_NEAR(R_h, R_ref, 1e-16 * X.N_sample * R_scale) << X_c.S_name << " " << u << "," << v;
			}
	}
}

TEST(GeneCells, CovarianceOfASmallGeneByHand) {
	// Values (0, 0.2, 1, 2) and (0, 0, 0.5, 1): means 0.8 and 0.375.
	GeneGenotypes     X = geneOf({"0m12", "00m1"}, {0.1, 0.25});
	CovarianceScratch X_scratch;
	RealMatrix        H;
	genotypeCovariance(X, X_scratch, H);
	EXPECT_NEAR(H.at(0, 0), 2.48 / 3, 1e-15);
	EXPECT_NEAR(H.at(0, 1), 1.3 / 3, 1e-15);
	EXPECT_NEAR(H.at(1, 1), 0.6875 / 3, 1e-15);
}

// Weights of ordinary size are taken as given; weights whose largest size
// lies beyond 2^64 or below 2^-64 are divided by the power of two that brings
// it into [1, 2), exactly; statistics of the weights' scale squared go back.
TEST(GeneWeights, ExtremeWeightsAreBroughtToUnitSizeByAPowerOfTwo) {
	struct Case {
		const char*         S_name;
		std::vector<double> Ra_w;
		int                 N_exp;
	} Xa_case[] = {
	    {"ordinary", {0.5, 3.0, 24.0}, 0},
	    {"at the upper edge", {std::ldexp(1.0, 64), 1.0}, 0},
	    {"at the lower edge", {std::ldexp(1.0, -64), std::ldexp(1.0, -70)}, 0},
	    {"just above", {std::ldexp(1.5, 64), 1.0}, 64},
	    {"huge", {1e160, 1.0, -2e160}, std::ilogb(2e160)},
	    {"largest", {DBL_MAX, 1.0}, 1023},
	    {"tiny", {1e-160, 3e-160}, std::ilogb(3e-160)},
	    {"subnormal", {5e-324, 1e-320}, std::ilogb(1e-320)},
	    {"all zero", {0.0, 0.0}, 0},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		GeneWeights X_w = geneWeightsOfUsableScale(X.Ra_w.data(), (uint32_t)X.Ra_w.size());
		EXPECT_EQ(X_w.N_exp, X.N_exp);
		double R_max = 0.0;
		for (size_t v = 0; v < X.Ra_w.size(); v++) {
			EXPECT_EQ(std::ldexp(X_w.Ra_w[v], X_w.N_exp), X.Ra_w[v]) << v;
			R_max = std::max(R_max, std::fabs(X_w.Ra_w[v]));
		}
		if (X.N_exp) {
			EXPECT_GE(R_max, 1.0);
			EXPECT_LT(R_max, 2.0);
		}
	}
	GeneWeights X_none = geneWeightsOfUsableScale(nullptr, 3);
	EXPECT_EQ(X_none.Ra_w, std::vector<double>(3, 1.0));
	EXPECT_EQ(X_none.N_exp, 0);
	EXPECT_EQ(statOfGivenWeights(3.0, 2), 48.0);
	EXPECT_EQ(statOfGivenWeights(3.0, -2), 3.0 / 16);
	EXPECT_TRUE(std::isnan(statOfGivenWeights(3.0, 600)));
	EXPECT_EQ(statOfGivenWeights(3.0, -600), std::ldexp(3.0, -1200));
}

// ---- identical twins ------------------------------------------------------------------------

// A group of MZ twins differs at a variant where two of its members have
// different calls; a missing genotype is no call, and a group is compared at
// a variant where two of its members are called.
TEST(TwinCalls, DiscordantCallsAreThoseOfTwoCalledMembersThatDiffer) {
	struct Case {
		const char*                  S_name;
		std::vector<std::string>     Sa_rows; // per variant, one code per sample
		TwinGroups                   Xa_group;
		std::vector<TwinDiscordance> Xa_want;
		std::vector<uint32_t>        Na_compared; // per variant
	};
	const std::vector<Case> Xa_case = {
	    {"concordant pairs", {"110022", "001100", "220000"}, {{0, 1}, {2, 3}}, {}, {2, 2, 2}},
	    {"a carrier and a non-carrier", {"100000", "000000"}, {{0, 1}}, {{0, 0}}, {1, 1}},
	    {"a heterozygote and a homozygote", {"000000", "210000"}, {{0, 1}}, {{1, 0}}, {1, 1}},
	    {"a missing call beside a call", {"m10000", "0m0000", "mm0000"}, {{0, 1}}, {}, {0, 0, 0}},
	    // Sample 2 is no twin; sample 5 is a group of one.
	    {"samples outside the groups", {"001000", "000001"}, {{0, 1}, {5}}, {}, {1, 1}},
	    {"triplets, one of them differing", {"111000", "002220", "m12000", "mm0000"}, {{0, 1, 2}, {3, 4}},
	     {{1, 0}, {2, 0}}, {2, 2, 2, 1}},
	    {"groups in order, variants ascending", {"010100", "000000", "100001", "000120"}, {{3, 4}, {0, 1}},
	     {{0, 0}, {3, 0}, {0, 1}, {2, 1}}, {2, 2, 2, 2}},
	};
	for (const Case& X_c : Xa_case) {
		GeneGenotypes  X     = geneOf(X_c.Sa_rows, std::vector<double>(X_c.Sa_rows.size(), 0.1));
		TwinComparison X_cmp = compareTwinCalls(X, X_c.Xa_group);
		EXPECT_EQ(X_cmp.Xa_discordant, X_c.Xa_want) << X_c.S_name;
		EXPECT_EQ(X_cmp.Na_compared, X_c.Na_compared) << X_c.S_name;
	}
}

}  // namespace TESSIR_TEST_FILE
