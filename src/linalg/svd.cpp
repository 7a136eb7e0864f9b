// Singular value decomposition (Golub-Reinsch: Householder bidiagonalisation,
// implicit-shift QR on the bidiagonal form) and the pseudo-inverse built on it.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

// Computes sqrt(a*a + b*b) by factoring out the larger magnitude, so the squares cannot overflow
// when the result itself fits. For 3 and 4 it is 4 * sqrt(1 + 0.5625) = 5.
double pythag(double a, double b) {
	double R_a = std::fabs(a), R_b = std::fabs(b);
	if (R_a > R_b) return R_a * std::sqrt(1.0 + (R_b / R_a) * (R_b / R_a));
	// Here R_a <= R_b, so a zero R_b means both are zero; returning now avoids 0 / 0.
	if (R_b == 0.0) return 0.0;
	return R_a == 0.0 ? R_b : R_b * std::sqrt(1.0 + (R_a / R_b) * (R_a / R_b));
}

namespace {

// Limit per singular value. The last pass can still find convergence but does no further sweep.
const int N_SVD_PASSES = 30;
// Work array size of svdcmpSmall.
const uint32_t N_SVD_SMALL = 13;

inline double _sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// The decomposition of the m x n matrix a (U overwrites it); w holds n
// values and v n x n; rv1 is n zero-filled doubles of work.  The containers
// only need operator[], so the square and the general forms share it.  A
// cell that is not finite fails it before anything is changed: such a
// matrix has no decomposition, and its infinities would pass the split
// tests (|e| + inf == inf) as converged values.
template <class MatA, class VecW, class MatV>
bool _svdCore(MatA& a, uint32_t m, uint32_t n, VecW& w, MatV& v, double* rv1) {
	for (uint32_t i = 0; i < m; i++)
		for (uint32_t j = 0; j < n; j++)
			if (!std::isfinite(a[i][j])) return false;
	double   g = 0.0, scale = 0.0, anorm = 0.0, s, f, h, c, x, y, z;
	uint32_t l = 0;
	// 1. bidiagonalisation
	for (uint32_t i = 0; i < n; i++) {
		l      = i + 1;
		// Stores the superdiagonal element left by the previous row step. For i = 0 both factors
		// are 0, so rv1[0] is 0, which the split search in step 4 depends on.
		rv1[i] = scale * g;
		g = s = scale = 0.0;
		if (i < m) {
			// Dividing the column by its absolute sum keeps the squares in range. A column that is
			// all zero needs no reflection and leaves w[i] at 0.
			for (uint32_t k = i; k < m; k++) scale += std::fabs(a[k][i]);
			if (scale != 0.0) {
				for (uint32_t k = i; k < m; k++) {
					a[k][i] /= scale;
					s += a[k][i] * a[k][i];
				}
				f       = a[i][i];
				// g takes the sign opposite to f, so f - g adds magnitudes and loses no digits.
				// Leaving the scaling aside, the column (3, 4) gives s = 25, g = -5, h = -40 and
				// the reflector (8, 4); h is minus half its squared length.
				g       = -_sign(std::sqrt(s), f);
				h       = f * g - s;
				a[i][i] = f - g;
				for (uint32_t j = l; j < n; j++) {
					s = 0.0;
					for (uint32_t k = i; k < m; k++) s += a[k][i] * a[k][j];
					f = s / h;
					for (uint32_t k = i; k < m; k++) a[k][j] += f * a[k][i];
				}
				for (uint32_t k = i; k < m; k++) a[k][i] *= scale;
			}
		}
		w[i] = scale * g;
		g = s = scale = 0.0;
		// The last column has nothing to its right, so it gets no row reflection.
		if (i < m && i + 1 != n) {
			for (uint32_t k = l; k < n; k++) scale += std::fabs(a[i][k]);
			if (scale != 0.0) {
				for (uint32_t k = l; k < n; k++) {
					a[i][k] /= scale;
					s += a[i][k] * a[i][k];
				}
				f       = a[i][l];
				g       = -_sign(std::sqrt(s), f);
				h       = f * g - s;
				a[i][l] = f - g;
				// The cells of rv1 from l on are still free and hold the scaled reflector for the
				// row updates; later rounds replace them with the superdiagonal.
				for (uint32_t k = l; k < n; k++) rv1[k] = a[i][k] / h;
				for (uint32_t j = l; j < m; j++) {
					s = 0.0;
					for (uint32_t k = l; k < n; k++) s += a[j][k] * a[i][k];
					for (uint32_t k = l; k < n; k++) a[j][k] += s * rv1[k];
				}
				for (uint32_t k = l; k < n; k++) a[i][k] *= scale;
			}
		}
		// anorm is the yardstick of the convergence tests: an element counts as zero when adding
		// it to anorm changes nothing.
		anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
	}
	// 2. right-hand transformations
	for (int64_t ii = (int64_t)n - 1; ii >= 0; ii--) {
		uint32_t i = (uint32_t)ii;
		if (i + 1 < n) {
			if (g != 0.0) {
				// Double division avoids a possible underflow.
				for (uint32_t j = l; j < n; j++) v[j][i] = (a[i][j] / a[i][l]) / g;
				for (uint32_t j = l; j < n; j++) {
					s = 0.0;
					for (uint32_t k = l; k < n; k++) s += a[i][k] * v[k][j];
					for (uint32_t k = l; k < n; k++) v[k][j] += s * v[k][i];
				}
			}
			// Column i of V served as scratch for the reflector, so it is cleared before the
			// diagonal is set to 1.
			for (uint32_t j = l; j < n; j++) v[i][j] = v[j][i] = 0.0;
		}
		v[i][i] = 1.0;
		g       = rv1[i];
		l       = i;
	}
	// 3. left-hand transformations
	for (int64_t ii = (int64_t)std::min(m, n) - 1; ii >= 0; ii--) {
		uint32_t i = (uint32_t)ii;
		l          = i + 1;
		g          = w[i];
		for (uint32_t j = l; j < n; j++) a[i][j] = 0.0;
		if (g != 0.0) {
			g = 1.0 / g;
			for (uint32_t j = l; j < n; j++) {
				s = 0.0;
				for (uint32_t k = l; k < m; k++) s += a[k][i] * a[k][j];
				f = (s / a[i][i]) * g;
				for (uint32_t k = i; k < m; k++) a[k][j] += f * a[k][i];
			}
			for (uint32_t j = i; j < m; j++) a[j][i] *= g;
		} else
			for (uint32_t j = i; j < m; j++) a[j][i] = 0.0;
		a[i][i] += 1.0;
	}
	// 4. diagonalisation of the bidiagonal form
	for (int64_t kk = (int64_t)n - 1; kk >= 0; kk--) {
		uint32_t k = (uint32_t)kk;
		for (int N_pass = 1; N_pass <= N_SVD_PASSES; N_pass++) {
			bool     B_flag = true;
			int64_t  ll     = kk;
			uint32_t nm     = 0;
			for (; ll >= 0; ll--) {
				// nm wraps when ll is 0, but rv1[0] is 0, so the next test leaves the loop before
				// w[nm] is read.
				nm = (uint32_t)(ll - 1);
				if (std::fabs(rv1[ll]) + anorm == anorm) {
					B_flag = false;
					break;
				}
				if (std::fabs(w[nm]) + anorm == anorm) break;
			}
			l = (uint32_t)ll;
			// The search stopped on a negligible w[nm] while rv1[l] is not negligible. Rotating
			// column nm of U against columns l to k removes rv1[l], so the block splits there.
			if (B_flag) {
				c = 0.0;
				s = 1.0;
				for (uint32_t i = l; i <= k; i++) {
					f      = s * rv1[i];
					rv1[i] = c * rv1[i];
					if (std::fabs(f) + anorm == anorm) break;
					g    = w[i];
					h    = pythag(f, g);
					w[i] = h;
					h    = 1.0 / h;
					c    = g * h;
					s    = -f * h;
					for (uint32_t j = 0; j < m; j++) {
						y        = a[j][nm];
						z        = a[j][i];
						a[j][nm] = y * c + z * s;
						a[j][i]  = z * c - y * s;
					}
				}
			}
			z = w[k];
			// The block has shrunk to a single value, so it has converged. A negative one is made
			// positive by flipping its column of V, which leaves the product unchanged.
			if (l == k) {
				if (z < 0.0) {
					w[k] = -z;
					for (uint32_t j = 0; j < n; j++) v[j][k] = -v[j][k];
				}
				break;
			}
			if (N_pass == N_SVD_PASSES) return false;
			x  = w[l];
			nm = k - 1;
			y  = w[nm];
			g  = rv1[nm];
			h  = rv1[k];
			// The shift comes from the trailing 2 x 2 part of the block and speeds up convergence
			// of w[k]; pythag(f, 1) forms the root without overflow from squaring f.
			f  = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
			g  = pythag(f, 1.0);
			f  = ((x - z) * (x + z) + h * ((y / (f + _sign(g, f))) - h)) / x;
			c = s = 1.0;
			// One implicit QR sweep. Each step rotates two columns of V, which creates an unwanted
			// element, then two columns of U, which moves it down until it leaves the block.
			for (uint32_t j = l; j <= nm; j++) {
				uint32_t i = j + 1;
				g          = rv1[i];
				y          = w[i];
				h          = s * g;
				g          = c * g;
				z          = pythag(f, h);
				rv1[j]     = z;
				c          = f / z;
				s          = h / z;
				f          = x * c + g * s;
				g          = g * c - x * s;
				h          = y * s;
				y *= c;
				for (uint32_t jj = 0; jj < n; jj++) {
					x        = v[jj][j];
					z        = v[jj][i];
					v[jj][j] = x * c + z * s;
					v[jj][i] = z * c - x * s;
				}
				z    = pythag(f, h);
				w[j] = z;
				// A zero norm keeps the previous rotation.
				if (z != 0.0) {
					z = 1.0 / z;
					c = f * z;
					s = h * z;
				}
				f = c * g + s * y;
				x = c * y - s * g;
				for (uint32_t jj = 0; jj < m; jj++) {
					y        = a[jj][j];
					z        = a[jj][i];
					a[jj][j] = y * c + z * s;
					a[jj][i] = z * c - y * s;
				}
			}
			// The sweep wrote a norm into rv1[l]; resetting it keeps the block detached from the
			// part above, and keeps rv1[0] at 0 when l is 0.
			rv1[l] = 0.0;
			rv1[k] = f;
			w[k]   = x;
		}
	}
	return true;
}

} // namespace

// A is overwritten by U, and w and V must be allocated by the caller. The singular values are not
// negative on success but are not sorted. False means a cell that is not finite or no convergence.
bool svdcmpSquare(double** A, uint32_t N_sz, double* w, double** V) {
	if (N_sz == 0) return true;
	double* Ra_rv1 = _sseEmptyVec(N_sz);
	bool    B_ok   = _svdCore(A, N_sz, N_sz, w, V, Ra_rv1);
	free(Ra_rv1);
	return B_ok;
}

bool SVDcmp(double** A, double* w, double** V, uint32_t N_sz) {
	if (N_sz == 0) haltMsg("SVDcmp", "Internal problem in SVD function (no observations left?)");
	return svdcmpSquare(A, N_sz, w, V);
}

bool svdcmpSmall(double** A, double* w, double** V, uint32_t N_sz) {
	if (N_sz < 1) return true;
	// The fixed work array holds 13 values; a larger order would overrun it.
	if (N_sz > N_SVD_SMALL)
		haltMsg("svdcmpSmall", "SYSERR : Matrix of order [%d] is too large for this function (at most %d)", (int)N_sz,
		        (int)N_SVD_SMALL);
	// The work array lives on the stack, so small orders need no allocation.
	double Ra_rv1[N_SVD_SMALL] = {0};
	return _svdCore(A, N_sz, N_sz, w, V, Ra_rv1);
}

// General form for N_row by N_col input. w and V are resized here, while U replaces A in place.
bool svdcmp(double** A, uint32_t N_row, uint32_t N_col, std::vector<double>& w, std::vector<std::vector<double>>& V) {
	if (N_row == 0) haltMsg("svdcmp", "Internal problem in SVD function (no observations left?)");
	w.assign(N_col, 0.0);
	V.assign(N_col, std::vector<double>(N_col, 0.0));
	std::vector<double> Ra_rv1(N_col, 0.0);
	return _svdCore(A, N_row, N_col, w, V, Ra_rv1.data());
}

// Replaces each kept value by its reciprocal, zeroes the others and returns how many were kept. A
// value equal to the threshold is kept: {4, 0.5, 0.001} with R_t = 0.01 becomes {0.25, 2, 0} and
// returns 2.
uint32_t invertKept(double* Ra_vals, uint32_t N_sz, double R_t) {
	uint32_t N_kept = 0;
	for (uint32_t j = 0; j < N_sz; j++) {
		// A zero value is dropped even when the threshold is 0 (all-zero input).
		if (Ra_vals[j] < R_t || Ra_vals[j] <= 0.0)
			Ra_vals[j] = 0.0;
		else {
			Ra_vals[j] = 1.0 / Ra_vals[j];
			N_kept++;
		}
	}
	return N_kept;
}

bool SVDinverse(double** M, uint32_t N_sz, double*** Rp_result, uint32_t* Np_rank) {
	double** V = _sseEmptyMatrix(N_sz, N_sz);
	double*  w = _sseEmptyVec(N_sz);
	// Decomposes a copy, because the decomposition overwrites its input.
	double** U = _sseMatrix(N_sz, N_sz, M);
	bool     B_ok = svdcmpSquare(U, N_sz, w, V);
	double   R_max = 0.0;
	// The values are unsorted, so the largest has to be searched for; the drop threshold is
	// derived from it.
	for (uint32_t j = 0; j < N_sz; j++) R_max = std::max(R_max, w[j]);
	uint32_t N_rank = invertKept(w, N_sz, rankTolerance(R_max, N_sz));
	if (Np_rank) *Np_rank = N_rank;
	for (uint32_t i = 0; i < N_sz; i++) sseMulVec(U[i], w, U[i], N_sz);
	*Rp_result = sseMpMt(U, N_sz, N_sz, V, N_sz, N_sz);
	deallocMatrix(U, N_sz, true);
	deallocMatrix(V, N_sz, true);
	free(w);
	// The result and the rank are set even when the decomposition failed, so the caller must test
	// this value before using them and release the matrix either way.
	return B_ok;
}
