// Further symmetric eigen solvers (see eigen_alt.h).
#include "linalg/eigen_alt.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dev/buffers.h"
#include "dev/memmgr.h"
#include "frame/common.h"
#include "frame/timer.h"
#include "linalg/decomp.h"
#include "linalg/eigen_large.h"
#include "linalg/matrix_export.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"
#include "utils/sort.h"

namespace {

const char* const S_UNIT = "linalg/eigen_alt";

// Pass limits per position of the QL passes.
const int N_PASSES_VEC    = 200;
const int N_PASSES_VALUES = 100;
const int N_PASSES_TQLI2  = 30;
// Steps of one power iteration.
const int N_POWER_STEPS = 100;
// Rotations between two progress lines of the Jacobi method.
const uint64_t N_JACOBI_REPORT = 1000;
// Milliseconds after which a stage counts as long: progress and stage times.
const double R_LONG_MSEC = 1000.0;
// A Lanczos beta at or below this times the largest |alpha| so far ends the
// iteration: the Krylov space is exhausted and the next vector would be 0/0.
const double R_LANCZOS_BREAKDOWN = 1e-14;

// ---------------------------------------------------------------------------
// Work arrays.

// Zero-filled aligned array of N doubles; a refusal halts with FAIL_MEMALLOC
// in S_func's name.
double* _newArray(const char* S_func, size_t N, int N_line) {
	size_t  N_bytes = _checkedBytes(S_func, N, sizeof(double));
	double* Ra      = (double*)_sseAlloc(S_func, N_bytes, S_UNIT, N_line);
	memset(Ra, 0, N_bytes);
	return Ra;
}

// Zero-filled aligned block of N_bytes; a refusal halts with
// FAIL_MEMALLOC_W_SYSMSG (with the system's reason) in S_func's name.
void* _newBlockSys(const char* S_func, size_t N_bytes, int N_line) {
	errno   = 0;
	void* P = aligned_alloc(SSE_ALIGN, sseBlockSize(N_bytes));
	if (!P) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)N_bytes, S_UNIT, N_line, strerror(errno ? errno : ENOMEM));
	memset(P, 0, sseBlockSize(N_bytes));
	return P;
}

double* _newArraySys(const char* S_func, size_t N, int N_line) {
	return (double*)_newBlockSys(S_func, _checkedBytes(S_func, N, sizeof(double)), N_line);
}

// Frees its array on scope exit.
struct cFreed {
	void* P;
	~cFreed() { free(P); }
};

// ---------------------------------------------------------------------------
// Backward Householder reduction.

// How a row's scale (sum of |a_k|) and its scaled copy are formed.
enum class eRowScale : int {
	SSE,      // the SSE2 array kernels (scaling by the reciprocal)
	PLAIN,    // fabs and division
	SIGNMASK, // the sign bit masked off, and division
};

double _absMasked(double x) {
	uint64_t N_bits;
	memcpy(&N_bits, &x, sizeof(N_bits));
	N_bits &= ~((uint64_t)1 << 63);
	memcpy(&x, &N_bits, sizeof(N_bits));
	return x;
}

double _rowScale(const double* a, uint32_t N, eRowScale X) {
	if (X == eRowScale::SSE) return sseSumAbs(a, N);
	double R_s = 0.0;
	for (uint32_t k = 0; k < N; k++) R_s += X == eRowScale::PLAIN ? std::fabs(a[k]) : _absMasked(a[k]);
	return R_s;
}

// a[k] /= scale for k < N; returns the sum of squares of the result.
double _scaleRow(double* a, uint32_t N, double R_scale, eRowScale X) {
	double R_h = 0.0;
	if (X == eRowScale::SSE) {
		sseScaleSS(a, 1.0 / R_scale, a, N, &R_h);
		return R_h;
	}
	for (uint32_t k = 0; k < N; k++) {
		a[k] /= R_scale;
		R_h += a[k] * a[k];
	}
	return R_h;
}

// Row i's reflection (i >= 2, scale != 0): e[i], and h (returned); A's row
// i left of the diagonal keeps the vector, column i above it u / h when
// B_accumulate, e[0 .. i-1] the work vector; the leading block is updated.
double _reflectRow(double** A, uint32_t i, double* e, double R_scale, eRowScale X, bool B_accumulate) {
	uint32_t l   = i - 1;
	double*  Ai  = A[i];
	double   h   = _scaleRow(Ai, i, R_scale, X);
	double   f   = Ai[l];
	double   g   = f > 0 ? -std::sqrt(h) : std::sqrt(h);
	e[i]         = R_scale * g;
	h           -= f * g;
	Ai[l]        = f - g;
	f            = 0.0;
	for (uint32_t j = 0; j <= l; j++) {
		if (B_accumulate) A[j][i] = Ai[j] / h;
		g = 0.0;
		for (uint32_t k = 0; k <= j; k++) g += A[j][k] * Ai[k];
		for (uint32_t k = j + 1; k <= l; k++) g += A[k][j] * Ai[k];
		e[j] = g / h;
		f += e[j] * Ai[j];
	}
	double hh = f / (h + h);
	for (uint32_t j = 0; j <= l; j++) {
		f    = Ai[j];
		e[j] = g = e[j] - hh * f;
		for (uint32_t k = 0; k <= j; k++) A[j][k] -= (f * e[k] + g * Ai[k]);
	}
	return h;
}

// A becomes Q from the reflections kept by the reduction; d the diagonal.
void _accumulate(double** A, uint32_t n, double* d) {
	for (uint32_t i = 0; i < n; i++) {
		if (d[i] != 0.0) {
			for (uint32_t j = 0; j < i; j++) {
				double g = 0.0;
				for (uint32_t k = 0; k < i; k++) g += A[i][k] * A[k][j];
				for (uint32_t k = 0; k < i; k++) A[k][j] -= g * A[k][i];
			}
		}
		d[i]    = A[i][i];
		A[i][i] = 1.0;
		for (uint32_t j = 0; j < i; j++) A[j][i] = A[i][j] = 0.0;
	}
}

// All scalars are local: two reductions may run at once.
void _tred2(double** A, uint32_t n, double* d, double* e, eRowScale X, bool B_accumulate) {
	if (n == 0) return;
	for (uint32_t i = n - 1; i >= 1; i--) {
		double h = 0.0;
		if (i > 1) {
			double R_scale = _rowScale(A[i], i, X);
			if (R_scale == 0.0)
				e[i] = A[i][i - 1];
			else
				h = _reflectRow(A, i, e, R_scale, X, B_accumulate);
		} else
			e[i] = A[i][0];
		d[i] = h;
	}
	d[0] = e[0] = 0.0;
	if (B_accumulate)
		_accumulate(A, n, d);
	else
		for (uint32_t i = 0; i < n; i++) d[i] = A[i][i];
}

// ---------------------------------------------------------------------------
// Implicit QL.

// How a sweep turns: the two branches of EIGENDECOMPOSITION's sweep, or the
// hypotenuse without overflow followed by s = f / r, c = g / r.
enum class eRotation : int { BRANCHES, HYPOT };
// What a sweep does when a new e[i+1] is exactly 0.
enum class eZeroRotation : int {
	NONE,    // no test
	CLOSE,   // d[i+1] -= p, e[m] = 0, the sweep ends, the closing update follows
	RESTART, // d[i+1] -= p, e[m] = 0, back to the split search without it
};

struct QlForm {
	int           N_passes;
	eRotation     X_rotation;
	eZeroRotation X_zero;
};

// sqrt(a^2 + b^2) as |a| sqrt(1 + (b/a)^2) for the larger |a|.
double _hypot(double a, double b) {
	double R_a = std::fabs(a), R_b = std::fabs(b);
	if (R_a > R_b) return R_a * std::sqrt(1.0 + (R_b / R_a) * (R_b / R_a));
	return R_b == 0.0 ? 0.0 : R_b * std::sqrt(1.0 + (R_a / R_b) * (R_a / R_b));
}

// Smallest m >= l with |e_m| + dd == dd (dd = |d_m| + |d_m+1|), else n-1.
uint32_t _split(const double* d, const double* e, uint32_t l, uint32_t n) {
	uint32_t m = l;
	for (; m + 1 < n; m++) {
		double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
		if (std::fabs(e[m]) + dd == dd) break;
	}
	return m;
}

// One sweep from m-1 down to l; X_turn(i, c, s) applies each rotation to
// the vectors.
template <typename F>
void _sweep(double* d, double* e, uint32_t l, uint32_t m, const QlForm& X, F& X_turn) {
	double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
	double r = X.X_rotation == eRotation::HYPOT ? _hypot(g, 1.0) : std::sqrt(g * g + 1.0);
	g        = d[m] - d[l] + e[l] / (g >= 0 ? g + r : g - r);
	double s = 1.0, c = 1.0, p = 0.0;
	for (int64_t i = (int64_t)m - 1; i >= (int64_t)l; i--) {
		double f = s * e[i], b = c * e[i];
		if (X.X_rotation == eRotation::HYPOT) {
			r        = _hypot(f, g);
			e[i + 1] = r;
			if (r != 0.0) {
				s = f / r;
				c = g / r;
			}
		} else
			e[i + 1] = qlRotation(f, g, c, s);
		if (X.X_zero != eZeroRotation::NONE && e[i + 1] == 0.0) {
			d[i + 1] -= p;
			e[m] = 0.0;
			if (X.X_zero == eZeroRotation::RESTART) return;
			break;
		}
		g        = d[i + 1] - p;
		r        = (d[i] - g) * s + 2.0 * c * b;
		p        = s * r;
		d[i + 1] = g + p;
		g        = c * r - b;
		X_turn((uint32_t)i, c, s);
	}
	d[l] -= p;
	e[l] = g;
	e[m] = 0.0;
}

// QL on the forward layout; false when a position needs one pass more than
// the limit (d, e and the vectors as that pass left them).
template <typename F>
bool _ql(double* d, double* e, uint32_t n, const QlForm& X, F X_turn) {
	for (uint32_t l = 0; l + 1 < n; l++) {
		for (int N_pass = 0;;) {
			uint32_t m = _split(d, e, l, n);
			if (m == l) break;
			if (N_pass == X.N_passes) return false;
			N_pass++;
			_sweep(d, e, l, m, X, X_turn);
		}
	}
	return true;
}

// Backward layout to forward: e[i-1] = e[i], e[n-1] = 0.
void _moveDown(double* e, uint32_t n) {
	if (n == 0) return;
	for (uint32_t i = 1; i < n; i++) e[i - 1] = e[i];
	e[n - 1] = 0.0;
}

struct cNoTurn {
	void operator()(uint32_t, double, double) const {}
};

// Rows i and i+1 of Z over all n cells.
struct cRowTurn {
	double** Z;
	uint32_t n;
	void operator()(uint32_t i, double c, double s) const {
		double *Zi = Z[i], *Zn = Z[i + 1];
		for (uint32_t k = 0; k < n; k++) {
			double t = Zn[k];
			Zn[k]    = s * Zi[k] + c * t;
			Zi[k]    = c * Zi[k] - s * t;
		}
	}
};

// Columns i and i+1 of Z over all n rows.
struct cColTurn {
	double** Z;
	uint32_t n;
	void operator()(uint32_t i, double c, double s) const {
		for (uint32_t k = 0; k < n; k++) {
			double f    = Z[k][i + 1];
			Z[k][i + 1] = s * Z[k][i] + c * f;
			Z[k][i]     = c * Z[k][i] - s * f;
		}
	}
};

// |x| <= max|d, e| * 2^-52 becomes 0, on d and e.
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

int _tqliColumns(double* d, double* e, uint32_t n, double** Z) {
	_moveDown(e, n);
	bool B_ok = _ql(d, e, n, QlForm{N_PASSES_VEC, eRotation::BRANCHES, eZeroRotation::NONE}, cColTurn{Z, n});
	return B_ok ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Forward reduction and its accumulation.

// Step j of the forward reduction once row j holds u_j (alpha != 0): p
// into p[j+1 .. n-1], then the rank-2 update of the trailing upper triangle.
void _forwardStep(double** A, uint32_t n, uint32_t j, double R_alpha, double* p) {
	const double* u      = A[j];
	double        R_beta = -1.0 / (R_alpha * u[j + 1]);
	for (uint32_t l = j + 1; l < n; l++) {
		double R_s = 0.0;
		for (uint32_t k = l; k < n; k++) R_s += A[l][k] * u[k];
		for (uint32_t k = j + 1; k < l; k++) R_s += A[k][l] * u[k];
		p[l] = R_beta * R_s;
	}
	double R_pu = 0.0;
	for (uint32_t l = j + 1; l < n; l++) R_pu += p[l] * u[l];
	double K = (R_beta / 2.0) * R_pu;
	for (uint32_t l = j + 1; l < n; l++) p[l] -= K * u[l];
	for (uint32_t r = j + 1; r < n; r++)
		for (uint32_t c = r; c < n; c++) A[r][c] -= u[r] * p[c] + p[r] * u[c];
}

// Z (zero-filled n x n) becomes the transpose of the product of the
// reflections kept in A's rows by trdg (alpha_j in e[j]): one row per
// tridiagonal position.
void _forwardAccumulate(double** A, const double* e, uint32_t n, double** Z) {
	for (uint32_t j = n - 1; j-- > 0;) {
		uint32_t      t   = j + 1;
		const double* u   = A[j];
		double        R_a = e[j];
		Z[t][t]           = 1.0;
		if (u[t] == 0.0) continue;
		Z[t][t] = 1.0 + u[t] / R_a;
		for (uint32_t c = t + 1; c < n; c++) Z[t][c] = u[c] / R_a;
		for (uint32_t r = t + 1; r < n; r++) {
			double R_s = 0.0;
			for (uint32_t c = t + 1; c < n; c++) R_s += Z[r][c] * u[c];
			Z[r][t]  = R_s / R_a;
			double f = R_s / (R_a * u[t]);
			for (uint32_t c = t + 1; c < n; c++) Z[r][c] += f * u[c];
		}
	}
	if (n) Z[0][0] = 1.0;
}

// Logs the time of a stage of eigenDecomp2 and restarts the clock.
void _stageTime(cTimer& X_timer, const char* S_stage) {
	logVerbose(1, "eigenDecomp2", "%s %s\n", S_stage, X_timer.getReadable());
	X_timer.start();
}

} // namespace

// ---------------------------------------------------------------------------
// Reductions.

void trdg(double** A, uint32_t n, double* d, double* e) {
	if (n == 0) return;
	cTimer  X_timer;
	double* p = _newArray("trdg", n, __LINE__);
	cFreed  X_p{p};
	for (uint32_t j = 0; j + 1 < n; j++) {
		if (X_timer.get() > R_LONG_MSEC) {
			logPrint(0, "trdg", "Tridiagonalization [dim %d]...%g%% over\r", (int)n, 100.0 * j / (n - 1));
			X_timer.start();
		}
		d[j]           = A[j][j];
		double R_alpha = householderVector(A, n, j);
		e[j]           = R_alpha;
		if (R_alpha != 0.0) _forwardStep(A, n, j, R_alpha, p);
	}
	d[n - 1] = A[n - 1][n - 1];
	e[n - 1] = 0.0;
}

void tred2SSE(double** A, uint32_t n, double* d, double* e) { _tred2(A, n, d, e, eRowScale::SSE, true); }
void tred2Plain(double** A, uint32_t n, double* d, double* e) { _tred2(A, n, d, e, eRowScale::PLAIN, true); }
void tred2Abs(double** A, uint32_t n, double* d, double* e) { _tred2(A, n, d, e, eRowScale::SIGNMASK, true); }
void tred2Static(uint32_t n, double** A, double* d, double* e) { _tred2(A, n, d, e, eRowScale::PLAIN, false); }

// ---------------------------------------------------------------------------
// QL passes.

bool tqliTrdg(double** Z, double* d, double* e, uint32_t n, bool B_clamp, bool B_noVectors) {
	_clean(d, e, n);
	QlForm X{N_PASSES_VEC, eRotation::BRANCHES, eZeroRotation::CLOSE};
	bool   B_ok = Z && !B_noVectors ? _ql(d, e, n, X, cRowTurn{Z, n}) : _ql(d, e, n, X, cNoTurn{});
	if (!B_ok) return true;
	double R_max = 0.0;
	for (uint32_t k = 0; k < n; k++) R_max = std::max(R_max, std::fabs(d[k]));
	if (R_max == 0.0) return false;
	double R_t = rankTolerance(R_max, n);
	for (uint32_t k = 0; k < n; k++)
		if (std::fabs(d[k]) < R_t || (B_clamp && d[k] < 0)) d[k] = 0.0;
	return false;
}

int tqliVec(double* d, double* e, uint32_t n, double** Z) { return _tqliColumns(d, e, n, Z); }

int tqliVec(double* d, double* e, uint32_t n, cRowMatrix& Z) { return _tqliColumns(d, e, n, Z.rows()); }

int tqliValues(uint32_t n, double* d, double* e) {
	_moveDown(e, n);
	if (!_ql(d, e, n, QlForm{N_PASSES_VALUES, eRotation::HYPOT, eZeroRotation::RESTART}, cNoTurn{})) return 1;
	stableSort(d, n, sizeof(double), cmpRealAbsDesc);
	return 0;
}

bool tqli2(double* d, double* e, uint32_t n, double** Z, bool B_withVectors) {
	QlForm X{N_PASSES_TQLI2, eRotation::BRANCHES, eZeroRotation::NONE};
	bool   B_ok = B_withVectors ? _ql(d, e, n, X, cColTurn{Z, n}) : _ql(d, e, n, X, cNoTurn{});
	if (!B_ok) {
		double* Ra_d[1] = {d};
		double* Ra_e[1] = {e};
		exportMatrix("d.tqli2", Ra_d, 1, n);
		exportMatrix("e.tqli2", Ra_e, 1, n);
		haltMsg("tqli2", "Too many iterations in tqli()\n");
	}
	return true;
}

// ---------------------------------------------------------------------------
// Composite solvers.

double* eigen(double** A, uint32_t n, bool* Bp_failed) {
	double* d = _newArray("eigen", (size_t)n + 1, __LINE__);
	double* e = _newArray("eigen", (size_t)n + 1, __LINE__);
	tred2Abs(A, n, d, e);
	int N_limit = tqliValues(n, d, e);
	if (Bp_failed) *Bp_failed = N_limit != 0;
	free(e);
	return d;
}

double* eigenDecomp(double** A, uint32_t n, bool* Bp_failed, double*** Rp_vecs, bool B_rows, bool B_clamp) {
	double* d = _newArray("eigenDecomp", (size_t)n + 1, __LINE__);
	double* e = _newArray("eigenDecomp", (size_t)n + 1, __LINE__);
	cFreed  X_e{e};
	cRowMatrix Z = cRowMatrix::adopt(_sseMatrix(n, n, A), n, n);
	tred2SSE(Z.rows(), n, d, e);
	int N_limit = tqliVec(d, e, n, Z);
	if (Bp_failed) *Bp_failed = N_limit != 0;
	RealSort* Xa = (RealSort*)_newBlockSys("eigenDecomp", _checkedBytes("eigenDecomp", n, sizeof(RealSort)), __LINE__);
	cFreed    X_rec{Xa};
	for (uint32_t k = 0; k < n; k++) {
		Xa[k].N_idx = (int32_t)k;
		Xa[k].R_val = B_clamp ? std::max(d[k], 0.0) : d[k];
	}
	stableSort(Xa, n, sizeof(RealSort), cmpRealSortAbsDesc);
	for (uint32_t k = 0; k < n; k++) d[k] = Xa[k].R_val;
	if (Rp_vecs) {
		double** V = _sseEmptyMatrix(n, n);
		for (uint32_t k = 0; k < n; k++) {
			uint32_t N_col = (uint32_t)Xa[k].N_idx;
			for (uint32_t i = 0; i < n; i++) (B_rows ? V[k][i] : V[i][k]) = Z[i][N_col];
		}
		*Rp_vecs = V;
	}
	return d;
}

double** eigenInvMatrix(double** A, uint32_t n) {
	double** V = nullptr;
	bool     B_failed;
	double*  Ra_l = eigenDecomp(A, n, &B_failed, &V, false, true);
	cFreed   X_l{Ra_l};
	cRowMatrix X_v = cRowMatrix::adopt(V, n, n);
	sseSqrt(Ra_l, n);
	double** R     = _sseEmptyMatrix(n, n);
	double*  Ra_x  = _newArray("eigenInvMatrix", n, __LINE__);
	cFreed   X_x{Ra_x};
	for (uint32_t i = 0; i < n; i++) {
		sseMulTo(V[i], Ra_l, Ra_x, n);
		for (uint32_t j = 0; j < n; j++) R[i][j] = sseDot(Ra_x, n, V[j]);
	}
	return R;
}

double* eigenDecomp2(double** A, uint32_t n, bool* Bp_failed, double*** Rp_vecs, bool B_transpose, bool B_clamp) {
	if (Bp_failed) *Bp_failed = false;
	if (Rp_vecs) *Rp_vecs = nullptr;
	if (n == 0) return nullptr;
	double* d = _newArray("eigenDecomp2", (size_t)n + 1, __LINE__);
	double* e = _newArray("eigenDecomp2", (size_t)n + 1, __LINE__);
	cFreed  X_e{e};
	cTimer  X_timer;
	double** Z = nullptr;
	{
		cRowMatrix C = cRowMatrix::adopt(_sseMatrix(n, n, A), n, n);
		trdg(C.rows(), n, d, e);
		bool B_timed = X_timer.get() > R_LONG_MSEC;
		if (B_timed) _stageTime(X_timer, "TRDG");
		if (Rp_vecs) {
			Z = _sseEmptyMatrix(n, n);
			_forwardAccumulate(C.rows(), e, n, Z);
			if (B_timed) _stageTime(X_timer, "EVCM");
		}
		bool B_limit = tqliTrdg(Z, d, e, n, B_clamp, Z == nullptr);
		if (Bp_failed) *Bp_failed = B_limit;
		// Without an eigenvector output there is nothing to transpose.
		if (Z && B_transpose) transposeSelf(Z, n, n);
		if (B_timed) _stageTime(X_timer, "EVEX");
	}
	if (Rp_vecs) *Rp_vecs = Z;
	return d;
}

double** eigenInvSymMatrix(double** V, double* Ra_lambda, uint32_t n) {
	double R_max = 0.0;
	for (uint32_t k = 0; k < n; k++) R_max = std::max(R_max, Ra_lambda[k]);
	// At or below t (not only below): with no positive value t is 0, and a
	// zero value must not become 1/0.
	double R_t = rankTolerance(R_max, n);
	for (uint32_t k = 0; k < n; k++) Ra_lambda[k] = Ra_lambda[k] <= R_t ? 0.0 : 1.0 / Ra_lambda[k];
	double** R    = _sseEmptyMatrix(n, n);
	double*  Ra_x = _newArray("eigenInvSymMatrix", n, __LINE__);
	cFreed   X_x{Ra_x};
	for (uint32_t i = 0; i < n; i++) {
		sseMulTo(V[i], Ra_lambda, Ra_x, n);
		for (uint32_t j = 0; j <= i; j++) R[i][j] = sseDot(Ra_x, n, V[j]);
	}
	return R;
}

// ---------------------------------------------------------------------------
// Jacobi rotations.

namespace {

// Copies of the pivot columns, reused while a pivot index stays.
struct cPivotCopies {
	double*  Ra_p;
	double*  Ra_q;
	int64_t  N_p     = -1;
	int64_t  N_q     = -1;
	uint64_t N_reuseP = 0;
	uint64_t N_reuseQ = 0;
};

void _takeColumn(double** A, uint32_t n, uint32_t N_col, int64_t& N_held, double* Ra_copy, uint64_t& N_reuse) {
	if (N_held == (int64_t)N_col) {
		N_reuse++;
		return;
	}
	for (uint32_t r = 0; r < n; r++) Ra_copy[r] = A[r][N_col];
	N_held = N_col;
}

// Largest |A[p][q]|, q < p, rows in order; a later cell wins only when
// strictly larger.
double _largestOff(double** A, uint32_t n, uint32_t& p, uint32_t& q) {
	double R_max = 0.0;
	p = 1, q = 0;
	for (uint32_t i = 1; i < n; i++)
		for (uint32_t j = 0; j < i; j++)
			if (std::fabs(A[i][j]) > R_max) {
				R_max = std::fabs(A[i][j]);
				p     = i;
				q     = j;
			}
	return R_max;
}

// The rotation that zeroes A[p][q] (not 0), on A and the column copies.
void _rotate(double** A, uint32_t n, uint32_t p, uint32_t q, cPivotCopies& X) {
	double R_pq = A[p][q], R_pp = A[p][p], R_qq = A[q][q];
	double R_mu = (R_qq - R_pp) / 2.0;
	double R_w  = -R_pq / std::sqrt(R_pq * R_pq + R_mu * R_mu);
	if (R_mu < 0) R_w = -R_w;
	double R_s  = R_w / std::sqrt(2.0 * (1.0 + std::sqrt(1.0 - R_w * R_w)));
	double R_s2 = R_s * R_s;
	double R_c  = std::sqrt(1.0 - R_s2), R_c2 = R_c * R_c;
	double* cp  = X.Ra_p;
	double* cq  = X.Ra_q;
	for (uint32_t r = 0; r < n; r++) {
		if (r == p || r == q) continue;
		double R_newP = cq[r] * R_s + cp[r] * R_c;
		double R_newQ = cq[r] * R_c - cp[r] * R_s;
		A[p][r] = A[r][p] = cp[r] = R_newP;
		A[q][r] = A[r][q] = cq[r] = R_newQ;
	}
	A[p][p] = cp[p] = R_pq * R_w + R_qq * R_s2 + R_pp * R_c2;
	A[q][q] = cq[q] = R_qq * R_c2 + R_pp * R_s2 - R_w * R_pq;
	A[p][q] = A[q][p] = cp[q] = cq[p] = 0.0;
}

} // namespace

int jcbi(double** A, double** Rp_values, uint32_t n, double R_tol, uint32_t N_maxRot) {
	cPivotCopies X;
	X.Ra_p = _newArraySys("jcbi", n, __LINE__);
	X.Ra_q = _newArraySys("jcbi", n, __LINE__);
	cFreed X_p{X.Ra_p}, X_q{X.Ra_q};
	for (uint64_t N_rot = 1;; N_rot++) {
		uint32_t p, q;
		double   R_max = _largestOff(A, n, p, q);
		if (N_rot % N_JACOBI_REPORT == 0)
			logPrint(0, "jcbi", "%d loops recP/Q %d/%d, %g\r", (int)N_rot, (int)X.N_reuseP, (int)X.N_reuseQ, R_max);
		// A zero element is never rotated, whatever the tolerance: its
		// rotation would be -0/0.
		if (!(R_max > R_tol) || R_max == 0.0 || N_rot > N_maxRot) break;
		_takeColumn(A, n, p, X.N_p, X.Ra_p, X.N_reuseP);
		_takeColumn(A, n, q, X.N_q, X.Ra_q, X.N_reuseQ);
		_rotate(A, n, p, q, X);
	}
	double* Ra_d = _newArray("jcbi", n, __LINE__);
	for (uint32_t i = 0; i < n; i++) Ra_d[i] = A[i][i];
	*Rp_values = Ra_d;
	return 1;
}

// ---------------------------------------------------------------------------
// Power iteration and Lanczos.

namespace {

// y = A q, row by row.
void _product(double** A, uint32_t n, const double* q, double* y) {
	for (uint32_t j = 0; j < n; j++) y[j] = sseDot(A[j], n, q);
}

// The dominant eigenvalue of A by power iteration from q = 1; q ends as the
// last iterate.
double _powerValue(double** A, uint32_t n, double R_tol, double* q, double* y) {
	sseFill(q, n, 1.0);
	double R_lambda = 0.0;
	for (int N_step = 0; N_step < N_POWER_STEPS; N_step++) {
		_product(A, n, q, y);
		double R_s = 0.0;
		for (uint32_t j = 0; j < n; j++) R_s = std::max(R_s, std::fabs(y[j]));
		// A q = 0: q belongs to the eigenvalue 0 (and y / s would be 0/0).
		if (R_s == 0.0) return 0.0;
		double R_qq = sseDot(q, n);
		R_lambda    = sseDot(q, n, y) / R_qq;
		// Rounding may leave the difference slightly negative near convergence.
		double R_res    = sseDot(y, n) / R_qq - R_lambda * R_lambda;
		double R_spread = R_res > 0 ? std::sqrt(R_res) : 0.0;
		sseScaleTo(y, q, n, 1.0 / R_s);
		if (N_step > 0 && R_tol > R_spread) break;
	}
	return R_lambda;
}

// A -= (A q) q' row by row, q of unit length.
void _deflate(double** A, uint32_t n, const double* q) {
	for (uint32_t j = 0; j < n; j++) {
		double R_f = sseDot(A[j], n, q);
		for (uint32_t c = 0; c < n; c++) A[j][c] -= R_f * q[c];
	}
}

} // namespace

double* EVpower(double** A, uint32_t n, uint32_t N_k, double R_tol) {
	double* Ra_val = _newArray("EVpower", N_k, __LINE__);
	double* y      = _newArraySys("EVpower", n, __LINE__);
	double* q      = _newArray("EVpower", n, __LINE__);
	cFreed  X_y{y}, X_q{q};
	for (uint32_t v = 0; v < N_k; v++) {
		Ra_val[v]    = _powerValue(A, n, R_tol, q, y);
		double R_len = std::sqrt(sseDot(q, n));
		if (R_len == 0.0) continue;
		sseScaleTo(q, q, n, 1.0 / R_len);
		_deflate(A, n, q);
	}
	stableSort(Ra_val, N_k, sizeof(double), cmpRealAbsDesc);
	return Ra_val;
}

namespace {

// The Lanczos tridiagonal matrix: alpha_0 .. alpha_{k-1} and beta_1 ..
// beta_{k-1} (beta_0 = 0) in the backward layout; returns k, the steps made.
uint32_t _lanczos(double** A, uint32_t n, uint32_t m, double* Ra_alpha, double* Ra_beta) {
	double* v = _newArray("EVlanczos", n, __LINE__);
	double* u = _newArray("EVlanczos", n, __LINE__); // v_{k-1}
	double* w = _newArray("EVlanczos", n, __LINE__);
	cFreed  X_v{v}, X_u{u}, X_w{w};
	sseFill(v, n, 1.0 / std::sqrt((double)n));
	Ra_beta[0]           = 0.0;
	double   R_maxAlpha = 0.0;
	uint32_t k          = 0;
	while (k < m) {
		_product(A, n, v, w);
		sseAxpy(u, -Ra_beta[k], w, n);
		memcpy(u, v, sizeof(double) * n);
		Ra_alpha[k] = sseDot(w, n, v);
		sseAxpy(v, -Ra_alpha[k], w, n);
		double R_beta = std::sqrt(sseDot(w, n));
		Ra_beta[k + 1] = R_beta;
		R_maxAlpha     = std::max(R_maxAlpha, std::fabs(Ra_alpha[k]));
		k++;
		if (R_beta <= R_LANCZOS_BREAKDOWN * R_maxAlpha) break;
		sseScaleTo(w, v, n, 1.0 / R_beta);
	}
	return k;
}

} // namespace

double* EVlanczos(double** A, uint32_t n, uint32_t m, uint32_t* Np_count, int32_t N_maxCount, double R_tol) {
	uint32_t N_room = N_maxCount < 0 ? n : (uint32_t)N_maxCount;
	double*  Ra_out = _newArray("EVlanczos", N_room, __LINE__);
	*Np_count       = 0;
	if (n == 0 || m == 0) return Ra_out;
	double* Ra_alpha = _newArray("EVlanczos", m, __LINE__);
	double* Ra_beta  = _newArray("EVlanczos", (size_t)m + 1, __LINE__);
	cFreed  X_a{Ra_alpha}, X_b{Ra_beta};
	uint32_t k = _lanczos(A, n, m, Ra_alpha, Ra_beta);
	tqliValues(k, Ra_alpha, Ra_beta);
	std::string S_list;
	bool        B_inRun = false;
	for (uint32_t i = 0; i + 1 < k && *Np_count < N_room; i++) {
		bool B_close = std::fabs(Ra_alpha[i] - Ra_alpha[i + 1]) < R_tol;
		if (B_close && !B_inRun) {
			Ra_out[(*Np_count)++] = Ra_alpha[i];
			S_list += strFormat("%g ", Ra_alpha[i]);
		}
		B_inRun = B_close;
	}
	if (!S_list.empty()) logPrint(0, "EVlanczos", "%s\n", S_list.c_str());
	return Ra_out;
}
