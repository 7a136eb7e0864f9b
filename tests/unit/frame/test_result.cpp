/*
 * Writes small tables through cTableExporter into a temporary folder, then reads the files back
 * and compares them with the expected text. TableTest supplies the folder, the file prefix and the
 * read-back helpers, and each exporter lives in an inner scope so that its file is finished before
 * it is read. TableStyleTest adds fixed sets of records that are written as tab, JSON, XML and
 * CSV, with Python and xmllint as independent readers of the last three where they are installed.
 * Misuse is run inside EXPECT_EXIT, where a forked child has to end with code 1 and a given
 * message, so the test process itself goes on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include <zlib.h>

#include "frame/option.h"
#include "frame/result.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

// Returns the whole content of a file, compressed or not. gzread gives 0 at the end and a negative
// number on an error, and both end the loop, so a damaged file yields what was read up to that
// point.
std::string readText(const std::string& S_path) {
	gzFile      H = gzopen(S_path.c_str(), "rb"); // reads plain files unchanged too
	std::string S_text;
	// A file that cannot be opened gives a marker and not an empty text, so a failed comparison
	// tells a missing file from an empty one.
	if (!H) return "<unreadable>";
	char Sa_buf[4096];
	int  N;
	while ((N = gzread(H, Sa_buf, sizeof(Sa_buf))) > 0) S_text.append(Sa_buf, N);
	gzclose(H);
	return S_text;
}

// Looks at the raw bytes because readText hides whether a file is compressed: 0x1f 0x8b open every
// gzip file. The bytes are kept as int, since 0x8b in a signed char would be negative and never
// equal the constant. For a missing or empty file get() returns EOF, so the answer is false.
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
		// The order matters: the prefix is built from the folder, and the settings must hold the
		// prefix before a test makes its first exporter. The exporters are given an extension
		// alone, so "a.lst" becomes <folder>/res.a.lst, the name that path() builds too.
		S_dir    = makeTestFolder("tessir_table");
		ASSERT_FALSE(S_dir.empty());
		S_prefix = S_dir + "/res";
		X_settings.outputPrefix(S_prefix);
		X_settings.gzip(false);
	}
	void TearDown() override {
		// Runs even when SetUp or the test body has failed, so results and helper files go
		// together with the folder. The single quotes keep a path with blanks one argument; the
		// path itself must hold no single quote.
		std::string S_cmd = "rm -rf '" + S_dir + "'";
		(void)!system(S_cmd.c_str());
	}
	std::string path(const char* S_ext) const { return S_prefix + "." + S_ext; }
	std::string read(const char* S_ext) const { return readText(path(S_ext)); }

	std::string         S_dir, S_prefix;
	cLayerSettingsScope X_settings;
};

// The column names may come as trailing arguments, as an array with its length, or as a vector
// that knows its own length; the three files must be identical. The format has one letter a
// column, here s, s, i, r, and the first argument of write is the number of values that follow it.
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

// What counts as missing depends on the column type, not on the value alone: -1 is NA under i and
// z, NaN of either sign is NA under r, a null pointer is NA under s, and u has no missing value.
// -9 is an ordinary number.
TEST_F(TableTest, MissingValuesPerType) {
	struct Case {
		const char* S_type;
		cTableValue X_val;
		const char* S_text;
	};
	// Two values change on the way. 1234567.0 is cut to six significant digits and becomes
	// 1.23457e+06, and -1 in a u column wraps to 2^32 - 1 = 4294967295.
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
		// Each case gets a file of its own, t0, t1 and so on. The counter has already moved on by
		// the time of the comparison, hence N_case - 1 in the failure message.
		std::string S_ext = "t" + std::to_string(N_case++);
		{
			cTableExporter X_t(S_ext.c_str(), X_case.S_type, nullptr, false, 1, "V");
			X_t.write(1, X_case.X_val);
		}
		EXPECT_EQ(read(S_ext.c_str()), std::string("V\n") + X_case.S_text + "\n")
		    << "type " << X_case.S_type << " case " << N_case - 1;
	}
}

// The count given to put covers that call alone, while the column position carries over from call
// to call. With the format "sizr", put(2, "x", -1) fills A and B and put(2, 5, R_NAN) goes on with
// C and D. The split between calls may differ from record to record, as 2+2 and 1+3 show, but all
// four columns must be filled before next.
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
		// The true flag puts CHR, VARIANT, POS and ALT before the named columns, so 4 + 2 gives 6.
		// The format string and the header count describe the named columns alone, and
		// writeVariant takes no count.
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

// The gzip setting changes the content of the file but not its name, so all four rounds write the
// same path and each replaces the file of the round before. The description decides about the
// console line: a null one must print nothing.
TEST_F(TableTest, GzipUnderSameNameAndOutputLine) {
	for (int32_t B_gz : {0, 1}) {
		X_settings.gzip(B_gz == 1);
		for (const char* S_desc : {(const char*)nullptr, "Sample missingness"}) {
			// The capture spans the whole life of the exporter, so the line is caught whether it
			// is printed when the table is opened or when it is closed.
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
// Has just what this test needs for writeSampleValues: the samples in record order, each with its
// two identifiers. The pointers are not owned; they refer to locals of the test.
struct FakeDataset {
	std::vector<FakeSample*> Xa_sample;
};
} // namespace

// Values are matched to samples by index, so the array needs an entry for each sample: Ra_val[0] =
// 1.5 goes to I1, and the NaN at index 1 is written as NA for I2.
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
	// Called within the EXPECT_EXIT statements, so the table is made in the child and not in the
	// test process. It is not deleted, because the child is expected to halt first. The columns
	// are of types s, s, i and r.
	auto table4 = [] { return new cTableExporter("m.lst", "ssir", nullptr, false, 4, "FID", "IID", "N", "P"); };
	EXPECT_EXIT(cTableExporter("m.lst", "ssir", nullptr, false, 3, "FID", "IID", "N"), ExitedWithCode(1),
	            "Header size\\[3\\] does not match with format size\\[4\\]");
	// The count is checked against two things: here 3 values agree with the count but not with the
	// four columns; in the next check the count of 4 suits the table but only 3 values follow.
	EXPECT_EXIT(table4()->write(3, "F", "I", 1), ExitedWithCode(1), "TableExporter # element error!");
	EXPECT_EXIT(table4()->write(4, "F", "I", 1), ExitedWithCode(1), "TableExporter # element error!");
	EXPECT_EXIT(
	    {
		    cTableExporter* X_t = table4();
		    X_t->put(3, "F", "I", 1);
		    X_t->next();
	    },
	    ExitedWithCode(1), "Invalid position");
	// The record is already full after four values. Without a next in between, a fifth value has
	// no column to go to and must halt, not start a new record silently.
	EXPECT_EXIT(
	    {
		    cTableExporter* X_t = table4();
		    X_t->put(4, "F", "I", 1, 0.5);
		    X_t->put(1, "F");
	    },
	    ExitedWithCode(1), "Misaligned internal position");
	// A value that does not suit its column is refused rather than misread.
	EXPECT_EXIT(table4()->write(4, "F", "I", 0.5, 0.5), ExitedWithCode(1), "column \\[N\\] of type \\[i\\]");
	// An integer is refused in a text column, whereas an integer in a real column is accepted, as
	// the "r", 3 case of MissingValuesPerType shows.
	EXPECT_EXIT(table4()->write(4, "F", 3, 1, 0.5), ExitedWithCode(1), "column \\[IID\\] of type \\[s\\]");
	EXPECT_EXIT(
	    {
		    cTableExporter X_t("m.lst", "q", nullptr, false, 1, "Q");
		    X_t.write(1, 1);
	    },
	    ExitedWithCode(1), "TableExporter format error!");
	TableVariant X_vrt{"1", "rs1", 1, "A"};
	// The four values suit the table, but it was made without the variant columns, so writeVariant
	// must refuse it.
	EXPECT_EXIT(table4()->writeVariant(X_vrt, "F", "I", 1, 0.5), ExitedWithCode(1), "TableExporter # element error!");
	EXPECT_EXIT(
	    {
		    cTableExporter X_t("m.lst", "r", nullptr, true, 1, "P");
		    X_t.writeVariant(X_vrt, 0.5, 1);
	    },
	    ExitedWithCode(1), "TableExporter # element error!");
}

// --- Styles ------------------------------------------------------------------------

namespace {

// Asks the shell, which exits with 0 when it finds the command; the output is discarded because
// the exit status is the answer.
bool haveTool(const char* S_tool) {
	return system((std::string("command -v ") + S_tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The system's Python (the one scripts/deps.sh installs) when there is one:
// it starts at once, where a version manager's wrapper takes seconds.
std::string pythonCommand() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

const double R_INF = std::numeric_limits<double>::infinity();

// Reads a result file with Python (json or csv) and compares what it read
// with the JSON text S_expected; "ok" or what Python read.
const char* S_PY_JSON = "import json, sys\n"
                        "got = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                        "want = json.load(open(sys.argv[2], encoding='utf-8'))\n"
                        "print('ok' if got == want else 'read %r' % (got,))\n";
// csv.reader returns each field as text, so the expected JSON must write numbers as strings, "3"
// and not 3. Opening with newline='' leaves the line ends to the csv module.
const char* S_PY_CSV  = "import csv, json, sys\n"
                        "got = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                        "want = json.load(open(sys.argv[2], encoding='utf-8'))\n"
                        "print('ok' if got == want else 'read %r' % (got,))\n";

} // namespace

// Adds the shared tables and the outside readers. The helper files check.py, expected.json,
// python.out and xpath.out lie in the test folder without the "res." prefix, so they cannot
// collide with a result file.
class TableStyleTest : public TableTest {
protected:
	void writeFile(const std::string& S_path, const std::string& S_text) const {
		std::ofstream X_out(S_path, std::ios::binary);
		X_out << S_text;
	}
	// Python's reading of the result file S_ext against S_expected.
	std::string pythonReads(const char* S_code, const char* S_ext, const std::string& S_expected) const {
		writeFile(S_dir + "/check.py", S_code);
		writeFile(S_dir + "/expected.json", S_expected);
		// Standard error goes into the same file as the answer. If Python fails, its traceback
		// becomes the returned text and shows up in the failed comparison with "ok", which is why
		// the exit status can be ignored.
		std::string S_cmd = pythonCommand() + " '" + S_dir + "/check.py' '" + path(S_ext) + "' '" + S_dir + "/expected.json' > '" +
		                    S_dir + "/python.out' 2>&1";
		(void)!system(S_cmd.c_str());
		std::string S_out = readText(S_dir + "/python.out");
		while (!S_out.empty() && S_out.back() == '\n') S_out.pop_back();
		return S_out;
	}
	// xmllint's verdict on the file: 0 when well-formed.
	int xmlCheck(const char* S_ext) const {
		// This is the raw status from system(), so compare it with 0 and nothing else. It is also
		// nonzero when xmllint is not installed; callers check haveTool first.
		return system(("xmllint --noout '" + path(S_ext) + "' 2>/dev/null").c_str());
	}
	// The expression is placed between single quotes for the shell, so it must use none itself. An
	// error message of xmllint is returned as the text and makes the comparison fail visibly.
	std::string xpath(const char* S_ext, const std::string& S_expr) const {
		std::string S_cmd = "xmllint --xpath '" + S_expr + "' '" + path(S_ext) + "' > '" + S_dir + "/xpath.out' 2>&1";
		(void)!system(S_cmd.c_str());
		std::string S_out = readText(S_dir + "/xpath.out");
		if (!S_out.empty() && S_out.back() == '\n') S_out.pop_back();
		return S_out;
	}

	// Four records of every column type: three by write, one by put and next.
	void typedTable(eTableStyle N_style, const char* S_ext) {
		cTableExporter X_t(TableFormat{N_style, false}, S_ext, "siruzs", nullptr, false, 6, "ID", "N", "O(HET)", "U",
		                   "NMISS", "NOTE");
		// The first record carries the characters that have a meaning in some style: & < > for
		// XML, the double quote for JSON and CSV, the comma for CSV. The column name O(HET)
		// likewise cannot be an XML element name.
		X_t.write(6, "A&B <x>", 3, 0.25, 7u, 5, "say \"hi\", ok");
		X_t.write(6, "p2", -1, R_NAN, 0u, -1, "tab\there");
		// Values that look missing or extreme but must be kept: -9, infinity, the largest 32-bit
		// unsigned number, zero and an empty text.
		X_t.write(6, "p3", -9, R_INF, 4294967295u, 0, "");
		X_t.put(2, "p4", 1);
		X_t.put(4, 1.5, 2u, 3, "x");
		X_t.next();
	}
	// Variants with an allele, without one, with an allele text and with a
	// missing allele text.
	void variantTable(eTableStyle N_style, bool B_annot, const char* S_ext) {
		cTableExporter X_t(TableFormat{N_style, B_annot}, S_ext, "rz", nullptr, true, 2, "PROP", "NMISS");
		EXPECT_EQ(X_t.getColumnCount(), B_annot ? 7u : 6u);
		X_t.writeVariant(TableVariant{"1", "rs1", 1000, "A", TABLE_ALLELE_GIVEN, "GENE1"}, 0.5, 7);
		// NOCHAR changes how ALT is written in two styles: null in JSON and NA in XML. Tab and CSV
		// keep the text <NA>.
		X_t.writeVariant(TableVariant{"Un", "rs2", 7, "<NA>", TABLE_ALLELE_NOCHAR, "G2"}, R_NAN, -1);
		X_t.writeVariant(TableVariant{"2", "rs3", 9, "ACGT", TABLE_ALLELE_GIVEN, "G&3"}, 0.25, 0);
		// NOTEXT differs from NOCHAR although the text is the same: JSON writes the string <NA>
		// without the ANNOT column and null with it, and XML keeps <NA>. The empty annotation
		// checks that the column is still written.
		X_t.writeVariant(TableVariant{"2", "rs4", 10, "<NA>", TABLE_ALLELE_NOTEXT, ""}, 1.0, 2);
	}
};

TEST_F(TableStyleTest, TabStyleAsBefore) {
	typedTable(TABLE_TAB, "typed");
	// Texts are written unchanged in this style: quotes are not escaped, and the tab inside the
	// NOTE of p2 stands in the line as it is.
	EXPECT_EQ(read("typed"), "ID\tN\tO(HET)\tU\tNMISS\tNOTE\n"
	                         "A&B <x>\t3\t0.25\t7\t5\tsay \"hi\", ok\n"
	                         "p2\tNA\tNA\t0\tNA\ttab\there\n"
	                         "p3\t-9\tinf\t4294967295\t0\t\n"
	                         "p4\t1\t1.5\t2\t3\tx\n");
	variantTable(TABLE_TAB, false, "vrt");
	EXPECT_EQ(read("vrt"), "CHR\tVARIANT\tPOS\tALT\tPROP\tNMISS\n"
	                       "1\trs1\t1000\tA\t0.5\t7\n"
	                       "Un\trs2\t7\t<NA>\tNA\tNA\n"
	                       "2\trs3\t9\tACGT\t0.25\t0\n"
	                       "2\trs4\t10\t<NA>\t1\t2\n");
	variantTable(TABLE_TAB, true, "vrta");
	EXPECT_EQ(read("vrta"), "CHR\tVARIANT\tPOS\tALT\tANNOT\tPROP\tNMISS\n"
	                        "1\trs1\t1000\tA\tGENE1\t0.5\t7\n"
	                        "Un\trs2\t7\t<NA>\tG2\tNA\tNA\n"
	                        "2\trs3\t9\tACGT\tG&3\t0.25\t0\n"
	                        "2\trs4\t10\t<NA>\t\t1\t2\n");
}

TEST_F(TableStyleTest, JsonLoadsIntoTheRecords) {
	if (!haveTool("python3")) GTEST_SKIP() << "python3 is not installed";
	typedTable(TABLE_JSON, "typed.json");
	// Python compares values, not spelling, so escapes and number formats may differ as long as
	// they read alike. 1e999 overflows a double and is read as infinity, which is what the O(HET)
	// of p3 must become; NaN and the missing integers must become null.
	EXPECT_EQ(pythonReads(S_PY_JSON, "typed.json",
	                      "[{\"ID\": \"A&B <x>\", \"N\": 3, \"O(HET)\": 0.25, \"U\": 7, \"NMISS\": 5,"
	                      "  \"NOTE\": \"say \\\"hi\\\", ok\"},"
	                      " {\"ID\": \"p2\", \"N\": null, \"O(HET)\": null, \"U\": 0, \"NMISS\": null,"
	                      "  \"NOTE\": \"tab\\there\"},"
	                      " {\"ID\": \"p3\", \"N\": -9, \"O(HET)\": 1e999, \"U\": 4294967295, \"NMISS\": 0,"
	                      "  \"NOTE\": \"\"},"
	                      " {\"ID\": \"p4\", \"N\": 1, \"O(HET)\": 1.5, \"U\": 2, \"NMISS\": 3, \"NOTE\": \"x\"}]"),
	          "ok");
	// The layout: one member a line, commas only between members and records.
	std::string S_json = read("typed.json");
	// Thirty characters reach exactly to the indentation of the second member: the two opening
	// lines take 6, the ID line with its line end 20, and the next four blanks complete the 30.
	EXPECT_EQ(S_json.substr(0, 30), "[\n  {\n    \"ID\":\"A&B <x>\",\n    ");
	EXPECT_NE(S_json.find("    \"N\":3,\n    \"O(HET)\":0.25,\n"), std::string::npos);
	// The null NMISS of p2 is led by a tab, unlike the four blanks before the N and O(HET) values
	// checked above. Parsing alone would not notice a change here, since JSON ignores such blanks.
	EXPECT_NE(S_json.find("\t\"NMISS\":null,\n"), std::string::npos);
	EXPECT_NE(S_json.find("    \"NOTE\":\"x\"\n  }\n]\n"), std::string::npos);
	EXPECT_NE(S_json.find("  },\n  {\n"), std::string::npos);

	for (bool B_annot : {false, true}) {
		const char* S_ext = B_annot ? "vrta.json" : "vrt.json";
		variantTable(TABLE_JSON, B_annot, S_ext);
		// Without ANNOT these stay empty, so one expected text serves both forms of the table.
		std::string S_annot[4];
		if (B_annot) S_annot[0] = "\"ANNOT\": \"GENE1\", ", S_annot[1] = "\"ANNOT\": \"G2\", ",
		             S_annot[2] = "\"ANNOT\": \"G&3\", ", S_annot[3] = "\"ANNOT\": \"\", ";
		// Beside ANNOT a missing allele text is null, else the text <NA>.
		std::string S_alt4 = B_annot ? "null" : "\"<NA>\"";
		EXPECT_EQ(pythonReads(S_PY_JSON, S_ext,
		                      "[{\"CHR\": \"1\", \"VARIANT\": \"rs1\", \"POS\": 1000, \"ALT\": \"A\", " + S_annot[0] +
		                          "\"PROP\": 0.5, \"NMISS\": 7},"
		                          " {\"CHR\": \"Un\", \"VARIANT\": \"rs2\", \"POS\": 7, \"ALT\": null, " +
		                          S_annot[1] +
		                          "\"PROP\": null, \"NMISS\": null},"
		                          " {\"CHR\": \"2\", \"VARIANT\": \"rs3\", \"POS\": 9, \"ALT\": \"ACGT\", " +
		                          S_annot[2] +
		                          "\"PROP\": 0.25, \"NMISS\": 0},"
		                          " {\"CHR\": \"2\", \"VARIANT\": \"rs4\", \"POS\": 10, \"ALT\": " + S_alt4 + ", " +
		                          S_annot[3] + "\"PROP\": 1, \"NMISS\": 2}]"),
		          "ok")
		    << S_ext;
	}
	{ cTableExporter X_t(TableFormat{TABLE_JSON, false}, "empty.json", "r", nullptr, false, 1, "P"); }
	// A table that gets no record must still be a complete, valid array.
	EXPECT_EQ(read("empty.json"), "[\n]\n");
	EXPECT_EQ(pythonReads(S_PY_JSON, "empty.json", "[]"), "ok");
}

TEST_F(TableStyleTest, XmlIsWellFormed) {
	typedTable(TABLE_XML, "typed.xml");
	// Each parenthesis of O(HET) becomes an underscore, giving O_HET_. Missing values are empty
	// elements, so the missing N of p2 and the empty NOTE of p3 have the same form. Double quotes
	// need no escape in element content and stay.
	EXPECT_EQ(read("typed.xml"), "<?xml version=\"1.0\"?>\n<tessirResult>\n"
	                             "  <tessirRecord>\n    <ID>A&amp;B &lt;x&gt;</ID>\n    <N>3</N>\n"
	                             "    <O_HET_>0.25</O_HET_>\n    <U>7</U>\n    <NMISS>5</NMISS>\n"
	                             "    <NOTE>say \"hi\", ok</NOTE>\n  </tessirRecord>\n"
	                             "  <tessirRecord>\n    <ID>p2</ID>\n    <N></N>\n    <O_HET_></O_HET_>\n"
	                             "    <U>0</U>\n    <NMISS></NMISS>\n    <NOTE>tab\there</NOTE>\n  </tessirRecord>\n"
	                             "  <tessirRecord>\n    <ID>p3</ID>\n    <N>-9</N>\n    <O_HET_>inf</O_HET_>\n"
	                             "    <U>4294967295</U>\n    <NMISS>0</NMISS>\n    <NOTE></NOTE>\n  </tessirRecord>\n"
	                             "  <tessirRecord>\n    <ID>p4</ID>\n    <N>1</N>\n    <O_HET_>1.5</O_HET_>\n"
	                             "    <U>2</U>\n    <NMISS>3</NMISS>\n    <NOTE>x</NOTE>\n  </tessirRecord>\n"
	                             "</tessirResult>\n");
	for (bool B_annot : {false, true}) variantTable(TABLE_XML, B_annot, B_annot ? "vrta.xml" : "vrt.xml");
	{ cTableExporter X_t(TableFormat{TABLE_XML, false}, "empty.xml", "r", nullptr, false, 1, "1st P"); }
	// The column name "1st P" would not be a legal element name, but element names are written
	// with the records, so none reaches this file.
	EXPECT_EQ(read("empty.xml"), "<?xml version=\"1.0\"?>\n<tessirResult>\n</tessirResult>\n");

	// Stands after the text comparisons, so those run even where the tool is not installed.
	if (!haveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
	for (const char* S_ext : {"typed.xml", "vrt.xml", "vrta.xml", "empty.xml"}) EXPECT_EQ(xmlCheck(S_ext), 0) << S_ext;
	EXPECT_EQ(xpath("typed.xml", "string(/tessirResult/tessirRecord[1]/ID)"), "A&B <x>");
	EXPECT_EQ(xpath("typed.xml", "count(/tessirResult/tessirRecord)"), "4");
	EXPECT_EQ(xpath("vrt.xml", "string(/tessirResult/tessirRecord[1]/ALT)"), "A");
	EXPECT_EQ(xpath("vrt.xml", "string(/tessirResult/tessirRecord[2]/ALT)"), "NA");
	EXPECT_EQ(xpath("vrt.xml", "string(/tessirResult/tessirRecord[3]/ALT)"), "ACGT");
	// The file holds this text escaped; xmllint gives it back decoded. Compare the second record,
	// where the same source text comes out as NA.
	EXPECT_EQ(xpath("vrt.xml", "string(/tessirResult/tessirRecord[4]/ALT)"), "<NA>");
	EXPECT_EQ(xpath("vrt.xml", "count(//ANNOT)"), "0");
	EXPECT_EQ(xpath("vrta.xml", "string(/tessirResult/tessirRecord[3]/ANNOT)"), "G&3");
	EXPECT_EQ(xpath("vrta.xml", "string(/tessirResult/tessirRecord[2]/PROP)"), "");
	EXPECT_EQ(xpath("vrta.xml", "string(/tessirResult/tessirRecord[1]/POS)"), "1000");
	// What xmllint refuses: the unescaped text and the bracketed name.
	writeFile(path("bad.xml"), "<?xml version=\"1.0\"?>\n<r><O(HET)>A&B <x></O(HET)></r>\n");
	EXPECT_NE(xmlCheck("bad.xml"), 0);
}

TEST_F(TableStyleTest, CsvReadsBack) {
	typedTable(TABLE_CSV, "typed.csv");
	// Names and texts are quoted, with inner quotes doubled, and numbers are bare. Missing values
	// differ by type: a missing integer is a bare NA, a missing real is a quoted "NA".
	EXPECT_EQ(read("typed.csv"), "\"ID\",\"N\",\"O(HET)\",\"U\",\"NMISS\",\"NOTE\"\n"
	                             "\"A&B <x>\",3,0.25,7,5,\"say \"\"hi\"\", ok\"\n"
	                             "\"p2\",NA,\"NA\",0,NA,\"tab\there\"\n"
	                             "\"p3\",-9,inf,4294967295,0,\"\"\n"
	                             "\"p4\",1,1.5,2,3,\"x\"\n");
	for (bool B_annot : {false, true}) variantTable(TABLE_CSV, B_annot, B_annot ? "vrta.csv" : "vrt.csv");
	EXPECT_EQ(read("vrt.csv"), "\"CHR\",\"VARIANT\",\"POS\",\"ALT\",\"PROP\",\"NMISS\"\n"
	                           "\"1\",\"rs1\",1000,\"A\",0.5,7\n"
	                           "\"Un\",\"rs2\",7,\"<NA>\",\"NA\",NA\n"
	                           "\"2\",\"rs3\",9,\"ACGT\",0.25,0\n"
	                           "\"2\",\"rs4\",10,\"<NA>\",1,2\n");

	if (!haveTool("python3")) GTEST_SKIP() << "python3 is not installed";
	// The reader strips the quotes, so both forms of NA read back alike; the difference between
	// them is held by the text comparison above.
	EXPECT_EQ(pythonReads(S_PY_CSV, "typed.csv",
	                      "[[\"ID\", \"N\", \"O(HET)\", \"U\", \"NMISS\", \"NOTE\"],"
	                      " [\"A&B <x>\", \"3\", \"0.25\", \"7\", \"5\", \"say \\\"hi\\\", ok\"],"
	                      " [\"p2\", \"NA\", \"NA\", \"0\", \"NA\", \"tab\\there\"],"
	                      " [\"p3\", \"-9\", \"inf\", \"4294967295\", \"0\", \"\"],"
	                      " [\"p4\", \"1\", \"1.5\", \"2\", \"3\", \"x\"]]"),
	          "ok");
	EXPECT_EQ(pythonReads(S_PY_CSV, "vrta.csv",
	                      "[[\"CHR\", \"VARIANT\", \"POS\", \"ALT\", \"ANNOT\", \"PROP\", \"NMISS\"],"
	                      " [\"1\", \"rs1\", \"1000\", \"A\", \"GENE1\", \"0.5\", \"7\"],"
	                      " [\"Un\", \"rs2\", \"7\", \"<NA>\", \"G2\", \"NA\", \"NA\"],"
	                      " [\"2\", \"rs3\", \"9\", \"ACGT\", \"G&3\", \"0.25\", \"0\"],"
	                      " [\"2\", \"rs4\", \"10\", \"<NA>\", \"\", \"1\", \"2\"]]"),
	          "ok");
}

TEST_F(TableStyleTest, MisuseHaltsInEveryStyle) {
	using ::testing::ExitedWithCode;
	// Repeats the unknown type letter and the incomplete record for the other styles, so that a
	// style with its own way of writing cannot skip these checks.
	for (eTableStyle N_style : {TABLE_XML, TABLE_JSON, TABLE_CSV}) {
		EXPECT_EXIT(
		    {
			    cTableExporter X_t(TableFormat{N_style, false}, "m.lst", "q", nullptr, false, 1, "Q");
			    X_t.write(1, 1);
		    },
		    ExitedWithCode(1), "TableExporter format error!");
		EXPECT_EXIT(
		    {
			    cTableExporter X_t(TableFormat{N_style, false}, "m.lst", "ir", nullptr, false, 2, "A", "B");
			    X_t.put(1, 1);
			    X_t.next();
		    },
		    ExitedWithCode(1), "Invalid position");
	}
	// A number outside the four styles used here. It must halt both for a plain table and for one
	// with variant columns, hence the two checks that follow.
	const eTableStyle N_bad = (eTableStyle)7;
	EXPECT_EXIT(
	    {
		    cTableExporter X_t(TableFormat{N_bad, false}, "m.lst", "i", nullptr, false, 1, "A");
		    X_t.write(1, 1);
	    },
	    ExitedWithCode(1), "TableExporter exportType error!");
	EXPECT_EXIT(
	    {
		    cTableExporter X_t(TableFormat{N_bad, false}, "m.lst", "i", nullptr, true, 1, "A");
		    X_t.writeVariant(TableVariant{"1", "rs1", 1, "A"}, 1);
	    },
	    ExitedWithCode(1), "TableExporter exportType error!");
	// With ANNOT the variant columns are five.
	EXPECT_EXIT(
	    {
		    cTableExporter X_t(TableFormat{TABLE_TAB, true}, "m.lst", "i", nullptr, true, 1, "A");
		    X_t.writeVariant(TableVariant{"1", "rs1", 1, "A"}, "GENE", 1);
	    },
	    ExitedWithCode(1), "TableExporter # element error!");
}

}  // namespace TESSIR_TEST_FILE
