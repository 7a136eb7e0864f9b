// The per-gene work of the gene-level test: the selection of a gene's
// variants over the kept samples, its genotype matrix and counts, and the
// tests of one gene, each filling its group of the gene's row.
//
// The run hands genes out to the worker pool in fixed batches.  A gene that
// permutes draws its case sets from a generator of its own, whose stream the
// run's --seed and the gene's name fix: a gene's results do not depend on
// the other genes of the run (a gene tested alone, in a part of the gene list
// or in the whole list gets the same P_KBAC, STAT_WSUM and P_WSUM), nor on the
// thread count, and the draws, which cost as much as the tests, run in
// parallel.  Nothing here writes to shared data.
//
// Nothing is allocated per gene once the largest gene has passed: the work of
// a batch and one scratch per pool thread (the gene's genotypes, the
// per-sample vectors, the kernel tests' matrices) are owned by the loop and
// reused, growing to the largest gene seen so far.  Every buffer is refilled
// before it is read, so a gene's results do not depend on the genes its
// thread ran before, nor on the thread count.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/genetest/burden_tests.h"
#include "analyses/genetest/gene_kernel_tests.h"
#include "analyses/genetest/gene_matrix.h"
#include "analyses/genetest/gene_result_table.h"
#include "analyses/genetest/pedgene.h"
#include "analyses/genetest/permutation_tests.h"
#include "analyses/genetest/variable_threshold.h"
#include "analyses/genetest/x_model.h"

struct VariantRecord;
struct MafRecord;

// What every gene reads; fixed for the whole run.
struct GeneLoopContext {
	// The dataset: genotype rows of every sample (a byte per variant), the
	// variants and their frequency records.
	const int8_t* const* Na_data = nullptr;
	const VariantRecord* Xa_vrt  = nullptr;
	const MafRecord*     Xa_maf  = nullptr;
	// The kept samples, dataset indices in dataset order.
	const std::vector<uint32_t>* Na_kept = nullptr;
	// Variant weights over the dataset's variants; null: every weight is 1.
	const double* Ra_weight = nullptr;
	// Chromosome codes a listed variant is kept at even without a carrier:
	// the autosomes 1 .. N_lastAutosome, or only N_onlyChr when it is not 0
	// (the X chromosome of the X-chromosome form).
	int32_t N_lastAutosome = 22;
	int32_t N_onlyChr      = 0;
	// Status of each kept sample (1 case, 0 control, -9 missing); empty when
	// the phenotype is not binary.
	const std::vector<double>* Ra_status = nullptr;
	// 1 for a male kept sample (null: none is male); every test takes his
	// heterozygous calls on X and Y as missing, and MAC and NIMP count them so.
	const uint8_t* Ba_keptMale = nullptr;
	// The samples of the X-chromosome model and form: per kept sample its row
	// among the kept samples of known sex, -1 for a sample of unknown sex,
	// whose X copies the model cannot count; null when every kept sample has
	// a sex.  On X-chromosome variants the selection and its counts (MAC,
	// NSINGLETON, NIMP) leave such samples out too, unless no sample has a
	// sex.  N_xSample: the rows.
	const int32_t* Na_xRowOf = nullptr;
	uint32_t       N_xSample = 0;

	BurdenSetup         X_burden;
	// Why the family centring of the test phenotype, Y - w (1'Y), is
	// undetermined (the relatedness gives the constant vector no weight and
	// Y does not sum to 0); empty when it is not.  Collapsing, pedgene, SKAT
	// and the own test take it on every gene that is not of the X-chromosome
	// model (pedgene on every gene).
	std::string         S_centringFault;
	// The X-chromosome model of genes of X variants (null when no gene lists one).
	const XModelTerms*  Xp_xModel = nullptr;
	const PedgeneSetup* Xp_pedgene    = nullptr; // null: no pedgene test
	bool                B_pedcmc      = false;
	double              R_pedcmcScale = 0.0;  // e'Phi e over the usable samples
	double              R_rareMaf     = 0.01; // --raremaf
	bool                B_kbac = false, B_wsum = false;
	KbacSettings        X_kbac;
	uint32_t            N_seed = 0; // --seed: with a gene's name, the stream of its case sets
	bool                B_verbose = false; // collect KBAC's --verbose lines
	// SKAT, SKAT-O and the X-chromosome form; null: none of them.  Under the
	// X-chromosome form the burden and permutation tests are not run.
	const KernelTestContext* Xp_kernel = nullptr;
	// The family VT (on the continuous model's terms; null when the
	// phenotype is not continuous) and the gene-level GEMMA columns.  Both run
	// on the calling thread in gene order: the multivariate normal
	// probability draws from the process-wide generator.
	bool                   B_famvt = false, B_ggemma = false;
	const ContinuousTerms* Xp_famvtCont = nullptr;
	// The variable-threshold test on the run's permuted residuals; null: none.
	const VTPermutations* Xp_vt = nullptr;
	// --gsmacthr: a gene whose MAC is below N_macThreshold gets no row.
	bool    B_macThreshold = false;
	int32_t N_macThreshold = 0;
	// The declared MZ twin groups among the kept samples, whose calls are
	// compared in every gene that gets a row (null: none compared), and the
	// same groups over the samples of the X-chromosome model (null when those
	// are every kept sample), numbered alike.
	const TwinGroups* Xp_twinGroups  = nullptr;
	const TwinGroups* Xp_xTwinGroups = nullptr;
	// Whether they are compared in the genes of the X-chromosome model and in
	// the others: where some column of the gene takes the genotypes of
	// relatives to vary together as the relatedness says.
	bool B_twinsX = false, B_twinsOther = false;
};

// Whether a gene's dense genotype rows are filled: KBAC, the weighted sum and
// PEDCMC read them; the other tests run on the gene's non-zero cells.
bool needsDenseRows(const GeneLoopContext& X_ctx);

// One gene on its way through the run.
struct GeneWork {
	std::string           S_gene;
	std::vector<uint32_t> Na_listed;   // dataset indices, in the gene's order
	std::vector<uint32_t> Na_selected; // the selected ones, in the same order
	std::vector<double>   Ra_maf;      // founder MAF per selected variant
	std::vector<double>   Ra_weight;   // one per selected variant
	uint32_t              N_start = 0, N_end = 0; // smallest and largest selected position
	// Over the kept samples and the selected variants (the columns MAC,
	// NSINGLETON and NIMP; a male's heterozygous call on X or Y is missing,
	// and in a gene of the X-chromosome model his X call is one copy).
	uint32_t              N_mac = 0, N_singleton = 0, N_imputed = 0;
	bool                  B_usableCarrier = false; // a case or control carries a minor allele
	bool                  B_row = false;     // the gene gets a row
	double                R_msec = 0.0; // computing time of the gene
	GeneRow               X_row;
	std::vector<std::string> Sa_failure; // why a test gave no result
	bool                  B_pedgeneNoX = false; // an X-chromosome gene that pedgene could not test
	// Why the weighted tests have no result: a selected variant's weight is
	// not a finite number (empty when every weight is one).
	std::string           S_weightFault;
	std::vector<double>   Ra_lambda;   // SKAT's eigenvalues under --verbose
	VerboseTrace          X_trace;     // the tests' --verbose lines, written in gene order
	// The non-zero codes of the listed variants over the kept samples, read
	// once, and the positions in the gene's list of the selected variants.
	GenotypeCells         X_cells;
	std::vector<uint32_t> Na_keep;
	// The selection's counts per listed variant; Na_listedMacX counts a
	// male's X call as the one copy of the X-chromosome model.
	std::vector<uint32_t> Na_listedMac, Na_listedMacX, Na_listedMissing;
	std::vector<uint8_t>  Ba_listedCarrier;
	// The calls of the selected variants on which declared MZ co-twins
	// differ: the variant (a dataset index) and the twin group; and per
	// selected variant the groups whose calls were compared there.
	std::vector<TwinDiscordance> Xa_twinDiscordance;
	std::vector<uint32_t>        Na_twinCompared;
	bool                         B_xModel = false; // the gene was tested in the X-chromosome model
};

// What one pool thread reuses from gene to gene.
struct GeneScratch {
	GeneGenotypes       X_gene;
	// An X-chromosome gene over the samples of the X-chromosome model, when
	// they are not all the kept samples.
	GenotypeCells       X_xCells;
	GeneGenotypes       X_xGene;
	std::vector<double> Ra_carrier, Ra_burden;
	KernelScratch       X_kernel;
	CaseSets            X_wsumSets, X_kbacSets;
	VTScratch           X_vt;
};

// What the loop reuses from batch to batch: the work of one batch and a
// scratch per pool thread.
struct GeneLoopBuffers {
	std::vector<GeneWork>    Xa_work;
	std::vector<GeneScratch> Xa_scratch;
	GeneGenotypes            X_orderedGene; // the genes of the ordered tests
};

// Makes X_work the gene S_gene with the listed variants Na_listed, every
// result of its previous gene cleared.
void startGene(GeneWork& X_work, const std::string& S_gene, const std::vector<uint32_t>& Na_listed);

// The selected variants of the gene (a listed variant is selected when a kept
// sample carries a minor allele at it, or when it lies on a chromosome the
// context keeps; under the X-chromosome form only its variants on that
// chromosome), their frequencies, weights and counts over the kept samples,
// START and END.  The gene's one read of the dataset: its non-zero codes are
// kept in X_work.X_cells.
void selectGeneVariants(const GeneLoopContext& X_ctx, GeneWork& X_work);

// The genotypes of the gene's selected variants over the kept samples (the
// dense rows too when B_dense), from the cells selectGeneVariants read.
void fillSelectedGenotypes(const GeneWork& X_work, GeneGenotypes& X_gene, bool B_dense);

// Every enabled test of the gene, on its genotypes filled into X_scratch;
// fills the row's counts and test groups and the reasons of the tests that
// gave no result.
void runGeneTests(const GeneLoopContext& X_ctx, GeneWork& X_work, GeneScratch& X_scratch);

// The tests of a gene that run on the calling thread, in gene order: the
// family VT and the gene-level GEMMA columns; X_gene is refilled.
void runOrderedGeneTests(const GeneLoopContext& X_ctx, GeneWork& X_work, GeneGenotypes& X_gene);

// The genes X_buf.Xa_work[0 .. N_count), each begun by startGene: their
// variants on the pool, then the tests of the genes that get a row (B_row) on
// the pool, and last their ordered tests on this thread in gene order.
void runGeneBatch(const GeneLoopContext& X_ctx, GeneLoopBuffers& X_buf, uint32_t N_count);

// The gene's part of the file name "<out>.<part>.geno", for every gene name
// in order: characters other than letters, digits, '.', '-' and '_' become
// '_', so that no name reaches outside the output folder; a part longer than
// N_max is cut and ends with a hash of the whole name; a part that another
// gene already has gets "_2", "_3", ... (names that need no change keep
// theirs).
std::vector<std::string> geneFileStems(const std::vector<std::string>& Sa_gene, size_t N_max);
