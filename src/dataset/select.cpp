// Load-time filter set-up: the allele translation table and the variant,
// range, sample, family and genotype-nullifying lists that the readers
// consult while they read, and the per-sample answer of the sample lists.
//
// Every list option takes a path or, when its text names no file that
// opens, an inline comma-separated list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/stream.h"
#include "frame/table_copy.h"
#include "frame/option.h"
#include "frame/text.h"
#include "utils/lists.h"
#include "dataset/sample_ids.h"

namespace {

// Status bytes of the sample and family lists.
const uint8_t LIST_LISTED  = 1;
const uint8_t LIST_MATCHED = 2;
const uint8_t LIST_INLINE  = 127;
const char*   S_INLINE_KEY = "__LIST__";

bool _assigned(const char* S_name) { return OPT.isAssigned(S_name); }

// Opens S_text as a list file without halting; null when it names no file.
std::unique_ptr<cStrFile> _openList(const char* S_text, const char* S_desc) {
	std::unique_ptr<cStrFile> X_file(new cStrFile(S_text, S_desc, true, false));
	if (X_file->failed()) return nullptr;
	return X_file;
}

// Every line of an open list file to H_line(fields, its number in the file
// from 1); an empty line ends the file, or is skipped under --passemptyline.
template <class F>
void _forEachLine(cStrFile& X_file, F H_line) {
	while (char* S_line = X_file.readLine()) {
		// A quoted field, as R's write.table writes every text, is read without its quotes.
		std::vector<std::string> Sa_field = splitFields(S_line);
		free(S_line);
		H_line(Sa_field, (int)X_file.lineNumber());
	}
}

// The comma-separated tokens of an inline list with the status 1, and the
// inline marker.  Empty pieces name nothing and are skipped.
void _enterInline(const char* S_text, std::map<std::string, uint8_t>& Xm_list) {
	int    N_token  = 0;
	char** Sa_token = loadStringValues(S_text, N_token);
	for (int i = 0; i < N_token; i++)
		if (*Sa_token[i]) Xm_list[Sa_token[i]] = LIST_LISTED;
	freeStringValues(Sa_token, N_token);
	Xm_list[S_INLINE_KEY] = LIST_INLINE;
}

// Entries of a list, the inline marker not counted.
int _countEntries(const std::map<std::string, uint8_t>& Xm_list) {
	return (int)(Xm_list.size() - Xm_list.count(S_INLINE_KEY));
}

// The halt for a list line of the wrong number of fields, with what a line
// of the list holds (S_holds) and how many fields this one has.
[[noreturn]] void _haltFields(const char* S_func, const char* S_path, int N_line, size_t N_field, const std::string& S_holds) {
	haltExplained(S_func, strFormat(": the line holds [%zu] field%s, where %s", N_field, N_field == 1 ? "" : "s",
	                                S_holds.c_str()),
	              INVL_SAMPLIST_FORMAT, S_path, N_line);
}

// A FID/IID list file: its lines into Xa_line and, under "FID,IID" keys (or
// "IID,IID" for a file that gives no family, whose every FID is its IID;
// B_byIid tells), into Xm_list.  With B_exactTwo a line must have exactly
// two fields, else at least two; with B_header a first line of exactly "FID"
// and "IID" is skipped.
void _loadPairFile(const char* S_func, cStrFile& X_file, const char* S_path, std::map<std::string, uint8_t>& Xm_list,
                   bool B_exactTwo, bool B_header, std::vector<FileSampleLine>& Xa_line, bool& B_byIid) {
	Xa_line.clear();
	X_file.refuseNulBytes();
	bool B_first = true; // the first line read (empty lines passed over before it)
	_forEachLine(X_file, [&](const std::vector<std::string>& Sa_field, int N_line) {
		const bool B_firstLine = B_first;
		B_first                = false;
		if (Sa_field.size() < 2 || (B_exactTwo && Sa_field.size() != 2))
			_haltFields(S_func, S_path, N_line, Sa_field.size(),
			            B_exactTwo ? "a line of the list holds two fields, the FID and the IID of a sample"
			                       : "a line of a sample list holds the FID and the IID of a sample (further fields "
			                         "are not read; a first line FID IID is a header)");
		if (B_header && B_firstLine && Sa_field.size() == 2 && Sa_field[0] == "FID" && Sa_field[1] == "IID") return;
		Xa_line.push_back(FileSampleLine{Sa_field[0], Sa_field[1], N_line});
	});
	// Under --regex the entries are patterns, each matched as written.
	B_byIid = !OPT.B_regex && fileGivesNoFamily(Xa_line);
	for (const FileSampleLine& X : Xa_line) Xm_list[sampleListKey(X.S_FID, X.S_IID, false, B_byIid)] = LIST_LISTED;
}

// A family list of one FID a line (some lines may hold two fields) written
// anew beside the output prefix with each FID twice, as a line of a family
// list holds it: the path, or empty when the list cannot be read again
// (standard input, a pipe) or holds lines of other counts.
std::string _familyPairsCopy(const std::string& S_path, bool B_select) {
	if (!fileReadsAgain(S_path)) return "";
	std::vector<TableLine> Xa_line = readTableLines(S_path, "family list file");
	for (TableLine& Sa : Xa_line) {
		if (Sa.size() > 2) return "";
		if (Sa.size() == 1) Sa.push_back(Sa[0]);
	}
	return writeTableCopy(B_select ? "selfam.lst" : "remfam.lst", Xa_line);
}

// What a line of a family list holds, and how a file of one FID a line
// (N_field 1 at the line that halts) is made one.
std::string _familyLine(const std::string& S_path, bool B_select, size_t N_field) {
	const char* S_option = B_select ? "selfam" : "remfam";
	std::string S_copy   = N_field == 1 ? _familyPairsCopy(S_path, B_select) : std::string();
	std::string S_made   = S_copy.empty()
	                           ? std::string("with each FID written twice")
	                           : strFormat("as [%s] holds it, each FID written twice (written now: give --%s %s)",
	                                       S_copy.c_str(), S_option, shellWord(S_copy).c_str());
	return strFormat("a line of a family list holds two fields, the FID and an IID of the family, and %s the whole "
	                 "family whatever the IID. A file of one FID a line reads %s, or give the FIDs inline, separated "
	                 "by commas (--%s F1,F2)",
	                 B_select ? "selects" : "removes", S_made.c_str(), S_option);
}

// --- Patterns (--regex) ----------------------------------------------------------------

// Under --regex: the names of the variant list as patterns.  An empty name
// (an empty piece of an inline list) names nothing and is left out.
void _compileVariantPatterns(cIO& X_io, const char* S_option) {
	if (!OPT.B_regex) return;
	for (const auto& X_entry : X_io.Xm_vrtList)
		if (X_entry.second && !X_entry.first.empty())
			X_io.Xa_vrtPattern.push_back(NamePattern::compile(X_entry.first, S_option));
}

// Adds a sample-list entry of patterns (an empty text: any name).
void _addSamplePattern(cIO& X_io, const std::string& S_fid, const std::string& S_iid, const char* S_option) {
	X_io.Xa_fidPattern.push_back(NamePattern::compile(S_fid, S_option));
	X_io.Xa_iidPattern.push_back(NamePattern::compile(S_iid, S_option));
}

// The names of an inline list (its keys but the inline marker) as patterns of
// the FID (B_fid) or the IID.
void _addInlinePatterns(cIO& X_io, const std::map<std::string, uint8_t>& Xm_list, bool B_fid, const char* S_option) {
	for (const auto& X_entry : Xm_list)
		if (X_entry.first != S_INLINE_KEY)
			_addSamplePattern(X_io, B_fid ? X_entry.first : "", B_fid ? "" : X_entry.first, S_option);
}

// --- Allele translation ------------------------------------------------------------

// Enters C as letter C_letter; a character that already stands for a letter halts.
void _enterAcgt(char* Na_acgt, char C, char C_letter) {
	const char* S_func = "_initFilterings";
	if (Na_acgt[(int)C]) {
		if (C_letter == 'C') haltMsg(S_func, "C[%c] duplicates A in --acgt", C);
		haltMsg(S_func, "%c[%c] duplicates %c in --acgt", C_letter, C, Na_acgt[(int)C]);
	}
	Na_acgt[(int)C] = C_letter;
}

// --- Ranges ---------------------------------------------------------------------------

// Slot of a range-list chromosome: a name without a code, or with a code that
// has no slot, is refused here rather than written outside the table.
int32_t _rangeSlot(const char* S_chr, const std::string& S_where) {
	int32_t N_chr = getChr(S_chr);
	if (N_chr < 1 || N_chr > N_CHR_SLOTS)
		haltMsg("_loadRangeList", "Chromosome [%s] in %s names no chromosome of the species", S_chr, S_where.c_str());
	return N_chr - 1;
}

// A whole decimal number that fits a position; false otherwise.
bool _position(const std::string& S_text, uint32_t& N_pos) {
	if (S_text.empty()) return false;
	char*     S_end = nullptr;
	long long N_val = strtoll(S_text.c_str(), &S_end, 10);
	if (*S_end || N_val < 0 || N_val > (long long)UINT32_MAX) return false;
	N_pos = (uint32_t)N_val;
	return true;
}

// The file form: lines of chromosome, start and end.
int _loadRangeFile(cStrFile& X_file, const char* S_path, std::vector<PositionRange>* Xa_range) {
	int N_range = 0;
	_forEachLine(X_file, [&](const std::vector<std::string>& Sa_field, int N_line) {
		uint32_t N_start = 0, N_end = 0;
		if (Sa_field.size() != 3 || !_position(Sa_field[1], N_start) || !_position(Sa_field[2], N_end))
			haltMsg("_loadRangeList", "Invalid format for range list file [%s] at line [%d]", S_path, N_line);
		// As in the inline form: a range that ends before it starts holds no position.
		if (N_end < N_start)
			haltMsg("_loadRangeList", "Range [%u-%u] at line [%d] of range list file [%s] ends before it starts", N_start,
			        N_end, N_line, S_path);
		int32_t N_slot = _rangeSlot(Sa_field[0].c_str(), strFormat("line [%d] of range list file [%s]", N_line, S_path));
		Xa_range[N_slot].push_back(PositionRange(N_start, N_end));
		N_range++;
	});
	return N_range;
}

// The inline form: entries "chr[start,end]" written one after another.
int _loadRangeInline(const char* S_text, const char* S_opt, std::vector<PositionRange>* Xa_range) {
	std::vector<char> Sa_name(strlen(S_text) + 1);
	int               N_range = 0;
	for (const char* p = S_text; *p;) {
		int N_start = 0, N_end = 0, N_used = 0;
		int N_item  = sscanf(p, "%[^[][%d,%d]%n", Sa_name.data(), &N_start, &N_end, &N_used);
		if (N_item != 3 || N_used == 0 || N_start < 0 || N_end < 0 || N_end < N_start)
			haltMsg("_loadRangeList", "Invalid value [%s] for %s", S_text, S_opt);
		int32_t N_slot = _rangeSlot(Sa_name.data(), S_opt);
		Xa_range[N_slot].push_back(PositionRange((uint32_t)N_start, (uint32_t)N_end));
		N_range++;
		p += N_used;
	}
	return N_range;
}

// One range list, for selection or removal.
void _loadRangeList(cIO& X_io, bool B_select) {
	const char* S_opt  = B_select ? "--incrange" : "--filrange";
	const char* S_text = B_select ? OPT.S_incrange : OPT.S_filrange;
	if (!S_text) S_text = "";
	delete[] X_io.Xa_range;
	X_io.Xa_range = new std::vector<PositionRange>[N_CHR_SLOTS];

	std::unique_ptr<cStrFile> X_file =
	    _openList(S_text, B_select ? "Variant selection range list file" : "Variant removal range list file");
	int N_range = X_file ? _loadRangeFile(*X_file, S_text, X_io.Xa_range) : _loadRangeInline(S_text, S_opt, X_io.Xa_range);
	if (B_select)
		logPrint(1, "_loadRangeSelectionList", "%d ranges retrieved to select\n", N_range);
	else
		logPrint(1, "_loadRangeRemovalList", "%d ranges retrieved to remove\n", N_range);
	X_io.N_rangeMode = B_select ? LISTMODE_SELECT : LISTMODE_REMOVE;
}

// --- Sample answer ----------------------------------------------------------------------

// An entry with a status above 0, or null.
uint8_t* _listed(std::map<std::string, uint8_t>& Xm_list, const std::string& S_key) {
	auto X_it = Xm_list.find(S_key);
	return X_it != Xm_list.end() && X_it->second > 0 ? &X_it->second : nullptr;
}

// Under --regex: the sample is named when some entry's FID and IID patterns
// both match; every entry that matches is recorded as found.
bool _regexAnswer(cIO& X_io, const std::string& S_FID, const std::string& S_IID, bool B_remove, bool B_quiet) {
	bool B_named = false;
	for (size_t k = 0; k < X_io.Xa_iidPattern.size(); k++) {
		const NamePattern &X_fid = X_io.Xa_fidPattern[k], &X_iid = X_io.Xa_iidPattern[k];
		if (!X_fid.matches(S_FID.c_str()) || !X_iid.matches(S_IID.c_str())) continue;
		B_named = true;
		// The entry's key in its list: a family's FID, an inline IID, a file's pair.
		if (X_iid.S_text.empty()) X_io.Xm_famList[X_fid.S_text] = LIST_MATCHED;
		else if (X_fid.S_text.empty()) X_io.Xm_sampList[X_iid.S_text] = LIST_MATCHED;
		else X_io.Xm_sampList[X_fid.S_text + "," + X_iid.S_text] = LIST_MATCHED;
	}
	if (B_named && !B_quiet)
		logPrint(1, "isSampleFiltered", "Sample [%s] from family [%s] %s\n", S_IID.c_str(), S_FID.c_str(),
		         B_remove ? "filtered" : "selected");
	return B_named == B_remove;
}

} // namespace

// --- Set-up ------------------------------------------------------------------------------

void cIO::_initFilterings() {
	N_vrtListMode  = LISTMODE_NONE;
	N_sampListMode = LISTMODE_NONE;
	N_rangeMode    = LISTMODE_NONE;
	Xa_vrtPattern.clear();
	Xa_iidPattern.clear();
	Xa_fidPattern.clear();
	Xa_sampListLine.clear();
	Xa_naSampLine.clear();
	Xa_famListLine.clear();
	B_sampListByIid = B_naSampByIid = false;
	_initAlleleTable();

	if (_assigned("remvariant") && _assigned("selvariant"))
		halt("_initFilterings", CANT_EXCL_OPT, "--remvariant", "--selvariant");
	if (_assigned("remvariant"))
		_loadVariantRemovalList();
	else if (_assigned("selvariant"))
		_loadVariantSelectionList();

	if (_assigned("filrange") && _assigned("incrange"))
		halt("_initFilterings", CANT_EXCL_OPT, "--filrange", "--incrange");
	if (_assigned("filrange"))
		_loadRangeRemovalList();
	else if (_assigned("incrange"))
		_loadRangeSelectionList();

	if (_assigned("remsamp") && _assigned("selsamp")) halt("_initFilterings", CANT_EXCL_OPT, "--remsamp", "--selsamp");
	if (_assigned("remsamp"))
		_loadSampleList(false);
	else if (_assigned("selsamp"))
		_loadSampleList(true);

	if (_assigned("nasamp")) _loadSampleNAList();

	if (_assigned("remfam") && _assigned("selsamp")) halt("_initFilterings", CANT_EXCL_OPT, "--remfam", "--indsel");
	if (_assigned("selfam") && _assigned("remsamp")) halt("_initFilterings", CANT_EXCL_OPT, "--selfam", "--remsamp");
	if (_assigned("remfam") && _assigned("selfam")) halt("_initFilterings", CANT_EXCL_OPT, "--selfam", "--remfam");
	if (_assigned("remfam"))
		_loadFamilyRemovalList();
	else if (_assigned("selfam"))
		_loadFamilySelectionList();
}

void cIO::_initAlleleTable() {
	const char* S_func = "_initFilterings";
	delete[] Na_acgt;
	Na_acgt = nullptr;
	if (_assigned("acgt")) {
		const char* S_acgt = OPT.S_acgt ? OPT.S_acgt : "";
		if (strlen(S_acgt) != 4) haltMsg(S_func, "Invalid --acgt definition, must be 4 ascii characters!");
		for (int i = 0; i < 4; i++)
			if ((unsigned char)S_acgt[i] >= 128) haltMsg(S_func, "Invalid --acgt definition, must be ascii character!");
		Na_acgt = new char[128]();
		for (int i = 0; i < 4; i++) _enterAcgt(Na_acgt, S_acgt[i], "ACGT"[i]);
		logPrint(1, S_func, "A/C/G/T assigned to the characters [%c] [%c] [%c] [%c]\n", S_acgt[0], S_acgt[1],
		         S_acgt[2], S_acgt[3]);
	} else if (OPT.B_1234) {
		Na_acgt = new char[128]();
		for (int i = 0; i < 4; i++) Na_acgt['1' + i] = "ACGT"[i];
	}
}

void cIO::_loadVariantRemovalList() {
	fetchMarkerList(OPT.S_remvariant, Xm_vrtList, "Variants filtering list file");
	logPrint(1, "_loadVariantRemovalList", "[%d] variants indicated to remove\n", (int)Xm_vrtList.size());
	N_vrtListMode = LISTMODE_REMOVE;
	_compileVariantPatterns(*this, "--remvariant");
}

void cIO::_loadVariantSelectionList() {
	fetchMarkerList(OPT.S_selvariant, Xm_vrtList, "Variant inclusion list file");
	logPrint(1, "_loadVariantSelectionList", "[%d] variants indicated to select\n", (int)Xm_vrtList.size());
	N_vrtListMode = LISTMODE_SELECT;
	_compileVariantPatterns(*this, "--selvariant");
}

void cIO::_loadRangeSelectionList() { _loadRangeList(*this, true); }
void cIO::_loadRangeRemovalList() { _loadRangeList(*this, false); }

void cIO::_loadSampleList(bool B_select) {
	const char* S_text = B_select ? OPT.S_selsamp : OPT.S_remsamp;
	const char* S_word = B_select ? "selection" : "removal";
	if (!S_text) S_text = "";
	const char* S_option = B_select ? "--selsamp" : "--remsamp";
	std::unique_ptr<cStrFile> X_file = _openList(S_text, B_select ? "Sample selection list file" : "Sample removal list file");
	if (X_file) {
		_loadPairFile("_loadSampleList", *X_file, S_text, Xm_sampList, false, true, Xa_sampListLine, B_sampListByIid);
		if (OPT.B_regex)
			for (const FileSampleLine& X : Xa_sampListLine) _addSamplePattern(*this, X.S_FID, X.S_IID, S_option);
	} else {
		logPrint(1, "_loadSampleList", "Failed to open [%s], maybe the sample %s option is given as their FID/IID pairs?\n",
		         S_text, S_word);
		_enterInline(S_text, Xm_sampList);
		if (OPT.B_regex) _addInlinePatterns(*this, Xm_sampList, false, S_option);
	}
	logPrint(1, "_loadSampleList", "%d %s of samples were found\n", _countEntries(Xm_sampList), S_word);
	N_sampListMode = B_select ? LISTMODE_SELECT : LISTMODE_REMOVE;
}

void cIO::_loadFamilyList(bool B_select) {
	const char* S_func = B_select ? "_loadFamilySelectionList" : "_loadFamilyRemovalList";
	const char* S_text = B_select ? OPT.S_selfam : OPT.S_remfam;
	if (!S_text) S_text = "";
	std::unique_ptr<cStrFile> X_file = _openList(S_text, B_select ? "FID inclusion list file" : "FID removal list file");
	if (X_file) {
		X_file->refuseNulBytes();
		_forEachLine(*X_file, [&](const std::vector<std::string>& Sa_field, int N_line) {
			if (Sa_field.size() != 2)
				_haltFields(S_func, S_text, N_line, Sa_field.size(), _familyLine(S_text, B_select, Sa_field.size()));
			Xm_famList[Sa_field[0]] = LIST_LISTED;
			Xa_famListLine.push_back(FileSampleLine{Sa_field[0], Sa_field[1], N_line});
		});
	} else {
		if (B_select)
			logPrint(1, S_func, "Failed to open [%s], maybe the sample selection option is given as their FID/IID pairs?\n",
			         S_text);
		else
			logPrint(1, S_func, "Failed to open [%s], maybe the IID removal option is given as their FID/IID pairs?\n",
			         S_text);
		_enterInline(S_text, Xm_famList);
	}
	if (OPT.B_regex) _addInlinePatterns(*this, Xm_famList, true, B_select ? "--selfam" : "--remfam");
	logPrint(1, S_func, B_select ? "%d families were indicated to select\n" : "%d families were indicated to remove\n",
	         _countEntries(Xm_famList));
	N_sampListMode = B_select ? LISTMODE_SELECT : LISTMODE_REMOVE;
}

void cIO::_loadFamilySelectionList() { _loadFamilyList(true); }
void cIO::_loadFamilyRemovalList() { _loadFamilyList(false); }

void cIO::_loadSampleNAList() {
	const char* S_text = OPT.S_nasamp ? OPT.S_nasamp : "";
	std::unique_ptr<cStrFile> X_file = _openList(S_text, "Sample nullifying list file");
	if (X_file)
		_loadPairFile("_loadSampleNAList", *X_file, S_text, Xm_naSamp, true, false, Xa_naSampLine, B_naSampByIid);
	else {
		logPrint(1, "_loadSampleNAList",
		         "Failed to open [%s], maybe the IID selection option is given as their FID/IID pairs?\n", S_text);
		_enterInline(S_text, Xm_naSamp);
	}
	logPrint(1, "_loadSampleNAList", "%d samples were indicated to nullifying its genotype\n", _countEntries(Xm_naSamp));
}

// --- Per-sample answer ---------------------------------------------------------------------

bool cIO::isSampleFiltered(const std::string& S_FID, const std::string& S_IID, bool B_quiet) {
	const char* S_func = "isSampleFiltered";
	if (N_sampListMode == LISTMODE_NONE) return false;
	const bool  B_remove = N_sampListMode == LISTMODE_REMOVE;
	const char* S_word   = B_remove ? "filtered" : "selected";
	if (OPT.B_regex) return _regexAnswer(*this, S_FID, S_IID, B_remove, B_quiet);

	const bool B_inline = Xm_sampList[S_INLINE_KEY] == LIST_INLINE;
	uint8_t*   Np_pair  = _listed(Xm_sampList, sampleListKey(S_FID, S_IID, false, B_sampListByIid));
	uint8_t*   Np_iid   = B_inline ? _listed(Xm_sampList, S_IID) : nullptr;
	// Of an inline list the IID entry stands for the sample, of a file the pair entry.
	uint8_t*   Np_entry = Np_iid ? Np_iid : Np_pair;
	// A sample listed by name counts as found even when its family list
	// decided first, so that it is never reported missing from the dataset.
	if (Np_entry) *Np_entry = LIST_MATCHED;

	if (uint8_t* Np_family = _listed(Xm_famList, S_FID)) {
		*Np_family = LIST_MATCHED;
		if (!B_quiet) logPrint(1, S_func, "Family [%s] member [%s] %s\n", S_FID.c_str(), S_IID.c_str(), S_word);
		return B_remove;
	}
	if (!Np_entry) return !B_remove;
	if (!B_quiet && Np_iid)
		logPrint(1, S_func, "Sample [%s] %s\n", S_IID.c_str(), S_word);
	else if (!B_quiet)
		logPrint(1, S_func, "Sample [%s] from family [%s] %s\n", S_IID.c_str(), S_FID.c_str(), S_word);
	return B_remove;
}

// --- Entries that matched nothing ----------------------------------------------------------

namespace {

struct ListTally {
	int N_matched = 0, N_unmatched = 0;
};

// The entries of a list that matched and those that did not; the inline
// marker and an empty name (an empty piece of an inline list) are no entries.
ListTally _tally(const std::map<std::string, uint8_t>& Xm_list) {
	ListTally X;
	for (const auto& X_entry : Xm_list) {
		if (X_entry.first.empty() || X_entry.first == S_INLINE_KEY) continue;
		X.N_matched += X_entry.second == LIST_MATCHED;
		X.N_unmatched += X_entry.second == LIST_LISTED;
	}
	return X;
}

bool _inlineList(const std::map<std::string, uint8_t>& Xm_list) {
	auto X_it = Xm_list.find(S_INLINE_KEY);
	return X_it != Xm_list.end() && X_it->second == LIST_INLINE;
}

void _warnUnmatched(const ListTally& X, const char* S_option, const char* S_kind, const char* S_where,
                    const std::string& S_more) {
	if (!X.N_unmatched) return;
	const char* S_text = OPT.getRecord(OPT.findOption(S_option)).X_value.S_val;
	LOGWARN("_finalize", "[%d] of the [%d] %s of --%s [%s] match no %s, [%d] match one%s\n", X.N_unmatched,
	        X.N_matched + X.N_unmatched, OPT.B_regex ? "patterns" : S_kind, S_option, S_text ? S_text : "", S_where,
	        X.N_matched, S_more.c_str());
}

} // namespace

namespace {

// The entries of an inline list (its keys but the marker) as lines that give
// IIDs alone, numbered from 1 in key order.
std::vector<FileSampleLine> _inlineLines(const std::map<std::string, uint8_t>& Xm_list) {
	std::vector<FileSampleLine> Xa_line;
	for (const auto& X_entry : Xm_list)
		if (X_entry.first != S_INLINE_KEY && !X_entry.first.empty())
			Xa_line.push_back(FileSampleLine{std::string(), X_entry.first, 0});
	return Xa_line;
}

// A file list's lines, or an inline list's entries.
std::vector<FileSampleLine> _listLines(const std::vector<FileSampleLine>& Xa_file,
                                       const std::map<std::string, uint8_t>& Xm_list) {
	return _inlineList(Xm_list) ? _inlineLines(Xm_list) : Xa_file;
}

} // namespace

void cIO::_judgeSampleLists() {
	const char* S_func = "_judgeSampleLists";
	if (OPT.B_regex) return; // patterns name samples by their own rule
	// A list file (not an inline list, nor standard input or a pipe) refused
	// for its IDs is written mended as "<out>.<option>.lst".
	auto X_judge = [&](const std::vector<FileSampleLine>& Xa_line, const char* S_kind, const char* S_option,
	                   const char* S_text) {
		if (Xa_line.empty()) return;
		const std::string S_path = S_text ? S_text : "";
		cFileSamples      X_file(*this, S_kind, S_path, Xa_line);
		MendedCopy        X_copy;
		if (Xa_line[0].N_line > 0 && fileReadsAgain(S_path)) {
			X_copy.S_ext  = std::string(S_option) + ".lst";
			X_copy.F_give = [S_option](const std::string& S_copy) {
				return std::string("--") + S_option + " " + shellWord(S_copy);
			};
		}
		X_file.judge(S_func, X_copy);
	};
	if (N_sampListMode != LISTMODE_NONE && (_assigned("selsamp") || _assigned("remsamp"))) {
		const bool B_select = _assigned("selsamp");
		X_judge(_listLines(Xa_sampListLine, Xm_sampList),
		        B_select ? "sample selection list (--selsamp)" : "sample removal list (--remsamp)",
		        B_select ? "selsamp" : "remsamp", B_select ? OPT.S_selsamp : OPT.S_remsamp);
	}
	if (_assigned("nasamp"))
		X_judge(_listLines(Xa_naSampLine, Xm_naSamp), "missing-genotype list (--nasamp)", "nasamp", OPT.S_nasamp);
	// A family list names families by FID; a line whose FID is no family of
	// the dataset but whose IID is a sample of another family names no
	// family (a file of R's row names gives every IID as its FID).
	if (Xa_famListLine.empty()) return;
	const bool  B_noFamily = fileGivesNoFamily(Xa_famListLine);
	const char* S_option   = _assigned("selfam") ? "--selfam" : "--remfam";
	const char* S_path     = _assigned("selfam") ? OPT.S_selfam : OPT.S_remfam;
	// Nor does a line whose IID stands for samples of the dataset once a
	// family ID is prefixed or taken off (IIDs numbered within families,
	// given as their own FIDs, name no family whatever their number).
	const cFileSamples X_listed(*this, std::string("family list (") + S_option + ")", S_path ? S_path : "",
	                            Xa_famListLine);
	const char* S_rowNames =
	    B_noFamily ? " (every FID of the file is its IID, as a table written from R's row names holds them)" : "";
	for (size_t k = 0; k < Xa_famListLine.size(); k++) {
		const FileSampleLine& L = Xa_famListLine[k];
		if (Xm_family.count(L.S_FID)) continue;
		auto X_it = Xm_sample.find(L.S_IID);
		if (X_it != Xm_sample.end() && X_it->second.S_FID != L.S_FID)
			haltMsg(S_func,
			        "Line [%lld] of the family list [%s] (%s) names the family [%s], which the dataset does not have, "
			        "and its sample [%s], which is of the family [%s]%s: a family list names families by their FID.  "
			        "Write the families' FIDs in its first column",
			        (long long)L.N_line, S_path ? S_path : "", S_option, L.S_FID.c_str(), L.S_IID.c_str(),
			        X_it->second.S_FID.c_str(), S_rowNames);
		const SampleMatch& X = X_listed.match(k);
		if (X.N_how != SAMPLE_PREFIXED) continue;
		const std::string S_stands =
		    X.N_candidates > 1 ? strFormat("[%u] samples of the dataset once their family ID is taken off, as IIDs "
		                                   "numbered within families are (the first: [%s::%s])",
		                                   X.N_candidates, X.S_dataFid.c_str(), X.S_dataIid.c_str())
		                       : strFormat("the dataset's sample [%s::%s], of the family [%s]", X.S_dataFid.c_str(),
		                                   X.S_dataIid.c_str(), X.S_dataFid.c_str());
		haltMsg(S_func,
		        "Line [%lld] of the family list [%s] (%s) names the family [%s], which the dataset does not have, and "
		        "the IID [%s], which stands for %s%s: a family list names families by their FID.  Write the "
		        "families' FIDs in its first column",
		        (long long)L.N_line, S_path ? S_path : "", S_option, L.S_FID.c_str(), L.S_IID.c_str(),
		        S_stands.c_str(), S_rowNames);
	}
}

void cIO::_refuseListsLeavingNoSample() {
	if (N_sample || !N_sampleLine || N_sampListMode == LISTMODE_NONE || OPT.B_regex) return;
	const bool      B_select = N_sampListMode == LISTMODE_SELECT;
	const ListTally X_samp = _tally(Xm_sampList), X_fam = _tally(Xm_famList);
	const int       N_matched = X_samp.N_matched + X_fam.N_matched;
	// A selection whose entries matched samples that other filters left out,
	// or a removal that other filters finished, is not the lists' doing.
	if (B_select ? N_matched > 0 : N_matched == 0) return;
	if (B_select) _warnUnmatchedLists(false);
	std::string S_lists;
	int         N_lists = 0;
	for (const char* S_opt : B_select ? std::vector<const char*>{"selsamp", "selfam"}
	                                  : std::vector<const char*>{"remsamp", "remfam"})
		if (_assigned(S_opt)) {
			const char* S_val = OPT.getRecord(OPT.findOption(S_opt)).X_value.S_val;
			S_lists += strFormat("%s--%s [%s]", N_lists++ ? " and " : "", S_opt, S_val ? S_val : "");
		}
	const std::string S_from = S_sampleFile.empty() ? std::string("the input") : "[" + S_sampleFile + "]";
	if (B_select)
		haltExplained("_refuseListsLeavingNoSample",
		              strFormat(": the selection %s %s %s none of the [%u] samples of %s (none of %s [%d] entries "
		                        "matches one, as the WARNING above counts): write the samples' FIDs and IIDs as %s "
		                        "gives them",
		                        N_lists > 1 ? "lists" : "list", S_lists.c_str(), N_lists > 1 ? "name" : "names",
		                        N_sampleLine, S_from.c_str(), N_lists > 1 ? "their" : "its",
		                        X_samp.N_unmatched + X_fam.N_unmatched, S_from.c_str()),
		              NULL_SAMPLE);
	haltExplained("_refuseListsLeavingNoSample",
	              strFormat(": the removal %s %s %s every one of the [%u] samples of %s", N_lists > 1 ? "lists" : "list",
	                        S_lists.c_str(), N_lists > 1 ? "name" : "names", N_sampleLine, S_from.c_str()),
	              NULL_SAMPLE);
}

void cIO::_warnUnmatchedLists(bool B_missWritten) {
	if (N_vrtListMode != LISTMODE_NONE)
		_warnUnmatched(_tally(Xm_vrtList), N_vrtListMode == LISTMODE_SELECT ? "selvariant" : "remvariant", "variants",
		               "variant of the input", "");
	if (_assigned("nasamp") && !OPT.B_regex) {
		std::vector<FileSampleLine> Xa_line = _listLines(Xa_naSampLine, Xm_naSamp);
		cFileSamples X_file(*this, "missing-genotype list (--nasamp)", OPT.S_nasamp ? OPT.S_nasamp : "", Xa_line);
		ListTally    X;
		X.N_unmatched = (int)X_file.absent();
		X.N_matched   = (int)X_file.size() - X.N_unmatched;
		_warnUnmatched(X, "nasamp", "samples", "sample of the dataset", "");
	}
	if (N_sampListMode == LISTMODE_NONE) return;
	const bool B_select = N_sampListMode == LISTMODE_SELECT;
	if (_assigned(B_select ? "selsamp" : "remsamp")) {
		// A file list's unmatched entries are in samplist.miss.lst.
		std::string S_more;
		if (!_inlineList(Xm_sampList) && B_missWritten)
			S_more = strFormat(" (listed in [%s.samplist.miss.lst])", OPT.S_out ? OPT.S_out : "");
		_warnUnmatched(_tally(Xm_sampList), B_select ? "selsamp" : "remsamp", "samples", "sample of the dataset",
		               S_more);
	}
	if (_assigned(B_select ? "selfam" : "remfam"))
		_warnUnmatched(_tally(Xm_famList), B_select ? "selfam" : "remfam", "families", "family of the dataset", "");
}

// --- Variant definitions -------------------------------------------------------------------

std::vector<VariantRecord>* cIO::_loadVariantDef(const char* S_path) {
	const char* S_func = "_loadVariantDef";
	cStrFile    X_file(S_path, "Variants information file");
	auto*       Xa_def = new std::vector<VariantRecord>();
	_forEachLine(X_file, [&](const std::vector<std::string>& Sa_field, int N_line) {
		if (Sa_field.size() < 4) haltMsg(S_func, "Unexpected end in line [%d]", N_line);
		double R_dist = 0.0;
		if (readNumber(Sa_field[2].c_str(), R_dist) != NUMBER_OK)
			haltMsg(S_func, "Invalid genetic distance format [%s] in line [%d] of [%s], column [3]", Sa_field[2].c_str(),
			        N_line, S_path);
		uint32_t N_pos = 0;
		if (!_position(Sa_field[3], N_pos))
			haltMsg(S_func, "Invalid physical position format [%s] in line [%d]", Sa_field[3].c_str(), N_line);
		VariantRecord X_vrt;
		X_vrt.N_chr   = getChr(Sa_field[0].c_str());
		X_vrt.S_name  = dupText(Sa_field[1].c_str());
		X_vrt.R_gdist = R_dist;
		X_vrt.N_pos   = N_pos;
		Xa_def->push_back(X_vrt);
	});
	return Xa_def;
}

// --- Patterns ---------------------------------------------------------------------------------

NamePattern NamePattern::compile(const std::string& S_pattern, const char* S_option) {
	NamePattern X;
	X.S_text   = S_pattern;
	X.S_option = S_option;
	if (S_pattern.empty()) return X;
	const char*    S_error = nullptr;
	CompiledRegex* X_re    = regexCompile(S_pattern.c_str(), &S_error);
	if (!X_re)
		// The reason before the pattern, which may be long.
		haltMsg("_initFilterings", "Regular expression of %s cannot be used (%s): [%s]", S_option,
		        S_error ? S_error : "refused", S_pattern.c_str());
	X.X_re.reset(X_re, regexFree);
	return X;
}

bool NamePattern::matches(const char* S_name) const {
	if (!X_re) return true;
	bool B_match = regexMatch(X_re.get(), S_name);
	// The budget is set by the written pattern and the name, so a pattern
	// that needs more would cost that much on every name of the run: it is
	// refused, the reason before the pattern, which may be long.
	if (regexRefused(X_re.get()))
		haltMsg("matchNamePattern",
		        "Regular expression of %s is refused on the name [%s]: matching a name may take [%llu] steps per "
		        "character of each, [%llu] for every character of the pattern, and this pattern takes more: its "
		        "counted repetitions written out, it holds [%zu] instructions, and nested ones multiply. Give it "
		        "fewer or smaller repetitions: [%s]",
		        S_option, S_name, (unsigned long long)X_re->N_stepsPerChar, (unsigned long long)REGEX_STEPS_PER_CELL,
		        X_re->Xa_prog.size(), S_text.c_str());
	return B_match;
}

bool cIO::variantListed(const char* S_name) {
	if (!OPT.B_regex) {
		auto X_it = Xm_vrtList.find(S_name);
		if (X_it == Xm_vrtList.end() || !X_it->second) return false;
		X_it->second = LIST_MATCHED;
		return true;
	}
	// Every pattern is tried, so that each one that names a variant is known.
	bool B_listed = false;
	for (const NamePattern& X : Xa_vrtPattern)
		if (X.matches(S_name)) {
			B_listed             = true;
			Xm_vrtList[X.S_text] = LIST_MATCHED;
		}
	return B_listed;
}

bool cIO::samplePatternsName(const std::string& S_FID, const std::string& S_IID) const {
	for (size_t k = 0; k < Xa_iidPattern.size(); k++)
		if (!Xa_iidPattern[k].S_text.empty() && Xa_fidPattern[k].matches(S_FID.c_str()) &&
		    Xa_iidPattern[k].matches(S_IID.c_str()))
			return true;
	return false;
}
