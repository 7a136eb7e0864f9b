// The allele-frequency estimate from the sample relatedness (--freq blue):
// the best linear unbiased estimate under the relatedness V, weighting each
// sample by its row sum of V^-1, beside the observed founder frequency.
#pragma once
#include <cstdint>
#include <vector>

class cIO;
class cRelatednessSource;

// w_i, the row sums of the inverse of the n x n symmetric matrix whose lower
// triangle is Ra_rows (only cells j <= i are read).  B_pseudo takes the
// singular-value pseudo-inverse; otherwise the Cholesky inverse, falling back
// to the pseudo-inverse for a matrix that is not positive definite.
// *Bp_pseudo, when given, tells whether the pseudo-inverse was taken.
std::vector<double> inverseRowSums(double** Ra_rows, uint32_t N_sz, bool B_pseudo, bool* Bp_pseudo = nullptr);
// pHat of every variant: 0.5 sum_i w_i x_ij / sum_i w_i over the samples
// observed at j (missing calls leave both sums), from genotype rows (-9
// missing) or, when they are null, dosage rows (-9.0 missing).  NaN where no
// sample is observed.  Imputed rows (Ra_imputed: one row per variant, one
// column per sample, nothing missing), when given, stand in for both.
std::vector<double> blueFrequencies(const std::vector<double>& Ra_w, const int8_t* const* Na_geno,
                                    const float* const* Ra_dosage, uint32_t N_sample, uint32_t N_variant,
                                    const double* const* Ra_imputed = nullptr);
// Writes "<out>.estimated.maf" for the dataset with the relatedness of X_corr,
// from its imputed genotypes when it holds them.
void getFreqByCorr(cIO* X_io, cRelatednessSource* X_corr);
