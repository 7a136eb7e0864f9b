// Empirical relatedness: R_ij = sum_k z_ik z_jk / N_ij over the variants of
// the relatedness selection, z the standardised genotypes (0 where missing)
// and N_ij the number of selected variants observed in both samples; the
// diagonal is then replaced by 1 + the mean inbreeding-type term of each
// sample over its observed autosomal variants.
#include "analyses/corr.h"

#include <cmath>
#include <memory>

#include "analyses/ppp.h"
#include "analyses/relatedness_kernels.h"
#include "common.h"
#include "dataset/dataset.h"
#include "dev/buffers.h"
#include "exporter.h"
#include "option.h"
#include "utils/matrices/idt.h"
#include "utils/matrices/std.h"
#include "utils/timer.h"
#include "worker.h"

namespace {

// Turns --indep on for every later reader of the option.
void _assignIndep() {
	OPT.assign("indep", "1", true);
	OPT.B_indep = OPT.getRecord(OPT.findOption("indep")).X_value.N_val;
}

const char* _methodOption(cCorrAnalysis::eMethod X_method) {
	switch (X_method) {
	case cCorrAnalysis::METHOD_IBS: return "--ibs";
	case cCorrAnalysis::METHOD_PEARSON: return "--corpearson";
	case cCorrAnalysis::METHOD_KTAU: return OPT.B_ktau ? "--ktau" : "--empktau";
	case cCorrAnalysis::METHOD_MEDIAN: return "--medcor";
	default: return "";
	}
}

} // namespace

cCorrAnalysis::eMethod cCorrAnalysis::method() {
	if (OPT.B_ibs) return METHOD_IBS;
	if (OPT.B_corpearson) return METHOD_PEARSON;
	if (OPT.B_ktau || OPT.B_empktau) return METHOD_KTAU;
	if (OPT.B_medcor) return METHOD_MEDIAN;
	return METHOD_PRODUCT;
}

const char* cCorrAnalysis::exportName() {
	if (OPT.B_ibs) return "ibs.cor";
	if (OPT.B_medcor) return "empi.med.cor";
	if (OPT.B_ktau) return "ktau.cor";
	if (OPT.B_empktau) return "empi.ktau.cor";
	if (OPT.B_corpearson) return "pearson.cor";
	return "empi.cor";
}

cCorrAnalysis::cCorrAnalysis(cIO* X_io, cPPPAnalysisV2* X_ppp) : cRelatednessSource(X_io), X_ppp(X_ppp) {
	_setRows();
	X_io->getData();
	if (OPT.isAssigned("dosage"))
		logPrint(1, "cCorrAnalysis",
		         OPT.B_corpearson ? "Sample relatedness matrix with dosage will be computed using Pearson's "
		                            "correlation coefficient\n"
		                          : "Empirical sample relatedness matrix with dosage will be computed\n");
	if (X_io->N_variant && !OPT.B_indep) {
		X_matrix.reset(new cStdMatrix(N_order, N_order, 0.0));
		Na_count.assign((size_t)N_order * N_order, 0);
		Na_countRows.resize(N_order);
		for (uint32_t i = 0; i < N_order; i++) Na_countRows[i] = Na_count.data() + (size_t)i * N_order;
	} else
		X_matrix.reset(new cIdtMatrix(N_order));
}

cCorrAnalysis::~cCorrAnalysis() {}

double** cCorrAnalysis::getMatrixData() const { return isIdentity() ? nullptr : X_matrix->getRowArray(); }

bool cCorrAnalysis::isIdentity() const { return !X_matrix || X_matrix->kind() == MATRIX_IDT; }

// Row i is sample i, or under --founderonly the i-th founder in sample order.
void cCorrAnalysis::_setRows() {
	Na_rowSample.clear();
	for (uint32_t i = 0; i < X_io->N_sample; i++)
		if (!OPT.B_founderonly || (X_io->Na_isFounder && X_io->Na_isFounder[i])) Na_rowSample.push_back(i);
	N_order = (uint32_t)Na_rowSample.size();
}

void cCorrAnalysis::_makeIdentity() {
	X_matrix.reset(new cIdtMatrix(N_order));
	Na_count.clear();
	Na_countRows.clear();
}

void cCorrAnalysis::run() {
	const char* S_func = "run";
	// Dosage runs take the samples as independent (--indep is on): the
	// relatedness stays the identity, which --makecor still writes.
	if (OPT.isAssigned("dosage")) {
		if (!isIdentity()) _makeIdentity();
		_export();
		return;
	}
	X_io->getMAF();
	uint32_t N_sexChr = X_ppp->getExcludedSexChrCount();
	if (N_sexChr) LOGNOTE(S_func, "[%d] sex-chromosome variants are excluded from correlation analysis\n", (int)N_sexChr);
	uint32_t N_used = X_io->N_variant - X_ppp->getExcludedCount();
	bool     B_any  = _checkVariantCount(N_used);
	if (B_any && !OPT.B_indep && X_io->N_variant) {
		if (!X_io->Na_data) haltMsg(S_func, "SYSERR: Non-dosage data have NULL genotype!");
		if (OPT.B_verbose) _exportInclusion();
		eMethod X_method = method();
		// The other methods and the X-chromosome adjustment come with their
		// own kernels; refused before any work.
		if (X_method != METHOD_PRODUCT) halt(S_func, SYST_NULL_IMPLEMENT, _methodOption(X_method));
		if (OPT.B_x2) halt(S_func, SYST_NULL_IMPLEMENT, "--x2");
		_product();
		if (OPT.B_cordiag1) _diagonalToOne();
	} else if (!isIdentity())
		_makeIdentity();
	_export();
	if (OPT.B_founderonly) haltMsg(S_func, "Cannot perform subsequent analysis due to --founderonly");
}

// False when no variant is selected, after switching to the identity.
bool cCorrAnalysis::_checkVariantCount(uint32_t N_used) {
	const char* S_func   = "run";
	bool        B_noWarn = OPT.B_kinship || OPT.isAssigned("cor");
	if (N_used == 0) {
		if (!B_noWarn) {
			logPrint(1, S_func,
			         "Warning : There is no variant to available to calculate empirical correlation, the range of "
			         "--cormaf should be extended!\n");
			_assignIndep();
			_makeIdentity();
		}
		LOGWARN(S_func, "No variants available for correlation computation\n");
		return false;
	}
	if (N_used > 9999)
		logPrint(1, S_func, "Correlation computation with [%d] variants\n", (int)N_used);
	else if (OPT.B_ibs)
		LOGWARN(S_func,
		        "Too small number of variants will be incorporated to IBS estimation, it is recommended to extend "
		        "the range of --cormaf (%d variants included)\n",
		        (int)N_used);
	else if (!B_noWarn)
		LOGWARN(S_func,
		        "Too small number of variants will be incorporated to empirical correlation estimation, it is "
		        "recommended to extend the range of --cormaf (%d variants included)\n",
		        (int)N_used);
	return true;
}

void cCorrAnalysis::_exportInclusion() const {
	std::unique_ptr<cExporter> X_out(createExporter("cor.inclusion.variant"));
	const MafRecord*           Xa_maf = X_io->getMAF();
	const double*              Ra_p   = X_ppp->getPPP();
	const uint8_t*             Ba_sel = X_ppp->getSelectionBytes();
	for (uint32_t j = 0; j < X_io->N_variant; j++)
		X_out->fmt("%s\t%g\t%g\t%d\n", X_io->Xa_vrt[j].S_name ? X_io->Xa_vrt[j].S_name : "", Xa_maf[j].R_founderMaf,
		           Ra_p[j], Ba_sel[j] ? 1 : 0);
}

// --- Default product ----------------------------------------------------------------

void cCorrAnalysis::_product() {
	float**                   Ra_all = X_io->getData();
	uint32_t                  N_col  = X_io->sizeDataColumn();
	std::vector<const float*> Ra_rows(N_order);
	for (uint32_t r = 0; r < N_order; r++) Ra_rows[r] = Ra_all[Na_rowSample[r]];
	_products(Ra_rows, N_col);
	cTimer X_timer;
	_counts(N_col);
	logVerbose(1, "run", "[%s] Pair counts\n", X_timer.getReadable());
	X_timer.start();
	_divide();
	logVerbose(1, "run", "[%s] Division\n", X_timer.getReadable());
	if (OPT.B_verbose) _exportCounts();
	_replaceDiagonal();
}

void cCorrAnalysis::_products(const std::vector<const float*>& Ra_rows, uint32_t N_col) {
	cTimer X_timer;
	symmetricProducts(Ra_rows.data(), N_order, N_col, X_matrix->getRowArray());
	logVerbose(1, "run", "[%s] Products of %d samples over %d variants\n", X_timer.getReadable(), (int)N_order,
	           (int)N_col);
}

// Pair counts over the standardised columns.  With few missing calls they
// are counted from the lists of samples missing each variant; otherwise a
// row whose sample misses a genotype gets an observation mask and pairs
// count the bits both masks hold.
void cCorrAnalysis::_counts(uint32_t N_col) {
	const uint32_t*                    Na_var = X_io->getDataVariants();
	std::vector<std::vector<uint32_t>> Na_missRows(N_col);
	std::vector<uint32_t>              Na_miss(N_order, 0);
	parallelRanges(N_col, 1024, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t r = 0; r < N_order; r++) {
			const int8_t* Na_g = X_io->Na_data[Na_rowSample[r]];
			for (uint32_t c = N_b; c < N_e; c++)
				if (Na_g[Na_var[c]] == -9) Na_missRows[c].push_back(r);
		}
	});
	double R_sparse = 0.0;
	for (const auto& Na_rows : Na_missRows) {
		R_sparse += 0.5 * (double)Na_rows.size() * (double)Na_rows.size();
		for (uint32_t r : Na_rows) Na_miss[r]++;
	}
	const uint32_t N_word   = (N_col + 63) / 64;
	uint32_t       N_masked = 0;
	for (uint32_t m : Na_miss) N_masked += m != 0;
	if (R_sparse <= 0.5 * (double)N_masked * N_masked * N_word) {
		pairCountsFromMissing(Na_missRows, Na_miss.data(), N_order, N_col, Na_countRows.data());
		return;
	}
	Na_missRows.clear();
	std::vector<cAlignedArray<uint64_t>> Xa_mask(N_order);
	std::vector<const uint64_t*>         Na_mask(N_order, nullptr);
	std::vector<uint32_t>                Na_bits(N_order, 0);
	parallelRanges(N_order, 16, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t r = N_b; r < N_e; r++) {
			if (!Na_miss[r]) continue;
			const int8_t*           Na_g = X_io->Na_data[Na_rowSample[r]];
			cAlignedArray<uint64_t> X_mask(N_word);
			for (uint32_t c = 0; c < N_col; c++)
				if (Na_g[Na_var[c]] != -9) X_mask[c / 64] |= (uint64_t)1 << (c % 64);
			Na_bits[r] = maskBitCount(X_mask.data(), N_word);
			Xa_mask[r] = std::move(X_mask);
			Na_mask[r] = Xa_mask[r].data();
		}
	});
	pairCounts(Na_mask.data(), Na_bits.data(), N_order, N_word, N_col, Na_countRows.data());
}

// R_ij = products / N_ij, mirrored.  A pair that shares no observed variant
// has no estimate: a NaN would only fail later, far from its cause.
void cCorrAnalysis::_divide() {
	double**              R = X_matrix->getRowArray();
	const uint64_t        N_none = UINT64_MAX;
	std::vector<uint64_t> Na_firstZero((N_order + 63) / 64, N_none);
	// A row's job writes (i, j) and the mirrored (j, i) for j <= i, cells no
	// other row writes.  Pairs without a count are noted per block of rows and
	// reported after the pool is done, the first in row order.
	parallelRanges(N_order, 64, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t i = N_b; i < N_e; i++)
			for (uint32_t j = 0; j <= i; j++) {
				uint32_t N = Na_countRows[i][j];
				if (!N) {
					uint64_t& N_first = Na_firstZero[N_b / 64];
					if (N_first == N_none) N_first = (uint64_t)i * N_order + j;
					continue;
				}
				R[i][j]            = R[i][j] / (double)N;
				R[j][i]            = R[i][j];
				Na_countRows[j][i] = N;
			}
	});
	for (uint64_t N_pair : Na_firstZero) {
		if (N_pair == N_none) continue;
		const SampleRecord* a = X_io->Xa_sample[Na_rowSample[N_pair / N_order]];
		const SampleRecord* b = X_io->Xa_sample[Na_rowSample[N_pair % N_order]];
		haltMsg("run",
		        "Samples [%s::%s] and [%s::%s] have no variant of the relatedness selection observed in both, so their "
		        "relatedness cannot be estimated",
		        a->S_FID.c_str(), a->S_IID.c_str(), b->S_FID.c_str(), b->S_IID.c_str());
	}
}

// R_ii = 1 + the mean term over the sample's observed autosomal variants,
// selected or not.  Variants beyond the autosomes are left out: their codes
// do not follow the autosomal model (a male's X call coded 0/2 would inflate
// every male diagonal).
void cCorrAnalysis::_replaceDiagonal() {
	cTimer               X_timer;
	const uint32_t       V = X_io->N_variant;
	std::vector<double>  Ra_term(3 * (size_t)V);
	std::vector<uint8_t> Ba_auto(V);
	diagonalTermTable(X_ppp->getPPP(), V, Ra_term.data());
	for (uint32_t j = 0; j < V; j++) Ba_auto[j] = X_io->Xa_vrt[j].N_chr <= OPT.N_maxAutoChr;
	double** R = X_matrix->getRowArray();
	parallelRanges(N_order, 16, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t r = N_b; r < N_e; r++) {
			uint32_t N_term = 0;
			double   R_sum  = diagonalTermSum(X_io->Na_data[Na_rowSample[r]], Ra_term.data(), Ba_auto.data(), V, &N_term);
			if (N_term) R[r][r] = 1.0 + R_sum / (double)N_term;
		}
	});
	logPrint(1, "run", "Adjustment taken [%s]\n", X_timer.getReadable());
}

void cCorrAnalysis::_diagonalToOne() {
	double** R = X_matrix->getRowArray();
	for (uint32_t i = 0; i < N_order; i++)
		if (R[i][i] < 1.0) R[i][i] = 1.0;
}

// "empi.corN": the lower triangle of the pair counts, never compressed.
void cCorrAnalysis::_exportCounts() const {
	std::unique_ptr<cExporter> X_out(createExporter("empi.corN", false, false, 0));
	for (uint32_t i = 0; i < N_order; i++) {
		for (uint32_t j = 0; j <= i; j++) X_out->fmt("%d\t", (int)Na_countRows[i][j]);
		X_out->put("\n");
	}
}
