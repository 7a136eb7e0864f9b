// Block-diagonal matrix: what only this kind has, on a table of block
// sizes, repeat counts and symmetric and non-symmetric blocks, against the
// dense matrix the kind stands for (the slots it shares with the other kinds
// are checked in test_matrix_kind_slots.cpp); the dense, symmetric and vector
// kinds with a block-diagonal operand; and every refusal.
//
// The blocks hold small whole numbers, so sums and products are exact and
// are compared for equality; inverses and square roots within a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dev/memmgr.h"
#include "test_block_grid.h"
#include "test_dense_grid.h"

namespace TESSIR_TEST_FILE {

using namespace grid;

namespace {

cGrid wholeSym(uint32_t n, uint64_t N_seed) {
	cGrid G = wholeGrid(n, n, N_seed);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < i; j++) G.at(j, i) = G.at(i, j);
	return G;
}

cGrid lower(const cGrid& A) {
	cGrid G = A;
	for (uint32_t i = 0; i < A.r; i++)
		for (uint32_t j = i + 1; j < A.c; j++) G.at(i, j) = A.at(j, i);
	return G;
}

double maxAbs(const cGrid& A) {
	double m = 0.0;
	for (double x : A.a) m = std::max(m, std::fabs(x));
	return m;
}

} // namespace

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------

TEST(BlockMatrix, LayoutInverseAndRootOverTheShapes) {
	uint64_t N_seed = 1;
	for (const cBlockShape& X : blockShapes()) {
		SCOPED_TRACE(blockName(X));
		cGrid      G_blk = blockOf(X, N_seed++);
		cGrid      A     = denseOf(G_blk, X.r);
		uint32_t   n     = X.b * X.r;
		cBlkMatrix B     = blkOf(G_blk, X.r, X.sym);
		EXPECT_EQ(B.blockSize(), X.b);
		EXPECT_EQ(B.repeat(), X.r);

		// The constant forms keep the layout.
		for (cBlkMatrix* B_got : {B - 1.5, B + 2.0, B * -0.5}) {
			EXPECT_EQ(B_got->blockSize(), X.b);
			EXPECT_EQ(B_got->repeat(), X.r);
			delete B_got;
		}

		cBlkMatrix* B_inv = B.inv();
		EXPECT_EQ(B_inv->isSym(), X.sym);
		EXPECT_EQ(B_inv->repeat(), X.r);
		expectGrid(mul(A, denseOf(*B_inv)), denseOf(cGrid(1, 1, 1.0), n), 1e-13, "B B^-1");
		delete B_inv;

		if (X.sym) {
			cBlkMatrix* B_root = B.sqrt();
			EXPECT_TRUE(B_root->isSym());
			cGrid G_root = denseOf(*B_root);
			expectGrid(G_root, tr(G_root), 1e-14 * maxAbs(G_root), "root symmetric");
			expectGrid(mul(G_root, G_root), A, 1e-12 * maxAbs(A), "root squared");
			delete B_root;
		}
	}
}

TEST(BlockMatrix, CopiesOwnTheirBlock) {
	cGrid      G = blockOf({2, 3, false}, 5);
	cStdMatrix M = toStd(G);
	cBlkMatrix B(M.getRowArray(), 2, 3, false);
	M.getRowArray()[0][0] = 99.0; // the source may change afterwards
	cBlkMatrix C(B), D, E;
	D = B;
	E.set(B);
	B.getRowArray()[1][1] = -99.0;
	for (cBlkMatrix* P : {&C, &D, &E}) {
		EXPECT_NE(P->getRowArray(), B.getRowArray());
		EXPECT_EQ(P->row(), 6u);
		EXPECT_FALSE(P->isSym());
		expectGrid(denseOf(*P), denseOf(G, 3), 0, "copy");
	}
	// Re-initialising from its own block keeps the cells.
	B.init(B.getRowArray(), 2, 1, true, false);
	EXPECT_EQ(B.row(), 2u);
	EXPECT_TRUE(B.isSym());
	EXPECT_EQ(B.getRowArray()[1][1], -99.0);
	EXPECT_EQ(B.getRowArray()[0][1], G.at(0, 1));

	B.rem();
	EXPECT_EQ(B.getRowArray(), nullptr);
	EXPECT_EQ(B.row(), 0u);
	EXPECT_EQ(B.blockSize(), 0u);
	EXPECT_EQ(B.repeat(), 0u);
	EXPECT_EQ(B.sum(), 0.0);
	B.init(nullptr, 1, 4, false, false);
	EXPECT_EQ(B.row(), 4u);
	EXPECT_EQ(B.sum(), 0.0);
}

TEST(BlockMatrixBlocks, NewBlocksAreZeroOrRandomAndFull) {
	cBlkMatrix Z(3, 2, false);
	expectGrid(denseOf(Z), cGrid(6, 6), 0, "zero block");
	cBlkMatrix Zs(4, 1, true);
	expectGrid(denseOf(Zs), cGrid(4, 4), 0, "zero symmetric block");

	srand(11);
	cBlkMatrix S(6, 2, true, true);
	cGrid      G_s = ofRows(S.getRowArray(), 6, 6);
	// The upper cells mirror the lower ones, so full rows read a symmetric block.
	expectGrid(G_s, tr(G_s), 0, "random symmetric");
	cBlkMatrix R(6, 2, false, true);
	cGrid      G_r = ofRows(R.getRowArray(), 6, 6);
	bool       B_asym = false;
	for (uint32_t i = 0; i < 6; i++)
		for (uint32_t j = 0; j < 6; j++) {
			B_asym |= G_r.at(i, j) != G_r.at(j, i);
			for (double x : {G_s.at(i, j), G_r.at(i, j)}) {
				EXPECT_GE(x, -500.0);
				EXPECT_LT(x, 500.0);
				EXPECT_EQ(x, std::floor(x));
			}
		}
	EXPECT_TRUE(B_asym);
	// Row by row over the lower triangle: the first draws land on (0,0),
	// (1,0), (1,1).
	srand(11);
	double Ra_first[3];
	for (double& x : Ra_first) x = (double)(rand() % 1000 - 500);
	EXPECT_EQ(G_s.at(0, 0), Ra_first[0]);
	EXPECT_EQ(G_s.at(1, 0), Ra_first[1]);
	EXPECT_EQ(G_s.at(1, 1), Ra_first[2]);
}

// The mean divides by n n formed in a double: at order 70,000 that count
// does not fit 32 bits.
TEST(BlockMatrixBlocks, MeanOfALargeOrder) {
	cBlkMatrix B(1, 70000, true);
	B.getRowArray()[0][0] = 3.0;
	EXPECT_EQ(B.sum(), 210000.0);
	EXPECT_DOUBLE_EQ(B.mean(), 3.0 / 70000.0);
	EXPECT_EXIT(cBlkMatrix(65536, 65536, false), ::testing::ExitedWithCode(1),
	            "Block matrix of \\[65536\\*65536\\] is too large");
}

// b = 2, r = 3 of the kind's own description.
TEST(BlockMatrixBlocks, TwoByTwoRepeatedThreeTimes) {
	cGrid      G(2, 2, Vec{1, 2, 3, 4});
	cBlkMatrix B = blkOf(G, 3, false);
	EXPECT_EQ(B.row(), 6u);
	EXPECT_EQ(B.col(), 6u);
	EXPECT_EQ(B.tr(), 15.0);
	EXPECT_EQ(valuesOf(B.diag()), (Vec{1, 4, 1, 4, 1, 4}));
	cVector X_v = vectorOf({1, 2, 3});
	EXPECT_EQ(valuesOf(B * X_v), (Vec{3, 7, 6, 14, 9, 21}));
	cVector X_n = vectorOf({1, 2, 3, 4, 5, 6});
	EXPECT_EXIT(B * X_n, ::testing::ExitedWithCode(1), "Incorrect dimension");
	// No value at all would divide the order by zero.
	cVector X_0;
	EXPECT_EXIT(B * X_0, ::testing::ExitedWithCode(1), "Incorrect dimension");
	cVector X_2 = vectorOf({1, 2});
	EXPECT_EXIT(B * X_2, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

TEST(BlockMatrixRefusals, SlotsAndMembersThatHalt) {
	cGrid      G = blockOf({2, 2, false}, 3);
	cBlkMatrix B = blkOf(G, 2, false);
	cBlkMatrix S = blkOf(blockOf({2, 2, true}, 4), 2, true);
	cStdMatrix M_vecs;
	EXPECT_EXIT(B.addDiag(1.0), ::testing::ExitedWithCode(1), "This function is still not supported!");
	EXPECT_EXIT(B.setR(nullptr), ::testing::ExitedWithCode(1), "USE_R is required");
	EXPECT_EXIT(S.eigen(M_vecs), ::testing::ExitedWithCode(1),
	            "SYSERR : \\[Eigendecomposition of block-diagonal matrix\\] feature is not implemented but called");
	EXPECT_EXIT(S.eigen(), ::testing::ExitedWithCode(1),
	            "SYSERR : \\[Eigendecomposition of block-diagonal matrix\\] feature is not implemented but called");
	const char Ba_mask[4] = {1, 0, 1, 1};
	EXPECT_EXIT(S.subset(Ba_mask, 1), ::testing::ExitedWithCode(1),
	            "SYSERR : \\[Subsetting of block-diagonal matrix\\] feature is not implemented but called");
	EXPECT_EXIT(B.sqrt(), ::testing::ExitedWithCode(1),
	            "SYSERR : Unsupported feature \\[Square root of block matrix with nonsymmetric matrix\\] called");
	cStdMatrix M = toStd(G);
	EXPECT_EXIT(cBlkMatrix(M.getRowArray(), 2, 2, false).init(M.getRowArray(), 2, 2, false, true),
	            ::testing::ExitedWithCode(1), "Invalid error code");

	cSymMatrix T(4);
	EXPECT_EXIT(B - T, ::testing::ExitedWithCode(1), "Still not supported");
	cSymMatrix T5(5);
	EXPECT_EXIT(S - T5, ::testing::ExitedWithCode(1), "Incorrect dimension");
	cStdMatrix N(4, 4);
	// The product with a dense matrix is not block-diagonal.
	EXPECT_EXIT(B *= N, ::testing::ExitedWithCode(1), "Still not supported");
	cStdMatrix N3(3, 4), N33(3, 3);
	EXPECT_EXIT(B * N3, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(B.Mt(N33), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

// A singular block has no inverse: the halt names the block's order.
TEST(BlockMatrixRefusals, SingularBlockHaltsNamingItsOrder) {
	cBlkMatrix Z1(1, 3, true);
	EXPECT_EXIT(Z1.inv(), ::testing::ExitedWithCode(1), "The block of order \\[1\\] is singular");
	cBlkMatrix S2 = blkOf(cGrid(2, 2, Vec{1, 2, 2, 4}), 3, true);
	EXPECT_EXIT(S2.inv(), ::testing::ExitedWithCode(1), "The block of order \\[2\\] is singular");
	cBlkMatrix G3 = blkOf(cGrid(3, 3, Vec{1, 2, 3, 2, 4, 6, 1, 1, 1}), 2, false);
	EXPECT_EXIT(G3.inv(), ::testing::ExitedWithCode(1), "The block of order \\[3\\] is singular");
	// A singular symmetric block from order 3 on gets its pseudo-inverse.
	cGrid       G_s(3, 3, Vec{2, 1, 3, 1, 1, 2, 3, 2, 5});
	cBlkMatrix  S3 = blkOf(G_s, 2, true);
	cBlkMatrix* P  = S3.inv();
	cGrid       A  = denseOf(S3);
	expectGrid(mul(mul(A, denseOf(*P)), A), A, 1e-12, "B B+ B");
	delete P;
}

// ---------------------------------------------------------------------------
// Products with the other kinds
// ---------------------------------------------------------------------------

TEST(BlockMatrixProducts, BlockTimesDenseAndSymmetric) {
	uint64_t N_seed = 100;
	for (const cBlockShape& X : blockShapes()) {
		SCOPED_TRACE(blockName(X));
		cGrid      G_blk = blockOf(X, N_seed++);
		cGrid      A     = denseOf(G_blk, X.r);
		uint32_t   n     = X.b * X.r;
		cBlkMatrix B     = blkOf(G_blk, X.r, X.sym);

		cGrid       G_m = wholeGrid(n, 3, N_seed++);
		cStdMatrix* M_p = B * toStd(G_m);
		expectGrid(of(*M_p), mul(A, G_m), 0, "B M");
		delete M_p;
		cGrid G_t = wholeGrid(4, n, N_seed++);
		expectGrid(of(B.Mt(toStd(G_t))), mul(A, tr(G_t)), 0, "B M'");
		// One column per block copy stands for that column over the copy.
		cGrid G_c = wholeGrid(4, X.r, N_seed++);
		expectGrid(of(B.Mt(toStd(G_c))), mul(A, tr(spread(G_c, X.b))), 0, "B M' collapsed");

		cGrid      G_s = wholeSym(n, N_seed++);
		cSymMatrix S   = toSym(G_s);
		expectGrid(of(S * B), mul(G_s, A), 0, "S B");
		if (X.sym) {
			cSymMatrix* S_d = B - S;
			expectGrid(of(*S_d), add(A, G_s, -1.0), 0, "B - S");
			delete S_d;
		}
	}
}

TEST(BlockMatrixProducts, DenseWithABlockOperand) {
	uint64_t N_seed = 200;
	for (const cBlockShape& X : blockShapes()) {
		SCOPED_TRACE(blockName(X));
		cGrid      G_blk = blockOf(X, N_seed++);
		cGrid      A     = denseOf(G_blk, X.r);
		uint32_t   n     = X.b * X.r;
		cBlkMatrix B     = blkOf(G_blk, X.r, X.sym);
		cGrid      G_m   = wholeGrid(n, n, N_seed++);

		cStdMatrix M = toStd(G_m);
		M += B;
		expectGrid(of(M), add(G_m, A), 0, "M += B");
		M -= B;
		expectGrid(of(M), G_m, 0, "M -= B");
		expectGrid(of(M * B), mul(G_m, A), 0, "M B");
		M *= B;
		expectGrid(of(M), mul(G_m, A), 0, "M *= B");

		// M B M' in both forms: n columns, and one column per block copy.
		// A non-symmetric B gives the lower triangle of the product.
		cGrid G_w = wholeGrid(4, n, N_seed++);
		cGrid G_c = wholeGrid(3, X.r, N_seed++);
		for (const cGrid* P : {&G_w, &G_c}) {
			cGrid      G_full = P->c == n ? *P : spread(*P, X.b);
			cGrid      G_want = lower(mul(mul(G_full, A), tr(G_full)));
			cStdMatrix W      = toStd(*P);
			expectGrid(of(W.MMt(B)), G_want, 0, P == &G_w ? "M B M'" : "M B M' collapsed");
			const cMatrix& X_any = B;
			expectGrid(of(W.MMt(X_any)), G_want, 0, "M X M' by kind");
		}
	}
}

TEST(BlockMatrixProducts, DenseOperandShapesAreChecked) {
	cBlkMatrix B = blkOf(blockOf({2, 3, true}, 9), 3, true);
	cStdMatrix M_rect(6, 5), M_5(5, 5), M_wide(2, 6);
	EXPECT_EXIT(M_rect += B, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(M_5 -= B, ::testing::ExitedWithCode(1), "Incorrect dimension");
	// The product asks for r and c both equal to B's order.
	EXPECT_EXIT(M_wide * B, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(M_wide *= B, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(M_5.MMt(B), ::testing::ExitedWithCode(1),
	            "Column of first matrix\\[5\\] should be dimension of second block matrix\\[2\\] times repetition\\[3\\]");
	cSymMatrix S(5);
	EXPECT_EXIT(S * B, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

// ---------------------------------------------------------------------------
// Vector forms
// ---------------------------------------------------------------------------

TEST(BlockMatrixVectors, QuadraticAndBilinearForms) {
	uint64_t N_seed = 300;
	for (const cBlockShape& X : blockShapes()) {
		SCOPED_TRACE(blockName(X));
		cGrid      G_blk = blockOf(X, N_seed++);
		cGrid      A     = denseOf(G_blk, X.r);
		uint32_t   n     = X.b * X.r;
		cBlkMatrix B     = blkOf(G_blk, X.r, X.sym);
		Vec        x = wholeVec(n, N_seed++), y = wholeVec(n, N_seed++);
		cVector    X_x = vectorOf(x), X_y = vectorOf(y);
		EXPECT_EQ(X_x.qf(B), dot(x, mulV(A, x)));
		EXPECT_EQ(X_x.qf(B, X_y), dot(x, mulV(A, y)));

		Vec         Ra_one(n, 1.0);
		cUnitVector X_u(n);
		EXPECT_EQ(X_u.qf(B), sum(A));
		EXPECT_EQ(X_u.qf(B, X_y), dot(Ra_one, mulV(A, y)));
		cValVector X_c(n, -1.5);
		EXPECT_EQ(X_c.qf(B), 2.25 * sum(A));
		EXPECT_EQ(X_c.qf(B, X_y), -1.5 * dot(Ra_one, mulV(A, y)));
	}
}

// A 1 x 1 block repeated n times is its cell times the identity: the form
// takes the sum of the whole matrix over r.
TEST(BlockMatrixVectors, OneByOneBlock) {
	cBlkMatrix B = blkOf(cGrid(1, 1, 2.5), 4, true);
	cVector    X = vectorOf({1, -2, 3, 0.5}), Y = vectorOf({2, 1, -1, 4});
	EXPECT_EQ(X.qf(B), 2.5 * (1 + 4 + 9 + 0.25));
	EXPECT_EQ(X.qf(B, Y), 2.5 * (2 - 2 - 3 + 2));
}

TEST(BlockMatrixVectors, SizesAreChecked) {
	cBlkMatrix B1 = blkOf(cGrid(1, 1, 2.0), 7, true);
	cBlkMatrix B2 = blkOf(blockOf({2, 3, false}, 1), 3, false);
	cVector    X5(5u), X6(6u), X7(7u);
	// Also for a 1 x 1 block, where x would otherwise be read past B's order.
	EXPECT_EXIT(X5.qf(B1), ::testing::ExitedWithCode(1),
	            "Dimension error on \\[Quadratic form\\], source wants \\[5\\] but target have \\[7\\]");
	EXPECT_EXIT(X7.qf(B1, X5), ::testing::ExitedWithCode(1),
	            "Dimension error on \\[Quadratic form\\], source wants \\[7\\] but target have \\[5\\]");
	EXPECT_EXIT(X5.qf(B2), ::testing::ExitedWithCode(1), "source wants \\[5\\] but target have \\[6\\]");
	EXPECT_EXIT(X6.qf(B2, X5), ::testing::ExitedWithCode(1), "source wants \\[6\\] but target have \\[5\\]");
	cUnitVector U5(5), U6(6);
	EXPECT_EXIT(U5.qf(B2), ::testing::ExitedWithCode(1), "Dimension error on \\[vector-block matrix QF\\]");
	EXPECT_EXIT(U5.qf(B2, X6), ::testing::ExitedWithCode(1), "Dimension error on \\[vector-block matrix QF #1\\]");
	EXPECT_EXIT(U6.qf(B2, X5), ::testing::ExitedWithCode(1), "Dimension error on \\[vector-block matrix QF #2\\]");
	cValVector V5(5, 2.0);
	EXPECT_EXIT(V5.qf(B2), ::testing::ExitedWithCode(1), "Dimension error on \\[vector-block matrix QF\\]");
	EXPECT_EXIT(V5.qf(B2, X6), ::testing::ExitedWithCode(1), "Dimension error on \\[vector-block matrix QF #1\\]");
}

}  // namespace TESSIR_TEST_FILE
