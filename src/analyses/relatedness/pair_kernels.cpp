// Pair kernels of the relatedness methods and the pair loop.
//
// The genotype kernels reduce a pair to population counts over the bit
// planes; each has a body compiled twice, once for any x86-64 processor and
// once with the popcnt instruction, chosen at run time.  Both give the same
// integers.
#include "analyses/relatedness/pair_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "frame/common.h"
#include "frame/worker.h"

// --- Bit planes -----------------------------------------------------------------------

cGenotypePlanes::cGenotypePlanes(const int8_t* const* Na_rows, uint32_t N_row, const uint32_t* Na_col,
                                 uint32_t N_col)
    : N_row(N_row), N_col(N_col), N_word((N_col + 63) / 64), Na_bits((size_t)N_row * 3 * ((N_col + 63) / 64)),
      Na_observed(N_row, 0) {
	parallelRanges(N_row, 16, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t r = N_b; r < N_e; r++) {
			uint64_t*     Na_one = Na_bits.data() + (size_t)r * 3 * N_word;
			uint64_t*     Na_two = Na_one + N_word;
			uint64_t*     Na_obs = Na_two + N_word;
			const int8_t* Na_g   = Na_rows[r];
			uint32_t      N_obs  = 0;
			for (uint32_t c = 0; c < N_col; c++) {
				int8_t g = Na_g[Na_col ? Na_col[c] : c];
				if (g < 0 || g > 2) continue;
				uint64_t N_bit = (uint64_t)1 << (c % 64);
				Na_obs[c / 64] |= N_bit;
				if (g >= 1) Na_one[c / 64] |= N_bit;
				if (g == 2) Na_two[c / 64] |= N_bit;
				N_obs++;
			}
			Na_observed[r] = N_obs;
		}
	});
}

// --- Genotype kernels ----------------------------------------------------------------

namespace {

#define PC(x) (uint64_t) __builtin_popcountll(x)

struct IbsSums {
	uint64_t N_count, N_dist;
};
inline __attribute__((always_inline)) IbsSums _ibsBody(const uint64_t* x, const uint64_t* y, uint32_t W) {
	const uint64_t *x1 = x, *x2 = x + W, *xo = x + 2 * W, *y1 = y, *y2 = y + W, *yo = y + 2 * W;
	IbsSums         S{0, 0};
	for (uint32_t w = 0; w < W; w++) {
		uint64_t m = xo[w] & yo[w];
		S.N_count += PC(m);
		S.N_dist += PC((x1[w] ^ y1[w]) & m) + PC((x2[w] ^ y2[w]) & m);
	}
	return S;
}
IbsSums _ibsGeneric(const uint64_t* x, const uint64_t* y, uint32_t W) { return _ibsBody(x, y, W); }
__attribute__((target("popcnt"))) IbsSums _ibsPopcnt(const uint64_t* x, const uint64_t* y, uint32_t W) {
	return _ibsBody(x, y, W);
}

struct PearsonSums {
	uint64_t m, Sx, Sxx, Sy, Syy, Sxy;
};
inline __attribute__((always_inline)) PearsonSums _pearsonBody(const uint64_t* x, const uint64_t* y, uint32_t W) {
	const uint64_t *x1 = x, *x2 = x + W, *xo = x + 2 * W, *y1 = y, *y2 = y + W, *yo = y + 2 * W;
	PearsonSums     S{0, 0, 0, 0, 0, 0};
	for (uint32_t w = 0; w < W; w++) {
		// ONE and TWO imply OBS, so a product of two of them needs no mask.
		uint64_t a1 = PC(x1[w] & yo[w]), a2 = PC(x2[w] & yo[w]);
		uint64_t b1 = PC(y1[w] & xo[w]), b2 = PC(y2[w] & xo[w]);
		S.m += PC(xo[w] & yo[w]);
		S.Sx += a1 + a2;
		S.Sxx += a1 + 3 * a2;
		S.Sy += b1 + b2;
		S.Syy += b1 + 3 * b2;
		S.Sxy += PC(x1[w] & y1[w]) + PC(x1[w] & y2[w]) + PC(x2[w] & y1[w]) + PC(x2[w] & y2[w]);
	}
	return S;
}
PearsonSums _pearsonGeneric(const uint64_t* x, const uint64_t* y, uint32_t W) { return _pearsonBody(x, y, W); }
__attribute__((target("popcnt"))) PearsonSums _pearsonPopcnt(const uint64_t* x, const uint64_t* y, uint32_t W) {
	return _pearsonBody(x, y, W);
}

inline __attribute__((always_inline)) GenotypeTable _tableBody(const uint64_t* x, const uint64_t* y, uint32_t W) {
	const uint64_t *x1 = x, *x2 = x + W, *xo = x + 2 * W, *y1 = y, *y2 = y + W, *yo = y + 2 * W;
	GenotypeTable   T{};
	for (uint32_t w = 0; w < W; w++) {
		// One indicator per code: 0 observed without ONE, 1 ONE without TWO, 2 TWO.
		uint64_t ex[3] = {xo[w] & ~x1[w], x1[w] & ~x2[w], x2[w]};
		uint64_t ey[3] = {yo[w] & ~y1[w], y1[w] & ~y2[w], y2[w]};
		for (int g = 0; g < 3; g++)
			for (int h = 0; h < 3; h++) T.N[g][h] += PC(ex[g] & ey[h]);
	}
	return T;
}
GenotypeTable _tableGeneric(const uint64_t* x, const uint64_t* y, uint32_t W) { return _tableBody(x, y, W); }
__attribute__((target("popcnt"))) GenotypeTable _tablePopcnt(const uint64_t* x, const uint64_t* y, uint32_t W) {
	return _tableBody(x, y, W);
}

#undef PC

const bool B_POPCNT = __builtin_cpu_supports("popcnt");

double _nan() { return std::numeric_limits<double>::quiet_NaN(); }

// tau_b from the pair counts; NaN when a row has no untied pair.
double _tauB(long double C, long double D, long double Q, long double Tx, long double Ty) {
	long double R_den = (Q - Tx) * (Q - Ty);
	if (!(R_den > 0.0L)) return _nan();
	return (double)((C - D) / sqrtl(R_den));
}

} // namespace

PairValue ibsPair(const uint64_t* Na_x, const uint64_t* Na_y, uint32_t N_word) {
	IbsSums S = B_POPCNT ? _ibsPopcnt(Na_x, Na_y, N_word) : _ibsGeneric(Na_x, Na_y, N_word);
	if (!S.N_count) return {0.0, 0};
	// sum of the states = 2 c - sum |x - y|; halved: 0.5 c1 + c2.
	return {(double)(2 * S.N_count - S.N_dist) / (double)(2 * S.N_count), S.N_count};
}

PairValue pearsonPair(const uint64_t* Na_x, const uint64_t* Na_y, uint32_t N_word) {
	PearsonSums S = B_POPCNT ? _pearsonPopcnt(Na_x, Na_y, N_word) : _pearsonGeneric(Na_x, Na_y, N_word);
	if (!S.m) return {0.0, 0};
	int64_t     N_num = (int64_t)(S.m * S.Sxy) - (int64_t)(S.Sx * S.Sy);
	int64_t     N_vx  = (int64_t)(S.m * S.Sxx) - (int64_t)(S.Sx * S.Sx);
	int64_t     N_vy  = (int64_t)(S.m * S.Syy) - (int64_t)(S.Sy * S.Sy);
	long double R_v   = (long double)N_num / (sqrtl((long double)N_vx) * sqrtl((long double)N_vy));
	return {(double)R_v, S.m};
}

GenotypeTable genotypeTable(const uint64_t* Na_x, const uint64_t* Na_y, uint32_t N_word) {
	return B_POPCNT ? _tablePopcnt(Na_x, Na_y, N_word) : _tableGeneric(Na_x, Na_y, N_word);
}

PairValue kendallFromTable(const GenotypeTable& X) {
	uint64_t m = 0, Na_row[3] = {0, 0, 0}, Na_col[3] = {0, 0, 0};
	for (int g = 0; g < 3; g++)
		for (int h = 0; h < 3; h++) {
			m += X.N[g][h];
			Na_row[g] += X.N[g][h];
			Na_col[h] += X.N[g][h];
		}
	// A pair of observations in cells (g, h) and (g', h') with g < g' is
	// concordant when h < h' and discordant when h > h'.
	long double C = 0.0L, D = 0.0L, Tx = 0.0L, Ty = 0.0L;
	for (int g = 0; g < 3; g++)
		for (int h = 0; h < 3; h++)
			for (int g2 = g + 1; g2 < 3; g2++)
				for (int h2 = 0; h2 < 3; h2++) {
					long double R_n = (long double)X.N[g][h] * (long double)X.N[g2][h2];
					if (h < h2) C += R_n;
					if (h > h2) D += R_n;
				}
	for (int g = 0; g < 3; g++) {
		Tx += (long double)Na_row[g] * (long double)(Na_row[g] - (Na_row[g] > 0)) / 2;
		Ty += (long double)Na_col[g] * (long double)(Na_col[g] - (Na_col[g] > 0)) / 2;
	}
	long double Q = (long double)m * (long double)(m - (m > 0)) / 2;
	return {_tauB(C, D, Q, Tx, Ty), kendallPairCount(m)};
}

// --- Kendall's tau-b on real values -------------------------------------------------------

RankedRow rankRow(const float* Ra_x, uint32_t N_col) {
	RankedRow X;
	rankRowInto(Ra_x, N_col, X);
	return X;
}

void rankRowInto(const float* Ra_x, uint32_t N_col, RankedRow& X) {
	X.Na_order.resize(N_col);
	X.Na_rank.resize(N_col);
	X.N_tiePairs = 0;
	for (uint32_t c = 0; c < N_col; c++) X.Na_order[c] = c;
	std::sort(X.Na_order.begin(), X.Na_order.end(), [&](uint32_t a, uint32_t b) {
		return Ra_x[a] < Ra_x[b] || (Ra_x[a] == Ra_x[b] && a < b);
	});
	uint32_t N_rank = 0;
	for (uint32_t k = 0, N_run = 0; k < N_col; k++) {
		if (k && Ra_x[X.Na_order[k]] != Ra_x[X.Na_order[k - 1]]) {
			X.N_tiePairs += (uint64_t)N_run * (N_run - 1) / 2;
			N_run = 0;
			N_rank++;
		}
		X.Na_rank[X.Na_order[k]] = N_rank;
		N_run++;
		if (k + 1 == N_col) X.N_tiePairs += (uint64_t)N_run * (N_run - 1) / 2;
	}
}

namespace {

// Inversions (i < j with y_i > y_j) of Na_y, whose values are below N_max:
// in order, each element adds the number of earlier ones above it, kept in a
// Fenwick tree of counts by value (Na_tree, N_max + 1 entries).  Unlike a
// merge sort, whose every step waits on the comparison before it, the steps
// of different elements overlap.
uint64_t _inversions(const std::vector<uint32_t>& Na_y, uint32_t N_max, std::vector<uint32_t>& Na_tree) {
	std::fill(Na_tree.begin(), Na_tree.begin() + N_max + 1, 0u);
	uint32_t* T     = Na_tree.data();
	uint64_t  N_inv = 0;
	for (size_t k = 0; k < Na_y.size(); k++) {
		uint32_t N_le = 0; // earlier elements at or below y
		for (uint32_t i = Na_y[k] + 1; i > 0; i &= i - 1) N_le += T[i];
		N_inv += k - N_le;
		for (uint32_t i = Na_y[k] + 1; i <= N_max; i += i & (0u - i)) T[i]++;
	}
	return N_inv;
}

} // namespace

PairValue kendallRanked(const RankedRow& X_x, const RankedRow& X_y, KendallScratch& X_work) {
	const size_t           N = X_x.Na_order.size();
	std::vector<uint32_t>& y = X_work.Na_y;
	y.resize(N);
	for (size_t k = 0; k < N; k++) y[k] = X_y.Na_rank[X_x.Na_order[k]];
	// Within a run tied in x, y ascending; the pairs tied in both are counted there.
	uint64_t N_both = 0;
	for (size_t k = 0; k < N;) {
		size_t   e = k + 1;
		uint32_t N_r = X_x.Na_rank[X_x.Na_order[k]];
		while (e < N && X_x.Na_rank[X_x.Na_order[e]] == N_r) e++;
		if (e - k > 1) {
			std::sort(y.begin() + k, y.begin() + e);
			for (size_t s = k; s < e;) {
				size_t t = s + 1;
				while (t < e && y[t] == y[s]) t++;
				N_both += (uint64_t)(t - s) * (t - s - 1) / 2;
				s = t;
			}
		}
		k = e;
	}
	// The distinct values of y: its ranks are below their number.
	uint32_t N_distinct = N ? X_y.Na_rank[X_y.Na_order[N - 1]] + 1 : 0;
	X_work.Na_tmp.resize(N + 1);
	uint64_t    D  = _inversions(y, N_distinct, X_work.Na_tmp);
	long double Q  = (long double)N * (long double)(N - (N > 0)) / 2;
	long double Tx = (long double)X_x.N_tiePairs, Ty = (long double)X_y.N_tiePairs;
	long double C  = Q - Tx - Ty + (long double)N_both - (long double)D;
	return {_tauB(C, (long double)D, Q, Tx, Ty), kendallPairCount(N)};
}

// --- Medians ---------------------------------------------------------------------------

namespace {

template <typename T>
T _selectKth(T* a, size_t N_len, size_t N_k) {
	size_t l = 0, r = N_len - 1;
	for (;;) {
		if (r <= l + 1) {
			if (r == l + 1 && a[r] < a[l]) std::swap(a[l], a[r]);
			return a[N_k];
		}
		// Median of the first, middle and last as pivot at l + 1, with the
		// smallest at l and the largest at r as sentinels.
		size_t N_mid = (l + r) / 2;
		std::swap(a[N_mid], a[l + 1]);
		if (a[l] > a[r]) std::swap(a[l], a[r]);
		if (a[l + 1] > a[r]) std::swap(a[l + 1], a[r]);
		if (a[l] > a[l + 1]) std::swap(a[l], a[l + 1]);
		size_t i = l + 1, j = r;
		T      R_pivot = a[l + 1];
		for (;;) {
			do i++;
			while (a[i] < R_pivot);
			do j--;
			while (a[j] > R_pivot);
			if (j < i) break;
			std::swap(a[i], a[j]);
		}
		a[l + 1] = a[j];
		a[j]     = R_pivot;
		if (j >= N_k) r = j - 1;
		if (j <= N_k) l = i;
	}
}

} // namespace

double selectKth(double* Ra, size_t N_len, size_t N_k) { return _selectKth(Ra, N_len, N_k); }
float  selectKth(float* Ra, size_t N_len, size_t N_k) { return _selectKth(Ra, N_len, N_k); }
double medianOf(double* Ra, size_t N_len) { return _selectKth(Ra, N_len, (N_len - 1) / 2); }
float  medianOf(float* Ra, size_t N_len) { return _selectKth(Ra, N_len, (N_len - 1) / 2); }

double selectKthFiltered(const double* Ra, size_t N_len, size_t N_k, double* Ra_work) {
	const size_t N_SAMPLE = 256;
	if (N_len > 4 * N_SAMPLE) {
		double Ra_s[N_SAMPLE];
		for (size_t i = 0; i < N_SAMPLE; i++) Ra_s[i] = Ra[i * N_len / N_SAMPLE];
		std::sort(Ra_s, Ra_s + N_SAMPLE);
		// The sample rank of N_k, widened by a few standard deviations of it.
		size_t N_at = N_k * N_SAMPLE / N_len, N_wide = 24;
		double R_lo = Ra_s[N_at > N_wide ? N_at - N_wide : 0];
		double R_hi = Ra_s[std::min(N_SAMPLE - 1, N_at + N_wide)];
		size_t N_below = 0, N_kept = 0;
		for (size_t i = 0; i < N_len; i++) {
			double x = Ra[i];
			N_below += x < R_lo;
			Ra_work[N_kept] = x;
			N_kept += (x >= R_lo) & (x <= R_hi);
		}
		if (N_k >= N_below && N_k < N_below + N_kept) return selectKth(Ra_work, N_kept, N_k - N_below);
	}
	std::copy(Ra, Ra + N_len, Ra_work);
	return selectKth(Ra_work, N_len, N_k);
}

PairValue medianProductPair(const float* Ra_x, const float* Ra_y, uint32_t N_col, double* Ra_work) {
	if (!N_col) return {0.0, 0};
	double* Ra_prod = Ra_work + N_col;
	for (uint32_t k = 0; k < N_col; k++) Ra_prod[k] = (double)Ra_x[k] * (double)Ra_y[k];
	return {selectKthFiltered(Ra_prod, N_col, (N_col - 1) / 2, Ra_work), N_col};
}

// --- The pair loop ---------------------------------------------------------------------

namespace {

// A pair's count as the 32-bit block holds it.  A kernel that gives more (the
// variant pairs of Kendall's tau rather than its variants) is a fault of its
// caller, which must not pass as a count cut to 32 bits.
uint32_t _blockCount(const PairValue& X, uint32_t i, uint32_t j) {
	if (X.N_count > UINT32_MAX)
		haltMsg("fillPairs", "SYSERR: count [%llu] of the pair [%u, %u] does not fit the 32-bit pair counts",
		        (unsigned long long)X.N_count, (unsigned)i, (unsigned)j);
	return (uint32_t)X.N_count;
}

} // namespace

void fillPairs(uint32_t N_row, double** R, cPairCounts* Xp_count, const PairKernel& X_pair,
               const std::function<bool(uint32_t, uint32_t)>& X_skip) {
	const uint32_t N_BLOCK = 16;
	const uint32_t N_block = (N_row + N_BLOCK - 1) / N_BLOCK;
	// The last blocks have the most pairs: they go first.
	parallelRanges(N_block, 1, [&](uint32_t N_b, uint32_t N_e, int N_slot) {
		for (uint32_t c = N_b; c < N_e; c++) {
			uint32_t N_i0 = (N_block - 1 - c) * N_BLOCK, N_i1 = std::min(N_row, N_i0 + N_BLOCK);
			for (uint32_t j = 0; j < N_i1; j++)
				for (uint32_t i = std::max(N_i0, j); i < N_i1; i++) {
					if (X_skip && X_skip(i, j)) continue;
					PairValue X = X_pair(i, j, N_slot);
					R[i][j]     = X.R_value;
					if (Xp_count) Xp_count->row(i)[j] = _blockCount(X, i, j);
				}
		}
	});
	// The upper triangle: row i's cells above the diagonal are nobody else's.
	parallelRanges(N_row, 64, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t i = N_b; i < N_e; i++)
			for (uint32_t j = i + 1; j < N_row; j++) {
				if (X_skip && X_skip(j, i)) continue;
				R[i][j] = R[j][i];
			}
	});
}
