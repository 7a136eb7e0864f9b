// Gene annotation of variants: labels, distances, file errors and counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyses/annot.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "test_temp_folder.h"
#include "torvel.h"
#include "utils/chromosome.h"

namespace TESSIR_TEST_FILE {

namespace {

// Turns small gene lists into per-chromosome tables and checks the labels that variant positions
// get from them. Text passed to load() is written to a file, read back by loadAnnotTable and
// returned as a table, which most tests query through annotateVariant; the last tests go through
// cAnnotAnalysis and tsAnnot instead. The species limits live in the global OPT, so they are saved
// before each test, set to human and put back afterwards. A test for another species has to call
// applySpecies before load().
class AnnotTest : public TempFolderTest {
protected:
	void SetUp() override {
		TempFolderTest::SetUp();
		// Saved before applySpecies changes them; in the other order TearDown would put back the
		// human limits.
		N_maxAuto = OPT.N_maxAutoChr, N_max = OPT.N_maxChr, S_extra = OPT.S_extraChr;
		applySpecies("human");
	}
	void TearDown() override {
		// OPT outlives the test, so without this the limits of the dog test would carry over.
		// TearDown also runs when an ASSERT ends a test early.
		OPT.N_maxAutoChr = N_maxAuto, OPT.N_maxChr = N_max, OPT.S_extraChr = S_extra;
		TempFolderTest::TearDown();
	}
	// Loads the gene file text into a table of the current species.
	AnnotTable load(const std::string& S_text, AnnotLoadCount* Xp_count = nullptr) {
		// The table takes its size from the species in force at this point: codes 0 to 41 for dog
		// make 42 lists.
		AnnotTable     X_table = emptyAnnotTable();
		AnnotLoadCount X_count = loadAnnotTable(write("genes.txt", S_text).c_str(), X_table);
		if (Xp_count) *Xp_count = X_count;
		return X_table;
	}
	int32_t     N_maxAuto = 0, N_max = 0;
	// Only the pointer is kept, so the text behind it must outlive the test.
	const char* S_extra = nullptr;
};

// GENEA and GENEB overlap from 150000 to 200000, and NEARSTART begins less than 10 kb into its
// chromosome; the expected labels rest on these positions.
const char* S_GENES =
	"1\t100000\t200000\tGENEA\n"
	"1\t150000\t250000\tGENEB\n"
	"1\t500000\t600000\tGENEC\n"
	"1\t3000\t5000\tNEARSTART\n"
	"3\t2000000\t2100000\tFARGENE\n"
	"0\t100\t200\tUNKNOWNCHR\n"; // "0" names no chromosome: skipped

// A dataset whose variants are filled by hand.
class cAnnotIO : public cIO {
public:
	const char* getType() const override { return "io.test"; }
	// Record and count grow together, so N_variant stays equal to the size of Xa_vrt.
	void        add(int32_t N_chr, uint32_t N_pos) {
		VariantRecord X_vrt;
		X_vrt.N_chr = N_chr, X_vrt.N_pos = N_pos;
		Xa_vrt.push_back(X_vrt);
		N_variant++;
	}
};

} // namespace

TEST_F(AnnotTest, LabelsOnATableOfPositions) {
	AnnotTable X_table = load(S_GENES);
	// Position 150 lies inside this entry, so the "<NA>" expected for code 0 cannot come from an
	// empty list. It is pushed by hand because the loader skips chromosome "0".
	X_table[0].push_back(AnnotEntry{100, 200, "ZEROGENE"}); // a list at code 0 is never read
	// A range of -1 turns off the search for nearby genes. Otherwise the distance runs from the
	// nearer gene end: 500000 - 498500 = 1500 gives "-2Kbp", while 15001 - 5000 = 10001 is already
	// beyond 10000.
	struct Case {
		int64_t     N_range;
		int32_t     N_chr;
		uint32_t    N_pos;
		const char* S_label;
	} Xa_case[] = {
		{-1, 1, 120000, "GENEA"},                // inside one gene
		{-1, 1, 170000, "GENEA,GENEB"},          // inside two, in file order
		{-1, 1, 200000, "GENEA,GENEB"},          // both ends count as inside
		{-1, 1, 498500, "<NA>"},                 // no range: only genes covering it
		{10000, 1, 498500, "GENEC(-2Kbp)"},      // 1,500 bp before the start
		{10000, 1, 600200, "GENEC(+200bp)"},     // 200 bp after the end
		{10000, 1, 170000, "GENEA,GENEB"},       // covered genes carry no distance
		{10000, 1, 255000, "GENEB(+5Kbp)"},      // GENEA ends 55 kb before it
		{10000, 1, 100, "NEARSTART(-3Kbp)"},     // range reaches before the chromosome start
		{10000, 1, 15001, "<NA>"},               // just beyond the range
		{10000, 1, 15000, "NEARSTART(+10Kbp)"},  // at the range
		{2000000, 3, 500000, "FARGENE(-2Mbp)"},  // 1.5 Mb before
		{-1, 0, 150, "<NA>"},                    // code 0 has no annotation
		{-1, -1, 150, "<NA>"},                   // unplaced
		{-1, 27, 150, "<NA>"},                   // above the species' largest code
		{-1, 2, 150000, "<NA>"},                 // no gene on that chromosome
	};
	for (const Case& X : Xa_case)
		EXPECT_EQ(annotateVariant(X_table, X.N_chr, X.N_pos, X.N_range), X.S_label)
			<< "range " << X.N_range << " chr " << X.N_chr << " pos " << X.N_pos;
}

// Halves round up, and the unit is chosen before rounding: 999999 is still below a million, so it
// reads 1000Kbp and not 1Mbp.
TEST_F(AnnotTest, DistanceTextRoundsToItsUnit) {
	struct Case {
		uint64_t    N_dist;
		char        C_sign;
		const char* S_text;
	} Xa_case[] = {{0, '+', "+0bp"},         {999, '-', "-999bp"},      {1000, '+', "+1Kbp"},
	               {1499, '+', "+1Kbp"},      {1500, '-', "-2Kbp"},      {999999, '+', "+1000Kbp"},
	               {1000000, '+', "+1Mbp"},   {1500000, '-', "-2Mbp"},   {12345678, '+', "+12Mbp"}};
	for (const Case& X : Xa_case) EXPECT_EQ(annotDistance(X.N_dist, X.C_sign), X.S_text) << X.N_dist;
}

// Blanks separate the first three columns as tabs do, and the rest of the line is the name. The
// carriage return of a Windows line end goes with the trailing blanks.
TEST_F(AnnotTest, NamesKeepInnerBlanksAndLoseTrailingOnes) {
	AnnotTable X_table = load("1 10 20   my gene \t \r\n2\t5\t6\tG2\n");
	ASSERT_EQ(X_table[1].size(), 1u);
	EXPECT_EQ(X_table[1][0].S_name, "my gene");
	EXPECT_EQ(X_table[1][0].N_start, 10);
	EXPECT_EQ(X_table[1][0].N_end, 20);
	EXPECT_EQ(X_table[2][0].S_name, "G2");
}

TEST_F(AnnotTest, UnknownChromosomesAreSkippedInOneWarningAndCounted) {
	testing::internal::CaptureStderr();
	AnnotLoadCount X_count;
	AnnotTable     X_table = load("1\t1\t9\tA\nchrQ\t1\t9\tB\n1\t20\t30\tC\nfoo\t1\t9\tD\n2\t1\t9\tE\n", &X_count);
	std::string    S_err   = testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_count.N_loaded, 3u);
	EXPECT_EQ(X_count.N_skipped, 2u);
	EXPECT_NE(S_err.find("[3] annotation entries loaded"), std::string::npos) << S_err;
	EXPECT_NE(S_err.find("[2] lines of gene annotation file"), std::string::npos) << S_err;
	// The first and last occurrence coincide, so two skipped lines do not give two warnings.
	EXPECT_EQ(S_err.find("WARNING"), S_err.rfind("WARNING"));
	// C follows the chrQ line, which shows that loading goes on after a skipped line.
	EXPECT_EQ(annotateVariant(X_table, 1, 25, -1), "C");
}

TEST_F(AnnotTest, NoWarningWhenEveryChromosomeIsKnown) {
	testing::internal::CaptureStderr();
	load("1\t1\t9\tA\n2\t1\t9\tB\nX\t1\t9\tC\n");
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("[3] annotation entries loaded"), std::string::npos) << S_err;
	EXPECT_EQ(S_err.find("WARNING"), std::string::npos) << S_err;
}

TEST_F(AnnotTest, TableReachesTheSpeciesLargestCode) {
	applySpecies("dog");
	ASSERT_EQ(OPT.N_maxChr, 41);
	std::string S_chr41 = getChrStr(41);
	// If the name did not map back to 41, the loader would skip its line and the checks below
	// would mislead.
	ASSERT_EQ(getChr(S_chr41.c_str()), 41);
	AnnotTable X_table = load(S_chr41 + "\t100\t200\tLAST\n38\t1\t5\tAUTO\n");
	EXPECT_EQ(X_table.size(), 42u);
	EXPECT_EQ(annotateVariant(X_table, 41, 150, -1), "LAST");
	EXPECT_EQ(annotateVariant(X_table, 38, 3, -1), "AUTO");
}

// Line numbers count from 1 and include the good lines. A missing fourth column and a name made
// only of blanks halt with different errors, and "9x" shows that a number followed by other
// characters is refused.
TEST_F(AnnotTest, MalformedLinesHalt) {
	struct Case {
		const char* S_text;
		const char* S_pattern;
	} Xa_case[] = {
		{"1\t1\t9\tA\n1\t100\t200\n", "INVL_ANNOGENE_FORMAT.*at line \\[2\\], expected to have \\[4\\] columns but \\[3\\] columns found"},
		{"1 100\n", "at line \\[1\\], expected to have \\[4\\] columns but \\[2\\] columns found"},
		{"1\n", "expected to have \\[4\\] columns but \\[1\\] columns found"},
		{"1\t1\t9\tA\n1\t100\t200\t \t\n", "NULL_ANNOGENENAME.*Gene name of annotation definition is EMPTY at line \\[2\\]"},
		{"1\tabc\t9\tA\n", "Invalid position \\[abc\\] at line \\[1\\] of gene annotation file"},
		{"1\t5\t9x\tA\n", "Invalid position \\[9x\\] at line \\[1\\]"},
	};
	// Each load halts in a child process, so the loop goes on to the next case. The pattern is
	// matched against the child's stderr.
	for (const Case& X : Xa_case)
		EXPECT_EXIT(load(X.S_text), ::testing::ExitedWithCode(1), X.S_pattern) << X.S_text;
}

TEST_F(AnnotTest, AnalysisWritesEveryVariantsLabel) {
	cAnnotIO X_io;
	X_io.add(1, 170000);
	X_io.add(1, 498500);
	// A variant without a chromosome still receives the "<NA>" text.
	X_io.add(0, 150);
	AnnotSettings X_set;
	X_set.S_geneFile = write("genes.txt", S_GENES);
	X_set.N_range    = 10000;
	cAnnotAnalysis X_annot(&X_io, X_set);
	X_annot.run();
	EXPECT_STREQ(X_io.Xa_vrt[0].S_annot, "GENEA,GENEB");
	EXPECT_STREQ(X_io.Xa_vrt[1].S_annot, "GENEC(-2Kbp)");
	EXPECT_STREQ(X_io.Xa_vrt[2].S_annot, "<NA>");
	X_annot.run(); // a second run replaces the texts
	EXPECT_STREQ(X_io.Xa_vrt[0].S_annot, "GENEA,GENEB");
}

TEST_F(AnnotTest, VariantLevelAnnotationAndMissingDatasetHalt) {
	cAnnotIO      X_io;
	AnnotSettings X_set;
	X_set.B_variant = true;
	// The constructor itself halts; run() is not reached and no gene file is needed.
	EXPECT_EXIT(cAnnotAnalysis(&X_io, X_set), ::testing::ExitedWithCode(1),
	            "SYST_NULL_IMPLEMENT.*\\[SNP-level annotation\\] feature is not implemented");
	EXPECT_EXIT(tsAnnot(nullptr), ::testing::ExitedWithCode(1), "HALTED in \\[tsAnnot\\].*SYST_NULL_IO");
	// The halts above took place in child processes, so they left no state in this one.
	releaseAnnot(); // nothing was built: a no-op
}

}  // namespace TESSIR_TEST_FILE
