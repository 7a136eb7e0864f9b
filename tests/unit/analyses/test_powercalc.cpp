// Power-calculation helpers against Mendel's rules and explicit matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analyses/powercalc.h"
#include "dev/memmgr.h"

namespace TESSIR_TEST_FILE {

namespace {

// Probability that a parent of genotype g passes allele 2.
double transmit(int g) { return g / 2.0; }

} // namespace

// Each parent passes allele 2 independently with probability g/2, so two heterozygotes (tb = tc =
// 0.5) must give 0.25, 0.5 and 0.25 for children 0, 1 and 2.
TEST(PowerCalcTest, OffspringGenotypeFollowsMendelOnAll27Triples) {
	for (int b = 0; b <= 2; b++)
		for (int c = 0; c <= 2; c++) {
			double tb = transmit(b), tc = transmit(c), R_sum = 0.0;
			double Ra_mendel[3] = {(1 - tb) * (1 - tc), tb * (1 - tc) + (1 - tb) * tc, tb * tc};
			for (int a = 0; a <= 2; a++) {
				// The child's genotype goes first, then the two parents'.
				double R_p = expected_geno_offspring(a, b, c);
				EXPECT_DOUBLE_EQ(R_p, Ra_mendel[a]) << a << " from " << b << "," << c;
				R_sum += R_p;
			}
			EXPECT_DOUBLE_EQ(R_sum, 1.0);
		}
}

// EXPECT_EXIT runs the call in a child process, so the halt does not end the test program. The
// first call has a bad child code, the second a bad parent code.
TEST(PowerCalcTest, OffspringGenotypeOutsideTheCodesHalts) {
	EXPECT_EXIT(expected_geno_offspring(3, 1, 1), ::testing::ExitedWithCode(1), "This should not be happen!");
	EXPECT_EXIT(expected_geno_offspring(1, -9, 1), ::testing::ExitedWithCode(1), "This should not be happen!");
}

TEST(PowerCalcTest, BlockProductEqualsTheExplicitMatrixTimesX) {
	std::mt19937                           X_rng(7);
	std::uniform_real_distribution<double> X_u(-1.0, 1.0);
	// With k = 1 only R_a and R_b can occur, with n = 1 only R_a and R_c; the last two shapes use
	// all four values.
	struct Shape {
		uint32_t n, k;
	} Xa_shape[] = {{1, 1}, {3, 1}, {1, 4}, {3, 2}, {4, 3}};
	for (const Shape& S : Xa_shape) {
		double R_a = 2.0, R_b = 0.3, R_c = -0.7, R_d = 0.11;
		size_t N   = (size_t)S.n * S.k;
		std::vector<double> Ra_x(N);
		for (double& x : Ra_x) x = X_u(X_rng);
		double* Ra_mx = _get_pStarVinv(S.n, S.k, Ra_x.data(), R_a, R_b, R_c, R_d);
		for (size_t r = 0; r < N; r++) {
			double R_want = 0.0;
			for (size_t c = 0; c < N; c++) {
				// An index is block * n + slot. With n = 3, row 4 is block 1, slot 1; column 1 is
				// block 0, slot 1, so that entry is R_c.
				bool   B_sameBlock = r / S.n == c / S.n, B_sameSlot = r % S.n == c % S.n;
				double R_m = B_sameBlock ? (B_sameSlot ? R_a : R_b) : (B_sameSlot ? R_c : R_d);
				R_want += R_m * Ra_x[c];
			}
			EXPECT_NEAR(Ra_mx[r], R_want, 1e-13) << S.n << "x" << S.k << " row " << r;
		}
		// The caller owns the returned array.
		delete[] Ra_mx;
	}
}

TEST(PowerCalcTest, CrossProductEqualsXtX) {
	const uint32_t m = 5, n = 3;
	double         Ra_vals[m][n] = {{1, 2, 3}, {0, -1, 4}, {2.5, 0, 1}, {-3, 1, 1}, {0.5, 0.5, -2}};
	double**       Ra_X          = _sseMatrix(m, n);
	for (uint32_t l = 0; l < m; l++)
		for (uint32_t j = 0; j < n; j++) Ra_X[l][j] = Ra_vals[l][j];
	double** Ra_xtx = crossProduct(Ra_X, m, n);
	// Only the lower triangle and the diagonal are compared.
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			double R_want = 0.0;
			for (uint32_t l = 0; l < m; l++) R_want += Ra_vals[l][i] * Ra_vals[l][j];
			EXPECT_DOUBLE_EQ(Ra_xtx[i][j], R_want) << i << "," << j;
		}
	// The product has n rows, while Ra_X has m.
	deallocMatrix(Ra_xtx, n, true);
	deallocMatrix(Ra_X, m, true);
}

}  // namespace TESSIR_TEST_FILE
