// The PLINK dataset reader: the frame that the PED/RAW, BED, TPED and LGEN
// readers share (sample lines of FAM form, MAP variants, the phenotype rule,
// the random variant reduction and the genotyping-rate rule) and the BED
// reader with its BIM file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/dataset.h"

class cStrFile;

class cPlinkIO : public cIO {
public:
	// File types: the input option that asked for the dataset.
	enum { PLINK_PED = 1, PLINK_BED = 2, PLINK_LGEN = 4, PLINK_TPED = 5 };

	// Loads the whole dataset before it returns; every failure halts.
	cPlinkIO(const char* S_path, int32_t N_fileType, uint8_t B_flag = 0);
	~cPlinkIO() override;
	const char* getType() const override { return "io.plink"; }

	// The load sequence without the construction of the dataset.
	void init(const char* S_path, int32_t N_fileType);

	int32_t N_fileType = 0;
	// Character of a missing allele in PED text (set by the PED reader).
	char C_missing = '0';
};

// --- Shared frame -------------------------------------------------------------

// The FAM reader: both passes over the sample file of S_basePath (or --fam).
// B_bed tells that S_basePath is a BED file, whose own FAM file a --fam
// replaces (and is checked against, checkFamAgainstBed).
void _loadBED_FAM(cIO* Xp_io, const char* S_basePath, bool B_bed = false);

// --- A FAM file against its genotypes ------------------------------------------
// A FAM line of fewer fields than the column options leave (sampleColumns)
// halts, naming the file, the line and the six fields of a FAM line.  Beside
// a BED file S_bed (null for other inputs) whose own FAM file exists, a
// pedigree file whose every line holds the FAM columns but the phenotype is
// written as the FAM file of the BED file's samples, in its order, each
// sample with the phenotype of its line there ("<out>.pedigree.fam"), and
// the halt names it.
void        checkFamFields(const char* S_line, uint32_t N_line, const std::string& S_path, const char* S_bed);
// The FAM file beside the BED file S_bed, when it exists and is not the
// --fam file itself; empty otherwise.
std::string ownFamBesideBed(const char* S_bed);
// Under --fam: the genotype blocks of a BED file hold no sample IDs, so the
// --fam file must list the BED file's samples in the BED file's order.  With
// the BED file's own FAM file beside it, both must hold as many lines and
// name the same samples line by line (matchFamSamples): a different count or
// a sample at another line halts, naming the line, and writes the --fam
// file's lines in the BED file's order where the IDs tell each sample's line
// ("<out>.ordered.fam"); IDs that carry the BED file's go on with a NOTE;
// IDs that share nothing with them cannot show the order, which then rests
// on the file: a WARNING says so, unless the lines contradict what the BED
// file's FAM file says of its samples, which halts.  Without it, the number
// of lines must be one that the BED file's size allows (to within four
// samples in variant-major mode).
void        checkFamAgainstBed(const cIO* Xp_io, const std::string& S_bed, bool B_varMajor);
// The sample file beside the TPED file S_tped that the reader takes without
// --fam (its TFAM file, else its FAM file), when it exists and is not the
// --fam file itself; empty otherwise.
std::string ownTfamBesideTped(const std::string& S_tped);
// Under --fam beside a TPED file whose own sample file exists: the genotype
// columns of a TPED line hold no sample IDs either, so the --fam file is
// checked against that file as beside a BED file (the same halts, NOTE,
// WARNING and ordered copy).  Without it, every TPED line's count of
// genotypes checks the number of samples.
void        checkFamAgainstTped(const cIO* Xp_io, const std::string& S_tped);

// The fields of a FAM line that tell its sample apart (its phenotype aside).
struct FamSample {
	std::string S_fid, S_iid, S_father, S_mother;
	int8_t      N_sex = 0; // 1 male, 2 female, 0 unknown
};
// Which of those fields a FAM file holds besides the IID (the column options).
struct FamColumns {
	bool B_fid = true, B_parents = true, B_sex = true;
};

// How the IIDs of one file carry the IDs of another's samples: a template of
// constant texts around the other sample's IID, and maybe its FID
// ("<FID>_<IID>", the README's recipe; "LAB-<IID>"; "<IID>.v2").  B_reverse:
// the own file's IIDs carry the given file's IDs.
struct IidCarrier {
	std::string S_template; // '\x01' stands for the FID, '\x02' for the IID
	bool        B_reverse = false;
	std::string apply(const std::string& S_fid, const std::string& S_iid) const;
	// The template with <FID> and <IID> in place of the marks.
	std::string text() const;
	// Whether the carried IDs include the family ID.
	bool joinsFid() const;
};
// The given file's line that each line of the own file names (-1: none):
// by the same IDs (the same FID and IID, else the same IID where each file
// holds it once), else through one IidCarrier for the whole file, found
// from the files' IDs, either first where both pair a line; one to one.
// Without B_everyOwn every given line must find its own line; with it every
// own line its given line.  A pairing is evidence only where each pair
// agrees with the families: the same family ID, or a rule that joins it,
// with IDs that no count gives (a letter in the IID, or in the family ID of
// IIDs numbered within families), or, where every line is paired, an IID
// with a letter in it (a laboratory's IDs for the samples of a study's
// families); numbers equal between different families prove nothing.
// B_found: one pairing that is evidence; X_rule its carrier, its template
// empty where the same IDs alone did.  Else Na_given holds the pairs that
// are evidence as pairs of part of the lines, and X_rule their carrier; and
// B_twoReadings: two pairings that are evidence differ (the second in
// X_otherRule and Na_otherGiven); or B_unproven: the only pairings of every
// line are no evidence (that pairing in X_otherRule and Na_otherGiven).
struct FamCorrespondence {
	bool              B_found = false;
	IidCarrier        X_rule;
	std::vector<long> Na_given; // for each own line
	bool              B_twoReadings = false, B_unproven = false;
	IidCarrier        X_otherRule;
	std::vector<long> Na_otherGiven;
};
FamCorrespondence correspondFamSamples(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                                       bool B_everyOwn);

// Two FAM files of one count, line by line, by the pairings of
// correspondFamSamples:
// - FAM_SAME_IIDS: every line holds the IID of the other's line;
// - FAM_CARRIED: other IIDs, which carry the own file's IDs by one rule
//   (X_rule) line by line: the same samples in the same order; N_line is the
//   first renamed line;
// - FAM_MOVED, FAM_CARRIED_MOVED: a pairing that is evidence puts line
//   N_line at own line N_ownLine: a reorder (or other samples among them),
//   by the same IID or through the rule X_rule;
// - FAM_TWO_READINGS: the IDs pair line N_line with own line N_ownLine (by
//   X_rule) and, as another reading, with N_otherLine: by X_otherRule where
//   two pairings are evidence and differ, or by the order of the lines
//   (B_otherInOrder) where the only pairing of every line is no evidence
//   (B_unproven: numbers equal between different families);
// - FAM_UNCHECKED: other IIDs that prove nothing, so the order cannot be
//   told by them, and no line says otherwise of its sample than the own
//   file where it says something: a family of several members kept
//   together, and apart from the other such families; the parents of a
//   sample that has them (the same line of each file, or the same parent
//   without a line, under one renaming); a known sex;
// - FAM_OTHER: lines whose IDs prove them the own file's samples in their
//   places (by X_rule) beside line N_diffLine, which holds no such sample
//   (S_differs "IID"): another sample; or, as FAM_UNCHECKED, but line
//   N_diffLine says otherwise of its sample's S_differs ("family",
//   "father", "mother" or "sex").
// Parents are found in the family first, then by IID; S_missingParent (and
// PLINK's "0" in the own file) is no parent.
enum eFamMatch {
	FAM_SAME_IIDS,
	FAM_MOVED,
	FAM_CARRIED,
	FAM_CARRIED_MOVED,
	FAM_UNCHECKED,
	FAM_OTHER,
	FAM_TWO_READINGS
};
struct FamMatch {
	eFamMatch   N_kind     = FAM_SAME_IIDS;
	size_t      N_line     = 0; // 0-based
	size_t      N_ownLine  = 0;
	size_t      N_diffLine = 0;
	std::string S_differs;
	IidCarrier  X_rule;
	size_t      N_otherLine    = 0;
	IidCarrier  X_otherRule;
	bool        B_otherInOrder = false;
	bool        B_unproven     = false;
};
FamMatch    matchFamSamples(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                            const FamColumns& X_given, const std::string& S_missingParent);

// The phenotype column of a PLINK sample line (FAM, TFAM, PED), one rule for
// every reader: first the missing codes, PLINK's -9 (written as any number
// equal to it) and the --mispheno code beside it, so that --mispheno NA or 0
// adds a code and never turns a -9 into a value; then a whole decimal number,
// a case or control code or else a value of a quantitative trait.  R_val is
// the number read, R_MISSING_VALUE when missing or invalid.
enum ePlinkPhenotype { PLINK_PHENO_MISSING, PLINK_PHENO_CODE, PLINK_PHENO_VALUE, PLINK_PHENO_INVALID };
ePlinkPhenotype classifyPlinkPhenotype(const char* S_token, double& R_val);
bool            isPlinkMissingPhenotype(const char* S_token);
// Phenotype rule of FAM and TFAM lines: the value to store for S_token
// (R_MISSING_VALUE under --nopheno or for a missing code, classifyPlinkPhenotype).
// A value that is neither a case/control code nor missing marks the phenotype
// continuous, and a token that is exactly "0" is then counted in N_zero.  A
// token that is no number halts, naming S_desc, S_path and the 1-based line N_line.
double _readPhenotype(cIO* Xp_io, const char* S_token, const char* S_desc, const char* S_path, uint32_t N_line,
                      uint32_t& N_zero);
// The WARNING after a sample pass that counted N_zero phenotypes "0" among its
// N_kept rows: they are the value 0 of a quantitative trait, where many PLINK
// files mean a missing phenotype; it says how many and what --mispheno 0
// makes of them.  Nothing when the phenotype comes from --pname.
void warnZeroPhenotypes(const cIO* Xp_io, uint32_t N_zero, uint32_t N_kept, const char* S_desc,
                        const std::string& S_path, const char* S_func);

// Random variant selection of --varresize: N_total flags, N_keep of them 1
// drawn with the C library generator (all of them when N_keep >= N_total).
std::vector<uint8_t> _selectRandomVariants(uint32_t N_total, uint32_t N_keep);
// Random variant selection of --varresize over the lines of a variant file
// (BIM, MAP): counts them, rewinds, and draws; every line is kept, with a
// note in the log under S_func, when there are no more lines than wanted.
std::vector<uint8_t> _lineResizeSelection(cStrFile& X_file, const char* S_func);

// Appends a variant record when it is kept (see the reader protocol in io.h;
// _filterVariantPosition decides unless B_drop is set already) and records
// the line's flag in Na_vrtFilter.  The caller counts the line.  Returns true
// when the record was kept; a dropped record's texts are released.
bool _addVariant(cIO* Xp_io, VariantRecord& X_vrt, bool B_drop);

// The record that the sample pass registered for each sample line (renamed
// ones under --dupnaming included); null for a line it did not register.
std::vector<SampleRecord*> _recordsByLine(cIO* Xp_io);
// True when the record of a line still belongs to the IID read there again.
bool _sameSample(const SampleRecord* Xp_rec, const std::string& S_iid);

// First pass of a FAM-form sample file (FAM, TFAM, the sample columns of a
// PED): every line from the current position to the dataset's sample service.
// Sp_fam, when given, names a FAM file whose lines must each hold the fields
// of a FAM line (checkFamFields; S_bed, when not null, is its BED file).
void _famFirstPass(cIO* Xp_io, cStrFile& X_file, const std::string* Sp_fam = nullptr, const char* S_bed = nullptr);
// Second pass of a FAM or TFAM file from the current position: every line
// through _famSecondLine (a missing line halts in the name of S_func).
// Returns the number of kept samples; N_zero counts "0" phenotypes.
uint32_t _famSecondPass(cIO* Xp_io, cStrFile& X_file, const std::string& S_path, const char* S_desc,
                        const char* S_func, uint32_t& N_zero);
// Second pass of a FAM-form sample file, one line (S_desc names the file kind
// in messages): row, founder flag and phenotype of a kept sample, N_idx -1
// for an excluded one.  Returns true when the line's sample is kept.
bool _famSecondLine(cIO* Xp_io, char* S_line, uint32_t N_lineIdx, const std::string& S_path, SampleRecord* Xp_rec,
                    uint32_t& N_kept, uint32_t& N_zero, const char* S_desc);

// Line helpers of the readers.
// One whole line (free() it), or null at the end of the input; an empty line
// ends the input unless --passemptyline is given.
char*       readWholeLine(cStrFile& X_file);
// The next blank-separated field of a line being cut by _getString; a line
// that ends before it halts (INVL_FILE_INCMPL naming S_desc, S_path, N_line).
char*       nextField(char*& S_next, const char* S_desc, const char* S_path, uint32_t N_line);
// The same for a field of the sample columns (FID, IID, parents, sex,
// phenotype): a field in double quotes, as R's write.table writes texts, is
// given without them (the registration refuses IDs with blanks inside).
char*       nextSampleField(char*& S_next, const char* S_desc, const char* S_path, uint32_t N_line);
// The companion file of S_base with extension S_ext: the extension of the
// file name is replaced, or S_ext appended when the file name has none; a
// final ".gz" goes first ("study.bed.gz" gives "study.bim").
std::string companionPath(const char* S_base, const char* S_ext);
// Columns of a sample line before its genotypes, as the column options say.
int32_t     sampleColumns();
bool        isDigitsOnly(const char* S_text);
// A variant position into N_pos: digits only and at most 4294967295.  A
// negative integer, PLINK's mark of a variant to leave out, returns false
// (the caller drops the variant and counts it); anything else halts with
// INVL_VARIANTPOS.
bool        parsePosition(const char* S_name, const char* S_token, uint32_t& N_pos);
// The genetic distance of column 3 of line N_line of a variant file (S_desc
// names its kind): a finite number as a whole (readNumber), else it halts
// naming the file, the line and the column, since read as 0 it would pass
// or fail --filgdist and --incgdist unseen.
double      parseGeneticDistance(const char* S_token, const char* S_desc, const std::string& S_path, uint32_t N_line);
// The one NOTE of a variant file's dropped negative positions (none: silent).
void        noteNegativePositions(const char* S_func, const std::string& S_path, uint32_t N_negative);
// Variants whose chromosome name names no chromosome of the species (a
// contig such as "chr1_gl000191_random" or "GL000192.1"): they are read as
// unplaced, and one NOTE per file counts them.  The unplaced code's own
// names ("0", "Un") are not counted.
struct UnknownContigTally {
	uint32_t    N_variant = 0;
	std::string S_first;
	// Counts one variant line whose chromosome S_chr gave the code N_chr.
	void count(const char* S_chr, int32_t N_chr);
	// The NOTE (none counted: silent).
	void note(const char* S_func, const std::string& S_path) const;
};

// Variant counter of the PED and RAW readers and the MAP reader.  S_firstRest
// is the PED/RAW first line after its first token (cut in place), or null
// for the LGEN reader, whose variant count comes from the MAP file.
void _loadPED_countVariant(cIO* Xp_io, const char* S_path, bool B_raw, char* S_firstRest);
// --varresize over the variant records already in Xa_vrt (RAW and --nomap).
void _resizeLoadedVariants(cIO* Xp_io);

// --- BED reader ----------------------------------------------------------------

void     _loadBED(cIO* Xp_io, const char* S_path);
void     _loadBED_BIM(cIO* Xp_io, const char* S_bedPath);
// Reads the three header bytes; true for variant-major blocks.
bool     _loadBED_header(cIO* Xp_io, cStrFile& X_bed);
// Reads every block into Na_data and counts the missing genotypes.
// Ba_sampLine / Ba_vrtLine: one flag per FAM / BIM line (1 = not loaded).
// Na_sampMiss, when given, receives the missing count of each kept sample;
// in individual-major mode the genotyping-rate rule is applied here.
// Returns the number of genotypes of the file that were not loaded.
uint64_t loadBED_single(cIO* Xp_io, cStrFile& X_bed, bool B_variantMajor, uint32_t* Na_sampMiss,
                        const std::vector<uint8_t>& Ba_sampLine, const std::vector<uint8_t>& Ba_vrtLine);
// Test support only: bytes of BED data read at a time and the most blocks of
// a variant-major chunk; 0 restores the built-in sizes.
void setBedChunkForTesting(size_t N_bytes, size_t N_maxVarBlocks);

// --- Text readers: PED/RAW, TPED, LGEN ----------------------------------------------

// Allele pairs of the PED and LGEN readers until their coding is known: one
// row per kept sample, one pair per kept variant (first allele in the low
// byte, second in the high byte; 0 for a pair the input never gave).  The
// object installs the rows as the dataset's Na_rawGeno and removes them.
class cRawAlleles {
public:
	explicit cRawAlleles(cIO* Xp_io);
	~cRawAlleles();
	void release();

private:
	cRawAlleles(const cRawAlleles&)            = delete;
	cRawAlleles& operator=(const cRawAlleles&) = delete;
	cIO*                  Xp_io;
	std::vector<uint16_t> Na_store;
};

inline uint16_t packAlleles(unsigned char C_a1, unsigned char C_a2) { return (uint16_t)(C_a1 | (C_a2 << 8)); }

// Characters that occurred as alleles (one flag per byte value).
typedef std::vector<uint8_t> AllelePresence;

// The --sepallele character, or 0.  An option lookup: readers take it once
// per file, not once per genotype.
char alleleSeparator();
// The two allele texts of one genotype at S_next (separate fields, split at
// C_sep from alleleSeparator(), or one joined field under --consecallele,
// whose texts then point into Ca_joined of 4 bytes).  False when the line
// ends first; B_bad tells a joined field of other than two characters.
bool cutAllelePair(char*& S_next, char C_sep, char* Ca_joined, char*& S_a1, char*& S_a2, bool& B_bad);
// Flags the upper-cased first characters of both allele texts in Ba_present
// and returns them as a pair.
uint16_t markAlleles(AllelePresence& Ba_present, const char* S_a1, const char* S_a2);
// The same for the texts of an indel genotype coded N_pair by _indelSub:
// a missing genotype (the --misgeno text) or a third allele flags nothing,
// so that the coding check sees only the allele texts that stay.
void markIndelAlleles(AllelePresence& Ba_present, const char* S_a1, const char* S_a2, uint16_t N_pair);
// Under --indel: the pair of codes ('1' allele string 1, '2' allele string 2,
// '0' missing) of one genotype, registering new allele strings; a third
// string marks the variant (B_multiAllele).  A genotype missing on one side
// halts (CANT_ONEALLELE_MISSING, line N_line).
uint16_t _indelSub(cIO* Xp_io, VariantRecord& X_vrt, const char* S_a1, const char* S_a2, uint32_t N_line);

// PED text or PLINK RAW (told by the first token "FID").
void _loadPED(cPlinkIO* Xp_io, const char* S_path);
// Opens the PED/RAW file (adding ".ped" when needed) and reads its first
// line; S_path receives the path opened.  Returns true for PLINK RAW (first
// token "FID", or "IID" under --nofid).  S_firstLine (free()) holds the line,
// cut in place; Sp_rest points after its first token.
bool _loadPED_init(cIO* Xp_io, std::string& S_path, cStrFile& X_file, char*& S_firstLine, char*& Sp_rest);
// Detects the allele coding of Ba_present, chooses the missing character
// (returned) and converts Na_rawGeno into Na_data on the worker pool.  S_input
// names the file in messages, S_kind its kind ("PED file", "LGEN file").  With
// B_excludeMulti a third allele marks the variant (B_multiAllele) for
// exclusion instead of halting.
char _loadPED_asAdditive(cIO* Xp_io, const AllelePresence& Ba_present, const char* S_input,
                         bool B_excludeMulti = false, const char* S_kind = "PED file");
// The single-threaded form of the conversion: orders the alleles of every
// variant of Na_rawGeno as _loadPED_asAdditive does (allele 2 the less
// frequent) and writes each genotype's count of allele 2 into the dosage rows
// (-9 for a pair with C_missing or an empty side).  Sets each variant's
// alleles and missing count; returns the missing total.  A dataset without
// dosage rows or allele pairs, or a third allele, halts.
uint32_t calcMAF(cIO* Xp_io, char C_missing);
// Lists the variants marked B_multiAllele in the result file S_ext and flags
// them for removal; returns their count.
uint32_t _excludeMultiAllelic(cIO* Xp_io, const char* S_ext);
// Under --indel, once every genotype is read: flags for removal the variants
// that --snvonly or --indelonly leaves out by their allele strings (the kind
// needs both alleles, so it waits for the whole input), logs their count
// under S_func and returns it.  With S_listExt their names also go to that
// result file, appended when B_appendList (the file already lists the
// variants of a third allele).
uint32_t _excludeByClass(cIO* Xp_io, const char* S_func, const char* S_listExt = nullptr, bool B_appendList = false);
// The log line of N_left variants that --snvonly or --indelonly leaves out
// (none: silent); with S_listExt it names the result file that lists them.
void noteClassExcluded(const char* S_func, uint32_t N_left, const char* S_listExt = nullptr);
// Takes the variants that a text reader flagged once its genotypes were read
// (a third allele, the variant kind) out of the dataset it hands over: their
// records, their genotype columns and their missing calls go, so that every
// report sees the variants the BED reader, which never loads them, would
// give.  Returns the number of variants taken out.
uint32_t _removeFlaggedVariants(cIO* Xp_io);

void _loadTPED(cIO* Xp_io, const char* S_path);
void _loadLGEN(cPlinkIO* Xp_io, const char* S_path);
