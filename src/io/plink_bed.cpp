// The BED reader: BIM variants, the BED header and the genotype blocks in
// either layout.  Blocks are read many at a time and decoded over the worker
// pool, each thread writing only its own rows of Na_data.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/common.h"
#include "io/plink.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "frame/text.h"
#include "utils/lists.h"
#include "frame/worker.h"
#include "dataset/sample_missing_rate.h"

// Bytes of raw BED data read per chunk.
static const size_t BED_CHUNK_BYTES = 4u << 20;
// Variant-major rows gather one byte from every block of the chunk; with at
// most this many blocks the cache lines they touch stay in the cache while
// the rows that share them are decoded.
static const size_t BED_CHUNK_MAXVARBLOCKS = 4096;
static size_t       N_chunkBytes           = BED_CHUNK_BYTES;
static size_t       N_chunkMaxVarBlocks    = BED_CHUNK_MAXVARBLOCKS;

void setBedChunkForTesting(size_t N_bytes, size_t N_maxVarBlocks) {
	N_chunkBytes        = N_bytes ? N_bytes : BED_CHUNK_BYTES;
	N_chunkMaxVarBlocks = N_maxVarBlocks ? N_maxVarBlocks : BED_CHUNK_MAXVARBLOCKS;
}

// Two-bit BED code to genotype (copies of allele 2): 00 2, 01 missing, 10 1, 11 0.
static const int8_t Na_bedCode[4] = {2, -9, 1, 0};
static const unsigned BED_MISSING = 1;

// --- BIM reader -------------------------------------------------------------------------

// --chr once more, with the codes of the BED reader.
static void _checkChrOption(cIO* Xp_io) {
	const char* S_func = "_loadBED_BIM";
	if (!OPT.isAssigned("chr") || !OPT.S_chr) return;
	int    N_tok  = 0;
	char** Sa_tok = loadStringValues(OPT.S_chr, N_tok);
	for (int i = 0; i < N_tok; i++) {
		const char* S_dash = strchr(Sa_tok[i], '-');
		if (S_dash) {
			std::string S_from(Sa_tok[i], S_dash - Sa_tok[i]);
			if (!isDigitsOnly(S_from.c_str()) || !isDigitsOnly(S_dash + 1)) {
				std::string S_val = OPT.S_chr;
				freeStringValues(Sa_tok, N_tok);
				halt(S_func, INVL_OPTVAL_GENERAL_STR, S_val, "--chr");
			}
		} else if (getChr(Sa_tok[i]) == -1) {
			std::string S_bad = Sa_tok[i];
			freeStringValues(Sa_tok, N_tok);
			halt(S_func, INVL_CHROMFORMAT, S_bad);
		}
	}
	freeStringValues(Sa_tok, N_tok);
	int32_t N_max = std::min(OPT.N_maxChr, N_CHR_SLOTS);
	for (int32_t c = 1; c <= N_max; c++) {
		if (!Xp_io->Ba_chrSel[c - 1]) continue;
		bool B_auto = c <= OPT.N_maxAutoChr;
		if (OPT.B_autoonly && !B_auto) halt(S_func, CANT_NONAUTOCHR_W_AUTOONLY);
		if (OPT.B_sexonly && B_auto) halt(S_func, CANT_OPT_W_SOMESTATE, "--sexonly", "--chr incorporates autosome");
	}
}

static std::string _bimPath(const char* S_bedPath) {
	const char* S_func = "_loadBED_BIM";
	if (OPT.isAssigned("bim")) {
		logPrint(1, S_func, "Using alternative BIM file for BED loading [%s]\n", OPT.S_bim);
		return OPT.S_bim;
	}
	if (!strcmp(S_bedPath, ".")) halt(S_func, CANT_DO_WO_SOMEOPT, "BED loading from STDIN", "--bim and --fam");
	return companionPath(S_bedPath, "bim");
}

// Halts with code 72, after naming the file in the log.
[[noreturn]] static void _bimFormatHalt(const std::string& S_path, uint32_t N_line) {
	logPrint(1, "_loadBED_BIM", "Invalid line [%u] in BIM file [%s]\n", N_line, S_path.c_str());
	halt("_loadBED_BIM", INVL_BIMFORMAT, N_line);
}

// The translation of one allele character; a character without one halts.
static char _translate(const char* Na_acgt, char C_al, const char* S_fmt, const char* S_name) {
	unsigned char N_idx = (unsigned char)C_al;
	char          C_out = N_idx < 128 ? Na_acgt[N_idx] : 0;
	// The absent allele is shown as the "0" of the file, not as a NUL that would end the message.
	if (!C_out) haltMsg("code2acgt", S_fmt, C_al ? C_al : '0', S_name);
	return C_out;
}

static bool _inVariantSubset(const cIO* Xp_io, const char* S_name) {
	if (Xp_io->Xa_varSubset.empty()) return true;
	return std::find(Xp_io->Xa_varSubset.begin(), Xp_io->Xa_varSubset.end(), S_name) != Xp_io->Xa_varSubset.end();
}

// The genotype codes count copies of BIM column 5 (A1), so column 5 is
// allele 2 and column 6 allele 1; "0" is an absent allele.  A1 = x with
// A2 = "0" keeps x as allele 2: the calls then count copies of x.
static void _assignSnvAlleles(cIO* Xp_io, VariantRecord& X_vrt, const char* S_a1, const char* S_a2, uint32_t N_line) {
	if (strlen(S_a1) != 1 || strlen(S_a2) != 1) halt("_loadBED_BIM", CANT_GETINDEL_WO_INDEL, N_line);
	bool B_no1 = S_a1[0] == '0', B_no2 = S_a2[0] == '0';
	if (B_no1 && B_no2)
		X_vrt.C_al1 = X_vrt.C_al2 = 0;
	else if (B_no1)
		X_vrt.C_al1 = S_a2[0], X_vrt.C_al2 = 0;
	else if (B_no2)
		X_vrt.C_al1 = 0, X_vrt.C_al2 = S_a1[0];
	else
		X_vrt.C_al1 = S_a2[0], X_vrt.C_al2 = S_a1[0];
	if (!Xp_io->Na_acgt || !_inVariantSubset(Xp_io, X_vrt.S_name)) return;
	const char* S_fmt = "Character [%c] in variant [%s] is not in --acgt";
	X_vrt.C_al1       = _translate(Xp_io->Na_acgt, X_vrt.C_al1, S_fmt, X_vrt.S_name);
	X_vrt.C_al2       = _translate(Xp_io->Na_acgt, X_vrt.C_al2, S_fmt, X_vrt.S_name);
}

// An allele text of the BIM, or none for the absent allele "0".
static char* _bimAlleleText(const char* S_al) { return strcmp(S_al, "0") ? dupText(S_al) : nullptr; }

// Indel alleles as written, column 5 (whose copies the codes count) as
// allele 2 and column 6 as allele 1, as in _assignSnvAlleles; the columns
// are translated in place.  Returns true when --snvonly/--indelonly drop
// the variant.
static bool _assignIndelAlleles(cIO* Xp_io, VariantRecord& X_vrt, char* S_a1, char* S_a2) {
	if (Xp_io->Na_acgt && _inVariantSubset(Xp_io, X_vrt.S_name)) {
		for (char* p = S_a1; *p; p++)
			*p = _translate(Xp_io->Na_acgt, *p, "Character [%c] in 1st indel on variant [%s] is not in --acgt",
			                X_vrt.S_name);
		for (char* p = S_a2; *p; p++)
			*p = _translate(Xp_io->Na_acgt, *p, "Character [%c] in 2nd indel on variant [%s] is not in --acgt",
			                X_vrt.S_name);
	}
	X_vrt.S_al1 = _bimAlleleText(S_a2);
	X_vrt.S_al2 = _bimAlleleText(S_a1);
	return variantClassDropped(variantClass(S_a1, S_a2));
}

// A line without allele columns.
static void _defaultAlleles(cIO* Xp_io, VariantRecord& X_vrt, const std::string& S_path, uint32_t N_line) {
	if (Xp_io->Na_acgt) halt("_loadBED_BIM", INVL_FILE_INCMPL, "BIM file", S_path, N_line);
	if (OPT.B_indel) {
		X_vrt.S_al1 = dupText("1");
		X_vrt.S_al2 = dupText("2");
	} else {
		X_vrt.C_al1 = '1';
		X_vrt.C_al2 = '2';
	}
}

// One BIM line into X_vrt; returns true when the line is dropped.  A
// negative position drops it and counts it in N_negative; a contig that
// names no chromosome is counted in X_contig.  B_class tells that --snvonly
// or --indelonly leaves the variant out (the result does not include it).
static bool _parseBimLine(cIO* Xp_io, char* S_line, uint32_t N_line, const std::string& S_path, VariantRecord& X_vrt,
                          uint32_t& N_negative, bool& B_class, UnknownContigTally& X_contig) {
	char* S_next = S_line;
	char* S_chr  = _getString(S_next, &S_next);
	if (!S_next) _bimFormatHalt(S_path, N_line);
	char* S_name = _getString(S_next, &S_next);
	if (!S_next) _bimFormatHalt(S_path, N_line);
	char* S_gdist = _getString(S_next, &S_next);
	if (!S_next) _bimFormatHalt(S_path, N_line);
	char* S_pos = _getString(S_next, &S_next);

	X_vrt.N_chr   = getChr(S_chr);
	X_contig.count(S_chr, X_vrt.N_chr);
	X_vrt.S_name  = dupText(S_name);
	X_vrt.R_gdist = parseGeneticDistance(S_gdist, "BIM file", S_path, N_line);
	bool B_placed = parsePosition(S_name, S_pos, X_vrt.N_pos);
	if (!B_placed) N_negative++;
	bool B_drop = !B_placed || chromosomeKindDropped(X_vrt.N_chr);

	if (!S_next) {
		_defaultAlleles(Xp_io, X_vrt, S_path, N_line);
		return B_drop;
	}
	char* S_a1 = _getString(S_next, &S_next);
	if (!S_next) _bimFormatHalt(S_path, N_line);
	// Column 6 is the rest of the line, trailing white space removed.
	char*  S_a2  = S_next;
	size_t N_len = strlen(S_a2);
	while (N_len && strchr(" \t\r\n", S_a2[N_len - 1])) S_a2[--N_len] = '\0';
	if (OPT.B_indel)
		B_class = _assignIndelAlleles(Xp_io, X_vrt, S_a1, S_a2);
	else
		_assignSnvAlleles(Xp_io, X_vrt, S_a1, S_a2, N_line);
	return B_drop;
}

void _loadBED_BIM(cIO* Xp_io, const char* S_bedPath) {
	const char* S_func = "_loadBED_BIM";
	_checkChrOption(Xp_io);
	std::string S_path = _bimPath(S_bedPath);
	cStrFile    X_bim(S_path.c_str(), "BIM file", false, false);
	logPrint(1, S_func, "Reading variant information from [%s]...\n", S_path.c_str());

	bool                 B_resize = OPT.N_varresize > 0;
	std::vector<uint8_t> Ba_resize;
	if (B_resize) Ba_resize = _lineResizeSelection(X_bim, S_func);

	Xp_io->N_variantLine = 0;
	Xp_io->N_variant     = 0;
	Xp_io->Na_vrtFilter.clear();
	uint32_t           N_negative = 0, N_class = 0;
	UnknownContigTally X_contig;
	while (char* S_line = readWholeLine(X_bim)) {
		uint32_t      N_idx = Xp_io->N_variantLine;
		VariantRecord X_vrt;
		bool          B_class = false;
		bool          B_drop  = _parseBimLine(Xp_io, S_line, N_idx + 1, S_path, X_vrt, N_negative, B_class, X_contig);
		free(S_line);
		// A file that grew between the two passes has lines beyond the selection.
		if (B_resize && (N_idx >= Ba_resize.size() || !Ba_resize[N_idx])) B_drop = true;
		// Counted among the variants no other rule leaves out, as the text readers count them.
		if (B_class && !B_drop && !Xp_io->_variantLeftOut(X_vrt)) N_class++;
		B_drop = B_drop || B_class;
		X_vrt.B_multiAllele = 0;
		_addVariant(Xp_io, X_vrt, B_drop);
		Xp_io->N_variantLine++;
	}
	noteNegativePositions(S_func, S_path, N_negative);
	noteClassExcluded(S_func, N_class);
	X_contig.note(S_func, S_path);
	logPrint(1, S_func, "%u variants found in BIM file, %u variants were chosen\n", Xp_io->N_variantLine,
	         Xp_io->N_variant);
}

// --- BED header ------------------------------------------------------------------------

bool _loadBED_header(cIO* Xp_io, cStrFile& X_bed) {
	const char*   S_func = "_loadBED_header";
	unsigned char N_byte = 0;
	if (X_bed.read(&N_byte, 1) != 1) halt(S_func, INVL_BEDSIGNATURE);
	if (N_byte != 0x6C) halt(S_func, INVL_BEDVERSION);
	if (X_bed.read(&N_byte, 1) != 1) halt(S_func, FAIL_READ_BEDSIG);
	if (N_byte != 0x1B) halt(S_func, INVL_BEDVERSION);
	if (X_bed.read(&N_byte, 1) != 1) halt(S_func, FAIL_READ_BEDSIG);
	if (N_byte & 1) {
		logPrint(1, S_func, "BED file v1.00, variant-major mode\n");
		return true;
	}
	logPrint(1, S_func, "BED file v1.00, individual-major mode\n");
	return false;
}

// --- Block decoding ----------------------------------------------------------------------

// One chunk of blocks and where its genotypes go.  The threads split the
// rows (kept samples) of the chunk; each counts missing genotypes per row
// in Na_sampMiss and per variant in its own row of Na_vrtMissThr (indexed
// by the variant's place in the chunk in variant-major mode, by its column
// in individual-major mode).
struct cBedChunk {
	uint32_t              N_rows;      // rows handed out: N_rowEnd - N_rowFirst
	uint32_t              N_rowFirst;  // first kept sample of the chunk
	bool                  B_varMajor;
	const unsigned char*  Na_raw;      // the chunk's bytes
	size_t                N_blockLen;  // bytes per block
	// Variant-major: kept variants of the chunk, their block offsets and
	// their first column.  Individual-major: every kept variant's BIM line.
	const std::vector<size_t>*   Na_blockOff;
	uint32_t                     N_colFirst;
	const std::vector<uint32_t>* Na_vrtLine;
	bool                         B_allVariants; // no BIM line dropped
	// Individual-major: the chunk's first FAM line.
	uint32_t                     N_lineFirst;
	const std::vector<uint32_t>* Na_sampLine; // FAM line of each kept sample
	int8_t**                     Na_data;
	uint32_t*                    Na_sampMiss;
	std::vector<std::vector<uint32_t>>* Na_vrtMissThr;
};

// Byte lookup: the four genotypes of a BED byte, and the mask of its missing ones.
struct cBedByteTable {
	int8_t  Na_geno[256][4];
	uint8_t Na_missMask[256];
	cBedByteTable() {
		for (unsigned b = 0; b < 256; b++) {
			Na_missMask[b] = 0;
			for (unsigned k = 0; k < 4; k++) {
				unsigned N_code  = (b >> (2 * k)) & 3;
				Na_geno[b][k]    = Na_bedCode[N_code];
				Na_missMask[b] |= (uint8_t)((N_code == BED_MISSING) << k);
			}
		}
	}
};
static const cBedByteTable& _byteTable() {
	static const cBedByteTable X_table;
	return X_table;
}

static inline unsigned _code(const unsigned char* Na_block, uint32_t N_pos) {
	return (Na_block[N_pos >> 2] >> ((N_pos & 3) << 1)) & 3;
}

// Variant-major: row r takes, from every kept block of the chunk, the code at its FAM line.
static void _decodeRowVariantMajor(const cBedChunk& X_c, uint32_t N_row, uint32_t* Na_vrtMiss) {
	uint32_t       N_line = (*X_c.Na_sampLine)[N_row];
	size_t         N_byte = N_line >> 2;
	unsigned       N_sh   = (N_line & 3) << 1;
	int8_t*        Na_dst = X_c.Na_data[N_row] + X_c.N_colFirst;
	const size_t*  Na_off = X_c.Na_blockOff->data();
	size_t         N_vrt  = X_c.Na_blockOff->size();
	uint32_t       N_miss = 0;
	for (size_t j = 0; j < N_vrt; j++) {
		unsigned N_code = (X_c.Na_raw[Na_off[j] + N_byte] >> N_sh) & 3;
		Na_dst[j]       = Na_bedCode[N_code];
		if (N_code == BED_MISSING) {
			N_miss++;
			Na_vrtMiss[j]++;
		}
	}
	X_c.Na_sampMiss[N_row] += N_miss;
}

// Sixteen genotypes of one of the four samples of a BED byte, from the
// bytes of sixteen blocks: the two-bit code through the table 00 -> 2,
// 01 -> -9, 10 -> 1, 11 -> 0, i.e. 2 - code + (code >> 1) unless missing.
static inline __m128i _decode16(__m128i V_bytes, int N_sample, __m128i& V_miss) {
	const __m128i V_one = _mm_set1_epi8(1), V_two = _mm_set1_epi8(2), V_three = _mm_set1_epi8(3);
	// 16-bit shifts: the bits moved in from the next byte are masked away.
	__m128i V_code = _mm_and_si128(_mm_srl_epi16(V_bytes, _mm_cvtsi32_si128(2 * N_sample)), V_three);
	__m128i V_high = _mm_and_si128(_mm_srli_epi16(V_code, 1), V_one);
	__m128i V_geno = _mm_add_epi8(_mm_sub_epi8(V_two, V_code), V_high);
	V_miss         = _mm_cmpeq_epi8(V_code, V_one);
	return _mm_or_si128(_mm_andnot_si128(V_miss, V_geno), _mm_and_si128(V_miss, _mm_set1_epi8(-9)));
}

// The byte at N_byte of the sixteen kept blocks at Na_off[0..15].
static inline __m128i _gather16(const unsigned char* Na_raw, const size_t* Na_off, size_t N_byte) {
	uint64_t N_lo = 0, N_hi = 0;
	for (int i = 0; i < 8; i++) {
		N_lo |= (uint64_t)Na_raw[Na_off[i] + N_byte] << (8 * i);
		N_hi |= (uint64_t)Na_raw[Na_off[i + 8] + N_byte] << (8 * i);
	}
	return _mm_set_epi64x((long long)N_hi, (long long)N_lo);
}

// Missing genotypes of sixteen variants of four rows into the variants' counts.
static void _countQuadMissing(const __m128i* V_miss, uint32_t* Na_vrtMiss) {
	// Each mask byte is -1 where missing: the sum is minus the variant's count.
	__m128i V_sum = _mm_add_epi8(_mm_add_epi8(V_miss[0], V_miss[1]), _mm_add_epi8(V_miss[2], V_miss[3]));
	alignas(16) int8_t Na_sum[16];
	_mm_store_si128((__m128i*)Na_sum, V_sum);
	for (unsigned N_mask = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(V_sum, _mm_setzero_si128())) ^ 0xFFFFu; N_mask;
	     N_mask &= N_mask - 1) {
		int i = __builtin_ctz(N_mask);
		Na_vrtMiss[i] += (uint32_t)-Na_sum[i];
	}
}

// Adds the byte counters of the four rows to their missing counts and clears them.
static void _flushRowMissing(__m128i* V_rowMiss, uint32_t* Na_miss) {
	for (int k = 0; k < 4; k++) {
		__m128i V_sad = _mm_sad_epu8(V_rowMiss[k], _mm_setzero_si128());
		Na_miss[k] += (uint32_t)(_mm_cvtsi128_si32(V_sad) + _mm_cvtsi128_si32(_mm_srli_si128(V_sad, 8)));
		V_rowMiss[k] = _mm_setzero_si128();
	}
}

// Variant-major, four rows whose FAM lines share every byte: one read per
// block and byte serves all four, sixteen blocks at a time.
static void _decodeQuadVariantMajor(const cBedChunk& X_c, uint32_t N_row, uint32_t* Na_vrtMiss) {
	const cBedByteTable& X_t    = _byteTable();
	size_t               N_byte = (*X_c.Na_sampLine)[N_row] >> 2;
	int8_t*              Na_dst[4];
	for (unsigned k = 0; k < 4; k++) Na_dst[k] = X_c.Na_data[N_row + k] + X_c.N_colFirst;
	const size_t* Na_off = X_c.Na_blockOff->data();
	size_t        N_vrt  = X_c.Na_blockOff->size();
	uint32_t      Na_miss[4] = {0, 0, 0, 0};
	size_t        j          = 0;
	// Per-row byte counters of missing genotypes, flushed before they overflow.
	__m128i  V_rowMiss[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
	unsigned N_pending    = 0;
	for (; j + 16 <= N_vrt; j += 16) {
		__m128i V_bytes = _gather16(X_c.Na_raw, Na_off + j, N_byte);
		__m128i V_miss[4];
		for (int k = 0; k < 4; k++) {
			_mm_storeu_si128((__m128i*)(Na_dst[k] + j), _decode16(V_bytes, k, V_miss[k]));
			V_rowMiss[k] = _mm_sub_epi8(V_rowMiss[k], V_miss[k]);
		}
		__m128i V_any = _mm_or_si128(_mm_or_si128(V_miss[0], V_miss[1]), _mm_or_si128(V_miss[2], V_miss[3]));
		if (_mm_movemask_epi8(V_any)) _countQuadMissing(V_miss, Na_vrtMiss + j);
		if (++N_pending == 255) _flushRowMissing(V_rowMiss, Na_miss), N_pending = 0;
	}
	_flushRowMissing(V_rowMiss, Na_miss);
	for (; j < N_vrt; j++) {
		unsigned char N_b = X_c.Na_raw[Na_off[j] + N_byte];
		const int8_t* Na_g = X_t.Na_geno[N_b];
		Na_dst[0][j] = Na_g[0], Na_dst[1][j] = Na_g[1], Na_dst[2][j] = Na_g[2], Na_dst[3][j] = Na_g[3];
		if (!X_t.Na_missMask[N_b]) continue;
		for (unsigned k = 0; k < 4; k++)
			if (X_t.Na_missMask[N_b] >> k & 1) {
				Na_miss[k]++;
				Na_vrtMiss[j]++;
			}
	}
	for (unsigned k = 0; k < 4; k++) X_c.Na_sampMiss[N_row + k] += Na_miss[k];
}

// Individual-major with every BIM line kept: whole bytes through the table.
static void _decodeFullRowSampleMajor(const unsigned char* Na_blk, size_t N_vrt, int8_t* Na_dst, uint32_t* Na_vrtMiss,
                                      uint32_t& N_miss) {
	const cBedByteTable& X_t   = _byteTable();
	size_t               N_all = N_vrt >> 2;
	for (size_t g = 0; g < N_all; g++) {
		unsigned char N_b = Na_blk[g];
		memcpy(Na_dst + 4 * g, X_t.Na_geno[N_b], 4);
		if (!X_t.Na_missMask[N_b]) continue;
		for (unsigned k = 0; k < 4; k++)
			if (X_t.Na_missMask[N_b] >> k & 1) {
				N_miss++;
				Na_vrtMiss[4 * g + k]++;
			}
	}
	for (size_t v = N_all << 2; v < N_vrt; v++) {
		unsigned N_code = _code(Na_blk, (uint32_t)v);
		Na_dst[v]       = Na_bedCode[N_code];
		if (N_code == BED_MISSING) {
			N_miss++;
			Na_vrtMiss[v]++;
		}
	}
}

// Individual-major: row r is one block; it keeps the codes of the kept BIM lines.
static void _decodeRowSampleMajor(const cBedChunk& X_c, uint32_t N_row, uint32_t* Na_vrtMiss) {
	uint32_t             N_line  = (*X_c.Na_sampLine)[N_row];
	const unsigned char* Na_blk  = X_c.Na_raw + (size_t)(N_line - X_c.N_lineFirst) * X_c.N_blockLen;
	const uint32_t*      Na_vl   = X_c.Na_vrtLine->data();
	size_t               N_vrt   = X_c.Na_vrtLine->size();
	int8_t*              Na_dst  = X_c.Na_data[N_row];
	uint32_t             N_miss  = 0;
	if (X_c.B_allVariants) {
		_decodeFullRowSampleMajor(Na_blk, N_vrt, Na_dst, Na_vrtMiss, N_miss);
		X_c.Na_sampMiss[N_row] += N_miss;
		return;
	}
	for (size_t v = 0; v < N_vrt; v++) {
		unsigned N_code = _code(Na_blk, Na_vl[v]);
		Na_dst[v]       = Na_bedCode[N_code];
		if (N_code == BED_MISSING) {
			N_miss++;
			Na_vrtMiss[v]++;
		}
	}
	X_c.Na_sampMiss[N_row] += N_miss;
}

// True when rows r to r+3 hold the four FAM lines of one byte.
static inline bool _isQuad(const cBedChunk& X_c, uint32_t N_row, uint32_t N_end) {
	if (N_row + 3 >= N_end) return false;
	const uint32_t* Na_line = X_c.Na_sampLine->data() + N_row;
	return (Na_line[0] & 3) == 0 && Na_line[3] == Na_line[0] + 3;
}

static void _decodeRows(const cBedChunk& X_c, uint32_t N_from, uint32_t N_to, int N_thread) {
	uint32_t* Na_vrtMiss = (*X_c.Na_vrtMissThr)[N_thread].data();
	uint32_t  N_end      = X_c.N_rowFirst + N_to;
	for (uint32_t r = X_c.N_rowFirst + N_from; r < N_end;) {
		if (!X_c.B_varMajor)
			_decodeRowSampleMajor(X_c, r++, Na_vrtMiss);
		else if (_isQuad(X_c, r, N_end)) {
			_decodeQuadVariantMajor(X_c, r, Na_vrtMiss);
			r += 4;
		} else
			_decodeRowVariantMajor(X_c, r++, Na_vrtMiss);
	}
}

// The chunk's rows in one contiguous range per pool thread; each thread
// counts missing variants in its own slot.  A row decodes to the same bytes
// whichever range holds it.
static void _decodeChunk(cBedChunk& X_c) {
	parallelRanges(X_c.N_rows, poolGrain(X_c.N_rows),
	               [&](uint32_t N_from, uint32_t N_to, int N_slot) { _decodeRows(X_c, N_from, N_to, N_slot); });
}

// --- Block reading ------------------------------------------------------------------------

// Everything loadBED_single needs beside the stream.
struct cBedLayout {
	uint32_t              N_famLines, N_bimLines;
	std::vector<uint32_t> Na_sampLine; // FAM line of each kept sample
	std::vector<uint32_t> Na_vrtLine;  // BIM line of each kept variant
	std::vector<int64_t>  Na_colOfLine; // kept column of each BIM line, -1 dropped
};

static cBedLayout _bedLayout(cIO* Xp_io, const std::vector<uint8_t>& Ba_sampLine,
                             const std::vector<uint8_t>& Ba_vrtLine) {
	cBedLayout X_l;
	X_l.N_famLines = Xp_io->N_sampleLine;
	X_l.N_bimLines = Xp_io->N_variantLine;
	for (uint32_t i = 0; i < X_l.N_famLines; i++)
		if (i >= Ba_sampLine.size() || !Ba_sampLine[i]) X_l.Na_sampLine.push_back(i);
	X_l.Na_colOfLine.assign(X_l.N_bimLines, -1);
	for (uint32_t i = 0; i < X_l.N_bimLines; i++)
		if (i >= Ba_vrtLine.size() || !Ba_vrtLine[i]) {
			X_l.Na_colOfLine[i] = (int64_t)X_l.Na_vrtLine.size();
			X_l.Na_vrtLine.push_back(i);
		}
	if (X_l.Na_sampLine.size() != Xp_io->N_sample || X_l.Na_vrtLine.size() != Xp_io->N_variant)
		haltMsg("loadBED_single", "SYSERR : Line flags [%zu samples, %zu variants] disagree with the dataset [%u, %u]",
		        X_l.Na_sampLine.size(), X_l.Na_vrtLine.size(), Xp_io->N_sample, Xp_io->N_variant);
	return X_l;
}

static void _readChunk(cStrFile& X_bed, std::vector<unsigned char>& Na_buf, size_t N_bytes, const cBedLayout& X_l) {
	if (Na_buf.size() < N_bytes) Na_buf.resize(N_bytes);
	if (N_bytes && X_bed.read(Na_buf.data(), N_bytes) != N_bytes)
		halt("loadBED_single", INVL_BEDSIZE, "smaller", X_l.N_bimLines, X_l.N_famLines);
}

static size_t _blocksPerChunk(size_t N_blockLen, uint32_t N_blocks, size_t N_max) {
	if (!N_blockLen) return N_blocks ? N_blocks : 1;
	size_t N_per = std::min(N_chunkBytes / N_blockLen, N_max);
	return N_per ? N_per : 1;
}

static cBedChunk _chunkBase(cIO* Xp_io, const cBedLayout& X_l, bool B_varMajor, uint32_t* Na_sampMiss,
                            std::vector<std::vector<uint32_t>>& Na_vrtMissThr) {
	cBedChunk X_c{};
	X_c.B_varMajor    = B_varMajor;
	X_c.Na_sampLine   = &X_l.Na_sampLine;
	X_c.Na_vrtLine    = &X_l.Na_vrtLine;
	X_c.B_allVariants = X_l.Na_vrtLine.size() == X_l.N_bimLines;
	X_c.Na_data       = Xp_io->Na_data;
	X_c.Na_sampMiss   = Na_sampMiss;
	X_c.Na_vrtMissThr = &Na_vrtMissThr;
	return X_c;
}

// Adds the threads' counts of N_count variants from column N_colFirst to
// the variant records and clears them.
static void _flushVariantMiss(cIO* Xp_io, uint32_t N_colFirst, size_t N_count,
                              std::vector<std::vector<uint32_t>>& Na_vrtMissThr) {
	for (auto& Na_thr : Na_vrtMissThr)
		for (size_t j = 0; j < N_count; j++) {
			Xp_io->Xa_vrt[N_colFirst + j].N_missGeno += Na_thr[j];
			Na_thr[j] = 0;
		}
}

static void _readVariantMajor(cIO* Xp_io, cStrFile& X_bed, const cBedLayout& X_l, uint32_t* Na_sampMiss,
                              int N_thread) {
	size_t                     N_blockLen = ((size_t)X_l.N_famLines + 3) / 4;
	size_t                     N_per      = _blocksPerChunk(N_blockLen, X_l.N_bimLines, N_chunkMaxVarBlocks);
	// Per-thread counts cover one chunk only, whatever the number of variants.
	std::vector<std::vector<uint32_t>> Na_vrtMissThr(N_thread, std::vector<uint32_t>(N_per, 0));
	std::vector<unsigned char> Na_buf;
	std::vector<size_t>        Na_off;
	cBedChunk                  X_c = _chunkBase(Xp_io, X_l, true, Na_sampMiss, Na_vrtMissThr);
	X_c.N_blockLen                 = N_blockLen;
	X_c.N_rows                     = Xp_io->N_sample;
	X_c.Na_blockOff                = &Na_off;
	uint64_t N_kept                = 0; // kept variants so far, for the progress line
	for (uint32_t N_first = 0; N_first < X_l.N_bimLines;) {
		uint32_t N_end = (uint32_t)std::min<size_t>(X_l.N_bimLines, N_first + N_per);
		_readChunk(X_bed, Na_buf, (size_t)(N_end - N_first) * N_blockLen, X_l);
		Na_off.clear();
		X_c.N_colFirst = 0;
		for (uint32_t b = N_first; b < N_end; b++) {
			if (X_l.Na_colOfLine[b] < 0) continue;
			if (Na_off.empty()) X_c.N_colFirst = (uint32_t)X_l.Na_colOfLine[b];
			Na_off.push_back((size_t)(b - N_first) * N_blockLen);
		}
		X_c.Na_raw = Na_buf.data();
		if (!Na_off.empty()) {
			_decodeChunk(X_c);
			_flushVariantMiss(Xp_io, X_c.N_colFirst, Na_off.size(), Na_vrtMissThr);
		}
		N_kept += Na_off.size();
		logPrint(0, "loadBED_single", "%u/%u variants retrieved (%llu filtered)\r", N_end, X_l.N_bimLines,
		         (unsigned long long)((uint64_t)N_end * X_l.N_famLines - N_kept * Xp_io->N_sample));
		N_first = N_end;
	}
}

static void _readSampleMajor(cIO* Xp_io, cStrFile& X_bed, const cBedLayout& X_l, uint32_t* Na_sampMiss,
                             int N_thread) {
	std::vector<std::vector<uint32_t>> Na_vrtMissThr(N_thread, std::vector<uint32_t>(Xp_io->N_variant, 0));
	size_t                     N_blockLen = ((size_t)X_l.N_bimLines + 3) / 4;
	size_t                     N_per      = _blocksPerChunk(N_blockLen, X_l.N_famLines, SIZE_MAX);
	std::vector<unsigned char> Na_buf;
	cBedChunk                  X_c = _chunkBase(Xp_io, X_l, false, Na_sampMiss, Na_vrtMissThr);
	X_c.N_blockLen                 = N_blockLen;
	uint32_t N_row                 = 0;
	for (uint32_t N_first = 0; N_first < X_l.N_famLines;) {
		uint32_t N_end = (uint32_t)std::min<size_t>(X_l.N_famLines, N_first + N_per);
		_readChunk(X_bed, Na_buf, (size_t)(N_end - N_first) * N_blockLen, X_l);
		uint32_t N_rowEnd = N_row;
		while (N_rowEnd < Xp_io->N_sample && X_l.Na_sampLine[N_rowEnd] < N_end) N_rowEnd++;
		X_c.Na_raw      = Na_buf.data();
		X_c.N_lineFirst = N_first;
		X_c.N_rowFirst  = N_row;
		X_c.N_rows      = N_rowEnd - N_row;
		_decodeChunk(X_c);
		// The genotyping-rate rule, sample by sample as each one is complete.
		for (uint32_t r = N_row; r < N_rowEnd; r++) applyGenotypingRate(Xp_io, r, Na_sampMiss[r]);
		logPrint(0, "loadBED_single", "%u/%u samples retrieved\r", N_rowEnd, Xp_io->N_sample);
		N_row   = N_rowEnd;
		N_first = N_end;
	}
	_flushVariantMiss(Xp_io, 0, Xp_io->N_variant, Na_vrtMissThr);
}

// Missing counts into the dataset and the samples.
static void _storeMissing(cIO* Xp_io, const uint32_t* Na_sampMiss) {
	uint64_t N_total = 0;
	for (const auto& X_vrt : Xp_io->Xa_vrt) N_total += X_vrt.N_missGeno;
	for (uint32_t s = 0; s < Xp_io->N_sample; s++) {
		Xp_io->Xa_sample[s]->N_missGeno = Na_sampMiss[s];
		if (Na_sampMiss[s]) Xp_io->Xa_sample[s]->B_fullGenoSample = -1;
	}
	Xp_io->N_missGeno = (uint32_t)N_total;
}

uint64_t loadBED_single(cIO* Xp_io, cStrFile& X_bed, bool B_varMajor, uint32_t* Na_sampMiss,
                        const std::vector<uint8_t>& Ba_sampLine, const std::vector<uint8_t>& Ba_vrtLine) {
	cBedLayout X_l = _bedLayout(Xp_io, Ba_sampLine, Ba_vrtLine);
	Xp_io->N_missGeno = 0;
	logPrint(1, "loadBED_single", "BED file expected to have %u samples and %u variants\n", X_l.N_famLines,
	         X_l.N_bimLines);

	// Individual-major callers pass no per-sample counts; the rule needs them.
	std::vector<uint32_t> Na_ownMiss;
	if (!Na_sampMiss) {
		Na_ownMiss.assign(Xp_io->N_sample, 0);
		Na_sampMiss = Na_ownMiss.data();
	}
	int N_thread = parallelSlots();
	if (B_varMajor)
		_readVariantMajor(Xp_io, X_bed, X_l, Na_sampMiss, N_thread);
	else
		_readSampleMajor(Xp_io, X_bed, X_l, Na_sampMiss, N_thread);
	_storeMissing(Xp_io, Na_sampMiss);
	return (uint64_t)X_l.N_famLines * X_l.N_bimLines - (uint64_t)Xp_io->N_sample * Xp_io->N_variant;
}

// --- The loader ------------------------------------------------------------------------------

void _loadBED(cIO* Xp_io, const char* S_path) {
	const char* S_func = "_loadBED";
	std::string S_bed  = S_path ? S_path : "";
	cStrFile    X_bed;
	if (X_bed.open(S_bed.c_str(), "Binary PED file", true, true)) {
		S_bed += ".bed";
		X_bed.open(S_bed.c_str(), "Binary PED file", false, true);
	}
	_loadBED_BIM(Xp_io, S_bed.c_str());
	_loadBED_FAM(Xp_io, S_bed.c_str(), true);

	std::vector<uint8_t> Ba_sampLine = Xp_io->Na_sampFilter;
	std::vector<uint8_t> Ba_vrtLine  = Xp_io->Na_vrtFilter;
	Xp_io->resetFilters();

	bool                  B_varMajor = _loadBED_header(Xp_io, X_bed);
	checkFamAgainstBed(Xp_io, S_bed, B_varMajor);
	std::vector<uint32_t> Na_sampMiss(Xp_io->N_sample, 0);
	uint64_t N_skipped = loadBED_single(Xp_io, X_bed, B_varMajor, B_varMajor ? Na_sampMiss.data() : nullptr,
	                                    Ba_sampLine, Ba_vrtLine);
	unsigned char N_extra = 0;
	if (X_bed.read(&N_extra, 1) == 1)
		halt(S_func, INVL_BEDSIZE, "larger", Xp_io->N_variantLine, Xp_io->N_sampleLine);
	X_bed.close();
	logPrint(1, S_func, "%llu genotypes were filtered, %u variants in the dataset\n", (unsigned long long)N_skipped,
	         Xp_io->N_variant);

	if (!B_varMajor) return;
	for (uint32_t s = 0; s < Xp_io->N_sample; s++) applyGenotypingRate(Xp_io, s, Na_sampMiss[s]);
	logPrint(1, S_func, "%u samples filtered by genotyping rate filtering\n", Xp_io->N_sampRemove);
}
