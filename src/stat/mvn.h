// Multivariate normal and Student t probabilities of boxes: Genz's
// separation of variables (a reordering of the variables and a Cholesky
// factor) with a randomised Korobov lattice rule, and closed forms for one
// and two dimensions; with them the univariate and bivariate normal and t
// functions they rest on, and Acklam's inverse normal.
//
// Conventions of the package: arrays are 0-based in C++ but the routines
// follow the published algorithm's 1-based description; the limit codes are
// < 0 the whole line, 0 (-inf, UPPER], 1 [LOWER, +inf), 2 [LOWER, UPPER];
// a correlation matrix is passed as its strict lower triangle row by row
// (row i, column j < i, 1-based, at position j + (i - 2)(i - 1)/2).
//
// Every call owns its working state (factor, limits, lattice vectors, chi
// quantile cache), sized to its problem.  The random shifts of the lattice
// rule come from the process-wide, unlocked generator cTessirRandom::genReal,
// so a result for three or more variables depends on the seed and on every
// draw made before it, and these routines must run on one thread at a time.
#pragma once
#include <cstdint>

#include "dev/buffers.h"

// Status codes of mvtProb.
const int32_t MVT_OK         = 0; // ERROR <= max(ABSEPS, RELEPS * |VALUE|)
const int32_t MVT_BUDGET     = 1; // MAXPTS spent before that accuracy
const int32_t MVT_BAD_N      = 2; // N outside 1..MVT_MAX_VARS
const int32_t MVT_NOT_PSD    = 3; // correlation matrix not positive semi-definite
const int32_t MVT_MAX_VARS   = 1000;
// Lattice sizes of the generator table, and the largest number of lattice
// dimensions with a tabled generator.
const int32_t LATTICE_N_SIZES = 28;
const int32_t LATTICE_N_DIMS  = 100;
const int32_t LATTICE_MAX_INTEGRANDS = 5000;

extern const int32_t Na_latticeSize[LATTICE_N_SIZES];
// Korobov generating coefficients: row k for lattice size k, column j serves
// j + 2 lattice dimensions.
extern const int32_t Na_korobovGen[LATTICE_N_SIZES][LATTICE_N_DIMS - 1];
// Schonfelder's Chebyshev coefficients of the normal distribution function.
extern const double Ra_schonfelder[25];
// AS 241: numerators and denominators (lowest power first) of the central,
// near-tail and far-tail regions.
extern const double Ra_as241Num[3][8];
extern const double Ra_as241Den[3][8];
// Acklam's coefficients (highest power first).
extern const double Ra_acklamA[6], Ra_acklamB[5], Ra_acklamC[6], Ra_acklamD[4];
// Negative halves of the 6-, 12- and 20-point Gauss-Legendre rules.
extern const int32_t Na_gaussLegendreHalf[3];
extern const double  Ra_gaussLegendreX[3][10];
extern const double  Ra_gaussLegendreW[3][10];

// Probability that a centred normal vector of N_n components with correlation
// matrix Ra_R (rows R[i][0..i], the diagonal unused) lies in [-R_x, R_x]^n,
// from mvtProb at 25000 integrand values and absolute error 0.001.  NaN when
// mvtProb fails (N_n outside 1..1000, or Ra_R not positive semi-definite), so
// that a failed computation cannot pass for a probability.
double pmnorm(double R_x, uint32_t N_n, double** Ra_R);

// Multivariate t (N_nu >= 1) or normal (N_nu < 1) probability of a box with
// non-centrality shifts Ra_delta.  Arrays have *N_n entries, Ra_correl
// n(n-1)/2; ERROR is 3.5 standard errors of the lattice estimate.
void mvtProb(const int32_t* N_n, const int32_t* N_nu, const double* Ra_lower, const double* Ra_upper,
             const int32_t* Na_infin, const double* Ra_correl, const double* Ra_delta, const int32_t* N_maxPts,
             const double* R_absEps, const double* R_relEps, double* R_error, double* R_value, int32_t* N_inform);

// The chi quantile's cache: the degrees of freedom last seen and their log
// normalising constant.
struct cChiQuantileCache {
	int32_t N_nu   = 0;
	double  R_logK = 0;
};

// Working state of the lattice rule, kept by its owner between a call and a
// continuation (negative MINVLS).
struct cLatticeState {
	int32_t                N_np     = 0; // 1-based index of the lattice size
	int32_t                N_sampls = 0;
	cAlignedArray<double>  Ra_varEst, Ra_finVal, Ra_varSqr, Ra_values, Ra_fs; // per integrand
	cAlignedArray<double>  Ra_vk, Ra_r, Ra_x;                                 // per dimension
	cAlignedArray<int32_t> Na_pr;
	cLatticeState(int32_t N_dim, int32_t N_f);
};

// FUNSUB of the lattice rule: fills Ra_fs[0..N_f-1] at the point Ra_x of the
// unit cube; X_ctx is the integrand's own state.
typedef void (*fLatticeIntegrand)(int32_t N_dim, const double* Ra_x, int32_t N_f, double* Ra_fs, void* X_ctx);

// Randomised lattice rule over the unit cube of N_dim >= 1 dimensions for N_f
// integrands.  *N_minVals >= 0 starts a new integral, < 0 continues the one
// in X_state; on return it holds the number of integrand values used.
void latticeIntegrate(int32_t N_dim, int32_t* N_minVals, int32_t N_maxVals, int32_t N_f, fLatticeIntegrand F_sub,
                      void* X_ctx, double R_absEps, double R_relEps, double* R_absErr, double* Ra_finest,
                      int32_t* N_inform, cLatticeState& X_state);
// One randomised lattice sum (the point and its mirror image for each of
// N_prime lattice points) into Ra_values; draws N_dim shifts.
void latticeSums(int32_t N_dim, int32_t N_kl, double* Ra_values, int32_t N_prime, int32_t N_f,
                 fLatticeIntegrand F_sub, void* X_ctx, cLatticeState& X_state);

// Standard normal distribution function, Schonfelder's Chebyshev expansion.
double normCdf(double R_z);
// Its inverse by AS 241; +-9 at p <= 0 and p >= 1.
double normQuantile(double R_p);
// Student t distribution function; normCdf for N_nu < 1.
double tCdf(int32_t N_nu, double R_t);
// Student t density; the standard normal density (0 beyond |x| >= 10) for N_nu <= 0.
double tDensityIntegrand(int32_t N_nu, double R_x);
// r with P(chi_nu > r) = p for the chi (not chi-square) distribution.
double chiQuantile(int32_t N_nu, double R_p, cChiQuantileCache& X_cache);
double chiQuantile(int32_t N_nu, double R_p);
// One third-order Schroeder correction of r for chiQuantile.
double chiQuantileStep(double R_logK, int32_t N_nu, double R_p, double R_r);
// P(X > h, Y > k), standard bivariate normal with correlation rho.
double bvnUpper(double R_h, double R_k, double R_rho);
// Bivariate normal probability of a rectangle with limit codes (2 entries each).
// The probability of a rectangle from an upper-orthant function
// V(h, k, rho) = P(X > h, Y > k) by the limit codes (0 (-inf, U], 1 [L, inf),
// 2 [L, U]); R_none when a code is none of these.
template <class F>
double bivariateBoxFromUpper(F V, const double* L, const double* U, const int32_t* Na_infin, double R_rho,
                             double R_none) {
	int32_t i = Na_infin[0], j = Na_infin[1];
	if (i == 2 && j == 2) return V(L[0], L[1], R_rho) - V(U[0], L[1], R_rho) - V(L[0], U[1], R_rho) + V(U[0], U[1], R_rho);
	if (i == 2 && j == 1) return V(L[0], L[1], R_rho) - V(U[0], L[1], R_rho);
	if (i == 1 && j == 2) return V(L[0], L[1], R_rho) - V(L[0], U[1], R_rho);
	if (i == 2 && j == 0) return V(-U[0], -U[1], R_rho) - V(-L[0], -U[1], R_rho);
	if (i == 0 && j == 2) return V(-U[0], -U[1], R_rho) - V(-U[0], -L[1], R_rho);
	if (i == 1 && j == 0) return V(L[0], -U[1], -R_rho);
	if (i == 0 && j == 1) return V(-U[0], L[1], -R_rho);
	if (i == 1 && j == 1) return V(L[0], L[1], R_rho);
	if (i == 0 && j == 0) return V(-U[0], -U[1], R_rho);
	return R_none;
}
double bvnProb(const double* Ra_lower, const double* Ra_upper, const int32_t* Na_infin, double R_rho);
// P(X < h, Y < k), standard bivariate t with N_nu degrees of freedom.
double bvtLower(int32_t N_nu, double R_h, double R_k, double R_rho);
// Bivariate t probability of a rectangle; bvnProb for N_nu < 1.
double bvtProb(int32_t N_nu, const double* Ra_lower, const double* Ra_upper, const int32_t* Na_infin, double R_rho);
// Probability that both variables lie beyond their limits, summed over the sides.
double bvtComplement(int32_t N_nu, const double* Ra_lower, const double* Ra_upper, const int32_t* Na_infin,
                     double R_rho);
void   bvtProbOut(double* R_out, int32_t N_nu, const double* Ra_lower, const double* Ra_upper,
                  const int32_t* Na_infin, double R_rho);
// (d, e) = (Phi(a), Phi(b)) with the ends the code leaves open at 0 and 1, e >= d.
void   limitProbs(double R_a, double R_b, int32_t N_code, double* R_d, double* R_e);
// Inverse standard normal by Acklam's rational approximation (no refinement);
// sets errno to 0.  0 outside [0, 1], -inf at 0, +inf at 1.
double normInv(double R_p);
// a - p * trunc(a / p).
double realMod(double R_a, double R_p);
void   swapReals(double* R_x, double* R_y);
