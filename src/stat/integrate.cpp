// Adaptive quadrature (see integrate.h).  Arrays of the adaptive routines are
// indexed from 1, as in QUADPACK, through pointers shifted by one.
#include "stat/integrate.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "frame/common.h"
#include "stat/specfunc.h"

namespace {

const double R_EPMACH = DBL_EPSILON;
const double R_UFLOW  = DBL_MIN;
const double R_OFLOW  = DBL_MAX;

// Indexed by the final N_ier, that is after adaptiveLoop has moved its internal codes above 2 down
// by one. The order here must follow that numbering.
const char* const Sa_messages[7] = {"OK",
                                    "maximum number of subdivisions reached",
                                    "roundoff error was detected",
                                    "extremely bad integrand behavior",
                                    "roundoff error is detected in the extrapolation table",
                                    "the integral is probably divergent",
                                    "the input is invalid"};

void* _alloc(size_t N_bytes, const char* S_func, int N_line) {
	void* p = malloc(N_bytes);
	if (p == nullptr) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)N_bytes, "integrate", N_line, strerror(errno));
	return p;
}

// One rule application: value, error, integral of |f| and of |f - mean|.
struct RuleOut {
	double R_result, R_abserr, R_resabs, R_resasc;
};

// The common end of both rules: resasc (integral of |f - mean|) over the n
// point pairs and the centre, the scaling by |half-length| and QUADPACK's
// error estimate from |Kronrod - Gauss|.
void _ruleFinish(RuleOut& O, double resk, double resg, double fc, double hlgth, const double* wgk, const double* fv1,
                 const double* fv2, int n) {
	// The Kronrod weights on [-1, 1] sum to 2, so half of resk is the mean of f over the interval.
	double reskh = resk * .5, dhlgth = std::fabs(hlgth);
	// The centre weight must be the last entry of wgk, at index n, with the n pair weights before
	// it in the same order as fv1 and fv2.
	O.R_resasc   = wgk[n] * std::fabs(fc - reskh);
	for (int j = 0; j < n; ++j) O.R_resasc += wgk[j] * (std::fabs(fv1[j] - reskh) + std::fabs(fv2[j] - reskh));
	O.R_result = resk * hlgth;
	O.R_resabs *= dhlgth;
	O.R_resasc *= dhlgth;
	O.R_abserr = std::fabs((resk - resg) * hlgth);
	// The raw difference is rescaled against resasc: a difference of 1e-6 with resasc 1 gives
	// (2e-4)^1.5, about 2.8e-6. From a ratio of 1/200 upwards the factor stays at 1 and the error
	// equals resasc exactly; adaptiveLoop tests for that equality to recognise an estimate that
	// carries no information.
	if (O.R_resasc != 0. && O.R_abserr != 0.)
		O.R_abserr = O.R_resasc * fmin2(1., std::pow(O.R_abserr * 200. / O.R_resasc, 1.5));
	// The error is never reported below 50 rounding units of the integral of |f|. The test skips
	// this floor where the product would fall under the smallest normal double.
	if (O.R_resabs > R_UFLOW / (R_EPMACH * 50.)) O.R_abserr = fmax2(R_EPMACH * 50. * O.R_resabs, O.R_abserr);
}

// 21-point Gauss-Kronrod rule on [a, b], one batch of 21 abscissae.
RuleOut kronrod21(IntegrationRequest* X_req, double a, double b) {
	static const double wg[5]   = {.066671344308688137593568809893332, .149451349150580593145776339657697,
	                               .219086362515982043995534934228163, .269266719309996355091226921569469,
	                               .295524224714752870173892994651338};
	static const double xgk[11] = {.995657163025808080735527280689003, .973906528517171720077964012084452,
	                               .930157491355708226001207180059508, .865063366688984510732096688423493,
	                               .780817726586416897063717578345042, .679409568299024406234327365114874,
	                               .562757134668604683339000099272694, .433395394129247190799265943165784,
	                               .294392862701460198131126603103866, .14887433898163121088482600112972,
	                               0.};
	static const double wgk[11] = {.011694638867371874278064396062192, .03255816230796472747881897245939,
	                               .05475589657435199603138130024458,  .07503967481091995276704314091619,
	                               .093125454583697605535065465083366, .109387158802297641899210590325805,
	                               .123491976262065851077208980224605, .134709217311473325928054001771707,
	                               .142775938577060080797094273138717, .147739104901338491374841515972068,
	                               .149445554002916905664936468389821};
	double fv1[10], fv2[10], vec[21];
	double centr = (a + b) * .5, hlgth = (b - a) * .5;
	// Layout of the batch: the centre at 0, the pairs shared with the Gauss rule at 1 to 10, the
	// pairs that only the Kronrod rule uses at 11 to 20. The summing loops below read the values
	// back by the same positions.
	vec[0] = centr;
	for (int j = 1; j <= 5; ++j) {
		double absc    = hlgth * xgk[2 * j - 1];
		vec[2 * j - 1] = centr - absc;
		vec[2 * j]     = centr + absc;
	}
	for (int j = 1; j <= 5; ++j) {
		double absc     = hlgth * xgk[2 * j - 2];
		vec[2 * j + 9]  = centr - absc;
		vec[2 * j + 10] = centr + absc;
	}
	// Abscissae go in and function values come out in the same array, so the points are gone after
	// this call.
	Rintfn(vec, 21, X_req);
	// The 10-point Gauss rule has no centre node, so resg starts at 0 while resk already includes
	// the centre.
	double fc = vec[0], resg = 0., resk = wgk[10] * fc;
	RuleOut O;
	O.R_resabs = std::fabs(resk);
	for (int j = 1; j <= 5; ++j) {
		int    jtw   = 2 * j;
		double fval1 = vec[2 * j - 1], fval2 = vec[2 * j];
		fv1[jtw - 1] = fval1;
		fv2[jtw - 1] = fval2;
		double fsum  = fval1 + fval2;
		resg += wg[j - 1] * fsum;
		resk += wgk[jtw - 1] * fsum;
		O.R_resabs += wgk[jtw - 1] * (std::fabs(fval1) + std::fabs(fval2));
	}
	// These nodes belong to the Kronrod rule alone and leave resg untouched; the difference
	// between the two sums is the basis of the error estimate.
	for (int j = 1; j <= 5; ++j) {
		int    jtwm1   = 2 * j - 1;
		double fval1   = vec[2 * j + 9], fval2 = vec[2 * j + 10];
		fv1[jtwm1 - 1] = fval1;
		fv2[jtwm1 - 1] = fval2;
		double fsum    = fval1 + fval2;
		resk += wgk[jtwm1 - 1] * fsum;
		O.R_resabs += wgk[jtwm1 - 1] * (std::fabs(fval1) + std::fabs(fval2));
	}
	_ruleFinish(O, resk, resg, fc, hlgth, wgk, fv1, fv2, 10);
	return O;
}

// 15-point Kronrod rule on (a, b) within (0, 1] for the integrand mapped by
// x = bound + d (1 - t)/t; for inf 2 the negated points are added.
RuleOut kronrod15Infinite(IntegrationRequest* X_req, double boun, int32_t inf, double a, double b) {
	// The zeros stand at the nodes that the 7-point Gauss rule does not have, so a single loop can
	// feed both sums.
	static const double wg[8]  = {0., .129484966168869693270611432679082, 0., .27970539148927666790146777142378,
	                              0., .381830050505118944950369775488975, 0., .417959183673469387755102040816327};
	static const double xgk[8] = {.991455371120812639206854697526329, .949107912342758524526189684047851,
	                              .864864423359769072789712788640926, .741531185599394439863864773280788,
	                              .58608723546769113029414484569301,  .405845151377397166906606412076961,
	                              .207784955007898467600689403773245, 0.};
	static const double wgk[8] = {.02293532201052922496373200805897,  .063092092629978553290700663189204,
	                              .104790010322250183839876322541518, .140653259715525918745189590510238,
	                              .16900472663926790282658342659855,  .190350578064785409913256402421014,
	                              .204432940075298892414161999234649, .209482141084727828012999174891714};
	double vec[15], vec2[15], fv1[7], fv2[7];
	// Gives the direction of the mapping: -1 for a range reaching down to -infinity, 1 for one
	// reaching up, and also 1 for inf = 2, where the negative half is covered by the mirrored
	// points.
	double dinf  = (double)imin2(1, inf);
	double centr = (a + b) * .5, hlgth = (b - a) * .5;
	// t = 1 maps to the bound and t near 0 to infinity; with bound 0 the point t = 0.5 maps to x =
	// 1. The nodes lie strictly inside the interval, so t = 0 is not evaluated.
	double tabsc1 = boun + dinf * (1. - centr) / centr;
	vec[0]        = tabsc1;
	if (inf == 2) vec2[0] = -tabsc1;
	for (int j = 1; j <= 7; ++j) {
		double absc = hlgth * xgk[j - 1], absc1 = centr - absc, absc2 = centr + absc;
		double t1 = boun + dinf * (1. - absc1) / absc1, t2 = boun + dinf * (1. - absc2) / absc2;
		vec[2 * j - 1] = t1;
		vec[2 * j]     = t2;
		if (inf == 2) {
			vec2[2 * j - 1] = -t1;
			vec2[2 * j]     = -t2;
		}
	}
	Rintfn(vec, 15, X_req);
	if (inf == 2) Rintfn(vec2, 15, X_req);
	double fval1 = vec[0];
	if (inf == 2) fval1 += vec2[0];
	// The change of variable brings a factor 1/t^2. Dividing twice avoids forming t^2, which could
	// underflow for a tiny t.
	double fc   = fval1 / centr / centr;
	double resg = wg[7] * fc, resk = wgk[7] * fc;
	RuleOut O;
	O.R_resabs = std::fabs(resk);
	for (int j = 1; j <= 7; ++j) {
		// The t values are worked out again because vec now holds function values, and the factor
		// 1/t^2 needs them.
		double absc = hlgth * xgk[j - 1], absc1 = centr - absc, absc2 = centr + absc;
		double f1 = vec[2 * j - 1], f2 = vec[2 * j];
		if (inf == 2) {
			f1 += vec2[2 * j - 1];
			f2 += vec2[2 * j];
		}
		f1         = f1 / absc1 / absc1;
		f2         = f2 / absc2 / absc2;
		fv1[j - 1] = f1;
		fv2[j - 1] = f2;
		double fsum = f1 + f2;
		resg += wg[j - 1] * fsum;
		resk += wgk[j - 1] * fsum;
		O.R_resabs += wgk[j - 1] * (std::fabs(f1) + std::fabs(f2));
	}
	// a < b within (0, 1]: the half-length is positive, |hlgth| = hlgth.
	_ruleFinish(O, resk, resg, fc, hlgth, wgk, fv1, fv2, 7);
	return O;
}

// Keeps iord ordered by decreasing error (elist and iord indexed from 1);
// returns in maxerr and ermax the subinterval to bisect next.
void sortErrorList(int limit, int last, int* maxerr, double* ermax, const double* elist, int* iord, int* nrmax) {
	int    i, j, k, ido, jbnd, isucc, jupbn;
	double errmin, errmax;
	// With at most two subintervals the order is already known, because the caller leaves the
	// larger error in slot 1.
	if (last <= 2) {
		iord[1] = 1;
		iord[2] = 2;
		goto L90;
	}
	errmax = elist[*maxerr];
	// Matters only when bisection has made the error larger: the entry then has to climb back over
	// those ahead of it before the normal insertion starts.
	if (*nrmax > 1) {
		ido = *nrmax - 1;
		for (i = 1; i <= ido; ++i) {
			isucc = iord[*nrmax - 1];
			if (errmax <= elist[isucc]) break;
			iord[*nrmax] = isucc;
			--(*nrmax);
		}
	}
	jupbn = last;
	// Only as many entries are kept in order as there can still be bisections. With limit = 100
	// and last = 60 that is 43.
	if (last > limit / 2 + 2) jupbn = limit + 3 - last;
	errmin = elist[last];
	jbnd   = jupbn - 1;
	for (i = *nrmax + 1; i <= jbnd; ++i) {
		isucc = iord[i];
		if (errmax >= elist[isucc]) {
			// Insert errmax by traversing the list top-down, then errmin bottom-up.
			iord[i - 1] = *maxerr;
			k           = jbnd;
			// The slot `last` holds the smaller of the two new errors, so its place is at or after
			// that of errmax, and the search from the bottom can stop there.
			for (j = i; j <= jbnd; ++j) {
				isucc = iord[k];
				if (errmin < elist[isucc]) {
					iord[k + 1] = last;
					goto L90;
				}
				iord[k + 1] = isucc;
				--k;
			}
			iord[i] = last;
			goto L90;
		}
		iord[i - 1] = isucc;
	}
	// No listed error was small enough to insert before, so the two new ones take the last two
	// places.
	iord[jbnd]  = *maxerr;
	iord[jupbn] = last;
// The answer is the nrmax-th largest error, which is not the largest while the caller is working
// through the long subintervals.
L90:
	*maxerr = iord[*nrmax];
	*ermax  = elist[*maxerr];
}

// Wynn's epsilon algorithm; epstab (52 entries) and res3la (3) indexed from 1.
void epsilonExtrapolation(int* n, double* epstab, double* result, double* abserr, double* res3la, int* nres) {
	int    i, ib, ie, k1, k2, k3, num, ib2, indx, newelm;
	double e0, e1, e2, e3, res, ss, err1, err2, err3, tol1, tol2, tol3, e1abs, delta1, delta2, delta3, epsinf, error;
	const int limexp = 50;
	// n is the index of the newest entry of the sequence and can be lowered on return; nres counts
	// the calls. The entries up to n + 2 are used, which is why the table needs 52 places for a
	// limit of 50.
	++(*nres);
	*abserr = R_OFLOW;
	*result = epstab[*n];
	// Three entries are needed to extrapolate. With fewer, the newest one is returned with a huge
	// error, so that the caller does not accept it.
	if (*n < 3) goto L100;
	epstab[*n + 2] = epstab[*n];
	newelm         = (*n - 1) / 2;
	epstab[*n]     = R_OFLOW;
	num            = *n;
	k1             = *n;
	for (i = 1; i <= newelm; ++i) {
		k2     = k1 - 1;
		k3     = k1 - 2;
		res    = epstab[k1 + 2];
		e0     = epstab[k3];
		e1     = epstab[k2];
		e2     = res;
		e1abs  = std::fabs(e1);
		delta2 = e2 - e1;
		err2   = std::fabs(delta2);
		tol2   = fmax2(std::fabs(e2), e1abs) * R_EPMACH;
		delta3 = e1 - e0;
		err3   = std::fabs(delta3);
		tol3   = fmax2(e1abs, std::fabs(e0)) * R_EPMACH;
		if (err2 <= tol2 && err3 <= tol3) {
			// e0, e1 and e2 are equal to within machine accuracy: convergence.
			*result = res;
			*abserr = err2 + err3;
			goto L100;
		}
		e3         = epstab[k1];
		epstab[k1] = e1;
		delta1     = e1 - e3;
		err1       = std::fabs(delta1);
		tol1       = fmax2(e1abs, std::fabs(e3)) * R_EPMACH;
		// Two neighbouring entries nearly coincide, so the reciprocals below would blow up; the
		// table is cut to its sound part, 2i - 1 entries.
		if (err1 <= tol1 || err2 <= tol2 || err3 <= tol3) {
			*n = i + i - 1;
			break;
		}
		ss     = 1. / delta1 + 1. / delta2 - 1. / delta3;
		epsinf = std::fabs(ss * e1);
		if (epsinf <= 1e-4) {
			*n = i + i - 1;
			break;
		}
		// For the partial sums 1, 1.5, 1.75 the differences are 0.25 and 0.5 and 1/delta1 is
		// practically 0, so ss = 4 - 2 = 2 and res = 1.5 + 1/2 = 2, the limit of the series.
		res        = e1 + 1. / ss;
		epstab[k1] = res;
		k1 += -2;
		error = err2 + std::fabs(res - e2) + err3;
		if (error <= *abserr) {
			*abserr = error;
			*result = res;
		}
	}
	// Shift the table.
	if (*n == limexp) *n = (limexp / 2 << 1) - 1;
	// Each entry moves down by two places within its own parity, starting from 1 or 2 according to
	// the parity of the old length.
	ib = (num / 2 << 1 == num) ? 2 : 1;
	ie = newelm + 1;
	for (i = 1; i <= ie; ++i) {
		ib2        = ib + 2;
		epstab[ib] = epstab[ib2];
		ib         = ib2;
	}
	// If the table was shortened, its newest n entries are moved to the front, so that the next
	// call can append after them.
	if (num != *n) {
		indx = num - *n + 1;
		for (i = 1; i <= *n; ++i) {
			epstab[i] = epstab[indx];
			++indx;
		}
	}
	// The error is the spread against the last three results. Until three have been stored the
	// error is set to the overflow value, so early extrapolations do not replace the caller's
	// answer.
	if (*nres >= 4) {
		*abserr   = std::fabs(*result - res3la[3]) + std::fabs(*result - res3la[2]) + std::fabs(*result - res3la[1]);
		res3la[1] = res3la[2];
		res3la[2] = res3la[3];
		res3la[3] = *result;
	} else {
		res3la[*nres] = *result;
		*abserr       = R_OFLOW;
	}
L100:
	*abserr = fmax2(*abserr, R_EPMACH * 5. * std::fabs(*result));
}

// The interval rule of one adaptive run: the 21-point rule on a finite
// interval or the mapped 15-point rule on (0, 1].
struct RuleCtx {
	// Borrowed, not owned. R_boun and N_inf are read only when B_infinite is set.
	IntegrationRequest* X_req;
	bool                B_infinite;
	double              R_boun;
	int32_t             N_inf;
	RuleOut             apply(double a, double b) const {
        return B_infinite ? kronrod15Infinite(X_req, R_boun, N_inf, a, b) : kronrod21(X_req, a, b);
	}
};

struct WorkArrays {
	// alist is the start of one allocation and the other three point into it, so only alist may be
	// freed.
	double *alist, *blist, *rlist, *elist; // 1-based
	int*    iord;                          // 1-based
};

// DQAGSE / DQAGIE: the adaptive loop over [a, b] (for the mapped rule, (0, 1])
// with the first-interval length factor `smallInit` (|b - a| * .375, or .375).
void adaptiveLoop(const RuleCtx& R, double a, double b, double smallInit, double epsabs, double epsrel, int limit,
                  double* result, double* abserr, int* ier, const WorkArrays& W, int* last) {
	double *alist = W.alist, *blist = W.blist, *rlist = W.rlist, *elist = W.elist;
	int*    iord = W.iord;
	double  area, dres, area1, area2, area12, small = 0., erro12, defab1, defab2, a1, a2, b1, b2, defabs, epmach,
	                                   erlarg = 0., abseps, correc = 0., errbnd, resabs, erlast, errmax, error1,
	                                   error2, ertest = 0., errsum, reseps;
	// Room for indices 1 to 52, as epsilonExtrapolation requires; rlist2 receives the successive
	// estimates of the whole integral.
	double rlist2[53], res3la[4]; // indexed from 1
	int    id, ierro, iroff1, iroff2, iroff3, jupbnd, k, ksgn, ktmin, nres, maxerr, nrmax, numrl2;
	bool   noext, extrap;

	epmach   = R_EPMACH;
	*ier     = 0;
	*last    = 0;
	*result  = 0.;
	*abserr  = 0.;
	alist[1] = a;
	blist[1] = b;
	rlist[1] = 0.;
	elist[1] = 0.;
	iord[1]  = 0;
	// A relative tolerance below rounding level with no absolute one cannot be met. This return
	// skips the renumbering at the end, so code 6 stays 6, "the input is invalid".
	if (epsabs <= 0. && epsrel < fmax2(epmach * 50., 5e-29)) {
		*ier = 6;
		return;
	}
	ierro = 0;
	{
		RuleOut O = R.apply(a, b);
		*result   = O.R_result;
		*abserr   = O.R_abserr;
		// As in QUADPACK: defabs is the integral of |f|, resabs holds resasc.
		defabs = O.R_resabs;
		resabs = O.R_resasc;
	}
	dres     = std::fabs(*result);
	errbnd   = fmax2(epsabs, epsrel * dres);
	*last    = 1;
	rlist[1] = *result;
	elist[1] = *abserr;
	iord[1]  = 1;
	if (*abserr <= epmach * 100. * defabs && *abserr > errbnd) *ier = 2;
	if (limit == 1) *ier = 1;
	// A small enough error is accepted only if it differs from resasc, since equality means that
	// the rule's error formula was saturated. An error of exactly 0 is accepted as it is.
	if (*ier != 0 || (*abserr <= errbnd && *abserr != resabs) || *abserr == 0.) return;

	rlist2[1] = *result;
	errmax    = *abserr;
	maxerr    = 1;
	area      = *result;
	errsum    = *abserr;
	*abserr   = R_OFLOW;
	nrmax     = 1;
	nres      = 0;
	numrl2    = 2;
	ktmin     = 0;
	extrap    = false;
	noext     = false;
	iroff1 = iroff2 = iroff3 = 0;
	ksgn                     = -1;
	// The integral is practically as large as that of |f|, so f hardly changes sign; the
	// cancellation test near the end is then skipped.
	if (dres >= (1. - epmach * 50.) * defabs) ksgn = 1;

	for (*last = 2; *last <= limit; ++(*last)) {
		// Bisect the subinterval with the largest error estimate.
		a1     = alist[maxerr];
		b1     = (alist[maxerr] + blist[maxerr]) * .5;
		a2     = b1;
		b2     = blist[maxerr];
		erlast = errmax;
		RuleOut O1 = R.apply(a1, b1);
		RuleOut O2 = R.apply(a2, b2);
		area1 = O1.R_result, error1 = O1.R_abserr, defab1 = O1.R_resasc;
		area2 = O2.R_result, error2 = O2.R_abserr, defab2 = O2.R_resasc;
		area12 = area1 + area2;
		erro12 = error1 + error2;
		// The running totals swap the parent's share for that of its two halves, so that neither
		// sum has to be rebuilt in each pass.
		errsum = errsum + erro12 - errmax;
		area   = area + area12 - rlist[maxerr];
		// Signs of roundoff: the halves reproduce the parent's value to 1e-5 yet the error has
		// dropped by less than 1 %, or, after ten subdivisions, has grown. Halves with a saturated
		// error estimate are not counted.
		if (!(defab1 == error1 || defab2 == error2)) {
			if (std::fabs(rlist[maxerr] - area12) <= std::fabs(area12) * 1e-5 && erro12 >= errmax * .99) {
				if (extrap)
					++iroff2;
				else
					++iroff1;
			}
			if (*last > 10 && erro12 > errmax) ++iroff3;
		}
		rlist[maxerr] = area1;
		rlist[*last]  = area2;
		errbnd        = fmax2(epsabs, epsrel * std::fabs(area));

		if (iroff1 + iroff2 >= 10 || iroff3 >= 20) *ier = 2;
		if (iroff2 >= 5) ierro = 3;
		if (*last == limit) *ier = 1;
		// The ends of the parent agree to about 100 rounding units, so it can hardly be split
		// further.
		if (fmax2(std::fabs(a1), std::fabs(b2)) <= (epmach * 100. + 1.) * (std::fabs(a2) + R_UFLOW * 1e3)) *ier = 4;

		// The half with the larger error must stay in slot maxerr and the other go to slot `last`;
		// sortErrorList depends on it.
		if (error2 > error1) {
			alist[maxerr] = a2;
			alist[*last]  = a1;
			blist[*last]  = b1;
			rlist[maxerr] = area2;
			rlist[*last]  = area1;
			elist[maxerr] = error2;
			elist[*last]  = error1;
		} else {
			alist[*last]  = a2;
			blist[maxerr] = b1;
			blist[*last]  = b2;
			elist[maxerr] = error1;
			elist[*last]  = error2;
		}
		sortErrorList(limit, *last, &maxerr, &errmax, elist, iord, &nrmax);

		if (errsum <= errbnd) goto L115;
		if (*ier != 0) goto L100;
		// The second estimate of the integral starts the extrapolation sequence. On [0, 1] the
		// threshold is 0.375, so halves of length 0.5 count as long and quarters as short.
		if (*last == 2) {
			small     = smallInit;
			erlarg    = errsum;
			ertest    = errbnd;
			rlist2[2] = area;
			continue;
		}
		if (noext) continue;
		// erlarg follows the error of the subintervals longer than `small`: the parent's share
		// leaves, and that of the halves returns only if they are still long.
		erlarg -= erlast;
		if (std::fabs(b1 - a1) > small) erlarg += erro12;
		if (!extrap) {
			// Test whether the interval to be bisected next is the smallest.
			if (std::fabs(blist[maxerr] - alist[maxerr]) > small) continue;
			extrap = true;
			// Skips the subinterval with the largest error, which is already short, so that the
			// search below starts from the second largest.
			nrmax  = 2;
		}
		if (ierro != 3 && erlarg > ertest) {
			// Bisect the large intervals first.
			id     = nrmax;
			jupbnd = *last;
			if (*last > limit / 2 + 2) jupbnd = limit + 3 - *last;
			bool B_large = false;
			// Walks down the error order to the next long subinterval and lets the main loop
			// bisect it. Extrapolation waits until none is left in the ordered part, or until
			// their error is within ertest.
			for (k = id; k <= jupbnd; ++k) {
				maxerr = iord[nrmax];
				errmax = elist[maxerr];
				if (std::fabs(blist[maxerr] - alist[maxerr]) > small) {
					B_large = true;
					break;
				}
				++nrmax;
			}
			if (B_large) continue;
		}
		// Extrapolate.
		++numrl2;
		rlist2[numrl2] = area;
		epsilonExtrapolation(&numrl2, rlist2, &reseps, &abseps, res3la, &nres);
		++ktmin;
		// More than five extrapolations in a row without improvement, although the stored error
		// claims to be far below the summed one: extrapolation is given up.
		if (ktmin > 5 && *abserr < errsum * .001) *ier = 5;
		if (abseps < *abserr) {
			ktmin   = 0;
			*abserr = abseps;
			*result = reseps;
			// Remembers the error of the long subintervals at the time of this result; it is added
			// to the estimate later if roundoff was seen during extrapolation.
			correc  = erlarg;
			ertest  = fmax2(epsabs, epsrel * std::fabs(reseps));
			if (*abserr <= ertest) goto L100;
		}
		// The table has collapsed to one entry, so from here on the loop only bisects.
		if (numrl2 == 1) noext = true;
		if (*ier == 5) goto L100;
		// The next stage returns to the subinterval with the largest error and halves the length
		// that counts as short.
		maxerr = iord[1];
		errmax = elist[maxerr];
		nrmax  = 1;
		extrap = false;
		small *= .5;
		erlarg = errsum;
	}
	// The loop leaves only through the jumps above; keep last in range.
	*last = limit;

L100:
	// Set the final result and error estimate.
	if (*abserr == R_OFLOW) goto L115;
	// Without any warning, the extrapolated value goes straight to the divergence test. Otherwise
	// it must compete with the plain sum over the subintervals, and the one with the smaller
	// relative error wins.
	if (*ier + ierro == 0) goto L110;
	if (ierro == 3) *abserr += correc;
	if (*ier == 0) *ier = 3;
	if (*result != 0. && area != 0.) {
		if (*abserr / std::fabs(*result) > errsum / std::fabs(area)) goto L115;
		goto L110;
	}
	if (*abserr > errsum) goto L115;
	if (area == 0.) goto L130;
L110:
	// Test on divergence.
	if (ksgn == -1 && fmax2(std::fabs(*result), std::fabs(area)) <= defabs * .01) goto L130;
	// The extrapolated value and the plain sum differ by more than a factor of 100 or in sign, or
	// the error exceeds the sum itself. This 6 becomes 5 below, "probably divergent".
	if (.01 > *result / area || *result / area > 100. || errsum > std::fabs(area)) *ier = 6;
	goto L130;
L115:
	*result = 0.;
	// The plain sum is added up afresh from the pieces, without the rounding gathered by the
	// running total `area`.
	for (k = 1; k <= *last; ++k) *result += rlist[k];
	*abserr = errsum;
L130:
	// Closes the gap left by internal code 3, which ends as 2 (roundoff); 4, 5 and 6 become 3, 4
	// and 5.
	if (*ier > 2) --(*ier);
}

IntegrationResult* _newResult(double value, double abserr, int last, int ier, const char* S_func, int N_line) {
	IntegrationResult* X = new (std::nothrow) IntegrationResult;
	if (X == nullptr)
		halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)sizeof(IntegrationResult), "integrate", N_line,
		     strerror(errno));
	// The record comes from new and passes to the caller, who must release it with delete.
	X->R_value  = value;
	X->R_absErr = abserr;
	X->N_subdiv = last;
	X->N_ier    = ier;
	return X;
}

WorkArrays _allocWork(int limit, const char* S_func, int N_lineInt, int N_lineDbl) {
	// One spare entry so that every array is indexed from 1 to limit.
	int*    iw = (int*)_alloc(sizeof(int) * ((size_t)limit + 1), S_func, N_lineInt);
	double* w  = (double*)_alloc(sizeof(double) * (4 * (size_t)limit + 1), S_func, N_lineDbl);
	// Each array starts at the last element of the one before, so index 0 must not be used. With
	// limit = 100, elist is w + 300 and elist[100] is w[400], the last of the 401 doubles.
	return WorkArrays{w, w + limit, w + 2 * limit, w + 3 * limit, iw};
}

void _freeWork(WorkArrays& W) {
	free(W.alist);
	free(W.iord);
}

// DQAGS (finite [a, b], 21-point rule) and DQAGI ((0, 1], mapped 15-point
// rule): the adaptive loop with the rule of ctx, unless there is no
// subinterval to work with (code 6), built into a new result.
IntegrationResult* _adaptive(const RuleCtx& ctx, double a, double b, double smallInit, int limit, const WorkArrays& W,
                             const char* S_func, int N_line) {
	double result = 0., abserr = 0.;
	// Code 6 stands if the loop is not run, that is for a limit below 1.
	int    ier = 6, last = 0;
	if (limit >= 1)
		adaptiveLoop(ctx, a, b, smallInit, ctx.X_req->R_epsAbs, ctx.X_req->R_epsRel, limit, &result, &abserr, &ier,
		             W, &last);
	return _newResult(result, abserr, last, ier, S_func, N_line);
}

} // namespace

const char* integrationMessage(int32_t N_ier) {
	if (N_ier < 0 || N_ier > 6) return "unknown error";
	return Sa_messages[N_ier];
}

void Rintfn(double* Ra_x, int32_t N_x, IntegrationRequest* X_req) {
	// The buffer of the previous batch is released first, so Ra_eval must be null or come from
	// malloc before the first call. The last batch stays attached to the request afterwards.
	free(X_req->Ra_eval);
	X_req->Ra_eval = (double*)_alloc(sizeof(double) * (size_t)N_x, "Rintfn", 66);
	memcpy(X_req->Ra_eval, Ra_x, sizeof(double) * (size_t)N_x);
	// The integrand reads the points from Ra_eval and overwrites them there with its values; the
	// loop then copies these into the caller's array.
	X_req->integrand(X_req->Ra_eval, N_x, X_req);
	for (int32_t i = 0; i < N_x; i++) {
		Ra_x[i] = X_req->Ra_eval[i];
		if (Ra_x[i] == std::numeric_limits<double>::infinity()) haltMsg("Rintfn", "non-finite function value");
	}
}

IntegrationResult* call_dqags(IntegrationRequest* X_req) {
	int        limit = X_req->N_limit;
	WorkArrays W     = _allocWork(limit, "call_dqags", 87, 88);
	RuleCtx    R{X_req, false, 0., 0};
	double     a = X_req->R_lower, b = X_req->R_upper;
	IntegrationResult* X = _adaptive(R, a, b, std::fabs(b - a) * .375, limit, W, "DQAGS", 1053);
	_freeWork(W);
	return X;
}

IntegrationResult* call_dqagi(IntegrationRequest* X_req, int32_t N_inf, double R_bound) {
	int        limit = X_req->N_limit;
	WorkArrays W     = _allocWork(limit, "call_dqagi", 103, 104);
	// For the whole line the bound is forced to 0, because the rule adds f(x) and f(-x), which
	// covers the line once only when it is folded at 0.
	RuleCtx    R{X_req, true, N_inf == 2 ? 0. : R_bound, N_inf};
	IntegrationResult* X = _adaptive(R, 0., 1., .375, limit, W, "DQAGI", 322);
	_freeWork(W);
	return X;
}

IntegrationResult* integrate(IntegrationRequest* X_req, uint8_t stopOnError) {
	// A negative limit is refused like 0: it cannot size the work arrays.
	if (X_req->N_limit <= 0 || (X_req->R_epsAbs <= 0. && X_req->R_epsRel < 50. * DBL_EPSILON))
		haltMsg("integrate", "invalid parameter values");
	bool B_loInf = std::isinf(X_req->R_lower), B_upInf = std::isinf(X_req->R_upper);
	IntegrationResult* X;
	if (!B_loInf && !B_upInf)
		X = call_dqags(X_req);
	else if (!B_loInf)
		X = call_dqagi(X_req, 1, X_req->R_lower);
	else if (!B_upInf)
		X = call_dqagi(X_req, -1, X_req->R_upper);
	else
		X = call_dqagi(X_req, 2, 0.);
	// Code 6 ends in a halt whatever stopOnError says. The other codes reach the caller when the
	// flag is 0, so N_ier must then be checked before the value is used.
	if (X->N_ier == 6 || (stopOnError && X->N_ier != 0))
		haltMsg("integrate", "Integration failed : %s", integrationMessage(X->N_ier));
	return X;
}
