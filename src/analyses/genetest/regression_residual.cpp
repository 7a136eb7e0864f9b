#include "analyses/genetest/regression_residual.h"

#include <cmath>

#include "frame/common.h"

namespace {

// A pivot below this part of its diagonal cell marks X'X as singular.
const double R_PIVOT_TOL = 1e-10;
// A column whose part outside the earlier columns is below this part of its
// length adds nothing to their span.
const double R_SPAN_TOL = 1e-7;

// Column j of X.
std::vector<double> _column(const RealMatrix& X, uint32_t j) {
	std::vector<double> Ra(X.N_row);
	for (uint32_t i = 0; i < X.N_row; i++) Ra[i] = X.at(i, j);
	return Ra;
}

void _removeDirection(std::vector<double>& Ra_v, const std::vector<double>& Ra_q) {
	double R_c = dot(Ra_v.data(), Ra_q.data(), (uint32_t)Ra_v.size());
	for (size_t i = 0; i < Ra_v.size(); i++) Ra_v[i] -= R_c * Ra_q[i];
}

// y minus its projection on the span of X's columns (modified Gram-Schmidt,
// each direction removed twice so that the basis stays orthogonal).
std::vector<double> _residualBySpan(const RealMatrix& X, const std::vector<double>& Ra_y) {
	const uint32_t                   n = X.N_row;
	std::vector<std::vector<double>> Xa_q;
	for (uint32_t j = 0; j < X.N_col; j++) {
		std::vector<double> Ra_v     = _column(X, j);
		double              R_length = std::sqrt(dot(Ra_v.data(), Ra_v.data(), n));
		for (int N_pass = 0; N_pass < 2; N_pass++)
			for (const auto& Ra_q : Xa_q) _removeDirection(Ra_v, Ra_q);
		double R_rest = std::sqrt(dot(Ra_v.data(), Ra_v.data(), n));
		if (!(R_rest > R_SPAN_TOL * R_length)) continue;
		for (double& v : Ra_v) v /= R_rest;
		Xa_q.push_back(std::move(Ra_v));
	}
	std::vector<double> Ra_res = Ra_y;
	for (int N_pass = 0; N_pass < 2; N_pass++)
		for (const auto& Ra_q : Xa_q) _removeDirection(Ra_res, Ra_q);
	return Ra_res;
}

// (X'X)^-1 when X'X is well away from singular.
bool _choleskyInverse(const RealMatrix& X_xx, RealMatrix& X_inv) {
	RealMatrix L;
	if (!choleskyFactor(X_xx, L)) return false;
	for (uint32_t a = 0; a < X_xx.N_row; a++)
		if (!(L.at(a, a) * L.at(a, a) > R_PIVOT_TOL * X_xx.at(a, a))) return false;
	return choleskyInverse(X_xx, X_inv);
}

} // namespace

std::vector<double> residualize(const RealMatrix& X, const std::vector<double>& Ra_y) {
	const uint32_t n = X.N_row, k = X.N_col;
	if (Ra_y.size() != n) haltMsg("residualize", "SYSERR: Design of [%u] rows for [%zu] values", n, Ra_y.size());
	// X'X and X'y, summed over the samples in order.
	RealMatrix          X_xx(k, k);
	std::vector<double> Ra_xy(k, 0.0);
	for (uint32_t i = 0; i < n; i++) {
		const double* x = X.row(i);
		for (uint32_t a = 0; a < k; a++) {
			Ra_xy[a] += x[a] * Ra_y[i];
			for (uint32_t b = 0; b < k; b++) X_xx.at(a, b) += x[a] * x[b];
		}
	}
	RealMatrix X_inv;
	if (!_choleskyInverse(X_xx, X_inv)) return _residualBySpan(X, Ra_y);
	std::vector<double> Ra_beta(k, 0.0);
	for (uint32_t a = 0; a < k; a++) Ra_beta[a] = dot(X_inv.row(a), Ra_xy.data(), k);
	std::vector<double> Ra_res(n);
	for (uint32_t i = 0; i < n; i++) Ra_res[i] = Ra_y[i] - dot(X.row(i), Ra_beta.data(), k);
	return Ra_res;
}
