// Triple products, bilinear and quadratic forms, traces.  The triple products
// never form the full intermediate matrix: one temporary row per call.

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrix_kernels.h"
#include "linalg/sse_lanes.h"
#include "linalg/vector_kernels.h"

using namespace sseLane;

namespace {
const char* S_UNIT = "utils/matrix";

// Gives each triple product its one scratch row. S_func carries the caller's name, so a failed
// allocation is reported under that name; the caller releases the row with free().
double* _tempRow(const char* S_func, uint32_t n) {
	return (double*)_sseAlloc(S_func, _checkedBytes(S_func, n, sizeof(double)), S_UNIT, __LINE__);
}

// t = a * B by row accumulation over the rB rows of B (cB cells).
void _rowTimes(const double* a, double** B, uint32_t rB, uint32_t cB, double* t) {
	// The same t serves every result row, and axpy only adds to it, so what the previous row left
	// behind has to be cleared first.
	sseZero(t, cB);
	// With a = (2, 3) and B rows (1, 0) and (4, 5), t goes from (0, 0) to (2, 0) and then to (14,
	// 15), which is a * B. B is read along its rows, never down a column.
	for (uint32_t j = 0; j < rB; j++) axpy(t, B[j], a[j], cB);
}

// Row i of the result by dot products of t with the rows of C, for j < N_end.
void _dotsInto(const double* t, double** C, uint32_t n, uint32_t N_end, double* Ra_out) {
	// N_end may be less than the number of rows in C: the symmetric products pass i + 1 to fill
	// just the lower triangle.
	for (uint32_t j = 0; j < N_end; j++) Ra_out[j] = dot(t, C[j], n);
}
} // namespace

// A*S*C for a symmetric S of which just the lower triangle is read; row l needs l + 1 cells. Each
// result row is built as (A[i]*S)*C.
double** sseMSM(double** A, uint32_t rA, uint32_t cA, double** S, uint32_t n, double** C, uint32_t rC, uint32_t cC) {
	if (cA != n) halt("sseMSM", SYST_INVL_DIM, cA, n);
	if (n != rC) haltMsg("sseVpM", "Can't do matrix multiplication, C(mat1)=[%u] != [%u]=R(mat2)", n, rC);
	double*  t      = _tempRow("sseMSM", n);
	double** Ra_ret = _sseEmptyMatrix(rA, cC);
	for (uint32_t i = 0; i < rA; i++) {
		const double* a = A[i];
		sseZero(t, n);
		// t = a * S from the triangle: row l adds a[l] * S(l, 0..l) to t[0..l]
		// and its dot product with a[0..l) to t[l].
		for (uint32_t l = 0; l < n; l++) {
			// The diagonal cell is counted once because axpy covers l + 1 cells and the dot
			// product below just l. With S rows (2) and (3, 5) and a = (1, 10): after l = 0, t =
			// (2, 0); l = 1 adds (30, 50) and then 1 * 3 to t[1], giving (32, 53).
			axpy(t, S[l], a[l], l + 1);
			t[l] += dot(a, S[l], l);
		}
		// Accumulates into the result row, so it relies on _sseEmptyMatrix returning zeroed cells.
		for (uint32_t j = 0; j < n; j++) axpy(Ra_ret[i], C[j], t[j], cC);
	}
	free(t);
	return Ra_ret;
}

// A*D*B, where d holds the cA diagonal values of D. Scaling the row of A cell by cell replaces a
// full product with D.
double** sseMDM(double** A, uint32_t rA, uint32_t cA, const double* d, double** B, uint32_t rB, uint32_t cB) {
	if (cA != rB) halt("sseMDM", SYST_INVL_DIM_MSG, "MDM", cA, rB);
	double*  t      = _tempRow("sseMDM", cA);
	double** Ra_ret = _sseEmptyMatrix(rA, cB);
	for (uint32_t i = 0; i < rA; i++) {
		sseMulVec(A[i], d, t, cA);
		for (uint32_t j = 0; j < cA; j++) axpy(Ra_ret[i], B[j], t[j], cB);
	}
	free(t);
	return Ra_ret;
}

// A*B*C', or A*B*A' when C is null. B is read as full rows, not as a triangle, and the result is a
// full rA x rC matrix even when C is A. The loops take their lengths from cA and cB, so callers
// must pass cA == rB and cB == cC.
double** sseMSMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C, uint32_t rC,
                 uint32_t cC) {
	if (!C) C = A, rC = rA, cC = cA;
	double*  t      = _tempRow("sseMSMt", cB);
	double** Ra_ret = _sseEmptyMatrix(rA, rC);
	for (uint32_t i = 0; i < rA; i++) {
		_rowTimes(A[i], B, cA, cB, t);
		_dotsInto(t, C, cB, rC, Ra_ret[i]);
	}
	free(t);
	return Ra_ret;
}

// A*B*C. Unlike sseMSMt, C is not transposed: its rows are added up with weights t[j], so C needs
// cB rows.
double** sseMMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C, uint32_t rC,
                uint32_t cC) {
	double*  t      = _tempRow("sseMMM", cB);
	double** Ra_ret = _sseEmptyMatrix(rA, cC);
	for (uint32_t i = 0; i < rA; i++) {
		_rowTimes(A[i], B, cA, cB, t);
		for (uint32_t j = 0; j < cB; j++) axpy(Ra_ret[i], C[j], t[j], cC);
	}
	free(t);
	return Ra_ret;
}

// A*B*A' as a lower triangle: row i has i + 1 cells. The triangle stands for the whole product
// only when B is symmetric, since the cells above the diagonal are not computed.
double** sseMMMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	double*  t      = _tempRow("sseMMMt", cB);
	double** Ra_ret = _sseEmptySymMat(rA);
	for (uint32_t i = 0; i < rA; i++) {
		_rowTimes(A[i], B, cA, cB, t);
		_dotsInto(t, A, cA, i + 1, Ra_ret[i]);
	}
	free(t);
	return Ra_ret;
}

double** sseMDMt(double** A, uint32_t rA, uint32_t cA, const double* d, double** C, uint32_t rC, uint32_t cC) {
	// A null C takes over A's dimensions, so the column check matters just for a separate C.
	if (!C)
		C = A, rC = rA, cC = cA;
	else if (cA != cC)
		halt("sseMDMt", SYST_INVL_DIM, cA, cC);
	double*  t      = _tempRow("sseMDMt", cA);
	double** Ra_ret = _sseEmptyMatrix(rA, rC);
	for (uint32_t i = 0; i < rA; i++) {
		sseMulVec(A[i], d, t, cA);
		_dotsInto(t, C, cA, rC, Ra_ret[i]);
	}
	free(t);
	return Ra_ret;
}

// This overload returns A*D*A' as a lower triangle, whereas the one above returns full rows even
// for a null C; the two results are not interchangeable. Half the cells suffice because A*D*A' is
// symmetric for any diagonal D.
double** sseMDMt(double** A, uint32_t rA, uint32_t cA, const double* d) {
	double*  t      = _tempRow("sseMDMt", cA);
	double** Ra_ret = _sseEmptySymMat(rA);
	for (uint32_t i = 0; i < rA; i++) {
		sseMulVec(A[i], d, t, cA);
		_dotsInto(t, A, cA, i + 1, Ra_ret[i]);
	}
	free(t);
	return Ra_ret;
}

// A'*A with both triangles filled in, cA x cA. Every cell is assigned, so the matrix need not
// start zeroed.
double** multMtM(double** A, uint32_t rA, uint32_t cA) {
	double** Ra_ret = _sseMatrix(cA, cA);
	for (uint32_t j = 0; j < cA; j++)
		for (uint32_t k = 0; k < cA; k++) {
			double s = 0.0;
			for (uint32_t i = 0; i < rA; i++) s += A[i][j] * A[i][k];
			Ra_ret[j][k] = s;
		}
	return Ra_ret;
}

double** multMMt(double** A, uint32_t rA, uint32_t cA) {
	// Rows from new[]: released with deallocMatrix(..., false).
	double** Ra_ret = allocateMatrix(rA, rA);
	for (uint32_t i = 0; i < rA; i++)
		for (uint32_t j = 0; j < rA; j++) {
			double s = 0.0;
			for (uint32_t k = 0; k < cA; k++) s += A[i][k] * A[j][k];
			Ra_ret[i][j] = s;
		}
	return Ra_ret;
}

double* multMpV(double** A, uint32_t rA, uint32_t cA, const double* v) {
	double* Ra_ret = _sseVector(rA);
	for (uint32_t i = 0; i < rA; i++) {
		double s = 0.0;
		for (uint32_t j = 0; j < cA; j++) s += A[i][j] * v[j];
		Ra_ret[i] = s;
	}
	return Ra_ret;
}

// v'*M*w, or v'*M*v when w is null. Each column sum is multiplied by w[k] at once, so no temporary
// row is allocated.
double multVpMpV(const double* v, double** M, uint32_t n, const double* w) {
	if (!w) w = v;
	double R_ret = 0.0;
	for (uint32_t k = 0; k < n; k++) {
		double t = 0.0;
		for (uint32_t j = 0; j < n; j++) t += v[j] * M[j][k];
		R_ret += t * w[k];
	}
	return R_ret;
}

// Same form as multVpMpV, but M is read by rows into a temporary. The mask selects columns k; v[j]
// takes part for every j, whatever mask[j] holds.
double sseVpMpV(const double* v, double** M, uint32_t n, const double* w, const double* mask) {
	if (!w) w = v;
	double* t = _tempRow("sseVpMpV", n);
	sseZero(t, n);
	for (uint32_t j = 0; j < n; j++) {
		if (!mask) {
			axpy(t, M[j], v[j], n);
			continue;
		}
		const double* m  = M[j];
		__m128d       vj = set1(v[j]);
		// Mask lanes are bit patterns, not factors: all ones let the product through, all zeros
		// turn it into 0.0. The second lambda does the same for a cell left over from the pairs.
		forPairs(n, [&](uint32_t k) { st(t + k, _mm_add_pd(ld(t + k), _mm_and_pd(_mm_mul_pd(vj, ld(m + k)), ld(mask + k)))); },
		         [&](uint32_t k) {
			         if (sseLaneKept(mask, k)) t[k] += v[j] * m[k];
		         });
	}
	// Dropped cells of t are already zero, but masking again after the multiplication keeps 0 *
	// infinity from w out of the sum.
	double R_ret = mask ? sseDotMask(mask, t, n, w) : dot(t, w, n);
	free(t);
	return R_ret;
}

// The mask is applied after multiplying, so a NaN or infinity in a dropped lane adds 0.0.
double sseDotMask(const double* mask, const double* y, uint32_t n, const double* z) {
	if (!z) z = y;
	return reduce(n, [&](uint32_t i) { return _mm_and_pd(_mm_mul_pd(ld(y + i), ld(z + i)), ld(mask + i)); },
	              [&](uint32_t i) { return sseLaneKept(mask, i) ? y[i] * z[i] : 0.0; });
}

// Dot product over the pairs where neither value is exactly -9.0. For x = (1, -9, 2) and y = (3,
// 4, 5) it adds 3 + 0 + 10 = 13.
double sseDotAvail(const double* x, uint32_t n, const double* y) {
	if (!y) y = x;
	const __m128d miss = set1(-9.0);
	return reduce(n,
	              [&](uint32_t i) {
		              __m128d a = ld(x + i), b = ld(y + i);
		              __m128d m = _mm_or_pd(_mm_cmpeq_pd(a, miss), _mm_cmpeq_pd(b, miss));
		              // andnot inverts m, so the product survives where neither comparison
		              // matched. A NaN does not compare equal and therefore reaches the sum.
		              return _mm_andnot_pd(m, _mm_mul_pd(a, b));
	              },
	              [&](uint32_t i) { return x[i] == -9.0 || y[i] == -9.0 ? 0.0 : x[i] * y[i]; });
}

// x'*S*y, with y null meaning x. The row x*S comes from sseVpS as an array that this function has
// to free.
double quadFormS(const double* x, double** S, uint32_t n, const double* y, const double* mask) {
	if (!y) y = x;
	double* t     = sseVpS(x, n, S, n, mask, nullptr);
	double  R_ret = mask ? sseDotMask(mask, t, n, y) : sseDot(t, n, y);
	free(t);
	return R_ret;
}

double trM(double** M, uint32_t n) {
	double s = 0.0;
	for (uint32_t i = 0; i < n; i++) s += M[i][i];
	return s;
}

// Trace of A*B from its diagonal cells alone, so the product is never formed; for a non-square
// product the shorter side ends the diagonal.
double trMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	uint32_t N_end = rA < cB ? rA : cB;
	double   s     = 0.0;
	for (uint32_t i = 0; i < N_end; i++) {
		double t = 0.0;
		for (uint32_t j = 0; j < cA; j++) t += A[i][j] * B[j][i];
		s += t;
	}
	return s;
}

double trSS(double** S, uint32_t n, double** T) {
	double s = 0.0;
	// Both operands are lower triangles, so a cell below the diagonal counts twice for its mirror
	// image. S rows (1), (2, 3) and T rows (4), (5, 6) give 4 + (2*10 + 18) = 42.
	for (uint32_t i = 0; i < n; i++) s += 2.0 * sseDot(S[i], i, T[i]) + S[i][i] * T[i][i];
	return s;
}

double** diagMatrix(const double* x, uint32_t n) {
	double** Ra_ret = _sseEmptySymMat(n);
	// Cell i is the last one of triangle row i; the cells before it keep the zeros from
	// _sseEmptySymMat.
	for (uint32_t i = 0; i < n; i++) Ra_ret[i][i] = x[i];
	return Ra_ret;
}
