// The polygenic null model of every phenotype, y = X'b + g + e with Var(g) =
// sig2g K and Var(e) = sig2 I, over the samples the score test keeps: the
// fit (EM then AI-REML, or NR-ML under --ml, the spectral search under
// --specdcmp and as the fallback of a failed iterative fit), the estimate
// records, the fixed fits and BLUPs, and the BLUP file of --makeblup.
//
// The mathematics lives in analyses/polygenic.h; this object rotates the data
// once, drives the fits with the settings it is given, words the log lines and
// keeps the results that the score test and the gene-level test read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/nullmodel/polygenic.h"
#include "linalg/design_scaling.h"
#include "linalg/vector.h"

// What the null model takes from the options, filled once by the caller.
struct NullModelSettings {
	PolygenicSettings X_fit;                // --ml, --specdcmp, --nostop, --emcount, --aithr
	bool              B_noSpectral = false; // --nospecdcmp: a failed fit keeps its starting values
	bool              B_makeBlup   = false; // --makeblup
	std::string       S_est;                // --est path; empty when not given
	bool              B_blup = false;       // --blup given (the phenotypes are already adjusted)
	std::vector<std::string> Sa_estColumn;  // the phenotype names that the --est file's columns carry
	// The fixed effects ("intercept", then the covariate columns) that a
	// --est file's fit must record.
	std::vector<std::string> Sa_fixedName;
	// What the caller took off the design's covariate rows (centred and
	// scaled, standardiseDesignRows): the estimates report the fixed effects
	// on the original scale through it.  Empty: the design as it is.
	DesignScaling X_design;
	// Sample weights (no option sets it): a file of "FID IID weight" lines;
	// sample i's residual variance becomes sig2 w_i (see cEmAiAnalysisV2).
	std::string S_sampleWeight;
};

// The relatedness K of a null model in the form its holder keeps it, the form
// named: the identity (independent samples, nothing stored), n x n dense rows
// (both halves), or family blocks (the pedigree kinship, never formed as
// rows).  A form without rows is the identity only when it says so.
struct NullRelatedness {
	enum eForm { IDENTITY, DENSE_ROWS, FAMILY_BLOCKS };
	eForm                    N_form    = IDENTITY; // the default: the identity
	double**                 Ra_rows   = nullptr;  // DENSE_ROWS: borrowed
	const FamilyBlockMatrix* Xp_blocks = nullptr;  // FAMILY_BLOCKS: borrowed

	// The rows, or the identity for null rows (the null Ra_K of the model's
	// constructors).
	static NullRelatedness rows(double** Ra_K);
	static NullRelatedness blocks(const FamilyBlockMatrix& X_K);
	// Cell (i, k), whatever the form.
	double cell(uint32_t i, uint32_t k) const;
};

// The weights of a sample-weight file, one per dataset sample in dataset
// order: lines "FID IID weight", the IID looked up among the dataset's
// samples (an unknown one is skipped).  Halts on a line without three
// fields, a weight with characters after the number (INVL_FILE_INVALID), a
// weight that is not a positive finite number, and a sample left without a
// weight; notes "Sample weights successfully loaded".
std::vector<double> loadSampleWeights(const cIO* X_io, const std::string& S_path);

class cEmAiAnalysisV2 : public cAnalysis {
public:
	// Ra_X: p x n design (row 0 all ones); Ra_pheno: m x n phenotypes of the
	// model's samples; Ra_K: the n x n relatedness (both halves; null for
	// the identity); Ba_mask: one byte per dataset sample, 1 for a sample
	// left out (for the BLUP file); Ra_U / Ra_lambda: its eigen pair (rows),
	// borrowed.  Everything is borrowed and must outlive the model, except Y,
	// which is copied.  Halts SYST_INVL_DIM on mismatched sizes.
	cEmAiAnalysisV2(cIO* X_io, double** Ra_X, uint32_t N_fixed, double** Ra_pheno, uint32_t N_pheno, uint32_t N_sample,
	                double** Ra_K, const uint8_t* Ba_mask, double** Ra_U, const double* Ra_lambda,
	                const NullModelSettings& X_set);
	// The same with the eigenvectors in either form (dense rows or family
	// blocks), borrowed as well.
	cEmAiAnalysisV2(cIO* X_io, double** Ra_X, uint32_t N_fixed, double** Ra_pheno, uint32_t N_pheno, uint32_t N_sample,
	                double** Ra_K, const uint8_t* Ba_mask, const EigenRotation& X_U, const double* Ra_lambda,
	                const NullModelSettings& X_set);
	// The same with the relatedness in any of its forms, borrowed as well
	// (family blocks of another order than N_sample halt SYST_INVL_DIM): the
	// starting values and the sample weights read it in that form.
	cEmAiAnalysisV2(cIO* X_io, double** Ra_X, uint32_t N_fixed, double** Ra_pheno, uint32_t N_pheno, uint32_t N_sample,
	                const NullRelatedness& X_K, const uint8_t* Ba_mask, const EigenRotation& X_U,
	                const double* Ra_lambda, const NullModelSettings& X_set);
	// One phenotype y over the N_xColumn columns of the p x N_xColumn design,
	// with the N_kRow x N_kRow relatedness K; the model is that of a one-row
	// phenotype matrix.  Halts "Dimension of given matrices is unmatched"
	// when X, y and K do not have the same number of samples.
	cEmAiAnalysisV2(cIO* X_io, double** Ra_X, uint32_t N_fixed, uint32_t N_xColumn, const cVector& X_y, double** Ra_K,
	                uint32_t N_kRow, const uint8_t* Ba_mask, const EigenRotation& X_U, const double* Ra_lambda,
	                const NullModelSettings& X_set);
	~cEmAiAnalysisV2() override;

	// A silent model logs neither its starting values nor its iterations
	// (a model fitted once per variant); failures are still logged.
	void setSilent(bool B) { B_silent = B; }

	// With sample weights w (NullModelSettings::S_sampleWeight) the residual
	// variance of sample i is sig2 w_i.  The model is then fitted as the
	// equivalent one of y / sqrt(w), X / sqrt(w) and D K D (D = diag(1 /
	// sqrt(w))), decomposed here: the fixed fits and BLUPs are carried back
	// to the samples' own scale and the log-likelihoods are those of the
	// weighted model.  rotatedData() and the eigen pair are then those of
	// the scaled model.
	//
	// Fits every phenotype (nothing when the estimates were loaded from
	// --est), then writes the BLUP file under --makeblup.  When the iterative
	// fit of a phenotype fails, the spectral search gives the estimates and
	// fixed effects of every phenotype; the others keep their fixed fits and
	// BLUPs, and the BLUP file is "SD.blup".  A phenotype that no
	// method fits halts: "Cannot converged" when the spectral search did not
	// settle, FAIL_FIT_NULLMODEL otherwise.
	void run() override;
	// Fills the variance entries of every estimate record.
	void getEst();
	// Fits phenotype j by the AI-REML form on the pieces given
	// (aiRemlFromParts) from (sig2g, delta), logging its updates as
	// "AI_REMLv2"; on success the phenotype's record (sig2, sig2g, logL),
	// fixed effects, fixed fit and BLUP take the result and true is
	// returned, else the failure is logged and the phenotype keeps its flag.
	// The program's own fit does not use it.
	bool AI_REMLv2(uint32_t j, const AiRemlParts& X_parts, double R_sig2g, double R_delta);

	uint32_t sizeSample() const { return N_sample; }
	uint32_t sizeFixed() const { return N_fixed; }
	uint32_t sizePheno() const { return N_pheno; }
	bool     isSpectral() const { return B_spectral; }
	bool     failed(uint32_t N_pheno) const { return Ba_failed[N_pheno] != 0; }
	bool     anyFailed() const;
	// Estimate record of phenotype j (estimateRecordLength(p) doubles).
	const double* getEstimate(uint32_t j) const { return Ra_est[j].data(); }
	double**      getEstimates() { return Ra_estRows.data(); }
	const double* getBeta(uint32_t j) const { return Ra_beta[j].data(); }
	const double* getFixedFit(uint32_t j) const { return Ra_fixed[j].data(); }
	const double* getBlup(uint32_t j) const { return Ra_blup[j].data(); }
	// The rotated model of phenotype j (views into this object).
	PolygenicData rotatedData(uint32_t j) const;
	const EigenRotation& getEigenvectors() const { return X_U; }
	const double* getEigenvalues() const { return Ra_lambda; }

protected:
	// The lines that close a phenotype's fit: why its iterations failed, and
	// the spectral search's result when that gave the fit.
	void _logOutcome(uint32_t j, const PolygenicFit& X_fit);

private:
	void _rotate();
	void _loadEstimates();
	void _fitPhenotype(uint32_t j, bool& B_independentLogged);
	void _refitOthersBySpectral();
	void _logStart(uint32_t j, const PolygenicStart& X_start, bool& B_independentLogged);
	void _logTrace(const PolygenicFit& X_fit);
	void _logBound(uint32_t j, const PolygenicFit& X_fit);
	void _keepFit(uint32_t j, const PolygenicFit& X_fit);
	void _keepStart(uint32_t j, const PolygenicStart& X_start);
	[[noreturn]] void _haltFailed(uint32_t j, const PolygenicFit& X_fit);
	// Returns the fixed effects at those variances.
	std::vector<double> _predict(uint32_t j, double R_sig2, double R_sig2g);
	void                _checkLoadedFixedEffects(uint32_t j, const std::vector<double>& Ra_b, bool B_recorded,
	                                             const std::vector<double>& Ra_halfUnit) const;
	std::vector<double> _fixedEffectsAt(uint32_t j, double R_sig2, double R_sig2g) const;
	// Fixed effects of the design the model was given, on the original scale.
	std::vector<double> _originalScale(const std::vector<double>& Ra_b) const;
	void _exportBLUP();
	void _applySampleWeights();
	void _unweighRows(uint32_t j);
	double _weightedLogL(double R_logL, double R_sig2g) const;

	NullModelSettings X_set;
	uint32_t          N_sample = 0, N_fixed = 0, N_pheno = 0;
	double**          Ra_X      = nullptr; // borrowed
	NullRelatedness   X_K;                 // borrowed
	const uint8_t*    Ba_mask   = nullptr; // borrowed
	EigenRotation     X_U;                 // borrowed
	const double*     Ra_lambda = nullptr; // borrowed
	bool              B_spectral = false;
	bool              B_silent   = false;

	double**             Ra_Y    = nullptr; // m x n, own copy (aligned rows)
	double**             Ra_xRot = nullptr; // p x n: U x_k
	double**             Ra_yRot = nullptr; // m x n: U y_j
	std::vector<uint8_t> Ba_failed;         // 1 while not fitted
	std::vector<uint8_t> Ba_fellBack;       // 1 when the iterative fit failed and the spectral search fitted

	std::vector<std::vector<double>> Ra_est, Ra_beta, Ra_fixed, Ra_blup;
	std::vector<double*>             Ra_estRows;

	// Sample weights: sqrt(w) per model sample (empty without weights), the
	// scaled design, relatedness and its eigen pair (owned), and what the
	// scaling adds to a log-likelihood.
	std::vector<double> Ra_sqrtW;
	double**            Ra_ownX = nullptr, **Ra_ownK = nullptr, **Ra_ownU = nullptr;
	double*             Ra_ownLambda = nullptr;
	double              R_logLShift = 0.0;
};
