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

class cStrFile;

class cDosageIO : public cIO {
public:
	// Layouts of N_kind.
	enum { KIND_BEAGLE = 0, KIND_MINIMAC = 1, KIND_PLAIN = 4 };

	// Loads the whole dataset before it returns; every failure halts.
	cDosageIO(const char* S_path, uint8_t B_flag = 0);
	~cDosageIO() override;
	const char* getType() const override { return "io.dosage"; }

	int32_t N_kind = KIND_PLAIN;

private:
	void _init(const char* S_path);
	void _loadValues(cStrFile& X_file, const char* S_path, const std::vector<int32_t>& Na_colRow);
};

// --- Value coding --------------------------------------------------------------------

// Largest magnitude a dosage may have: values are staged as 16-bit codes of
// value x 10000.
const double DOSAGE_LIMIT = 3.2767;
// The staging code of a missing value; no accepted value codes to it.
const int16_t DOSAGE_MISSING_CODE = INT16_MIN;

// The code of a value within [-DOSAGE_LIMIT, DOSAGE_LIMIT]: value x 10000
// rounded to the nearest integer, halves away from zero.
int16_t dosageCode(double R_value);
// The value of a code as the dataset holds it: code / 10000, -9 when missing.
float dosageFromCode(int16_t N_code);
// True when S_token is a decimal number throughout (sign, digits, fraction,
// exponent); its value goes to R_value.
bool parseDosage(const char* S_token, double& R_value);

// The BEAGLE r^2 file beside the dosage file S_dosagePath (its last
// extension, else its last two, replaced by "r2"): variant name to r^2 x
// 100000 truncated toward zero, the first value of a repeated name kept.  An
// empty map when neither file opens; a malformed line halts.
std::map<std::string, int32_t> loadBeagleR2(const char* S_dosagePath);
