// Average-information REML on (sig2g, delta) from the model's pieces given
// one by one (see polygenic.h).
//
// With H = K + delta I, V = sig2g H and the rotated weights w_i =
// 1/(lambda_i + delta), s_i = lambda_i w_i:
//   C = (XX' - X* diag(s) X*') / delta = X* diag(w) X*',
//   c = (Xy - X* diag(s) y*) / delta   = X* diag(w) y*,
// and with r* = y* - X*'C^-1 c, e* = (1 - s) .* r* = delta P_H y*:
//   dl/dsig2g = -1/2 [(n-p)/sig2g - y'P_H y/sig2g^2]
//   dl/ddelta = -1/2 [tr P_H - e'e/(delta^2 sig2g)].
// The working vectors V_k P_V y are h0 = r/sig2g (for sig2g) and h1 =
// e/delta (for delta); the AI matrix is A/(2 sig2g) with A_kl = h_k' P_H h_l.
#include <cmath>

#include "analyses/nullmodel/polygenic.h"
#include "analyses/nullmodel/polygenic_gls.h"

using namespace polygenic;

namespace {

const double R_LOG_2PI = 1.8378770664093454836;

// Everything one pass needs at delta.
struct PartsEval {
	std::vector<double> Ra_w, Ra_s;
	SmallMatrix         Ra_cInv;
	double              R_logDetC = 0.0;
	std::vector<double> Ra_beta, Ra_res, Ra_e;
	double              R_ee = 0.0, R_yPy = 0.0, R_trP = 0.0, R_logDetH = 0.0;
};

// h' P_H h for rotated h and h', through C^-1.
double _projected(const AiRemlParts& X, const PartsEval& E, const double* Ra_a, const double* Ra_b) {
	uint32_t            n = X.N_sample, p = X.N_fixed;
	std::vector<double> Ra_ga(p, 0.0), Ra_gb(p, 0.0);
	double              R_s = 0.0;
	for (uint32_t i = 0; i < n; i++) R_s += Ra_a[i] * E.Ra_w[i] * Ra_b[i];
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t i = 0; i < n; i++) {
			Ra_ga[k] += X.Ra_xRot[k][i] * E.Ra_w[i] * Ra_a[i];
			Ra_gb[k] += X.Ra_xRot[k][i] * E.Ra_w[i] * Ra_b[i];
		}
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t l = 0; l < p; l++) R_s -= Ra_ga[k] * E.Ra_cInv[k * p + l] * Ra_gb[l];
	return R_s;
}

// False when C is singular at delta.
bool _evalParts(const AiRemlParts& X, double R_delta, PartsEval& E) {
	uint32_t n = X.N_sample, p = X.N_fixed;
	E.Ra_w.resize(n);
	E.Ra_s.resize(n);
	E.R_logDetH = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		double R_l = effLambda(X.Ra_lambda[i]);
		E.Ra_s[i]  = R_l / (R_l + R_delta);
		E.Ra_w[i]  = 1.0 / (R_l + R_delta);
		E.R_logDetH += std::log(R_l + R_delta);
	}
	E.Ra_cInv.assign(p * p, 0.0);
	std::vector<double> Ra_c(p);
	for (uint32_t k = 0; k < p; k++) {
		double R_sy = 0.0;
		for (uint32_t i = 0; i < n; i++) R_sy += X.Ra_xRot[k][i] * E.Ra_s[i] * X.Ra_yRot[i];
		Ra_c[k] = (X.Ra_xy[k] - R_sy) / R_delta;
		for (uint32_t l = 0; l <= k; l++) {
			double R_sx = 0.0;
			for (uint32_t i = 0; i < n; i++) R_sx += X.Ra_xRot[k][i] * E.Ra_s[i] * X.Ra_xRot[l][i];
			E.Ra_cInv[k * p + l] = E.Ra_cInv[l * p + k] = (X.Ra_xx[k * p + l] - R_sx) / R_delta;
		}
	}
	if (!choleskyInverse(E.Ra_cInv, p, &E.R_logDetC)) return false;
	E.Ra_beta.assign(p, 0.0);
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t l = 0; l < p; l++) E.Ra_beta[k] += E.Ra_cInv[k * p + l] * Ra_c[l];
	E.Ra_res.assign(X.Ra_yRot, X.Ra_yRot + n);
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t i = 0; i < n; i++) E.Ra_res[i] -= X.Ra_xRot[k][i] * E.Ra_beta[k];
	E.Ra_e.resize(n);
	E.R_ee = E.R_yPy = 0.0;
	// tr P_H from the diagonal of X*' C^-1 X* alone.
	E.R_trP = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		E.Ra_e[i] = (1.0 - E.Ra_s[i]) * E.Ra_res[i];
		E.R_ee += E.Ra_e[i] * E.Ra_e[i];
		E.R_yPy += E.Ra_res[i] * E.Ra_w[i] * E.Ra_res[i];
		double R_q = 0.0;
		for (uint32_t k = 0; k < p; k++)
			for (uint32_t l = 0; l < p; l++) R_q += X.Ra_xRot[k][i] * E.Ra_cInv[k * p + l] * X.Ra_xRot[l][i];
		E.R_trP += E.Ra_w[i] - E.Ra_w[i] * E.Ra_w[i] * R_q;
	}
	return true;
}

} // namespace

PolygenicFit aiRemlFromParts(const AiRemlParts& X, double R_sig2g, double R_delta, const PolygenicSettings& X_set) {
	PolygenicFit X_fit;
	X_fit.X_method = POLY_AI_REML;
	uint32_t n = X.N_sample, p = X.N_fixed;
	SmallMatrix XX(X.Ra_xx, X.Ra_xx + (size_t)p * p);
	double      R_logDetXX = 0.0;
	if (n <= p || !std::isfinite(R_sig2g) || !std::isfinite(R_delta) || !(R_sig2g > 0.0) || !(R_delta > 0.0)) {
		X_fit.X_failure = POLYFAIL_INPUT;
		return X_fit;
	}
	if (!choleskyInverse(XX, p, &R_logDetXX)) {
		X_fit.X_failure = POLYFAIL_SINGULAR_DESIGN;
		return X_fit;
	}
	uint32_t N_cap = X_set.B_noStop ? X_set.N_maxIterNoStop : X_set.N_maxIter;
	PartsEval E;
	while (true) {
		if (!_evalParts(X, R_delta, E)) {
			X_fit.X_failure = POLYFAIL_SINGULAR_DESIGN;
			return X_fit;
		}
		std::vector<double> Ra_h0(n), Ra_h1(n);
		for (uint32_t i = 0; i < n; i++) Ra_h0[i] = E.Ra_res[i] / R_sig2g, Ra_h1[i] = E.Ra_e[i] / R_delta;
		double R_a00 = _projected(X, E, Ra_h0.data(), Ra_h0.data());
		double R_a10 = _projected(X, E, Ra_h1.data(), Ra_h0.data());
		double R_a11 = _projected(X, E, Ra_h1.data(), Ra_h1.data());
		double R_d1  = -0.5 * ((n - p) / R_sig2g - R_a00);
		double R_d2  = -0.5 * (E.R_trP - (E.R_ee / (R_delta * R_delta)) / R_sig2g);
		double R_z   = 2.0 * R_sig2g / (R_a00 * R_a11 - R_a10 * R_a10);
		double R_g   = R_sig2g + R_z * (R_d1 * R_a11 - R_d2 * R_a10);
		double R_d   = R_delta;
		if (R_g > 0.0) R_d = R_delta + R_z * (R_d2 * R_a00 - R_d1 * R_a10);
		// An update outside the space is replaced by one EM step.
		if (!(R_g > 0.0) || !(R_d > 0.0)) {
			R_g = R_sig2g * R_sig2g * R_a00 / (n - p);
			R_d = (E.R_ee / R_sig2g) / n + R_delta - R_delta * R_delta * E.R_trP / n;
		}
		if (std::isnan(R_g) || std::isnan(R_d)) {
			X_fit.X_failure = POLYFAIL_NOT_A_NUMBER;
			return X_fit;
		}
		double R_change = std::hypot(R_d - R_delta, R_g - R_sig2g) / std::hypot(R_d, R_g);
		X_fit.N_updates++;
		X_fit.Xa_trace.push_back({false, R_g * R_d, R_g, R_change});
		R_sig2g = R_g, R_delta = R_d;
		if (!(R_sig2g > 0.0) || !(R_delta > 0.0)) {
			X_fit.X_failure = POLYFAIL_LEFT_SPACE;
			return X_fit;
		}
		if (R_change < X_set.R_aiThr) break;
		if (X_fit.N_updates >= N_cap) {
			X_fit.X_failure = POLYFAIL_NOT_CONVERGED;
			return X_fit;
		}
	}
	if (!_evalParts(X, R_delta, E)) {
		X_fit.X_failure = POLYFAIL_SINGULAR_DESIGN;
		return X_fit;
	}
	// The restricted log-likelihood as the other fits report it: log|V| =
	// n log sig2g + log|H|, log|X V^-1 X'| = log|C| - p log sig2g.
	X_fit.R_sig2g = R_sig2g;
	X_fit.R_delta = R_delta;
	X_fit.R_sig2  = R_delta * R_sig2g;
	X_fit.R_logL  = -0.5 * ((n - p) * (R_LOG_2PI + std::log(R_sig2g)) + E.R_logDetH + E.R_logDetC - R_logDetXX +
	                       E.R_yPy / R_sig2g);
	X_fit.Ra_beta = E.Ra_beta;
	return X_fit;
}
