// --freq blue: "estimated.maf".
#include "analyses/relatedness/freq_estimate.h"

#include <cmath>
#include <memory>

#include "analyses/relatedness/corr.h"
#include "analyses/solvers.h"
#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/exporter.h"
#include "frame/option.h"
#include "utils/chromosome.h"
#include "linalg/matrices/sym.h"
#include "frame/worker.h"

std::vector<double> inverseRowSums(double** Ra_rows, uint32_t N_sz, bool B_pseudo, bool* Bp_pseudo) {
	cSymMatrix                  S(Ra_rows, N_sz, true); // borrowed: only the triangle is read
	bool                        B_generalized = B_pseudo;
	std::unique_ptr<cSymMatrix> X_inv(B_pseudo ? S.invSVD() : invertOrHalt(S, nullptr, &B_generalized));
	if (Bp_pseudo) *Bp_pseudo = B_generalized;
	if (X_inv->row() != N_sz) haltMsg("getFreqByCorr", "Generalized inverse with SVD failed");
	double**            T = X_inv->getRowArray();
	std::vector<double> Ra_w(N_sz, 0.0);
	for (uint32_t i = 0; i < N_sz; i++)
		for (uint32_t j = 0; j < N_sz; j++) Ra_w[i] += j <= i ? T[i][j] : T[j][i];
	return Ra_w;
}

std::vector<double> blueFrequencies(const std::vector<double>& Ra_w, const int8_t* const* Na_geno,
                                    const float* const* Ra_dosage, uint32_t N_sample, uint32_t N_variant,
                                    const double* const* Ra_imputed) {
	std::vector<double> Ra_num(N_variant, 0.0), Ra_den(N_variant, 0.0);
	// Each variant's sums run over the samples in order, whatever the split.
	parallelRanges(N_variant, 4096, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t i = 0; i < N_sample; i++) {
			double R_w = Ra_w[i];
			for (uint32_t j = N_b; j < N_e; j++) {
				double x;
				if (Ra_imputed)
					x = Ra_imputed[j][i];
				else if (Na_geno) {
					if (Na_geno[i][j] == -9) continue;
					x = Na_geno[i][j];
				} else {
					if (Ra_dosage[i][j] == -9.0f) continue;
					x = Ra_dosage[i][j];
				}
				Ra_num[j] += R_w * x;
				Ra_den[j] += R_w;
			}
		}
	});
	std::vector<double> Ra_p(N_variant);
	for (uint32_t j = 0; j < N_variant; j++) Ra_p[j] = Ra_den[j] != 0.0 ? 0.5 * Ra_num[j] / Ra_den[j] : NAN;
	return Ra_p;
}

namespace {

// The weights of the relatedness in use: all 1 for independent samples.
std::vector<double> _weights(cIO* X_io, cRelatednessSource* X_corr) {
	double** Ra_rows = OPT.B_indep ? nullptr : X_corr->getCorr();
	if (!Ra_rows) return std::vector<double>(X_io->N_sample, 1.0);
	bool B_pedigree = !OPT.isAssigned("cor") && (OPT.B_kinship || OPT.B_hybrid);
	bool B_pseudo   = B_pedigree && (X_io->N_twin || OPT.B_ginv);
	bool B_took     = false;
	std::vector<double> Ra_w = inverseRowSums(Ra_rows, X_io->N_sample, B_pseudo, &B_took);
	// A matrix with a Cholesky factor is positive definite; else (or when
	// its family blocks make it cheap) its eigenvalues tell.
	if (B_took || X_corr->familyBlocks()) X_corr->checkDefinite("getFreqByCorr");
	return Ra_w;
}

} // namespace

void getFreqByCorr(cIO* X_io, cRelatednessSource* X_corr) {
	const char*         S_func = "getFreqByCorr";
	std::vector<double> Ra_w   = _weights(X_io, X_corr);
	// Imputed genotypes when there are, else genotype codes of a genotype
	// dataset, dosages of a dosage dataset.
	std::vector<double> Ra_p = blueFrequencies(Ra_w, X_io->Na_data, X_io->Na_data ? nullptr : X_io->Ra_dosage,
	                                           X_io->N_sample, X_io->N_variant, X_io->getImputedData());
	const MafRecord*    Xa_maf = X_io->getMAF();
	std::unique_ptr<cExporter> X_out(createExporter("estimated.maf", false, false, 255));
	LOGOUTPUT(S_func, "Estimated MAF from sample relatedness is exported to [%s.estimated.maf]\n",
	          outputSettings().S_prefix.c_str());
	X_out->put("CHR\tSNP\tMAJOR\tMINOR\tpHat\tpObs\n");
	for (uint32_t j = 0; j < X_io->N_variant; j++) {
		const VariantRecord& X_v = X_io->Xa_vrt[j];
		char                 S_a1[2], S_a2[2];
		X_out->fmt("%s\t%s\t%s\t%s\t", getChrStr(X_v.N_chr), X_v.S_name ? X_v.S_name : "",
		           alleleText(X_v.C_al1, X_v.S_al1, S_a1), alleleText(X_v.C_al2, X_v.S_al2, S_a2));
		if (std::isnan(Ra_p[j]))
			X_out->put("NA");
		else
			X_out->fmt("%g", Ra_p[j] + 0.0); // a frequency of -0 is written 0
		X_out->fmt("\t%g\n", Xa_maf[j].R_founderMaf);
	}
}
