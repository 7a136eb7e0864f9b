// The set-up of the gene-level test: option checks, kept samples, the test
// phenotype, the relatedness of the kept samples and its inverse, weights.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "analyses/relatedness/corr.h"
#include "analyses/relatedness/pedigree_agreement.h"
#include "analyses/relatedness/pedigree_kinship.h"
#include "analyses/genetest/fqls.h"
#include "analyses/genetest/gene_test_setup.h"
#include "analyses/genetest/gstest.h"
#include "analyses/nullmodel/null_model_view.h"
#include "analyses/relatedness/ppp.h"
#include "analyses/genetest/setmgr.h"
#include "frame/common.h"
#include "dataset/dataset.h"
#include "linalg/design_scaling.h"
#include "dev/memmgr.h"
#include "utils/lists.h"
#include "utils/chromosome.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"
#include "frame/timer.h"

namespace {

const char* S_FUNC = "cGSTestAnalysis";

// A prevalence is a proportion of the population strictly between 0 and 1:
// at 0 or 1 no sample can be a case or a control.
void _checkPrevalence(double R_k, const char* S_option) {
	if (!(R_k > 0.0 && R_k < 1.0))
		haltMsg(S_FUNC, "--prevalence [%s] holds [%g]: a prevalence must lie strictly between 0 and 1", S_option, R_k);
}

} // namespace

const char* const S_QUANTITATIVE_PHENOTYPE =
	"continuous phenotype: a binary trait is read as case/control only when coded 2 (case) and 1 (control), 1 and 0 "
	"with --1case, or as --cact gives";

// --- constructor ---------------------------------------------------------------------------

cGSTestAnalysis::cGSTestAnalysis(cIO* X_io, cPPPAnalysisV2* X_ppp, cRelatednessSource* X_corr,
                                 cSetManagerAnalysis* X_setMgr, const NullModelView* X_null,
                                 const GeneTestSettings& X_settings)
    : cAnalysis(X_io), X_set(X_settings), X_setMgr(X_setMgr), X_ppp(X_ppp), X_corr(X_corr), X_null(X_null) {
	if (!X_io->N_pheno || !X_io->Ra_pheno)
		haltMsg(S_FUNC, "Gene-level test requires a phenotype, but the dataset has none");
	_checkXForm();
	B_binaryData = !(X_io->Ba_contPheno && X_io->Ba_contPheno[0]);
	B_continuous = !B_binaryData;
	// The program's own test treats every phenotype as binary.
	if (X_set.B_torvel || X_set.B_torvelx) {
		X_set.B_skato = true;
		B_continuous  = false;
	}
	_checkPhenotypeCount();
	_checkKernelOptions();

	size_t N_entries = 0;
	for (const auto& X_gene : X_setMgr->getGeneDef()) N_entries += X_gene.second.size();
	logPrint(1, S_FUNC, "[%d] variants included in [%d] gene-sets\n", (int)N_entries,
	         (int)X_setMgr->getGeneDef().size());
	_checkBinaryTests();

	_keepSamples();
	// A run that asked for the test and writes no table has failed.
	if (Na_kept.empty()) haltExplained(S_FUNC, _noSampleCause(), NULL_SAMPLE);
	_checkPhenotypeSpread();
	_makePheno();
	// The NOTE names the trait's kind; under --torvel a quantitative trait is
	// tested in the form of a binary one, which the NOTE says beside it.
	if (B_continuous)
		LOGNOTE(S_FUNC, "Gene-level test with continuous phenotype will be performed\n");
	else if (B_binaryData)
		LOGNOTE(S_FUNC, "Gene-level test with dichotomous phenotype will be performed\n");
	else
		LOGNOTE(S_FUNC,
		        "Gene-level test with continuous phenotype will be performed: the program's own test takes its null "
		        "model's residual in the form it has for a binary trait, centred with the relatedness\n");
	Ba_phenoPresent.assign(Na_kept.size(), 1);
	for (size_t k = 0; k < Na_kept.size(); k++)
		if (isMissingValue(_pheno(0, Na_kept[k]))) Ba_phenoPresent[k] = 0;
	_makeStatus();
	_makeVTPermutations();
	_makeCorr();
	// The inverse of a large relatedness takes a while: the user sees it start and end.
	const bool B_related = X_phi.N_kind != SymmetricOperator::IDENTITY;
	cTimer     X_invTimer;
	if (B_related) logPrint(1, S_FUNC, "Inverting the relatedness of [%d] samples...\n", (int)Na_kept.size());
	_invertCorr();
	if (B_related) logPrint(1, S_FUNC, "[%s] Relatedness inverted\n", X_invTimer.getReadable());

	std::vector<double> Ra_Y(Na_kept.size());
	uint32_t            m = X_io->N_pheno;
	for (size_t k = 0; k < Na_kept.size(); k++) Ra_Y[k] = Ra_yAll[k * m];
	X_terms = makePhenotypeTerms(Ra_Y, X_phi, X_phiInv);
	if (std::isnan(X_terms.R_c)) haltMsg(S_FUNC, "1' %%*%% phi^-1 %%*%% 1 = 0, cannot proceed!");
	_judgeConstantWeight();
	// The X-chromosome form weighs the variants at its own frequencies: the
	// run's weights (--weight, --mafweight, --betaweight) are not read.
	Ra_weight = X_set.B_torvelx ? nullptr : X_io->getWeight(X_ppp ? X_ppp->getSD() : nullptr);
	_makeKernelTerms();
}

cGSTestAnalysis::~cGSTestAnalysis() {}

double cGSTestAnalysis::_pheno(uint32_t N_p, uint32_t N_sample) const { return X_io->Ra_pheno[N_p][N_sample]; }

// CMC weighs the carriers by Phi^-1 1 / 1'Phi^-1 1, and the other tests
// centre the phenotype by it: a relatedness that gives the constant vector no
// weight beyond rounding (a GRM centred on exactly the analysed samples)
// leaves both undefined.  CMC then has no result, and the other tests none
// where the phenotype does not sum to 0 (the mixed model's residual does:
// its design holds the intercept).  The X-chromosome form centres on its own
// terms and writes no CMC column.
void cGSTestAnalysis::_judgeConstantWeight() {
	const bool B_identity = X_phi.N_kind == SymmetricOperator::IDENTITY;
	const double R_cells  = B_identity ? 0.0 : largestBlockFloor(X_phi, _cellRounding(Na_kept));
	X_constant            = constantWeight(X_phi, X_phiInv, R_cells, N_phiRank < X_phi.N_n);
	if (X_constant.weighted()) {
		R_carrierGap = carrierGapVariance(X_phi, X_terms.Ra_meanW, X_constant.R_weightRounding);
		if (!B_identity) _pedigreeCarrierWeights();
	}
	if (X_constant.weighted() || X_set.B_torvelx) return;
	std::string S_also;
	if (!B_modelY && !sumsToZero(X_terms.Ra_Y)) {
		double R_sum = 0.0;
		for (double R : X_terms.Ra_Y) R_sum += R;
		X_terms.S_centringFault =
			"the test phenotype does not sum to 0 and the relatedness gives the constant vector no weight beyond "
			"rounding, so its centring Y - Phi^-1 1 (1'Y) / 1'Phi^-1 1 is undefined";
		S_also = strFormat(" The test phenotype does not sum to 0 either ([%g]), so its centring by the relatedness, "
		                   "Y - Phi^-1 1 (1'Y) / 1'Phi^-1 1, is undefined too: collapsing, pedgene, SKAT and the own test "
		                   "have no result but on genes of the X-chromosome model; subtract the trait's mean, or leave out "
		                   "--nolmm, --prevalence and --blup so that the mixed model's residual, which sums to 0, is "
		                   "tested.",
		                   R_sum);
	}
	std::string S_what = X_corr ? X_corr->describe() : std::string("Sample relatedness matrix");
	LOGWARN(S_FUNC,
	        "%s gives the constant vector no weight beyond rounding: 1'Phi^-1 1 = [%g] lies within [%g] of 0, the "
	        "rounding of the relatedness and of its inverse, as for a GRM centred on the allele frequencies of exactly "
	        "the analysed samples with no missing call, or each taken as its variant's mean (plink's --make-rel or "
	        "--make-grm-bin of these samples whose frequencies are those of every one of them: a study of unrelated "
	        "samples, or --nonfounders in a study of families, where plink otherwise takes the founders').  CMC "
	        "weighs the carriers by Phi^-1 1 / 1'Phi^-1 1, which is then undefined: P_CMC and STAT_CMC are NA on "
	        "every gene that is not of the X-chromosome model.  Read P_CLP instead, or give a relatedness that weighs "
	        "every sample: the pedigree's (--kinship), the one estimated from the genotypes (without --cor), a GRM of "
	        "allele frequencies from other samples (plink --read-freq), or in a study of families one of the "
	        "founders' frequencies (plink without --nonfounders).%s\n",
	        S_what.c_str(), X_constant.R_total, X_constant.R_rounding, S_also.c_str());
}

namespace {

// The pedigree's relatedness of the rows as an operator: the cells within
// each family, and its diagonal alone for a sample of no family.
SymmetricOperator _pedigreeOperator(const cPedigreeCells& X_pedigree, uint32_t n) {
	std::vector<std::vector<uint32_t>> Na_members;
	for (uint32_t i = 0; i < n; i++) {
		const int32_t N_family = X_pedigree.family(i);
		if (N_family < 0) continue;
		if ((size_t)N_family >= Na_members.size()) Na_members.resize(N_family + 1);
		Na_members[N_family].push_back(i);
	}
	size_t N_nnz = 0;
	for (uint32_t i = 0; i < n; i++) N_nnz += X_pedigree.family(i) < 0 ? 1 : Na_members[X_pedigree.family(i)].size();
	return symmetricSparseRows(n, N_nnz, [&](uint32_t i, auto& X_put) {
		if (X_pedigree.family(i) < 0) {
			X_put(i, X_pedigree.value(i, i));
			return;
		}
		for (uint32_t j : Na_members[X_pedigree.family(i)]) {
			const double R_v = X_pedigree.value(i, j);
			if (R_v != 0.0) X_put(j, R_v);
		}
	});
}

} // namespace

// CMC divides by a (1 - a), a = w'c.  A relatedness whose cells scatter
// about the pedigree's beyond their rounding (an estimate, a GRM, --hybrid)
// is known only within that noise, and its inverse puts w along the
// directions where the noise brought it nearest 0: a, and the statistic
// with a (1 - a), then rest on the noise (an estimate from 600 markers for
// 1,000 samples in families put noise traits' P_CMC at 1e-64).  Each gene's a is then held to the weights of the
// pedigree about which the cells scatter (the identity between unrelated
// samples): cmcTest gives P_CMC where the pedigree would, and a (1 - a)
// lies near its a_K (1 - a_K).  A relatedness that holds the pedigree's
// values is the pedigree's, and needs no second judge; so is one that
// differs from them at a few pairs only (MZ twins the FAM file does not
// declare, relatives it does not record): its values are the relatedness
// the user gives, not noise about the pedigree.
void cGSTestAnalysis::_pedigreeCarrierWeights() {
	const cPedigreeCells   X_pedigree(X_io, Na_kept);
	const RelatednessNoise X_noise = relatednessNoise(X_phi, X_pedigree, _cellRounding(Na_kept));
	if (!X_noise.beyondRounding() || !X_noise.widespread()) return;
	X_pedigreeWeight = pedigreeWeight(_pedigreeOperator(X_pedigree, (uint32_t)Na_kept.size()));
	R_cellNoise      = X_noise.R_spread;
}

// --- option checks ---------------------------------------------------------------------------

void cGSTestAnalysis::_checkXForm() {
	if (!X_set.B_torvelx) return;
	if (X_set.B_torvel) halt(S_FUNC, CANT_EXCL_OPT, "--torvelx", "--torvel");
	if (X_set.B_indep) halt(S_FUNC, CANT_EXCL_OPT, "--torvelx", "--indep");
	if (X_set.B_autoonly) halt(S_FUNC, CANT_EXCL_OPT, "--torvelx", "--autoonly");
	// The X form tests the first phenotype only and writes only its own columns:
	// these tests would be asked for and silently left out.
	const struct {
		bool        B_on;
		const char* S_option;
	} Xa_other[] = {{X_set.B_mthom, "--mthom"}, {X_set.B_mthet, "--mthet"}, {X_set.B_skat, "--skat"},
	                {X_set.B_kbac, "--kbac"}, {X_set.B_pedgene, "--pedgene"}};
	for (const auto& X_opt : Xa_other)
		if (X_opt.B_on) halt(S_FUNC, CANT_EXCL_OPT, "--torvelx", X_opt.S_option);
	int32_t N_x = chrXCode();
	if (N_x < 1 || !X_io->Ba_chrSel[N_x - 1]) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--torvelx", "X chromosome is excluded");
	LOGNOTE(S_FUNC, "TORVELX will be performed\n");
	if (!X_set.B_x2) LOGWARN(S_FUNC, "--torvelx is running without --x2, might be incorrect\n");
}

void cGSTestAnalysis::_checkPhenotypeCount() {
	if (X_io->N_pheno == 1)
		_checkSinglePhenotype();
	else
		_checkMultiplePhenotypes();
}

void cGSTestAnalysis::_checkSinglePhenotype() {
	const GeneTestSettings& X = X_set;
	if (X.B_logistic + X.B_adjf1 + X.B_adjf2 > 1) haltMsg(S_FUNC, "--logistic/--adjf1/--adjf2 are mutually exclusive!");
	if (X.B_mthet || X.B_mthom) haltMsg(S_FUNC, "--mthet/--mthom cannot be used under single phenotype");
	if (!X.B_logistic && !X.B_adjf1 && !X.B_adjf2) {
		if (X.B_imputepheno && B_continuous) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--imputepheno", "Continuous phenotype");
		if (X.B_blup) {
			// BLUP-adjusted phenotypes are no longer case/control statuses.
			if (X.B_pedcmc) halt(S_FUNC, CANT_OPT_W_OTHEROPT, "--pedcmc", "--blup");
			if (X.B_kbac) halt(S_FUNC, CANT_OPT_W_OTHEROPT, "--kbac", "--blup");
			if (X.B_wsum) halt(S_FUNC, CANT_OPT_W_OTHEROPT, "--wsum", "--blup");
		}
		return;
	}
	if (X.B_adjf1 || X.B_adjf2) {
		if (!X.B_heritability || !X.B_prevalence)
			haltMsg(S_FUNC, "--adjf1/--adjf2 requires both --heri and --prevalence!");
		if (!(X.R_heritability >= 0.0 && X.R_heritability <= 1.0))
			haltMsg(S_FUNC, "--heri [%g] is not a heritability: it must lie between 0 and 1", X.R_heritability);
		if (X.B_adjf2 && !X_io->B_probandCol) haltMsg(S_FUNC, "--adjf2 requires proband information!");
	}
	if (X.B_pedcmc) haltMsg(S_FUNC, "Cannot perform PEDCMC/FB-SKAT with binary trait via --logistic/--adjf1/--adjf2");
	if (B_continuous) haltMsg(S_FUNC, "--logistic/--adjf1/--adjf2 option only can be applied to dichotomous phenotype");
	if (!B_binaryData) haltMsg(S_FUNC, "--adjf1/--adjf2 option only can be applied to dichotomous phenotype");
	if (X.B_imputepheno) haltMsg(S_FUNC, "--logistic/--adjf1/--adjf2 option cannot used with --imputepheno");
	if (!X.B_logistic) return;
	logPrint(1, S_FUNC, "Gene-set test will be performed after logistic regression\n");
	logPrint(1, S_FUNC, "Note that samples will be considered independent\n");
}

void cGSTestAnalysis::_checkMultiplePhenotypes() {
	const GeneTestSettings& X = X_set;
	if (X.B_adjf1 || X.B_adjf2) haltMsg(S_FUNC, "Phenotype adjustment with FQLS only can be applied to single phenotype!");
	if (X.B_logistic) haltMsg(S_FUNC, "Gene-set test with logistic regression fitting cannot applied to multi-phenotype");
	if (!X.B_mthom && !X.B_mthet)
		haltMsg(S_FUNC,
		        "Gene-set analysis of [%u] phenotypes at once is done by --mthom (one shared effect) or --mthet "
		        "(effects that may differ): give one of them, or one phenotype to --pname",
		        X_io->N_pheno);
	if (X.B_pedcmc) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--pedcmc", "multiple phenotypes");
	if (X.B_kbac) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--kbac", "multiple phenotypes");
	if (X.B_wsum) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--wsum", "multiple phenotypes");
	if (X.B_imputepheno) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--imputepheno", "Multiple phenotype assignment");
	X_set.B_skato = true;
}

// The case/control tests read the statuses of a binary phenotype: they are
// refused on a quantitative one by the dataset's own kind (the program's own
// test clears the working flag, not the phenotype's kind).
void cGSTestAnalysis::_checkBinaryTests() {
	if (B_binaryData) return;
	const char* S_why = S_QUANTITATIVE_PHENOTYPE;
	if (X_set.B_pedcmc) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--pedcmc", S_why);
	if (X_set.B_wsum) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--wsum", S_why);
	if (X_set.B_kbac) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--kbac", S_why);
}

// --- kept samples ----------------------------------------------------------------------------

namespace {

bool _covariatesComplete(const cIO* X_io, uint32_t s) {
	for (uint32_t c = 0; c < X_io->N_cov; c++)
		if (isMissingValue(X_io->Ra_cov[c][s])) return false;
	return true;
}

bool _phenotypesComplete(const cIO* X_io, uint32_t s) {
	for (uint32_t p = 0; p < X_io->N_pheno; p++)
		if (isMissingValue(X_io->Ra_pheno[p][s])) return false;
	return true;
}

// The null model's samples in dataset order; its arrays must fit them.
std::vector<uint32_t> _modelSamples(const NullModelView& X_null, const cIO* X_io) {
	size_t N_model = X_null.Na_sample.size();
	if (X_null.Xa_pheno.size() != X_io->N_pheno)
		haltMsg(S_FUNC, "SYSERR: Null model of [%d] phenotypes for a dataset of [%d]", (int)X_null.Xa_pheno.size(),
		        (int)X_io->N_pheno);
	std::vector<uint8_t> Ba_seen(X_io->N_sample, 0);
	for (uint32_t s : X_null.Na_sample) {
		if (s >= X_io->N_sample || Ba_seen[s])
			haltMsg(S_FUNC, "SYSERR: Null model sample [%u] is out of range or listed twice", s);
		Ba_seen[s] = 1;
	}
	for (uint32_t p = 0; p < X_io->N_pheno; p++) {
		const NullModelView::Phenotype& X_p = X_null.Xa_pheno[p];
		if (X_p.B_failed) halt(S_FUNC, FAIL_FIT_NULLMODEL);
		if (X_p.Ra_fixed.size() != N_model || X_p.Ra_blup.size() != N_model)
			haltMsg(S_FUNC, "SYSERR: Null model of [%d] samples holds [%d] fitted values and [%d] BLUPs", (int)N_model,
			        (int)X_p.Ra_fixed.size(), (int)X_p.Ra_blup.size());
		for (uint32_t s : X_null.Na_sample)
			if (isMissingValue(X_io->Ra_pheno[p][s]))
				haltMsg(S_FUNC, "SYSERR: Null model sample [%u] has no value of phenotype [%d]", s, (int)p + 1);
	}
	std::vector<uint32_t> Na_kept(X_null.Na_sample);
	std::sort(Na_kept.begin(), Na_kept.end());
	return Na_kept;
}

} // namespace

// What a sample needs to be tested, how many samples have each part of it,
// and, after a BLUP file, the samples that lost their phenotype because the
// file has no line for them: the cause of a test left without samples.
std::string cGSTestAnalysis::_noSampleCause() const {
	const uint32_t N       = X_io->N_sample;
	const bool     B_multi = X_set.B_mthom || X_set.B_mthet;
	const bool     B_cov   = B_multi || X_set.B_logistic;
	std::string    S       = strFormat(": the gene-level test keeps the samples with a value of %s%s, and none of the [%u] "
	                                   "samples has %s (the --mispheno code, -9 by default, is missing);",
	                                   B_multi ? "every phenotype" : "the phenotype", B_cov ? " and of every covariate" : "",
	                                   N, B_cov ? "them all" : "one");
	for (uint32_t p = 0; p < (B_multi ? X_io->N_pheno : std::min<uint32_t>(X_io->N_pheno, 1)); p++) {
		uint32_t N_value = 0;
		for (uint32_t i = 0; i < N; i++) N_value += !isMissingValue(_pheno(p, i));
		const char* S_name = p < X_io->Xa_phenoInfo.size() ? X_io->Xa_phenoInfo[p].S_name.c_str() : "?";
		S += strFormat(" phenotype [%s] has [%u] values,", S_name, N_value);
	}
	if (B_cov)
		for (uint32_t c = 0; c < X_io->N_cov; c++) {
			uint32_t N_value = 0;
			for (uint32_t i = 0; i < N; i++) N_value += !isMissingValue(X_io->Ra_cov[c][i]);
			S += strFormat(" covariate [%u] has [%u] values,", c + 1, N_value);
		}
	S.pop_back();
	S += blupLostSamples(*X_io);
	return S;
}

void cGSTestAnalysis::_keepSamples() {
	const uint32_t N       = X_io->N_sample;
	const bool     B_multi = X_set.B_mthom || X_set.B_mthet;
	Na_kept.clear();
	if (X_null && !X_set.B_blup && !X_set.B_nolmm && !X_set.B_logistic && !_fqls()) {
		// The test phenotype is the model's residual: the model's own samples,
		// and under --imputepheno the samples without a phenotype (residual 0).
		Na_kept = _modelSamples(*X_null, X_io);
		if (X_set.B_imputepheno && !B_multi) {
			for (uint32_t s = 0; s < N; s++)
				if (isMissingValue(_pheno(0, s))) Na_kept.push_back(s);
			std::sort(Na_kept.begin(), Na_kept.end());
		}
	} else {
		for (uint32_t s = 0; s < N; s++) {
			bool B_keep;
			if (B_multi)
				B_keep = _phenotypesComplete(X_io, s) && _covariatesComplete(X_io, s);
			else if (X_set.B_logistic)
				// The logistic fit needs the phenotype and every covariate.
				B_keep = !isMissingValue(_pheno(0, s)) && _covariatesComplete(X_io, s);
			else
				// The FQLS adjustment gives every sample a value.
				B_keep = X_set.B_prevalence || X_set.B_imputepheno || _fqls() || !isMissingValue(_pheno(0, s));
			if (B_keep) Na_kept.push_back(s);
		}
		// Without the null model's samples, the tests' own: the NOTE of the
		// null model's is theirs.
		if (Na_kept.size() < N)
			X_io->noteLoneTwins(S_FUNC, Na_kept,
			                    "among the [" + std::to_string(Na_kept.size()) + "] samples of the gene-level tests",
			                    "their other members lack a phenotype or a covariate");
	}
	N_phenotyped = 0;
	for (uint32_t s : Na_kept) N_phenotyped += !isMissingValue(_pheno(0, s));
}

// A phenotype without variance over the kept samples, or a binary one
// without a case or a control, carries no information: any p-value of it
// would be noise.  The phenotypes tested are the first one, or every one
// under the multi-phenotype tests.
namespace {

// Every name of the list, joined by ", ".
std::string _joined(const std::vector<std::string>& Sa) { return firstNames(Sa, Sa.size()); }

} // namespace

void cGSTestAnalysis::_checkPhenotypeSpread() {
	const uint32_t N_tested = X_set.B_mthom || X_set.B_mthet ? X_io->N_pheno : 1;
	for (uint32_t p = 0; p < N_tested; p++) {
		const char*     S_name   = p < X_io->Xa_phenoInfo.size() ? X_io->Xa_phenoInfo[p].S_name.c_str() : "";
		PhenotypeSpread X        = phenotypeSpread(X_io->Ra_pheno[p], Na_kept);
		bool            B_binary = !(X_io->Ba_contPheno && X_io->Ba_contPheno[p]) && !X_io->B_blupLoaded;
		if (B_binary && (!X.N_case || !X.N_control))
			haltMsg(S_FUNC, "Binary phenotype [%s] has [%d] cases and [%d] controls among the kept samples: it needs both",
			        S_name, (int)X.N_case, (int)X.N_control);
		if (!X.B_varies)
			haltMsg(S_FUNC, "Phenotype [%s] does not vary over the [%d] kept samples with a value", S_name, (int)X.N_value);
		// The X form writes no SKAT or SKAT-O column: its own are named.
		const std::string S_kernel = X_set.B_torvelx ? "the kernel columns (" + _joined(_kernelColumns()) + ")"
		                                             : "the kernel tests (SKAT, SKAT-O and the family tests)";
		if (B_binary && (X.N_case < N_KERNEL_MIN_GROUP || X.N_control < N_KERNEL_MIN_GROUP))
			LOGWARN(S_FUNC,
			        "Binary phenotype [%s] has only [%d] cases and [%d] controls among the kept samples: with fewer than "
			        "[%d] of either the p-values of %s%s are not calibrated\n",
			        S_name, (int)X.N_case, (int)X.N_control, (int)N_KERNEL_MIN_GROUP, S_kernel.c_str(),
			        _pedcmcColumn() ? " and of PEDCMC" : "");
		const double R_cases  = (double)X.N_case / (X.N_case + X.N_control);
		const bool   B_skewed = R_cases < R_FEW_CASES_PART || R_cases > 1.0 - R_FEW_CASES_PART;
		if (B_binary && B_skewed)
			LOGWARN(S_FUNC,
			        "Binary phenotype [%s] has [%.1f%%] cases among the kept samples ([%d] of [%d]): with fewer than "
			        "[%g%%] cases, or more than [%g%%], %s, the more so the rarer the cases (or the controls) and "
			        "the smaller the study; see docs/few-cases.md\n",
			        S_name, 100.0 * R_cases, (int)X.N_case, (int)(X.N_case + X.N_control), 100.0 * R_FEW_CASES_PART,
			        100.0 * (1.0 - R_FEW_CASES_PART), _fewCasesExcess().c_str());
	}
}

// The p-value columns of this run that take a weighted chi-square tail of
// the variants' scores (or, under --torvelx, combine such p-values).
std::vector<std::string> cGSTestAnalysis::_kernelColumns() const {
	if (X_set.B_torvelx) return {"P_TORVELXC_<d>", "P_TORVELXO_<d>", "P_TORVEL_R1", "P_TORVEL_R2"};
	std::vector<std::string> Sa;
	if (X_set.B_skat) Sa.push_back("P_SKAT");
	if (X_set.B_skato) Sa.insert(Sa.end(), {"P_CALPHA", "P_SKATO"});
	if (X_set.B_pedgene) Sa.push_back("P_KNPG");
	return Sa;
}

// The burden p-value columns of this run: one-degree-of-freedom tests of a
// weighted sum over the variants, whose tails hold far better with few cases
// than the kernel columns', though not far out (below 0.001).
std::vector<std::string> cGSTestAnalysis::_burdenColumns() const {
	if (X_set.B_torvelx) return {"P_TORVELXB_<d>"};
	std::vector<std::string> Sa = {"P_CMC", "P_CLP"};
	if (X_set.B_skato) Sa.push_back("P_BURDEN");
	if (X_set.B_pedgene) Sa.push_back("P_BDPG");
	return Sa;
}

// PEDCMC's column is written (the X form writes its own columns only).
bool cGSTestAnalysis::_pedcmcColumn() const { return X_set.B_pedcmc && !X_set.B_torvelx; }

// What a binary trait of few cases (or few controls) does to this run's
// columns, as measured on null traits (the manual's table of traits with few
// cases): the kernel columns' weighted chi-square tails and PEDCMC's
// chi-square of Hotelling's statistic give too many small p-values, and the
// burden columns, every run's CMC and collapsing among them, may give too
// many far out (in a small study; a large one's hold).
std::string cGSTestAnalysis::_fewCasesExcess() const {
	const std::vector<std::string> Sa_kernel = _kernelColumns();
	const bool                     B_pedcmc  = _pedcmcColumn();
	const std::string              S_burden  = "the burden columns (" + _joined(_burdenColumns()) + ")";
	if (Sa_kernel.empty() && !B_pedcmc) return S_burden + " may give too many p-values below 0.001";
	std::string S;
	if (!Sa_kernel.empty()) S = "the kernel columns (" + _joined(Sa_kernel) + ")";
	if (B_pedcmc) S += Sa_kernel.empty() ? "P_PEDCMC gives" : " and P_PEDCMC give";
	else S += " give";
	return S + " too many small p-values, and " + S_burden + " may give too many below 0.001";
}

// --- test phenotype --------------------------------------------------------------------------

void cGSTestAnalysis::_makePheno() {
	const uint32_t m = X_io->N_pheno, n = (uint32_t)Na_kept.size();
	if (X_set.B_logistic) _fitLogistic();
	Ra_yAll.assign((size_t)n * m, 0.0);
	B_modelY = X_null && !X_set.B_blup && !X_set.B_nolmm && !X_set.B_logistic && !_fqls() && !X_io->B_blupLoaded;
	if (!X_set.B_blup && !X_set.B_nolmm && _fqls()) {
		_fqlsPheno(Ra_yAll);
		return;
	}
	if (!X_set.B_blup && !X_set.B_nolmm && !X_set.B_logistic && !B_modelY && !B_continuous && X_set.B_prevalence) {
		_prevalencePheno(Ra_yAll);
		return;
	}
	if (!X_set.B_blup && !X_set.B_nolmm && !X_set.B_logistic && !B_modelY && !B_continuous && !X_set.B_torvel)
		haltMsg(S_FUNC, "Error : No matched case for determining binary Y, should not reach to here");
	std::vector<uint32_t> Na_modelPos;
	if (B_modelY) {
		Na_modelPos.assign(X_io->N_sample, UINT32_MAX);
		for (uint32_t k = 0; k < X_null->Na_sample.size(); k++) Na_modelPos[X_null->Na_sample[k]] = k;
	}
	for (uint32_t k = 0; k < n; k++) {
		uint32_t s = Na_kept[k];
		for (uint32_t p = 0; p < m; p++) {
			double  R_y  = _pheno(p, s);
			double& R_to = Ra_yAll[(size_t)k * m + p];
			if (isMissingValue(R_y))
				R_to = 0.0; // a sample kept without a phenotype (--imputepheno)
			else if (X_set.B_logistic && !X_set.B_blup && !X_set.B_nolmm)
				R_to = R_y - Ra_logitFitted[k];
			else if (B_modelY)
				R_to = R_y - X_null->Xa_pheno[p].Ra_fixed[Na_modelPos[s]] - X_null->Xa_pheno[p].Ra_blup[Na_modelPos[s]];
			else
				R_to = R_y;
		}
	}
}

void cGSTestAnalysis::_prevalencePheno(std::vector<double>& Ra_y) {
	const uint32_t m = X_io->N_pheno, n = (uint32_t)Na_kept.size();
	int            N_k = 0;
	std::unique_ptr<double, decltype(&free)> X_k(loadRealValues(X_set.S_prevalence.c_str(), N_k), &free);
	const double*  Ra_k   = X_k.get();
	uint32_t       N_fill = 0;
	for (int i = 0; i < N_k; i++) _checkPrevalence(Ra_k[i], X_set.S_prevalence.c_str());
	if (m == 1 && N_k > 2)
		haltMsg(S_FUNC,
		        "--prevalence [%s] gives [%d] values: one phenotype takes one prevalence, or two (males, then females)",
		        X_set.S_prevalence.c_str(), N_k);
	if (m > 1) {
		if (N_k != 1 && (N_k < 0 || (uint32_t)N_k != m))
			haltMsg(S_FUNC, "--prevalence [%s] gives [%d] values for [%d] phenotypes: it takes one, or one per phenotype",
			        X_set.S_prevalence.c_str(), N_k, (int)m);
		for (uint32_t k = 0; k < n; k++)
			for (uint32_t p = 0; p < m; p++, N_fill++)
				Ra_y[(size_t)k * m + p] = prevalenceCoded(_pheno(p, Na_kept[k]), Ra_k[N_k == 1 ? 0 : p]);
	} else if (N_k == 1) {
		LOGNOTE(S_FUNC, "Single prevalence will be applied to TORVEL\n");
		for (uint32_t k = 0; k < n; k++, N_fill++) Ra_y[k] = prevalenceCoded(_pheno(0, Na_kept[k]), Ra_k[0]);
	} else if (N_k == 2) {
		LOGNOTE(S_FUNC, "Sex-wise prevalence will be applied to TORVEL\n");
		for (uint32_t k = 0; k < n; k++, N_fill++) {
			double R_y   = _pheno(0, Na_kept[k]);
			int8_t N_sex = X_io->Xa_sample[Na_kept[k]]->N_sex;
			if (R_y == 1.0 && N_sex != 1 && N_sex != 2) haltMsg(S_FUNC, "ERROR of sex");
			Ra_y[k] = N_sex == 1 ? prevalenceCoded(R_y, Ra_k[0]) : N_sex == 2 ? prevalenceCoded(R_y, Ra_k[1]) : 0.0;
		}
	} else if (N_k < 0) {
		LOGNOTE(S_FUNC, "Population-wise prevalence will be applied to TORVEL\n");
		if (X_io->Xa_popGroup.empty()) haltMsg(S_FUNC, "--prevalence value [%s] is invalid!", X_set.S_prevalence.c_str());
		std::map<std::string, double> Xm_group;
		loadGroupValues(X_set.S_prevalence.c_str(), Xm_group);
		for (const auto& X_pair : Xm_group) {
			logVerbose(1, S_FUNC, "Population [%s] = %g\n", X_pair.first.c_str(), X_pair.second);
			_checkPrevalence(X_pair.second, X_set.S_prevalence.c_str());
		}
		for (uint32_t k = 0; k < n; k++, N_fill++) {
			int32_t     g       = X_io->Xa_sample[Na_kept[k]]->N_popGroup;
			std::string S_group = g >= 0 ? X_io->Xa_popGroup[g] : "NA";
			auto        X_it    = Xm_group.find(S_group);
			if (X_it == Xm_group.end()) haltMsg(S_FUNC, "Prevalence of group [%s] is undefined!", S_group.c_str());
			Ra_y[k] = prevalenceCoded(_pheno(0, Na_kept[k]), X_it->second);
		}
	}
	if (N_fill != n * m)
		haltMsg(S_FUNC, "SYSERR: Unmatched N_availPhenoSamp %d, expected to be %d * %d", (int)N_fill, (int)n, (int)m);
}

// The FQLS adjustment of the binary phenotype over every sample (the set-up
// keeps them all): the statuses minus the probability of being affected
// given the relatives' statuses.
void cGSTestAnalysis::_fqlsPheno(std::vector<double>& Ra_y) {
	int N_k = 0;
	std::unique_ptr<double, decltype(&free)> X_k(loadRealValues(X_set.S_prevalence.c_str(), N_k), &free);
	if (N_k < 1 || N_k > 2)
		haltMsg(S_FUNC, "--prevalence [%s] for --adjf1/--adjf2 takes one value, or two (males, then females)",
		        X_set.S_prevalence.c_str());
	FqlsModel X_model;
	X_model.R_h2 = X_set.R_heritability;
	X_model.Ra_prevalence.assign(X_k.get(), X_k.get() + N_k);
	for (double R_k : X_model.Ra_prevalence) _checkPrevalence(R_k, X_set.S_prevalence.c_str());
	if (!X_set.B_indep) {
		double** Ra_rows = X_corr ? X_corr->getCorr() : nullptr;
		if (!Ra_rows) haltMsg(S_FUNC, "Failed to get correlation matrix");
		if (auto* X_file = dynamic_cast<cCorrAnalysis*>(X_corr))
			if (X_file->size() != X_io->N_sample)
				haltMsg(S_FUNC, "Sample relatedness of [%u] samples does not cover the [%u] samples of the dataset",
				        X_file->size(), X_io->N_sample);
		X_model.Ra_rel = Ra_rows;
	}
	std::vector<double> Ra_w = genAdjPheno(fqlsSamples(X_io), nullptr, X_model.Ra_prevalence);
	std::vector<double> Ra_adj(X_io->N_sample, 0.0);
	genFqlsPheno(X_io, Ra_w, X_model, X_set.B_adjf1 ? &Ra_adj : nullptr, X_set.B_adjf2 ? &Ra_adj : nullptr);
	LOGNOTE(S_FUNC, "Phenotype adjusted by FQLS-%s with heritability [%g]\n", X_set.B_adjf1 ? "I" : "II",
	        X_set.R_heritability);
	for (size_t k = 0; k < Na_kept.size(); k++) Ra_y[k] = Ra_adj[Na_kept[k]];
}

void cGSTestAnalysis::_fitLogistic() {
	if (X_io->N_pheno > 1 || B_continuous)
		haltMsg("_makePheno", "Cannot apply --logistic since #pheno[%d] > 1, or phenotype is continuous", (int)X_io->N_pheno);
	cTimer              X_timer;
	uint32_t            n = (uint32_t)Na_kept.size(), q = X_io->N_cov;
	RealMatrix          X_Z(q + 1, n, 1.0);
	std::vector<double> Ra_y(n);
	for (uint32_t k = 0; k < n; k++) {
		for (uint32_t c = 0; c < q; c++) X_Z.at(c + 1, k) = X_io->Ra_cov[c][Na_kept[k]];
		Ra_y[k] = _pheno(0, Na_kept[k]);
	}
	// The fitted values and weights depend on the column space alone: the
	// fit takes the covariates centred and scaled, so that one far from zero
	// does not make its information matrix singular to rounding.
	standardiseDesign(X_Z);
	LogisticFit X_fit = fitLogistic(X_Z, Ra_y);
	if (!X_fit.B_converged)
		haltMsg("_makePheno", "Logistic regression of the phenotype on the covariates did not converge in [%d] iterations",
		        (int)X_fit.N_iter - 1);
	Ra_logitFitted = X_fit.Ra_fitted;
	Ra_logitWeight = X_fit.Ra_weight;
	B_continuous   = true;
	logPrint(1, "_makePheno", "[%s] Logistic regression fitting for gene-level test\n", X_timer.getReadable());
}

// The statuses of a binary phenotype, whatever form the test phenotype takes.
void cGSTestAnalysis::_makeStatus() {
	Ra_status.clear();
	if (!B_binaryData || X_set.B_blup) return;
	for (uint32_t s : Na_kept) {
		double R_y = _pheno(0, s);
		if (R_y != 0.0 && R_y != 1.0 && !isMissingValue(R_y)) haltMsg(S_FUNC, "SYSERR: Should not reach to here");
		Ra_status.push_back(isMissingValue(R_y) ? -9.0 : R_y);
	}
}

// --- relatedness -----------------------------------------------------------------------------

void cGSTestAnalysis::_makeCorr() {
	const uint32_t N = X_io->N_sample, n = (uint32_t)Na_kept.size();
	if (X_set.B_longitudinal) _readLongitudinalVariance();
	if (n == N && X_set.B_imputepheno)
		logPrint(1, S_FUNC, "Sample relatedness matrix will be retained by --imputepheno\n");
	else if (n < N)
		logPrint(1, S_FUNC, "Sample relatedness matrix will reduced from [%d] samples to [%d] samples from missingness\n",
		         (int)N, (int)n);
	if (X_set.B_indep) {
		X_phi = symmetricIdentity(n);
		return;
	}
	if (X_set.B_logistic) {
		// The logistic fit takes the samples as independent: the relatedness
		// is read only to say what that leaves out.
		_warnLogisticIndependence(_givenRelatedness());
		X_phi = symmetricIdentity(n);
		return;
	}
	X_phi = _givenRelatedness();
}

SymmetricOperator cGSTestAnalysis::_givenRelatedness() const {
	// The pedigree kinship's family blocks, when it keeps them, rather than
	// rows of every pair.
	if (const FamilyBlockMatrix* Xp_blocks = X_corr ? X_corr->familyBlocks() : nullptr)
		return keptRelatedness(*Xp_blocks, Na_kept);
	double** Ra_rows = X_corr ? X_corr->getCorr() : nullptr;
	if (!Ra_rows) haltMsg(S_FUNC, "Failed to get correlation matrix");
	if (auto* X_file = dynamic_cast<cCorrAnalysis*>(X_corr))
		if (X_file->size() != X_io->N_sample)
			haltMsg(S_FUNC, "Sample relatedness of [%u] samples does not cover the [%u] samples of the dataset",
			        X_file->size(), X_io->N_sample);
	return keptRelatedness(Ra_rows, Na_kept);
}

// pedgene's scale of X-chromosome variants (pedgene.h).  Their relatedness
// is the X-chromosome kinship, which the pedigree gives and an autosomal
// matrix (empirical, or read from a file) cannot: without the pedigree
// kinship or unrelated samples X-chromosome genes get no pedgene result.  It
// is the X-chromosome relatedness of the model of the other tests (one copy
// for a male) on the scale of pedgene's count, two copies for a male.
void cGSTestAnalysis::_pedgeneXForm(PedgeneSetup& X) const {
	const uint32_t       n = (uint32_t)Na_kept.size();
	std::vector<uint8_t> Ba_male(n);
	std::vector<int8_t>  Na_sex(n);
	uint32_t             N_noSex = 0;
	for (uint32_t k = 0; k < n; k++) {
		Na_sex[k]  = X_io->Xa_sample[Na_kept[k]]->N_sex;
		Ba_male[k] = Na_sex[k] == 1;
		N_noSex += Na_sex[k] != 1 && Na_sex[k] != 2;
	}
	if (N_noSex) {
		X.S_noXForm =
		    strFormat("the X-chromosome variance needs the sex of every sample, and [%u] kept samples have none", N_noSex);
		return;
	}
	const FamilyBlockMatrix* Xp_blocks = X_corr ? X_corr->familyBlocks() : nullptr;
	if (X_phi.N_kind != SymmetricOperator::IDENTITY && !Xp_blocks) {
		std::string S_what = X_corr ? X_corr->describe() : std::string("the relatedness");
		S_what[0]          = (char)tolower((unsigned char)S_what[0]);
		X.S_noXForm        = "the X-chromosome relatedness comes only from the pedigree kinship (--kinship) or "
		                     "unrelated samples (--indep), not from a relatedness matrix estimated from the genotypes "
		                     "or read with --cor";
		X.S_noXFormSource  = S_what;
		return;
	}
	// No gene lists an X-chromosome variant: no gene reads the scale.
	if (X_phiX.N_n != n) return;
	X.R_scaleX = pedgeneXScale(xTwiceKinship(X_phiX, Na_sex), X.Ra_t, Ba_male);
}

OperatorRounding cGSTestAnalysis::_cellRounding(const std::vector<uint32_t>& Na_sample, double R_scale) const {
	OperatorRounding X;
	if (!X_corr) return X;
	X.Xp_cells = &X_corr->cellRounding();
	X.Na_row   = Na_sample;
	X.R_scale  = R_scale;
	return X;
}

void cGSTestAnalysis::_invertCorr() {
	N_phiRank = X_phi.N_n;
	if (X_phi.N_kind == SymmetricOperator::IDENTITY) {
		X_phiInv = symmetricIdentity(X_phi.N_n);
		return;
	}
	cTimer                    X_timer;
	RelatednessInverseSummary X_summary;
	const char*               S_how;
	if (_inverseFromModel(&X_summary))
		S_how = "from the eigendecomposition of the null model";
	else if ((X_set.B_makeev || X_set.B_ev) && _inverseFromCache(&X_summary))
		S_how = "from the cached eigendecomposition";
	else {
		X_phiInv = invertRelatedness(X_phi, &X_summary, _cellRounding(Na_kept));
		S_how    = !X_summary.N_decomposed            ? "by its Cholesky factor"
		           : X_summary.N_decomposed == X_phi.N_n ? "from its eigendecomposition"
		                                                 : "by Cholesky factors, the blocks that are not positive "
		                                                   "definite from their eigendecomposition";
	}
	N_phiRank = X_phi.N_n - X_summary.N_zero;
	logPrint(1, S_FUNC, "Sample relatedness matrix of [%d] samples inverted %s [%s]\n", (int)X_phi.N_n, S_how,
	         X_timer.getReadable());
	std::vector<uint32_t> Na_sample;
	for (uint32_t N_at : X_summary.Na_smallestAt) Na_sample.push_back(Na_kept[N_at]);
	X_corr->reportIndefinite(S_FUNC, X_summary.N_negative, X_summary.R_smallest, X_phi.N_n, Na_sample,
	                         X_summary.Ra_smallestVector);
	X_corr->reportGeneralizedInverse(S_FUNC, X_summary.N_negative, X_summary.N_zero, X_summary.R_smallest);
}

// The inverse from the null model's eigendecomposition, when the model was
// fitted on exactly the kept samples and its pairs give back their
// relatedness (a decomposition taken family by family, kept by block, is not
// offered: it does not give back a relatedness with cells between families).
// Only a dense relatedness takes it: a sparse one is inverted family by
// family for less.  Nor pairs that mix families whose own cells' rounding
// decides their eigenvalue differently (inverseFromEigenpairs).
bool cGSTestAnalysis::_inverseFromModel(RelatednessInverseSummary* Xp_summary) {
	if (!X_null || !X_null->X_eigen || X_phi.N_kind != SymmetricOperator::DENSE) return false;
	const RelatednessEigen& X = *X_null->X_eigen;
	if (!X.Ra_vecRows || X_null->Na_sample != Na_kept || X.N_order != X_phi.N_n) return false;
	if (!eigenpairsReproduce(X.Ra_vecRows, X.Ra_signed, X.N_order, X_phi, 1e-8)) return false;
	if (inverseFromEigenpairs(X.Ra_vecRows, X.Ra_signed, X.N_order, X_phi, _cellRounding(Na_kept), &X_phiInv,
	                          Xp_summary))
		return true;
	_logMixedPairs("the null model's eigendecomposition");
	return false;
}

// Eigenpairs of the whole relatedness that a family's own rule cannot be
// read from: the run says why it inverts family by family.
void cGSTestAnalysis::_logMixedPairs(const char* S_pairs) const {
	logPrint(1, S_FUNC,
	         "Equal eigenvalues of families whose cells are rounded differently are mixed in %s, and the rounding "
	         "of one family's cells makes its eigenvalue 0 but not the other's: the relatedness is inverted family by "
	         "family\n",
	         S_pairs);
}

namespace {

// The relatedness as full rows of a new n x n matrix (the lower triangle is
// what the decompositions read).
double** _fullRows(const SymmetricOperator& X_phi) {
	const uint32_t n = X_phi.N_n;
	double**       Ra_full = _sseEmptyMatrix(n, n);
	if (X_phi.N_kind == SymmetricOperator::DENSE)
		for (uint32_t i = 0; i < n; i++) std::copy(X_phi.denseRow(i), X_phi.denseRow(i) + n, Ra_full[i]);
	else if (X_phi.N_kind == SymmetricOperator::SPARSE)
		for (uint32_t i = 0; i < n; i++)
			for (size_t c = X_phi.Na_start[i]; c < X_phi.Na_start[i + 1]; c++)
				Ra_full[i][X_phi.Na_col[c]] = X_phi.Ra_cell[c];
	else {
		std::vector<double> Ra_d = symDiagonal(X_phi);
		for (uint32_t i = 0; i < n; i++) Ra_full[i][i] = Ra_d[i];
	}
	return Ra_full;
}

} // namespace

// The inverse from the eigen cache: the cache of --ev, or, under --makeev,
// that of the output prefix, made here when there is none of this very
// relatedness yet.  False when the cache of --ev cannot serve, or the pairs
// mix families that their own cells' rounding judges differently, so that
// the relatedness is inverted directly.
bool cGSTestAnalysis::_inverseFromCache(RelatednessInverseSummary* Xp_summary) {
	const uint32_t n = X_phi.N_n;
	if (!X_set.B_ev) {
		// --makeev: the output prefix's cache when it is this relatedness's,
		// else decomposed and written.
		double** Ra_full   = _fullRows(X_phi);
		double** Ra_vecs   = nullptr;
		double*  Ra_vals   = nullptr;
		double*  Ra_signed = nullptr;
		logPrint(1, S_FUNC, "Eigendecomposition of [%d] samples...\n", (int)n);
		cTimer        X_timer;
		EigenCacheUse X_made;
		getEigenPhi(Ra_full, n, &Ra_vecs, &Ra_vals, nullptr, &Ra_signed, &X_made);
		reportEigenCache(S_FUNC, X_made);
		logPrint(1, S_FUNC, "Eigendecomposition [%s]\n", X_timer.getReadable());
		deallocMatrix(Ra_full, n, true);
		bool B_own = inverseFromEigenpairs(Ra_vecs, Ra_signed, n, X_phi, _cellRounding(Na_kept), &X_phiInv, Xp_summary);
		if (!B_own) _logMixedPairs("the eigendecomposition");
		deallocMatrix(Ra_vecs, n, true);
		free(Ra_vals);
		free(Ra_signed);
		return B_own;
	}
	// A cache that cannot be read, of another size (of other samples), of
	// another relatedness or without the record of one is not used.
	EigenCacheUse X_use;
	double**      Ra_vecs = nullptr;
	double*       Ra_vals = nullptr;
	if (!readEigenCache(X_set.S_evPrefix, true, n, relatednessFingerprint(X_phi), &Ra_vecs, &Ra_vals, X_use)) {
		reportEigenCache(S_FUNC, X_use);
		return false;
	}
	// One whose negative eigenvalues were set to 0 does not give the
	// relatedness back.
	bool B_fits   = eigenpairsReproduce(Ra_vecs, Ra_vals, n, X_phi, 1e-4);
	X_use.N_state = B_fits ? EigenCacheUse::LOADED : EigenCacheUse::STALE;
	if (B_fits) X_use.R_meanValue = meanEigenvalue(Ra_vals, n);
	reportEigenCache(S_FUNC, X_use);
	bool B_own = B_fits && inverseFromEigenpairs(Ra_vecs, Ra_vals, n, X_phi, _cellRounding(Na_kept), &X_phiInv,
	                                             Xp_summary);
	if (B_fits && !B_own) _logMixedPairs("the cached eigendecomposition");
	deallocMatrix(Ra_vecs, n, true);
	free(Ra_vals);
	return B_own;
}

// --- the variable-threshold test ----------------------------------------------------------------

// The residuals of the first phenotype on the intercept and the covariates of
// the kept samples, and their permutations, drawn once for every gene.
void cGSTestAnalysis::_makeVTPermutations() {
	if (!X_set.B_vt) return;
	logPrint(1, S_FUNC, "# of permutations in VT set to %d\n", (int)X_set.N_vtPermutations);
	// The test has its own halt for a missing covariate, made before the
	// design's general one could be.
	for (uint32_t c = 0; c < X_io->N_cov; c++)
		for (uint32_t N_k : Na_kept)
			if (isMissingValue(X_io->Ra_cov[c][N_k])) {
				const SampleRecord* X_s = X_io->Xa_sample[N_k];
				halt(S_FUNC, NULL_VTCOVAR, (int)c + 1, X_s->S_FID.c_str(), X_s->S_IID.c_str());
			}
	RealMatrix          X_Z = _design("The variable-threshold test");
	std::vector<double> Ra_resid;
	if (!vtResiduals(X_Z, _rawPhenotype(0), Ra_resid))
		haltMsg(S_FUNC, "The covariates of the phenotyped kept samples are collinear: the residuals of the "
		                "variable-threshold test cannot be formed");
	X_vtPerm = makeVTPermutations(Ra_resid, X_set.N_vtPermutations);
}
