// Pair kernels of the relatedness methods other than the standardised
// product: identity by state, Pearson's correlation and Kendall's tau-b on
// genotype codes, Kendall's tau-b on real values, and the median of the
// standardised products; with the row-pair loop that fills a symmetric
// matrix with them on the worker pool.
//
// Each kernel gives one pair's value and the count it rests on (variants, or
// variant pairs for Kendall's tau).  The counts are integers and every value
// is a function of the pair alone, so the matrices do not depend on the
// thread count or on the order in which the pairs are taken.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "analyses/relatedness/pair_counts.h"
#include "dev/buffers.h"

// The count is 64-bit: Kendall's tau counts variant pairs, m (m - 1) / 2 for
// m variants, which passes 2^32 from m = 92,683 on.
struct PairValue {
	double   R_value;
	uint64_t N_count;
};

// --- Genotype codes as bit planes ------------------------------------------------
//
// A row of N_col genotype codes is held as three planes of W = ceil(N_col / 64)
// words, one after the other: ONE (code >= 1), TWO (code == 2) and OBS (code is
// 0, 1 or 2); column c is bit c % 64 of word c / 64.  A missing code (-9, or
// anything else) sets no bit.  Since code = ONE + TWO with TWO implying ONE,
//   |x - y| = [ONE_x != ONE_y] + [TWO_x != TWO_y]   and   x y = sum of the four
// ANDs of ONE/TWO of x with ONE/TWO of y,
// so the sums the kernels need are population counts of word operations.
enum ePlane : uint32_t { PLANE_ONE = 0, PLANE_TWO = 1, PLANE_OBS = 2 };

class cGenotypePlanes {
public:
	// Row r holds Na_rows[r][Na_col[c]] at column c, c < N_col.
	cGenotypePlanes(const int8_t* const* Na_rows, uint32_t N_row, const uint32_t* Na_col, uint32_t N_col);
	uint32_t        rows() const { return N_row; }
	uint32_t        columns() const { return N_col; }
	uint32_t        words() const { return N_word; }
	// The three planes of row r, 3 W words.
	const uint64_t* row(uint32_t r) const { return Na_bits.data() + (size_t)r * 3 * N_word; }
	// Number of observed columns of row r.
	uint32_t        observed(uint32_t r) const { return Na_observed[r]; }

private:
	uint32_t                    N_row, N_col, N_word;
	cAlignedArray<uint64_t, 64> Na_bits;
	std::vector<uint32_t>       Na_observed;
};

// Identity by state over the columns both rows observe: with c_s the number
// of them in state s = 2 - |x - y|, (0.5 c1 + c2) / (c0 + c1 + c2), counted on
// c0 + c1 + c2; 0 with count 0 when there is none.
PairValue ibsPair(const uint64_t* Na_x, const uint64_t* Na_y, uint32_t N_word);

// Pearson's correlation of the codes over the m columns both rows observe:
// (m Sxy - Sx Sy) / (sqrt(m Sxx - Sx^2) sqrt(m Syy - Sy^2)) from exact integer
// sums, counted on m; 0 when m = 0, NaN when a row is constant there.
PairValue pearsonPair(const uint64_t* Na_x, const uint64_t* Na_y, uint32_t N_word);

// Counts of the code pairs (x, y) over the columns both rows observe.
struct GenotypeTable {
	uint64_t N[3][3];
};
GenotypeTable genotypeTable(const uint64_t* Na_x, const uint64_t* Na_y, uint32_t N_word);

// Kendall's tau-b of m observations whose pairs of values take the cells of
// a table: C concordant and D discordant pairs of observations, Tx and Ty the
// pairs tied in x and in y, Q = m (m - 1) / 2, and
// tau_b = (C - D) / sqrt((Q - Tx) (Q - Ty)), NaN when that product is not
// above 0.  The count is Q.
PairValue kendallFromTable(const GenotypeTable& X_table);
// Q = m (m - 1) / 2, the pairs of m observations (0 for none), exact for every
// 32-bit m.
inline uint64_t kendallPairCount(uint64_t m) { return m * (m - (m > 0)) / 2; }
// m, the observations a table holds.
inline uint64_t tableObservations(const GenotypeTable& X_table) {
	uint64_t m = 0;
	for (const auto& Na_row : X_table.N)
		for (uint64_t N : Na_row) m += N;
	return m;
}

// --- Kendall's tau-b on real values --------------------------------------------------
//
// A row's values ranked once: the dense rank of every column (equal values,
// equal ranks), the columns in rank order (ties by column), and the number of
// pairs of columns tied in value.
struct RankedRow {
	std::vector<uint32_t> Na_rank;
	std::vector<uint32_t> Na_order;
	uint64_t              N_tiePairs = 0;
};
// The values must be ordered (no NaN).  rankRowInto fills X's arrays, which
// allocates nothing when they already hold N_col entries (as inside a pool
// job, where an allocation must not fail).
RankedRow rankRow(const float* Ra_x, uint32_t N_col);
void      rankRowInto(const float* Ra_x, uint32_t N_col, RankedRow& X);

// Scratch of kendallRanked, one per thread; sized for N_col columns, it is
// not reallocated.
struct KendallScratch {
	std::vector<uint32_t> Na_y, Na_tmp;
	void                  reserveFor(uint32_t N_col) { Na_y.resize(N_col), Na_tmp.resize(N_col + 1); }
};

// Kendall's tau-b of two ranked rows over all their columns (same value
// rules as kendallFromTable; count Q = N(N - 1)/2).  O(N log N): the columns
// are taken in x order with ties sorted by y, and the discordant pairs are the
// inversions of y, counted with a Fenwick tree.
PairValue kendallRanked(const RankedRow& X_x, const RankedRow& X_y, KendallScratch& X_work);

// --- Medians ---------------------------------------------------------------------------

// The element of rank N_k (0-based, increasing order) of Ra[0 .. N_len),
// reordering the array: quickselect with a median-of-three pivot.
double selectKth(double* Ra, size_t N_len, size_t N_k);
float  selectKth(float* Ra, size_t N_len, size_t N_k);
// The lower median: the element of rank floor((N_len - 1) / 2).  N_len > 0.
double medianOf(double* Ra, size_t N_len);
float  medianOf(float* Ra, size_t N_len);

// The element of rank N_k of Ra[0 .. N_len) (left unchanged), N_len > 0,
// using Ra_work (N_len doubles): two pivots taken from a sample of the array
// bracket rank N_k, one branch-free pass keeps the elements between them, and
// only those are selected; when the pivots miss, the whole array is.  The
// same element as selectKth, in about one pass.
double selectKthFiltered(const double* Ra, size_t N_len, size_t N_k, double* Ra_work);

// The lower median of the products x_k y_k (as doubles) over the N_col columns,
// counted on N_col; 0 with count 0 for no column.  Ra_work holds 2 N_col doubles.
PairValue medianProductPair(const float* Ra_x, const float* Ra_y, uint32_t N_col, double* Ra_work);

// --- The pair loop ---------------------------------------------------------------------
//
// Calls X_pair(i, j, slot) for every pair j <= i < N_row on the worker pool
// (slot: the thread's index below parallelSlots(), for scratch) and stores its
// value at R[i][j] and R[j][i] and, when Xp_count is not null, its count at
// (i, j) of Xp_count.  Those counts are 32-bit: a kernel whose count may pass
// that (Kendall's tau, which counts pairs of variants) must give the number
// of variants behind the pair instead.  Rows are taken in blocks, each block
// against every row up to it, so that a row's data is read once per block.
// X_skip, when given, leaves the pairs for which it is true untouched.
typedef std::function<PairValue(uint32_t, uint32_t, int)> PairKernel;
void fillPairs(uint32_t N_row, double** R, cPairCounts* Xp_count, const PairKernel& X_pair,
               const std::function<bool(uint32_t, uint32_t)>& X_skip = nullptr);
