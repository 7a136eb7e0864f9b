#include "utils/regex.h"

#include <cctype>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// --- Compilation ------------------------------------------------------------------

struct RegexError {
	const char* S_text;
};

bool isClassLetter(char C) { return strchr("aAcCdDlpPsSuwWxX", C) != nullptr && C; }

// The control character of \f \n \r \t \v, or 0 for another letter.
char controlOf(char C) {
	switch (C) {
	case 'f': return '\f';
	case 'n': return '\n';
	case 'r': return '\r';
	case 't': return '\t';
	case 'v': return '\v';
	default: return 0;
	}
}

bool isPrintable(char C) { return isprint((unsigned char)C) != 0; }

// Recursive descent over the pattern, appending nodes to the expression.
class cRegexCompiler {
public:
	cRegexCompiler(const char* S_pattern, CompiledRegex* X_re) : S_pat(S_pattern), X_re(X_re) {}

	void compile() {
		// Node 0 is the whole expression, subexpression 0.
		_newNode(REGEX_GROUP, -1, 0);
		X_re->N_subexp = 1;
		if (!*S_pat) return; // the empty pattern matches the empty text
		int32_t N_list           = _list();
		X_re->Xa_node[0].N_left = N_list;
		if (_peek()) throw RegexError{"unexpected character"};
	}

private:
	char _peek() const { return S_pat[N_pos]; }
	char _peekAfter() const { return S_pat[N_pos] ? S_pat[N_pos + 1] : 0; }

	int32_t _newNode(int32_t N_type, int32_t N_left = -1, int32_t N_right = -1) {
		if (X_re->Xa_node.size() >= REGEX_MAX_NODES) throw RegexError{"expression too large"};
		X_re->Xa_node.push_back(RegexNode{N_type, N_left, N_right, -1});
		return (int32_t)X_re->Xa_node.size() - 1;
	}
	RegexNode& _node(int32_t N_idx) { return X_re->Xa_node[(size_t)N_idx]; }

	// ["^"] sequence ["|" list]; the alternations of a list form a chain to
	// the right, built without recursion.
	int32_t _list() {
		std::vector<int32_t> Na_branch{_branch()};
		while (_peek() == '|') {
			N_pos++;
			Na_branch.push_back(_branch());
		}
		int32_t N_head = Na_branch.back();
		for (size_t i = Na_branch.size() - 1; i-- > 0;) N_head = _newNode(REGEX_ALTER, Na_branch[i], N_head);
		return N_head;
	}

	int32_t _branch() {
		if (_peek() != '^') return _sequence();
		N_pos++;
		int32_t N_begin       = _newNode(REGEX_BEGIN);
		int32_t N_seq         = _sequence();
		_node(N_begin).N_next = N_seq;
		return N_begin;
	}

	// The first element is read whatever its character; the sequence ends at
	// the end of the pattern or before ")", "*", "+" or "|".
	int32_t _sequence() {
		int32_t N_head = _element(), N_tail = N_head;
		while (_peek() && !strchr(")*+|", _peek())) {
			int32_t N_elem        = _element();
			_node(N_tail).N_next  = N_elem;
			N_tail                = N_elem;
		}
		return N_head;
	}

	int32_t _element() {
		int32_t N_atom = _atom();
		char    C      = _peek();
		if (C == '*') return N_pos++, _repeat(N_atom, 0, REGEX_UNBOUNDED);
		if (C == '+') return N_pos++, _repeat(N_atom, 1, REGEX_UNBOUNDED);
		if (C == '?') return N_pos++, _repeat(N_atom, 0, 1);
		if (C == '{') return _braces(N_atom);
		return N_atom;
	}

	int32_t _repeat(int32_t N_atom, uint32_t N_min, uint32_t N_max) {
		return _newNode(REGEX_REPEAT, N_atom, (int32_t)(N_min << 16 | N_max));
	}

	int32_t _atom() {
		char C = _peek();
		switch (C) {
		case '(': return _group();
		case '[': return _class();
		case '$': N_pos++; return _newNode(REGEX_END);
		case '.': N_pos++; return _newNode(REGEX_ANY);
		case '\\': {
			N_pos++;
			char C_esc = _letter();
			if (char C_ctl = controlOf(C_esc)) return _newNode((unsigned char)C_ctl);
			if (isClassLetter(C_esc)) return _newNode(REGEX_ESCAPE, C_esc);
			if (C_esc == 'b' || C_esc == 'B') return _newNode(REGEX_BOUNDARY, C_esc);
			return _newNode((unsigned char)C_esc);
		}
		default: return _newNode((unsigned char)_letter());
		}
	}

	// A printable character of the pattern, consumed.
	char _letter() {
		char C = _peek();
		if (!isPrintable(C)) throw RegexError{"letter expected"};
		N_pos++;
		return C;
	}

	int32_t _group() {
		if (++N_depth > REGEX_MAX_DEPTH) throw RegexError{"nesting too deep"};
		N_pos++;
		int32_t N_group;
		if (_peek() == '?') {
			N_pos++;
			if (_peek() != ':') throw RegexError{"expected paren"};
			N_pos++;
			N_group = _newNode(REGEX_NCGROUP);
		} else {
			N_group = _newNode(REGEX_GROUP, -1, X_re->N_subexp++);
		}
		int32_t N_list         = _list();
		_node(N_group).N_left = N_list;
		if (_peek() != ')') throw RegexError{"expected paren"};
		N_pos++;
		N_depth--;
		return N_group;
	}

	int32_t _class() {
		N_pos++;
		int32_t N_type = REGEX_CLASS;
		if (_peek() == '^') {
			N_pos++;
			N_type = REGEX_NCLASS;
		}
		if (_peek() == ']') throw RegexError{"empty class"};
		int32_t N_class = _newNode(N_type), N_tail = -1;
		while (_peek() != ']') {
			int32_t N_member = _classMember();
			if (N_tail < 0)
				_node(N_class).N_left = N_member;
			else
				_node(N_tail).N_next = N_member;
			N_tail = N_member;
		}
		N_pos++;
		return N_class;
	}

	// A "-" that does not close the class makes a range.
	bool _rangeFollows() const { return _peek() == '-' && _peekAfter() != ']'; }

	int32_t _classMember() {
		char C_low;
		if (_peek() == '\\') {
			N_pos++;
			char C_esc = _letter();
			if (isClassLetter(C_esc)) {
				if (_rangeFollows()) throw RegexError{"cannot use character classes in ranges"};
				return _newNode(REGEX_ESCAPE, C_esc);
			}
			char C_ctl = controlOf(C_esc);
			C_low      = C_ctl ? C_ctl : C_esc;
		} else {
			C_low = _letter();
		}
		if (!_rangeFollows()) return _newNode((unsigned char)C_low);
		N_pos++;
		char C_high;
		if (_peek() == '\\') {
			N_pos++;
			char C_esc = _letter();
			if (isClassLetter(C_esc)) throw RegexError{"cannot use character classes in ranges"};
			char C_ctl = controlOf(C_esc);
			C_high     = C_ctl ? C_ctl : C_esc;
		} else {
			C_high = _letter();
		}
		if ((unsigned char)C_high < (unsigned char)C_low) throw RegexError{"invalid range"};
		return _newNode(REGEX_RANGE, (unsigned char)C_low, (unsigned char)C_high);
	}

	int32_t _braces(int32_t N_atom) {
		N_pos++;
		uint32_t N_min = _count();
		if (_peek() == '}') {
			N_pos++;
			return _repeat(N_atom, N_min, N_min);
		}
		if (_peek() != ',') throw RegexError{", or } expected"};
		N_pos++;
		if (_peek() == '}') {
			N_pos++;
			return _repeat(N_atom, N_min, REGEX_UNBOUNDED);
		}
		uint32_t N_max = _count();
		if (_peek() != '}') throw RegexError{"expected paren"};
		N_pos++;
		// A maximum below the minimum would compile into a repetition that never matches.
		if (N_max < N_min) throw RegexError{"invalid range"};
		return _repeat(N_atom, N_min, N_max);
	}

	// A decimal count of at most 9 digits that fits below the unbounded mark.
	uint32_t _count() {
		if (!isdigit((unsigned char)_peek())) throw RegexError{"number expected"};
		uint32_t N_val = 0;
		for (int N_digit = 0; isdigit((unsigned char)_peek()); N_digit++, N_pos++) {
			if (N_digit == 9) throw RegexError{"overflow in numeric constant"};
			N_val = N_val * 10 + (uint32_t)(_peek() - '0');
		}
		if (N_val >= REGEX_UNBOUNDED) throw RegexError{"overflow in numeric constant"};
		return N_val;
	}

	const char*    S_pat;
	CompiledRegex* X_re;
	size_t         N_pos   = 0;
	int32_t        N_depth = 0;
};

// --- Character classes -------------------------------------------------------------

bool classHolds(char C_letter, unsigned char C) {
	switch (C_letter) {
	case 'a': return isalpha(C);
	case 'A': return !isalpha(C);
	case 'w': return isalnum(C) || C == '_';
	case 'W': return !(isalnum(C) || C == '_');
	case 's': return isspace(C);
	case 'S': return !isspace(C);
	case 'd': return isdigit(C);
	case 'D': return !isdigit(C);
	case 'x': return isxdigit(C);
	case 'X': return !isxdigit(C);
	case 'c': return iscntrl(C);
	case 'C': return !iscntrl(C);
	case 'p': return ispunct(C);
	case 'P': return !ispunct(C);
	case 'l': return islower(C);
	case 'u': return isupper(C);
	default: return false;
	}
}

// The characters of a class node's members (literals, ranges, class escapes)
// as a set of 256 bits, so that a class tests a character in one step
// however many members it lists.
RegexCharSet classSet(const std::vector<RegexNode>& Xa_node, int32_t N_member) {
	RegexCharSet X_set{};
	for (; N_member >= 0; N_member = Xa_node[(size_t)N_member].N_next) {
		const RegexNode& X = Xa_node[(size_t)N_member];
		for (int C = 0; C < 256; C++)
			if (X.N_type < 256 ? C == X.N_type
			    : X.N_type == REGEX_RANGE ? C >= X.N_left && C <= X.N_right
			                               : classHolds((char)X.N_left, (unsigned char)C))
				X_set[(size_t)C / 64] |= uint64_t(1) << (C % 64);
	}
	return X_set;
}

// --- The program ------------------------------------------------------------------

// The node tree as a program of instructions for the set-of-states
// simulation: a character test (a literal, ".", a class or a class escape,
// as the node types) or a test of the position (^, $, \b, \B) goes on to the
// next instruction; REGEX_SPLIT goes to both of its targets, the first one
// preferred; REGEX_JUMP to its target; REGEX_SAVE records the position in a
// capture slot; REGEX_MATCH ends a match.  A repetition {n,m} is written as
// n copies of its body and m - n nested optional copies; an unbounded one
// loops back over its last mandatory copy (or over an optional one).
class cProgramWriter {
public:
	explicit cProgramWriter(CompiledRegex* X_re) : X_re(X_re), Xa_node(X_re->Xa_node) {}

	void write() {
		_node(0);
		_emit(REGEX_MATCH);
	}

private:
	int32_t _emit(int32_t N_op, int32_t N_x = -1, int32_t N_y = -1) {
		if (X_re->Xa_prog.size() >= REGEX_MAX_PROGRAM) throw RegexError{"expression too large"};
		X_re->Xa_prog.push_back(RegexInstr{N_op, N_x, N_y});
		return (int32_t)X_re->Xa_prog.size() - 1;
	}
	int32_t _here() const { return (int32_t)X_re->Xa_prog.size(); }

	void _sequence(int32_t N_head) {
		for (int32_t N_idx = N_head; N_idx >= 0; N_idx = Xa_node[N_idx].N_next) _node(N_idx);
	}

	void _node(int32_t N_idx) {
		const RegexNode X = Xa_node[N_idx];
		switch (X.N_type) {
		case REGEX_GROUP:
			_emit(REGEX_SAVE, 2 * X.N_right);
			_sequence(X.N_left);
			_emit(REGEX_SAVE, 2 * X.N_right + 1);
			return;
		case REGEX_NCGROUP: _sequence(X.N_left); return;
		case REGEX_ALTER: _alternation(N_idx); return;
		case REGEX_REPEAT: _repeat(X); return;
		case REGEX_CLASS:
		case REGEX_NCLASS:
			// One set per class node: a class repeated by a count shares it.
			if (Na_setOf.empty()) Na_setOf.assign(Xa_node.size(), -1);
			if (Na_setOf[(size_t)N_idx] < 0) {
				Na_setOf[(size_t)N_idx] = (int32_t)X_re->Xa_classSet.size();
				X_re->Xa_classSet.push_back(classSet(Xa_node, X.N_left));
			}
			_emit(X.N_type, Na_setOf[(size_t)N_idx]);
			return;
		default: _emit(X.N_type, X.N_left); // a character or position test
		}
	}

	// Every branch of a chain of alternations, the earlier ones preferred.
	void _alternation(int32_t N_idx) {
		std::vector<int32_t> Na_exit;
		for (;;) {
			const RegexNode X      = Xa_node[N_idx];
			int32_t         N_split = _emit(REGEX_SPLIT, _here() + 1);
			_sequence(X.N_left);
			Na_exit.push_back(_emit(REGEX_JUMP));
			X_re->Xa_prog[(size_t)N_split].N_y = _here();
			const RegexNode& X_right = Xa_node[X.N_right];
			if (X_right.N_type != REGEX_ALTER || X_right.N_next >= 0) {
				_sequence(X.N_right);
				break;
			}
			N_idx = X.N_right;
		}
		for (int32_t N_jump : Na_exit) X_re->Xa_prog[(size_t)N_jump].N_x = _here();
	}

	void _repeat(const RegexNode& X) {
		const uint32_t N_min = (uint32_t)X.N_right >> 16, N_max = (uint32_t)X.N_right & 0xFFFF;
		if (N_max == REGEX_UNBOUNDED) {
			for (uint32_t i = 1; i < N_min; i++) _node(X.N_left);
			int32_t N_loop = _here();
			if (N_min == 0) {
				int32_t N_split = _emit(REGEX_SPLIT, N_loop + 1);
				_node(X.N_left);
				_emit(REGEX_JUMP, N_loop);
				X_re->Xa_prog[(size_t)N_split].N_y = _here();
			} else {
				_node(X.N_left);
				_emit(REGEX_SPLIT, N_loop, _here() + 1);
			}
			return;
		}
		for (uint32_t i = 0; i < N_min; i++) _node(X.N_left);
		std::vector<int32_t> Na_skip;
		for (uint32_t i = N_min; i < N_max; i++) {
			Na_skip.push_back(_emit(REGEX_SPLIT, _here() + 1));
			_node(X.N_left);
		}
		for (int32_t N_split : Na_skip) X_re->Xa_prog[(size_t)N_split].N_y = _here();
	}

	CompiledRegex*                X_re;
	const std::vector<RegexNode>& Xa_node;
	std::vector<int32_t>          Na_setOf; // per node, the index of its class set (-1 none yet)
};

// --- Matching ---------------------------------------------------------------------

// The set-of-states simulation (a Pike machine): the threads of one
// position, each an instruction and its captures, in order of preference, at
// most one per instruction.  Every way through the pattern is followed at
// once, so an alternation tries each branch and a repetition every count,
// and a match is the one that the first preferred way reaches: the match of a
// backtracking engine that tries the branches in order and repeats greedily.
// The steps are the threads visited (and a step per 16 capture slots
// copied), at most a few per instruction and position.
//
// The match itself carries one slot, where it began, so that a thread costs
// the same whatever the number of groups; the captures of the groups come
// from a second pass over the match found (the preferred way to its end is
// the preferred way of the whole match), made when they are first asked for.
class cRegexMachine {
public:
	cRegexMachine(CompiledRegex* X_re, bool B_captures)
	    : X_re(X_re), Xa_prog(X_re->Xa_prog), B_captures(B_captures),
	      N_slots(B_captures ? (size_t)X_re->N_subexp * 2 : 1), Na_seen(X_re->Na_seen), N_stamp(X_re->N_stamp) {
		Na_seen.resize(Xa_prog.size(), 0);
	}

	// A match starting at a position of [S_firstStart, S_stopStart) (only at
	// S_firstStart unless B_search) and ending anywhere or, when S_onlyEnd is
	// given, there.  False when none is found or the budget ran out (refused).
	bool run(const char* S_firstStart, const char* S_stopStart, bool B_search, const char* S_onlyEnd,
	         const char** Sp_begin, const char** Sp_end) {
		const char* S_textEnd = X_re->S_textEnd;
		bool        B_found   = false;
		_next();
		_start(X_cur, S_firstStart);
		for (const char* S_pos = S_firstStart;; S_pos++) {
			_next();
			X_nxt.clear();
			for (size_t t = 0; t < X_cur.Na_pc.size(); t++) {
				if (!_step(1)) return false;
				const RegexInstr&  X       = Xa_prog[(size_t)X_cur.Na_pc[t]];
				const char* const* Sa_caps = &X_cur.Sa_caps[t * N_slots];
				if (X.N_op == REGEX_MATCH) {
					if (S_onlyEnd && S_pos != S_onlyEnd) continue;
					*Sp_begin = Sa_caps[0];
					*Sp_end   = S_pos;
					if (B_captures) _record(Sa_caps);
					B_found = true;
					break; // the threads after it are less preferred
				}
				if (S_pos < S_textEnd && _accepts(X, (unsigned char)*S_pos))
					_add(X_nxt, X_cur.Na_pc[t] + 1, S_pos + 1, Sa_caps);
				if (X_re->B_refused) return false;
			}
			if (S_pos >= S_textEnd || (S_onlyEnd && S_pos >= S_onlyEnd)) break;
			if (B_search && !B_found && S_pos + 1 < S_stopStart) _start(X_nxt, S_pos + 1);
			if (X_re->B_refused) return false;
			std::swap(X_cur, X_nxt);
			if (X_cur.Na_pc.empty() && (!B_search || B_found || S_pos + 1 >= S_stopStart)) break;
		}
		return B_found;
	}

private:
	struct ThreadList {
		std::vector<int32_t>     Na_pc;
		std::vector<const char*> Sa_caps; // N_slots per thread
		void                     clear() { Na_pc.clear(), Sa_caps.clear(); }
	};
	struct Pending {
		int32_t N_pc;
		size_t  N_caps; // offset in Sa_scratch
	};

	// A step of the budget: false, and the match refused, once it runs out.
	bool _step(uint64_t N) {
		if (X_re->B_refused) return false;
		if (X_re->N_steps + N > X_re->N_stepBudget) {
			X_re->B_refused = true;
			return false;
		}
		X_re->N_steps += N;
		return true;
	}

	// A new generation of the instructions' marks: the list being filled
	// holds each instruction once.
	void _next() {
		if (++N_stamp == 0) {
			std::fill(Na_seen.begin(), Na_seen.end(), 0);
			N_stamp = 1;
		}
	}

	void _start(ThreadList& X_list, const char* S_pos) {
		std::vector<const char*> Sa_none(N_slots, nullptr);
		_add(X_list, 0, S_pos, Sa_none.data());
	}

	// Adds the threads that instruction N_pc leads to at S_pos without
	// reading a character, in order of preference (a depth-first walk with a
	// stack of its own, so that no chain of instructions recurses).
	void _add(ThreadList& X_list, int32_t N_pc, const char* S_pos, const char* const* Sa_from) {
		Sa_scratch.assign(Sa_from, Sa_from + N_slots);
		Xa_stack.assign(1, Pending{N_pc, 0});
		while (!Xa_stack.empty()) {
			Pending X_p = Xa_stack.back();
			Xa_stack.pop_back();
			if (!_step(1)) return;
			if (Na_seen[(size_t)X_p.N_pc] == N_stamp) continue;
			Na_seen[(size_t)X_p.N_pc] = N_stamp;
			const RegexInstr& X = Xa_prog[(size_t)X_p.N_pc];
			switch (X.N_op) {
			case REGEX_JUMP: Xa_stack.push_back(Pending{X.N_x, X_p.N_caps}); break;
			case REGEX_SPLIT:
				Xa_stack.push_back(Pending{X.N_y, X_p.N_caps});
				Xa_stack.push_back(Pending{X.N_x, X_p.N_caps});
				break;
			case REGEX_SAVE: {
				if (!B_captures && X.N_x != 0) { // only where the match began
					Xa_stack.push_back(Pending{X_p.N_pc + 1, X_p.N_caps});
					break;
				}
				if (!_step(1 + N_slots / 16)) return;
				size_t N_copy = Sa_scratch.size();
				Sa_scratch.resize(N_copy + N_slots);
				std::copy_n(Sa_scratch.begin() + (std::ptrdiff_t)X_p.N_caps, N_slots,
				            Sa_scratch.begin() + (std::ptrdiff_t)N_copy);
				Sa_scratch[N_copy + (B_captures ? (size_t)X.N_x : 0)] = S_pos;
				Xa_stack.push_back(Pending{X_p.N_pc + 1, N_copy});
				break;
			}
			case REGEX_BEGIN:
			case REGEX_END:
			case REGEX_BOUNDARY:
				if (_holds(X, S_pos)) Xa_stack.push_back(Pending{X_p.N_pc + 1, X_p.N_caps});
				break;
			default: // a character test or the end of a match
				if (!_step(N_slots / 16)) return;
				X_list.Na_pc.push_back(X_p.N_pc);
				X_list.Sa_caps.insert(X_list.Sa_caps.end(), Sa_scratch.begin() + (std::ptrdiff_t)X_p.N_caps,
				                      Sa_scratch.begin() + (std::ptrdiff_t)(X_p.N_caps + N_slots));
			}
		}
	}

	bool _holds(const RegexInstr& X, const char* S_pos) const {
		switch (X.N_op) {
		case REGEX_BEGIN: return S_pos == X_re->S_textBegin;
		case REGEX_END: return S_pos == X_re->S_textEnd;
		default: return _isBoundary(S_pos) == (X.N_x == 'b');
		}
	}

	bool _accepts(const RegexInstr& X, unsigned char C) const {
		if (X.N_op < 256) return C == X.N_op;
		switch (X.N_op) {
		case REGEX_ANY: return true;
		case REGEX_CLASS: return _inSet(X.N_x, C);
		case REGEX_NCLASS: return !_inSet(X.N_x, C);
		case REGEX_ESCAPE: return classHolds((char)X.N_x, C);
		default: return false;
		}
	}

	bool _inSet(int32_t N_set, unsigned char C) const {
		return (X_re->Xa_classSet[(size_t)N_set][C / 64] >> (C % 64)) & 1;
	}

	// Where exactly one of the character before and the character at the
	// position is white space, the outside of the text counting as white space.
	bool _isBoundary(const char* S_pos) const {
		bool B_spaceBefore = S_pos == X_re->S_textBegin || isspace((unsigned char)S_pos[-1]);
		bool B_spaceAt     = S_pos >= X_re->S_textEnd || isspace((unsigned char)*S_pos);
		return B_spaceBefore != B_spaceAt;
	}

	// The captures of the match; a subexpression that took no part has none.
	void _record(const char* const* Sa_caps) {
		for (size_t k = 0; k < X_re->Xa_match.size(); k++) {
			const char *S_b = Sa_caps[2 * k], *S_e = Sa_caps[2 * k + 1];
			X_re->Xa_match[k] = S_b && S_e && S_e >= S_b ? RegexMatch{S_b, (size_t)(S_e - S_b)} : RegexMatch{nullptr, 0};
		}
	}

	CompiledRegex*                 X_re;
	const std::vector<RegexInstr>& Xa_prog;
	const bool                     B_captures;
	const size_t                   N_slots;
	std::vector<uint32_t>&         Na_seen; // the expression's marks, kept between matches
	uint32_t&                      N_stamp;
	ThreadList                     X_cur, X_nxt;
	std::vector<const char*>       Sa_scratch;
	std::vector<Pending>           Xa_stack;
};

// The steps of a match or a search: N_stepsPerChar for each position of the
// text (the end included), saturating; the length of the program does not
// count, only that of the written pattern through N_stepsPerChar.
uint64_t stepBudget(const CompiledRegex* X_re) {
	const uint64_t N_positions = (uint64_t)(X_re->S_textEnd - X_re->S_textBegin) + 1;
	if (!X_re->N_stepsPerChar) return 0;
	return N_positions > UINT64_MAX / X_re->N_stepsPerChar ? UINT64_MAX : N_positions * X_re->N_stepsPerChar;
}

void startMatch(CompiledRegex* X_re, const char* S_from, const char* S_to) {
	X_re->S_textBegin       = S_from;
	X_re->S_textEnd         = S_to;
	X_re->N_stepBudget      = stepBudget(X_re);
	X_re->N_steps           = 0;
	X_re->B_refused         = false;
	X_re->B_capturesPending = false;
	for (RegexMatch& X : X_re->Xa_match) X = RegexMatch{nullptr, 0};
}

// The match found: the whole match now, the groups' captures when first asked for.
bool matchFound(CompiledRegex* X_re, const char* S_begin, const char* S_end) {
	X_re->Xa_match[0]       = RegexMatch{S_begin, (size_t)(S_end - S_begin)};
	X_re->B_capturesPending = X_re->N_subexp > 1;
	return true;
}

// The second pass: the captures of the match from its beginning to its end,
// with a budget of its own; a pass that runs out leaves the groups without
// captures, and the match stands.
void fillCaptures(CompiledRegex* X_re) {
	X_re->B_capturesPending = false;
	const RegexMatch X_whole  = X_re->Xa_match[0];
	const bool       B_before = X_re->B_refused;
	X_re->N_steps             = 0;
	X_re->B_refused           = false;
	const char *S_b = nullptr, *S_e = nullptr;
	if (!cRegexMachine(X_re, true).run(X_whole.S_begin, X_whole.S_begin + 1, false, X_whole.S_begin + X_whole.N_len,
	                                   &S_b, &S_e))
		for (size_t k = 1; k < X_re->Xa_match.size(); k++) X_re->Xa_match[k] = RegexMatch{nullptr, 0};
	X_re->Xa_match[0] = X_whole;
	X_re->B_refused   = B_before;
}

} // namespace

CompiledRegex* regexCompile(const char* S_pattern, const char** S_error) {
	CompiledRegex* X_re = new CompiledRegex;
	try {
		if (!S_pattern) throw RegexError{"letter expected"};
		X_re->Xa_node.reserve(strlen(S_pattern) + 1);
		cRegexCompiler(S_pattern, X_re).compile();
		cProgramWriter(X_re).write();
	} catch (const RegexError& X_err) {
		delete X_re;
		if (S_error) *S_error = X_err.S_text;
		return nullptr;
	}
	X_re->Xa_match.assign((size_t)X_re->N_subexp, RegexMatch{nullptr, 0});
	// The node count is bounded (REGEX_MAX_NODES), so the product cannot overflow.
	X_re->N_stepsPerChar = REGEX_STEPS_PER_CELL * ((uint64_t)strlen(S_pattern) + 1);
	return X_re;
}

void regexFree(CompiledRegex* X_re) { delete X_re; }

bool regexMatch(CompiledRegex* X_re, const char* S_text) {
	if (!X_re) return false;
	X_re->B_refused = false;
	if (!S_text) return false;
	const char* S_to = S_text + strlen(S_text);
	startMatch(X_re, S_text, S_to);
	const char *S_b = nullptr, *S_e = nullptr;
	return cRegexMachine(X_re, false).run(S_text, S_text + 1, false, S_to, &S_b, &S_e) && matchFound(X_re, S_b, S_e);
}

bool regexSearch(CompiledRegex* X_re, const char* S_text, const char** S_begin, const char** S_end) {
	if (!S_text) return false;
	return regexSearchRange(X_re, S_text, S_text + strlen(S_text), S_begin, S_end);
}

bool regexSearchRange(CompiledRegex* X_re, const char* S_from, const char* S_to, const char** S_begin,
                      const char** S_end) {
	if (!X_re) return false;
	X_re->B_refused = false;
	if (!S_from || !S_to || S_from >= S_to) return false;
	startMatch(X_re, S_from, S_to);
	const char *S_b = nullptr, *S_e = nullptr;
	if (!cRegexMachine(X_re, false).run(S_from, S_to, true, nullptr, &S_b, &S_e)) return false;
	if (S_begin) *S_begin = S_b;
	if (S_end) *S_end = S_e;
	return matchFound(X_re, S_b, S_e);
}

bool regexRefused(const CompiledRegex* X_re) { return X_re && X_re->B_refused; }

int32_t regexSubexpCount(const CompiledRegex* X_re) { return X_re ? X_re->N_subexp : 0; }

bool regexGetSubexp(CompiledRegex* X_re, int32_t N, RegexMatch* X_match) {
	if (!X_re || N < 0 || N >= X_re->N_subexp) return false;
	if (N > 0 && X_re->B_capturesPending) fillCaptures(X_re);
	if (X_match) *X_match = X_re->Xa_match[(size_t)N];
	return true;
}
