// The matrix kept as family blocks against the same matrix kept whole: its
// cells, subsets, the operator of the gene-level tests, the family-block
// eigendecomposition, the eigen cache and the text export must give what the
// dense rows give, cell for cell and byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "linalg/decomp.h"
#include "linalg/family_blocks.h"
#include "linalg/kernel_algebra.h"
#include "linalg/matrix_export.h"
#include "test_decomp_fixture.h"

namespace TESSIR_TEST_FILE {

using decomp::cTempOut;
using latest::cOwned;
using latest::expectSameOperator;
using latest::cOwnedVec;

namespace {

// Families interleaved over 14 samples (members ascending), the others alone;
// the cells within a family drawn at random with a few exact zeros (spouses),
// the lone diagonals 1 but for one female's 2 and one 0.
const std::vector<std::vector<uint32_t>> FAMILIES = {{0, 3, 4, 9}, {1, 2}, {5, 7, 8, 11, 13}};
const uint32_t                           N_ALL    = 14;

FamilyBlockMatrix blocks(uint32_t N_seed = 7) {
	std::vector<double> Ra_diag(N_ALL, 1.0);
	Ra_diag[6] = 2.0, Ra_diag[12] = 0.0;
	FamilyBlockMatrix             X(Ra_diag);
	std::mt19937_64               X_rng(N_seed);
	std::uniform_real_distribution<double> X_u(0.0, 0.5);
	for (const std::vector<uint32_t>& Na : FAMILIES) {
		FamilyBlockMatrix::Block& X_b = X.block((uint32_t)X.addBlock(Na));
		for (uint32_t a = 0; a < X_b.size(); a++) {
			X_b.at(a, a) += X_u(X_rng) / 4;
			for (uint32_t c = 0; c < a; c++) X_b.at(a, c) = X_b.at(c, a) = (a + c) % 3 ? X_u(X_rng) : 0.0;
		}
	}
	return X;
}

} // namespace

TEST(FamilyBlocks, CellsRowsAndTheirCount) {
	FamilyBlockMatrix X = blocks();
	cOwned            D(X.denseRows(), N_ALL);
	size_t            N_stored = 0;
	for (uint32_t i = 0; i < N_ALL; i++)
		for (uint32_t j = 0; j < N_ALL; j++) {
			bool B_same = X.blockOf(i) >= 0 && X.blockOf(i) == X.blockOf(j);
			EXPECT_EQ(D[i][j], X.cell(i, j));
			EXPECT_EQ(X.cell(i, j), X.cell(j, i));
			if (!B_same && i != j) {
				EXPECT_EQ(X.cell(i, j), 0.0) << i << "," << j;
			}
			N_stored += B_same || i == j;
		}
	EXPECT_EQ(X.storedCells(), N_stored);
	EXPECT_EQ(X.cell(6, 6), 2.0);
	EXPECT_EQ(X.largestDiagonal(), 2.0);
	EXPECT_EQ(X.blockOf(10), -1);
	EXPECT_EQ(X.blockOf(9), 0);
	EXPECT_EQ(X.positionOf(9), 3u);
	// A family starts as the diagonal it covers: a female's 2 stays.
	FamilyBlockMatrix Y(std::vector<double>{1.0, 2.0, 1.0});
	ASSERT_EQ(Y.addBlock({0, 1}), 0);
	EXPECT_EQ(Y.cell(1, 1), 2.0);
	EXPECT_EQ(Y.cell(0, 1), 0.0);
}

TEST(FamilyBlocks, MembersThatCannotFormAFamilyAreRefused) {
	const struct {
		const char*           S_what;
		std::vector<uint32_t> Na;
	} Xa_case[] = {{"none", {}}, {"descending", {4, 2}}, {"twice", {5, 5}}, {"beyond the order", {12, 14}},
	               {"taken by a family", {3, 10}}};
	for (const auto& X_c : Xa_case) {
		FamilyBlockMatrix X = blocks();
		EXPECT_EQ(X.addBlock(X_c.Na), -1) << X_c.S_what;
		EXPECT_EQ(X.blocks().size(), FAMILIES.size()) << X_c.S_what;
		EXPECT_EQ(X.blockOf(10), -1) << X_c.S_what;
	}
}

// A subset in any order: the cells of the kept samples, families reduced to
// their kept members (ascending in the new order), a family without one gone.
TEST(FamilyBlocks, SubsetInAnyOrder) {
	FamilyBlockMatrix X = blocks();
	const std::vector<std::vector<uint32_t>> Xa_keep = {
	    {0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13}, {13, 9, 0, 6, 4, 11, 12}, {10, 6, 12}};
	for (const std::vector<uint32_t>& Na : Xa_keep) {
		FamilyBlockMatrix Y = X.subset(Na);
		ASSERT_EQ(Y.order(), Na.size());
		for (uint32_t a = 0; a < Y.order(); a++)
			for (uint32_t b = 0; b < Y.order(); b++) EXPECT_EQ(Y.cell(a, b), X.cell(Na[a], Na[b])) << a << "," << b;
		for (const FamilyBlockMatrix::Block& X_b : Y.blocks()) {
			EXPECT_TRUE(std::is_sorted(X_b.Na_member.begin(), X_b.Na_member.end()));
			EXPECT_FALSE(X_b.Na_member.empty());
		}
	}
	EXPECT_EQ(X.subset({13, 9, 0, 6, 4, 11, 12}).blocks().size(), 2u) << "{1, 2} has no kept member";
	EXPECT_TRUE(X.subset({10, 6, 12}).blocks().empty());
}

// The operator of the gene-level tests is that of the dense cells, of either
// kind: sparse rows for many samples, dense rows for a few.
TEST(FamilyBlocks, OperatorEqualsThatOfTheDenseCells) {
	FamilyBlockMatrix X = blocks();
	cOwned            D(X.denseRows(), N_ALL);
	SymmetricOperator X_dense = symmetricFromRows(D.R, N_ALL);
	ASSERT_EQ(X_dense.N_kind, SymmetricOperator::SPARSE);
	expectSameOperator(symmetricFromBlocks(X), X_dense);
	FamilyBlockMatrix Y = X.subset({1, 2, 6});
	cOwned            E(Y.denseRows(), 3);
	SymmetricOperator Y_dense = symmetricFromRows(E.R, 3);
	ASSERT_EQ(Y_dense.N_kind, SymmetricOperator::DENSE);
	expectSameOperator(symmetricFromBlocks(Y), Y_dense);
}

// The family-block decomposition reads the same cells from the blocks as from
// the rows: the same values and vectors, bit for bit, also when the keys join
// two families into one group.
TEST(FamilyBlocks, EigendecompositionEqualsThatOfTheRows) {
	FamilyBlockMatrix X = blocks();
	cOwned            D(X.denseRows(), N_ALL);
	std::vector<std::vector<intptr_t>> Xa_keys(2, std::vector<intptr_t>(N_ALL));
	for (uint32_t i = 0; i < N_ALL; i++) {
		Xa_keys[0][i] = X.blockOf(i) >= 0 ? X.blockOf(i) : 100 + i;
		Xa_keys[1][i] = X.blockOf(i) == 1 ? 2 : Xa_keys[0][i];
	}
	for (const std::vector<intptr_t>& Na_keys : Xa_keys) {
		FamilyEigenvectors X_fromBlocks, X_fromRows;
		cOwnedVec          d(famEIGENDECOMPOSITION(X, Na_keys.data(), &X_fromBlocks));
		cOwnedVec          e(famEIGENDECOMPOSITION(D.R, N_ALL, Na_keys.data(), &X_fromRows));
		for (uint32_t k = 0; k < N_ALL; k++) EXPECT_EQ(d[k], e[k]) << k;
		ASSERT_EQ(X_fromBlocks.Xa_block.size(), X_fromRows.Xa_block.size());
		for (size_t b = 0; b < X_fromRows.Xa_block.size(); b++) {
			EXPECT_EQ(X_fromBlocks.Xa_block[b].Na_member, X_fromRows.Xa_block[b].Na_member);
			EXPECT_EQ(X_fromBlocks.Xa_block[b].Na_row, X_fromRows.Xa_block[b].Na_row);
			EXPECT_EQ(X_fromBlocks.Xa_block[b].Ra_vec, X_fromRows.Xa_block[b].Ra_vec);
		}
	}
}

// The text of the blocks is the text of the rows, in both number formats.
TEST(FamilyBlocks, ExportEqualsThatOfTheRows) {
	cTempOut                 X_out;
	FamilyBlockMatrix        X = blocks();
	cOwned                   D(X.denseRows(), N_ALL);
	std::vector<std::string> Sa_id;
	for (uint32_t i = 0; i < N_ALL; i++) Sa_id.push_back("S" + std::to_string(i));
	for (int N_prec : {0, 4}) {
		testing::internal::CaptureStderr();
		exportSymMat("rows", D.R, N_ALL, &Sa_id, N_prec);
		exportSymMat("blocks", X, &Sa_id, N_prec);
		std::string S_log = testing::internal::GetCapturedStderr();
		EXPECT_EQ(X_out.read("blocks"), X_out.read("rows")) << N_prec;
		EXPECT_NE(S_log.find("Export symmetric matrix [" + X_out.S_prefix + ".blocks] [14]"), std::string::npos)
		    << S_log;
	}
	EXPECT_NE(X_out.read("blocks").find("\t0.0000e+00\t"), std::string::npos) << "zeros in the cells' own format";
}

// A cache written from the blocks is read back by the blocks and by the rows;
// the cache of another matrix is computed anew.  What became of the cache is
// told to the caller, not the user.
TEST(FamilyBlocks, EigenCacheOfTheBlocks) {
	cTempOut X_out;
	X_out.X_settings.makeEv(true);
	X_out.X_settings.evPrefix(nullptr);
	FamilyBlockMatrix    X = blocks();
	std::vector<int32_t> Na_label(N_ALL);
	for (uint32_t i = 0; i < N_ALL; i++) Na_label[i] = X.blockOf(i) >= 0 ? X.blockOf(i) : 100 + (int32_t)i;
	auto X_run = [&](const FamilyBlockMatrix& Y) {
		double**           Ra_v = nullptr;
		double*            Ra_d = nullptr;
		FamilyEigenvectors X_f;
		EigenCacheUse      X_use;
		testing::internal::CaptureStderr();
		getFamilyEigenPhi(Y, Na_label.data(), &Ra_v, &X_f, &Ra_d, nullptr, &X_use);
		std::string S_console = testing::internal::GetCapturedStderr();
		EXPECT_EQ(S_console.find("Cached"), std::string::npos) << S_console;
		EXPECT_EQ(S_console.find("WARNING"), std::string::npos) << S_console;
		deallocMatrix(Ra_v, N_ALL, true);
		free(Ra_d);
		return X_use;
	};
	EXPECT_EQ(X_run(X).N_state, EigenCacheUse::NO_CACHE);
	ASSERT_TRUE(X_out.exists("eigen.vect"));
	EigenCacheUse X_again = X_run(X);
	EXPECT_EQ(X_again.N_state, EigenCacheUse::LOADED);
	EXPECT_EQ(X_again.S_prefix, X_out.S_prefix);
	EXPECT_TRUE(X_again.B_reused) << "under --makeev a cache read is not written anew";
	cOwned        D(X.denseRows(), N_ALL);
	double**      Ra_v = nullptr;
	double*       Ra_d = nullptr;
	EigenCacheUse X_rows;
	getEigenPhi(D.R, N_ALL, &Ra_v, &Ra_d, Na_label.data(), nullptr, &X_rows);
	cOwned    V(Ra_v, N_ALL);
	cOwnedVec d(Ra_d);
	EXPECT_EQ(X_rows.N_state, EigenCacheUse::LOADED);
	EigenCacheUse X_other = X_run(blocks(8));
	EXPECT_EQ(X_other.N_state, EigenCacheUse::STALE);
	EXPECT_EQ(X_other.N_order, N_ALL);
}

}  // namespace TESSIR_TEST_FILE
