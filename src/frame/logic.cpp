// Filter-expression language: infix parsing through an operator stack into
// postfix order, tree building, variable binding and evaluation.
#include "frame/logic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/common.h"
#include "frame/text.h"

namespace {

// Longest word accepted: 127 characters pass and the 128th halts.
const size_t N_MAX_WORD = 127;
// Deepest tree accepted: copying, binding, evaluating and freeing a tree walk
// it recursively, and a deeper one (a sum of tens of thousands of terms)
// would exhaust the call stack.
const int N_MAX_DEPTH = 2000;

// One shared operand standing for a missing value; never freed.
LogicOperand X_sharedNA = {{0}, {false}, LOGIC_NA, nullptr, 0};

// The decimal number at S_text (str2dbl); where none starts there (a lone
// sign or point, "e5", ".e5"), *S_end stays at S_text.
double _scanNumber(const char* S_text, const char** S_end) {
	char*  S_stop = nullptr;
	double R_val  = (double)str2dbl(S_text, &S_stop);
	*S_end        = S_stop;
	return R_val;
}

// End of the text at S_text that is written as a number: a sign, digits and
// points, then an exponent letter with its sign and digits.  Where the
// number read there ends before it ("170e", "1e+", ".e5"), the text is a
// malformed number, not a number followed by something else.
const char* _numberLikeEnd(const char* S_text) {
	const char* p = S_text;
	if (*p == '+' || *p == '-') p++;
	while (isdigit((unsigned char)*p) || *p == '.') p++;
	if (*p == 'e' || *p == 'E') {
		p++;
		if (*p == '+' || *p == '-') p++;
		while (isdigit((unsigned char)*p)) p++;
	}
	return p;
}

char* _strCopy(const char* S_src) {
	size_t N_len = strlen(S_src) + 1;
	char*  S_dst = (char*)malloc(N_len);
	if (!S_dst) halt("_strCopy", FAIL_MEMALLOC, (long long)N_len, __FILE__, __LINE__);
	memcpy(S_dst, S_src, N_len);
	return S_dst;
}

// Starts from zeroed bytes, so a new operand counts no links. N_ref rises when a tree binds the
// operand as a value, not when it is created.
LogicOperand* _allocOperand(int32_t N_type) {
	LogicOperand* X_ret = new LogicOperand;
	memset(X_ret, 0, sizeof(LogicOperand));
	X_ret->N_type = N_type;
	return X_ret;
}

LogicOperand* _newLogical(bool B_val) {
	LogicOperand* X_ret = _allocOperand(LOGIC_LOGICAL);
	X_ret->B_val        = B_val;
	return X_ret;
}

LogicOperand* _newNumeric(double R_val) {
	LogicOperand* X_ret = _allocOperand(LOGIC_NUMERIC);
	X_ret->R_val        = R_val;
	return X_ret;
}

LogicOperand* _newText(int32_t N_type, const char* S_text) {
	LogicOperand* X_ret = _allocOperand(N_type);
	X_ret->S_val        = _strCopy(S_text);
	return X_ret;
}

// Drops one link to a bound value; the last link frees it.
void _unref(LogicOperand* X_value) {
	// The shared missing value is skipped because it is static and its links are not counted.
	if (!X_value || X_value == &X_sharedNA) return;
	if (--X_value->N_ref <= 0) deleteOperand(X_value);
}

void _ref(LogicOperand* X_value) {
	if (X_value && X_value != &X_sharedNA) X_value->N_ref++;
}

/*
 * Parsing
 */

// One item of the postfix output: an operator code or an operand.
struct cLogicItem {
	int32_t       N_op;      // 0 for an operand
	LogicOperand* X_operand;
};

// A higher number binds tighter. AND and OR share a level, so A|B&C groups as [A|B]&C. The open
// bracket ranks below every operator, which keeps _pushOperator from popping past it.
int _priority(int32_t N_op) {
	switch (N_op) {
	case LOGIC_OP_AND: case LOGIC_OP_OR: return 1;
	case LOGIC_OP_EQ: case LOGIC_OP_NE: case LOGIC_OP_GT:
	case LOGIC_OP_GE: case LOGIC_OP_LT: case LOGIC_OP_LE: return 2;
	case LOGIC_OP_ADD: case LOGIC_OP_SUB: return 3;
	case LOGIC_OP_MUL: case LOGIC_OP_DIV: return 4;
	case LOGIC_OP_POW: return 5;
	case LOGIC_OP_BRACKET: return 0;
	}
	haltMsg("parse", "Failed to find priority of operator [%d]", N_op);
}

// Turns the text into postfix order (Xa_out) with Na_stack holding the operators and open brackets
// that still wait, then into a tree. An object serves one run: position, stack and output are not
// reset afterwards. Errors halt, so run returns a complete tree or does not return.
class cLogicParser {
public:
	cLogicParser(const char* S_expr, bool B_wordsAlphaOnly)
		: S_text(S_expr), B_alphaWords(B_wordsAlphaOnly) {}
	LogicOperation* run();

private:
	std::string             S_text;
	// When set, digits cannot be part of a word: X1>2 reads the word X and then halts at the 1,
	// where an operator is due.
	bool                    B_alphaWords;
	size_t                  N_pos = 0;
	std::vector<int32_t>    Na_stack;
	std::vector<cLogicItem> Xa_out;

	[[noreturn]] void _unexpected(char C_ch) {
		haltMsg("parse", "Unexpected character '%c(%d)'", C_ch, (int)(unsigned char)C_ch);
	}
	bool _isWordChar(char C_ch) const {
		unsigned char c = (unsigned char)C_ch;
		return isalpha(c) || C_ch == '_' || (!B_alphaWords && isdigit(c));
	}
	// Gives NUL past the end, so the look-ahead for operators of two or three characters needs no
	// bounds check.
	char _peek(size_t N_off) const {
		return N_pos + N_off < S_text.size() ? S_text[N_pos + N_off] : '\0';
	}
	static bool _isChar(char C_ch, char C_upper) { return toupper((unsigned char)C_ch) == C_upper; }

	void _readOperand();
	void _readNumber();
	void _readWord();
	// Returns the operator code read, or 0 when a closing bracket was read.
	int32_t _readOperator();
	void    _closeBracket();
	void    _pushOperator(int32_t N_op);
	void    _flushStack();
	LogicOperation* _buildTree();
};

void cLogicParser::_readNumber() {
	const char* S_start = S_text.c_str() + N_pos;
	const char* S_end   = S_start;
	double      R_val   = _scanNumber(S_start, &S_end);
	const char* S_like  = _numberLikeEnd(S_start);
	bool        B_digit = std::any_of(S_start, S_like, [](char c) { return isdigit((unsigned char)c); });
	// Without a digit, as in a lone minus sign, the text is reported as a stray character and not
	// as a malformed number.
	if (S_end == S_start && !B_digit) haltMsg("parse", "Unexpected character [%c] found", *S_start);
	if (S_end != S_like)
		haltMsg("parse", "Expression [%s] holds [%s] at column [%d], which is not a number", S_text.c_str(),
		        std::string(S_start, S_like).c_str(), (int)N_pos + 1);
	N_pos += (size_t)(S_end - S_start);
	Xa_out.push_back({0, _newNumeric(R_val)});
}

// The caller has checked that the word starts with a letter or underscore, so it is not empty.
// Only lower-case true and false become logical values. Any other word becomes a STRING, which
// bindVariable may later turn into a VARIABLE.
void cLogicParser::_readWord() {
	size_t N_start = N_pos;
	while (N_pos < S_text.size() && _isWordChar(S_text[N_pos])) {
		if (N_pos - N_start >= N_MAX_WORD) haltMsg("parse", "Too long string literal!");
		N_pos++;
	}
	std::string S_word = S_text.substr(N_start, N_pos - N_start);
	if (S_word == "true" || S_word == "false")
		Xa_out.push_back({0, _newLogical(S_word == "true")});
	else
		Xa_out.push_back({0, _newText(LOGIC_STRING, S_word.c_str())});
}

void cLogicParser::_readOperand() {
	char C_ch = S_text[N_pos];
	// A sign here belongs to the number, because run calls this only where an operand is due. So
	// 1-2 is a subtraction, while 1--2 subtracts the number -2.
	if (C_ch == '+' || C_ch == '-' || C_ch == '.' || isdigit((unsigned char)C_ch))
		_readNumber();
	else if (isalpha((unsigned char)C_ch) || C_ch == '_')
		_readWord();
	else
		_unexpected(C_ch);
}

// Runs only where an operator is due. Two-character forms are tested before their one-character
// beginnings, or >= would be read as > with a stray = after it.
int32_t cLogicParser::_readOperator() {
	char C_ch = S_text[N_pos];
	char C_nx = _peek(1);
	switch (C_ch) {
	// One character makes the whole operator: in && the second & stands where an operand is due
	// and halts.
	case '&': N_pos++; return LOGIC_OP_AND;
	case '|': N_pos++; return LOGIC_OP_OR;
	// An A or O that begins no AND or OR is text left over after an operand
	// (the O of BMI>3O), refused like any character that begins no operator.
	case 'A': case 'a':
		if (_isChar(C_nx, 'N') && _isChar(_peek(2), 'D')) { N_pos += 3; return LOGIC_OP_AND; }
		break;
	case 'O': case 'o':
		if (_isChar(C_nx, 'R')) { N_pos += 2; return LOGIC_OP_OR; }
		break;
	case '=':
		if (C_nx == '=') { N_pos += 2; return LOGIC_OP_EQ; }
		// => and =< are accepted as other spellings of >= and <=.
		if (C_nx == '>') { N_pos += 2; return LOGIC_OP_GE; }
		if (C_nx == '<') { N_pos += 2; return LOGIC_OP_LE; }
		// haltMsg does not return, so control cannot run on into the next case; the same holds for
		// the negation below.
		haltMsg("parse", "Assignment operator(=) is not supported");
	case '!':
		if (C_nx == '=') { N_pos += 2; return LOGIC_OP_NE; }
		haltMsg("parse", "Negation operator(!) is not supported");
	case '>':
		if (C_nx == '=') { N_pos += 2; return LOGIC_OP_GE; }
		N_pos++;
		return LOGIC_OP_GT;
	case '<':
		if (C_nx == '=') { N_pos += 2; return LOGIC_OP_LE; }
		N_pos++;
		return LOGIC_OP_LT;
	case '+': N_pos++; return LOGIC_OP_ADD;
	case '-': N_pos++; return LOGIC_OP_SUB;
	case '*': N_pos++; return LOGIC_OP_MUL;
	case '/': N_pos++; return LOGIC_OP_DIV;
	case '^': N_pos++; return LOGIC_OP_POW;
	// A closing bracket ends an operand, so another operator is still due after it. The 0 tells
	// run to keep waiting for one.
	case ']':
		N_pos++;
		_closeBracket();
		return 0;
	}
	_unexpected(C_ch);
}

// Moves the waiting operators to the output back to the matching open bracket, which is dropped.
// For [A+B]*C the + leaves here, before the * is read, giving A B + C *.
void cLogicParser::_closeBracket() {
	while (true) {
		if (Na_stack.empty()) haltMsg("parse", "Surplus closing brace ']' found");
		int32_t N_top = Na_stack.back();
		Na_stack.pop_back();
		if (N_top == LOGIC_OP_BRACKET) return;
		Xa_out.push_back({N_top, nullptr});
	}
}

// Operators of at least the same priority leave first: left associativity.
void cLogicParser::_pushOperator(int32_t N_op) {
	int N_prio = _priority(N_op);
	// Power follows the same rule: in 2^3^2 the first ^ leaves when the second arrives, so the
	// result is [2^3]^2 = 64. In A+B*C the + has the lower priority and stays until the * has
	// left.
	while (!Na_stack.empty() && _priority(Na_stack.back()) >= N_prio) {
		Xa_out.push_back({Na_stack.back(), nullptr});
		Na_stack.pop_back();
	}
	Na_stack.push_back(N_op);
}

void cLogicParser::_flushStack() {
	while (!Na_stack.empty()) {
		// A matched bracket was removed by _closeBracket, so one still here was never closed.
		if (Na_stack.back() == LOGIC_OP_BRACKET) haltMsg("parse", "Unclosed brace found");
		Xa_out.push_back({Na_stack.back(), nullptr});
		Na_stack.pop_back();
	}
}

// Reads the postfix output from its end: two operands over an operator become
// one OPERATION operand, the topmost being the left side.
LogicOperation* cLogicParser::_buildTree() {
	std::vector<cLogicItem> Xa_work;
	std::vector<int>        Na_depth; // tree depth of each entry of Xa_work
	// For A+B*C the output is A B C * +. Read backwards, the stack grows to + * C B; the two
	// operands on top fold under *, with B on the left and C on the right. Then A arrives and
	// folds with that result under +.
	for (size_t i = Xa_out.size(); i-- > 0;) {
		Xa_work.push_back(Xa_out[i]);
		Na_depth.push_back(0);
		while (Xa_work.size() >= 3 && !Xa_work[Xa_work.size() - 1].N_op && !Xa_work[Xa_work.size() - 2].N_op) {
			size_t N_top = Xa_work.size() - 1;
			if (!Xa_work[N_top - 2].N_op) haltMsg("parse", "Unexpected operand!");
			// A plain operand has depth 0 and an operation is one deeper than its deeper side, so
			// A>1 has depth 1. Checking while building means no tree beyond the limit is handed to
			// the recursive functions.
			int N_depth = 1 + std::max(Na_depth[N_top], Na_depth[N_top - 1]);
			if (N_depth > N_MAX_DEPTH)
				haltMsg("parse", "Expression is nested too deeply: more than %d levels of operations", N_MAX_DEPTH);
			LogicOperation* X_op = new LogicOperation;
			X_op->X_left         = Xa_work[N_top].X_operand;
			X_op->X_right        = Xa_work[N_top - 1].X_operand;
			X_op->N_op           = Xa_work[N_top - 2].N_op;
			// Removes the operator and both operands, so the new operation takes the operator's
			// place and may itself be folded in the next turn of the loop.
			Xa_work.resize(N_top - 2);
			Na_depth.resize(N_top - 2);
			LogicOperand* X_wrap = _allocOperand(LOGIC_OPERATION);
			X_wrap->X_op         = X_op;
			Xa_work.push_back({0, X_wrap});
			Na_depth.push_back(N_depth);
		}
	}
	// A well-formed expression folds down to exactly one operand.
	if (Xa_work.size() != 1 || Xa_work[0].N_op)
		haltMsg("parse", "SYSERR : Malformed expression [%s]", S_text.c_str());
	LogicOperand* X_root = Xa_work[0].X_operand;
	// A lone operand such as BMI parses but cannot be returned, since the result is an operation
	// node.
	if (X_root->N_type != LOGIC_OPERATION) haltMsg("parse", "Expression [%s] has no operator", S_text.c_str());
	LogicOperation* X_ret = X_root->X_op;
	// Plain delete frees just the wrapper. deleteOperand would free the operation below it too,
	// which is about to be returned.
	delete X_root;
	return X_ret;
}

LogicOperation* cLogicParser::run() {
	// Switches between the two things the grammar allows next: an operand (or an open bracket) and
	// an operator (or a closing bracket). Both [] and two operands side by side halt because of
	// it.
	bool B_expectOperand = true;
	bool B_any           = false;
	while (true) {
		while (N_pos < S_text.size() && (S_text[N_pos] == ' ' || S_text[N_pos] == '\t')) N_pos++;
		if (N_pos >= S_text.size()) break;
		B_any = true;
		if (B_expectOperand) {
			if (S_text[N_pos] == '[') {
				Na_stack.push_back(LOGIC_OP_BRACKET);
				N_pos++;
				continue;
			}
			_readOperand();
			B_expectOperand = false;
			continue;
		}
		int32_t N_op = _readOperator();
		if (!N_op) continue;
		_pushOperator(N_op);
		B_expectOperand = true;
	}
	if (!B_any) haltMsg("parse", "Empty expression given");
	// Runs before the check for a missing last operand, so [A> is reported as an unclosed bracket,
	// while A> gets past here and fails at that check.
	_flushStack();
	if (B_expectOperand) haltMsg("parse", "Expression [%s] ends without an operand", S_text.c_str());
	return _buildTree();
}

/*
 * Evaluation
 */

[[noreturn]] void tsError(const LogicOperand* X_operand, int32_t N_expected) {
	static const int32_t Na_flags[] = {LOGIC_LOGICAL, LOGIC_NUMERIC, LOGIC_STRING,
	                                   LOGIC_VARIABLE, LOGIC_OPERATION, LOGIC_NA};
	std::string S_msg = "Right value requires ";
	bool        B_first = true;
	for (int32_t N_flag : Na_flags) {
		if (!(N_expected & N_flag)) continue;
		// getType reads nothing but the type, so a copy of the shared operand with its type
		// changed serves to name each flag of the N_expected mask.
		LogicOperand X_tmp = X_sharedNA;
		X_tmp.N_type       = N_flag;
		if (!B_first) S_msg += " or ";
		S_msg += X_tmp.getType();
		B_first = false;
	}
	haltMsg("tsError", "%s, but [%s]", S_msg.c_str(), X_operand->getType());
}

const char* _operatorName(int32_t) { return "unknown operator"; }

bool _isArithType(const LogicOperand* X) { return X->N_type == LOGIC_LOGICAL || X->N_type == LOGIC_NUMERIC; }

// Call it only after _isArithType: anything that is not logical is read as a number, whatever it
// holds.
long double _asNumber(const LogicOperand* X) {
	return X->N_type == LOGIC_LOGICAL ? (X->B_val ? 1.0L : 0.0L) : (long double)X->R_val;
}

// NaN counts as true, as any non-zero value does.
bool _asTruth(const LogicOperand* X) {
	return X->N_type == LOGIC_LOGICAL ? X->B_val : !(X->R_val == 0.0);
}

template <typename T>
bool _compare(int32_t N_op, const T& a, const T& b) {
	// Not-equal is the negation of equal, so it is true when a side is NaN, while the ordered
	// comparisons are false. Any code not listed is taken as <=, so callers must pass a comparison
	// operator.
	switch (N_op) {
	case LOGIC_OP_EQ: return a == b;
	case LOGIC_OP_NE: return !(a == b);
	case LOGIC_OP_GT: return a > b;
	case LOGIC_OP_GE: return a >= b;
	case LOGIC_OP_LT: return a < b;
	default: return a <= b;
	}
}

// AND and OR come here too, with both sides already evaluated. A side that is text or missing
// halts through tsError, even where the other side would settle the result. Logical values count
// as 1 and 0, so true+2 gives 3.
LogicOperand* _arithmetic(int32_t N_op, const LogicOperand* L, const LogicOperand* R) {
	if (!_isArithType(L)) tsError(L, LOGIC_LOGICAL | LOGIC_NUMERIC);
	if (!R) haltMsg("understand", "Second operator of right-value is NULL");
	if (!_isArithType(R)) tsError(R, LOGIC_LOGICAL | LOGIC_NUMERIC);
	// The work is done in long double and rounded to double once, when the result is stored.
	long double a = _asNumber(L), b = _asNumber(R);
	switch (N_op) {
	case LOGIC_OP_ADD: return _newNumeric((double)(a + b));
	case LOGIC_OP_SUB: return _newNumeric((double)(a - b));
	case LOGIC_OP_MUL: return _newNumeric((double)(a * b));
	case LOGIC_OP_DIV: return _newNumeric((double)(a / b));
	case LOGIC_OP_POW: return _newNumeric((double)powl(a, b));
	case LOGIC_OP_AND: return _newLogical(a != 0 && b != 0);
	default:           return _newLogical(a != 0 || b != 0);
	}
}

const char* _opSymbol(int32_t N_op);

const char* _infixSymbol(int32_t N_op) {
	switch (N_op) {
	case LOGIC_OP_NOT: return "!";
	case LOGIC_OP_AND: return "&";
	case LOGIC_OP_OR: return "|";
	}
	return _opSymbol(N_op);
}

// One operand as expressionText writes it.
std::string _operandText(const LogicOperand* X) {
	switch (X->N_type) {
	case LOGIC_LOGICAL: return X->B_val ? "true" : "false";
	case LOGIC_NUMERIC: return roundTripText(X->R_val);
	case LOGIC_STRING: case LOGIC_VARIABLE: return X->S_val;
	// Brackets round each sub-operation keep the grouping visible without priorities: A+B*C is
	// written as A + [B * C].
	case LOGIC_OPERATION: return "[" + expressionText(X->X_op) + "]";
	}
	return "NA";
}

// One side of a comparison for its refusal: a bound name with its value, a
// word that no binding matched, or what the side is written as.
std::string _sideText(const LogicOperand* X_written, const LogicOperand* X_value) {
	// The written side is null when the operation has no right operand; the value is then the
	// shared missing one.
	if (!X_written) return "[" + _operandText(X_value) + "]";
	switch (X_written->N_type) {
	case LOGIC_VARIABLE:
		return std::string("variable [") + X_written->S_val + "] = [" +
		       (X_value->N_type == LOGIC_STRING ? std::string(X_value->S_val) : _operandText(X_value)) + "]";
	case LOGIC_STRING: return std::string("text [") + X_written->S_val + "]";
	case LOGIC_OPERATION: return "[" + expressionText(X_written->X_op) + "]";
	}
	return "[" + _operandText(X_written) + "]";
}

// X_written is the comparison as written (its operands before evaluation),
// named when the two sides cannot be compared.
LogicOperand* _comparison(const LogicOperation* X_written, const LogicOperand* L, const LogicOperand* R) {
	const int32_t N_op = X_written->N_op;
	// A comparison without a right side compares against a missing value.
	if (!R) R = &X_sharedNA;
	// Two missing values count as equal, so ==, >= and <= give true and the others false. With one
	// side missing the result is missing as well, not false.
	if (L->N_type == LOGIC_NA) {
		if (R->N_type != LOGIC_NA) return _allocOperand(LOGIC_NA);
		return _newLogical(N_op == LOGIC_OP_EQ || N_op == LOGIC_OP_GE || N_op == LOGIC_OP_LE);
	}
	if (L->N_type != LOGIC_LOGICAL && L->N_type != LOGIC_NUMERIC && L->N_type != LOGIC_STRING)
		haltMsg("understand", "Incompatible type assigned");
	if (R->N_type == LOGIC_NA) return _allocOperand(LOGIC_NA);
	if (_isArithType(L) && _isArithType(R)) {
		if (L->N_type == LOGIC_NUMERIC && R->N_type == LOGIC_NUMERIC)
			return _newLogical(_compare<long double>(N_op, L->R_val, R->R_val));
		// Once one side is logical, both are reduced to truth values: true == 5 holds, as 5 counts
		// as true, and true < 5 does not.
		return _newLogical(_compare<int>(N_op, _asTruth(L), _asTruth(R)));
	}
	// The strcmp result is compared with 0 under the same operator: for "abc" < "abd" it is
	// negative, so the test holds. The order is by bytes and depends on upper and lower case.
	if (L->N_type == LOGIC_STRING && R->N_type == LOGIC_STRING)
		return _newLogical(_compare<int>(N_op, strcmp(L->S_val, R->S_val), 0));
	haltMsg("understand", "Incomparable two operand, between [%s] and [%s]: %s and %s", L->getType(), R->getType(),
	        _sideText(X_written->X_left, L).c_str(), _sideText(X_written->X_right, R).c_str());
}

// The parser refuses !, so this serves trees put together in other ways. The operand must be the
// left one and logical; a number or a missing value halts.
LogicOperand* _negation(const LogicOperand* L, const LogicOperand* R) {
	if (R) haltMsg("understand", "Right-value have two operators for NEGATION");
	if (L->N_type != LOGIC_LOGICAL) tsError(L, LOGIC_LOGICAL);
	return _newLogical(!L->B_val);
}

// The value an operand stands for; an evaluated sub-operation goes to X_tmp.
const LogicOperand* _resolve(const LogicOperand* X_operand, LogicOperand** X_tmp) {
	// Just this branch makes a new operand, which the caller must free through X_tmp. The other
	// branches lend an operand that belongs to the tree, to a binding or to the shared missing
	// value, and X_tmp stays as it was.
	if (X_operand->N_type == LOGIC_OPERATION) return *X_tmp = understand(X_operand->X_op);
	if (X_operand->N_type == LOGIC_VARIABLE) return X_operand->X_link ? X_operand->X_link : &X_sharedNA;
	return X_operand;
}

/*
 * Tree walking
 */

void _bindOperand(LogicOperand* X_operand, const char* S_name, LogicOperand* X_value) {
	if (!X_operand) return;
	if (X_operand->N_type == LOGIC_OPERATION) {
		_bindOperand(X_operand->X_op->X_left, S_name, X_value);
		_bindOperand(X_operand->X_op->X_right, S_name, X_value);
		return;
	}
	// Names that are already bound match too, so one tree can be bound again with new values and
	// evaluated repeatedly. The match is exact, including case, and covers every place where the
	// name occurs.
	if (X_operand->N_type != LOGIC_STRING && X_operand->N_type != LOGIC_VARIABLE) return;
	if (strcmp(X_operand->S_val, S_name)) return;
	LogicOperand* X_old = X_operand->N_type == LOGIC_VARIABLE ? X_operand->X_link : nullptr;
	// Binding the same value again must leave its count alone, or the count would no longer equal
	// the number of links.
	if (X_old == X_value) return;
	_ref(X_value);
	// S_val is kept as the name, which later bindings and the printouts need. The new value is
	// counted before the old link is dropped, and that drop may free the old value.
	X_operand->N_type = LOGIC_VARIABLE;
	X_operand->X_link = X_value;
	_unref(X_old);
}

const char* _opSymbol(int32_t N_op) {
	switch (N_op) {
	case LOGIC_OP_ADD: return "+";
	case LOGIC_OP_SUB: return "-";
	case LOGIC_OP_MUL: return "*";
	case LOGIC_OP_DIV: return "/";
	case LOGIC_OP_POW: return "^";
	case LOGIC_OP_EQ: return "==";
	case LOGIC_OP_NE: return "!=";
	case LOGIC_OP_GT: return ">";
	case LOGIC_OP_GE: return ">=";
	case LOGIC_OP_LT: return "<";
	case LOGIC_OP_LE: return "<=";
	}
	return "Invalid";
}

// Deeper levels keep this indentation and show their depth instead: the
// printout then grows linearly with the expression, not with its square.
const int N_MAX_INDENT = 16;

// The printout of a tree, built whole in both forms and written once.
class cTreePrinter {
public:
	void print(const LogicOperation* X_root, int N_depth);
	void flush() const { logText(1, S_console, S_log); }

private:
	void _both(const std::string& S_text) {
		S_console += S_text;
		S_log += S_text;
	}
	void _indent(int N_depth) {
		// Depth 3 gives 12 spaces. Depth 20 stops at 16 levels, or 64 spaces, and then shows
		// "(depth 20) ".
		for (int i = 0; i < N_depth && i < N_MAX_INDENT; i++) _both("    ");
		if (N_depth > N_MAX_INDENT) _both(strFormat("(depth %d) ", N_depth));
	}
	void _label(int N_depth, const std::string& S_text) {
		_indent(N_depth);
		// The console and the log take different forms of the label, which is why two texts are
		// built side by side.
		S_console += logLabel("print", true) + S_text;
		S_log += logLabel("print", false) + S_text;
	}
	// The operand's line; an operation operand returns its tree, printed next.
	const LogicOperation* _operand(const char* S_label, const LogicOperand* X_operand, int N_depth);

	std::string S_console, S_log;
};

const LogicOperation* cTreePrinter::_operand(const char* S_label, const LogicOperand* X_operand, int N_depth) {
	_label(N_depth, strFormat("%s : %s ", S_label, X_operand->getType()));
	switch (X_operand->N_type) {
	case LOGIC_LOGICAL: _both(strFormat(" (%s)\n", X_operand->B_val ? "true" : "false")); break;
	case LOGIC_NUMERIC: _both(strFormat(" (%g)\n", X_operand->R_val)); break;
	case LOGIC_STRING: _both(strFormat(" (%s)\n", X_operand->S_val)); break;
	case LOGIC_VARIABLE: _both(strFormat(" (Variable %s)\n", X_operand->S_val)); break;
	case LOGIC_OPERATION: _both("\n"); return X_operand->X_op;
	case LOGIC_NA: _both(" <N/A>"); break;
	default: _both(" (Invalid type)\n"); break;
	}
	return nullptr;
}

// Walks the tree with a stack of its own: a deep expression must not exhaust
// the call stack.  Each operation prints its left operand, its operator line
// and its right operand, an operand tree right after its operand's line.
void cTreePrinter::print(const LogicOperation* X_root, int N_depth) {
	struct Frame {
		const LogicOperation* X_op;
		int                   N_depth;
		// Next part to print: 0 the left operand, 1 the operator, 2 the right operand, 3 nothing
		// more, so the frame is removed.
		int                   N_step;
	};
	std::vector<Frame> Xa_stack;
	if (X_root) Xa_stack.push_back({X_root, N_depth, 0});
	while (!Xa_stack.empty()) {
		// Works on a copy, because pushing a sub-tree may move the vector's storage. The step is
		// advanced in the stored frame before that push, so the operation resumes at its next
		// part.
		Frame                 X_top = Xa_stack.back();
		const LogicOperation* X_op  = X_top.X_op;
		const LogicOperation* X_sub = nullptr;
		Xa_stack.back().N_step++;
		if (X_top.N_step == 0 && X_op->X_left) {
			X_sub = _operand("LEFT", X_op->X_left, X_top.N_depth);
		} else if (X_top.N_step == 1) {
			_label(X_top.N_depth, strFormat("OP : %s\n", _opSymbol(X_op->N_op)));
		} else if (X_top.N_step == 2 && X_op->X_right) {
			X_sub = _operand("RGHT", X_op->X_right, X_top.N_depth);
		} else if (X_top.N_step >= 3) {
			Xa_stack.pop_back();
		}
		// The sub-tree lies on top of its parent and is therefore printed completely before the
		// parent's operator or closing part follows.
		if (X_sub) Xa_stack.push_back({X_sub, X_top.N_depth + 1, 0});
	}
}

} // namespace

/*
 * Public interface
 */

const char* LogicOperand::getType() const {
	// Of several flags the lowest names the type: 12 & -12 is 4. The negation is done unsigned,
	// where it cannot overflow. A type of 0 matches no case and halts.
	switch ((int32_t)((uint32_t)N_type & (0u - (uint32_t)N_type))) { // lowest set flag
	case LOGIC_LOGICAL: return "LOGICAL";
	case LOGIC_NUMERIC: return "NUMERIC";
	case LOGIC_STRING: return "STRING";
	case LOGIC_VARIABLE: return "VARIABLE";
	case LOGIC_OPERATION: return "OPERATION";
	case LOGIC_NA: return "NA";
	}
	haltMsg("getType", "Invalid operand type [%d]", (int)N_type);
}

// Copies the operand and everything below it, except bound values: these are shared, with one more
// link counted. A cloned tree can therefore be bound anew or freed without disturbing the source.
// The copy itself starts with no links.
LogicOperand* LogicOperand::clone(const LogicOperand* X_src) {
	if (!X_src) return nullptr;
	LogicOperand* X_ret = _allocOperand(X_src->N_type);
	switch (X_src->N_type) {
	case LOGIC_LOGICAL: X_ret->B_val = X_src->B_val; break;
	case LOGIC_NUMERIC: X_ret->R_val = X_src->R_val; break;
	case LOGIC_STRING: X_ret->S_val = _strCopy(X_src->S_val); break;
	case LOGIC_VARIABLE:
		X_ret->S_val  = _strCopy(X_src->S_val);
		X_ret->X_link = X_src->X_link;
		_ref(X_ret->X_link);
		break;
	case LOGIC_OPERATION: X_ret->X_op = LogicOperation::clone(X_src->X_op); break;
	case LOGIC_NA: break;
	default:
		delete X_ret;
		haltMsg("clone", "Non-clonable operand type [%d]", (int)X_src->N_type);
	}
	return X_ret;
}

LogicOperation* LogicOperation::clone(const LogicOperation* X_src) {
	if (!X_src) return nullptr;
	LogicOperation* X_ret = new LogicOperation;
	X_ret->N_op           = X_src->N_op;
	X_ret->X_left         = LogicOperand::clone(X_src->X_left);
	X_ret->X_right        = LogicOperand::clone(X_src->X_right);
	return X_ret;
}

// Words may contain digits after their first character here. The tree is also printed through the
// log. The caller owns the result and frees it with deleteOperation.
LogicOperation* parse(const char* S_expr) {
	if (!S_expr) haltMsg("parse", "Empty expression given");
	LogicOperation* X_ret = cLogicParser(S_expr, false).run();
	print(X_ret, 0);
	return X_ret;
}

// Fills a node that the caller holds, and here words are letters and underscores only. What X_dest
// pointed to before is overwritten without being freed, so clear it first. Release the result with
// clearOperation, which leaves the node itself in place.
bool parse(LogicOperation* X_dest, const char* S_expr) {
	if (!S_expr) haltMsg("parse", "Empty expression given");
	LogicOperation* X_root = cLogicParser(S_expr, true).run();
	*X_dest                = *X_root;
	// Frees just the root node; its operands now belong to X_dest.
	delete X_root;
	return true;
}

// Evaluates both sides first, then combines them, leaving the tree unchanged. With BMI bound to
// 29.5, BMI+1>30 first yields 30.5 for the left side and then true. The result is a new operand
// that the caller must free with deleteOperand.
LogicOperand* understand(const LogicOperation* X_op) {
	if (!X_op || !X_op->X_left) haltMsg("understand", "SYSERR : Empty expression to evaluate");
	LogicOperand*       X_tmpL = nullptr;
	LogicOperand*       X_tmpR = nullptr;
	const LogicOperand* L      = _resolve(X_op->X_left, &X_tmpL);
	const LogicOperand* R      = X_op->X_right ? _resolve(X_op->X_right, &X_tmpR) : nullptr;
	LogicOperand*       X_ret  = nullptr;
	switch (X_op->N_op) {
	case LOGIC_OP_NOT: X_ret = _negation(L, R); break;
	case LOGIC_OP_ADD: case LOGIC_OP_SUB: case LOGIC_OP_MUL: case LOGIC_OP_DIV:
	case LOGIC_OP_POW: case LOGIC_OP_AND: case LOGIC_OP_OR:
		X_ret = _arithmetic(X_op->N_op, L, R);
		break;
	case LOGIC_OP_EQ: case LOGIC_OP_NE: case LOGIC_OP_GT:
	case LOGIC_OP_GE: case LOGIC_OP_LT: case LOGIC_OP_LE:
		X_ret = _comparison(X_op, L, R);
		break;
	default: halt("understand", INVL_OPERATOR, _operatorName(X_op->N_op), "general operation");
	}
	// Results do not point into the temporary operands, so these can go now. A side that was lent
	// left its pointer null, which deleteOperand ignores.
	deleteOperand(X_tmpL);
	deleteOperand(X_tmpR);
	return X_ret;
}

void bindVariable(LogicOperation* X_op, const char* S_name, LogicOperand* X_value) {
	// A null value binds the name to the shared missing value. Any other value passes to the tree,
	// so the caller must not free it, and must not use it afterwards if the name may not occur in
	// the expression.
	if (!X_value) X_value = &X_sharedNA;
	if (X_op && S_name) {
		_bindOperand(X_op->X_left, S_name, X_value);
		_bindOperand(X_op->X_right, S_name, X_value);
	}
	// Nothing links to the value: the tree took it over, so it goes now.
	if (X_value != &X_sharedNA && X_value->N_ref <= 0) deleteOperand(X_value);
}

// A null text is read as an empty one and gives an empty STRING, not a missing value.
LogicOperand* newOperand(const char* S_text) {
	LogicOperand* X_ret = _allocOperand(LOGIC_NA);
	parseLiteral(S_text ? S_text : "", X_ret);
	return X_ret;
}

// Tries a number, a whole number with a suffix, a logical word and finally plain text. The
// operand's earlier content is overwritten, not freed, so pass one that owns nothing.
void parseLiteral(const char* S_text, LogicOperand* X_operand) {
	X_operand->X_link   = nullptr;
	X_operand->S_text[0] = '\0';
	size_t N_len = strlen(S_text);
	// An empty text is no number: it stays an (empty) text.
	if (N_len) {
		const char* S_end = nullptr;
		double      R_val = _scanNumber(S_text, &S_end);
		// The number must fill the whole text; 12abc therefore goes on to the later attempts and
		// ends as text.
		if (S_end == S_text + N_len) {
			X_operand->N_type = LOGIC_NUMERIC;
			X_operand->R_val  = R_val;
			return;
		}
		char* S_intEnd = nullptr;
		long  N_val    = strtol(S_text, &S_intEnd, 10);
		bool  B_digits = S_intEnd != S_text;
		if (B_digits && *S_intEnd == '\0') {
			X_operand->N_type = LOGIC_NUMERIC;
			X_operand->R_val  = (double)N_val;
			return;
		}
		// The end of the text was ruled out just above, so reading one character further stays
		// inside it. For 5k the digits stop at the k and the result is 5 * 1000 = 5000. In 1.5k
		// they stop at the point, with more than one character left, so it stays text.
		if (B_digits && S_intEnd[1] == '\0') {
			double R_mult = 0;
			switch (*S_intEnd) {
			case 'k': case 'K': R_mult = 1e3; break;
			case 'm': case 'M': R_mult = 1e6; break;
			case 'g': case 'G': R_mult = 1e9; break;
			}
			if (R_mult) {
				X_operand->N_type = LOGIC_NUMERIC;
				X_operand->R_val  = (double)N_val * R_mult;
				return;
			}
		}
	}
	if (!strcmp(S_text, "true") || !strcmp(S_text, "false")) {
		X_operand->N_type = LOGIC_LOGICAL;
		X_operand->B_val  = S_text[0] == 't';
		return;
	}
	X_operand->N_type = LOGIC_STRING;
	X_operand->S_val  = _strCopy(S_text);
}

// Frees the operand whatever its link count says. A value that trees still link to must go through
// _unref instead, or those links would dangle.
void deleteOperand(LogicOperand* X_operand) {
	if (!X_operand || X_operand == &X_sharedNA) return;
	switch (X_operand->N_type) {
	case LOGIC_STRING: free(X_operand->S_val); break;
	case LOGIC_VARIABLE:
		free(X_operand->S_val);
		// The bound value may be shared with other trees or clones, so only this link is given up.
		_unref(X_operand->X_link);
		break;
	case LOGIC_OPERATION: deleteOperation(X_operand->X_op); break;
	}
	delete X_operand;
}

void deleteOperation(LogicOperation* X_op) {
	if (!X_op) return;
	clearOperation(*X_op);
	delete X_op;
}

// Empties a node without freeing the node itself, which suits one filled by the second parse.
// Pointers are reset, so clearing twice is harmless, but understand halts on the emptied node.
void clearOperation(LogicOperation& X_op) {
	deleteOperand(X_op.X_left);
	deleteOperand(X_op.X_right);
	X_op.X_left  = nullptr;
	X_op.X_right = nullptr;
	X_op.N_op    = 0;
}

// Everyone gets the same object, so its type and value must not be changed.
LogicOperand* getLogicNA() { return &X_sharedNA; }

// The text lives in the operand's own buffer: it lasts until the next call for that operand or
// until the operand is freed. Numbers keep six significant digits, so 1234567 becomes 1.23457e+06;
// expressionText is the one that writes them in full.
const char* toString(LogicOperand* X_operand) {
	char*  S_buf = X_operand->S_text;
	size_t N_sz  = sizeof(X_operand->S_text);
	switch (X_operand->N_type) {
	case LOGIC_LOGICAL: snprintf(S_buf, N_sz, "%s", X_operand->B_val ? "true" : "false"); break;
	case LOGIC_NUMERIC: snprintf(S_buf, N_sz, "%g", X_operand->R_val); break;
	case LOGIC_OPERATION: snprintf(S_buf, N_sz, "<OPERATION>"); break;
	case LOGIC_NA: snprintf(S_buf, N_sz, "<N/A>"); break;
	default: snprintf(S_buf, N_sz, "< ??? >"); break;
	}
	return S_buf;
}

// Works together with _operandText, which calls back here for sub-operations and brackets them.
// The outermost operation gets no brackets, and a null tree gives an empty text.
std::string expressionText(const LogicOperation* X_op) {
	if (!X_op) return "";
	std::string S_left = X_op->X_left ? _operandText(X_op->X_left) : "";
	if (X_op->N_op == LOGIC_OP_NOT) return "!" + S_left;
	std::string S_ret = S_left + " " + _infixSymbol(X_op->N_op);
	return X_op->X_right ? S_ret + " " + _operandText(X_op->X_right) : S_ret;
}

// N_depth is the indentation level of the outermost operation. The text is gathered first and
// reaches the log in a single call at flush.
void print(const LogicOperation* X_op, int N_depth) {
	if (!X_op) return;
	cTreePrinter X_printer;
	X_printer.print(X_op, N_depth);
	X_printer.flush();
}
