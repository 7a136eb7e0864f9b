// The generalized inverse of a symmetric matrix from its eigenpairs, with the
// drop rule of the singular-value pseudo-inverse.
//
// The singular values of a symmetric matrix are the magnitudes of its
// eigenvalues, and its singular vectors are its eigenvectors up to sign, so
// SVDinverse's result is the sum of u u' / lambda over the eigenpairs whose
// |lambda| it keeps.  Taken this way it costs one product of order n on the
// pool instead of a serial singular value decomposition.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dev/buffers.h"
#include "linalg/decomp.h"
#include "linalg/eigen_kernels.h"

namespace {

// Rows of the transposed block taken per chunk: a chunk reads these many
// cells of every kept eigenvector and writes whole rows of the result.
const uint32_t N_TRANSPOSE_ROWS = 64;
// Rows of the scaled eigenvector columns formed at a time: an eighth of the
// order, and no fewer than a few row chunks of the product.
const uint32_t N_PANEL_SHARE = 8;
const uint32_t N_PANEL_MIN   = 384;

// The eigenvalues that the pseudo-inverse keeps, and what it met on the way.
// Ra_floor: the floor of each eigenvalue (none: 0).
std::vector<uint32_t> _kept(const double* Ra_val, uint32_t n, const double* Ra_floor, EigenInverseCounts& X) {
	double R_max = 0.0, R_least = n ? Ra_val[0] : 0.0, R_leastKept = 0.0;
	for (uint32_t k = 0; k < n; k++) {
		R_max   = std::max(R_max, std::fabs(Ra_val[k]));
		R_least = std::min(R_least, Ra_val[k]);
	}
	// The rule of invertKept on the singular values |lambda|: below the
	// matrix's precision (rankTolerance, or the rounding of its cells when
	// that is larger), or exactly 0 (an all-zero matrix), counts as 0,
	// whatever its sign.
	const double          R_t = rankTolerance(R_max, n);
	std::vector<uint32_t> Na_kept;
	for (uint32_t k = 0; k < n; k++) {
		double R_abs = std::fabs(Ra_val[k]);
		if (R_abs < std::max(R_t, Ra_floor ? Ra_floor[k] : 0.0) || R_abs <= 0.0) {
			X.N_zero++;
			continue;
		}
		Na_kept.push_back(k);
		if (Ra_val[k] < 0.0) R_leastKept = X.N_negative++ ? std::min(R_leastKept, Ra_val[k]) : Ra_val[k];
	}
	// The smallest value met; where negative ones were inverted, the
	// smallest of those (a value that another eigenvalue's floor dropped
	// may lie below it).
	X.R_smallest = X.N_negative ? R_leastKept : R_least;
	X.N_kept     = (uint32_t)Na_kept.size();
	return Na_kept;
}

} // namespace

EigenInverseCounts eigenpairsPseudoInverse(const double* const* Ra_vecRows, const double* Ra_val, uint32_t N_sz,
                                           double* const* Ra_out, double R_floor) {
	std::vector<double> Ra_floor(N_sz, R_floor);
	return eigenpairsPseudoInverse(Ra_vecRows, Ra_val, N_sz, Ra_out, Ra_floor.data());
}

EigenInverseCounts eigenpairsPseudoInverse(const double* const* Ra_vecRows, const double* Ra_val, uint32_t N_sz,
                                           double* const* Ra_out, const double* Ra_floor) {
	EigenInverseCounts    X;
	std::vector<uint32_t> Na_kept = _kept(Ra_val, N_sz, Ra_floor, X);
	const uint32_t        n = N_sz, m = X.N_kept;
	if (!n) return X;
	// Inverse = A B with A (n x m) the kept eigenvectors as columns, each
	// divided by its eigenvalue, and B (m x n) the kept eigenvectors as rows.
	std::vector<const double*> Ra_b(m);
	std::vector<double>        Ra_recip(m);
	for (uint32_t q = 0; q < m; q++) {
		Ra_b[q]     = Ra_vecRows[Na_kept[q]];
		Ra_recip[q] = 1.0 / Ra_val[Na_kept[q]];
	}
	// A is formed a panel of rows at a time (an eighth of the matrix, at
	// least a row chunk of the product), each panel giving the upper part of
	// its rows: the product's cells do not depend on the split, and A never
	// takes the memory of a matrix of order n.
	uint32_t   N_panel = std::min(n, std::max(N_PANEL_MIN, (n + N_PANEL_SHARE - 1) / N_PANEL_SHARE));
	cRowMatrix X_a(N_panel, m);
	for (uint32_t N_i0 = 0; N_i0 < n; N_i0 += N_panel) {
		uint32_t N_rows = std::min(N_panel, n - N_i0);
		eigenForChunks(true, N_rows, N_TRANSPOSE_ROWS, [&](uint32_t r0, uint32_t r1) {
			for (uint32_t q = 0; q < m; q++) {
				const double* u = Ra_b[q] + N_i0;
				for (uint32_t r = r0; r < r1; r++) X_a[r][q] = u[r] * Ra_recip[q];
			}
		});
		// Only the upper triangle is formed; the lower one is its mirror, so
		// the result is exactly symmetric.
		eigenGemm(eigenKernels(eEigenKernel::AUTOMATIC), N_rows, n - N_i0, m, GemmOperand{X_a.rows(), 0},
		          GemmOperand{Ra_b.data(), N_i0}, GemmTarget{Ra_out + N_i0, N_i0}, eGemmMode::SET, true, true);
	}
	eigenForChunks(true, n, N_TRANSPOSE_ROWS, [&](uint32_t i0, uint32_t i1) {
		// Row j above gives the cells (i, j) of every row i of the chunk in
		// one contiguous read.
		for (uint32_t j = 0; j + 1 < i1; j++) {
			const double* Ra_row = Ra_out[j];
			for (uint32_t i = std::max(i0, j + 1); i < i1; i++) Ra_out[i][j] = Ra_row[i];
		}
	});
	return X;
}
