// Diagonal and identity matrices: storage and hand-over, slot operations,
// products with the other kinds, and their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dev/memmgr.h"
#include "linalg/matrices/diag.h"
#include "linalg/matrices/idt.h"

namespace TESSIR_TEST_FILE {

namespace {

// Serves as an input only, since NaN never compares equal to itself and could not be an expected
// value under EXPECT_EQ.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The vector dies on return, so its values go into a buffer of their own, which the matrix then
// owns and releases.
cDiagMatrix diagOf(std::vector<double> Ra) {
	return cDiagMatrix((uint32_t)Ra.size(), _sseVector(Ra.size(), Ra.data()));
}

// Only the diagonal is stored, so row() values describe the whole matrix. The const reference also
// accepts temporaries such as D * F, whose values are copied out before the temporary dies.
std::vector<double> valuesOf(const cDiagMatrix& D) { return std::vector<double>(D.get(), D.get() + D.row()); }

std::vector<double> valuesOf(const cVector& X) { return std::vector<double>(X.get(), X.get() + X.size()); }

// Ra lists the entries row by row and must hold at least r * c of them. In dense(2, 3, {1, 2, 3,
// 4, 5, 6}), entry (1, 0) is Ra[1 * 3 + 0] = 4.
cStdMatrix dense(uint32_t r, uint32_t c, std::vector<double> Ra) {
	cStdMatrix M(r, c);
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) M.getRowArray()[i][j] = Ra[i * c + j];
	return M;
}

// Symmetric ((1), (2, 3), (4, 5, 6)).
cSymMatrix sym3() {
	// The lower triangle packed by rows: entry (i, j) with j <= i sits at i (i + 1) / 2 + j, so
	// (2, 1) is index 4, the value 5.
	const double Ra[] = {1, 2, 3, 4, 5, 6};
	return cSymMatrix(Ra, 3);
}

// Reads back the same packed order that sym3 writes. Entries above the diagonal are not looked at,
// so a comparison through this covers the lower triangle only.
std::vector<double> packedOf(const cSymMatrix& S) {
	std::vector<double> Ra;
	for (uint32_t i = 0; i < S.row(); i++)
		for (uint32_t j = 0; j <= i; j++) Ra.push_back(S.getRowArray()[i][j]);
	return Ra;
}

} // namespace

// ---------------------------------------------------------------------------
// Diagonal: storage and hand-over
// ---------------------------------------------------------------------------

TEST(DiagonalMatrix, ConstructionKindsAndFill) {
	// The fill value comes first and the size second.
	cDiagMatrix D(2.5, 3);
	EXPECT_EQ(D.kind(), MATRIX_DIAG);
	EXPECT_EQ(D.row(), 3u);
	EXPECT_EQ(D.col(), 3u);
	EXPECT_TRUE(D.isSym());
	EXPECT_EQ(valuesOf(D), (std::vector<double>{2.5, 2.5, 2.5}));
	// A default matrix is empty: size zero and no row array.
	cDiagMatrix E;
	EXPECT_EQ(E.row(), 0u);
	EXPECT_EQ(E.getRowArray(), nullptr);
	cVector     X(2u);
	X.get()[0] = 1, X.get()[1] = 2;
	cDiagMatrix F(X);
	// Building from a vector copies it, so the two addresses must differ.
	EXPECT_NE(F.get(), X.get());
	EXPECT_EQ(valuesOf(F), (std::vector<double>{1, 2}));
	// The fixed seed makes the random fill repeatable. The loop checks only the range and that the
	// values are whole, because the sequence rand gives differs between C libraries.
	srand(7);
	cDiagMatrix R(50, true);
	for (uint32_t i = 0; i < 50; i++) {
		EXPECT_GE(R.get()[i], -500.0);
		EXPECT_LT(R.get()[i], 500.0);
		EXPECT_EQ(R.get()[i], std::floor(R.get()[i]));
	}
}

TEST(DiagonalMatrix, BorrowedValuesOutliveTheMatrix) {
	double* Ra = _sseVector(3);
	Ra[0] = 1, Ra[1] = 2, Ra[2] = 3;
	{
		// The third argument makes D a borrower: it works on Ra itself, not on a copy, and its
		// destructor leaves the buffer alone.
		cDiagMatrix D(3, Ra, true);
		EXPECT_TRUE(D.isBorrowed());
		EXPECT_EQ(D.get(), Ra);
	}
	// Reads the buffer after D is gone. Had the destructor released it, this read and the free
	// below would both touch freed memory.
	EXPECT_EQ(Ra[2], 3.0); // still ours
	free(Ra);
}

TEST(DiagonalMatrix, HandOverRules) {
	cDiagMatrix A = diagOf({1, 2, 3});
	// The copy constructor copies.
	cDiagMatrix B(A);
	EXPECT_NE(B.get(), A.get());
	// Writing through B and finding A unchanged shows that the values themselves are separate.
	// From here on B holds {9, 2, 3}.
	B.get()[0] = 9;
	EXPECT_EQ(A.get()[0], 1.0);
	// take moves and leaves the source a borrower: both die, the values are freed once.
	{
		// C becomes the owner and releases the values at the end of this block. A still points at
		// them, so A must not be read after it; the checks below go on with B.
		cDiagMatrix C;
		C.take(A);
		EXPECT_TRUE(A.isBorrowed());
		EXPECT_FALSE(C.isBorrowed());
		EXPECT_EQ(C.get(), A.get());
	}
	// set copies.
	cDiagMatrix E;
	E.set(B);
	EXPECT_NE(E.get(), B.get());
	EXPECT_EQ(valuesOf(E), (std::vector<double>{9, 2, 3}));
	// operator= adopts the values and leaves the source unchanged; that source
	// must then not release them, as a borrowed one does not.
	double* Ra = _sseVector(2);
	Ra[0] = 4, Ra[1] = 5;
	cDiagMatrix H;
	{
		cDiagMatrix G(2, Ra, true);
		// Ownership of Ra passes to H although G remains a borrower. The end of the block
		// therefore leaves the values alive, and the test has no free of its own for them.
		H = G;
		EXPECT_EQ(H.get(), Ra);
		EXPECT_TRUE(G.isBorrowed());
		EXPECT_FALSE(H.isBorrowed());
	}
	EXPECT_EQ(valuesOf(H), (std::vector<double>{4, 5}));
	// The take-form constructor.
	cDiagMatrix I(H, true);
	EXPECT_TRUE(H.isBorrowed());
	EXPECT_EQ(valuesOf(I), (std::vector<double>{4, 5}));
}

TEST(DiagonalMatrix, InitOverOwnValuesKeepsThem) {
	cDiagMatrix D = diagOf({1, 2});
	double*     Ra = D.get();
	// The matrix is handed the buffer it already owns. If init released its old values before
	// adopting the new pointer, D would be left with freed memory.
	D.init(2, Ra, false, false);
	EXPECT_EQ(D.get(), Ra);
	EXPECT_EQ(valuesOf(D), (std::vector<double>{1, 2}));
}

// ---------------------------------------------------------------------------
// Diagonal: slot operations
// ---------------------------------------------------------------------------

TEST(DiagonalMatrix, ScalarSlots) {
	cDiagMatrix D = diagOf({1, -2, 4});
	// Off-diagonal entries are zero, so the sum over the whole matrix equals the trace: 1 - 2 + 4
	// = 3.
	EXPECT_EQ(D.sum(), 3.0);
	EXPECT_EQ(D.tr(), 3.0);
	// The mean runs over all 3 x 3 entries, zeros included, hence 3 / 9 and not 3 / 3.
	EXPECT_DOUBLE_EQ(D.mean(), 3.0 / 9.0);
	EXPECT_EQ(valuesOf(D.diag()), (std::vector<double>{1, -2, 4}));
}

TEST(DiagonalMatrix, HeapSlotsWithConstants) {
	cDiagMatrix D = diagOf({1, -2, 4});
	struct {
		// The lambdas capture nothing and so convert to plain function pointers, which lets one
		// loop run every case.
		cDiagMatrix* (*H_op)(cDiagMatrix&);
		std::vector<double> Ra_want;
	} Xa_case[] = {
	    {[](cDiagMatrix& X) { return X - 1.0; }, {0, -3, 3}},
	    {[](cDiagMatrix& X) { return X + 1.0; }, {2, -1, 5}},
	    {[](cDiagMatrix& X) { return X * 3.0; }, {3, -6, 12}},
	    {[](cDiagMatrix& X) { return X.clone(); }, {1, -2, 4}},
	};
	// A constant is added to or subtracted from the diagonal slots alone, so the result stays
	// diagonal: X - 1.0 gives {0, -3, 3}. Each result is a new heap matrix that the caller
	// deletes.
	for (auto& X : Xa_case) {
		cDiagMatrix* R = X.H_op(D);
		EXPECT_EQ(R->kind(), MATRIX_DIAG);
		EXPECT_NE(R->get(), D.get());
		EXPECT_EQ(valuesOf(*R), X.Ra_want);
		delete R;
	}
	EXPECT_EQ(valuesOf(D), (std::vector<double>{1, -2, 4})); // unchanged
	cDiagMatrix  Q  = diagOf({4, 9});
	cDiagMatrix* Rt = Q.sqrt();
	EXPECT_EQ(valuesOf(*Rt), (std::vector<double>{2, 3}));
	delete Rt;
	// Unlike the operators above, addDiag changes D in place.
	D.addDiag(1.0);
	EXPECT_EQ(valuesOf(D), (std::vector<double>{2, -1, 5}));
}

TEST(DiagonalMatrix, InverseAndGeneralizedInverseOfAZero) {
	cDiagMatrix  D = diagOf({2, 0, -4});
	cDiagMatrix* R = D.inv();
	// The inverse is 1 / d per slot, so a zero becomes infinity without any refusal.
	EXPECT_EQ(valuesOf(*R), (std::vector<double>{0.5, Inf, -0.25}));
	delete R;
	// The generalized inverse keeps a zero as zero, and is returned by value, so there is nothing
	// to delete.
	EXPECT_EQ(valuesOf(D.ginv()), (std::vector<double>{0.5, 0, -0.25}));
}

TEST(DiagonalMatrix, RowSumsWithTotalAndFactor) {
	cDiagMatrix D = diagOf({1, 2, 3});
	// Starts at a value the sum cannot give, so the check below proves that sumR wrote it.
	double      R_total = -1;
	EXPECT_EQ(valuesOf(D.sumR(&R_total, 2.0)), (std::vector<double>{2, 4, 6}));
	// The factor scales the row sums but not the total: 1 + 2 + 3 = 6, not 12.
	EXPECT_EQ(R_total, 6.0);
	EXPECT_EQ(valuesOf(D.sumC()), (std::vector<double>{1, 2, 3}));
	EXPECT_EQ(valuesOf(D.sumR()), (std::vector<double>{1, 2, 3}));
}

TEST(DiagonalMatrix, VectorProduct) {
	cDiagMatrix D = diagOf({1, 2, 3});
	cVector     X(3.0, 3);
	EXPECT_EQ(valuesOf(D * X), (std::vector<double>{3, 6, 9}));
	cVector Y(1.0, 2);
	// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run.
	// The text is a regular expression matched against stderr, which is why the brackets are
	// escaped.
	EXPECT_EXIT(D * Y, ::testing::ExitedWithCode(1),
	            "Dimension error on \\[matrix-vector multiplication\\], source wants \\[3\\] but target have \\[2\\]");
}

TEST(DiagonalMatrix, EigenSortsLargestFirst) {
	cDiagMatrix D = diagOf({1, 3, 2});
	// Starts with the wrong shape and content on purpose: eigen has to resize V to 3 x 3 and
	// overwrite it.
	cStdMatrix  V(1, 1, 7.0);
	EXPECT_EQ(valuesOf(D.eigen(V)), (std::vector<double>{3, 2, 1}));
	ASSERT_EQ(V.row(), 3u);
	ASSERT_EQ(V.col(), 3u);
	// Row i of V is the eigenvector of the i-th largest value. The largest, 3, sits in slot 1 of
	// D, so row 0 is (0, 1, 0).
	const double Ra_want[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(V.getRowArray()[i][j], Ra_want[i][j]) << i << "," << j;
	EXPECT_EQ(valuesOf(D.eigen()), (std::vector<double>{3, 2, 1}));
	EXPECT_EQ(valuesOf(D), (std::vector<double>{1, 3, 2})); // the matrix keeps its order
}

TEST(DiagonalMatrix, MaskSubset) {
	cDiagMatrix  D = diagOf({1, 2, 3, 4});
	// A slot is kept when its byte equals the second argument. The byte 2 matches neither 1 nor 0,
	// so the value 4 is in neither subset.
	const char   Ba_mask[] = {1, 0, 1, 2};
	cDiagMatrix* R         = D.subset(Ba_mask, 1);
	EXPECT_EQ(valuesOf(*R), (std::vector<double>{1, 3}));
	delete R;
	R = D.subset(Ba_mask, 0);
	EXPECT_EQ(valuesOf(*R), (std::vector<double>{2}));
	delete R;
}

TEST(DiagonalMatrix, Refusals) {
	cDiagMatrix D = diagOf({1});
	EXPECT_EXIT(D.setR(nullptr), ::testing::ExitedWithCode(1), "feature \\[R support\\], which is not supported");
}

// ---------------------------------------------------------------------------
// Diagonal: named operations
// ---------------------------------------------------------------------------

TEST(DiagonalMatrix, DiagonalWithDiagonal) {
	cDiagMatrix D = diagOf({2, 3}), E = diagOf({1, 1}), F = diagOf({5, -1});
	// D E D, slot by slot: 2 * 1 * 2 = 4 and 3 * 1 * 3 = 9.
	EXPECT_EQ(valuesOf(D.DMD(E)), (std::vector<double>{4, 9}));
	EXPECT_EQ(valuesOf(D + F), (std::vector<double>{7, 2}));
	EXPECT_EQ(valuesOf(D * F), (std::vector<double>{10, -3}));
	cVector X(2.0, 2);
	// D F x in one pass: 2 * 5 * 2 = 20 and 3 * -1 * 2 = -6.
	EXPECT_EQ(valuesOf(D.DDV(F, X)), (std::vector<double>{20, -6}));
	// The compound operators work in place, so each check below builds on the one before it: {10,
	// -3}, then {15, -4}, then {16, -3}.
	D *= F;
	EXPECT_EQ(valuesOf(D), (std::vector<double>{10, -3}));
	D += F;
	EXPECT_EQ(valuesOf(D), (std::vector<double>{15, -4}));
	D += 1.0;
	EXPECT_EQ(valuesOf(D), (std::vector<double>{16, -3}));
	cDiagMatrix G = diagOf({1, 2, 3});
	EXPECT_EXIT(D * G, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(D.DMD(G), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(D *= G, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(DiagonalMatrix, DiagonalWithDense) {
	cDiagMatrix D = diagOf({2, -1});
	cStdMatrix  M = dense(2, 3, {1, 2, 3, 4, 5, 6});
	cStdMatrix  P = D * M;
	ASSERT_EQ(P.row(), 2u);
	ASSERT_EQ(P.col(), 3u);
	const double Ra_dm[] = {2, 4, 6, -4, -5, -6};
	// Row i of M is multiplied by d(i). The index k walks the 2 x 3 result by rows, with k / 3 the
	// row and k % 3 the column.
	for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(P.getRowArray()[k / 3][k % 3], Ra_dm[k]);
	// D M' needs n = c.
	cStdMatrix N = dense(3, 2, {1, 2, 3, 4, 5, 6});
	// N is passed as it is and read transposed: row 0 of the result is column 0 of N, (1, 3, 5),
	// times 2.
	cStdMatrix Q = D.Mt(N);
	ASSERT_EQ(Q.row(), 2u);
	ASSERT_EQ(Q.col(), 3u);
	const double Ra_dmt[] = {2, 6, 10, -2, -4, -6};
	for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(Q.getRowArray()[k / 3][k % 3], Ra_dmt[k]);
	EXPECT_EXIT(D * N, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(D.Mt(M), ::testing::ExitedWithCode(1), "Incorrect dimension");
	cStdMatrix Sq = dense(2, 2, {1, 2, 3, 4});
	// Only the diagonal of Sq counts, each entry weighted by d(i) squared, so the 2 and the 3 play
	// no part.
	EXPECT_EQ(D.trDMD(Sq), 4.0 * 1 + 1.0 * 4);
}

TEST(DiagonalMatrix, DiagonalWithSymmetric) {
	cDiagMatrix D = diagOf({2, -1, 3});
	cSymMatrix  S = sym3();
	// Stored row i is multiplied by d(i): the last row is 3 * (4, 5, 6).
	EXPECT_EQ(packedOf(D * S), (std::vector<double>{2, -2, -3, 12, 15, 18}));
	// D reaches the diagonal only; elsewhere the entry of S is just negated. The diagonal gives 2
	// - 1, -1 - 3 and 3 - 6.
	EXPECT_EQ(packedOf(D - S), (std::vector<double>{1, -2, -4, -4, -5, -3}));
	// Entry (i, j) is d(i) s(i, j) d(j), which stays symmetric: (2, 1) gives 3 * 5 * -1 = -15.
	EXPECT_EQ(packedOf(D.sseDSDt(S)), (std::vector<double>{4, -4, 3, 24, -15, 54}));
	double** Ra = sseDSDt(D.get(), 3, S.getRowArray(), 3);
	cSymMatrix T(Ra, 3);
	EXPECT_EQ(packedOf(T), (std::vector<double>{4, -4, 3, 24, -15, 54}));
	cDiagMatrix E = diagOf({1, 2});
	EXPECT_EXIT(E - S, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(E.sseDSDt(S), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(sseDSDt(E.get(), 2, S.getRowArray(), 3), ::testing::ExitedWithCode(1), "Dimension does not match");
}

TEST(DiagonalMatrix, Reductions) {
	cDiagMatrix D = diagOf({1, std::exp(2.0), -3});
	EXPECT_NEAR(D.logAbsDet(), 2.0 + std::log(3.0), 1e-15);
	// The product of the slots is negative, so its logarithm does not exist and logDet gives NaN,
	// where logAbsDet works on the absolute values.
	EXPECT_TRUE(std::isnan(D.logDet()));
	cDiagMatrix E = diagOf({std::exp(1.0), std::exp(0.5)});
	EXPECT_NEAR(E.logDet(), 1.5, 1e-15);
	EXPECT_EQ(D.ss(), 1 + std::exp(4.0) + 9);
	// NaN counts as nonzero, because it compares unequal to zero.
	EXPECT_EQ(diagOf({0, 1, NaN}).nnz(), 2u);
	EXPECT_EQ(diagOf({0, 0}).nnz(), 0u);
}

TEST(DiagonalMatrix, ShrinkSubsetKronecker) {
	cDiagMatrix D = diagOf({1, 3, 0});
	// Each slot becomes d / (d + k): with k = 1, 1 gives 1 / 2, 3 gives 3 / 4 and 0 stays 0.
	EXPECT_EQ(valuesOf(D.shrink(1.0)), (std::vector<double>{0.5, 0.75, 0}));
	std::vector<double> Ra = {1, 2};
	double*             Ra_v = _sseVector(2, Ra.data());
	// The free function applies the same rule in place, here with k = 2: 1 / 3 and 2 / 4.
	sseShrink(Ra_v, 2, 2.0);
	EXPECT_EQ(Ra_v[0], 1.0 / 3);
	EXPECT_EQ(Ra_v[1], 0.5);
	free(Ra_v);
	// The arguments are a first slot and a count, not a first and a last slot. Below, two slots
	// from slot 2 would end at slot 3, past the size of 3.
	EXPECT_EQ(valuesOf(D.subset(1u, 2u)), (std::vector<double>{3, 0}));
	EXPECT_EXIT(D.subset(2u, 2u), ::testing::ExitedWithCode(1), "SYSERR : Subset range \\(2~3\\) overflow \\(>3\\)");
	cIdtMatrix I(2);
	// With the diagonal matrix on the left each value is repeated in turn. The opposite order,
	// I.krnk(D), repeats the whole diagonal instead.
	EXPECT_EQ(valuesOf(diagOf({1, 2}).krnk(I)), (std::vector<double>{1, 1, 2, 2}));
}

// ---------------------------------------------------------------------------
// Identity
// ---------------------------------------------------------------------------

TEST(IdentityMatrix, ClosedFormSlots) {
	cIdtMatrix I(3);
	EXPECT_EQ(I.kind(), MATRIX_IDT);
	cIdtMatrix* Ih = new cIdtMatrix(3);
	EXPECT_EQ(Ih->kind(), MATRIX_IDT);
	delete Ih;
	EXPECT_TRUE(I.isSym());
	EXPECT_EQ(I.sum(), 3.0);
	EXPECT_EQ(I.tr(), 3.0);
	EXPECT_DOUBLE_EQ(I.mean(), 1.0 / 3);
	EXPECT_EQ(valuesOf(I.diag()), (std::vector<double>{1, 1, 1}));
	EXPECT_EQ(valuesOf(I.eigen()), (std::vector<double>{1, 1, 1}));
	cStdMatrix V(1, 1, 5.0);
	EXPECT_EQ(valuesOf(I.eigen(V)), (std::vector<double>{1, 1, 1}));
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(V.getRowArray()[i][j], i == j ? 1.0 : 0.0);
	// Inverse, copy and square root of an identity are all identities, each a new heap object that
	// the loop deletes.
	for (cIdtMatrix* X : {I.inv(), I.clone(), I.sqrt()}) {
		EXPECT_EQ(X->kind(), MATRIX_IDT);
		EXPECT_EQ(X->row(), 3u);
		delete X;
	}
	// V holds a 3 x 3 identity after eigen(V), and J takes its size from it.
	cIdtMatrix J(V);
	EXPECT_EQ(J.row(), 3u);
	J.init(5);
	EXPECT_EQ(J.col(), 5u);
	J = I;
	EXPECT_EQ(J.row(), 3u);
	I.rem();
	EXPECT_EQ(I.row(), 0u);
}

TEST(IdentityMatrix, ConstantArithmetic) {
	cIdtMatrix  I(3);
	// A constant reaches every entry here, the off-diagonal ones too, so the result is a full
	// symmetric matrix. This differs from cDiagMatrix, where the same operator changes only the
	// diagonal.
	cSymMatrix* S = I - 0.5;
	EXPECT_EQ(packedOf(*S), (std::vector<double>{0.5, -0.5, 0.5, -0.5, -0.5, 0.5}));
	delete S;
	S = I + 0.5;
	EXPECT_EQ(packedOf(*S), (std::vector<double>{1.5, 0.5, 1.5, 0.5, 0.5, 1.5}));
	delete S;
	// Multiplying keeps the off-diagonal zeros, so a diagonal matrix is enough for the result.
	cDiagMatrix* D = I * 4.0;
	EXPECT_EQ(D->kind(), MATRIX_DIAG);
	EXPECT_EQ(valuesOf(*D), (std::vector<double>{4, 4, 4}));
	delete D;
}

TEST(IdentityMatrix, RowSums) {
	cIdtMatrix I(3);
	double     R_total = 0;
	EXPECT_EQ(valuesOf(I.sumR(&R_total, 2.0)), (std::vector<double>{2, 2, 2}));
	// As for a diagonal matrix, the total leaves out the factor: 3, not 6.
	EXPECT_EQ(R_total, 3.0);
	EXPECT_EQ(valuesOf(I.sumC()), (std::vector<double>{1, 1, 1}));
}

TEST(IdentityMatrix, VectorProductCopies) {
	cIdtMatrix I(2);
	cVector    X(2);
	X.get()[0] = 3, X.get()[1] = -1;
	cVector Y = I * X;
	EXPECT_NE(Y.get(), X.get());
	EXPECT_EQ(valuesOf(Y), (std::vector<double>{3, -1}));
	cVector Z(1.0, 3);
	EXPECT_EXIT(I * Z, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(IdentityMatrix, SubsetCountsMaskBytes) {
	cIdtMatrix  I(3);
	const char  Ba_mask[] = {1, 0, 1};
	cIdtMatrix* R         = I.subset(Ba_mask, 1);
	// Two bytes equal 1, and the size is all that a smaller identity needs.
	EXPECT_EQ(R->row(), 2u);
	delete R;
}

TEST(IdentityMatrix, MaterializeBuildsOnce) {
	cIdtMatrix I(3);
	// No entries are stored until materialize builds them; a second call returns the same rows
	// instead of allocating again.
	EXPECT_EQ(I.getRowArray(), nullptr);
	double** Ra = I.materialize();
	ASSERT_NE(Ra, nullptr);
	EXPECT_EQ(I.getRowArray(), Ra);
	EXPECT_EQ(I.materialize(), Ra);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(Ra[i][j], i == j ? 1.0 : 0.0);
}

TEST(IdentityMatrix, MinusSymmetric) {
	cIdtMatrix I(3);
	cSymMatrix S = sym3();
	// Diagonal entries become 1 - s and the others -s: 1 - 3 = -2 in slot (1, 1).
	EXPECT_EQ(packedOf(I - S), (std::vector<double>{0, -2, -2, -4, -5, -5}));
	cIdtMatrix J(2);
	EXPECT_EXIT(J - S, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(IdentityMatrix, ProductsAndKronecker) {
	cIdtMatrix  I(2);
	cStdMatrix  M = dense(2, 3, {1, 2, 3, 4, 5, 6});
	cStdMatrix* P = I * M;
	EXPECT_NE(P->getRowArray(), M.getRowArray());
	for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(P->getRowArray()[k / 3][k % 3], (double)(k + 1));
	delete P;
	cDiagMatrix D = diagOf({1, 2});
	// The base reference selects the product for a general cMatrix, whose result has to keep the
	// operand's real kind.
	cMatrix&    X = D;
	cMatrix*    Q = I * X;
	EXPECT_EQ(Q->kind(), MATRIX_DIAG);
	delete Q;
	EXPECT_EQ(valuesOf(I.krnk(D)), (std::vector<double>{1, 2, 1, 2}));
	cStdMatrix N = dense(3, 2, {1, 2, 3, 4, 5, 6});
	EXPECT_EXIT(I * N, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(IdentityMatrix, FrobeniusDistance) {
	cIdtMatrix I(3);
	// The result is the sum of squared differences from the identity, with no square root taken.
	cStdMatrix M = dense(3, 3, {2, 1, 0, 0, 1, -1, 3, 0, 0});
	// (2-1)^2 + 1 + 0 + 0 + 0 + 1 + 9 + 0 + (0-1)^2
	EXPECT_EQ(I.compFrobenius(M), 13.0);
	// Only the lower triangle is listed, so each off-diagonal square has to count twice.
	cSymMatrix S = sym3();
	// 2 (2^2 + 4^2 + 5^2) + 0 + (3-1)^2 + (6-1)^2
	EXPECT_EQ(I.compFrobenius(S), 2.0 * 45 + 4 + 25);
	cStdMatrix R = dense(2, 3, {1, 2, 3, 4, 5, 6});
	EXPECT_EXIT(I.compFrobenius(R), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(IdentityMatrix, Refusals) {
	cIdtMatrix I(2);
	EXPECT_EXIT(I.addDiag(1.0), ::testing::ExitedWithCode(1), "This function is still not supported!");
	EXPECT_EXIT(I.setR(nullptr), ::testing::ExitedWithCode(1), "R functionality required");
}

// ---------------------------------------------------------------------------
// Symmetric matrix with diagonal and identity operands
// ---------------------------------------------------------------------------

TEST(SymmetricMatrixKinds, DiagonalAndIdentityOperands) {
	cSymMatrix  S = sym3();
	cDiagMatrix D = diagOf({1, -1, 2});
	cIdtMatrix  I(3);
	// Only the diagonal moves: 1 + 1, 3 - 1 and 6 + 2.
	EXPECT_EQ(packedOf(S + D), (std::vector<double>{2, 2, 2, 4, 5, 8}));
	EXPECT_EQ(packedOf(S - I), (std::vector<double>{0, 2, 2, 4, 5, 5}));
	EXPECT_EQ(packedOf(S), (std::vector<double>{1, 2, 3, 4, 5, 6})); // values, S unchanged
	cStdMatrix P = S * D;
	// Full S = ((1, 2, 4), (2, 3, 5), (4, 5, 6)), column j times d(j).
	const double Ra_want[3][3] = {{1, -2, 8}, {2, -3, 10}, {4, -5, 12}};
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(P.getRowArray()[i][j], Ra_want[i][j]);
	// Changes S itself, so this has to come after the checks that rely on the original values.
	S += I;
	EXPECT_EQ(packedOf(S), (std::vector<double>{2, 2, 4, 4, 5, 7}));
	cIdtMatrix  J(2);
	cDiagMatrix E = diagOf({1, 2});
	EXPECT_EXIT(S += J, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S + E, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S - J, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S * E, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

}  // namespace TESSIR_TEST_FILE
