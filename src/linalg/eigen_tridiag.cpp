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
//
// A panel's steps run as one pool run (cStepTeam below) rather than one pool
// run per step: at the orders of a few thousand a step's parallel pieces take
// some microseconds each, less than a pool run costs.
#include <emmintrin.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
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


// Rows per chunk of the product A u, each chunk with its own partial sums.
const uint32_t N_SYMV_CHUNK = 128;


// ---------------------------------------------------------------------------
// The steps of a panel on the pool.  The first thread of a pool run leads: it
// runs the steps' serial parts and publishes each parallel piece as a phase
// of chunks; every thread of the run, the leader too, takes chunks of the
// phase under way, and between phases the others wait, spinning briefly and
// then yielding their core.  A chunk computes the same cells by the same
// operations whichever thread takes it, so the result does not depend on the
// threads.  No thread is waited for by name: a thread that starts late joins
// the phase under way, and the leader alone gets through every phase.
//
// A phase lives on the leader's stack while it runs.  A helper counts itself
// in (N_inside) before it looks at the phase under way and out when it has no
// chunk left to take; the leader, once every chunk is done, withdraws the
// phase and waits for the count to fall to 0 before the phase goes.

class cStepTeam {
public:
	// X_lead(team) on one thread of a pool run, the run's other threads
	// helping with its phases, when B_pool and a pool is usable; else on the
	// calling thread, every phase inline.
	template <typename F>
	static void run(bool B_pool, F&& X_lead) {
		cStepTeam X_team;
		if (!eigenPoolUsable(B_pool) || parallelSlots() < 2) {
			X_lead(X_team);
			return;
		}
		X_team.B_active = true;
		parallelRanges((uint32_t)parallelSlots(), 1, [&](uint32_t, uint32_t, int) {
			if (!X_team.B_led.exchange(true)) {
				X_lead(X_team);
				X_team.B_end.store(true, std::memory_order_release);
			} else
				X_team._help();
		});
	}

	// X_chunk(c) for every c in [0, N_chunks): as a phase of the team when it
	// is active and B_worth, else in order here.  Returns when all are done.
	template <typename F>
	void chunks(bool B_worth, uint32_t N_chunks, F&& X_chunk) {
		if (!B_active || !B_worth || N_chunks < 2) {
			for (uint32_t c = 0; c < N_chunks; c++) X_chunk(c);
			return;
		}
		typedef std::remove_reference_t<F> tFn;
		Phase X{&X_chunk, [](void* Vp_fn, uint32_t c) { (*(tFn*)Vp_fn)(c); }, N_chunks,
		        N_serial.load(std::memory_order_relaxed) + 1};
		Xp_cur.store(&X);
		N_serial.store(X.N_serial);
		_take(X);
		_waitUntil([&] { return X.N_done.load(std::memory_order_acquire) == N_chunks; });
		Xp_cur.store(nullptr);
		_waitUntil([&] { return N_inside.load() == 0; });
	}

private:
	struct Phase {
		Phase(void* Vp_fn, void (*X_call)(void*, uint32_t), uint32_t N_chunks, uint64_t N_serial)
		    : Vp_fn(Vp_fn), X_call(X_call), N_chunks(N_chunks), N_serial(N_serial) {}
		void*                 Vp_fn;
		void                  (*X_call)(void*, uint32_t);
		uint32_t              N_chunks;
		uint64_t              N_serial;
		std::atomic<uint32_t> N_next{0};
		std::atomic<uint32_t> N_done{0};
	};

	// Spins this many pauses before it yields the core between checks.
	static const int N_SPIN = 2048;

	template <typename P>
	static void _waitUntil(P X_ready) {
		for (int k = 0; !X_ready(); k++)
			if (k < N_SPIN)
				_mm_pause();
			else
				sched_yield();
	}

	void _take(Phase& X) {
		for (;;) {
			uint32_t c = X.N_next.fetch_add(1, std::memory_order_relaxed);
			if (c >= X.N_chunks) return;
			X.X_call(X.Vp_fn, c);
			X.N_done.fetch_add(1, std::memory_order_release);
		}
	}

	void _help() {
		uint64_t N_seen = 0;
		for (;;) {
			_waitUntil([&] { return B_end.load(std::memory_order_acquire) || N_serial.load() != N_seen; });
			if (B_end.load(std::memory_order_acquire)) return;
			uint64_t N_now = N_serial.load();
			N_inside.fetch_add(1);
			Phase* Xp = Xp_cur.load();
			if (Xp) {
				N_seen = Xp->N_serial;
				_take(*Xp);
			} else
				N_seen = N_now; // that phase is over already
			N_inside.fetch_sub(1);
		}
	}

	bool                  B_active = false;
	std::atomic<Phase*>   Xp_cur{nullptr};
	std::atomic<uint64_t> N_serial{0};
	std::atomic<int>      N_inside{0};
	std::atomic<bool>     B_end{false}, B_led{false};
};

// Trailing rows from which a step's pieces are run as phases of the team.
const uint32_t N_TEAM_ROWS = 256;
// Cells of a row update (panel steps times row cells) from which it is split
// into column chunks of N_UPDATE_COLS.
const size_t   N_UPDATE_TEAM = 32768;
const uint32_t N_UPDATE_COLS = 512;

struct cPanel {
	const EigenKernels& X;
	double**            A;
	uint32_t            n;
	double**            P; // p vectors of the panel's steps, full length
	uint32_t            j0;
	double*             Ra_part; // partial sums, one row of n per chunk
	double**            L;       // left operand of the trailing update, n rows of 2 N_panel
};

// Rows of a copy handed out per chunk, and the cells of a copy from which it
// goes to the pool.
const uint32_t N_COPY_ROWS = 256;
const size_t   N_COPY_POOL = (size_t)1 << 18;

// y = A u over the trailing block [j+1, n) from its upper triangle.
void _symv(cStepTeam& X_team, const cPanel& X_p, uint32_t j, double* y) {
	uint32_t      N_len = X_p.n - j - 1, N_chunk = (N_len + N_SYMV_CHUNK - 1) / N_SYMV_CHUNK;
	const double* u     = X_p.A[j] + j + 1;
	double*       Ry    = y + j + 1;
	bool          B_par = N_len >= N_TEAM_ROWS;
	X_team.chunks(B_par, N_chunk, [&](uint32_t q) {
		uint32_t i0 = q * N_SYMV_CHUNK, i1 = std::min(N_len, i0 + N_SYMV_CHUNK);
		double*  Rp = X_p.Ra_part + (size_t)q * X_p.n;
		memset(Rp + i0, 0, sizeof(double) * (N_len - i0));
		for (uint32_t i = i0; i < i1; i++) {
			const double* Rr = X_p.A[j + 1 + i] + j + 1;
			double        s  = eigenDotAxpy(X_p.X, Rr + i + 1, u + i + 1, u[i], Rp + i + 1, N_len - i - 1);
			Ry[i]            = Rr[i] * u[i] + s;
		}
	});
	// The partial sums, each cell's in chunk order.
	X_team.chunks(B_par, N_chunk, [&](uint32_t q) {
		uint32_t i0 = q * N_SYMV_CHUNK, i1 = std::min(N_len, i0 + N_SYMV_CHUNK);
		for (uint32_t i = i0; i < i1; i++)
			for (uint32_t r = 0; r <= i / N_SYMV_CHUNK; r++) Ry[i] += X_p.Ra_part[(size_t)r * X_p.n + i];
	});
}

// Runs X_cols(c0, c1) over the columns [0, N_len), in column chunks on the
// team when the update has N_steps x N_len cells worth it.
template <typename F>
void _byColumns(cStepTeam& X_team, uint32_t N_steps, uint32_t N_len, F X_cols) {
	uint32_t N_chunk = (N_len + N_UPDATE_COLS - 1) / N_UPDATE_COLS;
	X_team.chunks((size_t)N_steps * N_len >= N_UPDATE_TEAM, N_chunk, [&](uint32_t k) {
		uint32_t c0 = k * N_UPDATE_COLS;
		X_cols(c0, std::min(N_len, c0 + N_UPDATE_COLS));
	});
}

// Row j (cells j .. n-1) takes the updates of the panel steps before it.
void _catchUpRow(cStepTeam& X_team, const cPanel& X_p, uint32_t j) {
	double* Ra_row = X_p.A[j] + j;
	_byColumns(X_team, j - X_p.j0, X_p.n - j, [&](uint32_t c0, uint32_t c1) {
		for (uint32_t q = X_p.j0; q < j; q++) {
			const double* u = X_p.A[q];
			const double* p = X_p.P[q - X_p.j0];
			eigenRank2(X_p.X, Ra_row + c0, u + j + c0, p + j + c0, u[j], p[j], c1 - c0);
		}
	});
}

// p of step j: y = A u over the trailing rows (as at the panel's start), the
// panel's earlier pairs taken off, then scaled and corrected.
void _formP(cStepTeam& X_team, const cPanel& X_p, uint32_t j, double R_tau, double* y) {
	uint32_t      n = X_p.n, N_len = n - j - 1, N_prev = j - X_p.j0;
	const double* u = X_p.A[j] + j + 1;
	_symv(X_team, X_p, j, y);
	// The corrections' factors first: they read only the pairs and u.
	std::vector<double> Ra_s(2 * N_prev);
	for (uint32_t q = 0; q < N_prev; q++) {
		Ra_s[2 * q]     = eigenDot(X_p.X, X_p.P[q] + j + 1, u, N_len);
		Ra_s[2 * q + 1] = eigenDot(X_p.X, X_p.A[X_p.j0 + q] + j + 1, u, N_len);
	}
	double* Ry = y + j + 1;
	_byColumns(X_team, N_prev + 1, N_len, [&](uint32_t c0, uint32_t c1) {
		for (uint32_t q = 0; q < N_prev; q++)
			eigenRank2(X_p.X, Ry + c0, X_p.P[q] + j + 1 + c0, X_p.A[X_p.j0 + q] + j + 1 + c0, Ra_s[2 * q],
			           Ra_s[2 * q + 1], c1 - c0);
		for (uint32_t l = c0; l < c1; l++) Ry[l] *= R_tau;
	});
	double K = (R_tau / 2.0) * eigenDot(X_p.X, Ry, u, N_len);
	for (uint32_t l = j + 1; l < n; l++) y[l] -= K * X_p.A[j][l];
}

// Trailing block [t, n) -= U P' + P U' over the panel [j0, t).
void _trailingUpdate(const cPanel& X_p, uint32_t t, bool B_pool) {
	uint32_t n = X_p.n, m = n - t, N_b = t - X_p.j0;
	if (!m) return;
	// Left operand [u_q | p_q] by rows of the block; right operand [p_q; u_q].
	double**                   L = X_p.L;
	std::vector<const double*> Ra_right(2 * N_b);
	for (uint32_t q = 0; q < N_b; q++) {
		Ra_right[q]       = X_p.P[q] + t;
		Ra_right[N_b + q] = X_p.A[X_p.j0 + q] + t;
	}
	eigenForChunks(B_pool && (size_t)m * N_b >= N_COPY_POOL, m, N_COPY_ROWS, [&](uint32_t r0, uint32_t r1) {
		for (uint32_t q = 0; q < N_b; q++) {
			const double *u = Ra_right[N_b + q], *p = Ra_right[q];
			for (uint32_t r = r0; r < r1; r++) {
				L[r][q]       = u[r];
				L[r][N_b + q] = p[r];
			}
		}
	});
	eigenGemm(X_p.X, m, m, 2 * N_b, GemmOperand{L, 0}, GemmOperand{Ra_right.data(), 0}, GemmTarget{X_p.A + t, t},
	          eGemmMode::SUB, true, B_pool);
}

} // namespace

void tridiagonaliseBlocked(const EigenKernels& X, double** A, uint32_t n, double* d, double* e, double* Ra_tau,
                           uint32_t N_panel, bool B_pool) {
	if (!N_panel) N_panel = 1;
	cRowMatrix            P(N_panel, n), L(n, 2 * N_panel);
	cAlignedArray<double> Ra_part((size_t)((n + N_SYMV_CHUNK - 1) / N_SYMV_CHUNK) * n);
	cPanel                X_p{X, A, n, P.rows(), 0, Ra_part.data(), L.rows()};
	for (uint32_t j0 = 0; j0 + 1 < n; j0 += N_panel) {
		uint32_t t = std::min(n - 1, j0 + N_panel);
		X_p.j0     = j0;
		cStepTeam::run(B_pool && n - j0 - 1 >= N_TEAM_ROWS, [&](cStepTeam& X_team) {
			for (uint32_t j = j0; j < t; j++) {
				_catchUpRow(X_team, X_p, j);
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
				_formP(X_team, X_p, j, Ra_tau[j], p);
			}
		});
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
// zero before each one's start), its transpose, and T' (kb x kb).  V and Vt
// are rows of at least m and kb cells, kept from block to block.
void _blockFactors(const EigenKernels& X, double** A, const double* Ra_tau, uint32_t n, uint32_t j0, uint32_t kb,
                   cRowMatrix& V, cRowMatrix& Vt, cRowMatrix& Tt, bool B_pool) {
	uint32_t s = j0 + 1, m = n - s;
	// Both in one pass over column chunks: each chunk reads a run of every
	// reflection and writes whole rows of Vt.
	eigenForChunks(B_pool && (size_t)kb * m >= N_COPY_POOL, m, N_COPY_ROWS, [&](uint32_t c0, uint32_t c1) {
		for (uint32_t q = 0; q < kb; q++) {
			const double* Ra_u = A[j0 + q] + s;
			double*       Ra_v = V[q];
			for (uint32_t c = c0; c < c1; c++) Ra_v[c] = c < q ? 0.0 : Ra_u[c];
			for (uint32_t c = c0; c < c1; c++) Vt[c][q] = Ra_v[c];
		}
	});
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
	cRowMatrix W(n, N_wy), Y(n, N_wy), V(N_wy, N_refl), Vt(N_refl, N_wy);
	for (uint32_t N_blk = (N_refl - 1) / N_wy + 1; N_blk-- > 0;) {
		uint32_t j0 = N_blk * N_wy, kb = std::min(N_wy, N_refl - j0), s = j0 + 1, m = n - s;
		cRowMatrix Tt(kb, kb);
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
	if (R_sig < R_NEGLIGIBLE_TAIL_SQ) {
		// The reflection's factor, about 1 / alpha^2, would overflow; on a
		// matrix of unit size the tail is far below the rounding of any
		// result, so the row counts as reduced, as an exact zero tail would.
		for (uint32_t k = j + 1; k < n; k++) Aj[k] = 0.0;
		return 0.0;
	}
	double R_alpha = std::sqrt(R_sig);
	if (Aj[j + 1] > 0) R_alpha = -R_alpha;
	if (R_alpha != 0.0) Aj[j + 1] -= R_alpha;
	return R_alpha;
}
