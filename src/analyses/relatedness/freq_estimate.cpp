// --freq blue: "estimated.maf".
#include "analyses/relatedness/freq_estimate.h"

#include <cmath>
#include <memory>
#include <numeric>

#include "analyses/relatedness/corr.h"
#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/exporter.h"
#include "frame/option.h"
#include "utils/chromosome.h"
#include "utils/numeric.h"
#include "frame/worker.h"

std::vector<double> inverseRowSums(const SymmetricOperator& X_phi, const BlockFloor& X_floor, bool B_generalized,
                                   RelatednessInverseSummary* Xp_summary) {
	return symRowSums(invertRelatedness(X_phi, Xp_summary, X_floor, B_generalized));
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
	for (uint32_t j = 0; j < N_variant; j++)
		Ra_p[j] = Ra_den[j] != 0.0 ? boundedFrequency(0.5 * Ra_num[j] / Ra_den[j]) : NAN;
	return Ra_p;
}

namespace {

// The relatedness in use over every sample, as the gene-level tests take it:
// the pedigree kinship's family blocks when it keeps them, else its rows.
// The identity (no rows) when the samples are independent.
SymmetricOperator _relatedness(cIO* X_io, cRelatednessSource* X_corr) {
	const uint32_t n = X_io->N_sample;
	if (OPT.B_indep) return symmetricIdentity(n);
	std::vector<uint32_t> Na_all(n);
	std::iota(Na_all.begin(), Na_all.end(), 0u);
	if (const FamilyBlockMatrix* Xp_blocks = X_corr->familyBlocks()) return keptRelatedness(*Xp_blocks, Na_all);
	double** Ra_rows = X_corr->getCorr();
	return Ra_rows ? keptRelatedness(Ra_rows, Na_all) : symmetricIdentity(n);
}

// The weights of the relatedness in use (all 1 for independent samples),
// with the WARNING of a relatedness that is not positive semi-definite and
// the NOTE of its generalized inverse, as the gene-level tests give them.
std::vector<double> _weights(cIO* X_io, cRelatednessSource* X_corr) {
	const char*       S_func = "getFreqByCorr";
	SymmetricOperator X_phi  = _relatedness(X_io, X_corr);
	if (X_phi.N_kind == SymmetricOperator::IDENTITY) return std::vector<double>(X_io->N_sample, 1.0);
	// The pedigree kinship of a study with twins, or one told --ginv, is
	// taken through its generalized inverse throughout.
	bool B_pedigree = !OPT.isAssigned("cor") && (OPT.B_kinship || OPT.B_hybrid);
	bool B_pseudo   = B_pedigree && (X_io->N_twin || OPT.B_ginv);
	RelatednessInverseSummary X_summary;
	// The relatedness of every sample, in the rows of the source's own.
	OperatorRounding X_rounding;
	X_rounding.Xp_cells            = &X_corr->cellRounding();
	std::vector<double>       Ra_w = inverseRowSums(X_phi, X_rounding, B_pseudo, &X_summary);
	X_corr->reportIndefinite(S_func, X_summary.N_negative, X_summary.R_smallest, X_phi.N_n, X_summary.Na_smallestAt,
	                         X_summary.Ra_smallestVector);
	X_corr->reportGeneralizedInverse(S_func, X_summary.N_negative, X_summary.N_zero, X_summary.R_smallest);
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
			X_out->fmt("%g", Ra_p[j]);
		X_out->fmt("\t%g\n", Xa_maf[j].R_founderMaf);
	}
}
