// The kernel tests of one gene in the gene loop.
#include "analyses/genetest/gene_kernel_tests.h"

#include <cmath>

#include "analyses/genetest/gene_result_table.h"
#include "analyses/genetest/x_model.h"
#include "frame/common.h"

namespace {

std::string _values(std::initializer_list<double> Ra_value) {
	std::string S;
	for (double R : Ra_value) S += "\t" + geneValueText(R);
	return S;
}

// A phenotype scale of 0 (or not a number) leaves every statistic undefined.
bool _scaleUsable(double R_scale) { return R_scale > 0.0 && std::isfinite(R_scale); }

// The genotypes and null variance a gene's SKAT and SKAT-O take: the
// autosomes' (scores of the centred test phenotype, the covariance H of the
// gene's rows), or on a gene of X-chromosome variants the X-chromosome
// model's (its copies and their least-squares covariance).
struct GeneModel {
	const std::vector<double>* Rp_score = nullptr; // the unweighted scores
	const RealMatrix*          Xp_cov   = nullptr; // their covariance over the scale
	double                     R_scale  = 0.0;
	const std::string*         Sp_fault = nullptr; // why the centred phenotype is undetermined, or null
	XGene                      X_x;                // the X model's copies, on an X gene
	std::vector<double>        Ra_xScore;
};

// Ra_w are the weights divided by 2^N_exp (geneWeightsOfUsableScale): the
// statistic and the eigenvalues, of the weights' scale squared, are scaled
// back to the weights as given.
void _skat(const KernelTestContext& X_ctx, const GeneModel& X_m, const double* Ra_w, int N_exp, KernelTexts& X_out) {
	if (X_m.Sp_fault) {
		X_out.S_skat = skatText(SkatResult{std::nan(""), std::nan(""), false, {}});
		X_out.Sa_failure.push_back("SKAT: " + *X_m.Sp_fault);
		return;
	}
	SkatResult X = skatFromScores(*X_m.Rp_score, *X_m.Xp_cov, Ra_w, X_m.R_scale);
	X.R_stat     = statOfGivenWeights(X.R_stat, N_exp);
	for (double& R_l : X.Ra_lambda) R_l = std::ldexp(R_l, 2 * N_exp);
	X_out.S_skat = skatText(X);
	if (std::isnan(X.R_pval))
		X_out.Sa_failure.push_back(_scaleUsable(X_m.R_scale) ? "SKAT: the weighted genotypes do not vary"
		                                                     : "SKAT: the test phenotype does not vary");
	else if (std::isnan(X.R_stat))
		X_out.Sa_failure.push_back(std::string("SKAT: ") + S_STAT_BEYOND_RANGE);
	if (X_ctx.B_keepLambda) X_out.Ra_lambda = X.Ra_lambda;
}

bool _multiPhenotype(const KernelTestContext& X_ctx) {
	return X_ctx.N_form == SKATO_MTHOM || X_ctx.N_form == SKATO_MTHET;
}

SkatoInput _skatoInput(const KernelTestContext& X_ctx, const GeneGenotypes& X_gene, const GeneModel& X_m,
                       const double* Ra_w, KernelScratch& X_scratch, eGeneChromosomes N_chr) {
	if (N_chr == GENE_X) {
		// Every form on X: the continuous form's variance, from the null
		// model of the phenotype, is the same in both sexes, while the X
		// genotypes' is not; it takes the own test's.
		if (_multiPhenotype(X_ctx))
			return xMultiPhenotypeInput(*X_ctx.Xp_xModel, X_m.X_x, Ra_w, X_ctx.N_form == SKATO_MTHET);
		return ownTestInput(X_m.Ra_xScore, X_m.X_x.S, Ra_w, X_m.R_scale);
	}
	switch (X_ctx.N_form) {
	case SKATO_CONTINUOUS: return continuousGeneInput(*X_ctx.Xp_cont, X_gene, Ra_w, X_scratch.X_cont);
	case SKATO_MTHOM: return mthomInput(*X_ctx.Xp_multi, X_gene, *X_m.Xp_cov, Ra_w);
	case SKATO_MTHET: return mthetInput(*X_ctx.Xp_multi, X_gene, *X_m.Xp_cov, Ra_w);
	case SKATO_OWN: break;
	}
	return ownTestInput(*X_m.Rp_score, *X_m.Xp_cov, Ra_w, X_m.R_scale);
}

void _skato(const KernelTestContext& X_ctx, const GeneGenotypes& X_gene, const GeneModel& X_m, const RealMatrix& H,
            const double* Ra_w, int N_exp, const std::vector<MetaVariant>& Xa_meta, KernelScratch& X_scratch,
            eGeneChromosomes N_chr, KernelTexts& X_out) {
	if (X_gene.N_variant < 2) {
		X_out.S_skato = skatoMissingText();
		if (X_ctx.B_maketorvel) X_out.S_meta = metaMissingText();
		X_out.Sa_failure.push_back("SKAT-O: fewer than two variants");
		return;
	}
	// The own test's scores are those of the centred phenotype, the
	// multi-phenotype forms' those of their centred residuals; the continuous
	// form centres on its design, and genes of the X-chromosome model on v.
	const std::string* Sp_fault = N_chr == GENE_X                                  ? nullptr
	                              : X_ctx.N_form == SKATO_OWN                      ? X_m.Sp_fault
	                              : _multiPhenotype(X_ctx) && X_ctx.Xp_multi && !X_ctx.Xp_multi->S_centringFault.empty()
	                                  ? &X_ctx.Xp_multi->S_centringFault
	                                  : nullptr;
	if (Sp_fault) {
		X_out.S_skato = skatoMissingText();
		if (X_ctx.B_maketorvel) X_out.S_meta = metaMissingText();
		X_out.Sa_failure.push_back("SKAT-O: " + *Sp_fault);
		return;
	}
	SkatoInput X_in = _skatoInput(X_ctx, X_gene, X_m, Ra_w, X_scratch, N_chr);
	if (!_scaleUsable(X_in.R_scale)) {
		X_out.S_skato = skatoMissingText();
		X_out.Sa_failure.push_back("SKAT-O: the test phenotype does not vary");
	} else {
		SkatoTrace X_trace;
		X_trace.Xp_lines         = X_ctx.B_verbose ? &X_out.X_trace : nullptr;
		X_trace.B_multiPhenotype = X_ctx.N_form == SKATO_MTHOM || X_ctx.N_form == SKATO_MTHET;
		SkatoResult X        = skatoTest(X_in, X_ctx.Ra_rho, &X_trace);
		bool        B_beyond = false;
		for (LiuParams& X_rho : X.Xa_rho) {
			X_rho.R_stat = statOfGivenWeights(X_rho.R_stat, N_exp);
			B_beyond |= std::isnan(X_rho.R_stat) && !std::isnan(X_rho.R_pval);
		}
		X_out.S_skato = skatoText(X);
		if (X.B_negativeBurden)
			X_out.Sa_failure.push_back("SKAT-O: the burden variance 1'K1 of the kernel is negative (the relatedness "
			                           "is not positive definite): no burden or optimal p-value");
		else if (X.N_best < 0) X_out.Sa_failure.push_back("SKAT-O: no per-rho p-value");
		else if (B_beyond) X_out.Sa_failure.push_back(std::string("SKAT-O: ") + S_STAT_BEYOND_RANGE);
	}
	if (!X_ctx.B_maketorvel) return;
	X_scratch.Ra_metaStat.resize(X_gene.N_variant);
	if (N_chr == GENE_X) {
		// The X model's scores over the square root of their phenotype
		// scale, and their covariance S: those of the own test and SKAT.
		const double R_root = std::sqrt(X_m.R_scale);
		for (uint32_t v = 0; v < X_gene.N_variant; v++) X_scratch.Ra_metaStat[v] = X_m.Ra_xScore[v] / R_root;
		X_out.S_meta = metaText(Xa_meta, X_scratch.Ra_metaStat, X_m.X_x.S);
		return;
	}
	variantScores(X_gene, X_ctx.Ra_meta.data(), X_scratch.Ra_metaStat.data());
	X_out.S_meta = metaText(Xa_meta, X_scratch.Ra_metaStat, H);
}

void _xForm(const KernelTestContext& X_ctx, const GeneGenotypes& X_gene, KernelTexts& X_out) {
	const XFormTerms& X_t = *X_ctx.Xp_xform;
	XFormResult       X   = xFormTest(X_t, xChromosomeCopyCells(X_gene, X_t.Ba_female), X_ctx.Ra_rho);
	X_out.S_xform = xFormText(X);
	bool B_missing = std::isnan(X.R_pBrown1) || std::isnan(X.R_pBrown2);
	for (size_t j = 0; j < X.Ra_pOptimal.size(); j++)
		B_missing |= std::isnan(X.Ra_pBurden[j]) || std::isnan(X.Ra_pKernel[j]) || std::isnan(X.Ra_pOptimal[j]);
	if (X.B_noKernel)
		X_out.Sa_failure.push_back("TORVELX: the X kernel has no positive eigenvalue, no kernel or optimal p-value");
	if (X.noBurden())
		X_out.Sa_failure.push_back(std::string("TORVELX: the burden variance 1'K1 of the X kernel is ") +
		                           (X.N_burden == BURDEN_NEGATIVE ? "negative (the relatedness is not positive definite)"
		                                                          : "0 within rounding") +
		                           ", no burden, optimal or combined p-value");
	if (!X.B_noKernel && !X.noBurden() && B_missing)
		X_out.Sa_failure.push_back("TORVELX: some p-value could not be formed");
}

} // namespace

bool kernelTestsNeedCovariance(const KernelTestContext& X_ctx) {
	return !X_ctx.B_torvelx && (X_ctx.B_skat || X_ctx.B_skato);
}

KernelTexts kernelTests(const KernelTestContext& X_ctx, const GeneGenotypes& X_gene, const double* Ra_w,
                        const std::vector<MetaVariant>& Xa_meta, const RealMatrix& H, KernelScratch& X_scratch,
                        eGeneChromosomes N_chr) {
	KernelTexts X_out;
	if (X_ctx.B_torvelx) {
		_xForm(X_ctx, X_gene, X_out);
		return X_out;
	}
	if (!X_ctx.B_skat && !X_ctx.B_skato) return X_out;
	if (const char* S_why = xModelRefusal(N_chr)) return kernelTestsWithoutResult(X_ctx, S_why);
	// Shared by SKAT and every SKAT-O form: the scores of the centred test
	// phenotype and the covariance of the genotype rows, of the gene's model.
	GeneModel X_m;
	if (N_chr == GENE_X) {
		if (!X_ctx.Xp_xModel)
			haltMsg("kernelTests", "SYSERR: a gene of X-chromosome variants without the X-chromosome terms");
		X_m.X_x       = xGene(*X_ctx.Xp_xModel, X_gene);
		X_m.Ra_xScore = xScores(*X_ctx.Xp_xModel, X_m.X_x);
		X_m.Rp_score  = &X_m.Ra_xScore;
		X_m.Xp_cov    = &X_m.X_x.S;
		X_m.R_scale   = X_ctx.Xp_xModel->X_single.R_sigmaTotal;
	} else {
		std::vector<double>& Ra_S = X_scratch.Ra_score;
		Ra_S.resize(X_gene.N_variant);
		variantScores(X_gene, X_ctx.Xp_pheno->Ra_centred.data(), Ra_S.data());
		X_m.Rp_score = &Ra_S;
		X_m.Xp_cov   = &H;
		X_m.R_scale  = X_ctx.Xp_pheno->R_scale;
		if (!X_ctx.Xp_pheno->S_centringFault.empty()) X_m.Sp_fault = &X_ctx.Xp_pheno->S_centringFault;
	}
	GeneWeights X_w = geneWeightsOfUsableScale(Ra_w, X_gene.N_variant);
	if (X_ctx.B_skat) _skat(X_ctx, X_m, X_w.Ra_w.data(), X_w.N_exp, X_out);
	if (X_ctx.B_skato) _skato(X_ctx, X_gene, X_m, H, X_w.Ra_w.data(), X_w.N_exp, Xa_meta, X_scratch, N_chr, X_out);
	return X_out;
}

KernelTexts kernelTests(const KernelTestContext& X_ctx, const GeneGenotypes& X_gene, const double* Ra_w,
                        const std::vector<MetaVariant>& Xa_meta, eGeneChromosomes N_chr) {
	KernelScratch X_scratch;
	if (kernelTestsNeedCovariance(X_ctx)) genotypeCovariance(X_gene, X_scratch.X_cov, X_scratch.X_H);
	return kernelTests(X_ctx, X_gene, Ra_w, Xa_meta, X_scratch.X_H, X_scratch, N_chr);
}

KernelTexts kernelTestsWithoutResult(const KernelTestContext& X_ctx, const std::string& S_why) {
	KernelTexts X_out;
	if (X_ctx.B_skat) {
		X_out.S_skat = skatText(SkatResult{std::nan(""), std::nan(""), false, {}});
		X_out.Sa_failure.push_back("SKAT: " + S_why);
	}
	if (X_ctx.B_skato) {
		X_out.S_skato = skatoMissingText();
		if (X_ctx.B_maketorvel) X_out.S_meta = metaMissingText();
		X_out.Sa_failure.push_back("SKAT-O: " + S_why);
	}
	return X_out;
}

// --- texts ----------------------------------------------------------------------------------

std::string skatText(const SkatResult& X) { return _values({X.R_stat, X.R_pval}) + strFormat("\t%d", X.B_liu ? 1 : 0); }

std::string skatoText(const SkatoResult& X) {
	if (X.Xa_rho.empty()) return skatoMissingText();
	const LiuParams &F = X.Xa_rho.front(), &L = X.Xa_rho.back();
	return _values({F.R_pval, F.R_stat, F.R_l, L.R_pval, L.R_stat, L.R_l, X.R_rho, X.R_pval});
}

std::string skatoMissingText() { return "\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA"; }

std::string metaMissingText() { return "\tNA\tNA\tNA\tNA\tNA"; }

namespace {
template <typename T, typename F>
std::string _joined(const std::vector<T>& Xa, F X_text) {
	std::string S;
	for (size_t i = 0; i < Xa.size(); i++) S += (i ? "," : "") + X_text(Xa[i]);
	return S;
}
} // namespace

std::string metaText(const std::vector<MetaVariant>& Xa_meta, const std::vector<double>& Ra_stats,
                     const RealMatrix& X_cov) {
	std::string S = "\t" + _joined(Xa_meta, [](const MetaVariant& X) { return X.S_name; });
	S += "\t" + _joined(Xa_meta, [](const MetaVariant& X) { return strFormat("%u", X.N_founderMac); });
	S += "\t" + _joined(Xa_meta, [](const MetaVariant& X) { return strFormat("%u", X.N_allele); });
	S += "\t" + _joined(Ra_stats, [](double R) { return geneValueText(R); });
	std::vector<double> Ra_lower;
	for (uint32_t i = 0; i < X_cov.N_row; i++)
		for (uint32_t j = 0; j <= i; j++) Ra_lower.push_back(X_cov.at(i, j));
	return S + "\t" + _joined(Ra_lower, [](double R) { return geneValueText(R); });
}

std::string xFormText(const XFormResult& X) {
	std::string S;
	for (size_t j = 0; j < X.Ra_pBurden.size(); j++) S += _values({X.Ra_pBurden[j], X.Ra_pKernel[j], X.Ra_pOptimal[j]});
	return S + _values({X.R_pBrown1, X.R_pBrown2});
}
