// Reader of the reference tables under tests/data/stat (written by
// make_fixtures.R): tab-separated, one header line, "NA"/"Inf" allowed.
#pragma once
#include "test_paths.h"
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct StatFixtureRow {
	std::map<std::string, std::string> X_cells;
	double num(const std::string& S_col) const {
		const std::string& s = X_cells.at(S_col);
		if (s == "NA" || s == "NaN") return std::numeric_limits<double>::quiet_NaN();
		if (s == "Inf") return std::numeric_limits<double>::infinity();
		if (s == "-Inf") return -std::numeric_limits<double>::infinity();
		return std::strtod(s.c_str(), nullptr);
	}
	const std::string& str(const std::string& S_col) const { return X_cells.at(S_col); }
	// A cell holding comma-separated numbers (the weights of the qf cases).
	std::vector<double> list(const std::string& S_col) const {
		std::vector<double> Ra;
		const std::string&  S = X_cells.at(S_col);
		for (size_t N_pos = 0; N_pos < S.size();) {
			size_t N_end = S.find(',', N_pos);
			if (N_end == std::string::npos) N_end = S.size();
			Ra.push_back(std::strtod(S.substr(N_pos, N_end - N_pos).c_str(), nullptr));
			N_pos = N_end + 1;
		}
		return Ra;
	}
};

inline std::vector<StatFixtureRow> loadStatFixture(const std::string& S_name) {
	std::ifstream H_in(std::string(testDataDir()) + "/stat/" + S_name);
	std::vector<StatFixtureRow> Xa_rows;
	std::string S_line;
	std::vector<std::string> Sa_head;
	auto split = [](const std::string& s) {
		std::vector<std::string> v;
		std::stringstream ss(s);
		std::string t;
		while (std::getline(ss, t, '\t')) v.push_back(t);
		return v;
	};
	if (!std::getline(H_in, S_line)) return Xa_rows;
	Sa_head = split(S_line);
	while (std::getline(H_in, S_line)) {
		if (S_line.empty()) continue;
		std::vector<std::string> v = split(S_line);
		StatFixtureRow r;
		for (size_t i = 0; i < Sa_head.size() && i < v.size(); i++) r.X_cells[Sa_head[i]] = v[i];
		Xa_rows.push_back(r);
	}
	return Xa_rows;
}

// |a - b| <= tol * |b|, with NaN == NaN and equal infinities accepted.
inline bool relClose(double a, double b, double tol) {
	if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
	if (std::isinf(b) || std::isinf(a)) return a == b;
	return std::fabs(a - b) <= tol * std::fabs(b);
}
