// Who a sample of a file is: the one rule that matches a file's lines to the
// dataset's samples, on a study whose IIDs the README's recipe prefixed
// with their FID (families that number their members 1, 2, 3) beside
// samples whose IIDs are plain, and the verdict on whole files.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <fstream>

#include "dataset/sample_ids.h"
#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

class SampleIdsTest : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		X_io.S_sampleFile = "study.fam";
		// IMP01 and IMP02: imported mice, numbers whose leading zeros count.
		X_io.lines({"F1 F1_1 0 0 1 -9", "F1 F1_2 0 0 2 -9", "F1 F1_3 F1_1 F1_2 1 -9", "F2 F2_1 0 0 1 -9",
		            "F2 F2_2 0 0 2 -9", "G1 A 0 0 1 -9", "U7 U7 0 0 2 -9", "IMP01 007 0 0 1 -9",
		            "IMP02 7 0 0 2 -9"});
	}
	cTestIO X_io;
};

struct MatchCase {
	const char*  S_what;
	const char*  S_fid;
	const char*  S_iid;
	bool         B_noFamily; // the other lines of the file give no family
	eSampleMatch N_how;
	const char*  S_sample; // the dataset's IID the line names or stands for
	uint32_t     N_candidates;
	bool         B_fileHasPrefix;
};

} // namespace

TEST_F(SampleIdsTest, EachLineIsMatchedByTheOneRule) {
	const MatchCase Xa_case[] = {
	    {"exact", "F1", "F1_2", false, SAMPLE_EXACT, "F1_2", 0, false},
	    {"IID alone", "", "A", true, SAMPLE_EXACT, "A", 0, false},
	    {"a file of R's row names", "F1_3", "F1_3", true, SAMPLE_BY_IID, "F1_3", 0, false},
	    {"the same in a file of families", "F1_3", "F1_3", false, SAMPLE_OTHER_FAMILY, "F1_3", 0, false},
	    {"another family", "F9", "F1_1", false, SAMPLE_OTHER_FAMILY, "F1_1", 0, false},
	    {"another family, of the dataset", "F2", "F1_1", false, SAMPLE_OTHER_FAMILY, "F1_1", 0, false},
	    {"IID numbered within its family", "F2", "2", false, SAMPLE_PREFIXED, "F2_2", 1, false},
	    {"the same number without family, one sample", "", "3", true, SAMPLE_PREFIXED, "F1_3", 1, false},
	    {"the same number without family, two samples", "", "1", true, SAMPLE_PREFIXED, "F1_1", 2, false},
	    {"a prefix the dataset lacks", "G1", "G1_A", false, SAMPLE_PREFIXED, "A", 1, true},
	    {"the same without family", "", "G1_A", true, SAMPLE_PREFIXED, "A", 1, true},
	    {"another family's number", "F2", "3", false, SAMPLE_ABSENT, "", 0, false},
	    {"no sample", "X", "Y", false, SAMPLE_ABSENT, "", 0, false},
	};
	for (const MatchCase& X : Xa_case) {
		SCOPED_TRACE(X.S_what);
		// The line alone, or beside a line that gives a family.
		// (Of another family whose FID is the dataset's: MatchesThatNoCopyMends.)
		std::vector<FileSampleLine> Xa_line = {FileSampleLine{X.S_fid, X.S_iid, 2}};
		if (!X.B_noFamily) Xa_line.push_back(FileSampleLine{"F1", "F1_1", 3});
		cFileSamples       X_file(X_io, "test file", "t.txt", Xa_line);
		const SampleMatch& M = X_file.match(0);
		EXPECT_EQ(X_file.byIid(), X.B_noFamily);
		EXPECT_EQ(M.N_how, X.N_how);
		const std::string S_named = M.Xp_sample ? M.Xp_sample->S_IID : M.S_dataIid;
		EXPECT_EQ(S_named, X.S_sample);
		EXPECT_EQ(M.N_candidates, X.N_candidates);
		EXPECT_EQ(M.B_fileHasPrefix, X.B_fileHasPrefix);
	}
}

TEST_F(SampleIdsTest, TheVerdictOnAFileNamesTheCause) {
	struct {
		const char*                 S_what;
		std::vector<FileSampleLine> Xa_line;
		const char*                 S_halt; // empty: the file passes
	} Xa_case[] = {
	    {"exact, with a sample the dataset lacks", {{"F1", "F1_1", 1}, {"Z", "Z", 2}}, ""},
	    {"R's row names", {{"F1_1", "F1_1", 1}, {"A", "A", 2}}, ""},
	    {"a prefixed line beside the sample's own", {{"F1", "F1_1", 1}, {"F1", "1", 2}}, ""},
	    {"another family",
	     {{"F1", "F1_1", 1}, {"F9", "F1_2", 7}},
	     "Sample \\[F9::F1_2\\] registered \\[F1\\] family in data: the FIDs differ, the test file \\[t.txt\\] giving "
	     "\\[F9\\] at line \\[7\\] and the dataset's sample file \\[study.fam\\] giving \\[F1\\] \\(\\[1\\] line of the "
	     "file differs so\\)\\. .*write the dataset's FIDs in the file"},
	    {"IIDs numbered within families",
	     {{"F1", "1", 2}, {"F1", "2", 3}},
	     "\\[2\\] lines of the test file \\[t.txt\\] name samples by the IID without the family ID that the "
	     "dataset's IIDs carry .*line \\[2\\] gives \\[F1::1\\], the dataset's sample \\[F1::F1_1\\]\\.  Prefix the "
	     "file's IIDs the same way"},
	    {"numbers without their families",
	     {{"", "2", 4}, {"", "3", 5}},
	     "The test file \\[t.txt\\] names samples by IIDs numbered within their families.*line \\[4\\] gives \\[2\\], "
	     "the IID of \\[2\\] samples of the dataset"},
	    {"a prefix the dataset lacks",
	     {{"G1", "G1_A", 9}},
	     "\\[1\\] lines of the test file \\[t.txt\\] name samples by the IID with the family ID prefixed.*line \\[9\\] "
	     "gives \\[G1::G1_A\\], the dataset's sample \\[G1::A\\]"},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.S_what);
		cFileSamples X_file(X_io, "test file", "t.txt", X.Xa_line);
		if (!*X.S_halt) {
			testing::internal::CaptureStderr();
			X_file.judge("test");
			testing::internal::GetCapturedStderr();
			continue;
		}
		EXPECT_EXIT(X_file.judge("test"), ::testing::ExitedWithCode(1), X.S_halt);
	}
}

// A line of another family is marked when its FID is a family of the
// dataset too, which lacks its IID: the line may name a sample of that
// family as well.
TEST_F(SampleIdsTest, AFamilyOfTheDatasetThatLacksTheIidIsMarked) {
	const struct {
		const char* S_fid;
		const char* S_iid;
		bool        B_lacks;
	} Xa_case[] = {{"IMP01", "7", true}, {"F2", "F1_1", true}, {"F9", "F1_1", false}, {"IMP02", "7", false},
	               {"IMP01", "007", false}};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(std::string(X.S_fid) + " " + X.S_iid);
		cFileSamples X_file(X_io, "test file", "t.txt", {FileSampleLine{X.S_fid, X.S_iid, 1}});
		EXPECT_EQ(X_file.match(0).B_familyLacksIid, X.B_lacks);
	}
}

// The verdicts that no copy mends: each halts naming its cause and writes
// nothing, beside the files of the same shapes that pass.
TEST_F(SampleIdsTest, CausesThatNoCopyMendsHaltWithoutACopy) {
	struct {
		const char*                 S_what;
		std::vector<FileSampleLine> Xa_line;
		const char*                 S_halt; // empty: the file passes
	} Xa_case[] = {
	    {"a family of the dataset that lacks the IID, a spreadsheet's dropped zeros",
	     {{"IMP01", "7", 1}, {"F1", "F1_1", 2}},
	     "In the test file \\[t.txt\\], line \\[1\\] gives \\[IMP01::7\\], but the family \\[IMP01\\] of the "
	     "dataset's sample file \\[study.fam\\] has no sample \\[7\\]: the line may name the dataset's sample "
	     "\\[IMP02::7\\] of another family, its FID written otherwise, or its sample \\[IMP01::007\\], its IID "
	     "written otherwise.*The file cannot tell which \\(\\[1\\] line of the file is so\\)"},
	    {"a family of the dataset that lacks the IID, no sample alike",
	     {{"F2", "F1_1", 4}},
	     "line \\[4\\] gives \\[F2::F1_1\\], but the family \\[F2\\] .* has no sample \\[F1_1\\]: the line "
	     "may name the dataset's sample \\[F1::F1_1\\] of another family, its FID written otherwise, or a sample "
	     "of it \\(such as \\[F2::F2_1\\] and \\[F2::F2_2\\]\\) whose IID the file writes otherwise"},
	    {"numbers of litters as R's row names, the imported mouse 7 among them",
	     {{"7", "7", 1}, {"A", "A", 2}, {"U7", "U7", 3}, {"7", "7", 4}, {"A", "A", 5}, {"7", "7", 6}},
	     "The test file \\[t.txt\\] gives no family .* and \\[2\\] IIDs are on more than one line \\(\\[7\\] at "
	     "lines \\[1\\] and \\[4\\] and \\[1\\] more; \\[A\\] at lines \\[2\\] and \\[5\\]\\): such lines "
	     "cannot say whether they name one sample or samples of several families"},
	    {"IIDs alone, repeated", {{"", "A", 1}, {"", "A", 2}}, "\\[A\\] at lines \\[1\\] and \\[2\\]"},
	    {"IDs with blanks in their quotes",
	     {{"F1", "F1_1 ", 1}, {"F2", " F2_2", 2}, {"F2", "F2 1", 3}},
	     "The test file \\[t.txt\\] gives IDs with blanks inside their quotes: line \\[1\\] gives "
	     "\\[\"F1\" \"F1_1 \"\\], which names no sample of the dataset, where \\[F1::F1_1\\] would name its "
	     "sample \\[F1::F1_1\\] \\(\\[2\\] lines of the file name no sample so\\)"},
	    {"R's row names with blanks in their quotes", {{"A ", "A ", 1}}, "line \\[1\\] gives \\[\"A \" \"A \"\\]"},
	    {"a line repeated in a file of families", {{"F1", "F1_1", 1}, {"F1", "F1_1", 2}}, ""},
	    {"R's row names, each once", {{"007", "007", 1}, {"7", "7", 2}, {"A", "A", 3}}, ""},
	    {"the right mice", {{"IMP01", "007", 1}, {"IMP02", "7", 2}}, ""},
	    {"blanks in quotes that name no sample either", {{"X", "Y ", 1}}, ""},
	};
	MendedCopy X_copy;
	X_copy.S_ext  = "t.mended";
	X_copy.F_give = [](const std::string& S) { return "--x " + S; };
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.S_what);
		cFileSamples X_file(X_io, "test file", S_dir + "/t.txt", X.Xa_line);
		cFileSamples X_named(X_io, "test file", "t.txt", X.Xa_line);
		if (!*X.S_halt) {
			testing::internal::CaptureStderr();
			X_named.judge("test");
			testing::internal::GetCapturedStderr();
			continue;
		}
		EXPECT_EXIT(X_named.judge("test"), ::testing::ExitedWithCode(1), X.S_halt);
		{ std::ofstream X_in(S_dir + "/t.txt"); }
		std::remove(out("t.mended").c_str());
		EXPECT_EXIT(X_file.judge("test", X_copy), ::testing::ExitedWithCode(1), "");
		EXPECT_FALSE(std::ifstream(out("t.mended")).good()) << "a copy was written";
	}
}

// An ID that holds a NUL byte (the bytes of an EMMA_KIN file's IDs, which no
// line reader has seen) is refused by the rule itself, for lines and IDs.
TEST_F(SampleIdsTest, AnIdWithANulByteIsRefused) {
	const std::string S_cut("F1\0_1", 5);
	EXPECT_EXIT(cFileSamples(X_io, "test file", "t.txt", {FileSampleLine{"F1", S_cut, 4}}), ::testing::ExitedWithCode(1),
	            "The test file \\[t.txt\\] gives an ID that holds a NUL byte at its character \\[3\\], after "
	            "\\[F1\\] \\(line \\[4\\]\\)");
	EXPECT_EXIT(
	    {
		    cFileSamples X_ids(X_io, "EMMA_KIN file", "k.kin");
		    X_ids.add(FileSampleLine{std::string(), "F1_1", 1});
		    X_ids.add(FileSampleLine{std::string(), S_cut, 2});
	    },
	    ::testing::ExitedWithCode(1), "EMMA_KIN file \\[k.kin\\] gives an ID .* \\(ID \\[2\\]\\)");
}

TEST_F(SampleIdsTest, RowNamesAreNotedAndUnknownLinesCounted) {
	cFileSamples X_file(X_io, "test file", "t.txt", {{"F1_1", "F1_1", 2}, {"U7", "U7", 3}, {"Q", "Q", 4}});
	testing::internal::CaptureStderr();
	X_file.judge("test");
	X_file.logAbsent("test");
	const std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("NOTE"), std::string::npos) << S_log;
	EXPECT_NE(S_log.find("[1] samples of the test file [t.txt] are matched by their IID alone"), std::string::npos)
	    << S_log;
	EXPECT_NE(S_log.find("(the first: [F1_1], where it gives [F1])"), std::string::npos) << S_log;
	EXPECT_NE(S_log.find("[1] lines of the test file [t.txt] name no sample of the dataset and are skipped"),
	          std::string::npos)
	    << S_log;
	EXPECT_EQ(X_file.absent(), 1u);
}

// A file refused for its IDs is written mended beside the output prefix:
// the lines of another family get the dataset's FID, the IIDs numbered
// within families the dataset's (FID_IID); a line that a line of the file
// names exactly, a sample the dataset lacks, the header and every other
// field stay as they were written (quotes, separators, digits).
TEST_F(SampleIdsTest, AFileRefusedForItsIdsIsWrittenMended) {
	const std::string S_in = S_dir + "/t.txt";
	{
		std::ofstream X_out(S_in);
		X_out << "\"FID\"\t\"IID\"\t\"Q\"\r\n"  // 1: R's quoted header, CR-LF
		      << "\"F9\"\t\"F1_2\"\t1.50\r\n"    // 2: another family
		      << "F2 2  \"a b\"\r\n"             // 3: numbered within its family
		      << "F1\t1\t3\r\n"                  // 4: F1_1, named exactly by line 5
		      << "F1\tF1_1\t4\r\n"               // 5: exact
		      << "X\tY\t5\r\n";                  // 6: no sample
	}
	std::vector<FileSampleLine> Xa_line = {{"F9", "F1_2", 2}, {"F2", "2", 3}, {"F1", "1", 4}, {"F1", "F1_1", 5},
	                                       {"X", "Y", 6}};
	cFileSamples      X_file(X_io, "test file", S_in, Xa_line);
	const std::string S_copy = X_file.writeMended("t.mended");
	EXPECT_EQ(S_copy, out("t.mended"));
	EXPECT_EQ(readFile(S_copy), "\"FID\"\t\"IID\"\t\"Q\"\n"
	                            "F1\tF1_2\t1.50\n"
	                            "F2\tF2_2\t\"a b\"\n"
	                            "F1\t1\t3\n"
	                            "F1\tF1_1\t4\n"
	                            "X\tY\t5\n");
	// The verdict names the copy and the options that give it.
	MendedCopy X_copy;
	X_copy.S_ext  = "t.mended";
	X_copy.F_give = [](const std::string& S) { return "--x " + S; };
	EXPECT_EXIT(X_file.judge("test", X_copy), ::testing::ExitedWithCode(1),
	            "write the dataset's FIDs in the file: \\[[^]]*res\\.t\\.mended\\] holds the file with the "
	            "dataset's FIDs on the lines that give others, every other line as it is \\(give --x [^)]*res\\.t\\.mended\\)");
}

TEST(SampleLineFields, QuotesAndLineEndsAsRAndPandasWriteThem) {
	EXPECT_EQ(sampleLineFields("\"F 1\"\t\"I1\"  0 0\r\n"), (std::vector<std::string>{"F 1", "I1", "0", "0"}));
	EXPECT_EQ(sampleLineFields("\"F1\" \"I1\" \"0\" \"0\" 1 -9", 2), (std::vector<std::string>{"F1", "I1"}));
	EXPECT_EQ(sampleLineFields("  F1 I1", 5), (std::vector<std::string>{"F1", "I1"}));
	EXPECT_EQ(sampleListKey("F1", "I1", false, false), "F1,I1");
	EXPECT_EQ(sampleListKey("F1", "I1", false, true), "I1,I1");
	EXPECT_EQ(sampleListKey("F1", "I1", true, false), "I1");
}

} // namespace TESSIR_TEST_FILE
