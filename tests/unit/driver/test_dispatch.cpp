// Dataset build, analysis dispatch, the shared analysis caches and the
// analysis base class.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/relatedness/corr.h"
#include "analyses/family/famstr.h"
#include "analyses/genetest/gstest.h"
#include "analyses/nullmodel/score.h"
#include "analyses/relatedness/ppp.h"
#include "dispatch.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "torvel.h"
#include "test_console.h"
#include "test_layer_settings.h"
#include "test_pool.h"
#include "utils/chromosome.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

// Destruction order of the objects a test hands to the dispatcher.
std::vector<std::string>& destroyed() {
	// The log outlives the single test, so SetUp empties it before each one.
	static std::vector<std::string> Sa_log;
	return Sa_log;
}

// A dataset filled by hand instead of from a file. Its destructor leaves a mark in the log, which
// lets a test see when, and whether, it was deleted.
class cHandIO : public cIO {
public:
	cHandIO() : cIO() {}
	~cHandIO() override { destroyed().push_back("dataset"); }
	const char* getType() const override { return "io.test"; }
	void        add(int32_t N_chr, uint32_t N_pos, const char* S_name) {
		VariantRecord X_vrt;
		X_vrt.N_chr  = N_chr;
		X_vrt.N_pos  = N_pos;
		X_vrt.S_name = dupText(S_name);
		Xa_vrt.push_back(X_vrt);
		// The count is kept in step with Xa_vrt by hand, since pushing a record does not change
		// it.
		N_variant++;
	}
};

// An analysis of kind A that counts its runs and logs its destruction.
template <class A>
class cNamed : public A {
public:
	// The name comes first so that the remaining arguments can be passed on as a pack to the
	// constructor of A. The structs below put the dataset first again.
	template <typename... T>
	cNamed(const char* S_name, T... X_args) : A(X_args...), S_name(S_name) {}
	// The entry is written before the destructor of A runs. It appears on deletion through a base
	// pointer only if the base destructor is virtual.
	~cNamed() override { destroyed().push_back(S_name); }
	// Replaces the real computation, so a test can see whether the dispatcher ran a cached object
	// without needing data for it.
	void run() override { N_runs++; }
	int  N_runs = 0;

private:
	std::string S_name;
};

struct cNamedAnalysis : cNamed<cAnalysis> {
	cNamedAnalysis(cIO* X_io, const char* S_name) : cNamed<cAnalysis>(S_name, X_io) {}
};
// A relatedness source without a matrix.
struct cRelatednessStub : cRelatednessSource {
	explicit cRelatednessStub(cIO* X_io) : cRelatednessSource(X_io) {}
	// Enough to fill the relatedness slot of the cache; a consumer that asked for the matrix would
	// get null.
	double** getCorr() override { return nullptr; }
};
struct cNamedCorr : cNamed<cRelatednessStub> {
	cNamedCorr(cIO* X_io, const char* S_name) : cNamed<cRelatednessStub>(S_name, X_io) {}
};
struct cNamedFamStr : cNamed<cFamStrAnalysis> {
	cNamedFamStr(cIO* X_io, const char* S_name) : cNamed<cFamStrAnalysis>(S_name, X_io) {}
};
struct cNamedPPP : cNamed<cPPPAnalysisV2> {
	// The family structure is passed as null, which the stub can afford because its run() never
	// uses it.
	cNamedPPP(cIO* X_io, const char* S_name) : cNamed<cPPPAnalysisV2>(S_name, X_io, nullptr, 1, false) {}
};

// Sets the option record and the matching OPT member together, as the tested code may look at
// either. The member takes the pointer held by the record rather than S_value.
void setStr(const char* S_name, char*& S_member, const char* S_value) {
	OPT.assign(S_name, S_value, true);
	S_member = OPT.getRecord(OPT.findOption(S_name)).X_value.S_val;
}
// The record and the member are both set here as well. Tests that concern the member alone write
// to it directly.
void setOn(const char* S_name, int32_t& B_member) {
	OPT.assign(S_name, "1", true);
	B_member = 1;
}
// Raises the flag without giving a value, for checks that ask only whether an option was given.
void markAssigned(const char* S_name) { OPT.getRecord(OPT.findOption(S_name)).B_assigned = true; }

std::string bedFixture(const char* S_name) { return std::string(testDataDir()) + "/bed/" + S_name; }

// "<dataset> <what> <count>" lines of the PLINK reference counts.
long plinkCount(const std::string& S_key) {
	std::ifstream X_in(bedFixture("expected.txt"));
	std::string   S_set, S_what;
	long          N_val;
	while (X_in >> S_set >> S_what >> N_val)
		if (S_set + " " + S_what == S_key) return N_val;
	// An absent key and an unreadable file both give -1, so callers have to check the count before
	// they rely on it.
	return -1;
}
// A last line without a newline still counts, and a file that cannot be opened counts as 0.
long lineCount(const std::string& S_path) {
	std::ifstream X_in(S_path);
	std::string   S_line;
	long          N = 0;
	while (std::getline(X_in, S_line)) N++;
	return N;
}

// Forgets the cached pointers without deleting the objects. Several tests put stack objects into
// the cache, so deleting here would be an error; heap objects have to be released by the test or
// by releaseCache.
void clearCache() {
	AnalysisCache& X = analysisCache();
	X = AnalysisCache();
}

class DispatchTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		// The reset comes before the settings below because it returns the options to their
		// starting state.
		OPT.resetForTesting();
		applySpecies(nullptr);
		S_dir    = makeTestFolder("tessir_dispatch");
		ASSERT_FALSE(S_dir.empty());
		S_prefix = S_dir + "/res";
		setStr("out", OPT.S_out, S_prefix.c_str());
		// The output prefix is held in two places, the options and the layer settings, and both
		// must point into the temporary folder.
		X_settings.outputPrefix(S_prefix);
		setStr("mispheno", OPT.S_mispheno, "-9");
		setStr("misgeno", OPT.S_misgeno, "0");
		clearCache();
		destroyed().clear();
	}
	void TearDown() override {
		// Cached pointers may refer to objects of the finished test body, so they are dropped
		// before the next test can see them.
		clearCache();
		OPT.resetForTesting();
		std::string S_cmd = "rm -rf '" + S_dir + "'";
		(void)!system(S_cmd.c_str());
	}
	// A BED dataset "<dir>/<name>" of two samples and one variant; the
	// second sample's genotype is missing when B_missing is set.
	std::string writeTinyBed(const char* S_name, bool B_missing) {
		// Returns the path without extension, the form in which --bed takes its three files.
		std::string S_base = S_dir + "/" + S_name;
		std::ofstream(S_base + ".fam") << "F1 A 0 0 1 2\nF2 B 0 0 2 1\n";
		std::ofstream(S_base + ".bim") << "1\trs1\t0\t100\tA\tG\n";
		// Variant-major; sample A homozygous (00), sample B missing (01) or homozygous.
		const char    Ca_bed[] = {0x6C, 0x1B, 0x01, (char)(B_missing ? 0x04 : 0x00)};
		// Two samples fit in the one byte that follows the three header bytes, two bits each from
		// the low end: 0x04 is 00 for A and 01 for B.
		std::ofstream(S_base + ".bed", std::ios::binary).write(Ca_bed, sizeof(Ca_bed));
		return S_base;
	}
	std::string         S_dir, S_prefix;
	cLayerSettingsScope X_settings;
};

// --- Dataset build -------------------------------------------------------------------

TEST_F(DispatchTest, InputOptionsAreTestedInTheirFixedOrder) {
	// The table fixes the order of choice: ped and lgen each win over bed, bed over tped, and tped
	// over dosage, whatever order the options are listed in.
	struct Case {
		std::vector<const char*> Sa_given;
		const char*              S_chosen;
		int32_t                  N_format;
	};
	const Case Xa_case[] = {
		{{}, nullptr, 0},
		{{"bed"}, "bed", cIO::FMT_BED},
		{{"ped", "bed"}, "ped", cIO::FMT_PED},
		{{"bed", "lgen"}, "lgen", cIO::FMT_LGEN},
		{{"dosage", "tped", "bed"}, "bed", cIO::FMT_BED},
		{{"dosage", "tped"}, "tped", cIO::FMT_TPED},
		{{"dosage"}, "dosage", cIO::FMT_DOSAGE},
	};
	for (const Case& X : Xa_case) {
		// Flags left from the previous case would take part in the choice, so all five are cleared
		// first.
		for (const char* S : {"ped", "lgen", "bed", "tped", "dosage"}) OPT.unassign(S);
		for (const char* S : X.Sa_given) markAssigned(S);
		// The -1 is no expected format, so a call that chose an option but left the format unset
		// would fail. When nothing is chosen, only the null result is checked.
		int32_t     N_format = -1;
		const char* S_chosen = selectInput(&N_format);
		if (!X.S_chosen) {
			EXPECT_EQ(S_chosen, nullptr);
			continue;
		}
		ASSERT_NE(S_chosen, nullptr) << X.S_chosen;
		EXPECT_STREQ(S_chosen, X.S_chosen);
		EXPECT_EQ(N_format, X.N_format) << X.S_chosen;
	}
}

TEST_F(DispatchTest, NoInputOptionBuildsNoDataset) {
	testing::internal::CaptureStderr();
	// Having no input is not an error at this point: the result is null and nothing is reported as
	// loaded.
	EXPECT_EQ(tsInitData(), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr().find("Data file loaded"), std::string::npos);
}

TEST_F(DispatchTest, BedDatasetReportsPlinkCounts) {
	// The expected sizes are taken from the fixture's own files: one line per sample in the .fam
	// and one per variant in the .bim.
	long N_sample = lineCount(bedFixture("dummy.fam")), N_variant = lineCount(bedFixture("dummy.bim"));
	long N_miss   = plinkCount("dummy missing_lmiss");
	// The note appears only when genotypes are missing, so the fixture must have some. This also
	// stops the test on the -1 of a missing reference count.
	ASSERT_GT(N_miss, 0);
	setStr("bed", OPT.S_bed, bedFixture("dummy").c_str());
	cConsoleScope X_console(stderr, false);
	testing::internal::CaptureStderr();
	cIO*        X_io  = tsInitData();
	std::string S_err = testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io, nullptr);
	EXPECT_EQ((long)X_io->N_sample, N_sample);
	EXPECT_EQ((long)X_io->N_variant, N_variant);
	EXPECT_EQ((long)X_io->N_missGeno, N_miss);
	std::string S_loaded =
		"] Data file loaded [" + std::to_string(N_sample) + " sample(s)/" + std::to_string(N_variant) + " variant(s)]";
	std::string S_note = "[NOTE] [" + std::to_string(N_miss) + "] genotypes are missing";
	ASSERT_NE(S_err.find(S_loaded), std::string::npos) << S_err;
	EXPECT_NE(S_err.find(S_note), std::string::npos) << S_err;
	EXPECT_LT(S_err.find(S_loaded), S_err.find(S_note));
	// Deletes the dataset too, after any cached analyses.
	releaseCache(X_io);
}

TEST_F(DispatchTest, CompleteGenotypesLogNoMissingNote) {
	setStr("bed", OPT.S_bed, writeTinyBed("full", false).c_str());
	testing::internal::CaptureStderr();
	cIO*        X_io  = tsInitData();
	std::string S_err = testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io, nullptr);
	EXPECT_NE(S_err.find("Data file loaded [2 sample(s)/1 variant(s)]"), std::string::npos) << S_err;
	EXPECT_EQ(S_err.find("genotypes are missing"), std::string::npos) << S_err;
	// The counter and the log must agree: no missing genotypes means no note, not a note with a
	// zero.
	EXPECT_EQ(X_io->N_missGeno, 0u);
	releaseCache(X_io);
}

TEST_F(DispatchTest, OneMissingGenotypeIsNoted) {
	// Two variants, so that the sample with the missing genotype still has a
	// call and is not dropped as a sample without genotypes.
	std::string S_base = S_dir + "/gap";
	std::ofstream(S_base + ".fam") << "F1 A 0 0 1 2\nF2 B 0 0 2 1\n";
	std::ofstream(S_base + ".bim") << "1\trs1\t0\t100\tA\tG\n1\trs2\t0\t200\tA\tG\n";
	// One byte per variant: B is missing in rs1 (0x04) and called in rs2 (0x00), which makes
	// exactly one missing genotype.
	const char Ca_bed[] = {0x6C, 0x1B, 0x01, 0x04, 0x00};
	std::ofstream(S_base + ".bed", std::ios::binary).write(Ca_bed, sizeof(Ca_bed));
	setStr("bed", OPT.S_bed, S_base.c_str());
	testing::internal::CaptureStderr();
	cIO*        X_io  = tsInitData();
	std::string S_err = testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io, nullptr);
	EXPECT_NE(S_err.find("[1] genotypes are missing"), std::string::npos) << S_err;
	releaseCache(X_io);
}

TEST_F(DispatchTest, FiltersThatRemoveEverySampleHaltAfterTheLoadedLine) {
	setStr("bed", OPT.S_bed, writeTinyBed("gone", false).c_str());
	// Sample A is coded male and B female, so the two filters together leave no sample. The loaded
	// line with 0 samples must still come before the halt.
	setOn("filmale", OPT.B_filmale);
	setOn("filfemale", OPT.B_filfemale);
	EXPECT_EXIT(tsInitData(), ::testing::ExitedWithCode(1),
	            "Data file loaded \\[0 sample\\(s\\)/1 variant\\(s\\)\\][^*]*\\*\\*\\* HALTED in \\[tsInitData\\]"
	            ".*ERROR CODE : NULL_SAMPLE.*No sample left to analysis in dataset");
}

// Each option writes its file, after the missingness lists and in the fixed order.
TEST_F(DispatchTest, DatasetListsAreWrittenInTheirFixedOrder) {
	setStr("bed", OPT.S_bed, writeTinyBed("lists", false).c_str());
	const struct {
		const char* S_option;
		// The member pointer lets one loop set the record and the member of each option.
		int32_t*    Bp_member;
		const char* S_file;
	} Xa_case[] = {{"makepheno", &OPT.B_makepheno, "pheno.mat"},     {"listfounder", &OPT.B_listfounder, "founder.lst"},
	               {"listsample", &OPT.B_listsample, "sample.lst"},  {"listvariant", &OPT.B_listvariant, "variant.lst"},
	               {"miss", &OPT.B_miss, "family.miss.lst"}};
	for (const auto& X : Xa_case) setOn(X.S_option, *X.Bp_member);
	cTestPool X_pool; // the variant missingness list reads the frequency records
	X_pool.start();
	testing::internal::CaptureStderr();
	cIO*        X_io  = tsInitData();
	std::string S_err = testing::internal::GetCapturedStderr();
	X_pool.stop();
	size_t      N_at  = 0;
	// The table is in the reverse of the writing order, so it is walked from its end: missingness,
	// variants, samples, founders, phenotypes. Each search starts where the last one matched, so a
	// file logged too early is not found.
	for (int i = 4; i >= 0; i--) {
		size_t N_pos = S_err.find("[" + S_prefix + "." + Xa_case[i].S_file + "]", N_at);
		ASSERT_NE(N_pos, std::string::npos) << Xa_case[i].S_option << "\n" << S_err;
		N_at = N_pos;
		EXPECT_EQ(access((S_prefix + "." + Xa_case[i].S_file).c_str(), F_OK), 0) << Xa_case[i].S_option;
	}
	// The search starts at the last list, so the loaded line has to follow all the files.
	EXPECT_NE(S_err.find("Data file loaded", N_at), std::string::npos);
	delete X_io;
}

// --- Analysis dispatch -----------------------------------------------------------------

TEST_F(DispatchTest, WithoutDatasetOnlyTheStopLineIsLogged) {
	testing::internal::CaptureStderr();
	// A null dataset is accepted: the call logs and returns before the family step.
	analysis(nullptr);
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("No dataset were found, stop analyses\n"), std::string::npos);
	EXPECT_EQ(S_err.find("founders found"), std::string::npos);
}

TEST_F(DispatchTest, DatasetRunBuildsTheMapLogsFoundersAndEmptiesTheFamilyCache) {
	cHandIO* X_io = new cHandIO;
	// The positions are added in descending order, while the map file expected below lists a[10]
	// before b[20]. The map is therefore sorted by position, not by input order.
	X_io->add(1, 20, "b");
	X_io->add(1, 10, "a");
	X_io->N_founder            = 3;
	OPT.B_verbose              = 1;
	X_settings.verbose(true);
	// The object is put in beforehand so that its deletion shows in the log. It must come from the
	// heap because the run deletes it.
	analysisCache().X_famStr   = new cNamedFamStr(X_io, "famstr");
	testing::internal::CaptureStderr();
	analysis(X_io);
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("3 founders found\n"), std::string::npos) << S_err;
	// A missing categorization line gives npos, the largest size_t, so this comparison fails then
	// too.
	EXPECT_LT(S_err.find("Variant categorization took"), S_err.find("3 founders found"));
	EXPECT_EQ(S_err.find("No dataset were found"), std::string::npos);
	std::ifstream X_map(S_prefix + ".variant.map.res");
	std::string   S_line;
	ASSERT_TRUE(std::getline(X_map, S_line));
	EXPECT_EQ(S_line, "1\ta[10]\tb[20]");
	EXPECT_EQ(analysisCache().X_famStr, nullptr);
	// The dataset is not in the log yet: the run ends the family structure but leaves the dataset
	// to its caller.
	EXPECT_EQ(destroyed(), std::vector<std::string>({"famstr"}));
	releaseCache(X_io);
}

// Each of the three options builds the score-test object on the cached
// relatedness after its own step line (the variant test's only under
// --scoretest).  The hand-made dataset has no sample to keep: a run asked
// for the fit that cannot make it has failed, so it halts naming the cause
// instead of ending as if the analysis had run.
TEST_F(DispatchTest, ScoreTestStepsHaltWithoutASampleToFit) {
	struct Case {
		const char* S_option;
		int32_t*    Bp_member;
		const char* S_step;
	};
	const Case Xa_case[] = {
		{"scoretest", &OPT.B_scoretest, "Performing score test\\.\\.\\."},
		{"heritability", &OPT.B_heritability, "Fitting the polygenic null model\\.\\.\\."},
		{"makeblup", &OPT.B_makeblup, "Fitting the polygenic null model\\.\\.\\."},
	};
	for (const Case& X : Xa_case) {
		cHandIO* X_io = new cHandIO;
		// With a relatedness object already cached, none has to be computed, and the run gets as
		// far as the score-test object.
		analysisCache().X_corr = new cNamedCorr(X_io, "corr");
		*X.Bp_member           = 1;
		markAssigned(X.S_option);
		// The halt happens in the child process. The dataset and the cached object of this process
		// are untouched by it and are released at the end of each round.
		EXPECT_EXIT(analysis(X_io), ::testing::ExitedWithCode(1),
		            std::string(X.S_step) + "\n(.|\n)*HALTED in \\[cTestScoreAnalysis\\](.|\n)*NULL_SAMPLE")
			<< X.S_option;
		*X.Bp_member = 0;
		// The switch and the flag are both taken back, otherwise the next case would run this step
		// as well.
		OPT.unassign(X.S_option);
		releaseCache(X_io);
	}
}

TEST_F(DispatchTest, GeneDefinitionsAreLoadedFilteredSummarisedAndReleased) {
	setStr("bed", OPT.S_bed, bedFixture("fam").c_str());
	testing::internal::CaptureStderr();
	cIO* X_io = tsInitData();
	testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io, nullptr);
	std::string S_genes = S_dir + "/genes.txt";
	// G2 has a single variant and falls below the permitted minimum of 2, while G1 with 3 and G3
	// with 2 stay.
	std::ofstream(S_genes) << "G1 rs1002 rs1003 rs1004\nG2 rs1013\nG3 rs1014 rs1015\n";
	setStr("set", OPT.S_set, S_genes.c_str());
	OPT.assign("genesize", "[2,10]", true);
	// The text is parsed by the option record, and the resulting range is then copied to the
	// member.
	OPT.X_genesize = OPT.getRecord(OPT.findOption("genesize")).X_value.X_range;
	setOn("genesummary", OPT.B_genesummary);
	testing::internal::CaptureStderr();
	analysis(X_io);
	std::string S_err = testing::internal::GetCapturedStderr();
	size_t N_loaded = S_err.find("lines retrieved from gene definition file");
	size_t N_gone   = S_err.find("Gene set `G2`(1 SNPs) excluded");
	size_t N_count  = S_err.find("2 gene set loaded (Permitted range 2~10)");
	size_t N_famStr = S_err.find("founders found");
	ASSERT_NE(N_count, std::string::npos) << S_err;
	EXPECT_LT(N_loaded, N_gone);
	EXPECT_LT(N_gone, N_count);
	EXPECT_LT(N_count, N_famStr);
	std::ifstream X_sum(S_prefix + ".summary.gene.lst");
	std::string   S_line, S_names;
	while (std::getline(X_sum, S_line)) S_names += S_line.substr(0, S_line.find('\t', S_line.find('\t') + 1)) + ";";
	// The loop keeps the first two tab-separated columns of each row, so the header becomes
	// "CHR\tNAME;". The excluded G2 has no row.
	EXPECT_EQ(S_names, "CHR\tNAME;1\tG1;22\tG3;");
	// The definitions belong to the dataset's analyses.
	EXPECT_EQ(analysisCache().X_setMgr, nullptr);
	releaseCache(X_io);
}

TEST_F(DispatchTest, NoGeneLeftAfterLoadingHalts) {
	// The only variant is monomorphic: it enters no gene.
	setStr("bed", OPT.S_bed, writeTinyBed("mono", false).c_str());
	testing::internal::CaptureStderr();
	// The dataset itself loads without a halt, so it is built outside the death test and only the
	// analysis runs in the child.
	cIO* X_io = tsInitData();
	testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io, nullptr);
	std::string S_genes = S_dir + "/genes.txt";
	std::ofstream(S_genes) << "G1 rs1\n";
	setStr("set", OPT.S_set, S_genes.c_str());
	EXPECT_EXIT(analysis(X_io), ::testing::ExitedWithCode(1),
	            "\\] 0 gene set loaded\n.*NULL_GENEDEF.*No gene definition left after matching with dataset");
	releaseCache(X_io);
}

TEST_F(DispatchTest, GeneSetMappingWithoutDefinitionsHalts) {
	cHandIO X_io;
	// The halt must name the missing --set option. No sets.txt is created, so a complaint about
	// that file would mean the options were checked too late.
	setStr("geneset", OPT.S_geneset, "sets.txt");
	EXPECT_EXIT(analysis(&X_io), ::testing::ExitedWithCode(1),
	            "HALTED in \\[cSetManagerAnalysis\\].*\\[--geneset\\] option needs the gene definitions of \\[--set\\]");
}

TEST_F(DispatchTest, FreqBlueIgnoresCaseAndOtherFrequencyModesPass) {
	cHandIO X_io;
	X_io.add(1, 1, "v");
	// The mixed case has to select the same mode as the lower-case word.
	setStr("freq", OPT.S_freq, "BlUe");
	// The estimate asks for the relatedness first: here a file that is not there.
	setStr("cor", OPT.S_cor, "absent.cor");
	EXPECT_EXIT(analysis(&X_io), ::testing::ExitedWithCode(1),
	            "founders found.*Failed to open \\[Sample relatedness matrix file\\] file \\[absent.cor\\]");
	OPT.unassign("cor");
	setStr("freq", OPT.S_freq, "founder");
	testing::internal::CaptureStderr();
	// This mode completes in the test process itself, with no relatedness asked for. The hand-made
	// dataset has no founders, hence the 0 in the line.
	analysis(&X_io);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("0 founders found"), std::string::npos);
}

TEST_F(DispatchTest, GeneLevelTestRequiresTheSetOption) {
	cHandIO X_io;
	for (int32_t* Bp : {&OPT.B_genetest, &OPT.B_skato}) {
		*Bp = 1;
		// The pattern starts with the founders line, so the missing option is reported after the
		// family step, for both switches.
		EXPECT_EXIT(analysis(&X_io), ::testing::ExitedWithCode(1),
		            "founders found.*NULL_ESSENTIALOPT.*Option \\[set\\] is essential");
		*Bp = 0;
	}
}

TEST_F(DispatchTest, PrevalenceRefusedForAContinuousFirstPhenotype) {
	cHandIO X_io;
	uint8_t Ba_cont[2] = {1, 0};
	X_io.N_pheno       = 2;
	// The dataset borrows this stack array. The pointer is set back to null at the end so that the
	// dataset's destructor does not meet it.
	X_io.Ba_contPheno  = Ba_cont;
	markAssigned("set");
	markAssigned("prevalence");
	EXPECT_EXIT(checkGeneTestOptions(&X_io), ::testing::ExitedWithCode(1),
	            "CANT_OPT_W_SOMESTATE.*\\[--prevalence\\] option is not allowed when \\[continuous phenotype: a "
	            "binary trait is read as case/control only when coded 2 \\(case\\) and 1 \\(control\\), 1 and 0 with "
	            "--1case, or as --cact gives\\]");
	Ba_cont[0] = 0; // a dichotomous first phenotype passes
	// Passing means that the call returns: a halt here would end the whole test program.
	checkGeneTestOptions(&X_io);
	OPT.unassign("prevalence");
	Ba_cont[0] = 1; // and so does a continuous one without --prevalence
	checkGeneTestOptions(&X_io);
	X_io.Ba_contPheno = nullptr;
}

TEST_F(DispatchTest, GeneTestReadsANullModelOnlyWhereItsPhenotypeNeedsOne) {
	cHandIO X_io;
	uint8_t Ba_cont[2] = {0, 0};
	X_io.N_pheno       = 1;
	X_io.Ba_contPheno  = Ba_cont;
	struct Case {
		std::vector<const char*> Sa_assigned; // string options given
		std::vector<int32_t*>    Bpa_on;      // switches on
		uint8_t                  B_cont;
		bool                     B_reads;
	};
	// Rows with --nolmm or --logistic need no model for a binary trait, even with SKAT-O. The same
	// switches with SKAT-O on a continuous trait do need one, which is why the phenotype kind is
	// part of the case.
	const Case Xa_case[] = {
		{{}, {}, 0, true},                                  // the model's residuals
		{{}, {}, 1, true},
		{{"prevalence"}, {}, 0, false},                     // prevalence-coded statuses
		{{}, {&OPT.B_logistic}, 0, false},                  // logistic fit instead
		{{}, {&OPT.B_nolmm}, 0, false},                     // the phenotype as it is
		{{"blup"}, {}, 1, false},                           // adjusted at load time
		{{}, {&OPT.B_nolmm, &OPT.B_skato}, 1, true},        // continuous SKAT-O takes the variances
		{{}, {&OPT.B_logistic, &OPT.B_skato}, 1, true},
		{{}, {&OPT.B_nolmm, &OPT.B_skato}, 0, false},
	};
	for (const Case& X : Xa_case) {
		for (const char* S : X.Sa_assigned) markAssigned(S);
		for (int32_t* Bp : X.Bpa_on) *Bp = 1;
		Ba_cont[0] = X.B_cont;
		// The message is the index of the case in the table, obtained from the addresses.
		EXPECT_EQ(geneTestReadsNullModel(&X_io), X.B_reads) << (&X - Xa_case);
		if (!X.B_reads) {
			// Where no model is read, the getter returns null without fitting. It is not called
			// for the other cases, because a fit without a family structure halts.
			EXPECT_EQ(geneTestNullModel(&X_io), nullptr);
		}
		for (const char* S : X.Sa_assigned) OPT.unassign(S);
		for (int32_t* Bp : X.Bpa_on) *Bp = 0;
	}
	// Two continuous phenotypes of the multi-phenotype test take the variances too.
	X_io.N_pheno = 2;
	// Both phenotypes are marked continuous; the test then adds one switch at a time, so each
	// answer differs from the one before by a single option.
	Ba_cont[0] = Ba_cont[1] = 1;
	OPT.B_mthom = 1;
	EXPECT_TRUE(geneTestReadsNullModel(&X_io));
	// Under --nolmm they take their least-squares residuals instead: no model,
	OPT.B_nolmm = 1;
	EXPECT_FALSE(geneTestReadsNullModel(&X_io));
	// nor for the program's own test, which takes them as binary.
	OPT.B_torvel = 1;
	EXPECT_FALSE(geneTestReadsNullModel(&X_io));
	// The switches are cleared because the two halts below must come from the plain
	// single-phenotype case.
	OPT.B_nolmm = OPT.B_mthom = OPT.B_torvel = 0;
	// A run that needs one and has none yet logs why and fits it on the
	// relatedness, which needs the family structure first: the BLUP in the
	// place of a prevalence for a binary trait, the residual of a
	// quantitative one.
	X_io.N_pheno = 1;
	Ba_cont[0]   = 0;
	EXPECT_EXIT(geneTestNullModel(&X_io), ::testing::ExitedWithCode(1),
	            "--prevalence is not given, BLUP will be calculated.*SYST_NULL_FAMSTRUCT");
	Ba_cont[0] = 1;
	EXPECT_EXIT(geneTestNullModel(&X_io), ::testing::ExitedWithCode(1),
	            "null model will be evaluated in order to perform gene-set test for continuous trait.*"
	            "SYST_NULL_FAMSTRUCT");
	X_io.Ba_contPheno = nullptr;
}

// --- Gene-size filter -------------------------------------------------------------------

typedef std::map<std::string, std::vector<int>> GeneMap;

GeneMap sampleGenes() {
	// The sizes 1, 2, 10 and 11 lie on and just outside both ends of the range [2,10]. Only the
	// number of entries matters, so C and D are left filled with zeros.
	return GeneMap{{"A", {1}}, {"B", {1, 2}}, {"C", std::vector<int>(10)}, {"D", std::vector<int>(11)}};
}

// The settings the analyses get: the program's defaults while an option is
// not given, the given values otherwise.
TEST_F(DispatchTest, AnalysisSettingsComeFromTheOptions) {
	GeneTestSettings X = geneTestSettings();
	EXPECT_FALSE(X.B_pedgene || X.B_skat || X.B_torvel || X.B_macThreshold || X.B_prevalence || X.B_ev);
	EXPECT_EQ(X.R_rareMaf, 0.01);
	EXPECT_EQ(X.R_geneMiss, 0.05);
	EXPECT_EQ(X.X_kbac.R_alpha, 0.05);
	EXPECT_EQ(X.S_kbacKernel, "hypergeometric");
	EXPECT_EQ(X.N_xDiv, 5u);
	EXPECT_EQ(X.R_xFemale, 0.5);
	EXPECT_TRUE(X.B_xFounderFreq);
	EXPECT_EQ(X.S_out, S_prefix);
	// Until --ev is given, its prefix falls back to the output prefix.
	EXPECT_EQ(X.S_evPrefix, S_prefix);
	EXPECT_EQ(X.N_maxAutoChr, 22);
	ScoreTestSettings X_score = scoreTestSettings();
	EXPECT_TRUE(X_score.X_model.X_fit.B_reml);
	EXPECT_EQ(X_score.X_model.X_fit.N_emCount, 5u);
	EXPECT_EQ(X_score.X_model.X_fit.R_aiThr, 1e-8);
	EXPECT_TRUE(X_score.X_model.S_est.empty());

	setOn("pedgene", OPT.B_pedgene);
	// The record and the member are set side by side, as setStr does for text options.
	OPT.assign("gsmacthr", "4", true), OPT.N_gsmacthr = 4;
	OPT.assign("raremaf", "0.05", true), OPT.R_raremaf = 0.05;
	OPT.assign("genemiss", "0.2", true), OPT.R_genemiss = 0.2;
	OPT.assign("torvelxndiv", "3", true), OPT.N_torvelxndiv = 3;
	// No member is set by hand here, so the 0.3 expected below has to arrive through the option
	// record.
	OPT.assign("torvelxd", "0.3", true);
	setStr("freq", OPT.S_freq, "all");
	setStr("ev", OPT.S_ev, "cache");
	setStr("prevalence", OPT.S_prevalence, "0.1,0.2");
	// The species changes the number of autosomes, from the 22 seen above to 38.
	applySpecies("dog");
	X = geneTestSettings();
	EXPECT_TRUE(X.B_pedgene);
	EXPECT_TRUE(X.B_macThreshold);
	EXPECT_EQ(X.N_macThreshold, 4);
	EXPECT_EQ(X.R_rareMaf, 0.05);
	EXPECT_EQ(X.R_geneMiss, 0.2);
	EXPECT_EQ(X.N_xDiv, 3u);
	EXPECT_EQ(X.R_xFemale, 0.3);
	EXPECT_FALSE(X.B_xFounderFreq);
	EXPECT_EQ(X.S_evPrefix, "cache");
	EXPECT_EQ(X.S_prevalence, "0.1,0.2");
	EXPECT_EQ(X.N_maxAutoChr, 38);

	setOn("ml", OPT.B_ml);
	// An explicit 0 has to be kept as a value and not taken for an option that was not given,
	// which would bring back the default of 5.
	OPT.assign("emcount", "0", true), OPT.N_emcount = 0;
	setStr("est", OPT.S_est, "fit.est");
	X_score = scoreTestSettings();
	EXPECT_FALSE(X_score.X_model.X_fit.B_reml);
	EXPECT_EQ(X_score.X_model.X_fit.N_emCount, 0u);
	EXPECT_EQ(X_score.X_model.S_est, "fit.est");
}

TEST_F(DispatchTest, GeneSizeFilterLogsExcludedGenesAndTheRange) {
	struct Case {
		const char* S_range; // null: --genesize not given
		const char* S_kept;
		const char* S_countLine;
		const char* S_excluded;
	};
	// Both bounds are inclusive: [2,10] keeps B with 2 entries and C with 10. A lower bound of 0
	// is not printed, so 0~2 appears as ~2 in the count line.
	const Case Xa_case[] = {
		{nullptr, "ABCD", "4 gene set loaded\n", ""},
		{"[2,10]", "BC", "2 gene set loaded (Permitted range 2~10)\n",
		 "Gene set `A`(1 SNPs) excluded\nGene set `D`(11 SNPs) excluded\n"},
		{">=2", "BCD", "3 gene set loaded (Permitted range 2~)\n", "Gene set `A`(1 SNPs) excluded\n"},
		{"<=10", "ABC", "3 gene set loaded (Permitted range ~10)\n", "Gene set `D`(11 SNPs) excluded\n"},
		{"0~2", "AB", "2 gene set loaded (Permitted range ~2)\n",
		 "Gene set `C`(10 SNPs) excluded\nGene set `D`(11 SNPs) excluded\n"},
	};
	for (const Case& X : Xa_case) {
		OPT.unassign("genesize");
		// Without this, the first case, which gives no range, and those after it could see an old
		// one.
		OPT.X_genesize = RangeValue{};
		if (X.S_range) {
			OPT.assign("genesize", X.S_range, true);
			OPT.X_genesize = OPT.getRecord(OPT.findOption("genesize")).X_value.X_range;
		}
		// The filter erases from the map it is given, so every case needs a fresh copy.
		GeneMap Xm_gene = sampleGenes();
		cTimer        X_timer;
		cConsoleScope X_console(stderr, false);
		testing::internal::CaptureStderr();
		filterGeneSize(Xm_gene, X_timer);
		std::string S_err = testing::internal::GetCapturedStderr();
		std::string S_kept;
		// A map is walked in key order, so the kept names join into a predictable string.
		for (const auto& X_gene : Xm_gene) S_kept += X_gene.first;
		EXPECT_EQ(S_kept, X.S_kept) << (X.S_range ? X.S_range : "none");
		// Excluded genes in name order, then the count line.
		std::string S_body;
		for (size_t N_at = 0, N_end; (N_end = S_err.find('\n', N_at)) != std::string::npos; N_at = N_end + 1) {
			std::string S_line = S_err.substr(N_at, N_end - N_at + 1);
			const std::string S_label = "[analysis] ";
			// The label is cut from the lines that carry it, so that the comparison holds whether
			// or not a line has one.
			S_body += S_line.compare(0, S_label.size(), S_label) == 0 ? S_line.substr(S_label.size()) : S_line;
		}
		// The last bracket pair is the time stamp of the count line. The text before its opening
		// bracket is the list of excluded genes, and the text after "] " is the count.
		size_t N_time = S_body.rfind("] ");
		ASSERT_NE(N_time, std::string::npos) << S_body;
		EXPECT_EQ(S_body.substr(0, S_body.rfind('[')), X.S_excluded) << S_body;
		EXPECT_EQ(S_body.substr(N_time + 2), X.S_countLine) << S_body;
	}
}

TEST_F(DispatchTest, NoGeneLeftHaltsWithNullGeneDef) {
	OPT.assign("genesize", "[100,200]", true);
	OPT.X_genesize  = OPT.getRecord(OPT.findOption("genesize")).X_value.X_range;
	// The largest gene has 11 entries, far below 100, so all four are left out and the message can
	// state their number.
	GeneMap Xm_gene = sampleGenes();
	cTimer  X_timer;
	// The halt names the option that left every gene out, and its range.
	EXPECT_EXIT(filterGeneSize(Xm_gene, X_timer), ::testing::ExitedWithCode(1),
	            "0 gene set loaded \\(Permitted range 100~200\\).*NULL_GENEDEF.*No gene definition left after matching "
	            "with dataset: --genesize left out every one of the \\[4\\] genes .*range \\[100~200\\]");
}

// --- Shared analysis objects ---------------------------------------------------------------

TEST_F(DispatchTest, PPPNeedsTheFamilyStructure) {
	cHandIO X_io;
	// The cache is empty here, and the getter does not build the missing family structure itself;
	// it halts.
	EXPECT_EXIT(getPPP(&X_io), ::testing::ExitedWithCode(1),
	            "HALTED in \\[getPPP\\].*SYST_NULL_FAMSTRUCT.*Family structure analysis required");
	// The empirical relatedness needs the PPP object first.
	EXPECT_EXIT(getCorrelation(&X_io), ::testing::ExitedWithCode(1), "SYST_NULL_FAMSTRUCT");
}

TEST_F(DispatchTest, CachedObjectsAreReturnedWithoutRebuilding) {
	cHandIO        X_io;
	cNamedFamStr   X_fam(&X_io, "famstr");
	cNamedPPP      X_ppp(&X_io, "ppp");
	cNamedCorr     X_corr(&X_io, "corr");
	// The objects live on the stack, declared after the dataset they refer to, so they are
	// destroyed before it. The cache holds only their addresses.
	analysisCache().X_famStr = &X_fam;
	analysisCache().X_ppp    = &X_ppp;
	analysisCache().X_corr   = &X_corr;
	setOn("ibs", OPT.B_ibs); // would conflict if a relatedness object were built
	EXPECT_EQ(getPPP(&X_io), &X_ppp);
	EXPECT_EQ(getCorrelation(&X_io), &X_corr);
	// A cached object counts as finished: fetching it must not run it a second time.
	EXPECT_EQ(X_ppp.N_runs + X_corr.N_runs, 0);
	clearCache();
}

TEST_F(DispatchTest, RelatednessFileRefusesConflictingOptions) {
	struct Case {
		const char* S_option;
		int32_t*    Bp_member;
		const char* S_msg;
	};
	const Case Xa_case[] = {
		{"founderonly", &OPT.B_founderonly, "--cor option cannot be used when --founderonly is assigned"},
		{"ibs", &OPT.B_ibs, "--cor option cannot be used when --ibs is assigned"},
		{"indep", &OPT.B_indep, "--cor option cannot be used when --indep is assigned"},
		{"ktau", &OPT.B_ktau, "--cor option cannot be used when --ktau is assigned"},
		{"empktau", &OPT.B_empktau, "--cor option cannot be used when --empktau is assigned"},
	};
	cHandIO X_io;
	// No such file is created. The refusal has to come from the option check, before an attempt to
	// open it.
	setStr("cor", OPT.S_cor, "related.cor");
	for (const Case& X : Xa_case) {
		*X.Bp_member = 1;
		EXPECT_EXIT(getCorrelation(&X_io), ::testing::ExitedWithCode(1),
		            std::string("HALTED in \\[getCorrelation\\].*") + X.S_msg)
			<< X.S_option;
		*X.Bp_member = 0;
	}
	// --founderonly is tested before the others.
	OPT.B_founderonly = OPT.B_empktau = 1;
	// Two conflicting switches are on, and the message names the one tested first.
	EXPECT_EXIT(getCorrelation(&X_io), ::testing::ExitedWithCode(1), "when --founderonly is assigned");
	// B_empktau stays on, so the next halt also shows that --ibs is reported ahead of --empktau.
	OPT.B_founderonly = 0;
	// --kinship is only logged before the --ibs refusal.
	OPT.B_kinship = OPT.B_ibs = 1;
	EXPECT_EXIT(getCorrelation(&X_io), ::testing::ExitedWithCode(1),
	            "input correlation will be considered as kinship coefficient.*when --ibs is assigned");
}

TEST_F(DispatchTest, KinshipRefusesEmpiricalRelatednessOptions) {
	cHandIO X_io;
	OPT.B_kinship = 1;
	// Only the assigned flag is raised and the member keeps its value, so this refusal depends on
	// the option having been given.
	markAssigned("ibs");
	EXPECT_EXIT(getCorrelation(&X_io), ::testing::ExitedWithCode(1),
	            "--ibs option cannot be used when --kinship is assigned");
	OPT.unassign("ibs");
	markAssigned("indep");
	EXPECT_EXIT(getCorrelation(&X_io), ::testing::ExitedWithCode(1),
	            "--indep option cannot be used when --kinship is assigned");
	OPT.unassign("indep");
	// Pedigree kinship alone needs no family structure: it is built, run and cached.
	testing::internal::CaptureStderr();
	cRelatednessSource* X_kin = getCorrelation(&X_io);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Kinship coefficient calculated"), std::string::npos);
	EXPECT_EQ(getCorrelation(&X_io), X_kin);
	// The kinship object was built by the getter and has no other owner in this test. The slot is
	// emptied as well, because a cached object would be returned before --hybrid is looked at.
	delete analysisCache().X_corr;
	analysisCache().X_corr = nullptr;
	// --hybrid needs the PPP object.
	OPT.B_kinship = 0;
	OPT.B_hybrid  = 1;
	EXPECT_EXIT(getCorrelation(&X_io), ::testing::ExitedWithCode(1), "SYST_NULL_FAMSTRUCT");
}

TEST_F(DispatchTest, ReleaseCacheDeletesCachedObjectsThenTheDataset) {
	cHandIO* X_io            = new cHandIO;
	analysisCache().X_famStr = new cNamedFamStr(X_io, "famstr");
	analysisCache().X_ppp    = new cNamedPPP(X_io, "ppp");
	analysisCache().X_corr   = new cNamedCorr(X_io, "corr");
	releaseCache(X_io);
	// The dataset comes last because the analyses hold a pointer to it.
	EXPECT_EQ(destroyed(), std::vector<std::string>({"famstr", "ppp", "corr", "dataset"}));
	EXPECT_EQ(analysisCache().X_famStr, nullptr);
	EXPECT_EQ(analysisCache().X_ppp, nullptr);
	EXPECT_EQ(analysisCache().X_corr, nullptr);
}

TEST_F(DispatchTest, ReleaseCacheWithoutDatasetDoesNothing) {
	cHandIO   X_io;
	cNamedPPP X_ppp(&X_io, "ppp");
	// The cached object is on the stack, so a release that ignored the null dataset would delete
	// memory that never came from new.
	analysisCache().X_ppp = &X_ppp;
	releaseCache(nullptr);
	EXPECT_EQ(analysisCache().X_ppp, &X_ppp);
	EXPECT_TRUE(destroyed().empty());
	clearCache();
}

// --- Analysis base class -----------------------------------------------------------------

TEST_F(DispatchTest, DeletingThroughTheBaseRunsTheDerivedDestructor) {
	// A null dataset is enough here, since only construction and destruction are tested.
	cAnalysis* X_any = new cNamedAnalysis(nullptr, "derived");
	delete X_any;
	EXPECT_EQ(destroyed(), std::vector<std::string>({"derived"}));
}

TEST_F(DispatchTest, DeclaredAnalysesKeepTheirDatasetAndRunChangesNothing) {
	cHandIO X_io;
	X_io.add(2, 5, "v");
	// All are held through the base pointer, so getIO, run and the destructor are reached through
	// the interface the dispatcher uses.
	std::vector<cAnalysis*> Xa_all = {
		new cWindowAnalysis(&X_io),   new cMdrAnalysis(&X_io),         new cBoostAnalysis(&X_io),
		new cLdAnalysis(&X_io),       new cLodAnalysis(&X_io),         new cFstAnalysis(&X_io),
		new cVariantAnalysis(&X_io),  new cGRMAnalysis(&X_io),         new cPcaAnalysisV2(&X_io),
		new cRegrAnalysis(&X_io),     new cPowerCalcAnalysis(&X_io),   new cPowerCalcAnalysisV2(&X_io),
		new cStudyAnalysis(&X_io),    new cQlsAnalysis(&X_io),         new cMFqlsAnalysis(&X_io),
		new cFamQlsAnalysis(&X_io),   new cFemmaAnalysis(&X_io),       new cQtestAnalysis(&X_io),
		new cGscaAnalysis(&X_io),     new cRvtdtAnalysis(&X_io),       new cMendelAnalysis(&X_io),
	};
	ASSERT_EQ(Xa_all.size(), 21u);
	for (cAnalysis* X : Xa_all) {
		EXPECT_EQ(X->getIO(), &X_io);
		X->run();
		delete X;
	}
	// The count and the position are those set before the runs, so none of the analyses altered
	// the dataset.
	EXPECT_EQ(X_io.N_variant, 1u);
	EXPECT_EQ(X_io.Xa_vrt[0].N_pos, 5u);
	EXPECT_TRUE(destroyed().empty()); // the dataset is not theirs to delete
}

} // namespace

}  // namespace TESSIR_TEST_FILE
