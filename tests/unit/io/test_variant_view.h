// Loaded variants as comparable views, for tests that load one dataset from
// several PLINK layouts.
#pragma once
#include "test_paths.h"
#include <map>
#include <string>
#include <vector>

#include "test_plink_text_fixture.h"

namespace plinktext {

inline std::string dataFile(const std::string& S_name) { return std::string(testDataDir()) + "/" + S_name; }

// What a layout delivers of one variant, comparable between layouts that
// order variants or alleles differently.
struct VariantView {
	int32_t                  N_chr;
	uint32_t                 N_pos;
	double                   R_gdist;
	std::vector<std::string> Sa_letters; // per sample, in sample order
	bool operator==(const VariantView& X) const {
		return N_chr == X.N_chr && N_pos == X.N_pos && R_gdist == X.R_gdist && Sa_letters == X.Sa_letters;
	}
};

inline std::map<std::string, VariantView> byName(const cIO& X_io) {
	std::map<std::string, VariantView> Xm_out;
	for (uint32_t v = 0; v < X_io.N_variant; v++) {
		const VariantRecord& X_v = X_io.Xa_vrt[v];
		VariantView&         X   = Xm_out[X_v.S_name];
		X                        = {X_v.N_chr, X_v.N_pos, X_v.R_gdist, {}};
		for (uint32_t s = 0; s < X_io.N_sample; s++) X.Sa_letters.push_back(letters(X_io, s, v));
	}
	return Xm_out;
}

// Variant names in dataset order.
inline std::vector<std::string> names(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (const VariantRecord& X_v : X_io.Xa_vrt) Sa.push_back(X_v.S_name);
	return Sa;
}

// A console log without its colour codes.
inline std::string plainLog(const std::string& S_log) {
	std::string S_out;
	for (size_t i = 0; i < S_log.size(); i++) {
		if (S_log[i] != '\033') {
			S_out += S_log[i];
			continue;
		}
		while (i < S_log.size() && S_log[i] != 'm') i++;
	}
	return S_out;
}

} // namespace plinktext
