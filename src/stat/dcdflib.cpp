// Numerical core of the DCDFLIB port: machine constants, the bracketing
// search and zero finder (reverse communication), gamma/beta/digamma helpers,
// error functions, elementary helpers and the normal distribution.
// The coefficient tables are those of the published library.
#include "stat/dcdflib.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "frame/common.h"

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

double fifdmax1(double a, double b) { return a < b ? b : a; }
// When either argument is NaN the comparison is false, so this returns b while fifdmax1 returns a.
double fifdmin1(double a, double b) { return a < b ? a : b; }
// Flips a when the two signs are strictly opposite. A zero in either place leaves a as it is, so
// fifdsign(1.0, 0.0) is 1.
double fifdsign(double a, double b) {
	if ((a > 0.0 && b < 0.0) || (a < 0.0 && b > 0.0)) return -a;
	return a;
}
// Truncates, but maps everything below 1 to 0, negatives included: 5.5 gives 5 and -3.7 gives 0.
// alngam and _gammaSmall depend on this to tell that no reduction step is due.
int32_t fifidint(double a) {
	if (a < 1.0) return 0;
	return (int32_t)a;
}
int32_t fifmod(int32_t a, int32_t b) { return a % b; }

// Horner evaluation of a[0] + a[1] x + ... + a[n-1] x^(n-1).
double devlpl(const double a[], int32_t* n, double* x) {
	// Starts from the highest coefficient, so *n must be at least 1. With a = {1, 2, 3} and x = 2
	// the term runs 3, 2 + 6 = 8, 1 + 16 = 17.
	double term = a[*n - 1];
	for (int32_t i = *n - 2; i >= 0; i--) term = a[i] + term * *x;
	return term;
}

// ---------------------------------------------------------------------------
// Machine constants (IEEE double)
// ---------------------------------------------------------------------------

int32_t ipmpar(int32_t* i) {
	// The index is 1-based. Entry 3 is the largest int32, 4 the floating-point base, 8 the number
	// of binary digits of a double, and 9 and 10 its smallest and largest exponents; these are the
	// entries read in this code.
	static const int32_t Na_imach[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
	return Na_imach[*i - 1];
}

// Index 1 or less gives the spacing of doubles at 1, 2^-52; 2 gives the smallest normal number,
// 2^-1022; higher values give the largest finite number.
double spmpar(int32_t* i) {
	int32_t K_base = 4, K_digits = 8, K_emin = 9, K_emax = 10;
	double  b      = ipmpar(&K_base);
	int32_t m      = ipmpar(&K_digits);
	if (*i <= 1) return std::pow(b, (double)(1 - m));
	if (*i == 2) {
		int32_t emin = ipmpar(&K_emin);
		double  binv = 1.0 / b;
		// Works three powers above the target, 2^-1019, and then divides by the base three times
		// to arrive at 2^-1022.
		double  w    = std::pow(b, (double)(emin + 2));
		return w * binv * binv * binv;
	}
	int32_t emax = ipmpar(&K_emax);
	double  bm1  = b - 1.0;
	double  z    = std::pow(b, (double)(m - 1));
	// w is (2^53 - 1) / 2^53, the largest fraction below 1. Scaling it by 2^1022 and then twice by
	// 2 reaches the largest double without forming 2^1024, which would overflow.
	double  w    = ((z - 1.0) * b + bm1) / (b * z);
	z            = std::pow(b, (double)(emax - 2));
	return w * z * b * b;
}

// Limits for the argument of exp: *l == 0 gives the largest that does not overflow, about 709.78,
// and other values give the most negative one whose result is still a normal number, about
// -708.39. The factor 0.99999 keeps both slightly inside the true limit.
double exparg(int32_t* l) {
	int32_t K_base = 4, K_emin = 9, K_emax = 10;
	int32_t b   = ipmpar(&K_base);
	double  lnb = 0.0;
	if (b == 2)
		lnb = 0.69314718055995;
	else if (b == 8)
		lnb = 2.0794415416798;
	else if (b == 16)
		lnb = 2.7725887222398;
	else
		lnb = std::log((double)b);
	if (*l == 0) return 0.99999 * ((double)ipmpar(&K_emax) * lnb);
	return 0.99999 * ((double)(ipmpar(&K_emin) - 1) * lnb);
}

// ---------------------------------------------------------------------------
// Bracketing search (E0000) and zero finder (E0001)
// ---------------------------------------------------------------------------

enum { SR_SMALL = 1, SR_BIG, SR_START, SR_UP, SR_DOWN, SR_ZERO };

// Stores the limits and step rules and clears the resume point. The next dinvr call must therefore
// come with *status at 0 or below; stepping with a positive status from here ends in the SYSERR
// branch.
void dstinv(SearchState* S, double* zsmall, double* zbig, double* zabsst, double* zrelst, double* zstpmu,
            double* zabsto, double* zrelto) {
	S->small    = *zsmall;
	S->big      = *zbig;
	S->absstp   = *zabsst;
	S->relstp   = *zrelst;
	S->stpmul   = *zstpmu;
	S->abstol   = *zabsto;
	S->reltol   = *zrelto;
	S->N_resume = 0;
}

// qleft is 1 when the search gave up at the lower limit and 0 at the upper one; qhi is 1 when f
// was still above zero there and 0 when it was below.
static void _searchFail(int32_t* status, uint32_t* qleft, uint32_t* qhi, uint32_t N_left, uint32_t N_hi) {
	*status = -1;
	*qleft  = N_left;
	*qhi    = N_hi;
}

// Hands the bracket [xlb, xub] to the zero finder and asks for its first point.
static void _searchStartZero(SearchState* S, int32_t* status, double* x, double* fx, uint32_t* qleft,
                             uint32_t* qhi) {
	// dstzr has to come first: it loads the bracket that dzror copies out on its opening call,
	// which is recognised by the zero status set in between.
	dstzr(&S->X_zero, &S->xlb, &S->xub, &S->abstol, &S->reltol);
	*status = 0;
	dzror(&S->X_zero, status, x, fx, &S->xlo, &S->xhi, qleft, qhi);
	// From here on dinvr passes each function value straight to the zero finder.
	S->N_resume = SR_ZERO;
	if (*status != 1) {
		*x      = S->xlo;
		*status = 0;
	}
}

// Finds x with f(x) = 0 for a monotone f without calling f itself. The caller sets *status to 0
// and *x to a guess, then for as long as *status comes back as 1 evaluates f at *x, stores it in
// *fx and calls again. The end is status 0 with the root in *x, or -1 with qleft and qhi telling
// where the search failed. Whatever must survive between calls lives in S.
void dinvr(SearchState* S, int32_t* status, double* x, double* fx, uint32_t* qleft, uint32_t* qhi) {
	if (*status <= 0) {
		// Written as a negated test so that a NaN guess or limit is caught as well.
		if (!(S->small <= *x && *x <= S->big)) haltMsg("E0000", " SMALL, X, BIG not monotone in INVR");
		// The guess is set aside because *x is used first to ask for f at both limits.
		S->xsave    = *x;
		*x          = S->small;
		S->N_resume = SR_SMALL;
		*status     = 1;
		return;
	}
	switch (S->N_resume) {
	case SR_SMALL:
		S->fsmall   = *fx;
		*x          = S->big;
		S->N_resume = SR_BIG;
		return;
	case SR_BIG:
		S->fbig  = *fx;
		// The two end values fix the direction of f for the rest of the search. Equal values count
		// as decreasing.
		S->qincr = S->fbig > S->fsmall;
		if (S->qincr) {
			// With f increasing, a positive value at the lower limit puts the root below small,
			// and a negative one at the upper limit puts it above big. The branch for decreasing f
			// mirrors this. A value of exactly zero at a limit passes.
			if (S->fsmall > 0.0) return _searchFail(status, qleft, qhi, 1, 1);
			if (S->fbig < 0.0) return _searchFail(status, qleft, qhi, 0, 0);
		} else {
			if (S->fsmall < 0.0) return _searchFail(status, qleft, qhi, 1, 0);
			if (S->fbig > 0.0) return _searchFail(status, qleft, qhi, 0, 1);
		}
		*x          = S->xsave;
		// The absolute step keeps the search moving when the guess is 0. With absstp 0.5, relstp
		// 0.5 and a guess of 5 the first step is 2.5.
		S->step     = fifdmax1(S->absstp, S->relstp * std::fabs(*x));
		S->N_resume = SR_START;
		return;
	case SR_START:
		S->yy = *fx;
		// The guess is already a root, so no bracket is needed.
		if (S->yy == 0.0) {
			*status = 0;
			*x      = S->xsave;
			return;
		}
		// The root lies above the guess when f is increasing and still negative, or decreasing and
		// still positive.
		S->qup = (S->qincr && S->yy < 0.0) || (!S->qincr && S->yy > 0.0);
		if (S->qup) {
			S->xlb      = S->xsave;
			// Clamping to big keeps the caller from being asked for f outside the allowed range;
			// the downward case clamps to small.
			S->xub      = fifdmin1(S->xlb + S->step, S->big);
			*x          = S->xub;
			S->N_resume = SR_UP;
		} else {
			S->xub      = S->xsave;
			S->xlb      = fifdmax1(S->xub - S->step, S->small);
			*x          = S->xlb;
			S->N_resume = SR_DOWN;
		}
		return;
	case SR_UP:
		S->yy   = *fx;
		// A zero at the new end counts as bracketed, since the zero finder accepts a zero at
		// either end.
		S->qbdd = (S->qincr && S->yy >= 0.0) || (!S->qincr && S->yy <= 0.0);
		S->qlim = S->xub >= S->big;
		if (!S->qbdd && !S->qlim) {
			// The bracket moves instead of widening: the old upper end, known to lie short of the
			// root, becomes the lower one. From 5 with step 2.5 and multiplier 5 the brackets are
			// [5, 7.5], [7.5, 20] and [20, 82.5].
			S->step *= S->stpmul;
			S->xlb = S->xub;
			S->xub = fifdmin1(S->xlb + S->step, S->big);
			*x     = S->xub;
			return;
		}
		// The sign at big was checked before the stepping began, so this is met when f now returns
		// something different there, or NaN.
		if (S->qlim && !S->qbdd) {
			_searchFail(status, qleft, qhi, 0, !S->qincr);
			*x = S->big;
			return;
		}
		return _searchStartZero(S, status, x, fx, qleft, qhi);
	// Mirror image of SR_UP: the lower end does the stepping and the sign tests are reversed.
	case SR_DOWN:
		S->yy   = *fx;
		S->qbdd = (S->qincr && S->yy <= 0.0) || (!S->qincr && S->yy >= 0.0);
		S->qlim = S->xlb <= S->small;
		if (!S->qbdd && !S->qlim) {
			S->step *= S->stpmul;
			// xub must take the old lower end before xlb is overwritten.
			S->xub = S->xlb;
			S->xlb = fifdmax1(S->xub - S->step, S->small);
			*x     = S->xlb;
			return;
		}
		if (S->qlim && !S->qbdd) {
			_searchFail(status, qleft, qhi, 1, S->qincr);
			*x = S->small;
			return;
		}
		return _searchStartZero(S, status, x, fx, qleft, qhi);
	case SR_ZERO:
		// While this leaves status at 1 the caller goes on evaluating f at *x. On a stop, xlo
		// becomes the answer.
		dzror(&S->X_zero, status, x, fx, &S->xlo, &S->xhi, qleft, qhi);
		if (*status != 1) {
			*x      = S->xlo;
			*status = 0;
		}
		return;
	default:
		haltMsg("E0000", "SYSERR : search stepped without set-up");
	}
}

// Combined entry to the search: entry 1 stores the settings through dstinv, other values advance
// it by one dinvr step. The pointers belonging to the other branch are not read. The z arguments
// stand in a different order here than in dstinv.
void E0000(SearchState* S, int32_t entry, int32_t* status, double* x, double* fx, uint32_t* qleft, uint32_t* qhi,
           double* zabsst, double* zabsto, double* zbig, double* zrelst, double* zrelto, double* zsmall,
           double* zstpmu) {
	if (entry == 1)
		dstinv(S, zsmall, zbig, zabsst, zrelst, zstpmu, zabsto, zrelto);
	else
		dinvr(S, status, x, fx, qleft, qhi);
}

// Loads the bracket and tolerances and clears the resume point; dzror must then be started with
// *status at 0 or below.
void dstzr(ZeroState* Z, double* zxlo, double* zxhi, double* zabstl, double* zreltl) {
	Z->xxlo     = *zxlo;
	Z->xxhi     = *zxhi;
	Z->abstol   = *zabstl;
	Z->reltol   = *zreltl;
	Z->N_resume = 0;
}

enum { ZR_FB = 1, ZR_FA, ZR_STEP };

// One pass of steps 6-9 of the algorithm of Bus and Dekker: either finishes
// (status 0 or -1) or asks for f at the new b.
static void _zeroIterate(ZeroState* Z, int32_t* status, double* x, double* xlo, double* xhi) {
	// Keeps b as the end with the smaller |f|, with c as the other end of the bracket. The old b
	// becomes both a and c, so the next interpolation runs between the two ends.
	if (std::fabs(Z->fc) < std::fabs(Z->fb)) {
		// When c equals a, that point is about to become b. Saving it as d too would make d - b
		// zero in the three-point formula below.
		if (Z->c != Z->a) {
			Z->d  = Z->a;
			Z->fd = Z->fa;
		}
		Z->a  = Z->b;
		Z->fa = Z->fb;
		*xlo  = Z->c;
		Z->b  = *xlo;
		Z->fb = Z->fc;
		Z->c  = Z->a;
		Z->fc = Z->fa;
	}
	// mb is half the bracket, so tol is halved to match: the loop stops once |c - b| is within the
	// larger of abstol and reltol * |xlo|. With reltol 1e-8 at xlo = 10, tol is 5e-8 and the final
	// bracket is at most 1e-7 wide.
	Z->tol = 0.5 * fifdmax1(Z->abstol, Z->reltol * std::fabs(*xlo));
	Z->m   = (Z->c + Z->b) * 0.5;
	Z->mb  = Z->m - Z->b;
	// The negated comparison also ends the iteration when mb is NaN.
	if (!(std::fabs(Z->mb) > Z->tol)) {
		*xhi        = Z->c;
		// Success needs the two ends to straddle zero, where a zero value counts as either sign.
		bool qrzero = (Z->fc >= 0.0 && Z->fb <= 0.0) || (Z->fc < 0.0 && Z->fb >= 0.0);
		*status     = qrzero ? 0 : -1;
		return;
	}
	// After more than three interpolation steps in a row on the same c, one bisection is forced so
	// that slow interpolation cannot stall the bracket.
	if (Z->ext > 3) {
		Z->w = Z->mb;
	} else {
		// tol takes the sign of mb, so that a minimal step from b goes into the bracket.
		Z->tol = fifdsign(Z->tol, Z->mb);
		// p / q is the correction to b. On the first pass just two points exist and it is the
		// secant step: b = 1 with f = -1 and a = 3 with f = 3 give p = 2, q = 4 and w = 0.5, so
		// the next point is 1.5.
		Z->p   = (Z->b - Z->a) * Z->fb;
		if (Z->first) {
			Z->q     = Z->fa - Z->fb;
			Z->first = 0;
		} else {
			// Later passes bring in the older point d through divided differences, which turns the
			// secant into a three-point rational interpolation.
			Z->fdb = (Z->fd - Z->fb) / (Z->d - Z->b);
			Z->fda = (Z->fd - Z->fa) / (Z->d - Z->a);
			Z->p   = Z->fda * Z->p;
			Z->q   = Z->fdb * Z->fa - Z->fda * Z->fb;
		}
		// With p made non-negative, the sign of q carries the direction. A step pointing away from
		// the midpoint makes mb * q negative, fails both tests below and becomes a bisection.
		if (Z->p < 0.0) {
			Z->p = -Z->p;
			Z->q = -Z->q;
		}
		// The third extrapolation in a row is doubled, to try to land beyond the root and so move
		// the far end of the bracket.
		if (Z->ext == 3) Z->p *= 2.0;
		// A step shorter than tol is raised to tol so that b still moves; one reaching past the
		// midpoint is cut to the bisection step mb.
		if (Z->p * 1.0 == 0.0 || Z->p <= Z->q * Z->tol)
			Z->w = Z->tol;
		else if (Z->p < Z->mb * Z->q)
			Z->w = Z->p / Z->q;
		else
			Z->w = Z->mb;
	}
	// History shifts from oldest to newest, d from a and a from b, before b moves; another order
	// would lose a point.
	Z->d  = Z->a;
	Z->fd = Z->fa;
	Z->a  = Z->b;
	Z->fa = Z->fb;
	Z->b  = Z->b + Z->w;
	*xlo  = Z->b;
	*x    = *xlo;
	Z->N_resume = ZR_STEP;
	*status     = 1;
}

// True when one value is negative and the other positive (0 agrees with both).
static bool _signsDiffer(double R_u, double R_v) { return (R_u < 0.0 && R_v > 0.0) || (R_u > 0.0 && R_v < 0.0); }

// Makes the previous point the far end of the bracket and clears the count of interpolation steps.
static void _zeroRestart(ZeroState* Z) {
	Z->c   = Z->a;
	Z->fc  = Z->fa;
	Z->ext = 0;
}

// Same calling scheme as dinvr, for a bracket already known. f is requested at the lower end, then
// at the upper, and after that at one new point per pass.
void dzror(ZeroState* Z, int32_t* status, double* x, double* fx, double* xlo, double* xhi, uint32_t* qleft,
           uint32_t* qhi) {
	if (*status <= 0) {
		*xlo        = Z->xxlo;
		*xhi        = Z->xxhi;
		Z->b = *x   = *xlo;
		Z->N_resume = ZR_FB;
		*status     = 1;
		return;
	}
	switch (Z->N_resume) {
	case ZR_FB:
		Z->fb       = *fx;
		*xlo        = *xhi;
		Z->a = *x   = *xlo;
		Z->N_resume = ZR_FA;
		return;
	case ZR_FA:
		Z->fa = *fx;
		// Without a sign change there is nothing to bracket. The end where f is nearer zero hints
		// at the side of the root: a is the upper end, so fa < fb < 0 points left. The positive
		// case reads the other way round.
		if (Z->fb < 0.0 && Z->fa < 0.0) {
			*status = -1;
			*qleft  = Z->fa < Z->fb;
			*qhi    = 0;
			return;
		}
		if (Z->fb > 0.0 && Z->fa > 0.0) {
			*status = -1;
			*qleft  = Z->fa > Z->fb;
			*qhi    = 1;
			return;
		}
		// No third point exists yet, so the first pass has to use the secant formula.
		Z->first = 1;
		_zeroRestart(Z);
		return _zeroIterate(Z, status, x, xlo, xhi);
	case ZR_STEP:
		Z->fb = *fx;
		// The signs themselves: the product of two values below about 1e-160
		// underflows to 0 and would pass for agreeing signs.
		if (!_signsDiffer(Z->fc, Z->fb)) {
			// The new b landed on the same side as c, or exactly on zero. The previous b, now in
			// a, had the opposite sign and takes over as the far end.
			_zeroRestart(Z);
		} else {
			// A bisection clears the count and any other step adds to it; _zeroIterate reads it to
			// double a step or force a bisection.
			Z->ext = (Z->w == Z->mb) ? 0 : Z->ext + 1;
		}
		return _zeroIterate(Z, status, x, xlo, xhi);
	default:
		haltMsg("E0001", "SYSERR : zero finder stepped without set-up");
	}
}

// Combined entry to the zero finder: entry 1 goes to dstzr and other values to dzror. As in E0000,
// the z arguments are ordered differently from those of the set-up routine.
void E0001(ZeroState* Z, int32_t entry, int32_t* status, double* x, double* fx, double* xlo, double* xhi,
           uint32_t* qleft, uint32_t* qhi, double* zabstl, double* zreltl, double* zxhi, double* zxlo) {
	if (entry == 1)
		dstzr(Z, zxlo, zxhi, zabstl, zreltl);
	else
		dzror(Z, status, x, fx, xlo, xhi, qleft, qhi);
}

// ---------------------------------------------------------------------------
// Gamma functions
// ---------------------------------------------------------------------------

static const double R_HLN2PI = 0.91893853320467274178; // ln sqrt(2 pi)

// ln Gamma(x) for positive x. Up to 6 the argument is brought into [2, 3] by the recurrence and a
// rational fit is applied; above 6 it is raised past 11 if needed and the Stirling series is used.
double alngam(double* x) {
	static const double Ra_coef[5]   = {0.83333333333333023564e-1, -0.27777777768818808e-2, 0.79365006754279e-3,
	                                    -0.594997310889e-3, 0.8065880899e-3};
	static const double Ra_scoefn[9] = {0.62003838007127258804e2, 0.36036772530024836321e2,
	                                    0.20782472531792126786e2, 0.6338067999387272343e1,
	                                    0.215994312846059073e1,   0.3980671310203570498e0,
	                                    0.1093115956710439502e0,  0.92381945590275995e-2,
	                                    0.29737866448101651e-2};
	static const double Ra_scoefd[4] = {0.62003838007126989331e2, 0.9822521104713994894e1,
	                                    -0.8906016659497461257e1, 0.1000000000000000000e1};
	int32_t K9 = 9, K4 = 4, K5 = 5;
	// Below 1/DBL_MAX the reduction product 1/x overflows; there
	// ln Gamma(x) = -ln x to double precision.
	if (*x > 0.0 && *x * DBL_MAX < 1.0) return -std::log(*x);
	if (*x <= 6.0) {
		// prod gathers the recurrence factors. x = 5 steps to 3 with prod = 4 * 3 = 12, and 12 *
		// Gamma(3) = 24. x = 0.5 steps up to 2.5 with prod = 1 / (0.5 * 1.5).
		double prod = 1.0, xx = *x;
		if (*x > 3.0) {
			while (xx > 3.0) {
				xx -= 1.0;
				prod *= xx;
			}
		}
		if (*x < 2.0) {
			while (xx < 2.0) {
				prod /= xx;
				xx += 1.0;
			}
		}
		double t = xx - 2.0;
		double r = devlpl(Ra_scoefn, &K9, &t) / devlpl(Ra_scoefd, &K4, &t);
		return std::log(r * prod);
	}
	double  offset = R_HLN2PI;
	// Raises x so the series converges quickly. x = 6.5 gives n = 5 and xx = 11.5, and the log of
	// 6.5 * 7.5 * 8.5 * 9.5 * 10.5 is taken off again through offset. Above 11 no shift is made.
	int32_t n      = fifidint(12.0 - *x);
	double  xx     = *x;
	if (n > 0) {
		double prod = 1.0;
		for (int32_t i = 1; i <= n; i++) prod *= (*x + (double)(i - 1));
		offset -= std::log(prod);
		xx = *x + (double)n;
	}
	double t = 1.0 / (xx * xx);
	return devlpl(Ra_coef, &K5, &t) / xx + (offset + (xx - 0.5) * std::log(xx) - xx);
}

// ln Gamma(1 + a) for a roughly between -0.2 and 1.25; callers shift their arguments into that
// range. The two fits carry the factors a and a - 1, so the result is exactly 0 at a = 0 and a = 1
// and keeps its relative accuracy nearby.
double gamln1(double* a) {
	const double p0 = .577215664901533e+00, p1 = .844203922187225e+00, p2 = -.168860593646662e+00,
	             p3 = -.780427615533591e+00, p4 = -.402055799310489e+00, p5 = -.673562214325671e-01,
	             p6 = -.271935708322958e-02;
	const double q1 = .288743195473681e+01, q2 = .312755088914843e+01, q3 = .156875193295039e+01,
	             q4 = .361951990101499e+00, q5 = .325038868253937e-01, q6 = .667465618796164e-03;
	const double r0 = .422784335098467e+00, r1 = .848044614534529e+00, r2 = .565221050691933e+00,
	             r3 = .156513060486551e+00, r4 = .170502484022650e-01, r5 = .497958207639485e-03;
	const double s1 = .124313399877507e+01, s2 = .548042109832463e+00, s3 = .101552187439830e+00,
	             s4 = .713309612391000e-02, s5 = .116165475989616e-03;
	double A = *a;
	if (A < 0.6) {
		double w = ((((((p6 * A + p5) * A + p4) * A + p3) * A + p2) * A + p1) * A + p0) /
		           ((((((q6 * A + q5) * A + q4) * A + q3) * A + q2) * A + q1) * A + 1.0);
		return -(A * w);
	}
	double x = A - 0.5 - 0.5;
	double w = (((((r5 * x + r4) * x + r3) * x + r2) * x + r1) * x + r0) /
	           (((((s5 * x + s4) * x + s3) * x + s2) * x + s1) * x + 1.0);
	return x * w;
}

double gamln(double* a) {
	const double c0 = .833333333333333e-01, c1 = -.277777777760991e-02, c2 = .793650666825390e-03,
	             c3 = -.595202931351870e-03, c4 = .837308034031215e-03, c5 = -.165322962780713e-02;
	const double d = .418938533204673e0;
	// Uses Gamma(a) = Gamma(1 + a) / a, which gives gamln1 a small argument.
	if (*a <= 0.8) return gamln1(a) - std::log(*a);
	if (*a <= 2.25) {
		double t = *a - 0.5 - 0.5;
		return gamln1(&t);
	}
	if (*a < 10.0) {
		// Lowers a into [1.25, 2.25) while w collects the factors. a = 5.5 gives n = 4, w = 4.5 *
		// 3.5 * 2.5 * 1.5 = 59.0625 and a final t of 1.5.
		int32_t n = (int32_t)(*a - 1.25);
		double  t = *a, w = 1.0;
		for (int32_t i = 1; i <= n; i++) {
			t -= 1.0;
			w = t * w;
		}
		double T1 = t - 1.0;
		return gamln1(&T1) + std::log(w);
	}
	// Stirling series for a >= 10. d is (ln(2 pi) - 1) / 2 because the last factor is ln a - 1
	// rather than ln a.
	double t = (1.0 / *a) * (1.0 / *a);
	double w = (((((c5 * t + c4) * t + c3) * t + c2) * t + c1) * t + c0) / *a;
	return d + w + (*a - 0.5) * (std::log(*a) - 1.0);
}

double dlngam(double* a) { return gamln(a); }

// 1 / Gamma(a + 1) - 1 for a between -0.5 and 1.5. Returning the difference from 1 keeps the
// digits that would cancel when Gamma(a + 1) is close to 1.
double gam1(double* a) {
	const double s1 = .273076135303957e+00, s2 = .559398236957378e-01;
	static const double p[7] = {.577215664901533e+00,  -.409078193005776e+00, -.230975380857675e+00,
	                            .597275330452234e-01,  .766968181649490e-02,  -.514889771323592e-02,
	                            .589597428611429e-03};
	static const double q[5] = {.100000000000000e+01, .427569613095214e+00, .158451672430138e+00,
	                            .261132021441447e-01, .423244297896961e-02};
	static const double r[9] = {-.422784335098468e+00, -.771330383816272e+00, -.244757765222226e+00,
	                            .118378989872749e+00,  .930357293360349e-03,  -.118290993445146e-01,
	                            .223047661158249e-02,  .266505979058923e-03,  -.132674909766242e-03};
	double t = *a;
	double d = *a - 0.5;
	// Above 0.5 the fit is evaluated at t = a - 1, and the returns taken when d > 0 convert back
	// using Gamma(a + 1) = a * Gamma(a).
	if (d > 0.0) t = d - 0.5;
	// a = 0 and a = 1 both end here, where Gamma(a + 1) is exactly 1.
	if (t == 0.0) return 0.0;
	if (t > 0.0) {
		double top = (((((p[6] * t + p[5]) * t + p[4]) * t + p[3]) * t + p[2]) * t + p[1]) * t + p[0];
		double bot = (((q[4] * t + q[3]) * t + q[2]) * t + q[1]) * t + 1.0;
		double w   = top / bot;
		if (d > 0.0) return t / *a * (w - 0.5 - 0.5);
		return *a * w;
	}
	double top =
	    (((((((r[8] * t + r[7]) * t + r[6]) * t + r[5]) * t + r[4]) * t + r[3]) * t + r[2]) * t + r[1]) * t + r[0];
	double bot = (s2 * t + s1) * t + 1.0;
	double w   = top / bot;
	if (d > 0.0) return t * w / *a;
	return *a * (w + 0.5 + 0.5);
}

// Gamma(a) for |a| < 15 by reduction to [1, 2); only a > -1 is served there.
static double _gammaSmall(double A) {
	static const double p[7] = {.539637273585445e-03, .261939260042690e-02, .204493667594920e-01,
	                            .730981088720487e-01, .279648642639792e+00, .553413866010467e+00, 1.0};
	static const double q[7] = {-.832979206704073e-03, .470059485860584e-02, .225211131035340e-01,
	                            -.170458969313360e+00, -.567902761974940e-01, .113062953091122e+01, 1.0};
	double  x = A, t = 1.0;
	// For A >= 1 the factors are multiplied into t until x lies in [0, 1), where the fit gives
	// Gamma(1 + x). A = 4.5 gives m = 3, t = 3.5 * 2.5 * 1.5 = 13.125 and x = 0.5.
	int32_t m = fifidint(A) - 1;
	if (m >= 0) {
		for (int32_t j = 1; j <= m; j++) {
			x -= 1.0;
			t = x * t;
		}
		x -= 1.0;
	} else {
		// Below 1 the recurrence runs upward, so t is a divisor at the end. A = -0.5 gives x = 0.5
		// and t = -0.5 * 0.5 = -0.25, hence Gamma(1.5) / -0.25, about -3.545.
		t = A;
		if (A <= 0.0) {
			m = -m - 1;
			for (int32_t j = 1; j <= m; j++) {
				x += 1.0;
				t = x * t;
			}
			x += (0.5 + 0.5);
			t = x * t;
			if (t == 0.0) return 0.0;
		}
		// For such a tiny t, Gamma(1 + x) is 1 to full precision and the result is 1 / t, unless
		// that would overflow, which returns 0.
		if (std::fabs(t) < 1.e-30) {
			int32_t K3 = 3;
			if (std::fabs(t) * spmpar(&K3) <= 1.0001) return 0.0;
			return 1.0 / t;
		}
	}
	double top = p[0], bot = q[0];
	for (int32_t i = 2; i <= 7; i++) {
		top = p[i - 1] + x * top;
		bot = q[i - 1] + x * bot;
	}
	double g = top / bot;
	if (A >= 1.0) return g * t;
	return g / t;
}

// Gamma(a), with 0 as the error value: it is returned at a pole, where the result would overflow,
// and for |a| >= 1000. A caller that divides by the result, as rcomp does, has to stay clear of
// those cases.
double Xgamm(double* a) {
	const double d = .41893853320467274178e0, pi = 3.1415926535898e0;
	const double r1 = .820756370353826e-03, r2 = -.595156336428591e-03, r3 = .793650663183693e-03,
	             r4 = -.277777777770481e-02, r5 = .833333333333333e-01;
	double A = *a;
	if (std::fabs(A) < 15.0) return _gammaSmall(A);
	if (std::fabs(A) >= 1.e3) return 0.0;
	// The reflection factor is only defined for negative arguments.
	double s = std::numeric_limits<double>::quiet_NaN();
	double x = A;
	if (A <= 0.0) {
		x         = -A;
		// Reflection for negative a: the fraction t gives the size of sin(pi * x), and the parity
		// of n gives its sign. For a = -15.5, n = 15 is odd, s stays positive and so does Gamma.
		// Above 0.9 the equal sine of 1 - t is used, as it is more accurate near an integer.
		int32_t n = (int32_t)x;
		double  t = x - (double)n;
		if (t > 0.9) t = 1.0 - t;
		s = std::sin(pi * t) / pi;
		if (fifmod(n, 2) == 0) s = -s;
		if (s == 0.0) return 0.0;
	}
	double  t   = 1.0 / (x * x);
	double  g   = ((((r1 * t + r2) * t + r3) * t + r4) * t + r5) / x;
	double  lnx = std::log(x);
	double  z   = x;
	g           = d + g + (z - 0.5) * (lnx - 1.0);
	double  w   = g;
	t           = g - w;
	int32_t K0  = 0;
	// Tested before exp is called, so an overflowing result becomes the error value instead of
	// infinity.
	if (w > 0.99999 * exparg(&K0)) return 0.0;
	double r = std::exp(w) * (0.5 + (0.5 - t));
	if (A < 0.0) {
		if (std::isnan(s)) haltMsg("Xgamm", "Invalid value of s : Should not be NaN but it is");
		r = 1.0 / (r * s) / x;
	}
	return r;
}

// ln Gamma(a + b) for a and b both in [1, 2]. With x = a + b - 2 it needs ln Gamma(2 + x), and the
// three ranges pick the recurrence that keeps the argument of gamln1 at or below 1.25.
double gsumln(double* a, double* b) {
	double x = *a + *b - 2.0;
	if (x <= 0.25) {
		double T1 = 1.0 + x;
		return gamln1(&T1);
	}
	if (x <= 1.25) return gamln1(&x) + alnrel(&x);
	double T2 = x - 1.0;
	return gamln1(&T2) + std::log(x * (1.0 + x));
}

static const double Ra_stirC[6] = {.833333333333333e-01, -.277777777760991e-02, .793650666825390e-03,
                                   -.595202931351870e-03, .837308034031215e-03, -.165322962780713e-02};

// Sum of the del(b) series weighted by s_{2k+1}(x): shared by algdiv and bcorr.
static double _stirlingSeries(double x, double b) {
	const double* c  = Ra_stirC;
	double        x2 = x * x;
	// s_n is 1 + x + ... + x^(n-1), which equals (1 - x^n) / (1 - x), each built from the one
	// before. The callers multiply by 1 - x, leaving 1 - x^n. With x = b / (a + b) the sum is
	// del(b) - del(a + b), found without subtracting two nearly equal numbers.
	double        s3 = 1.0 + (x + x2);
	double        s5 = 1.0 + (x + x2 * s3);
	double        s7 = 1.0 + (x + x2 * s5);
	double        s9 = 1.0 + (x + x2 * s7);
	double        s11 = 1.0 + (x + x2 * s9);
	double        t   = (1.0 / b) * (1.0 / b);
	return ((((c[5] * s11 * t + c[4] * s9) * t + c[3] * s7) * t + c[2] * s5) * t + c[1] * s3) * t + c[0];
}

// ln(Gamma(b) / Gamma(a + b)) for b >= 8. Taking the ratio as a whole avoids the cancellation of
// two large logarithms.
double algdiv(double* a, double* b) {
	double h, c, x, d;
	// h is the smaller argument over the larger, so it stays at or below 1. Both branches give x =
	// b / (a + b) and c = 1 - x.
	if (*a > *b) {
		h = *b / *a;
		c = 1.0 / (1.0 + h);
		x = h / (1.0 + h);
		d = *a + (*b - 0.5);
	} else {
		h = *a / *b;
		c = h / (1.0 + h);
		x = 1.0 / (1.0 + h);
		d = *b + (*a - 0.5);
	}
	double w  = _stirlingSeries(x, *b) * (c / *b);
	double T1 = *a / *b;
	double u  = d * alnrel(&T1);
	double v  = *a * (std::log(*b) - 1.0);
	// The smaller of the two terms is subtracted first to limit rounding; betaln uses the same
	// order.
	if (u > v) return w - v - u;
	return w - u - v;
}

// del(a0) + del(b0) - del(a0 + b0), where del is what the Stirling formula for ln Gamma leaves
// over; both arguments must be at least 8. The shared series covers the larger argument and the
// sum, and the last line adds del of the smaller one.
double bcorr(double* a0, double* b0) {
	const double* c = Ra_stirC;
	double        a = fifdmin1(*a0, *b0);
	double        b = fifdmax1(*a0, *b0);
	double        h = a / b;
	double        cc = h / (1.0 + h);
	double        x  = 1.0 / (1.0 + h);
	double        w  = _stirlingSeries(x, b) * (cc / b);
	double        t  = (1.0 / a) * (1.0 / a);
	return (((((c[5] * t + c[4]) * t + c[3]) * t + c[2]) * t + c[1]) * t + c[0]) / a + w;
}

// ln Beta(a0, b0), symmetric in its arguments because they are sorted first. Two large arguments
// use Stirling terms; otherwise a, and if necessary b, is reduced to the range the gamma helpers
// cover.
double betaln(double* a0, double* b0) {
	const double e = .918938533204673e0;
	double       a = fifdmin1(*a0, *b0);
	double       b = fifdmax1(*a0, *b0);
	if (a >= 8.0) {
		double w = bcorr(&a, &b);
		double h = a / b;
		double c = h / (1.0 + h);
		double u = -((a - 0.5) * std::log(c));
		double v = b * alnrel(&h);
		if (u > v) return -(0.5 * std::log(b)) + e + w - v - u;
		return -(0.5 * std::log(b)) + e + w - u - v;
	}
	if (a < 1.0) {
		if (b >= 8.0) return gamln(&a) + algdiv(&a, &b);
		double T1 = a + b;
		// The two close values are subtracted first, before the remaining term is added.
		return gamln(&a) + (gamln(&b) - gamln(&T1));
	}
	double w = 0.0;
	// With a in [1, 2] and b between 2 and 8 neither return applies, and control goes on to the
	// reduction of b with w still 0.
	if (a <= 2.0) {
		if (b <= 2.0) return gamln(&a) + gamln(&b) - gsumln(&a, &b);
		if (b >= 8.0) return gamln(&a) + algdiv(&a, &b);
	} else if (b > 1000.0) {
		// a = 3.5 takes n = 2 steps, to 1.5. The factor 1 / b is left out of each step and
		// restored as n * ln b, which keeps the product from becoming very small when b is large.
		int32_t n = (int32_t)(a - 1.0);
		w         = 1.0;
		for (int32_t i = 1; i <= n; i++) {
			a -= 1.0;
			w *= (a / (1.0 + a / b));
		}
		return std::log(w) - (double)n * std::log(b) + (gamln(&a) + algdiv(&a, &b));
	} else {
		int32_t n = (int32_t)(a - 1.0);
		w         = 1.0;
		for (int32_t i = 1; i <= n; i++) {
			a -= 1.0;
			// h / (1 + h) is a / (a + b), the ratio by which Beta changes when a grows by 1.
			double h = a / b;
			w *= (h / (1.0 + h));
		}
		w = std::log(w);
		if (b >= 8.0) return w + gamln(&a) + algdiv(&a, &b);
	}
	// Reduction of b when b < 8.
	int32_t n = (int32_t)(b - 1.0);
	double  z = 1.0;
	for (int32_t i = 1; i <= n; i++) {
		b -= 1.0;
		z *= (b / (a + b));
	}
	return w + std::log(z) + (gamln(&a) + (gamln(&b) - gsumln(&a, &b)));
}

double dlnbet(double* a0, double* b0) { return betaln(a0, b0); }

// Digamma function. Arguments below 0.5 are reflected to 1 - x, with the cotangent term held in
// aug; a rational fit then serves up to 3 and an asymptotic series above. 0 is the error value,
// returned at poles and for very large negative arguments.
double psi(double* xx) {
	const double dx0   = 1.461632144968362341262659542325721325e0;
	const double piov4 = .785398163397448e0;
	static const double p1[7] = {.895385022981970e-02, .477762828042627e+01, .142441585084029e+03,
	                             .118645200713425e+04, .363351846806499e+04, .413810161269013e+04,
	                             .130560269827897e+04};
	static const double p2[4] = {-.212940445131011e+01, -.701677227766759e+01, -.448616543918019e+01,
	                             -.648157123766197e+00};
	static const double q1[6] = {.448452573429826e+02, .520752771467162e+03, .221000799247830e+04,
	                             .364127349079381e+04, .190831076596300e+04, .691091682714533e-05};
	static const double q2[4] = {.322703493791143e+02, .892920700481861e+02, .546117738103215e+02,
	                             .777788548522962e+01};
	int32_t K3 = 3, K1 = 1;
	// Keeps the integer conversions below within int32 range: the smaller of 2147483647 and 2^52
	// is the former.
	double  xmax1 = fifdmin1((double)ipmpar(&K3), 1.0 / spmpar(&K1));
	double  xsmall = 1.e-9;
	double  x = *xx, aug = 0.0;
	if (x < 0.5) {
		if (std::fabs(x) <= xsmall) {
			if (x == 0.0) return 0.0;
			// This close to zero, pi * cot(pi * x) is 1 / x to working precision.
			aug = -(1.0 / x);
		} else {
			// Reflection through the cotangent, reduced to [0, pi/4].
			double w = -x, sgn = piov4;
			if (w <= 0.0) {
				w   = -w;
				sgn = -sgn;
			}
			if (w >= xmax1) return 0.0;
			// The cotangent repeats with period 1, so the whole part can go. What is left is cut
			// into quarters, and the parity tests choose the sign and whether cotangent or tangent
			// applies. x = -0.3 gives nq = 1, w = 0.8 and z = 0.2 pi, so aug = pi * tan(0.2 pi),
			// about 2.28.
			int32_t nq = fifidint(w);
			w -= (double)nq;
			nq        = fifidint(w * 4.0);
			w         = 4.0 * (w - (double)nq * .25);
			int32_t n = nq / 2;
			if (n + n != nq) w = 1.0 - w;
			double  z = piov4 * w;
			int32_t m = n / 2;
			if (m + m != n) sgn = -sgn;
			n = (nq + 1) / 2;
			m = n / 2;
			m += m;
			if (m == n) {
				// A zero angle in the cotangent case means x is a negative integer, which is a
				// pole.
				if (z == 0.0) return 0.0;
				aug = sgn * (std::cos(z) / std::sin(z) * 4.0);
			} else {
				aug = sgn * (std::sin(z) / std::cos(z) * 4.0);
			}
		}
		x = 1.0 - x;
	}
	if (x <= 3.0) {
		double den = x, upper = p1[0] * x;
		for (int32_t i = 1; i <= 5; i++) {
			den   = (den + q1[i - 1]) * x;
			upper = (upper + p1[i]) * x;
		}
		den = (upper + p1[6]) / (den + q1[5]);
		// dx0 is the positive zero of the function. Factoring it out keeps relative accuracy for
		// arguments close to it.
		return den * (x - dx0) + aug;
	}
	if (x < xmax1) {
		double w = 1.0 / (x * x), den = w, upper = p2[0] * w;
		for (int32_t i = 1; i <= 3; i++) {
			den   = (den + q2[i - 1]) * w;
			upper = (upper + p2[i]) * w;
		}
		aug = upper / (den + q2[3]) - 0.5 / x + aug;
	}
	return aug + std::log(x);
}

// exp(-x) * x^a / Gamma(a). Small a is computed directly; from 20 on the large factors are merged
// into one exponent, as x^a and Gamma(a) could overflow separately.
double rcomp(double* a, double* x) {
	const double rt2pin = .398942280401433e0;
	if (*a < 20.0) {
		double t = *a * std::log(*x) - *x;
		// Uses 1 / Gamma(a) = a * (1 + gam1(a)), which stays accurate as a approaches 0.
		if (*a < 1.0) return *a * std::exp(t) * (1.0 + gam1(a));
		return std::exp(t) / Xgamm(a);
	}
	double u = *x / *a;
	// Also covers a quotient that underflows, and spares rlog the logarithm of 0.
	if (u == 0.0) return 0.0;
	double t  = (1.0 / *a) * (1.0 / *a);
	// The negated Stirling remainder of ln Gamma(a), about -1 / (12 a). The next line adds -a * (u
	// - 1 - ln u), which is the rest of the exponent.
	double t1 = (((0.75 * t - 1.0) * t + 3.5) * t - 105.0) / (*a * 1260.0);
	t1 -= (*a * rlog(&u));
	return rt2pin * std::sqrt(*a) * std::exp(t1);
}

// What remains of ln Gamma(z) after subtracting the Stirling formula ln sqrt(2 pi) + (z - 0.5) ln
// z - z.
double dstrem(double* z) {
	// 0, then B(2k) / (2k (2k - 1)) for k = 1..9.
	static const double Ra_coef[10] = {0.0,
	                                   1.0 / 12.0,
	                                   -1.0 / 360.0,
	                                   1.0 / 1260.0,
	                                   -1.0 / 1680.0,
	                                   1.0 / 1188.0,
	                                   -691.0 / 360360.0,
	                                   1.0 / 156.0,
	                                   -3617.0 / 122400.0,
	                                   43867.0 / 244188.0};
	int32_t K10 = 10;
	if (*z <= 0.0) haltMsg("dstrem", "Zero or negative argument in DSTREM");
	if (*z > 6.0) {
		// The zero leading coefficient makes the polynomial start at 1 / z^2, so multiplying by z
		// gives a series starting at 1 / (12 z), about 0.00833 for z = 10.
		double T2 = 1.0 / (*z * *z);
		return devlpl(Ra_coef, &K10, &T2) * *z;
	}
	return dlngam(z) - (R_HLN2PI + (*z - 0.5) * std::log(*z) - *z);
}

// Stirling remainder of ln Beta(a, b): the remainders of a and b less that of a + b. They are
// summed from the largest argument to the smallest, so the smaller terms go in first.
double dbetrm(double* a, double* b) {
	double T1 = *a + *b;
	double r  = -dstrem(&T1);
	double T2 = fifdmax1(*a, *b);
	r += dstrem(&T2);
	double T3 = fifdmin1(*a, *b);
	r += dstrem(&T3);
	return r;
}

// ---------------------------------------------------------------------------
// Error function and elementary helpers
// ---------------------------------------------------------------------------

namespace {
const double R_ERF_C = .564189583547756e0;
const double Ra_erfA[5] = {.771058495001320e-04, -.133733772997339e-02, .323076579225834e-01,
                           .479137145607681e-01, .128379167095513e+00};
const double Ra_erfB[3] = {.301048631703895e-02, .538971687740286e-01, .375795757275549e+00};
const double Ra_erfP[8] = {-1.36864857382717e-07, 5.64195517478974e-01, 7.21175825088309e+00,
                           4.31622272220567e+01,  1.52989285046940e+02, 3.39320816734344e+02,
                           4.51918953711873e+02,  3.00459261020162e+02};
const double Ra_erfQ[8] = {1.00000000000000e+00, 1.27827273196294e+01, 7.70001529352295e+01,
                           2.77585444743988e+02, 6.38980264465631e+02, 9.31354094850610e+02,
                           7.90950925327898e+02, 3.00459260956983e+02};
const double Ra_erfR[5] = {2.10144126479064e+00, 2.62370141675169e+01, 2.13688200555087e+01,
                           4.65807828718470e+00, 2.82094791773523e-01};
const double Ra_erfS[4] = {9.41537750555460e+01, 1.87114811799590e+02, 9.90191814623914e+01,
                           1.80124575948747e+01};

// erf(x) / x for |x| <= 0.5 as a function of t = x^2. At t = 0 it gives 2 / sqrt(pi), about 1.128.
double _erfSmallRatio(double t) {
	const double* a   = Ra_erfA;
	const double* b   = Ra_erfB;
	double        top = (((a[0] * t + a[1]) * t + a[2]) * t + a[3]) * t + a[4] + 1.0;
	double        bot = ((b[0] * t + b[1]) * t + b[2]) * t + 1.0;
	return top / bot;
}
// exp(x^2) * erfc(x) for ax = |x| between 0.5 and 4; the callers supply the exponential and handle
// the sign.
double _erfMidRatio(double ax) {
	const double* p = Ra_erfP;
	const double* q = Ra_erfQ;
	double top = ((((((p[0] * ax + p[1]) * ax + p[2]) * ax + p[3]) * ax + p[4]) * ax + p[5]) * ax + p[6]) * ax + p[7];
	double bot = ((((((q[0] * ax + q[1]) * ax + q[2]) * ax + q[3]) * ax + q[4]) * ax + q[5]) * ax + q[6]) * ax + q[7];
	return top / bot;
}
// top / bot of the asymptotic range in t = 1/x^2.
double _erfFarRatio(double t) {
	const double* r   = Ra_erfR;
	const double* s   = Ra_erfS;
	double        top = (((r[0] * t + r[1]) * t + r[2]) * t + r[3]) * t + r[4];
	double        bot = (((s[0] * t + s[1]) * t + s[2]) * t + s[3]) * t + 1.0;
	return top / bot;
}
} // namespace

double erf1(double* x) {
	double ax = std::fabs(*x);
	if (ax <= 0.5) return *x * _erfSmallRatio(*x * *x);
	if (ax <= 4.0) {
		// 1 is split into two halves here, and in similar expressions below, to guard the
		// subtraction on arithmetic without a guard digit.
		double r = 0.5 + (0.5 - std::exp(-(*x * *x)) * _erfMidRatio(ax));
		return *x < 0.0 ? -r : r;
	}
	if (ax < 5.8) {
		double x2 = *x * *x;
		double r  = (R_ERF_C - _erfFarRatio(1.0 / x2) / x2) / ax;
		r         = 0.5 + (0.5 - std::exp(-x2) * r);
		return *x < 0.0 ? -r : r;
	}
	// From 5.8 on, 1 - |erf(x)| is below 3e-16, so the result is taken as 1 with the sign of x.
	return fifdsign(1.0, *x);
}

// erfc(x) when *ind is 0, otherwise exp(x^2) * erfc(x). The scaled form stays usable for large
// positive x, where erfc itself underflows.
double erfc1(int32_t* ind, double* x) {
	double ax = std::fabs(*x);
	double r;
	if (ax <= 0.5) {
		double t = *x * *x;
		r        = 0.5 + (0.5 - *x * _erfSmallRatio(t));
		if (*ind != 0) r = std::exp(t) * r;
		return r;
	}
	if (ax <= 4.0) {
		r = _erfMidRatio(ax);
	} else {
		// erfc is 2 to double precision this far to the left.
		if (*x <= -5.6) return (*ind != 0) ? 2.0 * std::exp(*x * *x) : 2.0;
		if (*ind == 0) {
			int32_t K1 = 1;
			// exp(-x^2) would fall below the normal range, which happens from x of about 26.6. The
			// scaled form skips this test because it has no such factor.
			if (*x > 100.0 || *x * *x > -exparg(&K1)) return 0.0;
		}
		double t = (1.0 / *x) * (1.0 / *x);
		r        = (R_ERF_C - t * _erfFarRatio(t)) / ax;
	}
	if (*ind != 0) {
		// r was found for |x|, and erfc(-x) = 2 - erfc(x) carries it to negative x, here with both
		// terms scaled by exp(x^2).
		if (*x < 0.0) r = 2.0 * std::exp(*x * *x) - r;
		return r;
	}
	double w = *x * *x;
	double t = w;
	double e = w - t;
	r        = (0.5 + (0.5 - e)) * std::exp(-t) * r;
	if (*x < 0.0) r = 2.0 - r;
	return r;
}

double rexp(double* x) {
	const double p1 = .914041914819518e-09, p2 = .238082361044469e-01, q1 = -.499999999085958e+00,
	             q2 = .107141568980644e+00, q3 = -.119041179760821e-01, q4 = .595130811860248e-03;
	double X = *x;
	if (std::fabs(X) <= 0.15)
		return X * (((p2 * X + p1) * X + 1.0) / ((((q4 * X + q3) * X + q2) * X + q1) * X + 1.0));
	double w = std::exp(X);
	if (X > 0.0) return w * (0.5 + (0.5 - 1.0 / w));
	return w - 0.5 - 0.5;
}

double dexpm1(double* x) { return rexp(x); }

namespace {
// The values of x - 1 - ln x at 0.7 and at 4/3, the two expansion points used by rlog and rlog1.
const double R_RLOG_A = .566749439387324e-01, R_RLOG_B = .456512608815524e-01;
// 2 r^2 (1/(1-r) - r w) with r = u/(u+2): the rational core of rlog and rlog1.
double _rlogCore(double u) {
	// The result equals u - ln(1 + u), from ln(1 + u) = 2 atanh(r). Its leading part r^2 is a
	// factor, so small u loses no digits.
	const double p0 = .333333333333333e+00, p1 = -.224696413112536e+00, p2 = .620886815375787e-02;
	const double q1 = -.127408923933623e+01, q2 = .354508718369557e+00;
	double       r = u / (u + 2.0);
	double       t = r * r;
	double       w = ((p2 * t + p1) * t + p0) / ((q2 * t + q1) * t + 1.0);
	return 2.0 * t * (1.0 / (1.0 - r) - r * w);
}
} // namespace

// x - 1 - ln x for positive x. Far from 1 the plain formula is accurate enough; closer in, the
// argument is rewritten around a nearby point so that _rlogCore receives a small u.
double rlog(double* x) {
	double X = *x;
	if (X < 0.61 || X > 1.57) return (X - 0.5 - 0.5) - std::log(X);
	double u, w1;
	if (X < 0.82) {
		// With x = 0.7 (1 + u) the difference splits into the constant, -0.3 u and u - ln(1 + u).
		// x = 0.77 gives u = 0.1 and 0.02667 + 0.00469 = 0.03136.
		u  = (X - 0.7) / 0.7;
		w1 = R_RLOG_A - u * 0.3;
	} else if (X > 1.18) {
		u  = 0.75 * X - 1.0;
		w1 = R_RLOG_B + u / 3.0;
	} else {
		u  = X - 0.5 - 0.5;
		w1 = 0.0;
	}
	return _rlogCore(u) + w1;
}

// x - ln(1 + x), that is rlog at 1 + x. Taking x itself avoids the digits lost by forming 1 + x
// when x is small; the ranges are those of rlog moved down by 1.
double rlog1(double* x) {
	double X = *x;
	if (X < -0.39 || X > 0.57) return X - std::log(X + 0.5 + 0.5);
	double h, w1;
	if (X < -0.18) {
		h  = (X + 0.3) / 0.7;
		w1 = R_RLOG_A - h * 0.3;
	} else if (X > 0.18) {
		h  = 0.75 * X - 0.25;
		w1 = R_RLOG_B + h / 3.0;
	} else {
		h  = X;
		w1 = 0.0;
	}
	return _rlogCore(h) + w1;
}

// ln(1 + a) without losing a small a: for 1e-20 the sum 1 + a rounds to 1 and its log is 0, while
// the form in t = a / (a + 2) returns 1e-20.
double alnrel(double* a) {
	const double p1 = -.129418923021993e+01, p2 = .405303492862024e+00, p3 = -.178874546012214e-01;
	const double q1 = -.162752256355323e+01, q2 = .747811014037616e+00, q3 = -.845104217945565e-01;
	if (std::fabs(*a) > 0.375) return std::log(1.0 + *a);
	double t  = *a / (*a + 2.0);
	double t2 = t * t;
	double w  = (((p3 * t2 + p2) * t2 + p1) * t2 + 1.0) / (((q3 * t2 + q2) * t2 + q1) * t2 + 1.0);
	return 2.0 * t * w;
}

double dln1px(double* a) { return alnrel(a); }

double dln1mx(double* x) {
	double T1 = -*x;
	return dln1px(&T1);
}

// exp(mu + x). One exponential is used when mu and x pull in opposite directions and the sum does
// not change the sign of x: mu = -700 with x = 710.5 gives exp(10.5), although exp(710.5) alone
// overflows. In the other cases the factors stay separate, so rounding the sum does not cost
// digits of x.
double esum(int32_t* mu, double* x) {
	double w = (double)*mu + *x;
	if (*x > 0.0) {
		if (*mu <= 0 && w >= 0.0) return std::exp(w);
	} else {
		if (*mu >= 0 && w <= 0.0) return std::exp(w);
	}
	return std::exp((double)*mu) * std::exp(*x);
}

// ---------------------------------------------------------------------------
// Normal distribution
// ---------------------------------------------------------------------------

void cumnor(double* arg, double* result, double* ccum) {
	static const double a[5] = {2.2352520354606839287e00, 1.6102823106855587881e02, 1.0676894854603709582e03,
	                            1.8154981253343561249e04, 6.5682337918207449113e-2};
	static const double b[4] = {4.7202581904688241870e01, 9.7609855173777669322e02, 1.0260932208618978205e04,
	                            4.5507789335026729956e04};
	static const double c[9] = {3.9894151208813466764e-1, 8.8831497943883759412e00, 9.3506656132177855979e01,
	                            5.9727027639480026226e02, 2.4945375852903726711e03, 6.8481904505362823326e03,
	                            1.1602651437647350124e04, 9.8427148383839780218e03, 1.0765576773720192317e-8};
	static const double d[8] = {2.2266688044328115691e01, 2.3538790178262499861e02, 1.5193775994075548050e03,
	                            6.4855582982667607550e03, 1.8615571640885098091e04, 3.4900952721145977266e04,
	                            3.8912003286093271411e04, 1.9685429676859990727e04};
	static const double p[6] = {2.1589853405795699e-1,  1.274011611602473639e-1, 2.2235277870649807e-2,
	                            1.421619193227893466e-3, 2.9112874951168792e-5,   2.307344176494017303e-2};
	static const double q[5] = {1.28426009614491121e00, 4.68238212480865118e-1, 6.59881378689285515e-2,
	                            3.78239633202758244e-3, 7.29751555083966205e-5};
	const double sixten = 1.60, sqrpi = 3.9894228040143267794e-1, thrsh = 0.66291e0, root32 = 5.656854248e0;
	int32_t      K1 = 1, K2 = 2;
	double       eps = spmpar(&K1) * 0.5;
	double       dmin = spmpar(&K2);
	double       x = *arg, y = std::fabs(x);
	double       xnum, xden, xsq, del, temp;
	// The limits, which the split exponential below would turn into NaN.
	if (std::isnan(x) || std::isinf(x)) {
		*result = std::isnan(x) ? x : (x > 0.0) ? 1.0 : 0.0;
		*ccum   = std::isnan(x) ? x : 1.0 - *result;
		return;
	}
	if (y <= thrsh) {
		xsq = 0.0;
		// The square of such a small x makes no difference, and leaving xsq at 0 avoids an
		// underflow. The result is then 0.5 plus x times a[3] / b[3], about 0.39894 x.
		if (y > eps) xsq = x * x;
		xnum = a[4] * xsq;
		xden = xsq;
		for (int i = 0; i < 3; i++) {
			xnum = (xnum + a[i]) * xsq;
			xden = (xden + b[i]) * xsq;
		}
		temp    = x * (xnum + a[3]) / (xden + b[3]);
		*result = 0.5 + temp;
		*ccum   = 0.5 - temp;
	} else {
		double r;
		// In both outer ranges r is the tail probability beyond y divided by exp(-y^2 / 2); the
		// exponential is applied afterwards.
		if (y <= root32) {
			xnum = c[8] * y;
			xden = y;
			for (int i = 0; i < 7; i++) {
				xnum = (xnum + c[i]) * y;
				xden = (xden + d[i]) * y;
			}
			r = (xnum + c[7]) / (xden + d[7]);
		} else {
			xsq  = 1.0 / (x * x);
			xnum = p[5] * xsq;
			xden = xsq;
			for (int i = 0; i < 4; i++) {
				xnum = (xnum + p[i]) * xsq;
				xden = (xden + q[i]) * xsq;
			}
			r = xsq * (xnum + p[4]) / (xden + q[4]);
			r = (sqrpi - r) / y;
		}
		// exp(-x^2/2) split in two factors for accuracy (factor 1.6 as published).
		xsq     = std::trunc(y * sixten) / sixten;
		// For y = 3.3, xsq is 5 / 1.6 = 3.125 and del is 0.175 * 6.425 = 1.124375; with 3.125^2 =
		// 9.765625 they add up to 10.89 = y^2. The rounded part has few digits, so squaring it
		// adds next to no error.
		del     = (y - xsq) * (y + xsq);
		*result = std::exp(-(xsq * xsq * 0.5)) * std::exp(-(del * 0.5)) * r;
		*ccum   = 1.0 - *result;
		// Up to here *result holds the small tail, which is right for negative x. Swapping for
		// positive x keeps the tail as the directly computed value and leaves 1 - tail to the
		// large side.
		if (x > 0.0) {
			temp    = *result;
			*result = *ccum;
			*ccum   = temp;
		}
	}
	// Values below the smallest normal number are returned as a plain 0.
	if (*result < dmin) *result = 0.0;
	if (*ccum < dmin) *ccum = 0.0;
}

// Starting value for the inverse normal, by a rational fit in y = sqrt(-2 ln z), where z is the
// smaller tail. p = 0.025 gives y of about 2.716 and a result near -1.96.
double stvaln(double* p) {
	static const double xden[5] = {0.993484626060e-1, 0.588581570495e0, 0.531103462366e0, 0.103537752850e0,
	                               0.38560700634e-2};
	static const double xnum[5] = {-0.322232431088e0, -1.000000000000e0, -0.342242088547e0,
	                               -0.204231210125e-1, -0.453642210148e-4};
	int32_t K5 = 5;
	double  sign, z;
	if (*p <= 0.5) {
		sign = -1.0;
		z    = *p;
	} else {
		sign = 1.0;
		z    = 1.0 - *p;
	}
	double y = std::sqrt(-(2.0 * std::log(z)));
	double r = y + devlpl(xnum, &K5, &y) / devlpl(xden, &K5, &y);
	return sign * r;
}

// Finds x whose lower tail is p, given both p and q = 1 - p so that neither tail loses digits.
// Newton's method runs from stvaln on cumnor.
double dinvnr(double* p, double* q) {
	const int32_t maxit = 100;
	if (std::isnan(*p) || std::isnan(*q)) return std::numeric_limits<double>::quiet_NaN();
	const double  eps = 1.0e-13, r2pi = 0.3989422804014326e0;
	// Solving for the smaller tail keeps cum in the range where cumnor is relatively accurate. By
	// symmetry the result changes sign when q was the smaller one.
	double        pp    = fifdmin1(*p, *q);
	bool          qporq = *p <= *q;
	double        strtx = stvaln(&pp);
	double        xcur  = strtx;
	for (int32_t i = 1; i <= maxit; i++) {
		double cum, ccum;
		cumnor(&xcur, &cum, &ccum);
		// Newton step: the error in probability over the normal density at xcur.
		double dx = (cum - pp) / (r2pi * std::exp(-0.5 * xcur * xcur));
		xcur -= dx;
		if (std::fabs(dx / xcur) < eps) return qporq ? xcur : -xcur;
	}
	// Without convergence in maxit steps the starting approximation is returned.
	return qporq ? strtx : -strtx;
}

// ln of the normal probability below -|x|. Working with the logarithm keeps the result finite
// where the probability itself underflows.
double dlanor(double* x) {
	static const double Ra_coef[12] = {-1.0e0,         3.0e0,          -15.0e0,        105.0e0,
	                                   -945.0e0,       10395.0e0,      -135135.0e0,    2027025.0e0,
	                                   -34459425.0e0,  654729075.0e0,  -13749310575.e0, 316234143225.0e0};
	int32_t K12 = 12;
	double  xx  = std::fabs(*x);
	// The series in 1 / x^2 is asymptotic and too inaccurate for smaller arguments.
	if (xx < 5.0) haltMsg("dlanor", " Argument too small in DLANOR");
	double approx = -R_HLN2PI - 0.5 * xx * xx - std::log(xx);
	double xx2    = xx * xx;
	double T2     = 1.0 / xx2;
	// The alternating series -1/x^2 + 3/x^4 - 15/x^6 ... is the relative correction to the leading
	// term, hence the ln(1 + correc) that follows. At x = 5 it begins with -0.04 + 0.0048.
	double correc = devlpl(Ra_coef, &K12, &T2) / xx2;
	correc        = dln1px(&correc);
	return approx + correc;
}
