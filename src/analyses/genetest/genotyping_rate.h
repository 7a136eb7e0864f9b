// The samples of a gene whose genotypes at the gene's variants are mostly
// missing.
#pragma once
#include <cstdint>
#include <vector>

// What the filter reads of the dataset and the analysis.
struct GenotypingRateInput {
	const int8_t* const* Na_data   = nullptr; // per dataset sample its row of codes (-9 missing)
	uint32_t             N_sample  = 0;       // dataset samples
	uint32_t             N_variant = 0;       // dataset variants
	// Per dataset sample 1 when the analysis leaves it out; null keeps every sample.
	const uint8_t* Ba_leftOut = nullptr;
	uint32_t       N_expected = 0;     // the analysis' kept count
	bool           B_allSamples = false; // --imputepheno: every dataset sample is checked
	double         R_threshold  = 0.05;  // --genemiss
};

// Sets Ba_flag[s] (per dataset sample, resized and cleared) to 1 for every
// checked sample whose fraction of non-missing genotypes over the variants
// Na_gene is below the threshold; returns the number flagged.  A variant
// index beyond the dataset's variants halts with "Invalid gene set input %d
// in %s" (the index, S_gene); more checked samples than the expected count
// halts with SYST_INVL_GS_SZSAMP.
uint32_t filterByGenotypingRate(const GenotypingRateInput& X_in, const std::vector<uint32_t>& Na_gene,
                                const char* S_gene, std::vector<uint8_t>& Ba_flag);
