// The family variable-threshold test and the gene-level GEMMA routine (see family_vt.h).
#include "analyses/genetest/family_vt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "analyses/genetest/skat.h"
#include "analyses/genetest/skato_forms.h"
#include "stat/mvn.h"

namespace {

const double R_NAN = std::numeric_limits<double>::quiet_NaN();

// A cumulative variance this small beside the largest is rounding of an
// exact 0 (a variant that no sample carries, or one P takes to 0).
const double R_ZERO_VARIANCE = 1e-10;

FamilyVTResult _noResult(const std::string& S_why) {
	FamilyVTResult X;
	X.R_pval = X.R_zmax = R_NAN;
	X.S_fail = S_why;
	return X;
}

} // namespace

FamilyVTResult familyVT(const std::vector<double>& Ra_score, const RealMatrix& X_kernel,
                        const std::vector<double>& Ra_maf) {
	const uint32_t k = (uint32_t)Ra_score.size();
	// MAF order; a stable sort keeps tied variants in their gene order.
	std::vector<uint32_t> Na_order(k);
	std::iota(Na_order.begin(), Na_order.end(), 0u);
	std::stable_sort(Na_order.begin(), Na_order.end(),
	                 [&](uint32_t a, uint32_t b) { return Ra_maf[a] < Ra_maf[b]; });

	// Cumulative covariances V_ij = sum over a <= i, b <= j of Sigma_ab
	// (prefix sums along both indices) and cumulative scores T_i.
	RealMatrix          X_v(k, k);
	std::vector<double> Ra_t(k);
	for (uint32_t i = 0; i < k; i++) {
		Ra_t[i] = Ra_score[Na_order[i]] + (i ? Ra_t[i - 1] : 0.0);
		double R_row = 0.0; // sum over b <= j of Sigma_ib
		for (uint32_t j = 0; j < k; j++) {
			R_row += X_kernel.at(Na_order[i], Na_order[j]);
			X_v.at(i, j) = R_row + (i ? X_v.at(i - 1, j) : 0.0);
		}
	}
	double R_maxVar = 0.0;
	for (uint32_t i = 0; i < k; i++) R_maxVar = std::max(R_maxVar, X_v.at(i, i));
	std::vector<uint32_t> Na_step;
	for (uint32_t i = 0; i < k; i++)
		if (X_v.at(i, i) > R_ZERO_VARIANCE * R_maxVar) Na_step.push_back(i);
	if (!(R_maxVar > 0.0) || Na_step.empty()) return _noResult("no threshold whose cumulative score has a variance");

	const uint32_t m = (uint32_t)Na_step.size();
	FamilyVTResult X;
	X.N_step = m;
	for (uint32_t i : Na_step) X.R_zmax = std::max(X.R_zmax, std::fabs(Ra_t[i] / std::sqrt(X_v.at(i, i))));
	if (m > (uint32_t)MVT_MAX_VARS) {
		FamilyVTResult X_fail = _noResult("more than 1000 thresholds for the multivariate normal probability");
		X_fail.N_step = m;
		return X_fail;
	}
	RealMatrix           X_c(m, m);
	std::vector<double*> Ra_rows(m);
	for (uint32_t a = 0; a < m; a++) {
		Ra_rows[a] = X_c.row(a);
		for (uint32_t b = 0; b <= a; b++) {
			uint32_t i = Na_step[a], j = Na_step[b];
			X_c.at(a, b) = X_c.at(b, a) = X_v.at(i, j) / std::sqrt(X_v.at(i, i) * X_v.at(j, j));
		}
	}
	double R_in = pmnorm(X.R_zmax, m, Ra_rows.data());
	if (std::isnan(R_in)) {
		FamilyVTResult X_fail = _noResult("correlation of the cumulative scores is not positive semi-definite");
		X_fail.N_step = m, X_fail.R_zmax = X.R_zmax;
		return X_fail;
	}
	X.R_pval = 1.0 - R_in;
	return X;
}

FamilyVTResult familyVTGene(const GeneGenotypes& X_gene, const double* Ra_weight, const ContinuousTerms& X_cont) {
	const uint32_t k = X_gene.N_variant, n = X_gene.N_sample;
	RealMatrix     X_weighted(k, n);
	// The z-statistics do not depend on a common scale of the weights.
	GeneWeights    X_w = geneWeightsOfUsableScale(Ra_weight, k);
	for (uint32_t v = 0; v < k; v++) {
		const double* Ra_g = X_gene.values(v);
		double        R_w  = X_w.Ra_w[v];
		for (uint32_t i = 0; i < n; i++) X_weighted.at(v, i) = Ra_g[i] * R_w;
	}
	SkatoInput X_in = continuousInput(X_cont, X_weighted);
	return familyVT(X_in.Ra_score, X_in.X_kernel, X_gene.Ra_maf);
}

GeneGemmaResult geneGemma(const RealMatrix&, const std::vector<double>&) { return {R_NAN, R_NAN, R_NAN}; }
