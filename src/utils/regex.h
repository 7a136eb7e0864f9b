// A small regular-expression engine over byte strings.
//
// Syntax: "^" at the beginning of a list (the whole pattern, a group or a
// branch) anchors it at the beginning of the text; "$" the end; "." any
// character; "[...]" and "[^...]" classes of characters, ranges a-b and class
// escapes; "(...)" capturing groups numbered from 1 in the order of their
// opening brackets; "(?:...)" non-capturing groups; "|" alternation; the
// quantifiers "*", "+", "?", "{n}", "{n,}" and "{n,m}" (n <= m, both at most
// 65534; a maximum below the minimum is refused as "invalid range").
// Escapes: \f \n \r \t \v are those control characters; \a letters, \w
// letters, digits and "_", \s white space, \d digits, \x hexadecimal digits,
// \c control characters, \p punctuation, \l lower case and \u upper case,
// each by the C library's classification, the upper-case letter (\A \W \S
// \D \X \C \P) the complement; \b a word boundary and \B its complement
// (outside a class); a backslash before any other character gives that
// character.  A word boundary is where exactly one of the character before
// the position and the character at it is white space, the outside of the
// text counting as white space.  The empty pattern matches the empty text.
//
// Matching follows every way through the pattern at once (a set-of-states
// simulation over the compiled program), so every branch of an alternation
// and every count of a repetition is tried: a|ab matches "ab", v0|v01 matches
// "v01" and .*_A matches "x_A_A".  Of the matches it reports the one that a
// backtracking engine trying branches in order and repeating greedily finds
// first, with its captures.  A search reports the match that starts first;
// it tries the start positions before the end of the range only, so it never
// finds a match at the end of the range and never matches in an empty range.
//
// The pattern compiles into a tree of nodes and the tree into a program of
// instructions, a counted repetition {n,m} into n copies of its body and m - n
// optional ones.  Hostile patterns are refused at compilation (nesting deeper
// than REGEX_MAX_DEPTH, more than REGEX_MAX_NODES nodes or REGEX_MAX_PROGRAM
// instructions, as nested counts such as (a{5000}){5000} would make).  A
// match holds each instruction at most once per position, so its steps grow
// with the program's length times the text's.  The program of a short
// pattern can be long, (.{0,1000}){0,1000} holds two million instructions,
// so the steps of a match or a search are bounded by what was written, not
// by the program: N_stepsPerChar for each position of the text (the end
// included), which regexCompile sets to REGEX_STEPS_PER_CELL for each
// character of the written pattern (and one more), counting the capture
// slots it copies.  A match or search that runs out answers false and
// regexRefused says so; that false says nothing about the text.  A pattern
// without counted repetitions has a program about as long as itself and
// stays far inside that budget (an alternation of a thousand names
// included); nested counts that write out far more than was written run out
// on the first name, so matching many names costs at most the budget times
// their characters, whatever the pattern.
//
// A compiled expression keeps the state of its last match (text bounds,
// captures, the marks of its instructions): one expression is not matched
// from two threads at once.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

const int32_t  REGEX_MAX_DEPTH      = 256;
const size_t   REGEX_MAX_NODES      = 1u << 18;
const size_t   REGEX_MAX_PROGRAM    = 1u << 21;
const uint64_t REGEX_STEPS_PER_CELL = 256;

// Node types: 0 to 255 a literal character, the others below.
enum : int32_t {
	REGEX_REPEAT   = 256, // left: repeated node; right: minimum << 16 | maximum (0xFFFF unbounded)
	REGEX_ALTER    = 257, // left: first branch; right: second branch
	REGEX_GROUP    = 258, // left: first node; right: subexpression number
	REGEX_NCGROUP  = 259, // left: first node
	REGEX_ANY      = 260,
	REGEX_CLASS    = 261, // left: first member
	REGEX_ESCAPE   = 262, // left: the class letter
	REGEX_NCLASS   = 263, // left: first member
	REGEX_RANGE    = 264, // left: lower character; right: upper character
	REGEX_END      = 266,
	REGEX_BEGIN    = 267,
	REGEX_BOUNDARY = 268, // left: 'b' or 'B'
	// Instructions of the program only:
	REGEX_SPLIT    = 269, // x: the preferred next instruction; y: the other
	REGEX_JUMP     = 270, // x: the next instruction
	REGEX_SAVE     = 271, // x: the capture slot (2k the beginning of subexpression k, 2k + 1 its end)
	REGEX_MATCH    = 272,
};

const uint32_t REGEX_UNBOUNDED = 0xFFFF;

struct RegexNode {
	int32_t N_type;
	int32_t N_left;
	int32_t N_right;
	int32_t N_next; // the following node of a sequence, -1 for none
};

// One instruction: a character or position test takes the node's type and
// left value as N_op and N_x (a class its set in Xa_classSet instead) and
// goes on to the next instruction.
struct RegexInstr {
	int32_t N_op;
	int32_t N_x;
	int32_t N_y;
};

// The characters of a character class, one bit each.
using RegexCharSet = std::array<uint64_t, 4>;

// One subexpression's match; a null beginning when it took no part.
struct RegexMatch {
	const char* S_begin;
	size_t      N_len;
};

struct CompiledRegex {
	const char*             S_textEnd   = nullptr;
	const char*             S_textBegin = nullptr;
	std::vector<RegexNode>  Xa_node;    // node 0 is the whole expression
	std::vector<RegexInstr> Xa_prog;    // the program of the node tree
	std::vector<RegexCharSet> Xa_classSet; // the sets of the class instructions (their x)
	int32_t                 N_subexp     = 0; // 1 for the whole expression plus one per capturing group
	std::vector<RegexMatch> Xa_match;
	std::vector<uint32_t>   Na_seen;          // per instruction, the generation that last held it
	uint32_t                N_stamp      = 0; // the generation under way
	uint64_t                N_steps      = 0; // steps of the match or search under way
	uint64_t                N_stepBudget = 0; // steps allowed to it
	uint64_t                N_stepsPerChar = REGEX_STEPS_PER_CELL; // the budget per position of a text (set by regexCompile)
	bool                    B_refused    = false; // the last match or search was given up
	bool                    B_capturesPending = false; // the groups' captures of the last match are still to find
};

// The compiled pattern, or null with *S_error set (when S_error is given) to
// the reason.
CompiledRegex* regexCompile(const char* S_pattern, const char** S_error);
// Frees an expression; null is allowed.
void regexFree(CompiledRegex* X_re);
// True when the whole text matches; false when it does not or the match was
// refused (regexRefused).
bool regexMatch(CompiledRegex* X_re, const char* S_text);
// True when a match starts somewhere in the text, with its first and
// one-past-last positions; false when none does or the search was refused.
bool regexSearch(CompiledRegex* X_re, const char* S_text, const char** S_begin, const char** S_end);
// The same within [S_from, S_to).
bool regexSearchRange(CompiledRegex* X_re, const char* S_from, const char* S_to, const char** S_begin,
                      const char** S_end);
// True when the last match or search ran out of its step budget and was
// given up: its false does not say that the text fails to
// match.
bool regexRefused(const CompiledRegex* X_re);
// The number of subexpressions, the whole expression included.
int32_t regexSubexpCount(const CompiledRegex* X_re);
// Subexpression N of the last match (0 is the whole match); false when N is
// negative or not below the count.  The groups' captures are found when first
// asked for, so the text of the match must still be there; a search for them
// that runs out of its budget leaves the groups without captures.
bool regexGetSubexp(CompiledRegex* X_re, int32_t N, RegexMatch* X_match);
