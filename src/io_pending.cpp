// Members of the dataset whose own units come later.  The steps of the
// post-load pipeline that always run do nothing yet; everything that an
// option asks for halts, so that no option is silently ignored.
#include "common.h"
#include "io.h"
#include "option.h"

namespace {
[[noreturn]] void _pending(const char* S_func, const char* S_feature) { halt(S_func, SYST_NULL_IMPLEMENT, S_feature); }
} // namespace

// --- Post-load steps that always run ------------------------------------------------
void cIO::_mendelFilter() {} // filled by the Mendelian-error filter unit
void cIO::_freq() {}         // filled by the allele-frequency unit
void cIO::_hwe() {}          // filled by the Hardy-Weinberg unit
void cIO::_mistest() {}      // filled by the dormant-filter unit
void cIO::_buildTwin() {}    // filled by the twin-group unit
void cIO::_resizeData() {}   // filled by the resize unit

// --- Post-load steps that an option asks for ------------------------------------------
void cIO::_loadSampVar() { _pending("_loadSampVar", "--sampvar"); }             // sample-variable unit
void cIO::_loadVariantVar() { _pending("_loadVariantVar", "--variantvar"); }    // variant-variable unit
void cIO::_loadBlup() { _pending("_loadBlup", "--blup"); }                      // BLUP/estimate unit
void cIO::_loadVariantWeight() { _pending("_loadVariantWeight", "--weight"); }  // variant-weight unit
void cIO::_phenoSdFromEstimates(std::vector<double>&) { _pending("_finalize", "--est with --phenostdize"); }

// --- Load-time filter set-up (selection-list unit) ---------------------------------------
void cIO::_initFilterings() {
	N_vrtListMode  = LISTMODE_NONE;
	N_sampListMode = LISTMODE_NONE;
	N_rangeMode    = LISTMODE_NONE;
	static const char* const Sa_list[] = {"acgt",    "remvariant", "selvariant", "filrange", "incrange", "remsamp",
	                                      "selsamp", "nasamp",     "remfam",     "selfam"};
	for (const char* S_opt : Sa_list)
		if (OPT.isAssigned(S_opt)) _pending("_initFilterings", (std::string("--") + S_opt).c_str());
	if (OPT.B_1234) _pending("_initFilterings", "--1234");
}
bool cIO::isSampleFiltered(const std::string&, const std::string&, bool) {
	_pending("isSampleFiltered", "sample selection lists");
}

// --- Genotype-token parsing (text readers) -------------------------------------------------
int cIO::_getVariant(VariantRecord&, char, const char*) { _pending("_getVariant", "text genotype parsing"); }
int cIO::_getIndel(VariantRecord&, const char*, const char*) { _pending("_getIndel", "text genotype parsing"); }
int cIO::_parseGenotypeToken(VariantRecord&, char*, char**) { _pending("_parseGenotypeToken", "text genotype parsing"); }

// --- Accessors of later units -----------------------------------------------------------
float**   cIO::getData(bool) { _pending("getData", "standardised genotypes"); }
double**  cIO::getFiltNullDesignMat(const uint8_t*, uint8_t, uint32_t, uint32_t, double***) {
	_pending("getFiltNullDesignMat", "null-model design matrix");
}
MafRecord* cIO::getMAF() { _pending("getMAF", "allele frequencies"); }
int8_t**   cIO::getImputedData() {
	if (!X_impute) return nullptr;
	_pending("getImputedData", "genotype imputation");
}
