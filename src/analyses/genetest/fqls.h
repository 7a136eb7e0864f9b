// The FQLS adjustment of a dichotomous trait: each sample's base value minus
// the probability that it is affected, given the prevalence, the heritability
// of the liability, the relatedness and the statuses of its relatives.
//
// The liability of a sample is standard normal, of which h2 is genetic: the
// liabilities of a family have the covariance Sigma = h2 R + (1 - h2) I, and
// a sample is affected when its liability exceeds t, the upper-tail normal
// quantile of the prevalence K.  The relatives' statuses truncate their
// liabilities; their mean and covariance (taken one factor at a time through
// the Cholesky factor of their Sigma) are carried to the sample by the normal
// regression on them, with the conditional variance
// Sigma_aa - c' (Sigma^-1 - Sigma^-1 V Sigma^-1) c.
//
// FQLS-I conditions every family member on all other phenotyped members;
// FQLS-II conditions the non-probands on the phenotyped probands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "linalg/kernel_algebra.h"

class cIO;
struct FamilyRecord;

// Per-sample inputs, in dataset order (N_idx).
struct FqlsSamples {
	std::vector<double>  Ra_y;       // first phenotype: 1 case, 0 control, R_MISSING_VALUE missing
	std::vector<int8_t>  Na_sex;     // 1 male, 2 female, other unknown
	std::vector<uint8_t> Ba_proband; // proband flag
};

// The liability model: heritability, one prevalence or two (males, then
// females), and the relatedness of all samples (N rows of N) or none (the
// samples are then unrelated).
struct FqlsModel {
	double               R_h2 = 0.0;
	std::vector<double>  Ra_prevalence;
	const double* const* Ra_rel = nullptr;
};

// The truncated liabilities of a set of relatives: mean (m) and covariance (m x m).
struct ProbandStat {
	std::vector<double> Ra_mean;
	RealMatrix          X_cov;
};

// The base values w over all samples.  Without a prevalence: y - (fitted +
// BLUP) from Ra_modelFit (per sample, the fixed fit plus the BLUP), 0 for a
// sample without phenotype; the model fit must then be given.  With one
// prevalence (or two, by sex): 1 for a case, 0 for a control, the prevalence
// otherwise.  Rp_second, when given, receives the second form (-K / (1 - K),
// 1 and 0; the residuals without a prevalence).  A prevalence count other
// than 0, 1 or 2 halts naming it.
std::vector<double> genAdjPheno(const FqlsSamples& X_samp, const std::vector<double>* Ra_modelFit,
                                const std::vector<double>& Ra_prevalence, std::vector<double>* Rp_second = nullptr);

// The members of a family from its founders down, generation by generation,
// by IID within a generation, each once; only samples in the dataset
// (N_idx not -1), and only probands when B_probandsOnly.  The dataset is not
// written.
std::vector<uint32_t> fqlsFamilyWalk(const FamilyRecord& X_fam, bool B_probandsOnly);

// The truncated liabilities of the members (each with phenotype 0 or 1).
ProbandStat getProbandStat(const std::vector<uint32_t>& Na_member, const FqlsSamples& X_samp, const FqlsModel& X_model);

// FQLS-I of one family into Ra_out (indexed by N_idx).
void buildFamI(const std::string& S_fid, const std::vector<uint32_t>& Na_member, const std::vector<double>& Ra_w,
               const FqlsSamples& X_samp, const FqlsModel& X_model, std::vector<double>& Ra_out);
// FQLS-II of one family; Na_proband the family's probands in walk order
// (none halts naming the family).
void buildFamII(const std::string& S_fid, const std::vector<uint32_t>& Na_member,
                const std::vector<uint32_t>& Na_proband, const std::vector<double>& Ra_w, const FqlsSamples& X_samp,
                const FqlsModel& X_model, std::vector<double>& Ra_out);

// The samples of the dataset as FQLS reads them.
FqlsSamples fqlsSamples(const cIO* X_io);

// Both forms over the families of the dataset in FID order: FQLS-I into
// Rp_outI and FQLS-II into Rp_outII (when the dataset carries probands),
// each when given; samples that no family reaches keep their values.  A
// continuous first phenotype copies w unchanged.
void genFqlsPheno(const cIO* X_io, const std::vector<double>& Ra_w, const FqlsModel& X_model,
                  std::vector<double>* Rp_outI, std::vector<double>* Rp_outII);

// The binomial coefficient C(a, b) in whole numbers: 0 when a < b, else the
// product over i = 1 .. min(b, a - b) of (a - min + i) / i, each step exact
// (1 when min(b, a - b) is 0).  False, with N_out 0, when the coefficient
// exceeds 64 bits.
bool binomialCoefficient(uint32_t a, uint32_t b, uint64_t& N_out);
