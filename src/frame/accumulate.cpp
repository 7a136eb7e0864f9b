#include "frame/accumulate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"

namespace {

const size_t N_OPEN_ROWS = 2048;
const size_t N_ALIGN     = 16;

// A 16-byte-aligned block for N_rows rows of N_cells 32-bit cells; the size
// is computed in 64 bits so that a large store cannot wrap around.
uint32_t* allocRows(size_t N_rows, uint32_t N_cells) {
	size_t N_bytes = N_rows * (size_t)N_cells * sizeof(uint32_t);
	if (N_cells && N_bytes / N_cells / sizeof(uint32_t) != N_rows)
		halt("cResult", FAIL_MEMALLOC, (long long)-1, "result", __LINE__);
	size_t N_block = (N_bytes + N_ALIGN - 1) / N_ALIGN * N_ALIGN;
	if (N_block == 0) N_block = N_ALIGN;
	void* P_block = nullptr;
	if (posix_memalign(&P_block, N_ALIGN, N_block)) halt("cResult", FAIL_MEMALLOC, (long long)N_block, "result", __LINE__);
	return (uint32_t*)P_block;
}

} // namespace

cResult::cResult(uint32_t N_capacity, uint32_t N_lead, uint32_t N_follow)
	: N_capacity(N_capacity), N_lead(N_lead), N_follow(N_follow) {
	N_alloc  = N_capacity ? N_capacity : N_OPEN_ROWS;
	Na_store = allocRows(N_alloc, getRowCells());
}

cResult::~cResult() { free(Na_store); }

bool cResult::_makeRoom() {
	if (N_row < N_alloc) return true;
	if (N_capacity) return false;
	size_t    N_grown = N_alloc * 2;
	uint32_t* Na_new  = allocRows(N_grown, getRowCells());
	memcpy(Na_new, Na_store, N_row * getRowCells() * sizeof(uint32_t));
	free(Na_store);
	Na_store = Na_new;
	N_alloc  = N_grown;
	return true;
}

void cAllResult::update(const uint32_t* Na_rows, size_t N_count) {
	const uint32_t N_cells = getRowCells();
	for (size_t i = 0; i < N_count; i++) {
		if (!_makeRoom()) haltMsg("update", "SYSERR: AllResult overflow [%lld]", (long long)N_row);
		memcpy(_rowAt(N_row), Na_rows + i * N_cells, N_cells * sizeof(uint32_t));
		N_row++;
	}
}

cTopResult::cTopResult(uint32_t N_capacity, uint32_t N_lead, uint32_t N_follow, uint32_t N_rankCol, bool B_largest)
	: cResult(N_capacity, N_lead, N_follow), N_rankCol(N_rankCol), B_largest(B_largest) {
	// The ranking cell must lie inside the row, else every comparison reads past it.
	if (N_rankCol >= N_follow)
		haltMsg("cTopResult", "SYSERR: ranking column [%u] is not among the [%u] following cells", N_rankCol,
		        N_follow);
}

float cTopResult::_rank(const uint32_t* Na_row) const {
	float R_val;
	memcpy(&R_val, Na_row + N_lead + N_rankCol, sizeof(R_val));
	return R_val;
}

// Strictly better by the direction; a number is better than a NaN, and a NaN
// better than nothing.
bool cTopResult::_beats(float R_new, float R_kept) const {
	if (std::isnan(R_new)) return false;
	if (std::isnan(R_kept)) return true;
	return B_largest ? R_new > R_kept : R_new < R_kept;
}

void cTopResult::_insert(const uint32_t* Na_row) {
	const uint32_t N_cells = getRowCells();
	const float    R_new   = _rank(Na_row);
	size_t         N_pos   = 0;
	while (N_pos < N_row && !_beats(R_new, _rank(_rowAt(N_pos)))) N_pos++;
	if (!_makeRoom()) {
		// Full: the last row drops out, and a row that beats none is not kept.
		if (N_pos == N_row) return;
		N_row--;
	}
	memmove(_rowAt(N_pos + 1), _rowAt(N_pos), (N_row - N_pos) * N_cells * sizeof(uint32_t));
	memcpy(_rowAt(N_pos), Na_row, N_cells * sizeof(uint32_t));
	N_row++;
}

void cTopResult::update(const uint32_t* Na_rows, size_t N_count) {
	for (size_t i = 0; i < N_count; i++) _insert(Na_rows + i * getRowCells());
}

void cCondResult::update(const uint32_t* Na_rows, size_t N_count) { haltMsg("update", "This option should be forbidden"); }
