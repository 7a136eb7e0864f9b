// What a relatedness file's other cells allow one cell to be.  A typing
// error (0.5 typed 5.0 or 50, 0 typed -0.9) is a cell that no relatedness of
// its two samples gives, and that no sampling noise the file shows explains.
// What any relatedness gives: a pair's cell within the geometric mean of the
// two samples' diagonals (a positive semi-definite matrix keeps within it);
// no cell below 0 in an uncentred one (a pedigree's twice kinship); in a
// centred one, cells below 0 as far as the spread of its cells and the
// divergence of the two samples from the others (their diagonals) allow.
// What an estimate's sampling noise gives beyond that is read from the file
// itself, not from the pedigree: in a population with structure and no
// pedigree the spread of the cells about the pedigree is relatedness, not
// noise.
//   - The noise of a cell, from the lowest of the file's cells: relatives lie
//     above the bulk of the pairs, sampling noise and a population's
//     structure on both sides, so the spread of the lowest cells below their
//     median bounds the noise.  It is read at a low quantile (0.1%), which a
//     few typing errors do not move and which follows the heavy lower tail
//     of an estimate from rare variants (its pairs' cells rest on how many
//     rare variants each sample carries).
//   - How far the file's pairs go beyond the geometric mean of their
//     diagonals: only an estimate's noise puts a cell there (a rare variant
//     that two samples share moves their cell by up to 1 / (2p) over the
//     variants, while their diagonals, 1 + F, do not grow), and the pairs
//     that it puts there show how far it reaches in this file.
// Mathematics on the matrix rows alone: no message, no halt.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

// The noise that a matrix's cells off the diagonal show.
struct CellNoise {
	uint32_t N_pairs     = 0;   // the pairs measured (spread evenly over a large matrix)
	uint64_t N_negative  = 0;   // pairs below 0 beyond their rounding, of every pair
	double   R_centre    = 0.0; // the median cell
	double   R_lowShare  = 0.0; // p: the share of the lowest cells at whose top R_low lies
	double   R_low       = 0.0; // their p-quantile
	double   R_diagonal  = 1.0; // the median diagonal
	// The standard deviation of a cell's sampling noise: (R_centre - R_low)
	// over the normal quantile of p, from the lowest cells of a matrix of
	// N_CELL_NOISE_PAIRS pairs or more; of a smaller one, the spread given
	// by the caller (its cells about the pedigree); NaN where neither tells.
	double R_sd          = std::numeric_limits<double>::quiet_NaN();
	bool   B_fromLowest  = false; // R_sd read from the lowest cells
	// An uncentred relatedness (a pedigree's): no cell below 0 beyond its
	// rounding, but at most N_UNCENTRED_NEGATIVE pairs (the cells judged).
	bool   B_uncentred   = false;
	bool   known() const { return std::isfinite(R_sd); }
};
// A normal deviation of R_NOISE_SPREADS (pedigree_agreement.h: 8) comes once
// in 10^15 pairs: beyond it from the noise's centre a cell is no noise.
const uint32_t N_CELL_NOISE_PAIRS   = 100;
const uint64_t N_UNCENTRED_NEGATIVE = 2;
// The lowest share of the cells whose quantile measures the noise: 0.1%, or
// of a smaller matrix the lowest ten pairs, at most a tenth of them.
const double R_NOISE_LOW_SHARE = 0.001;

// How far a cell may lie from the value it stands for, given how it was
// stored (its printed digits, single precision).
using CellRoundingOf = std::function<double(uint32_t i, uint32_t j)>;

// The noise of the n x n matrix R (both halves), R_fallbackSd the spread of
// its cells known otherwise (about the pedigree; NaN: none), taken for a
// matrix of fewer than N_CELL_NOISE_PAIRS pairs.
CellNoise cellNoise(const double* const* R, uint32_t n, const CellRoundingOf& F_rounding, double R_fallbackSd);

// The lowest value that cell (i, j) may hold in a matrix of this noise, the
// two samples' diagonals R_ii and R_jj: 0 less the noise in an uncentred
// matrix; in a centred one, R_NOISE_SPREADS standard deviations below the
// centre (extrapolated from the lowest cells), less what the divergence of
// both samples from the others allows (twice the geometric mean of their
// diagonals' excess over the median diagonal: a structure's cells between
// two diverged groups lie that far below 0).  -inf where the noise is not
// known.
double lowestCell(const CellNoise& X, double R_ii, double R_jj);

// A pair whose cell lies beyond the geometric mean of its diagonals.
struct BeyondPair {
	uint32_t i = 0, j = 0; // i > j: the cell (i, j) of the lower triangle
	double   R_value  = 0.0;
	double   R_excess = 0.0; // |cell| less the geometric mean and the rounding
	bool     B_twice  = false; // beyond twice the geometric mean
};
// A pair's rows agree as those of MZ twins or of a sample genotyped twice:
// its two samples' cells with the other samples differ by R_SAME_ROWS of a
// cell's noise or less (root mean square), and none by more than
// R_NOISE_SPREADS of it, beside their rounding.  The rows of two other
// samples differ by about the noise of both cells, 1.4 of it; MZ twins'
// only where missing calls make their cells rest on other variants.  (Not
// a correlation of the rows: in an estimate from rare variants most cells of
// any row lie near one value, and a few shared variants decide it.)  In
// such an estimate the pair's cell is one sample's product with itself,
// which its rare variants take far beyond its diagonal (1 + F).
const double R_SAME_ROWS = 0.5;
bool rowsAgree(const double* const* R, uint32_t n, uint32_t i, uint32_t j, const CellRoundingOf& F_rounding,
               const CellNoise& X);

// What the matrix's cells beyond the geometric mean of their diagonals show,
// and which of them no noise of the file explains.
//   A cell beyond twice the geometric mean (a pair's relatedness lies within
//   it, and an estimate's noise beyond it) is explained when its excess lies
//   within R_NOISE_SPREADS noise deviations plus R_NOISE_REACH times the
//   largest excess of the pairs below it in the file: the pairs sorted by
//   excess, those above the last gap of that size among the leading pairs
//   beyond twice are unexplained, however many (two typing errors do not
//   explain each other).  Relatives in an estimate from few rare variants share several
//   of them, and stand that far above the unrelated pairs that share one
//   (a parent and child 3.5 times as far beyond as any other pair in an
//   estimate from the rare variants of 230 samples).
//   A pair whose rows agree (rowsAgree) is one sample twice, no pair of two
//   samples, and the reach is read without such pairs.  In an estimate
//   whose other pairs go R_RARE_REACH of a diagonal or more beyond their
//   diagonals, as the rare variants that two samples share take them, its
//   cell is its product with itself, which its own rare variants take
//   further: it is explained within F_selfReach() of the geometric mean (0
//   where the file is no estimate: a pedigree's own cells carry no noise),
//   the reach of the rare variants of an estimate of the file's noise, if
//   it equals the cells of a third sample of the same calls (its row equal
//   to theirs, as the rows of samples that carry none of the file's rare
//   variants are) where there is one.  Elsewhere it is held to the reach of
//   the others: in an estimate from common variants one sample's product
//   with itself lies near its diagonal, and MZ pairs go beyond it by
//   little; a matrix of products with their own diagonal, as GEMMA's is,
//   holds no pair beyond its diagonals at all.
//   Where the noise is not known every cell beyond twice is explained.
const double R_NOISE_REACH = 10.0;
const double R_RARE_REACH  = 0.1;
struct BeyondCells {
	std::vector<BeyondPair> Xa_twice;       // the pairs beyond twice that the noise explains, in row order
	std::vector<BeyondPair> Xa_unexplained; // those that the noise does not explain, in row order
	double                  R_reach  = 0.0;  // the largest excess of the pairs below the gap (0: none)
	uint32_t                N_beyond = 0;    // the pairs beyond the geometric mean, twice or not
	// The explained pair beyond twice that lies farthest (the largest ratio
	// of its cell to the geometric mean); -1 when none.
	int32_t                 N_farthest = -1;
};
BeyondCells beyondCells(const double* const* R, uint32_t n, const CellRoundingOf& F_rounding, const CellNoise& X,
                        const std::function<double()>& F_selfReach);
