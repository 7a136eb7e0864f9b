// Members of the dataset whose own units come later.  The steps of the
// post-load pipeline that always run do nothing yet; everything that an
// option asks for halts, so that no option is silently ignored.
#include "common.h"
#include "io.h"
#include "option.h"
#include <string>

namespace {
[[noreturn]] void _pending(const char* S_func, const char* S_feature) { halt(S_func, SYST_NULL_IMPLEMENT, S_feature); }
} // namespace

// --- Post-load steps that always run ------------------------------------------------
void cIO::_mendelFilter() {} // filled by the Mendelian-error filter unit
// The frequency and Hardy-Weinberg steps run on every dataset; until their unit
// exists they refuse the options that would need them, so a filter is never
// silently skipped.
void cIO::_freq() {
	for (const char* S_opt : {"freq", "filfreq", "incfreq", "filmac", "incmac", "filgvar", "incgvar"})
		if (OPT.isAssigned(S_opt)) _pending("_freq", (std::string("--") + S_opt).c_str());
}
void cIO::_hwe() {
	for (const char* S_opt : {"hwe", "filhwe", "inchwe"})
		if (OPT.isAssigned(S_opt)) _pending("_hwe", (std::string("--") + S_opt).c_str());
}
void cIO::_mistest() {}      // filled by the dormant-filter unit
void cIO::_buildTwin() {}    // filled by the twin-group unit

// --- Post-load steps that an option asks for ------------------------------------------
void cIO::_loadSampVar() { _pending("_loadSampVar", "--sampvar"); }             // sample-variable unit
void cIO::_loadVariantVar() { _pending("_loadVariantVar", "--variantvar"); }    // variant-variable unit
void cIO::_loadBlup() { _pending("_loadBlup", "--blup"); }                      // BLUP/estimate unit
void cIO::_loadVariantWeight() { _pending("_loadVariantWeight", "--weight"); }  // variant-weight unit
void cIO::_phenoSdFromEstimates(std::vector<double>&) { _pending("_finalize", "--est with --phenostdize"); }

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
