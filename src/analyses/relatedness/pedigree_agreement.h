// A relatedness against the pedigree: where the FAM file has parents, the
// pedigree says what the relatedness of a parent and a child must be (twice
// their kinship coefficient, 0.5 in an outbred pedigree).  A relatedness read
// from a file, or estimated from the genotypes, is compared with it on those
// pairs: the ratio of its cells to the pedigree's, their mean, median and
// spread.  Its mean diagonal alone does not show cells off the diagonal on
// another scale (kinship coefficients beside a diagonal of 1 + F, a matrix
// scaled as a whole, a GRM of a subset of samples that counts the variants
// monomorphic there), and those move every family test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/relatedness/pedigree_kinship.h"
#include "linalg/cell_rounding.h"
#include "linalg/kernel_algebra.h"

// The median of Ra (the mean of the middle two of an even count); Ra is
// taken by value, as it is reordered.
double medianOf(std::vector<double> Ra);

class cIO;

// A parent and a child that both have rows in the matrix, with the
// pedigree's relatedness of the pair.
struct ParentOffspringPair {
	uint32_t N_child  = 0; // matrix rows
	uint32_t N_parent = 0;
	double   R_pedigree = 0.5;
	// The pair's value in a relatedness centred on the mean of these samples
	// (a GRM of the allele frequencies of these samples is): K_cp - k_c -
	// k_p + k, with k_i the mean of row i of the pedigree's relatedness K
	// over the matrix's samples and k the mean of K.  In a small study of
	// families it lies visibly below K_cp (24 samples in nuclear families of
	// four: 0.42 for 0.5).
	double R_centred = 0.5;
};

// The parent-offspring pairs among the rows of a relatedness matrix (row r
// is sample Na_rowSample[r]), and the pedigree's diagonal (1 + F) of every
// row.  Families whose ancestry has a sample with one parent only (which the
// kinship recursion cannot place) give no pair, and their samples keep a
// diagonal of 1.
//
// R_centred is the pair's value in a relatedness centred on the mean of the
// rows, or, when Ba_frequencyRow is given, of the rows it flags: the samples
// whose allele frequencies standardise the genotypes of an estimate (the
// founders).  The genotypes x centred on twice the mean frequency of those
// samples S have the covariance K_ij - k_i - k_j + k (k_i the mean of row i of
// K over S, k the mean of K over S x S), and the variance 2p(1-p) that
// standardises them is estimated (1 - k / 2) times its value: so the
// expected cell of such an estimate is (K_ij - k_i - k_j + k) / (1 - k / 2).
// From the frequencies of few founders it lies well below K_ij (0.5 between
// a parent and a child: 0.38 from seven unrelated founders, of whom the
// parents are two).
struct PedigreeReference {
	std::vector<ParentOffspringPair> Xa_pair;
	std::vector<double>              Ra_diagonal;
};
PedigreeReference pedigreeReference(const cIO* X_io, const std::vector<uint32_t>& Na_rowSample,
                                    const std::vector<uint8_t>* Ba_frequencyRow = nullptr);

// What the comparison found.
struct PedigreeAgreement {
	enum eVerdict {
		NO_PAIRS, // the pedigree has no parent-offspring pair among the rows
		AGREES,
		FAR_OFF,  // the cells are on another scale than the pedigree's
		NOISY,    // on the scale, but each cell carries much sampling noise
		OFF_SCALE, // off the scale by less than far off, but beyond its noise: one scale of its own
	};
	enum eCause {
		NO_CAUSE,
		UNRELATED,            // parents and children about as unrelated samples are
		SCATTERED,            // the pairs' cells scattered far around their median: not one scale
		KINSHIP_OFF_DIAGONAL, // cells about half the pedigree's, diagonal on its scale
		WHOLE_SHRUNK,         // every cell, the diagonal too, about the same factor below 1
		WHOLE_GROWN,          // every cell, the diagonal too, about the same factor above 1
		OFF_DIAGONAL_ONLY,    // the cells off the diagonal on a scale of their own
	};
	eVerdict N_verdict = NO_PAIRS;
	eCause   N_cause   = NO_CAUSE;
	uint32_t N_pairs   = 0;
	uint32_t N_samples = 0; // the order of the matrix
	double   R_mean = 0.0, R_median = 0.0; // of the ratios cell / pedigree
	double   R_spread = 0.0;                // their robust standard deviation (1.4826 x the median absolute deviation)
	double   R_diagonalRatio = 1.0;         // mean of the diagonal over the pedigree's diagonal
	double   R_centredRatio  = 1.0;         // the median ratio a relatedness centred on these samples has
	// The samples whose allele frequencies that centring takes (the
	// founders of an estimate); 0 when it takes every row.
	uint32_t N_frequencySamples = 0;
	bool     B_noisy         = false;       // the spread of the ratios is sampling noise that the tests feel
};

// The median of the ratios lies beyond this share of 1, and of the ratio of
// a relatedness centred on these samples (and beyond the noise of the median
// over the pairs): far off.
const double R_PEDIGREE_FAR = 0.15;
// n s^2 beyond this (n samples, s the spread of the ratios) is too noisy: a
// cell's estimate varies by s / 2 around the pedigree's 0.5, about 2.3 /
// sqrt(markers) for common markers, and over n samples that noise adds up in
// the family tests roughly as n / markers.  0.25 is about 20 common markers
// per sample.
const double R_PEDIGREE_NOISE = 0.25;
// The median of the ratios lies beyond this share of 1 and of the ratio of a
// relatedness centred on these samples (and beyond the noise of the median),
// but not beyond R_PEDIGREE_FAR: the cells sit on a scale of their own, a
// few per cent off, which moves every family test (a relatedness at
// 0.88 of the pedigree's doubles the genes of P_SKAT below 0.05 in a null
// study).  Told, not refused.
const double R_PEDIGREE_OFF = 0.05;
// Fewer pairs than this do not tell the spread.
const uint32_t N_PEDIGREE_SPREAD_PAIRS = 10;

// The sampling noise of the cells that a relatedness estimates from the
// genotypes between samples that the pedigree does not join (--hybrid's
// values between families), measured on a sample of such pairs
// (productNoiseVariance).  Their relatedness is not known (about 0 between
// unrelated families, more within a population), but their noise is, and it
// adds up over the samples as the noise of an estimated parent-offspring
// cell does.  A pair's cell between families varies by about 1 /
// sqrt(markers) (a parent-offspring ratio by 2.3 / sqrt(markers)), so the
// rule of R_PEDIGREE_NOISE, about 20 common markers per sample, is n s^2
// beyond R_ESTIMATED_CELL_NOISE for them (scripts/relatedness_calibration.sh
// measures --hybrid's family tests beside the estimate's: alike at the same
// markers).
const double R_ESTIMATED_CELL_NOISE = 0.05;
struct EstimatedCellNoise {
	double   R_sd       = 0.0; // the standard deviation of a cell's sampling noise
	uint32_t N_pairs    = 0;   // the pairs it was measured on
	uint32_t N_samples  = 0;   // the order of the matrix
	uint32_t N_variants = 0;   // the variants the cells rest on
	double   load() const { return N_samples * R_sd * R_sd; } // n s^2
	bool     noisy() const { return N_pairs >= N_PEDIGREE_SPREAD_PAIRS && load() > R_ESTIMATED_CELL_NOISE; }
};
// A NOTE with the measured noise, and the WARNING of sampling noise (the one
// the estimated relatedness gets, naming --kinship and --cormaf) when it is
// noisy.  S_what names the relatedness.
void reportEstimatedCellNoise(const std::string& S_what, const EstimatedCellNoise& X);

// The verdict on the ratios Ra_ratio (cell over pedigree, one per pair), the
// ratio R_centred that a relatedness centred on these samples has, the mean
// ratio of the diagonal R_diagonalRatio and the order n of the matrix.
PedigreeAgreement judgePedigreeAgreement(std::vector<double> Ra_ratio, double R_centred, double R_diagonalRatio,
                                         uint32_t n);

// The comparison of the matrix rows R (n = Na_rowSample.size(), both halves)
// with the pedigree of the dataset; Ba_frequencyRow as for pedigreeReference.
PedigreeAgreement comparedWithPedigree(double** R, const cIO* X_io, const std::vector<uint32_t>& Na_rowSample,
                                       const std::vector<uint8_t>* Ba_frequencyRow = nullptr);

// Tells what the comparison found: a NOTE with the numbers; a halt naming
// S_what, the measured ratio and the causes that fit when the cells are far
// off; a WARNING with the measured scale and the cause that fits when they
// sit on a scale of their own a few per cent off (in place of the NOTE: a
// spread measured around another scale is not told as sampling noise); a
// WARNING naming --kinship (and, for B_empirical, --cormaf) when they are
// noisy.  B_empirical: the relatedness estimated from the genotypes here,
// whose scale cannot be wrong: far off, it is the pedigree that is, and a
// WARNING says so in place of the halt; a few per cent off is not told.
void reportPedigreeAgreement(const std::string& S_what, const PedigreeAgreement& X, bool B_empirical);

// --- The noise of a relatedness file's cells -------------------------------------------

// The pedigree's relatedness (twice the kinship coefficient) of every pair of
// the rows of a matrix (row r is sample Na_rowSample[r]): 0 between families
// and for the samples of families whose ancestry has a sample with one parent
// only (which the kinship recursion cannot place).
class cPedigreeCells {
public:
	cPedigreeCells(const cIO* X_io, const std::vector<uint32_t>& Na_rowSample);
	double value(uint32_t i, uint32_t j) const;
	// The family of row i, -1 for a sample whose family has no other row.
	int32_t family(uint32_t i) const { return Na_family[i]; }

private:
	std::vector<int32_t>       Na_family, Na_member; // per row: its family and its individual there
	std::vector<cKinshipTable> Xa_table;             // per family
};

// The sampling noise that a relatedness shows: the standard deviation of its
// cells' deviations from the pedigree's values, over the pairs of one
// family and over the pairs of different families apart, the larger of the
// two, the pairs beyond twice the geometric mean of their diagonals left
// out (those are the cells it judges).  An estimate's cells scatter about
// the pedigree's values; a pedigree's own cells do not at all; a --hybrid
// relatedness holds the pedigree's cells within families and the
// estimate's between them.  (Not a robust spread: an estimate from rare
// variants gives most pairs one value, which a median of deviations takes
// for no noise at all.)
struct RelatednessNoise {
	double   R_spread = 0.0;
	uint32_t N_pairs  = 0; // the pairs it was measured on
	// The largest amount by which the rounding of the measured cells (their
	// digits, and a double's) moves a deviation: a spread within it is that
	// rounding, and no sampling noise (a pedigree's own values in a file).
	double   R_rounding = 0.0;
	bool     beyondRounding() const { return R_spread > R_rounding; }
	// The measured pairs whose cell lies from the pedigree's value beyond its
	// own rounding: an estimate's nearly all, a file of the pedigree's values
	// that differs at a few pairs (MZ twins the FAM file does not declare)
	// those few.  Sampling noise moves most of them.
	uint32_t N_beyond = 0;
	bool     widespread() const { return 2 * (uint64_t)N_beyond > N_pairs; }
	// The largest deviation from the pedigree's value that such noise
	// explains in a matrix of n samples.  An estimate's cell is the mean of
	// M standardised genotype products, whose spread between unrelated
	// samples is 1, so that s is about 1 / sqrt(M): the mean of many
	// variants lies within R_NOISE_SPREADS of s (a normal deviation so far
	// comes once in 10^15 pairs), and one rare variant that two samples
	// share moves the cell by up to 4n / M (a product of two samples' values
	// stays below 4n for an allele that n samples carry at least once),
	// about 4 n s^2.  A cell beyond it is no sampling noise of the file, but
	// a typing error or a matrix of other samples.
	double bound(uint32_t n) const;
};
const double R_NOISE_SPREADS = 8.0;
// The noise of the deviations Ra_within (cells of one family less the
// pedigree's values) and Ra_between (cells between families).
RelatednessNoise relatednessNoise(const std::vector<double>& Ra_within, const std::vector<double>& Ra_between);
// The noise of the matrix rows R (both halves) against the pedigree; a
// matrix of more than N_NOISE_PAIRS pairs is measured on that many of them,
// spread evenly over its rows.
const uint64_t N_NOISE_PAIRS = 2000000;
RelatednessNoise relatednessNoise(const double* const* R, uint32_t n, const cPedigreeCells& X_pedigree);
// The same of the relatedness of the gene-level tests, of any kind, whose
// cells carry the rounding X_rounding (R_rounding is then filled).
RelatednessNoise relatednessNoise(const SymmetricOperator& X_phi, const cPedigreeCells& X_pedigree,
                                  const OperatorRounding& X_rounding);
