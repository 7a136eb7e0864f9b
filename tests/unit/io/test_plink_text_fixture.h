// Shared pieces of the text PLINK reader tests: the fixtures of tests/data/text
// (made by plink from the BED fixtures) and loaders of each text layout.
#pragma once
#include "test_paths.h"
#include <memory>
#include <string>
#include <vector>

#include "test_layer_settings.h"
#include "test_plink_fixture.h"

namespace plinktext {

using namespace plinktest;

inline std::string textFixture(const std::string& S_name) { return std::string(testDataDir()) + "/text/" + S_name; }

inline std::unique_ptr<cPlinkIO> loadText(const std::string& S_path, int32_t N_type) {
	return std::unique_ptr<cPlinkIO>(new cPlinkIO(S_path.c_str(), N_type));
}
inline std::unique_ptr<cPlinkIO> loadPed(const std::string& S_path) { return loadText(S_path, cPlinkIO::PLINK_PED); }
inline std::unique_ptr<cPlinkIO> loadTped(const std::string& S_path) { return loadText(S_path, cPlinkIO::PLINK_TPED); }
inline std::unique_ptr<cPlinkIO> loadLgen(const std::string& S_path) { return loadText(S_path, cPlinkIO::PLINK_LGEN); }

// A genotype as its two allele letters in order ("AG"), "--" when missing:
// comparable between readers that order a variant's alleles differently.
inline std::string letters(const cIO& X_io, uint32_t s, uint32_t v) {
	const VariantRecord& X_v = X_io.Xa_vrt[v];
	int                  g   = X_io.Na_data[s][v];
	if (g == -9) return "--";
	char C1 = X_v.C_al1, C2 = X_v.C_al2;
	std::string S = g == 0 ? std::string{C1, C1} : g == 2 ? std::string{C2, C2} : std::string{C1, C2};
	if (S[0] > S[1]) std::swap(S[0], S[1]);
	return S;
}

inline std::vector<std::vector<std::string>> letterMatrix(const cIO& X_io) {
	std::vector<std::vector<std::string>> Xa(X_io.N_sample, std::vector<std::string>(X_io.N_variant));
	for (uint32_t s = 0; s < X_io.N_sample; s++)
		for (uint32_t v = 0; v < X_io.N_variant; v++) Xa[s][v] = letters(X_io, s, v);
	return Xa;
}

// Genotype codes of one sample row, or of one variant column.
inline std::vector<int> row(const cIO& X_io, uint32_t s) {
	std::vector<int> Na;
	for (uint32_t v = 0; v < X_io.N_variant; v++) Na.push_back(X_io.Na_data[s][v]);
	return Na;
}
inline std::vector<int> column(const cIO& X_io, uint32_t v) {
	std::vector<int> Na;
	for (uint32_t s = 0; s < X_io.N_sample; s++) Na.push_back(X_io.Na_data[s][v]);
	return Na;
}

// Names of the variants the dataset holds, in column order.  A variant a
// reader leaves out once its genotypes are read is not among them.
inline std::vector<std::string> variantNames(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (uint32_t v = 0; v < X_io.N_variant; v++) Sa.push_back(X_io.Xa_vrt[v].S_name);
	return Sa;
}

// Base class: options as a plain run has them, result files under a temporary prefix.
class cTextTest : public ::testing::Test {
protected:
	void SetUp() override {
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("r").c_str());
		X_settings.outputPrefix(X_dir.path("r"));
	}
	void TearDown() override { OPT.resetForTesting(); }
	std::string write(const std::string& S_name, const std::string& S_text) {
		writeFile(X_dir.path(S_name), S_text);
		return X_dir.path(S_name);
	}
	cTempDir            X_dir;
	cLayerSettingsScope X_settings;
};

} // namespace plinktext
