// Text readers shared by the options and every file reader: the decimal
// parser, the in-place tokenizer and two file-system helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Longest path that getBinaryDir() writes, terminator included.
const size_t BINARY_DIR_MAX = 4096;

// The decimal number at the start of S_text: leading blanks and tabs, an
// optional sign, digits with an optional fraction (at least one digit in
// all), then optionally an exponent letter, an optional sign and at least
// one digit.  An exponent letter without digits is not read ("2e" reads as
// 2 and ends at the e); a text without a digit before any exponent ("e5",
// ".e5", "-", "inf", "nan") is no number: 0, and nothing is read.  The
// value is the double nearest to the decimal number (correctly rounded, as
// printed by "%.17g" it reads back exactly; no locale changes the point),
// returned as a long double.  A number beyond the largest double is clamped
// to it, with its sign; one below the smallest subnormal gives 0.  When
// Sp_end is given it receives the first character not read (S_text itself
// when no number was read).
long double str2dbl(const char* S_text, char** Sp_end = nullptr);

// R_val as a text that reads back to the same double, short where it can be
// ("0.9999999", "20240101", not "%g"'s "1" and "2.02401e+07"): 15
// significant digits, or 17 where 15 do not read back.
std::string roundTripText(double R_val);

// How a text reads as a number (readNumber).
enum eNumberRead { NUMBER_OK = 0, NUMBER_INVALID = 1, NUMBER_NONFINITE = 2 };
// S_text as a decimal number when the whole text is one, by str2dbl's rule
// (the one rule every reader of numbers follows): leading blanks and tabs,
// then a number that str2dbl reads to the end of the text.  Anything else
// (empty text, ".", "-", "e5", ".e5", "1e", "1e+", "0x10", "1.5x", a
// trailing blank) is NUMBER_INVALID.  NUMBER_NONFINITE, with R_val infinite
// or not-a-number, for a number beyond the range of a double and for "inf",
// "infinity" and "nan" in any letter case, signed or not.  The value is
// str2dbl's (a number below the smallest subnormal is 0), except that a
// number beyond the largest double is NUMBER_NONFINITE with R_val the
// infinity of its sign rather than clamped.
int readNumber(const char* S_text, double& R_val);
// True when S_text as a whole is a decimal number by readNumber's rule, R_val
// its value, or the infinity of its sign when it is beyond the range of a
// double (for the readers that refuse such a number as too large); false for
// any other text, the words inf and nan included.
bool readDecimal(const char* S_text, double& R_val);
// True when R_val * R_val is beyond the range of a double: such a value
// cannot enter a variance or a sum of squares, so the readers of phenotypes
// refuse it.
bool squareOverflows(double R_val);

// A whole number written with a decimal point is that number: the digits of
// S_text when it is digits followed by a point and zeros only ("1.0",
// "12.00", "3."), as pandas writes a column of whole numbers that holds a
// missing value; any other text as it stands.
std::string wholeNumberDigits(const std::string& S_text);

// In-place tokenizer step over the writable text at S_cursor.  Returns the
// current token (terminated in place; empty at the end of the text); *Sp_next
// receives the start of the following token, or null when there is none: a
// token ended by a carriage return or line feed ends the list.  A null
// cursor halts.  Typical loop:  char* a = _getString(buf, &n); char* b = _getString(n, &n);
char* _getString(char* S_cursor, char** Sp_next);
// The same step with a field delimiter: leading blanks are not skipped, and
// C_delim also ends a token; after a delimiter only blanks, tabs, carriage
// returns and line feeds are skipped, so two delimiters in a row make an
// empty token.  A null cursor halts.
char* _getStringDelim(char* S_cursor, char** Sp_next, char C_delim);

// The fields of one line of a table, as R's write.table and pandas' to_csv
// write them.  Runs of blanks and tabs separate fields (leading ones are
// skipped); with B_eachTab every tab ends a field instead, so that two tabs
// in a row, or a tab at either end, make an empty field, and blanks belong
// to the fields.  A carriage return or a line feed ends the line.  A field
// that begins with a double quote and whose closing quote ends it is read
// without its quotes, its blanks and tabs included, "" and \" inside it
// each read as one quote (R writes quote = TRUE fields so, pandas the
// fields that hold a separator); "" alone is an empty field.  Any other
// field, one with an unclosed quote among them, is read as it stands.
// N_max, when not 0, stops after that many fields (the rest of a long line
// is not looked at).
std::vector<std::string> splitFields(const char* S_line, bool B_eachTab = false, size_t N_max = 0);

// Leaves in S_buf (BINARY_DIR_MAX characters) the folder of the running
// program with its trailing slash; false, with the system's message on
// standard error, when the program's path cannot be read.
bool getBinaryDir(char* S_buf);

// True when the file at S_path opens for reading.
bool fileExists(const char* S_path);

// The files an input path stands for.  A path without an asterisk stands for
// itself.  With one asterisk, it stands for one file per autosome j from 1 to
// N_autosome, the asterisk replaced by j ("chr*.bed": chr1.bed) or, when that
// file does not exist, by j in two digits (chr01.bed); the files that exist,
// in chromosome order, each once.  More than one asterisk halts.
std::vector<std::string> bloating(const char* S_path, int32_t N_autosome);
