// Input stream: plain, gzip and standard input alike; line reads of any
// length; item reads; open failures; seeking; tilde paths; URL hosts.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frame/stream.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

namespace fs = std::filesystem;

std::string dataPath(const char* S_name) { return std::string(testDataDir()) + "/stream/" + S_name; }

// The lines the fixture files of the stream folder are held to, with line ends taken off. The
// blanks opening the third stay in the comparison, since chomp strips at the end alone. The last
// line has no line feed in the files, so joinLines is given false when a test builds the same
// text.
const std::vector<std::string> Sa_fixtureLines = {
	"FAM1\tIND1\t0\t0\t1\t2",
	"FAM1 IND2 0 0 2 1",
	"  leading blanks here",
	"last line without newline",
};

// Takes off the trailing run of line feeds and carriage returns, since getLine leaves the line
// feed in the buffer. A text that itself ends in a carriage return would lose it, so the expected
// lines must not end in one.
std::string chomp(std::string S) {
	while (!S.empty() && (S.back() == '\n' || S.back() == '\r')) S.pop_back();
	return S;
}

// Every line through getLine, the pieces of cut lines joined again.
std::vector<std::string> readByGetLine(cStrFile& X_file, int N_size) {
	// Stops at the first null from getLine, which may be an empty line as well as the end of the
	// file. N_size counts the terminating NUL and must be at least 2, as getLine halts on a buffer
	// of one byte.
	std::vector<std::string> Sa_out;
	std::vector<char>        Ca_buf(N_size);
	std::string              S_cur;
	while (X_file.getLine(Ca_buf.data(), N_size)) {
		S_cur += Ca_buf.data();
		// A cut piece waits in S_cur for its rest: ten "x" read with a buffer of 8 come as seven,
		// reported as cut, then "xxx" with the line feed, and are stored as one line. If the input
		// ended after a piece still reported as cut, that text would not be returned, and the
		// comparison would show a line too few.
		if (X_file.isLineCut()) continue;
		Sa_out.push_back(chomp(S_cur));
		S_cur.clear();
	}
	return Sa_out;
}

std::vector<std::string> readByReadLine(cStrFile& X_file) {
	std::vector<std::string> Sa_out;
	while (char* S_line = X_file.readLine()) {
		Sa_out.push_back(S_line);
		// readLine hands over a heap copy that the caller releases with free; the text was copied
		// into the vector just before. That copy runs up to the first NUL byte, so whatever
		// follows one in a line is lost here, unlike in readByNextLine.
		free(S_line);
	}
	return Sa_out;
}

std::string joinLines(const std::vector<std::string>& Sa_lines, bool B_lastNewline) {
	std::string S_out;
	for (size_t i = 0; i < Sa_lines.size(); i++) {
		S_out += Sa_lines[i];
		// Line feeds go between the lines, and after the last one when asked: {"a", "b"} gives
		// "a\nb" with false and "a\nb\n" with true. An empty list gives an empty text either way.
		if (i + 1 < Sa_lines.size() || B_lastNewline) S_out += "\n";
	}
	return S_out;
}

void writePlain(const std::string& S_path, const std::string& S_data) {
	// Binary mode keeps the carriage returns and NUL bytes of the test texts as they are. The
	// stream closes when the function returns, so the bytes are in the file before a test opens
	// it.
	std::ofstream X_out(S_path, std::ios::binary);
	X_out << S_data;
}

void writeGzip(const std::string& S_path, const std::string& S_data) {
	gzFile H = gzopen(S_path.c_str(), "wb");
	// A failed ASSERT leaves this function alone, not the test that called it; the macro also
	// requires a void return type. The compressed tail reaches the file in gzclose, so the file is
	// complete only after that call.
	ASSERT_NE(H, nullptr);
	ASSERT_EQ(gzwrite(H, S_data.data(), (unsigned)S_data.size()), (int)S_data.size());
	gzclose(H);
}

// In a death-test child only: standard input from a file or from a pipe.
void stdinFromFile(const std::string& S_path) {
	int N_fd = ::open(S_path.c_str(), O_RDONLY);
	// An exit code other than the expected one tells the parent that the set-up failed, rather
	// than the read under test. dup2 replaces descriptor 0 of the process itself, which is why
	// this belongs in a child.
	if (N_fd < 0 || dup2(N_fd, STDIN_FILENO) < 0) _exit(10);
	::close(N_fd);
}

void stdinFromPipe(const std::string& S_data) {
	int Na_pipe[2];
	if (pipe(Na_pipe)) _exit(10);
	// The whole text is written before anything reads the pipe, so it must fit in the pipe's
	// buffer; a longer one would block here for good. The write end is closed next, as a reader
	// meets the end of the input only when no writer is left.
	if (write(Na_pipe[1], S_data.data(), S_data.size()) != (ssize_t)S_data.size()) _exit(11);
	::close(Na_pipe[1]);
	if (dup2(Na_pipe[0], STDIN_FILENO) < 0) _exit(12);
	::close(Na_pipe[0]);
}

// Sets the empty-line option for as long as the object lives. The member is built before the
// constructor's body runs, so the option is set inside the scope, and the name X_settings means
// that member here. RandomTextsReadAsSplitByteByByte relies on the option being off again once the
// guard is gone.
struct cPassEmptyLine {
	explicit cPassEmptyLine(int B_on) { X_settings.passEmptyLine(B_on != 0); }
	cLayerSettingsScope X_settings;
};

// Gives each test a folder of its own and removes it with its content afterwards. If the folder
// cannot be made, the fatal failure in SetUp keeps the test's body from running with paths that
// start at the root.
class StreamTmp : public ::testing::Test {
protected:
	void SetUp() override {
		S_dir = makeTestFolder("torvel_stream");
		ASSERT_FALSE(S_dir.empty());
	}
	void TearDown() override { fs::remove_all(S_dir); }
	std::string path(const char* S_name) const { return S_dir + "/" + S_name; }
	std::string S_dir;
};

} // namespace

// ---------------------------------------------------------------- sources

struct cSourceCase {
	const char* S_file;
	bool        B_gzip;
};

TEST(StreamSource, SameLinesFromPlainGzipAndUnnamedGzip) {
	// The third file holds gzip data without a .gz suffix, so the expected true shows that the
	// content decides and not the name. The two ways of reading use a stream each, as the first
	// leaves its own at the end.
	const cSourceCase Xa_cases[] = {{"lines.txt", false}, {"lines.txt.gz", true}, {"lines_gz.dat", true}};
	for (const cSourceCase& X : Xa_cases) {
		SCOPED_TRACE(X.S_file);
		cStrFile X_byLine(dataPath(X.S_file).c_str(), "test file");
		ASSERT_FALSE(X_byLine.failed());
		EXPECT_EQ(X_byLine.isGzip(), X.B_gzip);
		EXPECT_EQ(readByGetLine(X_byLine, 1024), Sa_fixtureLines);
		EXPECT_TRUE(X_byLine.eof());

		cStrFile X_whole(dataPath(X.S_file).c_str());
		EXPECT_EQ(readByReadLine(X_whole), Sa_fixtureLines);
	}
}

// readByGetLine strips line ends before it compares, so it cannot show whether getLine kept them;
// this looks at the raw buffer, on the gzip path.
TEST(StreamSource, GetLineKeepsTheLineFeed) {
	cStrFile X_file(dataPath("lines.txt.gz").c_str());
	char     S_buf[256];
	ASSERT_NE(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
	EXPECT_STREQ(S_buf, "FAM1\tIND1\t0\t0\t1\t2\n");
}

TEST(StreamSource, SameLinesFromStandardInput) {
	std::string S_plain = joinLines(Sa_fixtureLines, false);
	std::string S_gz;
	{
		std::ifstream X_in(dataPath("lines.txt.gz"), std::ios::binary);
		S_gz.assign(std::istreambuf_iterator<char>(X_in), {});
	}
	// Runs in the child and reports by exit code: 0 when the lines match and the path is still
	// ".", 3 otherwise. The buffer of 16 cuts the first fixture line of 17 characters: 15 of them
	// come first, then the tab, the "2" and the line feed, so joining pieces is tested on standard
	// input too.
	auto X_check = [](bool B_byLine) {
		cStrFile X_file(".");
		std::vector<std::string> Sa_got = B_byLine ? readByGetLine(X_file, 16) : readByReadLine(X_file);
		_exit(Sa_got == Sa_fixtureLines && !strcmp(X_file.getPath(), ".") ? 0 : 3);
	};
	// Four sources for each way of reading: a file and a pipe, each plain and gzip. A pipe cannot
	// be sought back, so recognising gzip there must not lose the bytes looked at. Each
	// EXPECT_EXIT has its own child, which leaves the test program's standard input alone.
	for (bool B_byLine : {true, false}) {
		SCOPED_TRACE(B_byLine ? "getLine" : "readLine");
		EXPECT_EXIT({ stdinFromFile(dataPath("lines.txt")); X_check(B_byLine); }, ::testing::ExitedWithCode(0), "");
		EXPECT_EXIT({ stdinFromFile(dataPath("lines.txt.gz")); X_check(B_byLine); }, ::testing::ExitedWithCode(0), "");
		EXPECT_EXIT({ stdinFromPipe(S_plain); X_check(B_byLine); }, ::testing::ExitedWithCode(0), "");
		EXPECT_EXIT({ stdinFromPipe(S_gz); X_check(B_byLine); }, ::testing::ExitedWithCode(0), "");
	}
}

// For "." the message shows a label in place of the path, while /dev/stdin appears as it was
// given. The brackets are escaped because the expected text is a regular expression.
TEST(StreamSource, StandardInputCannotRewind) {
	// A reader that reads its input twice names it and says why.
	EXPECT_EXIT(
		{
			stdinFromPipe("a\nb\n");
			cStrFile X_file(".", "PED/RAW file");
			X_file.rewind();
		},
		::testing::ExitedWithCode(1),
		"PED/RAW file \\[<<STANDARD INPUT>>\\] is read twice, so it cannot come from standard input or a pipe");
	// A pipe given by its path (a process substitution) cannot be read again either.
	EXPECT_EXIT(
		{
			stdinFromPipe("a\nb\n");
			cStrFile X_file("/dev/stdin", "TPED dataset");
			X_file.rewind();
		},
		::testing::ExitedWithCode(1), "TPED dataset \\[/dev/stdin\\] is read twice");
}

TEST(StreamSource, TooShortAndFakeGzipFiles) {
	char S_buf[64];
	// An empty file opens without failure and is simply at its end at the first read, so failed()
	// must not be used to find empty inputs.
	cStrFile X_empty(dataPath("empty.txt").c_str());
	ASSERT_FALSE(X_empty.failed());
	EXPECT_FALSE(X_empty.isGzip());
	EXPECT_EQ(X_empty.getLine(S_buf, sizeof(S_buf)), nullptr);

	// One byte is too short for the two-byte gzip signature, so it has to come back as text: a
	// last line without a line end, then null.
	cStrFile X_one(dataPath("one_byte.txt").c_str());
	EXPECT_FALSE(X_one.isGzip());
	ASSERT_NE(X_one.getLine(S_buf, sizeof(S_buf)), nullptr);
	EXPECT_STREQ(S_buf, "x");
	EXPECT_EQ(X_one.getLine(S_buf, sizeof(S_buf)), nullptr);

	// The signature alone decides: a text starting with 1F 8B is taken for
	// gzip, and reading it halts as corrupt compressed data.
	cStrFile X_fake(dataPath("fake_gz.txt").c_str());
	// Opening succeeds and reports gzip; the halt comes with the first read. That read happens in
	// the child, so the test process goes on.
	EXPECT_TRUE(X_fake.isGzip());
	EXPECT_EXIT(X_fake.getLine(S_buf, sizeof(S_buf)), ::testing::ExitedWithCode(1),
	            "fake_gz.txt\\] error : compressed data is corrupt or cut short");
}

// ---------------------------------------------------------------- long lines

TEST_F(StreamTmp, LongLinesComeBackWholeFromEverySource) {
	// The lengths sit around what a buffer of 1024 holds, which is 1023 characters and the NUL.
	// 1022 characters fit with their line feed, 1023 leave the line feed unread, and 1024 are cut
	// into 1023 and 1. A wrong step at one of these would split a line or add an empty one.
	const std::vector<std::string> Sa_lines = {
		std::string(100000, 'a') + "\tEND",
		std::string(1023, 'b'), // exactly fills a 1024-byte buffer
		std::string(1022, 'c'),
		"short",
		std::string(1024, 'd'),
		std::string(5000, 'e') + "last", // no line feed after it
	};
	std::string S_data = joinLines(Sa_lines, false);
	writePlain(path("long.txt"), S_data);
	writeGzip(path("long.gz"), S_data);
	for (const char* S_name : {"long.txt", "long.gz"}) {
		SCOPED_TRACE(S_name);
		cStrFile X_pieces(path(S_name).c_str());
		EXPECT_EQ(readByGetLine(X_pieces, 1024), Sa_lines);
		cStrFile X_whole(path(S_name).c_str());
		EXPECT_EQ(readByReadLine(X_whole), Sa_lines);
	}
	std::string S_file = path("long.gz");
	EXPECT_EXIT(
		{
			stdinFromFile(S_file);
			cStrFile X_file(".");
			_exit(readByGetLine(X_file, 1024) == Sa_lines ? 0 : 3);
		},
		::testing::ExitedWithCode(0), "");
}

TEST_F(StreamTmp, CutLineIsReportedAndContinued) {
	writePlain(path("cut.txt"), std::string(10, 'x') + "\n" + std::string(7, 'y') + "\nz\n");
	cStrFile X_file(path("cut.txt").c_str());
	char     S_buf[8];
	// A buffer of 8 holds seven characters and the NUL, so the ten "x" come as seven, reported as
	// cut, and then three with the line feed. isLineCut speaks of the latest getLine and has to be
	// asked before the next one.
	ASSERT_NE(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
	EXPECT_STREQ(S_buf, "xxxxxxx");
	EXPECT_TRUE(X_file.isLineCut());
	ASSERT_NE(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
	EXPECT_STREQ(S_buf, "xxx\n");
	EXPECT_FALSE(X_file.isLineCut());
	// Seven characters fill the buffer: the line comes back whole, and the
	// line feed that did not fit does not end the input as an empty line.
	ASSERT_NE(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
	EXPECT_STREQ(S_buf, "yyyyyyy");
	EXPECT_FALSE(X_file.isLineCut());
	ASSERT_NE(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
	EXPECT_STREQ(S_buf, "z\n");
	EXPECT_EQ(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
}

// One byte has room for the NUL alone, so no read could advance and a caller's loop would not end;
// getLine halts instead.
TEST(StreamLine, TooSmallBufferHalts) {
	cStrFile X_file(dataPath("lines.txt").c_str());
	char     S_buf[1];
	EXPECT_EXIT(X_file.getLine(S_buf, 1), ::testing::ExitedWithCode(1), "SYSERR");
}

// ---------------------------------------------------------------- empty lines

struct cEmptyLineCase {
	const char*              S_file;
	int                      B_pass;
	std::vector<std::string> Sa_lines;
};

TEST(StreamLine, EmptyLinesEndTheInputUnlessPassed) {
	// Without the option an empty line acts as the end of the input, so "c" and "d" of
	// third_empty.txt are not reached. trailing_empty.txt gives the same lines both ways, since no
	// text follows its empty lines.
	const cEmptyLineCase Xa_cases[] = {
		{"third_empty.txt", 0, {"a", "b"}},
		{"third_empty.txt", 1, {"a", "b", "c", "d"}},
		{"trailing_empty.txt", 0, {"a", "b"}},
		{"trailing_empty.txt", 1, {"a", "b"}},
		// A carriage return alone ends a line: "\rb" is an empty line, then b.
		{"cr_start.txt", 0, {"a"}},
		{"cr_start.txt", 1, {"a", "b", "c"}},
	};
	for (const cEmptyLineCase& X : Xa_cases) {
		SCOPED_TRACE(std::string(X.S_file) + (X.B_pass ? " --passemptyline" : ""));
		// Declared before the stream, so it is destroyed after it, and the option holds from the
		// opening to the close.
		cPassEmptyLine X_guard(X.B_pass);
		cStrFile       X_file(dataPath(X.S_file).c_str());
		EXPECT_EQ(readByGetLine(X_file, 64), X.Sa_lines);
	}
}

// ---------------------------------------------------------------- required line ends

// A file that a run writes ends its last line; one cut inside it is refused,
// naming the file and the line, by every line read and from every source.
// The buffer of 8 bytes makes "1234567" fill it, so that its end is read
// after the piece.
TEST_F(StreamTmp, RequiredLineEndRefusesAnUnendedLastLine) {
	// N_badLine is also the number the message must give, counted from 1.
	struct Case {
		const char* S_label;
		std::string S_text;
		int         N_badLine; // 0: every line reads
	};
	// The texts with a NUL byte are built with an explicit length, because a string made from the
	// literal alone would end at that byte. In "cut before the line end" the value itself is
	// whole: a missing line end is refused even when the text before it looks complete.
	const Case Xa_case[] = {
	    {"whole", "FID IID\nA 0.5\n", 0},
	    {"dos", "FID IID\r\nA 0.5\r\n", 0},
	    {"old mac", "FID IID\rA 0.5\r", 0},
	    {"fills the buffer, then its end", "FID IID\n1234567\n", 0},
	    {"cut in a value", "FID IID\nA 0.5\nB 0.2", 3},
	    {"cut before the line end", "FID IID\nA 0.5\nB 0.25", 3},
	    {"fills the buffer, then the end", "FID IID\n1234567", 2},
	    {"a line, no end", "ESTNAME", 1},
	    // A NUL byte ends the text of its line, not the line.
	    {"a NUL inside a line", std::string("FID IID\nA\0 0.5\n", 15), 0},
	    {"a NUL opens the unended line", std::string("FID IID\n\0B", 10), 2},
	};
	// Source 0 is the plain file by getLine, 1 the gzip file by getLine and 2 the plain file by
	// readLine.
	for (const Case& X : Xa_case)
		for (int N_source = 0; N_source < 3; N_source++) {
			SCOPED_TRACE(std::string(X.S_label) + (N_source == 0 ? " plain" : N_source == 1 ? " gzip" : " readLine"));
			std::string S_path = path(N_source == 1 ? "w.txt.gz" : "w.txt");
			if (N_source == 1) writeGzip(S_path, X.S_text);
			else writePlain(S_path, X.S_text);
			// Opens the file anew at each call, so the read in a child starts at the first byte
			// with the requirement set on its own stream.
			auto read = [&] {
				cStrFile X_file(S_path.c_str(), "Phenotype BLUP file");
				X_file.requireLineEnd();
				return N_source == 2 ? readByReadLine(X_file) : readByGetLine(X_file, 8);
			};
			if (!X.N_badLine) {
				// The good texts hold two lines each, whichever line end they use. The one with a
				// NUL counts as two as well: its second line reads as "A" and its line feed is
				// still found behind the NUL.
				EXPECT_EQ(read().size(), 2u);
				continue;
			}
			EXPECT_EXIT(read(), ::testing::ExitedWithCode(1),
			            "\\[Phenotype BLUP file\\] file \\[" + S_path + "\\] error : its last line, line " +
			                std::to_string(X.N_badLine) + ", has no line end: the file was cut short");
		}
	// Without the requirement the last line reads as it is.
	writePlain(path("w.txt"), "A 0.5\nB 0.2");
	cStrFile X_file(path("w.txt").c_str());
	EXPECT_EQ(readByGetLine(X_file, 64), (std::vector<std::string>{"A 0.5", "B 0.2"}));
}

TEST(StreamLine, ReadLineStopsAtAnEmptyLine) {
	cStrFile X_file(dataPath("third_empty.txt").c_str());
	EXPECT_EQ(readByReadLine(X_file), (std::vector<std::string>{"a", "b"}));
}

// Under --passemptyline readLine passes empty lines over itself, as getLine
// does, so that a reader's loop over it reads the whole file; the line
// numbers stay those of the file.  A line that begins with a NUL byte is no
// empty line, and still ends the input.
TEST_F(StreamTmp, ReadLinePassesEmptyLinesOverUnderThePassOption) {
	cPassEmptyLine X_guard(1);
	// By line number: 1 is empty, 2 "FID IID", 3 empty (CR-LF), 4 "A 1" ended by a lone carriage
	// return, 5 empty, 6 "B 2", 7 and 8 empty. The lines handed out are therefore 2, 4 and 6,
	// passed-over lines being counted.
	const std::string S_text = "\nFID IID\n\r\nA 1\r\rB 2\n\n\n";
	for (const char* S_name : {"e.txt", "e.txt.gz"}) {
		SCOPED_TRACE(S_name);
		// The length tells the two names apart: "e.txt" has five characters, so the longer one is
		// the gzip file.
		if (std::string(S_name).size() > 5) writeGzip(path(S_name), S_text);
		else writePlain(path(S_name), S_text);
		cStrFile                 X_file(path(S_name).c_str());
		std::vector<std::string> Sa_read;
		std::vector<int64_t>     Na_line;
		while (char* S_line = X_file.readLine()) {
			Sa_read.push_back(S_line);
			Na_line.push_back(X_file.lineNumber());
			free(S_line);
		}
		EXPECT_EQ(Sa_read, (std::vector<std::string>{"FID IID", "A 1", "B 2"}));
		EXPECT_EQ(Na_line, (std::vector<int64_t>{2, 4, 6}));
		EXPECT_TRUE(X_file.eof());
	}
	writePlain(path("nul.txt"), std::string("A 1\n\0B 2\nC 3\n", 13));
	cStrFile X_file(path("nul.txt").c_str());
	EXPECT_EQ(readByReadLine(X_file), (std::vector<std::string>{"A 1"}));
}

// A stream of a file that names samples refuses a NUL byte inside a line,
// naming the file, the line and the character, by readLine and nextLine,
// under --passemptyline too; other streams read the text before it.
TEST_F(StreamTmp, RefusedNulBytesHaltNamingTheLine) {
	const std::string S_text("FID IID\nF1 M-00\0" "7 1\n", 19);
	writePlain(path("ids.txt"), S_text);
	writeGzip(path("ids.gz"), S_text);
	for (const char* S_name : {"ids.txt", "ids.gz"})
		for (int N_read = 0; N_read < 3; N_read++) {
			SCOPED_TRACE(std::string(S_name) + (N_read == 0 ? " readLine" : N_read == 1 ? " passed" : " nextLine"));
			// Run inside the child, so the option set for N_read 1 does not reach the test
			// process. Reads 0 and 1 go through readLine, 2 through nextLine; a read that comes to
			// its end without halting fails the test.
			auto F_read = [&] {
				cPassEmptyLine X_guard(N_read == 1);
				cStrFile       X_file(path(S_name).c_str(), "Sample removal list file");
				X_file.refuseNulBytes();
				if (N_read == 2) {
					std::string S_line;
					while (X_file.nextLine(S_line)) {}
				} else
					readByReadLine(X_file);
			};
			EXPECT_EXIT(F_read(), ::testing::ExitedWithCode(1),
			            "\\[Sample removal list file\\] file \\[" + path(S_name) +
			                "\\] error : line 2 holds a NUL byte at its character 8, after \\[F1 M-00\\]");
		}
	cStrFile X_file(path("ids.txt").c_str());
	EXPECT_EQ(readByReadLine(X_file), (std::vector<std::string>{"FID IID", "F1 M-00"}));
}

TEST_F(StreamTmp, NextLineKeepsEmptyLinesAndEndsLinesAtEveryLineEnd) {
	// LF, CR-LF, a lone CR and the end of the file each end a line; the empty lines stay.
	const std::string              S_data   = "a\r\n\rb\n\nc\rd";
	// Traced through the text: "a" ends at CR-LF, the next lone CR makes an empty line, "b" ends
	// at LF, the LF after it makes another, "c" ends at a lone CR, and "d" at the end of the file.
	const std::vector<std::string> Sa_lines = {"a", "", "b", "", "c", "d"};
	writePlain(path("ends.txt"), S_data);
	writeGzip(path("ends.gz"), S_data);
	for (const char* S_name : {"ends.txt", "ends.gz"}) {
		SCOPED_TRACE(S_name);
		cStrFile                 X_file(path(S_name).c_str());
		std::vector<std::string> Sa_read;
		std::string              S_line;
		while (X_file.nextLine(S_line)) {
			Sa_read.push_back(S_line);
			EXPECT_EQ(X_file.lineNumber(), (int64_t)Sa_read.size());
		}
		EXPECT_EQ(Sa_read, Sa_lines);
		// After a full read, a rewind must drop the end state along with the position, so that the
		// first line comes again.
		X_file.rewind();
		ASSERT_TRUE(X_file.nextLine(S_line));
		EXPECT_EQ(S_line, "a");
	}
}

TEST_F(StreamTmp, ByteOrderMarkIsNoPartOfTheFirstLine) {
	// A UTF-8 byte-order mark at the start (as Excel writes it) is dropped by
	// every line read, after a rewind too; byte reads see it; the same three
	// bytes later in the file, or the start of one, are text.
	const std::string S_mark = "\xEF\xBB\xBF";
	struct {
		const char* S_name;
		std::string S_data;
		std::vector<std::string> Sa_lines;
	} Xa_case[] = {
	    {"mark.txt", S_mark + "FID IID\r\nF1 \xEF\xBB\xBFI1\r\n", {"FID IID", "F1 " + S_mark + "I1"}},
	    {"part.txt", "\xEF\xBB" "x\n", {"\xEF\xBB" "x"}},
	    {"only.txt", S_mark, {}},
	};
	for (const auto& X : Xa_case)
		for (bool B_gz : {false, true}) {
			SCOPED_TRACE(std::string(X.S_name) + (B_gz ? ".gz" : ""));
			std::string S_path = path(X.S_name) + (B_gz ? ".gz" : "");
			if (B_gz)
				writeGzip(S_path, X.S_data);
			else
				writePlain(S_path, X.S_data);
			// One stream serves all the ways of reading, with a rewind between them, so dropping
			// the mark must depend on the position in the file and not on a first read after
			// opening.
			cStrFile X_file(S_path.c_str());
			EXPECT_EQ(readByReadLine(X_file), X.Sa_lines);
			X_file.rewind();
			// A buffer of 4 holds three characters, exactly the length of the mark, so the mark is
			// tested against the smallest piece that could contain it whole.
			EXPECT_EQ(readByGetLine(X_file, 4), X.Sa_lines);
			X_file.rewind();
			std::vector<std::string> Sa_next;
			for (std::string S; X_file.nextLine(S);) Sa_next.push_back(S);
			EXPECT_EQ(Sa_next, X.Sa_lines);
			X_file.rewind();
			char Ca_head[3] = {0, 0, 0};
			EXPECT_EQ(X_file.read(Ca_head, 3), std::min<size_t>(3, X.S_data.size()));
			EXPECT_EQ(std::string(Ca_head, std::min<size_t>(3, X.S_data.size())), X.S_data.substr(0, 3));
		}
}

// Text saved as UTF-16 is refused by every line read, plain or gzip, naming
// the file and the encoding, with or without its byte-order mark; byte reads
// see the bytes; text whose first bytes hold a single NUL, or none, is read.
TEST_F(StreamTmp, TextInUtf16IsRefusedNamingTheEncoding) {
	// Widens each byte to two, with the zero after it for little-endian and before it for
	// big-endian: "F" becomes 46 00 or 00 46. This is right for ASCII text alone, which is what
	// S_text holds.
	auto F_wide = [](const std::string& S_text, bool B_little) {
		std::string S;
		for (char C : S_text) S += B_little ? std::string{C, '\0'} : std::string{'\0', C};
		return S;
	};
	const std::string S_text = "FID\tIID\r\nF1\tI1\r\n";
	// S_halt is matched as a regular expression after the file's name. With a mark the advice
	// names plain UTF-16, since iconv takes the byte order from the mark; without one it has to
	// name the order itself.
	struct {
		const char* S_name;
		std::string S_data;
		const char* S_halt; // null: read as text
	} Xa_case[] = {
	    {"le_bom.txt", "\xFF\xFE" + F_wide(S_text, true), "UTF-16 \\(little-endian, with a byte-order mark\\).*iconv -f UTF-16 -t UTF-8"},
	    {"be_bom.txt", "\xFE\xFF" + F_wide(S_text, false), "UTF-16 \\(big-endian, with a byte-order mark\\)"},
	    {"le.txt", F_wide(S_text, true), "UTF-16 \\(little-endian, without a byte-order mark\\).*iconv -f UTF-16LE -t UTF-8"},
	    {"be.txt", F_wide(S_text, false), "UTF-16 \\(big-endian, without a byte-order mark\\).*iconv -f UTF-16BE"},
	    {"short.txt", "a\n", nullptr},
	    {"one_nul.txt", std::string("ab\0c\n", 5), nullptr},
	};
	for (const auto& X : Xa_case)
		for (bool B_gz : {false, true}) {
			SCOPED_TRACE(std::string(X.S_name) + (B_gz ? ".gz" : ""));
			std::string S_path = path(X.S_name) + (B_gz ? ".gz" : "");
			if (B_gz)
				writeGzip(S_path, X.S_data);
			else
				writePlain(S_path, X.S_data);
			cStrFile X_file(S_path.c_str(), "Sheet");
			std::vector<char> Ca_head(X.S_data.size() + 1, 0);
			// The byte read comes first and takes the whole file, which shows that neither the
			// opening nor read refuses UTF-16. The halt belongs to the line reads that follow.
			EXPECT_EQ(X_file.read(Ca_head.data(), X.S_data.size()), X.S_data.size());
			EXPECT_EQ(std::string(Ca_head.data(), X.S_data.size()), X.S_data);
			X_file.rewind();
			if (!X.S_halt) {
				std::string S;
				EXPECT_TRUE(X_file.nextLine(S));
				continue;
			}
			const std::string S_want = "\\[Sheet\\] file \\[.*" + std::string(X.S_name) + ".*\\] error : the file is text in " + X.S_halt;
			// Each read opens the file anew: a child shares the offset of an open one.
			auto F_open = [&] { return std::make_unique<cStrFile>(S_path.c_str(), "Sheet"); };
			EXPECT_DEATH(readByReadLine(*F_open()), S_want);
			EXPECT_DEATH(readByGetLine(*F_open(), 64), S_want);
			EXPECT_DEATH({ std::string S; F_open()->nextLine(S); }, S_want);
		}
}

TEST_F(StreamTmp, SkippedEmptyLineKeepsTheLongLineAfterIt) {
	cPassEmptyLine X_guard(1);
	// The lone CR after "a\n" is an empty line to be passed over, directly before a line that does
	// not fit the buffer. The 30 "q" come as four pieces of seven and one of two, and must be
	// joined as one line although the call that brought the first piece also skipped a line.
	writePlain(path("crlong.txt"), "a\n\r" + std::string(30, 'q') + "\nb\n");
	cStrFile X_file(path("crlong.txt").c_str());
	EXPECT_EQ(readByGetLine(X_file, 8), (std::vector<std::string>{"a", std::string(30, 'q'), "b"}));
}

// ---------------------------------------------------------------- lines cut out of blocks

// The lines of a text as a reader sees them, worked out byte by byte: a
// line feed, a carriage return with a line feed, and a carriage return
// alone end a line; a last line without a line end counts.
std::vector<std::string> splitLines(const std::string& S_data) {
	std::vector<std::string> Sa_out;
	std::string              S_cur;
	bool                     B_open = false;
	for (size_t i = 0; i < S_data.size(); i++) {
		char C = S_data[i];
		if (C == '\n' || C == '\r') {
			// Steps over the line feed of a CR-LF, which would otherwise count as a second, empty
			// line. In "a\r\n\rb" the first CR takes its line feed along and the second ends an
			// empty line, giving "a", "" and "b".
			if (C == '\r' && i + 1 < S_data.size() && S_data[i + 1] == '\n') i++;
			Sa_out.push_back(S_cur);
			S_cur.clear();
			B_open = false;
			continue;
		}
		S_cur += C;
		B_open = true;
	}
	// Text after the last line end is a line of its own, but a text that ends in a line end has no
	// empty line after it: "a\n" gives one line, "a\nlast" two.
	if (B_open) Sa_out.push_back(S_cur);
	return Sa_out;
}

// What readLine hands out of those lines: up to the first empty one (or one
// that begins with a NUL byte), and each only up to a NUL byte inside it.
std::vector<std::string> untilEmptyLine(const std::vector<std::string>& Sa_lines) {
	std::vector<std::string> Sa_out;
	for (const std::string& S : Sa_lines) {
		if (S.empty() || S[0] == '\0') break;
		// Going through c_str() cuts the copy at the first NUL, as the char pointer from readLine
		// does: "a\0b" becomes "a".
		Sa_out.push_back(S.c_str());
	}
	return Sa_out;
}

// Collects into std::string without a detour through a char pointer, so NUL bytes and empty lines
// survive and the result can be compared with splitLines directly.
std::vector<std::string> readByNextLine(cStrFile& X_file) {
	std::vector<std::string> Sa_out;
	std::string              S_line;
	while (X_file.nextLine(S_line)) Sa_out.push_back(S_line);
	return Sa_out;
}

struct cBlockCase {
	const char* S_name;
	std::string S_data;
};

// Texts whose line ends fall on and around the edges of the blocks read at once.
std::vector<cBlockCase> blockEdgeCases() {
	// The texts are built from the block size itself, so they still meet the edges if that
	// constant changes. With B - 1 characters before "\r\n", the CR is the last byte of the first
	// block and the LF the first of the second, so the reader must look into the next block to
	// tell CR-LF from a lone CR.
	const size_t B = cStrFile::N_LINE_BLOCK;
	return {
		{"CR-LF split by the block edge", std::string(B - 1, 'a') + "\r\nb\n"},
		{"lone CR as the last byte of a block", std::string(B - 1, 'a') + "\rb\r\n"},
		{"LF as the last byte of a block", std::string(B - 1, 'a') + "\nb"},
		{"LF as the first byte of a block", std::string(B, 'a') + "\nb\n"},
		{"CR as the very last byte", "a\nb\r"},
		{"CR-LF as the very last bytes", "a\r\nb\r\n"},
		{"last line without line end", "a\nlast"},
		{"line longer than three blocks", std::string(3 * B + 17, 'x') + "\r\n" + std::string(B + 1, 'y')},
		{"line exactly one block long", std::string(B, 'z') + "\n" + std::string(B, 'w')},
		{"empty lines of every kind", "a\n\nb\r\n\r\nc\r\rd\n"},
		{"NUL inside and at the start of a line", std::string("a\0b\n\0c\nd\n", 10)},
		{"nothing but line ends", "\n\r\n\r"},
		{"empty text", ""},
	};
}

TEST_F(StreamTmp, ReadLineAndNextLineCutLinesAcrossBlockEdges) {
	for (const cBlockCase& X : blockEdgeCases()) {
		SCOPED_TRACE(X.S_name);
		std::vector<std::string> Sa_all = splitLines(X.S_data);
		writePlain(path("b.txt"), X.S_data);
		writeGzip(path("b.gz"), X.S_data);
		for (const char* S_name : {"b.txt", "b.gz"}) {
			SCOPED_TRACE(S_name);
			cStrFile X_whole(path(S_name).c_str());
			EXPECT_EQ(readByReadLine(X_whole), untilEmptyLine(Sa_all));
			cStrFile X_next(path(S_name).c_str());
			EXPECT_EQ(readByNextLine(X_next), Sa_all);
			// nextLine counts empty lines too, so the number at the end is that of all lines in
			// the text, and 0 for the empty text.
			EXPECT_EQ(X_next.lineNumber(), (int64_t)Sa_all.size());
			EXPECT_TRUE(X_next.eof());
		}
	}
}

// Random texts: lines of every length up to past a block, every line end,
// empty lines; readLine under --passemptyline as the readers call it.
TEST_F(StreamTmp, RandomTextsReadAsSplitByteByByte) {
	const size_t B = cStrFile::N_LINE_BLOCK;
	const char* const Sa_end[] = {"\n", "\r\n", "\r"};
	unsigned          N_seed   = 12345;
	// A linear congruential generator with a fixed seed, so each run reads the same texts and a
	// failure can be repeated. Unsigned overflow wraps by definition. The low 8 bits are dropped
	// because they repeat with short periods in such a generator.
	auto              F_next   = [&N_seed](unsigned N_mod) {
		N_seed = N_seed * 1103515245u + 12345u;
		return (N_seed >> 8) % N_mod;
	};
	for (int N_text = 0; N_text < 4; N_text++) {
		SCOPED_TRACE("text " + std::to_string(N_text));
		std::string S_data;
		while (S_data.size() < 3 * B) {
			unsigned N_kind = F_next(20);
			// About one line in twenty is empty by choice, one in twenty has from half a block to
			// just under one and a half, and the rest are shorter than 3000 characters. The mix
			// puts block edges inside lines as well as near their ends.
			size_t   N_len  = N_kind == 0 ? 0 : N_kind == 1 ? B / 2 + F_next((unsigned)B) : F_next(3000);
			for (size_t i = 0; i < N_len; i++) S_data += (char)('a' + F_next(26));
			S_data += Sa_end[F_next(3)];
		}
		// Texts 1 and 3 end in a line without a line end; 0 and 2 end with one.
		if (N_text % 2) S_data += "tail";
		std::vector<std::string> Sa_all = splitLines(S_data);
		std::vector<std::string> Sa_nonEmpty;
		for (const std::string& S : Sa_all)
			if (!S.empty()) Sa_nonEmpty.push_back(S);
		writePlain(path("r.txt"), S_data);
		writeGzip(path("r.gz"), S_data);
		for (const char* S_name : {"r.txt", "r.gz"}) {
			SCOPED_TRACE(S_name);
			cStrFile X_next(path(S_name).c_str());
			EXPECT_EQ(readByNextLine(X_next), Sa_all);
			cStrFile X_whole(path(S_name).c_str());
			EXPECT_EQ(readByReadLine(X_whole), untilEmptyLine(Sa_all));
			// Set only after X_whole was read, since that comparison expects readLine to stop at
			// the first empty line. The guard goes at the end of the loop's pass, before the next
			// file is read without the option.
			cPassEmptyLine           X_guard(1);
			cStrFile                 X_passed(path(S_name).c_str());
			std::vector<std::string> Sa_read;
			for (;;) {
				char* S_line = X_passed.readLine();
				// The loop ends on a null together with eof, so a null before the end of the file
				// would be passed over; free accepts the null in that case.
				if (!S_line && X_passed.eof()) break;
				if (S_line) Sa_read.push_back(S_line);
				free(S_line);
			}
			EXPECT_EQ(Sa_read, Sa_nonEmpty);
		}
	}
}

// The bytes read ahead for the line reads are handed out first by every
// other read, and the position counts them as not read yet.
TEST_F(StreamTmp, OtherReadsContinueWhereTheLineReadStopped) {
	const std::string S_first = std::string(70000, 'h') + "\r\n";
	const std::string S_rest  = "second line\nthird\r\n" + std::string(200000, 't') + "\nend";
	writePlain(path("m.txt"), S_first + S_rest);
	writeGzip(path("m.gz"), S_first + S_rest);
	for (const char* S_name : {"m.txt", "m.gz"}) {
		SCOPED_TRACE(S_name);
		cStrFile X_file(path(S_name).c_str());
		char*    S_line = X_file.readLine();
		ASSERT_NE(S_line, nullptr);
		EXPECT_EQ(strlen(S_line), 70000u);
		free(S_line);
		// 70000 characters and the CR-LF make 70002, although the stream has read further ahead to
		// find the line end. A position that counted the bytes read ahead would be larger.
		EXPECT_EQ(X_file.tell(), (int64_t)S_first.size());
		char S_buf[64];
		ASSERT_NE(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
		EXPECT_STREQ(S_buf, "second line\n");
		// "second line" and its line feed are 12 bytes, which brings the position to 70014; the 7
		// bytes read next are then "third" with its CR-LF.
		EXPECT_EQ(X_file.tell(), (int64_t)(S_first.size() + 12));
		char Ca_bytes[7];
		ASSERT_EQ(X_file.read(Ca_bytes, 7), 7u);
		EXPECT_EQ(std::string(Ca_bytes, 7), "third\r\n");
		S_line = X_file.readLine();
		ASSERT_NE(S_line, nullptr);
		EXPECT_EQ(std::string(S_line), std::string(200000, 't'));
		free(S_line);
		// Back to a position taken between line reads.
		int64_t N_at = X_file.tell();
		S_line       = X_file.readLine();
		ASSERT_NE(S_line, nullptr);
		EXPECT_STREQ(S_line, "end");
		free(S_line);
		EXPECT_EQ(X_file.readLine(), nullptr);
		EXPECT_TRUE(X_file.eof());
		// Comes after the reads met the end, so the seek has to clear the end state and discard
		// what was read ahead, or the next readLine would return null.
		X_file.seek(N_at, SEEK_SET);
		S_line = X_file.readLine();
		ASSERT_NE(S_line, nullptr);
		EXPECT_STREQ(S_line, "end");
		free(S_line);
		X_file.rewind();
		S_line = X_file.readLine();
		ASSERT_NE(S_line, nullptr);
		EXPECT_EQ(strlen(S_line), 70000u);
		free(S_line);
		EXPECT_EQ(X_file.lineNumber(), 1);
	}
}

// ---------------------------------------------------------------- opening

TEST(StreamOpen, QuietOpenReturnsAFlag) {
	cStrFile X_missing(dataPath("no_such_file.txt").c_str(), "BIM file", true);
	EXPECT_TRUE(X_missing.failed());
	char S_buf[16];
	EXPECT_EQ(X_missing.getLine(S_buf, sizeof(S_buf)), nullptr);

	cStrFile X_file;
	EXPECT_TRUE(X_file.failed());
	// open returns true on failure, the reverse of what its name may suggest. The same object
	// takes two failed opens and then a good one, so a failure leaves nothing behind that blocks a
	// later opening.
	EXPECT_TRUE(X_file.open(dataPath("no_such_file.txt").c_str(), nullptr, true));
	EXPECT_TRUE(X_file.open(testDataDir(), nullptr, true)) << "a directory is no input file";
	EXPECT_FALSE(X_file.open(dataPath("lines.txt").c_str(), nullptr, true));
	EXPECT_FALSE(X_file.failed());
}

TEST(StreamOpen, HaltingOpenNamesItsCode) {
	std::string S_missing = dataPath("no_such_file.txt");
	EXPECT_EXIT(cStrFile(S_missing.c_str(), "BIM file"), ::testing::ExitedWithCode(1),
	            "FAIL_OPEN_FILEWITHDESC.*Failed to open \\[BIM file\\] file \\[.*no_such_file.txt\\]");
	// [^W]* keeps this pattern from matching FAIL_OPEN_FILEWITHDESC, whose name starts with the
	// same letters; without a description the shorter code must appear.
	EXPECT_EXIT(cStrFile(S_missing.c_str()), ::testing::ExitedWithCode(1),
	            "FAIL_OPEN_FILE[^W]*Failed to open file \\[.*no_such_file.txt\\]");
	// The cast picks the constructor that takes a path, as the class can also be built from a FILE
	// pointer.
	EXPECT_EXIT(cStrFile((const char*)nullptr), ::testing::ExitedWithCode(1), "SYSERR : Empty path value");
}

TEST(StreamOpen, ReopenClosesFirstAndCloseEmpties) {
	cStrFile X_file(dataPath("third_empty.txt").c_str());
	char     S_buf[64];
	ASSERT_NE(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
	// The first file is opened again over with most of its text unread, so bytes read ahead from
	// it must not appear before the lines of the second. The change from plain to gzip must take
	// effect as well.
	EXPECT_FALSE(X_file.open(dataPath("lines.txt.gz").c_str()));
	EXPECT_TRUE(X_file.isGzip());
	EXPECT_STREQ(X_file.getPath(), dataPath("lines.txt.gz").c_str());
	EXPECT_EQ(readByGetLine(X_file, 64), Sa_fixtureLines);
	EXPECT_EQ(X_file.close(), 0);
	EXPECT_TRUE(X_file.failed());
	// A closed stream counts as being at its end, and both line reads return null, so a loop over
	// a closed stream ends at once.
	EXPECT_TRUE(X_file.eof());
	EXPECT_EQ(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
	EXPECT_EQ(X_file.readLine(), nullptr);
}

TEST_F(StreamTmp, WrapsAnOpenCFile) {
	writePlain(path("w.txt"), "one\ntwo\n");
	cStrFile X_file(fopen(path("w.txt").c_str(), "r"));
	EXPECT_FALSE(X_file.failed());
	EXPECT_EQ(readByGetLine(X_file, 16), (std::vector<std::string>{"one", "two"}));
}

// Places a file in the real home folder, found by the user's password entry as the test must not
// depend on HOME. The process id in the name keeps runs at the same time apart, and a home that
// cannot be written skips the test. TearDown removes the file, and its result is not checked, as
// there may be none.
class StreamTilde : public ::testing::Test {
protected:
	void SetUp() override {
		struct passwd* X_pw = getpwuid(getuid());
		ASSERT_NE(X_pw, nullptr);
		S_user = X_pw->pw_name;
		S_name = ".torvel_stream_test_" + std::to_string(getpid());
		S_full = std::string(X_pw->pw_dir) + "/" + S_name;
		std::ofstream X_out(S_full);
		if (!X_out) GTEST_SKIP() << "home directory not writable";
		X_out << "home line\n";
	}
	void TearDown() override { std::remove(S_full.c_str()); }
	std::string S_user, S_name, S_full;
};

TEST_F(StreamTilde, HomePathsOpenBelowTheHome) {
	// Both spellings, "~/" and "~" with the user's name, must lead to the same full path, and
	// getPath gives the expanded one.
	for (const std::string& S_path : {"~/" + S_name, "~" + S_user + "/" + S_name}) {
		SCOPED_TRACE(S_path);
		cStrFile X_file(S_path.c_str(), nullptr, true);
		ASSERT_FALSE(X_file.failed());
		EXPECT_STREQ(X_file.getPath(), S_full.c_str());
		EXPECT_EQ(readByGetLine(X_file, 64), std::vector<std::string>{"home line"});
	}
}

TEST(StreamOpen, UnknownTildeUserFails) {
	const char* S_path = "~no_such_user_for_torvel_tests/file.txt";
	cStrFile    X_file(S_path, nullptr, true);
	EXPECT_TRUE(X_file.failed());
	// A user name of 300 characters must fail like any unknown one, without a halt, as the opening
	// is a quiet one.
	std::string S_long = "~" + std::string(300, 'u') + "/x";
	EXPECT_TRUE(cStrFile(S_long.c_str(), nullptr, true).failed());
	EXPECT_EXIT(cStrFile(S_path, "PED/RAW file"), ::testing::ExitedWithCode(1),
	            "FAIL_OPEN_FILEWITHDESC.*~no_such_user_for_torvel_tests/file.txt");
}

// ---------------------------------------------------------------- positions

TEST(StreamPosition, TellCountsDecompressedBytes) {
	for (const char* S_name : {"lines.txt", "lines.txt.gz"}) {
		SCOPED_TRACE(S_name);
		cStrFile X_file(dataPath(S_name).c_str());
		char     S_buf[64];
		ASSERT_NE(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
		size_t N_first = strlen(S_buf);
		EXPECT_EQ(X_file.tell(), (int64_t)N_first);
		ASSERT_EQ(X_file.read(S_buf, 4), 4u);
		EXPECT_EQ(X_file.tell(), (int64_t)N_first + 4);

		// The result follows the kind of file: 0 for plain, as fseek gives, and the new offset for
		// gzip, as gzseek gives. A caller must therefore not take a value other than 0 for a
		// failure. Offset 5 lies just past "FAM1" and its tab, so the line read next starts at
		// "IND1".
		EXPECT_EQ(X_file.seek(5, SEEK_SET), X_file.isGzip() ? 5 : 0);
		ASSERT_NE(X_file.getLine(S_buf, sizeof(S_buf)), nullptr);
		EXPECT_STREQ(S_buf, "IND1\t0\t0\t1\t2\n");

		EXPECT_EQ(X_file.rewind(), 0);
		EXPECT_EQ(X_file.tell(), 0);
		EXPECT_EQ(readByGetLine(X_file, 64), Sa_fixtureLines);
	}
}

TEST(StreamPosition, FailedGzipSeekHalts) {
	cStrFile X_file(dataPath("lines.txt.gz").c_str());
	// zlib's gzseek does not support SEEK_END, so the call fails and the stream halts; the number
	// in the message is the offset asked for.
	EXPECT_EXIT(X_file.seek(0, SEEK_END), ::testing::ExitedWithCode(1), "Seek to \\[0\\] failed");
}

// ---------------------------------------------------------------- items

TEST(StreamItems, ItemReadsCountWholeItems) {
	for (const char* S_name : {"items.bin", "items.bin.gz"}) {
		SCOPED_TRACE(S_name);
		cStrFile X_file(dataPath(S_name).c_str(), "binary", false, true);
		int32_t  Na_int[5] = {0};
		// The count returned is in items, not bytes. The file holds five 4-byte integers (bytes 0
		// to 19), three doubles (20 to 43) and one last byte, 45 bytes in all.
		EXPECT_EQ(X_file.read(Na_int, 5), 5u);
		EXPECT_EQ(Na_int[0], 1);
		EXPECT_EQ(Na_int[1], -2);
		EXPECT_EQ(Na_int[2], 300000);
		EXPECT_EQ(Na_int[3], 2147483647);
		EXPECT_EQ(Na_int[4], -9);
		double Ra_val[3] = {0};
		EXPECT_EQ(X_file.read(Ra_val, 3), 3u);
		EXPECT_DOUBLE_EQ(Ra_val[0], 0.5);
		EXPECT_DOUBLE_EQ(Ra_val[1], -1.25);
		EXPECT_DOUBLE_EQ(Ra_val[2], 1e300);
		EXPECT_EQ(X_file.readInts(Na_int, 1), 0u) << "one byte is no whole item";

		X_file.rewind();
		float    Ra_flt[2];
		uint64_t Na_u64[1];
		// Reads the same bytes as other types, 8 for the two floats and 8 for the integer; the
		// count of items is checked and not their values.
		EXPECT_EQ(X_file.read(Ra_flt, 2), 2u);
		EXPECT_EQ(X_file.read(Na_u64, 1), 1u);
		unsigned char Na_tail[8];
		// 44 is 5 * 4 + 3 * 8, the offset of the last byte. Eight bytes are asked for and one is
		// left, so the count is 1; the read after it gets 0, and isEnd holds.
		X_file.seek(44, SEEK_SET);
		EXPECT_EQ(X_file.read(Na_tail, 8), 1u);
		EXPECT_EQ(Na_tail[0], 7);
		EXPECT_EQ(X_file.read((void*)Na_tail, 8), 0u);
		EXPECT_TRUE(X_file.isEnd());
	}
}

// ---------------------------------------------------------------- network

struct cHostCase {
	const char* S_url;
	const char* S_host;
	int         N_port;
};

TEST(StreamNet, GetHostSplitsHostAndPort) {
	const cHostCase Xa_cases[] = {
		{"http://10.1.2.3:8080/data/file.txt", "10.1.2.3", 8080},
		{"http://example.org/path", "example.org", 80},
		{"http://hostonly", "hostonly", 80},
	};
	for (const cHostCase& X : Xa_cases) {
		SCOPED_TRACE(X.S_url);
		// Starts at -1 so that the default of 80 has to be written by _getHost for the addresses
		// without a port. The host comes back as a heap string that the caller frees.
		int   N_port = -1;
		char* S_host = _getHost(X.S_url, &N_port);
		EXPECT_STREQ(S_host, X.S_host);
		EXPECT_EQ(N_port, X.N_port);
		free(S_host);
	}
	// The port argument may be left out, even when the address names one.
	free(_getHost("http://x:1/"));
	EXPECT_EXIT(_getHost("https://example.org/"), ::testing::ExitedWithCode(1),
	            "INVL_URLFORMAT.*Invalid URL format \\[https://example.org/\\]");
	EXPECT_EXIT(_getHost("http:///path"), ::testing::ExitedWithCode(1),
	            "No host URL was found on given url \\[http:///path\\]");
}

TEST(StreamNet, ConnectsToADottedAddress) {
	int N_srv = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(N_srv, 0);
	struct sockaddr_in X_addr;
	memset(&X_addr, 0, sizeof(X_addr));
	X_addr.sin_family      = AF_INET;
	// The port stays 0 from the memset, so the system picks a free one, and getsockname then tells
	// which. Connecting needs no accept call, because the system completes the connection for a
	// listening socket; one thread is enough.
	X_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(bind(N_srv, (struct sockaddr*)&X_addr, sizeof(X_addr)), 0);
	ASSERT_EQ(listen(N_srv, 1), 0);
	socklen_t N_len = sizeof(X_addr);
	ASSERT_EQ(getsockname(N_srv, (struct sockaddr*)&X_addr, &N_len), 0);
	std::string S_url = "http://127.0.0.1:" + std::to_string(ntohs(X_addr.sin_port)) + "/x";
	{
		// Connects on construction; the inner scope ends the connection before the listening
		// socket is closed. Reading halts in the child, so the close below still works on the
		// test's own object.
		cNetFile X_net(S_url.c_str(), "reference");
		EXPECT_STREQ(X_net.getPath(), S_url.c_str());
		char S_buf[8];
		EXPECT_EXIT(X_net.getLine(S_buf, 8), ::testing::ExitedWithCode(1), "does not support reading");
		EXPECT_EQ(X_net.close(), 0);
	}
	::close(N_srv);
	// The host here is a name and not four numbers, and the constructor halts with the connection
	// code.
	EXPECT_EXIT(cNetFile("http://not.a.dotted.address/"), ::testing::ExitedWithCode(1), "FAIL_SOCKCONN");
}

}  // namespace TESSIR_TEST_FILE
