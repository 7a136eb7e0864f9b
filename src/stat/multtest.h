// Multiple-testing correction of one-degree-of-freedom chi-square statistics:
// the unadjusted and genomic-control p-values, Bonferroni, Holm, Sidak
// single-step and step-down, Benjamini-Hochberg and Benjamini-Yekutieli.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// One valid test with its corrected p-values.
struct CorrectedTest {
	uint32_t N_idx;  // position of the statistic among those given
	double   R_stat;
	double   R_pOrig;
	double   R_gc;   // upper tail of R_stat / lambda
	double   R_bonferroni;
	double   R_holm;
	double   R_sidakSS;
	double   R_sidakSD;
	double   R_fdrBH;
	double   R_fdrBY;
};

struct MultipleTestCorrection {
	// The valid tests in increasing p-value, ties by decreasing statistic,
	// then by position; empty when no statistic is valid.
	std::vector<CorrectedTest> Xa_test;
	double R_lambda   = 1.0; // genomic-control factor used
	double R_meanStat = 0.0; // mean of the valid statistics
};

// Corrects N_stat statistics; a negative or NaN statistic marks a test that
// is not valid and is left out.  Lambda is max(1, median / 0.456) unless
// R_userLambda is a number, which is then used as given.  With B_gcFirst the
// genomic-control p-values take the place of the unadjusted ones (R_pOrig)
// before the corrections, so that every column is corrected for lambda.
MultipleTestCorrection correctMultipleTests(const double* Ra_stat, size_t N_stat,
                                            double R_userLambda = std::numeric_limits<double>::quiet_NaN(),
                                            bool   B_gcFirst    = false);
