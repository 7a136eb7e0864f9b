// Who a sample of a file is: the one rule by which the lines of every file
// that names samples (sample-variable files, sample and family lists, BLUP
// files, the relatedness files and their ID files, the header of a dosage
// file) are matched to the samples of the dataset, and what is told of the
// lines that match none.
//
// A line names a sample by its FID and IID, or by its IID alone where the
// file gives no FID.  The dataset keys its samples by IID, so a line is:
// - exact: its IID is a sample's and its FID is that sample's (or absent);
// - by IID: its IID is a sample's and the file gives no family, every FID of
//   it being its IID (a table written from R's row names, plink --double-id):
//   matched, with a NOTE where the dataset's FID differs;
// - of another family: its IID is a sample's of another FID: refused; where
//   the line's FID is itself a family of the dataset, which lacks the IID,
//   the line may name either (its FID, or its IID, written otherwise), and
//   no copy is written;
// - prefixed: its IID is a sample's once the FID is prefixed to it (FID_IID,
//   as the recipe of docs/input-files.md makes unique the IIDs of families that number
//   their members alike), or once such a prefix is taken off: refused,
//   naming the cause;
// - absent: no sample of the dataset: skipped and counted.
// The fields of such lines are read as R's write.table and pandas' to_csv
// write them (quoted fields without their quotes); the stream drops a
// byte-order mark at the start of a file and takes CR-LF line ends.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dataset/dataset.h"

// The first N_max fields of a line that names samples (every field when
// N_max is 0): blanks and tabs separate them, a carriage return ends the
// line, and a field in double quotes is read without them (splitFields).
std::vector<std::string> sampleLineFields(const char* S_line, size_t N_max = 0);

// True when the file gives no family: each of its lines gives its IID as its
// FID, or gives no FID.  An empty file gives none either.
bool fileGivesNoFamily(const std::vector<FileSampleLine>& Xa_line);

// The key of the sample FID, IID in a sample list (Xm_sampList, Xm_naSamp):
// the IID for an inline list, "IID,IID" for a file that gives no family,
// else "FID,IID".
std::string sampleListKey(const std::string& S_fid, const std::string& S_iid, bool B_inline, bool B_byIid);

enum eSampleMatch {
	SAMPLE_EXACT = 0,
	SAMPLE_BY_IID,
	SAMPLE_OTHER_FAMILY,
	SAMPLE_PREFIXED,
	SAMPLE_ABSENT
};

// What one line names.
struct SampleMatch {
	eSampleMatch  N_how     = SAMPLE_ABSENT;
	// Exact, by IID, of another family: the dataset's record of the IID
	// (null for a parent that --filmf erased, B_erased).
	SampleRecord* Xp_sample = nullptr;
	bool          B_erased  = false;
	// Of another family, whose FID is a family of the dataset too: that
	// family lacks the IID, so the line may name a sample of it by an IID
	// written otherwise as well as the sample of its IID.
	bool          B_familyLacksIid = false;
	// The dataset's FID of the IID (exact, by IID, another family), or of
	// the sample that a prefixed IID stands for.
	std::string   S_dataFid;
	// Prefixed: the dataset's IID of the first sample it stands for, how
	// many samples it can stand for (several: IIDs numbered within families
	// given without their FID), and whether the file carries the prefix that
	// the dataset's IIDs lack.
	std::string   S_dataIid;
	uint32_t      N_candidates   = 0;
	bool          B_fileHasPrefix = false;

	// The line names a sample of the input (which the run may leave out).
	bool named() const { return N_how == SAMPLE_EXACT || N_how == SAMPLE_BY_IID; }
	// The sample's row in the dataset, or -1 (named by no line, left out of
	// the run, erased, a parent without a line of its own).
	int32_t row() const {
		return named() && Xp_sample && Xp_sample->B_hasLine && !Xp_sample->B_removed ? Xp_sample->N_idx : -1;
	}
};

// How a file refused for its IDs is mended by a copy: its name after the
// output prefix, and the options that give a copy of that path to the run
// (shell words).  Empty: no copy is offered (the file names samples among
// other things, or the run cannot give it alone).
struct MendedCopy {
	std::string                                       S_ext;
	std::function<std::string(const std::string&)>   F_give;
	bool offered() const { return !S_ext.empty() && F_give; }
};

// The lines of one file matched to the dataset's samples by the rule above.
class cFileSamples {
public:
	// S_kind names the file in messages ("sample variable file"), S_path is
	// its path; Xa_line its lines in file order.  A file whose lines give no
	// FID, or give each IID as its FID, is matched by IID.
	cFileSamples(cIO& X_io, const std::string& S_kind, const std::string& S_path, std::vector<FileSampleLine> Xa_line);
	// A file whose lines give IIDs alone, matched as they are read (add).
	cFileSamples(cIO& X_io, const std::string& S_kind, const std::string& S_path);
	// Matches one more line of such a file; returns its index.
	size_t add(const FileSampleLine& X_line);

	size_t                size() const { return Xa_line.size(); }
	const FileSampleLine& line(size_t k) const { return Xa_line[k]; }
	const SampleMatch&    match(size_t k) const { return Xa_match[k]; }
	bool                  byIid() const { return B_byIid; }
	const std::string&    kind() const { return S_kind; }
	const std::string&    path() const { return S_path; }

	// The verdict on the file, once it is read, each halt in S_func:
	// - IDs with blanks inside their quotes, which name no sample where the
	//   IDs without them would: a halt naming the cause;
	// - a line whose family lacks its IID, which is a sample of another
	//   family: a halt naming both samples it may stand for, no copy;
	// - a line of another family: a halt, saying what to do;
	// - IIDs prefixed otherwise than the dataset's that name samples no line
	//   names exactly: a halt;
	// - a file read by IID alone (it gives no family) that gives an IID on
	//   more than one line: a halt naming them, as such lines cannot say
	//   whether they name one sample or samples of several families;
	// - a NOTE counting the samples matched by IID whose FID the dataset
	//   gives otherwise.
	// With X_copy (a file of lines, read again by its path), the halts for
	// another family and for prefixed IIDs write the file mended
	// (writeMended) and name it with the options that give it.
	void judge(const char* S_func, const MendedCopy& X_copy = MendedCopy()) const;

	// The file written anew beside the output prefix ("<out>.<S_ext>"), each
	// line that the verdict refuses mended: the dataset's FID for a line of
	// another family, the dataset's IID (FID_IID) for an IID without the
	// family ID that stands for one sample that no line names exactly; every
	// other line as it was read.  Returns the path written.
	std::string writeMended(const std::string& S_ext) const;

	// Lines that name no sample of the dataset (prefixed lines whose sample
	// a line of the file names exactly included): how many, and the log of
	// the first few by their IDs with the count.
	uint32_t absent() const;
	void     logAbsent(const char* S_func) const;

private:
	cIO&                        X_io;
	std::string                 S_kind, S_path;
	std::vector<FileSampleLine> Xa_line;
	std::vector<SampleMatch>    Xa_match;
	bool                        B_byIid = false;
	bool                        B_ids   = false; // entries are IDs met in the file, not its lines
	std::set<std::string>       Ss_named; // IIDs of the samples that lines name
	// The dataset's samples whose IID is their FID, "_" and a rest, by that
	// rest (for the IIDs given without a family).
	std::multimap<std::string, const SampleRecord*> Xm_tail;

	bool _prefixSettled(const SampleMatch& X) const { return X.N_candidates == 1 && Ss_named.count(X.S_dataIid); }
	// The halts of judge that no copy mends.
	void _judgeQuotedBlanks(const char* S_func) const;
	void _judgeFamilyLacksIid(const char* S_func) const;
	void _judgeRepeatedIids(const char* S_func) const;
};


