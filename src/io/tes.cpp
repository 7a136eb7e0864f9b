// The TES container: the chunk-type table, building and writing a tree,
// reading one back, and the checksummed block (see tes.h).
#include "io/tes.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/stream.h"

namespace {

// Bytes asked of the stream at once while a payload arrives: a buffer never
// grows by more than this beyond the bytes the file really holds.
const size_t N_READ_PIECE = 65536;

// Returning false makes readTesChunk return null, and that failure passes up through every
// enclosing chunk.
typedef bool (*tesLoader)(cStream&, TesChunk&);
typedef void (*tesAdder)(TesChunk&, TesChunk&, const TesAddArgs&);
typedef void (*tesSaver)(cExporter&, const TesChunk&);

// Everything that differs between chunk types. Rows are looked up by position, so N_index must
// equal the row's place in Xa_TES_TYPES.
struct TesChunkType {
	int32_t     N_index;
	const char* S_tag;
	uint8_t     B_root;
	uint32_t    N_headerSize; // bytes
	tesLoader   F_load;       // null: the payload is word 2 raw bytes
	tesAdder    F_add;        // null: add halts
	tesSaver    F_save;       // null: the raw payload is written
};

// Adders receive a header already zeroed by add and set just the words that differ. Word 1 counts
// children and is raised by add as they are attached.
void _addTESD(TesChunk&, TesChunk& X_new, const TesAddArgs&) {
	X_new.Na_header[0] = 1;
	X_new.Na_header[3] = (uint32_t)time(nullptr);
}

// The 28-byte header holds seven words, so the four arguments fill it exactly, in words 3 to 6.
void _addICOR(TesChunk&, TesChunk& X_new, const TesAddArgs& X_args) {
	X_new.Na_header[0] = 1;
	for (int i = 0; i < 4; i++) X_new.Na_header[3 + i] = X_args.Na_word[i];
}

// A string that the blank-separated text could not give back as it was.
bool _unreadableString(const std::string& S_text) {
	// The loader splits on runs of blanks: an empty string would vanish and "a b" would come back
	// as two, so the count in word 3 would no longer match.
	return S_text.empty() || S_text.find_first_of(" \t\r\n") != std::string::npos;
}

// Word 2 gets the byte length of the text and word 3 the number of strings. For "ab" and "c" the
// text is "ab c" plus a line feed, so N_bytes is 1 + 2 + (1 + 1) = 5 and word 3 is 2.
void _addSTRV(TesChunk&, TesChunk& X_new, const TesAddArgs& X_args) {
	static const std::vector<std::string> Sa_none;
	const std::vector<std::string>&       Sa_text = X_args.Sa_text ? *X_args.Sa_text : Sa_none;
	// The text: the strings separated by blanks, then a line feed.
	uint64_t N_bytes = 1;
	for (size_t i = 0; i < Sa_text.size(); i++) {
		if (_unreadableString(Sa_text[i]))
			haltMsg("add", "SYSERR : string [%s] of [STRV] is empty or holds a blank, a tab or a line end",
			        Sa_text[i].c_str());
		N_bytes += Sa_text[i].size() + (i ? 1 : 0);
	}
	// The sum is kept in 64 bits so that this test sees the true length before it is narrowed to
	// the 32-bit header word.
	if (N_bytes > UINT32_MAX) haltMsg("add", "SYSERR : text of [STRV] exceeds %u bytes", (unsigned)UINT32_MAX);
	X_new.Sa_text      = Sa_text;
	X_new.N_payload    = N_bytes;
	X_new.Na_header[0] = 1;
	X_new.Na_header[2] = (uint32_t)N_bytes;
	X_new.Na_header[3] = (uint32_t)Sa_text.size();
}

// Word 2 stays zero, since ckload_MTRX works out the payload from words 3 to 5. A 2 x 3 matrix of
// 4-byte elements gives N_payload 24.
void _addMTRX(TesChunk&, TesChunk& X_new, const TesAddArgs& X_args) {
	if (X_args.N_elemSize != 4 && X_args.N_elemSize != 8)
		haltMsg("add", "SYSERR : element size [%u] of [MTRX] is neither 4 nor 8", (unsigned)X_args.N_elemSize);
	X_new.Ra_matrix    = X_args.Ra_matrix;
	X_new.Na_header[0] = 1;
	X_new.Na_header[3] = X_args.N_row;
	X_new.Na_header[4] = X_args.N_col;
	X_new.Na_header[5] = X_args.N_elemSize;
	X_new.N_payload    = (uint64_t)X_args.N_row * X_args.N_col * X_args.N_elemSize;
}

// Keep the rows in the order of the TES_ constants, because code here indexes the table with the
// type directly. A header size must be a multiple of 4 and cover the highest word its adder,
// loader or saver touches.
const TesChunkType Xa_TES_TYPES[N_TES_TYPES] = {
	{TES_TESD, "TESD", 1, 16, nullptr, _addTESD, nullptr},
	{TES_ICOR, "ICOR", 0, 28, nullptr, _addICOR, nullptr},
	{TES_STRV, "STRV", 0, 16, ckload_STRV, _addSTRV, ckstore_STRV},
	{TES_MTRX, "MTRX", 0, 24, ckload_MTRX, _addMTRX, ckstore_MTRX},
	{TES_GENO, "GENO", 0, 24, ckload_GENO, nullptr, nullptr},
};

// Assembling by shifts gives the same value on any host byte order: bytes 1, 2, 0, 0 give 1 + 2 *
// 256 = 513. The casts come before the shifts so that a high top byte does not land in the sign
// bit of an int.
uint32_t _le32(const uint8_t* Na) {
	return (uint32_t)Na[0] | (uint32_t)Na[1] << 8 | (uint32_t)Na[2] << 16 | (uint32_t)Na[3] << 24;
}

void _putLe32(uint8_t* Na, uint32_t N_val) {
	for (int i = 0; i < 4; i++) Na[i] = (uint8_t)(N_val >> (8 * i));
}

// N_bytes bytes appended to Na_out as they arrive; false when fewer arrive.
bool _readGrowing(cStream& X_in, uint64_t N_bytes, std::vector<uint8_t>& Na_out) {
	// A request for 150000 bytes is read as 65536, 65536 and 18928, so a huge declared size fails
	// at the end of the file instead of being allocated up front.
	while (N_bytes) {
		size_t N_want = (size_t)std::min<uint64_t>(N_bytes, N_READ_PIECE);
		size_t N_old  = Na_out.size();
		Na_out.resize(N_old + N_want);
		// On a short read the vector keeps its enlarged size with a tail that never arrived, so
		// callers must drop it.
		if (X_in.read(Na_out.data() + N_old, N_want) != N_want) return false;
		N_bytes -= N_want;
	}
	return true;
}

// N_type must already be set and valid, as it decides how many bytes are read.
bool _readHeader(cStream& X_in, TesChunk& X_chunk) {
	const uint32_t       N_size = Xa_TES_TYPES[X_chunk.N_type].N_headerSize;
	std::vector<uint8_t> Na_byte(N_size);
	if (X_in.read(Na_byte.data(), N_size) != N_size) return false;
	X_chunk.Na_header.resize(N_size / 4);
	for (uint32_t i = 0; i < N_size / 4; i++) X_chunk.Na_header[i] = _le32(&Na_byte[4 * i]);
	return true;
}

// The type of a tag read with hint N_typeHint; -1 when it is not accepted.
int32_t _typeOfTag(const char* S_tag, int32_t N_typeHint) {
	// With a hint, one type alone is accepted, as for the root. The range test comes first so that
	// the table is not indexed beyond its end.
	if (N_typeHint >= 0) return N_typeHint < N_TES_TYPES && !memcmp(S_tag, Xa_TES_TYPES[N_typeHint].S_tag, 4) ? N_typeHint : -1;
	for (const TesChunkType& X_type : Xa_TES_TYPES)
		if (!memcmp(S_tag, X_type.S_tag, 4)) return X_type.N_index;
	return -1;
}

} // namespace

// --- Building and writing -------------------------------------------------------

TesChunk* add(TesChunk& X_parent, int32_t N_type, const TesAddArgs& X_args) {
	// The range is checked before the table lookup, which does no check of its own.
	if (N_type < 0 || N_type >= N_TES_TYPES) haltMsg("add", "SYSERR : Unknown chunk type [%d]", (int)N_type);
	const TesChunkType& X_type = Xa_TES_TYPES[N_type];
	if (!X_type.F_add) haltMsg("add", "SYSERR : [%s] does not have add function", X_type.S_tag);
	// The parent takes ownership below, and the caller gets a plain pointer that it must not
	// delete. The chunk itself does not move when the parent's list grows, so the pointer outlives
	// later additions.
	std::unique_ptr<TesChunk> X_new(new TesChunk);
	X_new->N_type = N_type;
	memcpy(X_new->S_tag, X_type.S_tag, 4);
	X_new->Na_header.assign(X_type.N_headerSize / 4, 0);
	X_type.F_add(X_parent, *X_new, X_args);
	X_parent.Xa_child.push_back(std::move(X_new));
	// Must stay equal to the number of children: the reader takes exactly word 1 chunks before it
	// looks for this chunk's payload.
	X_parent.Na_header[1]++;
	return X_parent.Xa_child.back().get();
}

cTesWriter::cTesWriter() : X_root(new TesChunk) {
	memcpy(X_root->S_tag, "TESD", 4);
	// The root has no parent to be added to, so its four header words are filled here the way
	// _addTESD does it.
	X_root->Na_header = {1, 0, 0, (uint32_t)time(nullptr)};
}

// Writes tag, header, children, then the chunk's own payload. readTesChunk consumes them in the
// same order, so a change here needs the same change there.
void cTesWriter::writeChunk(cExporter& X_out, const TesChunk& X_chunk) {
	X_out.write(X_chunk.S_tag, 4);
	std::vector<uint8_t> Na_byte(X_chunk.Na_header.size() * 4);
	for (size_t i = 0; i < X_chunk.Na_header.size(); i++) _putLe32(&Na_byte[4 * i], X_chunk.Na_header[i]);
	X_out.write(Na_byte.data(), Na_byte.size());
	for (const auto& X_child : X_chunk.Xa_child) writeChunk(X_out, *X_child);
	const TesChunkType& X_type = Xa_TES_TYPES[X_chunk.N_type];
	if (X_type.F_save)
		X_type.F_save(X_out, X_chunk);
	else if (!X_chunk.Na_raw.empty())
		X_out.write(X_chunk.Na_raw.data(), X_chunk.Na_raw.size());
}

void cTesWriter::save(const char* S_name) {
	std::unique_ptr<cExporter> X_out(createExporter(S_name, false, true));
	writeChunk(*X_out, *X_root);
}

// Rows are written one after another without padding. For element size 4 each value is narrowed to
// float through a one-row buffer, so a reload gives back the float's precision.
void ckstore_MTRX(cExporter& X_out, const TesChunk& X_chunk) {
	const uint32_t N_row = X_chunk.word(3), N_col = X_chunk.word(4), N_size = X_chunk.word(5);
	if (N_size == 8) {
		for (uint32_t r = 0; r < N_row; r++) X_out.write(X_chunk.Ra_matrix[r], (size_t)N_col * 8);
	} else if (N_size == 4) {
		std::vector<float> Ra_row(N_col);
		for (uint32_t r = 0; r < N_row; r++) {
			for (uint32_t c = 0; c < N_col; c++) Ra_row[c] = (float)X_chunk.Ra_matrix[r][c];
			X_out.write(Ra_row.data(), (size_t)N_col * 4);
		}
	}
}

// Must produce exactly the N_bytes that _addSTRV counted into word 2: one blank between strings
// and one line feed, even for an empty list.
void ckstore_STRV(cExporter& X_out, const TesChunk& X_chunk) {
	for (size_t i = 0; i < X_chunk.Sa_text.size(); i++) {
		if (i) X_out.write(" ", 1);
		X_out.write(X_chunk.Sa_text[i].data(), X_chunk.Sa_text[i].size());
	}
	X_out.write("\n", 1);
}

// --- Reading ----------------------------------------------------------------------

cTesReader::cTesReader(const char* S_path) {
	cStrFile X_in(S_path);
	X_root = readTesChunk(X_in, TES_TESD);
	// The file is the root chunk and nothing else: bytes after it are chunks
	// that a child count left out, or damage.
	char C_after;
	if (!X_root || X_in.read(&C_after, 1) != 0) haltMsg("cTesReader", "Failed to load TES file [%s]", S_path);
	X_in.close();
}

// Returns the chunk with its whole subtree, or null as soon as any part of it fails. The depth
// limit bounds the recursion, which the nesting in the file would otherwise control.
std::unique_ptr<TesChunk> readTesChunk(cStream& X_in, int32_t N_typeHint, uint32_t N_depth) {
	if (N_depth > N_TES_MAX_DEPTH) return nullptr;
	std::unique_ptr<TesChunk> X_chunk(new TesChunk);
	if (X_in.read(X_chunk->S_tag, 4) != 4) return nullptr;
	X_chunk->N_type = _typeOfTag(X_chunk->S_tag, N_typeHint);
	if (X_chunk->N_type < 0 || !_readHeader(X_in, *X_chunk)) return nullptr;
	// The declared child count is a claim: each child must arrive whole.
	for (uint32_t i = 0; i < X_chunk->word(1); i++) {
		std::unique_ptr<TesChunk> X_child = readTesChunk(X_in, -1, N_depth + 1);
		if (!X_child) return nullptr;
		X_chunk->Xa_child.push_back(std::move(X_child));
	}
	const TesChunkType& X_type = Xa_TES_TYPES[X_chunk->N_type];
	// Loaders fetch their own payload, because not all of them take its size from word 2.
	if (X_type.F_load) return X_type.F_load(X_in, *X_chunk) ? std::move(X_chunk) : nullptr;
	if (!_readGrowing(X_in, X_chunk->word(2), X_chunk->Na_raw)) return nullptr;
	X_chunk->N_payload = X_chunk->Na_raw.size();
	return X_chunk;
}

// Always consumes word 2 bytes, whatever the text holds, so the stream stands at the next chunk
// afterwards. A text of just a line feed gives no tokens and is accepted when word 3 is 0.
bool ckload_STRV(cStream& X_in, TesChunk& X_chunk) {
	std::vector<uint8_t> Na_text;
	if (!_readGrowing(X_in, X_chunk.word(2), Na_text)) return false;
	std::vector<std::string> Sa_token;
	size_t                   i = 0, N_len = Na_text.size();
	auto                     _isBlank = [&](size_t k) { return Na_text[k] == ' ' || Na_text[k] == '\t'; };
	auto                     _isEnd   = [&](size_t k) { return Na_text[k] == '\r' || Na_text[k] == '\n'; };
	while (i < N_len && (_isBlank(i) || _isEnd(i))) i++;
	// A zero byte ends the list too, as the end of a C string would.
	while (i < N_len && Na_text[i]) {
		size_t N_begin = i;
		while (i < N_len && Na_text[i] && !_isBlank(i) && !_isEnd(i)) i++;
		Sa_token.emplace_back((const char*)Na_text.data() + N_begin, i - N_begin);
		// A line end after a token ends the list; blanks and tabs separate.
		while (i < N_len && _isBlank(i)) i++;
		if (i < N_len && _isEnd(i)) break;
	}
	// The count in word 3 is a cross-check on the text; a mismatch rejects the chunk.
	if (Sa_token.size() != X_chunk.word(3)) return false;
	X_chunk.Sa_text   = std::move(Sa_token);
	X_chunk.N_payload = N_len;
	return true;
}

bool ckload_MTRX(cStream& X_in, TesChunk& X_chunk) {
	const uint64_t N_row = X_chunk.word(3), N_col = X_chunk.word(4);
	const uint32_t N_size = X_chunk.word(5);
	if (N_size != 4 && N_size != 8) return false;
	// Values collected as they arrive; the rows are made once all are there.
	std::vector<double>  Ra_value;
	std::vector<uint8_t> Na_piece;
	// Both factors come from 32-bit words, so the product fits in 64 bits.
	const uint64_t       N_total = N_row * N_col;
	// Whole elements per piece, 8192 doubles or 16384 floats, so no value is split between two
	// reads.
	const size_t         N_per   = N_READ_PIECE / N_size;
	for (uint64_t N_done = 0; N_done < N_total;) {
		size_t N_items = (size_t)std::min<uint64_t>(N_total - N_done, N_per);
		Na_piece.clear();
		if (!_readGrowing(X_in, (uint64_t)N_items * N_size, Na_piece)) return false;
		for (size_t k = 0; k < N_items; k++) {
			if (N_size == 8) {
				double R_val;
				// Copied rather than cast, since a byte buffer may not be read through a double
				// pointer.
				memcpy(&R_val, &Na_piece[8 * k], 8);
				Ra_value.push_back(R_val);
			} else {
				float R_val;
				memcpy(&R_val, &Na_piece[4 * k], 4);
				Ra_value.push_back((double)R_val);
			}
		}
		N_done += N_items;
	}
	// Rows of zero columns take no payload bytes, so no byte of the file backs
	// their count: more of them than one read piece is refused, not allocated.
	if (!N_col && N_row > N_READ_PIECE) return false;
	X_chunk.X_matrix = cRowMatrix((size_t)N_row, (size_t)N_col);
	for (uint64_t r = 0; r < N_row; r++)
		if (N_col) memcpy(X_chunk.X_matrix[r], &Ra_value[r * N_col], N_col * sizeof(double));
	// ckstore_MTRX reads Ra_matrix, so a loaded matrix can be written the same way as an added
	// one.
	X_chunk.Ra_matrix = X_chunk.X_matrix.rows();
	X_chunk.N_payload = N_total * N_size;
	return true;
}

// The low byte of word 5 tells which dimension forms the rows, and each row is padded to a
// multiple of 4 bytes. With dimensions 3 and 5, a nonzero byte gives 3 rows of 8 bytes (24), zero
// gives 5 rows of 4 (20).
bool ckload_GENO(cStream& X_in, TesChunk& X_chunk) {
	const uint64_t N_dim1 = X_chunk.word(3), N_dim2 = X_chunk.word(4);
	const bool     B_rowsFirst = (X_chunk.word(5) & 0xFF) != 0;
	TesGenoRows    X_geno;
	X_geno.N_row      = B_rowsFirst ? N_dim1 : N_dim2;
	X_geno.N_rowBytes = ((B_rowsFirst ? N_dim2 : N_dim1) + 3) / 4 * 4;
	// Tests the product by division before it is formed; N_row is checked first because it is the
	// divisor.
	if (X_geno.N_row && X_geno.N_rowBytes > UINT64_MAX / X_geno.N_row) return false;
	if (!_readGrowing(X_in, X_geno.N_row * X_geno.N_rowBytes, X_geno.Na_byte)) return false;
	X_chunk.N_payload = X_geno.Na_byte.size();
	X_chunk.X_geno    = std::move(X_geno);
	return true;
}

// --- Checksummed blocks -------------------------------------------------------------

uint8_t chunkChecksum(const uint8_t* Na_byte, size_t N_len) {
	// The checksum is the XOR of all bytes, 0 for an empty block: 5, 3 and 6 give 5 ^ 3 = 6, then
	// 6 ^ 6 = 0.
	uint8_t N_sum = 0;
	for (size_t i = 0; i < N_len; i++) N_sum ^= Na_byte[i];
	return N_sum;
}

// The stream holds N_len data bytes followed by one checksum byte. Null means a short read or a
// mismatch; otherwise the caller owns the buffer, whose extra last byte is the checksum and not
// data.
std::unique_ptr<uint8_t[]> readCheckedBlock(cStream& X_in, size_t N_len) {
	std::unique_ptr<uint8_t[]> Na_block(new uint8_t[N_len + 1]);
	if (X_in.read(Na_block.get(), N_len + 1) != N_len + 1) return nullptr;
	if (Na_block[N_len] != chunkChecksum(Na_block.get(), N_len)) return nullptr;
	return Na_block;
}
