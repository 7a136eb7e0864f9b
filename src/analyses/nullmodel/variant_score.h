// Variant-level score tests under the polygenic null model of polygenic.h,
// as free functions on plain arrays.
//
// Null model: V = sig2g K + sig2 I with K = U' diag(lambda) U; b the
// generalised least-squares fixed effects at V; r = y - X'b.  For a variant
// with values x over the model's samples (x* = U x):
//   Rao:  U = x' V^-1 r = sum_i x*_i r*_i / V_i,  I = x'Px = x*'V^-1 x* - q' M^-1 q,
//         q = X* V^-1 x*, M = X* V^-1 X*';  statistic U^2 / I, chi-square(1).
// The residual is weighted once: x'V^-1 r is the efficient score x'Py.
//   Family (generalised) statistic, with families f of samples: s_f =
//   sum_{i in f} x_i (V^-1 r)_i and g_f = sum_{i in f} X_i (V^-1 r)_i,
//         T1 = sum s_f,  T2 = sum s_f^2,  b = sum s_f g_f,  S = sum g_f g_f',
//         statistic T1^2 / (T2 - 2 q'M^-1 b + q'M^-1 S M^-1 q), chi-square(1).
//   Under a block-diagonal (per family) relatedness this equals grouping each
//   rotated component with the family that owns its eigenvector; in sample
//   space no component has to be assigned, and no shared buffer reordered.
//
// A variant whose I is not above 1e-10 x*'V^-1 x* (its values lie in the span
// of the design, e.g. a constant) gets no statistic.  Missing results are
// NaN.  Nothing here logs or halts.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "analyses/nullmodel/polygenic.h"

// The null-model quantities shared by every variant; fixed once prepared.
struct ScoreNullModel {
	uint32_t            N_sample = 0;
	uint32_t            N_fixed  = 0;
	std::vector<double> Ra_vinv;     // 1 / (sig2g lambda_i + sig2)
	std::vector<double> Ra_pyRot;    // r*_i / V_i
	std::vector<double> Ra_vinvXRot; // p x n: row k is X*_k / V
	std::vector<double> Ra_infoInv;  // p x p: M^-1
	std::vector<double> Ra_beta;     // b
	// The family statistic (after addFamilyGrouping).
	uint32_t              N_family = 0;
	std::vector<uint32_t> Na_family; // family index of each sample
	std::vector<double>   Ra_py;     // V^-1 r in sample space
	std::vector<double>   Ra_famCov; // F x p: g_f
	std::vector<double>   Ra_famS;   // p x p: S
};

struct VariantScore {
	double R_stat    = std::numeric_limits<double>::quiet_NaN(); // Rao
	double R_pval    = std::numeric_limits<double>::quiet_NaN();
	double R_statFam = std::numeric_limits<double>::quiet_NaN(); // family statistic
	double R_pvalFam = std::numeric_limits<double>::quiet_NaN();
};

// The null-model quantities from the rotated model and its variances
// (sig2 > 0 or, without a zero eigenvalue, sig2 = 0 < sig2g; sig2g >= 0).
// False for invalid variances or a singular design.
bool prepareScoreNull(const PolygenicData& X_data, double R_sig2, double R_sig2g, ScoreNullModel& X_null);
// Enables the family statistic: Na_family[i] < N_family is the family of
// sample i; U the eigenvectors (rows) and X the p x n design in sample space.
// False when a family index is out of range.
bool addFamilyGrouping(ScoreNullModel& X_null, double** Ra_U, double** Ra_X, const uint32_t* Na_family,
                       uint32_t N_family);
// The statistics of one variant from its rotated values (and, for the family
// statistic, its values in sample space; null skips that statistic).
void scoreVariant(const ScoreNullModel& X_null, const double* Ra_xRot, const double* Ra_x, VariantScore& X_out);
// The statistics of N_variant variants, the rows of Ra_values (n values each,
// sample space, aligned rows of the program's allocators).  Rows that are
// all zero get no statistic and are not rotated; the others are rotated
// together by one matrix product (on the pool when one is running: call from
// the main thread).  Results do not depend on the thread count.
void scoreVariantBlock(const ScoreNullModel& X_null, double** Ra_U, double** Ra_values, uint32_t N_variant,
                       VariantScore* Xa_out);

// How scoreVariantBlock rotates: densely by one matrix product, or, for a
// variant whose values mostly share one value v (a rare variant: v the value
// of the non-carriers), sparsely as
//     U x = v U1 + sum over {i : x_i != v} of (x_i - v) U e_i,
// nnz x n instead of n x n.  The choice is made per variant from its own
// values, so it does not depend on the block or the thread count.
struct ScoreRotation {
	double**            Ra_U   = nullptr; // n x n, eigenvectors as rows
	double**            Ra_Ut  = nullptr; // U' (row i = U e_i), or null: every variant rotated densely
	std::vector<double> Ra_u1;            // U 1
	uint32_t            N_sparseMax = 0;  // sparse when at most this many values differ from v
};
// The rotation plan for U (n x n): U' and U1 are made here, and the sparse
// limit is n / 16 (where the streamed sum stops beating the blocked product).
// Ra_U must outlive the plan; release with releaseScoreRotation.
ScoreRotation makeScoreRotation(double** Ra_U, uint32_t N_sample);
void          releaseScoreRotation(ScoreRotation& X_rot, uint32_t N_sample);
// scoreVariantBlock with the rotation chosen per variant.  The statistics of
// the scoring step are computed for several variants at once on the pool;
// each variant's own arithmetic is fixed, so the results are the same bits
// for every thread count.  Call from the main thread.
void scoreVariantBlock(const ScoreNullModel& X_null, const ScoreRotation& X_rot, double** Ra_values,
                       uint32_t N_variant, VariantScore* Xa_out);
