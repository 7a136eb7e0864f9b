// SKAT and SKAT-O for one gene.
#include "analyses/skat.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "chisq_tails.h"
#include "integrate.h"
#include "qf.h"
#include "specfunc.h"

namespace {
const double R_NaN = std::numeric_limits<double>::quiet_NaN();
const double R_INF = std::numeric_limits<double>::infinity();
} // namespace

// ---- rho grids ---------------------------------------------------------------------

std::vector<double> defaultRhoGrid() { return {0.0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1.0}; }

std::vector<double> rhoGridDivisions(uint32_t N_div) {
	std::vector<double> Ra(N_div);
	for (uint32_t j = 0; j < N_div; j++) Ra[j] = N_div == 1 ? 0.0 : (double)j / (double)(N_div - 1);
	return Ra;
}

int32_t firstInvalidRho(const std::vector<double>& Ra_rho) {
	if (Ra_rho.empty()) return 0;
	for (size_t j = 0; j < Ra_rho.size(); j++)
		if (!(Ra_rho[j] >= 0.0 && Ra_rho[j] <= 1.0)) return (int32_t)j;
	return -1;
}

// ---- Liu's moment matching -----------------------------------------------------------

LiuParams liuMatch(double c1, double c2, double c3, double c4) {
	LiuParams X;
	X.R_c2     = c2;
	X.R_c3     = c3;
	X.R_c4     = c4;
	X.R_muQ    = c1;
	X.R_sigmaQ = std::sqrt(2.0 * c2);
	if (c2 != 0.0) {
		double s1 = c3 / std::pow(c2, 1.5), s2 = c4 / (c2 * c2);
		if (s2 != 0.0) {
			if (s1 * s1 > s2) {
				double a  = 1.0 / (s1 - std::sqrt(s1 * s1 - s2));
				X.R_delta = s1 * a * a * a - a * a;
				X.R_l     = a * a - 2.0 * X.R_delta;
			} else {
				X.R_l     = 1.0 / s2;
				X.R_delta = 0.0;
			}
		}
	}
	X.R_muX    = X.R_l + X.R_delta;
	X.R_sigmaX = std::sqrt(2.0 * (X.R_l + 2.0 * X.R_delta));
	return X;
}

namespace {
double _liuScale(const LiuParams& X_p, double R_q) { return (R_q - X_p.R_muQ) / X_p.R_sigmaQ * X_p.R_sigmaX + X_p.R_muX; }
} // namespace

double liuUpper(const LiuParams& X_p, double R_q) { return ncChisqUpper(_liuScale(X_p, R_q), X_p.R_l, X_p.R_delta); }

double liuLower(const LiuParams& X_p, double R_q) { return ncChisqLower(_liuScale(X_p, R_q), X_p.R_l, X_p.R_delta); }

double liuQuantile(const LiuParams& X_p, double R_pUpper) {
	double x = ncChisqUpperQuantile(R_pUpper, X_p.R_l, X_p.R_delta);
	return (x - X_p.R_muX) * X_p.R_sigmaQ / X_p.R_sigmaX + X_p.R_muQ;
}

// ---- kernel tail ----------------------------------------------------------------------

double kernelTailPval(double R_q, const std::vector<double>& Ra_lambda, bool* Bp_liu) {
	*Bp_liu         = false;
	bool B_positive = false;
	for (double l : Ra_lambda) B_positive |= l > 0.0;
	if (!B_positive || std::isnan(R_q)) return R_NaN;
	double p = davies(R_q, Ra_lambda.data(), (uint32_t)Ra_lambda.size());
	if (!(p > 0.0)) {
		p       = liuPval(R_q, Ra_lambda.data(), (uint32_t)Ra_lambda.size());
		*Bp_liu = true;
	}
	return p > 1.0 ? 1.0 : p;
}

// ---- SKAT ---------------------------------------------------------------------------------

SkatResult skatTest(const RealMatrix& X_G, const double* Ra_w, const std::vector<double>& Ra_Y,
                    const std::vector<double>& Ra_meanW, double R_scale) {
	uint32_t   k = X_G.N_row, n = X_G.N_col;
	SkatResult X_res{0.0, R_NaN, false, {}};
	RealMatrix X_wg(k, n);
	for (uint32_t v = 0; v < k; v++) {
		const double* g  = X_G.row(v);
		// The centring mean takes the genotypes as the statistic sees them,
		// imputed values included.
		double        mu = dot(g, Ra_meanW.data(), n);
		double        s  = 0.0;
		for (uint32_t i = 0; i < n; i++) s += (g[i] - mu) * Ra_Y[i];
		s *= Ra_w[v];
		X_res.R_stat += s * s;
		for (uint32_t i = 0; i < n; i++) X_wg.at(v, i) = g[i] * Ra_w[v];
	}
	X_res.Ra_lambda = symEigenvalues(rowCovariance(X_wg));
	X_res.R_pval    = kernelTailPval(X_res.R_stat / R_scale, X_res.Ra_lambda, &X_res.B_liu);
	return X_res;
}

SkatResult skatFromScores(const std::vector<double>& Ra_S, const RealMatrix& X_H, const double* Ra_w, double R_scale) {
	uint32_t   k = (uint32_t)Ra_S.size();
	SkatResult X_res{0.0, R_NaN, false, {}};
	RealMatrix K = X_H;
	for (uint32_t u = 0; u < k; u++) {
		double s = Ra_w[u] * Ra_S[u];
		X_res.R_stat += s * s;
		for (uint32_t v = 0; v < k; v++) K.at(u, v) *= Ra_w[u] * Ra_w[v];
	}
	X_res.Ra_lambda = symEigenvalues(K);
	if (R_scale > 0.0 && std::isfinite(R_scale))
		X_res.R_pval = kernelTailPval(X_res.R_stat / R_scale, X_res.Ra_lambda, &X_res.B_liu);
	return X_res;
}

// ---- SKAT-O ---------------------------------------------------------------------------------

namespace {

// Liu parameters of the matrix A from the traces of its powers.
LiuParams _liuOf(const RealMatrix& A) {
	RealMatrix A2 = matMul(A, A);
	return liuMatch(trace(A), trace(A2), traceOfProduct(A2, A), traceOfProduct(A2, A2));
}

// What the integrand of the minimum p-value reads.
struct OptimalTerms {
	std::vector<double> Ra_rho, Ra_tau, Ra_qmin;
	double              R_muQ    = 0; // tr of the remainder
	double              R_factor = 0; // sqrt(sdQ^2 - sdRemain^2) / sdQ
	LiuParams           X_rem;        // Liu match of the remainder
};

// (qmin - tau x) / (1 - rho), at rho = 1 its limit: the rho = 1 test alone
// bounds the burden part, so the term is +inf where tau x is below qmin and
// -inf where it is above.
double _bound(double R_qmin, double R_tau, double R_rho, double x) {
	double R_num = R_qmin - R_tau * x;
	if (R_rho == 1.0) return std::isnan(R_num) ? R_NaN : (R_num >= 0.0 ? R_INF : -R_INF);
	return R_num / (1.0 - R_rho);
}

void _integrand(double* Ra_x, int32_t N_x, IntegrationRequest* X_req) {
	const OptimalTerms& T = *(const OptimalTerms*)X_req->X_data;
	for (int32_t i = 0; i < N_x; i++) {
		double x     = Ra_x[i];
		double R_min = R_INF;
		for (size_t k = 0; k < T.Ra_rho.size(); k++) {
			double b = _bound(T.Ra_qmin[k], T.Ra_tau[k], T.Ra_rho[k], x);
			if (!(b >= R_min)) R_min = b; // a NaN bound makes the minimum NaN
		}
		double q = T.R_muQ + (R_min - T.R_muQ) * T.R_factor;
		if (R_min == R_INF) q = R_INF;
		if (R_min == -R_INF) q = -R_INF;
		Ra_x[i] = liuLower(T.X_rem, q) * dchisq(x, 1.0, 0);
	}
}

IntegrationResult _integrate(OptimalTerms& T, double R_upper, int32_t N_limit, double R_eps) {
	IntegrationRequest X_req;
	X_req.integrand = _integrand;
	X_req.R_lower   = 0.0;
	X_req.R_upper   = R_upper;
	X_req.N_limit   = N_limit;
	X_req.R_epsAbs  = R_eps;
	X_req.R_epsRel  = R_eps;
	X_req.Ra_eval   = nullptr;
	X_req.X_data    = &T;
	IntegrationResult* Xp = integrate(&X_req, 0);
	IntegrationResult  X  = *Xp;
	delete Xp;
	free(X_req.Ra_eval);
	return X;
}

// The integral of the minimum p-value, with the retries for an integral that
// is unusable or too close to 1 for its tolerance.
double _optimalIntegral(OptimalTerms& T, int32_t* Np_code) {
	IntegrationResult X1 = _integrate(T, 40.0, 500, 0.0001220703125);
	*Np_code             = X1.N_ier;
	if (!(std::isnan(X1.R_value) || X1.R_value == 0.0 || X1.N_ier != 0 || X1.R_value > 0.99999)) return X1.R_value;
	IntegrationResult X2 = _integrate(T, 40.0, 2000, 1e-25);
	if (!(std::isnan(X2.R_value) || X2.R_value == 0.0)) {
		*Np_code = X2.N_ier;
		return X2.R_value;
	}
	IntegrationResult X3 = _integrate(T, R_INF, 2000, 1e-25);
	if (!(std::isnan(X3.R_value) || X3.R_value == 0.0)) {
		*Np_code = X3.N_ier;
		return X3.R_value;
	}
	return X1.R_value;
}

} // namespace

SkatoResult skatoTest(const SkatoInput& X_in, const std::vector<double>& Ra_rho) {
	const RealMatrix& K = X_in.X_kernel;
	uint32_t          p = K.N_row;
	SkatoResult       X_res;
	double            QS = 0.0, QB = 0.0;
	for (double s : X_in.Ra_score) {
		QS += s * s;
		QB += s;
	}
	QB *= QB;

	// K 1 (= (1'K)' for the symmetric K) and 1'K1, the burden direction.
	std::vector<double> Ra_k1(p, 0.0);
	double              R_b = 0.0;
	for (uint32_t i = 0; i < p; i++) {
		for (uint32_t j = 0; j < p; j++) Ra_k1[i] += K.at(i, j);
		R_b += Ra_k1[i];
	}

	// Per rho: Liu's match of C(rho) K = (1 - rho) K + rho 1 (1'K).
	double R_pmin = 2.0;
	for (size_t k = 0; k < Ra_rho.size(); k++) {
		double     rho = Ra_rho[k];
		RealMatrix A(p, p);
		for (uint32_t i = 0; i < p; i++)
			for (uint32_t j = 0; j < p; j++) A.at(i, j) = (1.0 - rho) * K.at(i, j) + rho * Ra_k1[j];
		LiuParams X = _liuOf(A);
		X.R_stat    = ((1.0 - rho) * QS + rho * QB) / X_in.R_scale;
		X.R_pval    = liuUpper(X, X.R_stat);
		X_res.Xa_rho.push_back(X);
		if (X.R_pval < R_pmin) {
			R_pmin       = X.R_pval;
			X_res.N_best = (int32_t)k;
		}
	}
	if (X_res.N_best < 0) {
		X_res.R_rho = X_res.R_pval = R_NaN;
		return X_res;
	}
	X_res.R_rho = Ra_rho[X_res.N_best];

	// Remainder of the kernel once the burden direction is taken out.
	double     R_trK = trace(K);
	RealMatrix K2    = K;
	if (R_b > 0.0)
		for (uint32_t i = 0; i < p; i++)
			for (uint32_t j = 0; j < p; j++) K2.at(i, j) -= Ra_k1[i] * Ra_k1[j] / R_b;
	// A kernel of rank 1, or without a burden direction, makes every rho the
	// same test (the rho = 1 test being void in the second case).
	if (!(R_b > R_KERNEL_RANK_TOL * p * R_trK) || !(trace(K2) > R_KERNEL_RANK_TOL * R_trK)) {
		X_res.B_sameTest = true;
		X_res.R_pval     = R_pmin;
		return X_res;
	}

	OptimalTerms T;
	T.Ra_rho      = Ra_rho;
	RealMatrix K1 = K;
	for (size_t c = 0; c < K1.Ra_val.size(); c++) K1.Ra_val[c] -= K2.Ra_val[c];
	double R_kk = dot(Ra_k1.data(), Ra_k1.data(), p);
	for (size_t k = 0; k < Ra_rho.size(); k++) {
		double rho = Ra_rho[k];
		T.Ra_tau.push_back(rho * R_b + (1.0 - rho) * R_kk / R_b);
		T.Ra_qmin.push_back(R_pmin == 0.0 ? R_INF : liuQuantile(X_res.Xa_rho[k], R_pmin));
	}
	T.X_rem        = _liuOf(K2);
	T.R_muQ        = trace(K2);
	double R_T2    = T.X_rem.R_c2;
	double R_W     = std::fmax(0.0, traceOfProduct(K1, K2));
	double R_sdQ   = std::sqrt(2.0 * R_T2 + 4.0 * R_W);
	T.R_factor     = std::sqrt(2.0 * R_T2) / R_sdQ;
	double R_value = _optimalIntegral(T, &X_res.N_integralCode);
	X_res.R_pval   = 1.0 - R_value;
	return X_res;
}
