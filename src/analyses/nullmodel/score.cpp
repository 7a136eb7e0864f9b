// The null model of the kept samples and the variant-level score test (see
// score.h).
#include "analyses/nullmodel/score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "analyses/genetest/gene_test_setup.h"
#include "analyses/relatedness/corr.h"
#include "analyses/relatedness/pedigree_kinship.h"
#include "analyses/multcomp.h"
#include "analyses/nullmodel/variant_score.h"
#include "frame/common.h"
#include "utils/disjoint_sets.h"
#include "dataset/dataset.h"
#include "dataset/impute.h"
#include "dev/buffers.h"
#include "dev/memmgr.h"
#include "frame/exporter.h"
#include "utils/chromosome.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"
#include "frame/timer.h"
#include "frame/worker.h"
#include "stat/hypothesis_tests.h"

namespace {

// Variants filled, rotated and scored together: one matrix product per block.
const uint32_t N_SCORE_BLOCK = 1024;

const double R_NAN = std::numeric_limits<double>::quiet_NaN();

// What one variant's row of "scoretest.res" holds.
struct VariantResult {
	uint32_t     N_miss   = 0;
	bool         B_tested = false;
	VariantScore X_score;
	double       R_lrtStat = R_NAN, R_lrtPval = R_NAN;
};

// Where each variant's values sit in the value matrix.
struct ValueSource {
	float**               Ra_value = nullptr; // per sample: dosages, or standardised genotypes
	int8_t**              Na_geno  = nullptr; // genotype codes (missing -9), when the values are standardised
	std::vector<int32_t>  Na_col;             // column of each variant, -1 when the matrix holds none
	// The imputed genotypes (variant by sample), when the dataset holds
	// them: they stand in for the missing values, standardised as the
	// values are (X_standardise) or, for dosages, as they are.
	const double* const*  Ra_imputed = nullptr;
	std::function<double(uint32_t, uint32_t, double)> X_standardise;
};

// Samples of the dataset with a value (not missing) in Ra_row.
uint32_t _valueCount(const double* Ra_row, uint32_t N_sample) {
	uint32_t N = 0;
	for (uint32_t i = 0; i < N_sample; i++) N += !isMissingValue(Ra_row[i]);
	return N;
}

// The covariate whose rows include row k (a factor takes several).
const char* _covariateName(const cIO* X_io, uint32_t k) {
	const CovariateInfo* Xp = nullptr;
	for (const CovariateInfo& X : X_io->Xa_covInfo)
		if (X.N_covRow >= 0 && (uint32_t)X.N_covRow <= k && (!Xp || X.N_covRow > Xp->N_covRow)) Xp = &X;
	return Xp && Xp->S_name ? Xp->S_name : "?";
}

// Why no sample is left for the null model: how many values each phenotype
// (and each covariate without any) has, and what to give instead.
std::string _noSampleCause(const cIO* X_io, bool B_famPhenotype) {
	uint32_t    N = X_io->N_sample;
	std::string S = strFormat(": none of the [%u] samples has a value of every phenotype and covariate (the "
	                          "--mispheno code, -9 by default, is missing);",
	                          N);
	bool        B_emptyPheno = false, B_emptyCov = false;
	for (uint32_t j = 0; j < X_io->N_pheno; j++) {
		uint32_t    n      = _valueCount(X_io->Ra_pheno[j], N);
		const char* S_name = j < X_io->Xa_phenoInfo.size() ? X_io->Xa_phenoInfo[j].S_name.c_str() : "?";
		S += strFormat(" phenotype [%s] has [%u] values,", S_name, n);
		B_emptyPheno |= n == 0;
	}
	for (uint32_t k = 0; k < X_io->N_cov; k++)
		if (!_valueCount(X_io->Ra_cov[k], N)) {
			S += strFormat(" covariate [%s] has [0] values,", _covariateName(X_io, k));
			B_emptyCov = true;
		}
	S.pop_back();
	if (B_emptyPheno && B_famPhenotype)
		S += ". Without --pname the phenotype is the sixth column of the FAM (PED, TFAM) file: give the trait's "
		     "column of a --sampvar file with --pname, or write the trait into that column";
	else if (B_emptyPheno)
		S += ". Give --pname a column that holds the trait's values";
	if (B_emptyCov) S += ". Leave a covariate without values out of --cname";
	if (X_io->B_blupLoaded && X_io->N_blupLostPheno)
		S += blupLostSamples(*X_io);
	else if (!B_emptyPheno && !B_emptyCov)
		S += ". Every sample lacks one of them: give phenotypes and covariates that the same samples have";
	return S;
}

ValueSource _valueSource(cIO* X_io, const SampleValues& X_values) {
	ValueSource X_src;
	X_src.Ra_value      = X_values.Ra_row;
	X_src.Ra_imputed    = X_io->getImputedData();
	X_src.X_standardise = X_values.X_standardise;
	X_src.Na_col.assign(X_io->N_variant, -1);
	if (X_values.Na_variant) {
		X_src.Na_geno = X_io->Na_data;
		for (uint32_t c = 0; c < X_values.N_column; c++) X_src.Na_col[X_values.Na_variant[c]] = (int32_t)c;
	} else
		for (uint32_t v = 0; v < X_io->N_variant; v++) X_src.Na_col[v] = (int32_t)v;
	return X_src;
}

// The imputed value of sample row s at variant v; 0 where nothing was imputed.
double _imputedValue(const ValueSource& X_src, uint32_t s, uint32_t v) {
	if (!X_src.Ra_imputed) return 0.0;
	double R_x = X_src.Ra_imputed[v][s];
	if (R_x == R_IMPUTE_MISSING) return 0.0;
	return X_src.X_standardise ? X_src.X_standardise(s, v, R_x) : R_x;
}

// The values of variant v over the kept samples into Ra_row; its missing
// values (a dosage of -9, a missing genotype) count in N_miss and enter as
// their imputed value when the dataset holds one, else as 0.
void _fillVariant(const ValueSource& X_src, const std::vector<uint32_t>& Na_row, uint32_t v, double* Ra_row,
                  VariantResult& X_res) {
	int32_t  c = X_src.Na_col[v];
	uint32_t n = (uint32_t)Na_row.size();
	for (uint32_t i = 0; i < n; i++) {
		uint32_t s = Na_row[i];
		bool     B_miss;
		double   R_x = c < 0 ? 0.0 : (double)X_src.Ra_value[s][c];
		if (X_src.Na_geno)
			B_miss = X_src.Na_geno[s][v] == -9;
		else
			B_miss = R_x == -9.0;
		if (B_miss) {
			X_res.N_miss++;
			R_x = c < 0 ? 0.0 : _imputedValue(X_src, s, v);
		}
		Ra_row[i] = R_x;
	}
}

bool _inRange(const ScoreTestSettings& X_set, const VariantResult& X_res) {
	if (!X_set.B_pvalRange) return true;
	const VariantScore& X = X_res.X_score;
	if (!std::isnan(X.R_pval) && isInRange(X_set.X_pvalRange, X.R_pval)) return true;
	return X_set.B_kinship && !std::isnan(X.R_pvalFam) && isInRange(X_set.X_pvalRange, X.R_pvalFam);
}

void _writeRow(cExporter& X_out, const ScoreTestSettings& X_set, const VariantRecord& X_v, const VariantResult& X_res) {
	if (X_set.B_indel)
		X_out.fmt("%s\t%s\t%d\t%s", getChrStr(X_v.N_chr), X_v.S_name, (int)X_v.N_pos, X_v.S_al2 ? X_v.S_al2 : "<NA>");
	else if (X_v.C_al2)
		X_out.fmt("%s\t%s\t%d\t%c", getChrStr(X_v.N_chr), X_v.S_name, (int)X_v.N_pos, X_v.C_al2);
	else
		X_out.fmt("%s\t%s\t%d\t<NA>", getChrStr(X_v.N_chr), X_v.S_name, (int)X_v.N_pos);
	if (X_set.B_annot) X_out.fmt("\t%s", X_v.S_annot ? X_v.S_annot : "NA");
	X_out.fmt("\t%d", (int)X_res.N_miss);
	const VariantScore& X = X_res.X_score;
	if (X_set.B_kinship) {
		if (std::isnan(X.R_pvalFam))
			X_out.put("\tNA\tNA");
		else
			X_out.fmt("\t%g\t%g", X.R_statFam, X.R_pvalFam);
	}
	if (std::isnan(X.R_pval))
		X_out.put("\tNA\tNA");
	else
		X_out.fmt("\t%g\t%g", X.R_stat, X.R_pval);
	if (X_set.B_lrt) {
		if (std::isnan(X_res.R_lrtPval))
			X_out.put("\tNA\tNA");
		else
			X_out.fmt("\t%g\t%g", X_res.R_lrtStat, X_res.R_lrtPval);
	}
	X_out.put("\n");
}

} // namespace

cTestScoreAnalysis::cTestScoreAnalysis(cIO* X_io, cRelatednessSource* X_corr, SampleValueSource X_values,
                                       const ScoreTestSettings& X_set)
    : cAnalysis(X_io), X_set(X_set), X_corr(X_corr), X_values(std::move(X_values)) {
	_buildMask();
	if (X_set.B_kinship) _keptFamilies();
	// A dataset without a sample to fit: every later step would halt without
	// a reason, or, without a gene test, end as if it had run.
	if (!N_kept && !X_io->N_sample) halt("cTestScoreAnalysis", NULL_SAMPLE);
	if (!N_kept) haltExplained("cTestScoreAnalysis", _noSampleCause(X_io, X_set.B_famPhenotype), FAIL_FIT_NULLMODEL);
	if (N_kept == X_io->N_sample)
		logPrint(1, "cTestScoreAnalysis", "No missing on both of covariates and phenotype, not resized\n");
	else {
		logPrint(1, "cTestScoreAnalysis", "Target is resized to %d->%d samples\n", (int)X_io->N_sample, (int)N_kept);
		X_io->noteLoneTwins("cTestScoreAnalysis", Na_keptRow,
		                    "among the [" + std::to_string(N_kept) + "] samples of the null model",
		                    "their other members lack a phenotype or a covariate");
	}
	_keptRelatedness();
	_eigen();
	Ra_Y = _sseMatrix(X_io->N_pheno ? X_io->N_pheno : 1, N_kept);
	for (uint32_t j = 0; j < X_io->N_pheno; j++)
		for (uint32_t i = 0; i < N_kept; i++) Ra_Y[j][i] = X_io->Ra_pheno[j][Na_keptRow[i]];
	_test0();
}

RelatednessEigen::~RelatednessEigen() {
	if (Ra_vecRows) deallocMatrix(Ra_vecRows, N_order, true);
	free(Ra_signed);
	free(Ra_model);
}

cTestScoreAnalysis::~cTestScoreAnalysis() {
	X_model.reset();
	_releaseMatrices();
}

void cTestScoreAnalysis::releaseDenseMatrices() {
	// The model borrows the relatedness and the eigenvectors: it goes first.
	X_model.reset();
	if (Ra_K && B_ownK) deallocMatrix(Ra_K, N_kept, true);
	Ra_K = nullptr;
	X_keptBlocks.reset();
	X_eigen.reset();
}

void cTestScoreAnalysis::_releaseMatrices() {
	releaseDenseMatrices();
	if (Ra_X) deallocMatrix(Ra_X, N_fixed, true);
	if (Ra_Y) deallocMatrix(Ra_Y, X_io->N_pheno ? X_io->N_pheno : 1, true);
	Ra_X = Ra_Y = nullptr;
}

// A sample is left out when any of its phenotypes or covariates is missing.
void cTestScoreAnalysis::_buildMask() {
	uint32_t N = X_io->N_sample;
	Ba_mask.assign(N, 0);
	for (uint32_t i = 0; i < N; i++) {
		for (uint32_t j = 0; j < X_io->N_pheno; j++)
			if (isMissingValue(X_io->Ra_pheno[j][i])) Ba_mask[i] = 1;
		for (uint32_t j = 0; j < X_io->N_cov; j++)
			if (isMissingValue(X_io->Ra_cov[j][i])) Ba_mask[i] = 1;
		if (!Ba_mask[i]) Na_keptRow.push_back(i);
	}
	N_kept = (uint32_t)Na_keptRow.size();
}

// The family of every kept sample, numbered from 0 in the order of their
// first samples: the pedigree's connected parts (pedigreeFamilyOfSamples),
// so that a study's FID column changes neither the decomposition nor the
// family statistic.
void cTestScoreAnalysis::_keptFamilies() {
	std::vector<int32_t> Na_rowOf(X_io->N_sample);
	for (uint32_t i = 0; i < X_io->N_sample; i++) Na_rowOf[i] = (int32_t)i;
	const std::vector<int32_t> Na_fam = pedigreeFamilyOfSamples(X_io, Na_rowOf);
	std::map<int32_t, uint32_t> Xm_code;
	for (uint32_t i = 0; i < N_kept; i++) Xm_code[Na_fam[Na_keptRow[i]]] = 0;
	uint32_t N_next = 0;
	for (auto& X_kv : Xm_code) X_kv.second = N_next++;
	Na_family.resize(N_kept);
	for (uint32_t i = 0; i < N_kept; i++) Na_family[i] = Xm_code[Na_fam[Na_keptRow[i]]];
	N_family = N_next;
}

void cTestScoreAnalysis::_keptRelatedness() {
	// A pedigree kinship kept as family blocks stays so for the model when
	// its families follow the model's: no matrix of order n.  The switches
	// that refit the model per variant, or scale it by sample weights, read
	// whole rows.
	const FamilyBlockMatrix* Xp_blocks = X_corr ? X_corr->familyBlocks() : nullptr;
	if (Xp_blocks && X_set.B_kinship && !X_set.B_lrt && X_set.X_model.S_sampleWeight.empty()) {
		X_keptBlocks.reset(new FamilyBlockMatrix(Xp_blocks->subset(Na_keptRow)));
		if (!_blocksCrossFamilies()) return;
		X_keptBlocks.reset();
	}
	double** Ra_corr = X_corr ? X_corr->getCorr() : nullptr;
	if (!Ra_corr) return;
	cCorrAnalysis* X_mat = dynamic_cast<cCorrAnalysis*>(X_corr);
	if (X_mat && X_mat->size() != X_io->N_sample)
		haltMsg("cTestScoreAnalysis", "The relatedness covers [%d] samples but the dataset has [%d] samples",
		        (int)X_mat->size(), (int)X_io->N_sample);
	// Every sample kept: the relatedness itself, read only, rather than a copy
	// of order n beside it.
	B_ownK = N_kept != X_io->N_sample;
	Ra_K   = B_ownK ? subsetMatIdx(Ra_corr, X_io->N_sample, Na_keptRow.data(), (int32_t)N_kept) : Ra_corr;
}

NullRelatedness cTestScoreAnalysis::_keptForm() const {
	return X_keptBlocks ? NullRelatedness::blocks(*X_keptBlocks) : NullRelatedness::rows(Ra_K);
}

// The eigen pair of the kept relatedness (the identity needs none), through
// the eigen cache; per family block under --kinship.
void cTestScoreAnalysis::_eigen() {
	const NullRelatedness::eForm N_form = _keptForm().N_form;
	if (N_form != NullRelatedness::IDENTITY)
		logPrint(1, "cTestScoreAnalysis", "Eigendecomposition of [%d] samples...\n", (int)N_kept);
	// Memory that earlier steps freed (the rows of a relatedness file as
	// read) goes back to the system before the decomposition takes its own,
	// and the decomposition's work before the fit.
	returnFreedMemory();
	cTimer            X_timer;
	RelatednessEigen& X = *(X_eigen = std::make_shared<RelatednessEigen>(N_kept));
	EigenCacheUse     X_cache;
	if (N_form == NullRelatedness::FAMILY_BLOCKS) {
		// The kinship's own blocks, decomposed by the model's families.
		std::vector<int32_t> Na_label(Na_family.begin(), Na_family.end());
		getFamilyEigenPhi(*X_keptBlocks, Na_label.data(), &X.Ra_vecRows, &X.X_family, &X.Ra_model, &X.Ra_signed,
		                  &X_cache);
	} else if (N_form == NullRelatedness::IDENTITY) {
		X.Ra_vecRows = _sseEmptyMatrix(N_kept, N_kept);
		X.Ra_signed  = _sseVector(N_kept);
		X.Ra_model   = _sseVector(N_kept);
		for (uint32_t i = 0; i < N_kept; i++) {
			X.Ra_vecRows[i][i] = 1.0;
			X.Ra_signed[i] = X.Ra_model[i] = 1.0;
		}
	} else {
		// Under --kinship by block, the families joined wherever a loaded or
		// hybrid relatedness relates two of them (blocks that dropped those
		// cells would rest the model on another matrix): no eigenvector
		// matrix of order n beside the relatedness (unless a cache gives
		// one).  A relatedness that joins them all is decomposed whole.
		uint32_t             N_joined = 0;
		std::vector<int32_t> Na_block;
		if (X_set.B_kinship) Na_block = _decompositionBlocks(&N_joined);
		const bool B_whole = !X_set.B_kinship || (N_joined && N_joined + 1 == N_family);
		if (N_joined)
			LOGNOTE("cTestScoreAnalysis", "%s relates samples of different families: %s\n", X_corr->describe().c_str(),
			        B_whole ? "it is decomposed whole, not family by family"
			                : "the families it joins are decomposed together");
		if (B_whole)
			getEigenPhi(Ra_K, N_kept, &X.Ra_vecRows, &X.Ra_model, nullptr, &X.Ra_signed, &X_cache);
		else
			getFamilyEigenPhi(Ra_K, N_kept, Na_block.data(), &X.Ra_vecRows, &X.X_family, &X.Ra_model, &X.Ra_signed,
			                  &X_cache);
	}
	reportEigenCache("cTestScoreAnalysis", X_cache);
	// Every path has the eigenvalues with their signs: a relatedness that is
	// not positive semi-definite is told whatever its source.
	if (N_form != NullRelatedness::IDENTITY) _reportIndefinite();
	returnFreedMemory();
	logPrint(1, "cTestScoreAnalysis", "Eigendecomposition [%s]\n", X_timer.getReadable());
}

// True when some kept family block holds a non-zero cell between samples
// of different families of the model.
bool cTestScoreAnalysis::_blocksCrossFamilies() const {
	for (const FamilyBlockMatrix::Block& X_b : X_keptBlocks->blocks())
		for (uint32_t a = 0; a < X_b.size(); a++)
			for (uint32_t c = 0; c < a; c++)
				if (Na_family[X_b.Na_member[a]] != Na_family[X_b.Na_member[c]] && X_b.at(a, c) != 0.0) return true;
	return false;
}

// The block of every kept sample in a decomposition of the kept rows that
// drops no cell: its family, joined to every family whose samples the rows
// relate to its own (a union of families, keyed by its first family).
// *Np_joined: the joins made, so N_family - *Np_joined blocks.
std::vector<int32_t> cTestScoreAnalysis::_decompositionBlocks(uint32_t* Np_joined) const {
	cDisjointSets X_sets(N_family);
	*Np_joined = 0;
	for (uint32_t i = 0; i < N_kept; i++)
		for (uint32_t j = 0; j < i; j++)
			if (Na_family[i] != Na_family[j] && Ra_K[i][j] != 0.0 && X_sets.join(Na_family[i], Na_family[j]))
				++*Np_joined;
	std::vector<int32_t> Na_block(N_kept);
	for (uint32_t i = 0; i < N_kept; i++) Na_block[i] = (int32_t)X_sets.root(Na_family[i]);
	return Na_block;
}

// The signed eigenvalues are at hand here: an indefinite relatedness is
// reported from them rather than from a second decomposition.  A negative
// eigenvalue within the rounding of its family block's cells of 0 is
// rounding (eigenvalueFloors).
void cTestScoreAnalysis::_reportIndefinite() const {
	const double        R_small = X_corr->negligibleEigenvalue();
	std::vector<double> Ra_floor(N_kept, 0.0);
	if (!X_corr->cellRounding().exact() && !X_keptBlocks) {
		OperatorRounding X_rounding;
		X_rounding.Xp_cells = &X_corr->cellRounding();
		X_rounding.Na_row   = Na_keptRow;
		cRowMatrix X_dense;
		if (!X_eigen->Ra_vecRows) X_dense = cRowMatrix::adopt(X_eigen->X_family.rows(), N_kept, N_kept);
		eigenvalueFloors(X_eigen->Ra_vecRows ? X_eigen->Ra_vecRows : X_dense.rows(), X_eigen->Ra_signed, N_kept,
		                 symmetricViewOfRows(Ra_K, N_kept), X_rounding, &Ra_floor);
	}
	uint32_t N_neg = 0, N_min = 0;
	double   R_min = 0.0;
	for (uint32_t k = 0; k < N_kept; k++) {
		if (!(X_eigen->Ra_signed[k] < -std::max(R_small, Ra_floor[k]))) continue;
		N_neg++;
		if (X_eigen->Ra_signed[k] < R_min) R_min = X_eigen->Ra_signed[k], N_min = k;
	}
	if (!N_neg) return;
	// The eigenvector of the smallest value, over the kept samples.
	std::vector<uint32_t> Na_sample;
	std::vector<double>   Ra_u;
	if (X_eigen->Ra_vecRows) {
		Na_sample = Na_keptRow;
		Ra_u.assign(X_eigen->Ra_vecRows[N_min], X_eigen->Ra_vecRows[N_min] + N_kept);
	} else
		for (const FamilyEigenvectors::Block& X_b : X_eigen->X_family.Xa_block) {
			auto X_at = std::find(X_b.Na_row.begin(), X_b.Na_row.end(), N_min);
			if (X_at == X_b.Na_row.end()) continue;
			const size_t k = X_b.Na_member.size(), r = X_at - X_b.Na_row.begin();
			for (size_t a = 0; a < k; a++) {
				Na_sample.push_back(Na_keptRow[X_b.Na_member[a]]);
				Ra_u.push_back(X_b.Ra_vec[r * k + a]);
			}
		}
	X_corr->reportIndefinite("cTestScoreAnalysis", N_neg, R_min, N_kept, Na_sample, Ra_u);
}

EigenRotation cTestScoreAnalysis::_rotation() const {
	if (X_eigen->Ra_vecRows) return EigenRotation(X_eigen->Ra_vecRows, N_kept);
	return EigenRotation(X_eigen->X_family);
}

void cTestScoreAnalysis::_test0() {
	const char* S_func = "_test0";
	N_fixed            = X_io->N_cov + 1;
	Ra_X               = X_io->getFiltNullDesignMat(Ba_mask.data(), 1, N_kept, 0);
	if (N_kept < N_fixed + 2)
		haltMsg(S_func,
		        "The null model has [%d] samples with every phenotype and covariate for [%d] fixed effects (the "
		        "intercept and the covariates): it needs at least [%d] samples",
		        (int)N_kept, (int)N_fixed, (int)N_fixed + 2);
	NullModelSettings X_ms = X_set.X_model;
	X_ms.Sa_estColumn      = estimatePhenotypeNames(*X_io);
	X_ms.Sa_fixedName      = fixedEffectNames(*X_io);
	// Covariates far from zero would make the design singular to rounding;
	// the model and the score test take the same column space centred and
	// scaled, and the estimates report the fixed effects as read.
	X_ms.X_design          = standardiseDesignRows(Ra_X, N_fixed, N_kept);
	if (!X_ms.S_est.empty())
		logPrint(1, S_func, "Pre-assigned estimations loading from [%s]\n", X_ms.S_est.c_str());
	else {
		if (X_ms.B_blup) haltMsg(S_func, "BLUP loaded but no estimation was loaded, please assign --est with --blup");
	}
	logPrint(1, S_func, "Fitting null model of [%d] samples...\n", (int)N_kept);
	cTimer X_timer;
	X_model.reset(new cEmAiAnalysisV2(X_io, Ra_X, N_fixed, Ra_Y, X_io->N_pheno, N_kept, _keptForm(), Ba_mask.data(),
	                                  _rotation(), X_eigen->Ra_model, X_ms));
	X_model->run();
	if (X_model->anyFailed()) halt(S_func, FAIL_FIT_NULLMODEL);
	logPrint(1, S_func, "[%s] Null model fitted\n", X_timer.getReadable());
	if (X_ms.S_est.empty()) _writeEstimates();
}

void cTestScoreAnalysis::_writeEstimates() {
	X_model->getEst();
	static const char* const Sa_row[] = {"sig2", "sig2g", "logL", "Var(sig2)", "Var(sig2g)", "h^2", "Var(h^2)",
	                                     "Var(sig2+sig2g)"};
	uint32_t                 m        = X_io->N_pheno;
	std::unique_ptr<cExporter> X_out(createExporter("poly.est.res"));
	X_out->put("ESTNAME");
	for (uint32_t j = 0; j < m; j++) X_out->fmt("\t%s", X_io->Xa_phenoInfo[j].S_name.c_str());
	X_out->put("\nESTMETHOD");
	for (uint32_t j = 0; j < m; j++) X_out->put(X_set.X_model.X_fit.B_reml ? "\tREML" : "\tML");
	// What the fit was made of, which --est checks against the run that reads it.
	std::string S_fixed = fixedEffectRecord(fixedEffectNames(*X_io));
	X_out->put("\nFIXED_EFFECTS");
	for (uint32_t j = 0; j < m; j++) X_out->fmt("\t%s", S_fixed.c_str());
	X_out->put("\n");
	for (uint32_t r = 0; r < 8 + 2 * N_fixed; r++) {
		if (r < 8)
			X_out->put(Sa_row[r]);
		else
			X_out->fmt(r % 2 ? "Var(beta_%d)" : "beta_%d", (int)((r - 8) / 2));
		// Every digit a double needs: --est reads the file back to the same
		// estimates.  A value the fit could not give (the log-likelihood of a
		// start kept under --nospecdcmp, the variances of a singular fit) is NA.
		for (uint32_t j = 0; j < m; j++) {
			double R_val = X_model->getEstimate(j)[r];
			if (std::isnan(R_val)) X_out->put("\tNA");
			else X_out->fmt("\t%.17g", R_val);
		}
		X_out->put("\n");
	}
	X_out.reset();
	LOGOUTPUT("_test0", "Polygenic estimations are exported to [%s.poly.est.res]\n",
	          outputSettings().S_prefix.c_str());
}

void cTestScoreAnalysis::run() {
	const char* S_func = "run";
	if (!N_kept || !X_set.B_scoreTest || !X_model) return;
	// The statistics rotate by the relatedness's own eigenvectors; a model
	// fitted with sample weights rests on another decomposition.
	if (!X_set.X_model.S_sampleWeight.empty())
		haltMsg(S_func, "The variant score test does not take sample weights [%s]",
		        X_set.X_model.S_sampleWeight.c_str());
	// What runs without it, and what gives the family statistic.
	if (!X_set.B_kinship) {
		const bool B_identity = !X_corr || (!X_corr->familyBlocks() && !X_corr->getCorr());
		LOGWARN(S_func,
		        "--kinship is disabled, generalized score test will not performed: scoretest.res holds the Rao score "
		        "test alone (STAT_RAO, P_RAO), under the null model of the run's relatedness (%s); the generalized "
		        "family score test (STAT_GEN, P_GEN) needs --kinship (the pedigree's relatedness, or with --cor the "
		        "file taken as the kinship)\n",
		        B_identity ? "the identity, the samples taken as unrelated" : X_corr->describe().c_str());
	}
	logPrint(1, S_func, "Testing [%d] variants...\n", (int)X_io->N_variant);
	cTimer     X_timer;
	MafRecord* Xa_maf = X_io->getMAF();
	uint32_t   V      = X_io->N_variant;

	// The null-model quantities of the first phenotype, shared by every variant.
	ScoreNullModel X_null;
	const double*  Ra_est = X_model->getEstimate(0);
	if (!X_io->N_pheno || !prepareScoreNull(X_model->rotatedData(0), Ra_est[0], Ra_est[1], X_null))
		halt(S_func, FAIL_FIT_NULLMODEL);
	// The variant test rotates by dense rows: a family-block decomposition
	// gets them for the test's duration.
	cRowMatrix X_dense;
	if (!X_eigen->Ra_vecRows) X_dense = cRowMatrix::adopt(X_eigen->X_family.rows(), N_kept, N_kept);
	double** Ra_U = X_eigen->Ra_vecRows ? X_eigen->Ra_vecRows : X_dense.rows();
	if (X_set.B_kinship && !addFamilyGrouping(X_null, Ra_U, Ra_X, Na_family.data(), N_family))
		haltMsg("_gen", "SYSERR: Sum of available family member expected %d, counted %d", (int)N_kept, 0);

	std::unique_ptr<cExporter> X_out(createExporter("scoretest.res"));
	LOGOUTPUT(S_func, "Result of score test is exported to [%s.scoretest.res]\n", outputSettings().S_prefix.c_str());
	X_out->put(X_set.B_annot ? "CHR\tVARIANT\tPOS\tALT\tANNOT\tNMISS" : "CHR\tVARIANT\tPOS\tALT\tNMISS");
	if (X_set.B_kinship) X_out->put("\tSTAT_GEN\tP_GEN");
	X_out->put(X_set.B_lrt ? "\tSTAT_RAO\tP_RAO\tSTAT_LRT\tP_LRT\n" : "\tSTAT_RAO\tP_RAO\n");
	// The likelihood-ratio test compares ML fits of the first phenotype; with
	// a failed null model it has no null to compare with.
	double  R_lrtLogL0 = R_NAN;
	cVector X_y0(Ra_Y[0], N_kept, true);
	if (X_set.B_lrt) {
		if (!X_model->anyFailed())
			R_lrtLogL0 = polygenicMlLogL(Ra_X, N_fixed, X_y0, Ra_K, _rotation(), X_eigen->Ra_model, X_set.X_model);
	}

	if (!X_values) haltMsg(S_func, "SYSERR: PPP analysis required priorly!");
	ValueSource                X_src = _valueSource(X_io, X_values());
	ScoreRotation              X_rot = makeScoreRotation(Ra_U, N_kept);
	std::vector<VariantResult> Xa_res(V);
	double**                   Ra_rows = _sseMatrix(N_SCORE_BLOCK, N_kept);
	std::vector<VariantScore>  Xa_blockOut(N_SCORE_BLOCK);
	// The variants without values: those outside --cormaf, and those beyond
	// the autosomes, which the value matrix never holds.
	uint32_t                   N_outside = 0, N_sexChromosome = 0;
	for (uint32_t N_first = 0; N_first < V; N_first += N_SCORE_BLOCK) {
		uint32_t              N_end = std::min(V, N_first + N_SCORE_BLOCK);
		std::vector<uint32_t> Na_tested;
		for (uint32_t v = N_first; v < N_end; v++) {
			// A variant without allele 2 in any sample is not tested.  Dosage
			// data have no frequency records (all 0): there an all-zero
			// row is what marks a variant without values.
			if (X_io->Na_data && Xa_maf[v].R_allMaf == 0.0) continue;
			Xa_res[v].B_tested = true;
			if (X_src.Na_col[v] < 0) (X_io->Xa_vrt[v].N_chr > X_set.N_maxAutoChr ? N_sexChromosome : N_outside)++;
			Na_tested.push_back(v);
		}
		uint32_t N_tested = (uint32_t)Na_tested.size();
		parallelRanges(N_tested, 16, [&](uint32_t N_b, uint32_t N_e, int) {
			for (uint32_t k = N_b; k < N_e; k++)
				_fillVariant(X_src, Na_keptRow, Na_tested[k], Ra_rows[k], Xa_res[Na_tested[k]]);
		});
		scoreVariantBlock(X_null, X_rot, Ra_rows, N_tested, Xa_blockOut.data());
		for (uint32_t k = 0; k < N_tested; k++) Xa_res[Na_tested[k]].X_score = Xa_blockOut[k];
		if (X_set.B_lrt && !std::isnan(R_lrtLogL0))
			for (uint32_t k = 0; k < N_tested; k++) {
				VariantResult& X_r = Xa_res[Na_tested[k]];
				variantLrt(Ra_X, N_fixed, Ra_rows[k], X_y0, Ra_K, _rotation(), X_eigen->Ra_model, X_set.X_model,
				           R_lrtLogL0, X_r.R_lrtStat, X_r.R_lrtPval);
			}
		logPrint(0, S_func, "%d/%d variants tested...\r", (int)N_end, (int)V);
	}
	deallocMatrix(Ra_rows, N_SCORE_BLOCK, true);
	releaseScoreRotation(X_rot, N_kept);

	uint32_t N_omitted = 0;
	for (uint32_t v = 0; v < V; v++) {
		if (!_inRange(X_set, Xa_res[v])) {
			N_omitted++;
			continue;
		}
		_writeRow(*X_out, X_set, X_io->Xa_vrt[v], Xa_res[v]);
	}
	X_out.reset();
	if (N_outside)
		LOGNOTE(S_func, "[%d] variants lie outside --cormaf: the value matrix holds none of their values, so their "
		                "statistics are NA\n",
		        (int)N_outside);
	if (N_sexChromosome)
		LOGNOTE(S_func, "[%u] variants beyond the autosomes (X, Y, XY, MT) are not tested, whatever --cormaf: the score "
		                "test counts every call as two copies of a diploid autosome, and it has no X-chromosome model "
		                "(a male's one X, the X kinship) such as the gene tests use, so their statistics are NA\n",
		        N_sexChromosome);
	if (N_omitted) LOGNOTE(S_func, "[%d] results were omitted by p-value filtering\n", (int)N_omitted);
	logPrint(1, S_func, "[%d] variants tested, [%s] taken\n", (int)V, X_timer.getReadable());
	if (X_set.B_adjust) {
		std::vector<double> Ra_rao(V, R_NAN);
		for (uint32_t v = 0; v < V; v++) Ra_rao[v] = Xa_res[v].X_score.R_stat;
		MultipleTestTableSettings X_mt;
		X_mt.B_annot = X_set.B_annot;
		multcomp(X_io, Ra_rao, "scoretest.adjust.res", X_mt);
	}
}

double polygenicMlLogL(double** Ra_X, uint32_t N_fixed, const cVector& X_y, double** Ra_K, const EigenRotation& X_U,
                       const double* Ra_lambda, const NullModelSettings& X_set) {
	uint32_t n = X_y.size();
	if (n <= N_fixed + 1) return R_NAN;
	// A singular design would halt the model: it has no likelihood to compare.
	if (!fitIndependent(X_y.get(), Ra_X, n, N_fixed, false).ok()) return R_NAN;
	NullModelSettings X_ml;
	X_ml.X_fit          = X_set.X_fit;
	X_ml.X_fit.B_reml   = false;
	X_ml.B_noSpectral   = X_set.B_noSpectral;
	std::vector<uint8_t> Ba_mask(n, 0);
	cEmAiAnalysisV2      X_fit(nullptr, Ra_X, N_fixed, n, X_y, Ra_K, n, Ba_mask.data(), X_U, Ra_lambda, X_ml);
	X_fit.setSilent(true);
	X_fit.run();
	// A fit without a polygenic part records logL 0: its likelihood is that
	// of least squares, with sig2 = RSS / n under ML.
	const double* Ra_est = X_fit.getEstimate(0);
	if (Ra_est[1] == 0.0) return -0.5 * n * (std::log(2.0 * M_PI * Ra_est[0]) + 1.0);
	return Ra_est[2];
}

void variantLrt(double** Ra_X, uint32_t N_fixed, const double* Ra_x, const cVector& X_y, double** Ra_K,
                const EigenRotation& X_U, const double* Ra_lambda, const NullModelSettings& X_set, double R_logL0,
                double& R_stat, double& R_pval) {
	R_stat = R_pval = R_NAN;
	if (std::isnan(R_logL0)) return;
	uint32_t n    = X_y.size();
	double** Ra_W = _sseMatrix(N_fixed + 1, n);
	for (uint32_t k = 0; k < N_fixed; k++) std::copy(Ra_X[k], Ra_X[k] + n, Ra_W[k]);
	std::copy(Ra_x, Ra_x + n, Ra_W[N_fixed]);
	double R_logL1 = polygenicMlLogL(Ra_W, N_fixed + 1, X_y, Ra_K, X_U, Ra_lambda, X_set);
	deallocMatrix(Ra_W, N_fixed + 1, true);
	if (!std::isnan(R_logL1)) lrtPval(R_logL0, R_logL1, &R_stat, &R_pval, 1.0);
}

NullModelView nullModelView(const cTestScoreAnalysis& X_score) {
	NullModelView    X_view;
	cEmAiAnalysisV2* X_model = X_score.getNullModel();
	if (!X_model) halt("nullModelView", FAIL_FIT_NULLMODEL);
	X_view.Na_sample  = X_score.getKeptRows();
	X_view.X_eigen    = X_score.getEigen();
	uint32_t N_sample = X_model->sizeSample();
	uint32_t N_record = estimateRecordLength(X_model->sizeFixed());
	for (uint32_t j = 0; j < X_model->sizePheno(); j++) {
		if (X_model->failed(j)) halt("nullModelView", FAIL_FIT_NULLMODEL);
		NullModelView::Phenotype X_pheno;
		const double*            Ra_est = X_model->getEstimate(j);
		X_pheno.Ra_estimate.assign(Ra_est, Ra_est + N_record);
		X_pheno.Ra_fixed.assign(X_model->getFixedFit(j), X_model->getFixedFit(j) + N_sample);
		X_pheno.Ra_blup.assign(X_model->getBlup(j), X_model->getBlup(j) + N_sample);
		X_pheno.B_failed = false;
		X_view.Xa_pheno.push_back(std::move(X_pheno));
	}
	return X_view;
}
