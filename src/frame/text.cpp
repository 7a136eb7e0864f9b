// Text readers shared by the options and every file reader.
#include "frame/text.h"
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include "frame/common.h"

namespace {

inline bool _isWS(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

char* _getString(char* S_cursor, char** Sp_next) {
	if (!S_cursor) haltMsg("_getString", "Null pointer given to make string in function [%s]", "");
	char* p = S_cursor;
	while (_isWS(*p)) p++;
	char* S_tok = p;
	while (*p && !_isWS(*p)) p++;

	char* S_next = nullptr;
	if (*p) {
		char C_end = *p;
		*p         = '\0';
		// A line end right after a token ends the list; one inside a run of blanks does not.
		if (C_end == ' ' || C_end == '\t') {
			p++;
			while (_isWS(*p)) p++;
			if (*p) S_next = p;
		}
	}
	if (Sp_next) *Sp_next = S_next;
	return S_tok;
}

namespace {

inline bool _endsLine(char c) { return !c || c == '\r' || c == '\n'; }

// Whether c ends a field: a tab or the line's end, and a blank unless every
// tab alone separates.
inline bool _endsField(char c, bool B_eachTab) { return c == '\t' || _endsLine(c) || (!B_eachTab && c == ' '); }

// The field whose opening quote is at p, without its quotes, when its
// closing quote ends the field; Sp_end then receives the character after it.
bool _quotedField(const char* p, bool B_eachTab, std::string& S_out, const char** Sp_end) {
	S_out.clear();
	for (const char* q = p + 1; !_endsLine(*q);) {
		if ((*q == '"' || *q == '\\') && q[1] == '"') {
			S_out += '"';
			q += 2;
		} else if (*q == '"') {
			if (!_endsField(q[1], B_eachTab)) return false;
			*Sp_end = q + 1;
			return true;
		} else {
			S_out += *q++;
		}
	}
	return false;
}

} // namespace

std::string wholeNumberDigits(const std::string& S_text) {
	const size_t N_point = S_text.find('.');
	if (N_point == 0 || N_point == std::string::npos) return S_text;
	if (S_text.find_first_not_of("0123456789") != N_point) return S_text;
	if (S_text.find_first_not_of('0', N_point + 1) != std::string::npos) return S_text;
	return S_text.substr(0, N_point);
}

std::vector<std::string> splitFields(const char* S_line, bool B_eachTab, size_t N_max) {
	std::vector<std::string> Sa_field;
	const char*              p = S_line;
	if (!B_eachTab)
		while (*p == ' ' || *p == '\t') p++;
	while (!_endsLine(*p) && (!N_max || Sa_field.size() < N_max)) {
		std::string S_field;
		const char* S_end = nullptr;
		if (*p == '"' && _quotedField(p, B_eachTab, S_field, &S_end)) {
			p = S_end;
		} else {
			const char* q = p;
			while (!_endsField(*q, B_eachTab)) q++;
			S_field.assign(p, q - p);
			p = q;
		}
		Sa_field.push_back(S_field);
		if (B_eachTab) {
			// A tab before the line's end opens one more field, empty or not.
			if (*p != '\t') break;
			if (_endsLine(*++p)) Sa_field.emplace_back();
		} else {
			while (*p == ' ' || *p == '\t') p++;
		}
	}
	return Sa_field;
}

char* _getStringDelim(char* S_cursor, char** Sp_next, char C_delim) {
	if (!S_cursor) haltMsg("_getStringDelim", "Null pointer given to make string in function [%s]", "");
	char* p     = S_cursor;
	char* S_tok = p;
	while (*p && !_isWS(*p) && *p != C_delim) p++;

	char* S_next = nullptr;
	if (*p) {
		char C_end = *p;
		*p         = '\0';
		if (C_end == ' ' || C_end == '\t' || C_end == C_delim) {
			p++;
			while (_isWS(*p)) p++;
			if (*p) S_next = p;
		}
	}
	if (Sp_next) *Sp_next = S_next;
	return S_tok;
}

namespace {

inline bool _isDigit(char c) { return c >= '0' && c <= '9'; }

// How a decimal text's value relates to the range of a double.
enum eDecimalRange { DECIMAL_IN_RANGE, DECIMAL_OVERFLOW, DECIMAL_UNDERFLOW };

// Exponents are read up to this size: beyond it every text of a sensible
// length is out of range anyway, and the sums below cannot overflow.
const int64_t N_EXPONENT_CAP = (int64_t)1 << 40;

// The value of the significand and exponent in [p, S_end) (digits with an
// optional fraction, then optionally an exponent letter, an optional sign and
// digits) by their digits: the significant digits and the power of ten of the
// last one are handed to the library as one canonical text, and the power of
// the leading digit tells an overflow from an underflow.  For the texts that
// the library does not take as they stand.
double _decimalByDigits(const char* p, const char* S_end, bool B_neg, eDecimalRange& N_range) {
	std::string S_digits;
	int64_t     N_scale = 0;
	for (; p < S_end && _isDigit(*p); p++)
		if (*p != '0' || !S_digits.empty()) S_digits += *p;
	if (p < S_end && *p == '.')
		for (p++; p < S_end && _isDigit(*p); p++) {
			if (*p != '0' || !S_digits.empty()) S_digits += *p;
			N_scale--;
		}
	if (p < S_end && (*p == 'e' || *p == 'E')) {
		p++;
		bool B_negExp = false;
		if (*p == '-' || *p == '+') B_negExp = *p++ == '-';
		int64_t N_exp = 0;
		for (; p < S_end && _isDigit(*p); p++)
			if (N_exp < N_EXPONENT_CAP) N_exp = N_exp * 10 + (*p - '0');
		N_scale += B_negExp ? -N_exp : N_exp;
	}
	N_range          = DECIMAL_IN_RANGE;
	const double R_0 = B_neg ? -0.0 : 0.0;
	while (!S_digits.empty() && S_digits.back() == '0') {
		S_digits.pop_back();
		N_scale++;
	}
	if (S_digits.empty()) return R_0;
	int64_t N_lead = N_scale + (int64_t)S_digits.size() - 1;
	if (N_lead > 309) N_range = DECIMAL_OVERFLOW;
	if (N_lead < -325) N_range = DECIMAL_UNDERFLOW;
	double R_val = 0.0;
	if (N_range == DECIMAL_IN_RANGE) {
		std::string S_num = S_digits + "e" + std::to_string(N_scale);
		auto        X_res = std::from_chars(S_num.data(), S_num.data() + S_num.size(), R_val);
		if (X_res.ec == std::errc::result_out_of_range) N_range = N_lead > 0 ? DECIMAL_OVERFLOW : DECIMAL_UNDERFLOW;
	}
	if (N_range == DECIMAL_OVERFLOW) return B_neg ? -DBL_MAX : DBL_MAX;
	if (N_range == DECIMAL_UNDERFLOW) return R_0;
	return B_neg ? -R_val : R_val;
}

// The decimal number at S_text, rounded correctly to the nearest double,
// with its end and how it relates to the range of a double: an overflow
// gives the largest double with the text's sign, an underflow 0 with its
// sign.  Blanks and tabs are skipped, then an optional sign, digits with an
// optional fraction (at least one digit in all), then optionally an exponent
// letter, an optional sign and at least one digit.  An exponent letter
// without digits is not part of the number ("2e" ends after the 2), and a
// text without a digit in its significand ("e5", ".e5", "-") is no number:
// its end is S_text itself, as nothing was read.  The conversion is the C++
// library's (std::from_chars), which no locale affects; it reads the text in
// place, and by its digits (_decimalByDigits) where it is out of range or
// reads the text otherwise.
double _decimal(const char* S_text, const char** Sp_end, eDecimalRange& N_range) {
	N_range = DECIMAL_IN_RANGE;
	if (Sp_end) *Sp_end = S_text;
	const char* p = S_text;
	while (*p == ' ' || *p == '\t') p++;
	bool B_neg = false;
	if (*p == '-' || *p == '+') B_neg = *p++ == '-';
	const char* S_num   = p;
	bool        B_digit = false;
	for (; _isDigit(*p); p++) B_digit = true;
	if (*p == '.')
		for (p++; _isDigit(*p); p++) B_digit = true;
	if (!B_digit) return 0.0;
	if (*p == 'e' || *p == 'E') {
		const char* S_exp = p + 1;
		if (*S_exp == '-' || *S_exp == '+') S_exp++;
		if (_isDigit(*S_exp)) {
			p = S_exp;
			while (_isDigit(*p)) p++;
		}
	}
	if (Sp_end) *Sp_end = p;
	double R_val = 0.0;
	auto   X_res = std::from_chars(S_num, p, R_val);
	if (X_res.ec == std::errc() && X_res.ptr == p) return B_neg ? -R_val : R_val;
	return _decimalByDigits(S_num, p, B_neg, N_range);
}

} // namespace

long double str2dbl(const char* S_text, char** Sp_end) {
	const char*   S_end   = nullptr;
	eDecimalRange N_range = DECIMAL_IN_RANGE;
	double        R_val   = _decimal(S_text, &S_end, N_range);
	if (Sp_end) *Sp_end = (char*)S_end;
	return R_val;
}

std::string roundTripText(double R_val) {
	char S_buf[40];
	snprintf(S_buf, sizeof(S_buf), "%.15g", R_val);
	if (strtod(S_buf, nullptr) != R_val) snprintf(S_buf, sizeof(S_buf), "%.17g", R_val);
	return S_buf;
}

namespace {

// "inf", "infinity" or "nan" in any letter case, after an optional sign.
bool _isNonFiniteWord(const char* p, double& R_val) {
	double R_sign = 1.0;
	if (*p == '-' || *p == '+') R_sign = *p++ == '-' ? -1.0 : 1.0;
	if (!strcasecmp(p, "inf") || !strcasecmp(p, "infinity")) {
		R_val = R_sign * HUGE_VAL;
		return true;
	}
	if (strcasecmp(p, "nan")) return false;
	R_val = NAN;
	return true;
}

} // namespace

bool squareOverflows(double R_val) { return std::fabs(R_val) > std::sqrt(DBL_MAX); }

int readNumber(const char* S_text, double& R_val) {
	R_val = 0.0;
	if (!S_text) return NUMBER_INVALID;
	const char* p = S_text;
	while (*p == ' ' || *p == '\t') p++;
	const char*   S_end   = p;
	eDecimalRange N_range = DECIMAL_IN_RANGE;
	double        R_read  = _decimal(p, &S_end, N_range);
	if (S_end == p || *S_end) return _isNonFiniteWord(p, R_val) ? NUMBER_NONFINITE : NUMBER_INVALID;
	// str2dbl keeps an overflow finite; here it is a number beyond the range.
	if (N_range == DECIMAL_OVERFLOW) {
		R_val = std::copysign(HUGE_VAL, R_read);
		return NUMBER_NONFINITE;
	}
	R_val = R_read;
	return NUMBER_OK;
}

bool readDecimal(const char* S_text, double& R_val) {
	int N_read = readNumber(S_text, R_val);
	if (N_read == NUMBER_OK) return true;
	// Beyond the range: a decimal number, unlike the words inf and nan.
	return N_read == NUMBER_NONFINITE && strpbrk(S_text, "0123456789");
}

bool getBinaryDir(char* S_buf) {
	char S_link[64];
	snprintf(S_link, sizeof(S_link), "/proc/%d/exe", (int)getpid());
	ssize_t N_len = readlink(S_link, S_buf, BINARY_DIR_MAX - 1);
	if (N_len < 0) {
		perror("readlink");
		return false;
	}
	if ((size_t)N_len >= BINARY_DIR_MAX - 1) {
		// A path that fills the buffer may have been cut: its folder would be wrong.
		fprintf(stderr, "readlink: path of the program is longer than %d characters\n", (int)BINARY_DIR_MAX - 2);
		return false;
	}
	S_buf[N_len]  = '\0';
	char* S_slash = strrchr(S_buf, '/');
	if (S_slash) S_slash[1] = '\0';
	return true;
}

bool fileExists(const char* S_path) {
	FILE* H_file = fopen(S_path, "r");
	if (!H_file) return false;
	fclose(H_file);
	return true;
}

std::vector<std::string> bloating(const char* S_path, int32_t N_autosome) {
	std::string S_all(S_path ? S_path : "");
	size_t      N_star = 0;
	for (char C : S_all) N_star += C == '*';
	if (N_star > 1) haltMsg("bloating", "Too many(%d) asterisk(*)s found from an input, please set to 1", (int)N_star);
	if (N_star == 0) return {S_all};
	size_t      N_at = S_all.find('*');
	std::string S_pre = S_all.substr(0, N_at), S_suf = S_all.substr(N_at + 1);
	logPrint(1, "bloating", "Multiloading try with [%s <CHROM> %s]\n", S_pre.c_str(), S_suf.c_str());
	std::vector<std::string> Sa_found;
	for (int32_t j = 1; j <= N_autosome; j++) {
		// From 10 on both forms name the same file: the two-digit form is
		// tried only when the plain one is absent, so no file comes twice.
		std::string S_plain = S_pre + std::to_string(j) + S_suf;
		std::string S_two   = S_pre + (j < 10 ? "0" : "") + std::to_string(j) + S_suf;
		bool        B_found = true;
		if (fileExists(S_plain.c_str())) Sa_found.push_back(S_plain);
		else if (fileExists(S_two.c_str())) Sa_found.push_back(S_two);
		else B_found = false;
		logPrint(1, "bloating", "\tChromosome [%d] %s....\n", (int)j, B_found ? "found" : "not found");
	}
	logPrint(1, "bloating", "[%d] files found for multiloading\n", (int)Sa_found.size());
	return Sa_found;
}
