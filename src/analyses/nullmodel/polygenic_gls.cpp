// Generalised least squares in the rotated space and the small p x p algebra
// of the polygenic model (see polygenic_gls.h).
#include "analyses/nullmodel/polygenic_gls.h"

#include <cmath>

namespace polygenic {

// Tests the raw values, because effLambda would hide a NaN: NaN > 0 is false, so it would count as
// a zero eigenvalue.
bool finiteEigenvalues(const PolygenicData& X_data) {
	for (uint32_t i = 0; i < X_data.N_sample; i++)
		if (!std::isfinite(X_data.Ra_lambda[i])) return false;
	return true;
}

bool hasZeroEigenvalue(const PolygenicData& X_data) {
	// The clamp comes first, so -0.3 counts as zero here. The comparison is exact, so a tiny
	// positive value such as 1e-18 does not.
	for (uint32_t i = 0; i < X_data.N_sample; i++)
		if (effLambda(X_data.Ra_lambda[i]) == 0.0) return true;
	return false;
}

// Factors A = L L', inverts L, then multiplies back. The factorisation reads only the lower
// triangle of A, and A and *Rp_logDet are written only after every pivot has passed, so a false
// return leaves both as they were.
bool choleskyInverse(SmallMatrix& A, uint32_t p, double* Rp_logDet) {
	// L (lower, row-major) with A = L L'.
	SmallMatrix L(p * p, 0.0);
	double      R_logDet = 0.0;
	for (uint32_t j = 0; j < p; j++) {
		// What is left of the diagonal once the earlier columns are taken out. For A = [1 1; 1 1]
		// the second pivot is 1 - 1 = 0, which fails the test below; an all-zero column fails too,
		// since 0 > 0 is false.
		double R_d = A[j * p + j];
		for (uint32_t k = 0; k < j; k++) R_d -= L[j * p + k] * L[j * p + k];
		// Relative to the column's own diagonal: 1 - R^2 of column j on the
		// earlier ones, so the test does not depend on the covariates' scale.
		if (!std::isfinite(R_d) || !(R_d > 1e-12 * A[j * p + j])) return false;
		double R_l   = std::sqrt(R_d);
		L[j * p + j] = R_l;
		// |A| is the squared product of L's diagonal. A = [4 2; 2 5] gives L = [2 0; 1 2], so
		// log|A| = 2 log 2 + 2 log 2 = log 16.
		R_logDet += 2.0 * std::log(R_l);
		for (uint32_t i = j + 1; i < p; i++) {
			double R_s = A[i * p + j];
			for (uint32_t k = 0; k < j; k++) R_s -= L[i * p + k] * L[j * p + k];
			L[i * p + j] = R_s / R_l;
		}
	}
	// M = L^-1 (lower), then A^-1 = M' M.
	SmallMatrix M(p * p, 0.0);
	for (uint32_t c = 0; c < p; c++) {
		M[c * p + c] = 1.0 / L[c * p + c];
		for (uint32_t i = c + 1; i < p; i++) {
			double R_s = 0.0;
			// Forward substitution down column c; k starts at c because M is zero above its
			// diagonal.
			for (uint32_t k = c; k < i; k++) R_s -= L[i * p + k] * M[k * p + c];
			M[i * p + c] = R_s / L[i * p + i];
		}
	}
	for (uint32_t i = 0; i < p; i++)
		for (uint32_t j = 0; j <= i; j++) {
			double R_s = 0.0;
			// M[k, i] is zero for k < i, and j <= i, so the terms before i vanish.
			for (uint32_t k = i; k < p; k++) R_s += M[k * p + i] * M[k * p + j];
			A[i * p + j] = A[j * p + i] = R_s;
		}
	if (Rp_logDet) *Rp_logDet = R_logDet;
	return true;
}

// Computes the lower triangle and mirrors it, at O(n p^2) cost. A is resized here, so it may
// arrive empty.
void weightedCross(const PolygenicData& X_data, const double* Ra_v, SmallMatrix& A) {
	uint32_t n = X_data.N_sample, p = X_data.N_fixed;
	A.assign(p * p, 0.0);
	for (uint32_t k = 0; k < p; k++) {
		const double* Ra_xk = X_data.Ra_xRot[k];
		for (uint32_t l = 0; l <= k; l++) {
			const double* Ra_xl = X_data.Ra_xRot[l];
			double        R_s   = 0.0;
			for (uint32_t i = 0; i < n; i++) R_s += Ra_xk[i] * Ra_v[i] * Ra_xl[i];
			A[k * p + l] = A[l * p + k] = R_s;
		}
	}
}

void weightedProject(const PolygenicData& X_data, const double* Ra_v, const double* Ra_z, double* Ra_out) {
	for (uint32_t k = 0; k < X_data.N_fixed; k++) {
		const double* Ra_xk = X_data.Ra_xRot[k];
		double        R_s   = 0.0;
		for (uint32_t i = 0; i < X_data.N_sample; i++) R_s += Ra_xk[i] * Ra_v[i] * Ra_z[i];
		Ra_out[k] = R_s;
	}
}

// Sums the diagonal of A B directly, in p^2 products rather than the p^3 of matrixProduct.
double traceProduct(const SmallMatrix& A, const SmallMatrix& B, uint32_t p) {
	double R_s = 0.0;
	for (uint32_t i = 0; i < p; i++)
		for (uint32_t k = 0; k < p; k++) R_s += A[i * p + k] * B[k * p + i];
	return R_s;
}

SmallMatrix matrixProduct(const SmallMatrix& A, const SmallMatrix& B, uint32_t p) {
	SmallMatrix R(p * p, 0.0);
	// The product of two symmetric matrices need not be symmetric, so every cell is computed and
	// none mirrored.
	for (uint32_t i = 0; i < p; i++)
		for (uint32_t j = 0; j < p; j++) {
			double R_s = 0.0;
			for (uint32_t k = 0; k < p; k++) R_s += A[i * p + k] * B[k * p + j];
			R[i * p + j] = R_s;
		}
	return R;
}

bool logDetDesign(const PolygenicData& X_data, double& R_logDet) {
	// Unit weights give X* X*', which equals X X' because U is orthogonal.
	std::vector<double> Ra_one(X_data.N_sample, 1.0);
	SmallMatrix         A;
	weightedCross(X_data, Ra_one.data(), A);
	return choleskyInverse(A, X_data.N_fixed, &R_logDet);
}

// Ra_w must hold n weights beforehand. On failure Ra_cInv is left holding C itself, not its
// inverse, and the beta and residual fields keep their earlier contents.
bool gls(const PolygenicData& X_data, GlsState& X_gls) {
	uint32_t n = X_data.N_sample, p = X_data.N_fixed;
	weightedCross(X_data, X_gls.Ra_w.data(), X_gls.Ra_cInv);
	if (!choleskyInverse(X_gls.Ra_cInv, p, &X_gls.R_logDetC)) return false;
	std::vector<double> Ra_c(p);
	weightedProject(X_data, X_gls.Ra_w.data(), X_data.Ra_yRot, Ra_c.data());
	X_gls.Ra_beta.assign(p, 0.0);
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t l = 0; l < p; l++) X_gls.Ra_beta[k] += X_gls.Ra_cInv[k * p + l] * Ra_c[l];
	X_gls.Ra_res.assign(X_data.Ra_yRot, X_data.Ra_yRot + n);
	for (uint32_t k = 0; k < p; k++) {
		const double* Ra_xk = X_data.Ra_xRot[k];
		double        R_b   = X_gls.Ra_beta[k];
		for (uint32_t i = 0; i < n; i++) X_gls.Ra_res[i] -= Ra_xk[i] * R_b;
	}
	X_gls.Ra_wRes.resize(n);
	X_gls.R_quad = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		X_gls.Ra_wRes[i] = X_gls.Ra_w[i] * X_gls.Ra_res[i];
		X_gls.R_quad += X_gls.Ra_res[i] * X_gls.Ra_wRes[i];
	}
	return true;
}

// Needs a successful gls call at the same weights. It takes the weighted fit of z on the design
// away from z, then applies the weights, so the n x n matrix P is never formed.
void applyP(const PolygenicData& X_data, const GlsState& X_gls, const double* Ra_z, double* Ra_out) {
	uint32_t            n = X_data.N_sample, p = X_data.N_fixed;
	std::vector<double> Ra_v(p), Ra_m(p, 0.0);
	weightedProject(X_data, X_gls.Ra_w.data(), Ra_z, Ra_v.data());
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t l = 0; l < p; l++) Ra_m[k] += X_gls.Ra_cInv[k * p + l] * Ra_v[l];
	for (uint32_t i = 0; i < n; i++) {
		double R_s = 0.0;
		for (uint32_t k = 0; k < p; k++) R_s += X_data.Ra_xRot[k][i] * Ra_m[k];
		Ra_out[i] = X_gls.Ra_w[i] * (Ra_z[i] - R_s);
	}
}

// A null Ra_v stands for the identity and gives tr P. With n = 2, w = (1, 1) and one design row
// (1, 1), C^-1 = 1/2, so the result is 2 - 1/2 * 2 = 1, which is n - p.
double traceP(const PolygenicData& X_data, const GlsState& X_gls, const double* Ra_v) {
	uint32_t            n = X_data.N_sample;
	std::vector<double> Ra_w2v(n);
	double              R_sum = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		double R_wv = X_gls.Ra_w[i] * (Ra_v ? Ra_v[i] : 1.0);
		R_sum += R_wv;
		// The weight enters twice because W stands on both sides of C^-1 in the term that P
		// subtracts.
		Ra_w2v[i] = X_gls.Ra_w[i] * R_wv;
	}
	SmallMatrix A;
	weightedCross(X_data, Ra_w2v.data(), A);
	return R_sum - traceProduct(X_gls.Ra_cInv, A, X_data.N_fixed);
}

} // namespace polygenic
