/*
 * Turns a description of how coarsely a matrix was stored into an error bound for a block of an
 * operator built from it. A cCellRounding gives the rounding of one matrix cell, and
 * OperatorRounding maps operator rows to matrix rows, scales that rounding where needed and
 * combines the cells into a norm. It holds only a pointer to the cCellRounding, which must
 * therefore outlive it and its subsets.
 */
#include "linalg/cell_rounding.h"

#include <algorithm>
#include <cmath>
#include <utility>

cCellRounding cCellRounding::relative(double R_rel) {
	cCellRounding X;
	if (!(R_rel > 0.0)) return X;
	X.N_kind = RELATIVE;
	X.R_rel  = R_rel;
	return X;
}

cCellRounding cCellRounding::decimal(uint32_t N_n, std::vector<int8_t> Na_lowerExp) {
	cCellRounding X;
	// An empty exponent list also ends up here as exact, so a DECIMAL rounding has at least one
	// inexact cell.
	if (std::all_of(Na_lowerExp.begin(), Na_lowerExp.end(), [](int8_t e) { return e == EXACT; })) return X;
	X.N_kind = DECIMAL;
	X.N_n    = N_n;
	X.Na_exp = std::move(Na_lowerExp);
	return X;
}

double cCellRounding::cell(uint32_t i, uint32_t j, double R_value) const {
	if (R_value == 0.0) return 0.0;
	switch (N_kind) {
	case NONE: return 0.0;
	case RELATIVE: return R_rel * std::fabs(R_value);
	case DECIMAL: {
		// Only the lower triangle is stored, row after row: cell (1, 3) is read as (3, 1), at
		// index 3 * 4 / 2 + 1 = 7.
		if (i < j) std::swap(i, j);
		return ofExponent(Na_exp[(size_t)i * (i + 1) / 2 + j]);
	}
	}
	return 0.0;
}

double cCellRounding::ofExponent(int8_t e) {
	// Every cell of a large matrix is looked up, once per block bound.
	static const std::vector<double> Ra_half = [] {
		std::vector<double> Ra(256);
		for (int k = 0; k < 256; k++) Ra[k] = k + INT8_MIN == EXACT ? 0.0 : 0.5 * std::pow(10.0, k + INT8_MIN);
		return Ra;
	}();
	return Ra_half[e - INT8_MIN];
}

double OperatorRounding::cell(const SymmetricOperator& X_m, uint32_t a, uint32_t b) const {
	if (!Xp_cells || Xp_cells->exact()) return 0.0;
	const double   R_value = X_m.cellAt(a, b);
	const uint32_t i = Na_row.empty() ? a : Na_row[a], j = Na_row.empty() ? b : Na_row[b];
	// A relative rounding is of the operator's value, coefficient included.
	const double R_r = Xp_cells->cell(i, j, R_value);
	return Xp_cells->ofValue() ? R_r : R_r * R_scale;
}

double OperatorRounding::blockBound(const SymmetricOperator& X_m, const std::vector<uint32_t>& Na_member) const {
	if (exact()) return 0.0;
	double R_sum = 0.0;
	if (Xp_cells && !Xp_cells->exact())
		for (size_t a = 0; a < Na_member.size(); a++)
			for (size_t b = 0; b <= a; b++) {
				double r = cell(X_m, Na_member[a], Na_member[b]);
				// Only pairs b <= a are visited, so an off-diagonal cell counts twice, for itself
				// and its mirror.
				R_sum += (a == b ? 1.0 : 2.0) * r * r;
			}
	// The departures add to the rounding (the spectral norm of a sum is at
	// most the sum of the Frobenius norms).
	double R_departure = 0.0;
	if (!Ra_rowDeparture.empty())
		for (uint32_t a : Na_member) R_departure += Ra_rowDeparture[a];
	return std::sqrt(R_sum) + R_departure;
}

OperatorRounding OperatorRounding::subset(const std::vector<uint32_t>& Na_rows) const {
	OperatorRounding X = *this;
	X.Na_row.resize(Na_rows.size());
	// Na_rows indexes this operator, while the stored rows are the matrix's, so repeated subsets
	// compose: rows {4, 7, 9} subset by {2, 0} become {9, 4}.
	for (size_t k = 0; k < Na_rows.size(); k++) X.Na_row[k] = Na_row.empty() ? Na_rows[k] : Na_row[Na_rows[k]];
	if (!Ra_rowDeparture.empty()) {
		X.Ra_rowDeparture.resize(Na_rows.size());
		for (size_t k = 0; k < Na_rows.size(); k++) X.Ra_rowDeparture[k] = Ra_rowDeparture[Na_rows[k]];
	}
	return X;
}
