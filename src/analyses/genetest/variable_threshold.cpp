// The variable-threshold test.
#include "analyses/genetest/variable_threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "analyses/genetest/skato_forms.h"
#include "dataset/missing_value.h"

namespace {


// A permuted maximum this close to the observed one is the same value
// reached through another summation order.
const double R_VT_TIE = 1e-10;

} // namespace

bool vtResiduals(const RealMatrix& X_Z, const std::vector<double>& Ra_y, std::vector<double>& Ra_resid) {
	const uint32_t        n = (uint32_t)Ra_y.size(), q = X_Z.N_row;
	std::vector<uint32_t> Na_with;
	for (uint32_t i = 0; i < n; i++)
		if (!isMissingValue(Ra_y[i])) Na_with.push_back(i);
	Ra_resid.assign(n, 0.0);
	// Ra_resid already holds n zeros here, so a false return still leaves a vector of full length.
	if (Na_with.empty()) return false;
	const uint32_t      m = (uint32_t)Na_with.size();
	RealMatrix          X_sub(q, m);
	std::vector<double> Ra_sub(m);
	for (uint32_t k = 0; k < m; k++) {
		for (uint32_t a = 0; a < q; a++) X_sub.at(a, k) = X_Z.at(a, Na_with[k]);
		Ra_sub[k] = Ra_y[Na_with[k]];
	}
	// Under V = I the projection P y is the least-squares residual.
	ContinuousTerms X_t = makeContinuousTerms(symmetricIdentity(m), X_sub, Ra_sub, false);
	if (!X_t.B_ok) return false;
	// Residuals go back to their original sample positions. With values at samples 0 and 2 of 3,
	// Na_with is {0, 2} and sample 1 keeps its 0.
	for (uint32_t k = 0; k < m; k++) Ra_resid[Na_with[k]] = X_t.Ra_b[k];
	return true;
}

VTPermutations makeVTPermutations(const std::vector<double>& Ra_resid, uint32_t N_perm,
                                  const std::function<uint32_t()>& N_random) {
	VTPermutations X;
	X.N_sample = (uint32_t)Ra_resid.size();
	X.N_column = N_perm + 1;
	// The cast to size_t comes before the product, which could otherwise wrap in 32 bits.
	X.Ra_value.assign((size_t)X.N_sample * X.N_column, 0.0);
	// Reordering does not change a mean, so this one value serves every column.
	X.R_mean = X.N_sample ? std::accumulate(Ra_resid.begin(), Ra_resid.end(), 0.0) / X.N_sample : 0.0;
	std::vector<double> Ra_order;
	for (uint32_t b = 0; b < X.N_column; b++) {
		Ra_order = Ra_resid;
		// Column 0 skips the loop through b and stays unshuffled. Each other column takes N_sample
		// - 1 draws, so the draw order, and with it every later column, depends on the sample
		// count.
		for (uint32_t i = X.N_sample; b && i > 1; i--) std::swap(Ra_order[i - 1], Ra_order[N_random() % i]);
		for (uint32_t i = 0; i < X.N_sample; i++) X.Ra_value[(size_t)i * X.N_column + b] = Ra_order[i];
	}
	return X;
}

VTPermutations makeVTPermutations(const std::vector<double>& Ra_resid, uint32_t N_perm) {
	return makeVTPermutations(Ra_resid, N_perm, [] { return (uint32_t)rand(); });
}

VTResult vtFromScores(const std::vector<double>& Ra_score, const std::vector<double>& Ra_sumSq,
                      const std::vector<double>& Ra_maf, uint32_t N_column) {
	VTResult       X;
	const uint32_t k = (uint32_t)Ra_maf.size();
	// Variants from the smallest MAF up, ties in the gene's order: each
	// threshold adds the next rarer-than-or-equal variants, so the subsets
	// scanned are the gene's rarest variants.
	std::vector<uint32_t> Na_order(k);
	std::iota(Na_order.begin(), Na_order.end(), 0u);
	std::stable_sort(Na_order.begin(), Na_order.end(), [&](uint32_t a, uint32_t b) { return Ra_maf[a] < Ra_maf[b]; });

	// Ra_sum and R_sumSq run on across thresholds and are never reset. The maxima start at minus
	// infinity so that a negative z can still become the maximum.
	std::vector<double> Ra_sum(N_column, 0.0), Ra_max(N_column, -HUGE_VAL);
	double              R_sumSq = 0.0;
	bool                B_any   = false;
	for (uint32_t j = 0; j < k;) {
		const double R_t = Ra_maf[Na_order[j]];
		for (; j < k && Ra_maf[Na_order[j]] == R_t; j++) {
			const double* Ra_s = Ra_score.data() + (size_t)Na_order[j] * N_column;
			for (uint32_t b = 0; b < N_column; b++) Ra_sum[b] += Ra_s[b];
			R_sumSq += Ra_sumSq[Na_order[j]];
		}
		// The variants just added stay in the running sums; only the comparison at this threshold
		// is skipped.
		if (!(R_sumSq > 0.0)) continue;
		const double R_sd = std::sqrt(R_sumSq);
		// This must precede the update of Ra_max below, which would make the comparison false. The
		// strict > keeps the smaller MAF on a tie.
		if (Ra_sum[0] / R_sd > Ra_max[0]) X.R_threshold = R_t;
		for (uint32_t b = 0; b < N_column; b++) Ra_max[b] = std::max(Ra_max[b], Ra_sum[b] / R_sd);
		B_any = true;
	}
	if (!B_any) return X;
	X.R_stat             = Ra_max[0];
	// The tolerance is relative above 1 and absolute below it: a maximum of 3 gives a margin of
	// 3e-10, one of 0.2 gives 1e-10.
	const double R_limit = Ra_max[0] + R_VT_TIE * std::max(1.0, std::fabs(Ra_max[0]));
	uint32_t     N_above = 0;
	for (uint32_t b = 1; b < N_column; b++) N_above += Ra_max[b] > R_limit;
	// The observed column counts as one, so the p-value is never 0: with 1000 permutations and 49
	// above, it is 50 / 1001, about 0.04995.
	X.R_pval = (N_above + 1.0) / N_column;
	return X;
}

// X_perm is only read while X_s is written, so genes tested concurrently can share the
// permutations but each thread needs its own scratch.
VTResult vtGene(const GeneGenotypes& X_gene, const VTPermutations& X_perm, VTScratch& X_s) {
	accumulatePermutedScores(X_gene, X_perm.Ra_value.data(), X_perm.N_column, X_perm.R_mean, X_s.Ra_score,
	                         X_s.Ra_sumSq);
	return vtFromScores(X_s.Ra_score, X_s.Ra_sumSq, X_gene.Ra_maf, X_perm.N_column);
}
