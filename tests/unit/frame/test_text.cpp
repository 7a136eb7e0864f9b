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

namespace TESSIR_TEST_FILE {

namespace {

using StrList = std::vector<std::string>;

// All tokens of a text by repeated _getString calls, or _getStringDelim
// calls with a delimiter other than 0.
StrList tokenize(const std::string& S_text, char C_delim = '\0') {
	std::vector<char> buf(S_text.begin(), S_text.end());
	buf.push_back('\0');
	StrList ret;
	char*   next = nullptr;
	for (char* p = buf.data(); p;) {
		ret.push_back(C_delim ? _getStringDelim(p, &next, C_delim) : _getString(p, &next));
		p = next;
	}
	return ret;
}


class TextFiles : public TempFolderTest {};

} // namespace

// ---------------------------------------------------------------------------
// Tokenizer

TEST(TextGetString, TokenizerRule) {
	struct Case {
		const char* text;
		StrList     tokens;
	} cases[] = {
		{"a b", {"a", "b"}},
		{"a b\nc", {"a", "b"}},       // line end right after a token ends the list
		{"a b \nc", {"a", "b", "c"}}, // line end inside a run of blanks separates
		{"  x\t\ty  ", {"x", "y"}},
		{"a\r b", {"a"}},
		{"", {""}},
		{"   ", {""}},
		{"one", {"one"}},
		{"a\tb\r\n", {"a", "b"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(tokenize(c.text), c.tokens);
	}
}

TEST(TextGetString, TerminatesInPlaceAndGivesNext) {
	char  text[] = "ab  cd";
	char* next   = nullptr;
	char* tok    = _getString(text, &next);
	EXPECT_EQ(tok, text);
	EXPECT_STREQ(tok, "ab");
	EXPECT_EQ(next, text + 4);
	tok = _getString(next, &next);
	EXPECT_STREQ(tok, "cd");
	EXPECT_EQ(next, nullptr);
}

TEST(TextGetStringDeathTest, NullCursorHalts) {
	char* next = nullptr;
	EXPECT_EXIT(_getString(nullptr, &next), ::testing::ExitedWithCode(1),
	            "Null pointer given to make string in function \\[\\]");
	EXPECT_EXIT(_getStringDelim(nullptr, &next, ','), ::testing::ExitedWithCode(1),
	            "_getStringDelim.*Null pointer given to make string in function \\[\\]");
}

TEST(TextGetString, DelimiterRule) {
	struct Case {
		const char* text;
		StrList     tokens;
	} cases[] = {
		{"a,b", {"a", "b"}},
		{"a,,b", {"a", "", "b"}},       // two delimiters in a row: an empty token
		{"a, b", {"a", "b"}},           // blanks after a delimiter are skipped
		{"a ,b", {"a", "", "b"}},       // a blank ends a token as well
		{" a,b", {"", "a", "b"}},       // leading blanks are not skipped
		{",a", {"", "a"}},
		{"a,b\nc", {"a", "b"}},         // a line end after a token ends the list
		{"a,\r\n", {"a"}},
		{"a b", {"a", "b"}},
		{"", {""}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(tokenize(c.text, ','), c.tokens);
	}
}

// ---------------------------------------------------------------------------
// Decimal parser

TEST(TextStr2dbl, SpecialForms) {
	struct Case {
		const char* text;
		double      val;
		size_t      endPos; // characters consumed
	} cases[] = {
		{"  -1.5e2", -150.0, 8}, {"2e", 2.0, 2},    {".5", 0.5, 2},  {"abc", 0.0, 0},
		{"+3", 3.0, 2},          {"1.25E+2", 125.0, 7}, {"\t7x", 7.0, 2}, {"inf", 0.0, 0},
		{"nan", 0.0, 0},         {"-", 0.0, 1},     {"\n5", 0.0, 0}, {"5.", 5.0, 2},
		{"1e-", 1.0, 3},         {"e5", 0.0, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		char*  end = nullptr;
		double v   = (double)str2dbl(c.text, &end);
		EXPECT_DOUBLE_EQ(v, c.val);
		EXPECT_EQ((size_t)(end - c.text), c.endPos);
	}
	EXPECT_DOUBLE_EQ((double)str2dbl("42", nullptr), 42.0);
}

TEST(TextStr2dbl, ExponentIsClamped) {
	EXPECT_DOUBLE_EQ((double)str2dbl("1e400"), 1e308);
	EXPECT_DOUBLE_EQ((double)str2dbl("1e-400"), 1e-308);
	EXPECT_DOUBLE_EQ((double)str2dbl("1e99999999999999999999"), 1e308);
	EXPECT_DOUBLE_EQ((double)str2dbl("-2.5e-99999"), -2.5e-308);
}

// The C library's conversion is an independent reference for ordinary numbers.
TEST(TextStr2dbl, AgreesWithStrtod) {
	const char* texts[] = {"0",       "1",         "-0.001",       "123456789",      "3.14159265358979",
	                       "6.02e23", "1.6e-19",   "-7.5E+10",     "0.000123e5",     "99.99e-3",
	                       "2e50",    "1.5e57",    "4.9e-100",     "123.456e200",    "17e8",
	                       "1e7",     "0.1",       "8.25e-7",      "-1e-307",        "5e299"};
	for (const char* t : texts) {
		SCOPED_TRACE(t);
		char*  end1 = nullptr;
		char*  end2 = nullptr;
		double ref  = strtod(t, &end2);
		double v    = (double)str2dbl(t, &end1);
		EXPECT_EQ(end1, end2);
		EXPECT_NEAR(v, ref, std::fabs(ref) * 1e-15);
	}
}

// ---------------------------------------------------------------------------
// File-system helpers

TEST(TextFileSystem, BinaryDirIsFolderOfRunningProgram) {
	char buf[BINARY_DIR_MAX];
	ASSERT_TRUE(getBinaryDir(buf));
	std::string expected = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
	EXPECT_EQ(std::string(buf), expected);
}

TEST_F(TextFiles, FileExists) {
	std::string path = write("present", "x");
	EXPECT_TRUE(fileExists(path.c_str()));
	EXPECT_FALSE(fileExists((dir + "/absent").c_str()));
}

}  // namespace TESSIR_TEST_FILE
