// The TES file: the framework's binary container, a tree of typed chunks.
//
// A chunk is written as its 4-character tag, its header (32-bit
// little-endian words, a fixed number per type), each child chunk in order
// and then its payload.  Header word 0 is 1, word 1 the number of children,
// word 2 the byte count of a payload read as raw bytes (and of the STRV
// text); the words from 3 on belong to the type:
//
//   TESD  root; word 3 the creation time in seconds since 1970
//   ICOR  words 3 to 6 given by the caller; no payload
//   STRV  word 3 the number of strings; payload: the strings separated by
//         blanks and ended by a line feed, word 2 bytes
//   MTRX  words 3, 4, 5: rows, columns, element size (4 or 8); payload: the
//         elements row by row, floats for element size 4
//   GENO  words 3 and 4 the two dimensions, the first byte of word 5 the
//         orientation; payload: rows of bytes (read only)
//
// A file is one TESD chunk.  The reader takes every size from the file as a
// claim to be checked against the bytes that arrive: buffers grow as the
// bytes come in, and chunks nest at most N_TES_MAX_DEPTH levels, so a short
// or hostile file fails to load instead of asking for memory it does not hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dev/buffers.h"

class cStream;
class cExporter;

enum eTesType : int32_t { TES_TESD = 0, TES_ICOR = 1, TES_STRV = 2, TES_MTRX = 3, TES_GENO = 4 };
const int32_t N_TES_TYPES = 5;

// Deepest chunk below the root that the reader accepts (the root is level 0).
const uint32_t N_TES_MAX_DEPTH = 64;

// The rows of a GENO payload: N_row rows of N_rowBytes bytes each, row by row.
struct TesGenoRows {
	uint64_t             N_row      = 0;
	uint64_t             N_rowBytes = 0;
	std::vector<uint8_t> Na_byte;
};

// One node of the tree.  The chunk owns its children and every payload kept
// in it; an MTRX chunk made by add borrows the caller's rows (Ra_matrix),
// one read from a file points Ra_matrix at the matrix it owns.
struct TesChunk {
	int32_t               N_type = 0;
	char                  S_tag[5] = {0, 0, 0, 0, 0};
	std::vector<uint32_t> Na_header;     // the type's header words
	uint64_t              N_payload = 0; // payload length in bytes
	std::vector<uint8_t>     Na_raw;      // payload of a type read as raw bytes
	std::vector<std::string> Sa_text;     // STRV
	cRowMatrix               X_matrix;    // MTRX read from a file
	const double* const*     Ra_matrix = nullptr; // MTRX rows
	TesGenoRows              X_geno;      // GENO
	std::vector<std::unique_ptr<TesChunk>> Xa_child;

	// Header word i; 0 past the header.
	uint32_t word(size_t i) const { return i < Na_header.size() ? Na_header[i] : 0; }
};

// What add hands to a type's add callback; each type reads its own fields.
struct TesAddArgs {
	uint32_t                        Na_word[4] = {0, 0, 0, 0}; // ICOR: words 3 to 6
	const std::vector<std::string>* Sa_text    = nullptr;      // STRV
	const double* const*            Ra_matrix  = nullptr;      // MTRX: borrowed, must outlive the save
	uint32_t                        N_row      = 0;
	uint32_t                        N_col      = 0;
	uint32_t                        N_elemSize = 0;
};

// Creates a chunk of type N_type, appends it to X_parent (counting it in the
// parent's word 1) and fills it from X_args.  Halts "SYSERR : [%s] does not
// have add function" for a type without one (GENO), and for arguments that
// could not be read back: an STRV string that is empty or holds a blank, a
// tab or a line end, an MTRX element size other than 4 or 8.
TesChunk* add(TesChunk& X_parent, int32_t N_type, const TesAddArgs& X_args = TesAddArgs());

class cTesWriter {
public:
	// The root: TESD with the header {1, 0, 0, current time}.
	cTesWriter();
	TesChunk* getRoot() { return X_root.get(); }
	// Writes the tree to the output prefix, a dot and S_name (gzip under --gz).
	void save(const char* S_name);
	// Writes X_chunk and its subtree through X_out.
	static void writeChunk(cExporter& X_out, const TesChunk& X_chunk);

private:
	std::unique_ptr<TesChunk> X_root;
};

class cTesReader {
public:
	// Reads the whole file at S_path, plain or gzip-compressed; halts with
	// "Failed to load TES file [%s]" when it is not a whole TES tree.
	explicit cTesReader(const char* S_path);
	const TesChunk* getRoot() const { return X_root.get(); }

private:
	std::unique_ptr<TesChunk> X_root;
};

// One chunk with its subtree from X_in, N_depth levels below the root;
// N_typeHint -1 takes any known tag, else the tag must be that type's.  Null
// on a short read, an unknown or unexpected tag, a payload that does not
// parse, or a chunk deeper than N_TES_MAX_DEPTH.
std::unique_ptr<TesChunk> readTesChunk(cStream& X_in, int32_t N_typeHint, uint32_t N_depth = 0);

// Payload loaders: false on a short read or a payload that does not parse.
bool ckload_STRV(cStream& X_in, TesChunk& X_chunk);
bool ckload_MTRX(cStream& X_in, TesChunk& X_chunk);
bool ckload_GENO(cStream& X_in, TesChunk& X_chunk);
// The MTRX saver; an element size other than 4 or 8 writes nothing.
void ckstore_MTRX(cExporter& X_out, const TesChunk& X_chunk);
// The STRV saver: the strings separated by blanks, ended by a line feed.
void ckstore_STRV(cExporter& X_out, const TesChunk& X_chunk);

// --- Checksummed blocks: n data bytes and one check byte, their XOR -------------
// The XOR of the N_len bytes; 0 for none.
uint8_t chunkChecksum(const uint8_t* Na_byte, size_t N_len);
// Reads N_len + 1 bytes; the block when all arrived and the last equals the
// checksum of the others, else null.
std::unique_ptr<uint8_t[]> readCheckedBlock(cStream& X_in, size_t N_len);
