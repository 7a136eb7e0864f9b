// Helpers of the polygenic-model tests: the fixtures of tests/data/polygenic
// (made by make_fixtures.R there), the relatedness built from their
// genotypes, eigen pairs, rotated models and dense sample-space references.
#pragma once
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/nullmodel/polygenic.h"
#include "dev/memmgr.h"
#include "linalg/test_kernel_util.h"
#include "linalg/decomp.h"

namespace polyfix {

using latest::cOwned;

inline std::string path(const std::string& S_name) { return std::string(testDataDir()) + "/polygenic/" + S_name; }

inline std::vector<std::string> readLines(const std::string& S_name) {
	std::ifstream            X_in(path(S_name));
	std::vector<std::string> Sa_lines;
	std::string              S_line;
	EXPECT_TRUE(X_in.good()) << path(S_name);
	while (std::getline(X_in, S_line))
		if (!S_line.empty()) Sa_lines.push_back(S_line);
	return Sa_lines;
}

// reference.tsv: key -> value.
class cReference {
public:
	cReference() {
		for (const std::string& S_line : readLines("reference.tsv")) {
			size_t N_tab = S_line.find('\t');
			Xm_val[S_line.substr(0, N_tab)] = std::strtod(S_line.c_str() + N_tab + 1, nullptr);
		}
	}
	bool   has(const std::string& S_key) const { return Xm_val.count(S_key) > 0; }
	double operator()(const std::string& S_key) const {
		auto X_it = Xm_val.find(S_key);
		EXPECT_NE(X_it, Xm_val.end()) << "no reference " << S_key;
		return X_it == Xm_val.end() ? NAN : X_it->second;
	}

private:
	std::map<std::string, double> Xm_val;
};

// An eigen pair as EIGENDECOMPOSITION gives it: values descending, vectors as rows.
struct cEigen {
	uint32_t n      = 0;
	double*  Ra_val = nullptr;
	cOwned   U;
	cEigen() = default;
	cEigen(double** K, uint32_t N) : n(N) {
		double** Ra_vec = nullptr;
		Ra_val          = EIGENDECOMPOSITION(K, N, &Ra_vec, false, false);
		U               = cOwned(Ra_vec, N);
	}
	cEigen(const cEigen&) = delete;
	~cEigen() { free(Ra_val); }
};

// The data of the fixture folder.
class cPolyFixture {
public:
	static const cPolyFixture& get() {
		static cPolyFixture X_fix;
		return X_fix;
	}

	uint32_t                              n = 0, m = 0, p = 3;
	std::vector<double>                   Ra_freq;
	std::vector<std::vector<int>>         Na_geno;     // n x m
	cOwned                                X;           // p x n, sample space
	std::map<std::string, std::vector<double>> Xm_pheno;
	cOwned                                Variants;    // 60 x n genotype values
	uint32_t                              N_variant = 0;
	std::vector<double>                   Ra_blupH05;
	cReference                            Ref;

	// K = Z Z' / m (n x n, both halves), with the five MZ pairs when asked.
	cOwned grm(bool B_twins) const {
		std::vector<std::vector<int>> G = Na_geno;
		if (B_twins)
			for (uint32_t k = 0; k < 5; k++) G[2 * k + 1] = G[2 * k];
		cOwned Z(_sseMatrix(n, m), n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < m; j++)
				Z[i][j] = (G[i][j] - 2.0 * Ra_freq[j]) / std::sqrt(2.0 * Ra_freq[j] * (1.0 - Ra_freq[j]));
		cOwned K(_sseMatrix(n, n), n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t k = 0; k <= i; k++) {
				double s = 0.0;
				for (uint32_t j = 0; j < m; j++) s += Z[i][j] * Z[k][j];
				K[i][k] = K[k][i] = s / m;
			}
		return K;
	}

	const std::vector<double>& pheno(const std::string& S_case) const { return Xm_pheno.at(S_case); }

private:
	cPolyFixture() {
		std::vector<std::string> Sa_geno = readLines("geno_grm.txt");
		std::istringstream       X_f(Sa_geno[0]);
		for (double f; X_f >> f;) Ra_freq.push_back(f);
		m = (uint32_t)Ra_freq.size();
		n = (uint32_t)Sa_geno.size() - 1;
		for (uint32_t i = 0; i < n; i++) {
			Na_geno.emplace_back(m);
			for (uint32_t j = 0; j < m; j++) Na_geno[i][j] = Sa_geno[i + 1][j] - '0';
		}
		std::vector<std::string> Sa_cov = readLines("covar.txt");
		X = cOwned(_sseMatrix(p, n), p);
		for (uint32_t i = 0; i < n; i++) {
			std::istringstream X_s(Sa_cov[i]);
			for (uint32_t k = 0; k < p; k++) X_s >> X[k][i];
		}
		std::vector<std::string> Sa_ph = readLines("pheno.txt");
		std::vector<std::string> Sa_case;
		std::istringstream       X_h(Sa_ph[0]);
		for (std::string S; X_h >> S;) Sa_case.push_back(S);
		for (uint32_t i = 0; i < n; i++) {
			std::istringstream X_s(Sa_ph[i + 1]);
			for (const std::string& S_case : Sa_case) {
				double v;
				X_s >> v;
				Xm_pheno[S_case].push_back(v);
			}
		}
		std::vector<std::string> Sa_var = readLines("variants.txt");
		N_variant                       = (uint32_t)Sa_var.size();
		Variants                        = cOwned(_sseMatrix(N_variant, n), N_variant);
		for (uint32_t j = 0; j < N_variant; j++)
			for (uint32_t i = 0; i < n; i++) Variants[j][i] = Sa_var[j][i] - '0';
		for (const std::string& S : readLines("blup_h05.txt")) Ra_blupH05.push_back(std::strtod(S.c_str(), nullptr));
	}
};

// A relatedness with its eigen pair and the rotated design.
struct cRotatedModel {
	uint32_t n = 0, p = 0;
	cOwned   K;
	cEigen   E;
	cOwned   XRot;
	cRotatedModel(cOwned&& X_K, double** X, uint32_t N, uint32_t P)
	    : n(N), p(P), K(std::move(X_K)), E(K.R, N), XRot(rotateRows(E.U.R, N, X, P), P) {}
	// The model of phenotype y (yRot receives U y and must outlive the result).
	PolygenicData data(const std::vector<double>& y, std::vector<double>& yRot) const {
		yRot = rotateVector(E.U.R, n, y.data());
		PolygenicData X_d;
		X_d.N_sample  = n;
		X_d.N_fixed   = p;
		X_d.Ra_lambda = E.Ra_val;
		X_d.Ra_xRot   = XRot.R;
		X_d.Ra_yRot   = yRot.data();
		return X_d;
	}
};

// The fixture's relatedness matrices, decomposed once per test program.
enum eKinship { KIN_GRM, KIN_TWINS, KIN_CENTRED };
inline const cRotatedModel& model(eKinship X_kind) {
	static std::map<int, std::unique_ptr<cRotatedModel>> Xm_cache;
	auto& X_slot = Xm_cache[X_kind];
	if (!X_slot) {
		const cPolyFixture& F = cPolyFixture::get();
		cOwned              K = F.grm(X_kind == KIN_TWINS);
		if (X_kind == KIN_CENTRED) {
			// J K J with J = I - 11'/n, the relatedness GEMMA fits.
			std::vector<double> Ra_row(F.n, 0.0), Ra_col(F.n, 0.0);
			double              R_all = 0.0;
			for (uint32_t i = 0; i < F.n; i++)
				for (uint32_t j = 0; j < F.n; j++) Ra_row[i] += K[i][j] / F.n, R_all += K[i][j];
			R_all /= (double)F.n * F.n;
			for (uint32_t i = 0; i < F.n; i++)
				for (uint32_t j = 0; j < F.n; j++) K[i][j] += R_all - Ra_row[i] - Ra_row[j];
		}
		X_slot.reset(new cRotatedModel(std::move(K), F.X.R, F.n, F.p));
	}
	return *X_slot;
}

inline bool         isTwins(const std::string& S_case) { return S_case == "twins"; }

// Relative difference, with an absolute floor for values near 0.
inline double relDiff(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-12); }

// Dense sample-space solve of H z = v for a full n x n H by Cholesky (a
// second method beside the rotated space).
inline std::vector<double> denseSolve(std::vector<std::vector<double>> H, std::vector<double> v) {
	size_t n = v.size();
	for (size_t j = 0; j < n; j++) {
		for (size_t k = 0; k < j; k++) H[j][j] -= H[j][k] * H[j][k];
		H[j][j] = std::sqrt(H[j][j]);
		for (size_t i = j + 1; i < n; i++) {
			for (size_t k = 0; k < j; k++) H[i][j] -= H[i][k] * H[j][k];
			H[i][j] /= H[j][j];
		}
	}
	for (size_t i = 0; i < n; i++) {
		for (size_t k = 0; k < i; k++) v[i] -= H[i][k] * v[k];
		v[i] /= H[i][i];
	}
	for (size_t i = n; i-- > 0;) {
		for (size_t k = i + 1; k < n; k++) v[i] -= H[k][i] * v[k];
		v[i] /= H[i][i];
	}
	return v;
}

} // namespace polyfix
