// Gamma distribution function and quantile with the series they share, and
// the continued-fraction incomplete beta (see specfunc.h).
#include <cfloat>
#include <cmath>
#include <limits>

#include "frame/common.h"
#include "stat/dcdflib.h"
#include "stat/nmath_tails.h"
#include "stat/specfunc.h"

using nmath::_log1Exp;
using nmath::_one;
using nmath::_tailOne;
using nmath::_tailZero;
using nmath::_zero;

namespace {

const double R_NAN = std::numeric_limits<double>::quiet_NaN();
const double R_INF = std::numeric_limits<double>::infinity();
const double R_LN2 = 0.6931471805599453;

// 2^256: the continued fractions rescale their convergents by it.
const double R_SCALE = 0x1p256;

// (zeta(i + 2) - 1)/(i + 2), i = 0..39: the power series of lgamma1p.
const double Ra_lgamma1pCoef[40] = {
    0.3224670334241132,     0.067352301053198102,   0.02058080842778455,    0.0073855510286739857,
    0.0028905103307415234,  0.001192753911703261,   0.00050966952474304245, 0.00022315475845357936,
    9.9457512781808531e-05, 4.4926236738133142e-05, 2.0507212775670694e-05, 9.439488275268395e-06,
    4.3748667899074873e-06, 2.0392157538013662e-06, 9.5514121304074194e-07, 4.4924691987645662e-07,
    2.1207184805554667e-07, 1.00432248239681e-07,   4.7698101693639811e-08, 2.2711094608943164e-08,
    1.0838659214896955e-08, 5.1834750419700466e-09, 2.4836745438024785e-09, 1.1921401405860912e-09,
    5.7313672416788623e-10, 2.7595228851242334e-10, 1.3304764374244491e-10, 6.4229645638381009e-11,
    3.1044247747322269e-11, 1.5021384080754142e-11, 7.2759744802390792e-12, 3.5277424765759151e-12,
    1.711991790559618e-12,  8.315385841420286e-13,  4.0422005252894402e-13, 1.9664756310966168e-13,
    9.5736303878385543e-14, 4.6640760264283744e-14, 2.2737369600659721e-14, 1.1091399470834522e-14};

// The coefficients of R's ppois_asymp (index 0 unused).
const double Ra_asympA[8] = {0,
                             0.6666666666666666,
                             -0.02962962962962963,
                             0.0028218694885361554,
                             0.0018812463256907702,
                             -0.0007119598889146215,
                             -0.0006783725850941215,
                             0.0004728641948577934};
const double Ra_asympB[8] = {0,
                             0.08333333333333333,
                             0.003472222222222222,
                             -0.0026813271604938273,
                             -0.00022947209362139917,
                             0.0007840392217200666,
                             0.00006972813758365857,
                             -0.0005921664373536939};

// sum_{n>=1} x^n / (y (y+1) ... (y+n-1)): the upper series of pgammaRaw.
double _upperSeries(double x, double y, int32_t logP) {
	double term = x / y, sum = term;
	do {
		y++;
		term *= x / y;
		sum += term;
	} while (term > sum * DBL_EPSILON);
	return logP ? std::log(sum) : sum;
}

// sum_{n>=0} y (y-1) ... (y-n) / lambda^(n+1), the tail by pd_lower_cf.
double _lowerSeries(double lambda, double y) {
	double term = 1, sum = 0;
	while (y >= 1 && term > sum * DBL_EPSILON) {
		term *= y / lambda;
		sum += term;
		y--;
	}
	// Beyond y < 1 the terms stop shrinking: the remainder is a fraction.
	if (y != std::floor(y)) sum += term * pd_lower_cf(y, lambda + 1 - y);
	return sum;
}

// dnorm(x)/pnorm(x) for the tail given, lp = log of that tail at x; far in
// the upper tail the ratio comes from the asymptotic series of Mills' ratio.
double _normDensityOverTail(double x, int32_t lowerTail, double lp) {
	if (x < 0) {
		x = -x;
		lowerTail = !lowerTail;
	}
	if (x > 10 && !lowerTail) {
		double term = 1 / x, sum = term, x2 = x * x, i = 1;
		do {
			term *= -i / x2;
			sum += term;
			i += 2;
		} while (std::fabs(term) > DBL_EPSILON * sum);
		return 1 / sum;
	}
	return dnorm(x, 0., 1., 0) / std::exp(lp);
}

// Gamma tail (lowerTail as asked of pgammaRaw) at lambda for shape xp + 1 by
// the normal approximation with seven correction terms, for lambda >= 1 near
// the shape: the Poisson tail of the opposite side, as R's ppois_asymp.
double _asymptoticTail(double xp, double lambda, int32_t lowerTail, int32_t logP) {
	double dfm = lambda - xp;
	double pt = -log1pmx(dfm / xp);
	double s2pt = std::sqrt(2 * xp * pt);
	if (dfm < 0) s2pt = -s2pt;

	double res12 = 0, r = std::sqrt(xp), w = s2pt, u = r, v = w;
	for (int i = 1; i < 8; i++) {
		res12 += u * Ra_asympA[i] + v * Ra_asympB[i];
		r *= pt / i;
		w *= 2 * pt / (2 * i + 1);
		u = u / xp + r;
		v = v / xp + w;
	}
	double elfb = xp, elfbTerm = 1;
	for (int i = 1; i < 8; i++) {
		elfb += elfbTerm * Ra_asympB[i];
		elfbTerm /= xp;
	}
	if (lowerTail) elfb = -elfb;
	double f = res12 / elfb;

	double np = pnorm(s2pt, 0., 1., lowerTail, logP);
	if (logP) return np + logOnePlus(f * _normDensityOverTail(s2pt, lowerTail, np));
	return np + f * dnorm(s2pt, 0., 1., 0);
}

// x < 1: the power series of the lower tail (A&S 6.5.29).
double _smallXTail(double x, double shape, int32_t lowerTail, int32_t logP) {
	double sum = 0, c = shape, n = 0, term;
	do {
		n++;
		c *= -x / n;
		term = c / (shape + n);
		sum += term;
	} while (std::fabs(term) > DBL_EPSILON * std::fabs(sum));

	if (lowerTail) {
		double f1 = logP ? logOnePlus(sum) : 1 + sum, f2;
		if (shape > 1) {
			f2 = dpois_raw(shape, x, logP);
			f2 = logP ? f2 + x : f2 * std::exp(x);
		} else {
			f2 = logP ? shape * std::log(x) - lgamma1p(shape) : std::pow(x, shape) / std::exp(lgamma1p(shape));
		}
		return logP ? f1 + f2 : f1 * f2;
	}
	double lf2 = shape * std::log(x) - lgamma1p(shape);
	if (logP) return _log1Exp(logOnePlus(sum) + lf2);
	double f2m1 = expMinusOne(lf2);
	return -(sum + f2m1 + sum * f2m1);
}

// shape - 1 < x: the sum times the density gives the upper tail directly.
double _lowerCfTail(double x, double shape, int32_t lowerTail, int32_t logP) {
	double d = dpoisWrap(shape, x, logP), sum;
	if (shape < 1) {
		if (x * DBL_EPSILON > 1 - shape) {
			sum = _one(logP);
		} else {
			double f = pd_lower_cf(shape, x - (shape - 1)) * x / shape;
			sum = logP ? std::log(f) : f;
		}
	} else {
		sum = _lowerSeries(x, shape - 1);
		sum = logP ? logOnePlus(sum) : 1 + sum;
	}
	if (!lowerTail) return logP ? sum + d : sum * d;
	return logP ? _log1Exp(d + sum) : 1 - d * sum;
}

// The AS 91 steps (seven-term Taylor series on pgammaRaw).  Returns false
// when a step drives ch to 0 or below; ch then holds the last value.
bool _as91Steps(double& ch, double pLower, double shape, double g) {
	const double c = shape - 1, s6 = (120 + c * (346 + 127 * c)) / 5040;
	for (int i = 1; i <= 1000; i++) {
		double q = ch, p1 = 0.5 * ch;
		double p2 = pLower - pgammaRaw(p1, shape, 1, 0);
		if (ch <= 0) return false;
		double t = p2 * std::exp(shape * R_LN2 + g + p1 - c * std::log(ch));
		double b = t / ch, a = 0.5 * t - b * c;
		double s1 = (210 + a * (140 + a * (105 + a * (84 + a * (70 + 60 * a))))) / 420;
		double s2 = (420 + a * (735 + a * (966 + a * (1141 + 1278 * a)))) / 2520;
		double s3 = (210 + a * (462 + a * (707 + 932 * a))) / 2520;
		double s4 = (252 + a * (672 + 1182 * a) + c * (294 + a * (889 + 1740 * a))) / 5040;
		double s5 = (84 + 2264 * a + c * (1175 + 606 * a)) / 2520;
		ch += t * (1 + 0.5 * t * s1 - b * c * (s1 - b * (s2 - b * (s3 - b * (s4 - b * (s5 - b * s6))))));
		if (std::fabs(q - ch) < 5e-7 * ch) return true;
		// A step that moves more than a tenth is taken as diverging.
		if (std::fabs(q - ch) > 0.1 * ch) ch = ch < q ? 0.9 * q : 1.1 * q;
	}
	return true;
}

// Newton steps on the log scale from x, at most nMax of them.
double _newtonQuantile(double x, double p, double shape, double scale, int32_t lowerTail, int32_t logP,
                       int nMax) {
	if (!logP) p = std::log(p);
	double pCur;
	if (x == 0) {
		x = DBL_MIN;
		pCur = pgamma(x, shape, scale, lowerTail, 1);
		if ((lowerTail && pCur > p * (1. + 1e-7)) || (!lowerTail && pCur < p * (1. - 1e-7))) return 0.;
	} else {
		pCur = pgamma(x, shape, scale, lowerTail, 1);
	}
	if (pCur == -R_INF) return 0;
	for (int i = 1; i <= nMax; i++) {
		double p1 = pCur - p;
		if (std::fabs(p1) < std::fabs(1e-15 * p)) break;
		double g = dgamma(x, shape, scale, 1);
		if (g == -R_INF) break;
		double t = p1 * std::exp(pCur - g);
		t = lowerTail ? x - t : x + t;
		pCur = pgamma(t, shape, scale, lowerTail, 1);
		// No improvement, or a flip-flop between two values.
		if (std::fabs(pCur - p) > std::fabs(p1) || (i > 1 && std::fabs(pCur - p) == std::fabs(p1))) break;
		x = t;
	}
	return x;
}

// The lower-tail probability of p under the flags.
double _lowerProb(double p, int32_t lowerTail, int32_t logP) {
	if (logP) return lowerTail ? std::exp(p) : -expMinusOne(p);
	return lowerTail ? p : 0.5 - p + 0.5;
}

// log of the lower-tail and of the upper-tail probability of p.
double _logLower(double p, int32_t lowerTail, int32_t logP) {
	if (lowerTail) return logP ? p : std::log(p);
	return logP ? _log1Exp(p) : logOnePlus(-p);
}
double _logUpper(double p, int32_t lowerTail, int32_t logP) { return _logLower(p, !lowerTail, logP); }

// Lentz's floors: a denominator near 0 is replaced by 1e-60 before it is
// inverted, a numerator near 0 by 1e-60.
const double R_FPMIN = 1e-60;
inline double _lentzD(double d) { return std::fabs(d) < R_FPMIN ? 1e60 : 1.0 / d; }
inline double _lentzC(double c) { return std::fabs(c) < R_FPMIN ? R_FPMIN : c; }

} // namespace

// ---------------------------------------------------------------------------
// Poisson density near 0 and the continued fractions.

double dpoisWrap(double xPlus1, double lambda, int32_t giveLog) {
	if (std::isinf(lambda)) return _zero(giveLog);
	if (xPlus1 > 1) return dpois_raw(xPlus1 - 1, lambda, giveLog);
	if (lambda > std::fabs(xPlus1 - 1) * 3.196577161300664e18) {
		double e = -lambda - lgammafn(xPlus1);
		return giveLog ? e : std::exp(e);
	}
	double d = dpois_raw(xPlus1, lambda, giveLog);
	return giveLog ? d + std::log(xPlus1 / lambda) : d * (xPlus1 / lambda);
}

double logcf(double x, double i, double d) {
	const double eps = 1e-14;
	double c1 = 2 * d, c2 = i + d, c4 = c2 + d, a1 = c2;
	double b1 = i * (c2 - i * x), b2 = d * d * x;
	double a2 = c4 * c2 - b2;
	b2 = c4 * b1 - i * b2;
	while (std::fabs(a2 * b1 - a1 * b2) > std::fabs(eps * b1 * b2)) {
		double c3 = c2 * c2 * x;
		c2 += d;
		c4 += d;
		a1 = c4 * a2 - c3 * a1;
		b1 = c4 * b2 - c3 * b1;
		c3 = c1 * c1 * x;
		c1 += d;
		c4 += d;
		a2 = c4 * a1 - c3 * a2;
		b2 = c4 * b1 - c3 * b2;
		double R_factor = 0;
		if (std::fabs(b2) > R_SCALE) R_factor = 1 / R_SCALE;
		else if (std::fabs(b2) < 1 / R_SCALE) R_factor = R_SCALE;
		if (R_factor != 0) {
			a1 *= R_factor;
			b1 *= R_factor;
			a2 *= R_factor;
			b2 *= R_factor;
		}
	}
	return a2 / b2;
}

double pd_lower_cf(double y, double d) {
	if (y == 0) return 0;
	double f0 = y / d;
	if (std::fabs(y - 1) < std::fabs(d) * DBL_EPSILON) return f0;
	if (f0 > 1.) f0 = 1.;
	double c2 = y, c4 = d, a1 = 0, b1 = 1, a2 = y, b2 = d;
	auto rescale = [&]() {
		a1 /= R_SCALE;
		b1 /= R_SCALE;
		a2 /= R_SCALE;
		b2 /= R_SCALE;
	};
	while (b2 > R_SCALE) rescale();
	double i = 0, of = -1., f = 0;
	while (i < 200000) {
		i++;
		c2--;
		double c3 = i * c2;
		c4 += 2;
		a1 = c4 * a2 + c3 * a1;
		b1 = c4 * b2 + c3 * b1;
		i++;
		c2--;
		c3 = i * c2;
		c4 += 2;
		a2 = c4 * a1 + c3 * a2;
		b2 = c4 * b1 + c3 * b2;
		if (b2 > R_SCALE) rescale();
		if (b2 != 0) {
			f = a2 / b2;
			// Relative, or absolute against f0 for a very small f.
			if (std::fabs(f - of) <= DBL_EPSILON * fmax2(f0, std::fabs(f))) return f;
			of = f;
		}
	}
	return f;
}

double log1pmx(double x) {
	if (x > 1 || x < -0.79149064) return logOnePlus(x) - x;
	// log(1+x) - x = r (2 y S(y) - x), r = x/(2+x), y = r^2, S = sum y^k/(2k+3).
	double r = x / (2 + x), y = r * r;
	if (std::fabs(x) < 1e-2) return r * ((((2. / 9 * y + 2. / 7) * y + 2. / 5) * y + 2. / 3) * y - x);
	return r * (2 * y * logcf(y, 3, 2) - x);
}

double lgamma1p(double a) {
	if (std::fabs(a) >= 0.5) return lgammafn(a + 1);
	const double R_euler = 0.5772156649015329, R_zeta42m1 = 2.2737368458246524e-13;
	double lgam = R_zeta42m1 * logcf(-a / 2, 42, 1);
	for (int i = 39; i >= 0; i--) lgam = Ra_lgamma1pCoef[i] - a * lgam;
	return (a * lgam - R_euler) * a - log1pmx(a);
}

double logspaceAdd(double lx, double ly) { return fmax2(lx, ly) + logOnePlus(std::exp(-std::fabs(lx - ly))); }

double logspaceSub(double lx, double ly) { return lx + _log1Exp(ly - lx); }

// ---------------------------------------------------------------------------
// Gamma distribution function.

double pgammaRaw(double x, double shape, int32_t lowerTail, int32_t logP) {
	if (x <= 0) return _tailZero(lowerTail, logP);
	if (x == R_INF) return _tailOne(lowerTail, logP);
	double res;
	if (x < 1) {
		res = _smallXTail(x, shape, lowerTail, logP);
	} else if (x <= shape - 1 && x < 0.8 * (shape + 50)) {
		double sum = _upperSeries(x, shape, logP);
		double d = dpoisWrap(shape, x, logP);
		if (lowerTail) res = logP ? sum + d : sum * d;
		else res = logP ? _log1Exp(d + sum) : 1 - d * sum;
	} else if (shape - 1 < x && shape < 0.8 * (x + 50)) {
		res = _lowerCfTail(x, shape, lowerTail, logP);
	} else {
		res = _asymptoticTail(shape - 1, x, lowerTail, logP);
	}
	// Near underflow the plain scale has lost digits: go through the log.
	if (!logP && res < DBL_MIN / DBL_EPSILON) return std::exp(pgammaRaw(x, shape, lowerTail, 1));
	return res;
}

double pgamma(double x, double shape, double scale, int32_t lowerTail, int32_t logP) {
	if (shape < 0. || scale <= 0.) return R_NAN;
	x /= scale;
	if (shape == 0.) return x <= 0 ? _tailZero(lowerTail, logP) : _tailOne(lowerTail, logP);
	// An infinite shape moves all the mass to +infinity.
	if (shape == R_INF && !std::isnan(x)) return x < R_INF ? _tailZero(lowerTail, logP) : _tailOne(lowerTail, logP);
	return pgammaRaw(x, shape, lowerTail, logP);
}

// ---------------------------------------------------------------------------
// Gamma quantile.

double qchisqAppr(double p, double nu, double g, int32_t lowerTail, int32_t logP, double tol) {
	if ((logP && p > 0) || (!logP && (p < 0 || p > 1)) || nu <= 0) return R_NAN;
	double alpha = 0.5 * nu, c = alpha - 1, ch;
	double p1 = _logLower(p, lowerTail, logP);
	if (nu < -1.24 * p1) {
		// log(alpha) + g loses everything to cancellation for alpha << 1.
		double lgam1pa = alpha < 0.5 ? lgamma1p(alpha) : std::log(alpha) + g;
		ch = std::exp((lgam1pa + p1) / alpha + R_LN2);
	} else if (nu > 0.32) {
		// Wilson and Hilferty, with a correction as p tends to 1.
		double x = qnorm(p, 0, 1, lowerTail, logP);
		p1 = 2. / (9 * nu);
		ch = nu * std::pow(x * std::sqrt(p1) + 1 - p1, 3);
		if (ch > 2.2 * nu + 6) ch = -2 * (_logUpper(p, lowerTail, logP) - c * std::log(0.5 * ch) + g);
	} else {
		ch = 0.4;
		double a = _logUpper(p, lowerTail, logP) + g + c * R_LN2, q;
		do {
			q = ch;
			p1 = 1. / (1 + ch * (4.67 + ch));
			double p2 = ch * (6.73 + ch * (6.66 + ch));
			double t = -0.5 + (4.67 + 2 * ch) * p1 - (6.73 + ch * (13.32 + 3 * ch)) / p2;
			ch -= (1 - std::exp(a + 0.5 * ch) * p2 * p1) / t;
		} while (std::fabs(q - ch) > tol * std::fabs(ch));
	}
	return ch;
}

double qgamma(double p, double shape, double scale, int32_t lowerTail, int32_t logP) {
	if (logP) {
		if (p > 0) return R_NAN;
		if (p == 0) return lowerTail ? R_INF : 0;
		if (p == -R_INF) return lowerTail ? 0 : R_INF;
	} else {
		if (p < 0 || p > 1) return R_NAN;
		if (p == 0) return lowerTail ? 0 : R_INF;
		if (p == 1) return lowerTail ? R_INF : 0;
	}
	if (shape < 0 || scale <= 0) return R_NAN;
	if (shape == 0) return 0.;

	int nNewton = shape < 1e-10 ? 7 : 1;
	double pLower = _lowerProb(p, lowerTail, logP);
	double g = lgammafn(shape);
	double ch = qchisqAppr(p, 2 * shape, g, lowerTail, logP, 1e-2);
	if (std::isinf(ch)) return 0.5 * scale * ch;
	if (ch < 5e-7 || pLower > 1 - 1e-14 || pLower < 1e-100) {
		nNewton = 20;
	} else {
		double ch0 = ch;
		if (!_as91Steps(ch, pLower, shape, g)) {
			ch = ch0;
			nNewton = 27;
		}
	}
	return _newtonQuantile(0.5 * scale * ch, p, shape, scale, lowerTail, logP, nNewton);
}

// ---------------------------------------------------------------------------
// Incomplete beta by its continued fraction.

double betacf(double a, double b, double x, int32_t maxIt) {
	double qab = a + b, qap = a + 1, qam = a - 1;
	double c = 1, d = _lentzD(1 - qab * x / qap);
	double h = d;
	for (int32_t m = 1; m <= maxIt; m++) {
		int32_t m2 = 2 * m;
		double aa = x * m * (b - m) / ((m2 + qam) * (a + m2));
		d = _lentzD(1 + aa * d);
		c = _lentzC(1 + aa / c);
		double R_even = d * c;
		aa = x * (-(a + m) * (qab + m)) / ((a + m2) * (qap + m2));
		d = _lentzD(1 + aa * d);
		c = _lentzC(1 + aa / c);
		double R_odd = d * c;
		h = h * R_even * R_odd;
		if (std::fabs(R_odd - 1) < 1e-10) return h;
	}
	haltMsg("betacf", "a or b too big, or MAXIT too small in betacf");
}

double betai(double a, double b, double x) {
	// NaN in any argument would run the fraction into its step limit.
	if (std::isnan(a) || std::isnan(b) || std::isnan(x)) return R_NAN;
	if (x < 0 || x > 1) haltMsg("betai", "Bad x in routine betai");
	double bt = 0;
	if (x != 0 && x != 1) {
		double ab = a + b;
		bt = std::exp(alngam(&ab) - alngam(&a) - alngam(&b) + a * std::log(x) + b * std::log(1 - x));
	}
	// The fraction converges fast below the mean; above it, use the mirror.
	if (x < (a + 1) / (a + b + 2)) return bt * betacf(a, b, x, 100) / a;
	return 1 - bt * betacf(b, a, 1 - x, 100) / b;
}

double tTwoSidedPval(const double* t, const double* df) {
	if (std::isnan(*t) || std::isnan(*df)) return R_NAN;
	// The limits: an infinite t has no tail beyond it, infinite df is the
	// standard normal.
	if (std::isinf(*t)) return 0.0;
	if (*df == R_INF) return 2.0 * pnorm(-std::fabs(*t), 0., 1., 1, 0);
	// df / (df + t^2) without t^2: 1 / (1 + u^2), u = t / sqrt(df).  Beyond
	// |u| = 1e50 it is below 1e-100 (and may lie below the smallest double,
	// t = 3.6e170 at df = 0.015): there the two tails of cumt, which take
	// the beta ratio's leading term on the log scale.
	double u = std::fabs(*t) / std::sqrt(*df);
	if (u > 1.0e50) {
		double R_negT = -std::fabs(*t), R_df = *df, cum, ccum;
		cumt(&R_negT, &R_df, &cum, &ccum);
		return 2.0 * cum;
	}
	return betai(*df / 2, 0.5, 1.0 / (1.0 + u * u));
}

// ---------------------------------------------------------------------------
// The beta distribution through the incomplete beta ratio; F, t and normal
// distribution functions.

double betaPraw(double x, double a, double b, int32_t lowerTail, int32_t logP) {
	if (logP) haltMsg("betaPraw", "log_p is not allowed");
	if (std::isnan(x) || std::isnan(a) || std::isnan(b)) return R_NAN;
	// Shapes 0 and infinity are point masses: on 0 (a = 0 or b infinite), on
	// 1 (b = 0 or a infinite), on 1/2 (both infinite), half on 0 and half on 1
	// (both 0).
	if (a == 0 || b == 0 || std::isinf(a) || std::isinf(b)) {
		double R_lower = (a == 0 && b == 0) ? 0.5 : (a == 0 || a / b == 0) ? 1.0 : (b == 0 || b / a == 0) ? 0.0
		                                                                    : (x < 0.5 ? 0.0 : 1.0);
		return lowerTail ? R_lower : 0.5 - R_lower + 0.5;
	}
	double  y = 0.5 - x + 0.5, w = 0, wc = 0;
	int32_t ierr = 0;
	bratio(&a, &b, &x, &y, &w, &wc, &ierr);
	// Code 8 reports a loss of accuracy in extreme cases; the value stands.
	if (ierr != 0 && ierr != 8) logPrint(1, "betaPraw", "pbeta_raw() -> bratio() gave error code %d\n", ierr);
	return lowerTail ? w : wc;
}

double betaP(double x, double a, double b, int32_t lowerTail, int32_t logP) {
	if (std::isnan(x) || std::isnan(a) || std::isnan(b)) return R_NAN;
	if (x <= 0) return _tailZero(lowerTail, logP);
	if (x >= 1) return _tailOne(lowerTail, logP);
	return betaPraw(x, a, b, lowerTail, logP);
}

namespace {

// One chi-square tail by the DCDFLIB routine: the lower (P) or upper (Q).
double _chisqTail(double x, double df, bool B_lower) {
	int32_t which = 1, status = 0;
	double  p = 0, q = 0, bound = 0;
	cdfchi(&which, &p, &q, &x, &df, &status, &bound);
	return B_lower ? p : q;
}

} // namespace

double pf(double x, double df1, double df2, int32_t lowerTail) {
	if (df1 <= 0 || df2 <= 0) return R_NAN;
	if (x <= 0) return lowerTail ? 0 : 1;
	if (x > DBL_MAX) return lowerTail ? 1 : 0;
	if (df2 == R_INF) {
		if (df1 == R_INF) return x < 1 ? (lowerTail ? 0 : 1) : x == 1 ? 0.5 : (lowerTail ? 1 : 0);
		return _chisqTail(x * df1, df1, lowerTail);
	}
	if (df1 == R_INF) return _chisqTail(df2 / x, df2, !lowerTail);
	// The argument nearer 0 keeps its digits: mirror when the F ratio leads.
	double R_v = df1 * x > df2 ? betaP(df2 / (df2 + df1 * x), df2 / 2, df1 / 2, !lowerTail, 0)
	                           : betaP(df1 * x / (df2 + df1 * x), df1 / 2, df2 / 2, lowerTail, 0);
	return std::isnan(R_v) ? R_NAN : R_v;
}

double pt(double t, double df) {
	int32_t which = 1, status = 0;
	double  p = R_NAN, q = R_NAN, bound = R_NAN;
	cdft(&which, &p, &q, &t, &df, &status, &bound);
	return p;
}

double normalLowerTail(double x, double mean, double sd) {
	int32_t which = 1, status = 0;
	double  p = 0, q = 0, bound = 1;
	cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
	// A NaN argument (or X and MEAN infinite alike) leaves P NaN.
	return (status != 0 && !std::isnan(p)) ? 1.0 : p;
}

// ---------------------------------------------------------------------------
// Beta quantile: AS 109 with R's changes (a guarded start and a step
// search that keeps the iterate inside [0, 1]).

namespace {

// AS 109's start for the quantile of a lower-tail probability a <= 0.5.
double _betaQuantileStart(double a, double pp, double qq, double logbeta) {
	double r = std::sqrt(-2 * std::log(a));
	double y = r - (2.30753 + 0.27061 * r) / (1 + (0.99229 + 0.04481 * r) * r);
	if (pp > 1 && qq > 1) {
		r        = (y * y - 3) / 6;
		double s = 1 / (2 * pp - 1), t = 1 / (2 * qq - 1), h = 2 / (s + t);
		double w = y * std::sqrt(h + r) / h - (t - s) * (r + 5.0 / 6.0 - 2 / (3 * h));
		return pp / (pp + qq * std::exp(2 * w));
	}
	r        = 2 * qq;
	double t = 1 / (9 * qq);
	t        = r * std::pow(1 - t + y * std::sqrt(t), 3);
	if (t <= 0) return 1 - std::exp((logOnePlus(-a) + std::log(qq) + logbeta) / qq);
	t = (4 * pp + r - 2) / t;
	return t <= 1 ? std::exp((std::log(a * pp) + logbeta) / pp) : 1 - 2 / (t + 1);
}

// The search of AS 109 from x towards I_x(pp, qq) = a; NaN when the
// distribution function gives no number.
double _betaQuantileSearch(double x, double a, double pp, double qq, double logbeta) {
	const double R_FPU = 3e-308;
	double       acu   = std::fmax(1e-300, std::pow(10.0, -13 - 2.5 / (pp * pp) - 0.5 / (a * a)));
	// The published start of the step state: the first step always resets
	// prev (y * yprev = 0), from adj = 1.
	double yprev = 0, adj = 1, prev = 0, tx = 0;
	double r = 1 - pp, t = 1 - qq;
	for (int N_step = 0; N_step < 1000; N_step++) {
		double y = betaPraw(x, pp, qq, 1, 0);
		if (std::isnan(y)) return R_NAN;
		y = (y - a) * std::exp(logbeta + r * std::log(x) + t * logOnePlus(-x));
		if (y * yprev <= 0) prev = std::fmax(std::fabs(adj), R_FPU);
		double g = 1;
		for (int N_inner = 0; N_inner < 1000; N_inner++, g /= 3) {
			adj = g * y;
			if (std::fabs(adj) >= prev) continue;
			tx = x - adj;
			if (tx < 0 || tx > 1) continue;
			if (prev <= acu || std::fabs(y) <= acu) return x;
			if (tx != 0 && tx != 1) break;
		}
		if (std::fabs(tx - x) < 1e-15 * x) return x;
		x     = tx;
		yprev = y;
	}
	return x; // out of steps: the last iterate
}

} // namespace

// The quantile check and the fallback search below compare the smaller of
// the two tails with its target, each from bratio in its own right.
namespace {

struct BetaTarget {
	double R_lower, R_upper; // the two tail probabilities asked for
	bool   B_onLower;        // the lower is the smaller: compare on it
	double R_p, R_q;         // the shapes
	BetaTarget(double lower, double upper, double p, double q)
	    : R_lower(lower), R_upper(upper), B_onLower(lower <= upper), R_p(p), R_q(q) {}
	// The smaller tail at (x, y = 1 - x), NaN when bratio refuses.
	double tail(double x, double y) const {
		double  a = R_p, b = R_q, w = 0, w1 = 0;
		int32_t ierr = 0;
		bratio(&a, &b, &x, &y, &w, &w1, &ierr);
		if (ierr != 0) return R_NAN;
		return B_onLower ? w : w1;
	}
	double target() const { return B_onLower ? R_lower : R_upper; }
	// The smaller tail t has reached its target (false for NaN).
	bool reached(double t) const { return B_onLower ? t >= R_lower : t <= R_upper; }
	// The quantile lies at or below x.
	bool atOrBelow(double x, double y) const { return reached(tail(x, y)); }
};

// True when the quantile lies within the relative distance 1e-9 of x: the
// distribution function brackets its target at x (1 - 1e-9) and x (1 + 1e-9).
bool _betaQuantileHolds(double x, const BetaTarget& T) {
	const double R_rel = 1e-9;
	if (!(x > 0 && x <= 1)) return false;
	double xl = x * (1 - R_rel), xh = std::fmin(x * (1 + R_rel), 1.0);
	return !T.atOrBelow(xl, 0.5 - xl + 0.5) && (xh == 1.0 || T.atOrBelow(xh, 0.5 - xh + 0.5));
}

// The quantile by the zero finder on the log scale: on v = log x when the
// quantile is at most 1/2, else on v = log(1 - x), v in [log DBL_MIN, log
// 1/2], with the target log(tail) - log(target).  A quantile closer to its
// end (0 or 1) than the smallest normal double is that end (bratio is not
// reliable at the smallest subnormals); NaN when bratio fails.
double _betaQuantileByLogSearch(const BetaTarget& T) {
	const double R_vLo = std::log(DBL_MIN), R_vHi = -R_LN2;
	bool         B_low = T.atOrBelow(0.5, 0.5);
	auto         point = [&](double v, double* x, double* y) {
        *(B_low ? x : y) = std::exp(v);
        *(B_low ? y : x) = -expMinusOne(v);
	};
	double R_logTarget = std::log(T.target());
	auto   g           = [&](double v) {
        double x, y;
        point(v, &x, &y);
        double t = T.tail(x, y);
        // An underflowed tail lies below every target: -800 < log 2^-1074.
        return std::isnan(t) ? t : (t > 0 ? std::log(t) : -800.0) - R_logTarget;
	};
	// The quantile lies beyond the end when the smaller tail is already on
	// the far side of its target there.
	double x, y;
	point(R_vLo, &x, &y);
	double R_tailLo = T.tail(x, y);
	if (std::isnan(R_tailLo)) return R_NAN;
	if (T.reached(R_tailLo) == B_low) return B_low ? 0.0 : 1.0;

	double    lo = R_vLo, hi = R_vHi, abstol = 1e-12, reltol = 1e-14, v = lo, f = 0, vlo = 0, vhi = 0;
	ZeroState Z;
	dstzr(&Z, &lo, &hi, &abstol, &reltol);
	int32_t  status = 0;
	uint32_t qleft = 0, qhi = 0;
	dzror(&Z, &status, &v, &f, &vlo, &vhi, &qleft, &qhi);
	while (status == 1) {
		f = g(v);
		if (std::isnan(f)) return R_NAN;
		dzror(&Z, &status, &v, &f, &vlo, &vhi, &qleft, &qhi);
	}
	point(vlo, &x, &y);
	return x;
}

// The limits of the shapes: 0 and infinity put the mass on 0, 1/2 or 1.
double _betaPointMassQuantile(double pLower, double p, double q) {
	if (p == 0 && q == 0) return pLower < 0.5 ? 0.0 : pLower > 0.5 ? 1.0 : 0.5;
	if (p == 0 || p / q == 0) return 0.0;
	if (q == 0 || q / p == 0) return 1.0;
	return 0.5; // both infinite
}

} // namespace

double qbeta(double alpha, double p, double q, int32_t lowerTail, int32_t logP) {
	if (std::isnan(alpha) || std::isnan(p) || std::isnan(q) || p < 0 || q < 0) return R_NAN;
	if (logP) {
		if (alpha > 0) return R_NAN;
		if (alpha == 0) return lowerTail ? 1 : 0;
		if (alpha == -R_INF) return lowerTail ? 0 : 1;
	} else {
		if (alpha < 0 || alpha > 1) return R_NAN;
		if (alpha == 0) return lowerTail ? 0 : 1;
		if (alpha == 1) return lowerTail ? 1 : 0;
	}
	double pLower = _lowerProb(alpha, lowerTail, logP), pUpper = _lowerProb(alpha, !lowerTail, logP);
	if (p == 0 || q == 0 || std::isinf(p) || std::isinf(q)) return _betaPointMassQuantile(pLower, p, q);
	// A log probability whose smaller tail underflows: no tail to search on.
	if (pLower == 0 || pUpper == 0) return R_NAN;

	double logbeta = lbeta(p, q);
	bool   B_swap  = pLower > 0.5;
	double a = B_swap ? pUpper : pLower, pp = B_swap ? q : p, qq = B_swap ? p : q;
	double x = _betaQuantileStart(a, pp, qq, logbeta);
	if (x < 3e-308 || x > 0.9999999999999998) x = 0.5;
	x = _betaQuantileSearch(x, a, pp, qq, logbeta);
	if (B_swap) x = 1 - x;
	// AS 109's steps stall where their scale factor overflows or the start
	// lies far off: what they give is kept only when the distribution
	// function confirms it, else the quantile is found by the log search.
	BetaTarget T(pLower, pUpper, p, q);
	return _betaQuantileHolds(x, T) ? x : _betaQuantileByLogSearch(T);
}
