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

bool applyGenotypingRate(cIO* Xp_io, uint32_t N_row, uint32_t N_miss) {
	if (!genotypingRateRemoves(N_miss, Xp_io->N_variant)) return false;
	if (N_row >= Xp_io->Na_sampFilter.size() || Xp_io->Na_sampFilter[N_row]) return false;
	Xp_io->Na_sampFilter[N_row] = 1;
	Xp_io->N_sampRemove++;
	return true;
}
