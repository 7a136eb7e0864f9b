// The iterative fits of the polygenic model: EM steps and average-information
// REML on theta = (sig2, sig2g), V = sig2 I + sig2g K (diagonal sig2 + sig2g
// lambda_i in the rotated space), and Newton-Raphson ML on (sig2g, delta =
// sig2 / sig2g), V = sig2g H with H = K + delta I (see polygenic.h).
//
// With u = P y (REML, P the projection of V) or the same vector V^-1 (y -
// X'b) at the least-squares b (ML), V_e = I and V_g = K:
//   REML score   S_k = -1/2 [tr(P V_k) - u' V_k u]
//   AI matrix    A_kl = 1/2 (V_k u)' P (V_l u)
//   EM-REML      theta_k' = [theta_k^2 u'V_k u + n theta_k - theta_k^2 tr(P V_k)] / n
//   EM-ML        theta_k' = theta_k + theta_k^2 [u'V_k u - tr(V^-1 V_k)] / n.
// The Newton-Raphson gradient and Hessian are those of nrMlUpdate, from the
// sums of the projection of H alone.
// Both EM forms stay inside the parameter space; an AI or Newton update that
// leaves it fails the fit.
#include <cmath>

#include "analyses/nullmodel/polygenic.h"
#include "analyses/nullmodel/polygenic_gls.h"

using namespace polygenic;

namespace {

const double R_LOG_2PI = 1.8378770664093454836;
const double R_NAN     = std::numeric_limits<double>::quiet_NaN();

// Everything the steps need at one theta.
struct VcEval {
	GlsState            X_gls;    // weights V^-1
	std::vector<double> Ra_l;     // effective eigenvalues
	std::vector<double> Ra_lu;    // lambda .* u
	double              R_logDetV = 0.0;
	double              R_uu = 0.0, R_ulu = 0.0;   // u'u, u'Ku
	double              R_trE = 0.0, R_trG = 0.0;  // tr(P) and tr(PK) (REML) or tr(V^-1) and tr(V^-1 K) (ML)
};

// False when a variance is not positive or the design is singular.
bool _evalVc(const PolygenicData& X_data, double R_sig2, double R_sig2g, bool B_reml, VcEval& X_e) {
	uint32_t n = X_data.N_sample;
	X_e.X_gls.Ra_w.resize(n);
	X_e.Ra_l.resize(n);
	X_e.R_logDetV = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		double R_v = R_sig2 + R_sig2g * (X_e.Ra_l[i] = effLambda(X_data.Ra_lambda[i]));
		if (!(R_v > 0.0) || !std::isfinite(R_v)) return false;
		X_e.X_gls.Ra_w[i] = 1.0 / R_v;
		X_e.R_logDetV += std::log(R_v);
	}
	if (!gls(X_data, X_e.X_gls)) return false;
	const std::vector<double>& u = X_e.X_gls.Ra_wRes;
	X_e.Ra_lu.resize(n);
	X_e.R_uu = X_e.R_ulu = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		X_e.Ra_lu[i] = X_e.Ra_l[i] * u[i];
		X_e.R_uu += u[i] * u[i];
		X_e.R_ulu += u[i] * X_e.Ra_lu[i];
	}
	if (B_reml) {
		X_e.R_trE = traceP(X_data, X_e.X_gls, nullptr);
		X_e.R_trG = traceP(X_data, X_e.X_gls, X_e.Ra_l.data());
	} else {
		X_e.R_trE = X_e.R_trG = 0.0;
		for (uint32_t i = 0; i < n; i++) X_e.R_trE += X_e.X_gls.Ra_w[i], X_e.R_trG += X_e.X_gls.Ra_w[i] * X_e.Ra_l[i];
	}
	return true;
}

double _logL(const PolygenicData& X_data, const VcEval& X_e, bool B_reml, double R_logDetXX) {
	uint32_t n = X_data.N_sample, p = X_data.N_fixed;
	// log|X V^-1 X'| is the log-determinant of C, the weights being V^-1.
	if (B_reml)
		return -0.5 * ((n - p) * R_LOG_2PI + X_e.R_logDetV + X_e.X_gls.R_logDetC - R_logDetXX + X_e.X_gls.R_quad);
	return -0.5 * (n * R_LOG_2PI + X_e.R_logDetV + X_e.X_gls.R_quad);
}

// (V_k u)' P (V_l u) for (k, l) = (e, e), (e, g), (g, g).
void _projectedProducts(const PolygenicData& X_data, const VcEval& X_e, double& R_ee, double& R_eg, double& R_gg) {
	uint32_t            n = X_data.N_sample;
	const auto&         u = X_e.X_gls.Ra_wRes;
	std::vector<double> Ra_pu(n), Ra_plu(n);
	applyP(X_data, X_e.X_gls, u.data(), Ra_pu.data());
	applyP(X_data, X_e.X_gls, X_e.Ra_lu.data(), Ra_plu.data());
	R_ee = R_eg = R_gg = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		R_ee += u[i] * Ra_pu[i];
		R_eg += X_e.Ra_lu[i] * Ra_pu[i];
		R_gg += X_e.Ra_lu[i] * Ra_plu[i];
	}
}

void _emStep(const VcEval& X_e, bool B_reml, uint32_t n, double& R_sig2, double& R_sig2g) {
	double R_e2 = R_sig2 * R_sig2, R_g2 = R_sig2g * R_sig2g;
	if (B_reml) {
		R_sig2  = (R_e2 * X_e.R_uu + n * R_sig2 - R_e2 * X_e.R_trE) / n;
		R_sig2g = (R_g2 * X_e.R_ulu + n * R_sig2g - R_g2 * X_e.R_trG) / n;
	} else {
		R_sig2  = R_sig2 + R_e2 * (X_e.R_uu - X_e.R_trE) / n;
		R_sig2g = R_sig2g + R_g2 * (X_e.R_ulu - X_e.R_trG) / n;
	}
}

// theta + A^-1 S (AI-REML).  False when A is singular.
bool _aiStep(const PolygenicData& X_data, const VcEval& X_e, double& R_sig2, double& R_sig2g) {
	double R_pee, R_peg, R_pgg;
	_projectedProducts(X_data, X_e, R_pee, R_peg, R_pgg);
	double R_aee = 0.5 * R_pee, R_aeg = 0.5 * R_peg, R_agg = 0.5 * R_pgg;
	double R_se = -0.5 * (X_e.R_trE - X_e.R_uu), R_sg = -0.5 * (X_e.R_trG - X_e.R_ulu);
	double R_det = R_aee * R_agg - R_aeg * R_aeg;
	if (!(R_det > 0.0) || !std::isfinite(R_det)) return false;
	R_sig2 += (R_agg * R_se - R_aeg * R_sg) / R_det;
	R_sig2g += (R_aee * R_sg - R_aeg * R_se) / R_det;
	return true;
}

// The sums of the Newton-Raphson update at delta: the projection of H =
// diag(lambda) + delta I.  False when the design is singular there.
bool _nrTerms(const PolygenicData& X_data, double R_delta, NrMlTerms& X_t) {
	uint32_t n = X_data.N_sample;
	GlsState X_gls;
	X_gls.Ra_w.resize(n);
	X_t = NrMlTerms();
	for (uint32_t i = 0; i < n; i++) {
		double R_w = X_gls.Ra_w[i] = 1.0 / (effLambda(X_data.Ra_lambda[i]) + R_delta);
		X_t.R_t1 += R_w;
		X_t.R_t2 += R_w * R_w;
	}
	if (!gls(X_data, X_gls)) return false;
	const std::vector<double>& u = X_gls.Ra_wRes;
	std::vector<double>        Ra_pu(n);
	applyP(X_data, X_gls, u.data(), Ra_pu.data());
	for (uint32_t i = 0; i < n; i++) {
		X_t.R_b += u[i] * u[i];
		X_t.R_c += u[i] * Ra_pu[i];
	}
	X_t.R_n = n;
	X_t.R_a = X_gls.R_quad;
	return true;
}

// NONE when both parameters, (sig2, sig2g) or (delta, sig2g), are positive
// and finite: a point inside the parameter space.
ePolygenicFailure _checkTheta(double R_first, double R_sig2g) {
	if (std::isnan(R_first) || std::isnan(R_sig2g)) return POLYFAIL_NOT_A_NUMBER;
	if (!(R_first > 0.0) || !(R_sig2g > 0.0) || !std::isfinite(R_first) || !std::isfinite(R_sig2g))
		return POLYFAIL_LEFT_SPACE;
	return POLYFAIL_NONE;
}

class cIterativeFit {
public:
	cIterativeFit(const PolygenicData& X_data, const PolygenicSettings& X_set, PolygenicFit& X_fit)
	    : X_data(X_data), X_set(X_set), X_fit(X_fit) {}

	ePolygenicFailure run(double R_sig2, double R_sig2g, double R_logDetXX) {
		this->R_logDetXX = R_logDetXX;
		ePolygenicFailure X_why = _checkTheta(R_sig2, R_sig2g);
		if (X_why != POLYFAIL_NONE) return X_why;
		if ((X_why = _em(R_sig2, R_sig2g)) != POLYFAIL_NONE) return X_why;
		if ((X_why = _iterate(R_sig2, R_sig2g)) != POLYFAIL_NONE) return X_why;
		VcEval X_e;
		if (!_evalVc(X_data, R_sig2, R_sig2g, X_set.B_reml, X_e)) return POLYFAIL_SINGULAR_DESIGN;
		X_fit.R_sig2  = R_sig2;
		X_fit.R_sig2g = R_sig2g;
		X_fit.R_delta = R_sig2 / R_sig2g;
		X_fit.R_logL  = _logL(X_data, X_e, X_set.B_reml, R_logDetXX);
		X_fit.Ra_beta = X_e.X_gls.Ra_beta;
		return POLYFAIL_NONE;
	}

private:
	// EM-REML runs one step fewer than EM-ML.  Skipped when K has a zero
	// eigenvalue, where the EM form is no longer the expectation step of the
	// model's polygenic component.
	ePolygenicFailure _em(double& R_sig2, double& R_sig2g) {
		uint32_t N_em = X_set.B_reml ? (X_set.N_emCount ? X_set.N_emCount - 1 : 0) : X_set.N_emCount;
		if (N_em && hasZeroEigenvalue(X_data)) {
			X_fit.B_emSkipped = true;
			return POLYFAIL_NONE;
		}
		for (uint32_t k = 0; k < N_em; k++) {
			VcEval X_e;
			if (!_evalVc(X_data, R_sig2, R_sig2g, X_set.B_reml, X_e)) return POLYFAIL_SINGULAR_DESIGN;
			double R_e0 = R_sig2, R_g0 = R_sig2g;
			_emStep(X_e, X_set.B_reml, X_data.N_sample, R_sig2, R_sig2g);
			X_fit.N_emSteps++;
			double R_logL = X_set.B_reml ? _logL(X_data, X_e, true, R_logDetXX) : R_NAN;
			X_fit.Xa_trace.push_back({true, R_sig2, R_sig2g, std::hypot(R_sig2 - R_e0, R_sig2g - R_g0), R_logL});
			ePolygenicFailure X_why = _checkTheta(R_sig2, R_sig2g);
			if (X_why != POLYFAIL_NONE) return X_why;
		}
		return POLYFAIL_NONE;
	}

	ePolygenicFailure _iterate(double& R_sig2, double& R_sig2g) {
		return X_set.B_reml ? _aiReml(R_sig2, R_sig2g) : _nrMl(R_sig2, R_sig2g);
	}

	// AI-REML stops before an update past its cap, which --nostop lengthens.
	ePolygenicFailure _aiReml(double& R_sig2, double& R_sig2g) {
		uint32_t N_cap = X_set.B_noStop ? X_set.N_maxIterNoStop : X_set.N_maxIter;
		while (true) {
			if (X_fit.N_updates >= N_cap) return POLYFAIL_NOT_CONVERGED;
			VcEval X_e;
			if (!_evalVc(X_data, R_sig2, R_sig2g, true, X_e)) return POLYFAIL_SINGULAR_DESIGN;
			double R_e = R_sig2, R_g = R_sig2g;
			if (!_aiStep(X_data, X_e, R_e, R_g)) return POLYFAIL_SINGULAR_INFO;
			X_fit.N_updates++;
			double R_change = std::hypot(R_e - R_sig2, R_g - R_sig2g) / std::hypot(R_e, R_g);
			X_fit.Xa_trace.push_back({false, R_e, R_g, R_change});
			// An update outside the space fails the fit (the caller falls back
			// to the spectral search, which handles a boundary optimum).
			ePolygenicFailure X_why = _checkTheta(R_e, R_g);
			if (X_why != POLYFAIL_NONE) return X_why;
			R_sig2 = R_e, R_sig2g = R_g;
			if (R_change < X_set.R_aiThr) return POLYFAIL_NONE;
		}
	}

	// NR-ML on (sig2g, delta) makes the update past its cap, logs it and fails
	// on it, --nostop or not.  Its threshold is on the plain change.
	ePolygenicFailure _nrMl(double& R_sig2, double& R_sig2g) {
		double R_g = R_sig2g, R_d = R_sig2 / R_sig2g;
		while (true) {
			NrMlTerms X_t;
			if (!_nrTerms(X_data, R_d, X_t)) return POLYFAIL_SINGULAR_DESIGN;
			double            R_gNew = R_g, R_dNew = R_d;
			ePolygenicFailure X_why  = nrMlUpdate(X_t, R_gNew, R_dNew);
			if (X_why != POLYFAIL_NONE) return X_why;
			double R_change = std::hypot(R_dNew - R_d, R_gNew - R_g);
			if (std::isnan(R_change)) return POLYFAIL_NOT_A_NUMBER;
			X_fit.N_updates++;
			X_fit.Xa_trace.push_back({false, R_gNew * R_dNew, R_gNew, R_change});
			if (X_fit.N_updates > X_set.N_maxIterNr) return POLYFAIL_NOT_CONVERGED;
			// sig2 = delta sig2g: both positive exactly when sig2g and delta are.
			if ((X_why = _checkTheta(R_dNew, R_gNew)) != POLYFAIL_NONE) return X_why;
			R_g = R_gNew, R_d = R_dNew;
			if (R_change < X_set.R_nrThr) break;
		}
		R_sig2  = R_d * R_g;
		R_sig2g = R_g;
		return POLYFAIL_NONE;
	}

	const PolygenicData&     X_data;
	const PolygenicSettings& X_set;
	PolygenicFit&            X_fit;
	double                   R_logDetXX = 0.0;
};

} // namespace

ePolygenicFailure nrMlUpdate(const NrMlTerms& X_t, double& R_sig2g, double& R_delta) {
	double R_g = R_sig2g, R_g2 = R_g * R_g, R_g3 = R_g2 * R_g;
	double R_e = X_t.R_n / (2.0 * R_g2) - X_t.R_a / R_g3;
	double R_h = -X_t.R_b / (2.0 * R_g2); // the cross term
	double R_f = X_t.R_t2 / 2.0 - X_t.R_c / R_g;
	double R_det = R_e * R_f - R_h * R_h;
	if (R_det == 0.0) return POLYFAIL_SINGULAR_INFO;
	if (!std::isfinite(R_det)) return POLYFAIL_NOT_A_NUMBER;
	double R_d1 = -X_t.R_n / (2.0 * R_g) + X_t.R_a / (2.0 * R_g2);
	double R_d2 = X_t.R_b / (2.0 * R_g) - X_t.R_t1 / 2.0;
	double R_gNew = R_g - (R_f * R_d1 - R_h * R_d2) / R_det;
	double R_dNew = R_delta - (R_e * R_d2 - R_h * R_d1) / R_det;
	if (std::isnan(R_gNew) || std::isnan(R_dNew)) return POLYFAIL_NOT_A_NUMBER;
	R_sig2g = R_gNew;
	R_delta = R_dNew;
	return POLYFAIL_NONE;
}

PolygenicFit fitIterative(const PolygenicData& X_data, double R_sig2, double R_sig2g, const PolygenicSettings& X_set) {
	PolygenicFit X_fit;
	X_fit.X_method  = X_set.B_reml ? POLY_AI_REML : POLY_NR_ML;
	double R_logDet = 0.0;
	if (X_data.N_sample <= X_data.N_fixed || !finiteEigenvalues(X_data))
		X_fit.X_failure = POLYFAIL_INPUT;
	else if (!logDetDesign(X_data, R_logDet))
		X_fit.X_failure = POLYFAIL_SINGULAR_DESIGN;
	else
		X_fit.X_failure = cIterativeFit(X_data, X_set, X_fit).run(R_sig2, R_sig2g, R_logDet);
	return X_fit;
}
