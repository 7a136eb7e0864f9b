/*
 * Checks how chromosome names and numeric codes map to each other under ten species, and how a
 * stretch of sequence is copied from either strand. applySpecies writes the species' limits and
 * letter string into the shared OPT object, and the name and code functions answer according to
 * what OPT holds at that moment. A test therefore applies a species before it asks, and the same
 * text may give another code after the next call. The fixture starts each test as human; the
 * strand test at the end needs no species.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "torvel.h"
#include "frame/option.h"
#include "utils/chromosome.h"

namespace TESSIR_TEST_FILE {

namespace {

const char* const Sa_speciesNames[] = {"human", "rice", "mouse", "rat", "rabbit", "sheep", "cow", "horse", "dog", "pig"};

// Restores the species settings of the option object after each test.
class ChromosomeTest : public ::testing::Test {
protected:
	// The old values are saved before applySpecies overwrites them; in the other order TearDown
	// would put back human rather than what the test found.
	void SetUp() override {
		N_maxChr     = OPT.N_maxChr;
		N_maxAutoChr = OPT.N_maxAutoChr;
		S_extraChr   = OPT.S_extraChr;
		applySpecies("human");
	}
	void TearDown() override {
		OPT.N_maxChr     = N_maxChr;
		OPT.N_maxAutoChr = N_maxAutoChr;
		OPT.S_extraChr   = S_extraChr;
	}
	int32_t     N_maxChr, N_maxAutoChr;
	const char* S_extraChr;
};

using ChromosomeDeathTest = ChromosomeTest;

// Names of the codes above the autosomes, written out from the species table.
std::vector<std::string> extraNames(const std::string& S_species) {
	if (S_species == "human") return {"X", "Y", "XY", "MT"}; // PLINK's 23 to 26
	if (S_species == "rice") return {"MT", "CH"};
	return {"X", "Y", "MT"};
}

} // namespace

TEST_F(ChromosomeTest, SpeciesTable) {
	struct {
		const char* S_name;
		int32_t     N_auto, N_max;
		const char* S_extra;
	} Xa_exp[] = {
		{"human", 22, 26, "XYZM"}, {"rice", 12, 14, "MC"}, {"mouse", 19, 22, "XYM"}, {"rat", 20, 23, "XYM"},
		{"rabbit", 21, 24, "XYM"}, {"sheep", 26, 29, "XYM"}, {"cow", 29, 32, "XYM"}, {"horse", 31, 34, "XYM"},
		{"dog", 38, 41, "XYM"}, {"pig", 18, 21, "XYM"},
	};
	int32_t N_highest = 0;
	for (const auto& X : Xa_exp) {
		SCOPED_TRACE(X.S_name);
		applySpecies(X.S_name);
		EXPECT_EQ(OPT.N_maxAutoChr, X.N_auto);
		EXPECT_EQ(OPT.N_maxChr, X.N_max);
		EXPECT_STREQ(OPT.S_extraChr, X.S_extra);
		// Each letter of S_extraChr stands for one code above the autosomes: human has 22 + 4
		// letters = 26, rice 12 + 2 = 14.
		EXPECT_EQ(OPT.N_maxChr, OPT.N_maxAutoChr + (int32_t)strlen(OPT.S_extraChr));
		N_highest = std::max(N_highest, X.N_max);
	}
	// The constant must equal the largest N_max of the table, here 41 from dog; a new species with
	// more codes has to raise it.
	EXPECT_EQ(MAX_CHR_ANY_SPECIES, N_highest);
}

TEST_F(ChromosomeTest, SpeciesNameIgnoresCaseAndNullMeansHuman) {
	applySpecies("DoG");
	EXPECT_EQ(OPT.N_maxChr, 41);
	applySpecies(nullptr);
	EXPECT_EQ(OPT.N_maxChr, 26);
	// The lookup reports an unknown name or null by returning null, whereas applySpecies turns
	// null into human and halts on an unknown name.
	EXPECT_EQ(findSpecies("cat"), nullptr);
	EXPECT_EQ(findSpecies(nullptr), nullptr);
	EXPECT_STREQ(defaultSpecies().S_name, "human");
}

TEST_F(ChromosomeDeathTest, UnknownSpeciesHalts) {
	EXPECT_EXIT(applySpecies("cat"), ::testing::ExitedWithCode(1), "String value \\[cat\\] for option \\[--species\\]");
}

TEST_F(ChromosomeTest, RoundTripEverySpecies) {
	for (const char* S_sp : Sa_speciesNames) {
		SCOPED_TRACE(S_sp);
		applySpecies(S_sp);
		std::vector<std::string> Sa_extra = extraNames(S_sp);
		// Guards the index into Sa_extra below, which would run past the end if the list were
		// shorter than the code range.
		ASSERT_EQ((int32_t)Sa_extra.size(), OPT.N_maxChr - OPT.N_maxAutoChr);
		for (int32_t c = 1; c <= OPT.N_maxChr; c++) {
			// Code 25 in human gives index 25 - 22 - 1 = 2, which is XY.
			std::string S_exp = c <= OPT.N_maxAutoChr ? std::to_string(c) : Sa_extra[c - OPT.N_maxAutoChr - 1];
			ASSERT_EQ(getChrStr(c), S_exp) << "code " << c;
			// Every name the program writes reads back to its code.
			for (const char* S_pfx : {"", "chr", "Chr", "CHR"})
				EXPECT_EQ(getChr((S_pfx + S_exp).c_str()), c) << S_pfx << S_exp;
		}
		// Codes on both sides of the valid range 1 to N_maxChr print as Un, and the number just
		// above it does not read back.
		EXPECT_STREQ(getChrStr(0), "Un");
		EXPECT_STREQ(getChrStr(-1), "Un");
		EXPECT_STREQ(getChrStr(OPT.N_maxChr + 1), "Un");
		EXPECT_EQ(getChr(std::to_string(OPT.N_maxChr + 1).c_str()), -1);
	}
}

TEST_F(ChromosomeTest, GetChrCases) {
	struct {
		const char* S_species;
		const char* S_text;
		int32_t     N_exp;
	} Xa_cases[] = {
		{"human", "chr1", 1}, {"human", "22", 22}, {"human", "23", 23}, {"human", "26", 26}, {"human", "27", -1},
		{"human", "X", 23}, {"human", "chrX", 23}, {"human", "Y", 24}, {"human", "chrY", 24}, {"human", "XY", 25},
		{"human", "chrXY", 25}, {"human", "MT", 26}, {"human", "M", 26}, {"human", "chrM", 26}, {"human", "chrMT", 26},
		{"human", "Xq", -1}, {"human", "X1", -1}, {"human", "XYZ", -1}, {"human", "0", -1}, {"human", "chrUn", -1}, {"human", "-3", -1},
		{"human", " 5", 5}, {"human", "5abc", -1}, {"human", "x", -1}, {"human", "xy", -1}, {"human", "cHR1", -1},
		{"human", "", -1}, {"human", "99999999999999999999", -1}, {"human", "C", -1}, {"human", "chr", -1},
		{"mouse", "20", 20}, {"mouse", "X", 20}, {"mouse", "chrX", 20}, {"mouse", "M", 22}, {"mouse", "MT", 22},
		{"mouse", "XY", -1}, {"mouse", "Y", 21}, {"dog", "X", 39}, {"dog", "MT", 41},
		{"rice", "C", 14}, {"rice", "CH", 14}, {"rice", "Y", -1}, {"rice", "M", 13}, {"rice", "15", -1},
		{"rice", "X", -1}, {"rice", "XY", -1},
		{"dog", "41", 41}, {"dog", "42", -1}, {"dog", "chr38", 38},
	};
	for (const auto& X : Xa_cases) {
		// Applied for each row because the result depends on it: X is 23 in human, 20 in mouse, 39
		// in dog and -1 in rice.
		applySpecies(X.S_species);
		EXPECT_EQ(getChr(X.S_text), X.N_exp) << X.S_species << " [" << X.S_text << "]";
	}
	EXPECT_EQ(getChr(nullptr), -1);
}

// A contig named after a chromosome with trailing text (hg19 and its BIM
// files) is not that chromosome: only the whole name counts.
TEST_F(ChromosomeTest, ContigsWithTrailingTextAreUnplaced) {
	// Includes texts that a lenient number parser would accept in part or in another notation,
	// such as 22q, 1.0, 0x1A (26 in hexadecimal) and 1e2.
	const char* const Sa_contig[] = {"chr1_gl000191_random", "chr6_cox_hap2", "17_ctg5_hap1", "chrUn_gl000220",
		"GL000192.1", "chrY_random", "MTx", "Mito", "CHR", "X_1", "XY_par", "chr1 ", "1.0", "22q", "0x1A", "1e2"};
	for (const char* S_sp : {"human", "mouse", "dog", "rice"}) {
		applySpecies(S_sp);
		for (const char* S : Sa_contig) EXPECT_EQ(getChr(S), -1) << S_sp << " [" << S << "]";
	}
	applySpecies("human");
	struct {
		const char* S_text;
		int32_t     N_exp;
	} Xa_placed[] = {{"chr1", 1}, {"1", 1}, {"X", 23}, {"chrX", 23}, {"17", 17}, {"chr6", 6}, {"CHR22", 22},
		{"chrMT", 26}, {"01", 1}};
	for (const auto& X : Xa_placed) EXPECT_EQ(getChr(X.S_text), X.N_exp) << X.S_text;
	applySpecies("rice");
	EXPECT_EQ(getChr("CH"), 14);
	EXPECT_EQ(getChr("CHx"), -1);
}

// getChr returns -1 both for an unplaced name and for an unreadable one; isUnplacedName tells them
// apart. It takes whole names only, and case matters: Un passes, un does not.
TEST_F(ChromosomeTest, NamesOfTheUnplacedCode) {
	for (const char* S : {"0", "Un", "chr0", "chrUn", "ChrUn", "CHR0"}) EXPECT_TRUE(isUnplacedName(S)) << S;
	for (const char* S : {"chrUn_gl000220", "00", "un", "", "1", "chr1_random"}) EXPECT_FALSE(isUnplacedName(S)) << S;
	EXPECT_FALSE(isUnplacedName(nullptr));
}

TEST_F(ChromosomeTest, NamesOfLetterCodes) {
	applySpecies("human");
	EXPECT_STREQ(getChrStr(23), "X");
	EXPECT_STREQ(getChrStr(24), "Y");
	EXPECT_STREQ(getChrStr(25), "XY");
	EXPECT_STREQ(getChrStr(26), "MT");
	applySpecies("mouse");
	EXPECT_STREQ(getChrStr(20), "X");
	EXPECT_STREQ(getChrStr(22), "MT");
	applySpecies("rice");
	EXPECT_STREQ(getChrStr(13), "MT");
	EXPECT_STREQ(getChrStr(14), "CH");
}

TEST_F(ChromosomeTest, UnsetSpeciesFallsBackToHuman) {
	// Zero limits and an empty letter string represent options on which no species was applied;
	// the lookups must then answer as for human.
	OPT.N_maxChr     = 0;
	OPT.N_maxAutoChr = 0;
	OPT.S_extraChr   = "";
	EXPECT_EQ(getChr("26"), 26);
	EXPECT_EQ(getChr("XY"), 25);
	EXPECT_STREQ(getChrStr(23), "X");
	EXPECT_EQ(checkAutosome(22), 22);
	EXPECT_TRUE(isChrX(23));
}

// X is the code right after the autosomes for every species that has one.
TEST_F(ChromosomeTest, XChromosomeCode) {
	struct {
		const char* S_species;
		int32_t     N_x;
	} Xa_case[] = {{"human", 23}, {"mouse", 20}, {"rat", 21}, {"rabbit", 22}, {"sheep", 27}, {"cow", 30},
		{"horse", 32}, {"dog", 39}, {"pig", 19}, {"rice", -1}};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.S_species);
		applySpecies(X.S_species);
		EXPECT_EQ(chrXCode(), X.N_x);
		EXPECT_EQ(getChr("X"), X.N_x); // -1 where there is no X
		// The loop goes one code past each end of the range. For rice N_x is -1, so without the
		// N_x > 0 test the expected value at c = -1 would wrongly be true.
		for (int32_t c = -1; c <= OPT.N_maxChr + 1; c++) EXPECT_EQ(isChrX(c), X.N_x > 0 && c == X.N_x) << c;
	}
	// Rice has no X: the code after its autosomes is its mitochondrion.
	applySpecies("rice");
	EXPECT_STREQ(getChrStr(13), "MT");
}

TEST_F(ChromosomeTest, AutosomeChecks) {
	struct {
		const char* S_text;
		int32_t     N_exp;
	} Xa_auto[] = {{"1", 1}, {"22", 22}, {"23", -1}, {"X", -1}, {"XY", -1}, {"Y", -1}, {"M", -1}, {"MT", -1},
		{"0", -1}, {"-5", -1}, {"", -1}, {"ab", -1},
		// The whole text is the number, as for getChr: trailing text names no autosome.
		{"1_", -1}, {"1p", -1}, {"2 ", -1}, {"01", 1}};
	for (const auto& X : Xa_auto) EXPECT_EQ(getChrAuto(X.S_text), X.N_exp) << "[" << X.S_text << "]";

	struct {
		int32_t N_in, N_exp;
	} Xa_chk[] = {{0, -1}, {1, 1}, {22, 22}, {23, -1}, {-1, -1}, {-5, -1}};
	for (const auto& X : Xa_chk) EXPECT_EQ(checkAutosome(X.N_in), X.N_exp) << X.N_in;

	// The autosome limit follows the species: 38 is valid for dog, though human stops at 22.
	applySpecies("dog");
	EXPECT_EQ(getChrAuto("38"), 38);
	EXPECT_EQ(checkAutosome(39), -1);
}

TEST_F(ChromosomeDeathTest, LongAutosomeTextEndsTheProgram) {
	// Short texts that name no autosome return -1, as 23 and ab do above, but these longer ones
	// halt, even 100, which is a plain number.
	EXPECT_EXIT(getChrAuto("chr1"), ::testing::ExitedWithCode(1), "Invalid chromosome definition \\[chr1\\]");
	EXPECT_EXIT(getChrAuto("100"), ::testing::ExitedWithCode(1), "Invalid chromosome definition \\[100\\]");
}

TEST(SeqStrand, ForwardCopyAndReverseComplement) {
	const char* S_seq = "AACGTNAT";
	char        S_out[16];
	struct {
		int32_t     N_from, N_to;
		const char* S_exp;
	} Xa_cases[] = {
		{1, 4, "ACGT"},   // forward, both ends included
		{4, 1, "ACGT"},   // reverse complement of ACGT is ACGT
		{5, 2, "NACG"},   // N, T, G, C read backwards and complemented
		{7, 7, "A"},      // a single base is complemented
		{0, 7, "AACGTNAT"},
	};
	for (const auto& X : Xa_cases) {
		// Positions count from 0 and include both ends; N_from greater than or equal to N_to
		// selects the reverse complement. For 5 to 2 the bases N, T, G, C become N, A, C, G.
		EXPECT_EQ(getSeqStrand(S_seq, X.N_from, X.N_to, S_out), 1);
		EXPECT_STREQ(S_out, X.S_exp) << X.N_from << ".." << X.N_to;
	}
	// A base outside A, C, G, T, N stops the reverse complement.
	getSeqStrand("ACgT", 3, 0, S_out);
	// Read from position 3 down, T becomes A, then the lower-case g ends the copy, leaving a
	// terminated string of one base.
	EXPECT_STREQ(S_out, "A");
}

}  // namespace TESSIR_TEST_FILE
