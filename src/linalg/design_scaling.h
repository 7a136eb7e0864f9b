// The design of a regression on covariates, centred and scaled for the fits.
//
// A covariate far from zero (a date such as 20190315, an age plus 2e7) is
// nearly collinear with the intercept in floating point: X'X and X'V^-1 X
// lose the covariate's own variation to rounding, a rank test refuses the
// design and the estimates move with the offset.  Every fit that decomposes
// a design (the polygenic model, least squares, the logistic fit) takes it
// with each covariate row centred on its mean and scaled to unit standard
// deviation: the same column space, so the same fitted values, residuals,
// variance components and tests, whatever constant is added to a covariate.
// Only the fixed effects depend on the parameterisation; they are reported
// on the original scale through the back-transformation below.
#pragma once
#include <cstdint>
#include <vector>

#include "linalg/kernel_algebra.h"

// What was taken off each row k of a p-row design (row 0 the intercept):
// x_k becomes (x_k - Ra_mean[k]) / Ra_scale[k]; the intercept keeps mean 0
// and scale 1, and so does a row without variation (a constant covariate
// becomes a row of zeros, which the fits' rank tests then refuse).
struct DesignScaling {
	std::vector<double> Ra_mean;
	std::vector<double> Ra_scale;
	uint32_t rows() const { return (uint32_t)Ra_mean.size(); }
};

// Centres and scales rows 1 .. N_row-1 of the N_row x N_col design in place
// (row 0, the intercept, is left as it is) and returns what it took off.
DesignScaling standardiseDesignRows(double* const* Ra_rows, uint32_t N_row, uint32_t N_col);
DesignScaling standardiseDesign(RealMatrix& X_Z);

// The fixed effects c of the standardised design on the original scale:
// b_k = c_k / s_k for a covariate, b_0 = c_0 - sum_k c_k m_k / s_k.
std::vector<double> originalFixedEffects(const DesignScaling& X_s, const std::vector<double>& Ra_c);
// Their covariance A C A' for the covariance C (p x p, row-major) of c,
// A the linear map above.
std::vector<double> originalFixedEffectCovariance(const DesignScaling& X_s, const std::vector<double>& Ra_cov);
