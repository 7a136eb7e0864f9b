// The dosage dataset reader.  The header decides the layout and the samples;
// with an alternative FAM file the header names are matched to its samples,
// and each value column goes to the sample its header name stands for.  The
// number of variants is known only at the end of the file, so values are
// staged as 16-bit codes, one row per variant, and turned into the float
// matrix (one aligned row per sample) in a single pass after the last line.
#include "io/dosage.h"

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/common.h"
#include "frame/exporter.h"
#include "dev/memmgr.h"
#include "io/header_samples.h"
#include "io/plink.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "frame/text.h"

namespace {

const char* const S_FUNC = "_init";
const char* const S_UNIT = "io/dosage";
const char* const S_DESC = "Dosage";

DosageSettings& _settings() {
	static DosageSettings X_set;
	return X_set;
}

// The next token of a line, cut with the delimiter when one is set.
char* _token(char* S_cursor, char** Sp_next) {
	char C_delim = _settings().C_delimiter;
	return C_delim ? _getStringDelim(S_cursor, Sp_next, C_delim) : _getString(S_cursor, Sp_next);
}

// The next field of a line that must have one (nextField's rule).
char* _field(char*& S_next, const char* S_path, uint32_t N_line) {
	if (!S_next) halt("nextField", INVL_FILE_INCMPL, S_DESC, S_path, N_line);
	return _token(S_next, &S_next);
}

// The header line: its layout and the sample names of its value columns.
struct DosageHeader {
	bool                     B_beagle = false;
	std::vector<std::string> Sa_sample;
};

// The 16-bit rows of the variants read so far; released with the object.
class cCodeRows {
public:
	cCodeRows() = default;
	~cCodeRows() {
		for (int16_t* Na_row : Na_rows) free(Na_row);
	}
	cCodeRows(const cCodeRows&)            = delete;
	cCodeRows& operator=(const cCodeRows&) = delete;

	int16_t* add(size_t N_len) {
		size_t   N_bytes = _checkedBytes(S_FUNC, N_len ? N_len : 1, sizeof(int16_t));
		int16_t* Na_row  = (int16_t*)malloc(N_bytes);
		if (!Na_row) halt(S_FUNC, FAIL_MEMALLOC_W_SYSMSG, (long long)N_bytes, S_UNIT, __LINE__, strerror(ENOMEM));
		Na_rows.push_back(Na_row);
		return Na_row;
	}
	size_t   size() const { return Na_rows.size(); }
	int16_t* row(size_t j) const { return Na_rows[j]; }
	void     release(size_t j) {
		free(Na_rows[j]);
		Na_rows[j] = nullptr;
	}

private:
	std::vector<int16_t*> Na_rows;
};

void _logIgnoredSexOptions() {
	logPrint(1, S_FUNC, "Alternative FAM file is not assigned, sex-related option will be ignored\n");
	if (OPT.B_filnosex) logPrint(1, S_FUNC, "    --nosex ignored\n");
	if (OPT.B_filmale) logPrint(1, S_FUNC, "    --filmale ignored\n");
	if (OPT.B_filfemale) logPrint(1, S_FUNC, "    --filfemale ignored\n");
}

// A sample name of the header that opens a quote which a later token
// closes: a name in quotes with a blank inside (R's write.table writes a text
// padded by format() so), which the blanks that separate the fields cut in
// two, moving every column after it.
void _refuseQuotedBlank(const std::string& S_open, const char* S_rest, const char* S_path) {
	// The tokens are cut in place: those of a copy of the rest of the line.
	std::string S_copy  = S_rest ? S_rest : "";
	char*       S_next  = S_rest ? &S_copy[0] : nullptr;
	std::string S_field = S_open;
	while (S_next) {
		S_field += std::string(" ") + _token(S_next, &S_next);
		if (S_field.back() != '"') continue;
		haltMsg(S_FUNC,
		        "The header of dosage file [%s] holds a sample name in quotes with a blank inside, [%s]: the fields "
		        "of a dosage file are separated by blanks and tabs, so the blank cuts it in two and moves every "
		        "column after it.  Write the names without blanks, tabs and quotes (in R, trimws() before "
		        "write.table with quote = FALSE)",
		        S_path, S_field.c_str());
	}
}

DosageHeader _readHeader(cStrFile& X_file, const char* S_path) {
	char* S_line = readWholeLine(X_file);
	if (!S_line) haltMsg(S_FUNC, "Failed to read file, maybe the empty file?");
	DosageHeader X_hdr;
	char*        S_next  = S_line;
	const char*  S_title = _token(S_next, &S_next);
	X_hdr.B_beagle       = strcasecmp(S_title, "marker") == 0;
	// Quoted fields throughout (R's write.table with its default quote = TRUE)
	// would reach the variant names and alleles.
	if (strcasecmp(S_title, "\"marker\"") == 0)
		haltMsg(S_FUNC, "Dosage file [%s] begins with [%s]: its fields are quoted, as R's write.table writes texts by "
		        "default, and a dosage file's markers and alleles are read as they stand: write it without quotes "
		        "(quote = FALSE)", S_path, S_title);
	if (X_hdr.B_beagle) { // the two allele titles
		_field(S_next, S_path, 1);
		_field(S_next, S_path, 1);
	}
	while (S_next) {
		// A name in double quotes, as R's write.table writes texts, is read without them.
		std::string S_name = _token(S_next, &S_next);
		if (S_name.size() >= 2 && S_name.front() == '"' && S_name.back() == '"') S_name = S_name.substr(1, S_name.size() - 2);
		else if (!S_name.empty() && S_name.front() == '"')
			_refuseQuotedBlank(S_name, S_next, S_path);
		X_hdr.Sa_sample.push_back(S_name);
	}
	free(S_line);
	return X_hdr;
}

bool _droppedByList(cIO& X_io, const char* S_name) {
	if (X_io.N_vrtListMode == LISTMODE_NONE) return false;
	bool B_listed = X_io.variantListed(S_name);
	return X_io.N_vrtListMode == LISTMODE_REMOVE ? B_listed : !B_listed;
}

// The quality filters on the r^2 codes, when the r^2 file had any line.
bool _droppedByQuality(const std::map<std::string, int32_t>& Xm_r2, const char* S_name) {
	const DosageSettings& X_set = _settings();
	if (Xm_r2.empty() || (!X_set.B_incqual && !X_set.B_filqual)) return false;
	auto   X_it   = Xm_r2.find(S_name);
	double R_code = X_it == Xm_r2.end() ? 0.0 : (double)X_it->second;
	if (X_set.B_incqual && !isInRange(X_set.X_incqual, R_code)) return true;
	return X_set.B_filqual && isInRange(X_set.X_filqual, R_code);
}

// Running state of the data lines.
struct ValueScan {
	cIO*                                  X_io;
	const char*                           S_path;
	bool                                  B_beagle;
	const std::vector<int32_t>&           Na_colRow; // row of each value column, -1 skipped
	cCodeRows&                            X_codes;
	const std::map<std::string, int32_t>& Xm_r2;
	double                                R_low  = 999999.0;
	double                                R_high = -999999.0;
	uint32_t                              N_line = 2;
};

// A missing value of a kept column: its code and every count it enters.
void _storeMissing(ValueScan& X, VariantRecord& X_vrt, int32_t N_row, int16_t* Na_code) {
	Na_code[N_row]   = DOSAGE_MISSING_CODE;
	SampleRecord* Xp = X.X_io->Xa_sample[N_row];
	Xp->N_missGeno++;
	Xp->B_fullGenoSample = -1;
	X_vrt.N_missGeno++;
	X.X_io->N_missGeno++;
}

// One value of a kept column (column N_column of the line, from 1) into its
// code; the counts of a missing one.
void _storeValue(ValueScan& X, VariantRecord& X_vrt, char* S_token, int32_t N_row, int16_t* Na_code,
                 uint32_t N_column) {
	if (strcasecmp(S_token, "NA") == 0) {
		_storeMissing(X, X_vrt, N_row, Na_code);
		return;
	}
	double R_value = 0.0;
	if (!parseDosage(S_token, R_value))
		haltMsg(S_FUNC, "Non-numeric dosage [%s] found in variant [%s] at line [%d] of dosage file [%s], column [%u]",
		        S_token, X_vrt.S_name, (int)X.N_line, X.S_path, N_column);
	if (R_value < -DOSAGE_LIMIT || R_value > DOSAGE_LIMIT)
		haltMsg(S_FUNC, "Invalid dosage value found in variant [%s] at line %d", X_vrt.S_name, (int)X.N_line);
	if (R_value < X.R_low) X.R_low = R_value;
	if (R_value > X.R_high) X.R_high = R_value;
	// A small negative value whose code is the missing code reads back as
	// missing: it is counted so, or a dataset marked complete would hold -9.
	int16_t N_code = dosageCode(R_value);
	if (N_code == DOSAGE_MISSING_CODE)
		_storeMissing(X, X_vrt, N_row, Na_code);
	else
		Na_code[N_row] = N_code;
}

// The value columns of a kept variant, each into the row of its sample.
void _readValues(ValueScan& X, VariantRecord& X_vrt, char* S_next) {
	const uint32_t N_col   = (uint32_t)X.Na_colRow.size();
	int16_t*       Na_code = X.X_codes.add(X.X_io->N_sample);
	uint32_t       c       = 0;
	while (S_next) {
		char* S_token = _token(S_next, &S_next);
		if (c >= N_col)
			haltMsg(S_FUNC,
			        "Variant [%s] at line [%d] have more than [%d] samples, which does not match with the # of samples "
			        "defined in header section",
			        X_vrt.S_name, (int)X.N_line, (int)c);
		int32_t N_row = X.Na_colRow[c++];
		// The variant's name, and under BEAGLE its two alleles, come first.
		if (N_row >= 0) _storeValue(X, X_vrt, S_token, N_row, Na_code, (X.B_beagle ? 3 : 1) + c);
	}
	if (c != N_col)
		haltMsg(S_FUNC,
		        "Number of samples[%d] for variant [%s] at [%d] line does not match with the # of samples defined in "
		        "header section",
		        (int)c, X_vrt.S_name, (int)X.N_line);
}

// One data line: its variant record, kept or dropped by the variant list.
void _readLine(ValueScan& X, char* S_line) {
	cIO*          X_io   = X.X_io;
	char*         S_next = S_line;
	VariantRecord X_vrt;
	X_vrt.S_name = dupText(_token(S_next, &S_next));
	X_vrt.C_al1  = '0';
	X_vrt.C_al2  = '1';
	if (X.B_beagle) {
		X_vrt.C_al1 = _field(S_next, X.S_path, X.N_line)[0];
		X_vrt.C_al2 = _field(S_next, X.S_path, X.N_line)[0];
	}
	X_io->N_variantLine++;
	if (_droppedByList(*X_io, X_vrt.S_name) || _droppedByQuality(X.Xm_r2, X_vrt.S_name)) {
		releaseVariantTexts(X_vrt);
		return;
	}
	_readValues(X, X_vrt, S_next);
	X_io->Xa_vrt.push_back(X_vrt);
	X_io->N_variant++;
	if (X_io->N_variant % 1000 == 0)
		logPrint(0, S_FUNC, "[%d] variants detected, [%d] variants retrieve...\r", (int)X_io->N_variantLine - 1,
		         (int)X_io->N_variant);
}

// The float matrix from the code rows: one aligned row per kept sample, the
// padding after the last variant zero.  Each code row goes once converted.
void _buildDosageMatrix(cIO* X_io, cCodeRows& X_codes) {
	const uint32_t N = X_io->N_sample, V = X_io->N_variant;
	size_t         N_rowBytes = sseBlockSize(_checkedBytes(S_FUNC, V, sizeof(float)));
	float**        Ra_rows    = (float**)_rowArray(S_FUNC, N, S_UNIT, __LINE__);
	for (uint32_t i = 0; i < N; i++) Ra_rows[i] = nullptr;
	X_io->Ra_dosage = Ra_rows; // released with the dataset from here on
	for (uint32_t i = 0; i < N; i++) {
		Ra_rows[i] = (float*)_sseAlloc(S_FUNC, N_rowBytes, S_UNIT, __LINE__);
		memset(Ra_rows[i], 0, N_rowBytes);
	}
	for (uint32_t j = 0; j < V; j++) {
		const int16_t* Na_code = X_codes.row(j);
		for (uint32_t i = 0; i < N; i++) Ra_rows[i][j] = dosageFromCode(Na_code[i]);
		X_codes.release(j);
		if (j % 1000 == 0) logPrint(0, S_FUNC, "%d/%d variants converted...\r", (int)j, (int)V);
	}
	logPrint(1, S_FUNC, "[%d] variants converted and loaded into memory\n", (int)V);
}

// r^2 x 100000 truncated toward zero, held within 32 bits.
int32_t _r2Code(double R_r2) {
	double R_code = std::trunc(R_r2 * 100000.0);
	if (R_code >= (double)INT32_MAX) return INT32_MAX;
	if (R_code <= (double)INT32_MIN) return INT32_MIN;
	return (int32_t)R_code;
}

} // namespace

// --- Value coding --------------------------------------------------------------------

int16_t dosageCode(double R_value) { return (int16_t)std::trunc(R_value * 10000.0 + 0.5); }

int32_t dosageBin(double R_value) { return (int32_t)std::trunc(R_value * 1000.0 + 0.5); }

void                  setDosageSettings(const DosageSettings& X_set) { _settings() = X_set; }
const DosageSettings& dosageSettings() { return _settings(); }

float dosageFromCode(int16_t N_code) {
	if (N_code == DOSAGE_MISSING_CODE) return -9.0f;
	return (float)(N_code / 10000.0);
}

// A number beyond the range reads as infinite, which the callers' range checks refuse.
bool parseDosage(const char* S_token, double& R_value) { return readDecimal(S_token, R_value); }

std::map<std::string, int32_t> loadBeagleR2(const char* S_dosagePath) {
	std::map<std::string, int32_t> Xm_r2;
	// Standard input has no file beside it.
	if (!strcmp(S_dosagePath, ".")) return Xm_r2;
	const char* S_desc = "r^2 file of BEAGLE";
	std::string S_one, S_two;
	changeExtension(S_dosagePath, "r2", S_one, 1);
	changeExtension(S_dosagePath, "r2", S_two, 2);
	cStrFile X_file(S_one.c_str(), S_desc, true);
	if (X_file.failed() && (S_two == S_one || X_file.open(S_two.c_str(), S_desc, true))) return Xm_r2;
	const std::string S_path = X_file.getPath() ? X_file.getPath() : S_one;
	for (uint32_t N_line = 1;; N_line++) {
		char* S_line = readWholeLine(X_file);
		if (!S_line) break;
		char*  S_next  = S_line;
		char*  S_name  = _getString(S_next, &S_next);
		char*  S_value = nextField(S_next, "BEAGLE r^2", S_path.c_str(), N_line);
		double R_r2    = 0.0;
		if (S_next || !parseDosage(S_value, R_r2))
			haltMsg("_init", "Invalid BEAGLE r^2 format found at variant [%s] from line [%d] of [%s]", S_name, (int)N_line,
			        S_path.c_str());
		Xm_r2.emplace(S_name, _r2Code(R_r2));
		free(S_line);
	}
	return Xm_r2;
}

// --- The reader ----------------------------------------------------------------------

cDosageIO::cDosageIO(const char* S_path, uint8_t B_flag) : cIO() {
	B_ioFlag = B_flag;
	_init(S_path);
}

// Everything the reader loads belongs to cIO, which releases it.
cDosageIO::~cDosageIO() {}

void cDosageIO::_init(const char* S_path) {
	const DosageSettings& X_set = _settings();
	if (X_set.C_delimiter) logPrint(1, S_FUNC, "Data field delimiter is set to [%c]\n", X_set.C_delimiter);
	N_kind = KIND_PLAIN;
	_clearCounters();
	cStrFile X_file(S_path, "Dosage file");
	X_file.refuseNulBytes(); // a sample name of its header cut at one would name another sample
	_initFilterings();
	N_sampleLine = N_sample = 0;

	const bool                B_fam = OPT.isAssigned("fam") && OPT.S_fam;
	std::unique_ptr<cStrFile> X_fam;
	if (B_fam) {
		X_fam.reset(new cStrFile(OPT.S_fam, "Alternative FAM file"));
		S_sampleFile = OPT.S_fam;
		_famFirstPass(this, *X_fam);
	} else
		_logIgnoredSexOptions();

	DosageHeader X_hdr = _readHeader(X_file, S_path);
	// Nothing reads the r^2 values yet; a malformed file still halts.
	std::map<std::string, int32_t> Xm_r2;
	if (X_hdr.B_beagle) {
		logPrint(1, S_FUNC, "Dosage file [%s] seems BEAGLE dosage file\n", S_path);
		N_kind = KIND_BEAGLE;
		Xm_r2  = loadBeagleR2(S_path);
	}
	if (!X_hdr.Sa_sample.empty() && strcasecmp(X_hdr.Sa_sample[0].c_str(), "DOSE") == 0) {
		logPrint(1, S_FUNC, "Dosage file [%s] seems minimac dosage file\n", S_path);
		N_kind = KIND_MINIMAC;
		haltMsg(S_FUNC, "Still not implemented for sample-wise");
	}

	std::vector<SampleRecord*> Xa_col =
	    B_fam ? matchFamSamples(this, X_hdr.Sa_sample, S_path, "dosage file", S_FUNC)
	          : registerHeaderSamples(this, X_hdr.Sa_sample, S_path);
	_registMissingFounder();
	dropErasedColumns(this, Xa_col);
	_initMemories(true);
	if (B_fam) {
		X_fam->rewind();
		famSampleRows(this, *X_fam, OPT.S_fam, S_FUNC);
	} else
		headerSampleRows(this, Xa_col, S_FUNC);

	// Without --fam the lines after the header may be skipped.
	uint32_t N_firstLine = 2;
	for (int32_t k = 0; !B_fam && k < X_set.N_skip; k++, N_firstLine++) {
		char* S_line = readWholeLine(X_file);
		if (!S_line) halt(S_FUNC, NULL_PEDCONTENTS, S_path);
		free(S_line);
	}

	std::vector<int32_t> Na_colRow;
	for (SampleRecord* Xp : Xa_col) Na_colRow.push_back(Xp ? Xp->N_idx : -1);
	_loadValues(X_file, S_path, Na_colRow, N_firstLine, Xm_r2);
	resetFilters();
}

void cDosageIO::_loadValues(cStrFile& X_file, const char* S_path, const std::vector<int32_t>& Na_colRow,
                            uint32_t N_firstLine, const std::map<std::string, int32_t>& Xm_r2) {
	cCodeRows X_codes;
	ValueScan X{this, S_path, N_kind == KIND_BEAGLE, Na_colRow, X_codes, Xm_r2};
	X.N_line = N_firstLine;
	N_variant = N_variantLine = N_missGeno = 0;
	B_fullGeno                             = 0;
	for (;; X.N_line++) {
		char* S_line = readWholeLine(X_file);
		if (!S_line) break;
		_readLine(X, S_line);
		free(S_line);
	}
	logPrint(1, S_FUNC, "[%d] samples and [%d] variants found in dosage data\n", (int)N_sampleLine,
	         (int)N_variantLine);
	_buildDosageMatrix(this, X_codes);
	if (N_missGeno == 0) B_fullGeno = 1;
	logPrint(0, S_FUNC, "%d/%d variants retrieved...\r", (int)N_variantLine, (int)N_variantLine);
	logPrint(1, S_FUNC, "Range of dosage value : %g ~ %g\n", X.R_low, X.R_high);
	if (_settings().B_exportDist) _exportDosageDist(X.R_low, X.R_high);
}

void cDosageIO::_exportDosageDist(double R_lowest, double R_highest) {
	const char* S_func = "_exportDosageDist";
	const char* S_out  = outputSettings().S_prefix.c_str();
	// No value read (lowest above highest): no bin.
	const int32_t N_lo = dosageBin(R_lowest), N_hi = dosageBin(R_highest);
	const size_t  N_bin = N_hi >= N_lo ? (size_t)((int64_t)N_hi - N_lo + 1) : 0;
	std::vector<int32_t> Na_all(N_bin, 0), Na_one(N_bin, 0);
	logPrint(1, S_func, "Dosage distribution info will be exported to\n");
	logPrint(1, S_func, "   [%s.entire.dist.dsg] that contains entire distribution\n", S_out);
	logPrint(1, S_func, "   [%s.sample.dist.dsg] that contains sample-wise distribution\n", S_out);
	{
		LOGOUTPUT(S_func, "Sample-wise dosage value distribution is exported to [%s.sample.dist.dsg]\n", S_out);
		std::unique_ptr<cExporter> X_out(createExporter("sample.dist.dsg"));
		for (size_t b = 0; b < N_bin; b++)
			X_out->fmt(b + 1 < N_bin ? "%g\t" : "%g\n", (double)(N_lo + (int64_t)b) / 1000.0);
		if (!N_bin) X_out->put("\n");
		for (uint32_t i = 0; i < N_sample; i++) {
			std::fill(Na_one.begin(), Na_one.end(), 0);
			for (uint32_t j = 0; j < N_variant && N_bin; j++) {
				float R_v = Ra_dosage[i][j];
				if (R_v == -9.0f) continue; // missing
				// The value of a code may round to just outside the bins of
				// the range that was read: it joins the nearest.
				int64_t N_b = (int64_t)dosageBin(R_v) - N_lo;
				N_b         = N_b < 0 ? 0 : (N_b >= (int64_t)N_bin ? (int64_t)N_bin - 1 : N_b);
				Na_one[N_b]++;
				Na_all[N_b]++;
			}
			X_out->fmt("%s:%s", Xa_sample[i]->S_FID.c_str(), Xa_sample[i]->S_IID.c_str());
			for (int32_t N : Na_one) X_out->fmt("\t%d", N);
			X_out->put("\n");
			if (i % 10 == 0) logPrint(0, S_func, "%d/%d samples computed...\r", (int)i, (int)N_sample);
		}
	}
	logPrint(1, S_func, "Dosage distribution has successfully calculated!\n");
	LOGOUTPUT(S_func, "Entire dosage value distribution is exported to [%s.entire.dist.dsg]\n", S_out);
	std::unique_ptr<cExporter> X_out(createExporter("entire.dist.dsg"));
	for (size_t b = 0; b < N_bin; b++)
		X_out->fmt("%g\t%d\n", (double)(N_lo + (int64_t)b) / 1000.0, Na_all[b]);
}
