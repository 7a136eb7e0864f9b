// Kernels of the empirical relatedness on plain arrays: the product of the
// standardised genotype rows with themselves (a symmetric rank-k update), the
// pair counts of variants observed in both samples, and the per-sample terms
// of the diagonal replacement.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "analyses/relatedness/pair_counts.h"

// Progress of a kernel over rows: called, from any worker thread and one call
// at a time per finished piece, with the rows done before the piece and after
// it.  Pieces finish in any order; only the running total is meaningful.
typedef std::function<void(uint32_t N_before, uint32_t N_after)> RowProgress;

// The rows finished so far, shared by the pool's threads: add() tells
// F_progress (when given) of each finished piece.
class cRowTally {
public:
	explicit cRowTally(const RowProgress& F_progress) : F_progress(F_progress) {}
	void add(uint32_t N_rows) {
		if (!F_progress) return;
		uint32_t N_before = N_done.fetch_add(N_rows);
		F_progress(N_before, N_before + N_rows);
	}

private:
	const RowProgress&    F_progress;
	std::atomic<uint32_t> N_done{0};
};

// Runs X_fn(N_b, N_e, slot) on the worker pool over [0, N_row) in chunks of
// N_grain rows taken from the last chunk on: the rows of a lower triangle
// grow with their index, and the longest going first keeps the threads'
// loads even.  A chunk starts at a multiple of N_grain.
void rowsLongestFirst(uint32_t N_row, uint32_t N_grain, const std::function<void(uint32_t, uint32_t, int)>& X_fn);

// --- Products ------------------------------------------------------------------
//
// symmetricProducts writes, for every j <= i < N_row, Ra_out[i][j] =
// sum over k < N_col of z_ik z_jk, z being Ra_rows (N_row rows of at least
// N_col floats).  The entries above the diagonal are neither read nor
// written; callers mirror the lower triangle.
//
// Accumulation order, the same on every vector path and for any thread count:
// the columns are cut into blocks of PRODUCT_BLOCK; within a block a pair's
// products are rounded to float and added in column order to a float sum that
// starts at 0; each block sum is converted to double and added, block after
// block in column order, to the pair's double total.  Hence
//   |computed - exact| <= (PRODUCT_BLOCK + 1) 2^-24 S + N_col 2^-53 S
// with S = sum_k |z_ik z_jk| (a bound; the typical error is far smaller).
const uint32_t PRODUCT_BLOCK = 128;

// The vector paths: each gives bit-identical results (they differ only in
// how many pairs they take at once).
enum eProductPath : int { PRODUCT_SCALAR = 0, PRODUCT_SSE = 1, PRODUCT_AVX2 = 2, PRODUCT_AVX512 = 3 };

// The widest path this processor runs.
eProductPath bestProductPath();
// True when the processor runs the path.
bool productPathAvailable(eProductPath X_path);

// Progress of the products over the columns: called on the calling thread
// after each panel of columns, with the columns done so far and the total.
typedef std::function<void(uint32_t N_done, uint32_t N_col)> ColumnProgress;

// On the worker pool (see worker.h), tiled over blocks of sample pairs and of
// columns; the widest path is chosen at run time.  Ra_out needs N_row rows of
// N_row doubles; its lower triangle is overwritten (no column gives zeros),
// so it need not be initialised: the pool threads write each tile's cells
// first, and no page of the output is cleared or touched on the calling
// thread.  F_progress, when given, learns of the rows whose products are
// complete (all in the last panel of columns); F_columns of every panel done.
void symmetricProducts(const float* const* Ra_rows, uint32_t N_row, uint32_t N_col, double** Ra_out,
                       const RowProgress& F_progress = nullptr, const ColumnProgress& F_columns = nullptr);
// The same on a given path (tests and benchmarks); an unavailable path halts.
void symmetricProducts(const float* const* Ra_rows, uint32_t N_row, uint32_t N_col, double** Ra_out,
                       eProductPath X_path, const RowProgress& F_progress = nullptr,
                       const ColumnProgress& F_columns = nullptr);

// --- Pair counts -------------------------------------------------------------------
//
// The counts go to the lower triangle (with the diagonal) of a cPairCounts,
// 32-bit: a pair's count never exceeds N_full.  Every cell of the triangle is
// written, by the pool thread that owns its row, so the block needs no
// clearing beforehand.  Rows are handed out from the last (the longest) on.
//
// Observation masks: bit k of a row's mask (word k / 64, bit k % 64) is set
// when the row's sample is observed at column k.  A row without missing
// values has no mask (null) and counts as observed at all N_full columns.
//
// Bits set in a mask of N_word words.
uint32_t maskBitCount(const uint64_t* Na_mask, uint32_t N_word);
// X_out(i, j) (j <= i) = the number of columns observed in both rows i and j;
// Na_bits[i] must hold maskBitCount of row i's mask when it has one.  On the
// worker pool; integer counts, so the split changes nothing.
void pairCounts(const uint64_t* const* Na_masks, const uint32_t* Na_bits, uint32_t N_row, uint32_t N_word,
                uint32_t N_full, cPairCounts& X_out, const RowProgress& F_progress = nullptr);

// The same counts from the other side, for data with few missing calls:
// N_ij = N_full - m_i - m_j + b_ij, with m_i = Na_miss[i] the columns row i
// misses and b_ij those both rows miss (the sum over the columns of the
// products of their missing indicators), counted column by column over
// Na_missRows[k], the rows (ascending) that miss column k.  Columns that no
// row misses may be left out of Na_missRows.  Costs sum_k |Na_missRows[k]|^2
// / 2 instead of N_row^2 / 2 mask words.
void pairCountsFromMissing(const std::vector<std::vector<uint32_t>>& Na_missRows, const uint32_t* Na_miss,
                           uint32_t N_row, uint32_t N_full, cPairCounts& X_out,
                           const RowProgress& F_progress = nullptr);

// The counts of the standardised columns from the genotype rows: X_out(i, j)
// (j <= i) = the number of columns c < N_col whose variant Na_var[c] both
// row i and row j observe (code not -9).  With few missing calls they are
// counted from the lists of rows missing each column (pairCountsFromMissing);
// otherwise a row with a missing call gets an observation mask and a pair
// counts the bits both masks hold (pairCounts).  On the worker pool.
void observedPairCounts(const int8_t* const* Na_geno, uint32_t N_row, const uint32_t* Na_var, uint32_t N_col,
                        cPairCounts& X_out, const RowProgress& F_progress = nullptr);

// --- Sampling noise of the products ----------------------------------------------
//
// The variance of the sampling noise of the standardised-product cells of
// the pairs (Na_a[k], Na_b[k]).  Each pair's mean product is taken over the
// first half of the N_col columns and over the second, each over the
// columns both rows observe (code not -9).  The halves rest on different
// variants, so their difference holds the noise and nothing of the pair's
// relatedness or of any structure of the samples: with R1, R2 the two means
// over N1 and N2 columns, (R1 - R2)^2 N1 N2 / (N1 + N2)^2 estimates the
// variance of the pair's cell over all N1 + N2 columns without bias (the
// columns in genome order: variants in linkage disequilibrium fall in one
// half, and their noise counts).  Returns its mean over the pairs whose two
// halves are observed, their number in *Np_pairs; NaN when there is none.
double productNoiseVariance(const float* const* Ra_z, const int8_t* const* Na_geno, const uint32_t* Na_var,
                            uint32_t N_col, const std::vector<uint32_t>& Na_a, const std::vector<uint32_t>& Na_b,
                            uint32_t* Np_pairs);

// --- Diagonal replacement -------------------------------------------------------
//
// The inbreeding-type term of a genotype code g (0, 1, 2) at a variant whose
// allele-2 frequency is p: p / (1 - p) for g = 0, else
// (g^2 - (1 + 2p) g + 2 p^2) / (2 p (1 - p)).  Its mean over a sample's
// observed variants, plus 1, is that sample's self-relatedness.
double diagonalTerm(int8_t N_geno, double R_p);
// The three terms of every variant (g = 0, 1, 2), 3 V doubles.
void diagonalTermTable(const double* Ra_p, uint32_t N_variant, double* Ra_term);
// The sum, in variant order, of the terms of one sample's codes over the
// variants that are used (Ba_use[k] != 0) and observed (code not -9), with
// Ra_term from diagonalTermTable; *Np_count receives the number of terms.
double diagonalTermSum(const int8_t* Na_geno, const double* Ra_term, const uint8_t* Ba_use, uint32_t N_variant,
                       uint32_t* Np_count);
// The lower median of the same terms (the element of rank floor((k - 1) / 2)
// of the k terms); Ra_work holds N_variant doubles.  *Np_count receives k; 0
// is returned when k is 0.
double diagonalTermMedian(const int8_t* Na_geno, const double* Ra_term, const uint8_t* Ba_use, uint32_t N_variant,
                          double* Ra_work, uint32_t* Np_count);
