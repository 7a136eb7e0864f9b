// Cholesky factorisation in place and the determinants built on its pivots.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/vector_kernels.h"

namespace {

// s = A[i][i] - sum of L[i][k]^2 over k < i (L kept below the diagonal).
inline double _pivotSq(double** A, uint32_t i) { return A[i][i] - (i ? sseDot(A[i], i) : 0.0); }

// Column i of L below the diagonal, from its pivot.
inline void _column(double** A, uint32_t n, uint32_t i, double R_piv) {
	for (uint32_t j = i + 1; j < n; j++) A[j][i] = (A[j][i] - (i ? sseDot(A[i], i, A[j]) : 0.0)) / R_piv;
}

} // namespace

double maxLowerCell(const double* const* A, uint32_t N_sz) {
	double R_max = 0.0;
	for (uint32_t i = 0; i < N_sz; i++)
		for (uint32_t j = 0; j <= i; j++)
			if (std::fabs(A[i][j]) > R_max) R_max = std::fabs(A[i][j]);
	return R_max;
}

bool singular2x2(double a, double b, double c) {
	// Eigenvalues m +- r: the largest magnitude |m| + r, the least |det| over it.
	double R_large = std::fabs(0.5 * (a + b)) + pythag(0.5 * (a - b), c);
	if (R_large == 0.0) return true;
	if (!(R_large <= DBL_MAX)) return false; // not a number: left to the closed form
	return !(std::fabs(a * b - c * c) / R_large > rankTolerance(R_large, 2));
}

bool chol(double** A, uint32_t N_sz) {
	if (N_sz == 0) return true;
	// The pivots wait here: the diagonal is still read as A's own.
	const double R_maxCell = maxLowerCell(A, N_sz);
	double*      Ra_piv    = _sseVector(N_sz);
	for (uint32_t i = 0; i < N_sz; i++) {
		double s = _pivotSq(A, i);
		// A NaN or an infinity in A reaches a pivot as one (a cell of column
		// i below it is divided by that pivot, and enters the next ones).
		if (!(s > 0.0 && s <= DBL_MAX) || negligiblePivot(s, R_maxCell, N_sz)) {
			// A stays as it stood at the failing pivot, for the caller to show.
			free(Ra_piv);
			return false;
		}
		Ra_piv[i] = std::sqrt(s);
		_column(A, N_sz, i, Ra_piv[i]);
	}
	for (uint32_t i = 0; i < N_sz; i++) {
		A[i][i] = Ra_piv[i];
		for (uint32_t j = i + 1; j < N_sz; j++) A[i][j] = 0.0;
	}
	free(Ra_piv);
	return true;
}

long double detCholesky(double** A, uint32_t N_sz) {
	if (A[0][0] <= 0.0) haltMsg("detCholesky", "choldc failed");
	long double R_det = A[0][0];
	for (uint32_t i = 0; i < N_sz; i++) {
		double s = _pivotSq(A, i);
		if (i) {
			if (s <= 0.0) return std::numeric_limits<long double>::quiet_NaN();
			R_det *= s;
			if (R_det > (long double)DBL_MAX) haltMsg("detCholesky", "Too large determinant for det()");
		}
		_column(A, N_sz, i, std::sqrt(s));
	}
	return R_det;
}

double determinantCholesky(double** A, uint32_t N_sz) {
	double R_log = 0.0;
	for (uint32_t i = 0; i < N_sz; i++) {
		double s = _pivotSq(A, i);
		if (s <= 0.0) haltMsg("determinantCholesky", "choldc failed");
		R_log += std::log(std::fabs(s));
		_column(A, N_sz, i, std::sqrt(s));
	}
	return R_log;
}
