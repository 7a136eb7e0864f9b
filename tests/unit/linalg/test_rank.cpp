// The rank of a symmetric matrix cut at its precision: X X' of rank r, whose
// computed eigenvalues and singular values beyond the r-th are rounding,
// keeps exactly r of them in every generalized inverse of the library (from
// the signed eigenpairs, by singular values, from the zeroed eigenvalues,
// the symmetric matrix's), on the row-by-row and the divide-and-conquer
// path, and each inverse is R's (MASS::ginv, tests/data/decomp/lowrank.tsv)
// and satisfies A A+ A = A to rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "test_decomp_fixture.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrices/sym_inv.h"

namespace TESSIR_TEST_FILE {

using namespace decomp;
using latest::cOwned;
using latest::cOwnedVec;

namespace {

typedef std::vector<std::vector<double>> tFull;

// X X' with X (n x r) drawn from the Park-Miller stream of make_lowrank.R.
tFull lowRank(uint32_t n, uint32_t r) {
	cPM   X_pm(8000.0 + n);
	tFull X(n, std::vector<double>(r));
	for (auto& Ra_row : X)
		for (double& x : Ra_row) x = X_pm.unif();
	tFull A(n, std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			double s = 0.0;
			for (uint32_t l = 0; l < r; l++) s += X[i][l] * X[j][l];
			A[i][j] = s;
		}
	return A;
}

const cFixture& lowRankRef() {
	static cFixture X("lowrank.tsv");
	return X;
}

// A generalized inverse as full rows, and the rank it reports (-1: none).
struct cGinv {
	tFull G;
	int   N_rank = -1;
};

tFull rows(double** R, uint32_t n, bool B_lower) {
	tFull G(n, std::vector<double>(n));
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) G[i][j] = B_lower && j > i ? R[j][i] : R[i][j];
	return G;
}

// The library's generalized inverses of a symmetric matrix.
const std::vector<std::pair<std::string, std::function<cGinv(const tFull&)>>>& routes() {
	static const std::vector<std::pair<std::string, std::function<cGinv(const tFull&)>>> Xa = {
	    {"eigenpairsPseudoInverse",
	     [](const tFull& A) {
		     uint32_t  n = (uint32_t)A.size();
		     cOwned    S = toTri(A), Out(_sseMatrix(n, n), n);
		     double**  V = nullptr;
		     cOwnedVec d(signedEIGENDECOMPOSITION(S.R, n, &V, false));
		     cOwned    Vo(V, n);
		     EigenInverseCounts X = eigenpairsPseudoInverse(V, d.P, n, Out.R);
		     EXPECT_EQ(X.N_negative, 0u) << "rounding taken for a negative eigenvalue";
		     EXPECT_EQ(X.N_kept + X.N_zero, n);
		     return cGinv{rows(Out.R, n, false), (int)X.N_kept};
	     }},
	    {"SVDinverse",
	     [](const tFull& A) {
		     uint32_t n = (uint32_t)A.size(), N_rank = 0;
		     cOwned   F = toDense(A);
		     double** R = nullptr;
		     EXPECT_TRUE(SVDinverse(F.R, n, &R, &N_rank));
		     cOwned Ro(R, n);
		     return cGinv{rows(R, n, false), (int)N_rank};
	     }},
	    {"symSVDinverse",
	     [](const tFull& A) {
		     uint32_t n = (uint32_t)A.size();
		     int      N_rank = 0;
		     cOwned   F = toDense(A);
		     double** R = nullptr;
		     EXPECT_TRUE(symSVDinverse(F.R, n, &R, &N_rank));
		     cOwned Ro(R, n);
		     return cGinv{rows(R, n, true), N_rank};
	     }},
	    {"EVinverse",
	     [](const tFull& A) {
		     uint32_t n = (uint32_t)A.size(), N_rank = 0;
		     cOwned   S = toTri(A);
		     double** R = nullptr;
		     EVinverse(S.R, n, &R, &N_rank);
		     cOwned Ro(R, n);
		     return cGinv{rows(R, n, true), (int)N_rank};
	     }},
	    {"cSymMatrix::invEV",
	     [](const tFull& A) {
		     uint32_t   n = (uint32_t)A.size();
		     cOwned     S = toTri(A);
		     cSymMatrix M(S.R, n, true);
		     cSymMatrix X_inv = M.invEV();
		     return cGinv{rows(X_inv.getRowArray(), n, true), -1};
	     }},
	};
	return Xa;
}

// max |(A G A - A)_ij| / max |A_ij| over every seventh column j (a column
// is A (G a_j), two products with a vector), in long double.
double penroseResidual(const tFull& A, const tFull& G) {
	uint32_t                 n = (uint32_t)A.size();
	std::vector<long double> Ra_ga(n);
	double                   R_worst = 0.0;
	for (uint32_t j = 0; j < n; j += 7) {
		for (uint32_t k = 0; k < n; k++) {
			long double s = 0.0L;
			for (uint32_t l = 0; l < n; l++) s += (long double)G[k][l] * A[l][j];
			Ra_ga[k] = s;
		}
		for (uint32_t i = 0; i < n; i++) {
			long double s = 0.0L;
			for (uint32_t k = 0; k < n; k++) s += (long double)A[i][k] * Ra_ga[k];
			R_worst = std::max(R_worst, (double)std::fabs(s - A[i][j]));
		}
	}
	return R_worst / maxAbs(A);
}

struct cShape {
	uint32_t    n, r;
	std::string S_path;
};
// The order 100 takes the row-by-row reduction and QL, 300 divide and conquer.
const cShape Xa_SHAPES[] = {{100, 25, "row by row"}, {300, 60, "divide and conquer"}};

TEST(LaRank, EigenvaluesBeyondTheRankAreZero) {
	for (const cShape& X_s : Xa_SHAPES) {
		tFull A = lowRank(X_s.n, X_s.r);
		const auto& Ra_chk = lowRankRef().get(key("lowrank", X_s.n, "chk"));
		ASSERT_EQ(Ra_chk.size(), 2u);
		double R_sum = 0.0, R_sq = 0.0;
		for (auto& Ra_row : A)
			for (double x : Ra_row) R_sum += x, R_sq += x * x;
		ASSERT_NEAR(R_sum, Ra_chk[0], 1e-10 * std::fabs(Ra_chk[0])) << "the matrix of make_lowrank.R";
		ASSERT_NEAR(R_sq, Ra_chk[1], 1e-10 * Ra_chk[1]) << "the matrix of make_lowrank.R";
		ASSERT_EQ(lowRankRef().get(key("lowrank", X_s.n, "rank"))[0], (double)X_s.r);
		cOwned    S = toTri(A);
		cOwnedVec d(EIGENDECOMPOSITION(S.R, X_s.n, nullptr, false, false));
		for (uint32_t k = 0; k < X_s.n; k++) {
			if (k < X_s.r)
				EXPECT_GT(d[k], 0.0) << X_s.S_path << " value " << k;
			else
				EXPECT_EQ(d[k], 0.0) << X_s.S_path << " value " << k << " is rounding";
		}
		// Each family block is zeroed at its own order: one block is the matrix.
		std::vector<intptr_t> Na_keys(X_s.n, 3);
		cOwnedVec             f(famEIGENDECOMPOSITION(S.R, X_s.n, Na_keys.data(), (FamilyEigenvectors*)nullptr));
		EXPECT_EQ(std::count(f.P, f.P + X_s.n, 0.0), (long)(X_s.n - X_s.r)) << X_s.S_path << " by family";
	}
}

TEST(LaRank, GeneralizedInversesKeepTheRank) {
	for (const cShape& X_s : Xa_SHAPES) {
		tFull       A     = lowRank(X_s.n, X_s.r);
		const auto& Ra_gz = lowRankRef().get(key("lowrank", X_s.n, "ginvz"));
		const auto& Ra_gs = lowRankRef().get(key("lowrank", X_s.n, "ginv"));
		ASSERT_EQ(Ra_gz.size(), X_s.n);
		double R_gzMax = 0.0;
		for (double x : Ra_gz) R_gzMax = std::max(R_gzMax, std::fabs(x));
		for (const auto& X_route : routes()) {
			std::string S_what = X_route.first + ", " + X_s.S_path;
			cGinv       X      = X_route.second(A);
			if (X.N_rank >= 0) {
				EXPECT_EQ(X.N_rank, (int)X_s.r) << S_what;
			}
			EXPECT_LT(penroseResidual(A, X.G), 1e-12) << S_what << ": A A+ A = A";
			// R's A+: its trace, its sum of squares and its product with z_i = sin(i).
			double R_trace = 0.0, R_sq = 0.0, R_worst = 0.0;
			for (uint32_t i = 0; i < X_s.n; i++) {
				double R_gz = 0.0;
				for (uint32_t j = 0; j < X_s.n; j++) {
					R_gz += X.G[i][j] * std::sin(j + 1.0);
					R_sq += X.G[i][j] * X.G[i][j];
				}
				R_trace += X.G[i][i];
				R_worst = std::max(R_worst, std::fabs(R_gz - Ra_gz[i]));
			}
			EXPECT_LT(R_worst, 1e-9 * R_gzMax) << S_what << ": A+ z against MASS::ginv";
			EXPECT_NEAR(R_trace, Ra_gs[0], 1e-9 * Ra_gs[0]) << S_what << ": trace of A+";
			EXPECT_NEAR(R_sq, Ra_gs[1], 1e-9 * Ra_gs[1]) << S_what << ": sum of squares of A+";
		}
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
