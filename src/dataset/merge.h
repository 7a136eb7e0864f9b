// Dataset merging: further genotype datasets, named in a merge list, are
// loaded one by one and merged into the dataset just loaded, before its
// post-load pipeline runs, so that the analyses see the union of the samples
// and of the variants.  Samples are matched by IID, variants by name; a name
// that occurs more than once in one dataset stands for its first variant
// there (with a warning), and its later variants are kept as variants of
// their own, never merged with another.
//
// Merge list: one dataset a line, up to three fields separated by tabs,
// blanks or commas: the dataset file, whose extension picks the reader, and
// its companion files:
//   bed   BIM file, FAM file
//   ped   MAP file          raw   MAP file        lgen  MAP file
//   tped  FAM file          vcf   FAM file
// A companion given on one line stays in force for the later lines until
// another line names one again.  A path that names no readable file is taken
// as the only line of the list.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class cIO;
struct VariantRecord;

// How a genotype present in both datasets is settled.
enum eMergeMode : int32_t {
	MERGE_CONSENSUS         = 1, // a missing call never replaces a call; two different calls become missing
	MERGE_FILL_MISSING      = 2, // the new call only where the current one is missing
	MERGE_OVERWRITE_CALLED  = 3, // the new call wherever it is not missing
	MERGE_KEEP              = 4, // the current call always
	MERGE_OVERWRITE         = 5, // the new call always, missing or not
};
// The name that the log gives to a mode ("Invalid merge mode" outside 1 to 5).
const char* mergeModeName(int32_t N_mode);

// What the merger takes from the options.  No option of the table requests a
// merge: the list stays empty unless start-up finds one.
struct MergeSettings {
	std::string S_list;                  // merge-list path; empty: no merge
	int32_t     N_mode  = MERGE_CONSENSUS;
	bool        B_indel = false;         // --indel: alleles are compared as whole strings
};
void                 setMergeSettings(const MergeSettings& X_set);
const MergeSettings& mergeSettings();

// The readers find a listed dataset's companion files through the options
// "bim", "fam" and "map", which belong to the driver: the merger asks it to
// assign one (a path) or to clear it (null).
typedef void (*CompanionAssigner)(const char* S_option, const char* S_path);

// Cells of the merged matrix, row by row, where two datasets gave two
// different calls in consensus mode: they stay missing for the rest of the list.
typedef std::vector<std::set<uint32_t>> ConflictCells;

// The cells of the merged matrix that some dataset of the list held, called
// or missing: a dataset holds the cells of its samples at its variants.  A
// missing cell that no dataset held is open to the next dataset in every
// mode; "do not overwrite" keeps a held one, missing or not.
class cHeldCells {
public:
	// Every cell of the first N_row rows and N_col columns (the first dataset).
	void addAll(uint32_t N_row, uint32_t N_col);
	// A dataset that held the merged rows Na_row at the merged columns Na_col.
	void add(const std::vector<uint32_t>& Na_row, const std::vector<uint32_t>& Na_col);
	bool held(uint32_t N_row, uint32_t N_col) const;
	bool empty() const { return Xa_extent.empty(); }

private:
	struct Extent {
		std::vector<uint8_t> Ba_row, Ba_col;
	};
	std::vector<Extent> Xa_extent;
};

// What the merger keeps from one dataset of the list to the next.
struct MergeLedger {
	ConflictCells Xa_conflict;
	cHeldCells    X_held;
	// Rows of the error list "variant.err.lst" over the whole list so far.
	std::vector<std::vector<std::string>> Sa_errorRow;
};

// Verdict of the allele comparison of a variant present in both datasets.
enum eAlleleMatch : int8_t { ALLELES_INCOMPATIBLE = 0, ALLELES_SAME = 1, ALLELES_FLIPPED = 2 };
// Compares the alleles of X_new with those of X_cur (characters, or under
// B_indel whole strings; an absent allele matches anything).
eAlleleMatch matchAlleles(const VariantRecord& X_cur, const VariantRecord& X_new, bool B_indel);
// The TYPE column of the error list for an incompatible pair.
const char* incompatibilityType(const VariantRecord& X_cur, const VariantRecord& X_new, bool B_indel);
// The genotype of a cell present in both datasets under N_mode (1 to 5);
// B_held tells whether a dataset held the cell before (a missing current
// call then is a missing call, not an empty cell); Bp_conflict is the cell's
// consensus flag, set here on a true conflict.
int8_t mergeCall(int32_t N_mode, int8_t N_cur, int8_t N_new, bool B_held, bool* Bp_conflict);

class cMergeIO {
public:
	// Merges every dataset of the list at S_list into X_io, in list order;
	// every failure halts.  Afterwards the options "bim", "fam" and "map"
	// hold again what they held before.
	cMergeIO(cIO* X_io, const char* S_list, const MergeSettings& X_set, CompanionAssigner F_assign);

	// Merges X_new, read from S_source (named in messages), into X_cur.
	// X_new is left without its genotype rows and is to be deleted by the
	// caller.  A variant of X_new on another chromosome than the same name in
	// X_cur halts; one at another position is listed in the error list.
	static void merge(cIO* X_cur, cIO* X_new, MergeLedger& X_ledger, const MergeSettings& X_set,
	                  const std::string& S_source = "the merged dataset");
	// Brings the sample records of X_new into X_cur: a new sample enters the
	// registry with its pedigree links resolved in X_cur, the sample list at
	// its row Na_row[k] (k its place in X_new's sample list), and its family.
	static void mergeSampleRecords(cIO* X_cur, cIO* X_new, const std::vector<uint32_t>& Na_row);

private:
	struct ListLine {
		std::string S_text;
		int64_t     N_line;
	};
	void _readList(const char* S_list);
	void _mergeLine(const ListLine& X_line, MergeLedger& X_ledger, const MergeSettings& X_set,
	                CompanionAssigner F_assign);

	cIO*                  X_io;
	std::string           S_list;
	std::vector<ListLine> Xa_line;
};
