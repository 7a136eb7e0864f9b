// The kernel tests of one gene in the gene loop: SKAT, SKAT-O in the form
// the run asks for (the program's own family test, the continuous form, the
// two multi-phenotype forms), the meta columns of --maketorvel and the
// X-chromosome form.  Each writes its finished column group of "gene.res".
//
// The per-run terms (the test phenotype's terms, the continuous projection,
// the multi-phenotype residual terms, the X-chromosome terms, the meta
// vector) come in built once per run; a gene then costs at most O(k^2 n) for
// its k variants and n kept samples (its scores and the covariance of its
// rows run over its non-zero cells), plus the rho loop and the integral on
// k x k matrices.  No state: genes run on several threads at once, each with
// its own scratch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/genetest/gene_matrix.h"
#include "analyses/genetest/skat.h"
#include "analyses/genetest/skato_forms.h"
#include "analyses/genetest/torvelx.h"
#include "analyses/genetest/x_model.h"

// Which score and kernel SKAT-O takes.
enum eSkatoForm : uint8_t {
	SKATO_OWN,        // scores of the centred test phenotype, kernel the genotype covariance
	SKATO_CONTINUOUS, // scores of the projected phenotype, kernel X'PX
	SKATO_MTHOM,      // several phenotypes, one score per variant
	SKATO_MTHET,      // several phenotypes, one score per variant and phenotype
};

// What the kernel tests of every gene read; fixed for the run.
struct KernelTestContext {
	bool       B_skat = false, B_skato = false, B_maketorvel = false, B_torvelx = false;
	bool       B_keepLambda = false; // keep SKAT's eigenvalues for "gs.EValue" (--verbose)
	bool       B_verbose    = false; // collect the --verbose lines of SKAT-O
	eSkatoForm N_form       = SKATO_OWN;
	std::vector<double> Ra_rho; // the SKAT-O grid

	const PhenotypeTerms*      Xp_pheno = nullptr; // always
	const ContinuousTerms*     Xp_cont  = nullptr; // SKATO_CONTINUOUS
	const MultiPhenotypeTerms* Xp_multi = nullptr; // SKATO_MTHOM, SKATO_MTHET
	const XFormTerms*          Xp_xform = nullptr; // --torvelx
	// Genes of X-chromosome variants (null when no gene lists one): the
	// X-chromosome model's terms, which SKAT and every SKAT-O form take.
	const XModelTerms*         Xp_xModel = nullptr;
	// --maketorvel: Y'(I - c Phi^-1) / sqrt(Y'(Phi - cJ)Y).
	std::vector<double> Ra_meta;
};

// Where a gene's selected variants lie.  SKAT, SKAT-O in every form, CMC and
// collapsing take a gene of X-chromosome variants in the X-chromosome model
// (x_model.h); a gene of X and other variants fits neither that model nor
// the autosomes', and gets no result from them.
enum eGeneChromosomes : uint8_t { GENE_NOT_X, GENE_X, GENE_X_AND_OTHERS };
// Why such a gene of X and other variants has no result, after the test's name.
const char* const S_MIXED_CHROMOSOMES = "variants on the X chromosome and on others, which no one genotype model fits";

// What --maketorvel lists of a selected variant.
struct MetaVariant {
	std::string S_name;
	uint32_t    N_founderMac = 0; // TV_MACS
	uint32_t    N_allele     = 0; // TV_NALLELES
};

// The texts of a gene's kernel groups, each beginning with a tab, and the
// reasons of the tests that gave no result.
struct KernelTexts {
	std::string              S_skat, S_skato, S_meta, S_xform;
	std::vector<std::string> Sa_failure;
	std::vector<double>      Ra_lambda; // SKAT's eigenvalues when kept
	VerboseTrace             X_trace;   // the --verbose lines, when collected
};

// What the kernel tests of a gene reuse from gene to gene (one per thread).
struct KernelScratch {
	std::vector<double> Ra_score, Ra_metaStat;
	ContinuousScratch   X_cont;
	CovarianceScratch   X_cov;
	RealMatrix          X_H;
};

// Whether kernelTests reads the covariance of the gene's rows.
bool kernelTestsNeedCovariance(const KernelTestContext& X_ctx);

// Every kernel test the context enables, on the gene's genotypes (missing as
// twice the frequency) and its variants' weights.  Xa_meta: one per variant,
// read under --maketorvel only.  H: the covariance of the gene's rows
// (genotypeCovariance) when kernelTestsNeedCovariance.  N_chr: where the
// gene's variants lie.
KernelTexts kernelTests(const KernelTestContext& X_ctx, const GeneGenotypes& X_gene, const double* Ra_w,
                        const std::vector<MetaVariant>& Xa_meta, const RealMatrix& H, KernelScratch& X_scratch,
                        eGeneChromosomes N_chr = GENE_NOT_X);
// The same with scratch and covariance of its own.
KernelTexts kernelTests(const KernelTestContext& X_ctx, const GeneGenotypes& X_gene, const double* Ra_w,
                        const std::vector<MetaVariant>& Xa_meta, eGeneChromosomes N_chr = GENE_NOT_X);
// The NA of SKAT and of SKAT-O (with --maketorvel's columns) of a gene that
// they cannot take, S_why after each test's name among the reasons.
KernelTexts kernelTestsWithoutResult(const KernelTestContext& X_ctx, const std::string& S_why);

// --- the texts, for the tests of the layout -------------------------------------------------
// "\t%g\t%g\t%d": statistic, p-value, 1 when Liu's approximation was used.
std::string skatText(const SkatResult& X);
// p-value, statistic and degrees of freedom of the first and of the last
// rho, the optimal rho and P_SKATO.
std::string skatoText(const SkatoResult& X);
// The eight NA of a gene that SKAT-O cannot take (and five more under --maketorvel).
std::string skatoMissingText();
std::string metaMissingText();
// TV_VARIANTS, TV_MACS, TV_NALLELES, TV_STATS, TV_COVAR.
std::string metaText(const std::vector<MetaVariant>& Xa_meta, const std::vector<double>& Ra_stats,
                     const RealMatrix& X_cov);
// pB, pC and pO of every grid value, then both of Brown's combinations.
std::string xFormText(const XFormResult& X);
