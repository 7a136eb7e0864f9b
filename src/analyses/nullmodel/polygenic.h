// The polygenic variance-component model of one phenotype,
//
//     y = X' b + g + e,   Var(g) = sig2g K,   Var(e) = sig2 I,
//
// as free functions on plain arrays.  y holds the n samples of the model, X
// is the p x n design (row 0 the intercept, then one row per covariate) and
// K = U' diag(lambda) U the relatedness, U holding one unit eigenvector per
// row.  Everything is worked in the space rotated by U, where K is
// diag(lambda) and every variance matrix is diagonal: after one rotation of y
// and X (O(n^2 p)) each likelihood evaluation, EM, average-information or
// Newton step costs O(n p^2); traces are sums of elementwise products.
//
// Notation: delta = sig2 / sig2g, H = K + delta I, w_i = 1 / (lambda_i +
// delta), s_i = lambda_i w_i (the shrinkage of component i), h2 = sig2g /
// (sig2 + sig2g).  An eigenvalue of zero (MZ twins, a centred relatedness) is
// handled as H says: weight 1/delta, shrinkage 0; a negative eigenvalue (a
// clipped or indefinite relatedness) counts as zero.
//
// Log-likelihoods are the full Gaussian ones with their 2 pi terms.  The
// restricted one is Harville's,
//     -1/2 [(n-p) log 2pi + log|V| + log|X V^-1 X'| - log|X X'| + y'Py],
// which does not depend on how the design is parameterised.
//
// Nothing here logs, halts or reads options: failures come back as flags,
// and the caller words and reports them.  Rotations use the matrix products
// of threaded_products.h, which spread rows over the worker pool when one is
// running and give the same bits for every thread count; they must not be
// called from inside a pool job.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "linalg/decomp.h"
#include "linalg/family_blocks.h"

// The rotated model: borrowed views, owned by the caller.
struct PolygenicData {
	uint32_t      N_sample  = 0;       // n
	uint32_t      N_fixed   = 0;       // p, intercept included
	const double* Ra_lambda = nullptr; // n eigenvalues of K, in the order of U's rows
	double**      Ra_xRot   = nullptr; // p rows of n: row k is U x_k (the design times U')
	const double* Ra_yRot   = nullptr; // n: U y
};
// With an identity relatedness (no rotation at all) pass X and y themselves,
// lambda all 1 (or anything: sig2g is 0 there) and no U.

// Fitting settings; the defaults are the program's defaults.
struct PolygenicSettings {
	bool     B_reml          = true;  // false: maximum likelihood
	bool     B_spectral      = false; // fit by the spectral search only
	bool     B_noStop        = false; // AI-REML cap N_maxIterNoStop instead of N_maxIter (NR-ML keeps its cap)
	uint32_t N_emCount       = 5;     // EM steps before NR-ML; EM-REML runs one fewer
	double   R_aiThr         = 1e-8;  // relative change of (sig2, sig2g) that ends AI-REML
	double   R_nrThr         = 1e-5;  // change of (sig2g, delta) that ends NR-ML (absolute)
	uint32_t N_maxIter       = 30;    // AI-REML updates allowed
	uint32_t N_maxIterNoStop = 1000;  // the same with B_noStop: long but finite
	uint32_t N_maxIterNr     = 29;    // NR-ML updates accepted: the next one fails the fit, B_noStop or not
	double   R_deltaMin      = 0.01;  // range of delta searched by the spectral fit
	double   R_deltaMax      = 100.0;
	uint32_t N_gridPoints    = 41;    // grid on log(delta), both bounds included
	uint32_t N_searchMaxIter = 100;   // Newton passes of the spectral search
};

enum ePolygenicMethod : uint8_t {
	POLY_NONE        = 0,
	POLY_INDEPENDENT = 1, // sig2g = 0: least squares
	POLY_AI_REML     = 2, // EM-REML steps, then average information
	POLY_NR_ML       = 3, // EM-ML steps, then Newton-Raphson
	POLY_SPECTRAL    = 4, // grid and safeguarded Newton on log(delta)
};

enum ePolygenicFailure : uint8_t {
	POLYFAIL_NONE            = 0,
	POLYFAIL_INPUT           = 1, // non-finite eigenvalues or data, n <= p, a degenerate phenotype
	POLYFAIL_SINGULAR_DESIGN = 2, // X H^-1 X' (or X X') is not positive definite
	POLYFAIL_NOT_CONVERGED   = 3, // the iteration or search cap was reached
	POLYFAIL_LEFT_SPACE      = 4, // an update gave delta <= 0 or a variance <= 0
	POLYFAIL_NOT_A_NUMBER    = 5, // an update or a start value is not a number
	POLYFAIL_SINGULAR_INFO   = 6, // the AI matrix or the Hessian is singular (an NR-ML Hessian of determinant 0)
};

// Moment starting values of the iterative fit.
struct PolygenicStart {
	double R_sig2        = 0.0;
	double R_sig2g       = 0.0;
	double R_prop        = 0.0;   // the moment proportion before it was bounded
	bool   B_adjusted    = false; // R_prop was moved into [0.01, 0.99]
	bool   B_independent = false; // no polygenic part: fit least squares (sig2g = 0)
};

// One step of an iterative fit, for the caller's iteration log: the
// variances it gave and how far it moved them (the Euclidean change of
// (sig2, sig2g) for an EM step, its relative change for an AI-REML update,
// the Euclidean change of (sig2g, delta) for an NR-ML update), and for an
// EM-REML step the restricted log-likelihood at the variances it started
// from (NaN for the other steps).
struct PolygenicStep {
	bool   B_em     = false;
	double R_sig2   = 0.0;
	double R_sig2g  = 0.0;
	double R_change = 0.0;
	double R_logL   = std::numeric_limits<double>::quiet_NaN();
};

// Result of a fit.
struct PolygenicFit {
	double              R_sig2  = std::numeric_limits<double>::quiet_NaN();
	double              R_sig2g = std::numeric_limits<double>::quiet_NaN();
	double              R_logL  = std::numeric_limits<double>::quiet_NaN(); // 0 for the independent fit
	double              R_delta = std::numeric_limits<double>::quiet_NaN(); // sig2 / sig2g (inf when sig2g = 0)
	std::vector<double> Ra_beta; // p fixed effects, (X H^-1 X')^-1 X H^-1 y
	ePolygenicMethod    X_method      = POLY_NONE;
	ePolygenicFailure   X_failure     = POLYFAIL_NONE; // of the path that gave the result
	ePolygenicFailure   X_iterFailure = POLYFAIL_NONE; // why an iterative fit fell back to the search
	bool                B_emSkipped   = false; // EM steps skipped: K has a zero eigenvalue
	bool                B_atBound     = false; // the search stopped at a bound of delta
	uint32_t            N_emSteps     = 0;
	uint32_t            N_updates     = 0; // AI-REML or NR-ML updates
	uint32_t            N_searchSteps = 0; // Newton passes of the spectral search
	std::vector<PolygenicStep> Xa_trace;   // the EM steps and updates of the iterative fit, in order
	bool ok() const { return X_failure == POLYFAIL_NONE; }
};

// Length of an estimate record: sig2, sig2g, logL, Var(sig2), Var(sig2g), h2,
// Var(h2), Var(sig2+sig2g), then beta_k and Var(beta_k) for k < p.
inline uint32_t estimateRecordLength(uint32_t N_fixed) { return 8 + 2 * N_fixed; }

// --- rotation -----------------------------------------------------------------
// The eigenvectors U that the model rotates by, borrowed: n dense rows (row k
// the eigenvector of value k), or the blocks of a family-by-family
// decomposition, whose eigenvectors are zero outside their family, so that a
// rotation costs the blocks' cells instead of n^2.
struct EigenRotation {
	uint32_t                  N_order   = 0;
	double**                  Ra_rows   = nullptr;
	const FamilyEigenvectors* Xp_family = nullptr;

	EigenRotation() {}
	EigenRotation(double** Ra_U, uint32_t N_n) : N_order(Ra_U ? N_n : 0), Ra_rows(Ra_U) {}
	explicit EigenRotation(const FamilyEigenvectors& X_family);
	bool empty() const { return !Ra_rows && !Xp_family; }
};

// New r x n matrix (aligned rows, deallocMatrix(.., true)) whose row j is
// U a_j: A U' for the r rows of n doubles of A.  A's rows must be aligned
// rows of the program's allocators.  Dense rows: one matrix product, on the
// pool when one is running; blocks: each block's cells.
double**            rotateRows(const EigenRotation& X_U, double** Ra_rows, uint32_t N_rows);
double**            rotateRows(double** Ra_U, uint32_t N_sample, double** Ra_rows, uint32_t N_rows);
// U v and U' v for a vector of n doubles.
std::vector<double> rotateVector(const EigenRotation& X_U, const double* Ra_v);
std::vector<double> rotateVector(double** Ra_U, uint32_t N_sample, const double* Ra_v);
std::vector<double> rotateBack(const EigenRotation& X_U, const double* Ra_v);
std::vector<double> rotateBack(double** Ra_U, uint32_t N_sample, const double* Ra_v);

// --- starting values ------------------------------------------------------------
// Moment estimates from the least-squares residuals E of y on X (sample
// space) and the full n x n relatedness K (both halves stored; null for an
// identity): A = K - I lowered by its mean t; prop = z'Az / sum(A^2) with z
// = E / sqrt(E'E / (n-1)), bounded to [0.01, 0.99]; sig2g = prop v, sig2 =
// v - sig2g.  When K is null or t is exactly 0 the start is independent:
// sig2 = RSS / (n-p) (RSS / n for ML) and sig2g = 0.  False when XX' is
// singular or n <= p.
bool momentStart(double** Ra_K, const double* Ra_y, double** Ra_X, uint32_t N_sample, uint32_t N_fixed, bool B_reml,
                 PolygenicStart& X_start);
// The same for a relatedness kept as family blocks (n its order), from its
// stored cells: O(n + the families' cells) instead of n^2; the sums are
// those of the dense form, added in another order.
bool momentStart(const FamilyBlockMatrix& X_K, const double* Ra_y, double** Ra_X, uint32_t N_fixed, bool B_reml,
                 PolygenicStart& X_start);

// --- fits -------------------------------------------------------------------------
// Least squares (sig2g = 0) of y on the p x n design X: sig2 = RSS / (n-p),
// RSS / n for ML; logL 0.  The same in the rotated space, which the rotation
// does not change.
PolygenicFit fitIndependent(const double* Ra_y, double** Ra_X, uint32_t N_sample, uint32_t N_fixed, bool B_reml);
// Profile (restricted) likelihood in delta maximised over [R_deltaMin,
// R_deltaMax]: the best of a grid on log(delta), then Newton steps on
// log(delta) inside the bracket of the grid's best point, each halved until
// the likelihood rises; a bound is kept only when the derivative points
// outward there.  sig2g = y'Py / (n-p) (REML) or / n (ML), sig2 = delta sig2g.
PolygenicFit fitSpectral(const PolygenicData& X_data, const PolygenicSettings& X_set);
// EM steps, then AI-REML (or NR-ML under ML) from (sig2, sig2g), both > 0.
// AI-REML works on (sig2, sig2g) and stops when their relative change falls
// below R_aiThr; NR-ML works on (sig2g, delta) and stops when their change
// falls below R_nrThr.  An update that leaves the parameter space (a
// variance or delta <= 0) fails the fit,
// as do the iteration cap, a singular AI matrix or Hessian and a NaN.  No
// fallback here: a failed result carries its reason.
PolygenicFit fitIterative(const PolygenicData& X_data, double R_sig2, double R_sig2g, const PolygenicSettings& X_set);
// The sums one Newton-Raphson update of the ML fit is made of, at theta =
// (sig2g, delta = sig2 / sig2g): in the rotated space V = sig2g H with H =
// diag(lambda) + delta I, P is the projection of H (H^-1 - H^-1 X*' (X* H^-1
// X*')^-1 X* H^-1) and u = P y*.
struct NrMlTerms {
	double R_n  = 0.0; // n, the number of samples
	double R_a  = 0.0; // y*'P y* = y*'u
	double R_b  = 0.0; // u'u
	double R_c  = 0.0; // u'P u
	double R_t1 = 0.0; // tr H^-1
	double R_t2 = 0.0; // tr H^-2
};
// theta - J^-1 g, g and J the gradient and the exact Hessian of the ML
// log-likelihood l = -1/2 [n log 2pi + n log sig2g + log|H| + a / sig2g] in
// theta (dP/ddelta = -P P gives the delta terms):
//     g = (-n / (2 sig2g) + a / (2 sig2g^2),  b / (2 sig2g) - t1 / 2),
//     J = [n / (2 sig2g^2) - a / sig2g^3,  -b / (2 sig2g^2);
//          -b / (2 sig2g^2),               t2 / 2 - c / sig2g].
// SINGULAR_INFO when det J is exactly 0, NOT_A_NUMBER when it is not finite
// or the update is NaN; (R_sig2g, R_delta) are then left as they were.
ePolygenicFailure nrMlUpdate(const NrMlTerms& X_t, double& R_sig2g, double& R_delta);
// The whole rule: an independent start gives the least-squares fit; under
// B_spectral the spectral search; otherwise the iterative fit, and when it
// fails the spectral search (X_iterFailure tells why).  A result that is not
// ok() has no estimates to report.
PolygenicFit fitPolygenic(const PolygenicData& X_data, const PolygenicStart& X_start, const PolygenicSettings& X_set);

// The pieces of one phenotype's model as the AI-REML form below takes them,
// each given on its own rather than read from a PolygenicData; borrowed.
struct AiRemlParts {
	uint32_t      N_sample  = 0;
	uint32_t      N_fixed   = 0;
	const double* Ra_lambda = nullptr; // n eigenvalues
	double**      Ra_xRot   = nullptr; // p rows of n: U x_k
	const double* Ra_yRot   = nullptr; // n: U y
	const double* Ra_xx     = nullptr; // p x p, row-major: X X'
	const double* Ra_xy     = nullptr; // p: X y
};
// AI-REML on (sig2g, delta = sig2 / sig2g) from (R_sig2g, R_delta), both > 0:
// average-information updates from the scores of the restricted likelihood,
// an update that leaves the space replaced by one EM step, convergence when
// the relative change of (sig2g, delta) falls below R_aiThr, failure after
// N_maxIter updates (N_maxIterNoStop under B_noStop).  It forms the
// shrinkage lambda/(lambda + delta) from the eigenvalues and tr P from the
// diagonal of X*' C^-1 X* alone, never an n x n matrix.  The trace records
// (sig2, sig2g) after each update; the log-likelihood is the restricted one
// that the other fits report.
PolygenicFit aiRemlFromParts(const AiRemlParts& X_parts, double R_sig2g, double R_delta,
                             const PolygenicSettings& X_set);

// --- estimates, fixed fit and BLUP ----------------------------------------------
// The estimate record (estimateRecordLength(p) doubles into Ra_record) of a
// fit with sig2 > 0 and sig2g >= 0: the variances from the inverse of the
// restricted information of (sig2, gamma = sig2g / sig2),
//     I11 = (n-p) / (2 sig2^2), I12 = tr(P K) / (2 sig2), I22 = tr((P K)^2) / 2,
// P the projection of H_gamma = gamma K + I (pseudo-inverted when singular),
// carried to sig2g, h2 and sig2 + sig2g by the delta method; Var(beta_k) =
// sig2 [(X H_gamma^-1 X')^-1]_kk.  False (record filled with NaN past the
// first three entries) for sig2 <= 0, a negative or non-finite sig2g, or a
// singular design.  With Ra_betaCov, the whole covariance of the fixed
// effects, sig2 (X H_gamma^-1 X')^-1 (p x p, row-major), goes there (left
// empty on failure).
bool estimateRecord(const PolygenicData& X_data, double R_sig2, double R_sig2g, double R_logL, const double* Ra_beta,
                    double* Ra_record, std::vector<double>* Ra_betaCov = nullptr);
// Fixed effects, fixed fit X'b and BLUP K H^-1 (y - X'b) = U' (s .* U(y - X'b))
// for given variances: with sig2g = 0 least squares and a zero BLUP (U may
// be null then).  Ra_X is the p x n design in sample space.  False for a
// negative or non-finite variance, sig2 = 0 with a zero eigenvalue, both 0,
// or a singular design.
bool polygenicPrediction(const PolygenicData& X_data, const EigenRotation& X_U, double** Ra_X, double R_sig2,
                         double R_sig2g, std::vector<double>& Ra_beta, std::vector<double>& Ra_fixed,
                         std::vector<double>& Ra_blup);
bool polygenicPrediction(const PolygenicData& X_data, double** Ra_U, double** Ra_X, double R_sig2, double R_sig2g,
                         std::vector<double>& Ra_beta, std::vector<double>& Ra_fixed, std::vector<double>& Ra_blup);
