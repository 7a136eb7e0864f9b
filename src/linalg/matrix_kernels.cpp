// Cell-by-cell, conversion and reduction kernels on row-pointer matrices.
#include "linalg/matrix_kernels.h"

#include <cmath>
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/sse_lanes.h"
#include "linalg/vector_kernels.h"

using namespace sseLane;

namespace {

// Computes on matrices held as arrays of row pointers, either dense or as a lower triangle whose
// row i has i + 1 cells. The cell-by-cell kernels pass a two-lane operation and its scalar twin to
// shared row loops, and the reductions build one value per row or column. N_SQUARE as a column
// count is resolved to the row count before the loops run. Kernels on triangles count each stored
// cell below the diagonal for both of its mirrored positions. Returned vectors and matrices are
// new storage that the caller releases.
inline uint32_t _cols(uint32_t r, uint32_t k) { return k == N_SQUARE ? r : k; }

// Cell-by-cell binary operation on aligned rows: C[i] = op(A[i], B[i]),
// scaled by f unless f is exactly 0 (so a NaN factor does scale).
template <class PP, class SS>
void _rowsBinary(double** A, double** B, double** C, uint32_t r, uint32_t k, double f, PP pairOp, SS scalarOp) {
	// Zero means "no factor", not "multiply by zero": sseMaM with f = 0 gives A + B, and with f =
	// 0.5 cells 2 and 4 give 3.
	bool    B_scale = f != 0.0;
	__m128d ff      = set1(f);
	for (uint32_t i = 0; i < r; i++) {
		const double *a = A[i], *b = B[i];
		double*       c = C[i];
		// The choice is made once per row, keeping the test out of the inner loop. Each cell is
		// read before the same position is written, so C may be A or B.
		if (B_scale)
			forPairs(k, [&](uint32_t j) { st(c + j, _mm_mul_pd(pairOp(ld(a + j), ld(b + j)), ff)); },
			         [&](uint32_t j) { c[j] = scalarOp(a[j], b[j]) * f; });
		else
			forPairs(k, [&](uint32_t j) { st(c + j, pairOp(ld(a + j), ld(b + j))); },
			         [&](uint32_t j) { c[j] = scalarOp(a[j], b[j]); });
	}
}

// Offset form: destination cell (row0+i, col0+j); when C is A the destination
// cell is the left operand.  A column offset may break the 16-byte pairing of
// the destination, so it is read and written unaligned.
template <class PP, class SS>
void _rowsBinaryOff(double** A, double** B, double** C, uint32_t row0, uint32_t col0, uint32_t r, uint32_t k,
                    double f, PP pairOp, SS scalarOp) {
	bool    B_scale = f != 0.0;
	__m128d ff      = set1(f);
	for (uint32_t i = 0; i < r; i++) {
		double*       d = C[row0 + i] + col0;
		// This compares the arrays of row pointers, not the cells. With row0 = 2 and col0 = 1,
		// B(0,0) is combined with C(2,1) when C is A, and with A(0,0) otherwise; the result goes
		// to C(2,1) either way.
		const double* a = C == A ? d : A[i];
		const double* b = B[i];
		forPairs(k,
		         [&](uint32_t j) {
			         __m128d v = pairOp(_mm_loadu_pd(a + j), ld(b + j));
			         _mm_storeu_pd(d + j, B_scale ? _mm_mul_pd(v, ff) : v);
		         },
		         [&](uint32_t j) {
			         double v = scalarOp(a[j], b[j]);
			         d[j]     = B_scale ? v * f : v;
		         });
	}
}

// Each two-lane operation has a scalar twin below. The pair must stay in step, because the column
// of a cell and the row length decide which one handles it.
inline __m128d _add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
inline __m128d _sub(__m128d a, __m128d b) { return _mm_sub_pd(a, b); }
inline __m128d _subSq(__m128d a, __m128d b) {
	__m128d d = _mm_sub_pd(a, b);
	return _mm_mul_pd(d, d);
}
inline double _addS(double a, double b) { return a + b; }
inline double _subS(double a, double b) { return a - b; }
inline double _subSqS(double a, double b) { return (a - b) * (a - b); }

// A new vector of one value per row: N_valueOf(i).
template <class F>
double* _perRow(uint32_t r, F N_valueOf) {
	// The caller owns the vector and releases it with free().
	double* Ra_ret = _sseVector(r);
	for (uint32_t i = 0; i < r; i++) Ra_ret[i] = N_valueOf(i);
	return Ra_ret;
}

// Row totals added in row order.
inline double _totalOf(const double* Ra_v, uint32_t r) {
	// Adds strictly from first to last. A lane-wise sum groups the terms differently and could
	// change the last bits of the totals.
	double t = 0.0;
	for (uint32_t i = 0; i < r; i++) t += Ra_v[i];
	return t;
}

} // namespace

// ---------------------------------------------------------------------------
// Cell by cell
// ---------------------------------------------------------------------------

void sseMaC(double** A, uint32_t r, uint32_t k, double c, double** dest, uint32_t row0, uint32_t col0) {
	k = _cols(r, k);
	if (!dest) {
		// Offsets have a meaning only with a separate destination. Without one, the constant is
		// added to A in place, and a nonzero offset halts.
		if (row0 || col0) haltMsg("sseMaC", "ERR");
		for (uint32_t i = 0; i < r; i++) sseAddScalar(A[i], c, A[i], k);
		return;
	}
	for (uint32_t i = 0; i < r; i++) {
		// The scalar loop puts no alignment demand on the destination, so any column offset works.
		// With row0 = 1 and col0 = 2, A(0,0) + c lands in dest(1,2).
		double* d = dest[row0 + i] + col0;
		for (uint32_t j = 0; j < k; j++) d[j] = A[i][j] + c;
	}
}

void sseMaM(double** A, double** B, double** C, uint32_t r, uint32_t k, double f) {
	_rowsBinary(A, B, C, r, _cols(r, k), f, _add, _addS);
}

void sseMsM(double** A, double** B, double** C, uint32_t r, uint32_t k, double f) {
	_rowsBinary(A, B, C, r, _cols(r, k), f, _sub, _subS);
}

// The same as sseMsM with its factor left at 0.
void sseMsMplain(double** A, double** B, double** C, uint32_t r, uint32_t k) {
	_rowsBinary(A, B, C, r, _cols(r, k), 0.0, _sub, _subS);
}

void sseMaMoff(double** A, double** B, double** C, uint32_t row0, uint32_t col0, uint32_t r, uint32_t k, double f) {
	_rowsBinaryOff(A, B, C, row0, col0, r, _cols(r, k), f, _add, _addS);
}

void sseMsMoff(double** A, double** B, double** C, uint32_t row0, uint32_t col0, uint32_t r, uint32_t k) {
	_rowsBinaryOff(A, B, C, row0, col0, r, _cols(r, k), 0.0, _sub, _subS);
}

void sseMsMfoff(double** A, double** B, double** C, uint32_t row0, uint32_t col0, uint32_t r, uint32_t k, double f) {
	_rowsBinaryOff(A, B, C, row0, col0, r, _cols(r, k), f, _sub, _subS);
}

void sseMsMsqOff(double** A, double** B, double** C, uint32_t row0, uint32_t col0, uint32_t r, uint32_t k) {
	_rowsBinaryOff(A, B, C, row0, col0, r, _cols(r, k), 0.0, _subSq, _subSqS);
}

void sseMsMsq(double** A, double** B, double** C, uint32_t r, uint32_t k) {
	_rowsBinary(A, B, C, r, _cols(r, k), 0.0, _subSq, _subSqS);
}

// v holds one value per row, not per column. The difference goes to C first and is then squared in
// place: a row {1, 4} with v = 3 becomes {-2, 1}, then {4, 1}.
void sseMsVsq(double** A, const double* v, double** C, uint32_t r, uint32_t k) {
	k = _cols(r, k);
	for (uint32_t i = 0; i < r; i++) {
		sseAddScalar(A[i], -v[i], C[i], k);
		sseMulTo(C[i], C[i], C[i], k);
	}
}

void sseMp1p(double** A, double** C, uint32_t r, uint32_t k) {
	k = _cols(r, k);
	for (uint32_t i = 0; i < r; i++) sseP1p(A[i], k, C[i]);
}

void sseMsC(double** A, double c, double** C, uint32_t r, uint32_t k) {
	k = _cols(r, k);
	for (uint32_t i = 0; i < r; i++) sseAddScalar(A[i], -c, C[i], k);
}

void sseMpC(double** A, double c, double** C, uint32_t r, uint32_t k) {
	k = _cols(r, k);
	for (uint32_t i = 0; i < r; i++) sseScaleTo(A[i], C[i], k, c);
}

void sseSpC(double** S, double c, double** T, uint32_t n) {
	for (uint32_t i = 0; i < n; i++) sseScaleTo(S[i], T[i], i + 1, c);
}

void sseSsS(double** S, double** T, double** R, uint32_t n, double f) {
	// Row lengths differ in a triangle, so each row is passed as a one-row matrix of i + 1 cells.
	for (uint32_t i = 0; i < n; i++) _rowsBinary(S + i, T + i, R + i, 1, i + 1, f, _sub, _subS);
}

// M need not be symmetric, so the result is a full square and R needs n cells in every row. With
// S(1,0) = 5, M(1,0) = 1 and M(0,1) = 2, R(1,0) is 4 and R(0,1) is 3.
void sseSsM(double** S, double** M, double** R, uint32_t n, uint32_t k, double f) {
	if (k != N_SQUARE && k != n) haltMsg("sseSsM", "SsM must be square");
	bool B_scale = f != 0.0;
	auto scaled  = [&](double x) { return B_scale ? x * f : x; };
	for (uint32_t i = 0; i < n; i++) {
		for (uint32_t j = 0; j < i; j++) {
			// Read both mirrored cells before writing: R may be M.
			double R_lo = S[i][j] - M[i][j], R_up = S[i][j] - M[j][i];
			R[i][j]     = scaled(R_lo);
			R[j][i]     = scaled(R_up);
		}
		R[i][i] = scaled(S[i][i] - M[i][i]);
	}
}

// C = A op S for a dense square A: the triangle cell (i, j) meets both
// mirrored cells of A, the diagonal once.
template <class SS>
static void _denseWithSym(double** A, double** S, double** C, uint32_t n, SS op) {
	for (uint32_t i = 0; i < n; i++) {
		for (uint32_t j = 0; j < i; j++) {
			// Both results are computed before either is stored, so C may be A. A is always the
			// left operand, which matters for sseMsS: it gives A - S.
			double R_lo = op(A[i][j], S[i][j]), R_up = op(A[j][i], S[i][j]);
			C[i][j]     = R_lo;
			C[j][i]     = R_up;
		}
		C[i][i] = op(A[i][i], S[i][i]);
	}
}

void sseMaS(double** A, double** S, double** C, uint32_t n) { _denseWithSym(A, S, C, n, _addS); }
void sseMsS(double** A, double** S, double** C, uint32_t n) { _denseWithSym(A, S, C, n, _subS); }

double** sseMsq(double** A, uint32_t r, uint32_t k) {
	k               = _cols(r, k);
	double** Ra_ret = _sseMatrix(r, k);
	for (uint32_t i = 0; i < r; i++) sseSquare(A[i], k, Ra_ret[i]);
	return Ra_ret;
}

double** sseSsq(double** S, uint32_t n) {
	double** Ra_ret = _sseSymMat(n);
	for (uint32_t i = 0; i < n; i++) sseSquare(S[i], i + 1, Ra_ret[i]);
	return Ra_ret;
}

// Each cell below the diagonal is written to both of its positions, so the triangle is read only
// once.
double** sym2full(double** S, uint32_t n) {
	double** Ra_ret = _sseMatrix(n, n);
	for (uint32_t i = 0; i < n; i++) {
		for (uint32_t j = 0; j < i; j++) Ra_ret[i][j] = Ra_ret[j][i] = S[i][j];
		Ra_ret[i][i] = S[i][i];
	}
	return Ra_ret;
}

void sseSfill(double** S, uint32_t n, double x) {
	for (uint32_t i = 0; i < n; i++) sseFill(S[i], i + 1, x);
}

void sseMzero(double** A, uint32_t r, uint32_t k) {
	k = _cols(r, k);
	for (uint32_t i = 0; i < r; i++) sseZero(A[i], k);
}

void sseScalarMinus(double* x, uint32_t m, double* out, double c) {
	static const __m128d sign = signMask();
	if (!out) out = x;
	// A c that counts as none selects pure negation. Flipping the sign bit also turns 0 into -0,
	// which adding a constant of 0 would not keep. With c = 1, a cell of 0.25 becomes 0.75.
	if (isNone(c)) {
		forPairs(m, [&](uint32_t i) { st(out + i, _mm_xor_pd(ld(x + i), sign)); }, [&](uint32_t i) { out[i] = -x[i]; });
		return;
	}
	__m128d cc = set1(c);
	forPairs(m, [&](uint32_t i) { st(out + i, _mm_add_pd(_mm_xor_pd(ld(x + i), sign), cc)); },
	         [&](uint32_t i) { out[i] = -x[i] + c; });
}

// Here c has no special value: a NaN factor makes every result NaN, whereas in sseScalarMinus a
// NaN means plain negation.
void sseNegScale(double c, double* x, uint32_t m, double* out) {
	static const __m128d sign = signMask();
	if (!out) out = x;
	__m128d cc = set1(c);
	forPairs(m, [&](uint32_t i) { st(out + i, _mm_mul_pd(_mm_xor_pd(ld(x + i), sign), cc)); },
	         [&](uint32_t i) { out[i] = -x[i] * c; });
}

// ---------------------------------------------------------------------------
// Reductions
// ---------------------------------------------------------------------------

double sseMsum(double** A, uint32_t k, uint32_t r) {
	// The column count comes before the row count here, the reverse of the other dense kernels,
	// and it is the row count that may be omitted. Swapped arguments would compile without
	// complaint.
	if (r == N_SQUARE) r = k;
	double t = 0.0;
	for (uint32_t i = 0; i < r; i++) t += sseSum(A[i], k);
	return t;
}

double sseSsum(double** S, uint32_t n) {
	double t = 0.0;
	// The i cells before the diagonal stand for two cells each, the diagonal for one. Rows {1} and
	// {2, 3} give 1 + (2 * 2 + 3) = 8, the sum of the full square.
	for (uint32_t i = 0; i < n; i++) t += 2.0 * sseSum(S[i], i) + S[i][i];
	return t;
}

double sseSss(double** S, uint32_t n) {
	double t = 0.0;
	// Weighted like sseSsum, but over squares: rows {1} and {2, 3} give 1 + (2 * 4 + 9) = 18.
	for (uint32_t i = 0; i < n; i++) t += 2.0 * sseDot(S[i], i) + S[i][i] * S[i][i];
	return t;
}

double* sseMsumR(double** A, uint32_t r, uint32_t k, double* total) {
	k              = _cols(r, k);
	double* Ra_ret = _perRow(r, [&](uint32_t i) { return sseSum(A[i], k); });
	// The total is built from the finished row sums, so asking for it costs no second pass over
	// the matrix.
	if (total) *total = _totalOf(Ra_ret, r);
	return Ra_ret;
}

double* sseMssR(double** A, uint32_t r, uint32_t k, double* total) {
	k              = _cols(r, k);
	double* Ra_ret = _perRow(r, [&](uint32_t i) { return sseDot(A[i], k); });
	if (total) *total = _totalOf(Ra_ret, r);
	return Ra_ret;
}

double* sseMmeanR(double** A, uint32_t r, uint32_t k) {
	k = _cols(r, k);
	return _perRow(r, [&](uint32_t i) { return sseSum(A[i], k) / (double)k; });
}

// Two-lane sum of the cells that are not -9.
static double _sumAvail(const double* a, uint32_t k) {
	const __m128d miss = set1(-9.0);
	return reduce(k, [&](uint32_t j) {
		__m128d v = ld(a + j);
		// The comparison sets all bits of a lane holding -9, and the and-not clears that lane to
		// 0. A row {1, -9, 4} sums to 5. A NaN is not equal to -9 and passes into the sum.
		return _mm_andnot_pd(_mm_cmpeq_pd(v, miss), v);
	},
	              [&](uint32_t j) { return a[j] == -9.0 ? 0.0 : a[j]; });
}

double* sseMmeanRavail(double** A, uint32_t r, uint32_t k) {
	k = _cols(r, k);
	return _perRow(r, [&](uint32_t i) { return _sumAvail(A[i], k) / (double)k; });
}

double* sseMsumC(double** A, uint32_t r, uint32_t k, double* total) {
	double* Ra_ret = _sseEmptyVec(k);
	// The first row is copied and the others added to it. With no rows A[0] is not read. Here k is
	// used as given, so N_SQUARE is not accepted.
	if (r) memcpy(Ra_ret, A[0], sizeof(double) * k);
	for (uint32_t i = 1; i < r; i++) sseAddVec(Ra_ret, A[i], Ra_ret, k);
	if (total) *total = sseSum(Ra_ret, k);
	return Ra_ret;
}

double* sseMmeanCavail(double** A, uint32_t r, uint32_t k) {
	k                  = _cols(r, k);
	double*       Ra_s = _sseEmptyVec(k);
	// Counts the cells used in each column. It is kept as doubles so that it can be updated and
	// divided by in the same lanes as the sums.
	double*       Ra_n = _sseEmptyVec(k);
	const __m128d miss = set1(-9.0), one = set1(1.0);
	for (uint32_t i = 0; i < r; i++) {
		const double* a = A[i];
		forPairs(k,
		         [&](uint32_t j) {
			         __m128d v  = ld(a + j);
			         // The mask admits every cell but -9 and gates both the value and the count of
			         // one. A column {2, -9, 4} gives sum 6 and count 2, so its mean is 3. A NaN
			         // passes the mask and is counted.
			         __m128d ok = _mm_cmpneq_pd(v, miss);
			         st(Ra_s + j, _mm_add_pd(ld(Ra_s + j), _mm_and_pd(ok, v)));
			         st(Ra_n + j, _mm_add_pd(ld(Ra_n + j), _mm_and_pd(ok, one)));
		         },
		         [&](uint32_t j) {
			         if (a[j] == -9.0) return;
			         Ra_s[j] += a[j];
			         Ra_n[j] += 1.0;
		         });
	}
	sseDivVec(Ra_s, Ra_n, Ra_s, k);
	free(Ra_n);
	return Ra_s;
}

double* sseMasumC(double** A, uint32_t r, uint32_t k, double* total) {
	// Every cell enters through its absolute value, the last row included.
	double* Ra_ret = _sseEmptyVec(k);
	for (uint32_t i = 0; i < r; i++) sseAbsAddVec(A[i], Ra_ret, Ra_ret, k);
	if (total) *total = sseSum(Ra_ret, k);
	return Ra_ret;
}

double* sseSsumR(double** S, uint32_t n, double* total) {
	double* Ra_one = _sseVector(n);
	sseFill(Ra_one, n, 1.0);
	// Multiplying the full symmetric matrix by a vector of ones gives its row sums, including the
	// cells above the diagonal that the triangle does not store. Rows {1} and {2, 3} give {3, 5}.
	// By symmetry these are the column sums too.
	double* Ra_ret = sseVpS(Ra_one, n, S, n, nullptr, nullptr);
	free(Ra_one);
	if (total) *total = sseSum(Ra_ret, n);
	return Ra_ret;
}

double* sseSmeanR(double** S, uint32_t n) {
	double* Ra_ret = sseSsumR(S, n);
	for (uint32_t i = 0; i < n; i++) Ra_ret[i] /= (double)n;
	return Ra_ret;
}

// The cells outside the blocks are zero, so one block is summed and multiplied by the number of
// copies: a block summing to 10 repeated 3 times gives 30.
double sseBsum(double** block, uint32_t bs, uint32_t repeat) { return sseMsum(block, bs, bs) * (double)repeat; }

// The bs per-block values repeated n / bs times.
static double* _repeatBlock(const double* Ra_block, uint32_t bs, uint32_t n) {
	double* Ra_ret = _sseEmptyVec(n);
	// With bs = 2 and n = 6 the two values appear three times in turn. Testing bs first avoids a
	// remainder by zero.
	for (uint32_t i = 0; bs && i < n; i++) Ra_ret[i] = Ra_block[i % bs];
	return Ra_ret;
}

double* sseBsumR(double** block, uint32_t bs, uint32_t n, double* total) {
	double* Ra_row = sseMsumR(block, bs, bs);
	double* Ra_ret = _repeatBlock(Ra_row, bs, n);
	// The division is whole-numbered, so the total agrees with the returned values only when n is
	// a multiple of bs: for n = 5 and bs = 2 it counts two copies. A bs of 0 gives 0 instead of
	// dividing by it.
	if (total) *total = bs ? _totalOf(Ra_row, bs) * (double)(n / bs) : 0.0;
	free(Ra_row);
	return Ra_ret;
}

double* sseBsumC(double** block, uint32_t bs, uint32_t n, double* total) {
	double  R_sum  = 0.0;
	// Column sums of a block can differ from its row sums, so this is a kernel of its own. The
	// block total comes from sseMsumC and is then multiplied by the number of copies.
	double* Ra_col = sseMsumC(block, bs, bs, &R_sum);
	double* Ra_ret = _repeatBlock(Ra_col, bs, n);
	if (total) *total = bs ? R_sum * (double)(n / bs) : 0.0;
	free(Ra_col);
	return Ra_ret;
}
