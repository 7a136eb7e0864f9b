// Genotype imputers: a variant-by-sample matrix of doubles on the scale of
// the genotype bytes (copies of allele 2, a male's call on X or Y coded 0 or
// 2 as the bytes code it), in which every missing value is replaced by an
// imputed one.  The dataset keeps the imputer (cIO::impute) and hands out its
// matrix (cIO::getImputedData).  The relatedness-based imputer lives with the
// relatedness analyses.
#pragma once
#include <cstdint>
#include <vector>

class cIO;
struct MafRecord;

// Value that marks a missing cell of the matrix.
const double R_IMPUTE_MISSING = -9.0;

// Expected value of a cell at a variant of founder frequency R_p on
// chromosome N_chr for a sample of sex N_sex: 2p on a chromosome named Y for
// a male and 0 for any other sample there, 2p everywhere else (X included,
// for every sample: a male's X call is coded 0 or 2 like a homozygote).
double expectedCopies(double R_p, int8_t N_sex, int32_t N_chr);

class cImpute {
public:
	// The matrix from the dataset's genotype bytes; a dataset without them
	// (dosage input) gives its dosages instead.
	explicit cImpute(cIO* X_io);
	// With B_dosage set the matrix comes from the dataset's dosages (-9
	// missing) and imputing fills only the missing ones; else as above.
	cImpute(cIO* X_io, bool B_dosage);
	virtual ~cImpute();
	cImpute(const cImpute&)            = delete;
	cImpute& operator=(const cImpute&) = delete;

	// Replaces every missing value of the matrix by its imputed value.
	virtual void impute() = 0;

	// N_variant rows of N_sample doubles: row v, column i is variant v of
	// the sample of genotype row i.
	double** getMatrix() const { return Ra_matrix; }
	uint32_t sizeVariant() const { return N_row; }
	uint32_t sizeSample() const { return N_col; }
	bool     isDosage() const { return B_dosage; }

protected:
	// Expected value of cell (v, i): expectedCopies with the founder
	// frequency of v and the sex of the sample of row i.
	double _expected(uint32_t v, uint32_t i) const;
	// The closing line, "V/V variants imputed".
	void _logDone() const;

	cIO*                X_io;
	const MafRecord*    Xa_maf = nullptr;
	double**            Ra_matrix = nullptr;
	uint32_t            N_row = 0, N_col = 0;
	bool                B_dosage = false;
	std::vector<int8_t> Na_sex; // sex of the sample of each genotype row

private:
	void _fill();
};

// Fills every missing value with its expected value.
class cMAFimpute : public cImpute {
public:
	using cImpute::cImpute;
	void impute() override;
};
