// All-zero and all-ones matrices: every slot on a table of shapes against
// the dense matrix each stands for (a dense matrix built cell by cell, asked
// the same questions), the closed forms where the dense kind has none, the
// dense storage built on demand, and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "test_dense_grid.h"
#include "test_layer_settings.h"
#include "linalg/matrices/idt.h"
#include "linalg/matrices/zro.h"

using namespace grid;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct cShape {
	bool     B_ones;
	uint32_t r, c;
};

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

double** materialize(cMatrix& M) {
	if (M.kind() == MATRIX_ONE) return static_cast<cOneMatrix&>(M).materialize();
	return static_cast<cZroMatrix&>(M).materialize();
}

// The dense grid of a symmetric or dense heap result.
cGrid gridOf(const cMatrix* P) {
	if (P->kind() == MATRIX_SYM) return of(*static_cast<const cSymMatrix*>(P));
	return of(*static_cast<const cStdMatrix*>(P));
}

void expectSameValues(const Vec& Ra_got, const Vec& Ra_want, const char* S_what) {
	ASSERT_EQ(Ra_got.size(), Ra_want.size()) << S_what;
	for (size_t i = 0; i < Ra_want.size(); i++) EXPECT_EQ(Ra_got[i], Ra_want[i]) << S_what << " element " << i;
}

class ConstantMatrix : public ::testing::Test {
protected:
	void SetUp() override {
		char Sa_tmpl[] = "/tmp/tessir_constmat_XXXXXX";
		ASSERT_NE(mkdtemp(Sa_tmpl), nullptr);
		S_dir = Sa_tmpl;
		X_settings.outputPrefix(S_dir + "/res");
		X_settings.gzip(false);
	}
	void TearDown() override { (void)!system(("rm -rf '" + S_dir + "'").c_str()); }
	std::string         S_dir;
	cLayerSettingsScope X_settings;
};

} // namespace

TEST_F(ConstantMatrix, SlotsAgainstTheDenseMatrix) {
	for (const cShape& X : shapes()) {
		SCOPED_TRACE(nameOf(X));
		std::unique_ptr<cMatrix> P_m = make(X);
		cMatrix&                 M   = *P_m;
		double                   R_v = X.B_ones ? 1.0 : 0.0;
		cGrid                    G(X.r, X.c, R_v);
		cStdMatrix               D = toStd(G);
		bool                     B_square = X.r == X.c;

		EXPECT_EQ(M.kind(), X.B_ones ? MATRIX_ONE : MATRIX_ZRO);
		EXPECT_EQ(M.row(), X.r);
		EXPECT_EQ(M.col(), X.c);
		EXPECT_EQ(M.getRowArray(), nullptr);
		EXPECT_EQ(M.isSym(), B_square);

		EXPECT_EQ(M.sum(), D.sum());
		// The empty matrix's mean is 0 / 0, as the dense one's.
		if (X.r)
			EXPECT_EQ(M.mean(), D.mean());
		else
			EXPECT_TRUE(std::isnan(M.mean()) && std::isnan(D.mean()));
		double R_tot = NaN, R_dtot = NaN;
		expectSameValues(valuesOf(M.sumR(&R_tot)), valuesOf(D.sumR(&R_dtot)), "sumR");
		EXPECT_EQ(R_tot, R_dtot);
		expectSameValues(valuesOf(M.sumC(&R_tot)), valuesOf(D.sumC(&R_dtot)), "sumC");
		EXPECT_EQ(R_tot, R_dtot);
		// A factor scales the sums; the total stays the plain sum of the cells.
		expectSameValues(valuesOf(M.sumR(&R_tot, 2.5)), valuesOf(D.sumR(nullptr, 2.5)), "sumR scaled");
		EXPECT_EQ(R_tot, sum(G));
		expectSameValues(valuesOf(M.sumC(&R_tot, -2.0)), valuesOf(D.sumC(nullptr, -2.0)), "sumC scaled");
		EXPECT_EQ(R_tot, sum(G));

		Vec     Ra_v(X.c);
		for (uint32_t j = 0; j < X.c; j++) Ra_v[j] = 1.5 * j - 2.0;
		cVector X_v = vectorOf(Ra_v);
		expectSameValues(valuesOf(M * X_v), valuesOf(D * X_v), "M v");

		if (B_square) {
			EXPECT_EQ(M.tr(), D.tr());
			expectSameValues(valuesOf(M.diag()), valuesOf(D.diag()), "diag");
		}

		// The constant forms: every cell changed, symmetric when square.
		struct {
			cMatrix* P;
			double   R_cell;
		} Xa_const[] = {{M - 0.25, R_v - 0.25}, {M + 3.0, R_v + 3.0}, {M * -2.0, R_v * -2.0}};
		for (auto& Y : Xa_const) {
			std::unique_ptr<cMatrix> P_own(Y.P);
			if (!X.B_ones && Y.P->kind() == MATRIX_ZRO) { // 0 times c stays the zero kind
				EXPECT_EQ(Y.P->row(), X.r);
				continue;
			}
			EXPECT_EQ(Y.P->kind(), B_square ? MATRIX_SYM : MATRIX_STD);
			expectGrid(gridOf(Y.P), cGrid(X.r, X.c, Y.R_cell), 0, "constant form");
		}
		// The zero kind's difference keeps a NaN constant.
		if (!X.B_ones && X.r) {
			std::unique_ptr<cMatrix> P_nan(M - NaN);
			EXPECT_TRUE(std::isnan(P_nan->getRowArray()[X.r - 1][0]));
		}

		std::unique_ptr<cMatrix> P_clone(M.clone());
		EXPECT_EQ(P_clone->kind(), M.kind());
		EXPECT_EQ(P_clone->row(), X.r);
		EXPECT_EQ(P_clone->col(), X.c);

		// Mask bytes are compared with the flag; a 2 is neither 1 nor 0.
		if (B_square) {
			std::vector<char> Ba_mask(X.r);
			for (uint32_t i = 0; i < X.r; i++) Ba_mask[i] = (char)(i % 3);
			for (char C_flag : {(char)0, (char)1, (char)2}) {
				uint32_t N_want = 0;
				for (char C : Ba_mask) N_want += C == C_flag;
				std::unique_ptr<cMatrix> P_sub(M.subset(Ba_mask.data(), C_flag));
				EXPECT_EQ(P_sub->kind(), M.kind());
				EXPECT_EQ(P_sub->row(), N_want);
				EXPECT_EQ(P_sub->col(), N_want);
			}
		}

		// Dense storage on demand, kept and released with the matrix.
		double** Ra = materialize(M);
		ASSERT_NE(Ra, nullptr);
		EXPECT_EQ(M.getRowArray(), Ra);
		EXPECT_EQ(materialize(M), Ra);
		expectGrid(ofRows(Ra, X.r, X.c), G, 0, "materialised");

		M.file("m");
		expectSameValues(numbersOf(S_dir + "/res.m"), G.a, "file");
		if (X.r) {
			// A header line of the names, then the matrix's own rows.
			NameList Sa_names(X.c, "c");
			M.file("mn", &Sa_names, 3);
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
			EXPECT_EQ(N_lines, X.r);
			expectSameValues(Ra_cells, G.a, "file with names");
		}

		M.rem();
		EXPECT_EQ(M.getRowArray(), nullptr);
		EXPECT_EQ(M.row(), 0u);
		EXPECT_EQ(M.col(), 0u);
	}
}

TEST(ConstantMatrixCases, ZeroOfOrderThree) {
	cZroMatrix Z(3);
	EXPECT_EQ(Z.sum(), 0.0);
	EXPECT_EQ(Z.tr(), 0.0);
	EXPECT_EQ(Z.mean(), 0.0);
	double R_tot = NaN;
	expectSameValues(valuesOf(Z.sumR(&R_tot, 4.0)), Vec(3, 0.0), "sumR");
	EXPECT_EQ(R_tot, 0.0);
	cStdMatrix M_vecs(2, 5, 7.0);
	expectSameValues(valuesOf(Z.eigen(M_vecs)), Vec(3, 0.0), "eigenvalues");
	expectGrid(of(M_vecs), cGrid(3, 3, Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}), 0, "eigenvectors");
	expectSameValues(valuesOf(Z.eigen()), Vec(3, 0.0), "eigenvalues only");
	std::unique_ptr<cZroMatrix> P_root(Z.sqrt());
	EXPECT_EQ(P_root->kind(), MATRIX_ZRO);
	EXPECT_EQ(P_root->row(), 3u);
	const char Ba_mask[3] = {1, 0, 1};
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
	expectSameValues(valuesOf(J.sumR(&R_r)), Vec{3, 3}, "sumR");
	expectSameValues(valuesOf(J.sumC(&R_c)), Vec{2, 2, 2}, "sumC");
	EXPECT_EQ(R_r, 6.0);
	EXPECT_EQ(R_c, 6.0);
	cVector X_v = vectorOf({1, 2, 3});
	expectSameValues(valuesOf(J * X_v), Vec{6, 6}, "J v");
	// Not square: the constant forms are dense 2 x 3 matrices.
	std::unique_ptr<cMatrix> P(J * 2.0);
	EXPECT_EQ(P->kind(), MATRIX_STD);
	expectGrid(gridOf(P.get()), cGrid(2, 3, 2.0), 0, "2 J");
}

TEST(ConstantMatrixCases, OnesOfOrderThreeTimesTwo) {
	cOneMatrix               J(3, 3);
	std::unique_ptr<cMatrix> P(J * 2.0);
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
		expectGrid(mul(G_root, G_root), G_j, 1e-14, "root squared");

		cStdMatrix M_vecs;
		Vec        Ra_val = valuesOf(J.eigen(M_vecs));
		Vec        Ra_want(n, 0.0);
		if (n) Ra_want[0] = n;
		expectSameValues(Ra_val, Ra_want, "eigenvalues");
		expectSameValues(valuesOf(J.eigen()), Ra_want, "eigenvalues only");
		cGrid V = of(M_vecs);
		ASSERT_EQ(V.r, n);
		ASSERT_EQ(V.c, n);
		for (uint32_t i = 0; i < n; i++) EXPECT_NEAR(V.at(i, 0), 1.0 / std::sqrt((double)n), 1e-15);
		cGrid I(n, n);
		for (uint32_t i = 0; i < n; i++) I.at(i, i) = 1.0;
		expectGrid(mul(tr(V), V), I, 1e-14, "V'V");
		cGrid G_lv(n, n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) G_lv.at(i, j) = V.at(i, j) * Ra_val[j];
		expectGrid(mul(G_lv, tr(V)), G_j, 1e-14, "V L V'");
	}
}

TEST(ConstantMatrixCases, ConstructionAndCopies) {
	cStdMatrix M(2, 4);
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
	EXPECT_EQ(J.getRowArray(), Ra);
	Z.materialize();
	cZroMatrix Z2(Z), Z3;
	Z3 = Z;
	EXPECT_EQ(Z2.getRowArray(), nullptr);
	EXPECT_EQ(Z3.row(), 2u);
	// A new size drops the storage built for the old one.
	J.init(3, 3);
	EXPECT_EQ(J.getRowArray(), nullptr);
	EXPECT_EQ(J.materialize()[2][2], 1.0);
}

TEST(ConstantMatrixCases, IdentityMinusIdentity) {
	cIdtMatrix I(4), I2(4), I3(3);
	cZroMatrix Z = I - I2;
	EXPECT_EQ(Z.kind(), MATRIX_ZRO);
	EXPECT_EQ(Z.row(), 4u);
	EXPECT_EQ(Z.sum(), 0.0);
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
	EXPECT_EXIT(M.MMt(static_cast<const cMatrix&>(Z)), ::testing::ExitedWithCode(1), "Incorrect matrix type");
	EXPECT_EXIT(M.MMt(static_cast<const cMatrix&>(J)), ::testing::ExitedWithCode(1), "Incorrect matrix type");
}
