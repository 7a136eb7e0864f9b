// The program's own family-based kernel test and the other forms of SKAT-O,
// as the score vectors and kernels that skatoTest (skat.h) takes.
//
// Every sample-by-sample quantity that does not depend on the gene is built
// once per run by the make... functions; the per-gene builders then cost
// O(k^2 n) for k variants and n kept samples at most.  The builders that take
// the gene's genotypes (GeneGenotypes) sum over its non-zero cells only; the
// continuous form then applies the inverse phenotype covariance to the
// columns of the samples that carry a non-zero genotype, O(cells n) for a
// dense inverse instead of O(k n^2).  Each gives the very bits of the builder
// on the dense rows, whose sums it keeps in their order.
//
//  - own test (and the dichotomous SKAT-O): scores S_v = sum_i g_vi r_i with
//    r = Y - m (1'Y), m = c Phi^-1 1, c = 1 / 1'Phi^-1 1; kernel H = the
//    sample covariance of the genotype rows; scale Y'(Phi - cJ)Y.  With the
//    genotypes of relatives correlated as Phi, Var(S) = H * scale given Y.
//  - continuous SKAT-O: scores X'b of the weighted genotypes with b = P y
//    (b = Y, the residual y - mu, under logistic fitting), kernel X'PX,
//    scale 1, P = V^-1 - V^-1 Z'(Z V^-1 Z')^-1 Z V^-1 for the design Z.
//  - --mthom: scores G t with t the per-sample sums over phenotypes of the
//    centred residuals, kernel H, scale the sum of all elements of Sigma.
//  - --mthet: the score of every variant and phenotype, paired with that
//    variant's weight; kernel H kron Sigma; scale 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/genetest/gene_matrix.h"
#include "analyses/genetest/skat.h"
#include "linalg/kernel_algebra.h"

// --- once per run: the test phenotype ---------------------------------------------------
struct PhenotypeTerms {
	uint32_t            N_n = 0;
	std::vector<double> Ra_Y;        // the test phenotype
	std::vector<double> Ra_meanW;    // m = c Phi^-1 1
	std::vector<double> Ra_centred;  // r = Y - m (1'Y)
	double              R_c     = 0; // 1 / 1'Phi^-1 1; NaN when that total is 0 or not finite
	double              R_scale = 0; // Y' Phi Y - c (1'Y)^2 = Y'(Phi - cJ)Y
	// Why r and the scale are undetermined (c is rounding and 1'Y is not 0:
	// the set-up judges it, ConstantWeight); empty when they are not.
	std::string         S_centringFault;
};
PhenotypeTerms makePhenotypeTerms(const std::vector<double>& Ra_Y, const SymmetricOperator& X_phi,
                                  const SymmetricOperator& X_phiInv);

// The per-sample weights of the meta-analysis scores (TV_STATS = G m):
// m = (Y - c Phi^-1 Y) / sqrt(scale), from Y and Phi^-1 Y.  An entry no
// larger than the rounding of the largest (n times its machine epsilon) is
// exactly 0: a sample that Phi^-1 joins to no non-zero value of Y (in a
// pedigree, one who is neither a parent, a child nor a mate of any case of
// a binary trait taken as it is) has a weight of 0 that the inverse's
// rounding would make 1e-20 or so.
std::vector<double> metaScoreWeights(const std::vector<double>& Ra_Y, const std::vector<double>& Ra_phiInvY, double R_c,
                                     double R_scale);

// --- per gene: the own test ----------------------------------------------------------------
// S = G r (k).
std::vector<double> geneScores(const RealMatrix& X_G, const std::vector<double>& Ra_r);
// Weighted scores w_v S_v and kernel W H W; H is the genotype covariance
// (rowCovariance of G) unless the caller has a kernel of its own.
SkatoInput ownTestInput(const std::vector<double>& Ra_S, const RealMatrix& X_H, const double* Ra_w, double R_scale);

// --- once per run and per gene: the continuous form ------------------------------------------
struct ContinuousTerms {
	SymmetricOperator   X_vInv;   // V^-1 (n x n)
	RealMatrix          X_vInvZ;  // rows of Z V^-1 ((q+1) x n)
	RealMatrix          X_zvzInv; // (Z V^-1 Z')^-1 ((q+1) x (q+1))
	std::vector<double> Ra_b;     // the score residual
	bool                B_ok = false; // Z V^-1 Z' was invertible
};
// Z: the (q+1) x n design (row 0 all ones, then the covariates).  With
// B_residualIsScore the given vector is already the residual (logistic
// fitting: Y = y - mu) and becomes b as it is; else b = P y.
ContinuousTerms makeContinuousTerms(const SymmetricOperator& X_vInv, const RealMatrix& X_Z,
                                    const std::vector<double>& Ra_y, bool B_residualIsScore);
// P y.
std::vector<double> projectPhenotype(const ContinuousTerms& X_t, const std::vector<double>& Ra_y);
// V^-1 = (sig2g Phi + sig2 I)^-1 by a Cholesky inverse; false when not positive definite.
bool polygenicInverse(const SymmetricOperator& X_phi, double R_sig2, double R_sig2g, SymmetricOperator& X_out);
// The residual y - Z'beta - BLUP of the polygenic model, BLUP = sig2g Phi P y:
// since V P y = y - Z'beta it equals sig2 P y.  (The per-phenotype residuals
// of the multi-phenotype forms.)
std::vector<double> polygenicResidual(const ContinuousTerms& X_t, const std::vector<double>& Ra_y, double R_sig2);
// Scores X b and kernel X P X' for the weighted genotype rows X (k x n, g w).
SkatoInput continuousInput(const ContinuousTerms& X_t, const RealMatrix& X_weighted);
// What continuousGeneInput reuses from gene to gene.
struct ContinuousScratch {
	RealMatrix X_vx; // V^-1 X' as k rows of n
	RealMatrix X_b;  // X V^-1 Z' (k x (q+1))
};
// The same from the gene's genotypes and weights, X = W G: V^-1 X' is summed
// over the samples with a non-zero cell, each adding its cells times its
// column of V^-1, and every product with X runs over the non-zero cells.
// Sums keep the dense form's order, so a V^-1 stored exactly symmetric gives
// the bits of continuousInput.
SkatoInput continuousGeneInput(const ContinuousTerms& X_t, const GeneGenotypes& X_gene, const double* Ra_w,
                               ContinuousScratch& X_scratch);

// The squared projected kernel of the continuous form for one rho: M1^2 for
// the n x n M1 = X'R(rho)X P, R(rho) = (1 - rho) I + rho 11' (k x k), whose
// traces are the moments of Liu's match (liuCovSS(M1, M1^2)).  Written out
// by sample-by-sample products it is rho^2 (s'Ps) B + rho (1 - rho)(BC + CB)
// + (1 - rho)^2 C^2 with B = s s'P (s = X'1) and C = X'X P; this is a second
// route to the same matrix, through the k x k kernel K = X P X':
// M1^2 = X'R K R (X P), O(k n^2) with no n x n product.  The gene loop takes
// the same traces from K's powers (skatoRhoMatch) and never forms the matrix;
// this independent route is there to check that trace form and the expansion.
// X_weighted: the k x n weighted genotype rows; X_proj: P (n x n).  Halts
// through matMul when the orders do not fit.
RealMatrix squaredProjectedKernel(const RealMatrix& X_weighted, const RealMatrix& X_proj, double R_rho);

// --- once per run and per gene: several phenotypes ---------------------------------------------
struct MultiPhenotypeTerms {
	uint32_t            N_m = 0, N_n = 0;
	RealMatrix          X_centred;  // Rc = R - (R 1)(Phi^-1 1)' c (m x n)
	RealMatrix          X_sigma;    // Sigma = R (Phi - cJ) R' (m x m)
	double              R_sigmaTotal = 0;
	std::vector<double> Ra_colSums; // column sums of Rc (n)
	// Why Rc and Sigma are undetermined (c is rounding and some row of R does
	// not sum to 0); empty when they are not.
	std::string         S_centringFault;
};
// R: the m x n per-phenotype residuals; X_pheno: the terms of makePhenotypeTerms
// (only c and m are read).
MultiPhenotypeTerms makeMultiPhenotypeTerms(const RealMatrix& X_R, const SymmetricOperator& X_phi,
                                            const PhenotypeTerms& X_pheno);
// The same terms centred on the shape u of the genotypes' null mean with the
// weights m (m'u = 1, Phi m proportional to u): Rc = R - (R u) m', so that
// Rc u = 0, and Sigma = Rc Phi Rc'.  makeMultiPhenotypeTerms is u = 1 and m
// = c Phi^-1 1; the X-chromosome model takes u = v.
MultiPhenotypeTerms centredMultiPhenotypeTerms(const RealMatrix& X_R, const SymmetricOperator& X_phi,
                                               const std::vector<double>& Ra_u, const std::vector<double>& Ra_m);
// --mthom: scores G t, kernel W H W, scale the total of Sigma.
SkatoInput mthomInput(const MultiPhenotypeTerms& X_t, const RealMatrix& X_G, const RealMatrix& X_H,
                      const double* Ra_w);
SkatoInput mthomInput(const MultiPhenotypeTerms& X_t, const GeneGenotypes& X_gene, const RealMatrix& X_H,
                      const double* Ra_w);
SkatoInput mthomInput(const MultiPhenotypeTerms& X_t, const CellMatrix& X_G, const RealMatrix& X_H,
                      const double* Ra_w);
// --mthet: for variant j and phenotype a (index j m + a) the score (Rc G')_aj
// times w_j; kernel (W H W) kron Sigma; scale 1.
SkatoInput mthetInput(const MultiPhenotypeTerms& X_t, const RealMatrix& X_G, const RealMatrix& X_H,
                      const double* Ra_w);
SkatoInput mthetInput(const MultiPhenotypeTerms& X_t, const GeneGenotypes& X_gene, const RealMatrix& X_H,
                      const double* Ra_w);
SkatoInput mthetInput(const MultiPhenotypeTerms& X_t, const CellMatrix& X_G, const RealMatrix& X_H,
                      const double* Ra_w);
