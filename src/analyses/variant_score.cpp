// Variant-level score tests under the polygenic null model (see
// variant_score.h).
#include "analyses/variant_score.h"

#include <cmath>

#include "analyses/polygenic_gls.h"
#include "dev/memmgr.h"
#include "stat.h"

using namespace polygenic;

namespace {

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

// Family-robust form of the score test: s_f sums x_i * (Py)_i over family f in sample order, and
// the statistic is (sum s_f)^2 over the sum of (s_f - q'M^-1 g_f)^2, g_f being row f of Ra_famCov.
void _familyStatistic(const ScoreNullModel& X_null, const double* Ra_x, const double* Ra_q, std::vector<double>& Ra_s,
                      VariantScore& X_out) {
	uint32_t p = X_null.N_fixed;
	// Scratch owned by the caller; it is zeroed here on each call, so one vector can serve a whole
	// block of variants.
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
	// The sum of squares multiplied out, so no second pass over the families is needed. With p =
	// 1, M^-1 = 0.5, q = 2, s = (3, 1) and g = (1, -1): 10 - 2*2 + 2 = 8, the same as (3-1)^2 +
	// (1+1)^2, and the statistic is 4^2 / 8 = 2.
	double R_den = R_t2 - 2.0 * _form(X_null.Ra_infoInv, p, Ra_q, Ra_b.data()) +
	               _form(X_null.Ra_famS, p, Ra_mq.data(), Ra_mq.data());
	// Written negated so that NaN is refused too; the family fields then keep their defaults,
	// while the plain score result stays.
	if (!(R_den > 0.0)) return;
	X_out.R_statFam = R_t1 * R_t1 / R_den;
	X_out.R_pvalFam = chisqPval(X_out.R_statFam, 1.0);
}

// In the rotated basis V is diagonal, so each product with V^-1 is a single pass over the samples.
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
	// Information left after the fixed effects are projected out: with x*'V^-1 x* = 10, q = 4 and
	// M^-1 = 0.5 it is 10 - 8 = 2, and a score of 3 gives 9 / 2 = 4.5.
	double R_info = R_xvx - _form(X_null.Ra_infoInv, p, Ra_q.data(), Ra_q.data());
	// Relative, so rescaling x does not change the verdict; an all-zero x (0 > 0) and NaN also
	// stop here with the default result.
	if (!(R_info > R_SPAN_TOL * R_xvx)) return;
	X_out.R_stat = R_u * R_u / R_info;
	X_out.R_pval = chisqPval(X_out.R_stat, 1.0);
	if (Ra_x && X_null.N_family) _familyStatistic(X_null, Ra_x, Ra_q.data(), Ra_s, X_out);
}

} // namespace

// Resets X_null first, which also drops any family grouping, so addFamilyGrouping must come after
// this call. On false the model stays empty.
bool prepareScoreNull(const PolygenicData& X_data, double R_sig2, double R_sig2g, ScoreNullModel& X_null) {
	uint32_t n = X_data.N_sample, p = X_data.N_fixed;
	X_null   = ScoreNullModel();
	if (!std::isfinite(R_sig2) || !std::isfinite(R_sig2g) || R_sig2 < 0.0 || R_sig2g < 0.0) return false;
	GlsState X_gls;
	X_gls.Ra_w.resize(n);
	for (uint32_t i = 0; i < n; i++) {
		double R_v = R_sig2g * effLambda(X_data.Ra_lambda[i]) + R_sig2;
		// Reached when, for example, sig2 is 0 and an effective eigenvalue is 0: the weight 1 /
		// R_v would not be finite.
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
	// Stored one design column per row of length n, already weighted, so that _score gets q by
	// plain dot products for each variant.
	X_null.Ra_vinvXRot.resize((size_t)p * n);
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t i = 0; i < n; i++) X_null.Ra_vinvXRot[(size_t)k * n + i] = X_data.Ra_xRot[k][i] * X_gls.Ra_w[i];
	return true;
}

bool addFamilyGrouping(ScoreNullModel& X_null, double** Ra_U, double** Ra_X, const uint32_t* Na_family,
                       uint32_t N_family) {
	uint32_t n = X_null.N_sample, p = X_null.N_fixed;
	// Checked before anything is written: a bad index returns false with X_null untouched, and the
	// later indexing by family stays in bounds.
	for (uint32_t i = 0; i < n; i++)
		if (Na_family[i] >= N_family) return false;
	X_null.Na_family.assign(Na_family, Na_family + n);
	X_null.N_family = N_family;
	// Families are groups of samples, and a rotated coordinate mixes samples, so Py is needed in
	// sample order.
	X_null.Ra_py    = rotateBack(Ra_U, n, X_null.Ra_pyRot.data());
	X_null.Ra_famCov.assign((size_t)N_family * p, 0.0);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t k = 0; k < p; k++) X_null.Ra_famCov[(size_t)Na_family[i] * p + k] += Ra_X[k][i] * X_null.Ra_py[i];
	X_null.Ra_famS.assign((size_t)p * p, 0.0);
	for (uint32_t f = 0; f < N_family; f++) {
		const double* Ra_g = &X_null.Ra_famCov[(size_t)f * p];
		for (uint32_t k = 0; k < p; k++)
			for (uint32_t l = 0; l < p; l++) X_null.Ra_famS[k * p + l] += Ra_g[k] * Ra_g[l];
	}
	return true;
}

// Ra_x is the same variant in sample order; null skips the family statistic.
void scoreVariant(const ScoreNullModel& X_null, const double* Ra_xRot, const double* Ra_x, VariantScore& X_out) {
	std::vector<double> Ra_s;
	_score(X_null, Ra_xRot, Ra_x, Ra_s, X_out);
}

void scoreVariantBlock(const ScoreNullModel& X_null, double** Ra_U, double** Ra_values, uint32_t N_variant,
                       VariantScore* Xa_out) {
	uint32_t n = X_null.N_sample;
	// Rows with a non-zero value, rotated together; the row array borrows them.
	std::vector<uint32_t> Na_kept;
	// All-zero rows keep the default result and cost no rotation. If only row 1 of 4 is zero,
	// Na_kept is 0, 2, 3, and rotated row 1 belongs to Xa_out[2].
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
	deallocMatrix(Ra_rot, Na_kept.size(), true);
}
