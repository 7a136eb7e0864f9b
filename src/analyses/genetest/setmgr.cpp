// Gene definitions and gene sets.
#include "analyses/genetest/setmgr.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "dataset/variantmap.h"
#include "frame/exporter.h"
#include "frame/option.h"
#include "utils/lists.h"
#include "utils/chromosome.h"

namespace {

// Entries under this gene name are passed over by all three loaders, so it never becomes a gene.
// The comparison is exact, so a name in another case is an ordinary gene.
const char* const S_INTERGENIC = "intergenic";

// The carriage return counts as a separator, so a file with CRLF line ends does not leave one
// stuck to the last name of a line.
bool _isSeparator(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// The messages of the definition files carry a line but no file name: the
// log names the file first.
template <typename... A>
[[noreturn]] void _haltInFile(const char* S_func, const cGeneDefFile& X_file, int N_line, int N_code,
                              const A&... X_args) {
	// This has to be logged before halt(), which does not return.
	logPrint(1, S_func, "Invalid gene definition at line [%d] of [%s]\n", N_line, X_file.path().c_str());
	halt(S_func, N_code, X_args...);
}

void _progress(int N_line) {
	if (N_line % 1000 == 0) logPrint(0, "run", "%d entries loaded ... \r", N_line);
}

const char* _prefix() { return outputSettings().S_prefix.c_str(); }

// Per chromosome code, the indices of the variants that can enter a gene,
// ordered by position (then index).
std::map<int32_t, std::vector<uint32_t>> _variantsByChromosome(const std::vector<VariantRecord>& Xa_vrt,
                                                              const std::vector<double>& Ra_founderMaf) {
	// The second argument works as a filter as well as a frequency: a variant whose value is
	// exactly 0.0 is dropped. _initRangedGeneDef relies on this when it passes a 0/1 mask instead
	// of frequencies.
	std::map<int32_t, std::vector<uint32_t>> Xm_chr;
	for (uint32_t v = 0; v < (uint32_t)Xa_vrt.size(); v++)
		if (Xa_vrt[v].N_chr >= 1 && Ra_founderMaf[v] != 0.0) Xm_chr[Xa_vrt[v].N_chr].push_back(v);
	// The indices were pushed in ascending order, so the stable sort leaves variants at the same
	// position in index order. matchRanges needs the ordering by position for its binary search.
	for (auto& X_pair : Xm_chr)
		std::stable_sort(X_pair.second.begin(), X_pair.second.end(),
		                 [&](uint32_t a, uint32_t b) { return Xa_vrt[a].N_pos < Xa_vrt[b].N_pos; });
	return Xm_chr;
}

} // namespace

// --- Text helpers ---------------------------------------------------------------------

std::vector<std::string> splitGeneDefTokens(const std::string& S_line) {
	// A run of separators counts as one, and those at either end of the line give no empty token:
	// "G1\t\trs1 " splits into "G1" and "rs1".
	std::vector<std::string> Sa_tok;
	size_t                   N_at = 0, N_len = S_line.size();
	while (N_at < N_len) {
		while (N_at < N_len && _isSeparator(S_line[N_at])) N_at++;
		size_t N_start = N_at;
		while (N_at < N_len && !_isSeparator(S_line[N_at])) N_at++;
		// After trailing separators the second scan finds nothing and N_at still equals N_start;
		// without this test an empty name would be added.
		if (N_at > N_start) Sa_tok.push_back(S_line.substr(N_start, N_at - N_start));
	}
	return Sa_tok;
}

// A blank line counts as one token here, not zero. As 1 differs from 2, _detectListForm takes a
// blank line as a sign of the list form.
size_t geneDefTokenCount(const std::string& S_line) {
	size_t N_tok = splitGeneDefTokens(S_line).size();
	return N_tok ? N_tok : 1;
}

// Accepts a field only if the whole of it is a decimal number, and leaves N_value untouched
// otherwise. A sign is allowed, so "-5" parses and is left to the caller's range checks.
bool parseRangePosition(const std::string& S_field, int64_t& N_value) {
	const char* S_text = S_field.c_str();
	char*       S_end  = nullptr;
	errno              = 0;
	long long N_val    = strtoll(S_text, &S_end, 10);
	// The three tests refuse a field without digits, one with text after the number such as "12a",
	// and one with a NUL byte inside, where strtoll would stop as if the field ended.
	if (S_end == S_text || *S_end != '\0' || S_field.size() != strlen(S_text)) return false;
	N_value = (int64_t)N_val; // beyond 64 bits: the clamped value, which the range checks refuse
	return true;
}

// Returns (variant index, range index) pairs. Both ends of a range belong to it: 100~200 takes
// positions 100 and 200. A variant lying in several ranges gives one pair per range, so a caller
// that wants it once per gene must drop the repeats.
std::vector<std::pair<uint32_t, uint32_t>> matchRanges(const std::vector<VariantRecord>& Xa_vrt,
                                                       const std::vector<double>& Ra_founderMaf,
                                                       const std::vector<GeneRange>& Xa_range) {
	// One binary search per range instead of comparing every variant with
	// every range; the pairs are then put in the order of that comparison.
	std::map<int32_t, std::vector<uint32_t>>   Xm_chr = _variantsByChromosome(Xa_vrt, Ra_founderMaf);
	std::vector<std::pair<uint32_t, uint32_t>> Xa_pair;
	for (uint32_t r = 0; r < (uint32_t)Xa_range.size(); r++) {
		const GeneRange& X_r  = Xa_range[r];
		auto             X_it = Xm_chr.find(X_r.N_chr);
		if (X_it == Xm_chr.end()) continue;
		const std::vector<uint32_t>& Na_idx = X_it->second;
		// Finds the first variant at or after the start; the loop below walks on until a position
		// passes the end. With positions 50, 100, 150, 250 and the range 100~200 it starts at 100
		// and stops at 250. Both sides are compared as 64-bit values because the range bounds are.
		auto X_from = std::lower_bound(Na_idx.begin(), Na_idx.end(), X_r.N_start,
		                               [&](uint32_t v, int64_t N_pos) { return (int64_t)Xa_vrt[v].N_pos < N_pos; });
		for (; X_from != Na_idx.end() && (int64_t)Xa_vrt[*X_from].N_pos <= X_r.N_end; ++X_from)
			Xa_pair.emplace_back(*X_from, r);
	}
	// Sorting by variant index first makes a gene receive its variants in dataset order, whatever
	// the order of its ranges in the file.
	std::sort(Xa_pair.begin(), Xa_pair.end());
	return Xa_pair;
}

// Cuts the genes into sets of N_size in the iteration order of the map, not in file order. The
// last set takes what is left: five genes with N_size 2 give GENESET1 and GENESET2 of two genes
// and GENESET3 of one.
GeneSetMap consecutiveGeneSets(const GeneDefMap& Xm_gene, int32_t N_size) {
	if (N_size < 1) halt("consecutiveGeneSets", INVL_OPTVAL_GENERAL_INT, N_size, "--gsetconsec");
	GeneSetMap  Xm_set;
	int32_t     N_set = 0, N_inSet = 0;
	std::string S_name;
	for (const auto& X_gene : Xm_gene) {
		if (N_inSet == 0) S_name = "GENESET" + std::to_string(++N_set);
		Xm_set[S_name].push_back(X_gene.first);
		// Going back to 0 makes the next gene open a new set. The name is made only then, so no
		// set is created without a gene.
		if (++N_inSet == N_size) N_inSet = 0;
	}
	return Xm_set;
}

// Must pass before drawSetSize is used. An open bound moves inwards by one: (1,5] draws 2 to 5,
// while (3,4) would need a smallest size of 4 and a largest of 3 and is refused. Without that
// refusal drawSetSize would take a remainder by 0.
void checkSetSizeRange(const RangeValue& X_r, const char* S_option) {
	bool B_ok = std::isfinite(X_r.R_low) && std::isfinite(X_r.R_high);
	// Equal bounds mean one fixed size, whether or not they are marked as included, which is also
	// how drawSetSize treats them.
	if (B_ok && X_r.R_low == X_r.R_high)
		B_ok = X_r.R_low >= 1;
	else if (B_ok) {
		double R_min = X_r.B_lowIncl ? X_r.R_low : X_r.R_low + 1;
		double R_max = X_r.B_highIncl ? X_r.R_high : X_r.R_high - 1;
		B_ok         = R_min >= 1 && R_max >= R_min && R_max <= (double)INT32_MAX;
	}
	if (!B_ok) haltMsg("checkSetSizeRange", "Range of [%s] must draw set sizes of at least 1 from finite bounds", S_option);
}

// Equal bounds return before rand() is called, so a fixed size uses up no random number and leaves
// the random sequence to the choice of variants.
uint32_t drawSetSize(const RangeValue& X_r) {
	long N_low = (long)X_r.R_low, N_high = (long)X_r.R_high;
	if (N_low == N_high) return (uint32_t)N_low;
	long N_rand = (long)rand();
	// With bounds 2 and 5 the four cases give: both included, 2 + rand % 4, so 2 to 5; only the
	// lower, 2 + rand % 3, so 2 to 4; only the upper, 3 + rand % 3, so 3 to 5; neither, 3 + rand %
	// 2, so 3 to 4.
	if (X_r.B_lowIncl && X_r.B_highIncl) return (uint32_t)(N_low + N_rand % (N_high - N_low + 1));
	if (X_r.B_lowIncl) return (uint32_t)(N_low + N_rand % (N_high - N_low));
	if (X_r.B_highIncl) return (uint32_t)(N_low + 1 + N_rand % (N_high - N_low));
	return (uint32_t)(N_low + 1 + N_rand % (N_high - N_low - 1));
}

// --- Definition file ---------------------------------------------------------------------

bool cGeneDefFile::open(const std::string& S_newPath) {
	S_path = S_newPath;
	struct stat X_st;
	// A folder has no lines, and "." would be taken for standard input: both are refused here.
	if (stat(S_path.c_str(), &X_st) == 0 && S_ISDIR(X_st.st_mode)) return false;
	// Remembered for rewind(): a pipe can be opened and read once, but not read again.
	B_regular = stat(S_path.c_str(), &X_st) == 0 && S_ISREG(X_st.st_mode);
	return !X_in.open(S_path.c_str(), "Gene definition", true);
}

bool cGeneDefFile::next(std::string& S_line) {
	// An empty line is a line of the file (in list form a gene without name
	// or variant), but under --passemptyline it is passed over.
	do
		if (!X_in.nextLine(S_line)) return false;
	while (S_line.empty() && streamSettings().B_passEmptyLine);
	// An editor's byte-order mark would become part of the first gene or variant name.
	if (X_in.lineNumber() == 1 && !S_line.compare(0, 3, "\xEF\xBB\xBF")) S_line.erase(0, 3);
	// Text after a NUL byte cannot be told from garbage: the file is no text file.
	if (S_line.find('\0') != std::string::npos)
		halt("cGeneDefFile", INVL_FILE_INVALID_DESC, "Gene definition", S_path.c_str(), "byte", "NUL",
		     (int)X_in.lineNumber());
	return true;
}

// _loadFile rewinds each gene definition file after a look at its first line, so those files must
// be regular ones. The gene-set mapping file is read in a single pass and does not need this.
void cGeneDefFile::rewind() {
	if (!B_regular)
		haltMsg("cGeneDefFile", "Gene definition file [%s] cannot be read a second time (it is no regular file)",
		        S_path.c_str());
	X_in.rewind();
}

// --- Construction ---------------------------------------------------------------------------

cSetManagerAnalysis::cSetManagerAnalysis(cIO* X_io) : cAnalysis(X_io) {
	// The files are opened here but not read before run(), so a path that cannot be opened halts
	// before any gene is loaded.
	const char* S_func = "cSetManagerAnalysis";
	// _buildGeneSets takes --gsetconsec first and would pass over the mapping file without a word,
	// so the pair is refused here.
	if (OPT.isAssigned("gsetconsec") && OPT.isAssigned("geneset"))
		halt(S_func, CANT_EXCL_OPT, "--gsetconsec", "--geneset");
	if (!OPT.isAssigned("set")) {
		// Gene sets are made of the genes of --set: without them a mapping file has nothing to map.
		if (OPT.isAssigned("geneset"))
			haltMsg(S_func, "[--geneset] option needs the gene definitions of [--set], which is not assigned");
		halt(S_func, NULL_ESSENTIALOPT, "set");
	}
	int    N_path  = 0;
	char** Sa_list = loadStringValues(OPT.S_set, N_path);
	for (int i = 0; i < N_path; i++) Sa_path.push_back(Sa_list[i]);
	freeStringValues(Sa_list, N_path);
	for (size_t i = 0; i < Sa_path.size(); i++) {
		std::unique_ptr<cGeneDefFile> X_file(new cGeneDefFile);
		if (!X_file->open(Sa_path[i])) halt(S_func, FAIL_OPEN_GSFILE_IDX, (int)i, Sa_path[i]);
		// From here on the list owns the reader and the destructor deletes it; until then the
		// unique_ptr does.
		Xa_file.push_back(X_file.release());
	}
	if (OPT.isAssigned("geneset")) {
		X_setFile = new cGeneDefFile;
		if (!X_setFile->open(OPT.S_geneset)) halt(S_func, FAIL_OPEN_FILEWITHDESC, "Gene-set definition", OPT.S_geneset);
	}
}

cSetManagerAnalysis::cSetManagerAnalysis(cIO* X_io, cVariantMap* X_map, const GeneratedSetSettings& X_settings)
	: cAnalysis(X_io) {
	// Fills Xm_gene straight from the variant map without a definition file, so the sets are
	// complete when the constructor returns and run() is not needed to make them.
	if (X_settings.N_kind == GeneratedSetSettings::CONSECUTIVE)
		_generateConsecutive(X_map, X_settings);
	else
		_generateRandom(X_map, X_settings);
}

cSetManagerAnalysis::~cSetManagerAnalysis() {
	for (cGeneDefFile* X_file : Xa_file) delete X_file;
	delete X_setFile;
}

// Slides a window of N_size variants along each chromosome's list. With size 5 and overlap 2 the
// step is 3, so ten variants give windows starting at 0, 3, 6 and 9, holding 5, 5, 4 and 1
// variants. The windows at the end are cut short, not dropped.
void cSetManagerAnalysis::_generateConsecutive(cVariantMap* X_map, const GeneratedSetSettings& X_settings) {
	int32_t N_size = X_settings.N_size, N_overlap = X_settings.N_overlap;
	if (N_size < 1) halt("cSetManagerAnalysis", INVL_OPTVAL_GENERAL_INT, N_size, "--setconsec");
	// A step of 0 or less would never leave the first set.
	if (N_overlap < 0 || N_overlap >= N_size) halt("cSetManagerAnalysis", INVL_OPTVAL_GENERAL_INT, N_overlap, "--setoverlap");
	const uint32_t* Na_count = nullptr;
	uint32_t**      Na_list  = X_map->getVariantIndexLists(&Na_count);
	uint32_t        N_step = (uint32_t)(N_size - N_overlap), N_set = 0;
	// Slot 0 is included, unlike in the ranged form, which takes chromosome codes from 1 on. The
	// second limit keeps the index inside the map's slots.
	for (int32_t c = 0; c <= OPT.N_maxChr && c < cVariantMap::N_SLOTS; c++) {
		// A chromosome with fewer variants than one full set yields no set at all, although a
		// longer one may end in shorter sets.
		if (Na_count[c] < (uint32_t)N_size) continue;
		for (uint32_t s = 0; s < Na_count[c]; s += N_step) {
			// The number runs on across chromosomes, so no two sets share a name and the entry is
			// always a new one.
			std::vector<uint32_t>& Na_set = Xm_gene["SET" + std::to_string(++N_set)];
			for (uint32_t k = s; k < Na_count[c] && k < s + (uint32_t)N_size; k++) Na_set.push_back(Na_list[c][k]);
		}
	}
	LOGNOTE("cSetManagerAnalysis", "[%d] sets generated by %s option\n", (int)N_set, "--setconsec");
}

// Draws without replacement within a chromosome, so each listed variant lands in exactly one set
// and no set spans two chromosomes. The last set takes what remains: seven variants with drawn
// sizes 3, 3 and 2 give sets of 3, 3 and 1.
void cSetManagerAnalysis::_generateRandom(cVariantMap* X_map, const GeneratedSetSettings& X_settings) {
	checkSetSizeRange(X_settings.X_sizes, "--setrandom");
	const uint32_t* Na_count = nullptr;
	uint32_t**      Na_list  = X_map->getVariantIndexLists(&Na_count);
	uint32_t        N_set    = 0;
	for (int32_t c = 0; c <= OPT.N_maxChr && c < cVariantMap::N_SLOTS; c++) {
		// The pool holds places in the chromosome's list, not variant indices; Na_list turns a
		// drawn place into the index.
		std::vector<uint32_t> Na_pool(Na_count[c]);
		for (uint32_t k = 0; k < Na_count[c]; k++) Na_pool[k] = k;
		while (!Na_pool.empty()) {
			// The size check at the top is what ends this loop: a size of 0 would take nothing
			// from the pool and leave it filled forever.
			uint32_t               N_take = drawSetSize(X_settings.X_sizes);
			std::vector<uint32_t>& Na_set = Xm_gene["SET" + std::to_string(++N_set)];
			for (uint32_t k = 0; k < N_take && !Na_pool.empty(); k++) {
				// The sets depend on the order of the rand() calls, a size first and then one call
				// per variant, and on erase() keeping the rest of the pool in order. Swapping the
				// drawn entry with the last one would be faster but would give other sets for the
				// same seed.
				size_t N_at = (size_t)rand() % Na_pool.size();
				Na_set.push_back(Na_list[c][Na_pool[N_at]]);
				Na_pool.erase(Na_pool.begin() + (long)N_at);
			}
		}
	}
	LOGNOTE("cSetManagerAnalysis", "[%d] sets generated by %s option\n", (int)N_set, "--setrandom");
}

// --- Loading -------------------------------------------------------------------------------------

void cSetManagerAnalysis::_loadFrequencies() {
	// The loaders may be called on their own: each makes sure the frequencies are there.
	if (!Xa_maf) Xa_maf = X_io->getMAF();
}

void cSetManagerAnalysis::run() {
	_loadFrequencies();
	// The files add to one shared Xm_gene, so a gene may get variants from several of them.
	// Xm_held has to live across all files to keep a variant from entering such a gene twice.
	for (cGeneDefFile* X_file : Xa_file) _loadFile(*X_file);
	// The load-time indices are not needed once the files are read.
	Xm_held.clear();
	Xm_byName.clear();
	// Comes last because the sets are built from the genes that are left once those without
	// variants have been erased.
	_buildGeneSets();
}

// Chooses the loader by the number of tokens on the first line: 1 is PLINK form, 2 is paired or
// list form, 4 is tried as ranged form first, and any other number can only be a list. The listing
// counts and name tallies gathered by the loader are used up and reset at the end, before the next
// file.
void cSetManagerAnalysis::_loadFile(cGeneDefFile& X_file) {
	const char* S_func = "run";
	std::string S_first;
	if (!X_file.next(S_first)) {
		logPrint(1, S_func, "Gene definition file [%s] has no line\n", X_file.path().c_str());
		halt(S_func, NULL_GENESET_CONTENTS);
	}
	size_t N_tok = splitGeneDefTokens(S_first).size();
	// A first line without a token tells no form: guessing one misreads the file.
	if (N_tok == 0) _haltInFile(S_func, X_file, 1, SYST_INVL_GSTYPE, X_file.path(), 0);
	X_file.rewind();
	const std::vector<VariantRecord>& Xa_vrt = X_io->Xa_vrt;
	int                               N_lines = 0;
	bool                              B_ranged = false;
	if (N_tok == 1) {
		logPrint(1, S_func, "Given gene definition is PLINK form\n");
		N_lines = _initPLINKGeneDef(X_file, Xa_vrt);
	} else if (N_tok == 2) {
		logPrint(1, S_func, "Given gene definition is paired form or list form\n");
		N_lines = _initPairedOrListGeneDef(X_file, Xa_vrt, false);
	} else if (N_tok != 4) {
		logPrint(1, S_func, "Given gene definition is list form\n");
		N_lines = _initPairedOrListGeneDef(X_file, Xa_vrt, true);
	} else if ((N_lines = _initRangedGeneDef(X_file, Xa_vrt)) != -2) {
		logPrint(1, S_func, "Given gene definition is ranged form\n");
		B_ranged = true;
	} else {
		// The ranged loader returns -2 only before it has registered a gene, so nothing needs
		// undoing; but it has consumed the first line, which must be read again. "G1 rs1 rs2 rs3"
		// takes this way and ends up as a list of three variants.
		X_file.rewind();
		logPrint(1, S_func, "Given gene definition is paired form or list form\n");
		N_lines = _initPairedOrListGeneDef(X_file, Xa_vrt, false);
	}
	logPrint(1, S_func, "%d lines retrieved from gene definition file [%s]\n", N_lines, X_file.path().c_str());
	_noteUnmatchedNames(X_file.path(), B_ranged);
	// After this each gene still in Xm_gene has at least one variant. It must run per file,
	// because the reasons it records come from this file's listing counts and form.
	_eraseEmptyGenes(X_file.path(), B_ranged);
}

// Maps a name to all variants that carry it, since names need not be unique. A variant without a
// name is filed under the empty one.
void cSetManagerAnalysis::_buildNameIndex(const std::vector<VariantRecord>& Xa_vrt) {
	_loadFrequencies();
	// The index is built for the first file that needs it and shared by the later ones until run()
	// clears it.
	if (!Xm_byName.empty()) return;
	for (uint32_t v = 0; v < (uint32_t)Xa_vrt.size(); v++)
		Xm_byName[Xa_vrt[v].S_name ? Xa_vrt[v].S_name : ""].push_back(v);
}

// Makes the gene known even if no variant follows, so that _eraseEmptyGenes can report it. A gene
// already filled by an earlier file keeps its variants, as emplace does not replace an entry.
void cSetManagerAnalysis::_registerGene(const std::string& S_gene) {
	Xm_gene.emplace(S_gene, std::vector<uint32_t>());
	Xm_held[S_gene];
	Xm_listing[S_gene];
	// A gene that an earlier file left empty is judged again by this one.
	Xm_emptied.erase(S_gene);
	Xm_emptiedKind.erase(S_gene);
}

// Xm_held answers whether the gene has the variant, and the vector keeps the order of entry that
// the exports show. The two must change together; false means the variant was there already.
bool cSetManagerAnalysis::_addIndex(const std::string& S_gene, uint32_t N_idx) {
	if (!Xm_held[S_gene].insert(N_idx).second) return false;
	Xm_gene[S_gene].push_back(N_idx);
	return true;
}

// Returns how many variants of this name the gene held already. If a name stands for two variants
// and one of them is in the gene, the other is added and the result is 1.
uint32_t cSetManagerAnalysis::_addVariantsByName(const std::string& S_gene, const std::string& S_variant) {
	GeneListing& X_listing = Xm_listing[S_gene];
	// Each mention counts, repeats included, and an unmatched mention raises exactly one of the
	// two counters below. For a gene left empty N_unknown and N_zeroMaf therefore add up to
	// N_listed, which _emptyKind builds on.
	X_listing.N_listed++;
	auto X_it = Xm_byName.find(S_variant);
	if (X_it == Xm_byName.end()) {
		X_listing.N_unknown++;
		X_unknown.add(S_variant);
		return 0;
	}
	uint32_t N_dup     = 0;
	bool     B_entered = false, B_carried = false;
	for (uint32_t v : X_it->second) {
		// Noted before the frequency test, because it matters just for variants that the test
		// turns away: some sample carries them although the founder frequency is 0.
		B_carried |= Xa_maf[v].N_mac > 0;
		if (Xa_maf[v].R_founderMaf == 0.0) continue;
		B_entered = true;
		if (_addIndex(S_gene, v)) continue;
		if (OPT.B_verbose)
			logPrint(0, "run", "[%s:%s] duplicated, will be ignored\n", S_gene.c_str(), S_variant.c_str());
		N_dup++;
	}
	// A name counts as having frequency 0 only if none of its variants passed. A duplicate has
	// passed, so it does not count here.
	if (!B_entered) {
		X_listing.N_zeroMaf++;
		X_zeroMaf.add(S_variant);
		if (B_carried) X_carried.add(S_variant);
	}
	return N_dup;
}

// Why a gene of a file got no variant, as a kind.
cSetManagerAnalysis::eEmptied cSetManagerAnalysis::_emptyKind(const GeneListing& X_l, bool B_ranged) {
	// The order matters. The ranged loader fills no listing counts, so its genes would look
	// unlisted; and with nothing listed the next comparison would be 0 == 0 and report absent
	// variants. Of three listed names, three unknown give EMPTY_ABSENT, while two unknown and one
	// of frequency 0 give EMPTY_BOTH.
	if (B_ranged) return EMPTY_RANGES;
	if (!X_l.N_listed) return EMPTY_UNLISTED;
	if (X_l.N_unknown == X_l.N_listed) return EMPTY_ABSENT;
	if (X_l.N_zeroMaf == X_l.N_listed) return EMPTY_NO_CARRIER;
	return EMPTY_BOTH;
}

// Why a gene of a file got no variant, in words.
std::string cSetManagerAnalysis::_emptyReason(const GeneListing& X_l, eEmptied N_kind) {
	switch (N_kind) {
	case EMPTY_RANGES: return "no variant of the dataset with a founder allele frequency above 0 lies in its ranges";
	case EMPTY_UNLISTED: return "no variant is listed";
	case EMPTY_ABSENT: return strFormat("none of its [%u] listed variants is in the dataset", X_l.N_listed);
	case EMPTY_NO_CARRIER:
		return strFormat("its [%u] listed variants have a founder allele frequency of 0", X_l.N_listed);
	default:
		return strFormat("of its [%u] listed variants, [%u] are not in the dataset and [%u] have a founder allele "
		                 "frequency of 0",
		                 X_l.N_listed, X_l.N_unknown, X_l.N_zeroMaf);
	}
}

// A mistyped name, or a list made for another build, would otherwise shrink
// genes without a trace; so would the variants that no founder carries,
// which a study whose founders were not genotyped holds in their
// descendants.
void cSetManagerAnalysis::_noteUnmatchedNames(const std::string& S_path, bool B_ranged) {
	if (!X_unknown.Sa_name.empty())
		LOGNOTE("run", "[%d] variant names listed in gene definition file [%s] are not in the dataset: %s\n",
		        (int)X_unknown.Sa_name.size(), S_path.c_str(), firstNames(X_unknown.Sa_name).c_str());
	if (!X_zeroMaf.Sa_name.empty()) {
		std::string S_carried;
		// Each name in X_carried was also added to X_zeroMaf, which is why the text can say "of
		// them".
		if (!X_carried.Sa_name.empty())
			S_carried = strFormat(
				"; [%d] of them are carried by samples that are no founders (where the founders were not genotyped, "
				"their descendants alone carry a variant): --freq all takes the allele frequencies over all samples, "
				"and they enter their genes",
				(int)X_carried.Sa_name.size());
		LOGNOTE("run", "[%d] %s gene definition file [%s] have a founder allele frequency of 0 and enter no gene: %s%s\n",
		        (int)X_zeroMaf.Sa_name.size(),
		        B_ranged ? "variants of the dataset that lie in the ranges of" : "variant names listed in", S_path.c_str(),
		        firstNames(X_zeroMaf.Sa_name).c_str(), S_carried.c_str());
	}
	// The tallies start afresh so that the note for the next file covers that file alone.
	X_unknown = NameTally();
	X_zeroMaf = NameTally();
	X_carried = NameTally();
}

void cSetManagerAnalysis::_eraseEmptyGenes(const std::string& S_path, bool B_ranged) {
	std::vector<std::string> Sa_erased;
	int                      N_erased = 0;
	// The loop header has no increment: erase() returns the next entry, and stepping on after it
	// would skip a gene.
	for (auto X_it = Xm_gene.begin(); X_it != Xm_gene.end();) {
		if (!X_it->second.empty()) {
			++X_it;
			continue;
		}
		if (OPT.B_verbose) logPrint(0, "run", "[%10s] erased ... \r", X_it->first.c_str());
		// A blank line of the list form makes a gene without a name: no gene to report.
		if (!X_it->first.empty()) {
			const GeneListing& X_l = Xm_listing[X_it->first];
			const eEmptied     N_kind = _emptyKind(X_l, B_ranged);
			Xm_emptied[X_it->first]     = _emptyReason(X_l, N_kind);
			Xm_emptiedKind[X_it->first] = N_kind;
			Sa_erased.push_back(X_it->first);
		}
		// The key is a reference into the Xm_gene entry, so all uses of it must come before that
		// entry is erased on the next line.
		Xm_held.erase(X_it->first);
		X_it = Xm_gene.erase(X_it);
		N_erased++;
	}
	// The updates above show on a terminal only; this line ends them everywhere.
	if (OPT.B_verbose && N_erased) logPrint(0, "run", "[%d] genes without variants erased\n", N_erased);
	// The counts belong to one file; if kept, they would mix into the reasons given for a gene
	// that a later file lists again.
	Xm_listing.clear();
	if (!Sa_erased.empty())
		LOGNOTE("run", "[%d] genes of gene definition file [%s] are left without variants and are not tested: %s\n",
		        (int)Sa_erased.size(), S_path.c_str(), firstNames(Sa_erased).c_str());
}

// Reads blocks of a set name, one variant per line and a closing END, using the first token of a
// line and ignoring the rest. A set is registered at its first variant line, so a name followed
// directly by END leaves no gene and is not reported as empty.
int cSetManagerAnalysis::_initPLINKGeneDef(cGeneDefFile& X_file, const std::vector<VariantRecord>& Xa_vrt) {
	const char* S_func = "_initPLINKGeneDef";
	_buildNameIndex(Xa_vrt);
	std::unordered_set<std::string> Xs_seen;
	std::string                     S_set, S_lastVariantSet, S_line;
	bool                            B_inSet   = false;
	uint32_t                        N_ignored = 0;
	int                             N_line    = 1;
	for (; X_file.next(S_line); N_line++) {
		_progress(N_line);
		std::vector<std::string> Sa_tok = splitGeneDefTokens(S_line);
		if (Sa_tok.empty()) continue;
		const std::string& S_first = Sa_tok[0];
		if (!B_inSet) {
			// END closes a set and cannot name one, so outside a set it means that a block was
			// closed twice or never opened.
			if (S_first == "END") _haltInFile(S_func, X_file, N_line, INVL_GSFMT_DBLEND, N_line);
			S_set   = S_first;
			B_inSet = true;
		} else if (S_first == "END") {
			B_inSet = false;
		} else if (S_set != S_INTERGENIC) {
			// A set may continue only right after its own variant lines.
			if (Xs_seen.insert(S_set).second)
				_registerGene(S_set);
			else if (S_lastVariantSet != S_set)
				_haltInFile(S_func, X_file, N_line, DUPL_GSID, S_set, N_line);
			// Two blocks of G1 in a row are joined, but G1, G2, G1 halts at the first variant line
			// of the third block. Blocks that are empty or intergenic do not change this value and
			// so do not break the sequence.
			S_lastVariantSet = S_set;
			N_ignored += _addVariantsByName(S_set, S_first);
		}
	}
	logPrint(1, "run", "%d entries have ignored in this gene-set\n", (int)N_ignored);
	return N_line;
}

// One line with a token count other than 2 settles on the list form; a file is paired only if all
// its lines have two tokens. The reading stops at the first such line, and the rewind gives the
// loader the file from its start.
bool cSetManagerAnalysis::_detectListForm(cGeneDefFile& X_file) {
	std::string S_line;
	bool        B_list = false;
	while (!B_list && X_file.next(S_line)) B_list = geneDefTokenCount(S_line) != 2;
	X_file.rewind();
	logPrint(1, "run", B_list ? "Given gene-set is identified as list form\n" : "Given gene-set is identified as paired form\n");
	return B_list;
}

int cSetManagerAnalysis::_initPairedOrListGeneDef(cGeneDefFile& X_file, const std::vector<VariantRecord>& Xa_vrt,
                                                  bool B_forceList) {
	const char* S_func = "_initPairedOrListGeneDef";
	// With the form forced the file is not scanned beforehand, as the || skips the call.
	bool        B_list = B_forceList || _detectListForm(X_file);
	_buildNameIndex(Xa_vrt);
	std::unordered_set<std::string> Xs_seen;
	std::string                     S_lastGene, S_line;
	uint32_t                        N_ignored = 0;
	int                             N_line    = 1;
	for (; X_file.next(S_line); N_line++) {
		_progress(N_line);
		std::vector<std::string> Sa_tok = splitGeneDefTokens(S_line);
		// A blank line is a gene with an empty name and no variant.
		const std::string S_gene = Sa_tok.empty() ? std::string() : Sa_tok[0];
		// Skipped before the duplicate check, so intergenic lines may be repeated and need not
		// stand together.
		if (S_gene == S_INTERGENIC) continue;
		if (B_list) {
			// In list form a gene has a single line per file. Blank lines share the empty name, so
			// a second one counts as a repeat too. Xs_seen is local, so another file may list the
			// gene again and extend it.
			if (!Xs_seen.insert(S_gene).second) _haltInFile(S_func, X_file, N_line, DUPL_GSID, S_gene, N_line);
			_registerGene(S_gene);
			for (size_t k = 1; k < Sa_tok.size(); k++) N_ignored += _addVariantsByName(S_gene, Sa_tok[k]);
			continue;
		}
		// Paired: the pairs of one gene stand on consecutive lines.
		if (Xs_seen.insert(S_gene).second)
			_registerGene(S_gene);
		else if (S_lastGene != S_gene)
			_haltInFile(S_func, X_file, N_line, DUPL_GSID, S_gene, N_line);
		// Lets G1, G1, G2 pass but makes G1, G2, G1 halt at the third line.
		S_lastGene = S_gene;
		if (Sa_tok.size() > 1) N_ignored += _addVariantsByName(S_gene, Sa_tok[1]);
	}
	logPrint(1, "run", "%d entries have ignored in this gene-set\n", (int)N_ignored);
	return N_line;
}

// A line reads chromosome, start, end, gene; further tokens are ignored. The ranges are first
// collected from the whole file and then matched in one go, so that the variants are sorted by
// chromosome once and not per line. Returns -2 if the first line with tokens is no range.
int cSetManagerAnalysis::_initRangedGeneDef(cGeneDefFile& X_file, const std::vector<VariantRecord>& Xa_vrt) {
	const char*            S_func = "_initRangedGeneDef";
	std::vector<GeneRange> Xa_range;
	std::string            S_line;
	uint32_t               N_skipped = 0;
	int                    N_line    = 1;
	bool                   B_decided = false; // a line with tokens was read
	for (; X_file.next(S_line); N_line++) {
		std::vector<std::string> Sa_tok = splitGeneDefTokens(S_line);
		if (Sa_tok.empty()) continue; // a blank line holds no range
		int64_t N_start = 0, N_end = 0;
		bool    B_range = Sa_tok.size() >= 4 && parseRangePosition(Sa_tok[1], N_start) &&
		               parseRangePosition(Sa_tok[2], N_end);
		// Only the first line decides the form; once it is ranged, a line that is no range is an error.
		if (!B_range && !B_decided) return -2;
		B_decided = true;
		if (Sa_tok.size() < 4)
			_haltInFile(S_func, X_file, N_line, INVL_FILE_INCMPL, "Gene definition", X_file.path(), N_line);
		// Parses the fields again one at a time so that the message can tell whether START or END
		// is wrong.
		for (int N_field = 1; N_field <= 2; N_field++)
			if (!parseRangePosition(Sa_tok[N_field], N_field == 1 ? N_start : N_end))
				_haltInFile(S_func, X_file, N_line, INVL_FILE_INVALID_DESC, "Gene definition", X_file.path(),
				            N_field == 1 ? "START" : "END", Sa_tok[N_field], N_line);
		if (N_start < 1 || N_end < 1)
			_haltInFile(S_func, X_file, N_line, INVL_GSFMT_NONPOS_GSRANGE, (long long)N_start, (long long)N_end, N_line);
		// Numbers beyond 64 bits arrive here clamped to the largest value and are refused as well.
		// The message prints the fields as written, since the clamped number would not be the one
		// in the file.
		if (N_start > INT32_MAX || N_end > INT32_MAX) {
			logPrint(1, S_func, "Invalid gene definition at line [%d] of [%s]\n", N_line, X_file.path().c_str());
			haltMsg(S_func, "Range definition [%s~%s] is beyond the largest position at [%d] line", Sa_tok[1].c_str(),
			        Sa_tok[2].c_str(), N_line);
		}
		// The end must lie above the start, so a range of a single position such as 500~500 halts
		// too.
		if (N_start >= N_end)
			_haltInFile(S_func, X_file, N_line, INVL_GSFMT_REV_GSRANGE, (long long)N_start, (long long)N_end, N_line);
		int32_t N_chr = getChr(Sa_tok[0].c_str());
		// Skipped before the gene is registered: a gene whose ranges all lie on such chromosomes
		// is not defined at all and does not appear among the genes left empty.
		if (N_chr < 1 || N_chr > OPT.N_maxChr) {
			N_skipped++;
			continue;
		}
		// Stands after the checks, so an intergenic line with a malformed range still halts.
		if (Sa_tok[3] == S_INTERGENIC) continue;
		_registerGene(Sa_tok[3]);
		Xa_range.push_back(GeneRange{N_chr, N_start, N_end, Sa_tok[3]});
	}
	if (N_skipped) LOGNOTE(S_func, "[%d] entries have skipped due to its chromosome\n", (int)N_skipped);
	_loadFrequencies();

	std::vector<double> Ra_maf(Xa_vrt.size());
	for (size_t v = 0; v < Xa_vrt.size(); v++) Ra_maf[v] = Xa_maf[v].R_founderMaf;
	// Overlapping ranges of one gene (one line per transcript) add a variant once.
	for (const auto& X_pair : matchRanges(Xa_vrt, Ra_maf, Xa_range)) _addIndex(Xa_range[X_pair.second].S_gene, X_pair.first);
	// The variants of frequency 0 that the ranges hold, for the NOTE that counts them.
	for (size_t v = 0; v < Xa_vrt.size(); v++) Ra_maf[v] = Xa_maf[v].R_founderMaf == 0.0 ? 1.0 : 0.0;
	// The mask swaps the roles of the first matching: frequency 0 becomes 1.0 and passes the
	// filter, any other becomes 0.0 and is dropped. These pairs are only tallied and enter no
	// gene.
	for (const auto& X_pair : matchRanges(Xa_vrt, Ra_maf, Xa_range)) {
		X_zeroMaf.add(Xa_vrt[X_pair.first].S_name);
		if (Xa_maf[X_pair.first].N_mac > 0) X_carried.add(Xa_vrt[X_pair.first].S_name);
	}
	return N_line;
}

// --- Gene sets -------------------------------------------------------------------------------------

void cSetManagerAnalysis::_buildGeneSets() {
	if (OPT.isAssigned("gsetconsec")) {
		Xm_geneSet = consecutiveGeneSets(Xm_gene, OPT.N_gsetconsec);
		logPrint(1, "run", "[%d gene-sets] defined by [--gsetconsec %d]\n", (int)Xm_geneSet.size(), OPT.N_gsetconsec);
	} else if (X_setFile)
		_loadGeneSetFile();
}

// A set name may stand on several lines, whose genes are then joined. Genes that are not loaded
// are left out but still counted: "S1 G1 G2 G9" without a gene G9 gives S1 two genes and a listed
// size of 3.
void cSetManagerAnalysis::_loadGeneSetFile() {
	std::string S_line;
	for (int N_line = 1; X_setFile->next(S_line); N_line++) {
		std::vector<std::string> Sa_tok = splitGeneDefTokens(S_line);
		if (Sa_tok.empty()) halt("run", INVL_FILE_INCMPL, "Gene-set mapping file", X_setFile->path(), N_line);
		// The lookup creates the set, so one whose genes are all unknown stays in the map with an
		// empty gene list.
		std::vector<std::string>& Sa_genes = Xm_geneSet[Sa_tok[0]];
		uint32_t&                 N_listed = Xm_geneSetSize[Sa_tok[0]];
		for (size_t k = 1; k < Sa_tok.size(); k++) {
			if (Xm_gene.count(Sa_tok[k])) Sa_genes.push_back(Sa_tok[k]);
			N_listed++;
		}
	}
	logPrint(1, "run", "[%d gene-sets] loaded from [%s]\n", (int)Xm_geneSet.size(), X_setFile->path().c_str());
}

// The reference points into Xm_gene and holds only as long as the gene stays there. An unknown
// gene halts instead of giving an empty list, and a null name is looked up as the empty one.
const std::vector<uint32_t>& cSetManagerAnalysis::getSNPindicesByName(const char* S_gene) {
	auto X_it = Xm_gene.find(S_gene ? S_gene : "");
	if (X_it == Xm_gene.end()) haltMsg("getSNPindicesByName", "Can't find such gene [%s]", S_gene ? S_gene : "");
	return X_it->second;
}

// --- Summaries and export ----------------------------------------------------------------------------

cExporter* createGeneFailureList() {
	// The caller owns the exporter and must delete it, which closes the matter of who writes: the
	// header is already in place and rows of gene and reason can follow at once.
	cExporter* X_out = createExporter("gene.fail.lst");
	LOGOUTPUT("run", "List of genes without variants or whose tests could not be computed is exported to "
	          "[%s.gene.fail.lst]\n", _prefix());
	X_out->put("GENE\tREASON\n");
	return X_out;
}

void cSetManagerAnalysis::exportEmptiedGenes() const {
	// Leaves before the exporter is created, so that no file with a bare header appears when all
	// genes kept variants.
	if (Xm_emptied.empty()) return;
	std::unique_ptr<cExporter> X_out(createGeneFailureList());
	for (const auto& X_gene : Xm_emptied) X_out->fmt("%s\t%s\n", X_gene.first.c_str(), X_gene.second.c_str());
}

std::string cSetManagerAnalysis::emptiedSummary() const {
	if (Xm_emptied.empty()) return "the gene definitions define no gene";
	// This array and the texts below are indexed by eEmptied, so a new or moved kind has to be
	// carried into both, in the order of the enumeration.
	uint32_t Na_count[EMPTY_KINDS] = {0, 0, 0, 0, 0};
	for (const auto& X : Xm_emptiedKind) Na_count[X.second]++;
	// A founder allele frequency of 0: no founder carries the variant's
	// minor allele (or no founder has a call there).
	static const char* const Sa_kind[EMPTY_KINDS] = {
	    "list no variant",
	    "list only variants that are not in the dataset (check that their names are the dataset's variant names, "
	    "the BIM file's second column)",
	    "list only variants that no founder carries (a founder allele frequency of 0)",
	    "list only variants that are not in the dataset or that no founder carries",
	    "hold in their ranges no variant of the dataset that a founder carries (a founder allele frequency above 0)",
	};
	std::string S = strFormat("none of the [%u] genes of the gene definitions is left in the dataset:",
	                          (uint32_t)Xm_emptied.size());
	bool B_first = true;
	for (int k = 0; k < EMPTY_KINDS; k++) {
		if (!Na_count[k]) continue;
		// Kinds without genes are left out, and a semicolon goes before all but the first one
		// written: "... in the dataset: [3] list no variant; [1] list only variants ...".
		S += strFormat("%s [%u] %s", B_first ? "" : ";", Na_count[k], Sa_kind[k]);
		B_first = false;
	}
	return S;
}

void cSetManagerAnalysis::summary() {
	// The mapping summary's conditions are checked before any file is written.
	if (OPT.B_gmapsummary) {
		// Checked first because the next condition reads the entry of phenotype 0, which needs at
		// least one phenotype.
		if (X_io->N_pheno == 0)
			halt("summary", CANT_OPT_W_SOMESTATE, "--gmapsummary", "the dataset has no phenotype");
		// _writeMapSummary splits the samples by phenotype 0 into zero and non-zero, which makes
		// sense for a single case-control phenotype.
		if (X_io->Ba_contPheno[0] || X_io->N_pheno > 1)
			halt("summary", CANT_OPT_W_SOMESTATE, "--gmapsummary",
			     "the phenotype is continuous or there are multiple phenotypes");
	}
	if (OPT.B_genesummary) _writeGeneSummary();
	if (OPT.B_gmapsummary) _writeMapSummary();
}

void cSetManagerAnalysis::_writeGeneSummary() {
	std::unique_ptr<cExporter> X_out(createExporter("summary.gene.lst"));
	LOGOUTPUT("summary", "Summary of loaded gene definition is exported to [%s.summary.gene.lst]\n", _prefix());
	bool B_list = OPT.B_verbose != 0;
	X_out->put(B_list ? "CHR\tNAME\tCOUNT\tSTART\tEND\tLIST\n" : "CHR\tNAME\tCOUNT\tSTART\tEND\n");
	const std::vector<VariantRecord>& Xa_vrt = X_io->Xa_vrt;
	for (const auto& X_gene : Xm_gene) {
		const std::vector<uint32_t>& Na_idx = X_gene.second;
		// front() and back() below need at least one variant.
		if (Na_idx.empty()) continue;
		// First and last as listed, not the smallest and largest position.
		const VariantRecord& X_first = Xa_vrt[Na_idx.front()];
		// The chromosome is that of the first variant; a gene listed by name may hold variants of
		// others, which this line does not show.
		X_out->fmt("%d\t%s\t%d\t%d\t%d", (int)X_first.N_chr, X_gene.first.c_str(), (int)Na_idx.size(), (int)X_first.N_pos,
		           (int)Xa_vrt[Na_idx.back()].N_pos);
		if (B_list) {
			X_out->put("\t");
			// A comma follows the last name too, so a reader that splits the column gets an empty
			// item at its end.
			for (uint32_t v : Na_idx) X_out->fmt("%s,", exportText(Xa_vrt[v].S_name));
		}
		X_out->put("\n");
	}
}

void cSetManagerAnalysis::_writeMapSummary() {
	std::unique_ptr<cExporter> X_out(createExporter("summary.gmap.lst"));
	LOGOUTPUT("summary", "Summary of gene-variant mapping result is exported to [%s.summary.gmap.lst]\n", _prefix());
	X_out->put("CHR\tNAME\tVARIANT\tMINOR\tCASE0\tCASE1\tCASE2\tCTRL0\tCTRL1\tCTRL2\n");
	const std::vector<VariantRecord>& Xa_vrt   = X_io->Xa_vrt;
	const double*                     Ra_pheno = X_io->Ra_pheno[0];
	for (const auto& X_gene : Xm_gene) {
		if (X_gene.second.empty()) continue;
		// All rows of a gene show the chromosome of its first variant, not that of the variant in
		// the row.
		const char* S_chr = getChrStr(Xa_vrt[X_gene.second.front()].N_chr);
		for (uint32_t v : X_gene.second) {
			int N_case[3] = {0, 0, 0}, N_ctrl[3] = {0, 0, 0};
			for (uint32_t i = 0; i < X_io->N_sample; i++) {
				int8_t N_geno = X_io->Na_data[i][v];
				// Besides leaving out samples without a phenotype or call, this keeps N_geno
				// within 0 to 2, the only places the count arrays have. A sample with phenotype 1
				// and genotype 2 adds one to CASE2.
				if (isMissingValue(Ra_pheno[i]) || N_geno < 0 || N_geno > 2) continue;
				(Ra_pheno[i] != 0.0 ? N_case : N_ctrl)[N_geno]++;
			}
			const VariantRecord& X_vrt = Xa_vrt[v];
			char                 S_al[2];
			X_out->fmt("%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n", S_chr, X_gene.first.c_str(), exportText(X_vrt.S_name),
			           alleleText(X_vrt.C_al2, X_vrt.S_al2, S_al), N_case[0], N_case[1], N_case[2], N_ctrl[0],
			           N_ctrl[1], N_ctrl[2]);
		}
	}
}

void cSetManagerAnalysis::exportSet(int32_t N_setType) {
	if (N_setType < 0 || N_setType > 4) halt("exportSet", INVL_OPTVAL_GENERAL_INT, N_setType, "--settype");
	// Type 0 stands for the default, the list form.
	if (N_setType == 0) N_setType = 3;
	std::unique_ptr<cExporter> X_out(createExporter("set.gene.lst"));
	LOGOUTPUT("exportSet", "Loaded gene definition is exported to [%s.set.gene.lst]\n", _prefix());
	const std::vector<VariantRecord>& Xa_vrt = X_io->Xa_vrt;
	for (const auto& X_gene : Xm_gene) {
		const char* S_gene = X_gene.first.c_str();
		const auto& Na_idx = X_gene.second;
		switch (N_setType) {
		// Types 1 to 3 write the paired, PLINK and list forms that the loaders above read. The
		// blank line after END in type 2 is harmless there, as the PLINK loader skips blank lines.
		case 1:
			for (uint32_t v : Na_idx) X_out->fmt("%s\t%s\n", S_gene, exportText(Xa_vrt[v].S_name));
			break;
		case 2:
			X_out->fmt("%s\n", S_gene);
			for (uint32_t v : Na_idx) X_out->fmt("%s\n", exportText(Xa_vrt[v].S_name));
			X_out->put("END\n\n");
			break;
		case 3:
			X_out->put(S_gene);
			for (uint32_t v : Na_idx) X_out->fmt("\t%s", exportText(Xa_vrt[v].S_name));
			X_out->put("\n");
			break;
		default: {
			// Without a variant there is no first chromosome to read, and N_min would keep its
			// start value of UINT32_MAX.
			if (Na_idx.empty()) break;
			uint32_t N_min = UINT32_MAX, N_max = 0;
			for (uint32_t v : Na_idx) {
				N_min = std::min(N_min, Xa_vrt[v].N_pos);
				N_max = std::max(N_max, Xa_vrt[v].N_pos);
			}
			int N_lo = (int)N_min, N_hi = (int)N_max;
			// The span runs from the smallest to the largest position, so variants listed at 300,
			// 100 and 200 give 100 and 300, where the gene summary would show 300 and 200. The
			// same span fills all three pairs of the line.
			X_out->fmt("%s\tall_genes\t%s\t+\t%d\t%d\t%d\t%d\t1\t%d,\t%d,\n", S_gene, getChrStr(Xa_vrt[Na_idx[0]].N_chr),
			           N_lo, N_hi, N_lo, N_hi, N_lo, N_hi);
		}
		}
	}
}
