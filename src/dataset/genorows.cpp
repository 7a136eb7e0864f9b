#include "dataset/genorows.h"

#include <emmintrin.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"

namespace {

const char* const S_UNIT = "dataset/genorows";

// A transparent huge page of x86-64.
const size_t HUGE_PAGE_BYTES = (size_t)2 << 20;
// Blocks from this size on are aligned to huge pages; smaller ones are plain
// 16-byte-aligned blocks.
const size_t HUGE_BLOCK_MIN = 4 * HUGE_PAGE_BYTES;

// The row array carries two hidden slots in front of row 0: the block and its
// size in bytes.
const size_t N_HIDDEN = 2;

void*& _block(int8_t** Na_rows) { return ((void**)Na_rows)[-2]; }
size_t _blockBytes(int8_t** Na_rows) { return (size_t)(uintptr_t)((void**)Na_rows)[-1]; }

size_t _roundUp(size_t N, size_t N_unit) { return (N + N_unit - 1) / N_unit * N_unit; }

// Asks for transparent huge pages: a 2 MiB page fault instead of 512 of 4 KiB,
// each of which costs a great deal in a virtual machine.  The pages are
// first touched by whoever fills the rows (the BED decoder: its pool
// threads, each on its own rows).  Only a hint; a refusal leaves ordinary
// paging.
void _adviseHuge(void* Vp_block, size_t N_bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
	(void)madvise(Vp_block, N_bytes, MADV_HUGEPAGE);
#endif
}

// Hands back the whole pages of a large block beyond its first N_used bytes.
void _releaseTail(int8_t** Na_rows, size_t N_used) {
#if defined(__linux__)
	size_t N_bytes = _blockBytes(Na_rows);
	if (N_bytes < HUGE_BLOCK_MIN) return;
	size_t N_page = (size_t)sysconf(_SC_PAGESIZE);
	size_t N_from = _roundUp(N_used, N_page);
	if (N_from < N_bytes) (void)madvise((char*)_block(Na_rows) + N_from, N_bytes - N_from, MADV_DONTNEED);
#endif
}

int8_t** _pointRows(void* Vp_block, size_t N_blockBytes, size_t N_row, size_t N_stride) {
	void** Va_all = _rowArray("allocGenoRows", N_row + N_HIDDEN, S_UNIT, __LINE__);
	Va_all[0]     = Vp_block;
	Va_all[1]     = (void*)(uintptr_t)N_blockBytes;
	int8_t** Na   = (int8_t**)(Va_all + N_HIDDEN);
	for (size_t i = 0; i < N_row; i++) Na[i] = (int8_t*)Vp_block + i * N_stride;
	return Na;
}

// Row k of the selection, gathered first so that it may overwrite its source.
void _fillRow(int8_t* Na_dst, const int8_t* Na_src, bool B_null, const std::vector<uint32_t>& Na_col,
              std::vector<int8_t>& Na_tmp) {
	size_t N_col = Na_col.size();
	if (B_null) {
		memset(Na_dst, -9, N_col);
		return;
	}
	for (size_t c = 0; c < N_col; c++) Na_tmp[c] = Na_src[Na_col[c]];
	if (N_col) memcpy(Na_dst, Na_tmp.data(), N_col);
}

// True when writing row k at its new place, k = 0, 1, ..., never touches a
// source row still to be read nor leaves the block: the sources must lie in
// increasing order, each at or after the end of the previous new row.
bool _fitsInPlace(int8_t** Na_rows, const std::vector<uint32_t>& Na_src, size_t N_stride) {
	const int8_t* Na_base = (const int8_t*)_block(Na_rows);
	size_t        N_size  = Na_src.size();
	if (N_size && N_stride > _blockBytes(Na_rows) / N_size) return false;
	for (size_t k = 0; k + 1 < N_size; k++)
		if (Na_rows[Na_src[k + 1]] <= Na_rows[Na_src[k]] || Na_rows[Na_src[k + 1]] < Na_base + (k + 1) * N_stride)
			return false;
	return true;
}

} // namespace

int8_t** allocGenoRows(size_t N_row, size_t N_col) {
	const char* S_func   = "allocGenoRows";
	size_t      N_stride = sseBlockSize(N_col);
	size_t      N_used   = _checkedBytes(S_func, N_row, N_stride);
	bool        B_large  = N_used >= HUGE_BLOCK_MIN;
	if (B_large && N_used > SIZE_MAX - HUGE_PAGE_BYTES)
		haltMsg(S_func, "Failed to allocate [%zu] bytes from [%s]: size overflow", N_used, S_UNIT);
	size_t N_bytes  = B_large ? _roundUp(N_used, HUGE_PAGE_BYTES) : sseBlockSize(N_used);
	void*  Vp_block = nullptr;
	if (posix_memalign(&Vp_block, B_large ? HUGE_PAGE_BYTES : SSE_ALIGN, N_bytes) != 0 || !Vp_block)
		halt(S_func, FAIL_MEMALLOC, (long long)N_bytes, S_UNIT, __LINE__);
	if (B_large) _adviseHuge(Vp_block, N_bytes);
	return _pointRows(Vp_block, N_bytes, N_row, N_stride);
}

void freeGenoRows(int8_t** Na_rows) {
	if (!Na_rows) return;
	free(_block(Na_rows));
	delete[] ((void**)Na_rows - N_HIDDEN);
}

int8_t** selectGenoRows(int8_t** Na_rows, const std::vector<uint32_t>& Na_src, const std::vector<uint8_t>& Ba_null,
                        const std::vector<uint32_t>& Na_col) {
	if (Ba_null.size() != Na_src.size())
		haltMsg("selectGenoRows", "SYSERR: [%zu] rows but [%zu] nullifying flags", Na_src.size(), Ba_null.size());
	if (!Na_rows) return nullptr;
	size_t              N_stride = sseBlockSize(Na_col.size());
	std::vector<int8_t> Na_tmp(Na_col.size());
	if (!_fitsInPlace(Na_rows, Na_src, N_stride)) {
		int8_t** Na_new = allocGenoRows(Na_src.size(), Na_col.size());
		for (size_t k = 0; k < Na_src.size(); k++) _fillRow(Na_new[k], Na_rows[Na_src[k]], Ba_null[k], Na_col, Na_tmp);
		freeGenoRows(Na_rows);
		return Na_new;
	}
	// Row entries up to k are rewritten only after their sources were read.
	int8_t* Na_base = (int8_t*)_block(Na_rows);
	for (size_t k = 0; k < Na_src.size(); k++) {
		int8_t* Na_dst = Na_base + k * N_stride;
		_fillRow(Na_dst, Na_rows[Na_src[k]], Ba_null[k], Na_col, Na_tmp);
		Na_rows[k] = Na_dst;
	}
	_releaseTail(Na_rows, Na_src.size() * N_stride);
	return Na_rows;
}

// --- Column counts --------------------------------------------------------------

namespace {

// Columns counted at a time: three byte counters each, kept in the L1 cache.
const size_t COUNT_TILE = 4096;
// Rows added into the byte counters before they could overflow.
const size_t COUNT_ROWS = 255;

struct alignas(16) ByteCounters {
	uint8_t Na_one[COUNT_TILE], Na_two[COUNT_TILE], Na_miss[COUNT_TILE];
};

// One row's columns [0, N_width) into the byte counters.
inline void _countRow(const int8_t* Na_g, size_t N_width, ByteCounters& X_b) {
	const __m128i V_one = _mm_set1_epi8(1), V_two = _mm_set1_epi8(2), V_miss = _mm_set1_epi8(-9);
	size_t        c     = 0;
	for (; c + 16 <= N_width; c += 16) {
		__m128i  V_g  = _mm_loadu_si128((const __m128i*)(Na_g + c));
		__m128i* Vp_1 = (__m128i*)(X_b.Na_one + c);
		__m128i* Vp_2 = (__m128i*)(X_b.Na_two + c);
		__m128i* Vp_m = (__m128i*)(X_b.Na_miss + c);
		// A match is 0xFF, i.e. -1: subtracting it adds one.
		_mm_store_si128(Vp_1, _mm_sub_epi8(_mm_load_si128(Vp_1), _mm_cmpeq_epi8(V_g, V_one)));
		_mm_store_si128(Vp_2, _mm_sub_epi8(_mm_load_si128(Vp_2), _mm_cmpeq_epi8(V_g, V_two)));
		_mm_store_si128(Vp_m, _mm_sub_epi8(_mm_load_si128(Vp_m), _mm_cmpeq_epi8(V_g, V_miss)));
	}
	for (; c < N_width; c++) {
		X_b.Na_one[c] += Na_g[c] == 1;
		X_b.Na_two[c] += Na_g[c] == 2;
		X_b.Na_miss[c] += Na_g[c] == -9;
	}
}

} // namespace

void countGenoColumns(const int8_t* const* Na_data, const uint32_t* Na_row, size_t N_rows, size_t N_first,
                      size_t N_end, GenoColumnCounts& X_cnt) {
	ByteCounters X_b;
	for (size_t N_tile = N_first; N_tile < N_end; N_tile += COUNT_TILE) {
		size_t N_width = std::min(N_end - N_tile, COUNT_TILE), N_out = N_tile - N_first;
		for (size_t r0 = 0; r0 < N_rows; r0 += COUNT_ROWS) {
			memset(&X_b, 0, sizeof(X_b));
			size_t r1 = std::min(N_rows, r0 + COUNT_ROWS);
			for (size_t r = r0; r < r1; r++) _countRow(Na_data[Na_row[r]] + N_tile, N_width, X_b);
			for (size_t c = 0; c < N_width; c++) {
				X_cnt.Na_one[N_out + c] += X_b.Na_one[c];
				X_cnt.Na_two[N_out + c] += X_b.Na_two[c];
				X_cnt.Na_miss[N_out + c] += X_b.Na_miss[c];
			}
		}
	}
}
