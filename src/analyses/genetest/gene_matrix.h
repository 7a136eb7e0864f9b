// The genotypes of one gene over the samples of a gene-level test, with the
// per-gene counts of the result table (MAC, singletons, imputed genotypes),
// the per-sample carrier and burden vectors of the burden tests, the
// variants' scores and the covariance of their rows.
//
// Samples are the kept samples of the test in their fixed order (n of them);
// variants are the gene's selected variants in the gene's order (k of them).
// Codes count copies of the minor allele (0, 1, 2) or are N_GENO_MISSING.
// Wherever a value is needed, a missing genotype becomes 2 q, q being the
// variant's founder minor-allele frequency.
//
// Most cells of a rare variant's row are 0, so the gene is held by its
// non-zero cells (carried minor alleles and missing genotypes), sample by
// sample; the per-gene sums run over them and cost O(non-zero cells) instead
// of O(k n), or O(sum over samples of their non-zero cells squared) instead
// of O(k^2 n) for the covariance.  The dense k x n rows that the permutation
// tests and PEDCMC read are filled only when asked.
//
// A GeneGenotypes is meant to be refilled gene after gene: its arrays keep
// their capacity, so once the largest gene has passed nothing is allocated.
// The functions keep no state: genes may run on several threads at once, each
// with its own GeneGenotypes and scratch.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "linalg/kernel_algebra.h"

const int8_t N_GENO_MISSING = -9;

struct GeneGenotypes {
	uint32_t N_variant = 0; // k
	uint32_t N_sample  = 0; // n

	// The non-zero cells, sample by sample: sample i holds the cells
	// Na_start[i] .. Na_start[i + 1] - 1, variants ascending.
	std::vector<uint32_t> Na_start;        // n + 1
	std::vector<uint32_t> Na_cellVariant;  // the variant of each cell
	std::vector<int8_t>   Na_cellCode;     // 1, 2 or N_GENO_MISSING

	std::vector<double>   Ra_maf;      // q per variant
	std::vector<double>   Ra_impute;   // 2 q per variant: the value of a missing genotype
	std::vector<uint32_t> Na_mac;      // per variant: the sum of the non-missing codes
	std::vector<uint32_t> Na_missing;  // per variant: its missing genotypes
	std::vector<uint32_t> Na_nonZero;  // per variant: its non-zero cells
	std::vector<uint8_t>  Ba_constant; // per variant: 1 when every sample has the same value

	// The dense rows, variant by variant (k x n), when B_dense.
	bool                B_dense = false;
	std::vector<int8_t> Na_code; // the codes
	RealMatrix          X_value; // the code, or 2 q where it is missing

	std::vector<int32_t> Na_variantOf; // scratch of the fill: the variant of each column read, or -1

	const int8_t* codes(uint32_t N_v) const {
		if (!B_dense) _noDenseRows();
		return Na_code.data() + (size_t)N_v * N_sample;
	}
	const double* values(uint32_t N_v) const {
		if (!B_dense) _noDenseRows();
		return X_value.row(N_v);
	}
	const RealMatrix& valueRows() const {
		if (!B_dense) _noDenseRows();
		return X_value;
	}
	// The value of a non-zero cell.
	double cellValue(size_t N_cell) const {
		int8_t N_code = Na_cellCode[N_cell];
		return N_code == N_GENO_MISSING ? Ra_impute[Na_cellVariant[N_cell]] : (double)N_code;
	}

private:
	[[noreturn]] static void _noDenseRows();
};

// The non-zero codes of some columns of the dataset's genotype rows (a gene's
// listed variants) over the kept samples, as read: by sample, columns
// ascending within a sample.  The one read of the dataset per gene; the
// gene's genotypes are then made from these cells.  Nothing here is of the
// size of the sample count, so a batch of genes may keep theirs.
struct GenotypeCells {
	uint32_t              N_column = 0, N_sample = 0;
	std::vector<uint32_t> Na_cellSample; // ascending
	std::vector<uint32_t> Na_cellColumn; // index into the columns read
	std::vector<int8_t>   Na_cellCode;   // any code but 0
	std::vector<uint32_t> Na_run;        // runs of adjacent columns: first column, first index, length
};

// Reads the columns Na_column[0 .. k) of the n samples whose rows are
// Na_data[Na_rowOf[i]] (one code per column, as the dataset keeps them).
// Most codes are 0: adjacent columns are scanned eight bytes at a time, and
// the rows of the next samples are fetched ahead, since each sample's row
// lies far from the others.
void gatherGenotypeCells(GenotypeCells& X_cells, const int8_t* const* Na_data, const uint32_t* Na_rowOf,
                         uint32_t N_sample, const uint32_t* Na_column, uint32_t N_column);

// The cells of the samples that Na_rowOf (one per sample of X_in) gives a
// row (0 .. N_sample - 1, ascending with the sample; -1: left out), as
// cells of those rows: the same gene over a subset of its samples.
void keepCellSamples(const GenotypeCells& X_in, const int32_t* Na_rowOf, uint32_t N_sample, GenotypeCells& X_out);

// Refills X_gene with the columns Na_keep[0 .. k) of X_cells (ascending),
// their founder minor-allele frequencies Ra_maf, and the dense rows when
// B_dense.  A code other than 0, 1, 2 and N_GENO_MISSING is a broken
// invariant of the caller and halts.
void fillGeneGenotypes(GeneGenotypes& X_gene, const GenotypeCells& X_cells, const uint32_t* Na_keep,
                       const double* Ra_maf, uint32_t N_variant, bool B_dense);

// A new gene from k rows of n codes (variant by variant, in Na_code) and the
// k founder minor-allele frequencies, with its dense rows.
GeneGenotypes makeGeneGenotypes(const int8_t* Na_code, const double* Ra_maf, uint32_t N_variant,
                                uint32_t N_sample);

// Per sample (Ra_carrier, n): 1 when it carries a minor allele (non-missing,
// non-zero code) at some variant, else 0.
void fillCarrierVector(const GeneGenotypes& X_gene, std::vector<double>& Ra_carrier);
std::vector<double> carrierVector(const GeneGenotypes& X_gene);

// Per sample (Ra_burden, n): the sum over variants of value x weight (missing
// genotypes enter as 2 q), in variant order.  Ra_weight holds k weights.
void fillBurdenVector(const GeneGenotypes& X_gene, const double* Ra_weight, std::vector<double>& Ra_burden);
std::vector<double> burdenVector(const GeneGenotypes& X_gene, const double* Ra_weight);

// A gene's variant weights as the tests take them.  The tests square the
// weights (and Liu's moments raise them to the eighth power), so weights far
// from unit size overflow there, or lose their digits among the subnormals,
// while every p-value, and every statistic but the kernels' sums of squares,
// is the same for any common scale of the weights.  So weights whose largest
// |w| lies outside [2^-64, 2^64] are divided by the power of two 2^N_exp that
// brings it into [1, 2) (exactly); others are kept as given (N_exp 0), as are
// weights of which none is above 0 in size or one is not finite.  A statistic
// of the weights' scale squared is the one of Ra_w times 2^(2 N_exp).  Null
// weights stand for weights of 1.
struct GeneWeights {
	std::vector<double> Ra_w;
	int                 N_exp = 0;
};
GeneWeights geneWeightsOfUsableScale(const double* Ra_weight, uint32_t N_variant);
// R_stat, of the weights' scale squared, computed with the weights divided by
// 2^N_exp: the statistic of the weights as given, or NaN when it lies beyond
// the range of a double.
double statOfGivenWeights(double R_stat, int N_exp);
// Why such a statistic is NA while its p-value is given.
const char* const S_STAT_BEYOND_RANGE =
    "the statistic is beyond the range of a number (it grows with the square of the weights); its p-value stands";

// Ra_S[v] = sum over samples i of value_vi r_i (k scores; Ra_r holds n
// values), summed in sample order: the very sums of the dense rows, since the
// cells left out add exact zeros.
void variantScores(const GeneGenotypes& X_gene, const double* Ra_r, double* Ra_S);

// Groups of identical (MZ) twins among the samples of a gene: per group the
// positions of its members (0 .. n - 1).  A group of fewer than two members
// holds nothing to compare.
using TwinGroups = std::vector<std::vector<uint32_t>>;
// A called genotype on which identical twins differ: the gene's variant and
// the group.
struct TwinDiscordance {
	uint32_t N_variant = 0, N_group = 0;
	bool operator==(const TwinDiscordance& X) const { return N_variant == X.N_variant && N_group == X.N_group; }
};
// The calls of a gene's MZ twins compared.
struct TwinComparison {
	// Every variant and group at which two members of the group have
	// different calls (a missing genotype is no call and differs from
	// nothing), groups in order and variants ascending within a group.
	std::vector<TwinDiscordance> Xa_discordant;
	// Per variant: the groups of which at least two members are called there.
	std::vector<uint32_t> Na_compared;
};
// O(cells of the members + groups x variants).
TwinComparison compareTwinCalls(const GeneGenotypes& X_gene, const TwinGroups& Xa_group);

// Scratch of genotypeCovariance: k x k integer-valued sums.
struct CovarianceScratch {
	std::vector<double>   Ra_observed; // sum of g_u g_v over samples where both are observed
	std::vector<double>   Ra_mixed;    // [u k + v]: sum of g_v over samples where u is missing and v observed
	std::vector<double>   Ra_bothMissing;
	std::vector<uint32_t> Na_obsVariant, Na_misVariant; // one sample's cells
	std::vector<double>   Ra_obsCode;
};

// The sample covariance of the variant rows (divisor n - 1), k x k, into H:
// with x the values, s_u = sum_i x_ui and P_uv = sum_i x_ui x_vi,
// H_uv = (P_uv - s_u s_v / n) / (n - 1).  P is summed from the non-zero cells
// of each sample; with g the observed codes and c_u = 2 q_u,
//   P_uv = sum g_u g_v + c_u (sum of g_v where u is missing)
//        + c_v (sum of g_u where v is missing) + c_u c_v (samples missing both),
// each sum over integers and so exact: missing genotypes are accounted for
// exactly, and the only roundings are those of the few products at the end.
// A variant whose value is the same for every sample has covariance exactly 0
// (NaN with one sample, as the divisor n - 1 is 0).
void genotypeCovariance(const GeneGenotypes& X_gene, CovarianceScratch& X_scratch, RealMatrix& H);

// The permuted scores of the variable-threshold test.  Ra_perm holds, sample
// by sample, N_column phenotype values (the observed one first, then its
// permutations).  Ra_score (k rows of N_column) gets, for variant v and
// column b, the sum over samples i of value_vi (Ra_perm[i N_column + b] -
// R_mean), and Ra_sumSq (k) the sums of the squared values; both summed
// from the non-zero cells in sample order.
void accumulatePermutedScores(const GeneGenotypes& X_gene, const double* Ra_perm, uint32_t N_column, double R_mean,
                              std::vector<double>& Ra_score, std::vector<double>& Ra_sumSq);
