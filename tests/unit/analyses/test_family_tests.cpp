// The transmission and sibship disequilibrium tests: the counts on hand-made
// families, the tables against plink1.9 --tdt and an independent count of the
// sibship sign test, thread independence, NA rows and the refusals.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/family/famstr.h"
#include "analyses/family/tdt.h"
#include "analyses/multcomp.h"
#include "dataset/hemizygous.h"
#include "dev/memmgr.h"
#include "frame/ftp.h"
#include "frame/ftp_test_server.h"
#include "io/plink.h"
#include "io/test_plink_fixture.h"
#include "stat/hypothesis_tests.h"
#include "utils/chromosome.h"
#include "test_layer_settings.h"
#include "test_pool.h"

namespace TESSIR_TEST_FILE {

namespace {

using ::testing::ExitedWithCode;
using namespace plinktest;

// --- Counts on plain data ------------------------------------------------------------

// Families and genotypes written by hand: rows 0.. are the samples.
struct HandFamilies {
	std::vector<FamilyRows>          Xa_family;
	std::vector<int8_t>              Na_geno;
	std::vector<int8_t>              Na_sex;
	std::vector<std::vector<double>> Ra_pheno; // one row per phenotype
	std::vector<const double*>       Ra_rows;
	bool                             B_hemizygous = false;

	struct Child {
		int    N_geno;
		int    N_sex;
		double R_pheno; // 1 affected
	};
	// A family: father and mother genotypes, then the children.
	void family(int N_fa, int N_mo, const std::vector<Child>& Xa_child) {
		couple(sample(N_fa, 1, 0.0), sample(N_mo, 2, 0.0), Xa_child);
	}
	// A family of parents already entered (rows); returns the children's rows.
	std::vector<int32_t> couple(int32_t N_father, int32_t N_mother, const std::vector<Child>& Xa_child) {
		FamilyRows X;
		X.N_father = N_father;
		X.N_mother = N_mother;
		for (const auto& X_c : Xa_child) X.Na_child.push_back(sample(X_c.N_geno, X_c.N_sex, X_c.R_pheno));
		Xa_family.push_back(X);
		return X.Na_child;
	}
	int32_t sample(int N_geno, int N_sex, double R_pheno) {
		Na_geno.push_back((int8_t)N_geno);
		Na_sex.push_back((int8_t)N_sex);
		if (Ra_pheno.empty()) Ra_pheno.resize(1);
		Ra_pheno[0].push_back(R_pheno);
		return (int32_t)Na_geno.size() - 1;
	}
	FamilyTestInput input() {
		Ra_rows.clear();
		for (auto& Ra : Ra_pheno) Ra_rows.push_back(Ra.data());
		return FamilyTestInput{&Xa_family, Na_geno.data(), Ra_rows.data(), (uint32_t)Ra_pheno.size(), Na_sex.data(),
		                       B_hemizygous};
	}
	TransmissionCount tdt(uint32_t* Np_cleared = nullptr) {
		TransmissionCount X;
		EXPECT_TRUE(transmissionCounts(input(), &X, Np_cleared));
		return X;
	}
	SibshipCount sdt() {
		SibshipCount X;
		EXPECT_TRUE(sibshipCounts(input(), &X));
		return X;
	}
};

TEST(FamilyTestCounts, TrioTransmissionsFollowTheParentsGenotypes) {
	const struct {
		int N_fa, N_mo, N_child;
		uint32_t N_T, N_U;
		uint32_t N_cleared; // calls put in doubt by a Mendel error
	} Xa_case[] = {
		{1, 1, 0, 0, 2, 0}, {1, 1, 1, 1, 1, 0}, {1, 1, 2, 2, 0, 0},
		{1, 0, 0, 0, 1, 0}, {0, 1, 1, 1, 0, 0}, {1, 0, 2, 0, 0, 2},
		{1, 2, 1, 0, 1, 0}, {2, 1, 2, 1, 0, 0}, {1, 2, 0, 0, 0, 2},
		// No heterozygous parent, or a missing one: nothing to count.
		{0, 2, 1, 0, 0, 0}, {2, 2, 2, 0, 0, 0}, {-9, 1, 2, 0, 0, 0}, {1, -9, 2, 0, 0, 0},
		// A missing child.
		{1, 1, -9, 0, 0, 0},
	};
	for (const auto& X_c : Xa_case) {
		HandFamilies X;
		X.family(X_c.N_fa, X_c.N_mo, {{X_c.N_child, 1, 1.0}});
		uint32_t          N_cleared = 99;
		TransmissionCount X_n       = X.tdt(&N_cleared);
		std::string       S_case    = std::to_string(X_c.N_fa) + "x" + std::to_string(X_c.N_mo) + "->" + std::to_string(X_c.N_child);
		EXPECT_EQ(X_n.N_T, X_c.N_T) << S_case;
		EXPECT_EQ(X_n.N_U, X_c.N_U) << S_case;
		EXPECT_EQ(N_cleared, X_c.N_cleared) << S_case;
	}
}

TEST(FamilyTestCounts, OnlyAffectedChildrenOfTypedParentsCount) {
	HandFamilies X;
	// Two affected children and one unaffected one, then a family whose
	// mother has no genotype row.
	X.family(1, 1, {{2, 1, 1.0}, {1, 2, 1.0}, {0, 1, 0.0}});
	X.Xa_family.push_back(FamilyRows{X.sample(1, 1, 0.0), -1, {X.sample(2, 2, 1.0)}});
	// The missing phenotype is not affected either.
	X.family(1, 1, {{2, 1, -9.0}});
	TransmissionCount X_n = X.tdt();
	EXPECT_EQ(X_n.N_T, 3u);
	EXPECT_EQ(X_n.N_U, 1u);
}

// Any typed child whose genotype its parents cannot give, whatever its
// phenotype, puts in doubt a heterozygous parent's partner (or both
// parents), so a nuclear family with such a child counts nothing, as
// plink1.9 --tdt; a missing call is no error.
TEST(FamilyTestCounts, InconsistentChildTakesItsFamilyOut) {
	const struct {
		const char*                      S_case;
		bool                             B_x;
		int                              N_fa, N_mo;
		std::vector<HandFamilies::Child> Xa_child;
		uint32_t                         N_T, N_U, N_cleared;
	} Xa_case[] = {
		{"consistent siblings", false, 1, 0, {{1, 1, 1.0}, {0, 2, 1.0}, {1, 2, 0.0}}, 1, 1, 0},
		{"affected inconsistent", false, 1, 0, {{1, 1, 1.0}, {2, 2, 1.0}}, 0, 0, 2},
		{"unaffected inconsistent", false, 1, 0, {{1, 1, 1.0}, {2, 2, 0.0}}, 0, 0, 2},
		{"unknown phenotype inconsistent", false, 1, 2, {{2, 1, 1.0}, {0, 2, -9.0}}, 0, 0, 2},
		{"two inconsistent, one mother", false, 1, 0, {{2, 1, 1.0}, {2, 2, 1.0}, {1, 1, 1.0}}, 0, 0, 3},
		{"missing call beside", false, 1, 1, {{2, 1, 1.0}, {-9, 2, 1.0}}, 2, 0, 0},
		{"uninformative parents", false, 0, 0, {{0, 1, 1.0}, {2, 2, 1.0}}, 0, 0, 1},
		{"X daughter against her father", true, 0, 1, {{2, 1, 1.0}, {2, 2, 0.0}}, 0, 0, 2},
		{"X son and daughter consistent", true, 0, 1, {{2, 1, 1.0}, {1, 2, 1.0}}, 2, 0, 0},
	};
	for (const auto& X_c : Xa_case) {
		HandFamilies X;
		X.B_hemizygous = X_c.B_x;
		X.family(X_c.N_fa, X_c.N_mo, X_c.Xa_child);
		uint32_t          N_cleared = 99;
		TransmissionCount X_n       = X.tdt(&N_cleared);
		EXPECT_EQ(X_n.N_T, X_c.N_T) << X_c.S_case;
		EXPECT_EQ(X_n.N_U, X_c.N_U) << X_c.S_case;
		EXPECT_EQ(N_cleared, X_c.N_cleared) << X_c.S_case;
	}
}

// A sample in two nuclear families: a call in doubt counts as missing in
// both, and every trio is judged on the calls as given (each result as
// plink1.9 --tdt gives it).
TEST(FamilyTestCounts, SuspectCallsLeaveEveryFamily) {
	// fa (AC) x mo (AA) -> c1 (AA), c3 (AA); c1 x sp (CC) -> g1 (CC): g1
	// cannot descend from c1, so c1 counts in no family: T 0, U 1, STAT 1
	// (counting c1 in his parents' family: U 2, STAT 2).
	{
		HandFamilies         X;
		int32_t              N_fa = X.sample(1, 1, 0.0), N_mo = X.sample(0, 2, 0.0);
		std::vector<int32_t> Na_kid = X.couple(N_fa, N_mo, {{0, 1, 1.0}, {0, 2, 1.0}});
		X.couple(Na_kid[0], X.sample(2, 2, 0.0), {{2, 1, 1.0}});
		uint32_t          N_cleared = 0;
		TransmissionCount X_n       = X.tdt(&N_cleared);
		EXPECT_EQ(X_n.N_T, 0u);
		EXPECT_EQ(X_n.N_U, 1u);
		EXPECT_EQ(N_cleared, 2u); // c1 and g1
		EXPECT_DOUBLE_EQ(signTest(X_n.N_T, X_n.N_U).R_stat, 1.0);
	}
	// Half-sibs: fa (AA) x mo (AA) -> c1 (AC); fa x mo2 (AC) -> hc2 (AC): fa
	// is in doubt, so mo2's family counts nothing either: NA (not STAT 1).
	{
		HandFamilies X;
		int32_t      N_fa = X.sample(0, 1, 0.0);
		X.couple(N_fa, X.sample(0, 2, 0.0), {{1, 1, 1.0}});
		X.couple(N_fa, X.sample(1, 2, 0.0), {{1, 2, 1.0}});
		uint32_t          N_cleared = 0;
		TransmissionCount X_n       = X.tdt(&N_cleared);
		EXPECT_EQ(X_n.N_T + X_n.N_U, 0u);
		EXPECT_EQ(N_cleared, 3u);
		EXPECT_TRUE(std::isnan(signTest(X_n.N_T, X_n.N_U).R_stat));
	}
	// gf (CC) x gm (AC) -> c1 (AA) puts c1 in doubt; c1's own trio, c1 x
	// sp (AA) -> g1 (AC), is judged on c1's call as given, so sp is in doubt
	// too and her family with h (AC) -> k (AC) counts nothing (judging it
	// after clearing c1 would keep sp: T 1).
	{
		HandFamilies         X;
		std::vector<int32_t> Na_c1 = X.couple(X.sample(2, 1, 0.0), X.sample(1, 2, 0.0), {{0, 1, 0.0}});
		int32_t              N_sp  = X.sample(0, 2, 0.0);
		X.couple(Na_c1[0], N_sp, {{1, 1, 0.0}});
		X.couple(X.sample(1, 1, 0.0), N_sp, {{1, 1, 1.0}});
		uint32_t          N_cleared = 0;
		TransmissionCount X_n       = X.tdt(&N_cleared);
		EXPECT_EQ(X_n.N_T + X_n.N_U, 0u);
		EXPECT_EQ(N_cleared, 4u); // gf, c1, sp, g1
	}
	// A mother without a genotype row is no check: the father (CC) of a child
	// AA stays in his family with mo2 (AC) -> k (AC).
	{
		HandFamilies X;
		int32_t      N_fa = X.sample(2, 1, 0.0);
		X.couple(N_fa, -1, {{0, 1, 1.0}});
		X.couple(N_fa, X.sample(1, 2, 0.0), {{1, 1, 1.0}});
		uint32_t          N_cleared = 99;
		TransmissionCount X_n       = X.tdt(&N_cleared);
		EXPECT_EQ(X_n.N_T, 0u);
		EXPECT_EQ(X_n.N_U, 1u);
		EXPECT_EQ(N_cleared, 0u);
	}
}

// Two families: the first has an affected child its parents could give and
// an inconsistent sibling, the second one transmission of allele 2.  plink
// counts T = 1, U = 0 (STAT 1), not the STAT 2 of counting the first
// family's consistent child.
TEST(FamilyTestCounts, TwoFamiliesOneLeftOut) {
	HandFamilies X;
	X.family(1, 0, {{1, 1, 1.0}, {2, 2, 1.0}});
	X.family(0, 1, {{1, 2, 1.0}});
	uint32_t          N_cleared = 0;
	TransmissionCount X_n       = X.tdt(&N_cleared);
	EXPECT_EQ(X_n.N_T, 1u);
	EXPECT_EQ(X_n.N_U, 0u);
	EXPECT_EQ(N_cleared, 2u);
	EXPECT_DOUBLE_EQ(signTest(X_n.N_T, X_n.N_U).R_stat, 1.0);
}

// On X a son has one allele, his mother's; his father's heterozygous call
// and his own count as missing; a daughter needs her father's one allele.
TEST(FamilyTestCounts, SonsAndDaughtersOnX) {
	const struct {
		const char* S_case;
		int N_fa, N_mo, N_child, N_sex;
		uint32_t N_T, N_U, N_cleared;
	} Xa_case[] = {
		{"son 2 of a 0 father", 0, 1, 2, 1, 1, 0, 0}, {"son 0 of a 2 father", 2, 1, 0, 1, 0, 1, 0},
		{"son 2 of a 2 father", 2, 1, 2, 1, 1, 0, 0}, {"heterozygous son", 0, 1, 1, 1, 0, 0, 0},
		{"heterozygous father", 1, 1, 2, 1, 0, 0, 0}, {"daughter 1 of a 0 father", 0, 1, 1, 2, 1, 0, 0},
		{"daughter 1 of a 2 father", 2, 1, 1, 2, 0, 1, 0}, {"daughter 2 of a 0 father", 0, 1, 2, 2, 0, 0, 2},
		{"daughter 0 of a 2 father", 2, 1, 0, 2, 0, 0, 2},
	};
	for (const auto& X_c : Xa_case) {
		HandFamilies X;
		X.B_hemizygous = true;
		X.family(X_c.N_fa, X_c.N_mo, {{X_c.N_child, X_c.N_sex, 1.0}});
		// The codes as the test reads them: male heterozygous calls missing.
		std::vector<int8_t>  Na_col;
		std::vector<int8_t*> Na_rows;
		for (auto& N : X.Na_geno) Na_rows.push_back(&N);
		familyGenotypes(Na_rows.data(), (uint32_t)Na_rows.size(), 0, X.Na_sex.data(), true, Na_col);
		X.Na_geno = Na_col;
		uint32_t          N_cleared = 0;
		TransmissionCount X_n       = X.tdt(&N_cleared);
		EXPECT_EQ(X_n.N_T, X_c.N_T) << X_c.S_case;
		EXPECT_EQ(X_n.N_U, X_c.N_U) << X_c.S_case;
		EXPECT_EQ(N_cleared, X_c.N_cleared) << X_c.S_case;
	}
}

TEST(FamilyTestCounts, UnknownGenotypeCodeIsRefused) {
	HandFamilies X;
	X.family(1, 1, {{3, 1, 1.0}});
	TransmissionCount X_t;
	SibshipCount      X_s;
	EXPECT_FALSE(transmissionCounts(X.input(), &X_t));
	EXPECT_FALSE(sibshipCounts(X.input(), &X_s));
}

TEST(FamilyTestCounts, SibshipsCompareCarrierRates) {
	const struct {
		const char*                   S_case;
		std::vector<std::vector<int>> Xa_child; // genotype, sex, affected
		uint32_t                      N_E, N_F;
	} Xa_case[] = {
		{"affected carrier, unaffected non-carrier", {{1, 1, 1}, {0, 2, 0}}, 1, 0},
		{"affected non-carrier, unaffected carrier", {{0, 1, 1}, {2, 2, 0}}, 0, 1},
		{"all affected", {{1, 1, 1}, {2, 2, 1}, {0, 1, 1}}, 0, 0},
		{"all unaffected", {{1, 1, 0}, {0, 2, 0}}, 0, 0},
		{"equal rates", {{1, 1, 1}, {0, 1, 1}, {2, 2, 0}, {0, 2, 0}}, 0, 0},
		{"1/2 against 1/3", {{1, 1, 1}, {0, 1, 1}, {2, 2, 0}, {0, 2, 0}, {0, 2, 0}}, 1, 0},
		{"missing calls left out", {{1, 1, 1}, {-9, 1, 1}, {0, 2, 0}, {-9, 2, 0}}, 1, 0},
	};
	for (const auto& X_c : Xa_case) {
		HandFamilies                     X;
		std::vector<HandFamilies::Child> Xa_child;
		for (const auto& X_k : X_c.Xa_child) Xa_child.push_back({X_k[0], X_k[1], (double)X_k[2]});
		// The parents' genotypes do not matter.
		X.family(-9, -9, Xa_child);
		SibshipCount X_n = X.sdt();
		EXPECT_EQ(X_n.N_E, X_c.N_E) << X_c.S_case;
		EXPECT_EQ(X_n.N_F, X_c.N_F) << X_c.S_case;
	}
}

TEST(FamilyTestCounts, SignTestStatistic) {
	TestStatistic X = signTest(2, 0);
	EXPECT_DOUBLE_EQ(X.R_stat, 2.0);
	EXPECT_DOUBLE_EQ(X.R_pval, chisqPval(2.0, 1.0));
	EXPECT_NEAR(X.R_pval, 0.1572992070502851, 1e-12); // R: pchisq(2, 1, lower.tail = FALSE)
	X = signTest(1, 0);
	EXPECT_DOUBLE_EQ(X.R_stat, 1.0);
	X = signTest(11, 2);
	EXPECT_DOUBLE_EQ(X.R_stat, 81.0 / 13.0);
	X = signTest(0, 0);
	EXPECT_TRUE(std::isnan(X.R_stat));
	EXPECT_TRUE(std::isnan(X.R_pval));
}

// R's chisq.test and mcnemar.test of the same table (tests/data/family/table3x3.R).
TEST(FamilyTestCounts, TablesOfGenotypePairs) {
	std::map<std::string, double> Xm_ref;
	std::ifstream                 X_in(std::string(testDataDir()) + "/family/table3x3.txt");
	std::string                   S_key;
	double                        R_val;
	while (X_in >> S_key >> R_val) Xm_ref[S_key] = R_val;
	ASSERT_EQ(Xm_ref.size(), 3u);
	const uint32_t Na_table[3][3] = {{10, 4, 3}, {6, 12, 5}, {2, 7, 15}};
	EXPECT_NEAR(pearsonChisq3x3(Na_table), Xm_ref["pearson"], 1e-12 * Xm_ref["pearson"]);
	EXPECT_NEAR(bowkerSymmetryPval(Na_table), Xm_ref["bowker_p"], 1e-9);
	EXPECT_DOUBLE_EQ(bowkerSymmetryPval(Na_table), chisqPval(Xm_ref["bowker"], 3.0));
	const uint32_t Na_empty[3][3] = {{5, 0, 1}, {0, 5, 1}, {1, 1, 5}};
	EXPECT_TRUE(std::isnan(bowkerSymmetryPval(Na_empty)));
}

// --- Tables of a loaded dataset -----------------------------------------------------------

std::string familyFixture(const std::string& S_name) { return std::string(testDataDir()) + "/family/" + S_name; }

std::vector<std::vector<std::string>> table(const std::string& S_path) {
	std::vector<std::vector<std::string>> Xa;
	std::ifstream                         X_in(S_path);
	std::string                           S_line;
	while (std::getline(X_in, S_line)) {
		std::istringstream       X_f(S_line);
		std::vector<std::string> Sa;
		std::string              S;
		while (X_f >> S) Sa.push_back(S);
		if (!Sa.empty()) Xa.push_back(Sa);
	}
	return Xa;
}

std::string readText(const std::string& S_path) {
	std::ifstream     X_in(S_path);
	std::stringstream X_s;
	X_s << X_in.rdbuf();
	return X_s.str();
}

class FamilyTableTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("res").c_str());
		X_settings.outputPrefix(X_dir.path("res"));
	}
	void TearDown() override {
		X_pool.stop();
		OPT.resetForTesting();
	}
	void load(const char* S_set) {
		X_io.reset(new cPlinkIO(familyFixture(std::string(S_set) + ".ped").c_str(), cPlinkIO::PLINK_PED));
		_buildStructure();
	}
	void loadBed(const char* S_set) {
		X_io.reset(new cPlinkIO(familyFixture(std::string(S_set) + ".bed").c_str(), cPlinkIO::PLINK_BED));
		_buildStructure();
	}
	void _buildStructure() {
		X_io->_finalize();
		X_fam.reset(new cFamStrAnalysis(X_io.get()));
		testing::internal::CaptureStderr();
		X_fam->run();
		testing::internal::GetCapturedStderr();
	}
	// Runs the test A and returns its log; the table is at path(S_ext).
	template <class A>
	std::string run(const FamilyTestSettings& X_set = FamilyTestSettings()) {
		testing::internal::CaptureStderr();
		A X_test(X_io.get(), X_fam.get(), X_set);
		X_test.run();
		return testing::internal::GetCapturedStderr();
	}
	std::string path(const char* S_ext) const { return X_dir.path(std::string("res.") + S_ext); }
	int32_t     variant(const std::string& S_name) const {
		for (uint32_t v = 0; v < X_io->N_variant; v++)
			if (S_name == X_io->Xa_vrt[v].S_name) return (int32_t)v;
		return -1;
	}

	cTempDir                         X_dir;
	cLayerSettingsScope              X_settings;
	cTestPool                        X_pool;
	std::unique_ptr<cPlinkIO>        X_io;
	std::unique_ptr<cFamStrAnalysis> X_fam;
};

// plink1.9 --tdt of the same PED (tests/data/family/make_references.sh): T and
// U of the allele plink calls A1, the chi-square and its p-value.
TEST_F(FamilyTableTest, TransmissionTestMatchesPlink) {
	load("tdt");
	std::string S_log = run<cTDTanalysis>();
	// F5_c1 (v1), F8_c1 (v4) and the X daughter F15_c1 (v10, v11) cannot
	// descend from their parents: each error puts the child and one parent
	// in doubt, the 8 calls plink1.9 --mendel names.
	EXPECT_NE(S_log.find("[8] genotypes put in doubt by Mendel errors count as missing in the TDT\n"),
	          std::string::npos)
	    << S_log;
	auto Xa_ref = table(familyFixture("tdt_plink.tdt"));
	auto Xa_res = table(path("tdt.res"));
	ASSERT_EQ(Xa_res[0], (std::vector<std::string>{"CHR", "VARIANT", "POS", "ALT", "PHENO", "STAT", "P_TDT"}));
	ASSERT_EQ(Xa_ref.size(), 14u);
	ASSERT_EQ(Xa_res.size(), 14u);
	std::map<std::string, std::vector<std::string>> Xm_res;
	for (size_t k = 1; k < Xa_res.size(); k++) Xm_res[Xa_res[k][1]] = Xa_res[k];

	std::vector<FamilyRows> Xa_family = familyRows(*X_fam);
	std::vector<int8_t>     Na_sex;
	for (auto* Xp : X_io->Xa_sample) Na_sex.push_back(Xp->N_sex);
	size_t N_counted = 0;
	for (size_t k = 1; k < Xa_ref.size(); k++) {
		const auto& Sa_ref = Xa_ref[k]; // CHR SNP BP A1 A2 T U OR CHISQ P
		SCOPED_TRACE(Sa_ref[1]);
		int32_t v = variant(Sa_ref[1]);
		ASSERT_GE(v, 0);
		const auto& Sa_res = Xm_res.at(Sa_ref[1]);
		if (Sa_ref[8] == "NA") {
			EXPECT_EQ(Sa_res[5], "NA");
			EXPECT_EQ(Sa_res[6], "NA");
			continue;
		}
		// T and U of the counts, turned to plink's A1.
		std::vector<int8_t> Na_geno;
		bool B_x = isHemizygousInMales(X_io->Xa_vrt[v].N_chr);
		familyGenotypes(X_io->Na_data, X_io->N_sample, (uint32_t)v, Na_sex.data(), B_x, Na_geno);
		FamilyTestInput   X_in{&Xa_family, Na_geno.data(), X_io->Ra_pheno, 1, Na_sex.data(), B_x};
		TransmissionCount X_n;
		ASSERT_TRUE(transmissionCounts(X_in, &X_n));
		bool B_a1IsAlt = Sa_ref[3] == std::string(1, X_io->Xa_vrt[v].C_al2);
		EXPECT_EQ(Sa_res[3], B_a1IsAlt ? Sa_ref[3] : Sa_ref[4]);
		EXPECT_EQ(std::to_string(B_a1IsAlt ? X_n.N_T : X_n.N_U), Sa_ref[5]);
		EXPECT_EQ(std::to_string(B_a1IsAlt ? X_n.N_U : X_n.N_T), Sa_ref[6]);
		EXPECT_NEAR(std::stod(Sa_res[5]), std::stod(Sa_ref[8]), 5e-4 * std::max(1.0, std::stod(Sa_ref[8])));
		EXPECT_NEAR(std::stod(Sa_res[6]), std::stod(Sa_ref[9]), 5e-4 * std::stod(Sa_ref[9]));
		N_counted++;
	}
	EXPECT_EQ(N_counted, 12u);
}

// The TDT of a BED fixture (S_set.bed) against plink1.9 (after
// --set-hh-missing): T and U of plink's A1, and the statistic and p-value
// to the digits plink prints, NA where plink's are, for every variant of
// its --tdt table (S_set_plink.tdt: CHR SNP BP A1 A2 T U OR CHISQ P); per
// variant the calls put in doubt, the number that its --mendel errors name
// (S_set_mendel.txt: VARIANT COUNT).  Returns the number of variants on X.
size_t expectPlinkTdt(cIO* X_io, const cFamStrAnalysis& X_fam, const std::string& S_set) {
	std::vector<FamilyRows>    Xa_family = familyRows(X_fam);
	uint64_t                   N_total   = 0;
	std::vector<TestStatistic> Xa_stat   = familyTestTable(X_io, Xa_family, FAMILY_TDT, false, &N_total);
	std::vector<int8_t>        Na_sex;
	for (auto* Xp : X_io->Xa_sample) Na_sex.push_back(Xp->N_sex);
	std::map<std::string, uint32_t> Xm_variant;
	for (uint32_t v = 0; v < X_io->N_variant; v++) Xm_variant[X_io->Xa_vrt[v].S_name] = v;
	std::map<std::string, std::string> Xm_suspect;
	for (const auto& Sa : table(familyFixture(S_set + "_mendel.txt"))) Xm_suspect[Sa[0]] = Sa[1];
	auto Xa_ref = table(familyFixture(S_set + "_plink.tdt"));
	EXPECT_EQ(Xa_ref.size(), 1u + X_io->N_variant);
	EXPECT_EQ(Xm_suspect.size(), X_io->N_variant);
	size_t   N_x = 0;
	uint64_t N_sum = 0;
	for (size_t k = 1; k < Xa_ref.size(); k++) {
		const auto& Sa_ref = Xa_ref[k];
		SCOPED_TRACE(Sa_ref[1]);
		EXPECT_EQ(Xm_variant.count(Sa_ref[1]), 1u);
		if (!Xm_variant.count(Sa_ref[1])) continue;
		uint32_t            v   = Xm_variant[Sa_ref[1]];
		bool                B_x = isHemizygousInMales(X_io->Xa_vrt[v].N_chr);
		std::vector<int8_t> Na_geno;
		familyGenotypes(X_io->Na_data, X_io->N_sample, v, Na_sex.data(), B_x, Na_geno);
		FamilyTestInput   X_in{&Xa_family, Na_geno.data(), X_io->Ra_pheno, 1, Na_sex.data(), B_x};
		TransmissionCount X_n;
		uint32_t          N_cleared = 0;
		EXPECT_TRUE(transmissionCounts(X_in, &X_n, &N_cleared));
		bool B_a1IsAlt = Sa_ref[3] == std::string(1, X_io->Xa_vrt[v].C_al2);
		EXPECT_EQ(std::to_string(B_a1IsAlt ? X_n.N_T : X_n.N_U), Sa_ref[5]);
		EXPECT_EQ(std::to_string(B_a1IsAlt ? X_n.N_U : X_n.N_T), Sa_ref[6]);
		const TestStatistic& X_s = Xa_stat[(size_t)v];
		EXPECT_EQ(std::isnan(X_s.R_stat) ? std::string("NA") : strFormat("%.4g", X_s.R_stat), Sa_ref[8]);
		EXPECT_EQ(std::isnan(X_s.R_pval) ? std::string("NA") : strFormat("%.4g", X_s.R_pval), Sa_ref[9]);
		EXPECT_EQ(std::to_string(N_cleared), Xm_suspect[Sa_ref[1]]);
		N_sum += N_cleared;
		N_x += B_x;
	}
	EXPECT_EQ(N_total, N_sum);
	return N_x;
}

// 150 nuclear families (trios and two to five children) with injected
// Mendel errors on the autosomes and X (make_mendel_families.py).
TEST_F(FamilyTableTest, NuclearFamiliesWithMendelErrorsMatchPlink) {
	loadBed("mendel_families");
	ASSERT_EQ(familyRows(*X_fam).size(), 150u);
	EXPECT_EQ(expectPlinkTdt(X_io.get(), *X_fam, "mendel_families"), 60u);
}

// 120 pedigrees of three generations, half-sibships (a father with two
// wives, one of them with a second husband) and nuclear families, one with
// a mother who has no line, with Mendel errors in every role
// (make_extended_pedigrees.py): a sample in two nuclear families whose call
// is in doubt leaves both.
TEST_F(FamilyTableTest, ExtendedPedigreesWithMendelErrorsMatchPlink) {
	loadBed("extended_pedigrees");
	EXPECT_EQ(expectPlinkTdt(X_io.get(), *X_fam, "extended_pedigrees"), 40u);
}

// sdt_reference.py counts the sibships of the same PED on its own.
TEST_F(FamilyTableTest, SibshipTestMatchesAnIndependentCount) {
	load("sdt");
	run<cSDTanalysis>();
	auto Xa_ref = table(familyFixture("sdt_reference.txt")); // VARIANT ALT E F STAT P
	auto Xa_res = table(path("sdt.res"));
	// One phenotype: no PHENO column.
	ASSERT_EQ(Xa_res[0], (std::vector<std::string>{"CHR", "VARIANT", "POS", "ALT", "STAT", "P_SDT"}));
	ASSERT_EQ(Xa_res.size(), Xa_ref.size());
	size_t N_na = 0;
	for (size_t k = 1; k < Xa_ref.size(); k++) {
		SCOPED_TRACE(Xa_ref[k][0]);
		EXPECT_EQ(Xa_res[k][1], Xa_ref[k][0]);
		EXPECT_EQ(Xa_res[k][3], Xa_ref[k][1]);
		if (Xa_ref[k][4] == "NA") {
			N_na++;
			EXPECT_EQ(Xa_res[k][4], "NA");
			EXPECT_EQ(Xa_res[k][5], "NA");
			continue;
		}
		EXPECT_NEAR(std::stod(Xa_res[k][4]), std::stod(Xa_ref[k][4]), 1e-5 * std::stod(Xa_ref[k][4]) + 1e-12);
		EXPECT_NEAR(std::stod(Xa_res[k][5]), std::stod(Xa_ref[k][5]), 1e-5 * std::stod(Xa_ref[k][5]));
	}
	EXPECT_EQ(N_na, 1u);
}

TEST_F(FamilyTableTest, OneAndFourThreadsWriteTheSameTables) {
	load("tdt");
	FamilyTestSettings X_set;
	run<cTDTanalysis>(X_set);
	run<cSDTanalysis>(X_set);
	std::string S_tdt1 = readText(path("tdt.res")), S_sdt1 = readText(path("sdt.res"));
	X_pool.start(4);
	X_set.N_thread = 4;
	run<cTDTanalysis>(X_set);
	run<cSDTanalysis>(X_set);
	EXPECT_EQ(readText(path("tdt.res")), S_tdt1);
	EXPECT_EQ(readText(path("sdt.res")), S_sdt1);
	EXPECT_GT(S_tdt1.size(), 300u);
}

// The TDT tells the reference-data side that it runs; with a server
// configured, nothing is contacted and the table is the same.
TEST_F(FamilyTableTest, TransmissionTestContactsNoServer) {
	load("tdt");
	run<cTDTanalysis>();
	const std::string S_plain = readText(path("tdt.res"));
	cLoopbackListener X_listener;
	ASSERT_GT(X_listener.port(), 0);
	const FtpSettings X_saved = ftpSettings();
	FtpSettings       X_ftp   = X_saved;
	X_ftp.S_server            = X_listener.address();
	X_ftp.B_runNotes          = true;
	setFtpSettings(X_ftp);
	run<cTDTanalysis>();
	setFtpSettings(X_saved);
	EXPECT_FALSE(X_listener.contacted());
	EXPECT_EQ(readText(path("tdt.res")), S_plain);
}

// Two phenotypes: a line per variant and phenotype, both tables with PHENO;
// --pvalrange keeps the lines whose p-value lies in it, never an NA line.
TEST_F(FamilyTableTest, PhenotypeLinesAndPvalueRange) {
	load("tdt");
	const uint32_t N = X_io->N_sample;
	double**       Ra_pheno = _sseMatrix(2, N);
	for (uint32_t i = 0; i < N; i++) {
		Ra_pheno[0][i] = X_io->Ra_pheno[0][i];
		Ra_pheno[1][i] = 1.0; // everyone affected
	}
	deallocMatrix(X_io->Ra_pheno, X_io->N_pheno, true);
	delete[] X_io->Ba_contPheno;
	X_io->Ra_pheno     = Ra_pheno;
	X_io->N_pheno      = 2;
	X_io->Ba_contPheno = new uint8_t[2]();
	X_io->Xa_phenoInfo.resize(2);
	X_io->Xa_phenoInfo[0].S_name = "first";
	X_io->Xa_phenoInfo[1].S_name = "all";
	run<cTDTanalysis>();
	run<cSDTanalysis>();
	auto Xa_tdt = table(path("tdt.res"));
	auto Xa_sdt = table(path("sdt.res"));
	EXPECT_EQ(Xa_sdt[0], (std::vector<std::string>{"CHR", "VARIANT", "POS", "ALT", "PHENO", "STAT", "P_SDT"}));
	ASSERT_EQ(Xa_tdt.size(), 1u + 2u * 13u);
	ASSERT_EQ(Xa_sdt.size(), 1u + 2u * 13u);
	EXPECT_EQ(Xa_tdt[1][4], "first");
	EXPECT_EQ(Xa_tdt[2][4], "all");
	EXPECT_EQ(Xa_tdt[1][1], Xa_tdt[2][1]);
	// Everyone affected: no sibship has an unaffected child.
	for (size_t k = 2; k < Xa_sdt.size(); k += 2) EXPECT_EQ(Xa_sdt[k][5], "NA");

	FamilyTestSettings X_set;
	X_set.B_pvalRange = true;
	setRange("pvalrange", X_set.X_pvalRange, "[0,0.2]");
	run<cTDTanalysis>(X_set);
	auto   Xa_cut = table(path("tdt.res"));
	size_t N_kept = 0;
	for (size_t k = 1; k < Xa_tdt.size(); k++)
		if (Xa_tdt[k][6] != "NA" && std::stod(Xa_tdt[k][6]) <= 0.2) N_kept++;
	EXPECT_EQ(Xa_cut.size(), 1u + N_kept);
	EXPECT_GT(N_kept, 0u);
	for (size_t k = 1; k < Xa_cut.size(); k++) EXPECT_LE(std::stod(Xa_cut[k][6]), 0.2);
}

// Two phenotypes on the TDT fixture: the first as loaded, the second with
// everyone affected.
void addSecondPhenotype(cIO* X_io) {
	const uint32_t N        = X_io->N_sample;
	double**       Ra_pheno = _sseMatrix(2, N);
	for (uint32_t i = 0; i < N; i++) {
		Ra_pheno[0][i] = X_io->Ra_pheno[0][i];
		Ra_pheno[1][i] = 1.0;
	}
	deallocMatrix(X_io->Ra_pheno, X_io->N_pheno, true);
	delete[] X_io->Ba_contPheno;
	X_io->Ra_pheno     = Ra_pheno;
	X_io->N_pheno      = 2;
	X_io->Ba_contPheno = new uint8_t[2]();
	X_io->Xa_phenoInfo.resize(2);
	X_io->Xa_phenoInfo[0].S_name = "first";
	X_io->Xa_phenoInfo[1].S_name = "all";
}

// The corrected tables are what the correction routine writes of the same
// statistics, one per phenotype, with the threaded and the single-thread run.
TEST_F(FamilyTableTest, AdjustedTablesAreTheCorrectionsOfEachPhenotype) {
	load("tdt");
	std::vector<FamilyRows>    Xa_family = familyRows(*X_fam);
	FamilyTestSettings         X_set;
	X_set.B_adjusted = true;
	for (eFamilyTest N_test : {FAMILY_TDT, FAMILY_SDT}) {
		const std::string S_test = N_test == FAMILY_TDT ? "tdt" : "sdt";
		SCOPED_TRACE(S_test);
		std::string S_log = N_test == FAMILY_TDT ? run<cTDTanalysis>(X_set) : run<cSDTanalysis>(X_set);
		std::vector<TestStatistic> Xa_res = familyTestTable(X_io.get(), Xa_family, N_test, false);
		std::vector<double>        Ra_stat;
		for (const TestStatistic& X : Xa_res) Ra_stat.push_back(X.R_stat);
		testing::internal::CaptureStderr();
		multcomp(X_io.get(), Ra_stat, "direct.res");
		testing::internal::GetCapturedStderr();
		std::string S_adjusted = readText(path((S_test + ".adjust.res").c_str()));
		EXPECT_EQ(S_adjusted, readText(path("direct.res")));
		// Some variants are valid tests, some (NA) are not.
		size_t N_lines = std::count(S_adjusted.begin(), S_adjusted.end(), '\n');
		EXPECT_GT(N_lines, 2u);
		EXPECT_LT(N_lines, 1u + X_io->N_variant);
		// The single-thread run corrects after its table.
		EXPECT_LT(S_log.find(S_test + ".res]"), S_log.find(S_test + ".adjust.res]")) << S_log;
	}
	// The P_ORIG column is the table's p-value of the same variant.
	auto Xa_res = table(path("tdt.res")), Xa_adj = table(path("tdt.adjust.res"));
	std::map<std::string, std::string> Xm_p;
	for (size_t k = 1; k < Xa_res.size(); k++) Xm_p[Xa_res[k][1]] = Xa_res[k][6];
	ASSERT_EQ(Xa_adj[0][4], "P_ORIG");
	for (size_t k = 1; k < Xa_adj.size(); k++)
		EXPECT_NEAR(std::stod(Xa_adj[k][4]), std::stod(Xm_p.at(Xa_adj[k][1])),
		            1e-5 * std::stod(Xm_p.at(Xa_adj[k][1])));

	// Two phenotypes: a table named after each; four threads, same tables,
	// corrected before the result table is written.
	std::string S_first = readText(path("tdt.adjust.res"));
	addSecondPhenotype(X_io.get());
	X_pool.start(4);
	X_set.N_thread = 4;
	std::string S_log = run<cTDTanalysis>(X_set);
	EXPECT_LT(S_log.find("tdt.all.adjust.res]"), S_log.find("tdt.res]")) << S_log;
	EXPECT_EQ(readText(path("tdt.first.adjust.res")), S_first);
	std::vector<TestStatistic> Xa_two = familyTestTable(X_io.get(), Xa_family, FAMILY_TDT, false);
	std::vector<double>        Ra_all;
	for (size_t v = 0; v < X_io->N_variant; v++) Ra_all.push_back(Xa_two[v * 2 + 1].R_stat);
	testing::internal::CaptureStderr();
	multcomp(X_io.get(), Ra_all, "direct.res");
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(readText(path("tdt.all.adjust.res")), readText(path("direct.res")));
	EXPECT_NE(readText(path("tdt.all.adjust.res")), S_first);
}

std::vector<std::string> lines(const std::string& S_text) {
	std::vector<std::string> Sa;
	std::istringstream       X_in(S_text);
	for (std::string S; std::getline(X_in, S);) Sa.push_back(S);
	return Sa;
}

// Under the annotation switch the variant's annotation follows ALT (empty
// when it has none), with the allele as a character or as its text.
TEST_F(FamilyTableTest, AnnotationColumn) {
	load("sdt");
	auto _annotate = [&](uint32_t v, const char* S) {
		delete[] X_io->Xa_vrt[v].S_annot;
		X_io->Xa_vrt[v].S_annot = strcpy(new char[strlen(S) + 1], S);
	};
	_annotate(0, "GENE1;missense");
	_annotate(1, "GENE2");
	FamilyTestSettings X_set;
	X_set.B_annot = true;
	for (bool B_indel : {false, true}) {
		SCOPED_TRACE(B_indel);
		X_set.B_indel = B_indel;
		run<cSDTanalysis>(X_set);
		run<cTDTanalysis>(X_set);
		auto Sa_sdt = lines(readText(path("sdt.res"))), Sa_tdt = lines(readText(path("tdt.res")));
		EXPECT_EQ(Sa_sdt[0], "CHR\tVARIANT\tPOS\tALT\tANNOT\tSTAT\tP_SDT");
		EXPECT_EQ(Sa_tdt[0], "CHR\tVARIANT\tPOS\tALT\tANNOT\tPHENO\tSTAT\tP_TDT");
		ASSERT_EQ(Sa_sdt.size(), 1u + X_io->N_variant);
		for (uint32_t v = 0; v < X_io->N_variant; v++) {
			const VariantRecord& X_v = X_io->Xa_vrt[v];
			std::string S_alt  = B_indel ? (X_v.S_al2 ? X_v.S_al2 : "<NA>")
			                             : (X_v.C_al2 ? std::string(1, X_v.C_al2) : "<NA>");
			std::string S_lead = std::string(getChrStr(X_v.N_chr)) + "\t" + X_v.S_name + "\t" +
			                     std::to_string(X_v.N_pos) + "\t" + S_alt + "\t" +
			                     (v == 0 ? "GENE1;missense" : v == 1 ? "GENE2" : "") + "\t";
			EXPECT_EQ(Sa_sdt[1 + v].substr(0, S_lead.size()), S_lead);
			std::string S_named = S_lead + X_io->Xa_phenoInfo[0].S_name + "\t";
			EXPECT_EQ(Sa_tdt[1 + v].substr(0, S_named.size()), S_named);
			// Two more columns after the annotation: STAT and P_SDT.
			EXPECT_EQ(std::count(Sa_sdt[1 + v].begin(), Sa_sdt[1 + v].end(), '\t'), 6);
		}
	}
}

// The NaN switch leaves out the NA lines and keeps every other line as it is.
TEST_F(FamilyTableTest, NanLinesLeftOutUnderTheirSwitch) {
	load("tdt");
	addSecondPhenotype(X_io.get());
	for (bool B_tdt : {true, false}) {
		SCOPED_TRACE(B_tdt);
		const char* S_ext = B_tdt ? "tdt.res" : "sdt.res";
		B_tdt ? (void)run<cTDTanalysis>() : (void)run<cSDTanalysis>();
		auto               Sa_all = lines(readText(path(S_ext)));
		FamilyTestSettings X_set;
		X_set.B_skipNaN = true;
		B_tdt ? (void)run<cTDTanalysis>(X_set) : (void)run<cSDTanalysis>(X_set);
		auto                     Sa_kept = lines(readText(path(S_ext)));
		std::vector<std::string> Sa_expected;
		for (const std::string& S : Sa_all)
			if (S.size() < 6 || S.compare(S.size() - 6, 6, "\tNA\tNA") != 0) Sa_expected.push_back(S);
		EXPECT_EQ(Sa_kept, Sa_expected);
		EXPECT_LT(Sa_kept.size(), Sa_all.size());
		EXPECT_GT(Sa_kept.size(), 1u);
	}
}

TEST_F(FamilyTableTest, RefusedDatasetsAndOptions) {
	load("sdt");
	FamilyTestSettings X_blup;
	X_blup.B_blup = true;
	EXPECT_EXIT(cTDTanalysis(X_io.get(), X_fam.get(), X_blup), ExitedWithCode(1), "CANT_EXCL_OPT");
	EXPECT_EXIT(cSDTanalysis(X_io.get(), X_fam.get(), X_blup), ExitedWithCode(1), "\\[--blup\\] option and \\[--tdt\\]");
	X_io->Ba_contPheno[0] = 1;
	EXPECT_EXIT(cSDTanalysis(X_io.get(), X_fam.get(), FamilyTestSettings()), ExitedWithCode(1),
	            "\\[1\\]th phenotype is continuous, TDT cannot be applied");
	X_io->Ba_contPheno[0] = 0;
	// A dosage dataset has no genotype rows.
	int8_t** Na_data = X_io->Na_data;
	X_io->Na_data    = nullptr;
	EXPECT_EXIT(cTDTanalysis(X_io.get(), X_fam.get(), FamilyTestSettings()), ExitedWithCode(1),
	            "TDT needs genotype calls: a dosage dataset has none");
	EXPECT_EXIT(cSDTanalysis(X_io.get(), X_fam.get(), FamilyTestSettings()), ExitedWithCode(1),
	            "SDT needs genotype calls");
	X_io->Na_data = Na_data;
	// An unknown genotype code ends the run.
	X_io->Na_data[0][0] = 5;
	EXPECT_EXIT(cTDTanalysis(X_io.get(), X_fam.get(), FamilyTestSettings()).run(), ExitedWithCode(1), "Errornous case");
	X_io->Na_data[0][0] = 0;
}

} // namespace

}  // namespace TESSIR_TEST_FILE
