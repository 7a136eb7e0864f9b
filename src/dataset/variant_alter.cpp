// Variant alteration file: replaces the chromosome, name, position or
// genetic distance of the variants it names.
#include "dataset/variant_alter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dataset/auxfile.h"
#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/stream.h"
#include "frame/text.h"
#include "utils/chromosome.h"

namespace {

const char* S_FUNC = "_loadMarkerAltInfo";

// A position: digits only, within 32 bits.
bool _readPosition(const char* S_text, uint32_t& N_pos) {
	// An empty text would pass the digit loop below and strtoull would turn it into 0, so it is
	// refused here.
	if (!*S_text) return false;
	for (const char* S = S_text; *S; S++)
		if (*S < '0' || *S > '9') return false;
	// strtoull reports a number beyond 64 bits only through errno, which must be 0 beforehand;
	// 4294967296 still fits 64 bits and is refused by the comparison with UINT32_MAX.
	errno              = 0;
	unsigned long long N = strtoull(S_text, nullptr, 10);
	if (errno || N > UINT32_MAX) return false;
	N_pos = (uint32_t)N;
	return true;
}

// Needs no default case because the loader halts on a mode out of range before it reads a line.
void _apply(VariantRecord& X_vrt, int32_t N_mode, const char* S_value, const char* S_path, int N_line) {
	switch (N_mode) {
	case ALTER_CHROMOSOME: {
		int32_t N_chr = getChr(S_value);
		if (N_chr < 0) haltMsg(S_FUNC, "Unknown chromosome [%s] in line %d of [%s]", S_value, N_line, S_path);
		X_vrt.N_chr = N_chr;
		break;
	}
	case ALTER_NAME:
		// S_value points into a string of the loader that ends with the current line, so the
		// record needs a text of its own; the previous name is released first.
		delete[] X_vrt.S_name;
		X_vrt.S_name = dupText(S_value);
		break;
	case ALTER_POSITION:
		if (!_readPosition(S_value, X_vrt.N_pos))
			haltMsg(S_FUNC, "Invalid position [%s] in line %d of [%s]", S_value, N_line, S_path);
		break;
	case ALTER_GDIST:
		X_vrt.R_gdist = auxReal(S_FUNC, S_value, S_path, N_line, 2);
		break;
	}
}

} // namespace

void _loadMarkerAltInfo(cIO& X_io, const char* S_path, int32_t N_mode) {
	// Before any line: a file without lines must not pass an unknown mode.
	if (N_mode < ALTER_CHROMOSOME || N_mode > ALTER_GDIST)
		haltMsg(S_FUNC, "Invalid alteration mode [%d] for [%s]", (int)N_mode, S_path);
	// Built once, before the first change, and not rebuilt while lines alter names or chromosomes.
	VariantSlots   Xa_slot = buildVariantSlots(X_io);
	cStrFile       X_file(S_path, "Variant alternative information file");
	cAuxLineBuffer X_buf(2048);
	std::string    S_line;
	int            N_altered = 0;
	while (readAuxLine(X_file, S_line, X_buf)) {
		int N_line = (int)X_file.lineNumber();
		// The name, then the rest of the line without its surrounding blanks.
		size_t N_start = S_line.find_first_not_of(" \t");
		if (N_start == std::string::npos) continue;
		size_t      N_nameEnd = S_line.find_first_of(" \t", N_start);
		std::string S_name    = S_line.substr(N_start, N_nameEnd - N_start);
		size_t      N_value   = N_nameEnd == std::string::npos ? N_nameEnd : S_line.find_first_not_of(" \t", N_nameEnd);
		if (N_value == std::string::npos)
			haltMsg(S_FUNC, "No value for variant [%s] in line %d of [%s]", S_name.c_str(), N_line, S_path);
		std::string S_value = S_line.substr(N_value);
		// Blanks inside the value stay: "rs1 a b " gives "a b". N_value stands on a nonblank, so
		// the search finds one.
		S_value.erase(S_value.find_last_not_of(" \t") + 1);
		int64_t N_vrt = findVariantInSlots(Xa_slot, S_name);
		// The value check comes before this lookup, so a bare name halts even if the dataset has
		// no such variant.
		if (N_vrt < 0) continue;
		_apply(X_io.Xa_vrt[(size_t)N_vrt], N_mode, S_value.c_str(), S_path, N_line);
		N_altered++;
	}
	X_file.close();
	logPrint(1, S_FUNC, "[%d] variants altered by [%s]\n", N_altered, S_path);
}
