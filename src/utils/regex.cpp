#include "utils/regex.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace {

const int32_t N_REPEAT_CAP = 65536;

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

// --- Matching ---------------------------------------------------------------------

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

class cRegexMatcher {
public:
	explicit cRegexMatcher(CompiledRegex* X_re) : X_re(X_re), Xa_node(X_re->Xa_node) {}

	// Where node N_idx matched from S_pos ends, or null.  N_next is the node
	// that follows it when its own sequence has ended.
	const char* node(int32_t N_idx, const char* S_pos, int32_t N_next) {
		if (!_step()) return nullptr;
		const char* S_end = _node(N_idx, S_pos, N_next);
		X_re->N_depth--;
		return X_re->B_refused ? nullptr : S_end;
	}

private:
	// Whether node N_idx matches at S_pos, without where it ends: all that a
	// repetition's lookahead asks.  Only the matches whose end positions
	// matter run in full: a group or a branch runs its elements but the last
	// in full and only probes the last, and a repetition (which never looks
	// ahead below its minimum, and is within its bounds at every count from
	// the minimum up) runs its body the minimum number of times, probing the
	// last.  So the lookahead of a+ into a following a+ reads one character
	// instead of running that repetition and its own lookahead, and a long
	// flat sequence of repetitions does not recurse once per element.
	bool probe(int32_t N_idx, const char* S_pos, int32_t N_next) {
		if (!_step()) return false;
		bool B_match = _probe(N_idx, S_pos, N_next);
		X_re->N_depth--;
		return B_match && !X_re->B_refused;
	}

	// One step deeper into the match: false, and the match refused, once the
	// recursion or the step budget runs out.  The caller of a true step
	// lowers the depth again.
	bool _step() {
		if (X_re->B_refused) return false;
		if (X_re->N_depth >= REGEX_MAX_RECURSION || X_re->N_steps >= X_re->N_stepBudget) {
			X_re->B_refused = true;
			return false;
		}
		X_re->N_depth++;
		X_re->N_steps++;
		return true;
	}

	// Captures changed by an attempt that fails are put back, so that only the
	// path that matched leaves them: every change is logged with the value it
	// replaced, and an attempt undoes the changes logged since its mark.
	size_t _mark() const { return Xa_trail.size(); }
	void   _undo(size_t N_mark) {
		while (Xa_trail.size() > N_mark) {
			X_re->Xa_match[(size_t)Xa_trail.back().first] = Xa_trail.back().second;
			Xa_trail.pop_back();
		}
	}
	void _capture(int32_t N_sub, const char* S_begin, const char* S_end) {
		Xa_trail.emplace_back(N_sub, X_re->Xa_match[(size_t)N_sub]);
		X_re->Xa_match[(size_t)N_sub] = RegexMatch{S_begin, (size_t)(S_end - S_begin)};
	}

	// Each node of the sequence from N_head in turn, each knowing its follower.
	const char* _sequence(int32_t N_head, const char* S_pos, int32_t N_tailNext) {
		for (int32_t N_idx = N_head; N_idx >= 0 && S_pos; N_idx = Xa_node[N_idx].N_next) {
			int32_t N_follow = Xa_node[N_idx].N_next >= 0 ? Xa_node[N_idx].N_next : N_tailNext;
			S_pos            = node(N_idx, S_pos, N_follow);
		}
		return S_pos;
	}

	bool _probeSequence(int32_t N_head, const char* S_pos, int32_t N_tailNext) {
		if (N_head < 0) return true;
		int32_t N_idx = N_head;
		for (; Xa_node[N_idx].N_next >= 0; N_idx = Xa_node[N_idx].N_next)
			if (!(S_pos = node(N_idx, S_pos, Xa_node[N_idx].N_next))) return false;
		return probe(N_idx, S_pos, N_tailNext);
	}

	bool _probe(int32_t N_idx, const char* S_pos, int32_t N_next) {
		const RegexNode& X = Xa_node[N_idx];
		switch (X.N_type) {
		case REGEX_GROUP:
		case REGEX_NCGROUP: return _probeSequence(X.N_left, S_pos, N_next);
		case REGEX_ALTER: return _probeAlternation(N_idx, S_pos, N_next);
		case REGEX_REPEAT: return _probeRepeat(X, S_pos, N_next);
		default: return _node(N_idx, S_pos, N_next) != nullptr; // one character or a test of the position
		}
	}

	// Any branch that matches, in the order _alternation tries them.
	bool _probeAlternation(int32_t N_idx, const char* S_pos, int32_t N_next) {
		for (;;) {
			const RegexNode& X = Xa_node[N_idx];
			if (_probeSequence(X.N_left, S_pos, N_next)) return true;
			if (X_re->B_refused) return false;
			const RegexNode& X_right = Xa_node[X.N_right];
			if (X_right.N_type != REGEX_ALTER || X_right.N_next >= 0) return _probeSequence(X.N_right, S_pos, N_next);
			N_idx = X.N_right;
		}
	}

	// The first N_min passes of _repeat: a pass that matches nothing counts as
	// the minimum, and the end of the text stops the repetition short of it.
	bool _probeRepeat(const RegexNode& X, const char* S_pos, int32_t N_next) {
		const uint32_t N_min    = (uint32_t)X.N_right >> 16;
		const int32_t  N_follow = X.N_next >= 0 ? X.N_next : N_next;
		for (uint32_t N_count = 1; N_count <= N_min; N_count++) {
			if (N_count == N_min) return probe(X.N_left, S_pos, N_follow);
			const char* S_end = node(X.N_left, S_pos, N_follow);
			if (!S_end) return false;
			if (S_end == S_pos) return true;
			S_pos = S_end;
			if (S_pos >= X_re->S_textEnd) return false;
		}
		return true;
	}

	const char* _consume(bool B_ok, const char* S_pos) const { return B_ok ? S_pos + 1 : nullptr; }

	const char* _node(int32_t N_idx, const char* S_pos, int32_t N_next) {
		const RegexNode& X  = Xa_node[N_idx];
		const bool       B_in = S_pos < X_re->S_textEnd;
		const unsigned char C = B_in ? (unsigned char)*S_pos : 0;
		if (X.N_type < 256) return _consume(B_in && C == X.N_type, S_pos);
		switch (X.N_type) {
		case REGEX_ANY: return _consume(B_in, S_pos);
		case REGEX_CLASS: return _consume(B_in && _inClass(X.N_left, C), S_pos);
		case REGEX_NCLASS: return _consume(B_in && !_inClass(X.N_left, C), S_pos);
		case REGEX_ESCAPE: return _consume(B_in && classHolds((char)X.N_left, C), S_pos);
		case REGEX_BEGIN: return S_pos == X_re->S_textBegin ? S_pos : nullptr;
		case REGEX_END: return S_pos == X_re->S_textEnd ? S_pos : nullptr;
		case REGEX_BOUNDARY: return (_isBoundary(S_pos) == (X.N_left == 'b')) ? S_pos : nullptr;
		case REGEX_ALTER: return _alternation(N_idx, S_pos, N_next);
		case REGEX_GROUP: {
			const char* S_end = _sequence(X.N_left, S_pos, N_next);
			if (S_end) _capture(X.N_right, S_pos, S_end);
			return S_end;
		}
		case REGEX_NCGROUP: return _sequence(X.N_left, S_pos, N_next);
		case REGEX_REPEAT: return _repeat(N_idx, S_pos, N_next);
		default: return nullptr;
		}
	}

	bool _inClass(int32_t N_member, unsigned char C) const {
		for (; N_member >= 0; N_member = Xa_node[N_member].N_next) {
			const RegexNode& X = Xa_node[N_member];
			if (X.N_type < 256 ? C == X.N_type
			    : X.N_type == REGEX_RANGE ? C >= X.N_left && C <= X.N_right
			                               : classHolds((char)X.N_left, C))
				return true;
		}
		return false;
	}

	// Where exactly one of the character before and the character at the
	// position is white space, the outside of the text counting as white space.
	bool _isBoundary(const char* S_pos) const {
		bool B_spaceBefore = S_pos == X_re->S_textBegin || isspace((unsigned char)S_pos[-1]);
		bool B_spaceAt     = S_pos >= X_re->S_textEnd || isspace((unsigned char)*S_pos);
		return B_spaceBefore != B_spaceAt;
	}

	// The first branch that matches; a chain of alternations is walked, not
	// recursed into.
	const char* _alternation(int32_t N_idx, const char* S_pos, int32_t N_next) {
		for (;;) {
			const RegexNode& X = Xa_node[N_idx];
			size_t           N_mark = _mark();
			if (const char* S_end = _sequence(X.N_left, S_pos, N_next)) return S_end;
			if (X_re->B_refused) return nullptr;
			_undo(N_mark);
			const RegexNode& X_right = Xa_node[X.N_right];
			if (X_right.N_type != REGEX_ALTER || X_right.N_next >= 0) return _sequence(X.N_right, S_pos, N_next);
			N_idx = X.N_right;
		}
	}

	const char* _repeat(int32_t N_idx, const char* S_pos, int32_t N_next) {
		const RegexNode& X      = Xa_node[N_idx];
		const uint32_t   N_min  = (uint32_t)X.N_right >> 16;
		const uint32_t   N_max  = (uint32_t)X.N_right & 0xFFFF;
		const bool       B_open = N_max == REGEX_UNBOUNDED;
		auto inBounds = [&](uint32_t N) { return N >= N_min && (B_open || N <= N_max); };

		const int32_t N_follow = X.N_next >= 0 ? X.N_next : N_next;
		const bool    B_look   = N_follow >= 0 && !(Xa_node[N_follow].N_type == REGEX_REPEAT &&
		                                        ((uint32_t)Xa_node[N_follow].N_right >> 16) == 0);
		uint32_t N_count = 0;
		while (B_open ? N_count < (uint32_t)N_REPEAT_CAP : N_count < N_max) {
			size_t      N_mark = _mark();
			const char* S_end  = node(X.N_left, S_pos, N_follow);
			if (!S_end) {
				_undo(N_mark);
				break;
			}
			N_count++;
			if (S_end == S_pos) {
				// An empty match would repeat forever at the same place.
				if (N_count < N_min) N_count = N_min;
				break;
			}
			S_pos = S_end;
			if (B_look && inBounds(N_count)) {
				size_t N_look    = _mark();
				bool   B_follows = probe(N_follow, S_pos, Xa_node[N_follow].N_next);
				_undo(N_look);
				if (B_follows) break;
			}
			if (S_pos >= X_re->S_textEnd) break;
		}
		if (X_re->B_refused) return nullptr;
		return inBounds(N_count) ? S_pos : nullptr;
	}

	CompiledRegex*                               X_re;
	const std::vector<RegexNode>&                Xa_node;
	std::vector<std::pair<int32_t, RegexMatch>> Xa_trail;
};

// The steps of one attempt: REGEX_STEPS_PER_CELL for each pair of a node and
// a position of the text (the end included), saturating.
uint64_t stepBudget(const CompiledRegex* X_re) {
	const uint64_t N_cells = (uint64_t)X_re->Xa_node.size() * ((uint64_t)(X_re->S_textEnd - X_re->S_textBegin) + 1);
	return N_cells > UINT64_MAX / REGEX_STEPS_PER_CELL ? UINT64_MAX : N_cells * REGEX_STEPS_PER_CELL;
}

void startMatch(CompiledRegex* X_re, const char* S_from, const char* S_to) {
	X_re->S_textBegin  = S_from;
	X_re->S_textEnd    = S_to;
	X_re->N_stepBudget = stepBudget(X_re);
	X_re->B_refused    = false;
	for (RegexMatch& X : X_re->Xa_match) X = RegexMatch{nullptr, 0};
}

// Where the whole expression matched from S_pos ends, or null (refused too).
const char* matchAt(CompiledRegex* X_re, const char* S_pos) {
	for (RegexMatch& X : X_re->Xa_match) X = RegexMatch{nullptr, 0};
	X_re->N_depth = 0;
	X_re->N_steps = 0;
	return cRegexMatcher(X_re).node(0, S_pos, -1);
}

} // namespace

CompiledRegex* regexCompile(const char* S_pattern, const char** S_error) {
	CompiledRegex* X_re = new CompiledRegex;
	try {
		if (!S_pattern) throw RegexError{"letter expected"};
		X_re->Xa_node.reserve(strlen(S_pattern) + 1);
		cRegexCompiler(S_pattern, X_re).compile();
	} catch (const RegexError& X_err) {
		delete X_re;
		if (S_error) *S_error = X_err.S_text;
		return nullptr;
	}
	X_re->Xa_match.assign((size_t)X_re->N_subexp, RegexMatch{nullptr, 0});
	return X_re;
}

void regexFree(CompiledRegex* X_re) { delete X_re; }

bool regexMatch(CompiledRegex* X_re, const char* S_text) {
	if (!X_re) return false;
	X_re->B_refused = false;
	if (!S_text) return false;
	const char* S_to = S_text + strlen(S_text);
	startMatch(X_re, S_text, S_to);
	const char* S_end = matchAt(X_re, S_text);
	return S_end == S_to && !X_re->B_refused;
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
	for (const char* S_start = S_from; S_start < S_to; S_start++) {
		const char* S_stop = matchAt(X_re, S_start);
		if (X_re->B_refused) return false;
		if (!S_stop) continue;
		if (S_begin) *S_begin = S_start;
		if (S_end) *S_end = S_stop;
		return true;
	}
	return false;
}

bool regexRefused(const CompiledRegex* X_re) { return X_re && X_re->B_refused; }

int32_t regexSubexpCount(const CompiledRegex* X_re) { return X_re ? X_re->N_subexp : 0; }

bool regexGetSubexp(const CompiledRegex* X_re, int32_t N, RegexMatch* X_match) {
	if (!X_re || N < 0 || N >= X_re->N_subexp) return false;
	if (X_match) *X_match = X_re->Xa_match[(size_t)N];
	return true;
}
