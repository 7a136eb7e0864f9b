// Text and list helpers: comma and whitespace lists, marker lists, name=value
// lists, the decimal parser, the in-place tokenizer and two file-system helpers.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// Longest path that getBinaryDir() writes, terminator included.
const size_t BINARY_DIR_MAX = 4096;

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

// The decimal number at the start of S_text, in extended precision.  Leading
// blanks and tabs are skipped; "inf" and "nan" are not numbers; the exponent
// is clamped to 308.  When Sp_end is given it receives the first character
// not consumed.
long double str2dbl(const char* S_text, char** Sp_end = nullptr);

// How a text reads as a number (readNumber).
enum eNumberRead { NUMBER_OK = 0, NUMBER_INVALID = 1, NUMBER_NONFINITE = 2 };
// S_text as a decimal number when the whole text is one: leading blanks and
// tabs, an optional sign, digits with an optional fraction (at least one
// digit in all), then optionally an exponent letter, an optional sign and at
// least one digit.  Anything else (empty text, ".", "-", "e5", "1.5x", a
// trailing blank) is NUMBER_INVALID.  NUMBER_NONFINITE, with R_val infinite
// or not-a-number, for a number beyond the range of a double and for "inf",
// "infinity" and "nan" in any letter case, signed or not.  The value is
// str2dbl's, except that an exponent beyond its clamp underflows to 0 as it
// should.
int readNumber(const char* S_text, double& R_val);

// Adds to Xm_set the names of the marker file S_text (first column, or the
// second column after a header line whose first token is "CHR"), or, when
// S_text is no file that opens, the pieces of S_text as a comma list.
// Returns false only for a file without a first line.
bool fetchMarkerList(const char* S_text, std::map<std::string, bool>& Xm_set, const char* S_desc);

// Adds the pairs of a comma list of name=value pieces to Xm_map; a later
// piece replaces an earlier one of the same name.  A piece without '=' halts.
void loadGroupValues(const char* S_text, std::map<std::string, double>& Xm_map);

// In-place tokenizer step over the writable text at S_cursor.  Returns the
// current token (terminated in place; empty at the end of the text); *Sp_next
// receives the start of the following token, or null when there is none: a
// token ended by a carriage return or line feed ends the list.  A null
// cursor halts.  Typical loop:  char* a = _getString(buf, &n); char* b = _getString(n, &n);
char* _getString(char* S_cursor, char** Sp_next);

// Leaves in S_buf (BINARY_DIR_MAX characters) the folder of the running
// program with its trailing slash; false, with the system's message on
// standard error, when the program's path cannot be read.
bool getBinaryDir(char* S_buf);

// True when the file at S_path opens for reading.
bool fileExists(const char* S_path);

// An allele as every report writes it: its text under --indel, else its
// character, "<NA>" when absent.  A character allele is spelled out in S_buf.
const char* alleleText(char C_al, const char* S_al, char (&S_buf)[2]);
