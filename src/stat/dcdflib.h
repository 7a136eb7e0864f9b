// Double-precision cumulative distribution functions after DCDFLIB: the
// chi-square routines, the reverse-communication inversion machinery and the
// gamma, error-function and normal helpers that they share.
//
// Calling convention kept from the published library: every argument is passed
// by address (integers as int32_t*, reals as double*), results are written
// through the pointers.  `which` names the unknown (1 = P and Q, higher modes a
// parameter), `status` is 0 on success, -k when argument k is out of range
// (`bound` = the crossed edge), 1/2 when an inversion could not bracket its
// answer at the low/high end, 3 when P + Q != 1, 10 when the cumulative routine
// failed.
//
// Every routine keeps its working values local to the call (search state lives
// in the caller's record), so all of them may run on several threads at once.
#pragma once
#include <cstdint>

// ---- chi-square distribution ----------------------------------------------
void cdfchi(int32_t* which, double* p, double* q, double* x, double* df, int32_t* status, double* bound);
void cdfchn(int32_t* which, double* p, double* q, double* x, double* df, double* pnonc, int32_t* status,
            double* bound);
void cumchi(double* x, double* df, double* cum, double* ccum);
void cumgam(double* x, double* a, double* cum, double* ccum);
// Non-central chi-square by the Poisson-weighted sum of central terms.  The
// upper tail is the complement of the summed lower tail and the sum is cut when
// a term falls below 1e-5 of the total, so far in the upper tail the result has
// only an absolute accuracy of roughly 1e-6..1e-5 (not a relative one).
// A non-centrality that is NaN or whose half reaches 2^31 gives NaN tails.
void cumchn(double* x, double* df, double* pnonc, double* cum, double* ccum);
// Incomplete gamma ratios P(a,x), Q(a,x) (ACM TOMS 654).  Invalid arguments:
// ans = 2, qans untouched.
void gratio(double* a, double* x, double* ans, double* qans, int32_t* ind);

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
void   cumnor(double* arg, double* result, double* ccum);
double stvaln(double* p);
double dinvnr(double* p, double* q);
double dlanor(double* x);

double  fifdmax1(double a, double b);
double  fifdmin1(double a, double b);
double  fifdsign(double a, double b);
int32_t fifidint(double a);
int32_t fifmod(int32_t a, int32_t b);
