// Loader of a variant alteration file: lines "NAME VALUE" that replace one
// field of the named variant.
#pragma once
#include <cstdint>

class cIO;

// Fields a variant alteration file replaces.
enum eVariantAlterMode : int32_t {
	ALTER_CHROMOSOME = 0, // N_chr from a chromosome name of the species
	ALTER_NAME       = 1, // S_name
	ALTER_POSITION   = 2, // N_pos, a base-10 integer
	ALTER_GDIST      = 3, // R_gdist, a real number
};

// Reads S_path line by line: the first token names a variant (looked up in
// the chromosome slots of the dataset, unplaced and other codes first), the
// rest of the line is the new value of the field that N_mode selects; names
// of no variant are passed over.  An unknown mode halts before the file is
// read; a line without a value, a chromosome the species does not know and a
// position or distance that is not a number halt naming the file and the line.
void _loadMarkerAltInfo(cIO& X_io, const char* S_path, int32_t N_mode);
