// Whether two samples' genotype calls agree as MZ twins' (or one sample
// genotyped twice) do: the evidence that a pair of the relatedness is one
// genome, told apart from relatives, whose calls differ where one of them
// carries an allele that the other did not receive.
#pragma once
#include <cstdint>

// The calls of a pair at the variants that both observe (codes 0, 1, 2;
// negative missing).
struct PairCalls {
	uint32_t N_eitherHet = 0; // variants where either sample is heterozygous
	uint32_t N_bothHet   = 0; // of those, where both are
};
// Ba_used (null: every variant) marks the variants to count, of V.
PairCalls pairCalls(const int8_t* Na_a, const int8_t* Na_b, const uint8_t* Ba_used, uint32_t V);

// MZ twins carry the same genotype at every variant: their heterozygous
// calls differ only by genotyping errors.  At rare variants an error of
// one call in a hundred makes about one false heterozygote for ten true
// ones (most calls are homozygous), so that MZ twins agree at nine in ten
// of the variants where either is heterozygous.  A parent and child agree
// at a third to a half of them (a heterozygous parent passes the allele to
// half of his children), full siblings at about as many, more distant
// relatives at fewer: R_MZ_HET_AGREEMENT lies between.  Below
// N_MZ_MIN_HET such variants the calls cannot tell (a pair agreeing at half
// of them would reach 0.75 of 40 at a chance of 1 in 1,000), and the pair is
// not called one genome.
const double   R_MZ_HET_AGREEMENT = 0.75;
const uint32_t N_MZ_MIN_HET       = 40;
bool callsAgreeAsMz(const PairCalls& X);
