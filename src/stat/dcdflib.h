// Double-precision cumulative distribution functions after DCDFLIB: the
// chi-square, beta, binomial, F, gamma, negative binomial, normal, Poisson and
// t routines, the incomplete beta and gamma ratios, the reverse-communication
// inversion machinery and the gamma, error-function and normal helpers that
// they share.
//
// Calling convention kept from the published library: every argument is passed
// by address (integers as int32_t*, reals as double*), results are written
// through the pointers.  `which` names the unknown (1 = P and Q, higher modes a
// parameter), `status` is 0 on success, -k when argument k is out of range
// (`bound` = the crossed edge), 1/2 when an inversion could not bracket its
// answer at the low/high end, 3 when P + Q != 1, 4 when X + Y or PR + OMPR
// != 1 (bound 0 for a negative sum, else 1), 10 when the cumulative routine
// failed (a search meeting a NaN value leaves its unknown NaN).  A `which`
// outside the modes gives -1 with bound 1 below the range and the highest
// mode above it.  An argument that the mode reads and that is NaN gives
// status -k (k its number) with bound NaN, and the unknowns of the mode NaN.
// Infinite arguments give the limits: X, T, F or S at +infinity the tails 1
// and 0, an infinite df of the t the normal, of the F the chi-square, an
// infinite shape, df or non-centrality the point mass it tends to.
//
// Accuracy.  Mode 1 gives each tail to 1e-8 relative or better (about 1e-12
// for the central distributions and 1e-10 for the non-central ones), each
// tail computed in its own right, down to the smallest normal double; a
// tail below that may come out as 0 or subnormal.  The inversions find
// their unknown to 1e-8 relative (the search's tolerance) by searching on
// the smaller tail, wherever that tail changes by at least 1e-4 relative
// per relative change of the unknown; where it changes by less, c, the
// double tail itself fixes the unknown only to about 1e-13 / c.  A
// search whose answer lies beyond the range of its mode reports status 1
// or 2 instead.
//
// Every routine keeps its working values local to the call (search state lives
// in the caller's record), so all of them may run on several threads at once.
#pragma once
#include <cstdint>

// ---- chi-square distribution ----------------------------------------------
void cdfchi(int32_t* which, double* p, double* q, double* x, double* df, int32_t* status, double* bound);
// Non-central chi-square.  Q is neither checked nor read: the inversions
// search on P, above P = 1/2 on the upper tail against 1 - P (exact there),
// so that a quantile far in the upper tail keeps its relative accuracy.
void cdfchn(int32_t* which, double* p, double* q, double* x, double* df, double* pnonc, int32_t* status,
            double* bound);
void cumchi(double* x, double* df, double* cum, double* ccum);
void cumgam(double* x, double* a, double* cum, double* ccum);
// Non-central chi-square as the Poisson mixture of central gamma ratios
// (dcdf_mixture.h): each tail is a sum of its own, to about 1e-10 relative
// (the rounding of the recurrences grows with the number of terms, a few
// times the square root of the non-centrality).  A non-centrality of 1e-10
// or less gives the central tails; one that is NaN or whose half reaches
// 2^31 gives NaN tails.
void cumchn(double* x, double* df, double* pnonc, double* cum, double* ccum);
// Incomplete gamma ratios P(a,x), Q(a,x) (ACM TOMS 654).  Invalid arguments:
// ans = 2, qans untouched.
void gratio(double* a, double* x, double* ans, double* qans, int32_t* ind);

// ---- other distributions: inverting routines ------------------------------
// A probability pair (X and Y, PR and OMPR) is found by moving the one of
// the two that is the smaller at the answer, the other being 1 minus it, so
// both have the relative tolerance.
// Modes: cdfbet 1 P,Q  2 X,Y  3 A  4 B;          cdfbin/cdfnbn 1 P,Q  2 S  3 XN  4 PR,OMPR;
//        cdff   1 P,Q  2 F    3 DFN  4 DFD;      cdffnc adds 5 PNONC;
//        cdfgam 1 P,Q  2 X    3 SHAPE  4 SCALE;  cdfnor 1 P,Q  2 X  3 MEAN  4 SD;
//        cdfpoi 1 P,Q  2 S    3 XLAM;            cdft   1 P,Q  2 T  3 DF.
void cdfbet(int32_t* which, double* p, double* q, double* x, double* y, double* a, double* b, int32_t* status,
            double* bound);
void cdfbin(int32_t* which, double* p, double* q, double* s, double* xn, double* pr, double* ompr,
            int32_t* status, double* bound);
// The DFN and DFD searches of the F and non-central F, and the DF search of
// the t, assume the searched tail monotone in that df over the search's
// range; where it is not they may end with status 1 or 2.
void cdff(int32_t* which, double* p, double* q, double* f, double* dfn, double* dfd, int32_t* status,
          double* bound);
// Non-central F.  Q is neither checked nor read: the inversions search on P,
// above P = 1/2 on the upper tail against 1 - P (exact there), like cdfchn.
void cdffnc(int32_t* which, double* p, double* q, double* f, double* dfn, double* dfd, double* pnonc,
            int32_t* status, double* bound);
// SCALE is a rate: P is the gamma(SHAPE) lower tail at X * SCALE.  Status 10
// when gaminv fails (modes 2 and 4) or the search meets gratio's error value.
void cdfgam(int32_t* which, double* p, double* q, double* x, double* shape, double* scale, int32_t* status,
            double* bound);
void cdfnbn(int32_t* which, double* p, double* q, double* s, double* xn, double* pr, double* ompr,
            int32_t* status, double* bound);
// Mode 4 gives status 1 with bound 0 when no positive finite SD reaches P
// (P = 1/2, X = MEAN, or X on the other side of MEAN from the quantile).
void cdfnor(int32_t* which, double* p, double* q, double* x, double* mean, double* sd, int32_t* status,
            double* bound);
void cdfpoi(int32_t* which, double* p, double* q, double* s, double* xlam, int32_t* status, double* bound);
void cdft(int32_t* which, double* p, double* q, double* t, double* df, int32_t* status, double* bound);

// ---- other distributions: cumulative routines (lower tail cum, upper ccum) -
void cumbet(double* x, double* y, double* a, double* b, double* cum, double* ccum);
void cumbin(double* s, double* xn, double* pr, double* ompr, double* cum, double* ccum);
void cumnbn(double* s, double* xn, double* pr, double* ompr, double* cum, double* ccum);
// Central F.  A df beyond 1e40 is taken as its limit (its chi-square over
// the df is 1 to within 1e-20, which no tail a double holds sees); where
// DFN F / DFD leaves the normal doubles the beta ratio's tails come from
// the log scale.
void cumf(double* f, double* dfn, double* dfd, double* cum, double* ccum);
// Non-central F as the Poisson mixture of incomplete beta ratios at
// x = DFN F / (DFD + DFN F) (dcdf_mixture.h; x is taken from logarithms, so
// DFN F below the smallest double keeps its value): each tail is a sum of
// its own, to about 1e-10 relative.  F = +infinity gives 1 and 0, an
// infinite non-centrality 0 and 1, a DFD beyond 1e40 the non-central
// chi-square of DFN F, a DFN beyond 1e40 the central F (as cumf, such a df
// is its limit).  A NaN argument or a finite non-centrality whose half
// reaches 2^31 gives NaN tails.
void cumfnc(double* f, double* dfn, double* dfd, double* pnonc, double* cum, double* ccum);
// t distribution; t^2 is not formed where it would overflow (|t| beyond
// 1e50 sqrt(df) the beta ratio comes from its leading term on the log scale),
// and infinite df gives the standard normal.
void cumt(double* t, double* df, double* cum, double* ccum);
void cumpoi(double* s, double* xlam, double* cum, double* ccum);

// ---- incomplete beta ratio (ACM TOMS 708) -----------------------------------
// w = I_x(a, b) and w1 = 1 - w, each computed in its own right.  ierr: 0 ok;
// 1 a or b negative; 2 a = b = 0; 3 x outside [0, 1]; 4 y outside [0, 1];
// 5 |x + y - 1| > 3 eps; 6 x = a = 0; 7 y = b = 0.  On error w = w1 = 0.
void   bratio(double* a, double* b, double* x, double* y, double* w, double* w1, int32_t* ierr);
double bpser(double* a, double* b, double* x, double* eps);
double bup(double* a, double* b, double* x, double* y, int32_t* n, double* eps);
double bfrac(double* a, double* b, double* x, double* y, double* lambda, double* eps);
void   bgrat(double* a, double* b, double* x, double* y, double* w, double* eps, int32_t* ierr);
void   grat1(double* a, double* x, double* r, double* p, double* q, double* eps);
double basym(double* a, double* b, double* lambda, double* eps);
double apser(double* a, double* b, double* x, double* eps);
double fpser(double* a, double* b, double* x, double* eps);
double brcomp(double* a, double* b, double* x, double* y);
double brcmp1(int32_t* mu, double* a, double* b, double* x, double* y);

// Inverse incomplete gamma ratio (ACM TOMS 654): x with P(a, x) = p, Q = q,
// from x0 when x0 > 0.  ierr: 0 no iteration; > 0 iterations used; -2 a <= 0;
// -3 q / a too large; -4 p + q != 1; -6 20 iterations (last x returned);
// -7 iteration failed; -8 x of uncertain accuracy.
void gaminv(double* a, double* x, double* x0, double* p, double* q, int32_t* ierr);
// Start value of the t quantile for lower tail p, upper tail q.
double dt1(double* p, double* q, double* df);

// ---- reverse-communication search and zero finder -------------------------
struct ZeroState {
	double  xxlo, xxhi, abstol, reltol;
	double  a, b, c, d, fa, fb, fc, fd;
	double  w, mb, tol, m, p, q, fda, fdb;
	int32_t first; // no secant step taken yet
	int32_t ext;   // steps that did not halve the bracket
	int32_t N_resume;
};

struct SearchState {
	double    small, big, absstp, relstp, stpmul, abstol, reltol;
	double    xsave, fsmall, fbig, step, xlb, xub, yy, xlo, xhi;
	int32_t   qincr, qup, qbdd, qlim, qcond;
	int32_t   N_resume;
	ZeroState X_zero;
};

// entry 1 = set-up (zabsst..zstpmu used), entry 0 = one step (status..qhi used).
void E0000(SearchState* S, int32_t entry, int32_t* status, double* x, double* fx, uint32_t* qleft, uint32_t* qhi,
           double* zabsst, double* zabsto, double* zbig, double* zrelst, double* zrelto, double* zsmall,
           double* zstpmu);
void dinvr(SearchState* S, int32_t* status, double* x, double* fx, uint32_t* qleft, uint32_t* qhi);
void dstinv(SearchState* S, double* zsmall, double* zbig, double* zabsst, double* zrelst, double* zstpmu,
            double* zabsto, double* zrelto);
void E0001(ZeroState* Z, int32_t entry, int32_t* status, double* x, double* fx, double* xlo, double* xhi,
           uint32_t* qleft, uint32_t* qhi, double* zabstl, double* zreltl, double* zxhi, double* zxlo);
void dzror(ZeroState* Z, int32_t* status, double* x, double* fx, double* xlo, double* xhi, uint32_t* qleft,
           uint32_t* qhi);
void dstzr(ZeroState* Z, double* zxlo, double* zxhi, double* zabstl, double* zreltl);

// ---- machine constants ------------------------------------------------------
int32_t ipmpar(int32_t* i);
double  spmpar(int32_t* i);
double  exparg(int32_t* l);

// ---- gamma and beta functions -----------------------------------------------
double alngam(double* x);
double gamln(double* a);
double dlngam(double* a);
double gamln1(double* a);
double gam1(double* a);
double Xgamm(double* a);
double gsumln(double* a, double* b);
double algdiv(double* a, double* b);
double bcorr(double* a0, double* b0);
double betaln(double* a0, double* b0);
double dlnbet(double* a0, double* b0);
double psi(double* xx);
double rcomp(double* a, double* x);
double dstrem(double* z);
double dbetrm(double* a, double* b);

// ---- error function and elementary helpers ---------------------------------
double erf1(double* x);
double erfc1(int32_t* ind, double* x);
double rexp(double* x);
double dexpm1(double* x);
double rlog(double* x);
double rlog1(double* x);
double alnrel(double* a);
double dln1px(double* a);
double dln1mx(double* x);
double esum(int32_t* mu, double* x);
double devlpl(const double a[], int32_t* n, double* x);

// ---- normal distribution ------------------------------------------------------
// Standard normal tails; +-infinity give their limits, NaN gives NaN.
void   cumnor(double* arg, double* result, double* ccum);
double stvaln(double* p);
// Normal quantile of lower tail p (upper q); NaN for a NaN argument.
double dinvnr(double* p, double* q);
double dlanor(double* x);

double  fifdmax1(double a, double b);
double  fifdmin1(double a, double b);
double  fifdsign(double a, double b);
int32_t fifidint(double a);
int32_t fifmod(int32_t a, int32_t b);
