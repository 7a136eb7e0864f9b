// Non-central chi-square tails as Poisson mixtures of central tails.
#include "stat/chisq_tails.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "stat/dcdflib.h"
#include "stat/specfunc.h"

namespace {

const double R_NaN = std::numeric_limits<double>::quiet_NaN();
const double R_INF = std::numeric_limits<double>::infinity();
// Poisson mass that may be left out of a sum, relative to the sum.
const double R_MIX_EPS = 1e-17;
// Largest non-centrality summed term by term (about 10^4 terms around the mode).
const double R_NCP_MAX = 1e7;

void _central(double x, double df, double* Rp_lower, double* Rp_upper) {
	cumchi(&x, &df, Rp_lower, Rp_upper);
}

// Adds the Poisson-weighted central tails in one direction from the mode.
// B_up: j = mode+1, mode+2, ...; else j = mode-1, ..., 0.  The remaining
// Poisson mass beyond j is bounded by a geometric series once the ratio of
// successive weights is below one, which it is on both sides of the mode.
void _sweep(double x, double df, double mu, int64_t N_mode, double R_wMode, bool B_up, double* Rp_lower,
            double* Rp_upper) {
	double w = R_wMode;
	for (int64_t j = B_up ? N_mode + 1 : N_mode - 1; B_up || j >= 0; j += B_up ? 1 : -1) {
		w *= B_up ? mu / (double)j : (double)(j + 1) / mu;
		double lo, up;
		_central(x, df + 2.0 * (double)j, &lo, &up);
		*Rp_lower += w * lo;
		*Rp_upper += w * up;
		// Each further term is at most w r^i times a central tail that only
		// moves away from the current one (upper tails grow with j, lower
		// tails shrink), so bound the rest by the current tails.
		double r     = B_up ? mu / (double)(j + 1) : (double)j / mu;
		double R_rest = r < 1.0 ? w * r / (1.0 - r) : R_INF;
		double R_restUp = R_rest * (B_up ? 1.0 : up);
		double R_restLo = R_rest * (B_up ? lo : 1.0);
		if (R_restUp <= R_MIX_EPS * *Rp_upper && R_restLo <= R_MIX_EPS * *Rp_lower) break;
		if (w == 0.0) break;
	}
}

} // namespace

void ncChisqTails(double R_x, double R_df, double R_ncp, double* Rp_lower, double* Rp_upper) {
	// Infinite df or non-centrality move all the mass to +infinity.
	bool B_atInfinity = R_df == R_INF || R_ncp == R_INF;
	if (std::isnan(R_x) || std::isnan(R_df) || std::isnan(R_ncp) || !(R_df > 0.0) || R_ncp < 0.0 ||
	    (R_ncp > R_NCP_MAX && !B_atInfinity)) {
		*Rp_lower = *Rp_upper = R_NaN;
		return;
	}
	if (R_x <= 0.0) {
		*Rp_lower = 0.0;
		*Rp_upper = 1.0;
		return;
	}
	if (R_x == R_INF || B_atInfinity) {
		*Rp_lower = (R_x == R_INF) ? 1.0 : 0.0;
		*Rp_upper = 1.0 - *Rp_lower;
		return;
	}
	if (R_ncp == 0.0) {
		_central(R_x, R_df, Rp_lower, Rp_upper);
		return;
	}
	double  mu     = R_ncp / 2.0;
	int64_t N_mode = (int64_t)std::floor(mu);
	double  R_wMode = std::exp(-mu + (double)N_mode * std::log(mu) - lgammafn((double)N_mode + 1.0));
	double  lo, up;
	_central(R_x, R_df + 2.0 * (double)N_mode, &lo, &up);
	double R_lower = R_wMode * lo, R_upper = R_wMode * up;
	_sweep(R_x, R_df, mu, N_mode, R_wMode, true, &R_lower, &R_upper);
	if (N_mode > 0) _sweep(R_x, R_df, mu, N_mode, R_wMode, false, &R_lower, &R_upper);
	*Rp_lower = R_lower > 1.0 ? 1.0 : R_lower;
	*Rp_upper = R_upper > 1.0 ? 1.0 : R_upper;
}

double ncChisqUpper(double R_x, double R_df, double R_ncp) {
	double lo, up;
	ncChisqTails(R_x, R_df, R_ncp, &lo, &up);
	return up;
}

double ncChisqLower(double R_x, double R_df, double R_ncp) {
	double lo, up;
	ncChisqTails(R_x, R_df, R_ncp, &lo, &up);
	return lo;
}

namespace {
// log of the tail that is below one half at the target, minus its target
// log: increasing in x for the lower tail, decreasing for the upper one.
struct QuantileTarget {
	double R_df, R_ncp, R_logTarget;
	bool   B_upper;
	double operator()(double x) const {
		double lo, up;
		ncChisqTails(x, R_df, R_ncp, &lo, &up);
		return std::log(B_upper ? up : lo) - R_logTarget;
	}
};
} // namespace

double ncChisqUpperQuantile(double R_pUpper, double R_df, double R_ncp) {
	bool B_atInfinity = R_df == R_INF || R_ncp == R_INF;
	if (std::isnan(R_pUpper) || std::isnan(R_df) || std::isnan(R_ncp) || !(R_df > 0.0) || R_ncp < 0.0 ||
	    (R_ncp > R_NCP_MAX && !B_atInfinity))
		return R_NaN;
	if (R_pUpper >= 1.0) return 0.0;
	// All the mass at +infinity: so is every quantile below the top.
	if (R_pUpper <= 0.0 || B_atInfinity) return R_INF;
	bool           B_upper = R_pUpper < 0.5;
	QuantileTarget f{R_df, R_ncp, std::log(B_upper ? R_pUpper : 1.0 - R_pUpper), B_upper};
	// f runs from +inf side to -inf side as x grows (upper) or the reverse
	// (lower); bracket the root with g(x) = sign * f(x) increasing.
	double R_sign = B_upper ? -1.0 : 1.0;
	auto   g      = [&](double x) { return R_sign * f(x); };
	double R_mean = R_df + R_ncp, R_sd = std::sqrt(2.0 * (R_df + 2.0 * R_ncp));
	double a = 0.0, b = R_mean + R_sd;
	double ga = -R_INF, gb = g(b);
	while (gb < 0.0) {
		a  = b;
		ga = gb;
		b  = 2.0 * b + R_sd;
		if (b > 1e300) return R_INF;
		gb = g(b);
	}
	if (std::isnan(gb)) return R_NaN;
	if (ga == -R_INF) { // shrink the left end until the tail there is defined and below the root
		double R_lo = b;
		do {
			R_lo /= 4.0;
			ga = g(R_lo);
		} while (ga >= 0.0 && R_lo > 1e-300);
		if (ga >= 0.0) return R_lo;
		a = R_lo;
	}
	// Bisection steps mixed with secant (regula falsi, Illinois) steps.
	int N_side = 0;
	for (int N_it = 0; N_it < 200; N_it++) {
		double c  = (ga == -R_INF || gb == R_INF) ? 0.5 * (a + b) : b - gb * (b - a) / (gb - ga);
		if (!(c > a && c < b)) c = 0.5 * (a + b);
		double gc = g(c);
		if (std::isnan(gc)) return R_NaN;
		if (gc == 0.0) return c;
		if (gc < 0.0) {
			a  = c;
			ga = gc;
			if (N_side == -1) gb *= 0.5;
			N_side = -1;
		} else {
			b  = c;
			gb = gc;
			if (N_side == 1) ga *= 0.5;
			N_side = 1;
		}
		if (b - a <= 1e-13 * b) break;
	}
	return 0.5 * (a + b);
}
