// SKAT and SKAT-O for one gene, on plain vectors and matrices.
//
// SKAT: Q = sum over variants of (w_v sum_i (g_vi - mu_v) Y_i)^2 with the
// centring mean mu_v = sum_i m_i g_vi (m = Phi^-1 1 / 1'Phi^-1 1), tested by
// Davies' method against the eigenvalues of the weighted genotype covariance,
// Q scaled by the phenotype scale Y'(Phi - cJ)Y; the saddlepoint (else Liu's)
// approximation replaces a Davies result that cannot be trusted.
//
// SKAT-O works on a weighted score vector s (length p) and the kernel K
// (p x p) with Var(s) = scale * K under the null: for every rho of the grid
// the statistic ((1 - rho) s's + rho (1's)^2) / scale is matched by Liu's
// moments of C(rho) K, C(rho) = (1 - rho) I + rho 11'; the minimum p-value
// over rho is then referred to its own null distribution by a one-dimensional
// integral.  Every quantity of that integral is a trace of a p x p matrix:
// those of C(rho) K follow for every rho from the traces tr(K^j) and the
// burden moments 1'K^j 1 (j = 1..4), so a gene costs one p x p product
// whatever the grid and the sample count.  The callers build s and K for
// each form of the test (skato_forms.h, torvelx.h).
//
// A missing result is NaN.
#pragma once
#include <cstdint>
#include <vector>

#include "analyses/genetest/verbose_trace.h"
#include "linalg/kernel_algebra.h"

// --- rho grids -----------------------------------------------------------------
// 0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1.
std::vector<double> defaultRhoGrid();
// N values j / (N - 1), j = 0 .. N-1, each computed by one division so that
// the last is exactly 1; N = 1 gives {0}.  N = 0 gives an empty grid.
std::vector<double> rhoGridDivisions(uint32_t N_div);
// Index of the first value outside [0, 1] (or not a number), or -1 when all
// lie inside; an empty list gives 0.
int32_t firstInvalidRho(const std::vector<double>& Ra_rho);

// --- Liu's moment matching -------------------------------------------------------
// Parameters of a quadratic form whose matrix has the traces c1..c4 of its
// first four powers; R_stat and R_pval are filled by the callers.
struct LiuParams {
	double R_muX = 0, R_sigmaX = 0, R_muQ = 0, R_sigmaQ = 0, R_l = 0, R_delta = 0;
	double R_c2 = 0, R_c3 = 0, R_c4 = 0;
	double R_stat = 0, R_pval = 0;
};
// With s1 = c3 / c2^1.5 and s2 = c4 / c2^2: s1^2 > s2 gives the non-central
// match, else l = 1/s2 and delta = 0; c2 = 0 gives l = delta = 0.
LiuParams liuMatch(double c1, double c2, double c3, double c4);
// P(Q > q) under the match.
double    liuUpper(const LiuParams& X_p, double R_q);
// P(Q <= q) under the match.
double    liuLower(const LiuParams& X_p, double R_q);
// The q with P(Q > q) = pUpper.
double    liuQuantile(const LiuParams& X_p, double R_pUpper);

// Liu's match of the product M = R A of two symmetric n x n matrices from
// its explicit powers: c1 = tr(M), c2 = tr(M^2), c3 = tr(M^2 M),
// c4 = tr(M^2 M^2).  Xp_RA, when given, is taken as R A, and Xp_RA2 as its
// square.  The per-rho matches of SKAT-O come from the kernel's traces
// instead (skatoRhoMatch), which cost no product per rho; this is the direct
// form, for a kernel that is not C(rho) K.  Xp_trace receives the times of
// the product ("ttt1"), of its square ("ttt2") and of the rest ("rest").
LiuParams liuCov(const RealMatrix& A, const RealMatrix& R, const RealMatrix* Xp_RA = nullptr,
                 const RealMatrix* Xp_RA2 = nullptr, VerboseTrace* Xp_trace = nullptr);
// The same with c1 given: tr(R A) is used only when R_c1 is not a number.
LiuParams liuCov(const RealMatrix& A, const RealMatrix& R, double R_c1, const RealMatrix* Xp_RA = nullptr,
                 const RealMatrix* Xp_RA2 = nullptr, VerboseTrace* Xp_trace = nullptr);
// Liu's match from a symmetric M1 and its square M2 (both given, as the
// continuous SKAT-O keeps them): c1 = tr(M1), c2 = tr(M2), c3 = tr(M2 M1),
// c4 = tr(M2 M2).
LiuParams liuCovSS(const RealMatrix& M1, const RealMatrix& M2);

// 2 x' (D^-1/2 V D^-1/2) x for the symmetric V with diagonal D: twice the
// quadratic form of x in V scaled to unit diagonal.
double scaledQuadForm(const RealMatrix& V, const std::vector<double>& Ra_x);

// The stop rule of an adaptive permutation test: after N_done permutations,
// checked when N_done is a multiple of N_every (at least 6), with N_above
// permuted statistics at or above the observed one (and N_below at or below
// it), the estimate f = (N_above + 1) / (N_done + 1), or two-sided
// (2 min(N_above, N_below) + 1) / (N_done + 1), is final when the target
// level lies below f - 6 sqrt(f (1 - f) / N_done): the p-value is then f.
// Otherwise (no check due, or not yet clear) 9.
double adaptivePermutationStop(uint32_t N_done, uint32_t N_every, uint32_t N_above, uint32_t N_below, double R_target,
                               bool B_twoSided);

// --- the gene-level one-degree-of-freedom score test -------------------------------
// a = sum over the samples with Ba_mask[i] != 0 of Ra_y[i] Ra_x[i] (the
// adjusted phenotype times a per-sample value of the gene), statistic
// a^2 / R_var, p-value its one-df chi-square tail; both NaN when the
// statistic is not a number.
struct ScoreTestResult {
	double R_stat, R_pval;
};
ScoreTestResult geneScoreTest(const double* Ra_y, const double* Ra_x, const uint8_t* Ba_mask, uint32_t N_sample,
                              double R_var);

// --- kernel tail -------------------------------------------------------------------
// P(sum lambda_j X_j > q) for independent 1-df chi-squares by
// weightedChisqTail: Davies' method, held to 1e-4 of its answer below 0.1;
// where it cannot deliver, the saddlepoint (Liu's approximation when that
// cannot be formed), and *Bp_liu is set.  Capped at 1.  NaN when no weight is
// positive.
double kernelTailPval(double R_q, const std::vector<double>& Ra_lambda, bool* Bp_liu);

// --- SKAT --------------------------------------------------------------------------
struct SkatResult {
	double R_stat; // Q
	double R_pval; // NaN when the gene has no variation among the samples
	bool   B_liu;  // Davies' method was replaced (saddlepoint, else Liu)
	std::vector<double> Ra_lambda; // eigenvalues of the weighted genotype covariance, largest first
};
// G: k x n genotypes of the gene's variants (rows) over the kept samples, a
// missing genotype already replaced by twice the frequency; Ra_w: k variant
// weights; Ra_Y: the test phenotype (n); Ra_meanW: m = c Phi^-1 1 (n);
// R_scale: Y'(Phi - cJ)Y.
SkatResult skatTest(const RealMatrix& X_G, const double* Ra_w, const std::vector<double>& Ra_Y,
                    const std::vector<double>& Ra_meanW, double R_scale);
// The same test from the gene's scores S_v = sum_i g_vi r_i (r = Y - m 1'Y,
// so that sum_i (g_vi - mu_v) Y_i = S_v) and the covariance H of its
// genotype rows, when the caller has both for other tests too: Q = sum of
// (w_v S_v)^2, the eigenvalues those of W H W.  NaN p-value also when the
// scale is not above 0 (a test phenotype that does not vary).
SkatResult skatFromScores(const std::vector<double>& Ra_S, const RealMatrix& X_H, const double* Ra_w, double R_scale);

// --- SKAT-O --------------------------------------------------------------------------
struct SkatoInput {
	std::vector<double> Ra_score; // weighted scores s (p)
	RealMatrix          X_kernel; // K (p x p), Var(s) = scale K
	double              R_scale = 1.0;
};

struct SkatoResult {
	std::vector<LiuParams> Xa_rho;          // one per rho, grid order: R_stat the scaled statistic, R_pval
	double                 R_rho  = 0;      // the optimal rho (NaN when no per-rho p-value is a number)
	double                 R_pval = 0;      // P_SKATO (NaN likewise)
	int32_t                N_best = -1;     // index of the optimal rho
	bool                   B_sameTest = false; // every rho gave the same test: P_SKATO is the minimum
	int32_t                N_integralCode = 0; // largest error code of the integral's pieces (0 when none was needed)
	// The kernel's burden variance 1'K1 is negative: K is no covariance, and
	// every rho above 0 (the burden test at rho = 1 among them) and the
	// optimum have no p-value (NaN); rho = 0, the kernel test, stands.
	bool                   B_negativeBurden = false;
};

// The burden variance s1 = 1'K1 of a kernel against the rounding of its
// cells (R_KERNEL_RANK_TOL times the sum of their magnitudes): above it, within
// it (no burden direction, or one that rounding cannot tell from none), or
// below it.  A covariance has s1 >= 0; a kernel built on the inverse of a
// relatedness that is not positive definite can have s1 < 0, and then any
// statistic divided by s1 is meaningless and its sign a matter of rounding.
enum eBurdenVariance : uint8_t { BURDEN_POSITIVE, BURDEN_ZERO, BURDEN_NEGATIVE };

// What SKAT-O takes of the kernel K, whatever the scores.  With a = 1 - rho
// and b = rho, C(rho) K = a K + b 1 (1'K), and the trace of its j-th power
// is a sum of non-negative terms a^(j-r) b^r (products of t_i = tr(K^i) and
// s_i = 1'K^i 1), so no rho needs a matrix of its own.  The remainder
// K2 = K - k1 k1'/s1 (k1 = K 1) is formed explicitly: expressed by the same
// moments it would be a difference of nearly equal terms when K is close
// to rank one.  Its square is the one p x p product of a gene; K's traces
// follow from it as sums of non-negative terms.
struct SkatoKernelTerms {
	uint32_t  N_order = 0;                     // p
	double    Ra_trace[4]  = {0, 0, 0, 0};     // t_j = tr(K^j), j = 1..4
	double    Ra_moment[4] = {0, 0, 0, 0};     // s_j = 1'K^j 1, j = 1..4
	bool      B_sameTest   = false;            // rank one, or no burden direction: one test at every rho
	LiuParams X_remainder;                     // Liu's match of K2 (R_muQ = tr(K2))
	double    R_cross = 0;                     // tr((K - K2) K2)
	eBurdenVariance N_burden = BURDEN_ZERO;    // the sign of s1 = 1'K1
};
// What SKAT-O writes under --verbose: the lines of the gene (null: none),
// and whether the remainder's match is named "liuCovSS" (the forms of
// several phenotypes).
struct SkatoTrace {
	VerboseTrace* Xp_lines         = nullptr;
	bool          B_multiPhenotype = false;
};
SkatoKernelTerms skatoKernelTerms(const RealMatrix& X_kernel, const SkatoTrace* Xp_trace = nullptr);
// Liu's match of C(rho) K (R_stat and R_pval left 0).
LiuParams skatoRhoMatch(const SkatoKernelTerms& X_k, double R_rho);
// P_SKATO for the smallest per-rho p-value pmin (> -inf, not NaN): Xa_rho
// the per-rho matches in grid order, the kernel's s1, s2, remainder match
// and cross term read from X_k.  *Np_code: the largest error code of the
// integral's pieces.
double skatoOptimalPval(const std::vector<LiuParams>& Xa_rho, const std::vector<double>& Ra_rho, double R_pmin,
                        const SkatoKernelTerms& X_k, int32_t* Np_code, const SkatoTrace* Xp_trace = nullptr);
// rho grid values must lie in [0, 1].  The scores s and the scale with the
// terms of their kernel; the terms of one kernel serve any number of score
// vectors.  A kernel of negative burden variance gives the rho = 0 test
// alone (B_negativeBurden).
// Xp_trace: the --verbose lines of the steps, with their times.
SkatoResult skatoTest(const std::vector<double>& Ra_score, double R_scale, const SkatoKernelTerms& X_k,
                      const std::vector<double>& Ra_rho, const SkatoTrace* Xp_trace = nullptr);
SkatoResult skatoTest(const SkatoInput& X_in, const std::vector<double>& Ra_rho, const SkatoTrace* Xp_trace = nullptr);

// Relative size below which a kernel direction counts as roundoff.
const double R_KERNEL_RANK_TOL = 1e-9;
