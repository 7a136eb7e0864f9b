// Divide and conquer for the symmetric tridiagonal eigenproblem (see
// eigen_large.h).
//
// A tridiagonal block is torn at its middle coupling beta: T = diag(T1', T2')
// + rho z z' with T1', T2' the halves less |beta| at the torn corners, rho =
// 2 |beta| and z the last components of the first half's eigenvectors and
// the (sign-adjusted) first components of the second half's, over sqrt(2).
// Halves are solved the same way down to small blocks, which implicit QL
// solves.  A merge deflates the components of z that are negligible and the
// pairs of nearly equal eigenvalues (a rotation moves the coupling onto one
// of them), finds each remaining eigenvalue as a root of the secular equation
// 1 + rho sum z_j^2 / (d_j - lambda) = 0, recomputes z from the roots
// (Loewner's formula) so that the eigenvectors come out orthogonal, and
// forms the eigenvectors as one matrix product per half.  Each root is kept
// as an offset tau from its nearer pole, so the differences d_j - lambda are
// formed without cancellation.
//
// Merges of one level run side by side on the pool when there are enough of
// them, else one after the other with their products on the pool; each
// merge's arithmetic is the same either way.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "dev/buffers.h"
#include "linalg/eigen_large.h"

namespace {

// Relative precision of a double (half the spacing at 1).
const double R_EPS       = DBL_EPSILON / 2.0;
const int    N_ROOT_ITER = 200;
// Order from which a merge's own loops go to the pool.
const uint32_t N_MERGE_POOL = 256;

// Uninitialised storage: large blocks are first written on the pool, so
// their pages are first touched there rather than zero-filled serially.  A
// block the system refuses halts with its size rather than throwing out of
// a pool job.
typedef std::unique_ptr<double[]> tBlock;
inline tBlock _block(size_t N) {
	size_t  N_bytes = _checkedBytes("tridiagonalDC", N, sizeof(double));
	double* Ra      = new (std::nothrow) double[N];
	if (!Ra) _haltRefused("tridiagonalDC", N_bytes, "linalg/eigen_dc", __LINE__);
	return tBlock(Ra);
}

struct cDcNode {
	uint32_t            N_a = 0, N_b = 0; // positions [a, b)
	int32_t             N_left = -1, N_right = -1;
	uint32_t            N_depth = 0;
	double              R_beta  = 0.0; // the torn coupling of an inner node
	std::vector<double> Ra_val;        // eigenvalues, ascending
	tBlock              Ra_vec;        // row k: eigenvector of Ra_val[k] over [a, b)
	uint32_t            size() const { return N_b - N_a; }
};

// ---------------------------------------------------------------------------
// The tree.  Tearing changes the diagonal at the torn corners, top-down.

int32_t _build(std::vector<cDcNode>& Xa, double* d, const double* e, uint32_t a, uint32_t b, uint32_t N_depth,
               uint32_t N_leaf) {
	int32_t N_id = (int32_t)Xa.size();
	Xa.emplace_back();
	Xa[N_id].N_a     = a;
	Xa[N_id].N_b     = b;
	Xa[N_id].N_depth = N_depth;
	if (b - a <= N_leaf) return N_id;
	uint32_t c       = a + (b - a) / 2;
	double   R_beta  = e[c - 1];
	Xa[N_id].R_beta  = R_beta;
	d[c - 1] -= std::fabs(R_beta);
	d[c] -= std::fabs(R_beta);
	int32_t N_l      = _build(Xa, d, e, a, c, N_depth + 1, N_leaf);
	int32_t N_r      = _build(Xa, d, e, c, b, N_depth + 1, N_leaf);
	Xa[N_id].N_left  = N_l;
	Xa[N_id].N_right = N_r;
	return N_id;
}

// Stable ascending order of Ra_val with the vector rows to match.
void _sortNode(cDcNode& X, std::vector<double>& Ra_val, std::vector<const double*>& Ra_rows, bool B_pool) {
	uint32_t              s = (uint32_t)Ra_val.size();
	std::vector<uint32_t> Na(s);
	for (uint32_t k = 0; k < s; k++) Na[k] = k;
	std::stable_sort(Na.begin(), Na.end(), [&](uint32_t x, uint32_t y) { return Ra_val[x] < Ra_val[y]; });
	X.Ra_val.resize(s);
	for (uint32_t k = 0; k < s; k++) X.Ra_val[k] = Ra_val[Na[k]];
	X.Ra_vec = _block((size_t)s * s);
	eigenForChunks(B_pool && s >= N_MERGE_POOL, s, 64, [&](uint32_t k0, uint32_t k1) {
		for (uint32_t k = k0; k < k1; k++) memcpy(X.Ra_vec.get() + (size_t)k * s, Ra_rows[Na[k]], sizeof(double) * s);
	});
}

bool _solveLeaf(cDcNode& X, const double* d, const double* e) {
	uint32_t              s = X.size();
	std::vector<double>   Ra_d(d + X.N_a, d + X.N_b), Ra_e(s, 0.0);
	// The QL rotations take aligned rows.
	cRowMatrix            Z(s, s);
	for (uint32_t k = 0; k + 1 < s; k++) Ra_e[k] = e[X.N_a + k];
	for (uint32_t k = 0; k < s; k++) Z[k][k] = 1.0;
	if (!tridiagonalQL(Ra_d.data(), Ra_e.data(), s, Z.rows())) return false;
	std::vector<const double*> Ra_c(Z.rows(), Z.rows() + s);
	_sortNode(X, Ra_d, Ra_c, false);
	return true;
}

// ---------------------------------------------------------------------------
// The secular equation.

struct cSecular {
	uint32_t      K;
	const double* dl; // ascending, distinct
	const double* zl;
	double        R_rho;
};

// One of the two candidates of a2 x^2 + a1 x + a0 = 0 strictly inside
// (lo, hi); false when neither is.
bool _quadraticIn(double a2, double a1, double a0, double lo, double hi, double& x) {
	double Ra[2];
	int    N = 0;
	if (a2 == 0.0) {
		if (a1 == 0.0) return false;
		Ra[N++] = -a0 / a1;
	} else {
		double R_disc = a1 * a1 - 4.0 * a2 * a0;
		if (!(R_disc >= 0.0)) return false;
		double q = -0.5 * (a1 + std::copysign(std::sqrt(R_disc), a1));
		if (q != 0.0) {
			Ra[N++] = q / a2;
			Ra[N++] = a0 / q;
		} else
			Ra[N++] = 0.0;
	}
	for (int k = 0; k < N; k++)
		if (Ra[k] > lo && Ra[k] < hi && std::isfinite(Ra[k])) {
			x = Ra[k];
			return true;
		}
	return false;
}

struct cSecularValue {
	double w, R_psi, R_phi, R_dpsi, R_dphi;
};

// f at dl[org] + tau, split into the poles up to p1 (psi) and from p1+1 (phi).
cSecularValue _secularAt(const cSecular& S, uint32_t N_org, uint32_t p1, double R_tau) {
	cSecularValue V{0, 0, 0, 0, 0};
	for (uint32_t j = 0; j < S.K; j++) {
		double R_del = (S.dl[j] - S.dl[N_org]) - R_tau;
		double t     = S.zl[j] / R_del;
		if (j <= p1) {
			V.R_psi += S.zl[j] * t;
			V.R_dpsi += t * t;
		} else {
			V.R_phi += S.zl[j] * t;
			V.R_dphi += t * t;
		}
	}
	V.R_psi *= S.R_rho;
	V.R_phi *= S.R_rho;
	V.R_dpsi *= S.R_rho;
	V.R_dphi *= S.R_rho;
	V.w = 1.0 + V.R_psi + V.R_phi;
	return V;
}

// Root i: lambda_i = dl[org] + tau, in (dl[i], dl[i+1]) or, for the last one,
// in (dl[K-1], dl[K-1] + rho |z|^2].  A rational model with the two nearest
// poles (value and slope of each side matched) gives each step; steps that
// leave the bracket, and every fourth step after the eighth, bisect instead.
bool _secularRoot(const cSecular& S, uint32_t i, uint32_t& N_org, double& R_tau) {
	const uint32_t K = S.K;
	if (K == 1) {
		N_org = 0;
		R_tau = S.R_rho * S.zl[0] * S.zl[0];
		return true;
	}
	uint32_t p1, p2;
	double   lo, hi, R_probe;
	if (i + 1 < K) {
		p1             = i;
		p2             = i + 1;
		double R_mid   = (S.dl[i + 1] - S.dl[i]) / 2.0;
		cSecularValue V = _secularAt(S, i, p1, R_mid);
		if (V.w >= 0.0) {
			N_org = i, lo = 0.0, hi = R_mid;
		} else {
			N_org = i + 1, lo = -R_mid, hi = 0.0;
		}
		R_probe = N_org == i ? R_mid : -R_mid;
		// Initial guess: the two nearest poles exactly, the others as the
		// constant they give at the probe.
		double A1 = S.R_rho * S.zl[p1] * S.zl[p1], A2 = S.R_rho * S.zl[p2] * S.zl[p2];
		double a1 = S.dl[p1] - S.dl[N_org], a2 = S.dl[p2] - S.dl[N_org];
		double c0 = V.w - A1 / (a1 - R_probe) - A2 / (a2 - R_probe);
		if (!_quadraticIn(c0, -(c0 * (a1 + a2) + A1 + A2), c0 * a1 * a2 + A1 * a2 + A2 * a1, lo, hi, R_tau))
			R_tau = (lo + hi) / 2.0;
	} else {
		p1           = K - 2;
		p2           = K - 1;
		N_org        = K - 1;
		double R_zz  = 0.0;
		for (uint32_t j = 0; j < K; j++) R_zz += S.zl[j] * S.zl[j];
		lo           = 0.0;
		hi           = S.R_rho * R_zz;
		R_tau        = hi / 2.0;
	}
	double R_wOld = HUGE_VAL;
	for (int N_it = 0; N_it < N_ROOT_ITER; N_it++) {
		cSecularValue V      = _secularAt(S, N_org, p1, R_tau);
		double        R_dw   = V.R_dpsi + V.R_dphi;
		double        R_err  = 8.0 * (std::fabs(V.R_psi) + std::fabs(V.R_phi)) + 8.0 + std::fabs(R_tau) * R_dw;
		if (!std::isfinite(V.w)) return false;
		if (std::fabs(V.w) <= R_EPS * R_err) return true;
		if (V.w < 0.0)
			lo = std::max(lo, R_tau);
		else
			hi = std::min(hi, R_tau);
		if (hi - lo <= 4.0 * R_EPS * std::max(std::fabs(lo), std::fabs(hi))) return true;
		double d1 = (S.dl[p1] - S.dl[N_org]) - R_tau, d2 = (S.dl[p2] - S.dl[N_org]) - R_tau;
		double a = (d1 + d2) * V.w - d1 * d2 * R_dw, b = d1 * d2 * V.w, c = V.w - d1 * V.R_dpsi - d2 * V.R_dphi;
		double R_eta = 0.0, R_new = (lo + hi) / 2.0;
		// A slow stretch (|w| not down tenfold) bisects now and then.
		bool   B_bisect = N_it >= 8 && N_it % 4 == 0 && std::fabs(V.w) > 0.1 * R_wOld;
		if (!B_bisect) {
			double R_newton = R_tau - V.w / R_dw;
			if (_quadraticIn(c, -a, b, lo - R_tau, hi - R_tau, R_eta))
				R_new = R_tau + R_eta;
			else if (R_newton > lo && R_newton < hi)
				R_new = R_newton;
		}
		if (R_new == R_tau) return true;
		R_wOld = std::fabs(V.w);
		R_tau  = R_new;
	}
	return false;
}

// ---------------------------------------------------------------------------
// The merge.

struct cMerge {
	const EigenKernels& X;
	bool                B_pool;
};

bool _merge(const cMerge& M, cDcNode& P, cDcNode& L, cDcNode& R) {
	uint32_t n1 = L.size(), n2 = R.size(), s = n1 + n2;
	// Q0: the halves' eigenvectors side by side (rows), D their values.
	tBlock               Q0 = _block((size_t)s * s);
	std::vector<double>  D(s), z(s);
	std::vector<uint8_t> Na_type(s);
	const double         R_isq2 = 1.0 / std::sqrt(2.0), R_sgn = P.R_beta < 0 ? -1.0 : 1.0;
	eigenForChunks(M.B_pool && s >= N_MERGE_POOL, s, 64, [&](uint32_t k0, uint32_t k1) {
		for (uint32_t k = k0; k < k1; k++) {
			double* Rq = Q0.get() + (size_t)k * s;
			if (k < n1) {
				memcpy(Rq, L.Ra_vec.get() + (size_t)k * n1, sizeof(double) * n1);
				memset(Rq + n1, 0, sizeof(double) * n2);
			} else {
				memset(Rq, 0, sizeof(double) * n1);
				memcpy(Rq + n1, R.Ra_vec.get() + (size_t)(k - n1) * n2, sizeof(double) * n2);
			}
		}
	});
	for (uint32_t k = 0; k < n1; k++) {
		D[k]       = L.Ra_val[k];
		z[k]       = L.Ra_vec[(size_t)k * n1 + n1 - 1] * R_isq2;
		Na_type[k] = 1;
	}
	for (uint32_t k = 0; k < n2; k++) {
		D[n1 + k]       = R.Ra_val[k];
		z[n1 + k]       = R_sgn * R.Ra_vec[(size_t)k * n2] * R_isq2;
		Na_type[n1 + k] = 3;
	}
	L.Ra_vec.reset();
	R.Ra_vec.reset();
	double R_rho = 2.0 * std::fabs(P.R_beta);

	// Ascending order of D (the halves are each ascending; ties: first half first).
	std::vector<uint32_t> Na_ord(s);
	for (uint32_t a = 0, b = 0, k = 0; a < n1 || b < n2;)
		Na_ord[k++] = (b >= n2 || (a < n1 && !(R.Ra_val[b] < L.Ra_val[a]))) ? a++ : n1 + b++;

	// Deflation.
	double R_dmax = 0.0, R_zmax = 0.0;
	for (uint32_t k = 0; k < s; k++) R_dmax = std::max(R_dmax, std::fabs(D[k])), R_zmax = std::max(R_zmax, std::fabs(z[k]));
	double                R_tol = 8.0 * R_EPS * std::max(R_dmax, R_zmax);
	std::vector<uint32_t> Na_keep, Na_defl;
	int64_t               pj = -1;
	for (uint32_t q = 0; q < s; q++) {
		uint32_t nj = Na_ord[q];
		if (R_rho * std::fabs(z[nj]) <= R_tol) {
			Na_defl.push_back(nj);
			continue;
		}
		if (pj < 0) {
			pj = nj;
			continue;
		}
		double R_s = z[pj], R_c = z[nj], R_t = D[nj] - D[pj];
		double R_h = std::hypot(R_c, R_s);
		R_c /= R_h;
		R_s = -R_s / R_h;
		if (std::fabs(R_t * R_c * R_s) <= R_tol) {
			z[nj] = R_h;
			z[pj] = 0.0;
			double *Rp = Q0.get() + (size_t)pj * s, *Rn = Q0.get() + (size_t)nj * s;
			for (uint32_t c = 0; c < s; c++) {
				double xp = Rp[c], xn = Rn[c];
				Rp[c]     = R_c * xp + R_s * xn;
				Rn[c]     = R_c * xn - R_s * xp;
			}
			if (Na_type[pj] != Na_type[nj]) Na_type[pj] = Na_type[nj] = 2;
			double R_dp = D[pj] * R_c * R_c + D[nj] * R_s * R_s;
			D[nj]       = D[pj] * R_s * R_s + D[nj] * R_c * R_c;
			D[pj]       = R_dp;
			Na_defl.push_back((uint32_t)pj);
		} else
			Na_keep.push_back((uint32_t)pj);
		pj = nj;
	}
	if (pj >= 0) Na_keep.push_back((uint32_t)pj);

	uint32_t              K = (uint32_t)Na_keep.size();
	std::vector<double>   Ra_lambda(K), dl(K), zl(K);
	std::vector<uint32_t> Na_org(K);
	std::vector<double>   Ra_tau(K);
	for (uint32_t i = 0; i < K; i++) dl[i] = D[Na_keep[i]], zl[i] = z[Na_keep[i]];
	cSecular          S{K, dl.data(), zl.data(), R_rho};
	std::atomic<bool> B_ok(true);
	eigenForChunks(M.B_pool && K >= N_MERGE_POOL, K, 16, [&](uint32_t i0, uint32_t i1) {
		for (uint32_t i = i0; i < i1; i++) {
			uint32_t N_o = 0;
			double   R_t = 0.0;
			if (!_secularRoot(S, i, N_o, R_t)) B_ok = false;
			Na_org[i]    = N_o;
			Ra_tau[i]    = R_t;
			Ra_lambda[i] = dl[N_o] + R_t;
		}
	});
	if (!B_ok) return false;
	auto X_delta = [&](uint32_t i, uint32_t j) { return (dl[j] - dl[Na_org[i]]) - Ra_tau[i]; };

	// Loewner: z_j^2 = prod_i (lambda_i - d_j) / (rho prod_{i != j} (d_i - d_j)).
	std::vector<double> zh(K);
	eigenForChunks(M.B_pool && K >= N_MERGE_POOL, K, 64, [&](uint32_t j0, uint32_t j1) {
		for (uint32_t j = j0; j < j1; j++) zh[j] = -X_delta(j, j);
		for (uint32_t i = 0; i < K; i++)
			for (uint32_t j = j0; j < j1; j++)
				if (i != j) zh[j] *= -X_delta(i, j) / (dl[i] - dl[j]);
		for (uint32_t j = j0; j < j1; j++) zh[j] = std::copysign(std::sqrt(std::fabs(zh[j]) / R_rho), zl[j]);
	});

	// Column order of the products: first-half vectors, mixed, second-half.
	std::vector<uint32_t> Na_pos(K), Na_src(K);
	uint32_t              Na_cnt[4] = {0, 0, 0, 0};
	for (uint32_t j = 0; j < K; j++) Na_cnt[Na_type[Na_keep[j]]]++;
	uint32_t Na_next[4] = {0, 0, Na_cnt[1], Na_cnt[1] + Na_cnt[2]};
	for (uint32_t j = 0; j < K; j++) {
		uint32_t N_p  = Na_next[Na_type[Na_keep[j]]]++;
		Na_pos[j]     = N_p;
		Na_src[N_p]   = Na_keep[j];
	}
	// Ut row i: the unit eigenvector of root i in the kept old vectors.
	tBlock Ut = _block((size_t)K * K);
	eigenForChunks(M.B_pool && K >= N_MERGE_POOL, K, 16, [&](uint32_t i0, uint32_t i1) {
		std::vector<double> Ra_v(K);
		for (uint32_t i = i0; i < i1; i++) {
			double R_n = 0.0;
			for (uint32_t j = 0; j < K; j++) {
				Ra_v[j] = zh[j] / X_delta(i, j);
				R_n += Ra_v[j] * Ra_v[j];
			}
			R_n        = std::sqrt(R_n);
			double* Ru = Ut.get() + (size_t)i * K;
			for (uint32_t j = 0; j < K; j++) Ru[Na_pos[j]] = Ra_v[j] / R_n;
		}
	});

	// New vectors: the first half's columns from the first-half and mixed
	// old vectors, the second half's from the mixed and second-half ones.
	tBlock                     Ra_new = _block((size_t)K * s);
	std::vector<const double*> Ra_ut(K), Ra_old(K);
	std::vector<double*>       Ra_out(K);
	for (uint32_t i = 0; i < K; i++) {
		Ra_ut[i]  = Ut.get() + (size_t)i * K;
		Ra_old[i] = Q0.get() + (size_t)Na_src[i] * s;
		Ra_out[i] = Ra_new.get() + (size_t)i * s;
	}
	uint32_t N_c1 = Na_cnt[1], N_c12 = Na_cnt[1] + Na_cnt[2];
	eigenGemm(M.X, K, n1, N_c12, GemmOperand{Ra_ut.data(), 0}, GemmOperand{Ra_old.data(), 0},
	          GemmTarget{Ra_out.data(), 0}, eGemmMode::SET, false, M.B_pool);
	eigenGemm(M.X, K, n2, K - N_c1, GemmOperand{Ra_ut.data(), N_c1}, GemmOperand{Ra_old.data() + N_c1, n1},
	          GemmTarget{Ra_out.data(), n1}, eGemmMode::SET, false, M.B_pool);
	Ut.reset();

	std::vector<double>        Ra_val(s);
	std::vector<const double*> Ra_rows(s);
	for (uint32_t i = 0; i < K; i++) Ra_val[i] = Ra_lambda[i], Ra_rows[i] = Ra_out[i];
	for (uint32_t q = 0; q < Na_defl.size(); q++) {
		Ra_val[K + q]  = D[Na_defl[q]];
		Ra_rows[K + q] = Q0.get() + (size_t)Na_defl[q] * s;
	}
	_sortNode(P, Ra_val, Ra_rows, M.B_pool);
	std::vector<double>().swap(L.Ra_val);
	std::vector<double>().swap(R.Ra_val);
	return true;
}

// Runs the tasks Na_ids with X_run(id, B_pool): side by side on the pool when
// there are at least as many as threads, else in order with B_pool handed on.
template <typename F>
bool _runLevel(bool B_pool, const std::vector<int32_t>& Na_ids, F X_run) {
	std::atomic<bool> B_ok(true);
	if (eigenPoolUsable(B_pool) && Na_ids.size() >= (size_t)parallelSlots())
		eigenForChunks(true, (uint32_t)Na_ids.size(), 1, [&](uint32_t a, uint32_t b) {
			for (uint32_t k = a; k < b; k++)
				if (!X_run(Na_ids[k], false)) B_ok = false;
		});
	else
		for (int32_t N_id : Na_ids)
			if (!X_run(N_id, B_pool)) B_ok = false;
	return B_ok;
}

} // namespace

bool tridiagonalDC(const EigenKernels& X, double* d, double* e, uint32_t n, double** Z, uint32_t N_leaf, bool B_pool) {
	for (uint32_t k = 0; k < n; k++)
		if (!std::isfinite(d[k]) || !std::isfinite(e[k])) return false;
	if (N_leaf < 2) N_leaf = 2;
	// Unreduced blocks, each a tree.
	std::vector<cDcNode> Xa;
	std::vector<int32_t> Na_root;
	for (uint32_t a = 0; a < n;) {
		uint32_t b = a + 1;
		while (b < n && e[b - 1] != 0.0) b++;
		Na_root.push_back(_build(Xa, d, e, a, b, 0, N_leaf));
		a = b;
	}
	uint32_t                          N_maxDepth = 0;
	std::vector<int32_t>              Na_leaves;
	for (const cDcNode& N : Xa) N_maxDepth = std::max(N_maxDepth, N.N_depth);
	std::vector<std::vector<int32_t>> Na_level(N_maxDepth + 1);
	for (int32_t k = 0; k < (int32_t)Xa.size(); k++)
		if (Xa[k].N_left < 0)
			Na_leaves.push_back(k);
		else
			Na_level[Xa[k].N_depth].push_back(k);
	if (!_runLevel(B_pool, Na_leaves, [&](int32_t N_id, bool) { return _solveLeaf(Xa[N_id], d, e); })) return false;
	for (uint32_t N_dep = N_maxDepth + 1; N_dep-- > 0;) {
		bool B_ok = _runLevel(B_pool, Na_level[N_dep], [&](int32_t N_id, bool B_inner) {
			cDcNode& P = Xa[N_id];
			return _merge(cMerge{X, B_inner}, P, Xa[P.N_left], Xa[P.N_right]);
		});
		if (!B_ok) return false;
	}
	for (int32_t N_id : Na_root) {
		const cDcNode& N = Xa[N_id];
		uint32_t       s = N.size();
		for (uint32_t k = 0; k < s; k++) d[N.N_a + k] = N.Ra_val[k];
		eigenForChunks(B_pool && s >= N_MERGE_POOL, s, 64, [&](uint32_t k0, uint32_t k1) {
			for (uint32_t k = k0; k < k1; k++)
				memcpy(Z[N.N_a + k] + N.N_a, N.Ra_vec.get() + (size_t)k * s, sizeof(double) * s);
		});
	}
	return true;
}
