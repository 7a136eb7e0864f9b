// Subsets, reordering, symmetric square roots and the family-by-family
// decompositions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

#include "test_decomp_fixture.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sym.h"

namespace TESSIR_TEST_FILE {

using namespace decomp;
using latest::cOwned;
using latest::cOwnedVec;

namespace {

// n x n dense matrix with cell (i, j) = 10 i + j.
cOwned numbered(uint32_t n) {
	// For n up to 10 the two digits of a cell name its origin, so 24 can only come from row 2,
	// column 4, and a misplaced cell shows in its value.
	cOwned A(_sseMatrix(n, n), n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) A[i][j] = 10.0 * i + j;
	return A;
}

// Full symmetric n x n with cell (i, j) = i + j + 100 (i == j).
cOwned symNumbered(uint32_t n) {
	// Both halves are filled, so a cell can be read with its indices in either order. Off the
	// diagonal a value may repeat, as in (0, 3) and (1, 2), both 3.
	cOwned A(_sseMatrix(n, n), n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) A[i][j] = i + j + (i == j ? 100.0 : 0.0);
	return A;
}

TEST(LaSubset, ByOffsetsAndIndices) {
	cOwned A = numbered(5);
	// Starts at row 1, column 2 and takes 2 rows by 3 columns, so the corners are cells (1, 2) =
	// 12 and (2, 4) = 24.
	cOwned B(sseMsubset(A.R, 1, 2, 2, 3), 2);
	EXPECT_EQ(B[0][0], 12);
	EXPECT_EQ(B[1][2], 24);

	// Deliberately not sorted: the result must follow the order of the list, so C[0][1] is cell
	// (4, 0) = 40.
	std::vector<uint32_t> Na = {4, 0, 2};
	cOwned                C(subsetMat(A.R, 99, Na), 3);
	cOwned                D(subsetMatIdx(A.R, 3, Na.data(), 3), 3);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) {
			EXPECT_EQ(C[i][j], 10.0 * Na[i] + Na[j]);
			EXPECT_EQ(D[i][j], C[i][j]);
		}
	// k = -1 and the identity permutation copy the matrix.
	std::vector<uint32_t> Na_id = {0, 1, 2, 3, 4};
	cOwned                E(subsetMatIdx(A.R, 5, Na_id.data()), 5);
	latest::expectSameBits(E.R, A.R, 5, 5);

	// Symmetric storage has only the cells with j <= i, which is why the loops here and in the
	// check below stop at the diagonal.
	cOwned                S(_sseSymMat(5), 5);
	for (uint32_t i = 0; i < 5; i++)
		for (uint32_t j = 0; j <= i; j++) S[i][j] = 10.0 * i + j;
	// Ascending indices keep Na_up[i] >= Na_up[j] whenever i >= j, so each expected cell lies in
	// the stored lower triangle.
	std::vector<uint32_t> Na_up = {1, 3, 4};
	cOwned                F(subsetSym(S.R, 0, Na_up), 3), G(subsetSymIdx(S.R, 3, Na_up.data(), 3), 3);
	// Takes the 3 x 3 diagonal block that starts at index 2, so H[1][0] is cell (3, 2) = 32.
	cOwned                H(subsetSymBlock(S.R, 2, 3), 3);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j <= i; j++) {
			EXPECT_EQ(F[i][j], 10.0 * Na_up[i] + Na_up[j]);
			EXPECT_EQ(G[i][j], F[i][j]);
			EXPECT_EQ(H[i][j], 10.0 * (i + 2) + (j + 2));
		}
}

TEST(LaSubset, RemoveRowCol) {
	cOwned A = numbered(4);
	struct Case {
		uint32_t              r;
		// -1 removes row and column r alone; otherwise the range r to rEnd goes, both ends
		// included, so 1 and 2 leave only 0 and 3 of four.
		int32_t               rEnd;
		std::vector<uint32_t> Na_keep;
	};
	// Covers the first index, the last, a range in the middle and a single one in the middle.
	for (const Case& X : {Case{0, -1, {1, 2, 3}}, Case{3, -1, {0, 1, 2}}, Case{1, 2, {0, 3}}, Case{1, -1, {0, 2, 3}}}) {
		uint32_t k = (uint32_t)X.Na_keep.size();
		cOwned   B(removeRowCol(A.R, 4, X.r, X.rEnd), k);
		for (uint32_t i = 0; i < k; i++)
			for (uint32_t j = 0; j < k; j++) EXPECT_EQ(B[i][j], 10.0 * X.Na_keep[i] + X.Na_keep[j]) << X.r;
	}
}

TEST(LaSubset, ShuffleAndRandomTriangle) {
	cOwned A = numbered(6);
	// The shuffle draws from rand(), so seeding here makes the permutation repeatable for the
	// second call further down.
	srand(7);
	cOwned P(sseShuffleMatrix(A.R, 6, 6, 1), 6);
	// A symmetric permutation: row i is row p_i of A with its columns permuted.
	std::vector<uint32_t> Na_p(6);
	// The diagonal cells of A are 11 p, so dividing recovers the source index: 33 gives 3.
	for (uint32_t i = 0; i < 6; i++) Na_p[i] = (uint32_t)(P[i][i] / 11.0);
	std::vector<uint32_t> Na_sorted = Na_p;
	std::sort(Na_sorted.begin(), Na_sorted.end());
	for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(Na_sorted[i], i) << "without replacement: a permutation";
	for (uint32_t i = 0; i < 6; i++)
		for (uint32_t j = 0; j < 6; j++) EXPECT_EQ(P[i][j], 10.0 * Na_p[i] + Na_p[j]);
	// The same seed draws the same permutation.
	srand(7);
	cOwned P2(sseShuffleMatrix(A.R, 6, 6, 1), 6);
	latest::expectSameBits(P.R, P2.R, 6, 6);
	// With a last argument of 0 the picks are not required to differ, so the test only asks that
	// each diagonal cell comes from the diagonal of A, that is, a multiple of 11.
	cOwned Q(sseShuffleMatrix(A.R, 6, 3, 0), 3);
	for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(std::fmod(Q[i][i], 11.0), 0.0);

	// Reseeding before the check replays the same draws, which fixes the fill order as well: one
	// rand() per cell, row by row up to the diagonal.
	srand(3);
	cOwned T(randSymMatrix(4), 4);
	srand(3);
	for (uint32_t i = 0; i < 4; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(T[i][j], (double)(rand() % 100000) / 1000.0);
}

TEST(LaSubset, SplitByMask) {
	cOwned                A      = symNumbered(5);
	const char            Ba[5]  = {1, 0, 1, 0, 1};
	std::vector<uint32_t> Na_sel = {0, 2, 4}, Na_rest = {1, 3};
	double **             Ra_cross = nullptr, **Ra_rest = nullptr;
	// Returns the block of the selected rows and hands back the selected-by-rest and rest-by-rest
	// blocks through the two pointers.
	cOwned                Sel(splitByMask(A.R, 5, Ba, 3, &Ra_cross, &Ra_rest), 3);
	// These owners must be declared after the call above, which is what fills the pointers. The
	// count they take is the number of rows: Cross is 3 x 2.
	cOwned                Cross(Ra_cross, 3), Rest(Ra_rest, 2);
	for (uint32_t i = 0; i < 3; i++) {
		for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(Sel[i][j], A[Na_sel[i]][Na_sel[j]]);
		for (uint32_t j = 0; j < 2; j++) EXPECT_EQ(Cross[i][j], A[Na_sel[i]][Na_rest[j]]);
	}
	for (uint32_t i = 0; i < 2; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(Rest[i][j], A[Na_rest[i]][Na_rest[j]]);

	double** Ra_c2 = nullptr;
	// Returns the rest block and gives only the cross block through its pointer. C2 may read Ra_c2
	// in the same declaration because declarators are evaluated left to right.
	cOwned   R2(splitRestByMask(A.R, 5, Ba, 3, &Ra_c2), 2), C2(Ra_c2, 3);
	latest::expectSameBits(C2.R, Cross.R, 3, 2);
	for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(R2[i][i], Rest[i][i]);

	double **Ra_c3 = nullptr, **Ra_r3 = nullptr;
	// The roles are swapped although the mask and count are the same: the rest block is returned,
	// the cross block is rest by selected, 2 x 3, and the last pointer receives the selected
	// block.
	cOwned   R3(splitByMaskInv(A.R, 5, Ba, 3, &Ra_c3, &Ra_r3), 2), C3(Ra_c3, 2), S3(Ra_r3, 3);
	for (uint32_t i = 0; i < 2; i++)
		for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(C3[i][j], A[Na_rest[i]][Na_sel[j]]);
	EXPECT_EQ(S3[2][1], Sel[2][1]);
	EXPECT_EQ(R3[1][0], Rest[1][0]);
	// Outputs may be left out; a count that the mask does not select halts.
	cOwned Only(splitByMask(A.R, 5, Ba, 3, nullptr, nullptr), 3);
	// The mask marks three rows while the count says two, and the call has to exit rather than
	// fill blocks of the wrong size.
	EXPECT_EXIT(splitByMask(A.R, 5, Ba, 2, nullptr, nullptr), ::testing::ExitedWithCode(1), "selected rows");
}

// --- square roots -----------------------------------------------------------

TEST(LaSqrt, SquareRoots) {
	for (std::string S_kind : {"spd", "grm", "indef"}) {
		uint32_t n = 16;
		auto     A = makeFull(S_kind, n);
		cOwned   S = toTri(A);
		cOwned   R(sqrtMatrix(S.R, n), n);
		// Symmetric; its square is A's positive part (A itself when A is PSD).
		double** V = nullptr;
		// With the fourth argument true the eigenvectors are the columns of V, so component i of
		// vector k is V[i][k].
		cOwnedVec d(EIGENDECOMPOSITION(S.R, n, &V, true, false));
		cOwned    Vo(V, n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				EXPECT_NEAR(R[i][j], R[j][i], 1e-14);
				long double s = 0, t = 0;
				// Summing in long double keeps the rounding of the reference sums well below the
				// tolerances used next.
				for (uint32_t k = 0; k < n; k++) s += (long double)R[i][k] * R[k][j], t += (long double)V[i][k] * d[k] * V[j][k];
				// The tolerance grows with the largest cell of A but never falls below 1e-12, so
				// the check stays meaningful for both small and large matrices.
				EXPECT_NEAR((double)s, (double)t, 1e-12 * std::max(1.0, maxAbs(A))) << S_kind;
				// An indefinite matrix loses its negative part in the root, so its square can only
				// be compared with the rebuilt positive part and not with A.
				if (S_kind != "indef") {
					EXPECT_NEAR((double)s, A[i][j], 1e-10 * std::max(1.0, maxAbs(A))) << S_kind;
				}
			}
		// From given pairs: the same matrix, the roots left in the array.
		std::vector<double> Ra_l(d.P, d.P + n);
		// This call overwrites d.P, so the eigenvalues are copied just before it and the
		// reconstruction above has to come first.
		cOwned              R2(sqrtMatrixEV(V, d.P, n), n);
		latest::expectSameBits(R2.R, R.R, n, n, "sqrtMatrixEV vs sqrtMatrix");
		for (uint32_t k = 0; k < n; k++) EXPECT_EQ(d[k], Ra_l[k] == 0.0 ? 0.0 : std::sqrt(Ra_l[k]));
	}
	// A negative eigenvalue contributes 0: diag(4, -9) gives diag(2, 0).
	cOwned S2(_sseEmptySymMat(2), 2);
	S2[0][0] = 4, S2[1][1] = -9;
	cOwned R(sqrtMatrix(S2.R, 2), 2);
	EXPECT_EQ(R[0][0], 2.0);
	EXPECT_EQ(R[1][1], 0.0);
	EXPECT_EQ(R[0][1], 0.0);
}

TEST(LaSqrt, SymmetricMatrixSlots) {
	auto       A = makeFull("spd", 7);
	cOwned     T = toTri(A);
	cSymMatrix S(_sseSymMat(7, T.R), 7);
	cStdMatrix M_vecs;
	cVector    X_vals = S.eigen(M_vecs);
	cVector    X_only = S.eigen();
	// The loops below index seven values and rows, so a wrong size has to end the test here.
	ASSERT_EQ(X_vals.size(), 7u);
	ASSERT_EQ(M_vecs.row(), 7u);
	// Eigenvectors as columns.
	double** V = M_vecs.getRowArray();
	std::vector<double> Ra(X_vals.get(), X_vals.get() + 7);
	double** Zr = nullptr;
	// With the fourth argument false the vectors are the rows of Zr, whereas eigen() gives
	// columns; the comparison below therefore swaps the indices.
	cOwnedVec d(EIGENDECOMPOSITION(T.R, 7, &Zr, false, false));
	cOwned    Zo(Zr, 7);
	for (uint32_t k = 0; k < 7; k++) {
		EXPECT_EQ(X_vals.get()[k], d[k]);
		EXPECT_EQ(X_only.get()[k], d[k]);
		for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(V[i][k], Zr[k][i]);
	}
	cSymMatrix* R = S.sqrt();
	// Builds the root from the pairs already computed. Unlike sqrtMatrixEV it leaves the given
	// values as they were, which is checked after the loop.
	cSymMatrix* Q = S.sqrtEV(M_vecs, X_vals, 7);
	cOwned      Dense(sqrtMatrix(T.R, 7), 7);
	for (uint32_t i = 0; i < 7; i++)
		for (uint32_t j = 0; j <= i; j++) {
			EXPECT_EQ(R->getRowArray()[i][j], Dense[i][j]);
			EXPECT_EQ(Q->getRowArray()[i][j], Dense[i][j]);
		}
	EXPECT_EQ(X_vals.get()[0], d[0]) << "the caller's values are kept";
	delete R;
	delete Q;
	// Pairs that do not cover the order are refused.
	cStdMatrix M_none;
	EXPECT_EXIT(S.sqrtEV(M_none, X_vals, 7), ::testing::ExitedWithCode(1), "Incorrect dimension");
}

// --- family blocks --------------------------------------------------------------

// Kinship-like matrix of families given by keys: within a family the cell
// depends on the members' ranks, across families it is 0 in the
// block-diagonal reading (the full matrix also carries noise there, which
// the decomposition must ignore).
struct cFamCase {
	// One key per row of the matrix; equal keys mean the same family, wherever the rows stand.
	std::vector<intptr_t> Na_keys;
	cOwned                S;     // lower triangle with cross-family noise
	std::vector<double>   Ra_bd; // the block-diagonal matrix, n x n
};

cFamCase famCase(const std::vector<intptr_t>& Na_keys) {
	uint32_t n = (uint32_t)Na_keys.size();
	cFamCase X{Na_keys, cOwned(_sseSymMat(n), n), std::vector<double>((size_t)n * n, 0.0)};
	// Seeded from n alone, so the contiguous and interleaved cases, both with nine rows, start
	// from the same cells and differ only in how they are grouped.
	cPM      X_pm(4242.0 + n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			double x = i == j ? 1.0 + X_pm.next() : 0.5 * X_pm.unif();
			// Every pair gets a value in S, but only pairs with equal keys go into Ra_bd, and
			// there into both halves.
			X.S[i][j] = x;
			if (Na_keys[i] == Na_keys[j]) X.Ra_bd[(size_t)i * n + j] = X.Ra_bd[(size_t)j * n + i] = x;
		}
	return X;
}

void expectReconstructs(const cFamCase& X, const std::string& S_what) {
	uint32_t n = (uint32_t)X.Na_keys.size();
	// Runs both layouts of the eigenvector array; vecAt takes the same flag, so the checks below
	// read component i of vector k either way.
	for (char B_tr : {0, 1}) {
		double**  Z = nullptr;
		cOwnedVec d(famEIGENDECOMPOSITION(X.S.R, n, X.Na_keys.data(), &Z, B_tr));
		cOwned    Zo(Z, n);
		// Without an output for the vectors only the values are computed, and they must match
		// exactly.
		cOwnedVec d2(famEIGENDECOMPOSITION(X.S.R, n, X.Na_keys.data(), nullptr, 0));
		for (uint32_t k = 0; k < n; k++) {
			EXPECT_EQ(d[k], d2[k]);
			if (k) {
				EXPECT_LE(d[k - 1], d[k]) << S_what << " ascending";
			}
		}
		// Sum over k of lambda_k v_k v_k' is the block-diagonal matrix.
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				long double s = 0;
				for (uint32_t k = 0; k < n; k++) s += (long double)d[k] * vecAt(Z, k, i, B_tr) * vecAt(Z, k, j, B_tr);
				ASSERT_NEAR((double)s, X.Ra_bd[(size_t)i * n + j], 1e-12) << S_what << " cell " << i << "," << j;
			}
		// Each vector lives on one family.
		for (uint32_t k = 0; k < n; k++) {
			intptr_t N_fam = 0;
			bool     B_set = false;
			for (uint32_t i = 0; i < n; i++) {
				// The comparison with zero is exact on purpose: components outside the vector's
				// own family must be 0 and not merely small.
				if (vecAt(Z, k, i, B_tr) == 0.0) continue;
				if (B_set) {
					ASSERT_EQ(X.Na_keys[i], N_fam) << S_what << " vector " << k;
				}
				N_fam = X.Na_keys[i], B_set = true;
			}
		}
	}
}

TEST(LaFamEigen, ContiguousAndInterleavedFamilies) {
	expectReconstructs(famCase({5, 5, 5, 9, 9, 2, 2, 2, 2}), "contiguous");
	// Family 5 sits at rows 0, 3 and 7 here, so its vectors have to be scattered back to rows that
	// are not adjacent.
	expectReconstructs(famCase({5, 9, 2, 5, 2, 9, 2, 5, 2}), "interleaved");
	expectReconstructs(famCase({-1, 3, -1, 3, 7}), "key -1 is an ordinary family");
	expectReconstructs(famCase({1, 2, 3, 4}), "singletons");
	expectReconstructs(famCase({8, 8, 8, 8, 8, 8}), "one family");
}

TEST(LaFamEigen, EdgeCases) {
	// One family: the eigenvalues of the matrix, ascending.
	auto                  A = makeFull("spd", 6);
	cOwned                S = toTri(A);
	std::vector<intptr_t> Na_one(6, 4), Na_own = {0, 1, 2, 3, 4, 5};
	cOwnedVec             d(famEIGENDECOMPOSITION(S.R, 6, Na_one.data(), nullptr, 0));
	cOwnedVec             e(EIGENDECOMPOSITION(S.R, 6, nullptr, false, false));
	// The family version orders its values ascending and EIGENDECOMPOSITION descending, so index k
	// is matched with 5 - k.
	for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(d[k], e[5 - k]);
	// Every sample its own family: the diagonal sorted, single-cell rows.
	S[3][3] = -2.0;
	double**  Z = nullptr;
	cOwnedVec g(famEIGENDECOMPOSITION(S.R, 6, Na_own.data(), &Z, 0));
	cOwned    Zo(Z, 6);
	std::vector<double> Ra_diag;
	// The -2 set at (3, 3) is expected back as 0, because a negative eigenvalue is raised to zero
	// before the values are sorted.
	for (uint32_t i = 0; i < 6; i++) Ra_diag.push_back(std::max(S[i][i], 0.0));
	std::sort(Ra_diag.begin(), Ra_diag.end());
	for (uint32_t k = 0; k < 6; k++) {
		EXPECT_EQ(g[k], Ra_diag[k]);
		uint32_t N_nz = 0;
		// In a family of one the vector has a single component, so each row of Z must have exactly
		// one non-zero cell.
		for (uint32_t i = 0; i < 6; i++) N_nz += Z[k][i] != 0.0;
		EXPECT_EQ(N_nz, 1u);
	}
}

// The callback handed to sseSwalk: it gets the lower triangle of one group of size k and returns a
// newly allocated triangle of the same size, leaving the input block as it was.
double** doubleIt(double** Ra_block, uint32_t k) {
	double** R = _sseSymMat(k);
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b <= a; b++) R[a][b] = 2.0 * Ra_block[a][b];
	return R;
}

TEST(LaFamEigen, SwalkTransformsEachGroup) {
	uint32_t n = 6;
	cOwned   S(_sseSymMat(n), n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) S[i][j] = 10.0 * i + j + 1;
	// Code 3 groups rows 0, 3 and 5, code 4 groups rows 2 and 4, and row 1 with -1 belongs to no
	// group.
	std::vector<int16_t> Na_codes = {3, -1, 4, 3, 4, 3};
	cOwned               R(sseSwalk(S.R, n, Na_codes.data(), doubleIt), n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			// R[3][0] is 2 * 31 = 62 because rows 0 and 3 share code 3. R[1][1] is 0 although its
			// codes are equal, since -1 leaves even the diagonal cell out.
			bool B_same = Na_codes[i] != -1 && Na_codes[i] == Na_codes[j];
			EXPECT_EQ(R[i][j], B_same ? 2.0 * S[i][j] : 0.0) << i << "," << j;
		}
	EXPECT_EQ(Na_codes[0], 3) << "the caller's codes are kept";
}

} // namespace

}  // namespace TESSIR_TEST_FILE
