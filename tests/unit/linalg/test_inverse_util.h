// Helpers of the diagonal, identity, dense-operator and inversion tests:
// the reference tables under tests/data/inverse (made by make_fixtures.R
// there) and the deterministic test matrices that the script builds as well.
#pragma once
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dev/memmgr.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_kernels.h"

namespace inversion {

// "<key> <values...>" lines of a reference table.
inline std::map<std::string, std::vector<double>> readTable(const char* S_file) {
	std::map<std::string, std::vector<double>> X_tab;
	std::ifstream X_in(std::string(testDataDir()) + "/inverse/" + S_file);
	EXPECT_TRUE(X_in.good()) << S_file;
	std::string S_line;
	while (std::getline(X_in, S_line)) {
		std::istringstream X_ss(S_line);
		std::string        S_key;
		X_ss >> S_key;
		double R;
		while (X_ss >> R) X_tab[S_key].push_back(R);
	}
	return X_tab;
}

// The symmetric test matrix of order n (0-based i, j), as in make_fixtures.R:
// 0.5^|i-j| + [i = j] (1 + (i mod 7)/10) + 0.3 sin(i + j + 1) cos(i j) / n.
inline double spdCell(uint32_t i, uint32_t j, uint32_t n) {
	double R = std::pow(0.5, std::fabs((double)i - (double)j)) + 0.3 * std::sin((double)(i + j + 1)) *
	                                                                  std::cos((double)i * (double)j) / n;
	return i == j ? R + 1.0 + (double)(i % 7) / 10.0 : R;
}

inline cSymMatrix spdMatrix(uint32_t n) {
	cSymMatrix S(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) S.getRowArray()[i][j] = spdCell(i, j, n);
	return S;
}

inline double symAt(const cSymMatrix& S, uint32_t i, uint32_t j) {
	return j <= i ? S.getRowArray()[i][j] : S.getRowArray()[j][i];
}

// A symmetric matrix from a packed lower triangle of a table.
inline cSymMatrix packed(const std::vector<double>& Ra, uint32_t n) {
	EXPECT_EQ(Ra.size(), (size_t)n * (n + 1) / 2);
	return cSymMatrix(Ra.data(), n);
}

// max |A B - I| over all cells of the dense product of two symmetric
// matrices (the product kernel has tests of its own).
inline double maxIdentityError(const cSymMatrix& A, const cSymMatrix& B) {
	uint32_t n     = A.row();
	double** Ra_p  = sseSpS(A.getRowArray(), n, B.getRowArray(), B.row());
	double   R_max = 0.0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) R_max = std::fmax(R_max, std::fabs(Ra_p[i][j] - (i == j ? 1.0 : 0.0)));
	deallocMatrix(Ra_p, n, true);
	return R_max;
}

} // namespace inversion
