// Variants that PLINK marks to be left out with a negative position, in every
// PLINK layout, against what plink1.9 keeps of the same files.
#include <gtest/gtest.h>

#include <map>

#include "test_variant_view.h"

namespace TESSIR_TEST_FILE {

using namespace plinktext;
using ::testing::ExitedWithCode;

namespace {

// The variants plink1.9 keeps of each layout of tests/data/negpos.
std::map<std::string, std::vector<std::string>> plinkKept() {
	std::map<std::string, std::vector<std::string>> Xm;
	for (const auto& Sa_row : splitTable(readFile(dataFile("negpos/kept.txt"))))
		Xm[Sa_row.at(0)] = std::vector<std::string>(Sa_row.begin() + 1, Sa_row.end());
	return Xm;
}

struct NegCase {
	const char* S_layout;
	int32_t     N_type;
	const char* S_input;
	const char* S_func;     // reader that notes the dropped lines
	const char* S_noted;    // file named in the note
	const char* S_plinkKey; // kept.txt row it must match
};

const NegCase NEG_CASES[] = {
	{"bed", cPlinkIO::PLINK_BED, "neg.bed", "_loadBED_BIM", "neg.bim", "bed"},
	{"ped", cPlinkIO::PLINK_PED, "neg.ped", "_loadPED_countVariant", "neg.map", "ped"},
	{"tped", cPlinkIO::PLINK_TPED, "neg.tped", "_loadTPED", "neg.tped", "tped"},
	// plink1.9 cannot read this LGEN; it shares the PED's MAP and must keep the same.
	{"lgen", cPlinkIO::PLINK_LGEN, "neg.lgen", "_loadPED_countVariant", "neg.map", "ped"},
};

} // namespace

class NegativePositions : public cTextTest, public ::testing::WithParamInterface<NegCase> {};

// Dropped at load like any other left-out line: the kept variants are
// plink's, their genotypes are those of every other layout, and one NOTE
// gives the count.
TEST_P(NegativePositions, AreLeftOutWithOneNote) {
	const NegCase& X = GetParam();
	auto           X_ref = loadBed(dataFile("negpos/neg.bed"));
	testing::internal::CaptureStderr();
	auto        X_io  = loadText(dataFile(std::string("negpos/") + X.S_input), X.N_type);
	std::string S_log = plainLog(testing::internal::GetCapturedStderr());
	EXPECT_EQ(X_io->N_variantLine, 8u);
	EXPECT_EQ(names(*X_io), plinkKept().at(X.S_plinkKey));
	EXPECT_EQ(byName(*X_io), byName(*X_ref));
	EXPECT_EQ(X_io->Na_vrtFilter.size(), X_io->N_variant);
	std::string S_note = std::string("[") + X.S_func + "] [NOTE] [3] variants with a negative position in [" +
	                     dataFile(std::string("negpos/") + X.S_noted) + "] were left out\n";
	size_t N_at = S_log.find(S_note);
	EXPECT_NE(N_at, std::string::npos) << S_log;
	EXPECT_EQ(S_log.find("negative position", N_at + S_note.size()), std::string::npos) << "one note only" << S_log;
}

INSTANTIATE_TEST_SUITE_P(Layouts, NegativePositions, ::testing::ValuesIn(NEG_CASES),
                         [](const ::testing::TestParamInfo<NegCase>& X) { return std::string(X.param.S_layout); });

// Without negative positions nothing is noted.
TEST_F(NegativePositions, NoNoteWithoutThem) {
	testing::internal::CaptureStderr();
	auto X_io = loadBed(dataFile("chrx/chrx.bed"));
	EXPECT_EQ(testing::internal::GetCapturedStderr().find("negative position"), std::string::npos);
}

// Only a negative integer marks a variant: any other malformed position
// still halts, in every reader.
TEST_F(NegativePositions, OtherMalformedPositionsHalt) {
	for (const char* S_bad : {"-0", "-1.5", "-x", "1e3"}) {
		SCOPED_TRACE(S_bad);
		std::string S_pos = S_bad;
		write("b.fam", "F a 0 0 1 1\n");
		write("b.bim", "1 v1 0 100 A G\n1 v2 0 " + S_pos + " A G\n");
		writeFile(X_dir.path("b.bed"), makeBed({{0}, {1}}, 1, true));
		std::string S_regex = "INVL_VARIANTPOS.*\n.*Variant \\[v2\\] have invalid position \\[" + escapeRegex(S_bad);
		EXPECT_EXIT(loadBed(X_dir.path("b.bed")), ExitedWithCode(1), S_regex);
		write("p.ped", "F a 0 0 1 1 A A A G\n");
		write("p.map", "1 v1 0 100\n1 v2 0 " + S_pos + "\n");
		EXPECT_EXIT(loadPed(X_dir.path("p.ped")), ExitedWithCode(1), S_regex);
		write("t.tfam", "F a 0 0 1 1\n");
		write("t.tped", "1 v1 0 100 A A\n1 v2 0 " + S_pos + " A G\n");
		EXPECT_EXIT(loadTped(X_dir.path("t.tped")), ExitedWithCode(1), S_regex);
	}
}

}  // namespace TESSIR_TEST_FILE
