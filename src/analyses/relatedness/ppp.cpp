// PPP coefficients and the standardisation of the value matrix.
//
// p_j = (s + 0.5) / (a + 1) over the contributing samples (founders, or all
// samples under --empiall), where s is the allele-2 count and a the number
// of alleles observed; on the X chromosome a male carries one allele and a
// female two, on the Y chromosome only males count.  sd_j = sqrt(m p (1-p))
// with m = 2 on autosomes and 1 on X and Y.  A male's genotype on X and Y
// counts as his single copy (dataset/hemizygous.h): PLINK's coded 2 is one
// copy and a heterozygous call is missing.
#include "analyses/relatedness/ppp.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "analyses/family/famstr.h"
#include "frame/common.h"
#include "dev/memmgr.h"
#include "dataset/dataset.h"
#include "dataset/hemizygous.h"
#include "frame/exporter.h"
#include "frame/option.h"
#include "frame/result.h"
#include "utils/chromosome.h"
#include "dataset/genorows.h"
#include "linalg/matrix_export.h"
#include "frame/worker.h"

namespace {

const char* S_UNIT  = "analyses/ppp";
const int   N_SLOTS = 3; // sex slots: 0 male, 1 female, 2 other

int _sexSlot(int8_t N_sex) { return N_sex == 1 ? 0 : N_sex == 2 ? 1 : 2; }

// Plain array of N doubles; a failing allocation halts with the system message.
double* _plainDoubles(const char* S_func, size_t N, bool B_zero) {
	double* Ra = B_zero ? new (std::nothrow) double[N ? N : 1]() : new (std::nothrow) double[N ? N : 1];
	if (!Ra)
		halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)(sizeof(double) * N), S_UNIT, __LINE__, strerror(ENOMEM));
	return Ra;
}

template <class T>
T* _alignedZero(const char* S_func, size_t N, int N_line) {
	size_t N_bytes = _checkedBytes(S_func, N, sizeof(T));
	T*     Xa      = (T*)_sseAlloc(S_func, N_bytes, S_UNIT, N_line);
	memset((void*)Xa, 0, sseBlockSize(N_bytes));
	return Xa;
}

// What one row kernel reads: the coefficients, the selection and the
// expected count of this sample for each variant kind.
struct RowContext {
	const double*  Ra_ppp;
	const double*  Ra_sd;
	const uint8_t* Na_kind;
	double         Ra_expected[3];
	uint32_t       N_variant;
	bool           B_male;
	double         z(uint32_t j, double R_val) const {
		return (R_val - Ra_expected[Na_kind[j]] * Ra_ppp[j]) / Ra_sd[j];
	}
	// The sample's code as counted at variant j: one copy for a male on X or Y.
	int8_t copies(uint32_t j, int8_t N_geno) const {
		return B_male && Na_kind[j] != cPPPAnalysisV2::KIND_AUTOSOME ? hemizygousCopies(N_geno) : N_geno;
	}
	void setSample(int8_t N_sex) {
		for (uint8_t k = 0; k < 3; k++) Ra_expected[k] = cPPPAnalysisV2::expectedCount(N_sex, k);
		B_male = N_sex == 1;
	}
};

// Genotype rows: column c receives variant Na_col[c]; a missing code (-9),
// or a male's heterozygous call on X or Y, gives 0.
void _genoRow(const RowContext& X, const int8_t* Na_geno, const uint32_t* Na_col, uint32_t N_col, float* Ra_out) {
	for (uint32_t c = 0; c < N_col; c++) {
		uint32_t j      = Na_col[c];
		int8_t   N_geno = X.copies(j, Na_geno[j]);
		Ra_out[c]       = N_geno == -9 ? 0.0f : (float)X.z(j, (double)N_geno);
	}
}
// Genotype rows of a dataset without missing genotypes.  Only a female or a
// sample of unknown sex can skip the missing test: a male's heterozygous X
// or Y call is missing.
void _genoRowFull(const RowContext& X, const int8_t* Na_geno, const uint32_t* Na_col, uint32_t N_col,
                  float* Ra_out) {
	if (X.B_male) return _genoRow(X, Na_geno, Na_col, N_col, Ra_out);
	for (uint32_t c = 0; c < N_col; c++) Ra_out[c] = (float)X.z(Na_col[c], (double)Na_geno[Na_col[c]]);
}
// Dosage rows, in place: every variant; a missing dosage (-9) stays -9.
void _dosageRow(const RowContext& X, float* Ra_row) {
	for (uint32_t j = 0; j < X.N_variant; j++)
		if (Ra_row[j] != -9.0f) Ra_row[j] = (float)X.z(j, (double)Ra_row[j]);
}
void _dosageRowFull(const RowContext& X, float* Ra_row) {
	for (uint32_t j = 0; j < X.N_variant; j++) Ra_row[j] = (float)X.z(j, (double)Ra_row[j]);
}

} // namespace

// --- Construction ------------------------------------------------------------------

cPPPAnalysisV2::cPPPAnalysisV2(cIO* X_io, cFamStrAnalysis* X_famStr, int N_flag, bool B_useMf)
	: cAnalysis(X_io), X_famStr(X_famStr), N_flag(N_flag), B_useMf(B_useMf) {
	if (OPT.B_founderonly && B_useMf) halt("cPPPAnalysisV2", CANT_EXCL_OPT, "--founderonly", "--usemf");
	if (_isDosage() && OPT.B_corpearson) {
		logPrint(1, "cPPPAnalysisV2", "--dosage with --corpearson, PPP does not required so pass\n");
		return;
	}
	_allocCoefficients();
}

cPPPAnalysisV2::~cPPPAnalysisV2() {
	deallocMatrix(Ra_value, N_valueRow, true);
	free(Na_selWord);
	free(Ba_selByte);
	free(Ra_sd);
	delete[] Ra_ppp;
	for (uint32_t i = 0; Ra_imputed && i < N_imputed; i++) delete[] Ra_imputed[i];
	delete[] Ra_imputed;
}

void cPPPAnalysisV2::_allocCoefficients() {
	uint32_t V = X_io->N_variant;
	Ra_ppp     = _plainDoubles("cPPPAnalysisV2", V, false);
	Ra_sd      = _alignedZero<double>("cPPPAnalysisV2", V, __LINE__);
}

// A dataset of dosages holds no genotype rows.
bool cPPPAnalysisV2::_isDosage() const { return !X_io->Na_data; }

cPPPAnalysisV2::eVariantKind cPPPAnalysisV2::variantKind(int32_t N_chr) {
	// X is the code after the autosomes; Y goes by its name.  The
	// pseudo-autosomal XY is diploid in both sexes and counts as an autosome.
	if (isChrX(N_chr)) return KIND_X;
	if (isHemizygousInMales(N_chr)) return KIND_Y;
	return KIND_AUTOSOME;
}

double cPPPAnalysisV2::expectedCount(int8_t N_sex, uint8_t N_kind) {
	if (N_kind == KIND_X) return N_sex == 1 ? 1.0 : 2.0;
	if (N_kind == KIND_Y) return N_sex == 1 ? 1.0 : 0.0;
	return 2.0;
}

const double* cPPPAnalysisV2::getImputedFounder(const std::string& S_IID) const {
	auto X_it = Xm_mfSlot.find(S_IID);
	return X_it == Xm_mfSlot.end() ? nullptr : Ra_imputed[X_it->second];
}

// --- run ----------------------------------------------------------------------------

void cPPPAnalysisV2::run() {
	_censusMissingFounders();
	if (!Ra_ppp) { // dosages under --corpearson need no coefficients
		X_io->getMAF();
		return;
	}
	Na_kind.resize(X_io->N_variant);
	for (uint32_t j = 0; j < X_io->N_variant; j++) Na_kind[j] = variantKind(X_io->Xa_vrt[j].N_chr);
	if (B_useMf) _imputeMissingFounders();
	noteMaleHeterozygousCalls(*X_io);
	bool B_flipsDone = X_io->B_mafComputed != 0;
	_doCalcPPP();
	const MafRecord* Xa_maf = X_io->getMAF();
	if (!B_flipsDone) _followFlips(Xa_maf);
	if (OPT.B_verbose) _exportTable();
	_select();
}

// A first frequency pass flips the variants whose founders carry allele 2
// more often (g -> 2 - g).  The coefficients were taken before it, so for a
// flipped variant p_j still describes the other allele: the standardised
// values would be centred at the wrong frequency.  Its complement is the
// smoothed frequency of the new allele 2 ((a - s + 0.5) / (a + 1)); the
// standard deviation is symmetric and stays.
void cPPPAnalysisV2::_followFlips(const MafRecord* Xa_maf) {
	for (uint32_t j = 0; j < X_io->N_variant; j++)
		if (Xa_maf[j].B_flipped) Ra_ppp[j] = 1.0 - Ra_ppp[j];
}

void cPPPAnalysisV2::_censusMissingFounders() {
	for (auto& X_pair : X_io->Xm_family)
		for (SampleRecord* Xp : X_pair.second.Xa_founder)
			if (Xp->B_removed != 0) Xm_missFounder.emplace(Xp->S_IID, Xp);
	logPrint(1, "run", "%d missing founders were found\n", (int)Xm_missFounder.size());
}

void cPPPAnalysisV2::_exportTable() const {
	cTableExporter X_table("ppp", "r", "PPP coefficient", true, 1, "PPP");
	for (uint32_t j = 0; j < X_io->N_variant; j++) X_table.writeVariant(tableVariant(X_io->Xa_vrt[j]), Ra_ppp[j]);
}

void cPPPAnalysisV2::_select() {
	const char* S_func = "run";
	uint32_t    V      = X_io->N_variant;
	Na_selWord         = _alignedZero<int32_t>(S_func, V, __LINE__);
	Ba_selByte         = _alignedZero<uint8_t>(S_func, V, __LINE__);
	for (uint32_t j = 0; j < V; j++) {
		Na_selWord[j] = -1;
		Ba_selByte[j] = 0xFF;
	}
	N_excluded = N_excludedSexChr = 0;
	for (uint32_t j = 0; j < V; j++) {
		int32_t N_chr = X_io->Xa_vrt[j].N_chr;
		if (isInRange(OPT.X_cormaf, Ra_ppp[j]) && N_chr <= OPT.N_maxAutoChr) continue;
		Na_selWord[j] = 0;
		Ba_selByte[j] = 0;
		N_excluded++;
		if (N_chr > OPT.N_maxAutoChr) N_excludedSexChr++;
	}
}

// --- Coefficients ---------------------------------------------------------------------

bool pppContributes(const cIO* X_io, uint32_t i) {
	return OPT.B_empiall || (X_io->Na_isFounder && X_io->Na_isFounder[i]);
}

// The allele-2 counts and observed genotypes of the contributing samples,
// per variant and sex slot.  Genotype rows are counted by the dataset's
// column counter; integer sums are exact in a double, in any order.
void cPPPAnalysisV2::_sumSamples(uint32_t* Na_cnt, double* Ra_sum) {
	const uint32_t V        = X_io->N_variant;
	const bool     B_full   = X_io->B_fullGeno != 0;
	float**        Ra_dos   = _isDosage() ? X_io->Ra_dosage : nullptr;
	if (_isDosage() && !Ra_dos) haltMsg("_doCalcPPP", "SYSERR: Dosage dataset without dosage matrix!");
	std::vector<uint32_t> Na_rows[N_SLOTS];
	for (uint32_t i = 0; i < X_io->N_sample; i++)
		if (pppContributes(X_io, i)) Na_rows[_sexSlot(X_io->Xa_sample[i]->N_sex)].push_back(i);
	for (int N_slot = 0; N_slot < N_SLOTS; N_slot++) {
		const std::vector<uint32_t>& Na_row = Na_rows[N_slot];
		uint32_t*                    Na_c   = Na_cnt + (size_t)N_slot * V;
		double*                      Ra_s   = Ra_sum + (size_t)N_slot * V;
		if (!Ra_dos) {
			GenoColumnCounts X_cnt(V);
			countGenoColumns(X_io->Na_data, Na_row.data(), Na_row.size(), 0, V, X_cnt);
			for (uint32_t j = 0; j < V; j++) {
				Ra_s[j] = (double)(X_cnt.Na_one[j] + 2 * X_cnt.Na_two[j]);
				Na_c[j] = (uint32_t)Na_row.size() - X_cnt.Na_miss[j];
			}
			if (N_slot == 0) _sumMalesHemizygous(Na_row, Na_c, Ra_s);
			continue;
		}
		for (uint32_t i : Na_row) {
			const float* Ra_row = Ra_dos[i];
			for (uint32_t j = 0; j < V; j++) {
				if (!B_full && Ra_row[j] == -9.0f) continue;
				Ra_s[j] += (double)Ra_row[j];
				Na_c[j]++;
			}
		}
	}
	logPrint(1, "_doCalcPPP", "Sample-wise sum calculated\n");
}

// The male slot's sums at X and Y variants, recounted with one copy per male.
void cPPPAnalysisV2::_sumMalesHemizygous(const std::vector<uint32_t>& Na_row, uint32_t* Na_cnt, double* Ra_sum) const {
	for (uint32_t j = 0; j < X_io->N_variant; j++) {
		if (Na_kind[j] == KIND_AUTOSOME) continue;
		uint32_t N_count = 0, N_copies = 0;
		for (uint32_t i : Na_row) {
			int8_t N_geno = hemizygousCopies(X_io->Na_data[i][j]);
			if (N_geno == -9) continue;
			N_copies += (uint32_t)N_geno;
			N_count++;
		}
		Na_cnt[j] = N_count;
		Ra_sum[j] = (double)N_copies;
	}
}

void cPPPAnalysisV2::_doCalcPPP() {
	const char*    S_func = "_doCalcPPP";
	const uint32_t V      = X_io->N_variant;
	uint32_t*      Na_cnt = _alignedZero<uint32_t>(S_func, (size_t)N_SLOTS * V, __LINE__);
	double*        Ra_sum = _alignedZero<double>(S_func, (size_t)N_SLOTS * V, __LINE__);
	_sumSamples(Na_cnt, Ra_sum);
	for (uint32_t j = 0; j < V; j++) {
		double S0 = Ra_sum[j], S1 = Ra_sum[V + j], S2 = Ra_sum[2 * (size_t)V + j];
		double N0 = Na_cnt[j], N1 = Na_cnt[V + j], N2 = Na_cnt[2 * (size_t)V + j];
		double s, a, m;
		switch (Na_kind[j]) {
		case KIND_X: s = S0 + S1, a = N0 + 2.0 * N1, m = 1.0; break;
		case KIND_Y: s = S0, a = N0, m = 1.0; break;
		default: s = S0 + S1 + S2, a = 2.0 * (N0 + N1 + N2), m = 2.0; break;
		}
		double R_es = 0.0, R_ea = 0.0;
		if (B_useMf) _missingFounderTerms(j, R_es, R_ea);
		Ra_ppp[j] = (s + 0.5 + R_es) / (a + 1.0 + R_ea);
		Ra_sd[j]  = sqrt(m * Ra_ppp[j] * (1.0 - Ra_ppp[j]));
		if (j % 1000 == 0) logPrint(0, S_func, "%d/%d PPPs were processed\r", (int)j, (int)V);
	}
	logPrint(1, S_func, "%d/%d PPPs were processed\n", (int)V, (int)V);
	free(Na_cnt);
	free(Ra_sum);
	logPrint(1, S_func, "cPPPanalysis complete\n");
}

// --- Standardisation ------------------------------------------------------------------

void cPPPAnalysisV2::normalizeRow(uint32_t N_row, float* Ra_row, const uint32_t* Na_variant,
                                  uint32_t N_column) const {
	const SampleRecord* Xp = X_io->Xa_sample[N_row];
	RowContext          X{Ra_ppp, Ra_sd, Na_kind.data(), {0, 0, 0}, X_io->N_variant, false};
	X.setSample(Xp->N_sex);
	const bool B_full = X_io->B_fullGeno != 0;
	if (_isDosage()) {
		if (B_full) _dosageRowFull(X, Ra_row);
		else _dosageRow(X, Ra_row);
	} else {
		if (B_full) _genoRowFull(X, X_io->Na_data[N_row], Na_variant, N_column, Ra_row);
		else _genoRow(X, X_io->Na_data[N_row], Na_variant, N_column, Ra_row);
	}
}

float cPPPAnalysisV2::standardisedGenotype(int8_t N_geno, int8_t N_sex, uint8_t N_kind, double R_p, double R_sd) {
	const uint32_t N_column = 0;
	RowContext     X{&R_p, &R_sd, &N_kind, {0, 0, 0}, 1, false};
	X.setSample(N_sex);
	float R_out = 0.0f;
	_genoRow(X, &N_geno, &N_column, 1, &R_out);
	return R_out;
}

float cPPPAnalysisV2::standardisedValue(double R_x, int8_t N_sex, uint8_t N_kind, double R_p, double R_sd) {
	const uint32_t N_column = 0;
	RowContext     X{&R_p, &R_sd, &N_kind, {0, 0, 0}, 1, false};
	X.setSample(N_sex);
	double R_copies = X.B_male && N_kind != KIND_AUTOSOME ? R_x / 2.0 : R_x;
	return (float)X.z(N_column, R_copies);
}

double cPPPAnalysisV2::standardisedImputed(uint32_t N_row, uint32_t N_variant, double R_x) const {
	return standardisedValue(R_x, X_io->Xa_sample[N_row]->N_sex, Na_kind[N_variant], Ra_ppp[N_variant],
	                         Ra_sd[N_variant]);
}

void cPPPAnalysisV2::releaseStandardisedValues() {
	deallocMatrix(Ra_value, N_valueRow, true);
	Ra_value   = nullptr;
	N_valueRow = 0;
}

SampleValues cPPPAnalysisV2::standardisedValues() {
	if (!Ra_value) _buildValues();
	// Never null, even without a column: a null list would stand for one
	// column per variant.
	static const uint32_t N_noColumn = 0;
	const uint32_t*       Na_col     = Na_valueVariant.empty() ? &N_noColumn : Na_valueVariant.data();
	return SampleValues(Ra_value, (uint32_t)Na_valueVariant.size(), Na_col,
	                    [this](uint32_t N_row, uint32_t N_variant, double R_x) {
		                    return standardisedImputed(N_row, N_variant, R_x);
	                    });
}

// Only the selected variants get a column: every other one would be a column
// of zeros, and n x V floats of them can exceed the memory of a large dataset.
void cPPPAnalysisV2::_buildValues() {
	const char* S_func = "standardisedValues";
	if (!Ba_selByte) haltMsg(S_func, "SYSERR: PPP analysis required priorly!");
	// A dosage dataset's values are its own dosages, which it keeps itself.
	if (_isDosage()) haltMsg(S_func, "SYSERR: Dosage dataset has no standardised genotypes!");
	std::vector<uint32_t> Na_col;
	for (uint32_t j = 0; j < X_io->N_variant; j++)
		if (Ba_selByte[j]) Na_col.push_back(j);
	const uint32_t N_col      = (uint32_t)Na_col.size();
	const uint32_t N          = X_io->N_sample;
	size_t         N_rowBytes = sseBlockSize(_checkedBytes(S_func, N_col ? N_col : 1, sizeof(float)));
	float**        Ra_rows    = (float**)_rowArray(S_func, N, S_UNIT, __LINE__);
	for (uint32_t i = 0; i < N; i++) Ra_rows[i] = (float*)_sseAlloc(S_func, N_rowBytes, S_UNIT, __LINE__);
	// The standardisation writes every column of a row; only the padding
	// after the last is cleared here.  Both run on the pool, so the pages of
	// the rows are first touched there rather than one after the other here.
	const size_t N_used = sizeof(float) * N_col;
	parallelRanges(N, 256, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t i = N_b; i < N_e; i++) memset((char*)Ra_rows[i] + N_used, 0, N_rowBytes - N_used);
	});
	// Kept before the standardisation so that the rows are released with
	// this object whatever happens next.
	Ra_value        = Ra_rows;
	N_valueRow      = N;
	Na_valueVariant = std::move(Na_col);
	normalize(Ra_value, Na_valueVariant.data(), N_col);
}

void cPPPAnalysisV2::normalize(float** Ra_data, const uint32_t* Na_variant, uint32_t N_column) {
	const char* S_func = "normalize";
	if (!Ra_ppp || !Ba_selByte) haltMsg(S_func, "SYSERR: PPP coefficients are not computed!");
	const uint32_t N = X_io->N_sample;
	// Rows are standardised independently, so the split over the pool changes
	// no value; a few pieces per thread even out threads slowed by other work.
	parallelRanges(N, poolGrain(N, 1, 4), [&](uint32_t N_first, uint32_t N_end, int) {
		for (uint32_t i = N_first; i < N_end; i++) {
			normalizeRow(i, Ra_data[i], Na_variant, N_column);
			if (i % 100 == 0) logPrint(0, S_func, "%d/%d samples were normalized\r", (int)i, (int)N);
		}
	});
	logPrint(1, S_func, "%d/%d samples were normalized\n", (int)N, (int)N);
	if (OPT.B_makenrm) _exportNrm(Ra_data, Na_variant, N_column);
}

// "nrm": every variant of every sample, 0 for the variants the rows leave out.
void cPPPAnalysisV2::_exportNrm(float** Ra_data, const uint32_t* Na_variant, uint32_t N_column) const {
	const uint32_t N = X_io->N_sample, V = X_io->N_variant;
	if (_isDosage()) {
		exportMatrix("nrm", Ra_data, N, V, nullptr, nullptr, 20, nullptr);
		return;
	}
	LOGOUTPUT("exportMatrix", "Export matrix [%s.%s] [%d * %d]\n", outputSettings().S_prefix.c_str(), "nrm", (int)N,
	          (int)V);
	std::unique_ptr<cExporter> H_out(createExporter("nrm"));
	std::vector<float>         Ra_full(V);
	for (uint32_t i = 0; i < N; i++) {
		std::fill(Ra_full.begin(), Ra_full.end(), 0.0f);
		for (uint32_t c = 0; c < N_column; c++) Ra_full[Na_variant[c]] = Ra_data[i][c];
		for (uint32_t j = 0; j < V; j++) H_out->fmt("%.20e\t", (double)Ra_full[j]);
		H_out->put("\n");
	}
}

// --- Missing founders (reached by no command-line option) --------------------------

bool cPPPAnalysisV2::_valueAt(const SampleRecord* Xp, uint32_t N_vrt, double& R_val) const {
	if (!Xp || Xp->N_idx < 0) return false;
	if (_isDosage()) {
		float** Ra_dos = X_io->Ra_dosage;
		if (!Ra_dos || Ra_dos[Xp->N_idx][N_vrt] == -9.0f) return false;
		R_val = Ra_dos[Xp->N_idx][N_vrt];
		return true;
	}
	int8_t N_geno = X_io->Na_data[Xp->N_idx][N_vrt];
	if (N_geno == -9) return false;
	R_val = N_geno;
	return true;
}

void cPPPAnalysisV2::_imputeMissingFounders() {
	const char* S_func  = "run";
	uint32_t    N_count = (uint32_t)Xm_missFounder.size();
	Ra_imputed          = new (std::nothrow) double*[N_count ? N_count : 1]();
	if (!Ra_imputed)
		halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)(sizeof(double*) * N_count), S_UNIT, __LINE__,
		     strerror(ENOMEM));
	logPrint(1, S_func, "--usemf assigned, performing imputation of missing founders...\n");
	for (auto& X_pair : Xm_missFounder) {
		uint32_t N_slot     = N_imputed;
		Ra_imputed[N_slot] = _plainDoubles(S_func, X_io->N_variant, true);
		N_imputed++;
		_doImpute(X_pair.second, N_slot);
		Xm_mfSlot[X_pair.first] = N_slot;
		logPrint(0, S_func, "%d/%d missing founders imputed\r", (int)N_slot + 1, (int)N_count);
	}
	LOGNOTE(S_func, "[%d] missing founders imputed\n", (int)N_imputed);
	if (N_imputed != N_count)
		halt(S_func, SYST_INVL_EXPCOUNT, "# of imputed samples", (int)N_imputed, "# of missing founders", (int)N_count);
}

void cPPPAnalysisV2::_doImpute(SampleRecord* Xp_founder, uint32_t N_slot) {
	if (Xp_founder->B_removed == 0) halt("_doImpute", SYST_INVL_MISSFOUNDER, Xp_founder->S_FID, Xp_founder->S_IID);
	std::vector<const NuclearFamily*> Xa_fam;
	for (const auto& X_pair : X_famStr->getNuclearFamilyMap())
		if (X_pair.second.Xp_father == Xp_founder || X_pair.second.Xp_mother == Xp_founder)
			Xa_fam.push_back(&X_pair.second);
	double* Ra_row = Ra_imputed[N_slot];
	for (uint32_t j = 0; j < X_io->N_variant; j++) {
		double   R_sum   = 0.0;
		uint32_t N_count = 0;
		_inferGeno(j, Xp_founder, Xa_fam, R_sum, N_count);
		Ra_row[j] = N_count ? R_sum / N_count : -9.0;
	}
}

// Each informative child adds an estimate of the founder's genotype: 2c - o
// with the other parent's value o, or the child's own value (halved for a
// father's X, which he passes only to daughters) when o is unknown.
void cPPPAnalysisV2::_inferGeno(uint32_t N_vrt, const SampleRecord* Xp_founder,
                                const std::vector<const NuclearFamily*>& Xa_fam, double& R_sum,
                                uint32_t& N_count) const {
	uint8_t N_kind = Na_kind[N_vrt];
	bool    B_male = Xp_founder->N_sex == 1;
	if (N_kind == KIND_Y && !B_male) return;
	for (const NuclearFamily* Xp_nuc : Xa_fam) {
		const SampleRecord* Xp_other = Xp_nuc->Xp_mother->N_idx >= 0 ? Xp_nuc->Xp_mother
		                               : Xp_nuc->Xp_father->N_idx >= 0 ? Xp_nuc->Xp_father
		                                                               : nullptr;
		double R_other = 0.0;
		// An other parent whose value is missing at this variant counts as absent.
		bool B_other = _valueAt(Xp_other, N_vrt, R_other);
		for (const SampleRecord* Xp_child : Xp_nuc->Xa_child) {
			double R_child;
			if (Xp_child->B_removed != 0 || !_valueAt(Xp_child, N_vrt, R_child)) continue;
			if (N_kind == KIND_Y) {
				if (Xp_child->N_sex != 1) continue;
				R_sum += R_child;
			} else if (N_kind == KIND_X && B_male) {
				if (Xp_child->N_sex == 1) continue;
				R_sum += B_other ? 2.0 * R_child - R_other : R_child / 2.0;
			} else
				R_sum += B_other ? 2.0 * R_child - R_other : R_child;
			N_count++;
		}
	}
}

// Terms that the nuclear families of a missing founder add to p_j: the
// unflagged parent and children carry information on the missing founder's
// alleles, shrunk by c towards the prior.  Missing values add nothing.
void cPPPAnalysisV2::_missingFounderTerms(uint32_t N_vrt, double& R_es, double& R_ea) const {
	for (const auto& X_pair : X_famStr->getNuclearFamilyMap()) {
		const NuclearFamily& X_nuc = X_pair.second;
		const SampleRecord*  Xa_parent[2] = {X_nuc.Xp_father, X_nuc.Xp_mother};
		bool B_rootCouple = true, B_anyMissing = false;
		for (const SampleRecord* Xp : Xa_parent) {
			B_rootCouple = B_rootCouple && !Xp->Xp_father && !Xp->Xp_mother;
			B_anyMissing = B_anyMissing || Xp->B_removed != 0;
		}
		if (!B_rootCouple || !B_anyMissing) continue;
		std::vector<const SampleRecord*> Xa_known;
		for (const SampleRecord* Xp : Xa_parent)
			if (Xp->B_removed == 0) Xa_known.push_back(Xp);
		for (const SampleRecord* Xp : X_nuc.Xa_child)
			if (Xp->B_removed == 0) Xa_known.push_back(Xp);
		size_t q = Xa_known.size();
		if (q == 0) continue;
		double k = (double)(q / 2);
		double c = q % 2 ? k / (k + 1.0) : (double)(q - 1) / (double)(q + 1);
		double R_values = 0.0, R_val;
		for (const SampleRecord* Xp : Xa_known)
			if (_valueAt(Xp, N_vrt, R_val)) R_values += R_val;
		R_ea += 1.0 + c;
		R_es += (1.0 - c) * R_values;
	}
}
