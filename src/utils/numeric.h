// Small numeric helpers: p-value text, base-2 logarithm, the capped
// Bonferroni product, an allele frequency held to [0, 1] and a zero-filled
// square matrix.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes p into S_out (N_size bytes, terminator included; never more) as
// "%.2lfe-%d" with the mantissa in [1, 10) for 0 < p <= 1 (1 gives "1.00e-0"),
// "0.0" for p = 0, and "%g" for a p above 1, a negative one or one that is not
// finite.  The mantissa is p rounded to three significant digits, so 1e-300
// gives "1.00e-300" and 0.0999999 gives "1.00e-1".
void pvalText(double R_p, char* S_out, size_t N_size);

// log(x) / log(2).
double logBase2(double R_x);

// n p, or 1 when that exceeds 1.
double bonferroniCap(double R_p, int32_t N_n);

// An allele frequency estimated as a weighted mean, held to [0, 1]: weights
// that are not all positive (those of an inverse relatedness) can take it
// beyond a bound, by rounding (-7.7e-19 for an allele that only samples of
// weight 0 carry) or by the estimate itself.  NaN (no estimate) stays NaN,
// and -0 becomes 0.
double boundedFrequency(double R_p);

// A new N_n x N_n matrix of aligned rows, every cell 0; the caller frees it
// with deallocMatrix(rows, N_n, true).  The first argument is not read.
double** squareMatrixShell(const double* const* Ra_ignored, uint32_t N_n);
