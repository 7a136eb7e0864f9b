// Approximate tails of weighted chi-square sums: Liu's four-cumulant match,
// the Satterthwaite two-moment match with its refinements, Kuonen's
// saddlepoint approximation, and Brent's root search that the saddlepoint uses.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "stat/qf.h"
#include "stat/specfunc.h"
#include "stat/hypothesis_tests.h"
#include "linalg/vector_kernels.h"

namespace {

const double R_NaN     = std::numeric_limits<double>::quiet_NaN();
const double R_EPSILON = 2.220446049250313e-16;
const double R_SQRT2   = 1.4142135623730951;

// ---- Brent's method ------------------------------------------------------------
// One body for brentRoot (a function with an info word) and the saddlepoint
// search (a function of the weights record).
template <typename F>
double _brent(double a, double b, double fa, double fb, F f, double& R_tol, int32_t& N_maxit) {
	if (fa == 0.0 || fb == 0.0) {
		R_tol   = 0.0;
		N_maxit = 0;
		return fa == 0.0 ? a : b;
	}
	double tol = R_tol, c = a, fc = fa;
	for (int32_t N_pass = 1; N_pass <= N_maxit + 1; N_pass++) {
		double prev_step = b - a;
		if (fabs(fc) < fabs(fb)) { // b becomes the best estimate
			a  = b;
			b  = c;
			c  = a;
			fa = fb;
			fb = fc;
			fc = fa;
		}
		double tol_act  = 2 * R_EPSILON * fabs(b) + tol / 2;
		double new_step = (c - b) / 2;
		if (fabs(new_step) <= tol_act || fb == 0.0) {
			N_maxit = N_pass;
			R_tol   = fabs(c - b);
			return b;
		}
		// Interpolation only after a large enough step in the right direction.
		if (fabs(prev_step) >= tol_act && fabs(fa) > fabs(fb)) {
			double p, q, cb = c - b;
			if (a == c) { // two distinct points: secant
				double t1 = fb / fa;
				p         = cb * t1;
				q         = 1.0 - t1;
			} else { // inverse quadratic interpolation
				double t1 = fb / fc, t2 = fb / fa;
				q         = fa / fc;
				p         = t2 * (cb * q * (q - t1) - (b - a) * (t1 - 1.0));
				q         = (q - 1.0) * (t1 - 1.0) * (t2 - 1.0);
			}
			if (p > 0.0)
				q = -q;
			else
				p = -p;
			if (p < (0.75 * cb * q - fabs(tol_act * q) / 2) && p < fabs(prev_step * q / 2)) new_step = p / q;
		}
		if (fabs(new_step) < tol_act) new_step = new_step > 0.0 ? tol_act : -tol_act;
		a  = b;
		fa = fb;
		b += new_step;
		fb = f(b);
		if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
			c  = a;
			fc = fa;
		}
	}
	R_tol   = fabs(c - b);
	N_maxit = -1;
	return b;
}

// The bracket checks of uniroot; each failure halts.  The ends are checked
// before f is evaluated there.
void _checkEnds(double R_lower, double R_upper) {
	if (std::isnan(R_lower) || std::isnan(R_upper) || !(R_lower < R_upper))
		haltMsg("uniroot", "lower < upper  is not fulfilled");
}
void _checkSigns(double R_fLower, double R_fUpper) {
	if (std::isnan(R_fLower)) haltMsg("uniroot", "f.lower = f(lower) is NA");
	if (std::isnan(R_fUpper)) haltMsg("uniroot", "f.upper = f(upper) is NA");
	if (R_fLower * R_fUpper > 0) haltMsg("uniroot", "f() values at end points not of opposite sign");
}

// ---- Satterthwaite ---------------------------------------------------------------

// The weights repeated k times (k <= 0 gives an empty list).
double* _repeatWeights(const double* Ra_lambda, uint32_t N_r, uint32_t N_k, uint32_t* Np_m) {
	uint32_t N_m = N_r * N_k;
	double*  Ra  = _sseVector(N_m);
	for (uint32_t i = 0; i < N_k; i++)
		for (uint32_t j = 0; j < N_r; j++) Ra[i * N_r + j] = Ra_lambda[j];
	*Np_m = N_m;
	return Ra;
}

// Degrees of freedom per term, truncated toward zero; none below 1.
uint32_t _termDf(double R_df) {
	if (!(R_df >= 1.0)) return 0;
	if (R_df >= 4294967295.0) return 4294967295u;
	return (uint32_t)R_df;
}

} // namespace

// ---- Liu -------------------------------------------------------------------------------

double liuPval(double R_q, const double* Ra_lambda, uint32_t N_r) {
	double c1 = 0, c2 = 0, c3 = 0, c4 = 0;
	for (uint32_t j = 0; j < N_r; j++) {
		double l = Ra_lambda[j];
		c1 += l;
		c2 += l * l;
		c3 += l * l * l;
		c4 += l * l * l * l;
	}
	double s1 = c3 / pow(c2, 1.5), s2 = c4 / (c2 * c2);
	double mu = c1, sigma = sqrt(2.0 * c2), t = (R_q - mu) / sigma;
	double a, delta, l;
	if (s1 * s1 > s2) {
		a     = 1.0 / (s1 - sqrt(s1 * s1 - s2));
		delta = s1 * a * a * a - a * a;
		l     = a * a - 2.0 * delta;
	} else {
		a     = 1.0 / s1;
		delta = 0.0;
		l     = c2 * c2 * c2 / (c3 * c3);
	}
	double qs = t * R_SQRT2 * a + l + delta;
	return chisqPval(qs, l, &delta);
}

// ---- Satterthwaite and its refinements -----------------------------------------------

// Scale and matched df of the m repeated weights (d = S1^2/S2, scale = S2/S1).
double satterthwaiteScale(const double* Ra_lambda, uint32_t N_r, uint32_t N_k, double* Rp_df) {
	uint32_t N_m;
	double*  Ra_w = _repeatWeights(Ra_lambda, N_r, N_k, &N_m);
	double   R_S2 = 0.0;
	double   R_S1 = sseSum(Ra_w, N_m, &R_S2);
	free(Ra_w);
	double R_mean = R_S1 / N_m;
	double R_t2   = R_S2 / (N_m * R_mean * R_mean);
	*Rp_df        = N_m / R_t2;
	return R_mean * R_t2;
}

namespace {
// The Satterthwaite tail, upper or (as its complement) lower; an argument
// the chi-square tail refuses counts as an upper tail of 1.
double _satterthwaitePval(double R_q, const double* Ra_lambda, uint32_t N_r, uint32_t N_k, bool B_lower) {
	double d;
	double R_scale = satterthwaiteScale(Ra_lambda, N_r, N_k, &d);
	double q       = chisqPval(R_q / R_scale, d);
	return B_lower ? 1.0 - q : q;
}
} // namespace

double arrayMax(const double* Ra_values, uint32_t N_n) {
	if (N_n == 0) return R_NaN;
	double R_max = Ra_values[0];
	for (uint32_t i = 1; i < N_n; i++)
		if (Ra_values[i] > R_max) R_max = Ra_values[i];
	return R_max;
}

double mixChisqPval(double R_q, double R_df, const double* Ra_lambda, uint32_t N_r, uint8_t B_lowerTail,
                    uint8_t N_mode) {
	uint32_t N_k     = _termDf(R_df);
	bool     B_lower = B_lowerTail != 0;
	double   R_p     = R_NaN;
	if (N_mode == MIXCHISQ_EXACT) {
		// Farebrother needs positive weights; Davies takes any sign.
		bool B_nonPositive = false;
		for (uint32_t j = 0; j < N_r && !B_nonPositive; j++) B_nonPositive = Ra_lambda[j] <= 0.0;
		R_p = B_nonPositive ? davies(R_q, Ra_lambda, N_r) : farebrother(R_q, Ra_lambda, N_r);
	} else if (N_mode == MIXCHISQ_SADDLEPOINT) {
		uint32_t N_m;
		double*  Ra_w = _repeatWeights(Ra_lambda, N_r, N_k, &N_m);
		R_p           = saddlepointPval(R_q, Ra_w, N_m);
		free(Ra_w);
	} else
		return _satterthwaitePval(R_q, Ra_lambda, N_r, N_k, B_lower);
	if (B_lower) R_p = 1.0 - R_p;
	return std::isnan(R_p) ? _satterthwaitePval(R_q, Ra_lambda, N_r, N_k, B_lower) : R_p;
}

// ---- saddlepoint ------------------------------------------------------------------------

double saddlepointEquation(double R_zeta, const SaddlepointWeights& X_w) {
	double R_sum = 0.0;
	for (uint32_t i = 0; i < X_w.N_count; i++) R_sum += X_w.Ra_lambda[i] / (1.0 - 2.0 * R_zeta * X_w.Ra_lambda[i]);
	return R_sum - X_w.R_x;
}

namespace {

// Rescales the weights in place by 1/d; the kernel needs 16-byte alignment.
void _scaleWeights(double* Ra_lambda, uint32_t N_n, double R_f) {
	if (((uintptr_t)Ra_lambda & 15u) == 0) {
		sseScaleSS(Ra_lambda, R_f, Ra_lambda, N_n);
		return;
	}
	for (uint32_t i = 0; i < N_n; i++) Ra_lambda[i] = R_f * Ra_lambda[i];
}

// The search interval: the poles 1/(2 lambda_i) nearest to zero on each side
// bound it; without negative weights the lower end comes from the statistic.
void _saddleBracket(const SaddlepointWeights& X_w, double R_sum, double* Rp_lower, double* Rp_upper) {
	double R_negPole = -std::numeric_limits<double>::infinity();
	double R_posPole = std::numeric_limits<double>::infinity();
	bool   B_neg     = false;
	for (uint32_t i = 0; i < X_w.N_count; i++) {
		double l = X_w.Ra_lambda[i];
		if (l < 0.0) {
			B_neg = true;
			if (1.0 / (2.0 * l) > R_negPole) R_negPole = 1.0 / (2.0 * l);
		} else if (l > 0.0 && 1.0 / (2.0 * l) < R_posPole)
			R_posPole = 1.0 / (2.0 * l);
	}
	if (B_neg)
		*Rp_lower = 0.99999 * R_negPole;
	else if (X_w.R_x > R_sum)
		*Rp_lower = -0.01;
	else
		*Rp_lower = -(double)X_w.N_count / (2.0 * X_w.R_x);
	*Rp_upper = std::isinf(R_posPole) ? R_posPole : 0.99999 * R_posPole;
}

} // namespace

double saddlepointPval(double R_x, double* Ra_lambda, uint32_t N_n) {
	double d = arrayMax(Ra_lambda, N_n);
	_scaleWeights(Ra_lambda, N_n, 1.0 / d);
	SaddlepointWeights X_w = {Ra_lambda, N_n, R_x / d};
	double             R_sum = 0.0;
	for (uint32_t i = 0; i < N_n; i++) R_sum += Ra_lambda[i];

	double R_lower, R_upper;
	_saddleBracket(X_w, R_sum, &R_lower, &R_upper);
	_checkEnds(R_lower, R_upper);
	auto   f      = [&X_w](double z) { return saddlepointEquation(z, X_w); };
	double R_fLow = f(R_lower), R_fUp = f(R_upper);
	_checkSigns(R_fLow, R_fUp);
	double  R_tol   = 1e-8;
	int32_t N_maxit = 1000;
	double  zeta    = _brent(R_lower, R_upper, R_fLow, R_fUp, f, R_tol, N_maxit);

	double R_K = 0.0, R_K2 = 0.0;
	for (uint32_t i = 0; i < N_n; i++) {
		double l = Ra_lambda[i], v = 1.0 - 2.0 * zeta * l;
		R_K += log(v);
		R_K2 += l * l / (v * v);
	}
	R_K        = -0.5 * R_K;
	R_K2       = 2.0 * R_K2;
	double s   = zeta >= 0.0 ? 1.0 : -1.0;
	double w   = s * sqrt(2.0 * (zeta * X_w.R_x - R_K));
	double v   = zeta * sqrt(R_K2);
	double z   = w + log(v / w) / w;
	double cum = 0.0, ccum = 0.0;
	pnormBoth(z, &cum, &ccum, 1, 0);
	return ccum;
}

// ---- root search ---------------------------------------------------------------------------

double brentRoot(double R_a, double R_b, double R_fa, double R_fb, rootFunc X_f, int32_t N_info, double& R_tol,
                 int32_t& N_maxit) {
	return _brent(R_a, R_b, R_fa, R_fb, [X_f, N_info](double x) { return X_f(x, N_info); }, R_tol, N_maxit);
}

double uniroot(rootFunc X_f, double R_lower, double R_upper, int32_t N_info, double R_tol) {
	_checkEnds(R_lower, R_upper);
	double R_fLow = X_f(R_lower, N_info), R_fUp = X_f(R_upper, N_info);
	_checkSigns(R_fLow, R_fUp);
	int32_t N_maxit = 1000;
	return brentRoot(R_lower, R_upper, R_fLow, R_fUp, X_f, N_info, R_tol, N_maxit);
}

// ---- Brent's minimiser -------------------------------------------------------------

namespace {

// The three best points so far with their values: x the best, w the second,
// v the previous w.
struct BrentMinPoints {
	double x, w, v, fx, fw, fv;
};

// A parabola through x, w and v gives the step p/q; r returns the step
// before last.
void _parabola(const BrentMinPoints& P, double& p, double& q, double& r) {
	r = (P.x - P.w) * (P.fx - P.fv);
	q = (P.x - P.v) * (P.fx - P.fw);
	p = (P.x - P.v) * q - (P.x - P.w) * r;
	q = (q - r) * 2.0;
	if (q > 0.0)
		p = -p;
	else
		q = -q;
}

// Moves the bracket [a, b] and the best points after evaluating f(u) = fu.
void _brentMinUpdate(BrentMinPoints& P, double& a, double& b, double u, double fu) {
	if (fu <= P.fx) {
		if (u < P.x)
			b = P.x;
		else
			a = P.x;
		P.v  = P.w;
		P.fv = P.fw;
		P.w  = P.x;
		P.fw = P.fx;
		P.x  = u;
		P.fx = fu;
		return;
	}
	if (u < P.x)
		a = u;
	else
		b = u;
	if (fu <= P.fw || P.w == P.x) {
		P.v  = P.w;
		P.fv = P.fw;
		P.w  = u;
		P.fw = fu;
	} else if (fu <= P.fv || P.v == P.x || P.v == P.w) {
		P.v  = u;
		P.fv = fu;
	}
}

} // namespace

double brentMin(double R_a, double R_b, minFunc X_f, int32_t N_info, double R_tol) {
	const double c   = 0.3819660112501051; // (3 - sqrt(5)) / 2
	const double eps = 1.4901161193847656e-8; // sqrt of the machine epsilon
	double       a = R_a, b = R_b, d = 0.0, e = 0.0, tol3 = R_tol / 3.0;
	double       x0 = a + c * (b - a), f0 = X_f(x0, N_info);
	BrentMinPoints P{x0, x0, x0, f0, f0, f0};
	for (;;) {
		double xm = (a + b) * 0.5, tol1 = eps * fabs(P.x) + tol3, t2 = tol1 * 2.0;
		if (fabs(P.x - xm) <= t2 - (b - a) * 0.5) break;
		double p = 0.0, q = 0.0, r = 0.0;
		if (fabs(e) > tol1) {
			_parabola(P, p, q, r);
			r = e;
			e = d;
		}
		if (fabs(p) >= fabs(q * 0.5 * r) || p <= q * (a - P.x) || p >= q * (b - P.x)) {
			// golden section into the larger part
			e = P.x < xm ? b - P.x : a - P.x;
			d = c * e;
		} else {
			// parabolic step, kept at least tol1 from the ends
			d        = p / q;
			double u = P.x + d;
			if (u - a < t2 || b - u < t2) d = P.x < xm ? tol1 : -tol1;
		}
		double u = fabs(d) >= tol1 ? P.x + d : (d > 0.0 ? P.x + tol1 : P.x - tol1);
		_brentMinUpdate(P, a, b, u, X_f(u, N_info));
	}
	return P.x;
}
