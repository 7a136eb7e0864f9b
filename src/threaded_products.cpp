// Threaded matrix products over the worker pool.
#include "threaded_products.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

#include "common.h"
#include "dev/memmgr.h"
#include "option.h"
#include "utils/matrix_export.h"
#include "utils/matrix_kernels.h"
#include "utils/sse_lanes.h"
#include "utils/vector_kernels.h"
#include "worker.h"

namespace {
const char* S_UNIT = "data";

// Cursors of the two distribution functions; one run at a time.
int32_t N_equalCursor = 0;
int32_t N_rowCursor   = 0;
// Set while a threaded product is under way, so that a product started from
// inside a job (or from a second thread) halts instead of resetting the
// cursors of the run in progress.
std::atomic<bool> B_productBusy{false};

// True on a pool thread, i.e. inside a job of some run.
bool _onPoolThread() {
	int N_tid = (int)syscall(SYS_gettid);
	for (int i = 0, N = cWorker::getThreadCount(); i < N; i++)
		if (cWorker::getThreadTid(i) == N_tid) return true;
	return false;
}

class cProductGuard {
public:
	explicit cProductGuard(const char* S_func) {
		// Checked before cWorker::run, whose reset command would clear the
		// cursors of a run in progress before the pool notices the nesting.
		bool B_free = false;
		if (_onPoolThread() || !B_productBusy.compare_exchange_strong(B_free, true))
			haltMsg(S_func, "SYSERR: A threaded matrix product is already running, maybe it called 'WITHIN' thread?");
	}
	~cProductGuard() { B_productBusy.store(false); }
};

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

double* _alignedZero(const char* S_func, uint32_t n) {
	size_t  N_bytes = _checkedBytes(S_func, n, sizeof(double));
	double* Ra_ret  = (double*)_sseAlloc(S_func, N_bytes, S_UNIT, __LINE__);
	memset(Ra_ret, 0, N_bytes);
	return Ra_ret;
}

// No pool to run on: the single-thread kernels give the same bits.
bool _singleThread() { return OPT.N_thread == 1 || cWorker::getThreadCount() < 1; }

// Starts one run with the operands kept in this frame until it is over.
void _runProduct(const char* S_func, threadFunc H_job, distFunc H_dist, double** R, uint32_t N_mat, double** A,
                 uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C = nullptr,
                 uint32_t rC = 0, uint32_t cC = 0) {
	double**      Ra_mats[3] = {A, B, C};
	uint32_t      Na_rows[3] = {rA, rB, rC};
	uint32_t      Na_cols[3] = {cA, cB, cC};
	MatrixJobArgs X_args     = {R, N_mat, Ra_mats, Na_rows, Na_cols};
	size_t        N_szItem   = H_dist == forAllRow_array_equal ? sizeof(WorkRange) : sizeof(int32_t);
	cProductGuard X_guard(S_func);
	cWorker::run(H_job, H_dist, &X_args, nullptr, N_szItem);
}

void _checkDim(const char* S_func, uint32_t a, uint32_t b) {
	if (a != b) halt(S_func, SYST_INVL_DIM, a, b);
}

// Plain row i of A*B into Ra_out (zero on entry), index order.
void _plainRowTimes(const double* a, double** B, uint32_t rB, uint32_t cB, double* Ra_out) {
	for (uint32_t k = 0; k < cB; k++) {
		double s = 0.0;
		for (uint32_t j = 0; j < rB; j++) s += a[j] * B[j][k];
		Ra_out[k] = s;
	}
}
} // namespace

// ---------------------------------------------------------------------------
// Distribution functions
// ---------------------------------------------------------------------------

int forAllRow_array_equal(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free) {
	switch (N_cmd) {
	case DIST_RESET:
	case DIST_FINISH: {
		int B_wasClear = N_equalCursor == 0;
		N_equalCursor  = 0;
		return B_wasClear;
	}
	case DIST_BATCHDONE:
		return N_equalCursor == 0;
	case DIST_FILL: {
		if (N_equalCursor) return 0;
		uint32_t   N_row  = ((MatrixJobArgs*)Vp_shared)->Na_rows[0];
		uint32_t   N_item = std::min((uint32_t)std::max(N_thread, 0), N_row);
		WorkRange* Xa_w   = (WorkRange*)Vp_items;
		double     R_step = (double)N_row / (double)N_item;
		for (uint32_t t = 0; t < N_item; t++) {
			double R_end    = std::floor((t + 1) * R_step + 0.5);
			Xa_w[t].N_start = (int32_t)std::floor(t * R_step + 0.5);
			Xa_w[t].N_end   = (int32_t)std::min((double)N_row, R_end);
			Xa_w[t].N_aux   = 0;
		}
		N_equalCursor = (int32_t)N_item;
		return (int)N_item;
	}
	default:
		halt("forAllRow_array_equal", SYST_INVL_DISTFUNC_CMD, N_cmd);
	}
}

int forAllRow_array(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free) {
	switch (N_cmd) {
	case DIST_RESET:
	case DIST_FINISH:
		N_rowCursor = 0;
		return 0;
	case DIST_BATCHDONE:
		return 0;
	case DIST_FILL: {
		int32_t  N_row    = (int32_t)((MatrixJobArgs*)Vp_shared)->Na_rows[0];
		bool     B_report = N_rowCursor != 0;
		int32_t* Na_idx   = (int32_t*)Vp_items;
		int      N_out    = 0;
		for (int32_t i = N_rowCursor; N_out < N_thread && i < N_row; i++) {
			Na_idx[N_out++] = i;
			if (B_report && i % 10 == 0) logPrint(0, "forAllRow_array", "%d/%d Rows processed\r", i, N_row);
		}
		N_rowCursor += N_thread;
		return N_out;
	}
	default:
		halt("forAllRow_array", SYST_INVL_DISTFUNC_CMD, N_cmd);
	}
}

// ---------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------

int thr_multMM_arraySSE_equal(int, void* Vp_shared, void* Vp_item, void*) {
	MatrixJobArgs* X = (MatrixJobArgs*)Vp_shared;
	WorkRange*     W = (WorkRange*)Vp_item;
	_sseMpMrows(X->Ra_mats[0], X->Na_cols[0], X->Ra_mats[1], X->Na_cols[1], X->Ra_result, W->N_start, W->N_end);
	W->N_aux += W->N_end - W->N_start;
	return 0;
}

int thr_multMMt_arraySSE_equal(int, void* Vp_shared, void* Vp_item, void*) {
	MatrixJobArgs* X = (MatrixJobArgs*)Vp_shared;
	WorkRange*     W = (WorkRange*)Vp_item;
	double **      A = X->Ra_mats[0], **B = X->Ra_mats[1];
	if (A == B)
		_sseMMtRows(A, X->Na_cols[0], X->Ra_result, W->N_start, W->N_end);
	else
		_sseMpMtRows(A, B, X->Na_rows[1], X->Na_cols[0], X->Ra_result, W->N_start, W->N_end);
	W->N_aux += W->N_end - W->N_start;
	return 0;
}

int thr_multSS_arraySSE_equal(int, void* Vp_shared, void* Vp_item, void*) {
	MatrixJobArgs* X      = (MatrixJobArgs*)Vp_shared;
	WorkRange*     W      = (WorkRange*)Vp_item;
	uint32_t       n      = X->Na_rows[0];
	double*        Ra_tmp = _alignedZero("thr_multSS_arraySSE_equal", n);
	for (int32_t i = W->N_start; i < W->N_end; i++, W->N_aux++)
		_sseSpSrow(X->Ra_mats[0], n, X->Ra_mats[1], (uint32_t)i, Ra_tmp, X->Ra_result[i]);
	free(Ra_tmp);
	return 0;
}

int thr_multMM_array(int, void* Vp_shared, void* Vp_item, void*) {
	MatrixJobArgs* X = (MatrixJobArgs*)Vp_shared;
	int32_t        i = *(int32_t*)Vp_item;
	_plainRowTimes(X->Ra_mats[0][i], X->Ra_mats[1], X->Na_cols[0], X->Na_cols[1], X->Ra_result[i]);
	return 0;
}

int thr_mult3Matrix_array(int, void* Vp_shared, void* Vp_item, void*) {
	MatrixJobArgs* X  = (MatrixJobArgs*)Vp_shared;
	int32_t        i  = *(int32_t*)Vp_item;
	uint32_t       cB = X->Na_cols[1];
	double*        t  = _plainRow("thr_mult3Matrix_array", cB);
	_plainRowTimes(X->Ra_mats[0][i], X->Ra_mats[1], X->Na_cols[0], cB, t);
	_plainRowTimes(t, X->Ra_mats[2], cB, X->Na_cols[2], X->Ra_result[i]);
	delete[] t;
	return 0;
}

int thr_mult3Matrix_arraySSE_AB_C(int, void* Vp_shared, void* Vp_item, void*) {
	MatrixJobArgs* X  = (MatrixJobArgs*)Vp_shared;
	int32_t        i  = *(int32_t*)Vp_item;
	uint32_t       cA = X->Na_cols[0], cB = X->Na_cols[1], cC = X->Na_cols[2];
	double *       a = X->Ra_mats[0][i], **B = X->Ra_mats[1], **C = X->Ra_mats[2], *r = X->Ra_result[i];
	double*        t  = _alignedZero("thr_mult3Matrix_arraySSE_AB_C", cB);
	for (uint32_t j = 0; j < cA; j++) sseLane::axpy(t, B[j], a[j], cB);
	if (cC == 1) {
		// A single column: a plain sum down C.
		double s = 0.0;
		for (uint32_t j = 0; j < cB; j++) s += t[j] * C[j][0];
		r[0] += s;
	} else
		for (uint32_t j = 0; j < cB; j++) sseLane::axpy(r, C[j], t[j], cC);
	free(t);
	return 0;
}

int thr_multMM_arraySSE(int, void* Vp_shared, void* Vp_item, void*) {
	MatrixJobArgs* X = (MatrixJobArgs*)Vp_shared;
	uint32_t       i = (uint32_t)*(int32_t*)Vp_item;
	_sseMpMrows(X->Ra_mats[0], X->Na_cols[0], X->Ra_mats[1], X->Na_cols[1], X->Ra_result, i, i + 1);
	return 0;
}

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

double** sseThrRowMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	if (_singleThread()) return sseMpM(A, rA, cA, B, rB, cB);
	if (cA != rB) halt("sseThrRowMM", SYST_INVL_DIM, cA, rB);
	double** R = _sseEmptyMatrix(rA, cB);
	_runProduct("sseThrRowMM", thr_multMM_arraySSE_equal, forAllRow_array_equal, R, 2, A, rA, cA, B, rB, cB);
	return R;
}

double** sseThrRowSS(double** S, uint32_t n, double** T, uint32_t m) {
	if (_singleThread()) return sseSpS(S, n, T, m);
	if (n != m) halt("sseThrRowSS", SYST_INVL_DIM, n, m);
	double** R = _sseEmptyMatrix(n, n);
	_runProduct("sseThrRowSS", thr_multSS_arraySSE_equal, forAllRow_array_equal, R, 2, S, n, n, T, m, m);
	return R;
}

double** sseThrRowMMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	if (!B)
		B = A, rB = rA, cB = cA;
	else if (cA != cB)
		halt("sseThrRowMMt", SYST_INVL_DIM, cA, cB);
	if (cWorker::getThreadCount() < 1) return A == B ? sseMMt(A, rA, cA) : sseMpMt(A, rA, cA, B, rB, cB);
	double** R = _sseEmptyMatrix(rA, rB);
	_runProduct("sseThrRowMMt", thr_multMMt_arraySSE_equal, forAllRow_array_equal, R, 2, A, rA, cA, B, rB, cB);
	return R;
}

double** multThrRowMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB) {
	if (cA != rB) halt("multThrRowMM", SYST_INVL_DIM, cA, rB);
	if (cWorker::getThreadCount() < 1) return multMM(A, rA, cA, B, rB, cB);
	double** R = _plainMatrix("multThrRowMM", rA, cB);
	_runProduct("multThrRowMM", thr_multMM_array, forAllRow_array, R, 2, A, rA, cA, B, rB, cB);
	return R;
}

// Shared body of the three-operand products.
static double** _thr3(const char* S_func, threadFunc H_job, double** R, double** A, uint32_t rA, uint32_t cA,
                      double** B, uint32_t rB, uint32_t cB, double** C, uint32_t rC, uint32_t cC, int B_export) {
	if (B_export) {
		exportMatrix("ma1", A, rA, cA);
		exportMatrix("ma2", B, rB, cB);
		exportMatrix("ma3", C, rC, cC);
	}
	if (cWorker::getThreadCount() < 1) {
		// No pool: the same job, row by row on this thread.
		double**      Ra_mats[3] = {A, B, C};
		uint32_t      Na_rows[3] = {rA, rB, rC}, Na_cols[3] = {cA, cB, cC};
		MatrixJobArgs X_args     = {R, 3, Ra_mats, Na_rows, Na_cols};
		for (int32_t i = 0; i < (int32_t)rA; i++) H_job(0, &X_args, &i, nullptr);
	} else
		_runProduct(S_func, H_job, forAllRow_array, R, 3, A, rA, cA, B, rB, cB, C, rC, cC);
	if (B_export) exportMatrix("maR", R, rA, cC);
	return R;
}

double** multMMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C, uint32_t rC,
                 uint32_t cC, int B_export) {
	_checkDim("multMMM", cA, rB);
	_checkDim("multMMM", cB, rC);
	double** R = _plainMatrix("multMMM", rA, cC);
	return _thr3("multMMM", thr_mult3Matrix_array, R, A, rA, cA, B, rB, cB, C, rC, cC, B_export);
}

double** mult3MatrixSSE(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C,
                        uint32_t rC, uint32_t cC, int B_export) {
	_checkDim("mult3MatrixSSE", cA, rB);
	_checkDim("mult3MatrixSSE", cB, rC);
	double** R = _sseEmptyMatrix(rA, cC);
	return _thr3("mult3MatrixSSE", thr_mult3Matrix_array, R, A, rA, cA, B, rB, cB, C, rC, cC, B_export);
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
	return _thr3("mult3MatrixSSE2", thr_mult3Matrix_arraySSE_AB_C, R, A, rA, cA, B, rB, cB, C, rC, cC, 0);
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
	double*  t = _plainRow("_mult3Matrix", cB);
	for (uint32_t i = 0; i < rA; i++) {
		_plainRowTimes(A[i], B, rB, cB, t);
		_plainRowTimes(t, C, rC, cC, R[i]);
	}
	delete[] t;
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
