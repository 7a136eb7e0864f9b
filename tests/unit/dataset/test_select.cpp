// Selection lists and the load-time filter set-up: the kept samples and
// variants of the family fixture agree with what plink1.9 keeps with the
// equivalent filter (references in tests/data/select, made by its
// make_expected.sh), and the list formats, messages and halts.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <memory>

#include "test_dataset_fixture.h"
#include "io/test_plink_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

std::string selectData(const std::string& S_name) { return std::string(testDataDir()) + "/select/" + S_name; }

// A path that cannot be opened gives an empty vector, so a missing reference file shows up as a
// mismatch with the kept names.
std::vector<std::string> readLines(const std::string& S_path) {
	std::ifstream            X_in(S_path);
	std::vector<std::string> Sa_line;
	for (std::string S; std::getline(X_in, S);) Sa_line.push_back(S);
	return Sa_line;
}

// One space joins FID and IID, the form the .samples references must have. The order of Xa_sample
// is kept, so a comparison also checks that filtering leaves the samples in order.
std::vector<std::string> keptSamples(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (const SampleRecord* Xp : X_io.Xa_sample) Sa.push_back(Xp->S_FID + " " + Xp->S_IID);
	return Sa;
}

std::vector<std::string> keptVariants(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (const VariantRecord& X : X_io.Xa_vrt) Sa.push_back(X.S_name);
	return Sa;
}

// A plain substring search, so the brackets in messages need no escaping here, unlike in the
// patterns given to EXPECT_EXIT.
bool has(const std::string& S_log, const std::string& S_text) { return S_log.find(S_text) != std::string::npos; }

// Assigns a list option by name; a value starting with "@" names a list file
// of tests/data/select/lists.
void setList(const char* S_name, const std::string& S_value) {
	// The regex option is a flag without a value, so it is handled before S_value is looked at;
	// the cases pass an empty string for it.
	if (std::string(S_name) == "regex") {
		OPT.B_regex = true;
		return;
	}
	// For example "@remsamp.txt" becomes the path of lists/remsamp.txt under the select data,
	// while "F1_C1,F2_M" or a full path goes through unchanged.
	std::string S_text = S_value[0] == '@' ? selectData("lists/" + S_value.substr(1)) : S_value;
	OPT.assign(S_name, S_text.c_str(), true);
	// The pointer comes from the option record and not from S_text, which is destroyed when this
	// function returns.
	char* S_val = OPT.getRecord(OPT.findOption(S_name)).X_value.S_val;
	const std::string S_opt(S_name);
	// Setting the record is not enough, since the OPT member has to be set as well. A new list
	// option needs a line in this chain; a name without one gives null and fails the assertion
	// below, which leaves setList only and not the calling test.
	char**            Sp_member = S_opt == "remsamp"      ? &OPT.S_remsamp
	                              : S_opt == "selsamp"    ? &OPT.S_selsamp
	                              : S_opt == "remfam"     ? &OPT.S_remfam
	                              : S_opt == "selfam"     ? &OPT.S_selfam
	                              : S_opt == "nasamp"     ? &OPT.S_nasamp
	                              : S_opt == "remvariant" ? &OPT.S_remvariant
	                              : S_opt == "selvariant" ? &OPT.S_selvariant
	                              : S_opt == "incrange"   ? &OPT.S_incrange
	                              : S_opt == "filrange"   ? &OPT.S_filrange
	                              : S_opt == "acgt"       ? &OPT.S_acgt
	                                                      : nullptr;
	ASSERT_NE(Sp_member, nullptr) << S_name;
	*Sp_member = S_val;
}

class DatasetSelectTest : public DatasetTest {
protected:
	// OPT is shared by the tests, so each one starts from reset options. S_out borrows the buffer
	// of S_prefix, which must therefore stay alive and unchanged while the options are in use.
	void SetUp() override {
		DatasetTest::SetUp();
		plinktest::resetOptions();
		OPT.S_out = (char*)S_prefix.c_str();
	}
	// The family fixture through the BED reader and the post-load pipeline.
	std::unique_ptr<cPlinkIO> loadFinal(std::string* Sp_log = nullptr) {
		// The capture spans both loading and finalizing, so messages of either step reach the log.
		// GoogleTest allows one stderr capture at a time, so a test must not hold its own when it
		// calls this.
		testing::internal::CaptureStderr();
		auto X_io = plinktest::loadBed(plinktest::fixture("fam.bed"));
		X_io->_finalize();
		std::string S_log = testing::internal::GetCapturedStderr();
		if (Sp_log) *Sp_log = S_log;
		return X_io;
	}
};

} // namespace

// --- Agreement with plink1.9 -----------------------------------------------------------

struct PlinkListCase {
	const char* S_case; // reference files <case>.samples and <case>.variants
	// The options are set in this order before loading. The regex flag may follow the list it
	// governs, because the lists are read only later.
	std::vector<std::pair<const char*, const char*>> Xa_option;
};

class DatasetSelectPlinkTest : public DatasetSelectTest, public ::testing::WithParamInterface<PlinkListCase> {};

TEST_P(DatasetSelectPlinkTest, KeepsWhatPlinkKeeps) {
	const PlinkListCase& X = GetParam();
	for (const auto& X_opt : X.Xa_option) setList(X_opt.first, X_opt.second);
	auto X_io = loadFinal();
	EXPECT_EQ(keptSamples(*X_io), readLines(selectData(std::string(X.S_case) + ".samples")));
	EXPECT_EQ(keptVariants(*X_io), readLines(selectData(std::string(X.S_case) + ".variants")));
	// The counters are stored apart from the vectors, so both must have been brought down to the
	// kept records by the time _finalize returns.
	EXPECT_EQ(X_io->N_sample, X_io->Xa_sample.size());
	EXPECT_EQ(X_io->N_variant, X_io->Xa_vrt.size());
}

// S_case serves both as the stem of the reference files and as the test name suffix, so it must be
// unique and hold only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Lists, DatasetSelectPlinkTest,
    ::testing::Values(PlinkListCase{"remsamp_file", {{"remsamp", "@remsamp.txt"}}},
                      PlinkListCase{"selsamp_file", {{"selsamp", "@selsamp.txt"}}},
                      PlinkListCase{"remsamp_inline", {{"remsamp", "F1_C1,F2_M"}}},
                      PlinkListCase{"selsamp_inline", {{"selsamp", "F1_P,U2"}}},
                      PlinkListCase{"remfam_file", {{"remfam", "@remfam.txt"}}},
                      PlinkListCase{"selfam_file", {{"selfam", "@selfam.txt"}}},
                      PlinkListCase{"selfam_inline", {{"selfam", "F3"}}},
                      PlinkListCase{"remsamp_remfam", {{"remsamp", "@remsamp.txt"}, {"remfam", "@remfam.txt"}}},
                      PlinkListCase{"remvariant_file", {{"remvariant", "@remvariant.txt"}}},
                      PlinkListCase{"selvariant_file", {{"selvariant", "@selvariant.txt"}}},
                      PlinkListCase{"selvariant_inline", {{"selvariant", "rs1001,rs1008,rs1029"}}},
                      PlinkListCase{"incrange_inline", {{"incrange", "1[10100,10222]"}}},
                      PlinkListCase{"incrange_file", {{"incrange", "@incrange.txt"}}},
                      PlinkListCase{"filrange_inline", {{"filrange", "2[10333,10444]"}}},
                      // Under --regex, against the names that awk's POSIX
                      // regular expressions match whole.
                      PlinkListCase{"selvariant_regex_inline", {{"selvariant", "rs100[1-5]|rs102.*"}, {"regex", ""}}},
                      PlinkListCase{"remvariant_regex_file", {{"remvariant", "@remvariant_regex.txt"}, {"regex", ""}}},
                      PlinkListCase{"selsamp_regex_inline", {{"selsamp", "F1_.*,U[0-9]"}, {"regex", ""}}},
                      PlinkListCase{"remsamp_regex_file", {{"remsamp", "@remsamp_regex.txt"}, {"regex", ""}}},
                      PlinkListCase{"selfam_regex_inline", {{"selfam", "F[13]"}, {"regex", ""}}}),
    [](const ::testing::TestParamInfo<PlinkListCase>& X) { return std::string(X.param.S_case); });

// --- Unmatched names ----------------------------------------------------------------------

TEST_F(DatasetSelectTest, UnknownNameInAFileIsListedAndTheRunGoesOn) {
	setList("remsamp", "@remsamp.txt");
	std::string S_log;
	auto        X_io = loadFinal(&S_log);
	// The whole file is compared: a header, then the tab-separated pair that no sample of the
	// fixture matched.
	EXPECT_EQ(readText(out("samplist.miss.lst")), "FID\tIID\nF9\tNOPE\n");
	EXPECT_TRUE(has(S_log, "3 removal of samples were found")) << S_log;
	EXPECT_TRUE(has(S_log, "Sample [F1_C1] from family [F1] filtered"));
	EXPECT_EQ(X_io->N_sample, 11u);
}

TEST_F(DatasetSelectTest, UnknownNameInAnInlineListHalts) {
	// The block runs in a child process, so the options it sets do not reach the parent. The whole
	// inline text is quoted in the message, followed by the one name that stopped it; F1_C1 exists
	// and is not blamed.
	EXPECT_EXIT(
	    {
		    setList("remsamp", "F1_C1,NOPE");
		    plinktest::loadBed(plinktest::fixture("fam.bed"))->_finalize();
	    },
	    ::testing::ExitedWithCode(1), "Sample filtering keyword \\[F1_C1,NOPE\\] looks invalid \\(stopped by \\[NOPE\\]\\)");
}

// A sample that its family list removes is still found by its own list.
TEST_F(DatasetSelectTest, SampleNamedByBothListsIsFound) {
	// F2_M belongs to a family that remfam.txt removes, so naming it as well must leave the same
	// samples as the family list alone. The second case runs both list files together against
	// their joint reference.
	const std::pair<const char*, const char*> Xa_case[] = {{"F2_M", "remfam_file.samples"},
	                                                       {"@remsamp.txt", "remsamp_remfam.samples"}};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.first);
		// Each round sets remsamp anew, so the options left by the round before are cleared first,
		// and S_out has to be set again after the reset.
		plinktest::resetOptions();
		OPT.S_out = (char*)S_prefix.c_str();
		setList("remsamp", X.first);
		setList("remfam", "@remfam.txt");
		std::string S_log;
		auto        X_io = loadFinal(&S_log);
		// This message would report a list entry as unfound, which could happen if the family
		// match ended the lookup before the sample list was consulted.
		EXPECT_FALSE(has(S_log, "Sample [F2_M] listed in sample list")) << S_log;
		EXPECT_EQ(keptSamples(*X_io), readLines(selectData(X.second)));
	}
}

// --- The per-sample answer ------------------------------------------------------------------

TEST_F(DatasetSelectTest, AnswerAndMessagesByListKind) {
	struct Case {
		uint8_t                        N_mode;
		// A key is "FID,IID" or a bare IID. The value 1 stands for an entry not met so far and 2
		// for one that matched; the "__LIST__" key with 127 marks a map that came from an inline
		// list.
		std::map<std::string, uint8_t> Xm_samp, Xm_fam;
		// True means the sample is left out: a listed one under LISTMODE_REMOVE, an unlisted one
		// under LISTMODE_SELECT.
		bool                           B_answer;
		const char*                    S_log;
		const char*                    S_matched; // entry that becomes 2, or null
	};
	// In the last case both lists name the sample. The message speaks of the family, yet "F1,I1"
	// must still become 2, or the entry would later count as unfound.
	const Case Xa_case[] = {
	    {LISTMODE_REMOVE, {{"F1,I1", 1}}, {}, true, "Sample [I1] from family [F1] filtered", "F1,I1"},
	    {LISTMODE_SELECT, {{"F1,I1", 1}}, {}, false, "Sample [I1] from family [F1] selected", "F1,I1"},
	    {LISTMODE_REMOVE, {{"I1", 1}, {"__LIST__", 127}}, {}, true, "Sample [I1] filtered", "I1"},
	    {LISTMODE_SELECT, {{"I1", 1}, {"__LIST__", 127}}, {}, false, "Sample [I1] selected", "I1"},
	    // An IID entry counts only in an inline list.
	    {LISTMODE_REMOVE, {{"I1", 1}}, {}, false, nullptr, nullptr},
	    {LISTMODE_SELECT, {{"F2,I1", 1}}, {}, true, nullptr, nullptr},
	    {LISTMODE_SELECT, {}, {{"F1", 1}}, false, "Family [F1] member [I1] selected", nullptr},
	    {LISTMODE_REMOVE, {{"F1,I1", 1}}, {{"F1", 1}}, true, "Family [F1] member [I1] filtered", "F1,I1"},
	};
	for (const Case& X : Xa_case) {
		for (bool B_quiet : {false, true}) {
			SCOPED_TRACE(std::string(X.S_log ? X.S_log : "unlisted") + (B_quiet ? " quiet" : ""));
			// A fresh object for each run, because the call changes the maps: an entry already at
			// 2 from the first run would hide a missing update in the quiet one.
			cTestIO X_io;
			X_io.N_sampListMode = X.N_mode;
			X_io.Xm_sampList    = X.Xm_samp;
			X_io.Xm_famList     = X.Xm_fam;
			testing::internal::CaptureStderr();
			bool        B_answer = X_io.isSampleFiltered("F1", "I1", B_quiet);
			std::string S_log    = testing::internal::GetCapturedStderr();
			EXPECT_EQ(B_answer, X.B_answer);
			if (X.S_log && !B_quiet) { EXPECT_TRUE(has(S_log, X.S_log)) << S_log; }
			if (B_quiet) { EXPECT_EQ(S_log, ""); }
			// The match is recorded whether or not the log is quiet.
			if (X.S_matched) { EXPECT_EQ(X_io.Xm_sampList.at(X.S_matched), 2); }
			if (!X.Xm_fam.empty()) { EXPECT_EQ(X_io.Xm_famList.at("F1"), 2); }
		}
	}
	// With no list mode and empty maps nothing is filtered, so a run without sample options keeps
	// everyone.
	cTestIO X_none;
	EXPECT_FALSE(X_none.isSampleFiltered("F1", "I1", false));
}

// Under --regex a sample is named when some entry's FID and IID patterns both
// match whole; every entry that matches is recorded as found.
TEST_F(DatasetSelectTest, PatternAnswersAndFoundEntries) {
	struct Case {
		uint8_t                                          N_mode;
		std::vector<std::pair<std::string, std::string>> Xa_entry; // FID and IID patterns ("" any)
		bool                                             B_answer;
		// The key depends on which pattern is empty. {"", "I1"} is recorded as "I1", {"F.", "I.*"}
		// as "F.,I.*", and {"F[0-9]", ""} goes to the family map as "F[0-9]", written here with
		// the "fam:" prefix.
		std::vector<std::string>                         Sa_found; // keys recorded, "fam:" a family's
	};
	const Case Xa_case[] = {
	    {LISTMODE_REMOVE, {{"", "I[0-9]+"}}, true, {"I[0-9]+"}},
	    {LISTMODE_SELECT, {{"", "I[0-9]+"}}, false, {"I[0-9]+"}},
	    {LISTMODE_REMOVE, {{"", "I"}}, false, {}},       // a whole-name match only
	    {LISTMODE_SELECT, {{"", "X.*"}}, true, {}},      // not named: left out
	    {LISTMODE_REMOVE, {{"F.", "I.*"}, {"G", ".*"}}, true, {"F.,I.*"}},
	    {LISTMODE_REMOVE, {{"G", "I1"}}, false, {}},     // both must match
	    {LISTMODE_SELECT, {{"F[0-9]", ""}, {"", "I1"}}, false, {"fam:F[0-9]", "I1"}},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.Xa_entry[0].first + " " + X.Xa_entry[0].second);
		plinktest::resetOptions();
		OPT.B_regex = true;
		cTestIO X_io;
		X_io.N_sampListMode = X.N_mode;
		// The two pattern vectors run in parallel: the same index in both makes up one entry, so
		// they must always be extended together, with an empty pattern for the half that is not
		// given.
		for (const auto& X_e : X.Xa_entry) {
			X_io.Xa_fidPattern.push_back(NamePattern::compile(X_e.first, "--remsamp"));
			X_io.Xa_iidPattern.push_back(NamePattern::compile(X_e.second, "--remsamp"));
		}
		testing::internal::CaptureStderr();
		bool        B_answer = X_io.isSampleFiltered("F1", "I1", false);
		std::string S_log    = testing::internal::GetCapturedStderr();
		EXPECT_EQ(B_answer, X.B_answer);
		for (const std::string& S_key : X.Sa_found) {
			// This rfind is a starts-with test, and substr(4) drops the prefix. The maps began
			// empty, so a key can be there only if isSampleFiltered put it in; otherwise at()
			// throws and the test fails.
			if (S_key.rfind("fam:", 0) == 0) {
				EXPECT_EQ(X_io.Xm_famList.at(S_key.substr(4)), 2) << S_key;
			} else {
				EXPECT_EQ(X_io.Xm_sampList.at(S_key), 2) << S_key;
			}
		}
		// A message is expected exactly when some entry matched, in both modes. A sample dropped
		// because no selection pattern names it is dropped silently.
		EXPECT_EQ(has(S_log, "Sample [I1] from family [F1]"), !X.Sa_found.empty()) << S_log;
	}
}

// A pattern the engine refuses halts while the lists are read, and a match it
// gives up (beyond its step budget) halts, each naming the pattern; neither
// is taken as a name that matches nothing.
TEST_F(DatasetSelectTest, RefusedPatternsHaltNamingThePattern) {
	// The first value is split at its comma into rs1 and rs[0-9, and the message names only the
	// refused second part, not the whole list.
	struct Case {
		const char* S_option;
		const char* S_value;
		const char* S_regex;
	} Xa_case[] = {
	    {"selvariant", "rs1,rs[0-9", "Regular expression of --selvariant cannot be used \\(letter expected\\): \\[rs\\[0-9\\]"},
	    {"remvariant", "rs1{2", "Regular expression of --remvariant cannot be used \\(, or \\} expected\\): \\[rs1\\{2\\]"},
	    {"remsamp", "F1_(C", "Regular expression of --remsamp cannot be used \\(expected paren\\): \\[F1_\\(C\\]"},
	    {"selfam", "F[]", "Regular expression of --selfam cannot be used \\(empty class\\): \\[F\\[\\]\\]"},
	    {"selvariant", "rs[b-a]", "Regular expression of --selvariant cannot be used \\(invalid range\\): \\[rs\\[b-a\\]\\]"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_value);
		EXPECT_EXIT(
		    {
			    setList(X.S_option, X.S_value);
			    setList("regex", "");
			    cTestIO X_io;
			    X_io._initFilterings();
		    },
		    ::testing::ExitedWithCode(1), X.S_regex);
	}
	// Chained repetitions that once ran past the step budget now answer: every
	// way through the pattern is followed at once, a few steps per instruction
	// and character.
	std::string S_chain, S_name(40, 'a');
	// Each group needs at least two a's, so 18 groups need 36. The name of 40 can be divided among
	// the groups in many ways and matches; the one of 35 is one short and cannot.
	for (int i = 0; i < 18; i++) S_chain += "(?:a+){2}";
	OPT.B_regex = true;
	cTestIO X_io;
	// In this mode true from _filterVariantPosition means the variant is dropped, so a matching
	// name answers false.
	X_io.N_vrtListMode = LISTMODE_SELECT;
	X_io.Xa_vrtPattern.push_back(NamePattern::compile(S_chain, "--selvariant"));
	VariantRecord X_vrt;
	X_vrt.N_chr  = 1;
	// The record only borrows the buffer of a local string, which has to outlive the checks that
	// use it.
	X_vrt.S_name = &S_name[0];
	EXPECT_FALSE(X_io._filterVariantPosition(X_vrt)); // 36 a's at least
	std::string S_short(35, 'a');
	X_vrt.S_name = &S_short[0];
	EXPECT_TRUE(X_io._filterVariantPosition(X_vrt));
	// A pattern that simply does not match answers, quietly.
	X_io.Xa_vrtPattern.assign(1, NamePattern::compile("rs[0-9]+", "--selvariant"));
	EXPECT_TRUE(X_io._filterVariantPosition(X_vrt));
	std::string S_rs = "rs12";
	X_vrt.S_name     = &S_rs[0];
	EXPECT_FALSE(X_io._filterVariantPosition(X_vrt));
}

// --- List formats ----------------------------------------------------------------------------

TEST_F(DatasetSelectTest, ListFilesAndInlineListsFillTheirMaps) {
	std::string S_path = S_dir + "/na.txt";
	// The temporary stream closes at the end of this statement, so the text is on disk before the
	// list is read.
	std::ofstream(S_path) << "F1 A\nF2 B\n";
	setList("nasamp", S_path);
	setList("selsamp", "X,Y,,Z");
	setList("selfam", "F1,F2");
	cTestIO X_io;
	testing::internal::CaptureStderr();
	X_io._initFilterings();
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_io.Xm_naSamp, (std::map<std::string, uint8_t>{{"F1,A", 1}, {"F2,B", 1}}));
	// The empty item between the two commas is skipped and not stored as an empty name. The marker
	// entry appears for the inline lists but not for the file list above.
	EXPECT_EQ(X_io.Xm_sampList, (std::map<std::string, uint8_t>{{"X", 1}, {"Y", 1}, {"Z", 1}, {"__LIST__", 127}}));
	EXPECT_EQ(X_io.Xm_famList, (std::map<std::string, uint8_t>{{"F1", 1}, {"F2", 1}, {"__LIST__", 127}}));
	EXPECT_EQ(X_io.N_sampListMode, LISTMODE_SELECT);
	EXPECT_TRUE(has(S_log, "2 samples were indicated to nullifying its genotype"));
	EXPECT_TRUE(has(S_log, "maybe the sample selection option is given as their FID/IID pairs?"));
	// No sample has been loaded at this point, so the 3 counts list entries; the marker is not
	// included.
	EXPECT_TRUE(has(S_log, "3 selection of samples were found"));
	EXPECT_TRUE(has(S_log, "2 families were indicated to select"));
}

TEST_F(DatasetSelectTest, RangeListsFillTheirSlots) {
	std::string S_path = S_dir + "/r.txt";
	// These are the same three ranges as in the inline case below. "chr22" and "22" must name the
	// same chromosome, and the two ranges of chromosome 1 are kept apart to show that they end up
	// in one slot.
	std::ofstream(S_path) << "1 100 200\nchr22 5 6\n1 300 300\n";
	struct Case {
		const char* S_opt;
		std::string S_value;
		uint8_t     N_mode;
		const char* S_log;
	};
	const Case Xa_case[] = {{"incrange", S_path, LISTMODE_SELECT, "3 ranges retrieved to select"},
	                        {"filrange", "1[100,200]22[5,6]1[300,300]", LISTMODE_REMOVE, "3 ranges retrieved to remove"}};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_opt);
		plinktest::resetOptions();
		setList(X.S_opt, X.S_value);
		cTestIO X_io;
		testing::internal::CaptureStderr();
		X_io._initFilterings();
		EXPECT_TRUE(has(testing::internal::GetCapturedStderr(), X.S_log));
		EXPECT_EQ(X_io.N_rangeMode, X.N_mode);
		ASSERT_NE(X_io.Xa_range, nullptr);
		// The slot is the chromosome number less one, so chromosome 1 is at 0 and 22 at 21. Ranges
		// stay in the order given.
		EXPECT_EQ(X_io.Xa_range[0], (std::vector<PositionRange>{{100, 200}, {300, 300}}));
		EXPECT_EQ(X_io.Xa_range[21], (std::vector<PositionRange>{{5, 6}}));
		VariantRecord X_vrt;
		X_vrt.N_chr = 1;
		// Both ends of a range are included: 100 and 200 are in, 99 and 201 are out, and 300 is a
		// range of a single position.
		for (uint32_t N_pos : {99u, 100u, 200u, 201u, 300u}) {
			X_vrt.N_pos = N_pos;
			bool B_in   = (N_pos >= 100 && N_pos <= 200) || N_pos == 300;
			// Selecting drops what lies outside the ranges and removing drops what lies inside, so
			// the two modes expect opposite answers for the same position.
			EXPECT_EQ(X_io._filterVariantPosition(X_vrt), X.N_mode == LISTMODE_SELECT ? !B_in : B_in) << N_pos;
		}
	}
}

TEST_F(DatasetSelectTest, MalformedListsHalt) {
	struct Case {
		const char* S_opt;
		const char* S_file; // written to a file when not null
		const char* S_inline;
		std::string S_regex;
	};
	// Sample and family list files take exactly two columns, so one or three halt. Lines are
	// counted from 1, and a good first line does not hide a bad second one. The (.|\n)* part spans
	// whatever stands between the halt text and the line number, newlines included.
	const Case Xa_case[] = {
	    {"remfam", "F1\n", nullptr, haltedWith("INVL_SAMPLIST_FORMAT") + "(.|\n)*at line \\[1\\]"},
	    {"remfam", "F1 A\nF1 A B\n", nullptr, haltedWith("INVL_SAMPLIST_FORMAT") + "(.|\n)*at line \\[2\\]"},
	    {"selfam", "F1 A B\n", nullptr, haltedWith("INVL_SAMPLIST_FORMAT")},
	    {"remsamp", "FID IID\nF1\n", nullptr, haltedWith("INVL_SAMPLIST_FORMAT") + "(.|\n)*at line \\[2\\]"},
	    {"nasamp", "F1 A x\n", nullptr, haltedWith("INVL_SAMPLIST_FORMAT")},
	    {"incrange", "1 100\n", nullptr, "Invalid format for range list file \\[.*\\] at line \\[1\\]"},
	    {"incrange", "1 100 2x0\n", nullptr, "Invalid format for range list file"},
	    {"filrange", "1 1 2\nQQ 100 200\n", nullptr, "Chromosome \\[QQ\\] in line \\[2\\] of range list file"},
	    // A range that ends before it starts, in a file as inline.
	    {"incrange", "1 10 20\n1 2000 1000\n", nullptr,
	     "Range \\[2000-1000\\] at line \\[2\\] of range list file \\[.*\\] ends before it starts"},
	    {"filrange", "1 2000 1000\n", nullptr, "Range \\[2000-1000\\] at line \\[1\\] of range list file"},
	    {"incrange", nullptr, "1[200,100]", "Invalid value \\[1\\[200,100\\]\\] for --incrange"},
	    {"filrange", nullptr, "1[-5,100]", "Invalid value \\[1\\[-5,100\\]\\] for --filrange"},
	    {"incrange", nullptr, "1[1,2]3", "Invalid value \\[1\\[1,2\\]3\\] for --incrange"},
	    {"incrange", nullptr, "QQ[1,2]", "Chromosome \\[QQ\\] in --incrange names no chromosome"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_regex);
		std::string S_value = X.S_inline ? X.S_inline : S_dir + "/list.txt";
		// The parent writes the file before the child process starts. Opening it truncates it, so
		// nothing of the previous case remains.
		if (X.S_file) std::ofstream(S_value) << X.S_file;
		EXPECT_EXIT(
		    {
			    setList(X.S_opt, S_value);
			    cTestIO X_io;
			    X_io._initFilterings();
		    },
		    ::testing::ExitedWithCode(1), X.S_regex);
	}
}

TEST_F(DatasetSelectTest, ExclusiveListOptionsHalt) {
	struct Case {
		// The two names stand in the order of the message, which need not be the order of setting:
		// remfam followed by selfam is reported with --selfam first.
		const char *S_a, *S_b, *S_nameA, *S_nameB;
	};
	const Case Xa_case[] = {{"remvariant", "selvariant", "--remvariant", "--selvariant"},
	                        {"filrange", "incrange", "--filrange", "--incrange"},
	                        {"remsamp", "selsamp", "--remsamp", "--selsamp"},
	                        {"remfam", "selsamp", "--remfam", "--indsel"},
	                        {"selfam", "remsamp", "--selfam", "--remsamp"},
	                        {"remfam", "selfam", "--selfam", "--remfam"}};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_a);
		// One text serves every option here: it is a valid range for the range options and merely
		// a name for the others, so the halt comes from the clash and not from the format.
		EXPECT_EXIT(
		    {
			    setList(X.S_a, "1[1,2]");
			    setList(X.S_b, "1[1,2]");
			    cTestIO X_io;
			    X_io._initFilterings();
		    },
		    ::testing::ExitedWithCode(1),
		    haltedWith("CANT_EXCL_OPT") + "(.|\n)*\\[" + X.S_nameA + "\\] option and \\[" + X.S_nameB + "\\] option");
	}
}

TEST_F(DatasetSelectTest, RemovalSampleAndFamilyListsCombine) {
	setList("remsamp", "A");
	setList("remfam", "F2");
	cTestIO X_io;
	testing::internal::CaptureStderr();
	// The lists must be filled before the sample lines are fed in, since each line is judged as it
	// is read.
	X_io._initFilterings();
	X_io.lines({"F1 A 0 0 1", "F1 B 0 0 2", "F2 C 0 0 1"});
	testing::internal::GetCapturedStderr();
	// Removed samples keep their slot, so the flags follow the input lines. F1 A goes by the
	// sample list and F2 C by the family list, which leaves only F1 B counted in N_sample.
	EXPECT_EQ(X_io.Na_sampFilter, (std::vector<uint8_t>{1, 0, 1}));
	EXPECT_EQ(X_io.N_sample, 1u);
}

// --- Allele translation ------------------------------------------------------------------------

TEST_F(DatasetSelectTest, AlleleTable) {
	struct Case {
		const char* S_acgt; // null: --1234
		const char* S_chars;
	};
	for (const Case& X : {Case{"wxyz", "wxyz"}, Case{nullptr, "1234"}}) {
		plinktest::resetOptions();
		if (X.S_acgt)
			setList("acgt", X.S_acgt);
		else
			OPT.B_1234 = 1;
		cTestIO X_io;
		testing::internal::CaptureStderr();
		X_io._initFilterings();
		std::string S_log = testing::internal::GetCapturedStderr();
		ASSERT_NE(X_io.getAcgt(), nullptr);
		// The table is indexed by character code, and the place in the definition decides the
		// base: w, x, y, z or 1, 2, 3, 4 give A, C, G, T in turn. A character outside the
		// definition gives 0, as 'A' does below.
		for (int i = 0; i < 4; i++) EXPECT_EQ(X_io.getAcgt()[(int)X.S_chars[i]], "ACGT"[i]);
		EXPECT_EQ(X_io.getAcgt()['A'], 0);
		if (X.S_acgt) { EXPECT_TRUE(has(S_log, "A/C/G/T assigned to the characters [w] [x] [y] [z]")); }
	}
	// With neither option set there is no table at all, so getAcgt gives null and a caller has to
	// test for that before indexing.
	plinktest::resetOptions();
	cTestIO X_io;
	X_io._initFilterings();
	EXPECT_EQ(X_io.getAcgt(), nullptr);
}

TEST_F(DatasetSelectTest, InvalidAlleleTablesHalt) {
	// The third value is four bytes long, two of them forming one non-ASCII letter, so it passes
	// the length check and reaches the ASCII one. For a duplicate, the message names the later
	// base first: in "abcb" the fourth character repeats the second, so T duplicates C.
	const std::pair<const char*, const char*> Xa_case[] = {
	    {"abc", "Invalid --acgt definition, must be 4 ascii characters!"},
	    {"abcde", "Invalid --acgt definition, must be 4 ascii characters!"},
	    {"ab\xc3\xa9", "Invalid --acgt definition, must be ascii character!"},
	    {"aacd", "C\\[a\\] duplicates A in --acgt"},
	    {"abad", "G\\[a\\] duplicates A in --acgt"},
	    {"abcb", "T\\[b\\] duplicates C in --acgt"},
	    {"abca", "T\\[a\\] duplicates A in --acgt"},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.first);
		EXPECT_EXIT(
		    {
			    setList("acgt", X.first);
			    cTestIO X_io;
			    X_io._initFilterings();
		    },
		    ::testing::ExitedWithCode(1), X.second);
	}
}

// --- Variant definitions -------------------------------------------------------------------------

TEST_F(DatasetSelectTest, VariantDefinitionFile) {
	std::string S_path = S_dir + "/def.txt";
	// The columns are chromosome, name, genetic distance and position. The fifth field of the
	// second line is accepted and ignored.
	std::ofstream(S_path) << "1 rsA 0.5 100\n22 rsB 0 2000 extra\n";
	cTestIO                                     X_io;
	// The caller owns the returned vector. The texts of its records are released separately by the
	// loop below, which has to run while the vector still exists.
	std::unique_ptr<std::vector<VariantRecord>> Xa_def(X_io._loadVariantDef(S_path.c_str()));
	ASSERT_EQ(Xa_def->size(), 2u);
	EXPECT_EQ((*Xa_def)[0].N_chr, 1);
	EXPECT_STREQ((*Xa_def)[1].S_name, "rsB");
	EXPECT_EQ((*Xa_def)[0].R_gdist, 0.5);
	EXPECT_EQ((*Xa_def)[1].N_pos, 2000u);
	for (auto& X : *Xa_def) releaseVariantTexts(X);

	// A line with too few fields, a distance that is not a number and a position in exponent form
	// each halt with their line number. "1e3" is refused although it would read as a number, so
	// positions must be written as plain integers.
	const std::pair<const char*, const char*> Xa_bad[] = {
	    {"1 rsA 0.5\n", "Unexpected end in line \\[1\\]"},
	    {"1 rsA x 100\n", "Invalid genetic distance format \\[x\\] in line \\[1\\]"},
	    {"1 rsA 0 1\n1 rsB 0 1e3\n", "Invalid physical position format \\[1e3\\] in line \\[2\\]"},
	};
	for (const auto& X : Xa_bad) {
		std::ofstream(S_path) << X.first;
		// The halt takes place in a child process, so the same X_io can be used for every case.
		EXPECT_EXIT(X_io._loadVariantDef(S_path.c_str()), ::testing::ExitedWithCode(1), X.second);
	}
}

}  // namespace TESSIR_TEST_FILE
