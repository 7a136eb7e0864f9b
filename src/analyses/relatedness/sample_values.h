// The per-sample value matrix that the empirical relatedness, the hybrid
// kinship and the variant score test read: a dosage dataset's own dosages,
// or the standardised genotypes that the PPP object builds and owns.  The
// driver decides which and hands it on as this view; the view owns nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

struct SampleValues {
	// One aligned row per dataset sample; null when there are no values.
	float**         Ra_row   = nullptr;
	uint32_t        N_column = 0;
	// The variant of every column; null when column c is variant c (the
	// dosages).  Standardised rows keep only the variants of the relatedness
	// selection: every other one would be a column of zeros.
	const uint32_t* Na_variant = nullptr;
	// Standardises a value on the genotype bytes' scale (an imputed genotype
	// of the sample of dataset row i at variant j) as the rows' own values
	// are standardised; empty for dosages, which are not.
	std::function<double(uint32_t N_row, uint32_t N_variant, double R_x)> X_standardise;

	SampleValues() = default;
	SampleValues(float** Ra_row, uint32_t N_column, const uint32_t* Na_variant,
	             std::function<double(uint32_t, uint32_t, double)> X_standardise = nullptr)
	    : Ra_row(Ra_row), N_column(N_column), Na_variant(Na_variant), X_standardise(std::move(X_standardise)) {}
};

// The view, fetched when an analysis first reads the values.  Standardised
// genotypes are built at that moment and not before, so the matrix never
// coexists with the memory of the steps that come first; an analysis that
// never reads them never builds them.  Empty when no values can be had.
typedef std::function<SampleValues()> SampleValueSource;
