// The X-chromosome model of the gene-level tests that test X genes in their
// own form: the X form of the program's test (--torvelx) and the
// multi-phenotype tests (--mthom, --mthet) on a gene of X-chromosome
// variants.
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
// takes it as the single copy it is.  A sample of unknown sex counts as one
// X, as v and the pedigree's X relatedness take it.
//
// A test of the model takes scores G r with v'r = 0, which removes the mean
// q v whatever the phenotype; their covariance is q (1 - q) r'Phi_X r, and
// q (1 - q) of every pair of variants is estimated from the genotypes
// themselves by generalised least squares on Phi_X (xGenotypeCovariance).
#pragma once
#include <cstdint>
#include <vector>

#include "analyses/genetest/gene_matrix.h"
#include "analyses/genetest/skato_forms.h"
#include "linalg/kernel_algebra.h"

class cIO;

// The gene's calls as the model counts them (k x n, variant by variant):
// a sample of two X keeps its code (0, 1 or 2 copies); on one X a code 2 is
// one copy and 0 none, and a heterozygous code, which one X cannot carry, is
// missing.  A missing call takes the expected count q c (c the sample's X
// copies, q the variant's founder frequency).  Ba_twoX: one byte per sample,
// 1 for a female.  Read from the gene's non-zero cells: no dense rows needed.
RealMatrix xChromosomeCopies(const GeneGenotypes& X_gene, const std::vector<uint8_t>& Ba_twoX);

// S = (G Phi^-1 G' - xs (G Phi^-1 v)(G Phi^-1 v)') / (n - 1), xs = 1 /
// v'Phi^-1 v: the generalised least-squares estimate of q (1 - q) (and of
// the covariances between variants) under the model, for the k x n copies
// G.  Ra_phiInvV: Phi^-1 v.
RealMatrix xGenotypeCovariance(const RealMatrix& X_G, const SymmetricOperator& X_phiInv,
                               const std::vector<double>& Ra_phiInvV, double R_xScale);

// --- the X-chromosome relatedness ------------------------------------------------------

// The X-chromosome relatedness of the kept samples Na_kept (dataset indices,
// ascending) from their relatedness X_phi on the autosomal scale (twice the
// kinship): each cell of two samples of one family times
// xOneCopyCoefficient (the pedigree's X value over its autosomal value),
// every cell between families 0, as the X relatedness of --x2 has it; a
// sample of no family keeps its diagonal, doubled for a female.  Samples
// taken as unrelated (the identity) get the diagonal of v.
SymmetricOperator xLinkedRelatedness(const SymmetricOperator& X_phi, const cIO* X_io,
                                     const std::vector<uint32_t>& Na_kept);

// The factors that take a relatedness whose X cells count a male's X call as
// the homozygote PLINK writes (the --x2 adjustment of a relatedness file or
// of an empirical relatedness: 2 on a male's diagonal, 1 on a female's) to
// the model's count of one copy: Phi_X = F Phi F with F = diag(f), f^2 = 1/2
// for a male, 2 for a female and 1 for a sample of unknown sex (whose X
// cells the adjustment leaves 0).
std::vector<double> xOneCopyFactors(const std::vector<int8_t>& Na_sex);

// --- the multi-phenotype tests on X genes -----------------------------------------------

// What the model's multi-phenotype tests read of every X gene; fixed for the run.
struct XMultiPhenotypeTerms {
	std::vector<uint8_t> Ba_female;  // two X
	SymmetricOperator    X_phiInv;   // the inverse of the X-chromosome relatedness
	std::vector<double>  Ra_phiInvV; // Phi_X^-1 v
	double               R_xScale = 0; // 1 / v'Phi_X^-1 v
	// The residuals centred on v: Rc = R - (R v) xs (Phi_X^-1 v)', Sigma =
	// Rc Phi_X Rc', its total and the column sums of Rc.
	MultiPhenotypeTerms  X_multi;
};
// R: the m x n per-phenotype residuals; Phi_X and its inverse; female: one
// byte per kept sample.
XMultiPhenotypeTerms makeXMultiPhenotypeTerms(const RealMatrix& X_R, const SymmetricOperator& X_phiX,
                                              const SymmetricOperator& X_phiXInv,
                                              const std::vector<uint8_t>& Ba_female);
// The score vector, kernel and scale of --mthom (B_heterogeneous false) or
// --mthet for a gene of X-chromosome variants, with the variants' weights:
// the scores of the copies G against the centred residuals, the kernel
// xGenotypeCovariance (kron Sigma under --mthet).
SkatoInput xMultiPhenotypeInput(const XMultiPhenotypeTerms& X_t, const GeneGenotypes& X_gene, const double* Ra_w,
                                bool B_heterogeneous);
