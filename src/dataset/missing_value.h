// The missing state of a phenotype or covariate value, kept apart from every
// number: a value given by the missing code (--mispheno, "-9" by default) is
// stored as not-a-number, so that under --mispheno NA a -9 of a file is an
// ordinary value.  The readers refuse non-finite numbers, so no value read is
// ever taken for a missing one.
#pragma once
#include <cmath>
#include <limits>
#include <string>

const double R_MISSING_VALUE = std::numeric_limits<double>::quiet_NaN();

inline bool isMissingValue(double R_v) { return std::isnan(R_v); }

// Whether a token of a phenotype or sample-variable column is the missing
// code: its text (letter case ignored with B_anyCase, as the sample-variable
// files compare it) or, for a code that is a number, the same number written
// otherwise ("-9.0" under the default "-9").
bool isMissingCode(const char* S_token, bool B_anyCase);

// A value as the lists and matrices of the dataset write it: every digit it
// needs to read back to the same double (roundTripText: 20000045.123, not
// "%g"'s 2e+07), or the missing code for a missing value, so that a file
// written under --mispheno NA tells a -9 from a missing value and reads back
// with the same option.
std::string sampleValueText(double R_v);
