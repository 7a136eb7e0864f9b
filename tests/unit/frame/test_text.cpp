#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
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

// Fields of a table line as R's write.table and pandas' to_csv write them.
TEST(TextSplitFields, QuotedAndEmptyFields) {
	struct Case {
		const char* text;
		bool        eachTab;
		StrList     fields;
	} cases[] = {
		// Unquoted tables: runs of blanks and tabs separate, the line ends at CR or LF.
		{"FID IID  H\tAGE", false, {"FID", "IID", "H", "AGE"}},
		{"  a\t\tb  \r\nc", false, {"a", "b"}},
		{"", false, {}},
		{"   ", false, {}},
		// write.table(quote = TRUE): every text quoted, NA and numbers not.
		{"\"FID\" \"IID\" \"STATUS\"", false, {"FID", "IID", "STATUS"}},
		{"\"F1\" \"F1_P\" NA 2.5", false, {"F1", "F1_P", "NA", "2.5"}},
		// Blanks inside a quoted field are the field's; "" and \" are a quote.
		{"\"group A\" \"say \"\"hi\"\"\" \"x\\\"y\"", false, {"group A", "say \"hi\"", "x\"y"}},
		{"\"\" \"FID\"", false, {"", "FID"}},
		// Not wholly quoted: read as it stands.
		{"\"FID\",\"IID\" a\"b \"open", false, {"\"FID\",\"IID\"", "a\"b", "\"open"}},
		// Every tab ends a field: pandas' empty field of a missing value.
		{"F1\tF1_P\t\t45", true, {"F1", "F1_P", "", "45"}},
		{"F1\tF1_P\t170\t", true, {"F1", "F1_P", "170", ""}},
		{"\tFID\tIID\r", true, {"", "FID", "IID"}},
		{"a b\t\"c\td\"\te", true, {"a b", "c\td", "e"}},
		{"", true, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(splitFields(c.text, c.eachTab), c.fields);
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
		{"  -1.5e2", -150.0, 8}, {"2e", 2.0, 1},    {".5", 0.5, 2},  {"abc", 0.0, 0},
		{"+3", 3.0, 2},          {"1.25E+2", 125.0, 7}, {"\t7x", 7.0, 2}, {"inf", 0.0, 0},
		{"nan", 0.0, 0},         {"-", 0.0, 0},     {"\n5", 0.0, 0}, {"5.", 5.0, 2},
		{"1e-", 1.0, 1},         {"e5", 0.0, 0},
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

// The one rule of every reader of numbers: digits in the significand and,
// after an exponent letter, digits in the exponent.  Each text as a whole
// (readNumber, readDecimal) and as the start of a longer text (str2dbl, the
// characters it reads).
TEST(TextNumberRule, AcceptedAndRefusedTexts) {
	const double R_INF = HUGE_VAL;
	struct Case {
		const char* S_text;
		int         N_read;  // readNumber
		double      R_val;   // its value when NUMBER_OK; for NUMBER_NONFINITE, +-inf or nan (NAN)
		size_t      N_prefix; // characters str2dbl reads
	} Xa_case[] = {
	    // accepted as they are now
	    {"1e5", NUMBER_OK, 1e5, 3},
	    {"1E5", NUMBER_OK, 1e5, 3},
	    {".5", NUMBER_OK, 0.5, 2},
	    {"5.", NUMBER_OK, 5.0, 2},
	    {"-0", NUMBER_OK, -0.0, 2},
	    {"+3", NUMBER_OK, 3.0, 2},
	    {"1.e5", NUMBER_OK, 1e5, 4},
	    {".5e-3", NUMBER_OK, 5e-4, 5},
	    {"-2.5E+01", NUMBER_OK, -25.0, 8},
	    {"007", NUMBER_OK, 7.0, 3},
	    {" \t42", NUMBER_OK, 42.0, 4},
	    {"1e-400", NUMBER_OK, 0.0, 6},
	    {"inf", NUMBER_NONFINITE, R_INF, 0},
	    {"-Infinity", NUMBER_NONFINITE, -R_INF, 0},
	    {"nan", NUMBER_NONFINITE, NAN, 0},
	    {"1e400", NUMBER_NONFINITE, R_INF, 5},
	    // no digits in the significand
	    {"e5", NUMBER_INVALID, 0, 0},
	    {".e5", NUMBER_INVALID, 0, 0},
	    {"-.e5", NUMBER_INVALID, 0, 0},
	    {"E", NUMBER_INVALID, 0, 0},
	    {".", NUMBER_INVALID, 0, 0},
	    {"-", NUMBER_INVALID, 0, 0},
	    {"+", NUMBER_INVALID, 0, 0},
	    {"", NUMBER_INVALID, 0, 0},
	    {"NA", NUMBER_INVALID, 0, 0},
	    // an exponent letter without digits after it
	    {"1e", NUMBER_INVALID, 0, 1},
	    {"1e+", NUMBER_INVALID, 0, 1},
	    {"1E-", NUMBER_INVALID, 0, 1},
	    {"2e", NUMBER_INVALID, 0, 1},
	    {"170e", NUMBER_INVALID, 0, 3},
	    {"5e+-3", NUMBER_INVALID, 0, 1},
	    {".5e", NUMBER_INVALID, 0, 2},
	    // other text after a number
	    {"0x10", NUMBER_INVALID, 0, 1},
	    {"0x1p-1", NUMBER_INVALID, 0, 1},
	    {"1e5.5", NUMBER_INVALID, 0, 3},
	    {"1.5.3", NUMBER_INVALID, 0, 3},
	    {"1d5", NUMBER_INVALID, 0, 1},
	    {"1,5", NUMBER_INVALID, 0, 1},
	    {"1 ", NUMBER_INVALID, 0, 1},
	    {"--1", NUMBER_INVALID, 0, 0},
	    {"infx", NUMBER_INVALID, 0, 0},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(std::string("[") + X.S_text + "]");
		double R_val = -1.0;
		ASSERT_EQ(readNumber(X.S_text, R_val), X.N_read);
		if (X.N_read == NUMBER_OK) {
			EXPECT_EQ(R_val, X.R_val);
			EXPECT_EQ(std::signbit(R_val), std::signbit(X.R_val));
		} else if (X.N_read == NUMBER_NONFINITE) {
			EXPECT_TRUE(std::isnan(X.R_val) ? std::isnan(R_val) : R_val == X.R_val);
		}
		// A number beyond the range is a decimal number; the words are not.
		double R_dec    = -1.0;
		bool   B_number = X.N_read == NUMBER_OK || (X.N_read == NUMBER_NONFINITE && strpbrk(X.S_text, "0123456789"));
		EXPECT_EQ(readDecimal(X.S_text, R_dec), B_number);
		char* S_end = nullptr;
		str2dbl(X.S_text, &S_end);
		EXPECT_EQ((size_t)(S_end - X.S_text), X.N_prefix);
	}
}

// Beyond the largest double the value is clamped to it; below the smallest
// subnormal it is 0 (readNumber instead calls the first non-finite and takes
// the second as 0).
TEST(TextStr2dbl, BeyondTheRangeClampsOrUnderflows) {
	struct Case {
		const char* S_text;
		double      R_val;
		int         N_read;
	} Xa_case[] = {
	    {"1e400", DBL_MAX, NUMBER_NONFINITE},
	    {"-1e400", -DBL_MAX, NUMBER_NONFINITE},
	    {"1e99999999999999999999", DBL_MAX, NUMBER_NONFINITE},
	    {"1.797693134862316e308", DBL_MAX, NUMBER_NONFINITE}, // DBL_MAX rounded up to 16 digits
	    {"1e-400", 0.0, NUMBER_OK},
	    {"-2.5e-99999", -0.0, NUMBER_OK},
	    {"2.4703282292062327e-324", 0.0, NUMBER_OK}, // just below half the smallest subnormal
	    {"0e99999", 0.0, NUMBER_OK},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_text);
		double R_got = (double)str2dbl(X.S_text);
		EXPECT_EQ(R_got, X.R_val);
		EXPECT_EQ(std::signbit(R_got), std::signbit(X.R_val));
		double R_read = 0.0;
		EXPECT_EQ(readNumber(X.S_text, R_read), X.N_read);
		if (X.N_read == NUMBER_OK) {
			EXPECT_EQ(R_read, X.R_val);
		} else {
			EXPECT_TRUE(std::isinf(R_read) && std::signbit(R_read) == std::signbit(X.R_val));
		}
	}
}

// The bits of a double as text and back, by str2dbl and readNumber.
void expectReadsBack(double R_x, const char* S_format) {
	char S_buf[64];
	snprintf(S_buf, sizeof(S_buf), S_format, R_x);
	char*  S_end = nullptr;
	double R_got = (double)str2dbl(S_buf, &S_end);
	ASSERT_EQ(memcmp(&R_got, &R_x, sizeof(double)), 0) << S_buf << " read as " << R_got;
	ASSERT_EQ(*S_end, '\0') << S_buf;
	double R_read = 0.0;
	ASSERT_EQ(readNumber(S_buf, R_read), NUMBER_OK) << S_buf;
	ASSERT_EQ(memcmp(&R_read, &R_x, sizeof(double)), 0) << S_buf << " read as " << R_read;
}

double fromBits(uint64_t N_bits) {
	double R;
	memcpy(&R, &N_bits, sizeof(R));
	return R;
}

// Every double printed with 17 significant digits reads back as itself: a
// seeded sweep of random bit patterns over the whole finite range and over
// the subnormals, the extremes and their neighbours.  (Numbers built from
// products of powers of ten missed most of them outside 1e-3 .. 1e3.)
TEST(TextStr2dbl, EveryPrintedDoubleReadsBack) {
	std::mt19937_64 X_rng(20240611);
	for (int N = 0; N < 100000; N++) {
		double R_x = fromBits(X_rng());
		if (!std::isfinite(R_x)) continue;
		expectReadsBack(R_x, "%.17g");
		expectReadsBack(R_x, "%.16e");
	}
	// Subnormals: exponent bits 0, any significand, either sign.
	for (int N = 0; N < 20000; N++) expectReadsBack(fromBits(X_rng() & 0x800FFFFFFFFFFFFFull), "%.17g");
	// Powers of two and their neighbours, which sit on the edges of the binades.
	for (int N_exp = -1074; N_exp <= 1023; N_exp++) {
		double R_p = std::ldexp(1.0, N_exp);
		for (double R_x : {R_p, std::nextafter(R_p, 0.0), std::nextafter(R_p, HUGE_VAL), -R_p})
			if (std::isfinite(R_x)) expectReadsBack(R_x, "%.17g");
	}
	for (double R_x : {0.0, -0.0, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, std::nextafter(DBL_MIN, 0.0),
	                   std::numeric_limits<double>::denorm_min(), std::nextafter(DBL_MAX, 0.0), 0.1, 1e23, 5e-324})
		expectReadsBack(R_x, "%.17g");
}

// Texts at the ends of the range that once read as infinity, as a number
// 16 orders of magnitude off, or a few units off; halfway cases round to even.
TEST(TextStr2dbl, NamedTextsAtTheEnds) {
	struct Case {
		const char* S_text;
		double      R_val;
	} Xa_case[] = {
	    {"1.7976931348623157e308", DBL_MAX},
	    {"-1.7976931348623157e308", -DBL_MAX},
	    {"1.797693134862315e308", 1.797693134862315e308},
	    {"4.94e-324", std::numeric_limits<double>::denorm_min()},
	    {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
	    {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()}, // just above half of it
	    {"2.2250738585072014e-308", DBL_MIN},
	    {"2.2250738585072009e-308", std::nextafter(DBL_MIN, 0.0)},
	    {"9007199254740993", 9007199254740992.0}, // 2^53 + 1: halfway, to the even neighbour
	    {"9007199254740995", 9007199254740996.0},
	    {"0.1", 0.1},
	    {"1e23", 1e23},
	    {"8.98846567431158e307", 8.98846567431158e307},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_text);
		double R_got = (double)str2dbl(X.S_text);
		EXPECT_EQ(memcmp(&R_got, &X.R_val, sizeof(double)), 0) << R_got;
		double R_read = 0.0;
		EXPECT_EQ(readNumber(X.S_text, R_read), NUMBER_OK);
		EXPECT_EQ(R_read, X.R_val);
	}
	// A number whose digits stand far from its exponent, and one with more
	// digits than any printing gives: the C library's strtod (correctly
	// rounded too) as the reference.
	std::string S_far = "0." + std::string(400, '0') + "1e401";
	EXPECT_EQ((double)str2dbl(S_far.c_str()), 1.0);
	std::string S_zeros = "1" + std::string(400, '0') + "e-400";
	EXPECT_EQ((double)str2dbl(S_zeros.c_str()), 1.0);
	std::string S_long = "1.";
	for (int k = 0; k < 800; k++) S_long += (char)('0' + (k * 7 + 3) % 10);
	S_long += "e-5";
	EXPECT_EQ((double)str2dbl(S_long.c_str()), strtod(S_long.c_str(), nullptr));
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
		EXPECT_EQ(v, ref);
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
