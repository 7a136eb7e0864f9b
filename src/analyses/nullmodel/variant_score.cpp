// Variant-level score tests under the polygenic null model (see
// variant_score.h).
#include "analyses/nullmodel/variant_score.h"

#include <cmath>

#include "analyses/nullmodel/polygenic_gls.h"
#include "dev/memmgr.h"
#include "stat/hypothesis_tests.h"
#include "linalg/matrix_kernels.h"
#include "frame/worker.h"

using namespace polygenic;

namespace {

// Scores variants one by one against a null model that is fitted once. In the coordinates of the
// eigenvectors the covariance V is diagonal, so a test needs only sums over samples and small p x
// p forms. prepareScoreNull fills the ScoreNullModel, addFamilyGrouping may then extend it, and
// the scoring functions only read it, so the calls come in that order. The block functions rotate
// the variants themselves, either all non-zero rows in one product or, with a ScoreRotation, by
// the cheaper way for each row.
const double R_NAN = std::numeric_limits<double>::quiet_NaN();
// I below this share of x*'V^-1 x*: the values lie in the span of the design.
const double R_SPAN_TOL = 1e-10;

// v' M^-1 w for p-vectors.
double _form(const std::vector<double>& Ra_inv, uint32_t p, const double* Ra_v, const double* Ra_w) {
	double R_s = 0.0;
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t l = 0; l < p; l++) R_s += Ra_v[k] * Ra_inv[k * p + l] * Ra_w[l];
	return R_s;
}

// With S_f the sum of x_i (Py)_i over family f and g_f the same sum for the covariates, the
// statistic is (sum S_f)^2 / sum (S_f - q'M^-1 g_f)^2. The denominator is expanded, so the g_f
// terms come ready from addFamilyGrouping. Needs x in sample order, since a rotated value belongs
// to no single family.
void _familyStatistic(const ScoreNullModel& X_null, const double* Ra_x, const double* Ra_q, std::vector<double>& Ra_s,
                      VariantScore& X_out) {
	uint32_t p = X_null.N_fixed;
	Ra_s.assign(X_null.N_family, 0.0);
	for (uint32_t i = 0; i < X_null.N_sample; i++) Ra_s[X_null.Na_family[i]] += Ra_x[i] * X_null.Ra_py[i];
	double              R_t1 = 0.0, R_t2 = 0.0;
	std::vector<double> Ra_b(p, 0.0);
	for (uint32_t f = 0; f < X_null.N_family; f++) {
		double R_sf = Ra_s[f];
		R_t1 += R_sf;
		R_t2 += R_sf * R_sf;
		for (uint32_t k = 0; k < p; k++) Ra_b[k] += R_sf * X_null.Ra_famCov[(size_t)f * p + k];
	}
	// M^-1 q, then q'M^-1 S M^-1 q.
	std::vector<double> Ra_mq(p, 0.0);
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t l = 0; l < p; l++) Ra_mq[k] += X_null.Ra_infoInv[k * p + l] * Ra_q[l];
	double R_den = R_t2 - 2.0 * _form(X_null.Ra_infoInv, p, Ra_q, Ra_b.data()) +
	               _form(X_null.Ra_famS, p, Ra_mq.data(), Ra_mq.data());
	// Written as a negation so that NaN returns too. The Rao statistic already stored in X_out
	// stays.
	if (!(R_den > 0.0)) return;
	X_out.R_statFam = R_t1 * R_t1 / R_den;
	X_out.R_pvalFam = chisqPval(X_out.R_statFam, 1.0);
}

void _score(const ScoreNullModel& X_null, const double* Ra_xRot, const double* Ra_x, std::vector<double>& Ra_s,
            VariantScore& X_out) {
	uint32_t n = X_null.N_sample, p = X_null.N_fixed;
	X_out    = VariantScore();
	double R_u = 0.0, R_xvx = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		R_u += Ra_xRot[i] * X_null.Ra_pyRot[i];
		R_xvx += Ra_xRot[i] * X_null.Ra_vinv[i] * Ra_xRot[i];
	}
	std::vector<double> Ra_q(p, 0.0);
	for (uint32_t k = 0; k < p; k++) {
		const double* Ra_row = &X_null.Ra_vinvXRot[(size_t)k * n];
		for (uint32_t i = 0; i < n; i++) Ra_q[k] += Ra_row[i] * Ra_xRot[i];
	}
	double R_info = R_xvx - _form(X_null.Ra_infoInv, p, Ra_q.data(), Ra_q.data());
	if (!(R_info > R_SPAN_TOL * R_xvx)) return;
	X_out.R_stat = R_u * R_u / R_info;
	X_out.R_pval = chisqPval(X_out.R_stat, 1.0);
	if (Ra_x && X_null.N_family) _familyStatistic(X_null, Ra_x, Ra_q.data(), Ra_s, X_out);
}

} // namespace

// Resets X_null first, which also drops an earlier family grouping. False means that the variances
// are unusable or that gls failed, and X_null then holds no model.
bool prepareScoreNull(const PolygenicData& X_data, double R_sig2, double R_sig2g, ScoreNullModel& X_null) {
	uint32_t n = X_data.N_sample, p = X_data.N_fixed;
	X_null   = ScoreNullModel();
	if (!std::isfinite(R_sig2) || !std::isfinite(R_sig2g) || R_sig2 < 0.0 || R_sig2g < 0.0) return false;
	GlsState X_gls;
	X_gls.Ra_w.resize(n);
	for (uint32_t i = 0; i < n; i++) {
		// Eigenvalue of V: components 0.5 (R_sig2g) and 1 (R_sig2) with an effective lambda of 2
		// give 2, hence a weight of 0.5. A zero value, as when both components are zero, has no
		// reciprocal and is refused.
		double R_v = R_sig2g * effLambda(X_data.Ra_lambda[i]) + R_sig2;
		if (!(R_v > 0.0)) return false;
		X_gls.Ra_w[i] = 1.0 / R_v;
	}
	if (!gls(X_data, X_gls)) return false;
	X_null.N_sample   = n;
	X_null.N_fixed    = p;
	X_null.Ra_vinv    = X_gls.Ra_w;
	X_null.Ra_pyRot   = X_gls.Ra_wRes;
	X_null.Ra_infoInv = X_gls.Ra_cInv;
	X_null.Ra_beta    = X_gls.Ra_beta;
	X_null.Ra_vinvXRot.resize((size_t)p * n);
	// The weights are multiplied in once here, so q costs each variant only plain dot products.
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t i = 0; i < n; i++) X_null.Ra_vinvXRot[(size_t)k * n + i] = X_data.Ra_xRot[k][i] * X_gls.Ra_w[i];
	return true;
}

// Ra_X is the unrotated design, in the same sample order as Na_family. The family numbers are
// checked before anything is written, so false leaves X_null as it was.
bool addFamilyGrouping(ScoreNullModel& X_null, double** Ra_U, double** Ra_X, const uint32_t* Na_family,
                       uint32_t N_family) {
	uint32_t n = X_null.N_sample, p = X_null.N_fixed;
	for (uint32_t i = 0; i < n; i++)
		if (Na_family[i] >= N_family) return false;
	X_null.Na_family.assign(Na_family, Na_family + n);
	X_null.N_family = N_family;
	X_null.Ra_py    = rotateBack(Ra_U, n, X_null.Ra_pyRot.data());
	X_null.Ra_famCov.assign((size_t)N_family * p, 0.0);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t k = 0; k < p; k++) X_null.Ra_famCov[(size_t)Na_family[i] * p + k] += Ra_X[k][i] * X_null.Ra_py[i];
	X_null.Ra_famS.assign((size_t)p * p, 0.0);
	// Sum over the families of g_f g_f', the p x p matrix S of the family denominator.
	for (uint32_t f = 0; f < N_family; f++) {
		const double* Ra_g = &X_null.Ra_famCov[(size_t)f * p];
		for (uint32_t k = 0; k < p; k++)
			for (uint32_t l = 0; l < p; l++) X_null.Ra_famS[k * p + l] += Ra_g[k] * Ra_g[l];
	}
	return true;
}

// Ra_xRot must be the rotation of the same variant as Ra_x; a null Ra_x skips the family
// statistic.
void scoreVariant(const ScoreNullModel& X_null, const double* Ra_xRot, const double* Ra_x, VariantScore& X_out) {
	std::vector<double> Ra_s;
	_score(X_null, Ra_xRot, Ra_x, Ra_s, X_out);
}

void scoreVariantBlock(const ScoreNullModel& X_null, double** Ra_U, double** Ra_values, uint32_t N_variant,
                       VariantScore* Xa_out) {
	uint32_t n = X_null.N_sample;
	// Rows with a non-zero value, rotated together; the row array borrows them.
	std::vector<uint32_t> Na_kept;
	for (uint32_t j = 0; j < N_variant; j++) {
		Xa_out[j] = VariantScore();
		for (uint32_t i = 0; i < n; i++)
			if (Ra_values[j][i] != 0.0) {
				Na_kept.push_back(j);
				break;
			}
	}
	if (Na_kept.empty()) return;
	std::vector<double*> Ra_rows(Na_kept.size());
	for (size_t k = 0; k < Na_kept.size(); k++) Ra_rows[k] = Ra_values[Na_kept[k]];
	double**            Ra_rot = rotateRows(Ra_U, n, Ra_rows.data(), (uint32_t)Na_kept.size());
	std::vector<double> Ra_s;
	for (size_t k = 0; k < Na_kept.size(); k++) _score(X_null, Ra_rot[k], Ra_rows[k], Ra_s, Xa_out[Na_kept[k]]);
	// The rotated matrix is freed here, while Ra_rows only pointed into the caller's values.
	deallocMatrix(Ra_rot, Na_kept.size(), true);
}

// --- rotation chosen per variant -------------------------------------------------

namespace {

// Variants per chunk of the pool loops: a fixed grain, so the chunks do not
// depend on the thread count.
const uint32_t N_SCORE_GRAIN = 8;

enum eRowKind : uint8_t { ROW_SKIP = 0, ROW_SPARSE = 1, ROW_DENSE = 2 };

// The majority value of x (Boyer-Moore vote; any value when none has a
// majority) and the count of values that differ from it.
uint32_t _offMajority(const double* Ra_x, uint32_t n, double& R_major) {
	double   R_cand = Ra_x[0];
	uint32_t N_vote = 0;
	for (uint32_t i = 0; i < n; i++) {
		if (!N_vote) R_cand = Ra_x[i];
		// Adding (uint32_t)-1 wraps around and so takes one off the vote. For 0 0 1 0 2 the vote
		// runs 1, 2, 1, 2, 1 and the candidate stays 0.
		N_vote += (Ra_x[i] == R_cand) ? 1 : (uint32_t)-1;
	}
	uint32_t N_off = 0;
	// The vote is not a count, so a second pass is needed; here it finds 2. Without a majority at
	// least half of the values differ, which is far above the sparse limit.
	for (uint32_t i = 0; i < n; i++) N_off += Ra_x[i] != R_cand;
	R_major = R_cand;
	return N_off;
}

bool _allZero(const double* Ra_x, uint32_t n) {
	for (uint32_t i = 0; i < n; i++)
		if (Ra_x[i] != 0.0) return false;
	return true;
}

// x* = v U1 + sum over x_i != v of (x_i - v) U e_i, in index order.
void _sparseRotate(const ScoreRotation& X_rot, uint32_t n, const double* Ra_x, double R_major, double* Ra_out) {
	for (uint32_t k = 0; k < n; k++) Ra_out[k] = R_major * X_rot.Ra_u1[k];
	for (uint32_t i = 0; i < n; i++) {
		if (Ra_x[i] == R_major) continue;
		double        R_a   = Ra_x[i] - R_major;
		// Row i of the transpose is column i of U, so the inner loop reads contiguous memory.
		const double* Ra_ui = X_rot.Ra_Ut[i];
		for (uint32_t k = 0; k < n; k++) Ra_out[k] += R_a * Ra_ui[k];
	}
}

} // namespace

// Borrows Ra_U, which must outlive the result, and allocates its transpose, which
// releaseScoreRotation frees.
ScoreRotation makeScoreRotation(double** Ra_U, uint32_t N_sample) {
	ScoreRotation X_rot;
	X_rot.Ra_U        = Ra_U;
	// 1000 samples allow 62 values off the majority; below 16 samples only constant rows count as
	// sparse.
	X_rot.N_sparseMax = N_sample / 16;
	if (!N_sample) return X_rot;
	X_rot.Ra_Ut = _sseMatrix(N_sample, N_sample);
	for (uint32_t k = 0; k < N_sample; k++)
		for (uint32_t i = 0; i < N_sample; i++) X_rot.Ra_Ut[i][k] = Ra_U[k][i];
	X_rot.Ra_u1.assign(N_sample, 0.0);
	for (uint32_t k = 0; k < N_sample; k++) {
		double R_s = 0.0;
		for (uint32_t i = 0; i < N_sample; i++) R_s += Ra_U[k][i];
		X_rot.Ra_u1[k] = R_s;
	}
	return X_rot;
}

// N_sample must be the count given to makeScoreRotation. U itself is left to its owner.
void releaseScoreRotation(ScoreRotation& X_rot, uint32_t N_sample) {
	if (X_rot.Ra_Ut) deallocMatrix(X_rot.Ra_Ut, N_sample, true);
	X_rot = ScoreRotation();
}

void scoreVariantBlock(const ScoreNullModel& X_null, const ScoreRotation& X_rot, double** Ra_values,
                       uint32_t N_variant, VariantScore* Xa_out) {
	uint32_t             n = X_null.N_sample;
	std::vector<uint8_t> Na_kind(N_variant, ROW_SKIP);
	std::vector<double>  Ra_major(N_variant, 0.0);
	// Each variant writes only its own elements, so the threads need no lock. The lists of dense
	// and sparse rows are built afterwards on one thread, because push_back could not be shared.
	parallelRanges(N_variant, N_SCORE_GRAIN, [&](uint32_t N_begin, uint32_t N_end, int) {
		for (uint32_t j = N_begin; j < N_end; j++) {
			Xa_out[j] = VariantScore();
			if (!n || _allZero(Ra_values[j], n)) continue;
			uint32_t N_off = _offMajority(Ra_values[j], n, Ra_major[j]);
			Na_kind[j]     = (X_rot.Ra_Ut && N_off <= X_rot.N_sparseMax) ? ROW_SPARSE : ROW_DENSE;
		}
	});
	// Dense rows: one matrix product for all of them.
	std::vector<uint32_t> Na_dense, Na_sparse;
	for (uint32_t j = 0; j < N_variant; j++) {
		if (Na_kind[j] == ROW_DENSE) Na_dense.push_back(j);
		if (Na_kind[j] == ROW_SPARSE) Na_sparse.push_back(j);
	}
	if (!Na_dense.empty()) {
		std::vector<double*> Ra_rows(Na_dense.size());
		for (size_t k = 0; k < Na_dense.size(); k++) Ra_rows[k] = Ra_values[Na_dense[k]];
		double** Ra_rot = rotateRows(X_rot.Ra_U, n, Ra_rows.data(), (uint32_t)Na_dense.size());
		parallelRanges((uint32_t)Na_dense.size(), N_SCORE_GRAIN, [&](uint32_t N_begin, uint32_t N_end, int) {
			std::vector<double> Ra_s;
			for (uint32_t k = N_begin; k < N_end; k++)
				_score(X_null, Ra_rot[k], Ra_rows[k], Ra_s, Xa_out[Na_dense[k]]);
		});
		deallocMatrix(Ra_rot, Na_dense.size(), true);
	}
	parallelRanges((uint32_t)Na_sparse.size(), N_SCORE_GRAIN, [&](uint32_t N_begin, uint32_t N_end, int) {
		// Scratch space per chunk, so no two threads share it; _sparseRotate overwrites all of
		// Ra_xRot for each variant.
		std::vector<double> Ra_s, Ra_xRot(n);
		for (uint32_t k = N_begin; k < N_end; k++) {
			uint32_t j = Na_sparse[k];
			_sparseRotate(X_rot, n, Ra_values[j], Ra_major[j], Ra_xRot.data());
			_score(X_null, Ra_xRot.data(), Ra_values[j], Ra_s, Xa_out[j]);
		}
	});
}
