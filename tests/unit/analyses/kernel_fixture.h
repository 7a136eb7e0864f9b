// Readers of the kernel-test reference files under tests/data/skat (written
// by make_fixtures.R, make_grid_fixtures.R and make_calibration.R) and the
// tolerance check of the reference comparisons.
#pragma once
#include "test_paths.h"
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "linalg/kernel_algebra.h"

inline std::string kernelDataPath(const std::string& S_name) {
	return std::string(testDataDir()) + "/skat/" + S_name;
}

// A whitespace-separated matrix, one row per line.
inline RealMatrix loadKernelMatrix(const std::string& S_name) {
	std::ifstream                    H(kernelDataPath(S_name));
	std::vector<std::vector<double>> Ra;
	std::string                      S_line;
	while (std::getline(H, S_line)) {
		std::istringstream  ss(S_line);
		std::vector<double> r;
		double              v;
		while (ss >> v) r.push_back(v);
		if (!r.empty()) Ra.push_back(r);
	}
	RealMatrix X(Ra.size(), Ra.empty() ? 0 : Ra[0].size());
	for (uint32_t i = 0; i < X.N_row; i++)
		for (uint32_t j = 0; j < X.N_col; j++) X.at(i, j) = Ra[i][j];
	return X;
}

inline std::vector<double> loadKernelVector(const std::string& S_name) { return loadKernelMatrix(S_name).Ra_val; }

// expected.tsv (or another file of the same form): case, quantity, value.
class cKernelExpected {
public:
	explicit cKernelExpected(const std::string& S_file = "expected.tsv") {
		std::ifstream H(kernelDataPath(S_file));
		std::string   S_line;
		std::getline(H, S_line);
		while (std::getline(H, S_line)) {
			std::istringstream ss(S_line);
			std::string        c, q, v;
			std::getline(ss, c, '\t');
			std::getline(ss, q, '\t');
			std::getline(ss, v, '\t');
			if (!c.empty()) Xm_val[c + "/" + q] = std::strtod(v.c_str(), nullptr);
		}
	}
	bool   has(const std::string& c, const std::string& q) const { return Xm_val.count(c + "/" + q) > 0; }
	double get(const std::string& c, const std::string& q) const { return Xm_val.at(c + "/" + q); }
	double get(const std::string& c, const std::string& q, int i) const { return get(c, q + std::to_string(i)); }
	size_t size() const { return Xm_val.size(); }

private:
	std::map<std::string, double> Xm_val;
};

// A p-value agrees with its reference within 1e-6 relative or 1e-4 absolute.
inline bool pvalClose(double a, double b, double R_rel = 1e-6, double R_abs = 1e-4) {
	if (std::isnan(a) || std::isnan(b)) return false;
	double d = std::fabs(a - b);
	return d <= R_rel * std::fabs(b) || d <= R_abs;
}
