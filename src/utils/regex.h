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
// Matching commits without backtracking:
// - a repetition stops at the first position, after at least one match of
//   its body, where the node that follows it matches (one step of lookahead,
//   no backtracking into the repetition), so a*a does not match "aaa",
//   .*_A does not match "x_A_A" and [0-9]+[0-9] does not match "123";
//   a following repetition of minimum 0 is not looked at, and the
//   repetition then takes as many matches as it can;
// - an alternation takes its first branch whenever that branch matches, so
//   a|ab does not match "ab";
// - an unbounded repetition stops after 65,536 matches, and one whose body
//   matched the empty text stops there.
// A search tries the start positions before the end of the range only, so it
// never finds a match at the end of the range and never matches in an empty
// range.
//
// Hostile patterns are refused at compilation (nesting deeper than
// REGEX_MAX_DEPTH, more than REGEX_MAX_NODES nodes).  A sequence is walked
// and a repetition's passes are looped, and a lookahead only asks whether the
// following node matches (a following repetition's minimum passes, not the
// rest of it), so the recursion grows with the nesting of the pattern, not
// with its length, and most patterns take a few steps per node and text
// position: a+ written 5,000 times matches 5,000 a's.  Only a lookahead into
// a repetition of minimum 2 or more runs that repetition's body in full
// (every pass but the last); when the body ends in a repetition, whose own
// lookahead reaches past it, such lookaheads chain along the pattern: they
// recurse once per element, as in (?:ab+){2} repeated, and their steps grow
// exponentially with the chain, as in (?:a+){2} repeated.
//
// So a match is refused when it would recurse deeper than
// REGEX_MAX_RECURSION or take more steps (entries into a node, to match it
// or to probe it) than its budget: REGEX_STEPS_PER_CELL times the number of
// compiled nodes (at most one more than the pattern's characters) times the
// text's length plus one; a search gives each start position that budget,
// for the length of its whole range.  A refused match or search answers
// false and regexRefused says so; that false says nothing about the text.
//
// A compiled expression keeps the state of its last match (text bounds,
// captures): one expression is not matched from two threads at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

const int32_t  REGEX_MAX_DEPTH      = 256;
const size_t   REGEX_MAX_NODES      = 1u << 18;
const int32_t  REGEX_MAX_RECURSION  = 4096;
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
};

const uint32_t REGEX_UNBOUNDED = 0xFFFF;

struct RegexNode {
	int32_t N_type;
	int32_t N_left;
	int32_t N_right;
	int32_t N_next; // the following node of a sequence, -1 for none
};

// One subexpression's match; a null beginning when it took no part.
struct RegexMatch {
	const char* S_begin;
	size_t      N_len;
};

struct CompiledRegex {
	const char*             S_textEnd   = nullptr;
	const char*             S_textBegin = nullptr;
	std::vector<RegexNode>  Xa_node;    // node 0 is the whole expression
	int32_t                 N_subexp     = 0; // 1 for the whole expression plus one per capturing group
	std::vector<RegexMatch> Xa_match;
	int32_t                 N_depth      = 0; // recursion depth of the match under way
	uint64_t                N_steps      = 0; // steps of the last attempt (one start position)
	uint64_t                N_stepBudget = 0; // steps allowed to one attempt on the text under way
	bool                    B_refused    = false; // the last match or search was given up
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
// True when the last match or search ran out of its step budget or its
// recursion and was given up: its false does not say that the text fails to
// match.
bool regexRefused(const CompiledRegex* X_re);
// The number of subexpressions, the whole expression included.
int32_t regexSubexpCount(const CompiledRegex* X_re);
// Subexpression N of the last match (0 is the whole match); false when N is
// negative or not below the count.
bool regexGetSubexp(const CompiledRegex* X_re, int32_t N, RegexMatch* X_match);
