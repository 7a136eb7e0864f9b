// The per-sample value matrix that the empirical relatedness, the hybrid
// kinship and the variant score test read: a dosage dataset's own dosages,
// or the standardised genotypes that the PPP object builds and owns.  The
// driver decides which and hands it on as this view; the view owns nothing.
#pragma once
#include <cstdint>
#include <functional>

struct SampleValues {
	// One aligned row per dataset sample; null when there are no values.
	float**         Ra_row   = nullptr;
	uint32_t        N_column = 0;
	// The variant of every column; null when column c is variant c (the
	// dosages).  Standardised rows keep only the variants of the relatedness
	// selection: every other one would be a column of zeros.
	const uint32_t* Na_variant = nullptr;
};

// The view, fetched when an analysis first reads the values.  Standardised
// genotypes are built at that moment and not before, so the matrix never
// coexists with the memory of the steps that come first; an analysis that
// never reads them never builds them.  Empty when no values can be had.
typedef std::function<SampleValues()> SampleValueSource;
