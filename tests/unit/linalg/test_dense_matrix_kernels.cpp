// Dense-matrix kernels: M v and M' v with the whole-multiple rule, row
// covariance (pairwise complete over -9 cells, checked against R), row
// correlation, column covariance, column sums and square subsets.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "test_kernel_util.h"
#include "linalg/matrices/std.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

// Passed as the last argument of sseMpV, where the first test expects the same bits as when the
// argument is left out, so NaN there means no scaling.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Copies nested vectors into an _sseMatrix that the callers wrap in cOwned. The column count comes
// from the first row, so no later row may be shorter; an empty list asks for a 0 x 0 matrix.
double** rowsOf(const std::vector<std::vector<double>>& Xa) {
	uint32_t r = (uint32_t)Xa.size(), c = r ? (uint32_t)Xa[0].size() : 0;
	double** Ra = _sseMatrix(r, c);
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) Ra[i][j] = Xa[i][j];
	return Ra;
}

// ---------------------------------------------------------------------------
// M v and M' v
// ---------------------------------------------------------------------------

TEST(DenseMatrixKernels, MpVMatchesTheTwoLaneDotAndTheFactor) {
	// The shapes include no rows, no columns, a single cell and odd widths. With 3 x 0 the product
	// list stays empty, so the kernel has to agree with twoLane on an empty sum.
	for (auto X : std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {1, 1}, {3, 0}, {2, 5}, {4, 8}, {7, 33}}) {
		uint32_t  r = X.first, c = X.second;
		cOwned    M = randDense(r, c, 10 + r * 7 + c);
		cOwnedVec v = randVec(c, 20 + c);
		cOwnedVec P(sseMpV(M.R, r, c, v.P)), Pn(sseMpV(M.R, r, c, v.P, NaN)), P2(sseMpV(M.R, r, c, v.P, 2.0));
		for (uint32_t i = 0; i < r; i++) {
			std::vector<double> Ra_t;
			for (uint32_t j = 0; j < c; j++) Ra_t.push_back(M[i][j] * v[j]);
			// This compares bits, not closeness. Floating-point addition is not associative, so a
			// kernel that adds the products in another order than twoLane can fail here in the
			// last digit.
			EXPECT_TRUE(sameBits(P[i], twoLane(Ra_t))) << r << "x" << c << " row " << i;
			EXPECT_TRUE(sameBits(Pn[i], P[i]));
			// Doubling is exact in binary, so this holds whether the factor is applied to the
			// products or to the finished sum.
			EXPECT_TRUE(sameBits(P2[i], P[i] * 2.0));
		}
	}
}

// When r is a multiple of m, one element weights r/m consecutive rows; when m is a multiple of r,
// m/r consecutive elements are added to form one row's weight. With r = 4, v = (3, -2), column 0
// gives 3*1 + 3*4 - 2*7 - 2*10 = -19.
TEST(DenseMatrixKernels, MtVWholeMultipleRule) {
	cOwned M(rowsOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}), 4);
	struct Case {
		const char*         S_name;
		uint32_t            r, m;
		std::vector<double> Ra_v;
		std::vector<double> Ra_w; // weight of each of the r rows
	};
	// Cases with r below 4 use the first r rows of the shared M. For r = 2, m = 4 the weights are
	// 3 and 7, so column 0 is 3*1 + 7*4 = 31.
	std::vector<Case> Xa_case = {
	    {"r = m", 4, 4, {1, -1, 2, 0.5}, {1, -1, 2, 0.5}},
	    {"r = 2m: v[0] weights rows 0,1", 4, 2, {3, -2}, {3, 3, -2, -2}},
	    {"r = 4m", 4, 1, {2}, {2, 2, 2, 2}},
	    {"m = 2r: row 0 meets v[0]+v[1]", 2, 4, {1, 2, 3, 4}, {1 + 2, 3 + 4}},
	    {"m = 3r", 1, 3, {1, 2, 3}, {6}},
	};
	for (const Case& X : Xa_case) {
		cOwnedVec v(_sseVector(X.m));
		for (uint32_t i = 0; i < X.m; i++) v[i] = X.Ra_v[i];
		cOwnedVec R(sseMtV(M.R, X.r, 3, v.P, X.m));
		for (uint32_t j = 0; j < 3; j++) {
			double R_want = 0;
			for (uint32_t i = 0; i < X.r; i++) R_want += X.Ra_w[i] * M[i][j];
			EXPECT_DOUBLE_EQ(R[j], R_want) << X.S_name << " col " << j;
		}
	}
	cOwnedVec v(_sseVector(4));
	// Neither 3 nor 2 is a multiple of the other. EXPECT_EXIT runs the call in a child process, so
	// the test itself carries on after the exit.
	EXPECT_EXIT(sseMtV(M.R, 3, 3, v.P, 2), ::testing::ExitedWithCode(1),
	            "SYSERR : Dimension error on \\[matrix-vector multiplication\\], source wants \\[3\\] but target have \\[2\\]");
	// A zero length on just one side is refused, although 0 is arithmetically a multiple of 2.
	EXPECT_EXIT(sseMtV(M.R, 0, 3, v.P, 2), ::testing::ExitedWithCode(1), "matrix-vector multiplication\\], source wants \\[0\\]");
	EXPECT_EXIT(sseMtV(M.R, 4, 3, v.P, 0), ::testing::ExitedWithCode(1), "source wants \\[4\\] but target have \\[0\\]");
	// With both lengths zero the call is valid and still returns one entry per column, holding the
	// empty sum 0.
	cOwnedVec Z(sseMtV(M.R, 0, 3, v.P, 0));
	EXPECT_EQ(Z[0], 0.0);
}

TEST(DenseMatrixKernels, MtVAgainstLongDoubleAtOddSizes) {
	for (auto X : std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {3, 5}, {6, 7}, {9, 2}}) {
		uint32_t  r = X.first, c = X.second;
		cOwned    M = randDense(r, c, 30 + r);
		cOwnedVec v = randVec(r, 40 + r);
		cOwnedVec R(sseMtV(M.R, r, c, v.P, r));
		cRef      Rm = refDense(M.R, r, c);
		for (uint32_t j = 0; j < c; j++) {
			long double s = 0, a = 0;
			// s is the reference value and a sums the magnitudes of the same terms, which sets the
			// scale of the rounding error.
			for (uint32_t i = 0; i < r; i++) s += v[i] * Rm.V(i, j), a += std::fabs(v[i] * Rm.V(i, j));
			// The bound follows a, not |s|, so terms that cancel do not make it too tight. For r =
			// 3 it is 20 * DBL_EPSILON * a; DBL_MIN keeps it above zero when a is 0.
			EXPECT_LE(std::fabs((long double)R[j] - s), 4.0L * (r + 2) * DBL_EPSILON * a + DBL_MIN);
		}
	}
}

// ---------------------------------------------------------------------------
// Covariance and correlation
// ---------------------------------------------------------------------------

struct CovCase {
	std::string                      S_name;
	uint32_t                         r = 0, c = 0;
	// M holds the input rows and C the expected r x r covariance between those rows.
	std::vector<std::vector<double>> M, C;
};

// Reads tagged lines: "case" opens an entry with its name, r and c; "M" rows go to M and rows with
// another tag go to C. A case line has to come first, because data rows are appended to the last
// entry.
std::vector<CovCase> loadCovFixture() {
	std::ifstream        X_in(std::string(testDataDir()) + "/la/mcov_pairwise.tsv");
	std::vector<CovCase> Xa;
	std::string          S_line;
	while (std::getline(X_in, S_line)) {
		std::istringstream X_row(S_line);
		std::string        S_tag;
		X_row >> S_tag;
		if (S_tag == "case") {
			Xa.emplace_back();
			X_row >> Xa.back().S_name >> Xa.back().r >> Xa.back().c;
			continue;
		}
		std::vector<double> Ra;
		// Extraction stops at the first token that is not a number, so missing cells have to be
		// written as -9 and not as text.
		double              x;
		while (X_row >> x) Ra.push_back(x);
		(S_tag == "M" ? Xa.back().M : Xa.back().C).push_back(Ra);
	}
	return Xa;
}

TEST(DenseMatrixKernels, McovPairwiseCompleteEqualsR) {
	std::vector<CovCase> Xa_case = loadCovFixture();
	// A file that cannot be opened yields an empty list, which would let the loop pass without
	// checking anything; the exact count prevents that.
	ASSERT_EQ(Xa_case.size(), 4u);
	for (const CovCase& X : Xa_case) {
		// These fatal checks come first because the loops below index M and C up to X.r.
		ASSERT_EQ(X.M.size(), X.r) << X.S_name;
		ASSERT_EQ(X.C.size(), X.r) << X.S_name;
		cOwned M(rowsOf(X.M), X.r);
		cOwned F(sseMcov(M.R, X.r, X.c, false, false), X.r);
		cOwned T(sseMcov(M.R, X.r, X.c, false, true), X.r);
		cOwned S(sym_sseMcov(M.R, X.r, X.c, false), X.r);
		for (uint32_t i = 0; i < X.r; i++)
			for (uint32_t j = 0; j < X.r; j++) {
				double R_want = X.C[i][j];
				EXPECT_NEAR(F[i][j], R_want, 1e-12 * (1 + std::fabs(R_want))) << X.S_name << " (" << i << "," << j << ")";
				// T and S are compared on the lower triangle only; nothing is asserted about their
				// cells above the diagonal.
				if (j <= i) {
					EXPECT_TRUE(sameBits(T[i][j], F[i][j]));
					EXPECT_TRUE(sameBits(S[i][j], F[i][j]));
				}
			}
	}
}

TEST(DenseMatrixKernels, McovEdgeCases) {
	// (1,2,3) and (2,4,-9): the pair uses the first two columns, covariance 1.
	cOwned M(rowsOf({{1, 2, 3}, {2, 4, -9}}), 2);
	cOwned F(sseMcov(M.R, 2, 3, false, false), 2);
	// The means are 1.5 and 3, so the sum is (-0.5)(-1) + (0.5)(1) = 1, divided by n - 1 = 1. The
	// diagonal cells below use the complete cells of their own row.
	EXPECT_DOUBLE_EQ(F[1][0], 1.0);
	EXPECT_DOUBLE_EQ(F[0][1], 1.0);
	EXPECT_DOUBLE_EQ(F[0][0], 1.0); // variance of (1, 2, 3)
	EXPECT_DOUBLE_EQ(F[1][1], 2.0); // variance of (2, 4)
	// With complete set, -9 is an ordinary number.
	cOwned Fc(sseMcov(M.R, 2, 3, true, false), 2);
	// m is -1, the deviations are 3, 5 and -8, and the variance is (9 + 25 + 64) / 2 = 49, far
	// from the 2 found when -9 is left out.
	double m = (2 + 4 - 9) / 3.0;
	double R_var = ((2 - m) * (2 - m) + (4 - m) * (4 - m) + (-9 - m) * (-9 - m)) / 2.0;
	EXPECT_NEAR(Fc[1][1], R_var, 1e-12);
	// One usable column: division by zero, not an error.
	cOwned M1(rowsOf({{1, -9, 3}, {-9, 4, 5}}), 2);
	// Only the last column is complete in both rows, so both deviations are 0 and the divisor n -
	// 1 is 0.
	cOwned F1(sseMcov(M1.R, 2, 3, false, true), 2);
	EXPECT_FALSE(std::isfinite(F1[1][0]));
}

TEST(DenseMatrixKernels, McovSquareIsSymmetricWithVariancesOnTheDiagonal) {
	// The smallest width is 2, because the reference divides by c - 1.
	for (uint32_t c : {2u, 3u, 8u, 11u}) {
		cOwned M = randDense(5, c, 90 + c);
		cOwned F(sseMcov(M.R, 5, c, true, false), 5);
		for (uint32_t i = 0; i < 5; i++) {
			long double m = 0, v = 0;
			for (uint32_t k = 0; k < c; k++) m += M[i][k];
			m /= c;
			for (uint32_t k = 0; k < c; k++) v += (M[i][k] - m) * (M[i][k] - m);
			EXPECT_NEAR(F[i][i], (double)(v / (c - 1)), 1e-10 * (1 + (double)(v / (c - 1))));
			// Both halves must carry identical bits, which a tolerance check would not show.
			for (uint32_t j = 0; j < 5; j++) EXPECT_TRUE(sameBits(F[i][j], F[j][i]));
		}
	}
}

TEST(DenseMatrixKernels, McorAndMcovC) {
	cOwned M = randDense(4, 9, 123);
	// Copying row 1 into row 3 gives an off-diagonal pair whose correlation must be 1, checked
	// after the loop.
	for (uint32_t k = 0; k < 9; k++) M[3][k] = M[1][k]; // identical rows
	cOwned R(sseMcor(M.R, 4, 9), 4);
	cOwned C(sseMcov(M.R, 4, 9, true, false), 4);
	for (uint32_t i = 0; i < 4; i++) {
		EXPECT_EQ(R[i][i], 1.0);
		for (uint32_t j = 0; j < i; j++)
			EXPECT_NEAR(R[i][j], C[i][j] / std::sqrt(C[i][i] * C[j][j]), 1e-12) << i << "," << j;
	}
	EXPECT_NEAR(R[3][1], 1.0, 1e-14);
	cOwned K(rowsOf({{1, 1, 1}, {2, 4, 6}}), 2);
	cOwned Rk(sseMcor(K.R, 2, 3), 2);
	// A constant row has variance 0, so its correlation is 0 / 0 and comes out as NaN, not as an
	// error.
	EXPECT_TRUE(std::isnan(Rk[1][0])); // a constant row

	// Columns: covariance between the columns over the rows.
	cOwned CC(sseMcovC(M.R, 4, 9), 9);
	// Row covariance of the transpose serves as the reference for the column form. The two may add
	// terms in different orders, hence the tolerance.
	cOwned Mt(transpose(M.R, 4, 9), 9);
	cOwned Cr(sseMcov(Mt.R, 9, 4, true, false), 9);
	for (uint32_t i = 0; i < 9; i++)
		for (uint32_t j = 0; j < 9; j++) {
			EXPECT_NEAR(CC[i][j], Cr[i][j], 1e-12 * (1 + std::fabs(Cr[i][j])));
			EXPECT_TRUE(sameBits(CC[i][j], CC[j][i]));
		}
}

// ---------------------------------------------------------------------------
// Column sums and subsets
// ---------------------------------------------------------------------------

TEST(DenseMatrixKernels, SumCol) {
	cOwned    M(rowsOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), 3);
	// N_SQUARE makes the kernel use the row count as the column count. An explicit 2 sums only the
	// first two columns, and zero rows give zeros.
	cOwnedVec S(sseMsumCol(M.R, 3, N_SQUARE)), S2(sseMsumCol(M.R, 3, 2)), S0(sseMsumCol(M.R, 0, 3));
	EXPECT_EQ(S[0], 12.0);
	EXPECT_EQ(S[1], 15.0);
	EXPECT_EQ(S[2], 18.0);
	EXPECT_EQ(S2[0], 12.0);
	EXPECT_EQ(S2[1], 15.0);
	EXPECT_EQ(S0[0], 0.0);
	EXPECT_EQ(S0[2], 0.0);
}

TEST(DenseMatrixKernels, SubsetRect) {
	cOwned     M(rowsOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), 3);
	const char Ba_mask[3] = {1, 0, 1};
	// An index is kept, as row and as column, where its mask entry equals the fourth argument; the
	// last argument is the expected number kept. Indices 0 and 2 leave 1, 3, 7 and 9.
	cOwned     S(sseMsubsetRect(M.R, 3, Ba_mask, 1, 2), 2);
	EXPECT_EQ(S[0][0], 1.0);
	EXPECT_EQ(S[0][1], 3.0);
	EXPECT_EQ(S[1][0], 7.0);
	EXPECT_EQ(S[1][1], 9.0);
	cOwned S0(sseMsubsetRect(M.R, 3, Ba_mask, 0, 1), 1);
	EXPECT_EQ(S0[0][0], 5.0);
	std::vector<char> Ba_vec = {0, 1, 1};
	cOwned            Sv(sseMsubsetRect(M.R, 3, Ba_vec, 1, 2), 2);
	EXPECT_EQ(Sv[1][0], 8.0);
	// The mask keeps two indices, so asking for three must end the program.
	EXPECT_EXIT(sseMsubsetRect(M.R, 3, Ba_mask, 1, 3), ::testing::ExitedWithCode(1),
	            "Invalid subset making, desired \\[3\\] but subsetted \\[2\\]");
	EXPECT_EXIT(sseMsubsetRect(M.R, 3, Ba_mask, 0, 0), ::testing::ExitedWithCode(1),
	            "Invalid subset making, desired \\[0\\] but subsetted \\[1\\]");
	// A vector knows its length, so a mask of two entries for three rows can be refused; a bare
	// array gives no such information.
	std::vector<char> Ba_short = {1, 1};
	EXPECT_EXIT(sseMsubsetRect(M.R, 3, Ba_short, 1, 2), ::testing::ExitedWithCode(1), "subset mask");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
