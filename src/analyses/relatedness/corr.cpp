// Empirical relatedness: R_ij = sum_k z_ik z_jk / N_ij over the variants of
// the relatedness selection, z the standardised genotypes (0 where missing)
// and N_ij the number of selected variants observed in both samples; the
// diagonal is then replaced by 1 + the mean inbreeding-type term of each
// sample over its observed variants of the same selection.
#include "analyses/relatedness/corr.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "analyses/relatedness/pair_kernels.h"
#include "analyses/relatedness/pedigree_agreement.h"
#include "analyses/relatedness/ppp.h"
#include "analyses/relatedness/relatedness_kernels.h"
#include "analyses/relatedness/twin_calls.h"
#include "frame/common.h"
#include "dataset/dataset.h"
#include "dataset/hemizygous.h"
#include "dev/buffers.h"
#include "frame/exporter.h"
#include "frame/option.h"
#include "linalg/matrices/idt.h"
#include "linalg/matrices/std.h"
#include "utils/chromosome.h"
#include "frame/timer.h"
#include "frame/worker.h"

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

cCorrAnalysis::cCorrAnalysis(cIO* X_io, cPPPAnalysisV2* X_ppp, const SampleValues& X_values)
    : cRelatednessSource(X_io), X_ppp(X_ppp), X_values(X_values) {
	_setRows();
	if (OPT.isAssigned("dosage"))
		logPrint(1, "cCorrAnalysis",
		         OPT.B_corpearson ? "Dosage input is analysed without relatedness: no Pearson's correlation is "
		                            "computed, the identity is used as the sample relatedness\n"
		                          : "Empirical sample relatedness matrix with dosage will be computed\n");
	// The matrix and the pair counts are allocated untouched: run() writes
	// every cell on the pool, so that no page of them is cleared or first
	// touched by the calling thread alone.
	if (X_io->N_variant && !OPT.B_indep) {
		X_matrix.reset(new cStdMatrix(N_order, N_order, _sseMatrix(N_order, N_order)));
		X_counts = cPairCounts(N_order);
	} else
		X_matrix.reset(new cIdtMatrix(N_order));
}

cCorrAnalysis::~cCorrAnalysis() {}

double** cCorrAnalysis::getMatrixData() const { return isIdentity() ? nullptr : X_matrix->getRowArray(); }

std::string cCorrAnalysis::describe() const {
	if (!S_file.empty()) return "Sample relatedness matrix file [" + S_file + "]";
	return std::string("Empirical sample relatedness matrix [") + exportName() + "]";
}

namespace {

// The pairs of samples whose cell exceeds a diagonal of theirs (beyond the
// geometric mean of the two): each such 2 x 2 block has a negative
// eigenvalue, which no covariance has.  MZ twins, and a sample genotyped
// twice, give an estimate such pairs at any number of variants: their
// calls are the same, and the cell and the two diagonals (1 + F) weigh them
// differently.  So does the sampling noise of few variants between
// relatives (a parent and child who share rare variants), which more
// variants mend.  Only the pairs that are one genome by their own evidence,
// declared MZ twins or calls that agree as MZ twins' do (callsAgreeAsMz),
// are counted: the others are the noise of few variants.
struct PairsBeyondDiagonals {
	uint32_t N_pairs = 0;
	double   R_share = 0.0; // the share of the eigenvector on their samples
	uint32_t N_a = 0, N_b = 0; // the rows of the pair that holds most of it
	bool     B_declared = false; // that pair declared MZ twins
	PairCalls X_calls;           // that pair's calls
};

// Autosomal variants: a male's X call, coded 0/2, would break a male pair's
// heterozygous agreement nowhere, and make a female pair's count differ.
std::vector<uint8_t> _autosomalVariants(const cIO* X_io) {
	std::vector<uint8_t> Ba(X_io->N_variant, 0);
	for (uint32_t v = 0; v < X_io->N_variant && v < X_io->Xa_vrt.size(); v++) {
		const int32_t N_chr = X_io->Xa_vrt[v].N_chr;
		Ba[v] = !isChrX(N_chr) && !isHemizygousInMales(N_chr);
	}
	return Ba;
}

PairsBeyondDiagonals _pairsBeyondDiagonals(double** R, const cIO* X_io, const std::vector<uint32_t>& Na_rowSample,
                                           const IndefiniteShape& X) {
	PairsBeyondDiagonals X_p;
	const uint32_t       n = (uint32_t)Na_rowSample.size();
	std::vector<int32_t> Na_rowOf;
	for (uint32_t r = 0; r < n; r++) {
		if (Na_rowSample[r] >= Na_rowOf.size()) Na_rowOf.resize(Na_rowSample[r] + 1, -1);
		Na_rowOf[Na_rowSample[r]] = (int32_t)r;
	}
	// The eigenvector's weight on each row, and the rows it covers.
	std::vector<double> Ra_weight(n, 0.0);
	std::vector<uint8_t> Ba_in(n, 0);
	double               R_sq = 0.0;
	for (size_t k = 0; k < X.Ra_u.size(); k++) {
		if (X.Na_sample[k] >= Na_rowOf.size() || Na_rowOf[X.Na_sample[k]] < 0) continue;
		const uint32_t r = (uint32_t)Na_rowOf[X.Na_sample[k]];
		Ra_weight[r] = X.Ra_u[k] * X.Ra_u[k];
		Ba_in[r]     = 1;
		R_sq += Ra_weight[r];
	}
	if (!(R_sq > 0.0)) return X_p;
	std::vector<uint8_t>       Ba_autosome;
	const bool                 B_calls = X_io->Na_data != nullptr;
	if (B_calls) Ba_autosome = _autosomalVariants(X_io);
	std::vector<uint8_t> Ba_paired(n, 0);
	double               R_best = -1.0;
	for (uint32_t i = 0; i < n; i++) {
		if (!Ba_in[i] || !(R[i][i] > 0.0)) continue;
		for (uint32_t j = 0; j < i; j++) {
			if (!Ba_in[j] || !(R[j][j] > 0.0) || !(R[i][j] > 0.0) || !(R[i][j] * R[i][j] > R[i][i] * R[j][j])) continue;
			const SampleRecord* a = X_io->Xa_sample[Na_rowSample[j]];
			const SampleRecord* b = X_io->Xa_sample[Na_rowSample[i]];
			const bool B_declared = a->N_twinIdx > 0 && a->N_twinIdx == b->N_twinIdx;
			PairCalls  X_calls;
			if (B_calls)
				X_calls = pairCalls(X_io->Na_data[Na_rowSample[j]], X_io->Na_data[Na_rowSample[i]], Ba_autosome.data(),
				                    X_io->N_variant);
			if (!B_declared && !callsAgreeAsMz(X_calls)) continue;
			X_p.N_pairs++;
			Ba_paired[i] = Ba_paired[j] = 1;
			if (Ra_weight[i] + Ra_weight[j] > R_best) {
				R_best = Ra_weight[i] + Ra_weight[j], X_p.N_a = j, X_p.N_b = i;
				X_p.B_declared = B_declared, X_p.X_calls = X_calls;
			}
		}
	}
	for (uint32_t r = 0; r < n; r++)
		if (Ba_paired[r]) X_p.R_share += Ra_weight[r] / R_sq;
	return X_p;
}

} // namespace

// Negative eigenvalues that lie on pairs of samples that are one genome
// (MZ twins, a sample genotyped twice) and whose cell exceeds a diagonal
// come from those pairs, not from the noise of few variants; empty when
// they do not.
std::string cCorrAnalysis::_pairsBeyondDiagonalsCause(const IndefiniteShape& X) const {
	double** R = getMatrixData();
	if (!R || X.Ra_u.empty()) return std::string();
	const PairsBeyondDiagonals X_p = _pairsBeyondDiagonals(R, X_io, Na_rowSample, X);
	if (!X_p.N_pairs || X_p.R_share < 0.5) return std::string();
	const SampleRecord* a = X_io->Xa_sample[Na_rowSample[X_p.N_a]];
	const SampleRecord* b = X_io->Xa_sample[Na_rowSample[X_p.N_b]];
	const std::string   S_evidence =
        X_p.B_declared ? std::string(", declared MZ twins")
                       : strFormat(", whose calls agree as MZ twins' do: heterozygous both at [%u] of the [%u] "
                                   "variants where either is",
                                   X_p.X_calls.N_bothHet, X_p.X_calls.N_eitherHet);
	return strFormat(
	    "Its negative eigenvalues lie on pairs of samples whose cell exceeds a diagonal of theirs and who are one "
	    "genome ([%u] such pairs hold [%.3g] of the eigenvector of the smallest; [%s::%s] and [%s::%s]%s: cell "
	    "[%.6g], diagonals [%.6g] and [%.6g]), which no covariance has: MZ twins, and a sample genotyped twice, carry "
	    "the same genotypes, and %s their cell and their two diagonals (1 + F) from the same calls in different ways, "
	    "so that by sampling noise the cell lies above a diagonal in many such pairs, whatever the number of variants "
	    "(more variants do not mend it).  To avoid it, use --kinship with the MZ twins declared in the twin column "
	    "(the pedigree takes each MZ group as one individual), or leave one sample of each such pair out",
	    X_p.N_pairs, X_p.R_share, a->S_FID.c_str(), a->S_IID.c_str(), b->S_FID.c_str(), b->S_IID.c_str(),
	    S_evidence.c_str(), R[X_p.N_b][X_p.N_a], R[X_p.N_a][X_p.N_a], R[X_p.N_b][X_p.N_b],
	    S_file.empty() ? "this estimate computes" : "an estimate computes");
}

// A GRM whose missing calls make its cells rest on other variants pair by
// pair lies below 0 along the constant vector; cells of a few samples that
// fit no covariance lie below 0 on them; the sampling noise of too few
// variants spreads its negative eigenvalues over many samples.  A GRM of
// complete calls, or of missing calls taken as their variant's mean, is a
// product of one matrix of standardised genotypes: positive semi-definite.
std::string cCorrAnalysis::indefiniteRemedy(const IndefiniteShape& X) const {
	const std::string S_pairs = _pairsBeyondDiagonalsCause(X);
	if (!S_pairs.empty()) return S_pairs;
	const char* S_kinship = "or use --kinship in a study with a recorded pedigree";
	const char* S_filled =
	    "with each missing call taken as its variant's mean (plink2 --make-grm-bin meanimpute), or, where few "
	    "variants have missing calls, from the others alone (plink1.9 or plink2 --geno 0)";
	if (S_file.empty()) {
		std::string S_estimate = strFormat("It rests on [%u] variants for [%u] samples", N_estimateVariants, N_order);
		// Missing calls put it there however many variants the cells rest on.
		if (X.N_cause == IndefiniteShape::ALONG_CONSTANT)
			return S_estimate + strFormat(", and its negative eigenvalue lies along the constant vector ([%.3g] of "
			                              "its eigenvector), as missing calls put it (each cell rests on the "
			                              "variants both samples observe), which more variants do not mend.  To "
			                              "avoid it, give --cor a GRM of these samples made %s, which is positive "
			                              "semi-definite, %s",
			                              X.R_constant, S_filled, S_kinship);
		return S_estimate + strFormat(": each sample's own value (1 + F) is estimated apart from its products with "
		                              "the other samples, and with few variants for the samples the two do not fit a "
		                              "covariance.  More variants make that noise smaller: a wider --cormaf range takes "
		                              "more of them (rare ones, whose terms are the noisiest, help least, and in a small "
		                              "cohort a range that adds only rare ones may leave more negative eigenvalues, not "
		                              "fewer).  To avoid it, give --cor a GRM of these "
		                              "samples made as a product of standardised genotypes %s, which is positive "
		                              "semi-definite, %s",
		                              S_filled, S_kinship);
	}
	switch (X.N_cause) {
	case IndefiniteShape::ALONG_CONSTANT:
		return strFormat("Its negative eigenvalue lies along the constant vector ([%.3g] of its eigenvector): a GRM "
		                 "centred on about these samples' allele frequencies has the constant vector in its null "
		                 "space but for the missing calls, which make each cell rest on the variants that both its "
		                 "samples observe, and push that eigenvalue below 0.  To avoid it, "
		                 "make the GRM %s, which gives a positive semi-definite one, %s",
		                 X.R_constant, S_filled, S_kinship);
	case IndefiniteShape::FEW_SAMPLES:
		return "Its negative eigenvalue rests on a few samples (" + topSamples(X) +
		       "): their cells fit no covariance, as values that no pedigree gives relatives do (a relation given "
		       "wrong, cells edited or misplaced).  To avoid it, check those samples' cells, " + S_kinship;
	case IndefiniteShape::NOISE:
		return strFormat("Its negative eigenvalues are those of sampling noise (%s), as a relatedness estimated from "
		                 "too few variants for its [%u] samples has.  To avoid it, give one estimated from more "
		                 "variants (a GRM of complete calls, or made %s, is positive semi-definite), %s",
		                 X.N_negative > N_INDEFINITE_FEW_VALUES ? "many of them"
		                                                        : "spread over many samples, not along the constant "
		                                                          "vector",
		                 N_order, S_filled, S_kinship);
	default:
		return strFormat("To avoid it, give a GRM of complete calls, or one made %s (positive semi-definite), %s",
		                 S_filled, S_kinship);
	}
}

// The rows whose samples' allele frequencies standardise the genotypes.
std::vector<uint8_t> cCorrAnalysis::_frequencyRows() const {
	std::vector<uint8_t> Ba(N_order);
	for (uint32_t r = 0; r < N_order; r++) Ba[r] = pppContributes(X_io, Na_rowSample[r]) ? 1 : 0;
	return Ba;
}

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
	X_counts = cPairCounts();
}

uint64_t cCorrAnalysis::pairCount(uint32_t i, uint32_t j) const {
	uint64_t m = X_counts(i, j);
	return B_variantPairs ? kendallPairCount(m) : m;
}

void cCorrAnalysis::run() {
	const char* S_func = "run";
	_checkExportForms();
	// Dosage runs take the samples as independent (--indep is on): the
	// relatedness stays the identity, and no relatedness file is written.
	if (OPT.isAssigned("dosage")) {
		if (!isIdentity()) _makeIdentity();
		if (OPT.B_makecor)
			logPrint(1, S_func, "Dosage input has no empirical relatedness, --makecor writes no file\n");
		return;
	}
	// Under --indep the relatedness is the identity: no genotype is read,
	// and --makecor writes the identity.
	if (OPT.B_indep) {
		if (!isIdentity()) _makeIdentity();
		_export();
		if (OPT.B_founderonly) haltMsg(S_func, "Cannot perform subsequent analysis due to --founderonly");
		return;
	}
	X_io->getMAF();
	uint32_t N_sexChr = X_ppp->getExcludedSexChrCount();
	if (N_sexChr) LOGNOTE(S_func, "[%d] sex-chromosome variants are excluded from correlation analysis\n", (int)N_sexChr);
	N_estimateVariants = X_io->N_variant - X_ppp->getExcludedCount();
	_checkVariantCount(N_estimateVariants, N_sexChr);
	if (!X_io->Na_data) haltMsg(S_func, "SYSERR: Non-dosage data have NULL genotype!");
	if (OPT.B_verbose) _exportInclusion();
	eMethod X_method = method();
	// Refused combinations halt here, before any work is handed out.
	_checkMethodOptions(X_method);
	switch (X_method) {
	case METHOD_IBS: _ibs(); break;
	case METHOD_PEARSON:
		_pearson();
		_checkDefined("--corpearson");
		break;
	case METHOD_KTAU:
		_kendall();
		_checkDefined(OPT.B_ktau ? "--ktau" : "--empktau");
		break;
	case METHOD_MEDIAN:
		_median();
		_replaceDiagonal(true);
		break;
	default: {
		_product();
		// The other methods measure other things than twice the kinship
		// coefficient: only the product is held to the pedigree's scale, as
		// made from the frequencies of its founders.
		const std::vector<uint8_t> Ba_frequency = _frequencyRows();
		reportPedigreeAgreement(describe(),
		                        comparedWithPedigree(X_matrix->getRowArray(), X_io, Na_rowSample, &Ba_frequency), true);
		break;
	}
	}
	if (OPT.B_cordiag1) _diagonalToOne();
	_export();
	if (OPT.B_founderonly) haltMsg(S_func, "Cannot perform subsequent analysis due to --founderonly");
}

namespace {

// Why no variant of the N_left left is selected for the empirical relatedness.
std::string _noVariantReason(uint32_t N_left, uint32_t N_sexChr) {
	if (!N_left) return "the dataset has no variant left";
	if (N_sexChr == N_left)
		return strFormat("the [%d] variants left are all on the sex chromosomes, and it is estimated from autosomal "
		                 "variants alone",
		                 (int)N_left);
	const RangeValue& X_r = OPT.X_cormaf;
	return strFormat("none of the [%d] variants left is on an autosome with a minor allele frequency in the --cormaf "
	                 "range %c%g,%g%c",
	                 (int)N_left, X_r.B_lowIncl ? '[' : '(', X_r.R_low, X_r.R_high, X_r.B_highIncl ? ']' : ')') +
	       (N_sexChr ? strFormat(" ([%d] of them are on the sex chromosomes)", (int)N_sexChr) : "");
}

} // namespace

// Without a selected variant the relatedness the run asked for cannot be
// estimated: the identity in its place would turn a family study into one of
// unrelated samples (a heritability of exactly 0, anti-conservative family
// tests) without a word, so the run stops and says what to give instead.
void cCorrAnalysis::_checkVariantCount(uint32_t N_used, uint32_t N_sexChr) {
	const char* S_func   = "run";
	bool        B_noWarn = OPT.B_kinship || OPT.isAssigned("cor");
	if (N_used == 0)
		haltMsg(S_func,
		        "The empirical sample relatedness cannot be estimated: %s. Choose its variants with --cormaf (a "
		        "frequency range that takes common autosomal variants), or give the relatedness another way: "
		        "--kinship (from the pedigree), --cor (from a file) or --indep (the samples taken as unrelated)",
		        _noVariantReason(X_io->N_variant, N_sexChr).c_str());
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

namespace {

// The console line of the product, count and division steps: the first row
// number that is a multiple of 10 among the rows a piece finished, if any.
// Progress lines reach the console only when it is a terminal.
RowProgress _samplesProcessed(uint32_t n) {
	return [n](uint32_t N_before, uint32_t N_after) {
		uint32_t N_row = (N_before + 9) / 10 * 10;
		if (N_row < N_after) logPrint(0, "run", "[%d/%d] samples processed...\r", (int)N_row, (int)n);
	};
}

// The products run panel by panel over the variants; each row is complete
// only in the last panel, so the console follows the variants too.
void _variantsProcessed(uint32_t N_done, uint32_t N_col) {
	logPrint(0, "run", "[%d/%d] variants processed...\r", (int)N_done, (int)N_col);
}

} // namespace

void cCorrAnalysis::_product() {
	const uint32_t            N_col = X_values.N_column;
	std::vector<const float*> Ra_rows(N_order);
	for (uint32_t r = 0; r < N_order; r++) Ra_rows[r] = X_values.Ra_row[Na_rowSample[r]];
	_products(Ra_rows, N_col);
	cTimer                     X_timer;
	std::vector<const int8_t*> Na_geno = _genotypeRows();
	observedPairCounts(Na_geno.data(), N_order, X_values.Na_variant, N_col, X_counts, _samplesProcessed(N_order));
	logVerbose(1, "run", "[%s] Pair counts\n", X_timer.getReadable());
	X_timer.start();
	_divide();
	logVerbose(1, "run", "[%s] Division\n", X_timer.getReadable());
	if (OPT.B_verbose) _exportCounts();
	_replaceDiagonal(false);
}

void cCorrAnalysis::_products(const std::vector<const float*>& Ra_rows, uint32_t N_col) {
	cTimer X_timer;
	symmetricProducts(Ra_rows.data(), N_order, N_col, X_matrix->getRowArray(), _samplesProcessed(N_order),
	                  _variantsProcessed);
	logVerbose(1, "run", "[%s] Products of %d samples over %d variants\n", X_timer.getReadable(), (int)N_order,
	           (int)N_col);
}

// R_ij = products / N_ij, mirrored.  The rows go in blocks, the longest
// first; a block divides its cells (i, j), j <= i, and then writes their
// mirror images (j, i) column by column, so that the writes into the rows
// above stay on a few cache lines of each.  No two blocks write the same
// cell.  A pair that shares no observed variant has no estimate: a NaN would
// only fail later, far from its cause; such pairs are noted per block and
// reported after the pool is done, the first in row order.
void cCorrAnalysis::_divide() {
	const uint32_t        N_BLOCK = 64;
	double**              R       = X_matrix->getRowArray();
	const uint64_t        N_none  = UINT64_MAX;
	std::vector<uint64_t> Na_firstZero((N_order + N_BLOCK - 1) / N_BLOCK, N_none);
	RowProgress           F_progress = _samplesProcessed(N_order);
	cRowTally             X_tally(F_progress);
	rowsLongestFirst(N_order, N_BLOCK, [&](uint32_t N_b, uint32_t N_e, int) {
		uint64_t& N_first = Na_firstZero[N_b / N_BLOCK];
		for (uint32_t i = N_b; i < N_e; i++) {
			const uint32_t* Na_n = X_counts.row(i);
			for (uint32_t j = 0; j <= i; j++) {
				if (Na_n[j])
					R[i][j] = R[i][j] / (double)Na_n[j];
				else if (N_first == N_none)
					N_first = (uint64_t)i * N_order + j;
			}
		}
		for (uint32_t j = 0; j < N_e; j++)
			for (uint32_t i = std::max(N_b, j + 1); i < N_e; i++) R[j][i] = R[i][j];
		X_tally.add(N_e - N_b);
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

// R_ii = 1 + the mean (or, under --medcor, the lower median) of the terms
// over the sample's observed variants of the relatedness selection: the
// variants of its cells.  A diagonal over every variant would rest on other
// variants than the cells beside it (the rare ones, whose terms run far from
// their mean of 0, gave an identical twin 1.5 where his cell with his
// co-twin was 1.0), and the matrix would be indefinite for that alone.  The
// selection holds autosomal variants only: a male's X call coded 0/2 would
// inflate every male diagonal.  Under --medcor a sample without any term
// gets 1.
void cCorrAnalysis::_replaceDiagonal(bool B_median) {
	cTimer               X_timer;
	const uint32_t       V = X_io->N_variant;
	std::vector<double>  Ra_term(3 * (size_t)V);
	diagonalTermTable(X_ppp->getPPP(), V, Ra_term.data());
	const uint8_t* Ba_selected = X_ppp->getSelectionBytes();
	double**                         R = X_matrix->getRowArray();
	// Work rows are sized here: nothing is allocated inside the pool's jobs.
	std::vector<std::vector<double>> Ra_work(B_median ? parallelSlots() : 0, std::vector<double>(V ? V : 1));
	parallelRanges(N_order, 16, [&](uint32_t N_b, uint32_t N_e, int N_slot) {
		for (uint32_t r = N_b; r < N_e; r++) {
			const int8_t* Na_g   = X_io->Na_data[Na_rowSample[r]];
			uint32_t      N_term = 0;
			if (B_median) {
				double R_med =
				    diagonalTermMedian(Na_g, Ra_term.data(), Ba_selected, V, Ra_work[N_slot].data(), &N_term);
				R[r][r]      = 1.0 + (N_term ? R_med : 0.0);
				continue;
			}
			double R_sum = diagonalTermSum(Na_g, Ra_term.data(), Ba_selected, V, &N_term);
			if (N_term) R[r][r] = 1.0 + R_sum / (double)N_term;
		}
	});
	logPrint(1, "run", "Adjustment taken [%s]\n", X_timer.getReadable());
}

// A correlation is undefined for a sample whose values do not vary over the
// variants it observes, or for a pair that shares none: the matrix would be
// written and used with a whole row of NaN.
void cCorrAnalysis::_checkDefined(const char* S_option) const {
	double** R = X_matrix->getRowArray();
	for (uint32_t i = 0; i < N_order; i++) {
		const SampleRecord* a = X_io->Xa_sample[Na_rowSample[i]];
		if (std::isnan(R[i][i]))
			haltMsg("run",
			        "Sample [%s::%s] has the same genotype at every variant of the relatedness selection that it "
			        "observes, so its correlation (%s) with the other samples is undefined; remove the sample or "
			        "use another relatedness",
			        a->S_FID.c_str(), a->S_IID.c_str(), S_option);
		for (uint32_t j = 0; j < i; j++)
			if (std::isnan(R[i][j])) {
				const SampleRecord* b = X_io->Xa_sample[Na_rowSample[j]];
				haltMsg("run",
				        "Samples [%s::%s] and [%s::%s] have no variation in common over the relatedness selection, so "
				        "their correlation (%s) is undefined",
				        a->S_FID.c_str(), a->S_IID.c_str(), b->S_FID.c_str(), b->S_IID.c_str(), S_option);
			}
	}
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
		for (uint32_t j = 0; j <= i; j++) X_out->fmt("%llu\t", (unsigned long long)pairCount(i, j));
		X_out->put("\n");
	}
}
