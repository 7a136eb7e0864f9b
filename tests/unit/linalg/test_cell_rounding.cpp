// The rounding of a matrix's cells and the bound it gives of the eigenvalues
// of a block: each cell's rounding as stored, a block's bound from its own
// cells alone (whatever the rounding of the other blocks), the rows and the
// coefficients of an operator made from the matrix, and the bound holding
// every eigenvalue of the block against perturbations within the rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "dev/memmgr.h"
#include "linalg/cell_rounding.h"
#include "linalg/decomp.h"
#include "linalg/kernel_algebra.h"

namespace TESSIR_TEST_FILE {

namespace {

const int8_t EXACT = cCellRounding::EXACT;

// The lower triangle (row by row) of an n x n matrix of exponents.
std::vector<int8_t> lower(const std::vector<std::vector<int8_t>>& Na_full) {
	std::vector<int8_t> Na;
	for (size_t i = 0; i < Na_full.size(); i++)
		for (size_t j = 0; j <= i; j++) Na.push_back(Na_full[i][j]);
	return Na;
}

SymmetricOperator operatorOf(const std::vector<std::vector<double>>& Ra) {
	RealMatrix X((uint32_t)Ra.size(), (uint32_t)Ra.size());
	for (size_t i = 0; i < Ra.size(); i++)
		for (size_t j = 0; j < Ra.size(); j++) X.at((uint32_t)i, (uint32_t)j) = Ra[i][j];
	return symmetricFromDense(X);
}

// The eigenvalues (descending) of a symmetric matrix.
std::vector<double> eigenvalues(const std::vector<std::vector<double>>& Ra) {
	const uint32_t       n = (uint32_t)Ra.size();
	std::vector<double>  Ra_cells(n * n);
	std::vector<double*> Ra_rows(n);
	for (uint32_t i = 0; i < n; i++) {
		for (uint32_t j = 0; j < n; j++) Ra_cells[i * n + j] = Ra[i][j];
		Ra_rows[i] = Ra_cells.data() + i * n;
	}
	double*             Ra_val = EIGENDECOMPOSITION(Ra_rows.data(), n, nullptr, false, false);
	std::vector<double> Ra_out(Ra_val, Ra_val + n);
	free(Ra_val);
	return Ra_out;
}

} // namespace

// Each kind gives each cell its rounding: a decimal one half a unit of the
// cell's exponent (both cells of a pair alike), nothing at an exact cell or
// a cell of 0; a relative one a part of the cell's magnitude.
TEST(LaCellRounding, EachCellHasTheRoundingOfItsKind) {
	const cCellRounding X_dec = cCellRounding::decimal(3, lower({{-5}, {-6, EXACT}, {EXACT, -7, -1}}));
	const cCellRounding X_rel = cCellRounding::relative(std::ldexp(1.0, -24));
	const struct {
		const cCellRounding* Xp;
		uint32_t             i, j;
		double               R_value, R_expect;
	} Xa_case[] = {
	    {&X_dec, 0, 0, 1.0, 5e-6},     {&X_dec, 1, 0, 0.5, 5e-7},     {&X_dec, 0, 1, 0.5, 5e-7},
	    {&X_dec, 1, 1, 1.0, 0.0},      {&X_dec, 2, 0, 0.0, 0.0},      {&X_dec, 1, 2, 0.25, 5e-8},
	    {&X_dec, 2, 2, 0.0, 0.0},      {&X_rel, 0, 1, -0.5, std::ldexp(0.5, -24)},
	    {&X_rel, 2, 2, 0.0, 0.0},
	};
	for (const auto& X_c : Xa_case)
		EXPECT_DOUBLE_EQ(X_c.Xp->cell(X_c.i, X_c.j, X_c.R_value), X_c.R_expect) << X_c.i << "," << X_c.j;
	EXPECT_TRUE(cCellRounding().exact());
	EXPECT_TRUE(cCellRounding::decimal(2, lower({{EXACT}, {EXACT, EXACT}})).exact());
	EXPECT_FALSE(X_dec.exact());
	EXPECT_TRUE(X_rel.ofValue());
	EXPECT_FALSE(X_dec.ofValue());
}

// Two families, {0, 1, 2} and {3, 4}: the bound of each is the Frobenius
// norm of its own cells' rounding, however the other family's cells are
// rounded.  An operator of some rows (the samples kept) reads the rounding
// of its own rows; a coefficient on the cells (the X chromosome's) scales a
// decimal rounding and is part of the value of a relative one.
TEST(LaCellRounding, ABlocksBoundComesFromItsOwnCells) {
	const std::vector<std::vector<double>> Ra = {{1.0, 0.5, 0.5, 0.0, 0.0},
	                                             {0.5, 1.0, 0.9999, 0.0, 0.0},
	                                             {0.5, 0.9999, 1.0, 0.0, 0.0},
	                                             {0.0, 0.0, 0.0, 1.0, 0.25},
	                                             {0.0, 0.0, 0.0, 0.25, 1.0}};
	const SymmetricOperator X_m = operatorOf(Ra);
	auto exponents = [](int8_t e_other) {
		return lower({{-5}, {-6, -5}, {-6, -6, -5}, {EXACT, EXACT, EXACT, e_other}, {EXACT, EXACT, EXACT, e_other, e_other}});
	};
	// 3 diagonal cells of 5e-6, 6 off-diagonal ones of 5e-7.
	const double R_own = std::sqrt(3 * 25e-12 + 6 * 25e-14);
	for (int8_t e_other : {EXACT, (int8_t)-7, (int8_t)-2}) {
		cCellRounding    X_cells = cCellRounding::decimal(5, exponents(e_other));
		OperatorRounding X_r;
		X_r.Xp_cells = &X_cells;
		EXPECT_NEAR(X_r.blockBound(X_m, {0, 1, 2}), R_own, 1e-20) << (int)e_other;
		double R_other = e_other == EXACT ? 0.0 : 0.5 * std::pow(10.0, e_other) * 2.0;
		EXPECT_NEAR(X_r.blockBound(X_m, {3, 4}), R_other, 1e-12 * R_other) << (int)e_other;
		// The kept rows 1, 2 and 4 of the matrix, as their subset sees them.
		OperatorRounding  X_kept = X_r.subset({1, 2, 4});
		SymmetricOperator X_sub  = symSubset(X_m, {1, 2, 4});
		EXPECT_EQ(X_kept.Na_row, (std::vector<uint32_t>{1, 2, 4}));
		EXPECT_EQ(X_kept.subset({2, 0}).Na_row, (std::vector<uint32_t>{4, 1}));
		const double R_kept = std::sqrt(2 * 25e-12 + 2 * 25e-14);
		EXPECT_NEAR(X_kept.blockBound(X_sub, {0, 1}), R_kept, 1e-20);
		X_kept.R_scale = 2.0;
		EXPECT_NEAR(X_kept.blockBound(X_sub, {0, 1}), 2.0 * R_kept, 1e-20);
	}
	cCellRounding    X_single = cCellRounding::relative(0.01);
	OperatorRounding X_rel;
	X_rel.Xp_cells = &X_single;
	X_rel.R_scale  = 3.0; // the value holds its coefficient already
	EXPECT_NEAR(X_rel.blockBound(X_m, {3, 4}), 0.01 * std::sqrt(2.0 + 2 * 0.0625), 1e-15);
	EXPECT_EQ(OperatorRounding().blockBound(X_m, {0, 1, 2}), 0.0);
}

// The bound holds: the eigenvalues of the block with any cells within their
// rounding (the same change in both cells of a pair) lie within it of
// those of the block as written, at the extremes of every cell too.
TEST(LaCellRounding, NoEigenvalueOfTheBlockMovesBeyondItsBound) {
	const std::vector<std::vector<double>> Ra = {{1.0, 0.5, 0.5, 0.5}, {0.5, 1.0, 0.9999, 0.5}, {0.5, 0.9999, 1.0, 0.5},
	                                             {0.5, 0.5, 0.5, 1.0}};
	const uint32_t      n = 4;
	const cCellRounding X_cells =
	    cCellRounding::decimal(n, lower({{-3}, {-4, -3}, {-4, -2, -3}, {-4, -4, -4, -3}}));
	OperatorRounding X_r;
	X_r.Xp_cells = &X_cells;
	const SymmetricOperator X_m     = operatorOf(Ra);
	const double            R_bound = X_r.blockBound(X_m, {0, 1, 2, 3});
	const std::vector<double> Ra_written = eigenvalues(Ra);
	std::mt19937            X_rng(17);
	std::uniform_int_distribution<int> X_sign(0, 1);
	double                  R_worst = 0.0;
	for (int N_draw = 0; N_draw < 200; N_draw++) {
		std::vector<std::vector<double>> Ra_moved = Ra;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) {
				double r = X_cells.cell(i, j, Ra[i][j]) * (N_draw == 0 ? 1.0 : X_sign(X_rng) ? 1.0 : -1.0);
				Ra_moved[i][j] += r;
				if (i != j) Ra_moved[j][i] += r;
			}
		std::vector<double> Ra_val = eigenvalues(Ra_moved);
		for (uint32_t k = 0; k < n; k++) R_worst = std::max(R_worst, std::fabs(Ra_val[k] - Ra_written[k]));
	}
	EXPECT_LE(R_worst, R_bound);
	// Not a bound that holds for being far too large: the worst change is of its size.
	EXPECT_GT(R_worst, 0.3 * R_bound);
}

} // namespace TESSIR_TEST_FILE
