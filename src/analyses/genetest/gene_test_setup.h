// The per-run mathematics of the gene-level test set-up, on plain vectors and
// matrices: the prevalence coding of a binary phenotype, the logistic fit of
// a binary phenotype on the covariates, the relatedness of the kept samples
// and its inverse, and the inverse from given eigenpairs.
//
// Everything here runs once per run (or once per distinct set of kept
// samples), never per gene.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "linalg/cell_rounding.h"
#include "linalg/decomp.h"
#include "linalg/kernel_algebra.h"
#include "analyses/genetest/pedgene.h"

// --- prevalence --------------------------------------------------------------------
// A control (0) becomes -K, a case (1) 1 - K, anything else (a missing
// phenotype) 0: the phenotype minus its expected value in the population.
double prevalenceCoded(double R_pheno, double R_prevalence);

// --- spread of a phenotype over the kept samples ------------------------------------
struct PhenotypeSpread {
	uint32_t N_value   = 0;     // kept samples with a value (not missing)
	uint32_t N_case    = 0;     // of them, value 1
	uint32_t N_control = 0;     // of them, value 0
	bool     B_varies  = false; // two of the values differ
};
// The spread of the phenotype row Ra_pheno (one value per dataset sample)
// over the samples Na_kept; a missing value (isMissingValue) is none.
PhenotypeSpread phenotypeSpread(const double* Ra_pheno, const std::vector<uint32_t>& Na_kept);
// Below this many cases or controls the kernel tests' null distributions
// no longer hold.
const uint32_t N_KERNEL_MIN_GROUP = 10;
// Below this part of cases among the samples with a status (or above one
// minus it) the tails of the gene tests are too thin for a binary trait: the
// scores of a rare variant carried by a few samples are far from normal when
// the residuals are that skewed.  Measured on null traits of 5% to 30% cases
// (scripts/case_fraction_calibration.sh): the kernel columns give 1.3 times
// the expected count below 0.01 or more up to 20% cases, the burden columns
// of a small study 1.6 times below 0.001 or more up to 20% (1.5-2.0 at 25%),
// and every column holds at 30%.
const double R_FEW_CASES_PART = 0.25;

// --- logistic fit ------------------------------------------------------------------
struct LogisticFit {
	std::vector<double> Ra_beta;   // intercept, then one per covariate
	std::vector<double> Ra_fitted; // mu_i = P(y_i = 1)
	std::vector<double> Ra_weight; // mu_i (1 - mu_i)
	uint32_t            N_iter      = 0;
	bool                B_converged = false; // false also for a singular design
};
// Maximum likelihood of y (0 or 1 per sample) on the design Z (p x n: row 0
// all ones, then the covariates) by iteratively reweighted least squares,
// started and stopped as R's glm does (mu = (y + 1/2) / 2; stop when the
// deviance changes by less than 1e-8 relative, at most 25 iterations).
LogisticFit fitLogistic(const RealMatrix& X_Z, const std::vector<double>& Ra_y);

// --- relatedness -------------------------------------------------------------------
// The relatedness of the samples Na_kept (dataset indices, any order): cell
// (a, b) is Ra_rows[kept a][kept b].  Ra_rows holds the full rows of every
// dataset sample.  Mostly-zero matrices (pedigrees) keep sparse rows.  When
// every sample is kept in dataset order, a dense relatedness is read in
// place from Ra_rows, which must then outlive the operator unchanged.
SymmetricOperator keptRelatedness(const double* const* Ra_rows, const std::vector<uint32_t>& Na_kept);
// The same from a relatedness kept as family blocks: the same operator,
// built from the families' cells alone.
SymmetricOperator keptRelatedness(const FamilyBlockMatrix& X_blocks, const std::vector<uint32_t>& Na_kept);

// Groups of samples connected through non-zero relatedness (the families
// of a pedigree matrix): the group of every sample, numbered in the order of
// each group's first sample.
std::vector<uint32_t> relatednessGroups(const SymmetricOperator& X_phi);

// What the inverse of a relatedness met.  Blocks that are positive definite
// are inverted by their Cholesky factor; the others (and a relatedness whose
// eigendecomposition is given) through their eigenvalues, which are counted
// here.
struct RelatednessInverseSummary {
	uint32_t N_decomposed = 0;   // samples inverted through the eigenvalues of their block
	uint32_t N_negative   = 0;   // negative eigenvalues inverted: the relatedness is not positive definite
	uint32_t N_zero       = 0;   // eigenvalues taken as 0: the relatedness is singular
	// The smallest eigenvalue met (0 when none was); where negative ones
	// were inverted, the smallest of those.
	double R_smallest = 0.0;
	// Its eigenvector, over the positions Na_smallestAt of the inverted
	// matrix (empty when no block was decomposed): what the WARNING of an
	// indefinite relatedness reads its cause from.
	std::vector<uint32_t> Na_smallestAt;
	std::vector<double>   Ra_smallestVector;
	// A block of N_samples decomposed into the eigenpairs Ra_vecRows (row k
	// the eigenvector of Ra_val[k]) at the positions Na_at (0 .. N_samples -
	// 1 when null).
	void add(const EigenInverseCounts& X_counts, uint32_t N_samples, const double* const* Ra_vecRows,
	         const double* Ra_val, const uint32_t* Na_at = nullptr);
};

// Where an eigenvalue of a block of the relatedness counts as 0 for the
// rounding of the block's cells: the bound of the rounding of the block's
// own cells (OperatorRounding::blockBound), so that a family is judged by
// how its own cells were written, whatever the other families' cells; or
// one floor for every block.  None (0): cells exact.
struct BlockFloor {
	double           R_uniform = 0.0;
	OperatorRounding X_cells;

	BlockFloor(double R_floor = 0.0) : R_uniform(R_floor) {}
	BlockFloor(OperatorRounding X_rounding) : X_cells(std::move(X_rounding)) {}
	// The floor of the block of the rows Na_member of X_phi.
	double of(const SymmetricOperator& X_phi, const std::vector<uint32_t>& Na_member) const;
};
// The largest floor of the groups of X_phi (relatednessGroups): a bound of
// the spectral norm of the whole rounding, which is block-diagonal with the
// groups (a cell of 0 is exact).
double largestBlockFloor(const SymmetricOperator& X_phi, const BlockFloor& X_floor);

// The inverse of the relatedness, one group at a time (the inverse of a
// block-diagonal matrix is the block-diagonal matrix of the inverses), each
// block by its Cholesky factor.  A block that is not positive definite gets
// its generalized inverse from its eigendecomposition (on the worker pool),
// with the rule of the singular-value pseudo-inverse: the same matrix, for
// an indefinite or a singular block alike.  X_floor: the rounding of each
// block's cells, below which an eigenvalue of that block counts as 0
// whatever the precision of the decomposition.  The rule is one for every
// route: a block that the Cholesky factor inverts but that may have an
// eigenvalue within its floor of 0 (a pair of MZ twins written 0.9999999 in
// a file of six digits) is judged by its eigenvalues too, as the inverse
// from eigenpairs judges it.  B_byEigenvalues takes every block from its
// eigendecomposition, for a caller told to use the generalized inverse: the
// same matrix to rounding, since a block that keeps its Cholesky inverse has
// no eigenvalue that the rule drops.
SymmetricOperator invertRelatedness(const SymmetricOperator& X_phi, RelatednessInverseSummary* Xp_summary,
                                    const BlockFloor& X_floor = BlockFloor(), bool B_byEigenvalues = false);

// The inverse of the polygenic covariance V = sig2g Phi + sig2 I, group by
// group as the relatedness (V has the relatedness' families as its blocks).
SymmetricOperator polygenicCovarianceInverse(const SymmetricOperator& X_phi, double R_sig2, double R_sig2g);

// --- inverse from eigenpairs ---------------------------------------------------------
// True when the eigenpairs (row k of Ra_vecRows the eigenvector of
// Ra_val[k], n of each) give back X_phi: U' Lambda U x equals Phi x within
// R_tol times the largest |Phi x| of the two, for the all-ones vector and
// for x_i = sin(i + 1): relative, at any scale of Phi.  O(n^2).
bool eigenpairsReproduce(const double* const* Ra_vecRows, const double* Ra_val, uint32_t N_n,
                         const SymmetricOperator& X_phi, double R_tol);
// The floor of each eigenvalue of X_phi from the eigenpairs (row k of
// Ra_vecRows the eigenvector of Ra_val[k], n of each): that of the block
// (group of X_phi) its eigenvector lies in, as invertRelatedness gives the
// block.  An eigenvalue that every floor keeps needs none (0 is given).  An
// eigenvector spread over blocks whose floors decide its eigenvalue
// differently (blocks of one eigenvalue, which a decomposition of the whole
// matrix mixes) takes the largest of them, and the answer is false: such
// pairs cannot give each block its own rule, and the caller inverts the
// relatedness block by block instead.  A share of an eigenvector within a
// double's rounding (its squared norm in a block below 2^-52) is not spread.
bool eigenvalueFloors(const double* const* Ra_vecRows, const double* Ra_val, uint32_t N_n,
                      const SymmetricOperator& X_phi, const BlockFloor& X_floor, std::vector<double>* Rp_floor);
// The generalized inverse from the eigenpairs (the values with their signs)
// of X_phi: eigenpairsPseudoInverse with the floors of eigenvalueFloors, the
// product on the worker pool.  False, and nothing made, when those floors
// cannot give each block its own rule.
bool inverseFromEigenpairs(const double* const* Ra_vecRows, const double* Ra_val, uint32_t N_n,
                           const SymmetricOperator& X_phi, const BlockFloor& X_floor, SymmetricOperator* Xp_inv,
                           RelatednessInverseSummary* Xp_summary);

// --- the weight of the constant vector ---------------------------------------------------
// CMC weighs the samples by w = Phi^-1 1 / 1'Phi^-1 1 (the carriers' weighted
// frequency), and the family centring of the other tests takes Y - w (1'Y)
// and Y'Phi Y - (1'Y)^2 / 1'Phi^-1 1: all divide by 1'Phi^-1 1, which the
// weight of the constant vector in the relatedness makes.  A relatedness
// centred on the analysed samples' allele frequencies (a GRM of exactly those
// samples) has 1 in its null space, and its 1'Phi^-1 1 is whatever rounding
// leaves.  How far rounding can move the total and the weights is bounded to
// first order from delta, the rounding of Phi: for the total, that of its
// cells as stored (R_cellRounding, a bound of the spectral norm of their
// rounding: largestBlockFloor), which decides whether 1 lies in the null
// space, or n x 2^-52 of its Frobenius norm (that of a decomposition) where
// that is larger; for the weights, that of the decomposition, as the weights
// of the meta-analysis scores are judged by the rounding of their
// computation (the cells' rounding moves every test alike, and a bound of
// its worst case would take the weights of a well-determined but
// ill-conditioned relatedness for rounding).  With x = Phi^-1 1, r = 1 - Phi x (the
// part of 1 that a generalized inverse leaves out), y = Phi^-1 x and
// M = Phi^-1 - w x' (the error of w is that of x less its part along x, which
// the division by the total takes out):
//   |d 1'Phi^-1 1| <= delta (|x|^2 + 2 |y| |r|) + n 2^-52 s^2
//   |d w| <= (delta (|M|_F (|x| + |Phi^-1|_F |r|) + g (1 + sqrt(n) |w|) |y|)
//            + n 2^-52 |sqrt(d)| s (1 + sqrt(n) |w|)) / |1'Phi^-1 1|,
// g = 1 for a generalized inverse (it moves the null space too), else 0; the
// terms of n 2^-52 are the rounding of the inverse's cells as they were
// summed (cell (i, j) within n 2^-52 sqrt(d_i d_j), d the inverse's diagonal,
// s the sum of sqrt(d_i)).
// O(n^2) for a dense inverse, once per run.
struct ConstantWeight {
	double R_total          = 0.0; // 1'Phi^-1 1
	double R_rounding       = 0.0; // how far rounding can move it
	double R_weightRounding = 0.0; // how far rounding can move w (its Euclidean norm)
	// The relatedness weighs the constant vector beyond rounding.
	bool weighted() const { return std::fabs(R_total) > R_rounding; }
};
ConstantWeight constantWeight(const SymmetricOperator& X_phi, const SymmetricOperator& X_phiInv, double R_cellRounding,
                              bool B_generalized);
// Y sums to 0 within the rounding of its sum (n x 2^-52 of the sum of |Y_i|).
bool sumsToZero(const std::vector<double>& Ra_Y);
// CMC takes the carrier indicators c to have the mean a 1 and the covariance
// a (1 - a) Phi, a = w'c estimated with the weights w = Phi^-1 1 / 1'Phi^-1 1.
// Under that model the share of the n samples that carry, c'1 / n, differs
// from a by u'c, u = 1/n - w, of variance a (1 - a) u'Phi u.  Returns
// u'Phi u; 0 when w is 1/n but for its rounding R_weightRounding (the
// identity, where the two are one number) or u'Phi u is not above 0.
double carrierGapVariance(const SymmetricOperator& X_phi, const std::vector<double>& Ra_w, double R_weightRounding);
// u = 1/n - w, the direction of CMC's carriers' gap; empty when its norm is
// within the rounding of the weights, where the gap has no variance.
std::vector<double> carrierGapDirection(const std::vector<double>& Ra_w, double R_weightRounding);
// CMC's weights under the pedigree's relatedness K, which a relatedness
// with sampling noise scatters about: w_K = K^-1 1 / 1'K^-1 1 (the
// generalized inverse where declared MZ twins make K singular; in a pedigree
// 1 on each founder and 0 on each child, over 1'K^-1 1), how far rounding
// can move them, and u_K'K u_K with u_K = 1/n - w_K (carrierGapVariance: 0
// for the identity).  No weights where K gives the constant vector none.
struct PedigreeWeight {
	std::vector<double> Ra_w;
	double              R_weightRounding = 0.0;
	double              R_gapVariance    = 0.0;
};
PedigreeWeight pedigreeWeight(const SymmetricOperator& X_K);

// --- per-run terms of the tests, on the relatedness as an operator -------------------------
// pedgene's terms: t = Y - w (1'Y) (given) and s = 2 t'C t with C the
// relatedness scaled to unit diagonal; O(non-zero cells of Phi).
PedgeneSetup pedgeneSetupFor(const SymmetricOperator& X_phi, const std::vector<double>& Ra_centred);
// PEDCMC's scale e'Phi e, e = status - (cases / usable samples) over the
// samples of status 0 or 1 and 0 elsewhere.
double pedcmcScaleFor(const SymmetricOperator& X_phi, const std::vector<double>& Ra_status);
