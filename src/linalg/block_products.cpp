// Products with a block-diagonal operand given by its one block.
#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrix_kernels.h"
#include "linalg/sse_lanes.h"
#include "linalg/vector_kernels.h"

using namespace sseLane;

namespace {

[[noreturn]] void _haltBlockCol(const char* S_func, uint32_t c, uint32_t bs, uint32_t repeat) {
	haltMsg(S_func, "Column of first matrix[%d] should be dimension of second block matrix[%d] times repetition[%d]",
	        (int)c, (int)bs, (int)repeat);
}

// Column sums (or row sums) of the block.
double* _blockSums(double** block, uint32_t bs, bool B_columns) {
	// The sums accumulate, so the vector has to start at zero; the caller frees it. Block (1 2; 3
	// 4) gives column sums 4 and 6, row sums 3 and 7.
	double* Ra_ret = _sseEmptyVec(bs);
	for (uint32_t i = 0; i < bs; i++)
		for (uint32_t j = 0; j < bs; j++) Ra_ret[B_columns ? j : i] += block[i][j];
	return Ra_ret;
}

// Width of the block-diagonal matrix, halting when it does not fit 32 bits.
uint32_t _order(const char* S_func, uint32_t bs, uint32_t repeat) {
	// Multiplied in 64 bits: 65536 * 65536 would wrap to 0 in 32 bits and pass the check.
	uint64_t N = (uint64_t)bs * repeat;
	if (N > 0xFFFFFFFFu) haltMsg(S_func, "Block matrix of [%d*%d] is too large", (int)bs, (int)repeat);
	return (uint32_t)N;
}

} // namespace

// Returns A times the block-diagonal matrix as new rA x n storage owned by the caller. In a
// collapsed A, cell A[i][t] stands for bs equal columns: with block (1 2; 3 4) and two copies, row
// (10, 20) gives (40, 60, 80, 120), just as the full row (10, 10, 20, 20) would.
double** sseMpB(double** A, uint32_t rA, uint32_t cA, double** block, uint32_t bs, uint32_t repeat) {
	uint32_t n = _order("sseMpB", bs, repeat);
	// A full A (n columns) multiplies each block copy with its own columns; a
	// collapsed A (one column per copy) takes the block's column sums.
	if (cA != n && cA != repeat) _haltBlockCol("sseMpB", cA, bs, repeat);
	double** Ra_ret = _sseEmptyMatrix(rA, n);
	if (cA == n) {
		for (uint32_t t = 0; t < repeat; t++)
			multMpM(A, rA, t * bs + bs, 0, t * bs, block, bs, bs, 0, 0, Ra_ret, rA, n, 0, t * bs);
		return Ra_ret;
	}
	double* Ra_col = _blockSums(block, bs, true);
	for (uint32_t i = 0; i < rA; i++)
		for (uint32_t t = 0; t < repeat; t++)
			for (uint32_t k = 0; k < bs; k++) Ra_ret[i][t * bs + k] = A[i][t] * Ra_col[k];
	free(Ra_col);
	return Ra_ret;
}

// As sseMpB with the block transposed, but A must have the full n columns; there is no collapsed
// form.
double** sseMpBt(double** A, uint32_t rA, uint32_t cA, double** block, uint32_t bs, uint32_t repeat) {
	uint32_t n = _order("sseMpBt", bs, repeat);
	if (cA != n) _haltBlockCol("sseMpBt", cA, bs, repeat);
	double** Ra_ret = _sseEmptyMatrix(rA, n);
	for (uint32_t t = 0; t < repeat; t++)
		multMpMt(A, rA, t * bs + bs, 0, t * bs, block, bs, bs, 0, 0, Ra_ret, rA, n, 0, t * bs);
	return Ra_ret;
}

// S is symmetric but its product with the blocks need not be, so the result is a full n x n
// matrix.
double** sseSpB(double** S, uint32_t n, double** block, uint32_t bs, uint32_t repeat) {
	if (n != _order("sseSpB", bs, repeat))
		haltMsg("sseSpB", "Size of first matrix[%d] should be dimension of second block matrix[%d] times repetition[%d]",
		        (int)n, (int)bs, (int)repeat);
	double** Ra_ret = _sseEmptyMatrix(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t t = 0; t < repeat; t++)
			for (uint32_t j = 0; j < bs; j++) {
				uint32_t l   = t * bs + j;
				// Only the lower triangle of S is read, so a cell above the diagonal comes from
				// its mirror: with bs 3, t 1 and j 2, l is 5 and row 2 takes S[5][2].
				double   s   = i >= l ? S[i][l] : S[l][i];
				double*  dst = Ra_ret[i] + t * bs;
				for (uint32_t k = 0; k < bs; k++) dst[k] += s * block[j][k];
			}
	return Ra_ret;
}

// Row t * bs + k of the result is the sum of copy t's rows of A, weighted by row k of the block. A
// collapsed A has one row per copy, standing for bs equal rows, so the block's row sums replace
// that inner sum.
double** sseBpM(double** block, uint32_t bs, uint32_t repeat, double** A, uint32_t rA, uint32_t cA) {
	uint32_t n = _order("sseBpM", bs, repeat);
	if (rA != n && rA != repeat) haltMsg("sseBpM", "Incompatible dimension");
	double** Ra_ret = _sseEmptyMatrix(n, cA);
	if (rA == n) {
		for (uint32_t t = 0; t < repeat; t++)
			for (uint32_t k = 0; k < bs; k++)
				for (uint32_t j = 0; j < bs; j++) axpy(Ra_ret[t * bs + k], A[t * bs + j], block[k][j], cA);
		return Ra_ret;
	}
	double* Ra_row = _blockSums(block, bs, false);
	for (uint32_t t = 0; t < repeat; t++)
		for (uint32_t k = 0; k < bs; k++) sseScaleTo(A[t], Ra_ret[t * bs + k], cA, Ra_row[k]);
	free(Ra_row);
	return Ra_ret;
}

// A enters transposed without being copied: its row j becomes column j of the result, and its
// columns, not its rows, must match the block copies or their number.
double** sseBpMt(double** block, uint32_t bs, uint32_t repeat, double** A, uint32_t rA, uint32_t cA) {
	uint32_t n = _order("sseBpMt", bs, repeat);
	if (cA != n && cA != repeat) haltMsg("sseBpMt", "Incompatible dimension");
	double** Ra_ret = _sseEmptyMatrix(n, rA);
	if (cA == n) {
		for (uint32_t t = 0; t < repeat; t++)
			for (uint32_t k = 0; k < bs; k++)
				for (uint32_t j = 0; j < rA; j++) {
					double s = 0.0;
					for (uint32_t l = 0; l < bs; l++) s += block[k][l] * A[j][t * bs + l];
					Ra_ret[t * bs + k][j] = s;
				}
		return Ra_ret;
	}
	double* Ra_row = _blockSums(block, bs, false);
	for (uint32_t t = 0; t < repeat; t++)
		for (uint32_t k = 0; k < bs; k++)
			for (uint32_t j = 0; j < rA; j++) Ra_ret[t * bs + k][j] = Ra_row[k] * A[j][t];
	free(Ra_row);
	return Ra_ret;
}
