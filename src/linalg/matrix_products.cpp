// Two-operand products of row-pointer matrices.
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrix_kernels.h"
#include "linalg/sse_lanes.h"
#include "linalg/vector_kernels.h"

using namespace sseLane;

namespace {
const char* S_UNIT = "utils/matrix";

// Zero-filled array from new[] (released with delete[]).
double* _newZeroArray(const char* S_func, uint32_t n) {
	// errno is cleared first so that a stale value from an earlier call can't end up in the
	// failure message. If new leaves it at 0, ENOMEM is reported instead. A length of 0 still
	// allocates one element.
	errno          = 0;
	double* Ra_ret = new (std::nothrow) double[n ? n : 1]();
	if (!Ra_ret) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (uint64_t)n * 8, S_UNIT, __LINE__, strerror(errno ? errno : ENOMEM));
	return Ra_ret;
}

// Scratch buffer of n doubles that the callers in this unit release with free(), unlike the arrays
// of _newZeroArray, which need delete[].
double* _alignedWork(const char* S_func, uint32_t n) {
	return (double*)_sseAlloc(S_func, _checkedBytes(S_func, n, sizeof(double)), S_UNIT, __LINE__);
}

[[noreturn]] void _haltCR(const char* S_func, uint32_t a, uint32_t b) {
	haltMsg(S_func, "Can't do matrix multiplication, C(mat1)=[%u] != [%u]=R(mat2)", a, b);
}
[[noreturn]] void _haltCC(const char* S_func, uint32_t a, uint32_t b) {
	haltMsg(S_func, "Can't do matrix multiplication, C(mat1)=[%u] != [%u]=C(mat2)", a, b);
}

// --- blocked axpy-order product --------------------------------------------
// Each cell R[i][c] receives A[i][j] * B[j][c] for j = 0, 1, ... in order onto
// its current value, exactly as the plain row-accumulation loop does: the
// blocking only changes which cells are worked on together (panels of KC
// inner indices, NC columns, register tiles of 4 rows x 4 columns).
const uint32_t KC = 256, NC = 128;

// A and R arrive already advanced to the first of the four rows, while B is indexed by the
// absolute j. Columns are taken four at a time, then two, then one: c0 = 0, c1 = 7 gives 0-3, 4-5
// and 6. R must not overlap A or B, because its cells stay in registers during the whole j loop.
void _tile4(double** A, double** B, double** R, uint32_t j0, uint32_t j1, uint32_t c0, uint32_t c1) {
	const double *a0 = A[0], *a1 = A[1], *a2 = A[2], *a3 = A[3];
	double *      r0 = R[0], *r1 = R[1], *r2 = R[2], *r3 = R[3];
	uint32_t      c  = c0;
	for (; c + 4 <= c1; c += 4) {
		__m128d x00 = ld(r0 + c), x01 = ld(r0 + c + 2), x10 = ld(r1 + c), x11 = ld(r1 + c + 2);
		__m128d x20 = ld(r2 + c), x21 = ld(r2 + c + 2), x30 = ld(r3 + c), x31 = ld(r3 + c + 2);
		for (uint32_t j = j0; j < j1; j++) {
			const double* b  = B[j] + c;
			// The four values of row B[j] are loaded once and shared by all four rows of the tile;
			// only the factor from A changes between the groups below.
			__m128d       b0 = ld(b), b1 = ld(b + 2), a;
			a   = dup(a0 + j);
			x00 = _mm_add_pd(x00, _mm_mul_pd(a, b0));
			x01 = _mm_add_pd(x01, _mm_mul_pd(a, b1));
			a   = dup(a1 + j);
			x10 = _mm_add_pd(x10, _mm_mul_pd(a, b0));
			x11 = _mm_add_pd(x11, _mm_mul_pd(a, b1));
			a   = dup(a2 + j);
			x20 = _mm_add_pd(x20, _mm_mul_pd(a, b0));
			x21 = _mm_add_pd(x21, _mm_mul_pd(a, b1));
			a   = dup(a3 + j);
			x30 = _mm_add_pd(x30, _mm_mul_pd(a, b0));
			x31 = _mm_add_pd(x31, _mm_mul_pd(a, b1));
		}
		// Storing after the last j of the panel lets the next panel reload these cells and carry
		// on the same running sums.
		st(r0 + c, x00), st(r0 + c + 2, x01), st(r1 + c, x10), st(r1 + c + 2, x11);
		st(r2 + c, x20), st(r2 + c + 2, x21), st(r3 + c, x30), st(r3 + c + 2, x31);
	}
	for (; c + 2 <= c1; c += 2) {
		__m128d x0 = ld(r0 + c), x1 = ld(r1 + c), x2 = ld(r2 + c), x3 = ld(r3 + c);
		for (uint32_t j = j0; j < j1; j++) {
			__m128d b = ld(B[j] + c);
			x0        = _mm_add_pd(x0, _mm_mul_pd(dup(a0 + j), b));
			x1        = _mm_add_pd(x1, _mm_mul_pd(dup(a1 + j), b));
			x2        = _mm_add_pd(x2, _mm_mul_pd(dup(a2 + j), b));
			x3        = _mm_add_pd(x3, _mm_mul_pd(dup(a3 + j), b));
		}
		st(r0 + c, x0), st(r1 + c, x1), st(r2 + c, x2), st(r3 + c, x3);
	}
	// At most one column is left here. Starting from the current cell, not from 0, keeps the
	// contribution of earlier panels.
	if (c < c1)
		for (int k = 0; k < 4; k++) {
			double s = R[k][c];
			for (uint32_t j = j0; j < j1; j++) s += A[k][j] * B[j][c];
			R[k][c] = s;
		}
}

// Single-row counterpart of _tile4 for the rows left over after groups of four. Each cell sees the
// same sequence of additions, so it doesn't matter for the order of summation which of the two
// handles a row.
void _tile1(const double* a, double** B, double* r, uint32_t j0, uint32_t j1, uint32_t c0, uint32_t c1) {
	uint32_t c = c0;
	for (; c + 4 <= c1; c += 4) {
		__m128d x0 = ld(r + c), x1 = ld(r + c + 2);
		for (uint32_t j = j0; j < j1; j++) {
			__m128d aa = dup(a + j);
			x0         = _mm_add_pd(x0, _mm_mul_pd(aa, ld(B[j] + c)));
			x1         = _mm_add_pd(x1, _mm_mul_pd(aa, ld(B[j] + c + 2)));
		}
		st(r + c, x0), st(r + c + 2, x1);
	}
	for (; c + 2 <= c1; c += 2) {
		__m128d x = ld(r + c);
		for (uint32_t j = j0; j < j1; j++) x = _mm_add_pd(x, _mm_mul_pd(dup(a + j), ld(B[j] + c)));
		st(r + c, x);
	}
	if (c < c1) {
		double s = r[c];
		for (uint32_t j = j0; j < j1; j++) s += a[j] * B[j][c];
		r[c] = s;
	}
}

// --- blocked dot-product form ------------------------------------------------
// Cell (i, j) = two-lane dot(A[i], B[j]) over n cells.  The two lane sums of
// every cell of a block (IB rows x JB columns) are kept in a buffer while the
// inner index runs through panels of KB, so each lane still adds its products
// in ascending order; the lanes are added and the odd last product follows at
// the end, exactly as in the plain dot product.
const uint32_t IB = 32, JB = 64, KB = 512;

// acc[0..3] += the 2 x 2 lane products of rows a0, a1 and b0, b1 over [k0, k1).
inline void _lanes2x2(const double* a0, const double* a1, const double* b0, const double* b1, uint32_t k0,
                      uint32_t k1, __m128d* q00, __m128d* q01, __m128d* q10, __m128d* q11) {
	__m128d s00 = *q00, s01 = *q01, s10 = *q10, s11 = *q11;
	// Each step reads cells k and k + 1, so the panel length must be even. _dotRows ensures this:
	// its upper bound e is even and so is KB.
	for (uint32_t k = k0; k < k1; k += 2) {
		__m128d x0 = ld(a0 + k), x1 = ld(a1 + k), y0 = ld(b0 + k), y1 = ld(b1 + k);
		s00 = _mm_add_pd(s00, _mm_mul_pd(x0, y0));
		s01 = _mm_add_pd(s01, _mm_mul_pd(x0, y1));
		s10 = _mm_add_pd(s10, _mm_mul_pd(x1, y0));
		s11 = _mm_add_pd(s11, _mm_mul_pd(x1, y1));
	}
	*q00 = s00, *q01 = s01, *q10 = s10, *q11 = s11;
}

inline void _lanes1x1(const double* a, const double* b, uint32_t k0, uint32_t k1, __m128d* q) {
	__m128d s = *q;
	for (uint32_t k = k0; k < k1; k += 2) s = _mm_add_pd(s, _mm_mul_pd(ld(a + k), ld(b + k)));
	*q = s;
}

// One panel [k0, k1) of the rows [ib0, ib1) against the columns [jb0, jb1),
// row i limited to columns below jEnd(i).
template <class F>
void _panel(double** A, double** B, uint32_t ib0, uint32_t ib1, uint32_t jb0, uint32_t jb1, uint32_t k0, uint32_t k1,
            F jEnd, __m128d* Xa_acc) {
	// The row stride is JB even when the block has fewer columns. _dotRows reads the sums back
	// with the same formula, so the two must change together.
	auto acc = [&](uint32_t i, uint32_t j) { return Xa_acc + (size_t)(i - ib0) * JB + (j - jb0); };
	// Clamps the row's column limit into this block, so that a row ending before the block gets an
	// empty range. For the triangular case with jb0 = 64 and jb1 = 128, row 10 gives 64 (nothing
	// to do), row 99 gives 100 and row 200 gives 128.
	auto lim = [&](uint32_t i) { return std::min(std::max(jEnd(i), jb0), jb1); };
	uint32_t i = ib0;
	for (; i + 2 <= ib1; i += 2) {
		// Two rows share 2 x 2 kernels only up to the smaller of their limits. In a triangle, rows
		// 2 and 3 have limits 3 and 4: one kernel covers columns 0-1, then row 2 adds column 2 and
		// row 3 adds columns 2 and 3.
		uint32_t J0 = lim(i), J1 = lim(i + 1), j = jb0;
		for (; j + 2 <= std::min(J0, J1); j += 2)
			_lanes2x2(A[i], A[i + 1], B[j], B[j + 1], k0, k1, acc(i, j), acc(i, j + 1), acc(i + 1, j), acc(i + 1, j + 1));
		// j stays where the paired loop stopped, since both rows must finish from that same
		// column.
		for (uint32_t jj = j; jj < J0; jj++) _lanes1x1(A[i], B[jj], k0, k1, acc(i, jj));
		for (uint32_t jj = j; jj < J1; jj++) _lanes1x1(A[i + 1], B[jj], k0, k1, acc(i + 1, jj));
	}
	for (; i < ib1; i++)
		for (uint32_t j = jb0, J = lim(i); j < J; j++) _lanes1x1(A[i], B[j], k0, k1, acc(i, j));
}

// R[i][j] = dot(A[i], B[j]) for i in [i0, i1), j in [0, jEnd(i)).
template <class F>
void _dotRows(double** A, double** B, uint32_t n, double** R, uint32_t i0, uint32_t i1, F jEnd) {
	// The widest row decides how many column blocks are visited; narrower rows are cut back by
	// jEnd inside each block. With no rows or no columns the function returns before allocating
	// and leaves R untouched.
	uint32_t N_jMax = 0;
	for (uint32_t i = i0; i < i1; i++) N_jMax = std::max(N_jMax, jEnd(i));
	if (!N_jMax) return;
	// Largest even number not above n. For n = 1001, e is 1000: the panels are [0, 512) and [512,
	// 1000), and product 1000 is added separately at the end.
	uint32_t e      = n & ~1u;
	// One buffer of 32 * 64 lane pairs (32768 bytes) is reused for every block. It must be aligned
	// because it is accessed as __m128d.
	__m128d* Xa_acc = (__m128d*)_sseAlloc("_dotRows", sizeof(__m128d) * IB * JB, S_UNIT, __LINE__);
	for (uint32_t jb0 = 0; jb0 < N_jMax; jb0 += JB) {
		uint32_t jb1 = std::min(N_jMax, jb0 + JB);
		for (uint32_t ib0 = i0; ib0 < i1; ib0 += IB) {
			uint32_t ib1 = std::min(i1, ib0 + IB);
			// The sums have to survive from one k panel to the next but not from one block to the
			// next, hence the reset here and not inside the k loop.
			for (size_t q = 0; q < (size_t)IB * JB; q++) Xa_acc[q] = zero();
			for (uint32_t k0 = 0; k0 < e; k0 += KB)
				_panel(A, B, ib0, ib1, jb0, jb1, k0, std::min(e, k0 + KB), jEnd, Xa_acc);
			for (uint32_t i = ib0; i < ib1; i++)
				for (uint32_t j = jb0, J = std::min(std::max(jEnd(i), jb0), jb1); j < J; j++) {
					// The finished cell is assigned, not added, so R needs no clearing beforehand.
					// For n = 0 no panel runs and the cell becomes 0.
					double s = hsum(Xa_acc[(size_t)(i - ib0) * JB + (j - jb0)]);
					if (e < n) s += A[i][e] * B[j][e];
					R[i][j] = s;
				}
		}
	}
	free(Xa_acc);
}

// B_aligned selects the allocator and with it how the caller must release the result: with false
// the array comes from new[] and needs delete[]. sseMpM passes true, sseMpMt passes false.
double* _rowMeans(const char* S_func, double** R, uint32_t r, uint32_t N_len, double R_div, bool B_aligned) {
	double* Ra_m = B_aligned ? _sseEmptyVec(r) : _newZeroArray(S_func, r);
	for (uint32_t i = 0; i < r; i++) Ra_m[i] = sseSum(R[i], N_len) / R_div;
	return Ra_m;
}
} // namespace

// Adds A * B onto rows [i0, i1) of R and writes no other rows, so R must hold zeros if the plain
// product is wanted. The panels over j form the outermost loop, which gives each cell its products
// in ascending j.
void _sseMpMrows(double** A, uint32_t cA, double** B, uint32_t cB, double** R, uint32_t i0, uint32_t i1) {
	for (uint32_t j0 = 0; j0 < cA; j0 += KC) {
		// The last panel is cut at cA: 600 inner indices give [0, 256), [256, 512) and [512, 600).
		uint32_t j1 = cA - j0 < KC ? cA : j0 + KC;
		for (uint32_t c0 = 0; c0 < cB; c0 += NC) {
			uint32_t c1 = cB - c0 < NC ? cB : c0 + NC;
			uint32_t i  = i0;
			// Ten rows are handled as two tiles of four followed by two single rows.
			for (; i + 4 <= i1; i += 4) _tile4(A + i, B, R + i, j0, j1, c0, c1);
			for (; i < i1; i++) _tile1(A[i], B, R[i], j0, j1, c0, c1);
		}
	}
}

// The constant limit rB makes _dotRows fill the whole rectangle. Unlike _sseMpMrows, this
// overwrites the rows of R.
void _sseMpMtRows(double** A, double** B, uint32_t rB, uint32_t n, double** R, uint32_t i0, uint32_t i1) {
	_dotRows(A, B, n, R, i0, i1, [rB](uint32_t) { return rB; });
}

// Computes the lower triangle of the given rows and mirrors it, so it also writes to rows above
// i0: the range [4, 8) fills columns 4-7 of rows 0-3 as well. R therefore needs full rows, not
// triangular storage, and is complete only once the ranges cover all rows. Disjoint ranges write
// disjoint cells.
void _sseMMtRows(double** A, uint32_t n, double** R, uint32_t i0, uint32_t i1) {
	_dotRows(A, A, n, R, i0, i1, [](uint32_t i) { return i + 1; });
	// dot(a, b) and dot(b, a) give the same bits, so the mirror is exact.
	for (uint32_t i = i0; i < i1; i++)
		for (uint32_t j = 0; j < i; j++) R[j][i] = R[i][j];
}

double** sseMpM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** Rp_means) {
	if (cA != rB) _haltCR("sseMpM", cA, rB);
	double** Ra_ret = _sseEmptyMatrix(rA, cB);
	_sseMpMrows(A, cA, B, cB, Ra_ret, 0, rA);
	if (Rp_means) *Rp_means = _rowMeans("sseMpM", Ra_ret, rA, cB, (double)cB, true);
	return Ra_ret;
}

// Forms A'B without transposing: row i of B, weighted with A[i][j], is added to result row j. Both
// inputs are thus walked along their rows, and the result has to start at zero.
double** sseMtM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	if (rA != rB) halt("sseMtM", SYST_INVL_DIM_MSG, "matrix multiplication", rA, rB);
	double** Ra_ret = _sseEmptyMatrix(cA, cB);
	for (uint32_t i = 0; i < rA; i++)
		for (uint32_t j = 0; j < cA; j++) axpy(Ra_ret[j], B[i], A[i][j], cB);
	return Ra_ret;
}

// Lower triangle of A'A, where row j holds j + 1 cells. An f of 0 means "don't scale"; it does not
// produce a zero matrix.
double** sym_sseMtMself(double** A, uint32_t rA, uint32_t cA, double f) {
	double** Ra_ret = _sseEmptySymMat(cA);
	for (uint32_t i = 0; i < rA; i++)
		for (uint32_t j = 0; j < cA; j++) axpy(Ra_ret[j], A[i], A[i][j], j + 1);
	if (f != 0.0)
		for (uint32_t j = 0; j < cA; j++) sseScaleTo(Ra_ret[j], Ra_ret[j], j + 1, f);
	return Ra_ret;
}

// Only the cells on and below the diagonal of A'B are computed, so the result represents the full
// product only if that product is symmetric. This is why the column counts must match too.
double** sym_sseMtM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	if (rA != rB) halt("sym_sseMtM", SYST_INVL_DIM_MSG, "matrix multiplication", rA, rB);
	if (cA != cB) halt("sym_sseMtM", SYST_INVL_DIM_MSG, "matrix multiplication", cA, cB);
	double** Ra_ret = _sseEmptySymMat(cA);
	for (uint32_t i = 0; i < rA; i++)
		for (uint32_t j = 0; j < cA; j++) axpy(Ra_ret[j], B[i], A[i][j], j + 1);
	return Ra_ret;
}

double** sseMtS(double** A, uint32_t rA, uint32_t cA, double** S, uint32_t n) {
	if (rA != n) halt("sseMtS", SYST_INVL_DIM_MSG, "matrix multiplication", rA, n);
	double*  Ra_row = _alignedWork("sseMtS", n);
	double** Ra_ret = _sseEmptyMatrix(cA, n);
	for (uint32_t i = 0; i < rA; i++) {
		// Row i of S is expanded to all n cells because axpy needs a contiguous full row.
		sseSymRow(S, n, i, Ra_row);
		for (uint32_t j = 0; j < cA; j++) axpy(Ra_ret[j], Ra_row, A[i][j], n);
	}
	free(Ra_row);
	return Ra_ret;
}

// The result is the sum of the rows of A weighted by v. If requested, the mean of its cA elements
// goes into element 0 of a separately allocated two-element vector.
double* sseVpM(const double* v, uint32_t nv, double** A, uint32_t rA, uint32_t cA, double** Rp_mean) {
	if (nv != rA) _haltCR("sseVpM", nv, rA);
	double* Ra_ret = _sseEmptyVec(cA);
	for (uint32_t i = 0; i < rA; i++) axpy(Ra_ret, A[i], v[i], cA);
	if (Rp_mean) {
		*Rp_mean       = _sseEmptyVec(2);
		(*Rp_mean)[0]  = sseSum(Ra_ret, cA) / (double)cA;
	}
	return Ra_ret;
}

// Computes only the cells up to the diagonal, but in full rectangular storage; the cells above the
// diagonal keep their initial values.
double** sym_sseMpM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	if (cA != rB) _haltCR("sym_sseMpM", cA, rB);
	double** Ra_ret = _sseEmptyMatrix(rA, cB);
	for (uint32_t i = 0; i < rA; i++) {
		// The limit cB matters when there are more rows than columns: with cB = 3, rows 0, 1 and 2
		// get 1, 2 and 3 cells, and row 5 gets 3.
		uint32_t N_len = i + 1 < cB ? i + 1 : cB;
		for (uint32_t j = 0; j < cA; j++) axpy(Ra_ret[i], B[j], A[i][j], N_len);
	}
	return Ra_ret;
}

// The row means, if requested, come from new[] and are to be released with delete[], unlike those
// of sseMpM.
double** sseMpMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** Rp_means) {
	if (cA != cB) _haltCC("sseMpMt", cA, cB);
	double** Ra_ret = _sseEmptyMatrix(rA, rB);
	_sseMpMtRows(A, B, rB, cA, Ra_ret, 0, rA);
	if (Rp_means) *Rp_means = _rowMeans("sseMpMt", Ra_ret, rA, rB, (double)rB, false);
	return Ra_ret;
}

double** sseMMt(double** A, uint32_t rA, uint32_t cA) {
	double** Ra_ret = _sseEmptyMatrix(rA, rA);
	_sseMMtRows(A, cA, Ra_ret, 0, rA);
	return Ra_ret;
}

// A null B stands for A itself, giving the lower triangle of AA'; rB and cB are then ignored.
double** sym_sseMpMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** Rp_means) {
	if (B) {
		if (cA != cB) _haltCC("sym_sseMpMt", cA, cB);
		if (rA != rB) haltMsg("sym_sseMpMt", "Can't do matrix multiplication, R(mat1)=[%u] != [%u]=R(mat2)", rA, rB);
	} else
		B = A;
	double** Ra_ret = _sseEmptySymMat(rA);
	_dotRows(A, B, cA, Ra_ret, 0, rA, [](uint32_t i) { return i + 1; });
	if (Rp_means) {
		double* Ra_m = _newZeroArray("sym_sseMpMt", rA);
		for (uint32_t i = 0; i < rA; i++) Ra_m[i] = sseSum(Ra_ret[i], i + 1) / (double)cA;
		*Rp_means = Ra_m;
	}
	return Ra_ret;
}

// Product of sub-blocks. The "End" arguments are exclusive end indices, not counts: rEndA = 10
// with r0A = 4 means the six rows 4-9. No start may exceed its end, since the differences are
// unsigned. The product is added onto C, so the caller decides what C holds beforehand.
void multMpM(double** A, uint32_t rEndA, uint32_t cEndA, uint32_t r0A, uint32_t c0A, double** B, uint32_t rEndB,
             uint32_t cEndB, uint32_t r0B, uint32_t c0B, double** C, uint32_t rC, uint32_t cC, uint32_t r0C,
             uint32_t c0C) {
	uint32_t N_i = rEndA - r0A, N_j = cEndA - c0A, N_k = cEndB - c0B;
	if (N_j != rEndB - r0B) _haltCR("multMpM", N_j, rEndB - r0B);
	for (uint32_t i = 0; i < N_i; i++) {
		double* c = C[r0C + i] + c0C;
		for (uint32_t j = 0; j < N_j; j++) {
			double        a = A[r0A + i][c0A + j];
			const double* b = B[r0B + j] + c0B;
			for (uint32_t k = 0; k < N_k; k++) c[k] += a * b[k];
		}
	}
}

// Takes the same exclusive end indices as multMpM, but overwrites the cells of C instead of adding
// to them. Row means, if requested, cover only the N_j cells written here and come from new[].
void multMpMt(double** A, uint32_t rEndA, uint32_t cEndA, uint32_t r0A, uint32_t c0A, double** B, uint32_t rEndB,
              uint32_t cEndB, uint32_t r0B, uint32_t c0B, double** C, uint32_t rC, uint32_t cC, uint32_t r0C,
              uint32_t c0C, double** Rp_means) {
	uint32_t N_i = rEndA - r0A, N_j = rEndB - r0B, N_k = cEndA - c0A;
	if (N_k != cEndB - c0B) _haltCC("multMpMt", N_k, cEndB - c0B);
	double* Ra_m = Rp_means ? _newZeroArray("multMpMt", N_i) : nullptr;
	for (uint32_t i = 0; i < N_i; i++) {
		const double* a   = A[r0A + i] + c0A;
		double        R_t = 0.0;
		for (uint32_t j = 0; j < N_j; j++) {
			const double* b = B[r0B + j] + c0B;
			double        s = 0.0;
			for (uint32_t k = 0; k < N_k; k++) s += a[k] * b[k];
			C[r0C + i][c0C + j] = s;
			R_t += s;
		}
		if (Ra_m) Ra_m[i] = R_t / (double)N_j;
	}
	if (Rp_means) *Rp_means = Ra_m;
}

// Whole-matrix form: with all offsets 0, the end indices equal the dimensions. The result needs no
// clearing, because the block version assigns every cell.
double** multMpMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** Rp_means) {
	if (cA != cB) haltMsg("multMpMt", "DIMERR");
	double** Ra_ret = _sseMatrix(rA, rB);
	multMpMt(A, rA, cA, 0, 0, B, rB, cB, 0, 0, Ra_ret, rA, rB, 0, 0, Rp_means);
	return Ra_ret;
}

double** multMS(double** A, uint32_t rA, uint32_t cA, double** S, uint32_t n) {
	if (cA != n)
		haltMsg("multMS", "Column size of first matrix [%d] is not match with dimension of second symmetric matrix [%d]",
		        (int)cA, (int)n);
	double** Ra_ret = _sseEmptyMatrix(rA, n);
	for (uint32_t i = 0; i < rA; i++)
		for (uint32_t k = 0; k < n; k++) {
			double s = 0.0;
			// Only the lower triangle of S is read: for k = 2, j = 0 the value comes from S[2][0].
			for (uint32_t j = 0; j < cA; j++) s += A[i][j] * (j >= k ? S[j][k] : S[k][j]);
			Ra_ret[i][k] = s;
		}
	return Ra_ret;
}

double** multSMt(double** S, uint32_t n, double** A, uint32_t rA, uint32_t cA) {
	if (n != cA) halt("multSMt", SYST_INVL_DIM_MSG, "matrix multiplication", n, cA);
	double*  Ra_row = _alignedWork("multSMt", n);
	double** Ra_ret = _sseMatrix(n, rA);
	for (uint32_t i = 0; i < n; i++) {
		// Expanding row i once lets all rA dot products of this result row run over plain
		// contiguous data. The result is n x rA.
		sseSymRow(S, n, i, Ra_row);
		for (uint32_t j = 0; j < rA; j++) {
			double s = 0.0;
			for (uint32_t k = 0; k < n; k++) s += Ra_row[k] * A[j][k];
			Ra_ret[i][j] = s;
		}
	}
	free(Ra_row);
	return Ra_ret;
}

// Multiplies column j by d[j], so d needs cA elements.
double** sseMpD(double** A, uint32_t rA, uint32_t cA, const double* d) {
	double** Ra_ret = _sseMatrix(rA, cA);
	for (uint32_t i = 0; i < rA; i++) sseMulTo(A[i], d, Ra_ret[i], cA);
	return Ra_ret;
}

// Scales the columns of a symmetric matrix. The product is generally not symmetric, so both
// triangles are stored, each pair derived from the one cell S[i][j] below the diagonal. With
// S[1][0] = 3 and d = (2, 5), cell (1, 0) becomes 6 and cell (0, 1) becomes 15.
double** sseSpD(double** S, uint32_t n, const double* d) {
	double** Ra_ret = _sseMatrix(n, n);
	for (uint32_t i = 0; i < n; i++) {
		for (uint32_t j = 0; j < i; j++) {
			Ra_ret[i][j] = S[i][j] * d[j];
			Ra_ret[j][i] = S[i][j] * d[i];
		}
		Ra_ret[i][i] = S[i][i] * d[i];
	}
	return Ra_ret;
}

double** sym_sseSDS(double** S, uint32_t n, const double* d) {
	// Lower triangle of S diag(d) S: row i of the full S scaled by d, times S.
	double*  Ra_t   = _alignedWork("sym_sseSDS", n);
	// A second buffer is needed because the product with S takes all of Ra_t as input while its
	// output is being written.
	double*  Ra_row = _alignedWork("sym_sseSDS", n);
	double** Ra_ret = _sseEmptySymMat(n);
	for (uint32_t i = 0; i < n; i++) {
		sseSymRow(S, n, i, Ra_t);
		sseMulTo(Ra_t, d, Ra_t, n);
		sseVpS(Ra_t, n, S, n, nullptr, Ra_row);
		// The product row has n elements, but row i of the triangular result has room for i + 1
		// only.
		memcpy(Ra_ret[i], Ra_row, sizeof(double) * (i + 1));
	}
	free(Ra_t);
	free(Ra_row);
	return Ra_ret;
}

// Lower triangle of L'L for a lower triangular L. Stopping j at i skips the zeros above the
// diagonal and keeps axpy within the i + 1 stored cells of L[i]. For L with rows (2) and (3, 4),
// the result is 4 + 9 = 13 in the first row and (12, 16) in the second.
double** sym_sseStS(double** L, uint32_t n) {
	double** Ra_ret = _sseEmptySymMat(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) axpy(Ra_ret[j], L[i], L[i][j], j + 1);
	return Ra_ret;
}

double** krnkSS(double** S, uint32_t n, double** T, uint32_t m) {
	// The order is formed in 64 bits so that the check sees the true value: 70000 * 70000 =
	// 4900000000 doesn't fit the 32-bit indices used below.
	uint64_t N_ord = (uint64_t)n * m;
	if (N_ord > 0xFFFFFFFFu) haltMsg("krnkSS", "Kronecker product of order [%d*%d] is too large", (int)n, (int)m);
	double** Ra_ret = _sseSymMat((uint32_t)N_ord);
	for (uint32_t p = 0; p < n; p++)
		for (uint32_t a = 0; a < m; a++) {
			// Cell (p * m + a, q * m + b) holds S[p][q] * T[a][b]. Blocks left of the diagonal are
			// needed in full, so T is mirrored there; the diagonal block stops at b = a. For m =
			// 3, p = 1, a = 2 this fills 3 + 3 = 6 cells, the full length of row 5.
			double* r = Ra_ret[p * m + a];
			for (uint32_t q = 0; q < p; q++)
				for (uint32_t b = 0; b < m; b++) r[q * m + b] = S[p][q] * (b <= a ? T[a][b] : T[b][a]);
			for (uint32_t b = 0; b <= a; b++) r[p * m + b] = S[p][p] * T[a][b];
		}
	return Ra_ret;
}

// Kronecker product with an identity of order m. Just the cells with equal inner indices are
// written, and the others rely on the matrix starting at zero. With m = 3, S[1][0] lands in (3,
// 0), (4, 1) and (5, 2).
double** krnkSI(double** S, uint32_t n, uint32_t m) {
	uint64_t N_ord = (uint64_t)n * m;
	if (N_ord > 0xFFFFFFFFu) haltMsg("krnkSI", "Kronecker product of order [%d*%d] is too large", (int)n, (int)m);
	double** Ra_ret = _sseEmptySymMat((uint32_t)N_ord);
	for (uint32_t p = 0; p < n; p++)
		for (uint32_t a = 0; a < m; a++)
			for (uint32_t q = 0; q <= p; q++) Ra_ret[p * m + a][q * m + a] = S[p][q];
	return Ra_ret;
}
