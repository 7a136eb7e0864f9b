// Helpers of the linear-algebra tests: owned row-pointer matrices, random
// operands and a long-double reference with an error bound.
#pragma once
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dev/memmgr.h"
#include "linalg/kernel_algebra.h"
#include "linalg/matrix_kernels.h"

namespace latest {

// Row-pointer matrix with aligned rows, released on scope exit.
struct cOwned {
	double** R      = nullptr;
	uint32_t N_rows = 0;
	cOwned() = default;
	cOwned(double** Ra, uint32_t N) : R(Ra), N_rows(N) {}
	cOwned(cOwned&& X) noexcept : R(X.R), N_rows(X.N_rows) { X.R = nullptr; }
	cOwned& operator=(cOwned&& X) noexcept {
		std::swap(R, X.R);
		std::swap(N_rows, X.N_rows);
		return *this;
	}
	cOwned(const cOwned&) = delete;
	~cOwned() { deallocMatrix(R, N_rows, true); }
	double* operator[](uint32_t i) const { return R[i]; }
};

// Aligned vector released on scope exit.
struct cOwnedVec {
	double* P = nullptr;
	cOwnedVec() = default;
	explicit cOwnedVec(double* Ra) : P(Ra) {}
	cOwnedVec(cOwnedVec&& X) noexcept : P(X.P) { X.P = nullptr; }
	cOwnedVec(const cOwnedVec&) = delete;
	~cOwnedVec() { free(P); }
	double& operator[](uint32_t i) const { return P[i]; }
};

inline double randVal(std::mt19937_64& X_rng) {
	// Mixed magnitudes and signs, so cancellation and rounding both occur.
	std::uniform_real_distribution<double> X_u(-1.0, 1.0);
	double x = X_u(X_rng);
	return (X_rng() % 7 == 0) ? x * 1000.0 : x;
}

inline cOwnedVec randVec(uint32_t n, uint64_t N_seed) {
	std::mt19937_64 X_rng(N_seed);
	double*         Ra = _sseVector(n);
	for (uint32_t i = 0; i < n; i++) Ra[i] = randVal(X_rng);
	return cOwnedVec(Ra);
}

inline cOwned randDense(uint32_t r, uint32_t c, uint64_t N_seed) {
	std::mt19937_64 X_rng(N_seed);
	double**        Ra = _sseMatrix(r, c);
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) Ra[i][j] = randVal(X_rng);
	return cOwned(Ra, r);
}

inline cOwned randSym(uint32_t n, uint64_t N_seed) {
	std::mt19937_64 X_rng(N_seed);
	double**        Ra = _sseSymMat(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) Ra[i][j] = randVal(X_rng);
	return cOwned(Ra, n);
}

// Long-double matrix with, per cell, the sum of absolute terms that produced
// it: the rounding error of a double computation of the cell is bounded by a
// small multiple of (terms) * eps * abs.
struct cRef {
	uint32_t                 r = 0, c = 0;
	std::vector<long double> v, a;
	cRef(uint32_t R_, uint32_t C_) : r(R_), c(C_), v((size_t)R_ * C_, 0.0L), a((size_t)R_ * C_, 0.0L) {}
	long double& V(uint32_t i, uint32_t j) { return v[(size_t)i * c + j]; }
	long double& A(uint32_t i, uint32_t j) { return a[(size_t)i * c + j]; }
	long double  V(uint32_t i, uint32_t j) const { return v[(size_t)i * c + j]; }
	long double  A(uint32_t i, uint32_t j) const { return a[(size_t)i * c + j]; }
};

inline cRef refDense(double** M, uint32_t r, uint32_t c) {
	cRef X(r, c);
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) X.V(i, j) = M[i][j], X.A(i, j) = std::fabs(M[i][j]);
	return X;
}

// Full symmetric matrix of a lower triangle.
inline cRef refSym(double** S, uint32_t n) {
	cRef X(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			double x = i >= j ? S[i][j] : S[j][i];
			X.V(i, j) = x, X.A(i, j) = std::fabs(x);
		}
	return X;
}

inline cRef refDiag(const double* d, uint32_t n) {
	cRef X(n, n);
	for (uint32_t i = 0; i < n; i++) X.V(i, i) = d[i], X.A(i, i) = std::fabs(d[i]);
	return X;
}

inline cRef refT(const cRef& X) {
	cRef T(X.c, X.r);
	for (uint32_t i = 0; i < X.r; i++)
		for (uint32_t j = 0; j < X.c; j++) T.V(j, i) = X.V(i, j), T.A(j, i) = X.A(i, j);
	return T;
}

inline cRef refMul(const cRef& X, const cRef& Y) {
	cRef Z(X.r, Y.c);
	for (uint32_t i = 0; i < X.r; i++)
		for (uint32_t k = 0; k < X.c; k++) {
			long double x = X.V(i, k), xa = X.A(i, k);
			for (uint32_t j = 0; j < Y.c; j++) Z.V(i, j) += x * Y.V(k, j), Z.A(i, j) += xa * Y.A(k, j);
		}
	return Z;
}

// Checks every cell (or the lower triangle) of a double result against the
// reference: |got - ref| <= 4 (terms + 2) eps * abs-sum.
inline void expectNear(double** Ra_got, const cRef& X_ref, uint32_t N_terms, bool B_lower = false,
                       const std::string& S_what = "") {
	for (uint32_t i = 0; i < X_ref.r; i++)
		for (uint32_t j = 0; j < (B_lower ? std::min(i + 1, X_ref.c) : X_ref.c); j++) {
			long double R_tol = 4.0L * (N_terms + 2) * DBL_EPSILON * X_ref.A(i, j) + DBL_MIN;
			long double R_err = std::fabs((long double)Ra_got[i][j] - X_ref.V(i, j));
			ASSERT_LE(R_err, R_tol) << S_what << " cell (" << i << "," << j << ") got " << Ra_got[i][j] << " want "
			                        << (double)X_ref.V(i, j);
		}
}

// Two-lane model of the reductions: even and odd positions of the even-length
// prefix summed apart from 0, lanes added, then the odd last term.
inline double twoLane(const std::vector<double>& Ra_term) {
	size_t e  = Ra_term.size() & ~(size_t)1;
	double s0 = 0.0, s1 = 0.0;
	for (size_t i = 0; i < e; i += 2) s0 += Ra_term[i], s1 += Ra_term[i + 1];
	double s = s0 + s1;
	if (e < Ra_term.size()) s += Ra_term[e];
	return s;
}

inline bool sameBits(double a, double b) { return memcmp(&a, &b, sizeof(double)) == 0; }

// Two symmetric operators of the same kind with the same cells in the same order.
inline void expectSameOperator(const SymmetricOperator& A, const SymmetricOperator& B) {
	EXPECT_EQ(A.N_kind, B.N_kind);
	EXPECT_EQ(A.N_n, B.N_n);
	EXPECT_EQ(A.Ra_diag, B.Ra_diag);
	if (A.N_kind == SymmetricOperator::DENSE && B.N_kind == SymmetricOperator::DENSE && A.N_n == B.N_n) {
		for (uint32_t i = 0; i < A.N_n; i++)
			EXPECT_TRUE(std::equal(A.denseRow(i), A.denseRow(i) + A.N_n, B.denseRow(i))) << "row " << i;
	}
	EXPECT_EQ(A.Na_start, B.Na_start);
	EXPECT_EQ(A.Na_col, B.Na_col);
	EXPECT_EQ(A.Ra_cell, B.Ra_cell);
}

inline void expectSameBits(double** X, double** Y, uint32_t r, uint32_t c, const std::string& S_what = "") {
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++)
			ASSERT_TRUE(sameBits(X[i][j], Y[i][j])) << S_what << " cell (" << i << "," << j << ") " << X[i][j]
			                                        << " vs " << Y[i][j];
}

// Shapes of the product tests: rows, inner length, columns.  They cover 0, 1,
// 2, 3, odd and even counts and sizes past the register tiles (2 or 4 rows
// and columns) and the cache blocks (axpy form: 256 inner indices, 128
// columns; dot form: 32 rows, 64 columns, 512 inner indices).
struct Shape {
	uint32_t r, k, c;
};
inline std::vector<Shape> productShapes() {
	return {{0, 0, 0}, {1, 1, 1}, {1, 0, 3}, {3, 0, 2}, {2, 3, 2}, {3, 2, 3}, {2, 2, 2}, {4, 4, 4},
	        {5, 7, 9}, {6, 1, 5}, {7, 6, 1}, {9, 11, 13}, {8, 300, 131}, {13, 257, 130}, {5, 513, 3}, {70, 5, 67}, {3, 1031, 2}, {35, 1026, 66}};
}
inline std::string shapeName(const Shape& X) {
	return "shape " + std::to_string(X.r) + "x" + std::to_string(X.k) + "x" + std::to_string(X.c);
}

} // namespace latest
