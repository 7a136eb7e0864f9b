// Checks of a FAM file against the genotypes it describes: the number of
// fields a FAM line holds, and a FAM file given in the place of the BED
// file's own (--fam), whose lines must be the BED file's samples in the
// BED file's order, since the genotype blocks hold no sample IDs.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The IID of every line of a FAM file, up to its end (an empty line ends it,
// as it ends the FAM reader); N_iidField is the IID's field.
std::vector<std::string> _famIids(const std::string& S_path, size_t N_iidField) {
	cStrFile                 X_fam(S_path.c_str(), "FAM file", false, false);
	std::vector<std::string> Sa_iid;
	while (char* S_line = readWholeLine(X_fam)) {
		std::vector<std::string> Sa_field = _fields(S_line);
		Sa_iid.push_back(N_iidField < Sa_field.size() ? Sa_field[N_iidField] : std::string());
		free(S_line);
	}
	return Sa_iid;
}

// What a user does whose FAM file differs from the BED file's own.
std::string _remedy(const std::string& S_fam, const std::string& S_own) {
	// The command reads the six columns of a FAM line; other layouts are the user's own.
	bool        B_plain = !OPT.B_nofid && !OPT.B_noparent && !OPT.B_nosex && !OPT.B_nopheno;
	std::string S_how   = B_plain ? " (" + famOrderCommand(S_fam, S_own, false, true) + ")" : std::string();
	return strFormat("The BED file's genotypes are in the order of [%s]: write the FAM file in that order%s; if "
	                 "[%s] names the same samples in that order under other IDs, move [%s] away, and only the number "
	                 "of samples is checked, against the BED file's size",
	                 S_own.c_str(), S_how.c_str(), S_fam.c_str(), S_own.c_str());
}

void _compareWithOwnFam(const cIO* Xp_io, const std::string& S_fam, const std::string& S_own) {
	std::vector<std::string> Sa_given = _famIids(S_fam, OPT.B_nofid ? 0 : 1);
	std::vector<std::string> Sa_own   = _famIids(S_own, 1);
	if (Sa_given.size() != Xp_io->N_sampleLine)
		haltMsg(S_FAM_FUNC, "SYSERR : FAM file [%s] read again holds [%u] lines, [%u] before", S_fam.c_str(),
		        (unsigned)Sa_given.size(), Xp_io->N_sampleLine);
	if (Sa_given.size() != Sa_own.size())
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) holds [%u] samples, but the BED file holds [%u], those of its FAM file [%s]. %s",
		        S_fam.c_str(), (unsigned)Sa_given.size(), (unsigned)Sa_own.size(), S_own.c_str(),
		        _remedy(S_fam, S_own).c_str());
	for (size_t i = 0; i < Sa_own.size(); i++) {
		if (Sa_given[i] == Sa_own[i]) continue;
		bool B_sameSet = std::set<std::string>(Sa_given.begin(), Sa_given.end()) ==
		                 std::set<std::string>(Sa_own.begin(), Sa_own.end());
		haltMsg(S_FAM_FUNC,
		        "FAM file [%s] (--fam) does not list the BED file's samples in its order: line [%u] holds sample "
		        "[%s], where the BED file's FAM file [%s] holds [%s] (%s). Read so, every genotype would go to "
		        "another sample. %s",
		        S_fam.c_str(), (unsigned)(i + 1), Sa_given[i].c_str(), S_own.c_str(), Sa_own[i].c_str(),
		        B_sameSet ? "the same samples in another order" : "the two files name other samples",
		        _remedy(S_fam, S_own).c_str());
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

std::string famOrderCommand(const std::string& S_from, const std::string& S_own, bool B_header, bool B_fam) {
	std::string S_out = _stem(S_from) + ".ordered.fam";
	if (S_out == S_from) S_out += ".fam";
	// A FAM line is taken whole; a pedigree line gets the missing phenotype.
	std::string S_keep = B_fam ? "fam[$2] = $0"
	                           : std::string(B_header ? "if (FNR > 1) " : "") +
	                                 "fam[$2] = $1 \" \" $2 \" \" $3 \" \" $4 \" \" $5 \" -9\"";
	return strFormat("awk 'NR == FNR { %s; next } { print (($2 in fam) ? fam[$2] : $1 \" \" $2 \" 0 0 0 -9\") }' "
	                 "%s %s > %s",
	                 S_keep.c_str(), S_from.c_str(), S_own.c_str(), S_out.c_str());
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
		                   "becomes a founder of unknown sex), with: %s",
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
