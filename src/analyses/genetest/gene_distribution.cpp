/*
 * Answers the worker pool's commands by writing work items into the caller's buffer, either one
 * range of genes per thread or single gene or sample indices. Progress lives in a static inside
 * each function, so it outlasts the call and is shared by every run that uses that function. A
 * reset must therefore come before a new pass. The counts are read afresh from the shared
 * argument, which must stay valid through the finish command.
 */
#include "analyses/genetest/gene_distribution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analyses/genetest/setmgr.h"
#include "frame/common.h"
#include "frame/worker.h"

namespace {

int32_t _geneCount(const void* Vp_shared, const char* S_func) {
	if (!Vp_shared) halt(S_func, SYST_NULL_IO);
	size_t N = ((const GeneDefMap*)Vp_shared)->size();
	// Ranges and cursors are signed 32-bit, so a larger count would not survive the cast below.
	if (N > (size_t)INT32_MAX) haltMsg(S_func, "SYSERR: [%zu] genes are too many to hand out", N);
	return (int32_t)N;
}

int32_t _sampleCount(const void* Vp_shared, const char* S_func) {
	if (!Vp_shared) halt(S_func, SYST_NULL_IO);
	uint32_t N = *(const uint32_t*)Vp_shared;
	if (N > (uint32_t)INT32_MAX) haltMsg(S_func, "SYSERR: [%u] samples are too many to hand out", N);
	return (int32_t)N;
}

} // namespace

int forAllGene_equal(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static bool B_handed = false;
	const char* S_func   = "forAllGene_equal";
	if (N_cmd == DIST_FINISH) {
		int32_t N = _geneCount(Vp_shared, S_func);
		logPrint(1, S_func, "%d/%d variants processed\n", N, N);
		return 0;
	}
	if (!distFillOnce(N_cmd, B_handed, S_func)) return 0;
	if (N_szItem < sizeof(WorkRange))
		haltMsg(S_func, "SYSERR: Work item of [%d] bytes is smaller than the [%d] bytes it needs", (int)N_szItem,
		        (int)sizeof(WorkRange));
	int32_t     N      = _geneCount(Vp_shared, S_func);
	long double R_step = (long double)N / N_T, R_sum = 0;
	char*       Ca_buf = (char*)Vp_items;
	for (int i = 0; i < N_T; i++) {
		WorkRange X;
		// Each start rounds the same running sum as the previous end, so ranges neither overlap
		// nor leave gaps: 10 genes on 4 threads give [0,3), [3,5), [5,8), [8,10). With fewer genes
		// than threads some ranges are empty.
		X.N_start = (int32_t)floorl(R_sum + 0.5L);
		R_sum += R_step;
		X.N_end = std::min((int32_t)floorl(R_sum + 0.5L), N);
		X.N_aux = 0;
		// Items lie N_szItem bytes apart, which may exceed the range; the remaining bytes stay
		// untouched.
		memcpy(Ca_buf + (size_t)i * N_szItem, &X, sizeof(X));
	}
	return N_T;
}

int forAllGene(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static int32_t N_cursor = 0;
	const char*    S_func   = "forAllGene";
	switch (N_cmd) {
	case DIST_RESET: N_cursor = 0; return 0;
	case DIST_FINISH:
	case DIST_BATCHDONE: return 0;
	case DIST_FILL:
		return distFillIndices(N_T, Vp_items, N_szItem, _geneCount(Vp_shared, S_func), N_cursor, 10, "gene-sets",
		                       S_func);
	}
	halt(S_func, SYST_INVL_DISTFUNC_CMD, N_cmd);
}

int forAllKeptSample(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static int32_t N_cursor = 0;
	const char*    S_func   = "forAllKeptSample";
	switch (N_cmd) {
	case DIST_RESET: N_cursor = 0; return 0;
	case DIST_BATCHDONE: return 0;
	case DIST_FINISH: {
		int32_t N = _sampleCount(Vp_shared, S_func);
		logPrint(1, S_func, "%d/%d samples processed\n", N, N);
		return 0;
	}
	case DIST_FILL:
		return distFillIndices(N_T, Vp_items, N_szItem, _sampleCount(Vp_shared, S_func), N_cursor, 10, "samples",
		                       S_func);
	}
	distBadCommand(S_func, N_cmd);
}
