// Relatedness-based genotype imputation against a direct computation in R
// (tests/data/impute), and the choice of the imputer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/relatedness/cor_impute.h"
#include "analyses/relatedness/freq_estimate.h"
#include "analyses/relatedness/relatedness_source.h"
#include "dataset/impute.h"
#include "dataset/test_geno_fixture.h"
#include "test_paths.h"

namespace TESSIR_TEST_FILE {

namespace {

// Full rows of a square matrix, as the relatedness objects hand them out.
struct Rows {
	std::vector<std::vector<double>> Ra_val;
	std::vector<double*>             Ra_ptr;
	explicit Rows(std::vector<std::vector<double>> Ra) : Ra_val(std::move(Ra)) {
		for (auto& R : Ra_val) Ra_ptr.push_back(R.data());
	}
	double** rows() { return Ra_ptr.data(); }
};

std::string dataPath(const char* S_name) { return std::string(testDataDir()) + "/impute/" + S_name; }

std::vector<std::vector<double>> readMatrix(const std::string& S_path) {
	std::ifstream                    X_in(S_path);
	std::vector<std::vector<double>> Ra;
	for (std::string S_line; std::getline(X_in, S_line);) {
		std::istringstream  X_line(S_line);
		std::vector<double> Ra_row;
		for (double R; X_line >> R;) Ra_row.push_back(R);
		Ra.push_back(Ra_row);
	}
	return Ra;
}

// A relatedness source over given rows (null: the identity of --indep).
class cFixedRelatedness : public cRelatednessSource {
public:
	cFixedRelatedness(cIO* X_io, double** Ra_rows) : cRelatednessSource(X_io), Ra_rows(Ra_rows) {}
	void     run() override {}
	double** getCorr() override { return Ra_rows; }

private:
	double** Ra_rows;
};

class CorImputeTest : public DatasetFreq {
protected:
	// The dataset of the R script: three families, the last a lone founder;
	// variants on chromosome 1 (three), X and Y.
	void build(cTestIO& X_io) {
		buildPedigree(X_io,
		              {"F1 f1 0 0 1", "F1 m1 0 0 2", "F1 k1 f1 m1 1", "F1 k2 f1 m1 2", "F2 f2 0 0 1", "F2 m2 0 0 2",
		               "F2 k3 f2 m2 0", "F2 k4 f2 m2 2", "F3 u1 0 0 1"},
		              byVariant({"10.101.10", ".11.000.1", "011000000", "21.100.0.", "2.0.0..00"}),
		              {1, 1, 1, chrXCode(), getChr("Y")});
	}
	// One text per sample from one text per variant.
	static std::vector<std::string> byVariant(const std::vector<std::string>& Sa_variant) {
		std::vector<std::string> Sa_sample(Sa_variant[0].size());
		for (const std::string& S : Sa_variant)
			for (size_t i = 0; i < S.size(); i++) Sa_sample[i] += S[i];
		return Sa_sample;
	}
	// The imputed matrix of a relatedness imputer run with the settings.
	std::vector<std::vector<double>> imputed(double** Ra_rel, bool B_famInv, int32_t N_thread, bool B_direct = false) {
		cTestIO X_io;
		build(X_io);
		ImputeSettings X_set;
		X_set.B_famInv = B_famInv, X_set.N_thread = N_thread, X_set.B_direct = B_direct;
		X_io.impute(new cCorImpute(&X_io, Ra_rel, X_set));
		std::vector<std::vector<double>> Ra;
		for (uint32_t v = 0; v < X_io.N_variant; v++)
			Ra.emplace_back(X_io.getImputedData()[v], X_io.getImputedData()[v] + X_io.N_sample);
		return Ra;
	}
};

// N_fam nuclear families of five (father, mother, three children; with
// B_mixedSex the children alternate male and female, else all are male) and
// N_vrt genotype characters per sample: a call is missing with chance
// 1 / N_miss, and each of its alleles the minor one with chance 1 / N_minor.
struct NuclearStudy {
	std::vector<std::string> Sa_line, Sa_geno;
};
NuclearStudy nuclearStudy(std::mt19937& X_rng, uint32_t N_fam, uint32_t N_vrt, bool B_mixedSex, uint32_t N_miss,
                          uint32_t N_minor) {
	NuclearStudy X;
	for (uint32_t f = 0; f < N_fam; f++) {
		std::string F = "F" + std::to_string(f), P = "p" + std::to_string(f), M = "m" + std::to_string(f);
		X.Sa_line.push_back(F + " " + P + " 0 0 1");
		X.Sa_line.push_back(F + " " + M + " 0 0 2");
		for (int k = 0; k < 3; k++)
			X.Sa_line.push_back(F + " c" + std::to_string(f) + "_" + std::to_string(k) + " " + P + " " + M + " " +
			                    std::to_string(B_mixedSex ? 1 + k % 2 : 1));
	}
	for (size_t i = 0; i < X.Sa_line.size(); i++) {
		std::string S;
		for (uint32_t v = 0; v < N_vrt; v++)
			S += X_rng() % N_miss == 0 ? '.' : (char)('0' + (X_rng() % N_minor == 0) + (X_rng() % N_minor == 0));
		X.Sa_geno.push_back(S);
	}
	return X;
}

} // namespace

TEST_F(CorImputeTest, AgreesWithTheDirectComputationInR) {
	Rows X_rel(readMatrix(dataPath("relatedness.tsv")));
	ASSERT_EQ(X_rel.Ra_val.size(), 9u);
	// The whole-inverse form, then the per-variant inverse of S.
	for (bool B_direct : {false, true}) {
	std::vector<std::vector<double>> Ra_got = imputed(X_rel.rows(), false, 1, B_direct);
	std::ifstream                    X_in(dataPath("imputed.tsv"));
	std::string                      S_header;
	std::getline(X_in, S_header);
	size_t N_cells = 0;
	for (uint32_t v, i; X_in >> v >> i; N_cells++) {
		double R_want;
		X_in >> R_want;
		EXPECT_NEAR(Ra_got.at(v).at(i), R_want, 1e-10) << "variant " << v << " sample " << i;
	}
	EXPECT_EQ(N_cells, 45u);
	// The lone founder, related to nobody, gets his expectation on X: 2p, p = 3/8.
	EXPECT_DOUBLE_EQ(Ra_got[3][8], 0.75);
	}
}

TEST_F(CorImputeTest, WholeInverseFormAgreesWithTheDirectInverse) {
	// Twelve nuclear families of five, related a little across families,
	// with a quarter of the genotypes missing on 30 variants.
	std::mt19937       X_rng(11);
	const uint32_t     N_fam = 12, N_vrt = 30;
	const NuclearStudy X_study = nuclearStudy(X_rng, N_fam, N_vrt, true, 4, 5);
	uint32_t           n       = (uint32_t)X_study.Sa_line.size();
	std::vector<std::vector<double>> Ra(n, std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++) {
		Ra[i][i] = 1.0;
		for (uint32_t j = 0; j < i; j++) {
			bool B_sameFam = i / 5 == j / 5, B_parents = i % 5 < 2 && j % 5 < 2;
			Ra[i][j] = Ra[j][i] = B_sameFam ? (B_parents ? 0.0 : 0.5) : 0.005 * (double)(X_rng() % 3);
		}
	}
	Rows X_rel(Ra);
	std::vector<std::vector<double>> Ra_out[2];
	for (bool B_direct : {false, true}) {
		cTestIO X_io;
		buildPedigree(X_io, X_study.Sa_line, X_study.Sa_geno);
		ImputeSettings X_set;
		X_set.B_direct = B_direct;
		X_io.impute(new cCorImpute(&X_io, X_rel.rows(), X_set));
		for (uint32_t v = 0; v < N_vrt; v++)
			Ra_out[B_direct].emplace_back(X_io.getImputedData()[v], X_io.getImputedData()[v] + n);
	}
	for (uint32_t v = 0; v < N_vrt; v++)
		for (uint32_t i = 0; i < n; i++) EXPECT_NEAR(Ra_out[0][v][i], Ra_out[1][v][i], 1e-8) << v << "," << i;
}

TEST_F(CorImputeTest, SingularRelatednessKeepsTheGeneralizedInverse) {
	// Identical twins b and c make R singular; with both observed S is
	// singular too, and its generalized inverse predicts d.
	std::vector<double> Ra_got[2];
	for (bool B_direct : {false, true}) {
		cTestIO X_io;
		buildPedigree(X_io, {"F a 0 0 1", "F e 0 0 2", "F b a e 1", "F c a e 1", "F d a e 2"}, {"1", "0", "1", "1", "."});
		Rows X_rel({{1, 0, .5, .5, .5}, {0, 1, .5, .5, .5}, {.5, .5, 1, 1, .5}, {.5, .5, 1, 1, .5}, {.5, .5, .5, .5, 1}});
		ImputeSettings X_set;
		X_set.B_direct = B_direct;
		X_io.impute(new cCorImpute(&X_io, X_rel.rows(), X_set));
		Ra_got[B_direct].assign(X_io.getImputedData()[0], X_io.getImputedData()[0] + 5);
	}
	EXPECT_EQ(Ra_got[0], Ra_got[1]);
	// p = 1/4: d = 0.5 + C S^+ (y - 0.5) with C = (.5 .5 .5 .5) and
	// y - 0.5 = (.5 -.5 .5 .5); R with MASS::ginv gives 0.5.
	EXPECT_NEAR(Ra_got[0][4], 0.5, 1e-12);
}

TEST_F(CorImputeTest, VariantWithoutMissingValuesIsUnchanged) {
	Rows                             X_rel(readMatrix(dataPath("relatedness.tsv")));
	std::vector<std::vector<double>> Ra_got = imputed(X_rel.rows(), false, 1);
	EXPECT_EQ(Ra_got[2], (std::vector<double>{0, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CorImputeTest, OneAndFourThreadsGiveTheSameMatrix) {
	X_pool.stop();
	X_pool.start(4);
	Rows X_rel(readMatrix(dataPath("relatedness.tsv")));
	EXPECT_EQ(imputed(X_rel.rows(), false, 1), imputed(X_rel.rows(), false, 4));
	EXPECT_EQ(imputed(X_rel.rows(), true, 1), imputed(X_rel.rows(), true, 4));
}

// Sixty nuclear families of five, a tenth of the calls missing: with the
// relatedness inverted family by family the matrix is the same to the byte
// on 1, 2 and 8 threads (each thread reusing its work matrices from variant
// to variant), and equals the prediction from the whole inverse.
TEST_F(CorImputeTest, FamilyInverseMatrixIsByteIdenticalOnOneTwoAndEightThreads) {
	std::mt19937       X_rng(23);
	const uint32_t     N_fam = 60, N_vrt = 40;
	const NuclearStudy X_study = nuclearStudy(X_rng, N_fam, N_vrt, false, 10, 4);
	const uint32_t     n       = (uint32_t)X_study.Sa_line.size();
	std::vector<std::vector<double>> Ra(n, std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++)
			Ra[i][j] = i == j ? 1.0 : i / 5 == j / 5 && !(i % 5 < 2 && j % 5 < 2) ? 0.5 : 0.0;
	Rows X_rel(Ra);
	auto run = [&](bool B_famInv, int32_t N_thread) {
		cTestIO X_io;
		buildPedigree(X_io, X_study.Sa_line, X_study.Sa_geno);
		ImputeSettings X_set;
		X_set.B_famInv = B_famInv, X_set.N_thread = N_thread;
		X_io.impute(new cCorImpute(&X_io, X_rel.rows(), X_set));
		std::vector<double> Ra_out;
		for (uint32_t v = 0; v < N_vrt; v++)
			Ra_out.insert(Ra_out.end(), X_io.getImputedData()[v], X_io.getImputedData()[v] + n);
		return Ra_out;
	};
	std::vector<double> Ra_one = run(true, 1);
	ASSERT_EQ(Ra_one.size(), (size_t)N_vrt * n);
	for (int N_thread : {2, 8}) {
		X_pool.stop();
		X_pool.start(N_thread);
		std::vector<double> Ra_many = run(true, N_thread);
		ASSERT_EQ(Ra_many.size(), Ra_one.size());
		EXPECT_EQ(memcmp(Ra_many.data(), Ra_one.data(), sizeof(double) * Ra_one.size()), 0) << N_thread;
	}
	std::vector<double> Ra_whole = run(false, 1);
	size_t              N_imputed = 0;
	for (size_t k = 0; k < Ra_one.size(); k++) {
		EXPECT_NEAR(Ra_one[k], Ra_whole[k], 1e-10) << k;
		N_imputed += Ra_one[k] != std::round(Ra_one[k]);
	}
	EXPECT_GT(N_imputed, 500u);
}

TEST_F(CorImputeTest, FamilyBlockInverseEqualsFullInverseForUnrelatedFamilies) {
	std::vector<std::vector<double>> Ra = readMatrix(dataPath("relatedness.tsv"));
	// Without the small values between families 1 and 2 the families are unrelated.
	for (auto& R : Ra)
		for (double& x : R)
			if (x > 0 && x < 0.1) x = 0;
	Rows                             X_rel(Ra);
	std::vector<std::vector<double>> Ra_full = imputed(X_rel.rows(), false, 1);
	std::vector<std::vector<double>> Ra_fam  = imputed(X_rel.rows(), true, 1);
	for (size_t v = 0; v < Ra_full.size(); v++)
		for (size_t i = 0; i < Ra_full[v].size(); i++) EXPECT_NEAR(Ra_fam[v][i], Ra_full[v][i], 1e-12) << v << "," << i;
}

TEST_F(CorImputeTest, NegligibleValuesAreStoredAsZero) {
	// Founders without allele 2 (p = 0); child c carries one copy and its
	// sibling d is missing, related to c by x: d gets x.
	for (double R_x : {3e-11, 3e-10}) {
		cTestIO X_io;
		buildPedigree(X_io, {"F a 0 0 1", "F b 0 0 2", "F c a b 1", "F d a b 2"}, {"0", "0", "1", "."});
		Rows X_rel({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, R_x}, {0, 0, R_x, 1}});
		X_io.impute(new cCorImpute(&X_io, X_rel.rows(), ImputeSettings()));
		EXPECT_EQ(X_io.getImputedData()[0][3], R_x < 1e-10 ? 0.0 : R_x);
	}
}

TEST_F(CorImputeTest, ImputerChoice) {
	Rows X_rel(readMatrix(dataPath("relatedness.tsv")));
	{ // families and relatedness rows: from relatives
		cTestIO X_io;
		build(X_io);
		cFixedRelatedness X_corr(&X_io, X_rel.rows());
		imputeGenotypes(&X_io, &X_corr, ImputeSettings());
		EXPECT_NE(dynamic_cast<cCorImpute*>(X_io.X_impute), nullptr);
	}
	{ // --indep: the relatedness has no rows, so from frequencies
		cTestIO X_io;
		build(X_io);
		cFixedRelatedness X_corr(&X_io, nullptr);
		ImputeSettings    X_set;
		X_set.B_indep = true;
		imputeGenotypes(&X_io, &X_corr, X_set);
		ASSERT_NE(dynamic_cast<cMAFimpute*>(X_io.X_impute), nullptr);
		double p = X_io.getMAF()[0].R_founderMaf;
		EXPECT_DOUBLE_EQ(X_io.getImputedData()[0][2], 2 * p);
		EXPECT_DOUBLE_EQ(X_io.getImputedData()[4][1], 0.0); // a female on Y
	}
	{ // founders only: from frequencies whatever the relatedness
		cTestIO X_io;
		buildPedigree(X_io, {"A a 0 0 1", "B b 0 0 2"}, {"1", "."});
		Rows              X_two({{1, 0.5}, {0.5, 1}});
		cFixedRelatedness X_corr(&X_io, X_two.rows());
		imputeGenotypes(&X_io, &X_corr, ImputeSettings());
		EXPECT_NE(dynamic_cast<cMAFimpute*>(X_io.X_impute), nullptr);
		EXPECT_DOUBLE_EQ(X_io.getImputedData()[0][1], 1.0);
	}
}

TEST_F(CorImputeTest, FrequencyEstimateReadsTheImputedRows) {
	Rows    X_rel(readMatrix(dataPath("relatedness.tsv")));
	cTestIO X_io;
	build(X_io);
	X_io.impute(new cCorImpute(&X_io, X_rel.rows(), ImputeSettings()));
	std::vector<double> Ra_w(X_io.N_sample, 1.0);
	const double* const* Ra_imp = X_io.getImputedData();
	std::vector<double> Ra_p = blueFrequencies(Ra_w, X_io.Na_data, nullptr, X_io.N_sample, X_io.N_variant, Ra_imp);
	std::vector<double> Ra_q = blueFrequencies(Ra_w, X_io.Na_data, nullptr, X_io.N_sample, X_io.N_variant);
	for (uint32_t v = 0; v < X_io.N_variant; v++) {
		double R_sum = 0.0;
		for (uint32_t i = 0; i < X_io.N_sample; i++) R_sum += Ra_imp[v][i];
		EXPECT_NEAR(Ra_p[v], 0.5 * R_sum / X_io.N_sample, 1e-14) << v; // every sample counts
	}
	EXPECT_NE(Ra_p[0], Ra_q[0]);
	EXPECT_DOUBLE_EQ(Ra_p[2], Ra_q[2]); // nothing was missing there
}

}  // namespace TESSIR_TEST_FILE
