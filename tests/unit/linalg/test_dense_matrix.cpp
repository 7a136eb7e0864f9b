// Matrix interface and the dense matrix: kind codes, shape checks, storage
// modes and hand-over, the re-initialisation flags and every slot operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "frame/option.h"
#include "test_kernel_util.h"
#include "test_layer_settings.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

// Passed to sumR as the factor, where it stands for "no factor".
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A dense matrix holding its own copy of the rows.
cStdMatrix ownedCopy(double** Ra, uint32_t r, uint32_t c) { return cStdMatrix(r, c, _sseMatrix(r, c, Ra)); }

// The width is taken from the first row, so no later row may be longer. The caller must hand the
// result to a matrix that adopts it or release it.
double** rowsOf(std::initializer_list<std::initializer_list<double>> Xa) {
	uint32_t r = (uint32_t)Xa.size(), c = r ? (uint32_t)Xa.begin()->size() : 0;
	double** Ra = _sseMatrix(r, c);
	uint32_t i  = 0;
	for (auto& X_row : Xa) {
		uint32_t j = 0;
		for (double x : X_row) Ra[i][j++] = x;
		i++;
	}
	return Ra;
}

// ---------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------

TEST(MatrixInterface, RaiseMessages) {
	EXPECT_EXIT(cMatrix::raise(0), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(cMatrix::raise(1), ::testing::ExitedWithCode(1), "Incorrect matrix type");
	// A code without a message of its own still halts, with the general text.
	EXPECT_EXIT(cMatrix::raise(5), ::testing::ExitedWithCode(1), "Invalid error code");
}

TEST(MatrixInterface, InitOfBaseFields) {
	cStdMatrix M;
	// The last argument says whether a null row array is accepted: false halts, true stores the
	// sizes with no rows.
	EXPECT_EXIT(M.__init(nullptr, 2, 3, false), ::testing::ExitedWithCode(1),
	            "SYSERR : A pointer of data for \\[Matrix data\\] should exists, but NULL given");
	cSymMatrix S;
	// Only the base fields are set, with no check against the kind: even a symmetric matrix
	// reports 2 x 3 here.
	S.__init(nullptr, 2, 3, true);
	EXPECT_EQ(S.row(), 2u);
	EXPECT_EQ(S.col(), 3u);
	EXPECT_EQ(S.getRowArray(), nullptr);
	S.__init(nullptr, 0, 0, true); // nothing to release
}

TEST(MatrixInterface, ShapeQueriesAndKindCodes) {
	cStdMatrix E;
	// 0 x 0 counts as square although it is empty, while 3 x 0 below is neither square nor
	// nonempty.
	EXPECT_TRUE(E.isSquare());
	EXPECT_FALSE(E.nonEmpty());
	cStdMatrix M30(3, 0);
	EXPECT_FALSE(M30.nonEmpty());
	EXPECT_FALSE(M30.isSquare());
	cStdMatrix M23(2, 3);
	EXPECT_TRUE(M23.nonEmpty());
	EXPECT_EQ(M23.kind(), MATRIX_STD);
	std::unique_ptr<cMatrix> Xp_heap(new cStdMatrix(2, 2));
	// Compared with plain numbers on purpose: this pins the values of the codes, which a
	// comparison with the named constants would not.
	EXPECT_EQ(Xp_heap->kind(), 0);
	std::unique_ptr<cMatrix> Xp_sym(new cSymMatrix(2));
	EXPECT_EQ(Xp_sym->kind(), 1);
	EXPECT_EQ(cSymMatrix().kind(), 1);
	EXPECT_FALSE(Xp_heap->isSym());
	EXPECT_TRUE(Xp_sym->isSym());
	EXPECT_EQ(Xp_heap->getRowArray(), static_cast<cStdMatrix*>(Xp_heap.get())->getRowArray());
}

TEST(MatrixInterface, BaseInitRefusesOtherKinds) {
	cSymMatrix S(2);
	cMatrix&   M = S;
	// The shape would fit; the call is refused because this form of init, reached through the
	// base, is not there for the symmetric kind.
	EXPECT_EXIT(M.init(0, 2, 2, 0.0, nullptr), ::testing::ExitedWithCode(1), "Incorrect matrix type");
}

// ---------------------------------------------------------------------------
// Storage modes and hand-over.  Every row block and row array is released
// exactly once; LeakSanitizer and AddressSanitizer check that.
// ---------------------------------------------------------------------------

struct ModeCase {
	const char* S_name;
	int         N_type;       // constructor type argument
	bool        B_rowsFreed;  // rows released by the matrix
	bool        B_arrayFreed; // row array released by the matrix
};

// Wraps the same rows under each type argument and, once the matrix is gone, releases whatever the
// table says it left behind. A wrong entry shows as a leak or a double release.
TEST(DenseMatrixOwnership, ModesOfTheWrappingConstructor) {
	std::vector<ModeCase> Xa_case = {
	    {"type 0 adopts", 0, true, true},
	    {"type 1 view", 1, false, true},
	    {"type 2 borrowed", 2, false, false},
	    {"other type adopts", 7, true, true},
	};
	for (const ModeCase& X : Xa_case) {
		double** Ra_rows = rowsOf({{1, 2, 3}, {4, 5, 6}});
		// The row pointers are kept apart because the row array may be gone by the time the rows
		// are checked and freed.
		double*  Ra_r0 = Ra_rows[0], *Ra_r1 = Ra_rows[1];
		double** Ra_arr = Ra_rows;
		if (X.N_type == 1) { // a view needs a row array of its own
			Ra_arr    = new double*[2];
			Ra_arr[0] = Ra_r0, Ra_arr[1] = Ra_r1;
		}
		{
			cStdMatrix M(2, 3, Ra_arr, X.N_type);
			// Types 1 and 2 are kept as the mode; any other value, such as 7, is reported as 0,
			// the owning mode.
			EXPECT_EQ(M.mode(), X.N_type == 1 ? 1 : X.N_type == 2 ? 2 : 0) << X.S_name;
			EXPECT_EQ(M.getRowArray(), Ra_arr);
			EXPECT_EQ(M.sum(), 21.0) << X.S_name;
		}
		// The matrix has been destroyed at the end of the block above, so reading a row here shows
		// that it was left alone.
		if (!X.B_rowsFreed) {
			EXPECT_EQ(Ra_r0[2], 3.0) << X.S_name; // untouched
			free(Ra_r0), free(Ra_r1);
		}
		if (!X.B_arrayFreed) delete[] Ra_arr;
		// In the view case the matrix released its own array, Ra_arr, and the array made by rowsOf
		// is still the test's to delete.
		if (X.N_type == 1) delete[] Ra_rows;
	}
}

TEST(DenseMatrixOwnership, CopyAssignSetAndRem) {
	// Copy construction: the copy owns, the source is borrowed over the same rows.
	cStdMatrix A(2, 3, rowsOf({{1, 2, 3}, {4, 5, 6}}));
	// Copying passes on ownership and not data. A still points at the rows but no longer releases
	// them, so it must not be read after the owner is gone.
	cStdMatrix B(A);
	EXPECT_EQ(A.mode(), STD_BORROW);
	EXPECT_EQ(B.mode(), STD_OWN);
	EXPECT_EQ(A.getRowArray(), B.getRowArray());

	// operator=: releases the receiver's rows, takes the other's.
	cStdMatrix C(4, 4, 1.0);
	// The three matrices now share one set of rows, and C alone releases it.
	C = B;
	EXPECT_EQ(B.mode(), STD_BORROW);
	EXPECT_EQ(C.mode(), STD_OWN);
	EXPECT_EQ(C.row(), 2u);
	EXPECT_EQ(C.sum(), 21.0);

	// set: adopts and leaves the other unchanged; the other is given up.
	cStdMatrix* Xp_heap = C.clone();
	cStdMatrix  D(1, 1);
	// Unlike copying and assignment, set does not turn the source into a borrower: both now count
	// as owners of the same rows.
	D.set(*Xp_heap);
	EXPECT_EQ(D.getRowArray(), Xp_heap->getRowArray());
	EXPECT_EQ(Xp_heap->mode(), STD_OWN);
	// Clears the pointer so that the delete below does not release rows that D owns.
	Xp_heap->__init(nullptr, 0, 0, true); // what a caller does before deleting it
	delete Xp_heap;
	EXPECT_EQ(D.sum(), 21.0);

	// rem leaves an empty matrix and keeps the mode.
	D.rem();
	EXPECT_EQ(D.getRowArray(), nullptr);
	EXPECT_EQ(D.row(), 0u);
	EXPECT_EQ(D.col(), 0u);
	EXPECT_EQ(D.mode(), STD_OWN);
	// Calling rem on a matrix that is already empty does nothing.
	D.rem();
	C = C; // self-assignment keeps the rows
	EXPECT_EQ(C.sum(), 21.0);
}

// Hand-over from a source in each mode: the receiver ends in the source's
// mode and the source borrowed, so the storage is released exactly once
// whichever of the two dies first.
TEST(DenseMatrixOwnership, HandOverTableOverSourceModes) {
	// Twelve cases: two operations, three source modes, two orders of destruction.
	enum { COPY, ASSIGN };
	for (int N_op : {COPY, ASSIGN})
		for (int N_type : {0, 1, 2})
			for (bool B_srcFirst : {true, false}) {
				double** Ra_rows = rowsOf({{1, 2}, {3, 4}, {5, 6}});
				double** Ra_arr  = Ra_rows;
				// A view deletes its row array, so it gets a separate one that points at the same
				// rows.
				if (N_type == 1) {
					Ra_arr = new double*[3];
					for (int i = 0; i < 3; i++) Ra_arr[i] = Ra_rows[i];
				}
				cStdMatrix* Xp_src = new cStdMatrix(3, 2, Ra_arr, N_type);
				cStdMatrix* Xp_dst;
				if (N_op == COPY)
					Xp_dst = new cStdMatrix(*Xp_src);
				else {
					Xp_dst  = new cStdMatrix(4, 4, 1.0); // its own rows are released first
					*Xp_dst = *Xp_src;
				}
				std::string S_case = std::string(N_op == COPY ? "copy" : "assign") + " of mode " + std::to_string(N_type);
				// The type arguments 0, 1 and 2 have the same values as the modes, so they can be
				// compared directly.
				EXPECT_EQ(Xp_dst->mode(), N_type) << S_case;
				EXPECT_EQ(Xp_src->mode(), STD_BORROW) << S_case;
				EXPECT_EQ(Xp_dst->getRowArray(), Ra_arr) << S_case;
				EXPECT_EQ(Xp_dst->sum(), 21.0) << S_case;
				if (B_srcFirst) delete Xp_src;
				// If the source had released anything when it was deleted, this read would touch
				// freed rows.
				EXPECT_EQ(Xp_dst->sum(), 21.0) << S_case << " after the source is gone";
				delete Xp_dst;
				if (!B_srcFirst) delete Xp_src;
				// In mode 1 only the separate array has been released and in mode 2 nothing, so
				// the rows and the array from rowsOf are still to be freed here.
				if (N_type != 0) deallocMatrix(Ra_rows, 3, true); // rows that were never the matrices'
			}
}

// Ownership cannot arise from a borrower: B, C and D all borrow, and the rows outlive all three.
TEST(DenseMatrixOwnership, CopyOfABorrowedMatrixStaysBorrowed) {
	double** Ra = rowsOf({{1, 2}, {3, 4}});
	{
		cStdMatrix B(2, 2, Ra, 2);
		cStdMatrix C(B);
		EXPECT_EQ(C.mode(), STD_BORROW);
		cStdMatrix D;
		D = C;
		EXPECT_EQ(D.mode(), STD_BORROW);
		EXPECT_EQ(D.sum(), 10.0);
	}
	EXPECT_EQ(Ra[1][1], 4.0);
	deallocMatrix(Ra, 2, true);
}

TEST(DenseMatrixOwnership, ReturnByValueDoesNotCopyRows) {
	// Whether the copy is elided or the hand-over runs, the receiver ends up owning the same rows,
	// so returning a local matrix costs no copy of the data.
	auto       H_make = [](double** Ra) { cStdMatrix M(2, 2, Ra); return M; };
	double**   Ra     = rowsOf({{1, 2}, {3, 4}});
	cStdMatrix M      = H_make(Ra);
	EXPECT_EQ(M.getRowArray(), Ra);
	EXPECT_EQ(M.mode(), STD_OWN);
}

// ---------------------------------------------------------------------------
// Re-initialisation
// ---------------------------------------------------------------------------

TEST(DenseMatrixInit, ZeroRandomAndValue) {
	cStdMatrix Z(2, 3);
	for (int i = 0; i < 2; i++)
		for (int j = 0; j < 3; j++) EXPECT_EQ(Z.getRowArray()[i][j], 0.0);
	srand(5);
	std::vector<int> Na_want;
	for (int k = 0; k < 6; k++) Na_want.push_back(rand() % 1000 - 500);
	// Seeding again makes the constructor draw the same six numbers as the loop above. No other
	// rand() call may come between, and the matrix must draw row by row, as the index i * 3 + j
	// expects.
	srand(5);
	cStdMatrix R(2, 3, true);
	for (int i = 0; i < 2; i++)
		for (int j = 0; j < 3; j++) {
			double x = R.getRowArray()[i][j];
			EXPECT_EQ(x, (double)Na_want[i * 3 + j]);
			EXPECT_EQ(x, std::floor(x));
			// rand() % 1000 - 500 runs from -500 to 499.
			EXPECT_GE(x, -500.0);
			EXPECT_LE(x, 499.0);
		}
	cStdMatrix V(3, 2, 7.5);
	EXPECT_EQ(V.sum(), 45.0);
}

TEST(DenseMatrixInit, TransposeFillAndFlagErrors) {
	double**   Ra_src = rowsOf({{1, 2, 3}, {4, 5, 6}});
	cStdMatrix T;
	// The sizes given are those of the source, 2 x 3; the matrix itself becomes 3 x 2 with rows of
	// its own.
	T.init(MATINIT_TRANSPOSE, 2, 3, 0.0, Ra_src);
	ASSERT_EQ(T.row(), 3u);
	ASSERT_EQ(T.col(), 2u);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 2; j++) EXPECT_EQ(T.getRowArray()[i][j], Ra_src[j][i]);
	EXPECT_NE(T.getRowArray(), Ra_src);
	EXPECT_EQ(T.mode(), STD_OWN);
	// Transposed from its own rows: the old rows are released after use.
	T.init(MATINIT_TRANSPOSE, 3, 2, 0.0, T.getRowArray());
	// The second transpose is back at the 2 x 3 layout of the source, where cell (1,2) is the 6.
	EXPECT_EQ(T.getRowArray()[1][2], 6.0);

	// Fill over adopted rows overwrites them.
	cStdMatrix F;
	// F takes over Ra_src here, which is why the test never releases it. The fill writes 7 into
	// all six cells, so the sum is 42.
	F.init(MATINIT_FILL, 2, 3, 7.0, Ra_src);
	EXPECT_EQ(F.getRowArray(), Ra_src);
	EXPECT_EQ(Ra_src[1][2], 7.0);
	EXPECT_EQ(F.sum(), 42.0);

	// Flags 1 and 2 together give a view.
	double** Ra_arr = new double*[2];
	// W releases this small array only; the rows belong to F, which is declared earlier and so
	// destroyed later.
	Ra_arr[0] = Ra_src[0], Ra_arr[1] = Ra_src[1];
	cStdMatrix W(MATINIT_VIEW | MATINIT_BORROW, 2, 3, Ra_arr);
	EXPECT_EQ(W.mode(), STD_VIEW);

	cStdMatrix X;
	EXPECT_EXIT(X.init(MATINIT_TRANSPOSE, 2, 3, 0.0, nullptr), ::testing::ExitedWithCode(1),
	            "SYSERR : A pointer of data for \\[matrix to be transposed\\]");
	// A random fill makes its own rows and halts when a row array is passed along.
	EXPECT_EXIT(X.init(MATINIT_RANDOM, 2, 3, 0.0, Ra_src), ::testing::ExitedWithCode(1), "Invalid error code");
}

TEST(DenseMatrixInit, ReinitOfABorrowedMatrixLeavesItsRows) {
	double**   Ra = rowsOf({{1, 2}, {3, 4}});
	cStdMatrix M(2, 2, Ra, 2);
	// Borrowed rows are let go, not reused or freed: M gets new zero rows of its own, and Ra must
	// still hold its values.
	M.init(3, 3, nullptr);
	EXPECT_EQ(M.mode(), STD_OWN);
	EXPECT_EQ(M.sum(), 0.0);
	EXPECT_EQ(Ra[1][0], 3.0);
	deallocMatrix(Ra, 2, true);
	// A view re-initialised releases its row array, not the rows.
	double** Rb = rowsOf({{5, 6}});
	double** Rv = new double*[1];
	Rv[0]       = Rb[0];
	cStdMatrix Vw(1, 2, Rv, 1);
	// Releases Rv, the view's row array, so only Rb is left for the test to free.
	Vw.init(1, 1, nullptr);
	EXPECT_EQ(Rb[0][1], 6.0);
	deallocMatrix(Rb, 1, true);
}

// ---------------------------------------------------------------------------
// Slot operations
// ---------------------------------------------------------------------------

TEST(DenseMatrixSlots, SumsTraceDiagMean) {
	cStdMatrix M(2, 3, rowsOf({{1, 2, 3}, {4, 5, -6}}));
	EXPECT_EQ(M.sum(), 9.0);
	double  R_total = -1;
	cVector R       = M.sumR(&R_total);
	EXPECT_EQ(R.size(), 2u);
	EXPECT_EQ(R.get()[0], 6.0);
	EXPECT_EQ(R.get()[1], 3.0);
	EXPECT_EQ(R_total, 9.0);
	// The factor applies to each sum and to the total: 6 and 3 become 12 and 6, and 9 becomes 18.
	cVector R2 = M.sumR(&R_total, 2.0);
	EXPECT_EQ(R2.get()[0], 12.0);
	EXPECT_EQ(R2.get()[1], 6.0);
	EXPECT_EQ(R_total, 18.0);
	// A null total is allowed, and a NaN factor leaves the sums unscaled instead of turning them
	// into NaN.
	cVector Rn = M.sumR(nullptr, NaN);
	EXPECT_EQ(Rn.get()[1], 3.0);
	cVector C = M.sumC(&R_total);
	ASSERT_EQ(C.size(), 3u);
	EXPECT_EQ(C.get()[0], 5.0);
	EXPECT_EQ(C.get()[1], 7.0);
	EXPECT_EQ(C.get()[2], -3.0);
	EXPECT_EQ(R_total, 9.0);
	cVector C2 = M.sumC(&R_total, -1.0);
	EXPECT_EQ(C2.get()[2], 3.0);
	EXPECT_EQ(R_total, -9.0);
	EXPECT_DOUBLE_EQ(M.mean(), 1.5);
	// An empty matrix has no mean, so the result is NaN, while its sum is 0.
	EXPECT_TRUE(std::isnan(cStdMatrix().mean()));
	EXPECT_EQ(cStdMatrix().sum(), 0.0);

	cStdMatrix Q(3, 3, rowsOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
	EXPECT_EQ(Q.tr(), 15.0);
	cVector D = Q.diag();
	EXPECT_EQ(D.get()[0], 1.0);
	EXPECT_EQ(D.get()[1], 5.0);
	EXPECT_EQ(D.get()[2], 9.0);
	EXPECT_EXIT(M.tr(), ::testing::ExitedWithCode(1), "Cannot get trace of non-square matrix");
	EXPECT_EXIT(M.diag(), ::testing::ExitedWithCode(1), "Cannot get trace of non-square matrix");
}

TEST(DenseMatrixSlots, SumsOfLargerMatricesFollowTheLaneOrder) {
	// The widths 1, 5 and 9 leave a single cell over after pairs, and 8 leaves none.
	for (auto X : std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {3, 5}, {4, 8}, {7, 9}}) {
		cOwned     Mr = randDense(X.first, X.second, 40 + X.first);
		cStdMatrix M  = ownedCopy(Mr.R, X.first, X.second);
		cVector    R  = M.sumR();
		for (uint32_t i = 0; i < X.first; i++) {
			std::vector<double> Ra_t(Mr.R[i], Mr.R[i] + X.second);
			// Floating-point addition depends on the order of the terms, so comparing bits pins
			// the order of summation and not just the value.
			EXPECT_TRUE(sameBits(R.get()[i], twoLane(Ra_t)));
		}
	}
}

TEST(DenseMatrixSlots, ConstantArithmeticReturnsNewHeapMatrices) {
	cStdMatrix  M(2, 3, rowsOf({{1, 2, 3}, {4, 5, 6}}));
	// Each operator returns a new heap matrix that the caller must delete, hence the smart
	// pointers.
	std::unique_ptr<cStdMatrix> Xp_minus(M - 1.5), Xp_plus(M + 2.0), Xp_times(M * -2.0);
	for (int i = 0; i < 2; i++)
		for (int j = 0; j < 3; j++) {
			double x = M.getRowArray()[i][j];
			EXPECT_EQ(Xp_minus->getRowArray()[i][j], x - 1.5);
			EXPECT_EQ(Xp_plus->getRowArray()[i][j], x + 2.0);
			EXPECT_EQ(Xp_times->getRowArray()[i][j], x * -2.0);
		}
	EXPECT_EQ(M.sum(), 21.0); // unchanged
	EXPECT_EQ(Xp_minus->row(), 2u);
	EXPECT_EQ(Xp_minus->col(), 3u);
	std::unique_ptr<cStdMatrix> Xp_clone(M.clone());
	// clone copies the cells into new rows, where the copy constructor would take over the
	// existing ones.
	EXPECT_NE(Xp_clone->getRowArray(), M.getRowArray());
	expectSameBits(Xp_clone->getRowArray(), M.getRowArray(), 2, 3);
}

TEST(DenseMatrixSlots, MatrixTimesVector) {
	cOwned     Mr = randDense(5, 7, 77);
	cStdMatrix M  = ownedCopy(Mr.R, 5, 7);
	cOwnedVec  v  = randVec(7, 78);
	cVector    V(v.P, 7, true);
	cVector    R = M * V;
	ASSERT_EQ(R.size(), 5u);
	for (int i = 0; i < 5; i++) {
		std::vector<double> Ra_t;
		// Each product is rounded before it is added, so a version that fuses multiplication and
		// addition could differ in the last bits and fail.
		for (int j = 0; j < 7; j++) Ra_t.push_back(Mr.R[i][j] * v[j]);
		EXPECT_TRUE(sameBits(R.get()[i], twoLane(Ra_t)));
	}
	cVector W(6);
	EXPECT_EXIT(M * W, ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(DenseMatrixSlots, AddDiagAndSubset) {
	cStdMatrix M(2, 3, rowsOf({{1, 2, 3}, {4, 5, 6}}));
	// Changes the matrix in place and returns it, unlike operator+. On a 2 x 3 matrix it touches
	// the two cells (0,0) and (1,1).
	cStdMatrix& R = M.addDiag(10.0);
	EXPECT_EQ(&R, &M);
	double Ra_want[2][3] = {{11, 2, 3}, {4, 15, 6}};
	for (int i = 0; i < 2; i++)
		for (int j = 0; j < 3; j++) EXPECT_EQ(M.getRowArray()[i][j], Ra_want[i][j]);

	cStdMatrix Q(3, 3, rowsOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
	// With flag 1 every nonzero byte counts as set, so indices 1 and 2 are kept and the cells are
	// 5, 6, 8, 9. The zero and ones kinds instead compare each byte with the flag.
	const char Ba_mask[3] = {0, 2, 1};
	std::unique_ptr<cStdMatrix> Xp_1(Q.subset(Ba_mask, 1)), Xp_0(Q.subset(Ba_mask, 0)), Xp_5(Q.subset(Ba_mask, 5));
	ASSERT_EQ(Xp_1->row(), 2u);
	ASSERT_EQ(Xp_1->col(), 2u);
	EXPECT_EQ(Xp_1->getRowArray()[0][0], 5.0);
	EXPECT_EQ(Xp_1->getRowArray()[0][1], 6.0);
	EXPECT_EQ(Xp_1->getRowArray()[1][0], 8.0);
	EXPECT_EQ(Xp_1->getRowArray()[1][1], 9.0);
	ASSERT_EQ(Xp_0->row(), 1u);
	EXPECT_EQ(Xp_0->getRowArray()[0][0], 1.0);
	ASSERT_EQ(Xp_5->row(), 1u); // any flag but 1 keeps the zero bytes
	const char Ba_none[3] = {0, 0, 0};
	// A mask that keeps nothing gives an empty matrix and not a halt.
	std::unique_ptr<cStdMatrix> Xp_e(Q.subset(Ba_none, 1));
	EXPECT_EQ(Xp_e->row(), 0u);
	EXPECT_EXIT(M.subset(Ba_mask, 1), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(DenseMatrixSlots, RefusedSlotsHalt) {
	cStdMatrix M(2, 3), Q(2, 2);
	cStdMatrix V;
	EXPECT_EXIT(M.setR(nullptr), ::testing::ExitedWithCode(1), "USE_R is required");
	EXPECT_EXIT(Q.sqrt(), ::testing::ExitedWithCode(1), "SYSERR : Unsupported feature \\[Square root of normal matrix\\] called");
	EXPECT_EXIT(M.eigen(), ::testing::ExitedWithCode(1), "SYSERR: Non-square matrix eigen\\(\\) called");
	EXPECT_EXIT(M.eigen(V), ::testing::ExitedWithCode(1), "SYSERR: Non-square matrix eigen\\(\\) called");
	// Q is square, so it gets past the shape check that stops M and halts later, in the
	// decomposition of its all-zero cells.
	EXPECT_EXIT(Q.eigen(), ::testing::ExitedWithCode(1), "Eigendecomposition failed");
	EXPECT_EXIT(Q.eigen(V), ::testing::ExitedWithCode(1), "Eigendecomposition failed");
	EXPECT_EXIT(M.inv(), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

TEST(DenseMatrixSlots, FileWritesTheRows) {
	const std::string S_dir = makeTestFolder("tessir_dense");
	ASSERT_FALSE(S_dir.empty());
	std::string S_prefix = S_dir + "/res";
	cLayerSettingsScope X_settings;
	X_settings.outputPrefix(S_prefix);
	X_settings.gzip(false);
	cStdMatrix M(2, 2, rowsOf({{1, 2.5}, {-3, 4}}));
	M.file("mat", 0);
	NameList Sa = {"a", "b"};
	M.file("named", &Sa, 0);
	// The integer argument selects the overload with a precision, which uses the name as it
	// stands: the file's extension really is "fmt%d".
	M.file("fmt%d", 7);     // (name, precision)
	M.file("via%s", "fmt"); // formatted name, precision 0
	auto H_read = [&](const char* S_ext) {
		std::string S_path = S_prefix + "." + S_ext, S_all;
		FILE*       H      = fopen(S_path.c_str(), "r");
		// A marker in place of an empty string lets a failed comparison tell a missing file from
		// an empty one.
		if (!H) return std::string("<missing>");
		char S_buf[512];
		while (fgets(S_buf, sizeof(S_buf), H)) S_all += S_buf;
		fclose(H);
		return S_all;
	};
	// Every cell is followed by a tab, the last one of a row too, and precision 0 writes 2.5
	// without padding.
	EXPECT_EQ(H_read("mat"), "1\t2.5\t\n-3\t4\t\n");
	EXPECT_EQ(H_read("named"), "a\tb\t\n1\t2.5\t\n-3\t4\t\n");
	EXPECT_EQ(H_read("viafmt"), "1\t2.5\t\n-3\t4\t\n");
	// Precision 7 gives seven decimals in scientific form: 13 characters and the tab make the 14
	// compared.
	EXPECT_EQ(H_read("fmt%d").substr(0, 14), "1.0000000e+00\t");
	(void)!system(("rm -rf '" + S_dir + "'").c_str());
}

} // namespace

}  // namespace TESSIR_TEST_FILE
