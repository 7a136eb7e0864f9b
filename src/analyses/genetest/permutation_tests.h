// Permutation tests of one gene for a binary trait: the kernel-based adaptive
// cluster test (KBAC) and the weighted-sum test, with the permuted case sets
// they read.
//
// Both tests use the samples whose status is 1 (case) or 0 (control); a sample
// of any other status (-9, missing) takes no part, neither in the observed
// statistic nor in the permutations.  Positions in a case set count these
// usable samples in their order.
//
// The case sets are drawn from a seeded generator, so that a run with the
// same seed draws the same sets: with the C library generator (rand(), seeded
// at start-up) on one thread in a fixed gene order, or with a generator of the
// gene's own, whose stream the run's seed and the gene's name fix, on any
// thread and whatever other genes the run tests.  The tests themselves keep
// no state and may run for different genes on several threads at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analyses/genetest/gene_matrix.h"
#include "analyses/genetest/verbose_trace.h"

// Permutations per gene of KBAC and the weighted sum.
const uint32_t N_GENE_PERMUTATIONS = 1000;

// N_perm sets of N_case distinct positions among N_usable samples.
struct CaseSets {
	uint32_t              N_usable = 0;
	uint32_t              N_case   = 0;
	uint32_t              N_perm   = 0;
	std::vector<uint32_t> Na_pos; // N_perm x N_case, set by set, in the order drawn

	const uint32_t* set(uint32_t N_b) const { return Na_pos.data() + (size_t)N_b * N_case; }
};

// Draws N_perm case sets for the statuses of n samples: per set, as many
// positions as there are cases, each rand() % (usable samples), drawn again
// while it is already a case of that set.
CaseSets drawCaseSets(const double* Ra_status, uint32_t N_sample, uint32_t N_perm = N_GENE_PERMUTATIONS);
// The same with X_gen() % (usable samples) in place of rand(); the sets
// depend only on the generator's state.
CaseSets drawCaseSets(const double* Ra_status, uint32_t N_sample, uint32_t N_perm, std::mt19937& X_gen);
// The same into X_sets, whose storage is reused (the sets of a gene take
// megabytes; the gene loop keeps one per thread).
void drawCaseSets(const double* Ra_status, uint32_t N_sample, uint32_t N_perm, std::mt19937& X_gen, CaseSets& X_sets);

// The generator of a gene's case sets: its stream is fixed by the run's seed
// (--seed) and the gene's name alone (keyedStreamSeed, its 64 bits handed to
// the generator through std::seed_seq, whose steps the C++ standard fixes),
// so that a gene tested alone, in a part of the gene list or in the whole
// list draws the same sets.
std::mt19937 geneCaseSetGenerator(uint32_t N_seed, const std::string& S_gene);

struct PermutationResult {
	double R_stat = std::numeric_limits<double>::quiet_NaN();
	double R_pval = std::numeric_limits<double>::quiet_NaN();
};

struct KbacSettings {
	double R_alpha    = 0.05;  // --kbacalpha: adaptive stop below 1 (checked every 5000 permutations)
	bool   B_twoSided = false; // --kbac2side
};

// KBAC.  A usable sample's genotype pattern is its exact vector of observed
// minor-allele codes (a missing genotype counts as no minor allele); the
// wild type (no minor allele) is no pattern.  With x_t the cases of pattern
// t among count_t samples and w_t = P(X <= x_t), X hypergeometric (count_t
// marked among the usable samples, nCase drawn), the statistic is
// sum_t (x_t / nCase - (count_t - x_t) / nControl) w_t; two-sided, the larger
// of it and its mirror with cases and controls swapped.  The p-value is
// (1 + permutations at or above the observed statistic) / (1 + permutations),
// a permuted statistic within rounding of the observed one counting as equal.
// A gene without carriers: statistic 0, p-value 1.  NaN when there is no case
// or no control.  X_sets must come from drawCaseSets on the same statuses.
// Xp_trace receives the --verbose lines: the rank of each usable sample's
// pattern (0 the smallest; patterns ordered by the base-3 number whose digit
// u is the code at variant u, the wild type first when present), the number
// of samples of each pattern, the statuses, and for the observed statuses the
// weights w_t and counts x_t of each model in the same order.
PermutationResult kbacTest(const GeneGenotypes& X_gene, const double* Ra_status, const KbacSettings& X_settings,
                           const CaseSets& X_sets, VerboseTrace* Xp_trace = nullptr);

// Weighted sum.  Per variant u and phenotype assignment b (observed, then
// each case set): q = (m + 1) / (2 nU + 2), m the minor alleles and nU the
// number of the controls with an observed genotype, and weight
// sqrt(n_u q (1 - q)), n_u the usable samples with an observed genotype.  A
// sample's score is the sum of code / weight over its observed genotypes;
// samples are ranked by score, tied scores sharing their mean rank, and T is
// the rank sum of the cases.  The statistic is z = (T_obs - mean) / sd of the
// permuted T (sd with divisor N_perm - 1), the p-value the one-df chi-square
// tail of z^2.  NaN when the permuted rank sums do not vary (no case, no
// control, no carrier) or fewer than two permutations are given.
PermutationResult weightedSumTest(const GeneGenotypes& X_gene, const double* Ra_status, const CaseSets& X_sets);
