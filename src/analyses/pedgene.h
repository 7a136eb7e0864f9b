// pedgene tests of one gene for related samples: a burden test and a kernel
// (variance-component) test on the scores U_j = sum_i (g_ij - 2 q_j) Y_i.
//
// Under the null hypothesis and Hardy-Weinberg proportions, with C the
// relatedness scaled to unit diagonal, Cov(w_j U_j, w_l U_l) =
// s w_j w_l sqrt(q_j (1-q_j) q_l (1-q_l)) R_jl, where s = 2 Y'C Y and R is the
// correlation of the gene's variants over the samples: this matrix is R~.
//  - burden: u = sum_j w_j U_j, statistic u / sqrt(T), T the sum of all
//    elements of R~ (the variance of u); p-value the one-df chi-square tail of
//    its square;
//  - kernel: Q = sum_j w_j^2 U_j^2, a sum of chi-squares weighted by the
//    eigenvalues of R~; for a single variant the statistic is the burden
//    statistic squared and the p-value the burden's.
// Genotypes are centred at 2 q so that the scores have null mean 0 whatever
// the mean of Y.  A variant constant over the samples has correlation 0 with
// the others.  A result that cannot be formed is NaN.
//
// pedgeneScores keeps no state and may run for different genes on several
// threads at once; the kernel p-value uses Davies' method, which runs on the
// main thread only (qf.h): pedgeneResult and pedgeneTest belong there.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "analyses/gene_matrix.h"

// s = 2 Y'C Y with C_ij = Phi_ij / sqrt(Phi_ii Phi_jj): the per-run scale
// (O(n^2), for the set-up).  Ra_phi holds n full rows; null stands for the
// identity.
double pedgeneScale(const double* const* Ra_phi, const double* Ra_y, uint32_t N_sample);

// The gene's scores and the null distribution terms.
struct PedgeneScores {
	uint32_t            N_variant    = 0;
	double              R_burden     = 0.0; // u
	double              R_burdenVar  = 0.0; // T
	double              R_kernelStat = 0.0; // Q
	std::vector<double> Ra_lambda;          // eigenvalues of R~, descending
};

struct PedgeneResult {
	double R_burdenStat = std::numeric_limits<double>::quiet_NaN(); // STAT_BDPG
	double R_burdenPval = std::numeric_limits<double>::quiet_NaN(); // P_BDPG
	double R_kernelStat = std::numeric_limits<double>::quiet_NaN(); // STAT_KNPG
	double R_kernelPval = std::numeric_limits<double>::quiet_NaN(); // P_KNPG
};

// Scores of the gene: the values of X_gene (missing as 2 q), its founder
// frequencies q, the k variant weights, the n test phenotypes Y and the scale
// s of pedgeneScale.
PedgeneScores pedgeneScores(const GeneGenotypes& X_gene, const double* Ra_weight, const double* Ra_y,
                            double R_scale);

// The statistics and p-values.  The kernel p-value is Davies' method, or the
// saddlepoint approximation when Davies' method fails or leaves [0, 1]; a
// value still outside [0, 1] is NaN.  Main thread only.
PedgeneResult pedgeneResult(const PedgeneScores& X_scores);

// P(sum lambda_j chi2_1 > Q) as pedgeneResult computes it.  Main thread only.
double pedgeneKernelPvalue(double R_q, const std::vector<double>& Ra_lambda);

// pedgeneScores followed by pedgeneResult.  Main thread only.
PedgeneResult pedgeneTest(const GeneGenotypes& X_gene, const double* Ra_weight, const double* Ra_y, double R_scale);
