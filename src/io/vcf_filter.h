// The record and genotype filters of the VCF reader: an expression of the
// filter language evaluated with the values of one record (its INFO entries)
// or one call (its GQ and DP), and the QUAL ranges.
//
// A value that is missing stands for NA: an INFO key that the record lacks,
// a key without a value, a value that lists several items ("0.1,0.2"), and
// a GQ or DP that the call lacks.  A comparison or a computation with NA is
// NA, and NA counts as false wherever a truth value is needed (both sides of
// AND and OR, and the verdict), so a condition on a missing value selects
// nothing whether it includes or excludes.
#pragma once
#include <cstdint>

struct LogicOperation;
struct RangeValue;

// Verdict of an expression whose names are bound.
enum eFilterTruth : int8_t { FILTER_FALSE = 0, FILTER_TRUE = 1, FILTER_NOT_LOGICAL = -1 };

// Evaluates X_expr (its names bound with bindVariable) under the rule above.
eFilterTruth filterTruth(const LogicOperation* X_expr);

// Binds every entry of the INFO text S_info (left unchanged) to X_expr: the
// value of key=value as a literal, NA for a key without a value or with a
// list of values; a repeated key keeps its first value.
void bindInfoEntries(LogicOperation* X_expr, const char* S_info);

// The value of one INFO entry or FORMAT subfield as it is bound: a new
// operand holding the literal, or the shared NA operand for null (absent),
// "." (missing) and a list of values.
struct LogicOperand;
LogicOperand* filterValue(const char* S_text);

// True when the QUAL text S_qual takes the record out: a value inside the
// filtering range Xp_fil, or outside the inclusion range Xp_inc (either may
// be null).  A QUAL of "." is missing: an inclusion range drops it, a
// filtering range keeps it.  Returns false with B_bad set for a QUAL that is
// neither "." nor a number.
bool qualFiltered(const char* S_qual, const RangeValue* Xp_fil, const RangeValue* Xp_inc, bool& B_bad);
