// What a relatedness file's other cells allow one cell to be.
#include "analyses/relatedness/cell_plausibility.h"

#include <algorithm>

#include "analyses/relatedness/pedigree_agreement.h"
#include "stat/specfunc.h"

namespace {

// The q-quantile (lower) of Ra, which it reorders.
double _quantile(std::vector<double>& Ra, double q) {
	size_t k = (size_t)std::floor(q * (double)(Ra.size() - 1));
	std::nth_element(Ra.begin(), Ra.begin() + k, Ra.end());
	return Ra[k];
}

double _geometricMean(const double* const* R, uint32_t i, uint32_t j) { return std::sqrt(R[i][i] * R[j][j]); }

} // namespace

CellNoise cellNoise(const double* const* R, uint32_t n, const CellRoundingOf& F_rounding, double R_fallbackSd) {
	CellNoise      X;
	const uint64_t N_all  = (uint64_t)n * (n - (n > 0)) / 2;
	const uint64_t N_step = N_all > N_NOISE_PAIRS ? (N_all + N_NOISE_PAIRS - 1) / N_NOISE_PAIRS : 1;
	std::vector<double> Ra_cell, Ra_diag(R ? n : 0);
	uint64_t            N_pair = 0;
	for (uint32_t i = 0; i < n; i++) {
		Ra_diag[i] = R[i][i];
		for (uint32_t j = 0; j < i; j++, N_pair++) {
			if (R[i][j] < -F_rounding(i, j)) X.N_negative++;
			if (!(N_pair % N_step)) Ra_cell.push_back(R[i][j]);
		}
	}
	if (n) X.R_diagonal = medianOf(Ra_diag);
	X.N_pairs     = (uint32_t)Ra_cell.size();
	X.B_uncentred = X.N_negative <= N_UNCENTRED_NEGATIVE;
	if (Ra_cell.empty()) return X;
	X.R_centre = medianOf(Ra_cell);
	if (X.N_pairs < N_CELL_NOISE_PAIRS) {
		if (std::isfinite(R_fallbackSd)) X.R_sd = R_fallbackSd;
		return X;
	}
	X.R_lowShare = std::min(0.1, std::max(R_NOISE_LOW_SHARE, 10.0 / (double)X.N_pairs));
	X.R_low      = _quantile(Ra_cell, X.R_lowShare);
	X.R_sd       = std::max(0.0, X.R_centre - X.R_low) / -qnorm(X.R_lowShare, 0.0, 1.0, 1, 0);
	X.B_fromLowest = true;
	return X;
}

double lowestCell(const CellNoise& X, double R_ii, double R_jj) {
	if (X.B_uncentred) return -R_NOISE_SPREADS * (X.known() ? X.R_sd : 0.0);
	if (!X.known() || !X.B_fromLowest) return -std::numeric_limits<double>::infinity();
	const double R_di = std::max(0.0, R_ii - X.R_diagonal), R_dj = std::max(0.0, R_jj - X.R_diagonal);
	return X.R_centre - R_NOISE_SPREADS * X.R_sd - 2.0 * std::sqrt(R_di * R_dj);
}

bool rowsAgree(const double* const* R, uint32_t n, uint32_t i, uint32_t j, const CellRoundingOf& F_rounding,
               const CellNoise& X) {
	if (!X.known() || n < 3) return false;
	const uint32_t N_cols = n - 2;
	const double R_far = R_NOISE_SPREADS * X.R_sd;
	double       R_ss = 0.0, R_tol = 0.0;
	for (uint32_t k = 0; k < n; k++) {
		if (k == i || k == j) continue;
		const double R_d = std::fabs(R[i][k] - R[j][k]), R_round = F_rounding(i, k) + F_rounding(j, k);
		if (R_d > R_far + R_round) return false;
		R_ss += R_d * R_d;
		R_tol += R_round * R_round;
	}
	return std::sqrt(R_ss / N_cols) <= R_SAME_ROWS * X.R_sd + std::sqrt(R_tol / N_cols);
}

namespace {

// Rows i and k equal to their rounding, column N_beside left out: the
// same calls, as samples that carry none of an estimate's rare variants
// have them.
bool _sameRows(const double* const* R, uint32_t n, uint32_t i, uint32_t k, uint32_t N_beside,
               const CellRoundingOf& F_rounding) {
	for (uint32_t l = 0; l < n; l++) {
		if (l == i || l == k || l == N_beside) continue;
		if (std::fabs(R[i][l] - R[k][l]) > F_rounding(i, l) + F_rounding(k, l)) return false;
	}
	return true;
}

// The cell of a pair whose rows agree, beside a third sample whose row is
// theirs (its column in their rows left out, where a typing error of their
// cell would show): the three are one sample's calls, and their cells are
// that sample's product with itself, which the pair's cell must then be
// too.  Without such a third sample nothing bounds it.
bool _selfProductFits(const double* const* R, uint32_t n, const BeyondPair& X_p, const CellRoundingOf& F_rounding,
                      const CellNoise& X) {
	for (uint32_t k = 0; k < n; k++) {
		if (k == X_p.i || k == X_p.j || !_sameRows(R, n, X_p.i, k, X_p.j, F_rounding)) continue;
		return std::fabs(R[X_p.i][X_p.j] - R[X_p.i][k]) <=
		       R_NOISE_SPREADS * X.R_sd + F_rounding(X_p.i, X_p.j) + F_rounding(X_p.i, k);
	}
	return true;
}

} // namespace

BeyondCells beyondCells(const double* const* R, uint32_t n, const CellRoundingOf& F_rounding, const CellNoise& X,
                        const std::function<double()>& F_selfReach) {
	BeyondCells             X_b;
	std::vector<BeyondPair> Xa;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < i; j++) {
			const double R_mean = _geometricMean(R, i, j), R_tol = F_rounding(i, j);
			const double R_excess = std::fabs(R[i][j]) - R_mean - R_tol;
			if (!(R_excess > 0.0)) continue;
			BeyondPair X_p;
			X_p.i = i, X_p.j = j, X_p.R_value = R[i][j], X_p.R_excess = R_excess;
			X_p.B_twice = std::fabs(R[i][j]) > 2.0 * R_mean + R_tol;
			Xa.push_back(X_p);
		}
	X_b.N_beyond = (uint32_t)Xa.size();
	if (!X.known()) {
		X_b.Xa_twice.reserve(Xa.size());
		for (const BeyondPair& X_p : Xa)
			if (X_p.B_twice) X_b.Xa_twice.push_back(X_p);
	} else {
		// One sample twice is no pair of two samples: the reach of the
		// others is read without such pairs.
		std::vector<uint8_t> Ba_same(Xa.size(), 0);
		if (X.R_sd > 0.0)
			for (size_t k = 0; k < Xa.size(); k++) Ba_same[k] = rowsAgree(R, n, Xa[k].i, Xa[k].j, F_rounding, X);
		// The pairs of two samples, largest excess first (row order among
		// equals): the last gap among the leading pairs beyond twice, below
		// which their excesses run on without one.  (Further down, among
		// cells within twice, the excesses of an estimate from rare variants
		// thin out to rounding, and a gap there is none between typing
		// errors and the noise.)
		std::vector<uint32_t> Na_order;
		for (uint32_t k = 0; k < Xa.size(); k++)
			if (!Ba_same[k]) Na_order.push_back(k);
		std::stable_sort(Na_order.begin(), Na_order.end(),
		                 [&](uint32_t a, uint32_t b) { return Xa[a].R_excess > Xa[b].R_excess; });
		auto F_gap = [&](double R_excess, double R_below) {
			return R_excess > R_NOISE_REACH * R_below + R_NOISE_SPREADS * X.R_sd;
		};
		size_t N_above = 0;
		for (size_t k = 0; k < Na_order.size() && Xa[Na_order[k]].B_twice; k++) {
			const double R_below = k + 1 < Na_order.size() ? Xa[Na_order[k + 1]].R_excess : 0.0;
			if (F_gap(Xa[Na_order[k]].R_excess, R_below)) N_above = k + 1;
		}
		X_b.R_reach = N_above < Na_order.size() ? Xa[Na_order[N_above]].R_excess : 0.0;
		std::vector<uint8_t> Ba_above(Xa.size(), 0);
		for (size_t k = 0; k < N_above; k++) Ba_above[Na_order[k]] = 1;
		// One sample twice in an estimate whose pairs go a tenth of a
		// diagonal or more beyond their diagonals, as the rare variants that
		// two samples share take them: its cell is its product with itself,
		// which its own rare variants take further, and which nothing in the
		// file bounds.  Elsewhere it is held to the reach of the others.
		const bool B_rareReach = X_b.R_reach >= R_RARE_REACH * X.R_diagonal;
		for (size_t k = 0; k < Xa.size(); k++) {
			if (!Ba_same[k]) continue;
			const double R_self = B_rareReach ? F_selfReach() : 0.0;
			Ba_above[k]         = R_self > 0.0 ? Xa[k].R_excess > R_self || !_selfProductFits(R, n, Xa[k], F_rounding, X)
			                                   : F_gap(Xa[k].R_excess, X_b.R_reach);
		}
		for (size_t k = 0; k < Xa.size(); k++) {
			if (!Xa[k].B_twice) continue;
			(Ba_above[k] ? X_b.Xa_unexplained : X_b.Xa_twice).push_back(Xa[k]);
		}
	}
	double R_farthest = -1.0;
	for (size_t k = 0; k < X_b.Xa_twice.size(); k++) {
		const BeyondPair& X_p     = X_b.Xa_twice[k];
		const double      R_ratio = std::fabs(X_p.R_value) / _geometricMean(R, X_p.i, X_p.j);
		if (R_ratio > R_farthest) R_farthest = R_ratio, X_b.N_farthest = (int32_t)k;
	}
	return X_b;
}
