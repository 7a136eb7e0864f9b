// Variant weights of the gene-level tests: the --weight file, the Beta
// density of the founder MAF (--betaweight), the inverse genotype standard
// deviation (--mafweight) or none (--noweight).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/stream.h"
#include "dataset/auxfile.h"
#include "frame/option.h"
#include "stat/specfunc.h"
#include "frame/text.h"
#include "utils/lists.h"

namespace {

const int N_WEIGHT_LINE = 2048;

double* _allocWeights(uint32_t N_variant, const char* S_func) {
	size_t N_bytes = sizeof(double) * (N_variant ? N_variant : 1);
	void*  P_block = nullptr;
	if (posix_memalign(&P_block, 16, N_bytes)) halt(S_func, FAIL_MEMALLOC, (long long)N_bytes, "io", __LINE__);
	// A file that names one variant twice and another not at all passes the
	// count check; the unnamed variant then weighs 0 instead of garbage.
	memset(P_block, 0, N_bytes);
	return (double*)P_block;
}

// Step 2 of getWeight: at most one way of weighting may be chosen.
void _checkWeightOptions() {
	const bool B_no = OPT.B_noweight != 0, B_maf = OPT.B_mafweight != 0;
	const bool B_beta = OPT.isAssigned("betaweight"), B_file = OPT.isAssigned("weight");
	if (B_no + B_maf + B_beta + B_file < 2) return;
	haltMsg("getWeight", "Only one weight-related option can be applied! [%s%s%s%sassigned]", B_no ? "--noweight" : "",
	        B_maf ? "--mafweight" : "", B_beta ? "--betaweight" : "", B_file ? "--weight" : "");
}

} // namespace

void cIO::_loadVariantWeight() {
	const char* S_func = "_loadVariantWeight";
	if (!OPT.isAssigned("weight")) return;
	cStrFile X_file(OPT.S_weight, "Variant-wise weight file");
	free(Ra_weight);
	Ra_weight = _allocWeights(N_variant, S_func);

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
		// The weight writers print "inf" and "nan" for the weights they cannot give a value.
		Ra_weight[X_it->second] = auxReal(S_func, _getString(S_next, &S_next), OPT.S_weight, N_line, true);
		N_matched++;
	}
	logPrint(1, S_func, "%d lines retrieved from weight definiton file\n", N_line);
	if ((uint32_t)N_matched != N_variant)
		haltMsg(S_func,
		        "# of matched weights in the file[%d] is not match with the number of variants in current dataset[%d]",
		        N_matched, (int)N_variant);
}

double* cIO::getWeight(const double* Ra_genoSd) {
	if (Ra_weight) return Ra_weight;
	_checkWeightOptions();
	if (OPT.isAssigned("weight")) {
		_loadVariantWeight();
		return Ra_weight;
	}
	if (OPT.B_mafweight) return _mafWeights(Ra_genoSd);
	if (OPT.B_noweight) return nullptr;
	return _betaWeights();
}

double* cIO::_mafWeights(const double* Ra_genoSd) {
	// Without the PPP standard deviations there is nothing to weight by.
	if (!Ra_genoSd) haltMsg("getWeight", "SYSERR: PPP analysis required priorly!");
	Ra_weight = _allocWeights(N_variant, "getWeight");
	for (uint32_t v = 0; v < N_variant; v++) Ra_weight[v] = 1.0 / Ra_genoSd[v];
	return Ra_weight;
}

double* cIO::_betaWeights() {
	// Without --betaweight its default shape applies.
	const char* S_shape  = OPT.isAssigned("betaweight") ? OPT.S_betaweight : OPT.getDefault("betaweight");
	MafRecord*  Xa_mafs  = getMAF();
	int         N_shape  = 0;
	double*     Ra_shape = loadRealValues(S_shape, N_shape);
	if (N_shape != 2) {
		free(Ra_shape);
		haltMsg("getWeight", "--betaweight should take 2 real values!");
	}
	Ra_weight = _allocWeights(N_variant, "getWeight");
	for (uint32_t v = 0; v < N_variant; v++) Ra_weight[v] = dbeta(Xa_mafs[v].R_founderMaf, Ra_shape[0], Ra_shape[1], 0);
	free(Ra_shape);
	return Ra_weight;
}
