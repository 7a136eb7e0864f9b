// The dataset object: chromosome selection, memory set-up, release, the
// factory and the path helper.
#include <gtest/gtest.h>

#include <cstring>

#include "torvel.h"
#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

// Checks the dataset object mostly through cTestIO, whose constructor turns the global options in
// OPT into a chromosome selection. The options therefore have to be set before the object is
// built, and one that is changed later needs a new object. Memory tests fill in samples and counts
// by hand first, then call _initMemories, which sizes its arrays from them. Inputs that halt the
// program run inside EXPECT_EXIT, so the exit happens in a child process and the test run goes on.
class DatasetObjectTest : public DatasetTest {};

namespace {
// Codes are 1-based while Ba_chrSel is 0-based, so code 5 is read from slot 4. The result is
// ascending, and expected lists must be too.
std::vector<int> selectedCodes(const cIO& X_io) {
	std::vector<int> Na_ret;
	for (int c = 1; c <= N_CHR_SLOTS; c++)
		if (X_io.Ba_chrSel[c - 1]) Na_ret.push_back(c);
	return Na_ret;
}
// Both ends are included; a start above the end gives an empty list.
std::vector<int> codeRange(int N_from, int N_to) {
	std::vector<int> Na_ret;
	for (int c = N_from; c <= N_to; c++) Na_ret.push_back(c);
	return Na_ret;
}
} // namespace

TEST_F(DatasetObjectTest, ChromosomeSelection) {
	struct Case {
		const char*      S_chr; // null: --chr not given
		const char*      S_species;
		std::vector<int> Na_codes;
	};
	// Without --chr the whole range of the species is selected. A backward range such as 3-1
	// selects nothing and does not halt. Names depend on the species: X is 23 by default but 20
	// for mouse.
	const Case Xa_case[] = {
	    {nullptr, nullptr, codeRange(1, 26)},
	    {nullptr, "dog", codeRange(1, 41)},
	    {"5,7", nullptr, {5, 7}},
	    {"3-1", nullptr, {}},
	    {"21-23", nullptr, {21, 22, 23}},
	    {"chr2,22", nullptr, {2, 22}},
	    {"39-41", "dog", {39, 40, 41}},
	    // Chromosome names in PLINK's numbering: X 23, Y 24, XY 25, MT 26.
	    {"X", nullptr, {23}},
	    {"chrX,Y,XY,MT", nullptr, {23, 24, 25, 26}},
	    {"22-X", nullptr, {22, 23}},
	    {"X", "mouse", {20}},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_chr ? X.S_chr : "(none)");
		applySpecies(X.S_species);
		if (X.S_chr) setStrOption("chr", X.S_chr, OPT.S_chr);
		cTestIO X_io;
		EXPECT_EQ(selectedCodes(X_io), X.Na_codes);
		for (int c = 0; c < N_CHR_SLOTS; c++) EXPECT_EQ(X_io.Ba_chrFound[c], 0);
		// The options are global, so they are reset before the next case. S_out then borrows the
		// buffer of S_prefix again, which must stay alive and unchanged while the option is in
		// use.
		OPT.resetForTesting();
		OPT.S_out = (char*)S_prefix.c_str();
	}
}

TEST_F(DatasetObjectTest, ChromosomeSelectionIsLogged) {
	setStrOption("chr", "5,7", OPT.S_chr);
	// Capturing has to start before the object is built, because the constructor writes the
	// message.
	testing::internal::CaptureStderr();
	{ cTestIO X_io; }
	// The newline right after chr7 in the searched text proves that no further chromosome is
	// listed.
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Following chromosomes will included : chr5 chr7\n"),
	          std::string::npos);
	// Without --chr nothing is logged.
	OPT.resetForTesting();
	applySpecies(nullptr);
	testing::internal::CaptureStderr();
	{ cTestIO X_io; }
	EXPECT_EQ(testing::internal::GetCapturedStderr().find("Following chromosomes"), std::string::npos);
}

TEST_F(DatasetObjectTest, InvalidChromosomeSelectionHalts) {
	struct Case {
		const char* S_chr;
		// Flag to switch on for the case, or null if the --chr text alone must halt.
		int32_t*    Bp_opt;
		const char* S_regex;
	};
	// In a list only the faulty element is reported: 1-3,Xq names Xq. 1-24 fails under --autoonly
	// because it goes past autosome 22.
	const Case Xa_case[] = {
	    {"1-3,Xq", nullptr, "\\[Xq\\] is invalid chromosome definition"},
	    {"1-Q", nullptr, "\\[1-Q\\] is invalid chromosome definition"},
	    {"1-24", &OPT.B_autoonly, "--autoonly enabled but non-autosome is activated with --chr"},
	    {"5", &OPT.B_sexonly, "--sexonly enabled but autosome is activated with --chr"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_chr);
		// Options set in this block change only the child process, so no reset is needed between
		// cases.
		EXPECT_EXIT(
		    {
			    setStrOption("chr", X.S_chr, OPT.S_chr);
			    if (X.Bp_opt) *X.Bp_opt = 1;
			    cTestIO X_io;
		    },
		    ::testing::ExitedWithCode(1), X.S_regex);
	}
}

TEST_F(DatasetObjectTest, AutosomeOnlyAndSexOnlyAcceptMatchingSelections) {
	setStrOption("chr", "1-22", OPT.S_chr);
	OPT.B_autoonly = 1;
	{
		cTestIO X_io;
		EXPECT_EQ(selectedCodes(X_io), codeRange(1, 22));
	}
	// Cleared first, since with --autoonly still on the selection 23-24 would halt.
	OPT.B_autoonly = 0;
	OPT.B_sexonly  = 1;
	setStrOption("chr", "23-24", OPT.S_chr);
	cTestIO X_io;
	EXPECT_EQ(selectedCodes(X_io), codeRange(23, 24));
}

TEST_F(DatasetObjectTest, InitMemoriesSizesPerSampleData) {
	cTestIO X_io;
	X_io.lines({"F A 0 0 1", "F B 0 0 2", "F C 0 0 1"});
	// 20 is not a multiple of 16, so the row has to be rounded up to 32, the length written below.
	X_io.N_variant = 20;
	X_io._initMemories(false);
	ASSERT_NE(X_io.Na_data, nullptr);
	for (uint32_t i = 0; i < 3; i++) {
		EXPECT_EQ((uintptr_t)X_io.Na_data[i] % 16, 0u);
		// Every cell of the rounded-up row is writable.
		memset(X_io.Na_data[i], 1, 32);
	}
	EXPECT_EQ(X_io.N_pheno, 1u);
	for (uint32_t i = 0; i < 3; i++) {
		// Phenotypes start out as missing and founder flags as 0, although these samples have no
		// parents: _initMemories does not work out founder status.
		EXPECT_TRUE(isMissingValue(X_io.Ra_pheno[0][i]));
		EXPECT_EQ(X_io.Na_isFounder[i], 0);
	}
	EXPECT_EQ(X_io.Ba_contPheno[0], 0);
	EXPECT_EQ((uintptr_t)X_io.Ra_pheno[0] % 16, 0u);
}

TEST_F(DatasetObjectTest, InitMemoriesWithoutGenotypes) {
	cTestIO X_io;
	X_io.line("F A 0 0 1");
	// True leaves out the genotype matrix only; phenotypes are still allocated.
	X_io._initMemories(true);
	EXPECT_EQ(X_io.Na_data, nullptr);
	ASSERT_NE(X_io.Ra_pheno, nullptr);
	EXPECT_TRUE(isMissingValue(X_io.Ra_pheno[0][0]));
}

TEST_F(DatasetObjectTest, CountersAndFilterReset) {
	cTestIO X_io;
	X_io.N_sampVarSample = 3;
	X_io.N_sampRemove    = 2;
	X_io.N_vrtRemove     = 1;
	X_io._clearCounters();
	EXPECT_EQ(X_io.N_sampVarSample + X_io.N_sampRemove + X_io.N_vrtRemove, 0u);
	// Starts with three flags for two samples, so the reset must resize the filter as well as zero
	// it.
	X_io.Na_sampFilter = {1, 0, 1};
	X_io.N_sample      = 2;
	X_io.N_variant     = 4;
	X_io.resetFilters();
	EXPECT_EQ(X_io.Na_sampFilter, std::vector<uint8_t>(2, 0));
	EXPECT_EQ(X_io.Na_vrtFilter, std::vector<uint8_t>(4, 0));
}

TEST_F(DatasetObjectTest, ReleaseFreesEveryPartOnce) {
	// Run under the address sanitizer this catches double frees and leaks.
	cTestIO* Xp_io = new cTestIO;
	Xp_io->lines({"F A 0 0 1", "F B 0 0 2"});
	Xp_io->_registMissingFounder();
	for (int i = 0; i < 3; i++) {
		VariantRecord X_vrt;
		X_vrt.S_name  = dupText(("v" + std::to_string(i)).c_str());
		X_vrt.S_al1   = dupText("AT");
		X_vrt.S_annot = dupText("gene");
		Xp_io->Xa_vrt.push_back(X_vrt);
		// Kept in step with Xa_vrt, because _initMemories below sizes the genotype rows from this
		// count.
		Xp_io->N_variant++;
	}
	Xp_io->_initMemories(false);
	// Ownership of these arrays passes to the object, which has to free them with delete[].
	Xp_io->Xa_maf = new MafRecord[3];
	Xp_io->Na_acgt = new char[128]();
	Xp_io->Xa_range = new std::vector<PositionRange>[N_CHR_SLOTS];
	CovariateInfo X_cov;
	X_cov.S_name     = dupText("AGE");
	X_cov.S_baseline = dupText("0");
	Xp_io->Xa_covInfo.push_back(X_cov);
	Xp_io->N_cov = 1;
	delete Xp_io;
	// Nothing is asserted; the test passes if the delete returns normally.
	SUCCEED();
}

TEST_F(DatasetObjectTest, ReleaseMemoriesKeepsCounts) {
	cTestIO X_io;
	X_io.lines({"F A 0 0 1"});
	X_io.N_variant = 2;
	X_io._initMemories(false);
	// The list holds pointers to sample records, and the release must empty it while leaving the
	// counts alone.
	X_io.Xa_sample.push_back(&X_io.rec("A"));
	X_io._releaseMemories();
	EXPECT_EQ(X_io.Na_data, nullptr);
	EXPECT_EQ(X_io.Ra_pheno, nullptr);
	EXPECT_EQ(X_io.Na_isFounder, nullptr);
	EXPECT_TRUE(X_io.Xa_sample.empty());
	EXPECT_EQ(X_io.N_sample, 1u);
	EXPECT_EQ(X_io.N_variant, 2u);
	// A second release finds nothing left to free.
	X_io._releaseMemories();
}

TEST_F(DatasetObjectTest, VariantTextsHelpers) {
	EXPECT_EQ(dupText(nullptr), nullptr);
	VariantRecord X_vrt;
	X_vrt.S_name = dupText("rs1");
	X_vrt.S_al2  = dupText("GAT");
	EXPECT_STREQ(X_vrt.S_name, "rs1");
	// Freed pointers are set to null, which is what lets the second call below run without a
	// double free.
	releaseVariantTexts(X_vrt);
	EXPECT_EQ(X_vrt.S_name, nullptr);
	EXPECT_EQ(X_vrt.S_al2, nullptr);
	releaseVariantTexts(X_vrt);
}

TEST_F(DatasetObjectTest, ChangeExtension) {
	struct Case {
		const char* S_src;
		const char* S_ext;
		// Number of trailing extensions to strip. With 2, data.gen.gz becomes data, but data.bed
		// has too few dots and is kept whole. Dots in folder names do not count.
		int         N_dots;
		const char* S_expect;
	};
	const Case Xa_case[] = {
	    {"data.bed", "bim", 1, "data.bim"},
	    {"data.gen.gz", "fam", 2, "data.fam"},
	    {"dir/set.v2.bed", "fam", 1, "dir/set.v2.fam"},
	    {"./data.bed", "bim", 1, "./data.bim"},
	    {"run.d/data", "fam", 1, "run.d/data.fam"},
	    {"data", "fam", 1, "data.fam"},
	    {"data.bed", "fam", 2, "data.bed.fam"},
	    {nullptr, "bim", 1, nullptr},
	};
	// Grows from 5 characters in steps of 10 to 605, and the file name makes it 611. The case with
	// a null source uses this path.
	std::string S_long = "/data";
	while (S_long.size() < 600) S_long += "/folder.v1";
	S_long += "/x.bed";
	for (const Case& X : Xa_case) {
		const char* S_src = X.S_src ? X.S_src : S_long.c_str();
		std::string S_out;
		changeExtension(S_src, X.S_ext, S_out, X.N_dots);
		if (X.S_expect)
			EXPECT_EQ(S_out, X.S_expect) << S_src;
		else {
			// Longer than any fixed path buffer: nothing is cut.
			std::string S_expect(S_src);
			// Swaps bed for bim, so the expected length stays the same.
			S_expect.replace(S_expect.size() - 3, 3, "bim");
			EXPECT_GT(S_out.size(), 512u);
			EXPECT_EQ(S_out, S_expect);
		}
	}
}

TEST_F(DatasetObjectTest, SummonMetaDataset) {
	// The caller owns the returned object and deletes it through the base pointer.
	cIO* Xp_io = cIO::summon(cIO::FMT_META, "", 0);
	ASSERT_NE(Xp_io, nullptr);
	EXPECT_STREQ(Xp_io->getType(), "io.meta");
	EXPECT_EQ(Xp_io->N_sample, 0u);
	EXPECT_EQ(Xp_io->N_variant, 0u);
	EXPECT_EQ(Xp_io->getCovariates(), nullptr);
	EXPECT_EQ(Xp_io->sizeCovariate(), 0u);
	EXPECT_EQ(Xp_io->getImputedData(), nullptr);
	delete Xp_io;
}

TEST_F(DatasetObjectTest, SummonRefusesUnknownAndUnbuiltFormats) {
	struct Case {
		int32_t     N_code;
		const char* S_regex;
	};
	// The first five codes are rejected as invalid. Codes 1, 4, 5 and 8 get as far as opening the
	// input, so no file x or x.ped may exist in the working directory.
	const Case Xa_case[] = {
	    {0, "SYSERR : Invalid format requested to make I/O object"},
	    {3, "SYSERR : Invalid format requested to make I/O object"},
	    {7, "SYSERR : Invalid format requested to make I/O object"},
	    {15, "SYSERR : Invalid format requested to make I/O object"},
	    {-1, "SYSERR : Invalid format requested to make I/O object"},
	    {1, "Failed to open \\[PED/RAW file\\] file \\[x.ped\\]"},
	    {4, "Failed to open \\[LGEN file\\] file \\[x\\]"},
	    {5, "Failed to open \\[TPED dataset\\] file \\[x\\]"},
	    {8, "Failed to open \\[Dosage file\\] file \\[x\\]"},
	    {13, "SYSERR : Unexpected filetype in PLINK I/O"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.N_code);
		EXPECT_EXIT(cIO::summon(X.N_code, "x", 0), ::testing::ExitedWithCode(1), X.S_regex);
	}
}

}  // namespace TESSIR_TEST_FILE
