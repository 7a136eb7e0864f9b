// The VCF reader.  The scan pass reads the meta lines, the column header and
// the first nine fields of every data line, deciding which lines are loaded;
// the load pass reads the loaded lines' calls into the genotype matrix.
#include "io/vcf.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/common.h"
#include "frame/logic.h"
#include "frame/option.h"
#include "frame/stream.h"
#include "frame/text.h"
#include "io/header_samples.h"
#include "io/plink.h"
#include "io/vcf_filter.h"
#include "dataset/sample_missing_rate.h"

namespace {

const char* const S_DESC = "VCF file";
const char* const Sa_MANDATORY[8] = {"#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO"};

// Code of an allele index in a call: its count of allele 2, or one of these.
const int8_t ALLELE_TRIALLELIC = -1; // an allele that neither kept allele names
const int8_t ALLELE_MISSING    = -2; // "."
const int8_t ALLELE_NONE       = -3; // no allele index where one should be

// The fixed fields of a data line, cut in place.
struct VcfFields {
	char* S_chr    = nullptr;
	char* S_pos    = nullptr;
	char* S_id     = nullptr;
	char* S_ref    = nullptr;
	char* S_alt    = nullptr;
	char* S_qual   = nullptr;
	char* S_filter = nullptr;
	char* S_info   = nullptr;
	char* S_format = nullptr; // null without FORMAT
	char* S_rest   = nullptr; // the sample fields, null when there are none
};

VcfFields _cutFields(char* S_line, const char* S_path, int64_t N_line) {
	VcfFields X;
	char*     S_next = S_line;
	char**    Sa_fixed[8] = {&X.S_chr, &X.S_pos, &X.S_id, &X.S_ref, &X.S_alt, &X.S_qual, &X.S_filter, &X.S_info};
	for (int i = 0; i < 8; i++) *Sa_fixed[i] = nextField(S_next, S_DESC, S_path, (uint32_t)N_line);
	if (S_next) X.S_format = _getString(S_next, &S_next);
	X.S_rest = S_next;
	return X;
}

// A data line's fields are cut at runs of blanks and tabs, so two tabs in a
// row (or a tab first) would move every later field into the column before
// it: such an empty field halts, named by its column.
void _checkEmptyFields(const char* S_line, const char* S_path, int64_t N_line) {
	int32_t N_field = 1;
	for (const char* p = S_line; *p; p++) {
		bool B_empty = *p == '\t' && (p == S_line || p[-1] == '\t');
		if (B_empty) {
			std::string S_column = N_field <= 8    ? Sa_MANDATORY[N_field - 1]
			                       : N_field == 9 ? "FORMAT"
			                                      : "sample " + std::to_string(N_field - 9);
			haltMsg("procVcfLine", "Line [%d] of VCF file [%s] has an empty field [%d] (%s): two tabs in a row",
			        (int)N_line, S_path, (int)N_field, S_column.c_str());
		}
		if (*p == '\t') N_field++;
	}
}

// Variant name: ID, or CHROM:POS when ID is ".".
std::string _variantName(const VcfFields& X) {
	if (strcmp(X.S_id, ".")) return X.S_id;
	return std::string(X.S_chr) + ":" + X.S_pos;
}

uint32_t _position(const VcfFields& X, const std::string& S_name) {
	uint32_t N_pos = 0;
	// A negative position has no meaning in VCF: it is as malformed as any other.
	if (!parsePosition(S_name.c_str(), X.S_pos, N_pos)) halt("procVcfLine", INVL_VARIANTPOS, S_name.c_str(), X.S_pos);
	return N_pos;
}

// Place of a FORMAT key among the keys (its first two characters compared;
// the last match wins), or -1.
int32_t _formatKey(const char* S_format, const char* S_key) {
	int32_t N_found = -1, N_idx = 0;
	for (const char* p = S_format; *p; N_idx++) {
		if (p[0] == S_key[0] && p[0] && p[1] == S_key[1]) N_found = N_idx;
		const char* S_colon = strchr(p, ':');
		if (!S_colon) break;
		p = S_colon + 1;
	}
	return N_found;
}

char _translate(const char* Na_acgt, char C_al, const char* S_fmt, const char* S_name) {
	unsigned char N_idx = (unsigned char)C_al;
	char          C_out = N_idx < 128 ? Na_acgt[N_idx] : 0;
	if (!C_out) haltMsg("code2acgt", S_fmt, C_al ? C_al : '0', S_name);
	return C_out;
}

// Per allele index of the line (0 REF, then the ALT alleles in file order):
// its count of allele 2, or ALLELE_TRIALLELIC.  A dropped ALT reads as REF.
std::vector<int8_t> _alleleCodes(const VcfAlleles& X_alt) {
	std::vector<int8_t> Na_code(X_alt.Na_slot.size() + 1);
	bool                B_pair = X_alt.size() == 2; // two ALT alleles: REF is neither
	Na_code[0]                 = B_pair ? ALLELE_TRIALLELIC : 0;
	for (size_t k = 0; k < X_alt.Na_slot.size(); k++) {
		int8_t N_slot  = X_alt.Na_slot[k];
		Na_code[k + 1] = N_slot < 0 ? Na_code[0] : (int8_t)(B_pair ? N_slot : 1);
	}
	return Na_code;
}

// Where a call is read, for the messages about it.
struct CallSite {
	const char* S_path;
	const char* S_variant;
	size_t      N_sample; // 1-based sample column
	int64_t     N_line;   // line of the file
};

// One allele index of a call at p ("." or digits); p moves past it.
int8_t _readAllele(const char*& p, const std::vector<int8_t>& Na_code, const CallSite& X_at) {
	if (*p == '.') {
		p++;
		return ALLELE_MISSING;
	}
	if (*p < '0' || *p > '9') return ALLELE_NONE;
	long N_val = 0;
	while (*p >= '0' && *p <= '9') {
		if (N_val < 100000) N_val = N_val * 10 + (*p - '0');
		p++;
	}
	if (N_val >= (long)Na_code.size())
		haltMsg("procVcfLine",
		        "Too large allele value [%d] in the call of sample [%d] on variant [%s] at line [%d] of VCF file [%s], "
		        "which has [%d] alleles",
		        (int)N_val, (int)X_at.N_sample, X_at.S_variant, (int)X_at.N_line, X_at.S_path, (int)Na_code.size());
	return Na_code[N_val];
}

bool _isFieldEnd(char C) { return C == '\0' || C == ' ' || C == '\t' || C == ':'; }

VcfReaderSettings X_readerSettings;

// True when the settings hide a diploid call written with the separator C_sep.
bool _phaseHidden(char C_sep) {
	return C_sep == '|' ? X_readerSettings.B_hidePhased : X_readerSettings.B_hideUnphased;
}

} // namespace

void                     setVcfReaderSettings(const VcfReaderSettings& X_settings) { X_readerSettings = X_settings; }
const VcfReaderSettings& vcfReaderSettings() { return X_readerSettings; }

// --- Alleles ---------------------------------------------------------------------------

VcfAlleles loadVCFalleles(char* S_alt, const char* S_ref) {
	VcfAlleles X_ret;
	if (!strcmp(S_alt, ".")) return X_ret;
	size_t N_refLen = S_ref ? strlen(S_ref) : 0;
	for (char* p = S_alt;;) {
		char* S_comma = strchr(p, ',');
		if (S_comma) *S_comma = '\0';
		bool B_dup = false;
		if (N_refLen > 1)
			B_dup = !strcasecmp(p, S_ref);
		else if (N_refLen == 1)
			B_dup = !strcmp(p, S_ref);
		if (B_dup) {
			logVerbose(1, "loadVCFalleles", "ALT allele [%s] is duplicated with REF allele [%s]\n", p, S_ref);
			X_ret.Na_slot.push_back(-1);
		} else {
			X_ret.Na_slot.push_back((int8_t)std::min<size_t>(X_ret.Sa_kept.size(), 127));
			X_ret.Sa_kept.push_back(p);
		}
		if (!S_comma) break;
		p = S_comma + 1;
	}
	return X_ret;
}

// --- The reader -------------------------------------------------------------------------

cVcfIO::cVcfIO(const char* S_path, uint8_t B_flag) : cIO() {
	B_ioFlag = B_flag;
	init(S_path);
}

// The meta lines go with the object; everything else belongs to cIO.
cVcfIO::~cVcfIO() {}

void cVcfIO::_readBcfSignature(const char* S_file) {
	cStrFile      X_file(S_file, S_DESC, false, true);
	unsigned char Na_sig[5] = {0, 0, 0, 0, 0};
	size_t        N_read    = X_file.read(Na_sig, 5);
	if (N_read < 3 || memcmp(Na_sig, "BCF", 3)) return;
	B_bcf        = 1;
	N_bcfVersion = (uint8_t)((Na_sig[3] << 4) | (Na_sig[4] & 0x0F));
	LOGNOTE("init", "[%s] identified as BCF version %d.%d\n", S_file, (int)Na_sig[3], (int)Na_sig[4]);
	halt("init", SYST_NULL_IMPLEMENT, "BCF retrieval");
}

void cVcfIO::_logIgnoredOptions() {
	LOGWARN("init", "Alternative FAM file is not assigned, sex and family-related option will be ignored\n");
	if (OPT.B_filnosex) logPrint(1, "init", "    --nosex ignored\n");
	if (OPT.B_filmale) logPrint(1, "init", "    --filmale ignored\n");
	if (OPT.B_filfemale) logPrint(1, "init", "    --filfemale ignored\n");
	if (OPT.isAssigned("remfam")) logPrint(1, "init", "    --remfam ignored\n");
	if (OPT.isAssigned("selfam")) logPrint(1, "init", "    --selfam ignored\n");
}

void cVcfIO::_setFilters() {
	X_filter = Filters();
	if (OPT.isAssigned("filvariant")) {
		X_filter.X_info    = &OPT.X_filvariant;
		X_filter.S_infoOpt = "filvariant";
	} else if (OPT.isAssigned("incvariant")) {
		X_filter.X_info    = &OPT.X_incvariant;
		X_filter.B_infoInc = true;
		X_filter.S_infoOpt = "incvariant";
	}
	if (OPT.isAssigned("filgeno"))
		X_filter.X_geno = &OPT.X_filgeno;
	else if (OPT.isAssigned("incgeno")) {
		X_filter.X_geno    = &OPT.X_incgeno;
		X_filter.B_genoInc = true;
	}
	// The QUAL ranges "filqual" and "incqual" have no option: they stay unset.
}

void cVcfIO::init(const char* S_file) {
	if (!S_file) haltMsg("init", "SYSERR: NULL file name given");
	if (!strcmp(S_file, "."))
		haltMsg("init", "VCF input is read twice and cannot come from standard input; give the file's path");
	S_path = S_file;
	_clearCounters();
	_readBcfSignature(S_file);
	_initFilterings();
	_setFilters();
	N_chrY  = getChr("Y");
	N_chrMT = getChr("MT");

	N_sampleLine = N_sample = 0;
	B_fam                   = OPT.isAssigned("fam") && OPT.S_fam;
	std::unique_ptr<cStrFile> X_fam;
	if (B_fam) {
		X_fam.reset(new cStrFile(OPT.S_fam, "Alternative FAM file"));
		S_sampleFile = OPT.S_fam;
		_famFirstPass(this, *X_fam);
		S_sampleFile.clear();
	} else
		_logIgnoredOptions();

	_scanPass();
	N_state   = STATE_LOAD;
	N_variant = N_V;
	_registMissingFounder();
	dropErasedColumns(this, Xa_col);
	_initMemories(false);
	if (B_fam) {
		X_fam->rewind();
		famSampleRows(this, *X_fam, OPT.S_fam, "init");
	} else
		headerSampleRows(this, Xa_col, "init");
	_assignRows();
	_loadPass();
	_finishCounts();
}

void cVcfIO::_scanPass() {
	N_state     = STATE_META;
	N_dataPos   = -1;
	N_V         = 0;
	N_dataLines = 0;
	Na_verdict.clear();
	cStrFile X_file(S_path.c_str(), S_DESC);
	X_file.refuseNulBytes(); // a sample name cut at one would name another sample
	while (char* S_line = readWholeLine(X_file)) {
		int64_t N_line = X_file.lineNumber();
		if (procVcfLine(S_line, N_line) == 2) N_dataPos = N_line;
		free(S_line);
		if (N_state == STATE_SCAN && N_dataLines % 1000 == 0)
			logPrint(0, "init", "[%d] variants scanned\r", (int)N_dataLines);
	}
	logPrint(1, "init", "[%d] variants scanned\n", (int)N_dataLines);
	N_variantLine = N_dataLines;
	if (N_dataPos < 0) haltMsg("init", "VCF file [%s] has no \"#CHROM\" header line", S_path.c_str());
	if (!N_dataLines) haltMsg("init", "VCF file [%s] has no variant records after its header", S_path.c_str());
	X_contig.note("init", S_path);
}

// Row of every sample column; the records' rows are final only now.
void cVcfIO::_assignRows() {
	Na_colRow.assign(Xa_col.size(), -1);
	for (size_t c = 0; c < Xa_col.size(); c++)
		if (Xa_col[c] && Xa_col[c]->N_idx >= 0) Na_colRow[c] = Xa_col[c]->N_idx;
	Na_sampMiss.assign(N_sample, 0);
	N_missGeno = 0;
}

void cVcfIO::_loadPass() {
	cStrFile X_file(S_path.c_str(), S_DESC);
	// To the header's line by its number: empty lines that --passemptyline
	// passes over count in it.
	while (X_file.lineNumber() < N_dataPos) {
		char* S_skip = readWholeLine(X_file);
		if (!S_skip) haltMsg("init", "VCF file [%s] changed while being read: its header is gone", S_path.c_str());
		free(S_skip);
	}
	Na_vrtFilter.clear();
	uint32_t N_line = 0;
	while (char* S_line = readWholeLine(X_file)) {
		if (N_line >= N_dataLines)
			haltMsg("init", "VCF file [%s] changed while being read: more than [%u] data lines", S_path.c_str(),
			        N_dataLines);
		procVcfLine(S_line, ++N_line);
		free(S_line);
		if ((N_line - 1) % 10 == 0) logPrint(0, "init", "[%d/%d] lines processed...\r", (int)N_line, (int)N_dataLines);
	}
	logPrint(1, "init", "[%d/%d] lines processed, [%d] variants initially filtered out\n", (int)Xa_vrt.size(),
	         (int)N_dataLines, (int)(N_dataLines - Xa_vrt.size()));
	logPrint(1, "init", "[%d/%d] variants and [%d/%d] samples loaded\n", (int)N_V, (int)N_dataLines, (int)N_sample,
	         (int)N_sampleLine);
	if (Xa_vrt.size() != N_V)
		haltMsg("init", "SYSERR : Loaded variant size[%d] is not match with expectation[%d]", (int)Xa_vrt.size(),
		        (int)N_V);
}

// Missing counts into the samples, the sample flags and the genotyping-rate
// rule, as the PLINK readers leave them.
void cVcfIO::_finishCounts() {
	for (uint32_t s = 0; s < N_sample; s++) {
		Xa_sample[s]->N_missGeno = Na_sampMiss[s];
		if (Na_sampMiss[s]) Xa_sample[s]->B_fullGenoSample = -1;
	}
	B_fullGeno = N_missGeno == 0;
	if (N_haploidXNotMale)
		LOGNOTE("init", "[%llu] haploid calls on chromosome X belong to samples not known as male\n",
		        (unsigned long long)N_haploidXNotMale);
	if (N_polyploid)
		LOGNOTE("init", "[%llu] calls of more than two alleles (or with a separator after the second) are missing\n",
		        (unsigned long long)N_polyploid);
	Na_sampFilter.assign(N_sample, 0);
	for (uint32_t s = 0; s < N_sample; s++) applyGenotypingRate(this, s, Na_sampMiss[s]);
}

// --- Lines ------------------------------------------------------------------------------

int cVcfIO::procVcfLine(char* S_line, int64_t N_line) {
	switch (N_state) {
	case STATE_META:
		_procVcfLine_meta(S_line, N_line);
		if (N_state != STATE_HEADER) return 0;
		_procVcfLine_header(S_line);
		return 2;
	case STATE_SCAN: _scanLine(S_line, N_line); return 0;
	case STATE_LOAD: _loadLine(S_line, N_line); return 0;
	default: haltMsg("procVcfLine", "SYSERR: Inappropriate state[%d] given", (int)N_state);
	}
}

void cVcfIO::_procVcfLine_meta(char* S_line, int64_t N_line) {
	if (S_line[0] != '#') halt("procVcfLine", INVL_VCFMETA, (int)N_line, "Does not begin with sharp(#)");
	size_t N_len = strlen(S_line);
	while (N_len && strchr(" \t\r\n", S_line[N_len - 1])) S_line[--N_len] = '\0';
	if (S_line[1] == 'C') {
		N_state = STATE_HEADER;
		return;
	}
	if (S_line[1] != '#') halt("procVcfLine", INVL_VCFMETA, (int)N_line, "Does not begin with double sharp(##)");
	Sa_meta.push_back(S_line + 2);
	logPrint(1, "procVcfLine", "Metadata %s\n", S_line);
}

void cVcfIO::_procVcfLine_header(char* S_line) {
	const char* S_func = "_procVcfLine_header";
	char*       S_next = S_line;
	for (int i = 0; i < 8; i++) {
		const char* S_tok = S_next ? _getString(S_next, &S_next) : "";
		if (strcasecmp(S_tok, Sa_MANDATORY[i])) halt(S_func, INVL_VCFMANDTRY_COLNAME, i + 1, Sa_MANDATORY[i], S_tok);
	}
	std::vector<std::string> Sa_name;
	if (S_next) {
		const char* S_format = _getString(S_next, &S_next);
		if (strcasecmp(S_format, "FORMAT"))
			haltMsg(S_func, "Invalid VCF format, FORMAT field expected, got [%s]", S_format);
		while (S_next) Sa_name.push_back(_getString(S_next, &S_next));
	}
	if (B_fam)
		Xa_col = matchFamSamples(this, Sa_name, S_path.c_str(), "VCF file", S_func);
	else
		Xa_col = registerHeaderSamples(this, Sa_name, S_path.c_str());
	uint32_t N_filtered = 0;
	for (size_t c = 0; c < Xa_col.size(); c++) {
		SampleRecord* Xp = Xa_col[c];
		if (!Xp || Na_sampFilter[B_fam ? (size_t)Xp->N_line : c]) N_filtered++;
	}
	logPrint(1, S_func, "%d samples found in header, %d filtered\n", (int)Xa_col.size(), (int)N_filtered);
	if (Xa_col.size() - N_filtered != N_sample) haltMsg(S_func, "SYSERR: VCF header loading error");
	N_state = STATE_SCAN;
	N_V     = 0;
}

void cVcfIO::_scanLine(char* S_line, int64_t N_line) {
	_checkEmptyFields(S_line, S_path.c_str(), N_line);
	VcfFields     X = _cutFields(S_line, S_path.c_str(), N_line);
	std::string   S_name = _variantName(X);
	VariantRecord X_vrt;
	X_vrt.N_chr    = getChr(X.S_chr);
	X_contig.count(X.S_chr, X_vrt.N_chr);
	X_vrt.N_pos    = _position(X, S_name);
	X_vrt.S_name   = &S_name[0]; // read only by the position filter, never released
	bool B_filter  = _filterVariantPosition(X_vrt);
	X_vrt.S_name   = nullptr;

	VcfAlleles X_alt   = loadVCFalleles(X.S_alt, X.S_ref);
	bool       B_multi = strlen(X.S_ref) > 1;
	if (B_multi && (OPT.B_snvonly || !OPT.B_indel)) B_filter = true;
	if (X_alt.size() > 2) B_filter = true;
	bool B_longAlt = false;
	for (const char* S_al : X_alt.Sa_kept) B_longAlt = B_longAlt || strlen(S_al) > 1;
	if (B_longAlt && (OPT.B_snvonly || !OPT.B_indel)) B_filter = true;
	// An ALT as long as a REF of several bases (an MNP) is no indel.
	if (B_longAlt && OPT.B_indelonly)
		for (const char* S_al : X_alt.Sa_kept)
			if (variantClass(X.S_ref, S_al) != VARIANT_INDEL) B_filter = true;
	if (!B_longAlt) {
		if (B_multi || X.S_alt[0] == '-')
			B_filter = B_filter || OPT.B_snvonly;
		else
			B_filter = B_filter || OPT.B_indelonly;
	}

	bool B_badQual = false;
	if (qualFiltered(X.S_qual, X_filter.Xp_filQual, X_filter.Xp_incQual, B_badQual)) B_filter = true;
	if (B_badQual)
		haltMsg("procVcfLine", "Invalid QUAL [%s] of variant [%s] at line [%d] of VCF file [%s], column [6]", X.S_qual,
		        S_name.c_str(), (int)N_line, S_path.c_str());
	if (X_readerSettings.B_passOnly && strcasecmp(X.S_filter, "PASS")) B_filter = true;

	if (X_filter.X_info) {
		LogicOperation* X_copy = LogicOperation::clone(X_filter.X_info);
		bindInfoEntries(X_copy, X.S_info);
		eFilterTruth N_truth = filterTruth(X_copy);
		deleteOperation(X_copy);
		if (N_truth == FILTER_NOT_LOGICAL)
			haltMsg("procVcfLine", "Option --%s have non-logical statement!", X_filter.S_infoOpt);
		if ((N_truth == FILTER_TRUE) != X_filter.B_infoInc) B_filter = true;
	}
	if (X.S_format) {
		N_gtPos = _formatKey(X.S_format, "GT");
		if (N_gtPos < 0) B_filter = true;
	}
	if (!B_filter) N_V++;
	Na_verdict.push_back(B_filter ? 1 : 0);
	N_dataLines++;
}

// --- Load pass ------------------------------------------------------------------------------

namespace {

// Allele characters or strings of a loaded line.
void _setAlleles(cIO* Xp_io, VariantRecord& X_vrt, const char* S_ref, const VcfAlleles& X_alt) {
	const char* Na_acgt = Xp_io->Na_acgt;
	const char* S_al1   = X_alt.size() == 2 ? X_alt.Sa_kept[0] : S_ref;
	const char* S_al2   = X_alt.size() == 2 ? X_alt.Sa_kept[1] : (X_alt.size() ? X_alt.Sa_kept[0] : nullptr);
	if (OPT.B_indel) {
		X_vrt.S_al1 = dupText(S_al1);
		X_vrt.S_al2 = dupText(S_al2);
		if (!Na_acgt) return;
		for (char* p = X_vrt.S_al1; *p; p++)
			*p = _translate(Na_acgt, *p, "Character [%c] in 1st indel on variant [%s] is not in --acgt", X_vrt.S_name);
		for (char* p = X_vrt.S_al2; p && *p; p++)
			*p = _translate(Na_acgt, *p, "Character [%c] in 2nd indel on variant [%s] is not in --acgt", X_vrt.S_name);
		return;
	}
	X_vrt.C_al1 = S_al1[0];
	X_vrt.C_al2 = S_al2 ? S_al2[0] : 0;
	if (!Na_acgt) return;
	const char* S_fmt = "Character [%c] in variant [%s] is not in --acgt";
	X_vrt.C_al1       = _translate(Na_acgt, X_vrt.C_al1, S_fmt, X_vrt.S_name);
	if (X_vrt.C_al2) X_vrt.C_al2 = _translate(Na_acgt, X_vrt.C_al2, S_fmt, X_vrt.S_name);
}

// The subfield N_idx of a sample field (ended by a blank, a tab or the end
// of the text), or null when the field has fewer subfields.
const char* _subfield(const char* S_field, int32_t N_idx, size_t& N_len) {
	const char* p = S_field;
	for (int32_t k = 0; k < N_idx; k++) {
		while (*p && *p != ':' && *p != ' ' && *p != '\t') p++;
		if (*p != ':') return nullptr;
		p++;
	}
	const char* S_end = p;
	while (*S_end && *S_end != ':' && *S_end != ' ' && *S_end != '\t') S_end++;
	N_len = (size_t)(S_end - p);
	return p;
}

} // namespace

void cVcfIO::_loadLine(char* S_line, int64_t N_line) {
	VcfFields X = _cutFields(S_line, S_path.c_str(), N_line);
	// A line that the scan pass filtered is passed over before anything of it
	// is read, so that alleles no translation knows do not halt the run.
	if (Na_verdict[N_line - 1]) return;

	const uint32_t v = (uint32_t)Xa_vrt.size();
	if (v >= N_variant) haltMsg("init", "SYSERR : Loaded variant size[%d] is not match with expectation[%d]", (int)v + 1, (int)N_variant);
	std::string   S_name = _variantName(X);
	VariantRecord X_vrt;
	X_vrt.N_chr  = getChr(X.S_chr);
	X_vrt.N_pos  = _position(X, S_name);
	X_vrt.S_name = dupText(S_name.c_str());
	VcfAlleles X_alt = loadVCFalleles(X.S_alt, X.S_ref);
	_setAlleles(this, X_vrt, X.S_ref, X_alt);
	std::vector<int8_t> Na_code = _alleleCodes(X_alt);

	const bool B_haploidHom = isChrX(X_vrt.N_chr) || (X_vrt.N_chr > 0 && (X_vrt.N_chr == N_chrY || X_vrt.N_chr == N_chrMT));
	const bool B_chrX       = isChrX(X_vrt.N_chr);
	int32_t    N_gq = -1, N_dp = -1;
	if (X.S_format) {
		N_gtPos = _formatKey(X.S_format, "GT");
		N_gq    = _formatKey(X.S_format, "GQ");
		N_dp    = _formatKey(X.S_format, "DP");
	}

	uint8_t     N_reason = 0;
	const char* p        = X.S_rest;
	const size_t N_col   = Xa_col.size();
	for (size_t c = 0; c < N_col; c++) {
		int32_t N_row = Na_colRow[c];
		const char* S_field = nullptr;
		if (X.S_format) {
			while (p && (*p == ' ' || *p == '\t')) p++;
			if (!p || !*p) halt("procVcfLine", INVL_NSAMPLEOFSNP, X_vrt.S_name, (int)N_col, (int)c);
			S_field = p;
			while (*p && *p != ' ' && *p != '\t') p++;
		}
		if (N_row < 0) continue;
		int8_t N_geno = -9;
		if (S_field && !N_reason) {
			bool B_hidden = false;
			if (X_filter.X_geno) {
				LogicOperation* X_copy = LogicOperation::clone(X_filter.X_geno);
				size_t          N_len  = 0;
				const char*     S_sub  = nullptr;
				std::string     S_gq, S_dp;
				if (N_gq >= 0 && (S_sub = _subfield(S_field, N_gq, N_len))) S_gq.assign(S_sub, N_len);
				if (N_dp >= 0 && (S_sub = _subfield(S_field, N_dp, N_len))) S_dp.assign(S_sub, N_len);
				bindVariable(X_copy, "GQ", filterValue(N_gq >= 0 && !S_gq.empty() ? S_gq.c_str() : nullptr));
				bindVariable(X_copy, "DP", filterValue(N_dp >= 0 && !S_dp.empty() ? S_dp.c_str() : nullptr));
				eFilterTruth N_truth = filterTruth(X_copy);
				deleteOperation(X_copy);
				if (N_truth == FILTER_NOT_LOGICAL)
					haltMsg("procVcfLine", "Option --%s have non-logical statement!",
					        X_filter.B_genoInc ? "incgeno" : "filgeno");
				B_hidden = (N_truth == FILTER_TRUE) != X_filter.B_genoInc;
			}
			size_t      N_len = 0;
			const char* S_gt  = _subfield(S_field, N_gtPos, N_len);
			if (!S_gt || !N_len)
				haltMsg("procVcfLine", "Data lacked at %dth sample on %dth variant", (int)c + 1, (int)N_line);
			const char*    q  = S_gt;
			const CallSite X_at{S_path.c_str(), X_vrt.S_name, c + 1, N_dataPos + N_line};
			int8_t         N1 = _readAllele(q, Na_code, X_at);
			if (N1 == ALLELE_NONE)
				haltMsg("procVcfLine", "Invalid genotype of sample [%d] on variant [%s] at data line [%d]", (int)c + 1,
				        X_vrt.S_name, (int)N_line);
			if (_isFieldEnd(*q)) { // haploid
				if (N1 != ALLELE_MISSING && !B_haploidHom)
					haltMsg("procVcfLine", "Variant [%s] (chr %s, pos %d) is non-haploid but contains haploid genotype!",
					        X_vrt.S_name, X.S_chr, (int)X_vrt.N_pos);
				if (N1 == ALLELE_TRIALLELIC)
					N_reason = 17;
				else if (N1 >= 0 && !B_hidden) {
					N_geno = (int8_t)(2 * N1);
					if (B_chrX && Xa_sample[N_row]->N_sex != 1) N_haploidXNotMale++;
				}
			} else {
				const char C_sep = *q;
				if (C_sep != '/' && C_sep != '|')
					haltMsg("procVcfLine", "Invalid genotype of sample [%d] on variant [%s] at data line [%d]",
					        (int)c + 1, X_vrt.S_name, (int)N_line);
				q++;
				int8_t N2 = _readAllele(q, Na_code, X_at);
				if (N2 == ALLELE_NONE)
					haltMsg("procVcfLine", "Invalid genotype of sample [%d] on variant [%s] at data line [%d]",
					        (int)c + 1, X_vrt.S_name, (int)N_line);
				// A third allele ("0/1/1") or a separator left after the second
				// ("0/1/") makes no diploid call: missing, whatever its alleles.
				if (*q == '/' || *q == '|')
					N_polyploid++;
				else if (N1 == ALLELE_TRIALLELIC || N2 == ALLELE_TRIALLELIC)
					N_reason = 17;
				else if (N1 >= 0 && N2 >= 0 && !B_hidden && !_phaseHidden(C_sep))
					N_geno = (int8_t)(N1 + N2);
			}
			if (N_reason)
				logPrint(1, "procVcfLine", "Variant [%s] (chr %s, pos %d) is tri-allelic!\n", X_vrt.S_name, X.S_chr,
				         (int)X_vrt.N_pos);
		}
		Na_data[N_row][v] = N_geno;
		if (N_geno == -9) {
			Na_sampMiss[N_row]++;
			X_vrt.N_missGeno++;
			N_missGeno++;
		}
	}
	if (X.S_format && p) {
		while (*p == ' ' || *p == '\t') p++;
		if (*p)
			haltMsg("procVcfLine", "Variant [%s] at data line [%d] has more sample fields than the [%d] of the header",
			        X_vrt.S_name, (int)N_line, (int)N_col);
	}
	if (N_reason) N_vrtRemove++;
	Na_vrtFilter.push_back(N_reason);
	Xa_vrt.push_back(X_vrt);
}
