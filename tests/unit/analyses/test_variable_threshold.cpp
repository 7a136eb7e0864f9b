// The variable-threshold test: the statistic, its threshold and p-value
// against tests/data/vt/make_vt.R (the rarest variants first), the permutations of the residuals, the
// p-value of a strong signal and of null genes, and the test inside whole
// runs of the gene-level test (its set-up, columns and seed).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analyses/genetest/variable_threshold.h"
#include "dataset/missing_value.h"
#include "gene_test_dataset_fixture.h"
#include "test_paths.h"

namespace TESSIR_TEST_FILE {

namespace {

std::vector<double> numbers(const std::string& S_list) {
	std::vector<double> Ra;
	std::stringstream   H(S_list);
	std::string         S;
	while (std::getline(H, S, ',')) Ra.push_back(std::strtod(S.c_str(), nullptr));
	return Ra;
}

struct VTCase {
	std::string         S_name;
	uint32_t            k = 0, n = 0;
	std::vector<int8_t> Na_code;
	std::vector<double> Ra_maf, Ra_cov, Ra_y, Ra_resid, Ra_max;
	std::vector<double> Ra_perm[2];
	double              R_stat = 0, R_threshold = 0, R_p = 0;
};

std::vector<VTCase> readCases() {
	std::ifstream H_in(std::string(testDataDir()) + "/vt/vt_cases.tsv");
	EXPECT_TRUE(H_in.good());
	std::vector<VTCase> Xa;
	std::string         S_line;
	std::getline(H_in, S_line);
	while (std::getline(H_in, S_line)) {
		std::vector<std::string> Sa;
		std::stringstream        H(S_line);
		std::string              S;
		while (std::getline(H, S, '\t')) Sa.push_back(S);
		EXPECT_EQ(Sa.size(), 14u);
		VTCase X;
		X.S_name = Sa[0];
		X.k = (uint32_t)std::stoul(Sa[1]), X.n = (uint32_t)std::stoul(Sa[2]);
		for (double R : numbers(Sa[3])) X.Na_code.push_back((int8_t)R);
		X.Ra_maf = numbers(Sa[4]), X.Ra_cov = numbers(Sa[5]), X.Ra_y = numbers(Sa[6]);
		// The table writes a missing phenotype -9, as the files do.
		for (double& R_y : X.Ra_y)
			if (R_y == -9.0) R_y = R_MISSING_VALUE;
		X.Ra_perm[0] = numbers(Sa[7]), X.Ra_perm[1] = numbers(Sa[8]);
		X.Ra_resid = numbers(Sa[9]), X.Ra_max = numbers(Sa[10]);
		X.R_stat = numbers(Sa[11])[0], X.R_threshold = numbers(Sa[12])[0], X.R_p = numbers(Sa[13])[0];
		Xa.push_back(X);
	}
	return Xa;
}

// The residuals in column 0 and the given reorderings after it.
VTPermutations fixedPermutations(const std::vector<double>& Ra_r, const std::vector<std::vector<double>>& Ra_order) {
	VTPermutations X;
	X.N_sample = (uint32_t)Ra_r.size();
	X.N_column = (uint32_t)Ra_order.size() + 1;
	X.Ra_value.resize((size_t)X.N_sample * X.N_column);
	double R_sum = 0.0;
	for (uint32_t i = 0; i < X.N_sample; i++) {
		R_sum += Ra_r[i];
		X.Ra_value[(size_t)i * X.N_column] = Ra_r[i];
		for (size_t b = 0; b < Ra_order.size(); b++)
			X.Ra_value[(size_t)i * X.N_column + b + 1] = Ra_r[(size_t)Ra_order[b][i]];
	}
	X.R_mean = R_sum / X.N_sample;
	return X;
}

RealMatrix interceptAnd(const std::vector<double>& Ra_cov) {
	RealMatrix X_Z(2, (uint32_t)Ra_cov.size(), 1.0);
	for (uint32_t i = 0; i < Ra_cov.size(); i++) X_Z.at(1, i) = Ra_cov[i];
	return X_Z;
}

bool closeTo(double a, double b, double R_rel) { return std::fabs(a - b) <= R_rel * std::max(1.0, std::fabs(b)); }

TEST(VariableThreshold, GenesAgainstR) {
	std::vector<VTCase> Xa = readCases();
	ASSERT_EQ(Xa.size(), 4u);
	for (const VTCase& X : Xa) {
		SCOPED_TRACE(X.S_name);
		std::vector<double> Ra_r;
		ASSERT_TRUE(vtResiduals(interceptAnd(X.Ra_cov), X.Ra_y, Ra_r));
		ASSERT_EQ(Ra_r.size(), X.n);
		for (uint32_t i = 0; i < X.n; i++) EXPECT_TRUE(closeTo(Ra_r[i], X.Ra_resid[i], 1e-12)) << i;
		GeneGenotypes  X_gene = makeGeneGenotypes(X.Na_code.data(), X.Ra_maf.data(), X.k, X.n);
		VTPermutations X_perm = fixedPermutations(Ra_r, {X.Ra_perm[0], X.Ra_perm[1]});
		VTScratch      X_s;
		VTResult       X_vt = vtGene(X_gene, X_perm, X_s);
		EXPECT_TRUE(closeTo(X_vt.R_stat, X.R_stat, 1e-12)) << X_vt.R_stat << " " << X.R_stat;
		EXPECT_DOUBLE_EQ(X_vt.R_threshold, X.R_threshold);
		EXPECT_DOUBLE_EQ(X_vt.R_pval, X.R_p);
		// Each column's maximum: the observed residuals moved to a permuted
		// column give that column's maximum as the statistic.
		for (int b = 0; b < 2; b++) {
			std::vector<double> Ra_moved(X.n);
			for (uint32_t i = 0; i < X.n; i++) Ra_moved[i] = Ra_r[(size_t)X.Ra_perm[b][i]];
			VTPermutations X_one = fixedPermutations(Ra_moved, {});
			EXPECT_TRUE(closeTo(vtGene(X_gene, X_one, X_s).R_stat, X.Ra_max[b + 1], 1e-12)) << b;
		}
	}
}

// A rare variant with the whole signal (score 10, sum of squares 1) beside
// 100 common variants without any (score 0, sum of squares 1 each): the
// rarest threshold admits the rare variant alone, z = 10, where all variants
// together give 10 / sqrt(101).  Permuted column 1 puts its signal on the
// common variants (at most 50 / sqrt(101) < 10), column 2 a larger one on the
// rare variant.
TEST(VariableThreshold, RareVariantWithTheWholeSignalBesideCommonVariants) {
	const uint32_t      N_common = 100, N_column = 3;
	std::vector<double> Ra_maf, Ra_score, Ra_sumSq;
	for (uint32_t v = 0; v <= N_common; v++) {
		bool B_rare = v == 40; // listed among the common ones
		Ra_maf.push_back(B_rare ? 0.004 : 0.1 + 0.003 * v);
		Ra_sumSq.push_back(1.0);
		Ra_score.insert(Ra_score.end(), {B_rare ? 10.0 : 0.0, B_rare ? 0.0 : 0.5, B_rare ? 12.0 : 0.0});
	}
	VTResult X = vtFromScores(Ra_score, Ra_sumSq, Ra_maf, N_column);
	EXPECT_DOUBLE_EQ(X.R_stat, 10.0);
	EXPECT_DOUBLE_EQ(X.R_threshold, 0.004);
	EXPECT_DOUBLE_EQ(X.R_pval, 2.0 / 3.0);
	// Without its signal the permuted column 2 no longer exceeds it.
	for (uint32_t v = 0; v <= N_common; v++) Ra_score[(size_t)v * N_column + 2] = 0.0;
	EXPECT_DOUBLE_EQ(vtFromScores(Ra_score, Ra_sumSq, Ra_maf, N_column).R_pval, 1.0 / 3.0);
	// The signal on the commonest variant: reached only once every variant is in.
	std::vector<double> Ra_last(Ra_score.size(), 0.0);
	Ra_last[(size_t)N_common * N_column] = 10.0;
	X = vtFromScores(Ra_last, Ra_sumSq, Ra_maf, N_column);
	EXPECT_DOUBLE_EQ(X.R_stat, 10.0 / std::sqrt(101.0));
	EXPECT_DOUBLE_EQ(X.R_threshold, Ra_maf[N_common]);
}

// A table of genes over one phenotype (tests/data/vt/make_vt.R): the
// statistic and threshold as R computes them, the p-value from 4000
// permutations of the program's against R's from 20000 of its own, within
// their Monte Carlo error.
TEST(VariableThreshold, TableOfGenesAgainstRWithinMonteCarloError) {
	std::ifstream H_ph(std::string(testDataDir()) + "/vt/vt_genes_pheno.tsv");
	std::string   S_line;
	ASSERT_TRUE(std::getline(H_ph, S_line));
	std::vector<double> Ra_cov, Ra_y;
	double              R_c, R_y;
	// The table writes a missing phenotype -9, as the files do.
	while (H_ph >> R_c >> R_y) Ra_cov.push_back(R_c), Ra_y.push_back(R_y == -9.0 ? R_MISSING_VALUE : R_y);
	const uint32_t n = (uint32_t)Ra_y.size();
	ASSERT_EQ(n, 200u);
	std::vector<double> Ra_r;
	ASSERT_TRUE(vtResiduals(interceptAnd(Ra_cov), Ra_y, Ra_r));
	const uint32_t N_perm = 4000, N_refPerm = 20000;
	std::mt19937   X_gen(31);
	VTPermutations X_perm = makeVTPermutations(Ra_r, N_perm, [&] { return (uint32_t)X_gen(); });

	std::ifstream H_in(std::string(testDataDir()) + "/vt/vt_genes.tsv");
	std::getline(H_in, S_line);
	VTScratch X_s;
	uint32_t  N_gene = 0, N_signal = 0;
	while (std::getline(H_in, S_line)) {
		std::vector<std::string> Sa;
		std::stringstream        H(S_line);
		std::string              S;
		while (std::getline(H, S, '\t')) Sa.push_back(S);
		ASSERT_EQ(Sa.size(), 7u);
		SCOPED_TRACE(Sa[0]);
		const uint32_t      k = (uint32_t)std::stoul(Sa[1]);
		std::vector<int8_t> Na_code;
		for (double R : numbers(Sa[2])) Na_code.push_back((int8_t)R);
		std::vector<double> Ra_maf = numbers(Sa[3]);
		ASSERT_EQ(Na_code.size(), (size_t)k * n);
		GeneGenotypes X_gene = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), k, n);
		VTResult      X      = vtGene(X_gene, X_perm, X_s);
		const double  R_stat = numbers(Sa[4])[0], R_thr = numbers(Sa[5])[0], R_p = numbers(Sa[6])[0];
		EXPECT_TRUE(closeTo(X.R_stat, R_stat, 1e-12)) << X.R_stat << " " << R_stat;
		EXPECT_DOUBLE_EQ(X.R_threshold, R_thr);
		// Standard error of the difference of the two estimates; both are
		// at least 1 / (permutations + 1).
		const double R_q  = std::max(R_p, 1.0 / N_perm);
		const double R_se = std::sqrt(R_q * (1 - R_q) * (1.0 / N_perm + 1.0 / N_refPerm));
		EXPECT_NEAR(X.R_pval, R_p, 4 * R_se + 1.0 / (N_perm + 1) + 1.0 / (N_refPerm + 1)) << X.R_pval << " " << R_p;
		N_gene++;
		N_signal += R_p < 0.01;
	}
	EXPECT_EQ(N_gene, 25u);
	EXPECT_GE(N_signal, 6u);
}

TEST(VariableThreshold, NoVaryingVariantGivesNoResult) {
	// Two variants no sample carries: every threshold lacks variance.
	std::vector<int8_t> Na_code(2 * 6, 0);
	std::vector<double> Ra_maf = {0.2, 0.1}, Ra_r = {1, -1, 2, -2, 0.5, -0.5};
	GeneGenotypes       X_gene = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), 2, 6);
	VTScratch           X_s;
	VTResult            X = vtGene(X_gene, fixedPermutations(Ra_r, {{1, 0, 2, 3, 4, 5}}), X_s);
	EXPECT_TRUE(std::isnan(X.R_stat));
	EXPECT_TRUE(std::isnan(X.R_threshold));
	EXPECT_TRUE(std::isnan(X.R_pval));
	// Without variants likewise.
	EXPECT_TRUE(std::isnan(vtFromScores({}, {}, {}, 2).R_pval));
}

TEST(VariableThreshold, ResidualsLeaveOutMissingPhenotypesAndRefuseCollinearDesigns) {
	// y = 1 + 2 cov exactly: residuals 0, the missing sample 0 too.
	std::vector<double> Ra_cov = {0, 1, 2, 3, 4}, Ra_y = {1, 3, R_MISSING_VALUE, 7, 9}, Ra_r;
	ASSERT_TRUE(vtResiduals(interceptAnd(Ra_cov), Ra_y, Ra_r));
	for (double r : Ra_r) EXPECT_NEAR(r, 0.0, 1e-12);
	// Intercept only: the phenotype minus its mean over the phenotyped.
	ASSERT_TRUE(vtResiduals(RealMatrix(1, 4, 1.0), {1, 2, R_MISSING_VALUE, 6}, Ra_r));
	EXPECT_NEAR(Ra_r[0], -2.0, 1e-12);
	EXPECT_NEAR(Ra_r[1], -1.0, 1e-12);
	EXPECT_EQ(Ra_r[2], 0.0);
	EXPECT_NEAR(Ra_r[3], 3.0, 1e-12);
	// A covariate constant over the phenotyped samples duplicates the intercept.
	EXPECT_FALSE(vtResiduals(interceptAnd({2, 2, 5, 2}), {1, 2, R_MISSING_VALUE, 6}, Ra_r));
	EXPECT_FALSE(vtResiduals(RealMatrix(1, 2, 1.0), {R_MISSING_VALUE, R_MISSING_VALUE}, Ra_r));
}

TEST(VariableThreshold, PermutationsReorderTheResidualsWithTheCLibraryGenerator) {
	std::vector<double> Ra_r;
	for (int i = 0; i < 50; i++) Ra_r.push_back(std::sin(1.0 + i) * (i + 1));
	srand(11);
	VTPermutations X = makeVTPermutations(Ra_r, 200);
	ASSERT_EQ(X.N_sample, 50u);
	ASSERT_EQ(X.N_column, 201u);
	double R_mean = 0.0;
	for (double r : Ra_r) R_mean += r / 50;
	EXPECT_NEAR(X.R_mean, R_mean, 1e-13);
	std::vector<double> Ra_sorted = Ra_r;
	std::sort(Ra_sorted.begin(), Ra_sorted.end());
	uint32_t N_same = 0;
	for (uint32_t b = 0; b < X.N_column; b++) {
		std::vector<double> Ra_col;
		for (uint32_t i = 0; i < X.N_sample; i++) Ra_col.push_back(X.row(i)[b]);
		if (b == 0) {
			EXPECT_EQ(Ra_col, Ra_r);
		} else {
			N_same += Ra_col == Ra_r;
		}
		std::sort(Ra_col.begin(), Ra_col.end());
		EXPECT_EQ(Ra_col, Ra_sorted) << b; // drawn without replacement
	}
	EXPECT_EQ(N_same, 0u);
	// Every sample reaches every position about equally often: sample 0's
	// value lands in the first half in about half the permutations.
	uint32_t N_first = 0;
	for (uint32_t b = 1; b < X.N_column; b++)
		for (uint32_t i = 0; i < 25; i++) N_first += X.row(i)[b] == Ra_r[0];
	EXPECT_GT(N_first, 70u);
	EXPECT_LT(N_first, 130u);
	// The same seed draws the same permutations, another seed others.
	srand(11);
	EXPECT_EQ(makeVTPermutations(Ra_r, 200).Ra_value, X.Ra_value);
	srand(12);
	EXPECT_NE(makeVTPermutations(Ra_r, 200).Ra_value, X.Ra_value);
	// A Fisher-Yates shuffle from a known sequence of draws.
	std::vector<uint32_t> Na_draw = {0, 0, 0};
	size_t                N_next  = 0;
	VTPermutations        X_fy    = makeVTPermutations({1, 2, 3, 4}, 1, [&] { return Na_draw[N_next++]; });
	// i = 4: swap 3 and 0; i = 3: swap 2 and 0; i = 2: swap 1 and 0.
	std::vector<double> Ra_col;
	for (uint32_t i = 0; i < 4; i++) Ra_col.push_back(X_fy.row(i)[1]);
	EXPECT_EQ(Ra_col, (std::vector<double>{2, 3, 4, 1}));
	EXPECT_EQ(N_next, 3u);
}

// n samples with a rare gene of 5 variants drawn from X_gen.
std::vector<int8_t> rareGene(std::mt19937& X_gen, uint32_t n, std::vector<double>& Ra_maf) {
	Ra_maf = {0.01, 0.02, 0.03, 0.05, 0.08};
	std::uniform_real_distribution<double> U(0.0, 1.0);
	std::vector<int8_t>                    Na(5 * (size_t)n, 0);
	for (uint32_t v = 0; v < 5; v++)
		for (uint32_t i = 0; i < n; i++) Na[(size_t)v * n + i] = U(X_gen) < 2 * Ra_maf[v] ? 1 : 0;
	return Na;
}

TEST(VariableThreshold, StrongSignalGivesTheSmallestPAndNullGenesSpreadTheirs) {
	const uint32_t                   n = 300;
	std::mt19937                     X_gen(5);
	std::normal_distribution<double> N01(0.0, 1.0);
	std::vector<double>              Ra_maf;
	// Carriers of the rarest variants have a phenotype 3 sd higher.
	std::vector<int8_t> Na_code = rareGene(X_gen, n, Ra_maf);
	std::vector<double> Ra_y(n);
	for (uint32_t i = 0; i < n; i++) {
		Ra_y[i] = N01(X_gen);
		for (uint32_t v = 0; v < 3; v++) Ra_y[i] += 3.0 * Na_code[(size_t)v * n + i];
	}
	std::vector<double> Ra_r;
	ASSERT_TRUE(vtResiduals(RealMatrix(1, n, 1.0), Ra_y, Ra_r));
	srand(3);
	VTPermutations X_perm = makeVTPermutations(Ra_r, N_VT_PERMUTATIONS);
	GeneGenotypes  X_gene = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), 5, n);
	VTScratch      X_s;
	VTResult       X      = vtGene(X_gene, X_perm, X_s);
	EXPECT_DOUBLE_EQ(X.R_pval, 1.0 / 1001);
	EXPECT_GT(X.R_stat, 4.0);
	EXPECT_LE(X.R_threshold, 0.03); // the rare variants carry the signal

	// Null genes over one set of permutations: p-values on the grid k / 1001,
	// about uniform.
	std::vector<double> Ra_p;
	for (int g = 0; g < 200; g++) {
		Na_code = rareGene(X_gen, n, Ra_maf);
		X_gene  = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), 5, n);
		double p = vtGene(X_gene, X_perm, X_s).R_pval;
		ASSERT_FALSE(std::isnan(p));
		EXPECT_NEAR(p * 1001, std::round(p * 1001), 1e-9);
		Ra_p.push_back(p);
	}
	double R_mean = 0.0;
	int    N_low = 0, N_high = 0;
	for (double p : Ra_p) {
		R_mean += p / Ra_p.size();
		N_low += p <= 0.1;
		N_high += p > 0.9;
	}
	// Mean 0.5 with sd 0.29 / sqrt(200) = 0.02; 20 expected in each tail.
	EXPECT_NEAR(R_mean, 0.5, 0.08);
	EXPECT_GT(N_low, 6);
	EXPECT_LT(N_low, 40);
	EXPECT_GT(N_high, 6);
	EXPECT_LT(N_high, 40);
}

// --- the test inside the gene-level run --------------------------------------------------------

class VTRun : public GeneTestDataset {};

TEST_F(VTRun, ColumnsAndSeed) {
	X_set.B_vt = X_set.B_nolmm = true;
	// C2 has no covariate: give it one.
	X_io.Ra_cov[0][sampleIndex("C2")] = 0.4;
	std::string S_first;
	for (int N_run = 0; N_run < 2; N_run++) {
		srand(9);
		make();
		EXPECT_TRUE(logHas("# of permutations in VT set to 1000")) << S_log;
		EXPECT_EQ(X_test->vtPermutations().N_column, 1001u);
		EXPECT_EQ(X_test->vtPermutations().N_sample, X_test->keptCount());
		runTest();
		EXPECT_TRUE(logHas("Variable-threshold test will performed")) << S_log;
		std::string S_res = readText(out("gene.res"));
		if (N_run == 0) S_first = S_res;
		EXPECT_EQ(S_res, S_first);
	}
	std::string S_header = S_first.substr(0, S_first.find('\n'));
	EXPECT_NE(S_header.find("\tClpAVY\tSTAT_VT\tVTthr\tP_VT"), std::string::npos) << S_header;
	auto Xa = geneRes();
	ASSERT_EQ(Xa.size(), 1u);
	double R_p = genetest::num(Xa[0]["P_VT"]);
	EXPECT_NEAR(R_p * 1001, std::round(R_p * 1001), 1e-3) << R_p;
	EXPECT_FALSE(std::isnan(genetest::num(Xa[0]["STAT_VT"])));
	// VTthr is one of the gene's MAFs.
	double R_thr = genetest::num(Xa[0]["VTthr"]);
	EXPECT_GT(R_thr, 0.0);
	EXPECT_LE(R_thr, 0.5);
	// Another seed draws other permutations: the residuals stay.
	VTPermutations X_before = X_test->vtPermutations();
	srand(10);
	make();
	for (uint32_t i = 0; i < X_before.N_sample; i++)
		EXPECT_EQ(X_test->vtPermutations().row(i)[0], X_before.row(i)[0]);
	EXPECT_NE(X_test->vtPermutations().Ra_value, X_before.Ra_value);
}

TEST_F(VTRun, WithoutItsSwitchNothingIsDrawn) {
	X_set.B_nolmm = true;
	srand(9);
	int N_before = rand();
	srand(9);
	make();
	EXPECT_EQ(rand(), N_before);
	EXPECT_TRUE(X_test->vtPermutations().Ra_value.empty());
	EXPECT_TRUE(std::isnan(X_test->vtPermutations().R_mean));
	runTest();
	EXPECT_EQ(readText(out("gene.res")).find("P_VT"), std::string::npos);
}

TEST_F(VTRun, MissingCovariateHalts) {
	X_set.B_vt = X_set.B_nolmm = true;
	// C2 keeps its phenotype but has no covariate.
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1),
	            "VT method does not allows covariate missing but missing found at 1th cov, sample \\[F2:C2\\]");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
