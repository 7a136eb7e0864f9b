// What a relatedness file's other cells allow one cell to be: the noise read
// from its lowest cells, the lowest cell of its kind, and the cells beyond
// their diagonals that its noise explains, on matrices made here from
// simulated genotypes (a pedigree's own values, estimates from common and
// from rare variants with diagonals of 1 + F, a matrix of products with
// their own diagonal) with typing errors put in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analyses/relatedness/cell_plausibility.h"
#include "analyses/relatedness/pedigree_agreement.h"

namespace TESSIR_TEST_FILE {

namespace {

// A square matrix with row pointers for the functions.
struct Matrix {
	std::vector<std::vector<double>> R;
	std::vector<const double*>       Rp;
	explicit Matrix(uint32_t n) : R(n, std::vector<double>(n, 0.0)) {}
	const double* const* rows() {
		Rp.clear();
		for (auto& r : R) Rp.push_back(r.data());
		return Rp.data();
	}
	uint32_t n() const { return (uint32_t)R.size(); }
	void     set(uint32_t i, uint32_t j, double v) { R[i][j] = R[j][i] = v; }
};

const CellRoundingOf F_EXACT = [](uint32_t, uint32_t) { return 1e-12; };

// Genotypes (allele counts) of n samples at M variants of frequencies drawn
// from [R_low, R_high]; the first N_copy samples are copied to the last
// N_copy rows (samples genotyped twice).
std::vector<std::vector<int>> genotypes(uint32_t n, uint32_t M, double R_low, double R_high, uint32_t N_copy = 0,
                                        uint32_t N_seed = 7) {
	std::mt19937                     X_rng(N_seed);
	std::uniform_real_distribution<> X_p(R_low, R_high);
	std::vector<std::vector<int>>    G(n, std::vector<int>(M));
	for (uint32_t v = 0; v < M; v++) {
		const double p = X_p(X_rng);
		std::binomial_distribution<> X_g(2, p);
		for (uint32_t i = 0; i < n; i++) G[i][v] = X_g(X_rng);
	}
	for (uint32_t c = 0; c < N_copy; c++) G[n - N_copy + c] = G[c];
	return G;
}

// The estimate from the genotypes standardised by their own frequencies
// (variants that no sample carries left out): cells the mean of products,
// the diagonal 1 + F (B_ownDiagonal: the mean of the samples' own squares,
// a matrix of products).
Matrix estimate(const std::vector<std::vector<int>>& G, bool B_ownDiagonal = false) {
	const uint32_t n = (uint32_t)G.size(), M = (uint32_t)G[0].size();
	Matrix         X(n);
	uint32_t       N_used = 0;
	for (uint32_t v = 0; v < M; v++) {
		double R_sum = 0.0;
		for (uint32_t i = 0; i < n; i++) R_sum += G[i][v];
		const double p = R_sum / (2.0 * n), R_var = 2.0 * p * (1.0 - p);
		if (!(R_var > 0.0)) continue;
		N_used++;
		std::vector<double> z(n);
		for (uint32_t i = 0; i < n; i++) z[i] = (G[i][v] - 2.0 * p) / std::sqrt(R_var);
		for (uint32_t i = 0; i < n; i++) {
			for (uint32_t j = 0; j < i; j++) X.R[i][j] += z[i] * z[j];
			const double x = G[i][v];
			X.R[i][i] += B_ownDiagonal ? z[i] * z[i] : (x * x - (1.0 + 2.0 * p) * x + 2.0 * p * p) / R_var;
		}
	}
	for (uint32_t i = 0; i < n; i++) {
		for (uint32_t j = 0; j < i; j++) X.set(i, j, X.R[i][j] / N_used);
		X.R[i][i] = (B_ownDiagonal ? 0.0 : 1.0) + X.R[i][i] / N_used;
	}
	return X;
}

// The pedigree's relatedness of N_fam nuclear families of four (two
// parents, two children) and N_alone unrelated samples.
Matrix pedigree(uint32_t N_fam, uint32_t N_alone) {
	Matrix X(4 * N_fam + N_alone);
	for (uint32_t i = 0; i < X.n(); i++) X.R[i][i] = 1.0;
	for (uint32_t f = 0; f < N_fam; f++) {
		const uint32_t b = 4 * f;
		for (uint32_t c : {b + 2, b + 3}) X.set(c, b, 0.5), X.set(c, b + 1, 0.5);
		X.set(b + 3, b + 2, 0.5);
	}
	return X;
}

// The pairs judged: beyondCells on the matrix, as an estimate whose
// samples' own products rest on noise of reach R_self (0: no estimate).
BeyondCells judged(Matrix& X, double R_self = 0.0) {
	const CellNoise X_noise = cellNoise(X.rows(), X.n(), F_EXACT, std::numeric_limits<double>::quiet_NaN());
	return beyondCells(X.rows(), X.n(), F_EXACT, X_noise, [R_self]() { return R_self; });
}

bool unexplained(const BeyondCells& X, uint32_t i, uint32_t j) {
	for (const BeyondPair& X_p : X.Xa_unexplained)
		if ((X_p.i == i && X_p.j == j) || (X_p.i == j && X_p.j == i)) return true;
	return false;
}

} // namespace

// The noise of a cell, read from the lowest cells: about 1 / sqrt(M) in an
// estimate from M common variants of unrelated samples, whose cells lie
// about -1 / (n - 1) (centred on their own frequencies); none in a
// pedigree's own values, which hold no cell below 0 (uncentred); in a
// matrix of too few pairs the spread given by the caller, or none.
TEST(CellPlausibility, TheNoiseThatTheLowestCellsShow) {
	Matrix    X_est = estimate(genotypes(150, 400, 0.1, 0.5));
	CellNoise X     = cellNoise(X_est.rows(), X_est.n(), F_EXACT, std::numeric_limits<double>::quiet_NaN());
	EXPECT_TRUE(X.B_fromLowest);
	EXPECT_FALSE(X.B_uncentred);
	EXPECT_NEAR(X.R_sd, 1.0 / std::sqrt(400.0), 0.25 / std::sqrt(400.0));
	EXPECT_NEAR(X.R_centre, -1.0 / 149.0, 0.01);
	EXPECT_DOUBLE_EQ(X.R_lowShare, 0.001);

	Matrix X_ped = pedigree(30, 10);
	X            = cellNoise(X_ped.rows(), X_ped.n(), F_EXACT, std::numeric_limits<double>::quiet_NaN());
	EXPECT_TRUE(X.B_uncentred);
	EXPECT_EQ(X.R_sd, 0.0);
	EXPECT_EQ(X.N_negative, 0u);
	X_ped.set(5, 1, -0.9);
	X_ped.set(9, 1, -0.9);
	X_ped.set(13, 1, -0.9);
	X = cellNoise(X_ped.rows(), X_ped.n(), F_EXACT, std::numeric_limits<double>::quiet_NaN());
	EXPECT_EQ(X.N_negative, 3u);
	EXPECT_FALSE(X.B_uncentred); // more than a few below 0: centred

	Matrix X_small = pedigree(2, 4); // 66 pairs
	X              = cellNoise(X_small.rows(), X_small.n(), F_EXACT, 0.03);
	EXPECT_FALSE(X.B_fromLowest);
	EXPECT_DOUBLE_EQ(X.R_sd, 0.03);
	X = cellNoise(X_small.rows(), X_small.n(), F_EXACT, std::numeric_limits<double>::quiet_NaN());
	EXPECT_FALSE(X.known());
}

// The lowest cell of a matrix's kind: 0 in an uncentred one (less its
// noise); in a centred one R_NOISE_SPREADS deviations below its centre,
// further where both samples' diagonals lie above the median diagonal (a
// structure's cells between two diverged groups); none where the noise is
// not known.
TEST(CellPlausibility, TheLowestCellOfTheMatrixsKind) {
	CellNoise X;
	X.R_sd        = 0.0;
	X.B_uncentred = true;
	EXPECT_EQ(lowestCell(X, 1.0, 1.0), 0.0);
	X.R_sd = 0.02;
	EXPECT_DOUBLE_EQ(lowestCell(X, 1.0, 1.0), -R_NOISE_SPREADS * 0.02);
	X.B_uncentred  = false;
	X.B_fromLowest = true;
	X.R_centre     = -0.01;
	X.R_diagonal   = 1.0;
	EXPECT_DOUBLE_EQ(lowestCell(X, 0.9, 1.2), -0.01 - R_NOISE_SPREADS * 0.02);
	EXPECT_DOUBLE_EQ(lowestCell(X, 1.5, 1.5), -0.01 - R_NOISE_SPREADS * 0.02 - 1.0);
	X.R_sd = std::numeric_limits<double>::quiet_NaN();
	EXPECT_EQ(lowestCell(X, 1.0, 1.0), -std::numeric_limits<double>::infinity());

	// A typed -0.9 lies below the lowest cell of an estimate from 400 common
	// variants (its noise 0.05) and of a pedigree's own values; the estimate's
	// own lowest cell does not.
	Matrix          X_est   = estimate(genotypes(150, 400, 0.1, 0.5));
	const CellNoise X_noise = cellNoise(X_est.rows(), X_est.n(), F_EXACT, std::numeric_limits<double>::quiet_NaN());
	double          R_min   = 0.0;
	for (uint32_t i = 0; i < X_est.n(); i++)
		for (uint32_t j = 0; j < i; j++) R_min = std::min(R_min, X_est.R[i][j]);
	EXPECT_GT(R_min, lowestCell(X_noise, 1.0, 1.0));
	EXPECT_LT(-0.9, lowestCell(X_noise, 1.0, 1.0));
}

// The cells beyond twice the geometric mean of their diagonals: explained
// where the file's noise reaches them, refused where it does not, however
// many (two typing errors do not explain each other); one sample genotyped
// twice in an estimate from rare variants is its product with itself.
TEST(CellPlausibility, CellsBeyondTheirDiagonals) {
	// The pedigree's own values: no noise, no pair beyond; 5.0 and 50 typed.
	Matrix X_ped = pedigree(30, 10);
	X_ped.set(2, 0, 5.0);
	BeyondCells X = judged(X_ped);
	EXPECT_EQ(X.Xa_unexplained.size(), 1u);
	EXPECT_TRUE(unexplained(X, 2, 0));
	X_ped.set(41, 7, 50.0);
	X = judged(X_ped);
	EXPECT_TRUE(unexplained(X, 2, 0));
	EXPECT_TRUE(unexplained(X, 41, 7));
	EXPECT_EQ(X.R_reach, 0.0);

	// An estimate from common variants: 5.0 between two unrelated samples.
	Matrix X_common = estimate(genotypes(150, 400, 0.1, 0.5));
	X               = judged(X_common);
	EXPECT_TRUE(X.Xa_unexplained.empty());
	EXPECT_TRUE(X.Xa_twice.empty());
	X_common.set(30, 19, 5.0);
	X = judged(X_common, 1.0);
	EXPECT_TRUE(unexplained(X, 30, 19));

	// An estimate from 60 rare variants of 400 samples, with diagonals of
	// 1 + F: pairs that share a rare variant go beyond twice their
	// diagonals, all explained, the farthest named; 50 typed between two
	// samples is refused, where 0.1 of the others' reach is not.
	Matrix X_rare = estimate(genotypes(400, 60, 0.001, 0.01));
	X             = judged(X_rare, 5.0);
	ASSERT_FALSE(X.Xa_twice.empty());
	EXPECT_TRUE(X.Xa_unexplained.empty());
	EXPECT_GE(X.N_farthest, 0);
	EXPECT_GT(X.R_reach, 0.1);
	uint32_t a = 0, b = 0; // two samples whose cell lies near the median
	for (a = 1; a < X_rare.n() && !(std::fabs(X_rare.R[a][0]) < 0.05); a++) {}
	X_rare.set(a, b, 50.0);
	X = judged(X_rare, 5.0);
	EXPECT_TRUE(unexplained(X, a, b));

	// The same with its first three samples genotyped again as its last
	// three: their rows agree, and their cells are each sample's product with
	// itself, explained in an estimate from rare variants.
	Matrix X_twice = estimate(genotypes(403, 60, 0.001, 0.01, 3));
	X              = judged(X_twice, 5.0);
	EXPECT_TRUE(X.Xa_unexplained.empty());
	const CellNoise X_n = cellNoise(X_twice.rows(), X_twice.n(), F_EXACT, std::numeric_limits<double>::quiet_NaN());
	EXPECT_TRUE(rowsAgree(X_twice.rows(), X_twice.n(), 400, 0, F_EXACT, X_n));
	EXPECT_FALSE(rowsAgree(X_twice.rows(), X_twice.n(), 400, 1, F_EXACT, X_n));

	// A matrix of products with their own diagonal holds no pair beyond its
	// diagonals, MZ twins at theirs: 5.0 typed for a pair of them is refused.
	Matrix X_own = estimate(genotypes(152, 400, 0.1, 0.5, 2), true);
	X            = judged(X_own, 1.0);
	EXPECT_EQ(X.N_beyond, 0u);
	X_own.set(150, 0, 5.0);
	X = judged(X_own, 1.0);
	EXPECT_TRUE(unexplained(X, 150, 0));

	// Where the noise is not known (a small matrix, no spread given), a cell
	// beyond twice is told, not refused.
	Matrix X_small = pedigree(2, 4);
	X_small.set(2, 0, 5.0);
	X = judged(X_small);
	EXPECT_TRUE(X.Xa_unexplained.empty());
	EXPECT_EQ(X.Xa_twice.size(), 1u);
}

} // namespace TESSIR_TEST_FILE
