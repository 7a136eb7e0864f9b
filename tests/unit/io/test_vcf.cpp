// The VCF reader: the exports of plink1.9 and plink2 against the BED they
// came from, compressed forms, BCF refusal, the record and genotype filters
// against bcftools, the edge cases of calls and alleles, --fam matching and
// long lines.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "test_layer_settings.h"
#include "frame/common.h"
#include "frame/logic.h"
#include "io/vcf.h"
#include "io/vcf_filter.h"
#include "io/vcf_writer.h"
#include "test_plink_fixture.h"
#include "test_pool.h"
#include "test_tool_runner.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;
using ::testing::ExitedWithCode;

namespace {

std::string vcfFixture(const std::string& S_name) { return std::string(testDataDir()) + "/vcf/" + S_name; }

const std::string S_HEAD = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";

// Stores an expression in both places where the option lives: its record, filled by assign, and
// the OPT member X_member, copied from that record. The caller must pass the member that belongs
// to S_name, because nothing here ties the two together.
void setExpr(const char* S_name, LogicOperation& X_member, const char* S_value) {
	OPT.assign(S_name, S_value, true);
	X_member = OPT.getRecord(OPT.findOption(S_name)).X_value.X_expr;
}

// Each test starts from reset options and has its own temporary folder, with the output prefix set
// to "r" inside it. Reference tools also run in that folder, so a tool can open a file by the bare
// name under which write stored it.
class VcfTest : public ::testing::Test {
protected:
	// Also called by hand in tests that load two datasets: after resetForTesting the output prefix
	// has to be set again before the second load.
	void SetUp() override {
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("r").c_str());
		X_layers.outputPrefix(X_dir.path("r"));
	}
	void TearDown() override { OPT.resetForTesting(); }
	cLayerSettingsScope X_layers;

public:
	// Returns the full path so that the call can be nested in load or in an option setter. A
	// second write under the same name is meant to replace the first text.
	std::string write(const std::string& S_name, const std::string& S_text) {
		writeFile(X_dir.path(S_name), S_text);
		return X_dir.path(S_name);
	}
	// summon returns a raw pointer. The unique_ptr takes ownership at once, so a loader made
	// inside a larger expression lives until that expression ends and is then deleted.
	std::unique_ptr<cIO> load(const std::string& S_path) {
		return std::unique_ptr<cIO>(cIO::summon(cIO::FMT_VCF, S_path.c_str()));
	}
	// A VCF of the given sample names and data lines (tab-separated).
	std::unique_ptr<cIO> loadText(const std::string& S_samples, const std::string& S_lines) {
		// S_samples needs a tab before each name, as in "\ta\tb", because it continues the header
		// line, and S_lines must bring its own newlines. The file is d.vcf on each call; tests
		// that run a tool on the text or look for its path in a message rely on that name.
		return load(write("d.vcf", S_HEAD + S_samples + "\n" + S_lines));
	}
	// Must come before the load it is meant for, since it only writes the FAM text and sets the
	// option.
	void useFam(const std::string& S_text) { setStr("fam", OPT.S_fam, write("alt.fam", S_text).c_str()); }
	std::string dir() const { return X_dir.path(""); }

	cTempDir X_dir;
};

// Calls of variant v by sample row.
std::vector<int> column(const cIO& X_io, uint32_t v) {
	// Na_data is indexed by sample first, then variant. The values are copies of the second
	// allele, 0, 1 or 2, with -9 for missing.
	std::vector<int> Na;
	for (uint32_t s = 0; s < X_io.N_sample; s++) Na.push_back(X_io.Na_data[s][v]);
	return Na;
}
std::vector<std::string> variantNames(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (const VariantRecord& X : X_io.Xa_vrt) Sa.push_back(X.S_name);
	return Sa;
}
std::vector<std::string> alleles(const cIO& X_io) {
	std::vector<std::string> Sa;
	// An allele of zero is shown as '0', so a line with REF C and ALT "." gives "C0". The first
	// character is wrapped in a string because adding two chars would add their codes instead of
	// joining them.
	for (const VariantRecord& X : X_io.Xa_vrt) Sa.push_back(std::string(1, X.C_al1 ? X.C_al1 : '0') + (X.C_al2 ? X.C_al2 : '0'));
	return Sa;
}

// --- Reference exports of a BED ---------------------------------------------------------

struct FinalView {
	cLoadSummary             X_load;
	std::vector<std::string> Sa_alleles;
	std::vector<double>      Ra_maf;
	std::vector<int>         Na_sex;
};

// Brings a loaded dataset to its final state and copies out what is to be compared. The pool runs
// around both _finalize and getMAF and is stopped before the results are read. The view holds
// copies of the alleles, frequencies and sexes, so callers can drop the cIO and still compare.
FinalView finalView(cIO& X_io) {
	FinalView X;
	cTestPool X_pool;
	X_pool.start();
	X_io._finalize();
	MafRecord* Xa_maf = X_io.getMAF();
	X_pool.stop();
	X.X_load     = summarize(X_io);
	X.Sa_alleles = alleles(X_io);
	for (uint32_t v = 0; v < X_io.N_variant; v++) X.Ra_maf.push_back(Xa_maf[v].R_allMaf);
	for (auto* Xp : X_io.Xa_sample) X.Na_sex.push_back(Xp->N_sex);
	return X;
}

// Uses EXPECT throughout, so one run lists each part that differs. The frequencies are compared
// exactly, without a tolerance: equal calls must lead to equal doubles.
void expectSameDataset(const FinalView& X_vcf, const FinalView& X_bed) {
	EXPECT_EQ(X_vcf.X_load.Sa_iid, X_bed.X_load.Sa_iid);
	EXPECT_EQ(X_vcf.X_load.Sa_vrt, X_bed.X_load.Sa_vrt);
	EXPECT_EQ(X_vcf.Sa_alleles, X_bed.Sa_alleles);
	EXPECT_EQ(X_vcf.X_load.Xa_geno, X_bed.X_load.Xa_geno);
	EXPECT_EQ(X_vcf.X_load.N_missGeno, X_bed.X_load.N_missGeno);
	EXPECT_EQ(X_vcf.X_load.Na_vrtMiss, X_bed.X_load.Na_vrtMiss);
	EXPECT_EQ(X_vcf.X_load.Na_sampMiss, X_bed.X_load.Na_sampMiss);
	EXPECT_EQ(X_vcf.X_load.Ra_pheno, X_bed.X_load.Ra_pheno);
	EXPECT_EQ(X_vcf.X_load.N_founder, X_bed.X_load.N_founder);
	EXPECT_EQ(X_vcf.Na_sex, X_bed.Na_sex);
	EXPECT_EQ(X_vcf.Ra_maf, X_bed.Ra_maf);
}

struct ExportCase {
	const char* S_name;
	const char* S_tool;
	// The command refers to the shell variable B inside double quotes, so a fixture path with
	// spaces stays one argument.
	const char* S_cmd; // run in the temporary folder; writes x.vcf from the fixture BED at $B
};

class VcfExportTest : public VcfTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(VcfExportTest, LoadsAsTheBedItCameFrom) {
	const ExportCase& X_c = GetParam();
	// SKIP_WITHOUT cannot be used here: it joins its argument to a string literal at compile time,
	// and S_tool is a pointer known only at run time.
	if (!tooltest::haveTool(X_c.S_tool)) GTEST_SKIP() << X_c.S_tool << " is not installed";
	std::string S_base = vcfFixture("famvcf");
	// B is set as a command of its own, joined by &&. Written as a prefix of the tool's command it
	// would not yet be set when the shell expands "$B" in the arguments.
	ASSERT_TRUE(tooltest::runIn(dir(), "B='" + S_base + "' && " + X_c.S_cmd));
	FinalView X_bed;
	{
		std::unique_ptr<cIO> X_io(cIO::summon(cIO::FMT_BED, (S_base + ".bed").c_str()));
		X_bed = finalView(*X_io);
	}
	// Guards the comparison: without a missing call in the fixture, the checks of the missing
	// counts would hold trivially.
	ASSERT_GT(X_bed.X_load.N_missGeno, 0u);
	// The VCF load starts from reset options, and SetUp then restores the output prefix that the
	// reset may have cleared.
	OPT.resetForTesting();
	SetUp();
	// A VCF has no columns for family, sex or phenotype. The FAM of the same fixture supplies
	// them, and expectSameDataset compares sexes and phenotypes as well as calls.
	setStr("fam", OPT.S_fam, (S_base + ".fam").c_str());
	auto      X_io  = load(X_dir.path("x.vcf"));
	FinalView X_vcf = finalView(*X_io);
	expectSameDataset(X_vcf, X_bed);
}

// Both commands write the individual ID alone as the sample name, which is the form in which --fam
// matching looks samples up. The last argument turns S_name into the test's suffix, so the names
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tools, VcfExportTest,
    ::testing::Values(
        ExportCase{"Plink2HaploidMaleX", "plink2", "plink2 --bfile \"$B\" --export vcf id-paste=iid --out x"},
        ExportCase{"Plink19", "plink1.9", "plink1.9 --bfile \"$B\" --recode vcf-iid --out x"}),
    [](const ::testing::TestParamInfo<ExportCase>& X) { return std::string(X.param.S_name); });

// A VCF written from a dataset reads back, with the FAM file written beside
// it, to the same samples, calls, alleles and frequencies.
TEST_F(VcfTest, WrittenFileReadsBackToTheSameDataset) {
	std::string S_base = vcfFixture("famvcf");
	FinalView   X_bed;
	{
		std::unique_ptr<cIO> X_io(cIO::summon(cIO::FMT_BED, (S_base + ".bed").c_str()));
		X_bed = finalView(*X_io);
		// The exporter's messages are captured only to keep them out of the test output; nothing
		// checks them.
		testing::internal::CaptureStderr();
		// Has to run while X_io is alive, after finalView has finalized it. The output goes under
		// the prefix "r", which is why r.vcf and r.fam are read back below.
		exportVCF(X_io.get(), false);
		testing::internal::GetCapturedStderr();
	}
	ASSERT_GT(X_bed.X_load.N_missGeno, 0u);
	OPT.resetForTesting();
	SetUp();
	setStr("fam", OPT.S_fam, X_dir.path("r.fam").c_str());
	auto X_io = load(X_dir.path("r.vcf"));
	expectSameDataset(finalView(*X_io), X_bed);
}

// The same text plain, gzip- and bgzip-compressed loads to the same dataset.
TEST_F(VcfTest, CompressedFormsLoadIdentically) {
	SKIP_WITHOUT("bcftools");
	std::string S_plain = vcfFixture("filters.vcf");
	// Plain gzip comes from the test's own helper and the bgzip form from bcftools. Bgzip is a
	// chain of small gzip members, so a reader that stopped after the first member could pass the
	// first check and fail the second.
	writeGzip(X_dir.path("g.vcf.gz"), readFile(S_plain));
	ASSERT_TRUE(tooltest::runIn(dir(), "bcftools view -Oz -o b.vcf.gz '" + S_plain + "'"));
	cLoadSummary X_ref = summarize(*load(S_plain));
	// Pins the size of the reference, so that two loads which both came out empty could not count
	// as equal.
	EXPECT_EQ(X_ref.N_variant, 8u);
	EXPECT_TRUE(summarize(*load(X_dir.path("g.vcf.gz"))) == X_ref);
	EXPECT_TRUE(summarize(*load(X_dir.path("b.vcf.gz"))) == X_ref);
}

TEST_F(VcfTest, BcfIsRefused) {
	SKIP_WITHOUT("bcftools");
	std::string S_plain = vcfFixture("filters.vcf");
	// "b" is compressed BCF and "u" uncompressed BCF, so the refusal has to work with and without
	// a compression layer.
	for (const char* S_fmt : {"b", "u"}) {
		std::string S_out = std::string("x.") + S_fmt + ".bcf";
		ASSERT_TRUE(tooltest::runIn(dir(), std::string("bcftools view -O") + S_fmt + " -o " + S_out + " '" + S_plain + "'"));
		// The load runs in a child process that must end with exit code 1. The (.*\n)* parts let
		// the three message pieces stand on different lines while still fixing their order.
		EXPECT_EXIT(load(X_dir.path(S_out)), ExitedWithCode(1),
		            "identified as BCF version 2\\.2(.*\n)*.*SYST_NULL_IMPLEMENT(.*\n)*.*BCF retrieval");
	}
}

// --- Record and genotype filters against bcftools ---------------------------------------------

struct FilterPair {
	const char* S_ours;
	const char* S_bcftools;
};

// One condition written in both grammars. Square brackets group in the first: "[DP + 5] > 16"
// takes a DP of 12, since 17 > 16, but not a DP of 11, since 16 > 16 is false.
const FilterPair Xa_INFO_PAIRS[] = {
    {"DP > 10", "INFO/DP>10"},
    {"DP <= 10", "INFO/DP<=10"},
    {"MQ >= 35", "INFO/MQ>=35"},
    {"DP > 10 & MQ >= 35", "INFO/DP>10 && INFO/MQ>=35"},
    {"DP > 10 | MQ < 30", "INFO/DP>10 || INFO/MQ<30"},
    {"DP == 8 OR MQ == 25", "INFO/DP==8 || INFO/MQ==25"},
    {"[DP + 5] > 16", "INFO/DP+5>16"},
};

// Returns the ID column of the records bcftools keeps, in file order. S_args goes to the shell as
// it is, so callers quote the expression and the path. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
std::vector<std::string> bcftoolsIds(const std::string& S_dir, const std::string& S_args) {
	// The braces matter: runIn appends ">>tool.log 2>&1" to the command. Without them that
	// redirection would attach to cut and override "> ids.txt", leaving the file empty.
	EXPECT_TRUE(tooltest::runIn(S_dir, "{ bcftools view -H " + S_args + " | cut -f3 > ids.txt; }"));
	std::vector<std::string> Sa;
	for (auto& Sa_row : splitTable(readFile(S_dir + "/ids.txt"))) Sa.push_back(Sa_row[0]);
	return Sa;
}

TEST_F(VcfTest, InfoFilterSelectsWhatBcftoolsSelects) {
	SKIP_WITHOUT("bcftools");
	std::string S_vcf = vcfFixture("filters.vcf");
	for (const FilterPair& X_p : Xa_INFO_PAIRS) {
		for (bool B_inc : {true, false}) {
			SCOPED_TRACE(std::string(X_p.S_ours) + (B_inc ? " included" : " excluded"));
			// Clears the expression of the round before; otherwise an include and an exclude
			// condition would be active together.
			resetOptions();
			if (B_inc)
				setExpr("incvariant", OPT.X_incvariant, X_p.S_ours);
			else
				setExpr("filvariant", OPT.X_filvariant, X_p.S_ours);
			std::vector<std::string> Sa_tool =
			    bcftoolsIds(dir(), std::string(B_inc ? "-i '" : "-e '") + X_p.S_bcftools + "' '" + S_vcf + "'");
			EXPECT_EQ(variantNames(*load(S_vcf)), Sa_tool);
		}
	}
}

TEST_F(VcfTest, GenotypeFilterHidesWhatBcftoolsSetsMissing) {
	SKIP_WITHOUT("bcftools");
	// The masked file from bcftools is loaded without a filter and compared with the original
	// loaded under ours. With "-S ." bcftools keeps the record and blanks single calls: those that
	// meet the condition under -e, those that do not under -i.
	std::string      S_vcf   = vcfFixture("filters.vcf");
	// The bcftools side uses single & and | here. They judge both conditions on the same sample,
	// while && and || can be met by different samples of a record.
	const FilterPair Xa_pair[] = {{"GQ < 20", "FMT/GQ<20"}, {"GQ < 20 | DP < 5", "FMT/GQ<20 | FMT/DP<5"},
	                              {"DP >= 10 AND GQ > 25", "FMT/DP>=10 & FMT/GQ>25"}};
	for (const FilterPair& X_p : Xa_pair) {
		for (bool B_inc : {false, true}) {
			SCOPED_TRACE(std::string(X_p.S_ours) + (B_inc ? " included" : " excluded"));
			ASSERT_TRUE(tooltest::runIn(dir(), std::string("bcftools filter -S . ") + (B_inc ? "-i '" : "-e '") +
			                                       X_p.S_bcftools + "' -o masked.vcf '" + S_vcf + "'"));
			// masked.vcf must load with no genotype filter active, so that its missing calls are
			// only those in the file.
			resetOptions();
			cLoadSummary X_tool = summarize(*load(X_dir.path("masked.vcf")));
			if (B_inc)
				setExpr("incgeno", OPT.X_incgeno, X_p.S_ours);
			else
				setExpr("filgeno", OPT.X_filgeno, X_p.S_ours);
			cLoadSummary X_ours = summarize(*load(S_vcf));
			EXPECT_EQ(X_ours.Xa_geno, X_tool.Xa_geno);
			EXPECT_EQ(X_ours.N_missGeno, X_tool.N_missGeno);
			resetOptions();
			// Shows that the filter hid at least one call. If it matched nothing, the two
			// equalities above would say little.
			EXPECT_LT(summarize(*load(S_vcf)).N_missGeno, X_ours.N_missGeno);
		}
	}
}

TEST_F(VcfTest, InfoListFlagAndAbsentKeyAreMissing) {
	std::string S_vcf = vcfFixture("filters.vcf");
	// AF is a list on v7 and absent on v4, v5, v6, v8; DB has no value.
	setExpr("incvariant", OPT.X_incvariant, "AF < 1");
	EXPECT_EQ(variantNames(*load(S_vcf)), std::vector<std::string>({"v1", "v2"}));
	resetOptions();
	// The same missing value now works the other way: a condition that is not true excludes
	// nothing, so records without a usable AF stay. "DB == 0" is false for a flag as well, because
	// a key without a value does not count as 0.
	setExpr("filvariant", OPT.X_filvariant, "AF < 1 | DB == 0");
	EXPECT_EQ(variantNames(*load(S_vcf)), std::vector<std::string>({"v3", "v4", "v5", "v6", "v7", "v8"}));
	resetOptions();
	// An arithmetic expression yields a number, not a truth value, so the load halts instead of
	// treating nonzero as true.
	setExpr("filvariant", OPT.X_filvariant, "DP + 1");
	EXPECT_EXIT(load(S_vcf), ExitedWithCode(1), "Option --filvariant have non-logical statement!");
}

// Reader settings changed by F_change while it lives.
class ReaderSettingsScope {
public:
	// Saves the settings in force, lets F_change edit a copy and installs it. The settings are
	// shared by all readers, so the scope must be alive during the load, and nested scopes must
	// end in reverse order for the outer values to return.
	explicit ReaderSettingsScope(const std::function<void(VcfReaderSettings&)>& F_change)
		: X_saved(vcfReaderSettings()) {
		VcfReaderSettings X = X_saved;
		F_change(X);
		setVcfReaderSettings(X);
	}
	~ReaderSettingsScope() { setVcfReaderSettings(X_saved); }

private:
	VcfReaderSettings X_saved;
};

// Loads only records whose FILTER passes while it lives.
class PassOnlyScope : public ReaderSettingsScope {
public:
	PassOnlyScope() : ReaderSettingsScope([](VcfReaderSettings& X) { X.B_passOnly = true; }) {}
};

TEST_F(VcfTest, PassOnlyKeepsTheRecordsBcftoolsKeepsForPass) {
	SKIP_WITHOUT("bcftools");
	std::string              S_vcf   = vcfFixture("filters.vcf");
	std::vector<std::string> Sa_tool = bcftoolsIds(dir(), "-f PASS '" + S_vcf + "'");
	// q10 (v2, v7) and "." (v5) are not PASS.
	ASSERT_EQ(Sa_tool, std::vector<std::string>({"v1", "v3", "v4", "v6", "v8"}));
	// From here to the end of the test both loads see pass-only reading, including the one with
	// the INFO condition.
	PassOnlyScope X_pass;
	EXPECT_EQ(variantNames(*load(S_vcf)), Sa_tool);
	// With an INFO condition the two selections meet.
	setExpr("incvariant", OPT.X_incvariant, "DP > 10");
	EXPECT_EQ(variantNames(*load(S_vcf)), bcftoolsIds(dir(), "-f PASS -i 'INFO/DP>10' '" + S_vcf + "'"));
}

TEST_F(VcfTest, PassOnlyComparesTheWholeFilterWithoutLetterCase) {
	const std::string S_lines = "1\t10\tr1\tA\tG\t.\tpass\t.\tGT\t0/1\t1/1\n"
	                            "1\t20\tr2\tA\tG\t.\tPASS;q10\t.\tGT\t1/1\t1/1\n"
	                            "1\t30\tr3\tA\tG\t.\t.\t.\tGT\t1/1\t1/1\n"
	                            "1\t40\tr4\tA\tG\t.\tq10\t.\tGT\t1/1\t1/1\n"
	                            "1\t50\tr5\tA\tG\t.\tPass\t.\tGT\t0/0\t./.\n";
	// Loaded once without the scope: all five lines are readable, so the drop to two below comes
	// from the FILTER column alone.
	EXPECT_EQ(variantNames(*loadText("\ta\tb", S_lines)).size(), 5u);
	PassOnlyScope X_pass;
	auto          X_io = loadText("\ta\tb", S_lines);
	EXPECT_EQ(variantNames(*X_io), std::vector<std::string>({"r1", "r5"}));
	// The kept lines' calls, not those of the dropped lines between them.
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 2}));
	// The dropped lines hold 1/1 for both samples, so calls taken from one of them would show as
	// {2, 2} in either column.
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({0, -9}));
	EXPECT_EQ(X_io->N_missGeno, 1u);
}

TEST(VcfFilterValues, QualRangesAndMissingQual) {
	// A missing QUAL lies in no range. It therefore escapes an exclusion range but fails an
	// inclusion range, as the two "." cases with a range show.
	RangeValue X_fil{true, true, 10.0, 30.0}, X_inc{true, true, 20.0, 60.0};
	struct {
		const char*       S_qual;
		const RangeValue* Xp_fil;
		const RangeValue* Xp_inc;
		bool              B_out;
	} Xa_case[] = {{"20", &X_fil, nullptr, true}, {"40", &X_fil, nullptr, false}, {".", &X_fil, nullptr, false},
	               {"10", nullptr, &X_inc, true}, {"40", nullptr, &X_inc, false}, {".", nullptr, &X_inc, true},
	               {"5", nullptr, nullptr, false}, {".", nullptr, nullptr, false}};
	for (auto& X : Xa_case) {
		// Starts as true so that the check below proves the call clears it, even when no range is
		// given. The case after the loop starts from false to prove that bad text sets it.
		bool B_bad = true;
		EXPECT_EQ(qualFiltered(X.S_qual, X.Xp_fil, X.Xp_inc, B_bad), X.B_out) << X.S_qual;
		EXPECT_FALSE(B_bad);
	}
	bool B_bad = false;
	qualFiltered("high", &X_fil, nullptr, B_bad);
	EXPECT_TRUE(B_bad);
}

TEST(VcfFilterValues, MissingValuesCountAsFalse) {
	struct {
		const char*  S_expr;
		const char*  S_info;
		eFilterTruth N_truth;
	} Xa_case[] = {
	    {"DP > 5", "DP=10", FILTER_TRUE},           {"DP > 5", "MQ=3", FILTER_FALSE},
	    {"DP > 5", "DP", FILTER_FALSE},             {"DP > 5", "DP=.", FILTER_FALSE},
	    {"DP <= 5", "DP=1,2", FILTER_FALSE},        {"DP > 5 | MQ > 1", "MQ=3", FILTER_TRUE},
	    {"DP > 5 & MQ > 1", "MQ=3", FILTER_FALSE}, {"DP > 5", "DP=1;DP=10", FILTER_FALSE},
	    {"T == snp", "T=snp", FILTER_TRUE},         {"DP * 2", "DP=3", FILTER_NOT_LOGICAL},
	    {"DP != 12", "MQ=3", FILTER_FALSE},         {"DP != 12", "DP=11", FILTER_TRUE},
	};
	for (auto& X : Xa_case) {
		LogicOperation X_expr{};
		parse(&X_expr, X.S_expr);
		// Values are bound to a clone, so the parsed expression stays unbound and could serve the
		// next record. The clone is on the heap and is deleted whole; X_expr is a local whose
		// contents are only cleared.
		LogicOperation* X_copy = LogicOperation::clone(&X_expr);
		bindInfoEntries(X_copy, X.S_info);
		EXPECT_EQ(filterTruth(X_copy), X.N_truth) << X.S_expr << " with " << X.S_info;
		deleteOperation(X_copy);
		clearOperation(X_expr);
	}
}

// --- Calls, alleles and lines -------------------------------------------------------------------

TEST_F(VcfTest, CallsOfOneAltAllele) {
	auto X_io = loadText("\ta\tb\tc\td", "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/1\t1|1\t./.\t0/.\n");
	// The half call 0/. is missing as a whole; its known allele is not counted. With ./. that
	// makes two missing calls on the variant, of which sample c accounts for one.
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 2, -9, -9}));
	EXPECT_EQ(X_io->N_missGeno, 2u);
	EXPECT_EQ(X_io->Xa_vrt[0].N_missGeno, 2u);
	EXPECT_EQ(X_io->Xm_sample.at("c").N_missGeno, 1u);
	EXPECT_EQ(X_io->Xm_sample.at("c").B_fullGenoSample, -1);
	// No FAM is given, so all four samples count as founders.
	EXPECT_EQ(X_io->N_founder, 4u);
	EXPECT_STREQ(X_io->getType(), "io.vcf");
}

TEST_F(VcfTest, TwoAltAllelesAndAltEqualToRef) {
	::testing::internal::CaptureStderr();
	X_layers.verbose(true);
	auto X_io = loadText("\ta\tb\tc",
	                     "1\t10\tr1\tA\tG,T\t.\t.\t.\tGT\t1/2\t2/2\t1/1\n"
	                     "1\t20\tr2\tA\tG,T\t.\t.\t.\tGT\t1/2\t0/1\t1/1\n"
	                     "1\t30\tr3\tA\tA,G\t.\t.\t.\tGT\t1/2\t0/2\t1/1\n"
	                     "2\t1500\t.\tC\t.\t.\t.\t.\tGT\t0/0\t./.\t./.\n");
	std::string S_err = ::testing::internal::GetCapturedStderr();
	// Without a call of the REF allele, the two ALT alleles become the pair: on r1 the codes count
	// T, so 1/2, 2/2 and 1/1 read as 1, 2 and 0. On r2 the pair G and T is set by the first call,
	// and the A of 0/1 is a third allele.
	EXPECT_EQ(alleles(*X_io), std::vector<std::string>({"GT", "GT", "AG", "C0"}));
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 2, 0}));
	EXPECT_EQ(X_io->Na_vrtFilter, std::vector<uint8_t>({0, 17, 0, 0}));
	// The tri-allelic variant is marked and counted but keeps its place at this stage, so the
	// later variants keep their indexes.
	EXPECT_EQ(X_io->N_vrtRemove, 1u);
	// The rest of the tri-allelic line's cells are missing, not left unset.
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({1, -9, -9}));
	// Allele 1 is the same letter as REF here, so 1/2 and 0/2 are both A/G and read as 1, while
	// 1/1 is A/A and reads as 0.
	EXPECT_EQ(column(*X_io, 2), std::vector<int>({1, 1, 0}));
	EXPECT_EQ(variantNames(*X_io)[3], "2:1500");
	EXPECT_NE(S_err.find("ALT allele [A] is duplicated with REF allele [A]"), std::string::npos);
	EXPECT_NE(S_err.find("Variant [r2] (chr 1, pos 20) is tri-allelic!"), std::string::npos);
}

// plink2 makes a call of more than two alleles missing, and one with a
// separator after its second allele: read against plink2's own export of
// the same file.
TEST_F(VcfTest, CallsOfMoreThanTwoAllelesAreMissingAsPlink2ReadsThem) {
	const std::string S_lines = "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/1/1\t0/0/0\t1/1/1\t0/1/\t0/1\t1|1|1\n"
	                            "1\t20\tr2\tA\tG\t.\t.\t.\tGT\t0|1\t1/1\t0/0/1\t./.\t0/0\t1/1|\n"
	                            "1\t30\tr3\tC\tT,G\t.\t.\t.\tGT\t1/2\t1/2/0\t2/2\t1/1\t2/1\t1/2/\n";
	::testing::internal::CaptureStderr();
	auto        X_io  = loadText("\ta\tb\tc\td\te\tf", S_lines);
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({-9, -9, -9, -9, 1, -9}));
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({1, 2, -9, -9, 0, -9}));
	// Two ALT alleles: the 0 of "1/2/0" is not read, so the line stays biallelic.
	EXPECT_EQ(column(*X_io, 2), std::vector<int>({1, -9, 2, 0, 1, -9}));
	EXPECT_EQ(X_io->Na_vrtFilter, std::vector<uint8_t>({0, 0, 0}));
	// Ten calls are missing, five, three and two on the three lines, but the message counts nine:
	// the ./. on r2 is missing without being too long.
	EXPECT_EQ(X_io->N_missGeno, 10u);
	EXPECT_NE(S_err.find("[9] calls of more than two alleles (or with a separator after the second) are missing"),
	          std::string::npos)
	    << S_err;
	// The skip comes after the reader's own checks, so those run even where plink2 is not
	// installed. d.vcf is the file that loadText wrote above.
	SKIP_WITHOUT("plink2");
	ASSERT_TRUE(tooltest::runIn(dir(), "plink2 --threads 1 --memory 640 --vcf d.vcf --export vcf id-paste=iid --out p2"))
	    << readFile(X_dir.path("tool.log"));
	auto X_tool = load(X_dir.path("p2.vcf"));
	for (uint32_t v = 0; v < 3; v++) EXPECT_EQ(column(*X_io, v), column(*X_tool, v)) << "variant " << v;
}

// Phased and unphased calls hidden by the reader's two switches; haploid
// calls are neither.
TEST_F(VcfTest, SwitchesHidePhasedOrUnphasedCalls) {
	const std::string S_lines = "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0|1\t0/1\t1|1\t1/1\t./.\t.|.\n"
	                            "Y\t20\ty1\tA\tG\t.\t.\t.\tGT\t1\t0\t.\t1\t0\t1\n"
	                            "1\t30\tr2\tA\tG\t.\t.\t.\tGT\t1/0\t0|0\t0/0\t1|0\t0/1\t1|1\n";
	// With no switch, three calls are missing: two on r1 and the "." on y1. Hiding phased calls
	// adds 0|1 and 1|1 on r1 and three on r2, giving 8. Hiding both kinds leaves only the five
	// haploid calls of y1, giving 13 missing.
	const struct {
		bool             B_phased, B_unphased;
		std::vector<int> Na_r1, Na_r2;
		uint32_t         N_miss;
	} Xa_case[] = {
	    {false, false, {1, 1, 2, 2, -9, -9}, {1, 0, 0, 1, 1, 2}, 3},
	    {true, false, {-9, 1, -9, 2, -9, -9}, {1, -9, 0, -9, 1, -9}, 8},
	    {false, true, {1, -9, 2, -9, -9, -9}, {-9, 0, -9, 1, -9, 2}, 8},
	    {true, true, {-9, -9, -9, -9, -9, -9}, {-9, -9, -9, -9, -9, -9}, 13},
	};
	for (const auto& X_c : Xa_case) {
		SCOPED_TRACE(std::string("phased hidden ") + (X_c.B_phased ? "yes" : "no") + ", unphased hidden " +
		             (X_c.B_unphased ? "yes" : "no"));
		ReaderSettingsScope X_scope([&](VcfReaderSettings& X) {
			X.B_hidePhased   = X_c.B_phased;
			X.B_hideUnphased = X_c.B_unphased;
		});
		auto X_io = loadText("\ta\tb\tc\td\te\tf", S_lines);
		EXPECT_EQ(column(*X_io, 0), X_c.Na_r1);
		// The same in all four cases. A haploid 1 is stored as 2, like a homozygous call.
		EXPECT_EQ(column(*X_io, 1), std::vector<int>({2, 0, -9, 2, 0, 2}));
		EXPECT_EQ(column(*X_io, 2), X_c.Na_r2);
		EXPECT_EQ(X_io->N_missGeno, X_c.N_miss);
	}
}

// Contigs named after a chromosome with trailing text are unplaced, counted
// in one NOTE; whole chromosome names stay placed, "0" is unplaced silently.
TEST_F(VcfTest, ContigsWithTrailingTextAreUnplaced) {
	const char* const Sa_chr[] = {"chr1_gl000191_random", "chr6_cox_hap2", "17_ctg5_hap1", "chr1", "1", "X", "chrX", "0",
	                              "chr17"};
	std::string S_lines;
	for (size_t i = 0; i < sizeof(Sa_chr) / sizeof(Sa_chr[0]); i++)
		S_lines += std::string(Sa_chr[i]) + "\t" + std::to_string(100 + i) + "\t.\tA\tG\t.\t.\t.\tGT\t0/1\n";
	::testing::internal::CaptureStderr();
	auto        X_io  = loadText("\ta", S_lines);
	std::string S_err = ::testing::internal::GetCapturedStderr();
	std::vector<int> Na_chr;
	for (const VariantRecord& X : X_io->Xa_vrt) Na_chr.push_back(X.N_chr);
	// Unplaced contigs get -1, and X is 23 with or without the "chr" prefix. "0" gets -1 too but
	// is left out of the NOTE, which is why the count is 3 and not 4.
	EXPECT_EQ(Na_chr, std::vector<int>({-1, -1, -1, 1, 1, 23, 23, -1, 17}));
	// A record without an ID is named from the contig text of the file and the position, so an
	// unplaced one does not become "-1:102".
	EXPECT_EQ(variantNames(*X_io)[2], "17_ctg5_hap1:102");
	EXPECT_NE(S_err.find("[3] variants in [" + X_dir.path("d.vcf") +
	                     "] lie on contigs that name no chromosome of the species (first [chr1_gl000191_random])"),
	          std::string::npos)
	    << S_err;
}

TEST_F(VcfTest, HaploidCallsOnSexAndMitochondrialChromosomes) {
	useFam("f m 0 0 1 -9\nf w 0 0 2 -9\n");
	::testing::internal::CaptureStderr();
	auto X_io = loadText("\tm\tw",
	                     "X\t10\tx1\tA\tG\t.\t.\t.\tGT\t1\t0\n"
	                     "Y\t10\ty1\tA\tG\t.\t.\t.\tGT\t1\t.\n"
	                     "MT\t10\tm1\tA\tG\t.\t.\t.\tGT\t0\t1\n"
	                     "1\t10\ta1\tA\tG\t.\t.\t.\tGT\t.\t0/1\n");
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({2, 0}));
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({2, -9}));
	EXPECT_EQ(column(*X_io, 2), std::vector<int>({0, 2}));
	// A lone "." on an autosome is a missing call and does not halt, unlike a haploid call that
	// names an allele.
	EXPECT_EQ(column(*X_io, 3), std::vector<int>({-9, 1}));
	// Only w's call on X is counted: m is male in the FAM, and the haploid calls on Y and MT do
	// not enter this count. The call is still stored, as 0.
	EXPECT_NE(S_err.find("[1] haploid calls on chromosome X belong to samples not known as male"), std::string::npos);
}

TEST_F(VcfTest, LineWithoutFormatAndHeaderWithoutSamples) {
	auto X_io = loadText("\ta\tb", "1\t10\tr1\tA\tG\t.\t.\t.\n1\t20\tr2\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n");
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({-9, -9}));
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({1, 2}));
	EXPECT_EQ(X_io->N_missGeno, 2u);
	// A header of the eight fixed columns gives a dataset with variants and no samples. "#CHrom"
	// is accepted as the header, and the meta line is kept without its leading "##".
	std::string S_bare = "##x=1\n#CHrom\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n1\t10\tr1\tA\tG\t.\t.\t.\n";
	auto        X_bare = load(write("bare.vcf", S_bare));
	EXPECT_EQ(X_bare->N_sample, 0u);
	EXPECT_EQ(X_bare->N_variant, 1u);
	EXPECT_EQ(static_cast<cVcfIO*>(X_bare.get())->Sa_meta, std::vector<std::string>({"x=1"}));
}

TEST_F(VcfTest, IndelsUnderIndelAndTheirFilter) {
	std::string S_lines = "1\t10\tr1\tAT\tA\t.\t.\t.\tGT\t0/1\n1\t20\tr2\tC\tG\t.\t.\t.\tGT\t1/1\n";
	EXPECT_EQ(variantNames(*loadText("\ta", S_lines)), std::vector<std::string>({"r2"}));
	// The option's record and its OPT member are both set by hand, as setExpr does for
	// expressions.
	OPT.assign("indel", "1", true);
	OPT.B_indel = 1;
	auto X_io   = loadText("\ta", S_lines);
	ASSERT_EQ(X_io->N_variant, 2u);
	// Alleles longer than one letter cannot fit the single-character fields, so under indel they
	// are read from the string fields, with REF first.
	EXPECT_STREQ(X_io->Xa_vrt[0].S_al1, "AT");
	EXPECT_STREQ(X_io->Xa_vrt[0].S_al2, "A");
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1}));
}

// --indelonly keeps deletions and insertions, never an SNV or an MNP.
TEST_F(VcfTest, IndelOnlyLeavesOutSnvsAndMnps) {
	std::string S_lines = "1\t10\tdel\tAT\tA\t.\t.\t.\tGT\t0/1\n1\t20\tsnv\tC\tG\t.\t.\t.\tGT\t1/1\n"
	                      "1\t30\tins\tC\tCGG\t.\t.\t.\tGT\t0/1\n1\t40\tmnp\tGT\tAC\t.\t.\t.\tGT\t0/1\n";
	OPT.assign("indel", "1", true);
	OPT.B_indel     = 1;
	OPT.B_indelonly = 1;
	// Length decides: 2 to 1 and 1 to 3 are kept, while 1 to 1 and 2 to 2 are not. An MNP changes
	// several bases but not the length.
	EXPECT_EQ(variantNames(*loadText("\ta", S_lines)), std::vector<std::string>({"del", "ins"}));
	// Switched off first so that only one of the two restrictions is active. The MNP is left out
	// here as well, although indel is still on.
	OPT.B_indelonly = 0;
	OPT.B_snvonly   = 1;
	EXPECT_EQ(variantNames(*loadText("\ta", S_lines)), std::vector<std::string>({"snv"}));
}

// A filtered line is passed over before its alleles are translated.
TEST_F(VcfTest, FilteredSymbolicLineUnderAcgt) {
	setStr("acgt", OPT.S_acgt, "ACGT");
	auto X_io = loadText("\ta", "1\t10\tr1\tA\t<DEL>\t.\t.\t.\tGT\t0/1\n1\t20\tr2\tA\tG\t.\t.\t.\tGT\t1/1\n"
	                            "1\t30\tr3\tA\tG,*,T\t.\t.\t.\tGT\t1/1\n");
	// Neither <DEL> on r1 nor the * on r3 reaches the ACGT translation, since both lines are
	// filtered first; otherwise this load would halt like the next one.
	EXPECT_EQ(variantNames(*X_io), std::vector<std::string>({"r2"}));
	// A kept line with such an allele still halts.
	EXPECT_EXIT(loadText("\ta", "1\t10\tr1\tA\t*\t.\t.\t.\tGT\t0/1\n"), ExitedWithCode(1),
	            "Character \\[\\*\\] in variant \\[r1\\] is not in --acgt");
}

// Halts, each naming what is wrong.
struct VcfHalt {
	const char* S_name;
	std::string S_text;
	const char* S_regex;
};
class VcfHaltTest : public VcfTest, public ::testing::WithParamInterface<VcfHalt> {};

TEST_P(VcfHaltTest, Halts) {
	// The file is written inside the child process as h.vcf, the name the patterns look for. The
	// parent's options stay as they were.
	EXPECT_EXIT(load(write("h.vcf", GetParam().S_text)), ExitedWithCode(1), GetParam().S_regex);
}

// Built from S_HEAD, so it has to stay below it: variables of one source file are initialized in
// the order of their definitions.
const std::string S_H1 = S_HEAD + "\ta\tb\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, VcfHaltTest,
    ::testing::Values(
        VcfHalt{"AlleleBeyondAlt", S_H1 + "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n1\t20\tr2\tA\tG\t.\t.\t.\tGT\t0/0\t0/2\n",
                "Too large allele value \\[2\\] in the call of sample \\[2\\] on variant \\[r2\\] at line \\[4\\] of VCF "
                "file \\[.*h\\.vcf\\], which has \\[2\\] alleles"},
        // Two tabs in a row would shift the later fields into other columns.
        VcfHalt{"EmptyInfoField", S_H1 + "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n1\t20\tr2\tA\tG\t.\t.\t\tGT\t0/0\t0/1\n",
                "Line \\[4\\] of VCF file \\[.*h\\.vcf\\] has an empty field \\[8\\] \\(INFO\\): two tabs in a row"},
        VcfHalt{"EmptySampleField", S_H1 + "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/0\t\t0/1\n",
                "Line \\[3\\] of VCF file \\[.*h\\.vcf\\] has an empty field \\[11\\] \\(sample 2\\): two tabs in a row"},
        VcfHalt{"LeadingTab", S_H1 + "\t1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n",
                "Line \\[3\\] of VCF file \\[.*h\\.vcf\\] has an empty field \\[1\\] \\(#CHROM\\)"},
        VcfHalt{"HaploidOnAutosome", S_H1 + "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t1\t0/0\n",
                "Variant \\[r1\\] \\(chr 1, pos 10\\) is non-haploid but contains haploid genotype!"},
        VcfHalt{"LowerCaseHeaderIsMeta", "##a\n#chrom\tPOS\n", "INVL_VCFMETA(.*\n)*.*Does not begin with double sharp"},
        VcfHalt{"NoSharp", "x\n", "Does not begin with sharp\\(#\\)"},
        VcfHalt{"WrongFifthColumn", "#CHROM\tPOS\tID\tREF\tALTS\tQUAL\tFILTER\tINFO\n",
                "\\[5\\]th mandatory column of VCF file should be \\[ALT\\], but \\[ALTS\\] found"},
        VcfHalt{"NoFormatColumn", "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\ta\n",
                "FORMAT field expected, got \\[a\\]"},
        VcfHalt{"NoHeader", "##fileformat=VCFv4.2\n", "VCF file \\[.*h\\.vcf\\] has no \"#CHROM\" header line"},
        VcfHalt{"EmptyFile", "", "VCF file \\[.*h\\.vcf\\] has no \"#CHROM\" header line"},
        VcfHalt{"NoRecords", S_H1, "VCF file \\[.*h\\.vcf\\] has no variant records after its header"},
        VcfHalt{"NoRecordsNoSamples", "##x=1\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n",
                "VCF file \\[.*h\\.vcf\\] has no variant records after its header"},
        VcfHalt{"TooFewSampleFields", S_H1 + "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/1\n", "INVL_NSAMPLEOFSNP"},
        VcfHalt{"TooManySampleFields", S_H1 + "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/1\t0/1\t1/1\n",
                "more sample fields than the \\[2\\] of the header"},
        VcfHalt{"FieldWithoutGt", S_H1 + "1\t10\tr1\tA\tG\t.\t.\t.\tDP:GT\t5:0/1\t4\n",
                "Data lacked at 2th sample on 1th variant"},
        VcfHalt{"RepeatedSampleName", S_HEAD + "\ta\ta\n", "duplicated record"},
        VcfHalt{"BadPosition", S_H1 + "1\tx10\tr1\tA\tG\t.\t.\t.\tGT\t0/1\t0/1\n", "INVL_VARIANTPOS"},
        VcfHalt{"ShortLine", S_H1 + "1\t10\tr1\tA\n", "\\[VCF file\\] file .* have incomplete data in line \\[3\\]"}),
    [](const ::testing::TestParamInfo<VcfHalt>& X) { return std::string(X.param.S_name); });

// A tab that ends a line leaves no field after it: the line reads as without it.
TEST_F(VcfTest, TrailingTabIsNoEmptyField) {
	auto X_io = loadText("\ta\tb", "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\t\n");
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 2}));
}

TEST_F(VcfTest, RepeatedSampleNameIsRenamedUnderDupnaming) {
	OPT.assign("dupnaming", "1", true);
	OPT.B_dupnaming = 1;
	auto X_io       = loadText("\ta\ta", "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n");
	ASSERT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 2}));
	// Without dupnaming the same header halts. The test requires only that the two names differ,
	// not what the new one looks like.
	EXPECT_NE(X_io->Xa_sample[0]->S_IID, X_io->Xa_sample[1]->S_IID);
}

TEST_F(VcfTest, FamMatchesColumnsByName) {
	// FAM order c a b d; the header has b, x (not in the FAM) and a; c and d are absent from it.
	useFam("f1 c 0 0 1 2\nf1 a 0 0 2 1\nf2 b 0 0 1 2\nf2 d 0 0 2 1\n");
	::testing::internal::CaptureStderr();
	auto        X_io  = loadText("\tb\tx\ta", "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t1/1\t0/1\t0/0\n");
	std::string S_err = ::testing::internal::GetCapturedStderr();
	std::vector<std::string> Sa_iid;
	for (auto* Xp : X_io->Xa_sample) Sa_iid.push_back(Xp->S_IID);
	// Samples follow the FAM order, not the header order, and only those found in both are kept.
	// The calls move with their names: a has 0/0 and b has 1/1, so the column reads {0, 2}
	// although b comes first in the file.
	EXPECT_EQ(Sa_iid, std::vector<std::string>({"a", "b"}));
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({0, 2}));
	EXPECT_EQ(X_io->Ra_pheno[0][0], 1.0);
	EXPECT_EQ(X_io->Ra_pheno[0][1], 2.0);
	EXPECT_EQ(X_io->Xa_sample[1]->N_sex, 1);
	EXPECT_NE(S_err.find("[x] exist in data, but not exist in alternative FAM file, will ignored"), std::string::npos);
	EXPECT_NE(S_err.find("FAM have [4] samples but actual data have [2] matched samples"), std::string::npos);
}

TEST_F(VcfTest, FamWithRepeatedHeaderNameHalts) {
	useFam("f a 0 0 1 1\n");
	// Columns are found by name under --fam, so a name that stands on two columns leaves no single
	// column for the FAM row.
	EXPECT_EXIT(loadText("\ta\ta", "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"), ExitedWithCode(1),
	            "Sample \\[a\\] is named more than once in the header of VCF file");
}

// A line of more than 1 MiB is read whole: here a FORMAT of 150,000 keys
// with GT last, so that the calls lie beyond the first MiB of the line.
TEST_F(VcfTest, LinesLongerThanOneMebibyte) {
	const int   N_key = 150000;
	std::string S_fmt, S_pad;
	// The keys "K0:" to "K149999:" alone come to about 1.09 million bytes, above the 1,048,576 of
	// one MiB. Each sample then needs the same number of "." values before its call, because
	// values are matched to keys by position.
	for (int i = 0; i < N_key; i++) S_fmt += "K" + std::to_string(i) + ":";
	S_fmt += "GT";
	for (int i = 0; i < N_key; i++) S_pad += ".:";
	std::string S_line = "1\t10\tr1\tA\tG\t.\t.\t.\t" + S_fmt + "\t" + S_pad + "0/1\t" + S_pad + "1/1\t" + S_pad + "./.\n";
	ASSERT_GT(S_line.size(), (size_t)1 << 20);
	// The short second line shows that reading goes on at the right place after the long one.
	auto X_io = loadText("\ta\tb\tc", S_line + "1\t20\tr2\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n");
	ASSERT_EQ(X_io->N_variant, 2u);
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 2, -9}));
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({0, 1, 2}));
}

// Under --passemptyline, empty lines in the header and among the records
// are passed over: the records are those of the file without them.
TEST_F(VcfTest, EmptyLinesArePassedOverUnderThePassOption) {
	const std::string S_records = "1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n1\t20\tr2\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n";
	X_layers.passEmptyLine(true);
	// Empty lines stand after the meta line, after the header and between the two records.
	// S_records is cut just behind its first newline, so each record keeps its own line end.
	auto X_io = load(write("e.vcf", "##fileformat=VCFv4.2\n\n\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n\n" +
	                                      S_records.substr(0, S_records.find('\n') + 1) + "\n" +
	                                      S_records.substr(S_records.find('\n') + 1)));
	ASSERT_EQ(X_io->N_variant, 2u);
	EXPECT_EQ(variantNames(*X_io), std::vector<std::string>({"r1", "r2"}));
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 2}));
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({0, 1}));
}

// A NUL byte inside a sample name would cut it short: refused, naming the line.
TEST_F(VcfTest, NulByteInASampleNameHalts) {
	// The NUL is added as a counted string, because a literal would be cut off at it. The header
	// is 45 characters up to FORMAT; the tab and the "a" are 46 and 47, so the NUL is character
	// 48, counted from 1.
	const std::string S_text = S_HEAD + "\ta" + std::string(1, '\0') + "1\tb\n1\t10\tr1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n";
	EXPECT_EXIT(load(write("n.vcf", S_text)), ExitedWithCode(1), "line 2 holds a NUL byte at its character 48, after \\[");
}

TEST_F(VcfTest, StandardInputIsRefused) {
	// The path "." stands for standard input.
	EXPECT_EXIT(load("."), ExitedWithCode(1), "cannot come from standard input");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
