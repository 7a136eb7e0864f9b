// Genotype imputation as the dispatch runs it: under its switch, right after
// the family structure, from frequencies when every sample is a founder and
// from the pedigree relatedness otherwise; the variant score test then reads
// the imputed genotypes of its missing calls.
#include "test_pool.h"
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/relatedness/cor_impute.h"
#include "dataset/dataset.h"
#include "dispatch.h"
#include "io/test_plink_fixture.h"
#include "test_layer_settings.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;

namespace {

typedef std::vector<std::vector<double>> Dense;

// A^-1 b by Gauss-Jordan elimination with partial pivoting.
std::vector<double> solve(Dense A, std::vector<double> b) {
	const size_t n = b.size();
	for (size_t c = 0; c < n; c++) {
		size_t N_piv = c;
		for (size_t r = c + 1; r < n; r++)
			if (std::fabs(A[r][c]) > std::fabs(A[N_piv][c])) N_piv = r;
		std::swap(A[c], A[N_piv]);
		std::swap(b[c], b[N_piv]);
		for (size_t r = 0; r < n; r++) {
			if (r == c) continue;
			double f = A[r][c] / A[c][c];
			for (size_t k = c; k < n; k++) A[r][k] -= f * A[c][k];
			b[r] -= f * b[c];
		}
	}
	for (size_t c = 0; c < n; c++) b[c] /= A[c][c];
	return b;
}

double dotp(const std::vector<double>& a, const std::vector<double>& b) {
	double s = 0.0;
	for (size_t i = 0; i < a.size(); i++) s += a[i] * b[i];
	return s;
}

// Sample of a PED line: family, parents, sex, phenotype and one genotype
// text per variant ("A A", "A C", "C C" or "0 0").
struct PedSample {
	const char* S_fid;
	const char* S_iid;
	const char* S_pat;
	const char* S_mat;
	int         N_sex;
	double      R_pheno;
	std::vector<const char*> Sa_geno;
};

class DispatchImputeTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("res").c_str());
		X_settings.outputPrefix(X_dir.path("res"));
		X_saved = imputeSettings();
	}
	void TearDown() override {
		setImputeSettings(X_saved);
		if (X_io) releaseCache(X_io);
		OPT.resetForTesting();
	}
	void writePed(const std::vector<PedSample>& Xa, const std::vector<std::string>& Sa_chr) {
		std::ofstream H_ped(X_dir.path("d.ped")), H_map(X_dir.path("d.map"));
		for (const PedSample& X : Xa) {
			H_ped << X.S_fid << " " << X.S_iid << " " << X.S_pat << " " << X.S_mat << " " << X.N_sex << " " << X.R_pheno;
			for (const char* S : X.Sa_geno) H_ped << " " << S;
			H_ped << "\n";
		}
		for (size_t v = 0; v < Sa_chr.size(); v++) H_map << Sa_chr[v] << " v" << v + 1 << " 0 " << 100 * (v + 1) << "\n";
		setStr("ped", OPT.S_ped, X_dir.path("d.ped").c_str());
	}
	void switchOn(const char* S_name, int32_t& B_member) {
		OPT.assign(S_name, "1", true);
		B_member = 1;
	}
	// Loads the dataset and runs the analyses with imputation on (or off).
	void dispatch(bool B_impute, bool B_famInv) {
		ImputeSettings X = imputeSettings();
		X.B_impute = B_impute;
		X.B_famInv = B_famInv;
		X.N_thread = 1;
		setImputeSettings(X);
		testing::internal::CaptureStderr();
		X_io = tsInitData();
		analysis(X_io);
		S_log = testing::internal::GetCapturedStderr();
	}
	uint32_t row(const std::string& S_iid) const {
		for (uint32_t i = 0; i < X_io->N_sample; i++)
			if (X_io->Xa_sample[i]->S_IID == S_iid) return i;
		ADD_FAILURE() << S_iid;
		return 0;
	}
	std::vector<std::vector<std::string>> table(const std::string& S_ext) const {
		std::ifstream                         H(X_dir.path("res." + S_ext));
		std::vector<std::vector<std::string>> Xa;
		std::string                           S_line;
		while (std::getline(H, S_line)) {
			std::vector<std::string> Sa;
			std::stringstream        X_s(S_line);
			std::string              S;
			while (std::getline(X_s, S, '\t')) Sa.push_back(S);
			Xa.push_back(Sa);
		}
		return Xa;
	}

	cTempDir            X_dir;
	cLayerSettingsScope X_settings;
	ImputeSettings      X_saved;
	cIO*                X_io = nullptr;
	std::string         S_log;
};

TEST_F(DispatchImputeTest, FoundersOnlyAreImputedFromFrequencies) {
	// Seven unrelated samples; v1 autosomal, v2 on X, each with missing
	// calls of a male and of a female (c, missing at both, would be left out
	// of the dataset).
	writePed({{"F1", "a", "0", "0", 1, 1.0, {"A C", "A A"}},
	          {"F2", "b", "0", "0", 2, 2.0, {"0 0", "A C"}},
	          {"F3", "c", "0", "0", 1, 1.5, {"0 0", "0 0"}},
	          {"F4", "d", "0", "0", 2, 0.5, {"C C", "0 0"}},
	          {"F5", "e", "0", "0", 2, 1.2, {"A A", "C C"}},
	          {"F6", "f", "0", "0", 1, 0.9, {"A C", "C C"}},
	          {"F7", "g", "0", "0", 2, 0.7, {"A C", "A A"}}},
	         {"1", "X"});
	// Unrelated samples: given as such, the relatedness is the identity.
	switchOn("indep", OPT.B_indep);
	dispatch(true, false);
	EXPECT_NE(S_log.find("Impute with minor allele frequency"), std::string::npos) << S_log;
	double** Ra = X_io->getImputedData();
	ASSERT_NE(Ra, nullptr);
	ASSERT_EQ(X_io->N_sample, 6u);
	ASSERT_EQ(X_io->N_variant, 2u);
	const MafRecord* Xa_maf = X_io->getMAF();
	for (uint32_t v = 0; v < 2; v++)
		for (uint32_t i = 0; i < 6; i++) {
			int8_t N_g = X_io->Na_data[i][v];
			// On X every sample's expectation is 2p too: a male's call is coded 0 or 2.
			double R_exp = N_g == -9 ? 2.0 * Xa_maf[v].R_founderMaf : (double)N_g;
			EXPECT_DOUBLE_EQ(Ra[v][i], R_exp) << "variant " << v << " sample " << i;
		}
	EXPECT_EQ(X_io->Na_data[row("b")][0], -9);
	EXPECT_EQ(X_io->Na_data[row("d")][1], -9);
	EXPECT_GT(Ra[0][row("b")], 0.0);
	EXPECT_GT(Ra[1][row("d")], 0.0);
	// Without the switch nothing is imputed.
	releaseCache(X_io);
	dispatch(false, false);
	EXPECT_EQ(X_io->getImputedData(), nullptr);
	EXPECT_EQ(S_log.find("Impute with"), std::string::npos) << S_log;
}

// Three nuclear families of four (parents and two children) and two
// unrelated founders.  v1: a child missing; v2: a father and, in another
// family, both children missing; v3: nothing missing.
std::vector<PedSample> families() {
	return {{"A", "A1", "0", "0", 1, 1.9, {"A C", "A C", "A A"}},   {"A", "A2", "0", "0", 2, 0.4, {"A A", "C C", "A C"}},
	        {"A", "A3", "A1", "A2", 1, 1.1, {"0 0", "A C", "A C"}}, {"A", "A4", "A1", "A2", 2, 2.3, {"A C", "A C", "A A"}},
	        {"B", "B1", "0", "0", 1, 0.2, {"C C", "0 0", "A C"}},   {"B", "B2", "0", "0", 2, 1.4, {"A C", "A A", "C C"}},
	        {"B", "B3", "B1", "B2", 2, 0.8, {"C C", "A C", "C C"}}, {"B", "B4", "B1", "B2", 1, 1.7, {"A C", "A A", "A C"}},
	        {"C", "C1", "0", "0", 1, 1.0, {"A A", "A C", "A A"}},   {"C", "C2", "0", "0", 2, 2.6, {"A C", "C C", "A C"}},
	        {"C", "C3", "C1", "C2", 1, 0.3, {"A A", "0 0", "A C"}}, {"C", "C4", "C1", "C2", 2, 1.2, {"A C", "0 0", "A A"}},
	        {"D", "D1", "0", "0", 2, 0.6, {"A C", "A C", "C C"}},   {"E", "E1", "0", "0", 1, 2.0, {"C C", "A A", "A C"}}};
}

// The pedigree relatedness (twice the kinship) of the samples of families()
// in the dataset's rows: 1 on the diagonal, 0.5 between a parent and a child
// and between siblings, 0 between spouses and across families.
Dense pedigreeRelatedness(const cIO* X_io) {
	const uint32_t n = X_io->N_sample;
	Dense          K(n, std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			const SampleRecord* a = X_io->Xa_sample[i];
			const SampleRecord* b = X_io->Xa_sample[j];
			if (i == j) K[i][j] = 1.0;
			else if (a->S_FID != b->S_FID) K[i][j] = 0.0;
			else {
				bool B_aChild = a->S_IID.back() >= '3', B_bChild = b->S_IID.back() >= '3';
				K[i][j] = B_aChild || B_bChild ? 0.5 : 0.0;
			}
		}
	return K;
}

TEST_F(DispatchImputeTest, FamiliesAreImputedFromThePedigreeRelatedness) {
	writePed(families(), {"1", "1", "1"});
	switchOn("kinship", OPT.B_kinship);
	dispatch(true, true);
	EXPECT_NE(S_log.find("Impute with family structure"), std::string::npos) << S_log;
	double** Ra = X_io->getImputedData();
	ASSERT_NE(Ra, nullptr);
	const uint32_t   n      = X_io->N_sample;
	const MafRecord* Xa_maf = X_io->getMAF();
	Dense            K      = pedigreeRelatedness(X_io);
	uint32_t         N_missing = 0;
	for (uint32_t v = 0; v < 3; v++) {
		// e_M + C S^-1 (y_O - e_O), e = 2p.
		const double          e = 2.0 * Xa_maf[v].R_founderMaf;
		std::vector<uint32_t> Na_obs, Na_mis;
		for (uint32_t i = 0; i < n; i++) (X_io->Na_data[i][v] == -9 ? Na_mis : Na_obs).push_back(i);
		N_missing += (uint32_t)Na_mis.size();
		Dense               S(Na_obs.size(), std::vector<double>(Na_obs.size()));
		std::vector<double> Ra_y(Na_obs.size());
		for (size_t a = 0; a < Na_obs.size(); a++) {
			Ra_y[a] = X_io->Na_data[Na_obs[a]][v] - e;
			for (size_t b = 0; b < Na_obs.size(); b++) S[a][b] = K[Na_obs[a]][Na_obs[b]];
		}
		std::vector<double> Ra_sy = solve(S, Ra_y);
		for (uint32_t m : Na_mis) {
			double R_exp = e;
			for (size_t a = 0; a < Na_obs.size(); a++) R_exp += K[m][Na_obs[a]] * Ra_sy[a];
			EXPECT_NEAR(Ra[v][m], R_exp, 1e-12) << "variant " << v << " " << X_io->Xa_sample[m]->S_IID;
		}
		for (uint32_t i : Na_obs) EXPECT_EQ(Ra[v][i], (double)X_io->Na_data[i][v]);
	}
	EXPECT_EQ(N_missing, 4u);
	// A3's parents are a heterozygote and a homozygote, its sibling
	// observed: the prediction lies strictly between the codes.
	EXPECT_GT(Ra[0][row("A3")], 0.0);
	EXPECT_LT(Ra[0][row("A3")], 2.0);
}

// The Rao statistic U^2 / I = (x'P y)^2 / (x'P x), P the projection of the
// fitted polygenic model V = sig2g K + sig2 I with an intercept; it does not
// change under the centring and scaling of x that the standardisation
// applies, so x may be the genotype codes with the imputed values at the
// missing calls.
TEST_F(DispatchImputeTest, ScoreTestReadsTheImputedGenotypes) {
	writePed(families(), {"1", "1", "1"});
	switchOn("kinship", OPT.B_kinship);
	switchOn("scoretest", OPT.B_scoretest);
	// The variants enter the standardised values (the range start-up settles).
	OPT.X_cormaf = RangeValue{false, true, 0.05, 1.0};
	dispatch(true, true);
	double** Ra_imp = X_io->getImputedData();
	ASSERT_NE(Ra_imp, nullptr);
	auto Xa_est = table("poly.est.res");
	ASSERT_GE(Xa_est.size(), 5u) << S_log;
	ASSERT_EQ(Xa_est[2], (std::vector<std::string>{"FIXED_EFFECTS", "intercept"}));
	ASSERT_EQ(Xa_est[3][0], "sig2");
	ASSERT_EQ(Xa_est[4][0], "sig2g");
	double R_sig2 = std::stod(Xa_est[3][1]), R_sig2g = std::stod(Xa_est[4][1]);
	auto   Xa_res = table("scoretest.res");
	ASSERT_EQ(Xa_res.size(), 4u) << S_log;
	ASSERT_EQ(Xa_res[0][7], "STAT_RAO");

	const uint32_t n = X_io->N_sample;
	Dense          K = pedigreeRelatedness(X_io), V(n, std::vector<double>(n));
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) V[i][j] = R_sig2g * K[i][j] + (i == j ? R_sig2 : 0.0);
	std::vector<double> Ra_y(n), Ra_one(n, 1.0);
	for (uint32_t i = 0; i < n; i++) Ra_y[i] = X_io->Ra_pheno[0][i];
	std::vector<double> Ra_v1 = solve(V, Ra_one);
	double              R_11  = dotp(Ra_one, Ra_v1);
	// P z = V^-1 z - V^-1 1 (1'V^-1 z) / (1'V^-1 1).
	auto project = [&](const std::vector<double>& z) {
		std::vector<double> Ra_vz = solve(V, z);
		double              R_c   = dotp(Ra_one, Ra_vz) / R_11;
		for (uint32_t i = 0; i < n; i++) Ra_vz[i] -= Ra_v1[i] * R_c;
		return Ra_vz;
	};
	std::vector<double> Ra_py = project(Ra_y);
	for (uint32_t v = 0; v < 3; v++) {
		std::vector<double> Ra_x(n);
		uint32_t            N_miss = 0;
		for (uint32_t i = 0; i < n; i++) {
			N_miss += X_io->Na_data[i][v] == -9;
			Ra_x[i] = Ra_imp[v][i];
		}
		double R_u = dotp(Ra_x, Ra_py), R_info = dotp(Ra_x, project(Ra_x));
		double R_stat = R_u * R_u / R_info;
		EXPECT_EQ(Xa_res[v + 1][4], std::to_string(N_miss)) << v;
		EXPECT_NEAR(std::stod(Xa_res[v + 1][7]), R_stat, 1e-4 * std::max(1.0, R_stat))
			<< "variant " << v << ": " << Xa_res[v + 1][7] << " against " << R_stat;
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
