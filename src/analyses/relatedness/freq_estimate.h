// The allele-frequency estimate from the sample relatedness (--freq blue):
// the best linear unbiased estimate under the relatedness V, weighting each
// sample by its row sum of V^-1, beside the observed founder frequency.
#pragma once
#include <cstdint>
#include <vector>

#include "analyses/genetest/gene_test_setup.h"

class cIO;
class cRelatednessSource;

// w = Phi^-1 1, the row sums of the inverse of the relatedness X_phi, taken
// as the gene-level tests take it (invertRelatedness): each family's block by
// its Cholesky factor when no eigenvalue can lie within its floor (the
// rounding of the block's cells, from cRelatednessSource::cellRounding) or
// the rank tolerance of 0, else its generalized inverse from its
// eigenvalues, those within that of 0 dropped.  So a block within its cells'
// rounding of singular gives the weights of the singular block it stands
// for, not those of an inverse that divides by its rounding.  B_generalized
// takes every block from its eigenvalues.  *Xp_summary: what the inverse met.
std::vector<double> inverseRowSums(const SymmetricOperator& X_phi, const BlockFloor& X_floor, bool B_generalized,
                                   RelatednessInverseSummary* Xp_summary);
// pHat of every variant: 0.5 sum_i w_i x_ij / sum_i w_i over the samples
// observed at j (missing calls leave both sums), from genotype rows (-9
// missing) or, when they are null, dosage rows (-9.0 missing), held to
// [0, 1] (boundedFrequency).  NaN where no sample is observed.  Imputed rows (Ra_imputed: one row per variant, one
// column per sample, nothing missing), when given, stand in for both.
std::vector<double> blueFrequencies(const std::vector<double>& Ra_w, const int8_t* const* Na_geno,
                                    const float* const* Ra_dosage, uint32_t N_sample, uint32_t N_variant,
                                    const double* const* Ra_imputed = nullptr);
// Writes "<out>.estimated.maf" for the dataset with the relatedness of X_corr,
// from its imputed genotypes when it holds them.
void getFreqByCorr(cIO* X_io, cRelatednessSource* X_corr);
