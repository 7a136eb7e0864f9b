// Statistical tests: chi-square tail probabilities, tests on 2x2 tables,
// the two-sample Kolmogorov-Smirnov and Wilcoxon rank-sum tests.
#pragma once
#include <cstdint>

// Upper tail P(X > x) of a chi-square with df degrees of freedom, non-central
// when pnonc is given.  A NaN argument gives NaN; x = +inf gives 0; invalid
// arguments (x < 0, df <= 0, negative non-centrality) give 1.  The central tail
// keeps its relative accuracy down to underflow (it is exactly 0 once the
// one-df erfc cut-off is passed); so does the non-central tail, a Poisson
// mixture of central upper tails summed in its own right (about 1e-10
// relative).
// N_unused is accepted and ignored (the result is always the upper tail).
// Safe to call from several threads at once.
double chisqPval(double x, double df, const double* pnonc = nullptr, int N_unused = 0);

// Likelihood-ratio test of log-likelihoods L0 (null) and L1: statistic
// 2 (L1 - L0), p-value its upper chi-square(df) tail (NaN for a NaN statistic
// or df, 0 for +inf, 1 when the chi-square routine rejects its arguments).
// Each result is written only through a non-null pointer.
void lrtPval(double L0, double L1, double* R_stat, double* R_pval, double df);

// Two-sided Fisher's exact test of the table [a b ; c d]; at most 1.
// A negative cell logs a message and ends the process with status 1.
// Uses a per-thread recurrence state: not re-entrant within one thread.
double fisher(int32_t a, int32_t b, int32_t c, int32_t d);

// Chi-square statistic of [a b ; c d] (usedFisher = 0), or Fisher's p-value
// (usedFisher = 1) when an expected count is below 5.
double chisq2x2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, bool yates, int32_t* usedFisher);
// P-value of the same: upper chi-square(1) tail of the statistic, or Fisher's.
double chisq2x2Pval(uint32_t a, uint32_t b, uint32_t c, uint32_t d, bool yates);

// A 2x2 table of signed counts, read row by row.
struct FisherTable {
	int32_t Na_cell[4];
	double  fisher() const { return ::fisher(Na_cell[0], Na_cell[1], Na_cell[2], Na_cell[3]); }
};

// Kolmogorov-Smirnov test of two ascending samples; -1 when a sample is
// absent or has 2 points or fewer.  Prints its result on standard output.
double kstest(int32_t na, const double* a, int32_t nb, const double* b);
// Two-sided p-value of the Wilcoxon rank-sum test (normal approximation).
double ranksum(int32_t nx, const double* x, int32_t ny, const double* y);
double kolmogorovProb(double z);
int32_t roundHalfEven(double x);
double lanczosLogGamma(double z);
int compareDoubles(const void* a, const void* b);
