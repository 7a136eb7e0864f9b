// The design centred and scaled for the fits, and its fixed effects and
// their covariance carried back to the covariates' own scale.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "linalg/design_scaling.h"

namespace TESSIR_TEST_FILE {

namespace {

// The inverse of a small symmetric positive definite matrix (Gauss-Jordan).
std::vector<double> inverse(std::vector<double> A, uint32_t p) {
	std::vector<double> B(p * p, 0.0);
	for (uint32_t i = 0; i < p; i++) B[i * p + i] = 1.0;
	for (uint32_t c = 0; c < p; c++) {
		double R_pivot = A[c * p + c];
		for (uint32_t j = 0; j < p; j++) A[c * p + j] /= R_pivot, B[c * p + j] /= R_pivot;
		for (uint32_t r = 0; r < p; r++) {
			if (r == c) continue;
			double R_f = A[r * p + c];
			for (uint32_t j = 0; j < p; j++) A[r * p + j] -= R_f * A[c * p + j], B[r * p + j] -= R_f * B[c * p + j];
		}
	}
	return B;
}

// Least squares of y on the p x n design X: the fixed effects and (X X')^-1.
void leastSquares(const RealMatrix& X, const std::vector<double>& Ra_y, std::vector<double>& Ra_b,
                  std::vector<double>& Ra_inv) {
	uint32_t            p = X.N_row, n = X.N_col;
	std::vector<double> A(p * p, 0.0), Ra_xy(p, 0.0);
	for (uint32_t k = 0; k < p; k++) {
		for (uint32_t i = 0; i < n; i++) Ra_xy[k] += X.at(k, i) * Ra_y[i];
		for (uint32_t l = 0; l < p; l++)
			for (uint32_t i = 0; i < n; i++) A[k * p + l] += X.at(k, i) * X.at(l, i);
	}
	Ra_inv = inverse(A, p);
	Ra_b.assign(p, 0.0);
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t l = 0; l < p; l++) Ra_b[k] += Ra_inv[k * p + l] * Ra_xy[l];
}

// An intercept and two covariates over twelve samples, the first one
// shifted by R_shift, and a response.
RealMatrix design(double R_shift) {
	const double Ra_x1[] = {3.1, -0.4, 2.2, 5.0, 1.7, -2.3, 0.9, 4.4, -1.1, 2.8, 0.2, 3.6};
	const double Ra_x2[] = {1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0};
	RealMatrix   X(3, 12, 1.0);
	for (uint32_t i = 0; i < 12; i++) X.at(1, i) = Ra_x1[i] + R_shift, X.at(2, i) = Ra_x2[i];
	return X;
}
const std::vector<double> Ra_Y = {2.3, 0.1, 1.9, 4.2, 2.0, -1.4, 1.8, 2.9, -0.2, 3.3, 1.1, 2.2};

} // namespace

TEST(DesignScaling, CentresAndScalesEveryCovariateRow) {
	RealMatrix X = design(2e7);
	for (uint32_t i = 0; i < 12; i++) X.at(2, i) = 5.0; // a constant covariate
	DesignScaling X_s = standardiseDesign(X);
	ASSERT_EQ(X_s.rows(), 3u);
	EXPECT_EQ(X_s.Ra_mean[0], 0.0);
	EXPECT_EQ(X_s.Ra_scale[0], 1.0);
	double R_sum = 0.0, R_ss = 0.0;
	for (uint32_t i = 0; i < 12; i++) {
		EXPECT_EQ(X.at(0, i), 1.0);
		R_sum += X.at(1, i);
		R_ss += X.at(1, i) * X.at(1, i);
		EXPECT_EQ(X.at(2, i), 0.0); // centred, not scaled: the fits refuse it as collinear
	}
	// To the rounding of values near 2e7 (3.7e-9 apart).
	EXPECT_NEAR(R_sum, 0.0, 1e-8);
	EXPECT_NEAR(R_ss / 12, 1.0, 1e-9);
	EXPECT_NEAR(X_s.Ra_mean[1], 2e7 + 20.1 / 12, 1e-8);
	EXPECT_EQ(X_s.Ra_mean[2], 5.0);
	EXPECT_EQ(X_s.Ra_scale[2], 1.0);
}

// The least-squares fit of the standardised design, carried back, is the fit
// of the original design: the same effects and covariance (a well
// conditioned design, whose direct fit is exact to rounding); and shifting
// the covariate by c changes only the intercept, by -c b_1, and its variance.
// (A shifted value is stored to 3.7e-9 near 2e7: the fits agree to that.)
TEST(DesignScaling, FixedEffectsAndCovarianceReturnToTheOriginalScale) {
	std::vector<double> Ra_b, Ra_inv;
	leastSquares(design(0.0), Ra_Y, Ra_b, Ra_inv);
	for (double R_shift : {0.0, 1e6, 2e7}) {
		SCOPED_TRACE(R_shift);
		RealMatrix          X   = design(R_shift);
		DesignScaling       X_s = standardiseDesign(X);
		std::vector<double> Ra_c, Ra_cInv;
		leastSquares(X, Ra_Y, Ra_c, Ra_cInv);
		std::vector<double> Ra_back = originalFixedEffects(X_s, Ra_c);
		std::vector<double> Ra_cov  = originalFixedEffectCovariance(X_s, Ra_cInv);
		EXPECT_NEAR(Ra_back[0], Ra_b[0] - R_shift * Ra_b[1], 1e-9 * (1.0 + R_shift));
		for (uint32_t k = 1; k < 3; k++) EXPECT_NEAR(Ra_back[k], Ra_b[k], 1e-8 * std::fabs(Ra_b[k])) << k;
		// Var(b_0 - c b_1) = V00 - 2c V01 + c^2 V11; the others do not move.
		double R_v0 = Ra_inv[0] - 2.0 * R_shift * Ra_inv[1] + R_shift * R_shift * Ra_inv[4];
		EXPECT_NEAR(Ra_cov[0], R_v0, 1e-8 * R_v0);
		for (uint32_t k = 1; k < 3; k++)
			for (uint32_t l = 1; l < 3; l++)
				EXPECT_NEAR(Ra_cov[k * 3 + l], Ra_inv[k * 3 + l], 1e-8 * std::fabs(Ra_inv[k * 3 + l])) << k << l;
		EXPECT_NEAR(Ra_cov[1], Ra_cov[3], 1e-12 * std::fabs(Ra_cov[1])); // symmetric
	}
}

} // namespace TESSIR_TEST_FILE
