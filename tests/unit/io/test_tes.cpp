// The TES container: the byte layout of a written tree, reading it back from
// plain and gzip files, hostile and cut files, string vectors, GENO payloads
// and the checksummed block.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "test_pool.h"
#include "dev/buffers.h"
#include "frame/stream.h"
#include "io/tes.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

using ::testing::ExitedWithCode;

uint32_t le32(const std::string& S_bytes, size_t N_at) {
	uint32_t N = 0;
	// Builds the number from the highest byte down, so the result does not depend on the byte
	// order of the machine. The cast keeps a byte above 0x7F from being sign-extended over the
	// others. Bytes 01 02 00 00 give 513.
	for (int i = 3; i >= 0; i--) N = N << 8 | (uint8_t)S_bytes[N_at + i];
	return N;
}

// Hand-made chunk bytes: a tag, header words, then whatever follows.
std::string chunk(const char* S_tag, const std::vector<uint32_t>& Na_word) {
	// Takes exactly four characters, so the terminator of the literal stays out. The words follow
	// with their lowest byte first, the order le32 reads.
	std::string S(S_tag, 4);
	for (uint32_t N : Na_word)
		for (int i = 0; i < 4; i++) S += (char)(N >> (8 * i));
	return S;
}

std::string readAll(const std::string& S_path) {
	// Binary mode keeps line ends and compressed bytes as they are. A file that cannot be opened
	// gives an empty string, which the size checks then catch.
	std::ifstream X_in(S_path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(X_in), std::istreambuf_iterator<char>());
}

// A 100 x 100 matrix of values that floats do not hold exactly.
cRowMatrix testMatrix() {
	cRowMatrix X(100, 100);
	for (size_t r = 0; r < 100; r++)
		for (size_t c = 0; c < 100; c++) X[r][c] = std::sin(0.37 * (double)(r * 100 + c) + 0.1) * 1e3 / 7.0;
	return X;
}

// Fixture for the container tests. The output prefix points into the temporary folder, so
// save("x") writes dir/out.x, which the tests read back by path.
class TesTest : public TempFolderTest {
protected:
	void SetUp() override {
		TempFolderTest::SetUp();
		chooseDeathTestStyle();
		X_settings.outputPrefix(dir + "/out");
	}
	// The self-test container: root, ICOR {0, 100, 100, 0}, under it MTRX of
	// the matrix with element size 4; saved as "<prefix>.hoho".
	std::string saveSelfTest(const cRowMatrix& X_mat) {
		cTesWriter X_w;
		TesAddArgs X_icor;
		uint32_t   Na_word[4] = {0, 100, 100, 0};
		memcpy(X_icor.Na_word, Na_word, sizeof(Na_word));
		// The returned chunk is the parent for the next add, and this is how the matrix ends up
		// below ICOR instead of beside it.
		TesChunk*  Xp_icor = add(*X_w.getRoot(), TES_ICOR, X_icor);
		TesAddArgs X_mtrx;
		X_mtrx.Ra_matrix  = X_mat.rows();
		X_mtrx.N_row      = 100;
		X_mtrx.N_col      = 100;
		X_mtrx.N_elemSize = 4;
		add(*Xp_icor, TES_MTRX, X_mtrx);
		X_w.save("hoho");
		return dir + "/out.hoho";
	}
};

TEST_F(TesTest, SelfTestContainerHasItsByteLayout) {
	cRowMatrix  X_mat   = testMatrix();
	// Taken before the file is written. The last root word is a time stamp, so it has to lie
	// between this value and the clock after reading.
	uint32_t    N_start = (uint32_t)time(nullptr);
	std::string S_bytes = readAll(saveSelfTest(X_mat));
	// A header is a 4-byte tag and its words: 4 + 4 * 4 = 20 for the root, 4 + 7 * 4 = 32 for ICOR
	// and 4 + 6 * 4 = 28 for MTRX. The matrix adds 100 * 100 floats of 4 bytes.
	ASSERT_EQ(S_bytes.size(), 20u + 32u + 28u + 40000u);
	EXPECT_EQ(S_bytes.substr(0, 4), "TESD");
	EXPECT_EQ(S_bytes.substr(4, 12), chunk("TESD", {1, 1, 0}).substr(4));
	EXPECT_GE(le32(S_bytes, 16), N_start);
	EXPECT_LE(le32(S_bytes, 16), (uint32_t)time(nullptr));
	EXPECT_EQ(S_bytes.substr(20, 32), chunk("ICOR", {1, 1, 0, 0, 100, 100, 0}));
	EXPECT_EQ(S_bytes.substr(52, 28), chunk("MTRX", {1, 0, 0, 100, 100, 4}));
	// The values start at 20 + 32 + 28 = 80 and run row by row. The picks take in both ends of the
	// first row, the start of the second and the very last value.
	for (size_t k : {0u, 1u, 99u, 100u, 5555u, 9999u}) {
		float R;
		memcpy(&R, S_bytes.data() + 80 + 4 * k, 4);
		EXPECT_EQ(R, (float)X_mat[k / 100][k % 100]) << k;
	}
}

TEST_F(TesTest, ContainerReadsBackFromPlainAndGzipFiles) {
	cRowMatrix X_mat = testMatrix();
	for (bool B_gzip : {false, true}) {
		SCOPED_TRACE(B_gzip ? "gzip" : "plain");
		X_settings.gzip(B_gzip);
		std::string S_path = saveSelfTest(X_mat);
		// Gzip data starts with the bytes 1f 8b. The reader gets nothing but the path in both
		// rounds, so it has to cope with either form by itself.
		EXPECT_EQ(readAll(S_path).substr(0, 2) == "\x1f\x8b", B_gzip);
		cTesReader      X_r(S_path.c_str());
		const TesChunk* Xp_root = X_r.getRoot();
		ASSERT_NE(Xp_root, nullptr);
		EXPECT_STREQ(Xp_root->S_tag, "TESD");
		EXPECT_EQ(Xp_root->N_type, TES_TESD);
		ASSERT_EQ(Xp_root->Xa_child.size(), 1u);
		const TesChunk& X_icor = *Xp_root->Xa_child[0];
		EXPECT_STREQ(X_icor.S_tag, "ICOR");
		EXPECT_EQ(X_icor.Na_header, (std::vector<uint32_t>{1, 1, 0, 0, 100, 100, 0}));
		ASSERT_EQ(X_icor.Xa_child.size(), 1u);
		const TesChunk& X_mtrx = *X_icor.Xa_child[0];
		EXPECT_STREQ(X_mtrx.S_tag, "MTRX");
		EXPECT_EQ(X_mtrx.Na_header, (std::vector<uint32_t>{1, 0, 0, 100, 100, 4}));
		EXPECT_TRUE(X_mtrx.Xa_child.empty());
		ASSERT_NE(X_mtrx.Ra_matrix, nullptr);
		size_t N_equal = 0;
		for (size_t r = 0; r < 100; r++)
			for (size_t c = 0; c < 100; c++) N_equal += X_mtrx.Ra_matrix[r][c] == (double)(float)X_mat[r][c];
		EXPECT_EQ(N_equal, 10000u);
		// The values are the float-rounded ones, not the doubles written.
		EXPECT_NE(X_mtrx.Ra_matrix[0][0], X_mat[0][0]);
	}
}

TEST_F(TesTest, DoubleElementsAndEmptyContainersRoundTrip) {
	cRowMatrix X_mat(2, 3);
	for (size_t k = 0; k < 6; k++) X_mat[k / 3][k % 3] = 1.0 / (double)(k + 3);
	cTesWriter X_w;
	TesAddArgs X_args;
	X_args.Ra_matrix  = X_mat.rows();
	X_args.N_row      = 2;
	X_args.N_col      = 3;
	X_args.N_elemSize = 8;
	add(*X_w.getRoot(), TES_MTRX, X_args);
	add(*X_w.getRoot(), TES_ICOR);
	X_w.save("d8");
	// Six doubles take 48 bytes, and the ICOR added without arguments is its bare 32-byte header.
	EXPECT_EQ(readAll(dir + "/out.d8").size(), 20u + 28u + 48u + 32u);
	cTesReader X_r((dir + "/out.d8").c_str());
	ASSERT_EQ(X_r.getRoot()->Xa_child.size(), 2u);
	const TesChunk& X_m = *X_r.getRoot()->Xa_child[0];
	// Elements of 8 bytes are stored unrounded, so even thirds and sevenths must come back
	// exactly, unlike in the 4-byte container above.
	for (size_t k = 0; k < 6; k++) EXPECT_EQ(X_m.Ra_matrix[k / 3][k % 3], X_mat[k / 3][k % 3]);
	EXPECT_STREQ(X_r.getRoot()->Xa_child[1]->S_tag, "ICOR");

	cTesWriter X_empty;
	X_empty.save("empty");
	cTesReader X_e((dir + "/out.empty").c_str());
	EXPECT_TRUE(X_e.getRoot()->Xa_child.empty());
}

TEST_F(TesTest, StringVectorsRoundTrip) {
	std::vector<std::string> Sa_text = {"alpha", "b", "gamma_3", "x/y.z"};
	std::vector<std::string> Sa_none;
	cTesWriter               X_w;
	TesAddArgs               X_args;
	X_args.Sa_text = &Sa_text;
	TesChunk* Xp   = add(*X_w.getRoot(), TES_STRV, X_args);
	// The second word is the number of children, the third the text length and the fourth the
	// number of strings. The text has 5 + 1 + 7 + 5 = 18 characters, 3 blanks between them and a
	// line end, which makes 22.
	EXPECT_EQ(Xp->Na_header, (std::vector<uint32_t>{1, 0, 22, 4}));
	X_args.Sa_text = &Sa_none;
	add(*X_w.getRoot(), TES_STRV, X_args);
	X_w.save("strv");
	std::string S_bytes = readAll(dir + "/out.strv");
	EXPECT_EQ(S_bytes.substr(20 + 20, 22), "alpha b gamma_3 x/y.z\n");
	cTesReader X_r((dir + "/out.strv").c_str());
	ASSERT_EQ(X_r.getRoot()->Xa_child.size(), 2u);
	EXPECT_EQ(X_r.getRoot()->Xa_child[0]->Sa_text, Sa_text);
	EXPECT_TRUE(X_r.getRoot()->Xa_child[1]->Sa_text.empty());
}

// Text as other writers may lay it out: leading line ends and blanks, runs of
// blanks and tabs between strings, and a line end that ends the list.
TEST_F(TesTest, StringVectorTextIsSplitAtBlanksAndEndsAtALineEnd) {
	const std::string S_text = "\r\n \t one\t\t two  three \r\nfour\n";
	// The line end after "three" closes the list, although the declared length also covers "four".
	// A count of 3 therefore fits, while a count of 4 asks for a string that the list does not
	// have.
	for (uint32_t N_count : {3u, 4u}) {
		std::string S_file = chunk("TESD", {1, 1, 0, 0}) + chunk("STRV", {1, 0, (uint32_t)S_text.size(), N_count}) + S_text;
		std::string S_path = write("s.tes", S_file);
		if (N_count == 3) {
			cTesReader X_r(S_path.c_str());
			EXPECT_EQ(X_r.getRoot()->Xa_child[0]->Sa_text, (std::vector<std::string>{"one", "two", "three"}));
		} else
			EXPECT_EXIT(cTesReader X_r(S_path.c_str()), ExitedWithCode(1), "Failed to load TES file");
	}
}

TEST_F(TesTest, GenoRowsFollowTheOrientation) {
	// Word 3 is 2 and word 4 is 5. One orientation stores 2 rows of 5 bytes rounded up to 8, the
	// other 5 rows of 2 bytes rounded up to 4. The second chunk is found only if the first payload
	// was consumed to its exact end.
	std::string S_rows(2 * 8, '\0'), S_cols(5 * 4, '\0');
	for (size_t i = 0; i < S_rows.size(); i++) S_rows[i] = (char)(i + 1);
	for (size_t i = 0; i < S_cols.size(); i++) S_cols[i] = (char)(0x40 + i);
	// Orientation byte 1: word 3 rows of word 4 (rounded up to 4) bytes; 0: the other way.
	std::string S_file = chunk("TESD", {1, 2, 0, 0}) + chunk("GENO", {1, 0, 0, 2, 5, 0x301}) + S_rows +
	                     chunk("GENO", {1, 0, 0, 2, 5, 0x300}) + S_cols;
	cTesReader X_r(write("g.tes", S_file).c_str());
	const TesGenoRows& X_a = X_r.getRoot()->Xa_child[0]->X_geno;
	const TesGenoRows& X_b = X_r.getRoot()->Xa_child[1]->X_geno;
	EXPECT_EQ(X_a.N_row, 2u);
	EXPECT_EQ(X_a.N_rowBytes, 8u);
	EXPECT_EQ(std::string(X_a.Na_byte.begin(), X_a.Na_byte.end()), S_rows);
	EXPECT_EQ(X_b.N_row, 5u);
	EXPECT_EQ(X_b.N_rowBytes, 4u);
	EXPECT_EQ(std::string(X_b.Na_byte.begin(), X_b.Na_byte.end()), S_cols);
}

TEST_F(TesTest, AddRefusesWhatCouldNotBeReadBack) {
	cTesWriter X_w;
	EXPECT_EXIT(add(*X_w.getRoot(), TES_GENO), ExitedWithCode(1), "SYSERR : \\[GENO\\] does not have add function");
	// Strings are separated by blanks and ended by a line end, so one that contains such a
	// character, or is empty, would be split or lost on reading. The writer refuses it instead.
	for (const char* S_bad : {"a b", "a\tb", "a\nb", "a\rb", ""}) {
		std::vector<std::string> Sa_text = {"ok", S_bad};
		TesAddArgs               X_args;
		X_args.Sa_text = &Sa_text;
		EXPECT_EXIT(add(*X_w.getRoot(), TES_STRV, X_args), ExitedWithCode(1), "STRV") << S_bad;
	}
	TesAddArgs X_args;
	X_args.N_elemSize = 2;
	EXPECT_EXIT(add(*X_w.getRoot(), TES_MTRX, X_args), ExitedWithCode(1), "element size \\[2\\]");
}

// Files that are no whole TES tree.  Those that declare more than they hold
// are read in a child process whose address space is capped a little above
// what it already uses: reading them must not even try to reserve what they
// declare.  (The sanitizers reserve their own large address ranges, so there
// the cap is left out and the sanitizers watch the reads.)
TEST_F(TesTest, DamagedAndHostileFilesFailToLoad) {
	// This root announces one child, so a case that adds nothing after it is already a broken
	// tree.
	const std::string S_root  = chunk("TESD", {1, 1, 0, 0});
	std::string       S_whole = readAll(saveSelfTest(testMatrix()));
	// Whole, but nested deeper than any container of this program.
	std::string S_deep = chunk("TESD", {1, 1, 0, 0});
	// Each ICOR announces one child except the last, which has none. The tree is thus complete,
	// and its depth is the one reason left for refusing it.
	for (uint32_t i = 0; i < N_TES_MAX_DEPTH + 10; i++) S_deep += chunk("ICOR", {1, i + 1 < N_TES_MAX_DEPTH + 10, 0, 0, 0, 0, 0});
	const struct {
		const char* S_case;
		std::string S_file;
	} Xa_case[] = {
		{"wrong first tag", chunk("ICOR", {1, 0, 0, 0})},
		{"root tag of another type", chunk("MTRX", {1, 0, 0, 0, 0, 4})},
		{"empty file", ""},
		{"unknown tag below the root", S_root + chunk("ABCD", {1, 0, 0, 0})},
		{"unknown tag deeper down", S_root + chunk("ICOR", {1, 1, 0, 0, 0, 0, 0}) + chunk("icor", {1, 0, 0, 0, 0, 0, 0})},
		{"cut inside the root header", S_whole.substr(0, 13)},
		{"cut inside a child header", S_whole.substr(0, 60)},
		{"cut inside the payload", S_whole.substr(0, S_whole.size() - 1)},
		{"missing child", S_root},
		{"huge child count", chunk("TESD", {1, 0xFFFFFFFFu, 0, 0})},
		{"huge raw payload", S_root + chunk("ICOR", {1, 0, 0xFFFFFFFFu, 0, 0, 0, 0}) + "abc"},
		{"huge matrix", S_root + chunk("MTRX", {1, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 8}) + std::string(64, '\0')},
		{"huge matrix of no columns", S_root + chunk("MTRX", {1, 0, 0, 0xFFFFFFFFu, 0, 8})},
		{"matrix element size 2", S_root + chunk("MTRX", {1, 0, 0, 1, 1, 2}) + "ab"},
		{"huge GENO", S_root + chunk("GENO", {1, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 1}) + "abcd"},
		{"huge string text", S_root + chunk("STRV", {1, 0, 0xFFFFFFFFu, 1}) + "a\n"},
		{"nesting too deep", S_deep},
		{"child count short of the chunks that follow",
		 S_root + chunk("ICOR", {1, 0, 0, 0, 0, 0, 0}) + chunk("ICOR", {1, 0, 0, 0, 0, 0, 0})},
		{"a byte after the last chunk", S_whole + "x"},
		{"a whole chunk after the root", S_whole + chunk("TESD", {1, 0, 0, 0})},
	};
	for (const auto& X_c : Xa_case) {
		std::string S_path  = write("bad.tes", X_c.S_file);
		// A death test's child makes its own folder: the name is what it shares.
		std::string S_regex = "Failed to load TES file \\[/.*/bad\\.tes\\]";
		// The memory cap is set in the death test's child, so this process keeps its own limits.
		// The first number in statm is the address space in pages, and the cap is that size plus
		// 256 MiB. An attempt to reserve the declared gigabytes would fail there and not give the
		// expected message.
		EXPECT_EXIT(
		    {
#if !defined(__SANITIZE_ADDRESS__)
			    long          N_page = sysconf(_SC_PAGESIZE);
			    unsigned long N_vm   = 0;
			    std::ifstream("/proc/self/statm") >> N_vm;
			    rlimit X_lim;
			    X_lim.rlim_cur = X_lim.rlim_max = (rlim_t)N_vm * N_page + (rlim_t)(256u << 20);
			    setrlimit(RLIMIT_AS, &X_lim);
#endif
			    cTesReader X_r(S_path.c_str());
		    },
		    ExitedWithCode(1), S_regex)
		    << X_c.S_case;
	}
}

TEST_F(TesTest, CheckedBlockHoldsTheXorOfItsBytes) {
	EXPECT_EQ(chunkChecksum(nullptr, 0), 0);
	const unsigned char Na_abc[] = {'a', 'b', 'c'};
	// 0x61 ^ 0x62 is 0x03, and 0x03 ^ 0x63 is 0x60.
	EXPECT_EQ(chunkChecksum(Na_abc, 3), 0x60);
	const std::string S_valid = "abc\x60";
	{
		cStrFile                   X_in(write("ok.bin", S_valid + "rest").c_str());
		std::unique_ptr<uint8_t[]> Na_block = readCheckedBlock(X_in, 3);
		ASSERT_NE(Na_block, nullptr);
		// The block comes back with its checksum byte, so a length of 3 yields 4 bytes. What
		// follows in the file does not disturb the check.
		EXPECT_EQ(std::string((const char*)Na_block.get(), 4), S_valid);
	}
	// Flips one bit in each byte in turn, the checksum included. A single flipped bit changes the
	// XOR or the stored value, so each of the four must be noticed.
	for (size_t k = 0; k < 4; k++) {
		std::string S_changed = S_valid;
		S_changed[k] ^= 0x10;
		cStrFile X_in(write("bad.bin", S_changed).c_str());
		EXPECT_EQ(readCheckedBlock(X_in, 3), nullptr) << "byte " << k;
	}
	// The three data bytes are there but the checksum is not, which counts as a failed read.
	cStrFile X_short(write("short.bin", "abc").c_str());
	EXPECT_EQ(readCheckedBlock(X_short, 3), nullptr);
	// A block of no data is still followed by its checksum, which is 0. The result must not be
	// null, since null is how failure is reported.
	cStrFile X_zero(write("zero.bin", std::string(1, '\0')).c_str());
	EXPECT_NE(readCheckedBlock(X_zero, 0), nullptr);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
