// Sample-line registration and pedigree completion.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// Returns the IIDs in list order and keeps repeats, so comparing the result with a literal vector
// checks membership, order and the absence of duplicates in one step.
std::vector<std::string> iids(const std::vector<SampleRecord*>& Xa_list) {
	std::vector<std::string> Sa_ret;
	for (const SampleRecord* X : Xa_list) Sa_ret.push_back(X->S_IID);
	return Sa_ret;
}

} // namespace

class DatasetSampleTest : public DatasetTest {};

// Pins the full state that one founder line leaves behind. Parent fields of 0 leave Xp_father null
// and create no family link, and the sample becomes a founder of its family at once, without a
// call to _registMissingFounder.
TEST_F(DatasetSampleTest, FounderLineRegistersSampleAndFamily) {
	cTestIO X_io;
	X_io.line("F1 A 0 0 1 2");
	ASSERT_TRUE(X_io.has("A"));
	const SampleRecord& X_a = X_io.rec("A");
	EXPECT_EQ(X_a.S_FID, "F1");
	EXPECT_EQ(X_a.N_sex, 1);
	EXPECT_EQ(X_a.B_hasLine, 1);
	EXPECT_EQ(X_a.B_removed, 0);
	// N_line counts from zero, while the halt messages checked further down count lines from one.
	EXPECT_EQ(X_a.N_line, 0);
	EXPECT_EQ(X_a.N_idx, -1);
	EXPECT_EQ(X_a.N_popGroup, -1);
	EXPECT_EQ(X_a.Xp_father, nullptr);
	EXPECT_EQ(X_io.N_sample, 1u);
	// The filter vector holds one entry per registered line; 0 means the sample is kept and 1 that
	// it is excluded.
	EXPECT_EQ(X_io.Na_sampFilter, std::vector<uint8_t>({0}));
	ASSERT_EQ(X_io.Xm_family.count("F1"), 1u);
	EXPECT_EQ(X_io.Xm_family["F1"].N_member, 1);
	EXPECT_EQ(X_io.Xm_family["F1"].S_FID, "F1");
	EXPECT_EQ(iids(X_io.Xm_family["F1"].Xa_founder), std::vector<std::string>({"A"}));
}

// Sample columns as R's write.table writes texts (quoted) and pandas writes
// a column of whole numbers beside a missing value (1.0) are the same
// sample line; a quoted ID with a blank inside, which later passes would cut
// in two, is refused naming it.
TEST_F(DatasetSampleTest, QuotedFieldsAndWholeNumbersAreTheSameLine) {
	cTestIO X_io;
	// The three lines mix separators and styles on purpose: blanks with an unquoted 1.0, tabs with
	// quoted fields and a trailing carriage return, then 2.0. The child names its parents without
	// quotes around the stored IIDs mattering, so the pointer checks below hold only if the quotes
	// were stripped on both sides.
	X_io.lines({"\"F1\" \"P\" \"0\" \"0\" 1.0 -9", "\"F1\"\t\"M\"\t\"0\"\t\"0\"\t\"2\"\t-9\r",
	            "\"F1\" \"C\" \"P\" \"M\" 2.0 -9"});
	ASSERT_TRUE(X_io.has("C"));
	EXPECT_EQ(X_io.rec("P").N_sex, 1);
	EXPECT_EQ(X_io.rec("M").N_sex, 2);
	EXPECT_EQ(X_io.rec("C").S_FID, "F1");
	EXPECT_EQ(X_io.rec("C").Xp_father, &X_io.rec("P"));
	EXPECT_EQ(X_io.rec("C").Xp_mother, &X_io.rec("M"));
	cTestIO X_blank;
	// EXPECT_EXIT runs the statement in a child process, so the halt ends that process only and
	// the test itself goes on.
	EXPECT_EXIT(X_blank.line("\"F 1\" \"A\" 0 0 1 -9"), ::testing::ExitedWithCode(1),
	            "The FID field of sample line \\[1\\] is \\[F 1\\], which holds a blank, a tab or a quote");
}

TEST_F(DatasetSampleTest, SexFieldCodes) {
	struct Case {
		const char* S_sex;
		int8_t      N_sex;
	};
	// The field must match a code as a whole: "12" starts with the male code but still gives -9,
	// as does any other text here. An unknown sex does not stop the line from being registered, so
	// all six lines count in N_sample.
	const Case Xa_case[] = {{"1", 1}, {"2", 2}, {"0", -9}, {"M", -9}, {"12", -9}, {"-9", -9}};
	cTestIO    X_io;
	int        N_id = 0;
	for (const Case& X : Xa_case) {
		// All cases share one X_io, so each line needs its own IID; a repeated one would halt as a
		// duplicate.
		std::string S_iid = "S" + std::to_string(N_id++);
		X_io.line("F " + S_iid + " 0 0 " + X.S_sex);
		EXPECT_EQ(X_io.rec(S_iid).N_sex, X.N_sex) << "sex field " << X.S_sex;
	}
	EXPECT_EQ(X_io.N_sample, 6u);
}

TEST_F(DatasetSampleTest, CustomSexCodes) {
	OPT.N_sexMale   = 'M';
	OPT.N_sexFemale = 'F';
	cTestIO X_io;
	// The options replace the default codes rather than add to them: once M and F are set, the sex
	// field 1 of sample C is unknown.
	X_io.lines({"F A 0 0 M", "F B 0 0 F", "F C 0 0 1"});
	EXPECT_EQ(X_io.rec("A").N_sex, 1);
	EXPECT_EQ(X_io.rec("B").N_sex, 2);
	EXPECT_EQ(X_io.rec("C").N_sex, -9);
}

TEST_F(DatasetSampleTest, ParentsBeforeTheirOwnLinesArePlaceholders) {
	cTestIO X_io;
	// The child comes first, so P and M are created from its parent fields alone. They take the
	// child's family ID, and their sex follows from the role: 1 for the father, 2 for the mother.
	X_io.line("F1 C P M 2");
	ASSERT_TRUE(X_io.has("P") && X_io.has("M"));
	for (const char* S : {"P", "M"}) {
		const SampleRecord& X = X_io.rec(S);
		// A record without its own line is marked by three values together: B_hasLine 0, B_removed
		// 1 and N_line -1. It also stays out of N_sample, which is 1 here for C alone.
		EXPECT_EQ(X.B_hasLine, 0) << S;
		EXPECT_EQ(X.B_removed, 1) << S;
		EXPECT_EQ(X.N_line, -1) << S;
		EXPECT_EQ(X.S_FID, "F1") << S;
	}
	EXPECT_EQ(X_io.rec("P").N_sex, 1);
	EXPECT_EQ(X_io.rec("M").N_sex, 2);
	EXPECT_EQ(X_io.N_sample, 1u);
	// Placeholders are not sample lines and are no founders of the family yet.
	EXPECT_TRUE(X_io.Xm_family["F1"].Xa_founder.empty());

	// The own lines of P and M fill the existing placeholders. P is on the third line overall,
	// hence N_line 2, and it keeps child C, which was linked before that line was read.
	X_io.lines({"F1 D P M 1", "F1 P 0 0 1", "F1 M 0 0 2"});
	SampleRecord &X_p = X_io.rec("P"), &X_m = X_io.rec("M");
	EXPECT_EQ(X_p.B_hasLine, 1);
	EXPECT_EQ(X_p.B_removed, 0);
	EXPECT_EQ(X_p.N_line, 2);
	EXPECT_EQ(X_io.rec("C").Xp_father, &X_p);
	EXPECT_EQ(X_io.rec("C").Xp_mother, &X_m);
	EXPECT_EQ(iids(X_p.Xa_child), std::vector<std::string>({"C", "D"}));
	EXPECT_EQ(iids(X_m.Xa_child), std::vector<std::string>({"C", "D"}));
	// Two children of the same couple make each a spouse once.
	EXPECT_EQ(iids(X_p.Xa_spouse), std::vector<std::string>({"M"}));
	EXPECT_EQ(iids(X_m.Xa_spouse), std::vector<std::string>({"P"}));
	EXPECT_EQ(X_io.N_sample, 4u);
	EXPECT_EQ(X_io.Xm_family["F1"].N_member, 4);
	// P and M join the founder list only when their own lines arrive, in the order of those lines.
	EXPECT_EQ(iids(X_io.Xm_family["F1"].Xa_founder), std::vector<std::string>({"P", "M"}));
}

TEST_F(DatasetSampleTest, HalfSiblingsCollectSeveralSpouses) {
	cTestIO X_io;
	X_io.lines({"F P 0 0 1", "F M1 0 0 2", "F M2 0 0 2", "F C1 P M1 1", "F C2 P M2 1"});
	// Spouses are linked through shared children, in the order of the child lines. M1 and M2 both
	// become spouses of P but not of each other.
	EXPECT_EQ(iids(X_io.rec("P").Xa_spouse), std::vector<std::string>({"M1", "M2"}));
	EXPECT_EQ(iids(X_io.rec("M2").Xa_spouse), std::vector<std::string>({"P"}));
}

TEST_F(DatasetSampleTest, InconsistentPedigreeHalts) {
	// The last entry of Sa_line is the one expected to halt; earlier entries only set up the state
	// it conflicts with.
	struct Case {
		std::vector<std::string> Sa_line;
		std::string              S_regex;
	};
	// Parent conflicts are tried in both orders, because they are found at different points. With
	// the child first, the parent's own line contradicts the placeholder's sex; with the parent
	// first, the child's line finds a record of the wrong sex or family. In "F1 C X X 1" the
	// father role is accepted first, so the halt names the mother role.
	const Case Xa_case[] = {
	    {{"F1 C 0 M 1"}, haltedWith("CANT_ONESIDE_PARENT") + ".*Sample \\[F1:C\\] have only one parent \\[0\\] and \\[M\\]"},
	    {{"F1 C P 0 1"}, haltedWith("CANT_ONESIDE_PARENT")},
	    {{"F1 C P M 1", "F1 P 0 0 2"}, "Sample \\[F1:P \\(Female\\)\\] expected have \\[F1:P \\(Male\\)\\], but not matched"},
	    {{"F1 C P M 1", "F1 M 0 0 0"}, "Sample \\[F1:M \\(unknown sex\\)\\] expected have \\[F1:M \\(Female\\)\\]"},
	    {{"F1 P 0 0 0", "F1 C P M 1"},
	     "Sample \\[F1:P \\(unknown sex\\)\\] registered as the father of \\[F1:C\\] but have unmatched information"},
	    {{"F2 P 0 0 1", "F1 C P M 1"},
	     "Sample \\[F2:P \\(Male\\)\\] registered as the father of \\[F1:C\\] but have unmatched information: the "
	     "father ID \\[P\\] names sample \\[F2:P\\] of another family, since samples are keyed by their IID"},
	    {{"F1 P 0 0 2", "F1 C P M 1"},
	     "Sample \\[F1:P \\(Female\\)\\] registered as the father of \\[F1:C\\] but have unmatched information"},
	    {{"F1 M 0 0 1", "F1 C P M 1"},
	     "Sample \\[F1:M \\(Male\\)\\] registered as the mother of \\[F1:C\\] but have unmatched information"},
	    {{"F1 C X X 1"}, "registered as the mother of \\[F1:C\\]"},
	    {{"F1 C C M 1"}, "Sample \\[F1:C\\] at line \\[1\\] is given as its own parent"},
	    {{"F1 A 0 0 1", "F1 A 0 0 1"},
	     "Sample \\[F1:A\\] have duplicated record in line \\[2\\]: line \\[1\\] gives the same family and IID"},
	    // Families that number their members alike: both families, both lines, the remedy.
	    {{"A 1 0 0 1", "A 2 0 0 2", "B 1 0 0 1"},
	     "Sample \\[B:1\\] have duplicated record in line \\[3\\]: IID \\[1\\] is already sample \\[A:1\\] of line "
	     "\\[1\\]\\. Samples are keyed by their IID, so an IID must be unique across the file, not only within its "
	     "family: prefix the family ID to every IID and parent ID"},
	    {{"F1 A 0 0 1", "F1 B 0"}, "Sample line \\[2\\] ended before its mother field"},
	    {{"F1"}, "Sample line \\[1\\] ended before its IID field"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.Sa_line.back());
		// The object is built inside the statement, so each case starts from an empty pedigree in
		// its own child process.
		EXPECT_EXIT(
		    {
			    cTestIO X_io;
			    X_io.lines(X.Sa_line);
		    },
		    ::testing::ExitedWithCode(1), X.S_regex);
	}
}

TEST_F(DatasetSampleTest, HaltNamesTheSampleFileAndLine) {
	EXPECT_EXIT(
	    {
		    cTestIO X_io;
		    X_io.S_sampleFile = "cohort.fam";
		    X_io.lines({"F1 A 0 0 1", "F1 B P 0 1"});
	    },
	    ::testing::ExitedWithCode(1), "Invalid sample line \\[2\\] in \\[cohort.fam\\](.|\n)*CANT_ONESIDE_PARENT");
}

TEST_F(DatasetSampleTest, DuplicateNamesAreNumberedUnderDupnaming) {
	OPT.B_dupnaming = 1;
	cTestIO X_io;
	// The first A keeps its name and each later one gets the next free number. Numbering runs per
	// IID and not per family, so the A of F2 becomes A_2. A_1x is an ID of its own and is stored
	// unchanged, which gives F1 three members.
	X_io.lines({"F1 A 0 0 1", "F1 A 0 0 2", "F2 A 0 0 1", "F1 A_1x 0 0 1"});
	ASSERT_TRUE(X_io.has("A_1") && X_io.has("A_2"));
	EXPECT_EQ(X_io.rec("A_1").N_sex, 2);
	EXPECT_EQ(X_io.rec("A_1").N_line, 1);
	EXPECT_EQ(X_io.rec("A_2").S_FID, "F2");
	EXPECT_EQ(X_io.N_sample, 4u);
	EXPECT_EQ(X_io.Xm_family["F1"].N_member, 3);
}

// Renaming touches only the sample's own IID. The lines of family B for 1 and 2 are stored under
// new names, so father ID 1 of B:3 still finds A:1, and the family mismatch halts.
TEST_F(DatasetSampleTest, DupnamingStillFindsParentsByIid) {
	OPT.B_dupnaming = 1;
	EXPECT_EXIT(
	    {
		    cTestIO X_io;
		    X_io.lines({"A 1 0 0 1", "A 2 0 0 2", "B 1 0 0 1", "B 2 0 0 2", "B 3 1 2 1"});
	    },
	    ::testing::ExitedWithCode(1),
	    "Sample \\[A:1 \\(Male\\)\\] registered as the father of \\[B:3\\] but have unmatched information: the father "
	    "ID \\[1\\] names sample \\[A:1\\] of another family.*; --dupnaming renames a repeated IID of a sample's own "
	    "line, but parent IDs are still found by IID");
}

TEST_F(DatasetSampleTest, DupnamingTakesOverAPlaceholderOfTheNewName) {
	OPT.B_dupnaming = 1;
	cTestIO X_io;
	// A_1 exists only as the father named by C: the renamed line fills it.
	X_io.lines({"F1 C A_1 M 1", "F1 A 0 0 1", "F1 A 0 0 1"});
	// The second A line is the third line overall, hence N_line 2. A name held only by a
	// placeholder does not count as taken, so the renamed sample fills that record and keeps C as
	// its child.
	EXPECT_EQ(X_io.rec("A_1").B_hasLine, 1);
	EXPECT_EQ(X_io.rec("A_1").N_line, 2);
	EXPECT_EQ(iids(X_io.rec("A_1").Xa_child), std::vector<std::string>({"C"}));
}

// Each option changes which columns are read or used. Without a usable family ID, the IID stands
// in for it ("A 0 0 2" gives family A); without a sex column the sex is -9; without parent columns
// the sample is a founder.
TEST_F(DatasetSampleTest, ColumnOptions) {
	struct Case {
		const char* S_name;
		// Points at the option itself, so the loop can switch on one option per case and set it
		// back to 0 before the next.
		int32_t*    Bp_opt;
		const char* S_line;
		const char* S_iid;
		const char* S_fid;
		int8_t      N_sex;
		bool        B_founder;
	};
	const Case Xa_case[] = {
	    {"nofid", &OPT.B_nofid, "A 0 0 2", "A", "A", 2, true},
	    {"noparent", &OPT.B_noparent, "F1 A 1", "A", "F1", 1, true},
	    {"nosex", &OPT.B_nosex, "F1 A 0 0", "A", "F1", -9, true},
	    {"ignoreparent", &OPT.B_ignoreparent, "F1 A P M 1", "A", "F1", 1, true},
	    {"ignorefid", &OPT.B_ignorefid, "F1 A 0 0 1", "A", "A", 1, true},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		*X.Bp_opt = 1;
		{
			cTestIO X_io;
			X_io.line(X.S_line);
			ASSERT_TRUE(X_io.has(X.S_iid));
			EXPECT_EQ(X_io.rec(X.S_iid).S_FID, X.S_fid);
			EXPECT_EQ(X_io.rec(X.S_iid).N_sex, X.N_sex);
			EXPECT_EQ(X_io.rec(X.S_iid).Xp_father == nullptr, X.B_founder);
			EXPECT_EQ(X_io.Xm_family.count(X.S_fid), 1u);
			// --ignoreparent creates no placeholder for the ignored parents.
			EXPECT_EQ(X_io.Xm_sample.size(), 1u);
		}
		*X.Bp_opt = 0;
	}
}

TEST_F(DatasetSampleTest, MissingParentText) {
	// With "-" as the missing-parent text, 0 loses its special meaning and is an ordinary IID.
	// Sample C therefore gets the sample named 0 as its mother. The option must be set before the
	// lines are read.
	setStrOption("misparent", "-", OPT.S_misparent);
	cTestIO X_io;
	X_io.lines({"F A - - 1", "F 0 - - 2", "F C A 0 1"});
	EXPECT_EQ(X_io.rec("A").Xp_father, nullptr);
	EXPECT_EQ(X_io.rec("C").Xp_father, &X_io.rec("A"));
	EXPECT_EQ(X_io.rec("C").Xp_mother, &X_io.rec("0"));
}

TEST_F(DatasetSampleTest, SexExclusions) {
	struct Case {
		int32_t*    Bp_opt;
		const char* S_name;
		std::vector<uint8_t> Na_filter; // lines: male, female, unknown
	};
	// filnosex and autoonly give the same filter for these lines; what tells them apart is the log
	// message checked at the end of the loop.
	const Case Xa_case[] = {
	    {&OPT.B_filmale, "filmale", {1, 0, 0}},
	    {&OPT.B_filfemale, "filfemale", {0, 1, 0}},
	    {&OPT.B_filnosex, "filnosex", {0, 0, 1}},
	    {&OPT.B_autoonly, "autoonly", {0, 0, 1}},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		*X.Bp_opt = 1;
		{
			// Capturing starts before the lines are read, since the exclusion message is written
			// during registration. It has to be ended in every round, as only one capture can be
			// active at a time.
			testing::internal::CaptureStderr();
			cTestIO X_io;
			X_io.lines({"F1 A 0 0 1", "F1 B 0 0 2", "F1 C 0 0 x"});
			std::string S_log = testing::internal::GetCapturedStderr();
			EXPECT_EQ(X_io.Na_sampFilter, X.Na_filter);
			// N_sample counts kept samples only. Each case excludes one of three lines, which
			// leaves 2.
			EXPECT_EQ(X_io.N_sample, 2u);
			const char* Sa_iid[] = {"A", "B", "C"};
			for (int i = 0; i < 3; i++) EXPECT_EQ(X_io.rec(Sa_iid[i]).B_removed, X.Na_filter[i]) << Sa_iid[i];
			// Excluded lines still count in their family.
			EXPECT_EQ(X_io.Xm_family["F1"].N_member, 3);
			bool B_autoLog = S_log.find("Sample [F1:C] at line [3] will be excluded because its sex is unknown[x] by "
			                            "--autoonly") != std::string::npos;
			// Compares both ways: the message must appear under autoonly and must be absent under
			// the other three options.
			EXPECT_EQ(B_autoLog, X.Bp_opt == &OPT.B_autoonly);
		}
		*X.Bp_opt = 0;
	}
}

TEST_F(DatasetSampleTest, MissingFoundersJoinTheirFamilyOnce) {
	OPT.B_filmale = 1;
	cTestIO X_io;
	// P is excluded (male) but has a line; Q and R exist only as placeholders.
	X_io.lines({"F1 P 0 0 1", "F1 M 0 0 2", "F1 C P M 2", "F2 K Q R 1"});
	X_io._registMissingFounder();
	// P is excluded but entered the founder list through his own line, so completion must not add
	// him a second time.
	EXPECT_EQ(iids(X_io.Xm_family["F1"].Xa_founder), std::vector<std::string>({"P", "M"}));
	EXPECT_EQ(iids(X_io.Xm_family["F2"].Xa_founder), std::vector<std::string>({"Q", "R"}));
	// N_member counts sample lines, not placeholders. F2 stays at 1 for K, who counts although the
	// male filter excludes him, while Q and R appear only as founders.
	EXPECT_EQ(X_io.Xm_family["F2"].N_member, 1);
	// A second completion does not list them again.
	X_io._registMissingFounder();
	EXPECT_EQ(X_io.Xm_family["F2"].Xa_founder.size(), 2u);
}

TEST_F(DatasetSampleTest, PlaceholderOfAnotherFamilyCreatesThatFamily) {
	cTestIO X_io;
	// Q is named by a child of F2 but sits in no family yet: completion enters its family.
	X_io.lines({"F2 K Q R 1"});
	// Emptying the family map forces completion to create F2 itself. The new entry has N_member 0,
	// because K was counted in the entry that was cleared and completion adds no members to the
	// count.
	X_io.Xm_family.clear();
	X_io._registMissingFounder();
	ASSERT_EQ(X_io.Xm_family.count("F2"), 1u);
	EXPECT_EQ(X_io.Xm_family["F2"].N_member, 0);
	EXPECT_EQ(X_io.Xm_family["F2"].S_FID, "F2");
}

// A parent is missing when its record has B_removed set, which covers placeholders. Erasing one
// clears the child's pointer to it, and a child is promoted to founder only if no parent is left:
// C loses both P and M, while D still has M2.
TEST_F(DatasetSampleTest, FilmfErasesMissingParentsAndPromotesOrphans) {
	OPT.B_filmf = 1;
	testing::internal::CaptureStderr();
	cTestIO X_io;
	// C: both parents without lines; D: only its father lacks a line.
	X_io.lines({"F1 C P M 1", "F1 M2 0 0 2", "F1 D P M2 1", "F1 E C X 1", "F1 X 0 0 2"});
	X_io._registMissingFounder();
	std::string S_log = testing::internal::GetCapturedStderr();

	EXPECT_FALSE(X_io.has("P"));
	EXPECT_FALSE(X_io.has("M"));
	// Parents that no line names are not among the erased sample lines.
	EXPECT_TRUE(X_io.Xm_erasedSample.empty());
	EXPECT_NE(S_log.find("Sample [C] promoted to founder because its founders are all missing"), std::string::npos);
	EXPECT_NE(S_log.find("Missing founder [P] erased"), std::string::npos);
	EXPECT_NE(S_log.find("Missing founder [M] erased"), std::string::npos);
	EXPECT_EQ(S_log.find("Sample [D] promoted"), std::string::npos);

	SampleRecord &X_c = X_io.rec("C"), &X_d = X_io.rec("D"), &X_m2 = X_io.rec("M2");
	EXPECT_EQ(X_c.Xp_father, nullptr);
	EXPECT_EQ(X_c.Xp_mother, nullptr);
	// D keeps its mother and is not promoted.
	EXPECT_EQ(X_d.Xp_father, nullptr);
	EXPECT_EQ(X_d.Xp_mother, &X_m2);
	// P was the only spouse of M2, linked through D, so erasing P must empty this list as well.
	EXPECT_TRUE(X_m2.Xa_spouse.empty());
	// M2 and X became founders when their lines were read; C is appended later, on promotion.
	EXPECT_EQ(iids(X_io.Xm_family["F1"].Xa_founder), std::vector<std::string>({"M2", "X", "C"}));
	// No list holds a pointer to an erased record.
	for (auto& X_pair : X_io.Xm_sample) {
		for (SampleRecord* Xp : X_pair.second.Xa_spouse) EXPECT_TRUE(X_io.has(Xp->S_IID));
		for (SampleRecord* Xp : X_pair.second.Xa_child) EXPECT_TRUE(X_io.has(Xp->S_IID));
	}
}

// Unlike placeholders, the parents erased here have lines and are missing only because the male
// filter excludes them. Their links run in every direction: P is a child of G1 and G2, a spouse of
// M and the father of C.
TEST_F(DatasetSampleTest, FilmfUnlinksAnErasedParentFromEveryList) {
	OPT.B_filmf   = 1;
	OPT.B_filmale = 1;
	cTestIO X_io;
	// P is excluded but has parents of his own and a founder-list entry of his family.
	X_io.lines({"F1 G1 0 0 1", "F1 G2 0 0 2", "F1 P G1 G2 1", "F1 Q 0 0 1", "F1 M 0 0 2", "F1 C P M 2",
	            "F1 D Q M 2"});
	X_io._registMissingFounder();
	// G1 is male and excluded too; both P and Q (male) are missing parents.
	EXPECT_FALSE(X_io.has("P"));
	EXPECT_FALSE(X_io.has("G1"));
	EXPECT_FALSE(X_io.has("Q"));
	// G2 was linked only to her child P and her spouse G1. Both are erased, so both lists end up
	// empty.
	EXPECT_TRUE(X_io.rec("G2").Xa_child.empty());
	EXPECT_TRUE(X_io.rec("G2").Xa_spouse.empty());
	EXPECT_TRUE(X_io.rec("M").Xa_spouse.empty());
	for (SampleRecord* Xp : X_io.Xm_family["F1"].Xa_founder) EXPECT_TRUE(X_io.has(Xp->S_IID));
	EXPECT_EQ(X_io.rec("C").Xp_mother, &X_io.rec("M"));
	// The erased parents had lines: readers that find samples by IID skip them.
	for (const char* S_iid : {"P", "G1", "Q"}) {
		// The null check must stop the test, because the next line dereferences the result. The
		// lookup gives the family ID of an erased sample that had a line, and null for one still
		// registered, such as M.
		ASSERT_NE(X_io.erasedSampleFamily(S_iid), nullptr) << S_iid;
		EXPECT_EQ(*X_io.erasedSampleFamily(S_iid), "F1");
	}
	EXPECT_EQ(X_io.erasedSampleFamily("M"), nullptr);
}

TEST_F(DatasetSampleTest, FamilySummaryWalksLevelByLevel) {
	OPT.B_famsummary = 1;
	cTestIO X_io;
	// F1 spans three generations: G descends from C1 and the founder S, whose line comes after
	// that of C1. F2 has a child whose parents have no lines.
	X_io.lines({"F1 P 0 0 1", "F1 M 0 0 2", "F1 C1 P M 1", "F1 S 0 0 2", "F1 G C1 S 2", "F2 K X Y 1"});
	testing::internal::CaptureStderr();
	X_io._registMissingFounder();
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("Family structure summary is exported to [" + S_prefix + ".structure.fam]"),
	          std::string::npos);
	// The two lists are ordered differently. Founders follow the founder list (P, M, S), while the
	// members of the first level come out as M, P, S. Members are then listed by generation, so C1
	// comes before its child G. Parents without lines are listed too, marked as missing.
	EXPECT_EQ(readText(out("structure.fam")),
	          "Family [F1] : 3 founders\n"
	          "\tFounder 1 : P\n\tFounder 2 : M\n\tFounder 3 : S\n"
	          "\tMember 1 : M (Founder)\n\tMember 2 : P (Founder)\n\tMember 3 : S (Founder)\n"
	          "\tMember 4 : C1 (Nonfounder)\n\tMember 5 : G (Nonfounder)\n"
	          "Family [F2] : 2 founders\n"
	          "\tFounder 1 : X (Missing)\n\tFounder 2 : Y (Missing)\n"
	          "\tMember 1 : X (Founder) (Missing)\n\tMember 2 : Y (Founder) (Missing)\n"
	          "\tMember 3 : K (Nonfounder)\n");
}

TEST_F(DatasetSampleTest, FamilySummaryAfterFilmfNamesNoErasedSample) {
	OPT.B_famsummary = 1;
	OPT.B_filmf      = 1;
	cTestIO X_io;
	// P and M have no lines and are erased. C becomes a founder and is listed after M2, while D
	// stays a nonfounder through M2. The summary must therefore be built from the pedigree as it
	// stands after the erasure.
	X_io.lines({"F1 C P M 2", "F1 M2 0 0 2", "F1 D P M2 1"});
	testing::internal::CaptureStderr();
	X_io._registMissingFounder();
	// The captured text is dropped; the call is needed to end the capture and restore stderr.
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(readText(out("structure.fam")),
	          "Family [F1] : 2 founders\n"
	          "\tFounder 1 : M2\n\tFounder 2 : C\n"
	          "\tMember 1 : C (Founder)\n\tMember 2 : M2 (Founder)\n"
	          "\tMember 3 : D (Nonfounder)\n");
}

}  // namespace TESSIR_TEST_FILE
