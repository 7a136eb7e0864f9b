// Distribution routines of the DCDFLIB port other than the chi-square: beta,
// binomial, F, non-central F, gamma, negative binomial, normal, Poisson and
// Student t, each as a cumulative routine and an inverting routine.
#include <cmath>
#include <initializer_list>
#include <limits>

#include "stat/dcdf_mixture.h"
#include "stat/dcdf_search.h"
#include "stat/dcdflib.h"

using dcdf::R_INF;
using dcdf::R_ZERO;

// ---------------------------------------------------------------------------
// Cumulative routines
// ---------------------------------------------------------------------------

namespace {

const double R_NAN = std::numeric_limits<double>::quiet_NaN();

void _setTails(double* cum, double* ccum, double R_cum) {
	*cum  = R_cum;
	*ccum = 1.0 - R_cum;
}

bool _anyNaN(std::initializer_list<double> Ra) {
	for (double v : Ra)
		if (std::isnan(v)) return true;
	return false;
}

} // namespace

void cumbet(double* x, double* y, double* a, double* b, double* cum, double* ccum) {
	if (_anyNaN({*x, *y, *a, *b})) return _setTails(cum, ccum, R_NAN);
	if (*x <= 0.0) return _setTails(cum, ccum, 0.0);
	if (*y <= 0.0) return _setTails(cum, ccum, 1.0);
	// An infinite shape puts all the mass on one point: 1 for A, 0 for B,
	// 1/2 when both are infinite.
	if (*a == INFINITY || *b == INFINITY) {
		double R_point = (*b != INFINITY) ? 1.0 : (*a != INFINITY) ? 0.0 : 0.5;
		return _setTails(cum, ccum, (R_point <= *x) ? 1.0 : 0.0);
	}
	int32_t ierr;
	bratio(a, b, x, y, cum, ccum, &ierr);
}

void cumbin(double* s, double* xn, double* pr, double* ompr, double* cum, double* ccum) {
	if (_anyNaN({*s, *xn, *pr, *ompr})) return _setTails(cum, ccum, R_NAN);
	if (!(*s < *xn)) return _setTails(cum, ccum, 1.0);
	// P(S <= s) = 1 - I_pr(s + 1, xn - s)  (A&S 26.5.24)
	double T1 = *s + 1.0, T2 = *xn - *s;
	cumbet(pr, ompr, &T1, &T2, ccum, cum);
}

void cumnbn(double* s, double* xn, double* pr, double* ompr, double* cum, double* ccum) {
	if (_anyNaN({*s, *xn, *pr, *ompr})) return _setTails(cum, ccum, R_NAN);
	if (*s == INFINITY) return _setTails(cum, ccum, 1.0);
	double T1 = *s + 1.0;
	cumbet(pr, ompr, xn, &T1, cum, ccum);
}

namespace {

// x = DFN F / (DFD + DFN F) and y = DFD / (DFD + DFN F) of the F, from
// their logarithms, so that neither DFN F below the smallest double nor
// above the largest loses them; the smaller of the two is the one computed,
// the other 1 minus it.
struct FRatios {
	double x, y, R_logX, R_logY;
	FRatios(double f, double dfn, double dfd) {
		double R_lp = std::log(dfn) + std::log(f), R_ld = std::log(dfd);
		double R_ls = dcdf::mixture::logAdd(R_lp, R_ld);
		R_logX      = R_lp - R_ls;
		R_logY      = R_ld - R_ls;
		if (R_logX < R_logY) {
			x      = std::exp(R_logX);
			y      = 1.0 - x;
			R_logY = std::log1p(-x);
		} else {
			y      = std::exp(R_logY);
			x      = 1.0 - y;
			R_logX = std::log1p(-y);
		}
	}
};

// A df beyond this is its limit: the df's chi-square over the df differs
// from 1 by about sqrt(2 / df) < 1e-20, which no tail that a double can
// hold sees.
const double R_DF_LIMIT = 1.0e40;

} // namespace

void cumf(double* f, double* dfn, double* dfd, double* cum, double* ccum) {
	if (_anyNaN({*f, *dfn, *dfd})) return _setTails(cum, ccum, R_NAN);
	if (*f <= 0.0) return _setTails(cum, ccum, 0.0);
	// Infinite degrees of freedom: both give the point mass at 1, one of them
	// the chi-square of the other over its df.
	if (*dfn > R_DF_LIMIT && *dfd > R_DF_LIMIT) return _setTails(cum, ccum, (*f < 1.0) ? 0.0 : (*f == 1.0) ? 0.5 : 1.0);
	if (*f == INFINITY) return _setTails(cum, ccum, 1.0);
	if (*dfd > R_DF_LIMIT) {
		double chi = *f * *dfn;
		return cumchi(&chi, dfn, cum, ccum);
	}
	if (*dfn > R_DF_LIMIT) {
		double chi = *dfd / *f;
		return cumchi(&chi, dfd, ccum, cum);
	}
	double prod = *dfn * *f, dsum = *dfd + prod;
	// Compute the smaller of xx and yy directly, the other as its complement.
	double xx = *dfd / dsum, yy;
	if (xx > 0.5) {
		yy = prod / dsum;
		xx = 1.0 - yy;
	} else {
		yy = 1.0 - xx;
	}
	double T1 = *dfd * 0.5, T2 = *dfn * 0.5;
	// A ratio that leaves the normal doubles (DFN F past 1e300 times DFD, or
	// below 1e-300 of it): the beta tails on the log scale.
	if (!(std::fmin(xx, yy) >= 1.0e-300) || std::isinf(prod)) {
		FRatios r(*f, *dfn, *dfd);
		double  lL, lU;
		dcdf::logBetaTails(T1, T2, r.y, r.x, r.R_logY, r.R_logX, &lL, &lU);
		*ccum = std::exp(lL);
		*cum  = std::exp(lU);
		return;
	}
	int32_t ierr;
	bratio(&T1, &T2, &xx, &yy, ccum, cum, &ierr);
}

namespace dcdf {

namespace {

// The continued fraction of I_x(a, b) / g(a) (Numerical Recipes' betacf,
// modified Lentz), for x below (a + 1) / (a + b + 2).
double _betaFraction(double a, double b, double x) {
	const double  R_tiny = 1.0e-300;
	const int32_t N_max  = 10000000;
	auto          guard  = [&](double v) { return (std::fabs(v) < R_tiny) ? R_tiny : v; };
	double        qab = a + b, qap = a + 1.0, qam = a - 1.0;
	double        c = 1.0, d = 1.0 / guard(1.0 - qab * x / qap), h = d;
	for (int32_t m = 1; m <= N_max; m++) {
		double m2 = 2.0 * m;
		double aa = (double)m * (b - m) * x / ((qam + m2) * (a + m2));
		d         = 1.0 / guard(1.0 + aa * d);
		c         = guard(1.0 + aa / c);
		h *= d * c;
		aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
		d  = 1.0 / guard(1.0 + aa * d);
		c  = guard(1.0 + aa / c);
		double dl = d * c;
		h *= dl;
		if (std::fabs(dl - 1.0) <= 1.0e-15) return h;
	}
	return R_NAN;
}

} // namespace

double logBetaStep(double a, double b, double R_logX, double R_logY) {
	// Both shapes large: the binomial density's deviance form, free of the
	// cancellation between a log x + b log y and log B(a, b).
	if (a >= 10.0 && b >= 10.0) {
		double x = std::exp(R_logX), y = std::exp(R_logY);
		if (x >= 1.0e-280 && y >= 1.0e-280) {
			double v = dbinom_raw(a, a + b, x, y, 1) + std::log(b / (a + b));
			if (std::isfinite(v)) return v;
		}
	}
	return a * R_logX + b * R_logY - std::log(a) - betaln(&a, &b);
}

void logBetaTails(double a, double b, double x, double y, double R_logX, double R_logY, double* lL, double* lU) {
	const double R_small = 1.0e-305;
	double       w = 0.0, w1 = 1.0;
	*lL = *lU = R_NAN;
	// A vanishing shape whose own variable lies below the doubles (the F at
	// DFD = 1e-300 and F = 1e131): I_y(b, a) = exp(b (log y + psi(a) + gamma))
	// to within b and y, and the same with the roles exchanged.
	const double R_euler = 0.57721566490153286;
	if (b < 1.0e-10 && y < 1.0e-310) {
		*lU = b * (R_logY + psi(&a) + R_euler);
		*lL = std::log(-std::expm1(*lU));
		return;
	}
	if (a < 1.0e-10 && x < 1.0e-310) {
		*lL = a * (R_logX + psi(&b) + R_euler);
		*lU = std::log(-std::expm1(*lL));
		return;
	}
	// bratio where x and y keep their digits (not deep among the subnormal
	// numbers).
	if (x >= 1.0e-310 && y >= 1.0e-310) {
		int32_t ierr = 0;
		bratio(&a, &b, &x, &y, &w, &w1, &ierr);
		if (ierr != 0) return;
		*lL = std::log(w);
		*lU = std::log(w1);
		if (w >= R_small && w1 >= R_small) return;
	}
	// A tail below the smallest normal doubles, or x or y there: the leading
	// factor on the log scale times the continued fraction of the side
	// where it converges.
	if (x < (a + 1.0) / (a + b + 2.0)) {
		if (!(w1 >= R_small) || w < R_small) {
			*lL = logBetaStep(a, b, R_logX, R_logY) + std::log(_betaFraction(a, b, x));
			*lU = std::log(-std::expm1(*lL));
		}
	} else if (!(w >= R_small) || w1 < R_small) {
		*lU = logBetaStep(b, a, R_logY, R_logX) + std::log(_betaFraction(b, a, y));
		*lL = std::log(-std::expm1(*lU));
	}
}

} // namespace dcdf

namespace {

// The non-central F's central tails: beta ratios I_x(a, b) at
// x = DFN F / (DFD + DFN F), b = DFD / 2.
struct BetaFamily {
	double b, x, y, R_logX, R_logY;
	void   logTails(double a, double* lL, double* lU) const { dcdf::logBetaTails(a, b, x, y, R_logX, R_logY, lL, lU); }
	double logG(double a) const { return dcdf::logBetaStep(a, b, R_logX, R_logY); }
	double logRho(double a) const { return R_logX + std::log((a + b) / (a + 1.0)); }
};

} // namespace

void cumfnc(double* f, double* dfn, double* dfd, double* pnonc, double* cum, double* ccum) {
	if (_anyNaN({*f, *dfn, *dfd, *pnonc})) return _setTails(cum, ccum, R_NAN);
	if (*f <= 0.0) return _setTails(cum, ccum, 0.0);
	if (*f == INFINITY) return _setTails(cum, ccum, 1.0);
	// An infinite non-centrality moves all the mass to +infinity.
	if (*pnonc == INFINITY) return _setTails(cum, ccum, 0.0);
	// The Poisson index stays a 32-bit integer: refuse what it cannot hold.
	if (!(*pnonc / 2.0 < 2147483647.0)) return _setTails(cum, ccum, R_NAN);
	if (*pnonc < 1.0e-10) return cumf(f, dfn, dfd, cum, ccum);
	if (*dfn > R_DF_LIMIT) {
		double R_inf = INFINITY;
		return cumf(f, &R_inf, dfd, cum, ccum);
	}
	if (*dfd > R_DF_LIMIT) {
		double chi = *f * *dfn;
		return cumchn(&chi, dfn, pnonc, cum, ccum);
	}
	const FRatios r(*f, *dfn, *dfd);
	BetaFamily    fam{*dfd / 2.0, r.x, r.y, r.R_logX, r.R_logY};
	dcdf::poissonMixture(*pnonc / 2.0, *dfn / 2.0, fam, cum, ccum);
}

namespace {

// a = I_xx(df/2, 1/2) and oma = 1 - a with xx = df / (df + t^2), without
// forming t^2 where it would overflow.  Where xx < 1e-100 (|t| > 1e50
// sqrt(df)), the leading term of the series, xx^(df/2) / ((df/2) B(df/2, 1/2)),
// on the log scale: its relative error is of the order of xx, and xx itself
// may lie far below the smallest double (t = 4e268 at df = 0.01).
void _tBetaTails(double t, double df, double* a, double* oma) {
	double R_half = 0.5 * df, R_b = 0.5, R_at = std::fabs(t);
	if (R_at > 1.0e50 * std::sqrt(df)) {
		double R_loga = R_half * (std::log(df) - 2.0 * std::log(R_at)) - std::log(R_half) - betaln(&R_half, &R_b);
		*a            = std::exp(R_loga);
		*oma          = -rexp(&R_loga);
		return;
	}
	double tt = t * t, dfptt = df + tt, xx, yy;
	if (std::isinf(dfptt)) {
		// df near the largest double: the same ratios in units of df.
		double u2 = (t / std::sqrt(df)) * (t / std::sqrt(df));
		xx        = 1.0 / (1.0 + u2);
		yy        = u2 / (1.0 + u2);
	} else {
		xx = df / dfptt;
		yy = tt / dfptt;
	}
	cumbet(&xx, &yy, &R_half, &R_b, a, oma);
}

} // namespace

void cumt(double* t, double* df, double* cum, double* ccum) {
	if (_anyNaN({*t, *df})) return _setTails(cum, ccum, R_NAN);
	// Infinite degrees of freedom: the standard normal.
	if (*df == INFINITY) return cumnor(t, cum, ccum);
	double a, oma;
	_tBetaTails(*t, *df, &a, &oma);
	if (*t <= 0.0) {
		*cum  = 0.5 * a;
		*ccum = oma + *cum;
	} else {
		*ccum = 0.5 * a;
		*cum  = oma + *ccum;
	}
}

void cumpoi(double* s, double* xlam, double* cum, double* ccum) {
	if (_anyNaN({*s, *xlam})) return _setTails(cum, ccum, R_NAN);
	if (*s == INFINITY) return _setTails(cum, ccum, 1.0);
	double df = 2.0 * (*s + 1.0), chi = 2.0 * *xlam;
	cumchi(&chi, &df, ccum, cum);
}

// ---------------------------------------------------------------------------
// Argument checks shared by the inverting routines
// ---------------------------------------------------------------------------

namespace {

bool _badWhich(const int32_t* which, int32_t N_modes, int32_t* status, double* bound) {
	if (*which >= 1 && *which <= N_modes) return false;
	*bound  = (*which < 1) ? 1.0 : (double)N_modes;
	*status = -1;
	return true;
}

// Argument N_arg outside [lo, hi] (lo excluded when B_loOpen): status -N_arg,
// bound the edge it crossed; a NaN is refused with bound NaN.
bool _outside(double v, double lo, double hi, bool B_loOpen, int32_t N_arg, int32_t* status, double* bound) {
	if (dcdf::nanArgument(v, N_arg, status, bound)) return true;
	bool B_below = B_loOpen ? v <= lo : v < lo;
	if (!B_below && !(v > hi)) return false;
	*bound  = B_below ? lo : hi;
	*status = -N_arg;
	return true;
}

// A pair that must sum to 1 (P and Q: status 3; X and Y, PR and OMPR: 4).
bool _badSum(double u, double v, int32_t N_status, int32_t* status, double* bound) {
	int32_t K1  = 1;
	double  sum = u + v;
	if (!(std::fabs(sum - 0.5 - 0.5) > 3.0 * spmpar(&K1))) return false;
	*bound  = (sum < 0.0) ? 0.0 : 1.0;
	*status = N_status;
	return true;
}

// A probability pair (X and Y, PR and OMPR; arguments N_arg and N_arg + 1)
// in [0, 1], unless N_pairMode, the mode that finds it, is the one asked for.
bool _badPair(int32_t which, int32_t N_pairMode, double u, double v, int32_t N_arg, int32_t* status,
              double* bound) {
	return which != N_pairMode &&
	       (_outside(u, 0.0, 1.0, false, N_arg, status, bound) || _outside(v, 0.0, 1.0, false, N_arg + 1, status, bound));
}

// The refusal of the binomial and negative binomial routines (modes 1 P and
// Q, 2 S, 3 XN, 4 PR and OMPR).
void _refusedTrials(int32_t which, const double* bound, double* p, double* q, double* s, double* xn, double* pr,
                    double* ompr) {
	double* Xa_unknown[4][2] = {{p, q}, {s, nullptr}, {xn, nullptr}, {pr, ompr}};
	dcdf::refused(bound, Xa_unknown[which - 1][0], Xa_unknown[which - 1][1]);
}

// P in [0, 1] and Q in [0, 1] (B_qOpen: (0, 1]) for the modes that read them.
bool _badPQ(int32_t which, double p, double q, bool B_qOpen, int32_t* status, double* bound) {
	if (which == 1) return false;
	return _outside(p, 0.0, 1.0, false, 2, status, bound) || _outside(q, 0.0, 1.0, B_qOpen, 3, status, bound);
}

// The search target on the smaller tail: cum - P when P <= Q, else ccum - Q.
struct SmallerTail {
	bool   B_onP;
	double R_p, R_q;
	SmallerTail(double p, double q) : B_onP(p <= q), R_p(p), R_q(q) {}
	double operator()(double cum, double ccum) const { return B_onP ? cum - R_p : ccum - R_q; }
};

} // namespace

// ---------------------------------------------------------------------------
// Inverting routines
// ---------------------------------------------------------------------------

void cdfbet(int32_t* which, double* p, double* q, double* x, double* y, double* a, double* b, int32_t* status,
            double* bound) {
	if (_badWhich(which, 4, status, bound)) return;
	auto B_bad = [&]() {
		return _badPQ(*which, *p, *q, false, status, bound) || _badPair(*which, 2, *x, *y, 4, status, bound) ||
		       (*which != 3 && _outside(*a, 0.0, INFINITY, true, 6, status, bound)) ||
		       (*which != 4 && _outside(*b, 0.0, INFINITY, true, 7, status, bound)) ||
		       (*which != 1 && _badSum(*p, *q, 3, status, bound)) || (*which != 2 && _badSum(*x, *y, 4, status, bound));
	};
	if (B_bad()) {
		double* Xa_unknown[4][2] = {{p, q}, {x, y}, {a, nullptr}, {b, nullptr}};
		return dcdf::refused(bound, Xa_unknown[*which - 1][0], Xa_unknown[*which - 1][1]);
	}
	if (*which == 1) {
		cumbet(x, y, a, b, p, q);
		*status = 0;
		return;
	}
	SmallerTail target(*p, *q);
	auto        fx = [&](double* f) {
        double cum, ccum;
        cumbet(x, y, a, b, &cum, &ccum);
        *f = target(cum, ccum);
        return true;
	};
	if (*which == 2) return dcdf::searchPair(x, y, status, bound, fx);
	dcdf::searchUnknown((*which == 3) ? a : b, 5.0, R_ZERO, R_INF, R_ZERO, status, bound, fx);
}

void cdfbin(int32_t* which, double* p, double* q, double* s, double* xn, double* pr, double* ompr,
            int32_t* status, double* bound) {
	if (_badWhich(which, 4, status, bound)) return;
	auto B_bad = [&]() {
		return _badPQ(*which, *p, *q, false, status, bound) ||
		       (*which != 3 && _outside(*xn, 0.0, INFINITY, true, 5, status, bound)) ||
		       // S may exceed XN only when XN is the unknown.
		       (*which != 2 && _outside(*s, 0.0, (*which == 3) ? INFINITY : *xn, false, 4, status, bound)) ||
		       _badPair(*which, 4, *pr, *ompr, 6, status, bound) || (*which != 1 && _badSum(*p, *q, 3, status, bound)) ||
		       (*which != 4 && _badSum(*pr, *ompr, 4, status, bound));
	};
	if (B_bad()) return _refusedTrials(*which, bound, p, q, s, xn, pr, ompr);
	if (*which == 1) {
		cumbin(s, xn, pr, ompr, p, q);
		*status = 0;
		return;
	}
	SmallerTail target(*p, *q);
	auto        fx = [&](double* f) {
        double cum, ccum;
        cumbin(s, xn, pr, ompr, &cum, &ccum);
        *f = target(cum, ccum);
        return true;
	};
	// S starts at 5, or at XN when XN is smaller (the search's start is
	// kept inside its range).
	if (*which == 2)
		dcdf::searchUnknown(s, 5.0, 0.0, *xn, 0.0, status, bound, fx);
	else if (*which == 3)
		dcdf::searchUnknown(xn, 5.0, R_ZERO, R_INF, R_ZERO, status, bound, fx);
	else
		dcdf::searchPair(pr, ompr, status, bound, fx);
}

void cdff(int32_t* which, double* p, double* q, double* f, double* dfn, double* dfd, int32_t* status,
          double* bound) {
	if (_badWhich(which, 4, status, bound)) return;
	double* unknown = (*which == 2) ? f : (*which == 3) ? dfn : dfd;
	if (_badPQ(*which, *p, *q, true, status, bound) ||
	    (*which != 2 && _outside(*f, 0.0, INFINITY, false, 4, status, bound)) ||
	    (*which != 3 && _outside(*dfn, 0.0, INFINITY, true, 5, status, bound)) ||
	    (*which != 4 && _outside(*dfd, 0.0, INFINITY, true, 6, status, bound)) ||
	    (*which != 1 && _badSum(*p, *q, 3, status, bound)))
		return (*which == 1) ? dcdf::refused(bound, p, q) : dcdf::refused(bound, unknown);
	if (*which == 1) {
		cumf(f, dfn, dfd, p, q);
		*status = 0;
		return;
	}
	SmallerTail target(*p, *q);
	double      lo = (*which == 2) ? 0.0 : R_ZERO;
	dcdf::searchUnknown(unknown, 5.0, lo, R_INF, lo, status, bound, [&](double* fx) {
		double cum, ccum;
		cumf(f, dfn, dfd, &cum, &ccum);
		*fx = target(cum, ccum);
		return true;
	});
}

void cdffnc(int32_t* which, double* p, double* q, double* f, double* dfn, double* dfd, double* pnonc,
            int32_t* status, double* bound) {
	const double one = 1.0 - 1.0e-16;
	if (_badWhich(which, 5, status, bound)) return;
	double* Xa_unknown[5] = {p, f, dfn, dfd, pnonc};
	if ((*which != 1 && _outside(*p, 0.0, one, false, 2, status, bound)) ||
	    (*which != 2 && _outside(*f, 0.0, INFINITY, false, 4, status, bound)) ||
	    (*which != 3 && _outside(*dfn, 0.0, INFINITY, true, 5, status, bound)) ||
	    (*which != 4 && _outside(*dfd, 0.0, INFINITY, true, 6, status, bound)) ||
	    (*which != 5 && _outside(*pnonc, 0.0, INFINITY, false, 7, status, bound)))
		return dcdf::refused(bound, Xa_unknown[*which - 1], (*which == 1) ? q : nullptr);
	if (*which == 1) {
		cumfnc(f, dfn, dfd, pnonc, p, q);
		*status = 0;
		return;
	}
	double lo = (*which == 3 || *which == 4) ? R_ZERO : 0.0;
	double hi = (*which == 5) ? 1.0e4 : R_INF;
	dcdf::searchUnknown(Xa_unknown[*which - 1], 5.0, lo, hi, lo, status, bound, [&](double* fx) {
		double cum, ccum;
		cumfnc(f, dfn, dfd, pnonc, &cum, &ccum);
		*fx = dcdf::targetOfP(*p, cum, ccum);
		return true;
	});
}

void cdfgam(int32_t* which, double* p, double* q, double* x, double* shape, double* scale, int32_t* status,
            double* bound) {
	if (_badWhich(which, 4, status, bound)) return;
	double* Xa_unknown[4] = {p, x, shape, scale};
	if (_badPQ(*which, *p, *q, true, status, bound) ||
	    (*which != 2 && _outside(*x, 0.0, INFINITY, false, 4, status, bound)) ||
	    (*which != 3 && _outside(*shape, 0.0, INFINITY, true, 5, status, bound)) ||
	    (*which != 4 && _outside(*scale, 0.0, INFINITY, true, 6, status, bound)) ||
	    (*which != 1 && _badSum(*p, *q, 3, status, bound)))
		return dcdf::refused(bound, Xa_unknown[*which - 1], (*which == 1) ? q : nullptr);
	// SCALE is a rate: the gamma variable is X * SCALE (0 at X = 0, whatever
	// the rate).
	double xscale = (*which == 2 || *which == 4 || *x == 0.0) ? 0.0 : *x * *scale;
	if (*which == 1) {
		cumgam(&xscale, shape, p, q);
		*status = 0;
		return;
	}
	if (*which == 2 || *which == 4) {
		double  xx, start = -1.0;
		int32_t ierr;
		gaminv(shape, &xx, &start, p, q, &ierr);
		if (ierr < 0) {
			*status = 10;
			return;
		}
		if (*which == 2)
			*x = xx / *scale;
		else
			*scale = xx / *x;
		*status = 0;
		return;
	}
	SmallerTail target(*p, *q);
	dcdf::searchUnknown(shape, 5.0, R_ZERO, R_INF, R_ZERO, status, bound, [&](double* fx) {
		double cum, ccum;
		cumgam(&xscale, shape, &cum, &ccum);
		*fx = target(cum, ccum);
		// gratio's error return (2) shows as a cumulative value above 1.5.
		return !((target.B_onP ? cum : ccum) > 1.5);
	});
}

void cdfnbn(int32_t* which, double* p, double* q, double* s, double* xn, double* pr, double* ompr,
            int32_t* status, double* bound) {
	if (_badWhich(which, 4, status, bound)) return;
	auto B_bad = [&]() {
		return _badPQ(*which, *p, *q, true, status, bound) ||
		       (*which != 2 && _outside(*s, 0.0, INFINITY, false, 4, status, bound)) ||
		       (*which != 3 && _outside(*xn, 0.0, INFINITY, false, 5, status, bound)) ||
		       _badPair(*which, 4, *pr, *ompr, 6, status, bound) || (*which != 1 && _badSum(*p, *q, 3, status, bound)) ||
		       (*which != 4 && _badSum(*pr, *ompr, 4, status, bound));
	};
	if (B_bad()) return _refusedTrials(*which, bound, p, q, s, xn, pr, ompr);
	if (*which == 1) {
		cumnbn(s, xn, pr, ompr, p, q);
		*status = 0;
		return;
	}
	SmallerTail target(*p, *q);
	auto        fx = [&](double* f) {
        double cum, ccum;
        cumnbn(s, xn, pr, ompr, &cum, &ccum);
        *f = target(cum, ccum);
        return true;
	};
	if (*which == 2 || *which == 3)
		dcdf::searchUnknown((*which == 2) ? s : xn, 5.0, 0.0, R_INF, 0.0, status, bound, fx);
	else
		dcdf::searchPair(pr, ompr, status, bound, fx);
}

void cdfnor(int32_t* which, double* p, double* q, double* x, double* mean, double* sd, int32_t* status,
            double* bound) {
	*status = 0;
	if (_badWhich(which, 4, status, bound)) return;
	double* Xa_unknown[4] = {p, x, mean, sd};
	// X and MEAN have no range; they are refused only when NaN.
	if ((*which != 1 &&
	     (_outside(*p, 0.0, 1.0, true, 2, status, bound) || _outside(*q, 0.0, 1.0, true, 3, status, bound) ||
	      _badSum(*p, *q, 3, status, bound))) ||
	    (*which != 4 && _outside(*sd, 0.0, INFINITY, true, 6, status, bound)) ||
	    (*which != 2 && dcdf::nanArgument(*x, 4, status, bound)) || (*which != 3 && dcdf::nanArgument(*mean, 5, status, bound)))
		return dcdf::refused(bound, Xa_unknown[*which - 1], (*which == 1) ? q : nullptr);
	if (*which == 1) {
		// X and MEAN infinite alike (or both X - MEAN and SD infinite) leave
		// the standardised value undefined: refused with X.
		double z = (*x - *mean) / *sd;
		if (dcdf::nanArgument(z, 4, status, bound)) return dcdf::refused(bound, p, q);
		cumnor(&z, p, q);
		return;
	}
	double z = dinvnr(p, q);
	if (*which == 2) {
		*x = *sd * z + *mean;
	} else if (*which == 3) {
		*mean = *x - *sd * z;
	} else {
		// No standard deviation reaches P when z is 0 (P = 1/2) or when X lies
		// on the wrong side of MEAN: report it instead of an SD out of range.
		double R_sd = (*x - *mean) / z;
		if (z == 0.0 || !(R_sd > 0.0 && std::isfinite(R_sd))) {
			*status = 1;
			*bound  = 0.0;
			return;
		}
		*sd = R_sd;
	}
}

void cdfpoi(int32_t* which, double* p, double* q, double* s, double* xlam, int32_t* status, double* bound) {
	if (_badWhich(which, 3, status, bound)) return;
	double* Xa_unknown[3] = {p, s, xlam};
	if (_badPQ(*which, *p, *q, true, status, bound) ||
	    (*which != 2 && _outside(*s, 0.0, INFINITY, false, 4, status, bound)) ||
	    (*which != 3 && _outside(*xlam, 0.0, INFINITY, false, 5, status, bound)) ||
	    (*which != 1 && _badSum(*p, *q, 3, status, bound)))
		return dcdf::refused(bound, Xa_unknown[*which - 1], (*which == 1) ? q : nullptr);
	if (*which == 1) {
		cumpoi(s, xlam, p, q);
		*status = 0;
		return;
	}
	SmallerTail target(*p, *q);
	dcdf::searchUnknown((*which == 2) ? s : xlam, 5.0, 0.0, R_INF, 0.0, status, bound, [&](double* fx) {
		double cum, ccum;
		cumpoi(s, xlam, &cum, &ccum);
		*fx = target(cum, ccum);
		return true;
	});
}

void cdft(int32_t* which, double* p, double* q, double* t, double* df, int32_t* status, double* bound) {
	const double maxdf = 1.0e10;
	if (_badWhich(which, 3, status, bound)) return;
	double* Xa_unknown[3] = {p, t, df};
	// T has no range; it is refused only when NaN.
	if ((*which != 1 &&
	     (_outside(*p, 0.0, 1.0, true, 2, status, bound) || _outside(*q, 0.0, 1.0, true, 3, status, bound))) ||
	    (*which != 3 && _outside(*df, 0.0, INFINITY, true, 5, status, bound)) ||
	    (*which != 1 && _badSum(*p, *q, 3, status, bound)) || (*which != 2 && dcdf::nanArgument(*t, 4, status, bound)))
		return dcdf::refused(bound, Xa_unknown[*which - 1], (*which == 1) ? q : nullptr);
	if (*which == 1) {
		cumt(t, df, p, q);
		*status = 0;
		return;
	}
	SmallerTail target(*p, *q);
	auto        fx = [&](double* f) {
        double cum, ccum;
        cumt(t, df, &cum, &ccum);
        *f = target(cum, ccum);
        return true;
	};
	// For df near 0 the start from the series in 1/df overflows: the search
	// starts at the median instead.  There the tails at -1e300 and 1e300 are
	// both 1/2 in double, so the side of a failed search comes from the known
	// direction of the target.
	if (*which == 2) {
		double R_start = dt1(p, q, df);
		if (!std::isfinite(R_start)) R_start = 0.0;
		dcdf::searchUnknown(t, R_start, -R_INF, R_INF, -R_INF, status, bound, fx, target.B_onP ? 1 : -1);
	}
	else
		dcdf::searchUnknown(df, 5.0, R_ZERO, maxdf, R_ZERO, status, bound, fx);
}
