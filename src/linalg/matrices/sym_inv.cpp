// Inversion of symmetric matrices (LU with threaded column solves, Cholesky
// on the lower triangle), the singular-value pseudo-inverse that replaces
// them for a singular matrix, the general Gauss-Jordan inverse and the dense
// Kronecker product.
#include "linalg/matrices/sym_inv.h"

#include <cmath>
#include <cstdlib>
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "frame/common.h"
#include "dev/buffers.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_kernels.h"
#include "frame/timer.h"
#include "linalg/vector_kernels.h"
#include "frame/worker.h"

static void _luSolveRange(double** LU, uint32_t i0, uint32_t i1, double** R, uint32_t n);

namespace {

const char* S_UNIT_SYM = "utils/matrices/sym";

double* _workRow(const char* S_func, uint32_t N, const char* S_unit, int N_line) {
	return (double*)_sseAlloc(S_func, sizeof(double) * (size_t)N, S_unit, N_line);
}

// A(r, c) of a symmetric matrix held in full storage or as its lower triangle.
inline double _at(double** A, uint32_t r, uint32_t c, bool B_lower) {
	return (B_lower && c > r) ? A[c][r] : A[r][c];
}

// sum_{j in [from, to)} a[j] b[j]: a scalar head up to an even index, then
// the two-lane aligned dot product of the rest.
inline double _dotFrom(const double* a, const double* b, uint32_t N_from, uint32_t N_to) {
	if (N_from >= N_to) return 0.0;
	double R_head = 0.0;
	if (N_from & 1) R_head = a[N_from] * b[N_from], N_from++;
	return N_from < N_to ? R_head + sseDot(a + N_from, N_to - N_from, b + N_from) : R_head;
}

// y[0..len) += a_0 x_0 + ... + a_{M-1} x_{M-1}, the terms added one after
// the other as M separate axpy passes would add them, but with y loaded and
// stored once (y and the x rows 16-byte aligned).
template <int M>
void _axpyFused(double* y, double* const* X, const double* a, uint32_t N_len) {
	__m128d aa[M];
	for (int r = 0; r < M; r++) aa[r] = _mm_set1_pd(a[r]);
	uint32_t c = 0;
	// Four pairs at a time: each cell's additions stay in order, but the
	// chains of the four pairs overlap in the pipeline.
	for (; c + 8 <= N_len; c += 8) {
		__m128d v0 = _mm_load_pd(y + c), v1 = _mm_load_pd(y + c + 2);
		__m128d v2 = _mm_load_pd(y + c + 4), v3 = _mm_load_pd(y + c + 6);
		for (int r = 0; r < M; r++) {
			const double* x = X[r] + c;
			v0 = _mm_add_pd(v0, _mm_mul_pd(aa[r], _mm_load_pd(x)));
			v1 = _mm_add_pd(v1, _mm_mul_pd(aa[r], _mm_load_pd(x + 2)));
			v2 = _mm_add_pd(v2, _mm_mul_pd(aa[r], _mm_load_pd(x + 4)));
			v3 = _mm_add_pd(v3, _mm_mul_pd(aa[r], _mm_load_pd(x + 6)));
		}
		_mm_store_pd(y + c, v0);
		_mm_store_pd(y + c + 2, v1);
		_mm_store_pd(y + c + 4, v2);
		_mm_store_pd(y + c + 6, v3);
	}
	for (; c + 2 <= N_len; c += 2) {
		__m128d v = _mm_load_pd(y + c);
		for (int r = 0; r < M; r++) v = _mm_add_pd(v, _mm_mul_pd(aa[r], _mm_load_pd(X[r] + c)));
		_mm_store_pd(y + c, v);
	}
	for (; c < N_len; c++)
		for (int r = 0; r < M; r++) y[c] += a[r] * X[r][c];
}

void _axpyMulti(double* y, double* const* X, const double* a, int m, uint32_t N_len) {
	switch (m) {
	case 1: _axpyFused<1>(y, X, a, N_len); break;
	case 2: _axpyFused<2>(y, X, a, N_len); break;
	case 3: _axpyFused<3>(y, X, a, N_len); break;
	default: _axpyFused<4>(y, X, a, N_len); break;
	}
}

// y[from..to) += sum_r a_r x_r[from..to) for the m rows x_r (m <= 4), the
// terms in row order: a scalar head up to an even index, then fused pairs.
void _axpyMultiFrom(double* y, double* const* X, const double* a, int m, uint32_t N_from, uint32_t N_to) {
	if (N_from >= N_to) return;
	if (N_from & 1) {
		for (int r = 0; r < m; r++) y[N_from] += a[r] * X[r][N_from];
		N_from++;
	}
	double* Xa_off[4];
	for (int r = 0; r < m; r++) Xa_off[r] = X[r] + N_from;
	_axpyMulti(y + N_from, Xa_off, a, m, N_to - N_from);
}

// Ra_s[from..to) = sum_{l<j} a_l X[l][from..to), l ascending, four rows at a
// time; a_l = Ra_coef[l][N_col].
void _sumRows(double* Ra_s, double** X, double** Ra_coef, uint32_t N_col, uint32_t j, uint32_t N_from, uint32_t N_to) {
	for (uint32_t l = 0; l < j; l += 4) {
		int    m = j - l < 4 ? (int)(j - l) : 4;
		double a[4];
		for (int r = 0; r < m; r++) a[r] = Ra_coef[l + r][N_col];
		_axpyMultiFrom(Ra_s, X + l, a, m, N_from, N_to);
	}
}

// Doolittle elimination without pivoting.  U (on and above the diagonal)
// and the multipliers M(l, k) = L(k, l) are kept row-wise, so every update
// runs along a row: U(j, g) = A(j, g) - sum_l M(l, j) U(l, g) and
// M(j, k) = (A(j, k) - sum_l U(l, j) M(l, k)) / U(j, j), each sum taken over
// l in ascending order before the subtraction.
double** _luDecomp(double** A, uint32_t n, bool B_lower, const char* S_func, bool B_nanTest, bool* Bp_zeroPivot) {
	double** U   = _sseEmptyMatrix(n, n);
	double** M   = _sseEmptyMatrix(n, n);
	double*  Ra_s = _workRow(S_func, n, "utils/matrix", __LINE__);
	// A pivot is judged against the largest cell (negligiblePivot); the
	// lower triangle is A's own in either storage.
	const double R_maxCell = maxLowerCell(A, n);
	for (uint32_t g = 0; g < n; g++) U[0][g] = _at(A, 0, g, B_lower);
	for (uint32_t g = 1; g < n; g++) M[0][g] = _at(A, 0, g, B_lower) / U[0][0];

	// A zero leading pivot is left to the multipliers' NaN test: it stops an
	// elimination without pivoting on a regular indefinite matrix as well.
	bool B_singular = false;
	for (uint32_t j = 1; j < n && !B_singular; j++) {
		sseZero(Ra_s, n);
		_sumRows(Ra_s, U, M, j, j, j, n);
		for (uint32_t g = j; g < n; g++) U[j][g] = _at(A, j, g, B_lower) - Ra_s[g];
		if (negligiblePivot(U[j][j], R_maxCell, n)) {
			B_singular = true;
			break;
		}
		sseZero(Ra_s, n);
		_sumRows(Ra_s, M, U, j, j, j + 1, n);
		for (uint32_t k = j + 1; k < n; k++) M[j][k] = (_at(A, j, k, B_lower) - Ra_s[k]) / U[j][j];
	}
	free(Ra_s);
	if (Bp_zeroPivot) *Bp_zeroPivot = B_singular;
	if (B_singular) {
		deallocMatrix(U, n, true);
		deallocMatrix(M, n, true);
		return nullptr;
	}
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t k = i + 1; k < n; k++) {
			if (B_nanTest && std::isnan(M[i][k])) {
				deallocMatrix(U, n, true);
				deallocMatrix(M, n, true);
				return nullptr;
			}
			U[k][i] = M[i][k];
		}
	deallocMatrix(M, n, true);
	return U;
}

// The closed forms of orders 1 and 2 into R; false when A is singular.
bool _smallInverse(double** A, uint32_t n, double** R) {
	if (n == 1) {
		if (A[0][0] == 0.0) return false;
		R[0][0] = 1.0 / A[0][0];
		return true;
	}
	double R_det = A[0][0] * A[1][1] - A[1][0] * A[1][0];
	if (singular2x2(A[0][0], A[1][1], A[1][0])) return false;
	R[0][0] = A[1][1] / R_det;
	R[1][1] = A[0][0] / R_det;
	R[0][1] = R[1][0] = -A[1][0] / R_det;
	return true;
}

// Every column is solved by the same arithmetic whichever range holds it, so
// the split over the pool leaves the bits alone.  Start-up sizes the pool to
// --thread, so a pool of one thread is a run under --thread 1.
void _solveAll(double** LU, double** R, uint32_t n, bool B_threaded) {
	if (B_threaded && cWorker::getThreadCount() > 1)
		parallelRanges(n, poolGrain(n), [&](uint32_t i0, uint32_t i1, int) { _luSolveRange(LU, i0, i1, R, n); });
	else
		_luSolveRange(LU, 0, n, R, n);
}

// The pseudo-inverse in place of the inverse of a singular A; a failed
// decomposition leaves no result.
void _pseudoInverse(double** A, uint32_t n, bool B_lower, SymInverse& X) {
	X.B_ginv         = true;
	double** Ra_full = B_lower ? sym2full(A, n) : A;
	bool     B_ok    = SVDinverse(Ra_full, n, &X.Ra_inv);
	if (B_lower) deallocMatrix(Ra_full, n, true);
	if (B_ok) {
		X.N_status = INV_GENERALIZED;
		return;
	}
	deallocMatrix(X.Ra_inv, n, true);
	X.Ra_inv   = nullptr;
	X.N_status = INV_FAILED;
}

SymInverse _invSym(double** A, uint32_t n, bool B_threaded, bool B_lower) {
	SymInverse X;
	X.Ra_inv = _sseMatrix(n, n);
	if (n == 0) return X;
	if (n <= 2) {
		if (_smallInverse(A, n, X.Ra_inv)) return X;
		deallocMatrix(X.Ra_inv, n, true);
		X.Ra_inv   = nullptr;
		X.N_status = INV_FAILED;
		return X;
	}
	double** LU = B_lower ? SsymLUdecomp(A, n, &X.B_zeroPivot) : symLUdecomp(A, n, &X.B_zeroPivot);
	cTimer   X_timer;
	if (LU)
		_solveAll(LU, X.Ra_inv, n, B_threaded);
	else {
		deallocMatrix(X.Ra_inv, n, true);
		X.Ra_inv = nullptr;
		_pseudoInverse(A, n, B_lower, X);
	}
	deallocMatrix(LU, n, true);
	X.R_solveMsec = X_timer.get();
	return X;
}

} // namespace

// ---------------------------------------------------------------------------
// LU inversion
// ---------------------------------------------------------------------------

double** symLUdecomp(double** A, uint32_t n, bool* Bp_zeroPivot) {
	return _luDecomp(A, n, false, "symLUdecomp", true, Bp_zeroPivot);
}

double** SsymLUdecomp(double** S, uint32_t n, bool* Bp_zeroPivot) {
	return _luDecomp(S, n, true, "SsymLUdecomp", false, Bp_zeroPivot);
}

// Columns [i0, i1) of A^-1 into the rows Ra_out[i0..i1), each column with
// exactly the arithmetic of symLUsolve; solving a few columns together reads
// each row of LU once for all of them instead of once per column.
static const uint32_t N_SOLVE_BLOCK = 8;

static int _luSolveBlock(double** LU, uint32_t i0, uint32_t i1, double** Ra_out, uint32_t n) {
	uint32_t   N_b = i1 - i0;
	cRowMatrix Ya(N_b, n);
	for (uint32_t k = i0; k < n; k++)
		for (uint32_t b = 0; b < N_b && i0 + b <= k; b++) {
			uint32_t i = i0 + b;
			Ya[b][k]   = (k == i ? 1.0 : 0.0) - _dotFrom(LU[k], Ya[b], i, k);
		}
	int N_ret = 0;
	for (uint32_t k = n; k-- > 0;) {
		if (LU[k][k] == 0.0) {
			N_ret = -1;
			break;
		}
		for (uint32_t b = 0; b < N_b; b++) {
			double* x = Ra_out[i0 + b];
			x[k]      = (Ya[b][k] - _dotFrom(LU[k], x, k + 1, n)) / LU[k][k];
		}
	}
	return N_ret;
}

// Rows [i0, i1) of the inverse, a block of columns at a time.
static void _luSolveRange(double** LU, uint32_t i0, uint32_t i1, double** R, uint32_t n) {
	for (uint32_t i = i0; i < i1; i += N_SOLVE_BLOCK) _luSolveBlock(LU, i, std::min(i1, i + N_SOLVE_BLOCK), R, n);
}

int symLUsolve(double** LU, uint32_t i, double* Ra_out, uint32_t n) {
	double* y = _workRow("symLUsolve", n, "utils/matrix", __LINE__);
	// y(k) = [k = i] - sum_{j<k} L(k, j) y(j); the y(j) below i are 0.
	for (uint32_t k = 0; k < i; k++) y[k] = 0.0;
	for (uint32_t k = i; k < n; k++) y[k] = (k == i ? 1.0 : 0.0) - _dotFrom(LU[k], y, i, k);
	int N_ret = 0;
	for (uint32_t k = n; k-- > 0;) {
		if (LU[k][k] == 0.0) {
			N_ret = -1;
			break;
		}
		Ra_out[k] = (y[k] - _dotFrom(LU[k], Ra_out, k + 1, n)) / LU[k][k];
	}
	free(y);
	return N_ret;
}

SymInverse invSymMat(double** A, uint32_t n, bool B_threaded) { return _invSym(A, n, B_threaded, false); }

SymInverse SinvSymMat(double** S, uint32_t n, bool B_threaded) { return _invSym(S, n, B_threaded, true); }

// ---------------------------------------------------------------------------
// General inverse and Kronecker product
// ---------------------------------------------------------------------------

// Row k of C becomes the pivot row: every other row is eliminated in column
// k and column k receives the inverse's entries, in place.
static void _gjSweep(double** C, double* w, uint32_t n, uint32_t k) {
	memcpy(w, C[k], sizeof(double) * n);
	double t = w[k];
	for (uint32_t i = 0; i < n; i++) {
		if (i == k) continue;
		double  b = C[i][k];
		double* c = C[i];
		for (uint32_t j = 0; j < n; j++)
			if (j != k) c[j] -= w[j] * b / t;
		c[k] = -b / t;
	}
	for (uint32_t j = 0; j < n; j++) C[k][j] = w[j] / t;
	C[k][k] = 1.0 / t;
}

// Partial pivoting: the row with the largest |C(i, k)|, i >= k, is swapped
// into place first, so a zero leading pivot of a regular matrix is no
// obstacle.  Row swaps of the matrix are column swaps of its inverse, undone
// in reverse order at the end.
double** SO_invMatrix(double** M, uint32_t n, double* Rp_det) {
	double** C = _sseMatrix(n, n, M);
	double*  w = _workRow("SO_invMatrix", n, "utils/matrix", __LINE__);
	std::vector<uint32_t> Na_swap(n);
	double R_det = 1.0;
	for (uint32_t k = 0; k < n; k++) {
		uint32_t p      = k;
		double   R_best = -1.0;
		for (uint32_t i = k; i < n; i++)
			if (std::fabs(C[i][k]) > R_best) R_best = std::fabs(C[i][k]), p = i;
		if (!(R_best > 0.0)) {
			deallocMatrix(C, n, true);
			free(w);
			return nullptr;
		}
		Na_swap[k] = p;
		if (p != k) {
			std::swap(C[k], C[p]);
			R_det = -R_det;
		}
		R_det *= C[k][k];
		_gjSweep(C, w, n, k);
	}
	for (uint32_t k = n; k-- > 0;)
		if (Na_swap[k] != k)
			for (uint32_t i = 0; i < n; i++) std::swap(C[i][k], C[i][Na_swap[k]]);
	free(w);
	if (Rp_det) *Rp_det = R_det;
	return C;
}

double** krnkMM(double** A, uint32_t r1, uint32_t c1, double** B, uint32_t r2, uint32_t c2) {
	double** C = _sseMatrix((size_t)r1 * r2, (size_t)c1 * c2);
	for (uint32_t i = 0; i < r1; i++)
		for (uint32_t k = 0; k < r2; k++) {
			double* c = C[(size_t)i * r2 + k];
			for (uint32_t j = 0; j < c1; j++)
				for (uint32_t l = 0; l < c2; l++) c[(size_t)j * c2 + l] = A[i][j] * B[k][l];
		}
	return C;
}

// ---------------------------------------------------------------------------
// Symmetric pseudo-inverse
// ---------------------------------------------------------------------------

// Replaces each value by its reciprocal when it is kept (positive and at
// least rankTolerance(max(0, largest), n)), else by 0: a matrix without a
// positive value gets the zero matrix, never an infinity.  Returns the number
// kept and, in *Rp_logSum, the sum of the logarithms of the kept values.
static int _keepReciprocals(double* Ra, uint32_t n, double* Rp_logSum) {
	double R_max = 0.0;
	for (uint32_t i = 0; i < n; i++)
		if (Ra[i] > R_max) R_max = Ra[i];
	double R_thr  = rankTolerance(R_max, n);
	int    N_kept = 0;
	double R_log  = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		if (Ra[i] > 0.0 && Ra[i] >= R_thr) {
			R_log += std::log(Ra[i]);
			Ra[i] = 1.0 / Ra[i];
			N_kept++;
		} else
			Ra[i] = 0.0;
	}
	if (Rp_logSum) *Rp_logSum = R_log;
	return N_kept;
}

static bool _symSVD(double** A, uint32_t n, double*** Rp_out, double* Rp_logdet, int* Np_rank) {
	double* w = _workRow("symSVDinverse", n, S_UNIT_SYM, __LINE__);
	sseZero(w, n);
	double** V    = _sseEmptyMatrix(n, n);
	double** a    = _sseMatrix(n, n, A);
	bool     B_ok = svdcmpSquare(a, n, w, V);
	int      N_k  = _keepReciprocals(w, n, Rp_logdet);
	if (Np_rank) *Np_rank = N_k;
	for (uint32_t i = 0; i < n; i++) sseMulVec(a[i], w, a[i], n);
	*Rp_out = sym_sseMpMt(a, n, n, V, n, n);
	deallocMatrix(a, n, true);
	deallocMatrix(V, n, true);
	free(w);
	return B_ok;
}

bool symSVDinverse(double** A, uint32_t n, double*** Rp_out, double* Rp_logdet) {
	return _symSVD(A, n, Rp_out, Rp_logdet, nullptr);
}

bool symSVDinverse(double** A, uint32_t n, double*** Rp_out, int* Np_rank) {
	return _symSVD(A, n, Rp_out, nullptr, Np_rank);
}

// ---------------------------------------------------------------------------
// cSymMatrix inverses
// ---------------------------------------------------------------------------

namespace {

// Rows per block of the factorisation passes.  Every pass streams the rows
// above a block once per block instead of once per row, which keeps large
// orders from being bound by memory traffic; the block size does not change
// any cell's order of summation.
const uint32_t N_CHOL_BLOCK = 16;
// Order from which the passes spread their work over the worker pool: below
// it a hand-out per block costs more than the block's work.
const uint32_t N_CHOL_POOL = 512;
// Rows per block on the pool: groups of N_CHOL_BLOCK rows of one block go to
// the threads side by side, each group streaming the rows above once.
const uint32_t N_CHOL_POOL_BLOCK = 128;

// Runs X_body(first, end) over the groups of N_CHOL_BLOCK rows of [r0, r1):
// on the pool when B_pool, else in order.  Each row is computed whole by one
// group, so the result is the same for any thread count.
template <typename F>
void _forRowGroups(bool B_pool, uint32_t r0, uint32_t r1, F X_body) {
	uint32_t N_groups = (r1 - r0 + N_CHOL_BLOCK - 1) / N_CHOL_BLOCK;
	auto     X_group  = [&](uint32_t g) { X_body(r0 + g * N_CHOL_BLOCK, std::min(r1, r0 + (g + 1) * N_CHOL_BLOCK)); };
	if (!B_pool || N_groups < 2) {
		for (uint32_t g = 0; g < N_groups; g++) X_group(g);
		return;
	}
	parallelRanges(N_groups, 1, [&](uint32_t a, uint32_t b, int) {
		for (uint32_t g = a; g < b; g++) X_group(g);
	});
}

// Cholesky factor of S, rows [i0, i1), into L (a copy of S): the pivot
// d_j = sqrt(S(j, j) - sum_k L(j, k)^2) kept as L(j, j) and
// L(i, j) = (S(i, j) - sum_k L(j, k) L(i, k)) / d_j.  False at a pivot that
// is not positive or that counts as 0 against R_maxCell, the largest cell of
// S (negligiblePivot); *Rp_log accumulates the logarithms of the squared
// pivots.
// The columns left of the block read finished rows only, so its rows take
// them side by side (on the pool with B_pool); the block's own columns follow
// in order.
bool _cholRows(double** S, double** L, uint32_t n, uint32_t i0, uint32_t i1, double R_maxCell, double* Rp_log,
               bool B_pool) {
	_forRowGroups(B_pool, i0, i1, [&](uint32_t g0, uint32_t g1) {
		for (uint32_t j = 0; j < i0; j++)
			for (uint32_t i = g0; i < g1; i++) L[i][j] = (S[i][j] - sseDot(L[j], j, L[i])) / L[j][j];
	});
	for (uint32_t j = i0; j < i1; j++)
		for (uint32_t i = j; i < i1; i++) {
			if (i > j) {
				// Both rows start on a 16-byte boundary, so the prefix dot runs in pairs.
				L[i][j] = (S[i][j] - sseDot(L[j], j, L[i])) / L[j][j];
				continue;
			}
			double t = S[j][j] - sseDot(L[j], j);
			if (!(t > 0.0) || negligiblePivot(t, R_maxCell, n)) return false;
			*Rp_log += std::log(t);
			L[j][j] = std::sqrt(t);
		}
	return true;
}

// Rows [j0, j1) of K = L^-1: K(j, c) = -(sum_{k<j} L(j, k) K(k, c)) / d_j and
// K(j, j) = 1 / d_j, the sums accumulated in K's zero-filled rows, k ascending.
// j0 is a multiple of 4.
void _invFactorRows(double** L, double** K, uint32_t j0, uint32_t j1, bool B_pool) {
	// The rows above the block, four at a time: K(k, c) is 0 for c > k, so the
	// shorter rows stop early and the cells past k0 take the remaining terms.
	// Groups of the block's rows take them side by side (on the pool with
	// B_pool).
	_forRowGroups(B_pool, j0, j1, [&](uint32_t g0, uint32_t g1) {
		for (uint32_t k = 0; k + 4 <= j0; k += 4)
			for (uint32_t j = g0; j < g1; j++) {
				double a[4] = {L[j][k], L[j][k + 1], L[j][k + 2], L[j][k + 3]};
				_axpyMulti(K[j], K + k, a, 4, k + 1);
				for (uint32_t t = 1; t < 4; t++)
					for (uint32_t r = t; r < 4; r++) K[j][k + t] += a[r] * K[k + r][k + t];
			}
	});
	// The block's own rows, in order: row k is finished before the rows
	// after it take its terms.
	for (uint32_t k = j0; k < j1; k++) {
		double d = L[k][k];
		for (uint32_t c = 0; c < k; c++) K[k][c] = -K[k][c] / d;
		K[k][k] = 1.0 / d;
		for (uint32_t j = k + 1; j < j1; j++) sseAxpy(K[k], L[j][k], K[j], k + 1);
	}
}

// Rows [j0, j1) of the lower triangle of K'K: R(j, 0..j) += K(i, j) K(i, 0..j)
// over i >= j ascending, the order of sym_sseStS.
void _ktkRows(double** K, uint32_t n, double** R, uint32_t j0, uint32_t j1) {
	// Four rows of K at a time; row j takes those of them with i >= j.
	for (uint32_t i = j0; i < n; i += 4) {
		uint32_t m = n - i < 4 ? n - i : 4;
		for (uint32_t j = j0; j < j1 && j < i + m; j++) {
			uint32_t r0 = j > i ? j - i : 0;
			double   a[4];
			for (uint32_t r = r0; r < m; r++) a[r - r0] = K[i + r][j];
			_axpyMulti(R[j], K + i + r0, a, (int)(m - r0), j + 1);
		}
	}
}

// S^-1 = K'K from the Cholesky factor L of S and its inverse K, on lower
// triangles.  Null when a pivot is not positive or counts as 0.  *Rp_logdet receives
// log det S, the sum of the logarithms of the squared pivots.
double** _cholInverse(double** S, uint32_t n, double* Rp_logdet) {
	// Inside a pool job everything runs on the calling thread: the pool takes
	// one run at a time.
	const bool     B_pool  = n >= N_CHOL_POOL && cWorker::getThreadCount() > 1 && !cWorker::onPoolThread();
	const uint32_t N_block = B_pool ? N_CHOL_POOL_BLOCK : N_CHOL_BLOCK;
	double**       L       = _sseSymMat(n, S);
	const double   R_max   = maxLowerCell(S, n);
	double         R_log   = 0.0;
	bool           B_ok    = true;
	for (uint32_t i0 = 0; i0 < n && B_ok; i0 += N_block)
		B_ok = _cholRows(S, L, n, i0, std::min(n, i0 + N_block), R_max, &R_log, B_pool);
	if (!B_ok) {
		deallocMatrix(L, n, true);
		return nullptr;
	}
	if (Rp_logdet) *Rp_logdet = R_log;
	double** K = _sseEmptySymMat(n);
	for (uint32_t j0 = 0; j0 < n; j0 += N_block) _invFactorRows(L, K, j0, std::min(n, j0 + N_block), B_pool);
	deallocMatrix(L, n, true);
	// The blocks of K'K write their own rows only: side by side.
	double** Ra_inv = _sseEmptySymMat(n);
	_forRowGroups(B_pool, 0, n, [&](uint32_t j0, uint32_t j1) { _ktkRows(K, n, Ra_inv, j0, j1); });
	deallocMatrix(K, n, true);
	return Ra_inv;
}

// Orders 1 and 2 in closed form, larger ones by Cholesky; null when the
// matrix is singular (to its precision, singular2x2 and negligiblePivot) or,
// from order 3 on, not positive definite.
double** _invByFactor(double** S, uint32_t n, double* Rp_logdet) {
	if (n == 1) {
		if (Rp_logdet) *Rp_logdet = std::log(std::fabs(S[0][0]));
		if (S[0][0] == 0.0) return nullptr;
		double** R = _sseSymMat(1);
		R[0][0]    = 1.0 / S[0][0];
		return R;
	}
	if (n == 2) {
		double R_det = S[0][0] * S[1][1] - S[1][0] * S[1][0];
		if (Rp_logdet) *Rp_logdet = std::log(std::fabs(R_det));
		if (singular2x2(S[0][0], S[1][1], S[1][0])) return nullptr;
		double** R = _sseSymMat(2);
		R[0][0]    = S[1][1] / R_det;
		R[1][0]    = -S[1][0] / R_det;
		R[1][1]    = S[0][0] / R_det;
		return R;
	}
	return _cholInverse(S, n, Rp_logdet);
}

} // namespace

cSymMatrix* cSymMatrix::inv(eInvStatus* Np_status, double* Rp_logdet) {
	if (Np_status) *Np_status = INV_INVERTED;
	if (!N_row) return new cSymMatrix();
	double** Ra = _invByFactor(Ra_data, N_row, Rp_logdet);
	if (Ra) return new cSymMatrix(Ra, N_row);
	// Singular or not positive definite: the pseudo-inverse, empty when its
	// decomposition fails.
	cSymMatrix* S_pinv = invSVD(Rp_logdet);
	if (Np_status) *Np_status = S_pinv->row() ? INV_GENERALIZED : INV_FAILED;
	return S_pinv;
}

cSymMatrix* cSymMatrix::invChol() {
	double** Ra = N_row ? _invByFactor(Ra_data, N_row, nullptr) : nullptr;
	return Ra ? new cSymMatrix(Ra, N_row) : new cSymMatrix();
}

cSymMatrix* cSymMatrix::invSVD(double* Rp_logdet) {
	double** Ra_full = sym2full(Ra_data, N_row);
	double** Ra      = nullptr;
	bool     B_ok    = symSVDinverse(Ra_full, N_row, &Ra, Rp_logdet);
	deallocMatrix(Ra_full, N_row, true);
	if (B_ok) return new cSymMatrix(Ra, N_row);
	deallocMatrix(Ra, N_row, true);
	return new cSymMatrix();
}

cSymMatrix cSymMatrix::invEV(cSymMatrix* Sp_invSqrt) {
	double** Ra_full = sym2full(Ra_data, N_row);
	double** Ra_vecs = nullptr;
	double*  Ra_val  = EIGENDECOMPOSITION(Ra_full, N_row, &Ra_vecs, true, false);
	deallocMatrix(Ra_full, N_row, true);
	for (uint32_t i = 0; i < N_row; i++)
		if (Ra_val[i] != 0.0) Ra_val[i] = 1.0 / Ra_val[i];
	double** Ra_inv = sseMDMt(Ra_vecs, N_row, N_row, Ra_val);
	if (Sp_invSqrt) {
		sseSqrt(Ra_val, N_row);
		Sp_invSqrt->init(sseMDMt(Ra_vecs, N_row, N_row, Ra_val), N_row);
	}
	free(Ra_val);
	deallocMatrix(Ra_vecs, N_row, true);
	return cSymMatrix(Ra_inv, N_row);
}

cSymMatrix* cSymMatrix::pinvEV(double** Ra_vecs, double* Ra_lambda, uint32_t n) const {
	_keepReciprocals(Ra_lambda, n, nullptr);
	return new cSymMatrix(sseMDMt(Ra_vecs, n, n, Ra_lambda), n);
}
