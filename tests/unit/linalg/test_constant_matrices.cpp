// All-zero and all-ones matrices: what only these kinds have (the dense
// storage built on demand, the mask bytes of a subset, the closed forms where
// the dense kind has none) and every refusal.  The slots they share with the
// other kinds are checked in test_matrix_kind_slots.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "test_dense_grid.h"
#include "linalg/matrices/idt.h"
#include "linalg/matrices/zro.h"

namespace TESSIR_TEST_FILE {

using namespace grid;

namespace {

// Serves as an operand and as a start value for an output argument. NaN equals nothing, so a total
// that a method failed to write would not pass the comparison with 0.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// One matrix to build: B_ones picks the all-ones kind, otherwise the zero kind. The zero kind is
// built from r alone, so a zero shape must have c equal to r or the expected grid would have the
// wrong width.
struct cShape {
	bool     B_ones;
	uint32_t r, c;
};

// Orders 0 and 1 are the edge cases. The 2 x 3 shape exists for the ones kind alone, since a zero
// matrix takes a single order.
std::vector<cShape> shapes() {
	return {{false, 0, 0}, {false, 1, 1}, {false, 3, 3}, {true, 0, 0}, {true, 1, 1}, {true, 3, 3}, {true, 2, 3}};
}

std::string nameOf(const cShape& X) {
	return std::string(X.B_ones ? "ones " : "zero ") + std::to_string(X.r) + "x" + std::to_string(X.c);
}

std::unique_ptr<cMatrix> make(const cShape& X) {
	if (X.B_ones) return std::unique_ptr<cMatrix>(new cOneMatrix(X.r, X.c));
	return std::unique_ptr<cMatrix>(new cZroMatrix(X.r));
}

// The kind code picks the cast, and every code but MATRIX_ONE is taken for a cZroMatrix, so pass
// these two kinds only.
double** materialize(cMatrix& M) {
	if (M.kind() == MATRIX_ONE) return static_cast<cOneMatrix&>(M).materialize();
	return static_cast<cZroMatrix&>(M).materialize();
}

// The dense grid of a symmetric or dense heap result.
cGrid gridOf(const cMatrix* P) {
	// A symmetric result holds just its lower triangle, so it needs the overload that mirrors the
	// cells; any other kind is read as full dense rows.
	if (P->kind() == MATRIX_SYM) return of(*static_cast<const cSymMatrix*>(P));
	return of(*static_cast<const cStdMatrix*>(P));
}

// Compares exactly, without a tolerance. The size check returns from this helper before an element
// past the end is read, but the calling test goes on.
void expectSameValues(const Vec& Ra_got, const Vec& Ra_want, const char* S_what) {
	ASSERT_EQ(Ra_got.size(), Ra_want.size()) << S_what;
	for (size_t i = 0; i < Ra_want.size(); i++) EXPECT_EQ(Ra_got[i], Ra_want[i]) << S_what << " element " << i;
}

} // namespace

TEST(ConstantMatrix, DenseStorageBuiltOnDemandAndKept) {
	for (const cShape& X : shapes()) {
		SCOPED_TRACE(nameOf(X));
		std::unique_ptr<cMatrix> P_m = make(X);
		cMatrix&                 M   = *P_m;
		EXPECT_EQ(M.getRowArray(), nullptr);
		double** Ra = materialize(M);
		// Holds for the 0 x 0 shapes too: even an empty matrix gives a row array that is not null,
		// which tells "built" from "not built".
		ASSERT_NE(Ra, nullptr);
		EXPECT_EQ(M.getRowArray(), Ra);
		// A second request must give the same pointer; a rebuild would leave earlier callers with
		// a stale one.
		EXPECT_EQ(materialize(M), Ra);
		expectGrid(ofRows(Ra, X.r, X.c), cGrid(X.r, X.c, X.B_ones ? 1.0 : 0.0), 0, "materialised");
		M.rem();
		EXPECT_EQ(M.getRowArray(), nullptr);
	}
}

// Mask bytes are compared with the flag; a 2 is neither 1 nor 0.
TEST(ConstantMatrix, SubsetCountsTheMaskBytesEqualToTheFlag) {
	for (const cShape& X : shapes()) {
		// The 2 x 3 ones matrix is left out because subset refuses a matrix that is not square.
		if (X.r != X.c) continue;
		SCOPED_TRACE(nameOf(X));
		std::unique_ptr<cMatrix> P_m = make(X);
		std::vector<char>        Ba_mask(X.r);
		// Order 3 gives the bytes 0, 1, 2, so each flag matches one byte and each subset has order
		// 1. Order 1 has the byte 0 alone, so flags 1 and 2 give an empty matrix. The dense kind
		// differs: there any flag but 1 keeps the zero bytes.
		for (uint32_t i = 0; i < X.r; i++) Ba_mask[i] = (char)(i % 3);
		for (char C_flag : {(char)0, (char)1, (char)2}) {
			uint32_t N_want = 0;
			for (char C : Ba_mask) N_want += C == C_flag;
			std::unique_ptr<cMatrix> P_sub(P_m->subset(Ba_mask.data(), C_flag));
			EXPECT_EQ(P_sub->kind(), P_m->kind());
			EXPECT_EQ(P_sub->row(), N_want);
			EXPECT_EQ(P_sub->col(), N_want);
		}
	}
}

// The zero kind's difference keeps a NaN constant.
TEST(ConstantMatrix, ZeroMinusNaNIsNaN) {
	// 0 - NaN is NaN in every cell, so the result cannot be shortened to a zero matrix or to a
	// negated constant that loses the NaN.
	for (uint32_t n : {1u, 3u}) {
		cZroMatrix               Z(n);
		std::unique_ptr<cMatrix> P_nan(Z - NaN);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_TRUE(std::isnan(P_nan->getRowArray()[i][j])) << i << "," << j;
	}
}

TEST(ConstantMatrixCases, ZeroOfOrderThree) {
	cZroMatrix Z(3);
	EXPECT_EQ(Z.sum(), 0.0);
	EXPECT_EQ(Z.tr(), 0.0);
	EXPECT_EQ(Z.mean(), 0.0);
	// Starts as NaN so that the 0 expected below proves sumR wrote the total.
	double R_tot = NaN;
	expectSameValues(valuesOf(Z.sumR(&R_tot, 4.0)), Vec(3, 0.0), "sumR");
	EXPECT_EQ(R_tot, 0.0);
	// Starts with the wrong shape and filled with 7, so the 3 x 3 identity expected afterwards
	// shows that eigen both resizes and overwrites its receiver.
	cStdMatrix M_vecs(2, 5, 7.0);
	expectSameValues(valuesOf(Z.eigen(M_vecs)), Vec(3, 0.0), "eigenvalues");
	expectGrid(of(M_vecs), cGrid(3, 3, Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}), 0, "eigenvectors");
	expectSameValues(valuesOf(Z.eigen()), Vec(3, 0.0), "eigenvalues only");
	std::unique_ptr<cZroMatrix> P_root(Z.sqrt());
	EXPECT_EQ(P_root->kind(), MATRIX_ZRO);
	EXPECT_EQ(P_root->row(), 3u);
	const char Ba_mask[3] = {1, 0, 1};
	// Flag 1 keeps indices 0 and 2, giving order 2; flag 0 keeps index 1, giving order 1.
	EXPECT_EQ(std::unique_ptr<cZroMatrix>(Z.subset(Ba_mask, 1))->row(), 2u);
	EXPECT_EQ(std::unique_ptr<cZroMatrix>(Z.subset(Ba_mask, 0))->row(), 1u);
	EXPECT_EQ(std::unique_ptr<cZroMatrix>(Z * 5.0)->kind(), MATRIX_ZRO);
}

TEST(ConstantMatrixCases, OnesOfTwoByThree) {
	cOneMatrix J(2, 3);
	EXPECT_EQ(J.sum(), 6.0);
	EXPECT_EQ(J.mean(), 1.0);
	EXPECT_FALSE(J.isSym());
	double R_r = 0, R_c = 0;
	// Each of the 2 rows adds up 3 ones and each of the 3 columns adds up 2, so both totals are 6.
	expectSameValues(valuesOf(J.sumR(&R_r)), Vec{3, 3}, "sumR");
	expectSameValues(valuesOf(J.sumC(&R_c)), Vec{2, 2, 2}, "sumC");
	EXPECT_EQ(R_r, 6.0);
	EXPECT_EQ(R_c, 6.0);
	cVector X_v = vectorOf({1, 2, 3});
	// Each row of J adds up the whole vector: 1 + 2 + 3 = 6.
	expectSameValues(valuesOf(J * X_v), Vec{6, 6}, "J v");
	// Not square: the constant forms are dense 2 x 3 matrices.
	std::unique_ptr<cMatrix> P(J * 2.0);
	EXPECT_EQ(P->kind(), MATRIX_STD);
	expectGrid(gridOf(P.get()), cGrid(2, 3, 2.0), 0, "2 J");
}

TEST(ConstantMatrixCases, OnesOfOrderThreeTimesTwo) {
	cOneMatrix               J(3, 3);
	std::unique_ptr<cMatrix> P(J * 2.0);
	// A square J gives the symmetric kind here, while the 2 x 3 one above gives a dense matrix.
	// Callers have to look at the kind before they read the rows.
	EXPECT_EQ(P->kind(), MATRIX_SYM);
	expectGrid(gridOf(P.get()), cGrid(3, 3, 2.0), 0, "2 J");
	const char Ba_mask[3] = {1, 0, 1};
	std::unique_ptr<cOneMatrix> P_sub(J.subset(Ba_mask, 1));
	EXPECT_EQ(P_sub->row(), 2u);
	EXPECT_EQ(P_sub->col(), 2u);
	EXPECT_EQ(std::unique_ptr<cOneMatrix>(J.subset(Ba_mask, 0))->row(), 1u);
}

// J / sqrt(n) squared is J; the eigenvalues are n and n - 1 zeros, the
// vectors orthonormal columns, the first 1/sqrt(n) in every cell.
TEST(ConstantMatrixCases, OnesRootAndEigenPairs) {
	for (uint32_t n : {0u, 1u, 2u, 3u, 7u}) {
		SCOPED_TRACE(n);
		cOneMatrix                  J(n, n);
		cGrid                       G_j(n, n, 1.0);
		std::unique_ptr<cSymMatrix> P_root(J.sqrt());
		EXPECT_EQ(P_root->row(), n);
		cGrid G_root = of(*P_root);
		// For n = 3 each cell of the square is 3 * (1/sqrt(3))^2 = 1.
		expectGrid(mul(G_root, G_root), G_j, 1e-14, "root squared");

		cStdMatrix M_vecs;
		Vec        Ra_val = valuesOf(J.eigen(M_vecs));
		Vec        Ra_want(n, 0.0);
		// Order 0 has no first eigenvalue, so the vector stays empty. Order 3 gives {3, 0, 0},
		// with the one nonzero value in front.
		if (n) Ra_want[0] = n;
		expectSameValues(Ra_val, Ra_want, "eigenvalues");
		expectSameValues(valuesOf(J.eigen()), Ra_want, "eigenvalues only");
		cGrid V = of(M_vecs);
		ASSERT_EQ(V.r, n);
		ASSERT_EQ(V.c, n);
		// The sign is pinned as well: the first vector must be the positive one. At n = 0 the loop
		// does not run, so there is no division by zero.
		for (uint32_t i = 0; i < n; i++) EXPECT_NEAR(V.at(i, 0), 1.0 / std::sqrt((double)n), 1e-15);
		cGrid I(n, n);
		for (uint32_t i = 0; i < n; i++) I.at(i, i) = 1.0;
		expectGrid(mul(tr(V), V), I, 1e-14, "V'V");
		// Scales column j of V by eigenvalue j, so that the product with V' below is V L V'. Only
		// the first column counts: for n = 3 a cell is 3 * (1/sqrt(3)) * (1/sqrt(3)) = 1.
		cGrid G_lv(n, n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) G_lv.at(i, j) = V.at(i, j) * Ra_val[j];
		expectGrid(mul(G_lv, tr(V)), G_j, 1e-14, "V L V'");
	}
}

TEST(ConstantMatrixCases, ConstructionAndCopies) {
	cStdMatrix M(2, 4);
	// From a 2 x 4 source the zero kind takes the row count for both dimensions, while the ones
	// kind below keeps 2 x 4.
	cZroMatrix Z(M);
	EXPECT_EQ(Z.row(), 2u);
	EXPECT_EQ(Z.col(), 2u);
	cOneMatrix J(M);
	EXPECT_EQ(J.row(), 2u);
	EXPECT_EQ(J.col(), 4u);
	cZroMatrix Z0;
	cOneMatrix J0;
	EXPECT_EQ(Z0.row(), 0u);
	EXPECT_EQ(J0.col(), 0u);
	Z0.init(4);
	J0.init(1, 5);
	EXPECT_EQ(Z0.col(), 4u);
	EXPECT_EQ(J0.row(), 1u);
	EXPECT_EQ(J0.col(), 5u);

	// Copies carry the size only: the dense storage stays with its builder.
	double** Ra = J.materialize();
	cOneMatrix J2(J), J3;
	J3 = J;
	EXPECT_EQ(J2.getRowArray(), nullptr);
	EXPECT_EQ(J3.getRowArray(), nullptr);
	EXPECT_EQ(J3.col(), 4u);
	// The source keeps its storage, unlike the dense kind, whose copy takes over ownership of the
	// rows.
	EXPECT_EQ(J.getRowArray(), Ra);
	Z.materialize();
	cZroMatrix Z2(Z), Z3;
	Z3 = Z;
	EXPECT_EQ(Z2.getRowArray(), nullptr);
	EXPECT_EQ(Z3.row(), 2u);
	// A new size drops the storage built for the old one.
	J.init(3, 3);
	EXPECT_EQ(J.getRowArray(), nullptr);
	// Cell (2,2) lies outside the old 2 x 4 storage, so reading a 1 there shows a rebuild at the
	// new size.
	EXPECT_EQ(J.materialize()[2][2], 1.0);
}

TEST(ConstantMatrixCases, IdentityMinusIdentity) {
	cIdtMatrix I(4), I2(4), I3(3);
	cZroMatrix Z = I - I2;
	EXPECT_EQ(Z.kind(), MATRIX_ZRO);
	EXPECT_EQ(Z.row(), 4u);
	EXPECT_EQ(Z.sum(), 0.0);
	// EXPECT_EXIT runs the statement in a child process, so the halt does not end the test
	// program.
	EXPECT_EXIT(I - I3, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(ConstantMatrixCases, Refusals) {
	cZroMatrix Z(3);
	cOneMatrix J(3, 3), W(2, 3);
	cVector    X2(2u), X3(3u);
	cStdMatrix M_vecs;
	EXPECT_EXIT(Z.inv(), ::testing::ExitedWithCode(1), "An inversion of null matrix was attempted");
	EXPECT_EXIT(J.inv(), ::testing::ExitedWithCode(1), "An inversion of 1 matrix was attempted");
	for (cMatrix* P : std::vector<cMatrix*>{&Z, &J, &W}) {
		EXPECT_EXIT(P->addDiag(1.0), ::testing::ExitedWithCode(1), "This function is still not supported!");
		EXPECT_EXIT(P->setR(nullptr), ::testing::ExitedWithCode(1), "R functionality required");
		// All three have 3 columns, so a vector of 2 is refused, even for W, whose row count is 2.
		EXPECT_EXIT(*P * X2, ::testing::ExitedWithCode(1), "Incorrect dimension");
	}
	EXPECT_EXIT(W * X2, ::testing::ExitedWithCode(1), "Incorrect dimension");
	// Not square: what the dense kind refuses, the all-ones kind refuses.
	EXPECT_EXIT(W.tr(), ::testing::ExitedWithCode(1), "Cannot get trace of non-square matrix");
	EXPECT_EXIT(W.diag(), ::testing::ExitedWithCode(1), "Cannot get trace of non-square matrix");
	EXPECT_EXIT(W.eigen(M_vecs), ::testing::ExitedWithCode(1), "SYSERR: Non-square matrix eigen\\(\\) called");
	EXPECT_EXIT(W.eigen(), ::testing::ExitedWithCode(1), "SYSERR: Non-square matrix eigen\\(\\) called");
	EXPECT_EXIT(W.sqrt(), ::testing::ExitedWithCode(1), "Incorrect dimension");
	const char Ba_mask[2] = {1, 1};
	EXPECT_EXIT(W.subset(Ba_mask, 1), ::testing::ExitedWithCode(1), "Incorrect dimension");
	// Kinds without rows are refused where others would read them.
	cStdMatrix M(2, 3);
	// M has 3 columns and both arguments have order 3, so it is the kind that is refused and not
	// the shape. The casts choose the overload that takes a cMatrix.
	EXPECT_EXIT(M.MMt(static_cast<const cMatrix&>(Z)), ::testing::ExitedWithCode(1), "Incorrect matrix type");
	EXPECT_EXIT(M.MMt(static_cast<const cMatrix&>(J)), ::testing::ExitedWithCode(1), "Incorrect matrix type");
}

}  // namespace TESSIR_TEST_FILE
