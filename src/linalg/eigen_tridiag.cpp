// Blocked Householder reduction to tridiagonal form and the blocked
// back-transformation of the eigenvectors (see eigen_large.h).
//
// Reduction: step j forms the reflection of row j, with u_j = x - alpha e_1
// (x the row past the diagonal, alpha = -sign(x_1) |x|), tau_j = 2 / u'u and
// p_j = tau_j A u_j - (tau_j / 2)(p'u) u_j, so that H A H = A - u p' - p u'.
// Within a panel the trailing block is left as it was at the panel's start:
// row j is brought up to date from the panel's earlier (u, p) pairs before it
// gives its reflection, and A u_j is corrected by the same pairs.  After the
// panel the trailing block takes all of the panel's pairs at once, as one
// product on its upper triangle.  Only the upper triangle (cells c >= r) is
// read or kept up to date: the product A u reads each upper row once, for its
// own cell of A u (a dot product) and for the cells of the rows below it (an
// axpy into a partial sum of its row chunk); the partial sums of the chunks
// are then added in chunk order.  The chunks are fixed, so the sums are too.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "dev/buffers.h"
#include "linalg/eigen_large.h"

tEigenBlock eigenBlock(size_t N, const char* S_func) {
	size_t  N_bytes = _checkedBytes(S_func, N, sizeof(double));
	double* Ra      = new (std::nothrow) double[N];
	if (!Ra) _haltRefused(S_func, N_bytes, "linalg/eigen", __LINE__);
	return tEigenBlock(Ra);
}

namespace {

// Square tiles of the copy into upper rows: a tile reads cells of the
// input's rows side by side and writes a run of each upper row.
const uint32_t N_COPY_TILE = 64;

} // namespace

cUpperRows::cUpperRows(double** S, uint32_t n, bool B_pool) : Ra_row(n) {
	std::vector<size_t> Na_at(n + 1, 0);
	auto                X_first = [](uint32_t r) { return r > N_GEMM_UPPER_SLACK ? r - N_GEMM_UPPER_SLACK : 0u; };
	for (uint32_t r = 0; r < n; r++) Na_at[r + 1] = Na_at[r] + (n - X_first(r));
	Ra_store = eigenBlock(Na_at[n], "EIGENDECOMPOSITION");
	// Row r's pointer stands X_first(r) cells before its storage, inside the
	// block (the rows before it are longer than that).
	for (uint32_t r = 0; r < n; r++) Ra_row[r] = Ra_store.get() + Na_at[r] - X_first(r);
	uint32_t N_tiles = (n + N_COPY_TILE - 1) / N_COPY_TILE;
	eigenForChunks(B_pool, N_tiles, 1, [&](uint32_t t0, uint32_t t1) {
		for (uint32_t t = t0; t < t1; t++) {
			uint32_t r0 = t * N_COPY_TILE, r1 = std::min(n, r0 + N_COPY_TILE);
			for (uint32_t r = r0; r < r1; r++) std::fill(Ra_row[r] + X_first(r), Ra_row[r] + r, 0.0);
			for (uint32_t c0 = r0; c0 < n; c0 += N_COPY_TILE) {
				uint32_t c1 = std::min(n, c0 + N_COPY_TILE);
				for (uint32_t c = c0; c < c1; c++) {
					const double* Rs = S[c];
					for (uint32_t r = r0; r < std::min(r1, c + 1); r++) Ra_row[r][c] = Rs[r];
				}
			}
		}
	});
}

namespace {

// Trailing rows below which a step's product with the block stays on the
// calling thread: a pool run costs about as much as 600 rows' product.
const uint32_t N_SYMV_POOL = 640;


// Rows per chunk of the product A u, each chunk with its own partial sums.
const uint32_t N_SYMV_CHUNK = 128;

struct cPanel {
	const EigenKernels& X;
	double**            A;
	uint32_t            n;
	double**            P; // p vectors of the panel's steps, full length
	uint32_t            j0;
	double*             Ra_part; // partial sums, one row of n per chunk
};

// y = A u over the trailing block [j+1, n) from its upper triangle.
void _symv(const cPanel& X_p, uint32_t j, double* y, bool B_pool) {
	uint32_t      N_len = X_p.n - j - 1, N_chunk = (N_len + N_SYMV_CHUNK - 1) / N_SYMV_CHUNK;
	const double* u     = X_p.A[j] + j + 1;
	double*       Ry    = y + j + 1;
	bool          B_par = B_pool && N_len >= N_SYMV_POOL;
	eigenForChunks(B_par, N_chunk, 1, [&](uint32_t q0, uint32_t q1) {
		for (uint32_t q = q0; q < q1; q++) {
			uint32_t i0 = q * N_SYMV_CHUNK, i1 = std::min(N_len, i0 + N_SYMV_CHUNK);
			double*  Rp = X_p.Ra_part + (size_t)q * X_p.n;
			memset(Rp + i0, 0, sizeof(double) * (N_len - i0));
			for (uint32_t i = i0; i < i1; i++) {
				const double* Rr = X_p.A[j + 1 + i] + j + 1;
				double        s  = eigenDotAxpy(X_p.X, Rr + i + 1, u + i + 1, u[i], Rp + i + 1, N_len - i - 1);
				Ry[i]            = Rr[i] * u[i] + s;
			}
		}
	});
	// The partial sums, on the calling thread: one more pool run per step
	// would cost more than these N_len^2 / 256 additions.
	for (uint32_t i = 0; i < N_len; i++)
		for (uint32_t q = 0; q <= i / N_SYMV_CHUNK; q++) Ry[i] += X_p.Ra_part[(size_t)q * X_p.n + i];
}

// Row j (cells j .. n-1) takes the updates of the panel steps before it.
void _catchUpRow(const cPanel& X_p, uint32_t j) {
	for (uint32_t q = X_p.j0; q < j; q++) {
		const double* u = X_p.A[q];
		const double* p = X_p.P[q - X_p.j0];
		eigenRank2(X_p.X, X_p.A[j] + j, u + j, p + j, u[j], p[j], X_p.n - j);
	}
}

// p of step j: y = A u over the trailing rows (as at the panel's start), the
// panel's earlier pairs taken off, then scaled and corrected.
void _formP(const cPanel& X_p, uint32_t j, double R_tau, double* y, bool B_pool) {
	uint32_t      n = X_p.n, N_len = n - j - 1;
	const double* u = X_p.A[j] + j + 1;
	_symv(X_p, j, y, B_pool);
	for (uint32_t q = X_p.j0; q < j; q++) {
		const double* uq = X_p.A[q] + j + 1;
		const double* pq = X_p.P[q - X_p.j0] + j + 1;
		double        s1 = eigenDot(X_p.X, pq, u, N_len), s2 = eigenDot(X_p.X, uq, u, N_len);
		eigenRank2(X_p.X, y + j + 1, pq, uq, s1, s2, N_len);
	}
	for (uint32_t l = j + 1; l < n; l++) y[l] *= R_tau;
	double K = (R_tau / 2.0) * eigenDot(X_p.X, y + j + 1, u, N_len);
	for (uint32_t l = j + 1; l < n; l++) y[l] -= K * X_p.A[j][l];
}

// Trailing block [t, n) -= U P' + P U' over the panel [j0, t).
void _trailingUpdate(const cPanel& X_p, uint32_t t, bool B_pool) {
	uint32_t n = X_p.n, m = n - t, N_b = t - X_p.j0;
	if (!m) return;
	// Left operand [u_q | p_q] by rows of the block; right operand [p_q; u_q].
	cRowMatrix             L(m, 2 * N_b);
	std::vector<const double*> Ra_right(2 * N_b);
	for (uint32_t q = 0; q < N_b; q++) {
		const double* u = X_p.A[X_p.j0 + q];
		const double* p = X_p.P[q];
		for (uint32_t r = 0; r < m; r++) {
			L[r][q]       = u[t + r];
			L[r][N_b + q] = p[t + r];
		}
		Ra_right[q]       = p + t;
		Ra_right[N_b + q] = u + t;
	}
	eigenGemm(X_p.X, m, m, 2 * N_b, GemmOperand{L.rows(), 0}, GemmOperand{Ra_right.data(), 0},
	          GemmTarget{X_p.A + t, t}, eGemmMode::SUB, true, B_pool);
}

} // namespace

void tridiagonaliseBlocked(const EigenKernels& X, double** A, uint32_t n, double* d, double* e, double* Ra_tau,
                           uint32_t N_panel, bool B_pool) {
	if (!N_panel) N_panel = 1;
	cRowMatrix            P(N_panel, n);
	cAlignedArray<double> Ra_part((size_t)((n + N_SYMV_CHUNK - 1) / N_SYMV_CHUNK) * n);
	cPanel                X_p{X, A, n, P.rows(), 0, Ra_part.data()};
	for (uint32_t j0 = 0; j0 + 1 < n; j0 += N_panel) {
		uint32_t t = std::min(n - 1, j0 + N_panel);
		X_p.j0     = j0;
		for (uint32_t j = j0; j < t; j++) {
			_catchUpRow(X_p, j);
			d[j]           = A[j][j];
			double R_alpha = householderVector(A, n, j);
			e[j]           = R_alpha;
			double* p      = P[j - j0];
			if (R_alpha == 0.0) {
				// Nothing to reflect: H_j = I and the pair (u, p) is zero.
				Ra_tau[j] = 0.0;
				memset(p, 0, sizeof(double) * n);
				continue;
			}
			Ra_tau[j] = -1.0 / (R_alpha * A[j][j + 1]);
			_formP(X_p, j, Ra_tau[j], p, B_pool);
		}
		_trailingUpdate(X_p, t, B_pool);
	}
	d[n - 1]      = A[n - 1][n - 1];
	e[n - 1]      = 0.0;
	Ra_tau[n - 1] = 0.0;
}

// ---------------------------------------------------------------------------
// Back-transformation.  The block [j0, j1) of reflections is
// H_j0 ... H_{j1-1} = I - V T V' (T upper triangular), so z H_{j1-1} ... H_j0
// = z - ((z V) T') V'.  Blocks run from the last to the first.

namespace {

// V (kb x m, the reflections of [j0, j0 + kb) over positions j0+1 .. n-1,
// zero before each one's start), its transpose, and T' (kb x kb).
void _blockFactors(const EigenKernels& X, double** A, const double* Ra_tau, uint32_t n, uint32_t j0, uint32_t kb,
                   cRowMatrix& V, cRowMatrix& Vt, cRowMatrix& Tt, bool B_pool) {
	uint32_t s = j0 + 1, m = n - s;
	for (uint32_t q = 0; q < kb; q++) {
		uint32_t j = j0 + q;
		for (uint32_t i = j + 1; i < n; i++) V[q][i - s] = A[j][i];
	}
	for (uint32_t i = 0; i < m; i++)
		for (uint32_t q = 0; q < kb; q++) Vt[i][q] = V[q][i];
	// T(0:q, q) = -tau_q T(0:q, 0:q) (V(:, 0:q)' v_q); T' keeps it by rows.
	// The products v_l' v_q (l < q, in G's row q) first, on the pool.
	cRowMatrix G(kb, kb);
	eigenForChunks(B_pool && (size_t)kb * m >= 262144, kb, 4, [&](uint32_t q0, uint32_t q1) {
		for (uint32_t q = q0; q < q1; q++)
			for (uint32_t l = 0; l < q; l++) G[q][l] = eigenDot(X, V[l], V[q], m);
	});
	for (uint32_t q = 0; q < kb; q++) {
		double R_tau = Ra_tau[j0 + q];
		Tt[q][q]     = R_tau;
		for (uint32_t l = 0; l < q; l++) {
			double R_s = 0.0;
			for (uint32_t c = l; c < q; c++) R_s += Tt[c][l] * G[q][c];
			Tt[q][l] = -R_tau * R_s;
		}
	}
}

} // namespace

void backTransformBlocked(const EigenKernels& X, double** A, const double* Ra_tau, uint32_t n, double** Z,
                          uint32_t N_wy, bool B_pool) {
	if (n < 2) return;
	if (!N_wy) N_wy = 1;
	uint32_t   N_refl = n - 1; // reflections 0 .. n-2
	cRowMatrix W(n, N_wy), Y(n, N_wy);
	for (uint32_t N_blk = (N_refl - 1) / N_wy + 1; N_blk-- > 0;) {
		uint32_t j0 = N_blk * N_wy, kb = std::min(N_wy, N_refl - j0), s = j0 + 1, m = n - s;
		cRowMatrix V(kb, m), Vt(m, kb), Tt(kb, kb);
		_blockFactors(X, A, Ra_tau, n, j0, kb, V, Vt, Tt, B_pool);
		// W = Z V, Y = W T', Z -= Y V' on the columns s .. n-1.
		eigenGemm(X, n, kb, m, GemmOperand{Z, s}, GemmOperand{Vt.rows(), 0}, GemmTarget{W.rows(), 0},
		          eGemmMode::SET, false, B_pool);
		eigenGemm(X, n, kb, kb, GemmOperand{W.rows(), 0}, GemmOperand{Tt.rows(), 0}, GemmTarget{Y.rows(), 0},
		          eGemmMode::SET, false, B_pool);
		eigenGemm(X, n, m, kb, GemmOperand{Y.rows(), 0}, GemmOperand{V.rows(), 0}, GemmTarget{Z, s}, eGemmMode::SUB,
		          false, B_pool);
	}
}

double householderVector(double** A, uint32_t n, uint32_t j) {
	double* Aj    = A[j];
	double  R_sig = 0.0;
	for (uint32_t k = j + 1; k < n; k++) R_sig += Aj[k] * Aj[k];
	double R_alpha = std::sqrt(R_sig);
	if (Aj[j + 1] > 0) R_alpha = -R_alpha;
	if (R_alpha != 0.0) Aj[j + 1] -= R_alpha;
	return R_alpha;
}
