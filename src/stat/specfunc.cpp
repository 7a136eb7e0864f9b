// Densities and distribution functions (see specfunc.h).
#include "stat/specfunc.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "frame/common.h"
#include "stat/dcdflib.h"
#include "stat/nmath_tails.h"

namespace {

const double R_NAN          = std::numeric_limits<double>::quiet_NaN();
const double R_INF          = std::numeric_limits<double>::infinity();
const double R_LN_SQRT_2PI  = 0.9189385332046728;
const double R_1_SQRT_2PI   = 0.3989422804014327;
const double R_LN_2PI       = 1.8378770664093453;
const double R_LN_SQRT_PID2 = 0.22579135264472744;
const double R_PI           = 3.141592653589793;

using nmath::_log1Exp;
using nmath::_one;
using nmath::_tailOne;
using nmath::_tailZero;
using nmath::_zero;

// Value of stirlerr(k/2), k = 0..30 (entry 0 is a placeholder).
const double Ra_sferrHalves[31] = {
    0.0,                           0.1534264097200273452913848,   0.0810614667953272582196702,
    0.0548141210519176538961390,   0.0413406959554092940938221,   0.03316287351993628748511048,
    0.02767792568499833914878929,  0.02374616365629749597132920,  0.02079067210376509311152277,
    0.01848845053267318523077934,  0.01664469118982119216319487,  0.01513497322191737887351255,
    0.01387612882307074799874573,  0.01281046524292022692424986,  0.01189670994589177009505572,
    0.01110455975820691732662991,  0.010411265261972096497478567, 0.009799416126158803298389475,
    0.009255462182712732917728637, 0.008768700134139385462952823, 0.008330563433362871256469318,
    0.007934114564314020547248100, 0.007573675487951840794972024, 0.007244554301320383179543912,
    0.006942840107209529865664152, 0.006665247032707682442354394, 0.006408994188004207068439631,
    0.006171712263039457647532867, 0.005951370112758847735624416, 0.005746216513010115682023589,
    0.005554733551962801371038690};

// Chebyshev series of log(1+x) on [-0.375, 0.375] (SLATEC alnrcs).
const double Ra_alnrcs[22] = {
    +.10378693562743769800686267719098e+1,  -.13364301504908918098766041553133e+0,
    +.19408249135520563357926199374750e-1,  -.30107551127535777690376537776592e-2,
    +.48694614797154850090456366509137e-3,  -.81054881893175356066809943008622e-4,
    +.13778847799559524782938251496059e-4,  -.23802210894358970251369992914935e-5,
    +.41640416213865183476391859901989e-6,  -.73595828378075994984266837031998e-7,
    +.13117611876241674949152294345011e-7,  -.23546709317742425136696092330175e-8,
    +.42522773276034997775638052962567e-9,  -.77190894134840796826108107493300e-10,
    +.14075746481359069909215356472191e-10, -.25769072058024680627537078627584e-11,
    +.47342406666294421849154395005938e-12, -.87249012674742641745301263292675e-13,
    +.16124614902740551465739833119115e-13, -.29875652015665773006710792416815e-14,
    +.55480701209082887983041321697279e-15, -.10324619158271569595141333961932e-15};

// Chebyshev series of the gamma function on [1, 2] (SLATEC gamcs).
const double Ra_gamcs[22] = {
    +.8571195590989331421920062399942e-2,  +.4415381324841006757191315771652e-2,
    +.5685043681599363378632664588789e-1,  -.4219835396418560501012500186624e-2,
    +.1326808181212460220584006796352e-2,  -.1893024529798880432523947023886e-3,
    +.3606925327441245256578082217225e-4,  -.6056761904460864218485548290365e-5,
    +.1055829546302283344731823509093e-5,  -.1811967365542384048291855891166e-6,
    +.3117724964715322277790254593169e-7,  -.5354219639019687140874081024347e-8,
    +.9193275519859588946887786825940e-9,  -.1577941280288339761767423273953e-9,
    +.2707980622934954543266540433089e-10, -.4646818653825730144081661058933e-11,
    +.7973350192007419656460767175359e-12, -.1368078209830916025799499172309e-12,
    +.2347319486563800657233471771688e-13, -.4027432614949066932766570534699e-14,
    +.6910051747372100912138336975257e-15, -.1185584500221992907052387126192e-15};

// Chebyshev series of the log-gamma correction (SLATEC algmcs), first 5.
const double Ra_algmcs[5] = {+.1666389480451863247205729650822e+0, -.1384948176067563840732986059135e-4,
                             +.9810825646924729426157171547487e-8, -.1809129475572494194263306266719e-10,
                             +.6221098041892605227126015543416e-13};

} // namespace

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

int32_t imin2(int32_t x, int32_t y) { return x < y ? x : y; }
double  fmin2(double a, double b) { return b > a ? a : b; }
double  fmax2(double a, double b) { return b > a ? b : a; }
double  ftrunc(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

double chebyshevEval(double x, const double* a, int32_t n) {
	if (n < 1 || n > 1000) return R_NAN;
	if (x < -1.1 || x > 1.1) return R_NAN;
	double twox = x * 2, b0 = 0, b1 = 0, b2 = 0;
	for (int32_t i = 1; i <= n; i++) {
		b2 = b1;
		b1 = b0;
		b0 = twox * b1 - b2 + a[n - i];
	}
	return (b0 - b2) * 0.5;
}

double logOnePlus(double x) {
	if (x == 0.) return 0.;
	if (x == -1) return -R_INF;
	if (x < -1) return R_NAN;
	if (std::fabs(x) > .375) return std::log(1. + x);
	if (std::fabs(x) < .5 * DBL_EPSILON) return x;
	if ((0 < x && x < 1e-8) || (-1e-9 < x && x < 0)) return x * (1 - .5 * x);
	return x * (1 - x * chebyshevEval(x / .375, Ra_alnrcs, 22));
}

double expMinusOne(double x) {
	double a = std::fabs(x);
	if (a < DBL_EPSILON) return x;
	if (a > 0.697) return std::exp(x) - 1;
	double y = (a > 1e-8) ? std::exp(x) - 1 : (x / 2 + 1) * x;
	// One Newton step on log(1 + y) = x removes the cancellation error.
	y -= (1 + y) * (logOnePlus(y) - x);
	return y;
}

// ---------------------------------------------------------------------------
// Gamma, log-gamma, log-beta
// ---------------------------------------------------------------------------

double lgammacor(double x) {
	const double xbig = 94906265.62425156;
	if (!(x >= 10)) return R_NAN;
	if (x >= xbig) return 1 / (x * 12);
	double tmp = 10 / x;
	return chebyshevEval(tmp * tmp * 2 - 1, Ra_algmcs, 5) / x;
}

double gammafn(double x) {
	const double xmin = -170.5674972726612, xmax = 171.61447887182297, xsml = 2.2474362225598545e-308;
	if (std::isnan(x)) return x;
	// Poles: 0 and the negative integers within 32-bit range.
	if (x == 0 || (x < 0 && x >= -2147483648.0 && x == (double)(int32_t)x)) return R_NAN;
	double y = std::fabs(x);
	if (y <= 10) {
		int32_t n = (int32_t)std::floor(x);
		y         = x - n;
		n--;
		double value = chebyshevEval(y * 2 - 1, Ra_gamcs, 22) + .9375;
		if (n == 0) return value;
		if (n < 0) {
			if (y < xsml) return x > 0 ? R_INF : -R_INF;
			n = -n;
			for (int32_t i = 0; i < n; i++) value /= (x + i);
			return value;
		}
		for (int32_t i = 1; i <= n; i++) value *= (y + i);
		return value;
	}
	if (x > xmax) return R_INF;
	if (x < xmin) return 0.;
	double value;
	if (y <= 50 && y == (int32_t)y) {
		value = 1.;
		for (int32_t i = 2; i < y; i++) value *= i;
	} else {
		value = std::exp((y - 0.5) * std::log(y) - y + R_LN_SQRT_2PI + stirlerr(y));
	}
	if (x > 0) return value;
	double sinpiy = std::sin(R_PI * y);
	if (sinpiy == 0) return R_INF;
	return -R_PI / (y * sinpiy * value);
}

double lgammafn_sign(double x, int32_t* sgn) {
	const double xmax = 2.5327372760800758e+305;
	if (sgn != nullptr) {
		*sgn = 1;
		if (x < 0 && std::fmod(std::floor(-x), 2.) == 0) *sgn = -1;
	}
	if (std::isnan(x)) return x;
	if (x <= 0 && x == std::trunc(x)) return R_INF;
	double y = std::fabs(x);
	if (y < 1e-306) return -std::log(y);
	if (y <= 10) return std::log(std::fabs(gammafn(x)));
	if (y > xmax) return R_INF;
	if (x > 0) return R_LN_SQRT_2PI + (x - 0.5) * std::log(x) - x + lgammacor(x);
	double sinpiy = std::fabs(std::sin(R_PI * y));
	if (sinpiy == 0) haltMsg("lgammafn_sign", " ** should NEVER happen! *** [lgamma.c: Neg.int, y=%g]\n", y);
	return R_LN_SQRT_PID2 + (x - 0.5) * std::log(y) - x - std::log(sinpiy) - lgammacor(y);
}

double lgammafn(double x) { return lgammafn_sign(x, nullptr); }

double lbeta(double a, double b) {
	if (std::isnan(a) || std::isnan(b)) return a + b;
	double p = a < b ? a : b, q = a < b ? b : a;
	// A negative argument has no log-beta here.
	if (p < 0) return R_NAN;
	if (p == 0) return R_INF;
	if (std::isinf(q)) return -R_INF;
	if (p >= 10) {
		double corr = lgammacor(p) + lgammacor(q) - lgammacor(p + q);
		return std::log(q) * -0.5 + R_LN_SQRT_2PI + corr + (p - 0.5) * std::log(p / (p + q)) +
		       q * logOnePlus(-p / (p + q));
	}
	if (q >= 10) {
		double corr = lgammacor(q) - lgammacor(p + q);
		return lgammafn(p) + corr + p - p * std::log(p + q) + (q - 0.5) * logOnePlus(-p / (p + q));
	}
	if (p < 1e-306) {
		double pq = p + q;
		return alngam(&p) + (alngam(&q) - alngam(&pq));
	}
	return std::log(gammafn(p) * (gammafn(q) / gammafn(p + q)));
}

// ---------------------------------------------------------------------------
// Densities
// ---------------------------------------------------------------------------

double bd0(double x, double np) {
	if (!std::isfinite(x) || !std::isfinite(np) || np == 0.0) return R_NAN;
	if (std::fabs(x - np) < 0.1 * (x + np)) {
		double v = (x - np) / (x + np);
		double s = (x - np) * v;
		double ej = 2 * x * v;
		v         = v * v;
		for (int j = 1;; j++) {
			ej *= v;
			double s1 = s + ej / ((j << 1) + 1);
			if (s1 == s) return s1;
			s = s1;
		}
	}
	return x * std::log(x / np) + np - x;
}

double stirlerr(double n) {
	const double S0 = 1. / 12., S1 = 1. / 360., S2 = 1. / 1260., S3 = 1. / 1680., S4 = 1. / 1188.;
	if (n <= 15.0) {
		double nn = n + n;
		if (nn >= 0 && nn == (int32_t)nn) return Ra_sferrHalves[(int32_t)nn];
		double n1 = n + 1.0;
		return alngam(&n1) - (n + 0.5) * std::log(n) + n - R_LN_SQRT_2PI;
	}
	double nn = n * n;
	if (n > 500) return (S0 - S1 / nn) / n;
	if (n > 80) return (S0 - (S1 - S2 / nn) / nn) / n;
	if (n > 35) return (S0 - (S1 - (S2 - S3 / nn) / nn) / nn) / n;
	return (S0 - (S1 - (S2 - (S3 - S4 / nn) / nn) / nn) / nn) / n;
}

double dpois_raw(double x, double lambda, int32_t giveLog) {
	if (lambda == 0) return (x == 0) ? _one(giveLog) : _zero(giveLog);
	if (!std::isfinite(lambda) || x < 0) return _zero(giveLog);
	if (x <= lambda * DBL_MIN) return giveLog ? -lambda : std::exp(-lambda);
	if (lambda < x * DBL_MIN) {
		double x1 = x + 1;
		double v  = -lambda + x * std::log(lambda) - alngam(&x1);
		return giveLog ? v : std::exp(v);
	}
	double e = -stirlerr(x) - bd0(x, lambda);
	if (giveLog) return -0.5 * std::log(2 * R_PI * x) + e;
	return std::exp(e) / std::sqrt(2 * R_PI * x);
}

double dgamma(double x, double shape, double scale, int32_t giveLog) {
	if (std::isnan(x) || std::isnan(shape) || std::isnan(scale)) return x + shape + scale;
	if (shape < 0 || scale <= 0) return R_NAN;
	if (x < 0) return _zero(giveLog);
	if (shape == 0) return (x == 0) ? R_INF : _zero(giveLog);
	if (x == 0) {
		if (shape < 1) return R_INF;
		if (shape > 1) return _zero(giveLog);
		return giveLog ? -std::log(scale) : 1 / scale;
	}
	if (shape < 1) {
		double pr = dpois_raw(shape, x / scale, giveLog);
		return giveLog ? pr + std::log(shape / x) : pr * shape / x;
	}
	double pr = dpois_raw(shape - 1, x / scale, giveLog);
	return giveLog ? pr - std::log(scale) : pr / scale;
}

double dchisq(double x, double df, int32_t giveLog) { return dgamma(x, df / 2., 2., giveLog); }

double dnorm(double x, double mean, double sd, int32_t giveLog) {
	if (std::isnan(x) || std::isnan(mean) || std::isnan(sd)) return x + mean + sd;
	if (std::isinf(sd)) return _zero(giveLog);
	if (std::isinf(x) && x == mean) return R_NAN;
	if (sd < 0) return R_NAN;
	if (sd == 0) return (x == mean) ? R_INF : _zero(giveLog);
	double z = (x - mean) / sd;
	if (std::isinf(z)) return _zero(giveLog);
	if (giveLog) return -(R_LN_SQRT_2PI + 0.5 * z * z + std::log(sd));
	return R_1_SQRT_2PI * std::exp(-0.5 * z * z) / sd;
}

double dbinom_raw(double x, double n, double p, double q, int32_t giveLog) {
	if (p == 0) return (x == 0) ? _one(giveLog) : _zero(giveLog);
	if (q == 0) return (x == n) ? _one(giveLog) : _zero(giveLog);
	double lc;
	if (x == 0) {
		if (n == 0) return _one(giveLog);
		lc = (p < 0.1) ? -bd0(n, n * q) - n * p : n * std::log(q);
		return giveLog ? lc : std::exp(lc);
	}
	if (x == n) {
		lc = (q < 0.1) ? -bd0(n, n * p) - n * q : n * std::log(p);
		return giveLog ? lc : std::exp(lc);
	}
	if (x < 0 || x > n) return _zero(giveLog);
	lc        = stirlerr(n) - stirlerr(x) - stirlerr(n - x) - bd0(x, n * p) - bd0(n - x, n * q);
	double lf = R_LN_2PI + std::log(x) + logOnePlus(-x / n);
	return giveLog ? lc - 0.5 * lf : std::exp(lc - 0.5 * lf);
}

double dbinom(double x, double n, double p, int32_t giveLog) {
	if (std::isnan(x) || std::isnan(n) || std::isnan(p)) return x + n + p;
	if (p < 0 || p > 1 || n < 0 || std::fabs(n - std::floor(n + 0.5)) > 1e-7) return R_NAN;
	if (x < 0 || std::isinf(x)) return _zero(giveLog);
	return dbinom_raw(std::floor(x + 0.5), std::floor(n + 0.5), p, 1 - p, giveLog);
}

double dbeta(double x, double a, double b, int32_t giveLog) {
	if (std::isnan(x) || std::isnan(a) || std::isnan(b)) return x + a + b;
	if (a <= 0 || b <= 0) return R_NAN;
	if (x < 0 || x > 1) return _zero(giveLog);
	if (x == 0) {
		if (a > 1) return _zero(giveLog);
		if (a < 1) return R_INF;
		return giveLog ? std::log(b) : b;
	}
	if (x == 1) {
		if (b > 1) return _zero(giveLog);
		if (b < 1) return R_INF;
		return giveLog ? std::log(a) : a;
	}
	double lval;
	if (a <= 2 || b <= 2)
		lval = (a - 1) * std::log(x) + (b - 1) * logOnePlus(-x) - lbeta(a, b);
	else if (std::isfinite(a) && std::isfinite(b))
		lval = std::log(a + b - 1) + dbinom_raw(a - 1, a + b - 2, x, 1 - x, 1);
	else
		lval = -R_INF;
	return giveLog ? lval : std::exp(lval);
}

// ---------------------------------------------------------------------------
// Hypergeometric
// ---------------------------------------------------------------------------

static bool _negOrNonInt(double v) { return v < 0 || std::fabs(v - std::floor(v + 0.5)) > 1e-7; }

double dhyper(double x, double red, double black, double drawn, int32_t giveLog) {
	if (std::isnan(x) || std::isnan(red) || std::isnan(black) || std::isnan(drawn)) return x + red + black + drawn;
	if (_negOrNonInt(red) || _negOrNonInt(black) || _negOrNonInt(drawn) || drawn > red + black) return R_NAN;
	if (x < 0 || x > drawn || x > red || black < drawn - x) return _zero(giveLog);
	if (drawn == 0) return (x == 0) ? _one(giveLog) : _zero(giveLog);
	double p  = drawn / (red + black);
	double q  = (red + black - drawn) / (red + black);
	double p1 = dbinom_raw(x, red, p, q, giveLog);
	double p2 = dbinom_raw(drawn - x, black, p, q, giveLog);
	double p3 = dbinom_raw(drawn, red + black, p, q, giveLog);
	return giveLog ? p1 + p2 - p3 : p1 * p2 / p3;
}

double pdhyper(double x, double red, double black, double drawn, int32_t logP) {
	double sum = 0, term = 1;
	while (x > 0 && term >= DBL_EPSILON * sum) {
		term *= x * (black - drawn + x) / (drawn + 1 - x) / (red + 1 - x);
		sum += term;
		x--;
	}
	return logP ? logOnePlus(sum) : 1 + sum;
}

// x (red + black) > drawn red, compared on exact values.
static bool _hyperUpperHalf(double x, uint64_t total, uint64_t drawnRed) {
	if (!(x > 0)) return false;
	if (x < 9.0e18) return (unsigned __int128)(uint64_t)x * total > (unsigned __int128)drawnRed;
	return (long double)x * (long double)total > (long double)drawnRed;
}

double phyper(double x, uint32_t red, uint32_t black, uint32_t drawn, int32_t lowerTail, int32_t logP) {
	if (std::isnan(x)) return x;
	x               = std::floor(x + 1e-7);
	uint64_t total  = (uint64_t)red + black;
	if (total < drawn) return R_NAN;
	double NR = red, NB = black, n = drawn;
	if (_hyperUpperHalf(x, total, (uint64_t)drawn * red)) {
		// Sum the shorter tail.
		double t = NB;
		NB       = NR;
		NR       = t;
		x        = n - x - 1;
		lowerTail = !lowerTail;
	}
	if (x < 0) return _tailZero(lowerTail, logP);
	if (x >= NR || x >= n) return _tailOne(lowerTail, logP);
	double d  = dhyper(x, NR, NB, n, logP);
	double pd = pdhyper(x, NR, NB, n, logP);
	if (logP) return lowerTail ? d + pd : _log1Exp(d + pd);
	return lowerTail ? d * pd : 0.5 - d * pd + 0.5;
}

// ---------------------------------------------------------------------------
// Normal distribution
// ---------------------------------------------------------------------------

namespace {
const double Ra_pnA[5] = {2.2352520354606839287, 161.02823106855587881, 1067.6894854603709582,
                          18154.981253343561249, 0.065682337918207449113};
const double Ra_pnB[4] = {47.20258190468824187, 976.09855173777669322, 10260.932208618978205,
                          45507.789335026729956};
const double Ra_pnC[9] = {0.39894151208813466764, 8.8831497943883759412, 93.506656132177855979,
                          597.27027639480026226,  2494.5375852903726711, 6848.1904505362823326,
                          11602.651437647350124,  9842.7148383839780218, 1.0765576773720192317e-8};
const double Ra_pnD[8] = {22.266688044328115691, 235.38790178262499861, 1519.377599407554805,
                          6485.558298266760755,  18615.571640885098091, 34900.952721145977266,
                          38912.003286093271411, 19685.429676859990727};
const double Ra_pnP[6] = {0.21589853405795699,     0.1274011611602473639,  0.022235277870649807,
                          0.001421619193227893466, 2.9112874951168792e-5, 0.02307344176494017303};
const double Ra_pnQ[5] = {1.28426009614491121, 0.468238212480865118, 0.0659881378689285515,
                          0.00378239633202758244, 7.29751555083966205e-5};

// Both tails from temp = the rational factor, with exp(-X^2/2) split in two.
void _pnormTails(double x, double X, double temp, bool lower, bool upper, int32_t logP, double* cum,
                 double* ccum) {
	double xsq = std::trunc(X * 16) / 16;
	double del = (X - xsq) * (X + xsq);
	if (logP) {
		*cum = (-xsq * xsq * 0.5) + (-del * 0.5) + std::log(temp);
		if ((lower && x > 0.) || (upper && x <= 0.))
			*ccum = logOnePlus(-std::exp(-xsq * xsq * 0.5) * std::exp(-del * 0.5) * temp);
	} else {
		*cum  = std::exp(-xsq * xsq * 0.5) * std::exp(-del * 0.5) * temp;
		*ccum = 1.0 - *cum;
	}
	if (x > 0.) {
		double t = *cum;
		if (lower) *cum = *ccum;
		*ccum = t;
	}
}
} // namespace

void pnormBoth(double x, double* cum, double* ccum, int32_t tail, int32_t logP) {
	const double eps = DBL_EPSILON * 0.5;
	if (std::isnan(x)) {
		*cum = *ccum = x;
		return;
	}
	bool   lower = tail != 1, upper = tail != 0;
	double y = std::fabs(x), xnum, xden, temp;
	if (y <= 0.67448975) {
		if (y > eps) {
			double xsq = x * x;
			xnum       = Ra_pnA[4] * xsq;
			xden       = xsq;
			for (int i = 0; i < 3; ++i) {
				xnum = (xnum + Ra_pnA[i]) * xsq;
				xden = (xden + Ra_pnB[i]) * xsq;
			}
		} else {
			xnum = xden = 0.0;
		}
		temp = x * (xnum + Ra_pnA[3]) / (xden + Ra_pnB[3]);
		if (lower) *cum = 0.5 + temp;
		if (upper) *ccum = 0.5 - temp;
		if (logP) {
			if (lower) *cum = std::log(*cum);
			if (upper) *ccum = std::log(*ccum);
		}
	} else if (y <= 5.656854249492381) {
		xnum = Ra_pnC[8] * y;
		xden = y;
		for (int i = 0; i < 7; ++i) {
			xnum = (xnum + Ra_pnC[i]) * y;
			xden = (xden + Ra_pnD[i]) * y;
		}
		temp = (xnum + Ra_pnC[7]) / (xden + Ra_pnD[7]);
		_pnormTails(x, y, temp, lower, upper, logP, cum, ccum);
	} else if ((logP && y < 1e170) || (lower && -37.5193 < x && x < 8.2924) ||
	           (upper && -8.2924 < x && x < 37.5193)) {
		double xsq = 1.0 / (x * x);
		xnum       = Ra_pnP[5] * xsq;
		xden       = xsq;
		for (int i = 0; i < 4; ++i) {
			xnum = (xnum + Ra_pnP[i]) * xsq;
			xden = (xden + Ra_pnQ[i]) * xsq;
		}
		temp = xsq * (xnum + Ra_pnP[4]) / (xden + Ra_pnQ[4]);
		temp = (R_1_SQRT_2PI - temp) / y;
		_pnormTails(x, x, temp, lower, upper, logP, cum, ccum);
	} else if (x > 0) {
		*cum  = _one(logP);
		*ccum = _zero(logP);
	} else {
		*cum  = _zero(logP);
		*ccum = _one(logP);
	}
}

double pnorm(double x, double mean, double sd, int32_t lowerTail, int32_t logP) {
	if (std::isnan(x) || std::isnan(mean) || std::isnan(sd)) return x + mean + sd;
	if (std::isinf(x) && mean == x) return R_NAN;
	if (sd < 0) return R_NAN;
	if (sd == 0) return (x < mean) ? _tailZero(lowerTail, logP) : _tailOne(lowerTail, logP);
	double p = (x - mean) / sd;
	if (std::isinf(p)) return (x < mean) ? _tailZero(lowerTail, logP) : _tailOne(lowerTail, logP);
	double cum = 0, ccum = 0;
	pnormBoth(p, &cum, &ccum, lowerTail ? 0 : 1, logP);
	return lowerTail ? cum : ccum;
}

double qnorm(double p, double mean, double sd, int32_t lowerTail, int32_t logP) {
	if (std::isnan(p) || std::isnan(mean) || std::isnan(sd)) return p + mean + sd;
	if (logP) {
		if (p > 0) return R_NAN;
		if (p == 0) return lowerTail ? R_INF : -R_INF;
		if (p == -R_INF) return lowerTail ? -R_INF : R_INF;
	} else {
		if (p < 0 || p > 1) return R_NAN;
		if (p == 0) return lowerTail ? -R_INF : R_INF;
		if (p == 1) return lowerTail ? R_INF : -R_INF;
	}
	if (sd < 0) return R_NAN;
	if (sd == 0) return mean;

	double p_ = logP ? (lowerTail ? std::exp(p) : -expMinusOne(p)) : (lowerTail ? p : (0.5 - p + 0.5));
	double q  = p_ - 0.5, r, val;
	if (std::fabs(q) <= .425) {
		r   = .180625 - q * q;
		val = q *
		      (((((((r * 2509.0809287301226727 + 33430.575583588128105) * r + 67265.770927008700853) * r +
		           45921.953931549871457) * r + 13731.693765509461125) * r + 1971.5909503065514427) * r +
		        133.14166789178437745) * r + 3.387132872796366608) /
		      (((((((r * 5226.495278852545925 + 28729.085735721942674) * r + 39307.89580009271061) * r +
		           21213.794301586595867) * r + 5394.1960214247511077) * r + 687.1870074920579083) * r +
		        42.313330701600911252) * r + 1.);
		return mean + sd * val;
	}
	// r = the smaller tail probability: p_ itself below the median.
	if (q < 0)
		r = p_;
	else
		r = logP ? (lowerTail ? -expMinusOne(p) : std::exp(p)) : (lowerTail ? (0.5 - p + 0.5) : p);
	bool B_pIsLog = logP && ((lowerTail && q <= 0) || (!lowerTail && q > 0));
	r             = std::sqrt(-(B_pIsLog ? p : std::log(r)));
	if (r <= 5.) {
		r -= 1.6;
		val = (((((((r * 7.7454501427834140764e-4 + .0227238449892691845833) * r + .24178072517745061177) * r +
		           1.27045825245236838258) * r + 3.64784832476320460504) * r + 5.7694972214606914055) * r +
		        4.6303378461565452959) * r + 1.42343711074968357734) /
		      (((((((r * 1.05075007164441684324e-9 + 5.475938084995344946e-4) * r + .0151986665636164571966) *
		               r + .14810397642748007459) * r + .68976733498510000455) * r + 1.6763848301838038494) * r +
		        2.05319162663775882187) * r + 1.);
	} else {
		r -= 5.;
		val = (((((((r * 2.01033439929228813265e-7 + 2.71155556874348757815e-5) * r + .0012426609473880784386) *
		               r + .026532189526576123093) * r + .29656057182850489123) * r + 1.7848265399172913358) *
		            r + 5.4637849111641143699) * r + 6.6579046435011037772) /
		      (((((((r * 2.04426310338993978564e-15 + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) *
		               r + 7.868691311456132591e-4) * r + .0148753612908506148525) * r + .13692988092273580531) *
		            r + .59983220655588793769) * r + 1.);
	}
	if (q < 0.0) val = -val;
	return mean + sd * val;
}
