// Checks of a FAM file against the genotypes it describes: the number of
// fields a FAM line holds, and a FAM file given in the place of the BED
// file's own (--fam), whose lines must be the BED file's samples in the
// BED file's order, since the genotype blocks hold no sample IDs (and the
// same beside a TPED file and its TFAM file, whose genotype columns hold
// none either).  A sample
// is told by its IDs (fam_correspondence.cpp): the same IDs, or an IID that
// carries the BED file's (its FID and IID joined, a prefix or a suffix
// added) by one rule for the whole file, where they agree with the
// families.  Where the IDs prove nothing, the order rests on the file; where
// they admit two readings, the run halts naming both.  The remedies are
// written from what was read, and only where the IDs prove them: the --fam
// file's lines in the BED file's order, or a pedigree file made a FAM file.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Whether the FAM readers go on past an empty line (--passemptyline), or
// stop there.
bool _passEmpty() { return streamSettings().B_passEmptyLine; }

// The lines of a FAM file up to its end (an empty line ends it, as it ends
// the FAM reader, unless --passemptyline skips it), read as the sample
// readers read them.
std::vector<TableLine> _famLines(const std::string& S_path) {
	std::vector<TableLine> Xa_line;
	for (TableLine& Sa : readTableLines(S_path, "FAM file")) {
		if (Sa.empty() && _passEmpty()) continue;
		if (Sa.empty()) break;
		Xa_line.push_back(std::move(Sa));
	}
	return Xa_line;
}

// The sample of a FAM line of the given columns.
FamSample _famSample(const TableLine& Sa_field, const FamColumns& X_cols) {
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
	return X;
}

// The samples of FAM lines of the given columns.
std::vector<FamSample> _famSamples(const std::vector<TableLine>& Xa_line, const FamColumns& X_cols) {
	std::vector<FamSample> Xa_sample;
	Xa_sample.reserve(Xa_line.size());
	for (const TableLine& Sa_field : Xa_line) Xa_sample.push_back(_famSample(Sa_field, X_cols));
	return Xa_sample;
}

// The first N_max fields of a line, as splitFields reads them; a line
// without quotes is cut at its blanks and tabs into Sa_field, kept from
// line to line, so that a biobank's file is read without a vector a line.
void _leadingFields(const std::string& S_line, size_t N_max, TableLine& Sa_field) {
	if (S_line.find('"') != std::string::npos) {
		Sa_field = splitFields(S_line.c_str(), false, N_max);
		return;
	}
	// A NUL byte ends the line, as it ends the text that splitFields reads.
	const size_t N_end    = std::min(S_line.size(), S_line.find('\0'));
	size_t       N_fields = 0, p = 0;
	while (N_fields < N_max) {
		while (p < N_end && (S_line[p] == ' ' || S_line[p] == '\t')) p++;
		if (p == N_end) break;
		size_t q = p;
		while (q < N_end && S_line[q] != ' ' && S_line[q] != '\t') q++;
		if (Sa_field.size() <= N_fields) Sa_field.emplace_back();
		Sa_field[N_fields++].assign(S_line, p, q - p);
		p = q;
	}
	Sa_field.resize(N_fields);
}

// The samples of a FAM file of the given columns up to its end (as in
// _famLines, line for line), its other fields left unread; N_lines,
// the lines it is expected to hold.
std::vector<FamSample> _famFileSamples(const std::string& S_path, const FamColumns& X_cols, size_t N_lines) {
	const size_t N_fields = (X_cols.B_fid ? 1 : 0) + 1 + (X_cols.B_parents ? 2 : 0) + (X_cols.B_sex ? 1 : 0);
	cStrFile               X_in(S_path.c_str(), "FAM file");
	std::vector<FamSample> Xa_sample;
	Xa_sample.reserve(N_lines);
	std::string S_line;
	TableLine   Sa_field;
	while (X_in.nextLine(S_line)) {
		_leadingFields(S_line, N_fields, Sa_field);
		if (Sa_field.empty() && _passEmpty()) continue;
		if (Sa_field.empty()) break;
		Xa_sample.push_back(_famSample(Sa_field, X_cols));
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

// --- Remedies written from what was read -------------------------------------------------------

// The dataset whose own sample file a --fam file replaces: its kind ("BED
// file", "TPED file"), the kind of its sample file ("FAM file", "TFAM
// file") and the path of that file.
struct OwnSamples {
	const char* S_data;
	const char* S_kind;
	std::string S_path;
	// "the BED file's FAM file [x.fam]"
	std::string text() const { return strFormat("the %s's %s [%s]", S_data, S_kind, S_path.c_str()); }
};

// How a pairing names line k of the --fam file: by the same IID, or through
// its rule.
std::string _pairedBy(const FamSample& X_g, const FamSample& X_o, const IidCarrier& X_rule, const OwnSamples& X_own) {
	if (X_g.S_iid == X_o.S_iid) return "the same IID";
	return strFormat("its IID, as the file's IIDs carry the %s's: [%s]%s", X_own.S_data, X_rule.text().c_str(),
	                 X_rule.B_reverse ? " of the file's IDs" : "");
}

// Whether the lines written as the --fam file of the dataset's samples read
// back as written and, read so, hold those samples in their order under the
// column options: each sample once (IIDs numbered within families may
// repeat, as in the file read, for the prefix remedy of the next run), each
// line the sample of its line of the own file.  Else the words that say why
// not.
std::string _whyCopyFails(const std::vector<TableLine>& Xa_out, const std::vector<FamSample>& Xa_own,
                          const FamColumns& X_cols) {
	size_t N_line = 0;
	if (!tableCopyReadsBack(Xa_out, N_line))
		return strFormat("its line [%u] would not read back as written", (unsigned)(N_line + 1));
	const std::vector<FamSample>            Xa_copy = _famSamples(Xa_out, X_cols);
	std::unordered_map<std::string, size_t> Xm_seen;
	for (size_t k = 0; k < Xa_copy.size(); k++) {
		auto X_at = Xm_seen.emplace(Xa_copy[k].S_fid + "\t" + Xa_copy[k].S_iid, k);
		if (!X_at.second)
			return strFormat("its lines [%u] and [%u] would name one sample [%s]", (unsigned)(X_at.first->second + 1),
			                 (unsigned)(k + 1), _idText(Xa_copy[k]).c_str());
	}
	const FamMatch X = matchFamSamples(Xa_own, Xa_copy, X_cols, "0");
	if (X.N_kind != FAM_SAME_IIDS && X.N_kind != FAM_CARRIED)
		return strFormat("its line [%u] would not name the sample of that line", (unsigned)(X.N_line + 1));
	return "";
}

// How a user gets the FAM file of the dataset's samples from the --fam file
// S_fam: its lines, whole, written in the dataset's order where the
// IDs prove each sample's line, else why not, and what they lack.
std::string _orderedRemedy(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                           const std::string& S_fam, const OwnSamples& X_own, const FamColumns& X_cols) {
	const std::string S_own = X_own.S_path;
	FamCorrespondence X     = correspondFamSamples(Xa_own, Xa_given, true);
	if (X.B_twoReadings) {
		size_t j = 0;
		while (X.Na_given[j] == X.Na_otherGiven[j]) j++;
		const FamSample &X_a = Xa_given[(size_t)X.Na_given[j]], &X_b = Xa_given[(size_t)X.Na_otherGiven[j]];
		return strFormat("[%s] names the samples of [%s] two ways, which differ: its line [%u] ([%s], by %s) and its "
		                 "line [%u] ([%s], by %s) each name [%s] of line [%u]. Read the wrong way, the genotypes would "
		                 "go to other samples, so no file in the order of [%s] is written: give one whose IDs name "
		                 "each sample one way",
		                 S_fam.c_str(), S_own.c_str(), (unsigned)(X.Na_given[j] + 1), _idText(X_a).c_str(),
		                 _pairedBy(X_a, Xa_own[j], X.X_rule, X_own).c_str(), (unsigned)(X.Na_otherGiven[j] + 1),
		                 _idText(X_b).c_str(), _pairedBy(X_b, Xa_own[j], X.X_otherRule, X_own).c_str(),
		                 _idText(Xa_own[j]).c_str(), (unsigned)(j + 1), S_own.c_str());
	}
	if (X.B_unproven) {
		// The first pair of two families, else the first out of its place, to show.
		size_t j = 0;
		for (bool B_family : {true, false}) {
			j = 0;
			while (j < Xa_own.size() && (B_family ? Xa_given[(size_t)X.Na_otherGiven[j]].S_fid == Xa_own[j].S_fid
			                                      : X.Na_otherGiven[j] == (long)j))
				j++;
			if (j < Xa_own.size()) break;
		}
		if (j == Xa_own.size()) j = 0;
		const FamSample& X_g = Xa_given[(size_t)X.Na_otherGiven[j]];
		return strFormat("[%s] names every sample of [%s] only by numbers, which every file that numbers its samples "
		                 "shares: its line [%u] ([%s]) names [%s] of line [%u] by %s. Numbers prove no sample the same, "
		                 "so no file in the order of [%s] is written",
		                 S_fam.c_str(), S_own.c_str(), (unsigned)(X.Na_otherGiven[j] + 1), _idText(X_g).c_str(),
		                 _idText(Xa_own[j]).c_str(), (unsigned)(j + 1),
		                 _pairedBy(X_g, Xa_own[j], X.X_otherRule, X_own).c_str(), S_own.c_str());
	}
	if (!X.B_found) {
		size_t N_lack = 0, N_first = 0;
		for (size_t j = 0; j < X.Na_given.size(); j++)
			if (X.Na_given[j] < 0 && !N_lack++) N_first = j;
		return strFormat("[%u] samples of [%s] have no line in [%s] that names them (such as [%s]): a %s gives "
		                 "every sample of the %s a line, in the order of [%s]",
		                 (unsigned)N_lack, S_own.c_str(), S_fam.c_str(), _idText(Xa_own[N_first]).c_str(),
		                 X_own.S_kind, X_own.S_data, S_own.c_str());
	}
	// The lines whole, read again.
	const std::vector<TableLine> Xa_line = _famLines(S_fam);
	std::vector<TableLine>       Xa_out;
	std::vector<uint8_t>         Ba_used(Xa_line.size(), 0);
	for (long k : X.Na_given) {
		Xa_out.push_back(Xa_line[(size_t)k]);
		Ba_used[(size_t)k] = 1;
	}
	const std::string S_why = _whyCopyFails(Xa_out, Xa_own, X_cols);
	if (!S_why.empty())
		return strFormat("[%s] names every sample of [%s], but no file of its lines in that order is written: %s",
		                 S_fam.c_str(), S_own.c_str(), S_why.c_str());
	std::string S_copy = writeTableCopy("ordered.fam", Xa_out);
	LOGOUTPUT(S_FAM_FUNC, "The lines of [%s] in the order of [%s] are written to [%s]\n", S_fam.c_str(),
	          S_own.c_str(), S_copy.c_str());
	std::string S_left;
	size_t      N_left = (size_t)std::count(Ba_used.begin(), Ba_used.end(), 0);
	if (N_left) {
		size_t k = std::find(Ba_used.begin(), Ba_used.end(), 0) - Ba_used.begin();
		S_left   = strFormat(" ([%u] of its lines name no sample of the %s and are left out, such as [%s])",
		                     (unsigned)N_left, X_own.S_data, _idText(Xa_given[k]).c_str());
	}
	std::string S_by = X.X_rule.S_template.empty()
	                       ? std::string("by its IIDs")
	                       : strFormat("by its IIDs, each [%s] of the %s's", X.X_rule.text().c_str(), X_own.S_data);
	if (X.X_rule.B_reverse)
		S_by = strFormat("by its IDs, which the %s's IIDs carry as [%s]", X_own.S_data, X.X_rule.text().c_str());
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

// Where IIDs that share nothing else still hold one of the own file's, the
// words that say it proves nothing: an IID of another family there.
std::string _sharedNumbers(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given) {
	std::unordered_map<std::string, size_t> Xm_own;
	for (size_t j = 0; j < Xa_own.size(); j++) Xm_own.emplace(Xa_own[j].S_iid, j);
	for (size_t k = 0; k < Xa_given.size(); k++) {
		auto X_at = Xm_own.find(Xa_given[k].S_iid);
		if (X_at == Xm_own.end()) continue;
		return strFormat(". Its IIDs that the other file holds too, such as [%s] at its line [%u] (there [%s] of line "
		                 "[%u]), are those of other families there, which prove no sample the same",
		                 Xa_given[k].S_iid.c_str(), (unsigned)(k + 1), _idText(Xa_own[X_at->second]).c_str(),
		                 (unsigned)(X_at->second + 1));
	}
	return "";
}

// The halt of a --fam file that the IDs read two ways.
[[noreturn]] void _haltTwoReadings(const FamMatch& X, const std::vector<FamSample>& Xa_own,
                                   const std::vector<FamSample>& Xa_given, const std::string& S_fam,
                                   const OwnSamples& X_own) {
	const FamSample&  X_g   = Xa_given[X.N_line];
	const FamSample&  X_o   = Xa_own[X.N_ownLine];
	const std::string S_one = strFormat("by its IDs, line [%u] holds [%s] of line [%u] there (by %s)",
	                                    (unsigned)(X.N_line + 1), _idText(Xa_own[X.N_ownLine]).c_str(),
	                                    (unsigned)(X.N_ownLine + 1), _pairedBy(X_g, X_o, X.X_rule, X_own).c_str());
	if (X.B_otherInOrder)
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) can be read two ways, which give its lines other samples of %s: %s, as every "
		        "line names a sample there by numbers ([%s] for [%s]), which every file that numbers its samples "
		        "shares; in its order, line [%u] holds [%s]. Read the wrong way, every genotype would go to another "
		        "sample, so no file is written: if its lines name the %s's samples, put them in the order of [%s]; if "
		        "they are in that order, give their IIDs a prefix (S1 for 1) so that they share nothing with the %s's",
		        S_fam.c_str(), X_own.text().c_str(), S_one.c_str(), _idText(X_g).c_str(), _idText(X_o).c_str(),
		        (unsigned)(X.N_line + 1), _idText(Xa_own[X.N_otherLine]).c_str(), X_own.S_data, X_own.S_path.c_str(),
		        X_own.S_data);
	haltMsg(S_FAM_FUNC,
	        "FAM file [%s] (--fam) can be read two ways, which give its lines other samples of %s: %s; and line [%u] "
	        "holds [%s] of line [%u] there (by %s). Read the wrong way, every genotype would go to another sample, so "
	        "no file is written: give one whose IDs name each sample of [%s] one way",
	        S_fam.c_str(), X_own.text().c_str(), S_one.c_str(), (unsigned)(X.N_line + 1),
	        _idText(Xa_own[X.N_otherLine]).c_str(), (unsigned)(X.N_otherLine + 1),
	        _pairedBy(X_g, Xa_own[X.N_otherLine], X.X_otherRule, X_own).c_str(), X_own.S_path.c_str());
}

void _compareWithOwnFam(const cIO* Xp_io, const std::string& S_fam, const OwnSamples& X_own) {
	const std::string&           S_own    = X_own.S_path;
	const FamColumns             X_cols   = _givenColumns();
	const std::vector<FamSample> Xa_given = _famFileSamples(S_fam, X_cols, Xp_io->N_sampleLine);
	const std::vector<FamSample> Xa_own   = _famFileSamples(S_own, FamColumns(), Xp_io->N_sampleLine);
	if (Xa_given.size() != Xp_io->N_sampleLine)
		haltMsg(S_FAM_FUNC, "SYSERR : FAM file [%s] read again holds [%u] lines, [%u] before", S_fam.c_str(),
		        (unsigned)Xa_given.size(), Xp_io->N_sampleLine);
	if (Xa_given.size() != Xa_own.size())
		haltMsg(S_FAM_FUNC, "FAM file [%s] (--fam) holds [%u] samples, but the %s holds [%u], those of its %s [%s]. %s",
		        S_fam.c_str(), (unsigned)Xa_given.size(), X_own.S_data, (unsigned)Xa_own.size(), X_own.S_kind,
		        S_own.c_str(), _orderedRemedy(Xa_own, Xa_given, S_fam, X_own, X_cols).c_str());
	FamMatch X = matchFamSamples(Xa_own, Xa_given, X_cols, _missingParent());
	const FamSample& X_g = Xa_given[X.N_line];
	const FamSample& X_o = Xa_own[X.N_line];
	unsigned         N_l = (unsigned)(X.N_line + 1);
	switch (X.N_kind) {
	case FAM_SAME_IIDS: return;
	case FAM_TWO_READINGS: _haltTwoReadings(X, Xa_own, Xa_given, S_fam, X_own);
	case FAM_MOVED:
	case FAM_CARRIED_MOVED:
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) does not list the %s's samples in its order: line [%u] holds sample [%s], "
		        "which %s holds at line [%u] ([%s], by %s), where it holds [%s]. Read so, every genotype would go to "
		        "another sample. %s",
		        S_fam.c_str(), X_own.S_data, N_l, _idText(X_g).c_str(), X_own.text().c_str(),
		        (unsigned)(X.N_ownLine + 1), _idText(Xa_own[X.N_ownLine]).c_str(),
		        _pairedBy(X_g, Xa_own[X.N_ownLine], X.X_rule, X_own).c_str(), _idText(X_o).c_str(),
		        _orderedRemedy(Xa_own, Xa_given, S_fam, X_own, X_cols).c_str());
	case FAM_CARRIED:
		LOGNOTE(S_FAM_FUNC,
		        "FAM file [%s] (--fam) names the %s's samples by other IIDs than its %s [%s] (line [%u]: [%s] for "
		        "[%s]), which carry them as [%s]%s: by them every line holds the sample of its line there, the same "
		        "samples in the same order\n",
		        S_fam.c_str(), X_own.S_data, X_own.S_kind, S_own.c_str(), N_l, X_g.S_iid.c_str(), _idText(X_o).c_str(),
		        X.X_rule.text().c_str(),
		        X.X_rule.B_reverse ? strFormat(" (the %s's IIDs of the file's IDs)", X_own.S_data).c_str() : "");
		return;
	case FAM_UNCHECKED:
		LOGWARN(S_FAM_FUNC,
		        "FAM file [%s] (--fam) names its samples by IIDs that share nothing with those of %s (line [%u]: [%s] "
		        "for [%s]), so their order cannot be checked: the genotypes of the %s's k-th sample go to the k-th "
		        "line of [%s], as its order says. Where [%s] gives families, parents or sexes, its lines give the "
		        "same, but samples alike (two sisters, two families of one shape) could still stand in each other's "
		        "place unseen; IIDs that carry the %s's (such as <FID>_<IID>) let the order be checked%s\n",
		        S_fam.c_str(), X_own.text().c_str(), N_l, X_g.S_iid.c_str(), _idText(X_o).c_str(), X_own.S_data,
		        S_fam.c_str(), S_own.c_str(), X_own.S_data, _sharedNumbers(Xa_own, Xa_given).c_str());
		return;
	case FAM_OTHER: {
		if (X.S_differs == "IID") {
			const std::string S_by = X.X_rule.S_template.empty()
			                             ? std::string("by their IIDs")
			                             : strFormat("by their IIDs, each [%s] of its", X.X_rule.text().c_str());
			haltMsg(S_FAM_FUNC,
			        "FAM file [%s] (--fam) names other samples than %s: line [%u] holds sample [%s], which [%s] does "
			        "not hold (it holds [%s] there), though other lines of [%s] name its samples %s. Read so, the "
			        "genotypes of [%s] would go to another sample: give the FAM file of these samples in that order, "
			        "or, if [%s] renames them in that order, move [%s] away: then only the number of samples is "
			        "checked%s",
			        S_fam.c_str(), X_own.text().c_str(), N_l, _idText(X_g).c_str(), S_own.c_str(), _idText(X_o).c_str(),
			        S_fam.c_str(), S_by.c_str(), _idText(X_o).c_str(), S_fam.c_str(), S_own.c_str(),
			        !strcmp(X_own.S_data, "BED file") ? ", against the BED file's size" : "");
		}
		const FamSample& X_gd = Xa_given[X.N_diffLine];
		const FamSample& X_od = Xa_own[X.N_diffLine];
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) names other samples than %s: line [%u] holds sample [%s], where [%s] holds "
		        "[%s] (the two files' IDs tell no sample), and its lines do not keep what [%s] says of its samples: "
		        "line [%u] holds [%s], where [%s] holds [%s], another %s. Read so, the genotypes could go to other "
		        "samples: give the FAM file of these samples in that order, or, if [%s] names them in that order and "
		        "changes their pedigree too, move [%s] away: then only the number of samples is checked%s",
		        S_fam.c_str(), X_own.text().c_str(), N_l, X_g.S_iid.c_str(), S_own.c_str(), X_o.S_iid.c_str(),
		        S_own.c_str(), (unsigned)(X.N_diffLine + 1), _famText(X_gd, X_cols).c_str(), S_own.c_str(),
		        _famText(X_od, X_cols).c_str(), X.S_differs.c_str(), S_fam.c_str(), S_own.c_str(),
		        !strcmp(X_own.S_data, "BED file") ? ", against the BED file's size" : "");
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
	if (!X.B_found && (X.B_twoReadings || X.B_unproven))
		return strFormat(". [%s] is read as a pedigree file of the FAM columns but the phenotype, but its IDs name the "
		                 "samples of the BED file's FAM file [%s] %s, so no FAM file is written from it",
		                 S_path.c_str(), S_own.c_str(),
		                 X.B_twoReadings ? "two ways, which differ"
		                                 : "only by numbers, which every file that numbers its samples shares");
	// Pairs of part of the lines name no line of a FAM file written whole.
	if (!X.B_found) X.Na_given.assign(Xa_own.size(), -1);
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
	const std::string S_why = _whyCopyFails(Xa_out, Xa_own, X_cols);
	if (!S_why.empty())
		return strFormat(". [%s] is read as a pedigree file of the FAM columns but the phenotype, but no FAM file of "
		                 "the BED file's samples is written from it: %s",
		                 S_path.c_str(), S_why.c_str());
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

std::string ownTfamBesideTped(const std::string& S_tped) {
	const size_t N_dot = S_tped.rfind('.'), N_slash = S_tped.rfind('/');
	if (S_tped == "." || N_dot == std::string::npos || (N_slash != std::string::npos && N_dot < N_slash)) return "";
	for (const char* S_ext : {"tfam", "fam"}) {
		std::string S_own = companionPath(S_tped.c_str(), S_ext);
		if (!fileExists(S_own.c_str())) continue;
		if (OPT.isAssigned("fam") && OPT.S_fam && _sameFile(S_own.c_str(), OPT.S_fam)) return "";
		return S_own;
	}
	return "";
}

void checkFamAgainstTped(const cIO* Xp_io, const std::string& S_tped) {
	if (!OPT.isAssigned("fam") || !OPT.S_fam) return;
	const std::string S_own = ownTfamBesideTped(S_tped);
	if (S_own.empty()) return;
	const bool B_fam = S_own.size() >= 4 && !S_own.compare(S_own.size() - 4, 4, ".fam");
	_compareWithOwnFam(Xp_io, OPT.S_fam, OwnSamples{"TPED file", B_fam ? "FAM file" : "TFAM file", S_own});
}

void checkFamAgainstBed(const cIO* Xp_io, const std::string& S_bed, bool B_varMajor) {
	if (!OPT.isAssigned("fam") || !OPT.S_fam) return;
	std::string S_fam = OPT.S_fam;
	std::string S_own = ownFamBesideBed(S_bed.c_str());
	if (!S_own.empty())
		_compareWithOwnFam(Xp_io, S_fam, OwnSamples{"BED file", "FAM file", S_own});
	else
		_compareWithBedSize(Xp_io, S_fam, S_bed, B_varMajor);
}
