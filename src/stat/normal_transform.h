// Rank-based inverse-normal transform of a value array.
#pragma once
#include <cstddef>

// Replaces, in place, each of the m values of Ra_val other than -9 by the
// standard normal quantile of (k + 0.5) / m, k its 0-based rank in ascending
// order; tied values take their ranks in input order (R's
// qnorm((rank(x, ties.method = "first") - 0.5) / m)).  Values equal to -9 stay.
void invNormTransform(double* Ra_val, size_t N_val);
