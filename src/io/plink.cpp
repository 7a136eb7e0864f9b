// The PLINK reader frame: construction and dispatch, the FAM reader, the
// phenotype rule, the random variant reduction and the genotyping-rate rule.
#include "io/plink.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "frame/text.h"
#include "dataset/genorows.h"
#include "dataset/sample_missing_rate.h"
#include "utils/chromosome.h"

// --- The dataset reader ---------------------------------------------------------

cPlinkIO::cPlinkIO(const char* S_path, int32_t N_type, uint8_t B_flag) : cIO() {
	B_ioFlag = B_flag;
	init(S_path, N_type);
}

// Everything the reader loads belongs to cIO, which releases it.
cPlinkIO::~cPlinkIO() {}

void cPlinkIO::init(const char* S_path, int32_t N_type) {
	N_fileType = N_type;
	// Without --indel these readers refuse any allele longer than one
	// character, so --indelonly would keep the SNVs it means to leave out.
	if (OPT.B_indelonly && !OPT.B_indel) halt("init", CANT_DO_WO_SOMEOPT, "--indelonly", "--indel");
	_clearCounters();
	_initFilterings();
	switch (N_fileType) {
	case PLINK_BED: _loadBED(this, S_path); break;
	case PLINK_PED: _loadPED(this, S_path); break;
	case PLINK_LGEN: _loadLGEN(this, S_path); break;
	case PLINK_TPED: _loadTPED(this, S_path); break;
	default: haltMsg("init", "SYSERR : Unexpected filetype in PLINK I/O");
	}
}

// --- Small shared helpers ----------------------------------------------------------

char* readWholeLine(cStrFile& X_file) {
	for (;;) {
		char* S_line = X_file.readLine();
		if (S_line) return S_line;
		// readLine stops at an empty line; --passemptyline reads past it.
		if (!streamSettings().B_passEmptyLine || X_file.eof()) return nullptr;
	}
}

char* nextField(char*& S_next, const char* S_desc, const char* S_path, uint32_t N_line) {
	if (!S_next) halt("nextField", INVL_FILE_INCMPL, S_desc, S_path, N_line);
	return _getString(S_next, &S_next);
}

char* nextSampleField(char*& S_next, const char* S_desc, const char* S_path, uint32_t N_line) {
	char*  S_tok = nextField(S_next, S_desc, S_path, N_line);
	size_t N_len = strlen(S_tok);
	if (N_len < 2 || S_tok[0] != '"' || S_tok[N_len - 1] != '"') return S_tok;
	S_tok[N_len - 1] = '\0';
	return S_tok + 1;
}

std::string companionPath(const char* S_base, const char* S_ext) {
	// A gzip-compressed file keeps the name of the plain one before ".gz":
	// the companions of "study.bed.gz" are those of "study.bed".
	std::string S_name(S_base);
	if (S_name.size() > 3 && !S_name.compare(S_name.size() - 3, 3, ".gz")) S_name.resize(S_name.size() - 3);
	std::string S_ret;
	size_t      N_slash = S_name.rfind('/');
	size_t      N_dot   = S_name.rfind('.');
	// Only a dot in the file name starts an extension: "run.v2/data" has none.
	if (N_dot != std::string::npos && (N_slash == std::string::npos || N_dot > N_slash))
		changeExtension(S_name.c_str(), S_ext, S_ret, 1);
	else
		S_ret = S_name + "." + S_ext;
	return S_ret;
}

int32_t sampleColumns() {
	return (OPT.B_nofid ? 0 : 1) + 1 + (OPT.B_noparent ? 0 : 2) + (OPT.B_nosex ? 0 : 1) + (OPT.B_nopheno ? 0 : 1);
}

bool isDigitsOnly(const char* S_text) {
	if (!*S_text) return false;
	for (const char* p = S_text; *p; p++)
		if (*p < '0' || *p > '9') return false;
	return true;
}

bool parsePosition(const char* S_name, const char* S_token, uint32_t& N_pos) {
	// PLINK marks a variant to be left out with a negative position ("-9" is
	// common); "-0" is no negative number and stays malformed.
	if (S_token[0] == '-' && isDigitsOnly(S_token + 1) && strspn(S_token + 1, "0") < strlen(S_token + 1))
		return false;
	// More than 32 bits cannot be stored: refuse it like any other bad position.
	if (!isDigitsOnly(S_token) || strlen(S_token) > 10) halt("parsePosition", INVL_VARIANTPOS, S_name, S_token);
	unsigned long long N_val = strtoull(S_token, nullptr, 10);
	if (N_val > UINT32_MAX) halt("parsePosition", INVL_VARIANTPOS, S_name, S_token);
	N_pos = (uint32_t)N_val;
	return true;
}

double parseGeneticDistance(const char* S_token, const char* S_desc, const std::string& S_path, uint32_t N_line) {
	double R_val = 0.0;
	if (readNumber(S_token, R_val) != NUMBER_OK)
		haltMsg("parseGeneticDistance", "Invalid genetic distance format [%s] in line [%d] of %s [%s], column [3]", S_token,
		        (int)N_line, S_desc, S_path.c_str());
	return R_val;
}

void noteNegativePositions(const char* S_func, const std::string& S_path, uint32_t N_negative) {
	if (N_negative)
		LOGNOTE(S_func, "[%u] variants with a negative position in [%s] were left out\n", N_negative, S_path.c_str());
}

void UnknownContigTally::count(const char* S_chr, int32_t N_chr) {
	if (N_chr != -1 || isUnplacedName(S_chr)) return;
	if (!N_variant++) S_first = S_chr;
}

void UnknownContigTally::note(const char* S_func, const std::string& S_path) const {
	if (N_variant)
		LOGNOTE(S_func, "[%u] variants in [%s] lie on contigs that name no chromosome of the species (first [%s]), "
		                "they are unplaced\n",
		        N_variant, S_path.c_str(), S_first.c_str());
}

bool _addVariant(cIO* Xp_io, VariantRecord& X_vrt, bool B_drop) {
	if (!B_drop) B_drop = Xp_io->_filterVariantPosition(X_vrt);
	Xp_io->Na_vrtFilter.push_back(B_drop ? 1 : 0);
	if (B_drop) {
		releaseVariantTexts(X_vrt);
		return false;
	}
	Xp_io->Xa_vrt.push_back(X_vrt);
	Xp_io->N_variant++;
	return true;
}

uint32_t _removeFlaggedVariants(cIO* Xp_io) {
	std::vector<uint32_t> Na_col;
	for (uint32_t v = 0; v < Xp_io->N_variant; v++)
		if (!Xp_io->Na_vrtFilter[v]) Na_col.push_back(v);
	uint32_t N_removed = Xp_io->N_variant - (uint32_t)Na_col.size();
	if (!N_removed) return 0;
	std::vector<VariantRecord> Xa_kept;
	Xa_kept.reserve(Na_col.size());
	for (uint32_t v = 0, k = 0; v < Xp_io->N_variant; v++) {
		if (k < Na_col.size() && Na_col[k] == v) {
			Xa_kept.push_back(Xp_io->Xa_vrt[v]);
			k++;
		} else
			releaseVariantTexts(Xp_io->Xa_vrt[v]);
	}
	Xp_io->Xa_vrt.swap(Xa_kept);
	std::vector<uint32_t> Na_rows(Xp_io->N_sample);
	for (uint32_t s = 0; s < Xp_io->N_sample; s++) Na_rows[s] = s;
	Xp_io->Na_data = selectGenoRows(Xp_io->Na_data, Na_rows, std::vector<uint8_t>(Xp_io->N_sample, 0), Na_col);
	Xp_io->N_variant = (uint32_t)Na_col.size();
	Xp_io->N_vrtRemove -= N_removed;
	Xp_io->Na_vrtFilter.assign(Xp_io->N_variant, 0);
	// The missing calls of the variants that went out no longer count.
	Xp_io->N_missGeno = 0;
	for (const VariantRecord& X_vrt : Xp_io->Xa_vrt) Xp_io->N_missGeno += X_vrt.N_missGeno;
	for (uint32_t s = 0; s < Xp_io->N_sample; s++) {
		uint32_t N_miss = 0;
		for (uint32_t v = 0; v < Xp_io->N_variant; v++) N_miss += Xp_io->Na_data[s][v] == -9;
		SampleRecord* Xp_rec     = Xp_io->Xa_sample[s];
		Xp_rec->N_missGeno       = N_miss;
		Xp_rec->B_fullGenoSample = N_miss ? -1 : 0;
	}
	// Chromosomes present: those of the variants that stay.
	memset(Xp_io->Ba_chrFound, 0, sizeof(Xp_io->Ba_chrFound));
	Xp_io->B_unplacedFound = 0;
	for (const VariantRecord& X_vrt : Xp_io->Xa_vrt) {
		if (X_vrt.N_chr == -1) Xp_io->B_unplacedFound = 1;
		if (X_vrt.N_chr >= 1 && X_vrt.N_chr <= N_CHR_SLOTS) Xp_io->Ba_chrFound[X_vrt.N_chr - 1] = 1;
	}
	return N_removed;
}

std::vector<uint8_t> _selectRandomVariants(uint32_t N_total, uint32_t N_keep) {
	std::vector<uint8_t> Ba_sel(N_total, 0);
	if (N_keep >= N_total) {
		Ba_sel.assign(N_total, 1);
		return Ba_sel;
	}
	for (uint32_t N_chosen = 0; N_chosen < N_keep;) {
		uint32_t N_idx = (uint32_t)rand() % N_total;
		if (Ba_sel[N_idx]) continue;
		Ba_sel[N_idx] = 1;
		N_chosen++;
	}
	return Ba_sel;
}

std::vector<uint8_t> _lineResizeSelection(cStrFile& X_file, const char* S_func) {
	uint32_t N_lines = 0;
	while (char* S_line = readWholeLine(X_file)) {
		free(S_line);
		N_lines++;
	}
	X_file.rewind();
	uint32_t N_keep = (uint32_t)OPT.N_varresize;
	if (N_keep >= N_lines) {
		logPrint(1, S_func,
		         "# of variants in dataset[%u] is larger than the number of variants to be resized[%u] so the "
		         "dataset will not be resized\n",
		         N_lines, N_keep);
		return std::vector<uint8_t>(N_lines, 1);
	}
	return _selectRandomVariants(N_lines, N_keep);
}

// --- Sample-side rules ----------------------------------------------------------------

bool isPlinkMissingPhenotype(const char* S_token) {
	double R_val = 0.0;
	return isMissingCode(S_token, false) || (readDecimal(S_token, R_val) && R_val == -9.0);
}

ePlinkPhenotype classifyPlinkPhenotype(const char* S_token, double& R_val) {
	R_val = R_MISSING_VALUE;
	if (isPlinkMissingPhenotype(S_token)) return PLINK_PHENO_MISSING;
	// A number as a whole ("e5", "1e" or "." is none), so that "2x" is
	// refused instead of read as a case.
	double R_read = 0.0;
	if (!readDecimal(S_token, R_read)) return PLINK_PHENO_INVALID;
	R_val = R_read;
	return R_read == OPT.N_phenoCase || R_read == OPT.N_phenoCtrl ? PLINK_PHENO_CODE : PLINK_PHENO_VALUE;
}

double _readPhenotype(cIO* Xp_io, const char* S_token, const char* S_desc, const char* S_path, uint32_t N_line,
                      uint32_t& N_zero) {
	if (OPT.B_nopheno) return R_MISSING_VALUE;
	double R_val = 0.0;
	switch (classifyPlinkPhenotype(S_token, R_val)) {
	case PLINK_PHENO_MISSING:
	case PLINK_PHENO_CODE: return R_val;
	case PLINK_PHENO_INVALID:
		halt("_readPhenotype", INVL_FILE_INVALID_DESC, S_desc, S_path, "phenotype", S_token, N_line);
	case PLINK_PHENO_VALUE: break;
	}
	if (squareOverflows(R_val))
		haltMsg("_readPhenotype", "Phenotype [%s] in [%s] at line [%d] is too large: its square is beyond the range of a number",
		        S_token, S_path, (int)N_line);
	if (Xp_io->Ba_contPheno) Xp_io->Ba_contPheno[0] = 1;
	if (!strcmp(S_token, "0")) N_zero++;
	return R_val;
}

void warnZeroPhenotypes(const cIO* Xp_io, uint32_t N_zero, uint32_t N_kept, const char* S_desc,
                        const std::string& S_path, const char* S_func) {
	if (!N_zero || OPT.isAssigned("pname")) return;
	// Read as missing, the 0s leave a binary trait when every other value is a case or control code.
	bool B_binary = Xp_io->Ra_pheno != nullptr;
	for (uint32_t s = 0; B_binary && s < N_kept; s++) {
		double R_v = Xp_io->Ra_pheno[0][s];
		B_binary   = R_v == 0.0 || isMissingValue(R_v) || R_v == OPT.N_phenoCase || R_v == OPT.N_phenoCtrl;
	}
	std::string S_then =
	    B_binary ? strFormat(": the other phenotypes, all %d or %d, then make a binary trait (case %d, control %d)",
	                         OPT.N_phenoCase, OPT.N_phenoCtrl, OPT.N_phenoCase, OPT.N_phenoCtrl)
	             : std::string();
	if (OPT.isAssigned("sampvar"))
		S_then += "; --mispheno 0 also makes every 0 of the sample-variable file missing, covariates included";
	LOGWARN(S_func,
	        "This file could be coded 0/1 but not assumed that. Please check it! [%u] phenotypes of %s [%s] are 0 and "
	        "are read as the value 0 of a quantitative trait. If 0 marks a missing phenotype, as in many PLINK files, "
	        "give --mispheno 0 to read them as missing%s\n",
	        N_zero, S_desc, S_path.c_str(), S_then.c_str());
	logPrint(1, S_func, "        ( 0 found %u times )\n", N_zero);
}

// --- FAM reader ------------------------------------------------------------------------

// The sample file: --fam, or the FAM file beside S_base.  The log names
// the FAM file beside a BED file only as what it is, the list the --fam
// file is checked against (checkFamAgainstBed).
static std::string _famPath(const char* S_base, bool B_bed) {
	const char* S_func = "_loadBED_FAM";
	if (OPT.isAssigned("fam")) {
		std::string S_own = B_bed ? ownFamBesideBed(S_base) : std::string();
		if (!S_own.empty())
			logPrint(1, S_func,
			         "Use alternative FAM file [%s]; [%s] beside the BED file is read only to compare its samples and "
			         "their order with those of the --fam file\n",
			         OPT.S_fam, S_own.c_str());
		else if (B_bed && strcmp(S_base, "."))
			logPrint(1, S_func,
			         "Use alternative FAM file [%s]; with no FAM file beside the BED file, only its number of samples "
			         "is checked, against the BED file's size\n",
			         OPT.S_fam);
		else
			logPrint(1, S_func, "Use alternative FAM file [%s]\n", OPT.S_fam);
		return OPT.S_fam;
	}
	if (!strcmp(S_base, ".")) halt(S_func, CANT_DO_WO_SOMEOPT, "BED loading from STDIN", "--bim and --fam");
	return companionPath(S_base, "fam");
}

void _famFirstPass(cIO* Xp_io, cStrFile& X_file, const std::string* Sp_fam, const char* S_bed) {
	Xp_io->N_sampleLine = 0;
	Xp_io->N_sample     = 0;
	Xp_io->Na_sampFilter.clear();
	while (char* S_line = readWholeLine(X_file)) {
		if (Sp_fam) checkFamFields(S_line, Xp_io->N_sampleLine + 1, *Sp_fam, S_bed);
		Xp_io->_loadRealTimeFamData(S_line, (int32_t)Xp_io->N_sampleLine);
		free(S_line);
		Xp_io->N_sampleLine++;
	}
}

// The record that the first pass made of each line (renamed ones included).
std::vector<SampleRecord*> _recordsByLine(cIO* Xp_io) {
	std::vector<SampleRecord*> Xa_byLine(Xp_io->N_sampleLine, nullptr);
	for (auto& X_pair : Xp_io->Xm_sample) {
		SampleRecord& X_rec = X_pair.second;
		if (X_rec.B_hasLine && X_rec.N_line >= 0 && (uint32_t)X_rec.N_line < Xp_io->N_sampleLine)
			Xa_byLine[X_rec.N_line] = &X_rec;
	}
	return Xa_byLine;
}

// True when the record of a line still belongs to the IID read there again
// (under --dupnaming a repeated IID was registered with a "_k" suffix).
bool _sameSample(const SampleRecord* Xp_rec, const std::string& S_iid) {
	if (!Xp_rec) return false;
	if (Xp_rec->S_IID == S_iid) return true;
	return OPT.B_dupnaming && Xp_rec->S_IID.compare(0, S_iid.size() + 1, S_iid + "_") == 0;
}

// Second pass, one line: returns true when the line's sample is kept.
bool _famSecondLine(cIO* Xp_io, char* S_line, uint32_t N_lineIdx, const std::string& S_path, SampleRecord* Xp_rec,
                    uint32_t& N_kept, uint32_t& N_zero, const char* S_desc) {
	const char* p      = S_path.c_str();
	uint32_t    N_line = N_lineIdx + 1;
	char*       S_next = S_line;
	if (!OPT.B_nofid) nextSampleField(S_next, S_desc, p, N_line);
	std::string S_iid     = nextSampleField(S_next, S_desc, p, N_line);
	bool        B_excluded = N_lineIdx < Xp_io->Na_sampFilter.size() && Xp_io->Na_sampFilter[N_lineIdx];
	// An excluded parent's record is gone under --filmf (the missing-founder
	// step erased it), and the line has nothing more to give.
	if (B_excluded && !Xp_rec) return false;
	// The sample must be the one the first pass registered for this line;
	// anything else means the file changed and samples would shift.
	if (!_sameSample(Xp_rec, S_iid))
		haltMsg("_loadBED_FAM", "%s [%s] changed while being read: sample [%s] at line [%u] differs", S_desc, p,
		        S_iid.c_str(), N_line);
	if (B_excluded) {
		Xp_rec->N_idx = -1;
		return false;
	}
	if (N_kept >= Xp_io->N_sample)
		haltMsg("_loadBED_FAM", "SYSERR : %s [%s] holds more kept samples than its first pass counted [%u]", S_desc,
		        p, Xp_io->N_sample);
	if (!OPT.B_noparent) {
		nextSampleField(S_next, S_desc, p, N_line);
		nextSampleField(S_next, S_desc, p, N_line);
	}
	if (!OPT.B_nosex) nextSampleField(S_next, S_desc, p, N_line);

	if (!Xp_rec->Xp_father && !Xp_rec->Xp_mother) {
		Xp_io->Na_isFounder[N_kept] = 1;
		Xp_io->N_founder++;
	}
	Xp_rec->N_idx = (int32_t)N_kept;
	Xp_io->Xa_sample.push_back(Xp_rec);
	if (!OPT.B_nopheno) {
		const char* S_phe          = nextSampleField(S_next, S_desc, p, N_line);
		Xp_io->Ra_pheno[0][N_kept] = _readPhenotype(Xp_io, S_phe, S_desc, p, N_line, N_zero);
	}
	N_kept++;
	if (N_kept % 100 == 0) logPrint(0, "_loadBED_FAM", "%u samples retrieved\r", N_kept);
	return true;
}

uint32_t _famSecondPass(cIO* Xp_io, cStrFile& X_file, const std::string& S_path, const char* S_desc,
                        const char* S_func, uint32_t& N_zero) {
	Xp_io->N_founder = 0;
	Xp_io->Xa_sample.clear();
	std::vector<SampleRecord*> Xa_byLine = _recordsByLine(Xp_io);
	uint32_t                   N_kept    = 0;
	for (uint32_t i = 0; i < Xp_io->N_sampleLine; i++) {
		char* S_line = readWholeLine(X_file);
		if (!S_line) halt(S_func, INVL_EOF_LINE, S_desc, S_path.c_str(), Xp_io->N_sampleLine, i);
		_famSecondLine(Xp_io, S_line, i, S_path, Xa_byLine[i], N_kept, N_zero, S_desc);
		free(S_line);
	}
	return N_kept;
}

void _loadBED_FAM(cIO* Xp_io, const char* S_base, bool B_bed) {
	const char* S_func = "_loadBED_FAM";
	std::string S_path = _famPath(S_base, B_bed);
	cStrFile    X_fam(S_path.c_str(), "FAM file", false, false);
	logPrint(1, S_func, "Reading sample information from [%s]...\n", S_path.c_str());
	Xp_io->S_sampleFile = S_path;

	_famFirstPass(Xp_io, X_fam, &S_path, B_bed ? S_base : nullptr);
	X_fam.rewind();
	Xp_io->_registMissingFounder();
	Xp_io->_initMemories(false);

	uint32_t N_zero = 0;
	uint32_t N_kept = _famSecondPass(Xp_io, X_fam, S_path, "FAM file", S_func, N_zero);
	if (N_kept != Xp_io->N_sample)
		haltMsg(S_func, "SYSERR : FAM file [%s] gave [%u] kept samples, expected [%u]", S_path.c_str(), N_kept,
		        Xp_io->N_sample);
	warnZeroPhenotypes(Xp_io, N_zero, N_kept, "FAM file", S_path, S_func);
	logPrint(1, S_func, "%u samples found in FAM file (%u filtered)\n", Xp_io->N_sample,
	         Xp_io->N_sampleLine - Xp_io->N_sample);
	if (OPT.B_nopheno && Xp_io->Ra_pheno) {
		// No phenotype: the row of -9 goes too, since release counts rows by N_pheno.
		deallocMatrix(Xp_io->Ra_pheno, Xp_io->N_pheno, true);
		Xp_io->Ra_pheno = nullptr;
	}
	Xp_io->N_pheno = OPT.B_nopheno ? 0 : 1;
}
