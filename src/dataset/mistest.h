// Variant-level missingness test by a dichotomous trait: Fisher's exact test
// of missing against present genotypes in cases against the other samples,
// with its report "mistest.res" and its filter (reason 11).
#pragma once
#include <cstdint>

#include "frame/option.h"

// What the test is asked to do.  It runs when B_run is set or a range is
// given; the fil range flags the variants whose p-value lies inside it, the
// inc range (used only without a fil range) those whose p-value lies outside.
struct MisTestSettings {
	bool              B_run  = false;
	const RangeValue* Xp_fil = nullptr;
	const RangeValue* Xp_inc = nullptr;
	// With several phenotypes: leave out of the report (and of the filter) a
	// variant none of whose p-values is a number.
	bool              B_skipAllMissing = false;
};

// The table of variant N_vrt for phenotype row p, over the N_sample samples
// whose phenotype is not missing: a missing and R_case, b missing and another
// value, c present and R_case, d present and another value.  Ra_p[p] receives
// the p-value of Fisher's exact test on (a, b, c, d).
void _mistest_sub(uint32_t N_sample, uint32_t N_vrt, int8_t** Na_data, uint32_t N_pheno, double** Ra_pheno,
                  double R_case, double* Ra_p);
