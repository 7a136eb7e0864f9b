#include "analyses/genetest/pedgene.h"

#include <cmath>
#include <cstdlib>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "stat/qf.h"
#include "stat/hypothesis_tests.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"

PedgeneSetup pedgeneSetup(const double* const* Ra_phi, const double* Ra_y, const double* Ra_w, uint32_t N_sample) {
	PedgeneSetup X;
	double       R_sum = 0.0;
	for (uint32_t i = 0; i < N_sample; i++) R_sum += Ra_y[i];
	X.Ra_t.resize(N_sample);
	for (uint32_t i = 0; i < N_sample; i++) X.Ra_t[i] = Ra_y[i] - (Ra_w ? Ra_w[i] : 1.0 / N_sample) * R_sum;
	const std::vector<double>& t = X.Ra_t;
	double                     R_quad = 0.0;
	for (uint32_t i = 0; i < N_sample; i++) {
		if (Ra_phi == nullptr) {
			R_quad += t[i] * t[i];
			continue;
		}
		double R_row = 0.0;
		for (uint32_t j = 0; j < N_sample; j++) R_row += Ra_phi[i][j] / std::sqrt(Ra_phi[i][i] * Ra_phi[j][j]) * t[j];
		R_quad += t[i] * R_row;
	}
	X.R_scale = 2.0 * R_quad;
	return X;
}

double pedgeneXScale(const SymmetricOperator& X_phiX, const std::vector<double>& Ra_t,
                     const std::vector<uint8_t>& Ba_male) {
	std::vector<double> Ra_diag = symDiagonal(X_phiX), Ra_u(Ra_t.size());
	for (size_t a = 0; a < Ra_u.size(); a++) {
		if (!(Ra_diag[a] > 0.0)) return std::numeric_limits<double>::quiet_NaN();
		Ra_u[a] = Ra_t[a] * std::sqrt((Ba_male[a] ? 2.0 : 1.0) / Ra_diag[a]);
	}
	return 2.0 * symQuadForm(X_phiX, Ra_u.data(), Ra_u.data());
}

namespace {

// Pearson correlations of the variant rows (k x k, unit diagonal) from
// their covariance H; a row without variance is uncorrelated with every other.
std::vector<double> _correlations(const RealMatrix& H) {
	uint32_t            k = H.N_row;
	std::vector<double> Ra_r((size_t)k * k, 0.0);
	for (uint32_t j = 0; j < k; j++) {
		Ra_r[(size_t)j * k + j] = 1.0;
		for (uint32_t l = 0; l < j; l++) {
			if (!(H.at(j, j) > 0.0 && H.at(l, l) > 0.0)) continue;
			Ra_r[(size_t)j * k + l] = Ra_r[(size_t)l * k + j] =
			    H.at(j, l) / (std::sqrt(H.at(j, j)) * std::sqrt(H.at(l, l)));
		}
	}
	return Ra_r;
}

// U_j = sum_i (g_ji - 2 q_j) t_i, summed sample after sample in the order of
// the dense rows: O(k n), but no dense row is needed.  (S_j - 2 q_j sum(t)
// would cost only the cells, but sum(t) is 0 up to rounding, and a gene no
// kept sample carries would score that rounding in another form.)
void _centredScores(const GeneGenotypes& X_gene, const double* Ra_t, std::vector<double>& Ra_u) {
	uint32_t k = X_gene.N_variant;
	Ra_u.assign(k, 0.0);
	for (uint32_t i = 0; i < X_gene.N_sample; i++) {
		size_t c = X_gene.Na_start[i], N_end = X_gene.Na_start[i + 1];
		for (uint32_t j = 0; j < k; j++) {
			double R_g = 0.0;
			if (c < N_end && X_gene.Na_cellVariant[c] == j) R_g = X_gene.cellValue(c++);
			Ra_u[j] += (R_g - X_gene.Ra_impute[j]) * Ra_t[i];
		}
	}
}

// Eigenvalues of the k x k symmetric matrix held row by row in Ra_m.
std::vector<double> _eigenvalues(const std::vector<double>& Ra_m, uint32_t k) {
	double** A = _sseEmptyMatrix(k, k);
	for (uint32_t j = 0; j < k; j++)
		for (uint32_t l = 0; l < k; l++) A[j][l] = Ra_m[(size_t)j * k + l];
	double*             Ra_val = EIGENDECOMPOSITION(A, k, nullptr, false, false);
	std::vector<double> Ra_lambda(Ra_val, Ra_val + k);
	free(Ra_val);
	deallocMatrix(A, k, true);
	return Ra_lambda;
}

} // namespace

PedgeneScores pedgeneScores(const GeneGenotypes& X_gene, const double* Ra_weight, const PedgeneSetup& X_setup,
                            const RealMatrix& H, const uint8_t* Ba_xVariant) {
	if (X_setup.Ra_t.size() != X_gene.N_sample)
		haltMsg("pedgeneScores", "SYSERR: Phenotype of %zu samples for a gene of %u samples", X_setup.Ra_t.size(),
		        X_gene.N_sample);
	const double* Ra_t    = X_setup.Ra_t.data();
	const double  R_scale = X_setup.R_scale;
	PedgeneScores X;
	uint32_t      k = X_gene.N_variant;
	bool          B_x = false;
	for (uint32_t j = 0; Ba_xVariant && j < k; j++) B_x |= Ba_xVariant[j] != 0;
	if (k == 0 || (B_x && !(X_setup.R_scaleX > 0.0))) return X;
	X.N_variant = k;
	std::vector<double> Ra_r = _correlations(H), Ra_b(k), Ra_cov((size_t)k * k), Ra_u;
	GeneWeights         X_w  = geneWeightsOfUsableScale(Ra_weight, k);
	Ra_weight                = X_w.Ra_w.data();
	X.N_weightExp            = X_w.N_exp;
	for (uint32_t j = 0; j < k; j++) {
		double q = X_gene.Ra_maf[j];
		Ra_b[j]  = Ra_weight[j] * std::sqrt(q * (1.0 - q));
	}
	// The scale of a pair of variants: s, s_X, or sqrt(s s_X) between an X
	// and another variant.
	const double R_mixed = std::sqrt(R_scale * X_setup.R_scaleX);
	auto         X_scale = [&](uint32_t j, uint32_t l) {
		bool B_xj = Ba_xVariant && Ba_xVariant[j], B_xl = Ba_xVariant && Ba_xVariant[l];
		return B_xj == B_xl ? (B_xj ? X_setup.R_scaleX : R_scale) : R_mixed;
	};
	for (uint32_t j = 0; j < k; j++)
		for (uint32_t l = 0; l < k; l++) {
			double R_c                = Ra_r[(size_t)j * k + l] * Ra_b[j] * Ra_b[l] * X_scale(j, l);
			Ra_cov[(size_t)j * k + l] = R_c;
			X.R_burdenVar += R_c;
		}
	_centredScores(X_gene, Ra_t, Ra_u);
	for (uint32_t j = 0; j < k; j++) {
		double R_wu = Ra_weight[j] * Ra_u[j];
		X.R_burden += R_wu;
		X.R_kernelStat += R_wu * R_wu;
	}
	if (k > 1) X.Ra_lambda = _eigenvalues(Ra_cov, k);
	return X;
}

double pedgeneKernelPvalue(double R_q, const std::vector<double>& Ra_lambda) {
	uint32_t k        = (uint32_t)Ra_lambda.size();
	bool     B_weight = false;
	for (double R_l : Ra_lambda) B_weight = B_weight || R_l > 0.0;
	if (!B_weight || std::isnan(R_q)) return std::numeric_limits<double>::quiet_NaN();
	// Small tails are held to an accuracy relative to themselves, by Davies'
	// method or, where it cannot deliver, the saddlepoint.
	uint8_t N_method = CHISQ_TAIL_DAVIES;
	double  R_p      = weightedChisqTail(R_q, Ra_lambda.data(), k, &N_method);
	// Near Q = 0 Davies' method may stray past 1 by its accuracy.
	if (!(R_p >= 0.0 && R_p <= 1.0) && R_q > 0.0)
		R_p = mixChisqPval(R_q, 1.0, Ra_lambda.data(), k, 0, MIXCHISQ_SADDLEPOINT);
	return R_p >= 0.0 && R_p <= 1.0 ? R_p : std::numeric_limits<double>::quiet_NaN();
}

PedgeneResult pedgeneResult(const PedgeneScores& X) {
	PedgeneResult X_res;
	if (X.N_variant == 0) return X_res;
	if (X.R_burdenVar > 0.0 && std::isfinite(X.R_burdenVar)) {
		X_res.R_burdenStat = X.R_burden / std::sqrt(X.R_burdenVar);
		X_res.R_burdenPval = chisqPval(X_res.R_burdenStat * X_res.R_burdenStat, 1.0);
	}
	if (X.N_variant == 1) {
		X_res.R_kernelStat = X_res.R_burdenStat * X_res.R_burdenStat;
		X_res.R_kernelPval = X_res.R_burdenPval;
		return X_res;
	}
	X_res.R_kernelStat = statOfGivenWeights(X.R_kernelStat, X.N_weightExp);
	X_res.R_kernelPval = pedgeneKernelPvalue(X.R_kernelStat, X.Ra_lambda);
	return X_res;
}

PedgeneScores pedgeneScores(const GeneGenotypes& X_gene, const double* Ra_weight, const PedgeneSetup& X_setup,
                            const uint8_t* Ba_xVariant) {
	CovarianceScratch X_scratch;
	RealMatrix        H;
	if (X_gene.N_variant > 0) genotypeCovariance(X_gene, X_scratch, H);
	return pedgeneScores(X_gene, Ra_weight, X_setup, H, Ba_xVariant);
}

PedgeneResult pedgeneTest(const GeneGenotypes& X_gene, const double* Ra_weight, const PedgeneSetup& X_setup,
                          const RealMatrix& H, const uint8_t* Ba_xVariant) {
	return pedgeneResult(pedgeneScores(X_gene, Ra_weight, X_setup, H, Ba_xVariant));
}

PedgeneResult pedgeneTest(const GeneGenotypes& X_gene, const double* Ra_weight, const PedgeneSetup& X_setup,
                          const uint8_t* Ba_xVariant) {
	return pedgeneResult(pedgeneScores(X_gene, Ra_weight, X_setup, Ba_xVariant));
}
