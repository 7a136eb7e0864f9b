// Reader of the gene-test datasets under tests/data/genetests (written by
// make_fixtures.R and make_calibration.R), and the per-run terms the tests
// take from the set-up, computed here from the fixture's Phi, w and c.
#pragma once
#include "test_paths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/genetest/burden_tests.h"
#include "analyses/genetest/gene_matrix.h"

namespace genetest {

inline std::string dataPath(const std::string& S_name) {
	return std::string(testDataDir()) + "/genetests/" + S_name;
}

// Tab-separated rows after the header line.
inline std::vector<std::vector<std::string>> readTable(const std::string& S_name, bool B_header = true) {
	std::ifstream H_in(dataPath(S_name));
	EXPECT_TRUE(H_in.good()) << S_name;
	std::vector<std::vector<std::string>> Xa_rows;
	std::string                           S_line;
	if (B_header) std::getline(H_in, S_line);
	while (std::getline(H_in, S_line)) {
		if (S_line.empty()) continue;
		std::vector<std::string> Sa_cell;
		std::stringstream        H_line(S_line);
		std::string              S_cell;
		while (std::getline(H_line, S_cell, '\t')) Sa_cell.push_back(S_cell);
		Xa_rows.push_back(Sa_cell);
	}
	return Xa_rows;
}

inline double num(const std::string& S) {
	if (S == "NA") return std::nan("");
	return std::strtod(S.c_str(), nullptr);
}

// One dataset: k variants over n samples.
struct Dataset {
	uint32_t                         N_variant = 0, N_sample = 0;
	std::vector<int8_t>              Na_code; // k x n
	std::vector<double>              Ra_maf, Ra_weight, Ra_y, Ra_status, Ra_w;
	std::vector<std::vector<double>> Ra_phi; // n x n
	std::vector<const double*>       Ra_phiRows;

	GeneGenotypes gene() const { return makeGeneGenotypes(Na_code.data(), Ra_maf.data(), N_variant, N_sample); }
	// The gene restricted to the listed variants.
	GeneGenotypes gene(const std::vector<uint32_t>& Na_var) const {
		std::vector<int8_t> Na_sub;
		std::vector<double> Ra_subMaf;
		for (uint32_t v : Na_var) {
			Na_sub.insert(Na_sub.end(), Na_code.begin() + (size_t)v * N_sample,
			              Na_code.begin() + (size_t)(v + 1) * N_sample);
			Ra_subMaf.push_back(Ra_maf[v]);
		}
		return makeGeneGenotypes(Na_sub.data(), Ra_subMaf.data(), (uint32_t)Na_var.size(), N_sample);
	}
	const double* const* phi() const { return Ra_phiRows.data(); }
};

inline void readPhi(const std::string& S_file, uint32_t N_sample, std::vector<std::vector<double>>& Ra_phi,
                    std::vector<const double*>& Ra_rows) {
	Ra_phi.assign(N_sample, std::vector<double>(N_sample, 0.0));
	for (const auto& r : readTable(S_file)) {
		size_t i = std::stoul(r[0]), j = std::stoul(r[1]);
		Ra_phi[i][j] = Ra_phi[j][i] = num(r[2]);
	}
	Ra_rows.clear();
	for (const auto& Ra_row : Ra_phi) Ra_rows.push_back(Ra_row.data());
}

inline Dataset loadDataset(const std::string& S_name) {
	Dataset X;
	for (const auto& r : readTable(S_name + ".geno.tsv")) {
		X.Ra_maf.push_back(num(r[0]));
		X.Ra_weight.push_back(num(r[1]));
		for (size_t i = 2; i < r.size(); i++) X.Na_code.push_back((int8_t)std::stoi(r[i]));
		X.N_variant++;
	}
	for (const auto& r : readTable(S_name + ".samples.tsv")) {
		X.Ra_y.push_back(num(r[0]));
		X.Ra_status.push_back(num(r[1]));
		X.Ra_w.push_back(num(r[2]));
	}
	X.N_sample = (uint32_t)X.Ra_y.size();
	EXPECT_EQ(X.Na_code.size(), (size_t)X.N_variant * X.N_sample) << S_name;
	readPhi(S_name + ".phi.tsv", X.N_sample, X.Ra_phi, X.Ra_phiRows);
	return X;
}

// Expected values of expected.tsv (or of another table of the same layout)
// by dataset and key.
inline double expected(const std::string& S_dataset, const std::string& S_key,
                       const std::string& S_file = "expected.tsv") {
	static std::map<std::string, std::map<std::string, double>> Xm_file;
	std::map<std::string, double>& Xm = Xm_file[S_file];
	if (Xm.empty())
		for (const auto& r : readTable(S_file)) Xm[r[0] + "/" + r[1]] = num(r[2]);
	auto it = Xm.find(S_dataset + "/" + S_key);
	EXPECT_TRUE(it != Xm.end()) << S_file << ": " << S_dataset << "/" << S_key;
	return it == Xm.end() ? std::nan("") : it->second;
}

// The set-up's terms of CMC and collapsing for a phenotype: Y - w (1'Y) and
// Y'Phi Y - c (1'Y)^2.
struct BurdenTerms {
	std::vector<double> Ra_w, Ra_yCentred;
	double              R_scoreVar = 0.0;
	BurdenSetup         setup(const uint8_t* Ba_usable = nullptr) const {
        BurdenSetup X;
        X.N_sample    = (uint32_t)Ra_w.size();
        X.Ra_w        = Ra_w.data();
        X.Ra_yCentred = Ra_yCentred.data();
        X.R_scoreVar  = R_scoreVar;
        X.Ba_usable   = Ba_usable;
        return X;
	}
};
inline BurdenTerms burdenTerms(const std::vector<std::vector<double>>& Ra_phi, const std::vector<double>& Ra_w,
                               double R_c, const double* Ra_y) {
	BurdenTerms X;
	X.Ra_w        = Ra_w;
	size_t n      = Ra_w.size();
	double R_sum = 0.0, R_quad = 0.0;
	for (size_t i = 0; i < n; i++) R_sum += Ra_y[i];
	for (size_t i = 0; i < n; i++) {
		double R_row = 0.0;
		for (size_t j = 0; j < n; j++) R_row += Ra_phi[i][j] * Ra_y[j];
		R_quad += Ra_y[i] * R_row;
		X.Ra_yCentred.push_back(Ra_y[i] - Ra_w[i] * R_sum);
	}
	X.R_scoreVar = R_quad - R_c * R_sum * R_sum;
	return X;
}

// |a - b| <= tol * max(|b|, floor); NaN matches NaN.
inline bool near(double a, double b, double tol, double floor = 1.0) {
	if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
	return std::fabs(a - b) <= tol * std::max(std::fabs(b), floor);
}

} // namespace genetest
