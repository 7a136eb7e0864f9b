#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "frame/option.h"
#include "frame/result.h"
#include "test_layer_settings.h"

namespace {

std::string readText(const std::string& S_path) {
	gzFile      H = gzopen(S_path.c_str(), "rb"); // reads plain files unchanged too
	std::string S_text;
	if (!H) return "<unreadable>";
	char Sa_buf[4096];
	int  N;
	while ((N = gzread(H, Sa_buf, sizeof(Sa_buf))) > 0) S_text.append(Sa_buf, N);
	gzclose(H);
	return S_text;
}

bool isGzip(const std::string& S_path) {
	std::ifstream X_in(S_path, std::ios::binary);
	int           C1 = X_in.get(), C2 = X_in.get();
	return C1 == 0x1f && C2 == 0x8b;
}

// The fields of a variant record that the variant columns read.
const double R_NAN = std::numeric_limits<double>::quiet_NaN();

} // namespace

class TableTest : public ::testing::Test {
protected:
	void SetUp() override {
		// The death tests rely on the state set up here (temporary folder, settings, options),
		// which a forked child inherits; no thread runs in these tests.
		::testing::FLAGS_gtest_death_test_style = "fast";
		char Sa_tmpl[] = "/tmp/tessir_table_XXXXXX";
		ASSERT_NE(mkdtemp(Sa_tmpl), nullptr);
		S_dir    = Sa_tmpl;
		S_prefix = S_dir + "/res";
		X_settings.outputPrefix(S_prefix);
		X_settings.gzip(false);
	}
	void TearDown() override {
		std::string S_cmd = "rm -rf '" + S_dir + "'";
		(void)!system(S_cmd.c_str());
	}
	std::string path(const char* S_ext) const { return S_prefix + "." + S_ext; }
	std::string read(const char* S_ext) const { return readText(path(S_ext)); }

	std::string         S_dir, S_prefix;
	cLayerSettingsScope X_settings;
};

TEST_F(TableTest, HeaderAndRecordInEveryConstructorForm) {
	const char*              Sa_arr[] = {"FID", "IID", "NMISS", "PROP"};
	std::vector<std::string> Sa_list  = {"FID", "IID", "NMISS", "PROP"};
	{
		cTableExporter X_t("a.lst", "ssir", nullptr, false, 4, "FID", "IID", "NMISS", "PROP");
		X_t.write(4, "F1", "I1", 3, 0.25);
	}
	{
		cTableExporter X_t("b.lst", Sa_arr, 4, "ssir", nullptr, false);
		X_t.write(4, "F1", "I1", 3, 0.25);
	}
	{
		cTableExporter X_t("c.lst", Sa_list, "ssir", nullptr, false);
		X_t.write(4, std::string("F1"), "I1", 3, 0.25);
	}
	for (const char* S_ext : {"a.lst", "b.lst", "c.lst"})
		EXPECT_EQ(read(S_ext), "FID\tIID\tNMISS\tPROP\nF1\tI1\t3\t0.25\n") << S_ext;
}

TEST_F(TableTest, MissingValuesPerType) {
	struct Case {
		const char* S_type;
		cTableValue X_val;
		const char* S_text;
	};
	const Case Xa_case[] = {
	    {"i", -1, "NA"},
	    {"i", -9, "-9"},
	    {"i", 12, "12"},
	    {"z", -1, "NA"},
	    {"z", 5, "5"},
	    {"z", 0, "0"},
	    {"r", R_NAN, "NA"},
	    {"r", -R_NAN, "NA"},
	    {"r", -9.0, "-9"},
	    {"r", 1234567.0, "1.23457e+06"},
	    {"r", 3, "3"}, // an integer given for a real column
	    {"u", 4294967295u, "4294967295"}, // never NA
	    {"u", -1, "4294967295"},
	    {"s", "text", "text"},
	    {"s", (const char*)nullptr, "NA"},
	};
	int N_case = 0;
	for (const auto& X_case : Xa_case) {
		std::string S_ext = "t" + std::to_string(N_case++);
		{
			cTableExporter X_t(S_ext.c_str(), X_case.S_type, nullptr, false, 1, "V");
			X_t.write(1, X_case.X_val);
		}
		EXPECT_EQ(read(S_ext.c_str()), std::string("V\n") + X_case.S_text + "\n")
		    << "type " << X_case.S_type << " case " << N_case - 1;
	}
}

TEST_F(TableTest, PutBuildsOneRecordAndNextEndsIt) {
	{
		cTableExporter X_t("put.lst", "sizr", nullptr, false, 4, "A", "B", "C", "D");
		X_t.put(2, "x", -1);
		X_t.put(2, 5, R_NAN);
		X_t.next();
		X_t.put(1, "y");
		X_t.put(3, 1, 2, 0.5);
		X_t.next();
	}
	EXPECT_EQ(read("put.lst"), "A\tB\tC\tD\nx\tNA\t5\tNA\ny\t1\t2\t0.5\n");
}

TEST_F(TableTest, VariantColumns) {
	{
		cTableExporter X_t("v", "rz", nullptr, true, 2, "PROP", "NMISS");
		EXPECT_EQ(X_t.getColumnCount(), 6u);
		X_t.writeVariant(TableVariant{"Un", "rs1", 1000, "<NA>"}, 0.5, 7);
		X_t.writeVariant(TableVariant{"2", "rs2", 7, "ACGT"}, 0.25, 0);
	}
	EXPECT_EQ(read("v"), "CHR\tVARIANT\tPOS\tALT\tPROP\tNMISS\nUn\trs1\t1000\t<NA>\t0.5\t7\n2\trs2\t7\tACGT\t0.25\t0\n");
}

TEST_F(TableTest, VariantColumnsWithMissingValues) {
	TableVariant X_vrt{"1", "rs9", 5, "C"};
	{
		cTableExporter X_t("vm", "rzis", nullptr, true, 4, "A", "B", "C", "D");
		X_t.writeVariant(X_vrt, R_NAN, -1, -1, (const char*)nullptr);
	}
	EXPECT_EQ(read("vm"), "CHR\tVARIANT\tPOS\tALT\tA\tB\tC\tD\n1\trs9\t5\tC\tNA\tNA\tNA\tNA\n");
}

TEST_F(TableTest, GzipUnderSameNameAndOutputLine) {
	for (int32_t B_gz : {0, 1}) {
		X_settings.gzip(B_gz == 1);
		for (const char* S_desc : {(const char*)nullptr, "Sample missingness"}) {
			testing::internal::CaptureStderr();
			{
				cTableExporter X_t("sample.miss.lst", "ssz", S_desc, false, 3, "FID", "IID", "NMISS");
				X_t.write(3, "F1", "I1", 2);
			}
			std::string S_err  = testing::internal::GetCapturedStderr();
			bool        B_line = S_err.find("Sample missingness is exported to [" + path("sample.miss.lst") + "]") !=
			              std::string::npos;
			EXPECT_EQ(B_line, S_desc != nullptr);
			EXPECT_EQ(isGzip(path("sample.miss.lst")), B_gz == 1);
			EXPECT_EQ(read("sample.miss.lst"), "FID\tIID\tNMISS\nF1\tI1\t2\n");
		}
	}
}

namespace {
struct FakeSample {
	std::string S_FID, S_IID;
};
struct FakeDataset {
	std::vector<FakeSample*> Xa_sample;
};
} // namespace

TEST_F(TableTest, SampleValues) {
	FakeSample  X_a{"F1", "I1"}, X_b{"F1", "I2"};
	FakeDataset X_io{{&X_a, &X_b}};
	double      Ra_val[] = {1.5, R_NAN};
	{
		cTableExporter X_t("sv", "ssr", nullptr, false, 3, "FID", "IID", "VAL");
		X_t.writeSampleValues(&X_io, Ra_val);
	}
	EXPECT_EQ(read("sv"), "FID\tIID\tVAL\nF1\tI1\t1.5\nF1\tI2\tNA\n");
}

// --- Misuse halts ---------------------------------------------------------------------

TEST_F(TableTest, MisuseHalts) {
	using ::testing::ExitedWithCode;
	auto table4 = [] { return new cTableExporter("m.lst", "ssir", nullptr, false, 4, "FID", "IID", "N", "P"); };
	EXPECT_EXIT(cTableExporter("m.lst", "ssir", nullptr, false, 3, "FID", "IID", "N"), ExitedWithCode(1),
	            "Header size\\[3\\] does not match with format size\\[4\\]");
	EXPECT_EXIT(table4()->write(3, "F", "I", 1), ExitedWithCode(1), "TableExporter # element error!");
	EXPECT_EXIT(table4()->write(4, "F", "I", 1), ExitedWithCode(1), "TableExporter # element error!");
	EXPECT_EXIT(
	    {
		    cTableExporter* X_t = table4();
		    X_t->put(3, "F", "I", 1);
		    X_t->next();
	    },
	    ExitedWithCode(1), "Invalid position");
	EXPECT_EXIT(
	    {
		    cTableExporter* X_t = table4();
		    X_t->put(4, "F", "I", 1, 0.5);
		    X_t->put(1, "F");
	    },
	    ExitedWithCode(1), "Misaligned internal position");
	// A value that does not suit its column is refused rather than misread.
	EXPECT_EXIT(table4()->write(4, "F", "I", 0.5, 0.5), ExitedWithCode(1), "column \\[N\\] of type \\[i\\]");
	EXPECT_EXIT(table4()->write(4, "F", 3, 1, 0.5), ExitedWithCode(1), "column \\[IID\\] of type \\[s\\]");
	EXPECT_EXIT(
	    {
		    cTableExporter X_t("m.lst", "q", nullptr, false, 1, "Q");
		    X_t.write(1, 1);
	    },
	    ExitedWithCode(1), "TableExporter format error!");
	TableVariant X_vrt{"1", "rs1", 1, "A"};
	EXPECT_EXIT(table4()->writeVariant(X_vrt, "F", "I", 1, 0.5), ExitedWithCode(1), "TableExporter # element error!");
	EXPECT_EXIT(
	    {
		    cTableExporter X_t("m.lst", "r", nullptr, true, 1, "P");
		    X_t.writeVariant(X_vrt, 0.5, 1);
	    },
	    ExitedWithCode(1), "TableExporter # element error!");
}
