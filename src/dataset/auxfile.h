// Shared helpers of the readers of the auxiliary dataset files (BLUP,
// null-model estimates, variant weights, variant variables).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cIO;
class cStrFile;

// Line buffer of N_size bytes; a failed allocation halts (code 40).
class cAuxLineBuffer {
public:
	explicit cAuxLineBuffer(int N_size);
	~cAuxLineBuffer();
	char* S_buf;
	int   N_size;

private:
	cAuxLineBuffer(const cAuxLineBuffer&)            = delete;
	cAuxLineBuffer& operator=(const cAuxLineBuffer&) = delete;
};

// Next line of X_file into S_line, whole even when it is longer than the
// line buffer; false at the end of the file or at an empty line (skipped
// instead under --passemptyline, by the stream's rule).
bool readAuxLine(cStrFile& X_file, std::string& S_line, cAuxLineBuffer& X_buf);

// Tokens of S_line by the whitespace tokenizer; S_line is cut in place.
std::vector<char*> auxTokens(std::string& S_line);

// S_token, column N_col (from 1) of line N_line, as a real.  A token that is
// not a number as a whole by readNumber's rule (empty, "abc", "1.5x", ".",
// "e5", "1e") halts naming the reading function, the file, its line and
// column and the token: read as 0 it would silently change a phenotype, an
// estimate or a weight.  So does a number beyond the range of a double, and
// "inf" and "nan" (the writers' texts for non-finite values), unless
// B_nonFiniteOk: then each is taken, a number beyond the range as the
// infinity of its sign (1e400 as inf).
double auxReal(const char* S_func, const char* S_token, const char* S_path, int N_line, int N_col,
               bool B_nonFiniteOk = false);

// Variant look-up of the variant-variable files: slot c maps the names of
// the variants on chromosome c (1 .. highest code) to their positions in
// Xa_vrt, slot 0 those of every other chromosome code; a name met twice in
// a slot keeps its first variant.
typedef std::vector<std::map<std::string, uint32_t>> VariantSlots;
VariantSlots buildVariantSlots(const cIO& X_io);
// Position of the variant S_name in the lowest slot that holds it, or -1.
int64_t findVariantInSlots(const VariantSlots& Xa_slot, const std::string& S_name);
