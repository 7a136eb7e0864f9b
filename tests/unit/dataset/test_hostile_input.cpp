// Input that a careless or hostile user may give: values that only look like
// numbers, line ends of every kind, corrupt compressed files, empty lines in
// the middle of a file, very wide or very deep input, and option values that
// name nothing.  Each must either work or halt with a message that names the
// file, the line and the text; none may be read as a silently wrong value.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "test_pool.h"
#include "frame/common.h"
#include "dataset/auxfile.h"
#include "dev/memmgr.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "test_dataset_fixture.h"
#include "frame/text.h"
#include "utils/lists.h"
#include "frame/logic.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// Turns literal text into a pattern for EXPECT_EXIT by putting a backslash before each character
// special to regular expressions, so "[.]" becomes "\[\.\]". Without it a bracketed file name or
// value would be read as a character set.
std::string esc(const std::string& S) {
	std::string S_out;
	for (char C : S) {
		if (strchr(".[](){}*+?^$|\\", C)) S_out += '\\';
		S_out += C;
	}
	return S_out;
}

// Binary mode keeps "\r" and "\n" exactly as given, which the line-end tests depend on. The
// temporary stream closes at the end of the statement, so the file is complete on return.
void writeBytes(const std::string& S_path, const std::string& S_data) {
	std::ofstream(S_path, std::ios::binary) << S_data;
}

// Returns void because the ASSERT macros need it; a failed one leaves this helper but not the
// calling test. gzclose writes the rest of the data and the trailer, so the file is whole only
// after it.
void writeGzip(const std::string& S_path, const std::string& S_data) {
	gzFile H = gzopen(S_path.c_str(), "wb");
	ASSERT_NE(H, nullptr);
	ASSERT_EQ(gzwrite(H, S_data.data(), (unsigned)S_data.size()), (int)S_data.size());
	gzclose(H);
}

std::string readBytes(const std::string& S_path) {
	std::ifstream X_in(S_path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(X_in), std::istreambuf_iterator<char>());
}

// A private folder per test.
class HostileTmp : public ::testing::Test {
protected:
	// The death test style is chosen before any EXPECT_EXIT of the test runs. A failed folder
	// creation shows as an empty name and stops the test before it writes anywhere.
	void SetUp() override {
		chooseDeathTestStyle();
		S_dir = makeTestFolder("torvel_hostile");
		ASSERT_FALSE(S_dir.empty());
	}
	void TearDown() override { fs::remove_all(S_dir); }
	std::string path(const char* S_name) const { return S_dir + "/" + S_name; }
	std::string           S_dir;
	cLayerSettingsScope   X_settings;
};

} // namespace

// ============================================================== numbers

TEST(HostileNumber, OnlyWholeFiniteNumbersAreNumbers) {
	// Leading blanks are accepted, trailing ones are not, and hexadecimal is refused. The range is
	// treated unevenly on purpose of the table: 1e-400 underflows to an accepted 0, whereas 9e308
	// exceeds the largest double and counts as non-finite, as do the spelled-out infinities and
	// NaN.
	const struct {
		const char* S_text;
		int         N_expect;
		double      R_value; // checked for NUMBER_OK
	} Xa_case[] = {
		{"1.5", NUMBER_OK, 1.5},        {"-2", NUMBER_OK, -2.0},         {"+3e2", NUMBER_OK, 300.0},
		{".5", NUMBER_OK, 0.5},         {"5.", NUMBER_OK, 5.0},          {"  7", NUMBER_OK, 7.0},
		{"1E-3", NUMBER_OK, 1e-3},      {"1e-400", NUMBER_OK, 0.0},      {"0", NUMBER_OK, 0.0},
		{"", NUMBER_INVALID, 0},        {".", NUMBER_INVALID, 0},        {"-", NUMBER_INVALID, 0},
		{"+", NUMBER_INVALID, 0},       {"e5", NUMBER_INVALID, 0},       {"E", NUMBER_INVALID, 0},
		{"1e", NUMBER_INVALID, 0},      {"1e+", NUMBER_INVALID, 0},      {"1.5x", NUMBER_INVALID, 0},
		{"1 ", NUMBER_INVALID, 0},      {"0x10", NUMBER_INVALID, 0},     {"--1", NUMBER_INVALID, 0},
		{"1,5", NUMBER_INVALID, 0},     {"1e400", NUMBER_NONFINITE, 0},  {"-1e400", NUMBER_NONFINITE, 0},
		{"9e308", NUMBER_NONFINITE, 0}, {"inf", NUMBER_NONFINITE, 0},    {"-Infinity", NUMBER_NONFINITE, 0},
		{"NaN", NUMBER_NONFINITE, 0},   {"infx", NUMBER_INVALID, 0},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(std::string("[") + X.S_text + "]");
		// Starts at -1, a value no accepted case expects. A call that reports success or overflow
		// without storing its result is therefore caught.
		double R_val = -1.0;
		EXPECT_EQ(readNumber(X.S_text, R_val), X.N_expect);
		if (X.N_expect == NUMBER_OK) {
			EXPECT_EQ(R_val, X.R_value);
		}
		if (X.N_expect == NUMBER_NONFINITE) {
			EXPECT_FALSE(std::isfinite(R_val));
		}
	}
	// An overflow must keep its sign, as callers may use the infinity itself; the weight tests
	// below expect this for "-1e400".
	double R_val = 0.0;
	readNumber("-1e400", R_val);
	EXPECT_TRUE(std::isinf(R_val) && R_val < 0);
}

// One bad piece refuses the whole list: the count becomes -1 and the pointer null, so the caller
// has nothing to free. Pieces that overflow or spell NaN are refused as well.
TEST(HostileNumber, CommaListsRefusePiecesWithoutDigits) {
	for (const char* S_text : {"1,.", "1,e5", "-,2", "1,1e400", "1,nan"}) {
		int     N_count = 0;
		double* Ra_val  = loadRealValues(S_text, N_count);
		EXPECT_EQ(N_count, -1) << S_text;
		EXPECT_EQ(Ra_val, nullptr) << S_text;
	}
	// Unlike a piece without digits, an empty piece is allowed and still takes its place, so
	// "1,,3" gives the three values 1, 0, 3. On success the caller frees the array.
	int     N_count = 0;
	double* Ra_val  = loadRealValues("1,,3", N_count); // an empty piece stays 0
	ASSERT_EQ(N_count, 3);
	EXPECT_EQ(Ra_val[1], 0.0);
	EXPECT_EQ(Ra_val[2], 3.0);
	free(Ra_val);
}

// A character the input held, shown in a halt message as the byte it is:
// the PED reader names a non-permitted allele character this way.
TEST(HostileNumber, HaltMessagesShowAnyCharacterByte) {
	// 0xE9 is negative where char is signed, and 0x01 is a control character. Both must come out
	// as the one byte they are, neither widened nor replaced.
	for (char C : {'V', (char)0xE9, (char)0x01}) {
		std::string    S_out;
		const cHaltArg Xa_arg[] = {cHaltArg(C)};
		EXPECT_TRUE(formatHaltArgs(S_out, "[%c]", Xa_arg, 1));
		EXPECT_EQ(S_out, std::string("[") + C + "]") << (int)(unsigned char)C;
	}
}

// ============================================================== option values

namespace {

class HostileOption : public HostileTmp {
protected:
	// OPT is shared by all tests of the program, so it is reset before use. Pointing the
	// configuration folder at the test's own folder makes any TORVEL.cnf that is found one written
	// by the test.
	void SetUp() override {
		HostileTmp::SetUp();
		OPT.resetForTesting();
		OPT.setConfDirForTesting((S_dir + "/").c_str());
	}
	void TearDown() override {
		OPT.resetForTesting();
		HostileTmp::TearDown();
	}
	// Builds an argv as main would get it. The strings live in a member so that they outlast the
	// call, and pointers are taken only after the last push_back, since growing the vector moves
	// the strings. The closing null is not part of the count.
	void init(const std::vector<std::string>& Sa_args) {
		Sa_store.clear();
		Sa_store.push_back("/opt/tool/bin/torvel");
		for (const std::string& S : Sa_args) Sa_store.push_back(S);
		std::vector<char*> Sa_argv;
		for (std::string& S : Sa_store) Sa_argv.push_back(&S[0]);
		Sa_argv.push_back(nullptr);
		OPT.init((int)Sa_store.size(), Sa_argv.data());
	}
	std::string write(const char* S_name, const std::string& S_data) {
		writeBytes(path(S_name), S_data);
		return path(S_name);
	}
	std::vector<std::string> Sa_store;
};

// The halt of an option value: its code, then its message right under the
// code's line, with no "SYSERR" label in between.
std::string optionHalt(const char* S_code, const std::string& S_msg) {
	// The two texts are escaped while "-+" between them stays a pattern: it matches a line made of
	// dashes, of whatever length.
	return esc(std::string("ERROR CODE : ") + S_code) + "\n-+\n" + esc(S_msg);
}

} // namespace

TEST_F(HostileOption, ValuesWithoutDigitsHaltAsUserErrors) {
	const struct {
		const char* S_name;
		const char* S_value;
		std::string S_halt;
	} Xa_case[] = {
		{"seed", "", optionHalt("INVL_OPTVAL_GENERAL_STR", "String value [] for option [--seed] is not valid")},
		{"emcount", "", optionHalt("INVL_OPTVAL_GENERAL_STR", "String value [] for option [--emcount] is not valid")},
		{"seed", " ", optionHalt("INVL_OPTVAL_GENERAL_STR", "String value [ ] for option [--seed] is not valid")},
		{"seed", "-", optionHalt("INVL_OPTVAL_GENERAL_STR", "String value [-] for option")},
		{"seed", "e5", optionHalt("INVL_OPTVAL_GENERAL_STR", "String value [e5] for option")},
		{"seed", "abc", optionHalt("INVL_OPTVAL_GENERAL_STR", "String value [abc] for option [--seed] is not valid")},
		{"gz", "yes", optionHalt("SYST_INVL_BOOLOPTVAL", "Invalid option parameter [yes] for ON/OFF option [--gz]")},
		{"aithr", "", optionHalt("SYST_INVL_REALOPTVAL", "Invalid option parameter [] for real option [--aithr]")},
		{"raremaf", ".", optionHalt("SYST_INVL_REALOPTVAL", "Invalid option parameter [.] for real option [--raremaf]")},
		{"aithr", "1e400", optionHalt("SYST_INVL_REALOPTVAL", "Invalid option parameter [1e400] for real option [--aithr]")},
		{"filfreq", "[,0.5]", esc("Invalid range value [[,0.5]] of option [--filfreq]")},
		{"filfreq", "[0.1,.]", esc("Invalid range value [[0.1,.]] of option [--filfreq]")},
		{"filmac", "K~5", esc("Invalid range value [K~5] of option [--filmac]")},
	};
	// Each halt happens in a child process of the death test, so OPT in this process keeps its
	// state and the cases do not influence one another.
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(std::string(X.S_name) + " [" + X.S_value + "]");
		EXPECT_EXIT(OPT.assign(X.S_name, X.S_value, true), ::testing::ExitedWithCode(1), X.S_halt);
	}
}

TEST_F(HostileOption, WellFormedValuesStillRead) {
	// An integer option takes "1e3" as 1000, since the text denotes a whole number. The K suffix
	// multiplies by a thousand, so "1K~2K" ends at 2000, and a blank after the comma of a range is
	// accepted.
	init({"--seed", "1e3", "--thread", "2", "--filfreq", "[0.01, 0.05)", "--filmac", "1K~2K", "--aithr", "2.5e-7"});
	EXPECT_EQ(OPT.N_seed, 1000);
	EXPECT_DOUBLE_EQ(OPT.X_filfreq.R_low, 0.01);
	EXPECT_DOUBLE_EQ(OPT.X_filfreq.R_high, 0.05);
	EXPECT_EQ(OPT.X_filmac.R_high, 2000.0);
	EXPECT_EQ(OPT.R_aithr, 2.5e-7);
}

TEST_F(HostileOption, RunAsAndConfigurationFilesTakeEveryLineEnd) {
	const struct {
		const char* S_label;
		const char* S_end;
	} Xa_end[] = {{"LF", "\n"}, {"CRLF", "\r\n"}, {"lone CR", "\r"}};
	for (const auto& X : Xa_end) {
		SCOPED_TRACE(X.S_label);
		const std::string E = X.S_end;
		// Reset in each pass: values left over from the previous line end would let a pass succeed
		// that read nothing.
		OPT.resetForTesting();
		OPT.setConfDirForTesting((S_dir + "/").c_str());
		write("TORVEL.cnf", "--emcount 9" + E + "--mispheno NA" + E);
		// The blank line after the seed must not end the reading, and "--out" stands alone so that
		// its value has to come from the following line. The settings of TORVEL.cnf are checked
		// next to these, so both readers meet every line end.
		std::string S_runas = write("run.txt", "--seed 42" + E + E + "--out" + E + "cr" + E + "--thread 2" + E);
		init({"--runas", S_runas});
		EXPECT_EQ(OPT.N_emcount, 9);
		EXPECT_STREQ(OPT.S_mispheno, "NA");
		EXPECT_EQ(OPT.N_seed, 42);
		EXPECT_STREQ(OPT.S_out, "cr"); // an option at a line end takes the next line's value
		EXPECT_EQ(OPT.N_thread, 2);
		fs::remove(path("TORVEL.cnf"));
	}
}

// A log of an earlier run can serve as the option source: the options are those after "Run t as :"
// on its line. The lone carriage returns have to separate that line from the banner before it and
// drop out of the last value, "inh".
TEST_F(HostileOption, EarlierLogWithLoneCarriageReturnsIsInherited) {
	std::string S_log = write("old.log", "== banner ==\r+TESSIR framework\r[init] Run t as : --thread 3 --out inh\r");
	init({"--runas", S_log});
	EXPECT_EQ(OPT.N_thread, 3);
	EXPECT_STREQ(OPT.S_out, "inh");
}

TEST_F(HostileOption, RunAsNamingAFolderHalts) {
	fs::create_directory(path("folder"));
	// A death test runs again in a folder of its own: only the folder's name is known here.
	EXPECT_EXIT(init({"--runas", path("folder")}), ::testing::ExitedWithCode(1),
	            optionHalt("FAIL_OPEN_RUNAS", "Failed to open runas description file [") + ".*/folder\\]");
}

// ============================================================== input stream

namespace {

// Collects lines through a fixed buffer. A line longer than the buffer arrives in pieces, which
// are joined until isLineCut is false; then the line end is removed, so results compare equal
// whatever the buffer size.
std::vector<std::string> linesByGetLine(cStrFile& X_file, int N_size) {
	std::vector<std::string> Sa_out;
	std::vector<char>        Ca_buf((size_t)N_size);
	std::string              S_cur;
	while (X_file.getLine(Ca_buf.data(), N_size)) {
		S_cur += Ca_buf.data();
		if (X_file.isLineCut()) continue;
		while (!S_cur.empty() && (S_cur.back() == '\n' || S_cur.back() == '\r')) S_cur.pop_back();
		Sa_out.push_back(S_cur);
		S_cur.clear();
	}
	return Sa_out;
}

// readLine hands over a whole line that the caller frees. Nothing is trimmed here, so the
// comparison also proves that readLine drops the line end itself.
std::vector<std::string> linesByReadLine(cStrFile& X_file) {
	std::vector<std::string> Sa_out;
	while (char* S_line = X_file.readLine()) {
		Sa_out.push_back(S_line);
		free(S_line);
	}
	return Sa_out;
}

class HostileStream : public HostileTmp {
protected:
	// The same text as a plain and as a gzip file.
	std::vector<std::string> both(const char* S_name, const std::string& S_data) {
		// Each case runs on both files, so that plain and compressed input are held to the same
		// line rules.
		std::string S_plain = path(S_name), S_gz = S_plain + ".gz";
		writeBytes(S_plain, S_data);
		writeGzip(S_gz, S_data);
		return {S_plain, S_gz};
	}
};

} // namespace

TEST_F(HostileStream, LoneCarriageReturnEndsALineLikeLineFeed) {
	// Without --passemptyline the reading stops at the first empty line, so "a\r\rb\r" yields just
	// "a"; with it the empty line is skipped and "b" follows. A carriage return followed by a line
	// feed counts as one end, otherwise "a\r\nb" would seem to hold an empty line.
	const struct {
		const char*              S_label;
		std::string              S_data;
		std::vector<std::string> Sa_lines;
		std::vector<std::string> Sa_passed; // under --passemptyline
	} Xa_case[] = {
		{"old Mac text", "ab c\rdef\rg", {"ab c", "def", "g"}, {"ab c", "def", "g"}},
		{"mixed ends", "a\rb\r\nc\nd\r", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
		{"empty CR line", "a\r\rb\r", {"a"}, {"a", "b"}},
		{"empty CRLF line", "a\r\n\r\nb\r\n", {"a"}, {"a", "b"}},
		{"long lines", std::string(50, 'x') + "\r" + std::string(9, 'y') + "\r\n" + std::string(10, 'z') + "\r",
		 {std::string(50, 'x'), std::string(9, 'y'), std::string(10, 'z')},
		 {std::string(50, 'x'), std::string(9, 'y'), std::string(10, 'z')}},
	};
	for (const auto& X : Xa_case) {
		for (const std::string& S_path : both("cr.txt", X.S_data)) {
			for (bool B_pass : {false, true}) {
				SCOPED_TRACE(std::string(X.S_label) + " " + S_path + (B_pass ? " --passemptyline" : ""));
				X_settings.passEmptyLine(B_pass);
				const std::vector<std::string>& Sa_want = B_pass ? X.Sa_passed : X.Sa_lines;
				// Buffers of 10 bytes: a line of 9 characters fills one exactly.
				for (int N_size : {64, 10, 4}) {
					// A new reader for each size starts at the top of the file. With 4 bytes a
					// piece carries at most three characters, so the 50-character line is cut many
					// times and a line end can fall at a piece's edge.
					cStrFile X_file(S_path.c_str());
					EXPECT_EQ(linesByGetLine(X_file, N_size), Sa_want) << "buffer " << N_size;
				}
				if (!B_pass) {
					cStrFile X_file(S_path.c_str());
					EXPECT_EQ(linesByReadLine(X_file), Sa_want);
				}
			}
		}
	}
}

TEST_F(HostileStream, LineNumbersCountEveryLineOfTheFile) {
	X_settings.passEmptyLine(true);
	writeBytes(path("n.txt"), "a\r\n\rb\n" + std::string(20, 'c') + "\rd");
	cStrFile X_file(path("n.txt").c_str());
	char     S_buf[8];
	std::vector<int64_t> Na_seen;
	// The twenty c do not fit into 8 bytes and come in several pieces; the number is noted at the
	// last piece, once per line.
	while (X_file.getLine(S_buf, sizeof(S_buf)))
		if (!X_file.isLineCut()) Na_seen.push_back(X_file.lineNumber());
	EXPECT_EQ(Na_seen, (std::vector<int64_t>{1, 3, 4, 5}));
	X_file.rewind();
	EXPECT_EQ(X_file.lineNumber(), 0);
}

TEST_F(HostileStream, CorruptOrTruncatedGzipHaltsNamingTheFile) {
	std::string S_text;
	// Varied numbers keep the text from compressing to almost nothing, so the half-way points used
	// below lie well inside the compressed data.
	for (int i = 0; i < 3000; i++) S_text += "variant" + std::to_string(i * 7919 % 100003) + "\n";
	writeGzip(path("whole.gz"), S_text);
	std::string S_gz = readBytes(path("whole.gz"));
	ASSERT_GT(S_gz.size(), 200u);
	std::string S_flip = S_gz, S_crc = S_gz;
	S_flip[S_gz.size() / 2] ^= 0x55;
	// A gzip file ends with 4 bytes of CRC and 4 bytes of length, so the sixth byte from the end
	// belongs to the CRC. The data itself still decompresses, and the damage shows only when the
	// trailer is compared.
	S_crc[S_gz.size() - 6] ^= 0x01; // the stored CRC
	const struct {
		const char* S_name;
		std::string S_data;
	} Xa_case[] = {
		{"cut.gz", S_gz.substr(0, S_gz.size() / 2)},
		{"tail.gz", S_gz.substr(0, S_gz.size() - 4)},
		{"flip.gz", S_flip},
		{"crc.gz", S_crc},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		writeBytes(path(X.S_name), X.S_data);
		std::string S_halt = esc("[Variant list] file [") + ".*/" + esc(X.S_name) +
		                     esc("] error : compressed data is corrupt or cut short");
		// _exit(0) ends the child with another code than the expected 1, so a reader that returns
		// quietly from a damaged file fails the test. The same file goes through getLine, readLine
		// and read, because each must notice the damage.
		EXPECT_EXIT(
			{
				cStrFile X_file(path(X.S_name).c_str(), "Variant list");
				linesByGetLine(X_file, 64);
				_exit(0);
			},
			::testing::ExitedWithCode(1), S_halt);
		EXPECT_EXIT(
			{
				cStrFile X_file(path(X.S_name).c_str(), "Variant list");
				linesByReadLine(X_file);
				_exit(0);
			},
			::testing::ExitedWithCode(1), S_halt);
		EXPECT_EXIT(
			{
				cStrFile          X_file(path(X.S_name).c_str(), "Variant list");
				std::vector<char> Ca_all(S_text.size() + 16); // beyond the end: the trailer is checked too
				X_file.read(Ca_all.data(), Ca_all.size());
				_exit(0);
			},
			::testing::ExitedWithCode(1), S_halt);
	}
	// The whole file reads to its end.
	cStrFile X_whole(path("whole.gz").c_str(), "Variant list");
	// The counterpart to the damaged files: the intact one must give all 3000 lines without a
	// halt.
	EXPECT_EQ(linesByGetLine(X_whole, 64).size(), 3000u);
}

TEST_F(HostileStream, EmptyLineBeforeMoreLinesIsReported) {
	// The warning is due only if text would be lost. Lines of blanks and tabs after the stop do
	// not count as text, and with --passemptyline nothing is lost, so neither case warns.
	const struct {
		const char* S_label;
		std::string S_data;
		bool        B_pass;
		const char* S_warn; // null: no warning
	} Xa_case[] = {
		{"lines follow", "a\nb\n\nc\n", false, "stopped at its empty line 3, but non-empty lines follow"},
		{"CR empty line", "a\r\rb\r", false, "stopped at its empty line 2"},
		{"blank lines only", "a\nb\n\n \n\t\n\n", false, nullptr},
		{"passed", "a\n\nb\n", true, nullptr},
	};
	for (const auto& X : Xa_case) {
		for (const std::string& S_path : both("e.txt", X.S_data)) {
			SCOPED_TRACE(std::string(X.S_label) + " " + S_path);
			X_settings.passEmptyLine(X.B_pass);
			cStrFile X_file(S_path.c_str(), "Sample list");
			testing::internal::CaptureStderr();
			linesByGetLine(X_file, 64);
			std::string S_err = testing::internal::GetCapturedStderr();
			if (!X.S_warn) {
				EXPECT_EQ(S_err.find("WARNING"), std::string::npos) << S_err;
				continue;
			}
			EXPECT_NE(S_err.find("WARNING"), std::string::npos) << S_err;
			// A plain substring search, so unlike in the death tests the path needs no escaping.
			EXPECT_NE(S_err.find("[Sample list] file [" + S_path + "]"), std::string::npos) << S_err;
			EXPECT_NE(S_err.find(X.S_warn), std::string::npos) << S_err;
		}
	}
}

TEST_F(HostileStream, ReportLooksAheadWithoutMovingTheStream) {
	writeBytes(path("e.txt"), "a\n\n  \nc\nd\n");
	for (bool B_readLine : {false, true}) {
		cStrFile X_file(path("e.txt").c_str(), "Sample list");
		testing::internal::CaptureStderr();
		std::vector<std::string> Sa_first = B_readLine ? linesByReadLine(X_file) : linesByGetLine(X_file, 64);
		EXPECT_EQ(Sa_first, std::vector<std::string>{"a"});
		// "a\n\n" is three bytes, so the position is right behind the empty line. Looking ahead
		// for lines that follow must not consume any of them.
		EXPECT_EQ(X_file.tell(), 3);
		// A caller that reads on finds everything after the empty line, and is told once only.
		std::vector<std::string> Sa_rest = B_readLine ? linesByReadLine(X_file) : linesByGetLine(X_file, 64);
		// A line of two blanks is not empty to the reader: it is returned as a line, although it
		// alone would not set off the warning.
		EXPECT_EQ(Sa_rest, (std::vector<std::string>{"  ", "c", "d"}));
		X_file.rewind();
		linesByGetLine(X_file, 64);
		std::string S_err = testing::internal::GetCapturedStderr();
		size_t      N_at  = S_err.find("stopped at its empty line 2");
		ASSERT_NE(N_at, std::string::npos) << S_err;
		EXPECT_EQ(S_err.find("stopped at", N_at + 1), std::string::npos) << S_err;
	}
}

// ============================================================== filter expressions

namespace {

// The printout of a parsed sum of N_terms variables compared with 1.
std::string printedSum(int N_terms) {
	// Parsing prints the tree to stderr, so the capture has to start before parse. The tree
	// belongs to the caller and is freed here.
	std::string S_expr = "A";
	for (int i = 1; i < N_terms; i++) S_expr += "+A";
	S_expr += " > 1";
	testing::internal::CaptureStderr();
	LogicOperation* X_tree = parse(S_expr.c_str());
	std::string     S_out  = testing::internal::GetCapturedStderr();
	deleteOperation(X_tree);
	return S_out;
}

} // namespace

TEST(HostileExpression, PrintoutGrowsLinearlyWithTheExpression) {
	// Four times the terms should give about four times the text; the margin up to 4.2 allows for
	// longer depth numbers. Indentation that kept growing with the depth would make the output
	// grow with the square, towards a factor of 16.
	std::string S_small = printedSum(500), S_large = printedSum(2000);
	// Three lines per operation, each of bounded length.
	EXPECT_LT((double)S_large.size() / (double)S_small.size(), 4.2);
	size_t N_longest = 0, N_start = 0;
	for (size_t N_end; (N_end = S_large.find('\n', N_start)) != std::string::npos; N_start = N_end + 1)
		N_longest = std::max(N_longest, N_end - N_start);
	EXPECT_LT(N_longest, 160u);
	// 2000 terms make 1999 additions and one comparison, so 2000 nested operations with depths 0
	// to 1999. The deepest one must still be printed.
	EXPECT_NE(S_large.find("(depth 1999) "), std::string::npos);
	// Shallow levels keep their indentation.
	EXPECT_NE(S_large.find("\n    " + logLabel("print", true) + "LEFT : OPERATION"), std::string::npos);
}

TEST(HostileExpression, TreesTooDeepToWalkHalt) {
	// A sum of N terms compared with 1 is N operations deep.
	std::string S_expr = "A";
	// S_expr holds 2000 terms, exactly the allowed depth once compared with 1. The extra "A+"
	// makes it 2001 levels and halts, so the two calls test both sides of the limit.
	for (int i = 1; i < 2000; i++) S_expr += "+A";
	EXPECT_EXIT(parse(("A+" + S_expr + " > 1").c_str()), ::testing::ExitedWithCode(1),
	            "Expression is nested too deeply: more than 2000 levels of operations");
	LogicOperation* X_tree = parse((S_expr + " > 1").c_str());
	// Every walk of the deepest tree accepted works: copy, bind, evaluate, free.
	LogicOperation* X_copy = LogicOperation::clone(X_tree);
	// Binding changes the clone, not the parsed tree. With A as 1 the sum is 2000, which exceeds
	// 1, so the result must be a logical true.
	bindVariable(X_copy, "A", newOperand("1"));
	LogicOperand* X_res = understand(X_copy);
	ASSERT_EQ(X_res->N_type, LOGIC_LOGICAL);
	EXPECT_TRUE(X_res->B_val);
	deleteOperand(X_res);
	// Clone and parsed tree share no ownership, so each is freed once.
	deleteOperation(X_copy);
	deleteOperation(X_tree);
}

// ============================================================== BLUP, estimate and weight files

namespace {

// Kept samples P, M (family F1) with one phenotype A, and variants v1, v2.
void buildAux(cTestIO& X_io) {
	X_io.N_sampleLine = X_io.N_sample = 0;
	X_io.lines({"F1 P 0 0 1", "F1 M 0 0 2"});
	X_io._registMissingFounder();
	for (const char* S_name : {"v1", "v2"}) {
		VariantRecord X_vrt;
		X_vrt.N_chr  = 1;
		X_vrt.S_name = dupText(S_name);
		X_io.Xa_vrt.push_back(X_vrt);
	}
	X_io.N_variant = X_io.N_variantLine = 2;
	X_io._initMemories(true);
	// The phenotype matrix made by _initMemories is freed while N_pheno still has the row count it
	// was allocated with; the new count and matrix are set after that.
	deallocMatrix(X_io.Ra_pheno, X_io.N_pheno, true);
	X_io.N_pheno  = 1;
	X_io.Ra_pheno = _sseMatrix(1, X_io.N_sample);
	X_io.Xa_sample.resize(X_io.N_sample);
	for (auto& X_pair : X_io.Xm_sample) {
		// Both lines are kept, so the line number can serve as the data index. Xa_sample is filled
		// by that index rather than in map order, and it points into Xm_sample, whose records must
		// stay in place.
		X_pair.second.N_idx                              = X_pair.second.N_line;
		X_io.Xa_sample[(size_t)X_pair.second.N_line]     = &X_pair.second;
		X_io.Ra_pheno[0][(size_t)X_pair.second.N_line] = 1.0;
	}
	PhenotypeInfo X_info;
	X_info.S_name = "A";
	X_io.Xa_phenoInfo.push_back(X_info);
}

class HostileAux : public DatasetTest {
protected:
	std::string write(const char* S_name, const std::string& S_text) {
		std::string S_path = S_dir + "/" + S_name;
		writeBytes(S_path, S_text);
		return S_path;
	}
	// Halts, or not, on a value token of each kind of file.
	void blup(const std::string& T, const char* S_halt) {
		cTestIO X_io;
		buildAux(X_io);
		std::string S_path = write("b.txt", "FID IID BLUP_A PRED_A\nF1 P 0.5 1\nF1 M 0.25 " + T + "\n");
		setStrOption("blup", S_path.c_str(), OPT.S_blup);
		if (S_halt) {
			EXPECT_EXIT(X_io._loadBlup(), ::testing::ExitedWithCode(1), S_halt);
			return;
		}
		X_io._loadBlup();
	}
	void estimates(const std::string& T, const char* S_halt) {
		static const char* Sa_row[] = {"sig2", "sig2g", "logL", "Var(sig2)", "Var(sig2g)",
		                               "h^2", "Var(h^2)", "Var(sig2+sig2g)", "beta_0", "Var(beta_0)"};
		std::string S_text = "ESTNAME\tA\nESTMETHOD\tREML\n";
		for (int r = 0; r < 10; r++) S_text += std::string(Sa_row[r]) + "\t" + (r == 4 ? T : std::to_string(r + 1)) + "\n";
		std::string S_path = write("e.txt", S_text);
		double      Ra_a[10];
		double*     Ra_est[1] = {Ra_a};
		if (S_halt) {
			EXPECT_EXIT(loadEstimates(S_path.c_str(), Ra_est, {"A"}, {"intercept"}), ::testing::ExitedWithCode(1), S_halt);
			return;
		}
		loadEstimates(S_path.c_str(), Ra_est, {"A"}, {"intercept"});
	}
	double weight(const std::string& T, const char* S_halt) {
		cTestIO X_io;
		buildAux(X_io);
		std::string S_path = write("w.txt", "v1 0.5\nv2 " + T + "\n");
		setStrOption("weight", S_path.c_str(), OPT.S_weight);
		if (S_halt) {
			EXPECT_EXIT(X_io._loadVariantWeight(), ::testing::ExitedWithCode(1), S_halt);
			return 0.0;
		}
		X_io._loadVariantWeight();
		return X_io.Ra_weight[1];
	}
};

} // namespace

TEST_F(HostileAux, TokensThatAreNoFiniteNumbersHalt) {
	for (const char* T : {".", "-", "+", "e5", "E", "1e", "2.5.1"}) {
		SCOPED_TRACE(T);
		std::string S_halt = "Invalid number \\[" + esc(T) + "\\] in line 3 of \\[.*/b.txt\\]";
		blup(T, S_halt.c_str());
		S_halt = "Invalid number \\[" + esc(T) + "\\] in line 7 of \\[.*/e.txt\\]";
		estimates(T, S_halt.c_str());
		S_halt = "Invalid number \\[" + esc(T) + "\\] in line 2 of \\[.*/w.txt\\]";
		weight(T, S_halt.c_str());
	}
	for (const char* T : {"inf", "-inf", "nan", "1e400"}) {
		SCOPED_TRACE(T);
		std::string S_halt = "Non-finite number \\[" + esc(T) + "\\] in line 3 of \\[.*/b.txt\\]";
		blup(T, S_halt.c_str());
		S_halt = "Non-finite number \\[" + esc(T) + "\\] in line 7 of \\[.*/e.txt\\]";
		estimates(T, S_halt.c_str());
	}
	// Weights take the writers' texts for weights without a value, and a
	// number beyond the range of a double by the same rule, as the infinity
	// of its sign: its gene's weighted tests get no value.
	EXPECT_TRUE(std::isinf(weight("inf", nullptr)));
	// NaN is unequal to itself and needs isnan, while infinities compare equal and can be checked
	// with EXPECT_EQ, sign included.
	EXPECT_TRUE(std::isnan(weight("nan", nullptr)));
	EXPECT_EQ(weight("1e400", nullptr), INFINITY);
	EXPECT_EQ(weight("-1e400", nullptr), -INFINITY);
	EXPECT_EQ(weight("-2.5e-1", nullptr), -0.25);
}

TEST_F(HostileAux, BlupAndWeightFilesWithLoneCarriageReturns) {
	cTestIO X_io;
	buildAux(X_io);
	std::string S_path = write("b.txt", "FID IID BLUP_A PRED_A\rF1 P 0.5 0.25\rF1 M 0.125 0\r");
	setStrOption("blup", S_path.c_str(), OPT.S_blup);
	X_io._loadBlup();
	// buildAux sets each phenotype to 1, and loading subtracts both columns: 1 - 0.5 - 0.25 is
	// 0.25 for P, and 1 - 0.125 - 0 is 0.875 for M. All are exact in binary, so plain equality
	// holds.
	EXPECT_EQ(X_io.Ra_pheno[0][0], 0.25);
	EXPECT_EQ(X_io.Ra_pheno[0][1], 0.875);
	EXPECT_EQ(weight("3", nullptr), 3.0);
	cTestIO X_w;
	buildAux(X_w);
	setStrOption("weight", write("w.txt", "v1 0.5\rv2 2\r").c_str(), OPT.S_weight);
	X_w._loadVariantWeight();
	EXPECT_EQ(X_w.Ra_weight[0], 0.5);
	EXPECT_EQ(X_w.Ra_weight[1], 2.0);
}

// ============================================================== sample-variable files

namespace {

// Columns are family, sample, father, mother, sex and phenotype. A and B are the parents of C and
// D, and E is unrelated.
const std::vector<std::string> Sa_five = {"F A 0 0 1 1", "F B 0 0 2 1", "F C A B 1 2", "F D A B 2 2", "G E 0 0 1 1"};

class HostileSampVar : public DatasetTest {
protected:
	// Sets how phenotype values are understood: "-9" is missing, 2 a case and 1 a control. It
	// follows DatasetTest::SetUp, which prepares the options first.
	void SetUp() override {
		DatasetTest::SetUp();
		setStrOption("mispheno", "-9", OPT.S_mispheno);
		OPT.N_phenoCase = 2;
		OPT.N_phenoCtrl = 1;
	}
	std::string write(const char* S_name, const std::string& S_text) {
		std::string S_path = S_dir + "/" + S_name;
		writeBytes(S_path, S_text);
		return S_path;
	}
	// The five samples, each taking the next data row.
	void build() {
		X_io.N_sampleLine = X_io.N_sample = 0;
		X_io.lines(Sa_five);
		X_io._registMissingFounder();
		X_io._initMemories(false);
		// The data index follows this list, which is also the order of the rows in the test files,
		// so expected vectors can be written from A to E.
		for (const char* S_iid : {"A", "B", "C", "D", "E"}) {
			SampleRecord& X_rec = X_io.rec(S_iid);
			X_rec.N_idx         = (int32_t)X_io.Xa_sample.size();
			X_io.Xa_sample.push_back(&X_rec);
		}
	}
	// A null argument leaves its option unset, which differs from an empty text: "" counts as
	// --pname given without a name and is expected to halt.
	void select(const std::string& S_files, const char* S_pname, const char* S_cname, const char* S_fname = nullptr) {
		setStrOption("sampvar", S_files.c_str(), OPT.S_sampvar);
		if (S_pname) setStrOption("pname", S_pname, OPT.S_pname);
		if (S_cname) setStrOption("cname", S_cname, OPT.S_cname);
		if (S_fname) setStrOption("fname", S_fname, OPT.S_fname);
	}
	// The options have to be in place before _loadSampVar, which reads them, and the samples must
	// exist before its rows can be matched to them.
	void load(const std::string& S_text, const char* S_pname, const char* S_cname, const char* S_fname = nullptr) {
		select(write("sv.txt", S_text), S_pname, S_cname, S_fname);
		build();
		X_io._loadSampVar();
	}
	// Finds a covariate by name and copies its row. The row comes from N_covRow, since the
	// position in Xa_covInfo need not be the row. An unknown name gives an empty vector, which
	// differs from any expected five values.
	std::vector<double> cov(const char* S_name) {
		for (uint32_t c = 0; c < X_io.N_cov; c++)
			if (std::string(X_io.Xa_covInfo[c].S_name) == S_name) {
				const double* Ra_row = X_io.Ra_cov[X_io.Xa_covInfo[c].N_covRow];
				return std::vector<double>(Ra_row, Ra_row + X_io.N_sample);
			}
		return {};
	}
	// A file of the five samples whose third line (sample C) holds T in column Y.
	// T stands at line 4 of the file, the header being line 1.
	static std::string withValue(const std::string& T) {
		return "FID IID Y AGE\nF A 1 30\nF B 2 40\nF C " + T + " 20\nF D 1 25\nG E 2 50\n";
	}
	cTestIO X_io;
};

} // namespace

TEST_F(HostileSampVar, PhenotypeTokensThatAreNoFiniteNumbersHalt) {
	for (const char* T : {".", "-", "+", "e5", "E", "1.5x"}) {
		SCOPED_TRACE(T);
		std::string S_halt = "Phenotype \\[Y\\] have invalid value \\[" + esc(T) + "\\] in \\[.*sv.txt\\] at line \\[4\\]";
		EXPECT_EXIT(load(withValue(T), "Y", nullptr), ::testing::ExitedWithCode(1), S_halt);
	}
	// "-9e999" begins like the missing code "-9" but is another text, so it must be read as a
	// number and refused as an overflow, not taken for a missing value.
	for (const char* T : {"inf", "NaN", "1e400", "-9e999"}) {
		SCOPED_TRACE(T);
		std::string S_halt = "Phenotype \\[Y\\] have non-finite value \\[" + esc(T) + "\\] in \\[.*sv.txt\\] at line \\[4\\]";
		EXPECT_EXIT(load(withValue(T), "Y", nullptr), ::testing::ExitedWithCode(1), S_halt);
	}
}

TEST_F(HostileSampVar, CovariateTokensThatAreNoFiniteNumbers) {
	// After numbers, a token that only looks like one is a level: the real column refuses it.
	EXPECT_EXIT(load(withValue("."), nullptr, "Y"), ::testing::ExitedWithCode(1),
	            "Covariate \\[Y\\] recognized as real number, but factor-like \\[\\.\\] found for sample \\[F::C\\]");
	for (const char* T : {"inf", "nan", "1e400"}) {
		SCOPED_TRACE(T);
		std::string S_halt = "Covariate \\[Y\\] have non-finite value \\[" + esc(T) + "\\] in \\[.*sv.txt\\] at line \\[4\\]";
		EXPECT_EXIT(load(withValue(T), nullptr, "Y"), ::testing::ExitedWithCode(1), S_halt);
	}
	// A factor's levels are texts: "inf" is one of them.
	load(withValue("inf"), nullptr, nullptr, "Y");
	// A factor level becomes an indicator column named after the column and the level: 1 for C,
	// the one sample with that text, and 0 for the others.
	EXPECT_EQ(cov("Y=inf"), (std::vector<double>{0, 0, 1, 0, 0}));
}

TEST_F(HostileSampVar, DerivedTermsNeedWholeExponentsAndFiniteValues) {
	// The whole text after "^" must be one finite number: trailing letters, an empty exponent, an
	// overflow and NaN are all refused.
	for (const char* S_term : {"AGE^x", "AGE^2abc", "AGE^1e400", "AGE^", "AGE^nan"}) {
		SCOPED_TRACE(S_term);
		std::string S_halt = "Covariate \\[" + esc(S_term) + "\\] has an invalid exponent";
		EXPECT_EXIT(load(withValue("1"), nullptr, S_term), ::testing::ExitedWithCode(1), S_halt);
	}
	// The exponent is valid here, but the square root of the -4 of sample B is not a real number.
	// The halt therefore names the sample instead of the exponent.
	EXPECT_EXIT(load("FID IID AGE\nF A 4\nF B -4\nF C 1\nF D 1\nG E 1\n", nullptr, "AGE^0.5"), ::testing::ExitedWithCode(1),
	            "Covariate \\[AGE\\^0.5\\] has no finite value for sample \\[F::B\\]");
	EXPECT_EXIT(load("FID IID AGE\nF A 1\nF B inf\nF C 1\nF D 1\nG E 1\n", nullptr, "AGE^2"), ::testing::ExitedWithCode(1),
	            "Covariate \\[AGE\\^2\\] cannot be applied: column \\[AGE\\] holds non-finite value \\[inf\\] in "
	            "\\[.*sv.txt\\] at line \\[3\\]");
	// An exponent may start with the point, and the covariate keeps the name as typed. Sample B
	// has AGE 40, so its value is the fourth root of 40. The size is checked first because an
	// unknown name would give an empty vector.
	load(withValue("1"), nullptr, "AGE^.25");
	std::vector<double> Ra_root = cov("AGE^.25");
	ASSERT_EQ(Ra_root.size(), 5u);
	EXPECT_DOUBLE_EQ(Ra_root[1], std::pow(40.0, 0.25));
}

TEST_F(HostileSampVar, SelectionsThatCannotBeReadAreRefused) {
	const std::string S_text = "FID IID Y AGE TWIN\nF A 1 30 0\nF B 2 40 0\nF C 1 20 1\nF D 2 25 1\nG E 2 50 0\n";
	// "Y-AGE" selects the columns from Y through AGE, so the conflict with the covariate AGE
	// arises without AGE being named as a phenotype. TWIN is refused under either option, even
	// when listed after a valid column.
	const struct {
		const char* S_pname;
		const char* S_cname;
		const char* S_halt;
	} Xa_case[] = {
		{"", nullptr, "--pname is given but names no phenotype"},
		{"Y", "Y", "Column \\[Y\\] is selected both as a phenotype by --pname and as a covariate"},
		{"Y-AGE", "AGE", "Column \\[AGE\\] is selected both as a phenotype by --pname and as a covariate"},
		{"TWIN", nullptr, "Column \\[TWIN\\] is the twin column and cannot be selected by --pname"},
		{nullptr, "AGE,TWIN", "Column \\[TWIN\\] is the twin column and cannot be selected by --cname or --fname"},
	};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(std::string(X.S_pname ? X.S_pname : "-") + " / " + (X.S_cname ? X.S_cname : "-"));
		EXPECT_EXIT(load(S_text, X.S_pname, X.S_cname), ::testing::ExitedWithCode(1), X.S_halt);
	}
	// "*" takes every column that is neither a phenotype nor special.
	load(S_text, "Y", "*");
	// Y is taken as the phenotype and TWIN is special, which leaves AGE as the single covariate.
	// FID and IID are not data columns and do not appear either.
	ASSERT_EQ(X_io.N_cov, 1u);
	EXPECT_STREQ(X_io.Xa_covInfo[0].S_name, "AGE");
	EXPECT_EQ(cov("AGE"), (std::vector<double>{30, 40, 20, 25, 50}));
	EXPECT_EQ(X_io.Ra_pheno[0][1], 2.0);
}

TEST_F(HostileSampVar, WideFilesKeepTheirColumnsApart) {
	const int   N_wide = 12345;
	std::string S_wide = "FID IID";
	for (int j = 0; j < N_wide; j++) S_wide += " C" + std::to_string(j);
	S_wide += "\n";
	const char* Sa_id[] = {"F A", "F B", "F C", "F D", "G E"};
	for (int i = 0; i < 5; i++) {
		S_wide += Sa_id[i];
		// Neighbouring columns differ by 1 and neighbouring samples by 7, both modulo 11, so a
		// value taken from the next column or row would not match.
		for (int j = 0; j < N_wide; j++) S_wide += " " + std::to_string((i * 7 + j) % 11);
		S_wide += "\n";
	}
	std::string S_files = write("wide.txt", S_wide) + "," + write("b.txt", "FID IID Z\nF A 5\nF B 6\nF C 7\nF D 8\nG E 9\n");

	// The code step grows with the widest file: no code of the second file meets one of the first.
	select(S_files, nullptr, nullptr);
	std::vector<PhenotypeInfo>     Xa_p;
	std::vector<CovariateInfo>     Xa_c;
	std::map<std::string, int32_t> Xm_code;
	std::vector<std::string>       Sa_name;
	std::vector<int32_t>           Na_special;
	int32_t                        N_step  = 0;
	// The check hands back one open reader per file in an array. The caller owns both, so the
	// readers are deleted one by one and then the array.
	cStrFile**                     Xa_file = X_io._loadSampVar_check(Xa_p, Xa_c, Xm_code, Sa_name, Na_special, &N_step);
	for (int f = 0; f < 2; f++) delete Xa_file[f];
	delete[] Xa_file;
	// A column's code is the file's number times the step plus its position. With the step at
	// 12345, Z as the first column of the second file gets 12345, right behind C12344. A fixed
	// step of 10000 would give Z the code of C10000.
	EXPECT_EQ(N_step, N_wide);
	EXPECT_EQ(Xm_code.at("C10000"), 10000);
	EXPECT_EQ(Xm_code.at("C12344"), 12344);
	EXPECT_EQ(Xm_code.at("Z"), N_wide);
	ASSERT_EQ(Sa_name.size(), (size_t)N_wide + 1);

	// The covariates are named out of file order and from both files, with the phenotype from a
	// high column, so a mix-up of codes would put wrong values under a name. For the first sample
	// C12000 holds 10, C10001 holds 2 and C3 holds 3.
	select(S_files, "C12000", "C10001,Z,C3");
	build();
	X_io._loadSampVar();
	for (int i = 0; i < 5; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(X_io.Ra_pheno[0][i], (double)((i * 7 + 12000) % 11));
		EXPECT_EQ(cov("C10001")[i], (double)((i * 7 + 10001) % 11));
		EXPECT_EQ(cov("C3")[i], (double)((i * 7 + 3) % 11));
		EXPECT_EQ(cov("Z")[i], 5.0 + i);
	}
}

}  // namespace TESSIR_TEST_FILE
