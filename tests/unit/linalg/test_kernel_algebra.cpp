// The dense products of the kernel tests' plain matrices: matMul against the
// plain row-accumulation loop (the same bits) and the traces of a symmetric
// matrix's powers against a long-double reference, over sizes that cross
// the blocked kernels' panels and register tiles; the products of rows held
// by their non-zero cells against the dense products (the same bits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "linalg/kernel_algebra.h"

namespace TESSIR_TEST_FILE {

namespace {

RealMatrix randomMatrix(uint32_t r, uint32_t c, uint64_t N_seed) {
	std::mt19937_64 g(N_seed);
	RealMatrix      A(r, c);
	for (double& v : A.Ra_val) v = (double)(g() >> 11) * 0x1.0p-53 * 2.0 - 1.0;
	return A;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Shape {
	uint32_t r, m, c;
};
// Odd sizes, single rows and columns, and sizes beyond one 256-deep panel
// and one 128-wide column block of the blocked product.
const Shape Xa_SHAPE[] = {{1, 1, 1}, {1, 7, 1}, {3, 5, 7}, {4, 4, 4}, {5, 2, 9}, {9, 300, 3}, {33, 260, 131}, {17, 513, 130}};

} // namespace

TEST(KernelAlgebra, MatMulSumsEachCellInIndexOrder) {
	for (const Shape& S : Xa_SHAPE) {
		SCOPED_TRACE(std::to_string(S.r) + "x" + std::to_string(S.m) + "x" + std::to_string(S.c));
		RealMatrix A = randomMatrix(S.r, S.m, 1 + S.r), B = randomMatrix(S.m, S.c, 2 + S.c);
		RealMatrix C = matMul(A, B);
		ASSERT_EQ(C.N_row, S.r);
		ASSERT_EQ(C.N_col, S.c);
		uint32_t N_diff = 0;
		for (uint32_t i = 0; i < S.r; i++)
			for (uint32_t j = 0; j < S.c; j++) {
				double s = 0.0;
				for (uint32_t k = 0; k < S.m; k++) s += A.at(i, k) * B.at(k, j);
				N_diff += !sameBits(C.at(i, j), s);
			}
		EXPECT_EQ(N_diff, 0u);
	}
	// Empty operands give a zero matrix of the product's shape.
	RealMatrix Z = matMul(RealMatrix(2, 0), RealMatrix(0, 3));
	EXPECT_EQ(Z.N_row, 2u);
	EXPECT_EQ(Z.N_col, 3u);
	for (double v : Z.Ra_val) EXPECT_EQ(v, 0.0);
}

TEST(KernelAlgebra, PowerTracesOfASymmetricMatrix) {
	// Entries of both signs, so that tr(A^3) has cancellation; sizes beyond
	// the dot-product kernel's 32 x 64 blocks and 512-deep panels.
	for (uint32_t n : {1u, 2u, 5u, 33u, 70u, 130u, 520u}) {
		SCOPED_TRACE(n);
		RealMatrix A = randomMatrix(n, n, 5 + n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < i; j++) A.at(j, i) = A.at(i, j);
		// P = A^2 and |A| |A| in long double.
		std::vector<long double> P((size_t)n * n, 0.0L), Q((size_t)n * n, 0.0L);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t k = 0; k < n; k++)
				for (uint32_t j = 0; j < n; j++) {
					P[(size_t)i * n + j] += (long double)A.at(i, k) * A.at(k, j);
					Q[(size_t)i * n + j] += std::fabs((long double)A.at(i, k) * A.at(k, j));
				}
		long double Ra_ref[3] = {0, 0, 0}, Ra_abs[3] = {0, 0, 0};
		for (uint32_t i = 0; i < n; i++) {
			Ra_ref[0] += P[(size_t)i * n + i];
			Ra_abs[0] += Q[(size_t)i * n + i];
			for (uint32_t j = 0; j < n; j++) {
				Ra_ref[1] += P[(size_t)i * n + j] * A.at(j, i);
				Ra_abs[1] += Q[(size_t)i * n + j] * std::fabs(A.at(j, i));
				Ra_ref[2] += P[(size_t)i * n + j] * P[(size_t)j * n + i];
				Ra_abs[2] += Q[(size_t)i * n + j] * Q[(size_t)j * n + i];
			}
		}
		double Ra_tr[3];
		symPowerTraces(A, Ra_tr);
		// Rounding of sums of n and n^2 terms, relative to the sums of |terms|.
		for (int j = 0; j < 3; j++)
			EXPECT_LE(std::fabs(Ra_tr[j] - Ra_ref[j]), (n * (long double)n + 2.0L * n) * 1.2e-16L * Ra_abs[j])
			    << "tr(A^" << j + 2 << ") " << Ra_tr[j] << " vs " << (double)Ra_ref[j];
	}
	double Ra_tr[3] = {1, 1, 1};
	symPowerTraces(RealMatrix(), Ra_tr);
	EXPECT_EQ(Ra_tr[0] + Ra_tr[1] + Ra_tr[2], 0.0);
}

// Every storage kind gives its matrix back cell for cell.
TEST(KernelAlgebra, DenseFormOfEveryOperatorKind) {
	const uint32_t n = 6;
	RealMatrix     X_sparse(n, n), X_full(n, n);
	for (uint32_t i = 0; i < n; i++) {
		X_sparse.at(i, i) = 1.0 + i;
		for (uint32_t j = 0; j < n; j++) X_full.at(i, j) = 1.0 / (1.0 + i + j);
	}
	X_sparse.at(0, 4) = X_sparse.at(4, 0) = -0.25;
	std::vector<double> Ra_d{1, 2, 3, 4, 5, 6};
	RealMatrix          X_diag(n, n), X_id(n, n);
	for (uint32_t i = 0; i < n; i++) X_diag.at(i, i) = Ra_d[i], X_id.at(i, i) = 1.0;
	const std::pair<SymmetricOperator, RealMatrix> Xa_case[] = {
	    {symmetricIdentity(n), X_id},
	    {symmetricDiagonal(Ra_d), X_diag},
	    {symmetricFromDense(X_sparse), X_sparse},
	    {symmetricFromDense(X_full), X_full},
	};
	ASSERT_EQ(Xa_case[2].first.N_kind, SymmetricOperator::SPARSE);
	ASSERT_EQ(Xa_case[3].first.N_kind, SymmetricOperator::DENSE);
	for (const auto& X : Xa_case) {
		RealMatrix X_got = symDense(X.first);
		ASSERT_EQ(X_got.N_row, n);
		ASSERT_EQ(X_got.N_col, n);
		EXPECT_EQ(X_got.Ra_val, X.second.Ra_val) << "kind " << (int)X.first.N_kind;
	}
}

// Products of mostly-zero rows held by their cells give the dense products'
// bits, over every operator kind: a block-diagonal one (families of three
// and samples alone), a dense one, the identity and a diagonal; rows with
// cells of both signs, columns without a cell, a row without a cell.
TEST(KernelAlgebra, CellProductsGiveTheDenseProductsBits) {
	const uint32_t  k = 23, n = 61;
	std::mt19937_64 g(11);
	RealMatrix      X(k, n);
	for (uint32_t u = 0; u + 1 < k; u++)
		for (uint32_t j = 0; j < n; j++)
			if (g() % 5 == 0 && j % 7 != 3) X.at(u, j) = (double)(g() >> 11) * 0x1.0p-53 * 4.0 - 1.0;
	RealMatrix X_blocks(n, n), X_full = randomMatrix(n, n, 9);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			X_full.at(j, i) = X_full.at(i, j);
			if (i / 3 == j / 3 && i < 45) X_blocks.at(i, j) = X_blocks.at(j, i) = X_full.at(i, j);
		}
	for (uint32_t i = 45; i < n; i++) X_blocks.at(i, i) = 1.0 + i;
	std::vector<double> Ra_d(n);
	for (uint32_t i = 0; i < n; i++) Ra_d[i] = 0.5 + i;
	const SymmetricOperator Xa_m[] = {symmetricFromDense(X_blocks), symmetricFromDense(X_full), symmetricIdentity(n),
	                                  symmetricDiagonal(Ra_d)};
	ASSERT_EQ(Xa_m[0].N_kind, SymmetricOperator::SPARSE);
	ASSERT_EQ(Xa_m[1].N_kind, SymmetricOperator::DENSE);
	const CellMatrix X_cells = cellsOfRows(X);
	EXPECT_EQ(denseRows(X_cells).Ra_val, X.Ra_val);
	for (const SymmetricOperator& M : Xa_m) {
		SCOPED_TRACE((int)M.N_kind);
		RealMatrix S = cellQuadraticForm(X_cells, M), S_dense = matMulT(X, symApplyRows(M, X));
		ASSERT_EQ(S.N_row, k);
		ASSERT_EQ(S.N_col, k);
		uint32_t N_diff = 0;
		for (size_t c = 0; c < S.Ra_val.size(); c++) N_diff += !sameBits(S.Ra_val[c], S_dense.Ra_val[c]);
		EXPECT_EQ(N_diff, 0u);
	}
	std::vector<double> Ra_y(k);
	cellRowProducts(X_cells, Ra_d.data(), Ra_y.data());
	for (uint32_t u = 0; u < k; u++) EXPECT_TRUE(sameBits(Ra_y[u], dot(X.row(u), Ra_d.data(), n))) << u;
	// An operator of another order gives no product.
	EXPECT_EQ(cellQuadraticForm(X_cells, symmetricIdentity(n + 1)).N_row, 0u);
}

// A sample-by-sample matrix the system cannot hold halts with its byte count
// instead of letting the container's exception abort the run.
TEST(KernelAlgebraDeathTest, RefusedMatrixHaltsWithItsSize) {
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "sanitizer allocator aborts on huge requests";
#endif
	EXPECT_EXIT(RealMatrix((uint32_t)1 << 30, (uint32_t)1 << 29), ::testing::ExitedWithCode(1),
	            "HALTED in \\[RealMatrix\\].*FAIL_MEMALLOC\n.*Failed to allocate \\[4611686018427387904\\] bytes from "
	            "\\[linalg/kernel_algebra\\]");
}

}  // namespace TESSIR_TEST_FILE
