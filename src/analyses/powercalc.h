// Small helpers of family-based power calculation: the Mendelian offspring
// genotype probability, a cross-product and the product of a structured
// block covariance with a vector.
#pragma once
#include <cstdint>

// Probability that parents with genotypes N_father and N_mother (copies of
// allele 2: 0, 1 or 2) have a child with genotype N_child.  Any other code
// halts.
double expected_geno_offspring(int N_child, int N_father, int N_mother);

// X'X of the N_line x N_col matrix X as a new N_col x N_col lower triangle
// (release with deallocMatrix(rows, N_col, true)).
double** crossProduct(double** Ra_X, uint32_t N_line, uint32_t N_col);

// M x for the block matrix M of N_block x N_block blocks of order N_size: in a
// diagonal block R_a on the diagonal and R_b elsewhere, in an off-diagonal
// block R_c on the diagonal and R_d elsewhere.  Ra_x holds N_size * N_block
// values, block by block; a new[] array of as many values.
double* _get_pStarVinv(uint32_t N_size, uint32_t N_block, const double* Ra_x, double R_a, double R_b, double R_c,
                       double R_d);
