// Shared set-up of the dataset tests: a minimal reader subclass, option
// helpers and a fixture that writes its outputs to a private folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "test_pool.h"
#include "torvel.h"
#include "dataset/dataset.h"
#include "dev/memmgr.h"
#include "frame/option.h"
#include "test_layer_settings.h"
#include "utils/chromosome.h"
#include "test_temp_folder.h"

// A dataset filled by hand through the load-time services.
class cTestIO : public cIO {
public:
	cTestIO() : cIO() {}
	const char* getType() const override { return "io.test"; }

	// One sample line through the registration service.
	void line(const std::string& S_line) {
		std::vector<char> Sa_buf(S_line.begin(), S_line.end());
		Sa_buf.push_back('\0');
		_loadRealTimeFamData(Sa_buf.data(), (int32_t)N_sampleLine++);
	}
	void lines(const std::vector<std::string>& Sa_lines) {
		for (const auto& S : Sa_lines) line(S);
	}
	SampleRecord& rec(const std::string& S_IID) { return Xm_sample.at(S_IID); }
	bool          has(const std::string& S_IID) const { return Xm_sample.count(S_IID) != 0; }
};

// A value of the tests' tables: -9 is the missing value, as the files write it.
inline double fileValue(double R_v) { return R_v == -9.0 ? R_MISSING_VALUE : R_v; }
// Values as the tables write them, a missing one as -9.
inline std::vector<double> asFileValues(const double* Ra_v, size_t N) {
	std::vector<double> Ra_out;
	for (size_t i = 0; i < N; i++) Ra_out.push_back(isMissingValue(Ra_v[i]) ? -9.0 : Ra_v[i]);
	return Ra_out;
}

// Gives a dataset real covariates, one row of values per name, a missing
// value written -9 as above.
inline void setCovariates(cIO& X_io, const std::vector<std::vector<double>>& Ra_rows,
                          const std::vector<std::string>& Sa_names) {
	X_io.N_cov  = (uint32_t)Ra_rows.size();
	X_io.Ra_cov = _sseMatrix(Ra_rows.size(), X_io.N_sample);
	for (size_t c = 0; c < Ra_rows.size(); c++) {
		for (uint32_t i = 0; i < X_io.N_sample; i++) X_io.Ra_cov[c][i] = fileValue(Ra_rows[c].at(i));
		CovariateInfo X_info;
		X_info.N_type = 1;
		X_info.S_name = dupText(Sa_names.at(c).c_str());
		X_io.Xa_covInfo.push_back(X_info);
	}
}

// The names of N_fixed fixed effects: the intercept and covariates C1, C2, ...
inline std::vector<std::string> fixedNames(uint32_t N_fixed) {
	std::vector<std::string> Sa = {"intercept"};
	for (uint32_t k = 1; k < N_fixed; k++) Sa.push_back("C" + std::to_string(k));
	return Sa;
}

// Assigns a string or range option and copies its value into the member.
inline void setStrOption(const char* S_name, const char* S_value, char*& S_member) {
	OPT.assign(S_name, S_value, true);
	S_member = OPT.getRecord(OPT.findOption(S_name)).X_value.S_val;
}
inline void setRangeOption(const char* S_name, const char* S_value, RangeValue& X_member) {
	OPT.assign(S_name, S_value, true);
	X_member = OPT.getRecord(OPT.findOption(S_name)).X_value.X_range;
}
// Marks an option as given without touching its value.
inline void markAssigned(const char* S_name) { OPT.getRecord(OPT.findOption(S_name)).B_assigned = true; }

inline std::string readText(const std::string& S_path) {
	std::ifstream      X_in(S_path);
	std::ostringstream X_all;
	X_all << X_in.rdbuf();
	return X_all.str();
}
inline bool fileThere(const std::string& S_path) { return access(S_path.c_str(), F_OK) == 0; }

// Every test starts from the options at program load with the human
// species, and writes its outputs under "<tmp>/res": the dataset names the
// prefix from the options, the writers take it from the output settings.
class DatasetTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		OPT.resetForTesting();
		applySpecies(nullptr);
		S_dir     = makeTestFolder("tessir_io");
		ASSERT_FALSE(S_dir.empty());
		S_prefix  = S_dir + "/res";
		OPT.S_out = (char*)S_prefix.c_str();
		X_settings.outputPrefix(S_prefix);
	}
	void TearDown() override {
		OPT.resetForTesting();
		std::string S_cmd = "rm -rf '" + S_dir + "'";
		(void)!system(S_cmd.c_str());
	}
	std::string out(const char* S_ext) const { return S_prefix + "." + S_ext; }

	std::string         S_dir, S_prefix;
	cLayerSettingsScope X_settings;
};

// Halt regex of an error-table code.
inline std::string haltedWith(const char* S_code) { return std::string("ERROR CODE : ") + S_code; }
