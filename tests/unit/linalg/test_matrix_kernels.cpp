// Row-pointer kernels: cell-by-cell arithmetic, conversions, reductions,
// zero-filled allocation and transposition.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "test_kernel_util.h"
#include "linalg/vector_kernels.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {
// NaN compares unequal to itself, so expected cells built from it go through sameValue instead of
// EXPECT_EQ.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A NaN has many bit patterns, so comparing bits alone could reject two results that are both NaN.
// The second half of the test accepts such a pair.
bool sameValue(double a, double b) { return sameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

struct Dim {
	uint32_t r, k;
	// The flag changes only the argument of the call. Allocation and loops keep using k, so it may
	// be set only where r == k.
	bool     B_square; // pass N_SQUARE for the columns
};
// The table covers an empty matrix, a single cell, odd widths and an even one. A shape with more
// than 8 rows would read past the end of Ra_rowVal.
const std::vector<Dim> Xa_dims = {{0, 0, false}, {1, 1, false}, {2, 3, false}, {3, 3, true}, {5, 7, false}, {4, 4, true}};

// H_kernel runs on whole matrices, while H_formula gives the expected value of one cell from the
// original operands. The row index matters only to sseMsVsq, which subtracts a different value in
// each row.
struct CellCase {
	const char*                                                                 S_name;
	std::function<void(double**, double**, double**, uint32_t, uint32_t)>      H_kernel;
	std::function<double(double, double, uint32_t)>                             H_formula; // a, b, row
};

const double Ra_rowVal[8] = {0.5, -1, 2, 0.25, 3, -0.75, 1.5, 4};

// The lambdas bring kernels with different parameter lists to one signature; those with a single
// matrix operand ignore B. Results are compared by bits, so each formula has to round as its
// kernel does. For a = 2 and b = 1, "sseMsM f" wants (2 - 1) * -0.5 = -0.5.
std::vector<CellCase> cellCases() {
	return {
	    {"sseMaM", [](auto A, auto B, auto C, auto r, auto k) { sseMaM(A, B, C, r, k); },
	     [](double a, double b, uint32_t) { return a + b; }},
	    {"sseMaM f", [](auto A, auto B, auto C, auto r, auto k) { sseMaM(A, B, C, r, k, 3.0); },
	     [](double a, double b, uint32_t) { return (a + b) * 3.0; }},
	    {"sseMaM NaN factor scales", [](auto A, auto B, auto C, auto r, auto k) { sseMaM(A, B, C, r, k, NaN); },
	     [](double, double, uint32_t) { return NaN; }},
	    {"sseMsM", [](auto A, auto B, auto C, auto r, auto k) { sseMsM(A, B, C, r, k); },
	     [](double a, double b, uint32_t) { return a - b; }},
	    {"sseMsM f", [](auto A, auto B, auto C, auto r, auto k) { sseMsM(A, B, C, r, k, -0.5); },
	     [](double a, double b, uint32_t) { return (a - b) * -0.5; }},
	    {"sseMsMplain", [](auto A, auto B, auto C, auto r, auto k) { sseMsMplain(A, B, C, r, k); },
	     [](double a, double b, uint32_t) { return a - b; }},
	    {"sseMsMsq", [](auto A, auto B, auto C, auto r, auto k) { sseMsMsq(A, B, C, r, k); },
	     [](double a, double b, uint32_t) { return (a - b) * (a - b); }},
	    {"sseMsVsq", [](auto A, auto, auto C, auto r, auto k) { sseMsVsq(A, Ra_rowVal, C, r, k); },
	     [](double a, double, uint32_t i) { return (a - Ra_rowVal[i]) * (a - Ra_rowVal[i]); }},
	    {"sseMp1p", [](auto A, auto, auto C, auto r, auto k) { sseMp1p(A, C, r, k); },
	     [](double a, double, uint32_t) { return a * (1 - a); }},
	    {"sseMsC", [](auto A, auto, auto C, auto r, auto k) { sseMsC(A, 0.3, C, r, k); },
	     [](double a, double, uint32_t) { return a - 0.3; }},
	    {"sseMpC", [](auto A, auto, auto C, auto r, auto k) { sseMpC(A, 1.7, C, r, k); },
	     [](double a, double, uint32_t) { return 1.7 * a; }},
	};
}
} // namespace

// Each kernel runs twice per shape, once into a separate matrix and once over its own left
// operand. The expected cells come from A0, because the in-place run has overwritten A by the time
// they are needed.
TEST(LaMatrixKernels, CellByCellOverShapesAndInPlace) {
	for (const CellCase& X_case : cellCases())
		for (const Dim& X_dim : Xa_dims)
			for (bool B_inPlace : {false, true}) {
				SCOPED_TRACE(std::string(X_case.S_name) + " " + std::to_string(X_dim.r) + "x" +
				             std::to_string(X_dim.k) + (B_inPlace ? " in place" : ""));
				// A and A0 share seed 3 and the same shape, and the check depends on randDense
				// giving equal cells for equal arguments. C starts with other random values, so a
				// cell the kernel skips shows up.
				cOwned   A = randDense(X_dim.r, X_dim.k, 3), B = randDense(X_dim.r, X_dim.k, 4);
				cOwned   A0 = randDense(X_dim.r, X_dim.k, 3), C = randDense(X_dim.r, X_dim.k, 5);
				double** Ra_out = B_inPlace ? A.R : C.R;
				X_case.H_kernel(A.R, B.R, Ra_out, X_dim.r, X_dim.B_square ? N_SQUARE : X_dim.k);
				for (uint32_t i = 0; i < X_dim.r; i++)
					for (uint32_t j = 0; j < X_dim.k; j++)
						ASSERT_TRUE(sameValue(Ra_out[i][j], X_case.H_formula(A0[i][j], B[i][j], i))) << i << "," << j;
			}
}

TEST(LaMatrixKernels, OffsetFormsWriteIntoALargerMatrixAtAnyColumn) {
	cOwned B = randDense(2, 3, 9), A = randDense(2, 3, 10);
	// The block spans columns col0 to col0 + 2, starting at even and odd columns. Column 5 lies
	// outside it for each offset, so a write beyond the right edge is noticed.
	for (uint32_t col0 : {0u, 1u, 2u}) {
		SCOPED_TRACE("col0=" + std::to_string(col0));
		// D, E, F and G are all filled from seed 11, so D0 serves as the untouched background for
		// the four of them.
		cOwned D = randDense(4, 6, 11), D0 = randDense(4, 6, 11);
		// Into another matrix: (A + B) * f at offset (1, col0).
		sseMaMoff(A.R, B.R, D.R, 1, col0, 2, 3, 2.0);
		// In place: the destination cell itself is the left operand.
		cOwned E = randDense(4, 6, 11);
		sseMsMoff(E.R, B.R, E.R, 2, col0, 2, 3);
		cOwned F = randDense(4, 6, 11);
		sseMsMsqOff(F.R, B.R, F.R, 2, col0, 2, 3);
		cOwned G = randDense(4, 6, 11);
		sseMsMfoff(A.R, B.R, G.R, 0, col0, 2, 3, 0.5);
		for (uint32_t i = 0; i < 4; i++)
			for (uint32_t j = 0; j < 6; j++) {
				// The three flags mark the block each call should have written. With col0 = 1 the
				// first covers rows 1 to 2 and columns 1 to 3, and D[2][3] comes from A[1][2] and
				// B[1][2].
				bool B_in1 = i >= 1 && i < 3 && j >= col0 && j < col0 + 3;
				// No upper row bound is needed: a block of 2 rows starting at row 2 ends at the
				// last of the 4 rows.
				bool B_in2 = i >= 2 && j >= col0 && j < col0 + 3;
				bool B_in0 = i < 2 && j >= col0 && j < col0 + 3;
				EXPECT_EQ(D[i][j], B_in1 ? (A[i - 1][j - col0] + B[i - 1][j - col0]) * 2.0 : D0[i][j]);
				EXPECT_EQ(E[i][j], B_in2 ? D0[i][j] - B[i - 2][j - col0] : D0[i][j]);
				// The flag has to be tested before B is indexed, since i and j are unsigned and i
				// - 2 would wrap around for the first two rows.
				double R_d = B_in2 ? D0[i][j] - B[i - 2][j - col0] : 0;
				EXPECT_EQ(F[i][j], B_in2 ? R_d * R_d : D0[i][j]);
				EXPECT_EQ(G[i][j], B_in0 ? (A[i][j - col0] - B[i][j - col0]) * 0.5 : D0[i][j]);
			}
	}
}

TEST(LaMatrixKernels, AddConstant) {
	cOwned A = randDense(3, 5, 1), A0 = randDense(3, 5, 1), D = randDense(5, 7, 2), D0 = randDense(5, 7, 2);
	sseMaC(A.R, 3, 5, 0.5);
	// With a destination the sum goes to D, shifted by one row and one column. A0 has to stay
	// unchanged, as both checks below read it as the original.
	sseMaC(A0.R, 3, 5, -2.0, D.R, 1, 1);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 5; j++) {
			EXPECT_EQ(A[i][j], A0[i][j] + 0.5);
			EXPECT_EQ(D[i + 1][j + 1], A0[i][j] - 2.0);
		}
	EXPECT_EQ(D[0][0], D0[0][0]);
	// A null destination together with a row offset of 1 must end the process with code 1.
	// EXPECT_EXIT runs the call in a child process, so the test itself goes on.
	EXPECT_EXIT(sseMaC(A.R, 3, 5, 1.0, nullptr, 1, 0), ::testing::ExitedWithCode(1), "ERR");
}

// Symmetric matrices are read through their lower triangle, hence the loops with j <= i. R is
// reused by several kernels, and each has to overwrite what the one before left there.
TEST(LaMatrixKernels, TriangleArithmeticAndConversions) {
	for (uint32_t n : {0u, 1u, 2u, 3u, 6u}) {
		SCOPED_TRACE("n=" + std::to_string(n));
		cOwned S = randSym(n, 1), T = randSym(n, 2), M = randDense(n, n, 3);
		cOwned R(_sseSymMat(n), n), Q(_sseMatrix(n, n), n), P(_sseMatrix(n, n), n), MS(_sseMatrix(n, n), n);
		sseSpC(S.R, 2.5, R.R, n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(R[i][j], 2.5 * S[i][j]);
		sseSsS(S.R, T.R, R.R, n, 3.0);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(R[i][j], (S[i][j] - T[i][j]) * 3.0);
		// The factor 0.0 means no scaling: the check below wants s - M[i][j], not zero.
		sseSsM(S.R, M.R, Q.R, n, N_SQUARE, 0.0);
		sseMaS(M.R, S.R, P.R, n);
		sseMsS(M.R, S.R, MS.R, n);
		cOwned F(sym2full(S.R, n), n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				// An upper cell is read from its mirror image, so position (0, 2) takes S[2][0].
				double s = i >= j ? S[i][j] : S[j][i];
				EXPECT_EQ(F[i][j], s);
				EXPECT_EQ(Q[i][j], s - M[i][j]);
				EXPECT_EQ(P[i][j], M[i][j] + s);
				EXPECT_EQ(MS[i][j], M[i][j] - s);
			}
		cOwned Sq(sseSsq(S.R, n), n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(Sq[i][j], S[i][j] * S[i][j]);
		sseSfill(R.R, n, 4.0);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(R[i][j], 4.0);
	}
	cOwned S = randSym(3, 1), M = randDense(3, 3, 2), R(_sseMatrix(3, 3), 3);
	EXPECT_EXIT(sseSsM(S.R, M.R, R.R, 3, 2, 0.0), ::testing::ExitedWithCode(1), "SsM must be square");
	// In place on the dense operand, n = 1.
	cOwned One = randDense(1, 1, 5), OneS = randSym(1, 6);
	// The call below overwrites its own operand, so the old value has to be saved first.
	double R_was = One[0][0];
	sseMaS(One.R, OneS.R, One.R, 1);
	EXPECT_EQ(One[0][0], R_was + OneS[0][0]);
}

TEST(LaMatrixKernels, SquaresZeroAndSignFlips) {
	cOwned A = randDense(3, 5, 7);
	// The squares are checked before sseMzero runs, because the expected values are computed from
	// A.
	cOwned Q(sseMsq(A.R, 3, 5), 3);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 5; j++) EXPECT_EQ(Q[i][j], A[i][j] * A[i][j]);
	sseMzero(A.R, 3, 5);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 5; j++) EXPECT_EQ(A[i][j], 0.0);

	cOwnedVec x = randVec(5, 8), x0 = randVec(5, 8), o(_sseVector(5));
	sseScalarMinus(x.P, 5, o.P, 1.0);
	for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(o[i], 1.0 - x0[i]);
	// NaN as the constant is not used in the arithmetic but selects plain negation. For x = 2 the
	// constant 1.0 gives -1, while NaN gives -2.
	sseScalarMinus(x.P, 5, o.P, NaN);
	for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(o[i], -x0[i]);
	// With a null output the result goes back into x, so the expected values need the copy x0.
	sseNegScale(2.0, x.P, 5, nullptr);
	for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(x[i], -x0[i] * 2.0);
}

// Row results must match the two-lane summation bit for bit, while column results are held only to
// a tolerance.
TEST(LaMatrixKernels, DenseReductions) {
	for (const Dim& X_dim : Xa_dims) {
		uint32_t r = X_dim.r, k = X_dim.k, kArg = X_dim.B_square ? N_SQUARE : k;
		SCOPED_TRACE(std::to_string(r) + "x" + std::to_string(k));
		cOwned A = randDense(r, k, 17);
		// Starting at -1 lets a total that is never written stand out, above all for the empty
		// shape, where 0 is expected.
		double R_tot = -1, R_sq = -1, R_col = -1, R_abs = -1;
		cOwnedVec Ra_sum(sseMsumR(A.R, r, kArg, &R_tot)), Ra_ss(sseMssR(A.R, r, kArg, &R_sq));
		cOwnedVec Ra_mean(sseMmeanR(A.R, r, kArg)), Ra_col(sseMsumC(A.R, r, k, &R_col)), Ra_abs(sseMasumC(A.R, r, k, &R_abs));
		double R_all = 0, R_allSq = 0;
		for (uint32_t i = 0; i < r; i++) {
			std::vector<double> t(A[i], A[i] + k), t2(k);
			for (uint32_t j = 0; j < k; j++) t2[j] = A[i][j] * A[i][j];
			EXPECT_TRUE(sameBits(Ra_sum[i], twoLane(t)));
			EXPECT_TRUE(sameBits(Ra_ss[i], twoLane(t2)));
			EXPECT_TRUE(sameBits(Ra_mean[i], twoLane(t) / k));
			// The grand total is the row results added in row order. One running sum over the
			// cells could round differently and fail the bit comparison.
			R_all += Ra_sum[i];
			R_allSq += Ra_ss[i];
		}
		EXPECT_TRUE(sameBits(R_tot, R_all));
		EXPECT_TRUE(sameBits(R_sq, R_allSq));
		// This call passes k before r, the reverse of sseMsumR, so N_SQUARE takes the place of the
		// rows here.
		EXPECT_TRUE(sameBits(sseMsum(A.R, k, X_dim.B_square ? N_SQUARE : r), R_all));
		long double R_colAll = 0;
		for (uint32_t j = 0; j < k; j++) {
			// c is the column's sum and a the sum of its absolute values. The tolerance grows with
			// a because cancellation can leave c tiny while the rounding error still follows the
			// size of the terms.
			long double c = 0, a = 0;
			for (uint32_t i = 0; i < r; i++) c += A[i][j], a += std::fabs(A[i][j]);
			EXPECT_NEAR(Ra_col[j], (double)c, 1e-12 * (1 + (double)a));
			EXPECT_NEAR(Ra_abs[j], (double)a, 1e-12 * (1 + (double)a));
			R_colAll += c;
		}
		EXPECT_NEAR(R_col, (double)R_colAll, 1e-9);
		if (r == 0) { EXPECT_EQ(R_col, 0.0); }
	}
}

TEST(LaMatrixKernels, MissingAwareMeans) {
	cOwned A(_sseMatrix(2, 2), 2);
	// A cell of -9 counts as missing. Row 0 holds 1 and a missing cell, so its mean is 1 / 2 =
	// 0.5, whereas column 0 divides by its one kept cell and gives 1.
	A[0][0] = 1, A[0][1] = -9, A[1][0] = -9, A[1][1] = 3;
	cOwnedVec Ra_r(sseMmeanRavail(A.R, 2, 2)), Ra_c(sseMmeanCavail(A.R, 2, 2));
	EXPECT_EQ(Ra_r[0], 0.5); // divided by all columns
	EXPECT_EQ(Ra_r[1], 1.5);
	EXPECT_EQ(Ra_c[0], 1.0); // divided by the cells kept
	EXPECT_EQ(Ra_c[1], 3.0);
	// Now column 0 has no kept cell at all, so both its sum and its count are zero.
	A[1][0] = -9, A[0][0] = -9;
	cOwnedVec Ra_none(sseMmeanCavail(A.R, 2, 2));
	EXPECT_TRUE(std::isnan(Ra_none[0])); // 0/0
}

TEST(LaMatrixKernels, SymmetricReductions) {
	cOwned S(_sseSymMat(2), 2);
	S[0][0] = 1, S[1][0] = 2, S[1][1] = 3;
	// The off-diagonal cell counts twice: 1 + 3 + 2 * 2 = 8.
	EXPECT_EQ(sseSsum(S.R, 2), 8.0);
	for (uint32_t n : {0u, 1u, 2u, 3u, 7u}) {
		cOwned    T = randSym(n, 31);
		cRef      F = refSym(T.R, n);
		double    R_tot = -1;
		cOwnedVec Ra_r(sseSsumR(T.R, n, &R_tot)), Ra_m(sseSmeanR(T.R, n));
		long double R_sum = 0, R_ss = 0;
		for (uint32_t i = 0; i < n; i++) {
			long double c = 0;
			// The loop visits the full expanded matrix, so each off-diagonal cell of the triangle
			// enters the sums from both sides.
			for (uint32_t j = 0; j < n; j++) c += F.V(i, j), R_ss += F.V(i, j) * F.V(i, j);
			EXPECT_NEAR(Ra_r[i], (double)c, 1e-11);
			EXPECT_NEAR(Ra_m[i], (double)(c / n), 1e-11);
			R_sum += c;
		}
		EXPECT_NEAR(R_tot, (double)R_sum, 1e-10);
		EXPECT_NEAR(sseSsum(T.R, n), (double)R_sum, 1e-10);
		EXPECT_NEAR(sseSss(T.R, n), (double)R_ss, 1e-6);
	}
}

TEST(LaMatrixKernels, BlockReductions) {
	cOwned B(_sseMatrix(2, 2), 2);
	B[0][0] = 1, B[0][1] = 2, B[1][0] = 3, B[1][1] = 4;
	// The block's cells add up to 10, and three copies give 30. Here the last argument is the
	// number of copies, while the row and column forms below take the full order, 2 * 3 = 6.
	EXPECT_EQ(sseBsum(B.R, 2, 3), 30.0);
	double    R_r = 0, R_c = 0;
	cOwnedVec Ra_r(sseBsumR(B.R, 2, 6, &R_r)), Ra_c(sseBsumC(B.R, 2, 6, &R_c));
	const double Ra_rowWant[2] = {3, 7}, Ra_colWant[2] = {4, 6};
	for (uint32_t i = 0; i < 6; i++) {
		// Row i of the full matrix is row i % 2 of the block, so row 5 sums to 3 + 4 = 7.
		EXPECT_EQ(Ra_r[i], Ra_rowWant[i % 2]);
		EXPECT_EQ(Ra_c[i], Ra_colWant[i % 2]);
	}
	EXPECT_EQ(R_r, 30.0);
	EXPECT_EQ(R_c, 30.0);
}

TEST(LaAllocation, ZeroFilledMatricesAndTriangles) {
	// A matrix without rows must still yield a row array that is not null.
	cOwned Z(_sseEmptyMatrix(0, 5), 0);
	EXPECT_NE(Z.R, nullptr);
	for (uint32_t c : {1u, 2u, 3u, 8u}) {
		cOwned M(_sseEmptyMatrix(3, c), 3);
		for (uint32_t i = 0; i < 3; i++) {
			// Each row has to start on a 16-byte boundary, also for odd widths, where the cells
			// alone would not fill a multiple of 16 bytes.
			EXPECT_EQ((uintptr_t)M[i] % 16, 0u);
			for (uint32_t j = 0; j < c; j++) EXPECT_EQ(M[i][j], 0.0);
		}
	}
	cOwned S(_sseEmptySymMat(5), 5);
	for (uint32_t i = 0; i < 5; i++) {
		EXPECT_EQ((uintptr_t)S[i] % 16, 0u);
		for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(S[i][j], 0.0);
	}
}

TEST(LaAllocation, Transposition) {
	for (auto X : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 3}, {5, 2}, {7, 7}}) {
		cOwned M = randDense(X.first, X.second, 41);
		// The result has as many rows as M has columns, so its owner is given X.second.
		cOwned T(transpose(M.R, X.first, X.second), X.second);
		for (uint32_t i = 0; i < X.second; i++)
			for (uint32_t j = 0; j < X.first; j++) EXPECT_EQ(T[i][j], M[j][i]);
		cOwned TT(transpose(T.R, X.second, X.first), X.first);
		expectSameBits(TT.R, M.R, X.first, X.second, "transpose twice");
		if (X.first != X.second) continue;
		// T was built from M before this call overwrites M, so it still holds the expected
		// transpose.
		transposeSelf(M.R, X.first, X.second);
		expectSameBits(M.R, T.R, X.first, X.first, "transposeSelf");
	}
	cOwned M = randDense(2, 3, 1);
	// Swapping cells in place needs a square matrix; a 2 x 3 one must halt with its dimensions in
	// the message.
	EXPECT_EXIT(transposeSelf(M.R, 2, 3), ::testing::ExitedWithCode(1), "Can't do self-transpose\\[2 x 3\\]");
}

}  // namespace TESSIR_TEST_FILE
