// pedgene tests of one gene for related samples: a burden test and a kernel
// (variance-component) test on the scores U_j = sum_i (g_ij - 2 q_j) t_i, t
// the test phenotype centred at its generalized-least-squares mean,
// t = Y - w (1'Y) with w = Phi^-1 1 / (1'Phi^-1 1).
//
// Under the null hypothesis and Hardy-Weinberg proportions, with C the
// relatedness scaled to unit diagonal, Cov(w_j U_j, w_l U_l) =
// s v_j v_l sqrt(q_j (1-q_j) q_l (1-q_l)) R_jl, where v are the variant
// weights, s = 2 t'C t and R is the correlation of the gene's variants over
// the samples: this matrix is R~.
//  - burden: u = sum_j v_j U_j, statistic u / sqrt(T), T the sum of all
//    elements of R~ (the variance of u); p-value the one-df chi-square tail of
//    its square;
//  - kernel: Q = sum_j v_j^2 U_j^2, a sum of chi-squares weighted by the
//    eigenvalues of R~; for a single variant the statistic is the burden
//    statistic squared and the p-value the burden's.
// Centring both the genotypes (at 2 q) and the phenotype keeps the scores'
// null mean at 0 and their variance at the formula's whatever the mean of Y
// (a prevalence-coded or unadjusted phenotype) and however q was estimated.
//
// On the X chromosome a male's call counts as two copies (0 or 2), as the
// dataset codes it: every sample's genotype then has the mean 2 q that the
// scores are centred at, and the founder frequency q (every call counted as
// two copies) estimates the X allele frequency.  The variance is that of
// hemizygous males and diploid females: Cov(g_a, g_b) = 2 q (1 - q) 2
// phi_X(a, b), phi_X the X-chromosome kinship coefficient, so 4 q (1 - q)
// for a male and 2 q (1 - q) for a female.  An X variant's scale is
// therefore s_X = 2 t'C_X t, C_X = 2 phi_X scaled to the diagonal of a
// non-inbred sample (2 for a male, 1 for a female), in place of s; between
// an X and another variant sqrt(s s_X).
// A variant constant over the samples has correlation 0 with the others.  A
// result that cannot be formed is NaN.
//
// Nothing here keeps state between calls: every function may run for
// different genes on several threads at once.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analyses/genetest/gene_matrix.h"

// Per-run terms, computed once by the set-up (O(n^2)).
struct PedgeneSetup {
	std::vector<double> Ra_t;        // Y - w (1'Y)
	double              R_scale = 0; // s = 2 t'C t, C_ij = Phi_ij / sqrt(Phi_ii Phi_jj)
	// s_X of the X-chromosome variants; NaN when the run cannot form it,
	// S_noXForm then saying why (X-chromosome genes get no result; the
	// reason of each in gene.fail.lst, which names no file, so that a run
	// on an estimate and one on the same estimate read back list the same).
	// S_noXFormSource names the run's relatedness where it is the cause.
	double              R_scaleX = std::numeric_limits<double>::quiet_NaN();
	std::string         S_noXForm, S_noXFormSource;
};

// From the relatedness (n full rows; null stands for the identity), the test
// phenotype Y and w = c Phi^-1 1 (null: 1/n, its value for the identity).
PedgeneSetup pedgeneSetup(const double* const* Ra_phi, const double* Ra_y, const double* Ra_w, uint32_t N_sample);

// The gene's scores and the null distribution terms.
struct PedgeneScores {
	uint32_t            N_variant    = 0;
	double              R_burden     = 0.0; // u
	double              R_burdenVar  = 0.0; // T
	double              R_kernelStat = 0.0; // Q
	std::vector<double> Ra_lambda;          // eigenvalues of R~, descending
	// The scores are of the weights divided by 2^N_weightExp
	// (geneWeightsOfUsableScale): Q and the eigenvalues of the weights as
	// given are 2^(2 N_weightExp) times these, the burden's z the same.
	int                 N_weightExp = 0;
};

struct PedgeneResult {
	double R_burdenStat = std::numeric_limits<double>::quiet_NaN(); // STAT_BDPG
	double R_burdenPval = std::numeric_limits<double>::quiet_NaN(); // P_BDPG
	double R_kernelStat = std::numeric_limits<double>::quiet_NaN(); // STAT_KNPG
	double R_kernelPval = std::numeric_limits<double>::quiet_NaN(); // P_KNPG
};

// s_X from the X-chromosome relatedness Phi_X = 2 phi_X of the samples (an
// operator; its diagonal 2 for a non-inbred male, 1 for a non-inbred
// female), t and the samples' sexes (1 for a male): 2 u'Phi_X u with u_a =
// t_a sqrt(n_a / Phi_X,aa), n_a = 2 for a male and 1 otherwise.  NaN when a
// diagonal cell is not positive (a sample of unknown sex).
double pedgeneXScale(const SymmetricOperator& X_phiX, const std::vector<double>& Ra_t,
                     const std::vector<uint8_t>& Ba_male);

// Scores of the gene: the values of X_gene (missing as 2 q), its founder
// frequencies q and the k variant weights, with the per-run terms.  The
// correlations come from H, the covariance of the gene's rows
// (genotypeCovariance).  Ba_xVariant (k flags; null: none) marks the
// variants on the X chromosome, which take the scale s_X; without one (s_X
// NaN or not positive) a gene with such a variant has no scores (N_variant
// 0), so every result is NaN.
PedgeneScores pedgeneScores(const GeneGenotypes& X_gene, const double* Ra_weight, const PedgeneSetup& X_setup,
                            const RealMatrix& H, const uint8_t* Ba_xVariant = nullptr);
PedgeneScores pedgeneScores(const GeneGenotypes& X_gene, const double* Ra_weight, const PedgeneSetup& X_setup,
                            const uint8_t* Ba_xVariant = nullptr);

// The statistics and p-values.  The kernel p-value is weightedChisqTail
// (Davies' method held to 1e-4 of its answer below 0.1, else the saddlepoint,
// else Liu's approximation); a value above 1 is replaced by the saddlepoint
// approximation of mixChisqPval, and a value still outside [0, 1] is NaN.
// Main thread only.
PedgeneResult pedgeneResult(const PedgeneScores& X_scores);

// P(sum lambda_j chi2_1 > Q) as pedgeneResult computes it.  Main thread only.
double pedgeneKernelPvalue(double R_q, const std::vector<double>& Ra_lambda);

// pedgeneScores followed by pedgeneResult.  Main thread only.
PedgeneResult pedgeneTest(const GeneGenotypes& X_gene, const double* Ra_weight, const PedgeneSetup& X_setup,
                          const uint8_t* Ba_xVariant = nullptr);
PedgeneResult pedgeneTest(const GeneGenotypes& X_gene, const double* Ra_weight, const PedgeneSetup& X_setup,
                          const RealMatrix& H, const uint8_t* Ba_xVariant = nullptr);
