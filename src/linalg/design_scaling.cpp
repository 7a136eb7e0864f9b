#include "linalg/design_scaling.h"

#include <cmath>

namespace {

// Mean of n values, corrected by a second pass over the deviations, so that
// a row far from zero is centred to the rounding of its own variation.
double _mean(const double* Ra_x, uint32_t n) {
	double R_sum = 0.0;
	for (uint32_t i = 0; i < n; i++) R_sum += Ra_x[i];
	double R_mean = R_sum / n, R_dev = 0.0;
	for (uint32_t i = 0; i < n; i++) R_dev += Ra_x[i] - R_mean;
	return R_mean + R_dev / n;
}

// Row j of A (the map c -> b): A[0][0] = 1, A[0][k] = -m_k / s_k,
// A[k][k] = 1 / s_k, zero elsewhere.
double _map(const DesignScaling& X_s, uint32_t j, uint32_t k) {
	if (j == 0) return k == 0 ? 1.0 : -X_s.Ra_mean[k] / X_s.Ra_scale[k];
	return j == k ? 1.0 / X_s.Ra_scale[k] : 0.0;
}

} // namespace

DesignScaling standardiseDesignRows(double* const* Ra_rows, uint32_t N_row, uint32_t N_col) {
	DesignScaling X_s;
	X_s.Ra_mean.assign(N_row, 0.0);
	X_s.Ra_scale.assign(N_row, 1.0);
	if (!N_col) return X_s;
	for (uint32_t k = 1; k < N_row; k++) {
		double* Ra_x   = Ra_rows[k];
		double  R_mean = _mean(Ra_x, N_col), R_ss = 0.0;
		for (uint32_t i = 0; i < N_col; i++) R_ss += (Ra_x[i] - R_mean) * (Ra_x[i] - R_mean);
		double R_sd = std::sqrt(R_ss / N_col);
		// Without variation (or without a finite one) the row is only centred.
		if (!(R_sd > 0.0) || !std::isfinite(R_sd)) R_sd = 1.0;
		for (uint32_t i = 0; i < N_col; i++) Ra_x[i] = (Ra_x[i] - R_mean) / R_sd;
		X_s.Ra_mean[k]  = R_mean;
		X_s.Ra_scale[k] = R_sd;
	}
	return X_s;
}

DesignScaling standardiseDesign(RealMatrix& X_Z) {
	std::vector<double*> Ra_rows(X_Z.N_row);
	for (uint32_t k = 0; k < X_Z.N_row; k++) Ra_rows[k] = X_Z.row(k);
	return standardiseDesignRows(Ra_rows.data(), X_Z.N_row, X_Z.N_col);
}

std::vector<double> originalFixedEffects(const DesignScaling& X_s, const std::vector<double>& Ra_c) {
	const uint32_t      p = X_s.rows();
	std::vector<double> Ra_b(p, 0.0);
	for (uint32_t j = 0; j < p; j++)
		for (uint32_t k = 0; k < p; k++) Ra_b[j] += _map(X_s, j, k) * Ra_c[k];
	return Ra_b;
}

std::vector<double> originalFixedEffectCovariance(const DesignScaling& X_s, const std::vector<double>& Ra_cov) {
	const uint32_t      p = X_s.rows();
	std::vector<double> Ra_ac((size_t)p * p, 0.0), Ra_out((size_t)p * p, 0.0);
	for (uint32_t j = 0; j < p; j++)
		for (uint32_t l = 0; l < p; l++)
			for (uint32_t k = 0; k < p; k++) Ra_ac[(size_t)j * p + l] += _map(X_s, j, k) * Ra_cov[(size_t)k * p + l];
	for (uint32_t j = 0; j < p; j++)
		for (uint32_t l = 0; l < p; l++)
			for (uint32_t k = 0; k < p; k++) Ra_out[(size_t)j * p + l] += Ra_ac[(size_t)j * p + k] * _map(X_s, l, k);
	return Ra_out;
}
