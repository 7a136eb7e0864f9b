/*
 * Owns the count block through one pointer: construction allocates it, a move hands it over
 * leaving the source empty, and destruction frees it.
 */
#include "analyses/relatedness/pair_counts.h"

#include <cstdlib>
#include <utility>

#include "dev/buffers.h"
#include "dev/memmgr.h"

cPairCounts::cPairCounts(uint32_t N_row) : N_row(N_row) {
	// Zero rows still request one cell; 3 rows need 3 * 4 / 2 = 6 cells, 24 bytes.
	size_t N_bytes = _checkedBytes("cPairCounts", first(N_row) ? first(N_row) : 1, sizeof(uint32_t));
	Na_cell        = (uint32_t*)_alignedAlloc("cPairCounts", N_bytes, CACHE_ALIGN, "relatedness/pair_counts", __LINE__);
}

cPairCounts::cPairCounts(cPairCounts&& X_other) noexcept
    : Na_cell(std::exchange(X_other.Na_cell, nullptr)), N_row(std::exchange(X_other.N_row, 0)) {}

cPairCounts& cPairCounts::operator=(cPairCounts&& X_other) noexcept {
	// Without this test, a self-move would free the block and keep the dangling pointer.
	if (this != &X_other) {
		free(Na_cell);
		Na_cell = std::exchange(X_other.Na_cell, nullptr);
		N_row   = std::exchange(X_other.N_row, 0);
	}
	return *this;
}

cPairCounts::~cPairCounts() { free(Na_cell); }
