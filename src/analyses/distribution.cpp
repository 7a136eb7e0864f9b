/*
 * Feeds worker threads with dataset indices. Both functions answer the commands of a run and pass
 * the fill step to distFillIndices with their own count, progress step and label. The position
 * between fills lives in a function-static cursor, so overlapping runs of the same function would
 * share it.
 */
#include "analyses/distribution.h"

#include "analyses/analysis.h"
#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/worker.h"

namespace {

const cIO& _datasetOf(const void* Vp_analysis, const char* S_func) {
	const cIO* X_io = Vp_analysis ? ((const cAnalysis*)Vp_analysis)->getIO() : nullptr;
	if (!X_io) halt(S_func, SYST_NULL_IO);
	return *X_io;
}

} // namespace

int forAllSNP_ana(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static int32_t N_cursor = 0;
	const char*    S_func   = "forAllSNP_ana";
	switch (N_cmd) {
	case DIST_RESET:
	case DIST_FINISH: N_cursor = 0; return 0;
	case DIST_BATCHDONE: return 0;
	case DIST_FILL:
		return distFillIndices(N_T, Vp_items, N_szItem, (int32_t)_datasetOf(Vp_shared, S_func).N_variant, N_cursor,
		                       1000, "SNPs", S_func);
	}
	distBadCommand(S_func, N_cmd);
}

// The cursor keeps its place after DIST_FINISH here; only DIST_RESET returns it to 0 for the next
// run.
int forAllSample_ana(int N_cmd, int N_T, void* Vp_items, size_t N_szItem, void* Vp_shared, int*) {
	static int32_t N_cursor = 0;
	const char*    S_func   = "forAllSample_ana";
	switch (N_cmd) {
	case DIST_RESET: N_cursor = 0; return 0;
	case DIST_FINISH:
	case DIST_BATCHDONE: return 0;
	case DIST_FILL:
		return distFillIndices(N_T, Vp_items, N_szItem, (int32_t)_datasetOf(Vp_shared, S_func).N_sample, N_cursor,
		                       10, "samples", S_func);
	}
	distBadCommand(S_func, N_cmd);
}
