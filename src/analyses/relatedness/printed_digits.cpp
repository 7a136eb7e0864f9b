/*
 * Groups samples into families through non-zero cells in either triangle, then passes twice over
 * the digits. The first pass marks families with a cell that shows rounding; the second sets
 * exponents in marked families only. They can't be merged, as a family's last cell may be the one
 * that marks it.
 */
#include "analyses/relatedness/printed_digits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "utils/disjoint_sets.h"

TextRounding textRounding(const double* const* R, uint32_t n,
                          const std::function<PrintedDigits(uint32_t i, uint32_t j)>& F_digits) {
	TextRounding  X;
	cDisjointSets X_family(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < i; j++)
			if (R[i][j] != 0.0 || R[j][i] != 0.0) X_family.join(i, j);
	// A family with a cell whose digits show rounding is rounded whole.
	std::vector<uint8_t> Ba_rounded(n, 0);
	// Starts above the maximum so that, with no significant digits anywhere, the check after the
	// loop brings it down to 0.
	X.N_minDigits = 255;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++)
			for (uint32_t k = 0; k < (i == j ? 1u : 2u); k++) {
				PrintedDigits D = k ? F_digits(j, i) : F_digits(i, j);
				if (D.showsRounding()) Ba_rounded[X_family.root(i)] = 1;
				if (!D.N_sig) continue;
				X.N_minDigits = std::min<int>(X.N_minDigits, D.N_sig);
				X.N_maxDigits = std::max<int>(X.N_maxDigits, D.N_sig);
			}
	if (X.N_minDigits > X.N_maxDigits) X.N_minDigits = X.N_maxDigits;
	// Packed lower triangle: cell (2, 1) sits at 2 * 3 / 2 + 1 = 4.
	std::vector<int8_t> Na_exp((size_t)n * (n + 1) / 2, cCellRounding::EXACT);
	std::vector<double> Ra_sum(n, 0.0); // the squared rounding of each family's cells
	for (uint32_t i = 0; i < n; i++) {
		const uint32_t N_root = X_family.root(i);
		if (!Ba_rounded[N_root]) continue;
		for (uint32_t j = 0; j <= i; j++) {
			int8_t& e = Na_exp[(size_t)i * (i + 1) / 2 + j];
			for (uint32_t k = 0; k < (i == j ? 1u : 2u); k++) {
				PrintedDigits D = k ? F_digits(j, i) : F_digits(i, j);
				if (!D.exact()) e = std::max(e, D.roundingExp());
			}
			if (e == cCellRounding::EXACT) continue;
			double r = cCellRounding::ofExponent(e);
			// An off-diagonal cell stands for two matrix entries: two samples with every bound r
			// sum to 4r², a norm of 2r.
			Ra_sum[N_root] += (i == j ? 1.0 : 2.0) * r * r;
		}
	}
	for (uint32_t i = 0; i < n; i++) {
		// Family totals are stored at the root's index only.
		if (X_family.root(i) != i) continue;
		X.N_families++;
		X.N_rounded += Ba_rounded[i];
		X.R_largest = std::max(X.R_largest, std::sqrt(Ra_sum[i]));
	}
	X.X_cells = cCellRounding::decimal(n, std::move(Na_exp));
	return X;
}
