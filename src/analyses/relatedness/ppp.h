// PPP coefficients: per variant the smoothed frequency of allele 2 among the
// founders (all samples under --empiall), its genotype standard deviation,
// the selection of variants for the empirical relatedness (--cormaf), and
// the standardised genotypes of that selection, which this object builds and
// owns and hands on as a SampleValues view.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/relatedness/sample_values.h"
#include "dataset/dataset.h"

class cFamStrAnalysis;
struct SampleRecord;
struct NuclearFamily;
struct MafRecord;

// Whether sample i's genotypes enter the allele frequencies that standardise
// them (the PPP's contributing samples): a founder, or any sample under
// --empiall.
bool pppContributes(const cIO* X_io, uint32_t i);

class cPPPAnalysisV2 : public cAnalysis {
public:
	// Chromosome kinds of a variant.
	enum eVariantKind : uint8_t { KIND_AUTOSOME = 0, KIND_X = 1, KIND_Y = 2 };

	// N_flag is kept for the caller and read by nothing.  B_useMf turns on the
	// imputation of missing founders, which no command-line option selects.
	cPPPAnalysisV2(cIO* X_io, cFamStrAnalysis* X_famStr, int N_flag, bool B_useMf = false);
	~cPPPAnalysisV2() override;
	// Census of missing founders, coefficients, the --verbose "ppp" table and
	// the relatedness selection.
	void run() override;
	// The standardised genotypes of the relatedness selection: one aligned,
	// zero-padded row per sample whose column c holds variant Na_variant[c].
	// Built on the first call (after run()), then returned unchanged; the
	// rows live as long as this object.
	SampleValues standardisedValues();
	// Frees the standardised genotypes (n x V floats, the largest matrix of a
	// run after the genotypes); a later standardisedValues() builds them again.
	// Views taken before are left dangling.
	void releaseStandardisedValues();
	// Standardises a value matrix of zero-filled, aligned rows: column c of a
	// genotype dataset's rows receives variant Na_variant[c]; a dosage
	// dataset's rows hold every variant and are standardised in place.
	void normalize(float** Ra_data, const uint32_t* Na_variant, uint32_t N_column);
	// One sample row of normalize(); safe to run for different rows at once.
	void normalizeRow(uint32_t N_row, float* Ra_row, const uint32_t* Na_variant, uint32_t N_column) const;

	// --- Results (fixed after run) ---------------------------------------------
	// Null for a dosage dataset under --corpearson, which needs no coefficients.
	const double*  getPPP() const { return Ra_ppp; }
	const double*  getSD() const { return Ra_sd; }
	// -1 / 0xFF for a variant the empirical relatedness uses, 0 otherwise;
	// null before run().
	const int32_t* getSelectionWords() const { return Na_selWord; }
	const uint8_t* getSelectionBytes() const { return Ba_selByte; }
	uint32_t       getExcludedCount() const { return N_excluded; }
	// Excluded variants on a chromosome beyond the autosomes.
	uint32_t       getExcludedSexChrCount() const { return N_excludedSexChr; }
	size_t         getMissingFounderCount() const { return Xm_missFounder.size(); }
	// Imputed genotypes of a missing founder (-9 where nothing was inferred),
	// or null when it was not imputed.
	const double*  getImputedFounder(const std::string& S_IID) const;

	static eVariantKind variantKind(int32_t N_chr);
	// Expected allele-2 count multiplier of a sample of sex N_sex at a variant of kind N_kind.
	static double expectedCount(int8_t N_sex, uint8_t N_kind);
	// The value that the row kernel of genotype data writes for code N_geno
	// of a sample of sex N_sex at a selected variant of kind N_kind with
	// coefficient R_p and standard deviation R_sd: 0 for a missing code and
	// for a male's heterozygous call on X or Y.
	static float standardisedGenotype(int8_t N_geno, int8_t N_sex, uint8_t N_kind, double R_p, double R_sd);
	// The same for a value R_x in [0, 2] on the genotype bytes' scale (an
	// imputed genotype): a male's value on X or Y counts R_x / 2 copies, as
	// his calls 0 and 2 count 0 and 1; rounded to float like the rows.
	static float standardisedValue(double R_x, int8_t N_sex, uint8_t N_kind, double R_p, double R_sd);
	// standardisedValue with this object's coefficients of variant N_variant
	// and the sex of the sample of dataset row N_row.
	double standardisedImputed(uint32_t N_row, uint32_t N_variant, double R_x) const;

private:
	bool _isDosage() const;
	void _allocCoefficients();
	void _censusMissingFounders();
	void _doCalcPPP();
	void _sumSamples(uint32_t* Na_cnt, double* Ra_sum);
	void _sumMalesHemizygous(const std::vector<uint32_t>& Na_row, uint32_t* Na_cnt, double* Ra_sum) const;
	void _missingFounderTerms(uint32_t N_vrt, double& R_es, double& R_ea) const;
	void _followFlips(const MafRecord* Xa_maf);
	void _exportTable() const;
	void _select();
	void _exportNrm(float** Ra_data, const uint32_t* Na_variant, uint32_t N_column) const;
	void _buildValues();

	// Imputation of missing founders.
	void _imputeMissingFounders();
	void _doImpute(SampleRecord* Xp_founder, uint32_t N_slot);
	void _inferGeno(uint32_t N_vrt, const SampleRecord* Xp_founder, const std::vector<const NuclearFamily*>& Xa_fam,
	                double& R_sum, uint32_t& N_count) const;
	// The value of a sample at a variant; false when it has no row or the value is missing.
	bool _valueAt(const SampleRecord* Xp, uint32_t N_vrt, double& R_val) const;

	uint32_t                             N_excluded       = 0;
	uint32_t                             N_excludedSexChr = 0;
	int32_t*                             Na_selWord       = nullptr; // aligned, V
	uint8_t*                             Ba_selByte       = nullptr; // aligned, V
	std::map<std::string, SampleRecord*> Xm_missFounder;
	std::map<std::string, uint32_t>      Xm_mfSlot;
	double**                             Ra_imputed = nullptr; // new[] rows of new[] V doubles
	uint32_t                             N_imputed  = 0;
	cFamStrAnalysis*                     X_famStr   = nullptr; // not owned; read only by run()
	double*                              Ra_ppp     = nullptr; // new[], V
	double*                              Ra_sd      = nullptr; // aligned, V
	std::vector<uint8_t>                 Na_kind;              // eVariantKind per variant
	float**                              Ra_value   = nullptr; // standardised rows (aligned), N_valueRow of them
	uint32_t                             N_valueRow = 0;
	std::vector<uint32_t>                Na_valueVariant; // variant of each standardised column
	int                                  N_flag  = 0;
	bool                                 B_useMf = false;
};
