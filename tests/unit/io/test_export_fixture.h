// Shared set-up of the export tests: finalised BED datasets, an output prefix
// in a private folder and readers of plain and gzip-compressed outputs.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_pool.h"
#include "dataset/test_dataset_fixture.h"
#include "dev/memmgr.h"
#include "io/export.h"
#include "test_layer_settings.h"
#include "test_plink_fixture.h"

namespace exporttest {

using namespace plinktest;

// Lines of a text, line ends removed.
inline std::vector<std::string> lines(const std::string& S_text) {
	std::vector<std::string> Sa_out;
	std::istringstream       X_in(S_text);
	std::string              S_line;
	while (std::getline(X_in, S_line)) Sa_out.push_back(S_line);
	return Sa_out;
}

// Fields of a line cut at one separator character.
inline std::vector<std::string> fields(const std::string& S_line, char C_sep) {
	std::vector<std::string> Sa_out;
	std::string              S_cur;
	for (char C : S_line) {
		if (C == C_sep) {
			Sa_out.push_back(S_cur);
			S_cur.clear();
		} else
			S_cur += C;
	}
	Sa_out.push_back(S_cur);
	return Sa_out;
}

class ExportTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("res").c_str());
		X_settings.outputPrefix(X_dir.path("res"));
	}
	void TearDown() override { OPT.resetForTesting(); }

	// A fixture of tests/data/bed, loaded and finalised as a run would.
	std::unique_ptr<cPlinkIO> load(const std::string& S_set) {
		auto X_io = loadBed(fixture(S_set + ".bed"));
		X_io->_finalize();
		return X_io;
	}
	// A hand-made dataset (genotype table per variant, BIM and FAM texts), finalised.
	std::unique_ptr<cPlinkIO> loadMade(const GenoTable& Xa_geno, size_t N_sample, const std::string& S_bim,
	                                   const std::string& S_fam) {
		auto X_io = loadBed(writeDataset(X_dir, "made", makeBed(Xa_geno, N_sample, true), S_bim, S_fam));
		X_io->_finalize();
		return X_io;
	}
	std::string path(const char* S_ext) const { return X_dir.path(std::string("res.") + S_ext); }
	std::vector<std::string> output(const char* S_ext) const { return lines(readFile(path(S_ext))); }
	bool exists(const char* S_ext) const { return fs::exists(path(S_ext)); }

	cTempDir            X_dir;
	cLayerSettingsScope X_settings;
};

// Replaces the phenotypes of a dataset by the given rows, named as given, a
// missing value written -9 (covariates: setCovariates).
inline void setPhenotypes(cIO& X_io, const std::vector<std::vector<double>>& Ra_rows,
                          const std::vector<std::string>& Sa_names) {
	deallocMatrix(X_io.Ra_pheno, X_io.N_pheno, true);
	delete[] X_io.Ba_contPheno;
	X_io.N_pheno      = (uint32_t)Ra_rows.size();
	X_io.Ra_pheno     = Ra_rows.empty() ? nullptr : _sseMatrix(Ra_rows.size(), X_io.N_sample);
	X_io.Ba_contPheno = new uint8_t[Ra_rows.size() + 1]();
	X_io.Xa_phenoInfo.clear();
	for (size_t p = 0; p < Ra_rows.size(); p++) {
		for (uint32_t i = 0; i < X_io.N_sample; i++) X_io.Ra_pheno[p][i] = fileValue(Ra_rows[p][i]);
		PhenotypeInfo X_info;
		X_info.S_name = Sa_names[p];
		X_io.Xa_phenoInfo.push_back(X_info);
	}
}

} // namespace exporttest
