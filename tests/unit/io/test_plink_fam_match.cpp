// A --fam file against the BED file's own FAM file, line by line: the same
// IIDs, the same samples renamed in their order, the same samples moved, or
// other samples, judged by what the lines say of their samples.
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

} // namespace

TEST(FamMatch, LinesJudgedByWhatTheyHold) {
	struct Case {
		const char*              S_name;
		std::vector<std::string> Sa_given;
		eFamMatch                N_kind;
		size_t                   N_line; // the moved line (MOVED), or the first renamed one
		size_t                   N_diffLine; // OTHER: the first line that keeps no renaming
		const char*              S_differs;
	} Xa_case[] = {
		{"the same file", SA_OWN, FAM_SAME_IIDS, 0, 0, ""},
		// --fam's own use: another pedigree, other sexes, for the same IIDs.
		{"same IIDs, another pedigree",
		 {"A A1 0 0 1", "A A2 0 0 2", "A A3 0 0 0", "Z A4 B1 B2 2", "B B1 0 0 1", "B B2 0 0 2", "B B3 B1 B2 2",
		  "B B4 B1 B2 1", "C C1 0 0 2", "C C2 0 0 1"},
		 FAM_SAME_IIDS, 0, 0, ""},
		{"FID prefixed to every ID", SA_PREFIXED, FAM_RENAMED, 0, 0, ""},
		{"one leaf renamed", withLine(SA_OWN, 3, "A Z4 A1 A2 1"), FAM_RENAMED, 3, 0, ""},
		{"families renamed too",
		 {"F1 a1 0 0 1", "F1 a2 0 0 2", "F1 a3 a1 a2 2", "F1 a4 a1 a2 1", "F2 b1 0 0 1", "F2 b2 0 0 2",
		  "F2 b3 b1 b2 2", "F2 b4 b1 b2 1", "F3 c1 p q 2", "F3 c2 p q 1"},
		 FAM_RENAMED, 0, 0, ""},
		// The same IIDs at other lines: a reorder.
		{"same IIDs reversed", reversed(SA_OWN), FAM_MOVED, 0, 0, ""},
		{"two lines swapped", withLine(withLine(SA_OWN, 2, "A A4 A1 A2 1"), 3, "A A3 A1 A2 2"), FAM_MOVED, 2, 0, ""},
		{"renamed, one line still named as another line", withLine(SA_PREFIXED, 4, "B A3 0 0 1"), FAM_MOVED, 4, 0, ""},
		// Other IIDs whose lines say other things of their samples.
		{"renamed and reversed", reversed(SA_PREFIXED), FAM_OTHER, 0, 0, "family"},
		{"renamed, two children of one sex swapped with their sexes",
		 withLine(withLine(SA_PREFIXED, 6, "B B_B4 B_B1 B_B2 1"), 7, "B B_B3 B_B1 B_B2 2"), FAM_OTHER, 0, 6, "sex"},
		{"renamed, a parent's line only", withLine(SA_OWN, 0, "A Z1 0 0 1"), FAM_OTHER, 0, 2, "father"},
		{"renamed, a mother of another family",
		 withLine(SA_PREFIXED, 7, "B B_B4 B_B1 A_A2 1"), FAM_OTHER, 0, 7, "mother"},
		{"renamed, a member moved to another family", withLine(SA_PREFIXED, 3, "B A_A4 A_A1 A_A2 1"), FAM_OTHER,
		 0, 3, "family"},
		{"renamed, absent parents renamed two ways", withLine(SA_PREFIXED, 9, "C C_C2 D_X9 C_X8 1"), FAM_OTHER, 0,
		 9, "father"},
		{"renamed, a child made a founder", withLine(SA_PREFIXED, 2, "A A_A3 0 0 2"), FAM_OTHER, 0, 2, "father"},
		// Family blocks of one shape swapped, their FIDs kept: each family
		// is then named as another family of the BED file's.
		{"renamed, families of one shape swapped",
		 {"B A_A1 0 0 1", "B A_A2 0 0 2", "B A_A3 A_A1 A_A2 2", "B A_A4 A_A1 A_A2 1", "A B_B1 0 0 1",
		  "A B_B2 0 0 2", "A B_B3 B_B1 B_B2 2", "A B_B4 B_B1 B_B2 1", "C C_C1 C_X9 C_X8 2", "C C_C2 C_X9 C_X8 1"},
		 FAM_OTHER, 0, 0, "family"},
	};
	for (const Case& X : Xa_case) {
		FamMatch X_m = matchFamSamples(famLines(SA_OWN), famLines(X.Sa_given), FamColumns(), "0");
		EXPECT_EQ(X_m.N_kind, X.N_kind) << X.S_name;
		EXPECT_EQ(X_m.N_line, X.N_line) << X.S_name;
		EXPECT_EQ(X_m.N_diffLine, X.N_diffLine) << X.S_name;
		EXPECT_EQ(X_m.S_differs, X.S_differs) << X.S_name;
	}
}

TEST(FamMatch, WhatARenamedFileWasCheckedBy) {
	FamMatch X = matchFamSamples(famLines(SA_OWN), famLines(SA_PREFIXED), FamColumns(), "0");
	ASSERT_EQ(X.N_kind, FAM_RENAMED);
	EXPECT_EQ(X.N_renamed, 10u);
	EXPECT_EQ(X.N_families, 3u);
	EXPECT_EQ(X.N_withParents, 6u);
	EXPECT_EQ(X.N_sexed, 10u);
	// A parent without a line and the missing-parent code of --misparent.
	std::vector<std::string> Sa_na = SA_PREFIXED;
	for (size_t i : {0, 1, 4, 5}) Sa_na[i].replace(Sa_na[i].find(" 0 0 "), 5, " NA NA ");
	X = matchFamSamples(famLines(SA_OWN), famLines(Sa_na), FamColumns(), "NA");
	EXPECT_EQ(X.N_kind, FAM_RENAMED);
	EXPECT_EQ(X.N_withParents, 6u);
	// Read with "0" as a parent's ID, NA names a parent that has no line.
	X = matchFamSamples(famLines(SA_OWN), famLines(Sa_na), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_OTHER);
	EXPECT_EQ(X.S_differs, "father");
}

// IIDs numbered within families, as LINKAGE files do, made unique by the FID
// prefix: parents are found in their own family.
TEST(FamMatch, NumberedWithinFamilies) {
	const std::vector<std::string> Sa_own = {"A 1 0 0 1", "A 2 0 0 2", "A 3 1 2 2",
	                                         "B 1 0 0 1", "B 2 0 0 2", "B 3 1 2 1"};
	const std::vector<std::string> Sa_prefixed = {"A A_1 0 0 1", "A A_2 0 0 2", "A A_3 A_1 A_2 2",
	                                              "B B_1 0 0 1", "B B_2 0 0 2", "B B_3 B_1 B_2 1"};
	FamMatch X = matchFamSamples(famLines(Sa_own), famLines(Sa_prefixed), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_RENAMED);
	EXPECT_EQ(X.N_withParents, 2u);
	// The children given the parents of the other family.
	std::vector<std::string> Sa_crossed = Sa_prefixed;
	Sa_crossed[2] = "A A_3 B_1 B_2 2";
	X             = matchFamSamples(famLines(Sa_own), famLines(Sa_crossed), FamColumns(), "0");
	EXPECT_EQ(X.N_kind, FAM_OTHER);
	EXPECT_EQ(X.N_diffLine, 2u);
}

// Under --nofid, --noparent or --nosex the given file lacks the column, and
// only what it holds is compared.
TEST(FamMatch, OnlyTheGivenColumns) {
	FamColumns X_noSex;
	X_noSex.B_sex = false;
	std::vector<std::string> Sa = SA_PREFIXED;
	for (std::string& S : Sa) S.erase(S.rfind(' '));
	FamMatch X = matchFamSamples(famLines(SA_OWN), famLines(Sa, X_noSex), X_noSex, "0");
	EXPECT_EQ(X.N_kind, FAM_RENAMED);
	EXPECT_EQ(X.N_sexed, 0u);

	FamColumns X_iidOnly;
	X_iidOnly.B_fid = X_iidOnly.B_parents = X_iidOnly.B_sex = false;
	std::vector<std::string> Sa_iid;
	for (const std::string& S : SA_PREFIXED) Sa_iid.push_back(S.substr(2, S.find(' ', 2) - 2));
	X = matchFamSamples(famLines(SA_OWN), famLines(Sa_iid, X_iidOnly), X_iidOnly, "0");
	EXPECT_EQ(X.N_kind, FAM_RENAMED);
	EXPECT_EQ(X.N_families + X.N_withParents + X.N_sexed, 0u);
	// Without other columns, a reorder is still told by the IIDs.
	X = matchFamSamples(famLines(SA_OWN), famLines(reversed({"A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4", "C1",
	                                                           "C2"}),
	                                                  X_iidOnly),
	                    X_iidOnly, "0");
	EXPECT_EQ(X.N_kind, FAM_MOVED);
	EXPECT_EQ(X.N_ownLine, 9u);
}

} // namespace TESSIR_TEST_FILE
