#include "utils/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dev/memmgr.h"

void pvalText(double R_p, char* S_out, size_t N_size) {
	if (!S_out || N_size == 0) return;
	if (R_p == 0.0) {
		snprintf(S_out, N_size, "0.0");
		return;
	}
	// The scientific form with a negative exponent is meant for probabilities;
	// anything else is written as it is.
	if (!(R_p > 0.0 && R_p <= 1.0)) {
		snprintf(S_out, N_size, "%g", R_p);
		return;
	}
	// The decimal conversion of the C library is exact: it rounds the mantissa
	// to two decimals first and then chooses the exponent, so the mantissa lies
	// in [1, 10) for every p down to the smallest subnormal.  Scaling p by ten
	// until it reaches 1 would drift (300 products of 1e-300 stay below 1) and
	// could round the mantissa up to 10.00 after the exponent was fixed.
	char S_sci[32];
	snprintf(S_sci, sizeof(S_sci), "%.2e", R_p);
	char* S_e = strchr(S_sci, 'e');
	*S_e      = '\0';
	snprintf(S_out, N_size, "%se-%d", S_sci, -atoi(S_e + 1));
}

double logBase2(double R_x) { return std::log(R_x) / 0.6931471805599453; }

double bonferroniCap(double R_p, int32_t N_n) {
	double R_ret = N_n * R_p;
	return R_ret > 1.0 ? 1.0 : R_ret;
}

double boundedFrequency(double R_p) {
	if (std::isnan(R_p)) return R_p;
	return R_p <= 0.0 ? 0.0 : R_p > 1.0 ? 1.0 : R_p;
}

double** squareMatrixShell(const double* const* Ra_ignored, uint32_t N_n) {
	double** Ra_ret = _sseMatrix(N_n, N_n);
	for (uint32_t i = 0; i < N_n; i++) std::fill(Ra_ret[i], Ra_ret[i] + N_n, 0.0);
	return Ra_ret;
}
