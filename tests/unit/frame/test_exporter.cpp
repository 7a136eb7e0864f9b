#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "frame/exporter.h"
#include "frame/unfinished.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

// The calls that put a file on the disk and give it its name, recorded in
// order while a test asks (the program's own calls reach these, which pass
// them on to the system).
namespace {
std::atomic<bool>        B_recordDiskCalls{false};
std::vector<std::string> Sa_diskCalls;
std::string              fdPath(int N_fd) {
    char S_buf[4096];
    ssize_t N = readlink(("/proc/self/fd/" + std::to_string(N_fd)).c_str(), S_buf, sizeof(S_buf) - 1);
    return N > 0 ? std::string(S_buf, (size_t)N) : "?";
}
} // namespace

extern "C" int fsync(int N_fd) {
	if (B_recordDiskCalls) Sa_diskCalls.push_back("fsync " + fdPath(N_fd));
	return (int)syscall(SYS_fsync, N_fd);
}

extern "C" int rename(const char* S_from, const char* S_to) {
	if (B_recordDiskCalls) Sa_diskCalls.push_back(std::string("rename ") + S_from + " " + S_to);
	return (int)syscall(SYS_renameat, AT_FDCWD, S_from, AT_FDCWD, S_to);
}

namespace TESSIR_TEST_FILE {

namespace {

std::string readRaw(const std::string& S_path) {
	std::ifstream      X_in(S_path, std::ios::binary);
	std::ostringstream X_all;
	X_all << X_in.rdbuf();
	return X_all.str();
}

// The decompressed text of a gzip file (every member, as zlib reads it).
std::string readGzip(const std::string& S_path) {
	gzFile      H = gzopen(S_path.c_str(), "rb");
	std::string S_text;
	if (!H) return "<unreadable>";
	char Sa_buf[4096];
	int  N;
	while ((N = gzread(H, Sa_buf, sizeof(Sa_buf))) > 0) S_text.append(Sa_buf, N);
	gzclose(H);
	return S_text;
}

bool isGzip(const std::string& S_path) {
	std::string S_raw = readRaw(S_path);
	return S_raw.size() >= 2 && (unsigned char)S_raw[0] == 0x1f && (unsigned char)S_raw[1] == 0x8b;
}

} // namespace

// Each test writes under its own temporary folder as output prefix "<dir>/res".
class ExporterTest : public ::testing::Test {
protected:
	void SetUp() override {
		// The death tests rely on the state set up here (temporary folder, settings),
		// which a forked child inherits; the record's digest thread, which a
		// fork leaves behind, starts afresh in the child.
		::testing::FLAGS_gtest_death_test_style = "fast";
		S_dir    = makeTestFolder("tessir_exporter");
		ASSERT_FALSE(S_dir.empty());
		S_prefix = S_dir + "/res";
		X_settings.outputPrefix(S_prefix);
		X_settings.gzip(false);
		X_settings.verbose(false);
	}
	void TearDown() override {
		std::string S_cmd = "rm -rf '" + S_dir + "'";
		(void)!system(S_cmd.c_str());
	}
	std::string path(const char* S_ext) const { return S_prefix + "." + S_ext; }

	cLayerSettingsScope X_settings;
	std::string         S_dir, S_prefix;
};

TEST_F(ExporterTest, KindFollowsModeAndGzOption) {
	struct Case {
		int32_t B_gz;
		int     N_mode;
		bool    B_gzip;
	};
	const Case Xa_case[] = {{0, 255, false}, {1, 255, true}, {0, -1, false}, {1, -1, true},
	                        {0, 1, true},    {1, 1, true},   {0, 0, false},  {1, 0, false}};
	const std::string S_text = "CHR\tGENE\tP\n1\tBRCA2\t0.05\n";
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE("gz " + std::to_string(X_case.B_gz) + " mode " + std::to_string(X_case.N_mode));
		X_settings.gzip(X_case.B_gz == 1);
		cExporter* X_w = createExporter("gene.res", false, false, X_case.N_mode);
		EXPECT_EQ(X_w->getPath(), path("gene.res"));
		EXPECT_EQ(dynamic_cast<cGzipExporter*>(X_w) != nullptr, X_case.B_gzip);
		X_w->put("CHR\tGENE\tP\n");
		X_w->fmt("%d\t%s\t%g\n", 1, "BRCA2", 0.05);
		delete X_w;
		// No ".gz" is added: the compressed file keeps the usual name.
		EXPECT_EQ(isGzip(path("gene.res")), X_case.B_gzip);
		EXPECT_EQ(X_case.B_gzip ? readGzip(path("gene.res")) : readRaw(path("gene.res")), S_text);
	}
}

TEST_F(ExporterTest, WritesRepeatedRawAndLongText) {
	std::string S_long(20000, 'x');
	S_long += "END";
	for (int32_t B_gz : {0, 1}) {
		X_settings.gzip(B_gz == 1);
		cExporter* X_w = createExporter("eigen.vect", false, true, 255);
		EXPECT_EQ(X_w->getPath(), path("eigen.vect"));
		X_w->put("ab", 0);
		X_w->put("ab", 3);
		EXPECT_EQ(X_w->put("|"), 1);
		EXPECT_EQ(X_w->write("\0\1\2", 3), 3u);
		// A line longer than any internal buffer is written whole.
		EXPECT_EQ(X_w->fmt("%s\n", S_long.c_str()), (int)S_long.size() + 1);
		delete X_w;
		std::string S_expect = std::string("ababab|") + std::string("\0\1\2", 3) + S_long + "\n";
		EXPECT_EQ(B_gz ? readGzip(path("eigen.vect")) : readRaw(path("eigen.vect")), S_expect) << "gz " << B_gz;
	}
}

TEST_F(ExporterTest, AppendAddsToTheFile) {
	for (int32_t B_gz : {0, 1}) {
		X_settings.gzip(B_gz == 1);
		for (bool B_append : {false, true}) {
			cExporter* X_w = createExporter("lst", B_append, false, 255);
			X_w->put(B_append ? "second\n" : "first\n");
			delete X_w;
		}
		// A gzip append adds a second member, which readers take as one stream.
		EXPECT_EQ(B_gz ? readGzip(path("lst")) : readRaw(path("lst")), "first\nsecond\n") << "gz " << B_gz;
	}
}

// The compressed files are byte for byte those of zlib's own gzip writer
// (gzwrite) for the same text, whatever the pieces it comes in: files of
// earlier versions compare equal, and an append adds a member as gzwrite's
// append does.
TEST_F(ExporterTest, GzipFilesAreTheBytesOfZlibsGzipWriter) {
	// Bytes that hardly compress, so that the compressed file spans several
	// of the writer's blocks.
	std::mt19937 X_bits(11);
	std::string  S_text(700000, ' ');
	for (char& C : S_text) C = (char)(X_bits() % 251);
	const std::string S_zlib = S_dir + "/zlib.gz";
	auto F_zlib = [&](const char* S_mode, const std::string& S_part) {
		gzFile H = gzopen(S_zlib.c_str(), S_mode);
		gzwrite(H, S_part.data(), (unsigned)S_part.size());
		gzclose(H);
	};
	F_zlib("wb", S_text);
	F_zlib("ab", "appended\n");
	cExporter* X_w = createExporter("table", false, false, 1);
	for (size_t N_at = 0, N_piece = 1; N_at < S_text.size(); N_at += N_piece, N_piece = N_piece * 2 + 1)
		X_w->write(S_text.data() + N_at, std::min(N_piece, S_text.size() - N_at));
	delete X_w;
	cExporter* X_append = createExporter("table", true, false, 1);
	X_append->put("appended\n");
	delete X_append;
	EXPECT_TRUE(readRaw(path("table")) == readRaw(S_zlib));
	EXPECT_EQ(readGzip(path("table")), S_text + "appended\n");
}

TEST_F(ExporterTest, OpenReplacesTheFile) {
	for (int32_t B_gz : {0, 1}) {
		X_settings.gzip(B_gz == 1);
		cExporter* X_w = createExporter("a.txt", false, false, 255);
		X_w->put("one\n");
		X_w->open("b.txt");
		EXPECT_EQ(X_w->getPath(), path("b.txt"));
		X_w->put("two\n");
		delete X_w;
		auto read = [&](const char* S_ext) { return B_gz ? readGzip(path(S_ext)) : readRaw(path(S_ext)); };
		EXPECT_EQ(read("a.txt"), "one\n");
		EXPECT_EQ(read("b.txt"), "two\n");
	}
}

TEST_F(ExporterTest, GzipCloseLineOnlyUnderVerbose) {
	X_settings.gzip(true);
	for (int32_t B_verbose : {0, 1}) {
		X_settings.verbose(B_verbose == 1);
		cExporter* X_w = createExporter("res.txt", false, false, 255);
		testing::internal::CaptureStderr();
		delete X_w;
		std::string S_err  = testing::internal::GetCapturedStderr();
		bool        B_seen = S_err.find("[" + path("res.txt") + "] closed") != std::string::npos;
		EXPECT_EQ(B_seen, B_verbose == 1);
	}
}

namespace {
struct FakeSample {
	const char* S_FID;
	std::string S_IID;
};
struct FakeDataset {
	std::vector<FakeSample*> Xa_sample;
};
} // namespace

TEST_F(ExporterTest, SampleValuesOneLinePerSample) {
	FakeSample  X_a{"F1", "I1"}, X_b{"F2", "I2"};
	FakeDataset X_io{{&X_a, &X_b}};
	double      Ra_val[] = {0.5, -9};
	cExporter*  X_w      = createExporter("blup", false, false, 255);
	X_w->putSampleValues(&X_io, Ra_val);
	delete X_w;
	EXPECT_EQ(readRaw(path("blup")), "F1\tI1\t0.5\nF2\tI2\t-9\n");
}

// --- Failures ----------------------------------------------------------------------

TEST_F(ExporterTest, MissingFolderHaltsNamingThePath) {
	std::string S_prefix2 = S_dir + "/nofolder/run1";
	X_settings.outputPrefix(S_prefix2);
	std::string S_path = S_prefix2 + ".gene.res";
	for (int32_t B_gz : {0, 1}) {
		X_settings.gzip(B_gz == 1);
		EXPECT_EXIT(createExporter("gene.res", false, false, 255), ::testing::ExitedWithCode(1),
		            "Failed to open export file \\[" + S_path + "\\]");
	}
}

TEST_F(ExporterTest, OpenOfMissingFolderHalts) {
	// The writer is the child's own: open() completes the file it held first.
	EXPECT_EXIT(createExporter("ok", false, false, 0)->open("../nofolder/x"), ::testing::ExitedWithCode(1),
	            "Can't open export file");
}

// A result file on a full disk: its writer halts instead of leaving a short
// file unnoticed, and neither the file nor its temporary name is left.  The
// file-size limit of the process stands in for the full disk: its writes
// fail alike, with SIGXFSZ ignored as the program ignores it.
TEST_F(ExporterTest, FullDiskHaltsNamingTheFile) {
	struct Case {
		int         N_mode;
		size_t      N_bytes; // written before closing
		const char* S_where;
	};
	// The limit leaves room for the halt's message, which the death test
	// reads from a file.  Writes smaller than the buffers stay buffered and
	// fail at the close; large ones fail at once.
	const rlim_t N_limit   = 2048;
	const Case   Xa_case[] = {
	    {0, 3000, "~cPlainExporter"}, {0, 1 << 20, "put"}, {1, 3000, "~cGzipExporter"}, {1, 1 << 22, "put"}};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_where);
		std::string S_path = path("full.res");
		// Bytes that do not compress, so that gzip writes as many.
		std::mt19937 X_bits(7);
		std::string  S_data(X_case.N_bytes, 'a');
		for (char& C : S_data) C = (char)(1 + X_bits() % 255);
		EXPECT_EXIT(
		    {
			    signal(SIGXFSZ, SIG_IGN);
			    limitFileSize(N_limit);
			    cExporter* X_w = createExporter("full.res", false, false, X_case.N_mode);
			    X_w->put(S_data.c_str());
			    delete X_w;
			    exit(0);
		    },
		    ::testing::ExitedWithCode(1),
		    std::string("HALTED in \\[") + X_case.S_where + "\\](.|\n)*Failed to write export file \\[" + S_path +
		        "\\] : File too large");
		EXPECT_EQ(folderEntries(S_dir, "res.full.res"), std::vector<std::string>());
	}
}

// Until it is complete a file is written under a temporary name beside its
// final one, which keeps what it held before: a run that stops half-way
// leaves either the whole new file or the old one, never a part.
TEST_F(ExporterTest, FileTakesItsNameOnlyWhenComplete) {
	for (int32_t B_gz : {0, 1}) {
		X_settings.gzip(B_gz == 1);
		auto read = [&](const std::string& S) { return B_gz ? readGzip(S) : readRaw(S); };
		cExporter* X_old = createExporter("gene.res", false, false, 255);
		X_old->put("old table\n");
		delete X_old;

		cExporter* X_w = createExporter("gene.res", false, false, 255);
		X_w->put("CHR\tGENE\n1\tA\n");
		std::string S_temp = X_w->getTempPath();
		EXPECT_EQ(S_temp.rfind(path("gene.res.part."), 0), 0u) << S_temp;
		EXPECT_EQ(access(S_temp.c_str(), F_OK), 0);
		EXPECT_EQ(read(path("gene.res")), "old table\n") << "gz " << B_gz;
		EXPECT_EQ(unfinishedCount(), 1u);
		delete X_w;
		EXPECT_EQ(read(path("gene.res")), "CHR\tGENE\n1\tA\n") << "gz " << B_gz;
		EXPECT_NE(access(S_temp.c_str(), F_OK), 0);
		EXPECT_EQ(unfinishedCount(), 0u);
		EXPECT_EQ(folderEntries(S_dir, "res."), std::vector<std::string>{"res.gene.res"});
		unlink(path("gene.res").c_str());
	}
}

// "Always whole" after a power loss: the complete file is flushed to the
// disk before it takes its name, and its folder after the rename, so that a
// crash of the system leaves the old file or the new one, never an empty or
// short file under the name.
TEST_F(ExporterTest, CompleteFileReachesTheDiskBeforeItsNameAndItsFolderAfter) {
	const std::string S_folder = std::filesystem::canonical(S_dir).string();
	for (int32_t B_gz : {0, 1}) {
		SCOPED_TRACE(B_gz ? "gzip" : "plain");
		X_settings.gzip(B_gz == 1);
		cExporter* X_w = createExporter("gene.res", false, false, 255);
		X_w->put("CHR\tGENE\n");
		const std::string S_temp  = X_w->getTempPath();
		const std::string S_final = path("gene.res");
		Sa_diskCalls.clear();
		B_recordDiskCalls = true;
		delete X_w;
		B_recordDiskCalls = false;
		const std::vector<std::string> Sa_want = {
			"fsync " + std::filesystem::weakly_canonical(S_temp).string(), "rename " + S_temp + " " + S_final,
			"fsync " + S_folder};
		EXPECT_EQ(Sa_diskCalls, Sa_want);
		unlink(S_final.c_str());
	}
}

// A final name that is a symbolic link is replaced by the regular file: the
// file or the folder the link pointed to is never written.
TEST_F(ExporterTest, LinkUnderTheNameIsReplacedNotWrittenThrough) {
	const std::string S_target = S_dir + "/elsewhere.txt";
	{
		std::ofstream X_out(S_target);
		X_out << "kept\n";
	}
	const std::string S_folder = S_dir + "/elsewhere";
	ASSERT_EQ(mkdir(S_folder.c_str(), 0777), 0);
	for (const std::string& S_to : {S_target, S_folder}) {
		ASSERT_EQ(symlink(S_to.c_str(), path("gene.res").c_str()), 0) << S_to;
		cExporter* X_w = createExporter("gene.res", false, false, 0);
		X_w->put("table\n");
		delete X_w;
		EXPECT_EQ(readRaw(path("gene.res")), "table\n") << S_to;
		EXPECT_FALSE(std::filesystem::is_symlink(path("gene.res"))) << S_to;
		unlink(path("gene.res").c_str());
	}
	EXPECT_EQ(readRaw(S_target), "kept\n");
	EXPECT_TRUE(std::filesystem::is_empty(S_folder));
	rmdir(S_folder.c_str());
}

// A halt while a file is written removes the file; the files that were
// complete stay, and so does a file that held the name before.
TEST_F(ExporterTest, HaltRemovesTheFilesNotFinished) {
	for (int32_t B_gz : {0, 1}) {
		X_settings.gzip(B_gz == 1);
		cExporter* X_before = createExporter("eigen.vect", false, false, 255);
		X_before->put("earlier run\n");
		delete X_before;
		EXPECT_EXIT(
		    {
			    cExporter* X_done = createExporter("weight.lst", false, false, 255);
			    X_done->put("VARIANT\tWEIGHT\nrs1\t0.5\n");
			    delete X_done;
			    cExporter* X_res = createExporter("gene.res", false, false, 255);
			    cExporter* X_vec = createExporter("eigen.vect", false, false, 255);
			    X_res->put(std::string(100000, 'x').c_str());
			    X_vec->put("0.1\t0.2");
			    haltMsg("geneLoop", "stopped half-way");
		    },
		    ::testing::ExitedWithCode(1), "stopped half-way");
		std::vector<std::string> Sa_left = folderEntries(S_dir, "res.");
		EXPECT_EQ(Sa_left, (std::vector<std::string>{"res.eigen.vect", "res.weight.lst"})) << "gz " << B_gz;
		EXPECT_EQ(B_gz ? readGzip(path("eigen.vect")) : readRaw(path("eigen.vect")), "earlier run\n");
		for (const std::string& S_name : Sa_left) unlink((S_dir + "/" + S_name).c_str());
	}
}

// A folder under a result name is refused before any work, a name of the
// list with a part in angle brackets matching any text; folders of other
// names, and links to folders (which the writers replace), pass.
TEST_F(ExporterTest, FolderUnderAResultNameIsRefusedAtTheStart) {
	const std::vector<std::string> Sa_names = {"gene.res", "<GENE>.geno", "gs.EValue.<GENE>"};
	ASSERT_EQ(mkdir((S_dir + "/elsewhere").c_str(), 0777), 0);
	for (const char* S_ok : {"res", "res.parts", "res.gene.res.d", "res.geno", "other.gene.res"})
		ASSERT_EQ(mkdir((S_dir + "/" + S_ok).c_str(), 0777), 0) << S_ok;
	ASSERT_EQ(symlink((S_dir + "/elsewhere").c_str(), path("gene.res").c_str()), 0);
	checkResultNames(26, "such as gs.EValue.<gene>", Sa_names);
	unlink(path("gene.res").c_str());
	struct Case {
		const char *S_folder, *S_name;
	} Xa_case[] = {{"gene.res", "gene.res"}, {"GENE1.geno", "<GENE>.geno"}, {"gs.EValue.A.B", "gs.EValue.<GENE>"}};
	for (const Case& X : Xa_case) {
		ASSERT_EQ(mkdir(path(X.S_folder).c_str(), 0777), 0) << X.S_folder;
		EXPECT_EXIT(checkResultNames(26, "such as gs.EValue.<gene>", Sa_names), ::testing::ExitedWithCode(1),
		            "the folder \\[" + path(X.S_folder) + "\\] has the name of a result file \\(<out>\\." +
		                std::string(X.S_name) + "\\)")
		    << X.S_folder;
		rmdir(path(X.S_folder).c_str());
	}
}

// A file name near the longest that a folder takes still gets a temporary
// name there: its own name is shortened, not the final one.
TEST_F(ExporterTest, LongNameKeepsItsTemporaryNameValid) {
	std::string S_ext(255 - 4, 'g'); // "res." and the extension: 255 characters
	cExporter*  X_w = createExporter(S_ext.c_str(), false, false, 0);
	X_w->put("x\n");
	std::string S_temp = X_w->getTempPath();
	EXPECT_LE(S_temp.size() - S_dir.size() - 1, 255u);
	delete X_w;
	EXPECT_EQ(readRaw(path(S_ext.c_str())), "x\n");
}

}  // namespace TESSIR_TEST_FILE
