// List helpers: comma and whitespace lists of texts and numbers, marker lists
// and name=value lists.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Pieces of a comma list (split at every comma, nothing trimmed, empty pieces
// kept).  Null or empty text gives N_count 0 and a null result.  The caller
// owns the array and every piece; release them with freeStringValues().
char** loadStringValues(const char* S_text, int& N_count);
// Tokens of a whitespace-separated list, by the tokenizer rule of
// _getString(); a text of whitespace only gives one empty token.  Null or
// empty text gives N_count 0 and a null result.  Release with freeStringValues().
char** loadStringValuesByWS(const char* S_text, int& N_count);
// Frees an array returned by loadStringValues()/loadStringValuesByWS().
void freeStringValues(char** Sa_vals, int N_count);

// Pieces of a comma list as 32-bit integers in a 16-byte-aligned block
// (released with free()).  N_count is -1 (null result) when a piece is not a
// whole base-10 number, 0 for a null or empty text; an empty piece is 0.
int32_t* loadIntValues(const char* S_text, int& N_count);
// Pieces of a comma list as doubles in an aligned vector (released with
// free()).  N_count is -1 (null result) when a piece is no finite number as a
// whole (readNumber), 0 for a null or empty text; an empty piece is 0.
double* loadRealValues(const char* S_text, int& N_count);

// Adds to Xm_set, each with the byte 1, the names of the marker file S_text
// (first column, or the second column after a header line whose first token
// is "CHR"), or, when S_text is no file that opens, the pieces of S_text as a
// comma list.  Returns false only for a file without a first line.
bool fetchMarkerList(const char* S_text, std::map<std::string, uint8_t>& Xm_set, const char* S_desc);
// Appends to Sa_names, in file order and with duplicates kept, the names of
// the marker file S_text in the same two forms.  False when S_text is no file
// that opens (no comma-list reading) or the file has no first line.
bool fetchMarkerList(const char* S_text, std::vector<std::string>& Sa_names, const char* S_desc);
// Reads the names of the marker file S_text as above and appends, for each
// in file order, the record of the first of the per-chromosome maps
// Xa_chrMap[0 .. N_maxChr] that holds it; a name that no map holds is
// skipped.  False as the form above.
template <typename T>
bool fetchMarkerList(const std::map<std::string, T*>* Xa_chrMap, int32_t N_maxChr, const char* S_text,
                     std::vector<T*>& Xa_list, const char* S_desc) {
	std::vector<std::string> Sa_names;
	if (!fetchMarkerList(S_text, Sa_names, S_desc)) return false;
	for (const std::string& S_name : Sa_names) {
		for (int32_t c = 0; c <= N_maxChr; c++) {
			auto X_it = Xa_chrMap[c].find(S_name);
			if (X_it == Xa_chrMap[c].end()) continue;
			Xa_list.push_back(X_it->second);
			break;
		}
	}
	return true;
}

// Adds the pairs of a comma list of name=value pieces to Xm_map; a later
// piece replaces an earlier one of the same name.  A piece without '=', or
// whose value is no finite number as a whole (readNumber), halts.
void loadGroupValues(const char* S_text, std::map<std::string, double>& Xm_map);

// The first N_shown names of a list joined by ", ", and ", ..." when the list
// holds more: the names a message shows of a long list.
std::string firstNames(const std::vector<std::string>& Sa_name, size_t N_shown = 5);
