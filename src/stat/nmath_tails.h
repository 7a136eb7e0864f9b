// The degenerate values of R's mathematics library under the log and tail
// flags, shared by the density and distribution-function units.
#pragma once
#include <cmath>
#include <cstdint>

#include "stat/specfunc.h"

namespace nmath {

inline double _zero(int32_t B_log) { return B_log ? -INFINITY : 0.0; }
inline double _one(int32_t B_log) { return B_log ? 0.0 : 1.0; }
inline double _tailZero(int32_t B_lower, int32_t B_log) { return B_lower ? _zero(B_log) : _one(B_log); }
inline double _tailOne(int32_t B_lower, int32_t B_log) { return B_lower ? _one(B_log) : _zero(B_log); }

// log(1 - exp(v)) for v <= 0, accurate at both ends.
inline double _log1Exp(double v) {
	return v > -0.6931471805599453 ? std::log(-expMinusOne(v)) : logOnePlus(-std::exp(v));
}

} // namespace nmath
