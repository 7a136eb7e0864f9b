/*
 * Three independent helpers without shared state give a Mendelian transmission probability, a
 * cross-product accumulated row by row, and a product with a block matrix whose elements are
 * chosen on the fly instead of being stored.
 */
#include "analyses/powercalc.h"

#include <cstdlib>
#include <new>

#include "linalg/matrix_kernels.h"
#include "frame/common.h"

double expected_geno_offspring(int a, int b, int c) {
	bool B_valid = a >= 0 && a <= 2 && b >= 0 && b <= 2 && c >= 0 && c <= 2;
	if (B_valid) {
		if (b == c && std::abs(a - b) == 2) return 0.0;
		if (b == 1 && c == 1) return std::abs(a - 1) ? 0.25 : 0.5;
		if (std::abs(b - c) == 2) return a == 1 ? 1.0 : 0.0;
		// Two heterozygous parents have already returned above, so equal parents here are
		// homozygous and can have only a child of their own genotype.
		if (b == c) return a == b ? 1.0 : 0.0;
		// One parent homozygous, the other heterozygous.
		return a == b || a == c ? 0.5 : 0.0;
	}
	haltMsg("expected_geno_offspring", "SYSERR : This should not be happen!");
}

double** crossProduct(double** Ra_X, uint32_t N_line, uint32_t N_col) {
	double** Ra_xtx = _sseEmptySymMat(N_col);
	for (uint32_t l = 0; l < N_line; l++) {
		const double* Ra_row = Ra_X[l];
		for (uint32_t i = 0; i < N_col; i++)
			for (uint32_t j = 0; j <= i; j++) Ra_xtx[i][j] += Ra_row[i] * Ra_row[j];
	}
	return Ra_xtx;
}

double* _get_pStarVinv(uint32_t n, uint32_t k, const double* Ra_x, double R_a, double R_b, double R_c, double R_d) {
	size_t  N_total = (size_t)n * k;
	double* Ra_out  = new (std::nothrow) double[N_total ? N_total : 1]();
	if (!Ra_out) halt("_get_pStarVinv", FAIL_MEMALLOC, (long long)(N_total * sizeof(double)), "analyses/powercalc", __LINE__);
	for (uint32_t I = 0; I < k; I++)
		for (uint32_t i = 0; i < n; i++) {
			double R_sum = 0.0;
			size_t N_walk = 0;
			for (uint32_t J = 0; J < k; J++)
				for (uint32_t j = 0; j < n; j++, N_walk++) {
					// With n = k = 2, output 1 (I = 0, i = 1) is R_b x0 + R_a x1 + R_d x2 + R_c
					// x3.
					double R_m = I == J ? (i == j ? R_a : R_b) : (i == j ? R_c : R_d);
					R_sum += R_m * Ra_x[N_walk];
				}
			if (N_walk != N_total) haltMsg("_get_pStarVinv", "SYSERR: Implemntation wrong");
			Ra_out[(size_t)I * n + i] = R_sum;
		}
	return Ra_out;
}
