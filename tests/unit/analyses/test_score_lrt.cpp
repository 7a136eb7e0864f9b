// The likelihood-ratio test of a variant under the polygenic model against
// R (tests/data/familymodel/make_reference.R): ML fits with and without the
// variant as a covariate, maximised directly in sample space, on a small
// family dataset; and the same without relatedness against lm().
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/nullmodel/score.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"

namespace TESSIR_TEST_FILE {

namespace {

// Checks a variant's likelihood-ratio test against reference values read from disk, and separately
// the counting of flags. One shared fixture loads the phenotype, covariate, genotypes and
// reference, then builds the design, the family relatedness and its eigendecomposition. The
// likelihood tests first fit the model without the variant, then hand that log-likelihood to
// variantLrt with the same design and rotation. The fixture owns raw matrices that its destructor
// frees, so it must be used by reference: a copy would free them twice.
struct cLrtFixture {
	uint32_t                              n = 0, N_variant = 4;
	std::vector<double>                   y, c1;
	std::vector<std::vector<double>>      G;
	std::map<std::string, double>         Ref;
	double**                              X = nullptr; // 2 x n: 1, c1
	double**                              K = nullptr;
	double**                              U = nullptr;
	double*                               lambda = nullptr;

	cLrtFixture() {
		std::string   S_dir = std::string(testDataDir()) + "/familymodel/";
		std::ifstream X_data(S_dir + "data.tsv");
		G.assign(N_variant, {});
		// Each line holds one sample: phenotype, covariate, then N_variant genotypes, stored by
		// variant so that G[k].data() is one whole column.
		for (std::string S; std::getline(X_data, S);) {
			std::istringstream X_s(S);
			double             a, b;
			X_s >> a >> b;
			y.push_back(a), c1.push_back(b);
			for (uint32_t k = 0; k < N_variant; k++) {
				double g;
				X_s >> g;
				G[k].push_back(g);
			}
		}
		std::ifstream X_ref(S_dir + "reference.tsv");
		// Values go through strtod because stream extraction into a double need not accept texts
		// such as "nan" or "inf".
		for (std::string S_key, S_val; X_ref >> S_key >> S_val;) Ref[S_key] = std::strtod(S_val.c_str(), nullptr);
		n = (uint32_t)y.size();
		X = _sseMatrix(2, n);
		K = _sseMatrix(n, n);
		for (uint32_t i = 0; i < n; i++) {
			X[0][i] = 1.0, X[1][i] = c1[i];
			for (uint32_t j = 0; j < n; j++) {
				// Families of four: two parents, then two children.
				bool B_same = i / 4 == j / 4, B_parents = i % 4 < 2 && j % 4 < 2;
				// Within the first family, cell (0,1) is 0 for the two parents, while (0,2) and
				// (2,3) are 0.5; cell (3,4) crosses families and is 0.
				K[i][j]     = i == j ? 1.0 : (B_same && !B_parents ? 0.5 : 0.0);
			}
		}
		lambda = EIGENDECOMPOSITION(K, n, &U, false, false);
	}
	~cLrtFixture() {
		deallocMatrix(X, 2, true);
		deallocMatrix(K, n, true);
		deallocMatrix(U, n, true);
		free(lambda);
	}
};

const cLrtFixture& fixture() {
	// Built at the first call and kept until exit, so the tests share one eigendecomposition and
	// none may alter the data.
	static cLrtFixture X;
	return X;
}

} // namespace

TEST(ScoreTestLrt, MatchesDirectMaximumLikelihoodInR) {
	const cLrtFixture& F = fixture();
	// n is the number of lines read, so a shortened data file stops the test before any
	// comparison.
	ASSERT_EQ(F.n, 80u);
	cVector           X_y(const_cast<double*>(F.y.data()), F.n, true);
	EigenRotation     X_U(F.U, F.n);
	NullModelSettings X_set; // REML settings: the test fits ML whatever they say
	// Capture starts before the null fit, so the check for "(sig2)" below covers that fit as well
	// as those per variant.
	testing::internal::CaptureStderr();
	double R_l0 = polygenicMlLogL(F.X, 2, X_y, F.K, X_U, F.lambda, X_set);
	EXPECT_NEAR(R_l0, F.Ref.at("logL0"), 1e-6);
	for (uint32_t k = 0; k < F.N_variant; k++) {
		SCOPED_TRACE(k);
		double R_stat, R_pval;
		variantLrt(F.X, 2, F.G[k].data(), X_y, F.K, X_U, F.lambda, X_set, R_l0, R_stat, R_pval);
		std::string S = std::to_string(k);
		EXPECT_NEAR(R_stat, F.Ref.at("stat." + S), 1e-5);
		// The tolerance is relative with an absolute floor: p = 0.01 may differ by about 1e-8,
		// while below p = 1e-6 the 1e-12 term dominates.
		EXPECT_NEAR(R_pval, F.Ref.at("p." + S), 1e-6 * F.Ref.at("p." + S) + 1e-12);
	}
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(S_log.find("(sig2)"), std::string::npos) << "the per-variant fits are silent";
}

// Without relatedness the fits have no polygenic part: least squares, whose
// likelihood is lm()'s.
TEST(ScoreTestLrt, WithoutRelatednessIsTheLeastSquaresTest) {
	const cLrtFixture& F = fixture();
	cVector            X_y(const_cast<double*>(F.y.data()), F.n, true);
	double**           I = _sseEmptyMatrix(F.n, F.n);
	std::vector<double> Ra_one(F.n, 1.0);
	// The identity with unit eigenvalues is a valid eigendecomposition of the identity matrix, so
	// the rotation leaves the samples unchanged.
	for (uint32_t i = 0; i < F.n; i++) I[i][i] = 1.0;
	EigenRotation     X_U(I, F.n);
	NullModelSettings X_set;
	testing::internal::CaptureStderr();
	double R_l0 = polygenicMlLogL(F.X, 2, X_y, nullptr, X_U, Ra_one.data(), X_set);
	EXPECT_NEAR(R_l0, F.Ref.at("lm.logL0"), 1e-9);
	for (uint32_t k = 0; k < F.N_variant; k++) {
		double R_stat, R_pval;
		variantLrt(F.X, 2, F.G[k].data(), X_y, nullptr, X_U, Ra_one.data(), X_set, R_l0, R_stat, R_pval);
		EXPECT_NEAR(R_stat, F.Ref.at("lm.stat." + std::to_string(k)), 1e-8) << k;
	}
	testing::internal::GetCapturedStderr();
	deallocMatrix(I, F.n, true);
}

// A variant in the span of the design, or no null log-likelihood (a failed
// null model), gives no statistic.
TEST(ScoreTestLrt, NoStatisticWithoutAFit) {
	const cLrtFixture&  F = fixture();
	cVector             X_y(const_cast<double*>(F.y.data()), F.n, true);
	EigenRotation       X_U(F.U, F.n);
	NullModelSettings   X_set;
	std::vector<double> Ra_const(F.n, 2.0), Ra_c1(F.c1);
	// Both variants are combinations of the design's rows, 2 times the intercept and 3 times c1
	// minus the intercept, so neither adds rank.
	for (double& R : Ra_c1) R = 3.0 * R - 1.0;
	testing::internal::CaptureStderr();
	double R_l0 = polygenicMlLogL(F.X, 2, X_y, F.K, X_U, F.lambda, X_set);
	for (const std::vector<double>* Ra_x : {&Ra_const, &Ra_c1}) {
		// Starting from 0 shows that variantLrt itself writes the NaN.
		double R_stat = 0.0, R_pval = 0.0;
		variantLrt(F.X, 2, Ra_x->data(), X_y, F.K, X_U, F.lambda, X_set, R_l0, R_stat, R_pval);
		EXPECT_TRUE(std::isnan(R_stat) && std::isnan(R_pval));
	}
	double R_stat = 0.0, R_pval = 0.0;
	// Variant 0 has a reference statistic in the first test, so here the NaN comes from the null
	// log-likelihood.
	variantLrt(F.X, 2, F.G[0].data(), X_y, F.K, X_U, F.lambda, X_set, NAN, R_stat, R_pval);
	EXPECT_TRUE(std::isnan(R_stat) && std::isnan(R_pval));
	testing::internal::GetCapturedStderr();
}

TEST(ScoreTestCounting, CountsOnlyFlagsOfOne) {
	// The values 2 and 255 tell a comparison with 1 from a test for nonzero, which would count 4
	// here instead of 2.
	const uint8_t Ba_flag[] = {1, 0, 2, 1, 255};
	struct {
		uint32_t i, N_after;
	} Xa_case[] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}, {4, 0}};
	for (const auto& C : Xa_case) {
		uint32_t N = 0;
		countFlagged(Ba_flag, C.i, N);
		EXPECT_EQ(N, C.N_after) << C.i;
	}
	uint32_t N_all = 0;
	for (uint32_t i = 0; i < 5; i++) countFlagged(Ba_flag, i, N_all);
	EXPECT_EQ(N_all, 2u);
}

}  // namespace TESSIR_TEST_FILE
