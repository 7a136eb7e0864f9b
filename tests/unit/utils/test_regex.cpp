#include "test_paths.h"
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "utils/regex.h"

namespace TESSIR_TEST_FILE {

namespace {

struct RegexFree {
	void operator()(CompiledRegex* X) const { regexFree(X); }
};
using RegexPtr = std::unique_ptr<CompiledRegex, RegexFree>;

RegexPtr compile(const std::string& S_pattern) {
	const char* S_err = nullptr;
	RegexPtr    X_re(regexCompile(S_pattern.c_str(), &S_err));
	EXPECT_TRUE(X_re) << S_pattern << ": " << (S_err ? S_err : "");
	return X_re;
}

// A pattern whose handling of its shape is under test rather than the budget:
// each position of a text may take a step per instruction of its program
// (and a few more), so that the match runs to its answer.
RegexPtr compileWithProgramBudget(const std::string& S_pattern) {
	RegexPtr X_re = compile(S_pattern);
	if (X_re) X_re->N_stepsPerChar = 8 * (X_re->Xa_prog.size() + 16);
	return X_re;
}

// The compilation error of a pattern, "" when it compiles.
std::string compileError(const std::string& S_pattern) {
	const char* S_err = "<not set>";
	RegexPtr    X_re(regexCompile(S_pattern.c_str(), &S_err));
	return X_re ? "" : S_err;
}

// Groups 1.. of the last match as the table writes them: begin:end, "-" for
// a group that took no part.
std::string groupSpans(CompiledRegex* X_re, const char* S_text) {
	std::string S_out;
	for (int32_t i = 1; i < regexSubexpCount(X_re); i++) {
		RegexMatch X_m{nullptr, 0};
		EXPECT_TRUE(regexGetSubexp(X_re, i, &X_m));
		if (i > 1) S_out += ';';
		if (!X_m.S_begin)
			S_out += '-';
		else
			S_out += std::to_string(X_m.S_begin - S_text) + ":" + std::to_string(X_m.S_begin - S_text + X_m.N_len);
	}
	return S_out;
}

std::vector<std::string> splitTabs(const std::string& S_line) {
	std::vector<std::string> Sa_field;
	size_t                   N_from = 0;
	for (size_t N_tab; (N_tab = S_line.find('\t', N_from)) != std::string::npos; N_from = N_tab + 1)
		Sa_field.push_back(S_line.substr(N_from, N_tab - N_from));
	Sa_field.push_back(S_line.substr(N_from));
	return Sa_field;
}

// The rows of a table of tests/data/regex after its header, each checked
// to have N_col cells.
std::vector<std::vector<std::string>> tableRows(const std::string& S_name, size_t N_col) {
	std::ifstream X_in(std::string(testDataDir()) + "/regex/" + S_name);
	EXPECT_TRUE(X_in.good()) << S_name;
	std::vector<std::vector<std::string>> Xa_row;
	std::string                           S_line;
	std::getline(X_in, S_line); // header
	while (std::getline(X_in, S_line)) {
		Xa_row.push_back(splitTabs(S_line));
		EXPECT_EQ(Xa_row.back().size(), N_col) << S_line;
		if (Xa_row.back().size() != N_col) Xa_row.pop_back();
	}
	return Xa_row;
}

} // namespace

// Patterns and texts against Python's re (tests/data/regex/make_matches.py);
// rows with a note hold this matcher's own answer and say what Python gives.
TEST(RegexTest, TableAgainstPython) {
	int N_rows = 0, N_own = 0;
	for (const std::vector<std::string>& Sa : tableRows("matches.tsv", 8)) {
		const std::string &S_pat = Sa[0], &S_text = Sa[1];
		SCOPED_TRACE("pattern [" + S_pat + "] text [" + S_text + "] " + Sa[7]);
		RegexPtr X_re = compile(S_pat);
		ASSERT_TRUE(X_re);
		const char* S_t = S_text.c_str();
		bool        B_full = regexMatch(X_re.get(), S_t);
		EXPECT_EQ(B_full, Sa[2] == "1");
		EXPECT_FALSE(regexRefused(X_re.get()));
		RegexMatch X_whole{nullptr, 0};
		if (B_full && Sa[3] != ".") {
			EXPECT_EQ(groupSpans(X_re.get(), S_t), Sa[3]);
			ASSERT_TRUE(regexGetSubexp(X_re.get(), 0, &X_whole));
			EXPECT_EQ(X_whole.S_begin, S_t);
			EXPECT_EQ(X_whole.N_len, S_text.size());
		}
		const char *S_begin = nullptr, *S_end = nullptr;
		bool        B_found = regexSearch(X_re.get(), S_t, &S_begin, &S_end);
		EXPECT_EQ(B_found, Sa[4] == "1");
		EXPECT_FALSE(regexRefused(X_re.get()));
		if (B_found) {
			EXPECT_EQ(std::to_string(S_begin - S_t) + ":" + std::to_string(S_end - S_t), Sa[5]);
			if (Sa[6] != ".") {
				EXPECT_EQ(groupSpans(X_re.get(), S_t), Sa[6]);
			}
			ASSERT_TRUE(regexGetSubexp(X_re.get(), 0, &X_whole));
			EXPECT_EQ(X_whole.S_begin, S_begin);
			EXPECT_EQ(X_whole.S_begin + X_whole.N_len, S_end);
		}
		N_rows++;
		N_own += !Sa[7].empty();
	}
	EXPECT_GE(N_rows, 80);
	EXPECT_GE(N_own, 2);
}

// Whole-name matches against GNU grep -xE (tests/data/regex/make_whole.sh):
// every alternative and every count of a repetition is tried, so v0|v01
// matches v01 and rs1|rs12 matches rs12.
TEST(RegexTest, WholeMatchesAgainstGrep) {
	int N_rows = 0, N_yes = 0;
	for (const std::vector<std::string>& Sa : tableRows("whole.tsv", 3)) {
		RegexPtr X_re = compile(Sa[0]);
		ASSERT_TRUE(X_re);
		EXPECT_EQ(regexMatch(X_re.get(), Sa[1].c_str()), Sa[2] == "1") << Sa[0] << " on " << Sa[1];
		EXPECT_FALSE(regexRefused(X_re.get()));
		N_rows++;
		N_yes += Sa[2] == "1";
	}
	EXPECT_GE(N_rows, 40);
	EXPECT_GE(N_yes, 20);
	EXPECT_GE(N_rows - N_yes, 15);
}

TEST(RegexTest, CompilationErrors) {
	const struct {
		const char* S_pattern;
		const char* S_error;
	} Xa_case[] = {
	    {"a{", "number expected"},
	    {"a{1", ", or } expected"},
	    {"a{1,2", "expected paren"},
	    {"[]", "empty class"},
	    {"[^]", "empty class"},
	    {"[", "letter expected"},
	    {"[a-", "letter expected"},
	    {"(a", "expected paren"},
	    {"a)", "unexpected character"},
	    {"[z-a]", "invalid range"},
	    {"[\\d-z]", "cannot use character classes in ranges"},
	    {"[a-\\d]", "cannot use character classes in ranges"},
	    {"a{70000}", "overflow in numeric constant"},
	    {"a{65535}", "overflow in numeric constant"},
	    {"a{1,65535}", "overflow in numeric constant"},
	    {"a{0000000001}", "overflow in numeric constant"}, // a tenth digit
	    {"a{1,x}", "number expected"},
	    {"a{1x}", ", or } expected"},
	    {"(?x)", "expected paren"},
	    {"a**", "unexpected character"},
	    {"(a**)", "expected paren"},
	    {"a|", "letter expected"},
	    {"a\\", "letter expected"},
	    {"a\x01", "letter expected"},
	    {"a\tb", "letter expected"},
	    {"()", "expected paren"},
	    {"a{3,1}", "invalid range"}, // a maximum below the minimum
	    {"(ab){65534,0}", "invalid range"},
	};
	for (const auto& X : Xa_case) EXPECT_EQ(compileError(X.S_pattern), X.S_error) << X.S_pattern;
	for (const char* S_ok : {"a{65534}", "a{0,65534}", "a{000000001}", "*a", "a??", "[a-]", "[-a]", "a|b|c"})
		EXPECT_EQ(compileError(S_ok), "") << S_ok;
	EXPECT_EQ(regexCompile("a{", nullptr), nullptr);
	EXPECT_EQ(regexCompile(nullptr, nullptr), nullptr);
	regexFree(nullptr);
}

// Where the pattern's characters are literal although they could be operators.
TEST(RegexTest, LiteralOperators) {
	const struct {
		const char* S_pattern;
		const char* S_text;
		bool        B_match;
	} Xa_case[] = {
	    {"*a", "*a", true},  // a leading star
	    {"+", "+", true},
	    {"a??", "a?", true}, // a question mark after a quantifier
	    {"a??", "?", true},
	    {"a??", "a", false},
	    {"a^", "a^", true},  // "^" only anchors at the start of a list
	    {"(|a)", "|a", true},
	    {"\\t", "\t", true},
	    {"[\\t-\\r]+", "\t\n\v\f\r", true},
	    {"[\\t-\\r]", " ", false},
	    {"\\q\\(", "q(", true},
	    {"[\\]]", "]", true},
	    {"[\\b]", "b", true}, // no boundary inside a class
	};
	for (const auto& X : Xa_case) {
		RegexPtr X_re = compile(X.S_pattern);
		ASSERT_TRUE(X_re);
		EXPECT_EQ(regexMatch(X_re.get(), X.S_text), X.B_match) << X.S_pattern << " on " << X.S_text;
	}
}

// Each class escape, alone and inside a class, against the C library.
TEST(RegexTest, ClassEscapesFollowTheCLibrary) {
	const struct {
		char C_letter;
		int (*F_class)(int);
		bool B_not;
	} Xa_case[] = {
	    {'a', isalpha, false}, {'A', isalpha, true},  {'s', isspace, false}, {'S', isspace, true},
	    {'d', isdigit, false}, {'D', isdigit, true},  {'x', isxdigit, false}, {'X', isxdigit, true},
	    {'c', iscntrl, false}, {'C', iscntrl, true},  {'p', ispunct, false}, {'P', ispunct, true},
	    {'l', islower, false}, {'u', isupper, false},
	};
	for (const auto& X : Xa_case) {
		RegexPtr X_alone = compile(std::string("\\") + X.C_letter);
		RegexPtr X_inSet = compile(std::string("[\\") + X.C_letter + "]");
		RegexPtr X_notIn = compile(std::string("[^\\") + X.C_letter + "]");
		for (int C = 1; C < 256; C++) {
			const char S_text[] = {(char)C, 0};
			bool       B_want   = (X.F_class(C) != 0) != X.B_not;
			EXPECT_EQ(regexMatch(X_alone.get(), S_text), B_want) << X.C_letter << " " << C;
			EXPECT_EQ(regexMatch(X_inSet.get(), S_text), B_want) << X.C_letter << " " << C;
			EXPECT_EQ(regexMatch(X_notIn.get(), S_text), !B_want) << X.C_letter << " " << C;
		}
	}
	RegexPtr X_word = compile("\\w"), X_nonWord = compile("\\W");
	for (int C = 1; C < 256; C++) {
		const char S_text[] = {(char)C, 0};
		bool       B_word   = isalnum(C) || C == '_';
		EXPECT_EQ(regexMatch(X_word.get(), S_text), B_word) << C;
		EXPECT_EQ(regexMatch(X_nonWord.get(), S_text), !B_word) << C;
	}
}

// A boundary lies where exactly one of the character before the position and
// the character at it is blank: in "ab cd" at 0, 2, 3 and 5.
TEST(RegexTest, WordBoundaries) {
	const std::string S_text = "ab cd";
	for (size_t i = 0; i <= S_text.size(); i++) {
		bool     B_boundary = i == 0 || i == 2 || i == 3 || i == 5;
		RegexPtr X_b        = compile(S_text.substr(0, i) + "\\b" + S_text.substr(i));
		RegexPtr X_nb       = compile(S_text.substr(0, i) + "\\B" + S_text.substr(i));
		EXPECT_EQ(regexMatch(X_b.get(), S_text.c_str()), B_boundary) << i;
		EXPECT_EQ(regexMatch(X_nb.get(), S_text.c_str()), !B_boundary) << i;
	}
	RegexPtr X_ab = compile("a\\bb"), X_cd = compile("\\bcd");
	EXPECT_FALSE(regexMatch(X_ab.get(), "ab"));
	const char *S_begin, *S_end;
	ASSERT_TRUE(regexSearch(X_cd.get(), S_text.c_str(), &S_begin, &S_end));
	EXPECT_EQ(S_begin - S_text.c_str(), 3);
	// No boundary in an empty text, nor between two blanks.
	RegexPtr X_b = compile("\\b"), X_nb = compile("\\B"), X_blank = compile(" \\b ");
	EXPECT_FALSE(regexMatch(X_b.get(), ""));
	EXPECT_TRUE(regexMatch(X_nb.get(), ""));
	EXPECT_FALSE(regexMatch(X_blank.get(), "  "));
}

// Nothing that consumes a character reads past the end of the text or range.
TEST(RegexTest, NothingReadsPastTheEnd) {
	const struct {
		const char* S_pattern;
		const char* S_text;
	} Xa_case[] = {
	    {"a\\S\\S", "a"}, {"a\\W", "a"}, {"a\\D", "a"}, {"a\\A", "a"}, {"a\\P", "a"}, {"a\\C", "a"},
	    {"a\\X", "a"},    {"a[^b]", "a"}, {"a.", "a"},   {"a\\c", "a"}, {"ab", "a"},
	};
	for (const auto& X : Xa_case) {
		// The text is a block of its own, so a read past its terminator is caught
		// by the address sanitizer.
		std::unique_ptr<char[]> S_text(new char[strlen(X.S_text) + 1]);
		strcpy(S_text.get(), X.S_text);
		RegexPtr X_re = compile(X.S_pattern);
		EXPECT_FALSE(regexMatch(X_re.get(), S_text.get())) << X.S_pattern;
		EXPECT_FALSE(regexSearch(X_re.get(), S_text.get(), nullptr, nullptr)) << X.S_pattern;
	}
	// Within a range, the characters after its end are not part of the text.
	const char  S_text[] = "abc";
	const char *S_begin = nullptr, *S_end = nullptr;
	RegexPtr    X_abc = compile("abc"), X_bS = compile("b\\S"), X_abEnd = compile("ab$"), X_bBegin = compile("^b");
	EXPECT_FALSE(regexSearchRange(X_abc.get(), S_text, S_text + 2, &S_begin, &S_end));
	EXPECT_FALSE(regexSearchRange(X_bS.get(), S_text, S_text + 2, &S_begin, &S_end));
	EXPECT_TRUE(regexSearchRange(X_abEnd.get(), S_text, S_text + 2, &S_begin, &S_end));
	EXPECT_EQ(S_begin, S_text);
	EXPECT_EQ(S_end, S_text + 2);
	EXPECT_TRUE(regexSearchRange(X_bBegin.get(), S_text + 1, S_text + 3, &S_begin, &S_end));
	EXPECT_EQ(S_begin, S_text + 1);
	EXPECT_FALSE(regexSearchRange(X_abc.get(), S_text, S_text, &S_begin, &S_end));
}

TEST(RegexTest, HostilePatternsEndCleanly) {
	const int N_deep = 100000;
	EXPECT_EQ(compileError(std::string(N_deep, '(') + "a" + std::string(N_deep, ')')), "nesting too deep");
	std::string S_nc;
	for (int i = 0; i < N_deep; i++) S_nc += "(?:";
	EXPECT_EQ(compileError(S_nc + "a" + std::string(N_deep, ')')), "nesting too deep");
	EXPECT_EQ(compileError(std::string(REGEX_MAX_DEPTH, '(') + "a" + std::string(REGEX_MAX_DEPTH, ')')), "");
	EXPECT_EQ(compileError(std::string(REGEX_MAX_NODES + 1, 'a')), "expression too large");

	// A long chain of alternatives compiles and matches without recursion,
	// within the budget its written length gives.
	std::string S_alt;
	for (int i = 0; i < N_deep; i++) S_alt += "a|";
	RegexPtr X_alt = compile(S_alt + "b");
	EXPECT_TRUE(regexMatch(X_alt.get(), "b"));
	EXPECT_FALSE(regexMatch(X_alt.get(), "c"));
	EXPECT_FALSE(regexRefused(X_alt.get()));

	// A long sequence of optional groups: every way through it is followed,
	// without recursion, and the groups' captures are found when asked for.
	std::string S_chain;
	for (int i = 0; i < 500; i++) S_chain += "(a?)";
	RegexPtr    X_chain = compileWithProgramBudget(S_chain);
	std::string S_as(500, 'a');
	EXPECT_TRUE(regexMatch(X_chain.get(), S_as.c_str()));
	EXPECT_TRUE(regexMatch(X_chain.get(), S_as.substr(1).c_str()));
	EXPECT_FALSE(regexMatch(X_chain.get(), (S_as + "a").c_str()));
	EXPECT_FALSE(regexRefused(X_chain.get()));
	const char* S_short = "aab";
	RegexPtr    X_short = compile("(a?)(a?)b");
	EXPECT_TRUE(regexMatch(X_short.get(), S_short));
	EXPECT_EQ(groupSpans(X_short.get(), S_short), "0:1;1:2");

	// Counted repetitions nested so deep that the program would pass its
	// limit are refused at compilation; below it they compile.
	EXPECT_EQ(compileError("(a{5000}){5000}"), "expression too large");
	EXPECT_EQ(compileError("((a{2}){2}){2}"), "");

	// Repetitions of repetitions: every count is tried, in a few steps per
	// instruction and character.
	std::string S_deep, S_abab;
	for (int i = 0; i < 1000; i++) S_deep += "(?:ab+){2}", S_abab += "abab";
	RegexPtr X_deep = compile(S_deep);
	EXPECT_TRUE(regexMatch(X_deep.get(), S_abab.c_str()));
	EXPECT_FALSE(regexMatch(X_deep.get(), S_abab.substr(2).c_str()));
	EXPECT_FALSE(regexRefused(X_deep.get()));

	// Nested repetitions of a body that can match nothing stop at once.
	RegexPtr    X_nest = compile("((a*)*)*b");
	std::string S_cs(5000, 'c');
	EXPECT_FALSE(regexMatch(X_nest.get(), S_cs.c_str()));
	EXPECT_FALSE(regexSearch(X_nest.get(), S_cs.c_str(), nullptr, nullptr));
	RegexPtr X_empty = compile("(a*)*");
	EXPECT_TRUE(regexMatch(X_empty.get(), ""));
	EXPECT_TRUE(regexMatch(X_empty.get(), "aaa"));
}

// Nested repetitions, whose lookaheads once cost steps exponential in the
// chain, are answered: each instruction is held at most once per position, so
// the steps stay within a few per instruction and character, far below the
// budget.
TEST(RegexTest, NestedRepetitionsStayWithinAFewStepsPerCell) {
	for (int N_chain : {14, 18}) {
		std::string S_pattern;
		for (int i = 0; i < N_chain; i++) S_pattern += "(?:a+){2}";
		SCOPED_TRACE(S_pattern);
		RegexPtr       X_re   = compile(S_pattern);
		const uint64_t N_prog = X_re->Xa_prog.size();
		for (size_t N_len : {2 * (size_t)N_chain - 1, 2 * (size_t)N_chain, 5 * (size_t)N_chain}) {
			const std::string S_text(N_len, 'a');
			EXPECT_EQ(regexMatch(X_re.get(), S_text.c_str()), N_len >= 2 * (size_t)N_chain) << N_len;
			EXPECT_FALSE(regexRefused(X_re.get()));
			EXPECT_LE(X_re->N_steps, 4 * N_prog * (N_len + 1));
			EXPECT_EQ(regexSearch(X_re.get(), S_text.c_str(), nullptr, nullptr), N_len >= 2 * (size_t)N_chain);
			EXPECT_FALSE(regexRefused(X_re.get()));
		}
	}
	EXPECT_FALSE(regexRefused(nullptr));
}

// The steps of a match are bounded by the written pattern and the name, not
// by the program: nested counted repetitions of a short pattern write out a
// long program, whose every instruction a match could visit at every
// position, and such a pattern is refused within the steps its text allows,
// however long its program.  The patterns of names, an alternation of a
// thousand names among them, stay inside that budget.
TEST(RegexTest, StepsAreBoundedByTheWrittenPatternAndTheName) {
	const char* Sa_name[] = {"rs1", "rs1234567", "chr12:123456789:ACGTACGT:A"};
	// The whole-name answers on the three names, "-" where the pattern is refused.
	struct {
		std::string S_pattern;
		const char* S_answers;
	} Xa_case[] = {
	    {"(.{0,1000}){0,1000}", "---"},
	    {"(.?){2000}", "---"},
	    {"((.{0,40}){0,40}){0,40}", "---"},
	    {"rs[0-9]{1,12}", "110"},
	    {"rs.{0,1000}", "110"},
	    {"(rs|ss|kgp)[0-9]+(_[ACGT]+)?", "110"},
	    {".*1.*2.*3.*", "011"},
	    {"rs1|rs2|rs3|rs4|rs5|rs6|rs7|rs8|rs9|rs10|rs11|rs12", "100"},
	    {[] {
		     std::string S;
		     for (int i = 1000; i < 2000; i++) S += "rs" + std::to_string(i) + "|";
		     return S + "rs1";
	     }(),
	     "100"},
	    // A class tests a character at once, however many members it lists.
	    {"rs[" + std::string(200000, 'a') + "1]", "100"},
	};
	for (const auto& X : Xa_case) {
		RegexPtr X_re = compile(X.S_pattern);
		ASSERT_TRUE(X_re);
		for (int k = 0; k < 3; k++) {
			const char* S_name = Sa_name[k];
			SCOPED_TRACE(X.S_pattern.substr(0, 40) + " on " + S_name);
			const uint64_t N_budget  = REGEX_STEPS_PER_CELL * (X.S_pattern.size() + 1) * (strlen(S_name) + 1);
			const bool     B_refused = X.S_answers[k] == '-';
			EXPECT_EQ(regexMatch(X_re.get(), S_name), X.S_answers[k] == '1');
			EXPECT_EQ(regexRefused(X_re.get()), B_refused);
			EXPECT_LE(X_re->N_steps, N_budget);
			regexSearch(X_re.get(), S_name, nullptr, nullptr);
			EXPECT_EQ(regexRefused(X_re.get()), B_refused);
			EXPECT_LE(X_re->N_steps, N_budget);
		}
	}
}

// The budget still bounds what a match may cost: the captures of a match with
// thousands of groups copy thousands of slots per thread, and a search for
// them past the budget leaves the groups without captures, while the match
// stands.
TEST(RegexTest, CapturesBeyondTheBudgetAreLeftOut) {
	std::string S_pattern;
	for (int i = 0; i < 400; i++) S_pattern += "(a?)";
	RegexPtr          X_re = compileWithProgramBudget(S_pattern);
	const std::string S_text(400, 'a');
	ASSERT_TRUE(regexMatch(X_re.get(), S_text.c_str()));
	X_re->N_stepBudget = 10000; // far below the slots the captures would copy
	RegexMatch X_m{nullptr, 0};
	ASSERT_TRUE(regexGetSubexp(X_re.get(), 1, &X_m));
	EXPECT_EQ(X_m.S_begin, nullptr);
	ASSERT_TRUE(regexGetSubexp(X_re.get(), 0, &X_m));
	EXPECT_EQ(X_m.S_begin, S_text.c_str());
	EXPECT_EQ(X_m.N_len, S_text.size());
	EXPECT_FALSE(regexRefused(X_re.get()));
}

// Matching walks the program without recursion: flat sequences of 500
// repetitions match, and 5,000 nested levels are refused at compilation.
TEST(RegexTest, LongFlatSequencesMatchDeepNestingIsRefused) {
	const int   N = 500;
	std::string S_plus, S_class, S_group, S_text(N, 'a');
	for (int i = 0; i < N; i++) S_plus += "a+", S_class += "[a-c]{1,2}", S_group += "(?:a|b)+";
	RegexPtr X_plus = compileWithProgramBudget(S_plus), X_class = compileWithProgramBudget(S_class),
	         X_group = compileWithProgramBudget(S_group);
	EXPECT_TRUE(regexMatch(X_plus.get(), S_text.c_str()));
	EXPECT_FALSE(regexRefused(X_plus.get()));
	EXPECT_TRUE(regexMatch(X_plus.get(), (S_text + "aaa").c_str()));
	EXPECT_FALSE(regexMatch(X_plus.get(), S_text.substr(1).c_str()));
	EXPECT_FALSE(regexMatch(X_plus.get(), (S_text + "b").c_str()));
	const char *S_begin = nullptr, *S_end = nullptr;
	std::string S_padded = "xx" + S_text + "y";
	ASSERT_TRUE(regexSearch(X_plus.get(), S_padded.c_str(), &S_begin, &S_end));
	EXPECT_EQ(S_begin - S_padded.c_str(), 2);
	EXPECT_EQ(S_end - S_padded.c_str(), 2 + N);
	// Each repetition takes one or two: from N to 2N characters.
	EXPECT_TRUE(regexMatch(X_class.get(), S_text.c_str()));
	EXPECT_TRUE(regexMatch(X_class.get(), (S_text + "a").c_str()));
	EXPECT_TRUE(regexMatch(X_class.get(), (S_text + S_text).c_str()));
	EXPECT_FALSE(regexMatch(X_class.get(), (S_text + S_text + "a").c_str()));
	EXPECT_FALSE(regexMatch(X_class.get(), S_text.substr(1).c_str()));
	EXPECT_TRUE(regexMatch(X_group.get(), S_text.c_str()));

	const int   N_deep = 5000;
	std::string S_nest = std::string(N_deep, '(') + "a+", S_ncNest;
	for (int i = 0; i < N_deep; i++) S_nest += ")+", S_ncNest += "(?:";
	EXPECT_EQ(compileError(S_nest), "nesting too deep");
	EXPECT_EQ(compileError(S_ncNest + "a" + std::string(N_deep, ')')), "nesting too deep");
}

TEST(RegexTest, RepetitionLimits) {
	RegexPtr    X_star = compile("a*"), X_exact = compile("a{65534}"), X_range = compile("a{2,3}b");
	std::string S_long(100000, 'a');
	// An unbounded repetition has no cap.
	EXPECT_TRUE(regexMatch(X_star.get(), S_long.c_str()));
	EXPECT_TRUE(regexMatch(X_exact.get(), std::string(65534, 'a').c_str()));
	EXPECT_FALSE(regexMatch(X_exact.get(), std::string(65533, 'a').c_str()));
	EXPECT_FALSE(regexMatch(X_range.get(), "ab"));
	EXPECT_TRUE(regexMatch(X_range.get(), "aab"));
	EXPECT_TRUE(regexMatch(X_range.get(), "aaab"));
	EXPECT_FALSE(regexMatch(X_range.get(), "aaaab"));
}

TEST(RegexTest, EmptyPatternAndSubexpressions) {
	RegexPtr X_empty = compile("");
	EXPECT_TRUE(regexMatch(X_empty.get(), ""));
	EXPECT_FALSE(regexMatch(X_empty.get(), "a"));
	EXPECT_EQ(regexSubexpCount(X_empty.get()), 1);

	RegexPtr X_re = compile("(a|b)(?:x)(c)");
	EXPECT_EQ(regexSubexpCount(X_re.get()), 3);
	const char* S_text = "bxc";
	ASSERT_TRUE(regexMatch(X_re.get(), S_text));
	RegexMatch X_m;
	EXPECT_FALSE(regexGetSubexp(X_re.get(), -1, &X_m));
	EXPECT_FALSE(regexGetSubexp(X_re.get(), 3, &X_m));
	ASSERT_TRUE(regexGetSubexp(X_re.get(), 2, &X_m));
	EXPECT_EQ(X_m.S_begin, S_text + 2);
	EXPECT_EQ(X_m.N_len, 1u);
	// A new match forgets the captures of the last one.
	EXPECT_FALSE(regexMatch(X_re.get(), "q"));
	ASSERT_TRUE(regexGetSubexp(X_re.get(), 1, &X_m));
	EXPECT_EQ(X_m.S_begin, nullptr);
	EXPECT_EQ(X_m.N_len, 0u);
}

}  // namespace TESSIR_TEST_FILE
