// X-chromosome form of the program's own test.
//
// For every value d of a grid in [0, 1] the phenotype of the female samples
// is scaled by d (y_d), and the gene gets a burden p-value, a kernel p-value
// and the optimal (SKAT-O) p-value of the scores G M'y_d, M = I - v (v'Phi^-1
// v)^-1 (Phi^-1 v)', v = 2 for females and 1 otherwise; the 2N burden and
// kernel statistics are then combined by Brown's method with the covariance
// approximations of Kost and McDermott.  Variant weights are Beta(1, 25)
// densities at frequencies estimated from the kept founders (or, without a
// kept founder or on request, by generalised least squares).
//
// G counts the copies of the minor allele on each sample's own X, as v and
// the X-chromosome relatedness (--x2) count the X copies: a male's
// homozygous call is one copy (x_model.h).  The null mean of G is then q v,
// which M removes, and its covariance q (1 - q) Phi, which A carries.
//
// Everything sample-by-sample that does not depend on the gene (A = Phi -
// v v' / v'Phi^-1 v, the y_d'A y_e, the vectors M'y_d, Phi^-1 v) is built
// once per run by makeXFormTerms.
#pragma once
#include <cstdint>
#include <vector>

#include "analyses/genetest/skat.h"
#include "linalg/kernel_algebra.h"

// Exactly N values j / (N - 1); N = 1 gives {0}, N = 0 an empty grid.
std::vector<double> xFormGrid(uint32_t N_div);

struct XFormSettings {
	uint32_t N_div           = 5;    // grid size (at least 1)
	double   R_femaleFounder = 0.5;  // d of the founder frequency weights: a = 2d for a female founder
	bool     B_founderFreq   = true; // frequencies from the kept founders (else generalised least squares)
};

struct XFormTerms {
	uint32_t            N_n = 0;
	std::vector<double> Ra_grid;
	SymmetricOperator   X_phiInv;
	uint32_t            N_rank = 0;      // the rank of Phi (xGenotypeCovariance)
	std::vector<uint8_t> Ba_female;      // 1 for a female: two X (v = 2)
	std::vector<double> Ra_phiInvV;      // Phi^-1 v
	double              R_xScale = 0;    // 1 / v'Phi^-1 v
	bool                B_founderFreq = false; // founder frequencies in use
	bool                B_noFounder   = false; // founder frequencies asked for but no kept founder
	std::vector<double> Ra_founderW;     // a_i / Phi_ii at kept founders, 0 elsewhere
	double              R_founderScale = 0; // 1 / sum a_i^2 / Phi_ii
	std::vector<std::vector<double>> Ra_r; // M'y_d per grid value
	RealMatrix          X_q;             // y_d' A y_e (N x N)
};

// Y: the test phenotype; Phi, its inverse and its rank; female and founder:
// one byte per kept sample.
XFormTerms makeXFormTerms(const std::vector<double>& Ra_Y, const SymmetricOperator& X_phi,
                          const SymmetricOperator& X_phiInv, uint32_t N_rank, const std::vector<uint8_t>& Ba_female,
                          const std::vector<uint8_t>& Ba_founder, const XFormSettings& X_set);

struct XFormResult {
	std::vector<double>  Ra_pBurden, Ra_pKernel, Ra_pOptimal; // per grid value
	std::vector<uint8_t> Ba_kernelLiu;                        // Davies' method was replaced for the kernel p-value
	double               R_pBrown1 = 0, R_pBrown2 = 0;         // P_TORVEL_R1, P_TORVEL_R2
	std::vector<double>  Ra_weight;                            // the variants' weights
	bool                 B_noKernel = false; // the kernel has no positive eigenvalue: no kernel or optimal p-value
	// The sign of the burden variance 1'K1 (skat.h).  Unless it is positive
	// there is no burden, optimal or combined p-value: they all divide by it
	// or read the burden's.
	eBurdenVariance      N_burden = BURDEN_POSITIVE;
	bool                 noBurden() const { return N_burden != BURDEN_POSITIVE; }
};
// G: k x n copies of the minor allele of the gene's X-chromosome variants
// over the kept samples, as xChromosomeCopies counts them, held by their
// non-zero cells or as dense rows; rho: the SKAT-O grid.
XFormResult xFormTest(const XFormTerms& X_t, const CellMatrix& X_G, const std::vector<double>& Ra_rho);
XFormResult xFormTest(const XFormTerms& X_t, const RealMatrix& X_G, const std::vector<double>& Ra_rho);

// Brown's combination of the p-values p_a of statistics whose correlation
// matrix is R: T = -2 sum ln p_a, E = 2 N, Var = 4 N + sum over a != b of
// g(R_ab) with g(r) = c1 r + c2 r^2 + c3 r^3; T scaled to a chi-square with
// 2E^2/Var degrees of freedom.
double brownCombination(const std::vector<double>& Ra_p, const RealMatrix& X_R, double c1, double c2, double c3);
