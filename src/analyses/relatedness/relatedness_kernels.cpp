// Relatedness kernels: the tiled symmetric product on the pool, pair counts
// and the diagonal terms.
//
// The product runs panel by panel over the columns.  A panel of PANEL_COLS
// columns is first packed: the rows are taken in groups of 16 and each group
// is stored column by column, its 16 values side by side, so that a tile of
// 16 x 16 pairs reads 16 consecutive floats per column from each of its two
// groups.  The tiles of the panel are then computed on the pool; a work item
// is one row group with every group up to it, so no two items write the same
// entry.  Each tile keeps its pair totals in a small double buffer, started
// from 0 in the first panel and from the output in the others, and stored
// back to the output; its block sums stay in float registers: each pair's
// arithmetic is the sequence fixed in the header, whichever path, tile or
// thread computes it.
#include "analyses/relatedness/relatedness_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "analyses/relatedness/pair_kernels.h"
#include "frame/common.h"
#include "dev/buffers.h"
#include "dev/memmgr.h"
#include "frame/worker.h"

namespace {

const uint32_t GROUP      = 16;   // rows packed side by side
const uint32_t PANEL_COLS = 2048; // columns packed at once, a multiple of PRODUCT_BLOCK

// Float sums of one block for a 16 x 16 tile: Rt[r * 16 + c] += the block sum
// of a-row r with b-row c, over N_k <= PRODUCT_BLOCK packed columns.
typedef void (*tileFunc)(const float* Pa, const float* Pb, uint32_t N_k, double* Rt);

void _tileScalar(const float* Pa, const float* Pb, uint32_t N_k, double* Rt) {
	float Ra_acc[GROUP * GROUP] = {};
	for (uint32_t k = 0; k < N_k; k++)
		for (uint32_t r = 0; r < GROUP; r++) {
			float a = Pa[k * GROUP + r];
			for (uint32_t c = 0; c < GROUP; c++) {
				float R_prod = a * Pb[k * GROUP + c];
				Ra_acc[r * GROUP + c] = Ra_acc[r * GROUP + c] + R_prod;
			}
		}
	for (uint32_t i = 0; i < GROUP * GROUP; i++) Rt[i] += (double)Ra_acc[i];
}

// SSE: four rows at a time, the 16 columns in four vectors.
void _tileSse(const float* Pa, const float* Pb, uint32_t N_k, double* Rt) {
	for (uint32_t r0 = 0; r0 < GROUP; r0 += 4) {
		__m128 acc[4][4];
#pragma GCC unroll 4
		for (int r = 0; r < 4; r++)
#pragma GCC unroll 4
			for (int v = 0; v < 4; v++) acc[r][v] = _mm_setzero_ps();
		for (uint32_t k = 0; k < N_k; k++) {
			const float* b = Pb + k * GROUP;
			__m128       b0 = _mm_load_ps(b), b1 = _mm_load_ps(b + 4), b2 = _mm_load_ps(b + 8), b3 = _mm_load_ps(b + 12);
#pragma GCC unroll 4
			for (int r = 0; r < 4; r++) {
				__m128 a = _mm_set1_ps(Pa[k * GROUP + r0 + r]);
				acc[r][0] = _mm_add_ps(acc[r][0], _mm_mul_ps(a, b0));
				acc[r][1] = _mm_add_ps(acc[r][1], _mm_mul_ps(a, b1));
				acc[r][2] = _mm_add_ps(acc[r][2], _mm_mul_ps(a, b2));
				acc[r][3] = _mm_add_ps(acc[r][3], _mm_mul_ps(a, b3));
			}
		}
		for (int r = 0; r < 4; r++)
			for (int v = 0; v < 4; v++) {
				double* t  = Rt + (r0 + r) * GROUP + v * 4;
				__m128d lo = _mm_cvtps_pd(acc[r][v]);
				__m128d hi = _mm_cvtps_pd(_mm_movehl_ps(acc[r][v], acc[r][v]));
				_mm_storeu_pd(t, _mm_add_pd(_mm_loadu_pd(t), lo));
				_mm_storeu_pd(t + 2, _mm_add_pd(_mm_loadu_pd(t + 2), hi));
			}
	}
}

// AVX2 (no fused multiply-add: the product is rounded before the sum, as on
// the other paths): rows in chunks of six, six and four, 16 columns in two vectors.
template <int MR>
__attribute__((target("avx2"))) void _chunkAvx2(const float* Pa, const float* Pb, uint32_t N_k, double* Rt) {
	__m256 acc[MR][2];
#pragma GCC unroll 6
	for (int r = 0; r < MR; r++) acc[r][0] = acc[r][1] = _mm256_setzero_ps();
	for (uint32_t k = 0; k < N_k; k++) {
		__m256 b0 = _mm256_load_ps(Pb + k * GROUP), b1 = _mm256_load_ps(Pb + k * GROUP + 8);
#pragma GCC unroll 6
		for (int r = 0; r < MR; r++) {
			__m256 a  = _mm256_broadcast_ss(Pa + k * GROUP + r);
			acc[r][0] = _mm256_add_ps(acc[r][0], _mm256_mul_ps(a, b0));
			acc[r][1] = _mm256_add_ps(acc[r][1], _mm256_mul_ps(a, b1));
		}
	}
	for (int r = 0; r < MR; r++)
		for (int v = 0; v < 2; v++) {
			double* t  = Rt + r * GROUP + v * 8;
			__m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(acc[r][v]));
			__m256d hi = _mm256_cvtps_pd(_mm256_extractf128_ps(acc[r][v], 1));
			_mm256_storeu_pd(t, _mm256_add_pd(_mm256_loadu_pd(t), lo));
			_mm256_storeu_pd(t + 4, _mm256_add_pd(_mm256_loadu_pd(t + 4), hi));
		}
}

__attribute__((target("avx2"))) void _tileAvx2(const float* Pa, const float* Pb, uint32_t N_k, double* Rt) {
	_chunkAvx2<6>(Pa, Pb, N_k, Rt);
	_chunkAvx2<6>(Pa + 6, Pb, N_k, Rt + 6 * GROUP);
	_chunkAvx2<4>(Pa + 12, Pb, N_k, Rt + 12 * GROUP);
}

// AVX-512: the whole 16 x 16 tile in sixteen registers.  (The compiler's
// own conversion intrinsics read an undefined register, which it reports.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void _tileAvx512(const float* Pa, const float* Pb, uint32_t N_k, double* Rt) {
	__m512 acc[GROUP];
#pragma GCC unroll 16
	for (uint32_t r = 0; r < GROUP; r++) acc[r] = _mm512_setzero_ps();
	for (uint32_t k = 0; k < N_k; k++) {
		__m512 b = _mm512_load_ps(Pb + k * GROUP);
#pragma GCC unroll 16
		for (uint32_t r = 0; r < GROUP; r++)
			acc[r] = _mm512_add_ps(acc[r], _mm512_mul_ps(_mm512_set1_ps(Pa[k * GROUP + r]), b));
	}
	for (uint32_t r = 0; r < GROUP; r++) {
		double* t  = Rt + r * GROUP;
		__m512d lo = _mm512_cvtps_pd(_mm512_castps512_ps256(acc[r]));
		__m512d hi = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(acc[r]), 1)));
		_mm512_storeu_pd(t, _mm512_add_pd(_mm512_loadu_pd(t), lo));
		_mm512_storeu_pd(t + 8, _mm512_add_pd(_mm512_loadu_pd(t + 8), hi));
	}
}

#pragma GCC diagnostic pop

tileFunc _tileFor(eProductPath X_path) {
	switch (X_path) {
	case PRODUCT_AVX512: return _tileAvx512;
	case PRODUCT_AVX2: return _tileAvx2;
	case PRODUCT_SSE: return _tileSse;
	default: return _tileScalar;
	}
}

struct ProductJob {
	const float* const* Ra_rows;
	uint32_t            N_row;
	uint32_t            N_group;
	double**            Ra_out;
	tileFunc            X_tile;
};

// Packs columns [N_first, N_first + N_len) of the row groups [N_g0, N_g1)
// into Xa_panel; rows past the end are zero.
void _pack(const ProductJob& X, uint32_t N_first, uint32_t N_len, uint32_t N_g0, uint32_t N_g1, float* Ra_panel) {
	for (uint32_t g = N_g0; g < N_g1; g++) {
		float* P = Ra_panel + (size_t)g * PANEL_COLS * GROUP;
		for (uint32_t l = 0; l < GROUP; l++) {
			uint32_t i = g * GROUP + l;
			if (i >= X.N_row) {
				for (uint32_t k = 0; k < N_len; k++) P[k * GROUP + l] = 0.0f;
				continue;
			}
			const float* z = X.Ra_rows[i] + N_first;
			for (uint32_t k = 0; k < N_len; k++) P[k * GROUP + l] = z[k];
		}
	}
}

// The tile of row group I with column group J over one packed panel.  The
// first panel starts the totals from 0 rather than from the output, which
// holds nothing yet: 0 + the first block sum is that sum, as it was when the
// output was cleared beforehand.  A diagonal tile keeps only its lower
// triangle, so the cells above the diagonal were never written: they start
// from 0 in every panel and are not read (their sums are thrown away).
void _tile(const ProductJob& X, const float* Ra_panel, uint32_t N_len, bool B_first, uint32_t I, uint32_t J) {
	alignas(64) double Ra_t[GROUP * GROUP];
	uint32_t           N_r = std::min(GROUP, X.N_row - I * GROUP), N_c = std::min(GROUP, X.N_row - J * GROUP);
	for (uint32_t r = 0; r < GROUP; r++) {
		uint32_t N_kept = B_first ? 0 : r >= N_r ? 0 : I == J ? r + 1 : N_c;
		for (uint32_t c = 0; c < GROUP; c++)
			Ra_t[r * GROUP + c] = c < N_kept ? X.Ra_out[I * GROUP + r][J * GROUP + c] : 0.0;
	}
	const float* Pa = Ra_panel + (size_t)I * PANEL_COLS * GROUP;
	const float* Pb = Ra_panel + (size_t)J * PANEL_COLS * GROUP;
	for (uint32_t k = 0; k < N_len; k += PRODUCT_BLOCK) {
		uint32_t N_k = std::min(PRODUCT_BLOCK, N_len - k);
		X.X_tile(Pa + (size_t)k * GROUP, Pb + (size_t)k * GROUP, N_k, Ra_t);
	}
	for (uint32_t r = 0; r < N_r; r++) {
		double* Ra_o = X.Ra_out[I * GROUP + r] + J * GROUP;
		// Only the lower triangle is kept in a diagonal tile.
		uint32_t N_end = I == J ? r + 1 : N_c;
		for (uint32_t c = 0; c < N_end; c++) Ra_o[c] = Ra_t[r * GROUP + c];
	}
}

} // namespace

bool productPathAvailable(eProductPath X_path) {
	switch (X_path) {
	case PRODUCT_AVX512: return __builtin_cpu_supports("avx512f");
	case PRODUCT_AVX2: return __builtin_cpu_supports("avx2");
	case PRODUCT_SSE:
	case PRODUCT_SCALAR: return true;
	}
	return false;
}

eProductPath bestProductPath() {
	for (eProductPath X : {PRODUCT_AVX512, PRODUCT_AVX2, PRODUCT_SSE})
		if (productPathAvailable(X)) return X;
	return PRODUCT_SCALAR;
}

void symmetricProducts(const float* const* Ra_rows, uint32_t N_row, uint32_t N_col, double** Ra_out,
                       const RowProgress& F_progress, const ColumnProgress& F_columns) {
	symmetricProducts(Ra_rows, N_row, N_col, Ra_out, bestProductPath(), F_progress, F_columns);
}

void symmetricProducts(const float* const* Ra_rows, uint32_t N_row, uint32_t N_col, double** Ra_out,
                       eProductPath X_path, const RowProgress& F_progress, const ColumnProgress& F_columns) {
	if (!productPathAvailable(X_path))
		haltMsg("symmetricProducts", "SYSERR: product path [%d] is not supported by this processor", (int)X_path);
	if (!N_row) return;
	if (!N_col) {
		parallelRanges(N_row, 64, [&](uint32_t N_b, uint32_t N_e, int) {
			for (uint32_t i = N_b; i < N_e; i++) std::fill(Ra_out[i], Ra_out[i] + i + 1, 0.0);
		});
		return;
	}
	ProductJob X{Ra_rows, N_row, (N_row + GROUP - 1) / GROUP, Ra_out, _tileFor(X_path)};
	// The packing writes every cell the tiles read: the panel is not cleared.
	size_t N_panelBytes = _checkedBytes("symmetricProducts", (size_t)X.N_group * PANEL_COLS * GROUP, sizeof(float));
	std::unique_ptr<float, decltype(&free)> Ra_panel(
	    (float*)_alignedAlloc("symmetricProducts", N_panelBytes, CACHE_ALIGN, "relatedness/relatedness_kernels", __LINE__),
	    &free);
	cRowTally X_tally(F_progress);
	for (uint32_t N_first = 0; N_first < N_col; N_first += PANEL_COLS) {
		uint32_t N_len  = std::min(PANEL_COLS, N_col - N_first);
		bool     B_last = N_first + N_len == N_col; // a row group's products end with the last panel
		parallelRanges(X.N_group, 1, [&](uint32_t g0, uint32_t g1, int) { _pack(X, N_first, N_len, g0, g1, Ra_panel.get()); });
		// The largest items (the last row groups, with the most pairs) first.
		parallelRanges(X.N_group, 1, [&](uint32_t N_b, uint32_t N_e, int) {
			for (uint32_t c = N_b; c < N_e; c++) {
				uint32_t I = X.N_group - 1 - c;
				for (uint32_t J = 0; J <= I; J++) _tile(X, Ra_panel.get(), N_len, N_first == 0, I, J);
				if (B_last) X_tally.add(std::min(GROUP, N_row - I * GROUP));
			}
		});
		if (F_columns) F_columns(N_first + N_len, N_col);
	}
}

// --- Pair counts ---------------------------------------------------------------------

namespace {

uint32_t _andCountGeneric(const uint64_t* a, const uint64_t* b, uint32_t N_word) {
	uint32_t N = 0;
	for (uint32_t w = 0; w < N_word; w++) N += (uint32_t)__builtin_popcountll(a[w] & b[w]);
	return N;
}
__attribute__((target("popcnt"))) uint32_t _andCountPopcnt(const uint64_t* a, const uint64_t* b, uint32_t N_word) {
	uint32_t N = 0;
	for (uint32_t w = 0; w < N_word; w++) N += (uint32_t)__builtin_popcountll(a[w] & b[w]);
	return N;
}

} // namespace

uint32_t maskBitCount(const uint64_t* Na_mask, uint32_t N_word) {
	uint32_t N = 0;
	for (uint32_t w = 0; w < N_word; w++) N += (uint32_t)__builtin_popcountll(Na_mask[w]);
	return N;
}

void rowsLongestFirst(uint32_t N_row, uint32_t N_grain, const std::function<void(uint32_t, uint32_t, int)>& X_fn) {
	uint32_t N_chunk = (N_row + N_grain - 1) / N_grain;
	parallelRanges(N_chunk, 1, [&](uint32_t N_cb, uint32_t N_ce, int N_slot) {
		for (uint32_t c = N_cb; c < N_ce; c++) {
			uint32_t N_b = (N_chunk - 1 - c) * N_grain;
			X_fn(N_b, std::min(N_row, N_b + N_grain), N_slot);
		}
	});
}

void pairCounts(const uint64_t* const* Na_masks, const uint32_t* Na_bits, uint32_t N_row, uint32_t N_word,
                uint32_t N_full, cPairCounts& X_out, const RowProgress& F_progress) {
	auto      X_and = __builtin_cpu_supports("popcnt") ? _andCountPopcnt : _andCountGeneric;
	cRowTally X_tally(F_progress);
	rowsLongestFirst(N_row, 16, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t i = N_b; i < N_e; i++) {
			uint32_t* Na_cell = X_out.row(i);
			for (uint32_t j = 0; j <= i; j++) {
				const uint64_t *a = Na_masks[i], *b = Na_masks[j];
				Na_cell[j] = a && b ? X_and(a, b, N_word) : a ? Na_bits[i] : b ? Na_bits[j] : N_full;
			}
		}
		X_tally.add(N_e - N_b);
	});
}

void pairCountsFromMissing(const std::vector<std::vector<uint32_t>>& Na_missRows, const uint32_t* Na_miss,
                           uint32_t N_row, uint32_t N_full, cPairCounts& X_out, const RowProgress& F_progress) {
	cRowTally X_tally(F_progress);
	// A thread owns the rows of its range: it clears their cells, adds the
	// pairs missing together and turns the sums into counts, touching no
	// other row.
	rowsLongestFirst(N_row, 256, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t i = N_b; i < N_e; i++) std::fill(X_out.row(i), X_out.row(i) + i + 1, 0u);
		for (const std::vector<uint32_t>& Na_rows : Na_missRows) {
			size_t a = std::lower_bound(Na_rows.begin(), Na_rows.end(), N_b) - Na_rows.begin();
			for (; a < Na_rows.size() && Na_rows[a] < N_e; a++) {
				uint32_t* Na_cell = X_out.row(Na_rows[a]);
				for (size_t c = 0; c <= a; c++) Na_cell[Na_rows[c]]++;
			}
		}
		// N_full + b_ij - m_i - m_j is at least 0 and at most N_full; the sum
		// before the subtractions may pass 32 bits.
		for (uint32_t i = N_b; i < N_e; i++) {
			uint32_t* Na_cell = X_out.row(i);
			for (uint32_t j = 0; j <= i; j++)
				Na_cell[j] = (uint32_t)((uint64_t)N_full + Na_cell[j] - Na_miss[i] - Na_miss[j]);
		}
		X_tally.add(N_e - N_b);
	});
}

double productNoiseVariance(const float* const* Ra_z, const int8_t* const* Na_geno, const uint32_t* Na_var,
                            uint32_t N_col, const std::vector<uint32_t>& Na_a, const std::vector<uint32_t>& Na_b,
                            uint32_t* Np_pairs) {
	const uint32_t N_half = N_col / 2;
	double         R_sum  = 0.0;
	uint32_t       N_used = 0;
	for (size_t k = 0; k < Na_a.size(); k++) {
		const float * Ra_x = Ra_z[Na_a[k]], *Ra_y = Ra_z[Na_b[k]];
		const int8_t *Na_x = Na_geno[Na_a[k]], *Na_y = Na_geno[Na_b[k]];
		double        Ra_s[2] = {0.0, 0.0};
		uint32_t      Na_n[2] = {0, 0};
		for (uint32_t c = 0; c < N_col; c++) {
			if (Na_x[Na_var[c]] == -9 || Na_y[Na_var[c]] == -9) continue;
			const int h = c >= N_half;
			Ra_s[h] += (double)Ra_x[c] * (double)Ra_y[c];
			Na_n[h]++;
		}
		if (!Na_n[0] || !Na_n[1]) continue;
		const double R_d = Ra_s[0] / Na_n[0] - Ra_s[1] / Na_n[1], R_n = (double)Na_n[0] + Na_n[1];
		R_sum += R_d * R_d * ((double)Na_n[0] * Na_n[1] / (R_n * R_n));
		N_used++;
	}
	*Np_pairs = N_used;
	return N_used ? R_sum / N_used : std::numeric_limits<double>::quiet_NaN();
}

void observedPairCounts(const int8_t* const* Na_geno, uint32_t N_row, const uint32_t* Na_var, uint32_t N_col,
                        cPairCounts& X_out, const RowProgress& F_progress) {
	std::vector<std::vector<uint32_t>> Na_missRows(N_col);
	std::vector<uint32_t>              Na_miss(N_row, 0);
	// Each piece of columns owns its lists; the rows are scanned in order,
	// so every list is ascending.
	parallelRanges(N_col, 1024, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t r = 0; r < N_row; r++) {
			const int8_t* Na_g = Na_geno[r];
			for (uint32_t c = N_b; c < N_e; c++)
				if (Na_g[Na_var[c]] == -9) Na_missRows[c].push_back(r);
		}
	});
	double R_sparse = 0.0;
	for (const auto& Na_rows : Na_missRows) {
		R_sparse += 0.5 * (double)Na_rows.size() * (double)Na_rows.size();
		for (uint32_t r : Na_rows) Na_miss[r]++;
	}
	const uint32_t N_word   = (N_col + 63) / 64;
	uint32_t       N_masked = 0;
	for (uint32_t m : Na_miss) N_masked += m != 0;
	if (R_sparse <= 0.5 * (double)N_masked * N_masked * N_word) {
		pairCountsFromMissing(Na_missRows, Na_miss.data(), N_row, N_col, X_out, F_progress);
		return;
	}
	Na_missRows.clear();
	std::vector<cAlignedArray<uint64_t>> Xa_mask(N_row);
	std::vector<const uint64_t*>         Na_mask(N_row, nullptr);
	std::vector<uint32_t>                Na_bits(N_row, 0);
	parallelRanges(N_row, 16, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t r = N_b; r < N_e; r++) {
			if (!Na_miss[r]) continue;
			const int8_t*           Na_g = Na_geno[r];
			cAlignedArray<uint64_t> X_mask(N_word);
			for (uint32_t c = 0; c < N_col; c++)
				if (Na_g[Na_var[c]] != -9) X_mask[c / 64] |= (uint64_t)1 << (c % 64);
			Na_bits[r] = maskBitCount(X_mask.data(), N_word);
			Xa_mask[r] = std::move(X_mask);
			Na_mask[r] = Xa_mask[r].data();
		}
	});
	pairCounts(Na_mask.data(), Na_bits.data(), N_row, N_word, N_col, X_out, F_progress);
}

// --- Diagonal terms -----------------------------------------------------------------

double diagonalTerm(int8_t N_geno, double R_p) {
	if (N_geno == 0) return R_p / (1.0 - R_p);
	double g = (double)N_geno;
	return (g * g - (1.0 + 2.0 * R_p) * g + 2.0 * R_p * R_p) / (2.0 * R_p * (1.0 - R_p));
}

void diagonalTermTable(const double* Ra_p, uint32_t N_variant, double* Ra_term) {
	for (uint32_t j = 0; j < N_variant; j++)
		for (int8_t g = 0; g < 3; g++) Ra_term[3 * (size_t)j + g] = diagonalTerm(g, Ra_p[j]);
}

double diagonalTermSum(const int8_t* Na_geno, const double* Ra_term, const uint8_t* Ba_use, uint32_t N_variant,
                       uint32_t* Np_count) {
	double   R_sum = 0.0;
	uint32_t N     = 0;
	for (uint32_t j = 0; j < N_variant; j++) {
		int8_t g = Na_geno[j];
		if (!Ba_use[j] || g < 0 || g > 2) continue;
		R_sum += Ra_term[3 * (size_t)j + g];
		N++;
	}
	*Np_count = N;
	return R_sum;
}

double diagonalTermMedian(const int8_t* Na_geno, const double* Ra_term, const uint8_t* Ba_use, uint32_t N_variant,
                          double* Ra_work, uint32_t* Np_count) {
	uint32_t N = 0;
	for (uint32_t j = 0; j < N_variant; j++) {
		int8_t g = Na_geno[j];
		if (!Ba_use[j] || g < 0 || g > 2) continue;
		Ra_work[N++] = Ra_term[3 * (size_t)j + g];
	}
	*Np_count = N;
	return N ? medianOf(Ra_work, N) : 0.0;
}
