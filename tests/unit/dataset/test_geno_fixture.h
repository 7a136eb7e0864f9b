// Small genotyped datasets built by hand through the reader protocol.
#pragma once
#include <string>
#include <vector>

#include "test_dataset_fixture.h"
#include "test_pool.h"

// Lines "FID IID father mother sex" ("0" for no parent); one genotype text per
// kept sample in line order ('0'-'2', '.' missing), one character per
// variant; Na_chr gives each variant's chromosome code (default 1).  Without
// genotype texts no genotype rows are allocated, as for a dosage dataset.
inline void buildPedigree(cTestIO& X_io, const std::vector<std::string>& Sa_line, const std::vector<std::string>& Sa_geno,
                          std::vector<int32_t> Na_chr = {}) {
	X_io.lines(Sa_line);
	X_io._registMissingFounder();
	size_t N_vrt = Sa_geno.empty() ? Na_chr.size() : Sa_geno[0].size();
	if (Na_chr.empty()) Na_chr.assign(N_vrt, 1);
	for (size_t v = 0; v < N_vrt; v++) {
		VariantRecord X_rec;
		X_rec.N_chr  = Na_chr.at(v);
		X_rec.N_pos  = (uint32_t)(100 + v);
		X_rec.S_name = dupText(("v" + std::to_string(v)).c_str());
		X_rec.C_al1  = 'A';
		X_rec.C_al2  = 'C';
		X_io.Xa_vrt.push_back(X_rec);
	}
	X_io.N_variant = X_io.N_variantLine = (uint32_t)N_vrt;
	X_io._initMemories(Sa_geno.empty()); // without genotype texts the dataset has no genotype rows
	int32_t N_idx = 0;
	for (uint32_t k = 0; k < X_io.N_sampleLine; k++) {
		SampleRecord* Xp = nullptr;
		for (auto& X_pair : X_io.Xm_sample)
			if (X_pair.second.N_line == (int32_t)k) Xp = &X_pair.second;
		if (!Xp || Xp->B_removed) continue;
		Xp->N_idx = N_idx;
		X_io.Xa_sample.push_back(Xp);
		if (!Xp->Xp_father && !Xp->Xp_mother) X_io.Na_isFounder[N_idx] = 1, X_io.N_founder++;
		for (uint32_t j = 0; j < X_io.N_variant && !Sa_geno.empty(); j++) {
			char C = Sa_geno.at(N_idx).at(j);
			X_io.Na_data[N_idx][j] = C == '.' ? -9 : (int8_t)(C - '0');
			if (C == '.') X_io.N_missGeno++, X_io.Xa_vrt[j].N_missGeno++;
		}
		N_idx++;
	}
	X_io.B_fullGeno = X_io.N_missGeno == 0;
	X_io.resetFilters();
}

// Dataset tests that need the worker pool (frequencies, HWE, weights).
class DatasetFreq : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		X_pool.start();
	}
	void TearDown() override {
		X_pool.stop();
		DatasetTest::TearDown();
	}
	cTestPool X_pool;
};
