/*
 * Checks the loaders that turn text into lists: comma and whitespace splitting, integer and real
 * arrays, name=value maps, and marker names read from a file or a comma list. Most tests are
 * tables of input and expected result, run in a loop where SCOPED_TRACE names the failing row. The
 * split and number loaders report through a count and a returned array, which the caller releases.
 * The marker loaders fill a caller's container and return whether they got names. Inputs that end
 * the program are run under EXPECT_EXIT, which forks a child so that the test program itself
 * survives.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "test_temp_folder.h"
#include "frame/text.h"
#include "utils/lists.h"

namespace TESSIR_TEST_FILE {

namespace {

using StrList = std::vector<std::string>;

// Copies the C strings, so the result stays valid after freeStringValues. A count of zero or below
// gives an empty list without touching the array.
StrList toList(char** Sa, int N) {
	StrList ret;
	for (int i = 0; i < N; i++) ret.push_back(Sa[i]);
	return ret;
}

// True for an address that is a multiple of 16: the low four bits, masked by 15, must all be zero.
bool isAligned(const void* P) { return ((uintptr_t)P & 15) == 0; }

// Adds nothing to the base but a suite name of its own. In its tests write() is the fixture's
// member, which hides the POSIX write() that unistd.h declares.
class ListFiles : public TempFolderTest {};

} // namespace

// ---------------------------------------------------------------------------
// Comma and whitespace lists

TEST(Lists, LoadStringValues) {
	// N commas give N + 1 pieces, so "," yields two empty ones, and blanks around a piece are
	// kept.
	struct Case {
		const char* text;
		StrList     pieces;
	} cases[] = {
		{"a,,b", {"a", "", "b"}}, {",a", {"", "a"}},         {"a", {"a"}},
		{"a,", {"a", ""}},        {" a , b", {" a ", " b"}}, {",", {"", ""}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		// Starting from -5 shows that the call really sets the count; a count left alone would
		// fail the comparison.
		int    n  = -5;
		char** Sa = loadStringValues(c.text, n);
		ASSERT_NE(Sa, nullptr);
		EXPECT_EQ(toList(Sa, n), c.pieces);
		freeStringValues(Sa, n);
	}
	// The cast gives both elements the type const char*, without which the loop's list has no
	// common type to deduce.
	for (const char* empty : {(const char*)nullptr, ""}) {
		int n = -5;
		EXPECT_EQ(loadStringValues(empty, n), nullptr);
		EXPECT_EQ(n, 0);
	}
}

TEST(Lists, LoadStringValuesByWS) {
	// A run of blanks separates once, and a newline ends the reading: "a b\nc" yields a and b
	// only. Text of blanks alone still gives one empty token, unlike "", which gives a null array
	// and count 0.
	struct Case {
		const char* text;
		StrList     tokens;
	} cases[] = {
		{"   ", {""}}, {"x\ty", {"x", "y"}}, {"a b\nc", {"a", "b"}}, {" p  q r ", {"p", "q", "r"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		int    n  = -5;
		char** Sa = loadStringValuesByWS(c.text, n);
		ASSERT_NE(Sa, nullptr);
		EXPECT_EQ(toList(Sa, n), c.tokens);
		freeStringValues(Sa, n);
	}
	int n = -5;
	EXPECT_EQ(loadStringValuesByWS(nullptr, n), nullptr);
	EXPECT_EQ(n, 0);
	EXPECT_EQ(loadStringValuesByWS("", n), nullptr);
	EXPECT_EQ(n, 0);
}

TEST(Lists, LoadIntValues) {
	// The count tells three outcomes apart: above 0 for values, 0 for empty text, -1 when a piece
	// is not a whole 32-bit number. An empty piece between commas reads as 0.
	struct Case {
		const char*          text;
		int                  count;
		std::vector<int32_t> vals;
	} cases[] = {
		{"1,-2,3", 3, {1, -2, 3}},
		{"1,,3", 3, {1, 0, 3}},
		{"7", 1, {7}},
		{"1,2x", -1, {}},
		{"1.5", -1, {}},
		{"3000000000", -1, {}}, // does not fit 32 bits
		{"", 0, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		int      n  = -5;
		int32_t* Na = loadIntValues(c.text, n);
		EXPECT_EQ(n, c.count);
		// Both 0 and -1 come with a null array, so there is nothing to compare or free.
		if (c.count <= 0) {
			EXPECT_EQ(Na, nullptr);
			continue;
		}
		ASSERT_NE(Na, nullptr);
		EXPECT_TRUE(isAligned(Na));
		EXPECT_EQ(std::vector<int32_t>(Na, Na + n), c.vals);
		free(Na);
	}
}

TEST(Lists, LoadRealValues) {
	// A blank before a number is accepted and one after it is not: "1, 2" gives two values, "1 ,2"
	// gives -1. Infinity is refused as well.
	struct Case {
		const char*         text;
		int                 count;
		std::vector<double> vals;
	} cases[] = {
		{"1, 2", 2, {1, 2}},          {"1 ,2", -1, {}},     {"1,,3", 3, {1, 0, 3}},
		{"1e3,-0.5", 2, {1000, -0.5}}, {"\t4.25", 1, {4.25}}, {"1,x", -1, {}},
		{"inf", -1, {}},               {"", 0, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		int     n  = -5;
		double* Ra = loadRealValues(c.text, n);
		EXPECT_EQ(n, c.count);
		if (c.count <= 0) {
			EXPECT_EQ(Ra, nullptr);
			continue;
		}
		ASSERT_NE(Ra, nullptr);
		EXPECT_TRUE(isAligned(Ra));
		// Exact comparison works because the expected values, such as -0.5 and 4.25, have exact
		// binary forms.
		EXPECT_EQ(std::vector<double>(Ra, Ra + n), c.vals);
		free(Ra);
	}
	int n = -5;
	EXPECT_EQ(loadRealValues(nullptr, n), nullptr);
	EXPECT_EQ(n, 0);
}

// ---------------------------------------------------------------------------
// name=value lists

TEST(ListGroupValues, ParsesPairs) {
	std::map<std::string, double> m;
	loadGroupValues("g1=0.5,g2=2", m);
	EXPECT_EQ(m, (std::map<std::string, double>{{"g1", 0.5}, {"g2", 2.0}}));

	// Loading adds to what the map holds: "keep" survives, the later a=3 replaces a=1, and -.5e1
	// reads as -5.
	std::map<std::string, double> m2{{"keep", 1.0}};
	loadGroupValues("a=1,a=3,y=-.5e1", m2);
	EXPECT_EQ(m2, (std::map<std::string, double>{{"keep", 1.0}, {"a", 3.0}, {"y", -5.0}}));

	std::map<std::string, double> m3;
	loadGroupValues(nullptr, m3);
	loadGroupValues("", m3);
	EXPECT_TRUE(m3.empty());
}

TEST(ListGroupValuesDeathTest, PieceWithoutEqualSignHalts) {
	std::map<std::string, double> m;
	// The piece number in the message counts from 1, so g2 is the 2nd.
	EXPECT_EXIT(loadGroupValues("g1=1,g2", m), ::testing::ExitedWithCode(1),
	            "\\[2\\]th value \\[g2\\] does not have equal sign\\(=\\)!");
}

// A value that is no number (once read as 0, or as the number it starts with) halts.
TEST(ListGroupValuesDeathTest, ValueThatIsNoNumberHalts) {
	for (const char* S_value : {"abc", "1=2", "e5", "1e", "0x1", "", "nan"}) {
		SCOPED_TRACE(S_value);
		std::map<std::string, double> m;
		std::string                   S_text = std::string("g1=1,g2=") + S_value;
		EXPECT_EXIT(loadGroupValues(S_text.c_str(), m), ::testing::ExitedWithCode(1),
		            "\\[2\\]th value \\[g2=.*\\] does not have a number after its equal sign");
	}
}

// ---------------------------------------------------------------------------
// Marker lists

using MarkerSet = std::map<std::string, uint8_t>;

// A map iterates in key order, so expected lists must be written sorted and without duplicates.
// Each stored flag must be non-zero.
StrList names(const MarkerSet& s) {
	StrList ret;
	for (const auto& kv : s) {
		EXPECT_TRUE(kv.second);
		ret.push_back(kv.first);
	}
	return ret;
}

TEST_F(ListFiles, MarkerListFromCommaList) {
	MarkerSet s;
	// The text is tried as a file name first, so a file called "rs1,rs2" in the working directory
	// would void this test.
	ASSERT_FALSE(fileExists("rs1,rs2"));
	testing::internal::CaptureStderr();
	EXPECT_TRUE(fetchMarkerList("rs1,rs2", s, "Variants filtering list file"));
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Marker list [rs1,rs2] looks like not a file, try to get as list"), std::string::npos);
	EXPECT_EQ(names(s), (StrList{"rs1", "rs2"}));

	// The empty piece becomes an empty name, which sorts before the others.
	MarkerSet s2;
	EXPECT_TRUE(fetchMarkerList("rs1,,rs2", s2, "x"));
	EXPECT_EQ(names(s2), (StrList{"", "rs1", "rs2"}));
}

TEST_F(ListFiles, MarkerListFileForms) {
	// The name is the first field of a line, or the second when the first line is a CHR VARIANT
	// header. CHRX shows that a name merely starting with CHR is no header. An empty first line
	// ends the reading before any name, hence false.
	struct Case {
		const char* content;
		bool        ret;
		StrList     names;
	} cases[] = {
		{"rs1 A\nrs2 B\n", true, {"rs1", "rs2"}},
		{"CHR VARIANT POS\n1 rs3 100\n", true, {"rs3"}},
		{"CHR\tVARIANT\n1\trs3\n2\trs4\n", true, {"rs3", "rs4"}},
		{"rs1\n   \nrs2\n", true, {"rs1", "rs2"}}, // a blank line adds nothing
		{"rs1\n\nrs2\n", true, {"rs1"}},           // an empty line ends the file
		{"rs9", true, {"rs9"}},
		{"", false, {}},
		{"\nrs1\n", false, {}},
		{"CHRX a\n", true, {"CHRX"}},
	};
	int i = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.content);
		MarkerSet   s;
		std::string path = write("m" + std::to_string(i++), c.content);
		EXPECT_EQ(fetchMarkerList(path.c_str(), s, "Variant inclusion list file"), c.ret);
		EXPECT_EQ(names(s), c.names);
	}
}

TEST_F(ListFiles, MarkerListPassEmptyLine) {
	// The same content yields only rs1 in MarkerListFileForms; with this setting the empty line is
	// skipped instead of ending the file.
	X_settings.passEmptyLine(true);
	MarkerSet   s;
	std::string path = write("m", "rs1\n\nrs2\n");
	EXPECT_TRUE(fetchMarkerList(path.c_str(), s, "x"));
	EXPECT_EQ(names(s), (StrList{"rs1", "rs2"}));
}

TEST_F(ListFiles, MarkerListGzipAndLongLines) {
	std::string path = dir + "/m.gz";
	gzFile      gz   = gzopen(path.c_str(), "wb");
	ASSERT_NE(gz, nullptr);
	gzputs(gz, "rsA x\nrsB y\n");
	// Closing writes out the remaining compressed data, so it must come before the file is read.
	gzclose(gz);
	MarkerSet s;
	EXPECT_TRUE(fetchMarkerList(path.c_str(), s, "x"));
	EXPECT_EQ(names(s), (StrList{"rsA", "rsB"}));

	// The tail of an over-long line must not be read as a name of its own.
	std::string longLine = "rsLong " + std::string(10000, 'z') + "\nrsNext\n";
	MarkerSet   s2;
	EXPECT_TRUE(fetchMarkerList(write("long", longLine).c_str(), s2, "x"));
	EXPECT_EQ(names(s2), (StrList{"rsLong", "rsNext"}));

	// A name (a pattern under --regex) longer than 8,191 characters is read
	// whole, in plain and in gzip files, and so is a header-form line.
	std::string S_pattern = std::string(20000, 'p') + "|rs12";
	MarkerSet   s3, s4, s5;
	EXPECT_TRUE(fetchMarkerList(write("longname", S_pattern + "\nrsNext\n").c_str(), s3, "x"));
	EXPECT_EQ(names(s3), (StrList{S_pattern, "rsNext"}));
	std::string S_gz = dir + "/longname.gz";
	gz               = gzopen(S_gz.c_str(), "wb");
	ASSERT_NE(gz, nullptr);
	// The extra 1 counts the newline. The temporary string lives until the call returns, so its
	// data pointer stays valid.
	gzwrite(gz, (S_pattern + "\n").data(), (unsigned)S_pattern.size() + 1);
	gzclose(gz);
	EXPECT_TRUE(fetchMarkerList(S_gz.c_str(), s4, "x"));
	EXPECT_EQ(names(s4), (StrList{S_pattern}));
	EXPECT_TRUE(fetchMarkerList(write("longhdr", "CHR VARIANT\n1 " + S_pattern + "\n").c_str(), s5, "x"));
	EXPECT_EQ(names(s5), (StrList{S_pattern}));
}

TEST_F(ListFiles, MarkerNameListKeepsFileOrderAndDuplicates) {
	struct Case {
		const char* content;
		bool        ret;
		StrList     names;
	} cases[] = {
		{"rs2 A\nrs1 B\nrs2 C\n", true, {"rs2", "rs1", "rs2"}},
		{"CHR VARIANT POS\n1 rs3 100\n2 rs1 5\n1 rs3 100\n", true, {"rs3", "rs1", "rs3"}},
		{"rs1\n   \nrs2\n", true, {"rs1", "rs2"}},
		{"rs1\n\nrs2\n", true, {"rs1"}},
		{"", false, {}},
	};
	int i = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.content);
		StrList     Sa = {"kept"};
		std::string path = write("n" + std::to_string(i++), c.content);
		EXPECT_EQ(fetchMarkerList(path.c_str(), Sa, "x"), c.ret);
		StrList expect = {"kept"}; // appended after what the list held
		expect.insert(expect.end(), c.names.begin(), c.names.end());
		EXPECT_EQ(Sa, expect);
	}
	// A text that is no file is not read as a comma list.
	StrList Sa;
	// The set form announces its fallback to a comma list on stderr; this form must stay silent
	// and return false.
	testing::internal::CaptureStderr();
	EXPECT_FALSE(fetchMarkerList("rs1,rs2", Sa, "x"));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_TRUE(Sa.empty());
}

TEST_F(ListFiles, MarkerRecordListLooksNamesUpPerChromosome) {
	struct Rec {
		int N_id;
	};
	Rec                              Xa_rec[4] = {{0}, {1}, {2}, {3}};
	// The array index is the chromosome code, and each map leads from a name to its record.
	std::map<std::string, Rec*>      Xa_map[4];
	Xa_map[0]["rs0"] = &Xa_rec[0];
	Xa_map[1]["rs1"] = &Xa_rec[1];
	Xa_map[2]["rs2"] = &Xa_rec[2];
	Xa_map[2]["rsDup"] = &Xa_rec[2];
	Xa_map[3]["rsDup"] = &Xa_rec[3]; // the lower code's map holds it first
	Xa_map[3]["rs3"] = &Xa_rec[3];
	auto ids = [](const std::vector<Rec*>& Xa) {
		std::vector<int> N;
		for (Rec* X : Xa) N.push_back(X->N_id);
		return N;
	};
	std::string path = write("v", "rs2\nrsNone\nrs0\nrsDup\nrs3\nrs2\n");
	std::vector<Rec*> Xa_all;
	EXPECT_TRUE(fetchMarkerList(Xa_map, 3, path.c_str(), Xa_all, "x"));
	// rsNone is in no map and is skipped, rsDup resolves to record 2 because map 2 is searched
	// before map 3, and the repeated rs2 is kept.
	EXPECT_EQ(ids(Xa_all), (std::vector<int>{2, 0, 2, 3, 2}));
	// Maps beyond the species' largest code are not searched.
	std::vector<Rec*> Xa_two;
	// The limit is inclusive: 2 searches maps 0 to 2, so rs3 drops out.
	EXPECT_TRUE(fetchMarkerList(Xa_map, 2, path.c_str(), Xa_two, "x"));
	EXPECT_EQ(ids(Xa_two), (std::vector<int>{2, 0, 2, 2}));
	std::vector<Rec*> Xa_none;
	EXPECT_FALSE(fetchMarkerList(Xa_map, 3, "rs1,rs2", Xa_none, "x"));
	EXPECT_FALSE(fetchMarkerList(Xa_map, 3, write("e", "").c_str(), Xa_none, "x"));
	EXPECT_TRUE(Xa_none.empty());
}

TEST_F(ListFiles, MarkerListHeaderFormWithShortLineHalts) {
	// After the header each line needs a second field for the name; the last line holds only "2",
	// so the run ends with status 1.
	std::string path = write("m", "CHR VARIANT\n1 rs1\n2\n");
	MarkerSet   s;
	EXPECT_EXIT(fetchMarkerList(path.c_str(), s, "x"), ::testing::ExitedWithCode(1),
	            "Null pointer given to make string in function \\[\\]");
}

TEST(Lists, FirstNamesShowsAFewAndMarksTheRest) {
	// Five names are shown by default. Exactly five carry no mark, while a sixth is replaced by
	// "...".
	EXPECT_EQ(firstNames({}), "");
	EXPECT_EQ(firstNames({"a"}), "a");
	EXPECT_EQ(firstNames({"a", "b", "c", "d", "e"}), "a, b, c, d, e");
	EXPECT_EQ(firstNames({"a", "b", "c", "d", "e", "f"}), "a, b, c, d, e, ...");
	EXPECT_EQ(firstNames({"a", "b", "c"}, 2), "a, b, ...");
}

}  // namespace TESSIR_TEST_FILE
