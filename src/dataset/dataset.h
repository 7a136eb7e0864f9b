// The dataset: samples with their pedigree, variants, the genotype matrix,
// phenotypes, covariates, load-time filter state and allele frequencies.
//
// cIO is also the abstract base of every reader.  A reader's constructor runs
// cIO(), then drives the dataset through the load-time services in this
// order:
//   1. cIO() ; the reader stores B_ioFlag
//   2. _clearCounters() ; _initFilterings()
//   3. N_sampleLine = N_sample = 0; per sample line:
//        _loadRealTimeFamData(line, N_sampleLine); N_sampleLine++
//   4. _registMissingFounder() and _initMemories(skipGenotypes)
//   5. per variant: fill a VariantRecord (texts from dupText), N_variantLine++,
//        _filterVariantPosition(rec) ? releaseVariantTexts(rec)
//                                    : (Xa_vrt.push_back(rec), N_variant++)
//   6. per kept sample line: N_idx, Xa_sample, Na_isFounder/N_founder, Ra_pheno[0]
//   7. genotypes into Na_data; per missing one: -9, N_missGeno++,
//        variant N_missGeno++, sample B_fullGenoSample = -1
//   8. Na_sampFilter = N_sample zero bytes, Na_vrtFilter = N_variant zero
//        bytes (resetFilters()); genotype-based removals set 1 and count
// The frame then calls _finalize() once.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataset/missing_value.h"
#include "frame/result.h"
#include "utils/chromosome.h"
#include "utils/regex.h"

class cImpute;
class cStrFile;
struct MendelRanges;
struct MisTestSettings;

// Per-chromosome arrays: slot c-1 stands for chromosome code c.  Sized for
// the species with the most codes, so every code a species defines has a slot.
const int32_t N_CHR_SLOTS = MAX_CHR_ANY_SPECIES + 1;

// Variant removal reasons (one byte per variant in Na_vrtFilter).
enum eVariantFilterReason : uint8_t {
	VRTFILT_NONE             = 0,
	VRTFILT_LOAD             = 1,
	VRTFILT_MENDELIAN_ERROR  = 10,
	VRTFILT_MISSING_TEST     = 11,
	VRTFILT_GENE_REGION      = 12,
	VRTFILT_HWE_TEST         = 13,
	VRTFILT_MINORALLELE_CNT  = 14,
	VRTFILT_GENOTYPE_RATE    = 15,
	VRTFILT_MINORALLELE_FREQ = 16,
	VRTFILT_FILTER_WINDOW    = 18,
};

// The IDs one line of a file gives (sample_ids.h matches them to the samples).
struct FileSampleLine {
	std::string S_FID; // empty where the file gives IIDs alone
	std::string S_IID;
	int64_t     N_line = 0; // line of the file, from 1
};

// List modes of N_sampListMode, N_vrtListMode and N_rangeMode.
enum eListMode : uint8_t { LISTMODE_NONE = 0, LISTMODE_REMOVE = 1, LISTMODE_SELECT = 2 };

// One condition of the value filters of phenotypes and covariates.
struct ValueCondition {
	int32_t     N_lowVar  = -1; // -1 constant bound, else row of the bounding variable
	int32_t     N_highVar = -1;
	uint8_t     B_lowIncl  = 0;
	uint8_t     B_highIncl = 0;
	double      R_low  = 0.0;
	double      R_high = 0.0;
	std::string S_name;
	uint8_t     B_remove = 0; // 1 removes samples satisfying the condition
};

struct SampleRecord {
	std::string                S_FID;
	std::string                S_IID;
	SampleRecord*              Xp_father = nullptr;
	SampleRecord*              Xp_mother = nullptr;
	std::vector<SampleRecord*> Xa_child;
	std::vector<SampleRecord*> Xa_spouse;
	int8_t                     N_sex            = -9; // 1 male, 2 female, -9 unknown
	uint8_t                    B_hasLine        = 0;
	int8_t                     B_removed        = 0;  // 0 in dataset, 1 not, -9 being erased
	uint8_t                    B_proband        = 0;
	int32_t                    N_twinIdx        = 0;  // MZ twin group number, 0 none
	int8_t                     B_fullGenoSample = 0;
	uint16_t                   N_visit          = 0;
	uint32_t                   N_missGeno       = 0;
	int32_t                    N_idx            = -1;
	int32_t                    N_line           = -1;
	int32_t                    N_popGroup       = -1;
	std::vector<SampleRecord*> Xa_coTwin;
};

struct FamilyRecord {
	int32_t                    N_member = 0;
	std::string                S_FID;
	std::vector<SampleRecord*> Xa_founder;
	std::vector<SampleRecord*> Xa_member;
	// Rows (N_idx) of the family's members that have genotype data, from the
	// founders down, generation by generation; filled by the family-structure
	// analysis, not by the loader.
	std::vector<int32_t>       Na_memberIdx;
};

// Texts are owned by the dataset once the record is in Xa_vrt; allocate them
// with dupText() and release a record that is not kept with releaseVariantTexts().
struct VariantRecord {
	int32_t  N_chr         = 0; // -1 unplaced
	char*    S_name        = nullptr;
	char     C_al1         = 0;
	char     C_al2         = 0;
	uint8_t  B_multiAllele = 0;
	char*    S_al1         = nullptr; // under --indel
	char*    S_al2         = nullptr;
	char*    S_annot       = nullptr;
	uint32_t N_pos         = 0;
	uint32_t N_missGeno    = 0;
	double   R_hweP        = 0.0;
	double   R_gdist       = 0.0;
};

// An allele as every report writes it: its text under --indel, else its
// character, "<NA>" when absent.  A character allele is spelled out in S_buf.
const char* alleleText(char C_al, const char* S_al, char (&S_buf)[2]);
// The variant columns of a result table (chromosome name, variant name,
// position, allele 2) for X_vrt.
TableVariant tableVariant(const VariantRecord& X_vrt);

// The kind of a two-allele variant by its allele texts.  An indel's alleles
// differ in length, or one of them begins with "-" (the older notation of an
// inserted or deleted stretch); an SNV's are one character each; two alleles
// of one length above one make an MNP, which is neither.  An allele the input
// never showed (null or empty) counts as one character, like PLINK's "0".
enum eVariantClass { VARIANT_SNV, VARIANT_INDEL, VARIANT_MNP };
eVariantClass variantClass(const char* S_al1, const char* S_al2);
// True when --snvonly or --indelonly leaves out a variant of the kind.
bool variantClassDropped(eVariantClass N_class);
// True when --autoonly or --sexonly leaves out a variant on chromosome code
// N_chr: --autoonly keeps the autosomes, --sexonly the placed chromosomes
// beyond them (an unplaced variant is on no sex chromosome).  Every reader
// takes this one rule.
bool chromosomeKindDropped(int32_t N_chr);

struct MafRecord {
	double   R_founderMaf    = 0.0;
	double   R_allMaf        = 0.0;
	uint32_t N_allele        = 0; // twice the genotyped samples
	uint32_t N_mac           = 0;
	uint32_t N_founderMac    = 0;
	uint8_t  B_flipped       = 0;
	uint32_t N_founderAllele = 0; // twice the genotyped founders
};

// What the resize does with a sample row: removes it, keeps it with every
// call set missing (--nasamp, --randnasamp), or keeps it as it is.  The
// quality-control statistics of the post-load pipeline, which run before the
// resize, count the calls as the run leaves them: those of the rows kept as
// they are, with a variant's call rate taken over every kept row.
enum eSampleFate : uint8_t { SAMPLE_REMOVED = 0, SAMPLE_NULLIFIED = 1, SAMPLE_KEPT = 2 };

struct SampleFates {
	std::vector<uint8_t> Na_fate; // one eSampleFate per row; empty: every row kept as it is
	uint32_t             N_kept = 0; // rows not removed (with Na_fate only)
	bool everyRowKept() const { return Na_fate.empty(); }
	bool counted(uint32_t N_row) const { return Na_fate.empty() || Na_fate[N_row] == SAMPLE_KEPT; }
	bool removed(uint32_t N_row) const { return !Na_fate.empty() && Na_fate[N_row] == SAMPLE_REMOVED; }
};

struct PhenotypeInfo {
	std::string                 S_name;
	std::string                 S_extra;
	int32_t                     N_extra = 0;
	std::vector<ValueCondition> Xa_record;
};

// S_name and S_baseline are owned (allocate with dupText); S_file is not.
struct CovariateInfo {
	int32_t                     N_type    = 0; // 0 unknown, 1 real, 2 factor
	int32_t                     N_level   = 0;
	char*                       S_name    = nullptr;
	int32_t                     N_colIdx  = -1;
	int32_t                     N_covRow  = -1;
	char*                       S_baseline = nullptr;
	double                      R_power   = 1.0;
	int32_t                     N_partner = -1; // -1 none, -2 negated, else second factor column
	const char*                 S_file    = nullptr; // not owned
	double                      R_value1  = 0.0;
	double                      R_value2  = 0.0;
	std::vector<ValueCondition> Xa_record;
};

typedef std::pair<uint32_t, uint32_t> PositionRange;

// Owned copy of S_text (new[]); null for null.  Release with delete[].
char* dupText(const char* S_text);
// Frees the name, annotation and allele texts of X_vrt and nulls them.
void releaseVariantTexts(VariantRecord& X_vrt);
// Copies S_src into S_dst, replacing everything from its N_dots-th last '.'
// by '.' and S_ext ("data.bed", "bim", 1 -> "data.bim"; "data.gen.gz",
// "fam", 2 -> "data.fam").  Only dots of the file name count; a name with
// fewer than N_dots dots gets ".S_ext" appended.  No length limit applies.
void changeExtension(const char* S_src, const char* S_ext, std::string& S_dst, int N_dots = 1);

// A name of a selection list under --regex: a regular expression of the
// library's engine (utils/regex.h) that a whole name must match.  An empty
// text stands for any name.
struct NamePattern {
	std::string                    S_text;
	const char*                    S_option = ""; // the list option, for messages
	std::shared_ptr<CompiledRegex> X_re;
	// Compiles S_pattern; a pattern the engine refuses halts, naming it and
	// the option, with the engine's reason.
	static NamePattern compile(const std::string& S_pattern, const char* S_option);
	// True when the whole of S_name matches (always for an empty text).  A
	// match the engine gives up (beyond its step budget) halts, naming the
	// pattern and the name.
	bool matches(const char* S_name) const;
};

class cIO {
public:
	// Format codes of summon().
	enum { FMT_PED = 1, FMT_BED = 2, FMT_LGEN = 4, FMT_TPED = 5, FMT_VCF = 6, FMT_DOSAGE = 8,
	       FMT_SIMFAM = 9, FMT_PLINK_BAD = 13, FMT_META = 14 };

	// Builds and loads the dataset of the given format; the caller deletes it.
	static cIO* summon(int32_t N_format, const char* S_path, uint8_t B_flag = 0);

	virtual ~cIO();
	// Dataset kind ("io.plink", "io.dosage", "io.meta", ...).
	virtual const char* getType() const = 0;

	// --- Accessors ----------------------------------------------------------
	double**    getCovariates() { return Ra_cov; }
	uint32_t    sizeCovariate() const { return N_cov; }
	// Names of the final covariates, in row order; a covariate whose type is
	// still undefined halts.
	std::vector<std::string> getCovNames() const;
	// A NOTE naming the MZ twin groups of the dataset that keep one sample
	// among the samples Na_kept (dataset rows) of an analysis: "... have one
	// sample <S_where>, and are no twin groups there (<S_why>) ...", the words
	// of the dataset's own NOTE on groups that the selection left one.
	void noteLoneTwins(const char* S_func, const std::vector<uint32_t>& Na_kept, const std::string& S_where,
	                   const char* S_why) const;
	double**    getGxeCov() { return Ra_gxeCov ? Ra_gxeCov : Ra_cov; }
	uint32_t    sizeGxeCov() const { return 0; } // no option enables the GxE rows
	const char* getAcgt() const { return Na_acgt; }
	// The imputed genotypes (impute.h): N_variant rows of N_sample doubles,
	// row v column i the sample of genotype row i; null when nothing was
	// imputed.  Where they exist they stand in for the genotype bytes.
	double**    getImputedData();
	// Takes the imputer (deleting an earlier one), keeps it and runs it.
	void        impute(cImpute* X_imputer);
	// Null-model design matrix (null-model unit).
	double**    getFiltNullDesignMat(const uint8_t* Na_mask, uint8_t B_skipValue, uint32_t N_expected,
	                                 uint32_t N_extraRows, double*** Rp_transposed = nullptr);
	// Block-diagonal inverse of the relatedness rows Ra_rel (data order; the
	// lower triangle is read) over the families, at the compact indices of the
	// samples kept: a sample whose Na_mask byte equals B_flag is left out (no
	// mask keeps all).  A new T x T dense matrix, T the samples kept (into
	// *Np_size when given); *Bp_ginv, when given, tells whether a family block
	// took the generalized inverse.  With Ra_into (at least T rows of at least
	// T doubles) the matrix is written there and Ra_into returned, so that a
	// caller inverting again and again reuses one matrix.  Relatedness
	// helpers unit.
	double**    getFamInv(const uint8_t* Na_mask, double** Ra_rel, uint8_t B_flag, uint32_t* Np_size = nullptr,
	                      bool* Bp_ginv = nullptr, double** Ra_into = nullptr);
	// Per-variant frequency records (allele-frequency unit).
	MafRecord*  getMAF();
	// The records computed afresh over the rows that X_fates counts (the
	// flip still applies to every row); getMAF() is this over every row, once.
	MafRecord*  _computeMAF(const SampleFates& X_fates);
	// The record array while a computation is under way; halts in any other state.
	MafRecord*  getMAFbuffer();

	// --- Load-time services (reader protocol) --------------------------------
	void _clearCounters();
	void _initFilterings();
	bool isSampleFiltered(const std::string& S_FID, const std::string& S_IID, bool B_quiet);
	void _loadRealTimeFamData(char* S_line, int32_t N_lineIdx);
	void _registMissingFounder();
	void exportFamily();
	void _initMemories(bool B_skipGenotypes = false);
	// Replaces Na_sampFilter / Na_vrtFilter by N_sample / N_variant zero bytes.
	void resetFilters();
	bool _filterVariantPosition(const VariantRecord& X_vrt);
	// The decision of _filterVariantPosition alone: true when a load rule
	// (ranges, lists, chromosomes) leaves the variant out.  Records nothing
	// but the variant list's entries that name the variant.
	bool _variantLeftOut(const VariantRecord& X_vrt);
	// Whether the variant list (--selvariant or --remvariant) names S_name: by
	// the name itself, or under --regex by a pattern that matches it whole.
	// The entries that name it (every pattern that matches it) are marked
	// as matched, for the report of the entries that matched nothing.
	bool variantListed(const char* S_name);
	// Under --regex: whether an entry of the sample list (--selsamp or
	// --remsamp, not a family list) names the sample, its patterns matching
	// the FID and the IID.
	bool samplePatternsName(const std::string& S_FID, const std::string& S_IID) const;
	// Registers an allele of X_vrt: 0 allele 1, 1 allele 2, -1 a third allele.
	int  _getVariant(VariantRecord& X_vrt, char C_allele, const char* Na_table);
	int  _getIndel(VariantRecord& X_vrt, const char* S_allele, const char* Na_table);
	// One genotype token: copies of allele 2, -9 missing, -1 end of line, -2 an
	// allele too long, -3 one side missing, -4 a third allele, whose text goes
	// to Sp_third when given.
	int  _parseGenotypeToken(VariantRecord& X_vrt, char* S_pos, char** Sp_next, std::string* Sp_third = nullptr);

	// Steps of _initFilterings: the allele table and the list readers.
	void _initAlleleTable();
	void _loadVariantRemovalList();
	void _loadVariantSelectionList();
	void _loadRangeSelectionList();
	void _loadRangeRemovalList();
	void _loadSampleList(bool B_select);
	void _loadFamilyList(bool B_select);
	void _loadFamilySelectionList();
	void _loadFamilyRemovalList();
	void _loadSampleNAList();
	// Once the samples are read: the verdict on who the sample, family and
	// missing-genotype lists name (sample_ids.h): a halt for entries of
	// another family or prefixed otherwise than the dataset's IIDs, a NOTE
	// for the samples of a list that gives no family.
	void _judgeSampleLists();
	// Once the lists are judged: where the sample and family lists leave no
	// sample of the input (a selection list that matches none, a removal
	// list that names every one), the WARNING of the entries that matched
	// nothing, and a halt that names the lists, before any later step takes
	// the empty dataset for another fault.
	void _refuseListsLeavingNoSample();
	// After loading: a WARNING for each selection list (variants, samples,
	// families) and the missing-genotype list with entries that matched
	// nothing, with the counts of both (and, with B_missWritten, the file
	// that lists a sample list's unmatched entries).
	void _warnUnmatchedLists(bool B_missWritten = true);
	// Variant definitions (chromosome, name, genetic distance, position per
	// line); the caller owns the result.
	std::vector<VariantRecord>* _loadVariantDef(const char* S_path);

	// --- Post-load pipeline ----------------------------------------------------
	void _finalize();
	void _releaseMemories();

	// Steps of _finalize filled by their own units.
	// Mendelian-error filter (mendel.h): flags by the given ranges; without
	// ranges, as the pipeline calls it, the dataset is left as it is.
	void _mendelFilter(const MendelRanges* Xp_ranges = nullptr);
	// The frequency and Hardy-Weinberg steps, over the rows X_fates counts.
	void _freq(const SampleFates& X_fates = SampleFates());
	void _hwe(const SampleFates& X_fates = SampleFates());
	// Halts when the founder flags disagree with N_founder.
	void _checkFounderCount();
	// Flags with reason 13 the variants that the --filhwe / --inchwe range removes.
	void _filterHwe();
	void _loadSampVar();
	// Header check and column registry of the sample-variable files: fills the
	// requests and the registry (special columns: code + 1, else 0) and returns
	// new[] streams, one per file, each at its first data line.  A column's
	// code is its file's index times the code step plus its position; the step
	// (10000, or the widest file's column count when larger) goes to *Np_codeStep.
	cStrFile** _loadSampVar_check(std::vector<PhenotypeInfo>& Xa_phenoReq, std::vector<CovariateInfo>& Xa_covReq,
	                              std::map<std::string, int32_t>& Xm_colCode, std::vector<std::string>& Sa_colName,
	                              std::vector<int32_t>& Na_special, int32_t* Np_codeStep = nullptr);
	void _loadVariantVar();
	// Checks the --variantvar files; every name of Sa_required must be a header.
	void _loadVariantVar(const std::vector<std::string>& Sa_required);
	// Missingness test by a dichotomous trait (mistest.h): without settings,
	// as the pipeline calls it, nothing runs.
	void _mistest(const MisTestSettings* Xp_settings = nullptr);
	void _buildTwin();
	// After the resize: a group with one sample left in the dataset is none
	// (a NOTE names such groups).
	void _settleTwinGroups();
	// The random choices of the resize, made before the statistics that
	// count its samples: --sampresize flags samples, --randnasamp lists the
	// samples whose calls are set missing.
	void _drawSamples();
	// The fate of every sample row as the resize will settle it.
	SampleFates _sampleFates() const;
	void _resizeData();
	void _loadBlup();
	void _loadVariantWeight();
	// Per-variant weights of the gene-level tests, built on the first call and
	// then returned unchanged; null under --noweight.  Ra_genoSd, the genotype
	// standard deviation of every variant, gives the weights of --mafweight;
	// null when they have not been computed.
	double* getWeight(const double* Ra_genoSd);
	double* _mafWeights(const double* Ra_genoSd);
	double* _betaWeights();
	// Standard deviation of each phenotype from the --est file (estimates unit).
	void _phenoSdFromEstimates(std::vector<double>& Ra_sd);

	// --- Members ------------------------------------------------------------------
	uint32_t        N_sampleLine  = 0;
	uint32_t        N_sample      = 0;
	uint32_t        N_variantLine = 0;
	uint32_t        N_variant     = 0;
	uint32_t        N_missGeno    = 0;
	uint8_t         Ba_chrSel[N_CHR_SLOTS];
	uint8_t         Ba_chrFound[N_CHR_SLOTS];
	uint8_t         B_unplacedFound = 0;
	std::set<std::string> Xa_varSubset;
	uint8_t         B_variantDef = 0;
	uint8_t         B_ioFlag     = 0;
	uint8_t*        Na_isFounder = nullptr; // new[], N_sample bytes
	uint32_t        N_founder    = 0;
	double**        Ra_pheno     = nullptr; // aligned rows; a missing value is R_MISSING_VALUE (missing_value.h)
	uint32_t        N_pheno      = 0;
	uint8_t*        Ba_contPheno = nullptr; // new[], N_pheno bytes
	uint32_t        N_cov        = 0;
	uint32_t        N_gxeCov     = 0;
	uint32_t        N_twin       = 0; // MZ twin groups of two or more samples in the dataset
	// Twin group numbers that the sample-variable files give to samples that
	// are not in the dataset: erased with their family (--filmf), or absent.
	std::set<int32_t> Xs_twinErased, Xs_twinAbsent;
	int8_t**        Na_data      = nullptr; // N_sample aligned rows of N_variant signed bytes
	                                        // in one block: allocGenoRows/freeGenoRows only
	float**         Ra_dosage    = nullptr; // aligned rows of N_variant dosages (-9 missing); dosage datasets only
	uint16_t**      Na_rawGeno   = nullptr; // scratch of the PED/LGEN readers
	double**        Ra_cov       = nullptr; // aligned rows; missing values as in Ra_pheno
	double**        Ra_gxeCov    = nullptr; // rows belong to Ra_cov
	uint8_t         B_fullGeno   = 0;
	std::vector<VariantRecord>  Xa_vrt;
	std::vector<VariantRecord>* X_variantDef = nullptr;
	double*         Ra_weight    = nullptr; // aligned, released with free()
	std::vector<SampleRecord*>  Xa_sample;
	std::map<std::string, FamilyRecord> Xm_family;
	uint8_t         B_probandCol = 0;
	std::vector<std::string>    Xa_popGroup;
	uint8_t         N_sampListMode = LISTMODE_NONE;
	uint8_t         N_vrtListMode  = LISTMODE_NONE;
	uint8_t         N_rangeMode    = LISTMODE_NONE;
	std::vector<uint8_t>        Na_sampFilter;
	char*           Na_acgt      = nullptr; // new[] 128 bytes or null
	uint32_t        N_sampRemove = 0;
	uint32_t        N_vrtRemove  = 0;
	MafRecord*      Xa_maf       = nullptr; // new[]
	uint8_t         B_mafComputed = 0;
	std::vector<uint8_t>        Na_vrtFilter;
	std::vector<uint32_t>       Xa_vcfInfo;
	std::vector<PositionRange>* Xa_range = nullptr; // new[] N_CHR_SLOTS, or null
	// The selection lists: per entry 1 when listed, 2 once it matched a
	// variant or sample of the input (0: not listed); "__LIST__" marks an
	// inline sample or family list (127).
	std::map<std::string, uint8_t> Xm_vrtList;
	std::map<std::string, uint8_t> Xm_sampList;
	std::map<std::string, uint8_t> Xm_naSamp;
	std::map<std::string, uint8_t> Xm_famList;
	// The lines of the sample, missing-genotype and family list files, in
	// file order (none for an inline list), for the verdict on whom they
	// name; a sample list file whose every FID is its IID gives no family
	// and names its samples by IID (sampleListKey).
	std::vector<FileSampleLine> Xa_sampListLine, Xa_naSampLine, Xa_famListLine;
	bool                        B_sampListByIid = false, B_naSampByIid = false;
	// Under --regex: the patterns of the variant list, and of the sample and
	// family lists, entry k of those a sample whose FID matches
	// Xa_fidPattern[k] and whose IID matches Xa_iidPattern[k] (an empty
	// pattern: any; a family entry has no IID pattern, an inline sample entry
	// no FID pattern).
	std::vector<NamePattern>    Xa_vrtPattern;
	std::vector<NamePattern>    Xa_iidPattern;
	std::vector<NamePattern>    Xa_fidPattern;
	uint32_t        N_sampVarSample = 0;
	std::vector<PhenotypeInfo>  Xa_phenoInfo;
	std::vector<ValueCondition> Xa_phenoCond;
	std::vector<CovariateInfo>  Xa_covInfo;
	std::vector<ValueCondition> Xa_covCond;
	cImpute*        X_impute     = nullptr; // owned
	std::vector<uint32_t>       Na_gxeCovIdx;
	uint8_t         B_blupLoaded = 0;
	// Under --blup, every phenotype as it was before the file's fixed fits
	// and BLUPs were subtracted (phenotype by phenotype, in sample order;
	// -9 where Ra_pheno is missing): the tests that read the phenotype
	// itself in the run that wrote the file read it here.  Empty otherwise.
	std::vector<std::vector<double>> Ra_phenoBeforeBlup;
	// Under --blup: the file, its sample lines, and the samples with a
	// phenotype that it has no line for, which lost their phenotypes.
	std::string S_blupFile;
	uint32_t    N_blupLines = 0, N_blupLostPheno = 0;
	// Under --blup: the record of the relatedness the file's fit was made on
	// (its "#RELATEDNESS" line, and the line's number; empty and 0 in a file
	// without it), and the row of each of its sample lines in the dataset, in
	// file order (-1 for a sample that the run does not analyse).
	std::string          S_blupRelatedness;
	uint32_t             N_blupRelatednessLine = 0;
	std::vector<int32_t> Na_blupSample;
	// Rows of the samples with every phenotype and covariate that the file
	// has no line for (they lost their phenotypes): a fit of this run's
	// samples held them, with the file's.
	std::vector<int32_t> Na_blupLacked;
	std::vector<double>         X_sampWeight;
	std::map<std::string, SampleRecord> Xm_sample;
	// IID to family ID of each sample with a line of its own that the
	// missing-founder step (--filmf) erased from Xm_sample: the readers that
	// find samples by IID skip them like the samples excluded at load.
	std::map<std::string, std::string> Xm_erasedSample;
	// The family ID of an erased sample line, or null for any other IID.
	const std::string* erasedSampleFamily(const std::string& S_iid) const;
	// Heterozygous male calls on X and Y (noteMaleHeterozygousCalls); -1
	// until counted.
	int64_t         N_maleHetCalls = -1;
	// Path of the file whose sample lines are being registered (set by the
	// reader; named in the log when a line halts).  Empty when unknown.
	std::string     S_sampleFile;
	// Line of that file (from 1) that holds sample line 0: 2 after a header
	// line.  Messages about sample lines name file lines.
	int32_t         N_sampleFirstLine = 1;

protected:
	// Zeroes everything, then builds the chromosome selection from --chr.
	cIO();

private:
	cIO(const cIO&)            = delete;
	cIO& operator=(const cIO&) = delete;
};

// The bare dataset of format code 14: constructed, never loaded.
class cMetaIO : public cIO {
public:
	cMetaIO() : cIO() {}
	const char* getType() const override { return "io.meta"; }
};

// Exact Hardy-Weinberg p-value of one variant (hets, and the two homozygote
// counts in either order); counts are widened to 64 bits inside.
double variantHWE(int32_t N_hets, int32_t N_hom1, int32_t N_hom2);
// The same for N_table tables at once (faster: their computations overlap).
void variantHWEs(size_t N_table, const int32_t* Na_hets, const int32_t* Na_hom1, const int32_t* Na_hom2, double* Ra_p);
// Pool job (cWorker::run with forAllVariant_equal): the exact HWE p-value of
// every variant of its WorkRange into R_hweP, counted over the founders or
// all samples as --hwe says (empty: founders; another value halts).
int hweCalc(int N_thread, void* Vp_io, void* Vp_range, void* Vp_user);
// Under --blup, the part of a run's no-sample message that the BLUP file
// causes: its sample lines, and the samples with a phenotype that it has no
// line for, which lost their phenotype (empty when it took none).
std::string blupLostSamples(const cIO& X_io);
// The fixed effects of the dataset's null model, in the order of its
// estimates (beta_0, beta_1, ...): "intercept", then the covariate columns.
std::vector<std::string> fixedEffectNames(const cIO& X_io);
// The record of them that a saved fit carries (the estimate file's row
// FIXED_EFFECTS, the BLUP file's first line): the names joined by commas.
std::string fixedEffectRecord(const std::vector<std::string>& Sa_fixed);
// Fills Ra_est[p] (room for 2 * N + 8 values each, N the count of Sa_fixed)
// from the null-model estimate file S_path: its columns are matched to the
// phenotypes Sa_pheno by name and its rows to the record's entries by their
// names ("sig2", "sig2g", ..., "beta_0", "Var(beta_0)", ...).  A file that
// records the fixed effects of its fit (row FIXED_EFFECTS) must name those of
// Sa_fixed, or the run halts naming both; returns whether it records them (a
// file of an earlier version does not).  Every failure halts naming the file.
// Ra_halfUnit (when given, laid out as Ra_est): how far each value may lie
// from the one it was printed for, half the unit of its rounding by its
// digits (a file rewritten at six digits; 0 for "NA" and "0").
bool loadEstimates(const char* S_path, double** Ra_est, const std::vector<std::string>& Sa_pheno,
                   const std::vector<std::string>& Sa_fixed, double** Ra_halfUnit = nullptr);
// The phenotype names as an estimate file names its columns: without the
// suffix that a loaded BLUP file adds to them.
std::vector<std::string> estimatePhenotypeNames(const cIO& X_io);
