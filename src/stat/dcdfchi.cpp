// Chi-square routines of the DCDFLIB port: the incomplete gamma ratio, the
// central and non-central cumulative functions and their inversions.
#include <cmath>
#include <limits>

#include "stat/dcdf_mixture.h"
#include "stat/dcdf_search.h"
#include "stat/dcdflib.h"

// ---------------------------------------------------------------------------
// gratio: incomplete gamma ratios (ACM TOMS 654)
// ---------------------------------------------------------------------------

namespace {

// Inputs and per-call settings shared by the routines below. gratio fills a, x and e first; acc,
// e0, x0 and iop are set only after the early exits for negative or zero arguments, so no helper
// may be called before that point.
struct GratioCtx {
	double a, x, acc, e, e0, x0;
	int    iop;
};

const double R_RT2PIN = .398942280401433e0;
const double R_RTPI   = 1.77245385090552e0;
const double R_THIRD  = .333333333333333e0;

// _setP and _setQ store the tail that was computed directly and take the other as its complement.
// The derived tail has only absolute accuracy, so each method calls the one that matches the tail
// it actually summed.
void _setP(double* ans, double* qans, double p) {
	*ans  = p;
	*qans = 0.5 + (0.5 - p);
}
void _setQ(double* ans, double* qans, double q) {
	*qans = q;
	*ans  = 0.5 + (0.5 - q);
}

// Taylor series for P/r, with r = exp(-x) x^a / Gamma(a).
void _gratioSeriesP(const GratioCtx& C, double r, double* ans, double* qans) {
	// wk keeps the leading terms above 1e-3 so that they can be added last, smallest first, which
	// limits rounding error. The term t that ends this loop is not stored; it starts the tail sum
	// instead.
	double wk[20];
	double apn = C.a + 1.0;
	double t   = C.x / apn;
	wk[0]      = t;
	int n;
	for (n = 2; n <= 20; n++) {
		apn += 1.0;
		t *= (C.x / apn);
		if (t <= 1.e-3) break;
		wk[n - 1] = t;
	}
	// If the loop ran out, n is 21 and t is also wk[19]. Resetting n to 20 makes the back-sum
	// start at wk[18], so that term is not counted twice. After a break at n = 5, wk[0] to wk[3]
	// are filled and the back-sum adds exactly those four.
	if (n > 20) n = 20;
	double sum = t;
	double tol = 0.5 * C.acc;
	do {
		apn += 1.0;
		t *= (C.x / apn);
		sum += t;
	} while (t > tol);
	const int max = n - 1;
	for (int m = 1; m <= max; m++) {
		n -= 1;
		sum += wk[n - 1];
	}
	_setP(ans, qans, r / C.a * (1.0 + sum));
}

// Asymptotic expansion in 1/x for Q.
void _gratioAsymptoticQ(const GratioCtx& C, double r, double* ans, double* qans) {
	double wk[20];
	// The terms are (a-1)/x, (a-1)(a-2)/x^2 and so on. Factors turn negative once the count passes
	// a, hence the fabs in the tests. For a fixed a the series eventually diverges, so it is used
	// only when x has reached x0.
	double amn = C.a - 1.0;
	double t   = amn / C.x;
	wk[0]      = t;
	int n;
	for (n = 2; n <= 20; n++) {
		amn -= 1.0;
		t *= (amn / C.x);
		if (std::fabs(t) <= 1.e-3) break;
		wk[n - 1] = t;
	}
	if (n > 20) n = 20;
	double sum = t;
	while (std::fabs(t) > C.acc) {
		amn -= 1.0;
		t *= (amn / C.x);
		sum += t;
	}
	const int max = n - 1;
	for (int m = 1; m <= max; m++) {
		n -= 1;
		sum += wk[n - 1];
	}
	_setQ(ans, qans, r / C.x * (1.0 + sum));
}

// Continued fraction for Q.
void _gratioContFracQ(const GratioCtx& C, double r, double* ans, double* qans) {
	// Successive convergents cannot agree more closely than rounding allows, so the tolerance has
	// a floor of 5 e; a smaller one might never be met.
	double tol   = fifdmax1(5.0 * C.e, C.acc);
	double a2nm1 = 1.0, a2n = 1.0;
	double b2nm1 = C.x, b2n = C.x + (1.0 - C.a);
	double c = 1.0, am0, an0;
	do {
		// Each pass advances the recurrence by two convergents, am0 and an0, and stops when they
		// agree relatively. With a = 1 both are 1/x on the first pass, and since r is then x
		// exp(-x) the result is Q = exp(-x).
		a2nm1 = C.x * a2n + c * a2nm1;
		b2nm1 = C.x * b2n + c * b2nm1;
		am0   = a2nm1 / b2nm1;
		c += 1.0;
		double cma = c - C.a;
		a2n        = a2nm1 + cma * a2n;
		b2n        = b2nm1 + cma * b2n;
		an0        = a2n / b2n;
	} while (std::fabs(an0 - am0) >= tol * an0);
	_setQ(ans, qans, r * an0);
}

// Taylor series for P(a,x)/x^a, a < 1 and x < 1.1.
void _gratioSmallA(const GratioCtx& C, double* ans, double* qans) {
	double a = C.a, x = C.x;
	// The sum starts at the third term of the alternating series; the first two, 1/(a+1) and
	// -x/(2(a+2)), are put back in j. P is then x^a (1 - j) / Gamma(a+1).
	double an = 3.0, c = x, sum = x / (a + 3.0);
	double tol = 3.0 * C.acc / (a + 1.0), t;
	do {
		an += 1.0;
		c = -(c * (x / an));
		t = c / (a + an);
		sum += t;
	} while (std::fabs(t) > tol);
	double j = a * x * ((sum / 6.0 - 0.5 / (a + 2.0)) * x + 1.0 / (a + 1.0));
	double z = a * std::log(x);
	// gam1 gives 1/Gamma(a+1) - 1, so g is 1/Gamma(a+1), and h stays available at full precision
	// for the Q form below.
	double h = gam1(&a);
	double g = 1.0 + h;
	bool   B_direct;
	if (x < 0.25)
		B_direct = !(z > -.13394);
	else
		B_direct = !(a < x / 2.59);
	// P is formed directly when this test holds. Otherwise Q is built from small quantities,
	// because 1 - P would cancel when P is close to 1.
	if (B_direct) {
		double w = std::exp(z);
		_setP(ans, qans, w * g * (0.5 + (0.5 - j)));
		return;
	}
	// With x^a = 1 + l and g = 1 + h, 1 - g x^a (1 - j) rearranges to (w j - l) g - h. The leading
	// ones have been removed by algebra, so no digits are lost to them.
	double l = rexp(&z);
	double w = 0.5 + (0.5 + l);
	double q = (w * j - l) * g - h;
	// Rounding can push a tiny Q below zero; it is clamped so that the pair remains valid
	// probabilities.
	if (q < 0.0) {
		*ans  = 1.0;
		*qans = 0.0;
		return;
	}
	_setQ(ans, qans, q);
}

// Finite sums for Q when 2a is an integer (a >= 1).
void _gratioFiniteSum(const GratioCtx& C, int i, double* ans, double* qans) {
	double sum, t, c;
	int    n;
	// For integer a, Q is exp(-x) times the sum of x^k/k! for k below a. The first term is already
	// in sum, so n starts at 1 and i must be at least 1 for the loop to end.
	if (C.a == (double)i) {
		sum = std::exp(-C.x);
		t   = sum;
		n   = 1;
		c   = 0.0;
	} else {
		// For half-integer a the start is Q(1/2, x) = erfc(sqrt(x)), and each step raises the
		// shape by one. For a = 2.5, i is 2: two terms are added, with c = 0.5 and then 1.5.
		double  rtx = std::sqrt(C.x);
		int32_t K0  = 0;
		sum         = erfc1(&K0, &rtx);
		t           = std::exp(-C.x) / (R_RTPI * rtx);
		n           = 0;
		c           = -0.5;
	}
	while (n != i) {
		n += 1;
		c += 1.0;
		t = C.x * t / c;
		sum += t;
	}
	_setQ(ans, qans, sum);
}

// Coefficient tables for _temmeSum, starting at the first power of z. The constant terms are kept
// apart, as -R_THIRD and R_D10 to R_D60. The table lengths match nkFull in _gratioTemme, and _poly
// does no bounds check, so a count must never exceed its table.
const double Ra_d0[13] = {.833333333333333e-01, -.148148148148148e-01, .115740740740741e-02,
                          .352733686067019e-03, -.178755144032922e-03, .391926317852244e-04,
                          -.218544851067999e-05, -.185406221071516e-05, .829671134095309e-06,
                          -.176659527368261e-06, .670785354340150e-08,  .102618097842403e-07,
                          -.438203601845335e-08};
const double Ra_d1[12] = {-.347222222222222e-02, .264550264550265e-02,  -.990226337448560e-03,
                          .205761316872428e-03,  -.401877572016461e-06, -.180985503344900e-04,
                          .764916091608111e-05,  -.161209008945634e-05, .464712780280743e-08,
                          .137863344691572e-06,  -.575254560351770e-07, .119516285997781e-07};
const double Ra_d2[10] = {-.268132716049383e-02, .771604938271605e-03,  .200938786008230e-05,
                          -.107366532263652e-03, .529234488291201e-04,  -.127606351886187e-04,
                          .342357873409614e-07,  .137219573090629e-05,  -.629899213838006e-06,
                          .142806142060642e-06};
const double Ra_d3[8]  = {.229472093621399e-03,  -.469189494395256e-03, .267720632062839e-03,
                          -.756180167188398e-04, -.239650511386730e-06, .110826541153473e-04,
                          -.567495282699160e-05, .142309007324359e-05};
const double Ra_d4[6]  = {.784039221720067e-03,  -.299072480303190e-03, -.146384525788434e-05,
                          .664149821546512e-04,  -.396836504717943e-04, .113757269706784e-04};
const double Ra_d5[4]  = {-.697281375836586e-04, .277275324495939e-03,  -.199325705161888e-03,
                          .679778047793721e-04};
const double Ra_d6[2]  = {-.592166437353694e-03, .270878209671804e-03};
const double R_D10 = -.185185185185185e-02, R_D20 = .413359788359788e-02, R_D30 = .649434156378601e-03,
             R_D40 = -.861888290916712e-03, R_D50 = -.336798553366358e-03, R_D60 = .531307936463992e-03,
             R_D70 = .344367606892378e-03;

// Polynomial d[0] + d[1] z + ... + d[k-1] z^(k-1), times z, plus c.
double _poly(const double* d, int k, double z, double c) {
	// Horner's rule from the highest coefficient. k must be at least 1, since d[k - 1] is read
	// first. For k = 2 the result is (d[1] z + d[0]) z + c.
	double s = d[k - 1];
	for (int i = k - 2; i >= 0; i--) s = s * z + d[i];
	return s * z + c;
}

// Temme's coefficient sum, using the first nk[i] coefficients of each table.
double _temmeSum(const int nk[7], double z, double u) {
	// Builds a polynomial in u = 1/a whose coefficients are themselves polynomials in z. A zero
	// count cuts the sum short. Once nk[3] is non-zero, the remaining counts must be too, because
	// _poly cannot take k = 0.
	double c0 = _poly(Ra_d0, nk[0], z, -R_THIRD);
	if (nk[1] == 0) return c0;
	double c1 = _poly(Ra_d1, nk[1], z, R_D10);
	// The c2 term is reduced to its constant R_D20 here, so nk = {2, 1, 0, ...} still gives a
	// quadratic in u.
	if (nk[2] == 0) return (R_D20 * u + c1) * u + c0;
	double c2 = _poly(Ra_d2, nk[2], z, R_D20);
	if (nk[3] == 0) return (c2 * u + c1) * u + c0;
	double c3 = _poly(Ra_d3, nk[3], z, R_D30);
	double c4 = _poly(Ra_d4, nk[4], z, R_D40);
	double c5 = _poly(Ra_d5, nk[5], z, R_D50);
	double c6 = _poly(Ra_d6, nk[6], z, R_D60);
	return ((((((R_D70 * u + c6) * u + c5) * u + c4) * u + c3) * u + c2) * u + c1) * u + c0;
}

// Computes the smaller side directly: Q when x >= a (l >= 1), otherwise P, with the sign of the
// correction term reversed. c stands for exp(-y), and w is half of erfc(sqrt(y)) scaled by exp(y).
void _temmeFinish(double l, double c, double w, double t, double rta, double* ans, double* qans) {
	if (l >= 1.0)
		_setQ(ans, qans, c * (w + R_RT2PIN * t / rta));
	else
		_setP(ans, qans, c * (w - R_RT2PIN * t / rta));
}

// Temme's expansion for the transition region |s| <= e0/sqrt(a).  Returns
// false for the error return.
bool _gratioTemmeL1(const GratioCtx& C, double l, double z, double y, double rta, double* ans, double* qans) {
	// The distribution's relative width is about 1/sqrt(a). Beyond this limit, a rounding error of
	// e in x/a is more than about 0.057 of that width, so no meaningful answer is possible. For e
	// near 2.2e-16 that means a above roughly 6.6e28.
	if (C.a * C.e * C.e > 3.28e-3) return false;
	// y is about a s^2 / 2, so at most about e0^2 / 2 here; for e0 = 0.25e-3 that is near 3e-8.
	// Short expansions of exp(-y) and erfc(sqrt(y)) therefore replace the library calls.
	double c = 0.5 + (0.5 - y);
	double w = (0.5 - std::sqrt(y) * (0.5 + (0.5 - y / 3.0)) / R_RTPI) / c;
	double u = 1.0 / C.a;
	// The expansion variable is sqrt(2 z) carrying the sign of x - a. The root loses the sign, so
	// it is restored from l.
	z        = std::sqrt(z + z);
	if (l < 1.0) z = -z;
	static const int nk[3][7] = {{7, 6, 5, 4, 2, 2, 1}, {2, 1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}};
	double t;
	if (C.iop == 3)
		t = Ra_d0[0] * z - R_THIRD;
	else
		t = _temmeSum(nk[C.iop - 1], z, u);
	_temmeFinish(l, c, w, t, rta, ans, qans);
	return true;
}

// Temme's general uniform expansion, |s| <= 0.4.
bool _gratioTemme(const GratioCtx& C, double s, double l, double z, double y, double rta, double* ans,
                  double* qans) {
	if (std::fabs(s) <= 2.0 * C.e && C.a * C.e * C.e > 3.28e-3) return false;
	double  c  = std::exp(-y);
	double  T3 = std::sqrt(y);
	// Mode 1 of erfc1 returns the value scaled by exp(y). _temmeFinish multiplies by c = exp(-y),
	// so an unscaled value would apply the exponential twice.
	int32_t K1 = 1;
	double  w  = 0.5 * erfc1(&K1, &T3);
	double  u  = 1.0 / C.a;
	z          = std::sqrt(z + z);
	if (l < 1.0) z = -z;
	// Very near x = a the high powers of z are negligible, so the short counts suffice even at the
	// highest accuracy.
	if (C.iop == 1 && std::fabs(s) <= 1.e-3) {
		static const int nk[7] = {7, 6, 5, 4, 2, 2, 1};
		_temmeFinish(l, c, w, _temmeSum(nk, z, u), rta, ans, qans);
		return true;
	}
	static const int nkFull[7] = {13, 12, 10, 8, 6, 4, 2};
	double t;
	if (C.iop == 2) {
		double c0 = _poly(Ra_d0, 6, z, -R_THIRD);
		double c1 = _poly(Ra_d1, 4, z, R_D10);
		double c2 = Ra_d2[0] * z + R_D20;
		t         = (c2 * u + c1) * u + c0;
	} else if (C.iop == 3) {
		t = _poly(Ra_d0, 3, z, -R_THIRD);
	} else {
		t = _temmeSum(nkFull, z, u);
	}
	_temmeFinish(l, c, w, t, rta, ans, qans);
	return true;
}

// Chooses the series, continued fraction or asymptotic expansion once the
// leading factor r is known.
void _gratioByX(const GratioCtx& C, double r, double* ans, double* qans) {
	// The leading factor has underflowed, so the tail on the far side of a is zero: P when x <= a,
	// otherwise Q.
	if (r == 0.0) {
		if (C.x <= C.a)
			_setP(ans, qans, 0.0);
		else
			_setQ(ans, qans, 0.0);
		return;
	}
	// The order of these tests matters. The series needs x no larger than a, or small, so that its
	// terms soon fall; the continued fraction then covers x up to x0, leaving the asymptotic form
	// only the large x.
	if (C.x <= fifdmax1(C.a, 2.30258509299405e0)) return _gratioSeriesP(C, r, ans, qans);
	if (C.x < C.x0) return _gratioContFracQ(C, r, ans, qans);
	_gratioAsymptoticQ(C, r, ans, qans);
}

} // namespace

// Sets ans to P(a, x) and qans to Q(a, x), picking a method by the sizes of a and x. ind = 0 asks
// for the highest accuracy, 1 for less, and other values for the least. Failure is signalled by
// ans = 2, with qans left unwritten, so callers must test ans before using either.
void gratio(double* a, double* x, double* ans, double* qans, int32_t* ind) {
	static const double Ra_acc0[3] = {5.e-15, 5.e-7, 5.e-4};
	static const double Ra_big[3]  = {20.0, 14.0, 10.0};
	static const double Ra_e00[3]  = {.25e-3, .25e-1, .14e0};
	static const double Ra_x00[3]  = {31.0, 17.0, 9.7};
	int32_t             K1         = 1;
	GratioCtx           C;
	C.a = *a;
	C.x = *x;
	C.e = spmpar(&K1);
	if (C.a < 0.0 || C.x < 0.0 || (C.a == 0.0 && C.x == 0.0)) {
		*ans = 2.0;
		return;
	}
	// With a = 0 all the mass sits at zero, giving P = 1; with x = 0, P = 0.
	if (C.a * C.x == 0.0) {
		if (C.x <= C.a)
			_setP(ans, qans, 0.0);
		else
			_setQ(ans, qans, 0.0);
		return;
	}
	C.iop = *ind + 1;
	if (C.iop != 1 && C.iop != 2) C.iop = 3;
	C.acc = fifdmax1(Ra_acc0[C.iop - 1], C.e);
	C.e0  = Ra_e00[C.iop - 1];
	C.x0  = Ra_x00[C.iop - 1];

	if (C.a < 1.0) {
		// For a = 0.5, P is erf(sqrt(x)) and Q is erfc(sqrt(x)). The split at 0.25 avoids getting
		// a small P by subtraction from 1.
		if (C.a == 0.5) {
			double  rx = std::sqrt(C.x);
			int32_t K0 = 0;
			if (C.x < 0.25)
				_setP(ans, qans, erf1(&rx));
			else
				_setQ(ans, qans, erfc1(&K0, &rx));
			return;
		}
		if (C.x < 1.1) return _gratioSmallA(C, ans, qans);
		// Since 1/Gamma(a) = a (1 + gam1(a)), u times that bracket is the factor r the continued
		// fraction expects. If u underflows, Q is zero.
		double t1 = C.a * std::log(C.x) - C.x;
		double u  = C.a * std::exp(t1);
		if (u == 0.0) {
			*ans  = 1.0;
			*qans = 0.0;
			return;
		}
		double A = C.a;
		return _gratioContFracQ(C, u * (1.0 + gam1(&A)), ans, qans);
	}
	if (C.a < Ra_big[C.iop - 1]) {
		if (C.a <= C.x && C.x < C.x0) {
			double  twoa = C.a + C.a;
			// Detects integer and half-integer shapes: a = 7.5 gives twoa = 15 and a finite sum
			// with i = 7. Only a <= x < x0 qualifies, which keeps the sum short.
			int32_t m    = fifidint(twoa);
			if (twoa == (double)m) return _gratioFiniteSum(C, m / 2, ans, qans);
		}
		double A  = C.a;
		double t1 = C.a * std::log(C.x) - C.x;
		return _gratioByX(C, std::exp(t1) / Xgamm(&A), ans, qans);
	}
	// Large a.
	double l = C.x / C.a;
	// x is positive here, so a zero quotient means that x / a underflowed.
	if (l == 0.0) {
		_setP(ans, qans, 0.0);
		return;
	}
	double s = 0.5 + (0.5 - l);
	double z = rlog(&l);
	// From here y = a z would be 700 or more, and exp(-700) is about 1e-304, so the far tail is
	// taken as zero. If x and a agree to rounding, the side cannot be decided and the error value
	// is returned.
	if (z >= 700.0 / C.a) {
		if (std::fabs(s) <= 2.0 * C.e) {
			*ans = 2.0;
			return;
		}
		if (C.x <= C.a)
			_setP(ans, qans, 0.0);
		else
			_setQ(ans, qans, 0.0);
		return;
	}
	double y   = C.a * z;
	double rta = std::sqrt(C.a);
	bool   B_ok = true;
	if (std::fabs(s) <= C.e0 / rta)
		B_ok = _gratioTemmeL1(C, l, z, y, rta, ans, qans);
	else if (std::fabs(s) <= 0.4)
		B_ok = _gratioTemme(C, s, l, z, y, rta, ans, qans);
	else {
		// Stirling's series for 1/Gamma(a): the bracket expands to -1/(12a) + 1/(360a^3) -
		// 1/(1260a^5) + ..., so r is formed without computing Gamma(a), which would overflow for
		// large a.
		double t  = (1.0 / C.a) * (1.0 / C.a);
		double t1 = (((0.75 * t - 1.0) * t + 3.5) * t - 105.0) / (C.a * 1260.0);
		t1 -= y;
		return _gratioByX(C, R_RT2PIN * rta * std::exp(t1), ans, qans);
	}
	if (!B_ok) *ans = 2.0;
}

// ---------------------------------------------------------------------------
// Cumulative functions
// ---------------------------------------------------------------------------

void cumgam(double* x, double* a, double* cum, double* ccum) {
	// NaN fails every comparison below, so it has to be caught before the range tests.
	if (std::isnan(*x) || std::isnan(*a)) {
		*cum = *ccum = std::numeric_limits<double>::quiet_NaN();
		return;
	}
	if (*x <= 0.0 || *x == INFINITY) {
		*cum  = (*x <= 0.0) ? 0.0 : 1.0;
		*ccum = 1.0 - *cum;
		return;
	}
	int32_t K0 = 0;
	// The argument order changes here: cumgam takes x first, gratio takes a first.
	gratio(a, x, cum, ccum, &K0);
}

// A chi-square with df degrees of freedom at x equals a gamma with shape df / 2 at x / 2.
void cumchi(double* x, double* df, double* cum, double* ccum) {
	double a  = *df * 0.5;
	double xx = *x * 0.5;
	// Half of a subnormal x loses its last digit (21 units of the last
	// place halve to 10 or 11): take x / 2 by its logarithm there.
	if (*x > 0.0 && *x < 1.0e-290 && std::isfinite(a) && a > 0.0) {
		double lL, lU;
		dcdf::logGammaTails(a, xx, std::log(*x) - M_LN2, &lL, &lU);
		*cum  = std::exp(lL);
		*ccum = std::exp(lU);
		return;
	}
	cumgam(&xx, &a, cum, ccum);
}

namespace dcdf {

// Log of y^a exp(-y) / Gamma(a + 1), the amount by which the lower gamma tail drops when the shape
// goes from a to a + 1. All three branches compute this same quantity. R_logY must be the log of
// the true y, even where y itself has lost digits.
double logGammaStep(double a, double y, double R_logY) {
	// A shape below 1 takes the direct form (Stirling's form cancels
	// there), and so does y below the smallest normal doubles, which has
	// lost digits: its logarithm stands in for it.
	if (a < 1.0) return a * R_logY - y - gamln1(&a);
	double a1 = a + 1.0;
	if (y < 1.0e-290) return a * R_logY - y - alngam(&a1);
	return dpois_raw(a, y, 1);
}

// Returns the logs of both tails, so values too small for a double remain usable. In the tiny-y
// branch the upper tail comes from expm1, which keeps its digits when the lower tail is close to
// 1.
void logGammaTails(double a, double y, double R_logY, double* lL, double* lU) {
	// y near or below the smallest normal double (x / 2 of such an x has
	// lost digits): the lower tail from its logarithm, the series being 1
	// to within y.
	if (y < 1.0e-290) {
		*lL = logGammaStep(a, y, R_logY);
		*lU = std::log(-std::expm1(*lL));
		return;
	}
	*lL = pgammaRaw(y, a, 1, 1);
	*lU = pgammaRaw(y, a, 0, 1);
}

} // namespace dcdf

namespace {

// The chi-square's central tails as a family of gamma ratios at y = x / 2.
struct GammaFamily {
	// y and R_logY must describe the same point. logRho is the log of y / (a + 1), which is the
	// ratio of successive steps, logG(a + 1) - logG(a), so a sum can move between shapes without
	// recomputing the gamma function.
	double y, R_logY;
	void   logTails(double a, double* lL, double* lU) const { dcdf::logGammaTails(a, y, R_logY, lL, lU); }
	double logG(double a) const { return dcdf::logGammaStep(a, y, R_logY); }
	double logRho(double a) const { return R_logY - std::log(a + 1.0); }
};

} // namespace

// Non-central chi-square as a Poisson mixture of central ones: the Poisson mean is pnonc / 2 and
// the shapes start at df / 2. For df = 3 and pnonc = 4 these are 2 and 1.5.
void cumchn(double* x, double* df, double* pnonc, double* cum, double* ccum) {
	if (std::isnan(*x) || std::isnan(*df) || std::isnan(*pnonc)) {
		*cum = *ccum = std::numeric_limits<double>::quiet_NaN();
		return;
	}
	// The limits: x at +infinity, and infinite df or non-centrality, which
	// move all the mass to +infinity.
	if (*x <= 0.0 || *x == INFINITY || *df == INFINITY || *pnonc == INFINITY) {
		*cum  = (*x == INFINITY) ? 1.0 : 0.0;
		*ccum = 1.0 - *cum;
		return;
	}
	// So small a non-centrality is dropped, and the central routine gives the answer directly.
	if (*pnonc <= 1.0e-10) {
		cumchi(x, df, cum, ccum);
		return;
	}
	double xnonc = *pnonc / 2.0;
	// The Poisson index stays a 32-bit integer: refuse what it cannot hold.
	if (!(xnonc < 2147483647.0)) {
		*cum = *ccum = std::numeric_limits<double>::quiet_NaN();
		return;
	}
	// The logarithm is taken from x rather than from x / 2, because halving a subnormal x loses
	// digits.
	GammaFamily fam{*x / 2.0, std::log(*x) - M_LN2};
	dcdf::poissonMixture(xnonc, *df / 2.0, fam, cum, ccum);
}

// ---------------------------------------------------------------------------
// Distribution routines
// ---------------------------------------------------------------------------

using dcdf::R_INF;
using dcdf::R_ZERO;

// which selects the unknown: 1 for p and q, 2 for x, 3 for df. A status of -k names the offending
// argument by position, with bound holding the limit it broke; 3 means that p and q do not sum to
// 1.
void cdfchi(int32_t* which, double* p, double* q, double* x, double* df, int32_t* status, double* bound) {
	int32_t K1 = 1;
	if (*which < 1 || *which > 3) {
		*bound  = (*which < 1) ? 1.0 : 3.0;
		*status = -1;
		return;
	}
	// A NaN argument: status -k with bound NaN, and NaN unknowns.
	double* Xa_unknown[3] = {p, x, df};
	if ((*which != 1 && (dcdf::nanArgument(*p, 2, status, bound) || dcdf::nanArgument(*q, 3, status, bound))) ||
	    (*which != 2 && dcdf::nanArgument(*x, 4, status, bound)) ||
	    (*which != 3 && dcdf::nanArgument(*df, 5, status, bound)))
		return dcdf::refused(bound, Xa_unknown[*which - 1], (*which == 1) ? q : nullptr);
	if (*which != 1) {
		if (*p < 0.0 || *p > 1.0) {
			*bound  = (*p < 0.0) ? 0.0 : 1.0;
			*status = -2;
			return;
		}
		// Unlike p, q may not be zero: that would ask for P = 1, which no finite x reaches. p = 0
		// is allowed, since x = 0 answers it.
		if (*q <= 0.0 || *q > 1.0) {
			*bound  = (*q <= 0.0) ? 0.0 : 1.0;
			*status = -3;
			return;
		}
	}
	if (*which != 2 && *x < 0.0) {
		*bound  = 0.0;
		*status = -4;
		return;
	}
	if (*which != 3 && *df <= 0.0) {
		*bound  = 0.0;
		*status = -5;
		return;
	}
	if (*which == 1) {
		*status = 0;
		cumchi(x, df, p, q);
		return;
	}
	double pq = *p + *q;
	// Subtracting 0.5 twice measures the distance of p + q from 1; up to three machine epsilons is
	// accepted as rounding.
	if (std::fabs(pq - 0.5 - 0.5) > 3.0 * spmpar(&K1)) {
		*bound  = (pq < 0.0) ? 0.0 : 1.0;
		*status = 3;
		return;
	}
	// Search on the smaller tail for accuracy.
	bool   qporq = *p <= *q;
	// With p = 0.975 and q = 0.025 the search matches ccum to 0.025, where a relative error in the
	// tail shows far more clearly than it would next to 1.
	double porq  = qporq ? *p : *q;
	double lo    = (*which == 2) ? 0.0 : R_ZERO;
	// The callback receives no trial value: it reads x and df through the caller's pointers, so
	// the pointer passed as the unknown must be one of those two.
	dcdf::searchUnknown((*which == 2) ? x : df, 5.0, lo, R_INF, lo, status, bound, [&](double* fx) {
		double cum, ccum;
		cumchi(x, df, &cum, &ccum);
		*fx = qporq ? cum - *p : ccum - *q;
		// fx + porq gives back the tail itself, which cannot exceed 1 in a valid result. A cum of
		// 2, gratio's error value, with p = 0.3 gives fx = 1.7 and a sum of 2, so the callback
		// returns false.
		return !(*fx + porq > 1.5);
	});
}

// Same scheme as cdfchi with pnonc as a fourth possible unknown. q is written when which is 1 and
// otherwise ignored, so there is no check that p + q equals 1.
void cdfchn(int32_t* which, double* p, double* q, double* x, double* df, double* pnonc, int32_t* status,
            double* bound) {
	// Rounds to the largest double below 1, so p = 1, which no finite x attains, is refused.
	const double one = 1.0 - 1.0e-16;
	if (*which < 1 || *which > 4) {
		*bound  = (*which < 1) ? 1.0 : 4.0;
		*status = -1;
		return;
	}
	// A NaN argument: status -k with bound NaN, and NaN unknowns (Q is not read).
	double* Xa_unknown[4] = {p, x, df, pnonc};
	if ((*which != 1 && dcdf::nanArgument(*p, 2, status, bound)) ||
	    (*which != 2 && dcdf::nanArgument(*x, 4, status, bound)) ||
	    (*which != 3 && dcdf::nanArgument(*df, 5, status, bound)) ||
	    (*which != 4 && dcdf::nanArgument(*pnonc, 6, status, bound)))
		return dcdf::refused(bound, Xa_unknown[*which - 1], (*which == 1) ? q : nullptr);
	if (*which != 1 && (*p < 0.0 || *p > one)) {
		*bound  = (*p < 0.0) ? 0.0 : one;
		*status = -2;
		return;
	}
	if (*which != 2 && *x < 0.0) {
		*bound  = 0.0;
		*status = -4;
		return;
	}
	if (*which != 3 && *df <= 0.0) {
		*bound  = 0.0;
		*status = -5;
		return;
	}
	if (*which != 4 && *pnonc < 0.0) {
		*bound  = 0.0;
		*status = -6;
		return;
	}
	if (*which == 1) {
		cumchn(x, df, pnonc, p, q);
		*status = 0;
		return;
	}
	double* unknown = (*which == 2) ? x : (*which == 3) ? df : pnonc;
	// df must stay positive, so its search starts at R_ZERO, while x and pnonc may be exactly 0. A
	// sought pnonc is limited to 1e4. failLo is separate from lo because the two differ for pnonc.
	double  lo      = (*which == 3) ? R_ZERO : 0.0;
	double  hi      = (*which == 4) ? 1.0e4 : R_INF;
	double  failLo  = (*which == 2) ? 0.0 : R_ZERO;
	// As in cdfchi, the trial value arrives through the unknown's pointer. targetOfP gets both
	// tails because only p is given as the target.
	dcdf::searchUnknown(unknown, 5.0, lo, hi, failLo, status, bound, [&](double* fx) {
		double cum, ccum;
		cumchn(x, df, pnonc, &cum, &ccum);
		*fx = dcdf::targetOfP(*p, cum, ccum);
		return true;
	});
}
