// Hardy-Weinberg: the exact test against an independent log-space sum, the
// report and the filters; the --freq / --hwe reports of the BED fixtures
// against the plink references of tests/data/freq.
#include "test_paths.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "test_dataset_fixture.h"
#include "test_geno_fixture.h"
#include "io/test_plink_fixture.h"
#include "frame/log.h"
#include "test_pool.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

namespace {

// Exact two-sided p-value straight from the heterozygote distribution
// P(h) ~ 2^h n! / ((h)! homr! homc!) over all h with the parity of the rare
// allele count, in log space; no recurrence shared with the program.
double slowHWE(int64_t N_het, int64_t N_hom1, int64_t N_hom2) {
	int64_t N_g = N_het + N_hom1 + N_hom2, N_rare = 2 * std::min(N_hom1, N_hom2) + N_het;
	if (N_g == 0) return 1.0;
	std::vector<double> Ra_log;
	double R_obs = 0.0, R_max = -INFINITY;
	for (int64_t h = N_rare % 2; h <= N_rare; h += 2) {
		int64_t r = (N_rare - h) / 2, c = N_g - h - r;
		double  R = h * std::log(2.0) - std::lgamma(h + 1.0) - std::lgamma(r + 1.0) - std::lgamma(c + 1.0);
		Ra_log.push_back(R);
		R_max = std::max(R_max, R);
		if (h == N_het) R_obs = R;
	}
	double R_sum = 0.0, R_p = 0.0;
	for (double R : Ra_log) {
		R_sum += std::exp(R - R_max);
		if (R <= R_obs + 1e-12 * std::fabs(R_obs)) R_p += std::exp(R - R_max); // ties count
	}
	return std::min(1.0, R_p / R_sum);
}

struct HweCase {
	int32_t N_het, N_hom1, N_hom2;
};

// Includes more than 50,000 genotypes, where a 32-bit midpoint overflows.
const std::vector<HweCase> HWE_CASES = {
	{0, 10, 0},     {1, 0, 0},       {5, 10, 1},       {57, 14, 50},        {2, 3, 3},
	{100, 200, 10}, {18, 13, 7},     {24, 8, 4},       {30000, 20000, 5000}, {25000, 30000, 4000},
	{500, 60000, 0}, {40000, 40000, 20000}, {3, 60000, 1}, {25200, 29400, 5400}, {25000, 29400, 5400}};

class HweExact : public ::testing::TestWithParam<HweCase> {};

TEST_P(HweExact, MatchesDirectSum) {
	const HweCase& X = GetParam();
	double R_p = variantHWE(X.N_het, X.N_hom1, X.N_hom2);
	EXPECT_NEAR(R_p, slowHWE(X.N_het, X.N_hom1, X.N_hom2), 1e-9 * std::max(1e-300, R_p) + 1e-300);
	// Symmetric in the two homozygote classes.
	EXPECT_DOUBLE_EQ(R_p, variantHWE(X.N_het, X.N_hom2, X.N_hom1));
	EXPECT_GE(R_p, 0.0);
	EXPECT_LE(R_p, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Counts, HweExact, ::testing::ValuesIn(HWE_CASES));

TEST(HweExactEdge, EmptyIsOneAndNegativeHalts) {
	EXPECT_EQ(variantHWE(0, 0, 0), 1.0);
	EXPECT_EQ(variantHWE(0, 7, 0), 1.0);
	EXPECT_EXIT(variantHWE(1, -1, 2), ::testing::ExitedWithCode(1), "negative count in HWE test \\(1/-1/2\\)");
}

// --- Reports of the BED fixtures -------------------------------------------------------

std::string freqFixture(const std::string& S_name) { return std::string(testDataDir()) + "/freq/" + S_name; }

std::vector<std::vector<std::string>> table(const std::string& S_path) {
	return plinktest::splitTable(readText(S_path));
}

// Tied tables: another heterozygote count exactly as likely as the observed
// one counts in the p-value, though the two values come from different
// chains (188 genotypes 3/30/155 gave 0.227 instead of 0.3837).  Every tied
// table of up to 259 genotypes, with plink1.9 --hardy's p-value to its four
// digits and the exact one from the probabilities as whole numbers
// (tests/cli/data/make_hwetie.sh).
TEST(HweExactTies, EveryTiedTableMatchesPlinkAndTheExactValue) {
	std::vector<std::vector<std::string>> Xa_row = table(std::string(testDataDir()) + "/hwe/ties.tsv");
	ASSERT_GT(Xa_row.size(), 300u);
	ASSERT_EQ(Xa_row[0], (std::vector<std::string>{"HET", "HOM1", "HOM2", "P_PLINK", "P_EXACT"}));
	bool B_seen = false;
	for (size_t i = 1; i < Xa_row.size(); i++) {
		const std::vector<std::string>& S = Xa_row[i];
		int32_t N_het = std::stoi(S[0]), N_hom1 = std::stoi(S[1]), N_hom2 = std::stoi(S[2]);
		double  R_plink = std::stod(S[3]), R_exact = std::stod(S[4]);
		double  R_p = variantHWE(N_het, N_hom1, N_hom2);
		EXPECT_NEAR(R_p, R_exact, 1e-10 * R_exact) << S[0] << "/" << S[1] << "/" << S[2];
		EXPECT_NEAR(R_p, R_plink, 5e-4 * R_plink) << S[0] << "/" << S[1] << "/" << S[2];
		EXPECT_EQ(R_p, variantHWE(N_het, N_hom2, N_hom1));
		B_seen |= N_het == 30 && N_hom1 == 155 && N_hom2 == 3;
	}
	EXPECT_TRUE(B_seen);
	EXPECT_NEAR(variantHWE(30, 155, 3), 0.3837, 5e-5);
}

bool autosome(const std::string& S_chr) {
	int N = atoi(S_chr.c_str());
	return N >= 1 && N <= 22 && std::to_string(N) == S_chr;
}

class BedReports : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		plinktest::resetOptions();
		OPT.S_out = (char*)S_prefix.c_str();
		X_pool.start();
	}
	void TearDown() override {
		X_pool.stop();
		DatasetTest::TearDown();
	}
	cTestPool X_pool;
	std::unique_ptr<cPlinkIO> load(const std::string& S_set) {
		return plinktest::loadBed(plinktest::fixture(S_set + ".bed"));
	}
};

// plink writes an absent allele as "0"; the reports write "<NA>".
std::vector<std::string> absentAsNA(std::vector<std::string> Sa) {
	for (size_t i = 2; i < 4 && i < Sa.size(); i++)
		if (Sa[i] == "0") Sa[i] = "<NA>";
	return Sa;
}

typedef std::vector<std::string>        Row;
typedef std::map<std::string, Row> RefRows;

// The rows of a plink reference keyed by variant name, absent alleles as
// "<NA>" with B_absentAsNA.
RefRows refRows(const std::string& S_path, bool B_absentAsNA) {
	RefRows Xm_ref;
	for (const auto& Sa : table(S_path)) Xm_ref[Sa[1]] = B_absentAsNA ? absentAsNA(Sa) : Sa;
	return Xm_ref;
}

// Calls X_check(report row, reference row) for every autosomal variant of a
// report (its header skipped); returns how many were checked.
template <class F>
size_t eachAutosomal(const std::string& S_report, const RefRows& Xm_ref, F X_check) {
	auto   Xa_rep = table(S_report);
	size_t N_seen = 0;
	for (size_t i = 1; i < Xa_rep.size(); i++) {
		const Row& Sa = Xa_rep[i];
		if (!autosome(Sa[0])) continue;
		X_check(Sa, Xm_ref.at(Sa[1]));
		N_seen++;
	}
	return N_seen;
}

// MINOR is plink's A1, MAF its A1 frequency at the printed precision, FMAC
// (founders) its A1 count.
void compareFreq(const std::string& S_report, const std::string& S_ref) {
	size_t N_seen = eachAutosomal(S_report, refRows(S_ref, true), [](const Row& Sa, const Row& Sa_ref) {
		double R_c1 = atof(Sa_ref[4].c_str()), R_c2 = atof(Sa_ref[5].c_str());
		char S_maf[64];
		snprintf(S_maf, sizeof(S_maf), "%g", R_c1 + R_c2 > 0 ? R_c1 / (R_c1 + R_c2) : 0.0);
		EXPECT_EQ(Sa[3], Sa_ref[2]) << Sa[1];
		EXPECT_EQ(Sa[2], Sa_ref[3]) << Sa[1];
		EXPECT_EQ(Sa[4], S_maf) << Sa[1];
		EXPECT_EQ(Sa[6], Sa_ref[4]) << Sa[1];
	});
	EXPECT_GT(N_seen, 10u);
}

TEST_F(BedReports, FoundersMafMatchesPlink) {
	for (const char* S_set : {"dummy", "fam"}) {
		auto X_io = load(S_set);
		plinktest::setStr("freq", OPT.S_freq, "founder");
		X_io->_freq();
		compareFreq(out("founders.maf"), freqFixture(std::string(S_set) + ".frq"));
	}
}

TEST_F(BedReports, AllMafMatchesPlinkNonfounders) {
	// The founders define the flip, so compare the all-sample counts of the
	// unrelated set, where founders are everybody, and the family set's MAC
	// counts of plink's A1.
	for (const char* S_set : {"dummy", "fam"}) {
		auto X_io = load(S_set);
		plinktest::setStr("freq", OPT.S_freq, "all");
		X_io->_freq();
		RefRows Xm_ref = refRows(freqFixture(std::string(S_set) + ".all.frq"), true);
		size_t  N_seen = eachAutosomal(out("all.maf"), Xm_ref, [](const Row& Sa, const Row& Sa_ref) {
			// plink's A1 is the minor allele of all samples; ours is the founders'.
			std::string S_count = Sa[3] == Sa_ref[2] ? Sa_ref[4] : Sa_ref[5];
			double R_c = atof(S_count.c_str()), R_t = atof(Sa_ref[4].c_str()) + atof(Sa_ref[5].c_str());
			char   S_maf[64];
			snprintf(S_maf, sizeof(S_maf), "%g", R_t > 0 ? R_c / R_t : 0.0);
			EXPECT_EQ(Sa[5], S_count) << Sa[1];
			EXPECT_EQ(Sa[4], S_maf) << Sa[1];
			EXPECT_EQ(atoi(Sa[7].c_str()) * 2, (int)R_t) << Sa[1];
		});
		EXPECT_GT(N_seen, 10u);
	}
}

TEST_F(BedReports, FoundersHweMatchesPlink2) {
	for (const char* S_set : {"dummy", "fam"}) {
		auto X_io = load(S_set);
		plinktest::setStr("hwe", OPT.S_hwe, "founder");
		X_io->_hwe();
		RefRows Xm_ref = refRows(freqFixture(std::string(S_set) + ".hardy"), false);
		size_t  N_seen = eachAutosomal(out("founders.hwe"), Xm_ref, [](const Row& Sa, const Row& Sa_ref) {
			// No flip without --freq: allele 2 is the BIM column-5 allele, which
			// plink2 --hardy reports as AX (its A1 column is the reference allele).
			EXPECT_EQ(Sa[4], Sa_ref[4] + "/" + Sa_ref[3] + "/" + Sa_ref[2]) << Sa[1];
			double R_p = atof(Sa[8].c_str()), R_ref = atof(Sa_ref[5].c_str());
			EXPECT_NEAR(R_p, R_ref, 1e-5 * R_ref) << Sa[1];
		});
		EXPECT_EQ(N_seen + 1, Xm_ref.size()) << S_set;
	}
}

// The pool job stores the p-values that the report step stores, in both
// modes; an empty --hwe counts the founders, another value halts.
TEST_F(BedReports, PoolJobStoresTheReportPValues) {
	struct Case {
		const char* S_set;
		const char* S_mode;     // --hwe for the job
		const char* S_refMode;  // --hwe for the report
	} Xa_case[] = {
		{"dummy", "founder", "founder"}, {"fam", "founder", "founder"}, {"fam", "all", "all"}, {"fam", "", "founder"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(std::string(X.S_set) + " [" + X.S_mode + "]");
		auto X_io = load(X.S_set);
		plinktest::setStr("hwe", OPT.S_hwe, X.S_refMode);
		X_io->_hwe();
		std::vector<double> Ra_report;
		for (uint32_t v = 0; v < X_io->N_variant; v++) {
			Ra_report.push_back(X_io->Xa_vrt[v].R_hweP);
			X_io->Xa_vrt[v].R_hweP = -1.0;
		}
		plinktest::setStr("hwe", OPT.S_hwe, X.S_mode);
		EXPECT_EQ(cWorker::run(hweCalc, forAllVariant_equal, X_io.get(), nullptr, sizeof(WorkRange)), 0);
		size_t N_differ = 0;
		// Untested variants (Y, MT) hold no p-value in either.
		for (uint32_t v = 0; v < X_io->N_variant; v++)
			N_differ += X_io->Xa_vrt[v].R_hweP != Ra_report[v] &&
			            !(std::isnan(X_io->Xa_vrt[v].R_hweP) && std::isnan(Ra_report[v]));
		EXPECT_EQ(N_differ, 0u);
		EXPECT_GT(X_io->N_variant, 10u);
	}
	auto X_io = load("dummy");
	plinktest::setStr("hwe", OPT.S_hwe, "some");
	WorkRange X_range{0, 1, 0};
	EXPECT_EXIT(hweCalc(0, X_io.get(), &X_range, nullptr), ::testing::ExitedWithCode(1),
	            "Invalid option parameter \\[some\\] for --hwe");
}

// --- The sex chromosomes and the samples counted ---------------------------------------

// Founders m1, f1, m2, f2, f3 and u1 (sex unknown), and f1's daughter k1;
// one variant on each of chromosome 1, X, XY, Y and MT, and a second X
// variant, apart from the first, with the same calls.
const std::vector<std::string> SEXCHR_LINES = {"A m1 0 0 1", "A f1 0 0 2", "A k1 m1 f1 2", "B m2 0 0 1",
                                               "B f2 0 0 2", "C f3 0 0 2", "D u1 0 0 0"};
const std::vector<std::string> SEXCHR_GENO  = {"222222", "111.01", "111.01", "000000", "111.21", "000.00", "222.22"};
const std::vector<int32_t>     SEXCHR_CHR   = {1, 23, 25, 24, 26, 23};

struct ScopeCase {
	const char*              S_name;
	const char*              S_mode;  // --hwe
	std::vector<uint8_t>     Na_fate; // empty: every sample kept as it is
	std::vector<std::string> Sa_geno; // GENO (c2/c1/c0) of each variant
};

// On X only the females count (neither the males nor u1, whose sex is
// unknown); Y and MT keep their counts but are not tested.
const std::vector<ScopeCase> SCOPES = {
	{"founders", "founder", {}, {"2/2/2", "0/2/1", "2/2/2", "1/0/1", "3/0/3", "0/2/1"}},
	{"all", "all", {}, {"2/3/2", "0/3/1", "2/3/2", "1/0/1", "3/0/4", "0/3/1"}},
	{"founders_without_f2", "founder", {2, 2, 2, 2, 0, 2, 2}, {"2/1/2", "0/1/1", "2/1/2", "1/0/1", "2/0/3", "0/1/1"}},
	{"all_f1_nullified", "all", {2, 1, 2, 2, 2, 2, 2}, {"2/2/2", "0/2/1", "2/2/2", "1/0/1", "3/0/3", "0/2/1"}},
};

class HweScope : public DatasetFreq, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(HweScope, CountsAndUntestedChromosomes) {
	const ScopeCase& X = GetParam();
	cTestIO          X_io;
	buildPedigree(X_io, SEXCHR_LINES, SEXCHR_GENO, SEXCHR_CHR);
	setStrOption("hwe", X.S_mode, OPT.S_hwe);
	SampleFates X_fates;
	X_fates.Na_fate = X.Na_fate;
	for (uint8_t N : X.Na_fate) X_fates.N_kept += N != SAMPLE_REMOVED;
	X_io._hwe(X_fates);
	auto Xa_rows = table(out(std::string(X.S_mode) == "all" ? "all.hwe" : "founders.hwe"));
	ASSERT_EQ(Xa_rows.size(), 7u);
	for (size_t v = 0; v < 6; v++) {
		const Row& Sa = Xa_rows[v + 1];
		SCOPED_TRACE(Sa[1]);
		EXPECT_EQ(Sa[4], X.Sa_geno[v]);
		int N_c2, N_c1, N_c0;
		ASSERT_EQ(sscanf(Sa[4].c_str(), "%d/%d/%d", &N_c2, &N_c1, &N_c0), 3);
		EXPECT_EQ(Sa[10], std::to_string(N_c2 + N_c1 + N_c0));
		double R_p = X_io.Xa_vrt[v].R_hweP;
		if (v == 3 || v == 4) {
			EXPECT_TRUE(std::isnan(R_p));
			EXPECT_EQ(Row(Sa.begin() + 5, Sa.begin() + 10), Row(5, "NA"));
		} else
			EXPECT_EQ(R_p, variantHWE(N_c1, N_c0, N_c2));
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, HweScope, ::testing::ValuesIn(SCOPES),
                         [](const ::testing::TestParamInfo<ScopeCase>& X) { return std::string(X.param.S_name); });

// A range that holds every p-value, and one outside of which every p-value
// lies, remove every tested variant and never Y or MT.
TEST_F(DatasetFreq, HweFiltersLeaveUntestedVariants) {
	for (const char* S_opt : {"filhwe", "inchwe"}) {
		SCOPED_TRACE(S_opt);
		cTestIO X_io;
		buildPedigree(X_io, SEXCHR_LINES, SEXCHR_GENO, SEXCHR_CHR);
		bool B_fil = std::string(S_opt) == "filhwe";
		plinktest::setRange(S_opt, B_fil ? OPT.X_filhwe : OPT.X_inchwe, B_fil ? "<=1" : ">1");
		testing::internal::CaptureStderr();
		X_io._hwe();
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(X_io.Na_vrtFilter, (std::vector<uint8_t>{13, 13, 13, 0, 0, 13}));
		EXPECT_EQ(X_io.N_vrtRemove, 4u);
		OPT.unassign(S_opt);
	}
}

std::set<std::string> keptAutosomal(const cIO& X_io) {
	std::set<std::string> Xs;
	for (uint32_t v = 0; v < X_io.N_variant; v++)
		if (!X_io.Na_vrtFilter[v] && X_io.Xa_vrt[v].N_chr >= 1 && X_io.Xa_vrt[v].N_chr <= 22)
			Xs.insert(X_io.Xa_vrt[v].S_name);
	return Xs;
}

std::set<std::string> snpList(const std::string& S_name) {
	std::set<std::string> Xs;
	for (const auto& Sa : table(freqFixture(S_name))) Xs.insert(Sa[0]);
	return Xs;
}

struct KeepCase {
	const char* S_option;
	const char* S_range;
	const char* S_list;
};

// plink --maf 0.42, --max-maf 0.42, --mac 33, --geno 0.05, plink2 --hwe 0.05.
const std::vector<KeepCase> KEEPS = {
	{"incfreq", "[0.42,0.5]", "dummy.keep.maf"}, {"incfreq", "[0,0.42]", "dummy.keep.maxmaf"},
	{"incmac", ">=33", "dummy.keep.mac"},        {"incgvar", ">=0.95", "dummy.keep.geno"},
	{"inchwe", ">=0.05", "dummy.keep.hwe"}};

class BedFilters : public BedReports, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(BedFilters, KeepPlinkSet) {
	const KeepCase& X    = GetParam();
	auto            X_io = load("dummy");
	std::string     S_opt = X.S_option;
	RangeValue&     X_member = S_opt == "incfreq" ? OPT.X_incfreq : S_opt == "incmac" ? OPT.X_incmac
	                         : S_opt == "incgvar" ? OPT.X_incgvar : OPT.X_inchwe;
	plinktest::setRange(X.S_option, X_member, X.S_range);
	X_io->_freq();
	X_io->_hwe();
	EXPECT_EQ(keptAutosomal(*X_io), snpList(X.S_list));
}

INSTANTIATE_TEST_SUITE_P(Plink, BedFilters, ::testing::ValuesIn(KEEPS),
                         [](const ::testing::TestParamInfo<KeepCase>& X) { return std::string(X.param.S_option) + std::to_string(X.index); });

} // namespace

}  // namespace TESSIR_TEST_FILE
