#include "dataset/sample_missing_rate.h"

#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/option.h"

bool genotypingRateRemoves(uint32_t N_miss, uint32_t N_variant) {
	// Without a variant no call was missed: a pedigree-only input keeps its
	// samples, and a selection that leaves no variant is told as such.
	if (!N_variant) return false;
	if (N_miss == N_variant && !OPT.B_nodata) return true;
	double R_rate = (double)N_miss / (double)N_variant;
	if (OPT.isAssigned("filgind") && isInRange(OPT.X_filgind, R_rate)) return true;
	return OPT.isAssigned("incgind") && !isInRange(OPT.X_incgind, R_rate);
}

namespace {

// Flags row N_row when the rule removes a sample with N_miss missing calls
// out of N_variant; true when it was flagged here.
bool _apply(cIO* Xp_io, uint32_t N_row, uint32_t N_miss, uint32_t N_variant) {
	if (!genotypingRateRemoves(N_miss, N_variant)) return false;
	if (N_row >= Xp_io->Na_sampFilter.size() || Xp_io->Na_sampFilter[N_row]) return false;
	Xp_io->Na_sampFilter[N_row] = 1;
	Xp_io->N_sampRemove++;
	return true;
}

} // namespace

bool applyGenotypingRate(cIO* Xp_io, uint32_t N_row, uint32_t N_miss) {
	return _apply(Xp_io, N_row, N_miss, Xp_io->N_variant);
}

uint32_t applyGenotypingRateOverKept(cIO* Xp_io) {
	uint32_t N_kept = 0, N_flagged = 0;
	for (uint32_t v = 0; v < Xp_io->N_variant; v++) N_kept += !Xp_io->Na_vrtFilter[v];
	for (uint32_t s = 0; s < Xp_io->N_sample; s++) {
		if (Xp_io->Na_sampFilter[s]) continue;
		uint32_t N_miss = 0;
		for (uint32_t v = 0; v < Xp_io->N_variant; v++) N_miss += !Xp_io->Na_vrtFilter[v] && Xp_io->Na_data[s][v] == -9;
		N_flagged += _apply(Xp_io, s, N_miss, N_kept);
	}
	return N_flagged;
}
