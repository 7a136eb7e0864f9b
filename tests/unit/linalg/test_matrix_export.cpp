// Text export of matrices and vectors: the exact file contents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "frame/option.h"
#include "test_kernel_util.h"
#include "test_layer_settings.h"
#include "test_pool.h"
#include "linalg/matrix_export.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

// Pins the exact bytes that the export functions write for matrices, structured matrices and
// vectors. Each test gets a fresh folder, sets the output prefix to "res" inside it, exports under
// a short name and reads the file "<prefix>.<name>" back to compare it with a literal or a
// loop-built string. SetUp turns gzip off so that files can be compared as plain text; the gzip
// test turns it on again and reads through zlib. Log lines are checked by capturing stderr around
// the export, and rejected arguments by death tests that expect exit code 1.
class LaExport : public ::testing::Test {
protected:
	void SetUp() override {
		::testing::FLAGS_gtest_death_test_style = "fast";
		S_dir       = makeTestFolder("tessir_laexport");
		// A fatal failure here keeps the test body from running, so nothing is exported under the
		// bare prefix "/res".
		ASSERT_FALSE(S_dir.empty());
		S_prefix    = S_dir + "/res";
		X_settings.outputPrefix(S_prefix);
		X_settings.gzip(false);
	}
	void TearDown() override {
		(void)!system(("rm -rf '" + S_dir + "'").c_str());
	}
	// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty
	// string, which fails every comparison here.
	std::string read(const char* S_name) {
		std::ifstream     X_in(S_prefix + "." + S_name, std::ios::binary);
		std::stringstream X_ss;
		X_ss << X_in.rdbuf();
		return X_ss.str();
	}
	// A 2 x 2 matrix ((a, b), (c, d)).
	cOwned mat2(double a, double b, double c, double d) {
		cOwned M(_sseMatrix(2, 2), 2);
		M[0][0] = a, M[0][1] = b, M[1][0] = c, M[1][1] = d;
		return M;
	}
	std::string         S_dir, S_prefix;
	cLayerSettingsScope X_settings;
};

TEST_F(LaExport, DenseMatrixForms) {
	cOwned M = mat2(1, 2, 3, 4);
	exportMatrix("m1", M.R, 2, 2);
	// Each cell is followed by a tab, the last one of a row too, so lines end in "\t\n".
	EXPECT_EQ(read("m1"), "1\t2\t\n3\t4\t\n");
	NameList Sa_col = {"a", "b"}, Sa_row = {"r1", "r2"};
	exportMatrix("m2", M.R, 2, 2, &Sa_col);
	EXPECT_EQ(read("m2"), "a\tb\t\n1\t2\t\n3\t4\t\n");
	// The header gets no field for the row-name column: it holds two fields here while each data
	// row holds three.
	exportMatrix("m3", M.R, 2, 2, &Sa_col, &Sa_row, nullptr);
	EXPECT_EQ(read("m3"), "a\tb\t\nr1\t1\t2\t\nr2\t3\t4\t\n");
	// A missing-value code turns equal cells into NA; NaN never equals it.
	cOwned N = mat2(-9, std::numeric_limits<double>::quiet_NaN(), 0.5, -9);
	double R_miss = -9;
	exportMatrix("m4", N.R, 2, 2, nullptr, nullptr, &R_miss);
	EXPECT_EQ(read("m4"), "NA\tnan\t\n0.5\tNA\t\n");
	exportMatrix("m5", N.R, 2, 2, nullptr, nullptr, nullptr);
	EXPECT_EQ(read("m5"), "-9\tnan\t\n0.5\t-9\t\n");
	// Precision form: exponent notation.
	cOwned One = mat2(1, 0.5, -2, 1234.5);
	// Three digits after the point. 1234.5 is exact in binary and lies halfway between 1.234e+03
	// and 1.235e+03; the tie goes to the even digit, 4.
	exportMatrix("m6", One.R, 2, 2, nullptr, nullptr, 3, nullptr);
	EXPECT_EQ(read("m6"), "1.000e+00\t5.000e-01\t\n-2.000e+00\t1.234e+03\t\n");
	float  Ra_f0[2] = {1.5f, -9.0f}, Ra_f1[2] = {2.0f, 0.25f};
	float* Ra_f[2]  = {Ra_f0, Ra_f1};
	exportMatrix("m7", Ra_f, 2, 2, &Sa_col, nullptr, 0, &R_miss);
	EXPECT_EQ(read("m7"), "a\tb\t\n1.5\tNA\t\n2\t0.25\t\n");
	// Signed char cells need no missing-value argument: -9 comes out as NA by itself.
	signed char  Na_g0[3] = {0, -9, 2}, Na_g1[3] = {1, 1, -9};
	signed char* Na_g[2]  = {Na_g0, Na_g1};
	testing::internal::CaptureStderr();
	exportMatrix("geno", Na_g, 2, 3);
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(read("geno"), "0\tNA\t2\t\n1\t1\tNA\t\n");
	EXPECT_NE(S_log.find("Export matrix [" + S_prefix + ".geno] (2 * 3)"), std::string::npos) << S_log;
}

// A large matrix is formatted in blocks of rows on the pool: the file is
// the one a loop over the cells writes, with row names and missing values.
TEST_F(LaExport, LargeMatrixOnThePoolEqualsTheCellLoop) {
	const uint32_t N_row = 700, N_col = 130; // past the pool threshold and three row blocks
	cOwned         M(_sseMatrix(N_row, N_col), N_row);
	NameList       Sa_col, Sa_row;
	for (uint32_t j = 0; j < N_col; j++) Sa_col.push_back("c" + std::to_string(j));
	for (uint32_t i = 0; i < N_row; i++) Sa_row.push_back("r" + std::to_string(i));
	// Scatters missing cells over the rows: row 0 has them at columns 0, 11, 22, row 1 at 4, 15,
	// 26, so they fall at different places in neighbouring rows.
	for (uint32_t i = 0; i < N_row; i++)
		for (uint32_t j = 0; j < N_col; j++) M[i][j] = (i * 7 + j) % 11 == 0 ? -9.0 : std::sin(i * 0.37 + j * 1.3) * 1e3;
	std::string S_expect;
	for (const std::string& S : Sa_col) S_expect += S + "\t";
	S_expect += "\n";
	char S_buf[64];
	for (uint32_t i = 0; i < N_row; i++) {
		S_expect += Sa_row[i] + "\t";
		for (uint32_t j = 0; j < N_col; j++) {
			if (M[i][j] == -9.0) {
				S_expect += "NA\t";
				continue;
			}
			// Ten digits, matching the precision 10 passed to exportMatrix below; the two must
			// change together.
			snprintf(S_buf, sizeof(S_buf), "%.10e\t", M[i][j]);
			S_expect += S_buf;
		}
		S_expect += "\n";
	}
	double R_miss = -9;
	cTestPool X_pool;
	for (int B_pool : {0, 1}) {
		if (B_pool) X_pool.start(4);
		testing::internal::CaptureStderr();
		exportMatrix("big", M.R, N_row, N_col, &Sa_col, &Sa_row, 10, &R_miss);
		// Ends the capture before the next pass starts one, since gtest allows a single stderr
		// capture at a time.
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(read("big"), S_expect) << (B_pool ? "pool" : "no pool");
	}
	X_pool.stop();
}

TEST_F(LaExport, GzipUnderGzOptionAndLogLine) {
	X_settings.gzip(true);
	cOwned M = mat2(1, 2, 3, 4);
	testing::internal::CaptureStderr();
	exportMatrix("gzm", M.R, 2, 2);
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("Export matrix [" + S_prefix + ".gzm] [2 * 2]"), std::string::npos) << S_log;
	gzFile H = gzopen((S_prefix + ".gzm").c_str(), "rb");
	ASSERT_NE(H, nullptr);
	// gzread passes uncompressed files through unchanged, so the text comparison alone would not
	// show that the export compressed anything.
	EXPECT_EQ(gzdirect(H), 0); // compressed content
	char Sa_buf[64] = {0};
	gzread(H, Sa_buf, sizeof(Sa_buf) - 1);
	gzclose(H);
	EXPECT_STREQ(Sa_buf, "1\t2\t\n3\t4\t\n");
}

TEST_F(LaExport, StructuredKinds) {
	cOwned S(_sseSymMat(2), 2);
	// Only the lower triangle is filled; the export mirrors S[1][0] = 2 into the upper cell.
	S[0][0] = 1, S[1][0] = 2, S[1][1] = 3;
	exportSymMat("sym", S.R, 2);
	EXPECT_EQ(read("sym"), "1\t2\t\n2\t3\t\n");
	NameList Sa_col = {"x", "y"};
	exportSymMat("symn", S.R, 2, &Sa_col, 2);
	EXPECT_EQ(read("symn"), "x\ty\t\n1.00e+00\t2.00e+00\t\n2.00e+00\t3.00e+00\t\n");

	double Ra_d[2] = {5, 6};
	exportDiagMat("diag", Ra_d, 2);
	// Diagonal cells end in a tab, the zeros around them in a space.
	EXPECT_EQ(read("diag"), "5\t0 \n0 6\t\n");
	exportDiagMat("diagn", Ra_d, 2, &Sa_col, 0);
	EXPECT_EQ(read("diagn"), "x\ty\t\n5\t0 \n0 6\t\n");
	exportIdtMat("idt", 2);
	EXPECT_EQ(read("idt"), "1 0 \n0 1 \n");
	exportValMat(2, "val", 2);
	EXPECT_EQ(read("val"), "2 2 \n2 2 \n");

	double   Ra_sv[1] = {7};
	// Na_end holds the running end of each row's cells: row 0 owns cell 0, at column 1, and row 1
	// ends where it starts, so it is all zeros.
	uint32_t Na_end[2] = {1, 1}, Na_col[1] = {1};
	exportSpsMat("sps", Ra_sv, 2, 3, Na_end, Na_col);
	EXPECT_EQ(read("sps"), "0\t7\t0\t\n0\t0\t0\t\n");

	// One 1 x 1 block, repeated twice along the diagonal, gives a 2 x 2 file.
	cOwned B(_sseMatrix(1, 1), 1);
	B[0][0] = 4;
	exportBlkMat("blk", B.R, 1, 2);
	EXPECT_EQ(read("blk"), "4\t0 \n0 4\t\n");
	testing::internal::CaptureStderr();
	exportBlkMat("blkn", B.R, 1, 2, &Sa_col, 0);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("colNames will be ignored"), std::string::npos);
	EXPECT_EQ(read("blkn"), "4\t0 \n0 4\t\n");

	NameList Sa_three = {"a", "b", "c"};
	EXPECT_EXIT(exportIdtMat("bad", 2, &Sa_three), ::testing::ExitedWithCode(1),
	            "Column names given but length\\[3\\] is not expected\\[2\\]");
	EXPECT_EXIT(exportDiagMat("bad", Ra_d, 2, &Sa_three, 0), ::testing::ExitedWithCode(1), "length\\[3\\]");
	EXPECT_EXIT(exportValMat(1, "bad", 2, &Sa_three), ::testing::ExitedWithCode(1), "length\\[3\\]");
}

TEST_F(LaExport, Vectors) {
	double Ra_v[2] = {1, 2};
	exportVector("v", Ra_v, 2);
	EXPECT_EQ(read("v"), "1\t2\t\n");
	// Length 0 still writes the line end.
	exportVector("v0", Ra_v, 0);
	EXPECT_EQ(read("v0"), "\n");
	exportVector("vp", Ra_v, 2, 1);
	EXPECT_EQ(read("vp"), "1.0e+00\t2.0e+00\t\n");
	exportVector("vi", std::vector<int32_t>{3, -1, 4}, 3);
	EXPECT_EQ(read("vi"), "3\t-1\t4\t\n");
	// Strings go one per line, unlike the tab-separated numbers.
	exportVector("vs", NameList{"s1", "s2"}, 2);
	EXPECT_EQ(read("vs"), "s1\ns2\n");
	// Ones are written as "1.0" here, whereas exportVector writes the value 1 as "1".
	exportUnitVector("vu", 3);
	EXPECT_EQ(read("vu"), "1.0\t1.0\t1.0\t\n");
	testing::internal::CaptureStderr();
	exportValVector("vv", 0.5, 2);
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(read("vv"), "0.5\t0.5\t\n");
	EXPECT_NE(S_log.find("Export value[0.5] vector [" + S_prefix + ".vv] (size 2)"), std::string::npos) << S_log;
	EXPECT_EXIT(exportVector("vn", (const double*)nullptr, 2), ::testing::ExitedWithCode(1),
	            "A pointer of data for \\[Exported vector\\] should exists");
}

}  // namespace TESSIR_TEST_FILE
