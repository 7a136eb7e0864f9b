// The polygenic null model object (see emai.h).
#include "analyses/nullmodel/emai.h"
#include "analyses/relatedness/relatedness_signature.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "dev/memmgr.h"
#include "frame/exporter.h"
#include "io/export.h"
#include "analyses/nullmodel/polygenic_gls.h"
#include "frame/stream.h"
#include "frame/text.h"
#include "linalg/decomp.h"

namespace {

const double R_NAN = std::numeric_limits<double>::quiet_NaN();

const char* _failureText(ePolygenicFailure X_why) {
	switch (X_why) {
	case POLYFAIL_INPUT:
		return "too few samples for the fixed effects, or a phenotype that the covariates explain exactly";
	case POLYFAIL_SINGULAR_DESIGN: return "the covariates are collinear (singular design)";
	case POLYFAIL_NOT_CONVERGED: return "no convergence within the iteration limit";
	case POLYFAIL_LEFT_SPACE: return "an update left the parameter space";
	case POLYFAIL_NOT_A_NUMBER: return "an update is not a number";
	case POLYFAIL_SINGULAR_INFO: return "the information matrix is singular";
	default: return "unknown";
	}
}

bool _hasZeroEigenvalue(const double* Ra_lambda, uint32_t n) {
	for (uint32_t i = 0; i < n; i++)
		if (!(Ra_lambda[i] > 0.0)) return true;
	return false;
}

} // namespace

cEmAiAnalysisV2::cEmAiAnalysisV2(cIO* X_io, double** Ra_X, uint32_t N_fixed, double** Ra_pheno, uint32_t N_pheno,
                                 uint32_t N_sample, double** Ra_K, const uint8_t* Ba_mask, double** Ra_U,
                                 const double* Ra_lambda, const NullModelSettings& X_set)
    : cEmAiAnalysisV2(X_io, Ra_X, N_fixed, Ra_pheno, N_pheno, N_sample, Ra_K, Ba_mask, EigenRotation(Ra_U, N_sample),
                      Ra_lambda, X_set) {}

cEmAiAnalysisV2::cEmAiAnalysisV2(cIO* X_io, double** Ra_X, uint32_t N_fixed, double** Ra_pheno, uint32_t N_pheno,
                                 uint32_t N_sample, double** Ra_K, const uint8_t* Ba_mask, const EigenRotation& X_U,
                                 const double* Ra_lambda, const NullModelSettings& X_set)
    : cEmAiAnalysisV2(X_io, Ra_X, N_fixed, Ra_pheno, N_pheno, N_sample, NullRelatedness::rows(Ra_K), Ba_mask, X_U,
                      Ra_lambda, X_set) {}

cEmAiAnalysisV2::cEmAiAnalysisV2(cIO* X_io, double** Ra_X, uint32_t N_fixed, double** Ra_pheno, uint32_t N_pheno,
                                 uint32_t N_sample, const NullRelatedness& X_K, const uint8_t* Ba_mask,
                                 const EigenRotation& X_U, const double* Ra_lambda, const NullModelSettings& X_set)
    : cAnalysis(X_io), X_set(X_set), N_sample(N_sample), N_fixed(N_fixed), N_pheno(N_pheno), Ra_X(Ra_X), X_K(X_K),
      Ba_mask(Ba_mask), X_U(X_U), Ra_lambda(Ra_lambda) {
	if (X_U.empty() || X_U.N_order != N_sample || !Ra_lambda || !Ra_X || !N_sample)
		halt("cEmAiAnalysisV2", SYST_INVL_DIM, (int)N_sample, (int)X_U.N_order);
	if (X_K.N_form == NullRelatedness::FAMILY_BLOCKS && X_K.Xp_blocks->order() != N_sample)
		halt("cEmAiAnalysisV2", SYST_INVL_DIM, (int)N_sample, (int)X_K.Xp_blocks->order());
	Ba_failed.assign(N_pheno, 1);
	B_spectral = X_set.X_fit.B_spectral;
	for (uint32_t i = 0; i < N_sample; i++)
		if (!std::isfinite(Ra_lambda[i])) haltMsg("_init", "Invalid sample correlation, cannot proceed...");
	Ra_Y = _sseMatrix(N_pheno ? N_pheno : 1, N_sample);
	for (uint32_t j = 0; j < N_pheno; j++) memcpy(Ra_Y[j], Ra_pheno[j], sizeof(double) * N_sample);
	if (!X_set.S_sampleWeight.empty()) _applySampleWeights();
	size_t N_rec = estimateRecordLength(N_fixed);
	Ra_est.assign(N_pheno, std::vector<double>(N_rec, R_NAN));
	Ra_beta.assign(N_pheno, std::vector<double>(N_fixed, R_NAN));
	Ra_fixed.assign(N_pheno, std::vector<double>(N_sample, 0.0));
	Ra_blup.assign(N_pheno, std::vector<double>(N_sample, 0.0));
	for (auto& Ra_rec : Ra_est) Ra_estRows.push_back(Ra_rec.data());
	_rotate();
	if (!X_set.S_est.empty()) _loadEstimates();
}

namespace {

// The one-phenotype form's check, made before anything is built from the sizes.
uint32_t _checkedSampleCount(uint32_t N_xColumn, const cVector& X_y, uint32_t N_kRow) {
	if (N_xColumn != X_y.size() || X_y.size() != N_kRow)
		haltMsg("cEmAiAnalysisV2", "Dimension of given matrices is unmatched");
	return X_y.size();
}

} // namespace

cEmAiAnalysisV2::cEmAiAnalysisV2(cIO* X_io, double** Ra_X, uint32_t N_fixed, uint32_t N_xColumn, const cVector& X_y,
                                 double** Ra_K, uint32_t N_kRow, const uint8_t* Ba_mask, const EigenRotation& X_U,
                                 const double* Ra_lambda, const NullModelSettings& X_set)
    : cEmAiAnalysisV2(X_io, Ra_X, N_fixed, std::vector<double*>{X_y.get()}.data(), 1,
                      _checkedSampleCount(N_xColumn, X_y, N_kRow), Ra_K, Ba_mask, X_U, Ra_lambda, X_set) {}

cEmAiAnalysisV2::~cEmAiAnalysisV2() {
	deallocMatrix(Ra_Y, N_pheno ? N_pheno : 1, true);
	if (Ra_xRot) deallocMatrix(Ra_xRot, N_fixed, true);
	if (Ra_yRot) deallocMatrix(Ra_yRot, N_pheno, true);
	if (Ra_ownX) deallocMatrix(Ra_ownX, N_fixed, true);
	if (Ra_ownK) deallocMatrix(Ra_ownK, N_sample, true);
	if (Ra_ownU) deallocMatrix(Ra_ownU, N_sample, true);
	free(Ra_ownLambda);
}

std::vector<double> loadSampleWeights(const cIO* X_io, const std::string& S_path) {
	const char*                         S_func = "_init";
	std::vector<double>                 Ra_w(X_io->N_sample, R_NAN);
	std::map<std::string, uint32_t>     Xm_iid;
	for (uint32_t i = 0; i < X_io->N_sample; i++) Xm_iid[X_io->Xa_sample[i]->S_IID] = i;
	cStrFile    X_in(S_path.c_str(), "Sample weighting file");
	std::string S_line;
	while (X_in.nextLine(S_line)) {
		int                N_line = (int)X_in.lineNumber();
		std::istringstream X_s(S_line);
		std::string        S_fid, S_iid, S_w;
		if (!(X_s >> S_fid >> S_iid >> S_w)) {
			logPrint(1, S_func, "Sample weighting file [%s] line [%d] has fewer than three fields\n", S_path.c_str(),
			         N_line);
			haltMsg("_getString", "Null pointer given to make string in function [%s]", "_getString");
		}
		auto X_it = Xm_iid.find(S_iid);
		if (X_it == Xm_iid.end()) continue;
		double R_w = 0.0;
		if (readNumber(S_w.c_str(), R_w) == NUMBER_INVALID)
			halt(S_func, INVL_FILE_INVALID, "Sample weight", S_path.c_str(), S_w.c_str(), N_line);
		if (!std::isfinite(R_w) || !(R_w > 0.0))
			haltMsg(S_func, "Sample weight [%s] of sample [%s::%s] in [%s] line [%d] is not a positive number",
			        S_w.c_str(), S_fid.c_str(), S_iid.c_str(), S_path.c_str(), N_line);
		Ra_w[X_it->second] = R_w;
	}
	for (uint32_t i = 0; i < X_io->N_sample; i++)
		if (std::isnan(Ra_w[i]))
			haltMsg(S_func, "Sample [%s::%s] does not have sample weight!", X_io->Xa_sample[i]->S_FID.c_str(),
			        X_io->Xa_sample[i]->S_IID.c_str());
	LOGNOTE(S_func, "Sample weights successfully loaded\n");
	return Ra_w;
}

NullRelatedness NullRelatedness::rows(double** Ra_K) {
	NullRelatedness X;
	if (Ra_K) X.N_form = DENSE_ROWS, X.Ra_rows = Ra_K;
	return X;
}

NullRelatedness NullRelatedness::blocks(const FamilyBlockMatrix& X_K) {
	NullRelatedness X;
	X.N_form    = FAMILY_BLOCKS;
	X.Xp_blocks = &X_K;
	return X;
}

double NullRelatedness::cell(uint32_t i, uint32_t k) const {
	switch (N_form) {
	case DENSE_ROWS: return Ra_rows[i][k];
	case FAMILY_BLOCKS: return Xp_blocks->cell(i, k);
	default: return i == k ? 1.0 : 0.0;
	}
}

// Var(y) = sig2g K + sig2 W is, for D = W^-1/2, D^-1 (sig2g D K D + sig2 I)
// D^-1: the scaled model is the plain one.  Its log|V| lacks sum(log w)
// and its restricted likelihood's log|XX'| is that of the scaled design.
void cEmAiAnalysisV2::_applySampleWeights() {
	if (!X_io) haltMsg("_init", "Sample weights need the dataset's samples");
	std::vector<double> Ra_all = loadSampleWeights(X_io, X_set.S_sampleWeight);
	Ra_sqrtW.clear();
	for (uint32_t i = 0; i < X_io->N_sample && Ra_sqrtW.size() < N_sample; i++)
		if (!Ba_mask || !Ba_mask[i]) Ra_sqrtW.push_back(std::sqrt(Ra_all[i]));
	if (Ra_sqrtW.size() != N_sample)
		haltMsg("_init", "SYSERR: [%d] samples in the null model, [%d] kept by its mask", (int)N_sample,
		        (int)Ra_sqrtW.size());
	PolygenicData X_plain;
	X_plain.N_sample = N_sample, X_plain.N_fixed = N_fixed, X_plain.Ra_xRot = Ra_X;
	double R_logDetXX = 0.0, R_logDetScaled = 0.0, R_sumLogW = 0.0;
	bool   B_design   = polygenic::logDetDesign(X_plain, R_logDetXX);
	Ra_ownX           = _sseMatrix(N_fixed, N_sample);
	for (uint32_t k = 0; k < N_fixed; k++)
		for (uint32_t i = 0; i < N_sample; i++) Ra_ownX[k][i] = Ra_X[k][i] / Ra_sqrtW[i];
	for (uint32_t j = 0; j < N_pheno; j++)
		for (uint32_t i = 0; i < N_sample; i++) Ra_Y[j][i] /= Ra_sqrtW[i];
	for (uint32_t i = 0; i < N_sample; i++) R_sumLogW += 2.0 * std::log(Ra_sqrtW[i]);
	X_plain.Ra_xRot = Ra_ownX;
	B_design        = polygenic::logDetDesign(X_plain, R_logDetScaled) && B_design;
	R_logLShift     = -0.5 * R_sumLogW;
	if (X_set.X_fit.B_reml && B_design) R_logLShift -= 0.5 * (R_logDetScaled - R_logDetXX);
	Ra_ownK = _sseMatrix(N_sample, N_sample);
	for (uint32_t i = 0; i < N_sample; i++)
		for (uint32_t k = 0; k < N_sample; k++)
			Ra_ownK[i][k] = X_K.cell(i, k) / (Ra_sqrtW[i] * Ra_sqrtW[k]);
	Ra_ownLambda = EIGENDECOMPOSITION(Ra_ownK, N_sample, &Ra_ownU, false, false);
	for (uint32_t i = 0; i < N_sample; i++)
		if (!std::isfinite(Ra_ownLambda[i])) haltMsg("_init", "Invalid sample correlation, cannot proceed...");
	Ra_X      = Ra_ownX;
	X_K       = NullRelatedness::rows(Ra_ownK);
	X_U       = EigenRotation(Ra_ownU, N_sample);
	Ra_lambda = Ra_ownLambda;
}

// The fixed fit and BLUP of the scaled model, on the samples' own scale.
void cEmAiAnalysisV2::_unweighRows(uint32_t j) {
	if (Ra_sqrtW.empty()) return;
	for (uint32_t i = 0; i < N_sample; i++) {
		Ra_fixed[j][i] *= Ra_sqrtW[i];
		Ra_blup[j][i] *= Ra_sqrtW[i];
	}
}

// A fit without a polygenic part keeps its log-likelihood of 0.
double cEmAiAnalysisV2::_weightedLogL(double R_logL, double R_sig2g) const {
	return R_sig2g == 0.0 ? R_logL : R_logL + R_logLShift;
}

void cEmAiAnalysisV2::_rotate() {
	Ra_xRot = rotateRows(X_U, Ra_X, N_fixed);
	if (N_pheno) Ra_yRot = rotateRows(X_U, Ra_Y, N_pheno);
}

PolygenicData cEmAiAnalysisV2::rotatedData(uint32_t j) const {
	PolygenicData X_data;
	X_data.N_sample  = N_sample;
	X_data.N_fixed   = N_fixed;
	X_data.Ra_lambda = Ra_lambda;
	X_data.Ra_xRot   = Ra_xRot;
	X_data.Ra_yRot   = Ra_yRot[j];
	return X_data;
}

bool cEmAiAnalysisV2::anyFailed() const {
	for (uint8_t B : Ba_failed)
		if (B) return true;
	return false;
}

// Estimates of an earlier run: the records as written, the fixed effects
// from them, and (unless the phenotypes were already adjusted by --blup) the
// fixed fit and the BLUP from the loaded variances.
void cEmAiAnalysisV2::_loadEstimates() {
	if (X_set.Sa_fixedName.size() != N_fixed)
		haltMsg("_loadEstimates", "SYSERR : [%u] fixed effects but [%zu] names of them", N_fixed,
		        X_set.Sa_fixedName.size());
	std::vector<std::vector<double>> Ra_unit(N_pheno, std::vector<double>(Ra_est.empty() ? 0 : Ra_est[0].size(), 0.0));
	std::vector<double*>             Ra_unitRows;
	for (auto& Ra : Ra_unit) Ra_unitRows.push_back(Ra.data());
	const bool B_recorded = loadEstimates(X_set.S_est.c_str(), Ra_estRows.data(), X_set.Sa_estColumn,
	                                      X_set.Sa_fixedName, Ra_unitRows.data());
	for (uint32_t j = 0; j < N_pheno; j++) {
		for (uint32_t k = 0; k < N_fixed; k++) Ra_beta[j][k] = Ra_est[j][8 + 2 * k];
		Ba_failed[j] = 0;
		// With --blup the phenotypes are the residuals of the loaded fit: the
		// fixed-fit and BLUP rows stay zero.
		if (!X_set.B_blup)
			_checkLoadedFixedEffects(j, _originalScale(_predict(j, Ra_est[j][0], Ra_est[j][1])), B_recorded,
			                         Ra_unit[j]);
	}
	if (X_set.B_blup && !B_recorded)
		LOGWARN("_loadEstimates",
		        "Estimate file [%s] does not record the fixed effects of its fit (a file of an earlier version): the "
		        "run cannot check that it was fitted with this run's [%s]; write it again to have that checked\n",
		        X_set.S_est.c_str(), fixedEffectRecord(X_set.Sa_fixedName).c_str());
}

// The fixed effects that the file's variances give on this run's samples and
// covariates (Ra_b, on the original scale) against the file's own.  Without the record of the fit's
// covariates (a file of an earlier version) they are the only check, and a
// file that fails it is refused: it was fitted with other covariates, on
// other samples or with another relatedness.  With the record, the
// covariates are the run's, and the difference means other samples, values
// or relatedness: the run says so and goes on.
// The file's values are judged at the digits it prints (Ra_halfUnit, half
// the unit of each value's rounding): its beta_k stands for any value
// within its own rounding, and the run's beta_k, computed at the file's
// rounded sig2 and sig2g, lies within the change that their rounding makes
// in it (the fixed effects depend on sig2 / sig2g alone: taken at the two
// ends of that ratio's rounding), beside a fit's own arithmetic (1e-6 of the
// larger of the effect and its standard error).  A file of every digit is
// judged as before; one rewritten at six digits (beta_1 0.0162743 for a
// run's 0.01627433569) agrees.
void cEmAiAnalysisV2::_checkLoadedFixedEffects(uint32_t j, const std::vector<double>& Ra_b, bool B_recorded,
                                               const std::vector<double>& Ra_halfUnit) const {
	const double        R_sig2 = Ra_est[j][0], R_sig2g = Ra_est[j][1];
	const double        R_u2 = Ra_halfUnit[0], R_ug = Ra_halfUnit[1];
	std::vector<double> Ra_low, Ra_high; // at the smallest and largest ratio within the rounding
	if (R_u2 > 0.0 || R_ug > 0.0) {
		Ra_low  = _fixedEffectsAt(j, std::max(0.0, R_sig2 - R_u2), R_sig2g + R_ug);
		Ra_high = _fixedEffectsAt(j, R_sig2 + R_u2, std::max(0.0, R_sig2g - R_ug));
	}
	uint32_t N_worst = 0;
	double   R_worst = 0.0;
	for (uint32_t k = 0; k < N_fixed && k < Ra_b.size(); k++) {
		double R_file = Ra_est[j][8 + 2 * k], R_se = std::sqrt(Ra_est[j][9 + 2 * k]);
		double R_scale = std::max(std::fabs(Ra_b[k]), std::isfinite(R_se) ? R_se : 0.0);
		double R_moved = 0.0;
		for (const std::vector<double>* Rp : {&Ra_low, &Ra_high})
			if (k < Rp->size()) R_moved = std::max(R_moved, std::fabs((*Rp)[k] - Ra_b[k]));
		// Relative to the larger of the effect and its standard error, beyond
		// the rounding of the printed values.
		double R_off = std::max(0.0, std::fabs(R_file - Ra_b[k]) - Ra_halfUnit[8 + 2 * k] - R_moved) /
		               (R_scale > 0.0 ? R_scale : 1.0);
		if (!(R_off <= R_worst)) N_worst = k, R_worst = R_off;
	}
	if (R_worst <= 1e-6) return;
	const char* S_pheno = X_io ? X_io->Xa_phenoInfo[j].S_name.c_str() : "";
	std::string S_fixed = fixedEffectRecord(X_set.Sa_fixedName);
	double      R_file = Ra_est[j][8 + 2 * N_worst], R_run = Ra_b[N_worst];
	if (!B_recorded)
		haltMsg("_loadEstimates",
		        "Estimate file [%s] does not record the fixed effects of its fit (a file of an earlier version), and "
		        "its beta_%u of phenotype [%s], [%.10g], is not the [%.10g] that its sig2 and sig2g give with this "
		        "run's fixed effects [%s]: it was fitted with other covariates, on other samples or with another "
		        "relatedness.  Fit the model again (leave out --est), or give estimates that this version wrote",
		        X_set.S_est.c_str(), N_worst, S_pheno, R_file, R_run, S_fixed.c_str());
	LOGWARN("_loadEstimates",
	        "The fixed effects of phenotype [%s] in estimate file [%s] are not those that its sig2 and sig2g give on "
	        "this run's samples (beta_%u [%.10g], here [%.10g]): it was fitted on other samples, phenotype values or "
	        "relatedness; the run takes the fixed effects of its own samples at those variances\n",
	        S_pheno, X_set.S_est.c_str(), N_worst, R_file, R_run);
}

// The fixed effects at given variances, on the original scale; empty where
// they cannot be formed.
std::vector<double> cEmAiAnalysisV2::_fixedEffectsAt(uint32_t j, double R_sig2, double R_sig2g) const {
	std::vector<double> Ra_b, Ra_fit, Ra_u;
	if (!polygenicPrediction(rotatedData(j), X_U, Ra_X, R_sig2, R_sig2g, Ra_b, Ra_fit, Ra_u)) return {};
	return _originalScale(Ra_b);
}

// Fixed fit and BLUP at given variances; sig2g = 0 gives least squares and a
// zero BLUP.
std::vector<double> cEmAiAnalysisV2::_predict(uint32_t j, double R_sig2, double R_sig2g) {
	std::vector<double> Ra_b;
	if (!polygenicPrediction(rotatedData(j), X_U, Ra_X, R_sig2, R_sig2g, Ra_b, Ra_fixed[j], Ra_blup[j])) {
		const char* S_name = X_io ? X_io->Xa_phenoInfo[j].S_name.c_str() : "";
		if (!X_set.S_est.empty())
			haltMsg("_init", "Estimates of phenotype [%s] in [%s] cannot give a fixed fit and BLUP: sig2 [%g] sig2g [%g]",
			        S_name, X_set.S_est.c_str(), R_sig2, R_sig2g);
		logPrint(1, "cEmAiAnalysisV2", "Phenotype [%s] gives no fixed fit and BLUP at sig2 [%g] sig2g [%g]\n", S_name,
		         R_sig2, R_sig2g);
		halt("cEmAiAnalysisV2", FAIL_FIT_NULLMODEL);
	}
	_unweighRows(j);
	return Ra_b;
}

void cEmAiAnalysisV2::run() {
	if (!N_pheno || !anyFailed()) return;
	if (!B_spectral && _hasZeroEigenvalue(Ra_lambda, N_sample)) logPrint(1, "run", "[NOTICE] Skip EM part...\n");
	bool B_independentLogged = false;
	Ba_fellBack.assign(N_pheno, 0);
	for (uint32_t j = 0; j < N_pheno; j++) _fitPhenotype(j, B_independentLogged);
	_refitOthersBySpectral();
	if (B_spectral) {
		logPrint(0, "spectralDecomposition", "Step 6/7...\r");
		logPrint(1, "spectralDecomposition", "Spectral decomposition complete\n");
	}
	_exportBLUP();
}

void cEmAiAnalysisV2::_logStart(uint32_t j, const PolygenicStart& X_start, bool& B_independentLogged) {
	if (X_start.B_independent) {
		if (!B_independentLogged) logPrint(1, "run", "Found that X is independent, sig2g is set to 0\n");
		B_independentLogged = true;
	} else if (X_start.B_adjusted)
		LOGWARN("run", "Inappropriate prop[%g] was adjusted\n", X_start.R_prop);
	if (!X_set.X_fit.B_spectral && !B_silent)
		logPrint(1, "run", "sig2 [%g] sig2g [%g]\n", X_start.R_sig2, X_start.R_sig2g);
}

void cEmAiAnalysisV2::_logTrace(const PolygenicFit& X_fit) {
	if (B_silent) return;
	bool B_reml = X_set.X_fit.B_reml;
	for (const PolygenicStep& X_step : X_fit.Xa_trace) {
		const char* S_func = X_step.B_em ? (B_reml ? "EM_REML" : "EM_ML") : (B_reml ? "AI_REML" : "NR_ML");
		if (X_step.B_em && B_reml)
			logPrint(1, S_func, "(sig2) %g (sig2g) %g (logL) %g (tV) %g\n", X_step.R_sig2, X_step.R_sig2g, X_step.R_logL,
			         X_step.R_change);
		else
			logPrint(1, S_func, "(sig2) %g (sig2g) %g (tV) %g\n", X_step.R_sig2, X_step.R_sig2g, X_step.R_change);
	}
}

void cEmAiAnalysisV2::_logOutcome(uint32_t j, const PolygenicFit& X_fit) {
	const char* S_iter = X_set.X_fit.B_reml ? "AI_REML" : "NR_ML";
	if (!X_set.X_fit.B_reml && X_fit.X_iterFailure == POLYFAIL_SINGULAR_INFO)
		logPrint(1, S_iter, "NR-ML error, not invertible II\n");
	if (X_fit.X_iterFailure != POLYFAIL_NONE)
		logPrint(1, S_iter, "[%d]th phenotype failed to converge... (%s)\n", (int)j + 1,
		         _failureText(X_fit.X_iterFailure));
	if (X_fit.X_method != POLY_SPECTRAL || !X_fit.ok()) return;
	if (X_fit.B_atBound) {
		LOGWARN("spectralDecomposition", "Too distant(%g) delta value, it will be clamped\n", X_fit.R_delta);
		_logBound(j, X_fit);
	}
	logPrint(1, "spectralDecomposition", "Spectral decomposition succeeded : sig2 (%g) sig2g (%g) logL (%g)\n",
	         X_fit.R_sig2, X_fit.R_sig2g, X_fit.R_logL);
}

// A search that ends at a bound of sig2/sig2g has not found the maximum of
// the likelihood, which lies beyond it: the heritability reported is the
// bound's, not an estimate, and the null model of every later step is the
// model at that bound.
void cEmAiAnalysisV2::_logBound(uint32_t j, const PolygenicFit& X_fit) {
	const char* S_name  = X_io ? X_io->Xa_phenoInfo[j].S_name.c_str() : "";
	const bool  B_lower = X_fit.R_delta >= X_set.X_fit.R_deltaMax;
	const double R_h2   = X_fit.R_sig2g / (X_fit.R_sig2 + X_fit.R_sig2g);
	LOGWARN("spectralDecomposition",
	        "The heritability estimate of phenotype [%s] is at the %s bound of the fit, h^2 [%g] (sig2/sig2g [%g], the "
	        "%s ratio searched): the likelihood still rises beyond it, toward h^2 = %d. poly.est.res gives the "
	        "bound's h^2, and the gene-level tests take the null model at the bound as it is%s\n",
	        S_name, B_lower ? "lower" : "upper", R_h2, X_fit.R_delta, B_lower ? "largest" : "smallest", B_lower ? 0 : 1,
	        B_lower ? " (a sample collected through affected members gives this: see "
	                  "docs/ascertained-studies.md)"
	                : "");
}

void cEmAiAnalysisV2::_haltFailed(uint32_t j, const PolygenicFit& X_fit) {
	const char* S_name = X_io ? X_io->Xa_phenoInfo[j].S_name.c_str() : "";
	// A trait that takes one value has no variance to divide: every fit
	// fails, and only this says why.
	std::string S_why;
	if (N_sample && std::all_of(Ra_Y[j], Ra_Y[j] + N_sample, [&](double R_y) { return R_y == Ra_Y[j][0]; }))
		S_why = strFormat("Null model of phenotype [%s] cannot be fitted: the phenotype has no variance, it is [%g] for "
		                  "all [%d] samples of the model",
		                  S_name, Ra_Y[j][0], (int)N_sample);
	else if (X_fit.X_method == POLY_SPECTRAL && X_fit.X_failure == POLYFAIL_NOT_CONVERGED)
		haltMsg("spectralDecomposition", "Cannot converged");
	else
		S_why = strFormat("Null model of phenotype [%s] cannot be fitted: %s", S_name, _failureText(X_fit.X_failure));
	logPrint(1, "run", "%s\n", S_why.c_str());
	S_why[0] = 'n'; // the null model's reason, after the code's message
	haltExplained("run", ": " + S_why, FAIL_FIT_NULLMODEL);
}

void cEmAiAnalysisV2::_keepFit(uint32_t j, const PolygenicFit& X_fit) {
	Ra_est[j][0] = X_fit.R_sig2;
	Ra_est[j][1] = X_fit.R_sig2g;
	Ra_est[j][2] = _weightedLogL(X_fit.R_logL, X_fit.R_sig2g);
	Ra_beta[j]   = X_fit.Ra_beta;
	_predict(j, X_fit.R_sig2, X_fit.R_sig2g);
	Ba_failed[j] = 0;
}

// --nospecdcmp after a failed iterative fit: the moment starting values, a
// NaN log-likelihood, and the fixed effects, fit and BLUP at those values.
void cEmAiAnalysisV2::_keepStart(uint32_t j, const PolygenicStart& X_start) {
	LOGWARN("spectralDecomposition", "--nospecdcmp defined, use initial guess\n");
	std::vector<double> Ra_b;
	Ra_est[j][0] = X_start.R_sig2;
	Ra_est[j][1] = X_start.R_sig2g;
	Ra_est[j][2] = R_NAN;
	if (!polygenicPrediction(rotatedData(j), X_U, Ra_X, X_start.R_sig2, X_start.R_sig2g, Ra_beta[j], Ra_fixed[j],
	                         Ra_blup[j]))
		halt("run", FAIL_FIT_NULLMODEL);
	_unweighRows(j);
	Ba_failed[j] = 0;
}

void cEmAiAnalysisV2::_fitPhenotype(uint32_t j, bool& B_independentLogged) {
	const PolygenicSettings& X_fitSet = X_set.X_fit;
	PolygenicStart           X_start;
	// The identity has no rows: momentStart takes null rows for it.
	bool B_start = X_K.N_form == NullRelatedness::FAMILY_BLOCKS
	                   ? momentStart(*X_K.Xp_blocks, Ra_Y[j], Ra_X, N_fixed, X_fitSet.B_reml, X_start)
	                   : momentStart(X_K.Ra_rows, Ra_Y[j], Ra_X, N_sample, N_fixed, X_fitSet.B_reml, X_start);
	if (!B_start) {
		PolygenicFit X_bad;
		X_bad.X_failure = N_sample <= N_fixed ? POLYFAIL_INPUT : POLYFAIL_SINGULAR_DESIGN;
		_haltFailed(j, X_bad);
	}
	_logStart(j, X_start, B_independentLogged);
	PolygenicData X_data = rotatedData(j);
	PolygenicFit  X_fit;
	if (X_set.B_noSpectral && !X_fitSet.B_spectral && !X_start.B_independent) {
		X_fit = fitIterative(X_data, X_start.R_sig2, X_start.R_sig2g, X_fitSet);
		_logTrace(X_fit);
		if (!X_fit.ok()) {
			X_fit.X_iterFailure = X_fit.X_failure;
			_logOutcome(j, X_fit);
			_keepStart(j, X_start);
			return;
		}
	} else {
		X_fit = fitPolygenic(X_data, X_start, X_fitSet);
		_logTrace(X_fit);
	}
	_logOutcome(j, X_fit);
	if (!X_fit.ok()) _haltFailed(j, X_fit);
	if (X_fit.X_method == POLY_SPECTRAL) B_spectral = true;
	if (X_fit.X_method == POLY_SPECTRAL && X_fit.X_iterFailure != POLYFAIL_NONE) Ba_fellBack[j] = 1;
	_keepFit(j, X_fit);
}

// Once the iterative fit of one phenotype has failed, the estimates of every
// phenotype come from the spectral search, so that the records of one run
// rest on one method.  A phenotype whose iterative fit succeeded keeps the
// fixed fit and BLUP of that fit.
void cEmAiAnalysisV2::_refitOthersBySpectral() {
	bool B_any = false;
	for (uint8_t B : Ba_fellBack) B_any = B_any || B;
	if (!B_any) return;
	for (uint32_t j = 0; j < N_pheno; j++) {
		if (Ba_fellBack[j]) continue;
		PolygenicFit X_fit = fitSpectral(rotatedData(j), X_set.X_fit);
		_logOutcome(j, X_fit);
		if (!X_fit.ok()) _haltFailed(j, X_fit);
		Ra_est[j][0] = X_fit.R_sig2;
		Ra_est[j][1] = X_fit.R_sig2g;
		Ra_est[j][2] = _weightedLogL(X_fit.R_logL, X_fit.R_sig2g);
		Ra_beta[j]   = X_fit.Ra_beta;
	}
}

bool cEmAiAnalysisV2::AI_REMLv2(uint32_t j, const AiRemlParts& X_parts, double R_sig2g, double R_delta) {
	PolygenicFit X_fit = aiRemlFromParts(X_parts, R_sig2g, R_delta, X_set.X_fit);
	if (!B_silent)
		for (const PolygenicStep& X_step : X_fit.Xa_trace)
			logPrint(1, "AI_REMLv2", "(sig2) %g (sig2g) %g (tV) %g\n", X_step.R_sig2, X_step.R_sig2g, X_step.R_change);
	if (!X_fit.ok()) {
		logPrint(1, "AI_REMLv2", "[%d]th phenotype failed to converge... (%s)\n", (int)j + 1,
		         _failureText(X_fit.X_failure));
		return false;
	}
	_keepFit(j, X_fit);
	return true;
}

// The record of each phenotype, its fixed effects and their variances on the
// scale of the covariates as read (the fit took them centred and scaled).
void cEmAiAnalysisV2::getEst() {
	logVerbose(1, "getEst", "Get estimates from model...\n");
	const bool B_scaled = X_set.X_design.rows() == N_fixed;
	for (uint32_t j = 0; j < N_pheno; j++) {
		std::vector<double> Ra_cov;
		estimateRecord(rotatedData(j), Ra_est[j][0], Ra_est[j][1], Ra_est[j][2], Ra_beta[j].data(), Ra_est[j].data(),
		               &Ra_cov);
		if (!B_scaled) continue;
		std::vector<double> Ra_b = originalFixedEffects(X_set.X_design, Ra_beta[j]);
		if (!Ra_cov.empty()) Ra_cov = originalFixedEffectCovariance(X_set.X_design, Ra_cov);
		for (uint32_t k = 0; k < N_fixed; k++) {
			Ra_est[j][8 + 2 * k] = Ra_b[k];
			if (!Ra_cov.empty()) Ra_est[j][9 + 2 * k] = Ra_cov[(size_t)k * N_fixed + k];
		}
	}
}

std::vector<double> cEmAiAnalysisV2::_originalScale(const std::vector<double>& Ra_b) const {
	return X_set.X_design.rows() == N_fixed ? originalFixedEffects(X_set.X_design, Ra_b) : Ra_b;
}

void cEmAiAnalysisV2::_exportBLUP() {
	if (!X_set.B_makeBlup || !X_io) return;
	const char* S_file = B_spectral ? "SD.blup" : (X_set.X_fit.B_reml ? "AI.blup" : "NR.blup");
	std::vector<std::string>   Sa_name;
	std::vector<const char*>   Sa_ptr;
	std::vector<const double*> Ra_val;
	for (uint32_t j = 0; j < N_pheno; j++) {
		Sa_name.push_back("BLUP_" + X_io->Xa_phenoInfo[j].S_name);
		Sa_name.push_back("PRED_" + X_io->Xa_phenoInfo[j].S_name);
		Ra_val.push_back(Ra_blup[j].data());
		Ra_val.push_back(Ra_fixed[j].data());
	}
	for (const std::string& S : Sa_name) Sa_ptr.push_back(S.c_str());
	LOGOUTPUT("_exportBLUP", "BLUP is exported to [%s.%s]\n", outputSettings().S_prefix.c_str(), S_file);
	// What the fit was made of, which --blup checks against the run that
	// reads it: its fixed effects, and its relatedness over the file's
	// samples (the samples that the file writes, in its order).
	std::vector<std::string> Sa_iid;
	for (uint32_t i = 0; i < X_io->Xa_sample.size(); i++)
		if (!Ba_mask || Ba_mask[i] != 1) Sa_iid.push_back(X_io->Xa_sample[i]->S_IID);
	if (Sa_iid.size() != N_sample)
		haltMsg("_exportBLUP", "SYSERR: the BLUP file would write [%u] samples for a fit of [%u]", (unsigned)Sa_iid.size(),
		        (unsigned)N_sample);
	RelatednessSignature X_related =
	    relatednessSignature(Sa_iid, [this](uint32_t i, uint32_t k) { return X_K.cell(i, k); });
	std::string S_record = "#FIXED_EFFECTS\t" + fixedEffectRecord(fixedEffectNames(*X_io)) + "\n#RELATEDNESS\t" +
	                       relatednessRecord(X_related);
	exportSampleMatrixAfter(S_record, S_file, X_io, Ba_mask, 1, (uint32_t)Sa_ptr.size(), Sa_ptr.data(), Ra_val.data());
}
