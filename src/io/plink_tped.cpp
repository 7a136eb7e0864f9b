// The TPED reader: one line per variant with two allele texts per sample,
// the samples in a plain-text TFAM file.  After each variant allele 2 is made
// the less frequent of its two alleles.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/common.h"
#include "io/plink.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "frame/run_record.h"
#include "frame/table_copy.h"
#include "frame/text.h"
#include "dataset/sample_missing_rate.h"

namespace {

const char* S_FUNC = "_loadTPED";

// True when the file at S_path begins with the two bytes of gzip data.
bool _isGzip(const std::string& S_path) {
	FILE* H = fopen(S_path.c_str(), "rb");
	if (!H) return false;
	unsigned char Na_sig[2] = {0, 0};
	const bool    B_gzip    = fread(Na_sig, 1, 2, H) == 2 && Na_sig[0] == 0x1F && Na_sig[1] == 0x8B;
	fclose(H);
	return B_gzip;
}

// A TFAM file is read as plain text, twice: a compressed one would be read
// as bytes that name no sample.
void _refuseCompressedTfam(const std::string& S_tfam) {
	if (!_isGzip(S_tfam)) return;
	const bool        B_gzName = S_tfam.size() > 3 && !S_tfam.compare(S_tfam.size() - 3, 3, ".gz");
	const std::string S_how    = B_gzName ? "gunzip -k " + shellWord(S_tfam)
	                                      : "gunzip -c " + shellWord(S_tfam) + " > " + shellWord(S_tfam + ".txt");
	haltMsg(S_FUNC,
	        "TFAM file [%s] is gzip-compressed, but a TFAM file is read as plain text (a TPED file may be compressed, "
	        "its TFAM file may not): decompress it (%s) and give the plain file with --fam",
	        S_tfam.c_str(), S_how.c_str());
}

// The TFAM file, opened as plain text: --fam, else the companion of the TPED
// path (companionPath: a ".gz" set aside, the extension replaced) named
// "tfam" and then "fam".
FILE* _openTfam(const std::string& S_tped, std::string& S_tfam) {
	if (OPT.isAssigned("fam") && OPT.S_fam) {
		S_tfam = OPT.S_fam;
		// "." names standard input elsewhere; the TFAM file is read twice.
		if (S_tfam == ".")
			haltMsg(S_FUNC, "TFAM file [<<STANDARD INPUT>>] is read twice, so it cannot come from standard input or a "
			                "pipe: give it as a file");
		_refuseCompressedTfam(S_tfam);
		FILE* H = openRecordedFile(S_tfam.c_str(), "r");
		if (!H) halt(S_FUNC, FAIL_OPEN_FILEWITHDESC, "TFAM", S_tfam);
		const std::string S_own = ownTfamBesideTped(S_tped);
		if (!S_own.empty())
			logPrint(1, S_FUNC,
			         "[%s] beside the TPED file is read only to compare its samples and their order with those of the "
			         "--fam file\n",
			         S_own.c_str());
		return H;
	}
	size_t N_dot   = S_tped.rfind('.');
	size_t N_slash = S_tped.rfind('/');
	if (N_dot == std::string::npos || (N_slash != std::string::npos && N_dot < N_slash))
		halt(S_FUNC, FAIL_AUTOOPEN_TFAMEXTMISS, S_tped);
	std::vector<std::string> Sa_tried;
	for (const char* S_ext : {"tfam", "fam"}) {
		S_tfam = companionPath(S_tped.c_str(), S_ext);
		Sa_tried.push_back(S_tfam);
		_refuseCompressedTfam(S_tfam);
		FILE* H = openRecordedFile(S_tfam.c_str(), "r");
		if (H) return H;
	}
	// The paths tried, and a compressed one beside them.
	std::string S_why = strFormat(": neither [%s] nor [%s] opens (give the TFAM file with --fam)", Sa_tried[0].c_str(),
	                              Sa_tried[1].c_str());
	for (const std::string& S_tried : Sa_tried)
		if (_isGzip(S_tried + ".gz")) {
			S_why = strFormat(": neither [%s] nor [%s] opens, and [%s.gz] is gzip-compressed, but a TFAM file is read "
			                  "as plain text (a TPED file may be compressed, its TFAM file may not): decompress it "
			                  "(gunzip -k %s)",
			                  Sa_tried[0].c_str(), Sa_tried[1].c_str(), S_tried.c_str(),
			                  shellWord(S_tried + ".gz").c_str());
			break;
		}
	haltExplained(S_FUNC, S_why, FAIL_AUTOOPEN_TFAMNOTEXIST, S_tped);
}

// The four variant columns of a TPED line; Sp_next, when given, receives the
// first genotype, Xp_contig counts a contig that names no chromosome.
// Returns false when the position is negative (the variant is left out).
bool _variantColumns(char* S_line, const std::string& S_path, uint32_t N_line, VariantRecord& X_vrt,
                     char** Sp_next = nullptr, UnknownContigTally* Xp_contig = nullptr) {
	const char* S_desc = "TPED dataset";
	char*       S_next = S_line;
	const char* S_chr  = nextField(S_next, S_desc, S_path.c_str(), N_line);
	const char* S_name = nextField(S_next, S_desc, S_path.c_str(), N_line);
	const char* S_gd   = nextField(S_next, S_desc, S_path.c_str(), N_line);
	const char* S_pos  = nextField(S_next, S_desc, S_path.c_str(), N_line);
	X_vrt.N_chr        = OPT.B_autoonly ? getChrAuto(S_chr) : getChr(S_chr);
	// Under --autoonly X and the other named chromosomes are -1 too, but no contig.
	if (Xp_contig) Xp_contig->count(S_chr, getChr(S_chr));
	X_vrt.S_name       = dupText(S_name);
	X_vrt.R_gdist      = parseGeneticDistance(S_gd, S_desc, S_path, N_line);
	if (Sp_next) *Sp_next = S_next;
	return parsePosition(S_name, S_pos, X_vrt.N_pos);
}

void _variantPass(cIO* Xp_io, cStrFile& X_tped, const std::string& S_path) {
	Xp_io->N_variantLine = 0;
	Xp_io->N_variant     = 0;
	Xp_io->Na_vrtFilter.clear();
	uint32_t           N_negative = 0;
	UnknownContigTally X_contig;
	while (char* S_line = readWholeLine(X_tped)) {
		VariantRecord X_vrt;
		bool          B_placed = _variantColumns(S_line, S_path, Xp_io->N_variantLine + 1, X_vrt, nullptr, &X_contig);
		free(S_line);
		if (!B_placed) N_negative++;
		_addVariant(Xp_io, X_vrt, !B_placed);
		Xp_io->N_variantLine++;
	}
	noteNegativePositions(S_FUNC, S_path, N_negative);
	X_contig.note(S_FUNC, S_path);
}

void _tfamFirstPass(cIO* Xp_io, cStrFile& X_tfam) {
	_famFirstPass(Xp_io, X_tfam);
	logPrint(1, S_FUNC, "%u samples detected before filtering\n", Xp_io->N_sampleLine);
	logPrint(1, S_FUNC, "%u samples detected after filtering\n", Xp_io->N_sample);
}

void _tfamSecondPass(cIO* Xp_io, cStrFile& X_tfam, const std::string& S_tfam) {
	X_tfam.rewind();
	uint32_t N_zero = 0;
	uint32_t N_kept = _famSecondPass(Xp_io, X_tfam, S_tfam, "TFAM file", S_FUNC, N_zero);
	warnZeroPhenotypes(Xp_io, N_zero, N_kept, "TFAM file", S_tfam, S_FUNC);
	logPrint(1, S_FUNC, "%u samples found in FAM file (%u filtered)\n", N_kept, Xp_io->N_sampleLine - N_kept);
}

// --varresize over the TPED lines: keeps only the selected kept variants.
void _resizeLines(cIO* Xp_io, std::vector<uint8_t>& Ba_vrtLine) {
	uint32_t N_keep = (uint32_t)OPT.N_varresize;
	if (!N_keep) return;
	if (N_keep >= Xp_io->N_variantLine) {
		logPrint(1, S_FUNC,
		         "# of variants in dataset[%u] is larger than the number of variants to be resized[%u] so the dataset "
		         "will not be resized\n",
		         Xp_io->N_variantLine, N_keep);
		return;
	}
	std::vector<uint8_t>       Ba_sel = _selectRandomVariants(Xp_io->N_variantLine, N_keep);
	std::vector<VariantRecord> Xa_kept;
	uint32_t                   N_rec = 0;
	for (uint32_t i = 0; i < Xp_io->N_variantLine; i++) {
		if (Ba_vrtLine[i]) continue;
		VariantRecord& X_vrt = Xp_io->Xa_vrt[N_rec++];
		if (Ba_sel[i])
			Xa_kept.push_back(X_vrt);
		else {
			releaseVariantTexts(X_vrt);
			Ba_vrtLine[i] = 1;
		}
	}
	Xp_io->Xa_vrt.swap(Xa_kept);
	Xp_io->N_variant = (uint32_t)Xp_io->Xa_vrt.size();
}

// One genotype of an excluded sample: parsed against a scratch record so that
// it teaches the variant nothing; only a line that ends early matters.
int _skipGenotype(cIO* Xp_io, char* S_pos, char** Sp_next) {
	VariantRecord X_scratch;
	// Nor may its letters halt through the translation table.
	char* Na_table  = Xp_io->Na_acgt;
	Xp_io->Na_acgt  = nullptr;
	int N_code      = Xp_io->_parseGenotypeToken(X_scratch, S_pos, Sp_next);
	Xp_io->Na_acgt  = Na_table;
	releaseVariantTexts(X_scratch);
	return N_code;
}

// A third allele: often a missing genotype written otherwise than --misgeno
// says (N for 0), so the message names the text and the missing mark.
[[noreturn]] void _thirdAllele(const VariantRecord& X_vrt, const std::string& S_third, const SampleRecord* Xp_rec,
                               uint32_t N_line, const std::string& S_path) {
	char Sa_buf1[2], Sa_buf2[2];
	haltMsg(S_FUNC,
	        "Variant [%s] at line [%u] of TPED file [%s] has a third allele [%s] (sample [%s]) besides [%s] and [%s]; "
	        "a variant takes two alleles, and a missing allele is written as the --misgeno text [%s]",
	        X_vrt.S_name, N_line, S_path.c_str(), S_third.c_str(), Xp_rec->S_IID.c_str(),
	        alleleText(X_vrt.C_al1, X_vrt.S_al1, Sa_buf1), alleleText(X_vrt.C_al2, X_vrt.S_al2, Sa_buf2),
	        OPT.S_misgeno ? OPT.S_misgeno : "0");
}

void _checkCode(int N_code, const VariantRecord& X_vrt, uint32_t N_line, const std::string& S_path) {
	switch (N_code) {
	case 0:
	case 1:
	case 2:
	case -9:
	case -4: return; // told by the caller, which knows the sample
	case -1: halt(S_FUNC, INVL_PEDCONTENTS, N_line, S_path);
	case -2: halt(S_FUNC, CANT_MULTILOCUS_WO_INDEL, N_line, S_path);
	case -3: halt(S_FUNC, CANT_ONEALLELE_MISSING, X_vrt.S_name, N_line);
	default: halt(S_FUNC, SYST_INVL_PEDGENO, N_code, X_vrt.S_name, N_line);
	}
}

// Makes allele 2 the less frequent allele of variant column v.
void _orientVariant(cIO* Xp_io, uint32_t v, std::vector<int8_t>& Na_geno) {
	uint64_t N_called = 0, N_sum = 0;
	for (int8_t g : Na_geno)
		if (g != -9) N_called++, N_sum += (uint64_t)g;
	VariantRecord& X_vrt = Xp_io->Xa_vrt[v];
	if (N_called && N_sum > N_called) {
		std::swap(X_vrt.C_al1, X_vrt.C_al2);
		std::swap(X_vrt.S_al1, X_vrt.S_al2);
		for (int8_t& g : Na_geno)
			if (g != -9) g = (int8_t)(2 - g);
	}
	for (uint32_t s = 0; s < Xp_io->N_sample; s++) Xp_io->Na_data[s][v] = Na_geno[s];
}

void _genotypeLine(cIO* Xp_io, char* S_line, uint32_t v, uint32_t N_line, const std::string& S_path,
                   const std::vector<uint8_t>& Ba_sampLine, std::vector<int8_t>& Na_geno) {
	VariantRecord& X_vrt  = Xp_io->Xa_vrt[v];
	VariantRecord  X_cols;
	char*          S_next = nullptr;
	_variantColumns(S_line, S_path, N_line, X_cols, &S_next);
	releaseVariantTexts(X_cols);
	uint32_t N_row = 0;
	for (uint32_t i = 0; i < Xp_io->N_sampleLine; i++) {
		char* S_pos = S_next;
		if (Ba_sampLine[i]) {
			if (_skipGenotype(Xp_io, S_pos, &S_next) == -1) halt(S_FUNC, INVL_PEDCONTENTS, N_line, S_path);
			continue;
		}
		std::string S_third;
		int         N_code = Xp_io->_parseGenotypeToken(X_vrt, S_pos, &S_next, &S_third);
		_checkCode(N_code, X_vrt, N_line, S_path);
		SampleRecord* Xp_rec = Xp_io->Xa_sample[N_row];
		if (N_code == -4) _thirdAllele(X_vrt, S_third, Xp_rec, N_line, S_path);
		if (N_code == -9) {
			Xp_io->N_missGeno++;
			X_vrt.N_missGeno++;
			Xp_rec->N_missGeno++;
			Xp_rec->B_fullGenoSample = -1;
		}
		Na_geno[N_row++] = (int8_t)N_code;
	}
	for (const char* p = S_next; p && *p; p++)
		if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
			haltMsg(S_FUNC, "Variant [%s] have more than [%d] samples, than expected!", X_vrt.S_name,
			        (int)Xp_io->N_sampleLine);
	_orientVariant(Xp_io, v, Na_geno);
}

void _genotypePass(cIO* Xp_io, cStrFile& X_tped, const std::string& S_path, const std::vector<uint8_t>& Ba_sampLine,
                   const std::vector<uint8_t>& Ba_vrtLine) {
	X_tped.rewind();
	Xp_io->N_missGeno = 0;
	std::vector<int8_t> Na_geno(Xp_io->N_sample, -9);
	uint32_t            N_col = 0;
	for (uint32_t i = 0; i < Xp_io->N_variantLine; i++) {
		char* S_line = readWholeLine(X_tped);
		if (!S_line) halt(S_FUNC, INVL_EOF_LINE, "TPED dataset", S_path, Xp_io->N_variantLine, i);
		if (!Ba_vrtLine[i]) _genotypeLine(Xp_io, S_line, N_col++, i + 1, S_path, Ba_sampLine, Na_geno);
		free(S_line);
	}
}

} // namespace

void _loadTPED(cIO* Xp_io, const char* S_given) {
	if (!OPT.B_indel && OPT.S_misgeno && strlen(OPT.S_misgeno) > 1)
		halt(S_FUNC, CANT_DO_WO_SOMEOPT, "--misgeno with multiple characters", "--indel");
	if (OPT.B_nomap) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--nomap", "input is TPED format");
	std::string S_path = S_given ? S_given : "";
	cStrFile    X_tped(S_path.c_str(), "TPED dataset", false, false);
	std::string S_tfam;
	cStrFile    X_tfam(_openTfam(S_path, S_tfam));
	logPrint(1, S_FUNC, "Corresponding TFAM file [%s] found\n", S_tfam.c_str());

	Xp_io->S_sampleFile = S_tfam;
	_tfamFirstPass(Xp_io, X_tfam);
	_variantPass(Xp_io, X_tped, S_path);
	Xp_io->_initMemories(false);
	Xp_io->_registMissingFounder();
	_tfamSecondPass(Xp_io, X_tfam, S_tfam);
	X_tfam.close();
	checkFamAgainstTped(Xp_io, S_path);

	std::vector<uint8_t> Ba_sampLine = Xp_io->Na_sampFilter;
	std::vector<uint8_t> Ba_vrtLine  = Xp_io->Na_vrtFilter;
	_resizeLines(Xp_io, Ba_vrtLine);
	Xp_io->resetFilters();
	_genotypePass(Xp_io, X_tped, S_path, Ba_sampLine, Ba_vrtLine);
	X_tped.close();
	// The variant kind needs both alleles, known only once the line is read.
	_excludeByClass(Xp_io, S_FUNC);
	_removeFlaggedVariants(Xp_io);
	logPrint(1, S_FUNC, "%u samples filtered by genotyping rate filtering\n", applyGenotypingRateOverKept(Xp_io));
}
