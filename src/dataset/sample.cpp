// Sample-line registration and pedigree completion: every sample line of the
// input enters the sample registry with its parents, spouses and family;
// afterwards the missing founders are recorded (or, under --filmf, removed).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/stream.h"
#include "frame/table_copy.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "frame/text.h"

namespace {

const char* S_FUNC_LINE = "_loadRealTimeFamData";

// The line being registered, named in the log before a halt: the messages
// themselves carry no file name.  Registration runs on the main thread only.
struct LineContext {
	const std::string* Sp_file  = nullptr;
	int32_t            N_lineNo = 0;
} X_where;
// The line of that file that holds its first sample (2 after a PLINK RAW header).
int32_t N_firstSampleLine = 1;

void _logWhere() {
	if (X_where.Sp_file && !X_where.Sp_file->empty())
		logPrint(1, S_FUNC_LINE, "Invalid sample line [%d] in [%s]\n", X_where.N_lineNo, X_where.Sp_file->c_str());
}

// Parsed fields of one sample line.
struct SampleLine {
	std::string S_FID, S_IID, S_father, S_mother, S_sexField;
	int8_t      N_sex      = -9;
	bool        B_excluded = false;
	bool        B_founder  = true;
};

const char* _sexWord(int8_t N_sex) { return N_sex == 1 ? "Male" : N_sex == 2 ? "Female" : "unknown sex"; }

const char* _misParent() { return OPT.isAssigned("misparent") && OPT.S_misparent ? OPT.S_misparent : "0"; }

// The sample columns of a line (FID, IID, parents, sex as the column options
// have them), quoted ones, as R's write.table writes texts, without their
// quotes; the fields after them (phenotype, genotypes) are not looked at.
struct LineFields {
	std::vector<std::string> Sa_field;
	size_t                   N_next = 0;
};

LineFields _sampleFields(const char* S_line) {
	const size_t N_cols = (OPT.B_nofid ? 0 : 1) + 1 + (OPT.B_noparent ? 0 : 2) + (OPT.B_nosex ? 0 : 1);
	return LineFields{splitFields(S_line, false, N_cols), 0};
}

// The next field of the line; a line that ends early halts.  An ID that
// holds a blank, a tab or a quote (a quoted field of R's write.table) would
// be cut in two, or read otherwise, by the readers that read the line again.
std::string _field(LineFields& X_cur, const char* S_what, int32_t N_lineNo) {
	if (X_cur.N_next >= X_cur.Sa_field.size()) {
		_logWhere();
		haltMsg(S_FUNC_LINE, "Sample line [%d] ended before its %s field", N_lineNo, S_what);
	}
	const std::string& S = X_cur.Sa_field[X_cur.N_next++];
	if (S.empty() || S.find_first_of(" \t\"") != std::string::npos) {
		_logWhere();
		haltMsg(S_FUNC_LINE, "The %s field of sample line [%d] is [%s], %s: sample IDs and codes are written without "
		        "blanks, tabs and quotes", S_what, N_lineNo, S.c_str(),
		        S.empty() ? "an empty quoted field" : "which holds a blank, a tab or a quote");
	}
	return S;
}

template <class T>
void _eraseValue(std::vector<T*>& Xa_list, const T* X_val) {
	Xa_list.erase(std::remove(Xa_list.begin(), Xa_list.end(), X_val), Xa_list.end());
}

void _appendUnique(std::vector<SampleRecord*>& Xa_list, SampleRecord* X_rec) {
	if (std::find(Xa_list.begin(), Xa_list.end(), X_rec) == Xa_list.end()) Xa_list.push_back(X_rec);
}

SampleRecord& _placeholder(std::map<std::string, SampleRecord>& Xm_sample, const std::string& S_IID,
                           const std::string& S_FID, int8_t N_sex) {
	auto X_it = Xm_sample.find(S_IID);
	if (X_it != Xm_sample.end()) return X_it->second;
	SampleRecord& X_rec = Xm_sample[S_IID];
	X_rec.S_FID         = S_FID;
	X_rec.S_IID         = S_IID;
	X_rec.N_sex         = N_sex;
	X_rec.B_removed     = 1;
	return X_rec;
}

// Sex field and the sex-based exclusions.
void _readSex(SampleLine& X_line, LineFields& S_cursor, int32_t N_lineNo) {
	// A sex code written as a whole number with a decimal point ("1.0") is that code.
	if (!OPT.B_nosex) X_line.S_sexField = wholeNumberDigits(_field(S_cursor, "sex", N_lineNo));
	const std::string& S_sex = X_line.S_sexField;
	bool               B_one = !OPT.B_nosex && S_sex.size() == 1;
	if (B_one && S_sex[0] == (char)OPT.N_sexMale) {
		X_line.N_sex = 1;
		if (OPT.B_filmale) X_line.B_excluded = true;
	} else if (B_one && S_sex[0] == (char)OPT.N_sexFemale) {
		X_line.N_sex = 2;
		if (OPT.B_filfemale) X_line.B_excluded = true;
	} else {
		X_line.N_sex = -9;
		if (OPT.B_autoonly) {
			logPrint(1, S_FUNC_LINE,
			         "Sample [%s:%s] at line [%d] will be excluded because its sex is unknown[%s] by --autoonly\n",
			         X_line.S_FID.c_str(), X_line.S_IID.c_str(), N_lineNo, S_sex.c_str());
			X_line.B_excluded = true;
		}
		if (OPT.B_filnosex) X_line.B_excluded = true;
	}
}

// Why a parent cannot match when a column option is the cause: --nofid and
// --ignorefid put every sample in a family of its own, --nosex leaves every
// sex unknown.
std::string _parentMismatchCause(bool B_famDiffers, bool B_sexDiffers) {
	const char* S_ignore = "; give --ignoreparent to read the samples without their pedigree";
	if ((OPT.B_nofid || OPT.B_ignorefid) && B_famDiffers)
		return std::string(": ") + (OPT.B_nofid ? "--nofid" : "--ignorefid") +
		       " makes each sample a family of its own, so a parent is in another family than its child" + S_ignore;
	if (OPT.B_nosex && B_sexDiffers)
		return std::string(": --nosex leaves every sample of unknown sex, so no parent is known as a father or a "
		                   "mother") + S_ignore;
	return "";
}

// The companion MAP file of a PED file, as the reader finds it: the
// extension of the file name replaced (a final ".gz" first).
std::string _mapBeside(std::string S_ped) {
	if (S_ped.size() > 3 && !S_ped.compare(S_ped.size() - 3, 3, ".gz")) S_ped.resize(S_ped.size() - 3);
	size_t N_slash = S_ped.rfind('/'), N_dot = S_ped.rfind('.');
	if (N_dot != std::string::npos && (N_slash == std::string::npos || N_dot > N_slash)) S_ped.resize(N_dot);
	return S_ped + ".map";
}

// The options that take a rewritten sample file S_copy in place of the one
// read: a PED file (and the MAP file it was read with) or a PLINK RAW file
// by --ped, a FAM or TFAM file by --fam.
std::string _optionsFor(const std::string& S_copy, bool B_ped, bool B_raw) {
	if (!B_ped) return "--fam " + shellWord(S_copy);
	std::string S = "--ped " + shellWord(S_copy);
	if (B_raw) return S;
	if (OPT.B_nomap) return S + " --nomap";
	std::string S_map = OPT.isAssigned("map") && OPT.S_map ? OPT.S_map : _mapBeside(*X_where.Sp_file);
	return S + " --map " + shellWord(S_map);
}

// An LGEN file names the sample of each genotype line by its FID and IID, so
// the FAM file's prefixed copy (S_famCopy of S_fam) reads it only beside an
// LGEN copy whose IIDs are prefixed alike (by S_join): both, and the options
// that read them with the MAP file the run read.
std::string _prefixedLgenCopy(const std::string& S_famCopy, const std::string& S_fam, const std::string& S_join) {
	const std::string S_lgen = OPT.S_lgen;
	std::string S_copy = copyTableRepaired(S_lgen, "LGEN file", "unique.lgen", [&](size_t, TableLine& Sa) {
		if (Sa.size() >= 2) Sa[1] = Sa[0] + S_join + Sa[1];
		return true;
	});
	LOGOUTPUT(S_FUNC_LINE, "The LGEN file [%s] with the family ID prefixed to every IID is written to [%s]\n",
	          S_lgen.c_str(), S_copy.c_str());
	std::string S_map = OPT.isAssigned("map") && OPT.S_map ? OPT.S_map : _mapBeside(S_lgen);
	return strFormat("[%s] and [%s] hold [%s] and [%s] so, every other field as it is: give --lgen %s --map %s "
	                 "--fam %s",
	                 S_famCopy.c_str(), S_copy.c_str(), S_fam.c_str(), S_lgen.c_str(), shellWord(S_copy).c_str(),
	                 shellWord(S_map).c_str(), shellWord(S_famCopy).c_str());
}

// The joins of a family ID and an IID tried in turn: the README's "_" first.
const char* const SA_JOINS[] = {"_", "-", ".", "__", "--", "_._"};

// The IDs of the sample lines of a file (from line N_first on): FID, IID and
// the parents' IDs, and the line.
struct SampleIds {
	TableLine Sa_id;
	size_t    N_line;
};

std::vector<SampleIds> _sampleIdsOf(const std::string& S_path, size_t N_parents) {
	cStrFile               X_in(S_path.c_str(), "sample file");
	std::vector<SampleIds> Xa;
	std::string            S_line;
	for (size_t N_line = 1; X_in.nextLine(S_line); N_line++) {
		TableLine Sa = splitFields(S_line.c_str(), false, 2 + N_parents);
		if ((int32_t)N_line >= N_firstSampleLine && Sa.size() >= 2) Xa.push_back(SampleIds{Sa, N_line});
	}
	return Xa;
}

// Why the copy whose IDs are the family ID and S_join before each IID and
// parent ID would not name the samples of the file: a joined ID that two
// samples (or two parents without a line) would share, a parent it would
// name in another family, or a line that would not read back as written;
// empty when it would.
std::string _joinFails(const std::vector<SampleIds>& Xa, const std::string& S_join, const char* S_mis) {
	// Each joined ID and the FID and ID it was joined of, with where.
	std::unordered_map<std::string, std::pair<std::string, std::string>> Xm_joined;
	auto F_ids = [](const std::string& S_fid, const std::string& S_id, const std::string& S_where) {
		return strFormat("[%s %s]%s", S_fid.c_str(), S_id.c_str(), S_where.c_str());
	};
	auto F_enter = [&](const std::string& S_fid, const std::string& S_id, const std::string& S_where) {
		auto X_at = Xm_joined.emplace(S_fid + S_join + S_id, std::make_pair(S_fid + "\t" + S_id, S_where));
		if (X_at.second || X_at.first->second.first == S_fid + "\t" + S_id) return std::string();
		const std::string& S_was = X_at.first->second.first;
		return strFormat("[%s] would name both %s and %s", X_at.first->first.c_str(),
		                 F_ids(S_was.substr(0, S_was.find('\t')), S_was.substr(S_was.find('\t') + 1),
		                       X_at.first->second.second)
		                     .c_str(),
		                 F_ids(S_fid, S_id, S_where).c_str());
	};
	for (const SampleIds& X : Xa) {
		const std::string S_why = F_enter(X.Sa_id[0], X.Sa_id[1], strFormat(" at line [%u]", (unsigned)X.N_line));
		if (!S_why.empty()) return S_why;
	}
	for (const SampleIds& X : Xa) {
		TableLine Sa = X.Sa_id;
		for (size_t k = 2; k < Sa.size(); k++) {
			if (Sa[k] == S_mis) continue;
			const std::string S_why =
			    F_enter(Sa[0], Sa[k], strFormat(", a parent at line [%u]", (unsigned)X.N_line));
			if (!S_why.empty()) return S_why;
			Sa[k] = Sa[0] + S_join + Sa[k];
		}
		Sa[1]        = Sa[0] + S_join + Sa[1];
		size_t N_bad = 0;
		if (!tableCopyReadsBack({Sa}, N_bad))
			return strFormat("the IDs of line [%u] would not read back as written", (unsigned)X.N_line);
	}
	return "";
}

// The sample file being read, written anew with the family ID and a join
// before every IID and parent ID ("F1" and "1" give "F1_1"; S_mis, the
// missing-parent text, stays), every other field and line as it was read:
// the words that name its path beside the output prefix and the options
// that read it, as the remedy of IIDs that families share.  The join is the
// first of SA_JOINS under which every sample keeps a name of its own and
// every parent its family (FID "A_1" with IID "2" and FID "A" with IID "1_2"
// both give "A_1_2"), and the words say which; where none does, no copy is
// written and the words say why.  Empty when the file cannot be read again
// (standard input) or holds no family ID (--nofid).
std::string _prefixedCopy(const char* S_mis) {
	const std::string* Sp_in = X_where.Sp_file;
	if (!Sp_in || Sp_in->empty() || *Sp_in == "." || OPT.B_nofid) return "";
	// --ped names the PED file, or its name without ".ped" (the reader adds it).
	const bool   B_ped     = OPT.isAssigned("ped") && OPT.S_ped &&
	                   (*Sp_in == OPT.S_ped || *Sp_in == std::string(OPT.S_ped) + ".ped");
	const bool   B_raw     = B_ped && N_firstSampleLine > 1;
	const char*  S_ext     = B_raw ? "unique.raw" : B_ped ? "unique.ped" : "unique.fam";
	const size_t N_parents = OPT.B_noparent ? 0 : 2;
	const std::vector<SampleIds> Xa_ids = _sampleIdsOf(*Sp_in, N_parents);
	std::string S_join, S_first;
	for (const char* S_try : SA_JOINS) {
		const std::string S_why = _joinFails(Xa_ids, S_try, S_mis);
		if (S_why.empty()) {
			S_join = S_try;
			break;
		}
		if (S_first.empty()) S_first = S_why;
	}
	if (S_join.empty())
		return strFormat("no copy of [%s] is written: joined by [_], %s, and every other join tried (- . __ -- _._) "
		                 "leaves two samples one name too",
		                 Sp_in->c_str(), S_first.c_str());
	std::string S_copy = copyTableRepaired(*Sp_in, "sample file", S_ext, [&](size_t N_line, TableLine& Sa) {
		if ((int32_t)N_line < N_firstSampleLine || Sa.size() < 2) return true;
		for (size_t k = 2; k < 2 + N_parents && k < Sa.size(); k++)
			if (Sa[k] != S_mis) Sa[k] = Sa[0] + S_join + Sa[k];
		Sa[1] = Sa[0] + S_join + Sa[1];
		return true;
	});
	LOGOUTPUT(S_FUNC_LINE,
	          "The sample file [%s] with the family ID prefixed to every IID and parent ID is written to [%s]\n",
	          Sp_in->c_str(), S_copy.c_str());
	const std::string S_how =
	    S_join == "_" ? std::string()
	                  : strFormat("joined to them by [%s] (by [_], %s); ", S_join.c_str(), S_first.c_str());
	if (!B_ped && OPT.isAssigned("lgen") && OPT.S_lgen) return S_how + _prefixedLgenCopy(S_copy, *Sp_in, S_join);
	return strFormat("%s[%s] holds [%s] so, every other field as it is: give %s", S_how.c_str(), S_copy.c_str(),
	                 Sp_in->c_str(), _optionsFor(S_copy, B_ped, B_raw).c_str());
}

// How IIDs that families share are made unique: the remedy's words, and the
// rewritten file where it can be written.
std::string _prefixRemedy(const char* S_mis) {
	std::string S_copy = _prefixedCopy(S_mis);
	return "prefix the family ID to every IID and parent ID" + (S_copy.empty() ? std::string() : "; " + S_copy);
}

// Why a parent of another family was found: parents are looked up by IID, and
// families that number their members alike share IIDs.
std::string _sharedIidCause(const SampleRecord& X_parent, const char* S_role) {
	std::string S = strFormat(": the %s ID [%s] names sample [%s:%s] of another family, since samples are keyed by "
	                          "their IID; an IID must be unique across the file, so %s",
	                          S_role, X_parent.S_IID.c_str(), X_parent.S_FID.c_str(), X_parent.S_IID.c_str(),
	                          _prefixRemedy(_misParent()).c_str());
	if (OPT.B_dupnaming)
		S += "; --dupnaming renames a repeated IID of a sample's own line, but parent IDs are still found by IID";
	return S;
}

// The parent's record must have the expected sex and the child's FID.
void _checkParent(const SampleRecord& X_parent, int8_t N_sex, const SampleLine& X_line, const char* S_role) {
	if (X_parent.N_sex == N_sex && X_parent.S_FID == X_line.S_FID) return;
	bool        B_famDiffers = X_parent.S_FID != X_line.S_FID;
	std::string S_cause      = _parentMismatchCause(B_famDiffers, X_parent.N_sex != N_sex);
	if (S_cause.empty() && B_famDiffers) S_cause = _sharedIidCause(X_parent, S_role);
	// A parent of its own line whose sex field is no sex code (M and F, male
	// and female): say which codes the sexes are read by.
	if (S_cause.empty() && X_parent.N_sex == -9 && X_parent.B_hasLine)
		S_cause = strFormat(": its sex is unknown, as the sex field of its line is neither the male code [%c] nor the "
		                    "female code [%c] (sexes written as letters are read with --mafe, such as --mafe M,F)",
		                    (char)OPT.N_sexMale, (char)OPT.N_sexFemale);
	_logWhere();
	haltMsg(S_FUNC_LINE, "Sample [%s:%s (%s)] registered as the %s of [%s:%s] but have unmatched information%s",
	        X_parent.S_FID.c_str(), X_parent.S_IID.c_str(), _sexWord(X_parent.N_sex), S_role, X_line.S_FID.c_str(),
	        X_line.S_IID.c_str(), S_cause.c_str());
}

// A second line for an IID that an earlier line (N_firstLine) gave.  Samples
// are keyed by IID, so families that number their members 1, 2, 3 collide:
// the message names both families and how to make the IIDs unique.
[[noreturn]] void _haltDuplicate(const SampleLine& X_line, const SampleRecord& X_first, int32_t N_lineNo,
                                 int32_t N_firstLine) {
	std::string S_more;
	if (X_first.S_FID == X_line.S_FID)
		S_more = strFormat(": line [%d] gives the same family and IID. Samples are keyed by their IID, so an IID must "
		                   "be unique across the file; leave the repeated line out, or give --dupnaming to read it as "
		                   "another sample named [%s_1]",
		                   N_firstLine, X_line.S_IID.c_str());
	else
		S_more = strFormat(": IID [%s] is already sample [%s:%s] of line [%d]. Samples are keyed by their IID, so an "
		                   "IID must be unique across the file, not only within its family: %s (and prefix the IIDs "
		                   "of sample-variable and list files the same way)",
		                   X_line.S_IID.c_str(), X_first.S_FID.c_str(), X_first.S_IID.c_str(), N_firstLine,
		                   _prefixRemedy(_misParent()).c_str());
	_logWhere();
	haltMsg(S_FUNC_LINE, "Sample [%s:%s] have duplicated record in line [%d]%s", X_line.S_FID.c_str(),
	        X_line.S_IID.c_str(), N_lineNo, S_more.c_str());
}

} // namespace

void cIO::_loadRealTimeFamData(char* S_line, int32_t N_lineIdx) {
	if (!S_line) haltMsg(S_FUNC_LINE, "SYSERR : Null sample line given at line [%d]", N_lineIdx + 1);
	const int32_t     N_lineNo = N_lineIdx + N_sampleFirstLine;
	X_where                    = LineContext{&S_sampleFile, N_lineNo};
	N_firstSampleLine          = N_sampleFirstLine;
	const std::string S_mis    = _misParent();
	std::string       S_newName;
	SampleLine        X_line;
	SampleRecord*     Xp_rec = nullptr;

	for (;;) {
		X_line            = SampleLine();
		LineFields S_cur = _sampleFields(S_line);
		if (!OPT.B_nofid) X_line.S_FID = _field(S_cur, "FID", N_lineNo);
		X_line.S_IID = _field(S_cur, "IID", N_lineNo);
		if (!S_newName.empty()) X_line.S_IID = S_newName;
		if (OPT.B_nofid) X_line.S_FID = X_line.S_IID;

		if (N_sampListMode != LISTMODE_NONE) {
			bool B_quiet      = Na_sampFilter.size() - N_sample > 5;
			X_line.B_excluded = isSampleFiltered(X_line.S_FID, X_line.S_IID, B_quiet);
		}
		if (!OPT.B_noparent) {
			X_line.S_father = _field(S_cur, "father", N_lineNo);
			X_line.S_mother = _field(S_cur, "mother", N_lineNo);
		} else
			X_line.S_father = X_line.S_mother = S_mis;
		if (OPT.B_ignoreparent) X_line.S_father = X_line.S_mother = S_mis;
		if (OPT.B_ignorefid) X_line.S_FID = X_line.S_IID;
		_readSex(X_line, S_cur, N_lineNo);

		bool B_noFather = X_line.S_father == S_mis, B_noMother = X_line.S_mother == S_mis;
		if (B_noFather != B_noMother) {
			_logWhere();
			halt(S_FUNC_LINE, CANT_ONESIDE_PARENT, X_line.S_FID, X_line.S_IID, X_line.S_father, X_line.S_mother);
		}
		X_line.B_founder = B_noFather;
		// A sample that is its own parent would make every pedigree walk loop.
		if (!X_line.B_founder && (X_line.S_father == X_line.S_IID || X_line.S_mother == X_line.S_IID)) {
			_logWhere();
			haltMsg(S_FUNC_LINE, "Sample [%s:%s] at line [%d] is given as its own parent", X_line.S_FID.c_str(),
			        X_line.S_IID.c_str(), N_lineNo);
		}
		if (!X_line.B_founder) {
			_placeholder(Xm_sample, X_line.S_father, X_line.S_FID, 1);
			_placeholder(Xm_sample, X_line.S_mother, X_line.S_FID, 2);
		}

		auto X_it = Xm_sample.find(X_line.S_IID);
		if (X_it == Xm_sample.end() || !X_it->second.B_hasLine) {
			Xp_rec = X_it == Xm_sample.end() ? nullptr : &X_it->second;
			break;
		}
		if (!OPT.B_dupnaming) _haltDuplicate(X_line, X_it->second, N_lineNo, X_it->second.N_line + N_sampleFirstLine);
		const std::string S_base = X_line.S_IID;
		for (int k = 1;; k++) {
			S_newName = S_base + "_" + std::to_string(k);
			auto X_used = Xm_sample.find(S_newName);
			if (X_used == Xm_sample.end() || !X_used->second.B_hasLine) break;
		}
	}

	SampleRecord* Xp_father = X_line.B_founder ? nullptr : &Xm_sample[X_line.S_father];
	SampleRecord* Xp_mother = X_line.B_founder ? nullptr : &Xm_sample[X_line.S_mother];
	if (Xp_rec) {
		// A placeholder made from a child's line: it keeps its FID, children and spouses.
		if (Xp_rec->N_sex != X_line.N_sex) {
			_logWhere();
			haltMsg(S_FUNC_LINE, "Sample [%s:%s (%s)] expected have [%s:%s (%s)], but not matched%s",
			        X_line.S_FID.c_str(), X_line.S_IID.c_str(), _sexWord(X_line.N_sex), Xp_rec->S_FID.c_str(),
			        Xp_rec->S_IID.c_str(), _sexWord(Xp_rec->N_sex), _parentMismatchCause(false, true).c_str());
		}
	} else {
		Xp_rec        = &Xm_sample[X_line.S_IID];
		Xp_rec->S_FID = X_line.S_FID;
		Xp_rec->S_IID = X_line.S_IID;
		Xp_rec->N_sex = X_line.N_sex;
	}
	Xp_rec->B_hasLine        = 1;
	Xp_rec->B_removed        = X_line.B_excluded ? 1 : 0;
	Xp_rec->N_line           = N_lineIdx;
	Xp_rec->Xp_father        = Xp_father;
	Xp_rec->Xp_mother        = Xp_mother;
	Xp_rec->B_proband        = 0;
	Xp_rec->B_fullGenoSample = 0;
	Xp_rec->N_popGroup       = -1;

	if (X_line.B_excluded)
		Na_sampFilter.push_back(1);
	else {
		N_sample++;
		Na_sampFilter.push_back(0);
	}

	if (!X_line.B_founder) {
		_checkParent(*Xp_father, 1, X_line, "father");
		_checkParent(*Xp_mother, 2, X_line, "mother");
		Xp_father->Xa_child.push_back(Xp_rec);
		Xp_mother->Xa_child.push_back(Xp_rec);
		_appendUnique(Xp_father->Xa_spouse, Xp_mother);
		_appendUnique(Xp_mother->Xa_spouse, Xp_father);
	}

	auto X_fam = Xm_family.find(X_line.S_FID);
	if (X_fam == Xm_family.end()) {
		X_fam                  = Xm_family.emplace(X_line.S_FID, FamilyRecord()).first;
		X_fam->second.S_FID    = X_line.S_FID;
		X_fam->second.N_member = 0;
	}
	X_fam->second.N_member++;
	if (X_line.B_founder) _appendUnique(X_fam->second.Xa_founder, Xp_rec);
}

// --- Pedigree completion ----------------------------------------------------------

// Family of S_FID, entered with no member when absent.
static FamilyRecord& _familyOf(std::map<std::string, FamilyRecord>& Xm_family, const std::string& S_FID) {
	auto X_it = Xm_family.find(S_FID);
	if (X_it != Xm_family.end()) return X_it->second;
	FamilyRecord& X_fam = Xm_family[S_FID];
	X_fam.S_FID         = S_FID;
	X_fam.N_member      = 0;
	return X_fam;
}

static bool _isMissing(const SampleRecord* Xp_parent) { return Xp_parent && Xp_parent->B_removed != 0; }

// Removes every link to X_rec, so that no list keeps a pointer to it once it is erased.
static void _unlinkSample(cIO& X_io, SampleRecord& X_rec) {
	for (SampleRecord* Xp_spouse : X_rec.Xa_spouse) _eraseValue(Xp_spouse->Xa_spouse, &X_rec);
	for (SampleRecord* Xp_child : X_rec.Xa_child) {
		if (Xp_child->Xp_father == &X_rec) Xp_child->Xp_father = nullptr;
		if (Xp_child->Xp_mother == &X_rec) Xp_child->Xp_mother = nullptr;
	}
	if (X_rec.Xp_father) _eraseValue(X_rec.Xp_father->Xa_child, &X_rec);
	if (X_rec.Xp_mother) _eraseValue(X_rec.Xp_mother->Xa_child, &X_rec);
	for (SampleRecord* Xp_twin : X_rec.Xa_coTwin) _eraseValue(Xp_twin->Xa_coTwin, &X_rec);
	for (auto& X_pair : X_io.Xm_family) {
		_eraseValue(X_pair.second.Xa_founder, &X_rec);
		_eraseValue(X_pair.second.Xa_member, &X_rec);
	}
	_eraseValue(X_io.Xa_sample, &X_rec);
}

// "FID:IID" of each sample of a cycle, each followed by its parent in the cycle.
static std::string _cycleText(const std::vector<const SampleRecord*>& Xa_cycle) {
	std::string S_text;
	for (size_t k = 0; k < Xa_cycle.size(); k++) {
		const SampleRecord* Xp_next = Xa_cycle[(k + 1) % Xa_cycle.size()];
		if (k) S_text += ", ";
		S_text += Xa_cycle[k]->S_FID + ":" + Xa_cycle[k]->S_IID + " has parent " + Xp_next->S_FID + ":" + Xp_next->S_IID;
	}
	return S_text;
}

// A sample that is its own ancestor would make every later pedigree walk
// (family structure, kinship) loop: such a pedigree halts here, naming the
// samples of the cycle.  The walk keeps its own stack, so that a long line of
// generations cannot exhaust the call stack.
static void _checkPedigreeCycles(const std::map<std::string, SampleRecord>& Xm_sample) {
	enum : uint8_t { NEW = 0, ON_PATH = 1, DONE = 2 };
	std::unordered_map<const SampleRecord*, uint8_t> Xm_state;
	for (const auto& X_pair : Xm_sample) {
		const SampleRecord* Xp_start = &X_pair.second;
		if (Xm_state[Xp_start] != NEW) continue;
		// Each entry: a sample on the path and the parent to look at next (0 father, 1 mother).
		std::vector<std::pair<const SampleRecord*, int>> Xa_path = {{Xp_start, 0}};
		Xm_state[Xp_start]                                       = ON_PATH;
		while (!Xa_path.empty()) {
			const SampleRecord* Xp_top = Xa_path.back().first;
			int                 N_next = Xa_path.back().second++;
			if (N_next > 1) {
				Xm_state[Xp_top] = DONE;
				Xa_path.pop_back();
				continue;
			}
			const SampleRecord* Xp_parent = N_next == 0 ? Xp_top->Xp_father : Xp_top->Xp_mother;
			if (!Xp_parent) continue;
			uint8_t& N_state = Xm_state[Xp_parent];
			if (N_state == DONE) continue;
			if (N_state == ON_PATH) {
				std::vector<const SampleRecord*> Xa_cycle;
				size_t                           k = Xa_path.size();
				while (Xa_path[--k].first != Xp_parent) {
				}
				for (; k < Xa_path.size(); k++) Xa_cycle.push_back(Xa_path[k].first);
				haltMsg("_registMissingFounder", "Pedigree has a cycle, a sample cannot be its own ancestor: %s",
				        _cycleText(Xa_cycle).c_str());
			}
			N_state = ON_PATH;
			Xa_path.push_back({Xp_parent, 0});
		}
	}
}

void cIO::_registMissingFounder() {
	const char* S_func = "_registMissingFounder";
	_checkPedigreeCycles(Xm_sample);
	if (!OPT.B_filmf) {
		// A founder is listed once even when its own excluded line listed it already.
		for (auto& X_pair : Xm_sample) {
			SampleRecord& X_rec = X_pair.second;
			if (!X_rec.Xp_father && !X_rec.Xp_mother && X_rec.B_removed != 0)
				_appendUnique(_familyOf(Xm_family, X_rec.S_FID).Xa_founder, &X_rec);
		}
	} else {
		for (auto& X_pair : Xm_sample) {
			SampleRecord& X_rec     = X_pair.second;
			bool          B_father  = _isMissing(X_rec.Xp_father);
			bool          B_mother  = _isMissing(X_rec.Xp_mother);
			if (B_father && B_mother) {
				_appendUnique(_familyOf(Xm_family, X_rec.S_FID).Xa_founder, &X_rec);
				logPrint(1, S_func, "Sample [%s] promoted to founder because its founders are all missing\n",
				         X_rec.S_IID.c_str());
			}
			if (B_father) {
				X_rec.Xp_father->B_removed = -9;
				X_rec.Xp_father            = nullptr;
			}
			if (B_mother) {
				X_rec.Xp_mother->B_removed = -9;
				X_rec.Xp_mother            = nullptr;
			}
		}
		for (auto X_it = Xm_sample.begin(); X_it != Xm_sample.end();) {
			if (X_it->second.B_removed != -9) {
				++X_it;
				continue;
			}
			_unlinkSample(*this, X_it->second);
			if (X_it->second.B_hasLine) Xm_erasedSample[X_it->first] = X_it->second.S_FID;
			logPrint(1, S_func, "Missing founder [%s] erased\n", X_it->first.c_str());
			X_it = Xm_sample.erase(X_it);
		}
	}
	if (OPT.B_famsummary) exportFamily();
}

const std::string* cIO::erasedSampleFamily(const std::string& S_iid) const {
	auto X_it = Xm_erasedSample.find(S_iid);
	return X_it == Xm_erasedSample.end() ? nullptr : &X_it->second;
}

// --- Family summary -------------------------------------------------------------

// Writes one level of a family walk; returns the next level (children not yet listed).
static std::map<std::string, SampleRecord*> _exportLevel(cExporter& X_out,
                                                         const std::map<std::string, SampleRecord*>& Xm_level,
                                                         int& N_member) {
	std::map<std::string, SampleRecord*> Xm_next;
	for (const auto& X_pair : Xm_level) {
		SampleRecord* Xp_rec = X_pair.second;
		if (Xp_rec->N_visit != 0) continue;
		Xp_rec->N_visit   = 1;
		bool B_founder    = !Xp_rec->Xp_father && !Xp_rec->Xp_mother;
		X_out.fmt("\tMember %d : %s%s%s\n", ++N_member, Xp_rec->S_IID.c_str(),
		          B_founder ? " (Founder)" : " (Nonfounder)", Xp_rec->B_removed != 0 ? " (Missing)" : "");
		for (SampleRecord* Xp_child : Xp_rec->Xa_child)
			if (Xp_child->N_visit == 0) Xm_next[Xp_child->S_IID] = Xp_child;
	}
	return Xm_next;
}

void cIO::exportFamily() {
	std::unique_ptr<cExporter> X_out(createExporter("structure.fam"));
	LOGOUTPUT("exportFamily", "Family structure summary is exported to [%s.structure.fam]\n",
	          OPT.S_out ? OPT.S_out : "");
	for (auto& X_pair : Xm_family) {
		FamilyRecord& X_fam = X_pair.second;
		X_out->fmt("Family [%s] : %lu founders\n", X_fam.S_FID.c_str(), (unsigned long)X_fam.Xa_founder.size());
		std::map<std::string, SampleRecord*> Xm_level;
		int                                  N_pos = 0;
		for (SampleRecord* Xp_founder : X_fam.Xa_founder) {
			X_out->fmt("\tFounder %d : %s%s\n", ++N_pos, Xp_founder->S_IID.c_str(),
			           Xp_founder->B_removed != 0 ? " (Missing)" : "");
			Xm_level[Xp_founder->S_IID] = Xp_founder;
		}
		int N_member = 0;
		while (!Xm_level.empty()) Xm_level = _exportLevel(*X_out, Xm_level, N_member);
	}
}
