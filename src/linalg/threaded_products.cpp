// Threaded matrix products over the worker pool.
#include "linalg/threaded_products.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "frame/common.h"
#include "dev/buffers.h"
#include "dev/memmgr.h"
#include "linalg/matrix_export.h"
#include "linalg/matrix_kernels.h"
#include "linalg/sse_lanes.h"
#include "linalg/vector_kernels.h"
#include "frame/worker.h"

namespace {
const char* S_UNIT = "data";

// A product started from inside a job would halt in the pool; this halts
// first, in the product's own words, before anything is allocated for it.
void _requireCaller(const char* S_func) {
	if (cWorker::onPoolThread())
		haltMsg(S_func, "SYSERR: A threaded matrix product is already running, maybe it called 'WITHIN' thread?");
}

// Rows [0, N_row) of a result in one contiguous range per pool thread: every
// row is computed by the same routine whichever range holds it, so the split
// leaves the bits alone.
template <typename F>
void _forRows(uint32_t N_row, F X_rows) {
	parallelRanges(N_row, poolGrain(N_row), [&](uint32_t N_begin, uint32_t N_end, int) { X_rows(N_begin, N_end); });
}

// Zero-filled row from new[].
double* _plainRow(const char* S_func, uint32_t n) {
	errno          = 0;
	double* Ra_ret = new (std::nothrow) double[n ? n : 1]();
	if (!Ra_ret) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (uint64_t)n * 8, S_UNIT, __LINE__, strerror(errno ? errno : ENOMEM));
	return Ra_ret;
}

// Zero-filled matrix whose row array and rows come from new[].
double** _plainMatrix(const char* S_func, uint32_t r, uint32_t c) {
	double** Ra_ret = (double**)_rowArray(S_func, r, S_UNIT, __LINE__);
	for (uint32_t i = 0; i < r; i++) Ra_ret[i] = _plainRow(S_func, c);
	return Ra_ret;
}

// No pool to run on, or a pool of one thread (start-up sizes the pool to
// --thread): the single-thread kernels give the same bits.
bool _singleThread() { return cWorker::getThreadCount() <= 1; }

void _checkDim(const char* S_func, uint32_t a, uint32_t b) {
	if (a != b) halt(S_func, SYST_INVL_DIM, a, b);
}

// Plain row i of A*B into Ra_out, index order.
void _plainRowTimes(const double* a, double** B, uint32_t rB, uint32_t cB, double* Ra_out) {
	for (uint32_t k = 0; k < cB; k++) {
		double s = 0.0;
		for (uint32_t j = 0; j < rB; j++) s += a[j] * B[j][k];
		Ra_out[k] = s;
	}
}

// Rows [i0, i1) of (A*B)*C, plain: each row of A*B goes through Ra_t.
void _plain3Rows(double** A, uint32_t cA, double** B, uint32_t cB, double** C, uint32_t cC, double** R,
                 uint32_t i0, uint32_t i1) {
	cAlignedArray<double> Ra_t(cB);
	for (uint32_t i = i0; i < i1; i++) {
		_plainRowTimes(A[i], B, cA, cB, Ra_t.data());
		_plainRowTimes(Ra_t.data(), C, cB, cC, R[i]);
	}
}

// Rows [i0, i1) of (A*B)*C by aligned axpy passes; R's rows are zero on entry.
void _sse3Rows(double** A, uint32_t cA, double** B, uint32_t cB, double** C, uint32_t cC, double** R, uint32_t i0,
               uint32_t i1) {
	cAlignedArray<double> Ra_t(cB);
	for (uint32_t i = i0; i < i1; i++) {
		double *a = A[i], *t = Ra_t.data(), *r = R[i];
		memset(t, 0, sizeof(double) * cB);
		for (uint32_t j = 0; j < cA; j++) sseLane::axpy(t, B[j], a[j], cB);
		if (cC == 1) {
			// A single column: a plain sum down C.
			double s = 0.0;
			for (uint32_t j = 0; j < cB; j++) s += t[j] * C[j][0];
			r[0] += s;
		} else
			for (uint32_t j = 0; j < cB; j++) sseLane::axpy(r, C[j], t[j], cC);
	}
}
} // namespace

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

double** sseThrRowMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	if (_singleThread()) return sseMpM(A, rA, cA, B, rB, cB);
	if (cA != rB) halt("sseThrRowMM", SYST_INVL_DIM, cA, rB);
	_requireCaller("sseThrRowMM");
	double** R = _sseEmptyMatrix(rA, cB);
	_forRows(rA, [&](uint32_t i0, uint32_t i1) { _sseMpMrows(A, cA, B, cB, R, i0, i1); });
	return R;
}

double** sseThrRowSS(double** S, uint32_t n, double** T, uint32_t m) {
	if (_singleThread()) return sseSpS(S, n, T, m);
	if (n != m) halt("sseThrRowSS", SYST_INVL_DIM, n, m);
	_requireCaller("sseThrRowSS");
	double** R = _sseEmptyMatrix(n, n);
	_forRows(n, [&](uint32_t i0, uint32_t i1) {
		cAlignedArray<double> Ra_work(n);
		for (uint32_t i = i0; i < i1; i++) _sseSpSrow(S, n, T, i, Ra_work.data(), R[i]);
	});
	return R;
}

double** sseThrRowMMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	if (!B)
		B = A, rB = rA, cB = cA;
	else if (cA != cB)
		halt("sseThrRowMMt", SYST_INVL_DIM, cA, cB);
	if (cWorker::getThreadCount() < 1) return A == B ? sseMMt(A, rA, cA) : sseMpMt(A, rA, cA, B, rB, cB);
	_requireCaller("sseThrRowMMt");
	double** R = _sseEmptyMatrix(rA, rB);
	_forRows(rA, [&](uint32_t i0, uint32_t i1) {
		if (A == B)
			_sseMMtRows(A, cA, R, i0, i1);
		else
			_sseMpMtRows(A, B, rB, cA, R, i0, i1);
	});
	return R;
}

double** multThrRowMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	if (cA != rB) halt("multThrRowMM", SYST_INVL_DIM, cA, rB);
	if (cWorker::getThreadCount() < 1) return multMM(A, rA, cA, B, rB, cB);
	_requireCaller("multThrRowMM");
	double** R = _plainMatrix("multThrRowMM", rA, cB);
	_forRows(rA, [&](uint32_t i0, uint32_t i1) {
		for (uint32_t i = i0; i < i1; i++) _plainRowTimes(A[i], B, cA, cB, R[i]);
	});
	return R;
}

// Shared body of the three-operand products: X_rows(i0, i1) computes rows
// [i0, i1) of R, on the pool or, without one, on this thread.
template <typename F>
static double** _thr3(const char* S_func, double** R, double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB,
                      uint32_t cB, double** C, uint32_t rC, uint32_t cC, int B_export, F X_rows) {
	if (B_export) {
		exportMatrix("ma1", A, rA, cA);
		exportMatrix("ma2", B, rB, cB);
		exportMatrix("ma3", C, rC, cC);
	}
	_requireCaller(S_func);
	_forRows(rA, X_rows);
	if (B_export) exportMatrix("maR", R, rA, cC);
	return R;
}

double** multMMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C, uint32_t rC,
                 uint32_t cC, int B_export) {
	_checkDim("multMMM", cA, rB);
	_checkDim("multMMM", cB, rC);
	double** R = _plainMatrix("multMMM", rA, cC);
	return _thr3("multMMM", R, A, rA, cA, B, rB, cB, C, rC, cC, B_export,
	             [&](uint32_t i0, uint32_t i1) { _plain3Rows(A, cA, B, cB, C, cC, R, i0, i1); });
}

double** mult3MatrixSSE(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C,
                        uint32_t rC, uint32_t cC, int B_export) {
	_checkDim("mult3MatrixSSE", cA, rB);
	_checkDim("mult3MatrixSSE", cB, rC);
	double** R = _sseEmptyMatrix(rA, cC);
	return _thr3("mult3MatrixSSE", R, A, rA, cA, B, rB, cB, C, rC, cC, B_export,
	             [&](uint32_t i0, uint32_t i1) { _plain3Rows(A, cA, B, cB, C, cC, R, i0, i1); });
}

double** mult3MatrixSSE2(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C,
                         uint32_t rC, uint32_t cC) {
	_checkDim("mult3MatrixSSE2", cA, rB);
	_checkDim("mult3MatrixSSE2", cB, rC);
	// (A*B)*C costs a*d*(b+f) multiplications, A*(B*C) b*f*(a+d).
	double a = rA, b = cA, d = cB, f = cC;
	double R_ab_c = a * d * (b + f), R_a_bc = b * f * (a + d);
	if (!(R_a_bc > R_ab_c)) logPrint(0, "mult3MatrixSSE2", "Warning, %.2g times inefficient\n", R_ab_c / R_a_bc);
	double** R = _sseEmptyMatrix(rA, cC);
	return _thr3("mult3MatrixSSE2", R, A, rA, cA, B, rB, cB, C, rC, cC, 0,
	             [&](uint32_t i0, uint32_t i1) { _sse3Rows(A, cA, B, cB, C, cC, R, i0, i1); });
}

double** multMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	_checkDim("multMM", cA, rB);
	double** R = _plainMatrix("multMM", rA, cB);
	for (uint32_t i = 0; i < rA; i++) _plainRowTimes(A[i], B, rB, cB, R[i]);
	return R;
}

double** multMMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	_checkDim("multMMt", cA, cB);
	double** R = _plainMatrix("multMMt", rA, rB);
	for (uint32_t i = 0; i < rA; i++)
		for (uint32_t j = 0; j < rB; j++) {
			double s = 0.0;
			for (uint32_t k = 0; k < cA; k++) s += A[i][k] * B[j][k];
			R[i][j] = s;
		}
	return R;
}

double** _mult2Matrix(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	_checkDim("_mult2Matrix", cA, rB);
	return multMM(A, rA, cA, B, rB, cB);
}

double** _mult3Matrix(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C,
                      uint32_t rC, uint32_t cC) {
	_checkDim("_mult3Matrix", cA, rB);
	_checkDim("_mult3Matrix", cB, rC);
	double** R = _plainMatrix("_mult3Matrix", rA, cC);
	_plain3Rows(A, cA, B, cB, C, cC, R, 0, rA);
	return R;
}

void getIdentityError(double** M, uint32_t n) {
	if (n == 0) return;
	double R_min = M[0][0] - 1.0, R_max = R_min;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			double x = i == j ? M[i][j] - 1.0 : M[i][j];
			R_min    = std::min(R_min, x);
			R_max    = std::max(R_max, x);
		}
	logPrint(1, "getIdentityError", "Matrix error is (%g) %g~%g\n", std::fabs(R_min) + std::fabs(R_max), R_min, R_max);
}

double multVpV(const double* x, uint32_t n, const double* y) {
	if (!y) y = x;
	double s = 0.0;
	for (uint32_t i = 0; i < n; i++) s += x[i] * y[i];
	return s;
}
