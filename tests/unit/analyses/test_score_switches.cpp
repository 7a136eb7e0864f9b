// The variant score test's columns behind the switches that no option sets:
// ANNOT after ALT, STAT_LRT and P_LRT after the Rao columns, and the
// adjusted table; and the plain header without them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/nullmodel/score.h"
#include "dataset/dataset.h"
#include "gene_test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

class ScoreSwitches : public GeneTestDataset {
protected:
	// The genotype codes as the value matrix (one column per variant, -9 missing).
	SampleValueSource values() {
		uint32_t n = X_io.N_sample, V = X_io.N_variant;
		X_rows.assign(n, std::vector<float>(V));
		Ra_rowPtr.clear();
		for (uint32_t i = 0; i < n; i++) {
			for (uint32_t v = 0; v < V; v++) X_rows[i][v] = (float)X_io.Na_data[i][v];
			Ra_rowPtr.push_back(X_rows[i].data());
		}
		return [this, V]() {
			SampleValues X;
			X.Ra_row   = Ra_rowPtr.data();
			X.N_column = V;
			return X;
		};
	}
	std::vector<std::vector<std::string>> table(const char* S_ext) {
		std::ifstream                         X_in(out(S_ext));
		std::vector<std::vector<std::string>> Xa;
		for (std::string S; std::getline(X_in, S);) {
			std::vector<std::string> Sa;
			std::istringstream       X_s(S);
			for (std::string S_f; std::getline(X_s, S_f, '\t');) Sa.push_back(S_f);
			Xa.push_back(Sa);
		}
		return Xa;
	}
	std::vector<std::vector<float>> X_rows;
	std::vector<float*>             Ra_rowPtr;
};

} // namespace

TEST_F(ScoreSwitches, AnnotationLikelihoodRatioAndAdjustedTable) {
	if (X_io.Xa_phenoInfo.empty()) X_io.Xa_phenoInfo.push_back(PhenotypeInfo{"y", "", 0, {}});
	for (uint32_t v = 0; v + 1 < X_io.N_variant; v++) X_io.Xa_vrt[v].S_annot = dupText(("GENE" + std::to_string(v)).c_str());
	ScoreTestSettings X_st;
	X_st.B_scoreTest = X_st.B_lrt = X_st.B_annot = X_st.B_adjust = true;
	testing::internal::CaptureStderr();
	{
		cTestScoreAnalysis X_score(&X_io, X_corr.get(), values(), X_st);
		X_score.run();
	}
	std::string S_log = testing::internal::GetCapturedStderr();
	auto        Xa    = table("scoretest.res");
	ASSERT_EQ(Xa.size(), X_io.N_variant + 1u) << S_log;
	std::vector<std::string> Sa_head = {"CHR", "VARIANT", "POS", "ALT", "ANNOT", "NMISS",
	                                    "STAT_RAO", "P_RAO", "STAT_LRT", "P_LRT"};
	EXPECT_EQ(Xa[0], Sa_head);
	uint32_t N_lrt = 0;
	for (uint32_t v = 0; v < X_io.N_variant; v++) {
		const auto& R = Xa[v + 1];
		ASSERT_EQ(R.size(), Sa_head.size()) << v;
		EXPECT_EQ(R[4], v + 1 < X_io.N_variant ? "GENE" + std::to_string(v) : std::string("NA")) << v;
		if (R[9] == "NA") {
			EXPECT_EQ(R[8], "NA");
			continue;
		}
		// One degree of freedom: P = erfc(sqrt(stat / 2)), to %g's digits.
		double R_stat = std::stod(R[8]), R_p = std::stod(R[9]);
		EXPECT_GE(R_stat, 0.0) << v;
		EXPECT_NEAR(R_p, std::erfc(std::sqrt(R_stat / 2.0)), 1e-5 * R_p + 1e-6 * std::fabs(R_stat) + 1e-300) << v;
		N_lrt++;
	}
	EXPECT_GT(N_lrt, 0u);
	auto Xa_adj = table("scoretest.adjust.res");
	ASSERT_FALSE(Xa_adj.empty()) << S_log;
	ASSERT_GT(Xa_adj[0].size(), 5u);
	EXPECT_EQ(Xa_adj[0][4], "ANNOT");
}

TEST_F(ScoreSwitches, WithoutSwitchesThePlainColumns) {
	if (X_io.Xa_phenoInfo.empty()) X_io.Xa_phenoInfo.push_back(PhenotypeInfo{"y", "", 0, {}});
	ScoreTestSettings X_st;
	X_st.B_scoreTest = true;
	testing::internal::CaptureStderr();
	{
		cTestScoreAnalysis X_score(&X_io, X_corr.get(), values(), X_st);
		X_score.run();
	}
	testing::internal::GetCapturedStderr();
	auto Xa = table("scoretest.res");
	ASSERT_FALSE(Xa.empty());
	EXPECT_EQ(Xa[0], (std::vector<std::string>{"CHR", "VARIANT", "POS", "ALT", "NMISS", "STAT_RAO", "P_RAO"}));
	EXPECT_FALSE(std::ifstream(out("scoretest.adjust.res")).good());
}

// Under --nospecdcmp a failed fit keeps its starting values, whose
// log-likelihood is not computed: "poly.est.res" writes it NA (never "nan"),
// and the file reads back as the estimates of a later run.
TEST_F(ScoreSwitches, UncomputedLogLikelihoodIsWrittenNAAndReadBack) {
	if (X_io.Xa_phenoInfo.empty()) X_io.Xa_phenoInfo.push_back(PhenotypeInfo{"y", "", 0, {}});
	ScoreTestSettings X_st;
	X_st.X_model.X_fit.N_maxIter = 1;
	X_st.X_model.B_noSpectral    = true;
	testing::internal::CaptureStderr();
	{ cTestScoreAnalysis X_score(&X_io, X_corr.get(), values(), X_st); }
	std::string S_log = testing::internal::GetCapturedStderr();
	ASSERT_NE(S_log.find("--nospecdcmp defined, use initial guess"), std::string::npos) << S_log;
	auto Xa = table("poly.est.res");
	ASSERT_GE(Xa.size(), 5u) << S_log;
	EXPECT_EQ(Xa[5], (std::vector<std::string>{"logL", "NA"}));
	for (const auto& Sa_row : Xa) {
		ASSERT_EQ(Sa_row.size(), 2u);
		EXPECT_EQ(Sa_row[1].find("nan"), std::string::npos) << Sa_row[0];
	}
	// The rows after ESTNAME, ESTMETHOD and the fixed effects of the fit.
	ASSERT_EQ(Xa[2][0], "FIXED_EFFECTS");
	std::vector<std::string> Sa_fixed;
	std::stringstream        X_fixed(Xa[2][1]);
	for (std::string S; std::getline(X_fixed, S, ',');) Sa_fixed.push_back(S);
	ASSERT_EQ(Xa.size(), 11 + 2 * Sa_fixed.size());
	std::vector<double> Ra_est(Xa.size() - 3, -1.0);
	double*             Ra_row = Ra_est.data();
	EXPECT_TRUE(loadEstimates(out("poly.est.res").c_str(), &Ra_row, {"y"}, Sa_fixed));
	EXPECT_EQ(Ra_est[0], std::stod(Xa[3][1]));
	EXPECT_TRUE(std::isnan(Ra_est[2]));
}

// A model fitted with sample weights rests on the scaled relatedness's
// decomposition, which the variant statistics do not use: refused.
TEST_F(ScoreSwitches, SampleWeightsAreRefusedByTheVariantTest) {
	if (X_io.Xa_phenoInfo.empty()) X_io.Xa_phenoInfo.push_back(PhenotypeInfo{"y", "", 0, {}});
	std::string S_w = S_dir + "/weights.txt";
	{
		std::ofstream X_out(S_w);
		for (const SetupSample& X : Xa_sample) X_out << X.S_fid << " " << X.S_iid << " 1.5\n";
	}
	ScoreTestSettings X_st;
	X_st.B_scoreTest            = true;
	X_st.X_model.S_sampleWeight = S_w;
	EXPECT_EXIT(
	    {
		    cTestScoreAnalysis X_score(&X_io, X_corr.get(), values(), X_st);
		    X_score.run();
	    },
	    ::testing::ExitedWithCode(1), "does not take sample weights");
}

}  // namespace TESSIR_TEST_FILE
