// Filter-expression language: operands, operations, parse/bind/evaluate.
//
// Calling order of a filter: parse once; then per item: LogicOperation::clone
// of the parsed tree, bindVariable of each named value (newOperand of its
// text), understand of the copy, read the result, deleteOperand of the result
// and deleteOperation of the copy.
#pragma once
#include <cstdint>
#include <string>

enum eLogicType : int32_t {
	LOGIC_LOGICAL   = 1,
	LOGIC_NUMERIC   = 2,
	LOGIC_STRING    = 4,
	LOGIC_VARIABLE  = 8,
	LOGIC_OPERATION = 16,
	LOGIC_NA        = 32,
};

enum eLogicOperator : int32_t {
	LOGIC_OP_NOT     = 1,
	LOGIC_OP_ADD     = 2,
	LOGIC_OP_SUB     = 3,
	LOGIC_OP_MUL     = 4,
	LOGIC_OP_DIV     = 5,
	LOGIC_OP_POW     = 6,
	LOGIC_OP_AND     = 7,
	LOGIC_OP_OR      = 8,
	LOGIC_OP_EQ      = 9,
	LOGIC_OP_NE      = 10,
	LOGIC_OP_GT      = 11,
	LOGIC_OP_GE      = 12,
	LOGIC_OP_LT      = 13,
	LOGIC_OP_LE      = 14,
	LOGIC_OP_BRACKET = 15, // parser-internal open bracket
};

struct LogicOperation;

struct LogicOperand {
	char S_text[64]; // scratch text filled by toString
	union {
		bool            B_val;
		double          R_val; // NUMERIC: a double, so integers up to 2^53 stay apart
		char*           S_val; // STRING literal or VARIABLE name (owned)
		LogicOperation* X_op;  // OPERATION (owned)
	};
	int32_t       N_type;
	LogicOperand* X_link; // VARIABLE: the bound value (not owned by this operand)
	// Number of VARIABLE operands linking to this operand as their value; a
	// bound value is freed when the last link to it goes away.
	int32_t       N_ref;

	// Type name of the lowest set flag ("LOGICAL", ..., "NA").
	const char* getType() const;
	// Copy of one operand (a VARIABLE shares its bound value).
	static LogicOperand* clone(const LogicOperand* X_src);
};

struct LogicOperation {
	LogicOperand* X_left;
	LogicOperand* X_right; // null for a unary operation
	int32_t       N_op;

	// Deep copy of the tree; bound values are shared, not copied.
	static LogicOperation* clone(const LogicOperation* X_src);
};

// Parses an expression into a new tree and prints it; halts on malformed text
// (text left over after an operand, as the O of BMI>3O, included) and on a
// tree more than 2000 operations deep.  A word becomes a STRING operand, a
// text literal until bindVariable binds it as a name.
// The caller owns the result (deleteOperation).  Copying the returned root by
// value into another LogicOperation and then `delete`-ing the root alone moves
// the tree into the copy.
LogicOperation* parse(const char* S_expr);
// Parses into X_dest (left, right and code of the root); words take letters
// and "_" only.  Prints nothing; returns true.
bool parse(LogicOperation* X_dest, const char* S_expr);

// Evaluates the tree into a new operand owned by the caller.  Halts on
// operands of types that cannot be compared or computed; the refusal of a
// comparison names both sides as written (a bound name with its value, an
// unbound word as text).
LogicOperand* understand(const LogicOperation* X_op);

// Binds X_value to every STRING or VARIABLE operand named S_name.  The tree
// takes over X_value: it is freed when no operand links to it any more (at
// once when nothing matched).  The shared NA operand is never freed.
void bindVariable(LogicOperation* X_op, const char* S_name, LogicOperand* X_value);

// A new operand holding the literal S_text (see parseLiteral).
LogicOperand* newOperand(const char* S_text);
// Number (optional K/M/G suffix), true/false, else text.
void parseLiteral(const char* S_text, LogicOperand* X_operand);

// Frees an operand with what it owns; nothing for null or the shared NA operand.
void deleteOperand(LogicOperand* X_operand);
// Frees a tree made by parse or clone, with its operands.
void deleteOperation(LogicOperation* X_op);
// Frees the operands of an operation held by value (an option member) and
// empties it.
void clearOperation(LogicOperation& X_op);

// The shared constant operand of type NA, standing for a missing value.
LogicOperand* getLogicNA();

// Renders a LOGICAL or NUMERIC value into the operand's text field.
const char* toString(LogicOperand* X_operand);

// The expression as text for messages, e.g. "[BMI * 2] > 30": operators
// between their operands, a sub-operation in brackets, numbers as they
// round-trip, a name bound to a value by its name.
std::string expressionText(const LogicOperation* X_op);

// Writes the tree to the console and the log, in one write and in time
// linear in its size (levels below 16 keep that indentation and show their depth).
void print(const LogicOperation* X_op, int N_depth);
