// Zero-filled row-pointer allocation and transposition.
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrix_kernels.h"

namespace {
const char* S_UNIT = "util";

// Row array of N_row rows, row i holding N_colOf(i) doubles set to 0.
template <class F>
double** _emptyRows(const char* S_func, uint32_t N_row, F N_colOf) {
	double** Ra_ret = (double**)_rowArray(S_func, N_row, S_UNIT, __LINE__);
	for (uint32_t i = 0; i < N_row; i++) {
		// The checked byte count serves both the allocation and the clearing, so the two cannot
		// disagree.
		size_t N_bytes = _checkedBytes(S_func, N_colOf(i), sizeof(double));
		Ra_ret[i]      = (double*)_sseAlloc(S_func, N_bytes, S_UNIT, __LINE__);
		memset(Ra_ret[i], 0, N_bytes);
	}
	return Ra_ret;
}
} // namespace

double** _sseEmptyMatrix(uint32_t N_row, uint32_t N_col) {
	return _emptyRows("_sseEmptyMatrix", N_row, [N_col](uint32_t) { return (size_t)N_col; });
}

double** _sseEmptySymMat(uint32_t N_sz) {
	// Row i ends at the diagonal: order 3 holds 1 + 2 + 3 = 6 cells, and reading past column i is
	// out of bounds.
	return _emptyRows("_sseEmptySymMat", N_sz, [](uint32_t i) { return (size_t)i + 1; });
}

double** transpose(double** M, uint32_t N_row, uint32_t N_col) {
	// The result has N_col rows of N_row cells, so it must be released with N_col as its row
	// count. M is only read.
	double** Ra_ret = (double**)_rowArray("transpose", N_col, S_UNIT, __LINE__);
	for (uint32_t i = 0; i < N_col; i++) {
		Ra_ret[i] = (double*)_sseAlloc("transpose", _checkedBytes("transpose", N_row, sizeof(double)), S_UNIT, __LINE__);
		for (uint32_t j = 0; j < N_row; j++) Ra_ret[i][j] = M[j][i];
	}
	return Ra_ret;
}

void transposeSelf(double** M, uint32_t N_row, uint32_t N_col) {
	if (N_row != N_col) haltMsg("transposeSelf", "Can't do self-transpose[%d x %d]", (int)N_row, (int)N_col);
	// Visiting only j < i swaps each pair once; a full sweep would swap every pair back.
	for (uint32_t i = 1; i < N_row; i++)
		for (uint32_t j = 0; j < i; j++) {
			double t = M[i][j];
			M[i][j]  = M[j][i];
			M[j][i]  = t;
		}
}
