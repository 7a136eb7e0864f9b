// Filter-expression language: operands, operations, parse/bind/evaluate.
#pragma once
#include <cstdint>

enum eLogicType : int32_t {
	LOGIC_LOGICAL   = 1,
	LOGIC_NUMERIC   = 2,
	LOGIC_STRING    = 4,
	LOGIC_VARIABLE  = 8,
	LOGIC_OPERATION = 16,
	LOGIC_NA        = 32,
};

struct LogicOperation;

struct LogicOperand {
	char S_text[64];
	union {
		bool            B_val;
		float           R_val;
		char*           S_val;
		LogicOperation* X_op;
	};
	int32_t       N_type;
	LogicOperand* X_link;
};

struct LogicOperation {
	LogicOperand* X_left;
	LogicOperand* X_right;
	int32_t       N_op;
};

// Parses an expression into a new tree and prints it; halts on malformed text.
LogicOperation* parse(const char* S_expr);
