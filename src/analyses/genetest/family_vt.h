// The family variable-threshold test and the gene-level GEMMA routine, two
// gene tests that no option reaches.
//
// The family VT takes the variants in the order of their founder MAF (ties
// by their place in the gene) and, for each threshold i, the cumulative
// score T_i of the variants up to it with its variance V_ii under the
// continuous null model; the statistic is the largest |T_i| / sqrt(V_ii),
// and its p-value is the chance that a centred normal vector with the
// correlation of the cumulative scores leaves the box [-Zmax, Zmax].
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/genetest/gene_matrix.h"
#include "linalg/kernel_algebra.h"

struct ContinuousTerms;

struct FamilyVTResult {
	double      R_pval = 0.0; // NaN when there is no result
	double      R_zmax = 0.0;
	uint32_t    N_step = 0;   // thresholds whose cumulative score has a variance
	std::string S_fail;       // why there is no result
};

// From the variants' weighted scores s_a = w_a g_a' r, their kernel
// K_ab = w_a w_b g_a' P g_b (k x k) and founder MAFs, all in gene order.
// Thresholds whose cumulative score has no variance are left out; none left,
// or a probability the multivariate normal refuses, gives NaN with a reason.
FamilyVTResult familyVT(const std::vector<double>& Ra_score, const RealMatrix& X_kernel,
                        const std::vector<double>& Ra_maf);

// The same from the gene's genotypes (its MAFs are the founder MAFs), the
// variant weights (k, gene order) and the continuous null model's terms.
FamilyVTResult familyVTGene(const GeneGenotypes& X_gene, const double* Ra_weight, const ContinuousTerms& X_cont);

// The gene-level GEMMA test performs no test: its three p-values
// (likelihood ratio, score, Wald) are not numbers, whatever the design
// matrix (intercept and covariates) and the gene's vector.
struct GeneGemmaResult {
	double R_lrt, R_score, R_wald;
};
GeneGemmaResult geneGemma(const RealMatrix& X_design, const std::vector<double>& Ra_gene);
