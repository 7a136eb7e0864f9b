// Simulated family and trio datasets: template replication, propagation
// levels, Mendelian consistency (checked directly and by plink1.9 --mendel on
// the exported BED), transmission ratios, frequencies, missing genotypes,
// significant variants and independence of the thread count.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include "io/dataset_writer.h"
#include "io/sim.h"
#include "test_plink_fixture.h"
#include "test_pool.h"
#include "test_temp_folder.h"
#include "test_tool_runner.h"

namespace TESSIR_TEST_FILE {

using ::testing::ExitedWithCode;

namespace {

// Fixture for the simulation tests. A test fills X_set, and simulate() installs it as the shared
// settings before building the dataset. A test that constructs cSimFamIO directly, as in the
// EXPECT_EXIT checks, has to call setSimulationSettings itself first, because a change to X_set
// alone reaches nobody.
class SimTest : public TempFolderTest {
protected:
	void SetUp() override {
		TempFolderTest::SetUp();
		plinktest::resetOptions();
		OPT.N_seed    = 1234;
		OPT.B_verbose = 0;
		// The installed settings are kept before any test replaces them, so that TearDown can put
		// them back and no test leaks its setup into the next.
		X_saved       = simulationSettings();
		X_set         = SimulationSettings();
		X_settings.outputPrefix(dir + "/res");
		// A fixed seed makes the draws repeatable, which the statistical bounds below rely on.
		// Tests that build the same dataset twice seed again before each build.
		srand(77);
	}
	void TearDown() override {
		setSimulationSettings(X_saved);
		TempFolderTest::TearDown();
	}
	// A null S_fam leaves the choice of template to the flags in X_set, and a path takes the
	// pedigree from that file. The second constructor argument stays 0 because 1 asks for a dry
	// run, which the simulation refuses.
	std::unique_ptr<cSimFamIO> simulate(const char* S_fam = nullptr) {
		setSimulationSettings(X_set);
		return std::unique_ptr<cSimFamIO>(new cSimFamIO(S_fam, 0));
	}
	// Keeps the order of the given rows. Callers turn the result into a set where the order inside
	// a level is not what they check.
	std::vector<std::string> iids(const cIO& X_io, const std::vector<int32_t>& Na_row) {
		std::vector<std::string> Sa;
		for (int32_t N_row : Na_row) Sa.push_back(X_io.Xa_sample[N_row]->S_IID);
		return Sa;
	}
	SimulationSettings  X_set, X_saved;
	cLayerSettingsScope X_settings;
};

// Every child's genotype is one its parents can transmit.
int mendelErrors(const cIO& X_io) {
	int N_err = 0;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		const SampleRecord* Xp = X_io.Xa_sample[i];
		// Founders have nothing to be checked against. A sample with a father is taken to have a
		// mother too, since her row is read without a test.
		if (!Xp->Xp_father) continue;
		for (uint32_t v = 0; v < X_io.N_variant; v++) {
			int a = X_io.Na_data[Xp->Xp_father->N_idx][v], b = X_io.Na_data[Xp->Xp_mother->N_idx][v];
			int c = X_io.Na_data[i][v];
			// Missing genotypes are negative, so a trio with one of them says nothing about
			// transmission and is passed over.
			if (a < 0 || b < 0 || c < 0) continue;
			// A parent with 2 must pass on a copy, and a parent with 0 cannot. N_lo counts the
			// forced copies and N_hi the possible ones. Parents 2 and 1 give the range 1 to 2, so
			// a child of 0 is an error, while parents 1 and 1 allow 0 to 2.
			int N_lo = (a == 2) + (b == 2), N_hi = (a > 0) + (b > 0);
			N_err += c < N_lo || c > N_hi;
		}
	}
	return N_err;
}

// Pearson chi-square of observed counts against expected proportions.
double chiSquare(const std::vector<double>& Ra_obs, const std::vector<double>& Ra_prop) {
	// The proportions should add up to 1, and none may be 0 because the expected count is a
	// divisor. Counts 30 and 70 against 0.5 and 0.5 expect 50 each, so each cell adds 400 / 50 = 8
	// and the result is 16.
	double R_n = 0, R_chi = 0;
	for (double R : Ra_obs) R_n += R;
	for (size_t k = 0; k < Ra_obs.size(); k++) {
		double R_e = R_n * Ra_prop[k];
		R_chi += (Ra_obs[k] - R_e) * (Ra_obs[k] - R_e) / R_e;
	}
	return R_chi;
}

} // namespace

// The trio has two founders and one child, so two copies give 2 * 3 = 6 samples, of which 4 are
// founders. Each copy gets its own family and adds its number to the sample names.
TEST_F(SimTest, TrioTemplateCopiedTwiceGivesSixSamplesTwoFamiliesTwoLevels) {
	X_set.N_variant      = 20;
	X_set.N_copy         = 2;
	X_set.B_trioTemplate = true;
	auto X_io            = simulate();
	ASSERT_EQ(X_io->N_sample, 6u);
	EXPECT_EQ(X_io->N_founder, 4u);
	ASSERT_EQ(X_io->Xm_family.size(), 2u);
	for (const char* S_fid : {"FAM_1", "FAM_2"}) {
		ASSERT_TRUE(X_io->Xm_family.count(S_fid));
		std::set<std::string> Ss;
		for (const SampleRecord* Xp : X_io->Xa_sample)
			if (Xp->S_FID == S_fid) Ss.insert(Xp->S_IID);
		// Character 4 of "FAM_1" is the copy number. Taking one character is enough as long as the
		// test has fewer than ten copies.
		std::string S_suf = std::string("_") + S_fid[4];
		EXPECT_EQ(Ss, (std::set<std::string>{"SAMP1" + S_suf, "SAMP2" + S_suf, "SAMP3" + S_suf}));
	}
	ASSERT_EQ(X_io->levels().size(), 2u);
	std::vector<std::string> Sa0 = iids(*X_io, X_io->levels()[0]), Sa1 = iids(*X_io, X_io->levels()[1]);
	EXPECT_EQ(std::set<std::string>(Sa0.begin(), Sa0.end()),
	          (std::set<std::string>{"SAMP1_1", "SAMP2_1", "SAMP1_2", "SAMP2_2"}));
	EXPECT_EQ(std::set<std::string>(Sa1.begin(), Sa1.end()), (std::set<std::string>{"SAMP3_1", "SAMP3_2"}));
	const SampleRecord& X_child = X_io->Xm_sample.at("SAMP3_2");
	EXPECT_EQ(X_child.Xp_father->S_IID, "SAMP1_2");
	EXPECT_EQ(X_child.Xp_mother->S_IID, "SAMP2_2");
	// Rows of copy 2 follow those of copy 1 in template order.
	EXPECT_EQ(X_io->Xm_sample.at("SAMP1_2").N_idx, 3);
	// Rows count from 0 and each copy takes three of them, so the third member of copy 2 sits at 1
	// * 3 + 2 = 5.
	EXPECT_EQ(X_io->Xm_sample.at("SAMP3_2").N_idx, 5);
	EXPECT_EQ(X_io->getType(), std::string("sim.fam"));
	EXPECT_EQ(X_io->Xa_vrt.size(), 20u);
	EXPECT_STREQ(X_io->Xa_vrt[4].S_name, "SNP5");
	EXPECT_EQ(X_io->Xa_vrt[4].N_pos, 5u);
}

// N_copy stays at its default here, and the names then carry no suffix. An explicit single copy
// does add one, as SAMP3_1 shows in the test of the copy count.
TEST_F(SimTest, ExtendedFamilyHasThreeLevels) {
	X_set.N_variant        = 10;
	X_set.B_extFamTemplate = true;
	auto X_io              = simulate();
	ASSERT_EQ(X_io->levels().size(), 3u);
	// A level can be simulated once the levels before it are done, since children need their
	// parents' genotypes. SAMP4 and SAMP5 are founders and therefore stand in the first level
	// beside SAMP1 and SAMP2.
	const std::vector<std::set<std::string>> Xa_expect = {
		{"SAMP1", "SAMP2", "SAMP4", "SAMP5"}, {"SAMP3", "SAMP6"}, {"SAMP7", "SAMP8", "SAMP9", "SAMP10"}};
	for (size_t l = 0; l < 3; l++) {
		std::vector<std::string> Sa = iids(*X_io, X_io->levels()[l]);
		EXPECT_EQ(std::set<std::string>(Sa.begin(), Sa.end()), Xa_expect[l]) << "level " << l;
	}
}

TEST_F(SimTest, PedigreeFileTemplateAndItsFaults) {
	X_set.N_variant = 5;
	// Three generations with a founder who marries in: g1 and g2 have p, then p and q have k.
	// Although q is a founder, k lands in the third level because its other parent p is in the
	// second.
	std::string S_ok = write("ok.fam", "F g1 0 0 1 -9\nF g2 0 0 2 -9\nF p g1 g2 1 -9\nF q 0 0 2 -9\nF k p q 2 -9\n");
	auto        X_io = simulate(S_ok.c_str());
	ASSERT_EQ(X_io->levels().size(), 3u);
	EXPECT_EQ(iids(*X_io, X_io->levels()[2]), std::vector<std::string>{"k"});
	EXPECT_EQ(mendelErrors(*X_io), 0);

	setSimulationSettings(X_set);
	std::string S_empty = write("empty.fam", "");
	// EXPECT_EXIT runs its statement in a child process, so the halt ends that process and the
	// test goes on with its own state unchanged.
	EXPECT_EXIT(cSimFamIO(S_empty.c_str(), 0), ExitedWithCode(1), "Unexpected end of file found at line 1");
	EXPECT_EXIT(cSimFamIO(S_ok.c_str(), 1), ExitedWithCode(1), "Simulation cannot be \\[\\[DRY\\]\\]");
	// A parent that has no line of its own is a missing founder.
	std::string S_mf = write("mf.fam", "F a 0 0 1 -9\nF c a m 1 -9\n");
	EXPECT_EXIT(cSimFamIO(S_mf.c_str(), 0), ExitedWithCode(1), "contains missing founders, redo this with --usemf");
	// With missing founders allowed, m becomes a sample although it has no line. The two lines
	// thus give three samples, and a and m are the two founders.
	X_set.B_useMissingFounder = true;
	auto X_mf                 = simulate(S_mf.c_str());
	EXPECT_EQ(X_mf->N_sample, 3u);
	EXPECT_EQ(X_mf->N_founder, 2u);
	EXPECT_EQ(mendelErrors(*X_mf), 0);
	// Default settings hold no number of variants, so a pedigree that worked above is now refused
	// for that reason alone.
	X_set = SimulationSettings();
	setSimulationSettings(X_set);
	EXPECT_EXIT(cSimFamIO(S_ok.c_str(), 0), ExitedWithCode(1), "Option \\[--szvar\\] is essential");
}

TEST_F(SimTest, OneSampleTemplateWithDefaultFrequenciesHalts) {
	X_set.N_variant = 5;
	// With B_indep set and no template chosen, one copy is one unrelated sample, so N_copy is the
	// sample count here and in the missing-genotype tests.
	OPT.B_indep     = 1;
	setSimulationSettings(X_set);
	EXPECT_EXIT(cSimFamIO(nullptr, 0), ExitedWithCode(1), "default allele frequencies need at least two samples");
	// Replicated, the same template has frequencies to draw.
	X_set.N_copy = 3;
	auto X_io    = simulate();
	EXPECT_EQ(X_io->N_sample, 3u);
	// The default frequencies are whole allele counts over 2N, above 0 and below one half. For N =
	// 3 that leaves 1/6 and 2/6, and for N = 1 it leaves nothing, hence the halt above. The
	// comparison can be exact because both sides are the same division.
	for (double R : X_io->chosenFrequencies()) EXPECT_TRUE(R == 1.0 / 6 || R == 2.0 / 6) << R;
}

// No copy of the template is no dataset: a halt naming the option, whatever
// the template and the frequency rule, instead of a run on no samples.
TEST_F(SimTest, NoCopyOfTheTemplateHaltsNamingTheOption) {
	// Three frequencies for three variants make the list valid, so the listed case can fail only
	// on the number of copies.
	write("maf.txt", "0.1\n0.2\n0.3\n");
	write("ped.fam", "f1 a 0 0 1 -9\nf1 b 0 0 2 -9\nf1 c a b 1 -9\n");
	struct Case {
		const char* S_what;
		bool        B_trio, B_extFam, B_fam, B_listed;
	};
	const Case Xa_case[] = {{"trio template", true, false, false, false},
	                        {"extended family", false, true, false, false},
	                        {"pedigree file", false, false, true, false},
	                        {"listed frequencies", true, false, false, true}};
	for (const Case& X_c : Xa_case) {
		SCOPED_TRACE(X_c.S_what);
		// Starts every case from default settings, otherwise the template flag or the frequency
		// file of an earlier case would still be set.
		X_set                  = SimulationSettings();
		X_set.N_variant        = 3;
		X_set.N_copy           = 0;
		X_set.B_trioTemplate   = X_c.B_trio;
		X_set.B_extFamTemplate = X_c.B_extFam;
		if (X_c.B_listed) X_set.S_mafFile = dir + "/maf.txt";
		setSimulationSettings(X_set);
		const std::string S_fam = dir + "/ped.fam";
		EXPECT_EXIT(cSimFamIO(X_c.B_fam ? S_fam.c_str() : nullptr, 0), ExitedWithCode(1),
		            "Invalid value of --szfam \\[0\\], the pedigree template needs at least one copy");
	}
	// One copy is the template itself.
	X_set                = SimulationSettings();
	X_set.N_variant      = 3;
	X_set.N_copy         = 1;
	X_set.B_trioTemplate = true;
	auto X_io            = simulate();
	EXPECT_EQ(X_io->N_sample, 3u);
	EXPECT_TRUE(X_io->Xm_sample.count("SAMP3_1"));
	// The trio simulation takes its number of trios as an argument instead of from the settings,
	// and it refuses 0 with a message of its own.
	EXPECT_EXIT(cSimTrioIO(0, 5), ExitedWithCode(1), "Invalid number of trios \\[0\\]");
}

// Draws taken in the order in which threads happen to run would change the genotypes between runs.
// The test builds the same 200 samples twice, first without a started pool and then with four
// threads, and compares them value by value.
TEST_F(SimTest, SameDatasetAtOneAndFourThreads) {
	X_set.N_variant        = 3000;
	X_set.N_copy           = 20;
	X_set.B_extFamTemplate = true;
	std::vector<std::vector<int8_t>> Xa_geno[2];
	for (int k = 0; k < 2; k++) {
		cTestPool X_pool;
		OPT.N_thread = k ? 4 : 1;
		if (k) {
			X_pool.start(4);
			// Without this check a pool that failed to start would leave two single-threaded runs
			// to compare, and the test would pass without showing anything.
			ASSERT_GT(cWorker::getThreadCount(), 1);
		}
		// The first run has used up part of the random sequence, so the second has to be seeded
		// again to start from the same point.
		srand(77);
		auto X_io = simulate();
		for (uint32_t i = 0; i < X_io->N_sample; i++)
			Xa_geno[k].emplace_back(X_io->Na_data[i], X_io->Na_data[i] + X_io->N_variant);
		X_pool.stop();
	}
	EXPECT_EQ(Xa_geno[0], Xa_geno[1]);
}

// Each extended family has six children, so 30 copies and 4000 variants give 720000 transmissions.
// They are sorted by the parents' genotypes and compared with the Mendelian ratios.
TEST_F(SimTest, ChildrenFollowTheTransmissionRatios) {
	X_set.N_variant        = 4000;
	X_set.N_copy           = 30;
	X_set.B_extFamTemplate = true;
	auto X_io              = simulate();
	EXPECT_EQ(mendelErrors(*X_io), 0);
	std::vector<double> Ra_hetHet(3, 0.0), Ra_hetHom(2, 0.0);
	int                 N_twoZero = 0, N_twoZeroNotOne = 0;
	for (uint32_t i = 0; i < X_io->N_sample; i++) {
		// Parents are looked up here as row numbers, where a negative father marks a founder. This
		// covers a second view of the pedigree beside the record pointers used by mendelErrors.
		int32_t f = X_io->fatherRows()[i], m = X_io->motherRows()[i];
		if (f < 0) continue;
		for (uint32_t v = 0; v < X_io->N_variant; v++) {
			int a = X_io->Na_data[f][v], b = X_io->Na_data[m][v], c = X_io->Na_data[i][v];
			if (a == 1 && b == 1) Ra_hetHet[c]++;
			// A sum of 1 means one parent with 0 and one with 1. The child can then be only 0 or
			// 1, which is why this table has two cells.
			if (a + b == 1) Ra_hetHom[c]++;
			if ((a == 2 && b == 0) || (a == 0 && b == 2)) {
				N_twoZero++;
				N_twoZeroNotOne += c != 1;
			}
		}
	}
	// The chi-square limits are good only for large counts, so the test first makes sure that
	// enough informative pairs were seen.
	ASSERT_GT(Ra_hetHet[0] + Ra_hetHet[1] + Ra_hetHet[2], 1000.0);
	ASSERT_GT(N_twoZero, 100);
	// 0.1% points of chi-square with 2 and 1 degrees of freedom.
	EXPECT_LT(chiSquare(Ra_hetHet, {0.25, 0.5, 0.25}), 13.82);
	EXPECT_LT(chiSquare(Ra_hetHom, {0.5, 0.5}), 10.83);
	EXPECT_EQ(N_twoZeroNotOne, 0);
}

TEST_F(SimTest, TransmissionTableAndItsFault) {
	int N_flip = 0;
	// An alternating coin replaces chance, so the result is the same on every run. Parents without
	// a heterozygote have one possible outcome whatever the coin shows, while four calls with one
	// heterozygote are enough to see both of its alleles passed on.
	auto X_coin = [&] { return (N_flip++) % 2; };
	EXPECT_EQ(transmitGenotype(0, 0, X_coin), 0);
	EXPECT_EQ(transmitGenotype(2, 0, X_coin), 1);
	EXPECT_EQ(transmitGenotype(0, 2, X_coin), 1);
	EXPECT_EQ(transmitGenotype(2, 2, X_coin), 2);
	std::set<int> Ns;
	for (int k = 0; k < 4; k++) Ns.insert(transmitGenotype(1, 2, X_coin));
	EXPECT_EQ(Ns, (std::set<int>{1, 2}));
	EXPECT_EXIT(transmitGenotype(3, 0, X_coin), ExitedWithCode(1), "Errornous transmission value \\[9\\]");
}

TEST_F(SimTest, ListedFrequenciesAreMetByTheFounders) {
	const uint32_t     N_var = 400;
	std::ostringstream X_txt;
	// Seventeen significant digits bring a double back unchanged from text. With fewer, the exact
	// comparison of the chosen frequencies with Ra_req would fail.
	X_txt.precision(17);
	std::vector<double> Ra_req;
	for (uint32_t v = 0; v < N_var; v++) {
		// Runs from 0.02 to 0.02 + 0.45 * 399 / 400 = 0.468875, so every request stays below one
		// half.
		Ra_req.push_back(0.02 + 0.45 * v / N_var);
		X_txt << Ra_req.back() << "\n";
	}
	X_set.N_variant      = N_var;
	X_set.N_copy         = 400;
	X_set.B_trioTemplate = true;
	X_set.S_mafFile      = write("maf.txt", X_txt.str());
	auto X_io            = simulate();
	EXPECT_EQ(X_io->chosenFrequencies(), Ra_req);
	// 400 trios have 800 founders and so 1600 alleles. The children are left out because their
	// alleles are copies of these and would add no independent draws.
	const double R_n = 2.0 * X_io->N_founder;
	int          N_outside = 0;
	for (uint32_t v = 0; v < N_var; v++) {
		double R_sum = 0;
		for (int32_t N_row : X_io->levels()[0]) R_sum += X_io->Na_data[N_row][v];
		double R_freq = R_sum / R_n;
		EXPECT_LE(R_freq, 0.5);
		EXPECT_DOUBLE_EQ(X_io->Xa_maf[v].R_founderMaf, R_freq);
		// Binomial standard error of an allele frequency. At 0.02 it is sqrt(0.02 * 0.98 / 1600) =
		// 0.0035, so a founder frequency may be about 0.0115 away before it counts as outside.
		double R_se = std::sqrt(Ra_req[v] * (1 - Ra_req[v]) / R_n);
		N_outside += std::fabs(R_freq - Ra_req[v]) > 3.29 * R_se; // two-sided 0.1%
	}
	// At 0.1% about 0.4 of the 400 variants are expected outside by chance, so a few are
	// tolerated.
	EXPECT_LE(N_outside, 4);

	X_set.S_mafFile = write("bad.txt", "0.1\n0.7\n");
	setSimulationSettings(X_set);
	EXPECT_EXIT(cSimFamIO(nullptr, 0), ExitedWithCode(1), "Invalid MAF range \\[0.7\\] assigned at line \\[2\\]");
	X_set.S_mafFile = write("short.txt", "0.1\n0.2\n");
	setSimulationSettings(X_set);
	EXPECT_EXIT(cSimFamIO(nullptr, 0), ExitedWithCode(1), "Number of MAFs \\[2\\] in file .* does not match with --szvar \\[400\\]");
}

TEST_F(SimTest, BackgroundFrequencyAboveHalfIsFlipped) {
	X_set.N_variant      = 30;
	X_set.N_copy         = 10;
	X_set.B_trioTemplate = true;
	// The 0.7 is taken as the frequency of the other allele, 1 - 0.7 = 0.3. The entry of 0.001 is
	// not used, so every variant has to get 0.3.
	X_set.S_background   = write("bg.txt", "rs1 1 0.7\nrs2 1 0.001\n");
	auto X_io            = simulate();
	for (double R : X_io->chosenFrequencies()) EXPECT_DOUBLE_EQ(R, 0.3);
	// The unused rare entry is now the whole file, which leaves no frequency to draw from.
	X_set.S_background = write("none.txt", "rs2 1 0.001\n");
	setSimulationSettings(X_set);
	EXPECT_EXIT(cSimFamIO(nullptr, 0), ExitedWithCode(1), "No available MAFs found in");
}

// R_nageno is read in two ways: 0.1 is a share of the 100 * 50 = 5000 genotypes and gives 500,
// while 6000 is a count and is cut to the 5000 that exist. A value such as 2.5 is neither a share
// nor a whole count and halts.
TEST_F(SimTest, MissingGenotypesByFractionCountAndInvalidValue) {
	X_set.N_variant = 50;
	X_set.N_copy    = 100;
	OPT.B_indep     = 1;
	X_set.B_nageno  = true;
	auto X_count    = [](const cIO& X_io) {
		uint32_t N = 0;
		for (uint32_t i = 0; i < X_io.N_sample; i++)
			for (uint32_t v = 0; v < X_io.N_variant; v++) N += X_io.Na_data[i][v] == -9;
		return N;
	};
	X_set.R_nageno = 0.1;
	auto X_tenth   = simulate();
	EXPECT_EQ(X_count(*X_tenth), 500u);
	EXPECT_EQ(X_tenth->N_missGeno, 500u);
	EXPECT_TRUE(std::filesystem::exists(dir + "/res.sim.ori.res"));
	X_set.R_nageno = 6000;
	auto X_all     = simulate();
	EXPECT_EQ(X_count(*X_all), 5000u);
	X_set.R_nageno = 2.5;
	setSimulationSettings(X_set);
	EXPECT_EXIT(cSimFamIO(nullptr, 0), ExitedWithCode(1), "Invalid value of --nageno \\[2.5\\]");
}

namespace {
// Twice the kinship of the trios: 1 on the diagonal, 0.5 between a child and
// each parent.
void trioKinship(cIO* X_io, std::vector<double>& Ra_kin) {
	const uint32_t N = X_io->N_sample;
	// Row-major square matrix in which unrelated pairs keep the 0 given here. The casts make the
	// products size_t, so they do not wrap at 32 bits for a large N.
	Ra_kin.assign((size_t)N * N, 0.0);
	for (uint32_t i = 0; i < N; i++) {
		Ra_kin[(size_t)i * N + i] = 1.0;
		const SampleRecord* Xp    = X_io->Xa_sample[i];
		// Founders have null parents and are skipped. Both mirror cells are written at once
		// because only the child knows of the relation, and the matrix has to stay symmetric.
		for (const SampleRecord* Xp_p : {Xp->Xp_father, Xp->Xp_mother})
			if (Xp_p) Ra_kin[(size_t)i * N + Xp_p->N_idx] = Ra_kin[(size_t)Xp_p->N_idx * N + i] = 0.5;
	}
}

// x' A^-1 y by Gaussian elimination with partial pivoting.
double quadForm(std::vector<double> A, const std::vector<double>& x, std::vector<double> y) {
	// A and y are taken by value since the elimination overwrites them. A must be invertible,
	// because each pivot is used as a divisor.
	const size_t n = x.size();
	for (size_t c = 0; c < n; c++) {
		size_t p = c;
		for (size_t r = c + 1; r < n; r++)
			if (std::fabs(A[r * n + c]) > std::fabs(A[p * n + c])) p = r;
		for (size_t k = 0; k < n; k++) std::swap(A[c * n + k], A[p * n + k]);
		std::swap(y[c], y[p]);
		for (size_t r = c + 1; r < n; r++) {
			// The factor is stored before the row is changed, as the first step of the inner loop
			// clears the very cell it comes from.
			double f = A[r * n + c] / A[c * n + c];
			for (size_t k = c; k < n; k++) A[r * n + k] -= f * A[c * n + k];
			y[r] -= f * y[c];
		}
	}
	// Solves from the last row upwards, when the later unknowns are already known. The test comes
	// before the decrement, so the unsigned index visits n - 1 down to 0 and stops without
	// wrapping.
	for (size_t c = n; c-- > 0;) {
		for (size_t k = c + 1; k < n; k++) y[c] -= A[c * n + k] * y[k];
		y[c] /= A[c * n + c];
	}
	double R = 0;
	for (size_t k = 0; k < n; k++) R += x[k] * y[k];
	return R;
}
} // namespace

// Checks the simulation from outside: the effect of each variant is estimated again by generalized
// least squares from the finished genotypes and phenotype, and the first N_sig variants have to
// reach R_beta.
TEST_F(SimTest, SignificantVariantsReachTheEffectAgainstTheDrawnPhenotype) {
	X_set.N_variant      = 12;
	X_set.N_copy         = 20;
	X_set.B_trioTemplate = true;
	X_set.N_sig          = 3;
	X_set.B_maf          = true;
	X_set.R_maf          = 0.3;
	X_set.S_heri         = "0.4";
	X_set.B_randPheno    = true;
	X_set.B_beta         = true;
	X_set.R_beta         = 0.15;
	X_set.F_kinship      = trioKinship;
	auto X_io            = simulate();
	const uint32_t N     = X_io->N_sample;
	EXPECT_EQ(X_io->targetBeta(), 0.15);
	ASSERT_EQ(X_io->Ba_contPheno[0], 1);
	std::vector<double> Ra_y(X_io->Ra_pheno[0], X_io->Ra_pheno[0] + N);
	std::set<double>    Rs_y(Ra_y.begin(), Ra_y.end());
	EXPECT_EQ(Rs_y.size(), N); // drawn, not the missing code
	std::vector<double> Ra_kin, Ra_cov((size_t)N * N);
	trioKinship(X_io.get(), Ra_kin);
	// The variant's own share, 2 * beta^2 * p * (1 - p), is taken out of the heritability: 0.4 - 2
	// * 0.0225 * 0.21 = 0.39055. The rest of the variance, 1 - 0.4 = 0.6, goes on the diagonal,
	// which are the cells whose index divides by N + 1.
	const double R_g = 0.4 - 2 * 0.15 * 0.15 * 0.3 * 0.7;
	for (size_t k = 0; k < Ra_cov.size(); k++) Ra_cov[k] = R_g * Ra_kin[k] + (k % (N + 1) == 0 ? 0.6 : 0.0);
	int N_reached = 0;
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		std::vector<double> Ra_x(N);
		for (uint32_t i = 0; i < N; i++) Ra_x[i] = X_io->Na_data[i][v];
		// Generalized least-squares slope without an intercept, x'V^-1 y over x'V^-1 x. Its sign
		// is free, so the size is what gets compared, with a small margin for rounding between two
		// ways of solving.
		double R_b   = quadForm(Ra_cov, Ra_x, Ra_y) / quadForm(Ra_cov, Ra_x, Ra_x);
		bool   B_hit = std::fabs(R_b) >= 0.15 - 1e-9;
		if (v < 3) { EXPECT_TRUE(B_hit) << "variant " << v << " b-hat " << R_b; }
		N_reached += B_hit;
	}
	EXPECT_LT(N_reached, 12); // the others are not selected for the effect
	EXPECT_EQ(mendelErrors(*X_io), 0);

	X_set.B_randPheno = false;
	setSimulationSettings(X_set);
	EXPECT_EXIT(cSimFamIO(nullptr, 0), ExitedWithCode(1), "Option \\[--randpheno\\] is essential");
}

TEST_F(SimTest, TrioSimulationRegistersFamiliesAndTransmits) {
	cSimTrioIO X_io(500, 200);
	EXPECT_EQ(X_io.getType(), std::string("sim.trio"));
	ASSERT_EQ(X_io.N_sample, 1500u);
	EXPECT_EQ(X_io.N_founder, 1000u);
	EXPECT_EQ(X_io.Xm_family.size(), 500u);
	EXPECT_EQ(X_io.Xm_sample.size(), 1500u);
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		const SampleRecord* Xp = X_io.Xa_sample[i];
		ASSERT_NE(Xp, nullptr);
		EXPECT_EQ(Xp->N_idx, (int32_t)i);
		// This dataset puts the parents of all trios in rows 0 to 999 and the children after them,
		// unlike the family simulation, where the members of one copy stand together.
		EXPECT_EQ(X_io.Na_isFounder[i], i < 1000 ? 1 : 0);
		EXPECT_TRUE(X_io.Ra_pheno[0][i] == 1.0 || X_io.Ra_pheno[0][i] == 2.0);
		EXPECT_EQ(Xp->Xp_father != nullptr, i >= 1000);
	}
	const SampleRecord& X_child = X_io.Xm_sample.at("SAMP3_7");
	EXPECT_EQ(X_child.S_FID, "FAM_7");
	EXPECT_EQ(X_child.Xp_father->S_IID, "SAMP1_7");
	EXPECT_EQ(X_child.Xp_mother->N_sex, 2);
	EXPECT_EQ(mendelErrors(X_io), 0);
	// Parents are uniform over 0, 1 and 2.
	std::vector<double> Ra_par(3, 0.0);
	for (uint32_t i = 0; i < 1000; i++)
		for (uint32_t v = 0; v < X_io.N_variant; v++) Ra_par[X_io.Na_data[i][v]]++;
	EXPECT_LT(chiSquare(Ra_par, {1.0 / 3, 1.0 / 3, 1.0 / 3}), 13.82);
	// The dataset passes the load checks and the post-load pipeline.
	X_io._finalize();
	EXPECT_EQ(X_io.N_sample, 1500u);
}

// plink1.9 finds no Mendel error in the simulated families nor in the trios.
TEST_F(SimTest, ExportedSimulationsHaveNoMendelErrorsForPlink) {
	SKIP_WITHOUT("plink1.9");
	X_set.N_variant        = 300;
	X_set.N_copy           = 10;
	X_set.B_extFamTemplate = true;
	auto X_fam             = simulate();
	X_fam->_finalize();
	cSimTrioIO X_trio(30, 300);
	X_trio._finalize();
	const std::pair<const char*, cIO*> Xa_set[] = {{"fam", X_fam.get()}, {"trio", &X_trio}};
	for (const auto& X : Xa_set) {
		// A prefix of its own gives each dataset separate files. The tool runs inside dir, so the
		// bare name is enough for its input and output.
		X_settings.outputPrefix(dir + "/" + X.first);
		exportBED(X.second, true);
		ASSERT_TRUE(tooltest::runIn(dir, std::string("plink1.9 --threads 1 --memory 640 --bfile ") + X.first +
		                                    " --mendel --allow-no-sex --out " + X.first + "_m"));
		std::ifstream      X_in(dir + "/" + X.first + "_m.mendel");
		std::string        S_line;
		int                N_lines = 0;
		while (std::getline(X_in, S_line)) N_lines++;
		EXPECT_EQ(N_lines, 1) << X.first << ": only the header";
		std::ifstream X_fmendel(dir + "/" + X.first + "_m.fmendel");
		int           N_fam = 0;
		while (std::getline(X_fmendel, S_line)) N_fam++;
		// An empty error list would also result if plink had recognised no family at all. Lines
		// beyond the header in the per-family report rule that out.
		EXPECT_GT(N_fam, 1) << X.first << ": plink saw the families";
	}
}

TEST_F(SimTest, FactoryCodeNineBuildsTheFamiliesAndVerboseWritesThePath) {
	X_set.N_variant        = 8;
	X_set.B_extFamTemplate = true;
	OPT.B_verbose          = 1;
	X_settings.verbose(true);
	setSimulationSettings(X_set);
	testing::internal::CaptureStderr();
	std::unique_ptr<cIO> X_io(cIO::summon(cIO::FMT_SIMFAM, nullptr, 0));
	std::string          S_log = testing::internal::GetCapturedStderr();
	EXPECT_STREQ(X_io->getType(), "sim.fam");
	EXPECT_NE(S_log.find("Founder [FAM::SAMP4] idx 3"), std::string::npos) << S_log;
	EXPECT_NE(S_log.find("Member [FAM::SAMP10] idx 9"), std::string::npos) << S_log;
	std::ifstream            X_in(dir + "/res.simfam.prop.seq");
	std::vector<std::string> Sa;
	for (std::string S; std::getline(X_in, S);) Sa.push_back(S);
	// Names inside a level are in text order, which puts SAMP10 before SAMP7. Levels are numbered
	// from 1 here but from 0 in levels().
	EXPECT_EQ(Sa, (std::vector<std::string>{"Level[1]\tSAMP1\tSAMP2\tSAMP4\tSAMP5", "Level[2]\tSAMP3\tSAMP6",
	                                        "Level[3]\tSAMP10\tSAMP7\tSAMP8\tSAMP9"}));
	X_settings.verbose(false);
}

// Without the family column every sample is a family of its own.
TEST_F(SimTest, TemplateWithoutFamilyColumn) {
	X_set.N_variant = 6;
	X_set.N_copy    = 2;
	OPT.B_nofid     = 1;
	// The lines have five columns and start with the sample name, which then serves as family name
	// too. Two samples in two copies make four families, and the copy suffix shows up in the
	// family name as well.
	std::string S   = write("nofid.fam", "a 0 0 1 -9\nb 0 0 2 -9\n");
	auto        X_io = simulate(S.c_str());
	ASSERT_EQ(X_io->levels().size(), 1u);
	EXPECT_EQ(X_io->N_founder, 4u);
	EXPECT_EQ(X_io->Xm_family.size(), 4u);
	EXPECT_TRUE(X_io->Xm_family.count("b_2"));
}

TEST_F(SimTest, TooLargeMissingCountIsReducedWithAWarning) {
	X_set.N_variant = 50;
	X_set.N_copy    = 100;
	OPT.B_indep     = 1;
	X_set.B_nageno  = true;
	X_set.R_nageno  = 6000;
	// The reduction is a warning and not a halt, so the run stays in this process and its messages
	// can be captured and read afterwards.
	testing::internal::CaptureStderr();
	auto        X_io  = simulate();
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("Too large number of missing[6000] assigned, adjusted to [5000]"), std::string::npos) << S_log;
	EXPECT_NE(S_log.find("[5000] genotypes are marked as missing"), std::string::npos) << S_log;
	EXPECT_EQ(X_io->N_missGeno, 5000u);
}

TEST_F(SimTest, UnreachableEffectHaltsWithoutNostop) {
	X_set.N_variant      = 3;
	X_set.N_copy         = 5;
	X_set.B_trioTemplate = true;
	X_set.N_sig          = 1;
	X_set.B_maf          = true;
	X_set.R_maf          = 0.2;
	X_set.S_heri         = "0.1";
	X_set.B_randPheno    = true;
	X_set.B_beta         = true;
	// A phenotype of about unit variance cannot rise by 50 per allele, so each try fails. B_nostop
	// is not set here, and the limit on tries therefore ends the run.
	X_set.R_beta         = 50;
	X_set.F_kinship      = trioKinship;
	setSimulationSettings(X_set);
	EXPECT_EXIT(cSimFamIO(nullptr, 0), ExitedWithCode(1), "Too much tries in --simfam, maybe too strict beta\\[50\\]");
}

// A population counts when its position and haplotype files both exist under the prefix. Number 3
// lacks the haplotypes and number 4 has another prefix, so 1 and 2 remain.
TEST_F(SimTest, CosiPopulationsNeedBothFilesAndAgreeingPositions) {
	write("run.pos-1", "SNP\tCHROM\tCHROM_POS\n1\t1\t100\n2\t1\t200\n");
	write("run.hap-1", "0 0 1 0\n");
	write("run.pos-2", "SNP\tCHROM\tCHROM_POS\n1\t1\t100\n2\t1\t200\n");
	write("run.hap-2", "0 1 1 0\n");
	write("run.pos-3", "only a position file\n");
	write("other.hap-4", "0\n");
	std::string S_prefix = dir + "/run";
	EXPECT_EQ(findCOSI(S_prefix.c_str()), (std::vector<std::string>{"1", "2"}));
	loadCOSI(S_prefix.c_str());

	// The second file completes population 3, whose position file is now read and differs from the
	// others in its very first line.
	write("run.hap-3", "1\n");
	EXPECT_EXIT(loadCOSI(S_prefix.c_str()), ExitedWithCode(1), "Contents of POS file are different at line \\[1\\]");
	write("run.pos-3", "SNP\tCHROM\tCHROM_POS\n1\t1\t100\n");
	EXPECT_EXIT(loadCOSI(S_prefix.c_str()), ExitedWithCode(1), "File \\[.*run.pos-3\\] have different POS size with others!");
	write("run.pos-3", "SNP\tCHROM\tCHROM_POS\n1\t1\t100\n2\t1\t201\n");
	EXPECT_EXIT(loadCOSI(S_prefix.c_str()), ExitedWithCode(1), "Contents of POS file are different at line \\[3\\]");
	std::string S_none = dir + "/absent/run";
	EXPECT_EXIT(findCOSI(S_none.c_str()), ExitedWithCode(1), "Failed to open directory \\[.*absent\\]");
}

namespace {
// Significant-variant settings on copies of the trio template whose effect is
// rarely reached, so that --nostop has to draw the phenotype again.
SimulationSettings hardEffectSettings(double R_beta) {
	SimulationSettings X;
	X.N_variant      = 6;
	X.N_copy         = 20;
	X.B_trioTemplate = true;
	X.N_sig          = 3;
	X.B_maf          = true;
	X.R_maf          = 0.3;
	X.S_heri         = "0.1";
	X.B_randPheno    = true;
	X.B_beta         = true;
	X.R_beta         = R_beta;
	X.F_kinship      = trioKinship;
	return X;
}

size_t countOf(const std::string& S_text, const std::string& S_what) {
	size_t N = 0;
	// The search goes on one character after each hit, so overlapping hits count as well: "aa" is
	// found twice in "aaa".
	for (size_t p = S_text.find(S_what); p != std::string::npos; p = S_text.find(S_what, p + 1)) N++;
	return N;
}
} // namespace

TEST_F(SimTest, NostopRedrawsThePhenotypeUntilEverySignificantVariantReachesTheEffect) {
	const double R_beta = 0.6;
	OPT.B_nostop        = 1;
	OPT.B_verbose       = 1;
	std::vector<double>              Ra_pheno[2];
	std::vector<std::vector<int8_t>> Xa_geno[2];
	for (int k = 0; k < 2; k++) {
		cTestPool X_pool;
		OPT.N_thread = k ? 4 : 1;
		if (k) {
			X_pool.start(4);
			ASSERT_GT(cWorker::getThreadCount(), 1);
		}
		X_set = hardEffectSettings(R_beta);
		// Both passes start from the same seed, so the redraws too must come out alike for the
		// final comparison at one and four threads to hold.
		srand(91);
		testing::internal::CaptureStderr();
		auto        X_io  = simulate();
		std::string S_log = testing::internal::GetCapturedStderr();
		X_pool.stop();
		// Several redraws, some of them after the first significant variant
		// had been accepted.
		EXPECT_GE(countOf(S_log, "Retry...."), 2u);
		const uint32_t N = X_io->N_sample;
		Ra_pheno[k].assign(X_io->Ra_pheno[0], X_io->Ra_pheno[0] + N);
		for (uint32_t i = 0; i < N; i++) Xa_geno[k].emplace_back(X_io->Na_data[i], X_io->Na_data[i] + X_io->N_variant);

		// The kept phenotype is a standard normal sample: distinct values,
		// mean and variance within their sampling error, and a
		// Kolmogorov-Smirnov distance below its 1% critical value.
		const std::vector<double>& y = Ra_pheno[k];
		std::set<double>           Rs_y(y.begin(), y.end());
		EXPECT_EQ(Rs_y.size(), N);
		double R_mean = 0, R_ss = 0;
		for (double R : y) R_mean += R / N;
		for (double R : y) R_ss += (R - R_mean) * (R - R_mean);
		// The mean of N standard normal values has a standard error of 1 / sqrt(N). For the 60
		// samples here the limit is about 0.45.
		EXPECT_LT(std::fabs(R_mean), 3.5 / std::sqrt((double)N));
		EXPECT_GT(R_ss / (N - 1), 0.3);
		EXPECT_LT(R_ss / (N - 1), 2.2);
		std::vector<double> Ra_sorted(y);
		std::sort(Ra_sorted.begin(), Ra_sorted.end());
		double R_ks = 0;
		for (uint32_t i = 0; i < N; i++) {
			double R_cdf = 0.5 * std::erfc(-Ra_sorted[i] / std::sqrt(2.0));
			// The empirical distribution jumps from i / N to (i + 1) / N at each sorted value, so
			// the largest distance can lie on either side of the jump and both are tested.
			R_ks         = std::max(R_ks, std::max(std::fabs(R_cdf - (double)i / N), std::fabs((i + 1.0) / N - R_cdf)));
		}
		EXPECT_LT(R_ks, 1.63 / std::sqrt((double)N));

		// Every significant variant reaches the effect against the phenotype
		// the dataset keeps, by an independent solve of the covariance.
		std::vector<double> Ra_kin, Ra_cov((size_t)N * N);
		trioKinship(X_io.get(), Ra_kin);
		// Same formula as in the test without redraws, here 0.1 - 2 * 0.36 * 0.21 = -0.0512. With
		// the 0.9 added the diagonal is 0.8488, and the matrix can still be solved.
		const double R_g = 0.1 - 2 * R_beta * R_beta * 0.3 * 0.7;
		for (size_t c = 0; c < Ra_cov.size(); c++) Ra_cov[c] = R_g * Ra_kin[c] + (c % (N + 1) == 0 ? 0.9 : 0.0);
		for (uint32_t v = 0; v < 3; v++) {
			std::vector<double> Ra_x(N);
			for (uint32_t i = 0; i < N; i++) Ra_x[i] = X_io->Na_data[i][v];
			double R_b = quadForm(Ra_cov, Ra_x, y) / quadForm(Ra_cov, Ra_x, Ra_x);
			EXPECT_GE(std::fabs(R_b), R_beta - 1e-9) << "variant " << v << " at " << OPT.N_thread << " thread(s)";
		}
		EXPECT_EQ(mendelErrors(*X_io), 0);
	}
	EXPECT_EQ(Ra_pheno[0], Ra_pheno[1]);
	EXPECT_EQ(Xa_geno[0], Xa_geno[1]);
}

}  // namespace TESSIR_TEST_FILE
