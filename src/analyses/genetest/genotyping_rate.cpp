/*
 * Counts each checked sample's typed calls over one gene's variants and flags the samples whose
 * share is too low.
 */
#include "analyses/genetest/genotyping_rate.h"

#include "frame/common.h"

uint32_t filterByGenotypingRate(const GenotypingRateInput& X, const std::vector<uint32_t>& Na_gene,
                                const char* S_gene, std::vector<uint8_t>& Ba_flag) {
	const char* S_func = "_filterByGenotypingRate";
	// Must precede the counting loop, which uses these indices unchecked on the genotype rows.
	for (uint32_t v : Na_gene)
		if (v >= X.N_variant) haltMsg(S_func, "Invalid gene set input %d in %s", (int)v, S_gene);
	Ba_flag.assign(X.N_sample, 0);
	uint32_t N_checked = 0, N_flagged = 0;
	for (uint32_t s = 0; s < X.N_sample; s++) {
		if (!X.B_allSamples && X.Ba_leftOut && X.Ba_leftOut[s]) continue;
		if (!X.B_allSamples && ++N_checked > X.N_expected) halt(S_func, SYST_INVL_GS_SZSAMP);
		uint32_t N_typed = 0;
		for (uint32_t v : Na_gene) N_typed += X.Na_data[s][v] != -9;
		// An empty gene gets rate 1, avoiding 0/0.
		double R_rate = Na_gene.empty() ? 1.0 : (double)N_typed / (double)Na_gene.size();
		// Strict: 1 typed of 20 at threshold 0.05 stays unflagged.
		if (R_rate < X.R_threshold) {
			Ba_flag[s] = 1;
			N_flagged++;
		}
	}
	return N_flagged;
}
