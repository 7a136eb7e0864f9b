// Text and list helpers.
#include "frame/text.h"
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/stream.h"
#include "frame/option.h"

namespace {

const char* const S_UNIT = "util";

inline bool _isWS(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Heap copy of the first N_len characters of S_src, halting in the name of S_func.
char* _dupText(const char* S_func, const char* S_src, size_t N_len) {
	errno       = 0;
	char* S_ret = (char*)malloc(N_len + 1);
	if (!S_ret) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)(N_len + 1), S_UNIT, __LINE__, strerror(errno ? errno : ENOMEM));
	memcpy(S_ret, S_src, N_len);
	S_ret[N_len] = '\0';
	return S_ret;
}

char** _pointerArray(const char* S_func, size_t N_count) {
	errno         = 0;
	size_t N_byte = sizeof(char*) * (N_count ? N_count : 1);
	char** Sa_ret = (char**)malloc(N_byte);
	if (!Sa_ret) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)N_byte, S_UNIT, __LINE__, strerror(errno ? errno : ENOMEM));
	return Sa_ret;
}

size_t _countPieces(const char* S_text) {
	size_t N_ret = 1;
	for (const char* p = S_text; *p; p++)
		if (*p == ',') N_ret++;
	return N_ret;
}

// Calls X_fn(piece, length) for every piece of a comma list, in order.
template <typename F>
void _forEachPiece(const char* S_text, F X_fn) {
	const char* S_piece = S_text;
	for (;;) {
		const char* S_comma = strchr(S_piece, ',');
		size_t      N_len   = S_comma ? (size_t)(S_comma - S_piece) : strlen(S_piece);
		X_fn(S_piece, N_len);
		if (!S_comma) break;
		S_piece = S_comma + 1;
	}
}

const int N_MARKERLINE = 8192;

// Next line of a marker list.  Of a line longer than the buffer only the first
// part counts: the rest is dropped so that it cannot pass for a line of its own.
char* _nextMarkerLine(cStrFile& X_file, char* S_line) {
	if (!X_file.getLine(S_line, N_MARKERLINE)) return nullptr;
	if (X_file.isLineCut()) {
		char S_rest[N_MARKERLINE];
		while (X_file.isLineCut() && X_file.getLine(S_rest, N_MARKERLINE)) {
		}
	}
	return S_line;
}

void _addMarkerFile(cStrFile& X_file, char* S_line, std::map<std::string, bool>& Xm_set) {
	char* S_next  = nullptr;
	char  S_first[N_MARKERLINE];
	strcpy(S_first, S_line);
	bool B_header = strcmp(_getString(S_first, &S_next), "CHR") == 0;

	if (!B_header) {
		do {
			char* S_tok = _getString(S_line, &S_next);
			if (*S_tok) Xm_set[S_tok] = true;
		} while (_nextMarkerLine(X_file, S_line));
		return;
	}
	while (_nextMarkerLine(X_file, S_line)) {
		_getString(S_line, &S_next);
		Xm_set[_getString(S_next, &S_next)] = true;
	}
}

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

char** loadStringValues(const char* S_text, int& N_count) {
	N_count = 0;
	if (!S_text || !*S_text) return nullptr;
	size_t N_piece = _countPieces(S_text);
	char** Sa_ret  = _pointerArray("loadStringValues", N_piece);
	size_t i       = 0;
	_forEachPiece(S_text, [&](const char* S_piece, size_t N_len) {
		Sa_ret[i++] = _dupText("loadStringValues", S_piece, N_len);
	});
	N_count = (int)N_piece;
	return Sa_ret;
}

char** loadStringValuesByWS(const char* S_text, int& N_count) {
	N_count = 0;
	if (!S_text || !*S_text) return nullptr;
	size_t N_len = strlen(S_text);

	char*  S_copy = _dupText("loadStringValuesByWS", S_text, N_len);
	size_t N_tok  = 0;
	for (char* p = S_copy; p; N_tok++) _getString(p, &p);
	free(S_copy);

	char** Sa_ret = _pointerArray("loadStringValuesByWS", N_tok);
	S_copy        = _dupText("loadStringValuesByWS", S_text, N_len);
	size_t i      = 0;
	for (char* p = S_copy; p; i++) {
		char* S_tok = _getString(p, &p);
		if (i < N_tok) Sa_ret[i] = _dupText("loadStringValuesByWS", S_tok, strlen(S_tok));
	}
	free(S_copy);
	if (i != N_tok) haltMsg("loadStringValuesByWS", "This function have an error!");
	N_count = (int)N_tok;
	return Sa_ret;
}

void freeStringValues(char** Sa_vals, int N_count) {
	if (!Sa_vals) return;
	for (int i = 0; i < N_count; i++) free(Sa_vals[i]);
	free(Sa_vals);
}

int32_t* loadIntValues(const char* S_text, int& N_count) {
	N_count = 0;
	if (!S_text || !*S_text) return nullptr;
	size_t   N_piece = _countPieces(S_text);
	int32_t* Na_ret  = (int32_t*)_sseAlloc("loadIntValues", _checkedBytes("loadIntValues", N_piece, sizeof(int32_t)),
	                                       S_UNIT, __LINE__);
	size_t   i       = 0;
	bool     B_bad   = false;
	_forEachPiece(S_text, [&](const char* S_piece, size_t N_len) {
		std::string S_num(S_piece, N_len);
		char*       S_end = nullptr;
		errno             = 0;
		long long N_val   = strtoll(S_num.c_str(), &S_end, 10);
		if (*S_end || errno == ERANGE || N_val < INT32_MIN || N_val > INT32_MAX) B_bad = true;
		Na_ret[i++] = (int32_t)N_val;
	});
	if (B_bad) {
		free(Na_ret);
		N_count = -1;
		return nullptr;
	}
	N_count = (int)N_piece;
	return Na_ret;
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

double* loadRealValues(const char* S_text, int& N_count) {
	N_count = 0;
	if (!S_text || !*S_text) return nullptr;
	size_t  N_piece = _countPieces(S_text);
	double* Ra_ret  = _sseVector(N_piece);
	size_t  i       = 0;
	bool    B_bad   = false;
	_forEachPiece(S_text, [&](const char* S_piece, size_t N_len) {
		// An empty piece is 0; any other must be a finite number as a whole ("." or "e5" is none).
		std::string S_num(S_piece, N_len);
		double      R_val = 0.0;
		if (N_len && readNumber(S_num.c_str(), R_val) != NUMBER_OK) B_bad = true;
		Ra_ret[i++] = R_val;
	});
	if (B_bad) {
		free(Ra_ret);
		N_count = -1;
		return nullptr;
	}
	N_count = (int)N_piece;
	return Ra_ret;
}

bool fetchMarkerList(const char* S_text, std::map<std::string, bool>& Xm_set, const char* S_desc) {
	cStrFile X_file(S_text, S_desc, true, false);
	if (X_file.failed()) {
		logPrint(1, "fetchMarkerList", "Marker list [%s] looks like not a file, try to get as list\n", S_text);
		int    N_val  = 0;
		char** Sa_val = loadStringValues(S_text, N_val);
		for (int i = 0; i < N_val; i++) Xm_set[Sa_val[i]] = true;
		freeStringValues(Sa_val, N_val);
		return true;
	}
	errno         = 0;
	char* S_line  = (char*)malloc(N_MARKERLINE);
	if (!S_line) halt("fetchMarkerList", FAIL_MEMALLOC_W_SYSMSG, N_MARKERLINE, S_UNIT, __LINE__, strerror(errno ? errno : ENOMEM));
	bool B_ret = _nextMarkerLine(X_file, S_line) != nullptr;
	if (B_ret) _addMarkerFile(X_file, S_line, Xm_set);
	free(S_line);
	return B_ret;
}

void loadGroupValues(const char* S_text, std::map<std::string, double>& Xm_map) {
	if (!S_text || !*S_text) return;
	int N_pos = 0;
	_forEachPiece(S_text, [&](const char* S_piece, size_t N_len) {
		std::string S_item(S_piece, N_len);
		N_pos++;
		size_t N_eq = S_item.find('=');
		if (N_eq == std::string::npos)
			haltMsg("loadGroupValues", "[%d]th value [%s] does not have equal sign(=)!", N_pos, S_item.c_str());
		Xm_map[S_item.substr(0, N_eq)] = strtod(S_item.c_str() + N_eq + 1, nullptr);
	});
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

const char* alleleText(char C_al, const char* S_al, char (&S_buf)[2]) {
	if (OPT.B_indel) return S_al ? S_al : "<NA>";
	if (!C_al) return "<NA>";
	S_buf[0] = C_al;
	S_buf[1] = 0;
	return S_buf;
}
