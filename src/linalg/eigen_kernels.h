// Kernels of the large-order symmetric eigendecomposition: dot products,
// axpy-like updates and a packed matrix product, each in an SSE2 form and an
// AVX2 form with explicit fused multiply-adds, chosen once per decomposition.
//
// Every kernel computes each result cell by a fixed sequence of operations
// that depends only on the operand sizes and the kernel set, never on how the
// work is split over the worker pool: the row chunks handed out are fixed
// (they depend on the sizes alone) and a cell is always computed whole by one
// chunk.  So for one kernel set the results are the same bits for any thread
// count.  The two sets differ in their rounding (FMA rounds once), so their
// results agree to rounding error only.
#pragma once
#include <cstdint>

enum class eEigenKernel : int {
	AUTOMATIC = 0, // AVX2 with FMA when the processor has them, else SSE2
	SSE2      = 1,
	AVX2      = 2, // falls back to SSE2 on a processor without AVX2 and FMA
};

// True when the processor runs AVX2 and FMA instructions.
bool eigenAvx2Supported();

// The kernel set of one decomposition.
struct EigenKernels {
	bool B_avx2 = false;
};
EigenKernels eigenKernels(eEigenKernel X_ask);

// Sum of x[k] y[k], k < N, in a fixed lane order; unaligned operands.
double eigenDot(const EigenKernels& X, const double* x, const double* y, uint32_t N);
// Sum of x[k] u[k] (lanes as eigenDot) while y[k] += f x[k], k < N, in one
// pass over x; unaligned operands.
double eigenDotAxpy(const EigenKernels& X, const double* x, const double* u, double f, double* y, uint32_t N);
// a[k] -= ur p[k] + pr u[k], k < N; unaligned operands.
void eigenRank2(const EigenKernels& X, double* a, const double* u, const double* p, double ur, double pr, uint32_t N);

// Operand of the product: cell (i, k) is Ra_rows[i][N_col0 + k].
struct GemmOperand {
	const double* const* Ra_rows;
	uint32_t             N_col0;
};
struct GemmTarget {
	double* const* Ra_rows;
	uint32_t       N_col0;
};

enum class eGemmMode : int {
	SET, // C = A B
	SUB, // C -= A B
};

// With B_upper, a product writes no cell more than this many columns left of
// the diagonal (j < i - N_GEMM_UPPER_SLACK).
const uint32_t N_GEMM_UPPER_SLACK = 96;

// C (M x N) = or -= A (M x K) B (K x N).  Each cell's sum runs over k in
// blocks of a fixed length, in order.  With B_upper only the cells with
// j >= i are needed: the cells below the diagonal, up to N_GEMM_UPPER_SLACK
// columns left of it, may or may not be written (and in the SUB mode read).
// B_pool spreads row chunks over the worker pool (when one is running and the
// caller is not on a pool thread); the result is the same either way.  K = 0
// sets C to zero in the SET mode and leaves it in the SUB mode.
void eigenGemm(const EigenKernels& X, uint32_t M, uint32_t N, uint32_t K, GemmOperand A, GemmOperand B,
               GemmTarget C, eGemmMode X_mode, bool B_upper, bool B_pool);

// Runs X_body(first, end) over [0, N_total) in chunks of N_grain: on the pool
// when B_pool (and a pool is running and the caller is not on it), else in
// order on the calling thread.  The chunks depend on N_total and N_grain only.
template <typename F>
void eigenForChunks(bool B_pool, uint32_t N_total, uint32_t N_grain, F X_body);

// True when B_pool may hand work to the pool from here.
bool eigenPoolUsable(bool B_pool);

#include "frame/worker.h"

template <typename F>
void eigenForChunks(bool B_pool, uint32_t N_total, uint32_t N_grain, F X_body) {
	if (!N_total) return;
	if (!N_grain) N_grain = 1;
	if (!eigenPoolUsable(B_pool) || N_total <= N_grain) {
		for (uint32_t N_a = 0; N_a < N_total; N_a += N_grain)
			X_body(N_a, N_total - N_a < N_grain ? N_total : N_a + N_grain);
		return;
	}
	parallelRanges(N_total, N_grain, [&](uint32_t N_a, uint32_t N_b, int) { X_body(N_a, N_b); });
}
