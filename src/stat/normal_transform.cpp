// Rank-based inverse-normal transform.
#include "stat/normal_transform.h"

#include <cstdlib>

#include "stat/specfunc.h"
#include "utils/sort.h"

void invNormTransform(double* Ra_val, size_t N_val) {
	size_t    N_kept = 0;
	RealSort* Xa_srt = buildRealSort(Ra_val, N_val, &N_kept);
	// A stable sort: equal values keep their input order, so their ranks
	// never depend on the sort's internals.
	stableSort(Xa_srt, N_kept, sizeof(RealSort), cmpRealSortAsc);
	for (size_t k = 0; k < N_kept; k++)
		Ra_val[Xa_srt[k].N_idx] = qnorm(((double)k + 0.5) / (double)N_kept, 0.0, 1.0, 1, 0);
	free(Xa_srt);
}
