// Shared pieces of the PLINK reader tests: option set-up, temporary folders,
// hand-written BED files and the plink reference outputs of tests/data/bed.
#pragma once
#include "test_paths.h"
#include "dataset/missing_value.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "torvel.h"
#include "io/plink.h"
#include "frame/option.h"
#include "utils/chromosome.h"
#include "test_temp_folder.h"

// A phenotype value as the files write it: -9 for a missing one.
inline double missingAsMinus9(double R_v) { return isMissingValue(R_v) ? -9.0 : R_v; }

namespace plinktest {

namespace fs = std::filesystem;

inline std::string fixture(const std::string& S_name) { return std::string(testDataDir()) + "/bed/" + S_name; }

// Assigns a string option and points its member at the stored text.
inline void setStr(const char* S_name, char*& S_member, const char* S_value) {
	OPT.assign(S_name, S_value, true);
	S_member = OPT.getRecord(OPT.findOption(S_name)).X_value.S_val;
}
inline void setRange(const char* S_name, RangeValue& X_member, const char* S_value) {
	OPT.assign(S_name, S_value, true);
	X_member = OPT.getRecord(OPT.findOption(S_name)).X_value.X_range;
}
inline void setInt(const char* S_name, int32_t& N_member, const char* S_value) {
	OPT.assign(S_name, S_value, true);
	N_member = OPT.getRecord(OPT.findOption(S_name)).X_value.N_val;
}

// The options as a run without extra options has them.
inline void resetOptions() {
	OPT.resetForTesting();
	applySpecies(nullptr);
	setStr("mispheno", OPT.S_mispheno, "-9");
	setStr("misgeno", OPT.S_misgeno, "0");
	setInt("thread", OPT.N_thread, "1");
}

// S_text as a regular expression that matches it literally.
inline std::string escapeRegex(const std::string& S_text) {
	std::string S_out;
	for (char C : S_text) {
		if (!isalnum((unsigned char)C)) S_out += '\\';
		S_out += C;
	}
	return S_out;
}

// A fresh folder in the test run's folder, removed at the end.
class cTempDir {
public:
	cTempDir() : S_dir(makeTestFolder("torvel_plink")) { EXPECT_FALSE(S_dir.empty()) << "no temporary folder"; }
	~cTempDir() {
		std::error_code X_err;
		fs::remove_all(S_dir, X_err);
	}
	std::string path(const std::string& S_name) const { return S_dir + "/" + S_name; }

private:
	std::string S_dir;
};

inline void writeFile(const std::string& S_path, const std::string& S_data) {
	std::ofstream X_out(S_path, std::ios::binary);
	X_out << S_data;
}
inline void writeGzip(const std::string& S_path, const std::string& S_data) {
	gzFile H = gzopen(S_path.c_str(), "wb");
	gzwrite(H, S_data.data(), (unsigned)S_data.size());
	gzclose(H);
}
inline std::string readGzip(const std::string& S_path) {
	gzFile      H = gzopen(S_path.c_str(), "rb");
	std::string S_out;
	char        Ca_buf[4096];
	int         N;
	while (H && (N = gzread(H, Ca_buf, sizeof(Ca_buf))) > 0) S_out.append(Ca_buf, N);
	if (H) gzclose(H);
	return S_out;
}

inline std::vector<std::vector<std::string>> splitTable(const std::string& S_text) {
	std::vector<std::vector<std::string>> Xa_rows;
	std::istringstream                    X_in(S_text);
	std::string                           S_line;
	while (std::getline(X_in, S_line)) {
		std::istringstream       X_line(S_line);
		std::vector<std::string> Sa_row;
		std::string              S_tok;
		while (X_line >> S_tok) Sa_row.push_back(S_tok);
		if (!Sa_row.empty()) Xa_rows.push_back(Sa_row);
	}
	return Xa_rows;
}

// Genotype codes of a BED: one vector per variant, one code per sample,
// 0 1 2 copies of the first allele (BIM column 5) or -9.
typedef std::vector<std::vector<int>> GenoTable;

// BED bytes of a table, variant-major (1) or individual-major (0).
inline std::string makeBed(const GenoTable& Xa_g, size_t N_sample, bool B_varMajor) {
	auto        code = [](int g) { return g == 2 ? 0 : g == 1 ? 2 : g == 0 ? 3 : 1; };
	std::string S_out("\x6C\x1B", 2);
	S_out += (char)(B_varMajor ? 1 : 0);
	size_t N_var = Xa_g.size();
	size_t N_out = B_varMajor ? N_var : N_sample, N_in = B_varMajor ? N_sample : N_var;
	for (size_t o = 0; o < N_out; o++) {
		std::string S_blk((N_in + 3) / 4, '\0');
		for (size_t i = 0; i < N_in; i++) {
			int g = B_varMajor ? Xa_g[o][i] : Xa_g[i][o];
			S_blk[i / 4] |= (char)(code(g) << (2 * (i % 4)));
		}
		S_out += S_blk;
	}
	return S_out;
}

// Codes of a variant-major BED file's bytes.
inline GenoTable decodeVariantMajor(const std::string& S_bed, size_t N_sample, size_t N_var) {
	static const int Na_map[4] = {2, -9, 1, 0};
	size_t           N_blk     = (N_sample + 3) / 4;
	GenoTable        Xa_g(N_var, std::vector<int>(N_sample));
	for (size_t v = 0; v < N_var; v++)
		for (size_t s = 0; s < N_sample; s++)
			Xa_g[v][s] = Na_map[((unsigned char)S_bed[3 + v * N_blk + s / 4] >> (2 * (s % 4))) & 3];
	return Xa_g;
}

// A dataset folder: name.bed / .bim / .fam written from texts.
inline std::string writeDataset(const cTempDir& X_dir, const std::string& S_name, const std::string& S_bed,
                                const std::string& S_bim, const std::string& S_fam) {
	writeFile(X_dir.path(S_name + ".bed"), S_bed);
	writeFile(X_dir.path(S_name + ".bim"), S_bim);
	writeFile(X_dir.path(S_name + ".fam"), S_fam);
	return X_dir.path(S_name + ".bed");
}

inline std::unique_ptr<cPlinkIO> loadBed(const std::string& S_path) {
	return std::unique_ptr<cPlinkIO>(new cPlinkIO(S_path.c_str(), cPlinkIO::PLINK_BED));
}

// Genotype matrix of a loaded dataset, one vector per sample.
inline std::vector<std::vector<int>> genotypes(const cIO& X_io) {
	std::vector<std::vector<int>> Xa_out(X_io.N_sample, std::vector<int>(X_io.N_variant));
	for (uint32_t s = 0; s < X_io.N_sample; s++)
		for (uint32_t v = 0; v < X_io.N_variant; v++) Xa_out[s][v] = X_io.Na_data[s][v];
	return Xa_out;
}

// Everything a loader is expected to deliver the same from any container.
struct cLoadSummary {
	uint32_t                      N_sampleLine, N_sample, N_variantLine, N_variant, N_missGeno, N_founder;
	std::vector<std::string>      Sa_iid, Sa_vrt;
	std::vector<uint32_t>         Na_vrtMiss, Na_sampMiss;
	std::vector<double>           Ra_pheno;
	std::vector<std::vector<int>> Xa_geno;
	bool operator==(const cLoadSummary& X) const {
		return N_sampleLine == X.N_sampleLine && N_sample == X.N_sample && N_variantLine == X.N_variantLine &&
		       N_variant == X.N_variant && N_missGeno == X.N_missGeno && N_founder == X.N_founder &&
		       Sa_iid == X.Sa_iid && Sa_vrt == X.Sa_vrt && Na_vrtMiss == X.Na_vrtMiss &&
		       Na_sampMiss == X.Na_sampMiss && Ra_pheno == X.Ra_pheno && Xa_geno == X.Xa_geno;
	}
};

inline cLoadSummary summarize(const cIO& X_io) {
	cLoadSummary X{X_io.N_sampleLine, X_io.N_sample, X_io.N_variantLine, X_io.N_variant, X_io.N_missGeno,
	               X_io.N_founder, {}, {}, {}, {}, {}, genotypes(X_io)};
	for (auto* Xp : X_io.Xa_sample) {
		X.Sa_iid.push_back(Xp->S_IID);
		X.Na_sampMiss.push_back(Xp->N_missGeno);
	}
	// A missing phenotype as the -9 of the files, so that summaries compare equal.
	for (uint32_t s = 0; s < X_io.N_sample; s++) X.Ra_pheno.push_back(missingAsMinus9(X_io.Ra_pheno[0][s]));
	for (auto& X_v : X_io.Xa_vrt) {
		X.Sa_vrt.push_back(X_v.S_name);
		X.Na_vrtMiss.push_back(X_v.N_missGeno);
	}
	return X;
}

// A dataset that loads nothing by itself, so that a test can prepare members
// (the allele translation table, say) before it calls a loader step.
class cBareIO : public cIO {
public:
	cBareIO() : cIO() {
		_clearCounters();
		_initFilterings();
	}
	const char* getType() const override { return "io.test"; }
};

// The translation table of --1234: 1 2 3 4 stand for A C G T.
inline char* table1234() {
	char* Na = new char[128]();
	Na['1'] = 'A', Na['2'] = 'C', Na['3'] = 'G', Na['4'] = 'T';
	return Na;
}

// Points standard input of this (child) process at a file.
inline void stdinFrom(const std::string& S_path) {
	int N_fd = open(S_path.c_str(), O_RDONLY);
	if (N_fd < 0 || dup2(N_fd, STDIN_FILENO) < 0) _exit(10);
	close(N_fd);
}

} // namespace plinktest
