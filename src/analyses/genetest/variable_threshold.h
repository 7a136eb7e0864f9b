// The variable-threshold test (VT) of one gene, with permuted phenotype
// residuals drawn once for the whole run.
//
// The residuals r of the first phenotype, regressed on the intercept and the
// covariates, are permuted P times without replacement; column 0 holds r as
// it is.  For a gene, every variant v and column b gets the score
// S_vb = sum_i (r_b(i) - rbar) g_vi and every variant the sum of squares
// Q_v = sum_i g_vi^2 (a missing genotype counting as 2 q).  The thresholds are
// the distinct founder MAFs of the gene's variants, from the smallest up;
// at a threshold t the variants whose MAF is at most t enter, and column b
// has z_b(t) = sum S_vb / sqrt(sum Q_v).  The statistic of a column is its
// largest z over the thresholds; the p-value is (1 + the permutations whose
// maximum exceeds the observed one) / (1 + P).
//
// The permutations are fixed before the gene loop, so a gene's result does
// not depend on which thread runs it nor on the genes run before.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "analyses/genetest/gene_matrix.h"
#include "linalg/kernel_algebra.h"

// Permutations of the variable-threshold test unless a count is given.
const uint32_t N_VT_PERMUTATIONS = 1000;

// The observed and permuted residuals of the kept samples.
struct VTPermutations {
	uint32_t            N_sample = 0;
	uint32_t            N_column = 0; // 1 + permutations
	std::vector<double> Ra_value;     // sample by sample: N_sample rows of N_column
	double              R_mean = std::numeric_limits<double>::quiet_NaN(); // mean of the residuals

	const double* row(uint32_t i) const { return Ra_value.data() + (size_t)i * N_column; }
};

// Least-squares residuals of Ra_y on the design X_Z ((q+1) x n: row 0 all
// ones, then the covariates), fitted over the samples whose value is not missing;
// those get 0.  False when the design of those samples is collinear or no
// sample has a value.
bool vtResiduals(const RealMatrix& X_Z, const std::vector<double>& Ra_y, std::vector<double>& Ra_resid);

// Column 0 the residuals, then N_perm reorderings of them, each a
// Fisher-Yates shuffle drawing positions with N_random() % (i + 1).
VTPermutations makeVTPermutations(const std::vector<double>& Ra_resid, uint32_t N_perm,
                                  const std::function<uint32_t()>& N_random);
// The same drawn with the C library generator (rand()).
VTPermutations makeVTPermutations(const std::vector<double>& Ra_resid, uint32_t N_perm);

struct VTResult {
	double R_stat      = std::numeric_limits<double>::quiet_NaN(); // observed maximum
	double R_threshold = std::numeric_limits<double>::quiet_NaN(); // the MAF at which it is reached
	double R_pval      = std::numeric_limits<double>::quiet_NaN();
};

// From the scores (k rows of N_column, variants in gene order), the sums of
// squares and the founder MAFs of the k variants.  Ties in MAF form one
// threshold; a threshold whose variants do not vary (sum of squares 0) is
// left out, and with none left there is no result (NaN).  The first (the
// smallest) threshold reaching the observed maximum names it; a permuted maximum
// within rounding of the observed one does not exceed it.
VTResult vtFromScores(const std::vector<double>& Ra_score, const std::vector<double>& Ra_sumSq,
                      const std::vector<double>& Ra_maf, uint32_t N_column);

// What vtGene reuses from gene to gene.
struct VTScratch {
	std::vector<double> Ra_score, Ra_sumSq;
};

// The test of a gene over the kept samples of X_perm.
VTResult vtGene(const GeneGenotypes& X_gene, const VTPermutations& X_perm, VTScratch& X_scratch);
