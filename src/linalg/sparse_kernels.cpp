// Products with a compressed-row sparse operand, L diag(D) L', the copy of a
// row without one column, squared distances and Frobenius sums.
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"
#include "utils/sort.h"

namespace {

// Marked noreturn, so the comparison functions below can run straight into their loops after the
// size check.
[[noreturn]] void _haltDims(const char* S_func, uint32_t r, uint32_t c, uint32_t rB, uint32_t cB) {
	haltMsg(S_func, "Dimension mismatch [%d*%d] and [%d*%d]", (int)r, (int)c, (int)rB, (int)cB);
}

// Cell (i, j) of the full symmetric matrix of a lower triangle.
inline double _symCell(double** S, uint32_t i, uint32_t j) { return j <= i ? S[i][j] : S[j][i]; }

} // namespace

// ---------------------------------------------------------------------------
// Dense and compressed-row sparse products
// ---------------------------------------------------------------------------

double** multMP(double** A, uint32_t rA, uint32_t cA, const double* val, uint32_t pRows, uint32_t pCols,
                const uint32_t* rowEnd, const uint32_t* colIdx) {
	if (cA != pRows)
		haltMsg("multMP", "Column size of first matrix [%d] is not match with row size of second sparse matrix [%d]",
		        (int)cA, (int)pRows);
	// The products are accumulated with +=, so R has to start at zero; a column of P without
	// stored entries leaves its column of R at 0.
	double** R      = _sseEmptyMatrix(rA, pCols);
	// rowEnd[i] is the end offset of row i in val and colIdx, and a row starts where the one
	// before it ended. With rowEnd = {2, 2, 3}, row 0 owns entries 0 and 1, row 1 is empty and row
	// 2 owns entry 2.
	uint32_t N_from = 0;
	for (uint32_t i = 0; i < pRows; i++) {
		for (uint32_t j = 0; j < rA; j++) {
			double a = A[j][i];
			for (uint32_t e = N_from; e < rowEnd[i]; e++) R[j][colIdx[e]] += val[e] * a;
		}
		N_from = rowEnd[i];
	}
	return R;
}

// Computes A P'. Cell (j, i) is the dot product of row j of A with sparse row i, so the stored
// column numbers index A, and it is the columns of P that must match those of A.
double** multMPt(double** A, uint32_t rA, uint32_t cA, const double* val, uint32_t pRows, uint32_t pCols,
                 const uint32_t* rowEnd, const uint32_t* colIdx) {
	if (cA != pCols)
		haltMsg("multMPt",
		        "Column size of first matrix [%d] is not match with column size of second sparse matrix [%d]", (int)cA,
		        (int)pCols);
	double** R      = _sseEmptyMatrix(rA, pRows);
	uint32_t N_from = 0;
	for (uint32_t i = 0; i < pRows; i++) {
		for (uint32_t j = 0; j < rA; j++) {
			double* a = A[j];
			for (uint32_t e = N_from; e < rowEnd[i]; e++) R[j][i] += val[e] * a[colIdx[e]];
		}
		N_from = rowEnd[i];
	}
	return R;
}

// Computes A'P without forming A'. Cell (i, j) of A is spread over row j of the result through the
// entries of sparse row i, which is why the row counts must agree.
double** multMtP(double** A, uint32_t rA, uint32_t cA, const double* val, uint32_t pRows, uint32_t pCols,
                 const uint32_t* rowEnd, const uint32_t* colIdx) {
	if (rA != pRows)
		haltMsg("multMtP", "Row size of first matrix [%d] is not match with row size of second sparse matrix [%d]",
		        (int)rA, (int)pRows);
	double** R      = _sseEmptyMatrix(cA, pCols);
	uint32_t N_from = 0;
	for (uint32_t i = 0; i < pRows; i++) {
		for (uint32_t j = 0; j < cA; j++) {
			double a = A[i][j];
			for (uint32_t e = N_from; e < rowEnd[i]; e++) R[j][colIdx[e]] += val[e] * a;
		}
		N_from = rowEnd[i];
	}
	return R;
}

double quadFormP(const double* x, uint32_t n, const double* val, uint32_t pCols, const uint32_t* rowEnd,
                 const uint32_t* colIdx, const double* y, const double* mask) {
	// x'P has pCols cells and is read over n: a matrix that is not square
	// would be read past the end of that product.
	if (pCols != n)
		haltMsg("quadFormP", "SYSERR : Sparse matrix of a quadratic form must be square, [%u] rows but [%u] columns",
		        n, pCols);
	// Without y the form is x'Px. The mask, when given, is applied in the sparse product and again
	// in the closing dot product.
	if (!y) y = x;
	double* t     = sparseMpV(x, n, val, pCols, rowEnd, colIdx, mask);
	double  R_ret = mask ? sseDotMask(mask, t, n, y) : sseDot(t, n, y);
	free(t);
	return R_ret;
}

// ---------------------------------------------------------------------------
// L diag(D) L' and the row without one column
// ---------------------------------------------------------------------------

void sseLDLt(double** L, uint32_t n, const double* D, double** R) {
	// At least one cell is requested, so order 0 does not ask for an empty block.
	double* t = (double*)_sseAlloc("sseLDLt", sizeof(double) * (size_t)(n ? n : 1), "util", __LINE__);
	for (uint32_t i = 0; i < n; i++) {
		// t holds D(k) L(i, k) for k <= i, computed once per row and shared by the dot products of
		// that row.
		sseMulVec(D, L[i], t, i + 1);
		// Both halves are written, so R needs full rows, and it must not be L, whose earlier rows
		// are still read. L[j] is read up to cell i, beyond its own diagonal, so those cells must
		// exist and hold 0. With L = {{1, 0}, {2, 1}} and D = {4, 3}, row 1 gives t = {8, 3}, R(1,
		// 0) = 8 and R(1, 1) = 19.
		for (uint32_t j = 0; j <= i; j++) R[i][j] = R[j][i] = sseDot(t, i + 1, L[j]);
	}
	free(t);
}

// A negative j drops nothing and yields the whole row; otherwise j must be below c. The caller
// frees the result.
double* sseRowExcept(double** A, uint32_t c, uint32_t i, int j) {
	if (j < 0) return _sseVector(c, A[i]);
	double* Ra_ret = _sseVector(c - 1);
	memcpy(Ra_ret, A[i], sizeof(double) * (size_t)j);
	// Closes the gap left by column j: with c = 5 and j = 2, cells 3 and 4 move to positions 2 and
	// 3.
	memcpy(Ra_ret + j, A[i] + j + 1, sizeof(double) * (size_t)(c - 1 - (uint32_t)j));
	return Ra_ret;
}

// ---------------------------------------------------------------------------
// Squared distances and Frobenius sums
// ---------------------------------------------------------------------------

double distSq(const double* x, const double* y, uint32_t n) {
	double s = 0.0;
	for (uint32_t k = 0; k < n; k++) {
		double d = x[k] - y[k];
		s += d * d;
	}
	return s;
}

double frobeniusM(double** A, uint32_t r, uint32_t c) {
	// The sum is kept in long double to limit rounding and narrowed once at the end. It is the sum
	// of squares; no root is taken.
	long double s = 0.0L;
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) s += (long double)A[i][j] * A[i][j];
	return (double)s;
}

double frobeniusS(double** S, uint32_t n) {
	long double s = 0.0L;
	for (uint32_t i = 0; i < n; i++) {
		// Cells left of the diagonal stand for two cells of the full matrix, so their squares
		// count twice. The triangle {1}, {2, 3} gives 1 + 9 + 2 * 4 = 18.
		long double R_left = 0.0L;
		for (uint32_t j = 0; j < i; j++) R_left += (long double)S[i][j] * S[i][j];
		s += (long double)S[i][i] * S[i][i] + 2.0L * R_left;
	}
	return (double)s;
}

long double compMMfrobenius(double** A, uint32_t r, uint32_t c, double** B, uint32_t rB, uint32_t cB) {
	if (r != rB || c != cB) _haltDims("compMMfrobenius", r, c, rB, cB);
	long double s = 0.0L;
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) {
			long double d = (long double)A[i][j] - B[i][j];
			s += d * d;
		}
	return s;
}

// S is read through its lower triangle while B is a full matrix, so all n * n cells are compared
// and an asymmetric B counts on both sides.
long double compSMfrobenius(double** S, uint32_t n, double** B, uint32_t rB, uint32_t cB) {
	if (n != rB || n != cB) _haltDims("compSMfrobenius", n, n, rB, cB);
	long double s = 0.0L;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			long double d = (long double)_symCell(S, i, j) - B[i][j];
			s += d * d;
		}
	return s;
}

long double compSSfrobenius(double** S, uint32_t n, double** T, uint32_t m) {
	if (n != m) _haltDims("compSSfrobenius", n, n, m, m);
	long double s = 0.0L;
	for (uint32_t i = 0; i < n; i++) {
		// Both operands are triangles, so one pass over the lower cells is enough, with the
		// off-diagonal squares doubled.
		long double R_left = 0.0L;
		for (uint32_t j = 0; j < i; j++) {
			long double d = (long double)S[i][j] - T[i][j];
			R_left += d * d;
		}
		long double d = (long double)S[i][i] - T[i][i];
		s += d * d + 2.0L * R_left;
	}
	return s;
}
