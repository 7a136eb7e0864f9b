// Text readers shared by the options and every file reader.
#include "frame/text.h"
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

long double str2dbl(const char* S_text, char** Sp_end) {
	const char* p = S_text;
	while (*p == ' ' || *p == '\t') p++;
	long double R_sign = 1.0L;
	if (*p == '-' || *p == '+') {
		if (*p == '-') R_sign = -1.0L;
		p++;
	}
	long double R_val = 0.0L;
	while (*p >= '0' && *p <= '9') R_val = R_val * 10.0L + (long double)(*p++ - '0');
	if (*p == '.') {
		p++;
		long double R_div = 10.0L;
		for (; *p >= '0' && *p <= '9'; p++) {
			R_val += (long double)(*p - '0') / R_div;
			R_div *= 10.0L;
		}
	}
	long double R_scale = 1.0L;
	bool        B_neg   = false;
	if (*p == 'e' || *p == 'E') {
		p++;
		if (*p == '-' || *p == '+') B_neg = *p++ == '-';
		int N_exp = 0;
		// Clamp while reading so that a long run of digits cannot overflow.
		for (; *p >= '0' && *p <= '9'; p++)
			if (N_exp <= 308) N_exp = N_exp * 10 + (*p - '0');
		if (N_exp > 308) N_exp = 308;
		for (; N_exp > 49; N_exp -= 50) R_scale *= (long double)1e50;
		for (; N_exp > 7; N_exp -= 8) R_scale *= (long double)1e8;
		for (; N_exp > 0; N_exp--) R_scale *= 10.0L;
	}
	if (Sp_end) *Sp_end = (char*)p;
	return B_neg ? R_sign * R_val / R_scale : R_sign * R_val * R_scale;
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

// End of the decimal number at p by the grammar of readNumber, or null.
const char* _scanDecimal(const char* p) {
	if (*p == '-' || *p == '+') p++;
	int N_digit = 0;
	for (; isdigit((unsigned char)*p); p++) N_digit++;
	if (*p == '.')
		for (p++; isdigit((unsigned char)*p); p++) N_digit++;
	if (!N_digit) return nullptr;
	if (*p != 'e' && *p != 'E') return p;
	p++;
	if (*p == '-' || *p == '+') p++;
	if (!isdigit((unsigned char)*p)) return nullptr;
	while (isdigit((unsigned char)*p)) p++;
	return p;
}

} // namespace

bool squareOverflows(double R_val) { return std::fabs(R_val) > std::sqrt(DBL_MAX); }

int readNumber(const char* S_text, double& R_val) {
	R_val = 0.0;
	if (!S_text) return NUMBER_INVALID;
	const char* p = S_text;
	while (*p == ' ' || *p == '\t') p++;
	const char* S_end = _scanDecimal(p);
	if (!S_end || *S_end) return _isNonFiniteWord(p, R_val) ? NUMBER_NONFINITE : NUMBER_INVALID;
	R_val = (double)str2dbl(p);
	// str2dbl clamps the exponent at 308: the C library tells overflow and underflow.
	errno           = 0;
	double R_strict = strtod(p, nullptr);
	if (errno == ERANGE) R_val = R_strict;
	return std::isfinite(R_val) ? NUMBER_OK : NUMBER_NONFINITE;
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
