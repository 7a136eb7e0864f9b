// Distribution routines of the DCDFLIB port other than the chi-square: beta,
// binomial, F, non-central F, gamma, negative binomial, normal, Poisson and
// Student t, each as a cumulative routine and an inverting routine.
#include <cmath>
#include <limits>

#include "stat/dcdf_search.h"
#include "stat/dcdflib.h"

using dcdf::R_INF;
using dcdf::R_ZERO;

// ---------------------------------------------------------------------------
// Cumulative routines
// ---------------------------------------------------------------------------

void cumbet(double* x, double* y, double* a, double* b, double* cum, double* ccum) {
	if (*x <= 0.0) {
		*cum  = 0.0;
		*ccum = 1.0;
		return;
	}
	if (*y <= 0.0) {
		*cum  = 1.0;
		*ccum = 0.0;
		return;
	}
	int32_t ierr;
	bratio(a, b, x, y, cum, ccum, &ierr);
}

void cumbin(double* s, double* xn, double* pr, double* ompr, double* cum, double* ccum) {
	if (!(*s < *xn)) {
		*cum  = 1.0;
		*ccum = 0.0;
		return;
	}
	// P(S <= s) = 1 - I_pr(s + 1, xn - s)  (A&S 26.5.24)
	double T1 = *s + 1.0, T2 = *xn - *s;
	cumbet(pr, ompr, &T1, &T2, ccum, cum);
}

void cumnbn(double* s, double* xn, double* pr, double* ompr, double* cum, double* ccum) {
	double T1 = *s + 1.0;
	cumbet(pr, ompr, xn, &T1, cum, ccum);
}

void cumf(double* f, double* dfn, double* dfd, double* cum, double* ccum) {
	if (*f <= 0.0) {
		*cum  = 0.0;
		*ccum = 1.0;
		return;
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
	double  T1 = *dfd * 0.5, T2 = *dfn * 0.5;
	int32_t ierr;
	bratio(&T1, &T2, &xx, &yy, ccum, cum, &ierr);
}

namespace {

// Backward half of the non-central F sum (terms below the central one).
double _fncBackward(double sum, double centwt, double betdn, double adn, double b, double xx, double yy,
                    double xnonc, int32_t icent) {
	const double eps    = 1.0e-4;
	double       T4     = adn + b, T5 = adn + 1.0, B = b;
	double       dnterm = std::exp(alngam(&T4) - alngam(&T5) - alngam(&B) + adn * std::log(xx) + b * std::log(yy));
	double       xmult  = centwt;
	int32_t      i      = icent;
	while (!(sum < 1.0e-20 || xmult * betdn < eps * sum) && i > 0) {
		xmult *= ((double)i / xnonc);
		i -= 1;
		adn -= 1.0;
		dnterm = (adn + 1.0) / ((adn + b) * xx) * dnterm;
		betdn += dnterm;
		sum += (xmult * betdn);
	}
	return sum;
}

// Forward half: terms above the central one, until they are negligible.
double _fncForward(double sum, double centwt, double betup, double aup, double b, double xx, double yy,
                   double xnonc, int32_t icent) {
	const double eps = 1.0e-4;
	double       B = b, lead = (aup - 1.0) * std::log(xx) + b * std::log(yy) - alngam(&aup) - alngam(&B);
	double       T6 = aup - 1.0 + b;
	// Gamma(aup - 1 + b) is left out where its argument is 0.
	double  upterm = std::exp((T6 == 0.0) ? lead : alngam(&T6) + lead);
	double  xmult  = centwt;
	int32_t i      = icent + 1;
	do {
		xmult *= (xnonc / (double)i);
		i += 1;
		aup += 1.0;
		upterm = (aup + b - 2.0) * xx / (aup - 1.0) * upterm;
		betup -= upterm;
		sum += (xmult * betup);
	} while (!(sum < 1.0e-20 || xmult * betup < eps * sum));
	return sum;
}

} // namespace

void cumfnc(double* f, double* dfn, double* dfd, double* pnonc, double* cum, double* ccum) {
	// A NaN would keep the unbounded forward sum from ever meeting its stop
	// test, and the central index is a 32-bit integer: both give NaN tails.
	if (std::isnan(*f) || std::isnan(*dfn) || std::isnan(*dfd) || std::isnan(*pnonc) ||
	    !(*pnonc / 2.0 < 2147483647.0)) {
		*cum = *ccum = std::numeric_limits<double>::quiet_NaN();
		return;
	}
	if (*f <= 0.0) {
		*cum  = 0.0;
		*ccum = 1.0;
		return;
	}
	if (*pnonc < 1.0e-10) {
		cumf(f, dfn, dfd, cum, ccum);
		return;
	}
	double  xnonc = *pnonc / 2.0;
	int32_t icent = fifidint(xnonc);
	if (icent == 0) icent = 1;
	double T1     = (double)(icent + 1);
	double centwt = std::exp(-xnonc + (double)icent * std::log(xnonc) - alngam(&T1));
	double prod = *dfn * *f, dsum = *dfd + prod;
	double yy = *dfd / dsum, xx;
	if (yy > 0.5) {
		xx = prod / dsum;
		yy = 1.0 - xx;
	} else {
		xx = 1.0 - yy;
	}
	double  adn = *dfn / 2.0 + (double)icent, b = *dfd / 2.0;
	double  betdn, dummy;
	int32_t ierr;
	bratio(&adn, &b, &xx, &yy, &betdn, &dummy, &ierr);
	double sum = centwt * betdn;
	sum        = _fncBackward(sum, centwt, betdn, adn, b, xx, yy, xnonc, icent);
	sum        = _fncForward(sum, centwt, betdn, adn, b, xx, yy, xnonc, icent);
	*cum       = sum;
	*ccum      = 0.5 + (0.5 - *cum);
}

void cumt(double* t, double* df, double* cum, double* ccum) {
	double tt = *t * *t, dfptt = *df + tt;
	double xx = *df / dfptt, yy = tt / dfptt;
	double T1 = 0.5 * *df, half = 0.5, a, oma;
	cumbet(&xx, &yy, &T1, &half, &a, &oma);
	if (*t <= 0.0) {
		*cum  = 0.5 * a;
		*ccum = oma + *cum;
	} else {
		*ccum = 0.5 * a;
		*cum  = oma + *ccum;
	}
}

void cumpoi(double* s, double* xlam, double* cum, double* ccum) {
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
// bound the edge it crossed.  A NaN passes, as in the published checks.
bool _outside(double v, double lo, double hi, bool B_loOpen, int32_t N_arg, int32_t* status, double* bound) {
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
	if (_badWhich(which, 4, status, bound) || _badPQ(*which, *p, *q, false, status, bound)) return;
	if (*which != 2 &&
	    (_outside(*x, 0.0, 1.0, false, 4, status, bound) || _outside(*y, 0.0, 1.0, false, 5, status, bound)))
		return;
	if (*which != 3 && _outside(*a, 0.0, INFINITY, true, 6, status, bound)) return;
	if (*which != 4 && _outside(*b, 0.0, INFINITY, true, 7, status, bound)) return;
	if (*which != 1 && _badSum(*p, *q, 3, status, bound)) return;
	if (*which != 2 && _badSum(*x, *y, 4, status, bound)) return;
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
	if (*which == 2) {
		if (target.B_onP)
			dcdf::searchPair(x, y, status, bound, fx);
		else
			dcdf::searchPair(y, x, status, bound, fx);
		return;
	}
	dcdf::searchUnknown((*which == 3) ? a : b, 5.0, R_ZERO, R_INF, R_ZERO, status, bound, fx);
}

void cdfbin(int32_t* which, double* p, double* q, double* s, double* xn, double* pr, double* ompr,
            int32_t* status, double* bound) {
	if (_badWhich(which, 4, status, bound) || _badPQ(*which, *p, *q, false, status, bound)) return;
	if (*which != 3 && _outside(*xn, 0.0, INFINITY, true, 5, status, bound)) return;
	// S may exceed XN only when XN is the unknown.
	if (*which != 2 && _outside(*s, 0.0, (*which == 3) ? INFINITY : *xn, false, 4, status, bound)) return;
	if (*which != 4 &&
	    (_outside(*pr, 0.0, 1.0, false, 6, status, bound) || _outside(*ompr, 0.0, 1.0, false, 7, status, bound)))
		return;
	if (*which != 1 && _badSum(*p, *q, 3, status, bound)) return;
	if (*which != 4 && _badSum(*pr, *ompr, 4, status, bound)) return;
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
	if (*which == 2)
		dcdf::searchUnknown(s, 5.0, 0.0, *xn, 0.0, status, bound, fx);
	else if (*which == 3)
		dcdf::searchUnknown(xn, 5.0, R_ZERO, R_INF, R_ZERO, status, bound, fx);
	else if (target.B_onP)
		dcdf::searchPair(pr, ompr, status, bound, fx);
	else
		dcdf::searchPair(ompr, pr, status, bound, fx);
}

void cdff(int32_t* which, double* p, double* q, double* f, double* dfn, double* dfd, int32_t* status,
          double* bound) {
	if (_badWhich(which, 4, status, bound) || _badPQ(*which, *p, *q, true, status, bound)) return;
	if (*which != 2 && _outside(*f, 0.0, INFINITY, false, 4, status, bound)) return;
	if (*which != 3 && _outside(*dfn, 0.0, INFINITY, true, 5, status, bound)) return;
	if (*which != 4 && _outside(*dfd, 0.0, INFINITY, true, 6, status, bound)) return;
	if (*which != 1 && _badSum(*p, *q, 3, status, bound)) return;
	if (*which == 1) {
		cumf(f, dfn, dfd, p, q);
		*status = 0;
		return;
	}
	SmallerTail target(*p, *q);
	double*     unknown = (*which == 2) ? f : (*which == 3) ? dfn : dfd;
	double      lo      = (*which == 2) ? 0.0 : R_ZERO;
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
	if (*which != 1 && _outside(*p, 0.0, one, false, 2, status, bound)) return;
	if (*which != 2 && _outside(*f, 0.0, INFINITY, false, 4, status, bound)) return;
	if (*which != 3 && _outside(*dfn, 0.0, INFINITY, true, 5, status, bound)) return;
	if (*which != 4 && _outside(*dfd, 0.0, INFINITY, true, 6, status, bound)) return;
	if (*which != 5 && _outside(*pnonc, 0.0, INFINITY, false, 7, status, bound)) return;
	if (*which == 1) {
		cumfnc(f, dfn, dfd, pnonc, p, q);
		*status = 0;
		return;
	}
	double* Xa_unknown[4] = {f, dfn, dfd, pnonc};
	double  lo            = (*which == 3 || *which == 4) ? R_ZERO : 0.0;
	double  hi            = (*which == 5) ? 1.0e4 : R_INF;
	dcdf::searchUnknown(Xa_unknown[*which - 2], 5.0, lo, hi, lo, status, bound, [&](double* fx) {
		double cum, ccum;
		cumfnc(f, dfn, dfd, pnonc, &cum, &ccum);
		*fx = cum - *p;
		return true;
	});
}

void cdfgam(int32_t* which, double* p, double* q, double* x, double* shape, double* scale, int32_t* status,
            double* bound) {
	if (_badWhich(which, 4, status, bound) || _badPQ(*which, *p, *q, true, status, bound)) return;
	if (*which != 2 && _outside(*x, 0.0, INFINITY, false, 4, status, bound)) return;
	if (*which != 3 && _outside(*shape, 0.0, INFINITY, true, 5, status, bound)) return;
	if (*which != 4 && _outside(*scale, 0.0, INFINITY, true, 6, status, bound)) return;
	if (*which != 1 && _badSum(*p, *q, 3, status, bound)) return;
	// SCALE is a rate: the gamma variable is X * SCALE.
	if (*which == 1) {
		double xscale = *x * *scale;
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
	double      xscale = *x * *scale;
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
	if (_badWhich(which, 4, status, bound) || _badPQ(*which, *p, *q, true, status, bound)) return;
	if (*which != 2 && _outside(*s, 0.0, INFINITY, false, 4, status, bound)) return;
	if (*which != 3 && _outside(*xn, 0.0, INFINITY, false, 5, status, bound)) return;
	if (*which != 4 &&
	    (_outside(*pr, 0.0, 1.0, false, 6, status, bound) || _outside(*ompr, 0.0, 1.0, false, 7, status, bound)))
		return;
	if (*which != 1 && _badSum(*p, *q, 3, status, bound)) return;
	if (*which != 4 && _badSum(*pr, *ompr, 4, status, bound)) return;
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
	else if (target.B_onP)
		dcdf::searchPair(pr, ompr, status, bound, fx);
	else
		dcdf::searchPair(ompr, pr, status, bound, fx);
}

void cdfnor(int32_t* which, double* p, double* q, double* x, double* mean, double* sd, int32_t* status,
            double* bound) {
	*status = 0;
	if (_badWhich(which, 4, status, bound)) return;
	if (*which != 1 &&
	    (_outside(*p, 0.0, 1.0, true, 2, status, bound) || _outside(*q, 0.0, 1.0, true, 3, status, bound) ||
	     _badSum(*p, *q, 3, status, bound)))
		return;
	if (*which != 4 && _outside(*sd, 0.0, INFINITY, true, 6, status, bound)) return;
	if (*which == 1) {
		double z = (*x - *mean) / *sd;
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
	if (_badWhich(which, 3, status, bound) || _badPQ(*which, *p, *q, true, status, bound)) return;
	if (*which != 2 && _outside(*s, 0.0, INFINITY, false, 4, status, bound)) return;
	if (*which != 3 && _outside(*xlam, 0.0, INFINITY, false, 5, status, bound)) return;
	if (*which != 1 && _badSum(*p, *q, 3, status, bound)) return;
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
	if (*which != 1 &&
	    (_outside(*p, 0.0, 1.0, true, 2, status, bound) || _outside(*q, 0.0, 1.0, true, 3, status, bound)))
		return;
	if (*which != 3 && _outside(*df, 0.0, INFINITY, true, 5, status, bound)) return;
	if (*which != 1 && _badSum(*p, *q, 3, status, bound)) return;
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
	if (*which == 2)
		dcdf::searchUnknown(t, dt1(p, q, df), -R_INF, R_INF, -R_INF, status, bound, fx);
	else
		dcdf::searchUnknown(df, 5.0, R_ZERO, maxdf, R_ZERO, status, bound, fx);
}
