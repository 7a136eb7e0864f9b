// Tail probabilities of weighted sums of chi-square variables,
// Q = sum_j lambda_j X_j with independent central chi-square X_j:
//  - Davies' method (characteristic-function inversion, AS 155);
//  - Farebrother's method (Ruben's series for positive weights, AS 204);
//  - Liu's four-cumulant approximation, the two-moment Satterthwaite
//    approximation and Kuonen's saddlepoint approximation;
//  - Brent's root search behind the saddlepoint, and Brent's minimiser.
//
// Probabilities are upper tails P(Q > x) unless a routine takes a lowerTail
// flag.  Every routine keeps its working state in the call, so that several
// threads may evaluate tails at the same time.
#pragma once
#include <cstdint>

// ---- Davies' method ---------------------------------------------------------

// Number of values qfc writes into its trace array.
const int QFC_TRACE_LEN = 7;

// Fault codes of qfc.
enum eQfcFault : int32_t {
	QFC_OK           = 0,
	QFC_NO_ACCURACY  = 1, // the accuracy cannot be reached within the term allowance
	QFC_ROUNDOFF     = 2, // round-off may be significant; the value is still returned
	QFC_INVALID      = 3, // negative df or non-centrality, or weights that are not numbers
	QFC_TERM_LIMIT   = 4, // the bounding routines were called more than lim times
};

// 1 - P(sum lambda_j X_j + sigma Z < c), X_j chi-square with n_j df and
// non-centrality nc_j, Z standard normal.  NaN when the run fails (faults 1,
// 3 and 4, or a negative distribution value after the integration).
// trace receives QFC_TRACE_LEN diagnostics (see qf_davies.cpp).
double qfc(const double* Ra_lambda, const double* Ra_nc, const int32_t* Na_df, int32_t N_r, double R_sigma,
           double R_c, int32_t N_lim, double R_acc, double* Ra_trace, int32_t* Np_fault);

// P(sum lambda_j X_j > x), one df each, weights of any sign; -1 when Davies'
// method fails.  Up to the algorithm's error (1e-4) the value may fall
// slightly below 0.  No weights: 0 for x > 0, else 1.
double davies(double R_x, const double* Ra_lambda, uint32_t N_r);

// ---- Farebrother's method ---------------------------------------------------

// P(Q < c) by Ruben's series, Q = sum lambda_j chi-square(mult_j, delta_j),
// every lambda_j > 0.  mode > 0 scales the smallest weight into the series'
// beta, else the harmonic mean of the extremes is used.  NaN for invalid
// arguments (fault 2), a bad term (fault -i) or a diverging sum (fault 3); 0
// with density 0 when the leading factor underflows (fault 1).  After the
// series the fault is 4, 9 (probability outside [0,1]) or 10 (negative density).
double farebrotherSeries(const double* Ra_lambda, const int32_t* Na_mult, const double* Ra_delta, int32_t N_r,
                         double R_c, double& R_mode, int32_t& N_maxit, double& R_eps, double* Rp_density,
                         int32_t* Np_fault);

// P(sum lambda_j X_j > x), one df each, every weight > 0.  NaN for x <= 0,
// no weights or a weight <= 0.
double farebrother(double R_x, const double* Ra_lambda, uint32_t N_r);

// ---- approximations -----------------------------------------------------------

// Liu-Tang-Zhang approximation of P(sum lambda_j X_j > q), one df each.
// NaN when the matched parameters are not numbers (no weights, for one).
double liuPval(double R_q, const double* Ra_lambda, uint32_t N_r);

// Modes of mixChisqPval.
enum eMixChisqMode : uint8_t {
	MIXCHISQ_SATTERTHWAITE = 0, // any value but 1 and 2
	MIXCHISQ_EXACT         = 1, // Davies (some weight <= 0) or Farebrother
	MIXCHISQ_SADDLEPOINT   = 2,
};

// Tail of sum lambda_j X_j with trunc(df) degrees of freedom per term:
// P(Q > q) when lowerTail is 0, else P(Q <= q).  The Satterthwaite value,
// refined by mode 1 or 2; a refinement that is NaN falls back to it.
double mixChisqPval(double R_q, double R_df, const double* Ra_lambda, uint32_t N_r, uint8_t B_lowerTail,
                    uint8_t N_mode);

// Kuonen's saddlepoint approximation of P(sum lambda_i X_i > x), one df
// each.  Rescales Ra_lambda in place by its largest value.  Halts (through
// the root-search checks) when the search interval holds no root.
double saddlepointPval(double R_x, double* Ra_lambda, uint32_t N_n);

// The weights record of the saddlepoint equation.
struct SaddlepointWeights {
	const double* Ra_lambda; // scaled weights
	uint32_t      N_count;
	double        R_x; // scaled statistic
};
// K'(zeta) - x = sum lambda_i / (1 - 2 zeta lambda_i) - x.
double saddlepointEquation(double R_zeta, const SaddlepointWeights& X_w);

// Scale of the Satterthwaite approximation of the weights repeated k times;
// the matched degrees of freedom go to *Rp_df.
double satterthwaiteScale(const double* Ra_lambda, uint32_t N_r, uint32_t N_k, double* Rp_df);

// Largest of N values; NaN when N is 0.
double arrayMax(const double* Ra_values, uint32_t N_n);

// ---- tails of kernel statistics ------------------------------------------------

// Methods of weightedChisqTail.
enum eChisqTailMethod : uint8_t {
	CHISQ_TAIL_DAVIES      = 0,
	CHISQ_TAIL_SADDLEPOINT = 1,
	CHISQ_TAIL_LIU         = 2,
};

// P(sum lambda_j X_j > x), one df each, as the gene tests report it.  Davies'
// method at an absolute accuracy of 1e-4; an answer below 0.1 is asked again
// at 1e-4 of itself (repeatedly, should the answer fall further), and only a
// fault-free positive answer stands.  Otherwise saddlepointTail, and Liu's
// approximation when the saddlepoint cannot be formed.  *Np_method receives
// the method that gave the value.
double weightedChisqTail(double R_x, const double* Ra_lambda, uint32_t N_r, uint8_t* Np_method);

// P(sum lambda_j X_j > x), one df each, for x above the mean, by the
// inversion integral along a path through the saddlepoint: exact to about
// 1e-9 of the tail however far out x lies (a tail below the smallest normal
// double is that double).  Where the integral does not settle,
// lugannaniRiceTail.  NaN when the saddlepoint cannot be formed (x not above
// the mean, no weight, no root) or the value leaves (0, 1].
double saddlepointTail(double R_x, const double* Ra_lambda, uint32_t N_r);

// The saddlepoint approximation of the same tail: Kuonen's form of the
// Lugannani-Rice formula with Daniels' second-order correction, within a few
// per cent however far out (some 6% low far out when one weight leads).  NaN
// as for saddlepointTail.
double lugannaniRiceTail(double R_x, const double* Ra_lambda, uint32_t N_r);

// ---- root search ----------------------------------------------------------------

// Root function of uniroot/brentRoot: (x, the caller's info word).
typedef double (*rootFunc)(double R_x, int32_t N_info);

// A root of f in [lower, upper] with at most 1000 steps.  Halts when the
// bounds are not ordered numbers, f is not a number at a bound, or f has the
// same sign at both bounds.
double uniroot(rootFunc X_f, double R_lower, double R_upper, int32_t N_info, double R_tol);

// Brent's method between a and b given f(a) and f(b).  On return R_tol holds
// the final bracket width and N_maxit the passes used (-1 when they ran out).
double brentRoot(double R_a, double R_b, double R_fa, double R_fb, rootFunc X_f, int32_t N_info, double& R_tol,
                 int32_t& N_maxit);

// ---- minimisation ---------------------------------------------------------------

// Function of brentMin: (x, the caller's info word).
typedef double (*minFunc)(double R_x, int32_t N_info);

// The x in [a, b] that minimises f, by Brent's golden-section and parabolic
// search without derivatives (the steps and stopping rule of R's optimize):
// it stops when x is within 2 (sqrt(eps) |x| + tol/3) of the bracket's middle,
// less half the bracket.  A local minimum only, like any such search.
double brentMin(double R_a, double R_b, minFunc X_f, int32_t N_info, double R_tol);
