// The small dense solvers without pivoting, against the defining products
// (A A^-1 = I, L U = A, A x = b), the program's symmetric inverse
// (invSymMat, symLUsolve) and brute-force traces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analyses/nullmodel/dense_solvers.h"
#include "dev/memmgr.h"

namespace TESSIR_TEST_FILE {

namespace {

// A symmetric positive definite n x n matrix: a_ij = 1 / (1 + |i - j|) + n [i = j].
struct cDense {
	uint32_t n;
	double** A;
	explicit cDense(uint32_t N, bool B_spd = true) : n(N), A(_sseMatrix(N, N)) {
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++)
				A[i][j] = B_spd ? 1.0 / (1.0 + std::fabs((double)i - j)) + (i == j ? n : 0.0) : std::cos(1.0 + i * 7 + j);
	}
	~cDense() { deallocMatrix(A, n, true); }
};

double maxOffIdentity(double** A, double** B, uint32_t n) {
	double R_worst = 0.0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			double R_s = 0.0;
			for (uint32_t k = 0; k < n; k++) R_s += A[i][k] * B[k][j];
			R_worst = std::max(R_worst, std::fabs(R_s - (i == j ? 1.0 : 0.0)));
		}
	return R_worst;
}

} // namespace

TEST(DenseSolvers, InversesAgreeWithTheSymmetricInverse) {
	for (uint32_t n : {1u, 2u, 5u, 9u}) {
		SCOPED_TRACE(n);
		cDense   D(n);
		double** G = GJ_invMatrix(D.A, n);
		ASSERT_NE(G, nullptr);
		EXPECT_LT(maxOffIdentity(D.A, G, n), 1e-12);
		SymInverse X_sym = symInverseRoutine()(D.A, n, false);
		ASSERT_TRUE(X_sym.Ra_inv);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) EXPECT_NEAR(G[i][j], X_sym.Ra_inv[i][j], 1e-12) << i << " " << j;

		// LU by both factorisations, then the unit solves column by column.
		double** LU  = subsetMatrix(D.A, 0, n, 0, n);
		double** GE  = subsetMatrix(D.A, 0, n, 0, n);
		ASSERT_TRUE(luDecompose(LU, n));
		ASSERT_TRUE(gaussEliminate(GE, n));
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				EXPECT_NEAR(LU[i][j], GE[i][j], 1e-12) << i << " " << j;
				double R_s = 0.0; // (L U)_ij
				for (uint32_t k = 0; k <= std::min(i, j); k++) R_s += (k == i ? 1.0 : LU[i][k]) * LU[k][j];
				EXPECT_NEAR(R_s, D.A[i][j], 1e-12) << i << " " << j;
			}
		std::vector<double> y(n), x(n), z(n);
		for (uint32_t k = 0; k < n; k++) {
			forwardSubstUnit(LU, k, y.data(), n);
			ASSERT_EQ(backSubst(LU, y.data(), x.data(), n), 0);
			for (uint32_t i = 0; i < n; i++) {
				EXPECT_NEAR(x[i], G[i][k], 1e-12) << i << " " << k;
				EXPECT_EQ(y[i], x[i]) << "the right-hand side holds the solution too";
			}
			ASSERT_EQ(symLUsolve(LU, k, z.data(), n), 0);
			for (uint32_t i = 0; i < n; i++) EXPECT_NEAR(z[i], x[i], 1e-14) << i;
		}
		// A general right-hand side: A x = b.
		std::vector<double> b(n);
		for (uint32_t i = 0; i < n; i++) b[i] = 1.0 + i;
		forwardSubst(LU, b.data(), y.data(), n);
		ASSERT_EQ(backSubst(LU, y.data(), x.data(), n), 0);
		for (uint32_t i = 0; i < n; i++) {
			double R_s = 0.0;
			for (uint32_t j = 0; j < n; j++) R_s += D.A[i][j] * x[j];
			EXPECT_NEAR(R_s, b[i], 1e-12) << i;
		}
		for (double** M : {G, LU, GE}) freeDenseBlock(M, n);
		deallocMatrix(X_sym.Ra_inv, n, true);
	}
}

TEST(DenseSolvers, ZeroPivots) {
	// [[0 1] [1 0]] is invertible but has a zero leading pivot.
	double   Ra0[] = {0.0, 1.0}, Ra1[] = {1.0, 0.0};
	double*  A[]   = {Ra0, Ra1};
	EXPECT_EQ(GJ_invMatrix(A, 2), nullptr);
	double** LU = subsetMatrix(A, 0, 2, 0, 2);
	EXPECT_FALSE(luDecompose(LU, 2));
	freeDenseBlock(LU, 2);
	double** GE = subsetMatrix(A, 0, 2, 0, 2);
	EXPECT_FALSE(gaussEliminate(GE, 2));
	freeDenseBlock(GE, 2);
	// An upper factor with a zero last pivot: -1, nothing written.
	double   Rb0[] = {2.0, 1.0}, Rb1[] = {0.0, 0.0};
	double*  U[]   = {Rb0, Rb1};
	double   y[]   = {1.0, 1.0}, x[] = {7.0, 7.0};
	EXPECT_EQ(backSubst(U, y, x, 2), -1);
	EXPECT_EQ(x[1], 7.0);
}

TEST(DenseSolvers, BlocksAndTraces) {
	cDense   D(7, false);
	double** S = subsetMatrix(D.A, 2, 3, 1, 4);
	for (uint32_t r = 0; r < 3; r++)
		for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(S[r][c], D.A[2 + r][1 + c]) << r << " " << c;
	freeDenseBlock(S, 3);

	// A: 4 x 5 (the first rows of a 7 x 5), B: 5 x 3, C: 3 x 4; odd and even widths.
	struct {
		uint32_t N_rows, m, k;
	} Xa_case[] = {{4, 5, 3}, {4, 5, 4}, {1, 1, 1}, {3, 2, 6}};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(std::to_string(X.N_rows) + "x" + std::to_string(X.m) + "x" + std::to_string(X.k));
		cDense   DA(7, false), DB(7, true), DC(7, false);
		double   R_brute = 0.0;
		for (uint32_t i = 0; i < X.N_rows; i++)
			for (uint32_t j = 0; j < X.m; j++)
				for (uint32_t q = 0; q < X.k; q++) R_brute += DA.A[i][j] * DB.A[j][q] * DC.A[q][i];
		double** Ct = _sseMatrix(7, 7);
		for (uint32_t i = 0; i < 7; i++)
			for (uint32_t q = 0; q < 7; q++) Ct[i][q] = DC.A[q][i];
		EXPECT_NEAR(traceTripleProduct(DA.A, DB.A, DC.A, X.N_rows, X.m, X.k), R_brute, 1e-12);
		EXPECT_NEAR(diagSum3matrixSSE(DA.A, DB.A, DC.A, X.N_rows, X.m, X.k, false), R_brute, 1e-12);
		EXPECT_NEAR(diagSum3matrixSSE(DA.A, DB.A, Ct, X.N_rows, X.m, X.k, true), R_brute, 1e-12);
		deallocMatrix(Ct, 7, true);
	}
}

}  // namespace TESSIR_TEST_FILE
