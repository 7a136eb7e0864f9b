// Kernels of the large-order eigendecomposition (see eigen_kernels.h).
//
// The product packs a K-block of B (KC rows) by column panels of NC into
// slivers of NR columns, and each row chunk of MC rows packs its part of A
// into slivers of MR rows; a micro-kernel multiplies one A sliver by one B
// sliver into an MR x NR tile that is then added to (or subtracted from, or
// stored into) C.  Padding rows and columns of the slivers are zeros and
// their cells are never written back, so a cell's arithmetic is the same
// wherever it sits in a tile.
#include "linalg/eigen_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dev/buffers.h"

namespace {

// K-block, column panel and row chunk of the product.  MC is a multiple of
// both micro-tile heights and NC of both widths, so a row chunk of the upper
// form starts on a sliver boundary.
const uint32_t N_KC = 256;
const uint32_t N_NC = 4096;
const uint32_t N_MC = 96;
// Products below this many multiply-adds stay on the calling thread.
const double   R_GEMM_POOL_MIN = 2.0e6;
// A row chunk of the upper form starts at its first row's column or right of
// it, so no cell further left than the chunk height is written.
static_assert(N_MC <= N_GEMM_UPPER_SLACK, "the upper form writes up to a row chunk left of the diagonal");

// The packed column panel of B (K x NC) is held to an eighth of B, or to
// N_PANEL_FREE doubles when that is more, and never to more than N_PANEL_MAX
// doubles (64 MiB), by narrower panels (down to N_NC_MIN columns): at the
// orders of a relatedness matrix a full panel would take as much memory as a
// matrix of that order.  A cell's arithmetic does not depend on the panel
// width.
const size_t   N_PANEL_MAX  = (size_t)1 << 23;
const size_t   N_PANEL_FREE = (size_t)1 << 20;
const uint32_t N_NC_MIN     = 256;

// Columns of a packed panel of a K x N operand: a multiple of 8 (both tile
// widths).
uint32_t _panelWidth(uint32_t K, uint32_t N) {
	size_t N_k    = std::max<uint32_t>(K, 1);
	size_t N_cols = std::min({(size_t)N_NC, N_PANEL_MAX / N_k, std::max<size_t>(N / 8, N_PANEL_FREE / N_k)});
	return (uint32_t)(std::max<size_t>(N_NC_MIN, N_cols) & ~(size_t)7);
}

// ---------------------------------------------------------------------------
// SSE2: 4 x 4 tiles, eight accumulators of two lanes.

struct cSse2Path {
	static const uint32_t MR = 4, NR = 4;
	static void micro(uint32_t kc, const double* Ap, const double* Bp, double* Rt) {
		__m128d c00 = _mm_setzero_pd(), c01 = _mm_setzero_pd(), c10 = _mm_setzero_pd(), c11 = _mm_setzero_pd();
		__m128d c20 = _mm_setzero_pd(), c21 = _mm_setzero_pd(), c30 = _mm_setzero_pd(), c31 = _mm_setzero_pd();
		for (uint32_t k = 0; k < kc; k++, Ap += 4, Bp += 4) {
			__m128d b0 = _mm_load_pd(Bp), b1 = _mm_load_pd(Bp + 2);
			__m128d a  = _mm_load1_pd(Ap);
			c00        = _mm_add_pd(c00, _mm_mul_pd(a, b0));
			c01        = _mm_add_pd(c01, _mm_mul_pd(a, b1));
			a          = _mm_load1_pd(Ap + 1);
			c10        = _mm_add_pd(c10, _mm_mul_pd(a, b0));
			c11        = _mm_add_pd(c11, _mm_mul_pd(a, b1));
			a          = _mm_load1_pd(Ap + 2);
			c20        = _mm_add_pd(c20, _mm_mul_pd(a, b0));
			c21        = _mm_add_pd(c21, _mm_mul_pd(a, b1));
			a          = _mm_load1_pd(Ap + 3);
			c30        = _mm_add_pd(c30, _mm_mul_pd(a, b0));
			c31        = _mm_add_pd(c31, _mm_mul_pd(a, b1));
		}
		_mm_storeu_pd(Rt, c00);
		_mm_storeu_pd(Rt + 2, c01);
		_mm_storeu_pd(Rt + 4, c10);
		_mm_storeu_pd(Rt + 6, c11);
		_mm_storeu_pd(Rt + 8, c20);
		_mm_storeu_pd(Rt + 10, c21);
		_mm_storeu_pd(Rt + 12, c30);
		_mm_storeu_pd(Rt + 14, c31);
	}
};

// ---------------------------------------------------------------------------
// AVX2 with FMA: 6 x 8 tiles, twelve accumulators of four lanes.

__attribute__((target("avx2,fma"))) void _microAvx2(uint32_t kc, const double* Ap, const double* Bp, double* Rt) {
	__m256d c00 = _mm256_setzero_pd(), c01 = _mm256_setzero_pd(), c10 = _mm256_setzero_pd(),
	        c11 = _mm256_setzero_pd(), c20 = _mm256_setzero_pd(), c21 = _mm256_setzero_pd();
	__m256d c30 = _mm256_setzero_pd(), c31 = _mm256_setzero_pd(), c40 = _mm256_setzero_pd(),
	        c41 = _mm256_setzero_pd(), c50 = _mm256_setzero_pd(), c51 = _mm256_setzero_pd();
	for (uint32_t k = 0; k < kc; k++, Ap += 6, Bp += 8) {
		__m256d b0 = _mm256_load_pd(Bp), b1 = _mm256_load_pd(Bp + 4);
		__m256d a  = _mm256_broadcast_sd(Ap);
		c00        = _mm256_fmadd_pd(a, b0, c00);
		c01        = _mm256_fmadd_pd(a, b1, c01);
		a          = _mm256_broadcast_sd(Ap + 1);
		c10        = _mm256_fmadd_pd(a, b0, c10);
		c11        = _mm256_fmadd_pd(a, b1, c11);
		a          = _mm256_broadcast_sd(Ap + 2);
		c20        = _mm256_fmadd_pd(a, b0, c20);
		c21        = _mm256_fmadd_pd(a, b1, c21);
		a          = _mm256_broadcast_sd(Ap + 3);
		c30        = _mm256_fmadd_pd(a, b0, c30);
		c31        = _mm256_fmadd_pd(a, b1, c31);
		a          = _mm256_broadcast_sd(Ap + 4);
		c40        = _mm256_fmadd_pd(a, b0, c40);
		c41        = _mm256_fmadd_pd(a, b1, c41);
		a          = _mm256_broadcast_sd(Ap + 5);
		c50        = _mm256_fmadd_pd(a, b0, c50);
		c51        = _mm256_fmadd_pd(a, b1, c51);
	}
	_mm256_storeu_pd(Rt, c00);
	_mm256_storeu_pd(Rt + 4, c01);
	_mm256_storeu_pd(Rt + 8, c10);
	_mm256_storeu_pd(Rt + 12, c11);
	_mm256_storeu_pd(Rt + 16, c20);
	_mm256_storeu_pd(Rt + 20, c21);
	_mm256_storeu_pd(Rt + 24, c30);
	_mm256_storeu_pd(Rt + 28, c31);
	_mm256_storeu_pd(Rt + 32, c40);
	_mm256_storeu_pd(Rt + 36, c41);
	_mm256_storeu_pd(Rt + 40, c50);
	_mm256_storeu_pd(Rt + 44, c51);
}

struct cAvx2Path {
	static const uint32_t MR = 6, NR = 8;
	static void micro(uint32_t kc, const double* Ap, const double* Bp, double* Rt) { _microAvx2(kc, Ap, Bp, Rt); }
};

// ---------------------------------------------------------------------------
// The product driver.

// Sliver s of the packed K-block holds kc rows of NR cells.
template <typename P>
void _packB(const GemmOperand& B, uint32_t N, uint32_t pc, uint32_t kc, uint32_t jc, uint32_t s0, uint32_t s1,
            double* Bp) {
	const uint32_t NR = P::NR;
	for (uint32_t s = s0; s < s1; s++) {
		double*  Rs  = Bp + (size_t)s * kc * NR;
		uint32_t j0  = jc + s * NR;
		uint32_t N_v = std::min(NR, N - j0);
		for (uint32_t k = 0; k < kc; k++) {
			const double* Rb = B.Ra_rows[pc + k] + B.N_col0 + j0;
			double*       Rd = Rs + (size_t)k * NR;
			uint32_t      c  = 0;
			for (; c < N_v; c++) Rd[c] = Rb[c];
			for (; c < NR; c++) Rd[c] = 0.0;
		}
	}
}

// Sliver r holds kc columns of MR cells, written in order (the MR source
// rows are read side by side).
template <typename P>
void _packA(const GemmOperand& A, uint32_t i0, uint32_t i1, uint32_t pc, uint32_t kc, double* Ap) {
	const uint32_t MR = P::MR;
	for (uint32_t r0 = i0; r0 < i1; r0 += MR) {
		double*       Rs = Ap + (size_t)((r0 - i0) / MR) * kc * MR;
		const double* Ra[MR];
		uint32_t      M_v = std::min(MR, i1 - r0);
		for (uint32_t q = 0; q < M_v; q++) Ra[q] = A.Ra_rows[r0 + q] + A.N_col0 + pc;
		if (M_v == MR) {
			for (uint32_t k = 0; k < kc; k++, Rs += MR)
				for (uint32_t q = 0; q < MR; q++) Rs[q] = Ra[q][k];
		} else
			for (uint32_t k = 0; k < kc; k++, Rs += MR)
				for (uint32_t q = 0; q < MR; q++) Rs[q] = q < M_v ? Ra[q][k] : 0.0;
	}
}

enum eWrite { WRITE_SET, WRITE_ADD, WRITE_SUB };

// One tile row into C: two lanes at a time, each cell the same single
// operation as one at a time.
inline void _writeRow(double* Rc, const double* Rt, uint32_t N_v, eWrite X_write) {
	uint32_t c = 0, N_e = N_v & ~1u;
	if (X_write == WRITE_SET) {
		for (; c < N_e; c += 2) _mm_storeu_pd(Rc + c, _mm_loadu_pd(Rt + c));
	} else if (X_write == WRITE_ADD) {
		for (; c < N_e; c += 2) _mm_storeu_pd(Rc + c, _mm_add_pd(_mm_loadu_pd(Rc + c), _mm_loadu_pd(Rt + c)));
	} else
		for (; c < N_e; c += 2) _mm_storeu_pd(Rc + c, _mm_sub_pd(_mm_loadu_pd(Rc + c), _mm_loadu_pd(Rt + c)));
	if (c < N_v) Rc[c] = X_write == WRITE_SET ? Rt[c] : X_write == WRITE_ADD ? Rc[c] + Rt[c] : Rc[c] - Rt[c];
}

template <typename P>
void _chunk(const GemmOperand& A, const GemmTarget& C, uint32_t N, uint32_t i0, uint32_t i1, uint32_t pc,
            uint32_t kc, uint32_t jc, uint32_t nc, const double* Bp, double* Ap, eWrite X_write, bool B_upper) {
	const uint32_t MR = P::MR, NR = P::NR;
	uint32_t       s0 = 0;
	if (B_upper && i0 > jc) s0 = (i0 - jc) / NR;
	uint32_t N_sliver = (nc + NR - 1) / NR;
	if (s0 >= N_sliver) return;
	_packA<P>(A, i0, i1, pc, kc, Ap);
	alignas(64) double Ra_tile[MR * NR];
	for (uint32_t s = s0; s < N_sliver; s++) {
		uint32_t      j0  = jc + s * NR;
		uint32_t      N_v = std::min(NR, N - j0);
		const double* Rb  = Bp + (size_t)s * kc * NR;
		for (uint32_t r0 = i0; r0 < i1; r0 += MR) {
			P::micro(kc, Ap + (size_t)((r0 - i0) / MR) * kc * MR, Rb, Ra_tile);
			uint32_t M_v = std::min(MR, i1 - r0);
			for (uint32_t q = 0; q < M_v; q++) _writeRow(C.Ra_rows[r0 + q] + C.N_col0 + j0, Ra_tile + q * NR, N_v, X_write);
		}
	}
}

// Each column panel of B is packed whole (all its K-blocks, one after the
// other), then each row chunk runs through the K-blocks in order: two pool
// runs per panel.
template <typename P>
void _gemm(uint32_t M, uint32_t N, uint32_t K, const GemmOperand& A, const GemmOperand& B, const GemmTarget& C,
           eGemmMode X_mode, bool B_upper, bool B_pool) {
	const uint32_t NR      = P::NR;
	const uint32_t N_nc    = _panelWidth(K, N);
	bool           B_par   = eigenPoolUsable(B_pool) && (double)M * N * K >= R_GEMM_POOL_MIN;
	uint32_t       N_slots = B_par ? (uint32_t)parallelSlots() : 1;
	// Buffers sized for this product: a small one must not pay for a large fill.
	size_t N_kMax = std::min(K, N_KC), N_aRows = (std::min(M, N_MC) + P::MR - 1) / P::MR * P::MR;
	size_t N_bCols = (std::min(N, N_nc) + NR - 1) / NR * NR;
	cAlignedArray<double, 64> Ra_b((size_t)K * N_bCols);
	cAlignedArray<double, 64> Ra_a(N_slots * N_kMax * N_aRows);
	uint32_t                  N_kBlocks = (K + N_KC - 1) / N_KC;
	for (uint32_t jc = 0; jc < N; jc += N_nc) {
		uint32_t nc = std::min(N_nc, N - jc), N_sliver = (nc + NR - 1) / NR;
		size_t   N_pad = (size_t)N_sliver * NR;
		// K-block b starts at row b * KC of the packed panel.
		eigenForChunks(B_par && (size_t)K * N_pad >= ((size_t)1 << 18), N_kBlocks * N_sliver, 16,
		               [&](uint32_t x0, uint32_t x1) {
			               for (uint32_t x = x0; x < x1; x++) {
				               uint32_t pc = (x / N_sliver) * N_KC, s = x % N_sliver;
				               _packB<P>(B, N, pc, std::min(N_KC, K - pc), jc, s, s + 1, Ra_b.data() + (size_t)pc * N_pad);
			               }
		               });
		uint32_t N_chunk = (M + N_MC - 1) / N_MC;
		auto     X_run   = [&](uint32_t q0, uint32_t q1, int N_slot) {
            double* Ap = Ra_a.data() + (size_t)N_slot * N_kMax * N_aRows;
            for (uint32_t q = q0; q < q1; q++)
                for (uint32_t pc = 0; pc < K; pc += N_KC) {
                    eWrite X_write = X_mode == eGemmMode::SUB ? WRITE_SUB : pc == 0 ? WRITE_SET : WRITE_ADD;
                    _chunk<P>(A, C, N, q * N_MC, std::min(M, (q + 1) * N_MC), pc, std::min(N_KC, K - pc), jc, nc,
                              Ra_b.data() + (size_t)pc * N_pad, Ap, X_write, B_upper);
                }
		};
		if (B_par)
			parallelRanges(N_chunk, 1, X_run);
		else
			X_run(0, N_chunk, 0);
	}
}

void _zero(uint32_t M, uint32_t N, const GemmTarget& C) {
	for (uint32_t i = 0; i < M; i++) memset(C.Ra_rows[i] + C.N_col0, 0, sizeof(double) * N);
}

// ---------------------------------------------------------------------------
// Level-2 kernels.

double _dotSse2(const double* x, const double* y, uint32_t N) {
	__m128d  X_a = _mm_setzero_pd(), X_b = _mm_setzero_pd();
	uint32_t N_4 = N & ~3u, N_e = N & ~1u, k = 0;
	for (; k < N_4; k += 4) {
		X_a = _mm_add_pd(X_a, _mm_mul_pd(_mm_loadu_pd(x + k), _mm_loadu_pd(y + k)));
		X_b = _mm_add_pd(X_b, _mm_mul_pd(_mm_loadu_pd(x + k + 2), _mm_loadu_pd(y + k + 2)));
	}
	if (k < N_e) X_a = _mm_add_pd(X_a, _mm_mul_pd(_mm_loadu_pd(x + k), _mm_loadu_pd(y + k)));
	double Ra[2];
	_mm_storeu_pd(Ra, _mm_add_pd(X_a, X_b));
	double s = Ra[0] + Ra[1];
	if (N_e < N) s += x[N_e] * y[N_e];
	return s;
}

// Two accumulators of four lanes over the multiple of 8, lanes added in a
// fixed tree, then the remaining terms one by one, each fused.
__attribute__((target("avx2,fma"))) double _dotAvx2(const double* x, const double* y, uint32_t N) {
	__m256d  X_a = _mm256_setzero_pd(), X_b = _mm256_setzero_pd();
	uint32_t N_8 = N & ~7u, k = 0;
	for (; k < N_8; k += 8) {
		X_a = _mm256_fmadd_pd(_mm256_loadu_pd(x + k), _mm256_loadu_pd(y + k), X_a);
		X_b = _mm256_fmadd_pd(_mm256_loadu_pd(x + k + 4), _mm256_loadu_pd(y + k + 4), X_b);
	}
	__m256d X_s = _mm256_add_pd(X_a, X_b);
	__m128d X_h = _mm_add_pd(_mm256_castpd256_pd128(X_s), _mm256_extractf128_pd(X_s, 1));
	__m128d X_r = _mm_add_sd(X_h, _mm_unpackhi_pd(X_h, X_h));
	for (; k < N; k++) X_r = _mm_fmadd_sd(_mm_load_sd(x + k), _mm_load_sd(y + k), X_r);
	return _mm_cvtsd_f64(X_r);
}

double _dotAxpySse2(const double* x, const double* u, double f, double* y, uint32_t N) {
	__m128d  X_a = _mm_setzero_pd(), X_b = _mm_setzero_pd(), X_f = _mm_set1_pd(f);
	uint32_t N_4 = N & ~3u, N_e = N & ~1u, k = 0;
	for (; k < N_4; k += 4) {
		__m128d x0 = _mm_loadu_pd(x + k), x1 = _mm_loadu_pd(x + k + 2);
		X_a        = _mm_add_pd(X_a, _mm_mul_pd(x0, _mm_loadu_pd(u + k)));
		X_b        = _mm_add_pd(X_b, _mm_mul_pd(x1, _mm_loadu_pd(u + k + 2)));
		_mm_storeu_pd(y + k, _mm_add_pd(_mm_loadu_pd(y + k), _mm_mul_pd(X_f, x0)));
		_mm_storeu_pd(y + k + 2, _mm_add_pd(_mm_loadu_pd(y + k + 2), _mm_mul_pd(X_f, x1)));
	}
	if (k < N_e) {
		__m128d x0 = _mm_loadu_pd(x + k);
		X_a        = _mm_add_pd(X_a, _mm_mul_pd(x0, _mm_loadu_pd(u + k)));
		_mm_storeu_pd(y + k, _mm_add_pd(_mm_loadu_pd(y + k), _mm_mul_pd(X_f, x0)));
	}
	double Ra[2];
	_mm_storeu_pd(Ra, _mm_add_pd(X_a, X_b));
	double s = Ra[0] + Ra[1];
	if (N_e < N) {
		s += x[N_e] * u[N_e];
		y[N_e] += f * x[N_e];
	}
	return s;
}

__attribute__((target("avx2,fma"))) double _dotAxpyAvx2(const double* x, const double* u, double f, double* y,
                                                        uint32_t N) {
	__m256d  X_a = _mm256_setzero_pd(), X_b = _mm256_setzero_pd(), X_f = _mm256_set1_pd(f);
	uint32_t N_8 = N & ~7u, k = 0;
	for (; k < N_8; k += 8) {
		__m256d x0 = _mm256_loadu_pd(x + k), x1 = _mm256_loadu_pd(x + k + 4);
		X_a        = _mm256_fmadd_pd(x0, _mm256_loadu_pd(u + k), X_a);
		X_b        = _mm256_fmadd_pd(x1, _mm256_loadu_pd(u + k + 4), X_b);
		_mm256_storeu_pd(y + k, _mm256_fmadd_pd(X_f, x0, _mm256_loadu_pd(y + k)));
		_mm256_storeu_pd(y + k + 4, _mm256_fmadd_pd(X_f, x1, _mm256_loadu_pd(y + k + 4)));
	}
	__m256d X_s = _mm256_add_pd(X_a, X_b);
	__m128d X_h = _mm_add_pd(_mm256_castpd256_pd128(X_s), _mm256_extractf128_pd(X_s, 1));
	__m128d X_r = _mm_add_sd(X_h, _mm_unpackhi_pd(X_h, X_h));
	__m128d S_f = _mm_set_sd(f);
	for (; k < N; k++) {
		__m128d x0 = _mm_load_sd(x + k);
		X_r        = _mm_fmadd_sd(x0, _mm_load_sd(u + k), X_r);
		_mm_store_sd(y + k, _mm_fmadd_sd(S_f, x0, _mm_load_sd(y + k)));
	}
	return _mm_cvtsd_f64(X_r);
}

void _rank2Sse2(double* a, const double* u, const double* p, double ur, double pr, uint32_t N) {
	__m128d  Xur = _mm_set1_pd(ur), Xpr = _mm_set1_pd(pr);
	uint32_t N_e = N & ~1u, k = 0;
	for (; k < N_e; k += 2) {
		__m128d X = _mm_add_pd(_mm_mul_pd(Xur, _mm_loadu_pd(p + k)), _mm_mul_pd(Xpr, _mm_loadu_pd(u + k)));
		_mm_storeu_pd(a + k, _mm_sub_pd(_mm_loadu_pd(a + k), X));
	}
	if (N_e < N) a[N_e] -= ur * p[N_e] + pr * u[N_e];
}

// a -= fma(ur, p, pr u) cell by cell.
__attribute__((target("avx2,fma"))) void _rank2Avx2(double* a, const double* u, const double* p, double ur, double pr,
                                                    uint32_t N) {
	__m256d  Xur = _mm256_set1_pd(ur), Xpr = _mm256_set1_pd(pr);
	uint32_t N_4 = N & ~3u, k = 0;
	for (; k < N_4; k += 4) {
		__m256d X = _mm256_fmadd_pd(Xur, _mm256_loadu_pd(p + k), _mm256_mul_pd(Xpr, _mm256_loadu_pd(u + k)));
		_mm256_storeu_pd(a + k, _mm256_sub_pd(_mm256_loadu_pd(a + k), X));
	}
	__m128d Sur = _mm_set_sd(ur), Spr = _mm_set_sd(pr);
	for (; k < N; k++) {
		__m128d X = _mm_fmadd_sd(Sur, _mm_load_sd(p + k), _mm_mul_sd(Spr, _mm_load_sd(u + k)));
		_mm_store_sd(a + k, _mm_sub_sd(_mm_load_sd(a + k), X));
	}
}

} // namespace

bool eigenAvx2Supported() {
	static const bool B_has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
	return B_has;
}

EigenKernels eigenKernels(eEigenKernel X_ask) {
	EigenKernels X;
	X.B_avx2 = X_ask != eEigenKernel::SSE2 && eigenAvx2Supported();
	return X;
}

bool eigenPoolUsable(bool B_pool) {
	return B_pool && cWorker::getThreadCount() > 1 && !cWorker::onPoolThread();
}

double eigenDot(const EigenKernels& X, const double* x, const double* y, uint32_t N) {
	return X.B_avx2 ? _dotAvx2(x, y, N) : _dotSse2(x, y, N);
}

double eigenDotAxpy(const EigenKernels& X, const double* x, const double* u, double f, double* y, uint32_t N) {
	return X.B_avx2 ? _dotAxpyAvx2(x, u, f, y, N) : _dotAxpySse2(x, u, f, y, N);
}

void eigenRank2(const EigenKernels& X, double* a, const double* u, const double* p, double ur, double pr, uint32_t N) {
	if (X.B_avx2)
		_rank2Avx2(a, u, p, ur, pr, N);
	else
		_rank2Sse2(a, u, p, ur, pr, N);
}

void eigenGemm(const EigenKernels& X, uint32_t M, uint32_t N, uint32_t K, GemmOperand A, GemmOperand B, GemmTarget C,
               eGemmMode X_mode, bool B_upper, bool B_pool) {
	if (!M || !N) return;
	if (!K) {
		if (X_mode == eGemmMode::SET) _zero(M, N, C);
		return;
	}
	if (X.B_avx2)
		_gemm<cAvx2Path>(M, N, K, A, B, C, X_mode, B_upper, B_pool);
	else
		_gemm<cSse2Path>(M, N, K, A, B, C, X_mode, B_upper, B_pool);
}
