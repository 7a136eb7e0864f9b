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
void cIO::_mistest() {}      // filled by the dormant-filter unit

// --- Post-load steps that an option asks for ------------------------------------------

// --- Accessors of later units -----------------------------------------------------------
double**  cIO::getFiltNullDesignMat(const uint8_t*, uint8_t, uint32_t, uint32_t, double***) {
	_pending("getFiltNullDesignMat", "null-model design matrix");
}
int8_t**   cIO::getImputedData() {
	if (!X_impute) return nullptr;
	_pending("getImputedData", "genotype imputation");
}
