// Small dense solvers without pivoting (see dense_solvers.h).
#include "analyses/nullmodel/dense_solvers.h"

#include <emmintrin.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dev/memmgr.h"
#include "frame/common.h"

namespace {

double* _row(const char* S_func, uint32_t N_cols) {
	// A zero width still gets one element, so each row is a block of its own that freeDenseBlock
	// can delete.
	double* Ra = new (std::nothrow) double[N_cols ? N_cols : 1];
	if (!Ra) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)(sizeof(double) * N_cols), __FILE__, __LINE__, strerror(errno));
	return Ra;
}

double** _rows(const char* S_func, uint32_t N_rows, uint32_t N_cols) {
	double** Ra = new (std::nothrow) double*[N_rows ? N_rows : 1];
	if (!Ra) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)(sizeof(double*) * N_rows), __FILE__, __LINE__, strerror(errno));
	for (uint32_t r = 0; r < N_rows; r++) Ra[r] = _row(S_func, N_cols);
	return Ra;
}

} // namespace

double** subsetMatrix(double** A, uint32_t N_row0, uint32_t N_rows, uint32_t N_col0, uint32_t N_cols) {
	double** R = _rows("subsetMatrix", N_rows, N_cols);
	// Nothing checks the ranges against A: the caller must keep N_row0 + N_rows and N_col0 +
	// N_cols within it.
	for (uint32_t r = 0; r < N_rows; r++) memcpy(R[r], A[N_row0 + r] + N_col0, sizeof(double) * N_cols);
	return R;
}

// N_rows must be the count the block was made with, since the row pointers carry no length; null
// is accepted.
void freeDenseBlock(double** A, uint32_t N_rows) {
	if (!A) return;
	for (uint32_t r = 0; r < N_rows; r++) delete[] A[r];
	delete[] A;
}

double** GJ_invMatrix(double** A, uint32_t n) {
	double** M = subsetMatrix(A, 0, n, 0, n);
	double** R = _rows("GJ_invMatrix", n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) R[i][j] = i == j ? 1.0 : 0.0;
	for (uint32_t c = 0; c < n; c++) {
		double R_piv = M[c][c];
		if (R_piv == 0.0) {
			freeDenseBlock(M, n);
			freeDenseBlock(R, n);
			return nullptr;
		}
		// R_piv is a copy because this loop overwrites M[c][c] with 1 at j = c, and the later
		// columns still need the old pivot.
		for (uint32_t j = 0; j < n; j++) M[c][j] /= R_piv, R[c][j] /= R_piv;
		for (uint32_t i = 0; i < n; i++) {
			// Rows above the pivot are cleared as well as those below, so no back substitution
			// follows. For {{4, 2}, {2, 3}}, R ends as {{0.375, -0.25}, {-0.25, 0.5}}.
			if (i == c || M[i][c] == 0.0) continue;
			double R_f = M[i][c];
			for (uint32_t j = 0; j < n; j++) M[i][j] -= R_f * M[c][j], R[i][j] -= R_f * R[c][j];
		}
	}
	freeDenseBlock(M, n);
	return R;
}

bool luDecompose(double** A, uint32_t n) {
	for (uint32_t i = 0; i < n; i++) {
		// Row i of U, then column i of L.
		for (uint32_t j = i; j < n; j++) {
			double R_s = A[i][j];
			// For k < i, A[i][k] already holds L and A[k][j] already holds U, so one array serves
			// for input and both factors. {{4, 2}, {2, 3}} becomes {{4, 2}, {0.5, 2}}.
			for (uint32_t k = 0; k < i; k++) R_s -= A[i][k] * A[k][j];
			A[i][j] = R_s;
		}
		if (A[i][i] == 0.0) return false;
		for (uint32_t r = i + 1; r < n; r++) {
			double R_s = A[r][i];
			for (uint32_t k = 0; k < i; k++) R_s -= A[r][k] * A[k][i];
			A[r][i] = R_s / A[i][i];
		}
	}
	return true;
}

bool gaussEliminate(double** A, uint32_t n) {
	for (uint32_t c = 0; c < n; c++) {
		if (A[c][c] == 0.0) return false;
		for (uint32_t r = c + 1; r < n; r++) {
			double R_m = A[r][c] / A[c][c];
			// Column c is left out: its element would become 0, and its place takes the
			// multiplier.
			for (uint32_t j = c + 1; j < n; j++) A[r][j] -= R_m * A[c][j];
			A[r][c] = R_m;
		}
	}
	return true;
}

void forwardSubst(double** LU, const double* b, double* y, uint32_t n) {
	for (uint32_t i = 0; i < n; i++) {
		// b[i] is read before y[i] is written and not again, so y may be the same array as b.
		double R_s = b[i];
		for (uint32_t j = 0; j < i; j++) R_s -= LU[i][j] * y[j];
		y[i] = R_s;
	}
}

void forwardSubstUnit(double** LU, uint32_t k, double* y, uint32_t n) {
	for (uint32_t i = 0; i < n; i++) {
		double R_s = i == k ? 1.0 : 0.0;
		for (uint32_t j = 0; j < i; j++) R_s -= LU[i][j] * y[j];
		y[i] = R_s;
	}
}

int backSubst(double** LU, double* y, double* Ra_out, uint32_t n) {
	// The test comes before the decrement, so the unsigned index runs from n - 1 to 0 and n = 0
	// skips the loop.
	for (uint32_t i = n; i-- > 0;) {
		if (LU[i][i] == 0.0) return -1;
		double R_s = y[i];
		// Elements of y past i already hold the solution, because each pass writes its result back
		// into y.
		for (uint32_t j = i + 1; j < n; j++) R_s -= LU[i][j] * y[j];
		y[i] = Ra_out[i] = R_s / LU[i][i];
	}
	return 0;
}

double traceTripleProduct(double** A, double** B, double** C, uint32_t N_rows, uint32_t m, uint32_t k) {
	double R_tr = 0.0;
	for (uint32_t i = 0; i < N_rows; i++)
		for (uint32_t q = 0; q < k; q++) {
			double R_ab = 0.0;
			for (uint32_t j = 0; j < m; j++) R_ab += A[i][j] * B[j][q];
			R_tr += R_ab * C[q][i];
		}
	return R_tr;
}

double diagSum3matrixSSE(double** A, double** B, double** C, uint32_t N_rows, uint32_t m, uint32_t k,
                         bool B_cByColumns) {
	// Row i of A B into an aligned work row, then its product with column i
	// of C, two elements at a time.
	double* Ra_ab = (double*)_sseAlloc("diagSum3matrixSSE", sizeof(double) * (k + 2), "analyses/nullmodel", __LINE__);
	double* Ra_c  = (double*)_sseAlloc("diagSum3matrixSSE", sizeof(double) * (k + 2), "analyses/nullmodel", __LINE__);
	double  R_tr  = 0.0;
	for (uint32_t i = 0; i < N_rows; i++) {
		// The loop over j adds into this row, so the sums of the previous i must be cleared first.
		memset(Ra_ab, 0, sizeof(double) * (k + 2));
		for (uint32_t j = 0; j < m; j++) {
			__m128d X_a = _mm_set1_pd(A[i][j]);
			uint32_t q  = 0;
			// Pairs run while two elements remain: k = 5 takes 0-1 and 2-3 here and leaves element
			// 4 to the scalar loop.
			for (; q + 1 < k; q += 2)
				_mm_store_pd(Ra_ab + q, _mm_add_pd(_mm_load_pd(Ra_ab + q), _mm_mul_pd(X_a, _mm_loadu_pd(B[j] + q))));
			for (; q < k; q++) Ra_ab[q] += A[i][j] * B[j][q];
		}
		// Copying column i of C into one contiguous row lets the product below load it in pairs,
		// whichever way C is stored.
		for (uint32_t q = 0; q < k; q++) Ra_c[q] = B_cByColumns ? C[i][q] : C[q][i];
		__m128d  X_s = _mm_setzero_pd();
		uint32_t q   = 0;
		for (; q + 1 < k; q += 2) X_s = _mm_add_pd(X_s, _mm_mul_pd(_mm_load_pd(Ra_ab + q), _mm_load_pd(Ra_c + q)));
		double Ra_pair[2];
		_mm_storeu_pd(Ra_pair, X_s);
		R_tr += Ra_pair[0] + Ra_pair[1];
		for (; q < k; q++) R_tr += Ra_ab[q] * Ra_c[q];
	}
	free(Ra_ab);
	free(Ra_c);
	return R_tr;
}

SymInverseRoutine symInverseRoutine() { return &invSymMat; }
