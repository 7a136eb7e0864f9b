// Sparse products, L diag(D) L', the row without one column, squared
// distances and Frobenius sums, against dense products and long-double sums
// formed here.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_pool.h"
#include "test_kernel_util.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

// Compressed rows of a random sparse matrix and its dense twin.  Every third
// row is left empty, so that empty rows sit between filled ones.
struct cCsr {
	uint32_t              r = 0, c = 0;
	std::vector<double>   val;
	// Row i holds the cells from end[i - 1] up to but not including end[i], and row 0 starts at 0.
	// There is no leading zero entry, so end has exactly r entries, and an empty row repeats the
	// end before it.
	std::vector<uint32_t> end, col;
	cOwned                D;
};

// Cells are drawn row by row with the column ascending, so the column indices rise within each
// row. The same value goes into the compressed arrays and into D, which makes D usable as the
// reference operand. Rows 1, 4, 7 and so on fail the first test and consume no random numbers.
cCsr randCsr(uint32_t r, uint32_t c, uint64_t N_seed, double R_density = 0.35) {
	std::mt19937_64                        X_rng(N_seed);
	std::uniform_real_distribution<double> X_u(0.0, 1.0);
	cCsr                                   X;
	X.r = r, X.c = c;
	X.D = cOwned(_sseEmptyMatrix(r, c), r);
	for (uint32_t i = 0; i < r; i++) {
		for (uint32_t j = 0; j < c; j++)
			if (i % 3 != 1 && X_u(X_rng) < R_density) {
				double x = randVal(X_rng);
				X.val.push_back(x), X.col.push_back(j), X.D[i][j] = x;
			}
		// Pushed for empty rows too. Without it, the ends of all later rows would shift by one
		// row.
		X.end.push_back((uint32_t)X.val.size());
	}
	return X;
}

// One cell per row puts the end of row i at i + 1: for n = 3, col is 0, 1, 2 and end is 1, 2, 3.
cCsr identityCsr(uint32_t n) {
	cCsr X;
	X.r = X.c = n;
	X.D       = cOwned(_sseEmptyMatrix(n, n), n);
	for (uint32_t i = 0; i < n; i++) X.val.push_back(1.0), X.col.push_back(i), X.end.push_back(i + 1), X.D[i][i] = 1;
	return X;
}

// Regular-expression form of a literal message.
std::string lit(const std::string& S) {
	// EXPECT_EXIT reads its last argument as a pattern. Unescaped, "[3]" would be a character
	// class that matches a bare 3, and the brackets in the message would not be matched.
	std::string S_ret;
	for (char C : S) {
		if (strchr("[](){}.*+?^$|\\", C)) S_ret += '\\';
		S_ret += C;
	}
	return S_ret;
}

// Mask lanes: every bit set (kept) or clear.
cOwnedVec laneMask(uint32_t n, uint64_t N_seed) {
	std::mt19937_64 X_rng(N_seed);
	double*         Ra = _sseVector(n);
	for (uint32_t i = 0; i < n; i++) {
		// Two of the three remainders keep the lane, so about a third of the lanes are cleared.
		// The pattern is copied as bytes because all bits set is a NaN as a double, not a number
		// that could be assigned by value.
		uint64_t N_bits = X_rng() % 3 ? ~0ull : 0ull;
		memcpy(Ra + i, &N_bits, sizeof(double));
	}
	return cOwnedVec(Ra);
}

struct ProductShape {
	uint32_t rA, pRows, pCols;
};
// The last two shapes are the empty cases: {0, 3, 2} has no rows in the left operand, and {3, 0,
// 2} has an inner dimension of zero, so A P is a 3 x 2 matrix of zeros.
const std::vector<ProductShape> Xa_shapes = {{1, 1, 1}, {3, 4, 5},  {5, 1, 6}, {4, 6, 1},
                                             {7, 9, 8}, {2, 30, 17}, {0, 3, 2}, {3, 0, 2}};

} // namespace

// ---------------------------------------------------------------------------
// Dense and sparse products
// ---------------------------------------------------------------------------

TEST(SparseProducts, EqualTheDenseProducts) {
	// Raised after every draw, so that no two operands share a random stream, within a shape or
	// between shapes.
	uint64_t N_seed = 11;
	for (const ProductShape& X : Xa_shapes) {
		SCOPED_TRACE(std::to_string(X.rA) + " / " + std::to_string(X.pRows) + "x" + std::to_string(X.pCols));
		cCsr P = randCsr(X.pRows, X.pCols, N_seed++);
		cRef X_p = refDense(P.D.R, X.pRows, X.pCols);

		cOwned A = randDense(X.rA, X.pRows, N_seed++);
		cOwned R(multMP(A.R, X.rA, X.pRows, P.val.data(), X.pRows, X.pCols, P.end.data(), P.col.data()), X.rA);
		// The count passed to each comparison is the inner dimension, the number of terms summed
		// into one cell: pRows for A P and A' P, pCols for A P'.
		expectNear(R.R, refMul(refDense(A.R, X.rA, X.pRows), X_p), X.pRows, false, "A P");

		cOwned B = randDense(X.rA, X.pCols, N_seed++);
		cOwned T(multMPt(B.R, X.rA, X.pCols, P.val.data(), X.pRows, X.pCols, P.end.data(), P.col.data()), X.rA);
		expectNear(T.R, refMul(refDense(B.R, X.rA, X.pCols), refT(X_p)), X.pCols, false, "A P'");

		cOwned C = randDense(X.pRows, X.rA, N_seed++);
		// C is pRows x rA, so its transpose times P has rA rows, and that is the row count the
		// owner of U needs.
		cOwned U(multMtP(C.R, X.pRows, X.rA, P.val.data(), X.pRows, X.pCols, P.end.data(), P.col.data()), X.rA);
		expectNear(U.R, refMul(refT(refDense(C.R, X.pRows, X.rA)), X_p), X.pRows, false, "A' P");
	}
}

TEST(SparseProducts, EmptyRowsContributeNothing) {
	// P = ((0, 2, 0), (), (4, 0, -1)): the empty middle row must not stop the
	// walk before the last row.
	std::vector<double>   Ra_val = {2, 4, -1};
	// Row 1 runs from 1 to 1 and is empty. Row 2 takes cells 1 and 2, which are the 4 in column 0
	// and the -1 in column 2.
	std::vector<uint32_t> Na_end = {1, 1, 3}, Na_col = {1, 0, 2};
	cOwned                A(_sseMatrix(2, 3), 2);
	const double          Ra_a[2][3] = {{1, 10, 100}, {-1, 3, 5}};
	for (int i = 0; i < 2; i++)
		for (int j = 0; j < 3; j++) A[i][j] = Ra_a[i][j];
	cOwned R(multMP(A.R, 2, 3, Ra_val.data(), 3, 3, Na_end.data(), Na_col.data()), 2);
	// Row (a0, a1, a2) P = (4 a2, 2 a0, -a2).
	EXPECT_EQ(std::vector<double>(R[0], R[0] + 3), (std::vector<double>{400, 2, -100}));
	// From (-1, 3, 5): 4 * 5 = 20, 2 * -1 = -2 and -5. The 3 meets the empty row and appears
	// nowhere.
	EXPECT_EQ(std::vector<double>(R[1], R[1] + 3), (std::vector<double>{20, -2, -5}));
}

// Each cell of a product with the identity has one nonzero term, a factor times 1, which is exact.
// The results can therefore be compared bit by bit instead of within a tolerance.
TEST(SparseProducts, IdentityGivesTheOperand) {
	for (uint32_t n : {1u, 2u, 5u, 12u}) {
		cCsr   I = identityCsr(n);
		cOwned A = randDense(3, n, 40 + n);
		cOwned B = randDense(n, 4, 50 + n);
		cOwned R(multMP(A.R, 3, n, I.val.data(), n, n, I.end.data(), I.col.data()), 3);
		expectSameBits(R.R, A.R, 3, n, "A I");
		cOwned T(multMPt(A.R, 3, n, I.val.data(), n, n, I.end.data(), I.col.data()), 3);
		expectSameBits(T.R, A.R, 3, n, "A I'");
		// The result is B' (4 x n), so cell (i, j) is checked against B[j][i].
		cOwned U(multMtP(B.R, n, 4, I.val.data(), n, n, I.end.data(), I.col.data()), 4);
		for (uint32_t i = 0; i < 4; i++)
			for (uint32_t j = 0; j < n; j++) ASSERT_TRUE(sameBits(U[i][j], B[j][i])) << i << "," << j;

		cOwnedVec   x     = randVec(n, 60 + n);
		long double R_ref = 0.0L, R_abs = 0.0L;
		for (uint32_t i = 0; i < n; i++) R_ref += (long double)x[i] * x[i], R_abs += (long double)x[i] * x[i];
		// With neither y nor a mask, the form over the identity is the sum of squares of x. Its
		// terms cannot cancel, so R_abs equals R_ref here.
		double R_qf = quadFormP(x.P, n, I.val.data(), n, I.end.data(), I.col.data());
		EXPECT_LE(std::fabs(R_qf - R_ref), 4.0L * (n + 2) * DBL_EPSILON * R_abs);
	}
}

TEST(SparseProducts, QuadraticFormWithAndWithoutYAndMask) {
	for (uint32_t n : {1u, 2u, 5u, 9u, 33u}) {
		SCOPED_TRACE("n " + std::to_string(n));
		cCsr      P    = randCsr(n, n, 70 + n, 0.4);
		cOwnedVec x    = randVec(n, 80 + n), y = randVec(n, 90 + n);
		cOwnedVec mask = laneMask(n, 100 + n);
		// Bit 0 of N_form supplies y and bit 1 supplies the mask: 0 is neither, 1 is y alone, 2 is
		// the mask alone, 3 is both. Without y the form is x'P x, hence the fallback to x in Ra_y.
		for (int N_form = 0; N_form < 4; N_form++) {
			bool          B_y = N_form & 1, B_mask = N_form & 2;
			const double* Ra_y = B_y ? y.P : x.P;
			long double   R_ref = 0.0L, R_abs = 0.0L;
			for (uint32_t i = 0; i < n; i++)
				for (uint32_t j = 0; j < n; j++) {
					// A term survives only if the lanes of both its row and its column are kept,
					// so one mask cuts both sides of the form.
					if (B_mask && !(sseLaneKept(mask.P, i) && sseLaneKept(mask.P, j))) continue;
					long double t = (long double)x[i] * P.D[i][j] * Ra_y[j];
					R_ref += t, R_abs += std::fabs(t);
				}
			double R_got = quadFormP(x.P, n, P.val.data(), n, P.end.data(), P.col.data(), B_y ? y.P : nullptr,
			                         B_mask ? mask.P : nullptr);
			// The bound scales with the sum of absolute terms, because signed terms may cancel to
			// a result far smaller than their rounding. For n = 9 it is 44 epsilons of that sum.
			// DBL_MIN keeps it above zero when no term survives.
			EXPECT_LE(std::fabs(R_got - R_ref), 4.0L * (n + 2) * DBL_EPSILON * R_abs + DBL_MIN)
			    << "form " << N_form << " got " << R_got << " want " << (double)R_ref;
		}
	}
}

TEST(SparseProducts, SizeMismatchesHalt) {
	chooseDeathTestStyle();
	cCsr   P = randCsr(2, 4, 3);
	cOwned A = randDense(2, 3, 4);
	EXPECT_EXIT(multMP(A.R, 2, 3, P.val.data(), 2, 4, P.end.data(), P.col.data()), ::testing::ExitedWithCode(1),
	            lit("Column size of first matrix [3] is not match with row size of second sparse matrix [2]"));
	EXPECT_EXIT(multMPt(A.R, 2, 3, P.val.data(), 2, 4, P.end.data(), P.col.data()), ::testing::ExitedWithCode(1),
	            lit("Column size of first matrix [3] is not match with column size of second sparse matrix [4]"));
	// P has only two row ends while the call claims 5 rows, so the halt has to come before the
	// rows are walked.
	EXPECT_EXIT(multMtP(A.R, 2, 3, P.val.data(), 5, 4, P.end.data(), P.col.data()), ::testing::ExitedWithCode(1),
	            lit("Row size of first matrix [2] is not match with row size of second sparse matrix [5]"));
	// x'P of a 2 x 4 P has 4 cells; read over 2 it would be a different form.
	cOwnedVec x = randVec(2, 5);
	// The fourth argument is the column count of P, which has to equal the length of x.
	EXPECT_EXIT(quadFormP(x.P, 2, P.val.data(), 4, P.end.data(), P.col.data()), ::testing::ExitedWithCode(1),
	            lit("must be square, [2] rows but [4] columns"));
}

// ---------------------------------------------------------------------------
// L diag(D) L' and the row without one column
// ---------------------------------------------------------------------------

TEST(SparseKernels, LDLtEqualsTheDenseProduct) {
	for (uint32_t n : {0u, 1u, 2u, 3u, 8u, 17u}) {
		SCOPED_TRACE("n " + std::to_string(n));
		// A = B B' + n I is positive definite; chol leaves L with zeros above.
		cOwned B = randDense(n, n, 200 + n);
		cOwned L(_sseEmptyMatrix(n, n), n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				long double s = 0.0L;
				for (uint32_t k = 0; k < n; k++) s += (long double)B[i][k] * B[j][k];
				// L first receives the full matrix A, and chol then replaces it in place by the
				// factor. The n added to the diagonal keeps A well away from singular.
				L[i][j] = (double)s + (i == j ? n : 0.0);
			}
		ASSERT_TRUE(chol(L.R, n));
		cOwnedVec D = randVec(n, 300 + n);
		cOwned    R(_sseMatrix(n, n), n);
		// A cell that sseLDLt leaves unwritten, or adds to without setting it first, stays NaN and
		// cannot pass for a plausible number.
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) R[i][j] = std::nan("");
		sseLDLt(L.R, n, D.P, R.R);
		cRef X_ref(n, n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++)
				for (uint32_t k = 0; k < n; k++) {
					long double t = (long double)L[i][k] * D[k] * L[j][k];
					// V collects the reference value and A the sum of absolute terms, the scale
					// for rounding when entries of opposite sign cancel.
					X_ref.V(i, j) += t, X_ref.A(i, j) += std::fabs(t);
				}
		expectNear(R.R, X_ref, n, false, "L D L'");
		// The two halves must agree to the bit, which is stricter than both being near the
		// reference.
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < i; j++) ASSERT_TRUE(sameBits(R[i][j], R[j][i])) << i << "," << j;
	}
}

TEST(SparseKernels, LDLtOfTheIdentityIsDiagD) {
	const uint32_t n = 5;
	cOwned         L(_sseEmptyMatrix(n, n), n);
	for (uint32_t i = 0; i < n; i++) L[i][i] = 1.0;
	cOwnedVec D = randVec(n, 7);
	cOwned    R(_sseMatrix(n, n), n);
	sseLDLt(L.R, n, D.P, R.R);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) EXPECT_EQ(R[i][j], i == j ? D[i] : 0.0) << i << "," << j;
}

TEST(SparseKernels, RowExceptOneColumn) {
	for (uint32_t c : {1u, 2u, 5u, 6u}) {
		cOwned A = randDense(3, c, 400 + c);
		std::vector<double> Ra_row(A[1], A[1] + c);
		// The cases are the first, last and middle column, and -1, which removes nothing and
		// returns the whole row. For c = 1 the first three coincide and leave an empty row; for c
		// = 5 the middle is column 2 and four cells remain.
		for (int j : {0, (int)c - 1, (int)c / 2, -1}) {
			std::vector<double> Ra_want = Ra_row;
			if (j >= 0) Ra_want.erase(Ra_want.begin() + j);
			cOwnedVec X(sseRowExcept(A.R, c, 1, j));
			EXPECT_EQ(std::vector<double>(X.P, X.P + Ra_want.size()), Ra_want) << "c " << c << " j " << j;
		}
	}
}

// ---------------------------------------------------------------------------
// Squared distances and Frobenius sums
// ---------------------------------------------------------------------------

namespace {

// Full square of a lower triangle.
double symAt(double** S, uint32_t i, uint32_t j) { return j <= i ? S[i][j] : S[j][i]; }

// A bound relative to the wanted value suffices because these sums of squares have no cancelling
// terms. LDBL_MIN covers a wanted value of zero, as for n = 0.
void expectCloseL(long double R_got, long double R_want, const std::string& S_what) {
	EXPECT_LE(std::fabs(R_got - R_want), 64.0L * LDBL_EPSILON * std::fabs(R_want) + LDBL_MIN)
	    << S_what << " got " << (double)R_got << " want " << (double)R_want;
}

} // namespace

TEST(FrobeniusSums, AgainstLongDoubleDirectSums) {
	for (uint32_t n : {0u, 1u, 2u, 7u, 30u}) {
		SCOPED_TRACE("n " + std::to_string(n));
		// Three more columns than rows, so that swapped dimensions cannot go unnoticed.
		uint32_t  c = n + 3;
		cOwnedVec x = randVec(n, 500 + n), y = randVec(n, 510 + n);
		long double R_d = 0.0L;
		for (uint32_t k = 0; k < n; k++) R_d += ((long double)x[k] - y[k]) * ((long double)x[k] - y[k]);
		EXPECT_LE(std::fabs(distSq(x.P, y.P, n) - R_d), 4.0L * (n + 2) * DBL_EPSILON * R_d);

		cOwned A = randDense(n, c, 520 + n);
		cOwned B = randDense(n, c, 530 + n);
		cOwned S = randSym(n, 540 + n);
		cOwned T = randSym(n, 550 + n);
		cOwned N = randDense(n, n, 560 + n);
		long double R_a = 0.0L, R_ab = 0.0L, R_s = 0.0L, R_sn = 0.0L, R_st = 0.0L;
		for (uint32_t i = 0; i < n; i++) {
			for (uint32_t j = 0; j < c; j++) {
				R_a += (long double)A[i][j] * A[i][j];
				R_ab += ((long double)A[i][j] - B[i][j]) * ((long double)A[i][j] - B[i][j]);
			}
			// The reference walks the full square, so each cell below the diagonal of S enters
			// twice. N is not symmetric, so the same s is compared with two different cells of N.
			for (uint32_t j = 0; j < n; j++) {
				long double s = symAt(S.R, i, j), t = symAt(T.R, i, j);
				R_s += s * s, R_sn += (s - N[i][j]) * (s - N[i][j]), R_st += (s - t) * (s - t);
			}
		}
		// The double results are the extended sums rounded once.
		EXPECT_LE(std::fabs(frobeniusM(A.R, n, c) - R_a), 2.0L * DBL_EPSILON * R_a);
		EXPECT_LE(std::fabs(frobeniusS(S.R, n) - R_s), 2.0L * DBL_EPSILON * R_s);
		expectCloseL(compMMfrobenius(A.R, n, c, B.R, n, c), R_ab, "compMMfrobenius");
		expectCloseL(compSMfrobenius(S.R, n, N.R, n, n), R_sn, "compSMfrobenius");
		expectCloseL(compSSfrobenius(S.R, n, T.R, n), R_st, "compSSfrobenius");
		EXPECT_EQ(compMMfrobenius(A.R, n, c, A.R, n, c), 0.0L);
		EXPECT_EQ(compSSfrobenius(S.R, n, S.R, n), 0.0L);
	}
}

TEST(FrobeniusSums, TwoByTwoTriangles) {
	// (1), (2, 3) against (1), (0, 3): the cell below the diagonal counts twice.
	cOwned S(_sseSymMat(2), 2), T(_sseSymMat(2), 2);
	S[0][0] = 1, S[1][0] = 2, S[1][1] = 3;
	T[0][0] = 1, T[1][0] = 0, T[1][1] = 3;
	// The only difference is 2 - 0, whose square 4 is counted twice.
	EXPECT_EQ(compSSfrobenius(S.R, 2, T.R, 2), 8.0L);
	EXPECT_EQ(compSSfrobenius(S.R, 2, S.R, 2), 0.0L);
	// The diagonal gives 1 and 9 and the mirrored cell 2 * 4, together 18.
	EXPECT_EQ(frobeniusS(S.R, 2), 1.0 + 2 * 4 + 9);
	// Against the dense ((1, 0), (0, 3)): the two off-diagonal cells are 2.
	cOwned B(_sseEmptyMatrix(2, 2), 2);
	B[0][0] = 1, B[1][1] = 3;
	EXPECT_EQ(compSMfrobenius(S.R, 2, B.R, 2, 2), 8.0L);
}

TEST(FrobeniusSums, DimensionMismatchHalts) {
	chooseDeathTestStyle();
	cOwned A = randDense(2, 3, 1);
	cOwned B = randDense(3, 2, 2);
	cOwned S = randSym(2, 3);
	cOwned T = randSym(3, 4);
	// Both matrices have six cells, so comparing cell counts alone would let this pair through.
	EXPECT_EXIT(compMMfrobenius(A.R, 2, 3, B.R, 3, 2), ::testing::ExitedWithCode(1),
	            lit("Dimension mismatch [2*3] and [3*2]"));
	EXPECT_EXIT(compSMfrobenius(S.R, 2, A.R, 2, 3), ::testing::ExitedWithCode(1),
	            lit("Dimension mismatch [2*2] and [2*3]"));
	EXPECT_EXIT(compSSfrobenius(S.R, 2, T.R, 3), ::testing::ExitedWithCode(1),
	            lit("Dimension mismatch [2*2] and [3*3]"));
}

}  // namespace TESSIR_TEST_FILE
