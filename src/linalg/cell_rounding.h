// How far each cell of a symmetric matrix may lie from the value it stands
// for (a file printed to few digits, a file of single-precision values), and
// what that bounds of the eigenvalues of a block of the matrix.
//
// An eigenvalue of a block B of exact values moves by at most the spectral
// norm of the block's rounding E_B (Weyl's inequality), which is at most its
// Frobenius norm sqrt(sum of r_ij^2 over the cells of B): the bound of a
// block comes from its own cells alone.  A cell written as 0 is exact, so
// the rounding of a matrix of families (blocks between which every cell is
// 0) is block-diagonal with them, and its spectral norm is the largest of
// the blocks' bounds, however many blocks there are.
#pragma once
#include <climits>
#include <cstdint>
#include <vector>

#include "linalg/kernel_algebra.h"

class cCellRounding {
public:
	// The exponent of an exact cell in a decimal rounding.
	static constexpr int8_t EXACT = INT8_MIN;

	// Every cell exact.
	cCellRounding() = default;
	// Each cell within R_rel of its magnitude (2^-24 for single precision).
	static cCellRounding relative(double R_rel);
	// Cell (i, j) of an n x n matrix within 0.5 * 10^e of its value, e the
	// entry i (i + 1) / 2 + j (j <= i) of Na_lowerExp (both cells of a pair
	// share it), or exact where e is EXACT.
	static cCellRounding decimal(uint32_t N_n, std::vector<int8_t> Na_lowerExp);

	bool exact() const { return N_kind == NONE; }
	// The rounding is a part of each cell's value (relative), not of its digits.
	bool ofValue() const { return N_kind == RELATIVE; }
	// The rounding of cell (i, j) whose value is R_value (0 for a cell of 0).
	double cell(uint32_t i, uint32_t j, double R_value) const;
	// 0.5 * 10^e, the rounding of a cell of the exponent e (0 for EXACT).
	static double ofExponent(int8_t e);

private:
	enum eKind : uint8_t { NONE, RELATIVE, DECIMAL };
	eKind               N_kind = NONE;
	double              R_rel  = 0.0;
	uint32_t            N_n    = 0;
	std::vector<int8_t> Na_exp;
};

// The rounding of the cells of a symmetric operator made from a matrix of
// rounding Xp_cells (none: exact): row a of the operator is row Na_row[a] of
// the matrix (the same row when Na_row is empty), its cell that cell times a
// coefficient of magnitude at most R_scale.  A decimal rounding grows with
// the coefficient; a relative one is of the operator's own value.
// Ra_rowDeparture (empty: none): per row of the operator, the Frobenius
// norm of a departure E that the operator's own making leaves in the cells
// of that row and its column, within the row's group of samples: the
// operator stands for itself less E (a relatedness whose rows it made equal,
// say), and an eigenvalue lies within |E| of that one's.
struct OperatorRounding {
	const cCellRounding*  Xp_cells = nullptr;
	std::vector<uint32_t> Na_row;
	double                R_scale = 1.0;
	std::vector<double>   Ra_rowDeparture;

	bool exact() const { return (!Xp_cells || Xp_cells->exact()) && Ra_rowDeparture.empty(); }
	// The rounding of cell (a, b) of X_m.
	double cell(const SymmetricOperator& X_m, uint32_t a, uint32_t b) const;
	// The Frobenius norm of the rounding of the block of the rows Na_member
	// of X_m, plus the departures of its rows: no eigenvalue of that block
	// lies further than it from the block's exact values.
	double blockBound(const SymmetricOperator& X_m, const std::vector<uint32_t>& Na_member) const;
	// The rounding of the operator's rows Na_rows (as symSubset takes them).
	OperatorRounding subset(const std::vector<uint32_t>& Na_rows) const;
};
