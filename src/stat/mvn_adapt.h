// Probabilities that a multivariate normal or Student t vector with a
// correlation matrix lies in a box, by Genz's separation of variables and a
// subregion-adaptive cubature (ADAPT: a degree-7 fully symmetric rule with
// three null rules, a heap of subregions ordered by their error, subdivision
// along the axis of largest fourth difference), with the univariate and
// bivariate normal and t functions these rest on.
//
// Conventions of the package: arguments of the integration routines are
// passed by address; limit codes INFIN: < 0 the whole line, 0 (-inf, UPPER],
// 1 [LOWER, +inf), 2 [LOWER, UPPER]; CORREL is the strictly lower triangle of
// the correlation matrix, row by row (row i, column j < i at position
// j + (i - 2)(i - 1)/2, 1-based).  INFORM: 0 accuracy reached, 1 budget used
// up first (VALUE and ERROR are the current estimates), 2 N out of range
// or a budget below one rule application (VALUE 0, ERROR 1).  ERROR is the
// cubature's own estimate over the whole cube, plus the change made by the
// last continuation; it is not a statistical bound.
//
// Every call keeps its working state (factor, limits, cubature work area) in
// a workspace of its own.  Call them from one thread at a time nevertheless,
// as the whole multivariate normal package is meant to be used.
#pragma once
#include <cstdint>

// Integrand over the unit cube of N_dim dimensions, with its caller's data.
typedef double (*CubeIntegrandFn)(int32_t N_dim, const double* Ra_z, void* X_data);

// Length of the cubature work area that adaptIntegrate assumes.
const int32_t N_ADAPT_WORK = 8000;

// P(LOWER <= X <= UPPER) by the codes INFIN for a normal vector with unit
// variances and correlations CORREL, N from 1 to 100.
void sadmvn_(int32_t* N, double* LOWER, double* UPPER, int32_t* INFIN, double* CORREL, int32_t* MAXPTS,
             double* ABSEPS, double* RELEPS, double* ERROR, double* VALUE, int32_t* INFORM);
// The same for a Student t vector with NU degrees of freedom, N from 1 to 20.
void adaptTProb(int32_t* N, int32_t* NU, double* LOWER, double* UPPER, int32_t* INFIN, double* CORREL,
                int32_t* MAXPTS, double* ABSEPS, double* RELEPS, double* ERROR, double* VALUE, int32_t* INFORM);
// Integral of FUNCTN over the unit cube of NDIM dimensions.  MINCLS: the
// least number of integrand calls, negative to continue the integral kept in
// WORK (N_ADAPT_WORK reals); on return the calls used.  INFORM 0 accuracy
// reached, 1 MAXCLS too small, 2 MINCLS > MAXCLS, work area too short or one
// rule application above MAXCLS (then MINCLS is set to that application's
// number of calls).
void adaptIntegrate(int32_t* NDIM, int32_t* MINCLS, int32_t* MAXCLS, CubeIntegrandFn FUNCTN, void* X_data,
                    double* ABSREQ, double* RELREQ, double* WORK, double* ABSEST, double* FINEST, int32_t* INFORM);

// P(X <= u) for a normal vector with covariance Sigma (lower triangle with
// diagonal read) and mean (null for none), through sadmvn_.  NaN when
// sadmvn_ cannot compute it (n = 0 or n > 100); the estimate when its budget
// was used up.  The mean is a required argument, so that this form never
// competes with pmnorm(x, n, R) of the box [-x, x]^n.
double pmnorm(const double* Ra_u, uint32_t n, double** Ra_sigma, const double* Ra_mean);

// Standard normal distribution function, Hart's double-precision rational
// approximation (1968); exactly 0 (1) beyond -37 (37).
double normCdfHart(double z);
// P(X > h, Y > k) for a standard bivariate normal with correlation r.
double adaptBvnUpper(double h, double k, double r);
// Bivariate normal probability of a rectangle with limit codes; 0 for a pair
// of codes without a rectangle.
double adaptBvnProb(const double* Ra_lower, const double* Ra_upper, const int32_t* Na_infin, double R_rho);
// Student t distribution function, nu >= 1.
double adaptTCdf(int32_t nu, double t);
// Student t quantile (Hill's algorithm 396 with one Halley step); p <= 0 or
// p >= 1 give the +-bound where the density falls to about 2e-16.
double tQuantile(int32_t nu, double p);
// Reciprocal of the Student t density.
double tInvDensity(int32_t nu, double t);
// x^n for integers; for n < 0 the integer reciprocal (0 unless x is +-1).
int32_t intPower(int32_t x, int32_t n);

// Published tables, exposed so that their transcription can be pinned.
extern const double Ra_hartNumer[7];   // numerator, constant term first
extern const double Ra_hartDenom[8];   // denominator, constant term first
// The bivariate normal's quadrature uses the Gauss-Legendre rules of
// stat/mvn.h.
