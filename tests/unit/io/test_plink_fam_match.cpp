// A --fam file against the BED file's own FAM file, line by line: the same
// IIDs, IIDs that carry the BED file's by one rule (in its order or not),
// the same samples moved, or IIDs that share nothing, whose order rests on
// the file unless a line says otherwise of its sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "io/plink.h"

namespace TESSIR_TEST_FILE {

namespace {

// "FID IID FATHER MOTHER SEX" lines (the columns that X_cols leaves), the
// sex 1 male, 2 female, anything else unknown.
std::vector<FamSample> famLines(const std::vector<std::string>& Sa_line, const FamColumns& X_cols = FamColumns()) {
	std::vector<FamSample> Xa;
	for (const std::string& S_line : Sa_line) {
		std::istringstream X_in(S_line);
		FamSample          X;
		std::string        S_sex;
		if (X_cols.B_fid) X_in >> X.S_fid;
		X_in >> X.S_iid;
		if (X_cols.B_parents) X_in >> X.S_father >> X.S_mother;
		if (X_cols.B_sex) X_in >> S_sex;
		X.N_sex = S_sex == "1" ? 1 : S_sex == "2" ? 2 : 0;
		Xa.push_back(X);
	}
	return Xa;
}

// Two nuclear families and a pair of siblings whose parents have no line.
const std::vector<std::string> SA_OWN = {
	"A A1 0 0 1", "A A2 0 0 2", "A A3 A1 A2 2", "A A4 A1 A2 1", "B B1 0 0 1",
	"B B2 0 0 2", "B B3 B1 B2 2", "B B4 B1 B2 1", "C C1 X9 X8 2", "C C2 X9 X8 1",
};
// The same with the FID prefixed to every IID and parent (parents without a line too).
const std::vector<std::string> SA_PREFIXED = {
	"A A_A1 0 0 1", "A A_A2 0 0 2", "A A_A3 A_A1 A_A2 2", "A A_A4 A_A1 A_A2 1", "B B_B1 0 0 1",
	"B B_B2 0 0 2", "B B_B3 B_B1 B_B2 2", "B B_B4 B_B1 B_B2 1", "C C_C1 C_X9 C_X8 2", "C C_C2 C_X9 C_X8 1",
};

std::vector<std::string> withLine(std::vector<std::string> Sa, size_t N_at, const std::string& S_line) {
	Sa[N_at] = S_line;
	return Sa;
}

std::vector<std::string> reversed(std::vector<std::string> Sa) { return {Sa.rbegin(), Sa.rend()}; }

// Study IDs that share nothing with the BED file's: the same pedigree.
const std::vector<std::string> SA_STUDY = {
	"A s1 0 0 1", "A s2 0 0 2", "A s3 s1 s2 2", "A s4 s1 s2 1", "B s5 0 0 1",
	"B s6 0 0 2", "B s7 s5 s6 2", "B s8 s5 s6 1", "C s9 p q 2", "C s10 p q 1",
};

// Each line's IID passed through F (its FID and IID).
template <class F>
std::vector<std::string> renamed(const std::vector<std::string>& Sa, F F_name) {
	std::vector<std::string> Sa_out;
	for (const std::string& S : Sa) {
		std::istringstream X_in(S);
		std::string        S_fid, S_iid, S_rest;
		X_in >> S_fid >> S_iid;
		std::getline(X_in, S_rest);
		Sa_out.push_back(S_fid + " " + F_name(S_fid, S_iid) + S_rest);
	}
	return Sa_out;
}

} // namespace

TEST(FamMatch, LinesJudgedByTheirIds) {
	struct Case {
		const char*              S_name;
		std::vector<std::string> Sa_given;
		eFamMatch                N_kind;
		size_t                   N_line;    // the first line out of place, or the first renamed one
		size_t                   N_ownLine; // where the own file holds the sample out of place
		const char*              S_rule;    // the rule by which the IIDs carry the own file's
	} Xa_case[] = {
		{"the same file", SA_OWN, FAM_SAME_IIDS, 0, 0, ""},
		// --fam's own use: another pedigree, other sexes, for the same IIDs.
		{"same IIDs, another pedigree",
		 {"A A1 0 0 1", "A A2 0 0 2", "A A3 0 0 0", "Z A4 B1 B2 2", "B B1 0 0 1", "B B2 0 0 2", "B B3 B1 B2 2",
		  "B B4 B1 B2 1", "C C1 0 0 2", "C C2 0 0 1"},
		 FAM_SAME_IIDS, 0, 0, ""},
		// The same IIDs at other lines: a reorder.
		{"same IIDs reversed", reversed(SA_OWN), FAM_MOVED, 0, 9, ""},
		{"two lines swapped", withLine(withLine(SA_OWN, 2, "A A4 A1 A2 1"), 3, "A A3 A1 A2 2"), FAM_MOVED, 2, 3, ""},
		// The file's rule names A3 at its own line; an IID of family A on a
		// line of family B is no evidence of a move, but no sample B1 either.
		{"renamed, one line named as a sample of another family", withLine(SA_PREFIXED, 4, "B A3 0 0 1"), FAM_OTHER,
		 4, 0, "<FID>_<IID>"},
		// IIDs that carry the own file's, by one rule: the order is theirs.
		{"FID prefixed to every ID", SA_PREFIXED, FAM_CARRIED, 0, 0, "<FID>_<IID>"},
		{"one leaf renamed so", withLine(SA_OWN, 3, "A A_A4 A1 A2 1"), FAM_CARRIED, 3, 0, "<FID>_<IID>"},
		{"a constant prefix", renamed(SA_OWN, [](const std::string&, const std::string& S) { return "LAB-" + S; }),
		 FAM_CARRIED, 0, 0, "LAB-<IID>"},
		{"a suffix after the FID",
		 renamed(SA_OWN, [](const std::string& S_f, const std::string& S) { return S + "." + S_f; }), FAM_CARRIED, 0,
		 0, "<IID>.<FID>"},
		{"the BED file's IIDs carry the given IDs",
		 renamed(SA_OWN, [](const std::string&, const std::string& S) { return S.substr(1); }), FAM_CARRIED, 0, 0,
		 "<FID><IID>"},
		{"renamed and reversed", reversed(SA_PREFIXED), FAM_CARRIED_MOVED, 0, 9, "<FID>_<IID>"},
		{"renamed, two children of one sex swapped with their sexes",
		 withLine(withLine(SA_PREFIXED, 6, "B B_B4 B_B1 B_B2 1"), 7, "B B_B3 B_B1 B_B2 2"), FAM_CARRIED_MOVED, 6, 7,
		 "<FID>_<IID>"},
		{"renamed, families of one shape swapped, their FIDs kept",
		 {"A B_B1 0 0 1", "A B_B2 0 0 2", "A B_B3 B_B1 B_B2 2", "A B_B4 B_B1 B_B2 1", "B A_A1 0 0 1",
		  "B A_A2 0 0 2", "B A_A3 A_A1 A_A2 2", "B A_A4 A_A1 A_A2 1", "C C_C1 C_X9 C_X8 2", "C C_C2 C_X9 C_X8 1"},
		 FAM_CARRIED_MOVED, 0, 4, "<FID>_<IID>"},
		// IIDs that share nothing: the order rests on the file, unless a line
		// says otherwise of its sample than the own file.
		// A line of another IID among lines of the own IIDs is another sample.
		{"one line renamed otherwise", withLine(SA_OWN, 3, "A Z4 A1 A2 1"), FAM_OTHER, 3, 0, ""},
		{"study IDs of the same pedigree", SA_STUDY, FAM_UNCHECKED, 0, 0, ""},
		{"study IDs, two sisters swapped", withLine(withLine(SA_STUDY, 2, "A s4 s1 s2 2"), 3, "A s3 s1 s2 1"),
		 FAM_UNCHECKED, 0, 0, ""},
	};
	for (const Case& X : Xa_case) {
		FamMatch X_m = matchFamSamples(famLines(SA_OWN), famLines(X.Sa_given), FamColumns(), "0");
		EXPECT_EQ(X_m.N_kind, X.N_kind) << X.S_name;
		EXPECT_EQ(X_m.N_line, X.N_line) << X.S_name;
		EXPECT_EQ(X_m.N_ownLine, X.N_ownLine) << X.S_name;
		EXPECT_EQ(X_m.X_rule.text(), X.S_rule) << X.S_name;
	}
}

// Where the IDs share nothing, what the own file says of a sample (a family
// of several members, parents, a known sex) must hold line by line; a
// founder, a family of one and an unknown sex say nothing.
TEST(FamMatch, StudyIdsAgainstWhatTheBedFileSays) {
	struct Case {
		const char*              S_name;
		std::vector<std::string> Sa_given;
		eFamMatch                N_kind;
		size_t                   N_diffLine;
		const char*              S_differs;
	} Xa_case[] = {
		{"families renamed", renamed(withLine(withLine(SA_STUDY, 8, "Q s9 p q 2"), 9, "Q s10 p q 1"),
		                             [](const std::string&, const std::string& S) { return S; }),
		 FAM_UNCHECKED, 0, ""},
		{"families of one shape swapped, their FIDs kept",
		 {"B s5 0 0 1", "B s6 0 0 2", "B s7 s5 s6 2", "B s8 s5 s6 1", "A s1 0 0 1", "A s2 0 0 2", "A s3 s1 s2 2",
		  "A s4 s1 s2 1", "C s9 p q 2", "C s10 p q 1"},
		 FAM_OTHER, 0, "family"},
		{"a member moved to another family", withLine(SA_STUDY, 3, "B s4 s1 s2 1"), FAM_OTHER, 3, "family"},
		{"a child made a founder", withLine(SA_STUDY, 2, "A s3 0 0 2"), FAM_OTHER, 2, "father"},
		{"a mother of another family", withLine(SA_STUDY, 7, "B s8 s5 s2 1"), FAM_OTHER, 7, "mother"},
		{"absent parents renamed two ways", withLine(SA_STUDY, 9, "C s10 p2 q 1"), FAM_OTHER, 9, "father"},
		{"a known sex changed", withLine(SA_STUDY, 1, "A s2 0 0 1"), FAM_OTHER, 1, "sex"},
		{"a sex left unknown", withLine(SA_STUDY, 1, "A s2 0 0 0"), FAM_UNCHECKED, 0, ""},
		{"a founder given parents", withLine(SA_STUDY, 4, "B s5 x y 1"), FAM_UNCHECKED, 0, ""},
	};
	for (const Case& X : Xa_case) {
		FamMatch X_m = matchFamSamples(famLines(SA_OWN), famLines(X.Sa_given), FamColumns(), "0");
		EXPECT_EQ(X_m.N_kind, X.N_kind) << X.S_name;
		EXPECT_EQ(X_m.N_diffLine, X.N_diffLine) << X.S_name;
		EXPECT_EQ(X_m.S_differs, X.S_differs) << X.S_name;
	}
	// A laboratory's FAM file of founders in families of one, of unknown
	// sex, says nothing that a study's pedigree could contradict.
	std::vector<std::string> Sa_lab;
	for (int k = 1; k <= 10; k++) Sa_lab.push_back("L" + std::to_string(k) + " L" + std::to_string(k) + " 0 0 0");
	FamMatch X = matchFamSamples(famLines(Sa_lab), famLines(SA_STUDY), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_UNCHECKED);
	// --misparent NA: read with "0" as a parent's ID, NA names a parent that has no line.
	std::vector<std::string> Sa_na = SA_STUDY;
	for (size_t i : {0, 1, 4, 5}) Sa_na[i].replace(Sa_na[i].find(" 0 0 "), 5, " NA NA ");
	EXPECT_EQ(matchFamSamples(famLines(SA_OWN), famLines(Sa_na), FamColumns(), "NA").N_kind, FAM_UNCHECKED);
	EXPECT_EQ(matchFamSamples(famLines(SA_OWN), famLines(Sa_na), FamColumns(), "0").N_kind, FAM_UNCHECKED);
}

// IIDs numbered within families, as LINKAGE files do, made unique by the FID
// prefix: each IID carries its sample's FID and IID, though the IIDs alone
// repeat.
TEST(FamMatch, NumberedWithinFamilies) {
	const std::vector<std::string> Sa_own = {"A 1 0 0 1", "A 2 0 0 2", "A 3 1 2 2",
	                                         "B 1 0 0 1", "B 2 0 0 2", "B 3 1 2 1"};
	const std::vector<std::string> Sa_prefixed = {"A A_1 0 0 1", "A A_2 0 0 2", "A A_3 A_1 A_2 2",
	                                              "B B_1 0 0 1", "B B_2 0 0 2", "B B_3 B_1 B_2 1"};
	FamMatch X = matchFamSamples(famLines(Sa_own), famLines(Sa_prefixed), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_CARRIED);
	EXPECT_EQ(X.X_rule.text(), "<FID>_<IID>");
	// The two families swapped.
	std::vector<std::string> Sa_swapped(Sa_prefixed.begin() + 3, Sa_prefixed.end());
	Sa_swapped.insert(Sa_swapped.end(), Sa_prefixed.begin(), Sa_prefixed.begin() + 3);
	X = matchFamSamples(famLines(Sa_own), famLines(Sa_swapped), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_CARRIED_MOVED);
	EXPECT_EQ(X.N_line, 0u);
	EXPECT_EQ(X.N_ownLine, 3u);
	// The pedigree file's lines for the BED file's samples, one more line,
	// in another order: every BED sample is found by its FID and IID.
	std::vector<std::string> Sa_ped = reversed(Sa_own);
	Sa_ped.push_back("C 1 0 0 1");
	FamCorrespondence X_by = correspondFamSamples(famLines(Sa_own), famLines(Sa_ped), true);
	ASSERT_TRUE(X_by.B_found);
	EXPECT_EQ(X_by.Na_given, (std::vector<long>{5, 4, 3, 2, 1, 0}));
	EXPECT_FALSE(correspondFamSamples(famLines(Sa_own), famLines(Sa_ped), false).B_found);
}

// Under --nofid, --noparent or --nosex the given file lacks the column, and
// only what it holds is compared.
TEST(FamMatch, OnlyTheGivenColumns) {
	FamColumns X_iidOnly;
	X_iidOnly.B_fid = X_iidOnly.B_parents = X_iidOnly.B_sex = false;
	std::vector<std::string> Sa_iid;
	for (const std::string& S : SA_PREFIXED) Sa_iid.push_back(S.substr(2, S.find(' ', 2) - 2));
	FamMatch X = matchFamSamples(famLines(SA_OWN), famLines(Sa_iid, X_iidOnly), X_iidOnly, "0");
	EXPECT_EQ(X.N_kind, FAM_CARRIED);
	X = matchFamSamples(famLines(SA_OWN), famLines(reversed(Sa_iid), X_iidOnly), X_iidOnly, "0");
	EXPECT_EQ(X.N_kind, FAM_CARRIED_MOVED);
	EXPECT_EQ(X.N_ownLine, 9u);
	// Without other columns, a reorder of the same IIDs is still told by them.
	X = matchFamSamples(famLines(SA_OWN), famLines(reversed({"A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4", "C1",
	                                                           "C2"}),
	                                                  X_iidOnly),
	                    X_iidOnly, "0");
	EXPECT_EQ(X.N_kind, FAM_MOVED);
	EXPECT_EQ(X.N_ownLine, 9u);
	// Study IDs under --nosex: the sexes are not compared.
	FamColumns X_noSex;
	X_noSex.B_sex = false;
	std::vector<std::string> Sa = withLine(SA_STUDY, 1, "A s2 0 0 1");
	for (std::string& S : Sa) S.erase(S.rfind(' '));
	EXPECT_EQ(matchFamSamples(famLines(SA_OWN), famLines(Sa, X_noSex), X_noSex, "0").N_kind, FAM_UNCHECKED);
}

// A laboratory's FAM file that numbers its samples, FID and IID alike.
std::vector<std::string> labNumbers(size_t N) {
	std::vector<std::string> Sa;
	for (size_t k = 1; k <= N; k++) Sa.push_back(std::to_string(k) + " " + std::to_string(k) + " 0 0 0");
	return Sa;
}

// Numbers that two files share prove no sample the same: every file that
// numbers its samples from 1 shares them.  A pairing by numbers that puts
// lines elsewhere is one reading beside the order of the lines; a rule of
// every line in order, or IDs with letters, still tell the samples.
TEST(FamMatch, NumbersProveNothing) {
	const std::vector<int> Na_perm = {5, 12, 3, 9, 1, 7, 11, 2, 8, 4, 10, 6};
	std::vector<std::string> Sa_study, Sa_suffixed, Sa_studySuffixed, Sa_studyOther, Sa_lettered, Sa_letteredLab;
	for (size_t k = 0; k < Na_perm.size(); k++) {
		const std::string S_fam = "S" + std::to_string(k / 4 + 1), S_k = std::to_string(k + 1);
		Sa_study.push_back(S_fam + " " + std::to_string(Na_perm[k]) + " 0 0 1");
		Sa_suffixed.push_back(S_k + " " + S_k + "1 0 0 0");
		Sa_studySuffixed.push_back(S_fam + " " + S_k + "1 0 0 1");
		Sa_studyOther.push_back(S_fam + " " + (k == 4 ? std::string("7") : std::to_string(k + 101)) + " 0 0 1");
		Sa_lettered.push_back("F" + std::to_string(k / 4 + 1) + " " + std::to_string(k % 4 + 1) + " 0 0 0");
		Sa_letteredLab.push_back(S_fam + "_" + std::to_string(k % 4 + 1) + " " + S_fam + "_" + std::to_string(k % 4 + 1) +
		                         " 0 0 0");
	}
	std::vector<std::string> Sa_byFamily = Sa_letteredLab;
	for (std::string& S : Sa_byFamily) S = S.substr(0, 2) + S.substr(S.find(' '));
	struct Case {
		const char*              S_name;
		std::vector<std::string> Sa_own, Sa_given;
		eFamMatch                N_kind;
		size_t                   N_line, N_ownLine;
		const char*              S_rule;
	} Xa_case[] = {
		{"a study's numbers for other people, in the laboratory's order", labNumbers(12), Sa_study, FAM_TWO_READINGS,
		 0, 4, ""},
		{"the laboratory's file reversed", labNumbers(12), reversed(labNumbers(12)), FAM_TWO_READINGS, 0, 11, ""},
		{"numbers with a suffix, in order", labNumbers(12), Sa_suffixed, FAM_CARRIED, 0, 0, "<IID>1"},
		{"numbers with a suffix in a study's families", labNumbers(12), Sa_studySuffixed, FAM_CARRIED, 0, 0, "<IID>1"},
		{"a study's numbers, one of them a laboratory number", labNumbers(12), Sa_studyOther, FAM_UNCHECKED, 0, 0, ""},
		// Numbered within families whose IDs have letters: the families tell.
		{"numbered within lettered families, reversed", Sa_lettered, reversed(Sa_lettered), FAM_MOVED, 0, 11, ""},
		// A laboratory's IDs with letters in a study's families: the IDs tell.
		{"IDs with letters, sorted into families", reversed(Sa_letteredLab), Sa_byFamily, FAM_MOVED, 0, 11, ""},
	};
	for (const Case& X : Xa_case) {
		FamMatch X_m = matchFamSamples(famLines(X.Sa_own), famLines(X.Sa_given), FamColumns(), "0");
		EXPECT_EQ(X_m.N_kind, X.N_kind) << X.S_name;
		EXPECT_EQ(X_m.N_line, X.N_line) << X.S_name;
		EXPECT_EQ(X_m.N_ownLine, X.N_ownLine) << X.S_name;
		EXPECT_EQ(X_m.X_rule.text(), X.S_rule) << X.S_name;
		if (X.N_kind != FAM_TWO_READINGS) continue;
		// The other reading: the order of the lines.
		EXPECT_TRUE(X_m.B_otherInOrder && X_m.B_unproven) << X.S_name;
		EXPECT_EQ(X_m.N_otherLine, X_m.N_line) << X.S_name;
	}
	// One line more: no file in the laboratory's order is proven, and none of
	// its samples counts as named.
	std::vector<std::string> Sa_more = Sa_study;
	Sa_more.push_back("S9 99 0 0 1");
	FamCorrespondence X_by = correspondFamSamples(famLines(labNumbers(12)), famLines(Sa_more), true);
	EXPECT_FALSE(X_by.B_found);
	EXPECT_TRUE(X_by.B_unproven);
	EXPECT_EQ(X_by.Na_given, std::vector<long>(12, -1));
}

// Two pairings of every line that the IDs prove and that differ: both
// readings are named, neither is taken.
TEST(FamMatch, TwoProvenReadings) {
	// "aa" is "a" with "a" after it, and itself; "aaa" is "aa" with "a" after
	// it, and "a" with "aa" after it.
	const std::vector<std::string> Sa_own = {"A a 0 0 0", "A aa 0 0 0"}, Sa_given = {"A aa 0 0 0", "A aaa 0 0 0"};
	FamMatch X = matchFamSamples(famLines(Sa_own), famLines(Sa_given), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_TWO_READINGS);
	EXPECT_FALSE(X.B_otherInOrder);
	EXPECT_NE(X.N_ownLine, X.N_otherLine);
	FamCorrespondence X_by = correspondFamSamples(famLines(Sa_own), famLines(Sa_given), true);
	EXPECT_FALSE(X_by.B_found);
	EXPECT_TRUE(X_by.B_twoReadings);
	EXPECT_NE(X_by.Na_given, X_by.Na_otherGiven);
}

// Where no pairing of every line is proven, the pairs that are proven still
// count: a file that names 2 of 12 samples lacks 10.
TEST(FamMatch, PartOfTheLinesNamed) {
	std::vector<std::string> Sa_given;
	for (size_t k = 0; k < 11; k++) Sa_given.push_back("Q" + std::to_string(k) + " q" + std::to_string(k) + " 0 0 0");
	Sa_given[3] = "A A2 0 0 2";
	Sa_given[7] = "C C1 X9 X8 2";
	std::vector<std::string> Sa_own(SA_OWN.begin(), SA_OWN.end());
	Sa_own.push_back("D D1 0 0 1");
	Sa_own.push_back("D D2 0 0 2");
	FamCorrespondence X = correspondFamSamples(famLines(Sa_own), famLines(Sa_given), true);
	EXPECT_FALSE(X.B_found);
	EXPECT_EQ(std::count_if(X.Na_given.begin(), X.Na_given.end(), [](long k) { return k >= 0; }), 2);
	EXPECT_EQ(X.Na_given[1], 3);
	EXPECT_EQ(X.Na_given[8], 7);
}

// The rules are sought in time linear in the bytes of the IDs: an IID of a
// megabyte ends at once, and a rule that carries one is still found.
TEST(FamMatch, MegabyteIids) {
	const std::string S_long(1 << 20, '7');
	std::vector<std::string> Sa_given = reversed(SA_STUDY);
	Sa_given[4] = "B " + S_long + " 0 0 1";
	FamMatch X = matchFamSamples(famLines(SA_OWN), famLines(Sa_given), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_OTHER);
	// Both ways: the own file holds it.
	X = matchFamSamples(famLines(Sa_given), famLines(SA_OWN), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_OTHER);
	std::vector<std::string> Sa_own = SA_OWN, Sa_prefixed;
	Sa_own[4] = "B " + S_long + " 0 0 1";
	for (const std::string& S : Sa_own) Sa_prefixed.push_back(S.substr(0, 2) + "LAB-" + S.substr(2));
	X = matchFamSamples(famLines(Sa_own), famLines(Sa_prefixed), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_CARRIED);
	EXPECT_EQ(X.X_rule.text(), "LAB-<IID>");
	FamCorrespondence X_by = correspondFamSamples(famLines(Sa_own), famLines(reversed(Sa_prefixed)), true);
	ASSERT_TRUE(X_by.B_found);
	EXPECT_EQ(X_by.Na_given[4], 5);
}

} // namespace TESSIR_TEST_FILE
