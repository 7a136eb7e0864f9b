// Gene definitions: the files of --set (PLINK set, paired, list and ranged
// forms) turned into the gene map (gene name -> dataset variant indices), the
// gene sets of --geneset and --gsetconsec, their summaries, and the generated
// sets of consecutive or randomly drawn variants.
//
// Gene and gene-set names are kept as data only: nothing here builds a path
// from them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analyses/analysis.h"
#include "frame/option.h"
#include "frame/stream.h"

class cVariantMap;
struct VariantRecord;
struct MafRecord;

// Gene name (byte order) -> indices into the dataset's Xa_vrt, in the order added.
typedef std::map<std::string, std::vector<uint32_t>> GeneDefMap;
// Gene-set name -> the names of its genes that the gene map holds.
typedef std::map<std::string, std::vector<std::string>> GeneSetMap;
// Gene-set name -> the number of genes the mapping file listed for it, found or not.
typedef std::map<std::string, uint32_t> GeneSetSizeMap;
// Gene name (byte order) -> why the gene was left without variants.
typedef std::map<std::string, std::string> GeneFailureMap;

class cExporter;

// Opens "gene.fail.lst", the table of the genes left without variants or
// whose tests gave no value, with its header line "GENE<TAB>REASON", and
// logs its name.  A reason may hold spaces: it is one tab-separated cell.
cExporter* createGeneFailureList();

// --- Text helpers of the definition files -----------------------------------------

// Tokens of a line, separated by blanks, tabs, carriage returns and line feeds.
std::vector<std::string> splitGeneDefTokens(const std::string& S_line);
// Token count by which the form of a line is judged: a line without any
// token counts as one (an empty token).
size_t geneDefTokenCount(const std::string& S_line);

// A position field of the ranged form: true with the value when the whole
// field is a decimal integer (a leading sign allowed); false when anything
// else follows the number or there is no number at all.  A number beyond
// 64 bits comes back clamped.
bool parseRangePosition(const std::string& S_field, int64_t& N_value);

// One kept line of a ranged file.
struct GeneRange {
	int32_t     N_chr;
	int64_t     N_start;
	int64_t     N_end;
	std::string S_gene;
};
// Pairs (variant index, range index) of every variant with a non-zero
// founder MAF that lies in a range on its chromosome (START <= position <=
// END), ordered by variant index, then range index.  Ra_founderMaf holds one
// value per variant.
std::vector<std::pair<uint32_t, uint32_t>> matchRanges(const std::vector<VariantRecord>& Xa_vrt,
                                                       const std::vector<double>& Ra_founderMaf,
                                                       const std::vector<GeneRange>& Xa_range);

// Groups of N_size consecutive genes in name order, the last one possibly
// shorter, named GENESET1, GENESET2, ...; N_size must be at least 1.
GeneSetMap consecutiveGeneSets(const GeneDefMap& Xm_gene, int32_t N_size);

// A set size drawn from a range with rand(): both ends included, low + rand()
// mod (high - low + 1); low only, low + rand() mod (high - low); high only,
// low + 1 + rand() mod (high - low); neither, low + 1 + rand() mod
// (high - low - 1); equal ends, that value.  The range must be finite and
// allow a size of at least 1 (checkSetSizeRange).
uint32_t drawSetSize(const RangeValue& X_range);
// Halts naming S_option unless X_range is finite and every size it can draw is at least 1.
void checkSetSizeRange(const RangeValue& X_range, const char* S_option);

// Settings of the generated sets, which no option of the table reaches
// (they would come from --setconsec, --setoverlap and --setrandom).
struct GeneratedSetSettings {
	enum eKind { CONSECUTIVE, RANDOM };
	eKind      N_kind    = CONSECUTIVE;
	int32_t    N_size    = 0; // consecutive: variants per set, at least 1
	int32_t    N_overlap = 0; // consecutive: variants shared by neighbouring sets, 0 <= overlap < size
	RangeValue X_sizes{};     // random: the range the set sizes are drawn from
};

// A definition file read line by line, lines of any length, through the
// input stream: gzip data is read decompressed, and a line feed, a carriage
// return with a line feed or a carriage return alone ends a line.
class cGeneDefFile {
public:
	// Opens S_path for reading; false when it cannot be opened.
	bool open(const std::string& S_path);
	// Next line without its line end; false at the end of the file.  Empty
	// lines are lines too, but skipped under --passemptyline.  A UTF-8
	// byte-order mark before the first line is skipped; a NUL byte halts
	// naming the file and the line.
	bool next(std::string& S_line);
	// Back to the first line; a file that cannot be re-read (a pipe) halts.
	void rewind();
	const std::string& path() const { return S_path; }

private:
	cStrFile    X_in;
	std::string S_path;
	bool        B_regular = false; // a regular file, which can be read again
};

class cSetManagerAnalysis : public cAnalysis {
public:
	// Reads --set, --geneset and --gsetconsec and opens every file; reads no content.
	explicit cSetManagerAnalysis(cIO* X_io);
	// Generated sets "SET1", "SET2", ... of consecutive or randomly drawn
	// variants, from the per-chromosome lists of X_map; opens no file.
	cSetManagerAnalysis(cIO* X_io, cVariantMap* X_map, const GeneratedSetSettings& X_settings);
	~cSetManagerAnalysis() override;

	// Loads every definition file in order, then builds the gene sets.
	void run() override;

	GeneDefMap&     getGeneDef() { return Xm_gene; }
	GeneSetMap&     getGeneSetDef() { return Xm_geneSet; }
	GeneSetSizeMap& getGeneSetSizes() { return Xm_geneSetSize; }
	// The genes of the definition files that no variant of the dataset
	// entered (taken out of the gene map), each with the reason.
	const GeneFailureMap& getEmptiedGenes() const { return Xm_emptied; }
	// Writes those genes to "gene.fail.lst" (nothing when there are none):
	// a run left without genes stops, and the list says why each failed.
	void exportEmptiedGenes() const;
	// Why the definitions left no gene, as the run that stops says it: the
	// genes emptied counted by their reason ("none of the [3] genes ... :
	// [2] list only variants that are not in the dataset, ...").
	std::string emptiedSummary() const;
	// Variants of a gene; an unknown name halts.
	const std::vector<uint32_t>& getSNPindicesByName(const char* S_gene);

	// "summary.gene.lst" under --genesummary, "summary.gmap.lst" under --gmapsummary.
	void summary();
	// Writes the gene map to "set.gene.lst" in the layout N_setType (1 paired,
	// 2 PLINK set, 3 list, 4 one-exon gene table); 0 stands for no --settype
	// and writes the list layout.
	void exportSet(int32_t N_setType = 0);

	// The loaders: each returns the number of lines read plus one; the
	// ranged loader returns -2 when the file is not in ranged form.
	int _initRangedGeneDef(cGeneDefFile& X_file, const std::vector<VariantRecord>& Xa_vrt);
	int _initPLINKGeneDef(cGeneDefFile& X_file, const std::vector<VariantRecord>& Xa_vrt);
	int _initPairedOrListGeneDef(cGeneDefFile& X_file, const std::vector<VariantRecord>& Xa_vrt, bool B_forceList);

private:
	void _loadFile(cGeneDefFile& X_file);
	// True when the file is list form by detection (some line without exactly two tokens).
	bool _detectListForm(cGeneDefFile& X_file);
	// Takes the genes without variants out of the gene map, keeping why
	// (B_ranged: the file gave ranges, not variant names), and notes the
	// file's names that entered no gene.
	void _eraseEmptyGenes(const std::string& S_path, bool B_ranged);
	void _noteUnmatchedNames(const std::string& S_path, bool B_ranged);
	void _buildGeneSets();
	void _loadGeneSetFile();
	// Registers a gene (adding it empty when new).
	void _registerGene(const std::string& S_gene);
	// Adds every variant named S_variant with a non-zero founder MAF to the
	// gene; returns the number of indices the gene already held.  A name
	// that no dataset variant has, or only variants of founder MAF 0, is
	// counted for the gene and the file.
	uint32_t _addVariantsByName(const std::string& S_gene, const std::string& S_variant);
	// Adds one index unless the gene holds it; false when it did.
	bool _addIndex(const std::string& S_gene, uint32_t N_idx);
	void _buildNameIndex(const std::vector<VariantRecord>& Xa_vrt);
	// The dataset's frequency records (flipping to the founders' minor allele on first use).
	void _loadFrequencies();
	void _writeGeneSummary();
	void _writeMapSummary();
	void _generateConsecutive(cVariantMap* X_map, const GeneratedSetSettings& X_settings);
	void _generateRandom(cVariantMap* X_map, const GeneratedSetSettings& X_settings);

	GeneDefMap                 Xm_gene;
	GeneSetMap                 Xm_geneSet;
	GeneSetSizeMap             Xm_geneSetSize;
	std::vector<cGeneDefFile*> Xa_file;      // one per --set entry, owned
	cGeneDefFile*              X_setFile = nullptr; // --geneset, owned
	std::vector<std::string>   Sa_path;
	// Load-time state of run(): the indices each gene holds, and the dataset
	// variants by name (in index order).
	std::unordered_map<std::string, std::unordered_set<uint32_t>> Xm_held;
	std::unordered_map<std::string, std::vector<uint32_t>>        Xm_byName;
	const MafRecord*                                              Xa_maf = nullptr;
	// Per file: the variant names each gene lists and how many of them
	// entered nothing, and the names that entered nothing, in order of first
	// listing (not in the dataset; only founder MAF 0).
	struct GeneListing {
		uint32_t N_listed = 0, N_unknown = 0, N_zeroMaf = 0;
	};
	struct NameTally {
		std::vector<std::string>        Sa_name;
		std::unordered_set<std::string> Xs_name;
		void add(const std::string& S_name) {
			if (Xs_name.insert(S_name).second) Sa_name.push_back(S_name);
		}
	};
	std::unordered_map<std::string, GeneListing> Xm_listing;
	// X_carried: the names of X_zeroMaf that samples who are no founders carry.
	NameTally                                    X_unknown, X_zeroMaf, X_carried;
	GeneFailureMap                               Xm_emptied;
	// The kind of each emptied gene's reason, counted by emptiedSummary.
	enum eEmptied { EMPTY_UNLISTED, EMPTY_ABSENT, EMPTY_NO_CARRIER, EMPTY_BOTH, EMPTY_RANGES, EMPTY_KINDS };
	std::map<std::string, eEmptied>              Xm_emptiedKind;
	static eEmptied    _emptyKind(const GeneListing& X_l, bool B_ranged);
	static std::string _emptyReason(const GeneListing& X_l, eEmptied N_kind);
};
