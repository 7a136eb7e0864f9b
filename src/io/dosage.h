// The dosage dataset reader: per-variant allele dosages in the BEAGLE layout
// ("marker", two allele columns, one column per sample) or in a plain layout
// with a single name column, optionally with an alternative FAM file for the
// samples' families, parents, sex and phenotype.  The values go into the
// dataset's float dosage matrix (Ra_dosage); no genotype bytes are kept.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "frame/option.h"

class cStrFile;

// Switches of the reader that no option of the table sets; tests turn them on.
struct DosageSettings {
	// Field delimiter (0: none): a token also ends at it, and leading blanks
	// are not skipped, so two delimiters in a row make an empty token.
	char C_delimiter = '\0';
	// Lines skipped between the header and the data (without --fam); a file
	// that ends within them halts with NULL_PEDCONTENTS.
	int32_t N_skip = 0;
	// Quality filters on the BEAGLE r^2 codes (r^2 x 100000, 0 for a variant
	// the r^2 file lacks), applied when the r^2 file has any line: incqual
	// keeps the variants whose code lies in its range, filqual drops them.
	bool       B_incqual = false;
	RangeValue X_incqual{};
	bool       B_filqual = false;
	RangeValue X_filqual{};
	// Writes the distribution of the dosage values ("sample.dist.dsg" per
	// sample, "entire.dist.dsg" over all) after the load.
	bool B_exportDist = false;
};
void                  setDosageSettings(const DosageSettings& X_set);
const DosageSettings& dosageSettings();

class cDosageIO : public cIO {
public:
	// Layouts of N_kind.
	enum { KIND_BEAGLE = 0, KIND_MINIMAC = 1, KIND_PLAIN = 4 };

	// Loads the whole dataset before it returns; every failure halts.
	cDosageIO(const char* S_path, uint8_t B_flag = 0);
	~cDosageIO() override;
	const char* getType() const override { return "io.dosage"; }

	int32_t N_kind = KIND_PLAIN;

	// The distribution of the dosage values in bins of 0.001 from R_lowest to
	// R_highest (the range of the values read) into "sample.dist.dsg" and
	// "entire.dist.dsg"; missing values are left out.
	void _exportDosageDist(double R_lowest, double R_highest);

private:
	void _init(const char* S_path);
	void _loadValues(cStrFile& X_file, const char* S_path, const std::vector<int32_t>& Na_colRow, uint32_t N_firstLine,
	                 const std::map<std::string, int32_t>& Xm_r2);
};

// --- Value coding --------------------------------------------------------------------

// Largest magnitude a dosage may have: values are staged as 16-bit codes of
// value x 10000.
const double DOSAGE_LIMIT = 3.2767;
// The staging code of a missing value.  The values in (-0.00015, -0.00005]
// code to it too and so are missing: the reader counts them as missing.
const int16_t DOSAGE_MISSING_CODE = -1;

// The code of a value within [-DOSAGE_LIMIT, DOSAGE_LIMIT]: value x 10000 +
// 0.5, truncated toward zero.
int16_t dosageCode(double R_value);
// The value of a code as the dataset holds it: code / 10000, -9 when missing.
float dosageFromCode(int16_t N_code);
// True when S_token is a decimal number as a whole (readDecimal: "e5", "1e"
// or "inf" is none); its value goes to R_value, infinite beyond the range.
bool parseDosage(const char* S_token, double& R_value);
// The bin of a value in the distribution export: value x 1000 + 0.5,
// truncated toward zero.
int32_t dosageBin(double R_value);

// The BEAGLE r^2 file beside the dosage file S_dosagePath (its last
// extension, else its last two, replaced by "r2"): variant name to r^2 x
// 100000 truncated toward zero, the first value of a repeated name kept.  An
// empty map when neither file opens; a malformed line halts.
std::map<std::string, int32_t> loadBeagleR2(const char* S_dosagePath);
