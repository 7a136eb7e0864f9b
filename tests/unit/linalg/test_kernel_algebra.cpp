// The dense products of the kernel tests' plain matrices: matMul against the
// plain row-accumulation loop (the same bits) and rowGram against a
// long-double reference, over shapes that cross the blocked kernels' panels
// and register tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "linalg/kernel_algebra.h"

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

TEST(KernelAlgebra, RowGramIsTheSymmetricProductWithItsTranspose) {
	for (const Shape& S : Xa_SHAPE) {
		SCOPED_TRACE(std::to_string(S.r) + "x" + std::to_string(S.m));
		RealMatrix A = randomMatrix(S.r, S.m, 3 + S.m);
		RealMatrix C = rowGram(A);
		ASSERT_EQ(C.N_row, S.r);
		ASSERT_EQ(C.N_col, S.r);
		for (uint32_t i = 0; i < S.r; i++)
			for (uint32_t j = 0; j <= i; j++) {
				long double s = 0.0L, a = 0.0L;
				for (uint32_t k = 0; k < S.m; k++) {
					s += (long double)A.at(i, k) * A.at(j, k);
					a += std::fabs((long double)A.at(i, k) * A.at(j, k));
				}
				// A dot product's rounding: at most m eps times the sum of |terms|.
				EXPECT_LE(std::fabs((long double)C.at(i, j) - s), S.m * 2.3e-16L * a) << i << "," << j;
				EXPECT_TRUE(sameBits(C.at(i, j), C.at(j, i))) << i << "," << j;
			}
	}
	EXPECT_EQ(rowGram(RealMatrix(3, 0)).Ra_val, std::vector<double>(9, 0.0));
}
