// Checks of a FAM file against the genotypes it describes: the number of
// fields a FAM line holds, and a FAM file given in the place of the BED
// file's own (--fam), whose lines must be the BED file's samples in the
// BED file's order, since the genotype blocks hold no sample IDs.  A sample
// is told by what its line says of it, not by the spelling of its IID: the
// same samples renamed in their order (IDs made unique by their family's)
// keep their families, parents and sexes line by line, where a reorder or
// other samples do not.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/common.h"
#include "frame/option.h"
#include "frame/stream.h"
#include "frame/text.h"
#include "io/plink.h"

namespace {

const char* const S_FAM_FUNC = "_loadBED_FAM";

bool _sameFile(const char* S_a, const char* S_b) {
	struct stat X_a, X_b;
	if (stat(S_a, &X_a) || stat(S_b, &X_b)) return false;
	return X_a.st_dev == X_b.st_dev && X_a.st_ino == X_b.st_ino;
}

// The path without the extension of its file name.
std::string _stem(const std::string& S_path) {
	size_t N_slash = S_path.rfind('/');
	size_t N_dot   = S_path.rfind('.');
	if (N_dot == std::string::npos || (N_slash != std::string::npos && N_dot < N_slash)) return S_path;
	return S_path.substr(0, N_dot);
}

// The blank-separated fields of a line.
std::vector<std::string> _fields(const char* S_line) {
	std::vector<std::string> Sa;
	for (const char* p = S_line; *p;) {
		while (*p && strchr(" \t\r\n", *p)) p++;
		if (!*p) break;
		const char* S_start = p;
		while (*p && !strchr(" \t\r\n", *p)) p++;
		Sa.emplace_back(S_start, p - S_start);
	}
	return Sa;
}

// The sex a FAM line's field gives, by the run's sex codes.
int8_t _sexOf(const std::string& S_field) {
	if (S_field.size() != 1) return 0;
	if (S_field[0] == (char)OPT.N_sexMale) return 1;
	if (S_field[0] == (char)OPT.N_sexFemale) return 2;
	return 0;
}

// The samples of every line of a FAM file of the given columns, up to its
// end (an empty line ends it, as it ends the FAM reader).
std::vector<FamSample> _famSamples(const std::string& S_path, const FamColumns& X_cols) {
	cStrFile               X_fam(S_path.c_str(), "FAM file", false, false);
	std::vector<FamSample> Xa_sample;
	while (char* S_line = readWholeLine(X_fam)) {
		std::vector<std::string> Sa_field = _fields(S_line);
		free(S_line);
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

// The parents that a file's lines name: a line of the file (found in the
// line's family first, then by IID as the samples are keyed), a sample
// without a line (its family and ID, "\t"-joined), or none.
class cFamParents {
public:
	cFamParents(const std::vector<FamSample>& Xa, std::vector<std::string> Sa_missingCodes)
		: Sa_missing(std::move(Sa_missingCodes)) {
		for (size_t i = 0; i < Xa.size(); i++) {
			Xm_byFamily.emplace(Xa[i].S_fid + "\t" + Xa[i].S_iid, i);
			Xm_byIid[Xa[i].S_iid].push_back(i);
		}
	}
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
		auto X_fam = Xm_byFamily.find(S_fid + "\t" + S_name);
		auto X_iid = Xm_byIid.find(S_name);
		if (X_fam != Xm_byFamily.end())
			X.N_line = (long)X_fam->second;
		else if (X_iid != Xm_byIid.end() && X_iid->second.size() == 1)
			X.N_line = (long)X_iid->second[0];
		else
			X.S_absent = S_fid + "\t" + S_name;
		return X;
	}

private:
	std::vector<std::string>                   Sa_missing;
	std::map<std::string, size_t>              Xm_byFamily;
	std::map<std::string, std::vector<size_t>> Xm_byIid;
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

// Whether two parents are the same under the renamings: none in both, the
// same line, or parents without a line renamed one to one.
bool _sameParent(const cFamParents::Ref& X_own, const cFamParents::Ref& X_given, cRenaming& X_absent) {
	if (X_own.N_line >= 0 || X_given.N_line >= 0) return X_own.N_line == X_given.N_line;
	if (X_own.S_absent.empty() || X_given.S_absent.empty()) return X_own.S_absent.empty() && X_given.S_absent.empty();
	return X_absent.pair(X_own.S_absent, X_given.S_absent);
}

// The IIDs of S_own that S_given lacks: their count, and the first.
size_t _lackedIids(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given, std::string& S_first) {
	std::set<std::string> Sa_given;
	for (const FamSample& X : Xa_given) Sa_given.insert(X.S_iid);
	size_t N_lack = 0;
	for (const FamSample& X : Xa_own)
		if (!Sa_given.count(X.S_iid) && !N_lack++) S_first = X.S_iid;
	return N_lack;
}

// How a user gets the FAM file of the BED file's samples from S_fam: its
// lines reordered, when it holds every sample of S_own once, or else what
// it lacks.
std::string _reorderRemedy(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                           const std::string& S_fam, const std::string& S_own) {
	std::string S_first;
	size_t      N_lack = _lackedIids(Xa_own, Xa_given, S_first);
	if (N_lack)
		return strFormat("[%u] IIDs of [%s] have no line in [%s] (such as [%s]): a FAM file gives every sample of the "
		                 "BED file a line, in the order of [%s]",
		                 (unsigned)N_lack, S_own.c_str(), S_fam.c_str(), S_first.c_str(), S_own.c_str());
	// The command reads the six columns of a FAM line; other layouts are the user's own.
	if (OPT.B_nofid || OPT.B_noparent || OPT.B_nosex || OPT.B_nopheno)
		return strFormat("[%s] has a line for every sample of [%s]: write them in its order", S_fam.c_str(),
		                 S_own.c_str());
	return strFormat("[%s] has a line for every sample of [%s]: this command writes them, whole, in its order: %s",
	                 S_fam.c_str(), S_own.c_str(), famOrderCommand(S_fam, S_own, false, true).c_str());
}

FamColumns _givenColumns() {
	FamColumns X;
	X.B_fid     = !OPT.B_nofid;
	X.B_parents = !OPT.B_noparent;
	X.B_sex     = !OPT.B_nosex;
	return X;
}

std::string _missingParent() { return OPT.isAssigned("misparent") && OPT.S_misparent ? OPT.S_misparent : "0"; }

// What a renamed file was checked by, for the NOTE.
std::string _renamedChecks(const FamMatch& X, const FamColumns& X_cols) {
	std::string S = X_cols.B_fid ? strFormat("[%u] families", (unsigned)X.N_families) : "no families (--nofid)";
	S += X_cols.B_parents ? strFormat(", [%u] samples with parents", (unsigned)X.N_withParents)
	                      : std::string(", no parents (--noparent)");
	S += X_cols.B_sex ? strFormat(", [%u] of known sex", (unsigned)X.N_sexed) : std::string(", no sexes (--nosex)");
	return S;
}

void _compareWithOwnFam(const cIO* Xp_io, const std::string& S_fam, const std::string& S_own) {
	const FamColumns       X_cols   = _givenColumns();
	std::vector<FamSample> Xa_given = _famSamples(S_fam, X_cols);
	std::vector<FamSample> Xa_own   = _famSamples(S_own, FamColumns());
	if (Xa_given.size() != Xp_io->N_sampleLine)
		haltMsg(S_FAM_FUNC, "SYSERR : FAM file [%s] read again holds [%u] lines, [%u] before", S_fam.c_str(),
		        (unsigned)Xa_given.size(), Xp_io->N_sampleLine);
	if (Xa_given.size() != Xa_own.size())
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) holds [%u] samples, but the BED file holds [%u], those of its FAM file [%s]. %s",
		        S_fam.c_str(), (unsigned)Xa_given.size(), (unsigned)Xa_own.size(), S_own.c_str(),
		        _reorderRemedy(Xa_own, Xa_given, S_fam, S_own).c_str());
	FamMatch X = matchFamSamples(Xa_own, Xa_given, X_cols, _missingParent());
	if (X.N_kind == FAM_SAME_IIDS) return;
	const FamSample& X_g = Xa_given[X.N_line];
	const FamSample& X_o = Xa_own[X.N_line];
	unsigned         N_l = (unsigned)(X.N_line + 1);
	switch (X.N_kind) {
	case FAM_SAME_IIDS: return;
	case FAM_MOVED: {
		std::string S_first;
		bool        B_same = !_lackedIids(Xa_own, Xa_given, S_first);
		std::string S_where =
		    B_same ? std::string("the same samples in another order")
		           : strFormat("which holds [%s] at line [%u]", X_g.S_iid.c_str(), (unsigned)(X.N_ownLine + 1));
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) does not list the BED file's samples in its order: line [%u] holds sample [%s], "
		        "where the BED file's FAM file [%s] holds [%s] (%s). Read so, every genotype would go to another "
		        "sample. %s",
		        S_fam.c_str(), N_l, X_g.S_iid.c_str(), S_own.c_str(), X_o.S_iid.c_str(), S_where.c_str(),
		        _reorderRemedy(Xa_own, Xa_given, S_fam, S_own).c_str());
	}
	case FAM_OTHER: {
		const FamSample& X_gd = Xa_given[X.N_diffLine];
		const FamSample& X_od = Xa_own[X.N_diffLine];
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) names other samples than the BED file's FAM file [%s]: line [%u] holds sample "
		        "[%s], where [%s] holds [%s] (the two files name other samples), and its lines do not keep what "
		        "[%s] says of its samples: line [%u] holds [%s], where [%s] holds [%s], another %s. Other IIDs are "
		        "taken for the BED file's samples renamed in its order only when every line keeps the family, the "
		        "parents and the sex of its line in [%s]. Read so, the genotypes could go to other samples: give the "
		        "FAM file of these samples in that order, or, if [%s] renames them in that order and changes their "
		        "pedigree too, move [%s] away: then only the number of samples is checked, against the BED file's "
		        "size",
		        S_fam.c_str(), S_own.c_str(), N_l, X_g.S_iid.c_str(), S_own.c_str(), X_o.S_iid.c_str(), S_own.c_str(),
		        (unsigned)(X.N_diffLine + 1), _famText(X_gd, X_cols).c_str(), S_own.c_str(),
		        _famText(X_od, X_cols).c_str(), X.S_differs.c_str(), S_own.c_str(), S_fam.c_str(), S_own.c_str());
	}
	case FAM_RENAMED:
		LOGNOTE(S_FAM_FUNC,
		        "FAM file [%s] (--fam) names [%u] of its [%u] samples by other IIDs than the BED file's FAM file [%s] "
		        "(line [%u]: [%s] for [%s]), and is taken for the same samples in the same order: every line keeps the "
		        "family, the parents and the sex of its line there, one renaming of the IIDs and families throughout "
		        "(checked: %s)\n",
		        S_fam.c_str(), (unsigned)X.N_renamed, (unsigned)Xa_own.size(), S_own.c_str(), N_l,
		        X_g.S_iid.c_str(), X_o.S_iid.c_str(), _renamedChecks(X, X_cols).c_str());
		return;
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

} // namespace

namespace {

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

// Two files' lines compared as the same samples under one renaming of the
// IIDs, the families and the parents without a line.
class cSameSamples {
public:
	cSameSamples(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
	             const FamColumns& X_given, const std::string& S_missingParent)
		: Xa_own(Xa_own), Xa_given(Xa_given), X_cols(X_given), X_ownParents(Xa_own, {"0", S_missingParent}),
		  X_givenParents(Xa_given, {S_missingParent}) {
		for (const FamSample& X_o : Xa_own) Sa_ownFamilies.insert(X_o.S_fid);
	}
	// What line k says otherwise of its sample ("family", "father",
	// "mother", "sex"), or null; the lines before it were compared already.
	const char* differs(size_t k) {
		const FamSample& X_o = Xa_own[k];
		const FamSample& X_g = Xa_given[k];
		// A family renamed to the name of another family of the own file is
		// that family, misplaced.
		bool B_otherFamily = X_o.S_fid != X_g.S_fid && Sa_ownFamilies.count(X_g.S_fid);
		if (X_cols.B_fid && (B_otherFamily || !X_families.pair(X_o.S_fid, X_g.S_fid))) return "family";
		if (X_cols.B_parents && !_parent(X_o.S_fid, X_o.S_father, X_g.S_fid, X_g.S_father)) return "father";
		if (X_cols.B_parents && !_parent(X_o.S_fid, X_o.S_mother, X_g.S_fid, X_g.S_mother)) return "mother";
		if (X_cols.B_sex && X_o.N_sex != X_g.N_sex) return "sex";
		return nullptr;
	}
	// Counts what line k was compared by.
	void count(size_t k, FamMatch& X) {
		const FamSample& X_o = Xa_own[k];
		X.N_renamed += X_o.S_iid != Xa_given[k].S_iid;
		if (X_cols.B_fid) Sa_families.insert(X_o.S_fid);
		bool B_parent = X_ownParents.isParent(X_o.S_father) || X_ownParents.isParent(X_o.S_mother);
		if (X_cols.B_parents) X.N_withParents += B_parent;
		if (X_cols.B_sex) X.N_sexed += X_o.N_sex != 0;
		X.N_families = Sa_families.size();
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
	std::set<std::string>         Sa_ownFamilies, Sa_families;
};

} // namespace

FamMatch matchFamSamples(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                         const FamColumns& X_given, const std::string& S_missingParent) {
	FamMatch     X;
	const size_t N_line = std::min(Xa_own.size(), Xa_given.size());
	size_t       i      = 0;
	while (i < N_line && Xa_own[i].S_iid == Xa_given[i].S_iid) i++;
	if (i == N_line || _movedSample(Xa_own, Xa_given, X)) return X;
	// Other IIDs: the same samples only where every line keeps what it says
	// of its sample beside the IID.
	cSameSamples X_same(Xa_own, Xa_given, X_given, S_missingParent);
	X.N_kind = FAM_RENAMED;
	X.N_line = i;
	for (size_t k = 0; k < N_line; k++) {
		if (const char* S_differs = X_same.differs(k)) {
			X            = FamMatch();
			X.N_kind     = FAM_OTHER;
			X.N_line     = i;
			X.N_diffLine = k;
			X.S_differs  = S_differs;
			return X;
		}
		X_same.count(k, X);
	}
	return X;
}

std::string famOrderCommand(const std::string& S_from, const std::string& S_own, bool B_header, bool B_fam) {
	std::string S_out = _stem(S_from) + ".ordered.fam";
	if (S_out == S_from) S_out += ".fam";
	// Lines are written at the end, only when nothing is amiss: a sample left
	// out, or made up, would move genotypes or erase the pedigree unseen.
	if (B_fam)
		return strFormat("awk 'NR == FNR { fam[$2] = $0; next } { n++; if (!($2 in fam)) lack++; line[n] = fam[$2] } "
		                 "END { if (lack) { print lack \" samples of \" FILENAME \" have no line in \" ARGV[1] > "
		                 "\"/dev/stderr\"; exit 1 } for (i = 1; i <= n; i++) print line[i] }' %s %s > %s",
		                 S_from.c_str(), S_own.c_str(), S_out.c_str());
	// A pedigree names no phenotype; a sample it lacks becomes a founder of
	// unknown sex, said on standard error, and a pedigree of none of the
	// samples (other IDs) writes nothing.
	return strFormat("awk 'NR == FNR { %sped[$2] = $1 \" \" $2 \" \" $3 \" \" $4 \" \" $5 \" -9\"; next } { n++; "
	                 "line[n] = ($2 in ped) ? ped[$2] : $1 \" \" $2 \" 0 0 0 -9\"; lack += !($2 in ped) } END { if "
	                 "(lack == n) { print \"no sample of \" FILENAME \" is in \" ARGV[1] > \"/dev/stderr\"; exit 1 } "
	                 "if (lack) print lack \" of \" n \" samples of \" FILENAME \" are not in \" ARGV[1] \": founders "
	                 "of unknown sex\" > \"/dev/stderr\"; for (i = 1; i <= n; i++) print line[i] }' %s %s > %s",
	                 B_header ? "if (FNR > 1) " : "", S_from.c_str(), S_own.c_str(), S_out.c_str());
}

std::string ownFamBesideBed(const char* S_bed) {
	if (!S_bed || !strcmp(S_bed, ".")) return std::string();
	std::string S_own = companionPath(S_bed, "fam");
	if (!fileExists(S_own.c_str())) return std::string();
	if (OPT.isAssigned("fam") && OPT.S_fam && _sameFile(S_own.c_str(), OPT.S_fam)) return std::string();
	return S_own;
}

void checkFamFields(const char* S_line, uint32_t N_line, const std::string& S_path, const char* S_bed) {
	size_t N_want = (size_t)sampleColumns();
	const std::vector<std::string> Sa_field = _fields(S_line);
	size_t                         N_have   = Sa_field.size();
	if (N_have >= N_want) return;
	std::string S_own = S_bed ? companionPath(S_bed, "fam") : std::string();
	// A first line whose sex field is no number is a header line.
	double      R_sex    = 0.0;
	bool        B_header = N_line == 1 && N_have >= 5 && !readDecimal(Sa_field[4].c_str(), R_sex);
	std::string S_make;
	if (S_bed && fileExists(S_own.c_str()) && S_own != S_path)
		S_make = strFormat(". A pedigree file of the five columns FID IID FATHER MOTHER SEX%s becomes the FAM file "
		                   "of the BED file's samples, in the order of its FAM file [%s] (a sample the pedigree lacks "
		                   "becomes a founder of unknown sex, and the command counts them; it writes nothing when "
		                   "the pedigree holds none of the samples), with: %s",
		                   B_header ? " under a header line" : "", S_own.c_str(),
		                   famOrderCommand(S_path, S_own, B_header, false).c_str());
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
