// The PLINK dataset reader: the frame that the PED/RAW, BED, TPED and LGEN
// readers share (sample lines of FAM form, MAP variants, the phenotype rule,
// the random variant reduction and the genotyping-rate rule) and the BED
// reader with its BIM file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io.h"

class cStrFile;

class cPlinkIO : public cIO {
public:
	// File types: the input option that asked for the dataset.
	enum { PLINK_PED = 1, PLINK_BED = 2, PLINK_LGEN = 4, PLINK_TPED = 5 };

	// Loads the whole dataset before it returns; every failure halts.
	cPlinkIO(const char* S_path, int32_t N_fileType, uint8_t B_flag = 0);
	~cPlinkIO() override;
	const char* getType() const override { return "io.plink"; }

	// The load sequence without the construction of the dataset.
	void init(const char* S_path, int32_t N_fileType);

	int32_t N_fileType = 0;
	// Character of a missing allele in PED text (set by the PED reader).
	char C_missing = '0';
};

// --- Shared frame -------------------------------------------------------------

// The FAM reader: both passes over the sample file of S_basePath (or --fam).
void _loadBED_FAM(cIO* Xp_io, const char* S_basePath);

// Phenotype rule of FAM and TFAM lines: the value to store for S_token (-9
// under --nopheno or for the --mispheno text).  A value that is neither a
// case/control code nor missing marks the phenotype continuous, and a token
// that is exactly "0" is then counted in N_zero.  A token that is no number
// halts, naming S_desc, S_path and the 1-based line N_line.
double _readPhenotype(cIO* Xp_io, const char* S_token, const char* S_desc, const char* S_path, uint32_t N_line,
                      uint32_t& N_zero);

// Genotyping-rate rule: flags kept sample N_row for removal when its N_miss
// missing genotypes out of N_variant call for it (all missing without
// --nodata, --filgind, --incgind).  Returns true when it flagged the sample.
bool _applyGenotypingRate(cIO* Xp_io, uint32_t N_row, uint32_t N_miss);

// Random variant selection of --varresize: N_total flags, N_keep of them 1
// drawn with the C library generator (all of them when N_keep >= N_total).
std::vector<uint8_t> _selectRandomVariants(uint32_t N_total, uint32_t N_keep);

// Chromosome rule of --autoonly and --sexonly: true when the variant is dropped.
bool _dropByChromosomeKind(int32_t N_chr);

// Appends a variant record when it is kept (see the reader protocol in io.h;
// _filterVariantPosition decides unless B_drop is set already) and records
// the line's flag in Na_vrtFilter.  The caller counts the line.  Returns true
// when the record was kept; a dropped record's texts are released.
bool _addVariant(cIO* Xp_io, VariantRecord& X_vrt, bool B_drop);

// Line helpers of the readers.
// One whole line (free() it), or null at the end of the input; an empty line
// ends the input unless --passemptyline is given.
char*       readWholeLine(cStrFile& X_file);
// The next blank-separated field of a line being cut by _getString; a line
// that ends before it halts (INVL_FILE_INCMPL naming S_desc, S_path, N_line).
char*       nextField(char*& S_next, const char* S_desc, const char* S_path, uint32_t N_line);
// The companion file of S_base with extension S_ext: the extension of the
// file name is replaced, or S_ext appended when the file name has none.
std::string companionPath(const char* S_base, const char* S_ext);
bool        isDigitsOnly(const char* S_text);
// A variant position: digits only and at most 4294967295, else INVL_VARIANTPOS.
uint32_t    parsePosition(const char* S_name, const char* S_token);

// Variant counter of the PED and RAW readers and the MAP reader.  S_firstRest
// is the PED/RAW first line after its first token (cut in place), or null
// for the LGEN reader, whose variant count comes from the MAP file.
void _loadPED_countVariant(cIO* Xp_io, const char* S_path, bool B_raw, char* S_firstRest);
// --varresize over the variant records already in Xa_vrt (RAW and --nomap).
void _resizeLoadedVariants(cIO* Xp_io);

// --- BED reader ----------------------------------------------------------------

void     _loadBED(cIO* Xp_io, const char* S_path);
void     _loadBED_BIM(cIO* Xp_io, const char* S_bedPath);
// Reads the three header bytes; true for variant-major blocks.
bool     _loadBED_header(cIO* Xp_io, cStrFile& X_bed);
// Reads every block into Na_data and counts the missing genotypes.
// Ba_sampLine / Ba_vrtLine: one flag per FAM / BIM line (1 = not loaded).
// Na_sampMiss, when given, receives the missing count of each kept sample;
// in individual-major mode the genotyping-rate rule is applied here.
// Returns the number of genotypes of the file that were not loaded.
uint64_t loadBED_single(cIO* Xp_io, cStrFile& X_bed, bool B_variantMajor, uint32_t* Na_sampMiss,
                        const std::vector<uint8_t>& Ba_sampLine, const std::vector<uint8_t>& Ba_vrtLine);
// Test support only: bytes of BED data read at a time and the most blocks of
// a variant-major chunk; 0 restores the built-in sizes.
void setBedChunkForTesting(size_t N_bytes, size_t N_maxVarBlocks);
