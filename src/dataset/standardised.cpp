// The dataset's per-sample value matrix: the dosages of a dosage dataset, or
// the standardised genotypes that the PPP analysis builds on first request.
// Standardised rows hold only the variants the analysis uses: every other
// variant would be a column of zeros, and n x V floats of them can exceed
// the memory of a large dataset.
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "dataset/dataset.h"

uint32_t cIO::sizeDataColumn() const { return B_dataCompact ? (uint32_t)Na_dataVariant.size() : N_variant; }

float** cIO::getData(bool B_noBuild) {
	const char* S_func = "getData";
	if (Ra_dosage || B_noBuild) return Ra_dosage;
	if (!X_ppp) haltMsg(S_func, "SYSERR: PPP analysis required priorly!");
	const uint8_t* Ba_use = X_ppp->getSelectionBytes();
	if (!Ba_use) haltMsg(S_func, "SYSERR: PPP analysis required priorly!");
	std::vector<uint32_t> Na_col;
	for (uint32_t j = 0; j < N_variant; j++)
		if (Ba_use[j]) Na_col.push_back(j);
	uint32_t N_col      = (uint32_t)Na_col.size();
	size_t   N_rowBytes = sseBlockSize(_checkedBytes(S_func, N_col ? N_col : 1, sizeof(float)));
	float**  Ra_rows    = (float**)_rowArray(S_func, N_sample, "dataset/standardised", __LINE__);
	for (uint32_t i = 0; i < N_sample; i++) {
		Ra_rows[i] = (float*)_sseAlloc(S_func, N_rowBytes, "dataset/standardised", __LINE__);
		memset(Ra_rows[i], 0, N_rowBytes);
	}
	// Kept before the standardisation so that the rows are released with the
	// dataset whatever happens next.
	Ra_dosage      = Ra_rows;
	Na_dataVariant = std::move(Na_col);
	B_dataCompact  = true;
	X_ppp->normalize(Ra_dosage, Na_dataVariant.data(), N_col);
	return Ra_dosage;
}
