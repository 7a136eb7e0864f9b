// Helpers of the decomposition tests: the test matrices (the same formulas as
// tests/data/decomp/make_fixtures.R), the R reference tables, checks of eigen
// pairs, and a temporary output prefix.
#pragma once
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "frame/option.h"
#include "test_kernel_util.h"
#include "test_layer_settings.h"
#include "linalg/decomp.h"
#include "linalg/eigen_large.h"
#include "test_temp_folder.h"

namespace decomp {

using latest::cOwned;

// The order matters: makeFull puts a kind's position, counted from 1, into its seed. Moving or
// inserting a name changes the matrices of the kinds after it, which then no longer match the
// reference tables. Add new kinds at the end.
const std::vector<std::string> Sa_KINDS = {"spd", "grm", "kin", "idn", "zero", "dup", "indef"};

// Park-Miller stream, exact in doubles as in R.
struct cPM {
	double s;
	explicit cPM(double seed) : s(seed) {}
	// The state stays below 2^31 and 16807 is below 2^15, so the product is below 2^46 and a
	// double holds it exactly; fmod is exact too. The result lies strictly between 0 and 1 for the
	// positive seeds used here. A state of 0 would stay 0.
	double next() {
		s = std::fmod(16807.0 * s, 2147483647.0);
		return s / 2147483647.0;
	}
	double unif() { return 2.0 * next() - 1.0; }
};

// Full n x n test matrix of the given kind (see make_fixtures.R).
inline std::vector<std::vector<double>> makeFull(const std::string& S_kind, uint32_t n) {
	// S_kind must be one of Sa_KINDS, since the search stops only at a match.
	int                              k = 1;
	while (Sa_KINDS[k - 1] != S_kind) k++;
	// Kind and order both enter the seed: "grm" is the second kind, so order 5 starts from 2005.
	// The draws below must keep their number and order to give the same matrix as the R script.
	cPM                              X(k * 1000.0 + n);
	std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
	// Overwrites all of A with B B' / R_div. The inner length comes from the rows of B, so B may
	// be n x m.
	auto                             BBt = [&](const std::vector<std::vector<double>>& B, double R_div) {
        for (uint32_t i = 0; i < n; i++)
            for (uint32_t j = 0; j < n; j++) {
                double s = 0;
                for (size_t l = 0; l < B[i].size(); l++) s += B[i][l] * B[j][l];
                A[i][j] = s / R_div;
            }
	};
	if (S_kind == "spd" || S_kind == "dup") {
		std::vector<std::vector<double>> B(n, std::vector<double>(n));
		for (auto& r : B)
			for (auto& x : r) x = X.unif();
		// The rows are copied after all of B is drawn. For n = 5 rows 1 and 3 repeat rows 0 and 2,
		// so A has rank 3 at most and repeated zero eigenvalues.
		if (S_kind == "dup") {
			for (uint32_t i = 1; i < n; i += 2) B[i] = B[i - 1];
			BBt(B, 1.0);
		} else {
			BBt(B, n);
			// B B' has no negative eigenvalue, so adding 0.1 to the diagonal keeps the spectrum
			// away from zero.
			for (uint32_t i = 0; i < n; i++) A[i][i] += 0.1;
		}
	} else if (S_kind == "grm") {
		// The rank is at most m, which is below n from n = 5 on (m = 4), so the larger matrices of
		// this kind are singular.
		uint32_t                         m = n / 2 + 2;
		std::vector<std::vector<double>> G(n, std::vector<double>(m)), Z(n, std::vector<double>(m, 0.0));
		for (auto& r : G)
			for (auto& x : r) x = std::floor(3.0 * X.next());
		for (uint32_t j = 0; j < m; j++) {
			double p = 0;
			for (uint32_t i = 0; i < n; i++) p += G[i][j];
			// Half the column's mean: codes 0, 1, 2, 1 add up to 4, so p = 4 / 4 / 2 = 0.5.
			p = p / n / 2.0;
			// A column of all 0 (p = 0) or all 2 (p = 1) would divide by zero below; it keeps its
			// zeros in Z instead.
			if (p > 0 && p < 1)
				for (uint32_t i = 0; i < n; i++) Z[i][j] = (G[i][j] - 2 * p) / std::sqrt(2 * p * (1 - p));
		}
		BBt(Z, m);
	} else if (S_kind == "kin") {
		// Blocks of four, with 0 between blocks. Inside a block the first two members have 0 with
		// each other and every other pair has 0.5: cell (0,1) is 0, (0,2) and (2,3) are 0.5, (3,4)
		// is 0.
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++)
				A[i][j] = i == j ? 1.0 : i / 4 != j / 4 ? 0.0 : (i % 4 < 2 && j % 4 < 2) ? 0.0 : 0.5;
	} else if (S_kind == "idn") {
		for (uint32_t i = 0; i < n; i++) A[i][i] = 1.0;
	} else if (S_kind == "indef") {
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) A[i][j] = A[j][i] = X.unif();
	}
	// The kind "zero" takes none of the branches and returns the initial zeros.
	return A;
}

// Rows as given: A may be rectangular.
inline cOwned toDense(const std::vector<std::vector<double>>& A) {
	uint32_t n = (uint32_t)A.size(), m = n ? (uint32_t)A[0].size() : 0;
	double** R = _sseMatrix(n, m);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < m; j++) R[i][j] = A[i][j];
	return cOwned(R, n);
}

inline cOwned toTri(const std::vector<std::vector<double>>& A) {
	uint32_t n = (uint32_t)A.size();
	double** R = _sseSymMat(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) R[i][j] = A[i][j];
	return cOwned(R, n);
}

// Reference table: key "kind/n/tag[/idx]" -> numbers.
class cFixture {
public:
	// Reads tab-separated lines of kind, order, tag, an index for some tags, then the numbers. A
	// file that cannot be opened leaves the table empty, which shows up later as failures in get.
	explicit cFixture(const std::string& S_file) {
		std::ifstream X_in(std::string(testDataDir()) + "/decomp/" + S_file);
		std::string   S_line;
		while (std::getline(X_in, S_line)) {
			std::stringstream        X_ss(S_line);
			std::string              S_tok;
			std::vector<std::string> Sa;
			while (std::getline(X_ss, S_tok, '\t')) Sa.push_back(S_tok);
			if (Sa.size() < 3) continue;
			std::string S_key = Sa[0] + "/" + Sa[1] + "/" + Sa[2];
			size_t      N_at  = 3;
			// These tags have one entry per index, so the fourth field joins the key: "spd", "5",
			// "vec", "0" becomes "spd/5/vec/0". For other tags the numbers start at that field.
			if (Sa[2] == "vec" || Sa[2] == "pinv" || Sa[2] == "L") S_key += "/" + Sa[N_at++];
			std::vector<double> Ra;
			for (; N_at < Sa.size(); N_at++) Ra.push_back(strtod(Sa[N_at].c_str(), nullptr));
			// A later line with the same key replaces the earlier one.
			X_map[S_key] = Ra;
		}
	}
	bool has(const std::string& S_key) const { return X_map.count(S_key) > 0; }
	// A missing key records a failure and returns an empty vector, so the test goes on; check the
	// size before indexing.
	const std::vector<double>& get(const std::string& S_key) const {
		auto X = X_map.find(S_key);
		if (X == X_map.end()) {
			ADD_FAILURE() << "no reference value " << S_key;
			static const std::vector<double> Ra_none;
			return Ra_none;
		}
		return X->second;
	}
	size_t size() const { return X_map.size(); }

private:
	std::map<std::string, std::vector<double>> X_map;
};

// Must build the same text as the cFixture constructor. A negative index leaves the last part out.
inline std::string key(const std::string& S_kind, uint32_t n, const std::string& S_tag, int N_idx = -1) {
	return S_kind + "/" + std::to_string(n) + "/" + S_tag + (N_idx >= 0 ? "/" + std::to_string(N_idx) : "");
}

inline double maxAbs(const std::vector<std::vector<double>>& A) {
	double R = 0;
	for (auto& r : A)
		for (double x : r) R = std::max(R, std::fabs(x));
	return R;
}

// Eigenvector k of Z: row k, or column k when B_cols.
inline double vecAt(double** Z, uint32_t k, uint32_t i, bool B_cols) { return B_cols ? Z[i][k] : Z[k][i]; }

// |A v_k - lambda_k v_k| <= tol |A| for every k (lambda the unzeroed
// reference value), and Z orthonormal.
inline void expectEigenPairs(const std::vector<std::vector<double>>& A, const std::vector<double>& Ra_lambda,
                             double** Z, bool B_cols, const std::string& S_what) {
	uint32_t n     = (uint32_t)A.size();
	// The floor keeps the tolerance above zero for the all-zero matrix.
	double   R_a   = std::max(maxAbs(A), 1e-300);
	// Grows with the size of the cells and with the order: cells up to 1 and n = 4 give 2e-10.
	double   R_tol = 1e-10 * R_a * std::sqrt((double)n);
	for (uint32_t k = 0; k < n; k++) {
		double R_res = 0;
		for (uint32_t i = 0; i < n; i++) {
			long double s = 0;
			// Summed in long double so that the check adds little rounding of its own. The sign of
			// a vector does not matter, since v and -v have the same residual.
			for (uint32_t j = 0; j < n; j++) s += (long double)A[i][j] * vecAt(Z, k, j, B_cols);
			R_res = std::max(R_res, (double)std::fabs(s - (long double)Ra_lambda[k] * vecAt(Z, k, i, B_cols)));
		}
		ASSERT_LE(R_res, R_tol) << S_what << " residual of pair " << k;
		// l runs up to k, so each pair is checked once and l == k checks the length of the vector.
		for (uint32_t l = 0; l <= k; l++) {
			long double s = 0;
			for (uint32_t i = 0; i < n; i++) s += (long double)vecAt(Z, k, i, B_cols) * vecAt(Z, l, i, B_cols);
			ASSERT_NEAR((double)s, k == l ? 1.0 : 0.0, 1e-11 * std::sqrt((double)n))
			    << S_what << " orthonormality " << k << "," << l;
		}
	}
}

// Pins the path of the eigendecomposition for the life of the object: the
// large-order one from the order N_from on.
class cPath {
public:
	cPath(uint32_t N_from, eEigenKernel X_kernel, uint32_t N_panel = 32, uint32_t N_leaf = 32, uint32_t N_wy = 64)
	    : X_saved(eigenLargeSettings()) {
		// Starts from a fresh object and not from the saved settings, so a field not set below has
		// its default value.
		EigenLargeSettings X;
		X.N_from   = N_from;
		X.X_kernel = X_kernel;
		X.N_panel  = N_panel;
		X.N_leaf   = N_leaf;
		X.N_wy     = N_wy;
		setEigenLargeSettings(X);
	}
	// Puts back what was in force at construction. Nested objects must therefore end in reverse
	// order of creation, as they do as local variables.
	~cPath() { setEigenLargeSettings(X_saved); }

private:
	EigenLargeSettings X_saved;
};

// Output prefix in a fresh temporary directory, uncompressed; the earlier
// settings come back on tear-down.
class cTempOut {
public:
	cTempOut() {
		S_dir = makeTestFolder("tessir_decomp");
		// A fatal assertion cannot be used in a constructor, so a failure is recorded here and
		// construction goes on with an empty S_dir.
		EXPECT_FALSE(S_dir.empty()) << "no temporary folder";
		S_prefix = S_dir + "/res";
		X_settings.outputPrefix(S_prefix);
		// read() returns the bytes as they are in the file, so the output has to be plain text.
		X_settings.gzip(false);
	}
	// The folder is removed first; the settings come back afterwards, when the member X_settings
	// is destroyed.
	~cTempOut() {
		(void)!system(("rm -rf '" + S_dir + "'").c_str());
	}
	std::string path(const std::string& S_ext) const { return S_prefix + "." + S_ext; }
	bool        exists(const std::string& S_ext) const { return access(path(S_ext).c_str(), F_OK) == 0; }
	// A missing file reads as an empty string; exists() tells the two apart.
	std::string read(const std::string& S_ext) const {
		std::ifstream     X_in(path(S_ext), std::ios::binary);
		std::stringstream X_ss;
		X_ss << X_in.rdbuf();
		return X_ss.str();
	}
	// S_name goes straight into the folder without the "res." prefix, so path(), exists() and
	// read() find the file only if the name itself starts with "res.".
	void write(const std::string& S_name, const std::string& S_text) const {
		std::ofstream X_out(S_dir + "/" + S_name, std::ios::binary);
		X_out << S_text;
	}
	std::string S_dir, S_prefix;
	// Set further settings here to have them end with the folder.
	cLayerSettingsScope X_settings;
};

} // namespace decomp
