// Male genotypes on the sex chromosomes.
//
// A male carries one X and one Y, yet PLINK files write his calls there as
// homozygotes: 0 or 2 copies of allele 2.  Wherever a male's call on X or Y
// is counted as the single copy it is (the PPP coefficients and their
// standardised values, the X forms of relatedness and of the gene tests), a
// coded 2 is one copy and a heterozygous call, which one chromosome cannot
// carry, counts as missing.  The frequency reports count the codes as they
// are; the Hardy-Weinberg test leaves males out on X and does not test Y.
#pragma once
#include <cstdint>

class cIO;

// Copies of allele 2 on a male's single X or Y from his genotype code:
// 0 -> 0, 2 -> 1; a heterozygous (1) or missing (-9) code gives -9.
inline int8_t hemizygousCopies(int8_t N_geno) {
	return N_geno == 0 ? 0 : N_geno == 2 ? 1 : (int8_t)-9;
}

// True when a male carries one copy of chromosome N_chr: the species' X,
// or a chromosome named Y.  The pseudo-autosomal XY is diploid in both sexes.
bool isHemizygousInMales(int32_t N_chr);

// A sample's genotype code as it is counted at a variant on chromosome
// N_chr: hemizygousCopies() for a male (sex 1) on X or Y, else the code.
inline int8_t countedCopies(int8_t N_geno, int8_t N_sex, bool B_hemizygousChr) {
	return N_sex == 1 && B_hemizygousChr ? hemizygousCopies(N_geno) : N_geno;
}

// Number of heterozygous male calls on X and Y in the dataset's genotype
// rows, which the counting above treats as missing.  Counted on the first
// call, which also logs it in one NOTE when there are any; later calls
// return the same number without logging.  0 for a dataset of dosages.
uint32_t noteMaleHeterozygousCalls(cIO& X_io);
