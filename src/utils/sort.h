// Sorting helpers: three-way comparators in the C library's qsort form,
// natural-order text comparison, (index, value) records and the product of
// a row vector with a compressed sparse matrix.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// (index, value) record; 12 bytes, packed.
struct RealSort {
	int32_t N_idx;
	double  R_val;
};
#pragma pack(pop)

// (index, text) record.
struct StrSort {
	int32_t     N_idx;
	const char* S_val;
};

// (index, unsigned key) record.
struct KeySort {
	int32_t  N_idx;
	uint32_t N_key;
};

typedef int (*cmpFunc)(const void*, const void*);

// Real comparators.  A NaN on either side compares equal to everything; such
// a comparator is not a strict weak order, so sort with stableSort(), which
// stays in bounds and gives a well-defined result for any comparator.
int cmpRealDesc(const void* P_a, const void* P_b);
int cmpRealAsc(const void* P_a, const void* P_b);
int cmpRealAbsDesc(const void* P_a, const void* P_b);
int cmpRealSortAsc(const void* P_a, const void* P_b);
int cmpRealSortDesc(const void* P_a, const void* P_b);
int cmpRealSortAbsDesc(const void* P_a, const void* P_b);
// StrSort by strcmp.
int cmpStrSortAsc(const void* P_a, const void* P_b);
int cmpStrSortDesc(const void* P_a, const void* P_b);
// StrSort by natCompare.
int cmpNatSortAsc(const void* P_a, const void* P_b);
int cmpNatSortDesc(const void* P_a, const void* P_b);
// KeySort by unsigned key.
int cmpKeySortAsc(const void* P_a, const void* P_b);
int cmpKeySortDesc(const void* P_a, const void* P_b);

// Natural order: digit runs compare by value (a2 < a10), runs starting with
// 0 digit by digit (x01 < x1); white space is skipped.  -1, 0 or 1.
int natCompare(const char* S_a, const char* S_b);
// natCompare on upper-cased characters.
int natCompareNoCase(const char* S_a, const char* S_b);

// Stable merge sort in the form of qsort: elements that compare equal keep
// their order, and no comparator, however inconsistent, can make it read or
// write outside the array.
void stableSort(void* P_base, size_t N_elem, size_t N_size, cmpFunc H_cmp);

// (i, Ra_val[i]) records for i in 0..N_val-1, in order.  With Np_kept, values
// equal to exactly -9 are left out and *Np_kept receives the number kept.
// The caller releases the array with free().
RealSort* buildRealSort(const double* Ra_val, size_t N_val, size_t* Np_kept = nullptr);

// x' P for a compressed-row sparse P of N_row x N_col: row r holds the values
// from Na_rowEnd[r-1] (0 for row 0) up to Na_rowEnd[r], at columns
// Na_colIdx[].  Rows whose Ra_mask entry is 0 are skipped when a mask is
// given.  Returns a new aligned vector of N_col doubles (release with free()).
double* sparseMpV(const double* Ra_x, size_t N_row, const double* Ra_val, size_t N_col, const uint32_t* Na_rowEnd,
	const uint32_t* Na_colIdx, const double* Ra_mask = nullptr);
