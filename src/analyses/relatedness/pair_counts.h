// The number of variants behind each pair of samples of a relatedness over
// N rows: the lower triangle with the diagonal, row after row, as 32-bit
// counts in one block.  A count never exceeds the number of variants, which
// is itself 32-bit, and the block takes a quarter of the N x N doubles of the
// matrix it goes with.  The block is allocated untouched: the pool threads
// that fill the rows are the first to touch their pages, so a large count
// block costs no serial clearing.
#pragma once
#include <cstddef>
#include <cstdint>

class cPairCounts {
public:
	cPairCounts() = default;
	// Room for N_row rows; the cells hold nothing defined until written.
	explicit cPairCounts(uint32_t N_row);
	cPairCounts(cPairCounts&& X_other) noexcept;
	cPairCounts& operator=(cPairCounts&& X_other) noexcept;
	cPairCounts(const cPairCounts&)            = delete;
	cPairCounts& operator=(const cPairCounts&) = delete;
	~cPairCounts();

	uint32_t rows() const { return N_row; }
	bool     empty() const { return !Na_cell; }
	// The i + 1 cells (i, 0) ... (i, i).
	uint32_t*       row(uint32_t i) { return Na_cell + first(i); }
	const uint32_t* row(uint32_t i) const { return Na_cell + first(i); }
	// N_ij, which is N_ji.
	uint32_t operator()(uint32_t i, uint32_t j) const { return i >= j ? row(i)[j] : row(j)[i]; }
	// Position of cell (i, 0) in the block.
	static size_t first(uint32_t i) { return (size_t)i * (i + 1) / 2; }

private:
	uint32_t* Na_cell = nullptr;
	uint32_t  N_row   = 0;
};
