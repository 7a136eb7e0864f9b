// Kernels of the large-order eigendecomposition, for each kernel set: the
// packed product against a plain triple loop at sizes around its tile and
// block edges (both modes, the upper form, offsets), the same bits on and off
// the pool, and the level-2 kernels against plain loops.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dev/buffers.h"
#include "test_kernel_util.h"
#include "linalg/eigen_kernels.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

namespace {

std::vector<EigenKernels> kernelSets() {
	std::vector<EigenKernels> Xa = {eigenKernels(eEigenKernel::SSE2)};
	if (eigenAvx2Supported()) Xa.push_back(eigenKernels(eEigenKernel::AVX2));
	return Xa;
}

std::string name(const EigenKernels& X) { return X.B_avx2 ? "avx2" : "sse2"; }

cRowMatrix randomRows(uint32_t N_row, uint32_t N_col, uint64_t N_seed) {
	std::mt19937_64                        X_rng(N_seed);
	std::uniform_real_distribution<double> X_u(-1.0, 1.0);
	cRowMatrix                             M(N_row, N_col);
	for (uint32_t i = 0; i < N_row; i++)
		for (uint32_t j = 0; j < N_col; j++) M[i][j] = X_u(X_rng);
	return M;
}

TEST(LaEigenKernels, KernelChoice) {
	EXPECT_FALSE(eigenKernels(eEigenKernel::SSE2).B_avx2);
	EXPECT_EQ(eigenKernels(eEigenKernel::AVX2).B_avx2, eigenAvx2Supported());
	EXPECT_EQ(eigenKernels(eEigenKernel::AUTOMATIC).B_avx2, eigenAvx2Supported());
}

// C = or -= A B with offsets into each operand, against long double sums.
TEST(LaEigenKernels, ProductMatchesPlainLoops) {
	struct Size {
		uint32_t M, N, K;
	};
	// Tile edges (4, 6, 8), the row chunk (96), the K-block (256), the
	// column panel (4096), and a panel narrowed for a long K (K x N beyond
	// 2^20 cells: panels of 1744 columns).
	const std::vector<Size> Xa_sizes = {{1, 1, 1},   {5, 7, 3},     {6, 8, 256},  {7, 9, 257},   {97, 33, 5},
	                                    {96, 4097, 2}, {13, 5, 600}, {200, 130, 64}, {7, 2100, 600}};
	const uint32_t          N_off    = 3;
	for (const EigenKernels& X : kernelSets())
		for (const Size& S : Xa_sizes)
			for (eGemmMode X_mode : {eGemmMode::SET, eGemmMode::SUB})
				for (bool B_upper : {false, true}) {
					SCOPED_TRACE(name(X) + " M=" + std::to_string(S.M) + " N=" + std::to_string(S.N) +
					             " K=" + std::to_string(S.K) + (X_mode == eGemmMode::SUB ? " sub" : " set") +
					             (B_upper ? " upper" : ""));
					cRowMatrix A = randomRows(S.M, S.K + N_off, 1), B = randomRows(S.K, S.N + 1, 2);
					cRowMatrix C = randomRows(S.M, S.N + N_off, 3), C0 = randomRows(S.M, S.N + N_off, 3);
					eigenGemm(X, S.M, S.N, S.K, GemmOperand{A.rows(), N_off}, GemmOperand{B.rows(), 1},
					          GemmTarget{C.rows(), N_off}, X_mode, B_upper, false);
					for (uint32_t i = 0; i < S.M; i++) {
						for (uint32_t c = 0; c < N_off; c++) ASSERT_EQ(C[i][c], C0[i][c]) << "cell before the offset";
						// The upper form leaves the cells far left of the diagonal alone.
						for (uint32_t j = 0; B_upper && j + N_GEMM_UPPER_SLACK < i && j < S.N; j++)
							ASSERT_EQ(C[i][N_off + j], C0[i][N_off + j]) << "cell " << i << "," << j << " left of the slack";
						for (uint32_t j = B_upper ? i : 0; j < S.N; j++) {
							long double s = 0;
							for (uint32_t k = 0; k < S.K; k++) s += (long double)A[i][N_off + k] * B[k][1 + j];
							double R_want = X_mode == eGemmMode::SET ? (double)s : (double)(C0[i][N_off + j] - s);
							ASSERT_NEAR(C[i][N_off + j], R_want, 1e-13 * (S.K + 1)) << i << "," << j;
						}
					}
				}
}

// The pool hands out row chunks; the cells are the same bits either way.
TEST(LaEigenKernels, ProductSameBitsOnPool) {
	uint32_t   M = 700, N = 300, K = 300;
	cRowMatrix A = randomRows(M, K, 4), B = randomRows(K, N, 5);
	for (const EigenKernels& X : kernelSets()) {
		cRowMatrix C1(M, N), C2(M, N);
		eigenGemm(X, M, N, K, GemmOperand{A.rows(), 0}, GemmOperand{B.rows(), 0}, GemmTarget{C1.rows(), 0},
		          eGemmMode::SET, false, false);
		for (int N_thr : {2, 3, 8}) {
			clearReport();
			cWorker::init(N_thr);
			eigenGemm(X, M, N, K, GemmOperand{A.rows(), 0}, GemmOperand{B.rows(), 0}, GemmTarget{C2.rows(), 0},
			          eGemmMode::SET, false, true);
			cWorker::terminate();
			for (uint32_t i = 0; i < M; i++)
				for (uint32_t j = 0; j < N; j++)
					ASSERT_TRUE(latest::sameBits(C1[i][j], C2[i][j])) << name(X) << " " << N_thr << " threads " << i << "," << j;
		}
	}
}

TEST(LaEigenKernels, LevelTwoKernels) {
	for (const EigenKernels& X : kernelSets())
		for (uint32_t N : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 31u, 100u}) {
			SCOPED_TRACE(name(X) + " N=" + std::to_string(N));
			cRowMatrix R = randomRows(4, N + 1, 6 + N);
			// Unaligned starts: one cell in.
			const double *x = R[0] + 1, *u = R[1] + 1;
			long double   s = 0;
			for (uint32_t k = 0; k < N; k++) s += (long double)x[k] * u[k];
			EXPECT_NEAR(eigenDot(X, x, u, N), (double)s, 1e-14 * (N + 1));

			std::vector<double> y(R[2] + 1, R[2] + 1 + N), y0 = y;
			double              R_s = eigenDotAxpy(X, x, u, 0.75, y.data(), N);
			EXPECT_EQ(R_s, eigenDot(X, x, u, N)) << "the same lanes as the dot product";
			for (uint32_t k = 0; k < N; k++) EXPECT_NEAR(y[k], y0[k] + 0.75 * x[k], 1e-15);

			std::vector<double> a(R[3] + 1, R[3] + 1 + N), a0 = a;
			eigenRank2(X, a.data(), u, x, 0.5, -1.25, N);
			for (uint32_t k = 0; k < N; k++) EXPECT_NEAR(a[k], a0[k] - (0.5 * x[k] - 1.25 * u[k]), 1e-15);
		}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
