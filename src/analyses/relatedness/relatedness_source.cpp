#include "analyses/relatedness/relatedness_source.h"

#include <algorithm>
#include <cmath>

#include "dataset/dataset.h"
#include "frame/common.h"

double cRelatednessSource::negligibleEigenvalue() {
	if (const FamilyBlockMatrix* Xp_blocks = familyBlocks()) return 1e-9 * Xp_blocks->largestDiagonal();
	double** R = getCorr();
	double   R_max = 0.0;
	for (uint32_t i = 0; R && i < X_io->N_sample; i++) R_max = std::max(R_max, std::fabs(R[i][i]));
	return 1e-9 * R_max;
}

void cRelatednessSource::reportIndefinite(const char* S_func, uint32_t N_negative, double R_smallest) {
	if (B_indefiniteReported || !N_negative || !(R_smallest < -negligibleEigenvalue())) return;
	B_indefiniteReported = true;
	LOGWARN(S_func,
	        "%s is not positive semi-definite: %d negative eigenvalues, the smallest %g. It is used as it is, but tests "
	        "that invert it (the gene-level tests, and allele frequencies estimated through it by --freq blue) may be "
	        "unreliable\n",
	        describe().c_str(), (int)N_negative, R_smallest);
}
