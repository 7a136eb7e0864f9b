// The polygenic null model on the samples that have every phenotype and
// covariate, its estimates ("poly.est.res"), and the variant-level score test
// of the first phenotype under it ("scoretest.res"): the Rao score statistic
// and, under --kinship, the generalised family statistic.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/nullmodel/emai.h"
#include "analyses/nullmodel/null_model_view.h"
#include "analyses/relatedness/sample_values.h"
#include "frame/option.h"

class cRelatednessSource;

// What the score test takes from the options, filled once by the caller.
struct ScoreTestSettings {
	NullModelSettings X_model;
	bool              B_scoreTest = false; // --scoretest
	bool              B_kinship   = false; // --kinship: family statistic, per-family eigendecomposition
	bool              B_indel     = false; // --indel: allele texts
	bool              B_pvalRange = false; // --pvalrange assigned
	bool              B_famPhenotype = false; // the phenotype is the sample file's column (no --pname)
	RangeValue        X_pvalRange{};
	// Switches that no option sets.
	bool B_lrt    = false; // a likelihood-ratio test per variant: STAT_LRT and P_LRT
	bool B_annot  = false; // an ANNOT column (the variant's annotation) after ALT
	bool B_adjust = false; // "scoretest.adjust.res" from the Rao statistics
};

// The maximum-likelihood log-likelihood of phenotype y under the polygenic
// model with the p x n design X, relatedness K (null: the identity) and its
// eigen pair, fitted by a silent one-phenotype model (the fit settings of
// X_set under ML; no estimates file, no BLUP file).  NaN when the design is
// singular or leaves no degree of freedom.
double polygenicMlLogL(double** Ra_X, uint32_t N_fixed, const cVector& X_y, double** Ra_K, const EigenRotation& X_U,
                       const double* Ra_lambda, const NullModelSettings& X_set);
// The likelihood-ratio test of variant x (n values) added as the last
// design row, against the ML log-likelihood R_logL0 of the design without
// it: statistic 2 (logL1 - logL0) and its chi-square p-value with one degree
// of freedom (one fixed effect added).  NaN for both when x makes the design
// singular or R_logL0 is not a number.
void variantLrt(double** Ra_X, uint32_t N_fixed, const double* Ra_x, const cVector& X_y, double** Ra_K,
                const EigenRotation& X_U, const double* Ra_lambda, const NullModelSettings& X_set, double R_logL0,
                double& R_stat, double& R_pval);
// Adds one to N_count when Ba_flag holds 1 at index i.
inline void countFlagged(const uint8_t* Ba_flag, uint32_t i, uint32_t& N_count) {
	if (Ba_flag[i] == 1) N_count++;
}

class cTestScoreAnalysis : public cAnalysis {
public:
	// Builds the sample mask, the kept relatedness and its eigen pair, fits
	// the null model and (without --est) writes "poly.est.res".  X_corr may
	// return no rows (the identity).  X_values gives the variant values that
	// the score test reads; only run() fetches them, and only under
	// --scoretest, so an object that only fits the model may get none.
	cTestScoreAnalysis(cIO* X_io, cRelatednessSource* X_corr, SampleValueSource X_values,
	                   const ScoreTestSettings& X_set);
	~cTestScoreAnalysis() override;

	// The variant-level score test under --scoretest.
	void run() override;

	// The fitted null model; null when no sample was kept.
	cEmAiAnalysisV2* getNullModel() const { return X_model.get(); }
	// One byte per dataset sample: 1 when left out of the model.
	const std::vector<uint8_t>& getSampleMask() const { return Ba_mask; }
	uint32_t                    sizeKept() const { return N_kept; }
	// Dataset row of each sample of the model, in model order.
	const std::vector<uint32_t>& getKeptRows() const { return Na_keptRow; }
	// The eigendecomposition of the kept relatedness; null when no sample was
	// kept or after releaseDenseMatrices.
	std::shared_ptr<const RelatednessEigen> getEigen() const { return X_eigen; }
	// Lets go of the n x n matrices (the kept relatedness, the
	// eigendecomposition) and of the fitted model that borrows them, once
	// their readers have what they need (nullModelView); run() and
	// getNullModel() have nothing to work on afterwards.
	void releaseDenseMatrices();

private:
	void _buildMask();
	void _keptFamilies();
	void _keptRelatedness();
	// The kept relatedness in the form the model reads: its family blocks,
	// its rows, or the identity when it has neither.
	NullRelatedness _keptForm() const;
	void _eigen();
	std::vector<int32_t> _decompositionBlocks(uint32_t* Np_joined) const;
	bool _blocksCrossFamilies() const;
	void _reportIndefinite() const;
	EigenRotation _rotation() const;
	void _test0();
	void _writeEstimates();
	void _releaseMatrices();

	ScoreTestSettings   X_set;
	cRelatednessSource* X_corr   = nullptr;
	SampleValueSource   X_values;

	std::vector<uint8_t>  Ba_mask;     // per dataset sample, 1 = left out
	std::vector<uint32_t> Na_keptRow;  // dataset row of each kept sample
	std::vector<uint32_t> Na_family;   // --kinship: family of each kept sample, compact
	uint32_t              N_family = 0;
	uint32_t              N_kept   = 0;

	// The kept relatedness: as n x n rows in Ra_K, as family blocks in
	// X_keptBlocks (--kinship, Ra_K then null), or the identity when both are
	// empty; _keptForm() names which.
	double** Ra_K      = nullptr; // n x n rows
	bool     B_ownK    = false;   // false: Ra_K is the relatedness object's own rows (every sample kept)
	std::unique_ptr<FamilyBlockMatrix> X_keptBlocks;
	std::shared_ptr<RelatednessEigen> X_eigen; // of the kept relatedness
	double** Ra_X      = nullptr; // p x n design
	double** Ra_Y      = nullptr; // m x n kept phenotypes
	uint32_t N_fixed   = 0;

	std::unique_ptr<cEmAiAnalysisV2> X_model;
};

// What the gene-level test reads of the score-test object's null model: its
// samples, and per phenotype the estimates, the fitted fixed part and the
// BLUPs.  A phenotype whose fit failed halts (FAIL_FIT_NULLMODEL).
NullModelView nullModelView(const cTestScoreAnalysis& X_score);
