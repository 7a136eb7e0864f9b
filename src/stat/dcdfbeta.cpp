// Incomplete beta ratio of the DCDFLIB port (ACM TOMS 708) with its series,
// continued fraction and asymptotic expansions; the inverse incomplete gamma
// ratio (ACM TOMS 654) and the start value of the t quantile.  Methods,
// branch points and coefficients are those of the published library.
#include <cmath>
#include <utility>

#include "stat/dcdflib.h"

namespace {

const double R_RT2PIN = .398942280401433e0; // 1 / sqrt(2 pi)
const double R_EULER  = .577215664901533e0;

// 1 / Beta(a, b) for a, b <= 1 and the series' prefactor a0 / (1 + a0/b0),
// through 1/Gamma(1 + .) - 1, which keeps its accuracy for tiny arguments.
double _invBetaSmall(double* a, double* b) {
	double apb = *a + *b, z;
	if (apb > 1.0) {
		double u = apb - 1.0;
		z        = (1.0 + gam1(&u)) / apb;
	} else {
		z = 1.0 + gam1(&apb);
	}
	return (1.0 + gam1(a)) * (1.0 + gam1(b)) / z;
}

// For a0 < 1 < b0 < 8: ln Gamma(1 + a0) plus the log of the factors that
// step b0 down into (1, 2]; b0 is left reduced.
double _reduceB(double a0, double* b0) {
	double  u = gamln1(&a0);
	int32_t n = (int32_t)(*b0 - 1.0);
	if (n >= 1) {
		double c = 1.0;
		for (int32_t i = 1; i <= n; i++) {
			*b0 -= 1.0;
			c *= (*b0 / (a0 + *b0));
		}
		u = std::log(c) + u;
	}
	return u;
}

double _gam1Ratio(double a0, double b0) {
	double apb = a0 + b0;
	if (apb > 1.0) {
		double u = apb - 1.0;
		return (1.0 + gam1(&u)) / apb;
	}
	return 1.0 + gam1(&apb);
}

// ln x and ln y = ln(1 - x), each from the smaller of x and y.
void _logPair(double x, double y, double* lnx, double* lny) {
	if (x <= 0.375) {
		double T = -x;
		*lnx     = std::log(x);
		*lny     = alnrel(&T);
	} else if (y <= 0.375) {
		double T = -y;
		*lnx     = alnrel(&T);
		*lny     = std::log(y);
	} else {
		*lnx = std::log(x);
		*lny = std::log(y);
	}
}

// The exponent -(a u + b v) of x^a y^b / Beta(a, b) for a, b >= 8, written
// about the mode so that large a and b lose no accuracy; x0 is returned.
double _largeExponent(double a, double b, double x, double y, double* x0) {
	double h, y0, lambda;
	if (a > b) {
		h      = b / a;
		*x0    = 1.0 / (1.0 + h);
		y0     = h / (1.0 + h);
		lambda = (a + b) * y - b;
	} else {
		h      = a / b;
		*x0    = h / (1.0 + h);
		y0     = 1.0 / (1.0 + h);
		lambda = a - (a + b) * x;
	}
	double e = -(lambda / a);
	double u = (std::fabs(e) > 0.6) ? e - std::log(x / *x0) : rlog1(&e);
	e        = lambda / b;
	double v = (std::fabs(e) > 0.6) ? e - std::log(y / y0) : rlog1(&e);
	return -(a * u + b * v);
}

// Shared body of brcomp (mu = 0, plain exp) and brcmp1 (exp(mu) scaling).
template <typename Exp>
double _brcompCore(double* a, double* b, double* x, double* y, Exp scaledExp) {
	double a0 = fifdmin1(*a, *b);
	if (a0 >= 8.0) {
		double x0;
		double z = scaledExp(_largeExponent(*a, *b, *x, *y, &x0));
		return R_RT2PIN * std::sqrt(*b * x0) * z * std::exp(-bcorr(a, b));
	}
	double lnx, lny;
	_logPair(*x, *y, &lnx, &lny);
	double z = *a * lnx + *b * lny;
	if (a0 >= 1.0) return scaledExp(z - betaln(a, b));
	double b0 = fifdmax1(*a, *b);
	if (b0 >= 8.0) {
		double u = gamln1(&a0) + algdiv(&a0, &b0);
		return a0 * scaledExp(z - u);
	}
	if (b0 <= 1.0) {
		double r = scaledExp(z);
		if (r == 0.0) return 0.0;
		return r * (a0 * _invBetaSmall(a, b)) / (1.0 + a0 / b0);
	}
	z -= _reduceB(a0, &b0);
	b0 -= 1.0;
	return a0 * scaledExp(z) * (1.0 + gam1(&b0)) / _gam1Ratio(a0, b0);
}

// Leading factor x^a / (a Beta(a, b)) of the power series.
double _bpserFactor(double* a, double* b, double* x) {
	double a0 = fifdmin1(*a, *b);
	if (a0 >= 1.0) return std::exp(*a * std::log(*x) - betaln(a, b)) / *a;
	double b0 = fifdmax1(*a, *b);
	if (b0 >= 8.0) {
		double u = gamln1(&a0) + algdiv(&a0, &b0);
		return a0 / *a * std::exp(*a * std::log(*x) - u);
	}
	if (b0 <= 1.0) {
		double r = std::pow(*x, *a);
		if (r == 0.0) return 0.0;
		return r * (_invBetaSmall(a, b) * (*b / (*a + *b)));
	}
	double z = *a * std::log(*x) - _reduceB(a0, &b0);
	b0 -= 1.0;
	return std::exp(z) * (a0 / *a) * (1.0 + gam1(&b0)) / _gam1Ratio(a0, b0);
}

// Index of the largest term of the bup series (see bup).
int32_t _bupPeak(double a, double b, double x, double y, int32_t nm1) {
	if (b <= 1.0) return 0;
	if (y <= 1.e-4) return nm1;
	double r = (b - 1.0) * x / y - a;
	if (r < 1.0) return 0;
	return (r < (double)nm1) ? (int32_t)r : nm1;
}

} // namespace

double brcomp(double* a, double* b, double* x, double* y) {
	if (*x == 0.0 || *y == 0.0) return 0.0;
	return _brcompCore(a, b, x, y, [](double z) { return std::exp(z); });
}

double brcmp1(int32_t* mu, double* a, double* b, double* x, double* y) {
	return _brcompCore(a, b, x, y, [mu](double z) { return esum(mu, &z); });
}

double bpser(double* a, double* b, double* x, double* eps) {
	if (*x == 0.0) return 0.0;
	double r = _bpserFactor(a, b, x);
	if (r == 0.0 || *a <= 0.1 * *eps) return r;
	double sum = 0.0, n = 0.0, c = 1.0, w;
	double tol = *eps / *a;
	do {
		n += 1.0;
		c *= ((0.5 + (0.5 - *b / n)) * *x);
		w = c / (*a + n);
		sum += w;
	} while (std::fabs(w) > tol);
	return r * (1.0 + *a * sum);
}

double bup(double* a, double* b, double* x, double* y, int32_t* n, double* eps) {
	double  apb = *a + *b, ap1 = *a + 1.0, d = 1.0;
	int32_t mu  = 0;
	// Scale by exp(-mu) where the first term could underflow.
	if (*n != 1 && *a >= 1.0 && apb >= 1.1 * ap1) {
		int32_t K1 = 1, K0 = 0;
		mu         = (int32_t)std::fabs(exparg(&K1));
		int32_t k  = (int32_t)exparg(&K0);
		if (k < mu) mu = k;
		d = std::exp(-(double)mu);
	}
	double r = brcmp1(&mu, a, b, x, y) / *a;
	if (*n == 1 || r == 0.0) return r;
	int32_t nm1 = *n - 1;
	double  w   = d;
	int32_t k   = _bupPeak(*a, *b, *x, *y, nm1);
	// The terms grow up to index k, then are summed until negligible.
	for (int32_t i = 1; i <= k; i++) {
		double l = (double)(i - 1);
		d        = (apb + l) / (ap1 + l) * *x * d;
		w += d;
	}
	if (k != nm1) {
		for (int32_t i = k + 1; i <= nm1; i++) {
			double l = (double)(i - 1);
			d        = (apb + l) / (ap1 + l) * *x * d;
			w += d;
			if (d <= *eps * w) break;
		}
	}
	return r * w;
}

double bfrac(double* a, double* b, double* x, double* y, double* lambda, double* eps) {
	double r0f = brcomp(a, b, x, y);
	if (r0f == 0.0) return 0.0;
	double c = 1.0 + *lambda, c0 = *b / *a, c1 = 1.0 + 1.0 / *a, yp1 = *y + 1.0;
	double n = 0.0, p = 1.0, s = *a + 1.0;
	double an = 0.0, bn = 1.0, anp1 = 1.0, bnp1 = c / c1;
	double r = c1 / c, r0;
	for (;;) {
		n += 1.0;
		double t     = n / *a;
		double w     = n * (*b - n) * *x;
		double e     = *a / s;
		double alpha = p * (p + c0) * e * e * (w * *x);
		e            = (1.0 + t) / (c1 + t + t);
		double beta  = n + w / s + e * (c + n * yp1);
		p            = 1.0 + t;
		s += 2.0;
		t    = alpha * an + beta * anp1;
		an   = anp1;
		anp1 = t;
		t    = alpha * bn + beta * bnp1;
		bn   = bnp1;
		bnp1 = t;
		r0   = r;
		r    = anp1 / bnp1;
		if (std::fabs(r - r0) <= *eps * r) break;
		// Rescale so that the recurrences neither overflow nor underflow.
		an /= bnp1;
		bn /= bnp1;
		anp1 = r;
		bnp1 = 1.0;
	}
	return r0f * r;
}

void grat1(double* a, double* x, double* r, double* p, double* q, double* eps) {
	if (*a * *x == 0.0) {
		bool B_low = *x <= *a;
		*p         = B_low ? 0.0 : 1.0;
		*q         = B_low ? 1.0 : 0.0;
		return;
	}
	if (*a == 0.5) {
		double rx = std::sqrt(*x);
		if (*x < 0.25) {
			*p = erf1(&rx);
			*q = 0.5 + (0.5 - *p);
		} else {
			int32_t K0 = 0;
			*q         = erfc1(&K0, &rx);
			*p         = 0.5 + (0.5 - *q);
		}
		return;
	}
	if (*x >= 1.1) {
		// Continued fraction for Q.
		double a2nm1 = 1.0, a2n = 1.0, b2nm1 = *x, b2n = *x + (1.0 - *a), c = 1.0, am0, an0;
		do {
			a2nm1 = *x * a2n + c * a2nm1;
			b2nm1 = *x * b2n + c * b2nm1;
			am0   = a2nm1 / b2nm1;
			c += 1.0;
			double cma = c - *a;
			a2n        = a2nm1 + cma * a2n;
			b2n        = b2nm1 + cma * b2n;
			an0        = a2n / b2n;
		} while (std::fabs(an0 - am0) >= *eps * an0);
		*q = *r * an0;
		*p = 0.5 + (0.5 - *q);
		return;
	}
	// Taylor series for P(a, x) / x^a.
	double an = 3.0, c = *x, sum = *x / (*a + 3.0), tol = 0.1 * *eps / (*a + 1.0), t;
	do {
		an += 1.0;
		c = -(c * (*x / an));
		t = c / (*a + an);
		sum += t;
	} while (std::fabs(t) > tol);
	double j = *a * *x * ((sum / 6.0 - 0.5 / (*a + 2.0)) * *x + 1.0 / (*a + 1.0));
	double z = *a * std::log(*x);
	double h = gam1(a);
	double g = 1.0 + h;
	bool   B_direct = (*x < 0.25) ? !(z > -.13394) : !(*a < *x / 2.59);
	if (B_direct) {
		*p = std::exp(z) * g * (0.5 + (0.5 - j));
		*q = 0.5 + (0.5 - *p);
		return;
	}
	double l = rexp(&z);
	double w = 0.5 + (0.5 + l);
	*q       = (w * j - l) * g - h;
	if (*q < 0.0) {
		*p = 1.0;
		*q = 0.0;
		return;
	}
	*p = 0.5 + (0.5 - *q);
}

void bgrat(double* a, double* b, double* x, double* y, double* w, double* eps, int32_t* ierr) {
	double bm1 = *b - 0.5 - 0.5;
	double nu  = *a + 0.5 * bm1;
	double lnx;
	if (*y > 0.375) {
		lnx = std::log(*x);
	} else {
		double T = -*y;
		lnx      = alnrel(&T);
	}
	double z = -(nu * lnx);
	*ierr    = 1; // the expansion cannot be computed unless it completes below
	if (*b * z == 0.0) return;
	// r = exp(-z) z^b / Gamma(b)
	double r = *b * (1.0 + gam1(b)) * std::exp(*b * std::log(z));
	r *= (std::exp(*a * lnx) * std::exp(0.5 * bm1 * lnx));
	double u = algdiv(b, a) + *b * std::log(nu);
	u        = r * std::exp(-u);
	if (u == 0.0) return;
	double p, q;
	grat1(b, &z, &r, &p, &q, eps);
	double v   = 0.25 * std::pow(1.0 / nu, 2.0);
	double t2  = 0.25 * lnx * lnx;
	double l   = *w / u;
	double j   = q / r;
	double sum = j, t = 1.0, cn = 1.0, n2 = 0.0;
	double c[30], d[30];
	for (int32_t n = 1; n <= 30; n++) {
		double bp2n = *b + n2;
		j           = (bp2n * (bp2n + 1.0) * j + (z + bp2n + 1.0) * t) * v;
		n2 += 2.0;
		t *= t2;
		cn /= (n2 * (n2 + 1.0));
		c[n - 1]    = cn;
		double s    = 0.0;
		double coef = *b - (double)n;
		for (int32_t i = 1; i <= n - 1; i++) {
			s += (coef * c[i - 1] * d[n - i - 1]);
			coef += *b;
		}
		d[n - 1]  = bm1 * cn + s / (double)n;
		double dj = d[n - 1] * j;
		sum += dj;
		if (sum <= 0.0) return;
		if (std::fabs(dj) <= *eps * (sum + l)) break;
	}
	*ierr = 0;
	*w += (u * sum);
}

double basym(double* a, double* b, double* lambda, double* eps) {
	const double  e0 = 1.12837916709551e0; // 2 / sqrt(pi)
	const double  e1 = .353553390593274e0; // 2^(-3/2)
	const int32_t num = 20;                // highest order; even
	double        h, r0, r1, w0;
	if (*a >= *b) {
		h  = *b / *a;
		r0 = 1.0 / (1.0 + h);
		r1 = (*b - *a) / *a;
		w0 = 1.0 / std::sqrt(*b * (1.0 + h));
	} else {
		h  = *a / *b;
		r0 = 1.0 / (1.0 + h);
		r1 = (*b - *a) / *b;
		w0 = 1.0 / std::sqrt(*a * (1.0 + h));
	}
	double T1 = -(*lambda / *a), T2 = *lambda / *b;
	double f  = *a * rlog1(&T1) + *b * rlog1(&T2);
	double t  = std::exp(-f);
	if (t == 0.0) return 0.0;
	double z0 = std::sqrt(f);
	double z  = 0.5 * (z0 / e1);
	double z2 = f + f;
	double a0[21], b0[21], c[21], d[21];
	a0[0]      = 2.0 / 3.0 * r1;
	c[0]       = -(0.5 * a0[0]);
	d[0]       = -c[0];
	int32_t K1 = 1;
	double  j0 = 0.5 / e0 * erfc1(&K1, &z0);
	double  j1 = e1;
	double  sum = j0 + d[0] * w0 * j1;
	double  s = 1.0, h2 = h * h, hn = 1.0, w = w0, znm1 = z, zn = z2;
	for (int32_t n = 2; n <= num; n += 2) {
		hn            = h2 * hn;
		a0[n - 1]     = 2.0 * r0 * (1.0 + h * hn) / ((double)n + 2.0);
		int32_t np1   = n + 1;
		s += hn;
		a0[np1 - 1] = 2.0 * r1 * s / ((double)n + 3.0);
		for (int32_t i = n; i <= np1; i++) {
			double r = -(0.5 * ((double)i + 1.0));
			b0[0]    = r * a0[0];
			for (int32_t m = 2; m <= i; m++) {
				double bsum = 0.0;
				for (int32_t jj = 1; jj <= m - 1; jj++) {
					int32_t mmj = m - jj;
					bsum += (((double)jj * r - (double)mmj) * a0[jj - 1] * b0[mmj - 1]);
				}
				b0[m - 1] = r * a0[m - 1] + bsum / (double)m;
			}
			c[i - 1]    = b0[i - 1] / ((double)i + 1.0);
			double dsum = 0.0;
			for (int32_t jj = 1; jj <= i - 1; jj++) dsum += (d[i - jj - 1] * c[jj - 1]);
			d[i - 1] = -(dsum + c[i - 1]);
		}
		j0   = e1 * znm1 + ((double)n - 1.0) * j0;
		j1   = e1 * zn + (double)n * j1;
		znm1 = z2 * znm1;
		zn   = z2 * zn;
		w    = w0 * w;
		double t0 = d[n - 1] * w * j0;
		w         = w0 * w;
		double t1 = d[np1 - 1] * w * j1;
		sum += (t0 + t1);
		if (std::fabs(t0) + std::fabs(t1) <= *eps * sum) break;
	}
	double u = std::exp(-bcorr(a, b));
	return e0 * t * u * sum;
}

double apser(double* a, double* b, double* x, double* eps) {
	const double g  = R_EULER;
	double       bx = *b * *x;
	double       t  = *x - bx;
	double       c  = (*b * *eps > 2.e-2) ? std::log(bx) + g + t : std::log(*x) + psi(b) + g + t;
	double       tol = 5.0 * *eps * std::fabs(c);
	double       j = 1.0, s = 0.0, aj;
	do {
		j += 1.0;
		t *= (*x - bx / j);
		aj = t / j;
		s += aj;
	} while (std::fabs(aj) > tol);
	return -(*a * (c + s));
}

double fpser(double* a, double* b, double* x, double* eps) {
	double r = 1.0;
	if (*a > 1.e-3 * *eps) {
		int32_t K1 = 1;
		double  t  = *a * std::log(*x);
		if (t < exparg(&K1)) return 0.0;
		r = std::exp(t);
	}
	// 1 / Beta(a, b) = b to working accuracy here.
	r = *b / *a * r;
	double tol = *eps / *a, an = *a + 1.0, t = *x, s = t / an, c;
	do {
		an += 1.0;
		t = *x * t;
		c = t / an;
		s += c;
	} while (std::fabs(c) > tol);
	return r * (1.0 + *a * s);
}

// ---------------------------------------------------------------------------
// bratio: the method selection of TOMS 708
// ---------------------------------------------------------------------------

namespace {

enum eBetaMethod { BM_FPSER, BM_APSER, BM_BPSER, BM_BPSER_Y, BM_BFRAC, BM_BUP_BGRAT, BM_BGRAT, BM_BUP_SPLIT,
	               BM_BASYM };

struct BetaCase {
	double      a0, b0, x0, y0, lambda;
	int32_t     n;
	bool        B_swapped;
	eBetaMethod X_method;
};

void _swap(BetaCase& C) {
	std::swap(C.a0, C.b0);
	std::swap(C.x0, C.y0);
	C.B_swapped = true;
}

// min(a, b) <= 1.
eBetaMethod _pickSmall(BetaCase& C, double eps) {
	if (C.x0 > 0.5) _swap(C);
	if (C.b0 < fifdmin1(eps, eps * C.a0)) return BM_FPSER;
	if (C.a0 < fifdmin1(eps, eps * C.b0) && C.b0 * C.x0 <= 1.0) return BM_APSER;
	C.n = 20;
	if (fifdmax1(C.a0, C.b0) <= 1.0) {
		if (C.a0 >= fifdmin1(0.2, C.b0)) return BM_BPSER;
		if (std::pow(C.x0, C.a0) <= 0.9) return BM_BPSER;
		if (C.x0 >= 0.3) return BM_BPSER_Y;
		return BM_BUP_BGRAT;
	}
	if (C.b0 <= 1.0) return BM_BPSER;
	if (C.x0 >= 0.3) return BM_BPSER_Y;
	if (C.x0 < 0.1 && std::pow(C.x0 * C.b0, C.a0) <= 0.7) return BM_BPSER;
	return (C.b0 > 15.0) ? BM_BGRAT : BM_BUP_BGRAT;
}

// a, b > 1.
eBetaMethod _pickLarge(BetaCase& C, double a, double b, double x, double y) {
	C.lambda = (a > b) ? (a + b) * y - b : a - (a + b) * x;
	if (C.lambda < 0.0) {
		_swap(C);
		C.lambda = std::fabs(C.lambda);
	}
	if (C.b0 < 40.0) return (C.b0 * C.x0 <= 0.7) ? BM_BPSER : BM_BUP_SPLIT;
	double smaller = fifdmin1(C.a0, C.b0);
	if (smaller <= 100.0 || C.lambda > 0.03 * smaller) return BM_BFRAC;
	return BM_BASYM;
}

// b0 < 40 and b0 x0 > 0.7: bup down to a b0 in (0, 1], then bpser, or bup
// and bgrat for x0 > 0.7.
double _bupSplit(BetaCase& C, double eps) {
	int32_t n = (int32_t)C.b0;
	C.b0 -= (double)n;
	if (C.b0 == 0.0) {
		n -= 1;
		C.b0 = 1.0;
	}
	double w = bup(&C.b0, &C.a0, &C.y0, &C.x0, &n, &eps);
	if (C.x0 <= 0.7) return w + bpser(&C.a0, &C.b0, &C.x0, &eps);
	if (C.a0 <= 15.0) {
		n = 20;
		w += bup(&C.a0, &C.b0, &C.x0, &C.y0, &n, &eps);
		C.a0 += (double)n;
	}
	double  tol = 15.0 * eps;
	int32_t ierr1;
	bgrat(&C.a0, &C.b0, &C.x0, &C.y0, &w, &tol, &ierr1);
	return w;
}

// Evaluates the chosen method; writes I_x0(a0, b0) and its complement.
void _evalBeta(BetaCase& C, double eps, double* w, double* w1) {
	double  tol15 = 15.0 * eps;
	int32_t ierr1;
	switch (C.X_method) {
	case BM_FPSER: *w = fpser(&C.a0, &C.b0, &C.x0, &eps); *w1 = 0.5 + (0.5 - *w); return;
	case BM_APSER: *w1 = apser(&C.a0, &C.b0, &C.x0, &eps); *w = 0.5 + (0.5 - *w1); return;
	case BM_BPSER: *w = bpser(&C.a0, &C.b0, &C.x0, &eps); *w1 = 0.5 + (0.5 - *w); return;
	case BM_BPSER_Y: *w1 = bpser(&C.b0, &C.a0, &C.y0, &eps); *w = 0.5 + (0.5 - *w1); return;
	case BM_BFRAC: *w = bfrac(&C.a0, &C.b0, &C.x0, &C.y0, &C.lambda, &tol15); *w1 = 0.5 + (0.5 - *w); return;
	case BM_BUP_BGRAT:
		*w1 = bup(&C.b0, &C.a0, &C.y0, &C.x0, &C.n, &eps);
		C.b0 += (double)C.n;
		bgrat(&C.b0, &C.a0, &C.y0, &C.x0, w1, &tol15, &ierr1);
		*w = 0.5 + (0.5 - *w1);
		return;
	case BM_BGRAT:
		*w1 = 0.0;
		bgrat(&C.b0, &C.a0, &C.y0, &C.x0, w1, &tol15, &ierr1);
		*w = 0.5 + (0.5 - *w1);
		return;
	case BM_BUP_SPLIT: *w = _bupSplit(C, eps); *w1 = 0.5 + (0.5 - *w); return;
	case BM_BASYM: {
		double tol100 = 100.0 * eps;
		*w            = basym(&C.a0, &C.b0, &C.lambda, &tol100);
		*w1           = 0.5 + (0.5 - *w);
		return;
	}
	}
}

// The error code of bratio's arguments, 0 when they are valid.
int32_t _bratioCheck(double a, double b, double x, double y, double eps) {
	if (a < 0.0 || b < 0.0) return 1;
	if (a == 0.0 && b == 0.0) return 2;
	if (x < 0.0 || x > 1.0) return 3;
	if (y < 0.0 || y > 1.0) return 4;
	if (std::fabs(x + y - 0.5 - 0.5) > 3.0 * eps) return 5;
	if (x == 0.0 && a == 0.0) return 6;
	if (y == 0.0 && b == 0.0) return 7;
	return 0;
}

// 0 or 1 when all the mass lies on one side of x (x or b zero: w = 0; y or
// a zero: w = 1, in that order of precedence), -1 otherwise.
int32_t _degenerateEnd(double a, double b, double x, double y) {
	if (x == 0.0) return 0;
	if (y == 0.0 || a == 0.0) return 1;
	if (b == 0.0) return 0;
	return -1;
}

} // namespace

void bratio(double* a, double* b, double* x, double* y, double* w, double* w1, int32_t* ierr) {
	int32_t K1  = 1;
	double  eps = spmpar(&K1);
	*w = *w1 = 0.0;
	*ierr    = _bratioCheck(*a, *b, *x, *y, eps);
	if (*ierr != 0) return;
	int32_t N_end = _degenerateEnd(*a, *b, *x, *y);
	if (N_end >= 0) {
		*w  = (double)N_end;
		*w1 = 1.0 - (double)N_end;
		return;
	}
	eps = fifdmax1(eps, 1.e-15);
	if (fifdmax1(*a, *b) < 1.e-3 * eps) {
		*w  = *b / (*a + *b);
		*w1 = *a / (*a + *b);
		return;
	}
	BetaCase C = {*a, *b, *x, *y, 0.0, 0, false, BM_BPSER};
	if (fifdmin1(*a, *b) <= 1.0)
		C.X_method = _pickSmall(C, eps);
	else
		C.X_method = _pickLarge(C, *a, *b, *x, *y);
	_evalBeta(C, eps, w, w1);
	if (C.B_swapped) std::swap(*w, *w1);
}

// ---------------------------------------------------------------------------
// gaminv: inverse incomplete gamma ratio (TOMS 654)
// ---------------------------------------------------------------------------

namespace {

struct GaminvCtx {
	double a, p, q, e, e2, xmin, amax, eps;
	int    iop;
};

const double Ra_amin[2] = {500.0e0, 100.0e0};
const double Ra_bmin[2] = {1.e-28, 1.e-13};
const double Ra_dmin[2] = {1.e-06, 1.e-04};
const double Ra_emin[2] = {2.e-03, 6.e-03};
const double Ra_eps0[2] = {1.e-10, 1.e-08};
const double R_GTOL     = 1.e-5;

// Result of the start-value selection: iterate on P, on Q, or on the
// smaller of the two; or stop with the value found, with no finite value
// (-8, x the largest double) or with no solution (-3).
enum eGaminvNext { GN_ITER_P, GN_ITER_Q, GN_ITER_SMALLER, GN_DONE, GN_HUGE, GN_NO_SOLUTION };

// The series in 1/y of the start value for small b (a <= 1) or for the far
// upper tail (a > 1); s = 1 - a, z = ln y.
double _gaminvTailSeries(double a, double s, double y, double z) {
	double c1 = -(s * z);
	double c2 = -(s * (1.0 + c1));
	double c3 = s * ((0.5 * c1 + (2.0 - a)) * c1 + (2.5 - 1.5 * a));
	double c4 = -(s * (((c1 / 3.0 + (2.5 - 1.5 * a)) * c1 + ((a - 6.0) * a + 7.0)) * c1 +
	                   ((11.0 * a - 46.0) * a + 47.0) / 6.0));
	double c5 = -(s * ((((-(c1 / 4.0) + (11.0 * a - 17.0) / 6.0) * c1 + ((-(3.0 * a) + 13.0) * a - 13.0)) * c1 +
	                    0.5 * (((2.0 * a - 25.0) * a + 72.0) * a - 61.0)) *
	                       c1 +
	                   (((25.0 * a - 195.0) * a + 477.0) * a - 379.0) / 12.0));
	return (((c5 / y + c4) / y + c3) / y + c2) / y + c1 + y;
}

// Start value for a < 1 (a = 1 is solved directly).
eGaminvNext _gaminvStartSmall(const GaminvCtx& G, double* xn, double* x) {
	double a = G.a, T4 = a + 1.0;
	double g  = Xgamm(&T4);
	double qg = G.q * g;
	if (qg == 0.0) return GN_HUGE;
	double b = qg / a;
	if (qg <= 0.6 * a) {
		if (a < 0.30 && b >= 0.35) {
			double t = std::exp(-(b + R_EULER));
			double u = t * std::exp(t);
			*xn      = t * std::exp(u);
			return GN_ITER_SMALLER;
		}
		if (b < 0.45) {
			if (b == 0.0) return GN_HUGE;
			double y = -std::log(b), s = 0.5 + (0.5 - a), z = std::log(y), t = y - s * z;
			if (b >= 0.15) {
				*xn = y - s * std::log(t) - std::log(1.0 + s / (t + 1.0));
			} else if (b > 0.01) {
				double u = ((t + 2.0 * (3.0 - a)) * t + (2.0 - a) * (3.0 - a)) / ((t + (5.0 - a)) * t + 2.0);
				*xn      = y - s * std::log(t) - std::log(u);
			} else {
				*xn = _gaminvTailSeries(a, s, y, z);
				if (b <= Ra_bmin[G.iop - 1]) {
					*x = *xn;
					return GN_DONE;
				}
			}
			return GN_ITER_Q;
		}
	}
	if (b * G.q <= 1.e-8) {
		*xn = std::exp(-(G.q / a + R_EULER));
	} else if (G.p > 0.9) {
		double T5 = -G.q;
		*xn       = std::exp((alnrel(&T5) + gamln1(&a)) / a);
	} else {
		*xn = std::exp(std::log(G.p * g) / a);
	}
	if (*xn == 0.0) return GN_NO_SOLUTION;
	double t = 0.5 + (0.5 - *xn / (a + 1.0));
	*xn /= t;
	return GN_ITER_SMALLER;
}

// Start value for a > 1 in the lower half (p <= 0.5): series refinements of
// the normal-based start.
eGaminvNext _gaminvStartLower(const GaminvCtx& G, double w, double* xn, double* x) {
	double a = G.a, ap1 = a + 1.0;
	if (*xn > 0.70 * ap1) return GN_ITER_P;
	w += gamln(&ap1);
	if (*xn <= 0.15 * ap1) {
		double ap2 = a + 2.0, ap3 = a + 3.0;
		*x         = std::exp((w + *x) / a);
		*x         = std::exp((w + *x - std::log(1.0 + *x / ap1 * (1.0 + *x / ap2))) / a);
		*x         = std::exp((w + *x - std::log(1.0 + *x / ap1 * (1.0 + *x / ap2))) / a);
		*x         = std::exp((w + *x - std::log(1.0 + *x / ap1 * (1.0 + *x / ap2 * (1.0 + *x / ap3)))) / a);
		*xn        = *x;
		if (*xn <= 1.e-2 * ap1) return (*xn <= Ra_emin[G.iop - 1] * ap1) ? GN_DONE : GN_ITER_P;
	}
	double apn = ap1, t = *xn / apn, sum = 1.0 + t;
	do {
		apn += 1.0;
		t *= (*xn / apn);
		sum += t;
	} while (t > 1.e-4);
	t   = w - std::log(sum);
	*xn = std::exp((*xn + t) / a);
	*xn *= (1.0 - (a * std::log(*xn) - *xn - t) / (a - *xn));
	return GN_ITER_P;
}

// Start value for a > 1.
eGaminvNext _gaminvStartLarge(const GaminvCtx& G, double* xn, double* x) {
	const double a0 = 3.31125922108741e0, a1 = 11.6616720288968e0, a2 = 4.28342155967104e0,
	             a3 = .213623493715853e0, b1 = 6.61053765625462e0, b2 = 6.40691597760039e0,
	             b3 = 1.27364489782223e0, b4 = .036117081018842e0, ln10 = 2.302585e0;
	double a = G.a;
	double w = (G.q > 0.5) ? std::log(G.p) : std::log(G.q);
	double t = std::sqrt(-(2.0 * w));
	double s = t - (((a3 * t + a2) * t + a1) * t + a0) / ((((b4 * t + b3) * t + b2) * t + b1) * t + 1.0);
	if (G.q > 0.5) s = -s;
	double rta = std::sqrt(a), s2 = s * s;
	*xn        = a + s * rta + (s2 - 1.0) / 3.0 + s * (s2 - 7.0) / (36.0 * rta) -
	      ((3.0 * s2 + 7.0) * s2 - 16.0) / (810.0 * a) + s * ((9.0 * s2 + 256.0) * s2 - 433.0) / (38880.0 * a * rta);
	*xn = fifdmax1(*xn, 0.0);
	if (a >= Ra_amin[G.iop - 1]) {
		*x       = *xn;
		double d = 0.5 + (0.5 - *x / a);
		if (std::fabs(d) <= Ra_dmin[G.iop - 1]) return GN_DONE;
	}
	if (G.p <= 0.5) return _gaminvStartLower(G, w, xn, x);
	if (*xn < 3.0 * a) return GN_ITER_Q;
	double y = -(w + gamln(&a));
	double d = fifdmax1(2.0, a * (a - 1.0));
	if (y >= ln10 * d) {
		*xn = _gaminvTailSeries(a, 1.0 - a, y, std::log(y));
		return GN_ITER_Q;
	}
	t         = a - 1.0;
	double T6 = -(t / (*xn + 1.0));
	*xn       = y + t * std::log(*xn) - alnrel(&T6);
	double T7 = -(t / (*xn + 1.0));
	*xn       = y + t * std::log(*xn) - alnrel(&T7);
	return GN_ITER_Q;
}

// Schroder iteration on P (B_onQ false) or Q from xn.
void _gaminvIterate(const GaminvCtx& G, bool B_onQ, double xn, double* x, int32_t* ierr) {
	double target = B_onQ ? G.q : G.p;
	if (target <= 1.e10 * G.xmin) {
		*x    = xn;
		*ierr = -8;
		return;
	}
	double  a = G.a, am1 = a - 0.5 - 0.5;
	int32_t K0 = 0;
	for (;;) {
		if (a > G.amax && std::fabs(0.5 + (0.5 - xn / a)) <= G.e2) {
			*x    = xn;
			*ierr = -8;
			return;
		}
		if (*ierr >= 20) {
			*ierr = -6;
			return;
		}
		*ierr += 1;
		double pn, qn;
		gratio(&a, &xn, &pn, &qn, &K0);
		double r = (pn == 0.0 || qn == 0.0) ? 0.0 : rcomp(&a, &xn);
		if (r == 0.0) {
			*x    = xn;
			*ierr = -8;
			return;
		}
		double t = B_onQ ? (G.q - qn) / r : (pn - G.p) / r;
		double w = 0.5 * (am1 - xn);
		double d;
		if (std::fabs(t) <= 0.1 && std::fabs(w * t) <= 0.1) {
			double h = t * (1.0 + w * t);
			*x       = xn * (1.0 - h);
			if (*x <= 0.0) {
				*ierr = -7;
				return;
			}
			if (std::fabs(w) >= 1.0 && std::fabs(w) * t * t <= G.eps) return;
			d = std::fabs(h);
		} else {
			*x = xn * (1.0 - t);
			if (*x <= 0.0) {
				*ierr = -7;
				return;
			}
			d = std::fabs(t);
		}
		xn = *x;
		if (d > R_GTOL) continue;
		if (d <= G.eps) return;
		if (std::fabs(target - (B_onQ ? qn : pn)) <= R_GTOL * target) return;
	}
}

} // namespace

void gaminv(double* a, double* x, double* x0, double* p, double* q, int32_t* ierr) {
	int32_t   K1 = 1, K2 = 2, K3 = 3;
	GaminvCtx G;
	G.a    = *a;
	G.p    = *p;
	G.q    = *q;
	G.e    = spmpar(&K1);
	G.xmin = spmpar(&K2);
	double xmax = spmpar(&K3);
	*x          = 0.0;
	if (G.a <= 0.0) {
		*ierr = -2;
		return;
	}
	if (std::fabs(G.p + G.q - 1.e0) > G.e) {
		*ierr = -4;
		return;
	}
	*ierr = 0;
	if (G.p == 0.0) return;
	if (G.q == 0.0) {
		*x = xmax;
		return;
	}
	if (G.a == 1.0) {
		double T9 = -G.p;
		*x        = (G.q >= 0.9) ? -alnrel(&T9) : -std::log(G.q);
		return;
	}
	G.e2   = 2.0 * G.e;
	G.amax = 0.4e-10 / (G.e * G.e);
	G.iop  = (G.e > 1.e-10) ? 2 : 1;
	G.eps  = Ra_eps0[G.iop - 1];
	double      xn = *x0;
	eGaminvNext X_next;
	if (*x0 > 0.0)
		X_next = GN_ITER_SMALLER;
	else if (G.a > 1.0)
		X_next = _gaminvStartLarge(G, &xn, x);
	else
		X_next = _gaminvStartSmall(G, &xn, x);
	switch (X_next) {
	case GN_DONE: return;
	case GN_ITER_P: _gaminvIterate(G, false, xn, x, ierr); return;
	case GN_ITER_Q: _gaminvIterate(G, true, xn, x, ierr); return;
	case GN_ITER_SMALLER: _gaminvIterate(G, G.p > 0.5, xn, x, ierr); return;
	case GN_HUGE:
		*x    = xmax;
		*ierr = -8;
		return;
	case GN_NO_SOLUTION: *ierr = -3; return;
	}
}

// ---------------------------------------------------------------------------
// dt1: start value of the t quantile (Abramowitz and Stegun 26.7.5)
// ---------------------------------------------------------------------------

double dt1(double* p, double* q, double* df) {
	static const double Ra_coef[4][5] = {{1.0, 1.0, 0.0, 0.0, 0.0},
	                                     {3.0, 16.0, 5.0, 0.0, 0.0},
	                                     {-15.0, 17.0, 19.0, 3.0, 0.0},
	                                     {-945.0, -1920.0, 1482.0, 776.0, 79.0}};
	static const double Ra_denom[4]   = {4.0, 96.0, 384.0, 92160.0};
	double              x             = std::fabs(dinvnr(p, q));
	double              xx            = x * x;
	double              sum = x, denpow = 1.0;
	for (int i = 0; i < 4; i++) {
		int32_t N_deg = i + 2;
		double  term  = devlpl(Ra_coef[i], &N_deg, &xx) * x;
		denpow *= *df;
		sum += (term / (denpow * Ra_denom[i]));
	}
	return (*p >= 0.5) ? sum : -sum;
}
