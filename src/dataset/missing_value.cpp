/*
 * Recognises the missing code in tokens and writes it out for missing values; both directions take
 * the code from one helper, so they agree.
 */
#include "dataset/missing_value.h"

#include <cstring>
#include <strings.h>

#include "frame/common.h"
#include "frame/option.h"
#include "frame/text.h"

namespace {

const char* _missingCode() { return OPT.S_mispheno ? OPT.S_mispheno : "-9"; }

} // namespace

bool isMissingCode(const char* S_token, bool B_anyCase) {
	const char* S_code = _missingCode();
	if (!S_token) return false;
	if (B_anyCase ? !strcasecmp(S_token, S_code) : !strcmp(S_token, S_code)) return true;
	double R_code = 0.0, R_token = 0.0;
	// With a code that readNumber rejects, only the text comparison above can match.
	return readNumber(S_code, R_code) == NUMBER_OK && readNumber(S_token, R_token) == NUMBER_OK && R_code == R_token;
}

std::string sampleValueText(double R_v) { return isMissingValue(R_v) ? _missingCode() : roundTripText(R_v); }
