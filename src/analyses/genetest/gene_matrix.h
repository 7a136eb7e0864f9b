// The genotypes of one gene over the samples of a gene-level test, with the
// per-gene counts of the result table (MAC, singletons, imputed genotypes) and
// the per-sample carrier and burden vectors of the burden tests.
//
// Samples are the kept samples of the test in their fixed order (n of them);
// variants are the gene's selected variants in the gene's order (k of them).
// Codes count copies of the minor allele (0, 1, 2) or are N_GENO_MISSING.
// Wherever a value is needed, a missing genotype becomes 2 q, q being the
// variant's founder minor-allele frequency.
//
// Everything here is plain computation on the arrays given: no state, safe to
// run for different genes on several threads at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

const int8_t N_GENO_MISSING = -9;

struct GeneGenotypes {
	uint32_t              N_variant = 0; // k
	uint32_t              N_sample  = 0; // n
	std::vector<int8_t>   Na_code;       // k x n, variant by variant
	std::vector<double>   Ra_value;      // k x n: the code, or 2 q where it is missing
	std::vector<double>   Ra_maf;        // q per variant
	std::vector<uint32_t> Na_mac;        // per variant: the sum of the non-missing codes
	uint32_t              N_mac       = 0; // sum of Na_mac
	uint32_t              N_singleton = 0; // variants whose count is exactly 1
	uint32_t              N_imputed   = 0; // missing genotypes over all variants

	const int8_t* codes(uint32_t N_v) const { return Na_code.data() + (size_t)N_v * N_sample; }
	const double* values(uint32_t N_v) const { return Ra_value.data() + (size_t)N_v * N_sample; }
};

// Builds the gene's matrix from k rows of n codes (variant by variant, in
// Na_code) and the k founder minor-allele frequencies.  A code other than 0,
// 1, 2 and N_GENO_MISSING is a broken invariant of the caller and halts.
GeneGenotypes makeGeneGenotypes(const int8_t* Na_code, const double* Ra_maf, uint32_t N_variant,
                                uint32_t N_sample);

// Per sample: 1 when it carries a minor allele (non-missing, non-zero code) at
// some variant, else 0.
std::vector<double> carrierVector(const GeneGenotypes& X_gene);

// Per sample: the sum over variants of value x weight (missing genotypes
// enter as 2 q).  Ra_weight holds k weights.
std::vector<double> burdenVector(const GeneGenotypes& X_gene, const double* Ra_weight);
