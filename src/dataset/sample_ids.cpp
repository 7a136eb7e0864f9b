// Who a sample of a file is: the one rule of matching a file's lines to the
// dataset's samples, and its verdict on a whole file.
#include "dataset/sample_ids.h"

#include <map>
#include <utility>

#include "frame/common.h"
#include "frame/option.h"
#include "frame/exporter.h"
#include "frame/table_copy.h"
#include "frame/text.h"
#include "utils/lists.h"

std::vector<std::string> sampleLineFields(const char* S_line, size_t N_max) {
	std::vector<std::string> Sa_field = splitFields(S_line, false, N_max);
	return Sa_field;
}

bool fileGivesNoFamily(const std::vector<FileSampleLine>& Xa_line) {
	for (const FileSampleLine& X : Xa_line)
		if (!X.S_FID.empty() && X.S_FID != X.S_IID) return false;
	return true;
}

std::string sampleListKey(const std::string& S_fid, const std::string& S_iid, bool B_inline, bool B_byIid) {
	if (B_inline) return S_iid;
	return (B_byIid ? S_iid : S_fid) + "," + S_iid;
}

namespace {

// The record of an IID that has one: a sample of the input, a parent
// without a line, or (Sp_erasedFid) a parent that --filmf erased.
SampleRecord* _record(cIO& X_io, const std::string& S_iid, const std::string** Sp_erasedFid) {
	*Sp_erasedFid = nullptr;
	auto X_it     = X_io.Xm_sample.find(S_iid);
	if (X_it != X_io.Xm_sample.end()) return &X_it->second;
	*Sp_erasedFid = X_io.erasedSampleFamily(S_iid);
	return nullptr;
}

// The FID of a record, or of an erased parent.
bool _dataFid(cIO& X_io, const std::string& S_iid, std::string& S_fid) {
	const std::string* Sp_erased = nullptr;
	SampleRecord*      Xp        = _record(X_io, S_iid, &Sp_erased);
	if (Xp) S_fid = Xp->S_FID;
	else if (Sp_erased) S_fid = *Sp_erased;
	return Xp || Sp_erased;
}

// A prefixed IID: S_iid of the family S_fid (empty: any family) names the
// sample FID_IID of the dataset, or, as FID_rest, the sample rest of that
// family.  Xm_tail: the dataset's samples whose IID is their FID, "_" and a
// rest, by that rest (for an IID without a family).  False when it stands
// for none.
bool _prefixed(cIO& X_io, const std::string& S_fid, const std::string& S_iid,
               const std::multimap<std::string, const SampleRecord*>& Xm_tail, SampleMatch& X) {
	std::string S_family;
	if (!S_fid.empty()) {
		const std::string S_joined = S_fid + "_" + S_iid;
		if (_dataFid(X_io, S_joined, S_family) && S_family == S_fid) {
			X.S_dataIid    = S_joined;
			X.S_dataFid    = S_fid;
			X.N_candidates = 1;
			return true;
		}
		const std::string S_lead = S_fid + "_";
		if (S_iid.size() > S_lead.size() && !S_iid.compare(0, S_lead.size(), S_lead) &&
		    _dataFid(X_io, S_iid.substr(S_lead.size()), S_family) && S_family == S_fid) {
			X.S_dataIid       = S_iid.substr(S_lead.size());
			X.S_dataFid       = S_fid;
			X.N_candidates    = 1;
			X.B_fileHasPrefix = true;
			return true;
		}
		return false;
	}
	auto X_range = Xm_tail.equal_range(S_iid);
	for (auto X_it = X_range.first; X_it != X_range.second; ++X_it)
		if (!X.N_candidates++) {
			X.S_dataIid = X_it->second->S_IID;
			X.S_dataFid = X_it->second->S_FID;
		}
	if (X.N_candidates) return true;
	// Or a family and "_" before the IID of a sample of that family.
	for (size_t N_at = S_iid.find('_'); N_at != std::string::npos; N_at = S_iid.find('_', N_at + 1)) {
		const std::string S_family0 = S_iid.substr(0, N_at), S_rest = S_iid.substr(N_at + 1);
		if (S_family0.empty() || S_rest.empty() || !_dataFid(X_io, S_rest, S_family) || S_family != S_family0) continue;
		X.S_dataIid       = S_rest;
		X.S_dataFid       = S_family;
		X.N_candidates    = 1;
		X.B_fileHasPrefix = true;
		return true;
	}
	return false;
}

// The samples whose IID is their FID, "_" and a rest, by that rest.
std::multimap<std::string, const SampleRecord*> _samplesByTail(const cIO& X_io) {
	std::multimap<std::string, const SampleRecord*> Xm_tail;
	for (const auto& X_pair : X_io.Xm_sample) {
		const SampleRecord& X_s = X_pair.second;
		const size_t        N_f = X_s.S_FID.size();
		if (X_s.S_IID.size() > N_f + 1 && !X_s.S_IID.compare(0, N_f, X_s.S_FID) && X_s.S_IID[N_f] == '_')
			Xm_tail.emplace(X_s.S_IID.substr(N_f + 1), &X_s);
	}
	return Xm_tail;
}

// An ID that holds a NUL byte (an EMMA_KIN file's IDs are bytes of a given
// length; the readers of lines refuse the byte as they read): every text
// that prints it or looks it up ends at that byte.
void _refuseNul(const std::string& S_kind, const std::string& S_path, const FileSampleLine& L, bool B_ids) {
	for (const std::string* Sp : {&L.S_FID, &L.S_IID}) {
		const size_t N_at = Sp->find('\0');
		if (N_at == std::string::npos) continue;
		haltMsg("cFileSamples",
		        "The %s [%s] gives an ID that holds a NUL byte at its character [%zu], after [%s] (%s [%lld]): an ID "
		        "is read only up to such a byte and would name another sample or none.  Write the file again",
		        S_kind.c_str(), S_path.c_str(), N_at + 1, Sp->substr(0, N_at).c_str(), B_ids ? "ID" : "line",
		        (long long)L.N_line);
	}
}

// The one rule for one line (B_byIid: the file gives no family).
SampleMatch _matchLine(cIO& X_io, const std::string& S_fid, const std::string& S_iid, bool B_byIid,
                       const std::multimap<std::string, const SampleRecord*>& Xm_tail) {
	SampleMatch        X;
	const std::string* Sp_erased = nullptr;
	X.Xp_sample                  = _record(X_io, S_iid, &Sp_erased);
	X.B_erased                   = Sp_erased != nullptr;
	if (X.Xp_sample || X.B_erased) {
		X.S_dataFid = X.Xp_sample ? X.Xp_sample->S_FID : *Sp_erased;
		if (S_fid.empty() || S_fid == X.S_dataFid) X.N_how = SAMPLE_EXACT;
		else X.N_how = B_byIid ? SAMPLE_BY_IID : SAMPLE_OTHER_FAMILY;
		X.B_familyLacksIid = X.N_how == SAMPLE_OTHER_FAMILY && X_io.Xm_family.count(S_fid);
		return X;
	}
	X.N_how = _prefixed(X_io, B_byIid ? std::string() : S_fid, S_iid, Xm_tail, X) ? SAMPLE_PREFIXED : SAMPLE_ABSENT;
	return X;
}

} // namespace

cFileSamples::cFileSamples(cIO& X_in, const std::string& S_inKind, const std::string& S_inPath,
                           std::vector<FileSampleLine> Xa_in)
    : X_io(X_in), S_kind(S_inKind), S_path(S_inPath), Xa_line(std::move(Xa_in)) {
	B_byIid = fileGivesNoFamily(Xa_line);
	Xm_tail = _samplesByTail(X_io);
	for (const FileSampleLine& X_line : Xa_line) {
		_refuseNul(S_kind, S_path, X_line, false);
		Xa_match.push_back(_matchLine(X_io, X_line.S_FID, X_line.S_IID, B_byIid, Xm_tail));
		if (Xa_match.back().named()) Ss_named.insert(X_line.S_IID);
	}
}

cFileSamples::cFileSamples(cIO& X_in, const std::string& S_inKind, const std::string& S_inPath)
    : X_io(X_in), S_kind(S_inKind), S_path(S_inPath), B_byIid(true), B_ids(true), Xm_tail(_samplesByTail(X_in)) {}

size_t cFileSamples::add(const FileSampleLine& X_line) {
	_refuseNul(S_kind, S_path, X_line, true);
	Xa_line.push_back(X_line);
	Xa_match.push_back(_matchLine(X_io, std::string(), X_line.S_IID, true, Xm_tail));
	if (Xa_match.back().named()) Ss_named.insert(X_line.S_IID);
	return Xa_line.size() - 1;
}

namespace {

// "the dataset's sample file [x]", or "the dataset".
std::string _datasetNamed(const cIO& X_io) {
	return X_io.S_sampleFile.empty() ? std::string("the dataset")
	                                 : strFormat("the dataset's sample file [%s]", X_io.S_sampleFile.c_str());
}

// Where a line of a file is: "line [n] gives", or "it gives" for an entry
// of a list given inline (no line).
std::string _gives(const FileSampleLine& L) {
	return L.N_line > 0 ? strFormat("line [%lld] gives", (long long)L.N_line) : std::string("it gives");
}

// A line's IDs as the file gives them: [FID::IID], or [IID].
std::string _given(const FileSampleLine& L) {
	return L.S_FID.empty() ? "[" + L.S_IID + "]" : "[" + L.S_FID + "::" + L.S_IID + "]";
}

bool _isBlank(char c) { return c == ' ' || c == '\t'; }

// S without the blanks and tabs at its ends.
std::string _trimmed(const std::string& S) {
	size_t N_from = 0, N_to = S.size();
	while (N_from < N_to && _isBlank(S[N_from])) N_from++;
	while (N_to > N_from && _isBlank(S[N_to - 1])) N_to--;
	return S.substr(N_from, N_to - N_from);
}

// Digits whose leading zeros a spreadsheet drops: "007" and "7" are alike.
std::string _withoutLeadingZeros(const std::string& S) {
	if (S.empty() || S.find_first_not_of("0123456789") != std::string::npos) return S;
	size_t N_first = S.find_first_not_of('0');
	return N_first == std::string::npos ? std::string("0") : S.substr(N_first);
}

// The samples of family S_fid whose IID the IID S_iid may be written for:
// the same once leading zeros are dropped, or once the family ID is
// prefixed (FID_IID); else every sample of the family.  At most N_max.
std::vector<std::string> _familyCandidates(const cIO& X_io, const std::string& S_fid, const std::string& S_iid,
                                           bool& B_alike, size_t N_max = 3) {
	std::vector<std::string> Sa_alike, Sa_any;
	const std::string        S_bare = _withoutLeadingZeros(S_iid);
	for (const auto& X_pair : X_io.Xm_sample) {
		const SampleRecord& X_s = X_pair.second;
		if (X_s.S_FID != S_fid || !X_s.B_hasLine) continue;
		if (_withoutLeadingZeros(X_s.S_IID) == S_bare || X_s.S_IID == S_fid + "_" + S_iid)
			Sa_alike.push_back(X_s.S_IID);
		else if (Sa_any.size() < N_max)
			Sa_any.push_back(X_s.S_IID);
	}
	B_alike = !Sa_alike.empty();
	std::vector<std::string>& Sa = B_alike ? Sa_alike : Sa_any;
	if (Sa.size() > N_max) Sa.resize(N_max);
	return Sa;
}

// "[a], [b] and [c]".
std::string _listed(const std::vector<std::string>& Sa, const std::string& S_fid) {
	std::string S;
	for (size_t k = 0; k < Sa.size(); k++)
		S += (k == 0 ? "" : k + 1 == Sa.size() ? " and " : ", ") + ("[" + S_fid + "::" + Sa[k] + "]");
	return S;
}

} // namespace

namespace {

// What to do when the FIDs of a file differ from the dataset's (S_write:
// how the file's FIDs are made the dataset's): write the dataset's FIDs, or
// give --fam the FAM file whose families it names; a dataset of a VCF file's
// samples (every FID its IID) is told that it holds no pedigree.
std::string _fidRemedy(const cIO& X_io, const std::string& S_write) {
	bool B_families = false;
	for (const SampleRecord* Xp : X_io.Xa_sample)
		if (Xp->S_FID != Xp->S_IID) B_families = true;
	if (B_families)
		return strFormat("A sample is found by its IID, and its FID in the file must be the dataset's: %s, or give "
		                 "--fam the FAM file whose families the file names",
		                 S_write.c_str());
	return strFormat("Every sample of the dataset is a family of its own (FID = IID), as plink1.9 --double-id writes "
	                 "the samples of a VCF file, so the dataset holds no pedigree: give the pedigree as --fam, a FAM "
	                 "file of the BED file's samples in their order (docs/vcf-study.md writes it from a pedigree "
	                 "file); for samples that are not related, %s",
	                 S_write.c_str());
}

} // namespace

std::string cFileSamples::writeMended(const std::string& S_ext) const {
	// The mended IDs by the file's line.
	std::map<int64_t, FileSampleLine> Xm_mended;
	for (size_t k = 0; k < Xa_line.size(); k++) {
		const SampleMatch& X = Xa_match[k];
		FileSampleLine     L = Xa_line[k];
		if (X.N_how == SAMPLE_OTHER_FAMILY)
			L.S_FID = X.S_dataFid;
		else if (X.N_how == SAMPLE_PREFIXED && X.N_candidates == 1 && !L.S_FID.empty() && !_prefixSettled(X))
			L.S_IID = X.S_dataIid;
		else
			continue;
		Xm_mended[L.N_line] = L;
	}
	std::string S_copy = copyTableRepaired(S_path, "file of samples", S_ext.c_str(), [&](size_t N_line, TableLine& Sa) {
		auto X_it = Xm_mended.find((int64_t)N_line);
		if (X_it != Xm_mended.end() && Sa.size() >= 2) {
			Sa[0] = X_it->second.S_FID;
			Sa[1] = X_it->second.S_IID;
		}
		return true;
	});
	LOGOUTPUT("writeMended", "The %s [%s] with the dataset's IDs on the lines that give others is written to [%s]\n",
	          S_kind.c_str(), S_path.c_str(), S_copy.c_str());
	return S_copy;
}

void cFileSamples::_judgeQuotedBlanks(const char* S_func) const {
	// Lines that name no sample with IDs that hold a blank or a tab at an
	// end, which only quotes can keep, and would name one without them.
	size_t      N_first = Xa_line.size();
	uint32_t    N_blanked = 0;
	SampleMatch X_bare;
	for (size_t k = 0; k < Xa_line.size(); k++) {
		const FileSampleLine& L = Xa_line[k];
		if (Xa_match[k].named()) continue;
		const std::string S_fid = _trimmed(L.S_FID), S_iid = _trimmed(L.S_IID);
		if (S_fid == L.S_FID && S_iid == L.S_IID) continue;
		SampleMatch X = _matchLine(X_io, S_fid, S_iid, B_byIid || S_fid.empty() || S_fid == S_iid, Xm_tail);
		if (!X.named()) continue;
		if (!N_blanked++) N_first = k, X_bare = X;
	}
	if (!N_blanked) return;
	const FileSampleLine& L = Xa_line[N_first];
	// The IDs as quoted in the file, and without their blanks.
	const std::string S_quoted =
	    L.S_FID.empty() ? "[\"" + L.S_IID + "\"]" : "[\"" + L.S_FID + "\" \"" + L.S_IID + "\"]";
	FileSampleLine L_bare{_trimmed(L.S_FID), _trimmed(L.S_IID), L.N_line};
	haltMsg(S_func,
	        "The %s [%s] gives IDs with blanks inside their quotes: %s %s, which names no sample of the dataset, "
	        "where %s would name its sample [%s::%s] ([%u] %s no sample so).  A field in quotes is read as it "
	        "stands, its blanks included (R's write.table writes a text padded by format() or formatC() so): write "
	        "the IDs without those blanks (in R, trimws() before write.table)",
	        S_kind.c_str(), S_path.c_str(), _gives(L).c_str(), S_quoted.c_str(), _given(L_bare).c_str(),
	        X_bare.S_dataFid.c_str(), L_bare.S_IID.c_str(), N_blanked,
	        B_ids ? "IDs of the file name" : N_blanked == 1 ? "line of the file names" : "lines of the file name");
}

void cFileSamples::_judgeFamilyLacksIid(const char* S_func) const {
	size_t   N_first  = Xa_line.size();
	uint32_t N_lacked = 0;
	for (size_t k = 0; k < Xa_line.size(); k++)
		if (Xa_match[k].B_familyLacksIid && !N_lacked++) N_first = k;
	if (!N_lacked) return;
	const FileSampleLine& L = Xa_line[N_first];
	const SampleMatch&    X = Xa_match[N_first];
	bool                  B_alike = false;
	const std::vector<std::string> Sa_own = _familyCandidates(X_io, L.S_FID, L.S_IID, B_alike);
	const std::string S_own =
	    Sa_own.empty() ? std::string()
	    : B_alike      ? strFormat(", or its sample %s, its IID written otherwise (a spreadsheet drops the leading "
	                               "zeros of a number)",
	                               _listed(Sa_own, L.S_FID).c_str())
	                   : strFormat(", or a sample of it (such as %s) whose IID the file writes otherwise",
	                               _listed(Sa_own, L.S_FID).c_str());
	haltMsg(S_func,
	        "In the %s [%s], %s %s, but the family [%s] of %s has no sample [%s]: the line may name the dataset's sample "
	        "[%s::%s] of another family, its FID written otherwise%s.  The file cannot tell which ([%u] %s so): "
	        "write %s with the FID and IID of the sample %s means, as %s gives them",
	        S_kind.c_str(), S_path.c_str(), _gives(L).c_str(), _given(L).c_str(), L.S_FID.c_str(),
	        _datasetNamed(X_io).c_str(), L.S_IID.c_str(), X.S_dataFid.c_str(), L.S_IID.c_str(), S_own.c_str(), N_lacked,
	        N_lacked == 1 ? "line of the file is" : "lines of the file are", N_lacked == 1 ? "that line" : "each such line",
	        N_lacked == 1 ? "it" : "each", _datasetNamed(X_io).c_str());
}

void cFileSamples::_judgeRepeatedIids(const char* S_func) const {
	if (!B_byIid || B_ids) return;
	// Each IID with the lines that give it, in the order first met.
	std::map<std::string, std::vector<int64_t>> Xm_lines;
	std::vector<std::string>                    Sa_order;
	for (const FileSampleLine& L : Xa_line) {
		std::vector<int64_t>& Na = Xm_lines[L.S_IID];
		if (Na.empty()) Sa_order.push_back(L.S_IID);
		Na.push_back(L.N_line);
	}
	std::string S_shown;
	uint32_t    N_repeated = 0;
	for (const std::string& S_iid : Sa_order) {
		const std::vector<int64_t>& Na = Xm_lines[S_iid];
		if (Na.size() < 2 || N_repeated++ >= 3) continue;
		S_shown += strFormat("%s[%s] at lines [%lld] and [%lld]%s", S_shown.empty() ? "" : "; ", S_iid.c_str(),
		                     (long long)Na[0], (long long)Na[1],
		                     Na.size() > 2 ? strFormat(" and [%zu] more", Na.size() - 2).c_str() : "");
	}
	if (!N_repeated) return;
	haltMsg(S_func,
	        "The %s [%s] gives no family (every FID of it is its IID, as R's row names or plink --double-id write "
	        "them), so it names samples by IID alone, and [%u] IIDs are on more than one line (%s%s): such lines "
	        "cannot say whether they name one sample or samples of several families that share the IID (animals "
	        "numbered within litters, or IDs whose leading zeros a spreadsheet dropped), and each would be taken for "
	        "the one sample of the dataset with that IID.  Give every line its sample's FID, as %s gives them",
	        S_kind.c_str(), S_path.c_str(), N_repeated, S_shown.c_str(), N_repeated > 3 ? "; ..." : "",
	        _datasetNamed(X_io).c_str());
}

void cFileSamples::judge(const char* S_func, const MendedCopy& X_copy) const {
	// The causes that no copy mends, first.
	_judgeQuotedBlanks(S_func);
	_judgeFamilyLacksIid(S_func);
	// The mended copy, written once the verdict halts: the words that name it.
	auto F_mended = [&](const char* S_what) {
		const std::string S_copy = writeMended(X_copy.S_ext);
		return strFormat("[%s] holds the file with %s, every other line as it is (give %s)", S_copy.c_str(), S_what,
		                 X_copy.F_give(S_copy).c_str());
	};
	// Lines of another family: the first one named, and how many.
	size_t   N_first = Xa_line.size();
	uint32_t N_other = 0;
	for (size_t k = 0; k < Xa_line.size(); k++)
		if (Xa_match[k].N_how == SAMPLE_OTHER_FAMILY && !N_other++) N_first = k;
	if (N_other) {
		const FileSampleLine& L = Xa_line[N_first];
		const std::string&    F = Xa_match[N_first].S_dataFid;
		haltMsg(S_func,
		        "Sample [%s::%s] registered [%s] family in data: the FIDs differ, the %s [%s] giving [%s] at line "
		        "[%lld] and %s giving [%s] ([%u] %s so). %s",
		        L.S_FID.c_str(), L.S_IID.c_str(), F.c_str(), S_kind.c_str(), S_path.c_str(), L.S_FID.c_str(),
		        (long long)L.N_line, _datasetNamed(X_io).c_str(), F.c_str(), N_other,
		        N_other == 1 ? "line of the file differs" : "lines of the file differ",
		        _fidRemedy(X_io, X_copy.offered() ? "write the dataset's FIDs in the file: " +
		                                                F_mended("the dataset's FIDs on the lines that give others")
		                                          : std::string("write the dataset's FIDs in the file"))
		            .c_str());
	}

	// Prefixed IIDs whose samples no line names exactly.
	uint32_t N_prefixed = 0;
	N_first             = Xa_line.size();
	for (size_t k = 0; k < Xa_line.size(); k++)
		if (Xa_match[k].N_how == SAMPLE_PREFIXED && !_prefixSettled(Xa_match[k]) && !N_prefixed++) N_first = k;
	if (N_prefixed) {
		const FileSampleLine& L = Xa_line[N_first];
		const SampleMatch&    X = Xa_match[N_first];
		const std::string     S_given =
		    L.S_FID.empty() || B_byIid ? "[" + L.S_IID + "]" : "[" + L.S_FID + "::" + L.S_IID + "]";
		const std::string S_how =
		    X_copy.offered() && !L.S_FID.empty() ? ": " + F_mended("those IIDs so prefixed") : std::string();
		if (X.N_candidates > 1)
			haltMsg(S_func,
			        "The %s [%s] names samples by IIDs numbered within their families, without the family ID that "
			        "the dataset's IIDs carry: %s %s, the IID of [%u] samples of the dataset once "
			        "their family ID is taken off (the first: [%s::%s]), and the file cannot tell them apart.  Write "
			        "its IDs as the dataset's IIDs (FID_IID, as the command of docs/input-files.md prefixes the "
			        "IIDs of a FAM file)",
			        S_kind.c_str(), S_path.c_str(), _gives(L).c_str(), S_given.c_str(), X.N_candidates,
			        X.S_dataFid.c_str(), X.S_dataIid.c_str());
		if (!X.B_fileHasPrefix)
			haltMsg(S_func,
			        "[%u] %s of the %s [%s] name samples by the IID without the family ID that the dataset's IIDs "
			        "carry (FID_IID, as the command of docs/input-files.md prefixes the IIDs of a FAM file for families that number "
			        "their members alike): %s %s, the dataset's sample [%s::%s].  Prefix the file's "
			        "IIDs the same way%s",
			        N_prefixed, B_ids ? "IDs" : "lines", S_kind.c_str(), S_path.c_str(), _gives(L).c_str(),
			        S_given.c_str(), X.S_dataFid.c_str(), X.S_dataIid.c_str(), S_how.c_str());
		haltMsg(S_func,
		        "[%u] %s of the %s [%s] name samples by the IID with the family ID prefixed (FID_IID, as the "
		        "command of docs/input-files.md writes the IIDs of a FAM file), which the dataset's IIDs do not carry: %s %s, the "
		        "dataset's sample [%s::%s].  Give the file the dataset's IIDs%s, or give the dataset the prefixed ones "
		        "(--fam with the FAM file that the command of docs/input-files.md writes)",
		        N_prefixed, B_ids ? "IDs" : "lines", S_kind.c_str(), S_path.c_str(), _gives(L).c_str(), S_given.c_str(),
		        X.S_dataFid.c_str(), X.S_dataIid.c_str(),
		        X_copy.offered() && !L.S_FID.empty() ? (": " + F_mended("the dataset's IIDs on those lines")).c_str()
		                                             : "");
	}

	_judgeRepeatedIids(S_func);

	// Matched by IID although the dataset gives another FID.
	uint32_t N_byIid = 0;
	N_first          = Xa_line.size();
	for (size_t k = 0; k < Xa_line.size(); k++)
		if (Xa_match[k].N_how == SAMPLE_BY_IID && !N_byIid++) N_first = k;
	if (N_byIid)
		LOGNOTE(S_func,
		        "[%u] samples of the %s [%s] are matched by their IID alone: every FID of that file is its IID, as a "
		        "table written from R's row names or plink --double-id holds them, and %s gives them other FIDs (the "
		        "first: [%s], where it gives [%s])\n",
		        N_byIid, S_kind.c_str(), S_path.c_str(), _datasetNamed(X_io).c_str(), Xa_line[N_first].S_IID.c_str(),
		        Xa_match[N_first].S_dataFid.c_str());
}

uint32_t cFileSamples::absent() const {
	uint32_t N = 0;
	for (const SampleMatch& X : Xa_match) N += X.N_how == SAMPLE_ABSENT || (X.N_how == SAMPLE_PREFIXED && _prefixSettled(X));
	return N;
}

void cFileSamples::logAbsent(const char* S_func) const {
	const uint32_t N_logged = 9;
	uint32_t       N        = 0;
	for (size_t k = 0; k < Xa_line.size(); k++) {
		const SampleMatch& X = Xa_match[k];
		if (X.N_how != SAMPLE_ABSENT && !(X.N_how == SAMPLE_PREFIXED && _prefixSettled(X))) continue;
		const FileSampleLine& L = Xa_line[k];
		if (N++ < N_logged)
			logPrint(1, S_func, "Sample [%s] in [%s] is not exists in the dataset\n",
			         (L.S_FID.empty() ? L.S_IID : L.S_FID + "::" + L.S_IID).c_str(), S_path.c_str());
	}
	if (N)
		logPrint(1, S_func, "[%u] %s of the %s [%s] name no sample of the dataset and are skipped\n", N,
		         B_ids ? "IDs" : "lines", S_kind.c_str(), S_path.c_str());
}
