// Symmetric eigendecomposition: against R's eigen(symmetric = TRUE), the
// ordering and zeroing rules, layouts, the failure path and independence of
// the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <cmath>
#include <limits>
#include <string>

#include "test_decomp_fixture.h"
#include "linalg/decomp.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

using namespace decomp;
using latest::cOwned;
using latest::cOwnedVec;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

const cFixture& eigenRef() {
	static cFixture X("eigen.tsv");
	return X;
}

// The reference values with the zeroing of the decomposition applied.
std::vector<double> zeroed(std::vector<double> Ra) {
	double R_max = 0;
	for (double x : Ra) R_max = std::max(R_max, std::fabs(x));
	for (double& x : Ra)
		if (R_max != 0 && x < rankTolerance(R_max, (uint32_t)Ra.size())) x = 0;
	return Ra;
}

// Projector of the eigenvectors [k0, k1) of rows Z (or of the reference
// columns) as a dense n x n table.
std::vector<double> projector(uint32_t n, uint32_t k0, uint32_t k1, const std::function<double(uint32_t, uint32_t)>& v) {
	std::vector<double> P((size_t)n * n, 0.0);
	for (uint32_t k = k0; k < k1; k++)
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) P[(size_t)i * n + j] += v(k, i) * v(k, j);
	return P;
}

// Eigenvectors equal R's up to sign, through the projectors of clusters of
// (nearly) equal eigenvalues.
void expectSameSpaces(const std::string& S_kind, uint32_t n, const std::vector<double>& Ra_ref, double** Z) {
	double R_max = 0;
	for (double x : Ra_ref) R_max = std::max(R_max, std::fabs(x));
	for (uint32_t k0 = 0; k0 < n;) {
		uint32_t k1 = k0 + 1;
		while (k1 < n && std::fabs(Ra_ref[k1] - Ra_ref[k1 - 1]) <= 1e-8 * std::max(R_max, 1e-300)) k1++;
		auto P = projector(n, k0, k1, [&](uint32_t k, uint32_t i) { return Z[k][i]; });
		auto Q = projector(n, k0, k1, [&](uint32_t k, uint32_t i) { return eigenRef().get(key(S_kind, n, "vec", k))[i]; });
		for (size_t c = 0; c < P.size(); c++)
			ASSERT_NEAR(P[c], Q[c], 1e-8) << S_kind << " n=" << n << " cluster [" << k0 << "," << k1 << ")";
		k0 = k1;
	}
}

class LaEigenR : public ::testing::TestWithParam<std::string> {};

TEST_P(LaEigenR, MatchesReference) {
	const std::string& S_kind = GetParam();
	ASSERT_GT(eigenRef().size(), 0u) << "reference table missing";
	for (uint32_t n : {1u, 2u, 3u, 4u, 7u, 16u, 33u, 100u, 500u}) {
		if (!eigenRef().has(key(S_kind, n, "val"))) continue;
		SCOPED_TRACE(S_kind + " n=" + std::to_string(n));
		auto        A   = makeFull(S_kind, n);
		const auto& Chk = eigenRef().get(key(S_kind, n, "chk"));
		double      R_s = 0, R_ss = 0;
		for (auto& r : A)
			for (double x : r) R_s += x, R_ss += x * x;
		ASSERT_NEAR(R_s, Chk[0], 1e-9 * std::max(1.0, R_ss)) << "generator differs from the R script";
		ASSERT_NEAR(R_ss, Chk[1], 1e-9 * std::max(1.0, R_ss));

		cOwned    S = toTri(A);
		double**  Z = nullptr;
		cOwnedVec d(EIGENDECOMPOSITION(S.R, n, &Z, false, false));
		cOwned    Zo(Z, n);
		const auto& Ref = eigenRef().get(key(S_kind, n, "val"));
		auto        Rz  = zeroed(Ref);
		double      R_max = 0;
		for (double x : Ref) R_max = std::max(R_max, std::fabs(x));
		for (uint32_t k = 0; k < n; k++) {
			ASSERT_NEAR(d[k], Rz[k], 1e-10 * R_max) << "eigenvalue " << k;
			if (k) {
				ASSERT_GE(d[k - 1], d[k]) << "descending order";
			}
			// Zeroing: nothing below the matrix's precision survives, negatives included.
			ASSERT_TRUE(d[k] == 0.0 || d[k] >= rankTolerance(R_max, n) * (1 - 1e-6)) << d[k];
		}
		expectEigenPairs(A, Ref, Z, false, S_kind);
		if (n <= 33) expectSameSpaces(S_kind, n, Ref, Z);
	}
}

INSTANTIATE_TEST_SUITE_P(Kinds, LaEigenR, ::testing::ValuesIn(Sa_KINDS));

// A diagonal input: the diagonal sorted in descending order (negative ones
// set to 0), unit eigenvectors in the sorted order, ties in input order.
TEST(LaEigen, DiagonalAndSpecialInputs) {
	std::vector<double> Ra_diag = {2.0, -3.0, 5.0, 2.0, 0.0};
	uint32_t            n       = 5;
	cOwned              S(_sseEmptySymMat(n), n);
	for (uint32_t i = 0; i < n; i++) S[i][i] = Ra_diag[i];
	double**  Z = nullptr;
	cOwnedVec d(EIGENDECOMPOSITION(S.R, n, &Z, false, false));
	cOwned    Zo(Z, n);
	std::vector<double>   Ra_want   = {5, 2, 2, 0, 0};
	// Equal values keep their input order; -3 sorts last and is then zeroed.
	std::vector<uint32_t> Na_unitAt = {2, 0, 3, 4, 1};
	for (uint32_t k = 0; k < n; k++) {
		EXPECT_EQ(d[k], Ra_want[k]) << k;
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(Z[k][i], i == Na_unitAt[k] ? 1.0 : 0.0) << k << "," << i;
	}

	// n = 1: the cell, or 0 when negative; the vector [1].
	for (double x : {4.0, -4.0, 0.0}) {
		cOwned    One(_sseSymMat(1), 1);
		One[0][0] = x;
		double**  Z1 = nullptr;
		cOwnedVec d1(EIGENDECOMPOSITION(One.R, 1, &Z1, true, false));
		cOwned    Z1o(Z1, 1);
		EXPECT_EQ(d1[0], std::max(x, 0.0));
		EXPECT_EQ(Z1[0][0], 1.0);
	}

	// All zero: all eigenvalues 0, eigenvectors the identity.
	cOwned    Zero(_sseEmptySymMat(4), 4);
	double**  Z0 = nullptr;
	cOwnedVec d0(EIGENDECOMPOSITION(Zero.R, 4, &Z0, false, false));
	cOwned    Z0o(Z0, 4);
	for (uint32_t k = 0; k < 4; k++) {
		EXPECT_EQ(d0[k], 0.0);
		for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(Z0[k][i], k == i ? 1.0 : 0.0);
	}
}

// Transposed output, QL order, and a full square input give the same pairs.
TEST(LaEigen, LayoutsAndOrders) {
	uint32_t n = 9;
	auto     A = makeFull("indef", n);
	cOwned   S = toTri(A), F = toDense(A);
	double **Zr = nullptr, **Zc = nullptr, **Zn = nullptr, **Zf = nullptr;
	cOwnedVec dr(EIGENDECOMPOSITION(S.R, n, &Zr, false, false));
	cOwnedVec dc(EIGENDECOMPOSITION(S.R, n, &Zc, true, false));
	cOwnedVec dn(EIGENDECOMPOSITION(S.R, n, &Zn, false, true));
	cOwnedVec df(EIGENDECOMPOSITION(F.R, n, &Zf, false, false));
	cOwnedVec dv(EIGENDECOMPOSITION(S.R, n, nullptr, false, false));
	cOwned    o1(Zr, n), o2(Zc, n), o3(Zn, n), o4(Zf, n);
	for (uint32_t k = 0; k < n; k++) {
		EXPECT_EQ(dr[k], dc[k]);
		EXPECT_EQ(dr[k], df[k]);
		EXPECT_EQ(dr[k], dv[k]) << "values alone";
		for (uint32_t i = 0; i < n; i++) {
			EXPECT_EQ(Zr[k][i], Zc[i][k]);
			EXPECT_EQ(Zr[k][i], Zf[k][i]);
		}
	}
	// noSort: the same pairs (bit for bit) in another order.
	std::vector<bool> Ba_used(n, false);
	for (uint32_t k = 0; k < n; k++) {
		bool B_found = false;
		for (uint32_t q = 0; q < n && !B_found; q++) {
			if (Ba_used[q] || memcmp(Zn[q], Zr[k], n * sizeof(double))) continue;
			Ba_used[q] = B_found = true;
			EXPECT_EQ(dn[q], dr[k]);
		}
		EXPECT_TRUE(B_found) << "pair " << k << " missing from the unsorted result";
	}
	// The input is not changed.
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) ASSERT_EQ(S[i][j], A[i][j]);
}

TEST(LaEigen, FailureWritesMatrixAndHalts) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	cTempOut X_out;
	cOwned   S(_sseSymMat(3), 3);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j <= i; j++) S[i][j] = 1.0 + i + j;
	S[2][1] = NaN;
	EXPECT_EXIT(EIGENDECOMPOSITION(S.R, 3, nullptr, false, false), ::testing::ExitedWithCode(1),
	            "Eigendecomposition failed of dimension \\[3\\] matrix");
	ASSERT_TRUE(X_out.exists("eigen.failed.mat"));
	EXPECT_EQ(X_out.read("eigen.failed.mat"), "1\t2\t3\t\n2\t3\tnan\t\n3\tnan\t5\t\n");
	EXPECT_EXIT(EIGENDECOMPOSITION(S.R, 0, nullptr, false, false), ::testing::ExitedWithCode(1), "empty matrix");

	// The flag form returns null instead, writing nothing.
	unlink(X_out.path("eigen.failed.mat").c_str());
	bool     B_failed = false;
	double** Z        = nullptr;
	EXPECT_EQ(EIGENDECOMPOSITION(S.R, 3, &B_failed, &Z, false, false), nullptr);
	EXPECT_TRUE(B_failed);
	EXPECT_EQ(Z, nullptr);
	EXPECT_FALSE(X_out.exists("eigen.failed.mat"));
	S[2][1] = 0.5;
	cOwnedVec d(EIGENDECOMPOSITION(S.R, 3, &B_failed, &Z, false, false));
	cOwned    Zo(Z, 3);
	EXPECT_NE(d.P, nullptr);
	EXPECT_FALSE(B_failed) << "a successful run clears the flag";
}

// A cell that is not finite fails the decomposition, wherever it lies and
// whatever the order or the path: no value of such a matrix comes back (an
// infinity on the diagonal gave zero eigenvalues, a 1 x 1 NaN a NaN).
TEST(LaEigen, NonFiniteCellFails) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	const double Inf = std::numeric_limits<double>::infinity();
	struct Case {
		std::string S_name;
		uint32_t    n, i, j;
		double      R_value;
	};
	const Case Xa_case[] = {
	    {"1 x 1 NaN", 1, 0, 0, NaN},          {"1 x 1 infinity", 1, 0, 0, Inf},
	    {"1 x 1 -infinity", 1, 0, 0, -Inf},   {"infinity in the first diagonal cell", 5, 0, 0, Inf},
	    {"-infinity in the first diagonal cell", 5, 0, 0, -Inf},
	    {"NaN in the first diagonal cell", 5, 0, 0, NaN},
	    {"infinity on the diagonal", 5, 3, 3, Inf}, {"NaN on the diagonal", 5, 3, 3, NaN},
	    {"infinity off the diagonal", 5, 3, 1, Inf}, {"-infinity off the diagonal", 5, 4, 0, -Inf},
	    {"NaN off the diagonal", 5, 3, 1, NaN},
	};
	cTempOut X_out;
	// The row-by-row reduction with QL, and the blocked reduction with divide
	// and conquer (values alone: QL after the blocked reduction).
	for (uint32_t N_from : {256u, 1u}) {
		cPath       X_path(N_from, eEigenKernel::AUTOMATIC);
		std::string S_path = N_from == 1 ? "divide and conquer" : "row by row";
		for (const Case& X_c : Xa_case) {
			auto A = makeFull("spd", X_c.n);
			A[X_c.i][X_c.j] = A[X_c.j][X_c.i] = X_c.R_value;
			cOwned S = toTri(A);
			for (bool B_vecs : {true, false}) {
				std::string S_what   = S_path + ", " + X_c.S_name + (B_vecs ? ", with vectors" : ", values alone");
				bool        B_failed = false;
				double**    Z        = nullptr;
				double*     d        = EIGENDECOMPOSITION(S.R, X_c.n, &B_failed, B_vecs ? &Z : nullptr, false, false);
				EXPECT_TRUE(B_failed) << S_what;
				EXPECT_EQ(d, nullptr) << S_what;
				EXPECT_EQ(Z, nullptr) << S_what;
				free(d);
			}
		}
		// The forms without a flag halt, saying why, and leave the matrix behind.
		cOwned One(_sseSymMat(1), 1);
		One[0][0] = NaN;
		EXPECT_EXIT(signedEIGENDECOMPOSITION(One.R, 1, nullptr, false), ::testing::ExitedWithCode(1),
		            "Eigendecomposition failed of dimension \\[1\\] matrix: a cell is not a finite number")
		    << S_path;
		EXPECT_EQ(X_out.read("eigen.failed.mat"), "nan\t\n") << S_path;
		unlink(X_out.path("eigen.failed.mat").c_str());
	}
}

// The pool splits rows and column blocks; every thread count gives the same bits.
TEST(LaEigen, ThreadCountDoesNotChangeResult) {
	uint32_t n = 400; // large enough for every stage to use the pool
	auto     A = makeFull("spd", n);
	cOwned   S = toTri(A);
	ASSERT_EQ(cWorker::getThreadCount(), 0);
	double**  Z1 = nullptr;
	cOwnedVec d1(EIGENDECOMPOSITION(S.R, n, &Z1, false, false));
	cOwned    o1(Z1, n);
	for (int N_thr : {2, 3, 8}) {
		clearReport();
		cWorker::init(N_thr);
		double**  Z2 = nullptr;
		cOwnedVec d2(EIGENDECOMPOSITION(S.R, n, &Z2, false, false));
		cOwned    o2(Z2, n);
		cWorker::terminate();
		for (uint32_t k = 0; k < n; k++) {
			ASSERT_TRUE(latest::sameBits(d1[k], d2[k])) << N_thr << " threads, value " << k;
			for (uint32_t i = 0; i < n; i++)
				ASSERT_TRUE(latest::sameBits(Z1[k][i], Z2[k][i])) << N_thr << " threads, vector " << k << "," << i;
		}
	}
	expectEigenPairs(A, std::vector<double>(d1.P, d1.P + n), Z1, false, "n=400");
}

// EVinverse: the inverse of a positive definite matrix, the Moore-Penrose
// inverse of a singular one, and the rank.
TEST(LaEigen, EVinverse) {
	cFixture X_svd("svd.tsv");
	for (auto X : {std::make_pair(std::string("spd"), 16u), std::make_pair(std::string("grm"), 16u),
	               std::make_pair(std::string("dup"), 7u), std::make_pair(std::string("zero"), 3u)}) {
		std::string S_kind = X.first;
		uint32_t    n = X.second, N_rankWant = (uint32_t)X_svd.get(key(S_kind, n, "rank"))[0];
		auto        A = makeFull(S_kind, n);
		cOwned      S = toTri(A);
		double**    Ra_inv = nullptr;
		uint32_t    N_rank = 99;
		EXPECT_EQ(EVinverse(S.R, n, &Ra_inv, &N_rank), 1);
		cOwned Inv(Ra_inv, n);
		EXPECT_EQ(N_rank, N_rankWant) << S_kind;
		// A G A = A and G A G = G (G symmetric, from its triangle).
		auto G = [&](uint32_t i, uint32_t j) { return i >= j ? Inv[i][j] : Inv[j][i]; };
		std::vector<std::vector<double>> AG(n, std::vector<double>(n)), GA(n, std::vector<double>(n));
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				long double s = 0;
				for (uint32_t k = 0; k < n; k++) s += (long double)A[i][k] * G(k, j);
				AG[i][j] = (double)s;
			}
		double R_a = std::max(maxAbs(A), 1.0);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				long double s = 0, t = 0;
				for (uint32_t k = 0; k < n; k++) s += (long double)AG[i][k] * A[k][j], t += (long double)G(i, k) * AG[k][j];
				EXPECT_NEAR((double)s, A[i][j], 1e-9 * R_a) << S_kind << " AGA";
				EXPECT_NEAR((double)t, G(i, j), 1e-7 * std::max(1.0, std::fabs(G(i, j)))) << S_kind << " GAG";
				if (S_kind == "spd") {
					EXPECT_NEAR(AG[i][j], i == j ? 1.0 : 0.0, 1e-10);
				}
			}
		for (uint32_t k = 0; k < n && S_kind == "zero"; k++) EXPECT_EQ(G(k, k), 0.0) << "no infinities";
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
