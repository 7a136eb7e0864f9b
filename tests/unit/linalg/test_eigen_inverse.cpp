// The generalized inverse from signed eigenpairs: the same matrix as the
// singular-value pseudo-inverse on indefinite, singular and positive
// definite matrices, the counts it reports, the signed decomposition it
// reads, and independence of the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "test_decomp_fixture.h"
#include "frame/log.h"
#include "frame/worker.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sym_inv.h"

namespace TESSIR_TEST_FILE {

using namespace decomp;
using latest::cOwned;
using latest::cOwnedVec;

namespace {

// A family block of the pedigree relatedness with identical twins: parents
// (unrelated), twins C1 = C2 (their two rows are the same), and a sibling.
// Every cell is a multiple of 1/4, and the block is singular with rank 4.
std::vector<std::vector<double>> twinFamilies(uint32_t N_fam) {
	const double Ra_block[5][5] = {{1, 0, .5, .5, .5}, {0, 1, .5, .5, .5}, {.5, .5, 1, 1, .5},
	                               {.5, .5, 1, 1, .5}, {.5, .5, .5, .5, 1}};
	uint32_t                         n = 5 * N_fam;
	std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
	for (uint32_t f = 0; f < N_fam; f++)
		for (uint32_t a = 0; a < 5; a++)
			for (uint32_t b = 0; b < 5; b++) A[5 * f + a][5 * f + b] = Ra_block[a][b];
	return A;
}

// A diagonal matrix with the given values.
std::vector<std::vector<double>> diagonal(const std::vector<double>& Ra_d) {
	std::vector<std::vector<double>> A(Ra_d.size(), std::vector<double>(Ra_d.size(), 0.0));
	for (size_t i = 0; i < Ra_d.size(); i++) A[i][i] = Ra_d[i];
	return A;
}

struct cInverse {
	EigenInverseCounts X_counts;
	cOwned             R;
};

// The inverse through the signed decomposition of A.
cInverse eigenInverse(const std::vector<std::vector<double>>& A) {
	uint32_t  n = (uint32_t)A.size();
	cOwned    S = toTri(A);
	double**  V = nullptr;
	cOwnedVec d(signedEIGENDECOMPOSITION(S.R, n, &V, false));
	cOwned    Vo(V, n);
	cInverse  X{EigenInverseCounts(), cOwned(_sseMatrix(n, n), n)};
	X.X_counts = eigenpairsPseudoInverse(V, d.P, n, X.R.R);
	return X;
}

// The largest difference from the singular-value pseudo-inverse (the
// relatedness inverse of the program before), relative to its largest cell.
double differenceFromSvd(const std::vector<std::vector<double>>& A, double** Ra_inv) {
	uint32_t n = (uint32_t)A.size();
	cOwned   F = toDense(A);
	double** Ra_svd = nullptr;
	EXPECT_TRUE(SVDinverse(F.R, n, &Ra_svd));
	cOwned   P(Ra_svd, n);
	double   R_max = 0.0, R_diff = 0.0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			R_max  = std::max(R_max, std::fabs(P[i][j]));
			R_diff = std::max(R_diff, std::fabs(P[i][j] - Ra_inv[i][j]));
		}
	return R_max > 0.0 ? R_diff / R_max : R_diff;
}

// The number of negative values among R's eigenvalues of a test matrix.
uint32_t negativesInR(const std::string& S_kind, uint32_t n) {
	static cFixture          X_ref("eigen.tsv");
	const std::vector<double>& Ra = X_ref.get(S_kind + "/" + std::to_string(n) + "/val");
	EXPECT_EQ(Ra.size(), n);
	return (uint32_t)std::count_if(Ra.begin(), Ra.end(), [](double x) { return x < 0.0; });
}

TEST(LaEigenInverse, EqualsTheSingularValuePseudoInverse) {
	struct Case {
		std::string                      S_name;
		std::vector<std::vector<double>> A;
		int                              N_negative; // -1: not known beforehand
		uint32_t                         N_zero;
		double                           R_tol;
	};
	const Case Xa_case[] = {
	    // Indefinite (uniform cells), on the row-by-row path and the blocked
	    // one; R counts the negative values.
	    {"indefinite 33", makeFull("indef", 33), (int)negativesInR("indef", 33), 0, 1e-11},
	    {"indefinite 100", makeFull("indef", 100), (int)negativesInR("indef", 100), 0, 1e-11},
	    {"indefinite 300", makeFull("indef", 300), -1, 0, 1e-10},
	    {"positive definite 300", makeFull("spd", 300), 0, 0, 1e-11},
	    // Six families with twins: six exact zero eigenvalues.
	    {"twins", twinFamilies(6), 0, 6, 1e-12},
	    {"twins 60 families", twinFamilies(60), 0, 60, 1e-12},
	    // Orders beyond one panel of the scaled eigenvectors (384 rows).
	    {"twins 100 families", twinFamilies(100), 0, 100, 1e-12},
	    {"diagonal", diagonal({2, -0.5, 0, 4, -8}), 2, 1, 0},
	    // Values below the matrix's precision (n 2^-52 max |lambda|) count
	    // as 0 whatever their sign: 1e-15 of 3 is rounding at order 4.
	    {"negligible", diagonal({1, 1e-17, -1e-17, -3}), 1, 2, 0},
	    {"rounding at order 4", diagonal({1, 1e-15, -1e-15, -3}), 1, 2, 0},
	    {"zero", diagonal({0, 0, 0}), 0, 3, 0},
	};
	for (const Case& X_c : Xa_case) {
		cInverse X = eigenInverse(X_c.A);
		uint32_t n = (uint32_t)X_c.A.size();
		if (X_c.N_negative >= 0) {
			EXPECT_EQ(X.X_counts.N_negative, (uint32_t)X_c.N_negative) << X_c.S_name;
		}
		EXPECT_EQ(X.X_counts.N_zero, X_c.N_zero) << X_c.S_name;
		EXPECT_EQ(X.X_counts.N_kept + X.X_counts.N_zero, n) << X_c.S_name;
		EXPECT_LE(differenceFromSvd(X_c.A, X.R.R), X_c.R_tol) << X_c.S_name;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < i; j++) ASSERT_EQ(X.R[i][j], X.R[j][i]) << X_c.S_name << " symmetric";
	}
	// The smallest eigenvalue with its sign.
	EXPECT_EQ(eigenInverse(diagonal({2, -0.5, 0, 4, -8})).X_counts.R_smallest, -8.0);
	EXPECT_EQ(eigenInverse(diagonal({0, 0, 0})).X_counts.R_smallest, 0.0);
}

// A floor for cells stored with more rounding than a double's (a GRM in
// single precision): a value within it of 0 counts as 0 whatever its sign,
// and its reciprocal enters nothing; the values beyond it are inverted as
// without a floor.
TEST(LaEigenInverse, AFloorTakesTheRoundingOfTheCellsForZero) {
	const std::vector<double> Ra_d = {2.0, -2.3e-9, 4e-9, -0.5};
	const uint32_t            n    = (uint32_t)Ra_d.size();
	cOwned                    V    = toDense(diagonal(std::vector<double>(n, 1.0)));
	const struct {
		double   R_floor;
		uint32_t N_negative, N_zero;
	} Xa_case[] = {{0.0, 2, 0}, {1e-7, 1, 2}, {1.0, 0, 3}};
	for (const auto& X_c : Xa_case) {
		cOwned             R(_sseMatrix(n, n), n);
		EigenInverseCounts X = eigenpairsPseudoInverse(V.R, Ra_d.data(), n, R.R, X_c.R_floor);
		EXPECT_EQ(X.N_negative, X_c.N_negative) << X_c.R_floor;
		EXPECT_EQ(X.N_zero, X_c.N_zero) << X_c.R_floor;
		EXPECT_EQ(X.R_smallest, -0.5) << X_c.R_floor;
		for (uint32_t k = 0; k < n; k++) {
			double R_expect = std::fabs(Ra_d[k]) < X_c.R_floor ? 0.0 : 1.0 / Ra_d[k];
			EXPECT_DOUBLE_EQ(R[k][k], R_expect) << X_c.R_floor << " value " << k;
		}
	}
}

// A floor for each eigenvalue (that of the block its eigenvector lies in):
// each value is judged by its own, so a value under another's floor is
// kept, and the smallest reported is that of the negative values inverted,
// not a value its floor dropped.
TEST(LaEigenInverse, EachEigenvalueIsJudgedByItsOwnFloor) {
	const std::vector<double> Ra_d     = {2.0, -0.5, -3e-5, 1e-4, 4e-9};
	const std::vector<double> Ra_floor = {0.0, 1.0, 1e-5, 1e-3, 0.0};
	const uint32_t            n        = (uint32_t)Ra_d.size();
	cOwned                    V        = toDense(diagonal(std::vector<double>(n, 1.0)));
	cOwned                    R(_sseMatrix(n, n), n);
	EigenInverseCounts        X = eigenpairsPseudoInverse(V.R, Ra_d.data(), n, R.R, Ra_floor.data());
	EXPECT_EQ(X.N_negative, 1u);
	EXPECT_EQ(X.N_zero, 2u);
	EXPECT_EQ(X.R_smallest, -3e-5);
	const std::vector<double> Ra_expect = {0.5, 0.0, -1.0 / 3e-5, 0.0, 1.0 / 4e-9};
	for (uint32_t k = 0; k < n; k++) EXPECT_DOUBLE_EQ(R[k][k], Ra_expect[k]) << "value " << k;
}

// A A+ A = A for the indefinite and the singular matrix: the inverse of what
// is kept, nothing of what is dropped.
TEST(LaEigenInverse, IsAGeneralizedInverse) {
	for (const auto& A : {makeFull("indef", 260), twinFamilies(52)}) {
		uint32_t n = (uint32_t)A.size();
		cInverse X = eigenInverse(A);
		std::vector<double> Ra_ax(n);
		double              R_worst = 0.0;
		for (uint32_t c = 0; c < n; c += 13) {
			// Column c of A A+ A.
			std::vector<double> Ra_col(n), Ra_t(n, 0.0);
			for (uint32_t i = 0; i < n; i++) Ra_col[i] = A[i][c];
			for (uint32_t i = 0; i < n; i++)
				for (uint32_t j = 0; j < n; j++) Ra_t[i] += X.R[i][j] * Ra_col[j];
			for (uint32_t i = 0; i < n; i++) {
				double s = 0.0;
				for (uint32_t j = 0; j < n; j++) s += A[i][j] * Ra_t[j];
				R_worst = std::max(R_worst, std::fabs(s - A[i][c]));
			}
		}
		EXPECT_LT(R_worst, 1e-9) << n;
	}
}

TEST(LaEigenInverse, SignedDecompositionZeroesToTheUsualOne) {
	for (uint32_t n : {40u, 300u}) {
		auto      A = makeFull("indef", n);
		cOwned    S = toTri(A);
		double ** V = nullptr, **W = nullptr;
		cOwnedVec d(signedEIGENDECOMPOSITION(S.R, n, &V, false));
		cOwnedVec e(EIGENDECOMPOSITION(S.R, n, &W, false, false));
		cOwned    Vo(V, n), Wo(W, n);
		EXPECT_LT(d[n - 1], -0.1) << "the negative values are kept";
		for (uint32_t k = 1; k < n; k++) EXPECT_GE(d[k - 1], d[k]) << "descending";
		zeroNegligibleEigenvalues(d.P, n);
		for (uint32_t k = 0; k < n; k++) {
			ASSERT_TRUE(latest::sameBits(d[k], e[k])) << n << " value " << k;
			ASSERT_EQ(memcmp(V[k], W[k], sizeof(double) * n), 0) << n << " vector " << k;
		}
	}
}

TEST(LaEigenInverse, ThreadCountDoesNotChangeResult) {
	ASSERT_EQ(cWorker::getThreadCount(), 0);
	// One panel of the scaled eigenvectors, and two.
	for (const auto& A : {makeFull("indef", 300), twinFamilies(100)}) {
		uint32_t n  = (uint32_t)A.size();
		cInverse R1 = eigenInverse(A);
		for (int N_thr : {2, 3, 8}) {
			clearReport(); // the pool records its core count in the run report
			cWorker::init(N_thr);
			cInverse R2 = eigenInverse(A);
			cWorker::terminate();
			for (uint32_t i = 0; i < n; i++)
				ASSERT_EQ(memcmp(R1.R[i], R2.R[i], sizeof(double) * n), 0) << n << ": " << N_thr << " threads, row " << i;
		}
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
