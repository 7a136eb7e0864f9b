// Members of the gene-level test that its run does not take: the genotyping
// rate filter and the phenotype variance matrix of the longitudinal form.
#include <algorithm>

#include "analyses/genetest/genotyping_rate.h"
#include "analyses/genetest/gstest.h"
#include "dataset/dataset.h"
#include "dev/memmgr.h"
#include "frame/common.h"
#include "linalg/decomp.h"

uint32_t cGSTestAnalysis::_filterByGenotypingRate(const std::string& S_gene, const std::vector<uint32_t>& Na_gene,
                                                  std::vector<uint8_t>& Ba_flag) const {
	std::vector<uint8_t> Ba_leftOut(X_io->N_sample, 1);
	for (uint32_t s : Na_kept) Ba_leftOut[s] = 0;
	GenotypingRateInput X;
	X.Na_data      = X_io->Na_data;
	X.N_sample     = X_io->N_sample;
	X.N_variant    = X_io->N_variant;
	X.Ba_leftOut   = Ba_leftOut.data();
	X.N_expected   = (uint32_t)Na_kept.size();
	X.B_allSamples = X_set.B_imputepheno;
	X.R_threshold  = X_set.R_geneMiss;
	return filterByGenotypingRate(X, Na_gene, S_gene.c_str(), Ba_flag);
}

// The phenotypes' variance matrix: m x m for the m phenotypes.
void cGSTestAnalysis::_readLongitudinalVariance() {
	const uint32_t m   = X_io->N_pheno;
	uint32_t       N_r = 0, N_c = 0;
	double**       Ra  = makeMatrixSSE(X_set.S_longitudinalVar.c_str(), &N_r, &N_c);
	if (N_r != m || N_c != m) {
		deallocMatrix(Ra, N_r, true);
		halt("cGSTestAnalysis", INVL_LONGIVARDIM, (int)N_r, (int)N_c, (int)m, (int)m);
	}
	X_longiVar = RealMatrix(m, m);
	for (uint32_t i = 0; i < m; i++) std::copy(Ra[i], Ra[i] + m, X_longiVar.row(i));
	deallocMatrix(Ra, N_r, true);
}
