// Dense-matrix operators: arithmetic with every kind, dense, symmetric,
// vector and scalar results, row access, and the composite operations
// (residual projector and least squares against R's lm).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dev/memmgr.h"
#include "frame/option.h"
#include "test_inverse_util.h"
#include "linalg/matrices/diag.h"
#include "linalg/matrices/idt.h"

namespace TESSIR_TEST_FILE {

namespace {

typedef std::vector<double> Vec;

// Row-major r x c values.
struct cRef {
	// Plain reference matrix for expected values, with cell (i, j) at a[i * c + j]. at() does no
	// bounds check, so a must hold r * c values.
	uint32_t r, c;
	Vec      a;
	double   at(uint32_t i, uint32_t j) const { return a[i * c + j]; }
};

// Fills the matrix cell by cell through its row pointers, so that building an operand does not
// depend on the operators under test.
cStdMatrix dense(const cRef& X) {
	cStdMatrix M(X.r, X.c);
	for (uint32_t i = 0; i < X.r; i++)
		for (uint32_t j = 0; j < X.c; j++) M.getRowArray()[i][j] = X.at(i, j);
	return M;
}

cRef ref(const cStdMatrix& M) {
	cRef X{M.row(), M.col(), {}};
	for (uint32_t i = 0; i < X.r; i++)
		for (uint32_t j = 0; j < X.c; j++) X.a.push_back(M.getRowArray()[i][j]);
	return X;
}

// Expands the symmetric matrix to its full square through symAt, so it can be compared with or
// multiplied by ordinary references.
cRef ref(const cSymMatrix& S) {
	cRef X{S.row(), S.row(), {}};
	for (uint32_t i = 0; i < X.r; i++)
		for (uint32_t j = 0; j < X.c; j++) X.a.push_back(inversion::symAt(S, i, j));
	return X;
}

// Textbook triple loop used as the independent answer. It expects A.c == B.r without checking, and
// the cells must start at 0 because the products accumulate in them.
cRef mul(const cRef& A, const cRef& B) {
	cRef C{A.r, B.c, Vec(A.r * B.c, 0.0)};
	for (uint32_t i = 0; i < A.r; i++)
		for (uint32_t j = 0; j < B.c; j++)
			for (uint32_t k = 0; k < A.c; k++) C.a[i * B.c + j] += A.at(i, k) * B.at(k, j);
	return C;
}

cRef tr(const cRef& A) {
	cRef T{A.c, A.r, Vec(A.a.size())};
	for (uint32_t i = 0; i < A.r; i++)
		for (uint32_t j = 0; j < A.c; j++) T.a[j * A.r + i] = A.at(i, j);
	return T;
}

cRef diagRef(const Vec& d) {
	cRef D{(uint32_t)d.size(), (uint32_t)d.size(), Vec(d.size() * d.size(), 0.0)};
	for (uint32_t i = 0; i < d.size(); i++) D.a[i * d.size() + i] = d[i];
	return D;
}

// A failed ASSERT returns from this helper only, not from the calling test. The shape checks come
// first so that the cell loop cannot run past the shorter array. R_tol is an absolute tolerance.
void expectNear(const cRef& X, const cRef& Y, double R_tol = 1e-12) {
	ASSERT_EQ(X.r, Y.r);
	ASSERT_EQ(X.c, Y.c);
	for (size_t k = 0; k < X.a.size(); k++) EXPECT_NEAR(X.a[k], Y.a[k], R_tol) << "cell " << k / X.c << "," << k % X.c;
}

Vec valuesOf(const cVector& X) { return Vec(X.get(), X.get() + X.size()); }

cDiagMatrix diagOf(const Vec& d) { return cDiagMatrix((uint32_t)d.size(), _sseVector(d.size(), d.data())); }

cVector vecOf(const Vec& v) { return cVector(_sseVector(v.size(), v.data()), (uint32_t)v.size()); }

// Fixed operands.
const cRef A23{2, 3, {1, -2, 3, 0.5, 4, -1}};
const cRef B23{2, 3, {2, 1, 0, -1, 3, 5}};
const cRef A33{3, 3, {2, -1, 0, 1, 3, 4, -2, 0.5, 1}};
const cRef A32{3, 2, {1, 2, -1, 0.5, 3, -3}};
// The rows of the triangle follow one another, so the full matrix has rows (4, 1, -2), (1, 3, 0.5)
// and (-2, 0.5, 5).
const Vec  S3{4, 1, 3, -2, 0.5, 5}; // packed lower triangle
// The negative entry matters: products weighted by D3 cannot be formed through real square roots
// of the weights.
const Vec  D3{2, -1, 0.5};

cSymMatrix sym3() { return cSymMatrix(S3.data(), 3); }

} // namespace

// ---------------------------------------------------------------------------
// In place
// ---------------------------------------------------------------------------

TEST(DenseMatrixOps, InPlaceWithDenseAndConstant) {
	cStdMatrix M = dense(A23);
	M += dense(B23);
	// X follows on plain values what M should hold after each step.
	cRef X = A23;
	for (size_t k = 0; k < 6; k++) X.a[k] += B23.a[k];
	expectNear(ref(M), X);
	M -= dense(B23);
	expectNear(ref(M), A23);
	M += 1.5;
	M -= 0.5;
	// Adding 1.5 and taking away 0.5 leaves a net shift of 1, and the later doubling acts on the
	// shifted values.
	for (size_t k = 0; k < 6; k++) X.a[k] = A23.a[k] + 1.0;
	expectNear(ref(M), X);
	M *= 2.0;
	for (size_t k = 0; k < 6; k++) X.a[k] *= 2.0;
	expectNear(ref(M), X);
}

TEST(DenseMatrixOps, InPlaceWithSymmetricAndDiagonal) {
	cStdMatrix M = dense(A33);
	cSymMatrix S = sym3();
	M += S;
	cRef X = A33, Sr = ref(S);
	for (size_t k = 0; k < 9; k++) X.a[k] += Sr.a[k];
	expectNear(ref(M), X);
	M -= S;
	expectNear(ref(M), A33);
	cDiagMatrix D = diagOf(D3);
	// The three steps amount to one addition of D, so both operators are exercised and an error in
	// either one shows in the final comparison.
	M += D;
	M -= D;
	M += D;
	X = A33;
	// In a 3 x 3 row-major array the diagonal cells are 0, 4 and 8, hence the step of 4.
	for (uint32_t i = 0; i < 3; i++) X.a[i * 4] += D3[i];
	expectNear(ref(M), X);
}

TEST(DenseMatrixOps, InPlaceProducts) {
	cStdMatrix M = dense(A23);
	// The product turns a 2 x 3 matrix into a 2 x 2 one, so the in-place form must also update the
	// dimensions that ref reads through row() and col().
	M *= dense(A32);
	expectNear(ref(M), mul(A23, A32));
	cStdMatrix N = dense(A23);
	N *= sym3();
	expectNear(ref(N), mul(A23, ref(sym3())));
	cStdMatrix Q = dense(A33);
	Q *= diagOf(D3);
	expectNear(ref(Q), mul(A33, diagRef(D3)));
}

TEST(DenseMatrixOps, DimensionChecksOfInPlaceForms) {
	cDiagMatrix D = diagOf(D3);
	cSymMatrix  S = sym3();
	// Lambdas without captures convert to plain function pointers, so the shared D and S are
	// passed in as arguments while each case builds its own M.
	struct {
		const char* S_what;
		void (*H)(cDiagMatrix&, cSymMatrix&);
	} Xa_case[] = {
	    {"+= dense", [](cDiagMatrix&, cSymMatrix&) { cStdMatrix M = dense(A23); M += dense(A32); }},
	    {"-= dense", [](cDiagMatrix&, cSymMatrix&) { cStdMatrix M = dense(A23); M -= dense(A32); }},
	    {"*= dense", [](cDiagMatrix&, cSymMatrix&) { cStdMatrix M = dense(A23); M *= dense(A23); }},
	    {"+= sym on 2x3", [](cDiagMatrix&, cSymMatrix& S) { cStdMatrix M = dense(A23); M += S; }},
	    {"-= diag on 2x3", [](cDiagMatrix& D, cSymMatrix&) { cStdMatrix M = dense(A23); M -= D; }},
	    {"*= sym on 3x2", [](cDiagMatrix&, cSymMatrix& S) { cStdMatrix M = dense(A32); M *= S; }},
	    // M D is defined for a 2 x 3 M, but the in-place form wants M square.
	    {"*= diag on 2x3", [](cDiagMatrix& D, cSymMatrix&) { cStdMatrix M = dense(A23); M *= D; }},
	};
	for (auto& X : Xa_case) EXPECT_EXIT(X.H(D, S), ::testing::ExitedWithCode(1), "Incorrect dimension") << X.S_what;
	cStdMatrix M = dense(A23);
	// The operator that returns a new matrix accepts the same 2 x 3 and 3 x 3 pair that the
	// in-place form refuses.
	expectNear(ref(M * D), mul(A23, diagRef(D3)));
}

TEST(DenseMatrixOps, OneMinusRowsAndColumns) {
	cStdMatrix M = dense(A33);
	// The copy has to be taken before the in-place call, otherwise the second comparison would see
	// the operation applied twice.
	cStdMatrix C = M.oneMinusCopy();
	M.oneMinus();
	cRef X = A33;
	// The result is the identity minus A33; k % 4 == 0 picks out the diagonal cells 0, 4 and 8.
	for (size_t k = 0; k < 9; k++) X.a[k] = (k % 4 == 0 ? 1.0 : 0.0) - A33.a[k];
	expectNear(ref(M), X);
	expectNear(ref(C), X);
	// The order of these calls decides the overlapping cells: (1, 2) is set to 7 and then
	// overwritten with -1, while (1, 0) is set to 7 and then raised to 7.5.
	M.setRow(1, 7.0);
	M.setCol(2, -1.0);
	M.addCol(0, 0.5);
	EXPECT_EQ(M.getRowArray()[1][1], 7.0);
	EXPECT_EQ(M.getRowArray()[1][2], -1.0);
	EXPECT_EQ(M.getRowArray()[0][2], -1.0);
	EXPECT_EQ(M.getRowArray()[1][0], 7.5);
	EXPECT_EQ(M.getRowArray()[2][0], X.at(2, 0) + 0.5);
	// Indices are zero-based, but the message reports them plus one, so index 3 appears as 4.
	EXPECT_EXIT(M.setRow(3, 0.0), ::testing::ExitedWithCode(1), "Row index\\[4\\] larger than its size\\[3\\] called");
	EXPECT_EXIT(M.setCol(3, 0.0), ::testing::ExitedWithCode(1), "Column index\\[4\\] larger than its size\\[3\\]");
	EXPECT_EXIT(M.addCol(5, 0.0), ::testing::ExitedWithCode(1), "Column index\\[6\\] larger than its size\\[3\\]");
	cStdMatrix N = dense(A23);
	EXPECT_EXIT(N.oneMinus(), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(DenseMatrixOps, StandardizeRows) {
	cStdMatrix M = dense(cRef{2, 3, {1, 2, 3, 10, 10, 16}});
	// The argument multiplies the standardized values. Row 1 has mean 2 and sd sqrt((1 + 0 + 1) /
	// 2) = 1, so it becomes (-1, 0, 1) times 2.
	M.standardizeR(2.0);
	// Row 2: mean 12, sd sqrt((4 + 4 + 16) / 2).
	double s = std::sqrt(12.0);
	expectNear(ref(M), cRef{2, 3, {-2, 0, 2, -4 / s, -4 / s, 8 / s}}, 1e-14);
}

// ---------------------------------------------------------------------------
// Dense results
// ---------------------------------------------------------------------------

TEST(DenseMatrixOps, DenseProducts) {
	cStdMatrix  M = dense(A23), N = dense(B23), P = dense(A32), Q = dense(A33);
	cSymMatrix  S = sym3();
	cDiagMatrix D = diagOf(D3);
	cRef        Mr = A23, Sr = ref(S), Dr = diagRef(D3);
	cRef        X = A23;
	for (size_t k = 0; k < 6; k++) X.a[k] -= B23.a[k];
	expectNear(ref(M - N), X);
	expectNear(ref(M * P), mul(Mr, A32));
	expectNear(ref(M * S), mul(Mr, Sr));
	expectNear(ref(M.Mt(N)), mul(Mr, tr(B23)));
	expectNear(ref(M.tM(N)), mul(tr(Mr), B23));
	expectNear(ref(P.tS(S)), mul(tr(A32), Sr));
	expectNear(ref(P.tD(D)), mul(tr(A32), Dr));
	expectNear(ref(M.MDMt(D, N)), mul(mul(Mr, Dr), tr(B23)));
	expectNear(ref(M.MSNt(S, Q)), mul(mul(Mr, Sr), tr(A33)));
	expectNear(ref(M.transpose()), tr(Mr));
	// transposed() returns a pointer that the caller has to delete, whereas transpose() above
	// returns a matrix by value.
	cStdMatrix* T = M.transposed();
	expectNear(ref(*T), tr(Mr));
	delete T;
	// Each entry breaks a dimension rule of one operation. The cast to void discards the result,
	// which is not reached when the dimension check ends the program.
	struct {
		const char* S_what;
		void (*H)();
	} Xa_bad[] = {
	    {"-", [] { (void)(dense(A23) - dense(A32)); }},
	    {"* dense", [] { (void)(dense(A23) * dense(A23)); }},
	    {"* sym", [] { (void)(dense(A32) * sym3()); }},
	    {"* diag", [] { (void)(dense(A32) * diagOf(D3)); }},
	    {"Mt", [] { (void)dense(A23).Mt(dense(A32)); }},
	    {"tM", [] { (void)dense(A23).tM(dense(A32)); }},
	    {"tS", [] { (void)dense(A23).tS(sym3()); }},
	    {"tD", [] { (void)dense(A23).tD(diagOf(D3)); }},
	    {"MSNt", [] { (void)dense(A23).MSNt(sym3(), dense(A32)); }},
	};
	for (auto& X : Xa_bad) EXPECT_EXIT(X.H(), ::testing::ExitedWithCode(1), "Incorrect dimension") << X.S_what;
}

namespace {

// A matrix of r x c cells from a simple formula, so that every shape differs.
cRef filled(uint32_t r, uint32_t c, double R_seed) {
	cRef X{r, c, Vec(r * c)};
	// The values are repeatable and change with the seed, so the factors of a product differ and
	// swapping them would be noticed.
	for (uint32_t k = 0; k < r * c; k++) X.a[k] = std::sin(R_seed + 1.7 * k) * (1.0 + k % 3);
	return X;
}

// Full square form of a packed lower triangle.
cRef symRef(const Vec& Ra_packed, uint32_t n) {
	cRef X{n, n, Vec(n * n)};
	// k walks through the packed values while each one is written to (i, j) and its mirror (j, i);
	// on the diagonal both are the same cell.
	for (uint32_t i = 0, k = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++, k++) X.a[i * n + j] = X.a[j * n + i] = Ra_packed[k];
	return X;
}

} // namespace

TEST(DenseMatrixOps, TripleProductsWithAnyRightFactor) {
	// The sizes vary independently, including a case of all ones and one with x = 1, so that a
	// mixed-up dimension does not go unnoticed as it could with square factors.
	struct Case {
		uint32_t r, c, x, n; // M r x c, X c x x, N n x x
	} Xa_case[] = {{2, 3, 4, 5}, {1, 1, 1, 1}, {3, 2, 2, 3}, {4, 5, 1, 2}, {3, 3, 3, 3}};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(std::to_string(X.r) + "x" + std::to_string(X.c) + " " + std::to_string(X.x) + " " +
		             std::to_string(X.n));
		cRef       Mr = filled(X.r, X.c, 0.3), Xr = filled(X.c, X.x, 1.1), Nr = filled(X.n, X.x, 2.9);
		// The result is M X N', of size r x n: the columns of M meet the rows of X, and the
		// columns of X meet the columns of N.
		cStdMatrix R  = dense(Mr).MXNt(dense(Xr), dense(Nr));
		expectNear(ref(R), mul(mul(Mr, Xr), tr(Nr)));

		// M S v as a column.
		Vec Ra_packed(X.c * (X.c + 1) / 2);
		// A packed triangle of order c has c(c + 1) / 2 values, for example 6 when c is 3.
		for (size_t k = 0; k < Ra_packed.size(); k++) Ra_packed[k] = std::cos(0.7 * k) * 2.0;
		cSymMatrix S(Ra_packed.data(), X.c);
		cRef       vr = filled(X.c, 1, 4.2);
		// MSv gives an r x 1 matrix and not a vector, so expectNear also checks that there is a
		// single column.
		cStdMatrix P  = dense(Mr).MSv(S, vecOf(vr.a));
		expectNear(ref(P), mul(mul(Mr, symRef(Ra_packed, X.c)), vr));
	}
	// The first call fails between M and X, whose inner sizes are 3 and 2; the second gets past
	// that pair and fails between X and N, with 2 and 3 columns.
	EXPECT_EXIT(dense(A23).MXNt(dense(A23), dense(A23)), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(dense(A23).MXNt(dense(A32), dense(A23)), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(dense(A23).MSv(sym3(), vecOf({1, 2})), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(dense(A32).MSv(sym3(), vecOf({1, 2, 3})), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(DenseMatrixOps, RowDivisionKroneckerBindAndAbsDiv) {
	cStdMatrix M = dense(A23);
	// Each row is divided by its own element of the vector, so the length must equal the row
	// count: row 1 divided by -0.5 gives (-1, -8, 2).
	expectNear(ref(M / vecOf({2, -0.5})), cRef{2, 3, {0.5, -1, 1.5, -1, -8, 2}});
	// The right factor is a column of 1 and 10, so each row of M is followed by ten times itself,
	// giving 4 rows and 3 columns.
	cStdMatrix K = M.krnk(dense(cRef{2, 1, {1, 10}}));
	ASSERT_EQ(K.row(), 4u);
	ASSERT_EQ(K.col(), 3u);
	expectNear(ref(K), cRef{4, 3, {1, -2, 3, 10, -20, 30, 0.5, 4, -1, 5, 40, -10}});
	expectNear(ref(M.cbind(dense(cRef{2, 1, {7, 8}}))), cRef{2, 4, {1, -2, 3, 7, 0.5, 4, -1, 8}});
	// Takes the absolute value and divides by the element for that column: |-2| / 2 = 1 and |-1| /
	// 4 = 0.25.
	expectNear(ref(M.absDivC(vecOf({1, 2, 4}))), cRef{2, 3, {1, 1, 0.75, 0.5, 2, 0.25}});
	EXPECT_EXIT(M / vecOf({1, 2, 3}), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(M.cbind(dense(A32)), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(M.absDivC(vecOf({1})), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(DenseMatrixOps, ColumnAndRowSubsets) {
	cStdMatrix M = dense(A33);
	// Columns come out in the order requested, not in ascending order.
	expectNear(ref(M.subset(std::vector<uint32_t>{2, 0})), cRef{3, 2, {0, 2, 4, 1, 1, -2}});
	// An index may be repeated, and its row is then repeated in the result.
	expectNear(ref(M.ssRow({2, 2, 0})), cRef{3, 3, {-2, 0.5, 1, -2, 0.5, 1, 2, -1, 0}});
	// The message gives the zero-based position in the list and then the offending value.
	EXPECT_EXIT(M.ssRow({0, 3}), ::testing::ExitedWithCode(1), "Index out of bounds from \\[1\\]th element \\[3 >= 3\\]");
	// Both ends of the range are included, so (1, 2) gives two rows. The view shares row pointers
	// with M, which is why the write to V below shows up in M; M has to outlive V.
	cStdMatrix V = M.subsetPtr(1, 2);
	EXPECT_EQ(V.mode(), STD_VIEW);
	ASSERT_EQ(V.row(), 2u);
	EXPECT_EQ(V.getRowArray()[0], M.getRowArray()[1]);
	V.getRowArray()[1][1] = 42;
	EXPECT_EQ(M.getRowArray()[2][1], 42.0);
	// The three bad ranges are a reversed one, one whose end is past the last row and one that
	// lies wholly outside.
	for (auto Na : {std::vector<uint32_t>{2, 1}, {0, 3}, {3, 3}})
		EXPECT_EXIT(M.subsetPtr(Na[0], Na[1]), ::testing::ExitedWithCode(1), "Invalid range requested");
}

// ---------------------------------------------------------------------------
// Symmetric results
// ---------------------------------------------------------------------------

TEST(DenseMatrixOps, SymmetricProducts) {
	cStdMatrix  M = dense(A23), Q = dense(A33);
	cSymMatrix  S = sym3();
	cDiagMatrix D = diagOf(D3);
	cRef        Mr = A23;
	expectNear(ref(M.MMt()), mul(Mr, tr(Mr)));
	expectNear(ref(M.MMt(S)), mul(mul(Mr, ref(S)), tr(Mr)));
	expectNear(ref(M.MMt(D)), mul(mul(Mr, diagRef(D3)), tr(Mr)));
	// Q is not symmetric: M Q M' is not either, and only its lower triangle is formed.
	cSymMatrix T3 = M.MMt(Q);
	cRef       W3 = mul(mul(Mr, A33), tr(Mr));
	for (uint32_t i = 0; i < 2; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(T3.getRowArray()[i][j], W3.at(i, j), 1e-12);
	// This form returns a pointer, which has to be deleted after the comparison.
	cSymMatrix* H = M.MDMt(vecOf(D3));
	expectNear(ref(*H), mul(mul(Mr, diagRef(D3)), tr(Mr)));
	delete H;
	expectNear(ref(M.MtM()), mul(tr(Mr), Mr));
	cRef X = mul(tr(Mr), Mr);
	for (double& x : X.a) x *= 3.0;
	// The argument scales the whole product, so the expected cells are three times those of M'M.
	expectNear(ref(M.MtM(3.0)), X);
	// M B' is not symmetric: only the lower triangle is formed.
	cSymMatrix T = M.sym_Mt(dense(B23));
	cRef       W = mul(Mr, tr(B23));
	for (uint32_t i = 0; i < 2; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(T.getRowArray()[i][j], W.at(i, j), 1e-13);
}

TEST(DenseMatrixOps, KindDispatchOfMMt) {
	cStdMatrix  M = dense(A23), Q = dense(A33);
	cSymMatrix  S = sym3();
	cIdtMatrix  I(3);
	cDiagMatrix D = diagOf(D3);
	cRef        Want = ref(M.MMt());
	// The cast selects the overload that takes the base class, which has to find the actual kind
	// at run time. The identity must give the plain M M'.
	expectNear(ref(M.MMt(static_cast<const cMatrix&>(I))), Want);
	expectNear(ref(M.MMt(static_cast<const cMatrix&>(S))), ref(M.MMt(S)));
	expectNear(ref(M.MMt(static_cast<const cMatrix&>(Q))), ref(M.MMt(Q)));
	// A diagonal matrix is refused through the base class, although the overload for cDiagMatrix
	// accepts the same D.
	EXPECT_EXIT(M.MMt(static_cast<const cMatrix&>(D)), ::testing::ExitedWithCode(1), "Incorrect matrix type");
	cIdtMatrix I2(2);
	EXPECT_EXIT(M.MMt(static_cast<const cMatrix&>(I2)), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(M.MMt(diagOf({1, 2})), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(M.MMt(dense(A32)), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(DenseMatrixOps, SymmetricProductKnownSymmetric) {
	// A B with A B symmetric: A = B' D B' ... here simply A = B' so A B = B'B.
	cStdMatrix B = dense(A32);
	cStdMatrix A = dense(tr(A32));
	// sym_Mp relies on the caller's knowledge that the product is symmetric, so the check reads
	// only the lower triangle of the result.
	cSymMatrix P = A.sym_Mp(B);
	cRef       W = mul(tr(A32), A32);
	for (uint32_t i = 0; i < 2; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(P.getRowArray()[i][j], W.at(i, j), 1e-13);
}

TEST(DenseMatrixOps, CovarianceLeavesOutMissingPairs) {
	cStdMatrix M = dense(cRef{2, 3, {1, 2, 3, 2, -9, 7}});
	cSymMatrix C = M.cov();
	// Pair (0, 1) over columns 0 and 2: x = (1, 3), y = (2, 7), n - 1 = 1.
	EXPECT_NEAR(C.getRowArray()[1][0], (1 - 2.0) * (2 - 4.5) + (3 - 2.0) * (7 - 4.5), 1e-13);
	// Row 0 is complete, so its variance uses all three columns, (1 + 0 + 1) / 2 = 1, although the
	// pair with row 1 leaves out the middle one.
	EXPECT_NEAR(C.getRowArray()[0][0], 1.0, 1e-13);
}

// ---------------------------------------------------------------------------
// Vector and scalar results
// ---------------------------------------------------------------------------

TEST(DenseMatrixOps, VectorProducts) {
	cStdMatrix  M = dense(A23);
	cSymMatrix  S = sym3();
	cDiagMatrix D = diagOf(D3);
	Vec         v{1, -1, 2};
	cRef        Vr{3, 1, v};
	// The comparison is exact. The operands are small sums of powers of two, so these products and
	// sums involve no rounding.
	EXPECT_EQ(valuesOf(M.MV(D, vecOf(v))), mul(mul(A23, diagRef(D3)), Vr).a);
	Vec W = mul(mul(A23, ref(S)), Vr).a;
	Vec G = valuesOf(M.MV(S, vecOf(v)));
	for (int i = 0; i < 2; i++) EXPECT_NEAR(G[i], W[i], 1e-13);
	EXPECT_EQ(valuesOf(M.tV(vecOf({2, -1}))), mul(tr(A23), cRef{2, 1, {2, -1}}).a);
	Vec p{2, -1};
	// The temporary vector behind get() lives until the end of the full expression, so the pointer
	// stays valid during the call.
	EXPECT_EQ(valuesOf(M.tV(vecOf(p).get(), 2)), valuesOf(M.tV(vecOf(p))));
	EXPECT_EXIT(M.MV(D, vecOf({1, 2})), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(M.MV(S, vecOf({1})), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(M.tV(vecOf(v)), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(DenseMatrixOps, RowAccess) {
	cStdMatrix M = dense(A33);
	// Negative indices count from the end: -1 is the last of the three rows, -3 the first, and -4
	// is out of range.
	EXPECT_EQ(valuesOf(M.r2v(-1)), (Vec{-2, 0.5, 1}));
	EXPECT_EQ(valuesOf(M.r2v(-3)), (Vec{2, -1, 0}));
	EXPECT_EQ(valuesOf(M.r2v(1)), (Vec{1, 3, 4}));
	EXPECT_EXIT(M.r2v(3), ::testing::ExitedWithCode(1), "Too large/small row index\\[3\\] requested");
	EXPECT_EXIT(M.r2v(-4), ::testing::ExitedWithCode(1), "Too large/small row index\\[-4\\] requested");
	EXPECT_EXIT(M.r2v_ptr(-4), ::testing::ExitedWithCode(1), "Too large/small row index\\[-4\\] requested");
	{
		// The inner block destroys the view before M is read again, so the check after it also
		// shows that the view did not release the row.
		cVector X = M.r2v_ptr(0);
		X.get()[1] = 9;
	}
	EXPECT_EQ(M.getRowArray()[0][1], 9.0); // changed through the view, row intact afterwards
	cVector Y = M.r2v(0);
	// r2v hands out a copy, so this write must leave M unchanged.
	Y.get()[0] = -5;
	EXPECT_EQ(M.getRowArray()[0][0], 2.0);
}

TEST(DenseMatrixOps, Reductions) {
	cStdMatrix M = dense(A23);
	EXPECT_EQ(valuesOf(M.ssR()), (Vec{14, 17.25}));
	EXPECT_EQ(valuesOf(M.meanR()), (Vec{2.0 / 3, 3.5 / 3}));
	double R_total = 0;
	// Sums absolute values by column and applies the factor: (0.5 + 1) * 2 = 3 for the first. The
	// total is taken after scaling, 3 + 12 + 8 = 23.
	EXPECT_EQ(valuesOf(M.asumC(&R_total, 2.0)), (Vec{3, 12, 8}));
	EXPECT_EQ(R_total, 23.0);
	EXPECT_EQ(valuesOf(dense(cRef{2, 2, {1, 2, 3, 4}}).vec()), (Vec{1, 3, 2, 4}));
	// Into the caller's array: the same column-major order, nothing written beyond.
	Vec Ra_out(7, -1.0);
	M.vec(Ra_out.data());
	EXPECT_EQ(Ra_out, (Vec{1, 0.5, -2, 4, 3, -1, -1}));
	EXPECT_EQ(valuesOf(M.vec()), Vec(Ra_out.begin(), Ra_out.begin() + 6));
	EXPECT_EQ(M.ss(), 31.25);
	// This is the plain sum of squared differences, 58.25, with no square root taken.
	EXPECT_EQ(M.compFrobenius(dense(B23)), 1 + 9 + 9 + 2.25 + 1 + 36);
	cRef P = mul(A33, A33);
	EXPECT_NEAR(dense(A33).trMM(), P.at(0, 0) + P.at(1, 1) + P.at(2, 2), 1e-13);
	EXPECT_EXIT(M.getR(), ::testing::ExitedWithCode(1), "USE_R is required");
}

TEST(DenseMatrixOps, QuadraticDiagonalsAndTraces) {
	cStdMatrix P = dense(A32);
	// Diagonal value, off-diagonal value and order: this builds the 3 x 3 identity.
	cSymMatrix I3(1.0, 0.0, 3);
	// With S the identity: column sums of squares and the sum of all squares.
	EXPECT_EQ(valuesOf(P.diagMtSM(I3)), (Vec{11, 13.25}));
	EXPECT_EQ(P.trMtSM(I3), 24.25);
	cSymMatrix S = sym3();
	cRef       Q = mul(mul(tr(A32), ref(S)), A32);
	Vec        G = valuesOf(P.diagMtSM(S));
	EXPECT_NEAR(G[0], Q.at(0, 0), 1e-13);
	EXPECT_NEAR(G[1], Q.at(1, 1), 1e-13);
	EXPECT_NEAR(P.trMtSM(S), Q.at(0, 0) + Q.at(1, 1), 1e-13);
	cStdMatrix M = dense(A23);
	cRef       T = mul(mul(A23, ref(S)), tr(A23));
	EXPECT_NEAR(M.trMSMt(S), T.at(0, 0) + T.at(1, 1), 1e-13);
	cRef U = mul(mul(A23, diagRef(D3)), tr(A23));
	// Row 0 gives 2*1 - 1*4 + 0.5*9 = 2.5 and row 1 gives -15, so a negative entry is a valid
	// result here.
	Vec  H = valuesOf(M.diagMDMt(diagOf(D3)));
	EXPECT_NEAR(H[0], U.at(0, 0), 1e-13);
	EXPECT_NEAR(H[1], U.at(1, 1), 1e-13);
	// M has 2 rows while S is of order 3, so M'SM is not defined.
	EXPECT_EXIT(M.diagMtSM(S), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

// ---------------------------------------------------------------------------
// Composite operations
// ---------------------------------------------------------------------------

class DenseMatrixComposite : public ::testing::Test {
protected:
	// OPT is shared by the whole program. Resetting it on both sides keeps settings from other
	// tests out and those of this test in.
	void SetUp() override { OPT.resetForTesting(); }
	void TearDown() override { OPT.resetForTesting(); }
};

TEST_F(DenseMatrixComposite, ResidualProjectorOfOnesIsTheCentringMatrix) {
	for (uint32_t c : {1u, 2u, 5u, 12u}) {
		// A single row of ones projects out the mean, leaving the identity minus 1/c in each cell.
		// For c = 2 that is 0.5 on the diagonal and -0.5 off it; for c = 1 it is 0.
		cStdMatrix One(1, c, 1.0);
		cSymMatrix P = One.residualProjector();
		ASSERT_EQ(P.row(), c);
		for (uint32_t i = 0; i < c; i++)
			for (uint32_t j = 0; j <= i; j++)
				EXPECT_NEAR(P.getRowArray()[i][j], (i == j ? 1.0 : 0.0) - 1.0 / c, 1e-15) << c;
	}
	// Read after all four sizes: computing these projectors must leave the option at 0.
	EXPECT_EQ(OPT.B_ginv, 0);
}

TEST_F(DenseMatrixComposite, AgainstR) {
	auto       X_tab = inversion::readTable("lm_ref.txt");
	// The table supplies bare row-major values, so the dimensions written here must match the
	// lengths stored in the file.
	cRef       X{10, 3, X_tab["X"]}, Y{10, 2, X_tab["Y"]};
	cRef       Coef{3, 2, X_tab["coef"]};
	cStdMatrix Mx = dense(X), My = dense(Y);
	// Form 1: observations in rows.
	expectNear(ref(Mx.leastSquares(My, 1)), Coef, 1e-12);
	// Other forms: covariates in rows.
	cStdMatrix Mxt = dense(tr(X));
	// The responses keep observations in rows even though the covariates are transposed, and the
	// coefficients must come out in the same 3 x 2 layout.
	expectNear(ref(Mxt.leastSquares(My, 0)), Coef, 1e-12);
	// The vector forms, one response at a time.
	Vec y0, c0;
	for (uint32_t i = 0; i < 10; i++) y0.push_back(Y.at(i, 0));
	for (uint32_t i = 0; i < 3; i++) c0.push_back(Coef.at(i, 0));
	for (int N_form : {1, 2}) {
		// Form 1 takes the covariates with observations in rows, form 2 with covariates in rows,
		// so the matrix has to be switched along with the form.
		Vec G = valuesOf((N_form == 1 ? Mx : Mxt).leastSquares(vecOf(y0), N_form));
		for (int i = 0; i < 3; i++) EXPECT_NEAR(G[i], c0[i], 1e-12) << N_form;
	}
	// The residual projector of the covariates in rows.
	cSymMatrix P = Mxt.residualProjector();
	cSymMatrix W = inversion::packed(X_tab["proj"], 10);
	for (uint32_t i = 0; i < 10; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(P.getRowArray()[i][j], W.getRowArray()[i][j], 1e-13);
	EXPECT_EXIT(Mx.leastSquares(dense(tr(Y)), 1), ::testing::ExitedWithCode(1), "Incorrect dimension");
	// c0 has three elements while Mxt has ten observations.
	EXPECT_EXIT(Mxt.leastSquares(vecOf(c0), 2), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST_F(DenseMatrixComposite, DenseInverseSlot) {
	// The leading 2 x 2 block is singular although the determinant is -1: after the first
	// elimination step the second pivot is 1 - 1 = 0, so an elimination without row exchanges
	// would fail here.
	cStdMatrix   M = dense(cRef{3, 3, {1, 1, 0, 1, 1, 1, 0, 1, 1}});
	cStdMatrix*  R = M.inv();
	expectNear(ref(*R), cRef{3, 3, {0, 1, -1, 1, -1, 1, -1, 1, 0}}, 1e-15);
	delete R;
	// Capturing has to start before inv() runs, because the singularity is reported on stderr and
	// not by an exit.
	testing::internal::CaptureStderr();
	cStdMatrix Z = dense(cRef{2, 2, {1, 2, 2, 4}});
	R            = Z.inv();
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("This matrix is singular"), std::string::npos);
	// A singular input still gives an allocated matrix of the same size, filled with zeros, which
	// the caller must delete.
	expectNear(ref(*R), cRef{2, 2, {0, 0, 0, 0}});
	delete R;
	EXPECT_EXIT(dense(A23).inv(), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

}  // namespace TESSIR_TEST_FILE
