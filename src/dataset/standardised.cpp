// The dataset's per-sample value matrix: the dosages of a dosage dataset, or
// the standardised genotypes that the PPP analysis builds on first request.
#include <cstring>

#include "common.h"
#include "dev/memmgr.h"
#include "dataset/dataset.h"

float** cIO::getData(bool B_noBuild) {
	const char* S_func = "getData";
	if (Ra_dosage || B_noBuild) return Ra_dosage;
	if (!X_ppp) haltMsg(S_func, "SYSERR: PPP analysis required priorly!");
	size_t  N_rowBytes = sseBlockSize(_checkedBytes(S_func, N_variant, sizeof(float)));
	float** Ra_rows    = (float**)_rowArray(S_func, N_sample, "dataset/standardised", __LINE__);
	for (uint32_t i = 0; i < N_sample; i++) {
		Ra_rows[i] = (float*)_sseAlloc(S_func, N_rowBytes, "dataset/standardised", __LINE__);
		memset(Ra_rows[i], 0, N_rowBytes);
	}
	// Kept before the standardisation so that the rows are released with the
	// dataset whatever happens next.
	Ra_dosage = Ra_rows;
	X_ppp->normalize(Ra_dosage);
	return Ra_dosage;
}
