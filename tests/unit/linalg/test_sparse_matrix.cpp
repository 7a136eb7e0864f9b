// Sparse matrix: construction from the other kinds, the structure check,
// every slot and member against the dense matrix it stands for, and the
// members of the dense matrix and the vector that take a sparse operand.
//
// Cells are whole numbers or halves, so every sum and product below is exact
// in both forms and the comparisons are equalities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "test_pool.h"
#include "test_layer_settings.h"
#include "dev/memmgr.h"
#include "linalg/matrices/diag.h"
#include "linalg/matrices/sps.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

// NaN compares unequal to everything, itself included, so a test that expects it has to ask isnan;
// as a starting value it shows whether a call wrote its output at all.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A matrix as its cells, row by row.
struct Cells {
	std::string         S_name;
	uint32_t            r, c;
	// Holds r * c values with cell (i, j) at i * c + j; in the 4x5 shape below, cell (2, 3) is
	// v[13], which is 4.
	std::vector<double> v;
	double at(uint32_t i, uint32_t j) const { return v[(size_t)i * c + j]; }
	// A NaN counts here, because NaN != 0.0 is true, and a negative zero does not. The expected
	// stored-cell counts rest on this rule.
	uint32_t nonZero() const {
		uint32_t n = 0;
		for (double x : v) n += x != 0.0;
		return n;
	}
};

// Writes every cell, zeros included, so the result does not depend on what the constructor leaves
// in the rows.
cStdMatrix dense(const Cells& X) {
	cStdMatrix M(X.r, X.c);
	for (uint32_t i = 0; i < X.r; i++)
		for (uint32_t j = 0; j < X.c; j++) M.getRowArray()[i][j] = X.at(i, j);
	return M;
}

// Gives the cells in the same row-by-row order as Cells::v, so the two vectors can be compared
// directly.
std::vector<double> cellsOf(const cStdMatrix& M) {
	std::vector<double> Ra;
	for (uint32_t i = 0; i < M.row(); i++)
		for (uint32_t j = 0; j < M.col(); j++) Ra.push_back(M.getRowArray()[i][j]);
	return Ra;
}

// Copies the elements out, so a temporary result may be passed and the returned values stay usable
// after it is gone.
std::vector<double> valuesOf(const cVector& X) { return std::vector<double>(X.get(), X.get() + X.size()); }

// The sparse form of X, its fill warning kept off the test output.
cSpsMatrix sparse(const Cells& X) {
	cStdMatrix M = dense(X);
	// GoogleTest allows one stderr capture at a time, so this helper must not be called while a
	// test has its own capture open.
	testing::internal::CaptureStderr();
	cSpsMatrix P(M);
	testing::internal::GetCapturedStderr();
	return P;
}

// Whole numbers from -9 to 9 with about a third of the cells filled.
Cells randomCells(uint32_t r, uint32_t c, uint64_t N_seed) {
	// The engine's sequence is fixed by the C++ standard and the draws are reduced with % rather
	// than a distribution, so a seed gives the same cells on every platform.
	std::mt19937_64 X_rng(N_seed);
	Cells           X{"random", r, c, std::vector<double>((size_t)r * c, 0.0)};
	// One draw decides whether a cell is filled and a second gives 0..18, shifted to -9..9. The
	// cast to int comes before the subtraction because the draw is unsigned and 3 - 9 would wrap.
	// A draw of 9 gives 0, so a chosen cell can still end up empty.
	for (double& x : X.v)
		if (X_rng() % 3 == 0) x = (double)((int)(X_rng() % 19) - 9);
	return X;
}

// Whole numbers from -5 to 5, zero included, which keeps products with the cells above exact in
// double.
cVector wholeVector(uint32_t n, uint64_t N_seed) {
	std::mt19937_64 X_rng(N_seed);
	cVector         X(n);
	for (uint32_t i = 0; i < n; i++) X.get()[i] = (double)((int)(X_rng() % 11) - 5);
	return X;
}

// The shapes of the slot tests: empty rows, one row, one column, a square
// with an empty row and holes on its diagonal, no stored cell at all.
std::vector<Cells> shapes() {
	// Tests also pick shapes by position: [0] is the non-square 4x5 and [3] the 4x4 square. A new
	// shape therefore belongs at the end of the list.
	return {
	    {"4x5 with empty rows", 4, 5, {0, 2, 0, 0, -1.5, 0, 0, 0, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 0}},
	    {"1x6", 1, 6, {0, 5, 0, -2, 0, 7}},
	    {"6x1", 6, 1, {0, 3, 0, 0, -4, 0}},
	    {"4x4 square", 4, 4, {2, 0, 0, 1, 0, 0, 0, 0, 0, -3, 5, 0, 6, 0, 0.5, 0}},
	    {"1x1", 1, 1, {9}},
	    {"3x3 without cells", 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
	    {"0x0", 0, 0, {}},
	};
}

// Regular-expression form of a literal message.
std::string lit(const std::string& S) {
	std::string S_ret;
	for (char C : S) {
		// Each character with a meaning in a regular expression gets a backslash, so "[5]" becomes
		// "\[5\]" and matches the brackets themselves instead of acting as a character class.
		if (strchr("[](){}.*+?^$|\\", C)) S_ret += '\\';
		S_ret += C;
	}
	return S_ret;
}

} // namespace

// ---------------------------------------------------------------------------
// Storage and the slots on a table of shapes
// ---------------------------------------------------------------------------

TEST(SparseMatrix, StorageMatchesTheCells) {
	for (const Cells& X : shapes()) {
		SCOPED_TRACE(X.S_name);
		cSpsMatrix P = sparse(X);
		EXPECT_EQ(P.kind(), MATRIX_SPS);
		EXPECT_FALSE(P.isSym());
		EXPECT_EQ(P.row(), X.r);
		EXPECT_EQ(P.col(), X.c);
		// This has to be an ASSERT: the walk below indexes the stored arrays up to the expected
		// count and would run past them if fewer cells were stored.
		ASSERT_EQ(P.count(), X.nonZero());
		// With nothing stored there is no value array at all, so callers have to look at count()
		// before reading through values().
		EXPECT_EQ(P.values() == nullptr, X.nonZero() == 0);
		// Row ends count the cells stored up to each row; the stored cells are
		// the non-zero ones, row by row and left to right.
		uint32_t N_seen = 0;
		for (uint32_t i = 0; i < X.r; i++) {
			for (uint32_t j = 0; j < X.c; j++)
				if (X.at(i, j) != 0.0) {
					EXPECT_EQ(P.colIndices()[N_seen], j);
					EXPECT_EQ(P.values()[N_seen], X.at(i, j));
					N_seen++;
				}
			// For the 4x5 shape the row ends are 2, 2, 4, 4 and the columns 1, 4, 0, 3. An empty
			// row repeats the end of the row before it, and row i spans the stored cells from the
			// previous end up to its own.
			EXPECT_EQ(P.rowEnds()[i], N_seen) << "row " << i;
		}
		EXPECT_EQ(cellsOf(P.toStd()), X.v);
		EXPECT_EQ(cellsOf(cStdMatrix(P)), X.v);
	}
}

TEST(SparseMatrix, SumsAndMeanAgainstTheCells) {
	for (const Cells& X : shapes()) {
		SCOPED_TRACE(X.S_name);
		cSpsMatrix          P = sparse(X);
		double              R_sum = 0.0;
		std::vector<double> Ra_row(X.r, 0.0), Ra_col(X.c, 0.0);
		// Builds the total, the row sums and the column sums in one pass over all cells, zeros
		// included, as the reference for the sparse results.
		for (uint32_t i = 0; i < X.r; i++)
			for (uint32_t j = 0; j < X.c; j++) R_sum += X.at(i, j), Ra_row[i] += X.at(i, j), Ra_col[j] += X.at(i, j);
		EXPECT_EQ(P.sum(), R_sum);
		// The mean is over the stored cells, not over rows * cols.
		if (X.nonZero())
			EXPECT_EQ(P.mean(), R_sum / X.nonZero());
		else
			EXPECT_TRUE(std::isnan(P.mean()));

		// Starting from NaN makes the comparison below fail if sumR leaves the total unwritten.
		double R_total = NaN;
		EXPECT_EQ(valuesOf(P.sumR(&R_total)), Ra_row);
		EXPECT_EQ(R_total, R_sum);
		EXPECT_EQ(valuesOf(P.sumC(&R_total)), Ra_col);
		EXPECT_EQ(R_total, R_sum);
		// The total is optional; without the pointer the row sums have to come out the same.
		EXPECT_EQ(valuesOf(P.sumR()), Ra_row);
		// A factor scales the sums first; the total is that of the scaled sums.
		std::vector<double> Ra_row3 = Ra_row, Ra_col3 = Ra_col;
		for (double& x : Ra_row3) x *= 3;
		for (double& x : Ra_col3) x *= 3;
		// For the 4x5 shape the row sums 0.5, 0, 7, 0 become 1.5, 0, 21, 0, and the total goes
		// from 7.5 to 22.5.
		EXPECT_EQ(valuesOf(P.sumR(&R_total, 3.0)), Ra_row3);
		EXPECT_EQ(R_total, 3 * R_sum);
		EXPECT_EQ(valuesOf(P.sumC(&R_total, 3.0)), Ra_col3);
		EXPECT_EQ(R_total, 3 * R_sum);
	}
}

TEST(SparseMatrix, MeanOfTwoStoredValuesInAFourByFour) {
	Cells X{"4x4", 4, 4, std::vector<double>(16, 0.0)};
	// Index 14 is row 3, column 2. The two stored values give (1 + 3) / 2 = 2, whereas a mean over
	// all 16 cells would be 0.25.
	X.v[1] = 1, X.v[14] = 3;
	EXPECT_EQ(sparse(X).mean(), 2.0);
}

TEST(SparseMatrix, ProductsWithAConstantAVectorAndDenseMatrices) {
	// Advances with every random operand, so each vector and matrix in the loop comes from its own
	// seed while the run stays repeatable.
	uint64_t N_seed = 1;
	for (const Cells& X : shapes()) {
		SCOPED_TRACE(X.S_name);
		cSpsMatrix P = sparse(X);

		// A constant: a new matrix of the same structure; the source unchanged.
		cSpsMatrix* Q = P * -2.5;
		EXPECT_EQ(Q->kind(), MATRIX_SPS);
		std::vector<double> Ra_scaled = X.v;
		// An empty cell becomes -0.0 here, which still compares equal to the 0.0 in the dense
		// form.
		for (double& x : Ra_scaled) x *= -2.5;
		EXPECT_EQ(cellsOf(Q->toStd()), Ra_scaled);
		EXPECT_EQ(cellsOf(P.toStd()), X.v);
		// With no stored cells both value pointers are null and would compare equal, so the check
		// for separate storage only applies when there is something stored.
		if (P.count()) {
			EXPECT_NE(Q->values(), P.values());
		}
		delete Q;

		// P v and x'P.
		cVector             v = wholeVector(X.c, N_seed++), x = wholeVector(X.r, N_seed++);
		std::vector<double> Ra_pv(X.r, 0.0), Ra_xp(X.c, 0.0);
		for (uint32_t i = 0; i < X.r; i++)
			for (uint32_t j = 0; j < X.c; j++) Ra_pv[i] += X.at(i, j) * v.get()[j], Ra_xp[j] += x.get()[i] * X.at(i, j);
		EXPECT_EQ(valuesOf(P * v), Ra_pv);
		EXPECT_EQ(valuesOf(x * P), Ra_xp);

		// P N, N P and the column scaling.
		cStdMatrix N = dense(randomCells(X.c, 3, N_seed++)), L = dense(randomCells(2, X.r, N_seed++));
		cStdMatrix D = dense(X);
		EXPECT_EQ(cellsOf(P * N), cellsOf(D * N));
		EXPECT_EQ(cellsOf(L * P), cellsOf(L * D));
		cSpsMatrix          R = P.scaleCols(v);
		std::vector<double> Ra_sc = X.v;
		// Column scaling multiplies cell (i, j) by v_j, so the reference runs over j within each
		// row.
		for (uint32_t i = 0; i < X.r; i++)
			for (uint32_t j = 0; j < X.c; j++) Ra_sc[(size_t)i * X.c + j] *= v.get()[j];
		EXPECT_EQ(cellsOf(R.toStd()), Ra_sc);
		// v can contain 0. A cell scaled to zero keeps its place in the structure, so the count
		// must not drop.
		EXPECT_EQ(R.count(), P.count());
		EXPECT_EQ(cellsOf(P.toStd()), X.v);
	}
}

TEST(SparseMatrix, CopiesAreDeep) {
	for (const Cells& X : shapes()) {
		SCOPED_TRACE(X.S_name);
		// Held on the heap so that the source can be destroyed before any copy is read.
		cSpsMatrix* P = new cSpsMatrix(sparse(X));
		cSpsMatrix* C = P->clone();
		cSpsMatrix  B = P->copy(), A;
		// Covers assignment into an existing empty matrix, which is a separate path from the
		// copy() and clone() results.
		A             = *P;
		// From here on, a copy that still shared its arrays with P would be reading released
		// memory.
		delete P;
		for (cSpsMatrix* Q : {C, &B, &A}) {
			EXPECT_EQ(Q->kind(), MATRIX_SPS);
			EXPECT_EQ(Q->count(), X.nonZero());
			EXPECT_EQ(cellsOf(Q->toStd()), X.v);
		}
		delete C;
		// Emptying one copy resets its sizes and row array; B is read again afterwards to show
		// that it does not depend on A.
		A.rem();
		EXPECT_EQ(A.row(), 0u);
		EXPECT_EQ(A.col(), 0u);
		EXPECT_EQ(A.count(), 0u);
		EXPECT_EQ(A.getRowArray(), nullptr);
		EXPECT_EQ(cellsOf(B.toStd()), X.v);
	}
}

TEST(SparseMatrix, SquareSlotsAgainstTheCells) {
	for (const Cells& X : shapes()) {
		if (X.r != X.c) continue;
		SCOPED_TRACE(X.S_name);
		cSpsMatrix          P = sparse(X);
		double              R_tr = 0.0;
		std::vector<double> Ra_diag;
		// The diagonal includes cells that are not stored: in the 4x4 shape it is 2, 0, 5, 0 and
		// the trace is 7.
		for (uint32_t i = 0; i < X.r; i++) R_tr += X.at(i, i), Ra_diag.push_back(X.at(i, i));
		EXPECT_EQ(P.tr(), R_tr);
		EXPECT_EQ(valuesOf(P.diag()), Ra_diag);

		// x'Px, and x becoming x'P in place.
		cVector x = wholeVector(X.r, 17), y = x.clone();
		double  R_qf = 0.0;
		for (uint32_t i = 0; i < X.r; i++)
			for (uint32_t j = 0; j < X.c; j++) R_qf += x.get()[i] * X.at(i, j) * x.get()[j];
		EXPECT_EQ(x.qf(P), R_qf);
		EXPECT_EQ(x.qf(P), x.qf(dense(X)));
		y *= P;
		EXPECT_EQ(valuesOf(y), valuesOf(x * dense(X)));

		// Rows and columns whose mask byte equals the flag.
		std::vector<char> Ba_mask;
		// The mask bytes run 0, 1, 2, 0, ... so that each flag picks a different set of rows.
		for (uint32_t i = 0; i < X.r; i++) Ba_mask.push_back((char)(i % 3));
		// In the 4x4 shape flag 0 keeps rows 0 and 3 and gives the cells 2, 1, 6, 0, while flag 1
		// keeps only the empty row 1. In the 1x1 shape flags 1 and 2 keep nothing, so a 0x0 subset
		// has to work too.
		for (char C_flag : {0, 1, 2}) {
			std::vector<uint32_t> Na_keep;
			for (uint32_t i = 0; i < X.r; i++)
				if (Ba_mask[i] == C_flag) Na_keep.push_back(i);
			std::vector<double> Ra_sub;
			for (uint32_t i : Na_keep)
				for (uint32_t j : Na_keep) Ra_sub.push_back(X.at(i, j));
			cSpsMatrix* S = P.subset(Ba_mask.data(), C_flag);
			EXPECT_EQ(S->kind(), MATRIX_SPS);
			EXPECT_EQ(S->row(), (uint32_t)Na_keep.size());
			EXPECT_EQ(S->col(), (uint32_t)Na_keep.size());
			EXPECT_EQ(cellsOf(S->toStd()), Ra_sub) << "flag " << (int)C_flag;
			delete S;
		}
	}
}

TEST(SparseMatrix, NonSquareShapesRefuseTheSquareSlots) {
	chooseDeathTestStyle();
	cSpsMatrix P = sparse(shapes()[0]);
	char       Ba_mask[4] = {1, 1, 1, 1};
	// EXPECT_EXIT runs its statement in a child process, so P is still intact here for the calls
	// that follow.
	EXPECT_EXIT(P.tr(), ::testing::ExitedWithCode(1), "Cannot get trace of non-square matrix");
	EXPECT_EXIT(P.diag(), ::testing::ExitedWithCode(1), "Cannot get trace of non-square matrix");
	EXPECT_EXIT(P.subset(Ba_mask, 1), ::testing::ExitedWithCode(1), lit("subset() requires square matrix"));
	// P is 4x5. x fits its rows, so only the missing squareness can stop qf and the in-place
	// product; v is one short of the 5 columns and w one short of the 4 rows.
	cVector x(4u), v(4u), w(3u);
	EXPECT_EXIT(x.qf(P), ::testing::ExitedWithCode(1), lit("Dimension error on [Quadratic form]"));
	EXPECT_EXIT(x *= P, ::testing::ExitedWithCode(1), lit("Dimension error on [Vector-matrix multiplication]"));
	EXPECT_EXIT(w * P, ::testing::ExitedWithCode(1), lit("Dimension error on [Vector-matrix multiplication]"));
	EXPECT_EXIT(P * v, ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(P.scaleCols(v), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(P * cStdMatrix(4, 2), ::testing::ExitedWithCode(1), "Incorrect dimension");
	EXPECT_EXIT(cStdMatrix(2, 5) * P, ::testing::ExitedWithCode(1),
	            lit("Column size of first matrix [5] is not match with row size of second sparse matrix [4]"));
}

TEST(SparseMatrix, RefusedSlots) {
	chooseDeathTestStyle();
	// The square shape is used so that these calls are refused for the operation itself and not
	// for the dimensions.
	cSpsMatrix P = sparse(shapes()[3]);
	cStdMatrix V;
	const char* S_no = "This operation is not supported!";
	EXPECT_EXIT(P.inv(), ::testing::ExitedWithCode(1), S_no);
	EXPECT_EXIT(P - 1.0, ::testing::ExitedWithCode(1), S_no);
	EXPECT_EXIT(P + 1.0, ::testing::ExitedWithCode(1), S_no);
	EXPECT_EXIT(P.setR(nullptr), ::testing::ExitedWithCode(1), S_no);
	EXPECT_EXIT(P.sqrt(), ::testing::ExitedWithCode(1), S_no);
	EXPECT_EXIT(P.eigen(), ::testing::ExitedWithCode(1), S_no);
	EXPECT_EXIT(P.eigen(V), ::testing::ExitedWithCode(1), S_no);
	EXPECT_EXIT(P.addDiag(1.0), ::testing::ExitedWithCode(1), "This function is still not supported!");
}

TEST(SparseMatrix, FileSlotsWriteEveryCell) {
	const std::string S_dir = makeTestFolder("tessir_sparse");
	ASSERT_FALSE(S_dir.empty());
	std::string         S_prefix = S_dir + "/res";
	cLayerSettingsScope X_settings;
	X_settings.outputPrefix(S_prefix);
	// The files are read back below as plain text, so compression has to be off.
	X_settings.gzip(false);
	cSpsMatrix P = sparse(shapes()[0]);
	testing::internal::CaptureStderr();
	P.file("sps", 0);
	NameList Sa_names = {"a", "b", "c", "d", "e"};
	P.file("spsn", &Sa_names, 0);
	testing::internal::GetCapturedStderr();
	// The output name is the prefix, a dot and the name given to file(), so file("sps", 0) is read
	// from res.sps.
	auto S_read = [&](const char* S_name) {
		std::ifstream     X_in(S_prefix + "." + S_name);
		std::stringstream X_ss;
		X_ss << X_in.rdbuf();
		return X_ss.str();
	};
	// Empty cells are written as 0, and every value is followed by a tab, the last one of a row
	// included.
	const std::string S_body = "0\t2\t0\t0\t-1.5\t\n0\t0\t0\t0\t0\t\n3\t0\t0\t4\t0\t\n0\t0\t0\t0\t0\t\n";
	EXPECT_EQ(S_read("sps"), S_body);
	// The names form a header row with the same trailing tab, and the body below it is unchanged.
	EXPECT_EQ(S_read("spsn"), "a\tb\tc\td\te\t\n" + S_body);
	(void)!system(("rm -rf '" + S_dir + "'").c_str());
}

// ---------------------------------------------------------------------------
// Construction from the other kinds
// ---------------------------------------------------------------------------

TEST(SparseMatrix, FromDenseANaNIsStored) {
	// The constructor keeps cells that are not equal to zero, and NaN passes that test. The stored
	// cells are therefore (0, 0) and (1, 1), with row ends 1 and 2.
	cSpsMatrix P = sparse(Cells{"nan", 2, 2, {NaN, 0, 0, 1}});
	ASSERT_EQ(P.count(), 2u);
	EXPECT_TRUE(std::isnan(P.values()[0]));
	EXPECT_EQ(P.values()[1], 1.0);
	EXPECT_EQ(P.rowEnds()[0], 1u);
	EXPECT_EQ(P.colIndices()[1], 1u);
	EXPECT_TRUE(std::isnan(P.toStd().getRowArray()[0][0]));
}

TEST(SparseMatrix, FromSymmetricKeepsTheLowerTriangle) {
	// ((1), (0, 3), (4, 0, -2)): the upper cells stay empty.
	const double Ra_packed[] = {1, 0, 3, 4, 0, -2};
	// The packed array holds the lower triangle row by row, row i starting at i(i + 1)/2, so the 4
	// at index 3 is cell (2, 0).
	cSymMatrix   S(Ra_packed, 3);
	testing::internal::CaptureStderr();
	cSpsMatrix  P(S);
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(P.count(), 4u);
	EXPECT_EQ(cellsOf(P.toStd()), (std::vector<double>{1, 0, 0, 0, 3, 0, 4, 0, -2}));
	// 4 of the 6 cells of the triangle.
	EXPECT_NE(S_err.find("A symmetric sparse matrix over 10% filled was made"), std::string::npos) << S_err;
}

TEST(SparseMatrix, FromDiagonalStoresTheNonZeroValues) {
	double*     Ra = _sseVector(4);
	Ra[0] = 2, Ra[1] = 0, Ra[2] = -1, Ra[3] = NaN;
	cDiagMatrix D(4, Ra);
	cSpsMatrix  P(D);
	ASSERT_EQ(P.count(), 3u);
	EXPECT_EQ(P.row(), 4u);
	EXPECT_EQ(P.col(), 4u);
	// Row 1 has a zero on the diagonal and stores nothing, so its end repeats the 1 of row 0.
	EXPECT_EQ(std::vector<uint32_t>(P.rowEnds(), P.rowEnds() + 4), (std::vector<uint32_t>{1, 1, 2, 3}));
	EXPECT_EQ(std::vector<uint32_t>(P.colIndices(), P.colIndices() + 3), (std::vector<uint32_t>{0, 2, 3}));
	std::vector<double> Ra_cells = cellsOf(P.toStd());
	EXPECT_TRUE(std::isnan(Ra_cells[15]));
	// Replaced by a plain number because a NaN would make the vector comparison below fail even
	// when the cells are right.
	Ra_cells[15] = 7;
	EXPECT_EQ(Ra_cells, (std::vector<double>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 7}));
}

TEST(SparseMatrix, FillWarning) {
	// One cell per row of a 3 x 3: 3/9 is over a tenth.
	Cells X{"3x3", 3, 3, {0, 4, 0, 5, 0, 0, 0, 0, 6}};
	cStdMatrix M = dense(X);
	// Built directly rather than through sparse(), which would swallow the warning this test is
	// looking for.
	testing::internal::CaptureStderr();
	cSpsMatrix  P(M);
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("WARNING"), std::string::npos) << S_err;
	EXPECT_NE(S_err.find("A sparse matrix over 10% filled was made"), std::string::npos) << S_err;
	EXPECT_EQ(std::vector<uint32_t>(P.rowEnds(), P.rowEnds() + 3), (std::vector<uint32_t>{1, 2, 3}));
	// Ten cells of a 10 x 10 are exactly a tenth: no warning.
	cStdMatrix N(10, 10);
	// 3 and 10 have no common factor, so (3 i) mod 10 visits each column once; the values 1 to 10
	// are all non-zero, which gives ten stored cells.
	for (uint32_t i = 0; i < 10; i++) N.getRowArray()[i][(i * 3) % 10] = i + 1.0;
	testing::internal::CaptureStderr();
	cSpsMatrix Q(N);
	S_err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(Q.count(), 10u);
	EXPECT_EQ(S_err.find("filled"), std::string::npos) << S_err;
}

TEST(SparseMatrix, FillRatioOfLargeOrders) {
	// 70,000 x 70,000 cells: their count wraps in 32 bits to 605,032,704,
	// which would turn a 2 % fill into 16.2 %.
	EXPECT_DOUBLE_EQ(cSpsMatrix::fillRatio(98000000u, 70000u, 70000u), 0.02);
	// The triangle has 70,000 * 70,001 / 2 = 2,450,035,000 cells. That fits in 32 bits, but the
	// product before halving does not, so it has to be formed in a wider type.
	EXPECT_DOUBLE_EQ(cSpsMatrix::triangleFillRatio(49000700u, 70000u), 0.02);
	EXPECT_LE(cSpsMatrix::fillRatio(98000000u, 70000u, 70000u), 0.1);
}

// ---------------------------------------------------------------------------
// A structure set from outside
// ---------------------------------------------------------------------------

TEST(SparseMatrix, StructureSetFromOutside) {
	// ((1, 0, 0, 2), (), (0, 3, 4, 0)).
	cSpsMatrix     P(3, 4, 4);
	// Row ends 2, 2, 4 give stored cells 0 and 1 to row 0, none to row 1, and cells 2 and 3 to row
	// 2; their columns are 0, 3 and 1, 2.
	const uint32_t Na_end[] = {2, 2, 4}, Na_col[] = {0, 3, 1, 2};
	EXPECT_FALSE(P.hasStructure());
	P.setStructure(Na_end, Na_col);
	EXPECT_TRUE(P.hasStructure());
	for (uint32_t e = 0; e < 4; e++) P.values()[e] = e + 1.0;
	EXPECT_EQ(cellsOf(P.toStd()), (std::vector<double>{1, 0, 0, 2, 0, 0, 0, 0, 0, 3, 4, 0}));
	// Another matrix of the same structure with its own values.
	const double Ra_val[] = {-1, -2, -3, -4};
	// Takes the structure from P and the values from the array, in stored-cell order. P is checked
	// again below to show that its own values are untouched.
	cSpsMatrix   Q(P, Ra_val);
	EXPECT_EQ(cellsOf(Q.toStd()), (std::vector<double>{-1, 0, 0, -2, 0, 0, 0, 0, 0, -3, -4, 0}));
	EXPECT_EQ(cellsOf(P.toStd()), (std::vector<double>{1, 0, 0, 2, 0, 0, 0, 0, 0, 3, 4, 0}));
}

TEST(SparseMatrix, MalformedStructuresHalt) {
	chooseDeathTestStyle();
	// All four columns are valid and distinct, so in the first three cases only the row ends can
	// be the reason for the halt.
	const uint32_t Na_col[] = {0, 1, 2, 3};
	// Each call builds a fresh 3x4 matrix with room for 4 stored cells, so one case cannot affect
	// the next.
	auto           setEnds = [&](std::vector<uint32_t> Na_end, const uint32_t* Na_c) {
		cSpsMatrix P(3, 4, 4);
		P.setStructure(Na_end.data(), Na_c);
	};
	EXPECT_EXIT(setEnds({2, 1, 4}, Na_col), ::testing::ExitedWithCode(1),
	            lit("Row end [1] of row [1] of a sparse matrix is below the previous row end [2]"));
	EXPECT_EXIT(setEnds({2, 5, 5}, Na_col), ::testing::ExitedWithCode(1),
	            lit("Row end [5] of row [1] of a sparse matrix exceeds its [4] stored cells"));
	EXPECT_EXIT(setEnds({1, 2, 3}, Na_col), ::testing::ExitedWithCode(1),
	            lit("The last row end [3] of a sparse matrix differs from its [4] stored cells"));
	// With row ends 2, 3, 4 the stored cell 2 belongs to row 1, and its column 4 is one past the
	// last valid index, 3.
	const uint32_t Na_bad[] = {0, 1, 4, 2};
	EXPECT_EXIT(setEnds({2, 3, 4}, Na_bad), ::testing::ExitedWithCode(1),
	            lit("Column index [4] of stored cell [2] in row [1] of a sparse matrix exceeds its [4] columns"));
	// A cell given twice, next to each other or not; the same column in two
	// rows is two cells.
	const uint32_t Na_twice[] = {1, 3, 0, 3}, Na_again[] = {2, 0, 2, 3}, Na_rows[] = {2, 2, 0, 3};
	// Row ends 1, 1, 4 give row 2 the columns 3, 0, 3, so the repeat is found although another
	// column lies between the two.
	EXPECT_EXIT(setEnds({1, 1, 4}, Na_twice), ::testing::ExitedWithCode(1),
	            lit("Column index [3] is stored twice in row [2] of a sparse matrix"));
	EXPECT_EXIT(setEnds({3, 3, 4}, Na_again), ::testing::ExitedWithCode(1),
	            lit("Column index [2] is stored twice in row [0] of a sparse matrix"));
	cSpsMatrix P_rows(3, 4, 4);
	// Row ends 1, 2, 4 put column 2 once in row 0 and once in row 1, so the duplicate check has to
	// start anew with each row.
	P_rows.setStructure(std::vector<uint32_t>{1, 2, 4}.data(), Na_rows);
	EXPECT_TRUE(P_rows.hasStructure());
	// Until its structure is set no walk reads the matrix.
	cSpsMatrix P(2, 2, 1);
	// x has the length P needs, so the unset structure is the only reason left for the products
	// below to halt.
	cVector    x(2u);
	const char* S_unset = "The structure of a sparse matrix was read before it was set";
	EXPECT_EXIT(P.toStd(), ::testing::ExitedWithCode(1), S_unset);
	EXPECT_EXIT(P.sumR(), ::testing::ExitedWithCode(1), S_unset);
	EXPECT_EXIT(x * P, ::testing::ExitedWithCode(1), S_unset);
	EXPECT_EXIT(x.qf(P), ::testing::ExitedWithCode(1), S_unset);
	EXPECT_EXIT(cStdMatrix(2, 2) * P, ::testing::ExitedWithCode(1), S_unset);
}

// ---------------------------------------------------------------------------
// Products with sparse operands against their dense forms
// ---------------------------------------------------------------------------

TEST(SparseMatrix, VectorAndDenseProductsOnRandomMatrices) {
	uint64_t N_seed = 100;
	for (uint32_t n : {1u, 2u, 5u, 16u}) {
		// Covers a square and a wider matrix for each n; with n = 5 these are 5x5 and 5x8.
		for (uint32_t c : {n, n + 3}) {
			SCOPED_TRACE(std::to_string(n) + "x" + std::to_string(c));
			Cells      X = randomCells(n, c, N_seed++);
			cSpsMatrix P = sparse(X);
			cStdMatrix D = dense(X);
			cVector    x = wholeVector(n, N_seed++);
			EXPECT_EQ(valuesOf(x * P), valuesOf(x * D));
			cVector v = wholeVector(c, N_seed++);
			EXPECT_EQ(valuesOf(P * v), valuesOf(D * v));
			cStdMatrix M = dense(randomCells(3, n, N_seed++));
			EXPECT_EQ(cellsOf(M * P), cellsOf(M * D));
			// M S P through the dense M S.
			const uint32_t      N_tri = n * (n + 1) / 2;
			// Packed lower triangle with n(n + 1)/2 cells, 15 for n = 5, filled with a repeating
			// run from -3 to 3. The index is cast to int before subtracting because it is
			// unsigned.
			std::vector<double> Ra_packed(N_tri);
			for (uint32_t k = 0; k < N_tri; k++) Ra_packed[k] = (double)((int)(k % 7) - 3);
			cSymMatrix S(Ra_packed.data(), n);
			// M is 3 x n, S is n x n and P is n x c, so the result is 3 x c. The whole-number
			// inputs make an exact comparison possible although the two sides may add in a
			// different order.
			EXPECT_EQ(cellsOf(M.MSP(S, P)), cellsOf((M * S) * D));
			// The quadratic form and the in-place product need as many columns as rows.
			if (n == c) {
				EXPECT_EQ(x.qf(P), x.qf(D));
				cVector y = x.clone();
				y *= P;
				EXPECT_EQ(valuesOf(y), valuesOf(x * D));
			}
		}
	}
}

TEST(SparseMatrix, TripleProductChecksItsShapes) {
	chooseDeathTestStyle();
	cSpsMatrix P = sparse(randomCells(3, 2, 5));
	cSymMatrix S(3);
	// M has 4 columns but S is of order 3, so the first product already does not fit.
	EXPECT_EXIT(cStdMatrix(2, 4).MSP(S, P), ::testing::ExitedWithCode(1), "Incorrect dimension");
	cSymMatrix T(4);
	// Here M and T agree on 4, and the mismatch lies between T and the 3 rows of P.
	EXPECT_EXIT(cStdMatrix(2, 4).MSP(T, P), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

}  // namespace TESSIR_TEST_FILE
