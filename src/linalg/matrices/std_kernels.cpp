// Dense-matrix kernels: matrix-vector products, row covariance and
// correlation, column covariance, column sums and square subsets.
#include <cmath>
#include <cstdlib>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrices/std.h"
#include "linalg/matrix_kernels.h"
#include "linalg/sse_lanes.h"
#include "linalg/vector_kernels.h"

using namespace sseLane;

namespace {

// Multiplies matrices held as arrays of row pointers by vectors, and reduces them to covariances,
// correlations, column sums and masked square subsets. The kernels read their inputs and hand back
// newly allocated storage. Vector results start at zero, so rows can be accumulated straight into
// them. Row covariance collects the sums for a pair of rows in _pairSums and turns them into one
// value in _cov; correlation and column covariance build their own sums and do not look for the -9
// missing marker.
const char* const S_UNIT = "utils/matrices/std";

// Zero-filled aligned result of N doubles, halting in the kernel's name.
double* _zeroVec(const char* S_func, uint32_t N, int N_line) {
	double* Ra = (double*)_sseAlloc(S_func, (size_t)N * sizeof(double), S_UNIT, N_line);
	sseZero(Ra, N);
	return Ra;
}

// Sums over the columns that a pair of rows may use.
struct PairSums {
	double Sxy, Sx, Sy, N;
};

PairSums _pairSums(const double* x, const double* y, uint32_t c, bool B_complete) {
	if (B_complete)
		return {dot(x, y, c), sseSum(x, c), sseSum(y, c), (double)c};
	// A cell pair enters only when neither cell is -9: the mask clears the
	// products, both sums and the count together.
	const __m128d miss = set1(-9.0), one = set1(1.0);
	__m128d       Sxy = zero(), Sx = zero(), Sy = zero(), Sn = zero();
	// Rounds c down to an even count for the two-lane loop: c = 5 gives e = 4, and cell 4 is left
	// to the scalar tail.
	uint32_t      e   = c & ~1u;
	for (uint32_t j = 0; j < e; j += 2) {
		__m128d a = ld(x + j), b = ld(y + j);
		// The andnot with all ones inverts the "is -9" test, so a usable lane is all ones and a
		// missing one is zero. NaN compares unequal to -9 and therefore stays in the sums.
		__m128d k = _mm_andnot_pd(_mm_or_pd(_mm_cmpeq_pd(a, miss), _mm_cmpeq_pd(b, miss)), _mm_castsi128_pd(_mm_set1_epi32(-1)));
		Sxy       = _mm_add_pd(Sxy, _mm_and_pd(k, _mm_mul_pd(a, b)));
		Sx        = _mm_add_pd(Sx, _mm_and_pd(k, a));
		Sy        = _mm_add_pd(Sy, _mm_and_pd(k, b));
		Sn        = _mm_add_pd(Sn, _mm_and_pd(k, one));
	}
	PairSums X = {hsum(Sxy), hsum(Sx), hsum(Sy), hsum(Sn)};
	if (e < c && x[e] != -9.0 && y[e] != -9.0) {
		X.Sxy += x[e] * y[e];
		X.Sx += x[e];
		X.Sy += y[e];
		X.N += 1.0;
	}
	return X;
}

// For x = (1, 2, 3) and y = (2, 4, 6) the sums are 28, 6 and 12 with N = 3, giving (28 - 24 - 24 +
// 24) / 2 = 2. The divisor needs at least two usable columns.
double _cov(const PairSums& X) {
	return (X.Sxy - X.Sy * (X.Sx / X.N) - X.Sx * (X.Sy / X.N) + X.Sy * X.Sx / X.N) / (X.N - 1.0);
}

} // namespace

double* sseMpV(double** M, uint32_t r, uint32_t c, const double* v, double R_f) {
	double* Ra_ret = _zeroVec("sseMpV", r, __LINE__);
	for (uint32_t i = 0; i < r; i++) {
		double s  = dot(M[i], v, c);
		Ra_ret[i] = isNone(R_f) ? s : s * R_f;
	}
	return Ra_ret;
}

double* sseMtV(double** M, uint32_t r, uint32_t c, const double* v, uint32_t m) {
	// A zero count on one side only has no whole multiple to share out.
	bool B_ok = r == m || (r && m && (m % r == 0 || r % m == 0));
	if (!B_ok) halt("sseMtV", SYST_INVL_DIM_MSG, "matrix-vector multiplication", r, m);
	double* Ra_ret = _zeroVec("sseMtV", c, __LINE__);
	if (r == m)
		for (uint32_t i = 0; i < r; i++) axpy(Ra_ret, M[i], v[i], c);
	else if (r > m) {
		// With r = 6 and m = 3, q is 2: rows 0 and 1 take v[0], rows 2 and 3 take v[1], rows 4 and
		// 5 take v[2].
		uint32_t q = r / m;
		for (uint32_t i = 0; i < r; i++) axpy(Ra_ret, M[i], v[i / q], c);
	} else {
		// The mirror case reuses rows: r = 3 and m = 6 weight row 0 by v[0] and then by v[1].
		uint32_t q = m / r;
		for (uint32_t i = 0; i < m; i++) axpy(Ra_ret, M[i / q], v[i], c);
	}
	return Ra_ret;
}

double** sseMcov(double** M, uint32_t r, uint32_t c, bool B_complete, bool B_triangle) {
	double** Ra_ret = B_triangle ? _sseSymMat(r) : _sseMatrix(r, r);
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j <= i; j++) {
			double R_cov = _cov(_pairSums(M[i], M[j], c, B_complete));
			Ra_ret[i][j] = R_cov;
			// Only the full matrix is mirrored; in triangular storage row j ends at column j, so
			// cell [j][i] does not exist for i > j.
			if (!B_triangle) Ra_ret[j][i] = R_cov;
		}
	return Ra_ret;
}

double** sym_sseMcov(double** M, uint32_t r, uint32_t c, bool B_complete) { return sseMcov(M, r, c, B_complete, true); }

double** sseMcor(double** M, uint32_t r, uint32_t c) {
	double* Ra_sum = _zeroVec("sseMcor", r, __LINE__);
	double* Ra_ss  = _zeroVec("sseMcor", r, __LINE__);
	// Each row's sum and sum of squares are taken once here, leaving only the cross product for
	// the pair loop.
	for (uint32_t i = 0; i < r; i++) Ra_sum[i] = sseSum(M[i], c, Ra_ss + i);
	double   n      = (double)c;
	double** Ra_ret = _sseSymMat(r);
	for (uint32_t i = 0; i < r; i++) {
		for (uint32_t j = 0; j < i; j++) {
			double Sxy   = sseDot(M[i], c, M[j]);
			Ra_ret[i][j] = (n * Sxy - Ra_sum[i] * Ra_sum[j]) /
			               std::sqrt((n * Ra_ss[i] - Ra_sum[i] * Ra_sum[i]) * (n * Ra_ss[j] - Ra_sum[j] * Ra_sum[j]));
		}
		Ra_ret[i][i] = 1.0;
	}
	free(Ra_sum);
	free(Ra_ss);
	return Ra_ret;
}

double** sseMcovC(double** M, uint32_t r, uint32_t c) {
	double** Ra_ret = _sseMatrix(c, c);
	double   n      = (double)r;
	for (uint32_t i = 0; i < c; i++)
		for (uint32_t j = i; j < c; j++) {
			double Sxy = 0.0, Sx = 0.0, Sy = 0.0;
			for (uint32_t k = 0; k < r; k++) {
				Sxy += M[k][i] * M[k][j];
				Sx += M[k][i];
				Sy += M[k][j];
			}
			Ra_ret[i][j] = Ra_ret[j][i] = (n * Sxy - Sx * Sy) / (n * (n - 1.0));
		}
	return Ra_ret;
}

double* sseMsumCol(double** M, uint32_t r, uint32_t k) {
	if (k == N_SQUARE) k = r;
	double* Ra_ret = _zeroVec("sseMsumCol", k, __LINE__);
	for (uint32_t i = 0; i < r; i++) sseAddVec(Ra_ret, M[i], Ra_ret, k);
	return Ra_ret;
}

double** sseMsubsetRect(double** M, uint32_t n, const char* Ba_mask, char C_flag, uint32_t e) {
	uint32_t N_sel = 0;
	for (uint32_t i = 0; i < n; i++) N_sel += Ba_mask[i] == C_flag;
	// The result is e by e and the fill below does not bound p or q, so the count has to match
	// before anything is written.
	if (N_sel != e) haltMsg("sseMsubsetRect", "Invalid subset making, desired [%d] but subsetted [%d]", (int)e, (int)N_sel);
	double** Ra_ret = _sseMatrix(e, e);
	for (uint32_t i = 0, p = 0; i < n; i++) {
		if (Ba_mask[i] != C_flag) continue;
		for (uint32_t j = 0, q = 0; j < n; j++)
			if (Ba_mask[j] == C_flag) Ra_ret[p][q++] = M[i][j];
		p++;
	}
	return Ra_ret;
}

double** sseMsubsetRect(double** M, uint32_t n, const std::vector<char>& Ba_mask, char C_flag, uint32_t e) {
	// The mask must cover all n rows; a shorter one would be read past its end.
	if (Ba_mask.size() < n) halt("sseMsubsetRect", SYST_INVL_DIM_MSG, "subset mask", n, (uint32_t)Ba_mask.size());
	return sseMsubsetRect(M, n, Ba_mask.data(), C_flag, e);
}
