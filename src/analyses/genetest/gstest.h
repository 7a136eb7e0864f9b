// The gene-level test: its set-up over the whole run (which samples take
// part, the test phenotype, the relatedness of the kept samples and its
// inverse, the variant weights) and the gene loop that writes "gene.res".
//
// The constructor checks the option combination and prepares everything
// that does not depend on the gene; run() takes the genes of the gene map in
// name order, spreads them over the worker pool and writes one row per gene
// in that order.  The per-gene mathematics lives in gene_loop.h and the
// tests' own units; the per-run mathematics in gene_test_setup.h.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/genetest/gene_kernel_tests.h"
#include "analyses/genetest/gene_loop.h"
#include "analyses/genetest/gene_result_table.h"
#include "analyses/genetest/gene_test_setup.h"
#include "linalg/kernel_algebra.h"
#include "analyses/genetest/permutation_tests.h"
#include "analyses/genetest/setmgr.h"
#include "analyses/genetest/skato_forms.h"
#include "analyses/genetest/variable_threshold.h"
#include "frame/exporter.h"
#include "linalg/matrix_export.h"

class cPPPAnalysisV2;
class cRelatednessSource;
struct MafRecord;
struct NullModelView;

// The state named by the refusals of the options that need a case/control
// trait when the phenotype is quantitative: a trait coded 0/1 is read as
// quantitative, and the refusal says how a binary trait is coded.
extern const char* const S_QUANTITATIVE_PHENOTYPE;

// What the gene-level test takes from the options, filled once by the caller.
struct GeneTestSettings {
	// Tests and column groups.
	bool B_kbac = false, B_wsum = false, B_asum = false, B_pedgene = false, B_pedcmc = false;
	bool B_skat = false, B_skato = false, B_torvel = false, B_torvelx = false;
	bool B_mthom = false, B_mthet = false, B_maketorvel = false;
	// The family variable-threshold test and the gene-level GEMMA columns;
	// no option sets them.
	bool B_famvt = false, B_ggemma = false;
	// The variable-threshold test and its permutation count; no option sets
	// them.
	bool     B_vt             = false;
	uint32_t N_vtPermutations = N_VT_PERMUTATIONS;
	// The run.
	bool        B_time = false, B_makegeno = false;
	bool        B_macThreshold = false; // --gsmacthr given
	int32_t     N_macThreshold = 0;
	double      R_rareMaf      = 0.01;
	KbacSettings X_kbac;
	std::string S_kbacKernel = "hypergeometric";
	uint32_t    N_seed = 0; // --seed (or the start time): with a gene's name, the stream of its permutations
	uint32_t    N_xDiv    = 5;   // --torvelxndiv
	int32_t     N_xDivGiven = 5; // --torvelxndiv as given (checked by the set-up)
	double      R_xFemale = 0.5; // --torvelxd
	bool        B_xFounderFreq = true; // --freq is "founder" (its default)
	// The SKAT-O grid: --skatondiv N (when given), else --skatodivs LIST.
	bool        B_skatondiv = false, B_skatodivs = false;
	int32_t     N_skatondiv = 0;
	std::string S_skatodivs;
	// The set-up.
	bool        B_indep = false, B_logistic = false, B_adjf1 = false, B_adjf2 = false;
	bool        B_imputepheno = false, B_nolmm = false, B_blup = false, B_autoonly = false, B_x2 = false;
	bool        B_prevalence = false;
	std::string S_prevalence;
	// The heritability of the liability that the FQLS adjustment (--adjf1,
	// --adjf2) needs; no option sets it.
	bool        B_heritability = false;
	double      R_heritability = 0.0;
	bool        B_makeev = false, B_ev = false;
	std::string S_evPrefix; // --ev, else the output prefix
	std::string S_out;      // --out
	bool        B_verbose = false;
	int32_t     N_maxAutoChr = 22; // the species' last autosome
	// How this run's input gives the samples' sexes, for the messages of
	// X-chromosome genes whose samples have none.
	std::string S_giveSexes;
	double      R_geneMiss = 0.05; // --genemiss, given or its default
	// Several phenotypes read as repeated measures of one trait, with their
	// variance matrix from the file S_longitudinalVar; no option sets it.
	bool        B_longitudinal = false;
	std::string S_longitudinalVar;
};

// The files of a run: "gene.res", "gene.fail.lst" (opened on the first gene
// with a test that gave no result) and the names of the --makegeno files.
struct GeneRunFiles {
	GeneTableLayout            X_layout;
	std::unique_ptr<cExporter> X_res, X_fail;
	NameList                   Sa_iid;      // header of the .geno files: the kept samples' IIDs
	std::vector<std::string>   Sa_genoFile; // per gene, in name order
	std::vector<std::string>   Sa_evalueFile; // per gene: "gs.EValue." and its name part (--verbose with --skat)
	// The genes with a row, and those without one: below --gsmacthr, and
	// without a selected variant (of which N_notX under --torvelx).
	uint32_t                   N_row = 0, N_belowMac = 0, N_unselected = 0;
	// The p-value columns of the header; the rows that hold a p-value in
	// one of them; of the others, each reason a test gave for its NA (keyed
	// without the values in its brackets, which differ from gene to gene):
	// its text in the first gene, the tests that gave it, and in how many
	// genes.
	std::vector<size_t>        Na_pColumn;
	uint32_t                   N_rowWithP = 0;
	struct NoResultCause {
		std::string           S_text;
		std::set<std::string> Xs_test;
		uint32_t              N_gene = 0;
	};
	std::map<std::string, NoResultCause> Xm_noResult;
	uint32_t                   N_notX = 0;    // genes without an X-chromosome variant (--torvelx)
	uint32_t                   N_pedgeneNoX = 0; // X-chromosome genes without a pedgene result
	uint32_t                   N_weightFault = 0; // genes with a weight that is not a finite number
	std::string                S_weightFault;     // the reason of the first of them
	GeneGenotypes              X_genoScratch; // the genes' rows for --makegeno, reused
	// The calls of tested variants on which declared MZ co-twins differ:
	// (variant, twin group) once each, the groups, and the genes; and the
	// co-twins' calls compared: per tested variant (counted once, in the
	// first gene that tests it), the groups with two members called there.
	std::set<std::pair<uint32_t, uint32_t>> Xs_twinDiscordant;
	std::set<uint32_t>                      Xs_twinGroupDiscordant;
	uint32_t                                N_twinDiscordantGenes = 0;
	std::vector<uint8_t>                    Ba_twinVariantSeen; // per dataset variant
	uint64_t                                N_twinCompared = 0;
	// The same in the genes of the X-chromosome model alone.
	uint32_t N_twinDiscordantXGenes = 0;
	uint64_t N_twinComparedX        = 0;
	// The genes that the gene definitions left without variants, not yet
	// listed in "gene.fail.lst" (listed in name order among the tested ones).
	GeneFailureMap::const_iterator X_emptied, X_emptiedEnd;
};

class cGSTestAnalysis : public cAnalysis {
public:
	// X_null: the fitted polygenic null model, or null (--prevalence,
	// --logistic, and the paths whose test phenotype needs no model).
	cGSTestAnalysis(cIO* X_io, cPPPAnalysisV2* X_ppp, cRelatednessSource* X_corr, cSetManagerAnalysis* X_setMgr,
	                const NullModelView* X_null, const GeneTestSettings& X_settings);
	~cGSTestAnalysis() override;
	void run() override;

	// --- what the set-up prepared (read by the gene loop and by tests) ----------------
	const GeneTestSettings&      settings() const { return X_set; }
	uint32_t                     keptCount() const { return (uint32_t)Na_kept.size(); }
	const std::vector<uint32_t>& keptSamples() const { return Na_kept; }
	uint32_t                     phenotypedCount() const { return N_phenotyped; }
	bool                         isContinuous() const { return B_continuous; }
	// Y over the kept samples (the first phenotype).
	const std::vector<double>&   testPhenotype() const { return X_terms.Ra_Y; }
	// 1 for a kept sample whose first phenotype is present.
	const std::vector<uint8_t>&  phenotypePresent() const { return Ba_phenoPresent; }
	// 1 case, 0 control, -9 missing per kept sample; empty when not binary.
	const std::vector<double>&   status() const { return Ra_status; }
	const SymmetricOperator&     relatedness() const { return X_phi; }
	const SymmetricOperator&     relatednessInverse() const { return X_phiInv; }
	// c, w = c Phi^-1 1, Y - w (1'Y) and Y'Phi Y - c (1'Y)^2.
	const PhenotypeTerms&        phenotypeTerms() const { return X_terms; }
	// Variant weights over the dataset's variants; null when every weight is 1.
	const double*                weights() const { return Ra_weight; }
	// Fitted probabilities of --logistic per kept sample (empty otherwise).
	const std::vector<double>&   logisticFitted() const { return Ra_logitFitted; }
	// The kernel tests' per-run terms: the SKAT-O grid and form, the
	// continuous projection, the multi-phenotype residuals, the X-chromosome
	// terms and the meta vector.
	const KernelTestContext&     kernelContext() const { return X_kernel; }
	const ContinuousTerms&       continuousTerms() const { return X_cont; }
	const MultiPhenotypeTerms&   multiPhenotypeTerms() const { return X_multi; }
	// The X-chromosome model of genes of X-chromosome variants, over the
	// kept samples of known sex (empty without such a variant or sample, and
	// under --torvelx).
	const XModelTerms&           xModelTerms() const { return X_xModel; }
	const XFormTerms&            xFormTerms() const { return X_xform; }
	// The variable-threshold test's residuals and their permutations (empty
	// without its switch).
	const VTPermutations&        vtPermutations() const { return X_vtPerm; }
	// The gene definitions of the set manager.
	const GeneDefMap&            geneDefinitions() const { return X_setMgr->getGeneDef(); }
	// The phenotypes' variance matrix of the longitudinal form (m x m; empty without it).
	const RealMatrix&            longitudinalVariance() const { return X_longiVar; }
	// Flags (Ba_flag per dataset sample) the samples whose genotyping rate
	// over the variants Na_gene is below --genemiss: the kept samples, or
	// every sample under --imputepheno.  Returns the number flagged.
	uint32_t _filterByGenotypingRate(const std::string& S_gene, const std::vector<uint32_t>& Na_gene,
	                                 std::vector<uint8_t>& Ba_flag) const;

private:
	// --- set-up steps (gstest_setup.cpp) --------------------------------------------------
	void _checkXForm();
	void _checkPhenotypeCount();
	void _checkSinglePhenotype();
	void _checkMultiplePhenotypes();
	void _checkBinaryTests();
	void _keepSamples();
	std::string _noSampleCause() const;
	void _checkPhenotypeSpread();
	std::vector<std::string> _kernelColumns() const;
	std::vector<std::string> _burdenColumns() const;
	bool                     _pedcmcColumn() const;
	std::string              _fewCasesExcess() const;
	void _makePheno();
	void _prevalencePheno(std::vector<double>& Ra_y);
	void _fqlsPheno(std::vector<double>& Ra_y);
	void _fitLogistic();
	void _makeStatus();
	void _makeVTPermutations();
	void _makeCorr();
	// The relatedness of the kept samples as the relatedness object gives it.
	SymmetricOperator _givenRelatedness() const;
	void _readLongitudinalVariance();
	void _invertCorr();
	bool _inverseFromModel(RelatednessInverseSummary* Xp_summary);
	bool _inverseFromCache(RelatednessInverseSummary* Xp_summary);
	void _logMixedPairs(const char* S_pairs) const;
	double _pheno(uint32_t N_p, uint32_t N_sample) const;
	bool   _fqls() const { return X_set.B_adjf1 || X_set.B_adjf2; }
	// Y holds the phenotypes less their fixed fits and BLUPs: the null
	// model's, or those of a --blup file.
	bool   _phenotypesAreResiduals() const;
	void   _judgeConstantWeight();
	void   _pedigreeCarrierWeights();

	// --- the kernel tests' set-up (gstest_kernels.cpp) --------------------------------------
	void _checkKernelOptions();
	std::vector<double> _optimalRhos() const;
	void _makeKernelTerms();
	void _makeContinuousTerms();
	RealMatrix _makeMultiPhenotypeTerms();
	bool _hasXVariants() const;
	void _findXSamples(const char* S_tests);
	// The inverse of an X-chromosome relatedness, and its rank in *Np_rank;
	// X_rounding: the rounding of its cells, as invertRelatedness takes it.
	SymmetricOperator _xRelatednessInverse(const SymmetricOperator& X_phiX, const OperatorRounding& X_rounding,
	                                       uint32_t* Np_rank) const;
	// The X-chromosome relatedness (xLinkedRelatedness) of the samples Na_x,
	// the kept samples of known sex, from the run's relatedness; a WARNING
	// names the pairs it took at their X diagonals.  *Xp_rounding: the
	// rounding of its cells, from that of the run's relatedness.
	SymmetricOperator _xLinkedRelatedness(const std::vector<uint32_t>& Na_x, OperatorRounding* Xp_rounding) const;
	// The rounding of the cells of an operator whose rows are those of the
	// run's relatedness for the dataset samples Na_sample, each cell times a
	// coefficient of magnitude at most R_scale (exact without a relatedness).
	OperatorRounding _cellRounding(const std::vector<uint32_t>& Na_sample, double R_scale = 1.0) const;
	void _makeXModelTerms(const RealMatrix& X_R);
	void _makeXFormTerms();
	RealMatrix          _design(const char* S_why) const;
	std::vector<double> _rawPhenotype(uint32_t N_p) const;
	std::vector<double> _multiResidual(uint32_t N_p, const RealMatrix& X_Z) const;
	SymmetricOperator   _phenotypeCovarianceInverse(uint32_t N_p) const;

	// --- the run (gstest_run.cpp) ----------------------------------------------------------
	void _countCasesAndControls();
	void _logTestSettings();
	std::string _keptRelatives(const SymmetricOperator& X_rel) const;
	void _warnRelatedPermutations() const;
	void _warnLogisticIndependence(const SymmetricOperator& X_rel) const;
	std::vector<std::string> _genoFileNames(size_t N_fixed) const;
	GeneLoopContext          _geneLoopContext(const MafRecord* Xa_maf, PedgeneSetup& X_pedgene) const;
	void                     _pedgeneXForm(PedgeneSetup& X_pedgene) const;
	void _runBatch(const GeneLoopContext& X_ctx, const std::vector<GeneDefMap::const_iterator>& Xa_gene,
	               uint32_t N_first, GeneLoopBuffers& X_buf, GeneRunFiles& X_files);
	void _writeGene(GeneWork& X_work, uint32_t N_gene, GeneRunFiles& X_files);
	// One row "gene<TAB>reason" of "gene.fail.lst", opened on its first row.
	void _writeFailure(GeneRunFiles& X_files, const std::string& S_gene, const std::string& S_why) const;
	// The emptied genes whose names come before S_gene (all of them when null).
	void _writeEmptiedBefore(GeneRunFiles& X_files, const std::string* Sp_gene) const;
	void _writeEigenvalues(const GeneWork& X_work, uint32_t N_gene, const GeneRunFiles& X_files) const;
	// A run whose genes all went without a row halts, saying what left them out.
	[[noreturn]] void _haltNoGeneTested(const GeneRunFiles& X_files) const;
	// Tallies the reasons of a row without any p-value.
	static void _countNoResult(const GeneWork& X_work, GeneRunFiles& X_files);
	// --- declared MZ twins whose calls differ (gstest_run.cpp) ---------------------------------
	// The p-value columns of this run whose model takes the genotypes of
	// relatives to vary together as the relatedness says, outside the X
	// chromosome: wrong calls give them too many small p-values.
	std::vector<std::string> _genotypeModelColumns() const;
	// On X-chromosome genes, the columns to which wrong calls give too many
	// small p-values (CMC and pedgene: B_tooMany) or too few (those whose
	// variance of the X copies is estimated from the calls).
	std::vector<std::string> _xWrongCallColumns(bool B_tooMany) const;
	// Whether the run's kernel columns take that model (the own test's form
	// of SKAT-O, SKAT, pedgene, the X form; on X every SKAT-O form) on a
	// relatedness that is not the identity: those genes whose calls of
	// co-twins are compared.
	bool _genotypeModelKernels(bool B_x) const;
	// The declared MZ twin groups among the kept samples (Xa_twinGroups) and
	// over the samples of the X-chromosome model (Xa_xTwinGroups).
	void _findTwinGroups();
	// What to read where wrong calls were found: in the genes outside X (B_xToo:
	// the run tests X genes too), in the genes of the X-chromosome model, and
	// in those of the run.
	std::string _otherGenesAdvice(bool B_xToo) const;
	std::string _xGenesAdvice() const;
	std::string _twinDiscordanceAdvice(const GeneRunFiles& X_files) const;
	void        _warnTwinDiscordance(const GeneRunFiles& X_files) const;

	GeneTestSettings     X_set;
	cSetManagerAnalysis* X_setMgr;
	cPPPAnalysisV2*      X_ppp;
	cRelatednessSource*  X_corr;
	const NullModelView* X_null;

	bool                  B_continuous = false;
	bool                  B_binaryData = false; // the dataset's first phenotype is binary
	std::vector<uint32_t> Na_kept;        // dataset indices of the kept samples, ascending
	std::vector<uint8_t>  Ba_keptMale;    // 1 for a male kept sample
	uint32_t              N_phenotyped = 0;
	std::vector<uint8_t>  Ba_phenoPresent;
	std::vector<double>   Ra_yAll;        // kept samples x phenotypes, sample by sample
	std::vector<double>   Ra_status;
	std::vector<double>   Ra_logitFitted, Ra_logitWeight;
	SymmetricOperator     X_phi, X_phiInv;
	uint32_t              N_phiRank = 0; // the rank of X_phi: its order less the eigenvalues its inverse took as 0
	PhenotypeTerms        X_terms;
	ConstantWeight        X_constant; // the relatedness' weight of the constant vector, against rounding
	double                R_carrierGap = 0.0; // CMC's null variance of the carriers' share against a (carrierGapVariance)
	// Where the relatedness carries sampling noise about the pedigree's: CMC's
	// weights under the pedigree (pedigreeWeight), and the spread of the cells
	// about it; no weights otherwise.
	PedigreeWeight        X_pedigreeWeight;
	double                R_cellNoise = 0.0;
	const double*         Ra_weight = nullptr;
	uint32_t              N_case = 0, N_ctrl = 0;
	bool                  B_modelY = false; // Y holds the null model's residuals

	KernelTestContext     X_kernel;
	ContinuousTerms       X_cont;
	MultiPhenotypeTerms   X_multi;
	// The samples of the X-chromosome model and form, the kept samples of
	// known sex: their positions among the kept samples, and per kept sample
	// its row among them or -1; both empty when every kept sample has a sex.
	std::vector<uint32_t> Na_xRow;
	std::vector<int32_t>  Na_xRowOf;
	SymmetricOperator     X_phiX;   // the X-chromosome relatedness (x_model.h); empty without a variant on X
	XModelTerms           X_xModel; // empty without a variant on X
	XFormTerms            X_xform;
	TwinGroups            Xa_twinGroups, Xa_xTwinGroups;
	VTPermutations        X_vtPerm;
	RealMatrix            X_longiVar;
};
