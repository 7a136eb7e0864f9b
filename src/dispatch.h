// Dataset build and analysis dispatch: the run-wide caches of the analyses
// that several steps share, and the gene-size filter of the gene map.
#pragma once
#include <cstddef>
#include <cstdint>

#include "analyses/relatedness/sample_values.h"
#include "frame/common.h"
#include "frame/option.h"
#include "frame/timer.h"

class cIO;
class cFamStrAnalysis;
class cPPPAnalysisV2;
class cRelatednessSource;
class cSetManagerAnalysis;
class cTestScoreAnalysis;
struct NullModelView;
struct GeneTestSettings;
struct ScoreTestSettings;

// Objects built at most once and shared by later analyses.  The family
// structure and the gene definitions belong to the dataset being analysed and
// are emptied when the analyses end; the other two live until releaseCache().
// The score-test object holds the null model of the gene-level test: it lives
// from its construction until the gene-level test is done.  The PPP object
// owns the standardised genotypes, which so live until releaseCache().
struct AnalysisCache {
	cFamStrAnalysis*     X_famStr    = nullptr;
	cPPPAnalysisV2*      X_ppp       = nullptr;
	cRelatednessSource*  X_corr      = nullptr;
	cSetManagerAnalysis* X_setMgr    = nullptr;
	cTestScoreAnalysis*  X_scoreTest = nullptr;
	NullModelView*       X_nullView  = nullptr; // the gene-level test's view of X_scoreTest's model
};
AnalysisCache& analysisCache();

// The input option that selects the dataset, the first given of "ped",
// "lgen", "bed", "tped" and "dosage", or null when none is; Np_format
// receives its format code for cIO::summon.
const char* selectInput(int32_t* Np_format = nullptr);
// The simulated dataset of the family or trio switch of the simulation
// settings (no option sets them); halts on a missing or conflicting option.
cIO* simulatedDataset();
// The pedigree relatedness of the simulated families (N x N, row-major).
void simulationKinship(cIO* X_io, std::vector<double>& Ra_kin);

// Points the readers at a companion file (S_option "fam", "bim" or "map"),
// or clears the option when S_path is null; the merger's way to the options.
void assignCompanionFile(const char* S_option, const char* S_path);

// The PPP object, built on first use; requires the family structure.
cPPPAnalysisV2* getPPP(cIO* X_io);
// Where the relatedness, the kinship and the score test find the per-sample
// values: a dosage dataset's own dosages, else the standardised genotypes of
// X_ppp, built when first fetched.  Empty for a genotype dataset without X_ppp.
SampleValueSource sampleValueSource(cIO* X_io, cPPPAnalysisV2* X_ppp);
// --freq blue: the allele frequencies estimated from the relatedness,
// after the filters.
bool frequenciesFromRelatedness();
// The relatedness object, built on first use: loaded from --cor, pedigree
// kinship under --kinship/--hybrid, else empirical.
cRelatednessSource* getCorrelation(cIO* X_io);

// Options the gene-level test needs: --set, and no --prevalence for a
// continuous first phenotype.  Halts when they do not hold.
void checkGeneTestOptions(cIO* X_io);

// True when the gene-level test of the current options reads a fitted
// polygenic null model: its test phenotype is the model's residual (neither
// --prevalence, --logistic, --blup nor --nolmm), or a continuous trait's
// SKAT-O or multi-phenotype test takes the model's variances.
bool geneTestReadsNullModel(cIO* X_io);
// What the gene-level test and the null model with its score test take from
// the options.
GeneTestSettings  geneTestSettings();
ScoreTestSettings scoreTestSettings();

// The null model the gene-level test reads, or null when it reads none.
const NullModelView* geneTestNullModel(cIO* X_io);

// Logs "[time] N gene set loaded" with the permitted range of --genesize;
// halts NULL_GENEDEF when no gene is left, naming --genesize when it left
// out the N_outside genes that the dataset had, else why the gene
// definitions of X_setMgr (when given) left none.
void logGeneCount(size_t N_gene, cTimer& X_timer, size_t N_outside = 0,
                  const cSetManagerAnalysis* X_setMgr = nullptr);

// Removes from a gene map (name -> variant list, in name order) every gene
// whose variant count lies outside --genesize, logging each one; returns
// how many it removed.
template <class M>
size_t eraseOutsideGeneSize(M& Xm_gene) {
	if (!OPT.isAssigned("genesize")) return 0;
	size_t N_erased = 0;
	for (auto X_it = Xm_gene.begin(); X_it != Xm_gene.end();) {
		size_t N_size = X_it->second.size();
		if (isInRange(OPT.X_genesize, (double)N_size)) {
			++X_it;
			continue;
		}
		logPrint(1, "analysis", "Gene set `%s`(%d SNPs) excluded\n", X_it->first.c_str(), (int)N_size);
		X_it = Xm_gene.erase(X_it);
		N_erased++;
	}
	return N_erased;
}

// eraseOutsideGeneSize, then the count line (a halt when no gene is left).
template <class M>
void filterGeneSize(M& Xm_gene, cTimer& X_timer) {
	size_t N_outside = eraseOutsideGeneSize(Xm_gene);
	logGeneCount(Xm_gene.size(), X_timer, N_outside);
}
