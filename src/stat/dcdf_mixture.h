// Poisson mixtures of central tails, the form of the non-central chi-square
// and F of the DCDFLIB port: P = sum_i w_i L(a0 + i) and Q = sum_i w_i U(a0 + i)
// with w_i the Poisson(lambda) weights, L the central lower tail (falling in
// its index), U = 1 - L, L(a) - L(a + 1) = U(a + 1) - U(a) = g(a) and
// g(a + 1) = g(a) rho(a).
//
// Each tail is a sum of its own, so a small upper tail keeps its relative
// accuracy as a small lower tail does.  Each sum runs in the direction in
// which its recurrence only adds (L downward, U upward) from an index past
// which the Poisson mass times the largest central tail it can meet is below
// 1e-17 of the sum, and stops once the same bound on what it has not yet
// added is below 1e-17 of what it has (or below 1e-330, where nothing a
// double can hold is left).  The terms and the recurrences are kept on the
// log scale, so central tails and weights far below the smallest double
// (x near 1e-308, an upper tail of 1e-600 at the Poisson mode) take part
// with their true size.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "stat/specfunc.h"

namespace dcdf {

// Log of the central tails of the two families (NaN where the ratio
// routine fails).  y = x / 2 for the chi-square, given with its logarithm
// so that x below the smallest normal double keeps its precision.
void logGammaTails(double a, double y, double R_logY, double* lL, double* lU);
// x^a e^-x / Gamma(a + 1) on the log scale.
double logGammaStep(double a, double y, double R_logY);
// The beta: x and y = 1 - x with their logarithms.
void logBetaTails(double a, double b, double x, double y, double R_logX, double R_logY, double* lL, double* lU);
// x^a y^b / (a B(a, b)) on the log scale.
double logBetaStep(double a, double b, double R_logX, double R_logY);

namespace mixture {

const double R_LOG_EPS   = -39.14;  // log(1e-17)
const double R_LOG_FLOOR = -760.0;  // log(1e-330)
const int64_t N_MAX_TERMS = 50000000;

// log(e^a + e^b)
inline double logAdd(double a, double b) {
	if (a == -INFINITY) return b;
	if (b == -INFINITY) return a;
	return (a > b) ? a + std::log1p(std::exp(b - a)) : b + std::log1p(std::exp(a - b));
}

// Log of the Poisson mass above k (k + 2 > lambda) and below k (k - 1 < lambda),
// from the weight next to k and the geometric bound on the rest.
inline double logMassAbove(double R_logWnext, double k, double lambda) {
	return R_logWnext - std::log1p(-lambda / (k + 2.0));
}
inline double logMassBelow(double R_logWprev, double k, double lambda) {
	return (k <= 0.0) ? -INFINITY : R_logWprev - std::log1p(-(k - 1.0) / lambda);
}

} // namespace mixture

// Fam: logTails(a, &lL, &lU), logG(a) = log g(a), logRho(a) = log rho(a).
// A central tail whose logarithm is -infinity (far below the doubles'
// exponents) takes part as 0.
// Writes P and Q, or NaN for both when a central tail fails or the sum
// would pass its term limit.
template <typename Fam>
void poissonMixture(double lambda, double a0, const Fam& fam, double* cum, double* ccum) {
	using namespace mixture;
	const double R_nan  = std::numeric_limits<double>::quiet_NaN();
	double       m      = std::floor(lambda);
	double       R_lwM  = dpois_raw(m, lambda, 1);
	double       R_step = std::ceil(std::sqrt(lambda)) + 4.0;
	int64_t      N_terms = 0;
	*cum = *ccum = R_nan;

	// Lower tail, downward from hi: the mass above hi is below 1e-17 w_m,
	// and the terms there are at most L(m) each.
	double hi = m;
	while (true) {
		hi += R_step;
		if (logMassAbove(dpois_raw(hi + 1.0, lambda, 1), hi, lambda) < R_LOG_EPS + R_lwM) break;
	}
	double lL, lU, lL0 = NAN, lU0;
	fam.logTails(a0 + hi, &lL, &lU);
	if (std::isnan(lL)) return;
	double lg = fam.logG(a0 + hi - 1.0); // log g(i - 1)
	double lw = dpois_raw(hi, lambda, 1), R_logP = -INFINITY;
	for (double i = hi;; i -= 1.0) {
		R_logP = logAdd(R_logP, lw + lL);
		if (i == 0.0) break;
		if (i <= m) {
			if (std::isnan(lL0)) {
				fam.logTails(a0, &lL0, &lU0);
				if (std::isnan(lL0)) return;
			}
			double R_rest = lL0 + logMassBelow(lw + std::log(i / lambda), i, lambda);
			if (R_rest < std::fmax(R_logP + R_LOG_EPS, R_LOG_FLOOR)) break;
		}
		if (++N_terms > N_MAX_TERMS) return;
		lL = logAdd(lL, lg);
		lw += std::log(i / lambda);
		if (i >= 2.0) lg -= fam.logRho(a0 + i - 2.0);
	}

	// Upper tail, upward from lo: the mass below lo times U(lo) is below
	// 1e-17 w_m U(m).
	double lUm;
	fam.logTails(a0 + m, &lL, &lUm);
	if (std::isnan(lUm)) return;
	double lo = m;
	lU        = lUm;
	while (lo > 0.0) {
		double R_try = std::fmax(0.0, lo - R_step);
		fam.logTails(a0 + R_try, &lL, &lU);
		if (std::isnan(lU)) return;
		lo = R_try;
		if (logMassBelow(dpois_raw(lo - 1.0, lambda, 1), lo, lambda) + lU < R_LOG_EPS + R_lwM + lUm) break;
	}
	lg = fam.logG(a0 + lo); // log g(i)
	lw = dpois_raw(lo, lambda, 1);
	double R_logQ = -INFINITY;
	for (double i = lo;; i += 1.0) {
		R_logQ = logAdd(R_logQ, lw + lU);
		double R_lwNext = lw + std::log(lambda / (i + 1.0));
		if (i >= m && logMassAbove(R_lwNext, i, lambda) < std::fmax(R_logQ + R_LOG_EPS, R_LOG_FLOOR)) break;
		if (++N_terms > N_MAX_TERMS) return;
		lU = logAdd(lU, lg);
		lg += fam.logRho(a0 + i);
		lw = R_lwNext;
	}
	*cum  = std::fmin(std::exp(R_logP), 1.0);
	*ccum = std::fmin(std::exp(R_logQ), 1.0);
}

} // namespace dcdf
