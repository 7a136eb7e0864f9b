// The spectral fit of the polygenic model: the profile (restricted)
// log-likelihood in delta, maximised over a bounded range of log(delta) by a
// grid and a safeguarded Newton search (see polygenic.h).
//
// With H = K + delta I, W = H^-1 in the rotated space and Q = y'Py:
//   REML  l = -1/2 [(n-p)(log(2 pi Q/(n-p)) + 1) + log|H| + log|C| - log|XX'|]
//   ML    l = -1/2 [n (log(2 pi Q/n) + 1) + log|H|]
// and, since dP/d delta = -P^2, with a = y'P^2 y and b = y'P^3 y:
//   REML  l'  = 1/2 [(n-p) a/Q - tr P]
//         l'' = 1/2 [(n-p)(a^2/Q^2 - 2b/Q) + tr P^2]
//   ML    l'  = 1/2 [n a/Q - tr H^-1]
//         l'' = 1/2 [n (a^2/Q^2 - 2b/Q) + tr H^-2].
// The search works on t = log(delta): dl/dt = delta l', d2l/dt2 = delta l' +
// delta^2 l''.
#include <cmath>

#include "analyses/nullmodel/polygenic.h"
#include "analyses/nullmodel/polygenic_gls.h"
#include "frame/common.h"

using namespace polygenic;

namespace {

const double R_LOG_2PI = 1.8378770664093454836;
// Newton steps on log(delta) shorter than this end the search.
const double R_STEP_TOL = 1e-9;
// Halvings of a step that does not raise the likelihood.
const int    N_MAX_HALVING = 60;

// The console line of a stage of the search; the last (6/7) follows the
// phenotypes in the caller.  Progress lines reach only a terminal.
void _showStep(int N_step) { logPrint(0, "spectralDecomposition", "Step %d/7...\r", N_step); }

struct RatioEval {
	double   R_t     = 0.0; // log(delta)
	double   R_delta = 0.0;
	double   R_logL  = 0.0;
	double   R_d1    = 0.0; // dl/dt
	double   R_d2    = 0.0; // d2l/dt2
	GlsState X_gls;
};

// The likelihood and its derivatives at delta.  False when C is singular or
// Q vanishes (y in the span of the design).
bool _evalRatio(const PolygenicData& X_data, double R_delta, bool B_reml, double R_logDetXX, RatioEval& X_e) {
	uint32_t n = X_data.N_sample, p = X_data.N_fixed;
	X_e.R_delta = R_delta;
	X_e.X_gls.Ra_w.resize(n);
	double R_logDetH = 0.0, R_sumW = 0.0, R_sumW2 = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		double R_h = effLambda(X_data.Ra_lambda[i]) + R_delta;
		R_logDetH += std::log(R_h);
		double R_w = X_e.X_gls.Ra_w[i] = 1.0 / R_h;
		R_sumW += R_w;
		R_sumW2 += R_w * R_w;
	}
	GlsState& G = X_e.X_gls;
	if (!gls(X_data, G)) return false;
	// y'Py at rounding level of y'Wy: y lies in the span of the design and
	// the likelihood has no maximum.
	double R_yWy = 0.0;
	for (uint32_t i = 0; i < n; i++) R_yWy += X_data.Ra_yRot[i] * G.Ra_w[i] * X_data.Ra_yRot[i];
	if (!(G.R_quad > 1e-24 * R_yWy)) return false;
	double R_q = G.R_quad, R_df = B_reml ? (double)(n - p) : (double)n;
	X_e.R_logL = -0.5 * (R_df * (R_LOG_2PI + std::log(R_q / R_df) + 1.0) + R_logDetH);
	if (B_reml) X_e.R_logL -= 0.5 * (G.R_logDetC - R_logDetXX);

	// a = |P y|^2 and b = (Py)' P (Py).
	std::vector<double> Ra_pPy(n);
	applyP(X_data, G, G.Ra_wRes.data(), Ra_pPy.data());
	double R_a = 0.0, R_b = 0.0;
	for (uint32_t i = 0; i < n; i++) R_a += G.Ra_wRes[i] * G.Ra_wRes[i], R_b += G.Ra_wRes[i] * Ra_pPy[i];
	double R_tr1, R_tr2;
	if (B_reml) {
		// tr P = sum w - tr(C^-1 A2); tr P^2 = sum w^2 - 2 tr(C^-1 A3) + tr((C^-1 A2)^2),
		// A_k = X* W^k X*'.
		std::vector<double> Ra_w2(n), Ra_w3(n);
		for (uint32_t i = 0; i < n; i++) {
			double R_w = G.Ra_w[i];
			Ra_w2[i]   = R_w * R_w;
			Ra_w3[i]   = Ra_w2[i] * R_w;
		}
		SmallMatrix A2, A3;
		weightedCross(X_data, Ra_w2.data(), A2);
		weightedCross(X_data, Ra_w3.data(), A3);
		SmallMatrix M2 = matrixProduct(G.Ra_cInv, A2, p);
		R_tr1 = R_sumW - traceProduct(G.Ra_cInv, A2, p);
		R_tr2 = R_sumW2 - 2.0 * traceProduct(G.Ra_cInv, A3, p) + traceProduct(M2, M2, p);
	} else
		R_tr1 = R_sumW, R_tr2 = R_sumW2;
	double R_l1 = 0.5 * (R_df * R_a / R_q - R_tr1);
	double R_l2 = 0.5 * (R_df * (R_a * R_a / (R_q * R_q) - 2.0 * R_b / R_q) + R_tr2);
	X_e.R_d1    = R_delta * R_l1;
	X_e.R_d2    = R_delta * R_l1 + R_delta * R_delta * R_l2;
	return true;
}

class cRatioSearch {
public:
	cRatioSearch(const PolygenicData& X_data, const PolygenicSettings& X_set, double R_logDetXX)
	    : X_data(X_data), X_set(X_set), R_logDetXX(R_logDetXX), R_tMin(std::log(X_set.R_deltaMin)),
	      R_tMax(std::log(X_set.R_deltaMax)) {}

	// The best point of the grid into X_best; false when no grid point could
	// be evaluated.
	bool grid(RatioEval& X_best, double& R_lo, double& R_hi) {
		uint32_t N_pt   = X_set.N_gridPoints < 2 ? 2 : X_set.N_gridPoints;
		int32_t  N_best = -1;
		for (uint32_t k = 0; k < N_pt; k++) {
			RatioEval X_e;
			if (!eval(_gridPoint(k, N_pt), X_e)) continue;
			if (N_best < 0 || X_e.R_logL > X_best.R_logL) X_best = X_e, N_best = (int32_t)k;
		}
		if (N_best < 0) return false;
		R_lo = _gridPoint(N_best > 0 ? N_best - 1 : 0, N_pt);
		R_hi = _gridPoint(N_best + 1 < (int32_t)N_pt ? N_best + 1 : N_pt - 1, N_pt);
		return true;
	}

	// Evaluates at t; the bounds map to the exact bounds of delta.
	bool eval(double R_t, RatioEval& X_e) {
		double R_delta = R_t <= R_tMin ? X_set.R_deltaMin : R_t >= R_tMax ? X_set.R_deltaMax : std::exp(R_t);
		X_e.R_t        = R_t <= R_tMin ? R_tMin : R_t >= R_tMax ? R_tMax : R_t;
		return _evalRatio(X_data, R_delta, X_set.B_reml, R_logDetXX, X_e);
	}

	double tMin() const { return R_tMin; }
	double tMax() const { return R_tMax; }

private:
	double _gridPoint(uint32_t k, uint32_t N_pt) const {
		if (k + 1 == N_pt) return R_tMax;
		return R_tMin + (R_tMax - R_tMin) * k / (N_pt - 1.0);
	}

	const PolygenicData&     X_data;
	const PolygenicSettings& X_set;
	double                   R_logDetXX, R_tMin, R_tMax;
};

// Newton steps from X_cur inside [R_lo, R_hi], where the grid placed a local
// maximum.  Each step is kept only when the likelihood does not fall; a step
// that would leave the bracket bisects it instead.  Returns the failure
// code; X_cur ends at the maximum.
ePolygenicFailure _newton(cRatioSearch& X_search, const PolygenicSettings& X_set, RatioEval& X_cur, double R_lo,
                          double R_hi, PolygenicFit& X_fit) {
	for (uint32_t N_it = 0; N_it < X_set.N_searchMaxIter; N_it++) {
		double R_t = X_cur.R_t, R_g = X_cur.R_d1, R_h = X_cur.R_d2;
		// A bound is the answer only when the likelihood still rises outward.
		if ((R_t <= X_search.tMin() && R_g <= 0.0) || (R_t >= X_search.tMax() && R_g >= 0.0)) {
			X_fit.B_atBound = true;
			return POLYFAIL_NONE;
		}
		if (R_g == 0.0) return POLYFAIL_NONE;
		// The maximum lies uphill of t.
		if (R_g > 0.0) R_lo = R_t > R_lo ? R_t : R_lo;
		else R_hi = R_t < R_hi ? R_t : R_hi;
		double R_tn = R_h < 0.0 ? R_t - R_g / R_h : (R_g > 0.0 ? R_hi : R_lo);
		if (!(R_tn >= R_lo && R_tn <= R_hi)) R_tn = 0.5 * (R_lo + R_hi);
		X_fit.N_searchSteps++;

		RatioEval X_next;
		bool      B_ok = X_search.eval(R_tn, X_next);
		for (int N_half = 0; !(B_ok && X_next.R_logL >= X_cur.R_logL); N_half++) {
			if (N_half == N_MAX_HALVING || std::fabs(R_tn - R_t) < R_STEP_TOL) return POLYFAIL_NONE;
			// A point below t lies beyond the maximum: the bracket shrinks to it.
			if (R_tn > R_t) R_hi = R_tn;
			else R_lo = R_tn;
			R_tn = R_t + 0.5 * (R_tn - R_t);
			B_ok = X_search.eval(R_tn, X_next);
		}
		bool B_done = std::fabs(R_tn - R_t) < R_STEP_TOL;
		X_cur       = X_next;
		if (B_done) return POLYFAIL_NONE;
	}
	return POLYFAIL_NOT_CONVERGED;
}

} // namespace

PolygenicFit fitSpectral(const PolygenicData& X_data, const PolygenicSettings& X_set) {
	PolygenicFit X_fit;
	X_fit.X_method = POLY_SPECTRAL;
	uint32_t n = X_data.N_sample, p = X_data.N_fixed;
	double   R_logDetXX = 0.0;
	_showStep(1);
	if (n <= p || !finiteEigenvalues(X_data) || !(X_set.R_deltaMin > 0.0) || !(X_set.R_deltaMax >= X_set.R_deltaMin)) {
		X_fit.X_failure = POLYFAIL_INPUT;
		return X_fit;
	}
	_showStep(2);
	if (!logDetDesign(X_data, R_logDetXX)) {
		X_fit.X_failure = POLYFAIL_SINGULAR_DESIGN;
		return X_fit;
	}
	_showStep(3);
	cRatioSearch X_search(X_data, X_set, R_logDetXX);
	RatioEval    X_cur;
	double       R_lo, R_hi;
	_showStep(4);
	if (!X_search.grid(X_cur, R_lo, R_hi)) {
		X_fit.X_failure = POLYFAIL_INPUT; // every point failed: y lies in the span of the design
		return X_fit;
	}
	X_fit.X_failure = _newton(X_search, X_set, X_cur, R_lo, R_hi, X_fit);
	if (!X_fit.ok()) return X_fit;
	_showStep(5);
	double R_df   = X_set.B_reml ? (double)(n - p) : (double)n;
	X_fit.R_delta = X_cur.R_delta;
	X_fit.R_sig2g = X_cur.X_gls.R_quad / R_df;
	X_fit.R_sig2  = X_cur.R_delta * X_fit.R_sig2g;
	X_fit.R_logL  = X_cur.R_logL;
	X_fit.Ra_beta = X_cur.X_gls.Ra_beta;
	return X_fit;
}
