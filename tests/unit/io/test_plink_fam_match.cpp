// A --fam file against the BED file's own FAM file, line by line: the same
// IIDs, IIDs that carry the BED file's by one rule (in its order or not),
// the same samples moved, or IIDs that share nothing, whose order rests on
// the file unless a line says otherwise of its sample.
#include <gtest/gtest.h>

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
		{"renamed, one line still named as another line", withLine(SA_PREFIXED, 4, "B A3 0 0 1"), FAM_MOVED, 4, 2, ""},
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

} // namespace TESSIR_TEST_FILE
