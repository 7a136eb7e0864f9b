// Checks of a FAM file against the genotypes it describes: the number of
// fields a FAM line holds, and a FAM file given in the place of the BED
// file's own (--fam), whose lines must be the BED file's samples in the
// BED file's order, since the genotype blocks hold no sample IDs.  A sample
// is told by its IDs: the same IID, or an IID that carries the BED file's
// (its FID and IID joined, a prefix or a suffix added) by one rule for the
// whole file.  Where the IDs share nothing, the order rests on the file.
// The remedies are written from what was read: the --fam file's lines in
// the BED file's order, or a pedigree file made a FAM file.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/common.h"
#include "frame/option.h"
#include "frame/stream.h"
#include "frame/table_copy.h"
#include "frame/text.h"
#include "io/plink.h"

namespace {

const char* const S_FAM_FUNC = "_loadBED_FAM";
const char        C_FID      = '\x01';
const char        C_IID      = '\x02';

bool _sameFile(const char* S_a, const char* S_b) {
	struct stat X_a, X_b;
	if (stat(S_a, &X_a) || stat(S_b, &X_b)) return false;
	return X_a.st_dev == X_b.st_dev && X_a.st_ino == X_b.st_ino;
}

// The sex a FAM line's field gives, by the run's sex codes.
int8_t _sexOf(const std::string& S_given) {
	const std::string S_field = wholeNumberDigits(S_given); // "1.0" is the code 1, as the FAM reader reads it
	if (S_field.size() != 1) return 0;
	if (S_field[0] == (char)OPT.N_sexMale) return 1;
	if (S_field[0] == (char)OPT.N_sexFemale) return 2;
	return 0;
}

// The lines of a FAM file up to its end, read as the sample readers read
// them: an empty line ends it, as it ends the FAM reader, or is passed over
// under --passemptyline, as the FAM reader passes it.
std::vector<TableLine> _famLines(const std::string& S_path) {
	std::vector<TableLine> Xa_line = readTableLines(S_path, "FAM file");
	const bool             B_pass  = streamSettings().B_passEmptyLine;
	auto X_end = B_pass ? std::remove_if(Xa_line.begin(), Xa_line.end(), [](const TableLine& Sa) { return Sa.empty(); })
	                    : std::find_if(Xa_line.begin(), Xa_line.end(), [](const TableLine& Sa) { return Sa.empty(); });
	Xa_line.erase(X_end, Xa_line.end());
	return Xa_line;
}

// The samples of FAM lines of the given columns.
std::vector<FamSample> _famSamples(const std::vector<TableLine>& Xa_line, const FamColumns& X_cols) {
	std::vector<FamSample> Xa_sample;
	for (const TableLine& Sa_field : Xa_line) {
		size_t    k    = 0;
		auto      next = [&]() { return k < Sa_field.size() ? Sa_field[k++] : std::string(); };
		FamSample X;
		if (X_cols.B_fid) X.S_fid = next();
		X.S_iid = next();
		if (X_cols.B_parents) {
			X.S_father = next();
			X.S_mother = next();
		}
		if (X_cols.B_sex) X.N_sex = _sexOf(next());
		Xa_sample.push_back(X);
	}
	return Xa_sample;
}

// A FAM line as text, for messages: its FID, IID, parents and sex as read.
std::string _famText(const FamSample& X, const FamColumns& X_cols) {
	std::string S_text = X_cols.B_fid ? X.S_fid + " " + X.S_iid : X.S_iid;
	if (X_cols.B_parents) S_text += " " + X.S_father + " " + X.S_mother;
	if (X_cols.B_sex) S_text += X.N_sex == 1 ? " male" : X.N_sex == 2 ? " female" : " unknown-sex";
	return S_text;
}

// A sample's IDs as text, for messages.
std::string _idText(const FamSample& X) { return X.S_fid.empty() ? X.S_iid : X.S_fid + " " + X.S_iid; }

// --- Which line names which sample ------------------------------------------------------------

// The lines of a file by IID, and by FID and IID joined.
struct IdIndex {
	std::unordered_map<std::string, std::vector<long>> Xm_iid;
	std::unordered_map<std::string, long>              Xm_pair;
	size_t                                             N_lines;
	explicit IdIndex(const std::vector<FamSample>& Xa) : N_lines(Xa.size()) {
		for (size_t k = 0; k < Xa.size(); k++) {
			Xm_iid[Xa[k].S_iid].push_back((long)k);
			Xm_pair.emplace(Xa[k].S_fid + "\t" + Xa[k].S_iid, (long)k);
		}
	}
	bool iidsUnique() const { return Xm_iid.size() == N_lines; }
	// The line of the IDs: the same FID and IID, else the one line of the IID.
	long find(const std::string& S_fid, const std::string& S_iid) const {
		auto X_pair = Xm_pair.find(S_fid + "\t" + S_iid);
		if (!S_fid.empty() && X_pair != Xm_pair.end()) return X_pair->second;
		auto X_iid = Xm_iid.find(S_iid);
		return X_iid != Xm_iid.end() && X_iid->second.size() == 1 ? X_iid->second[0] : -1;
	}
};

// The line of the file of X_to that each line of Xa_from names through the
// rule (an empty template: the same IDs), -1 for none, one to one; false
// when two lines of Xa_from give one key, or a rule meets a repeated IID.
bool _linesThrough(const IidCarrier& X_rule, const std::vector<FamSample>& Xa_from, const IdIndex& X_to,
                   std::vector<long>& Na_to) {
	Na_to.assign(Xa_from.size(), -1);
	if (!X_rule.S_template.empty() && !X_to.iidsUnique()) return false;
	std::vector<uint8_t> Ba_taken(X_to.N_lines, 0);
	for (size_t j = 0; j < Xa_from.size(); j++) {
		long k = X_to.find(Xa_from[j].S_fid, Xa_from[j].S_iid);
		if (k < 0 && !X_rule.S_template.empty()) {
			auto X_it = X_to.Xm_iid.find(X_rule.apply(Xa_from[j].S_fid, Xa_from[j].S_iid));
			if (X_it != X_to.Xm_iid.end()) k = X_it->second[0];
		}
		if (k < 0) continue;
		if (Ba_taken[k]++) return false;
		Na_to[j] = k;
	}
	return true;
}

// The templates under which S_to is the IID S_iid of family S_fid with
// constant texts around it (S_fid maybe among them).
void _templatesOf(const std::string& S_fid, const std::string& S_iid, const std::string& S_to,
                  std::set<std::string>& Ss_out) {
	if (S_iid.empty() || S_iid == S_to) return;
	for (size_t p = S_to.find(S_iid); p != std::string::npos; p = S_to.find(S_iid, p + 1)) {
		std::string S_pre = S_to.substr(0, p), S_suf = S_to.substr(p + S_iid.size());
		Ss_out.insert(S_pre + C_IID + S_suf);
		if (S_fid.empty()) continue;
		size_t q = S_pre.find(S_fid);
		if (q != std::string::npos) Ss_out.insert(S_pre.substr(0, q) + C_FID + S_pre.substr(q + S_fid.size()) + C_IID + S_suf);
		q = S_suf.find(S_fid);
		if (q != std::string::npos) Ss_out.insert(S_pre + C_IID + S_suf.substr(0, q) + C_FID + S_suf.substr(q + S_fid.size()));
	}
}

// The templates that a few renamed lines of Xa_to suggest: each substring
// of their IIDs that is an IID of Xa_from, with that sample's FID.
std::set<std::string> _candidateTemplates(const std::vector<FamSample>& Xa_from, const std::vector<FamSample>& Xa_to) {
	const size_t N_SOURCES = 8;
	IdIndex      X_from(Xa_from);
	std::set<std::string> Ss;
	size_t N_used = 0;
	for (size_t k = 0; k < Xa_to.size() && N_used < N_SOURCES; k++) {
		const std::string& S_to = Xa_to[k].S_iid;
		if (X_from.Xm_iid.count(S_to)) continue;
		N_used++;
		for (size_t a = 0; a < S_to.size(); a++)
			for (size_t n = 1; a + n <= S_to.size(); n++) {
				auto X_it = X_from.Xm_iid.find(S_to.substr(a, n));
				if (X_it == X_from.Xm_iid.end()) continue;
				for (long i : X_it->second) _templatesOf(Xa_from[i].S_fid, Xa_from[i].S_iid, S_to, Ss);
			}
	}
	return Ss;
}

bool _covers(const std::vector<long>& Na) {
	return std::all_of(Na.begin(), Na.end(), [](long k) { return k >= 0; });
}

// The own and given files' lines and their indexes.
struct FamPair {
	const std::vector<FamSample>& Xa_own;
	const std::vector<FamSample>& Xa_given;
	const IdIndex                 X_own, X_given;
	FamPair(const std::vector<FamSample>& Xa_o, const std::vector<FamSample>& Xa_g)
	    : Xa_own(Xa_o), Xa_given(Xa_g), X_own(Xa_o), X_given(Xa_g) {}
};

// The given line of each own line through X_rule; Na_own: the own line of
// each given line.  False when the rule is not one to one.
bool _mapThrough(const IidCarrier& X_rule, const FamPair& X_pair, std::vector<long>& Na_given,
                 std::vector<long>& Na_own) {
	const std::vector<FamSample>& Xa_own   = X_pair.Xa_own;
	const std::vector<FamSample>& Xa_given = X_pair.Xa_given;
	if (!X_rule.B_reverse) {
		if (!_linesThrough(X_rule, Xa_own, X_pair.X_given, Na_given)) return false;
		Na_own.assign(Xa_given.size(), -1);
		for (size_t j = 0; j < Na_given.size(); j++)
			if (Na_given[j] >= 0) Na_own[Na_given[j]] = (long)j;
		return true;
	}
	if (!_linesThrough(X_rule, Xa_given, X_pair.X_own, Na_own)) return false;
	Na_given.assign(Xa_own.size(), -1);
	for (size_t k = 0; k < Na_own.size(); k++)
		if (Na_own[k] >= 0) Na_given[Na_own[k]] = (long)k;
	return true;
}

} // namespace

std::string IidCarrier::apply(const std::string& S_fid, const std::string& S_iid) const {
	std::string S;
	for (char c : S_template) S += c == C_FID ? S_fid : c == C_IID ? S_iid : std::string(1, c);
	return S;
}

std::string IidCarrier::text() const {
	std::string S;
	for (char c : S_template) S += c == C_FID ? "<FID>" : c == C_IID ? "<IID>" : std::string(1, c);
	return S;
}

FamCorrespondence correspondFamSamples(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                                       bool B_everyOwn) {
	FamCorrespondence X;
	const FamPair     X_pair(Xa_own, Xa_given);
	std::vector<long> Na_own;
	auto              F_enough = [&]() { return B_everyOwn ? _covers(X.Na_given) : _covers(Na_own); };
	if (_mapThrough(X.X_rule, X_pair, X.Na_given, Na_own) && F_enough()) {
		X.B_found = true;
		return X;
	}
	for (bool B_reverse : {false, true}) {
		X.X_rule.B_reverse = B_reverse;
		for (const std::string& S_template :
		     B_reverse ? _candidateTemplates(Xa_given, Xa_own) : _candidateTemplates(Xa_own, Xa_given)) {
			X.X_rule.S_template = S_template;
			if (_mapThrough(X.X_rule, X_pair, X.Na_given, Na_own) && F_enough()) {
				X.B_found = true;
				return X;
			}
		}
	}
	X = FamCorrespondence();
	X.Na_given.assign(Xa_own.size(), -1);
	return X;
}

namespace {

// --- Lines that share no ID: what the own file says of its samples ------------------------------

// The parents that a file's lines name: a line of the file (found in the
// line's family first, then by IID as the samples are keyed), a sample
// without a line (its family and ID, "\t"-joined), or none.
class cFamParents {
public:
	cFamParents(const std::vector<FamSample>& Xa, std::vector<std::string> Sa_missingCodes)
		: Sa_missing(std::move(Sa_missingCodes)), X_index(Xa) {}
	struct Ref {
		long        N_line = -1; // a line of the file
		std::string S_absent;    // else a parent without a line; both empty: no parent
	};
	bool isParent(const std::string& S_name) const {
		return std::find(Sa_missing.begin(), Sa_missing.end(), S_name) == Sa_missing.end();
	}
	Ref find(const std::string& S_fid, const std::string& S_name) const {
		Ref X;
		if (!isParent(S_name)) return X;
		X.N_line = X_index.find(S_fid, S_name);
		if (X.N_line < 0) X.S_absent = S_fid + "\t" + S_name;
		return X;
	}

private:
	std::vector<std::string> Sa_missing;
	IdIndex                  X_index;
};

// A renaming that must stay one to one: a name paired with a second partner,
// either way, breaks it.
class cRenaming {
public:
	bool pair(const std::string& S_a, const std::string& S_b) {
		auto X_to   = Xm_to.emplace(S_a, S_b);
		auto X_from = Xm_from.emplace(S_b, S_a);
		return X_to.first->second == S_b && X_from.first->second == S_a;
	}

private:
	std::map<std::string, std::string> Xm_to, Xm_from;
};

// Whether two parents are the same under the renamings: the same line, or
// parents without a line renamed one to one.
bool _sameParent(const cFamParents::Ref& X_own, const cFamParents::Ref& X_given, cRenaming& X_absent) {
	if (X_own.N_line >= 0 || X_given.N_line >= 0) return X_own.N_line == X_given.N_line;
	if (X_own.S_absent.empty() || X_given.S_absent.empty()) return X_own.S_absent.empty() && X_given.S_absent.empty();
	return X_absent.pair(X_own.S_absent, X_given.S_absent);
}

// Two files' lines that share no ID, compared by what the own file says of
// its samples: a family of several members, parents, a known sex.  A
// founder, a family of one and an unknown sex say nothing, so that a
// pedigree of study IDs may give the samples of a laboratory's FAM file of
// founders their families, parents and sexes.
class cStatedFacts {
public:
	cStatedFacts(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
	             const FamColumns& X_given, const std::string& S_missingParent)
		: Xa_own(Xa_own), Xa_given(Xa_given), X_cols(X_given), X_ownParents(Xa_own, {"0", S_missingParent}),
		  X_givenParents(Xa_given, {S_missingParent}) {
		for (const FamSample& X_o : Xa_own) Xm_members[X_o.S_fid]++;
	}
	// What line k says otherwise of its sample ("family", "father",
	// "mother", "sex"), or null; the lines before it were compared already.
	const char* differs(size_t k) {
		const FamSample& X_o = Xa_own[k];
		const FamSample& X_g = Xa_given[k];
		// A family renamed to the name of another family of the own file is
		// that family, misplaced.
		bool B_otherFamily = X_o.S_fid != X_g.S_fid && Xm_members.count(X_g.S_fid);
		bool B_family      = Xm_members[X_o.S_fid] > 1;
		if (X_cols.B_fid && (B_otherFamily || (B_family && !X_families.pair(X_o.S_fid, X_g.S_fid)))) return "family";
		bool B_parents = X_ownParents.isParent(X_o.S_father) || X_ownParents.isParent(X_o.S_mother);
		if (X_cols.B_parents && B_parents && !_parent(X_o.S_fid, X_o.S_father, X_g.S_fid, X_g.S_father)) return "father";
		if (X_cols.B_parents && B_parents && !_parent(X_o.S_fid, X_o.S_mother, X_g.S_fid, X_g.S_mother)) return "mother";
		if (X_cols.B_sex && X_o.N_sex && X_g.N_sex && X_o.N_sex != X_g.N_sex) return "sex";
		return nullptr;
	}

private:
	bool _parent(const std::string& S_ownFid, const std::string& S_own, const std::string& S_givenFid,
	             const std::string& S_given) {
		return _sameParent(X_ownParents.find(S_ownFid, S_own), X_givenParents.find(S_givenFid, S_given), X_absent);
	}
	const std::vector<FamSample>& Xa_own;
	const std::vector<FamSample>& Xa_given;
	const FamColumns              X_cols;
	const cFamParents             X_ownParents, X_givenParents;
	cRenaming                     X_families, X_absent;
	std::map<std::string, size_t> Xm_members;
};

// The first line that holds an IID of the own file's other lines: that
// sample, misplaced.
bool _movedSample(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given, FamMatch& X) {
	std::map<std::string, size_t> Xm_ownLine;
	for (size_t k = 0; k < Xa_own.size(); k++) Xm_ownLine.emplace(Xa_own[k].S_iid, k);
	for (size_t k = 0; k < std::min(Xa_own.size(), Xa_given.size()); k++) {
		auto X_at = Xm_ownLine.find(Xa_given[k].S_iid);
		if (Xa_given[k].S_iid == Xa_own[k].S_iid || X_at == Xm_ownLine.end()) continue;
		X.N_kind    = FAM_MOVED;
		X.N_line    = k;
		X.N_ownLine = X_at->second;
		return true;
	}
	return false;
}

} // namespace

FamMatch matchFamSamples(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                         const FamColumns& X_given, const std::string& S_missingParent) {
	FamMatch     X;
	const size_t N_line = std::min(Xa_own.size(), Xa_given.size());
	size_t       i      = 0;
	while (i < N_line && Xa_own[i].S_iid == Xa_given[i].S_iid) i++;
	if (i == N_line || _movedSample(Xa_own, Xa_given, X)) return X;
	X.N_line = i;
	// IIDs that carry the own file's: the order is told by them.
	FamCorrespondence X_by = correspondFamSamples(Xa_own, Xa_given, false);
	if (X_by.B_found) {
		X.X_rule = X_by.X_rule;
		X.N_kind = FAM_CARRIED;
		std::vector<long> Na_own(Xa_given.size(), -1);
		for (size_t j = 0; j < X_by.Na_given.size(); j++) Na_own[X_by.Na_given[j]] = (long)j;
		for (size_t k = 0; k < Na_own.size(); k++)
			if (Na_own[k] != (long)k) {
				X.N_kind    = FAM_CARRIED_MOVED;
				X.N_line    = k;
				X.N_ownLine = (size_t)Na_own[k];
				break;
			}
		return X;
	}
	// Lines of the own IIDs beside lines of others: the others are other samples.
	size_t N_same = 0;
	for (size_t k = 0; k < N_line; k++) N_same += Xa_own[k].S_iid == Xa_given[k].S_iid;
	if (N_same) {
		X.N_kind     = FAM_OTHER;
		X.N_diffLine = i;
		X.S_differs  = "IID";
		return X;
	}
	// IIDs that share nothing: only what the own file says can be compared.
	cStatedFacts X_facts(Xa_own, Xa_given, X_given, S_missingParent);
	X.N_kind = FAM_UNCHECKED;
	for (size_t k = 0; k < N_line; k++)
		if (const char* S_differs = X_facts.differs(k)) {
			X.N_kind     = FAM_OTHER;
			X.N_diffLine = k;
			X.S_differs  = S_differs;
			return X;
		}
	return X;
}

namespace {

// --- Remedies written from what was read -------------------------------------------------------

// How a user gets the FAM file of the BED file's samples from the --fam
// file S_fam: its lines (Xa_line, whole) written in the BED file's order
// where the IDs tell each sample's line, else what they lack.
std::string _orderedRemedy(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                           const std::vector<TableLine>& Xa_line, const std::string& S_fam, const std::string& S_own) {
	FamCorrespondence X = correspondFamSamples(Xa_own, Xa_given, true);
	if (!X.B_found) {
		X = correspondFamSamples(Xa_own, Xa_given, false);
		size_t N_lack = 0, N_first = 0;
		for (size_t j = 0; j < X.Na_given.size(); j++)
			if (X.Na_given[j] < 0 && !N_lack++) N_first = j;
		return strFormat("[%u] samples of [%s] have no line in [%s] that names them (such as [%s]): a FAM file gives "
		                 "every sample of the BED file a line, in the order of [%s]",
		                 (unsigned)N_lack, S_own.c_str(), S_fam.c_str(), _idText(Xa_own[N_first]).c_str(), S_own.c_str());
	}
	std::vector<TableLine> Xa_out;
	std::vector<uint8_t>   Ba_used(Xa_line.size(), 0);
	for (long k : X.Na_given) {
		Xa_out.push_back(Xa_line[k]);
		Ba_used[k] = 1;
	}
	std::string S_copy = writeTableCopy("ordered.fam", Xa_out);
	LOGOUTPUT(S_FAM_FUNC, "The lines of [%s] in the order of [%s] are written to [%s]\n", S_fam.c_str(),
	          S_own.c_str(), S_copy.c_str());
	std::string S_left;
	size_t      N_left = (size_t)std::count(Ba_used.begin(), Ba_used.end(), 0);
	if (N_left) {
		size_t k = std::find(Ba_used.begin(), Ba_used.end(), 0) - Ba_used.begin();
		S_left   = strFormat(" ([%u] of its lines name no sample of the BED file and are left out, such as [%s])",
		                     (unsigned)N_left, _idText(Xa_given[k]).c_str());
	}
	std::string S_by = X.X_rule.S_template.empty()
	                       ? std::string("by its IIDs")
	                       : strFormat("by its IIDs, each [%s] of the BED file's", X.X_rule.text().c_str());
	if (X.X_rule.B_reverse)
		S_by = strFormat("by its IDs, which the BED file's IIDs carry as [%s]", X.X_rule.text().c_str());
	return strFormat("[%s] names every sample of [%s] %s: [%s] holds its lines, each whole, in the order of [%s]%s: "
	                 "give --fam %s",
	                 S_fam.c_str(), S_own.c_str(), S_by.c_str(), S_copy.c_str(), S_own.c_str(), S_left.c_str(),
	                 shellWord(S_copy).c_str());
}

FamColumns _givenColumns() {
	FamColumns X;
	X.B_fid     = !OPT.B_nofid;
	X.B_parents = !OPT.B_noparent;
	X.B_sex     = !OPT.B_nosex;
	return X;
}

std::string _missingParent() { return OPT.isAssigned("misparent") && OPT.S_misparent ? OPT.S_misparent : "0"; }

void _compareWithOwnFam(const cIO* Xp_io, const std::string& S_fam, const std::string& S_own) {
	const FamColumns             X_cols   = _givenColumns();
	const std::vector<TableLine> Xa_line  = _famLines(S_fam);
	std::vector<FamSample>       Xa_given = _famSamples(Xa_line, X_cols);
	std::vector<FamSample>       Xa_own   = _famSamples(_famLines(S_own), FamColumns());
	if (Xa_given.size() != Xp_io->N_sampleLine)
		haltMsg(S_FAM_FUNC, "SYSERR : FAM file [%s] read again holds [%u] lines, [%u] before", S_fam.c_str(),
		        (unsigned)Xa_given.size(), Xp_io->N_sampleLine);
	if (Xa_given.size() != Xa_own.size())
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) holds [%u] samples, but the BED file holds [%u], those of its FAM file [%s]. %s",
		        S_fam.c_str(), (unsigned)Xa_given.size(), (unsigned)Xa_own.size(), S_own.c_str(),
		        _orderedRemedy(Xa_own, Xa_given, Xa_line, S_fam, S_own).c_str());
	FamMatch X = matchFamSamples(Xa_own, Xa_given, X_cols, _missingParent());
	const FamSample& X_g = Xa_given[X.N_line];
	const FamSample& X_o = Xa_own[X.N_line];
	unsigned         N_l = (unsigned)(X.N_line + 1);
	switch (X.N_kind) {
	case FAM_SAME_IIDS: return;
	case FAM_MOVED:
	case FAM_CARRIED_MOVED: {
		std::string S_how = X.N_kind == FAM_MOVED
		                        ? std::string("the same IID")
		                        : strFormat("its IID, as the file's IIDs carry the BED file's: [%s]%s",
		                                    X.X_rule.text().c_str(), X.X_rule.B_reverse ? " of the file's IDs" : "");
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) does not list the BED file's samples in its order: line [%u] holds sample [%s], "
		        "which the BED file's FAM file [%s] holds at line [%u] ([%s], by %s), where it holds [%s]. Read so, "
		        "every genotype would go to another sample. %s",
		        S_fam.c_str(), N_l, _idText(X_g).c_str(), S_own.c_str(), (unsigned)(X.N_ownLine + 1),
		        _idText(Xa_own[X.N_ownLine]).c_str(), S_how.c_str(), _idText(X_o).c_str(),
		        _orderedRemedy(Xa_own, Xa_given, Xa_line, S_fam, S_own).c_str());
	}
	case FAM_CARRIED:
		LOGNOTE(S_FAM_FUNC,
		        "FAM file [%s] (--fam) names the BED file's samples by other IIDs than its FAM file [%s] (line [%u]: "
		        "[%s] for [%s]), which carry them as [%s]%s: by them every line holds the sample of its line there, "
		        "the same samples in the same order\n",
		        S_fam.c_str(), S_own.c_str(), N_l, X_g.S_iid.c_str(), _idText(X_o).c_str(), X.X_rule.text().c_str(),
		        X.X_rule.B_reverse ? std::string(" (the BED file's IIDs of the file's IDs)").c_str() : "");
		return;
	case FAM_UNCHECKED:
		LOGWARN(S_FAM_FUNC,
		        "FAM file [%s] (--fam) names its samples by IIDs that share nothing with those of the BED file's FAM "
		        "file [%s] (line [%u]: [%s] for [%s]), so their order cannot be checked: the genotypes of the BED "
		        "file's k-th sample go to the k-th line of [%s], as its order says. Where [%s] gives families, "
		        "parents or sexes, its lines give the same, but samples alike (two sisters, two families of one "
		        "shape) could still stand in each other's place unseen; IIDs that carry the BED file's (such as "
		        "<FID>_<IID>) let the order be checked\n",
		        S_fam.c_str(), S_own.c_str(), N_l, X_g.S_iid.c_str(), _idText(X_o).c_str(), S_fam.c_str(),
		        S_own.c_str());
		return;
	case FAM_OTHER: {
		if (X.S_differs == "IID")
			haltMsg(S_FAM_FUNC,
			        "FAM file [%s] (--fam) names other samples than the BED file's FAM file [%s]: line [%u] holds "
			        "sample [%s], which [%s] does not hold (it holds [%s] there), though other lines of [%s] name its "
			        "samples by their IIDs. Read so, the genotypes of [%s] would go to another sample: give the FAM "
			        "file of these samples in that order, or, if [%s] renames them in that order, move [%s] away: "
			        "then only the number of samples is checked, against the BED file's size",
			        S_fam.c_str(), S_own.c_str(), N_l, _idText(X_g).c_str(), S_own.c_str(), _idText(X_o).c_str(),
			        S_fam.c_str(), _idText(X_o).c_str(), S_fam.c_str(), S_own.c_str());
		const FamSample& X_gd = Xa_given[X.N_diffLine];
		const FamSample& X_od = Xa_own[X.N_diffLine];
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) names other samples than the BED file's FAM file [%s]: line [%u] holds sample "
		        "[%s], where [%s] holds [%s] (the two files share no ID), and its lines do not keep what [%s] says of "
		        "its samples: line [%u] holds [%s], where [%s] holds [%s], another %s. Read so, the genotypes could "
		        "go to other samples: give the FAM file of these samples in that order, or, if [%s] names them in "
		        "that order and changes their pedigree too, move [%s] away: then only the number of samples is "
		        "checked, against the BED file's size",
		        S_fam.c_str(), S_own.c_str(), N_l, X_g.S_iid.c_str(), S_own.c_str(), X_o.S_iid.c_str(), S_own.c_str(),
		        (unsigned)(X.N_diffLine + 1), _famText(X_gd, X_cols).c_str(), S_own.c_str(),
		        _famText(X_od, X_cols).c_str(), X.S_differs.c_str(), S_fam.c_str(), S_own.c_str());
	}
	}
}

// The numbers of samples that the BED file's size allows, when it tells:
// variant-major blocks hold four samples a byte, so the size fixes their
// number to within four; individual-major blocks fix it exactly.
bool _bedSampleRange(const std::string& S_bed, bool B_varMajor, uint32_t N_bimLines, uint64_t& N_lo,
                     uint64_t& N_hi) {
	if (S_bed == "." || N_bimLines == 0) return false;
	struct stat X_st;
	if (stat(S_bed.c_str(), &X_st) || !S_ISREG(X_st.st_mode) || X_st.st_size < 3) return false;
	FILE* H_bed = fopen(S_bed.c_str(), "rb");
	if (!H_bed) return false;
	unsigned char Na_magic[2] = {0, 0};
	size_t        N_read      = fread(Na_magic, 1, 2, H_bed);
	fclose(H_bed);
	// A gzip-compressed BED file's size tells nothing; the reader checks its length.
	if (N_read == 2 && Na_magic[0] == 0x1F && Na_magic[1] == 0x8B) return false;
	uint64_t N_payload = (uint64_t)X_st.st_size - 3;
	if (B_varMajor) {
		if (N_payload % N_bimLines) return false;
		uint64_t N_block = N_payload / N_bimLines;
		N_lo             = N_block ? 4 * N_block - 3 : 0;
		N_hi             = 4 * N_block;
		return true;
	}
	uint64_t N_block = ((uint64_t)N_bimLines + 3) / 4;
	if (N_payload % N_block) return false;
	N_lo = N_hi = N_payload / N_block;
	return true;
}

void _compareWithBedSize(const cIO* Xp_io, const std::string& S_fam, const std::string& S_bed, bool B_varMajor) {
	uint64_t N_lo = 0, N_hi = 0;
	if (!_bedSampleRange(S_bed, B_varMajor, Xp_io->N_variantLine, N_lo, N_hi)) return;
	uint64_t N_lines = Xp_io->N_sampleLine;
	if (N_lines >= N_lo && N_lines <= N_hi) return;
	std::string S_held = N_lo == N_hi ? strFormat("[%llu]", (unsigned long long)N_lo)
	                                  : strFormat("[%llu] to [%llu]", (unsigned long long)N_lo,
	                                              (unsigned long long)N_hi);
	haltMsg(S_FAM_FUNC,
	        "FAM file [%s] (--fam) holds [%llu] samples, but the BED file [%s] holds %s (the numbers of samples its "
	        "size allows for the [%u] variants of its BIM file)",
	        S_fam.c_str(), (unsigned long long)N_lines, S_bed.c_str(), S_held.c_str(), Xp_io->N_variantLine);
}

// --- A pedigree file given as the FAM file ------------------------------------------------------

// Whether the first line of a pedigree file of the given columns is a
// header: its IID or its sex field is a column's name.  A sex field that is
// no number is no header by itself: M and F are sexes.
bool _isHeader(const TableLine& Sa, const FamColumns& X_cols) {
	auto F_is = [](const std::string& S, std::initializer_list<const char*> Sa_name) {
		for (const char* S_name : Sa_name)
			if (!strcasecmp(S.c_str(), S_name)) return true;
		return false;
	};
	size_t N_iid = X_cols.B_fid ? 1 : 0;
	if (N_iid < Sa.size() && F_is(Sa[N_iid], {"IID", "ID", "INDIV", "INDIVIDUAL", "SAMPLE"})) return true;
	size_t N_sex = N_iid + 1 + (X_cols.B_parents ? 2 : 0);
	return X_cols.B_sex && N_sex < Sa.size() && F_is(Sa[N_sex], {"SEX", "GENDER"});
}

// A pedigree file's sex as the FAM reader reads it: the sex codes as they
// are, M and F (and the words male and female) as the codes of those sexes,
// anything else (an unknown sex) as written.
std::string _sexCodeOf(const std::string& S_given) {
	const std::string S = wholeNumberDigits(S_given);
	if (S.size() == 1 && (S[0] == (char)OPT.N_sexMale || S[0] == (char)OPT.N_sexFemale)) return S_given;
	if (!strcasecmp(S.c_str(), "M") || !strcasecmp(S.c_str(), "male")) return std::string(1, (char)OPT.N_sexMale);
	if (!strcasecmp(S.c_str(), "F") || !strcasecmp(S.c_str(), "female")) return std::string(1, (char)OPT.N_sexFemale);
	return S_given;
}

// The sex fields of a pedigree file's lines as codes (_sexCodeOf); the
// letters or words so read, in the words that name them (empty: none).
std::string _sexesAsCodes(std::vector<TableLine>& Xa_ped, const FamColumns& X_cols) {
	if (!X_cols.B_sex) return "";
	const size_t          N_sex = (X_cols.B_fid ? 1 : 0) + 1 + (X_cols.B_parents ? 2 : 0);
	std::set<std::string> Ss_read;
	for (TableLine& Sa : Xa_ped) {
		if (N_sex >= Sa.size()) continue;
		const std::string S_code = _sexCodeOf(Sa[N_sex]);
		if (S_code != Sa[N_sex]) Ss_read.insert(Sa[N_sex] + "] as [" + S_code);
		Sa[N_sex] = S_code;
	}
	std::string S_read;
	for (const std::string& S : Ss_read) S_read += (S_read.empty() ? "[" : ", [") + S + "]";
	return S_read;
}

// The line of a FAM file (FID IID FATHER MOTHER SEX PHENOTYPE) in the
// columns that the column options leave.
TableLine _inColumns(const TableLine& Sa_own, const FamColumns& X_cols) {
	auto      F_at = [&](size_t k) { return k < Sa_own.size() ? Sa_own[k] : std::string("-9"); };
	TableLine Sa;
	if (X_cols.B_fid) Sa.push_back(F_at(0));
	Sa.push_back(F_at(1));
	if (X_cols.B_parents) Sa.push_back(F_at(2)), Sa.push_back(F_at(3));
	if (X_cols.B_sex) Sa.push_back(F_at(4));
	Sa.push_back(F_at(5));
	return Sa;
}

// The pedigree file S_path (every line the FAM columns but the phenotype,
// under an optional header) written as the FAM file of the BED file's
// samples in the order of its FAM file S_own: each sample's pedigree line
// and its phenotype there.  Empty when the file is no such pedigree file or
// names none of the samples; else the words that name the file written.
std::string _pedigreeAsFam(const std::string& S_path, const std::string& S_own) {
	if (OPT.B_nopheno || S_path == ".") return "";
	const FamColumns       X_cols = _givenColumns();
	const size_t           N_ped  = (size_t)sampleColumns() - 1;
	std::vector<TableLine> Xa_ped = _famLines(S_path);
	const bool             B_header = !Xa_ped.empty() && _isHeader(Xa_ped[0], X_cols);
	if (B_header) Xa_ped.erase(Xa_ped.begin());
	if (Xa_ped.empty()) return "";
	for (const TableLine& Sa : Xa_ped)
		if (Sa.size() != N_ped) return "";
	const std::string S_sexes = _sexesAsCodes(Xa_ped, X_cols);
	std::vector<TableLine> Xa_ownLine = _famLines(S_own);
	std::vector<FamSample> Xa_own     = _famSamples(Xa_ownLine, FamColumns());
	std::vector<FamSample> Xa_given   = _famSamples(Xa_ped, X_cols);
	FamCorrespondence      X          = correspondFamSamples(Xa_own, Xa_given, false);
	if (!X.B_found) X = correspondFamSamples(Xa_own, Xa_given, true);
	size_t N_found = (size_t)std::count_if(X.Na_given.begin(), X.Na_given.end(), [](long k) { return k >= 0; });
	if (!N_found)
		return strFormat(". [%s] is read as a pedigree file of the FAM columns but the phenotype, but it names none "
		                 "of the samples of the BED file's FAM file [%s] by their IDs (its first line: [%s]; there: "
		                 "[%s])",
		                 S_path.c_str(), S_own.c_str(), _idText(Xa_given[0]).c_str(), _idText(Xa_own[0]).c_str());
	std::vector<TableLine> Xa_out;
	for (size_t j = 0; j < Xa_own.size(); j++) {
		if (X.Na_given[j] < 0) {
			Xa_out.push_back(_inColumns(Xa_ownLine[j], X_cols));
			continue;
		}
		Xa_out.push_back(Xa_ped[X.Na_given[j]]);
		Xa_out.back().push_back(Xa_ownLine[j].size() > 5 ? Xa_ownLine[j][5] : std::string("-9"));
	}
	std::string S_copy = writeTableCopy("pedigree.fam", Xa_out);
	LOGOUTPUT(S_FAM_FUNC, "The pedigree of [%s] as the FAM file of the BED file's samples is written to [%s]\n",
	          S_path.c_str(), S_copy.c_str());
	std::string S_more;
	if (N_found < Xa_own.size())
		S_more += strFormat("; [%u] samples that it lacks keep their lines of [%s]",
		                    (unsigned)(Xa_own.size() - N_found), S_own.c_str());
	if (N_found < Xa_given.size())
		S_more += strFormat("; [%u] of its lines name no sample of the BED file and are left out",
		                    (unsigned)(Xa_given.size() - N_found));
	if (!S_sexes.empty())
		S_more += strFormat("; its sexes written as letters or words are written as the sex codes (%s; male [%c], "
		                    "female [%c])",
		                    S_sexes.c_str(), (char)OPT.N_sexMale, (char)OPT.N_sexFemale);
	return strFormat(". Read as a pedigree file of these columns but the phenotype%s, [%s] gives the FAM file of the "
	                 "BED file's samples: [%s] holds its lines in the order of [%s], each with the phenotype of its "
	                 "sample there%s: give --fam %s",
	                 B_header ? " under a header line" : "", S_path.c_str(), S_copy.c_str(), S_own.c_str(),
	                 S_more.c_str(), shellWord(S_copy).c_str());
}

} // namespace

std::string ownFamBesideBed(const char* S_bed) {
	if (!S_bed || !strcmp(S_bed, ".")) return std::string();
	std::string S_own = companionPath(S_bed, "fam");
	if (!fileExists(S_own.c_str())) return std::string();
	if (OPT.isAssigned("fam") && OPT.S_fam && _sameFile(S_own.c_str(), OPT.S_fam)) return std::string();
	return S_own;
}

void checkFamFields(const char* S_line, uint32_t N_line, const std::string& S_path, const char* S_bed) {
	size_t                   N_want   = (size_t)sampleColumns();
	const std::vector<std::string> Sa_field = splitFields(S_line);
	size_t                   N_have   = Sa_field.size();
	if (N_have >= N_want) return;
	std::string S_own = S_bed ? ownFamBesideBed(S_bed) : std::string();
	// A first line whose sex field is no number is a header line.
	bool        B_header = N_line == 1 && _isHeader(Sa_field, _givenColumns());
	std::string S_make   = S_own.empty() || N_have + 1 != N_want ? std::string() : _pedigreeAsFam(S_path, S_own);
	haltMsg(S_FAM_FUNC,
	        "FAM file [%s] line [%u] holds [%u] fields, where a FAM line holds [%u]: FID IID father mother sex "
	        "phenotype (--nofid, --noparent, --nosex and --nopheno leave theirs out), and a FAM file has no header "
	        "line%s%s",
	        S_path.c_str(), N_line, (unsigned)N_have, (unsigned)N_want,
	        B_header ? "; this one looks like a header" : "", S_make.c_str());
}

void checkFamAgainstBed(const cIO* Xp_io, const std::string& S_bed, bool B_varMajor) {
	if (!OPT.isAssigned("fam") || !OPT.S_fam) return;
	std::string S_fam = OPT.S_fam;
	std::string S_own = ownFamBesideBed(S_bed.c_str());
	if (!S_own.empty())
		_compareWithOwnFam(Xp_io, S_fam, S_own);
	else
		_compareWithBedSize(Xp_io, S_fam, S_bed, B_varMajor);
}
