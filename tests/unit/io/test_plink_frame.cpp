// The PLINK reader frame: the FAM reader with its column options and
// phenotype rule, the MAP reader and variant counter, --varresize, the
// reader dispatch and the small path and position helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "frame/common.h"
#include "test_layer_settings.h"
#include "test_plink_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;
using ::testing::ExitedWithCode;

namespace {

// The readers take their settings from the global OPT, so a flag set in one test would still hold
// in the next. SetUp therefore restores the defaults of a plain run, and TearDown clears whatever
// the test changed. GoogleTest builds a new fixture object for each test, which also gives each
// one its own folder.
class PlinkFrame : public ::testing::Test {
protected:
	void SetUp() override { resetOptions(); }
	void TearDown() override { OPT.resetForTesting(); }

	// Loads S_fam as the FAM file of "<dir>/d.bed" into X_io.
	void loadFam(cBareIO& X_io, const std::string& S_fam) {
		writeFile(X_dir.path("d.fam"), S_fam);
		// The loader gets the BED path and works out the FAM name beside it. No d.bed is written,
		// as this step reads only the FAM.
		_loadBED_FAM(&X_io, X_dir.path("d.bed").c_str());
	}
	// A death-test child ends through exit, which does not destroy the fixture object, so the
	// folder stays in place for the parent until the test is over.
	cTempDir            X_dir;
	cLayerSettingsScope X_settings;
};

// --- Helpers ---------------------------------------------------------------------------

TEST_F(PlinkFrame, CompanionPath) {
	// Only a dot after the last slash starts an extension. For run.v2/data the dot belongs to the
	// folder, so the new extension is appended; cutting there would give run.bim. In x.tar.bed
	// only the last extension is replaced.
	struct Case { const char *S_base, *S_ext, *S_exp; } Xa_case[] = {
		{"data.bed", "bim", "data.bim"},         {"dir/x.tar.bed", "fam", "dir/x.tar.fam"},
		{"run.v2/data", "bim", "run.v2/data.bim"}, {"data", "fam", "data.fam"},
		{"./data.bed", "map", "./data.map"},     {"/a.b/c.d/e.ped", "map", "/a.b/c.d/e.map"},
		// A gzip-compressed file: the companions of the plain name.
		{"data.bed.gz", "bim", "data.bim"},      {"run.v2/e.ped.gz", "map", "run.v2/e.map"},
		{"data.gz", "fam", "data.fam"},          {"run.gz/data", "bim", "run.gz/data.bim"},
	};
	for (const auto& X : Xa_case) EXPECT_EQ(companionPath(X.S_base, X.S_ext), X.S_exp) << X.S_base;
}

TEST_F(PlinkFrame, Positions) {
	// The last entry is the largest value a uint32_t holds, so the whole range up to it must be
	// accepted.
	struct Case { const char* S_tok; uint32_t N_exp; } Xa_ok[] = {
		{"0", 0u}, {"123456", 123456u}, {"4294967295", 4294967295u}};
	for (const auto& X : Xa_ok) {
		// 7 is none of the expected values, so a call that returns true without storing a position
		// fails the next check.
		uint32_t N_pos = 7;
		EXPECT_TRUE(parsePosition("v", X.S_tok, N_pos)) << X.S_tok;
		EXPECT_EQ(N_pos, X.N_exp) << X.S_tok;
	}
	// A negative integer, of any size, marks a variant to leave out.
	for (const char* S_neg : {"-1", "-9", "-0012", "-99999999999999999999"}) {
		uint32_t N_pos = 7;
		EXPECT_FALSE(parsePosition("v", S_neg, N_pos)) << S_neg;
	}
	// A minus sign alone does not make a variant one to leave out: -0012 above is negative, but -0
	// is refused, and so is a sign followed by anything but digits. 4294967296 is one past the
	// largest position and must end the run, not wrap round to 0.
	for (const char* S_bad : {"-0", "-", "--1", "-1a", "- 1", "12a", "1.5", "-1.5", "+3", "4294967296",
	                          "99999999999999999999", ""}) {
		SCOPED_TRACE(S_bad);
		uint32_t N_pos = 0;
		// The bad text is escaped because tokens such as +3 or 1.5 hold characters with a meaning
		// in regular expressions. The error code and its text stand on separate output lines,
		// hence the newline in the pattern.
		EXPECT_EXIT(parsePosition("rs1", S_bad, N_pos), ExitedWithCode(1),
		            "INVL_VARIANTPOS.*\n.*Variant \\[rs1\\] have invalid position \\[" + escapeRegex(S_bad) + "\\]");
	}
}

// The genetic distance of a MAP, BIM or TPED line: a finite number as a
// whole, else the file, line and column are named (once any text read as 0).
TEST_F(PlinkFrame, GeneticDistanceRule) {
	// The results are compared exactly, so 1e-2 has to yield the same double as the literal 0.01.
	const std::pair<const char*, double> Xa_good[] = {{"0", 0.0}, {"0.125", 0.125}, {"-1.5", -1.5}, {".5", 0.5},
	                                                  {"5.", 5.0}, {"+3", 3.0},     {"1e-2", 0.01}, {"2E1", 20.0}};
	for (const auto& X : Xa_good) EXPECT_EQ(parseGeneticDistance(X.first, "MAP file", "g.map", 4), X.second) << X.first;
	// The C library's strtod would accept 0x1, nan and inf, and would turn 1e400 into infinity;
	// the rule refuses all four. In 1,5 and 1e+ a valid number is followed by leftover text, which
	// is refused too.
	for (const char* S_bad : {"abc", "e5", ".e5", "1e", "1e+", "0x1", "nan", "inf", "1e400", "1,5", ""}) {
		SCOPED_TRACE(S_bad);
		EXPECT_EXIT(parseGeneticDistance(S_bad, "MAP file", "g.map", 4), ExitedWithCode(1),
		            "Invalid genetic distance format \\[" + escapeRegex(S_bad) +
		                "\\] in line \\[4\\] of MAP file \\[g.map\\], column \\[3\\]");
	}
}

// The rule the BIM and MAP readers apply as they read a line, the same one
// the dataset's variant registration applies for the other readers: an
// unplaced variant (code -1, or 0 for a RAW column) is on no sex chromosome.
TEST_F(PlinkFrame, ChromosomeKindRule) {
	// B_auto and B_sex tell whether the code is dropped under --autoonly and under --sexonly.
	// Codes 23 to 26 all count as not autosomal, so --sexonly keeps 25 and 26 as well. The
	// unplaced codes -1 and 0 are dropped by either option.
	struct Case { int32_t N_chr; bool B_auto, B_sex; } Xa_case[] = {
		{1, false, true}, {22, false, true}, {23, true, false}, {24, true, false}, {25, true, false},
		{26, true, false}, {-1, true, true}, {0, true, true}};
	for (const auto& X : Xa_case) {
		OPT.B_autoonly = 1, OPT.B_sexonly = 0;
		EXPECT_EQ(chromosomeKindDropped(X.N_chr), X.B_auto) << X.N_chr;
		OPT.B_autoonly = 0, OPT.B_sexonly = 1;
		EXPECT_EQ(chromosomeKindDropped(X.N_chr), X.B_sex) << X.N_chr;
		// With neither option set no code may be dropped, the unplaced ones included.
		OPT.B_sexonly = 0;
		EXPECT_FALSE(chromosomeKindDropped(X.N_chr));
	}
}

TEST_F(PlinkFrame, RandomVariantSelection) {
	for (uint32_t N_keep : {0u, 1u, 10u, 99u}) {
		// Both calls start from the same seed, so equal results show that the selection depends on
		// nothing but the generator's state and the two arguments.
		srand(5);
		auto Ba_a = _selectRandomVariants(100, N_keep);
		srand(5);
		auto Ba_b = _selectRandomVariants(100, N_keep);
		EXPECT_EQ(Ba_a.size(), 100u);
		// The entries are flags of 0 or 1, so their sum is the number of variants chosen: exactly
		// N_keep, with 0 and 99 of 100 as the edge cases.
		EXPECT_EQ(std::accumulate(Ba_a.begin(), Ba_a.end(), 0u), N_keep);
		EXPECT_EQ(Ba_a, Ba_b); // the C library generator alone decides
	}
	// Asking for more than there are selects all five and does not fail.
	auto Ba_all = _selectRandomVariants(5, 10);
	EXPECT_EQ(std::accumulate(Ba_all.begin(), Ba_all.end(), 0u), 5u);
}

// --- Phenotype rule ------------------------------------------------------------------------

struct PhenoCase {
	const char* S_token;
	double      R_value; // R_MISSING_VALUE: the missing value
	bool        B_cont;  // marks the phenotype continuous
	bool        B_zero; // counted for the 0/1 warning
};

TEST_F(PlinkFrame, PhenotypeRule) {
	// Under the default coding 1 and 2 are the two classes and -9 is missing; any other number
	// makes the trait continuous. Values are compared as numbers, so 2.0 is still a class. The
	// zero count goes by the text instead: 0 is counted, while 0.0 marks the trait continuous but
	// is not.
	const PhenoCase Xa_default[] = {{"2", 2, false, false},   {"1", 1, false, false},  {"2.0", 2, false, false},
	                                {"-9", R_MISSING_VALUE, false, false}, {"0", 0, true, true}, {"3", 3, true, false},
	                                // The code written otherwise is the code too.
	                                {"1.5", 1.5, true, false}, {"-9.0", R_MISSING_VALUE, false, false}, {"1e1", 10, true, false},
	                                {"0.0", 0, true, false}};
	// With case 1 and control 0 the roles change: 0 is a class and no longer counted, and 2 now
	// makes the trait continuous.
	const PhenoCase Xa_1case[]   = {{"1", 1, false, false}, {"0", 0, false, false}, {"2", 2, true, false}};
	auto            X_run        = [](const PhenoCase* Xa, size_t N) {
		for (size_t i = 0; i < N; i++) {
			// Each token gets a new dataset, because the continuous mark belongs to the dataset
			// and one quantitative value would otherwise colour the tokens after it.
			cBareIO X_io;
			X_io._initMemories(true);
			uint32_t N_zero = 0;
			double R_read = _readPhenotype(&X_io, Xa[i].S_token, "FAM file", "p", 1, N_zero);
			// Missingness is compared through isMissingValue and the number only when there is
			// one, so the check does not rely on the missing value comparing equal to itself.
			EXPECT_EQ(isMissingValue(R_read), isMissingValue(Xa[i].R_value)) << Xa[i].S_token;
			if (!isMissingValue(Xa[i].R_value)) { EXPECT_EQ(R_read, Xa[i].R_value) << Xa[i].S_token; }
			EXPECT_EQ(X_io.Ba_contPheno[0], Xa[i].B_cont ? 1 : 0) << Xa[i].S_token;
			EXPECT_EQ(N_zero, Xa[i].B_zero ? 1u : 0u) << Xa[i].S_token;
		}
	};
	X_run(Xa_default, sizeof(Xa_default) / sizeof(Xa_default[0]));
	OPT.N_phenoCase = 1, OPT.N_phenoCtrl = 0;
	X_run(Xa_1case, sizeof(Xa_1case) / sizeof(Xa_1case[0]));
	// Back to the 1/2 coding, so that only the missing code differs from the first table.
	OPT.N_phenoCase = 2, OPT.N_phenoCtrl = 1;
	setStr("mispheno", OPT.S_mispheno, "NA");
	// NA is missing beside PLINK's -9, which stays missing.
	const PhenoCase Xa_na[] = {{"NA", R_MISSING_VALUE, false, false},
	                           {"-9", R_MISSING_VALUE, false, false},
	                           {"-9.0", R_MISSING_VALUE, false, false}};
	X_run(Xa_na, 3);
	// Under --nopheno the token is not interpreted at all: x raises no error and 3 does not mark
	// the trait continuous.
	OPT.B_nopheno = 1;
	const PhenoCase Xa_none[] = {{"x", R_MISSING_VALUE, false, false}, {"3", R_MISSING_VALUE, false, false}};
	X_run(Xa_none, 2);
}

TEST_F(PlinkFrame, PhenotypeRuleRefusesText) {
	// NA is refused here because the missing code is still the default -9; the previous test
	// accepts it only after setting that option.
	for (const char* S_bad : {"x", "2x", "NA", "1,5", "-", "e5", ".e5", "1e", "1e+", "2E", "0x2", "inf", "nan"}) {
		SCOPED_TRACE(S_bad);
		// The dataset is built inside the statement, so it exists only in the child process that
		// is expected to exit.
		EXPECT_EXIT(
			{
				cBareIO X_io;
				X_io._initMemories(true);
				uint32_t N_zero = 0;
				_readPhenotype(&X_io, S_bad, "FAM file", "in.fam", 7, N_zero);
			},
			ExitedWithCode(1),
			"INVL_FILE_INVALID_DESC.*\n.*\\[FAM file\\] file \\[in.fam\\] have invalid phenotype \\[" +
				escapeRegex(S_bad) + "\\] in line \\[7\\]");
	}
}

// --- FAM reader ------------------------------------------------------------------------------

TEST_F(PlinkFrame, FamReader) {
	cBareIO X_io;
	::testing::internal::CaptureStderr();
	// C names P and M as parents, which makes it the only non-founder. Its line ends in a carriage
	// return, which must not become part of the phenotype. The phenotypes 0, 0 and 3.5 lie outside
	// the 1/2 coding, so the trait is read as quantitative.
	loadFam(X_io, "F1 P 0 0 1 1\nF1 M 0 0 2 0\nF1 C P M 1 0\r\nF2 S 0 0 2 3.5\n");
	std::string S_err = ::testing::internal::GetCapturedStderr();
	ASSERT_EQ(X_io.N_sampleLine, 4u);
	ASSERT_EQ(X_io.N_sample, 4u);
	const char*  Sa_iid[] = {"P", "M", "C", "S"};
	const double Ra_phe[] = {1, 0, 0, 3.5};
	for (uint32_t s = 0; s < 4; s++) {
		EXPECT_EQ(X_io.Xa_sample[s]->S_IID, Sa_iid[s]);
		EXPECT_EQ(X_io.Xa_sample[s]->N_idx, (int32_t)s);
		EXPECT_EQ(X_io.Ra_pheno[0][s], Ra_phe[s]);
	}
	EXPECT_EQ(std::vector<uint8_t>(X_io.Na_isFounder, X_io.Na_isFounder + 4), (std::vector<uint8_t>{1, 1, 0, 1}));
	EXPECT_EQ(X_io.N_founder, 3u);
	EXPECT_EQ(X_io.Ba_contPheno[0], 1);
	EXPECT_EQ(X_io.N_pheno, 1u);
	// M and C have phenotype 0, so the warning about 0/1 coding must appear and give a count of 2.
	EXPECT_NE(S_err.find("could be coded 0/1"), std::string::npos) << S_err;
	EXPECT_NE(S_err.find("[2] phenotypes of FAM file [" + X_dir.path("d.fam") +
	                     "] are 0 and are read as the value 0 of a quantitative trait"),
	          std::string::npos)
		<< S_err;
	// 3.5 keeps the trait quantitative when the 0s are missing.
	EXPECT_EQ(S_err.find("binary trait"), std::string::npos) << S_err;
	EXPECT_NE(S_err.find("( 0 found 2 times )"), std::string::npos) << S_err;
	EXPECT_NE(S_err.find("4 samples found in FAM file (0 filtered)"), std::string::npos) << S_err;
}

// One FAM layout: the four flags name the columns that are absent, and S_fam holds two samples
// written without them.
struct ColumnCase {
	const char* S_name;
	bool        B_nofid, B_noparent, B_nosex, B_nopheno;
	const char* S_fam;
	const char* S_fid1; // FID of the second sample
	double      R_phe1; // its phenotype (none under --nopheno)
};

TEST_F(PlinkFrame, ColumnOptions) {
	// Without a family column the IID also serves as FID, so the second sample's FID is B and not
	// F.
	const ColumnCase Xa_case[] = {
		{"full", false, false, false, false, "F A 0 0 1 2\nF B 0 0 2 1\n", "F", 1},
		{"nofid", true, false, false, false, "A 0 0 1 2\nB 0 0 2 1\n", "B", 1},
		{"noparent", false, true, false, false, "F A 1 2\nF B 2 1\n", "F", 1},
		{"nosex", false, false, true, false, "F A 0 0 2\nF B 0 0 1\n", "F", 1},
		{"nopheno", false, false, false, true, "F A 0 0 1\nF B 0 0 2\n", "F", -9},
		{"all", true, true, true, true, "A\nB\n", "B", -9},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		// Options are reset for each row, or the columns switched off by one layout would still be
		// off for the next.
		resetOptions();
		OPT.B_nofid = X.B_nofid, OPT.B_noparent = X.B_noparent, OPT.B_nosex = X.B_nosex, OPT.B_nopheno = X.B_nopheno;
		cBareIO X_io;
		loadFam(X_io, X.S_fam);
		ASSERT_EQ(X_io.N_sample, 2u);
		EXPECT_EQ(X_io.Xa_sample[0]->S_IID, "A");
		EXPECT_EQ(X_io.Xa_sample[1]->S_IID, "B");
		EXPECT_EQ(X_io.Xa_sample[1]->S_FID, X.S_fid1);
		EXPECT_EQ(X_io.N_pheno, X.B_nopheno ? 0u : 1u);
		if (!X.B_nopheno) {
			EXPECT_EQ(X_io.Ra_pheno[0][1], X.R_phe1);
		} else {
			// With --nopheno no phenotype array is allocated, so code that reads Ra_pheno has to
			// check N_pheno first.
			EXPECT_EQ(X_io.Ra_pheno, nullptr);
		}
	}
}

// An empty line ends the file in both passes, unless --passemptyline.
TEST_F(PlinkFrame, EmptyLineEndsTheFam) {
	const char* S_fam = "F A 0 0 1 2\nF B 0 0 2 1\n\nF C 0 0 1 1\n";
	{
		cBareIO X_io;
		loadFam(X_io, S_fam);
		EXPECT_EQ(X_io.N_sampleLine, 2u);
		EXPECT_EQ(X_io.Xa_sample.size(), 2u);
	}
	// From here the empty line is skipped and not counted: the file has four lines but gives 3
	// sample lines, and C becomes the third sample.
	X_settings.passEmptyLine(true);
	cBareIO X_io;
	loadFam(X_io, S_fam);
	EXPECT_EQ(X_io.N_sampleLine, 3u);
	ASSERT_EQ(X_io.Xa_sample.size(), 3u);
	EXPECT_EQ(X_io.Xa_sample[2]->S_IID, "C");
}

// Excluded lines take no row; the kept ones keep their order and phenotypes.
TEST_F(PlinkFrame, ExcludedSamplesTakeNoRow) {
	// This drops the samples with sex 1, A and C. N_sampleLine still counts all four lines, while
	// N_sample counts only the rows kept.
	OPT.B_filmale = 1;
	cBareIO X_io;
	loadFam(X_io, "F A 0 0 1 2\nF B 0 0 2 1\nF C 0 0 1 1\nF D 0 0 2 2\n");
	EXPECT_EQ(X_io.N_sampleLine, 4u);
	ASSERT_EQ(X_io.N_sample, 2u);
	EXPECT_EQ(X_io.Xa_sample[0]->S_IID, "B");
	EXPECT_EQ(X_io.Xa_sample[1]->S_IID, "D");
	// D stands on the fourth line but takes row 1, and its phenotype has to move with it.
	EXPECT_EQ(X_io.Ra_pheno[0][1], 2.0);
	// A dropped sample stays in the name map with index -1, so a lookup must test the index before
	// using it as a row. Na_sampFilter, in contrast, runs over the file's lines, with 1 for a
	// dropped one.
	EXPECT_EQ(X_io.Xm_sample["A"].N_idx, -1);
	EXPECT_EQ(X_io.Xm_sample["D"].N_idx, 1);
	EXPECT_EQ(X_io.Na_sampFilter, (std::vector<uint8_t>{1, 0, 1, 0}));
}

// Under --dupnaming a repeated IID is renamed, and its line keeps its own row and phenotype.
TEST_F(PlinkFrame, RenamedDuplicateKeepsItsLine) {
	OPT.B_dupnaming = 1;
	cBareIO X_io;
	// The third line repeats IID A under another family. The IID alone decides what is a
	// duplicate, so it becomes A_1 and keeps FID G.
	loadFam(X_io, "F A 0 0 1 2\nF B 0 0 2 1\nG A 0 0 2 1\n");
	ASSERT_EQ(X_io.N_sample, 3u);
	EXPECT_EQ(X_io.Xa_sample[0]->S_IID, "A");
	EXPECT_EQ(X_io.Xa_sample[2]->S_IID, "A_1");
	EXPECT_EQ(X_io.Xa_sample[2]->S_FID, "G");
	// If the row were looked up by the IID as written, the third line would overwrite row 0 with
	// 1.
	EXPECT_EQ(X_io.Ra_pheno[0][0], 2.0);
	EXPECT_EQ(X_io.Ra_pheno[0][2], 1.0);
}

TEST_F(PlinkFrame, FamFileChoice) {
	// No d.fam exists in this folder, so the load can only succeed by using the file named in the
	// option.
	writeFile(X_dir.path("other.fam"), "F A 0 0 1 2\n");
	setStr("fam", OPT.S_fam, X_dir.path("other.fam").c_str());
	cBareIO X_io;
	::testing::internal::CaptureStderr();
	_loadBED_FAM(&X_io, X_dir.path("d.bed").c_str());
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_io.N_sample, 1u);
	EXPECT_NE(S_err.find("Use alternative FAM file [" + X_dir.path("other.fam") + "]"), std::string::npos) << S_err;
}

TEST_F(PlinkFrame, FamFailures) {
	// The second line lacks its phenotype, and the message must give the line number, the count
	// found and the expected columns.
	EXPECT_EXIT(
		{
			cBareIO X_io;
			loadFam(X_io, "F A 0 0 1 2\nF B 0 0 2\n");
		},
		ExitedWithCode(1), "FAM file \\[.*d.fam\\] line \\[2\\] holds \\[5\\] fields, where a FAM line holds \\[6\\]: FID IID "
		                   "father mother sex phenotype");
	EXPECT_EXIT(
		{
			cBareIO X_io;
			loadFam(X_io, "F A 0 0 1 2\nF B 0 0 2 abc\n");
		},
		ExitedWithCode(1), "INVL_FILE_INVALID_DESC.*\n.*invalid phenotype \\[abc\\] in line \\[2\\]");
	// With the path "." and no FAM option set, the loader stops with an error that asks for an
	// option.
	EXPECT_EXIT(
		{
			cBareIO X_io;
			_loadBED_FAM(&X_io, ".");
		},
		ExitedWithCode(1), "CANT_DO_WO_SOMEOPT");
}

// --- MAP reader and variant counter ---------------------------------------------------------------

// Variant records as "name:chr:pos" for compact comparisons.
std::vector<std::string> variantList(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (auto& X_v : X_io.Xa_vrt)
		Sa.push_back(std::string(X_v.S_name) + ":" + std::to_string(X_v.N_chr) + ":" + std::to_string(X_v.N_pos));
	return Sa;
}

TEST_F(PlinkFrame, PedCountAndMap) {
	// Spaces and tabs both separate MAP columns. Chromosome 0 means unplaced and is stored as -1,
	// which is why rs3 is expected with -1 below.
	writeFile(X_dir.path("d.map"), "1 rs1 0 100\n2\trs2\t0.5\t200\n0 rs3 0 300\n");
	// S_rest is the first PED line without its leading field. The variant count is the number of
	// fields left after the fixed ones, halved: the standard line has 11 fields, 5 of them fixed,
	// so 6 alleles make 3 variants. Without sex 4 are fixed, without parents 3, and the result is
	// the same.
	struct Case { const char* S_name; bool B_nosex, B_noparent; const char* S_rest; } Xa_case[] = {
		{"standard", false, false, "A 0 0 1 2 A A C C G T"},
		{"nosex", true, false, "A 0 0 2 A A C C G T"},
		{"noparent", false, true, "A 1 2 A A C C G T"},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		resetOptions();
		OPT.B_nosex = X.B_nosex, OPT.B_noparent = X.B_noparent;
		cBareIO     X_io;
		std::string S_rest = X.S_rest;
		// The counter takes a writable pointer, so each case passes its own copy of the line. The
		// PED itself is never created; its path only leads to d.map.
		_loadPED_countVariant(&X_io, X_dir.path("d.ped").c_str(), false, &S_rest[0]);
		EXPECT_EQ(X_io.N_variantLine, 3u);
		EXPECT_EQ(X_io.N_variant, 3u);
		EXPECT_EQ(variantList(X_io), (std::vector<std::string>{"rs1:1:100", "rs2:2:200", "rs3:-1:300"}));
		EXPECT_DOUBLE_EQ(X_io.Xa_vrt[1].R_gdist, 0.5);
		EXPECT_EQ(X_io.Na_vrtFilter, (std::vector<uint8_t>{0, 0, 0}));
	}
	// --autoonly drops the unplaced line and records its flag.
	resetOptions();
	OPT.B_autoonly = 1;
	cBareIO     X_io;
	std::string S_rest = "A 0 0 1 2 A A C C G T";
	_loadPED_countVariant(&X_io, X_dir.path("d.ped").c_str(), false, &S_rest[0]);
	// The line count and the filter flags cover the whole MAP, while N_variant covers only the
	// kept variants. Code that walks the file needs the former, code that walks the matrix the
	// latter.
	EXPECT_EQ(X_io.N_variantLine, 3u);
	EXPECT_EQ(X_io.N_variant, 2u);
	EXPECT_EQ(X_io.Na_vrtFilter, (std::vector<uint8_t>{0, 0, 1}));
}

// Without a first line (LGEN) the MAP decides the count; a PED without genotype columns reads no MAP.
TEST_F(PlinkFrame, MapWithoutFirstLine) {
	writeFile(X_dir.path("d.map"), "1 rs1 0 100\n1 rs2 0 200\n");
	cBareIO X_io;
	_loadPED_countVariant(&X_io, X_dir.path("d.lgen").c_str(), false, nullptr);
	EXPECT_EQ(X_io.N_variantLine, 2u);
	EXPECT_EQ(X_io.N_variant, 2u);
	cBareIO     X_none;
	// All five fields are fixed columns, so no allele is left. No absent.map exists, and an
	// attempt to open it would end the run.
	std::string S_rest = "A 0 0 1 2";
	_loadPED_countVariant(&X_none, X_dir.path("absent.ped").c_str(), false, &S_rest[0]);
	EXPECT_EQ(X_none.N_variantLine, 0u);
	EXPECT_EQ(X_none.N_variant, 0u);
}

TEST_F(PlinkFrame, RawHeaderVariants) {
	cBareIO     X_io;
	// A RAW header has one column per variant, not two, so three names after the fixed ones make 3
	// variants. The names are kept with their suffix, and chromosome and position stay 0 as the
	// header has neither.
	std::string S_rest = "IID PAT MAT SEX PHENOTYPE rs1_A rs2_C rs3_G";
	_loadPED_countVariant(&X_io, X_dir.path("d.raw").c_str(), true, &S_rest[0]);
	EXPECT_EQ(X_io.N_variantLine, 3u);
	ASSERT_EQ(X_io.N_variant, 3u);
	EXPECT_EQ(variantList(X_io), (std::vector<std::string>{"rs1_A:0:0", "rs2_C:0:0", "rs3_G:0:0"}));
	EXPECT_EQ(X_io.Xa_vrt[0].C_al1, '0');
	EXPECT_EQ(X_io.Xa_vrt[0].C_al2, '1');
}

TEST_F(PlinkFrame, NomapNamesSequentially) {
	OPT.B_nomap = 1;
	cBareIO     X_io;
	std::string S_rest = "A 0 0 1 2 A A C C G T";
	_loadPED_countVariant(&X_io, X_dir.path("d.ped").c_str(), false, &S_rest[0]);
	// Numbering starts at 1, so index 2 is VARIANT_3. The placeholder alleles are 1 and 2 here,
	// but 0 and 1 for a RAW header.
	EXPECT_EQ(variantList(X_io), (std::vector<std::string>{"VARIANT_1:0:0", "VARIANT_2:0:0", "VARIANT_3:0:0"}));
	EXPECT_EQ(X_io.Xa_vrt[2].C_al1, '1');
	EXPECT_EQ(X_io.Xa_vrt[2].C_al2, '2');
	// The option is set inside the child, so --map is not set in the parent when the --lgen
	// conflict is checked next.
	EXPECT_EXIT(
		{
			setStr("map", OPT.S_map, "x.map");
			cBareIO     X_m;
			std::string S_r = "A 0 0 1 2 A A";
			_loadPED_countVariant(&X_m, "d.ped", false, &S_r[0]);
		},
		ExitedWithCode(1), "CANT_OPT_W_OTHEROPT.*\n.*\\[--nomap\\] option is not allowed with \\[--map\\]");
	EXPECT_EXIT(
		{
			setStr("lgen", OPT.S_lgen, "x.lgen");
			cBareIO X_m;
			_loadPED_countVariant(&X_m, "d.lgen", false, nullptr);
		},
		ExitedWithCode(1), "\\[--nomap\\] option is not allowed with \\[--lgen\\]");
}

struct MapFailCase {
	const char* S_name;
	const char* S_map;
	const char* S_rest;
	const char* S_regex;
};

TEST_F(PlinkFrame, MapFailures) {
	// The line A 0 0 1 2 A A C C stands for two variants, so a MAP of three lines or of one must
	// be refused. With oddAlleles three alleles cannot form pairs, and with shortLine the line
	// ends within the fixed columns.
	const MapFailCase Xa_case[] = {
		{"moreMapLines", "1 a 0 1\n1 b 0 2\n1 c 0 3\n", "A 0 0 1 2 A A C C", "INVL_NVRTMAP_W_NVRTPED"},
		{"fewerMapLines", "1 a 0 1\n", "A 0 0 1 2 A A C C", "INVL_NVRTMAP_W_NVRTPED"},
		{"chromosomeOnly", "1\n1 b 0 2\n", "A 0 0 1 2 A A C C", "INVL_FILE_GENERAL.*\n.*\\[MAP\\] file .*Unexpected end of line"},
		{"threeColumns", "1 a 1\n1 b 0 2\n", "A 0 0 1 2 A A C C", "INVL_FILE_GENERAL"},
		{"badPosition", "1 a 0 x1\n1 b 0 2\n", "A 0 0 1 2 A A C C", "INVL_VARIANTPOS.*\n.*\\[a\\] have invalid position \\[x1\\]"},
		{"oddAlleles", "1 a 0 1\n", "A 0 0 1 2 A A C", "Allele count is not the even!"},
		{"shortLine", "1 a 0 1\n", "A 0 0", "INVL_FILE_INCMPL"},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		writeFile(X_dir.path("f.map"), X.S_map);
		std::string S_ped = X_dir.path("f.ped"), S_rest = X.S_rest;
		EXPECT_EXIT(
			{
				cBareIO X_io;
				_loadPED_countVariant(&X_io, S_ped.c_str(), false, &S_rest[0]);
			},
			ExitedWithCode(1), X.S_regex);
	}
	// Without a genotype line the MAP is the only source of the count, so a missing one is an
	// error and not an empty dataset.
	EXPECT_EXIT(
		{
			cBareIO X_io;
			_loadPED_countVariant(&X_io, X_dir.path("nomap.lgen").c_str(), false, nullptr);
		},
		ExitedWithCode(1), "FAIL_OPEN_FILEWITHDESC.*\n.*\\[MAP file\\] file .*nomap.map");
}

// --varresize keeps the asked number in every variant source, or all when there are fewer.
TEST_F(PlinkFrame, VarResize) {
	// The same 100 variants are described in four forms, so that each source of variants can be
	// cut down and held to the same count.
	std::string S_map, S_bim, S_raw = "IID PAT MAT SEX PHENOTYPE", S_ped = "A 0 0 1 2";
	for (int i = 0; i < 100; i++) {
		S_map += "1 m" + std::to_string(i) + " 0 " + std::to_string(i + 1) + "\n";
		S_bim += "1 m" + std::to_string(i) + " 0 " + std::to_string(i + 1) + " A G\n";
		S_raw += " r" + std::to_string(i);
		S_ped += " A G";
	}
	writeFile(X_dir.path("d.map"), S_map);
	// Every variant has code 2 for the first sample and 1 for the second. makeBed packs these as 0
	// and 2, so each variant takes one byte: 0 + (2 << 2) = 8.
	GenoTable Xa_g(100, std::vector<int>{2, 1});
	std::string S_bed = writeDataset(X_dir, "v", makeBed(Xa_g, 2, true), S_bim, "F A 0 0 1 2\nF B 0 0 2 1\n");
	for (const char* S_size : {"10", "100", "150"}) {
		SCOPED_TRACE(S_size);
		// A request of 150 exceeds the 100 variants, so all 100 are expected.
		uint32_t N_exp = std::min(100, atoi(S_size));
		// The reset has to come before setInt, as it would otherwise clear the size just set.
		resetOptions();
		setInt("varresize", OPT.N_varresize, S_size);
		auto X_check = [&](const cIO& X_io, const char* S_src) {
			EXPECT_EQ(X_io.N_variant, N_exp) << S_src;
			EXPECT_EQ(X_io.Xa_vrt.size(), N_exp) << S_src;
			// The filter has one entry per source variant, with 0 for a kept one, so for size 10
			// it must hold ten zeros.
			EXPECT_EQ(std::count(X_io.Na_vrtFilter.begin(), X_io.Na_vrtFilter.end(), 0), (long)N_exp) << S_src;
		};
		{
			cBareIO     X_io;
			std::string S_rest = S_ped;
			_loadPED_countVariant(&X_io, X_dir.path("d.ped").c_str(), false, &S_rest[0]);
			X_check(X_io, "map");
		}
		{
			cBareIO     X_io;
			std::string S_rest = S_raw;
			_loadPED_countVariant(&X_io, X_dir.path("d.raw").c_str(), true, &S_rest[0]);
			X_check(X_io, "raw");
		}
		{
			// --nomap is on for this block only and is cleared at its end, so that it does not
			// reach the BED load that follows.
			OPT.B_nomap = 1;
			cBareIO     X_io;
			std::string S_rest = S_ped;
			_loadPED_countVariant(&X_io, X_dir.path("d.ped").c_str(), false, &S_rest[0]);
			X_check(X_io, "nomap");
			OPT.B_nomap = 0;
		}
		// The constructor runs the complete BED load, so this also covers the genotype step, which
		// must skip the data of the dropped variants.
		auto X_bed = loadBed(S_bed);
		X_check(*X_bed, "bim");
		// The kept columns still hold their own genotypes.
		for (uint32_t v = 0; v < X_bed->N_variant; v++) EXPECT_EQ(X_bed->Na_data[1][v], 1);
	}
}

// --- Dispatch -----------------------------------------------------------------------------------

TEST_F(PlinkFrame, FileTypes) {
	EXPECT_EXIT(cPlinkIO("x", 13), ExitedWithCode(1), "HALTED in \\[init\\](.*\n)*.*SYSERR : Unexpected filetype in PLINK I/O");
	EXPECT_EXIT(cIO::summon(cIO::FMT_PLINK_BAD, "x"), ExitedWithCode(1), "SYSERR : Unexpected filetype in PLINK I/O");
	// The path has no extension, so the reader adds those of the dataset's files itself. summon
	// returns a pointer to the base class, which the unique_ptr owns; the cast below is needed to
	// reach N_fileType.
	std::unique_ptr<cIO> X_io(cIO::summon(cIO::FMT_BED, fixture("fam").c_str()));
	EXPECT_STREQ(X_io->getType(), "io.plink");
	EXPECT_EQ(X_io->N_sample, 13u);
	EXPECT_EQ(((cPlinkIO*)X_io.get())->N_fileType, cPlinkIO::PLINK_BED);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
