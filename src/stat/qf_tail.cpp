// The tail of a kernel statistic as the gene tests report it: Davies' method
// held to an accuracy relative to its answer, the saddlepoint approximation
// where Davies' method cannot deliver, Liu's approximation last.
#include <cmath>
#include <complex>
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
// Davies' method takes the upper tail as 1 less the lower, so it cannot be
// held to an accuracy much finer than the rounding of 1 (1.1e-16): a tail
// that would need a finer one goes to the saddlepoint at once, rather than
// after a long series that ends in a fault.
const double  R_ACC_FLOOR    = 1e-15;

double _davies(double R_x, const double* Ra_lambda, uint32_t N_r, int32_t N_lim, double R_acc, int32_t* Np_fault) {
	std::vector<double>  Ra_nc(N_r, 0.0);
	std::vector<int32_t> Na_df(N_r, 1);
	double               Ra_trace[QFC_TRACE_LEN];
	return qfc(Ra_lambda, Ra_nc.data(), Na_df.data(), (int32_t)N_r, 0.0, R_x, N_lim, R_acc, Ra_trace, Np_fault);
}

// Davies' answer, NaN when it cannot be trusted to 1e-4 of itself (or, above
// 0.1, to the absolute 1e-4 of the first run).  *Rp_saddle receives the
// saddlepoint tail when it was taken as the guide (else stays NaN), so that
// the caller need not compute it again.
double _daviesRelative(double R_x, const double* Ra_lambda, uint32_t N_r, double* Rp_saddle) {
	int32_t N_fault = QFC_OK;
	double  R_acc   = R_DAVIES_ACC;
	double  R_p     = _davies(R_x, Ra_lambda, N_r, N_DAVIES_LIM, R_acc, &N_fault);
	// Past its cut-off for 1e-4 the first run answers 0 without a fault: the
	// tail is below what was asked, and the saddlepoint says how far below.
	double R_guide = R_p;
	if (R_p == 0.0 && N_fault == QFC_OK) R_guide = *Rp_saddle = saddlepointTail(R_x, Ra_lambda, N_r);
	for (int N_try = 0; R_guide > 0.0 && R_guide < R_RETRY_RATIO * R_acc; N_try++) {
		if (N_try == N_RETRY_MAX) return R_NaN;
		R_acc = R_RETRY_ACC * R_guide;
		if (R_acc < R_ACC_FLOOR) return R_NaN;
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

// Daniels' second-order Lugannani-Rice value (Kuonen's form), in the scaled
// units of saddlepointTail: a few per cent far out when one weight leads.
double _lugannaniRice(double x, double zeta, const double* Ra_l, uint32_t N_r) {
	SaddleCumulants X = _cumulants(zeta, Ra_l, N_r);
	double          w = std::sqrt(2.0 * (zeta * x - X.R_K)), v = zeta * std::sqrt(X.R_K2);
	double          l3 = X.R_K3 / std::pow(X.R_K2, 1.5), l4 = X.R_K4 / (X.R_K2 * X.R_K2);
	double          R_cum, R_upper;
	pnormBoth(w + std::log(v / w) / w, &R_cum, &R_upper, 1, 0);
	// The second-order term taken as a ratio:  1 + C / (Q(w)/phi(w) + 1/v - 1/w).
	double R_c = (l4 / 8.0 - 5.0 * l3 * l3 / 24.0) / v - l3 / (2.0 * v * v) - 1.0 / (v * v * v) + 1.0 / (w * w * w);
	double R_qw;
	pnormBoth(w, &R_cum, &R_qw, 1, 0);
	double R_mills = R_qw / (std::exp(-0.5 * w * w) / std::sqrt(2.0 * M_PI));
	return R_upper * (1.0 + R_c / (R_mills + 1.0 / v - 1.0 / w));
}

// log(1 + e) for complex e, exact for small |e|.
std::complex<double> _clog1p(std::complex<double> e) {
	double a = e.real(), b = e.imag();
	return {0.5 * std::log1p(2.0 * a + a * a + b * b), std::atan2(b, 1.0 + a)};
}

// The inversion integral P(Q > x) = (1/2 pi i) int exp(K(t) - t x) / t dt,
// taken along the parabola t = zeta + i u + c u^2 through the saddlepoint.
// With c = K3 / (6 K2) (the third and second derivatives of K at zeta) the
// parabola follows the path of steepest descent near zeta, so the integrand
// barely oscillates, and exp(-t x) makes it fall off like a Gaussian however
// few the weights (along the vertical line it falls off only as a power).
// The branch cuts lie on the real axis beyond the upper pole and at negative
// t, outside the region the deformation sweeps.  The factor
// exp(K(zeta) - zeta x) is taken out, so that the integral keeps its relative
// precision however small the tail.  By conjugate symmetry
//   P = exp(K(zeta) - zeta x) (1/pi) int_0^inf g(u) du,
//   g(u) = Re[exp(K(t) - K(zeta) - (t - zeta) x) (1 - 2 i c u) / t].
// The trapezoidal rule on a smooth even integrand that decays this fast
// converges geometrically as the step halves; the step halves until two
// rules agree.
const double R_INTEGRAL_REL    = 1e-10;
const int    N_INTEGRAL_POINTS = 200000;

struct ParabolaIntegrand {
	double              R_zeta = 0.0, R_x = 0.0, R_c = 0.0;
	std::vector<double> Ra_b; // lambda_j / (1 - 2 zeta lambda_j)
	// g(u), and |g| before the real part is taken.
	void at(double u, double* Rp_g, double* Rp_env) const {
		std::complex<double> z(R_c * u * u, u), R_sum(0.0, 0.0);
		for (double b : Ra_b) R_sum += _clog1p(-2.0 * z * b);
		std::complex<double> R_e =
		    std::exp(-0.5 * R_sum - z * R_x) * std::complex<double>(1.0, -2.0 * R_c * u) / (R_zeta + z);
		*Rp_g   = R_e.real();
		*Rp_env = std::abs(R_e);
	}
};

// int_0^inf g by the trapezoidal rule of step h, h (g(0)/2 + g(h) + ...),
// summed until |g| has stayed below 1e-18 of the sum for a stretch past the
// Gaussian core.  NaN past the allowed number of points.
double _trapezoid(const ParabolaIntegrand& X_g, double h, double R_core, int* Np_points) {
	double g, env;
	X_g.at(0.0, &g, &env);
	double R_sum   = 0.5 * g;
	int    N_quiet = 0;
	for (int k = 1; N_quiet < 8; k++) {
		if (++*Np_points > N_INTEGRAL_POINTS) return R_NaN;
		X_g.at(k * h, &g, &env);
		R_sum += g;
		N_quiet = k * h > R_core && env < 1e-18 * std::fabs(R_sum) ? N_quiet + 1 : 0;
	}
	return h * R_sum;
}

// (1/pi) int_0^inf g(u) du in the scaled units; NaN when the rules do not
// settle.
double _inversionIntegral(double x, double zeta, const double* Ra_l, uint32_t N_r) {
	ParabolaIntegrand X_g;
	X_g.R_zeta  = zeta;
	X_g.R_x     = x;
	double R_k2 = 0.0, R_k3 = 0.0, R_bmax = 0.0;
	for (uint32_t i = 0; i < N_r; i++) {
		double b = Ra_l[i] / (1.0 - 2.0 * zeta * Ra_l[i]);
		X_g.Ra_b.push_back(b);
		R_k2 += 2.0 * b * b;
		R_k3 += 8.0 * b * b * b;
		R_bmax = std::fmax(R_bmax, std::fabs(b));
	}
	// Negative weights can make K3 small or negative; the parabola must still
	// open towards +Re t for exp(-t x) to damp the integrand.
	X_g.R_c         = std::fmax(R_k3 / (6.0 * R_k2), 1e-3 * R_bmax);
	double R_sd     = 1.0 / std::sqrt(R_k2); // the Gaussian core's spread
	double h        = R_sd, R_prev = R_NaN;
	int    N_points = 0;
	for (int N_halve = 0; N_halve < 12; N_halve++, h *= 0.5) {
		double R_i = _trapezoid(X_g, h, 4.0 * R_sd, &N_points);
		if (!std::isfinite(R_i)) return R_NaN;
		if (std::fabs(R_i - R_prev) <= R_INTEGRAL_REL * std::fabs(R_i)) return R_i / M_PI;
		R_prev = R_i;
	}
	return R_NaN;
}

// The weights and x on the scale of the largest weight, where the saddlepoint
// lies within (-inf, 1/2), and the saddlepoint; B_ok false when there is no
// positive saddlepoint (x at or below the mean is no small p-value).
struct ScaledSaddle {
	std::vector<double> Ra_l;
	double              x = 0.0, zeta = 0.0;
	bool                B_ok = false;
};
ScaledSaddle _scaledSaddle(double R_x, const double* Ra_lambda, uint32_t N_r) {
	ScaledSaddle X;
	if (N_r == 0 || !std::isfinite(R_x)) return X;
	double R_max = 0.0;
	for (uint32_t i = 0; i < N_r; i++) R_max = std::fmax(R_max, std::fabs(Ra_lambda[i]));
	if (!(R_max > 0.0)) return X;
	X.Ra_l.assign(Ra_lambda, Ra_lambda + N_r);
	for (double& l : X.Ra_l) l /= R_max;
	X.x    = R_x / R_max;
	X.zeta = _saddlepoint(X.x, X.Ra_l.data(), N_r);
	X.B_ok = X.zeta > 0.0;
	return X;
}

double _inUnitInterval(double R_p) { return std::isfinite(R_p) && R_p > 0.0 && R_p <= 1.0 ? R_p : R_NaN; }

} // namespace

double lugannaniRiceTail(double R_x, const double* Ra_lambda, uint32_t N_r) {
	ScaledSaddle X = _scaledSaddle(R_x, Ra_lambda, N_r);
	return X.B_ok ? _inUnitInterval(_lugannaniRice(X.x, X.zeta, X.Ra_l.data(), N_r)) : R_NaN;
}

double saddlepointTail(double R_x, const double* Ra_lambda, uint32_t N_r) {
	ScaledSaddle X = _scaledSaddle(R_x, Ra_lambda, N_r);
	if (!X.B_ok) return R_NaN;
	double R_p = _inversionIntegral(X.x, X.zeta, X.Ra_l.data(), N_r);
	if (!(std::isfinite(R_p) && R_p > 0.0)) return lugannaniRiceTail(R_x, Ra_lambda, N_r);
	// exp(K(zeta) - zeta x) in logs: a tail below the smallest double is
	// reported as that double, an upper bound rather than 0.
	const double R_MIN = std::numeric_limits<double>::min();
	double       R_log = std::log(R_p) + _cumulants(X.zeta, X.Ra_l.data(), N_r).R_K - X.zeta * X.x;
	return _inUnitInterval(R_log > std::log(R_MIN) ? std::exp(R_log) : R_MIN);
}

double weightedChisqTail(double R_x, const double* Ra_lambda, uint32_t N_r, uint8_t* Np_method) {
	*Np_method = CHISQ_TAIL_DAVIES;
	double R_saddle = R_NaN;
	double R_p      = _daviesRelative(R_x, Ra_lambda, N_r, &R_saddle);
	if (!std::isnan(R_p)) return R_p;
	*Np_method = CHISQ_TAIL_SADDLEPOINT;
	R_p        = std::isnan(R_saddle) ? saddlepointTail(R_x, Ra_lambda, N_r) : R_saddle;
	if (!std::isnan(R_p)) return R_p;
	*Np_method = CHISQ_TAIL_LIU;
	return liuPval(R_x, Ra_lambda, N_r);
}
