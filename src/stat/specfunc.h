// Densities, distribution functions and special functions after the
// published algorithms of R's standalone mathematics library (nmath):
// gamma/beta/binomial/hypergeometric densities, the hypergeometric and normal
// distribution functions, the normal quantile (AS 241), gamma and log-gamma,
// log-beta, log(1+x), exp(x)-1 and Chebyshev series.
//
// Flags are 32-bit integers, 0 meaning false.  `giveLog`/`logP` ask for the
// natural logarithm; `lowerTail` true gives P(X <= x).  No routine keeps
// state; all of them may run on several threads at once.
#pragma once
#include <cstdint>

double bd0(double x, double np);
double stirlerr(double n);
double dpois_raw(double x, double lambda, int32_t giveLog);
double dgamma(double x, double shape, double scale, int32_t giveLog);
double dchisq(double x, double df, int32_t giveLog);
double dnorm(double x, double mean, double sd, int32_t giveLog);
double dbinom_raw(double x, double n, double p, double q, int32_t giveLog);
double dbinom(double x, double n, double p, int32_t giveLog);
double dbeta(double x, double a, double b, int32_t giveLog);
double dhyper(double x, double red, double black, double drawn, int32_t giveLog);
double pdhyper(double x, double red, double black, double drawn, int32_t logP);
double phyper(double x, uint32_t red, uint32_t black, uint32_t drawn, int32_t lowerTail, int32_t logP);
// tail: 0 lower only, 1 upper only, 2 both.
void   pnormBoth(double x, double* cum, double* ccum, int32_t tail, int32_t logP);
double pnorm(double x, double mean, double sd, int32_t lowerTail, int32_t logP);
double qnorm(double p, double mean, double sd, int32_t lowerTail, int32_t logP);
double gammafn(double x);
double lgammafn_sign(double x, int32_t* sign);
double lgammafn(double x);
double lgammacor(double x);
double lbeta(double a, double b);
double logOnePlus(double x);
double expMinusOne(double x);
double chebyshevEval(double x, const double* a, int32_t n);
double ftrunc(double x);
int32_t imin2(int32_t x, int32_t y);
double  fmin2(double a, double b);
double  fmax2(double a, double b);

// ---- gamma distribution and the series behind it --------------------------
// Poisson density at xPlus1 - 1, accurate when xPlus1 is near 1.
double dpoisWrap(double xPlus1, double lambda, int32_t giveLog);
double log1pmx(double x);                   // log(1 + x) - x
double logcf(double x, double i, double d); // sum over k of x^k / (i + k d)
// Continued fraction for the lower series of the incomplete gamma.
double pd_lower_cf(double y, double d);
double lgamma1p(double a); // log Gamma(1 + a), accurate for small a
double logspaceAdd(double lx, double ly); // log(x + y) from log x, log y
double logspaceSub(double lx, double ly); // log(x - y) from log x, log y
// Gamma distribution function with scale 1; shape > 0 assumed.
double pgammaRaw(double x, double shape, int32_t lowerTail, int32_t logP);
// Gamma distribution function; an infinite shape puts the mass at +infinity.
double pgamma(double x, double shape, double scale, int32_t lowerTail, int32_t logP);
// AS 91's starting value for the chi-square quantile; g = log Gamma(nu/2).
double qchisqAppr(double p, double nu, double g, int32_t lowerTail, int32_t logP, double tol);
// AS 91 with Newton refinement on the log scale.  The Newton phase restarts
// from the starting value only when an AS 91 step drives ch to 0 or below.
double qgamma(double p, double shape, double scale, int32_t lowerTail, int32_t logP);

// ---- incomplete beta by its continued fraction (Numerical Recipes) ---------
// Modified Lentz evaluation to a relative change of 1e-10; halts when maxIt
// steps pass without it (equal shapes of 1.35e4 at x = 0.5 take 100).
double betacf(double a, double b, double x, int32_t maxIt);
// I_x(a, b); halts for x outside [0, 1] and through betacf's step limit; NaN
// for a NaN argument.
double betai(double a, double b, double x);
// P(|T| > |t|) for Student's t with df degrees of freedom, to 1e-8
// relative (about 1e-9, from the fraction's convergence test): NaN for a NaN argument, 0 for
// an infinite t, the normal's for infinite df.  df / (df + t^2) is formed
// without t^2; where |t| passes 1e50 sqrt(df) the value is cumt's, from the
// beta ratio's leading term on the log scale.
double tTwoSidedPval(const double* t, const double* df);

// ---- beta, F, t and normal distribution functions --------------------------
// I_x(a, b) (lower tail) or its complement by bratio; halts on a log-scale
// request ("log_p is not allowed"); a bratio error code other than 8 is
// logged and the value bratio left is returned.  NaN arguments give NaN;
// shapes 0 and infinity are the point masses they tend to (on 0 for a = 0 or
// b infinite, on 1 for b = 0 or a infinite, on 1/2 for both infinite, half on
// 0 and half on 1 for both 0).
double betaPraw(double x, double a, double b, int32_t lowerTail, int32_t logP);
// The same with x <= 0 and x >= 1 answered first (on the log scale too).
double betaP(double x, double a, double b, int32_t lowerTail, int32_t logP);
// F distribution function (no log scale); infinite df1 or df2 go to the
// chi-square.
double pf(double x, double df1, double df2, int32_t lowerTail);
// Student t lower-tail probability by cdft (NaN for a NaN argument; infinite
// df gives the normal).
double pt(double t, double df);
// Normal lower-tail probability by cdfnor; 1 when cdfnor reports a status,
// NaN when it leaves P NaN (a NaN argument, x and mean infinite alike).
double normalLowerTail(double x, double mean, double sd);
// Beta quantile: AS 109 with a guarded start and a step search kept in
// [0, 1], at most 1000 steps.  Its answer is kept only when the distribution
// function brackets the target within 1e-9 relative of it; where the steps
// cannot reach the quantile (their scale factor x^(1 - p) (1 - x)^(1 - q) /
// B(p, q) overflows, the start lies far off), the zero finder solves for
// log x (or log(1 - x) above 1/2) on the smaller tail from bratio.  A
// quantile closer to 0 or 1 than the smallest normal double is returned as
// that end.  NaN arguments give NaN, and so does a log probability whose
// smaller tail underflows; shapes 0 and infinity give the point masses of
// betaPraw.
double qbeta(double alpha, double p, double q, int32_t lowerTail, int32_t logP);
