// The set-up of the kernel tests of the gene-level test: the SKAT-O grid,
// and the per-run terms of its forms (the continuous projection, the
// multi-phenotype residuals), of the X-chromosome form and of --maketorvel.
// Everything sample-by-sample is built here once, so that a gene costs at
// most O(k^2 n) whatever the form; the continuous form adds a column of V^-1
// per non-zero genotype cell (O(n) each), never V^-1 times a whole row.
#include <algorithm>
#include <cmath>
#include <string>

#include "analyses/genetest/gene_test_setup.h"
#include "analyses/genetest/gstest.h"
#include "analyses/nullmodel/null_model_view.h"
#include "frame/common.h"
#include "dataset/dataset.h"
#include "linalg/design_scaling.h"
#include "frame/text.h"
#include "frame/timer.h"
#include "utils/chromosome.h"
#include "utils/lists.h"

namespace {

const char*  S_FUNC    = "cGSTestAnalysis";

std::vector<std::string> _pieces(const std::string& S_list) {
	int                      N     = 0;
	char**                   Sa    = loadStringValues(S_list.c_str(), N);
	std::vector<std::string> Sa_out(Sa, Sa + (N > 0 ? N : 0));
	freeStringValues(Sa, N);
	return Sa_out;
}

} // namespace

void cGSTestAnalysis::_checkKernelOptions() {
	if (X_set.B_mthom && X_set.B_mthet) halt(S_FUNC, CANT_EXCL_OPT, "--mthom", "--mthet");
	if (X_set.B_torvelx && X_set.N_xDivGiven < 1)
		haltMsg(S_FUNC, "--torvelxndiv [%d] is invalid: the X-chromosome test needs at least one value of d",
		        X_set.N_xDivGiven);
	if (X_set.B_skato) X_kernel.Ra_rho = _optimalRhos();
}

// --skatondiv N gives j / (N - 1), j = 0 .. N - 1, each by one division (an
// accumulated sum overshoots 1 for some N); else --skatodivs, each value in
// [0, 1]; else the default grid.
std::vector<double> cGSTestAnalysis::_optimalRhos() const {
	if (X_set.B_skatondiv) {
		if (X_set.N_skatondiv < 1)
			haltMsg(S_FUNC, "--skatondiv [%d] is invalid: SKAT-O needs at least one value of rho", X_set.N_skatondiv);
		return rhoGridDivisions((uint32_t)X_set.N_skatondiv);
	}
	if (!X_set.B_skatodivs) return defaultRhoGrid();
	std::vector<std::string> Sa_rho = _pieces(X_set.S_skatodivs);
	if (Sa_rho.empty()) haltMsg(S_FUNC, "--skatodivs gives no value of rho");
	std::vector<double> Ra_rho;
	for (size_t j = 0; j < Sa_rho.size(); j++) {
		double R_rho = 0.0;
		if (readNumber(Sa_rho[j].c_str(), R_rho) != NUMBER_OK)
			haltMsg(S_FUNC, "[%d]th optimal weight [%s] is invalid", (int)j + 1, Sa_rho[j].c_str());
		if (!(R_rho >= 0.0 && R_rho <= 1.0))
			haltMsg(S_FUNC, "[%d]th optimal weight [%s] is out of the range [0, 1] of rho", (int)j + 1,
			        Sa_rho[j].c_str());
		Ra_rho.push_back(R_rho);
	}
	return Ra_rho;
}

void cGSTestAnalysis::_makeKernelTerms() {
	X_kernel.B_torvelx    = X_set.B_torvelx;
	X_kernel.B_skat       = X_set.B_skat && !X_set.B_torvelx;
	X_kernel.B_skato      = X_set.B_skato && !X_set.B_torvelx;
	X_kernel.B_maketorvel = X_set.B_maketorvel && X_kernel.B_skato;
	X_kernel.B_keepLambda = X_set.B_verbose && X_kernel.B_skat;
	X_kernel.B_verbose    = X_set.B_verbose;
	X_kernel.Xp_pheno     = &X_terms;
	RealMatrix X_R; // the residuals of the multi-phenotype tests
	if (X_kernel.B_skato) {
		X_kernel.N_form = X_set.B_mthom ? SKATO_MTHOM
		                : X_set.B_mthet ? SKATO_MTHET
		                : B_continuous  ? SKATO_CONTINUOUS
		                                : SKATO_OWN;
		if (X_kernel.N_form == SKATO_CONTINUOUS) {
			_makeContinuousTerms();
			X_kernel.Xp_cont = &X_cont;
		} else if (X_kernel.N_form != SKATO_OWN) {
			X_R               = _makeMultiPhenotypeTerms();
			X_kernel.Xp_multi = &X_multi;
		}
	}
	if (!X_set.B_torvelx && _hasXVariants()) {
		_makeXModelTerms(X_R);
		X_kernel.Xp_xModel = &X_xModel;
	}
	// The family VT reads the continuous model's projection and residual.
	if (X_set.B_famvt && B_continuous && !X_set.B_mthom && !X_set.B_mthet && !X_cont.B_ok) _makeContinuousTerms();
	if (X_kernel.B_maketorvel) {
		// Y'(I - c Phi^-1), scaled by the square root of Y'(Phi - cJ)Y.  The
		// stored inverse stays Phi^-1: the X-chromosome form reads it.
		std::vector<double> Ra_piY(Na_kept.size());
		symApply(X_phiInv, X_terms.Ra_Y.data(), Ra_piY.data());
		X_kernel.Ra_meta = metaScoreWeights(X_terms.Ra_Y, Ra_piY, X_terms.R_c, X_terms.R_scale);
	}
	if (X_set.B_torvelx) {
		_makeXFormTerms();
		X_kernel.Xp_xform = &X_xform;
	}
}

// --- the continuous form ----------------------------------------------------------------------

// The design over the kept samples: row 0 all ones, then one row per
// covariate, centred and scaled.
RealMatrix cGSTestAnalysis::_design(const char* S_why) const {
	uint32_t   n = (uint32_t)Na_kept.size(), q = X_io->N_cov;
	RealMatrix X_Z(q + 1, n, 1.0);
	for (uint32_t c = 0; c < q; c++)
		for (uint32_t k = 0; k < n; k++) {
			double R_v = X_io->Ra_cov[c][Na_kept[k]];
			if (isMissingValue(R_v)) {
				const SampleRecord* X_s = X_io->Xa_sample[Na_kept[k]];
				haltMsg(S_FUNC, "Covariate [%s] of sample [%s %s] is missing: %s needs every covariate of the kept samples",
				        exportText(X_io->Xa_covInfo[c].S_name), X_s->S_FID.c_str(), X_s->S_IID.c_str(), S_why);
			}
			X_Z.at(c + 1, k) = R_v;
		}
	// Only its column space enters the tests: centred and scaled, a covariate
	// far from zero stays apart from the intercept to rounding.
	standardiseDesign(X_Z);
	return X_Z;
}

// Under --blup the phenotype as read, before the file's fixed fit and BLUP
// were subtracted: what the run that wrote the file took here.
std::vector<double> cGSTestAnalysis::_rawPhenotype(uint32_t N_p) const {
	const bool          B_asRead = X_io->B_blupLoaded && N_p < X_io->Ra_phenoBeforeBlup.size();
	std::vector<double> Ra_y(Na_kept.size());
	for (size_t k = 0; k < Na_kept.size(); k++)
		Ra_y[k] = B_asRead ? X_io->Ra_phenoBeforeBlup[N_p][Na_kept[k]] : _pheno(N_p, Na_kept[k]);
	return Ra_y;
}

// (sig2g Phi + sig2 I)^-1 from the null model's estimates of phenotype N_p;
// I / sig2 for independent samples.
SymmetricOperator cGSTestAnalysis::_phenotypeCovarianceInverse(uint32_t N_p) const {
	const std::vector<double>& Ra_est = X_null->Xa_pheno[N_p].Ra_estimate;
	if (Ra_est.size() < 2 || !(Ra_est[0] > 0.0))
		haltMsg(S_FUNC, "The null model of phenotype [%d] gives no positive residual variance", (int)N_p + 1);
	double R_sig2 = Ra_est[0], R_sig2g = Ra_est[1];
	if (X_set.B_indep) return symmetricDiagonal(std::vector<double>(Na_kept.size(), 1.0 / R_sig2));
	return polygenicCovarianceInverse(X_phi, R_sig2, R_sig2g);
}

// V^-1 (the logistic weights under --logistic, else from the null model), the
// design and b = P y (b = Y, already y - mu, under --logistic).
void cGSTestAnalysis::_makeContinuousTerms() {
	const char*       S_why = "SKAT-O of a continuous phenotype";
	RealMatrix        X_Z   = _design(S_why);
	SymmetricOperator X_vInv;
	if (X_set.B_logistic)
		X_vInv = symmetricDiagonal(Ra_logitWeight);
	else if (X_null)
		X_vInv = _phenotypeCovarianceInverse(0);
	else
		haltMsg(S_FUNC, "%s needs the variances of the polygenic null model, but none was fitted", S_why);
	// The other tests take the phenotype as it is under --nolmm; this form has
	// no null variance without the model's.
	if (X_set.B_nolmm && !X_set.B_logistic)
		LOGWARN(S_FUNC, "--nolmm fits no null model for the other tests, but %s takes the variances of the polygenic "
		                "null model, fitted for it: its columns (P_CALPHA, P_BURDEN, P_SKATO) are those of the model's "
		                "projection of the phenotype\n",
		        S_why);
	X_cont = makeContinuousTerms(X_vInv, X_Z, X_set.B_logistic ? X_terms.Ra_Y : _rawPhenotype(0), X_set.B_logistic);
	if (!X_cont.B_ok)
		haltMsg(S_FUNC, "The covariates of the kept samples are collinear (X'V^-1X is singular): %s cannot be formed",
		        S_why);
}

// --- several phenotypes -----------------------------------------------------------------------

bool cGSTestAnalysis::_phenotypesAreResiduals() const { return B_modelY || X_io->B_blupLoaded; }

// The residual of phenotype N_p: a binary one minus its mean; a continuous
// one minus its fixed part and BLUP (the null model's own when Y holds its
// residuals, the --blup file's when the phenotypes are adjusted by it, else
// from the model's estimates; least squares without a model).
std::vector<double> cGSTestAnalysis::_multiResidual(uint32_t N_p, const RealMatrix& X_Z) const {
	const uint32_t      n = (uint32_t)Na_kept.size(), m = X_io->N_pheno;
	std::vector<double> Ra_y(n);
	if (B_continuous && _phenotypesAreResiduals()) {
		for (uint32_t k = 0; k < n; k++) Ra_y[k] = Ra_yAll[(size_t)k * m + N_p];
		return Ra_y;
	}
	Ra_y = _rawPhenotype(N_p);
	if (!B_continuous) {
		double R_mean = 0.0;
		for (double y : Ra_y) R_mean += y / n;
		for (double& y : Ra_y) y -= R_mean;
		return Ra_y;
	}
	SymmetricOperator X_vInv = X_null ? _phenotypeCovarianceInverse(N_p) : symmetricIdentity(n);
	ContinuousTerms   X_t    = makeContinuousTerms(X_vInv, X_Z, Ra_y, false);
	if (!X_t.B_ok)
		haltMsg(S_FUNC, "The covariates of the kept samples are collinear: the residuals of phenotype [%d] cannot be formed",
		        (int)N_p + 1);
	// y - Z'beta - BLUP = sig2 P y; P y itself under least squares (V = I).
	return X_null ? polygenicResidual(X_t, Ra_y, X_null->Xa_pheno[N_p].Ra_estimate[0]) : X_t.Ra_b;
}

RealMatrix cGSTestAnalysis::_makeMultiPhenotypeTerms() {
	const uint32_t n = (uint32_t)Na_kept.size(), m = X_io->N_pheno;
	RealMatrix     X_Z;
	if (B_continuous && !_phenotypesAreResiduals()) X_Z = _design("The multi-phenotype test");
	RealMatrix X_R(m, n);
	for (uint32_t p = 0; p < m; p++) {
		std::vector<double> Ra_r = _multiResidual(p, X_Z);
		std::copy(Ra_r.begin(), Ra_r.end(), X_R.row(p));
	}
	X_multi = makeMultiPhenotypeTerms(X_R, X_phi, X_terms);
	// Binary phenotypes are centred on their means, and the residuals of the
	// null model or of least squares sum to 0; those of a --blup file need not.
	bool B_centred = X_constant.weighted() || !B_continuous || !_phenotypesAreResiduals() || B_modelY;
	for (uint32_t p = 0; p < m && !B_centred; p++) B_centred = sumsToZero(std::vector<double>(X_R.row(p), X_R.row(p) + n));
	if (!B_centred)
		X_multi.S_centringFault = "a phenotype does not sum to 0 and the relatedness gives the constant vector no "
		                          "weight beyond rounding, so its centring R - (R 1) Phi^-1 1' / 1'Phi^-1 1 is undefined";
	return X_R;
}

bool cGSTestAnalysis::_hasXVariants() const {
	for (const auto& X_gene : X_setMgr->getGeneDef())
		for (uint32_t v : X_gene.second)
			if (isChrX(X_io->Xa_vrt[v].N_chr)) return true;
	return false;
}

// The samples of the X-chromosome model and form (S_tests: its tests): the
// kept samples whose sex is recorded.  A sample of unknown sex has no count
// of X copies (one for a male, two for a female) that its calls, the mean
// q v and the X-chromosome relatedness could be taken in, so it is left out
// of those tests; the tests take the phenotype as given and the genotypes
// as random, so leaving samples out by a trait of their own keeps their
// null distribution.  Such samples are never parents (a parent's sex is
// that of its role), so the X kinship of the others does not pass through
// them.
void cGSTestAnalysis::_findXSamples(const char* S_tests) {
	const uint32_t n = (uint32_t)Na_kept.size();
	Na_xRow.clear();
	Na_xRowOf.assign(n, -1);
	for (uint32_t k = 0; k < n; k++) {
		int8_t N_sex = X_io->Xa_sample[Na_kept[k]]->N_sex;
		if (N_sex != 1 && N_sex != 2) continue;
		Na_xRowOf[k] = (int32_t)Na_xRow.size();
		Na_xRow.push_back(k);
	}
	const uint32_t N_noSex = n - (uint32_t)Na_xRow.size();
	if (!N_noSex) {
		Na_xRow.clear();
		Na_xRowOf.clear();
		return;
	}
	if (Na_xRow.empty() && X_set.B_torvelx)
		haltMsg(S_FUNC, "None of the [%u] kept samples has a recorded sex: %s counts a male's X call as one copy and a "
		                "female's as two, and so needs the sex of the samples: %s",
		        n, S_tests, X_set.S_giveSexes.c_str());
	if (Na_xRow.empty())
		LOGNOTE(S_FUNC, "None of the [%u] kept samples has a recorded sex, which the tests of X-chromosome genes that "
		                "count a male's X call as one copy (%s) need: those genes get NA in them, and their NSAMP, "
		                "MAC, NSINGLETON and NIMP count no sample (the samples of known sex).  To test them, %s\n",
		        n, S_tests, X_set.S_giveSexes.c_str());
	else
		LOGNOTE(S_FUNC, "[%u] kept samples have no recorded sex: they are left out of the tests of X-chromosome genes "
		                "that count a male's X call as one copy (%s), which need each sample's X copies, and NSAMP of "
		                "those genes counts the [%u] samples left; give their sex in the FAM file to test them\n",
		        N_noSex, S_tests, (uint32_t)Na_xRow.size());
}

namespace {

// The values of the rows Na_row of Xa (all of Xa when Na_row is empty).
template <typename T>
std::vector<T> _valuesAt(const std::vector<T>& Xa, const std::vector<uint32_t>& Na_row) {
	if (Na_row.empty()) return Xa;
	std::vector<T> Xa_out(Na_row.size());
	for (size_t k = 0; k < Na_row.size(); k++) Xa_out[k] = Xa[Na_row[k]];
	return Xa_out;
}

// The columns Na_col of X (all of X when Na_col is empty).
RealMatrix _columnsAt(const RealMatrix& X, const std::vector<uint32_t>& Na_col) {
	if (Na_col.empty()) return X;
	RealMatrix X_out(X.N_row, (uint32_t)Na_col.size());
	for (uint32_t r = 0; r < X.N_row; r++)
		for (uint32_t k = 0; k < X_out.N_col; k++) X_out.at(r, k) = X.at(r, Na_col[k]);
	return X_out;
}

} // namespace

SymmetricOperator cGSTestAnalysis::_xRelatednessInverse(const SymmetricOperator& X_phiX,
                                                        const OperatorRounding& X_rounding, uint32_t* Np_rank) const {
	RelatednessInverseSummary X_summary;
	SymmetricOperator         X_inv = invertRelatedness(X_phiX, &X_summary, X_rounding);
	if (X_summary.N_negative || X_summary.N_zero)
		LOGNOTE(S_FUNC, "The X-chromosome relatedness is %s: its generalized inverse is used\n",
		        X_summary.N_negative ? "not positive definite" : "singular");
	*Np_rank = X_phiX.N_n - X_summary.N_zero;
	return X_inv;
}

namespace {

// The pairs named in a message, the first few of them.
const size_t N_PAIRS_NAMED = 5;

std::string _pairNames(const cIO* X_io, const std::vector<std::pair<uint32_t, uint32_t>>& Xa_pair) {
	std::string S;
	for (size_t k = 0; k < Xa_pair.size() && k < N_PAIRS_NAMED; k++) {
		const SampleRecord *a = X_io->Xa_sample[Xa_pair[k].first], *b = X_io->Xa_sample[Xa_pair[k].second];
		S += strFormat("%s[%s::%s] and [%s::%s]", k ? ", " : "", a->S_FID.c_str(), a->S_IID.c_str(), b->S_FID.c_str(),
		               b->S_IID.c_str());
	}
	if (Xa_pair.size() > N_PAIRS_NAMED) S += strFormat(" and [%zu] more", Xa_pair.size() - N_PAIRS_NAMED);
	return S;
}

} // namespace

SymmetricOperator cGSTestAnalysis::_xLinkedRelatedness(const std::vector<uint32_t>& Na_x,
                                                       OperatorRounding* Xp_rounding) const {
	std::vector<std::pair<uint32_t, uint32_t>> Xa_beyond;
	double                                     R_factor = 1.0;
	std::vector<double>                        Ra_departure;
	SymmetricOperator X_phiX = xLinkedRelatedness(Na_xRow.empty() ? X_phi : symSubset(X_phi, Na_xRow), X_io, Na_x,
	                                              &Xa_beyond, &R_factor, &Ra_departure);
	// Each X cell is an autosomal cell times its coefficient: so is its
	// rounding.  The rows of a pair taken at the bound of its diagonals (MZ
	// twins) depart from proportion by the relatedness' own noise: that too
	// is a precision of the X form's cells.
	*Xp_rounding = _cellRounding(Na_x, R_factor);
	if (std::any_of(Ra_departure.begin(), Ra_departure.end(), [](double R) { return R > 0.0; }))
		Xp_rounding->Ra_rowDeparture = std::move(Ra_departure);
	if (!Xa_beyond.empty())
		LOGWARN(S_FUNC,
		        "[%zu] pairs of samples are closer in the relatedness than their pedigree allows on the X chromosome, "
		        "as MZ twins that the twin column does not declare: the pedigree's coefficient would take their "
		        "X-chromosome relatedness beyond their X diagonals, and it is taken at the geometric mean of those, "
		        "the value of MZ twins: %s.  Declare MZ twins in the twin column (--twincol), so that their "
		        "relatives get their X-chromosome relatedness too\n",
		        Xa_beyond.size(), _pairNames(X_io, Xa_beyond).c_str());
	return X_phiX;
}

// The X-chromosome model of SKAT, SKAT-O, CMC and collapsing: a gene of X
// variants is tested on the X-chromosome relatedness of the kept samples of
// known sex, a male's call counting as one copy, so that the null variance
// of its scores holds for the X genotypes of males, females and their
// relatives.  X_R: the residuals of the multi-phenotype tests (no rows
// without them).
void cGSTestAnalysis::_makeXModelTerms(const RealMatrix& X_R) {
	_findXSamples("CMC, collapsing, SKAT and SKAT-O");
	if (!Na_xRowOf.empty() && Na_xRow.empty()) return; // no sample: X genes get no result
	const std::vector<uint32_t> Na_x = _valuesAt(Na_kept, Na_xRow);
	const uint32_t              n    = (uint32_t)Na_x.size();
	std::vector<uint8_t>        Ba_female(n);
	for (uint32_t k = 0; k < n; k++) Ba_female[k] = X_io->Xa_sample[Na_x[k]]->N_sex == 2;
	cTimer X_timer;
	OperatorRounding X_rounding;
	X_phiX                      = _xLinkedRelatedness(Na_x, &X_rounding);
	uint32_t          N_rank    = 0;
	SymmetricOperator X_phiXInv = _xRelatednessInverse(X_phiX, X_rounding, &N_rank);
	X_xModel = makeXModelTerms(_valuesAt(X_terms.Ra_Y, Na_xRow), _columnsAt(X_R, Na_xRow), X_phiX, X_phiXInv, N_rank,
	                           Ba_female);
	LOGNOTE(S_FUNC,
	        "Genes of X-chromosome variants are tested on the X-chromosome relatedness of the [%d] kept samples, a "
	        "male's call counting as one copy, in CMC, collapsing, SKAT and SKAT-O [%s]\n",
	        (int)n, X_timer.getReadable());
	// The phenotype scale of the X genes' scores, beside that of the others.
	logPrint(1, S_FUNC, "qlsUinv vars of X-chromosome genes = %g\n", X_xModel.X_single.R_sigmaTotal);
}

// --- the X-chromosome form --------------------------------------------------------------------

void cGSTestAnalysis::_makeXFormTerms() {
	_findXSamples("--torvelx");
	const std::vector<uint32_t> Na_x = _valuesAt(Na_kept, Na_xRow);
	const uint32_t              n    = (uint32_t)Na_x.size();
	std::vector<uint8_t>        Ba_female(n), Ba_founder(n);
	for (uint32_t k = 0; k < n; k++) {
		uint32_t s    = Na_x[k];
		Ba_female[k]  = X_io->Xa_sample[s]->N_sex == 2;
		Ba_founder[k] = X_io->Na_isFounder ? X_io->Na_isFounder[s] : 0;
	}
	// The X-chromosome relatedness of the samples of known sex under --x2,
	// formed from the autosomes' relatedness of the run (on which the null
	// model was fitted), whatever gave it; without --x2 the autosomes'
	// relatedness stands in.  Each with its own inverse.
	SymmetricOperator X_phiX = X_phi, X_phiXInv = X_phiInv;
	uint32_t          N_rank = N_phiRank;
	if (X_set.B_x2) {
		OperatorRounding X_rounding;
		X_phiX    = _xLinkedRelatedness(Na_x, &X_rounding);
		X_phiXInv = _xRelatednessInverse(X_phiX, X_rounding, &N_rank);
	} else if (!Na_xRow.empty()) {
		X_phiX    = symSubset(X_phi, Na_xRow);
		X_phiXInv = _xRelatednessInverse(X_phiX, _cellRounding(Na_x), &N_rank);
	}
	XFormSettings X_s;
	X_s.N_div           = X_set.N_xDiv;
	X_s.R_femaleFounder = X_set.R_xFemale;
	X_s.B_founderFreq   = X_set.B_xFounderFreq;
	X_xform = makeXFormTerms(_valuesAt(X_terms.Ra_Y, Na_xRow), X_phiX, X_phiXInv, N_rank, Ba_female, Ba_founder, X_s);
	if (X_xform.B_noFounder)
		LOGNOTE(S_FUNC, "No founder is among the kept samples: the X-chromosome allele frequencies of the weights are "
		                "estimated by generalised least squares\n");
}
