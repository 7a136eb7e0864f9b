// The variant-weight file of --weight: one weight per variant of the dataset.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common.h"
#include "io.h"
#include "io/stream.h"
#include "io_auxfile.h"
#include "option.h"
#include "util.h"

namespace {

const int N_WEIGHT_LINE = 2048;

double* _allocWeights(uint32_t N_variant) {
	size_t N_bytes = sizeof(double) * (N_variant ? N_variant : 1);
	void*  P_block = nullptr;
	if (posix_memalign(&P_block, 16, N_bytes)) halt("_loadVariantWeight", FAIL_MEMALLOC, (long long)N_bytes, "io", __LINE__);
	// A file that names one variant twice and another not at all passes the
	// count check; the unnamed variant then weighs 0 instead of garbage.
	memset(P_block, 0, N_bytes);
	return (double*)P_block;
}

} // namespace

void cIO::_loadVariantWeight() {
	const char* S_func = "_loadVariantWeight";
	if (!OPT.isAssigned("weight")) return;
	cStrFile X_file(OPT.S_weight, "Variant-wise weight file");
	free(Ra_weight);
	Ra_weight = _allocWeights(N_variant);

	// A name that several variants share takes the first of them.
	std::map<std::string, uint32_t> Xm_column;
	for (uint32_t v = 0; v < N_variant && v < Xa_vrt.size(); v++)
		if (Xa_vrt[v].S_name) Xm_column.emplace(Xa_vrt[v].S_name, v);

	cAuxLineBuffer X_buf(N_WEIGHT_LINE);
	std::string    S_line;
	int            N_line = 0, N_matched = 0;
	while (readAuxLine(X_file, S_line, X_buf)) {
		if (++N_line % 10000 == 0) logPrint(0, S_func, "%d lines retrieved\r", N_line);
		char*       S_next = &S_line[0];
		const char* S_name = _getString(S_next, &S_next);
		if (!S_next) haltMsg(S_func, "Invalid line formatting in line %d", N_line);
		auto X_it = Xm_column.find(S_name);
		if (X_it == Xm_column.end()) continue;
		Ra_weight[X_it->second] = (double)str2dbl(_getString(S_next, &S_next));
		N_matched++;
	}
	logPrint(1, S_func, "%d lines retrieved from weight definiton file\n", N_line);
	if ((uint32_t)N_matched != N_variant)
		haltMsg(S_func,
		        "# of matched weights in the file[%d] is not match with the number of variants in current dataset[%d]",
		        N_matched, (int)N_variant);
}
