// The slots the block-diagonal, all-zero and all-ones kinds share, on one
// table of kinds and one of checks: every kind is asked the same questions,
// and its answers are compared with those of the dense matrix it stands for,
// built cell by cell.  The kinds differ only in the table's columns: the
// vector their product takes, what the constant forms return, and whether
// column names make a header line.
//
// The cells are small whole numbers, so sums and products are exact and are
// compared for equality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "linalg/matrices/zro.h"
#include "test_block_grid.h"
#include "test_dense_grid.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

using namespace grid;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// One matrix of a kind and what its slots must answer.
struct cKindCase {
	std::string               S_name;
	std::function<cMatrix*()> X_make;
	cGrid                     A; // the dense matrix it stands for
	int32_t                   N_kind;
	bool                      B_sym;
	bool                      B_stored; // holds its cells from the start
	// The vector its product takes, and the vector of A's order that stands for.
	Vec Ra_operand, Ra_operandFull;
	// The constant forms M - c, M + c and M * c: the kinds they return, and
	// the dense matrix of a result whose every cell x became x * R_mul + R_add.
	int32_t                                          Na_constKind[3];
	std::function<cGrid(double R_mul, double R_add)> X_constant;
	bool                                             B_namesHeader; // else the names are ignored with a warning
};

// The dense matrix of any result: the constant kinds build their cells on demand.
cGrid denseOfAny(cMatrix& M) {
	switch (M.kind()) {
	case MATRIX_STD: return of(static_cast<cStdMatrix&>(M));
	case MATRIX_SYM: return of(static_cast<cSymMatrix&>(M));
	case MATRIX_BLK: return denseOf(static_cast<cBlkMatrix&>(M));
	case MATRIX_ZRO: return ofRows(static_cast<cZroMatrix&>(M).materialize(), M.row(), M.col());
	case MATRIX_ONE: return ofRows(static_cast<cOneMatrix&>(M).materialize(), M.row(), M.col());
	}
	ADD_FAILURE() << "unexpected kind " << M.kind();
	return cGrid();
}

std::vector<cKindCase> kinds() {
	std::vector<cKindCase> Xa;
	uint64_t               N_seed = 1;
	for (const cBlockShape& X : blockShapes()) {
		cGrid G_blk = blockOf(X, N_seed++);
		Vec   Ra_v  = wholeVec(X.r, N_seed++);
		// One value per block copy stands for that value over the copy's rows;
		// the constants change the blocks' cells, not the zeros between them.
		Xa.push_back({"block " + blockName(X), [=]() { return new cBlkMatrix(blkOf(G_blk, X.r, X.sym)); },
		              denseOf(G_blk, X.r), MATRIX_BLK, X.sym, true, Ra_v, spread(cGrid(1, X.r, Ra_v), X.b).a,
		              {MATRIX_BLK, MATRIX_BLK, MATRIX_BLK},
		              [=](double R_mul, double R_add) {
			              cGrid G = G_blk;
			              for (double& x : G.a) x = x * R_mul + R_add;
			              return denseOf(G, X.r);
		              },
		              false});
	}
	const struct {
		bool     B_ones;
		uint32_t r, c;
	} Xa_const[] = {{false, 0, 0}, {false, 1, 1}, {false, 3, 3}, {true, 0, 0}, {true, 1, 1}, {true, 3, 3}, {true, 2, 3}};
	for (const auto& X : Xa_const) {
		double R_v = X.B_ones ? 1.0 : 0.0;
		Vec    Ra_v(X.c);
		for (uint32_t j = 0; j < X.c; j++) Ra_v[j] = 1.5 * j - 2.0;
		bool    B_square = X.r == X.c;
		int32_t N_dense  = B_square ? MATRIX_SYM : MATRIX_STD;
		cKindCase K{std::string(X.B_ones ? "ones " : "zero ") + std::to_string(X.r) + "x" + std::to_string(X.c),
		            nullptr, cGrid(X.r, X.c, R_v), X.B_ones ? MATRIX_ONE : MATRIX_ZRO, B_square, false, Ra_v, Ra_v,
		            // 0 times c stays the zero kind; the other forms are dense.
		            {N_dense, N_dense, X.B_ones ? N_dense : MATRIX_ZRO},
		            [=](double R_mul, double R_add) { return cGrid(X.r, X.c, R_v * R_mul + R_add); }, true};
		if (X.B_ones)
			K.X_make = [=]() -> cMatrix* { return new cOneMatrix(X.r, X.c); };
		else
			K.X_make = [=]() -> cMatrix* { return new cZroMatrix(X.r); };
		Xa.push_back(K);
	}
	return Xa;
}

bool symmetricKind(int32_t N_kind, const cKindCase& K) {
	if (N_kind == MATRIX_SYM) return true;
	if (N_kind == MATRIX_STD) return false;
	return K.B_sym;
}

// --- The checks ------------------------------------------------------------------

void checkShape(const cKindCase& K, cMatrix& M, const std::string&) {
	EXPECT_EQ(M.kind(), K.N_kind);
	EXPECT_EQ(M.row(), K.A.r);
	EXPECT_EQ(M.col(), K.A.c);
	EXPECT_EQ(M.isSym(), K.B_sym);
	EXPECT_EQ(M.getRowArray() != nullptr, K.B_stored);
}

void checkCells(const cKindCase& K, cMatrix& M, const std::string&) { expectGrid(denseOfAny(M), K.A, 0, "cells"); }

void checkSumAndMean(const cKindCase& K, cMatrix& M, const std::string&) {
	EXPECT_EQ(M.sum(), sum(K.A));
	if (!K.A.a.empty())
		EXPECT_EQ(M.mean(), sum(K.A) / ((double)K.A.r * K.A.c));
	// Without cells the constant kinds' mean is still their constant; only
	// kinds that store cells would give 0 / 0.
	else if (K.N_kind == MATRIX_ZRO || K.N_kind == MATRIX_ONE)
		EXPECT_EQ(M.mean(), K.N_kind == MATRIX_ONE ? 1.0 : 0.0);
	else
		EXPECT_TRUE(std::isnan(M.mean()));
}

void checkRowAndColumnSums(const cKindCase& K, cMatrix& M, const std::string&) {
	double R_tot = NaN;
	EXPECT_EQ(valuesOf(M.sumR(&R_tot)), rowSums(K.A));
	EXPECT_EQ(R_tot, sum(K.A));
	R_tot = NaN;
	EXPECT_EQ(valuesOf(M.sumC(&R_tot)), colSums(K.A));
	EXPECT_EQ(R_tot, sum(K.A));
	// A factor scales the sums; the total stays the plain sum of the cells.
	for (double R_f : {2.5, -3.0}) {
		Vec Ra_row = rowSums(K.A), Ra_col = colSums(K.A);
		for (double& x : Ra_row) x *= R_f;
		for (double& x : Ra_col) x *= R_f;
		R_tot = NaN;
		EXPECT_EQ(valuesOf(M.sumR(&R_tot, R_f)), Ra_row) << R_f;
		EXPECT_EQ(R_tot, sum(K.A));
		R_tot = NaN;
		EXPECT_EQ(valuesOf(M.sumC(&R_tot, R_f)), Ra_col) << R_f;
		EXPECT_EQ(R_tot, sum(K.A));
	}
}

void checkTraceAndDiagonal(const cKindCase& K, cMatrix& M, const std::string&) {
	if (K.A.r != K.A.c) return; // refused, see the kinds' own refusals
	double R_tr = 0.0;
	Vec    Ra_diag;
	for (uint32_t i = 0; i < K.A.r; i++) R_tr += K.A.at(i, i), Ra_diag.push_back(K.A.at(i, i));
	EXPECT_EQ(M.tr(), R_tr);
	EXPECT_EQ(valuesOf(M.diag()), Ra_diag);
}

void checkVectorProduct(const cKindCase& K, cMatrix& M, const std::string&) {
	EXPECT_EQ(valuesOf(M * vectorOf(K.Ra_operand)), mulV(K.A, K.Ra_operandFull));
}

void checkConstantForms(const cKindCase& K, cMatrix& M, const std::string&) {
	const struct {
		cMatrix* P;
		double   R_mul, R_add;
		const char* S_form;
	} Xa_form[] = {{M - 1.5, 1.0, -1.5, "M - c"}, {M + 2.0, 1.0, 2.0, "M + c"}, {M * -0.5, -0.5, 0.0, "M * c"}};
	for (int k = 0; k < 3; k++) {
		std::unique_ptr<cMatrix> P(Xa_form[k].P);
		SCOPED_TRACE(Xa_form[k].S_form);
		EXPECT_EQ(P->kind(), K.Na_constKind[k]);
		EXPECT_EQ(P->isSym(), symmetricKind(K.Na_constKind[k], K));
		expectGrid(denseOfAny(*P), K.X_constant(Xa_form[k].R_mul, Xa_form[k].R_add), 0, Xa_form[k].S_form);
	}
}

void checkClone(const cKindCase& K, cMatrix& M, const std::string&) {
	std::unique_ptr<cMatrix> P(M.clone());
	EXPECT_EQ(P->kind(), M.kind());
	EXPECT_EQ(P->row(), M.row());
	EXPECT_EQ(P->col(), M.col());
	EXPECT_EQ(P->isSym(), M.isSym());
	if (M.getRowArray()) {
		EXPECT_NE(P->getRowArray(), M.getRowArray());
	}
	expectGrid(denseOfAny(*P), K.A, 0, "clone");
}

void checkFiles(const cKindCase& K, cMatrix& M, const std::string& S_dir) {
	M.file("m");
	EXPECT_EQ(numbersOf(S_dir + "/res.m"), K.A.a);
	if (!K.A.r) return;
	NameList Sa_names(K.A.c, "c");
	testing::internal::CaptureStderr();
	M.file("mn", &Sa_names, 3);
	std::string S_err = testing::internal::GetCapturedStderr();
	if (!K.B_namesHeader) {
		EXPECT_NE(S_err.find("colNames will be ignored"), std::string::npos);
		EXPECT_EQ(numbersOf(S_dir + "/res.mn"), K.A.a);
		return;
	}
	// A header line of the names, then the matrix's own rows.
	std::ifstream X_in(S_dir + "/res.mn");
	std::string   S_line;
	ASSERT_TRUE((bool)std::getline(X_in, S_line));
	EXPECT_EQ(S_line.find_first_not_of("c\t "), std::string::npos) << S_line;
	Vec      Ra_cells;
	uint32_t N_lines = 0;
	for (; std::getline(X_in, S_line); N_lines++) {
		std::istringstream X_ss(S_line);
		for (std::string S_tok; X_ss >> S_tok;) Ra_cells.push_back(std::stod(S_tok));
	}
	EXPECT_EQ(N_lines, K.A.r);
	EXPECT_EQ(Ra_cells, K.A.a);
}

// Releasing drops the cells, also those built on demand, and the size.
void checkRelease(const cKindCase& K, cMatrix& M, const std::string&) {
	denseOfAny(M);
	M.rem();
	EXPECT_EQ(M.getRowArray(), nullptr);
	EXPECT_EQ(M.row(), 0u);
	EXPECT_EQ(M.col(), 0u);
	EXPECT_EQ(M.sum(), 0.0);
}

const struct {
	const char* S_name;
	void (*X_check)(const cKindCase&, cMatrix&, const std::string&);
} Xa_check[] = {
    {"shape", checkShape},
    {"cells", checkCells},
    {"sum and mean", checkSumAndMean},
    {"row and column sums", checkRowAndColumnSums},
    {"trace and diagonal", checkTraceAndDiagonal},
    {"vector product", checkVectorProduct},
    {"constant forms", checkConstantForms},
    {"clone", checkClone},
    {"files", checkFiles},
    {"release", checkRelease},
};

class MatrixKindSlots : public ::testing::Test {
protected:
	void SetUp() override {
		S_dir = makeTestFolder("tessir_kindslots");
		ASSERT_FALSE(S_dir.empty());
		X_settings.outputPrefix(S_dir + "/res");
		X_settings.gzip(false);
	}
	void TearDown() override { (void)!system(("rm -rf '" + S_dir + "'").c_str()); }
	std::string         S_dir;
	cLayerSettingsScope X_settings;
};

} // namespace

TEST_F(MatrixKindSlots, EverySlotAgainstTheDenseMatrix) {
	for (const cKindCase& K : kinds())
		for (const auto& X : Xa_check) {
			SCOPED_TRACE(K.S_name + ": " + X.S_name);
			std::unique_ptr<cMatrix> P(K.X_make());
			X.X_check(K, *P, S_dir);
		}
}

}  // namespace TESSIR_TEST_FILE
