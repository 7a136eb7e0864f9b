#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "frame/exporter.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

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
		// which a forked child inherits; no thread runs in these tests.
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
	cExporter* X_w = createExporter("ok", false, false, 0);
	EXPECT_EXIT(X_w->open("../nofolder/x"), ::testing::ExitedWithCode(1), "Can't open export file");
	delete X_w;
}

// A result file on a full disk: its writer halts instead of leaving a short file unnoticed.
TEST_F(ExporterTest, FullDiskHaltsNamingTheFile) {
	struct Case {
		int         N_mode;
		size_t      N_bytes; // written before closing
		const char* S_where;
	};
	// Small writes stay buffered and fail at the close; large ones fail at once.
	const Case Xa_case[] = {
	    {0, 10, "~cPlainExporter"}, {0, 1 << 20, "put"}, {1, 10, "~cGzipExporter"}, {1, 1 << 22, "put"}};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_where);
		std::string S_path = path("full.res");
		unlink(S_path.c_str());
		ASSERT_EQ(symlink("/dev/full", S_path.c_str()), 0);
		// Letters that do not compress away, so that large gzip writes reach the disk at once.
		std::string S_data(X_case.N_bytes, 'a');
		for (size_t i = 0; i < S_data.size(); i++) S_data[i] = (char)('a' + (i * 2654435761u >> 13) % 26);
		EXPECT_EXIT(
		    {
			    cExporter* X_w = createExporter("full.res", false, false, X_case.N_mode);
			    X_w->put(S_data.c_str());
			    delete X_w;
			    exit(0);
		    },
		    ::testing::ExitedWithCode(1),
		    std::string("HALTED in \\[") + X_case.S_where + "\\](.|\n)*Failed to write export file \\[" + S_path + "\\]");
	}
}

}  // namespace TESSIR_TEST_FILE
