// Evaluation of the VCF record filters with missing values read as NA.
#include "io/vcf_filter.h"

#include <cstring>
#include <string>
#include <vector>

#include "frame/logic.h"
#include "frame/option.h"
#include "frame/text.h"

namespace {

bool _isNA(const LogicOperand* X) { return X->N_type == LOGIC_NA; }

bool _isComparison(int32_t N_op) { return N_op >= LOGIC_OP_EQ && N_op <= LOGIC_OP_LE; }

// Frees a value made by _value (the shared NA is left alone by deleteOperand).
void _release(LogicOperand* X) { deleteOperand(X); }

LogicOperand* _logical(bool B_val) { return newOperand(B_val ? "true" : "false"); }

LogicOperand* _value(const LogicOperand* X_operand);

// Truth of an operand where one is needed: NA is false, a number is true
// when it is not zero; anything else is no truth value (B_logical false).
bool _truth(const LogicOperand* X_operand, bool& B_logical) {
	LogicOperand* X_val = _value(X_operand);
	bool          B_ret = false;
	if (X_val->N_type == LOGIC_LOGICAL)
		B_ret = X_val->B_val;
	else if (X_val->N_type == LOGIC_NUMERIC)
		B_ret = X_val->R_val != 0.0f;
	else if (!_isNA(X_val))
		B_logical = false;
	_release(X_val);
	return B_ret;
}

// A comparison or computation whose operands are values of their own: NA
// when a side is missing, or when a name left unbound (a text) meets a
// number, which is how a key that the record lacks shows in the tree.
LogicOperand* _evaluateLeaves(const LogicOperation* X_op) {
	LogicOperand* L = _value(X_op->X_left);
	LogicOperand* R = X_op->X_right ? _value(X_op->X_right) : nullptr;
	bool B_missing = _isNA(L) || (R && _isNA(R));
	if (!B_missing && R) {
		bool B_textL = L->N_type == LOGIC_STRING, B_textR = R->N_type == LOGIC_STRING;
		B_missing    = _isComparison(X_op->N_op) ? B_textL != B_textR : (B_textL || B_textR);
	}
	LogicOperand* X_ret = getLogicNA();
	if (!B_missing) {
		LogicOperation X_leaf{L, R, X_op->N_op};
		X_ret = understand(&X_leaf);
	}
	_release(L);
	_release(R);
	return X_ret;
}

LogicOperand* _valueOfOperation(const LogicOperation* X_op) {
	bool B_logical = true;
	switch (X_op->N_op) {
	case LOGIC_OP_AND:
	case LOGIC_OP_OR: {
		bool B_left  = _truth(X_op->X_left, B_logical);
		bool B_right = X_op->X_right ? _truth(X_op->X_right, B_logical) : false;
		if (!B_logical) return newOperand("non-logical");
		return _logical(X_op->N_op == LOGIC_OP_AND ? (B_left && B_right) : (B_left || B_right));
	}
	case LOGIC_OP_NOT: {
		bool B_val = _truth(X_op->X_left, B_logical);
		if (!B_logical) return newOperand("non-logical");
		return _logical(!B_val);
	}
	default: return _evaluateLeaves(X_op);
	}
}

// The value an operand stands for, as a new operand or the shared NA.
LogicOperand* _value(const LogicOperand* X_operand) {
	switch (X_operand->N_type) {
	case LOGIC_OPERATION: return _valueOfOperation(X_operand->X_op);
	case LOGIC_VARIABLE:
		if (!X_operand->X_link || _isNA(X_operand->X_link)) return getLogicNA();
		return LogicOperand::clone(X_operand->X_link);
	case LOGIC_NA: return getLogicNA();
	default: return LogicOperand::clone(X_operand);
	}
}

} // namespace

eFilterTruth filterTruth(const LogicOperation* X_expr) {
	LogicOperand* X_val = _valueOfOperation(X_expr);
	eFilterTruth  N_ret = FILTER_NOT_LOGICAL;
	if (_isNA(X_val))
		N_ret = FILTER_FALSE;
	else if (X_val->N_type == LOGIC_LOGICAL)
		N_ret = X_val->B_val ? FILTER_TRUE : FILTER_FALSE;
	_release(X_val);
	return N_ret;
}

LogicOperand* filterValue(const char* S_text) {
	if (!S_text || !strcmp(S_text, ".") || strchr(S_text, ',')) return getLogicNA();
	return newOperand(S_text);
}

void bindInfoEntries(LogicOperation* X_expr, const char* S_info) {
	std::string              S_copy = S_info ? S_info : "";
	std::vector<std::string> Sa_seen;
	size_t                   N_at = 0;
	while (N_at <= S_copy.size()) {
		size_t      N_end   = S_copy.find(';', N_at);
		std::string S_entry = S_copy.substr(N_at, N_end == std::string::npos ? std::string::npos : N_end - N_at);
		N_at                = N_end == std::string::npos ? S_copy.size() + 1 : N_end + 1;
		if (S_entry.empty()) continue;
		size_t      N_eq  = S_entry.find('=');
		std::string S_key = S_entry.substr(0, N_eq);
		bool        B_new = true;
		for (const std::string& S : Sa_seen) B_new = B_new && S != S_key;
		if (!B_new) continue;
		Sa_seen.push_back(S_key);
		bindVariable(X_expr, S_key.c_str(),
		             N_eq == std::string::npos ? getLogicNA() : filterValue(S_entry.c_str() + N_eq + 1));
	}
}

bool qualFiltered(const char* S_qual, const RangeValue* Xp_fil, const RangeValue* Xp_inc, bool& B_bad) {
	B_bad = false;
	if (!Xp_fil && !Xp_inc) return false;
	if (!strcmp(S_qual, ".")) return Xp_inc != nullptr;
	double R_qual = 0.0;
	if (!readDecimal(S_qual, R_qual)) {
		B_bad = true;
		return false;
	}
	if (Xp_fil && isInRange(*Xp_fil, R_qual)) return true;
	return Xp_inc && !isInRange(*Xp_inc, R_qual);
}
