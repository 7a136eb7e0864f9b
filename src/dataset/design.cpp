// The design matrix of the polygenic null model over a subset of the samples:
// an intercept row and one row per covariate, one column per kept sample.
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "dataset/dataset.h"

double** cIO::getFiltNullDesignMat(const uint8_t* Na_mask, uint8_t B_skipValue, uint32_t N_expected,
                                   uint32_t N_extraRows, double*** Rp_transposed) {
	const char* S_func = "getFiltNullDesignMat";
	// Counted before anything is written: a mask that keeps more samples than
	// expected must not write past the columns.
	uint32_t N_kept = 0;
	for (uint32_t i = 0; i < N_sample; i++)
		if (!Na_mask || Na_mask[i] != B_skipValue) N_kept++;
	if (N_kept != N_expected)
		haltMsg(S_func, "SYSERR : Built size[%d] is not match with expected size[%d]", (int)N_kept, (int)N_expected);
	const uint32_t N_fixed = N_cov + 1;
	double**       X       = _sseMatrix(N_extraRows + N_fixed, N_expected);
	// The caller's rows start cleared rather than with leftover memory.
	for (uint32_t r = N_fixed; r < N_extraRows + N_fixed; r++) memset(X[r], 0, sizeof(double) * N_expected);
	double** T = Rp_transposed ? _sseMatrix(N_expected, N_fixed) : nullptr;
	uint32_t k = 0;
	for (uint32_t i = 0; i < N_sample; i++) {
		if (Na_mask && Na_mask[i] == B_skipValue) continue;
		X[0][k] = 1.0;
		if (T) T[k][0] = 1.0;
		for (uint32_t j = 0; j < N_cov; j++) {
			X[j + 1][k] = Ra_cov[j][i];
			if (T) T[k][j + 1] = Ra_cov[j][i];
		}
		k++;
	}
	if (Rp_transposed) *Rp_transposed = T;
	return X;
}
