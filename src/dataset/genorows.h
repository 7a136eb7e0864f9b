// The genotype matrix of a dataset: one signed byte per genotype (0, 1 or 2
// copies of allele 2, -9 missing), one row per sample.
//
// Every row lives in one block, at a stride of sseBlockSize(N_col) bytes, so
// each row starts on a 16-byte boundary and is padded to a multiple of 16 as
// the SSE kernels expect.  One block instead of a block per row lets a large
// matrix take transparent huge pages and be mapped in one go: first-touch
// page faults otherwise cost several times the decoding of the data itself.
//
// Ownership: a matrix from allocGenoRows is released only by freeGenoRows.
// Its rows point inside the block and must never be freed one by one, nor
// the matrix passed to deallocMatrix.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// N_row x N_col matrix, contents not cleared.  Halts on failure.
int8_t** allocGenoRows(size_t N_row, size_t N_col);

// Releases a matrix from allocGenoRows or selectGenoRows; null is a no-op.
void freeGenoRows(int8_t** Na_rows);

// The matrix that keeps, as row k, old row Na_src[k] (every index below the
// old row count, none twice) reduced to the old columns Na_col in that order;
// a row k with Ba_null[k] set is -9 throughout.  Na_rows is consumed: when
// Na_src is increasing the rows are moved inside the same block and the
// pages left over are handed back, otherwise the rows go to a new block and
// the old one is released.
int8_t** selectGenoRows(int8_t** Na_rows, const std::vector<uint32_t>& Na_src, const std::vector<uint8_t>& Ba_null,
                        const std::vector<uint32_t>& Na_col);

// Per-column genotype counts of a set of rows over a range of columns.
struct GenoColumnCounts {
	std::vector<uint32_t> Na_one, Na_two, Na_miss; // copies of allele 2 equal 1, equal 2, missing (-9)
	explicit GenoColumnCounts(size_t N_col = 0) : Na_one(N_col), Na_two(N_col), Na_miss(N_col) {}
};

// Adds to X_cnt (entry c for column N_first + c) the counts over the rows
// Na_row[0..N_rows) of columns N_first to N_end (exclusive).  Genotypes other
// than 1, 2 and -9 count as 0 copies, i.e. in none of the three.
void countGenoColumns(const int8_t* const* Na_data, const uint32_t* Na_row, size_t N_rows, size_t N_first,
                      size_t N_end, GenoColumnCounts& X_cnt);
