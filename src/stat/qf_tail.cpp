// The tail of a kernel statistic as the gene tests report it: Davies' method
// held to an accuracy relative to its answer, the saddlepoint approximation
// where Davies' method cannot deliver, Liu's approximation last.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "stat/qf.h"
#include "stat/specfunc.h"

namespace {

const double R_NaN = std::numeric_limits<double>::quiet_NaN();

// The first run keeps the gene tests' long-standing settings, so that tails
// above 0.1 are what they always were.
const double  R_DAVIES_ACC   = 1e-4;
const int32_t N_DAVIES_LIM   = 10000;
// A run is repeated while its answer is below this many times the accuracy
// asked for, each time asking for this fraction of the answer.
const double  R_RETRY_RATIO  = 1000.0;
const double  R_RETRY_ACC    = 1e-4;
// A tighter accuracy needs a longer series; the allowance is bounded so that
// one hard kernel cannot stall the gene loop.
const int32_t N_RETRY_LIM    = 1000000;
// Each repetition asks for at least ten times the accuracy of the one before;
// round-off ends the ladder well within this many.
const int     N_RETRY_MAX    = 12;

double _davies(double R_x, const double* Ra_lambda, uint32_t N_r, int32_t N_lim, double R_acc, int32_t* Np_fault) {
	std::vector<double>  Ra_nc(N_r, 0.0);
	std::vector<int32_t> Na_df(N_r, 1);
	double               Ra_trace[QFC_TRACE_LEN];
	return qfc(Ra_lambda, Ra_nc.data(), Na_df.data(), (int32_t)N_r, 0.0, R_x, N_lim, R_acc, Ra_trace, Np_fault);
}

// Davies' answer, NaN when it cannot be trusted to 1e-4 of itself (or, above
// 0.1, to the absolute 1e-4 of the first run).
double _daviesRelative(double R_x, const double* Ra_lambda, uint32_t N_r) {
	int32_t N_fault = QFC_OK;
	double  R_acc   = R_DAVIES_ACC;
	double  R_p     = _davies(R_x, Ra_lambda, N_r, N_DAVIES_LIM, R_acc, &N_fault);
	// Past its cut-off for 1e-4 the first run answers 0 without a fault: the
	// tail is below what was asked, and the saddlepoint says how far below.
	double R_guide = R_p;
	if (R_p == 0.0 && N_fault == QFC_OK) R_guide = saddlepointTail(R_x, Ra_lambda, N_r);
	for (int N_try = 0; R_guide > 0.0 && R_guide < R_RETRY_RATIO * R_acc; N_try++) {
		if (N_try == N_RETRY_MAX) return R_NaN;
		R_acc   = R_RETRY_ACC * R_guide;
		R_p     = _davies(R_x, Ra_lambda, N_r, N_RETRY_LIM, R_acc, &N_fault);
		R_guide = R_p;
		if (N_fault != QFC_OK) return R_NaN;
	}
	return R_p > 0.0 ? R_p : R_NaN;
}

// The cumulants K^(m)(zeta) of the weighted sum, m = 2..4, at a saddlepoint.
struct SaddleCumulants {
	double R_K = 0.0, R_K2 = 0.0, R_K3 = 0.0, R_K4 = 0.0;
};
SaddleCumulants _cumulants(double R_zeta, const double* Ra_lambda, uint32_t N_r) {
	SaddleCumulants X;
	for (uint32_t i = 0; i < N_r; i++) {
		double a = Ra_lambda[i] / (1.0 - 2.0 * R_zeta * Ra_lambda[i]);
		X.R_K -= 0.5 * std::log1p(-2.0 * R_zeta * Ra_lambda[i]);
		X.R_K2 += 2.0 * a * a;
		X.R_K3 += 8.0 * a * a * a;
		X.R_K4 += 48.0 * a * a * a * a;
	}
	return X;
}

// The saddlepoint of K'(zeta) = x between the poles next to 0, by bisection
// refined by the secant step; NaN when K' - x does not change sign there.
double _saddlepoint(double R_x, const double* Ra_lambda, uint32_t N_r) {
	double R_lo = -std::numeric_limits<double>::infinity(), R_hi = std::numeric_limits<double>::infinity();
	for (uint32_t i = 0; i < N_r; i++) {
		double l = Ra_lambda[i];
		if (l > 0.0) R_hi = std::fmin(R_hi, 0.5 / l);
		if (l < 0.0) R_lo = std::fmax(R_lo, 0.5 / l);
	}
	auto f = [&](double z) {
		double s = 0.0;
		for (uint32_t i = 0; i < N_r; i++) s += Ra_lambda[i] / (1.0 - 2.0 * z * Ra_lambda[i]);
		return s - R_x;
	};
	// K' runs from its value at the lower pole (or 0 without negative weights)
	// up to +inf at the upper pole: bring the ends in until they bracket x.
	double a = std::isinf(R_lo) ? -1.0 : 0.5 * R_lo, b = 0.5 * R_hi;
	for (int k = 0; k < 200 && f(a) > 0.0; k++) a = std::isinf(R_lo) ? 2.0 * a : 0.5 * (a + R_lo);
	for (int k = 0; k < 1100 && f(b) < 0.0; k++) b = 0.5 * (b + R_hi);
	if (!(f(a) <= 0.0 && f(b) >= 0.0)) return R_NaN;
	for (int k = 0; k < 2000 && b - a > 1e-15 * (std::fabs(a) + std::fabs(b)); k++) {
		double m = 0.5 * (a + b);
		if (m == a || m == b) break;
		(f(m) < 0.0 ? a : b) = m;
	}
	return 0.5 * (a + b);
}

} // namespace

double saddlepointTail(double R_x, const double* Ra_lambda, uint32_t N_r) {
	if (N_r == 0 || !std::isfinite(R_x)) return R_NaN;
	double R_max = 0.0;
	for (uint32_t i = 0; i < N_r; i++) R_max = std::fmax(R_max, std::fabs(Ra_lambda[i]));
	if (!(R_max > 0.0)) return R_NaN;
	// On the scale of the largest weight the saddlepoint lies within (-inf, 1/2).
	std::vector<double> Ra_l(Ra_lambda, Ra_lambda + N_r);
	for (double& l : Ra_l) l /= R_max;
	double x    = R_x / R_max;
	double zeta = _saddlepoint(x, Ra_l.data(), N_r);
	if (!(zeta > 0.0)) return R_NaN; // at or below the mean the tail is no small p-value
	SaddleCumulants X = _cumulants(zeta, Ra_l.data(), N_r);
	double          w = std::sqrt(2.0 * (zeta * x - X.R_K)), v = zeta * std::sqrt(X.R_K2);
	double          l3 = X.R_K3 / std::pow(X.R_K2, 1.5), l4 = X.R_K4 / (X.R_K2 * X.R_K2);
	double          R_cum, R_upper;
	pnormBoth(w + std::log(v / w) / w, &R_cum, &R_upper, 1, 0);
	// Kuonen's first-order value is some 10% high far out when one weight
	// leads; Daniels' second-order term of the Lugannani-Rice form, taken as
	// a ratio, removes most of that:  1 + C / (Q(w)/phi(w) + 1/v - 1/w).
	double R_c = (l4 / 8.0 - 5.0 * l3 * l3 / 24.0) / v - l3 / (2.0 * v * v) - 1.0 / (v * v * v) + 1.0 / (w * w * w);
	double R_qw;
	pnormBoth(w, &R_cum, &R_qw, 1, 0);
	double R_mills = R_qw / (std::exp(-0.5 * w * w) / std::sqrt(2.0 * M_PI));
	double R_p     = R_upper * (1.0 + R_c / (R_mills + 1.0 / v - 1.0 / w));
	return std::isfinite(R_p) && R_p > 0.0 && R_p <= 1.0 ? R_p : R_NaN;
}

double weightedChisqTail(double R_x, const double* Ra_lambda, uint32_t N_r, uint8_t* Np_method) {
	*Np_method = CHISQ_TAIL_DAVIES;
	double R_p = _daviesRelative(R_x, Ra_lambda, N_r);
	if (!std::isnan(R_p)) return R_p;
	*Np_method = CHISQ_TAIL_SADDLEPOINT;
	R_p        = saddlepointTail(R_x, Ra_lambda, N_r);
	if (!std::isnan(R_p)) return R_p;
	*Np_method = CHISQ_TAIL_LIU;
	return liuPval(R_x, Ra_lambda, N_r);
}
