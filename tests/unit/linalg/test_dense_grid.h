// Helpers of the matrix-kind tests: plain row-major grids that stand for the
// dense matrix a kind represents, built cell by cell, with the reference
// arithmetic done by schoolbook loops.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"

namespace grid {

typedef std::vector<double> Vec;

struct cGrid {
	uint32_t r = 0, c = 0;
	Vec      a;
	cGrid() = default;
	cGrid(uint32_t R_, uint32_t C_, double x = 0.0) : r(R_), c(C_), a((size_t)R_ * C_, x) {}
	// Row-major cells.
	cGrid(uint32_t R_, uint32_t C_, const Vec& Ra) : r(R_), c(C_), a(Ra) { EXPECT_EQ(Ra.size(), (size_t)R_ * C_); }
	double& at(uint32_t i, uint32_t j) { return a[(size_t)i * c + j]; }
	double  at(uint32_t i, uint32_t j) const { return a[(size_t)i * c + j]; }
};

inline cGrid ofRows(double** Ra, uint32_t r, uint32_t c) {
	cGrid G(r, c);
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) G.at(i, j) = Ra[i][j];
	return G;
}

inline cGrid of(const cStdMatrix& M) { return ofRows(M.getRowArray(), M.row(), M.col()); }

// The full square of a lower triangle.
inline cGrid of(const cSymMatrix& S) {
	cGrid G(S.row(), S.row());
	for (uint32_t i = 0; i < S.row(); i++)
		for (uint32_t j = 0; j < S.row(); j++) G.at(i, j) = i >= j ? S.getRowArray()[i][j] : S.getRowArray()[j][i];
	return G;
}

inline cStdMatrix toStd(const cGrid& G) {
	cStdMatrix M(G.r, G.c);
	for (uint32_t i = 0; i < G.r; i++)
		for (uint32_t j = 0; j < G.c; j++) M.getRowArray()[i][j] = G.at(i, j);
	return M;
}

// The lower triangle of a grid that is symmetric.
inline cSymMatrix toSym(const cGrid& G) {
	cSymMatrix S(G.r);
	for (uint32_t i = 0; i < G.r; i++)
		for (uint32_t j = 0; j <= i; j++) S.getRowArray()[i][j] = G.at(i, j);
	return S;
}

inline cGrid mul(const cGrid& A, const cGrid& B) {
	cGrid C(A.r, B.c);
	for (uint32_t i = 0; i < A.r; i++)
		for (uint32_t j = 0; j < B.c; j++)
			for (uint32_t k = 0; k < A.c; k++) C.at(i, j) += A.at(i, k) * B.at(k, j);
	return C;
}

inline cGrid tr(const cGrid& A) {
	cGrid T(A.c, A.r);
	for (uint32_t i = 0; i < A.r; i++)
		for (uint32_t j = 0; j < A.c; j++) T.at(j, i) = A.at(i, j);
	return T;
}

inline cGrid add(const cGrid& A, const cGrid& B, double f = 1.0) {
	cGrid C = A;
	for (size_t k = 0; k < C.a.size(); k++) C.a[k] += f * B.a[k];
	return C;
}

inline Vec mulV(const cGrid& A, const Vec& v) {
	Vec y(A.r, 0.0);
	for (uint32_t i = 0; i < A.r; i++)
		for (uint32_t j = 0; j < A.c; j++) y[i] += A.at(i, j) * v[j];
	return y;
}

inline double dot(const Vec& a, const Vec& b) {
	double s = 0.0;
	for (size_t i = 0; i < a.size(); i++) s += a[i] * b[i];
	return s;
}

inline double sum(const cGrid& A) {
	double s = 0.0;
	for (double x : A.a) s += x;
	return s;
}

inline Vec rowSums(const cGrid& A) { return mulV(A, Vec(A.c, 1.0)); }
inline Vec colSums(const cGrid& A) { return mulV(tr(A), Vec(A.r, 1.0)); }

inline Vec valuesOf(const cVector& X) { return Vec(X.get(), X.get() + X.size()); }

inline cVector vectorOf(const Vec& v) {
	cVector X((uint32_t)v.size());
	for (size_t i = 0; i < v.size(); i++) X.get()[i] = v[i];
	return X;
}

// Every cell within R_tol of the reference (0: equal).
inline void expectGrid(const cGrid& X_got, const cGrid& X_want, double R_tol, const std::string& S_what) {
	ASSERT_EQ(X_got.r, X_want.r) << S_what;
	ASSERT_EQ(X_got.c, X_want.c) << S_what;
	for (uint32_t i = 0; i < X_want.r; i++)
		for (uint32_t j = 0; j < X_want.c; j++)
			ASSERT_NEAR(X_got.at(i, j), X_want.at(i, j), R_tol) << S_what << " cell (" << i << "," << j << ")";
}

// The numbers of a written matrix file in reading order, whatever separates them.
inline Vec numbersOf(const std::string& S_path) {
	std::ifstream X_in(S_path);
	Vec           Ra;
	std::string   S_tok;
	while (X_in >> S_tok) Ra.push_back(std::stod(S_tok));
	return Ra;
}

} // namespace grid
