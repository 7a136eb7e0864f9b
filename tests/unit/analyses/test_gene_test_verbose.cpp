// The gene-level test's --verbose lines (SKAT-O, its forms of several
// phenotypes, KBAC), written to the log in gene order without changing any
// result; the members of the test that its run does not reach (the gene-map
// accessor, the genotyping-rate filter, the longitudinal variance matrix).
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/genetest/gene_test_setup.h"
#include "frame/log.h"
#include "gene_test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

class GeneTestVerbose : public GeneTestDataset {
protected:
	// Runs the test once quiet and once under --verbose: the results are the
	// same, and the verbose run's log is kept in S_log.
	void runBoth() {
		std::string S_quiet;
		for (bool B_verbose : {false, true}) {
			X_set.B_verbose = B_verbose;
			X_settings.verbose(B_verbose);
			make();
			runTest();
			std::string S_res = readText(out("gene.res"));
			if (!B_verbose) S_quiet = S_res;
			else EXPECT_EQ(S_res, S_quiet);
		}
	}
	// The text after S_head up to the end of its line.
	std::string after(const std::string& S_head) const {
		size_t N = S_log.find(S_head);
		if (N == std::string::npos) return "<missing: " + S_head + ">";
		N += S_head.size();
		return S_log.substr(N, S_log.find('\n', N) - N);
	}
	size_t count(const std::string& S) const {
		size_t N = 0;
		for (size_t p = S_log.find(S); p != std::string::npos; p = S_log.find(S, p + 1)) N++;
		return N;
	}
	// Blank-separated numbers of a line (commas dropped).
	static std::vector<double> numbers(std::string S) {
		std::replace(S.begin(), S.end(), ',', ' ');
		std::istringstream  H(S);
		std::vector<double> Ra;
		for (double R; H >> R;) Ra.push_back(R);
		return Ra;
	}
};

TEST_F(GeneTestVerbose, SkatoStepsAndEveryRho) {
	binaryPhenotype();
	X_set.B_nolmm = X_set.B_skato = true;
	runBoth();
	for (const char* S : {"] Prepare Z\n", "] Prepare IMV\n", "] Prepare sigXi\n", "] Get liuFinal\n"})
		EXPECT_EQ(count(S), 1u) << S << S_log;
	// One pair of lines per rho of the default grid, four variants each side.
	EXPECT_EQ(count("Loop for rho "), 8u) << S_log;
	EXPECT_EQ(count("Rho ["), 8u) << S_log;
	for (const char* S : {"Loop for rho 0 [4?=4]", "Loop for rho 0.09 [4?=4]", "Loop for rho 1 [4?=4]"})
		EXPECT_NE(S_log.find(S), std::string::npos) << S << S_log;
	// The first and last rho's statistic and p-value are the row's.
	auto Xa = geneRes();
	ASSERT_EQ(Xa.size(), 1u);
	EXPECT_EQ(after("Rho [0], stat ["), Xa[0]["STAT_CALPHA"] + "], p-value [" + Xa[0]["P_CALPHA"] + "]") << S_log;
	EXPECT_EQ(after("Rho [1], stat ["), Xa[0]["STAT_BURDEN"] + "], p-value [" + Xa[0]["P_BURDEN"] + "]") << S_log;
	// Not a multi-phenotype form.
	EXPECT_EQ(count("liuCovSS"), 0u);
	EXPECT_LT(S_log.find("Prepare Z"), S_log.find("Loop for rho "));
	EXPECT_LT(S_log.find("Rho [1]"), S_log.find("Get liuFinal"));
}

TEST_F(GeneTestVerbose, SeveralPhenotypesNameTheRemainderMatch) {
	secondPhenotype();
	for (bool B_het : {false, true}) {
		resetSettings();
		X_set.B_nolmm = true;
		(B_het ? X_set.B_mthet : X_set.B_mthom) = true;
		runBoth();
		EXPECT_EQ(count("liuCovSS\n"), 1u) << B_het << S_log;
		EXPECT_EQ(count("Loop for rho "), 8u) << B_het << S_log;
		// mthet pairs each of the four variants with the two phenotypes.
		EXPECT_NE(S_log.find(B_het ? "Loop for rho 0 [8?=8]" : "Loop for rho 0 [4?=4]"), std::string::npos) << S_log;
	}
}

// The cumulative hypergeometric P(X <= x) of N_draw draws from N items of
// which K are marked, summed term by term.
double hyperCdf(int x, int K, int N, int N_draw) {
	auto lchoose = [](int n, int k) { return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0); };
	double R = 0.0;
	for (int i = std::max(0, N_draw - (N - K)); i <= x; i++)
		R += std::exp(lchoose(K, i) + lchoose(N - K, N_draw - i) - lchoose(N, N_draw));
	return R;
}

TEST_F(GeneTestVerbose, KbacPatternsWeightsAndCounts) {
	binaryPhenotype();
	X_set.B_nolmm = X_set.B_kbac = true;
	X_set.X_kbac.B_twoSided = true;
	runBoth();
	// The kept samples (a phenotype) with their statuses and pattern codes:
	// digit u of the base-3 code the genotype at variant u (missing as 0).
	auto                Xa_geno = genetest::readTable("setup.geno.tsv", false);
	std::vector<double> Ra_status, Ra_code;
	for (uint32_t i = 0; i < Xa_sample.size(); i++) {
		if (Xa_sample[i].R_y == -9.0) continue;
		Ra_status.push_back(Xa_sample[i].R_y > 1.2 ? 1.0 : 0.0);
		double R_code = 0.0, R_digit = 1.0;
		for (const auto& r : Xa_geno) {
			int g = std::stoi(r[1 + i]);
			if (g > 0) R_code += g * R_digit;
			R_digit *= 3.0;
		}
		Ra_code.push_back(R_code);
	}
	std::vector<double> Ra_distinct = Ra_code;
	std::sort(Ra_distinct.begin(), Ra_distinct.end());
	Ra_distinct.erase(std::unique(Ra_distinct.begin(), Ra_distinct.end()), Ra_distinct.end());
	std::vector<double> Ra_rank;
	for (double R : Ra_code)
		Ra_rank.push_back((double)(std::lower_bound(Ra_distinct.begin(), Ra_distinct.end(), R) - Ra_distinct.begin()));
	EXPECT_EQ(numbers(after("Genotype pattern loading ranks: ")), Ra_rank) << S_log;
	EXPECT_EQ(numbers(after("Phenotype pattern : ")), Ra_status) << S_log;
	// Patterns without the wild type, with their sizes, cases and controls.
	bool B_wild = Ra_distinct[0] == 0.0;
	std::vector<double> Ra_count, Ra_case, Ra_ctrl;
	int                 N_case = 0, n = (int)Ra_code.size();
	for (double R : Ra_status) N_case += R == 1.0;
	for (size_t t = B_wild ? 1 : 0; t < Ra_distinct.size(); t++) {
		double N_cnt = 0, N_a = 0;
		for (size_t j = 0; j < Ra_code.size(); j++)
			if (Ra_code[j] == Ra_distinct[t]) N_cnt++, N_a += Ra_status[j] == 1.0;
		Ra_count.push_back(N_cnt);
		Ra_case.push_back(N_a);
		Ra_ctrl.push_back(N_cnt - N_a);
	}
	ASSERT_GE(Ra_count.size(), 2u);
	EXPECT_EQ(numbers(after("Number of each unique individual genotype patterns (totaling " +
	                        std::to_string(Ra_count.size()) + " patterns excluding wildtype): ")),
	          Ra_count)
		<< S_log;
	EXPECT_EQ(numbers(after("Unique genotype patterns weights uniq (model 0) : ")), Ra_case) << S_log;
	EXPECT_EQ(numbers(after("Unique genotype patterns weights uniq (model 1) : ")), Ra_ctrl) << S_log;
	std::vector<double> Ra_w0 = numbers(after("Unique genotype patterns weights (model 0) : "));
	std::vector<double> Ra_w1 = numbers(after("Unique genotype patterns weights (model 1) : "));
	ASSERT_EQ(Ra_w0.size(), Ra_count.size());
	ASSERT_EQ(Ra_w1.size(), Ra_count.size());
	for (size_t t = 0; t < Ra_count.size(); t++) {
		// %g keeps six digits.
		EXPECT_NEAR(Ra_w0[t], hyperCdf((int)Ra_case[t], (int)Ra_count[t], n, N_case), 1e-5) << t;
		EXPECT_NEAR(Ra_w1[t], hyperCdf((int)Ra_ctrl[t], (int)Ra_count[t], n, n - N_case), 1e-5) << t;
	}
	// One-sided: model 0 only.
	X_set.X_kbac.B_twoSided = false;
	runBoth();
	EXPECT_EQ(count("(model 0) : "), 2u) << S_log; // weights and counts
	EXPECT_EQ(count("(model 1)"), 0u) << S_log;
}

TEST_F(GeneTestVerbose, KbacOfAGeneWithoutCarriersListsNoPattern) {
	binaryPhenotype();
	X_set.B_nolmm = X_set.B_kbac = true;
	// v3 carried by U2 alone, a founder without a phenotype.
	writeGenes("H\tv3\n");
	for (const char* S : {"M1", "D1", "U4"}) X_io.Na_data[sampleIndex(S)][2] = 0;
	X_io.Na_data[sampleIndex("U2")][2] = 1;
	runBoth();
	std::vector<double> Ra_ranks = numbers(after("Genotype pattern loading ranks: "));
	EXPECT_EQ(Ra_ranks, std::vector<double>(Ra_ranks.size(), 0.0));
	EXPECT_FALSE(Ra_ranks.empty());
	EXPECT_EQ(after("(totaling 0 patterns excluding wildtype): "), "");
	EXPECT_EQ(geneRes()[0]["P_KBAC"], "1");
}

// --- members the run does not reach -------------------------------------------------------------

TEST_F(GeneTestVerbose, GeneMapAccessorAndGenotypingRateFilter) {
	X_set.B_nolmm = true;
	writeGenes("G\tv1\tv2\tv3\tv4\nH\tv3\n");
	cGSTestAnalysis& X = make();
	EXPECT_EQ(&X.geneDefinitions(), &X_setMgr->getGeneDef());
	ASSERT_EQ(X.geneDefinitions().size(), 2u);
	const std::vector<uint32_t>& Na_h = X.geneDefinitions().at("H");
	// One kept sample misses v3 (setup.geno.tsv): a rate of 0 at H.
	std::vector<uint8_t> Ba;
	uint32_t             N_missing = 0;
	for (uint32_t s : X.keptSamples()) N_missing += X_io.Na_data[s][Na_h[0]] == -9;
	EXPECT_EQ(X._filterByGenotypingRate("H", Na_h, Ba), N_missing);
	for (uint32_t s = 0; s < X_io.N_sample; s++) {
		bool B_kept = std::count(X.keptSamples().begin(), X.keptSamples().end(), s) > 0;
		EXPECT_EQ(Ba[s], B_kept && X_io.Na_data[s][Na_h[0]] == -9 ? 1 : 0) << s;
	}
	// At G the same sample is typed at three of four variants.
	EXPECT_EQ(X._filterByGenotypingRate("G", X.geneDefinitions().at("G"), Ba), 0u);
	X_set.R_geneMiss = 0.8;
	cGSTestAnalysis& X2 = make();
	EXPECT_EQ(X2._filterByGenotypingRate("G", X2.geneDefinitions().at("G"), Ba), N_missing);
	::testing::FLAGS_gtest_death_test_style = "fast";
	EXPECT_EXIT(X2._filterByGenotypingRate("BAD", {0, X_io.N_variant}, Ba), ::testing::ExitedWithCode(1),
	            "Invalid gene set input " + std::to_string(X_io.N_variant) + " in BAD");
}

TEST_F(GeneTestVerbose, LongitudinalVarianceMatrixMustBeSquareOfThePhenotypeCount) {
	X_set.B_nolmm           = true;
	X_set.B_longitudinal    = true;
	X_set.S_longitudinalVar = S_dir + "/longi.var";
	std::ofstream(X_set.S_longitudinalVar) << "2.5\n";
	cGSTestAnalysis& X = make();
	ASSERT_EQ(X.longitudinalVariance().N_row, 1u);
	EXPECT_EQ(X.longitudinalVariance().at(0, 0), 2.5);
	::testing::FLAGS_gtest_death_test_style = "fast";
	const struct {
		const char* S_text;
		const char* S_halt;
	} Xa[] = {
		{"1 0.5\n0.5 1\n", "INVL_LONGIVARDIM.*dimension\\[2\\*2\\], should be \\[1\\*1\\]"},
		{"1 0.5\n", "dimension\\[1\\*2\\], should be \\[1\\*1\\]"},
	};
	for (const auto& c : Xa) {
		std::ofstream(X_set.S_longitudinalVar) << c.S_text;
		EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), c.S_halt) << c.S_text;
	}
	// Without the switch the file is not read.
	X_set.B_longitudinal = false;
	EXPECT_EQ(make().longitudinalVariance().N_row, 0u);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
