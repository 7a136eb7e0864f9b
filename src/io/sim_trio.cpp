// Trio simulation: n unrelated trios, each a family of its own, with random
// dichotomous phenotypes; parents' genotypes are uniform over 0, 1 and 2, a
// child's come from its parents by Mendelian transmission.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dataset/genorows.h"
#include "frame/common.h"
#include "io/sim.h"

namespace {

// Family k (from 1) of n: father at row k-1 of the first n pairs of founder
// rows, mother next to him, the child after all the parents.
void _registerTrio(cIO& X_io, uint32_t N_trio, uint32_t k) {
	const std::string S_fid = "FAM_" + std::to_string(k + 1);
	const std::string Sa_iid[3] = {"SAMP1_" + std::to_string(k + 1), "SAMP2_" + std::to_string(k + 1),
	                               "SAMP3_" + std::to_string(k + 1)};
	const int32_t     Na_row[3] = {(int32_t)(2 * k), (int32_t)(2 * k + 1), (int32_t)(2 * N_trio + k)};
	const int8_t      Na_sex[3] = {1, 2, 1};
	SampleRecord*     Xa_rec[3];
	for (int m = 0; m < 3; m++) {
		SampleRecord& X_rec = X_io.Xm_sample[Sa_iid[m]];
		X_rec.S_FID         = S_fid;
		X_rec.S_IID         = Sa_iid[m];
		X_rec.N_sex         = Na_sex[m];
		X_rec.B_hasLine     = 1;
		X_rec.N_idx         = Na_row[m];
		X_rec.N_line        = Na_row[m];
		Xa_rec[m]           = &X_rec;
		X_io.Xa_sample[Na_row[m]] = &X_rec;
	}
	Xa_rec[2]->Xp_father = Xa_rec[0];
	Xa_rec[2]->Xp_mother = Xa_rec[1];
	Xa_rec[0]->Xa_child.push_back(Xa_rec[2]);
	Xa_rec[1]->Xa_child.push_back(Xa_rec[2]);
	Xa_rec[0]->Xa_spouse.push_back(Xa_rec[1]);
	Xa_rec[1]->Xa_spouse.push_back(Xa_rec[0]);
	FamilyRecord& X_fam = X_io.Xm_family[S_fid];
	X_fam.S_FID         = S_fid;
	X_fam.N_member      = 3;
	X_fam.Xa_founder    = {Xa_rec[0], Xa_rec[1]};
}

} // namespace

cSimTrioIO::cSimTrioIO(uint32_t N_trio, uint32_t N_vrt) : cIO() {
	const char* S_fn = "cSimTrioIO";
	if (N_trio == 0 || (uint64_t)N_trio * 3 > INT32_MAX) haltMsg(S_fn, "Invalid number of trios [%u]", N_trio);
	_clearCounters();
	N_sample = N_sampleLine = 3 * N_trio;
	N_variant = N_variantLine = N_vrt;
	_initMemories();
	Ba_contPheno[0] = 0;
	Xa_sample.assign(N_sample, nullptr);
	for (uint32_t k = 0; k < N_trio; k++) _registerTrio(*this, N_trio, k);
	for (uint32_t i = 0; i < N_sample; i++) {
		Na_isFounder[i] = i < 2 * N_trio;
		Ra_pheno[0][i]  = rand() % 2 + 1;
	}
	N_founder = 2 * N_trio;
	auto X_coin = [] { return rand() % 2; };
	for (uint32_t i = 0; i < N_sample; i++) {
		const bool     B_child = i >= 2 * N_trio;
		const uint32_t k       = i - 2 * N_trio;
		for (uint32_t v = 0; v < N_variant; v++)
			Na_data[i][v] = B_child ? transmitGenotype(Na_data[2 * k][v], Na_data[2 * k + 1][v], X_coin)
			                        : (int8_t)(rand() % 3);
	}
	appendSimulatedVariants(*this, N_variant);
	resetFilters();
}
