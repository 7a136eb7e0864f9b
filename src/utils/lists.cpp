// List helpers.
#include "utils/lists.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include "dev/memmgr.h"
#include "frame/common.h"
#include "frame/stream.h"
#include "frame/text.h"

namespace {

const char* const S_UNIT = "lists";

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

// Next line of a marker list, whole whatever its length (a pattern under
// --regex may be long); false at the end of the file, or at an empty line
// unless --passemptyline skips them.
bool _nextMarkerLine(cStrFile& X_file, std::string& S_line) {
	for (;;) {
		char* S_read = X_file.readLine();
		if (S_read) {
			S_line = S_read;
			free(S_read);
			return true;
		}
		if (!streamSettings().B_passEmptyLine || X_file.eof()) return false;
	}
}

// Calls X_add(name) for every name of a marker file whose first line is in
// S_line, in file order.
template <typename F>
void _forEachMarker(cStrFile& X_file, std::string& S_line, F X_add) {
	char*       S_next  = nullptr;
	std::string S_first = S_line;
	bool        B_header = strcmp(_getString(&S_first[0], &S_next), "CHR") == 0;

	if (!B_header) {
		do {
			char* S_tok = _getString(&S_line[0], &S_next);
			if (*S_tok) X_add(S_tok);
		} while (_nextMarkerLine(X_file, S_line));
		return;
	}
	while (_nextMarkerLine(X_file, S_line)) {
		_getString(&S_line[0], &S_next);
		X_add(_getString(S_next, &S_next));
	}
}

// Reads the marker file that X_file opened; false when it has no first line.
template <typename F>
bool _readMarkerFile(cStrFile& X_file, F X_add) {
	std::string S_line;
	bool        B_ret = _nextMarkerLine(X_file, S_line);
	if (B_ret) _forEachMarker(X_file, S_line, X_add);
	return B_ret;
}

} // namespace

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

bool fetchMarkerList(const char* S_text, std::map<std::string, uint8_t>& Xm_set, const char* S_desc) {
	cStrFile X_file(S_text, S_desc, true, false);
	if (X_file.failed()) {
		logPrint(1, "fetchMarkerList", "Marker list [%s] looks like not a file, try to get as list\n", S_text);
		int    N_val  = 0;
		char** Sa_val = loadStringValues(S_text, N_val);
		for (int i = 0; i < N_val; i++) Xm_set[Sa_val[i]] = 1;
		freeStringValues(Sa_val, N_val);
		return true;
	}
	return _readMarkerFile(X_file, [&](const char* S_name) { Xm_set[S_name] = 1; });
}

bool fetchMarkerList(const char* S_text, std::vector<std::string>& Sa_names, const char* S_desc) {
	cStrFile X_file(S_text, S_desc, true, false);
	if (X_file.failed()) return false;
	return _readMarkerFile(X_file, [&](const char* S_name) { Sa_names.emplace_back(S_name); });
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
		double R_val = 0.0;
		if (readNumber(S_item.c_str() + N_eq + 1, R_val) != NUMBER_OK)
			haltMsg("loadGroupValues", "[%d]th value [%s] does not have a number after its equal sign(=)!", N_pos,
			        S_item.c_str());
		Xm_map[S_item.substr(0, N_eq)] = R_val;
	});
}

std::string firstNames(const std::vector<std::string>& Sa_name, size_t N_shown) {
	std::string S;
	for (size_t k = 0; k < Sa_name.size() && k < N_shown; k++) S += (k ? ", " : "") + Sa_name[k];
	return Sa_name.size() > N_shown ? S + ", ..." : S;
}
