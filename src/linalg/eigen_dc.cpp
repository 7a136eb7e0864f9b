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

typedef tEigenBlock tBlock;
inline tBlock _block(size_t N) { return eigenBlock(N, "tridiagonalDC"); }

struct cDcNode {
	uint32_t             N_a = 0, N_b = 0; // positions [a, b)
	int32_t              N_left = -1, N_right = -1;
	uint32_t             N_depth = 0;
	double               R_beta  = 0.0; // the torn coupling of an inner node
	std::vector<double>  Ra_val;        // eigenvalues, ascending
	tBlock               Ra_store;      // the rows below, unless they are rows of the caller's Z (a root)
	std::vector<double*> Ra_row;        // row k: eigenvector of Ra_val[k] over [a, b), size() cells
	uint32_t             size() const { return N_b - N_a; }
	void                 release() {
		std::vector<double>().swap(Ra_val);
		std::vector<double*>().swap(Ra_row);
		Ra_store.reset();
	}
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

// The unreduced block [a, b) (e[b-1] outside it) divided by the power of two
// 2^k that brings its largest |d| or |e| into [1, 2), as the standard
// divide-and-conquer codes scale it: the deflation compares rho |z| and the
// differences of the values, of the block's scale, with a tolerance of
// eps times the larger of the values and |z| (unit size), which holds only
// for a block of about unit size.  A power of two divides exactly.  Returns
// k, by which the block's eigenvalues are scaled back (0 for a zero block).
int _scaleBlock(double* d, double* e, uint32_t a, uint32_t b) {
	double R_max = 0.0;
	for (uint32_t k = a; k < b; k++) R_max = std::max(R_max, std::fabs(d[k]));
	for (uint32_t k = a; k + 1 < b; k++) R_max = std::max(R_max, std::fabs(e[k]));
	if (R_max == 0.0) return 0;
	int N_exp = std::ilogb(R_max);
	for (uint32_t k = a; k < b; k++) d[k] = std::ldexp(d[k], -N_exp);
	for (uint32_t k = a; k + 1 < b; k++) e[k] = std::ldexp(e[k], -N_exp);
	return N_exp;
}

// The positions of Ra_val in stable ascending order (ties keep their order).
std::vector<uint32_t> _ascending(const std::vector<double>& Ra_val) {
	std::vector<uint32_t> Na(Ra_val.size());
	for (uint32_t k = 0; k < Na.size(); k++) Na[k] = k;
	std::stable_sort(Na.begin(), Na.end(), [&](uint32_t x, uint32_t y) { return Ra_val[x] < Ra_val[y]; });
	return Na;
}

bool _solveLeaf(cDcNode& X, const double* d, const double* e) {
	uint32_t              s = X.size();
	std::vector<double>   Ra_d(d + X.N_a, d + X.N_b), Ra_e(s, 0.0);
	// The QL rotations take aligned rows.
	cRowMatrix            Z(s, s);
	for (uint32_t k = 0; k + 1 < s; k++) Ra_e[k] = e[X.N_a + k];
	for (uint32_t k = 0; k < s; k++) Z[k][k] = 1.0;
	if (!tridiagonalQL(Ra_d.data(), Ra_e.data(), s, Z.rows())) return false;
	std::vector<uint32_t> Na = _ascending(Ra_d);
	X.Ra_val.resize(s);
	X.Ra_row.resize(s);
	X.Ra_store = _block((size_t)s * s);
	for (uint32_t k = 0; k < s; k++) {
		X.Ra_val[k] = Ra_d[Na[k]];
		X.Ra_row[k] = X.Ra_store.get() + (size_t)k * s;
		memcpy(X.Ra_row[k], Z[Na[k]], sizeof(double) * s);
	}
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
//
// Storage: the halves' vectors stay where the halves left them and serve as
// the old vectors of the merge; a vector of one half has no cells in the
// other, which hold the same value (zero, or a signed zero after rotations
// within its half) and are kept as that one value.  Only a rotation between
// the halves gives a vector cells in both, in a row of its own.  The merged
// vectors go straight into their final rows: the new node's storage, or for
// the root of a tree the caller's Z.  So a merge holds its result, the
// halves' vectors, the mixed rows and one panel of the small eigenvector
// matrix, and nothing of its size besides.

struct cMerge {
	const EigenKernels& X;
	bool                B_pool;
	double**            Z; // the caller's rows, which a root's vectors fill
};

// Cells of the small eigenvector matrix formed at a time: an eighth of the
// merge's own size, so that the old vectors are packed at most eight times
// more often than in one product.
const uint64_t N_UT_SHARE = 8;

// The old vectors of a merge of halves of n1 and n2 positions (s in all).
// Kind 1 holds only the first half's cells, kind 3 only the second's, kind 2
// (mixed) all s; the cells of an absent half all hold Ra_fill.
class cOldVectors {
public:
	cOldVectors(const cDcNode& L, const cDcNode& R) : n1(L.size()), n2(R.size()), s(n1 + n2) {
		Ra_row.resize(s);
		Na_kind.resize(s);
		Ra_fill.assign(s, 0.0);
		for (uint32_t k = 0; k < n1; k++) Ra_row[k] = L.Ra_row[k], Na_kind[k] = 1;
		for (uint32_t k = 0; k < n2; k++) Ra_row[n1 + k] = R.Ra_row[k], Na_kind[n1 + k] = 3;
	}
	uint8_t kind(uint32_t k) const { return Na_kind[k]; }
	// First cell of the first half (kinds 1, 2) or of the second (kinds 2, 3).
	const double* first(uint32_t k) const { return Ra_row[k]; }
	const double* second(uint32_t k) const { return Na_kind[k] == 2 ? Ra_row[k] + n1 : Ra_row[k]; }

	// Vectors p and q become c p + s q and c q - s p (c = R_c, s = R_s), cell
	// by cell as over full rows: the cells of a half that neither holds
	// take the same operations on their one value.
	void rotate(uint32_t p, uint32_t q, double R_c, double R_s) {
		uint32_t N_len = s;
		if (Na_kind[p] == Na_kind[q] && Na_kind[p] != 2) {
			N_len       = Na_kind[p] == 1 ? n1 : n2;
			double R_fp = Ra_fill[p], R_fq = Ra_fill[q];
			Ra_fill[p]  = R_c * R_fp + R_s * R_fq;
			Ra_fill[q]  = R_c * R_fq - R_s * R_fp;
		} else {
			_mix(p);
			_mix(q);
		}
		double *Rp = Ra_row[p], *Rn = Ra_row[q];
		for (uint32_t c = 0; c < N_len; c++) {
			double xp = Rp[c], xn = Rn[c];
			Rp[c]     = R_c * xp + R_s * xn;
			Rn[c]     = R_c * xn - R_s * xp;
		}
	}

	// Vector k with all its s cells into Rd; a mixed row is free again after.
	void settle(uint32_t k, double* Rd) {
		const double* Rk = Ra_row[k];
		if (Na_kind[k] == 2) {
			memcpy(Rd, Rk, sizeof(double) * s);
			Ra_spare.push_back(Ra_row[k]);
			Ra_row[k] = nullptr;
			return;
		}
		bool     B_first = Na_kind[k] == 1;
		uint32_t N_at = B_first ? 0 : n1, N_len = B_first ? n1 : n2;
		std::fill(Rd, Rd + s, Ra_fill[k]);
		memcpy(Rd + N_at, Rk, sizeof(double) * N_len);
	}

private:
	// Vector k gets a row of all s cells.
	void _mix(uint32_t k) {
		if (Na_kind[k] == 2) return;
		double* Rd;
		if (Ra_spare.empty()) {
			Xa_mixed.push_back(_block(s));
			Rd = Xa_mixed.back().get();
		} else {
			Rd = Ra_spare.back();
			Ra_spare.pop_back();
		}
		settle(k, Rd);
		Ra_row[k]  = Rd;
		Na_kind[k] = 2;
	}

	uint32_t             n1, n2, s;
	std::vector<double*> Ra_row;
	std::vector<uint8_t> Na_kind;
	std::vector<double>  Ra_fill;
	std::vector<tBlock>  Xa_mixed;
	std::vector<double*> Ra_spare;
};

bool _merge(const cMerge& M, cDcNode& P, cDcNode& L, cDcNode& R) {
	uint32_t n1 = L.size(), n2 = R.size(), s = n1 + n2;
	// The rows of the result: physical row r, s cells each.  Kept roots fill
	// them from the first, deflated vectors from the last.
	std::vector<double*> Ra_dst(s);
	const bool           B_root = P.N_depth == 0;
	if (B_root)
		for (uint32_t r = 0; r < s; r++) Ra_dst[r] = M.Z[P.N_a + r] + P.N_a;
	else {
		P.Ra_store = _block((size_t)s * s);
		for (uint32_t r = 0; r < s; r++) Ra_dst[r] = P.Ra_store.get() + (size_t)r * s;
	}
	cOldVectors          Q0(L, R);
	std::vector<double>  D(s), z(s);
	const double         R_isq2 = 1.0 / std::sqrt(2.0), R_sgn = P.R_beta < 0 ? -1.0 : 1.0;
	for (uint32_t k = 0; k < n1; k++) {
		D[k] = L.Ra_val[k];
		z[k] = L.Ra_row[k][n1 - 1] * R_isq2;
	}
	for (uint32_t k = 0; k < n2; k++) {
		D[n1 + k] = R.Ra_val[k];
		z[n1 + k] = R_sgn * R.Ra_row[k][0] * R_isq2;
	}
	double R_rho = 2.0 * std::fabs(P.R_beta);

	// Ascending order of D (the halves are each ascending; ties: first half first).
	std::vector<uint32_t> Na_ord(s);
	for (uint32_t a = 0, b = 0, k = 0; a < n1 || b < n2;)
		Na_ord[k++] = (b >= n2 || (a < n1 && !(R.Ra_val[b] < L.Ra_val[a]))) ? a++ : n1 + b++;

	// Deflation.  A deflated vector is final: it goes to its row at once.
	double R_dmax = 0.0, R_zmax = 0.0;
	for (uint32_t k = 0; k < s; k++) R_dmax = std::max(R_dmax, std::fabs(D[k])), R_zmax = std::max(R_zmax, std::fabs(z[k]));
	double                R_tol = 8.0 * R_EPS * std::max(R_dmax, R_zmax);
	std::vector<uint32_t> Na_keep, Na_defl;
	auto                  X_deflate = [&](uint32_t k) {
		Q0.settle(k, Ra_dst[s - 1 - Na_defl.size()]);
		Na_defl.push_back(k);
	};
	int64_t pj = -1;
	for (uint32_t q = 0; q < s; q++) {
		uint32_t nj = Na_ord[q];
		if (R_rho * std::fabs(z[nj]) <= R_tol) {
			X_deflate(nj);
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
			Q0.rotate((uint32_t)pj, nj, R_c, R_s);
			double R_dp = D[pj] * R_c * R_c + D[nj] * R_s * R_s;
			D[nj]       = D[pj] * R_s * R_s + D[nj] * R_c * R_c;
			D[pj]       = R_dp;
			X_deflate((uint32_t)pj);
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
	for (uint32_t j = 0; j < K; j++) Na_cnt[Q0.kind(Na_keep[j])]++;
	uint32_t Na_next[4] = {0, 0, Na_cnt[1], Na_cnt[1] + Na_cnt[2]};
	for (uint32_t j = 0; j < K; j++) {
		uint32_t N_p  = Na_next[Q0.kind(Na_keep[j])]++;
		Na_pos[j]     = N_p;
		Na_src[N_p]   = Na_keep[j];
	}
	// New vectors: the first half's columns from the first-half and mixed
	// old vectors, the second half's from the mixed and second-half ones;
	// row i is the vector of root i.  The rows of Ut (the unit eigenvector
	// of each root in the kept old vectors) are formed a panel at a time.
	uint32_t                   N_c1 = Na_cnt[1], N_c12 = Na_cnt[1] + Na_cnt[2];
	std::vector<const double*> Ra_old1(N_c12), Ra_old2(K - N_c1);
	for (uint32_t p = 0; p < N_c12; p++) Ra_old1[p] = Q0.first(Na_src[p]);
	for (uint32_t p = N_c1; p < K; p++) Ra_old2[p - N_c1] = Q0.second(Na_src[p]);
	uint64_t                   N_share = ((uint64_t)s * s / N_UT_SHARE + K - 1) / std::max<uint32_t>(K, 1);
	uint32_t                   N_panel = (uint32_t)std::min<uint64_t>(K, std::max<uint64_t>(N_share, 96));
	tBlock                     Ut      = _block((size_t)N_panel * K);
	std::vector<const double*> Ra_ut(N_panel);
	for (uint32_t q = 0; q < N_panel; q++) Ra_ut[q] = Ut.get() + (size_t)q * K;
	for (uint32_t N_i0 = 0; N_i0 < K; N_i0 += N_panel) {
		uint32_t N_rows = std::min(N_panel, K - N_i0);
		eigenForChunks(M.B_pool && K >= N_MERGE_POOL, N_rows, 16, [&](uint32_t q0, uint32_t q1) {
			std::vector<double> Ra_v(K);
			for (uint32_t q = q0; q < q1; q++) {
				uint32_t i   = N_i0 + q;
				double   R_n = 0.0;
				for (uint32_t j = 0; j < K; j++) {
					Ra_v[j] = zh[j] / X_delta(i, j);
					R_n += Ra_v[j] * Ra_v[j];
				}
				R_n        = std::sqrt(R_n);
				double* Ru = Ut.get() + (size_t)q * K;
				for (uint32_t j = 0; j < K; j++) Ru[Na_pos[j]] = Ra_v[j] / R_n;
			}
		});
		eigenGemm(M.X, N_rows, n1, N_c12, GemmOperand{Ra_ut.data(), 0}, GemmOperand{Ra_old1.data(), 0},
		          GemmTarget{Ra_dst.data() + N_i0, 0}, eGemmMode::SET, false, M.B_pool);
		eigenGemm(M.X, N_rows, n2, K - N_c1, GemmOperand{Ra_ut.data(), N_c1}, GemmOperand{Ra_old2.data(), 0},
		          GemmTarget{Ra_dst.data() + N_i0, n1}, eGemmMode::SET, false, M.B_pool);
	}
	Ut.reset();

	// Ascending order of the new values, the kept roots' before the deflated
	// ones' where they tie; the row of each follows its value.
	std::vector<double> Ra_val(s);
	for (uint32_t i = 0; i < K; i++) Ra_val[i] = Ra_lambda[i];
	for (uint32_t q = 0; q < Na_defl.size(); q++) Ra_val[K + q] = D[Na_defl[q]];
	std::vector<uint32_t> Na = _ascending(Ra_val);
	P.Ra_val.resize(s);
	P.Ra_row.resize(s);
	for (uint32_t k = 0; k < s; k++) {
		P.Ra_val[k] = Ra_val[Na[k]];
		P.Ra_row[k] = Ra_dst[Na[k] < K ? Na[k] : s - 1 - (Na[k] - K)];
	}
	if (B_root) {
		// Z's rows of the block take the order of the values.
		std::vector<double*> Ra_z(M.Z + P.N_a, M.Z + P.N_b);
		for (uint32_t k = 0; k < s; k++) {
			uint32_t r           = Na[k] < K ? Na[k] : s - 1 - (Na[k] - K);
			M.Z[P.N_a + k]       = Ra_z[r];
			P.Ra_row[k]          = Ra_z[r] + P.N_a;
		}
	}
	L.release();
	R.release();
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
	// Unreduced blocks, each a tree, each scaled to unit size first.
	std::vector<cDcNode> Xa;
	std::vector<int32_t> Na_root, Na_rootExp;
	for (uint32_t a = 0; a < n;) {
		uint32_t b = a + 1;
		while (b < n && e[b - 1] != 0.0) b++;
		Na_rootExp.push_back(_scaleBlock(d, e, a, b));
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
			return _merge(cMerge{X, B_inner, Z}, P, Xa[P.N_left], Xa[P.N_right]);
		});
		if (!B_ok) return false;
	}
	// A merged root's vectors are in Z already; a root that is one leaf (a
	// block of at most N_leaf positions) copies its own.  The cells of a
	// block's rows outside the block are 0, set here on the pool rather than
	// by a serial fill of Z beforehand.
	bool B_inRange = true;
	for (size_t q = 0; q < Na_root.size(); q++) {
		const cDcNode& N = Xa[Na_root[q]];
		uint32_t       s = N.size();
		for (uint32_t k = 0; k < s; k++) {
			d[N.N_a + k] = std::ldexp(N.Ra_val[k], Na_rootExp[q]);
			B_inRange    = B_inRange && std::isfinite(d[N.N_a + k]);
		}
		if (N.N_left < 0)
			for (uint32_t k = 0; k < s; k++) memcpy(Z[N.N_a + k] + N.N_a, N.Ra_row[k], sizeof(double) * s);
	}
	if (!B_inRange) return false;
	std::vector<uint32_t> Na_blockOf(n);
	for (int32_t N_id : Na_root)
		for (uint32_t r = Xa[N_id].N_a; r < Xa[N_id].N_b; r++) Na_blockOf[r] = (uint32_t)N_id;
	eigenForChunks(B_pool && n >= N_MERGE_POOL, n, 64, [&](uint32_t r0, uint32_t r1) {
		for (uint32_t r = r0; r < r1; r++) {
			const cDcNode& N = Xa[Na_blockOf[r]];
			std::fill(Z[r], Z[r] + N.N_a, 0.0);
			std::fill(Z[r] + N.N_b, Z[r] + n, 0.0);
		}
	});
	return true;
}
