// The variant alteration loader: each mode on a small dataset, and the lines
// that halt.
#include <cmath>

#include "dataset/variant_alter.h"
#include "test_console.h"
#include "test_dataset_fixture.h"
#include "test_geno_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

class VariantAlter : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		// v0..v3 on chromosomes 1, 2, X and unplaced (-1); v1 is named twice.
		buildPedigree(X_io, {"A s0 0 0 1"}, {"0120"}, {1, 2, 23, -1});
		X_io.Xa_vrt[2].S_name = (delete[] X_io.Xa_vrt[2].S_name, dupText("v1"));
	}
	std::string write(const std::string& S_text) {
		std::string S_path = S_dir + "/alter.txt";
		std::ofstream(S_path) << S_text;
		return S_path;
	}
	cTestIO X_io;
};

TEST_F(VariantAlter, EachModeReplacesItsField) {
	// Unplaced and other codes are looked up first, then chromosome 1 upwards:
	// "v1" is the variant of chromosome 2, not the one of X.
	std::string S_path = write("v0 22\nv1 5\nnone 5\nv3\tMT  \n");
	_loadMarkerAltInfo(X_io, S_path.c_str(), ALTER_CHROMOSOME);
	EXPECT_EQ(X_io.Xa_vrt[0].N_chr, 22);
	EXPECT_EQ(X_io.Xa_vrt[1].N_chr, 5);
	EXPECT_EQ(X_io.Xa_vrt[2].N_chr, 23);
	EXPECT_EQ(X_io.Xa_vrt[3].N_chr, getChr("MT"));

	_loadMarkerAltInfo(X_io, write("v0 rs10\nv3 rs 13\n").c_str(), ALTER_NAME);
	EXPECT_STREQ(X_io.Xa_vrt[0].S_name, "rs10");
	EXPECT_STREQ(X_io.Xa_vrt[3].S_name, "rs 13"); // the rest of the line

	// Names are looked up as they stand now: v0 is rs10, v3 no longer found.
	_loadMarkerAltInfo(X_io, write("v1 4294967295\nrs10 0\nv3 7\n").c_str(), ALTER_POSITION);
	EXPECT_EQ(X_io.Xa_vrt[1].N_pos, 4294967295u);
	EXPECT_EQ(X_io.Xa_vrt[0].N_pos, 0u);
	EXPECT_EQ(X_io.Xa_vrt[3].N_pos, 103u);

	_loadMarkerAltInfo(X_io, write("v1 0.25\nrs10 -1.5e-2\n").c_str(), ALTER_GDIST);
	EXPECT_EQ(X_io.Xa_vrt[1].R_gdist, 0.25);
	EXPECT_EQ(X_io.Xa_vrt[0].R_gdist, -0.015);
	EXPECT_EQ(X_io.Xa_vrt[2].R_gdist, 0.0);
}

TEST_F(VariantAlter, BadModesAndLinesHalt) {
	struct Case {
		const char* S_text;
		int32_t     N_mode;
		const char* S_regex;
	} Xa[] = {
		{"v0 1\n", 4, "Invalid alteration mode \\[4\\] for"},
		{"v0 1\n", -1, "Invalid alteration mode \\[-1\\] for"},
		{"", 4, "Invalid alteration mode \\[4\\] for"}, // no line to reach
		{"\n\n", 7, "Invalid alteration mode \\[7\\] for"},
		{"v0 100\nv1 12x\n", ALTER_POSITION, "Invalid position \\[12x\\] in line 2 of"},
		{"v1 -5\n", ALTER_POSITION, "Invalid position \\[-5\\] in line 1 of"},
		{"v1 4294967296\n", ALTER_POSITION, "Invalid position \\[4294967296\\] in line 1 of"},
		{"v0 0.5\nv1 abc\n", ALTER_GDIST, "Invalid number \\[abc\\] in line 2 of"},
		{"v0 chr99\n", ALTER_CHROMOSOME, "Unknown chromosome \\[chr99\\] in line 1 of"},
		{"v0 1\nv1\n", ALTER_NAME, "No value for variant \\[v1\\] in line 2 of"},
	};
	for (const Case& X : Xa) {
		SCOPED_TRACE(X.S_text);
		std::string S_path = write(X.S_text);
		EXPECT_EXIT(_loadMarkerAltInfo(X_io, S_path.c_str(), X.N_mode), ::testing::ExitedWithCode(1),
		            std::string(X.S_regex) + ".*alter\\.txt");
	}
}

// A file without lines alters nothing under a known mode.
TEST_F(VariantAlter, EmptyFileAltersNothing) {
	std::string S_path = write("");
	std::string S_log  = consoleText(false, [&] { _loadMarkerAltInfo(X_io, S_path.c_str(), ALTER_GDIST); });
	EXPECT_NE(S_log.find("[0] variants altered by [" + S_path + "]"), std::string::npos) << S_log;
}

// A line longer than the 2048-byte buffer is read whole, not as two lines.
TEST_F(VariantAlter, LongLinesAreReadWhole) {
	std::string S_name(3000, 'n');
	_loadMarkerAltInfo(X_io, write("v0 " + S_name + "\nv1 x\n").c_str(), ALTER_NAME);
	EXPECT_EQ(std::string(X_io.Xa_vrt[0].S_name), S_name);
	EXPECT_STREQ(X_io.Xa_vrt[1].S_name, "x");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
