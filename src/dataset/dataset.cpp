// The dataset object: construction with the chromosome selection, release,
// the memory set-up of the readers and the small text helpers they share.
#include "dataset/dataset.h"
#include "dataset/impute.h"

#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/option.h"
#include "dataset/genorows.h"
#include "utils/lists.h"
#include "frame/worker.h"

namespace {
// The pool's dataset distributions count samples and variants through these.
int32_t _sampleCount(const void* Vp_dataset) { return (int32_t)((const cIO*)Vp_dataset)->N_sample; }
int32_t _variantCount(const void* Vp_dataset) { return (int32_t)((const cIO*)Vp_dataset)->N_variant; }
const bool B_countersRegistered = registerDatasetCounters(_sampleCount, _variantCount);
} // namespace

char* dupText(const char* S_text) {
	if (!S_text) return nullptr;
	size_t N_len = strlen(S_text);
	char*  S_ret = new char[N_len + 1];
	memcpy(S_ret, S_text, N_len + 1);
	return S_ret;
}

void releaseVariantTexts(VariantRecord& X_vrt) {
	delete[] X_vrt.S_name;
	delete[] X_vrt.S_annot;
	delete[] X_vrt.S_al1;
	delete[] X_vrt.S_al2;
	X_vrt.S_name = X_vrt.S_annot = X_vrt.S_al1 = X_vrt.S_al2 = nullptr;
}

void changeExtension(const char* S_src, const char* S_ext, std::string& S_dst, int N_dots) {
	S_dst.assign(S_src ? S_src : "");
	if (N_dots < 1) N_dots = 1;
	// Only dots of the file name count: a dot in a folder name is no extension.
	size_t N_slash = S_dst.rfind('/');
	size_t N_name  = N_slash == std::string::npos ? 0 : N_slash + 1;
	size_t N_cut   = S_dst.size();
	int    N_found = 0;
	while (N_found < N_dots && N_cut > N_name) {
		size_t N_dot = S_dst.rfind('.', N_cut - 1);
		if (N_dot == std::string::npos || N_dot < N_name) break;
		N_cut = N_dot;
		N_found++;
	}
	// Too few dots: the whole path is kept and the extension appended.
	if (N_found == N_dots) S_dst.erase(N_cut);
	S_dst += '.';
	S_dst += S_ext ? S_ext : "";
}

// --- Construction and release ---------------------------------------------------

// Marks the codes from N_from to N_to (inclusive) as selected.
static void _selectRange(uint8_t* Ba_sel, int32_t N_from, int32_t N_to) {
	for (int32_t c = N_from; c <= N_to; c++)
		if (c >= 1 && c <= N_CHR_SLOTS) Ba_sel[c - 1] = 1;
}

// One token of --chr: a code or a range "a-b".
static void _selectChrToken(uint8_t* Ba_sel, const char* S_token) {
	const char* S_dash = strchr(S_token, '-');
	if (!S_dash) {
		int32_t N_chr = getChr(S_token);
		if (N_chr == -1) haltMsg("cIO", "[%s] is invalid chromosome definition", S_token);
		_selectRange(Ba_sel, N_chr, N_chr);
		return;
	}
	std::string S_from(S_token, S_dash - S_token), S_to(S_dash + 1);
	int32_t     N_from = getChr(S_from.c_str()), N_to = getChr(S_to.c_str());
	if (N_from == -1 || N_to == -1)
		haltMsg("cIO", "[%s-%s] is invalid chromosome definition", S_from.c_str(), S_to.c_str());
	// A reversed range selects nothing.
	_selectRange(Ba_sel, N_from, N_to);
}

static void _buildChrSelection(uint8_t* Ba_sel) {
	int32_t N_max  = OPT.N_maxChr < N_CHR_SLOTS ? OPT.N_maxChr : N_CHR_SLOTS;
	int32_t N_auto = OPT.N_maxAutoChr;
	if (!OPT.isAssigned("chr")) {
		_selectRange(Ba_sel, 1, N_max);
		return;
	}
	int    N_token  = 0;
	char** Sa_token = loadStringValues(OPT.S_chr, N_token);
	for (int i = 0; i < N_token; i++) _selectChrToken(Ba_sel, Sa_token[i]);
	freeStringValues(Sa_token, N_token);

	for (int32_t c = N_auto + 1; c <= N_max; c++)
		if (OPT.B_autoonly && Ba_sel[c - 1])
			haltMsg("cIO", "--autoonly enabled but non-autosome is activated with --chr");
	for (int32_t c = 1; c <= N_auto && c <= N_max; c++)
		if (OPT.B_sexonly && Ba_sel[c - 1]) haltMsg("cIO", "--sexonly enabled but autosome is activated with --chr");

	logPrint(1, "cIO", "Following chromosomes will included :");
	for (int32_t c = 1; c <= N_max; c++)
		if (Ba_sel[c - 1]) logPrint(1, nullptr, " chr%s", getChrStr(c));
	logPrint(1, nullptr, "\n");
}

cIO::cIO() {
	memset(Ba_chrSel, 0, sizeof(Ba_chrSel));
	_buildChrSelection(Ba_chrSel);
	memset(Ba_chrFound, 0, sizeof(Ba_chrFound));
}

cIO::~cIO() {
	// The imputer reads the dataset's records while it lives.
	delete X_impute;
	X_impute = nullptr;
	for (uint32_t i = 0; i < N_cov && i < Xa_covInfo.size(); i++) {
		delete[] Xa_covInfo[i].S_name;
		Xa_covInfo[i].S_name = nullptr;
	}
	for (auto& X_cov : Xa_covInfo) {
		delete[] X_cov.S_name; // names beyond N_cov, never freed above
		delete[] X_cov.S_baseline;
	}
	Xa_covInfo.clear();
	delete[] Xa_maf;
	Xa_maf = nullptr;
	// Links between records point into the registry: drop the list first.
	Xa_sample.clear();
	Xm_family.clear();
	Xm_sample.clear();
	delete[] Ra_gxeCov;
	Ra_gxeCov = nullptr;
	// Variant texts are released once, by _releaseMemories.
	_releaseMemories();
	delete[] Na_acgt;
	Na_acgt = nullptr;
	delete[] Xa_range;
	Xa_range = nullptr;
}

void cIO::_releaseMemories() {
	delete[] Na_isFounder;
	Na_isFounder = nullptr;
	deallocMatrix(Ra_pheno, N_pheno, true);
	Ra_pheno = nullptr;
	deallocMatrix(Ra_dosage, N_sample, true);
	Ra_dosage = nullptr;
	freeGenoRows(Na_data);
	Na_data = nullptr;
	// The rows of the raw allele matrix belong to the reader, which frees them.
	delete[] Na_rawGeno;
	Na_rawGeno = nullptr;
	delete[] Ba_contPheno;
	Ba_contPheno = nullptr;
	deallocMatrix(Ra_cov, N_cov, true);
	Ra_cov = nullptr;
	free(Ra_weight);
	Ra_weight = nullptr;
	for (auto& X_vrt : Xa_vrt) releaseVariantTexts(X_vrt);
	if (X_variantDef) {
		for (auto& X_vrt : *X_variantDef) releaseVariantTexts(X_vrt);
		delete X_variantDef;
		X_variantDef = nullptr;
	}
	Xa_sample.clear();
}

// --- Load-time memory ----------------------------------------------------------

void cIO::_clearCounters() {
	N_sampVarSample = 0;
	N_sampRemove    = 0;
	N_vrtRemove     = 0;
}

void cIO::_initMemories(bool B_skipGenotypes) {
	if (!B_skipGenotypes) {
		freeGenoRows(Na_data);
		Na_data = allocGenoRows(N_sample, N_variant);
	}
	delete[] Na_isFounder;
	Na_isFounder = new uint8_t[N_sample ? N_sample : 1]();

	deallocMatrix(Ra_pheno, N_pheno, true);
	N_pheno  = 1;
	Ra_pheno = _sseMatrix(N_pheno, N_sample);
	for (uint32_t i = 0; i < N_sample; i++) Ra_pheno[0][i] = R_MISSING_VALUE;
	delete[] Ba_contPheno;
	Ba_contPheno = new uint8_t[N_pheno]();
}

void cIO::resetFilters() {
	Na_sampFilter.assign(N_sample, 0);
	Na_vrtFilter.assign(N_variant, 0);
}

