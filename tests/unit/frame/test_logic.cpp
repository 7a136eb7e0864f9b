// Filter expressions: parsing into trees, malformed texts, literals, binding,
// evaluation with NA propagation, printing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/logic.h"
#include "test_console.h"

namespace TESSIR_TEST_FILE {

namespace {

// Gives the spelling that the expected tree texts use. An operator code outside the list gives "?"
// instead of stopping, so a wrong operator shows up as a text mismatch in the failing case.
const char* opSymbol(int32_t N_op) {
	switch (N_op) {
	case LOGIC_OP_NOT: return "!";
	case LOGIC_OP_ADD: return "+";
	case LOGIC_OP_SUB: return "-";
	case LOGIC_OP_MUL: return "*";
	case LOGIC_OP_DIV: return "/";
	case LOGIC_OP_POW: return "^";
	case LOGIC_OP_AND: return "&";
	case LOGIC_OP_OR: return "|";
	case LOGIC_OP_EQ: return "==";
	case LOGIC_OP_NE: return "!=";
	case LOGIC_OP_GT: return ">";
	case LOGIC_OP_GE: return ">=";
	case LOGIC_OP_LT: return "<";
	case LOGIC_OP_LE: return "<=";
	}
	return "?";
}

// Declared ahead because the two overloads call each other: an operand can wrap an operation, and
// an operation holds two operands.
std::string render(const LogicOperation* X_op);

// Bracketing is left to the operation overload, so leaves come out bare. A null operand gives
// "<null>", so an operation with one side can still be written.
std::string render(const LogicOperand* X) {
	if (!X) return "<null>";
	char S_num[64];
	switch (X->N_type) {
	case LOGIC_LOGICAL: return X->B_val ? "true" : "false";
	// %g keeps six significant digits: 1.5e2 gives "150", but 20240101 would give "2.02401e+07".
	// Trees compared through this function need short numbers.
	case LOGIC_NUMERIC: snprintf(S_num, sizeof(S_num), "%g", X->R_val); return S_num;
	case LOGIC_STRING: return X->S_val;
	// The "$" tells a bound name from an unbound word, which is still a STRING and prints bare.
	case LOGIC_VARIABLE: return std::string("$") + X->S_val;
	case LOGIC_OPERATION: return render(X->X_op);
	case LOGIC_NA: return "NA";
	}
	return "<bad>";
}

// Fully bracketed rendering of a tree, e.g. "(1 + (2 * 3))".
std::string render(const LogicOperation* X_op) {
	// X_op must not be null here; only its operands may be.
	return "(" + render(X_op->X_left) + " " + opSymbol(X_op->N_op) + " " + render(X_op->X_right) + ")";
}

// parse() prints the tree; keep the test output readable.
LogicOperation* parseQuiet(const char* S_expr) {
	// The capture must be closed by GetCapturedStderr before another one starts, since gtest
	// allows one stderr capture at a time. Tests that need the printed text or a halt message call
	// parse directly.
	testing::internal::CaptureStderr();
	LogicOperation* X_ret = parse(S_expr);
	testing::internal::GetCapturedStderr();
	return X_ret;
}

// A binding: a text value, or (null) the shared NA operand.
typedef std::vector<std::pair<const char*, const char*>> tBindings;

// Binding changes the tree it is given, so the work is done on a clone and X_parsed can be
// evaluated again with other values. The caller owns the returned operand, which must stay usable
// after the clone is deleted.
LogicOperand* evaluate(const LogicOperation* X_parsed, const tBindings& Xa_bind) {
	LogicOperation* X_copy = LogicOperation::clone(X_parsed);
	// Each text becomes a fresh operand handed over to the tree. A missing value has to be given
	// as null: the text "NA" would become an ordinary STRING operand.
	for (const auto& X : Xa_bind) bindVariable(X_copy, X.first, X.second ? newOperand(X.second) : getLogicNA());
	LogicOperand* X_ret = understand(X_copy);
	deleteOperation(X_copy);
	return X_ret;
}

// Result as "LOGICAL:true", "NUMERIC:3.5", "NA".
std::string evalText(const char* S_expr, const tBindings& Xa_bind) {
	// Parses, evaluates and frees everything itself, so table rows need only texts. With no
	// bindings "7 / 2" gives "NUMERIC:3.5".
	LogicOperation* X_tree = parseQuiet(S_expr);
	LogicOperand*   X_res  = evaluate(X_tree, Xa_bind);
	// The text is copied into a std::string before the operand is deleted. NA is handled apart
	// because toString writes it as "<N/A>".
	std::string     S_ret  = X_res->N_type == LOGIC_NA ? "NA" : std::string(X_res->getType()) + ":" + toString(X_res);
	deleteOperand(X_res);
	deleteOperation(X_tree);
	return S_ret;
}

// std::to_string writes six decimals, so 3 becomes "3.000000", which newOperand reads as NUMERIC.
// Digits past the sixth decimal are lost.
LogicOperand* numberOperand(float R_val) { return newOperand(std::to_string(R_val).c_str()); }

} // namespace

// ---------------------------------------------------------------- parsing

struct cParseCase {
	const char* S_expr;
	// The text in the style of the writer under test: fully bracketed for render, lighter for
	// expressionText.
	const char* S_tree;
};

// Each expression parsed and written by F_write gives its tree text.
template <size_t N>
void expectEachWritten(const cParseCase (&Xa_cases)[N], std::string (*F_write)(const LogicOperation*)) {
	// N is deduced from the array, so a new row needs no count. The exact type of F_write also
	// picks the operation overload when render is passed by name.
	for (const cParseCase& X : Xa_cases) {
		SCOPED_TRACE(X.S_expr);
		LogicOperation* X_tree = parseQuiet(X.S_expr);
		// EXPECT rather than ASSERT, so a mismatch still frees the tree and the remaining rows
		// run.
		EXPECT_EQ(F_write(X_tree), X.S_tree);
		deleteOperation(X_tree);
	}
}

TEST(LogicParse, TreesFollowPrecedenceAndBrackets) {
	// The rows pin down two rules that differ from common habits. & and | have equal rank and
	// group from the left, so "A|B&C" is ((A | B) & C). Powers also group from the left: "2 ^ 3 ^
	// 2" is (2 ^ 3) ^ 2, that is 64 and not 512. Only square brackets group, and surplus pairs
	// leave no trace in the tree.
	const cParseCase Xa_cases[] = {
		{"A > 1 & B < 2", "((A > 1) & (B < 2))"},
		{"1 + 2 * 3", "(1 + (2 * 3))"},
		{"[1 + 2] * 3", "((1 + 2) * 3)"},
		{"8 - 2 - 1", "((8 - 2) - 1)"},
		{"2 ^ 3 ^ 2", "((2 ^ 3) ^ 2)"},
		{"2 * 3 ^ 2", "(2 * (3 ^ 2))"},
		{"1 + 2 > 2 * 1", "((1 + 2) > (2 * 1))"},
		{"a == 1 | b == 2 & c > 3", "(((a == 1) | (b == 2)) & (c > 3))"},
		{"a == 1 | [b == 2 & c > 3]", "((a == 1) | ((b == 2) & (c > 3)))"},
		{"[[A]] > 1", "(A > 1)"},
		{"x => 1", "(x >= 1)"},
		{"x =< 1", "(x <= 1)"},
		{"x>=-1", "(x >= -1)"},
		{"x != y", "(x != y)"},
		{"x<+.5", "(x < 0.5)"},
		{"_a1 > 1.5e2", "(_a1 > 150)"},
		{"flag == true | flag == false", "((flag == true) | (flag == false))"},
		{"A AND B", "(A & B)"},
		{"A and B", "(A & B)"},
		{"A aNd B", "(A & B)"},
		{"A And B", "(A & B)"},
		{"A OR B", "(A | B)"},
		{"A oR B", "(A | B)"},
		{"A|B&C", "((A | B) & C)"},
		{"\tA > 1  \t ", "(A > 1)"},
	};
	expectEachWritten(Xa_cases, render);
}

TEST(LogicParse, WordOfMaximumLength) {
	// The limit is tested from both sides: 127 characters are kept whole, and one more halts.
	std::string     S_ok   = std::string(127, 'w') + " > 1";
	LogicOperation* X_tree = parseQuiet(S_ok.c_str());
	EXPECT_EQ(strlen(X_tree->X_left->S_val), 127u);
	deleteOperation(X_tree);
	std::string S_bad = std::string(128, 'w') + " > 1";
	// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run. It
	// requires exit code 1 and searches the child's stderr for the pattern.
	EXPECT_EXIT(parse(S_bad.c_str()), ::testing::ExitedWithCode(1), "Too long string literal!");
}

struct cBadCase {
	const char* S_expr;
	// A regular expression that may match just part of the message, so brackets, parentheses, dots
	// and plus signs in the message need escaping. The number after a refused character is its
	// character code, as in K(75).
	const char* S_regex;
};

TEST(LogicParse, MalformedExpressionsHalt) {
	// Columns count from 1 over the whole text: in "[x > 1] & [.e5 < y]" the dot is the 12th
	// character. A malformed number is reported as one piece, so "1e+" is named in full although
	// "1" alone would be valid. The size suffixes of newOperand are not accepted here: "5K > 1"
	// stops at the K.
	const cBadCase Xa_cases[] = {
		{"x = 1", "Assignment operator\\(=\\) is not supported"},
		{"!x", "Unexpected character '!\\(33\\)'"},
		{"x ! 1", "Negation operator\\(!\\) is not supported"},
		{"[x > 1", "Unclosed brace found"},
		{"x > 1]", "Surplus closing brace '\\]' found"},
		{"(x > 1)", "Unexpected character '\\(\\(40\\)'"},
		{"x > 1 y", "Unexpected character 'y\\(121\\)'"},
		{"x > - y", "Unexpected character \\[-\\] found"},
		{"5K > 1", "Unexpected character 'K\\(75\\)'"},
		// text left over after an operand, even a letter that could begin AND or OR
		{"BMI>3O", "Unexpected character 'O\\(79\\)'"},
		{"x > 1 A & y", "Unexpected character 'A\\(65\\)'"},
		{"x > 1 an y", "Unexpected character 'a\\(97\\)'"},
		{"x > 1 o", "Unexpected character 'o\\(111\\)'"},
		{"x > ]", "Unexpected character '\\]\\(93\\)'"},
		{"", "Empty expression given"},
		{" \t ", "Empty expression given"},
		{"x", "Expression \\[x\\] has no operator"},
		{"[x]", "has no operator"},
		{"x >", "Expression \\[x >\\] ends without an operand"},
		// a number needs digits before its exponent letter and after it
		{"x > 170e", "Expression \\[x > 170e\\] holds \\[170e\\] at column \\[5\\], which is not a number"},
		{"x > 1e+ & y < 2", "holds \\[1e\\+\\] at column \\[5\\], which is not a number"},
		{"[x > 1] & [.e5 < y]", "holds \\[\\.e5\\] at column \\[12\\], which is not a number"},
		{"x > -2E", "holds \\[-2E\\] at column \\[5\\], which is not a number"},
		{"x > 1.5.3", "holds \\[1\\.5\\.3\\] at column \\[5\\], which is not a number"},
	};
	for (const cBadCase& X : Xa_cases) {
		SCOPED_TRACE(X.S_expr);
		// parse is called without the capture of parseQuiet, because the message has to reach the
		// stderr that EXPECT_EXIT searches.
		EXPECT_EXIT(parse(X.S_expr), ::testing::ExitedWithCode(1), X.S_regex);
	}
}

TEST(LogicParse, DestinationFormTakesLettersOnlyWords) {
	// The caller supplies the root, here on the stack, and the parser fills it in. It must be
	// released with clearOperation, not deleteOperation, which is for roots on the heap.
	LogicOperation X_dest = {nullptr, nullptr, 0};
	testing::internal::CaptureStderr();
	EXPECT_TRUE(parse(&X_dest, "abc_d > 2 & e < 1"));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "this form prints nothing";
	EXPECT_EQ(render(&X_dest), "((abc_d > 2) & (e < 1))");
	// Releases the operands and resets the pointer to null, so the cleared root no longer points
	// at freed memory.
	clearOperation(X_dest);
	EXPECT_EQ(X_dest.X_left, nullptr);
	// This form stops at the digit, while the form that returns a tree accepts a name such as
	// "_a1".
	EXPECT_EXIT(parse(&X_dest, "a1 > 2"), ::testing::ExitedWithCode(1), "Unexpected character '1\\(49\\)'");
}

TEST(LogicParse, ExpressionTextForMessages) {
	// Here just the nested operations get brackets and the outermost has none. Large integers keep
	// their digits: 20240101 is written in full, where render would shorten it.
	const cParseCase Xa_cases[] = {
		{"NOSUCH==a", "NOSUCH == a"},
		{"A > 1 & B < 2", "[A > 1] & [B < 2]"},
		{"1 + 2 * 3", "1 + [2 * 3]"},
		{"[1 + 2] * 3", "[1 + 2] * 3"},
		{"D == 20240101 | x => .5", "[D == 20240101] | [x >= 0.5]"},
		{"flag != true", "flag != true"},
	};
	expectEachWritten(Xa_cases, expressionText);
	// A bound name is written by its name.
	LogicOperation* X_tree = parseQuiet("A + 1 > 2");
	// Binding turns the word A into a VARIABLE with the value 5, yet the text must show the name
	// and not the number.
	bindVariable(X_tree, "A", numberOperand(5));
	EXPECT_EQ(expressionText(X_tree), "[A + 1] > 2");
	deleteOperation(X_tree);
}

TEST(LogicParse, RootCopiedByValueKeepsTheTree) {
	// How an option member holds its expression.
	LogicOperation  X_member;
	LogicOperation* X_root = parseQuiet("AGE >= 18");
	// A shallow copy: both roots now point to the same operands.
	X_member               = *X_root;
	// Plain delete frees the root node alone. deleteOperation would also free the operands that
	// X_member now holds.
	delete X_root;
	EXPECT_EQ(evalText("AGE >= 18", {{"AGE", "20"}}), "LOGICAL:true");
	LogicOperand* X_res = evaluate(&X_member, {{"AGE", "17"}});
	EXPECT_EQ(X_res->N_type, LOGIC_LOGICAL);
	EXPECT_FALSE(X_res->B_val);
	deleteOperand(X_res);
	// Had the binding reached the member itself, this operand would have become a VARIABLE.
	EXPECT_EQ(X_member.X_left->N_type, LOGIC_STRING) << "binding changes only the copy";
	// The member's root is a local object, so its operands are released without deleting the root.
	clearOperation(X_member);
}

// ---------------------------------------------------------------- printing

TEST(LogicPrint, TreeIsPrintedWithIndentation) {
	cConsoleScope X_console(stderr, false);
	testing::internal::CaptureStderr();
	// Called directly because the printed tree is the thing under test.
	LogicOperation* X_tree = parse("A > 1 & B < 2.5");
	std::string     S_out  = testing::internal::GetCapturedStderr();
	deleteOperation(X_tree);
	// Lines that must appear in this order; other output may stand between them. Four leading
	// blanks mark one level of nesting.
	const char* Sa_expected[] = {
		"[print] LEFT : OPERATION \n",
		"    [print] LEFT : STRING  (A)\n",
		"    [print] OP : >\n",
		"    [print] RGHT : NUMERIC  (1)\n",
		"[print] OP : Invalid\n",
		"[print] RGHT : OPERATION \n",
		"    [print] OP : <\n",
		"    [print] RGHT : NUMERIC  (2.5)\n",
	};
	size_t N_from = 0;
	for (const char* S : Sa_expected) {
		size_t N_at = S_out.find(S, N_from);
		ASSERT_NE(N_at, std::string::npos) << "missing " << S << " in\n" << S_out;
		// The next search starts behind the start of this match, so a line that appears too early
		// does not count.
		N_from = N_at + 1;
	}
}

// ---------------------------------------------------------------- literals

struct cLiteralCase {
	const char* S_text;
	// Selects which one of the following value fields is compared; the others are fillers.
	int32_t     N_type;
	double      R_val;    // NUMERIC
	bool        B_val;    // LOGICAL
	const char* S_string; // STRING
};

TEST(LogicLiteral, NumbersSuffixesLogicalsAndTexts) {
	// The suffixes k, m and g, in either case, multiply by 1e3, 1e6 and 1e9, so "5000000G" is 5e6
	// * 1e9 = 5e15. The suffix must end the text and follow a number: "5kb" and "k" stay texts.
	// Logical words are case-sensitive, so "True" is a text. Whatever does not read completely as
	// a number is kept as STRING instead of halting.
	const cLiteralCase Xa_cases[] = {
		{"2.5", LOGIC_NUMERIC, 2.5, false, nullptr},
		{"-7", LOGIC_NUMERIC, -7, false, nullptr},
		{"1e3", LOGIC_NUMERIC, 1000, false, nullptr},
		{" 4", LOGIC_NUMERIC, 4, false, nullptr},
		{"5k", LOGIC_NUMERIC, 5000, false, nullptr},
		{"5K", LOGIC_NUMERIC, 5000, false, nullptr},
		{"3M", LOGIC_NUMERIC, 3e6, false, nullptr},
		{"2g", LOGIC_NUMERIC, 2e9, false, nullptr},
		{"5000000G", LOGIC_NUMERIC, 5e15, false, nullptr},
		{"-5k", LOGIC_NUMERIC, -5000, false, nullptr},
		// integers past 2^24 and fractions keep every digit a double holds
		{"20240101", LOGIC_NUMERIC, 20240101, false, nullptr},
		{"16777217", LOGIC_NUMERIC, 16777217, false, nullptr},
		{"0.1", LOGIC_NUMERIC, 0.1, false, nullptr},
		// the ends of the doubles read exactly
		{"1.7976931348623157e308", LOGIC_NUMERIC, DBL_MAX, false, nullptr},
		{"4.94e-324", LOGIC_NUMERIC, 4.9406564584124654e-324, false, nullptr},
		{"2.2250738585072014e-308", LOGIC_NUMERIC, DBL_MIN, false, nullptr},
		{"true", LOGIC_LOGICAL, 0, true, nullptr},
		{"false", LOGIC_LOGICAL, 0, false, nullptr},
		{"True", LOGIC_STRING, 0, false, "True"},
		{"5kb", LOGIC_STRING, 0, false, "5kb"},
		{"abc", LOGIC_STRING, 0, false, "abc"},
		{"NA", LOGIC_STRING, 0, false, "NA"},
		{"k", LOGIC_STRING, 0, false, "k"},
		{"E", LOGIC_STRING, 0, false, "E"},
		{"-", LOGIC_STRING, 0, false, "-"},
		{".", LOGIC_STRING, 0, false, "."},
		// no digits before the exponent letter, or none after it: texts, not 0, 1 or 170
		{"e5", LOGIC_STRING, 0, false, "e5"},
		{".e5", LOGIC_STRING, 0, false, ".e5"},
		{"1e", LOGIC_STRING, 0, false, "1e"},
		{"1e+", LOGIC_STRING, 0, false, "1e+"},
		{"170e", LOGIC_STRING, 0, false, "170e"},
		{"0x10", LOGIC_STRING, 0, false, "0x10"},
		{".5", LOGIC_NUMERIC, 0.5, false, nullptr},
		{"5.", LOGIC_NUMERIC, 5, false, nullptr},
		{"+3", LOGIC_NUMERIC, 3, false, nullptr},
		{"", LOGIC_STRING, 0, false, ""},
	};
	for (const cLiteralCase& X : Xa_cases) {
		// The brackets make the empty text and the leading blank of " 4" visible in a failure
		// message.
		SCOPED_TRACE(std::string("[") + X.S_text + "]");
		LogicOperand* X_op = newOperand(X.S_text);
		// ASSERT, because the value checks below make sense only when the type is right.
		ASSERT_EQ(X_op->N_type, X.N_type) << X_op->getType();
		EXPECT_EQ(X_op->X_link, nullptr);
		// Compared exactly and not within a tolerance, so that an error in the last digit, or a
		// detour through float, is caught. As a float, 16777217 would become 16777216.
		if (X.N_type == LOGIC_NUMERIC) { EXPECT_EQ(X_op->R_val, X.R_val); }
		if (X.N_type == LOGIC_LOGICAL) { EXPECT_EQ(X_op->B_val, X.B_val); }
		if (X.N_type == LOGIC_STRING) { EXPECT_STREQ(X_op->S_val, X.S_string); }
		deleteOperand(X_op);
	}
}

TEST(LogicLiteral, ToStringAndTypeNames) {
	LogicOperand* X_true = newOperand("true");
	LogicOperand* X_num  = newOperand("2.5");
	LogicOperand* X_text = newOperand("abc");
	EXPECT_STREQ(toString(X_true), "true");
	EXPECT_STREQ(toString(X_num), "2.5");
	// A STRING operand has no spelling in toString, so texts must be read from S_val.
	EXPECT_STREQ(toString(X_text), "< ??? >");
	EXPECT_STREQ(toString(getLogicNA()), "<N/A>");
	EXPECT_STREQ(X_true->getType(), "LOGICAL");
	EXPECT_STREQ(X_num->getType(), "NUMERIC");
	EXPECT_STREQ(X_text->getType(), "STRING");
	EXPECT_STREQ(getLogicNA()->getType(), "NA");
	LogicOperation* X_tree = parseQuiet("a > 1");
	// A shallow stack copy, retyped by hand to get an operand that wraps an operation. It owns
	// nothing: X_tree and X_true are freed through their own pointers below.
	LogicOperand    X_wrap = *X_true;
	X_wrap.N_type          = LOGIC_OPERATION;
	X_wrap.X_op            = X_tree;
	EXPECT_STREQ(toString(&X_wrap), "<OPERATION>");
	EXPECT_STREQ(X_wrap.getType(), "OPERATION");
	X_wrap.N_type = LOGIC_NUMERIC | LOGIC_STRING;
	EXPECT_STREQ(X_wrap.getType(), "NUMERIC") << "the lowest set flag names the type";
	// With no flag set there is no name to return, so getType halts.
	X_wrap.N_type = 0;
	EXPECT_EXIT(X_wrap.getType(), ::testing::ExitedWithCode(1), "Invalid operand type \\[0\\]");
	deleteOperation(X_tree);
	deleteOperand(X_true);
	deleteOperand(X_num);
	deleteOperand(X_text);
}

// ---------------------------------------------------------------- evaluation

struct cEvalCase {
	const char* S_expr;
	// Names left out here stay text literals, so an empty list is right for expressions made of
	// constants.
	tBindings   Xa_bind;
	const char* S_result;
};

TEST(LogicEval, TableOfExpressions) {
	// The operand types choose the comparison: 10 > 9 holds for numbers, while "10x" < "9x" holds
	// because '1' sorts before '9'. Against a logical, a number is first turned into one, so "true
	// == 0.5" is true. One missing side gives NA. Two missing sides count as equal, so >= and <=
	// are true and != is false.
	const cEvalCase Xa_cases[] = {
		// comparisons of bound numbers
		{"A > 1", {{"A", "5"}}, "LOGICAL:true"},
		{"A > 1", {{"A", "1"}}, "LOGICAL:false"},
		{"A >= 1", {{"A", "1"}}, "LOGICAL:true"},
		{"A == 5000", {{"A", "5k"}}, "LOGICAL:true"},
		{"A > B", {{"A", "10"}, {"B", "9"}}, "LOGICAL:true"}, // numeric, not text order
		{"AGE >= 18 & SEX == 2", {{"AGE", "20"}, {"SEX", "2"}}, "LOGICAL:true"},
		{"AGE >= 18 & SEX == 2", {{"AGE", "17"}, {"SEX", "2"}}, "LOGICAL:false"},
		{"AGE < 18 | SEX == 2", {{"AGE", "30"}, {"SEX", "1"}}, "LOGICAL:false"},
		{"AGE < 18 | SEX == 2", {{"AGE", "30"}, {"SEX", "2"}}, "LOGICAL:true"},
		// integers past 2^24 stay apart (a float holds 20240100 and 20240101 alike)
		{"D == 20240101", {{"D", "20240100"}}, "LOGICAL:false"},
		{"D == 20240101", {{"D", "20240101"}}, "LOGICAL:true"},
		{"D < 20240101", {{"D", "20240100"}}, "LOGICAL:true"},
		{"D + 1 == 20240102", {{"D", "20240101"}}, "LOGICAL:true"},
		{"D > 16777216", {{"D", "16777217"}}, "LOGICAL:true"},
		{"D == 0.3", {{"D", "0.3"}}, "LOGICAL:true"},
		// values at the ends of the doubles: the largest is no infinity, the
		// smallest subnormal no 1e-308, the smallest normal not a few units off
		{"X * 0.5 < 1e308", {{"X", "1.7976931348623157e308"}}, "LOGICAL:true"},
		{"X * 0.5 < 1e308", {{"X", "1.797693134862315e308"}}, "LOGICAL:true"},
		{"X < 1e-320 & X > 0", {{"X", "4.94e-324"}}, "LOGICAL:true"},
		{"X * 2 == 4.4501477170144028e-308", {{"X", "2.2250738585072014e-308"}}, "LOGICAL:true"},
		// strings compare byte-wise; unbound words are text literals
		{"A == B", {{"A", "abc"}, {"B", "abc"}}, "LOGICAL:true"},
		{"A < B", {{"A", "10x"}, {"B", "9x"}}, "LOGICAL:true"},
		{"A != B", {{"A", "abc"}, {"B", "abd"}}, "LOGICAL:true"},
		{"SEX == male", {{"SEX", "male"}}, "LOGICAL:true"},
		{"SEX == male", {{"SEX", "female"}}, "LOGICAL:false"},
		// logical against numeric: non-zero counts as true
		{"2 > false", {}, "LOGICAL:true"},
		{"false < 2", {}, "LOGICAL:true"},
		{"true == 0.5", {}, "LOGICAL:true"},
		{"false == 0", {}, "LOGICAL:true"},
		{"A == true", {{"A", "true"}}, "LOGICAL:true"},
		// arithmetic, precedence, brackets
		{"1 + 2 * 3", {}, "NUMERIC:7"},
		{"[1 + 2] * 3", {}, "NUMERIC:9"},
		{"8 - 2 - 1", {}, "NUMERIC:5"},
		{"2 ^ 3 ^ 2", {}, "NUMERIC:64"},
		{"7 / 2", {}, "NUMERIC:3.5"},
		{"true + true", {}, "NUMERIC:2"},
		{"A * 2 + 1 > 10", {{"A", "5"}}, "LOGICAL:true"},
		{"1 / A", {{"A", "0"}}, "NUMERIC:inf"},
		{"A & B", {{"A", "0"}, {"B", "3"}}, "LOGICAL:false"},
		{"A | B", {{"A", "0"}, {"B", "3"}}, "LOGICAL:true"},
		// NaN: equal to nothing, but a true value
		{"[0 / 0] == [0 / 0]", {}, "LOGICAL:false"},
		{"[0 / 0] != 1", {}, "LOGICAL:true"},
		{"[0 / 0] > 1", {}, "LOGICAL:false"},
		{"[0 / 0] <= 1", {}, "LOGICAL:false"},
		{"[0 / 0] & true", {}, "LOGICAL:true"},
		{"[0 / 0] == true", {}, "LOGICAL:true"},
		// missing values
		{"A > 1", {{"A", nullptr}}, "NA"},
		{"1 == A", {{"A", nullptr}}, "NA"},
		{"A == B", {{"A", "x"}, {"B", nullptr}}, "NA"},
		{"A == B", {{"A", nullptr}, {"B", nullptr}}, "LOGICAL:true"},
		{"A >= B", {{"A", nullptr}, {"B", nullptr}}, "LOGICAL:true"},
		{"A <= B", {{"A", nullptr}, {"B", nullptr}}, "LOGICAL:true"},
		{"A != B", {{"A", nullptr}, {"B", nullptr}}, "LOGICAL:false"},
		{"A > B", {{"A", nullptr}, {"B", nullptr}}, "LOGICAL:false"},
		{"A < B", {{"A", nullptr}, {"B", nullptr}}, "LOGICAL:false"},
	};
	for (const cEvalCase& X : Xa_cases) {
		std::string S_trace = X.S_expr;
		// The bindings join the trace because many rows share an expression. The null test is
		// needed since a std::string cannot be extended with a null pointer.
		for (const auto& B : X.Xa_bind) S_trace += std::string(" ") + B.first + "=" + (B.second ? B.second : "<NA>");
		SCOPED_TRACE(S_trace);
		EXPECT_EQ(evalText(X.S_expr, X.Xa_bind), X.S_result);
	}
}

TEST(LogicEval, TypeErrorsHalt) {
	// The last row marks the limit of NA propagation: "A > 1" with A missing gives NA, but &
	// accepts only LOGICAL or NUMERIC and halts on it. In the first row A is bound to the text
	// "NA", which is a STRING and not a missing value.
	const struct {
		const char* S_expr;
		tBindings   Xa_bind;
		const char* S_regex;
	} Xa_cases[] = {
		{"A > 1", {{"A", "NA"}}, "understand.*Incomparable two operand, between \\[STRING\\] and \\[NUMERIC\\]"},
		{"A > 1", {}, "Incomparable two operand, between \\[STRING\\] and \\[NUMERIC\\]: text \\[A\\] and \\[1\\]"},
		// the refusal names the variable with its value and the word
		{"BMI == abc", {{"BMI", "25.1"}}, "between \\[NUMERIC\\] and \\[STRING\\]: variable \\[BMI\\] = \\[25.1\\] and text \\[abc\\]"},
		{"GRP > 3", {{"GRP", "a"}}, "between \\[STRING\\] and \\[NUMERIC\\]: variable \\[GRP\\] = \\[a\\] and \\[3\\]"},
		{"BMI * 2 < x", {{"BMI", "25"}}, "between \\[NUMERIC\\] and \\[STRING\\]: \\[BMI \\* 2\\] and text \\[x\\]"},
		{"D == x", {{"D", "20240101"}}, "variable \\[D\\] = \\[20240101\\] and text \\[x\\]"},
		{"1 == A", {{"A", "x"}}, "Incomparable two operand, between \\[NUMERIC\\] and \\[STRING\\]"},
		{"A == true", {{"A", "x"}}, "Incomparable two operand, between \\[STRING\\] and \\[LOGICAL\\]"},
		{"A + B", {{"A", "abc"}, {"B", "1"}}, "tsError.*Right value requires LOGICAL or NUMERIC, but \\[STRING\\]"},
		{"B - A", {{"A", "abc"}, {"B", "1"}}, "Right value requires LOGICAL or NUMERIC, but \\[STRING\\]"},
		{"A > 1 & B < 2", {{"A", nullptr}, {"B", "1"}}, "Right value requires LOGICAL or NUMERIC, but \\[NA\\]"},
	};
	for (const auto& X : Xa_cases) {
		SCOPED_TRACE(X.S_expr);
		// Parsed outside the child process, so a halt can come only from the evaluation.
		LogicOperation* X_tree = parseQuiet(X.S_expr);
		EXPECT_EXIT(evaluate(X_tree, X.Xa_bind), ::testing::ExitedWithCode(1), X.S_regex);
		deleteOperation(X_tree);
	}
}

TEST(LogicEval, HandBuiltOperations) {
	// Built by hand because the parser refuses "!x". Negation takes its operand on the left and
	// needs the right side to be null.
	LogicOperation X_op = {newOperand("true"), nullptr, LOGIC_OP_NOT};
	LogicOperand*  X_res = understand(&X_op);
	EXPECT_EQ(X_res->N_type, LOGIC_LOGICAL);
	EXPECT_FALSE(X_res->B_val);
	deleteOperand(X_res);

	X_op.N_op = LOGIC_OP_LT; // a comparison without right side meets a missing value
	X_res     = understand(&X_op);
	EXPECT_EQ(X_res->N_type, LOGIC_NA);
	// An NA result is passed to deleteOperand like any other, so callers need no special case.
	deleteOperand(X_res);

	X_op.N_op = LOGIC_OP_ADD;
	EXPECT_EXIT(understand(&X_op), ::testing::ExitedWithCode(1), "Second operator of right-value is NULL");
	// An operator code without a meaning must be reported as such, even though the right side is
	// still null here.
	X_op.N_op = 99;
	EXPECT_EXIT(understand(&X_op), ::testing::ExitedWithCode(1),
	            "INVL_OPERATOR.*Incompatible operator \\[unknown operator\\] was assigned in general operation action");
	X_op.N_op    = LOGIC_OP_NOT;
	X_op.X_right = newOperand("1");
	EXPECT_EXIT(understand(&X_op), ::testing::ExitedWithCode(1), "Right-value have two operators for NEGATION");
	deleteOperand(X_op.X_left);
	// Negation does not convert numbers, unlike & and |, which accept them as logical values.
	X_op.X_left = newOperand("3");
	deleteOperand(X_op.X_right);
	// The deleted pointer is cleared so that neither the next evaluation nor clearOperation
	// touches it again.
	X_op.X_right = nullptr;
	EXPECT_EXIT(understand(&X_op), ::testing::ExitedWithCode(1), "Right value requires LOGICAL, but \\[NUMERIC\\]");

	// A side that is null stays null in the clone, so operations with one operand can be copied.
	LogicOperation* X_copy = LogicOperation::clone(&X_op);
	EXPECT_EQ(X_copy->X_right, nullptr);
	EXPECT_EQ(render(X_copy->X_left), "3");
	deleteOperation(X_copy);
	X_op.X_left->N_type = 0;
	EXPECT_EXIT(LogicOperation::clone(&X_op), ::testing::ExitedWithCode(1), "Non-clonable operand type \\[0\\]");
	// The real type is put back before the release, so clearOperation meets a valid operand.
	X_op.X_left->N_type = LOGIC_NUMERIC;
	clearOperation(X_op);
	// After the clearing, the left side is null too, and evaluating an operation without operands
	// halts.
	EXPECT_EXIT(understand(&X_op), ::testing::ExitedWithCode(1), "SYSERR");
}

// ---------------------------------------------------------------- binding

TEST(LogicBind, OneValueServesEveryUseOfTheName) {
	LogicOperation* X_tree = parseQuiet("A + A");
	// bindVariable takes over this operand, so the test never deletes it.
	LogicOperand*   X_val  = numberOperand(3);
	bindVariable(X_tree, "A", X_val);
	ASSERT_EQ(X_tree->X_left->N_type, LOGIC_VARIABLE);
	// Comparing pointers shows that both uses share one operand and not two equal copies.
	EXPECT_EQ(X_tree->X_left->X_link, X_val);
	EXPECT_EQ(X_tree->X_right->X_link, X_val);
	LogicOperand* X_res = understand(X_tree);
	EXPECT_FLOAT_EQ(X_res->R_val, 6);
	deleteOperand(X_res);

	// Binding again releases the earlier value once (a sanitizer build checks).
	bindVariable(X_tree, "A", numberOperand(4));
	X_res = understand(X_tree);
	// 4 + 4 = 8 shows that both uses moved to the new value; a stale link would give 7.
	EXPECT_FLOAT_EQ(X_res->R_val, 8);
	deleteOperand(X_res);
	bindVariable(X_tree, "A", getLogicNA());
	// The second call releases NA as the earlier value, which must leave the shared operand
	// intact.
	bindVariable(X_tree, "A", getLogicNA());
	EXPECT_EQ(getLogicNA()->N_type, LOGIC_NA);
	bindVariable(X_tree, "unused", numberOperand(1)); // matched nothing: freed at once
	deleteOperation(X_tree);
	EXPECT_EQ(getLogicNA()->N_type, LOGIC_NA) << "the shared NA operand is never freed";
}

TEST(LogicBind, ClonesShareBoundValuesSafely) {
	LogicOperation* X_tree = parseQuiet("A * 2 > B");
	bindVariable(X_tree, "A", numberOperand(5));
	LogicOperation* X_copy = LogicOperation::clone(X_tree);
	// The left side of ">" is an operand wrapping "A * 2", so A lies one operation deeper. The
	// clone copies the link and not the value behind it.
	EXPECT_EQ(X_copy->X_left->X_op->X_left->X_link, X_tree->X_left->X_op->X_left->X_link);
	deleteOperation(X_tree); // the copy keeps the shared value alive
	// B is bound after the copying, and only in the clone. The evaluation then compares 5 * 2 = 10
	// with 9.
	bindVariable(X_copy, "B", numberOperand(9));
	LogicOperand* X_res = understand(X_copy);
	EXPECT_EQ(X_res->N_type, LOGIC_LOGICAL);
	EXPECT_TRUE(X_res->B_val);
	deleteOperand(X_res);
	deleteOperation(X_copy);
}

TEST(LogicBind, PerItemLoopLeavesTheParsedTreeUntouched) {
	// "case" is never bound, so it stays a text literal that the bound STATUS is compared with.
	LogicOperation*    X_tree   = parseQuiet("AGE >= 18 & STATUS == case");
	const char*        Sa_age[] = {"20", "12", "40"};
	const char*        Sa_st[]  = {"case", "case", "control"};
	// The second item fails on age, 12 against 18, and the third on status, so each side of &
	// decides one result.
	const bool         Ba_exp[] = {true, false, false};
	for (int i = 0; i < 3; i++) {
		LogicOperand* X_res = evaluate(X_tree, {{"AGE", Sa_age[i]}, {"STATUS", Sa_st[i]}});
		ASSERT_EQ(X_res->N_type, LOGIC_LOGICAL);
		EXPECT_EQ(X_res->B_val, Ba_exp[i]) << i;
		deleteOperand(X_res);
	}
	// A binding left behind in the parsed tree would show here as "$AGE".
	EXPECT_EQ(render(X_tree), "((AGE >= 18) & (STATUS == case))");
	deleteOperation(X_tree);
}

}  // namespace TESSIR_TEST_FILE
