// The run's record of its files: SHA-256 against the standard's examples,
// and the digests the record gives files read in every way the streams read
// them (whole, in part, after a seek, compressed, twice, renamed over or
// changed while held) and files written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/exporter.h"
#include "frame/run_record.h"
#include "frame/sha256.h"
#include "frame/stream.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

// The digests of FIPS 180-4's examples (and of no bytes), as sha256sum gives them.
const std::string S_ABC    = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string S_EMPTY  = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string S_TWO    = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
const std::string S_MILLION = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
const std::string S_TWO_BLOCKS = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

std::string sha256Of(const std::string& S) {
	cSha256 X;
	X.update(S.data(), S.size());
	return X.hexDigest();
}

TEST(Sha256, GivesTheStandardsDigestsWhateverThePieces) {
	struct Case {
		std::string S_data, S_digest;
	};
	const std::vector<Case> Xa_cases = {
		{"", S_EMPTY}, {"abc", S_ABC}, {S_TWO_BLOCKS, S_TWO}, {std::string(1000000, 'a'), S_MILLION}};
	// Pieces that end inside, at and across the 64-byte blocks and the padding's 56 bytes.
	for (const Case& X_case : Xa_cases)
		for (size_t N_piece : {1, 7, 55, 56, 63, 64, 65, 1000000}) {
			cSha256 X;
			for (size_t N_at = 0; N_at < X_case.S_data.size(); N_at += N_piece)
				X.update(X_case.S_data.data() + N_at, std::min(N_piece, X_case.S_data.size() - N_at));
			EXPECT_EQ(X.bytes(), X_case.S_data.size());
			EXPECT_EQ(X.hexDigest(), X_case.S_digest) << X_case.S_data.size() << " bytes in pieces of " << N_piece;
			// Reset after the digest: the next stream starts afresh.
			X.update("abc", 3);
			EXPECT_EQ(X.hexDigest(), S_ABC);
		}
}

// Each test starts from an empty record and leaves none behind.
class RunRecordTest : public TempFolderTest {
protected:
	void SetUp() override {
		TempFolderTest::SetUp();
		clearRunRecord();
	}
	void TearDown() override {
		clearRunRecord();
		TempFolderTest::TearDown();
	}
	// The record's rows of one role, each "digest bytes path".
	std::vector<std::string> rows(const std::string& S_role) {
		std::istringstream       X_in(runRecordText());
		std::vector<std::string> Sa_rows;
		std::string              S_line;
		std::getline(X_in, S_line);
		EXPECT_EQ(S_line, "ROLE\tSHA256\tBYTES\tFILE");
		while (std::getline(X_in, S_line)) {
			size_t N_tab = S_line.find('\t');
			if (S_line.substr(0, N_tab) != S_role) continue;
			std::string S_rest = S_line.substr(N_tab + 1);
			for (char& C : S_rest)
				if (C == '\t') C = ' ';
			Sa_rows.push_back(S_rest);
		}
		return Sa_rows;
	}
	std::string row(const std::string& S_digest, size_t N_bytes, const std::string& S_path) {
		return S_digest + " " + (S_digest == "NA" ? std::string("NA") : std::to_string(N_bytes)) + " " + S_path;
	}
	std::string gzipped(const std::string& S_name, const std::string& S_text) {
		std::string S_path = dir + "/" + S_name;
		gzFile      H      = gzopen(S_path.c_str(), "wb");
		gzwrite(H, S_text.data(), (unsigned)S_text.size());
		gzclose(H);
		return S_path;
	}
};

// One byte of the file at N_at made a "b", as an editor saving in place does.
void editByte(const std::string& S_path, off_t N_at) {
	int N_fd = open(S_path.c_str(), O_WRONLY);
	ASSERT_GE(N_fd, 0);
	EXPECT_EQ(pwrite(N_fd, "b", 1, N_at), 1);
	close(N_fd);
}

// A million "a" in lines of 99 and a line end: the digest of the whole is
// known only from the bytes, so a read that skips or repeats any shows.
std::string millionText() {
	std::string S(1000000, 'a');
	for (size_t N_at = 99; N_at < S.size(); N_at += 100) S[N_at] = '\n';
	return S;
}

TEST_F(RunRecordTest, AnInputsDigestIsThatOfItsBytesHoweverItWasRead) {
	const std::string S_text   = millionText();
	const std::string S_digest = sha256Of(S_text);
	std::string       S_path   = write("lines.txt", S_text);
	std::string       S_gz     = gzipped("lines.txt.gz", S_text);
	std::string       S_gzDigest = sha256Of(readFile(S_gz));
	struct Case {
		const char* S_how;
		std::string S_path;
		void (*F_read)(cStrFile&);
	};
	const std::vector<Case> Xa_cases = {
		{"every line", S_path, [](cStrFile& X) { while (char* S = X.readLine()) free(S); }},
		{"the first line alone", S_path, [](cStrFile& X) { free(X.readLine()); }},
		{"nothing", S_path, [](cStrFile&) {}},
		{"pieces of getLine", S_path,
		 [](cStrFile& X) {
			 char Sa_buf[37];
			 while (X.getLine(Sa_buf, sizeof(Sa_buf))) {}
		 }},
		{"a seek past the middle, then to the end", S_path,
		 [](cStrFile& X) {
			 char Sa_buf[100];
			 X.read(Sa_buf, sizeof(Sa_buf));
			 X.seek(600000, SEEK_SET);
			 while (X.read(Sa_buf, sizeof(Sa_buf)) == sizeof(Sa_buf)) {}
		 }},
		{"twice, rewound", S_path,
		 [](cStrFile& X) {
			 for (int k = 0; k < 2; k++) {
				 while (char* S = X.readLine()) free(S);
				 X.rewind();
			 }
		 }},
		{"gzip-compressed, every line", S_gz, [](cStrFile& X) { while (char* S = X.readLine()) free(S); }},
	};
	for (const Case& X_case : Xa_cases) {
		clearRunRecord();
		{
			cStrFile X_in(X_case.S_path.c_str(), "Test", false, false);
			X_case.F_read(X_in);
		}
		bool B_gz = X_case.S_path == S_gz;
		EXPECT_EQ(rows("read"), std::vector<std::string>{row(B_gz ? S_gzDigest : S_digest,
		                                                     B_gz ? readFile(S_gz).size() : S_text.size(), X_case.S_path)})
			<< "read " << X_case.S_how;
	}
}

// The files below are larger than one read of the stream, so that the run
// is done with them before its reads reached their end.
TEST_F(RunRecordTest, AFileReplacedWhileHeldIsTheOneRead) {
	const std::string S_text = millionText();
	std::string       S_path = write("pheno.txt", S_text);
	cStrFile          X_in(S_path.c_str(), "Test", false, false);
	free(X_in.readLine());
	// An editor's save: another file takes the name while the run holds the first.
	write("new.txt", "FID IID TRAIT\n");
	ASSERT_EQ(rename((dir + "/new.txt").c_str(), S_path.c_str()), 0);
	X_in.close();
	EXPECT_EQ(rows("read"), std::vector<std::string>{row(sha256Of(S_text), S_text.size(), S_path)});
}

TEST_F(RunRecordTest, AFileChangedInPlaceWhileHeldHasNoDigest) {
	std::string S_path = write("pheno.txt", millionText());
	// Read in part, then appended to by another process before the run is done with it.
	cStrFile X_in(S_path.c_str(), "Test", false, false);
	free(X_in.readLine());
	std::ofstream(S_path, std::ios::app) << "F2 I2 3.5\n";
	X_in.close();
	// Read whole, the digest taken, then changed: the digest is that of what was read.
	std::string S_other = write("other.txt", "x\n");
	cStrFile    X_whole(S_other.c_str(), "Test", false, false);
	while (char* S = X_whole.readLine()) free(S);
	X_whole.close();
	runRecordText();
	std::ofstream(S_other, std::ios::app) << "y\n";
	EXPECT_EQ(rows("read"), (std::vector<std::string>{row("NA", 0, S_path), row(sha256Of("x\n"), 2, S_other)}));
}

// A file edited in place while the run reads it: the bytes the run read may
// be of no content the file ever had (an edit before the read position is
// missed, one after it is met), so its state when the run is done with it
// (size, modification and status change times, inode) is held to its state
// at the opening.  The file's times are set in the past first, so that an
// edit moves them whatever the clock's step.
TEST_F(RunRecordTest, AFileEditedInPlaceWhileReadHasNoDigest) {
	const std::string S_text = millionText();
	const size_t      N_half = 500000;
	struct Case {
		const char* S_how;
		bool        B_kept; // the digest stands
		void (*F_edit)(const std::string& S_path);
		bool B_afterReads; // the edit comes after the reads met the end, before the close
	};
	const std::vector<Case> Xa_cases = {
		{"not at all", true, [](const std::string&) {}, false},
		{"a byte before the read position", false, [](const std::string& S) { editByte(S, 10); }, false},
		{"a byte after the read position", false, [](const std::string& S) { editByte(S, 900000); }, false},
		{"a byte before and one after", false,
		 [](const std::string& S) {
			 editByte(S, 10);
			 editByte(S, 900000);
		 },
		 false},
		{"a byte, its modification time put back", false,
		 [](const std::string& S) {
			 struct stat X_st;
			 stat(S.c_str(), &X_st);
			 editByte(S, 900000);
			 timespec Xa_times[2] = {X_st.st_atim, X_st.st_mtim};
			 utimensat(AT_FDCWD, S.c_str(), Xa_times, 0);
		 },
		 false},
		{"cut short", false, [](const std::string& S) { ASSERT_EQ(truncate(S.c_str(), 600000), 0); }, false},
		{"a line added after the reads met the end", false,
		 [](const std::string& S) { std::ofstream(S, std::ios::app) << "F2 I2 3.5\n"; }, true},
	};
	for (const Case& X_case : Xa_cases) {
		clearRunRecord();
		std::string S_path       = write("pheno.txt", S_text);
		timespec    Xa_past[2]   = {{1577836800, 0}, {1577836800, 0}};
		ASSERT_EQ(utimensat(AT_FDCWD, S_path.c_str(), Xa_past, 0), 0);
		{
			cStrFile X_in(S_path.c_str(), "Test", false, false);
			size_t   N_read = 0;
			while (N_read < N_half) {
				char* S = X_in.readLine();
				ASSERT_NE(S, nullptr);
				N_read += strlen(S) + 1;
				free(S);
			}
			if (!X_case.B_afterReads) X_case.F_edit(S_path);
			while (char* S = X_in.readLine()) free(S);
			if (X_case.B_afterReads) X_case.F_edit(S_path);
		}
		EXPECT_EQ(rows("read"), std::vector<std::string>{X_case.B_kept ? row(sha256Of(S_text), S_text.size(), S_path)
		                                                                : row("NA", 0, S_path)})
			<< "edited " << X_case.S_how;
	}
}

// A file that the run reads in part and holds until the record is written,
// larger than the lead the digest's reads may take on the run's: the record
// waits for its digest rather than for the run's reads.
TEST_F(RunRecordTest, AFileHeldUnreadIsHashedWhenTheRecordIsWritten) {
	// 17 MiB of zero bytes (a sparse file), and their digest as sha256sum gives it.
	const std::string S_ZEROS = "22427fd5e24f1989afefbda75c8daf74aa02a1d4b2ba47dae755b275d35da5cf";
	std::string       S_path  = dir + "/zeros.bin";
	ASSERT_EQ(truncate(write("zeros.bin", "").c_str(), (off_t)17 << 20), 0);
	cStrFile X_in(S_path.c_str(), "Test", false, true);
	char     Sa_buf[16];
	ASSERT_EQ(X_in.read(Sa_buf, sizeof(Sa_buf)), sizeof(Sa_buf));
	EXPECT_EQ(rows("read"), std::vector<std::string>{row(S_ZEROS, (size_t)17 << 20, S_path)});
}

TEST_F(RunRecordTest, AFileOpenedAgainIsListedOnceAndAnEditedOneTwice) {
	std::string S_path = write("genes.txt", "GENE1 v1 v2\n");
	for (int k = 0; k < 3; k++) {
		cStrFile X_in(S_path.c_str(), "Test", false, false);
		free(X_in.readLine());
	}
	// Another content under the same name, read later in the run: both are listed.
	std::string S_new = write("genes.new", "GENE2 v3\n");
	ASSERT_EQ(rename(S_new.c_str(), S_path.c_str()), 0);
	cStrFile X_again(S_path.c_str(), "Test", false, false);
	X_again.close();
	EXPECT_EQ(rows("read"), (std::vector<std::string>{row(sha256Of("GENE1 v1 v2\n"), 12, S_path),
	                                                  row(sha256Of("GENE2 v3\n"), 9, S_path)}));
}

TEST_F(RunRecordTest, FilesOpenedOutsideTheStreamsAndFailedOpensAreListedAsRead) {
	std::string S_path = write("opts.txt", "--seed 5\n");
	FILE*       H      = openRecordedFile(S_path.c_str(), "r");
	ASSERT_NE(H, nullptr);
	char Sa_buf[4];
	ASSERT_EQ(fread(Sa_buf, 1, 2, H), 2u);
	fclose(H);
	// A folder and a missing file are refused, and are no input.
	errno = 0;
	EXPECT_EQ(openRecordedFile(dir.c_str(), "r"), nullptr);
	EXPECT_EQ(errno, EISDIR);
	cStrFile X_missing((dir + "/missing.txt").c_str(), "Test", true, false);
	EXPECT_TRUE(X_missing.failed());
	EXPECT_EQ(rows("read"), std::vector<std::string>{row(sha256Of("--seed 5\n"), 9, S_path)});
}

TEST_F(RunRecordTest, WrittenFilesAreListedWithTheContentThatTookTheirNames) {
	X_settings.outputPrefix(dir + "/res");
	for (int N_gz : {0, 1}) {
		std::unique_ptr<cExporter> X_out(createExporter(N_gz ? "table.gz" : "table", false, false, N_gz));
		X_out->put("abc");
	}
	// A name written twice holds its last file.
	std::unique_ptr<cExporter>(createExporter("table", false, false, 0))->put(S_TWO_BLOCKS.c_str());
	std::string S_gz = readFile(dir + "/res.table.gz");
	EXPECT_EQ(rows("wrote"), (std::vector<std::string>{row(S_TWO, S_TWO_BLOCKS.size(), dir + "/res.table"),
	                                                   row(sha256Of(S_gz), S_gz.size(), dir + "/res.table.gz")}));
}

// Written files of many blocks, in pieces of every size, plain and
// compressed, and a file appended to (its copy of the earlier file and the
// new bytes): the digest of the bytes as written is that of the file.
TEST_F(RunRecordTest, WrittenFilesOfManyBlocksAndAppendedOnesHaveTheirFilesDigests) {
	X_settings.outputPrefix(dir + "/res");
	const std::string S_text = millionText();
	for (int N_gz : {0, 1}) {
		std::unique_ptr<cExporter> X_out(createExporter("big", false, false, N_gz));
		// Pieces from one byte to twice the million, so that writes end inside,
		// at and across the writer's blocks.
		size_t N_at = 0;
		for (size_t N_piece = 1; N_at < S_text.size(); N_piece = N_piece * 3 + 1) {
			size_t N_part = std::min(N_piece, S_text.size() - N_at);
			X_out->write(S_text.data() + N_at, N_part);
			N_at += N_part;
		}
		X_out->write(S_text.data(), S_text.size());
		X_out.reset();
		std::unique_ptr<cExporter>(createExporter("big", true, false, N_gz))->put("appended\n");
		std::string S_file = readFile(dir + "/res.big");
		EXPECT_EQ(rows("wrote"), std::vector<std::string>{row(sha256Of(S_file), S_file.size(), dir + "/res.big")})
			<< (N_gz ? "gzip" : "plain");
		clearRunRecord();
	}
}

// The written file is the file whose bytes were hashed: bytes that another
// writer adds under its temporary name leave it without a digest.
TEST_F(RunRecordTest, AWrittenFileThatIsNotTheBytesWrittenHasNoDigest) {
	X_settings.outputPrefix(dir + "/res");
	std::unique_ptr<cExporter> X_out(createExporter("table", false, false, 0));
	X_out->put("CHR\tGENE\n");
	std::ofstream(X_out->getTempPath(), std::ios::app) << "a line longer than the table's\n";
	X_out.reset();
	EXPECT_EQ(rows("wrote"), std::vector<std::string>{row("NA", 0, dir + "/res.table")});
}

// An earlier run's record lists files that this run may replace: it goes
// once the output prefix is settled, and a run that then stops by a signal
// leaves none.
TEST_F(RunRecordTest, ArmingRemovesAnEarlierRunsRecord) {
	X_settings.outputPrefix(dir + "/res");
	std::string S_old = write("res.files.lst", "ROLE\tSHA256\tBYTES\tFILE\n");
	armRunRecord();
	EXPECT_NE(access(S_old.c_str(), F_OK), 0);
}

TEST_F(RunRecordTest, TheRecordIsWrittenOnceArmedWithEscapedNames) {
	X_settings.outputPrefix(dir + "/res");
	std::string S_odd = write("a\tb\\c\nd", "x\n");
	cStrFile(S_odd.c_str(), "Test", false, false).close();
	writeRunRecord();
	EXPECT_FALSE(std::ifstream(dir + "/res.files.lst").good()) << "written before the prefix was settled";
	armRunRecord();
	writeRunRecord();
	EXPECT_EQ(readFile(dir + "/res.files.lst"), "ROLE\tSHA256\tBYTES\tFILE\nread\t" + sha256Of("x\n") + "\t2\t" + dir +
	                                                "/a\\tb\\\\c\\nd\n");
}

// The program's row comes first, whether the record is taken before its
// thread began (the record hashes it then) or while the thread hashes (a
// named pipe holds it until the test writes the program's bytes); a cleared
// record has none until the program is entered again.
TEST_F(RunRecordTest, TheProgramComesFirstHoweverItsHashIsReached) {
	const std::string S_program = write("program", "abc");
	EXPECT_EQ(runRecordText(), "ROLE\tSHA256\tBYTES\tFILE\n");
	recordProgram("9.9.9", S_program.c_str());
	EXPECT_EQ(runRecordText(), "ROLE\tSHA256\tBYTES\tFILE\nprogram 9.9.9\t" + S_ABC + "\t3\t" + S_program + "\n");
	clearRunRecord();
	EXPECT_EQ(runRecordText(), "ROLE\tSHA256\tBYTES\tFILE\n");

	const std::string S_pipe = dir + "/pipe";
	ASSERT_EQ(mkfifo(S_pipe.c_str(), 0600), 0);
	recordProgram("9.9.10", S_pipe.c_str());
	std::thread X_writer([&S_pipe] {
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
		int N_fd = open(S_pipe.c_str(), O_WRONLY);
		EXPECT_EQ(::write(N_fd, S_TWO_BLOCKS.data(), S_TWO_BLOCKS.size()), (ssize_t)S_TWO_BLOCKS.size());
		close(N_fd);
	});
	EXPECT_EQ(runRecordText(), "ROLE\tSHA256\tBYTES\tFILE\nprogram 9.9.10\t" + S_TWO + "\t" +
	                               std::to_string(S_TWO_BLOCKS.size()) + "\t" + S_pipe + "\n");
	X_writer.join();
	clearRunRecord();
}

} // namespace

} // namespace TESSIR_TEST_FILE
