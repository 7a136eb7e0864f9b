#include "utils/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dev/memmgr.h"

void pvalText(double R_p, char* S_out, size_t N_size) {
	if (!S_out || N_size == 0) return;
	if (R_p == 0.0) {
		snprintf(S_out, N_size, "0.0");
		return;
	}
	// The scaling loop only terminates sensibly for probabilities; anything
	// else would be written as a huge fixed-point text.
	if (!(R_p > 0.0 && R_p <= 1.0)) {
		snprintf(S_out, N_size, "%g", R_p);
		return;
	}
	int N_exp = 0;
	while (R_p < 1.0) {
		R_p *= 10.0;
		N_exp++;
	}
	snprintf(S_out, N_size, "%.2lfe-%d", R_p, N_exp);
}

double logBase2(double R_x) { return std::log(R_x) / 0.6931471805599453; }

double bonferroniCap(double R_p, int32_t N_n) {
	double R_ret = N_n * R_p;
	return R_ret > 1.0 ? 1.0 : R_ret;
}

double** squareMatrixShell(const double* const* Ra_ignored, uint32_t N_n) {
	double** Ra_ret = _sseMatrix(N_n, N_n);
	for (uint32_t i = 0; i < N_n; i++) std::fill(Ra_ret[i], Ra_ret[i] + N_n, 0.0);
	return Ra_ret;
}
