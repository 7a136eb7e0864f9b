// Sample filters on the values of phenotypes and covariates, given as a
// comma-separated list of items in a small language:
//   NAME=v, NAME!=v          equality (with != the removal flag inverted)
//   NAME<v, NAME<=v, v<NAME  one bound ('>' the same, mirrored)
//   a<NAME<b, b>NAME>a       two bounds
// An '=' before or after a sign ("=<" or "<=") makes that side inclusive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/dataset.h"

// Parses S_exprs into conditions on the named phenotypes (or, with B_cov, the
// covariates), logs them and flags (Na_sampFilter, N_sampRemove) every sample
// not yet flagged that a condition of a variable removes: a condition with the
// removal flag B_remove removes the samples that satisfy it, one without it
// those that do not.  Factor covariates are not filtered.  A malformed item,
// an unknown name or a factor value halts.
void _filtVar(cIO& X_io, const char* S_exprs, bool B_remove, bool B_cov);

// Fills the bounds and name of X_cond from one item with one or two signs
// C_sign ('<' or '>') at N_sign1 and N_sign2 (std::string::npos for none).
// The '=' signs of the item are cut from it.
void process(ValueCondition& X_cond, std::string& S_item, size_t N_sign1, size_t N_sign2, char C_sign);

// Whether an '=' is attached to the sign at N_sign of S_item, directly before
// or after it; that '=' is cut from the item.  '=' on both sides halts.
bool findEqualSign(std::string& S_item, size_t N_sign);

// Whether the value of row N_row of Ra_rows in sample N_sample satisfies
// X_cond.  A variable bound (a row of Ra_rows) whose value is missing satisfies
// it; a side without bound (+infinity) is not tested; equal bounds test
// equality.
bool evalCondition(const ValueCondition& X_cond, double** Ra_rows, uint32_t N_row, uint32_t N_sample);
