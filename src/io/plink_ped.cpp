// The PED reader (two allele texts per variant, variants from the MAP file)
// and the PLINK RAW reader (a header line, one allele count per variant).
// PED allele pairs are kept as read until the whole file is seen, since the
// allele coding and the missing character follow from all of them.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/exporter.h"
#include "io/plink.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "frame/text.h"
#include "frame/worker.h"
#include "dataset/sample_missing_rate.h"

// --- Raw allele pairs ------------------------------------------------------------------

cRawAlleles::cRawAlleles(cIO* Xp_io) : Xp_io(Xp_io) {
	size_t N_row = Xp_io->N_variant ? Xp_io->N_variant : 1;
	size_t N_all = _checkedBytes("cRawAlleles", N_row, Xp_io->N_sample ? Xp_io->N_sample : 1);
	_checkedAssign("cRawAlleles", Na_store, N_all, (uint16_t)0, "io/plink_ped", __LINE__);
	delete[] Xp_io->Na_rawGeno;
	Xp_io->Na_rawGeno = (uint16_t**)_rowArray("cRawAlleles", Xp_io->N_sample, "io/plink_ped", __LINE__);
	for (uint32_t s = 0; s < Xp_io->N_sample; s++) Xp_io->Na_rawGeno[s] = Na_store.data() + s * N_row;
}

cRawAlleles::~cRawAlleles() { release(); }

void cRawAlleles::release() {
	delete[] Xp_io->Na_rawGeno;
	Xp_io->Na_rawGeno = nullptr;
	std::vector<uint16_t>().swap(Na_store);
}

namespace {

const char* S_PEDDESC = "PED/RAW file";

// What the second pass needs of every line.
struct PedPass {
	cIO*                       Xp_io;
	std::string                S_path;
	bool                       B_raw;
	uint32_t                   N_firstLine; // file line (from 1) of sample line 0: 2 after a RAW header
	std::vector<uint8_t>       Ba_sampLine, Ba_vrtLine;
	std::vector<SampleRecord*> Xa_byLine;
	AllelePresence             Ba_present;
	char                       C_sep; // alleleSeparator(), looked up once per file
	std::unique_ptr<cExporter> X_allMiss;
	uint32_t                   N_zero = 0; // phenotypes "0" read as a quantitative value
};

inline bool _isBlank(char C) { return C == ' ' || C == '\t'; }
inline bool _isLineEnd(char C) { return C == '\0' || C == '\r' || C == '\n'; }

// True when nothing but white space is left at S_next.
bool _restEmpty(const char* S_next) {
	if (!S_next) return true;
	for (; *S_next; S_next++)
		if (!_isBlank(*S_next) && *S_next != '\r' && *S_next != '\n') return false;
	return true;
}

} // namespace

char alleleSeparator() { return OPT.isAssigned("sepallele") && OPT.S_sepallele ? OPT.S_sepallele[0] : '\0'; }

uint16_t markAlleles(AllelePresence& Ba_present, const char* S_a1, const char* S_a2) {
	unsigned char C1 = (unsigned char)toupper((unsigned char)S_a1[0]);
	unsigned char C2 = (unsigned char)toupper((unsigned char)S_a2[0]);
	Ba_present[C1] = Ba_present[C2] = 1;
	return packAlleles(C1, C2);
}

void markIndelAlleles(AllelePresence& Ba_present, const char* S_a1, const char* S_a2, uint16_t N_pair) {
	if (N_pair != packAlleles('0', '0')) markAlleles(Ba_present, S_a1, S_a2);
}

bool cutAllelePair(char*& S_next, char C_sep, char* Ca_joined, char*& S_a1, char*& S_a2, bool& B_bad) {
	B_bad = false;
	if (!S_next) return false;
	if (OPT.B_consecallele) {
		char* S_tok = _getString(S_next, &S_next);
		if (!*S_tok) return false;
		B_bad        = strlen(S_tok) != 2;
		Ca_joined[0] = S_tok[0];
		Ca_joined[1] = '\0';
		Ca_joined[2] = S_tok[0] ? S_tok[1] : '\0';
		Ca_joined[3] = '\0';
		S_a1 = Ca_joined, S_a2 = Ca_joined + 2;
		if (B_bad) S_a1 = S_tok;
		return true;
	}
	char* p = S_next;
	while (_isBlank(*p)) p++;
	if (_isLineEnd(*p)) return false;
	S_a1 = p;
	while (!_isBlank(*p) && !_isLineEnd(*p) && !(C_sep && *p == C_sep)) p++;
	if (_isLineEnd(*p)) return false;
	*p++ = '\0';
	while (_isBlank(*p)) p++;
	if (_isLineEnd(*p)) return false;
	S_a2 = _getString(p, &S_next);
	return true;
}

namespace {

// --- Sample columns ----------------------------------------------------------------------

// Family ID, IID, parents and sex of a second-pass line; the record of the line.
SampleRecord* _sampleColumns(PedPass& X_p, char*& S_next, uint32_t N_lineIdx, std::string& S_fid) {
	uint32_t    N_line = N_lineIdx + X_p.N_firstLine;
	const char* p      = X_p.S_path.c_str();
	if (!OPT.B_nofid) S_fid = nextSampleField(S_next, S_PEDDESC, p, N_line);
	std::string   S_iid  = nextSampleField(S_next, S_PEDDESC, p, N_line);
	SampleRecord* Xp_rec = N_lineIdx < X_p.Xa_byLine.size() ? X_p.Xa_byLine[N_lineIdx] : nullptr;
	if (!_sameSample(Xp_rec, S_iid))
		haltMsg("_loadPED_SNVmain", "PED file [%s] changed while being read: sample [%s] at line [%u] differs", p,
		        S_iid.c_str(), N_line);
	// A row already given means the same IID came twice.
	if (Xp_rec->N_idx != -1) haltMsg("_loadPED_SNVmain", "ERROR : Duplicated IID [%s]", S_iid.c_str());
	if (OPT.B_nofid) S_fid = S_iid;
	if (!OPT.B_noparent) {
		nextSampleField(S_next, S_PEDDESC, p, N_line);
		nextSampleField(S_next, S_PEDDESC, p, N_line);
	}
	if (!OPT.B_nosex) nextSampleField(S_next, S_PEDDESC, p, N_line);
	return Xp_rec;
}

// The PED form of the phenotype rule (classifyPlinkPhenotype, as the FAM
// reader's): it logs each missing phenotype and names the family on a token
// that is no number.
double _pedPhenotype(cIO* Xp_io, char*& S_next, PedPass& X_p, uint32_t N_line, const SampleRecord* Xp_rec) {
	if (OPT.B_nopheno) {
		Xp_io->Ba_contPheno[0] = 1;
		return R_MISSING_VALUE;
	}
	const char* S_tok = nextSampleField(S_next, S_PEDDESC, X_p.S_path.c_str(), N_line);
	double      R_val = 0.0;
	switch (classifyPlinkPhenotype(S_tok, R_val)) {
	case PLINK_PHENO_MISSING:
		logPrint(1, "_loadPED_SNVmain", "Missing phenotype [%s] sample [%s:%s]\n", S_tok, Xp_rec->S_FID.c_str(),
		         Xp_rec->S_IID.c_str());
		return R_val;
	case PLINK_PHENO_CODE: return R_val;
	case PLINK_PHENO_INVALID:
		haltMsg("_loadPED_SNVmain", "Phenotype [%s] for sample [%s] looks invalid, in PED file [%s] at line [%d], column [%d]",
		        S_tok, Xp_rec->S_FID.c_str(), X_p.S_path.c_str(), (int)N_line, (int)sampleColumns());
	case PLINK_PHENO_VALUE: break;
	}
	if (squareOverflows(R_val))
		haltMsg("_loadPED_SNVmain", "Phenotype [%s] in [%s] at line [%d] is too large: its square is beyond the range of a number",
		        S_tok, X_p.S_path.c_str(), (int)N_line);
	Xp_io->Ba_contPheno[0] = 1;
	if (!strcmp(S_tok, "0")) X_p.N_zero++;
	return R_val;
}

// Founder flag, row and phenotype of the kept sample at row N_row.
void _placeSample(PedPass& X_p, SampleRecord* Xp_rec, char*& S_next, uint32_t N_row, uint32_t N_line) {
	cIO* Xp_io = X_p.Xp_io;
	if (!Xp_rec->Xp_father && !Xp_rec->Xp_mother) {
		Xp_io->Na_isFounder[N_row] = 1;
		Xp_io->N_founder++;
	}
	Xp_rec->N_idx = (int32_t)N_row;
	Xp_io->Xa_sample.push_back(Xp_rec);
	Xp_io->Ra_pheno[0][N_row] = _pedPhenotype(Xp_io, S_next, X_p, N_line, Xp_rec);
}

void _countMissing(cIO* Xp_io, SampleRecord* Xp_rec, uint32_t N_col) {
	Xp_io->N_missGeno++;
	Xp_io->Xa_vrt[N_col].N_missGeno++;
	Xp_rec->N_missGeno++;
	Xp_rec->B_fullGenoSample = -1;
}

// Halts when a line held another number of genotype columns than the file.
void _checkColumns(cIO* Xp_io, const SampleRecord* Xp_rec, uint32_t N_cols, uint32_t N_kept, const char* S_next) {
	// Columns beyond the expected ones count too, so that no line is cut silently.
	if (N_cols == Xp_io->N_variantLine && !_restEmpty(S_next)) N_cols++;
	if (N_cols != Xp_io->N_variantLine || N_kept != Xp_io->N_variant)
		halt("_loadPED_SNVmain", INVL_NVRTOFSAMPLE, Xp_rec->S_FID, Xp_rec->S_IID, Xp_io->N_variantLine,
		     Xp_io->N_variant, N_cols, N_kept);
}

// --- RAW genotypes ------------------------------------------------------------------------

// One RAW value: 0, 1, 2, or -9 for "NA", the --misgeno text and any other
// number.  "NA" is how PLINK writes a missing call into a RAW file, so it is
// missing whatever --misgeno says.  N_line counts the lines of the file from
// 1, the header included.
int8_t _rawValue(const char* S_tok, uint32_t N_line, const std::string& S_path) {
	if (!strcmp(S_tok, "NA")) return -9;
	char* S_end = nullptr;
	long  N_val = strtol(S_tok, &S_end, 10);
	if (S_end == S_tok || *S_end) {
		const char* S_rest = S_end == S_tok ? S_tok : S_end;
		if (OPT.S_misgeno && !strcmp(S_rest, OPT.S_misgeno)) return -9;
		haltMsg("_loadPED_SNVmain", "Input [%s] looks like RAW file, but non-numeric character [%s] found in line [%d]!",
		        S_path.c_str(), S_tok, (int)N_line);
	}
	return N_val >= 0 && N_val <= 2 ? (int8_t)N_val : -9;
}

void _rawAllMissing(PedPass& X_p, const std::string& S_fid, const SampleRecord* Xp_rec) {
	if (!X_p.X_allMiss) {
		X_p.X_allMiss.reset(createExporter("allmiss.sample.lst"));
		LOGOUTPUT("_loadPED_SNVmain", "Sample with all missing genotypes found, it will exported to [%s.allmiss.sample.lst]\n",
		          OPT.S_out ? OPT.S_out : "");
	}
	X_p.X_allMiss->fmt("%s\t%s\n", S_fid.c_str(), Xp_rec->S_IID.c_str());
}

void _rawGenotypes(PedPass& X_p, SampleRecord* Xp_rec, char*& S_next, uint32_t N_row, uint32_t N_lineIdx,
                   const std::string& S_fid) {
	cIO*     Xp_io  = X_p.Xp_io;
	uint32_t N_cols = 0, N_kept = 0;
	while (N_cols < Xp_io->N_variantLine && S_next) {
		char* S_tok = _getString(S_next, &S_next);
		if (!*S_tok) break;
		if (X_p.Ba_vrtLine[N_cols++]) continue;
		if (N_kept >= Xp_io->N_variant) break;
		int8_t N_g                       = _rawValue(S_tok, N_lineIdx + X_p.N_firstLine, X_p.S_path);
		Xp_io->Na_data[N_row][N_kept]    = N_g;
		if (N_g == -9) _countMissing(Xp_io, Xp_rec, N_kept);
		N_kept++;
	}
	_checkColumns(Xp_io, Xp_rec, N_cols, N_kept, S_next);
	if (!Xp_io->N_variantLine) return;
	bool B_allMissing = Xp_rec->N_missGeno == Xp_io->N_variant && !OPT.B_nodata;
	if (applyGenotypingRate(Xp_io, N_row, Xp_rec->N_missGeno) && B_allMissing) _rawAllMissing(X_p, S_fid, Xp_rec);
}

} // namespace

uint16_t _indelSub(cIO* Xp_io, VariantRecord& X_vrt, const char* S_a1, const char* S_a2, uint32_t N_lineIdx) {
	const char* S_mis  = OPT.S_misgeno ? OPT.S_misgeno : "0";
	bool        B_mis1 = !strcmp(S_a1, S_mis), B_mis2 = !strcmp(S_a2, S_mis);
	// A genotype missing on one side only is refused whichever side it is.
	if (B_mis1 != B_mis2) halt("_indelSub", CANT_ONEALLELE_MISSING, X_vrt.S_name, N_lineIdx);
	if (B_mis1) return packAlleles('0', '0');
	int N_c1 = Xp_io->_getIndel(X_vrt, S_a1, Xp_io->Na_acgt);
	int N_c2 = Xp_io->_getIndel(X_vrt, S_a2, Xp_io->Na_acgt);
	if (N_c1 < 0 || N_c2 < 0) {
		X_vrt.B_multiAllele = 1;
		return packAlleles('0', '0');
	}
	return packAlleles((unsigned char)('1' + N_c1), (unsigned char)('1' + N_c2));
}

namespace {

// --- PED genotypes ------------------------------------------------------------------------

// Allele pairs as read: single characters, or under --indel allele texts
// coded through _indelSub.
void _pedGenotypes(PedPass& X_p, SampleRecord* Xp_rec, char*& S_next, uint32_t N_row, uint32_t N_lineIdx) {
	cIO*     Xp_io  = X_p.Xp_io;
	uint32_t N_cols = 0, N_kept = 0;
	char     Ca_joined[4];
	while (N_cols < Xp_io->N_variantLine) {
		char *S_a1 = nullptr, *S_a2 = nullptr;
		bool  B_bad = false;
		if (!cutAllelePair(S_next, X_p.C_sep, Ca_joined, S_a1, S_a2, B_bad)) break;
		if (X_p.Ba_vrtLine[N_cols++]) continue;
		if (N_kept >= Xp_io->N_variant) break;
		uint16_t N_pair;
		if (OPT.B_indel) {
			if (B_bad) halt("_loadPED_INDELmain", INVL_ALLELEFORMAT, N_kept + 1, N_row, S_a1);
			N_pair = _indelSub(Xp_io, Xp_io->Xa_vrt[N_kept], S_a1, S_a2, N_lineIdx + X_p.N_firstLine);
			markIndelAlleles(X_p.Ba_present, S_a1, S_a2, N_pair);
		} else {
			if (B_bad || strlen(S_a1) != 1 || strlen(S_a2) != 1) {
				const char* S_bad = B_bad || strlen(S_a1) != 1 ? S_a1 : S_a2;
				// Alleles in quotes: a table that R's write.table wrote with its texts quoted.
				const std::string S_quoted =
				    S_bad[0] == '"' ? strFormat(" in PED file [%s] at line [%u]: the alleles are quoted, as R's "
				                                "write.table writes texts by default; write the file without quotes "
				                                "(quote = FALSE)",
				                                X_p.S_path.c_str(), N_lineIdx + X_p.N_firstLine)
				                    : std::string();
				haltExplained("_loadPED_SNVmain", S_quoted, INVL_ALLELEFORMAT, N_kept + 1, N_row, S_bad);
			}
			N_pair = markAlleles(X_p.Ba_present, S_a1, S_a2);
		}
		Xp_io->Na_rawGeno[N_row][N_kept++] = N_pair;
	}
	_checkColumns(Xp_io, Xp_rec, N_cols, N_kept, S_next);
}

// One second-pass line; returns true when its sample was excluded.
bool _secondPassLine(PedPass& X_p, char* S_line, uint32_t N_lineIdx, uint32_t N_row) {
	if (N_lineIdx < X_p.Ba_sampLine.size() && X_p.Ba_sampLine[N_lineIdx]) return true;
	char*         S_next = S_line;
	std::string   S_fid;
	SampleRecord* Xp_rec = _sampleColumns(X_p, S_next, N_lineIdx, S_fid);
	if (N_row >= X_p.Xp_io->N_sample)
		haltMsg("_loadPED_SNVmain", "SYSERR : PED file [%s] holds more kept samples than its first pass counted [%u]",
		        X_p.S_path.c_str(), X_p.Xp_io->N_sample);
	_placeSample(X_p, Xp_rec, S_next, N_row, N_lineIdx + X_p.N_firstLine);
	if (X_p.B_raw)
		_rawGenotypes(X_p, Xp_rec, S_next, N_row, N_lineIdx, S_fid);
	else
		_pedGenotypes(X_p, Xp_rec, S_next, N_row, N_lineIdx);
	return false;
}

// --- Loading --------------------------------------------------------------------------------

// Rewinds and skips the RAW header.
void _toDataStart(cStrFile& X_file, bool B_raw) {
	X_file.rewind();
	if (B_raw) free(readWholeLine(X_file));
}

void _firstPass(cIO* Xp_io, cStrFile& X_file, bool B_raw) {
	_toDataStart(X_file, B_raw);
	_famFirstPass(Xp_io, X_file);
	logPrint(1, "_loadPED", "%u samples detected before filtering\n", Xp_io->N_sampleLine);
	logPrint(1, "_loadPED", "%u samples detected after filtering\n", Xp_io->N_sample);
	Xp_io->_registMissingFounder();
}

void _secondPass(PedPass& X_p, cStrFile& X_file) {
	cIO* Xp_io = X_p.Xp_io;
	_toDataStart(X_file, X_p.B_raw);
	Xp_io->N_founder = 0;
	Xp_io->Xa_sample.clear();
	uint32_t N_row = 0;
	for (uint32_t i = 0; i < Xp_io->N_sampleLine; i++) {
		char* S_line = readWholeLine(X_file);
		if (!S_line) halt("_loadPED", INVL_EOF_LINE, S_PEDDESC, X_p.S_path, Xp_io->N_sampleLine, i);
		bool B_excluded = _secondPassLine(X_p, S_line, i, N_row);
		free(S_line);
		if (B_excluded) continue;
		if (++N_row % 10 == 0) logPrint(0, "_loadPED", "%u samples retrieved\r", N_row);
	}
	if (N_row != Xp_io->N_sample)
		haltMsg("_loadPED", "SYSERR : PED file [%s] gave [%u] kept samples, expected [%u]", X_p.S_path.c_str(), N_row,
		        Xp_io->N_sample);
	X_p.X_allMiss.reset();
	logPrint(1, "_loadPED", "%u samples retrieved\n", N_row);
	warnZeroPhenotypes(Xp_io, X_p.N_zero, N_row, X_p.B_raw ? "RAW file" : "PED file", X_p.S_path, "_loadPED");
}

// The first line's rest (after its first token) with two allele columns per
// genotype, as the variant counter expects them: a joined --consecallele
// field counts twice and a --sepallele field splits at the separator.
std::string _allelesAsColumns(char* S_rest) {
	int32_t     N_sampleCols = sampleColumns() - 1;
	char        C_sep        = alleleSeparator();
	std::string S_out;
	int32_t     N_col = 0;
	for (char* S_next = S_rest; S_next;) {
		std::string S_tok = _getString(S_next, &S_next);
		if (S_tok.empty()) continue;
		if (N_col++ >= N_sampleCols) {
			if (OPT.B_consecallele)
				S_tok += " " + S_tok;
			else if (C_sep)
				std::replace(S_tok.begin(), S_tok.end(), C_sep, ' ');
		}
		S_out += S_tok + " ";
	}
	return S_out;
}

} // namespace

namespace {

// A sample field of the first line in quotes with a blank inside (R's
// write.table writes a text padded by format() so): the blanks that
// separate the fields would cut it in two and move every column after it,
// so that the variants would be counted wrong before any sample is read.
void _refuseQuotedBlank(const char* S_line, const std::string& S_path) {
	for (const std::string& S : splitFields(S_line, false, (size_t)sampleColumns()))
		if (S.find_first_of(" \t") != std::string::npos)
			haltMsg("_loadPED_init",
			        "Line [1] of PED file [%s] holds a field in quotes with a blank inside, [\"%s\"]: the fields of a "
			        "PED line are separated by blanks and tabs, so the blank cuts it in two and moves every column "
			        "after it.  Sample IDs and codes are written without blanks, tabs and quotes (in R, trimws() "
			        "before write.table)",
			        S_path.c_str(), S.c_str());
}

} // namespace

bool _loadPED_init(cIO* Xp_io, std::string& S_path, cStrFile& X_file, char*& S_firstLine, char*& Sp_rest) {
	const char* S_func = "_loadPED_init";
	if (X_file.open(S_path.c_str(), S_PEDDESC, true, false)) {
		S_path += ".ped";
		X_file.open(S_path.c_str(), S_PEDDESC, false, false);
	}
	S_firstLine = readWholeLine(X_file);
	if (!S_firstLine) halt(S_func, NULL_PEDCONTENTS, S_path);
	_refuseQuotedBlank(S_firstLine, S_path);
	char*       S_next  = S_firstLine;
	const char* S_first = _getString(S_next, &S_next);
	bool        B_raw   = !strcmp(S_first, OPT.B_nofid ? "IID" : "FID");
	// Read as a PED line, a RAW header with family IDs would fail on its column count.
	if (OPT.B_nofid && !strcmp(S_first, "FID") && S_next && !strncmp(S_next, "IID", 3) &&
	    (!S_next[3] || strchr(" \t\r\n", S_next[3])))
		haltMsg(S_func, "The header of RAW file [%s] begins with FID, which does not fit --nofid (a RAW header read "
		        "under --nofid begins with IID)", S_path.c_str());
	if (B_raw) {
		logPrint(1, S_func, "Input file is RAW file of PLINK\n");
		logPrint(1, S_func, "All variants will treated as autosomal variants\n");
		if (OPT.isAssigned("incrange") || OPT.isAssigned("filrange"))
			logPrint(1, S_func, "--incrange and --filrange will be ignored since RAW file does not have range info\n");
		// Its variants are unplaced, and both options keep placed chromosomes only.
		const char* S_warn = "RAW file [%s] names no chromosome: %s leaves out every variant\n";
		if (OPT.B_autoonly) LOGWARN(S_func, S_warn, S_path.c_str(), "--autoonly");
		if (OPT.B_sexonly) LOGWARN(S_func, S_warn, S_path.c_str(), "--sexonly");
		// The header names the variants; nothing of a MAP file would be used.
		if (OPT.isAssigned("map"))
			LOGWARN(S_func, "--map [%s] is not read: the variants of RAW file [%s] are named by its header and have "
			        "no position\n", OPT.S_map ? OPT.S_map : "", S_path.c_str());
	}
	if (_restEmpty(S_next)) halt(S_func, INVL_PLINK_INPUT, S_path);
	Sp_rest = S_next;
	(void)Xp_io;
	return B_raw;
}

void _loadPED(cPlinkIO* Xp_io, const char* S_given) {
	const char* S_func = "_loadPED";
	PedPass     X_p;
	X_p.Xp_io  = Xp_io;
	X_p.S_path = S_given ? S_given : "";
	cStrFile X_file;
	char *   S_first = nullptr, *S_rest = nullptr;
	X_p.B_raw       = _loadPED_init(Xp_io, X_p.S_path, X_file, S_first, S_rest);
	X_p.N_firstLine = X_p.B_raw ? 2 : 1;
	if (X_p.B_raw && OPT.B_indel) {
		free(S_first);
		halt(S_func, CANT_OPT_W_SOMESTATE, "--indel", "input is PLINK RAW format");
	}
	if (X_p.B_raw && Xp_io->Na_acgt) {
		free(S_first);
		halt(S_func, CANT_OPT_W_SOMESTATE, "--acgt", "input is PLINK RAW format");
	}
	// A RAW file has no positions, so range lists cannot apply to it.
	if (X_p.B_raw) Xp_io->N_rangeMode = LISTMODE_NONE;
	std::string S_columns = X_p.B_raw ? std::string(S_rest) : _allelesAsColumns(S_rest);
	_loadPED_countVariant(Xp_io, X_p.S_path.c_str(), X_p.B_raw, &S_columns[0]);
	free(S_first);

	Xp_io->S_sampleFile      = X_p.S_path;
	Xp_io->N_sampleFirstLine = (int32_t)X_p.N_firstLine;
	_firstPass(Xp_io, X_file, X_p.B_raw);
	Xp_io->N_sampleFirstLine = 1;
	X_p.Ba_sampLine = Xp_io->Na_sampFilter;
	X_p.Ba_vrtLine  = Xp_io->Na_vrtFilter;
	X_p.Ba_vrtLine.resize(Xp_io->N_variantLine, 1);
	X_p.Xa_byLine = _recordsByLine(Xp_io);
	Xp_io->resetFilters();
	Xp_io->_initMemories(false);
	X_p.Ba_present.assign(256, 0);
	X_p.C_sep = alleleSeparator();

	std::unique_ptr<cRawAlleles> X_raw;
	if (!X_p.B_raw) X_raw.reset(new cRawAlleles(Xp_io));
	_secondPass(X_p, X_file);
	X_file.close();

	if (!X_p.B_raw) {
		Xp_io->C_missing = _loadPED_asAdditive(Xp_io, X_p.Ba_present, X_p.S_path.c_str());
		X_raw.reset();
		uint32_t N_excl = _excludeMultiAllelic(Xp_io, "allelic.excl.lst");
		if (N_excl)
			LOGOUTPUT(S_func,
			          "[%u] variants will be excluded because they have more than two alleles, the list is exported "
			          "to [%s.allelic.excl.lst]\n",
			          N_excl, OPT.S_out ? OPT.S_out : "");
		_excludeByClass(Xp_io, S_func, "allelic.excl.lst", N_excl != 0);
		_removeFlaggedVariants(Xp_io);
		logPrint(1, S_func, "%u samples filtered by genotyping rate filtering\n", applyGenotypingRateOverKept(Xp_io));
	}
	logPrint(1, S_func, "%u samples were retrieved\n", Xp_io->N_sample);
}

uint32_t _excludeMultiAllelic(cIO* Xp_io, const char* S_ext) {
	std::unique_ptr<cExporter> X_out;
	uint32_t                   N_listed = 0;
	for (uint32_t v = 0; v < Xp_io->N_variant; v++) {
		VariantRecord& X_vrt = Xp_io->Xa_vrt[v];
		if (!X_vrt.B_multiAllele) continue;
		if (!X_out) X_out.reset(createExporter(S_ext));
		X_out->fmt("%s\n", X_vrt.S_name);
		if (!Xp_io->Na_vrtFilter[v]) {
			Xp_io->Na_vrtFilter[v] = VRTFILT_LOAD;
			Xp_io->N_vrtRemove++;
		}
		N_listed++;
	}
	return N_listed;
}

uint32_t _excludeByClass(cIO* Xp_io, const char* S_func, const char* S_listExt, bool B_appendList) {
	if (!OPT.B_indel || (!OPT.B_snvonly && !OPT.B_indelonly)) return 0;
	std::unique_ptr<cExporter> X_out;
	uint32_t                   N_left = 0;
	for (uint32_t v = 0; v < Xp_io->N_variant; v++) {
		const VariantRecord& X_vrt = Xp_io->Xa_vrt[v];
		if (Xp_io->Na_vrtFilter[v] || !variantClassDropped(variantClass(X_vrt.S_al1, X_vrt.S_al2))) continue;
		Xp_io->Na_vrtFilter[v] = VRTFILT_LOAD;
		Xp_io->N_vrtRemove++;
		N_left++;
		if (!S_listExt) continue;
		if (!X_out) X_out.reset(createExporter(S_listExt, B_appendList));
		X_out->fmt("%s\n", X_vrt.S_name);
	}
	noteClassExcluded(S_func, N_left, S_listExt);
	return N_left;
}

void noteClassExcluded(const char* S_func, uint32_t N_left, const char* S_listExt) {
	if (!N_left) return;
	const char* S_what = OPT.B_snvonly ? "are not single-nucleotide variants, --snvonly" : "are not indels, --indelonly";
	if (S_listExt)
		LOGOUTPUT(S_func, "[%u] variants %s leaves them out, the list is exported to [%s.%s]\n", N_left, S_what,
		          OPT.S_out ? OPT.S_out : "", S_listExt);
	else
		logPrint(1, S_func, "[%u] variants %s leaves them out\n", N_left, S_what);
}

// --- Coding detection and conversion -------------------------------------------------------

namespace {

struct AlleleCoding {
	const char* S_label;
	const char* S_permitted;
};
const AlleleCoding X_CODE1234 = {"1/2/3/4", "01234N"};
const AlleleCoding X_CODEACGTDI = {"A/C/G/T & D/I", "0ACDGINT"};
const AlleleCoding X_CODEACGT = {"A/C/G/T", "0ACGNT"};

// The allele characters must fit the coding; under --indel an allele text
// may also begin with "-", the older notation of an inserted or deleted
// stretch.  A character that --misgeno names is told apart: allele pairs
// take only 0 or N as missing.
void _checkCoding(const AllelePresence& Ba_p, const AlleleCoding& X_c, const char* S_input, const char* S_kind) {
	const char* S_mis = OPT.isAssigned("misgeno") ? OPT.S_misgeno : nullptr;
	for (size_t C = 1; C < Ba_p.size(); C++) {
		if (!Ba_p[C] || (C < 128 && strchr(X_c.S_permitted, (int)C))) continue;
		if (OPT.B_indel && C == '-') continue;
		if (S_mis && (unsigned char)S_mis[0] == C && !S_mis[1])
			haltMsg("_loadPED_asAdditive",
			        "%s [%s] holds [%c], the --misgeno text, but a PED or LGEN file takes only 0 or N as a "
			        "missing allele (other texts only under --indel)",
			        S_kind, S_input, (char)C);
		halt("_loadPED_asAdditive", INVL_PEDCHAR, S_input, X_c.S_label, "non-permitted characters", (char)C);
	}
}

// What the conversion of every variant shares.
struct ConvertJob {
	cIO* Xp_io;
	char C_missing;
	bool B_excludeMulti;
};

// Counts of the (at most two) allele characters of one variant.
struct AlleleTally {
	unsigned char Ca_al[2] = {0, 0};
	uint32_t      Na_cnt[2] = {0, 0};
	// Index of C among the alleles, registering a new one; -1 for a third.
	int add(unsigned char C) {
		for (int i = 0; i < 2; i++) {
			if (!Ca_al[i]) Ca_al[i] = C;
			if (Ca_al[i] == C) {
				Na_cnt[i]++;
				return i;
			}
		}
		return -1;
	}
};

[[noreturn]] void _thirdAllele(const VariantRecord& X_vrt, const AlleleTally& X_t, unsigned char C_new,
                               const SampleRecord* Xp_rec) {
	haltMsg("calcMAFv2", "Variant [%s] have more than two [%d] alleles at variant of sample [%s]! [ %c(%d) %c(%d) %c(%d) ]",
	        X_vrt.S_name, 3, Xp_rec->S_IID.c_str(), X_t.Ca_al[0], X_t.Ca_al[0], X_t.Ca_al[1], X_t.Ca_al[1], C_new,
	        C_new);
}

char _translated(const cIO* Xp_io, const VariantRecord& X_vrt, unsigned char C) {
	if (!Xp_io->Na_acgt) return (char)C;
	if (!Xp_io->Xa_varSubset.empty() && !Xp_io->Xa_varSubset.count(X_vrt.S_name)) return (char)C;
	char C_out = C < 128 ? Xp_io->Na_acgt[C] : 0;
	if (!C_out) haltMsg("code2acgt", "Character [%c] in variant [%s] is not in --acgt", C ? (char)C : '0', X_vrt.S_name);
	return C_out;
}

// Converts variant v; returns its missing count.
uint32_t _convertVariant(ConvertJob& X_j, uint32_t v, std::vector<uint32_t>& Na_sampMiss) {
	cIO*           Xp_io = X_j.Xp_io;
	VariantRecord& X_vrt = Xp_io->Xa_vrt[v];
	uint32_t       N     = Xp_io->N_sample;
	// A variant already marked for removal holds no usable pairs.
	auto _blank = [&]() {
		for (uint32_t s = 0; s < N; s++) Xp_io->Na_data[s][v] = -9;
	};
	if (X_vrt.B_multiAllele) {
		_blank();
		return 0;
	}
	AlleleTally X_t;
	for (uint32_t s = 0; s < N; s++) {
		uint16_t      N_pair = Xp_io->Na_rawGeno[s][v];
		unsigned char x = N_pair & 0xFF, y = N_pair >> 8;
		if (y == 255) haltMsg("calcMAFv2", "Invalid allele found at variant [%s] of sample [%s]", X_vrt.S_name,
		                      Xp_io->Xa_sample[s]->S_IID.c_str());
		if (!x || !y || x == (unsigned char)X_j.C_missing || y == (unsigned char)X_j.C_missing) continue;
		if (X_t.add(x) < 0 || X_t.add(y) < 0) {
			if (!X_j.B_excludeMulti) _thirdAllele(X_vrt, X_t, X_t.add(x) < 0 ? x : y, Xp_io->Xa_sample[s]);
			X_vrt.B_multiAllele = 1;
			_blank();
			return 0;
		}
	}
	// Allele 2 is the less frequent allele; on a tie the one seen first.
	bool          B_firstMajor = X_t.Na_cnt[0] > X_t.Na_cnt[1];
	unsigned char C_al1 = X_t.Ca_al[B_firstMajor ? 0 : 1], C_al2 = X_t.Ca_al[B_firstMajor ? 1 : 0];
	uint32_t      N_miss = 0;
	for (uint32_t s = 0; s < N; s++) {
		uint16_t      N_pair = Xp_io->Na_rawGeno[s][v];
		unsigned char x = N_pair & 0xFF, y = N_pair >> 8;
		if (!x || !y || x == (unsigned char)X_j.C_missing || y == (unsigned char)X_j.C_missing) {
			Xp_io->Na_data[s][v] = -9;
			Na_sampMiss[s]++;
			N_miss++;
			continue;
		}
		Xp_io->Na_data[s][v] = (int8_t)((x == C_al2 && C_al2) + (y == C_al2 && C_al2));
	}
	X_vrt.N_missGeno = N_miss;
	X_vrt.C_al1      = _translated(Xp_io, X_vrt, C_al1);
	X_vrt.C_al2      = _translated(Xp_io, X_vrt, C_al2);
	// Under --indel the codes '1' and '2' stand for the allele strings, which
	// follow the order the conversion chose.
	if (OPT.B_indel && C_al1 == '2') std::swap(X_vrt.S_al1, X_vrt.S_al2);
	return N_miss;
}

bool _isMissingPair(unsigned char x, unsigned char y, char C_missing) {
	return !x || !y || x == (unsigned char)C_missing || y == (unsigned char)C_missing;
}

// The single-threaded conversion of variant v into the dosage rows; returns
// its missing count.
uint32_t _dosageOfVariant(cIO* Xp_io, uint32_t v, char C_missing) {
	VariantRecord& X_vrt = Xp_io->Xa_vrt[v];
	uint32_t       N     = Xp_io->N_sample;
	if (X_vrt.B_multiAllele) {
		for (uint32_t s = 0; s < N; s++) Xp_io->Ra_dosage[s][v] = -9.0f;
		return 0;
	}
	AlleleTally X_t;
	for (uint32_t s = 0; s < N; s++) {
		uint16_t      N_pair = Xp_io->Na_rawGeno[s][v];
		unsigned char x = N_pair & 0xFF, y = N_pair >> 8;
		if (y == 255) haltMsg("calcMAF", "Invalid allele found at variant [%s] of sample [%s]", X_vrt.S_name,
		                      Xp_io->Xa_sample[s]->S_IID.c_str());
		if (_isMissingPair(x, y, C_missing)) continue;
		for (unsigned char C : {x, y}) {
			if (X_t.add(C) >= 0) continue;
			haltMsg("calcMAF", "Variant [%d] have more than two [%d] alleles! [ %c(%d) %c(%d) %c(%d) ]", (int)v, 3,
			        X_t.Ca_al[0], X_t.Ca_al[0], X_t.Ca_al[1], X_t.Ca_al[1], C, C);
		}
	}
	bool          B_firstMajor = X_t.Na_cnt[0] > X_t.Na_cnt[1];
	unsigned char C_al1 = X_t.Ca_al[B_firstMajor ? 0 : 1], C_al2 = X_t.Ca_al[B_firstMajor ? 1 : 0];
	uint32_t      N_miss = 0;
	for (uint32_t s = 0; s < N; s++) {
		uint16_t      N_pair = Xp_io->Na_rawGeno[s][v];
		unsigned char x = N_pair & 0xFF, y = N_pair >> 8;
		if (_isMissingPair(x, y, C_missing)) {
			Xp_io->Ra_dosage[s][v] = -9.0f;
			N_miss++;
			continue;
		}
		Xp_io->Ra_dosage[s][v] = (float)((x == C_al2 && C_al2) + (y == C_al2 && C_al2));
	}
	X_vrt.N_missGeno = N_miss;
	X_vrt.C_al1      = _translated(Xp_io, X_vrt, C_al1);
	X_vrt.C_al2      = _translated(Xp_io, X_vrt, C_al2);
	return N_miss;
}

char _missingOfLetters(const AllelePresence& Ba_p, const AlleleCoding& X_c, const char* S_input) {
	if (Ba_p['0'] && Ba_p['N'])
		halt("_loadPED_asAdditive", INVL_PEDMISCHAR, S_input, X_c.S_label, "multiple missing characters",
		     "at least 2 of 0/3/N");
	return Ba_p['0'] ? '0' : Ba_p['N'] ? 'N' : OPT.B_indel ? '0' : '-';
}

} // namespace

char _loadPED_asAdditive(cIO* Xp_io, const AllelePresence& Ba_p, const char* S_input, bool B_excludeMulti,
                         const char* S_kind) {
	const char* S_func = "_loadPED_asAdditive";
	char        C_mis;
	if (Ba_p['1']) {
		_checkCoding(Ba_p, X_CODE1234, S_input, S_kind);
		if (Ba_p['2'] || Ba_p['3']) {
			if (Ba_p['0'] && Ba_p['N'])
				halt(S_func, INVL_PEDMISCHAR, S_input, "1/2/3/4", "multiple missing characters", "0 and N");
			C_mis = Ba_p['0'] ? '0' : Ba_p['N'] ? 'N' : '-';
			logPrint(1, S_func, " ::: PED file, 1234 coding, Missing char %c :::\n", C_mis);
		} else {
			C_mis = Ba_p['N'] ? 'N' : '-';
			logPrint(1, S_func, " ::: PED file, 0/1 coding, Missing char %c :::\n", C_mis);
		}
	} else if (Ba_p['D'] || Ba_p['I']) {
		_checkCoding(Ba_p, X_CODEACGTDI, S_input, S_kind);
		C_mis = _missingOfLetters(Ba_p, X_CODEACGTDI, S_input);
		logPrint(1, S_func, " ::: PED file, ACGT & DI coding, Missing char %c :::\n", C_mis);
	} else {
		_checkCoding(Ba_p, X_CODEACGT, S_input, S_kind);
		C_mis = _missingOfLetters(Ba_p, X_CODEACGT, S_input);
		logPrint(1, S_func, " ::: PED file, ACGT coding, Missing char %c :::\n", C_mis);
	}
	// Under --indel the stored codes use '0' for a missing genotype whatever
	// the allele texts were.
	if (OPT.B_indel) C_mis = '0';

	if (Xp_io->Xa_sample.size() < Xp_io->N_sample)
		haltMsg("calcMAFv2", "SYSERR: Sample size should be %d, but insufficient", (int)Xp_io->N_sample);
	// Missing counts per pool thread (per variant total and per sample), added
	// up only after the run so that no update is lost.
	int                                N_slots = parallelSlots();
	std::vector<uint32_t>              Na_th(N_slots, 0);
	std::vector<std::vector<uint32_t>> Xa_sampMiss(N_slots, std::vector<uint32_t>(Xp_io->N_sample, 0));
	ConvertJob                         X_j{Xp_io, C_mis, B_excludeMulti};
	parallelRanges(Xp_io->N_variant, poolGrain(Xp_io->N_variant), [&](uint32_t N_first, uint32_t N_end, int N_slot) {
		uint32_t N_miss = 0;
		for (uint32_t v = N_first; v < N_end; v++) N_miss += _convertVariant(X_j, v, Xa_sampMiss[N_slot]);
		Na_th[N_slot] += N_miss;
	});
	// The step's one line, so it ends with a line feed: a console that is no
	// terminal drops carriage-return updates.
	logPrint(0, S_func, "%u variants converted\n", Xp_io->N_variant);

	uint32_t N_total = 0;
	for (uint32_t N : Na_th) N_total += N;
	Xp_io->N_missGeno = N_total;
	for (uint32_t s = 0; s < Xp_io->N_sample; s++) {
		uint32_t N_miss = 0;
		for (auto& Na : Xa_sampMiss) N_miss += Na[s];
		SampleRecord* Xp_rec = Xp_io->Xa_sample[s];
		Xp_rec->N_missGeno   = N_miss;
		if (N_miss) Xp_rec->B_fullGenoSample = -1;
	}
	if (C_mis == '-' && !N_total) Xp_io->B_fullGeno = 1;
	return C_mis;
}

uint32_t calcMAF(cIO* Xp_io, char C_missing) {
	uint32_t N = Xp_io->N_sample;
	bool     B_rows = Xp_io->Ra_dosage != nullptr;
	for (uint32_t s = 0; B_rows && s < N; s++) B_rows = Xp_io->Ra_dosage[s] != nullptr;
	if (!B_rows) haltMsg("calcMAF", "SYSERR: Dataset has no dosage rows for its [%d] samples", (int)N);
	if (!Xp_io->Na_rawGeno) haltMsg("calcMAF", "SYSERR: Dataset has no allele pairs to convert");
	if (Xp_io->Xa_sample.size() < N) haltMsg("calcMAF", "SYSERR: Sample size should be %d, but insufficient", (int)N);
	uint32_t N_total = 0;
	for (uint32_t v = 0; v < Xp_io->N_variant; v++) N_total += _dosageOfVariant(Xp_io, v, C_missing);
	return N_total;
}
