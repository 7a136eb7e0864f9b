// Burden tests of one gene: CMC (carrier indicator), collapsing (weighted
// allele count) and the family CMC (PEDCMC, a Hotelling or 2 x 2 comparison of
// cases and controls corrected for relatedness).
//
// Notation over the n kept samples: Phi the relatedness (twice the kinship,
// unit diagonal without inbreeding), Y the test phenotype, c = 1 / (1'Phi^-1 1)
// and w = c Phi^-1 1.  The terms that do not depend on the gene come in
// precomputed (BurdenSetup, the PEDCMC scale); no routine does n x n work per
// gene.  A result that cannot be formed is NaN.  No state: safe to run for
// different genes on several threads at once.
#pragma once
#include <cstdint>
#include <limits>
#include <string>

#include "analyses/genetest/gene_matrix.h"

// Per-run terms of CMC and collapsing.
struct BurdenSetup {
	uint32_t       N_sample    = 0;
	const double*  Ra_w        = nullptr; // c Phi^-1 1 (sums to 1)
	const double*  Ra_yCentred = nullptr; // Y - w (1'Y)
	double         R_scoreVar  = 0.0;     // Y'Phi Y - c (1'Y)^2
	const uint8_t* Ba_usable   = nullptr; // 1 = the sample enters the test; null: every sample
	// The relatedness weighs the constant vector beyond rounding
	// (ConstantWeight::weighted): without it w is rounding, and CMC has no
	// result.
	bool           B_constantWeighted = true;
	// How far rounding can move w (its Euclidean norm, ConstantWeight).
	double         R_weightRounding   = 0.0;
	// u'Phi u, u = 1/n - w (carrierGapVariance): the null variance, per unit
	// a (1 - a), of the gap between the share of the samples that carry and
	// a; 0 where the two are one number (every sample usable is assumed).
	double         R_gapVariance      = 0.0;
	// Where the cells of the relatedness scatter about the pedigree's
	// relatedness K (the identity for unrelated samples) beyond their
	// rounding, as an estimate's do: the pedigree's weights w_K = K^-1 1 /
	// 1'K^-1 1 (n values; null where the relatedness shows no such noise),
	// how far rounding can move w_K (its Euclidean norm, ConstantWeight),
	// u_K'K u_K with u_K = 1/n - w_K, and the cells' spread R_cellNoise
	// (relatednessNoise).
	const double*  Ra_pedigreeW             = nullptr;
	double         R_pedigreeWeightRounding = 0.0;
	double         R_pedigreeGapVariance    = 0.0;
	double         R_cellNoise              = 0.0;
};

struct BurdenResult {
	double R_stat  = std::numeric_limits<double>::quiet_NaN(); // one-df chi-square
	double R_pval  = std::numeric_limits<double>::quiet_NaN();
	double R_score = std::numeric_limits<double>::quiet_NaN(); // collapsing: T (ClpAVY); CMC: NaN
};

// Statistic T^2 / scoreVar and its one-df p-value; NaN when either is not a
// finite number.
BurdenResult burdenScoreTest(double R_T, double R_scoreVar);

// CMC on the carrier vector (carrierVector): with a = sum of w over usable
// carriers, T = sum over usable samples of yCentred x carrier / sqrt(a (1-a))
// and statistic T^2 / scoreVar.  NaN unless the usable samples hold both
// carriers and non-carriers and 0 < a < 1.  Under independence with every sample usable the
// statistic is n r^2, r the correlation of carrier and phenotype.
// a (1 - a) is a quantity to divide by only where rounding does not make it:
// the weighted frequencies of the carriers and of the non-carriers (the sums
// of w over each, k samples) must each lie beyond their rounding, sqrt(k)
// times that of w plus that of the sum.  Where the relatedness gives the
// weight to a part of the samples only (in a pedigree, Phi^-1 1 is 1 on the
// founders and 0 on their children), every weighted sample may carry, or
// none: a is then 1, or 0, but for rounding.  NaN then, and also where the
// constant vector has no weight (B_constantWeighted), with the reason in
// *Sp_why when it is given.
// a (1 - a) Phi must also describe the carriers the test is applied to: NaN,
// with the reason, where a lies outside (0, 1) (w weighs some samples below
// 0, as a relatedness estimated from genotypes can), and where a lies more
// than R_CMC_GAP_SD of the model's standard deviations from the share of the
// samples that carry (R_gapVariance): the samples that w weighs (in a
// pedigree the founders) then carry otherwise than the others, and the
// indicators vary far more than a (1 - a) says.
// A relatedness with sampling noise about the pedigree (Ra_pedigreeW) is
// judged against the pedigree instead.  With 1'Y = 0 (the mixed model's
// residual) T = Y'c / sqrt(a (1 - a)): the statistic is the carriers' own
// (Y'c)^2 over Y'Phi Y, divided by the variance a (1 - a) that a gives the
// carriers.  Its inverse puts w where the noise brought the relatedness near
// 0, and a = w'c then varies with that noise, a (1 - a) with it, and the
// statistic by the same factor: for a trait of independent samples, where
// Y'c has the variance of s (1 - s), s the share that carries, the shares
// of P_CMC below 0.05 follow s (1 - s) / a (1 - a) (under a GRM of 160
// markers for 120 unrelated samples, from 0 where it lay below 0.67 to 0.35
// above 2), while the gap's standard deviations, which count that
// noise as variance, call the carriers explained the noisier the
// relatedness is.  So a P_CMC is given only where the pedigree would give
// it, its carriers within R_CMC_GAP_SD of a_K (1 - a_K) u_K'K u_K of the
// share, a_K = w_K'c, and where a (1 - a) lies within a factor
// R_CMC_VARIANCE_RATIO of a_K (1 - a_K), however far the rounding of w can
// move a: the statistic is then that of the pedigree's weights within that
// factor.
BurdenResult cmcTest(const double* Ra_carrier, const BurdenSetup& X_setup, std::string* Sp_why = nullptr);
// The reasons of cmcTest.
extern const char* const S_CMC_NO_CONSTANT_WEIGHT;
extern const char* const S_CMC_EVERY_WEIGHTED_CARRIES;
extern const char* const S_CMC_NO_WEIGHTED_CARRIES;
// The bound of |share - a| / sqrt(a (1 - a) u'Phi u) beyond which CMC has no
// result.  In the studies of scripts/carrier_gap_calibration.sh the gap of
// an ordinary gene stays below 3.4 under every relatedness that is a
// covariance; genes whose founders carry more than their children can lie
// beyond, with P_CMC predicted below 0.05 from 7% to 74%, and below 6 the
// predicted excess is no more than on ordinary genes of heritable families.
const double R_CMC_GAP_SD = 6.0;

// The factor, either way, within which a (1 - a) must lie of the pedigree's
// a_K (1 - a_K) on a relatedness with sampling noise: the statistic moves by
// it, and at 1.1 a p-value of 0.05 by the pedigree's weights is one from
// 0.040 to 0.062 (0.01 from 0.0069 to 0.014).  On noise traits of 120
// unrelated samples under a GRM of 160 markers, genes whose factor lay from
// 1.1 to 1.25 gave 7.5% of P_CMC below 0.05, beyond 2 35%.
const double R_CMC_VARIANCE_RATIO = 1.1;

// Collapsing on the burden vector (burdenVector): x is divided by its sample
// standard deviation over the usable samples (divisor count - 1; the mean is
// not subtracted, since yCentred sums to 0 under w), T = sum of yCentred x,
// statistic T^2 / scoreVar.  NaN for a constant burden or fewer than two
// usable samples.  Under independence the statistic is (n - 1) r^2.
BurdenResult collapsingTest(const double* Ra_burden, const BurdenSetup& X_setup);

// ---- PEDCMC ------------------------------------------------------------------------------

// The usable samples of PEDCMC are those of status 1 (case) or 0 (control);
// any other status (-9 for a missing phenotype) leaves the sample out.

// e'Phi e over the usable samples, e = status - (cases / usable samples): the
// per-run scale of PEDCMC (O(n^2), for the set-up).  Ra_phi holds n full rows;
// null stands for the identity.
double pedcmcScale(const double* const* Ra_phi, const double* Ra_status, uint32_t N_sample);

enum ePedcmcKind : uint8_t {
	PEDCMC_CHISQ_2X2  = 0, // one design column, Yates' chi-square
	PEDCMC_FISHER_2X2 = 1, // one design column, an expected count below 5: Fisher's test
	PEDCMC_NON2X2     = 2, // several design columns: Hotelling's statistic
	PEDCMC_NOT_FORMED = 3, // fewer than two cases or controls
};
// "2x2chisq", "2x2fisher", "non2x2", or "NA" when not formed.
const char* pedcmcKindName(ePedcmcKind N_kind);

struct PedcmcResult {
	// Usable cases and controls without a minor allele at the gene's variants
	// (PEDcaMa, PEDctMa) and with one (PEDcaMi, PEDctMi).
	uint32_t    N_caseMajor = 0, N_ctrlMajor = 0, N_caseMinor = 0, N_ctrlMinor = 0;
	uint32_t    N_common = 0, N_rare = 0; // variants with MAF at or above the rare threshold, and below it
	ePedcmcKind N_kind   = PEDCMC_NOT_FORMED;
	int32_t     N_df     = -1; // -1 when not formed
	double      R_stat   = std::numeric_limits<double>::quiet_NaN();
	double      R_pval   = std::numeric_limits<double>::quiet_NaN();
};

// PEDCMC of one gene.  Design: one column per common variant (its value, a
// missing genotype as 2 q) and one shared column for the rare variants (1 when
// a rare minor allele is observed); a sample is a carrier when some design
// value is above 0.  With n_A cases, n_U controls and f = n_A n_U / (n_A + n_U):
//  - several columns: d the difference of case and control means, S the pooled
//    covariance, statistic f^2 d'S+d / scale with S+ the pseudo-inverse of
//    rank r, chi-square on r df (NaN when r is 0 or the singular value
//    decomposition does not converge);
//  - one column: the 2 x 2 table of carriers, Yates' chi-square X (or, with an
//    expected count below 5, X the one-df quantile of Fisher's p-value),
//    statistic f X / scale, chi-square on 1 df.
// R_scale is pedcmcScale of the same statuses (f under independence).
PedcmcResult pedcmcTest(const GeneGenotypes& X_gene, const double* Ra_status, double R_rareMaf, double R_scale);
