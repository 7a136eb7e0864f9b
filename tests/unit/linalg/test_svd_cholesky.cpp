// Singular value decomposition and the pseudo-inverse against R's svd, the
// Penrose conditions and the rank; Cholesky factors and determinants against
// R's chol and determinant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "test_decomp_fixture.h"
#include "linalg/decomp.h"

namespace TESSIR_TEST_FILE {

using namespace decomp;
using latest::cOwned;
using latest::cOwnedVec;

namespace {

typedef std::vector<std::vector<double>> Full;

Full mul(const Full& A, const Full& B) {
	size_t n = A.size(), m = B[0].size(), k = B.size();
	Full   C(n, std::vector<double>(m, 0.0));
	for (size_t i = 0; i < n; i++)
		for (size_t j = 0; j < m; j++) {
			long double s = 0;
			for (size_t l = 0; l < k; l++) s += (long double)A[i][l] * B[l][j];
			C[i][j] = (double)s;
		}
	return C;
}

Full T(const Full& A) {
	Full B(A[0].size(), std::vector<double>(A.size()));
	for (size_t i = 0; i < A.size(); i++)
		for (size_t j = 0; j < A[0].size(); j++) B[j][i] = A[i][j];
	return B;
}

Full fromRows(double** R, uint32_t r, uint32_t c) {
	Full A(r, std::vector<double>(c));
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) A[i][j] = R[i][j];
	return A;
}

void expectNearFull(const Full& A, const Full& B, double R_tol, const std::string& S_what) {
	for (size_t i = 0; i < A.size(); i++)
		for (size_t j = 0; j < A[i].size(); j++) ASSERT_NEAR(A[i][j], B[i][j], R_tol) << S_what << " (" << i << "," << j << ")";
}

TEST(LaSvd, Pythag) {
	const double R_big = 1e300, R_small = 1e-300;
	struct Case {
		double a, b, want;
	};
	for (Case X : {Case{3, 4, 5}, Case{-3, 4, 5}, Case{4, -3, 5}, Case{0, 0, 0}, Case{0, -2, 2}, Case{-2, 0, 2},
	               Case{R_big, R_big, R_big * std::sqrt(2.0)}, Case{R_small, R_small, R_small * std::sqrt(2.0)}})
		EXPECT_DOUBLE_EQ(pythag(X.a, X.b), X.want) << X.a << "," << X.b;
}

class LaSvdR : public ::testing::TestWithParam<std::string> {};

// Singular values (as a set: they come unsorted), A = U diag(w) V', the rank
// and the pseudo-inverse with the four Penrose conditions.
TEST_P(LaSvdR, MatchesReference) {
	static cFixture    X_ref("svd.tsv");
	const std::string& S_kind = GetParam();
	for (uint32_t n : {1u, 2u, 3u, 7u, 16u, 33u}) {
		SCOPED_TRACE(S_kind + " n=" + std::to_string(n));
		Full     A = makeFull(S_kind, n);
		double   R_a = std::max(maxAbs(A), 1e-300);
		cOwned   U = toDense(A), V(_sseEmptyMatrix(n, n), n);
		cOwnedVec w(_sseEmptyVec(n));
		ASSERT_TRUE(svdcmpSquare(U.R, n, w.P, V.R));
		std::vector<double> Ra_w(w.P, w.P + n), Ra_ref = X_ref.get(key(S_kind, n, "sv"));
		std::sort(Ra_w.rbegin(), Ra_w.rend());
		for (uint32_t j = 0; j < n; j++) {
			EXPECT_GE(w[j], 0.0);
			EXPECT_NEAR(Ra_w[j], Ra_ref[j], 1e-12 * std::max(R_a, Ra_ref[0]) * n) << "singular value " << j;
		}
		Full Uf = fromRows(U.R, n, n), Vf = fromRows(V.R, n, n), UW = Uf;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) UW[i][j] *= w[j];
		expectNearFull(mul(UW, T(Vf)), A, 1e-12 * R_a * n, "U W V'");
		Full I(n, std::vector<double>(n, 0.0));
		for (uint32_t i = 0; i < n; i++) I[i][i] = 1;
		expectNearFull(mul(T(Vf), Vf), I, 1e-12 * n, "V'V");

		cOwned   M = toDense(A);
		double** Ra_p = nullptr;
		uint32_t N_rank = 99;
		ASSERT_TRUE(SVDinverse(M.R, n, &Ra_p, &N_rank));
		cOwned P(Ra_p, n);
		EXPECT_EQ(N_rank, (uint32_t)X_ref.get(key(S_kind, n, "rank"))[0]);
		Full G = fromRows(P.R, n, n), Ref(n);
		for (uint32_t i = 0; i < n; i++) Ref[i] = X_ref.get(key(S_kind, n, "pinv", i));
		double R_g = std::max(maxAbs(Ref), 1e-300);
		// Symmetric inputs: the result is the Moore-Penrose inverse itself.
		expectNearFull(G, Ref, 1e-8 * R_g, "pseudo-inverse");
		Full AG = mul(A, G), GA = mul(G, A);
		expectNearFull(mul(AG, A), A, 1e-9 * R_a, "A G A = A");
		expectNearFull(mul(GA, G), G, 1e-8 * R_g, "G A G = G");
		expectNearFull(AG, T(AG), 1e-9, "A G symmetric");
		expectNearFull(GA, T(GA), 1e-9, "G A symmetric");
		expectNearFull(fromRows(M.R, n, n), A, 0.0, "input unchanged");
	}
}

INSTANTIATE_TEST_SUITE_P(Kinds, LaSvdR, ::testing::Values("spd", "grm", "dup", "indef", "zero"));

TEST(LaSvd, DiagonalInputAndForms) {
	// Singular value j is |diagonal cell j|, in place; a negative one comes
	// out positive with its column of V negated.
	std::vector<double> Ra_d = {3.0, -5.0, 0.5, 0.0, 2.0};
	uint32_t            n    = 5;
	cOwned              A(_sseEmptyMatrix(n, n), n), V(_sseEmptyMatrix(n, n), n);
	for (uint32_t i = 0; i < n; i++) A[i][i] = Ra_d[i];
	cOwnedVec w(_sseEmptyVec(n));
	ASSERT_TRUE(svdcmpSquare(A.R, n, w.P, V.R));
	for (uint32_t j = 0; j < n; j++) {
		EXPECT_DOUBLE_EQ(w[j], std::fabs(Ra_d[j])) << j;
		// U V' column j product gives the sign back.
		if (Ra_d[j] != 0) {
			EXPECT_DOUBLE_EQ(A[j][j] * V[j][j] * w[j], Ra_d[j]) << j;
		}
	}
	// n = 0 touches nothing and succeeds; SVDcmp refuses it.
	EXPECT_TRUE(svdcmpSquare(nullptr, 0, nullptr, nullptr));
	EXPECT_EXIT(SVDcmp(nullptr, nullptr, nullptr, 0), ::testing::ExitedWithCode(1),
	            "Internal problem in SVD function \\(no observations left\\?\\)");

	// The other forms give the same decomposition of a random square matrix.
	uint32_t N = 7;
	Full     R = makeFull("indef", N);
	R[0][1] += 0.25; // not symmetric
	cOwned    A1 = toDense(R), A2 = toDense(R), V1(_sseEmptyMatrix(N, N), N), V2(_sseEmptyMatrix(N, N), N);
	cOwnedVec w1(_sseEmptyVec(N)), w2(_sseEmptyVec(N));
	ASSERT_TRUE(svdcmpSquare(A1.R, N, w1.P, V1.R));
	ASSERT_TRUE(SVDcmp(A2.R, w2.P, V2.R, N));
	cOwned              A3 = toDense(R);
	std::vector<double> w3;
	Full                V3;
	ASSERT_TRUE(svdcmp(A3.R, N, N, w3, V3));
	cOwned    A4 = toDense(R), V4(_sseEmptyMatrix(N, N), N);
	cOwnedVec w4(_sseEmptyVec(N));
	ASSERT_TRUE(svdcmpSmall(A4.R, w4.P, V4.R, N));
	for (uint32_t j = 0; j < N; j++) {
		EXPECT_EQ(w1[j], w2[j]);
		EXPECT_EQ(w1[j], w3[j]);
		EXPECT_EQ(w1[j], w4[j]);
		for (uint32_t i = 0; i < N; i++) EXPECT_EQ(V1[i][j], V3[i][j]);
	}
	// Non-symmetric input: the result is the transpose of the pseudo-inverse
	// (here the inverse): R G' = I.
	double** Ra_g = nullptr;
	cOwned   M    = toDense(R);
	ASSERT_TRUE(SVDinverse(M.R, N, &Ra_g, nullptr));
	cOwned G(Ra_g, N);
	Full   RGt = mul(R, T(fromRows(G.R, N, N)));
	for (uint32_t i = 0; i < N; i++)
		for (uint32_t j = 0; j < N; j++) EXPECT_NEAR(RGt[i][j], i == j ? 1.0 : 0.0, 1e-10);
	// A larger order would overrun the small form's work array.
	EXPECT_EXIT(svdcmpSmall(nullptr, nullptr, nullptr, 14), ::testing::ExitedWithCode(1), "too large");
	EXPECT_EXIT(
	    {
		    std::vector<double> w;
		    Full                v;
		    svdcmp(nullptr, 0, 3, w, v);
	    },
	    ::testing::ExitedWithCode(1), "no observations left");
}

// The general form on a tall and a wide matrix: A = U diag(w) V'.
TEST(LaSvd, RectangularForm) {
	for (auto X : {std::make_pair(6u, 3u), std::make_pair(3u, 3u)}) {
		uint32_t m = X.first, n = X.second;
		Full     A(m, std::vector<double>(n));
		cPM      X_pm(77.0 + m);
		for (auto& r : A)
			for (auto& x : r) x = X_pm.unif();
		cOwned              U = toDense(A);
		std::vector<double> w;
		Full                V;
		ASSERT_TRUE(svdcmp(U.R, m, n, w, V));
		Full UW = fromRows(U.R, m, n);
		for (uint32_t i = 0; i < m; i++)
			for (uint32_t j = 0; j < n; j++) UW[i][j] *= w[j];
		expectNearFull(mul(UW, T(V)), A, 1e-12, "tall U W V'");
	}
}

// --- Cholesky ---------------------------------------------------------------

class LaCholR : public ::testing::TestWithParam<std::string> {};

TEST_P(LaCholR, MatchesReference) {
	static cFixture    X_ref("chol.tsv");
	const std::string& S_kind = GetParam();
	for (uint32_t n : {1u, 2u, 3u, 7u, 16u, 33u}) {
		SCOPED_TRACE(S_kind + " n=" + std::to_string(n));
		Full   A = makeFull(S_kind, n);
		cOwned L = toDense(A);
		ASSERT_TRUE(chol(L.R, n));
		for (uint32_t i = 0; i < n; i++) {
			const auto& Ra = X_ref.get(key(S_kind, n, "L", i));
			for (uint32_t j = 0; j < n; j++) ASSERT_NEAR(L[i][j], Ra[j], 1e-12) << i << "," << j;
		}
		double R_log = X_ref.get(key(S_kind, n, "logdet"))[0];
		cOwned D = toDense(A), T2 = toTri(A);
		EXPECT_NEAR(determinantCholesky(D.R, n), R_log, 1e-10 * std::max(1.0, std::fabs(R_log)));
		EXPECT_NEAR(std::log((double)detCholesky(T2.R, n)), R_log, 1e-10 * std::max(1.0, std::fabs(R_log)));
		// The determinants leave the diagonal and write L below it.
		for (uint32_t i = 0; i < n; i++) {
			EXPECT_EQ(T2[i][i], A[i][i]);
			for (uint32_t j = 0; j < i; j++) EXPECT_NEAR(T2[i][j], L[i][j], 1e-14);
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Kinds, LaCholR, ::testing::Values("spd", "kin"));

TEST(LaChol, SmallCasesAndFailures) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	EXPECT_TRUE(chol(nullptr, 0)); // nothing to touch
	cOwned One(_sseMatrix(1, 1), 1);
	One[0][0] = 4;
	EXPECT_EQ((double)detCholesky(One.R, 1), 4.0);
	EXPECT_DOUBLE_EQ(determinantCholesky(One.R, 1), std::log(4.0));
	EXPECT_TRUE(chol(One.R, 1));
	EXPECT_EQ(One[0][0], 2.0);

	cOwned Two(_sseMatrix(2, 2), 2);
	Two[0][0] = 4, Two[0][1] = 2, Two[1][0] = 2, Two[1][1] = 3;
	cOwned Two2(_sseMatrix(2, 2, Two.R), 2);
	EXPECT_DOUBLE_EQ((double)detCholesky(Two2.R, 2), 8.0);
	EXPECT_TRUE(chol(Two.R, 2));
	EXPECT_EQ(Two[0][0], 2.0);
	EXPECT_EQ(Two[0][1], 0.0);
	EXPECT_EQ(Two[1][0], 1.0);
	EXPECT_DOUBLE_EQ(Two[1][1], std::sqrt(2.0));

	// Singular positive semi-definite: NaN at the first zero pivot after the first.
	cOwned Sing(_sseMatrix(2, 2), 2);
	Sing[0][0] = Sing[0][1] = Sing[1][0] = Sing[1][1] = 1;
	EXPECT_TRUE(std::isnan((double)detCholesky(Sing.R, 2)));

	cTempOut X_out;
	cOwned   Neg(_sseMatrix(2, 2), 2);
	Neg[0][0] = -1, Neg[0][1] = 0.5, Neg[1][0] = 0.5, Neg[1][1] = 2;
	EXPECT_EXIT(detCholesky(Neg.R, 2), ::testing::ExitedWithCode(1), "choldc failed");
	EXPECT_EXIT(determinantCholesky(Neg.R, 2), ::testing::ExitedWithCode(1), "choldc failed");
	EXPECT_EXIT(determinantCholesky(Sing.R, 2), ::testing::ExitedWithCode(1), "choldc failed");
	cOwned Big(_sseEmptyMatrix(3, 3), 3);
	for (uint32_t i = 0; i < 3; i++) Big[i][i] = 1e200;
	EXPECT_EXIT(detCholesky(Big.R, 3), ::testing::ExitedWithCode(1), "Too large determinant for det\\(\\)");
}

TEST(LaChol, NotPositiveDefiniteIsReported) {
	cTempOut X_out;
	// The first pivot fails: nothing has been touched.
	cOwned Neg(_sseMatrix(2, 2), 2);
	Neg[0][0] = -1, Neg[0][1] = 0.5, Neg[1][0] = 0.5, Neg[1][1] = 2;
	testing::internal::CaptureStderr();
	EXPECT_FALSE(chol(Neg.R, 2));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	const double Ra_neg[2][2] = {{-1, 0.5}, {0.5, 2}};
	for (uint32_t i = 0; i < 2; i++)
		for (uint32_t j = 0; j < 2; j++) EXPECT_EQ(Neg[i][j], Ra_neg[i][j]);
	// The second pivot is 1 - 1 = 0: column 0 already holds L's cells below
	// the diagonal, the diagonal and the upper triangle are still A's.
	cOwned Sing(_sseMatrix(3, 3), 3);
	const double Ra_a[3][3] = {{4, 2, 0}, {2, 1, 0}, {0, 0, 1}};
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) Sing[i][j] = Ra_a[i][j];
	EXPECT_FALSE(chol(Sing.R, 3));
	const double Ra_stood[3][3] = {{4, 2, 0}, {1, 1, 0}, {0, 0, 1}};
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(Sing[i][j], Ra_stood[i][j]) << i << "," << j;
	EXPECT_FALSE(X_out.exists("chol.fail.mat")); // the caller writes it
}

// A cell that is not finite fails the singular value decomposition (and so
// the pseudo-inverse's flag) and the Cholesky factorisation, wherever it
// lies: a 1 x 1 NaN or infinity once came back as a success.
TEST(LaSvd, NonFiniteCellFails) {
	const double NaN = std::numeric_limits<double>::quiet_NaN(), Inf = std::numeric_limits<double>::infinity();
	struct Case {
		std::string S_name;
		uint32_t    n, i, j;
		double      R_value;
	};
	for (const Case& X_c : {Case{"1 x 1 NaN", 1, 0, 0, NaN}, Case{"1 x 1 infinity", 1, 0, 0, Inf},
	                        Case{"NaN in the first diagonal cell", 4, 0, 0, NaN},
	                        Case{"infinity in the first diagonal cell", 4, 0, 0, Inf},
	                        Case{"NaN on the diagonal", 4, 2, 2, NaN}, Case{"infinity on the diagonal", 4, 2, 2, Inf},
	                        Case{"NaN off the diagonal", 4, 2, 1, NaN},
	                        Case{"-infinity off the diagonal", 4, 3, 0, -Inf}}) {
		auto A = makeFull("spd", X_c.n);
		A[X_c.i][X_c.j] = A[X_c.j][X_c.i] = X_c.R_value;
		cOwned   M = toDense(A), L = toDense(A);
		double** Ra_p = nullptr;
		uint32_t N_rank = 0;
		EXPECT_FALSE(SVDinverse(M.R, X_c.n, &Ra_p, &N_rank)) << X_c.S_name;
		cOwned P(Ra_p, X_c.n);
		EXPECT_FALSE(chol(L.R, X_c.n)) << X_c.S_name;
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
