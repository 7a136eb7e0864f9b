// Calibration in families: on the null data of
// tests/data/genetests/make_calibration.R (150 genes dropped down 40 nuclear
// families, 20 heritable phenotypes that no variant affects, with non-zero
// means), the p-values of CMC, collapsing and the pedgene burden and kernel
// tests are uniform: median 0.5 +/- 0.05 and about 5% below 0.05.  Ignoring
// the relatedness on the same data is not: the data can tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "analyses/genetest/burden_tests.h"
#include "analyses/genetest/pedgene.h"
#include "genetest_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace genetest;

namespace {

struct CalibrationData {
	uint32_t                          N_sample = 0;
	std::vector<GeneGenotypes>        Xa_gene;
	std::vector<std::vector<double>>  Ra_weight;  // per gene
	std::vector<double>               Ra_w;
	std::vector<std::vector<double>>  Ra_y;       // per phenotype
	std::vector<std::vector<double>>  Ra_phi;
	std::vector<const double*>        Ra_phiRows;
	double                            R_c = 0.0;
};

// Codes of one variant from its "index:code" list.
void _addCodes(const std::string& S_list, uint32_t N_sample, std::vector<int8_t>& Na_code) {
	size_t N_base = Na_code.size();
	Na_code.resize(N_base + N_sample, 0);
	for (size_t N_pos = 0; N_pos < S_list.size();) {
		size_t N_end = S_list.find(',', N_pos);
		if (N_end == std::string::npos) N_end = S_list.size();
		std::string S_item = S_list.substr(N_pos, N_end - N_pos);
		size_t      N_colon = S_item.find(':');
		Na_code[N_base + std::stoul(S_item.substr(0, N_colon))] = (int8_t)std::stoi(S_item.substr(N_colon + 1));
		N_pos = N_end + 1;
	}
}

const CalibrationData& calibration() {
	static CalibrationData X;
	if (X.N_sample) return X;
	auto Xa_samples = readTable("calib.samples.tsv");
	X.N_sample      = (uint32_t)Xa_samples.size();
	size_t N_pheno  = (Xa_samples[0].size() - 1) / 2;
	X.Ra_y.assign(N_pheno, std::vector<double>());
	for (const auto& r : Xa_samples) {
		X.Ra_w.push_back(num(r[0]));
		for (size_t p = 0; p < N_pheno; p++) X.Ra_y[p].push_back(num(r[1 + p]));
	}
	readPhi("calib.phi.tsv", X.N_sample, X.Ra_phi, X.Ra_phiRows);
	X.R_c = num(readTable("calib.meta.tsv")[0][1]);
	std::map<int, std::vector<std::vector<std::string>>> Xm_genes;
	for (const auto& r : readTable("calib.geno.tsv")) Xm_genes[std::stoi(r[0])].push_back(r);
	for (const auto& X_pair : Xm_genes) {
		std::vector<int8_t> Na_code;
		std::vector<double> Ra_maf, Ra_weight;
		for (const auto& r : X_pair.second) {
			Ra_maf.push_back(num(r[1]));
			Ra_weight.push_back(num(r[2]));
			_addCodes(r.size() > 3 ? r[3] : "", X.N_sample, Na_code);
		}
		X.Xa_gene.push_back(makeGeneGenotypes(Na_code.data(), Ra_maf.data(), (uint32_t)Ra_maf.size(), X.N_sample));
		X.Ra_weight.push_back(Ra_weight);
	}
	return X;
}

struct Uniformity {
	double R_median = 0.0, R_below05 = 0.0;
	size_t N_count = 0;
};

Uniformity summarise(std::vector<double> Ra_p) {
	Uniformity X;
	Ra_p.erase(std::remove_if(Ra_p.begin(), Ra_p.end(), [](double p) { return std::isnan(p); }), Ra_p.end());
	X.N_count = Ra_p.size();
	if (Ra_p.empty()) return X;
	std::sort(Ra_p.begin(), Ra_p.end());
	size_t m     = Ra_p.size();
	X.R_median   = m % 2 ? Ra_p[m / 2] : (Ra_p[m / 2 - 1] + Ra_p[m / 2]) / 2;
	X.R_below05 = (double)std::count_if(Ra_p.begin(), Ra_p.end(), [](double p) { return p < 0.05; }) / m;
	return X;
}

void expectUniform(const std::vector<double>& Ra_p, const char* S_test) {
	Uniformity X = summarise(Ra_p);
	// 150 genes x 20 phenotypes; a few genes whose statistic cannot be formed drop out.
	EXPECT_GE(X.N_count, 2900u) << S_test;
	EXPECT_NEAR(X.R_median, 0.5, 0.05) << S_test;
	EXPECT_NEAR(X.R_below05, 0.05, 0.015) << S_test;
}

} // namespace

TEST(GeneTestCalibration, BurdenAndPedgenePValuesAreUniformUnderTheNullInFamilies) {
	const CalibrationData& X = calibration();
	ASSERT_EQ(X.Xa_gene.size(), 150u);
	std::vector<double> Ra_cmc, Ra_clp, Ra_bdpg, Ra_knpg;
	for (const std::vector<double>& Ra_y : X.Ra_y) {
		BurdenTerms X_terms = burdenTerms(X.Ra_phi, X.Ra_w, X.R_c, Ra_y.data());
		PedgeneSetup X_pgSetup = pedgeneSetup(X.Ra_phiRows.data(), Ra_y.data(), X.Ra_w.data(), X.N_sample);
		for (size_t g = 0; g < X.Xa_gene.size(); g++) {
			const GeneGenotypes& X_gene = X.Xa_gene[g];
			Ra_cmc.push_back(cmcTest(carrierVector(X_gene).data(), X_terms.setup()).R_pval);
			Ra_clp.push_back(
				collapsingTest(burdenVector(X_gene, X.Ra_weight[g].data()).data(), X_terms.setup()).R_pval);
			PedgeneResult X_pg = pedgeneTest(X_gene, X.Ra_weight[g].data(), X_pgSetup);
			Ra_bdpg.push_back(X_pg.R_burdenPval);
			Ra_knpg.push_back(X_pg.R_kernelPval);
		}
	}
	expectUniform(Ra_cmc, "CMC");
	expectUniform(Ra_clp, "collapsing");
	expectUniform(Ra_bdpg, "pedgene burden");
	expectUniform(Ra_knpg, "pedgene kernel");
}

TEST(GeneTestCalibration, IgnoringTheRelatednessInflatesTheSameData) {
	// The pedgene scale of unrelated samples understates the variance of the
	// scores of related ones: more than 5% of null genes fall below 0.05.
	const CalibrationData& X = calibration();
	std::vector<double>    Ra_p;
	for (const std::vector<double>& Ra_y : X.Ra_y) {
		PedgeneSetup X_setup = pedgeneSetup(nullptr, Ra_y.data(), nullptr, X.N_sample);
		for (size_t g = 0; g < X.Xa_gene.size(); g++)
			Ra_p.push_back(pedgeneTest(X.Xa_gene[g], X.Ra_weight[g].data(), X_setup).R_burdenPval);
	}
	EXPECT_GT(summarise(Ra_p).R_below05, 0.075);
}

}  // namespace TESSIR_TEST_FILE
