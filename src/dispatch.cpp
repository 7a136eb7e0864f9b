// Dataset build (tsInitData), analysis dispatch (analysis) and the release of
// the shared analysis objects (releaseCache).
#include "dispatch.h"

#include <strings.h>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/relatedness/corr.h"
#include "analyses/relatedness/cor_impute.h"
#include "analyses/family/famstr.h"
#include "analyses/family/tdt.h"
#include "analyses/relatedness/pedigree_kinship.h"
#include "analyses/relatedness/freq_estimate.h"
#include "analyses/genetest/gstest.h"
#include "analyses/nullmodel/null_model_view.h"
#include "analyses/relatedness/ppp.h"
#include "analyses/relatedness/relatedness_signature.h"
#include "analyses/nullmodel/score.h"
#include "analyses/genetest/setmgr.h"
#include "dataset/dataset.h"
#include "dataset/gene_region.h"
#include "dataset/hemizygous.h"
#include "dataset/merge.h"
#include "dev/memmgr.h"
#include "frame/ext_module.h"
#include "frame/table_copy.h"
#include "frame/text.h"
#include "frame/ftp.h"
#include "io/dataset_writer.h"
#include "io/export.h"
#include "io/sim.h"
#include "io/vcf.h"
#include "io/vcf_writer.h"
#include "torvel.h"
#include "dataset/variantmap.h"
#include "analyses/family/weight_export.h"
#include "analyses/family/gene_bed_export.h"

namespace {

// --- Dataset build ---------------------------------------------------------------

struct InputSource {
	const char* S_option;
	int32_t     N_format;
};

// The input options in the order they are tested: the first given wins.
const InputSource Xa_INPUTS[] = {
	{"ped", cIO::FMT_PED}, {"lgen", cIO::FMT_LGEN}, {"bed", cIO::FMT_BED},
	{"tped", cIO::FMT_TPED}, {"dosage", cIO::FMT_DOSAGE},
};

// The datasets of the merge list, merged into the one just loaded; logged
// with the mode and the time taken.
void _mergeDatasets(cIO* X_io) {
	const MergeSettings& X_set = mergeSettings();
	cTimer               X_timer;
	logPrint(1, "tsInitData", "Merge start, mode is [%d] (%s)\n", X_set.N_mode, mergeModeName(X_set.N_mode));
	cMergeIO X_merge(X_io, X_set.S_list.c_str(), X_set, assignCompanionFile);
	logPrint(1, "tsInitData", "Merge end, took [%s]\n", X_timer.getReadable());
}

// The missingness lists "sample.miss.lst", "variant.miss.lst" and "family.miss.lst".
void _exportMissingness(cIO* X_io) {
	if (OPT.B_miss) exportMissingness(X_io);
}

// The lists and the phenotype matrix of the final dataset, in this order.
void _exportDatasetLists(cIO* X_io) {
	const struct {
		int32_t B_on;
		void (*F_export)(cIO*);
	} Xa_exports[] = {{OPT.B_listvariant, exportListVariant}, {OPT.B_listsample, exportListSample},
	                  {OPT.B_listfounder, exportListFounder}, {OPT.B_makepheno, exportPhenotypes}};
	// MAJOR and MINOR of the variant list are the founders' alleles, which the
	// frequency records settle; before them allele 2 is whatever the reader
	// chose (BIM column 5, or the less frequent allele over all PED samples).
	if (OPT.B_listvariant) X_io->getMAF();
	for (const auto& X_opt : Xa_exports)
		if (X_opt.B_on) X_opt.F_export(X_io);
}

// The whole-dataset writers of the PLINK layouts and the VCF writer, each
// under its request switch, in this order.
void _exportPlinkLayouts(cIO* X_io) {
	const DatasetWriterSettings& X_set = datasetWriterSettings();
	if (X_set.B_ped) exportPED(X_io);
	if (X_set.B_bed) exportBED(X_io, true);
	for (int N_mode = 0; N_mode < 4; N_mode++)
		if (X_set.Ba_raw[N_mode]) exportRAW(X_io, N_mode);
	if (X_set.B_tped) exportTPED(X_io);
	if (X_set.B_lgen) exportLGEN(X_io);
	// A dataset read from a VCF hands its meta lines on to the written one.
	cVcfIO*                   X_vcf    = dynamic_cast<cVcfIO*>(X_io);
	std::vector<std::string>* Sap_meta = X_vcf ? &X_vcf->Sa_meta : nullptr;
	if (X_set.B_vcf) exportVCF(X_io, false, Sap_meta);
	if (X_set.B_bcf) exportVCF(X_io, true, Sap_meta);
}

// The GEN, BGEN, Beagle and Merlin writers, after the dataset lists.
void _exportOtherLayouts(cIO* X_io) {
	const DatasetWriterSettings& X_set = datasetWriterSettings();
	if (X_set.B_gen) exportGEN(X_io);
	if (X_set.B_bgen) exportBGEN(X_io, X_set.B_bgenZip);
	if (X_set.B_beagle) exportBeagle(X_io);
	if (X_set.B_merlin) exportMerlin(X_io);
}

// --- Analysis dispatch -------------------------------------------------------------

// A bound of --genesize that leaves its side open: 0, or the infinity of an
// open range side.
bool _isOpenBound(double R_bound) { return R_bound == 0.0 || std::isinf(R_bound); }

// The gene definitions of --set (and the gene sets of --geneset), trimmed by
// --genesize; kept in the cache until the dataset's analyses end.
// Variants enter a gene only with a founder frequency above 0: without a
// founder no gene is left, which the halt alone would not explain.  Every
// sample then names parents, and some of them are not in the dataset (a
// colony's export names sires and dams that were not genotyped): the
// WARNING names them and what to give.
std::string _parentsNotInData(const cIO* X_io) {
	std::set<std::string> Sa_absent;
	for (const SampleRecord* Xp_s : X_io->Xa_sample)
		for (const SampleRecord* Xp_parent : {Xp_s->Xp_father, Xp_s->Xp_mother})
			if (Xp_parent && Xp_parent->N_idx < 0) Sa_absent.insert(Xp_parent->S_IID);
	if (Sa_absent.empty()) return std::string();
	std::string S_some;
	size_t      N_named = 0;
	for (const std::string& S_iid : Sa_absent) {
		if (N_named++ == 3) {
			S_some += ", ...";
			break;
		}
		S_some += (S_some.empty() ? "" : ", ") + S_iid;
	}
	std::string S_text = strFormat(": its [%u] samples all name parents, and [%u] of those parents (%s) are not in "
	                               "the dataset (no line of their own in [%s], or left out)",
	                               X_io->N_sample, (unsigned)Sa_absent.size(), S_some.c_str(),
	                               X_io->S_sampleFile.c_str());
	return S_text;
}

void _explainNoFounder(cIO* X_io, const GeneDefMap& Xm_gene) {
	if (!Xm_gene.empty() || X_io->N_founder) return;
	const MafRecord* Xa_maf = X_io->getMAF();
	for (uint32_t v = 0; v < X_io->N_variant; v++)
		if (Xa_maf[v].R_founderMaf != 0.0) return;
	std::string S_parents = _parentsNotInData(X_io);
	if (S_parents.empty()) {
		LOGWARN("analysis", "No founder is left in the dataset, so every founder allele frequency is 0 and no "
		                    "variant can enter a gene; --freq all takes the frequencies from every sample\n");
		return;
	}
	LOGWARN("analysis",
	        "No founder is left in the dataset%s, so every founder allele frequency is 0 and no variant can enter a "
	        "gene.  Give --freq all to take the frequencies from every sample (the pedigree stays as it is, for "
	        "--kinship), or --filmf to make each sample whose parents are both missing a founder (those parents then leave the "
	        "pedigree: their children count as unrelated under --kinship)\n",
	        S_parents.c_str());
}

void _geneSets(cIO* X_io, cTimer& X_timer) {
	if (!OPT.isAssigned("set") && !OPT.isAssigned("geneset")) return;
	AnalysisCache& X_cache = analysisCache();
	delete X_cache.X_setMgr;
	X_cache.X_setMgr = new cSetManagerAnalysis(X_io);
	X_cache.X_setMgr->run();
	GeneDefMap& Xm_gene = X_cache.X_setMgr->getGeneDef();
	_explainNoFounder(X_io, Xm_gene);
	size_t N_outside = eraseOutsideGeneSize(Xm_gene);
	// The run stops without genes: the list of why each failed comes first.
	if (Xm_gene.empty()) X_cache.X_setMgr->exportEmptiedGenes();
	logGeneCount(Xm_gene.size(), X_timer, N_outside, X_cache.X_setMgr);
	if (OPT.B_genesummary || OPT.B_gmapsummary) X_cache.X_setMgr->summary();
}

// Parents and children both in the dataset: the pairs whose relatedness
// --indep sets to 0.
uint32_t _parentOffspringPairs(const cIO* X_io) {
	uint32_t N_pairs = 0;
	for (const SampleRecord* Xp_s : X_io->Xa_sample)
		for (const SampleRecord* Xp_parent : {Xp_s->Xp_father, Xp_s->Xp_mother})
			if (Xp_parent && Xp_parent->N_idx >= 0) N_pairs++;
	return N_pairs;
}

// --indep takes the samples as unrelated; a pedigree of parents and children
// in the dataset says otherwise, and the tests' null p-values then come out
// too small.  (Dosage input switches --indep on itself; no relatedness can
// be given there.)
void _warnIndependentRelatives(const cIO* X_io) {
	if (!OPT.B_indep || OPT.isAssigned("dosage")) return;
	// Only the analyses that take a relatedness.
	if (!OPT.B_genetest && !OPT.B_skato && !OPT.B_scoretest && !OPT.B_heritability && !OPT.B_makeblup) return;
	uint32_t N_pairs = _parentOffspringPairs(X_io);
	if (!N_pairs) return;
	LOGWARN("analysis",
	        "--indep takes the [%u] samples as independent, but the dataset's pedigree holds [%u] parent-offspring "
	        "pairs among them: relatives' traits and genotypes are correlated, and tests that take them as "
	        "independent give too many small p-values.  Give --kinship for the pedigree's relatedness (or leave out "
	        "--indep for the relatedness estimated from the genotypes)\n",
	        X_io->N_sample, N_pairs);
}

void _familyStructure(cIO* X_io) {
	AnalysisCache& X_cache = analysisCache();
	// Emptied when the previous dataset's analyses ended; never two at once.
	delete X_cache.X_famStr;
	X_cache.X_famStr = new cFamStrAnalysis(X_io);
	X_cache.X_famStr->run();
	logPrint(1, "analysis", "%d founders found\n", (int)X_io->N_founder);
	_warnIndependentRelatives(X_io);
}

// Genotype imputation, under its switch (no option sets it): the imputed
// rows then stand in for the genotype bytes of the later analyses that read them.
void _imputeGenotypes(cIO* X_io) {
	ImputeSettings X_set = imputeSettings();
	if (!X_set.B_impute) return;
	// Dosage input switches --indep on while it loads, after the settings were taken.
	X_set.B_indep = X_set.B_indep || OPT.B_indep;
	cTimer              X_timer;
	cRelatednessSource* X_corr = X_set.B_indep ? nullptr : getCorrelation(X_io);
	imputeGenotypes(X_io, X_corr, X_set);
	logPrint(1, "analysis", "[%s] Genotypes imputed\n", X_timer.getReadable());
}

// The transmission and sibship disequilibrium tests, each under its switch
// (no option sets them), the TDT first.
void _familyTests(cIO* X_io) {
	const FamilyTestSettings& X_set = familyTestSettings();
	if (X_set.B_tdt) {
		cTimer       X_timer;
		cTDTanalysis X_tdt(X_io, analysisCache().X_famStr, X_set);
		X_tdt.run();
		logPrint(1, "analysis", "[%s] TDT analysis performed\n", X_timer.getReadable());
	}
	if (X_set.B_sdt) {
		cTimer       X_timer;
		cSDTanalysis X_sdt(X_io, analysisCache().X_famStr, X_set);
		X_sdt.run();
		logPrint(1, "analysis", "[%s] Sibship disequilibrium test performed\n", X_timer.getReadable());
	}
}

void _freqBlue(cIO* X_io) {
	logPrint(1, "analysis", "Calculating MAF by correlation...\n");
	cTimer              X_timer;
	cRelatednessSource* X_corr = getCorrelation(X_io);
	getFreqByCorr(X_io, X_corr);
	logPrint(1, "analysis", "[%s] MAF calculation by correlation\n", X_timer.getReadable());
}

bool _scoreTestAsked() { return OPT.B_scoretest || OPT.B_heritability || OPT.B_makeblup; }

// A dosage dataset's values: its own dosages, one column per variant.
SampleValues _dosageValues(const cIO* X_io) { return SampleValues{X_io->Ra_dosage, X_io->N_variant, nullptr}; }

// The null model (and under --scoretest the variant test): kept in the cache
// for the gene-level test.
void _scoreTest(cIO* X_io) {
	if (!_scoreTestAsked()) return;
	cRelatednessSource* X_corr = getCorrelation(X_io);
	// The variant test reads the standardised genotypes, which the PPP object
	// makes when the test first reads them; a relatedness file or the
	// pedigree kinship does not build them.
	cPPPAnalysisV2* X_ppp = OPT.B_scoretest && X_io->Na_data ? getPPP(X_io) : nullptr;
	// --heritability and --makeblup alone fit the null model without testing a variant.
	logPrint(1, "analysis", OPT.B_scoretest ? "Performing score test...\n" : "Fitting the polygenic null model...\n");
	cTimer          X_timer;
	AnalysisCache&  X_cache = analysisCache();
	delete X_cache.X_scoreTest;
	X_cache.X_scoreTest =
	    new cTestScoreAnalysis(X_io, X_corr, sampleValueSource(X_io, X_ppp), scoreTestSettings());
	X_cache.X_scoreTest->run();
	logPrint(1, "analysis", OPT.B_scoretest ? "[%s] Score test performed\n" : "[%s] Polygenic null model fitted\n",
	         X_timer.getReadable());
}

void _releaseScoreTest() {
	AnalysisCache& X_cache = analysisCache();
	delete X_cache.X_nullView;
	X_cache.X_nullView = nullptr;
	delete X_cache.X_scoreTest;
	X_cache.X_scoreTest = nullptr;
}

// The gene loop reads the null model through its view alone: the n x n
// matrices behind the model (the kept relatedness, its eigendecomposition)
// go once the gene-level test's set-up has taken the inverse from them.
void _releaseModelMatrices() {
	AnalysisCache& X_cache = analysisCache();
	if (X_cache.X_nullView) X_cache.X_nullView->X_eigen.reset();
	if (X_cache.X_scoreTest) X_cache.X_scoreTest->releaseDenseMatrices();
	returnFreedMemory();
}

bool _firstPhenoContinuous(cIO* X_io) { return X_io->N_pheno > 0 && X_io->Ba_contPheno && X_io->Ba_contPheno[0]; }

void _geneTest(cIO* X_io) {
	if (!OPT.B_genetest && !OPT.B_skato) return;
	checkGeneTestOptions(X_io);
	const NullModelView* X_null = geneTestNullModel(X_io);
	logPrint(1, "analysis", "Performing gene-set test...\n");
	cTimer               X_timer;
	// The test reads the coefficients' standard deviations only to weigh the
	// variants under --mafweight.
	cPPPAnalysisV2*      X_ppp  = OPT.B_mafweight ? getPPP(X_io) : nullptr;
	cRelatednessSource*  X_corr = getCorrelation(X_io);
	noteMaleHeterozygousCalls(*X_io);
	{
		GeneTestSettings X_set = geneTestSettings();
		logPrint(1, "analysis", "Setting up gene-set test...\n");
		cTimer          X_setupTimer;
		cGSTestAnalysis X_test(X_io, X_ppp, X_corr, analysisCache().X_setMgr, X_null, X_set);
		_releaseModelMatrices();
		logPrint(1, "analysis", "[%s] Gene-set test set up\n", X_setupTimer.getReadable());
		X_test.run();
	}
	logPrint(1, "analysis", "[%s] Gene-set test performed\n", X_timer.getReadable());
}

// The external modules of the comma-separated list, each loaded and released.
// Every entry is checked before the first is loaded.
void _externalModules() {
	const ExternalModuleSettings& X_ext = externalModuleSettings();
	if (!X_ext.B_ext) return;
	std::vector<std::string> Sa_entry;
	for (size_t N_from = 0;;) {
		size_t N_comma = X_ext.S_ext.find(',', N_from);
		Sa_entry.push_back(X_ext.S_ext.substr(N_from, N_comma - N_from));
		if (N_comma == std::string::npos) break;
		N_from = N_comma + 1;
	}
	logPrint(1, "analysis", "[%d] external scripts found, try to execute...\n", (int)Sa_entry.size());
	for (const std::string& S_entry : Sa_entry) {
		size_t N_open = S_entry.find('[');
		if (N_open != std::string::npos && S_entry.find(']', N_open) == std::string::npos)
			haltMsg("analysis", "Option delimiter '[' assigned, but not closed with ']'");
	}
	for (const std::string& S_entry : Sa_entry) doTESSIRext(S_entry.c_str());
}

// --est is read by the null model, when an analysis fits or reads one, and
// by --phenostdize; otherwise it changes nothing, which the run says.
void _warnUnreadEstimates(cIO* X_io) {
	if (!OPT.isAssigned("est") || OPT.B_phenostdize || _scoreTestAsked()) return;
	const bool B_geneLoop = OPT.B_genetest || OPT.B_skato;
	if (B_geneLoop && geneTestReadsNullModel(X_io)) return;
	const char* S_why =
	    !B_geneLoop        ? "no analysis of this run fits or reads a null model"
	    : OPT.B_nolmm      ? "under --nolmm the gene-level tests take the phenotype as it is and read no null model"
	    : OPT.isAssigned("blup")
	        ? "the gene-level tests take the phenotypes as the --blup file adjusted them and read no null model"
	        : "the gene-level tests of this run (--prevalence or --logistic) read no null model";
	warnIdleOption("analysis", "est", S_why);
}

void _analyseDataset(cIO* X_io) {
	cVariantMap* X_map = new cVariantMap(X_io);
	cTimer       X_timer;
	_warnUnreadEstimates(X_io);
	_geneSets(X_io, X_timer);
	if (datasetWriterSettings().B_geneSplit && analysisCache().X_setMgr)
		exportBEDgene(X_io, true, analysisCache().X_setMgr->getGeneDef());
	_familyStructure(X_io);
	_imputeGenotypes(X_io);
	_familyTests(X_io);
	if (OPT.B_makecov) exportCovariates(X_io);
	_externalModules();
	if (frequenciesFromRelatedness()) _freqBlue(X_io);
	_scoreTest(X_io);
	_geneTest(X_io);
	// The relatedness object writes its file while it is built; it makes the
	// coefficients itself where it is estimated from them.
	if (OPT.B_makecor) getCorrelation(X_io);
	_releaseScoreTest();
	if (OPT.B_makeweight) _exportWeight(X_io, OPT.B_mafweight ? getPPP(X_io)->getSD() : nullptr);

	AnalysisCache& X_cache = analysisCache();
	delete X_cache.X_famStr;
	X_cache.X_famStr = nullptr;
	delete X_cache.X_setMgr;
	X_cache.X_setMgr = nullptr;
	delete X_map;
}

// The options that ask for an analysis or a file of the dataset: given
// without one, the run would end "successfully complete" having done none
// of them.
const char* const Sa_NEEDS_DATASET[] = {
	"genetest", "skato",    "scoretest",   "heritability", "makeblup",    "makecor",     "makeweight",
	"makeev",   "makecov",  "makepheno",   "listvariant",  "listsample",  "listfounder", "miss",
	"freq",     "hwe",      "famsummary",  "ncsummary",    "genesummary", "gmapsummary", "makenrm",
};

void _refuseAnalysesWithoutDataset() {
	std::string S_asked;
	for (const char* S_name : Sa_NEEDS_DATASET) {
		const OptionRecord& X_rec = OPT.getRecord(OPT.findOption(S_name));
		if (!X_rec.B_assigned || (X_rec.N_type == OPT_BOOL && X_rec.X_value.N_val == 0)) continue;
		S_asked += (S_asked.empty() ? "--" : ", --") + std::string(S_name);
	}
	if (!S_asked.empty())
		haltMsg("analysis",
		        "No dataset was given, so [%s] cannot run: give the genotypes with --bed, --ped, --tped, --lgen or "
		        "--dosage",
		        S_asked.c_str());
}

void _analyseWithoutDataset() {
	_refuseAnalysesWithoutDataset();
	if (OPT.isAssigned("cor")) {
		logPrint(1, "analysis", "Loading pre-calculated correlation from [%s]...\n", OPT.S_cor);
		cTimer        X_timer;
		cCorrAnalysis X_file(nullptr, OPT.S_cor);
		logPrint(1, "analysis", "[%s] Pre-calculated correlation loaded\n", X_timer.getReadable());
	}
	logPrint(1, "analysis", "No dataset were found, stop analyses\n");
}

// --- Relatedness checks ------------------------------------------------------------

// Dosage input assigns --indep itself: a refusal naming --indep would blame
// an option the user never gave.
void _refuseWithDosage(const char* S_option) {
	if (OPT.isAssigned("dosage"))
		haltMsg("getCorrelation",
		        "%s cannot be used with dosage input: dosage input is analysed without relatedness, the samples taken "
		        "as independent",
		        S_option);
}

void _checkCorFileOptions() {
	_refuseWithDosage("--cor");
	if (OPT.B_founderonly) haltMsg("getCorrelation", "--cor option cannot be used when --founderonly is assigned");
	if (OPT.B_kinship)
		logPrint(1, "getCorrelation", "--kinship detected, input correlation will be considered as kinship coefficient\n");
	const struct {
		int32_t     B_on;
		const char* S_name;
	} Xa_excluded[] = {{OPT.B_ibs, "ibs"}, {OPT.B_indep, "indep"}, {OPT.B_ktau, "ktau"}, {OPT.B_empktau, "empktau"}};
	for (const auto& X_opt : Xa_excluded)
		if (X_opt.B_on) haltMsg("getCorrelation", "--cor option cannot be used when --%s is assigned", X_opt.S_name);
}

void _checkKinshipOptions() {
	_refuseWithDosage(OPT.B_hybrid ? "--hybrid" : "--kinship");
	if (OPT.isAssigned("ibs")) haltMsg("getCorrelation", "--ibs option cannot be used when --kinship is assigned");
	if (OPT.isAssigned("indep")) haltMsg("getCorrelation", "--indep option cannot be used when --kinship is assigned");
}

} // namespace

AnalysisCache& analysisCache() {
	static AnalysisCache X_cache;
	return X_cache;
}

cPPPAnalysisV2* getPPP(cIO* X_io) {
	AnalysisCache& X_cache = analysisCache();
	if (!X_cache.X_famStr) halt("getPPP", SYST_NULL_FAMSTRUCT);
	if (X_cache.X_ppp) return X_cache.X_ppp;
	if (X_io->N_variant) logPrint(1, "getPPP", "Calculating PPP of [%d] variants...\n", (int)X_io->N_variant);
	cTimer          X_timer;
	cPPPAnalysisV2* X_ppp = new cPPPAnalysisV2(X_io, X_cache.X_famStr, 1);
	X_cache.X_ppp         = X_ppp;
	X_ppp->run();
	if (X_io->N_variant) logPrint(1, "getPPP", "[%s] PPP calculated\n", X_timer.getReadable());
	return X_ppp;
}

SampleValueSource sampleValueSource(cIO* X_io, cPPPAnalysisV2* X_ppp) {
	if (X_io->Ra_dosage) return [X_io] { return _dosageValues(X_io); };
	if (!X_ppp) return SampleValueSource();
	return [X_ppp] { return X_ppp->standardisedValues(); };
}

bool frequenciesFromRelatedness() {
	return OPT.isAssigned("freq") && OPT.S_freq && strcasecmp(OPT.S_freq, "blue") == 0;
}

namespace {

cRelatednessSource* _buildCorrelation(cIO* X_io);

} // namespace

cRelatednessSource* getCorrelation(cIO* X_io) {
	AnalysisCache& X_cache = analysisCache();
	if (X_cache.X_corr) return X_cache.X_corr;
	cRelatednessSource* X_corr = _buildCorrelation(X_io);
	// The BLUPs of a fit on another relatedness do not go with this one.
	if (X_io && OPT.isAssigned("blup")) checkBlupRelatedness(*X_io, *X_corr, OPT.S_blup);
	return X_corr;
}

namespace {

cRelatednessSource* _buildCorrelation(cIO* X_io) {
	AnalysisCache& X_cache = analysisCache();
	cTimer X_timer;
	if (OPT.isAssigned("cor")) {
		_checkCorFileOptions();
		logPrint(1, "getCorrelation", "Loading pre-calculated correlation from [%s]...\n", OPT.S_cor);
		X_cache.X_corr = new cCorrAnalysis(X_io, OPT.S_cor);
		logPrint(1, "getCorrelation", "[%s] Pre-calculated correlation loaded\n", X_timer.getReadable());
		return X_cache.X_corr;
	}
	if (OPT.B_kinship || OPT.B_hybrid) {
		_checkKinshipOptions();
		logPrint(1, "getCorrelation", "Calculating kinship coefficient of [%d] samples...\n", (int)X_io->N_sample);
		cPPPAnalysisV2* X_ppp = OPT.B_hybrid ? getPPP(X_io) : nullptr;
		cPDDTAnalysis*  X_kin = new cPDDTAnalysis(X_io, sampleValueSource(X_io, X_ppp));
		X_cache.X_corr       = X_kin;
		X_kin->run();
		logPrint(1, "getCorrelation", "[%s] Kinship coefficient calculated\n", X_timer.getReadable());
		return X_kin;
	}
	// Under --indep nothing reads an estimate: the relatedness is the
	// identity, made without the PPP or the standardised genotypes.  Dosage
	// input assigns --indep itself and keeps its own path below.
	if (OPT.B_indep && !OPT.isAssigned("dosage")) {
		logPrint(1, "getCorrelation", "Samples are taken as independent (--indep): no relatedness is estimated\n");
		cCorrAnalysis* X_identity = new cCorrAnalysis(X_io, nullptr, SampleValues());
		X_cache.X_corr            = X_identity;
		X_identity->run();
		return X_identity;
	}
	// The empirical relatedness reads its values from construction on.
	logPrint(1, "getCorrelation", "Calculating correlation of [%d] samples...\n", (int)X_io->N_sample);
	cPPPAnalysisV2* X_ppp  = getPPP(X_io);
	cCorrAnalysis*  X_corr = new cCorrAnalysis(X_io, X_ppp, sampleValueSource(X_io, X_ppp)());
	X_cache.X_corr         = X_corr;
	X_corr->run();
	// The standardised genotypes are the largest matrix after the genotypes
	// themselves; only the variant score test reads them again.  The pair
	// counts (a quarter of the relatedness) were read by its files alone.
	X_corr->releasePairCounts();
	if (!OPT.B_scoretest) X_ppp->releaseStandardisedValues();
	returnFreedMemory();
	logPrint(1, "getCorrelation", "[%s] Correlation calculated\n", X_timer.getReadable());
	return X_corr;
}

} // namespace

// --- Settings of the analyses, taken once from the options -------------------------

namespace {

// An option's default text as a number; the option table holds numbers there.
double _defaultNumber(const char* S_name) {
	double R_val = 0.0;
	if (readNumber(OPT.getDefault(S_name), R_val) != NUMBER_OK)
		haltMsg("geneTestSettings", "SYSERR: default [%s] of option [--%s] is not a number", OPT.getDefault(S_name),
		        S_name);
	return R_val;
}

double _realOption(const char* S_name, double R_member) {
	return OPT.isAssigned(S_name) ? R_member : _defaultNumber(S_name);
}

// A text option's value; its default while it holds none.
std::string _textOption(const char* S_name, const char* S_member) {
	return S_member ? S_member : OPT.getDefault(S_name);
}

// The samples' sexes come from the sample file's sex column, in the run's
// codes; a BED file converted from a VCF file holds none there.
std::string _howToGiveSexes() {
	if (OPT.B_nosex)
		return "--nosex reads the sample file without its sex column: give a FAM file that holds the sexes (with "
		       "--fam beside a BED file) and leave out --nosex";
	return strFormat("give each sample's sex in the fifth column of the FAM file ([%c] for a male, [%c] for a female, "
	                 "as this run reads them; --1sex and --mafe set other codes), or name a FAM file that holds them "
	                 "with --fam: plink1.9 --vcf writes every sex as 0, and docs/vcf-study.md writes the FAM file of the "
	                 "BED file's samples from a pedigree file with their sexes",
	                 OPT.N_sexMale, OPT.N_sexFemale);
}

} // namespace

GeneTestSettings geneTestSettings() {
	GeneTestSettings X;
	// The X-chromosome form drops these tests (frame/xform_dropped_options.h):
	// they are not run, checked or warned of beside it.
	const bool B_xForm = OPT.B_torvelx != 0;
	X.B_kbac       = OPT.B_kbac;
	X.B_wsum       = OPT.B_wsum && !B_xForm;
	X.B_asum       = OPT.B_asum && !B_xForm;
	X.B_pedgene    = OPT.B_pedgene;
	X.B_pedcmc     = OPT.B_pedcmc && !B_xForm;
	X.B_skat       = OPT.B_skat;
	X.B_skato      = OPT.B_skato;
	X.B_torvel     = OPT.B_torvel;
	X.B_torvelx    = OPT.B_torvelx;
	X.B_mthom      = OPT.B_mthom;
	X.B_mthet      = OPT.B_mthet;
	X.B_maketorvel = OPT.B_maketorvel && !B_xForm;

	X.B_time                = OPT.B_time;
	X.B_makegeno            = OPT.B_makegeno;
	X.B_macThreshold        = OPT.isAssigned("gsmacthr");
	X.N_macThreshold        = OPT.N_gsmacthr;
	X.R_rareMaf             = _realOption("raremaf", OPT.R_raremaf);
	X.R_geneMiss            = _realOption("genemiss", OPT.R_genemiss);
	X.X_kbac.R_alpha        = _realOption("kbacalpha", OPT.R_kbacalpha);
	X.X_kbac.B_twoSided     = OPT.B_kbac2side;
	X.S_kbacKernel          = _textOption("kbackernel", OPT.isAssigned("kbackernel") ? OPT.S_kbackernel : nullptr);
	X.N_seed                = (uint32_t)OPT.N_seed;
	X.N_xDiv                = OPT.isAssigned("torvelxndiv") ? OPT.N_torvelxndiv : (int32_t)_defaultNumber("torvelxndiv");
	X.N_xDivGiven           = (int32_t)X.N_xDiv;
	if (X.N_xDivGiven < 1) X.N_xDiv = 0;
	X.B_xFounderFreq        = !(OPT.isAssigned("freq") && OPT.S_freq && strcasecmp(OPT.S_freq, "founder") != 0);
	X.B_skatondiv           = OPT.isAssigned("skatondiv");
	X.N_skatondiv           = OPT.N_skatondiv;
	X.B_skatodivs           = OPT.isAssigned("skatodivs");
	X.S_skatodivs           = X.B_skatodivs && OPT.S_skatodivs ? OPT.S_skatodivs : "";
	X.R_xFemale             = OPT.isAssigned("torvelxd") ? OPT.getRecord(OPT.findOption("torvelxd")).X_value.R_val
	                                                     : _defaultNumber("torvelxd");

	X.B_indep       = OPT.B_indep;
	X.B_logistic    = OPT.B_logistic;
	X.B_adjf1       = OPT.B_adjf1;
	X.B_adjf2       = OPT.B_adjf2;
	X.B_imputepheno = OPT.B_imputepheno;
	X.B_nolmm       = OPT.B_nolmm;
	X.B_blup        = OPT.isAssigned("blup");
	X.B_autoonly    = OPT.B_autoonly;
	X.B_x2          = OPT.B_x2;
	X.B_prevalence  = OPT.isAssigned("prevalence");
	X.S_prevalence  = X.B_prevalence && OPT.S_prevalence ? OPT.S_prevalence : "";
	X.B_makeev      = OPT.B_makeev;
	X.B_ev          = OPT.isAssigned("ev");
	X.S_out         = _textOption("out", OPT.S_out);
	X.S_evPrefix    = X.B_ev && OPT.S_ev ? OPT.S_ev : X.S_out;
	X.B_verbose     = OPT.B_verbose;
	X.N_maxAutoChr  = OPT.N_maxAutoChr;
	X.S_giveSexes   = _howToGiveSexes();
	return X;
}

ScoreTestSettings scoreTestSettings() {
	ScoreTestSettings X;
	PolygenicSettings& F = X.X_model.X_fit;
	F.B_reml             = !OPT.B_ml;
	F.B_spectral         = OPT.B_specdcmp;
	F.B_noStop           = OPT.B_nostop;
	// Unassigned, they keep the program's defaults (5 and 1e-8).
	if (OPT.isAssigned("emcount")) F.N_emCount = OPT.N_emcount > 0 ? (uint32_t)OPT.N_emcount : 0;
	if (OPT.isAssigned("aithr")) F.R_aiThr = OPT.R_aithr;
	X.X_model.B_noSpectral = OPT.B_nospecdcmp;
	X.X_model.B_makeBlup   = OPT.B_makeblup;
	if (OPT.isAssigned("est") && OPT.S_est) X.X_model.S_est = OPT.S_est;
	X.X_model.B_blup = OPT.isAssigned("blup");
	X.B_scoreTest    = OPT.B_scoretest;
	X.B_kinship      = OPT.B_kinship;
	X.B_indel        = OPT.B_indel;
	X.B_pvalRange    = OPT.isAssigned("pvalrange");
	X.X_pvalRange    = OPT.X_pvalrange;
	X.B_famPhenotype = !OPT.isAssigned("pname");
	X.N_maxAutoChr   = OPT.N_maxAutoChr;
	return X;
}

bool geneTestReadsNullModel(cIO* X_io) {
	const bool B_cont   = _firstPhenoContinuous(X_io);
	const bool B_single = X_io->N_pheno == 1;
	// A continuous first phenotype of a single-phenotype SKAT-O run needs the
	// model's variances whatever else is given.
	if (OPT.B_skato && B_cont && B_single) return true;
	if (OPT.isAssigned("prevalence") || OPT.B_logistic) return false;
	// --nolmm fits no model: every test takes the phenotype as it is, and the
	// multi-phenotype residuals of a continuous trait are its least-squares
	// residuals on the covariates.
	if (OPT.B_nolmm) return false;
	// The multi-phenotype residuals of a continuous trait take the model's
	// variances; the program's own test takes every trait as binary.
	if ((OPT.B_mthom || OPT.B_mthet) && B_cont && !OPT.B_torvel) return true;
	// --blup takes the phenotype as the file adjusted it.
	return !OPT.isAssigned("blup");
}

const NullModelView* geneTestNullModel(cIO* X_io) {
	if (!geneTestReadsNullModel(X_io)) return nullptr;
	AnalysisCache& X_cache = analysisCache();
	if (!X_cache.X_scoreTest) {
		// The score-test object's model, built here without the variant test.
		// A quantitative trait takes the model's residual, not the statuses
		// minus a prevalence.
		if (_firstPhenoContinuous(X_io))
			logPrint(1, "analysis",
			         "--scoretest disabled, null model will be evaluated in order to perform gene-set test for "
			         "continuous trait\n");
		else if (!OPT.isAssigned("blup"))
			logPrint(1, "analysis",
			         "--prevalence is not given, BLUP will be calculated in order to substitute prevalence "
			         "information\n");
		// Only the model is read: the variant values are never fetched.
		cRelatednessSource* X_corr = getCorrelation(X_io);
		X_cache.X_scoreTest =
		    new cTestScoreAnalysis(X_io, X_corr, SampleValueSource(), scoreTestSettings());
	}
	if (!X_cache.X_nullView) X_cache.X_nullView = new NullModelView(nullModelView(*X_cache.X_scoreTest));
	return X_cache.X_nullView;
}

void checkGeneTestOptions(cIO* X_io) {
	if (!OPT.isAssigned("set")) halt("analysis", NULL_ESSENTIALOPT, "set");
	if (OPT.isAssigned("prevalence") && _firstPhenoContinuous(X_io))
		halt("analysis", CANT_OPT_W_SOMESTATE, "--prevalence", S_QUANTITATIVE_PHENOTYPE);
	// --x turns the relatedness into its X-chromosome form, which only the X
	// form of the own test reads: autosomal genes would be tested on it, and
	// the other tests build the X-chromosome relatedness of X-chromosome
	// genes themselves.  (--x2 leaves the relatedness the autosomes': only
	// the X form of the own test takes its X-chromosome form.)
	if (OPT.B_x && !OPT.B_torvelx)
		haltMsg("analysis",
		        "--x replaces the sample relatedness by its X-chromosome form, which only the X-chromosome gene test "
		        "(--torvelx) uses: the gene-level test of other genes would be done on it, and the other tests build "
		        "the X-chromosome relatedness of X-chromosome genes themselves");
}

const char* selectInput(int32_t* Np_format) {
	for (const InputSource& X_src : Xa_INPUTS) {
		if (!OPT.isAssigned(X_src.S_option)) continue;
		if (Np_format) *Np_format = X_src.N_format;
		return X_src.S_option;
	}
	return nullptr;
}

// The permitted range of --genesize as the count line writes it ("2~10",
// "~10", "2~"), empty when neither side is bounded.
std::string _geneSizeRange() {
	const RangeValue& X_r  = OPT.X_genesize;
	bool              B_lo = !_isOpenBound(X_r.R_low);
	bool              B_hi = !_isOpenBound(X_r.R_high);
	if (!B_lo && !B_hi) return std::string();
	if (!B_lo) return strFormat("~%g", X_r.R_high);
	if (!B_hi) return strFormat("%g~", X_r.R_low);
	return strFormat("%g~%g", X_r.R_low, X_r.R_high);
}

void logGeneCount(size_t N_gene, cTimer& X_timer, size_t N_outside, const cSetManagerAnalysis* X_setMgr) {
	const std::string S_range = _geneSizeRange();
	const char*       S_time  = X_timer.getReadable();
	int               N_cnt   = (int)N_gene;
	if (S_range.empty())
		logPrint(1, "analysis", "[%s] %d gene set loaded\n", S_time, N_cnt);
	else
		logPrint(1, "analysis", "[%s] %d gene set loaded (Permitted range %s)\n", S_time, N_cnt, S_range.c_str());
	if (N_gene) return;
	if (!N_outside && !X_setMgr) halt("analysis", NULL_GENEDEF);
	if (!N_outside)
		haltExplained("analysis",
		              ": " + X_setMgr->emptiedSummary() +
		                  (X_setMgr->getEmptiedGenes().empty()
		                       ? std::string()
		                       : strFormat(" (each gene is listed with its reason in [%s.gene.fail.lst])",
		                                   OPT.S_out ? OPT.S_out : OPT.getDefault("out"))),
		              NULL_GENEDEF);
	haltExplained("analysis",
	              strFormat(": --genesize left out every one of the [%zu] genes that have variants in the dataset, "
	                        "their counts of variants lying outside its range%s (each gene is logged as excluded, "
	                        "with its count); widen the range, or leave --genesize out",
	                        N_outside, S_range.empty() ? "" : (" [" + S_range + "]").c_str()),
	              NULL_GENEDEF);
}

void simulationKinship(cIO* X_io, std::vector<double>& Ra_kin) {
	cPDDTAnalysis X_kin(X_io, SampleValueSource());
	X_kin.run();
	double**       Ra_rows = X_kin.getCorr();
	const uint32_t N       = X_io->N_sample;
	Ra_kin.assign((size_t)N * N, 0.0);
	for (uint32_t i = 0; i < N; i++)
		for (uint32_t j = 0; j < N; j++) Ra_kin[(size_t)i * N + j] = Ra_rows ? Ra_rows[i][j] : (i == j ? 1.0 : 0.0);
}

cIO* simulatedDataset() {
	const char*        S_fn  = "tsInitData";
	SimulationSettings X_set = simulationSettings();
	if (X_set.B_trio) {
		if (X_set.N_copy < 0) halt(S_fn, NULL_ESSENTIALOPT, "--szfam");
		if (X_set.N_variant < 0) halt(S_fn, NULL_ESSENTIALOPT, "--szvar");
		if (X_set.N_copy == 0) haltMsg(S_fn, "Invalid value of --szfam [0], the trio simulation needs at least one trio");
		if (X_set.N_copy > INT32_MAX / 3 || X_set.N_variant > INT32_MAX)
			haltMsg(S_fn, "Invalid size of the trio simulation [%lld trios, %lld variants]", (long long)X_set.N_copy,
			        (long long)X_set.N_variant);
		return new cSimTrioIO((uint32_t)X_set.N_copy, (uint32_t)X_set.N_variant);
	}
	if (X_set.N_variant < 0) halt(S_fn, NULL_ESSENTIALOPT, "--szvar");
	const bool B_fam = OPT.isAssigned("fam") && OPT.S_fam;
	if (!B_fam && !OPT.B_indep && !X_set.B_trioTemplate && !X_set.B_extFamTemplate)
		haltMsg(S_fn, "Either of --fam, --indep, --trio or --extfam must be assigned for --simfam");
	if ((int)B_fam + (int)X_set.B_trioTemplate + (int)X_set.B_extFamTemplate > 1)
		haltMsg(S_fn, "--fam, --trio and --extfam are mutually exclusive!");
	if (!X_set.F_kinship) {
		X_set.F_kinship = simulationKinship;
		setSimulationSettings(X_set);
	}
	return cIO::summon(cIO::FMT_SIMFAM, B_fam ? OPT.S_fam : nullptr, 0);
}

void assignCompanionFile(const char* S_option, const char* S_path) {
	if (!S_path) {
		OPT.unassign(S_option);
		return;
	}
	OPT.assign(S_option, S_path, true);
	char* S_value = OPT.getRecord(OPT.findOption(S_option)).X_value.S_val;
	if (!strcmp(S_option, "fam"))
		OPT.S_fam = S_value;
	else if (!strcmp(S_option, "bim"))
		OPT.S_bim = S_value;
	else if (!strcmp(S_option, "map"))
		OPT.S_map = S_value;
	else
		haltMsg("assignCompanionFile", "SYSERR : [%s] is no companion-file option", S_option);
}

namespace {

// The line that reports the dataset loaded, with the count of missing genotypes.
void _logLoaded(const cIO* X_io, cTimer& X_timer) {
	logPrint(1, "tsInitData", "[%s] Data file loaded [%d sample(s)/%d variant(s)]\n", X_timer.getReadable(),
	         (int)X_io->N_sample, (int)X_io->N_variant);
	if (X_io->N_missGeno) LOGNOTE("tsInitData", "[%d] genotypes are missing\n", (int)X_io->N_missGeno);
}

// What halts before any list or file of the dataset is written: writer
// requests that exclude each other, a dataset whose input had variants but
// whose selection and filters kept none (an input of sample lines only, such
// as a PED without genotype columns, goes on), and one without samples.
void _refuseBeforeExport(cIO* X_io, cTimer& X_timer) {
	const DatasetWriterSettings& X_set = datasetWriterSettings();
	if (X_set.B_split && X_set.B_geneSplit) halt("tsInitData", CANT_EXCL_OPT, "--split", "--genesplit");
	checkWriterRequests(X_set);
	if (!X_io->N_variant && X_io->N_variantLine) {
		_logLoaded(X_io, X_timer);
		haltMsg("tsInitData",
		        "No variant left to analysis in dataset: the variant selection and filters kept none of the [%u] "
		        "variants of the input",
		        X_io->N_variantLine);
	}
	if (X_io->N_sample) return;
	_logLoaded(X_io, X_timer);
	halt("tsInitData", NULL_SAMPLE);
}

// The samples of a PED file are its own lines, with their pedigree in its
// first columns: a --fam file beside it would be left unread while the run
// went on with the PED file's pedigree.
void _refuseFamBesidePed(int32_t N_format, const char* S_ped) {
	if (N_format != cIO::FMT_PED || !OPT.isAssigned("fam")) return;
	const char* S_fam = OPT.S_fam ? OPT.S_fam : "";
	S_ped             = S_ped ? S_ped : "";
	haltMsg("tsInitData",
	        "--fam [%s] is given with --ped [%s], but a PED file holds the pedigree of its samples in its own first "
	        "columns (FID, IID, father, mother, sex, phenotype), and --fam names the sample file of a BED, TPED, LGEN "
	        "or dosage file: write the pedigree into the PED file's columns, or make a BED file of it (plink1.9 "
	        "--file <PED and MAP prefix> --make-bed --out <prefix>) and give --bed <prefix> --fam %s",
	        S_fam, S_ped, shellWord(S_fam).c_str());
}

} // namespace

cIO* tsInitData() {
	cTimer X_timer;
	cIO*   X_io = nullptr;
	if (ftpSettings().B_runNotes) ftpNoteDatasetBuild();
	if (simulationSettings().B_trio || simulationSettings().B_family)
		X_io = simulatedDataset();
	else {
		int32_t     N_format = 0;
		const char* S_option = selectInput(&N_format);
		if (!S_option) return nullptr;
		const char* S_path = OPT.getRecord(OPT.findOption(S_option)).X_value.S_val;
		_refuseFamBesidePed(N_format, S_path);
		X_io = cIO::summon(N_format, S_path, 0);
	}
	if (!X_io) haltMsg("tsInitData", "SYSERR : Failed to initialize IO object");
	if (!mergeSettings().S_list.empty()) _mergeDatasets(X_io);
	// The finalisation annotates (under the annotation settings) through the
	// run that start-up installed.
	X_io->_finalize();
	_refuseBeforeExport(X_io, X_timer);
	_exportMissingness(X_io);
	_exportPlinkLayouts(X_io);
	_exportDatasetLists(X_io);
	_exportOtherLayouts(X_io);
	_logLoaded(X_io, X_timer);
	return X_io;
}

void analysis(cIO* X_io) {
	if (X_io)
		_analyseDataset(X_io);
	else
		_analyseWithoutDataset();
}

void releaseCache(cIO* X_io) {
	if (!X_io) return;
	AnalysisCache& X_cache = analysisCache();
	delete X_cache.X_nullView;
	delete X_cache.X_scoreTest;
	delete X_cache.X_famStr;
	delete X_cache.X_setMgr;
	delete X_cache.X_ppp;
	delete X_cache.X_corr;
	X_cache = AnalysisCache();
	delete X_io;
}
