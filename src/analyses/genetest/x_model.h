// The X-chromosome model of the gene-level tests: the X form of the
// program's test (--torvelx), and on a gene whose tested variants all lie on
// X the program's own test, SKAT, SKAT-O in every form (the continuous one
// and the multi-phenotype tests --mthom and --mthet included), CMC and
// collapsing.
//
// A female carries two X and a male one, and a father passes his X to his
// daughters only.  The model counts a sample's copies of the minor allele on
// its own X chromosomes: with q the allele's frequency, a sample of c copies
// of the X (v: c = 2 for a female, 1 for a male) has mean allele count q c,
// and the counts of two samples a and b have covariance q (1 - q) c_a c_b
// phi_X, phi_X the kinship of their X chromosomes.  That covariance over
// q (1 - q) is the X-chromosome relatedness of the pedigree (--kinship
// --x2): 1 on a male's diagonal, 2 on a female's, 1 between father and
// daughter and between mother and son, 0 between father and son.  PLINK
// files write a male's X call as a homozygote (0 or 2 copies): the model
// takes it as the single copy it is.  A sample of unknown sex has no count
// of X copies: the set-up leaves such samples out of the model's samples.
//
// A test of the model takes scores G r with v'r = 0, which removes the mean
// q v whatever the phenotype; their covariance is q (1 - q) r'Phi_X r, and
// q (1 - q) of every pair of variants is estimated from the genotypes
// themselves by generalised least squares on Phi_X (xGenotypeCovariance).
// The tests are thus retrospective: they take the phenotype as given and
// the genotypes as random, so their null variance holds whatever the
// phenotype's variance in either sex.  The continuous SKAT-O, whose
// variance on other chromosomes comes from the null model of the phenotype,
// takes that of the own test on X: the null model's variance is the same in
// both sexes, and on X the genotypes' is not.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analyses/genetest/burden_tests.h"
#include "analyses/genetest/gene_matrix.h"
#include "analyses/genetest/skato_forms.h"
#include "linalg/kernel_algebra.h"

class cIO;

// The gene's calls as the model counts them (k x n, variant by variant):
// a sample of two X keeps its code (0, 1 or 2 copies); on one X a code 2 is
// one copy and 0 none, and a heterozygous code, which one X cannot carry, is
// missing.  A missing call takes the expected count q c (c the sample's X
// copies, q the variant's founder frequency).  Ba_twoX: one byte per sample,
// 1 for a female.  Held by the gene's non-zero cells, sample by sample, as
// the gene holds them (xChromosomeCopyCells), or as dense rows.
CellMatrix xChromosomeCopyCells(const GeneGenotypes& X_gene, const std::vector<uint8_t>& Ba_twoX);
RealMatrix xChromosomeCopies(const GeneGenotypes& X_gene, const std::vector<uint8_t>& Ba_twoX);

// S = (G Phi^-1 G' - xs (G Phi^-1 v)(G Phi^-1 v)') / (r - 1), xs = 1 /
// v'Phi^-1 v: the generalised least-squares estimate of q (1 - q) (and of
// the covariances between variants) under the model, for the k x n copies
// G.  Ra_phiInvV: Phi^-1 v.  r is the rank of Phi (n when it is not
// singular): a singular Phi (monozygotic twins, whose X copies are the same)
// is inverted through its generalized inverse, and E[g'Phi^+ g] is then
// q (1 - q) r, not q (1 - q) n, so that a co-twin adds nothing to S.
// Summed over G's non-zero cells, family by family where Phi^-1 is
// block-diagonal (cellQuadraticForm), with the bits of the dense products.
RealMatrix xGenotypeCovariance(const CellMatrix& X_G, const SymmetricOperator& X_phiInv,
                               const std::vector<double>& Ra_phiInvV, double R_xScale, uint32_t N_rank);
RealMatrix xGenotypeCovariance(const RealMatrix& X_G, const SymmetricOperator& X_phiInv,
                               const std::vector<double>& Ra_phiInvV, double R_xScale, uint32_t N_rank);

// --- the X-chromosome relatedness ------------------------------------------------------

// The X-chromosome relatedness of the kept samples Na_kept (dataset indices,
// ascending) from their relatedness X_phi on the autosomal scale (twice the
// kinship): each cell of two samples of one family times
// xOneCopyCoefficient (the pedigree's X value over its autosomal value; the
// pedigree takes the twin groups of the dataset's twin column as one
// individual), every cell between families 0; a sample of no family keeps
// its diagonal, doubled for a female.  Samples taken as unrelated (the
// identity) get the diagonal of v.  Of the pedigree kinship this is the
// pedigree's own X-chromosome relatedness.
//
// A relatedness that departs from the pedigree can give a pair a cell that
// the coefficient takes beyond what the pair's X diagonals allow: MZ twins
// that the twin column does not declare have 1 between them, as their
// diagonals, and the pedigree's coefficient of full sisters (3, their X
// value 1.5 over their autosomal 0.5) would give them 3 over diagonals of 2.
// Such a cell is taken at the largest value a relatedness allows, the
// geometric mean of the two X diagonals (with its sign): that of MZ twins,
// 2 for the sisters.  The pairs are appended to *Xp_beyond (dataset
// indices), when given, for the caller to report.  *Rp_factor (when given):
// the largest magnitude of the coefficients that multiply a cell (at least
// 1), which bounds the rounding of the X-chromosome cells by that of the
// autosomal cells they come from.
// A cell at that bound makes the pair MZ twins on the X chromosome, whose
// rows are proportional (the same for twins of one sex): the pair's 2 x 2
// block is singular, its contrast x = (sqrt(X_bb), -s sqrt(X_aa)) (s the
// cell's sign) has x'X x = 0.  The other cells of the two rows come from
// the autosomal relatedness and hold its noise (an estimate's twins differ
// a little by their missing calls): off proportion by e_k = X_bk - s
// sqrt(X_bb / X_aa) X_ak, they leave X an eigenvalue of about -|e|^2 along
// x, which an inverse would take as a variance of the X copies along a
// direction in which MZ twins' copies do not vary, and whose sign and size
// turn on the last digits of the relatedness.  X is the relatedness whose
// second row is made proportional to the first, exactly singular along x,
// plus E, the departure e in that row and its column: *Rp_departure (when
// given, one value per kept sample) receives |E|_F on the second sample's
// row, for the inverse to take as the precision of the X form's cells
// (OperatorRounding::Ra_rowDeparture), so that the eigenvalue that the
// pair's bound makes is 0 whatever the digits of the relatedness.
SymmetricOperator xLinkedRelatedness(const SymmetricOperator& X_phi, const cIO* X_io,
                                     const std::vector<uint32_t>& Na_kept,
                                     std::vector<std::pair<uint32_t, uint32_t>>* Xp_beyond = nullptr,
                                     double* Rp_factor = nullptr, std::vector<double>* Rp_departure = nullptr);

// The X-chromosome relatedness on the scale of twice the X kinship, 2 phi_X
// (the covariance scale of X calls that count a male's call as two copies,
// 0 or 2: Cov(g_a, g_b) = 2 q (1 - q) 2 phi_X(a, b)), from the model's
// relatedness c_a c_b phi_X: each cell times 2 / (c_a c_b), an exact power
// of two; 0 for a sample of unknown sex, who carries no X in the pedigree's
// recursion.  Its diagonal is 2 for a male and 1 + F for a female (F the X
// kinship of her parents).  Na_sex: 1 male, 2 female, else unknown.
SymmetricOperator xTwiceKinship(const SymmetricOperator& X_phiX, const std::vector<int8_t>& Na_sex);

// --- the tests of X genes ----------------------------------------------------------------

// v (1 for a male's one X, 2 for a female's two), Phi^-1 v and the scale
// 1 / (v' Phi^-1 v) of the generalised least-squares mean along v, for the
// inverse X-chromosome relatedness X_phiInv.
double xCentringScale(const SymmetricOperator& X_phiInv, const std::vector<uint8_t>& Ba_female,
                      std::vector<double>& Ra_v, std::vector<double>& Ra_phiInvV);

// What the model's tests read of every X gene; fixed for the run.
struct XModelTerms {
	std::vector<uint8_t> Ba_female;    // two X
	SymmetricOperator    X_phiInv;     // the inverse of the X-chromosome relatedness
	uint32_t             N_rank = 0;   // the rank of the X-chromosome relatedness (xGenotypeCovariance)
	std::vector<double>  Ra_phiInvV;   // Phi_X^-1 v
	double               R_xScale = 0; // 1 / v'Phi_X^-1 v
	std::vector<double>  Ra_meanW;     // m = xs Phi_X^-1 v: the weights of the least-squares mean (m'v = 1)
	// The test phenotype Y centred on v: its one row r = Y - m (v'Y), the
	// column sums r and the scale r'Phi_X r = Y'(Phi_X - xs v v')Y.
	MultiPhenotypeTerms  X_single;
	// --mthom, --mthet: the residuals R centred alike, Rc = R - (R v) m',
	// Sigma = Rc Phi_X Rc', its total and the column sums of Rc (N_m 0
	// otherwise).
	MultiPhenotypeTerms  X_multi;
	// CMC (xCmcTest), the sexes indexed by Ba_female (0: one X, 1: two X):
	// Y centred within each sex r~, r~_s'Phi_X r~_t of the parts of r~ over
	// the sexes s and t, and the number of samples of each sex.
	std::vector<double>  Ra_sexCentred;
	double               Ra_sexScale[2][2] = {{0, 0}, {0, 0}};
	uint32_t             Na_sexCount[2]    = {0, 0};
};
// Y: the test phenotype; R: the m x n per-phenotype residuals of the
// multi-phenotype tests (no rows without them); Phi_X, its inverse and its
// rank; female: one byte per kept sample.
XModelTerms makeXModelTerms(const std::vector<double>& Ra_Y, const RealMatrix& X_R, const SymmetricOperator& X_phiX,
                            const SymmetricOperator& X_phiXInv, uint32_t N_rank,
                            const std::vector<uint8_t>& Ba_female);

// A gene in the model: its copies G (k x n, xChromosomeCopyCells) and their
// least-squares covariance S (xGenotypeCovariance).
struct XGene {
	CellMatrix G;
	RealMatrix S;
};
XGene xGene(const XModelTerms& X_t, const GeneGenotypes& X_gene);

// The scores of the copies against the centred test phenotype, G r.
std::vector<double> xScores(const XModelTerms& X_t, const XGene& X_g);
// The own test's SKAT-O input (the one-phenotype case of --mthom): the
// scores G r with the variants' weights, the kernel W S W, the scale
// r'Phi_X r.
SkatoInput xOwnTestInput(const XModelTerms& X_t, const XGene& X_g, const double* Ra_w);
// The score vector, kernel and scale of --mthom (B_heterogeneous false) or
// --mthet: the scores of the copies against the centred residuals, the
// kernel S (kron Sigma under --mthet).
SkatoInput xMultiPhenotypeInput(const XModelTerms& X_t, const XGene& X_g, const double* Ra_w, bool B_heterogeneous);
// SKAT: Q = sum of (w_v S_v)^2 for the scores S = G r, against the
// eigenvalues of W S W, Q scaled by r'Phi_X r.
SkatResult xSkat(const XModelTerms& X_t, const XGene& X_g, const double* Ra_w);

// Per sample (n): 1 when it carries a minor allele on its X chromosomes (a
// called, non-zero count: a female's code 1 or 2, a male's code 2; his
// heterozygous call is missing), else 0.
void fillXCarrierVector(const GeneGenotypes& X_gene, const std::vector<uint8_t>& Ba_female,
                        std::vector<double>& Ra_carrier);
// Per sample (n): the sum over variants of copies x weight, a missing call
// as its expected count q c.
void fillXBurdenVector(const XModelTerms& X_t, const GeneGenotypes& X_gene, const double* Ra_weight,
                       std::vector<double>& Ra_burden);
// CMC in the model.  On X the carrier frequencies of the sexes differ (a
// female carries a minor allele on either of her two X, a male on his
// one), so the carrier indicator c is standardised within each sex, d_i =
// sqrt(v_i)(c_i - a_s) / sqrt(a_s (1 - a_s)) with v_i the sample's X copies
// and a_s the proportion of carriers among the samples of its sex: with the
// correlations of the X kinship between relatives, d then has the model's
// covariance Phi_X.  (The least-squares frequency of the model, whose
// weights hold for X copies, not for an indicator of common carriers, gave
// too many small p-values on genes carried by most samples.)  The score T = r~'d takes the test phenotype centred
// within each sex, r~ = (I - Phi_X^-1 Z (Z'Phi_X^-1 Z)^-1 Z')Y for Z the
// indicators of the sexes (one X, two X), which removes whatever a_s are;
// the statistic T^2 / r~'Phi_X r~ on one df, the variance over the sexes
// whose carriers vary (a sex without carriers, or of carriers only, adds
// nothing to T).  NaN, with the reason in *Sp_why (left empty when no
// sample or every sample carries a minor allele), when no sex's carriers
// vary or the variance is not above 0.
BurdenResult xCmcTest(const XModelTerms& X_t, const double* Ra_carrier, std::string* Sp_why);
// Collapsing in the model: the burden x (fillXBurdenVector) divided by the
// square root of its least-squares variance s_x (xGenotypeCovariance of the
// one row x), T = r'x / sqrt(s_x) (ClpAVY), statistic T^2 / r'Phi_X r on
// one df.  NaN when s_x is not above 0; below 0 (a relatedness whose
// inverse is not positive definite) with the reason in *Sp_why.
BurdenResult xCollapsingTest(const XModelTerms& X_t, const double* Ra_burden, std::string* Sp_why = nullptr);
