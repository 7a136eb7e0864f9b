// Symmetric lower-triangle matrix: construction, hand-over, slot operations
// and arithmetic members, each against the full square it stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "test_kernel_util.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrices/idt.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

// Serves as the "no value given" argument in the constructors and in sumC. NaN compares unequal to
// everything, itself included, so NaN results are tested with std::isnan and not with ==.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Element (i, j) of the full matrix a triangle stands for.
double at(const cSymMatrix& S, uint32_t i, uint32_t j) {
	// Row i stores only columns 0 to i, so an index above the diagonal has to be mirrored: (0, 2)
	// reads [2][0]. Reading [0][2] directly would run past the single element of row 0.
	return i >= j ? S.getRowArray()[i][j] : S.getRowArray()[j][i];
}

cSymMatrix randSymMatrix(uint32_t n, uint64_t N_seed) {
	cOwned X = randSym(n, N_seed);
	return cSymMatrix(_sseSymMat(n, X.R), n);
}

// Builds a matrix from its lower rows, so {{1}, {2, 3}} stands for the square 1 2 / 2 3. Row i
// must list exactly i + 1 values; nothing here checks that, and a longer row would be written past
// its end.
cSymMatrix symOf(std::initializer_list<std::initializer_list<double>> Xa) {
	uint32_t n  = (uint32_t)Xa.size();
	double** Ra = _sseSymMat(n);
	uint32_t i  = 0;
	for (auto& X_row : Xa) {
		uint32_t j = 0;
		for (double x : X_row) Ra[i][j++] = x;
		i++;
	}
	return cSymMatrix(Ra, n);
}

// Checks every element of the full square of S against f(i, j).
void expectFull(const cSymMatrix& S, uint32_t n, std::function<long double(uint32_t, uint32_t)> f, double R_tol,
                const char* S_what) {
	// A failed ASSERT leaves this helper only, not the calling test, but it does keep at() below
	// from reading a triangle of the wrong order. With R_tol 0 the element check demands equality
	// after f is rounded to double.
	ASSERT_EQ(S.row(), n) << S_what;
	ASSERT_EQ(S.col(), n) << S_what;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++)
			EXPECT_NEAR(at(S, i, j), (double)f(i, j), R_tol) << S_what << " (" << i << "," << j << ")";
}

// ---------------------------------------------------------------------------
// Construction and hand-over
// ---------------------------------------------------------------------------

TEST(SymmetricMatrixBuild, Constructors) {
	cSymMatrix E;
	EXPECT_EQ(E.row(), 0u);
	EXPECT_EQ(E.getRowArray(), nullptr);
	EXPECT_EQ(E.kind(), MATRIX_SYM);
	cSymMatrix Z(3);
	expectFull(Z, 3, [](uint32_t, uint32_t) { return 0.0L; }, 0, "zero");
	cSymMatrix V(2.5, 3);
	expectFull(V, 3, [](uint32_t, uint32_t) { return 2.5L; }, 0, "value");
	cSymMatrix N(NaN, 3);
	expectFull(N, 3, [](uint32_t, uint32_t) { return 0.0L; }, 0, "NaN value gives zeros");
	cSymMatrix D(4.0, -1.0, 3);
	expectFull(D, 3, [](uint32_t i, uint32_t j) { return i == j ? 4.0L : -1.0L; }, 0, "diag/off");
	// Only the NaN off-diagonal value falls back to zero here; the diagonal value given beside it
	// is still used.
	cSymMatrix Dn(4.0, NaN, 2);
	expectFull(Dn, 2, [](uint32_t i, uint32_t j) { return i == j ? 4.0L : 0.0L; }, 0, "diag/NaN off");
	// The packed array is read row by row, 1 | 2 3 | 4 5 6, so element (i, j) with i >= j comes
	// from index i * (i + 1) / 2 + j. For (2, 0) that is index 3, the value 4, which (0, 2) must
	// mirror.
	double     Ra_packed[6] = {1, 2, 3, 4, 5, 6};
	cSymMatrix P(Ra_packed, 3);
	EXPECT_EQ(at(P, 0, 0), 1.0);
	EXPECT_EQ(at(P, 1, 0), 2.0);
	EXPECT_EQ(at(P, 1, 1), 3.0);
	EXPECT_EQ(at(P, 2, 0), 4.0);
	EXPECT_EQ(at(P, 0, 2), 4.0);
	EXPECT_EQ(at(P, 2, 2), 6.0);
	// The third argument marks a passed triangle as borrowed. With nullptr there is nothing to
	// borrow, so a zeroed triangle is allocated, and the object must own it or nobody would
	// release it.
	cSymMatrix Nt(nullptr, 2, true); // a triangle made here is owned
	EXPECT_FALSE(Nt.isBorrowed());
	EXPECT_EQ(Nt.sum(), 0.0);

	// Seeding twice with the same number replays the same rand() sequence. The six wanted values
	// (3 * 4 / 2 elements, each from -500 to 499) are drawn first, and the constructor must then
	// draw in row order of the lower triangle. An extra rand() call after the second srand would
	// shift all values that follow.
	srand(9);
	std::vector<int> Na_want;
	for (int k = 0; k < 6; k++) Na_want.push_back(rand() % 1000 - 500);
	srand(9);
	cSymMatrix R(3, true);
	for (uint32_t i = 0, k = 0; i < 3; i++)
		for (uint32_t j = 0; j <= i; j++, k++) EXPECT_EQ(R.getRowArray()[i][j], (double)Na_want[k]);
}

TEST(SymmetricMatrixOwnership, TakeCopyAssignSet) {
	// Copy construction moves the triangle; the source becomes borrowed.
	cSymMatrix* Xp_src = new cSymMatrix(symOf({{1}, {2, 3}}));
	// Kept before the hand-over, so that the pointer comparison below proves the very same
	// triangle moved and was not replaced by an equal copy.
	double**    Ra     = Xp_src->getRowArray();
	cSymMatrix  A(*Xp_src);
	EXPECT_TRUE(Xp_src->isBorrowed());
	EXPECT_FALSE(A.isBorrowed());
	delete Xp_src; // releases nothing
	EXPECT_EQ(A.getRowArray(), Ra);
	// The sum runs over the full square: the diagonal 1 and 3 once, the stored 2 twice, which
	// gives 8.
	EXPECT_EQ(A.sum(), 1 + 3 + 2 * 2.0);

	// take releases the receiver's own triangle and moves the other's.
	cSymMatrix* Xp_m = new cSymMatrix(symOf({{5}, {6, 7}, {8, 9, 10}}));
	cSymMatrix  B(4);
	cSymMatrix& R = B.take(*Xp_m);
	EXPECT_EQ(&R, &B);
	EXPECT_TRUE(Xp_m->isBorrowed());
	delete Xp_m;
	EXPECT_EQ(B.row(), 3u);
	EXPECT_EQ(at(B, 0, 2), 8.0);

	// operator= adopts a heap result that the caller then abandons.
	cSymMatrix* Xp_heap = B.clone();
	cSymMatrix  C(2);
	C = *Xp_heap;
	EXPECT_EQ(C.getRowArray(), Xp_heap->getRowArray());
	EXPECT_FALSE(C.isBorrowed());
	EXPECT_FALSE(Xp_heap->isBorrowed()); // unchanged
	// After the assignment C and the heap object point to the same triangle and neither is marked
	// as borrowed. Dropping the pointer here leaves C as the sole owner; deleting the heap object
	// without this step would release the triangle a second time.
	Xp_heap->__init(nullptr, 0, 0, true);
	delete Xp_heap;
	EXPECT_EQ(C.sum(), B.sum());

	// set copies.
	cSymMatrix D;
	D.set(C);
	EXPECT_NE(D.getRowArray(), C.getRowArray());
	EXPECT_EQ(D.sum(), C.sum());

	// Self hand-over keeps the triangle.
	D.take(D);
	D = D;
	D.set(D);
	EXPECT_EQ(D.sum(), C.sum());

	D.rem();
	EXPECT_EQ(D.getRowArray(), nullptr);
	EXPECT_EQ(D.row(), 0u);
}

TEST(SymmetricMatrixOwnership, BorrowedTrianglesAreNeverReleased) {
	double** Ra = _sseSymMat(2);
	Ra[0][0] = 1, Ra[1][0] = 2, Ra[1][1] = 3;
	{
		// The inner block makes the destructors of B, C and D run before Ra is read again. All
		// three have pointed at Ra, so a release by one of them would make the later read and the
		// single deallocMatrix invalid.
		cSymMatrix B(Ra, 2, true);
		EXPECT_TRUE(B.isBorrowed());
		cSymMatrix C(B); // the copy of a borrower borrows
		EXPECT_TRUE(C.isBorrowed());
		cSymMatrix D;
		D.take(C);
		EXPECT_TRUE(D.isBorrowed());
		EXPECT_EQ(D.tr(), 4.0);
		B.init(3); // re-initialising a borrower leaves the triangle alone
		EXPECT_FALSE(B.isBorrowed());
	}
	EXPECT_EQ(Ra[1][1], 3.0);
	deallocMatrix(Ra, 2, true);
}

TEST(SymmetricMatrixOwnership, ValueResultsOwnTheirStorage) {
	cSymMatrix A = randSymMatrix(4, 1), B = randSymMatrix(4, 2);
	// The returned object is the only one that knows the new storage, so it has to be the owner;
	// marked as borrowed, the storage would never be released.
	cSymMatrix C = A - B;
	EXPECT_FALSE(C.isBorrowed());
	cStdMatrix P = A * B;
	EXPECT_EQ(P.mode(), STD_OWN);
	cVector v = A.diag();
	EXPECT_TRUE(v.isOwner());
}

// ---------------------------------------------------------------------------
// Slot operations
// ---------------------------------------------------------------------------

TEST(SymmetricMatrixSlots, ReductionsOfTheFullSquare) {
	for (uint32_t n : {1u, 2u, 3u, 5u, 8u}) {
		cSymMatrix S = randSymMatrix(n, 10 + n);
		// Reference values are summed over the full square in long double. The sum of absolute
		// values, a, sets the tolerance, because rounding errors follow the size of the terms and
		// not the sum s, which may nearly cancel out.
		long double s = 0, a = 0, t = 0;
		std::vector<long double> Ra_row(n, 0.0L);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) s += at(S, i, j), a += std::fabs(at(S, i, j)), Ra_row[i] += at(S, i, j);
		for (uint32_t i = 0; i < n; i++) t += at(S, i, i);
		double R_tol = 8.0 * (n * n + 2) * DBL_EPSILON * (double)a;
		EXPECT_NEAR(S.sum(), (double)s, R_tol);
		EXPECT_NEAR(S.mean(), (double)(s / (n * n)), R_tol);
		EXPECT_NEAR(S.tr(), (double)t, R_tol);
		double  R_total = 0;
		// Rf is initialised after R and overwrites R_total, so the check below sees the total
		// written by the call with factor 3.0. For C, a null total is accepted and a NaN factor
		// means no scaling, hence the bitwise match with R.
		cVector R = S.sumR(&R_total), Rf = S.sumR(&R_total, 3.0), C = S.sumC(nullptr, NaN);
		EXPECT_NEAR(R_total, (double)s, R_tol); // the total is never scaled
		cVector M = S.meanR();
		for (uint32_t i = 0; i < n; i++) {
			EXPECT_NEAR(R.get()[i], (double)Ra_row[i], R_tol);
			EXPECT_TRUE(sameBits(Rf.get()[i], R.get()[i] * 3.0));
			EXPECT_TRUE(sameBits(C.get()[i], R.get()[i]));
			EXPECT_NEAR(M.get()[i], (double)(Ra_row[i] / n), R_tol);
		}
		cVector D = S.diag(), Di = S.diagInv();
		for (uint32_t i = 0; i < n; i++) {
			EXPECT_EQ(D.get()[i], at(S, i, i));
			EXPECT_EQ(Di.get()[i], 1.0 / at(S, i, i));
		}
		long double q = 0;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) q += (long double)at(S, i, j) * at(S, i, j);
		// Squares cannot cancel each other, so q itself can scale the tolerance and no separate
		// sum of magnitudes is needed.
		EXPECT_NEAR(S.ss(), (double)q, 8.0 * (n * n + 2) * DBL_EPSILON * (double)q);
		EXPECT_EQ(cSymMatrix::ss(S.getRowArray(), n), S.ss());
	}
	cSymMatrix E;
	EXPECT_EQ(E.sum(), 0.0);
	EXPECT_EQ(E.tr(), 0.0);
	// An empty matrix has sum and trace 0 but no mean, which is reported as NaN and not as 0.
	EXPECT_TRUE(std::isnan(E.mean()));
	// Starting from -1 shows that sumR writes the total even when there are no rows; with 0 as the
	// start value an untouched total would pass as well.
	double R_total = -1;
	EXPECT_EQ(E.sumR(&R_total).size(), 0u);
	EXPECT_EQ(R_total, 0.0);
}

TEST(SymmetricMatrixSlots, ConstantArithmeticAndAddDiag) {
	cSymMatrix S = randSymMatrix(5, 20);
	// Operators with a constant return a new heap matrix that the caller must delete, unlike A + B
	// and A - B, which return by value. The unique_ptrs take over that duty.
	std::unique_ptr<cSymMatrix> Xp_m(S - 1.5), Xp_p(S + 2.0), Xp_t(S * -3.0), Xp_c(S.clone());
	expectFull(*Xp_m, 5, [&](uint32_t i, uint32_t j) { return at(S, i, j) - 1.5; }, 0, "minus");
	expectFull(*Xp_p, 5, [&](uint32_t i, uint32_t j) { return at(S, i, j) + 2.0; }, 0, "plus");
	expectFull(*Xp_t, 5, [&](uint32_t i, uint32_t j) { return at(S, i, j) * -3.0; }, 0, "times");
	EXPECT_NE(Xp_c->getRowArray(), S.getRowArray());
	expectFull(*Xp_c, 5, [&](uint32_t i, uint32_t j) { return at(S, i, j); }, 0, "clone");
	cSymMatrix& R = Xp_c->addDiag(10.0);
	// addDiag changes the matrix in place and returns a reference to it, so its result must not be
	// deleted as a separate object.
	EXPECT_EQ(&R, Xp_c.get());
	expectFull(*Xp_c, 5, [&](uint32_t i, uint32_t j) { return at(S, i, j) + (i == j ? 10.0 : 0.0); }, 0, "addDiag");
}

TEST(SymmetricMatrixSlots, TimesVector) {
	for (uint32_t n : {1u, 2u, 3u, 6u, 9u}) {
		cSymMatrix S = randSymMatrix(n, 30 + n);
		cOwnedVec  v = randVec(n, 40 + n);
		cVector    V(v.P, n, true);
		cVector    R = S * V;
		ASSERT_EQ(R.size(), n);
		for (uint32_t i = 0; i < n; i++) {
			long double s = 0, a = 0;
			for (uint32_t j = 0; j < n; j++) s += at(S, i, j) * v[j], a += std::fabs(at(S, i, j) * v[j]);
			// The bound is set per row from the absolute products of that row. DBL_MIN keeps it
			// above zero should all the products be zero.
			EXPECT_LE(std::fabs((long double)R.get()[i] - s), 4.0L * (n + 2) * DBL_EPSILON * a + DBL_MIN);
		}
	}
	cSymMatrix S(3);
	cVector    W(4);
	// EXPECT_EXIT runs the statement in a child process, so the exit on a mismatch, here order 3
	// against length 4, does not end the test run.
	EXPECT_EXIT(S * W, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(SymmetricMatrixSlots, Subset) {
	cSymMatrix S = symOf({{1}, {2, 3}, {4, 5, 6}, {7, 8, 9, 10}});
	const char Ba_mask[4] = {1, 0, 3, 0};
	// Flag 1 keeps the indices whose mask byte is non-zero, so the byte 3 counts as set just like
	// 1. Flags 0 and 2 both keep the zero bytes.
	std::unique_ptr<cSymMatrix> Xp_1(S.subset(Ba_mask, 1)), Xp_0(S.subset(Ba_mask, 0)), Xp_2(S.subset(Ba_mask, 2));
	ASSERT_EQ(Xp_1->row(), 2u); // indices 0 and 2
	EXPECT_EQ(at(*Xp_1, 0, 0), 1.0);
	// Kept rows and columns close up: indices 0 and 2 become 0 and 1, so (1, 0) of the subset is
	// (2, 0) of S, the value 4.
	EXPECT_EQ(at(*Xp_1, 1, 0), 4.0);
	EXPECT_EQ(at(*Xp_1, 1, 1), 6.0);
	ASSERT_EQ(Xp_0->row(), 2u); // indices 1 and 3
	EXPECT_EQ(at(*Xp_0, 0, 0), 3.0);
	EXPECT_EQ(at(*Xp_0, 1, 0), 8.0);
	EXPECT_EQ(at(*Xp_0, 1, 1), 10.0);
	EXPECT_EQ(Xp_2->row(), 2u); // any other flag keeps the zero bytes
	EXPECT_EQ(at(*Xp_2, 1, 0), 8.0);
	const char Ba_none[4] = {0, 0, 0, 0};
	// An empty selection still returns an object, of order 0, which has to be released like any
	// other.
	std::unique_ptr<cSymMatrix> Xp_e(S.subset(Ba_none, 1));
	EXPECT_EQ(Xp_e->row(), 0u);
}

TEST(SymmetricMatrixSlots, RefusedSlotsHalt) {
	cSymMatrix S = symOf({{2}, {1, 2}});
	cStdMatrix V;
	cVector    l(2);
	EXPECT_EXIT(S.setR(nullptr), ::testing::ExitedWithCode(1), "USE_R is required");
	EXPECT_EXIT(S.sqrtEV(V, l, 3), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

// ---------------------------------------------------------------------------
// Arithmetic members
// ---------------------------------------------------------------------------

TEST(SymmetricMatrixArith, InPlaceAndValueForms) {
	const uint32_t n = 5;
	cSymMatrix     A = randSymMatrix(n, 50), B = randSymMatrix(n, 51);
	auto           a = [&](uint32_t i, uint32_t j) { return (long double)at(A, i, j); };
	auto           b = [&](uint32_t i, uint32_t j) { return (long double)at(B, i, j); };
	// One arithmetic form under test: H_op produces the result and H_want gives the expected
	// element in long double. Both capture by reference, so A and B must outlive the loop over the
	// cases.
	struct Case {
		const char*                                 S_name;
		std::function<cSymMatrix()>                 H_op;
		std::function<long double(uint32_t, uint32_t)> H_want;
	};
	// Uses set because copy construction, cSymMatrix C(A), would move the triangle out of A, and A
	// is the input of every later case.
	auto H_copy = [&]() { cSymMatrix C; C.set(A); return C; };
	// The oneMinus forms compute the identity minus a multiple of the matrix, not one minus each
	// element. With factor 0.3 a diagonal element 2 becomes 1 - 0.6 = 0.4, while an off-diagonal 2
	// becomes -0.6.
	std::vector<Case> Xa_case = {
	    {"*=", [&] { cSymMatrix C = H_copy(); C *= 2.5; return C; }, [&](uint32_t i, uint32_t j) { return a(i, j) * 2.5L; }},
	    {"/=", [&] { cSymMatrix C = H_copy(); C /= 4.0; return C; }, [&](uint32_t i, uint32_t j) { return a(i, j) / 4.0L; }},
	    {"-= c", [&] { cSymMatrix C = H_copy(); C -= 1.5; return C; }, [&](uint32_t i, uint32_t j) { return a(i, j) - 1.5L; }},
	    {"+= c", [&] { cSymMatrix C = H_copy(); C += 1.5; return C; }, [&](uint32_t i, uint32_t j) { return a(i, j) + 1.5L; }},
	    {"+= T", [&] { cSymMatrix C = H_copy(); C += B; return C; }, [&](uint32_t i, uint32_t j) { return a(i, j) + b(i, j); }},
	    {"-= T", [&] { cSymMatrix C = H_copy(); C -= B; return C; }, [&](uint32_t i, uint32_t j) { return a(i, j) - b(i, j); }},
	    {"+", [&] { return A + B; }, [&](uint32_t i, uint32_t j) { return a(i, j) + b(i, j); }},
	    {"-", [&] { return A - B; }, [&](uint32_t i, uint32_t j) { return a(i, j) - b(i, j); }},
	    {"setDiag", [&] { cSymMatrix C = H_copy(); C.setDiag(7.0); return C; },
	     [&](uint32_t i, uint32_t j) { return i == j ? 7.0L : a(i, j); }},
	    {"oneMinus", [&] { cSymMatrix C = H_copy(); C.oneMinus(); return C; },
	     [&](uint32_t i, uint32_t j) { return (i == j ? 1.0L : 0.0L) - a(i, j); }},
	    {"oneMinus(1)", [&] { return A.oneMinus(1.0); }, [&](uint32_t i, uint32_t j) { return (i == j ? 1.0L : 0.0L) - a(i, j); }},
	    {"oneMinus(x)", [&] { return A.oneMinus(0.3); },
	     [&](uint32_t i, uint32_t j) { return (i == j ? 1.0L : 0.0L) - 0.3L * a(i, j); }},
	    {"negate", [&] { cSymMatrix C = H_copy(); cSymMatrix& R = C.negate(); EXPECT_EQ(&R, &C); return C; },
	     [&](uint32_t i, uint32_t j) { return -a(i, j); }},
	};
	for (const Case& X : Xa_case) {
		cSymMatrix R = X.H_op();
		expectFull(R, n, X.H_want, 1e-12, X.S_name);
	}
	// The operands are unchanged by the value forms.
	cSymMatrix A0;
	// This has to be a real copy. If A0 shared its triangle with A, the comparison below would
	// hold A against itself and could not notice a change.
	A0.set(A);
	cSymMatrix T = A + B, U = A - B, W = A.oneMinus(0.5);
	expectFull(A, n, [&](uint32_t i, uint32_t j) { return (long double)at(A0, i, j); }, 0, "unchanged");
	// Division by zero multiplies by infinity.
	cSymMatrix Z = symOf({{1}, {-1, 0}});
	Z /= 0.0;
	EXPECT_EQ(at(Z, 0, 0), INFINITY);
	EXPECT_EQ(at(Z, 1, 0), -INFINITY);
	// Zero times infinity is NaN, so a zero element does not stay zero.
	EXPECT_TRUE(std::isnan(at(Z, 1, 1)));
}

TEST(SymmetricMatrixArith, ProductsWithDenseAndSymmetric) {
	const uint32_t n = 5, c = 3;
	cSymMatrix     S = randSymMatrix(n, 60), T = randSymMatrix(n, 61);
	cOwned         Mr = randDense(n, c, 62), Nr = randDense(c, n, 63), Qr = randDense(n, n, 64);
	cStdMatrix     M(n, c, _sseMatrix(n, c, Mr.R)), N(c, n, _sseMatrix(c, n, Nr.R)), Q(n, n, _sseMatrix(n, n, Qr.R));
	cRef           Rs = refSym(S.getRowArray(), n), Rt = refSym(T.getRowArray(), n);
	cRef           Rm = refDense(Mr.R, n, c), Rn = refDense(Nr.R, c, n), Rq = refDense(Qr.R, n, n);

	cStdMatrix SM = S * M;
	ASSERT_EQ(SM.row(), n);
	ASSERT_EQ(SM.col(), c);
	expectNear(SM.getRowArray(), refMul(Rs, Rm), n, false, "S*M");
	// Mt multiplies by the transposed argument: N is 3 x 5, so the inner size that must match is
	// its column count, and the result is 5 x 3.
	cStdMatrix SNt = S.Mt(N);
	ASSERT_EQ(SNt.col(), c);
	expectNear(SNt.getRowArray(), refMul(Rs, refT(Rn)), n, false, "S*N'");
	cStdMatrix ST = S * T;
	expectNear(ST.getRowArray(), refMul(Rs, Rt), n, false, "S*T");
	cSymMatrix SS = S.SS();
	expectNear(SS.getRowArray(), refMul(Rs, Rs), n, true, "S*S");
	cSymMatrix STS = S.STS(T);
	// Rounding builds up over two chained products, so the allowance is 2 * n * n = 50 here where
	// a single product gets n = 5.
	expectNear(STS.getRowArray(), refMul(refMul(Rs, Rt), Rs), 2 * n * n, true, "S*T*S");
	cStdMatrix SmQ = S - Q;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) EXPECT_EQ(SmQ.getRowArray()[i][j], at(S, i, j) - Qr.R[i][j]);
	cSymMatrix LtL = S.LtL();
	// Rl holds the stored triangle L alone and not the mirrored square, since LtL multiplies the
	// triangular factor with itself. V takes the values and A their magnitudes.
	cRef       Rl(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) Rl.V(i, j) = S.getRowArray()[i][j], Rl.A(i, j) = std::fabs(Rl.V(i, j));
	expectNear(LtL.getRowArray(), refMul(refT(Rl), Rl), n, true, "L'L");
	// The trace of S * T needs only the diagonal of the reference product; the matching magnitudes
	// in A scale the tolerance.
	long double R_tr = 0, R_abs = 0;
	cRef        Rst = refMul(Rs, Rt);
	for (uint32_t i = 0; i < n; i++) R_tr += Rst.V(i, i), R_abs += Rst.A(i, i);
	EXPECT_NEAR(S.trSS(T), (double)R_tr, 8.0 * (n * n + 2) * DBL_EPSILON * (double)R_abs);

	cSymMatrix T4(4);
	cStdMatrix M4(4, 3), R35(3, 5), Q43(4, 3);
	EXPECT_EXIT(S * M4, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S * T4, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S + T4, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S - T4, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S += T4, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S -= T4, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S.Mt(M4), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S.STS(T4), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S.trSS(T4), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S - M, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(S - Q43, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(SymmetricMatrixArith, Kronecker) {
	cSymMatrix S = symOf({{2}, {3, 5}});
	cSymMatrix T = symOf({{1}, {-1, 4}, {0.5, 2, 7}});
	std::unique_ptr<cSymMatrix> Xp_k(S.krnk(T));
	ASSERT_EQ(Xp_k->row(), 6u);
	// Block (p, q) of the result is S(p, q) times the full square of T, so (5, 1) is S(1, 0) *
	// T(2, 1) = 3 * 2 = 6. Blocks below the diagonal also need the mirrored half of T: (3, 2) is
	// S(1, 0) * T(0, 2) = 3 * 0.5 = 1.5.
	for (uint32_t p = 0; p < 2; p++)
		for (uint32_t q = 0; q < 2; q++)
			for (uint32_t k = 0; k < 3; k++)
				for (uint32_t l = 0; l < 3; l++)
					EXPECT_EQ(at(*Xp_k, p * 3 + k, q * 3 + l), at(S, p, q) * at(T, k, l)) << p << q << k << l;
}

TEST(SymmetricMatrixArith, KroneckerWithTheIdentity) {
	// The sizes include both edges: with m = 1 the product is S itself, with n = 1 it is a
	// multiple of the identity.
	struct Case {
		uint32_t n, m;
	} Xa_case[] = {{2, 3}, {3, 1}, {1, 4}, {4, 2}};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(std::to_string(X.n) + " (x) I" + std::to_string(X.m));
		cSymMatrix S = randSymMatrix(X.n, 11 + X.n);
		// The product with the identity itself, by the general Kronecker product.
		double**   Ra_id = _sseSymMat(X.m);
		for (uint32_t i = 0; i < X.m; i++)
			for (uint32_t j = 0; j <= i; j++) Ra_id[i][j] = i == j ? 1.0 : 0.0;
		cSymMatrix                  Id(Ra_id, X.m);
		std::unique_ptr<cSymMatrix> Xp_ref(S.krnk(Id));
		std::unique_ptr<cSymMatrix> Xp_k(S.krnkI(cIdtMatrix(X.m)));
		ASSERT_EQ(Xp_k->row(), X.n * X.m);
		// Exact comparison is sound because multiplying by 1 or 0 does not round, and EXPECT_EQ
		// takes 0 and -0 as equal.
		for (uint32_t i = 0; i < X.n * X.m; i++)
			for (uint32_t j = 0; j < X.n * X.m; j++) EXPECT_EQ(at(*Xp_k, i, j), at(*Xp_ref, i, j)) << i << "," << j;
	}
}

TEST(SymmetricMatrixArith, RowViews) {
	cSymMatrix S = symOf({{1}, {2, 3}, {4, 5, 6}});
	// The view points into the triangle of S and owns nothing, so it is valid only while S keeps
	// that triangle. Its length is the stored part of the row, index + 1, and not the order of the
	// matrix.
	cVector    V = S.r2v_ptr(1);
	EXPECT_EQ(V.size(), 2u);
	EXPECT_EQ(V.get(), S.getRowArray()[1]);
	EXPECT_FALSE(V.isOwner());
	// Negative indices count from the end: for order 3, -1 is row 2 and -3 is row 0. The accepted
	// range is therefore -3 to 2, and the two calls at the end lie just outside it.
	cVector L = S.r2v_ptr(-1);
	EXPECT_EQ(L.size(), 3u);
	EXPECT_EQ(L.get()[2], 6.0);
	cVector F = S.r2v_ptr(-3);
	EXPECT_EQ(F.size(), 1u);
	EXPECT_EXIT(S.r2v_ptr(3), ::testing::ExitedWithCode(1), "Too large/small row index\\[3\\] requested");
	EXPECT_EXIT(S.r2v_ptr(-4), ::testing::ExitedWithCode(1), "Too large/small row index\\[-4\\] requested");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
