// Symmetric eigendecomposition: scaling to unit size, Householder reduction
// to tridiagonal form, implicit QL with the eigenvectors held as rows, sort
// and zeroing.  From the
// order of eigenLargeSettings() on, the blocked reduction, divide and conquer
// and the blocked back-transformation of eigen_large.h take the place of the
// row-by-row stages (the QL stays for values alone and for small blocks).
//
// Work sharing: the Householder step, the accumulation of the reflections
// and the QL rotations are split over rows (or column blocks of the
// eigenvector rows) on the worker pool.  Every cell is computed by exactly
// the same operations in the same order whatever the split, so the result
// does not depend on the thread count.
#include <emmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/common.h"
#include "dev/buffers.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/eigen_large.h"
#include "linalg/matrix_export.h"
#include "linalg/matrix_kernels.h"
#include "utils/sort.h"
#include "linalg/vector_kernels.h"
#include "frame/worker.h"

namespace {

const int      N_QL_PASSES     = 500;
// Below this order everything runs on the calling thread: the pool hand-out
// would cost more than it saves.
const uint32_t N_EIGEN_PARALLEL = 192;
// Trailing rows below which a Householder step runs on the calling thread:
// a smaller step costs less than one hand-out to the pool.
const uint32_t N_HOUSE_PARALLEL = 384;
// Rotations collected before they are applied to the eigenvector rows; the
// buffer (16 bytes per rotation) stays in the shared cache while every
// column block of Z runs through it.
const size_t   N_ROT_BUFFER    = (size_t)1 << 17;
// Column block of Z handled as one unit by the rotation pass: one cache line
// per row, n * 64 bytes in all, small enough to stay in the private cache.
const uint32_t N_ROT_COLS      = 8;
// Rows of Z handled together by the accumulation, so that each reflection is
// read once per block.
const uint32_t N_ACC_ROWS      = 16;

EigenLargeSettings X_largeSettings;

// How the eigenvalues leave the decomposition.
enum class eValues : int {
	ZEROED, // negative and negligible values set to 0
	SIGNED, // as computed
};

// How a decomposition ended.
enum class eEnd : int {
	DONE,
	NOT_FINITE,    // a cell of the input is NaN or an infinity
	NOT_CONVERGED, // the QL or divide-and-conquer stage failed, or a value left the range of a double
};

double* _finish(double** Ra_mat, uint32_t n, double* d, double** Z, eEnd X_end, bool* Bp_failed, double*** Rp_vecs,
                bool B_transpose, bool B_noSort, eValues X_values);

// ---------------------------------------------------------------------------
// Pool helpers.

// Inside a pool job everything runs on the calling thread: the pool takes one
// run at a time.
bool _usePool(uint32_t N_sz) {
	return N_sz >= N_EIGEN_PARALLEL && cWorker::getThreadCount() > 1 && !cWorker::onPoolThread();
}

// Runs X_body(first, end) over [0, N_total): on the pool in chunks of N_chunk
// when B_pool, else on the calling thread in one piece.
template <typename F>
void _forRanges(bool B_pool, uint32_t N_total, uint32_t N_chunk, F X_body) {
	if (!N_total) return;
	if (!B_pool) {
		X_body(0, N_total);
		return;
	}
	parallelRanges(N_total, N_chunk, [&](uint32_t N_start, uint32_t N_end, int) { X_body(N_start, N_end); });
}

// Sum of x[k] y[k] for k in [0, N) in the fixed lane order of the SSE2 dot
// product of the large-order kernels; unaligned operands.
double _dot(const double* x, const double* y, uint32_t N) { return eigenDot(EigenKernels{false}, x, y, N); }

// a[k] -= ur p[k] + pr u[k], k in [0, N), as the SSE2 kernel of the
// large-order path computes it; unaligned operands.
void _rank2(double* a, const double* u, const double* p, double ur, double pr, uint32_t N) {
	eigenRank2(EigenKernels{false}, a, u, p, ur, pr, N);
}

// z[k] += f u[k], k in [0, N); unaligned operands.
void _axpy(double* z, const double* u, double f, uint32_t N) {
	__m128d  Xf  = _mm_set1_pd(f);
	uint32_t N_e = N & ~1u, k = 0;
	for (; k < N_e; k += 2) _mm_storeu_pd(z + k, _mm_add_pd(_mm_loadu_pd(z + k), _mm_mul_pd(Xf, _mm_loadu_pd(u + k))));
	if (N_e < N) z[N_e] += f * u[N_e];
}

// ---------------------------------------------------------------------------
// Scaling.  The reduction squares the cells (sigma = sum of squares) and the
// divide-and-conquer merges compare the tridiagonal values with unit
// vectors, so both run on the matrix scaled by a power of two that brings its
// largest cell into [1, 2); the eigenvalues are scaled back at the end.  A
// power of two scales every cell exactly (only cells below 2^-1022 of the
// largest one lose bits), so a matrix of ordinary scale gives the same bits
// as without it, and one of any scale the same result up to that factor.

// The exponent k with the largest |cell| of the lower triangle in [2^k,
// 2^(k+1)) in *Np_exp (0 for a matrix of zeros); false when a cell is not
// finite.  Such a matrix has no eigendecomposition, and no later stage can be
// left to find it: an infinity on the diagonal sets the cleaning threshold
// itself to infinity (every value becomes 0), and a matrix of order 1 has no
// QL stage at all.
bool _scaleExponent(double** Ra_mat, uint32_t n, int* Np_exp) {
	double R_max = 0.0;
	*Np_exp      = 0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			double R_a = std::fabs(Ra_mat[i][j]);
			if (!(R_a <= DBL_MAX)) return false;
			R_max = std::max(R_max, R_a);
		}
	if (R_max > 0.0) *Np_exp = std::ilogb(R_max);
	return true;
}

// x[k] *= 2^-N_exp, k in [0, N).  Two factors where 2^-N_exp itself is no
// double (a largest cell among the subnormals).
void _scaleCells(double* x, uint32_t N, int N_exp) {
	if (N_exp >= -1022 && N_exp <= 1023) {
		double R_f = std::ldexp(1.0, -N_exp);
		for (uint32_t k = 0; k < N; k++) x[k] *= R_f;
		return;
	}
	double R_f1 = std::ldexp(1.0, -N_exp / 2), R_f2 = std::ldexp(1.0, -N_exp + N_exp / 2);
	for (uint32_t k = 0; k < N; k++) x[k] = x[k] * R_f1 * R_f2;
}

// Cells [c0(r), n) of every row r of A scaled by 2^-N_exp, on the pool when B_pool.
template <typename F>
void _scaleRows(double** A, uint32_t n, int N_exp, bool B_pool, F c0) {
	if (N_exp == 0) return;
	_forRanges(B_pool, n, poolGrain(n, 16), [&](uint32_t r0, uint32_t r1) {
		for (uint32_t r = r0; r < r1; r++) _scaleCells(A[r] + c0(r), n - c0(r), N_exp);
	});
}

// The eigenvalues of the scaled matrix back to the scale of the input; false
// when one is not finite (beyond the range of a double), at any exponent.
bool _unscaleValues(double* d, uint32_t n, int N_exp) {
	bool B_ok = true;
	for (uint32_t k = 0; k < n; k++) {
		if (N_exp != 0) d[k] = std::ldexp(d[k], N_exp);
		B_ok = B_ok && std::isfinite(d[k]);
	}
	return B_ok;
}

// ---------------------------------------------------------------------------
// Householder tridiagonalisation on a full symmetric copy A.  Both triangles
// are kept up to date (the update is symmetric cell for cell), so every sum
// runs along a row.

struct HouseState {
	double** A;
	uint32_t n;
	// Step whose rank-2 update is pending (-1 none), with its p vector.
	int32_t  N_upd;
	double*  Ra_pUpd;
	// Step whose p vector is being formed (-1 none), with its beta.
	int32_t  N_dot;
	double   R_beta;
	double*  Ra_pDot;
};

// Rows [r0, r1) of the trailing block: apply the pending update, then form
// p for the next step from the updated row.
void _houseRows(HouseState* X, uint32_t r0, uint32_t r1) {
	uint32_t n = X->n;
	for (uint32_t r = r0; r < r1; r++) {
		if (X->N_upd >= 0 && r > (uint32_t)X->N_upd) {
			uint32_t      j  = (uint32_t)X->N_upd;
			const double* u  = X->A[j];
			const double* p  = X->Ra_pUpd;
			double*       Ar = X->A[r];
			double        ur = u[r], pr = p[r];
			_rank2(Ar + j + 1, u + j + 1, p + j + 1, ur, pr, n - j - 1);
		}
		if (X->N_dot >= 0 && r > (uint32_t)X->N_dot) {
			uint32_t j = (uint32_t)X->N_dot;
			X->Ra_pDot[r] = X->R_beta * _dot(X->A[r] + j + 1, X->A[j] + j + 1, n - j - 1);
		}
	}
}


// d, e and the reflections (kept in the rows of A) of the tridiagonal form.
void _tridiagonalise(double** A, uint32_t n, double* d, double* e, bool B_pool) {
	cAlignedArray<double> Ra_p[2] = {cAlignedArray<double>(n), cAlignedArray<double>(n)};
	HouseState            X       = {A, n, -1, nullptr, -1, 0.0, nullptr};
	for (uint32_t j = 0; j + 1 < n; j++) {
		// Bring row j up to date with step j-1 before it gives its vector.
		X.N_dot = -1;
		if (X.N_upd >= 0) _houseRows(&X, j, j + 1);
		d[j]           = A[j][j];
		double R_alpha = householderVector(A, n, j);
		e[j]           = R_alpha;
		if (R_alpha != 0.0) {
			X.N_dot   = (int32_t)j;
			X.R_beta  = -1.0 / (R_alpha * A[j][j + 1]);
			X.Ra_pDot = Ra_p[j & 1].data();
		}
		// Rows past j: finish step j-1's update and form step j's p in one pass.
		uint32_t N_rows = n - j - 1;
		// Pool chunks count from the first row of the trailing block.
		if (X.N_upd >= 0 || X.N_dot >= 0)
			_forRanges(B_pool && N_rows >= N_HOUSE_PARALLEL, N_rows, poolGrain(N_rows, 8),
			           [&](uint32_t a, uint32_t b) { _houseRows(&X, a + j + 1, b + j + 1); });
		if (R_alpha != 0.0) {
			double* p     = X.Ra_pDot;
			double* u     = A[j];
			double  R_sum = 0.0;
			for (uint32_t l = j + 1; l < n; l++) R_sum += p[l] * u[l];
			double K = (X.R_beta / 2.0) * R_sum;
			for (uint32_t l = j + 1; l < n; l++) p[l] -= K * u[l];
			X.N_upd   = (int32_t)j;
			X.Ra_pUpd = p;
		} else
			X.N_upd = -1;
	}
	// The last pending update reaches only row n-1 (already applied above
	// for every step but the last one).
	if (X.N_upd >= 0) {
		X.N_dot = -1;
		_houseRows(&X, n - 1, n);
	}
	d[n - 1] = A[n - 1][n - 1];
	e[n - 1] = 0.0;
}

// ---------------------------------------------------------------------------
// Accumulation of the reflections into Z (one row per tridiagonal position).
// Row r is touched only by the steps j < r and its own start at j = r-1, and
// only through its own cells and the reflection u_j, so rows are independent.

struct AccState {
	double**      A; // rows hold the reflections u_j
	const double* e; // alpha_j
	double**      Z;
	uint32_t      n;
};

void _accRows(const AccState* X, uint32_t r0, uint32_t r1) {
	uint32_t n = X->n;
	r0          = std::max<uint32_t>(r0, 1);
	if (r0 >= r1) return;
	// Walk the steps from the highest that touches the block down to 0.
	for (int32_t j = (int32_t)r1 - 2; j >= 0; j--) {
		uint32_t      t   = (uint32_t)j + 1;
		const double* u   = X->A[j];
		double        R_a = X->e[j];
		for (uint32_t r = std::max(r0, t); r < r1; r++) {
			double* Zr = X->Z[r];
			if (r == t) {
				Zr[t] = 1.0;
				if (u[t] != 0.0) {
					Zr[t] = 1.0 + u[t] / R_a;
					for (uint32_t c = t + 1; c < n; c++) Zr[c] = u[c] / R_a;
				}
				continue;
			}
			if (u[t] == 0.0) continue;
			double s = _dot(Zr + t + 1, u + t + 1, n - t - 1);
			Zr[t]    = s / R_a;
			double f = s / (R_a * u[t]);
			_axpy(Zr + t + 1, u + t + 1, f, n - t - 1);
		}
	}
}

// ---------------------------------------------------------------------------
// Implicit QL.  The rotations of the eigenvector rows are collected as chains
// (one per sweep, rows hi+1 down to lo) and applied in batches.

struct RotChain {
	uint32_t N_hi;  // first rotation acts on rows hi and hi+1
	uint32_t N_cnt; // rotations hi, hi-1, ..., hi-cnt+1
	size_t   N_off; // index of the first (c, s) pair
};

struct RotState {
	double**              Z;
	uint32_t              n;
	std::vector<RotChain> Xa_chain;
	std::vector<double>   Ra_cs; // c, s interleaved
	bool                  B_pool;
};

// One chain on 8 columns of Z from column k: the carried row stays in
// registers.  Per cell: Z[i+1] = s Z[i] + c t and t' = c Z[i] - s t.
inline void _chain8(double** Z, const RotChain& C, const double* cs, uint32_t k) {
	const double* Zt = Z[C.N_hi + 1] + k;
	__m128d       t0 = _mm_load_pd(Zt), t1 = _mm_load_pd(Zt + 2), t2 = _mm_load_pd(Zt + 4), t3 = _mm_load_pd(Zt + 6);
	for (uint32_t q = 0; q < C.N_cnt; q++) {
		uint32_t i  = C.N_hi - q;
		__m128d  Xc = _mm_load1_pd(cs + 2 * q), Xs = _mm_load1_pd(cs + 2 * q + 1);
		double * Zi = Z[i] + k, *Zn = Z[i + 1] + k;
		__m128d  z0 = _mm_load_pd(Zi), z1 = _mm_load_pd(Zi + 2), z2 = _mm_load_pd(Zi + 4), z3 = _mm_load_pd(Zi + 6);
		_mm_store_pd(Zn, _mm_add_pd(_mm_mul_pd(Xs, z0), _mm_mul_pd(Xc, t0)));
		_mm_store_pd(Zn + 2, _mm_add_pd(_mm_mul_pd(Xs, z1), _mm_mul_pd(Xc, t1)));
		_mm_store_pd(Zn + 4, _mm_add_pd(_mm_mul_pd(Xs, z2), _mm_mul_pd(Xc, t2)));
		_mm_store_pd(Zn + 6, _mm_add_pd(_mm_mul_pd(Xs, z3), _mm_mul_pd(Xc, t3)));
		t0 = _mm_sub_pd(_mm_mul_pd(Xc, z0), _mm_mul_pd(Xs, t0));
		t1 = _mm_sub_pd(_mm_mul_pd(Xc, z1), _mm_mul_pd(Xs, t1));
		t2 = _mm_sub_pd(_mm_mul_pd(Xc, z2), _mm_mul_pd(Xs, t2));
		t3 = _mm_sub_pd(_mm_mul_pd(Xc, z3), _mm_mul_pd(Xs, t3));
	}
	double* Zl = Z[C.N_hi + 1 - C.N_cnt] + k;
	_mm_store_pd(Zl, t0);
	_mm_store_pd(Zl + 2, t1);
	_mm_store_pd(Zl + 4, t2);
	_mm_store_pd(Zl + 6, t3);
}

// The same on the columns [k0, k1) one at a time (the ragged end of a row).
void _chainCols(double** Z, const RotChain& C, const double* cs, uint32_t k0, uint32_t k1) {
	for (uint32_t k = k0; k < k1; k++) {
		double t = Z[C.N_hi + 1][k];
		for (uint32_t q = 0; q < C.N_cnt; q++) {
			uint32_t i  = C.N_hi - q;
			double   c  = cs[2 * q], s = cs[2 * q + 1], zi = Z[i][k];
			Z[i + 1][k] = s * zi + c * t;
			t           = c * zi - s * t;
		}
		Z[C.N_hi + 1 - C.N_cnt][k] = t;
	}
}

// The collected rotations on the columns [k0, k1) of Z (k0 a multiple of 8);
// each column sees exactly the sequence of the QL stage.  Blocks of columns
// run through all chains so that a block stays in the private cache.
void _rotCols(const RotState* X, uint32_t k0, uint32_t k1) {
	for (uint32_t b0 = k0; b0 < k1; b0 += N_ROT_COLS) {
		uint32_t b1 = std::min(k1, b0 + N_ROT_COLS), b8 = b0 + ((b1 - b0) & ~7u);
		for (const RotChain& C : X->Xa_chain) {
			const double* cs = X->Ra_cs.data() + 2 * C.N_off;
			for (uint32_t k = b0; k < b8; k += 8) _chain8(X->Z, C, cs, k);
			if (b8 < b1) _chainCols(X->Z, C, cs, b8, b1);
		}
	}
}

void _rotFlush(RotState& X) {
	if (X.Xa_chain.empty()) return;
	_forRanges(X.B_pool, X.n, poolGrain(X.n, N_ROT_COLS), [&](uint32_t k0, uint32_t k1) { _rotCols(&X, k0, k1); });
	X.Xa_chain.clear();
	X.Ra_cs.clear();
}

// One QL sweep from l to m; rotations go to X when it is given.
void _qlSweep(double* d, double* e, uint32_t l, uint32_t m, RotState* X) {
	double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
	double r = std::sqrt(g * g + 1.0);
	g        = g >= 0 ? d[m] - d[l] + e[l] / (g + r) : d[m] - d[l] + e[l] / (g - r);
	double s = 1.0, c = 1.0, p = 0.0;
	if (X) X->Xa_chain.push_back({m - 1, 0, X->Ra_cs.size() / 2});
	for (int64_t i = (int64_t)m - 1; i >= (int64_t)l; i--) {
		double f = s * e[i], b = c * e[i];
		e[i + 1] = qlRotation(f, g, c, s);
		if (e[i + 1] == 0.0) {
			// Underflow split: the sweep stops here and the closing update
			// is skipped, so the trace of d is kept.
			d[i + 1] -= p;
			e[m] = 0.0;
			return;
		}
		g        = d[i + 1] - p;
		r        = (d[i] - g) * s + 2.0 * c * b;
		p        = s * r;
		d[i + 1] = g + p;
		g        = c * r - b;
		if (X) {
			X->Ra_cs.push_back(c);
			X->Ra_cs.push_back(s);
			X->Xa_chain.back().N_cnt++;
		}
	}
	d[l] -= p;
	e[l] = g;
	e[m] = 0.0;
}

// Zeroes d and e entries negligible against the largest of them all.
void _clean(double* d, double* e, uint32_t n) {
	double R_max = 0.0;
	for (uint32_t k = 0; k < n; k++) R_max = std::max(R_max, std::max(std::fabs(d[k]), std::fabs(e[k])));
	if (R_max == 0.0) return;
	double R_t = R_max * R_EIGEN_EPS;
	for (uint32_t k = 0; k < n; k++) {
		if (std::fabs(d[k]) <= R_t) d[k] = 0.0;
		if (std::fabs(e[k]) <= R_t) e[k] = 0.0;
	}
}

// False when a position needs a 501st pass.
bool _ql(double* d, double* e, uint32_t n, RotState* X) {
	for (uint32_t l = 0; l + 1 < n; l++) {
		for (int N_pass = 0;;) {
			uint32_t m = l;
			for (; m + 1 < n; m++) {
				double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
				if (std::fabs(e[m]) + dd == dd) break;
			}
			if (m == l) break;
			if (N_pass == N_QL_PASSES) return false;
			N_pass++;
			_qlSweep(d, e, l, m, X);
			if (X && X->Ra_cs.size() / 2 >= N_ROT_BUFFER) _rotFlush(*X);
		}
	}
	if (X) _rotFlush(*X);
	return true;
}

// Sorts descending (stable) and permutes the rows of Z to match.
void _sortDesc(double* d, double** Z, uint32_t n) {
	RealSort* Xa = buildRealSort(d, n);
	stableSort(Xa, n, sizeof(RealSort), cmpRealSortDesc);
	if (Z) {
		double** Ra_rows = (double**)malloc(sizeof(double*) * n);
		if (!Ra_rows)
			halt("EIGENDECOMPOSITION", FAIL_MEMALLOC_W_SYSMSG, (long long)(sizeof(double*) * n), __FILE__, __LINE__,
			     strerror(errno));
		for (uint32_t k = 0; k < n; k++) Ra_rows[k] = Z[Xa[k].N_idx];
		memcpy(Z, Ra_rows, sizeof(double*) * n);
		free(Ra_rows);
	}
	for (uint32_t k = 0; k < n; k++) d[k] = Xa[k].R_val;
	free(Xa);
}

// The large-order stages; d receives the eigenvalues (in the order of the
// tridiagonal solver), *Rp_Z the eigenvector rows when Rp_Z is given.
bool _eigenLarge(double** Ra_mat, uint32_t n, double* d, double*** Rp_Z, bool B_pool, int N_exp) {
	const EigenLargeSettings& X_set = eigenLargeSettings();
	EigenKernels              X     = eigenKernels(X_set.X_kernel);
	cUpperRows                X_upper(Ra_mat, n, B_pool);
	double**                  A = X_upper.rows();
	_scaleRows(A, n, N_exp, B_pool, [](uint32_t r) { return r; });
	cAlignedArray<double>     e(n), Ra_tau(n);
	tridiagonaliseBlocked(X, A, n, d, e.data(), Ra_tau.data(), X_set.N_panel, B_pool);
	_clean(d, e.data(), n);
	bool B_ok;
	if (Rp_Z) {
		// Not cleared: divide and conquer writes every cell, on the pool.
		double** Z = _sseMatrix(n, n);
		B_ok       = tridiagonalDC(X, d, e.data(), n, Z, X_set.N_leaf, B_pool);
		if (B_ok) backTransformBlocked(X, A, Ra_tau.data(), n, Z, X_set.N_wy, B_pool);
		if (B_ok)
			*Rp_Z = Z;
		else
			deallocMatrix(Z, n, true);
	} else
		B_ok = _ql(d, e.data(), n, nullptr);
	return B_ok;
}

double* _eigen(double** Ra_mat, uint32_t n, bool* Bp_failed, double*** Rp_vecs, bool B_transpose, bool B_noSort,
               eValues X_values) {
	if (Bp_failed) *Bp_failed = false;
	if (n == 0) haltMsg("EIGENDECOMPOSITION", "Eigendecomposition of an empty matrix");
	bool     B_pool = _usePool(n);
	int      N_exp  = 0;
	if (!_scaleExponent(Ra_mat, n, &N_exp))
		return _finish(Ra_mat, n, nullptr, nullptr, eEnd::NOT_FINITE, Bp_failed, Rp_vecs, B_transpose, B_noSort,
		               X_values);
	if (n >= eigenLargeSettings().N_from) {
		double*  d    = _sseEmptyVec(n);
		double** Z    = nullptr;
		bool     B_ok = _eigenLarge(Ra_mat, n, d, Rp_vecs ? &Z : nullptr, B_pool, N_exp);
		B_ok          = B_ok && _unscaleValues(d, n, N_exp);
		return _finish(Ra_mat, n, d, Z, B_ok ? eEnd::DONE : eEnd::NOT_CONVERGED, Bp_failed, Rp_vecs, B_transpose,
		               B_noSort, X_values);
	}
	double** A      = sym2full(Ra_mat, n);
	_scaleRows(A, n, N_exp, B_pool, [](uint32_t) { return 0u; });
	double*  d      = _sseEmptyVec(n);
	double*  e      = _sseEmptyVec(n);
	_tridiagonalise(A, n, d, e, B_pool);
	double** Z = nullptr;
	if (Rp_vecs) {
		Z        = _sseEmptyMatrix(n, n);
		AccState X_acc = {A, e, Z, n};
		// Later rows carry more steps: several pieces per thread even it out.
		_forRanges(B_pool, n, poolGrain(n, N_ACC_ROWS, 4), [&](uint32_t r0, uint32_t r1) { _accRows(&X_acc, r0, r1); });
		Z[0][0] = 1.0;
	}
	deallocMatrix(A, n, true);
	_clean(d, e, n);
	RotState X_rot;
	X_rot.Z      = Z;
	X_rot.n      = n;
	X_rot.B_pool = B_pool;
	bool B_ok    = _ql(d, e, n, Z ? &X_rot : nullptr);
	B_ok         = B_ok && _unscaleValues(d, n, N_exp);
	free(e);
	return _finish(Ra_mat, n, d, Z, B_ok ? eEnd::DONE : eEnd::NOT_CONVERGED, Bp_failed, Rp_vecs, B_transpose,
	               B_noSort, X_values);
}

} // namespace

const EigenLargeSettings& eigenLargeSettings() { return X_largeSettings; }
void setEigenLargeSettings(const EigenLargeSettings& X_settings) { X_largeSettings = X_settings; }

bool tridiagonalQL(double* d, double* e, uint32_t n, double** Z) {
	RotState X_rot;
	X_rot.Z      = Z;
	X_rot.n      = n;
	X_rot.B_pool = false;
	return _ql(d, e, n, Z ? &X_rot : nullptr);
}

namespace {

// Failure handling, sort, zeroing and layout, common to both paths.
double* _finish(double** Ra_mat, uint32_t n, double* d, double** Z, eEnd X_end, bool* Bp_failed, double*** Rp_vecs,
                bool B_transpose, bool B_noSort, eValues X_values) {
	if (X_end != eEnd::DONE) {
		free(d);
		deallocMatrix(Z, n, true);
		if (Bp_failed) {
			*Bp_failed = true;
			return nullptr;
		}
		exportSymMat("eigen.failed.mat", Ra_mat, n);
		haltMsg("EIGENDECOMPOSITION", "Eigendecomposition failed of dimension [%d] matrix: %s", (int)n,
		        X_end == eEnd::NOT_FINITE ? "a cell is not a finite number (NaN or an infinity)"
		                                  : "the decomposition did not converge");
	}
	if (!B_noSort) _sortDesc(d, Z, n);
	if (X_values == eValues::ZEROED) zeroNegligibleEigenvalues(d, n);
	if (Z) {
		if (B_transpose) transposeSelf(Z, n, n);
		*Rp_vecs = Z;
	}
	return d;
}

} // namespace

double* EIGENDECOMPOSITION(double** Ra_mat, uint32_t N_sz, double*** Rp_vecs, bool B_transpose, bool B_noSort) {
	return _eigen(Ra_mat, N_sz, nullptr, Rp_vecs, B_transpose, B_noSort, eValues::ZEROED);
}

double* EIGENDECOMPOSITION(double** Ra_mat, uint32_t N_sz, bool* Bp_failed, double*** Rp_vecs, bool B_transpose,
                           bool B_noSort) {
	return _eigen(Ra_mat, N_sz, Bp_failed, Rp_vecs, B_transpose, B_noSort, eValues::ZEROED);
}

double* signedEIGENDECOMPOSITION(double** Ra_mat, uint32_t N_sz, double*** Rp_vecs, bool B_transpose, bool B_noSort) {
	return _eigen(Ra_mat, N_sz, nullptr, Rp_vecs, B_transpose, B_noSort, eValues::SIGNED);
}

void zeroNegligibleEigenvalues(double* Ra_val, uint32_t N_sz) {
	double R_max = 0.0;
	for (uint32_t k = 0; k < N_sz; k++) R_max = std::max(R_max, std::fabs(Ra_val[k]));
	if (R_max == 0.0) return;
	double R_t = rankTolerance(R_max, N_sz);
	for (uint32_t k = 0; k < N_sz; k++)
		if (Ra_val[k] < R_t) Ra_val[k] = 0.0;
}

int EVinverse(double** Ra_mat, uint32_t N_sz, double*** Rp_inv, uint32_t* Np_rank) {
	double** V = nullptr;
	double*  d = EIGENDECOMPOSITION(Ra_mat, N_sz, &V, true, false);
	// d descends: d[0] is the largest eigenvalue.
	uint32_t N_rank = invertKept(d, N_sz, rankTolerance(std::max(0.0, d[0]), N_sz));
	if (Np_rank) *Np_rank = N_rank;
	// Lower triangle of V diag(d) V', V holding the eigenvectors as columns.
	double** Ra_inv = _sseEmptySymMat(N_sz);
	double*  Ra_row = _sseVector(N_sz);
	for (uint32_t i = 0; i < N_sz; i++) {
		sseMulTo(V[i], d, Ra_row, N_sz);
		for (uint32_t j = 0; j <= i; j++) Ra_inv[i][j] = _dot(Ra_row, V[j], N_sz);
	}
	free(Ra_row);
	free(d);
	deallocMatrix(V, N_sz, true);
	*Rp_inv = Ra_inv;
	return 1;
}

double** sqrtMatrixEV(double** V, double* Ra_lambda, uint32_t N_sz) {
	double R_max = 0.0;
	for (uint32_t k = 0; k < N_sz; k++) R_max = std::max(R_max, Ra_lambda[k]);
	double R_t = rankTolerance(R_max, N_sz);
	for (uint32_t k = 0; k < N_sz; k++) Ra_lambda[k] = Ra_lambda[k] < R_t ? 0.0 : std::sqrt(Ra_lambda[k]);
	double** R     = _sseEmptyMatrix(N_sz, N_sz);
	double*  Ra_x  = _sseVector(N_sz);
	for (uint32_t i = 0; i < N_sz; i++) {
		sseMulTo(V[i], Ra_lambda, Ra_x, N_sz);
		for (uint32_t j = 0; j < N_sz; j++) R[i][j] = sseDot(Ra_x, N_sz, V[j]);
	}
	free(Ra_x);
	return R;
}

double** sqrtMatrix(double** S, uint32_t N_sz) {
	if (N_sz == 0) return _sseEmptyMatrix(0, 0);
	double** V = nullptr;
	double*  d = EIGENDECOMPOSITION(S, N_sz, &V, true, false);
	double** R = sqrtMatrixEV(V, d, N_sz);
	free(d);
	deallocMatrix(V, N_sz, true);
	return R;
}
