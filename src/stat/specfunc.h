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
